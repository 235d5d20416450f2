// One file built with the pkg-config line: a window titled in Japanese (the title only matches
// when the literals were compiled to Shift-JIS) that runs until it is asked to close.
#include "qr.h"

int main() {
  SetWindowTitleText("ぽてまる試験");
  ChangeWindowMode(1);
  SetLogFileEnabled(0);
  if (RuntimeInit() == -1) return 1;
  while (PumpMessages() == 0) SleepMilliseconds(16);
  RuntimeEnd();
  return 0;
}
