// The nearest texels of a run eight at a time with AVX2's gather. The function carries its own
// target attribute, so the rest of the program stays runnable on processors without AVX2.
#include "graphics/memory_blit_samples.h"

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))

#include <immintrin.h>

namespace qr::graphics {

namespace {

__attribute__((target("avx2"))) void GatherInsideAvx2(const uint32_t* pixels, int pitchPixels, int32_t u,
                                                       int32_t v, int32_t stepU, int32_t stepV, int count,
                                                       uint32_t* out) {
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i laneU = _mm256_mullo_epi32(lanes, _mm256_set1_epi32(stepU));
  const __m256i laneV = _mm256_mullo_epi32(lanes, _mm256_set1_epi32(stepV));
  const __m256i pitch = _mm256_set1_epi32(pitchPixels);
  auto eight = [&](int i) __attribute__((target("avx2"))) {
    // The run's samples lie inside the view, so every lane's coordinate fits 31 bits.
    const __m256i us = _mm256_add_epi32(_mm256_set1_epi32(int32_t(u + int64_t(i) * stepU)), laneU);
    const __m256i vs = _mm256_add_epi32(_mm256_set1_epi32(int32_t(v + int64_t(i) * stepV)), laneV);
    const __m256i index = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(vs, kSampleFractionBits), pitch),
                                           _mm256_srai_epi32(us, kSampleFractionBits));
    const __m256i texels = _mm256_i32gather_epi32(reinterpret_cast<const int*>(pixels), index, 4);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), texels);
  };
  int i = 0;
  for (; i + 8 <= count; i += 8) eight(i);
  // The last few again as one group ending at the run's end (count is at least eight).
  if (i < count) eight(count - 8);
}

}  // namespace

GatherInside32 Avx2GatherInside32() {
  static const GatherInside32 chosen = __builtin_cpu_supports("avx2") ? GatherInsideAvx2 : nullptr;
  return chosen;
}

}  // namespace qr::graphics

#else

namespace qr::graphics {

GatherInside32 Avx2GatherInside32() { return nullptr; }

}  // namespace qr::graphics

#endif
