// Shapes: which pixels each shape fills, on every drawing path, checked against the shapes'
// definitions computed pixel by pixel here; clipping, blend codes and brightness on shapes.
#include <chrono>
#include <cmath>
#include <functional>
#include <random>
#include <set>
#include <sstream>

#include "draw_paths.h"
#include "graphics/draw_settings.h"
#include "graphics/draw_state.h"
#include "graphics/thin_line_runs.h"

namespace {
using qr::testing::OnEachPath;
using qr::testing::Picture;

// A pixel marked kEither passes whether it is lit or dark.
enum Expect { kOut, kIn, kEither };  // kEither: a centre exactly on the boundary
using Rule = std::function<Expect(int64_t px, int64_t py)>;

// The rectangle is half-open and its corners may come in either order; equal corners give an empty
// rule, which the table uses for shapes that light nothing.
Rule FilledRect(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
  return [=](int64_t px, int64_t py) {
    return px >= std::min(x1, x2) && px < std::max(x1, x2) && py >= std::min(y1, y2) && py < std::max(y1, y2) ? kIn : kOut;
  };
}
// The outline keeps the pixels of the filled rectangle on its first or last row or column, so a
// rectangle 2 wide is all border and a 1 x 1 rectangle is its single pixel.
Rule OutlineRect(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
  return [=](int64_t px, int64_t py) {
    if (FilledRect(x1, y1, x2, y2)(px, py) == kOut) return kOut;
    const bool border = px == std::min(x1, x2) || px == std::max(x1, x2) - 1 || py == std::min(y1, y2) ||
                        py == std::max(y1, y2) - 1;
    return border ? kIn : kOut;
  };
}
// dx^2 / rx^2 + dy^2 / ry^2 <= 1, multiplied out; a radius of 0 pins that axis.
bool InEllipse(int64_t dx, int64_t dy, int64_t rx, int64_t ry) {
  // A negative radius holds no pixels.
  if (rx < 0 || ry < 0) return false;
  if (rx == 0) return dx == 0 && dy * dy <= ry * ry;
  if (ry == 0) return dy == 0 && dx * dx <= rx * rx;
  // The products are taken in 128 bits, so large int64 radii and offsets do not overflow.
  return __int128(dx) * dx * ry * ry + __int128(dy) * dy * rx * rx <= __int128(rx) * rx * ry * ry;
}
Rule Ellipse(int64_t x, int64_t y, int64_t rx, int64_t ry, bool filled) {
  return [=](int64_t px, int64_t py) {
    const bool outer = InEllipse(px - x, py - y, rx, ry);
    // With both radii 0 the outline is just the centre; with only one radius 0 the inner ellipse
    // is empty, so the outline equals the filled line.
    if (filled || (rx == 0 && ry == 0)) return outer ? kIn : kOut;
    const bool inner = rx >= 1 && ry >= 1 && InEllipse(px - x, py - y, rx - 1, ry - 1);
    return outer && !inner ? kIn : kOut;
  };
}
// The test uses squared integer distances between pixel and centre; the ring keeps (r-1)^2 < d <=
// r^2, so radius 1 gives the four neighbours of the centre without the centre itself.
Rule Circle(int64_t x, int64_t y, int64_t r, bool filled) {
  return [=](int64_t px, int64_t py) {
    const int64_t d = (px - x) * (px - x) + (py - y) * (py - y);
    if (filled || r == 0) return d <= r * r ? kIn : kOut;
    return (r - 1) * (r - 1) < d && d <= r * r ? kIn : kOut;
  };
}
// The pixel centre against the three edges.
Rule Triangle(double x1, double y1, double x2, double y2, double x3, double y3) {
  // Each edge value is a cross product at the pixel centre (px + 0.5, py + 0.5), so one sign for
  // all three values means inside for either winding; a zero with no value of the opposite sign
  // means on an edge and gives kEither.
  return [=](int64_t px, int64_t py) {
    const double cx = double(px) + 0.5, cy = double(py) + 0.5;
    auto side = [&](double ax, double ay, double bx, double by) { return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax); };
    const double e[3] = {side(x1, y1, x2, y2), side(x2, y2, x3, y3), side(x3, y3, x1, y1)};
    const bool allPositive = e[0] > 0 && e[1] > 0 && e[2] > 0, allNegative = e[0] < 0 && e[1] < 0 && e[2] < 0;
    if (allPositive || allNegative) return kIn;
    const bool anyZero = e[0] == 0 || e[1] == 0 || e[2] == 0;
    const bool noneAgainst = (e[0] >= 0 && e[1] >= 0 && e[2] >= 0) || (e[0] <= 0 && e[1] <= 0 && e[2] <= 0);
    return anyZero && noneAgainst ? kEither : kOut;
  };
}
// The pixel nearest the ideal line at each step of the longer axis, the end excluded.
Rule ThinLine(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
  // The pixel's step k counts along the longer axis from the start, in the line's direction. For
  // 500,100 to 510,105 (n = 10, dy = 5), at k = 1 the ideal y is 100.5: py = 100 gives twice = -10
  // and py = 101 gives twice = 10, both equal to n, so both are kEither.
  return [=](int64_t px, int64_t py) {
    const int64_t dx = x2 - x1, dy = y2 - y1;
    const bool alongX = std::llabs(dx) >= std::llabs(dy);
    const int64_t n = alongX ? std::llabs(dx) : std::llabs(dy);
    if (n == 0) return kOut;
    const int64_t k = alongX ? (px - x1) * (dx > 0 ? 1 : -1) : (py - y1) * (dy > 0 ? 1 : -1);
    // k == n is the end point, so the end is excluded and a line joined to the next one at that
    // point does not share it.
    if (k < 0 || k >= n) return kOut;
    // Distance from the ideal minor coordinate, in units of 1 / (2n).
    const int64_t twice = alongX ? 2 * (py - y1) * n - 2 * k * dy : 2 * (px - x1) * n - 2 * k * dx;
    if (std::llabs(twice) < n) return kIn;
    return std::llabs(twice) == n ? kEither : kOut;
  };
}
// The pixel centre within the rectangle of that width along the segment between the centres.
Rule ThickLine(double x1, double y1, double x2, double y2, double width) {
  // The pixel's corner (px, py) is measured here, without the +0.5 the triangle rule adds, as the
  // distance along and across the segment; points within 1e-9 of the band's border give kEither.
  return [=](int64_t px, int64_t py) {
    const double dx = x2 - x1, dy = y2 - y1, length = std::hypot(dx, dy);
    const double ex = double(px) - x1, ey = double(py) - y1;
    const double along = (ex * dx + ey * dy) / length, across = std::fabs(ex * dy - ey * dx) / length;
    const double eps = 1e-9;
    if (along < -eps || along > length + eps || across > width / 2 + eps) return kOut;
    if (along > eps && along < length - eps && across < width / 2 - eps) return kIn;
    return kEither;
  };
}

