// SSE2 (4 pixels a step) and AVX2 (8 pixels a step) versions of the hot rows. Channels are
// widened to 16-bit lanes; x * a / 255 rounded to nearest is (t + (t >> 8)) >> 8 with
// t = x * a + 128, the same value the plain rows read from their tables. The last few pixels of a
// row go through the plain rows. AVX2 functions carry their own target attribute, so the rest of
// the program stays runnable on processors without it.
#include "graphics/memory_blit_rows.h"

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))

#include <immintrin.h>

namespace qr::graphics {

namespace {

// Copies may finish with one vector that overlaps the previous one (writing the same values
// again) instead of a scalar tail, unless source and destination share bytes.
inline bool Disjoint(const uint8_t* dest, const uint8_t* source, int count) {
  // True when the two byte ranges of count pixels share no byte.
  const size_t bytes = size_t(count) * 4;
  return dest + bytes <= source || source + bytes <= dest;
}

// Copies count (below kPixels, a power of two) units of kUnit bytes in pieces of fixed size,
// which the compiler turns into plain moves instead of a library call.
template <int kPixels, int kUnit>
inline void CopyShort(uint8_t* to, const uint8_t* from, int count) {
  // Breaks count into its binary pieces from the largest down. For example, kPixels 8 and count 7
  // copy 4, then 2, then 1 unit.
  for (int piece = kPixels / 2; piece >= 1; piece /= 2)
    if (count & piece) {
      std::memcpy(to, from, size_t(piece) * kUnit);
      to += piece * kUnit;
      from += piece * kUnit;
    }
}

// The last pixels of a row (fewer than one step) through one more step on copies padded to the
// step's width, so that rows of any length run at vector speed. Each lane is computed alone, so
// whatever the padding holds changes nothing that is kept; the source's padding is zero, so
// that no decision depends on stale bytes.
template <int kPixels, int kDestBytes, typename Step>
inline void PaddedStep(uint8_t* dest, const uint8_t* source, int count, Step step) {
  // For example, with kPixels 8 and count 3, three pixels are copied in, one full step runs on
  // eight lanes, and three pixels are copied back.
  alignas(32) uint8_t from[kPixels * 4] = {};
  // The destination padding is left uninitialised because its lanes are never copied back.
  alignas(32) uint8_t to[kPixels * kDestBytes];
  CopyShort<kPixels, 4>(from, source, count);
  CopyShort<kPixels, kDestBytes>(to, dest, count);
  step(to, from);
  CopyShort<kPixels, kDestBytes>(dest, to, count);
}

// --- SSE2

inline __m128i Div255Sse2(__m128i t) {
  // With t at most 255 * 255 + 128 = 65153, t + (t >> 8) is at most 65407 and still fits an
  // unsigned 16-bit lane. For example, 255 * 255 gives (65153 + 254) >> 8 = 255.
  t = _mm_add_epi16(t, _mm_set1_epi16(128));
  return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
}

void CopySse2(uint8_t* dest, const uint8_t* source, int count, uint32_t orMask) {
  const __m128i mask = _mm_set1_epi32(int(orMask));
  int i = 0;
  // Four pixels per vector, with unaligned loads and stores.
  for (; i + 4 <= count; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 4 * i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + 4 * i), _mm_or_si128(s, mask));
  }
  // For count 7, the loop covers pixels 0 to 3, then pixels 3 to 6 are copied as one vector,
  // writing pixel 3 again with the value it already has. The ranges must be disjoint, or an
  // earlier store could change bytes that this last load reads.
  if (i < count && count >= 4 && Disjoint(dest, source, count)) {
    const int last = count - 4;
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 4 * last));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + 4 * last), _mm_or_si128(s, mask));
    return;
  }
  // Rows of fewer than four pixels, and overlapping rows, finish their last count - i pixels
  // through the plain copy.
  PlainRowKernels().copy(dest + 4 * i, source + 4 * i, count - i, orMask);
}

