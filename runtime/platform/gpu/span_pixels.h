// One row of a rectangle whose texels map 1:1 onto the pixels, pixel by pixel: the plain loops
// that the vector spans (spans_x86.cpp) must match bit for bit, and that finish their tails.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/gpu/pipeline.h"
#include "platform/gpu/spans.h"

namespace qr::platform::gpu {

// Source-alpha-over blending of all four channels, two at a time (red with blue, alpha with
// green) in 16-bit lanes; each lane is rounded to nearest exactly as Blend does.
inline uint32_t BlendSourceAlpha(uint32_t s, uint32_t d) {
  const uint32_t a = s >> 24;
  const uint32_t ia = 255 - a;
  uint32_t rb = (s & 0x00FF00FFu) * a + (d & 0x00FF00FFu) * ia + 0x00800080u;
  rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
  uint32_t ag = ((s >> 8) & 0x00FF00FFu) * a + ((d >> 8) & 0x00FF00FFu) * ia + 0x00800080u;
  ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
  return ag | rb;
}

// (x + 127) / 255 for x up to 255 * 255, without a division: how Blend rounds a product.
inline uint32_t DivideBy255(uint32_t x) {
  x += 128;
  return (x + (x >> 8)) >> 8;
}

// The blends with loops of their own other than source alpha over (SpanBlend), channel by
// channel, alpha included, as Blend computes them for their factors and operation.
template <int kBlend>
inline uint32_t BlendKind(uint32_t s, uint32_t d) {
  const uint32_t sa = s >> 24;
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t sc = (s >> shift) & 255, dc = (d >> shift) & 255;
    uint32_t r;
    if constexpr (kBlend == kSpanAdd) {
      r = std::min(255u, dc + DivideBy255(sc * sa));
    } else if constexpr (kBlend == kSpanSubtract) {
      const uint32_t taken = DivideBy255(sc * sa);
      r = dc > taken ? dc - taken : 0;
    } else if constexpr (kBlend == kSpanMultiply) {
      r = DivideBy255(sc * dc);
    } else {
      static_assert(kBlend == kSpanInvert);
      r = DivideBy255(sc * (255 - dc));
    }
    out |= r << shift;
  }
  return out;
}

template <int kTarget>
inline uint32_t LoadTarget(const uint8_t* row, int i) {
  if constexpr (kTarget <= 1) {
    uint32_t v;
    std::memcpy(&v, row + size_t(i) * 4, 4);
    return kTarget == 0 ? v | 0xFF000000u : v;
  } else {
    uint16_t v;
    std::memcpy(&v, row + size_t(i) * 2, 2);
    uint32_t r, g, b;
    if constexpr (kTarget == 2) {
      r = (v >> 11) & 31;
      g = (v >> 5) & 63;
      b = v & 31;
      g = (g << 2) | (g >> 4);
    } else {
      r = (v >> 10) & 31;
      g = (v >> 5) & 31;
      b = v & 31;
      g = (g << 3) | (g >> 2);
    }
    r = (r << 3) | (r >> 2);
    b = (b << 3) | (b >> 2);
    return 0xFF000000u | r << 16 | g << 8 | b;
  }
}