// The alpha byte is ignored.
bool Lit(uint32_t pixel) { return (pixel & 0xFFFFFF) != 0; }

// "" when every pixel of the frame agrees with the rule (inside the clip; outside it nothing).
std::string CheckPixels(const Picture& frame, const Rule& rule, int clipLeft = 0, int clipTop = 0,
                        int clipRight = 640, int clipBottom = 480) {
  // The check counts every wrong pixel and records the first one; a pixel outside the clip must be
  // dark, and kEither pixels are never counted.
  int wrong = 0;
  std::ostringstream first;
  for (int y = 0; y < frame.height; ++y)
    for (int x = 0; x < frame.width; ++x) {
      const bool clipped = x < clipLeft || x >= clipRight || y < clipTop || y >= clipBottom;
      const Expect e = clipped ? kOut : rule(x, y);
      const bool lit = Lit(frame.pixels[size_t(y) * size_t(frame.width) + size_t(x)]);
      if (e == kEither || (e == kIn) == lit) continue;
      if (wrong++ == 0) first << "(" << x << ", " << y << ") " << (lit ? "lit" : "dark");
    }
  if (!wrong) return "";
  std::ostringstream out;
  out << wrong << " pixels wrong, first " << first.str();
  return out.str();
}

// The union gives kIn if any rule says kIn, otherwise kEither if any says kEither, otherwise kOut.
Rule Union(std::vector<Rule> rules) {
  return [=](int64_t px, int64_t py) {
    Expect best = kOut;
    for (const Rule& r : rules) {
      const Expect e = r(px, py);
      if (e == kIn) return kIn;
      if (e == kEither) best = kEither;
    }
    return best;
  };
}

// draw takes the colour and returns the draw call's status, which the test expects to be 0.
struct ShapeCase {
  const char* name;
  std::function<int(int white)> draw;
  Rule rule;
};