void CopyKeyedSse2(uint8_t* dest, const uint8_t* source, int count, uint32_t key, uint32_t orMask) {
  const __m128i mask = _mm_set1_epi32(int(orMask));
  const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
  const __m128i keys = _mm_set1_epi32(int(key & 0x00FFFFFFu));
  auto step = [&](int i) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 4 * i));
    __m128i* at = reinterpret_cast<__m128i*>(dest + 4 * i);
    // Each 32-bit lane becomes all ones where the pixel's colour equals the key.
    const __m128i hit = _mm_cmpeq_epi32(_mm_and_si128(s, colour), keys);
    const int hits = _mm_movemask_epi8(hit);
    // When all four pixels are keyed, there is nothing to store.
    if (hits == 0xFFFF) return;
    __m128i out = _mm_or_si128(s, mask);
    // When keyed and other pixels are mixed, keyed lanes take the destination's current value and
    // the others take the copied pixel.
    if (hits != 0) out = _mm_or_si128(_mm_and_si128(hit, _mm_loadu_si128(at)), _mm_andnot_si128(hit, out));
    _mm_storeu_si128(at, out);
  };
  int i = 0;
  for (; i + 4 <= count; i += 4) step(i);
  // The overlapping last step repeats pixels already done with the same outcome: keyed ones keep
  // the destination, and the others get the same source value again.
  if (i < count && count >= 4 && Disjoint(dest, source, count)) {
    step(count - 4);
    return;
  }
  PlainRowKernels().copyKeyed(dest + 4 * i, source + 4 * i, count - i, key, orMask);
}

// Two pixels in 16-bit lanes: the blended result.
template <RowBlend::Operation kOp, RowBlend::AlphaFrom kFrom>
inline __m128i BlendHalfSse2(__m128i s, __m128i d, __m128i param) {
  // Lanes 3 and 7 hold the two pixels' alpha, since each pixel occupies four lanes in the order B,
  // G, R, A.
  const __m128i alphaLanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
  __m128i a;
  if constexpr (kFrom == RowBlend::kConstant) {
    a = param;
  } else {
    // Broadcasts lane 3 over lanes 0 to 3 and lane 7 over lanes 4 to 7, so every channel of a
    // pixel is multiplied by that pixel's own alpha.
    a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF);
    if constexpr (kFrom == RowBlend::kTexelTimesParam) a = Div255Sse2(_mm_mullo_epi16(a, param));
  }
  // The source's alpha lanes take a, so the destination's alpha is blended like the colours.
  s = _mm_or_si128(_mm_andnot_si128(alphaLanes, s), _mm_and_si128(alphaLanes, a));
  if constexpr (kOp == RowBlend::kOver) {
    const __m128i inverse = _mm_sub_epi16(_mm_set1_epi16(255), a);
    // s * a + d * (255 - a) is at most 65025, so it fits a lane as an unsigned value. The
    // additions wrap modulo 2^16, and the logical shifts in Div255Sse2 read the result as
    // unsigned.
    return Div255Sse2(_mm_add_epi16(_mm_mullo_epi16(s, a), _mm_mullo_epi16(d, inverse)));
  } else {
    // Sums can reach 510; the saturating pack that follows clamps them to 255.
    return _mm_add_epi16(d, Div255Sse2(_mm_mullo_epi16(s, a)));
  }
}

template <RowBlend::Operation kOp, RowBlend::AlphaFrom kFrom, bool kKeyed>
void BlendSse2T(uint8_t* dest, const uint8_t* source, int count, const RowBlend& how) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i param = _mm_set1_epi16(how.param);
  const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
  const __m128i keys = _mm_set1_epi32(int(how.key & 0x00FFFFFFu));
  auto step = [&](uint8_t* to, const uint8_t* from) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    __m128i* at = reinterpret_cast<__m128i*>(to);
    // hit stays zero when unkeyed, and the select below is compiled out.
    __m128i hit = zero;
    if constexpr (kKeyed) {
      hit = _mm_cmpeq_epi32(_mm_and_si128(s, colour), keys);
      // When all four pixels are keyed, the destination is not even loaded.
      if (_mm_movemask_epi8(hit) == 0xFFFF) return;
    }
    const __m128i d = _mm_loadu_si128(at);
    const __m128i low = BlendHalfSse2<kOp, kFrom>(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero), param);
    const __m128i high = BlendHalfSse2<kOp, kFrom>(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero), param);
    // packus also clamps the kAdd sums that exceed 255.
    __m128i out = _mm_packus_epi16(low, high);
    // Keyed pixels keep all four destination bytes, alpha included.
    if constexpr (kKeyed) out = _mm_or_si128(_mm_and_si128(hit, d), _mm_andnot_si128(hit, out));
    _mm_storeu_si128(at, out);
  };
  int i = 0;
  for (; i + 4 <= count; i += 4) step(dest + 4 * i, source + 4 * i);
  // The 1 to 3 leftover pixels run one full step on padded copies.
  if (i < count) PaddedStep<4, 4>(dest + 4 * i, source + 4 * i, count - i, step);
}

