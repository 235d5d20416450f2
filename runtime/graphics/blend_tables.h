// The lookup tables of the software blitters, so that their inner loops scale channels without
// multiplying or dividing. Built once (BuildBlendTables), read-only afterwards.
#pragma once

#include <cstdint>

namespace qr::graphics {

struct BlendTables {
  // product[p][d + 255] = (d * p + 127) / 255 rounded down, d = -255 ... 255: moves a channel
  // by the share p of a signed difference, rounded as the device's blend unit rounds.
  int16_t product[256][511];
  // multiply[a][b] = (a * b + 127) / 255: brightness, alpha scaling, multiplicative blends.
  uint8_t multiply[256][256];
  // sixBit[a][s][d] = (s * a + d * (63 - a)) / 63: 6-bit channels blended by a 6-bit alpha.
  uint8_t sixBit[64][64][64];
  // An R5G6B5 word widened to 0xFFRRGGBB, each channel repeating its top bits (as the device
  // reads a 16-bit surface).
  uint32_t widen565[65536];
};

// Call before the first use (CreateMemoryImage and the blitters do); thread-safe.
void BuildBlendTables();
const BlendTables& Tables();

// The rows of the product table centred at difference 0.
inline const int16_t* ProductRow(int p) { return &Tables().product[p][255]; }

inline uint16_t NarrowTo565(uint32_t argb) {
  return uint16_t(((argb >> 8) & 0xF800) | ((argb >> 5) & 0x07E0) | ((argb >> 3) & 0x001F));
}

}  // namespace qr::graphics
