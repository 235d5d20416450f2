// Rows of nearest texels blended straight onto the target, fetched and blended in one pass
// without a buffer between: the rows of turned and scaled sprites that blend by their alpha or
// are added by it, onto 32-bit pixels. Each pixel is exactly what sampling the row in order and
// blending it by the span functions gives.
#pragma once

#include <cstdint>

#include "platform/gpu/stepped_texels.h"

namespace qr::platform::gpu {

enum class TexelBlend {
  Over,        // source alpha, inverse source alpha, added
  AddByAlpha,  // source alpha, one, added
};

// Whether this processor has the fused rows (they need AVX2's gathers).
bool HasTexelBlendRows();

// Blends the texels of count pixels from (x, y) of area onto the 32-bit pixels at target (the
// pixel of x first). opaqueTarget: the target has no alpha channel and reads as alpha 255. False,
// with nothing drawn, when a pixel's texel is not proven, the row leaves the area, or the
// processor lacks the instructions.
bool BlendTexelRow(const FixedTexels& area, TexelBlend blend, bool opaqueTarget, int x, int y, int count,
                   uint8_t* target);

// The same for a row of two pieces, each with the texels of its own area (of the same texture):
// leftCount pixels from (x, y) of left, then rightCount pixels of right; the halves of a quad
// meeting on a row, drawn in one pass.
bool BlendTexelRowPair(const FixedTexels& left, int leftCount, const FixedTexels& right, int rightCount,
                       TexelBlend blend, bool opaqueTarget, int x, int y, uint8_t* target);

}  // namespace qr::platform::gpu
