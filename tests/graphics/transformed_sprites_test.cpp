// Graphics stretched, turned, scaled and placed on four corners, on every drawing path: the
// exact cases (no turn, quarter turns, whole scales, mirrors) against the picture itself, and
// what the two paths make of the rest.
#include <cmath>
#include <functional>

#include "draw_paths.h"
#include "graphics/device_start.h"
#include "graphics/draw_settings.h"

namespace {
using qr::testing::DescribeDifference;
using qr::testing::OnEachPath;
using qr::testing::Picture;

// Every texel a different colour, so that any texel out of place shows.
Picture Distinct(int w, int h) {
  Picture p(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p.at(x, y) = 0xFF000000u | uint32_t(40 + x * 5) << 16 | uint32_t(30 + y * 7) << 8 | uint32_t((x * 13 + y * 29) & 0xFF);
  return p;
}

// The screen with the picture's texel (mapping of screen x, y) wherever mapping gives one.
Picture Expected(const Picture& picture, const std::function<bool(int, int, int*, int*)>& mapping) {
  Picture frame(640, 480);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      int u, v;
      if (mapping(x, y, &u, &v)) frame.at(x, y) = picture.pixels[size_t(v) * size_t(picture.width) + size_t(u)];
    }
  return frame;
}

class TransformedSprites : public OnEachPath {
 protected:
  Picture Draw(const std::function<void()>& draw) {
    ClearScreen();
    draw();
    return Shown();
  }
};

TEST_P(TransformedSprites, UnturnedUnscaledAtWholePixelsIsExactlyDrawGraphic) {
  Start();
  const Picture picture = Distinct(37, 23);
  const int h = Graphic(picture, false);
  const Picture reference = Draw([&] { DrawGraphic(101, 57, h, 0); });
  struct Case {
    const char* name;
    std::function<int()> draw;
  } cases[] = {
      {"rotated", [&] { return DrawGraphicRotated(101 + 18.5, 57 + 11.5, 1.0, 0.0, h, 0, 0); }},
      {"a whole turn", [&] { return DrawGraphicRotated(101 + 18.5, 57 + 11.5, 1.0, 2 * M_PI, h, 0, 0); }},
      {"transformed", [&] { return DrawGraphicTransformed(101, 57, 0, 0, 1, 1, 0, h, 0, 0); }},
      {"transformed around a point", [&] { return DrawGraphicTransformed(111, 60, 10, 3, 1, 1, 0, h, 0, 0); }},
      {"quad", [&] { return DrawGraphicQuad(101, 57, 138, 57, 138, 80, 101, 80, h, 0); }},
      {"stretched to its size", [&] { return DrawGraphicStretched(101, 57, 138, 80, h, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Picture frame = Draw([&] { EXPECT_EQ(c.draw(), 0); });
    EXPECT_EQ(DescribeDifference(frame, reference), "");
  }
}

TEST_P(TransformedSprites, QuarterTurnsScaleTwoAndMirrorsAreExact) {
  Start();
  const Picture picture = Distinct(32, 20);
  const int h = Graphic(picture, false);
  const int X = 200, Y = 150;  // where the untouched picture's top-left would be
  const double cx = X + 16, cy = Y + 10;
  struct Case {
    const char* name;
    std::function<int()> draw;
    std::function<bool(int, int, int*, int*)> mapping;  // screen pixel -> texel
  } cases[] = {
      {"quarter turn", [&] { return DrawGraphicRotated(cx, cy, 1, M_PI / 2, h, 0, 0); },
       // Turned clockwise: the texel (u, v) lands at (cx + (cy - Y) - 1 - v, cy - 16 + u) ...
       [&](int x, int y, int* u, int* v) {
         *u = y - int(cy - 16);
         *v = int(cx + 10) - 1 - x;
         return *u >= 0 && *u < 32 && *v >= 0 && *v < 20;
       }},
      {"half turn", [&] { return DrawGraphicRotated(cx, cy, 1, M_PI, h, 0, 0); },
       [&](int x, int y, int* u, int* v) {
         *u = X + 31 - x;
         *v = Y + 19 - y;
         return *u >= 0 && *u < 32 && *v >= 0 && *v < 20;
       }},
      {"three quarters back", [&] { return DrawGraphicRotated(cx, cy, 1, -M_PI / 2, h, 0, 0); },
       [&](int x, int y, int* u, int* v) {
         *u = int(cy + 16) - 1 - y;
         *v = x - int(cx - 10);
         return *u >= 0 && *u < 32 && *v >= 0 && *v < 20;
       }},
      {"scale 2", [&] { return DrawGraphicRotated(cx, cy, 2, 0, h, 0, 0); },
       [&](int x, int y, int* u, int* v) {
         const int dx = x - int(cx - 32), dy = y - int(cy - 20);
         *u = dx >= 0 ? dx / 2 : -1;
         *v = dy >= 0 ? dy / 2 : -1;
         return *u >= 0 && *u < 32 && *v >= 0 && *v < 20;
       }},
      {"stretched twice as wide", [&] { return DrawGraphicStretched(X, Y, X + 64, Y + 20, h, 0); },
       [&](int x, int y, int* u, int* v) {
         *u = x >= X ? (x - X) / 2 : -1;
         *v = y - Y;
         return *u >= 0 && *u < 32 && *v >= 0 && *v < 20;
       }},
      {"mirrored", [&] { return DrawGraphicRotated(cx, cy, 1, 0, h, 0, 1); },
       [&](int x, int y, int* u, int* v) {
         *u = X + 31 - x;
         *v = y - Y;
         return *u >= 0 && *u < 32 && *v >= 0 && *v < 20;
       }},
      {"stretched upside down", [&] { return DrawGraphicStretched(X, Y + 20, X + 32, Y, h, 0); },
       [&](int x, int y, int* u, int* v) {
         *u = x - X;
         *v = Y + 19 - y;
         return *u >= 0 && *u < 32 && *v >= 0 && *v < 20;
       }},
      {"mirrored and turned", [&] { return DrawGraphicTransformed(cx, cy, 16, 10, 1, 1, M_PI, h, 0, 1); },
       [&](int x, int y, int* u, int* v) {
         *u = x - X;
         *v = Y + 19 - y;
         return *u >= 0 && *u < 32 && *v >= 0 && *v < 20;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Picture frame = Draw([&] { EXPECT_EQ(c.draw(), 0); });
    EXPECT_EQ(DescribeDifference(frame, Expected(picture, c.mapping)), "");
  }
}

// A free quad of a graphic the device splits into texture tiles (one as wide as the screen takes
// a 512 and a 128 texel tile; a small largest texture splits a small one as well) covers every
// pixel whose centre lies inside it exactly once: an even colour added onto black shows any gap
// (black) and any seam drawn twice (twice as bright).
TEST_P(TransformedSprites, FreeQuadOverSeveralTilesDrawsEachPixelOnce) {
  Start();
  if (!Software()) qr::graphics::Device().maxTextureSize = 64;
  const int wide = Graphic(Picture(640, 200, 0xFF404040u), false), small = Graphic(Picture(150, 90, 0xFF404040u), false);
  struct Quad {
    int handle;
    double x[4], y[4];
  };
  const Quad quads[] = {{wide, {20.5, 610, 560, 70}, {30, 60.25, 400, 450.5}},
                        {small, {300.3, 420, 380.7, 250}, {100, 140.5, 330, 260.2}},
                        {small, {600, 630, 400, 380}, {10, 470, 300, 20}}};
  for (const Quad& q : quads) {
    if (!Software()) {
      EXPECT_GT(qr::graphics::GetGraphic(q.handle)->tileCount, 1);
    }
    SetBlendMode(2, 255);
    const Picture frame = Draw([&] {
      EXPECT_EQ(DrawGraphicQuad(q.x[0], q.y[0], q.x[1], q.y[1], q.x[2], q.y[2], q.x[3], q.y[3], q.handle, 0), 0);
    });
    SetBlendMode(0, 0);
    int wrong = 0;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) {
        // The centre's distance inside each side (corners run clockwise on the screen).
        double inside = 1e9;
        for (int k = 0; k < 4; ++k) {
          const double ax = q.x[k], ay = q.y[k], bx = q.x[(k + 1) % 4], by = q.y[(k + 1) % 4];
          const double cross = (bx - ax) * (y + 0.5 - ay) - (by - ay) * (x + 0.5 - ax);
          inside = std::min(inside, cross / std::hypot(bx - ax, by - ay));
        }
        const uint32_t p = frame.at(x, y) & 0xFFFFFF;
        if (p != 0 && p != 0x404040) ++wrong;  // drawn twice
        if ((inside > 0.01 && p == 0) || (inside < -0.01 && p != 0)) ++wrong;
      }
    EXPECT_EQ(wrong, 0) << q.x[0] << ", " << q.y[0];
  }
}

// With the bilinear filter a sprite half a pixel to the right shows each pair of neighbouring
// texels blended half and half.
TEST_P(TransformedSprites, BilinearFilterBlendsNeighboursAtSubPixelPositions) {
  Start();
  Picture stripes(16, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 16; ++x) stripes.at(x, y) = x % 2 ? 0xFF000000u | uint32_t(x * 12) << 16 : 0xFF0000C8u;
  const int h = Graphic(stripes, false);
  SetFilterMode(1);
  Picture frame = Draw([&] { EXPECT_EQ(DrawGraphicRotated(300.5 + 8, 200 + 2, 1, 0, h, 0, 0), 0); });
  for (int x = 301; x < 315; ++x) {
    // Pixel x covers the picture's [x - 300.5, x - 299.5): centred between texels x-301, x-300.
    const uint32_t a = stripes.at(x - 301, 1), b = stripes.at(x - 300, 1), p = frame.at(x, 201);
    for (int shift : {16, 8, 0})
      EXPECT_NEAR(int(p >> shift & 255), (int(a >> shift & 255) + int(b >> shift & 255)) / 2, 2) << x;
  }
}

// The same scene drawn on a fresh start with the device and again without it.
class BothPaths : public qr::testing::GraphicsTest {
 protected:
  // depth: the screen's colour bits, 0 for the default.
  std::pair<Picture, Picture> Frames(const std::function<void()>& scene, int depth = 0) {
    Picture frames[2];
    for (int software = 0; software < 2; ++software) {
      SetHardwareRendering(software ? 0 : 1);
      if (depth) SetScreenMode(640, 480, depth, 0);
      Start();
      ClearScreen();
      scene();
      frames[software] = Shown();
      RuntimeEnd();
    }
    SetHardwareRendering(1);
    return {frames[0], frames[1]};
  }
};

// Sprites turned by any angle, scaled and placed on free corners, and shapes among them, look
// the same on both paths (the device is the software renderer's reference).
TEST_F(BothPaths, AnyAngleScaleQuadAndShapesAgreeWithinTwo) {
  auto [onDevice, onSoftware] = Frames([&] {
    Picture alpha(24, 24);
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 24; ++x)
        alpha.at(x, y) = uint32_t(std::min(255, (x + y) * 8)) << 24 | uint32_t(x * 10) << 16 | uint32_t(y * 10) << 8 | 0x80;
    const int sprite = Graphic(alpha, true), plain = Graphic(Distinct(30, 18), false);
    for (int i = 0; i < 12; ++i) DrawGraphicRotated(40 + i * 50, 60, 0.5 + i * 0.25, i * 0.37, plain, 0, i % 2);
    SetBlendMode(2, 200);
    for (int i = 0; i < 12; ++i) DrawGraphicRotated(40 + i * 50.3, 180.7, 1.5, -i * 0.5, sprite, 1, 0);
    DrawCircle(500, 300, 30, MakeColor(200, 100, 50), 1);
    SetBlendMode(1, 180);
    DrawGraphicQuad(100, 260, 300, 280, 280, 420, 90, 400, plain, 0);
    DrawTriangle(320, 250, 420, 300, 330, 400, MakeColor(20, 200, 90), 1);
    SetBlendMode(0, 0);
    SetBrightness(200, 150, 255);
    DrawGraphicTransformed(450, 350, 5, 5, 3, -2, 0.3, sprite, 1, 1);
    DrawLineSegment(10, 470, 630, 440, MakeColor(255, 255, 0), 3);
    SetBrightness(255, 255, 255);
  });
  // Where a sample falls within rounding of a texel's edge (or a pixel centre of a slanted
  // sprite edge), the device's snapped vertices and the blitter's fixed point may pick the
  // neighbour: allow such single pixels (about 1 in 10,000 here); all others agree within 2.
  const qr::testing::Difference d = qr::testing::ComparePictures(onSoftware, onDevice, {2, 2, 2});
  EXPECT_LE(d.pixels, 80) << "first at " << d.x << ", " << d.y;

}

// With the bilinear filter, sources with a key colour and 16-bit sources are filtered as the
// device filters its texture: key-coloured texels count with alpha 0, the filtered alpha passes
// the alpha test above 16 and blends wherever the blend code uses alpha, so a keyed sprite's
// edge is soft; 16-bit texels are widened before they are blended.
TEST_F(BothPaths, KeyedAndSixteenBitSpritesWithTheBilinearFilterAgreeWithinTwo) {
  // A ring of colour around a key-coloured (black) hole and border. Green is 0 or 255, which
  // the device's 16-bit keyed texture (five bits of green) holds exactly as well.
  // Sides of powers of two: the device's textures are then exactly the picture, and its filter
  // reads no texels beyond it.
  Picture ring(16, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const int d = (2 * x - 15) * (2 * x - 15) + (2 * y - 15) * (2 * y - 15);
      ring.at(x, y) = d < 50 || d > 200 ? 0 : 0xFF000000u | uint32_t(40 + x * 12) << 16 | uint32_t(x > y ? 255 : 0) << 8 | uint32_t(200 - y * 11);
    }
  const auto scene = [&] {
    // Each picture as a 32-bit and as a 16-bit graphic; the plain one without a key colour (its
    // 16-bit texture then keeps six bits of green, as the software renderer's image does).
    qr::graphics::CreationSettings& creation = qr::graphics::Creation();
    int keyed[2], plain[2];
    for (int bits : {0, 1}) {
      creation.colourDepth = bits ? 16 : 32;
      keyed[bits] = Graphic(ring, false);
      creation.useTransparentColour = false;
      plain[bits] = Graphic(Distinct(32, 16), false);
      creation.useTransparentColour = true;
    }
    creation.colourDepth = 0;
    // A backdrop, so that blending shows.
    for (int y = 0; y < 480; y += 40) DrawRectangle(0, y, 640, y + 20, MakeColor(30, 90, 160), 1);
    SetFilterMode(1);
    const int modes[4][2] = {{0, 0}, {1, 150}, {2, 255}, {1, 255}};
    for (int m = 0; m < 4; ++m) {
      SetBlendMode(modes[m][0], modes[m][1]);
      for (int i = 0; i < 6; ++i) {
        DrawGraphicRotated(50 + i * 100.3, 60 + m * 110.6, 1.3 + i * 0.45, 0.2 + i * 0.61, keyed[i % 2], 1, i % 3 == 0);
        DrawGraphicRotated(90 + i * 97.7, 100 + m * 109.2, 0.7 + i * 0.3, -0.4 - i * 0.5, plain[i % 2], 0, 0);
      }
    }
    SetBlendMode(0, 0);
    DrawGraphicQuad(500, 400, 620, 380, 630, 470, 480, 460, keyed[1], 1);
  };
  auto [onDevice, onSoftware] = Frames(scene, 32);
  // As above: single pixels where a sample lies within rounding of a texel's edge.
  const qr::testing::Difference d = qr::testing::ComparePictures(onSoftware, onDevice, {2, 2, 2});
  EXPECT_LE(d.pixels, 40) << "first at " << d.x << ", " << d.y << ": " << std::hex << d.actual << " for "
                          << d.expected;
}

// A picture whose sides are not powers of two sits in a larger texture on the device. Turned and
// scaled with the bilinear filter, its edge pixels sample half a texel past the picture: both
// paths take the picture's own edge texel there, so the device draws no darker seam of whatever
// lies beyond it.
TEST_F(BothPaths, BilinearSpritesOfOddSizesKeepTheirEdges) {
  Picture odd(21, 13);
  for (int y = 0; y < 13; ++y)
    for (int x = 0; x < 21; ++x) odd.at(x, y) = 0xFF000000u | uint32_t(120 + x * 6) << 16 | uint32_t(230 - y * 9) << 8 | 0xD0u;
  auto [onDevice, onSoftware] = Frames([&] {
    const int h = Graphic(odd, false);
    SetFilterMode(1);
    for (int i = 0; i < 5; ++i) DrawGraphicRotated(70 + i * 120.4, 120 + i * 50.3, 2.6 + i * 0.7, 0.3 + i * 0.5, h, 0, i % 2);
    DrawGraphicStretched(40, 380, 300, 470, h, 0);
  });
  const qr::testing::Difference d = qr::testing::ComparePictures(onSoftware, onDevice, {2, 2, 2});
  EXPECT_LE(d.pixels, 20) << "first at " << d.x << ", " << d.y << ": " << std::hex << d.actual << " for "
                          << d.expected;
}

// A graphic as wide as the screen takes two texture tiles on the device (512 and 128 texels
// wide), each drawn on its share of a free quad: the corners of a tile lie on the bilinear
// blend of the quad's corners. Both paths draw the same picture, and the tiles meet without a
// gap or a pixel drawn twice (an additive draw would show either).
TEST_F(BothPaths, FreeQuadOfAGraphicInSeveralTilesAgrees) {
  Picture wide(640, 200);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 640; ++x) wide.at(x, y) = 0xFF000000u | uint32_t(x * 2 / 5) << 16 | uint32_t(y) << 8 | uint32_t((x * 7 + y * 3) & 0x7F);
  auto [onDevice, onSoftware] = Frames([&] {
    const int h = Graphic(wide, false);
    SetBlendMode(2, 128);
    DrawGraphicQuad(20.5, 30, 610, 60.25, 560, 400, 70, 450.5, h, 0);
    SetBlendMode(0, 0);
  });
  // About 150,000 pixels drawn; as above, single pixels may take a texel's neighbour.
  const qr::testing::Difference d = qr::testing::ComparePictures(onSoftware, onDevice, {2, 2, 2});
  EXPECT_LE(d.pixels, 150) << "first at " << d.x << ", " << d.y << ": " << std::hex << d.actual << " for "
                           << d.expected;
}

QR_ON_EACH_PATH(TransformedSprites);

}  // namespace
