// Sprites: a picture cut into animation cells with LoadSplitGraphic, drawn with the blend modes
// and a brightness tint. Run it from this folder (it loads ball.png and ground.png).
#include "qr.h"

int main() {
  SetWindowTitleText("sprites");
  ChangeWindowMode(1);
  SetLogFileEnabled(0);
  if (RuntimeInit() == -1) return 1;

  // ball.png is four 48 x 48 cells side by side: one bounce of the ball.
  int ball[4];
  if (LoadSplitGraphic("ball.png", 4, 4, 1, 48, 48, ball, 0) == -1) return 1;
  SetDrawTarget(-2);  // draw on the back screen; FlipScreen shows it
  int ground = LoadGraphic("ground.png", 0);  // a band of it shows each blend mode over colour

  const char* const labels[] = {"none", "alpha 128", "add", "subtract", "tinted"};
  const int white = MakeColor(255, 255, 255);
  for (int frame = 0; PumpMessages() == 0 && !IsKeyPressed(1); ++frame) {
    ClearScreen();
    SetBlendMode(0, 0);
    SetBrightness(255, 255, 255);
    for (int x = 0; x < 640; x += 32)
      for (int y = 160; y < 256; y += 32) DrawGraphic(x, y, ground, 0);

    int cell = ball[frame / 8 % 4];  // a new cell every 8 frames
    for (int i = 0; i < 5; ++i) {
      int x = 40 + i * 120, y = 120 + (frame * 3 + i * 30) % 150;
      if (i == 1) SetBlendMode(1, 128);  // half transparent
      if (i == 2) SetBlendMode(2, 255);  // adds its colour to what is below
      if (i == 3) SetBlendMode(3, 255);  // subtracts it
      if (i == 4) {
        SetBlendMode(1, 255);
        SetBrightness(80, 160, 255);     // multiplies every colour drawn
      }
      DrawGraphic(x, y, cell, 1);
      SetBlendMode(0, 0);
      SetBrightness(255, 255, 255);
      DrawTextLine(x - 10, 330, labels[i], white, 0);
    }
    FlipScreen();
    SleepMilliseconds(16);
  }

  RuntimeEnd();
  return 0;
}
