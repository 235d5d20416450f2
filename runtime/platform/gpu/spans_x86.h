// The vector spans for x86 processors: SSE2 (every x86-64 processor has it) and AVX2 (chosen at
// run time). On other processors these offer nothing and the plain spans run.
#pragma once

#include "platform/gpu/spans.h"

namespace qr::platform::gpu::x86 {

bool HasAvx2();
// Null for the cases that have no vector span: the plain copy, the stage combination, the alpha
// table, the blends that go through Blend, and 16-bit targets.
SpanFunction Sse2Span(const SpanCase& c);
SpanFunction Avx2Span(const SpanCase& c);
// Null for the cases that draw sprites one by one.
SpanSpritesFunction Sse2Sprites(const SpanCase& c);
SpanSpritesFunction Avx2Sprites(const SpanCase& c);
// The sprites that copy stretches of opaque texels, on target kind 0 or 1.
SpanSpritesFunction Sse2StretchSprites(int target);
SpanSpritesFunction Avx2StretchSprites(int target);

}  // namespace qr::platform::gpu::x86
