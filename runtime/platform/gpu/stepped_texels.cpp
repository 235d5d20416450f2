#include "platform/gpu/stepped_texels.h"

#include <algorithm>
#include <cmath>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace qr::platform::gpu {

// Why the fast forms give the same texels: the i-th sum of the chain lies within `slack` of
// u + i * du, whatever order the additions ran in (each addition errs by at most half a unit in
// the last place of a value no larger than |u| + count * |du|; slack allows twice the total). The
// texel index only grows with the coordinate, so when both ends of that interval give the same
// index, the chain's value gives it too. Where they do not (a value within a hair of a texel's
// edge, or not a number), the row is summed in order instead.

namespace {

// A bound, in double precision, on how far a sum of count steps drifts from its exact value.
inline double Slack(double start, double step, int count) {
  const double largest = std::fabs(start) + double(count) * std::fabs(step);
  return 2.0 * double(count + 4) * largest * 0x1p-52 + 0x1p-1000;
}

// Floor(scaled) clamped to [0, last], for a scaled coordinate that is not a number.
inline int ClampedIndex(float scaled, int last) {
  if (!(scaled == scaled)) return 0;
  if (scaled <= 0.0f) return 0;
  if (scaled >= float(last)) return last;
  return int(scaled);
}

// The index of a coordinate known within slack; false when the ends of that interval differ.
inline bool PinnedIndex(double value, double slack, float size, int last, int* out) {
  *out = ClampedIndex(float(value - slack) * size, last);
  return *out == ClampedIndex(float(value + slack) * size, last);
}

// The plain form of the fast sums, for the pixels the vector forms leave (inlined into each, so
// that it runs in the caller's instruction set: no switch between vector widths on the way).
__attribute__((always_inline)) inline bool FastTail(const TexelView& t, double u, double du, double v, double dv, double su, double sv, int first,
              int count, uint32_t* texels) {
  const float width = float(t.width), height = float(t.height);
  for (int i = first; i < count; ++i) {
    int tx, ty;
    if (!PinnedIndex(u + double(i) * du, su, width, t.width - 1, &tx) ||
        !PinnedIndex(v + double(i) * dv, sv, height, t.height - 1, &ty))
      return false;
    texels[i] = t.texels[size_t(ty) * size_t(t.width) + size_t(tx)];
  }
  return true;
}

#if defined(__x86_64__)
// Floor of scaled coordinates clamped to [0, last] (not a number gives 0).
inline __m128i FourIndices(__m128 coordinates, __m128 size, __m128 last) {
  const __m128 scaled = _mm_mul_ps(coordinates, size);
  return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(scaled, _mm_setzero_ps()), last));
}

// The indices of four coordinates (u + i * du for i = first .. first + 3), noting where the ends
// of their intervals differ.
inline __m128i FourPinned(__m128d start, __m128d step, __m128d slack, double first, __m128 size, __m128 last,
                          __m128i* unpinned) {
  const __m128d i01 = _mm_set_pd(first + 1, first), i23 = _mm_set_pd(first + 3, first + 2);
  const __m128d a = _mm_add_pd(start, _mm_mul_pd(i01, step)), b = _mm_add_pd(start, _mm_mul_pd(i23, step));
  const __m128 low = _mm_movelh_ps(_mm_cvtpd_ps(_mm_sub_pd(a, slack)), _mm_cvtpd_ps(_mm_sub_pd(b, slack)));
  const __m128 high = _mm_movelh_ps(_mm_cvtpd_ps(_mm_add_pd(a, slack)), _mm_cvtpd_ps(_mm_add_pd(b, slack)));
  const __m128i index = FourIndices(low, size, last);
  *unpinned = _mm_or_si128(*unpinned, _mm_xor_si128(index, FourIndices(high, size, last)));
  return index;
}

bool FastSse2(const TexelView& t, double u, double du, double su, double v, double dv, double sv, int count,
              uint32_t* texels) {
  if (!std::isfinite(su) || !std::isfinite(sv)) return false;  // a start or a step not a number
  const __m128d u0 = _mm_set1_pd(u), v0 = _mm_set1_pd(v), dus = _mm_set1_pd(du), dvs = _mm_set1_pd(dv);
  const __m128d sus = _mm_set1_pd(su), svs = _mm_set1_pd(sv);
  const __m128 width = _mm_set1_ps(float(t.width)), height = _mm_set1_ps(float(t.height));
  const __m128 lastX = _mm_set1_ps(float(t.width - 1)), lastY = _mm_set1_ps(float(t.height - 1));
  __m128i unpinned = _mm_setzero_si128();
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    alignas(16) int32_t xs[4], ys[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(xs), FourPinned(u0, dus, sus, i, width, lastX, &unpinned));
    _mm_store_si128(reinterpret_cast<__m128i*>(ys), FourPinned(v0, dvs, svs, i, height, lastY, &unpinned));
    for (int k = 0; k < 4; ++k) texels[i + k] = t.texels[size_t(ys[k]) * size_t(t.width) + size_t(xs[k])];
  }
  if (_mm_movemask_epi8(_mm_cmpeq_epi32(unpinned, _mm_setzero_si128())) != 0xFFFF) return false;
  return FastTail(t, u, du, v, dv, su, sv, i, count, texels);
}

// Eight at a time, with the texels gathered.
__attribute__((target("avx2"))) inline __m256 Join(__m256d low, __m256d high) {
  return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(low)), _mm256_cvtpd_ps(high), 1);
}

__attribute__((target("avx2"))) inline __m256i EightIndices(__m256 coordinates, __m256 size, __m256 last) {
  const __m256 scaled = _mm256_mul_ps(coordinates, size);
  return _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(scaled, _mm256_setzero_ps()), last));
}