// --- AVX2

__attribute__((target("avx2"))) inline __m256i Div255Avx2(__m256i t) {
  // The same rounding as Div255Sse2, on sixteen lanes at a time.
  t = _mm256_add_epi16(t, _mm256_set1_epi16(128));
  return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8);
}

__attribute__((target("avx2"))) void CopyAvx2(uint8_t* dest, const uint8_t* source, int count,
                                               uint32_t orMask) {
  const __m256i mask = _mm256_set1_epi32(int(orMask));
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + 4 * i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest + 4 * i), _mm256_or_si256(s, mask));
  }
  // The same overlapping last vector as in CopySse2, for counts of 8 or more.
  if (i < count && count >= 8 && Disjoint(dest, source, count)) {
    const int last = count - 8;
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + 4 * last));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest + 4 * last), _mm256_or_si256(s, mask));
    return;
  }
  // The remaining pixels go through the SSE2 copy, which may in turn use its own overlapping
  // vector or the plain row.
  CopySse2(dest + 4 * i, source + 4 * i, count - i, orMask);
}

__attribute__((target("avx2"))) void CopyKeyedAvx2(uint8_t* dest, const uint8_t* source, int count,
                                                    uint32_t key, uint32_t orMask) {
  const __m256i mask = _mm256_set1_epi32(int(orMask));
  const __m256i colour = _mm256_set1_epi32(0x00FFFFFF);
  const __m256i keys = _mm256_set1_epi32(int(key & 0x00FFFFFFu));
  auto step = [&](int i) __attribute__((target("avx2"))) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + 4 * i));
    __m256i* at = reinterpret_cast<__m256i*>(dest + 4 * i);
    const __m256i hit = _mm256_cmpeq_epi32(_mm256_and_si256(s, colour), keys);
    const int hits = _mm256_movemask_epi8(hit);
    // movemask returns -1 when all 32 bytes are set, meaning all eight pixels are keyed.
    if (hits == -1) return;
    __m256i out = _mm256_or_si256(s, mask);
    // blendv takes the destination's bytes wherever hit is set.
    if (hits != 0) out = _mm256_blendv_epi8(out, _mm256_loadu_si256(at), hit);
    _mm256_storeu_si256(at, out);
  };
  int i = 0;
  for (; i + 8 <= count; i += 8) step(i);
  if (i < count && count >= 8 && Disjoint(dest, source, count)) {
    step(count - 8);
    return;
  }
  // The remaining pixels go through the SSE2 keyed copy.
  CopyKeyedSse2(dest + 4 * i, source + 4 * i, count - i, key, orMask);
}

template <RowBlend::Operation kOp, RowBlend::AlphaFrom kFrom>
__attribute__((target("avx2"))) inline __m256i BlendHalfAvx2(__m256i s, __m256i d, __m256i param) {
  // These are lanes 3, 7, 11 and 15, one alpha lane per pixel.
  const __m256i alphaLanes = _mm256_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0);
  __m256i a;
  if constexpr (kFrom == RowBlend::kConstant) {
    a = param;
  } else {
    a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s, 0xFF), 0xFF);
    if constexpr (kFrom == RowBlend::kTexelTimesParam) a = Div255Avx2(_mm256_mullo_epi16(a, param));
  }
  // blendv tests the top bit of each byte. Both bytes of an alpha lane are 0xFF, so the whole
  // 16-bit lane takes a.
  s = _mm256_blendv_epi8(s, a, alphaLanes);
  if constexpr (kOp == RowBlend::kOver) {
    const __m256i inverse = _mm256_sub_epi16(_mm256_set1_epi16(255), a);
    return Div255Avx2(_mm256_add_epi16(_mm256_mullo_epi16(s, a), _mm256_mullo_epi16(d, inverse)));
  } else {
    return _mm256_add_epi16(d, Div255Avx2(_mm256_mullo_epi16(s, a)));
  }
}

