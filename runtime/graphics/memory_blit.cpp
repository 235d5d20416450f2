#include <algorithm>

#include "graphics/memory_blit_span.h"

namespace qr::graphics {

namespace {

// One source row driven by its run table: transparent runs are skipped, opaque runs drawn
// without key or alpha tests, partly transparent runs blended pixel by pixel. Columns
// [from, to) of the data's row are drawn to dest (which receives column from).
void DrawRowByRuns(const BlitPlan& plan, const BlitPlan& opaque, const uint8_t* runs,
                   const uint8_t* sourceRow, int dataWidth, int from, int to,
                   const uint8_t* blendValues, uint8_t* dest) {
  const int destBytes = plan.dest16 ? 2 : 4;
  int position = 0;
  for (; *runs != kRunRowEnd && position < to && position < dataWidth; ++runs) {
    const int length = (*runs & 0x3F) + 1;
    const int kind = *runs >> 6;
    const int start = std::max(position, from);
    const int end = std::min({position + length, to, dataWidth});
    position += length;
    if (start >= end || kind == (kRunTransparent >> 6)) continue;
    const BlitPlan& use = kind == (kRunOpaque >> 6) ? opaque : plan;
    DrawSpan(use, sourceRow + size_t(start) * size_t(plan.sourceBytes),
             blendValues ? blendValues + (start - from) : nullptr,
             dest + size_t(start - from) * size_t(destBytes), end - start);
  }
}

}  // namespace

int DrawMemoryImage(MemoryImage* dest, const MemoryImage* source, int x, int y, bool transparent,
                    const MemoryImage* blendImage, const MemoryBlitState& state) {
  if (!IsMemoryImageValid(dest) || !IsMemoryImageValid(source)) return -1;
  BlitPlan plan;
  if (!PlanBlit(*dest, *source, transparent, blendImage, state, &plan)) return -1;
  if (plan.drawsNothing) return 0;
  MemoryRect clip;
  if (!ClipRectangle(*dest, state, &clip)) return 0;
  // The source's rectangle on the destination, cut by the clip (64-bit: x + width may overflow).
  const int64_t left = std::max<int64_t>(x, clip.left);
  const int64_t top = std::max<int64_t>(y, clip.top);
  const int64_t right = std::min<int64_t>(int64_t(x) + source->width, clip.right);
  const int64_t bottom = std::min<int64_t>(int64_t(y) + source->height, clip.bottom);
  if (left >= right || top >= bottom) return 0;
  const int sourceX = int(left - x), count = int(right - left);

  const MemoryImageData& sd = *source->data;
  const MemoryImageData& dd = *dest->data;
  const int destBytes = plan.dest16 ? 2 : 4;
  const bool byRuns = transparent && sd.runTableValid && sd.runTable &&
                      sd.kind <= kMemoryImageColour32 && plan.skipZero;
  BlitPlan opaque;
  int originX = 0, originY = 0;
  if (byRuns) {
    opaque = OpaqueRunPlan(plan);
    ViewOrigin(*source, &originX, &originY);
  }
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
        const int from = originX + sourceX + done;
        DrawRowByRuns(plan, opaque, MemoryImageRunRow(sd, originY + sourceY),
                      sd.pixelBlock + size_t(originY + sourceY) * size_t(sd.pitch), sd.width, from,
                      from + n, blendValues, out);
      } else {
        DrawSpan(plan, sourceRow + size_t(sourceX + done) * size_t(plan.sourceBytes), blendValues,
                 out, n);
      }
    }
  }
  return 0;
}

}  // namespace qr::graphics
