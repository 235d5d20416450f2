// ぽてまる: plays in the folder it is started from when that holds pote/ (the pictures and
// sounds); an installed copy plays in the user's data folder instead (see play_directory.h).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "play_directory.h"
#include "potemaru.h"

int main() {
  namespace fs = std::filesystem;
  std::error_code ignored;
  // The installed data lies at a fixed place relative to the program, so an installed tree can
  // be moved as a whole.
  fs::path program = fs::read_symlink("/proc/self/exe", ignored);
  fs::path installedData = (program.parent_path() / POTEMARU_DATA_FROM_PROGRAM).lexically_normal();
  std::string error;
  fs::path play = potemaru::ChoosePlayDirectory(fs::current_path(ignored), installedData,
                                                std::getenv("XDG_DATA_HOME"), std::getenv("HOME"), error);
  if (play.empty())
    std::fprintf(stderr, "potemaru: %s; playing in the current folder\n", error.c_str());
  else if (chdir(play.c_str()) != 0)
    std::perror("potemaru: chdir");
  return Potemaru();
}
