// The nearest texels, clamped at the texture's edges, along a row of a triangle whose coordinates
// step by a constant amount per pixel. The reference sums the coordinate one pixel after another
// in double precision (u, u + du, (u + du) + du, ...), and the per-pixel path does exactly that;
// this finds the same texels without the chain of dependent additions, which would hold every
// pixel to the latency of an addition: in fixed point, with a margin that proves each texel.
#pragma once

#include <cstdint>

#include "platform/gpu/resources.h"

namespace qr::platform::gpu {

// Plain: any processor; Avx2: eight pixels at a time with the texels gathered.
enum class SteppedInstructions { Plain, Avx2 };

// A coordinate as a plane over the screen: c + x * px + y * py.
struct CoordinatePlane {
  double c = 0, x = 0, y = 0;
};

// The nearest texels of the rows of an area of the screen, for coordinates that are planes over
// it, found in fixed point with one margin proven for the whole area: a row then costs a few
// integer operations before its pixels. The texels are those of summing the row's coordinates in
// order from its first pixel, u = c + px * x + py * y in double precision, then u + px, ... (v
// alike), each looked up as SteppedNearestTexels does.
class FixedTexels {
 public:
  // For rows inside the pixels left..right, top..bottom (inclusive); false when the coordinates
  // there do not fit the fixed point (Row then always fails).
  bool Prepare(const TexelView& t, const CoordinatePlane& u, const CoordinatePlane& v, int left, int top, int right,
               int bottom);
  // The texels of count pixels from (x, y); false when a pixel is not proven (a coordinate within
  // a hair of a texel's edge) or the row leaves the area: texels then holds nothing of use.
  bool Row(int x, int y, int count, uint32_t* texels) const;

  // For loops of their own: where a row of count pixels from (x, y) starts, each scaled
  // coordinate as the ends of its margin in units of 2^-Bits() texel and its step per pixel.
  // A pixel's texel is proven when both ends of each margin fall in the same texel (the same
  // value after shifting right by Bits()); it is the texel of the lower ends, clamped. False
  // when the row leaves the area.
  struct RowStart {
    int32_t uLow, uHigh, uStep, vLow, vHigh, vStep;
  };
  bool Start(int x, int y, int count, RowStart* out) const {
    if (x < left_ || x > right_ - (count - 1) || y < top_ || y > bottom_) return false;
    // Whole-unit sums wrap in 32 bits; the values the rows use fit (Prepare saw to it).
    const uint32_t across = uint32_t(x - left_), down = uint32_t(y - top_);
    const uint32_t u = uint32_t(u_.c) + across * uint32_t(u_.x) + down * uint32_t(u_.y);
    const uint32_t v = uint32_t(v_.c) + across * uint32_t(v_.x) + down * uint32_t(v_.y);
    *out = RowStart{int32_t(u - uint32_t(u_.margin)), int32_t(u + uint32_t(u_.margin)), u_.x,
                    int32_t(v - uint32_t(v_.margin)), int32_t(v + uint32_t(v_.margin)), v_.x};
    return true;
  }
  const TexelView& View() const { return view_; }
  int Bits() const { return bits_; }
  // The steps of eight pixels in a row from the first: lane i holds i times the step (wrapped to
  // 32 bits, as the sums are), u then v; ready for vector loops.
  const int32_t* LaneSteps() const { return laneSteps_; }

  struct Plane {
    int32_t c = 0, x = 0, y = 0;  // at the area's top-left pixel, and the steps across and down
    int32_t margin = 0;
  };

 private:
  friend bool FixedRowWith(SteppedInstructions set, const FixedTexels& area, int x, int y, int count,
                           uint32_t* texels);
  TexelView view_;
  Plane u_, v_;
  int bits_ = 0, left_ = 0, top_ = 0, right_ = -1, bottom_ = -1;
  alignas(32) int32_t laneSteps_[16];
};

// texels[i] for i < count: the texel at (floor(float(u_i) * width), floor(float(v_i) * height)),
// each clamped to the texture, where u_0 = u and u_(i+1) = u_i + du in double precision (v alike).
void SteppedNearestTexels(const TexelView& t, double u, double du, double v, double dv, int count,
                          uint32_t* texels);

// The same, one addition after another: the reference the fast forms are held to.
void SteppedNearestTexelsInOrder(const TexelView& t, double u, double du, double v, double dv, int count,
                                 uint32_t* texels);

// The texels of count pixels whose coordinates are known only to lie within slackU and slackV
// of (u + i * du, v + i * dv): false when that does not settle every pixel's texel (texels then
// holds nothing of use).
bool NearbyNearestTexels(const TexelView& t, double u, double du, double slackU, double v, double dv, double slackV,
                         int count, uint32_t* texels);

// How far the sums of count steps from start may lie from start + i * step, with room for the
// rounding of that product and sum themselves.
double SteppedSlack(double start, double step, int count);

// That instruction set's form; false when the processor lacks it (tests compare the forms).
bool SteppedNearestTexelsWith(SteppedInstructions set, const TexelView& t, double u, double du, double v,
                              double dv, int count, uint32_t* texels);
// FixedTexels::Row in that instruction set's form (false as Row, or when the processor lacks it).
bool FixedRowWith(SteppedInstructions set, const FixedTexels& area, int x, int y, int count, uint32_t* texels);

}  // namespace qr::platform::gpu
