/*
 * Fills a row of count pixels with bilinearly filtered texels of one texture stage, starting at
 * (u, v) and stepping by (du, dv) per pixel, using SampleStage's order of float operations.
 * BilinearTexels picks the widest instruction set the build and processor allow and hands the row
 * to BilinearTexelsWith, which runs Row, RowSse2 or RowAvx2. The wide loops take the pixels in
 * groups of eight or four; a group needing texel addressing drops to the next narrower path, down
 * to Row, and Row sends huge or non-finite coordinates to SampleStage. A false result means no
 * texel was written and the caller must sample the row itself.
 */
#include "platform/gpu/filtered_texels.h"

#include <algorithm>
#include <cmath>
#if defined(__x86_64__) || (defined(__i386__) && defined(__SSE2__))
// Set on x86-64, and on 32-bit x86 built with SSE2; the vector paths below exist only then.
#define QR_FILTERED_SSE2 1
#include <immintrin.h>
#endif

namespace qr::platform::gpu {

namespace {

// The four texels around a sample, weighted as SampleStage weighs them: across by wx / 256, then
// down by wy / 256, rounded once at the end. Channel by channel.
inline uint32_t MixPlain(uint32_t t00, uint32_t t10, uint32_t t01, uint32_t t11, int wx, int wy) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t a = (t00 >> shift) & 255, b = (t10 >> shift) & 255;
    const uint32_t c = (t01 >> shift) & 255, e = (t11 >> shift) & 255;
    // Each weighted row sum is at most 255 * 256 = 65280, so the second product stays below 2^24
    // and fits in 32 bits.
    const uint32_t top = a * uint32_t(256 - wx) + b * uint32_t(wx);
    const uint32_t bottom = c * uint32_t(256 - wx) + e * uint32_t(wx);
    // Adding 32768 before the shift by 16 rounds to nearest. Example: a = c = 100, b = e = 200, wx
    // = 128, wy = 0 gives top = 38400, then 38400 * 256 = 9830400, and (9830400 + 32768) >> 16 =
    // 150.
    out |= ((top * uint32_t(256 - wy) + bottom * uint32_t(wy) + 32768) >> 16) << shift;
  }
  return out;
}

#if QR_FILTERED_SSE2
// The same, four channels at once. Across: the two texels' channels interleaved in 16-bit lanes,
// each pair multiplied by (256 - wx, wx) and summed (at most 255 * 256). Down in float: every
// product and sum is a whole number below 2^24, so float holds it exactly.
inline uint32_t MixSse2(uint32_t t00, uint32_t t10, uint32_t t01, uint32_t t11, int wx, int wy) {
  const __m128i zero = _mm_setzero_si128();
  // Low 16 bits hold 256 - wx and high 16 bits hold wx, matching the texel order of the interleave
  // below. At wx = 256 the pair is (0, 256), which still fits a signed 16-bit lane for
  // _mm_madd_epi16.
  const __m128i across = _mm_set1_epi32(wx << 16 | (256 - wx));
  // Bytes of t00 and t10 are interleaved and then widened with zeros, so each 32-bit lane of the
  // madd result is one channel's a * (256 - wx) + b * wx.
  const __m128i top = _mm_madd_epi16(
      _mm_unpacklo_epi8(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(t00)), _mm_cvtsi32_si128(int(t10))), zero), across);
  const __m128i bottom = _mm_madd_epi16(
      _mm_unpacklo_epi8(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(t01)), _mm_cvtsi32_si128(int(t11))), zero), across);
  const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(top), _mm_set1_ps(float(256 - wy))),
                                           _mm_mul_ps(_mm_cvtepi32_ps(bottom), _mm_set1_ps(float(wy)))),
                                _mm_set1_ps(32768.0f));
  // Truncating after adding 32768 rounds the same way as MixPlain's integer shift.
  __m128i channels = _mm_srli_epi32(_mm_cvttps_epi32(sum), 16);
  // Every lane is at most 255, so neither the signed 16-bit pack nor the unsigned 8-bit pack
  // saturates. The low 32 bits keep the channels in their input byte order.
  channels = _mm_packs_epi32(channels, channels);
  return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(channels, channels)));
}
#endif

