// Drawing calls given arguments they refuse, and shapes and sprites far larger than the screen:
// refusals draw nothing, and huge shapes cost only the pixels they can reach (each case's time
// is printed; the bound is generous, far below what walking the whole shape would take).
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>

#include "draw_paths.h"

namespace {
using qr::testing::OnEachPath;
using qr::testing::Picture;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

class DrawingBadInput : public OnEachPath {
 protected:
  // The frame after the call, and the call's result and time.
  Picture Run(const char* name, const std::function<int()>& call, int expected) {
    ClearScreen();
    const auto start = std::chrono::steady_clock::now();
    const int result = call();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("  %-40s %8.3f ms\n", name, ms);
    EXPECT_EQ(result, expected) << name;
    EXPECT_LT(ms, 2000.0) << name;
    return Shown();
  }
  static int Lit(const Picture& p) {
    int n = 0;
    for (uint32_t v : p.pixels) n += (v & 0xFFFFFF) != 0;
    return n;
  }
};

TEST_P(DrawingBadInput, RefusedArgumentsDrawNothing) {
  Start();
  Picture picture(8, 8, 0xFFFFFFFFu);
  const int h = Graphic(picture, false), white = MakeColor(255, 255, 255);
  struct Case {
    const char* name;
    std::function<int()> call;
    int expected;
  } cases[] = {
      {"circle of radius -1", [&] { return DrawCircle(100, 100, -1, white, 1); }, -1},
      {"ellipse of radius -1", [&] { return DrawEllipse(100, 100, 5, -1, white, 0); }, -1},
      {"line of thickness 0", [&] { return DrawLineSegment(0, 0, 100, 100, white, 0); }, -1},
      {"line of thickness -3", [&] { return DrawLineSegment(0, 0, 100, 100, white, -3); }, -1},
      {"rotated at NaN", [&] { return DrawGraphicRotated(kNaN, 100, 1, 0, h, 0, 0); }, -1},
      {"rotated, infinite scale", [&] { return DrawGraphicRotated(100, 100, kInfinity, 0, h, 0, 0); }, -1},
      {"rotated, NaN angle", [&] { return DrawGraphicRotated(100, 100, 1, kNaN, h, 0, 0); }, -1},
      {"transformed, NaN origin", [&] { return DrawGraphicTransformed(100, 100, kNaN, 0, 1, 1, 0, h, 0, 0); }, -1},
      {"transformed, infinite y scale", [&] { return DrawGraphicTransformed(100, 100, 0, 0, 1, -kInfinity, 0, h, 0, 0); }, -1},
      {"quad with an infinite corner", [&] { return DrawGraphicQuad(0, 0, 10, 0, kInfinity, 10, 0, 10, h, 0); }, -1},
      {"rotated, scale 0", [&] { return DrawGraphicRotated(100, 100, 0, 0, h, 0, 0); }, 0},
      {"transformed, x scale 0", [&] { return DrawGraphicTransformed(100, 100, 0, 0, 0, 1, 0, h, 0, 0); }, 0},
      {"stretched onto no width", [&] { return DrawGraphicStretched(10, 10, 10, 50, h, 0); }, 0},
      {"rotated, invalid handle", [&] { return DrawGraphicRotated(100, 100, 1, 0, -1, 0, 0); }, -1},
      {"transformed, invalid handle", [&] { return DrawGraphicTransformed(100, 100, 0, 0, 1, 1, 0, 12345, 0, 0); }, -1},
      {"quad, invalid handle", [&] { return DrawGraphicQuad(0, 0, 10, 0, 10, 10, 0, 10, -1, 0); }, -1},
      {"stretched, invalid handle", [&] { return DrawGraphicStretched(0, 0, 10, 10, -1, 0); }, -1},
      {"pixel at the largest position", [&] {
         return DrawPixel(std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), white);
       }, 0},
      {"circle at the largest position", [&] {
         return DrawCircle(std::numeric_limits<int>::max(), std::numeric_limits<int>::min(), 2147483647, white, 0);
       }, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Lit(Run(c.name, c.call, c.expected)), 0) << c.name;
  DeleteGraphic(h);
  EXPECT_EQ(DrawGraphicRotated(100, 100, 1, 0, h, 0, 0), -1);  // deleted
}

TEST_P(DrawingBadInput, HugeShapesAndSpritesAreCutBeforeAnyPixelWork) {
  Start();
  const int white = MakeColor(255, 255, 255);
  // A circle of radius 10^6 around the screen's middle covers all of it.
  EXPECT_EQ(Lit(Run("circle of radius 10^6", [&] { return DrawCircle(320, 240, 1000000, white, 1); }, 0)), 640 * 480);
  // Its outline passes far outside: nothing on the screen.
  EXPECT_EQ(Lit(Run("ring of radius 10^6", [&] { return DrawCircle(320, 240, 1000000, white, 0); }, 0)), 0);
  // An ellipse whose edge crosses the screen: its row through the centre ends at x = 300; 240
  // rows away it ends 240^2 / (2 * 2*10^9) of a pixel sooner, at 299.
  Picture edge = Run("ellipse of radii 2*10^9", [&] { return DrawEllipse(-2000000000 + 300, 240, 2000000000, 2000000000, white, 1); }, 0);
  for (int y : {0, 240, 479}) {
    const int last = y == 240 ? 300 : 299;
    EXPECT_NE(edge.at(last, y) & 0xFFFFFF, 0u) << y;
    EXPECT_EQ(edge.at(last + 1, y) & 0xFFFFFF, 0u) << y;
  }
  // The diagonal from -10^9 to 10^9 passes through every (i, i).
  Picture diagonal = Run("line from -10^9 to 10^9", [&] {
    return DrawLineSegment(-1000000000, -1000000000, 1000000000, 1000000000, white, 1);
  }, 0);
  EXPECT_EQ(Lit(diagonal), 480);
  for (int i = 0; i < 480; ++i) EXPECT_NE(diagonal.at(i, i) & 0xFFFFFF, 0u) << i;
  Picture thick = Run("thick line from -10^9 to 10^9", [&] {
    return DrawLineSegment(-1000000000, 240, 1000000000, 240, white, 5);
  }, 0);
  EXPECT_EQ(Lit(thick), 640 * 5);
  EXPECT_EQ(Lit(Run("triangle with corners at +-10^9", [&] {
    return DrawTriangle(-1000000000, -1000000000, 1000000000, -1000000000, 0, 1000000000, white, 1);
  }, 0)), 640 * 480);
  EXPECT_EQ(Lit(Run("box from -2^31 to 2^31 - 1", [&] {
    return DrawRectangle(std::numeric_limits<int>::min(), std::numeric_limits<int>::min(),
                         std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), white, 1);
  }, 0)), 640 * 480);
  // A sprite scaled 10^6 whose texel (4, 4) covers the screen: that texel everywhere.
  Picture cells(8, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) cells.at(x, y) = 0xFF000000u | uint32_t(x * 30 + 10) << 16 | uint32_t(y * 30 + 10) << 8;
  const int sprite = Graphic(cells, false);
  Picture scaled = Run("sprite scaled 10^6", [&] { return DrawGraphicRotated(-100, -100, 1000000, 0, sprite, 0, 0); }, 0);
  for (uint32_t p : scaled.pixels) ASSERT_EQ(p, cells.at(4, 4));
  Picture turned = Run("sprite scaled 10^6, turned", [&] { return DrawGraphicRotated(-100, -100, 1000000, 0.01, sprite, 0, 0); }, 0);
  EXPECT_EQ(Lit(turned), 640 * 480);
}

QR_ON_EACH_PATH(DrawingBadInput);

}  // namespace
