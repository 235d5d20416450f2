/* A game written in C99 against qr.h: a window titled in Japanese (the title only matches when
   the literals were compiled to Shift-JIS), a key read by its name, the default font measured,
   until it is asked to close. */
#include <stdio.h>

#include "qr.h"

int main(void) {
  int width = 0, height = 0;
  SetWindowTitleText("ぽてまる試験");
  ChangeWindowMode(1);
  SetLogFileEnabled(0);
  if (RuntimeInit() == -1) return 1;
  if (MeasureString(-1, "C99", -1, &width, &height) != 0 || width <= 0 || height != 16) {
    fprintf(stderr, "MeasureString of the default font: %d x %d\n", width, height);
    return 2;
  }
  while (PumpMessages() == 0 && !IsKeyPressed(KEYCODE_ESCAPE)) {
    ClearScreen();
    DrawTextFormat(10, 10, MakeColor(255, 255, 255), "%s %d", "C99", 1);
    FlipScreen();
    SleepMilliseconds(16);
  }
  RuntimeEnd();
  return 0;
}
