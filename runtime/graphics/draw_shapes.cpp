// Lines, rectangles, circles, ellipses, triangles and single pixels. Every shape becomes runs of
// pixels (shape_spans.h); with the device each run, or a stack of equal runs, is a rectangle of
// whole pixels (GraphicsDevice::DrawPixelRects), defined as the two untextured triangles whose
// edges lie between pixel centres, so any device that samples at pixel centres fills exactly
// those pixels. Without the device the runs go through the
// blitters' span drawing with a one-pixel source of the colour, so blend codes, brightness and
// the clip area act on shapes as they act on graphics.
#include <algorithm>
#include <type_traits>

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
#include "graphics/thin_line_runs.h"
#include "qr.h"

namespace qr::graphics {
namespace {

inline uint32_t Scale255(uint32_t a, uint32_t b) { return (a * b + 127) / 255; }

// The colour of a shape's vertices: the colour (its complement for blend code 10) times the
// brightness, with the blend parameter as alpha when a blend code is in force.
uint32_t ShapeDiffuse(int colour) {
  const DrawSettings& s = Draw();
  // Shapes come in runs of one colour and one state: the last answer is kept (the colour's
  // meaning follows the screen's depth).
  static struct {
    bool known;
    int colour, blendMode, blendParam, colourBits;
    uint32_t brightness, diffuse;
  } last{};
  const int colourBits = ScreenColourBits();
  if (last.known && last.colour == colour && last.blendMode == s.blendMode && last.blendParam == s.blendParam &&
      last.brightness == s.brightness && last.colourBits == colourBits)
    return last.diffuse;
  int rgb[3];
  SplitColor(colour, &rgb[0], &rgb[1], &rgb[2]);
  uint32_t out = uint32_t(s.blendMode != 0 ? s.blendParam : 255) << 24;
  for (int i = 0; i < 3; ++i) {
    uint32_t c = uint32_t(rgb[i]);
    if (s.blendMode == 10) c = 255 - c;
    const uint32_t bright = (s.brightness >> (16 - 8 * i)) & 255;
    out |= Scale255(c, bright) << (16 - 8 * i);
  }
  last = {true, colour, s.blendMode, s.blendParam, colourBits, s.brightness, out};
  return out;
}

// Rectangles of pixels for the device. A run of the same columns as one of the last two
// rectangles, on the row below or above it, grows that rectangle: boxes, their outlines (two
// runs a row) and upright lines become a few rectangles. Within one shape no pixel comes twice,
// so growing an earlier rectangle never changes what a later one covers.
class DevicePixelRects final : public SpanOutput {
 public:
  DevicePixelRects(uint32_t diffuse, float z) : diffuse_(diffuse), z_(z) { Open(); }
  ~DevicePixelRects() { CommitPixelRects(int(next_ - first_)); }
  void Span(int y, int left, int right) override { Run(y, left, right); }
  void Run(int y, int left, int right) {
    // (next_ is a pointer, so the stores below cannot be taken to change it.)
    if (next_ - first_ >= 1 && Grow(next_[-1], y, left, right)) return;
    if (next_ - first_ >= 2 && Grow(next_[-2], y, left, right)) return;
    Piece(left, y, right, y + 1);
  }
  // A rectangle of its own: the straight pieces of a line never join others.
  void Piece(int left, int top, int right, int bottom) {
    if (next_ == end_) {
      CommitPixelRects(int(next_ - first_));
      Open();
    }
    *next_++ = platform::PixelRect{left, top, right, bottom, diffuse_};
  }
  // Room for `count` rectangles in a row, for a caller that writes them through a cursor of its
  // own (kept in a register, where next_ would be reloaded after every store); null when that
  // many never fit in one batch. Done() takes the cursor back.
  platform::PixelRect* Reserve(int64_t count) {
    if (count > kPixelRectCapacity) return nullptr;
    if (end_ - next_ < count) {
      CommitPixelRects(int(next_ - first_));
      Open();
      if (end_ - next_ < count) return nullptr;
    }
    return next_;
  }
  void Done(platform::PixelRect* cursor) { next_ = cursor; }
  uint32_t Diffuse() const { return diffuse_; }

 private:
  void Open() {
    int room = 0;
    first_ = next_ = PixelRectRoom(z_, &room);
    end_ = first_ + room;
  }
  static bool Grow(platform::PixelRect& r, int y, int left, int right) {
    if (r.left != left || r.right != right) return false;
    if (r.bottom == y) {
      ++r.bottom;
      return true;
    }
    if (r.top == y + 1) {
      --r.top;
      return true;
    }
    return false;
  }

