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
  EdgeWalk() = default;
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

// u and v as planes over the destination, from the unsnapped positions of three vertices.
struct TexturePlane {
  MemoryVertex origin;
  double dudx, dudy, dvdx, dvdy;
};

bool MakePlane(const MemoryVertex& v0, const MemoryVertex& v1, const MemoryVertex& v2, TexturePlane* plane) {
  const double ex1 = double(v1.x) - v0.x, ey1 = double(v1.y) - v0.y;
  const double ex2 = double(v2.x) - v0.x, ey2 = double(v2.y) - v0.y;
  const double det = ex1 * ey2 - ex2 * ey1;
  if (det == 0) return false;
  const double du1 = double(v1.u) - v0.u, du2 = double(v2.u) - v0.u;
  const double dv1 = double(v1.v) - v0.v, dv2 = double(v2.v) - v0.v;
  *plane = TexturePlane{v0, (du1 * ey2 - du2 * ey1) / det, (du2 * ex1 - du1 * ex2) / det,
                        (dv1 * ey2 - dv2 * ey1) / det, (dv2 * ex1 - dv1 * ex2) / det};
  return true;
}

// Positions are checked to lie within kLargestCoordinate first.
Point Snap(const MemoryVertex& v) {
  constexpr double kLimit = kLargestCoordinate * kSnap;
  return Point{RoundToInt(double(v.x) * kSnap, kLimit), RoundToInt(double(v.y) * kSnap, kLimit)};
}

// Twice the signed area; positive when the corners run the way the edge walks expect.
int64_t TwiceArea(const Point* p, int n) {
  int64_t sum = 0;
  for (int i = 0; i < n; ++i) {
    const Point& a = p[i];
    const Point& b = p[(i + 1) % n];
    sum += a.x * b.y - b.x * a.y;
  }
  return sum;
}

// What every fill of one draw shares.
struct Fill {
  MemoryImage* dest;
  const MemoryImage* source;
  const MemoryImage* blendImage;  // null unless the plan uses it
  BlitPlan plan, drawn;           // drawn: the plan the samples are drawn with
  NearestSource nearest;
  // Rows that gather and blend in one pass (nearest 32-bit texels onto a row kernel's blend),
  // or null.
  SampledBlendFunction sampled;
  MemoryRect clip;
  bool bilinear;
};

// Draws the pixels whose centres lie inside the convex polygon p[0..n) (corners in positive
// order, at most four), sampling through the plane.
void FillConvex(const Fill& f, const Point* p, int n, const TexturePlane& plane) {
  int64_t minY = p[0].y, maxY = p[0].y;
  for (int i = 1; i < n; ++i) {
    minY = std::min(minY, p[i].y);
    maxY = std::max(maxY, p[i].y);
  }
  const int64_t firstRow = std::max<int64_t>(f.clip.top, CeilDiv(minY - kSnap / 2, kSnap));
  const int64_t lastRow = std::min<int64_t>(f.clip.bottom - 1, FloorDiv(maxY - kSnap / 2, kSnap));
  if (firstRow > lastRow) return;

  const double scale = double(int64_t(1) << kUvBits);
  // Steps and row starts held where a run of kSpanChunk steps cannot overflow.
  constexpr double kLargestStep = double(int64_t(1) << 40), kLargestStart = double(int64_t(1) << 50);
  const int64_t stepU = RoundToInt(plane.dudx * scale, kLargestStep), stepV = RoundToInt(plane.dvdx * scale, kLargestStep);
  const MemoryVertex& v0 = plane.origin;
  const size_t pitch = size_t(f.dest->data->pitch), destBytes = f.plan.dest16 ? 2 : 4;
  alignas(32) uint32_t samples[kSpanChunk];
  uint8_t blendValues[kSpanChunk];
  const int64_t firstCy = firstRow * kSnap + kSnap / 2;
  EdgeWalk edges[4];
  for (int i = 0; i < n; ++i) edges[i] = EdgeWalk(p[i], p[(i + 1) % n], firstCy);
  for (int64_t row = firstRow; row <= lastRow; ++row) {
    int64_t first = f.clip.left, last = f.clip.right - 1;
    for (int i = 0; i < n; ++i) {
      edges[i].Cut(&first, &last);
      edges[i].NextRow();
    }
    if (first > last) continue;
    const double centreX = double(first) + 0.5 - v0.x, centreY = double(row) + 0.5 - v0.y;
    SampleWalk walk{RoundToInt((v0.u + plane.dudx * centreX + plane.dudy * centreY) * scale, kLargestStart),
                    RoundToInt((v0.v + plane.dvdx * centreX + plane.dvdy * centreY) * scale, kLargestStart), stepU,
                    stepV};
    uint8_t* destRow = f.dest->pixels + size_t(row) * pitch;
    const int length = int(last - first + 1);
    if (f.sampled && RunInside(f.nearest, walk, length)) {
      const SampledRow samplesOfRow{reinterpret_cast<const uint32_t*>(f.source->pixels), f.source->data->pitch / 4,
                                    int32_t(walk.u), int32_t(walk.v), int32_t(stepU), int32_t(stepV)};
      f.sampled(destRow + size_t(first) * destBytes, samplesOfRow, length, f.drawn.rowBlend);
      continue;
    }
    for (int64_t x = first; x <= last; x += kSpanChunk) {
      const int count = int(std::min<int64_t>(kSpanChunk, last - x + 1));
      auto* gathered = reinterpret_cast<uint8_t*>(samples);
      if (f.bilinear)
        GatherBilinear(f.plan, *f.source, walk, count, samples, f.blendImage, blendValues);
      else
        GatherNearest(f.nearest, walk, count, gathered, f.blendImage, blendValues);
      DrawSpan(f.drawn, gathered, f.blendImage ? blendValues : nullptr, destRow + size_t(x) * destBytes, count);
      walk.u += stepU * count;
      walk.v += stepV * count;
    }
  }
}

