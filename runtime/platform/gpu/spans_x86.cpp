#include "platform/gpu/spans_x86.h"


#include "platform/gpu/span_pixels.h"

#if defined(__x86_64__) || (defined(__i386__) && defined(__SSE2__))
#include <immintrin.h>

namespace qr::platform::gpu::x86 {

// The span of one rectangle is also the inner loop of the spans that draw many sprites a call.
#define QR_SPAN_INLINE inline __attribute__((always_inline))

namespace sse2 {
#define QR_SPAN_TARGET __attribute__((always_inline))
using V = __m128i;
constexpr int kLanes = 4;
QR_SPAN_TARGET inline V Load(const void* p) { return _mm_loadu_si128(static_cast<const V*>(p)); }
QR_SPAN_TARGET inline void Store(void* p, V v) { _mm_storeu_si128(static_cast<V*>(p), v); }
QR_SPAN_TARGET inline V Set1(uint32_t v) { return _mm_set1_epi32(int(v)); }
QR_SPAN_TARGET inline V And(V a, V b) { return _mm_and_si128(a, b); }
QR_SPAN_TARGET inline V Or(V a, V b) { return _mm_or_si128(a, b); }
QR_SPAN_TARGET inline V AndNot(V a, V b) { return _mm_andnot_si128(a, b); }  // ~a & b
QR_SPAN_TARGET inline V Add16(V a, V b) { return _mm_add_epi16(a, b); }
QR_SPAN_TARGET inline V Sub16(V a, V b) { return _mm_sub_epi16(a, b); }
QR_SPAN_TARGET inline V Mul16(V a, V b) { return _mm_mullo_epi16(a, b); }
QR_SPAN_TARGET inline V MulHi16(V a, V b) { return _mm_mulhi_epu16(a, b); }
QR_SPAN_TARGET inline V CmpGt32(V a, V b) { return _mm_cmpgt_epi32(a, b); }
QR_SPAN_TARGET inline V AddSaturate8(V a, V b) { return _mm_adds_epu8(a, b); }
QR_SPAN_TARGET inline V SubtractSaturate8(V a, V b) { return _mm_subs_epu8(a, b); }
template <int n> QR_SPAN_TARGET inline V Srl16(V a) { return _mm_srli_epi16(a, n); }
template <int n> QR_SPAN_TARGET inline V Sll16(V a) { return _mm_slli_epi16(a, n); }
template <int n> QR_SPAN_TARGET inline V Srl32(V a) { return _mm_srli_epi32(a, n); }
template <int n> QR_SPAN_TARGET inline V Sll32(V a) { return _mm_slli_epi32(a, n); }
// The lanes of value whose keep lanes are all ones; the others left as they are.
QR_SPAN_TARGET inline void StoreWhere(void* p, V keep, V value) { Store(p, Or(And(keep, value), AndNot(keep, Load(p)))); }
#undef QR_SPAN_TARGET
#define QR_SPAN_TARGET
#include "platform/gpu/span_kernels_x86.inc"
#undef QR_SPAN_TARGET
}  // namespace sse2

namespace avx2 {
#define QR_SPAN_TARGET __attribute__((target("avx2"), always_inline))
using V = __m256i;
constexpr int kLanes = 8;
QR_SPAN_TARGET inline V Load(const void* p) { return _mm256_loadu_si256(static_cast<const V*>(p)); }
QR_SPAN_TARGET inline void Store(void* p, V v) { _mm256_storeu_si256(static_cast<V*>(p), v); }
QR_SPAN_TARGET inline V Set1(uint32_t v) { return _mm256_set1_epi32(int(v)); }
QR_SPAN_TARGET inline V And(V a, V b) { return _mm256_and_si256(a, b); }
QR_SPAN_TARGET inline V Or(V a, V b) { return _mm256_or_si256(a, b); }
QR_SPAN_TARGET inline V AndNot(V a, V b) { return _mm256_andnot_si256(a, b); }  // ~a & b
QR_SPAN_TARGET inline V Add16(V a, V b) { return _mm256_add_epi16(a, b); }
QR_SPAN_TARGET inline V Sub16(V a, V b) { return _mm256_sub_epi16(a, b); }
QR_SPAN_TARGET inline V Mul16(V a, V b) { return _mm256_mullo_epi16(a, b); }
QR_SPAN_TARGET inline V MulHi16(V a, V b) { return _mm256_mulhi_epu16(a, b); }
QR_SPAN_TARGET inline V CmpGt32(V a, V b) { return _mm256_cmpgt_epi32(a, b); }
QR_SPAN_TARGET inline V AddSaturate8(V a, V b) { return _mm256_adds_epu8(a, b); }
QR_SPAN_TARGET inline V SubtractSaturate8(V a, V b) { return _mm256_subs_epu8(a, b); }
template <int n> QR_SPAN_TARGET inline V Srl16(V a) { return _mm256_srli_epi16(a, n); }
template <int n> QR_SPAN_TARGET inline V Sll16(V a) { return _mm256_slli_epi16(a, n); }
template <int n> QR_SPAN_TARGET inline V Srl32(V a) { return _mm256_srli_epi32(a, n); }
template <int n> QR_SPAN_TARGET inline V Sll32(V a) { return _mm256_slli_epi32(a, n); }
// A masked store: the lanes left alone are not even read, so a sprite's transparent texels cost
// the target nothing. Eight lanes that all fail store nothing at all: a masked store still takes
// a place in the queue of stores, where a sprite's transparent corners would hold up its pixels.
QR_SPAN_TARGET inline void StoreWhere(void* p, V keep, V value) {
  if (!_mm256_testz_si256(keep, keep)) _mm256_maskstore_epi32(static_cast<int*>(p), keep, value);
}
#undef QR_SPAN_TARGET
#define QR_SPAN_TARGET __attribute__((target("avx2")))
#include "platform/gpu/span_kernels_x86.inc"
#undef QR_SPAN_TARGET
}  // namespace avx2

#undef QR_SPAN_INLINE

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

SpanFunction Sse2Span(const SpanCase& c) { return sse2::Pick(c); }
SpanFunction Avx2Span(const SpanCase& c) { return avx2::Pick(c); }
SpanSpritesFunction Sse2Sprites(const SpanCase& c) { return sse2::PickSprites(c); }
SpanSpritesFunction Avx2Sprites(const SpanCase& c) { return avx2::PickSprites(c); }
SpanSpritesFunction Sse2StretchSprites(int target) { return sse2::PickStretchSprites(target); }
SpanSpritesFunction Avx2StretchSprites(int target) { return avx2::PickStretchSprites(target); }

}  // namespace qr::platform::gpu::x86

#else

namespace qr::platform::gpu::x86 {

bool HasAvx2() { return false; }
SpanFunction Sse2Span(const SpanCase&) { return nullptr; }
SpanFunction Avx2Span(const SpanCase&) { return nullptr; }
SpanSpritesFunction Sse2Sprites(const SpanCase&) { return nullptr; }
SpanSpritesFunction Avx2Sprites(const SpanCase&) { return nullptr; }
SpanSpritesFunction Sse2StretchSprites(int) { return nullptr; }
SpanSpritesFunction Avx2StretchSprites(int) { return nullptr; }

}  // namespace qr::platform::gpu::x86

#endif
