// Rectangles of whole pixels in flat colours (the rows shapes are made of), drawn straight into
// the target's rows: no triangle setup, and a one-pixel run costs a store.
#pragma once

#include "platform/gpu/pipeline.h"
#include "platform/graphics_device.h"

namespace qr::platform::gpu {

// Fills the rectangles, cut to p.clip, in order, each with the shaded colour of its diffuse
// colour, tested and blended as Output would. False (nothing drawn) where a depth test is on, a
// stage samples a texture or the spans do not write the target's format.
bool FillPixelRects(const Pipeline& p, const PixelRect* rects, int count);

// The same rectangles as pairs of triangles of the general rasterizer, for the states the fill
// above leaves out.
void DrawPixelRectsAsTriangles(Pipeline& p, const PixelRect* rects, int count, float z);

}  // namespace qr::platform::gpu