// A texel index addressed as SampleStage addresses it.
inline int Address(int i, int size, TextureAddress mode) {
  // The unsigned compare also sends negative i on to the mode switch, in one test.
  if (unsigned(i) < unsigned(size)) return i;  // every mode keeps these; the divisions are dear
  switch (mode) {
    case TextureAddress::Wrap: {
      // C++ remainder takes the sign of i, so negatives are shifted up. Example: i = -1, size = 4
      // gives m = -1, then 3.
      const int m = i % size;
      return m < 0 ? m + size : m;
    }
    case TextureAddress::Mirror: {
      const int period = 2 * size;
      int m = i % period;
      if (m < 0) m += period;
      // Example with size 4, so period 8: i = 4 maps to 3 and i = -1 (m = 7) maps to 0, reflecting
      // at both edges.
      return m < size ? m : period - 1 - m;
    }
    // Every mode other than Wrap and Mirror clamps to the edge texel.
    default: return std::clamp(i, 0, size - 1);
  }
}

// Beyond this a float has no fraction left, and FloorToInt's limits come near: such samples go
// through SampleStage itself.
constexpr float kOrdinary = 4194304.0f;  // 2^22

// kSse2 selects MixSse2 for the four-texel mix. RowSse2 and RowAvx2 call Row<true> for the groups
// they cannot handle, so all the vector paths mix texels the same way.
template <bool kSse2>
void Row(const StageSetup& stage, double u, double du, double v, double dv, int count, uint32_t* texels) {
  const TexelView& t = stage.view;
  const float width = float(t.width), height = float(t.height);
  const TextureAddress addressU = stage.addressU, addressV = stage.addressV;
  for (int i = 0; i < count; ++i, u += du, v += dv) {
    // The operations of SampleStage, in its order, so that every rounding is the same.
    const float fu = float(u), fv = float(v);
    const float su = fu * width, sv = fv * height;
    const float px = su - 0.5f, py = sv - 0.5f;
    // Written as a negated less-than so that NaN coordinates also fail the test and reach
    // SampleStage.
    if (!(std::fabs(px) < kOrdinary) || !(std::fabs(py) < kOrdinary)) {
      texels[i] = SampleStage(stage, fu, fv);
      continue;
    }
    // int() truncates towards zero; the next two lines lower the result by one where that landed
    // above p. Example: px = -0.3 gives 0, then x0 = -1.
    int x0 = int(px), y0 = int(py);  // towards zero, then down
    x0 -= float(x0) > px;
    y0 -= float(y0) > py;
    // The fraction px - x0 lies in [0, 1), so the weight is it in 256ths, rounded. Example: px =
    // -0.3, x0 = -1 gives 0.7 * 256 + 0.5 = 179.7, so wx = 179.
    const int wx = std::clamp(int((px - float(x0)) * 256.0f + 0.5f), 0, 256);
    const int wy = std::clamp(int((py - float(y0)) * 256.0f + 0.5f), 0, 256);
    // x0 + 1 is addressed separately, so at an edge the right neighbour wraps, mirrors or clamps
    // by itself.
    const int xa = Address(x0, t.width, addressU), xb = Address(x0 + 1, t.width, addressU);
    const uint32_t* above = t.texels + size_t(Address(y0, t.height, addressV)) * size_t(t.width);
    const uint32_t* below = t.texels + size_t(Address(y0 + 1, t.height, addressV)) * size_t(t.width);
#if QR_FILTERED_SSE2
    if constexpr (kSse2) {
      texels[i] = MixSse2(above[xa], above[xb], below[xa], below[xb], wx, wy);
      continue;
    }
#endif
    texels[i] = MixPlain(above[xa], above[xb], below[xa], below[xb], wx, wy);
  }
}

