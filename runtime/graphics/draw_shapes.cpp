// Lines, rectangles, circles, ellipses, triangles and single pixels. Every shape becomes runs of
// pixels (shape_spans.h); with the device each run, or a stack of equal runs, is a rectangle of
// two untextured triangles whose edges lie between pixel centres, so any device that samples
// at pixel centres fills exactly those pixels. Without the device the runs go through the
// blitters' span drawing with a one-pixel source of the colour, so blend codes, brightness and
// the clip area act on shapes as they act on graphics.
#include <algorithm>

#include "core/lifecycle.h"
#include "core/main_window.h"
#include "graphics/blend_tables.h"
#include "graphics/device_start.h"
#include "graphics/draw_graphic.h"
#include "graphics/draw_settings.h"
#include "graphics/draw_state.h"
#include "graphics/memory_blit_span.h"
#include "graphics/shape_spans.h"
#include "graphics/software_screen.h"
#include "qr.h"

namespace qr::graphics {
namespace {

inline uint32_t Scale255(uint32_t a, uint32_t b) { return (a * b + 127) / 255; }

// The colour of a shape's vertices: the colour (its complement for blend code 10) times the
// brightness, with the blend parameter as alpha when a blend code is in force.
uint32_t ShapeDiffuse(int colour) {
  const DrawSettings& s = Draw();
  int rgb[3];
  SplitColor(colour, &rgb[0], &rgb[1], &rgb[2]);
  uint32_t out = uint32_t(s.blendMode != 0 ? s.blendParam : 255) << 24;
  for (int i = 0; i < 3; ++i) {
    uint32_t c = uint32_t(rgb[i]);
    if (s.blendMode == 10) c = 255 - c;
    const uint32_t bright = (s.brightness >> (16 - 8 * i)) & 255;
    out |= Scale255(c, bright) << (16 - 8 * i);
  }
  return out;
}

// Rectangles for the device. Runs of the same columns on neighbouring rows are joined into one
// rectangle; a few are kept open at once, so that the two runs per row of an outline join too.
class DeviceRectangles final : public SpanOutput {
 public:
  explicit DeviceRectangles(uint32_t diffuse) : diffuse_(diffuse) {}
  ~DeviceRectangles() {
    for (Open& o : open_)
      if (o.used) Write(o);
  }
  void Span(int y, int left, int right) override {
    for (Open& o : open_) {
      if (!o.used || o.left != left || o.right != right) continue;
      if (o.bottom == y) {
        ++o.bottom;
        return;
      }
      if (o.top == y + 1) {
        --o.top;
        return;
      }
    }
    Open& slot = open_[next_];
    next_ = (next_ + 1) % kOpen;
    if (slot.used) Write(slot);
    slot = Open{left, y, right, y + 1, true};
  }

 private:
  struct Open {
    int left, top, right, bottom;
    bool used;
  };
  static constexpr int kOpen = 4;

  void Write(const Open& o) {
    auto* v = static_cast<Vertex0*>(ReserveVertices(0, platform::PrimitiveType::TriangleList, 6));
    // Pixel centres lie at whole device coordinates: the edges go half a pixel before them.
    const float l = float(o.left) - 0.5f, t = float(o.top) - 0.5f;
    const float r = float(o.right) - 0.5f, b = float(o.bottom) - 0.5f;
    const float xs[6] = {l, r, l, r, l, r}, ys[6] = {t, t, b, b, b, t};
    const float z = Draw().depth;
    for (int i = 0; i < 6; ++i) v[i] = Vertex0{xs[i], ys[i], z, 1.0f, diffuse_};
  }

  uint32_t diffuse_;
  Open open_[kOpen] = {};
  int next_ = 0;
};

// Runs for the software renderer: each is a span of the colour through the blend plan.
class MemorySpans final : public SpanOutput {
 public:
  MemorySpans(MemoryImage* target, const BlitPlan& plan, uint32_t pixel) : target_(target), plan_(plan) {
    for (int i = 0; i < kSpanChunk; ++i) source_[i] = pixel;
  }
  void Span(int y, int left, int right) override {
    const int bytes = plan_.dest16 ? 2 : 4;
    uint8_t* row = target_->pixels + size_t(y) * size_t(target_->data->pitch);
    // A plain copy of one colour is a fill.
    if (plan_.fast == BlitPlan::kCopy32) {
      std::fill_n(reinterpret_cast<uint32_t*>(row) + left, right - left, source_[0] | 0xFF000000u);
      return;
    }
    if (plan_.fast == BlitPlan::kNarrowCopy) {
      std::fill_n(reinterpret_cast<uint16_t*>(row) + left, right - left, NarrowTo565(source_[0]));
      return;
    }
    for (int x = left; x < right; x += kSpanChunk) {
      const int n = std::min(kSpanChunk, right - x);
      DrawSpan(plan_, reinterpret_cast<const uint8_t*>(source_), nullptr, row + size_t(x) * size_t(bytes), n);
    }
  }