// Eight source pixels (0xAARRGGBB words) onto eight 32-bit pixels.
template <RowBlend::Operation kOp, RowBlend::AlphaFrom kFrom, bool kKeyed>
__attribute__((target("avx2"), always_inline)) inline void BlendEightAvx2(uint8_t* to, __m256i s, const RowBlend& how) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i param = _mm256_set1_epi16(how.param);
  const __m256i colour = _mm256_set1_epi32(0x00FFFFFF);
  const __m256i keys = _mm256_set1_epi32(int(how.key & 0x00FFFFFFu));
  __m256i* at = reinterpret_cast<__m256i*>(to);
  __m256i hit = zero;
  if constexpr (kKeyed) {
    hit = _mm256_cmpeq_epi32(_mm256_and_si256(s, colour), keys);
    if (_mm256_movemask_epi8(hit) == -1) return;
  }
  const __m256i d = _mm256_loadu_si256(at);
  // unpack and pack both work within 128-bit halves, so the pixel order survives.
  const __m256i low = BlendHalfAvx2<kOp, kFrom>(_mm256_unpacklo_epi8(s, zero), _mm256_unpacklo_epi8(d, zero), param);
  const __m256i high = BlendHalfAvx2<kOp, kFrom>(_mm256_unpackhi_epi8(s, zero), _mm256_unpackhi_epi8(d, zero), param);
  __m256i out = _mm256_packus_epi16(low, high);
  // Keyed pixels keep all four destination bytes.
  if constexpr (kKeyed) out = _mm256_blendv_epi8(out, d, hit);
  _mm256_storeu_si256(at, out);
}

template <RowBlend::Operation kOp, RowBlend::AlphaFrom kFrom, bool kKeyed>
__attribute__((target("avx2"))) void BlendAvx2T(uint8_t* dest, const uint8_t* source, int count,
                                                 const RowBlend& how) {
  // The lambda takes pointers so that PaddedStep can run it on its local copies.
  auto step = [&](uint8_t* to, const uint8_t* from) __attribute__((target("avx2"))) {
    BlendEightAvx2<kOp, kFrom, kKeyed>(to, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from)), how);
  };
  int i = 0;
  for (; i + 8 <= count; i += 8) step(dest + 4 * i, source + 4 * i);
  // The 1 to 7 leftover pixels use one padded step.
  if (i < count) PaddedStep<8, 4>(dest + 4 * i, source + 4 * i, count - i, step);
}

// --- 32-bit sources onto R5G6B5: channels in planar 16-bit lanes, eight pixels a step (SSE2)
// or sixteen (AVX2).

template <RowBlend::Operation kOp>
inline __m128i BlendChannelSse2(__m128i s, __m128i d, __m128i a) {
  if constexpr (kOp == RowBlend::kOver) {
    const __m128i inverse = _mm_sub_epi16(_mm_set1_epi16(255), a);
    return Div255Sse2(_mm_add_epi16(_mm_mullo_epi16(s, a), _mm_mullo_epi16(d, inverse)));
  } else {
    // Results here are packed by shifts rather than by a saturating pack, so kAdd clamps
    // explicitly. Sums up to 510 fit signed 16-bit lanes, so the signed min is exact.
    return _mm_min_epi16(_mm_add_epi16(d, Div255Sse2(_mm_mullo_epi16(s, a))), _mm_set1_epi16(255));
  }
}

