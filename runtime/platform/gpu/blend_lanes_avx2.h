// Eight 32-bit pixels blended at once with AVX2, shared by the loops that blend rows of texels.
// Each lane computes exactly what the plain per-pixel blend computes for its pixel. Only for
// code built or chosen for AVX2 (the functions carry that target).
#pragma once

#if defined(__x86_64__)
#include <immintrin.h>

namespace qr::platform::gpu::avx2_lanes {

// Two pixels per half of 16-bit channels: each channel times its pixel's alpha, divided by 255
// rounded.
__attribute__((target("avx2"), always_inline)) inline __m256i TimesAlpha(__m256i channels) {
  __m256i alpha = _mm256_shufflelo_epi16(channels, _MM_SHUFFLE(3, 3, 3, 3));
  alpha = _mm256_shufflehi_epi16(alpha, _MM_SHUFFLE(3, 3, 3, 3));
  __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(channels, alpha), _mm256_set1_epi16(128));
  return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8);
}

// Each channel, alpha too: pixel + (texel * texel alpha + 127) / 255, at most 255.
__attribute__((target("avx2"), always_inline)) inline __m256i AddedByAlpha(__m256i texels, __m256i pixels) {
  const __m256i zero = _mm256_setzero_si256();
  // Unpacking and packing both work within each half, so the pixels keep their places.
  const __m256i low = TimesAlpha(_mm256_unpacklo_epi8(texels, zero));
  const __m256i high = TimesAlpha(_mm256_unpackhi_epi8(texels, zero));
  return _mm256_adds_epu8(pixels, _mm256_packus_epi16(low, high));
}

// Each channel: (texel * a + pixel * (255 - a) + 127) / 255 with a the texel's alpha.
__attribute__((target("avx2"), always_inline)) inline __m256i BlendedOver(__m256i texels, __m256i pixels) {
  const __m256i mask = _mm256_set1_epi32(0x00FF00FF), half = _mm256_set1_epi32(0x00800080);
  const __m256i a = _mm256_srli_epi32(texels, 24);
  const __m256i alpha = _mm256_or_si256(a, _mm256_slli_epi32(a, 16));
  const __m256i inverse = _mm256_sub_epi16(mask, alpha);
  __m256i rb = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(texels, mask), alpha),
                                _mm256_mullo_epi16(_mm256_and_si256(pixels, mask), inverse));
  rb = _mm256_add_epi16(rb, half);
  rb = _mm256_srli_epi16(_mm256_add_epi16(rb, _mm256_srli_epi16(rb, 8)), 8);
  __m256i ag = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(texels, 8), alpha),
                                _mm256_mullo_epi16(_mm256_srli_epi16(pixels, 8), inverse));
  ag = _mm256_add_epi16(ag, half);
  ag = _mm256_andnot_si256(mask, _mm256_add_epi16(ag, _mm256_srli_epi16(ag, 8)));
  return _mm256_or_si256(rb, ag);
}

}  // namespace qr::platform::gpu::avx2_lanes

#endif