  uint32_t diffuse_;
  float z_;
  // This shape's rectangles so far, written straight into the batch.
  platform::PixelRect *first_ = nullptr, *next_ = nullptr, *end_ = nullptr;
};

// Runs for the software renderer: each is a span of the colour through the blend plan.
class MemorySpans final : public SpanOutput {
 public:
  MemorySpans(MemoryImage* target, const BlitPlan& plan, uint32_t pixel)
      : target_(target), plan_(plan), pitch_(size_t(target->data->pitch)) {
    // A plain copy of one colour is a store of that colour in the target's format.
    if (plan_.fast == BlitPlan::kCopy32) {
      store_ = 4;
      stored_ = pixel | 0xFF000000u;
    } else if (plan_.fast == BlitPlan::kNarrowCopy) {
      store_ = 2;
      stored_ = NarrowTo565(pixel);
    } else {
      for (int i = 0; i < kSpanChunk; ++i) source_[i] = pixel;
    }
  }
  void Span(int y, int left, int right) override { Run(y, left, right); }
  void Piece(int left, int top, int right, int bottom) {
    if (right - left == 1 && store_ == 4) {
      uint8_t* at = target_->pixels + size_t(top) * pitch_ + size_t(left) * 4;
      for (int y = top; y < bottom; ++y, at += pitch_) *reinterpret_cast<uint32_t*>(at) = stored_;
      return;
    }
    for (int y = top; y < bottom; ++y) Run(y, left, right);
  }
  void Run(int y, int left, int right) {
    uint8_t* row = target_->pixels + size_t(y) * pitch_;
    if (store_ == 4) {
      uint32_t* at = reinterpret_cast<uint32_t*>(row) + left;
      if (right - left == 1)
        *at = stored_;
      else
        std::fill_n(at, right - left, stored_);
      return;
    }
    if (store_ == 2) {
      std::fill_n(reinterpret_cast<uint16_t*>(row) + left, right - left, uint16_t(stored_));
      return;
    }
    const int bytes = plan_.dest16 ? 2 : 4;
    for (int x = left; x < right; x += kSpanChunk) {
      const int n = std::min(kSpanChunk, right - x);
      DrawSpan(plan_, reinterpret_cast<const uint8_t*>(source_), nullptr, row + size_t(x) * size_t(bytes), n);
    }
  }

 private:
  MemoryImage* target_;
  BlitPlan plan_;
  size_t pitch_;
  int store_ = 0;  // bytes of a plain store, 0: through the blend plan
  uint32_t stored_ = 0;
  uint32_t source_[kSpanChunk];
};

template <typename Out>
auto LineRows(Out& out) {
  return [&out](int y, int left, int right) { out.Piece(left, y, right, y + 1); };
}
template <typename Out>
auto LineColumns(Out& out) {
  return [&out](int x, int top, int bottom) { out.Piece(x, top, x + 1, bottom); };
}

// A one-pixel line from (x1, y1) up to (x2, y2) for either output. With the device, a line has
// no more pieces than steps: room for all of them is taken at once and filled without a check.
template <typename Out>
void ThinLine(int x1, int y1, int x2, int y2, const SpanClip& clip, Out& out) {
  if constexpr (std::is_same_v<Out, DevicePixelRects>) {
    const int64_t dx = int64_t(x2) - x1, dy = int64_t(y2) - y1;
    const int64_t steps = std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy);
    if (platform::PixelRect* cursor = out.Reserve(steps)) {
      const uint32_t diffuse = out.Diffuse();
      ThinLineRuns(
          x1, y1, x2, y2, clip,
          [&](int y, int left, int right) { *cursor++ = platform::PixelRect{left, y, right, y + 1, diffuse}; },
          [&](int x, int top, int bottom) { *cursor++ = platform::PixelRect{x, top, x + 1, bottom, diffuse}; });
      out.Done(cursor);
      return;
    }
  }
  ThinLineRuns(x1, y1, x2, y2, clip, LineRows(out), LineColumns(out));
}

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
    DevicePixelRects out(ShapeDiffuse(colour), s.depth);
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
                   [&](const SpanClip& clip, auto& out) {
                     RectangleSpans(x, y, int64_t(x) + 1, int64_t(y) + 1, true, clip, out);
                   });
}

int DrawRectangle(int x1, int y1, int x2, int y2, int colour, int filled) {
  const Bounds bounds{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
  return DrawShape(colour, bounds, [&](const SpanClip& clip, auto& out) {
    RectangleSpans(x1, y1, x2, y2, filled != 0, clip, out);
  });
}

int DrawEllipse(int x, int y, int radiusX, int radiusY, int colour, int filled) {
  if (radiusX < 0 || radiusY < 0) return -1;
  const Bounds bounds{int64_t(x) - radiusX, int64_t(y) - radiusY, int64_t(x) + radiusX + 1,
                      int64_t(y) + radiusY + 1};
  return DrawShape(colour, bounds, [&](const SpanClip& clip, auto& out) {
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
  return DrawShape(colour, bounds, [&](const SpanClip& clip, auto& out) {
    if (thickness == 1)
      ThinLine(x1, y1, x2, y2, clip, out);
    else
      ThickLineSpans(x1, y1, x2, y2, thickness, clip, out);
  });
}

int DrawTriangle(int x1, int y1, int x2, int y2, int x3, int y3, int colour, int filled) {
  const Bounds bounds{std::min({x1, x2, x3}), std::min({y1, y2, y3}), int64_t(std::max({x1, x2, x3})) + 1,
                      int64_t(std::max({y1, y2, y3})) + 1};
  return DrawShape(colour, bounds, [&](const SpanClip& clip, auto& out) {
    if (filled) {
      const int64_t xs[3] = {x1, x2, x3}, ys[3] = {y1, y2, y3};
      TriangleSpans(xs, ys, clip, out);
      return;
    }
    // The three sides as lines, each ending before the next begins.
    ThinLine(x1, y1, x2, y2, clip, out);
    ThinLine(x2, y2, x3, y3, clip, out);
    ThinLine(x3, y3, x1, y1, clip, out);
  });
}