template <RowBlend::Operation kOp, RowBlend::AlphaFrom kFrom, bool kKeyed>
void Blend565Sse2T(uint8_t* dest, const uint8_t* source, int count, const RowBlend& how) {
  const __m128i param = _mm_set1_epi16(how.param);
  const __m128i low = _mm_set1_epi32(0xFF);
  const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
  const __m128i keys = _mm_set1_epi32(int(how.key & 0x00FFFFFFu));
  // Masks for the 5-bit blue and red fields and the 6-bit green field of R5G6B5.
  const __m128i five = _mm_set1_epi16(31), six = _mm_set1_epi16(63);
  auto step = [&](uint8_t* to, const uint8_t* from) {
    // Eight source pixels (32 bytes) are matched against eight 16-bit destination pixels (16
    // bytes).
    const __m128i s0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i s1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16));
    __m128i hit = _mm_setzero_si128();
    if constexpr (kKeyed) {
      // packs turns each 32-bit all-ones or zero result into one 16-bit lane, lining the key mask
      // up with the destination pixels.
      hit = _mm_packs_epi32(_mm_cmpeq_epi32(_mm_and_si128(s0, colour), keys),
                            _mm_cmpeq_epi32(_mm_and_si128(s1, colour), keys));
      if (_mm_movemask_epi8(hit) == 0xFFFF) return;
    }
    // Each channel is masked to 0 to 255 before packing, so the signed saturation of packs never
    // changes it.
    const __m128i b = _mm_packs_epi32(_mm_and_si128(s0, low), _mm_and_si128(s1, low));
    const __m128i g = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(s0, 8), low),
                                      _mm_and_si128(_mm_srli_epi32(s1, 8), low));
    const __m128i r = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(s0, 16), low),
                                      _mm_and_si128(_mm_srli_epi32(s1, 16), low));
    __m128i a;
    if constexpr (kFrom == RowBlend::kConstant) {
      a = param;
    } else {
      // Shifting right by 24 leaves 0 to 255, which also packs unchanged.
      a = _mm_packs_epi32(_mm_srli_epi32(s0, 24), _mm_srli_epi32(s1, 24));
      if constexpr (kFrom == RowBlend::kTexelTimesParam) a = Div255Sse2(_mm_mullo_epi16(a, param));
    }
    __m128i* at = reinterpret_cast<__m128i*>(to);
    const __m128i d = _mm_loadu_si128(at);
    // Red is the top five bits, so the shift alone isolates it.
    __m128i dr = _mm_srli_epi16(d, 11);
    __m128i dg = _mm_and_si128(_mm_srli_epi16(d, 5), six);
    __m128i db = _mm_and_si128(d, five);
    // Widening repeats the top bits. For example, red 31 becomes 248 | 7 = 255, and red 16 becomes
    // 128 | 4 = 132. Green uses shifts of 2 and 4 for its six bits.
    dr = _mm_or_si128(_mm_slli_epi16(dr, 3), _mm_srli_epi16(dr, 2));
    dg = _mm_or_si128(_mm_slli_epi16(dg, 2), _mm_srli_epi16(dg, 4));
    db = _mm_or_si128(_mm_slli_epi16(db, 3), _mm_srli_epi16(db, 2));
    const __m128i outR = BlendChannelSse2<kOp>(r, dr, a);
    const __m128i outG = BlendChannelSse2<kOp>(g, dg, a);
    const __m128i outB = BlendChannelSse2<kOp>(b, db, a);
    // Narrowing drops the low bits: red and blue keep their top five, and green keeps its top six.
    __m128i out = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_srli_epi16(outR, 3), 11),
                                            _mm_slli_epi16(_mm_srli_epi16(outG, 2), 5)),
                               _mm_srli_epi16(outB, 3));
    // Keyed pixels keep their stored 16-bit value.
    if constexpr (kKeyed) out = _mm_or_si128(_mm_and_si128(hit, d), _mm_andnot_si128(hit, out));
    _mm_storeu_si128(at, out);
  };
  int i = 0;
  for (; i + 8 <= count; i += 8) step(dest + 2 * i, source + 4 * i);
  // PaddedStep<8, 2> pads the 32-bit source and the 16-bit destination separately for the 1 to 7
  // leftover pixels.
  if (i < count) PaddedStep<8, 2>(dest + 2 * i, source + 4 * i, count - i, step);
}

template <RowBlend::Operation kOp>
__attribute__((target("avx2"))) inline __m256i BlendChannelAvx2(__m256i s, __m256i d, __m256i a) {
  if constexpr (kOp == RowBlend::kOver) {
    const __m256i inverse = _mm256_sub_epi16(_mm256_set1_epi16(255), a);
    return Div255Avx2(_mm256_add_epi16(_mm256_mullo_epi16(s, a), _mm256_mullo_epi16(d, inverse)));
  } else {
    return _mm256_min_epi16(_mm256_add_epi16(d, Div255Avx2(_mm256_mullo_epi16(s, a))),
                            _mm256_set1_epi16(255));
  }
}

