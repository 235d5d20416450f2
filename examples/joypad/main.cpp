// Joypads, the wheel and typed text: a figure moved by the first pad's left stick and d-pad that
// rumbles when A is pressed, the wheel zooming it, and a text box taking typed text, with the
// input method's composition drawn in the game's own font. Escape ends.
#include <cstdio>
#include <cstring>

#include "qr.h"

namespace {

constexpr int kBoxX = 20, kBoxY = 420, kBoxWidth = 600, kBoxHeight = 28;

int Clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

}  // namespace

int main() {
  SetWindowTitleText("joypad");
  ChangeWindowMode(1);
  SetLogFileEnabled(0);
  if (RuntimeInit() == -1) return 1;
  SetDrawTarget(-2);
  int font = CreateFontToHandle(nullptr, 20, -1, 2, -1, -1, 0, -1, -1);
  if (font == -1) return 1;
  // The input method's candidates appear just below the text box.
  StartTextInput(kBoxX, kBoxY, kBoxWidth, kBoxHeight);

  const int white = MakeColor(255, 255, 255), grey = MakeColor(120, 120, 120);
  const int yellow = MakeColor(255, 220, 60), cyan = MakeColor(80, 220, 255);
  int x = 320, y = 200, zoom = 4;  // zoom in quarters: the figure is 12 * zoom pixels high
  int lastButtons = 0;
  char typed[256] = "";
  for (int frame = 0; PumpMessages() == 0 && !IsKeyPressed(1); ++frame) {
    // Movement: the stick's full travel is 8 pixels a frame, the d-pad 3.
    JoypadState pad;
    if (GetJoypadState(0, &pad) == 0) {
      x += pad.leftX * 8 / 1000;
      y += pad.leftY * 8 / 1000;
      if (pad.buttons & JOYPAD_LEFT) x -= 3;
      if (pad.buttons & JOYPAD_RIGHT) x += 3;
      if (pad.buttons & JOYPAD_UP) y -= 3;
      if (pad.buttons & JOYPAD_DOWN) y += 3;
      if ((pad.buttons & JOYPAD_A) && !(lastButtons & JOYPAD_A)) SetJoypadVibration(0, 700, 250);
      lastButtons = pad.buttons;
    }
    int notches = 0;
    GetMouseWheel(&notches, nullptr);
    zoom = Clamp(zoom + notches, 2, 16);
    x = Clamp(x, 0, 600);
    y = Clamp(y, 40, 380);

    // Typed text joins the box's text while there is room.
    size_t used = std::strlen(typed);
    GetInputText(typed + used, int(sizeof typed - used));
    char composing[128];
    int cursor = 0;
    int composed = GetCompositionText(composing, sizeof composing, &cursor);

    ClearScreen();
    char name[64] = "no pad";
    GetJoypadDeviceName(0, name, sizeof name);
    DrawTextFormat(10, 10, white, "pads %d: %s", GetJoypadCount(), name);
    SetDefaultFontSize(12 * zoom);
    DrawTextLine(x, y, "●", yellow, 0);
    SetDefaultFontSize(16);

    DrawStringWithFont(kBoxX - 2, kBoxY - 24, "入力:", grey, font, 0);
    DrawStringWithFont(kBoxX, kBoxY, typed, white, font, 0);
    int typedWidth = 0, height = 0;
    MeasureString(font, typed, -1, &typedWidth, &height);
    if (composed > 0) {
      // The composition follows the text, in its own colour, with the cursor as a bar.
      DrawStringWithFont(kBoxX + typedWidth, kBoxY, composing, cyan, font, 0);
      int cursorWidth = 0;
      MeasureString(font, composing, cursor, &cursorWidth, &height);
      DrawStringWithFont(kBoxX + typedWidth + cursorWidth - 3, kBoxY, "|", white, font, 0);
    }
    FlipScreen();
    SleepMilliseconds(16);
  }

  StopTextInput();
  RuntimeEnd();
  return 0;
}
