// The rows of a triangle whose colours are constant and whose texture coordinates change linearly
// across the screen (no perspective): each row's texels are sampled into a buffer and drawn by the
// span functions, so a pixel costs a sample and a vector blend instead of the whole per-pixel
// pipeline; the nearest texels blended over or added onto 32-bit pixels are fetched and blended in
// one pass instead (texel_blend_rows.h). The coordinates step exactly as the per-pixel path steps
// them, so the pixels match.
#pragma once

#include <cstdint>

#include "platform/gpu/pipeline.h"
#include "platform/gpu/spans.h"
#include "platform/gpu/stepped_texels.h"
#include "platform/gpu/texel_blend_rows.h"

namespace qr::platform::gpu {

class AffineRows {
 public:
  // False where the per-pixel path must draw: a depth test, more than one stage, a target the
  // spans do not write. u and v are the planes of the coordinate set each stage reads (index by
  // set); stage 0's is used.
  bool Begin(const Pipeline& p, uint32_t diffuse, uint32_t specular, const CoordinatePlane* u,
             const CoordinatePlane* v);
  // The pixels left..right, top..bottom (inclusive) that every row lies within: the nearest
  // texels of those rows are then found in fixed point, with one proof for them all.
  void Cover(int left, int top, int right, int bottom);
  // Draws the pixels from..to (inclusive, inside p.clip) of row y.
  void Row(int y, int from, int to) const;

  // The same in two steps, for rows of at most kChunk pixels: the texels of count pixels from
  // (x, y), then those texels put onto the pixels from (x, y). Not for plain colours.
  static constexpr int kChunk = 512;
  void Sample(int y, int x, int count, uint32_t* texels) const;
  void Put(int y, int x, int count, const uint32_t* texels) const;
  // Whether texels sampled by other are put exactly as this puts them (the same colours and
  // blend), so that one Put may take both.
  bool BlendsAs(const AffineRows& other) const;
  // Draws leftCount pixels from (x, y) of this triangle and the rightCount pixels after them of
  // right (which BlendsAs this) in one pass; false, with nothing drawn, when that row must be
  // drawn in parts.
  bool RowWith(const AffineRows& right, int y, int x, int leftCount, int rightCount) const;

 private:
  void SampleFrom(double u, double v, int count, uint32_t* texels) const;

  const Pipeline* p_ = nullptr;
  bool plain_ = false;
  uint32_t diffuse_ = 0, specular_ = 0, constantAlpha_ = 0;
  CoordinatePlane u_, v_;
  SpanFunction span_ = nullptr;
  size_t pixelBytes_ = 4;
  bool nearestClamp_ = false;
  bool fixedReady_ = false;  // fixed_ holds the rows' texels
  FixedTexels fixed_;
  bool blendsRows_ = false;  // whole rows are fetched and blended in one pass, as blend_
  TexelBlend blend_ = TexelBlend::Over;
  bool addByAlpha_ = false;  // additive blending onto 32-bit pixels, by its own row function
  bool opaqueTarget_ = false;
};

}  // namespace qr::platform::gpu
