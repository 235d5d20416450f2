#include "platform/gpu/affine_triangles.h"

#include <algorithm>
#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "platform/gpu/additive_span.h"
#include "platform/gpu/plain_fill.h"
#include "platform/gpu/rasterizer.h"

namespace qr::platform::gpu {

namespace {

// FloorToInt, inline: the library floor is a call on processors without a rounding instruction.
inline int Floor(float value) {
  if (!(value == value)) return 0;  // not a number
  if (value >= 1073741824.0f) return 1 << 30;
  if (value <= -1073741824.0f) return -(1 << 30);
  const int truncated = int(value);
  return truncated - (value < float(truncated) ? 1 : 0);
}

#if defined(__x86_64__)
// Floor(coordinate * size) clamped to [0, size - 1] for four coordinates, as Floor and std::clamp
// give it: not-a-number and huge values become the lowest or highest index as there.
inline __m128i NearestIndices(__m128d first, __m128d second, float size) {
  __m128 scaled = _mm_mul_ps(_mm_movelh_ps(_mm_cvtpd_ps(first), _mm_cvtpd_ps(second)), _mm_set1_ps(size));
  scaled = _mm_max_ps(scaled, _mm_set1_ps(-1073741824.0f));  // not a number takes the second operand
  scaled = _mm_min_ps(scaled, _mm_set1_ps(1073741824.0f));
  __m128i index = _mm_cvttps_epi32(scaled);
  // Truncation rounds negative values up: one less where the value lies below its truncation.
  index = _mm_add_epi32(index, _mm_castps_si128(_mm_cmplt_ps(scaled, _mm_cvtepi32_ps(index))));
  index = _mm_andnot_si128(_mm_cmplt_epi32(index, _mm_setzero_si128()), index);
  const __m128i last = _mm_set1_epi32(int(size) - 1);
  const __m128i above = _mm_cmpgt_epi32(index, last);
  return _mm_or_si128(_mm_and_si128(above, last), _mm_andnot_si128(above, index));
}
#endif

// The nearest texels of the first coordinates, clamped at the edges, four at a time; returns how
// many it did.
int NearestClampedTexels(const TexelView& t, const double* us, const double* vs, int n, uint32_t* texels) {
  int i = 0;
#if defined(__x86_64__)
  const float width = float(t.width), height = float(t.height);
  for (; i + 4 <= n; i += 4) {
    alignas(16) int32_t xs[4], ys[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(xs), NearestIndices(_mm_loadu_pd(us + i), _mm_loadu_pd(us + i + 2), width));
    _mm_store_si128(reinterpret_cast<__m128i*>(ys), NearestIndices(_mm_loadu_pd(vs + i), _mm_loadu_pd(vs + i + 2), height));
    for (int k = 0; k < 4; ++k) texels[i + k] = t.texels[size_t(ys[k]) * size_t(t.width) + size_t(xs[k])];
  }
#else
  (void)t, (void)us, (void)vs, (void)n, (void)texels;
#endif
  return i;
}

}  // namespace

bool AffineRows::Begin(const Pipeline& p, uint32_t diffuse, uint32_t specular, const CoordinatePlane* u,
                       const CoordinatePlane* v) {
  p_ = &p;
  diffuse_ = diffuse;
  specular_ = specular;
  if (p.depth) return false;
  const int kind = SpanTargetKind(p.target->Format());
  if (kind < 0) return false;
  pixelBytes_ = kind <= 1 ? 4 : 2;
  plain_ = ShadesPlainColour(p);
  if (plain_) return true;
  if (p.stageCount != 1) return false;
  const StageSetup& s = p.stages[0];
  u_ = u[s.coordinate];
  v_ = v[s.coordinate];
  constantAlpha_ = 0;
  const int colour = StageColourKind(p, diffuse, specular, &constantAlpha_);
  const int test = !p.alphaTest ? 0 : p.alphaAbove >= -1 ? 1 : 2;
  const int blend = !p.blend ? 0
                    : (p.source == BlendFactor::SourceAlpha && p.destination == BlendFactor::InverseSourceAlpha &&
                       p.operation == BlendOperation::Add)
                        ? 1
                        : 2;
  span_ = BestSpan(SpanCase{colour, test, blend, kind});
  addByAlpha_ = colour == 0 && test == 0 && kind <= 1 && p.blend && p.source == BlendFactor::SourceAlpha &&
                p.destination == BlendFactor::One && p.operation == BlendOperation::Add;
  opaqueTarget_ = kind == 0;
  const TextureFilter filter = s.magnify ? s.magFilter : s.minFilter;
  nearestClamp_ = filter != TextureFilter::Linear && filter != TextureFilter::Anisotropic &&
                  s.addressU == TextureAddress::Clamp && s.addressV == TextureAddress::Clamp;
  return span_ != nullptr;
}

void AffineRows::Row(int y, int from, int to) const {
  const Pipeline& p = *p_;
  if (plain_) {
    FillPlainRectangle(p, from, y, to + 1, y + 1, diffuse_, specular_);
    return;
  }
  const StageSetup& s = p.stages[0];
  const TexelView& t = s.view;
  // The same sums, in the same order, as the per-pixel path.
  double u = u_.c + u_.x * double(from) + u_.y * double(y);
  double v = v_.c + v_.x * double(from) + v_.y * double(y);
  const float width = float(t.width), height = float(t.height);
  constexpr int kChunk = 256;
  uint32_t texels[kChunk];
  uint8_t* target = p.target->Row(y);
  for (int x = from; x <= to; x += kChunk) {
    const int n = std::min(kChunk, to + 1 - x);
    if (nearestClamp_) {
      // The sums one after another (their order decides their rounding), the rest four at a time.
      double us[kChunk], vs[kChunk];
      for (int i = 0; i < n; ++i, u += u_.x, v += v_.x) {
        us[i] = u;
        vs[i] = v;
      }
      int i = NearestClampedTexels(t, us, vs, n, texels);
      for (; i < n; ++i) {
        const int tx = std::clamp(Floor(float(us[i]) * width), 0, t.width - 1);
        const int ty = std::clamp(Floor(float(vs[i]) * height), 0, t.height - 1);
        texels[i] = t.texels[size_t(ty) * size_t(t.width) + size_t(tx)];
      }
    } else {
      for (int i = 0; i < n; ++i, u += u_.x, v += v_.x) texels[i] = SampleStage(s, float(u), float(v));
    }
    if (addByAlpha_) {
      AddByAlphaRow(texels, target + size_t(x) * 4, n, opaqueTarget_);
      continue;
    }
    SpanRows rows;
    rows.source = texels;
    rows.target = target + size_t(x) * pixelBytes_;
    rows.width = n;
    rows.rows = 1;
    rows.diffuse = diffuse_;
    rows.specular = specular_;
    rows.constantAlpha = constantAlpha_;
    span_(p, rows);
  }
}

}  // namespace qr::platform::gpu