std::vector<ShapeCase> ShapeTable() {
  // The cases cover both corner orders, a one-pixel outline, an empty box, radius 0 as both a disc
  // and a ring, both triangle windings, lines drawn backwards and with ties, and a line of no
  // length that lights nothing; the triangle outline is three thin lines, each of which takes its
  // start corner and leaves its end to the next line.
  return {
      {"box", [](int c) { return DrawRectangle(10, 20, 50, 33, c, 1); }, FilledRect(10, 20, 50, 33)},
      {"box given bottom-right first", [](int c) { return DrawRectangle(50, 33, 10, 20, c, 1); }, FilledRect(10, 20, 50, 33)},
      {"box outline", [](int c) { return DrawRectangle(100, 100, 140, 121, c, 0); }, OutlineRect(100, 100, 140, 121)},
      {"outline two wide", [](int c) { return DrawRectangle(200, 50, 202, 70, c, 0); }, OutlineRect(200, 50, 202, 70)},
      {"outline of one pixel", [](int c) { return DrawRectangle(7, 7, 8, 8, c, 0); }, FilledRect(7, 7, 8, 8)},
      {"empty box", [](int c) { return DrawRectangle(7, 7, 7, 20, c, 1); }, FilledRect(0, 0, 0, 0)},
      {"pixel", [](int c) { return DrawPixel(639, 479, c); }, FilledRect(639, 479, 640, 480)},
      {"circle radius 0", [](int c) { return DrawCircle(300, 200, 0, c, 1); }, Circle(300, 200, 0, true)},
      {"ring radius 0", [](int c) { return DrawCircle(300, 200, 0, c, 0); }, Circle(300, 200, 0, true)},
      {"circle radius 1", [](int c) { return DrawCircle(300, 200, 1, c, 1); }, Circle(300, 200, 1, true)},
      {"ring radius 1", [](int c) { return DrawCircle(300, 200, 1, c, 0); }, Circle(300, 200, 1, false)},
      {"circle radius 7", [](int c) { return DrawCircle(300, 200, 7, c, 1); }, Circle(300, 200, 7, true)},
      {"circle radius 45", [](int c) { return DrawCircle(300, 200, 45, c, 1); }, Circle(300, 200, 45, true)},
      {"ring radius 45", [](int c) { return DrawCircle(300, 200, 45, c, 0); }, Circle(300, 200, 45, false)},
      {"ellipse", [](int c) { return DrawEllipse(400, 300, 30, 12, c, 1); }, Ellipse(400, 300, 30, 12, true)},
      {"ellipse outline", [](int c) { return DrawEllipse(400, 300, 30, 12, c, 0); }, Ellipse(400, 300, 30, 12, false)},
      {"tall ellipse outline", [](int c) { return DrawEllipse(400, 300, 3, 40, c, 0); }, Ellipse(400, 300, 3, 40, false)},
      {"ellipse of no width", [](int c) { return DrawEllipse(400, 300, 0, 6, c, 1); }, Ellipse(400, 300, 0, 6, true)},
      {"triangle", [](int c) { return DrawTriangle(10, 300, 90, 310, 40, 400, c, 1); }, Triangle(10, 300, 90, 310, 40, 400)},
      {"triangle turning the other way", [](int c) { return DrawTriangle(10, 300, 40, 400, 90, 310, c, 1); },
       Triangle(10, 300, 40, 400, 90, 310)},
      {"flat triangle", [](int c) { return DrawTriangle(10, 300, 90, 300, 40, 301, c, 1); }, Triangle(10, 300, 90, 300, 40, 301)},
      {"triangle outline", [](int c) { return DrawTriangle(10, 300, 90, 310, 40, 400, c, 0); },
       Union({ThinLine(10, 300, 90, 310), ThinLine(90, 310, 40, 400), ThinLine(40, 400, 10, 300)})},
      {"line", [](int c) { return DrawLineSegment(20, 450, 120, 430, c, 1); }, ThinLine(20, 450, 120, 430)},
      {"line drawn backwards", [](int c) { return DrawLineSegment(120, 430, 20, 450, c, 1); }, ThinLine(120, 430, 20, 450)},
      {"steep line", [](int c) { return DrawLineSegment(600, 10, 590, 110, c, 1); }, ThinLine(600, 10, 590, 110)},
      {"line with ties", [](int c) { return DrawLineSegment(500, 100, 510, 105, c, 1); }, ThinLine(500, 100, 510, 105)},
      {"diagonal line", [](int c) { return DrawLineSegment(500, 200, 450, 250, c, 1); }, ThinLine(500, 200, 450, 250)},
      {"line of no length", [](int c) { return DrawLineSegment(500, 200, 500, 200, c, 1); }, FilledRect(0, 0, 0, 0)},
      {"thick line", [](int c) { return DrawLineSegment(200, 400, 300, 440, c, 5); }, ThickLine(200, 400, 300, 440, 5)},
      {"thick level line", [](int c) { return DrawLineSegment(200, 400, 300, 400, c, 4); }, ThickLine(200, 400, 300, 400, 4)},
      {"thick steep line", [](int c) { return DrawLineSegment(330, 300, 320, 420, c, 8); }, ThickLine(330, 300, 320, 420, 8)},
  };
}

