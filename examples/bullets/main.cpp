// Bullets: a few hundred glowing bullets turning in a spiral, each drawn turned along its path
// and scaled with DrawGraphicRotated in additive blending, over a gauge of boxes, lines, circles
// and triangles. The bullet picture is made in memory as a BMP and loaded with
// LoadGraphicFromMemory, so this example needs no files.
#include <cmath>
#include <cstdint>
#include <vector>

#include "qr.h"

namespace {

// A 24-bit BMP of a glowing bullet, longer than wide, bright in the middle and black (nothing,
// when added) at its edge.
std::vector<uint8_t> BulletPicture(int width, int height) {
  const int rowBytes = (width * 3 + 3) / 4 * 4;
  const uint32_t fileSize = uint32_t(54 + rowBytes * height);
  std::vector<uint8_t> bmp(fileSize, 0);
  auto put32 = [&](int at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bmp[size_t(at + i)] = uint8_t(value >> (8 * i));
  };
  bmp[0] = 'B';
  bmp[1] = 'M';
  put32(2, fileSize);
  put32(10, 54);                      // where the pixels start
  put32(14, 40);                      // the size of the information header
  put32(18, uint32_t(width));
  put32(22, uint32_t(height));        // positive: rows stored bottom to top
  bmp[26] = 1;                        // one plane
  bmp[28] = 24;                       // bits per pixel
  put32(34, uint32_t(rowBytes * height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double dx = (x + 0.5 - width / 2.0) / (width / 2.0), dy = (y + 0.5 - height / 2.0) / (height / 2.0);
      const double glow = std::max(0.0, 1.0 - std::sqrt(dx * dx + dy * dy));
      uint8_t* p = &bmp[size_t(54 + (height - 1 - y) * rowBytes + x * 3)];
      p[0] = uint8_t(255 * glow * glow);          // blue
      p[1] = uint8_t(255 * std::min(1.0, glow * 1.4));  // green
      p[2] = uint8_t(255 * std::min(1.0, glow * 2.0));  // red
    }
  return bmp;
}

// A gauge along the bottom: a frame, a bar of boxes filled up to level (0-20), ticks, a round
// dial with its needle and a marker.
void DrawGauge(int level, double needle) {
  const int white = MakeColor(255, 255, 255), grey = MakeColor(90, 90, 110);
  DrawRectangle(20, 400, 460, 460, grey, 1);
  DrawRectangle(20, 400, 460, 460, white, 0);
  for (int i = 0; i < 20; ++i) {
    const int x = 30 + i * 21;
    const int colour = i < level ? MakeColor(40 + i * 10, 230 - i * 8, 60) : MakeColor(30, 30, 40);
    DrawRectangle(x, 410, x + 17, 440, colour, 1);
    DrawLineSegment(x + 8, 444, x + 8, i % 5 == 0 ? 456 : 450, white, 1);
  }
  DrawTriangle(30 + level * 21 - 6, 396, 30 + level * 21 + 2, 396, 30 + level * 21 - 2, 404, MakeColor(255, 220, 0), 1);
  // The dial: a filled disc, its rim, a ring of ticks and a thick needle.
  const int cx = 550, cy = 420;
  DrawCircle(cx, cy, 48, MakeColor(20, 30, 60), 1);
  DrawCircle(cx, cy, 48, white, 0);
  DrawEllipse(cx, cy, 30, 14, MakeColor(60, 90, 160), 0);
  for (int i = 0; i < 12; ++i) {
    const double a = i * M_PI / 6;
    DrawLineSegment(cx + int(40 * std::cos(a)), cy + int(40 * std::sin(a)), cx + int(46 * std::cos(a)),
                    cy + int(46 * std::sin(a)), white, 1);
  }
  DrawLineSegment(cx, cy, cx + int(38 * std::cos(needle)), cy + int(38 * std::sin(needle)), MakeColor(255, 80, 60), 3);
  DrawCircle(cx, cy, 4, white, 1);
}

}  // namespace

int main() {
  SetWindowTitleText("bullets");
  ChangeWindowMode(1);
  SetLogFileEnabled(0);
  if (RuntimeInit() == -1) return 1;

  const std::vector<uint8_t> picture = BulletPicture(24, 12);
  const int bullet = LoadGraphicFromMemory(picture.data(), picture.size(), 0);
  if (bullet == -1) return 1;
  SetDrawTarget(-2);
  SetFilterMode(1);  // smooth when turned and scaled

  const int count = 360;
  for (int frame = 0; PumpMessages() == 0 && !IsKeyPressed(1); ++frame) {
    ClearScreen();
    // The spiral: bullet i sits further out the later it was fired; all turn together.
    SetBlendMode(2, 255);
    for (int i = 0; i < count; ++i) {
      const double age = i + (frame % 8) / 8.0;
      const double angle = age * 0.29 + frame * 0.02;
      const double radius = 8 + age * 0.62;
      const double x = 320 + radius * std::cos(angle), y = 200 + radius * std::sin(angle);
      SetBrightness(255, 120 + (i * 7) % 136, 255 - (i * 3) % 200);
      DrawGraphicRotated(x, y, 0.5 + age / count, angle + M_PI / 2, bullet, 1, 0);
    }
    SetBlendMode(0, 0);
    SetBrightness(255, 255, 255);
    DrawGauge(frame / 3 % 21, frame * 0.05);
    FlipScreen();
    SleepMilliseconds(16);
  }

  RuntimeEnd();
  return 0;
}