// packs works within 128-bit halves; this puts the sixteen lanes back in pixel order.
__attribute__((target("avx2"))) inline __m256i PackInOrderAvx2(__m256i a, __m256i b) {
  // 0xD8 selects 64-bit quarters 0, 2, 1 and 3. The pack yields a0-3, b0-3, a4-7, b4-7, and the
  // permute turns this into a0-7, b0-7.
  return _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8);
}

// Sixteen source pixels (s0, s1: eight 0xAARRGGBB words each) onto sixteen R5G6B5 pixels.
template <RowBlend::Operation kOp, RowBlend::AlphaFrom kFrom, bool kKeyed>
__attribute__((target("avx2"), always_inline)) inline void Blend565SixteenAvx2(uint8_t* to, __m256i s0, __m256i s1,
                                                                              const RowBlend& how) {
  const __m256i param = _mm256_set1_epi16(how.param);
  const __m256i low = _mm256_set1_epi32(0xFF);
  const __m256i colour = _mm256_set1_epi32(0x00FFFFFF);
  const __m256i keys = _mm256_set1_epi32(int(how.key & 0x00FFFFFFu));
  const __m256i five = _mm256_set1_epi16(31), six = _mm256_set1_epi16(63);
  __m256i hit = _mm256_setzero_si256();
  if constexpr (kKeyed) {
    // The key masks go through the same reordering as the channels, so lane k matches pixel k.
    hit = PackInOrderAvx2(_mm256_cmpeq_epi32(_mm256_and_si256(s0, colour), keys),
                          _mm256_cmpeq_epi32(_mm256_and_si256(s1, colour), keys));
    if (_mm256_movemask_epi8(hit) == -1) return;
  }
  const __m256i b = PackInOrderAvx2(_mm256_and_si256(s0, low), _mm256_and_si256(s1, low));
  const __m256i g = PackInOrderAvx2(_mm256_and_si256(_mm256_srli_epi32(s0, 8), low),
                                    _mm256_and_si256(_mm256_srli_epi32(s1, 8), low));
  const __m256i r = PackInOrderAvx2(_mm256_and_si256(_mm256_srli_epi32(s0, 16), low),
                                    _mm256_and_si256(_mm256_srli_epi32(s1, 16), low));
  __m256i a;
  if constexpr (kFrom == RowBlend::kConstant) {
    a = param;
  } else {
    a = PackInOrderAvx2(_mm256_srli_epi32(s0, 24), _mm256_srli_epi32(s1, 24));
    if constexpr (kFrom == RowBlend::kTexelTimesParam) a = Div255Avx2(_mm256_mullo_epi16(a, param));
  }
  __m256i* at = reinterpret_cast<__m256i*>(to);
  // Sixteen R5G6B5 pixels fill one 256-bit vector.
  const __m256i d = _mm256_loadu_si256(at);
  __m256i dr = _mm256_srli_epi16(d, 11);
  __m256i dg = _mm256_and_si256(_mm256_srli_epi16(d, 5), six);
  __m256i db = _mm256_and_si256(d, five);
  dr = _mm256_or_si256(_mm256_slli_epi16(dr, 3), _mm256_srli_epi16(dr, 2));
  dg = _mm256_or_si256(_mm256_slli_epi16(dg, 2), _mm256_srli_epi16(dg, 4));
  db = _mm256_or_si256(_mm256_slli_epi16(db, 3), _mm256_srli_epi16(db, 2));
  const __m256i outR = BlendChannelAvx2<kOp>(r, dr, a);
  const __m256i outG = BlendChannelAvx2<kOp>(g, dg, a);
  const __m256i outB = BlendChannelAvx2<kOp>(b, db, a);
  __m256i out = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi16(_mm256_srli_epi16(outR, 3), 11),
                                                _mm256_slli_epi16(_mm256_srli_epi16(outG, 2), 5)),
                                _mm256_srli_epi16(outB, 3));
  if constexpr (kKeyed) out = _mm256_blendv_epi8(out, d, hit);
  _mm256_storeu_si256(at, out);
}