class Shapes : public OnEachPath {
 protected:
  int White() { return MakeColor(255, 255, 255); }
};

// Each shape is drawn on a cleared screen and compared pixel by pixel with its rule.
TEST_P(Shapes, EachShapeFillsExactlyItsPixels) {
  Start();
  for (const ShapeCase& shape : ShapeTable()) {
    SCOPED_TRACE(shape.name);
    ClearScreen();
    EXPECT_EQ(shape.draw(White()), 0);
    EXPECT_EQ(CheckPixels(Shown(), shape.rule), "");
  }
}

// Every step of a line takes one pixel, and lines joined end to start blend no joint twice.
TEST_P(Shapes, PolylinesBlendEveryPixelOnce) {
  Start();
  // A closed outline: every corner ends one line and starts the next.
  const int points[][2] = {{100, 100}, {180, 130}, {170, 220}, {90, 215}, {100, 100}};
  ClearScreen();
  // The check below expects one draw under this blend setting to leave the blue channel at 100,
  // and a second draw on the same pixel to raise it.
  SetBlendMode(2, 255);
  for (size_t i = 0; i + 1 < std::size(points); ++i)
    ASSERT_EQ(DrawLineSegment(points[i][0], points[i][1], points[i + 1][0], points[i + 1][1], MakeColor(100, 100, 100), 1), 0);
  SetBlendMode(0, 0);
  Picture frame = Shown();
  int lit = 0, steps = 0;
  for (uint32_t p : frame.pixels) {
    EXPECT_LE(p & 0xFF, 100u) << "a pixel blended twice";
    lit += Lit(p);
  }
  // A segment's steps are its longer axis, for example 80 for 100,100 to 180,130; because each
  // line excludes its end point and the outline closes on its start, the number of lit pixels must
  // equal the sum exactly.
  for (size_t i = 0; i + 1 < std::size(points); ++i)
    steps += std::max(std::abs(points[i + 1][0] - points[i][0]), std::abs(points[i + 1][1] - points[i][1]));
  EXPECT_EQ(lit, steps);
}

// Triangles sharing an edge fill it once: a square of two, and a fan around a point.
TEST_P(Shapes, TrianglesSharingAnEdgeNeverDrawAPixelTwice) {
  Start();
  ClearScreen();
  SetBlendMode(2, 255);
  const int grey = MakeColor(100, 100, 100);
  // The two triangles share the diagonal from (200, 100) to (100, 200).
  DrawTriangle(100, 100, 200, 100, 100, 200, grey, 1);
  DrawTriangle(200, 100, 200, 200, 100, 200, grey, 1);
  // Six points surround (400, 130), and each triangle of the fan shares an edge with its
  // neighbour, the last wrapping to the first.
  const int fan[][2] = {{400, 60}, {470, 90}, {480, 170}, {410, 220}, {330, 160}, {340, 80}};
  for (int i = 0; i < 6; ++i)
    DrawTriangle(400, 130, fan[i][0], fan[i][1], fan[(i + 1) % 6][0], fan[(i + 1) % 6][1], grey, 1);
  SetBlendMode(0, 0);
  Picture frame = Shown();
  // No pixel above 100 means no pixel was blended twice.
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) ASSERT_LE(frame.at(x, y) & 0xFF, 100u) << x << ", " << y;
  // Inside the fan's outline every pixel is drawn once.
  std::vector<Rule> parts;
  for (int i = 0; i < 6; ++i)
    parts.push_back(Triangle(400, 130, fan[i][0], fan[i][1], fan[(i + 1) % 6][0], fan[(i + 1) % 6][1]));
  Rule whole = Union(parts);
  for (int y = 40; y < 240; ++y)
    for (int x = 300; x < 500; ++x) {
      bool strictly = false;
      for (const Rule& r : parts) strictly = strictly || r(x, y) == kIn;
      // A pixel strictly inside some part must have been drawn exactly once; pixels on an edge may
      // come from either neighbour.
      if (strictly) {
        ASSERT_EQ(frame.at(x, y) & 0xFF, 100u) << x << ", " << y;
      }
    }
  // The lit pixels must match the square and the fan together.
  EXPECT_EQ(CheckPixels(frame, Union({FilledRect(100, 100, 200, 200), whole})), "");
}

