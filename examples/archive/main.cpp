// Archives: the pictures live in pics.QRA, a folder packed by qrpack ("qrpack pack pics"). The
// program opens "pics\red.png" as if the folder were there; the runtime reads it from the archive.
// Run it from this folder.
#include "qr.h"

int main() {
  SetWindowTitleText("archive");
  ChangeWindowMode(1);
  SetLogFileEnabled(0);
  // SetArchiveKeyString("...") goes here when the archive was packed with --key.
  if (RuntimeInit() == -1) return 1;
  SetDrawTarget(-2);

  int red = LoadGraphic("pics\\red.png", 0);
  int blue = LoadGraphic("pics/blue.png", 0);  // either separator works
  if (red == -1 || blue == -1) return 1;

  while (PumpMessages() == 0 && !IsKeyPressed(1)) {
    ClearScreen();
    for (int y = 0; y < 480; y += 64)
      for (int x = 0; x < 640; x += 64) DrawGraphic(x, y, (x + y) / 64 % 2 ? blue : red, 0);
    FlipScreen();
    SleepMilliseconds(16);
  }

  RuntimeEnd();
  return 0;
}
