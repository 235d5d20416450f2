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

// --- SSE2

inline __m128i Div255Sse2(__m128i t) {
  t = _mm_add_epi16(t, _mm_set1_epi16(128));
  return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
}

void CopySse2(uint8_t* dest, const uint8_t* source, int count, uint32_t orMask) {
  const __m128i mask = _mm_set1_epi32(int(orMask));
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 4 * i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + 4 * i), _mm_or_si128(s, mask));
  }
  PlainRowKernels().copy(dest + 4 * i, source + 4 * i, count - i, orMask);
}

void CopyKeyedSse2(uint8_t* dest, const uint8_t* source, int count, uint32_t key, uint32_t orMask) {
  const __m128i mask = _mm_set1_epi32(int(orMask));
  const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
  const __m128i keys = _mm_set1_epi32(int(key & 0x00FFFFFFu));
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 4 * i));
    __m128i* at = reinterpret_cast<__m128i*>(dest + 4 * i);
    const __m128i hit = _mm_cmpeq_epi32(_mm_and_si128(s, colour), keys);
    const int hits = _mm_movemask_epi8(hit);
    if (hits == 0xFFFF) continue;
    __m128i out = _mm_or_si128(s, mask);
    if (hits != 0) out = _mm_or_si128(_mm_and_si128(hit, _mm_loadu_si128(at)), _mm_andnot_si128(hit, out));
    _mm_storeu_si128(at, out);
  }
  PlainRowKernels().copyKeyed(dest + 4 * i, source + 4 * i, count - i, key, orMask);
}

// Two pixels in 16-bit lanes: the blended result.
template <RowBlend::Operation kOp, RowBlend::AlphaFrom kFrom>
inline __m128i BlendHalfSse2(__m128i s, __m128i d, __m128i param) {
  const __m128i alphaLanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
  __m128i a;
  if constexpr (kFrom == RowBlend::kConstant) {
    a = param;
  } else {
    a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF);
    if constexpr (kFrom == RowBlend::kTexelTimesParam) a = Div255Sse2(_mm_mullo_epi16(a, param));
  }
  s = _mm_or_si128(_mm_andnot_si128(alphaLanes, s), _mm_and_si128(alphaLanes, a));
  if constexpr (kOp == RowBlend::kOver) {
    const __m128i inverse = _mm_sub_epi16(_mm_set1_epi16(255), a);
    return Div255Sse2(_mm_add_epi16(_mm_mullo_epi16(s, a), _mm_mullo_epi16(d, inverse)));
  } else {
    return _mm_add_epi16(d, Div255Sse2(_mm_mullo_epi16(s, a)));
  }
}

template <RowBlend::Operation kOp, RowBlend::AlphaFrom kFrom, bool kKeyed>
void BlendSse2T(uint8_t* dest, const uint8_t* source, int count, const RowBlend& how) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i param = _mm_set1_epi16(how.param);
  const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
  const __m128i keys = _mm_set1_epi32(int(how.key & 0x00FFFFFFu));
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 4 * i));
    __m128i* at = reinterpret_cast<__m128i*>(dest + 4 * i);
    __m128i hit = zero;
    if constexpr (kKeyed) {
      hit = _mm_cmpeq_epi32(_mm_and_si128(s, colour), keys);
      if (_mm_movemask_epi8(hit) == 0xFFFF) continue;
    }
    const __m128i d = _mm_loadu_si128(at);
    const __m128i low = BlendHalfSse2<kOp, kFrom>(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero), param);
    const __m128i high = BlendHalfSse2<kOp, kFrom>(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero), param);
    __m128i out = _mm_packus_epi16(low, high);
    if constexpr (kKeyed) out = _mm_or_si128(_mm_and_si128(hit, d), _mm_andnot_si128(hit, out));
    _mm_storeu_si128(at, out);
  }
  PlainRowKernels().blend(dest + 4 * i, source + 4 * i, count - i, how);
}

// --- AVX2

__attribute__((target("avx2"))) inline __m256i Div255Avx2(__m256i t) {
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
  CopySse2(dest + 4 * i, source + 4 * i, count - i, orMask);
}

__attribute__((target("avx2"))) void CopyKeyedAvx2(uint8_t* dest, const uint8_t* source, int count,
                                                    uint32_t key, uint32_t orMask) {
  const __m256i mask = _mm256_set1_epi32(int(orMask));
  const __m256i colour = _mm256_set1_epi32(0x00FFFFFF);
  const __m256i keys = _mm256_set1_epi32(int(key & 0x00FFFFFFu));
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + 4 * i));
    __m256i* at = reinterpret_cast<__m256i*>(dest + 4 * i);
    const __m256i hit = _mm256_cmpeq_epi32(_mm256_and_si256(s, colour), keys);
    const int hits = _mm256_movemask_epi8(hit);
    if (hits == -1) continue;
    __m256i out = _mm256_or_si256(s, mask);
    if (hits != 0) out = _mm256_blendv_epi8(out, _mm256_loadu_si256(at), hit);
    _mm256_storeu_si256(at, out);
  }
  CopyKeyedSse2(dest + 4 * i, source + 4 * i, count - i, key, orMask);
}