template <RowBlend::Operation kOp, RowBlend::AlphaFrom kFrom, bool kKeyed>
__attribute__((target("avx2"))) void Blend565Avx2T(uint8_t* dest, const uint8_t* source, int count,
                                                    const RowBlend& how) {
  auto step = [&](uint8_t* to, const uint8_t* from) __attribute__((target("avx2"))) {
    Blend565SixteenAvx2<kOp, kFrom, kKeyed>(to, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from)),
                                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 32)), how);
  };
  int i = 0;
  for (; i + 16 <= count; i += 16) step(dest + 2 * i, source + 4 * i);
  // The 1 to 15 leftover pixels use one padded step of sixteen.
  if (i < count) PaddedStep<16, 2>(dest + 2 * i, source + 4 * i, count - i, step);
}

// --- Rows whose source pixels are gathered from a picture as they are blended.

// Eight consecutive samples of a SampledRow: lane k is sample i + k.
struct SampleLanes {
  const SampledRow& row;
  __m256i laneU, laneV, pitch;
  __attribute__((target("avx2"))) explicit SampleLanes(const SampledRow& r) : row(r) {
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    // Lane k's offset from sample i is k * step, which is the same for every step of the row.
    laneU = _mm256_mullo_epi32(lanes, _mm256_set1_epi32(r.stepU));
    laneV = _mm256_mullo_epi32(lanes, _mm256_set1_epi32(r.stepV));
    pitch = _mm256_set1_epi32(r.pitchPixels);
  }
  __attribute__((target("avx2"), always_inline)) __m256i Index(int i) const {
    // Every sample of the row lies inside the picture, so each coordinate fits 31 bits.
    const __m256i us = _mm256_add_epi32(_mm256_set1_epi32(int32_t(row.u + int64_t(i) * row.stepU)), laneU);
    const __m256i vs = _mm256_add_epi32(_mm256_set1_epi32(int32_t(row.v + int64_t(i) * row.stepV)), laneV);
    // The arithmetic shift drops the 18 fraction bits, leaving whole columns and rows. The gather
    // index is row * pitchPixels + column, read with a scale of 4 bytes.
    return _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(vs, kSampledRowFractionBits), pitch),
                            _mm256_srai_epi32(us, kSampledRowFractionBits));
  }
  __attribute__((target("avx2"), always_inline)) __m256i Eight(int i) const {
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(row.pixels), Index(i), 4);
  }
  // Samples i ... i + n - 1 (n below 8); the other lanes are zero and read nothing.
  __attribute__((target("avx2"), always_inline)) __m256i First(int i, int n) const {
    // Lane k is active when k < n; for example, n = 3 activates lanes 0, 1 and 2.
    const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    // Inactive lanes keep the zero source and are not read, so no address past the row's last
    // sample is touched.
    return _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), reinterpret_cast<const int*>(row.pixels), Index(i),
                                       mask, 4);
  }
};

template <RowBlend::Operation kOp, RowBlend::AlphaFrom kFrom, bool kKeyed>
__attribute__((target("avx2"))) void BlendSampled565Avx2T(uint8_t* dest, const SampledRow& row, int count,
                                                           const RowBlend& how) {
  const SampleLanes lanes(row);
  int i = 0;
  // Two gathers of eight samples feed each sixteen-pixel step.
  for (; i + 16 <= count; i += 16)
    Blend565SixteenAvx2<kOp, kFrom, kKeyed>(dest + 2 * i, lanes.Eight(i), lanes.Eight(i + 8), how);
  const int rest = count - i;
  if (rest == 0) return;
  // For rest 11, s0 is a full gather of eight and s1 a masked gather of three. For rest 5, s0 is a
  // masked gather of five and s1 is zero.
  const __m256i s0 = rest >= 8 ? lanes.Eight(i) : lanes.First(i, rest);
  const __m256i s1 = rest > 8 ? lanes.First(i + 8, rest - 8) : _mm256_setzero_si256();
  // The leftover pixels are blended in this local buffer. Lanes past rest are never copied back,
  // so what they hold does not matter.
  alignas(32) uint8_t to[32];
  CopyShort<16, 2>(to, dest + 2 * i, rest);
  Blend565SixteenAvx2<kOp, kFrom, kKeyed>(to, s0, s1, how);
  CopyShort<16, 2>(dest + 2 * i, to, rest);
}

