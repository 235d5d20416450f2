// API paths onto the host file system, and the few POSIX calls the file layer makes.
#include "file/host_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/runtime_text.h"
#include "file/host_folder_cache.h"
#include "platform/encoding.h"
#include "platform/platform.h"

namespace qr::file {
namespace {

// Both separators count everywhere in API paths, so "a/b" and "a\b" split alike.
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Host components of an absolute host path.
void AppendHostComponents(const std::string& hostPath, std::vector<std::string>& parts) {
  // Splits at '/' only, dropping empty and "." parts, and lets ".." remove the last kept part but
  // never climb above the root: "/a/b/../c/" gives a, c, and "/../x" gives x. The loop runs while
  // `at` is at most the size so the part after the last slash is taken; `at = end + 1` then passes
  // the size and ends it.
  size_t at = 0;
  while (at <= hostPath.size()) {
    size_t end = hostPath.find('/', at);
    if (end == std::string::npos) end = hostPath.size();
    std::string part = hostPath.substr(at, end - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = end + 1;
  }
}

// No parts is the root itself; otherwise each part gets a leading slash, so ["a", "b"] becomes
// "/a/b".
std::string JoinHost(const std::vector<std::string>& parts) {
  if (parts.empty()) return "/";
  std::string path;
  for (const std::string& part : parts) path += "/" + part;
  return path;
}

// Plain ASCII reads the same in CP932 and UTF-8, and most paths are that.
bool IsAscii(const std::string& text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// lstat, so a symbolic link whose target is gone still counts as present and is kept as written.
bool HostEntryExists(const std::string& hostPath) {
  struct stat info {};
  return lstat(hostPath.c_str(), &info) == 0;
}

}  // namespace

std::string FoldAsciiCase(const std::string& text) {
  std::string folded = text;
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return folded;
}

// Starts with one empty element, so a leading separator yields an empty first element: "\a\\b"
// gives "", "a", "", "b". A lead byte as the last byte has no partner and is taken alone.
std::vector<std::string> SplitCp932Path(const char* path) {
  std::vector<std::string> elements(1);
  for (const char* p = path; *p; ++p) {
    if (core::IsDoubleByteLead(static_cast<unsigned char>(*p)) && p[1]) {
      elements.back() += p[0];
      elements.back() += p[1];
      ++p;
    } else if (IsSeparator(*p)) {
      elements.emplace_back();
    } else {
      elements.back() += *p;
    }
  }
  return elements;
}

// `apiPath` must not be null. A path starting with a separator starts from the root with no base;
// any other starts from the current directory's components.
std::string HostPath(const char* apiPath) {
  std::vector<std::string> base;
  if (!IsSeparator(apiPath[0]))
    AppendHostComponents(platform::Current().system->CurrentDirectory(), base);
  // The elements as written, "." and ".." applied.
  std::vector<std::string> written;
  // A ".." with nothing written before it drops one base component from the end: from /home/u,
  // "..\x" keeps 1, giving /home/x. At the root `kept` stays 0, so extra ".." are ignored.
  size_t kept = base.size();  // how many of `base` the path leaves in place
  for (const std::string& element : SplitCp932Path(apiPath)) {
    if (element.empty() || element == ".") continue;
    if (element == "..") {
      if (!written.empty())
        written.pop_back();
      else if (kept > 0)
        --kept;
      continue;
    }
    // Only non-ASCII elements need converting from CP932 to UTF-8.
    written.push_back(IsAscii(element) ? element : core::RuntimeTextToUtf8(element));
  }
  // The base components come from the host and are used as they are, without case lookup.
  std::vector<std::string> parts(base.begin(), base.begin() + ptrdiff_t(kept));
  // Most paths exist as written: one look settles every element at once.
  {
    std::vector<std::string> whole = parts;
    whole.insert(whole.end(), written.begin(), written.end());
    std::string path = JoinHost(whole);
    // A path of only separators, "." or ".." names its folder and is returned without looking.
    if (written.empty() || HostEntryExists(path)) return path;
  }
  // Else usually only the last element is missing as written: when its folder is there as
  // written, that folder's names settle the last element.
  {
    std::vector<std::string> folderParts = parts;
    // `written` is not empty here, so `end() - 1` is valid.
    folderParts.insert(folderParts.end(), written.begin(), written.end() - 1);
    std::string folder = JoinHost(folderParts), match;
    // True means the folder was readable. An empty match means no name folds to the last element,
    // which is then kept as written.
    if (FindNameIgnoringCase(folder, written.back(), match)) {
      folderParts.push_back(match.empty() ? written.back() : match);
      return JoinHost(folderParts);
    }
  }
  bool probing = true;  // once an element is missing, nothing below it exists either
  for (std::string& name : written) {
    if (probing) {
      std::string folder = JoinHost(parts);
      // Avoids "//name" at the root.
      std::string exact = folder == "/" ? "/" + name : folder + "/" + name;
      if (!HostEntryExists(exact)) {
        std::string match;
        // The result is ignored: an unreadable folder leaves `match` empty, just as a missing name
        // does.
        FindNameIgnoringCase(folder, name, match);
        if (match.empty())
          probing = false;
        else
          name = match;
      }
    }
    parts.push_back(name);
  }
  return JoinHost(parts);
}

std::string HostEntryPath(const std::string& hostFolder, const std::string& name) {
  // An empty folder is taken as the root.
  std::string folder = hostFolder.empty() ? "/" : hostFolder;
  std::string exact = folder == "/" ? "/" + name : folder + "/" + name;
  if (HostEntryExists(exact)) return exact;
  std::string match;
  FindNameIgnoringCase(folder, name, match);
  if (match.empty()) return exact;
  return folder == "/" ? "/" + match : folder + "/" + match;
}

std::string ExistingHostEntryPath(const std::string& hostFolder, const std::string& name) {
  std::string folder = hostFolder.empty() ? "/" : hostFolder;
  std::string exact = folder == "/" ? "/" + name : folder + "/" + name;
  std::string match;
  switch (LookUpNameIgnoringCase(folder, name, match)) {
    case NameLookup::Missing:
    case NameLookup::NotAFolder:
      return "";
    case NameLookup::Unlisted:  // a folder that may be entered but not read: ask for the name
      return HostEntryExists(exact) ? exact : "";
    case NameLookup::Found:
      break;
  }
  // The name as written wins over another spelling of it.
  if (match == name || HostEntryExists(exact)) return exact;
  return folder == "/" ? "/" + match : folder + "/" + match;
}

std::string ApiCurrentDirectory() {
  std::string host = platform::Current().system->CurrentDirectory();
  // An empty result is passed on without conversion; otherwise the UTF-8 path is converted to
  // CP932.
  return host.empty() ? host : core::Utf8ToRuntimeText(host);
}

bool SetApiCurrentDirectory(const char* apiPath) {
  if (!apiPath || !*apiPath) return false;
  std::string host = HostPath(apiPath);
  // The path must resolve to an existing folder before the platform is asked to enter it.
  if (!StatHostPath(host).directory) return false;
  return platform::Current().system->SetCurrentDirectory(host);
}

HostFileInfo StatHostPath(const std::string& hostPath) {
  HostFileInfo info;
  // No flags, so links are followed and a dangling link reports not existing. The creation time is
  // used only when the file system reports it (STATX_BTIME in the mask). Both times are in whole
  // seconds.
  struct statx extended {};
  if (statx(AT_FDCWD, hostPath.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &extended) != 0)
    return info;
  info.exists = true;
  info.directory = S_ISDIR(extended.stx_mode);
  info.regular = S_ISREG(extended.stx_mode);
  info.size = extended.stx_size;
  info.writeTime = extended.stx_mtime.tv_sec;
  info.creationTime =
      (extended.stx_mask & STATX_BTIME) ? extended.stx_btime.tv_sec : extended.stx_mtime.tv_sec;
  return info;
}

int OpenHostFile(const std::string& hostPath) {
  // O_CLOEXEC keeps the descriptor out of any process started later.
  int fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info {};
  // A folder or device opens too, so its type is checked after opening and the descriptor is
  // closed again.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

int64_t ReadHostFile(int fd, void* buffer, size_t bytes, int64_t offset) {
  if (offset < 0) return -1;
  auto* out = static_cast<unsigned char*>(buffer);
  size_t done = 0;
  while (done < bytes) {
    // pread reads at the given offset without moving the descriptor's own position. EINTR is
    // retried. An error after some data returns the count read so far, and a zero read (end of
    // file) stops early.
    ssize_t got = pread(fd, out + done, bytes - done, off_t(offset + int64_t(done)));
    if (got < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? int64_t(done) : -1;
    }
    if (got == 0) break;
    done += size_t(got);
  }
  return int64_t(done);
}

int64_t HostFileSize(int fd) {
  struct stat info {};
  return fstat(fd, &info) == 0 ? int64_t(info.st_size) : -1;
}

// A negative descriptor is rejected without calling close.
bool CloseHostFile(int fd) { return fd >= 0 && close(fd) == 0; }

std::vector<std::string> ListHostFolder(const std::string& hostPath) {
  std::vector<std::string> names;
  DIR* folder = opendir(hostPath.c_str());
  if (!folder) return names;
  while (dirent* entry = readdir(folder)) names.emplace_back(entry->d_name);
  closedir(folder);
  return names;
}

}  // namespace qr::file
