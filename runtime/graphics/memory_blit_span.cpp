// Per-pixel arithmetic of the blend codes. The device draws the same call with these states
// (a = the alpha the texture stages produce, s the source colour after brightness, d the
// destination, all 0-255, and every product rounded to nearest as (x * y + 127) / 255):
//   code 0   no blending: d = s; with an alpha channel (transparent): d + (s - d) * a
//   code 1   d + (s - d) * a                         (source alpha, inverse source alpha)
//   code 2   min(255, d + s * a)                     (source alpha, one)
//   code 3   max(0, d - s * a)                       (reverse subtract)
//   code 4   d * s                                   (zero, source colour; alpha plays no part)
//   code 10  as code 1 with s = (255 - texel) * brightness
//   code 11  d * c with c = s * a + 255 * (1 - a)    (a second stage fades s to white)
// a is the texel's alpha (times the parameter for codes other than 0) when the source has an
// alpha channel and is drawn transparent; otherwise the parameter (255 for code 0). A key-colour
// source drawn transparent passes the device's alpha test (alpha above 16) only for pixels other
// than the key and when that alpha exceeds 16. The alpha channel of a 32-bit destination is
// blended like a colour channel whose source value is a. On a 16-bit destination the pixel is
// widened to eight bits per channel (top bits repeated), blended, and cut back to 5/6/5 bits.
#include "graphics/memory_blit_span.h"

#include <algorithm>
#include <cstring>

#include "graphics/blend_tables.h"