template <int kTarget>
inline void StoreTarget(uint8_t* row, int i, uint32_t c) {
  if constexpr (kTarget <= 1) {
    std::memcpy(row + size_t(i) * 4, &c, 4);
  } else {
    const uint32_t r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
    uint16_t v;
    if constexpr (kTarget == 2)
      v = uint16_t((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
    else
      v = uint16_t(0x8000 | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3);
    std::memcpy(row + size_t(i) * 2, &v, 2);
  }
}

// Whether storing the target's own value back (LoadTarget, then StoreTarget) leaves its bits as
// they are: always for R5G6B5 and A8R8G8B8, only with the unused bits set for the other two.
template <int kTarget>
inline bool StoresUnchanged(const uint8_t* row, int i) {
  if constexpr (kTarget == 1 || kTarget == 2) {
    return true;
  } else if constexpr (kTarget == 0) {
    return row[size_t(i) * 4 + 3] == 0xFF;
  } else {
    return (row[size_t(i) * 2 + 1] & 0x80) != 0;
  }
}

// The texel modulated channel by channel by a constant colour, its alpha by alpha >> 24 (255
// keeps the texel's own): what the stages compute for a tinted graphic, without running them.
inline uint32_t ModulateTexel(uint32_t t, uint32_t colour, uint32_t alpha) {
  auto m = [](uint32_t a, uint32_t b) { return (a * b + 127) / 255; };
  return m(t >> 24, alpha >> 24) << 24 | m((t >> 16) & 255, (colour >> 16) & 255) << 16 |
         m((t >> 8) & 255, (colour >> 8) & 255) << 8 | m(t & 255, colour & 255);
}

// One row of a 1:1 rectangle. Colour: 0 the texel itself, 1 the texel with a constant alpha,
// 2 the full stage combination, 3 the texel tinted by the diffuse colour (ModulateTexel with
// constantAlpha as the alpha). Test: 0 none, 1 alpha above p.alphaAbove, 2 the table of passing
// alphas. Blend: a SpanBlend.
template <int kColour, int kTest, int kBlend, int kTarget>
inline void PlainSpan(const Pipeline& p, const uint32_t* source, uint8_t* target, int count,
                      uint32_t diffuse, uint32_t specular, uint32_t constantAlpha) {
  if constexpr (kColour == 0 && kTest == 0 && kBlend == 0 && kTarget <= 1) {
    std::memcpy(target, source, size_t(count) * 4);
    return;
  }
  for (int i = 0; i < count; ++i) {
    uint32_t c;
    if constexpr (kColour == 0)
      c = source[i];
    else if constexpr (kColour == 1)
      c = (source[i] & 0x00FFFFFFu) | constantAlpha;
    else if constexpr (kColour == 3)
      c = ModulateTexel(source[i], diffuse, constantAlpha);
    else
      c = CombineStages(p, diffuse, specular, &source[i]);
    if constexpr (kTest == 1) {
      if constexpr (kTarget <= 1) {
        // Without branches, so the loop stays straight through a sprite's edges.
        const uint32_t keep = 0u - uint32_t(int(c >> 24) > p.alphaAbove);
        const uint32_t d = LoadTarget<kTarget>(target, i);
        uint32_t out = c;
        if constexpr (kBlend == 1) out = BlendSourceAlpha(c, d);
        if constexpr (kBlend == 2) out = Blend(p, c, d);
        if constexpr (kBlend > 2) out = BlendKind<kBlend>(c, d);
        uint32_t old;
        std::memcpy(&old, target + size_t(i) * 4, 4);
        StoreTarget<kTarget>(target, i, (out & keep) | (old & ~keep));
        continue;
      } else {
        if (int(c >> 24) <= p.alphaAbove) continue;
      }
    }
    if constexpr (kTest == 2)
      if (!p.alphaPasses[c >> 24]) continue;
    if constexpr (kBlend == 1) {
      // Glyphs and sprites are mostly fully transparent or fully opaque texels: those blend to
      // the target as it is and to the texel itself, so the arithmetic is left out for them.
      const uint32_t a = c >> 24;
      if (a == 0 && StoresUnchanged<kTarget>(target, i)) continue;
      if (a != 255) c = BlendSourceAlpha(c, LoadTarget<kTarget>(target, i));
    } else if constexpr (kBlend == 2) {
      c = Blend(p, c, LoadTarget<kTarget>(target, i));
    } else if constexpr (kBlend == kSpanAdd || kBlend == kSpanSubtract) {
      // Alpha 0 adds or takes away nothing.
      if (c >> 24 == 0 && StoresUnchanged<kTarget>(target, i)) continue;
      c = BlendKind<kBlend>(c, LoadTarget<kTarget>(target, i));
    } else if constexpr (kBlend > 2) {
      c = BlendKind<kBlend>(c, LoadTarget<kTarget>(target, i));
    }
    StoreTarget<kTarget>(target, i, c);
  }
}

}  // namespace qr::platform::gpu