#if QR_FILTERED_SSE2
// Pixel k of four: its channels' sums across (top and bottom rows of channels interleaved with
// their right-hand neighbours in 16-bit lanes), then down, as MixSse2 does for one.
template <int k>
inline __m128i MixOne(__m128i top, __m128i bottom, __m128i across, __m128 up, __m128 down) {
  // k * 0x55 repeats k in all four 2-bit fields, copying lane k (this pixel's weight pair or
  // vertical weight) to every lane.
  const __m128i weights = _mm_shuffle_epi32(across, k * 0x55);
  const __m128 upK = _mm_shuffle_ps(up, up, k * 0x55), downK = _mm_shuffle_ps(down, down, k * 0x55);
  const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(_mm_madd_epi16(top, weights)), upK),
                                           _mm_mul_ps(_mm_cvtepi32_ps(_mm_madd_epi16(bottom, weights)), downK)),
                                _mm_set1_ps(32768.0f));
  return _mm_srli_epi32(_mm_cvttps_epi32(sum), 16);
}

// Four pixels' texels (one pixel a lane) mixed by their weights wx and wy.
inline __m128i MixFour(__m128i t00, __m128i t10, __m128i t01, __m128i t11, __m128i wx, __m128i wy) {
  const __m128i zero = _mm_setzero_si128();
  // Per lane, the same (256 - wx, wx) 16-bit pair MixSse2 builds, now with each pixel's own wx.
  const __m128i across = _mm_or_si128(_mm_slli_epi32(wx, 16), _mm_sub_epi32(_mm_set1_epi32(256), wx));
  const __m128 down = _mm_cvtepi32_ps(wy), up = _mm_cvtepi32_ps(_mm_sub_epi32(_mm_set1_epi32(256), wy));
  // Byte interleave of lanes 0 and 1 lands in topLow and lanes 2 and 3 in topHigh; the zero
  // unpacks below then widen one pixel's channels at a time.
  const __m128i topLow = _mm_unpacklo_epi8(t00, t10), topHigh = _mm_unpackhi_epi8(t00, t10);
  const __m128i bottomLow = _mm_unpacklo_epi8(t01, t11), bottomHigh = _mm_unpackhi_epi8(t01, t11);
  const __m128i p0 = MixOne<0>(_mm_unpacklo_epi8(topLow, zero), _mm_unpacklo_epi8(bottomLow, zero), across, up, down);
  const __m128i p1 = MixOne<1>(_mm_unpackhi_epi8(topLow, zero), _mm_unpackhi_epi8(bottomLow, zero), across, up, down);
  const __m128i p2 = MixOne<2>(_mm_unpacklo_epi8(topHigh, zero), _mm_unpacklo_epi8(bottomHigh, zero), across, up, down);
  const __m128i p3 = MixOne<3>(_mm_unpackhi_epi8(topHigh, zero), _mm_unpackhi_epi8(bottomHigh, zero), across, up, down);
  // p0..p3 become eight 16-bit lanes and then sixteen bytes, with pixel 0 in the lowest 32 bits,
  // so the four results are stored in order.
  return _mm_packus_epi16(_mm_packs_epi32(p0, p1), _mm_packs_epi32(p2, p3));
}