// Shapes reaching past each edge of the screen, and past each edge of a clip area.
TEST_P(Shapes, ShapesAreCutAtEveryEdgeOfTheScreenAndTheClipArea) {
  Start();
  const int white = White();
  struct Area {
    int left, top, right, bottom;
  };
  // One pass clips to the full screen and one to an inner area; the shapes straddle the left,
  // right, top and bottom edges and two corners.
  for (Area clip : {Area{0, 0, 640, 480}, Area{150, 120, 400, 300}}) {
    SCOPED_TRACE(clip.left);
    const int cx = (clip.left + clip.right) / 2, cy = (clip.top + clip.bottom) / 2;
    ClearScreen();
    SetClipArea(clip.left, clip.top, clip.right, clip.bottom);
    DrawCircle(clip.left, cy, 20, white, 1);
    DrawCircle(clip.right, cy - 60, 15, white, 0);
    DrawEllipse(cx, clip.top, 40, 10, white, 1);
    DrawTriangle(cx - 30, clip.bottom - 10, cx + 50, clip.bottom + 30, cx - 60, clip.bottom + 20, white, 1);
    DrawLineSegment(clip.right - 30, clip.bottom - 40, clip.right + 30, clip.bottom + 10, white, 1);
    DrawLineSegment(clip.left - 10, clip.top + 10, clip.left + 40, clip.top - 20, white, 3);
    DrawRectangle(clip.right - 20, cy + 20, clip.right + 20, cy + 40, white, 0);
    DrawRectangle(cx + 20, clip.top - 5, cx + 40, clip.top + 5, white, 1);
    Rule all = Union({Circle(clip.left, cy, 20, true), Circle(clip.right, cy - 60, 15, false),
                      Ellipse(cx, clip.top, 40, 10, true),
                      Triangle(cx - 30, clip.bottom - 10, cx + 50, clip.bottom + 30, cx - 60, clip.bottom + 20),
                      ThinLine(clip.right - 30, clip.bottom - 40, clip.right + 30, clip.bottom + 10),
                      ThickLine(clip.left - 10, clip.top + 10, clip.left + 40, clip.top - 20, 3),
                      OutlineRect(clip.right - 20, cy + 20, clip.right + 20, cy + 40),
                      FilledRect(cx + 20, clip.top - 5, cx + 40, clip.top + 5)});
    // Pixels outside the clip area must stay dark.
    EXPECT_EQ(CheckPixels(Shown(), all, clip.left, clip.top, clip.right, clip.bottom), "");
  }
}