namespace qr::graphics {

namespace {

// The palette flag is tested first, so a paletted image of any kind is read as indexes. Kinds
// other than the three listed fall to 16-bit values.
SourceLayout LayoutOf(const MemoryImageData& d) {
  if (d.paletted) return kLayoutIndex;
  switch (d.kind) {
    case kMemoryImageColour16: return d.hasAlpha ? kLayout565Alpha : kLayout565;
    case kMemoryImageColour32: return d.hasAlpha ? kLayoutArgb : kLayoutXrgb;
    case kMemoryImageValue8: return kLayoutValue8;
    default: return kLayoutValue16;
  }
}

bool LayoutHasAlpha(SourceLayout l) { return l == kLayout565Alpha || l == kLayoutArgb; }

// Source pixels to 0xAARRGGBB with the final alpha in the top byte (0 for a key-coloured pixel).
template <SourceLayout L>
void FetchT(const BlitPlan& p, const uint8_t* source, const uint8_t* blendValues, int count,
            uint32_t* out) {
  // The starting alpha is the plan's constant: 255 for code 0, the clamped parameter otherwise.
  // Layouts with an alpha channel replace it with the texel's own alpha only when the plan uses
  // that channel.
  const BlendTables& t = Tables();
  for (int i = 0; i < count; ++i) {
    uint32_t c, a = p.constAlpha;
    bool keyHit = false;
    if constexpr (L == kLayout565) {
      const uint16_t v = Load16(source + 2 * i);
      keyHit = v == uint16_t(p.key);
      c = t.widen565[v];
    } else if constexpr (L == kLayout565Alpha) {
      const uint32_t w = Load32(source + 4 * i);
      c = t.widen565[w & 0xFFFF];
      if (p.alphaChannel) a = (w >> 16) & 0xFF;
    } else if constexpr (L == kLayoutXrgb) {
      c = Load32(source + 4 * i);
      keyHit = ((c ^ p.key) & 0x00FFFFFFu) == 0;
    } else if constexpr (L == kLayoutArgb) {
      c = Load32(source + 4 * i);
      if (p.alphaChannel) a = c >> 24;
    } else if constexpr (L == kLayoutIndex) {
      const uint8_t v = source[i];
      keyHit = v == (p.key & 0xFF);
      c = p.paletteArgb[v];
    } else if constexpr (L == kLayoutValue8) {
      const uint8_t v = source[i];
      keyHit = v == (p.key & 0xFF);
      c = uint32_t(v) * 0x010101u;
    } else {
      const uint16_t v = Load16(source + 2 * i);
      keyHit = v == uint16_t(p.key);
      c = uint32_t(v >> 8) * 0x010101u;
    }
    // Key pixels become 0, and an alpha of 0 makes CombineSpanT skip them whenever skipZero is
    // set.
    if (p.keyTest && keyHit) {
      out[i] = 0;
      continue;
    }
    // Texel alpha is scaled by the parameter. Example: alpha 200 with parameter 128 gives (200 *
    // 128 + 127) / 255 = 100 under the header's rounding.
    if (LayoutHasAlpha(L) && p.modulateAlpha) a = t.multiply[a][p.param];
    // Pixels at alpha 16 or below are dropped, as the device's alpha test drops them.
    if (p.alphaTest && a <= 16) {
      out[i] = 0;
      continue;
    }
    // The complement comes before brightness, matching code 10's s = (255 - texel) * brightness.
    // The alpha byte it also inverts is discarded below.
    if (p.complement) c = ~c;
    if (p.bright)
      c = uint32_t(t.multiply[(c >> 16) & 255][p.brightR]) << 16 |
          uint32_t(t.multiply[(c >> 8) & 255][p.brightG]) << 8 | t.multiply[c & 255][p.brightB];
    // A blend value scales the alpha last, after the alpha test, so it can lower the alpha to 16
    // or below without the pixel being dropped.
    if (blendValues) a = t.multiply[a][blendValues[i]];
    out[i] = a << 24 | (c & 0x00FFFFFFu);
  }
}

void Fetch(const BlitPlan& p, const uint8_t* source, const uint8_t* blendValues, int count,
           uint32_t* out) {
  switch (p.layout) {
    case kLayout565: return FetchT<kLayout565>(p, source, blendValues, count, out);
    case kLayout565Alpha: return FetchT<kLayout565Alpha>(p, source, blendValues, count, out);
    case kLayoutXrgb: return FetchT<kLayoutXrgb>(p, source, blendValues, count, out);
    case kLayoutArgb: return FetchT<kLayoutArgb>(p, source, blendValues, count, out);
    case kLayoutIndex: return FetchT<kLayoutIndex>(p, source, blendValues, count, out);
    case kLayoutValue8: return FetchT<kLayoutValue8>(p, source, blendValues, count, out);
    default: return FetchT<kLayoutValue16>(p, source, blendValues, count, out);
  }
}

// One blended pixel; s carries the final alpha in its top byte.
template <int kCode>
inline uint32_t Combine(const BlitPlan& p, uint32_t s, uint32_t d) {
  const BlendTables& t = Tables();
  const uint32_t a = s >> 24;
  uint32_t out = 0;
  // Codes 0, 1 and 10 all compute d + (s - d) * a; code 10 differs only in the colour Fetch
  // supplies.
  if constexpr (kCode == 0 || kCode == 1 || kCode == 10) {
    // Without blendOver, code 0 writes the fetched word as it is, its alpha byte included.
    if (kCode == 0 && !p.blendOver) return s;
    const int16_t* product = ProductRow(int(a));
    for (int shift = 0; shift < 32; shift += 8) {
      const int sc = int((s >> shift) & 255), dc = int((d >> shift) & 255);
      // product[sc - dc] is the signed difference scaled by a, so the index runs from -255 to 255.
      // The alpha byte goes through the same loop, with a as its source value.
      out |= uint32_t(dc + product[sc - dc]) << shift;
    }
  } else if constexpr (kCode == 2) {
    const uint8_t* scale = t.multiply[a];
    for (int shift = 0; shift < 32; shift += 8) {
      // The sum saturates at 255, and the alpha byte is added as well.
      const uint32_t sum = ((d >> shift) & 255) + scale[(s >> shift) & 255];
      out |= std::min(sum, 255u) << shift;
    }
  } else if constexpr (kCode == 3) {
    const uint8_t* scale = t.multiply[a];
    for (int shift = 0; shift < 32; shift += 8) {
      // Subtraction stops at 0 per channel.
      const int rest = int((d >> shift) & 255) - int(scale[(s >> shift) & 255]);
      out |= uint32_t(std::max(rest, 0)) << shift;
    }
  } else if constexpr (kCode == 4) {
    // Each byte is multiplied by its destination byte; the alpha byte is multiplied too, which the
    // header's code 4 (alpha plays no part) does not mention.
    for (int shift = 0; shift < 32; shift += 8)
      out |= uint32_t(t.multiply[(s >> shift) & 255][(d >> shift) & 255]) << shift;
  } else {  // 11
    const int16_t* product = ProductRow(int(a));
    for (int shift = 0; shift < 24; shift += 8) {
      // faded = 255 + (s - 255) * a. With a = 255 it is s; as a falls toward 0 it approaches 255,
      // which leaves d unchanged.
      const uint32_t faded = uint32_t(255 + product[int((s >> shift) & 255) - 255]);
      out |= uint32_t(t.multiply[faded][(d >> shift) & 255]) << shift;
    }
    // The destination alpha is scaled by a instead of by a faded value.
    out |= uint32_t(t.multiply[a][d >> 24]) << 24;
  }
  return out;
}

template <int kCode, bool kDest16>
void CombineSpanT(const BlitPlan& p, const uint32_t* source, uint8_t* dest, int count) {
  const BlendTables& t = Tables();
  for (int i = 0; i < count; ++i) {
    const uint32_t s = source[i];
    // A skipped pixel leaves the destination untouched; this is how key pixels and pixels dropped
    // by the alpha test stay out.
    if (p.skipZero && (s >> 24) == 0) continue;
    if constexpr (kDest16) {
      uint8_t* at = dest + 2 * i;
      // A plain code 0 copy never reads the destination. A 16-bit destination is widened to eight
      // bits per channel, blended and cut back by NarrowTo565.
      const uint32_t d = kCode == 0 && !p.blendOver ? 0 : t.widen565[Load16(at)];
      Store16(at, NarrowTo565(Combine<kCode>(p, s, d)));
    } else {
      uint8_t* at = dest + 4 * i;
      const uint32_t d = kCode == 0 && !p.blendOver ? 0 : Load32(at);
      Store32(at, Combine<kCode>(p, s, d));
    }
  }
}

template <bool kDest16>
void CombineSpan(const BlitPlan& p, const uint32_t* source, uint8_t* dest, int count) {
  // Codes not listed run as code 11; PlanBlit stores only codes that CodeDraws accepts, so only 11
  // reaches the default.
  switch (p.code) {
    case 0: return CombineSpanT<0, kDest16>(p, source, dest, count);
    case 1: return CombineSpanT<1, kDest16>(p, source, dest, count);
    case 2: return CombineSpanT<2, kDest16>(p, source, dest, count);
    case 3: return CombineSpanT<3, kDest16>(p, source, dest, count);
    case 4: return CombineSpanT<4, kDest16>(p, source, dest, count);
    case 10: return CombineSpanT<10, kDest16>(p, source, dest, count);
    default: return CombineSpanT<11, kDest16>(p, source, dest, count);
  }
}

bool CodeDraws(int code) { return (code >= 0 && code <= 4) || code == 10 || code == 11; }

// Picks a row kernel only when no per-pixel step is needed (no blend image, brightness, complement
// or alpha test); otherwise fast stays kNone and DrawSpan takes the general path.
void ChooseFast(BlitPlan* p) {
  p->fast = BlitPlan::kNone;
  if (p->useBlendImage || p->bright || p->complement || p->alphaTest) return;
  // For 5/6/5 source to 16-bit destination, only a plain copy, keyed or not, has a fast path.
  if (p->dest16 && p->layout == kLayout565) {
    if (p->code == 0 && !p->blendOver)
      p->fast = p->keyTest ? BlitPlan::kCopyKeyed16 : BlitPlan::kCopy16;
    return;
  }
  // Every other fast path needs a 32-bit colour source.
  if (p->layout != kLayoutXrgb && p->layout != kLayoutArgb) return;
  if (p->code == 0 && !p->blendOver) {
    if (p->dest16)
      p->fast = p->keyTest ? BlitPlan::kNone : BlitPlan::kNarrowCopy;
    else
      p->fast = p->keyTest ? BlitPlan::kCopyKeyed32 : BlitPlan::kCopy32;
    return;
  }
  // Only codes 1 and 2, and code 0 blending over, map onto a row blend.
  if (p->code != 0 && p->code != 1 && p->code != 2) return;
  RowBlend& b = p->rowBlend;
  b = RowBlend{};
  b.operation = p->code == 2 ? RowBlend::kAdd : RowBlend::kOver;
  b.param = p->param;
  b.keyed = p->keyTest;
  b.key = p->key;
  // Code 0 blending over never has modulateAlpha set, so its texel alpha is used unscaled.
  if (p->alphaChannel)
    b.alphaFrom = p->modulateAlpha ? RowBlend::kTexelTimesParam : RowBlend::kTexel;
  else {
    // Without an alpha channel the constant alpha is used; for codes other than 0 it equals the
    // parameter.
    b.alphaFrom = RowBlend::kConstant;
    b.param = p->constAlpha;
  }
  p->fast = p->dest16 ? BlitPlan::kBlend565 : BlitPlan::kBlend32;
}

}  // namespace

bool PlanBlit(const MemoryImage& dest, const MemoryImage& source, bool transparent,
              const MemoryImage* blendImage, const MemoryBlitState& state, BlitPlan* plan,
              uint32_t (&palette)[256]) {
  // The tables must be built before Tables() is read here, in ChooseFast or in the per-pixel code.
  BuildBlendTables();
  const MemoryImageData& dd = *dest.data;
  const MemoryImageData& sd = *source.data;
  // The destination must be 16-bit or 32-bit colour, not paletted, and not 16-bit with alpha;
  // anything else fails with false.
  if (dd.paletted || dd.kind > kMemoryImageColour32 || (dd.kind == kMemoryImageColour16 && dd.hasAlpha))
    return false;
  BlitPlan& p = *plan;
  p = BlitPlan{};
  p.dest16 = dd.kind == kMemoryImageColour16;
  p.layout = LayoutOf(sd);
  p.sourceBytes = sd.bytesPerPixel;
  p.kernels = &ActiveRowKernels();
  if (blendImage) {
    if (!IsMemoryImageValid(blendImage) || blendImage->data->paletted) return false;
    // The blend image must cover the whole source, since values are read at source coordinates.
    if (blendImage->width < source.width || blendImage->height < source.height) return false;
    p.useBlendImage = true;
  }
  int code = state.blendMode;
  const int param = std::clamp(state.blendParam, 0, 255);
  // A code outside 0 to 4, 10 and 11 is a successful blit that draws nothing.
  if (!CodeDraws(code)) {
    p.drawsNothing = true;
    return true;
  }
  // Code 1 at full strength computes d + (s - d) * 255 = s, so it becomes the plain copy.
  if (code == 1 && param == 255) code = 0;
  // Example: code 2 with parameter 0 adds nothing to any pixel. Code 0's alpha stays 255 and code
  // 4 ignores alpha, so both still draw at 0.
  if (code != 0 && code != 4 && param == 0) {
    p.drawsNothing = true;
    return true;
  }
  p.code = code;
  p.param = uint8_t(param);
  p.constAlpha = code == 0 ? 255 : uint8_t(param);
  // A transparent draw uses the texel alpha when the layout has one, and the key colour otherwise;
  // an opaque draw uses neither.
  p.alphaChannel = transparent && LayoutHasAlpha(p.layout);
  p.modulateAlpha = p.alphaChannel && code != 0;
  p.keyTest = transparent && !LayoutHasAlpha(p.layout);
  p.key = sd.transparentColour;
  // The device's alpha test lets a key-coloured source through only above alpha 16.
  if (p.keyTest && p.constAlpha <= 16) {
    p.drawsNothing = true;
    return true;
  }
  // Code 0 needs to read the destination only when some alpha below 255 can occur, from the texel
  // or from the blend image.
  p.blendOver = code == 0 && (p.alphaChannel || p.useBlendImage);
  // Code 4 ignores alpha; with a key an alpha of 0 still marks the key pixels.
  p.skipZero = code != 4 || p.keyTest;
  // Cleared after blendOver is settled; code 4 leaves alpha out, so blend values would change
  // nothing.
  if (code == 4) p.useBlendImage = false;
  p.complement = code == 10;
  // Only the low 24 bits count; white means brightness is off.
  const uint32_t b = state.brightness & 0xFFFFFF;
  p.bright = b != 0xFFFFFF;
  p.brightR = uint8_t(b >> 16);
  p.brightG = uint8_t(b >> 8);
  p.brightB = uint8_t(b);
  if (p.layout == kLayoutIndex) {
    const BlendTables& t = Tables();
    for (int i = 0; i < 256; ++i) {
      // A missing palette gives all-zero entries. Entries of a 16-bit image are widened from
      // 5/6/5; others are forced opaque.
      const uint32_t e = sd.palette ? sd.palette[i] : 0;
      palette[i] = sd.kind == kMemoryImageColour16 ? t.widen565[e & 0xFFFF] : (e | 0xFF000000u);
    }
    // The plan points into the caller's array, which must outlive every use of the plan.
    p.paletteArgb = palette;
  }
  ChooseFast(&p);
  return true;
}

// Copies the plan with the key and alpha channel turned off. Code 0 still blends over only when a
// blend image supplies alpha.
BlitPlan OpaqueRunPlan(const BlitPlan& plan) {
  BlitPlan p = plan;
  p.keyTest = false;
  p.alphaChannel = false;
  p.modulateAlpha = false;
  p.blendOver = p.code == 0 && p.useBlendImage;
  ChooseFast(&p);
  return p;
}

// Adapts a plan to the 0xAARRGGBB words GatherBilinear produces, in which key pixels already have
// alpha 0.
BlitPlan FilteredPlan(const BlitPlan& plan, int blendMode) {
  BlitPlan p = plan;
  p.layout = kLayoutArgb;
  p.sourceBytes = 4;
  p.paletteArgb = nullptr;
  // Filtering turns the key into partial alpha at its edges, so the key test becomes an alpha
  // channel plus the device's alpha-above-16 test. Example: with blendMode 0 and no blend image,
  // samples at alpha 16 or below are skipped and the rest are copied without blending.
  if (plan.keyTest) {
    p.keyTest = false;
    p.alphaChannel = true;
    // Code 1 at full strength (planned as code 0) still blends the filtered alpha.
    if (blendMode == 1) {
      p.code = 1;
      p.blendOver = false;
    }
    p.modulateAlpha = p.code != 0;
    p.alphaTest = true;
  }
  ChooseFast(&p);
  return p;
}

void DrawSpan(const BlitPlan& p, const uint8_t* source, const uint8_t* blendValues,
              uint8_t* dest, int count) {
  if (count <= 0) return;
  // The fast kernels take no blend values; ChooseFast already refuses a plan that uses a blend
  // image.
  if (!blendValues) {
    switch (p.fast) {
      case BlitPlan::kCopy32: return p.kernels->copy(dest, source, count, 0xFF000000u);
      case BlitPlan::kCopyKeyed32:
        return p.kernels->copyKeyed(dest, source, count, p.key, 0xFF000000u);
      case BlitPlan::kBlend32: return p.kernels->blend(dest, source, count, p.rowBlend);
      case BlitPlan::kBlend565: return p.kernels->blend565(dest, source, count, p.rowBlend);
      case BlitPlan::kNarrowCopy:
        for (int i = 0; i < count; ++i) Store16(dest + 2 * i, NarrowTo565(Load32(source + 4 * i)));
        return;
      // memmove tolerates source and destination overlapping.
      case BlitPlan::kCopy16: std::memmove(dest, source, size_t(count) * 2); return;
      case BlitPlan::kCopyKeyed16: {
        const uint16_t key = uint16_t(p.key);
        for (int i = 0; i < count; ++i) {
          const uint16_t v = Load16(source + 2 * i);
          if (v != key) Store16(dest + 2 * i, v);
        }
        return;
      }
      default: break;
    }
  }
  // The general path works in chunks of at most kSpanChunk pixels: Fetch converts each chunk into
  // the local buffer, then the chunk is combined into the destination.
  uint32_t pixels[kSpanChunk];
  const int destBytes = p.dest16 ? 2 : 4;
  for (int done = 0; done < count; done += kSpanChunk) {
    const int n = std::min(kSpanChunk, count - done);
    Fetch(p, source + size_t(done) * size_t(p.sourceBytes), blendValues ? blendValues + done : nullptr,
          n, pixels);
    uint8_t* out = dest + size_t(done) * size_t(destBytes);
    if (p.dest16)
      CombineSpan<true>(p, pixels, out, n);
    else
      CombineSpan<false>(p, pixels, out, n);
  }
}

// Reads one 8-bit value per pixel, with no bounds check: x + count and y must lie inside the
// image.
void ReadBlendValues(const MemoryImage& image, int x, int y, int count, uint8_t* out) {
  const MemoryImageData& d = *image.data;
  const uint8_t* row = image.pixels + size_t(y) * size_t(d.pitch);
  for (int i = 0; i < count; ++i) {
    const uint8_t* p = row + size_t(x + i) * size_t(d.bytesPerPixel);
    switch (d.kind) {
      // The low byte of the widened 0xAARRGGBB word, which is the blue channel.
      case kMemoryImageColour16: out[i] = uint8_t(Tables().widen565[Load16(p)]); break;
      case kMemoryImageColour32: out[i] = p[0]; break;
      case kMemoryImageValue16: out[i] = p[1]; break;
      default: out[i] = p[0]; break;
    }
  }
}

uint8_t BlendValueAt(const MemoryImage& image, int x, int y) {
  uint8_t value;
  ReadBlendValues(image, x, y, 1, &value);
  return value;
}

// columnOffsets are byte offsets into the row, not column numbers; any size other than 1 or 2 is
// copied as 4 bytes.
void GatherRow(const BlitPlan& plan, const uint8_t* sourceRow, const int* columnOffsets,
               int count, uint8_t* out) {
  switch (plan.sourceBytes) {
    case 1:
      for (int i = 0; i < count; ++i) out[i] = sourceRow[columnOffsets[i]];
      break;
    case 2:
      for (int i = 0; i < count; ++i) std::memcpy(out + 2 * i, sourceRow + columnOffsets[i], 2);
      break;
    default:
      for (int i = 0; i < count; ++i) std::memcpy(out + 4 * i, sourceRow + columnOffsets[i], 4);
      break;
  }
}

// The view and its pixel block share a pitch. Example: pitch 1024, 4 bytes per pixel and an offset
// of 2056 give y = 2 and x = 2.
void ViewOrigin(const MemoryImage& view, int* x, int* y) {
  const MemoryImageData& d = *view.data;
  const size_t offset = size_t(view.pixels - d.pixelBlock);
  *y = int(offset / size_t(d.pitch));
  *x = int((offset % size_t(d.pitch)) / size_t(d.bytesPerPixel));
}

// Intersects the state's clip with the destination's bounds. Example: a clip of -5 to 50 on a
// width of 40 becomes 0 to 40. Returns false for an empty result.
bool ClipRectangle(const MemoryImage& dest, const MemoryBlitState& state, MemoryRect* clip) {
  clip->left = std::max(state.clip.left, 0);
  clip->top = std::max(state.clip.top, 0);
  clip->right = std::min(state.clip.right, dest.width);
  clip->bottom = std::min(state.clip.bottom, dest.height);
  return clip->left < clip->right && clip->top < clip->bottom;
}

// Returns -1 when the blit cannot be planned, 0 when it draws nothing or the clip is empty, and 1
// when plan and clip are ready for drawing.
int StartBlit(const MemoryImage& dest, const MemoryImage& source, bool transparent,
              const MemoryImage* blendImage, const MemoryBlitState& state, BlitPlan* plan,
              uint32_t (&palette)[256], MemoryRect* clip) {
  if (!PlanBlit(dest, source, transparent, blendImage, state, plan, palette)) return -1;
  if (plan->drawsNothing || !ClipRectangle(dest, state, clip)) return 0;
  return 1;
}

}  // namespace qr::graphics
