#include "platform/gpu/stepped_texels.h"

#include <algorithm>
#include <cmath>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace qr::platform::gpu {

// Why the fast forms give the same texels. The reference texel index of a coordinate r is
// floor(float(float(r) * size)), clamped to the texture; that only grows with r. The i-th sum of
// the chain lies within `slack` of the exact u + i * du whatever order the additions ran in (each
// addition errs by at most half a unit in the last place of a value no larger than
// |u| + count * |du|; slack allows twice the total). The fast forms step the scaled coordinate in
// fixed point, start + i * step in whole units of 2^-bits texel, and carry a margin that holds
// every error on the way: the slack, the rounding of the start and of the step (the latter once
// per pixel), and the two float roundings of the reference (each at most 2^-24 of the value).
// When the margin's two ends fall in the same texel, so does the reference; where they do not (a
// value within a hair of a texel's edge), the row is summed in order instead.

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

// Scaled coordinates stay within this many units, so that a value and its margin fit 32 bits
// however the row's sums are carried.
constexpr double kFixedLimit = 0x1p29;
// Margins beyond this many units would leave too few rows proven to be worth the try.
constexpr double kMostMargin = 0x1p13;

// The fractional bits of the scaled coordinates of a texture: as many as leave room for
// coordinates within -8 .. 8 (more bits, a narrower margin, fewer rows summed in order).
inline int FixedBits(const TexelView& t) {
  const uint32_t size = uint32_t(std::max(t.width, t.height));
  const int length = 32 - __builtin_clz(size | 1u);  // the bits of the size
  return std::clamp(25 - length, 4, 24);
}

// The nearest whole number to value (|value| < 2^31), ties to even.
inline int32_t RoundToInt(double value) {
#if defined(__x86_64__)
  return _mm_cvtsd_si32(_mm_set_sd(value));
#else
  return int32_t(std::lrint(value));
#endif
}

// One coordinate of a row in fixed point: the ends of the margin around the scaled coordinate of
// the row's first pixel, and the step to the next pixel.
struct FixedCoordinate {
  int32_t low = 0, high = 0, step = 0;
};

// The coordinate c + i * dc (i < count), known within slack, scaled by size in units of 2^-bits
// texel; false when it does not fit or the margin would be too wide.
inline bool ToFixed(double c, double dc, double slack, int size, int bits, int count, FixedCoordinate* out) {
  const double scale = double(size) * double(int64_t(1) << bits);  // exact
  const double start = c * scale, step = dc * scale, end = start + double(count) * step;
  // (Also refuses what is not a number.)
  if (!(std::fabs(start) < kFixedLimit && std::fabs(end) < kFixedLimit && std::fabs(step) < kFixedLimit &&
        slack * scale < kMostMargin))
    return false;
  // Rounding the start and the step to whole units, each after a rounded product; the step's
  // error once per pixel.
  double margin = 0.5 + std::fabs(start) * 0x1p-52 + double(count) * (0.5 + std::fabs(step) * 0x1p-52);
  margin += slack * scale;
  // The reference's float conversion and float product, each within 2^-24 of the value.
  const double largest = std::max(std::fabs(start), std::fabs(end)) + margin + 1.0;
  margin += largest * 0x1p-22 + 2.0;
  if (!(margin < kMostMargin)) return false;
  const int32_t whole = RoundToInt(start), units = int32_t(margin) + 1;
  out->low = whole - units;
  out->high = whole + units;
  out->step = RoundToInt(step);
  return true;
}

// Carries sums in 32 bits and wraps as the processor does (only values that fit are used).
inline int32_t Wrapped(int64_t value) { return int32_t(uint32_t(uint64_t(value))); }

// The plain form: the index of every pixel from its margin's lower end, and whether any margin
// reached across a texel edge.
bool FixedPlain(const TexelView& t, const FixedCoordinate& u, const FixedCoordinate& v, int bits, int count,
                uint32_t* texels) {
  const uint32_t edges = ~((uint32_t(1) << bits) - 1);
  uint32_t across = 0;
  uint32_t ulo = uint32_t(u.low), uhi = uint32_t(u.high), vlo = uint32_t(v.low), vhi = uint32_t(v.high);
  for (int i = 0; i < count; ++i) {
    across |= (ulo ^ uhi) | (vlo ^ vhi);
    const int tx = std::clamp(int32_t(ulo) >> bits, 0, t.width - 1);
    const int ty = std::clamp(int32_t(vlo) >> bits, 0, t.height - 1);
    texels[i] = t.texels[size_t(ty) * size_t(t.width) + size_t(tx)];
    ulo += uint32_t(u.step);
    uhi += uint32_t(u.step);
    vlo += uint32_t(v.step);
    vhi += uint32_t(v.step);
  }
  return (across & edges) == 0;
}

