// The rows of a rectangle whose texels map 1:1 onto the pixels: the span functions (plain loops,
// and SSE2 and AVX2 loops where the processor has them) and the walk along a texture's runs of
// fully transparent and fully opaque texels.
#pragma once

#include <cstdint>

#include "platform/gpu/pipeline.h"

namespace qr::platform::gpu {

// Rows of texels onto rows of pixels (in the target's format): width texels from source onto
// target, rows times, each row sourceStep texels and targetStep bytes after the one before.
// diffuse and specular are the rectangle's constant colours; constantAlpha as ClassifyColour gives
// it. One call draws a whole rectangle, so that a small sprite pays one call, not one per row.
struct SpanRows {
  const uint32_t* source = nullptr;
  uint8_t* target = nullptr;
  size_t sourceStep = 0, targetStep = 0;
  int width = 0, rows = 1;
  uint32_t diffuse = 0, specular = 0, constantAlpha = 0;
  // For the spans that copy stretches of opaque texels: the stretch of each source row, from the
  // first row's, and the column of the first texel.
  const TexelStretch* stretches = nullptr;
  int texelX = 0;
};
using SpanFunction = void (*)(const Pipeline&, const SpanRows&);
// The same rows drawn at many places: rows.target is left unread and targets[0 .. count - 1] are
// the places of each one's first pixel, drawn in that order. A batch of sprites of one picture
// goes through one call, so that nothing else is stored between their pixels.
using SpanSpritesFunction = void (*)(const Pipeline&, const SpanRows& rows, uint8_t* const* targets, int count);

// How a span computes. Colour: 0 the texel itself, 1 the texel with a constant alpha, 2 the full
// stage combination, 3 the texel tinted by the diffuse colour (its alpha scaled by constantAlpha).
// Test: 0 none, 1 alpha above p.alphaAbove, 2 the table of passing alphas. Blend: one of
// SpanBlend. Target: 0 X8R8G8B8, 1 A8R8G8B8, 2 R5G6B5, 3 X1R5G5B5.
struct SpanCase {
  int colour = 0, test = 0, blend = 0, target = 0;
};

// The blends spans compute, each exactly as Blend does for its factors and operation: those the
// runtime's blend modes set have loops of their own, every other goes through Blend (Any).
// SpanBlendKind (plain_fill.h) gives a pipeline's.
enum SpanBlend {
  kSpanNoBlend = 0,
  kSpanOver = 1,      // source alpha, inverse source alpha, add
  kSpanAny = 2,       // whatever the pipeline says, pixel by pixel
  kSpanAdd = 3,       // source alpha, one, add
  kSpanSubtract = 4,  // source alpha, one, reverse subtract: the target less the source
  kSpanMultiply = 5,  // zero, source colour, add
  kSpanInvert = 6,    // inverse destination colour, zero, add
  kSpanBlendKinds = 7
};

// The target kind of a format; -1 when spans do not write it directly.
int SpanTargetKind(TextureFormat format);

enum class SpanInstructions { Plain, Sse2, Avx2 };

// That instruction set's span for the case; null when the set has none for it or the processor
// lacks the set. Plain has every case.
SpanFunction SpanFor(SpanInstructions set, const SpanCase& c);

// The fastest span this processor has for the case.
SpanFunction BestSpan(const SpanCase& c);

// That instruction set's span for the case that draws many sprites a call; null where the case
// has none (they are drawn one by one) or the processor lacks the set. Plain has none.
SpanSpritesFunction SpanSpritesFor(SpanInstructions set, const SpanCase& c);
// The fastest of them on this processor.
SpanSpritesFunction BestSpanSprites(const SpanCase& c);
// Many sprites a call of texels as they are, on a 32-bit target of kind 0 or 1, where an alpha
// test passes alpha 255 and fails alpha 0: each row's stretch of opaque texels (rows.stretches)
// is copied without testing a texel, and rows without one are tested texel by texel.
SpanSpritesFunction StretchSpritesFor(SpanInstructions set, int target);

// Whether this processor runs the AVX2 spans.
bool HasAvx2Spans();

// The spans of one rectangle: the whole span, and with runs the spans of each kind of run.
struct SpanPlan {
  SpanFunction whole = nullptr;
  SpanSpritesFunction sprites = nullptr;  // the whole span at many places, without runs; may be null
  const TexelStretch* stretches = nullptr;  // the texture's, when sprites copies them
  const TexelRuns* runs = nullptr;  // null: every row is drawn whole
  SpanFunction opaque = nullptr;       // alpha 255; null when the alpha test drops them
  SpanFunction transparent = nullptr;  // alpha 0; null when they leave the target as it is
};

// texels is the surface the rectangle samples (its runs are used where they pay).
SpanPlan PlanSpans(const Pipeline& p, const SpanCase& c, uint32_t constantAlpha, CpuSurface* texels);

// The rows of a rectangle whose first texel is (texelX, texelY): whole, or run by run.
void DrawSpans(const SpanPlan& plan, const Pipeline& p, int texelX, int texelY, const SpanRows& rows);

}  // namespace qr::platform::gpu
