#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphics/memory_blit_samples.h"

namespace qr::graphics {

namespace {

// Coverage works on positions snapped to 1/256 pixel: edge products stay exact in 64 bits for
// every accepted coordinate. Texture coordinates step with 18 fraction bits.
constexpr int kSnapBits = 8;
constexpr int64_t kSnap = int64_t(1) << kSnapBits;
constexpr int kUvBits = kSampleFractionBits;
constexpr double kLargestCoordinate = 1000000.0;

struct Point {
  int64_t x, y;
};

int64_t FloorDiv(int64_t a, int64_t b) {  // b > 0
  const int64_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}
int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

// llround without the library call (halves away from zero), first held within +-limit: a
// sliver of a triangle may have enormous slopes, and every sample that far out takes the edge
// texel anyway.
inline int64_t RoundToInt(double x, double limit) {
  if (!(x < limit)) x = limit;
  if (!(x > -limit)) x = -limit;
  const int64_t whole = int64_t(x);  // towards zero; x - whole is exact
  const double rest = x - double(whole);
  return whole + (rest >= 0.5) - (rest <= -0.5);
}

// One edge a -> b limits the columns of each row to its inner side. A centre exactly on the
// edge counts for one of the two directions only (top and left edges take it), so two
// triangles sharing the edge draw its pixels once. With px the centre's x in 1/256 pixel
// (256 i + 128) and cy the row centre's y, inside is dy * px < c (<= for top and left edges)
// where c = dx * (cy - a.y) + dy * a.x grows by dx * 256 from one row to the next. The bound
// is that quotient, stepped from row to row by quotient and remainder: no division per row.
class EdgeWalk {
 public:
  EdgeWalk(Point a, Point b, int64_t firstCy) {
    const int64_t dx = b.x - a.x, dy = b.y - a.y;
    const bool inclusive = dy < 0 || (dy == 0 && dx > 0);
    const int64_t c = dx * (firstCy - a.y) + dy * a.x;
    if (dy == 0) {
      // Level: only the sign of c = dx * (cy - a.y) matters.
      kind_ = kLevel;
      inclusive_ = inclusive;
      quotient_ = c;
      stepQuotient_ = dx * kSnap;
      return;
    }
    int64_t numerator, step;
    if (dy > 0) {
      // Last column: the largest px with dy * px < c (or <=), then the pixel whose centre
      // is at or before it.
      kind_ = kLast;
      divisor_ = dy;
      numerator = inclusive ? c : c - 1;
      step = dx * kSnap;
      offset_ = 0;
    } else {
      // First column: the smallest px with (-dy) * px > -c (or >=).
      kind_ = kFirst;
      divisor_ = -dy;
      numerator = inclusive ? -c + divisor_ - 1 : -c;
      step = -dx * kSnap;
      offset_ = inclusive ? 0 : 1;
    }
    quotient_ = FloorDiv(numerator, divisor_);
    remainder_ = numerator - quotient_ * divisor_;
    stepQuotient_ = FloorDiv(step, divisor_);
    stepRemainder_ = step - stepQuotient_ * divisor_;
  }

  // Cuts [first, last] to this row's columns on the inner side.
  void Cut(int64_t* first, int64_t* last) const {
    switch (kind_) {
      case kLast: *last = std::min(*last, (quotient_ - kSnap / 2) >> kSnapBits); break;
      case kFirst: *first = std::max(*first, (quotient_ + offset_ - kSnap / 2 + kSnap - 1) >> kSnapBits); break;
      default:
        if (quotient_ < 0 || (quotient_ == 0 && !inclusive_)) {
          *first = 1;
          *last = 0;
        }
        break;
    }
  }

  void NextRow() {
    quotient_ += stepQuotient_;
    if (kind_ == kLevel) return;
    remainder_ += stepRemainder_;
    if (remainder_ >= divisor_) {
      remainder_ -= divisor_;
      ++quotient_;
    }
  }