#if defined(__x86_64__)
// Eight at a time, with the texels gathered.
__attribute__((target("avx2"))) bool FixedAvx2(const TexelView& t, const FixedCoordinate& u,
                                                const FixedCoordinate& v, int bits, int count, uint32_t* texels) {
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i uSteps = _mm256_mullo_epi32(lanes, _mm256_set1_epi32(u.step));
  const __m256i vSteps = _mm256_mullo_epi32(lanes, _mm256_set1_epi32(v.step));
  __m256i ulo = _mm256_add_epi32(_mm256_set1_epi32(u.low), uSteps);
  __m256i uhi = _mm256_add_epi32(_mm256_set1_epi32(u.high), uSteps);
  __m256i vlo = _mm256_add_epi32(_mm256_set1_epi32(v.low), vSteps);
  __m256i vhi = _mm256_add_epi32(_mm256_set1_epi32(v.high), vSteps);
  const __m256i uEight = _mm256_set1_epi32(Wrapped(int64_t(u.step) * 8));
  const __m256i vEight = _mm256_set1_epi32(Wrapped(int64_t(v.step) * 8));
  const __m128i shift = _mm_cvtsi32_si128(bits);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i lastX = _mm256_set1_epi32(t.width - 1), lastY = _mm256_set1_epi32(t.height - 1);
  const __m256i pitch = _mm256_set1_epi32(t.width);
  const int* base = reinterpret_cast<const int*>(t.texels);
  __m256i across = zero;
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    across = _mm256_or_si256(across, _mm256_or_si256(_mm256_xor_si256(ulo, uhi), _mm256_xor_si256(vlo, vhi)));
    const __m256i x = _mm256_min_epi32(_mm256_max_epi32(_mm256_sra_epi32(ulo, shift), zero), lastX);
    const __m256i y = _mm256_min_epi32(_mm256_max_epi32(_mm256_sra_epi32(vlo, shift), zero), lastY);
    const __m256i at = _mm256_add_epi32(_mm256_mullo_epi32(y, pitch), x);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(texels + i), _mm256_i32gather_epi32(base, at, 4));
    ulo = _mm256_add_epi32(ulo, uEight);
    uhi = _mm256_add_epi32(uhi, uEight);
    vlo = _mm256_add_epi32(vlo, vEight);
    vhi = _mm256_add_epi32(vhi, vEight);
  }
  if (i < count) {
    // The lanes past the end hold values of no use: their indices are clamped to the texture, so
    // they read texels too, but are neither stored nor checked.
    const __m256i inside = _mm256_cmpgt_epi32(_mm256_set1_epi32(count - i), lanes);
    const __m256i here = _mm256_or_si256(_mm256_xor_si256(ulo, uhi), _mm256_xor_si256(vlo, vhi));
    across = _mm256_or_si256(across, _mm256_and_si256(here, inside));
    const __m256i x = _mm256_min_epi32(_mm256_max_epi32(_mm256_sra_epi32(ulo, shift), zero), lastX);
    const __m256i y = _mm256_min_epi32(_mm256_max_epi32(_mm256_sra_epi32(vlo, shift), zero), lastY);
    const __m256i at = _mm256_add_epi32(_mm256_mullo_epi32(y, pitch), x);
    _mm256_maskstore_epi32(reinterpret_cast<int*>(texels + i), inside, _mm256_i32gather_epi32(base, at, 4));
  }
  const __m256i edges = _mm256_set1_epi32(int32_t(~((uint32_t(1) << bits) - 1)));
  return _mm256_testz_si256(across, edges);
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

using FixedForm = bool (*)(const TexelView&, const FixedCoordinate&, const FixedCoordinate&, int, int, uint32_t*);

FixedForm BestFixedForm() {
#if defined(__x86_64__)
  if (HasAvx2()) return FixedAvx2;
#endif
  return FixedPlain;
}

// The row in fixed point through form; false when it could not be proven.
bool NearbyWith(FixedForm form, const TexelView& t, double u, double du, double slackU, double v, double dv,
                double slackV, int count, uint32_t* texels) {
  if (count <= 0) return true;
  // The gather's offsets are 32-bit: larger textures take the plain form.
  if (form != FixedPlain && int64_t(t.width) * t.height > INT32_MAX) form = FixedPlain;
  const int bits = FixedBits(t);
  FixedCoordinate fu, fv;
  return ToFixed(u, du, slackU, t.width, bits, count, &fu) && ToFixed(v, dv, slackV, t.height, bits, count, &fv) &&
         form(t, fu, fv, bits, count, texels);
}

