// ぽてまる: plays in the folder it is started from when that holds pote/ (the pictures and
// sounds); an installed copy plays in the user's data folder instead (see play_directory.h).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "play_directory.h"
#include "potemaru.h"
#include "qr.h"

namespace {

const char* kDeviceNames[] = {"", "gl", "cpu", "software"};

// --device gl|cpu|software picks the drawing device; the one used is reported on stderr, and the
// runtime's log goes there too (it tells how the device started and shows its frames).
int ChooseDevice(int argc, char** argv, bool& report) {
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) != "--device") continue;
    const std::string kind = i + 1 < argc ? argv[i + 1] : "";
    report = true;
    SetLogEcho(1);
    if (kind == "gl") return SetGraphicsDeviceKind(1);
    if (kind == "cpu") return SetGraphicsDeviceKind(2);
    if (kind == "software") return SetHardwareRendering(0);
    std::fprintf(stderr, "potemaru: --device wants gl, cpu or software\n");
    return -1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool reportDevice = false;
  if (ChooseDevice(argc, argv, reportDevice) != 0) return 2;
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
  const int status = Potemaru();
  const int device = GetGraphicsDeviceKind();
  if (reportDevice && device >= 1 && device <= 3)
    std::fprintf(stderr, "potemaru: drew with the %s device\n", kDeviceNames[device]);
  return status;
}