// Four pixels at a time where all four lie well inside the texture (their four texels need no
// addressing); the others, and the tail, one at a time.
void RowSse2(const StageSetup& stage, double u, double du, double v, double dv, int count, uint32_t* texels) {
  const TexelView& t = stage.view;
  const __m128 width = _mm_set1_ps(float(t.width)), height = _mm_set1_ps(float(t.height));
  const __m128 half = _mm_set1_ps(0.5f), ordinary = _mm_set1_ps(kOrdinary), scale = _mm_set1_ps(256.0f);
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  // x0 <= width - 2 keeps x0 + 1 inside the row, and likewise for y. With a width or height of 1
  // every group falls back to Row.
  const __m128i lastX = _mm_set1_epi32(t.width - 2), lastY = _mm_set1_epi32(t.height - 2);
  const __m128i zero = _mm_setzero_si128();
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    alignas(16) float fu[4], fv[4];
    const double u0 = u, v0 = v;
    // u and v advance here whether or not the group is taken, so after a fallback the next group
    // still starts four steps on. Row recomputes the same floats from u0 and v0 by the same
    // additions.
    for (int k = 0; k < 4; ++k, u += du, v += dv) {
      fu[k] = float(u);
      fv[k] = float(v);
    }
    const __m128 px = _mm_sub_ps(_mm_mul_ps(_mm_load_ps(fu), width), half);
    const __m128 py = _mm_sub_ps(_mm_mul_ps(_mm_load_ps(fv), height), half);
    // ANDing with the magnitude mask clears the sign bit, giving |px|. Ordered less-than is false
    // for NaN, so such lanes count as unusual.
    const __m128 usual = _mm_and_ps(_mm_cmplt_ps(_mm_and_ps(px, magnitude), ordinary),
                                    _mm_cmplt_ps(_mm_and_ps(py, magnitude), ordinary));
    __m128i x0 = _mm_cvttps_epi32(px), y0 = _mm_cvttps_epi32(py);
    // SSE2 has no float floor: the compare gives -1 in lanes where the truncated value lies above
    // px, and adding it lowers those lanes by one.
    x0 = _mm_add_epi32(x0, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(x0), px)));  // down where above
    y0 = _mm_add_epi32(y0, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(y0), py)));
    const __m128i outside = _mm_or_si128(_mm_or_si128(_mm_cmplt_epi32(x0, zero), _mm_cmpgt_epi32(x0, lastX)),
                                         _mm_or_si128(_mm_cmplt_epi32(y0, zero), _mm_cmpgt_epi32(y0, lastY)));
    // Mask 15 means all four lanes are ordinary. Any lane needing the huge-coordinate path or
    // addressing sends the whole group to Row.
    if (_mm_movemask_ps(usual) != 15 || _mm_movemask_epi8(outside) != 0) {
      Row<true>(stage, u0, du, v0, dv, 4, texels + i);
      continue;
    }
    // No clamp as in Row: with x0 the floor of px, the fraction is below 1, so the weight cannot
    // exceed 256.
    const __m128i wx = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(px, _mm_cvtepi32_ps(x0)), scale), half));
    const __m128i wy = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(py, _mm_cvtepi32_ps(y0)), scale), half));
    alignas(16) int32_t xs[4], ys[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(xs), x0);
    _mm_store_si128(reinterpret_cast<__m128i*>(ys), y0);
    uint32_t t00[4], t10[4], t01[4], t11[4];
    for (int k = 0; k < 4; ++k) {
      // In-range texels are read straight from the row and the row below (offset by width),
      // without Address.
      const uint32_t* above = t.texels + size_t(ys[k]) * size_t(t.width) + size_t(xs[k]);
      t00[k] = above[0];
      t10[k] = above[1];
      t01[k] = above[t.width];
      t11[k] = above[t.width + 1];
    }
    auto load = [](const uint32_t* four) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(four)); };
    _mm_storeu_si128(reinterpret_cast<__m128i*>(texels + i), MixFour(load(t00), load(t10), load(t01), load(t11), wx, wy));
  }
  // The last count % 4 pixels, or all of them when count < 4, continue from the u and v the loop
  // has reached.
  Row<true>(stage, u, du, v, dv, count - i, texels + i);
}

// The same eight pixels at a time. Unpacking and packing work within each 128-bit half, so the
// half holds pixels k and k + 4 where the SSE2 loop holds pixel k, and the pack restores order.
template <int k>
__attribute__((target("avx2"))) inline __m256i MixOneAvx2(__m256i top, __m256i bottom, __m256i across, __m256 up,
                                                         __m256 down) {
  // In each 128-bit half, lane k holds pixel k in the low half and pixel k + 4 in the high half,
  // so one shuffle serves both.
  const __m256i weights = _mm256_shuffle_epi32(across, k * 0x55);
  const __m256 upK = _mm256_shuffle_ps(up, up, k * 0x55), downK = _mm256_shuffle_ps(down, down, k * 0x55);
  const __m256 sum =
      _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_madd_epi16(top, weights)), upK),
                                  _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_madd_epi16(bottom, weights)), downK)),
                    _mm256_set1_ps(32768.0f));
  return _mm256_srli_epi32(_mm256_cvttps_epi32(sum), 16);
}

