#include "platform/gpu/pixel_rects.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/gpu/plain_fill.h"
#include "platform/gpu/rasterizer.h"
#include "platform/gpu/spans.h"

namespace qr::platform::gpu {
namespace {

// The colour a flat untextured pixel of this diffuse colour shades to (a stage without a texture
// samples white). The last answer is kept: a batch of shapes is mostly of one colour.
class PlainShade {
 public:
  explicit PlainShade(const Pipeline& p) : p_(p) { std::fill_n(white_, kTextureStages, 0xFFFFFFFFu); }
  uint32_t Of(uint32_t diffuse) {
    if (!known_ || diffuse != diffuse_) {
      diffuse_ = diffuse;
      colour_ = CombineStages(p_, diffuse, 0, white_);
      passes_ = !p_.alphaTest || p_.alphaPasses[colour_ >> 24];
      known_ = true;
    }
    return colour_;
  }
  bool Passes() const { return passes_; }

 private:
  const Pipeline& p_;
  uint32_t white_[kTextureStages];
  uint32_t diffuse_ = 0, colour_ = 0;
  bool known_ = false, passes_ = true;
};

// A rectangle cut to the clip; false when nothing is left.
bool Cut(const Rect& clip, const PixelRect& r, int& x0, int& y0, int& x1, int& y1) {
  x0 = std::max(r.left, clip.left);
  y0 = std::max(r.top, clip.top);
  x1 = std::min(r.right, clip.right);
  y1 = std::min(r.bottom, clip.bottom);
  return x0 < x1 && y0 < y1;
}

// An opaque store into a 32-bit target: the colour as it is, as the plain span stores it. The
// clip and the colour are kept in locals: the stores into the rows could otherwise alias them.
void StoreRects(const Pipeline& p, PlainShade& shade, const PixelRect* rects, int count) {
  uint8_t* const base = p.target->Row(0);
  const size_t pitch = p.target->Pitch();
  const int left = p.clip.left, top = p.clip.top, right = p.clip.right, bottom = p.clip.bottom;
  uint32_t diffuse = rects[0].diffuse, colour = shade.Of(diffuse);
  bool passes = shade.Passes();
  for (const PixelRect* r = rects; r != rects + count; ++r) {
    const int x0 = std::max(r->left, left), x1 = std::min(r->right, right);
    const int y0 = std::max(r->top, top), y1 = std::min(r->bottom, bottom);
    if (x0 >= x1 || y0 >= y1) continue;
    if (r->diffuse != diffuse) {
      diffuse = r->diffuse;
      colour = shade.Of(diffuse);
      passes = shade.Passes();
    }
    if (!passes) continue;
    uint8_t* row = base + size_t(y0) * pitch + size_t(x0) * 4;
    const int width = x1 - x0;
    if (width == 1) {  // a column of a steep line
      for (int y = y0; y < y1; ++y, row += pitch) *reinterpret_cast<uint32_t*>(row) = colour;
    } else if (y1 - y0 == 1) {  // a run of a flat line, mostly a few pixels
      uint32_t* at = reinterpret_cast<uint32_t*>(row);
      if (width <= 8) {
#pragma GCC unroll 1
        for (int x = 0; x < width; ++x) at[x] = colour;
      } else {
        std::fill_n(at, width, colour);
      }
    } else {
      for (int y = y0; y < y1; ++y, row += pitch) std::fill_n(reinterpret_cast<uint32_t*>(row), width, colour);
    }
  }
}

// Any other case: the span function of the colour, a chunk of a row at a time for all rows.
void SpanRects(const Pipeline& p, PlainShade& shade, SpanFunction span, int kind, const PixelRect* rects, int count) {
  constexpr int kChunk = 256;
  uint32_t source[kChunk];
  uint32_t filled = 0;
  int filledWidth = 0;
  const size_t pixelBytes = kind <= 1 ? 4 : 2;
  for (int i = 0; i < count; ++i) {
    int x0, y0, x1, y1;
    if (!Cut(p.clip, rects[i], x0, y0, x1, y1)) continue;
    const uint32_t colour = shade.Of(rects[i].diffuse);
    if (!shade.Passes()) continue;
    const int width = std::min(kChunk, x1 - x0);
    if (colour != filled || width > filledWidth) {
      if (colour != filled) filledWidth = 0;
      std::fill(source + filledWidth, source + width, colour);
      filled = colour;
      filledWidth = std::max(filledWidth, width);
    }
    for (int x = x0; x < x1; x += kChunk) {
      SpanRows rows;
      rows.source = source;
      rows.target = p.target->Row(y0) + size_t(x) * pixelBytes;
      rows.targetStep = p.target->Pitch();
      rows.width = std::min(kChunk, x1 - x);
      rows.rows = y1 - y0;
      rows.diffuse = rects[i].diffuse;
      span(p, rows);
    }
  }
}

}  // namespace

bool FillPixelRects(const Pipeline& p, const PixelRect* rects, int count) {
  if (p.depth || !ShadesPlainColour(p)) return false;
  const int kind = SpanTargetKind(p.target->Format());
  if (kind < 0) return false;
  if (p.clip.left >= p.clip.right || p.clip.top >= p.clip.bottom) return true;
  PlainShade shade(p);
  const int blend = SpanBlendKind(p);
  if (blend == 0 && kind <= 1)
    StoreRects(p, shade, rects, count);
  else
    SpanRects(p, shade, BestSpan(SpanCase{0, 0, blend, kind}), kind, rects, count);
  return true;
}

void DrawPixelRectsAsTriangles(Pipeline& p, const PixelRect* rects, int count, float z) {
  struct Corner {
    float x, y, z, rhw;
    uint32_t diffuse;
  };
  static_assert(sizeof(Corner) == 20);
  constexpr int kRectsPerDraw = 512;
  std::vector<Corner> corners;
  corners.reserve(size_t(std::min(count, kRectsPerDraw)) * 6);
  for (int first = 0; first < count; first += kRectsPerDraw) {
    const int n = std::min(kRectsPerDraw, count - first);
    corners.clear();
    for (int i = first; i < first + n; ++i) {
      const PixelRect& r = rects[i];
      // Pixel centres lie at whole coordinates: the edges go half a pixel before them.
      const float l = float(r.left) - 0.5f, t = float(r.top) - 0.5f;
      const float rt = float(r.right) - 0.5f, b = float(r.bottom) - 0.5f;
      const float xs[6] = {l, rt, l, rt, l, rt}, ys[6] = {t, t, b, b, b, t};
      for (int k = 0; k < 6; ++k) corners.push_back(Corner{xs[k], ys[k], z, 1.0f, r.diffuse});
    }
    DrawPrimitives(p, PrimitiveType::TriangleList, 2 * n, reinterpret_cast<const uint8_t*>(corners.data()),
                   int(sizeof(Corner)), vertex_format::kPositionRhw | vertex_format::kDiffuse);
  }
}

}  // namespace qr::platform::gpu