// A filled box blends as a graphic of its colour does, for every blend code, and brightness
// scales its colour.
TEST_P(Shapes, BoxesBlendAndBrightenAsAGraphicOfTheirColour) {
  Start();
  Picture backdrop(640, 480);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) backdrop.at(x, y) = 0xFF000000u | uint32_t(x * 255 / 639) << 16 | uint32_t(y * 255 / 479) << 8 | 0x60;
  int back = Graphic(backdrop, false);
  // The graphic has the same colour as the box, 0xC86432, so the two scenes must match.
  Picture solid(40, 40, 0xFFC86432u);
  int box = Graphic(solid, false);
  const int colour = MakeColor(0xC8, 0x64, 0x32);
  auto scene = [&](bool shapes, uint32_t brightness) {
    ClearScreen();
    DrawGraphic(0, 0, back, 0);
    SetBrightness(brightness >> 16, (brightness >> 8) & 255, brightness & 255);
    // Blend codes 0 to 12 are drawn at level 150, seven per row, 90 pixels apart, with the second
    // row at y 220.
    for (int code = 0; code <= 12; ++code) {
      SetBlendMode(code, 150);
      const int x = 10 + (code % 7) * 90, y = 20 + (code / 7) * 200;
      if (shapes)
        DrawRectangle(x, y, x + 40, y + 40, colour, 1);
      else
        DrawGraphic(x, y, box, 0);
    }
    SetBlendMode(0, 0);
    SetBrightness(255, 255, 255);
    return Shown();
  };
  for (uint32_t brightness : {0xFFFFFFu, 0x80FF40u}) {
    SCOPED_TRACE(brightness);
    // Each channel may differ by at most 1 between the box scene and the graphic scene.
    EXPECT_EQ(qr::testing::DescribeDifference(scene(true, brightness), scene(false, brightness), {1, 1, 1}), "");
  }
  // Code 0 under brightness (128, 255, 64): the colour times the brightness.
  Picture bright = scene(true, 0x80FF40u);
  // (30, 40) lies inside the code-0 box, which spans 10..50 by 20..60.
  const uint32_t p = bright.at(30, 40);
  // 200 * 128 / 255 is about 100, and 50 * 64 / 255 is about 12; green is kept at full brightness.
  EXPECT_NEAR(int(p >> 16 & 255), 0xC8 * 128 / 255, 1);
  EXPECT_NEAR(int(p >> 8 & 255), 0x64, 1);
  EXPECT_NEAR(int(p & 255), 0x32 * 64 / 255, 1);
}

// A drawable graphic as the draw target takes the shape, cut to its own size.
TEST_P(Shapes, ShapesDrawIntoAGraphicTarget) {
  Start();
  // The drawable flag is set only around this creation, so later graphics are not made drawable.
  qr::graphics::Creation().makeDrawable = true;
  const int target = CreateEmptyGraphic(64, 48);
  qr::graphics::Creation().makeDrawable = false;
  ASSERT_GE(target, 0);
  ASSERT_EQ(SetDrawTarget(target), 0);
  ClearScreen();
  // The circle reaches x 70 and the triangle reaches y 100, both past the 64 x 48 target, so both
  // get cut.
  EXPECT_EQ(DrawCircle(60, 20, 10, White(), 1), 0);
  EXPECT_EQ(DrawTriangle(0, 0, 20, 0, 0, 100, White(), 1), 0);
  // -2 sends drawing back to the screen, as the drawing that follows relies on.
  ASSERT_EQ(SetDrawTarget(-2), 0);
  ClearScreen();
  DrawGraphic(200, 100, target, 0);
  const Rule inside = Union({Circle(60, 20, 10, true), Triangle(0, 0, 20, 0, 0, 100)});
  // The rule is shifted by the graphic's position (200, 100) and checked only within its 64 x 48
  // area.
  EXPECT_EQ(CheckPixels(Shown(), [&](int64_t x, int64_t y) { return inside(x - 200, y - 100); }, 200, 100, 264, 148), "");
}

// Lines leaving a point in every direction (both signs of both axes, steep and flat, and the
// exact diagonals), each also cut by a clip area through its middle, take exactly their pixels.
TEST_P(Shapes, LinesInEveryDirectionTakeTheirPixelsWholeAndCut) {
  Start();
  const int white = White();
  const int cx = 320, cy = 240;
  for (int a = 0; a < 48; ++a) {
    // There are 48 directions 7.5 degrees apart; the 0.01-radian offset moves each end off the
    // exact diagonals and axes, which the second loop draws.
    const double angle = a * 3.14159265358979 / 24 + 0.01;
    const int ex = cx + int(std::lround(150 * std::cos(angle))), ey = cy + int(std::lround(150 * std::sin(angle)));
    for (const bool cut : {false, true}) {
      SCOPED_TRACE(std::to_string(a) + (cut ? " cut" : ""));
      // The cut clip is the line's bounding box shrunk by 20 on each side; for nearly level or
      // upright lines it is empty and the case is skipped.
      const int left = cut ? std::min(cx, ex) + 20 : 0, top = cut ? std::min(cy, ey) + 20 : 0;
      const int right = cut ? std::max(cx, ex) - 20 : 640, bottom = cut ? std::max(cy, ey) - 20 : 480;
      ClearScreen();
      if (cut && (left >= right || top >= bottom)) continue;
      SetClipArea(left, top, right, bottom);
      ASSERT_EQ(DrawLineSegment(cx, cy, ex, ey, white, 1), 0);
      // The full clip is restored so the next direction starts unclipped.
      SetClipArea(0, 0, 640, 480);
      EXPECT_EQ(CheckPixels(Shown(), ThinLine(cx, cy, ex, ey), left, top, right, bottom), "");
    }
  }
  for (const auto& [dx, dy] : {std::pair{100, 100}, {-100, 100}, {100, -100}, {-100, -100}, {0, 90}, {0, -90}, {90, 0}, {-90, 0}}) {
    ClearScreen();
    ASSERT_EQ(DrawLineSegment(cx, cy, cx + dx, cy + dy, white, 1), 0);
    EXPECT_EQ(CheckPixels(Shown(), ThinLine(cx, cy, cx + dx, cy + dy)), "") << dx << ", " << dy;
  }
}

