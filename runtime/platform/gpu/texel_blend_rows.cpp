#include "platform/gpu/texel_blend_rows.h"

#include "platform/gpu/blend_lanes_avx2.h"

namespace qr::platform::gpu {

#if defined(__x86_64__)
namespace {

// The proof goes first, over the whole row (a few integer operations for eight pixels), so that
// nothing is drawn for a row that must be sampled in order instead.
__attribute__((target("avx2"))) bool Proven(const FixedTexels::RowStart& s, int bits, int count) {
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i uSteps = _mm256_mullo_epi32(lanes, _mm256_set1_epi32(s.uStep));
  const __m256i vSteps = _mm256_mullo_epi32(lanes, _mm256_set1_epi32(s.vStep));
  // The ends of each margin differ by the same amount all along the row: only their lower ends
  // move, and the test is whether the upper end is in the same texel.
  __m256i ulo = _mm256_add_epi32(_mm256_set1_epi32(s.uLow), uSteps);
  __m256i uhi = _mm256_add_epi32(_mm256_set1_epi32(s.uHigh), uSteps);
  __m256i vlo = _mm256_add_epi32(_mm256_set1_epi32(s.vLow), vSteps);
  __m256i vhi = _mm256_add_epi32(_mm256_set1_epi32(s.vHigh), vSteps);
  const __m256i uEight = _mm256_set1_epi32(int32_t(uint32_t(s.uStep) * 8u));
  const __m256i vEight = _mm256_set1_epi32(int32_t(uint32_t(s.vStep) * 8u));
  __m256i across = _mm256_setzero_si256();
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    across = _mm256_or_si256(across, _mm256_or_si256(_mm256_xor_si256(ulo, uhi), _mm256_xor_si256(vlo, vhi)));
    ulo = _mm256_add_epi32(ulo, uEight);
    uhi = _mm256_add_epi32(uhi, uEight);
    vlo = _mm256_add_epi32(vlo, vEight);
    vhi = _mm256_add_epi32(vhi, vEight);
  }
  if (i < count) {
    const __m256i inside = _mm256_cmpgt_epi32(_mm256_set1_epi32(count - i), lanes);
    const __m256i here = _mm256_or_si256(_mm256_xor_si256(ulo, uhi), _mm256_xor_si256(vlo, vhi));
    across = _mm256_or_si256(across, _mm256_and_si256(here, inside));
  }
  const __m256i edges = _mm256_set1_epi32(int32_t(~((uint32_t(1) << bits) - 1)));
  return _mm256_testz_si256(across, edges);
}

// The texels of eight scaled coordinates (the lower ends of their margins), clamped.
__attribute__((target("avx2"), always_inline)) inline __m256i Gathered(const int* base, __m256i u, __m256i v,
                                                                       __m128i shift, __m256i lastX, __m256i lastY,
                                                                       __m256i pitch) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i tx = _mm256_min_epi32(_mm256_max_epi32(_mm256_sra_epi32(u, shift), zero), lastX);
  const __m256i ty = _mm256_min_epi32(_mm256_max_epi32(_mm256_sra_epi32(v, shift), zero), lastY);
  return _mm256_i32gather_epi32(base, _mm256_add_epi32(_mm256_mullo_epi32(ty, pitch), tx), 4);
}

template <TexelBlend kBlend>
__attribute__((target("avx2"), always_inline)) inline __m256i Blended(__m256i texels, __m256i pixels, __m256i fill) {
  pixels = _mm256_or_si256(pixels, fill);
  return kBlend == TexelBlend::Over ? avx2_lanes::BlendedOver(texels, pixels) : avx2_lanes::AddedByAlpha(texels, pixels);
}

template <TexelBlend kBlend>
__attribute__((target("avx2"))) bool BlendAvx2(const FixedTexels& area, bool opaqueTarget, int x, int y, int count,
                                               uint8_t* target) {
  FixedTexels::RowStart s;
  const int bits = area.Bits();
  if (!area.Start(x, y, count, &s) || !Proven(s, bits, count)) return false;
  const TexelView& t = area.View();
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  __m256i u = _mm256_add_epi32(_mm256_set1_epi32(s.uLow), _mm256_mullo_epi32(lanes, _mm256_set1_epi32(s.uStep)));
  __m256i v = _mm256_add_epi32(_mm256_set1_epi32(s.vLow), _mm256_mullo_epi32(lanes, _mm256_set1_epi32(s.vStep)));
  const __m256i uEight = _mm256_set1_epi32(int32_t(uint32_t(s.uStep) * 8u));
  const __m256i vEight = _mm256_set1_epi32(int32_t(uint32_t(s.vStep) * 8u));
  const __m128i shift = _mm_cvtsi32_si128(bits);
  const __m256i lastX = _mm256_set1_epi32(t.width - 1), lastY = _mm256_set1_epi32(t.height - 1);
  const __m256i pitch = _mm256_set1_epi32(t.width);
  const __m256i fill = _mm256_set1_epi32(opaqueTarget ? int32_t(0xFF000000u) : 0);
  const int* base = reinterpret_cast<const int*>(t.texels);
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    __m256i* at = reinterpret_cast<__m256i*>(target + size_t(i) * 4);
    const __m256i texels = Gathered(base, u, v, shift, lastX, lastY, pitch);
    _mm256_storeu_si256(at, Blended<kBlend>(texels, _mm256_loadu_si256(at), fill));
    u = _mm256_add_epi32(u, uEight);
    v = _mm256_add_epi32(v, vEight);
  }
  if (i < count) {
    // The lanes past the end read clamped texels but neither read nor write the target.
    int* at = reinterpret_cast<int*>(target + size_t(i) * 4);
    const __m256i inside = _mm256_cmpgt_epi32(_mm256_set1_epi32(count - i), lanes);
    const __m256i texels = Gathered(base, u, v, shift, lastX, lastY, pitch);
    _mm256_maskstore_epi32(at, inside, Blended<kBlend>(texels, _mm256_maskload_epi32(at, inside), fill));
  }
  return true;
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

}  // namespace

bool HasTexelBlendRows() { return HasAvx2(); }

bool BlendTexelRow(const FixedTexels& area, TexelBlend blend, bool opaqueTarget, int x, int y, int count,
                   uint8_t* target) {
  if (count <= 0) return true;
  // The gather's offsets are 32-bit.
  if (!HasAvx2() || int64_t(area.View().width) * area.View().height > INT32_MAX) return false;
  return blend == TexelBlend::Over ? BlendAvx2<TexelBlend::Over>(area, opaqueTarget, x, y, count, target)
                                   : BlendAvx2<TexelBlend::AddByAlpha>(area, opaqueTarget, x, y, count, target);
}

#else

bool HasTexelBlendRows() { return false; }
bool BlendTexelRow(const FixedTexels&, TexelBlend, bool, int, int, int, uint8_t*) { return false; }

#endif

}  // namespace qr::platform::gpu
