#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphics/memory_blit_span.h"

namespace qr::graphics {

namespace {

// Coverage works on positions snapped to 1/256 pixel: edge products stay exact in 64 bits for
// every accepted coordinate. Texture coordinates step with 18 fraction bits.
constexpr int kSnapBits = 8;
constexpr int64_t kSnap = int64_t(1) << kSnapBits;
constexpr int kUvBits = 18;
constexpr double kLargestCoordinate = 1000000.0;

struct Point {
  int64_t x, y;
};

int64_t FloorDiv(int64_t a, int64_t b) {  // b > 0
  const int64_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}
int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

// Cuts [first, last] (pixel columns) to the columns of row centre cy on the inner side of the
// edge a -> b. A centre exactly on the edge counts for one of the two directions only, so two
// triangles sharing the edge draw its pixels once.
void CutByEdge(Point a, Point b, int64_t cy, int64_t* first, int64_t* last) {
  const int64_t dx = b.x - a.x, dy = b.y - a.y;
  const bool inclusive = dy < 0 || (dy == 0 && dx > 0);  // top and left edges
  // Inside: dx * (cy - a.y) - dy * (px - a.x) > 0 (>= 0 when inclusive), px = 256 i + 128.
  const int64_t c = dx * (cy - a.y) + dy * a.x;  // inside: dy * px < c (or <=)
  if (dy == 0) {
    if (c > 0 || (inclusive && c == 0)) return;
    *first = 1;
    *last = 0;
    return;
  }
  if (dy > 0) {
    const int64_t pxMax = inclusive ? FloorDiv(c, dy) : FloorDiv(c - 1, dy);
    *last = std::min(*last, FloorDiv(pxMax - kSnap / 2, kSnap));
  } else {
    // dy * px < c  <=>  px > c / dy  <=>  (-dy) * px > -c
    const int64_t pxMin = inclusive ? CeilDiv(-c, -dy) : FloorDiv(-c, -dy) + 1;
    *first = std::max(*first, CeilDiv(pxMin - kSnap / 2, kSnap));
  }
}

// The four texels around (u, v) (18 fraction bits, in source pixels) blended by 8-bit weights,
// texel centres at half pixels, the edges clamped; 32-bit pixels.
uint32_t SampleBilinear(const MemoryImage& source, int64_t u, int64_t v) {
  constexpr int64_t kHalf = int64_t(1) << (kUvBits - 1), kFraction = (int64_t(1) << kUvBits) - 1;
  const int64_t su = u - kHalf, sv = v - kHalf;
  const int64_t x0 = su >> kUvBits, y0 = sv >> kUvBits;
  const uint32_t wx = uint32_t(((su & kFraction) + 512) >> 10), wy = uint32_t(((sv & kFraction) + 512) >> 10);
  const int64_t lastX = source.width - 1, lastY = source.height - 1;
  const int xa = int(std::clamp<int64_t>(x0, 0, lastX)), xb = int(std::clamp<int64_t>(x0 + 1, 0, lastX));
  const int ya = int(std::clamp<int64_t>(y0, 0, lastY)), yb = int(std::clamp<int64_t>(y0 + 1, 0, lastY));
  const size_t pitch = size_t(source.data->pitch);
  const auto* rowA = reinterpret_cast<const uint32_t*>(source.pixels + size_t(ya) * pitch);
  const auto* rowB = reinterpret_cast<const uint32_t*>(source.pixels + size_t(yb) * pitch);
  const uint32_t t00 = rowA[xa], t10 = rowA[xb], t01 = rowB[xa], t11 = rowB[xb];
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t top = ((t00 >> shift) & 255) * (256 - wx) + ((t10 >> shift) & 255) * wx;
    const uint32_t bottom = ((t01 >> shift) & 255) * (256 - wx) + ((t11 >> shift) & 255) * wx;
    out |= ((top * (256 - wy) + bottom * wy + 32768) >> 16) << shift;
  }
  return out;
}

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
  const int64_t stepU = std::llround(dudx * scale), stepV = std::llround(dvdx * scale);

  const int64_t minY = std::min({a.y, b.y, c.y}), maxY = std::max({a.y, b.y, c.y});
  const int64_t firstRow = std::max<int64_t>(clip.top, CeilDiv(minY - kSnap / 2, kSnap));
  const int64_t lastRow = std::min<int64_t>(clip.bottom - 1, FloorDiv(maxY - kSnap / 2, kSnap));

  const MemoryImageData& sd = *source->data;
  const MemoryImageData& dd = *dest->data;
  const int destBytes = plan.dest16 ? 2 : 4;
  const int64_t lastU = source->width - 1, lastV = source->height - 1;
  const bool bilinear = state.bilinear && (plan.layout == kLayoutXrgb || plan.layout == kLayoutArgb) &&
                        !plan.keyTest && !plan.useBlendImage;
  uint8_t gathered[kSpanChunk * 4], values[kSpanChunk];
  for (int64_t row = firstRow; row <= lastRow; ++row) {
    const int64_t cy = row * kSnap + kSnap / 2;
    int64_t first = clip.left, last = clip.right - 1;
    CutByEdge(a, b, cy, &first, &last);
    CutByEdge(b, c, cy, &first, &last);
    CutByEdge(c, a, cy, &first, &last);
    if (first > last) continue;
    const double centreX = double(first) + 0.5 - v0.x, centreY = double(row) + 0.5 - v0.y;
    int64_t u = std::llround((v0.u + dudx * centreX + dudy * centreY) * scale);
    int64_t v = std::llround((v0.v + dvdx * centreX + dvdy * centreY) * scale);
    uint8_t* destRow = dest->pixels + size_t(row) * size_t(dd.pitch);
    for (int64_t x = first; x <= last; x += kSpanChunk) {
      const int n = int(std::min<int64_t>(kSpanChunk, last - x + 1));
      if (bilinear) {
        for (int i = 0; i < n; ++i) {
          const uint32_t texel = SampleBilinear(*source, u, v);
          std::memcpy(gathered + i * 4, &texel, 4);
          u += stepU;
          v += stepV;
        }
        DrawSpan(plan, gathered, nullptr, destRow + size_t(x) * size_t(destBytes), n);
        continue;
      }
      // Samples of one span may come from any rows: each is copied from its own.
      const int bytes = plan.sourceBytes;
      for (int i = 0; i < n; ++i) {
        const int sx = int(std::clamp<int64_t>(u >> kUvBits, 0, lastU));
        const int sy = int(std::clamp<int64_t>(v >> kUvBits, 0, lastV));
        const uint8_t* texel = source->pixels + size_t(sy) * size_t(sd.pitch) + size_t(sx) * size_t(bytes);
        if (bytes == 4)
          std::memcpy(gathered + 4 * i, texel, 4);
        else if (bytes == 2)
          std::memcpy(gathered + 2 * i, texel, 2);
        else
          gathered[i] = *texel;
        if (plan.useBlendImage) values[i] = BlendValueAt(*blendImage, sx, sy);
        u += stepU;
        v += stepV;
      }
      DrawSpan(plan, gathered, plan.useBlendImage ? values : nullptr,
               destRow + size_t(x) * size_t(destBytes), n);
    }
  }
  return 0;
}

}  // namespace qr::graphics
