/*
 * Fills a run of samples along one destination row from a source image, with nearest or bilinear
 * filtering. PrepareNearest runs once per draw and records the texel size and the view's limits in
 * coordinate units. For 4-byte sources whose indexes fit 31 bits it also records the AVX2 gather.
 * GatherNearest uses that gather, or the unclamped loop, when the whole run lies inside the view
 * and no blend values are wanted; otherwise it uses the clamped loop. GatherBilinear picks one
 * template per source layout, reads each texel as the device holds it and blends four of them with
 * 8-bit weights.
 */
#include "graphics/memory_blit_samples.h"

#include <algorithm>
#include <cstring>

#include "graphics/blend_tables.h"

namespace qr::graphics {

namespace {

constexpr int kBits = kSampleFractionBits;

// Single bytes are assigned directly; wider texels go through memcpy, which makes no alignment
// demand on either pointer.
template <int kBytes>
void CopyTexel(const uint8_t* from, uint8_t* to) {
  if constexpr (kBytes == 1)
    *to = *from;
  else
    std::memcpy(to, from, kBytes);
}

// Does no clamping: the caller must have shown with RunInside that every sample lands in the view,
// or reads would leave it. The walk is taken by value, so stepping it leaves the caller's walk
// unchanged.
template <int kBytes>
void GatherInside(const MemoryImage& source, SampleWalk w, int count, uint8_t* out) {
  const size_t pitch = size_t(source.data->pitch);
  for (int i = 0; i < count; ++i) {
    CopyTexel<kBytes>(source.pixels + size_t(w.v >> kBits) * pitch + size_t(w.u >> kBits) * kBytes, out + i * kBytes);
    w.u += w.stepU;
    w.v += w.stepV;
  }
}

// Samples outside the view repeat the edge texel: a u below zero reads column 0, and one past the
// right edge reads column width - 1. Blend values are read at the same clamped texel.
template <int kBytes>
void GatherClamped(const MemoryImage& source, SampleWalk w, int count, uint8_t* out,
                   const MemoryImage* blendImage, uint8_t* values) {
  const size_t pitch = size_t(source.data->pitch);
  const int64_t lastU = source.width - 1, lastV = source.height - 1;
  for (int i = 0; i < count; ++i) {
    const int sx = int(std::clamp<int64_t>(w.u >> kBits, 0, lastU));
    const int sy = int(std::clamp<int64_t>(w.v >> kBits, 0, lastV));
    CopyTexel<kBytes>(source.pixels + size_t(sy) * pitch + size_t(sx) * kBytes, out + i * kBytes);
    if (blendImage) values[i] = BlendValueAt(*blendImage, sx, sy);
    w.u += w.stepU;
    w.v += w.stepV;
  }
}

// Whether the 32-bit run can take the wide gather: indexes and coordinates in 31 bits.
bool FitsWideGather(const MemoryImage& source) {
  constexpr int64_t kLimit = int64_t(1) << 31;
  const int64_t pitch = source.data->pitch;
  // The pitch must be a whole number of 32-bit words so that pitch / 4 is a row length in pixels.
  // Scaled width and height below 2^31 keep the int32 casts of u and v exact. (pitch / 4) * height
  // bounds the largest index. The view must start a multiple of four bytes into its pixel block.
  return pitch % 4 == 0 && (int64_t(source.width) << kBits) < kLimit &&
         (int64_t(source.height) << kBits) < kLimit && (pitch / 4) * int64_t(source.height) < kLimit &&
         (source.pixels - source.data->pixelBlock) % 4 == 0;
}

// A texel as the device's texture holds it.
template <SourceLayout L>
inline uint32_t DeviceTexel(const BlitPlan& p, const BlendTables& t, const uint8_t* at) {
  uint32_t c;
  bool keyHit = false;
  if constexpr (L == kLayout565) {
    const uint16_t v = Load16(at);
    keyHit = v == uint16_t(p.key);
    c = t.widen565[v];
  } else if constexpr (L == kLayout565Alpha) {
    const uint32_t w = Load32(at);
    c = (t.widen565[w & 0xFFFF] & 0x00FFFFFFu) | (w & 0x00FF0000u) << 8;
  } else if constexpr (L == kLayoutXrgb) {
    c = Load32(at) | 0xFF000000u;
    keyHit = ((c ^ p.key) & 0x00FFFFFFu) == 0;
  } else if constexpr (L == kLayoutArgb) {
    c = Load32(at);
  } else if constexpr (L == kLayoutIndex) {
    keyHit = *at == (p.key & 0xFF);
    c = p.paletteArgb[*at];
  } else if constexpr (L == kLayoutValue8) {
    keyHit = *at == (p.key & 0xFF);
    c = 0xFF000000u | uint32_t(*at) * 0x010101u;
  } else {
    const uint16_t v = Load16(at);
    keyHit = v == uint16_t(p.key);
    c = 0xFF000000u | uint32_t(v >> 8) * 0x010101u;
  }
  return p.keyTest && keyHit ? c & 0x00FFFFFFu : c;
}

template <SourceLayout L>
void GatherBilinearT(const BlitPlan& p, const MemoryImage& source, SampleWalk w, int count, uint32_t* out,
                     const MemoryImage* blendImage, uint8_t* values) {
  // kHalf is half a pixel in coordinate units; kFraction masks the fraction bits.
  constexpr int64_t kHalf = int64_t(1) << (kBits - 1), kFraction = (int64_t(1) << kBits) - 1;
  const BlendTables& t = Tables();
  const int64_t lastX = source.width - 1, lastY = source.height - 1;
  const size_t pitch = size_t(source.data->pitch), bytes = size_t(p.sourceBytes);
  for (int i = 0; i < count; ++i, w.u += w.stepU, w.v += w.stepV) {
    // Texel centres at half pixels; weights of eight bits, rounded.
    const int64_t su = w.u - kHalf, sv = w.v - kHalf;
    // Subtracting half a pixel puts texel centres on whole coordinates. A u at 1.5 pixels gives x0
    // = 1 with zero weight, so texel 1 is read alone; a u at 2.0 gives x0 = 1 with an even mix of
    // texels 1 and 2.
    const int64_t x0 = su >> kBits, y0 = sv >> kBits;
    // The +512 rounds to nearest before the low ten fraction bits are dropped.
    const uint32_t wx = uint32_t(((su & kFraction) + 512) >> 10), wy = uint32_t(((sv & kFraction) + 512) >> 10);
    // x0 is -1 for samples left of texel 0's centre. Clamping then reads column 0 for both taps,
    // so the edge texel is held rather than mixed with anything outside the view.
    const size_t xa = size_t(std::clamp<int64_t>(x0, 0, lastX)), xb = size_t(std::clamp<int64_t>(x0 + 1, 0, lastX));
    const size_t ya = size_t(std::clamp<int64_t>(y0, 0, lastY)), yb = size_t(std::clamp<int64_t>(y0 + 1, 0, lastY));
    const uint8_t* rowA = source.pixels + ya * pitch;
    const uint8_t* rowB = source.pixels + yb * pitch;
    const uint32_t t00 = DeviceTexel<L>(p, t, rowA + xa * bytes), t10 = DeviceTexel<L>(p, t, rowA + xb * bytes);
    const uint32_t t01 = DeviceTexel<L>(p, t, rowB + xa * bytes), t11 = DeviceTexel<L>(p, t, rowB + xb * bytes);
    uint32_t texel = 0;
    // Each byte, alpha included, is blended on its own. Example: with wy = 0, wx = 128 and
    // channels 100 and 200, top = 38400, and (38400 * 256 + 32768) >> 16 gives 150.
    for (int shift = 0; shift < 32; shift += 8) {
      const uint32_t top = ((t00 >> shift) & 255) * (256 - wx) + ((t10 >> shift) & 255) * wx;
      const uint32_t bottom = ((t01 >> shift) & 255) * (256 - wx) + ((t11 >> shift) & 255) * wx;
      texel |= ((top * (256 - wy) + bottom * wy + 32768) >> 16) << shift;
    }
    out[i] = texel;
    // The blend value comes from the texel under the unshifted sample, the one the nearest gather
    // would read, not from a mix of the four.
    if (blendImage)
      values[i] = BlendValueAt(*blendImage, int(std::clamp<int64_t>(w.u >> kBits, 0, lastX)),
                               int(std::clamp<int64_t>(w.v >> kBits, 0, lastY)));
  }
}

}  // namespace

// The wide gather is considered only for 4-byte texels. It is null when the processor lacks AVX2
// or the image fails FitsWideGather.
NearestSource PrepareNearest(const BlitPlan& plan, const MemoryImage& source) {
  const GatherInside32 wide = plan.sourceBytes == 4 && FitsWideGather(source) ? Avx2GatherInside32() : nullptr;
  return NearestSource{&source, plan.sourceBytes, int64_t(source.width) << kBits, int64_t(source.height) << kBits, wide};
}

void GatherNearest(const NearestSource& s, const SampleWalk& walk, int count, uint8_t* out,
                   const MemoryImage* blendImage, uint8_t* values) {
  // A zero or negative count reads and writes nothing.
  if (count <= 0) return;
  const MemoryImage& source = *s.image;
  // The unclamped paths fill no blend values, so a blend image always takes the clamped loop.
  if (!blendImage && RunInside(s, walk, count)) {
    switch (s.bytes) {
      case 4:
        // The wide gather needs at least eight samples because it redoes its last group as the
        // eight ending at the run's end. The int32 casts hold because FitsWideGather keeps the
        // limits under 2^31 and RunInside keeps both ends inside them. With seven or more steps
        // between the ends, each step is below the limit as well.
        if (s.wide && count >= 8)
          return s.wide(reinterpret_cast<const uint32_t*>(source.pixels), source.data->pitch / 4,
                                      int32_t(walk.u), int32_t(walk.v), int32_t(walk.stepU), int32_t(walk.stepV),
                                      count, reinterpret_cast<uint32_t*>(out));
        return GatherInside<4>(source, walk, count, out);
      case 2: return GatherInside<2>(source, walk, count, out);
      default: return GatherInside<1>(source, walk, count, out);
    }
  }
  switch (s.bytes) {
    case 4: return GatherClamped<4>(source, walk, count, out, blendImage, values);
    case 2: return GatherClamped<2>(source, walk, count, out, blendImage, values);
    default: return GatherClamped<1>(source, walk, count, out, blendImage, values);
  }
}

void GatherBilinear(const BlitPlan& plan, const MemoryImage& source, const SampleWalk& walk, int count,
                    uint32_t* out, const MemoryImage* blendImage, uint8_t* values) {
  // One instantiation per layout, so DeviceTexel's layout test is settled at compile time; any
  // layout not listed is read as 16-bit values.
  switch (plan.layout) {
    case kLayout565: return GatherBilinearT<kLayout565>(plan, source, walk, count, out, blendImage, values);
    case kLayout565Alpha:
      return GatherBilinearT<kLayout565Alpha>(plan, source, walk, count, out, blendImage, values);
    case kLayoutXrgb: return GatherBilinearT<kLayoutXrgb>(plan, source, walk, count, out, blendImage, values);
    case kLayoutArgb: return GatherBilinearT<kLayoutArgb>(plan, source, walk, count, out, blendImage, values);
    case kLayoutIndex: return GatherBilinearT<kLayoutIndex>(plan, source, walk, count, out, blendImage, values);
    case kLayoutValue8: return GatherBilinearT<kLayoutValue8>(plan, source, walk, count, out, blendImage, values);
    default: return GatherBilinearT<kLayoutValue16>(plan, source, walk, count, out, blendImage, values);
  }
}

}  // namespace qr::graphics