// More line pieces than one batch holds (diagonals are a piece a pixel), and a line of more
// steps than a batch holds, cut by the screen: every line whole, as drawn one by one.
TEST_P(Shapes, LinesFillingTheBatchManyTimesStayWhole) {
  Start();
  const int white = White();
  ClearScreen();
  std::vector<Rule> lines;
  for (int i = 0; i < 40; ++i) {
    // x steps by 2 from 0 to 78, and the lines alternate between running down-right from y 10 to
    // 310 and up-right from 470 to 170, each a 300-step diagonal.
    const int x = 2 * i, y = i % 2 ? 10 : 470;
    ASSERT_EQ(DrawLineSegment(x, y, x + 300, y == 10 ? 310 : 170, white, 1), 0);
    lines.push_back(ThinLine(x, y, x + 300, y == 10 ? 310 : 170));
  }
  // This line has 10000 steps, and most of them lie off the screen.
  ASSERT_EQ(DrawLineSegment(-5000, 400, 5000, 450, white, 1), 0);
  lines.push_back(ThinLine(-5000, 400, 5000, 450));
  EXPECT_EQ(CheckPixels(Shown(), Union(lines)), "");
}

QR_ON_EACH_PATH(Shapes);

// The walk that both paths share, against the rule pixel by pixel: random lines, short and
// long, in random clips; every pixel handed over once, in pieces that are not empty.
TEST(ThinLineWalk, RandomLinesInRandomClipsGiveExactlyTheirPixelsOnce) {
  // The fixed seed makes every run draw the same lines.
  std::mt19937 random(5);
  for (int i = 0; i < 3000; ++i) {
    // Every third line stays within ±20, which makes short lines and ties common.
    const int reach = i % 3 == 0 ? 20 : 150;
    std::uniform_int_distribution<int> coordinate(-reach, reach);
    const int x1 = coordinate(random), y1 = coordinate(random), x2 = coordinate(random), y2 = coordinate(random);
    // Lines with even i are unclipped in practice; those with odd i get a random clip at least one
    // pixel wide and high.
    qr::graphics::SpanClip clip{-1000, -1000, 1000, 1000};
    if (i % 2) {
      clip.left = coordinate(random) / 2;
      clip.top = coordinate(random) / 2;
      clip.right = clip.left + 1 + std::abs(coordinate(random));
      clip.bottom = clip.top + 1 + std::abs(coordinate(random));
    }
    std::set<std::pair<int, int>> drawn;
    bool twice = false, empty = false;
    // put records every pixel and notes any pixel handed over a second time.
    auto put = [&](int x, int y) { twice = !drawn.insert({x, y}).second || twice; };
    // One callback receives a horizontal run on row y over [left, right), and the other a vertical
    // run in column x over [top, bottom).
    qr::graphics::ThinLineRuns(
        x1, y1, x2, y2, clip,
        [&](int y, int left, int right) {
          empty = empty || left >= right;
          for (int x = left; x < right; ++x) put(x, y);
        },
        [&](int x, int top, int bottom) {
          empty = empty || top >= bottom;
          for (int y = top; y < bottom; ++y) put(x, y);
        });
    const Rule rule = ThinLine(x1, y1, x2, y2);
    size_t expected = 0;
    // The scan covers the line's bounding box within the clip; a kEither pixel adds to the
    // expected count only if it was drawn.
    for (int y = std::max(clip.top, std::min(y1, y2)); y < std::min(clip.bottom, std::max(y1, y2) + 1); ++y)
      for (int x = std::max(clip.left, std::min(x1, x2)); x < std::min(clip.right, std::max(x1, x2) + 1); ++x) {
        const Expect e = rule(x, y);
        if (e == kEither) {
          expected += drawn.count({x, y});
          continue;
        }
        ASSERT_EQ(e == kIn, drawn.count({x, y}) == 1)
            << x1 << "," << y1 << " to " << x2 << "," << y2 << " at " << x << "," << y;
        expected += e == kIn;
      }
    // Equal sizes mean no pixel was drawn outside the pixels the rule accepts.
    ASSERT_EQ(drawn.size(), expected) << x1 << "," << y1 << " to " << x2 << "," << y2 << ": pixels off the line";
    ASSERT_FALSE(twice || empty) << x1 << "," << y1 << " to " << x2 << "," << y2;
  }
}

