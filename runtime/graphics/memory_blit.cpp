/*
 * Draws one memory image onto another at (x, y). StartBlit sets up the plan, the palette and the
 * clip, and the source's rectangle is then cut by that clip. Each destination row is drawn either
 * as plain spans through DrawSpan or, for transparent draws of sources with a valid run table, run
 * by run through DrawRowByRuns. Runs let fully transparent stretches be skipped and opaque
 * stretches be drawn without per-pixel key or alpha tests; partly transparent runs still go
 * through the full plan. With a blend image, each row is cut into chunks of kSpanChunk pixels so
 * that the chunk's blend values fit the local buffer.
 */
#include <algorithm>
#include <cstring>

#include "graphics/memory_blit_span.h"

namespace qr::graphics {

namespace {

// One source row driven by its run table: transparent runs are skipped, opaque runs drawn
// without key or alpha tests (plain copies straight away), partly transparent runs blended pixel
// by pixel. Columns [from, to) of the data's row are drawn to dest (which receives column from).
// kCopy: 4 or 2 when opaque runs are plain copies onto a 32- or 16-bit destination, else 0.
template <int kCopy>
void DrawRowByRuns(const BlitPlan& plan, const BlitPlan& opaque, const uint8_t* runs,
                   const uint8_t* sourceRow, int dataWidth, int from, int to,
                   const uint8_t* blendValues, uint8_t* dest) {
  const int destBytes = plan.dest16 ? 2 : 4;
  const int sourceBytes = kCopy ? kCopy : plan.sourceBytes;
  // Columns past the data's width are never drawn, even when to reaches beyond them.
  const int end = std::min(to, dataWidth);
  int position = 0;
  // Each run byte holds its kind in the top two bits and its length minus one in the low six, so
  // one run covers 1 to 64 pixels. For example, a run of length 6 at position 0, with from 3 and
  // to 10, gives first 3 and last 6, so three pixels are written starting at dest + 0.
  for (; *runs != kRunRowEnd && position < end; ++runs) {
    const int length = (*runs & 0x3F) + 1;
    const int kind = *runs >> 6;
    const int first = std::max(position, from);
    const int last = std::min(position + length, end);
    // position moves on before the skip test, so runs left of from and wholly transparent runs
    // still advance the column.
    position += length;
    if (first >= last || kind == (kRunTransparent >> 6)) continue;
    const uint8_t* source = sourceRow + size_t(first) * size_t(sourceBytes);
    // dest holds column from, so a run's output starts first - from pixels in.
    uint8_t* out = dest + size_t(first - from) * size_t(kCopy ? kCopy : destBytes);
    const int count = last - first;
    if (kind == (kRunOpaque >> 6)) {
      if constexpr (kCopy == 4) {
        if (count >= 16) {
          // Long opaque runs go to the row kernel, which forces alpha to 255 as it copies. Short
          // ones do the same OR in a scalar loop.
          opaque.kernels->copy(out, source, count, 0xFF000000u);
        } else {
          for (int i = 0; i < count; ++i) {
            uint32_t v;
            std::memcpy(&v, source + 4 * i, 4);
            v |= 0xFF000000u;
            std::memcpy(out + 4 * i, &v, 4);
          }
        }
      } else if constexpr (kCopy == 2) {
        if (count >= 32) {
          // 16-bit pixels are copied as they are, with no alpha byte to set.
          std::memcpy(out, source, size_t(count) * 2);
        } else {
          for (int i = 0; i < count; ++i) {
            uint16_t v;
            std::memcpy(&v, source + 2 * i, 2);
            std::memcpy(out + 2 * i, &v, 2);
          }
        }
      } else {
        // Opaque runs that are not plain copies use the plan without key or alpha tests. The blend
        // values are offset to this run's first column.
        DrawSpan(opaque, source, blendValues ? blendValues + (first - from) : nullptr, out, count);
      }
    } else {
      // Partly transparent runs go through the full plan, pixel by pixel.
      DrawSpan(plan, source, blendValues ? blendValues + (first - from) : nullptr, out, count);
    }
  }
}

using RowByRuns = void (*)(const BlitPlan&, const BlitPlan&, const uint8_t*, const uint8_t*, int,
                           int, int, const uint8_t*, uint8_t*);

}  // namespace

int DrawMemoryImage(MemoryImage* dest, const MemoryImage* source, int x, int y, bool transparent,
                    const MemoryImage* blendImage, const MemoryBlitState& state) {
  // If either image is invalid, the result is -1.
  if (!IsMemoryImageValid(dest) || !IsMemoryImageValid(source)) return -1;
  BlitPlan plan;
  uint32_t palette[256];
  MemoryRect clip;
  const int start = StartBlit(*dest, *source, transparent, blendImage, state, &plan, palette, &clip);
  // A result of zero or below from StartBlit is returned unchanged, and nothing is drawn.
  if (start <= 0) return start;
  // The source's rectangle on the destination, cut by the clip (64-bit: x + width may overflow).
  const int64_t left = std::max<int64_t>(x, clip.left);
  const int64_t top = std::max<int64_t>(y, clip.top);
  const int64_t right = std::min<int64_t>(int64_t(x) + source->width, clip.right);
  const int64_t bottom = std::min<int64_t>(int64_t(y) + source->height, clip.bottom);
  // For example, x -5, width 20 and a clip from 0 to 100 give left 0, right 15, sourceX 5 and
  // count 15. An empty overlap draws nothing and returns 0.
  if (left >= right || top >= bottom) return 0;
  const int sourceX = int(left - x), count = int(right - left);

  const MemoryImageData& sd = *source->data;
  const MemoryImageData& dd = *dest->data;
  const int destBytes = plan.dest16 ? 2 : 4;
  // Drawing by runs needs a transparent draw, a valid run table, a kind no later than
  // kMemoryImageColour32, and a plan that skips zero pixels.
  const bool byRuns = transparent && sd.runTableValid && sd.runTable &&
                      sd.kind <= kMemoryImageColour32 && plan.skipZero;
  BlitPlan opaque;
  int originX = 0, originY = 0;
  RowByRuns rowByRuns = DrawRowByRuns<0>;
  if (byRuns) {
    opaque = OpaqueRunPlan(plan);
    // The run table and pixelBlock describe the whole data, so a source that is a view starts at
    // its origin inside them.
    ViewOrigin(*source, &originX, &originY);
    // The copy specialisations apply only without a blend image, because they ignore blend values.
    if (!plan.useBlendImage && opaque.fast == BlitPlan::kCopy32) rowByRuns = DrawRowByRuns<4>;
    if (!plan.useBlendImage && opaque.fast == BlitPlan::kCopy16) rowByRuns = DrawRowByRuns<2>;
  }
  // Run-table rows are sd.width + 5 bytes apart.
  const size_t runStride = size_t(sd.width) + 5;
  uint8_t values[kSpanChunk];
  // Blend image values are read a chunk at a time; otherwise a row is one span.
  const int step = plan.useBlendImage ? kSpanChunk : count;
  for (int64_t row = top; row < bottom; ++row) {
    const int sourceY = int(row - y);
    const uint8_t* sourceRow = source->pixels + size_t(sourceY) * size_t(sd.pitch);
    uint8_t* destRow = dest->pixels + size_t(row) * size_t(dd.pitch) + size_t(left) * size_t(destBytes);
    for (int done = 0; done < count; done += step) {
      const int n = std::min(step, count - done);
      const uint8_t* blendValues = nullptr;
      if (plan.useBlendImage) {
        ReadBlendValues(*blendImage, sourceX + done, sourceY, n, values);
        blendValues = values;
      }
      uint8_t* out = destRow + size_t(done) * size_t(destBytes);
      if (byRuns) {
        // from and from + n are columns of the data, not of the view.
        const int from = originX + sourceX + done;
        const size_t dataRow = size_t(originY + sourceY);
        // Rows are read from pixelBlock, the data's own start, rather than from source->pixels,
        // because dataRow and from already include the view's origin.
        rowByRuns(plan, opaque, sd.runTable + dataRow * runStride,
                  sd.pixelBlock + dataRow * size_t(sd.pitch), sd.width, from, from + n, blendValues,
                  out);
      } else {
        // Without runs, the span starts sourceX + done pixels into the view's row.
        DrawSpan(plan, sourceRow + size_t(sourceX + done) * size_t(plan.sourceBytes), blendValues,
                 out, n);
      }
    }
  }
  return 0;
}

}  // namespace qr::graphics
