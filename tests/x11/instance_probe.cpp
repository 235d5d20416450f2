// A game that only starts: prints whether RuntimeInit succeeded, then (with --hold) keeps its
// window until it is closed or the process is ended. --allow lets several copies start.
// Exit status: 0 started, 1 RuntimeInit failed.
#include <cstdio>
#include <cstring>

#include "qr.h"

int main(int argc, char** argv) {
  bool hold = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--allow") == 0) SetMultipleInstancesAllowed(1);
    if (std::strcmp(argv[i], "--hold") == 0) hold = true;
  }
  SetWindowTitleText("instance probe");
  ChangeWindowMode(1);
  SetScreenMode(160, 120, 32, 0);
  if (RuntimeInit() != 0) {
    std::puts("refused");
    return 1;
  }
  std::puts("started");
  std::fflush(stdout);
  while (hold && PumpMessages() == 0) {
    ClearScreen();
    FlipScreen();
  }
  RuntimeEnd();
  return 0;
}
