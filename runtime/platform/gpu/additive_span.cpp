/*
 * Adds rows of texels onto 32-bit pixels, each channel scaled by its texel's alpha. It takes eight
 * pixels per AVX2 step where the processor reports AVX2, then four per SSE2 step, then one pixel
 * at a time for the rest. Every path computes the same rounded product and the same saturating
 * sum, so the chosen path never changes a pixel. For a target without alpha, alpha 255 is ORed
 * into each pixel read before the add.
 */
#include "platform/gpu/additive_span.h"

#include <algorithm>
#include <cstring>

#include "platform/gpu/blend_lanes_avx2.h"
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace qr::platform::gpu {

namespace {

// The scalar form of one pixel, used for the pixels left over. Example: a texel channel of 200
// with alpha 128 gives 25600, then t = 25728, and (25728 + 100) >> 8 = 100, which equals (25600 +
// 127) / 255.
inline uint32_t AddOne(uint32_t texel, uint32_t pixel) {
  const uint32_t alpha = texel >> 24;
  uint32_t out = 0;
  // All four bytes are done, alpha included, so the written alpha is the pixel's alpha plus alpha
  // * alpha / 255.
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t added = ((texel >> shift) & 255) * alpha;
    // (v + 127) / 255 for v up to 255 * 255, without a division.
    const uint32_t t = added + 128;
    const uint32_t sum = ((pixel >> shift) & 255) + ((t + (t >> 8)) >> 8);
    // The clamp matches the saturation of _mm_adds_epu8 in the vector paths.
    out |= std::min(sum, 255u) << shift;
  }
  return out;
}

#if defined(__x86_64__)
// Two pixels of 16-bit channels: each channel times its pixel's alpha, divided by 255 rounded.
inline __m128i TimesAlpha(__m128i channels) {
  // Copies the alpha word (the fourth of each pixel's four words) over that pixel's words: the low
  // and high halves each hold one pixel.
  __m128i alpha = _mm_shufflelo_epi16(channels, _MM_SHUFFLE(3, 3, 3, 3));
  alpha = _mm_shufflehi_epi16(alpha, _MM_SHUFFLE(3, 3, 3, 3));
  // The 16-bit product is at most 255 * 255 + 128 = 65153, and adding t >> 8 stays below 65536.
  // The logical shifts therefore read it correctly as unsigned.
  __m128i t = _mm_add_epi16(_mm_mullo_epi16(channels, alpha), _mm_set1_epi16(128));
  return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
}

// Eight pixels at a time; returns how many it did.
__attribute__((target("avx2"))) int AddByAlphaAvx2(const uint32_t* texels, uint8_t* target, int count,
                                                    uint32_t unused) {
  // ORing this into the loaded pixels lets an opaque target read as alpha 255.
  const __m256i fill = _mm256_set1_epi32(int(unused));
  int i = 0;
  // Stops once fewer than eight pixels remain; the returned index is where the caller's narrower
  // loops resume.
  for (; i + 8 <= count; i += 8) {
    const __m256i source = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(texels + i));
    __m256i* at = reinterpret_cast<__m256i*>(target + size_t(i) * 4);
    const __m256i pixels = _mm256_or_si256(_mm256_loadu_si256(at), fill);
    _mm256_storeu_si256(at, avx2_lanes::AddedByAlpha(source, pixels));
  }
  return i;
}

bool HasAvx2() {
  // The processor is queried once, on the first call; the static is initialised only once even
  // with several threads.
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

}  // namespace

void AddByAlphaRow(const uint32_t* texels, uint8_t* target, int count, bool opaqueTarget) {
  // For an opaque target the alpha byte is forced to 255, so the saturating add keeps the written
  // alpha at 255.
  const uint32_t unused = opaqueTarget ? 0xFF000000u : 0;
  int i = 0;
#if defined(__x86_64__)
  // The SSE2 loop below starts at the index the AVX2 loop reached, or at 0 when AVX2 did not run.
  if (count >= 8 && HasAvx2()) i = AddByAlphaAvx2(texels, target, count, unused);
  const __m128i zero = _mm_setzero_si128(), fill = _mm_set1_epi32(int(unused));
  for (; i + 4 <= count; i += 4) {
    const __m128i source = _mm_loadu_si128(reinterpret_cast<const __m128i*>(texels + i));
    __m128i* at = reinterpret_cast<__m128i*>(target + size_t(i) * 4);
    const __m128i pixels = _mm_or_si128(_mm_loadu_si128(at), fill);
    // Pixels 0 and 1 widen to 16-bit words here and pixels 2 and 3 on the next line; packus puts
    // them back in order.
    const __m128i low = TimesAlpha(_mm_unpacklo_epi8(source, zero));
    const __m128i high = TimesAlpha(_mm_unpackhi_epi8(source, zero));
    _mm_storeu_si128(at, _mm_adds_epu8(pixels, _mm_packus_epi16(low, high)));
  }
#endif
  // Up to three pixels remain on x86-64; elsewhere this loop does the whole row.
  for (; i < count; ++i) {
    uint32_t pixel;
    // The target is a byte pointer that may be unaligned, so each pixel goes through memcpy.
    std::memcpy(&pixel, target + size_t(i) * 4, 4);
    pixel = AddOne(texels[i], pixel | unused);
    std::memcpy(target + size_t(i) * 4, &pixel, 4);
  }
}

}  // namespace qr::platform::gpu
