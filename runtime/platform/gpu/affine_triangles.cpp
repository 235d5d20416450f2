/*
 * Draws the rows of a triangle with constant colours and affine texture coordinates. Begin picks
 * the way rows are drawn: a plain fill, a one-pass fetch and blend of whole rows, the additive row
 * function, or a span function from BestSpan fed from a texel buffer. Cover, called after Begin,
 * lets the fixed-point nearest lookup serve the rows. Row, or Sample then Put, draws each row and
 * falls back to double-precision stepping wherever the fixed form declines.
 */
#include "platform/gpu/affine_triangles.h"

#include <algorithm>

#include "platform/gpu/additive_span.h"
#include "platform/gpu/filtered_texels.h"
#include "platform/gpu/plain_fill.h"
#include "platform/gpu/rasterizer.h"
#include "platform/gpu/stepped_texels.h"

namespace qr::platform::gpu {

bool AffineRows::Begin(const Pipeline& p, uint32_t diffuse, uint32_t specular, const CoordinatePlane* u,
                       const CoordinatePlane* v) {
  p_ = &p;
  // Cleared here so that no Cover from an earlier triangle is reused before this triangle's own
  // Cover.
  fixedReady_ = false;
  diffuse_ = diffuse;
  specular_ = specular;
  if (p.depth) return false;
  const int kind = SpanTargetKind(p.target->Format());
  if (kind < 0) return false;
  // Span target kinds 0 and 1 are the 4-byte formats; the others are 2 bytes.
  pixelBytes_ = kind <= 1 ? 4 : 2;
  plain_ = ShadesPlainColour(p);
  // Plain colours return before the stage checks below, so they do not need exactly one stage.
  if (plain_) return true;
  if (p.stageCount != 1) return false;
  const StageSetup& s = p.stages[0];
  u_ = u[s.coordinate];
  v_ = v[s.coordinate];
  constantAlpha_ = 0;
  const int colour = StageColourKind(p, diffuse, specular, &constantAlpha_);
  const int test = !p.alphaTest ? 0 : p.alphaAbove >= -1 ? 1 : 2;
  const int blend = SpanBlendKind(p);
  span_ = BestSpan(SpanCase{colour, test, blend, kind});
  // The additive row function is used only when nothing modulates the texels (colour kind 0),
  // there is no alpha test, the target is 32-bit and the blend adds.
  addByAlpha_ = colour == 0 && test == 0 && kind <= 1 && blend == kSpanAdd;
  opaqueTarget_ = kind == 0;
  const TextureFilter filter = s.magnify ? s.magFilter : s.minFilter;
  // Only nearest-style filtering with clamping on both axes allows the stepped nearest sampler and
  // the fixed-point rows.
  nearestClamp_ = filter != TextureFilter::Linear && filter != TextureFilter::Anisotropic &&
                  s.addressU == TextureAddress::Clamp && s.addressV == TextureAddress::Clamp;
  // The texels as they are, blended over or added onto 32-bit pixels: one pass per row.
  const bool over = colour == 0 && test == 0 && kind <= 1 && blend == kSpanOver;
  blendsRows_ = nearestClamp_ && (over || addByAlpha_) && HasTexelBlendRows();
  // blend_ is read only when blendsRows_ is set.
  blend_ = over ? TexelBlend::Over : TexelBlend::AddByAlpha;
  // Begin fails when no span function fits this case, even though the additive path would not use
  // one.
  return span_ != nullptr;
}

void AffineRows::Cover(int left, int top, int right, int bottom) {
  // Stays false for plain triangles, for other filters or addressing, and when Prepare refuses the
  // rectangle.
  fixedReady_ = !plain_ && nearestClamp_ && fixed_.Prepare(p_->stages[0].view, u_, v_, left, top, right, bottom);
}

// The texels of count pixels whose coordinates start at (u, v) and step along the row.
void AffineRows::Sample(int y, int x, int count, uint32_t* texels) const {
  // Row may decline some rows, which then fall back to the double sums.
  if (fixedReady_ && fixed_.Row(x, y, count, texels)) return;
  // The same sums, in the same order, as the per-pixel path.
  const double u = u_.c + u_.x * double(x) + u_.y * double(y);
  const double v = v_.c + v_.x * double(x) + v_.y * double(y);
  SampleFrom(u, v, count, texels);
}

void AffineRows::SampleFrom(double u, double v, int count, uint32_t* texels) const {
  const StageSetup& s = p_->stages[0];
  if (nearestClamp_) {
    SteppedNearestTexels(s.view, u, u_.x, v, v_.x, count, texels);
    return;
  }
  // BilinearTexels may decline; the per-texel SampleStage loop then steps in doubles but samples
  // at float coordinates.
  if (BilinearTexels(s, u, u_.x, v, v_.x, count, texels)) return;
  for (int i = 0; i < count; ++i, u += u_.x, v += v_.x) texels[i] = SampleStage(s, float(u), float(v));
}

void AffineRows::Put(int y, int x, int count, const uint32_t* texels) const {
  uint8_t* target = p_->target->Row(y) + size_t(x) * pixelBytes_;
  // The colours are not applied here, which holds because addByAlpha_ requires colour kind 0.
  if (addByAlpha_) {
    AddByAlphaRow(texels, target, count, opaqueTarget_);
    return;
  }
  SpanRows rows;
  rows.source = texels;
  rows.target = target;
  rows.width = count;
  rows.rows = 1;
  rows.diffuse = diffuse_;
  rows.specular = specular_;
  rows.constantAlpha = constantAlpha_;
  span_(*p_, rows);
}

bool AffineRows::RowWith(const AffineRows& right, int y, int x, int leftCount, int rightCount) const {
  // Both sides need fixed rows and the same blend; the offset uses 4 bytes per pixel because
  // blendsRows_ implies a 32-bit target.
  return blendsRows_ && fixedReady_ && right.blendsRows_ && right.fixedReady_ && blend_ == right.blend_ &&
         BlendTexelRowPair(fixed_, leftCount, right.fixed_, rightCount, blend_, opaqueTarget_, x, y,
                           p_->target->Row(y) + size_t(x) * 4);
}

bool AffineRows::BlendsAs(const AffineRows& other) const {
  // Requires the very same Pipeline object, not just an equal one.
  return !plain_ && !other.plain_ && p_ == other.p_ && diffuse_ == other.diffuse_ && specular_ == other.specular_;
}

void AffineRows::Row(int y, int from, int to) const {
  const Pipeline& p = *p_;
  if (plain_) {
    // The fill takes exclusive right and bottom edges, hence to + 1 and y + 1.
    FillPlainRectangle(p, from, y, to + 1, y + 1, diffuse_, specular_);
    return;
  }
  if (blendsRows_ && fixedReady_ &&
      BlendTexelRow(fixed_, blend_, opaqueTarget_, from, y, to + 1 - from, p.target->Row(y) + size_t(from) * 4))
    return;
  uint32_t texels[kChunk];
  // The same sums, in the same order, as the per-pixel path; a long row carries them on from
  // one part to the next.
  double u = u_.c + u_.x * double(from) + u_.y * double(y);
  double v = v_.c + v_.x * double(from) + v_.y * double(y);
  // Works in parts of at most kChunk pixels: a row from 0 to 1199 goes as 512, 512 and 176.
  for (int x = from; x <= to; x += kChunk) {
    const int n = std::min(kChunk, to + 1 - x);
    if (!fixedReady_ || !fixed_.Row(x, y, n, texels)) SampleFrom(u, v, n, texels);
    Put(y, x, n, texels);
    // The coordinates advance by n single steps, not by u_.x * n, so they round as the per-pixel
    // path does; after the last part they are not needed.
    if (x + n <= to)
      for (int i = 0; i < n; ++i) u += u_.x, v += v_.x;
  }
}

}  // namespace qr::platform::gpu