// On the device, shapes go as rectangles of whole pixels: many shapes in one call, a box or an
// upright line as one rectangle, and in order with the graphics drawn between them.
class ShapesOnTheDevice : public qr::testing::GraphicsTest {};

TEST_F(ShapesOnTheDevice, ShapesGoAsRectanglesBatchedInOrderWithGraphics) {
  if (qr::testing::TestsRunOnGlDevice()) GTEST_SKIP() << "the recording sees the CPU device's calls only";
  Start();
  const int red = MakeColor(255, 0, 0), green = MakeColor(0, 255, 0);
  recorder->Clear();
  // Twenty slanted lines, a filled circle, a box and an upright line are drawn.
  for (int i = 0; i < 20; ++i) DrawLineSegment(10, 10 + i, 300, 100 + 2 * i, red, 1);
  DrawCircle(400, 300, 25, red, 1);
  DrawRectangle(500, 300, 600, 400, red, 1);
  DrawLineSegment(620, 10, 620, 300, red, 1);
  qr::graphics::FlushVertices();
  // Everything went into a single DrawPixelRects call, and nothing was drawn as primitives.
  EXPECT_EQ(recorder->Count("DrawPrimitiveUP"), 0);
  ASSERT_EQ(recorder->Count("DrawPixelRects"), 1);
  const auto* call = recorder->Named("DrawPixelRects")[0];
  // The call's vertex bytes are read back as PixelRect records.
  std::vector<qr::platform::PixelRect> rects(call->vertices.size() / sizeof(qr::platform::PixelRect));
  std::memcpy(rects.data(), call->vertices.data(), rects.size() * sizeof(qr::platform::PixelRect));
  ASSERT_GE(rects.size(), 2u);
  const qr::platform::PixelRect box = rects[rects.size() - 2], upright = rects.back();
  EXPECT_EQ(std::vector<int>({box.left, box.top, box.right, box.bottom}), std::vector<int>({500, 300, 600, 400}));
  EXPECT_EQ(std::vector<int>({upright.left, upright.top, upright.right, upright.bottom}),
            std::vector<int>({620, 10, 621, 300}));

  // A box, a graphic over part of it, a box over part of the graphic.
  Picture blue(8, 8, 0xFF0000FFu);
  const int graphic = Graphic(blue, false);
  ClearScreen();
  recorder->Clear();
  DrawRectangle(0, 0, 12, 12, red, 1);
  DrawGraphic(2, 2, graphic, 0);
  DrawRectangle(6, 6, 20, 20, green, 1);
  const Picture frame = Shown();
  // (1, 1) is covered only by the red box, (3, 3) by the graphic, (7, 7) by the green box, and
  // (11, 3) lies right of the graphic's 2..10 and above the green box.
  EXPECT_EQ(frame.at(1, 1), 0xFFFF0000u);
  EXPECT_EQ(frame.at(3, 3), 0xFF0000FFu);
  EXPECT_EQ(frame.at(7, 7), 0xFF00FF00u);
  EXPECT_EQ(frame.at(11, 3), 0xFFFF0000u);
  std::vector<std::string> draws;
  for (const auto& c : recorder->calls)
    if (c.name == "DrawPixelRects" || c.name == "DrawPrimitiveUP") draws.push_back(c.name);
  // The graphic between the boxes splits the rectangles into two calls, issued in drawing order.
  EXPECT_EQ(draws, std::vector<std::string>({"DrawPixelRects", "DrawPrimitiveUP", "DrawPixelRects"}));
}

}  // namespace
