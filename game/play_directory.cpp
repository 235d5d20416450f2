/*
 * Decides which folder the game plays in and readies it. HoldsGameData looks for a pote folder or
 * archive by lowercased name. ChoosePlayDirectory prefers the current folder; otherwise it makes a
 * per-user folder under the data home, fills it with symbolic links to each entry of the installed
 * data, and checks the result with HoldsGameData. A failure comes back as an empty path with a
 * message in error.
 */
#include "play_directory.h"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace fs = std::filesystem;

namespace potemaru {

namespace {

// Lowercases byte by byte with std::tolower, so only ASCII letters change: "POTE.QRA" matches, and
// bytes outside ASCII pass through as they are.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

// The user's data folder: $XDG_DATA_HOME, which only counts when absolute, else ~/.local/share.
fs::path UserDataHome(const char* xdgDataHome, const char* home) {
  if (xdgDataHome && fs::path(xdgDataHome).is_absolute()) return xdgDataHome;
  if (home && fs::path(home).is_absolute()) return fs::path(home) / ".local" / "share";
  return {};
}

}  // namespace

bool HoldsGameData(const fs::path& folder) {
  std::error_code error;
  // A missing or unreadable folder sets error and ends the loop, which gives false.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::string name = Lower(it->path().filename().string());
    if (name == "pote" || name == "pote.qra") return true;
  }
  return false;
}

fs::path ChoosePlayDirectory(const fs::path& current, const fs::path& installedData, const char* xdgDataHome,
                             const char* home, std::string& error) {
  if (HoldsGameData(current)) return current;
  if (!HoldsGameData(installedData)) {
    error = "no pote folder here nor in " + installedData.string();
    return {};
  }
  fs::path dataHome = UserDataHome(xdgDataHome, home);
  if (dataHome.empty()) {
    error = "neither XDG_DATA_HOME nor HOME names a folder for the game's save";
    return {};
  }
  fs::path play = dataHome / "potemaru";
  std::error_code failure;
  fs::create_directories(play, failure);
  // Every entry of the installed data folder appears in the play folder as a link to it.
  for (fs::directory_iterator it(installedData, failure), end; !failure && it != end; it.increment(failure)) {
    fs::path link = play / it->path().filename();
    std::error_code ignored;
    fs::file_status existing = fs::symlink_status(link, ignored);
    // A link that already points at this entry is kept. A link pointing elsewhere, as an install
    // at another place leaves it, is removed and made again.
    if (fs::is_symlink(existing)) {
      if (fs::read_symlink(link, ignored) == it->path()) continue;
      fs::remove(link, ignored);
    } else if (fs::exists(existing)) {
      continue;  // the user's own copy
    }
    fs::create_symlink(it->path(), link, failure);
  }
  // The play folder is checked again, so a run where pote could not be linked fails here rather
  // than in the game.
  if (failure || !HoldsGameData(play)) {
    error = "cannot prepare " + play.string() + (failure ? ": " + failure.message() : "");
    return {};
  }
  return play;
}

}  // namespace potemaru
