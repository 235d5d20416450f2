// Text: the default font, changed in size and type, and a second font made with
// CreateFontToHandle, measured to centre a line. Strings are Shift-JIS: CMake's qr::qr compiles
// this file with -fexec-charset=CP932, so the Japanese literals below arrive as the runtime wants.
#include "qr.h"

int main() {
  SetWindowTitleText("text");
  ChangeWindowMode(1);
  SetLogFileEnabled(0);
  if (RuntimeInit() == -1) return 1;
  SetDrawTarget(-2);

  // A second font: a Mincho face (the host's Japanese face stands in when it is missing), 40
  // pixels high, bold, anti-aliased with a 2-pixel edge.
  int title = CreateFontToHandle("ＭＳ 明朝", 40, 8, 3, -1, 2, 0, -1, -1);
  if (title == -1) return 1;
  int width = 0, height = 0;
  MeasureString(title, "ぽてまる の 文字", -1, &width, &height);

  const int white = MakeColor(255, 255, 255), yellow = MakeColor(255, 220, 60);
  for (int frame = 0; PumpMessages() == 0 && !IsKeyPressed(1); ++frame) {
    ClearScreen();
    DrawStringWithFont((640 - width) / 2, 40, "ぽてまる の 文字", yellow, title, MakeColor(120, 40, 0));

    SetDefaultFontSize(16);  // the default font: size 16, plain
    SetDefaultFontType(0);
    DrawTextLine(20, 140, "既定のフォント: DrawTextLine", white, 0);
    SetDefaultFontSize(24);  // bigger, edged and anti-aliased
    SetDefaultFontType(3);
    DrawTextLine(20, 180, "大きく、縁取り付き", white, MakeColor(0, 0, 160));
    DrawTextFormat(20, 230, white, "フレーム %d", frame);
    FlipScreen();
    SleepMilliseconds(16);
  }

  RuntimeEnd();
  return 0;
}
