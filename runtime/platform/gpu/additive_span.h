// Texels added onto 32-bit pixels by their own alpha (source factor: source alpha, destination
// factor: one, addition), the blend of additive sprites. The general blend does this one channel
// at a time through switches; this does it four pixels at once.
#pragma once

#include <cstdint>

namespace qr::platform::gpu {

// Each channel, alpha too: target + (texel * texel alpha + 127) / 255, at most 255. opaqueTarget:
// the target has no alpha channel and reads as alpha 255 (X8R8G8B8).
void AddByAlphaRow(const uint32_t* texels, uint8_t* target, int count, bool opaqueTarget);

}  // namespace qr::platform::gpu