 private:
  enum Kind { kLevel, kLast, kFirst } kind_ = kLevel;
  bool inclusive_ = false;
  int64_t divisor_ = 1, quotient_ = 0, remainder_ = 0, stepQuotient_ = 0, stepRemainder_ = 0, offset_ = 0;
};

}  // namespace

int DrawMemoryImageTriangle(MemoryImage* dest, const MemoryImage* source,
                            const MemoryVertex vertices[3], bool transparent,
                            const MemoryImage* blendImage, const MemoryBlitState& state) {
  if (!IsMemoryImageValid(dest) || !IsMemoryImageValid(source) || !vertices) return -1;
  for (int i = 0; i < 3; ++i) {
    const float values[4] = {vertices[i].x, vertices[i].y, vertices[i].u, vertices[i].v};
    for (float f : values)
      if (!std::isfinite(f) || std::fabs(double(f)) > kLargestCoordinate) return -1;
  }
  BlitPlan plan;
  uint32_t palette[256];
  MemoryRect clip;
  const int start = StartBlit(*dest, *source, transparent, blendImage, state, &plan, palette, &clip);
  if (start <= 0) return start;

  Point p[3];
  for (int i = 0; i < 3; ++i)
    p[i] = Point{std::llround(double(vertices[i].x) * kSnap), std::llround(double(vertices[i].y) * kSnap)};
  int64_t area = (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (p[1].y - p[0].y);
  if (area == 0) return 0;
  int order[3] = {0, 1, 2};
  if (area < 0) std::swap(order[1], order[2]);
  const Point a = p[order[0]], b = p[order[1]], c = p[order[2]];

  // u and v as planes over the destination, from the unsnapped positions.
  const MemoryVertex& v0 = vertices[0];
  const double ex1 = double(vertices[1].x) - v0.x, ey1 = double(vertices[1].y) - v0.y;
  const double ex2 = double(vertices[2].x) - v0.x, ey2 = double(vertices[2].y) - v0.y;
  const double det = ex1 * ey2 - ex2 * ey1;
  if (det == 0) return 0;
  const double du1 = double(vertices[1].u) - v0.u, du2 = double(vertices[2].u) - v0.u;
  const double dv1 = double(vertices[1].v) - v0.v, dv2 = double(vertices[2].v) - v0.v;
  const double dudx = (du1 * ey2 - du2 * ey1) / det, dudy = (du2 * ex1 - du1 * ex2) / det;
  const double dvdx = (dv1 * ey2 - dv2 * ey1) / det, dvdy = (dv2 * ex1 - dv1 * ex2) / det;
  const double scale = double(int64_t(1) << kUvBits);
  // Steps and row starts held where a run of kSpanChunk steps cannot overflow.
  constexpr double kLargestStep = double(int64_t(1) << 40), kLargestStart = double(int64_t(1) << 50);
  const int64_t stepU = RoundToInt(dudx * scale, kLargestStep), stepV = RoundToInt(dvdx * scale, kLargestStep);

  const int64_t minY = std::min({a.y, b.y, c.y}), maxY = std::max({a.y, b.y, c.y});
  const int64_t firstRow = std::max<int64_t>(clip.top, CeilDiv(minY - kSnap / 2, kSnap));
  const int64_t lastRow = std::min<int64_t>(clip.bottom - 1, FloorDiv(maxY - kSnap / 2, kSnap));

  if (firstRow > lastRow) return 0;
  const MemoryImageData& dd = *dest->data;
  const int destBytes = plan.dest16 ? 2 : 4;
  // The bilinear filter reads every source as the device's texture holds it.
  const bool bilinear = state.bilinear;
  const BlitPlan drawn = bilinear ? FilteredPlan(plan, state.blendMode) : plan;
  const MemoryImage* values = plan.useBlendImage ? blendImage : nullptr;
  alignas(32) uint32_t samples[kSpanChunk];
  uint8_t blendValues[kSpanChunk];
  const int64_t firstCy = firstRow * kSnap + kSnap / 2;
  EdgeWalk edges[3] = {EdgeWalk(a, b, firstCy), EdgeWalk(b, c, firstCy), EdgeWalk(c, a, firstCy)};
  for (int64_t row = firstRow; row <= lastRow; ++row) {
    int64_t first = clip.left, last = clip.right - 1;
    for (EdgeWalk& e : edges) {
      e.Cut(&first, &last);
      e.NextRow();
    }
    if (first > last) continue;
    const double centreX = double(first) + 0.5 - v0.x, centreY = double(row) + 0.5 - v0.y;
    SampleWalk walk{RoundToInt((v0.u + dudx * centreX + dudy * centreY) * scale, kLargestStart),
                    RoundToInt((v0.v + dvdx * centreX + dvdy * centreY) * scale, kLargestStart), stepU, stepV};
    uint8_t* destRow = dest->pixels + size_t(row) * size_t(dd.pitch);
    for (int64_t x = first; x <= last; x += kSpanChunk) {
      const int n = int(std::min<int64_t>(kSpanChunk, last - x + 1));
      auto* gathered = reinterpret_cast<uint8_t*>(samples);
      if (bilinear)
        GatherBilinear(plan, *source, walk, n, samples, values, blendValues);
      else
        GatherNearest(plan, *source, walk, n, gathered, values, blendValues);
      DrawSpan(drawn, gathered, values ? blendValues : nullptr, destRow + size_t(x) * size_t(destBytes), n);
      walk.u += stepU * n;
      walk.v += stepV * n;
    }
  }
  return 0;
}

}  // namespace qr::graphics