template <RowBlend::Operation kOp, RowBlend::AlphaFrom kFrom>
__attribute__((target("avx2"))) inline __m256i BlendHalfAvx2(__m256i s, __m256i d, __m256i param) {
  const __m256i alphaLanes = _mm256_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0);
  __m256i a;
  if constexpr (kFrom == RowBlend::kConstant) {
    a = param;
  } else {
    a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s, 0xFF), 0xFF);
    if constexpr (kFrom == RowBlend::kTexelTimesParam) a = Div255Avx2(_mm256_mullo_epi16(a, param));
  }
  s = _mm256_blendv_epi8(s, a, alphaLanes);
  if constexpr (kOp == RowBlend::kOver) {
    const __m256i inverse = _mm256_sub_epi16(_mm256_set1_epi16(255), a);
    return Div255Avx2(_mm256_add_epi16(_mm256_mullo_epi16(s, a), _mm256_mullo_epi16(d, inverse)));
  } else {
    return _mm256_add_epi16(d, Div255Avx2(_mm256_mullo_epi16(s, a)));
  }
}

template <RowBlend::Operation kOp, RowBlend::AlphaFrom kFrom, bool kKeyed>
__attribute__((target("avx2"))) void BlendAvx2T(uint8_t* dest, const uint8_t* source, int count,
                                                 const RowBlend& how) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i param = _mm256_set1_epi16(how.param);
  const __m256i colour = _mm256_set1_epi32(0x00FFFFFF);
  const __m256i keys = _mm256_set1_epi32(int(how.key & 0x00FFFFFFu));
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + 4 * i));
    __m256i* at = reinterpret_cast<__m256i*>(dest + 4 * i);
    __m256i hit = zero;
    if constexpr (kKeyed) {
      hit = _mm256_cmpeq_epi32(_mm256_and_si256(s, colour), keys);
      if (_mm256_movemask_epi8(hit) == -1) continue;
    }
    const __m256i d = _mm256_loadu_si256(at);
    // unpack and pack both work within 128-bit halves, so the pixel order survives.
    const __m256i low = BlendHalfAvx2<kOp, kFrom>(_mm256_unpacklo_epi8(s, zero), _mm256_unpacklo_epi8(d, zero), param);
    const __m256i high = BlendHalfAvx2<kOp, kFrom>(_mm256_unpackhi_epi8(s, zero), _mm256_unpackhi_epi8(d, zero), param);
    __m256i out = _mm256_packus_epi16(low, high);
    if constexpr (kKeyed) out = _mm256_blendv_epi8(out, d, hit);
    _mm256_storeu_si256(at, out);
  }
  BlendSse2T<kOp, kFrom, kKeyed>(dest + 4 * i, source + 4 * i, count - i, how);
}

// --- Choosing the instantiation.

using BlendRow = void (*)(uint8_t*, const uint8_t*, int, const RowBlend&);

template <template <RowBlend::Operation, RowBlend::AlphaFrom, bool> class Pick>
void Dispatch(uint8_t* dest, const uint8_t* source, int count, const RowBlend& how) {
  static const BlendRow table[2][3][2] = {
      {{Pick<RowBlend::kOver, RowBlend::kTexel, false>::f, Pick<RowBlend::kOver, RowBlend::kTexel, true>::f},
       {Pick<RowBlend::kOver, RowBlend::kTexelTimesParam, false>::f, Pick<RowBlend::kOver, RowBlend::kTexelTimesParam, true>::f},
       {Pick<RowBlend::kOver, RowBlend::kConstant, false>::f, Pick<RowBlend::kOver, RowBlend::kConstant, true>::f}},
      {{Pick<RowBlend::kAdd, RowBlend::kTexel, false>::f, Pick<RowBlend::kAdd, RowBlend::kTexel, true>::f},
       {Pick<RowBlend::kAdd, RowBlend::kTexelTimesParam, false>::f, Pick<RowBlend::kAdd, RowBlend::kTexelTimesParam, true>::f},
       {Pick<RowBlend::kAdd, RowBlend::kConstant, false>::f, Pick<RowBlend::kAdd, RowBlend::kConstant, true>::f}},
  };
  table[how.operation == RowBlend::kAdd][how.alphaFrom][how.keyed](dest, source, count, how);
}

template <RowBlend::Operation kOp, RowBlend::AlphaFrom kFrom, bool kKeyed>
struct PickSse2 {
  static constexpr BlendRow f = BlendSse2T<kOp, kFrom, kKeyed>;
};
template <RowBlend::Operation kOp, RowBlend::AlphaFrom kFrom, bool kKeyed>
struct PickAvx2 {
  static constexpr BlendRow f = BlendAvx2T<kOp, kFrom, kKeyed>;
};

const RowKernels kSse2{"sse2", CopySse2, CopyKeyedSse2, Dispatch<PickSse2>};
const RowKernels kAvx2{"avx2", CopyAvx2, CopyKeyedAvx2, Dispatch<PickAvx2>};

}  // namespace

const RowKernels* Sse2RowKernels() { return &kSse2; }

const RowKernels* Avx2RowKernels() {
  static const bool available = __builtin_cpu_supports("avx2");
  return available ? &kAvx2 : nullptr;
}

}  // namespace qr::graphics

#else

namespace qr::graphics {

const RowKernels* Sse2RowKernels() { return nullptr; }
const RowKernels* Avx2RowKernels() { return nullptr; }

}  // namespace qr::graphics

#endif