__attribute__((target("avx2"))) inline __m256i EightPinned(__m256d start, __m256d step, __m256d slack, double first,
                                                           __m256 size, __m256 last, __m256i* unpinned) {
  const __m256d i0 = _mm256_set_pd(first + 3, first + 2, first + 1, first);
  const __m256d i1 = _mm256_add_pd(i0, _mm256_set1_pd(4));
  const __m256d a = _mm256_add_pd(start, _mm256_mul_pd(i0, step)), b = _mm256_add_pd(start, _mm256_mul_pd(i1, step));
  const __m256i index = EightIndices(Join(_mm256_sub_pd(a, slack), _mm256_sub_pd(b, slack)), size, last);
  const __m256i other = EightIndices(Join(_mm256_add_pd(a, slack), _mm256_add_pd(b, slack)), size, last);
  *unpinned = _mm256_or_si256(*unpinned, _mm256_xor_si256(index, other));
  return index;
}

__attribute__((target("avx2"))) bool FastAvx2(const TexelView& t, double u, double du, double su, double v, double dv, double sv, int count,
              uint32_t* texels) {
  if (!std::isfinite(su) || !std::isfinite(sv)) return false;  // a start or a step not a number
  const __m256d u0 = _mm256_set1_pd(u), v0 = _mm256_set1_pd(v), dus = _mm256_set1_pd(du), dvs = _mm256_set1_pd(dv);
  const __m256d sus = _mm256_set1_pd(su), svs = _mm256_set1_pd(sv);
  const __m256 width = _mm256_set1_ps(float(t.width)), height = _mm256_set1_ps(float(t.height));
  const __m256 lastX = _mm256_set1_ps(float(t.width - 1)), lastY = _mm256_set1_ps(float(t.height - 1));
  const __m256i pitch = _mm256_set1_epi32(t.width);
  const int* base = reinterpret_cast<const int*>(t.texels);
  __m256i unpinned = _mm256_setzero_si256();
  for (int i = 0; i < count; i += 8) {
    __m256i here = _mm256_setzero_si256();
    const __m256i x = EightPinned(u0, dus, sus, i, width, lastX, &here);
    const __m256i y = EightPinned(v0, dvs, svs, i, height, lastY, &here);
    const __m256i at = _mm256_add_epi32(_mm256_mullo_epi32(y, pitch), x);
    // The indices are clamped to the texture, so lanes past the end read texels too; they are
    // neither stored nor checked.
    const __m256i gathered = _mm256_i32gather_epi32(base, at, 4);
    if (i + 8 <= count) {
      unpinned = _mm256_or_si256(unpinned, here);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(texels + i), gathered);
      continue;
    }
    const __m256i lanes = _mm256_add_epi32(_mm256_set1_epi32(i), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const __m256i inside = _mm256_cmpgt_epi32(_mm256_set1_epi32(count), lanes);
    _mm256_maskstore_epi32(reinterpret_cast<int*>(texels + i), inside, gathered);
    unpinned = _mm256_or_si256(unpinned, _mm256_and_si256(here, inside));
  }
  return _mm256_testz_si256(unpinned, unpinned);
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

using NearbyForm = bool (*)(const TexelView&, double, double, double, double, double, double, int, uint32_t*);

NearbyForm BestNearbyForm() {
#if defined(__x86_64__)
  return HasAvx2() ? FastAvx2 : FastSse2;
#else
  return nullptr;
#endif
}

}  // namespace

void SteppedNearestTexelsInOrder(const TexelView& t, double u, double du, double v, double dv, int count,
                                 uint32_t* texels) {
  const float width = float(t.width), height = float(t.height);
  for (int i = 0; i < count; ++i, u += du, v += dv) {
    const int tx = ClampedIndex(float(u) * width, t.width - 1), ty = ClampedIndex(float(v) * height, t.height - 1);
    texels[i] = t.texels[size_t(ty) * size_t(t.width) + size_t(tx)];
  }
}

double SteppedSlack(double start, double step, int count) { return Slack(start, step, count); }

bool NearbyNearestTexels(const TexelView& t, double u, double du, double slackU, double v, double dv, double slackV,
                         int count, uint32_t* texels) {
  static const NearbyForm form = BestNearbyForm();
#if defined(__x86_64__)
  // The texel offsets of the gather are 32-bit: larger textures take the other form.
  if (int64_t(t.width) * t.height > INT32_MAX) return FastSse2(t, u, du, slackU, v, dv, slackV, count, texels);
#endif
  return form && form(t, u, du, slackU, v, dv, slackV, count, texels);
}

bool SteppedNearestTexelsWith(SteppedInstructions set, const TexelView& t, double u, double du, double v,
                              double dv, int count, uint32_t* texels) {
#if defined(__x86_64__)
  const bool wide = set == SteppedInstructions::Avx2;
  if (wide && (!HasAvx2() || int64_t(t.width) * t.height > INT32_MAX)) return false;
  const double su = Slack(u, du, count), sv = Slack(v, dv, count);
  const bool done = wide ? FastAvx2(t, u, du, su, v, dv, sv, count, texels)
                         : FastSse2(t, u, du, su, v, dv, sv, count, texels);
  if (!done) SteppedNearestTexelsInOrder(t, u, du, v, dv, count, texels);
  return true;
#else
  (void)set;
  SteppedNearestTexelsInOrder(t, u, du, v, dv, count, texels);
  return true;
#endif
}

void SteppedNearestTexels(const TexelView& t, double u, double du, double v, double dv, int count,
                          uint32_t* texels) {
  if (!NearbyNearestTexels(t, u, du, Slack(u, du, count), v, dv, Slack(v, dv, count), count, texels))
    SteppedNearestTexelsInOrder(t, u, du, v, dv, count, texels);
}

}  // namespace qr::platform::gpu
