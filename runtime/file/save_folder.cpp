// The game's folder for saves: $XDG_DATA_HOME/<name>/ or ~/.local/share/<name>/, made on first
// use. The name is the game's own (SetApplicationName) or its program file's.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/log.h"
#include "core/runtime_text.h"
#include "qr.h"

namespace qr::file {
namespace {

constexpr size_t kMaxApplicationName = 255;

std::string& ApplicationName() {  // as the game wrote it
  static std::string name;
  return name;
}

// A name that stays one folder below the data folder. Separators are looked for among whole
// characters: the second byte of a Shift-JIS character may be 0x5C, the backslash, without being one.
bool SafeFolderName(const std::string& name) {
  if (name.empty() || name.size() > kMaxApplicationName || name.find("..") != std::string::npos)
    return false;
  for (size_t i = 0; i < name.size();) {
    size_t length = core::CharacterLength(static_cast<unsigned char>(name[i]));
    if (length == 1 && (name[i] == '/' || name[i] == '\\')) return false;
    i += length;
  }
  return true;
}

std::string ProgramFileName() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "qr";
  path[n] = '\0';
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// $XDG_DATA_HOME when it is an absolute path (the only kind the variable may hold), else
// ~/.local/share; empty when there is no home either.
std::string DataHome() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  if (!home || !*home) {
    const passwd* entry = getpwuid(getuid());
    home = entry ? entry->pw_dir : nullptr;
  }
  if (!home || !*home) return std::string();
  return std::string(home) + "/.local/share";
}

// mkdir -p; the last element private to the user.
bool MakeFolders(const std::string& path) {
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    std::string part = path.substr(0, slash);
    bool last = slash == std::string::npos || slash + 1 >= path.size();
    if (mkdir(part.c_str(), last ? 0700 : 0755) != 0 && errno != EEXIST) return false;
    if (last) break;
  }
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace
}  // namespace qr::file

int SetApplicationName(const char* name) {
  if (!name || !qr::file::SafeFolderName(name)) {
    qr::core::WriteOwnLogFormat("アプリケーション名 %s は使えません（空、長すぎる、または / \\ .. を含む）",
                                name ? name : "(null)");
    return -1;
  }
  qr::file::ApplicationName() = name;
  return 0;
}

int GetSaveDirectory(char* path, int size) {
  if (!path || size <= 0) return -1;
  std::string home = qr::file::DataHome();
  if (home.empty()) return qr::core::WriteOwnLog("セーブフォルダの場所が分かりません（HOME がありません）\n");
  std::string name = qr::file::ApplicationName().empty()
                         ? qr::file::ProgramFileName()
                         : qr::core::RuntimeTextToUtf8(qr::file::ApplicationName());
  std::string folder = home + "/" + name;
  std::string answer = qr::core::Utf8ToRuntimeText(folder + "/");
  if (answer.size() + 1 > size_t(size)) return -1;
  if (!qr::file::MakeFolders(folder)) {
    qr::core::WriteOwnLogFormat("セーブフォルダ %s を作れませんでした", qr::core::Utf8ToRuntimeText(folder).c_str());
    return -1;
  }
  std::memcpy(path, answer.c_str(), answer.size() + 1);
  return 0;
}
