/*
 * Draws the source stretched onto the rectangle between the corners (x1, y1) and (x2, y2),
 * mirrored on any axis whose second coordinate is the smaller, taking for each destination pixel
 * the source pixel under its centre. Equal sizes without mirroring go to the unscaled blitter.
 * Otherwise StartBlit decides the plan and clip. Each drawn row then picks one source row, steps
 * source columns in chunks of kSpanChunk, gathers those pixels into a contiguous buffer and hands
 * them to DrawSpan.
 */
#include <algorithm>
#include <cstdlib>

#include "graphics/memory_blit_span.h"

namespace qr::graphics {

namespace {

// Source index of destination index i when n destination pixels show s source pixels: the
// source pixel under the centre of i, floor((2i + 1) * s / 2n). Stepped by quotient and
// remainder, so long rows do not drift and the loop divides nothing.
struct SourceStepper {
  // Example: s = 3 shown over n = 2 gives denominator 4; i = 0 starts at index 3 / 4 = 0,
  // remainder 3, and steps by 1 remainder 2, so Forward reaches index 2, remainder 1, which is
  // floor(9 / 4).
  int64_t index, remainder, stepIndex, stepRemainder, denominator;
  SourceStepper(int64_t i, int64_t s, int64_t n) {
    denominator = 2 * n;
    const int64_t numerator = (2 * i + 1) * s;
    index = numerator / denominator;
    remainder = numerator % denominator;
    stepIndex = (2 * s) / denominator;
    stepRemainder = (2 * s) % denominator;
  }
  void Forward() {
    index += stepIndex;
    remainder += stepRemainder;
    if (remainder >= denominator) {
      remainder -= denominator;
      ++index;
    }
  }
  // Used for mirrored rows, where the walk starts at the rightmost source column and moves left.
  void Backward() {
    index -= stepIndex;
    remainder -= stepRemainder;
    if (remainder < 0) {
      remainder += denominator;
      --index;
    }
  }
};

}  // namespace

int DrawMemoryImageStretched(MemoryImage* dest, const MemoryImage* source, int x1, int y1, int x2,
                             int y2, bool transparent, const MemoryImage* blendImage,
                             const MemoryBlitState& state) {
  if (!IsMemoryImageValid(dest) || !IsMemoryImageValid(source)) return -1;
  const bool mirrorX = x2 < x1, mirrorY = y2 < y1;
  int64_t left = std::min(x1, x2), right = std::max(x1, x2);
  int64_t top = std::min(y1, y2), bottom = std::max(y1, y2);
  const int64_t width = right - left, height = bottom - top;
  // An empty rectangle draws nothing and counts as success.
  if (width == 0 || height == 0) return 0;
  if (!mirrorX && !mirrorY && width == source->width && height == source->height)
    return DrawMemoryImage(dest, source, x1, y1, transparent, blendImage, state);

  BlitPlan plan;
  uint32_t palette[256];
  MemoryRect clip;
  const int start = StartBlit(*dest, *source, transparent, blendImage, state, &plan, palette, &clip);
  // -1 passes on a refused draw; 0 means the plan or clip leaves nothing to draw.
  if (start <= 0) return start;
  const int64_t drawLeft = std::max<int64_t>(left, clip.left);
  const int64_t drawRight = std::min<int64_t>(right, clip.right);
  const int64_t drawTop = std::max<int64_t>(top, clip.top);
  const int64_t drawBottom = std::min<int64_t>(bottom, clip.bottom);
  if (drawLeft >= drawRight || drawTop >= drawBottom) return 0;

  const MemoryImageData& sd = *source->data;
  const MemoryImageData& dd = *dest->data;
  const int destBytes = plan.dest16 ? 2 : 4;
  const int count = int(drawRight - drawLeft);
  int offsets[kSpanChunk], columns[kSpanChunk];
  uint8_t gathered[kSpanChunk * 4], values[kSpanChunk];

  for (int64_t row = drawTop; row < drawBottom; ++row) {
    // The steps start at the first drawn pixel, past whatever the clip cut away.
    const int64_t j = mirrorY ? bottom - 1 - row : row - top;
    // Same centre rule as SourceStepper, once per row; e.g. height 4 showing 2 source rows maps j
    // = 3 to 7 * 2 / 8 = 1.
    const int sourceY = int(((2 * j + 1) * source->height) / (2 * height));
    const uint8_t* sourceRow = source->pixels + size_t(sourceY) * size_t(sd.pitch);
    uint8_t* destRow = dest->pixels + size_t(row) * size_t(dd.pitch);
    const int64_t first = mirrorX ? right - 1 - drawLeft : drawLeft - left;
    SourceStepper step(first, source->width, width);
    for (int done = 0; done < count; done += kSpanChunk) {
      const int n = std::min(kSpanChunk, count - done);
      for (int i = 0; i < n; ++i) {
        columns[i] = int(step.index);
        offsets[i] = columns[i] * plan.sourceBytes;
        if (mirrorX)
          step.Backward();
        else
          step.Forward();
      }
      GatherRow(plan, sourceRow, offsets, n, gathered);
      if (plan.useBlendImage)
        for (int i = 0; i < n; ++i) values[i] = BlendValueAt(*blendImage, columns[i], sourceY);
      DrawSpan(plan, gathered, plan.useBlendImage ? values : nullptr,
               destRow + size_t(drawLeft + done) * size_t(destBytes), n);
    }
  }
  return 0;
}

}  // namespace qr::graphics