// The plane p over the pixels left..right, top..bottom, scaled by size in units of 2^-bits
// texel, with the margin that holds every error of its rows; false when it does not fit.
bool ToFixedPlane(const CoordinatePlane& p, int size, int bits, int left, int top, int right, int bottom,
                  FixedTexels::Plane* out) {
  const double scale = double(size) * double(int64_t(1) << bits);  // exact
  const double width = double(right) - left, height = double(bottom) - top;
  // No term that any pixel's coordinate is summed from is larger than this.
  const double largest = std::fabs(p.c) + std::fabs(p.x) * std::max(std::fabs(double(left)), std::fabs(double(right))) +
                         std::fabs(p.y) * std::max(std::fabs(double(top)), std::fabs(double(bottom)));
  const double start = (p.c + p.x * double(left) + p.y * double(top)) * scale;
  const double across = p.x * scale, down = p.y * scale;
  // The value is linear, so its largest size over the area is at a corner. (Also refuses what is
  // not a number.)
  const double corner = std::max(std::max(std::fabs(start), std::fabs(start + width * across)),
                                 std::max(std::fabs(start + height * down), std::fabs(start + width * across + height * down)));
  if (!(corner < kFixedLimit && std::fabs(across) < kFixedLimit && std::fabs(down) < kFixedLimit &&
        largest * scale < kFixedLimit * 0x1p20))
    return false;
  // Each rounding in double precision errs by at most 2^-53 of the largest value it handles; the
  // bounds below take 2^-52. The start: three roundings of the plane's sums, the product by the
  // scale, then to a whole unit.
  double margin = 0.5 + (std::fabs(start) + 3.0 * largest * scale) * 0x1p-52;
  // The steps across and down, rounded to whole units, once per pixel from the corner.
  margin += width * (0.5 + std::fabs(across) * 0x1p-52) + height * (0.5 + std::fabs(down) * 0x1p-52);
  // The reference: its row start, three roundings; its sums along the row, one each.
  margin += 3.0 * largest * scale * 0x1p-52;
  margin += (width + 5.0) * (largest + (width + 1.0) * std::fabs(p.x)) * scale * 0x1p-52;
  // Its float conversion and float product, each within 2^-24 of the value.
  margin += (corner + margin + 1.0) * 0x1p-22 + 2.0;
  if (!(margin < kMostMargin)) return false;
  out->c = RoundToInt(start);
  out->x = RoundToInt(across);
  out->y = RoundToInt(down);
  out->margin = int32_t(margin) + 1;
  return true;
}

}  // namespace

bool FixedTexels::Prepare(const TexelView& t, const CoordinatePlane& u, const CoordinatePlane& v, int left, int top,
                          int right, int bottom) {
  right_ = bottom_ = -1;  // no row until proven
  left_ = top_ = 0;
  if (!t.texels || t.width <= 0 || t.height <= 0 || left > right || top > bottom) return false;
  view_ = t;
  bits_ = FixedBits(t);
  if (!ToFixedPlane(u, t.width, bits_, left, top, right, bottom, &u_) ||
      !ToFixedPlane(v, t.height, bits_, left, top, right, bottom, &v_))
    return false;
  for (int i = 0; i < 8; ++i) {
    laneSteps_[i] = int32_t(uint32_t(i) * uint32_t(u_.x));
    laneSteps_[8 + i] = int32_t(uint32_t(i) * uint32_t(v_.x));
  }
  left_ = left;
  top_ = top;
  right_ = right;
  bottom_ = bottom;
  return true;
}

bool FixedRowWith(SteppedInstructions set, const FixedTexels& area, int x, int y, int count, uint32_t* texels) {
  if (count <= 0) return true;
  FixedForm form = FixedPlain;
#if defined(__x86_64__)
  if (set == SteppedInstructions::Avx2) {
    if (!HasAvx2()) return false;
    // The gather's offsets are 32-bit: larger textures take the plain form.
    if (int64_t(area.view_.width) * area.view_.height <= INT32_MAX) form = FixedAvx2;
  }
#else
  if (set == SteppedInstructions::Avx2) return false;
#endif
  FixedTexels::RowStart s;
  if (!area.Start(x, y, count, &s)) return false;
  return form(area.view_, FixedCoordinate{s.uLow, s.uHigh, s.uStep}, FixedCoordinate{s.vLow, s.vHigh, s.vStep},
              area.bits_, count, texels);
}

bool FixedTexels::Row(int x, int y, int count, uint32_t* texels) const {
#if defined(__x86_64__)
  static const SteppedInstructions best = HasAvx2() ? SteppedInstructions::Avx2 : SteppedInstructions::Plain;
#else
  constexpr SteppedInstructions best = SteppedInstructions::Plain;
#endif
  return FixedRowWith(best, *this, x, y, count, texels);
}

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
  static const FixedForm form = BestFixedForm();
  return NearbyWith(form, t, u, du, slackU, v, dv, slackV, count, texels);
}

bool SteppedNearestTexelsWith(SteppedInstructions set, const TexelView& t, double u, double du, double v,
                              double dv, int count, uint32_t* texels) {
  FixedForm form = FixedPlain;
#if defined(__x86_64__)
  if (set == SteppedInstructions::Avx2) {
    if (!HasAvx2()) return false;
    form = FixedAvx2;
  }
#else
  if (set == SteppedInstructions::Avx2) return false;
#endif
  if (!NearbyWith(form, t, u, du, Slack(u, du, count), v, dv, Slack(v, dv, count), count, texels))
    SteppedNearestTexelsInOrder(t, u, du, v, dv, count, texels);
  return true;
}

void SteppedNearestTexels(const TexelView& t, double u, double du, double v, double dv, int count,
                          uint32_t* texels) {
  if (!NearbyNearestTexels(t, u, du, Slack(u, du, count), v, dv, Slack(v, dv, count), count, texels))
    SteppedNearestTexelsInOrder(t, u, du, v, dv, count, texels);
}

}  // namespace qr::platform::gpu
