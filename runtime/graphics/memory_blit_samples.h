// Where the triangle blitter reads its source: a run of samples along one destination row,
// taken with the nearest filter (texels copied in the source's own layout, ready for DrawSpan)
// or with the bilinear filter (the four texels around each sample blended as the device's
// linear filter blends them).
#pragma once

#include <cstdint>

#include "graphics/memory_blit_span.h"

namespace qr::graphics {

// Texture coordinates carry this many fraction bits, in source pixels.
constexpr int kSampleFractionBits = kSampledRowFractionBits;

// The first sample of a run and the step from one pixel to the next.
struct SampleWalk {
  int64_t u, v, stepU, stepV;
};

// The 32-bit nearest gather for samples known to lie inside the view, eight at a time with
// AVX2 where the processor has it (null otherwise). pitchPixels: the source's row length in
// pixels; every index fits in 31 bits.
using GatherInside32 = void (*)(const uint32_t* pixels, int pitchPixels, int32_t u, int32_t v, int32_t stepU,
                                int32_t stepV, int count, uint32_t* out);
GatherInside32 Avx2GatherInside32();

// What the nearest gather needs to know of a source, worked out once per draw.
struct NearestSource {
  const MemoryImage* image;
  int bytes;               // per texel
  int64_t limitU, limitV;  // the view's size in coordinate units
  GatherInside32 wide;     // the eight-at-a-time gather when it reaches every texel, else null
};
NearestSource PrepareNearest(const BlitPlan& plan, const MemoryImage& source);

// Whether every sample of the run lies inside the view: both ends do, and the samples between
// lie on the straight line joining them.
inline bool RunInside(const NearestSource& s, const SampleWalk& w, int count) {
  const int64_t endU = w.u + int64_t(count - 1) * w.stepU, endV = w.v + int64_t(count - 1) * w.stepV;
  return w.u >= 0 && w.u < s.limitU && endU >= 0 && endU < s.limitU && w.v >= 0 && w.v < s.limitV && endV >= 0 &&
         endV < s.limitV;
}

// count nearest texels (clamped to the view) into out, in the plan's source layout; with a
// blend image, each texel's blend value into values as well.
void GatherNearest(const NearestSource& source, const SampleWalk& walk, int count, uint8_t* out,
                   const MemoryImage* blendImage, uint8_t* values);

// count bilinear samples (edges clamped) into out as 0xAARRGGBB words, for the plan
// FilteredPlan(plan) draws: every source layout is first read as the device's texture holds it.
// With a blend image, the value of the texel under each sample into values.
void GatherBilinear(const BlitPlan& plan, const MemoryImage& source, const SampleWalk& walk, int count,
                    uint32_t* out, const MemoryImage* blendImage, uint8_t* values);

}  // namespace qr::graphics
