// Remembered folder listings for the case-insensitive path lookup.
//
// A listing is trusted while the folder's device, inode, change and modification times are
// those seen when it was read: adding, removing or renaming a name moves both times. File times
// tick coarsely, so a folder changed in the same tick as it was listed would look unchanged
// afterwards: a listing read within kSettleNanoseconds of the folder's last modification is not
// trusted, and the folder is listed again at the next lookup.
#include "file/host_folder_cache.h"

#include <sys/stat.h>
#include <time.h>

#include <mutex>
#include <unordered_map>

#include "file/host_path.h"

namespace qr::file {
namespace {

constexpr int64_t kSettleNanoseconds = 100'000'000;
constexpr size_t kMaxFolders = 64;

int64_t Nanoseconds(const timespec& t) { return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

struct FolderStamp {
  dev_t device = 0;
  ino_t inode = 0;
  int64_t modified = 0;
  int64_t changed = 0;

  bool operator==(const FolderStamp&) const = default;
};

struct FolderListing {
  FolderStamp stamp;
  bool settled = false;  // read long enough after the folder's last change to be trusted
  bool listed = false;   // the folder could be read (a readable folder always lists ".")
  // Folded name -> the first name in byte order that folds to it.
  std::unordered_map<std::string, std::string> byFoldedName;
};

struct FolderCache {
  std::mutex lock;
  std::unordered_map<std::string, FolderListing> folders;
};

FolderCache& Cache() {
  static FolderCache cache;
  return cache;
}

bool StampFolder(const std::string& folder, FolderStamp& stamp) {
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  stamp.device = info.st_dev;
  stamp.inode = info.st_ino;
  stamp.modified = Nanoseconds(info.st_mtim);
  stamp.changed = Nanoseconds(info.st_ctim);
  return true;
}

void ReadListing(const std::string& folder, const FolderStamp& stamp, FolderListing& listing) {
  timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  listing.stamp = stamp;
  listing.settled = Nanoseconds(now) - stamp.modified > kSettleNanoseconds;
  listing.byFoldedName.clear();
  std::vector<std::string> entries = ListHostFolder(folder);
  listing.listed = !entries.empty();
  for (const std::string& entry : entries) {
    if (entry == "." || entry == "..") continue;
    auto [at, added] = listing.byFoldedName.try_emplace(FoldAsciiCase(entry), entry);
    if (!added && entry < at->second) at->second = entry;
  }
}

}  // namespace

bool FindNameIgnoringCase(const std::string& folder, const std::string& name, std::string& match) {
  return LookUpNameIgnoringCase(folder, name, match) != NameLookup::NotAFolder;
}

NameLookup LookUpNameIgnoringCase(const std::string& folder, const std::string& name, std::string& match) {
  match.clear();
  FolderStamp stamp;
  FolderCache& cache = Cache();
  std::lock_guard<std::mutex> hold(cache.lock);
  if (!StampFolder(folder, stamp)) {
    cache.folders.erase(folder);
    return NameLookup::NotAFolder;
  }
  auto known = cache.folders.find(folder);
  if (known == cache.folders.end()) {
    if (cache.folders.size() >= kMaxFolders) cache.folders.clear();
    known = cache.folders.emplace(folder, FolderListing{}).first;
    ReadListing(folder, stamp, known->second);
  } else if (!known->second.settled || !(known->second.stamp == stamp)) {
    ReadListing(folder, stamp, known->second);
  }
  if (!known->second.listed) return NameLookup::Unlisted;
  auto found = known->second.byFoldedName.find(FoldAsciiCase(name));
  if (found == known->second.byFoldedName.end()) return NameLookup::Missing;
  match = found->second;
  return NameLookup::Found;
}

void ForgetHostFolders() {
  FolderCache& cache = Cache();
  std::lock_guard<std::mutex> hold(cache.lock);
  cache.folders.clear();
}

}  // namespace qr::file
