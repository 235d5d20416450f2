// Fast paths of the rasterizer that draw whole rows at once through the span functions: plain
// colour rectangles, and affine textured triangles. Each gives exactly the pixels of the general
// per-pixel path, and says false where it does not apply, leaving the primitive to that path.
#pragma once

#include <cstdint>

#include "platform/gpu/pipeline.h"

namespace qr::platform::gpu {

// Whether no stage samples a texture: every pixel of a primitive of constant colours then shades
// to one colour.
bool ShadesPlainColour(const Pipeline& p);

// The blend kind of the span functions (SpanCase::blend) for this pipeline.
int SpanBlendKind(const Pipeline& p);

// Fills the pixels [x0, x1) x [y0, y1) (inside p.clip) with the shaded colour of diffuse and
// specular, tested and blended as Output would. False (nothing drawn) where a depth test is on,
// a stage samples a texture or the spans do not write the target's format.
bool FillPlainRectangle(const Pipeline& p, int x0, int y0, int x1, int y1, uint32_t diffuse, uint32_t specular);

}  // namespace qr::platform::gpu