template <RowBlend::Operation kOp, RowBlend::AlphaFrom kFrom, bool kKeyed>
__attribute__((target("avx2"))) void BlendSampledAvx2T(uint8_t* dest, const SampledRow& row, int count,
                                                        const RowBlend& how) {
  const SampleLanes lanes(row);
  int i = 0;
  // Eight samples per step, blended by the same code as BlendAvx2T.
  for (; i + 8 <= count; i += 8) BlendEightAvx2<kOp, kFrom, kKeyed>(dest + 4 * i, lanes.Eight(i), how);
  const int rest = count - i;
  if (rest == 0) return;
  alignas(32) uint8_t to[32];
  CopyShort<8, 4>(to, dest + 4 * i, rest);
  // At most seven samples remain here, read by one masked gather.
  BlendEightAvx2<kOp, kFrom, kKeyed>(to, lanes.First(i, rest), how);
  CopyShort<8, 4>(dest + 4 * i, to, rest);
}

// Adapters that give PickRowBlend one instantiation per setting for the sampled blends, onto
// 32-bit and onto R5G6B5 rows.
template <RowBlend::Operation kOp, RowBlend::AlphaFrom kFrom, bool kKeyed>
struct PickSampledAvx2 {
  static constexpr SampledBlendFunction f = BlendSampledAvx2T<kOp, kFrom, kKeyed>;
};
template <RowBlend::Operation kOp, RowBlend::AlphaFrom kFrom, bool kKeyed>
struct PickSampled565Avx2 {
  static constexpr SampledBlendFunction f = BlendSampled565Avx2T<kOp, kFrom, kKeyed>;
};

// --- Choosing the instantiation.

template <RowBlend::Operation kOp, RowBlend::AlphaFrom kFrom, bool kKeyed>
struct PickSse2 {
  static constexpr RowBlendFunction f = BlendSse2T<kOp, kFrom, kKeyed>;
};
template <RowBlend::Operation kOp, RowBlend::AlphaFrom kFrom, bool kKeyed>
struct PickAvx2 {
  static constexpr RowBlendFunction f = BlendAvx2T<kOp, kFrom, kKeyed>;
};
template <RowBlend::Operation kOp, RowBlend::AlphaFrom kFrom, bool kKeyed>
struct PickSse2To565 {
  static constexpr RowBlendFunction f = Blend565Sse2T<kOp, kFrom, kKeyed>;
};
template <RowBlend::Operation kOp, RowBlend::AlphaFrom kFrom, bool kKeyed>
struct PickAvx2To565 {
  static constexpr RowBlendFunction f = Blend565Avx2T<kOp, kFrom, kKeyed>;
};

// Each set's blend entries dispatch once per call to the instantiation for that row's settings.
const RowKernels kSse2{"sse2", CopySse2, CopyKeyedSse2, DispatchRowBlend<PickSse2>,
                      DispatchRowBlend<PickSse2To565>};
const RowKernels kAvx2{"avx2", CopyAvx2, CopyKeyedAvx2, DispatchRowBlend<PickAvx2>,
                      DispatchRowBlend<PickAvx2To565>};

}  // namespace

// This code is built with SSE2 enabled, so the set is offered without a run-time check.
const RowKernels* Sse2RowKernels() { return &kSse2; }

SampledBlendFunction Avx2SampledBlend(bool dest565, const RowBlend& how) {
  // Sampled blends exist only in the AVX2 set, so the result is null where AVX2 is not available.
  if (!Avx2RowKernels()) return nullptr;
  // Selects from the table of twelve by operation, alpha source and key.
  return dest565 ? PickRowBlend<SampledBlendFunction, PickSampled565Avx2>(how)
                 : PickRowBlend<SampledBlendFunction, PickSampledAvx2>(how);
}

const RowKernels* Avx2RowKernels() {
  // Checked once, on the first call, through the compiler's processor-feature query.
  static const bool available = __builtin_cpu_supports("avx2");
  return available ? &kAvx2 : nullptr;
}

}  // namespace qr::graphics

#else

namespace qr::graphics {

// Builds without SSE2, or not for x86, offer no vector sets, so ActiveRowKernels uses the plain
// set.
const RowKernels* Sse2RowKernels() { return nullptr; }
const RowKernels* Avx2RowKernels() { return nullptr; }
SampledBlendFunction Avx2SampledBlend(bool, const RowBlend&) { return nullptr; }

}  // namespace qr::graphics

#endif