void FillTriangle(const Fill& f, const MemoryVertex& v0, const MemoryVertex& v1, const MemoryVertex& v2) {
  Point p[3] = {Snap(v0), Snap(v1), Snap(v2)};
  const int64_t area = TwiceArea(p, 3);
  TexturePlane plane;
  if (area == 0 || !MakePlane(v0, v1, v2, &plane)) return;
  if (area < 0) std::swap(p[1], p[2]);
  FillConvex(f, p, 3, plane);
}

// The checks and the plan both blitters start with; 1 when the draw goes on.
int StartFill(MemoryImage* dest, const MemoryImage* source, const MemoryVertex* vertices, int n,
              bool transparent, const MemoryImage* blendImage, const MemoryBlitState& state, uint32_t (&palette)[256],
              Fill* f) {
  if (!IsMemoryImageValid(dest) || !IsMemoryImageValid(source) || !vertices) return -1;
  for (int i = 0; i < n; ++i) {
    const float values[4] = {vertices[i].x, vertices[i].y, vertices[i].u, vertices[i].v};
    for (float value : values)
      if (!std::isfinite(value) || std::fabs(double(value)) > kLargestCoordinate) return -1;
  }
  const int start = StartBlit(*dest, *source, transparent, blendImage, state, &f->plan, palette, &f->clip);
  if (start <= 0) return start;
  f->dest = dest;
  f->source = source;
  f->blendImage = f->plan.useBlendImage ? blendImage : nullptr;
  // The bilinear filter reads every source as the device's texture holds it.
  f->bilinear = state.bilinear;
  f->drawn = f->bilinear ? FilteredPlan(f->plan, state.blendMode) : f->plan;
  f->nearest = PrepareNearest(f->plan, *source);
  const bool blends = f->drawn.fast == BlitPlan::kBlend32 || f->drawn.fast == BlitPlan::kBlend565;
  f->sampled = !f->bilinear && !f->blendImage && f->nearest.wide && blends && f->drawn.kernels == Avx2RowKernels()
                   ? Avx2SampledBlend(f->drawn.fast == BlitPlan::kBlend565, f->drawn.rowBlend)
                   : nullptr;
  return 1;
}

}  // namespace

int DrawMemoryImageTriangle(MemoryImage* dest, const MemoryImage* source, const MemoryVertex vertices[3],
                            bool transparent, const MemoryImage* blendImage, const MemoryBlitState& state) {
  Fill f;
  uint32_t palette[256];
  const int start = StartFill(dest, source, vertices, 3, transparent, blendImage, state, palette, &f);
  if (start <= 0) return start;
  FillTriangle(f, vertices[0], vertices[1], vertices[2]);
  return 0;
}

int DrawMemoryImageQuad(MemoryImage* dest, const MemoryImage* source, const MemoryVertex vertices[4],
                        bool transparent, const MemoryImage* blendImage, const MemoryBlitState& state) {
  Fill f;
  uint32_t palette[256];
  const int start = StartFill(dest, source, vertices, 4, transparent, blendImage, state, palette, &f);
  if (start <= 0) return start;
  Point p[4];
  for (int i = 0; i < 4; ++i) p[i] = Snap(vertices[i]);
  const int64_t area = TwiceArea(p, 4);
  if (area < 0) std::swap(p[1], p[3]);
  // Convex when every corner turns the same way as the whole.
  bool convex = area != 0;
  for (int i = 0; i < 4 && convex; ++i) {
    const Point &a = p[i], &b = p[(i + 1) % 4], &c = p[(i + 2) % 4];
    convex = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x) >= 0;
  }
  TexturePlane plane;
  if (convex && MakePlane(vertices[0], vertices[1], vertices[3], &plane)) {
    FillConvex(f, p, 4, plane);
    return 0;
  }
  FillTriangle(f, vertices[0], vertices[1], vertices[3]);
  FillTriangle(f, vertices[2], vertices[3], vertices[1]);
  return 0;
}

}  // namespace qr::graphics