__attribute__((target("avx2"))) inline __m256i MixEight(__m256i t00, __m256i t10, __m256i t01, __m256i t11,
                                                       __m256i wx, __m256i wy) {
  const __m256i zero = _mm256_setzero_si256(), full = _mm256_set1_epi32(256);
  const __m256i across = _mm256_or_si256(_mm256_slli_epi32(wx, 16), _mm256_sub_epi32(full, wx));
  const __m256 down = _mm256_cvtepi32_ps(wy), up = _mm256_cvtepi32_ps(_mm256_sub_epi32(full, wy));
  const __m256i topLow = _mm256_unpacklo_epi8(t00, t10), topHigh = _mm256_unpackhi_epi8(t00, t10);
  const __m256i bottomLow = _mm256_unpacklo_epi8(t01, t11), bottomHigh = _mm256_unpackhi_epi8(t01, t11);
  const __m256i p0 = MixOneAvx2<0>(_mm256_unpacklo_epi8(topLow, zero), _mm256_unpacklo_epi8(bottomLow, zero), across,
                                   up, down);
  const __m256i p1 = MixOneAvx2<1>(_mm256_unpackhi_epi8(topLow, zero), _mm256_unpackhi_epi8(bottomLow, zero), across,
                                   up, down);
  const __m256i p2 = MixOneAvx2<2>(_mm256_unpacklo_epi8(topHigh, zero), _mm256_unpacklo_epi8(bottomHigh, zero),
                                   across, up, down);
  const __m256i p3 = MixOneAvx2<3>(_mm256_unpackhi_epi8(topHigh, zero), _mm256_unpackhi_epi8(bottomHigh, zero),
                                   across, up, down);
  // Packing also works per half, so the low half ends with pixels 0..3 and the high half with
  // 4..7, the order of the store.
  return _mm256_packus_epi16(_mm256_packs_epi32(p0, p1), _mm256_packs_epi32(p2, p3));
}

