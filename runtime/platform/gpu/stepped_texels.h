// The nearest texels, clamped at the texture's edges, along a row of a triangle whose coordinates
// step by a constant amount per pixel. The reference sums the coordinate one pixel after another
// in double precision (u, u + du, (u + du) + du, ...), and the per-pixel path does exactly that;
// this finds the same texels without the chain of dependent additions, which would hold every
// pixel to the latency of an addition.
#pragma once

#include <cstdint>

#include "platform/gpu/resources.h"

namespace qr::platform::gpu {

// texels[i] for i < count: the texel at (floor(float(u_i) * width), floor(float(v_i) * height)),
// each clamped to the texture, where u_0 = u and u_(i+1) = u_i + du in double precision (v alike).
void SteppedNearestTexels(const TexelView& t, double u, double du, double v, double dv, int count,
                          uint32_t* texels);

// The same, one addition after another: the reference the fast forms are held to.
void SteppedNearestTexelsInOrder(const TexelView& t, double u, double du, double v, double dv, int count,
                                 uint32_t* texels);

// The texels of count pixels whose coordinates are known only to lie within slackU and slackV
// of (u + i * du, v + i * dv): false when that does not settle every pixel's texel (texels then
// holds nothing of use).
bool NearbyNearestTexels(const TexelView& t, double u, double du, double slackU, double v, double dv, double slackV,
                         int count, uint32_t* texels);

// How far the sums of count steps from start may lie from start + i * step, with room for the
// rounding of that product and sum themselves.
double SteppedSlack(double start, double step, int count);

enum class SteppedInstructions { Sse2, Avx2 };
// That instruction set's form; false when the processor lacks it (tests compare the forms).
bool SteppedNearestTexelsWith(SteppedInstructions set, const TexelView& t, double u, double du, double v,
                              double dv, int count, uint32_t* texels);

}  // namespace qr::platform::gpu
