#include "platform/gpu/texel_blend_rows.h"

#include <algorithm>
#include <cstring>

#include "platform/gpu/blend_lanes_avx2.h"

namespace qr::platform::gpu {

#if defined(__x86_64__)
namespace {

// The rows are short (a sprite's), so what a row costs before its first pixel matters as much as
// what a pixel costs: one function per row, the proof inside the loop that draws. A row whose
// proof fails part way is put back as it was, from a copy kept as it is drawn (rare: a pixel
// within a hair of a texel's edge).
constexpr int kKept = 512;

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

// Draws a row of count (at most kKept) pixels whose first split take their texels from a and
// the rest from b (each start is that piece's first pixel); with kTwo false, all from a. False,
// with the row as it was, when a pixel's texel is not proven.
__attribute__((target("avx2"), always_inline)) inline __m256i Steps(const int32_t* lanes) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes));
}

// (aSteps and bSteps: the pieces' LaneSteps.)
template <TexelBlend kBlend, bool kTwo>
__attribute__((target("avx2"))) bool DrawRow(const TexelView& t, int bits, const FixedTexels::RowStart& a,
                                             const int32_t* aSteps, int split, const FixedTexels::RowStart& b,
                                             const int32_t* bSteps, int count, bool opaqueTarget, uint8_t* target) {
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  __m256i ua = _mm256_add_epi32(_mm256_set1_epi32(a.uLow), Steps(aSteps));
  __m256i va = _mm256_add_epi32(_mm256_set1_epi32(a.vLow), Steps(aSteps + 8));
  const __m256i uaEight = _mm256_set1_epi32(int32_t(uint32_t(a.uStep) * 8u));
  const __m256i vaEight = _mm256_set1_epi32(int32_t(uint32_t(a.vStep) * 8u));
  // The width of each margin: a pixel is proven when its margin's ends lie in one texel. (With
  // two pieces, the wider of their margins: a wider one holds too.)
  uint32_t uWidth = uint32_t(a.uHigh) - uint32_t(a.uLow), vWidth = uint32_t(a.vHigh) - uint32_t(a.vLow);
  __m256i ub = ua, vb = va, index = lanes;
  const __m256i splitAt = _mm256_set1_epi32(split), eight = _mm256_set1_epi32(8);
  __m256i ubEight = uaEight, vbEight = vaEight;
  if constexpr (kTwo) {
    // b's pixels count from its own first pixel, split pixels into the row.
    const int32_t bu = int32_t(uint32_t(b.uLow) - uint32_t(split) * uint32_t(b.uStep));
    const int32_t bv = int32_t(uint32_t(b.vLow) - uint32_t(split) * uint32_t(b.vStep));
    ub = _mm256_add_epi32(_mm256_set1_epi32(bu), Steps(bSteps));
    vb = _mm256_add_epi32(_mm256_set1_epi32(bv), Steps(bSteps + 8));
    ubEight = _mm256_set1_epi32(int32_t(uint32_t(b.uStep) * 8u));
    vbEight = _mm256_set1_epi32(int32_t(uint32_t(b.vStep) * 8u));
    uWidth = std::max(uWidth, uint32_t(b.uHigh) - uint32_t(b.uLow));
    vWidth = std::max(vWidth, uint32_t(b.vHigh) - uint32_t(b.vLow));
  }
  const __m256i uMargin = _mm256_set1_epi32(int32_t(uWidth)), vMargin = _mm256_set1_epi32(int32_t(vWidth));
  const __m256i edges = _mm256_set1_epi32(int32_t(~((uint32_t(1) << bits) - 1)));
  const __m128i shift = _mm_cvtsi32_si128(bits);
  const __m256i lastX = _mm256_set1_epi32(t.width - 1), lastY = _mm256_set1_epi32(t.height - 1);
  const __m256i pitch = _mm256_set1_epi32(t.width);
  const __m256i fill = _mm256_set1_epi32(opaqueTarget ? int32_t(0xFF000000u) : 0);
  const int* base = reinterpret_cast<const int*>(t.texels);
  alignas(32) uint32_t kept[kKept];
  for (int i = 0; i < count; i += 8) {
    __m256i u = ua, v = va;
    if constexpr (kTwo) {
      const __m256i inA = _mm256_cmpgt_epi32(splitAt, index);
      u = _mm256_blendv_epi8(ub, ua, inA);
      v = _mm256_blendv_epi8(vb, va, inA);
      ub = _mm256_add_epi32(ub, ubEight);
      vb = _mm256_add_epi32(vb, vbEight);
      index = _mm256_add_epi32(index, eight);
    }
    __m256i across = _mm256_or_si256(_mm256_xor_si256(u, _mm256_add_epi32(u, uMargin)),
                                     _mm256_xor_si256(v, _mm256_add_epi32(v, vMargin)));
    const __m256i texels = Gathered(base, u, v, shift, lastX, lastY, pitch);
    if (i + 8 <= count) {
      __m256i* at = reinterpret_cast<__m256i*>(target + size_t(i) * 4);
      if (!_mm256_testz_si256(across, edges)) {
        std::memcpy(target, kept, size_t(i) * 4);
        return false;
      }
      const __m256i pixels = _mm256_loadu_si256(at);
      _mm256_store_si256(reinterpret_cast<__m256i*>(kept + i), pixels);
      _mm256_storeu_si256(at, Blended<kBlend>(texels, pixels, fill));
    } else {
      // The lanes past the end read clamped texels but neither read nor write the target.
      int* at = reinterpret_cast<int*>(target + size_t(i) * 4);
      const __m256i inside = _mm256_cmpgt_epi32(_mm256_set1_epi32(count - i), lanes);
      if (!_mm256_testz_si256(_mm256_and_si256(across, inside), edges)) {
        std::memcpy(target, kept, size_t(i) * 4);
        return false;
      }
      _mm256_maskstore_epi32(at, inside, Blended<kBlend>(texels, _mm256_maskload_epi32(at, inside), fill));
    }
    ua = _mm256_add_epi32(ua, uaEight);
    va = _mm256_add_epi32(va, vaEight);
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
  return BlendTexelRowPair(area, count, area, 0, blend, opaqueTarget, x, y, target);
}

bool BlendTexelRowPair(const FixedTexels& left, int leftCount, const FixedTexels& right, int rightCount,
                       TexelBlend blend, bool opaqueTarget, int x, int y, uint8_t* target) {
  const int count = leftCount + rightCount;
  if (leftCount < 0 || rightCount < 0 || count == 0) return count == 0;
  if (count > kKept || !HasAvx2()) return false;
  const bool two = leftCount > 0 && rightCount > 0;
  const FixedTexels& first = leftCount > 0 ? left : right;
  const TexelView& t = first.View();
  // The gather's offsets are 32-bit.
  if (!t.texels || int64_t(t.width) * t.height > INT32_MAX) return false;
  FixedTexels::RowStart a, b;
  if (!first.Start(x, y, leftCount > 0 ? leftCount : rightCount, &a)) return false;
  if (two) {
    // Both pieces from one texture (and so the same fixed point).
    const TexelView& other = right.View();
    if (other.texels != t.texels || other.width != t.width || other.height != t.height) return false;
    if (!right.Start(x + leftCount, y, rightCount, &b)) return false;
  }
  const int bits = first.Bits();
  const int32_t *aSteps = first.LaneSteps(), *bSteps = right.LaneSteps();
  if (blend == TexelBlend::Over)
    return two ? DrawRow<TexelBlend::Over, true>(t, bits, a, aSteps, leftCount, b, bSteps, count, opaqueTarget, target)
               : DrawRow<TexelBlend::Over, false>(t, bits, a, aSteps, count, a, aSteps, count, opaqueTarget, target);
  return two ? DrawRow<TexelBlend::AddByAlpha, true>(t, bits, a, aSteps, leftCount, b, bSteps, count, opaqueTarget,
                                                     target)
             : DrawRow<TexelBlend::AddByAlpha, false>(t, bits, a, aSteps, count, a, aSteps, count, opaqueTarget,
                                                      target);
}

#else

bool HasTexelBlendRows() { return false; }
bool BlendTexelRow(const FixedTexels&, TexelBlend, bool, int, int, int, uint8_t*) { return false; }
bool BlendTexelRowPair(const FixedTexels&, int, const FixedTexels&, int, TexelBlend, bool, int, int, uint8_t*) {
  return false;
}

#endif

}  // namespace qr::platform::gpu
