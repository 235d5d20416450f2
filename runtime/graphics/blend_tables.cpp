/*
 * Fills the blitters' lookup tables once, under std::call_once, into one heap object that is never
 * freed. Tables hands out that object whether or not it has been filled, so BuildBlendTables has
 * to run first.
 */
#include "graphics/blend_tables.h"

#include <mutex>

namespace qr::graphics {

namespace {

BlendTables& Storage() {
  static BlendTables* tables = new BlendTables();
  return *tables;
}

void Fill(BlendTables& t) {
  for (int p = 0; p < 256; ++p) {
    for (int d = -255; d <= 255; ++d) {
      const int numerator = d * p + 127;
      // Division rounding down, also for negative numerators.
      t.product[p][d + 255] = int16_t(numerator >= 0 ? numerator / 255 : -((-numerator + 254) / 255));
    }
    for (int b = 0; b < 256; ++b) t.multiply[p][b] = uint8_t((p * b + 127) / 255);
  }
  for (int a = 0; a < 64; ++a)
    for (int s = 0; s < 64; ++s)
      for (int d = 0; d < 64; ++d) t.sixBit[a][s][d] = uint8_t((s * a + d * (63 - a)) / 63);
  for (uint32_t v = 0; v < 65536; ++v) {
    const uint32_t r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
    // Each channel widens by repeating its top bits: red 31 gives 248 | 7 = 255, and red 16 gives
    // 128 | 4 = 132.
    t.widen565[v] = 0xFF000000u | ((r << 3) | (r >> 2)) << 16 | ((g << 2) | (g >> 4)) << 8 |
                    ((b << 3) | (b >> 2));
  }
}

}  // namespace

void BuildBlendTables() {
  static std::once_flag once;
  std::call_once(once, [] { Fill(Storage()); });
}

const BlendTables& Tables() { return Storage(); }

}  // namespace qr::graphics
