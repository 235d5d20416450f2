// The 512 open archives, the resolution cache, and which archive claims a path.
#include "file/archive_table.h"

#include <cstring>
#include <new>
#include <set>

#include "core/log.h"
#include "core/runtime_text.h"
#include "file/host_path.h"
#include "platform/encoding.h"
#include "platform/platform.h"
#include "qr.h"

namespace qr::file {
namespace {

// The one table all functions below share. Each non-null slot owns an OpenArchive built with
// placement new in memory from AllocZeroMemory, and `count` is the number of non-null slots.
struct ArchiveTable {
  OpenArchive* slots[kMaxOpenArchives] = {};
  int count = 0;
  // The last archive found by a walk and the length of the full-path prefix it stands for.
  int cachedSlot = -1;
  // Filled only by a successful walk in ResolveArchivePath. `cachedName` is the archive's full
  // name with its upper-cased extension, such as "\GAME\DATA.QRA". `cachedPrefix` is the length of
  // the folder part alone, here 10 for "\GAME\DATA".
  std::string cachedName;
  std::string cachedHost;
  size_t cachedPrefix = 0;
  // Archives already reported as packed with another key (full names), so the log says it once.
  std::set<std::string> wrongKeyReported;
};

ArchiveTable& Table() {
  static ArchiveTable table;
  return table;
}

void ForgetCache() {
  ArchiveTable& t = Table();
  t.cachedSlot = -1;
  t.cachedName.clear();
  t.cachedHost.clear();
  t.cachedPrefix = 0;
}

// The slot must hold an archive, since it is dereferenced unchecked. The explicit destructor call
// matches the placement new in OpenArchiveByName. The cache is dropped so that `cachedSlot` never
// names an emptied slot.
void CloseSlot(int slot) {
  ArchiveTable& t = Table();
  OpenArchive* archive = t.slots[slot];
  CloseArchive(&archive->state);
  archive->~OpenArchive();
  FreeMemory(archive);
  t.slots[slot] = nullptr;
  --t.count;
  if (t.cachedSlot == slot) ForgetCache();
}

// The byte after a double-byte lead is skipped, so a trail byte that happens to lie in 'a'-'z' is
// left unchanged.
void UpperCaseElement(std::string& element) {
  for (size_t i = 0; i < element.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(element[i]);
    if (core::IsDoubleByteLead(c) && i + 1 < element.size())
      ++i;
    else if (c >= 'a' && c <= 'z')
      element[i] = char(c - 'a' + 'A');
  }
}

}  // namespace

ArchiveSettings& ArchiveLayerSettings() {
  static ArchiveSettings settings;
  return settings;
}

OpenArchive* ArchiveInSlot(int slot) {
  return slot >= 0 && slot < kMaxOpenArchives ? Table().slots[slot] : nullptr;
}

int OpenArchiveCount() { return Table().count; }

FullArchivePath MakeFullArchivePath(const char* path) {
  FullArchivePath full;
  std::vector<std::string> upperElements;
  auto push = [&](const std::string& upper, const std::string& folder, bool isHostPath) {
    upperElements.push_back(upper);
    full.folders.push_back(folder);
    full.folderIsHostPath.push_back(isHostPath);
  };
  // For a relative path, each current-directory element gets its cumulative host prefix as its
  // folder. For example, "/home/u" yields "home" with "/home" and "u" with "/home/u".
  const bool absolute = path[0] == '\\' || path[0] == '/';
  if (!absolute) {
    // A host path is UTF-8: split at '/' alone, as no byte of a character can be one.
    const std::string current = platform::Current().system->CurrentDirectory();
    for (size_t start = 0; start < current.size();) {
      size_t end = current.find('/', start);
      if (end == std::string::npos) end = current.size();
      if (end > start) push(current.substr(start, end - start), current.substr(0, end), true);
      start = end + 1;
    }
  }
  // The caller's elements so far, as an API path from the current directory (".." included:
  // the host applies it to the same folders).
  std::string api = absolute ? "\\" : "";
  for (std::string& element : SplitCp932Path(path)) {
    if (element.empty() || element == ".") continue;
    api += element;
    api += '\\';
    // A ".." above the root has nothing to pop and is simply dropped.
    if (element == "..") {
      if (!upperElements.empty()) {
        upperElements.pop_back();
        full.folders.pop_back();
        full.folderIsHostPath.pop_back();
      }
      continue;
    }
    std::string folder = api.substr(0, api.size() - 1);
    UpperCaseElement(element);
    push(element, folder, false);
  }
  for (const std::string& element : upperElements) {
    full.upper += "\\" + element;
    full.upperEnds.push_back(full.upper.size());
  }
  // The empty result makes ResolveArchivePath report that no archive claims the path.
  if (full.upper.size() > kMaxPathBytes) return FullArchivePath{};
  return full;
}

std::string FullArchivePath::ArchiveHostPath(size_t element, const std::string& extension) const {
  const std::string& folder = folders[element];
  // A host folder's archive is looked up in its parent folder as an entry named after the folder's
  // last element plus the extension. An API folder goes through HostPath instead.
  if (!folderIsHostPath[element]) return HostPath((folder + extension).c_str());
  size_t slash = folder.rfind('/');
  return ExistingHostEntryPath(folder.substr(0, slash), folder.substr(slash + 1) + extension);
}

int OpenArchiveByName(int hint, const std::string& fullName, const std::string& hostPath) {
  ArchiveTable& t = Table();
  // The hint spares the scan. A single scan then finds both a slot already open under this name
  // and the first free slot. Every successful return raises the reference count by one.
  if (OpenArchive* archive = ArchiveInSlot(hint); archive && archive->name == fullName) {
    ++archive->references;
    return hint;
  }
  int freeSlot = -1;
  for (int slot = 0; slot < kMaxOpenArchives; ++slot) {
    OpenArchive* archive = t.slots[slot];
    if (!archive) {
      if (freeSlot < 0) freeSlot = slot;
    } else if (archive->name == fullName) {
      ++archive->references;
      return slot;
    }
  }
  // Only a file that is there is worth a file thread ("" names none).
  if (hostPath.empty() || !StatHostPath(hostPath).regular) return -1;
  // CloseUnusedArchives may empty any slot, so the free slot is searched again. The search at 479
  // ends because `count` is below the maximum.
  if (t.count >= kMaxOpenArchives) {
    CloseUnusedArchives();
    if (t.count >= kMaxOpenArchives) return -1;
    freeSlot = -1;
  }
  if (freeSlot < 0)
    for (freeSlot = 0; t.slots[freeSlot]; ++freeSlot) {
    }
  void* memory = AllocZeroMemory(sizeof(OpenArchive), __FILE__, __LINE__);
  if (!memory) return -1;
  auto* archive = new (memory) OpenArchive;
  const ArchiveSettings& settings = ArchiveLayerSettings();
  int opened = OpenArchiveHostFile(&archive->state, hostPath,
                                   settings.keySet ? settings.keyString : nullptr);
  // A failed open takes no slot, and its object is torn down as CloseSlot would do it.
  if (opened != 0) {
    // Otherwise every file below it would only be reported missing, again and again.
    if (opened == kArchiveWrongKey && t.wrongKeyReported.insert(fullName).second)
      qr::core::WriteOwnLogFormat("アーカイブ %s は設定された鍵では読めません（SetArchiveKeyString の鍵が違います）",
                                  fullName.c_str());
    archive->~OpenArchive();
    FreeMemory(archive);
    return -1;
  }
  archive->references = 1;
  archive->name = fullName;
  t.slots[freeSlot] = archive;
  ++t.count;
  return freeSlot;
}

// Counts never go below zero, and empty or out-of-range slots are ignored. Releasing never closes
// an archive; only CloseUnusedArchives does.
void ReleaseArchive(int slot) {
  if (OpenArchive* archive = ArchiveInSlot(slot); archive && archive->references > 0)
    --archive->references;
}

void CloseUnusedArchives() {
  for (int slot = 0; slot < kMaxOpenArchives; ++slot)
    if (OpenArchive* archive = Table().slots[slot]; archive && archive->references <= 0)
      CloseSlot(slot);
}

void ClearArchiveTable() {
  CloseUnusedArchives();
  ForgetCache();
  // Clearing the set lets an archive that still has the wrong key be reported again after
  // start-up.
  Table().wrongKeyReported.clear();
}

int ResolveArchivePath(const char* path, int* slotOut, std::string* archiveName,
                       std::string* innerPath) {
  if (!path) return -1;
  FullArchivePath full = MakeFullArchivePath(path);
  if (full.upper.empty()) return -1;
  ArchiveTable& t = Table();
  const std::string extension = std::string(".") + ArchiveLayerSettings().extension;
  // The inner path starts just past the separator after the claimed folder. For
  // "\GAME\DATA\IMG\A.PNG" claimed at "\GAME\DATA" (end 10), it is "IMG\A.PNG".
  auto claim = [&](int slot, size_t element) {
    *slotOut = slot;
    if (archiveName) *archiveName = Table().slots[slot]->name;
    if (innerPath) *innerPath = full.upper.substr(full.upperEnds[element] + 1);
    return 0;
  };

  // The archive found last, when the path lies below the folder it stands for.
  if (t.cachedPrefix > 0 && full.upper.size() > t.cachedPrefix &&
      full.upper.compare(0, t.cachedPrefix, t.cachedName, 0, t.cachedPrefix) == 0 &&
      full.upper[t.cachedPrefix] == '\\') {
    // The separator test keeps a cached "\GAME\DATA" from matching "\GAME\DATA2\X". If reopening
    // the cached archive fails, the path is reported unclaimed without walking the other folders.
    for (size_t element = 0; element + 1 < full.upperEnds.size(); ++element) {
      if (full.upperEnds[element] != t.cachedPrefix) continue;
      int slot = OpenArchiveByName(t.cachedSlot, t.cachedName, t.cachedHost);
      return slot < 0 ? -1 : claim(slot, element);
    }
  }
  // Each leading folder, shortest first; the file name itself is never an archive.
  for (size_t element = 0; element + 1 < full.upperEnds.size(); ++element) {
    // The walk goes shortest first, so an outer archive wins over a nested one. The extension is
    // upper-cased only in the name; the host lookup keeps the settings' spelling.
    std::string name = full.upper.substr(0, full.upperEnds[element]);
    std::string upperExtension = extension;
    UpperCaseElement(upperExtension);
    std::string candidate = name + upperExtension;
    std::string host = full.ArchiveHostPath(element, extension);
    int slot = OpenArchiveByName(-1, candidate, host);
    // A folder with no archive file beside it gives -1, and the next longer folder is tried.
    if (slot < 0) continue;
    t.cachedSlot = slot;
    t.cachedName = candidate;
    t.cachedHost = host;
    t.cachedPrefix = name.size();
    return claim(slot, element);
  }
  return -1;
}

}  // namespace qr::file