 private:
  MemoryImage* target_;
  BlitPlan plan_;
  uint32_t source_[kSpanChunk];
};

// A shape's bounding box, for the subtract emulation (cut to the clip area there).
struct Bounds {
  int64_t left, top, right, bottom;
};

int Clamp32(int64_t v) { return int(std::clamp<int64_t>(v, -0x7FFFFFFF, 0x7FFFFFFF)); }

// Draws the shape that `spans` describes in the current draw state. 0 / -1.
template <typename Spans>
int DrawShape(int colour, const Bounds& bounds, Spans spans) {
  if (!core::Started()) return -1;
  if (Draw().clipEmpty) return 0;
  core::WaitWhileInactive();
  const DrawSettings& s = Draw();
  if (SoftwarePath()) {
    MemoryImage* target = CurrentTargetImage();
    if (!target) return -1;
    int rgb[3];
    SplitColor(colour, &rgb[0], &rgb[1], &rgb[2]);
    uint32_t pixel = 0xFF000000u | uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | uint32_t(rgb[2]);
    // The colour as a one-pixel picture of kind 1, made in place: no allocation per shape.
    MemoryImageData data{};
    data.refCount = 1;
    data.width = data.height = 1;
    data.pitch = 16;
    data.pitchShift = 4;
    data.bytesPerPixel = 4;
    data.kind = 1;
    data.externalPixels = true;
    data.pixelBlock = reinterpret_cast<uint8_t*>(&pixel);
    MakeMemoryImageFormat(1, false, false, &data.format);
    MemoryImage source{kMemoryImageValidMark, 1, 1, data.pixelBlock, nullptr, &data};
    BlitPlan plan;
    uint32_t palette[256];
    MemoryRect clip;
    const int start = StartBlit(*target, source, false, nullptr, CurrentBlitState(), &plan, palette, &clip);
    if (start <= 0) return start;
    MemorySpans out(target, plan, pixel);
    spans(SpanClip{clip.left, clip.top, clip.right, clip.bottom}, out);
    return 0;
  }
  if (!Host() || !Host()->DeviceExists()) return -1;
  const SpanClip clip{s.clip.left, s.clip.top, s.clip.right, s.clip.bottom};
  auto draw = [&] {
    OpenScene();
    ApplyDrawState(nullptr, nullptr, kDrawPlain);
    DeviceRectangles out(ShapeDiffuse(colour));
    spans(clip, out);
  };
  if (s.blendMode == 3 && !Device().blendOpSupported) {
    SubtractEmulation emulation(Clamp32(bounds.left), Clamp32(bounds.top), Clamp32(bounds.right),
                                Clamp32(bounds.bottom));
    if (!emulation.Empty()) draw();
    return 0;
  }
  draw();
  return 0;
}

}  // namespace
}  // namespace qr::graphics

using namespace qr::graphics;

int DrawPixel(int x, int y, int colour) {
  return DrawShape(colour, Bounds{x, y, int64_t(x) + 1, int64_t(y) + 1},
                   [&](const SpanClip& clip, SpanOutput& out) {
                     RectangleSpans(x, y, int64_t(x) + 1, int64_t(y) + 1, true, clip, out);
                   });
}

int DrawRectangle(int x1, int y1, int x2, int y2, int colour, int filled) {
  const Bounds bounds{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
  return DrawShape(colour, bounds, [&](const SpanClip& clip, SpanOutput& out) {
    RectangleSpans(x1, y1, x2, y2, filled != 0, clip, out);
  });
}

int DrawEllipse(int x, int y, int radiusX, int radiusY, int colour, int filled) {
  if (radiusX < 0 || radiusY < 0) return -1;
  const Bounds bounds{int64_t(x) - radiusX, int64_t(y) - radiusY, int64_t(x) + radiusX + 1,
                      int64_t(y) + radiusY + 1};
  return DrawShape(colour, bounds, [&](const SpanClip& clip, SpanOutput& out) {
    EllipseSpans(x, y, radiusX, radiusY, filled != 0, clip, out);
  });
}

int DrawCircle(int x, int y, int radius, int colour, int filled) {
  return DrawEllipse(x, y, radius, radius, colour, filled);
}

int DrawLineSegment(int x1, int y1, int x2, int y2, int colour, int thickness) {
  if (thickness < 1) return -1;
  const int64_t reach = thickness / 2 + 1;
  const Bounds bounds{std::min(x1, x2) - reach, std::min(y1, y2) - reach, std::max(x1, x2) + reach + 1,
                      std::max(y1, y2) + reach + 1};
  return DrawShape(colour, bounds, [&](const SpanClip& clip, SpanOutput& out) {
    if (thickness == 1)
      ThinLineSpans(x1, y1, x2, y2, clip, out);
    else
      ThickLineSpans(x1, y1, x2, y2, thickness, clip, out);
  });
}

int DrawTriangle(int x1, int y1, int x2, int y2, int x3, int y3, int colour, int filled) {
  const Bounds bounds{std::min({x1, x2, x3}), std::min({y1, y2, y3}), int64_t(std::max({x1, x2, x3})) + 1,
                      int64_t(std::max({y1, y2, y3})) + 1};
  return DrawShape(colour, bounds, [&](const SpanClip& clip, SpanOutput& out) {
    if (filled) {
      const int64_t xs[3] = {x1, x2, x3}, ys[3] = {y1, y2, y3};
      TriangleSpans(xs, ys, clip, out);
      return;
    }
    // The three sides as lines, each ending before the next begins.
    ThinLineSpans(x1, y1, x2, y2, clip, out);
    ThinLineSpans(x2, y2, x3, y3, clip, out);
    ThinLineSpans(x3, y3, x1, y1, clip, out);
  });
}