__attribute__((target("avx2"))) void RowAvx2(const StageSetup& stage, double u, double du, double v, double dv,
                                             int count, uint32_t* texels) {
  const TexelView& t = stage.view;
  const __m256 width = _mm256_set1_ps(float(t.width)), height = _mm256_set1_ps(float(t.height));
  const __m256 half = _mm256_set1_ps(0.5f), ordinary = _mm256_set1_ps(kOrdinary), scale = _mm256_set1_ps(256.0f);
  const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
  const __m256i lastX = _mm256_set1_epi32(t.width - 2), lastY = _mm256_set1_epi32(t.height - 2);
  const __m256i zero = _mm256_setzero_si256(), pitch = _mm256_set1_epi32(t.width);
  // Gather indices count 32-bit elements of the texel array; scale 4 turns them into byte offsets.
  const int* base = reinterpret_cast<const int*>(t.texels);
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    alignas(32) float fu[8], fv[8];
    const double u0 = u, v0 = v;
    for (int k = 0; k < 8; ++k, u += du, v += dv) {
      fu[k] = float(u);
      fv[k] = float(v);
    }
    const __m256 px = _mm256_sub_ps(_mm256_mul_ps(_mm256_load_ps(fu), width), half);
    const __m256 py = _mm256_sub_ps(_mm256_mul_ps(_mm256_load_ps(fv), height), half);
    const __m256 usual = _mm256_and_ps(_mm256_cmp_ps(_mm256_and_ps(px, magnitude), ordinary, _CMP_LT_OQ),
                                       _mm256_cmp_ps(_mm256_and_ps(py, magnitude), ordinary, _CMP_LT_OQ));
    __m256i x0 = _mm256_cvttps_epi32(px), y0 = _mm256_cvttps_epi32(py);
    x0 = _mm256_add_epi32(x0, _mm256_castps_si256(_mm256_cmp_ps(_mm256_cvtepi32_ps(x0), px, _CMP_GT_OQ)));
    y0 = _mm256_add_epi32(y0, _mm256_castps_si256(_mm256_cmp_ps(_mm256_cvtepi32_ps(y0), py, _CMP_GT_OQ)));
    const __m256i outside =
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpgt_epi32(zero, x0), _mm256_cmpgt_epi32(x0, lastX)),
                        _mm256_or_si256(_mm256_cmpgt_epi32(zero, y0), _mm256_cmpgt_epi32(y0, lastY)));
    // Any unusual or out-of-range lane sends all eight pixels to RowSse2, which may still take one
    // half in four-wide form.
    if (_mm256_movemask_ps(usual) != 255 || !_mm256_testz_si256(outside, outside)) {
      RowSse2(stage, u0, du, v0, dv, 8, texels + i);
      continue;
    }
    const __m256i wx =
        _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(px, _mm256_cvtepi32_ps(x0)), scale), half));
    const __m256i wy =
        _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(py, _mm256_cvtepi32_ps(y0)), scale), half));
    // Each lane's top-left texel index; the other three gathers use the same indices from base
    // shifted by 1, width and width + 1.
    const __m256i at = _mm256_add_epi32(_mm256_mullo_epi32(y0, pitch), x0);
    const __m256i t00 = _mm256_i32gather_epi32(base, at, 4);
    const __m256i t10 = _mm256_i32gather_epi32(base + 1, at, 4);
    const __m256i t01 = _mm256_i32gather_epi32(base + t.width, at, 4);
    const __m256i t11 = _mm256_i32gather_epi32(base + t.width + 1, at, 4);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(texels + i), MixEight(t00, t10, t01, t11, wx, wy));
  }
  // The leftover count % 8 pixels go through RowSse2, which takes a further group of four when it
  // can and Row for the rest.
  RowSse2(stage, u, du, v, dv, count - i, texels + i);
}

bool HasAvx2() {
  // Checked once on first call; a function-local static is initialised only once, even across
  // threads.
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

bool Applies(const StageSetup& stage) {
  const TextureFilter filter = stage.magnify ? stage.magFilter : stage.minFilter;
  // The filter in force depends on whether the stage magnifies. Anisotropic is sampled here
  // exactly as Linear, and a stage without texels is left to the caller.
  return stage.view.texels && (filter == TextureFilter::Linear || filter == TextureFilter::Anisotropic);
}

}  // namespace

bool BilinearTexelsWith(FilteredInstructions set, const StageSetup& stage, double u, double du, double v,
                        double dv, int count, uint32_t* texels) {
  // Nothing is written to texels when false is returned.
  if (!Applies(stage)) return false;
  switch (set) {
    case FilteredInstructions::Plain: Row<false>(stage, u, du, v, dv, count, texels); return true;
    case FilteredInstructions::Sse2:
#if QR_FILTERED_SSE2
      RowSse2(stage, u, du, v, dv, count, texels);
      return true;
#else
      // Builds without SSE2 have no vector path, so the request is refused rather than run in
      // another form.
      return false;
#endif
    case FilteredInstructions::Avx2:
#if QR_FILTERED_SSE2
      // An AVX2 request on a processor without it returns false instead of running a narrower
      // path.
      if (!HasAvx2()) return false;
      RowAvx2(stage, u, du, v, dv, count, texels);
      return true;
#else
      return false;
#endif
  }
  return false;
}

bool BilinearTexels(const StageSetup& stage, double u, double du, double v, double dv, int count,
                    uint32_t* texels) {
#if QR_FILTERED_SSE2
  // Always takes a vector path where the build has SSE2; Plain is used only in builds without it.
  return BilinearTexelsWith(HasAvx2() ? FilteredInstructions::Avx2 : FilteredInstructions::Sse2, stage, u, du, v, dv,
                            count, texels);
#else
  return BilinearTexelsWith(FilteredInstructions::Plain, stage, u, du, v, dv, count, texels);
#endif
}

}  // namespace qr::platform::gpu
