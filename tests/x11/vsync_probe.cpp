// Times 120 frames of a program that paces itself by FlipScreen alone, for vsync.sh.
// Usage: x11_vsync_probe (wait | nowait) (device | software)
// Prints "vsync N" (GetVerticalSyncWait after start) and "frames 120 ms N".
#include <cstdio>
#include <string>

#include "qr.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  SetWindowTitleText("vsync probe");
  SetLogFileEnabled(0);
  SetScreenMode(320, 240, 32, 0);
  ChangeWindowMode(1);
  if (std::string(argv[1]) == "nowait") SetVerticalSyncWait(0);
  if (std::string(argv[2]) == "software") SetHardwareRendering(0);
  if (RuntimeInit() == -1) return 1;
  std::printf("vsync %d\n", GetVerticalSyncWait());
  SetDrawTarget(-2);
  // A few frames first, so that the window is up and shown when the count starts.
  for (int i = 0; i < 10 && PumpMessages() == 0; ++i) {
    ClearScreen();
    FlipScreen();
  }
  int start = GetMillisecondCount();
  for (int frame = 0; frame < 120 && PumpMessages() == 0; ++frame) {
    ClearScreen();
    FlipScreen();
  }
  std::printf("frames 120 ms %d\n", GetMillisecondCount() - start);
  RuntimeEnd();
  return 0;
}
