/*
 * Copies decoded pictures into memory images and keeps the derived tables in step with the pixels.
 * ImageToMemoryImage clips the requested rectangle to the picture and then to the view.
 * Single-value kinds go pixel by pixel through UploadValues; colour kinds go through
 * ConvertPixels, and paletted images then take the picture's palette through TakePalette. Only a
 * write that covers the whole data from the block's origin rebuilds the premultiplied alpha plane
 * and the run table. A smaller write marks both stale, so a later RebuildRunTable is needed before
 * the run table can be trusted.
 */
#include <algorithm>
#include <cstring>

#include "graphics/device_start.h"
#include "graphics/memory_image.h"

namespace qr::graphics {

namespace {

// One pixel of a kind-0 or kind-1 image, classified for the run table.
enum RunKind : uint8_t { kTransparent = 0, kOpaque = 1, kPartial = 2 };

RunKind Classify(const MemoryImageData& d, const uint8_t* p) {
  // The first byte is the palette index and is compared with the key's low byte, so a paletted
  // pixel is never partial.
  if (d.paletted) return p[0] == (d.transparentColour & 0xFF) ? kTransparent : kOpaque;
  if (d.hasAlpha) {
    uint32_t word;
    std::memcpy(&word, p, 4);
    // With alpha, a kind-0 pixel is a 32-bit word with alpha in bits 16-23, while a kind-1 pixel
    // keeps alpha in the top byte; any alpha from 1 to 254 counts as partial.
    const uint32_t alpha = d.kind == kMemoryImageColour16 ? (word >> 16) & 0xFF : word >> 24;
    return alpha == 0 ? kTransparent : alpha == 255 ? kOpaque : kPartial;
  }
  if (d.kind == kMemoryImageColour16) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v == uint16_t(d.transparentColour) ? kTransparent : kOpaque;
  }
  uint32_t v;
  std::memcpy(&v, p, 4);
  // Only the 24 colour bits are compared, so a pixel matches the key whatever its top byte holds.
  return ((v ^ d.transparentColour) & 0x00FFFFFFu) == 0 ? kTransparent : kOpaque;
}

// Colour channels times alpha / 256, alpha kept, into the alpha plane.
void BuildPremultiplied(MemoryImageData* d) {
  // Reads every pixel as a 4-byte word, which holds only for images with alpha. The shift divides
  // by 256, so alpha 255 with red 200 gives 199, and even opaque pixels lose a step.
  for (int y = 0; y < d->height; ++y) {
    const uint8_t* src = d->pixelBlock + size_t(y) * size_t(d->pitch);
    uint8_t* dst = d->alphaPlane + size_t(y) * size_t(d->pitch);
    for (int x = 0; x < d->width; ++x) {
      uint32_t w;
      std::memcpy(&w, src + 4 * size_t(x), 4);
      uint32_t out;
      if (d->kind == kMemoryImageColour16) {
        const uint32_t a = (w >> 16) & 0xFF;
        // For example, a 5-bit red of 31 with alpha 128 gives 31 * 128 >> 8 = 15.
        const uint32_t r = (((w >> 11) & 31) * a) >> 8, g = (((w >> 5) & 63) * a) >> 8,
                       b = ((w & 31) * a) >> 8;
        out = a << 16 | r << 11 | g << 5 | b;
      } else {
        const uint32_t a = w >> 24;
        out = a << 24 | ((((w >> 16) & 255) * a) >> 8) << 16 | ((((w >> 8) & 255) * a) >> 8) << 8 |
              (((w & 255) * a) >> 8);
      }
      std::memcpy(dst + 4 * size_t(x), &out, 4);
    }
  }
}

// Single-value kinds take the picture's red channel; key-coloured pixels are skipped when asked.
int UploadValues(const image::BaseImage* picture, MemoryImage* view, const MemoryRect& r, int x,
                 int y, bool skipKey, uint32_t keyColour) {
  image::BaseImage* source = const_cast<image::BaseImage*>(picture);
  const MemoryImageData& d = *view->data;
  for (int row = r.top; row < r.bottom; ++row) {
    uint8_t* out = view->pixels + size_t(y + row - r.top) * size_t(d.pitch);
    for (int col = r.left; col < r.right; ++col) {
      int red = 0, green = 0, blue = 0;
      // A failed read returns at once; the rows and pixels already stored stay changed.
      if (image::ReadImagePixel(source, col, row, &red, &green, &blue, nullptr) < 0) return -1;
      if (skipKey && (uint32_t(red) << 16 | uint32_t(green) << 8 | uint32_t(blue)) == (keyColour & 0xFFFFFF))
        continue;
      const size_t at = size_t(x + col - r.left);
      if (d.kind == kMemoryImageValue8) {
        out[at] = uint8_t(red);
      } else {
        // Multiplying by 257 spreads 0-255 over the full 16 bits: 255 becomes 65535 and 128
        // becomes 32896.
        const uint16_t v = uint16_t(red * 257);
        std::memcpy(out + 2 * at, &v, 2);
      }
    }
  }
  return 0;
}

// The picture's palette in the image's layout and in the screen's; the key becomes the index of
// the first entry of the key colour (0 when none has it).
void TakePalette(const image::BaseImage* picture, MemoryImageData* d, uint32_t keyColour) {
  std::memcpy(d->format.palette, picture->format.palette, sizeof(d->format.palette));
  const bool screen32 = ScreenColourBits() == 32;
  int keyIndex = -1;
  for (int i = 0; i < 256; ++i) {
    const uint32_t rgb = image::PaletteWord(picture->format, unsigned(i)) & 0xFFFFFF;
    const uint32_t xrgb = 0xFF000000u | rgb;
    // For example, 0xFF8040 packs to 0xF800 | 0x0400 | 0x08 = 0xFC08, keeping the top 5, 6 and 5
    // bits of red, green and blue.
    const uint32_t rgb565 = ((rgb >> 8) & 0xF800) | ((rgb >> 5) & 0x07E0) | ((rgb >> 3) & 0x1F);
    d->palette[i] = d->kind == kMemoryImageColour16 ? rgb565 : xrgb;
    d->paletteForScreen[i] = screen32 ? xrgb : rgb565;
    // Only the first matching entry becomes the key; later entries of the same colour stay opaque.
    if (keyIndex < 0 && rgb == (keyColour & 0xFFFFFF)) keyIndex = i;
  }
  d->transparentColour = uint32_t(keyIndex < 0 ? 0 : keyIndex);
}

}  // namespace

void RebuildRunTable(MemoryImageData* d) {
  // Single-value kinds and images without a table are left alone, and the valid flag is not
  // touched.
  if (!d || !d->runTable || d->kind > kMemoryImageColour32) return;
  for (int y = 0; y < d->height; ++y) {
    const uint8_t* pixels = d->pixelBlock + size_t(y) * size_t(d->pitch);
    uint8_t* out = MemoryImageRunRow(*d, y);
    int x = 0;
    while (x < d->width) {
      const RunKind kind = Classify(*d, pixels + size_t(x) * size_t(d->bytesPerPixel));
      int length = 1;
      // A run ends at a change of class, at the row's end, or at 64 pixels, the most a 6-bit
      // length can hold.
      while (x + length < d->width && length < kRunMaxLength &&
             Classify(*d, pixels + size_t(x + length) * size_t(d->bytesPerPixel)) == kind)
        ++length;
      *out++ = uint8_t(kind << 6 | (length - 1));
      x += length;
    }
    *out = kRunRowEnd;
  }
  d->runTableValid = true;
}

int ImageToMemoryImage(const image::BaseImage* picture, const image::BaseImage* alphaPicture,
                       MemoryImage* view, const MemoryRect& sourceRect, int x, int y,
                       bool keyToAlpha, uint32_t keyColour) {
  if (!picture || !picture->pixels || !IsMemoryImageValid(view)) return -1;
  // The alpha picture is read at the same coordinates as the picture, so it must be at least as
  // large.
  if (alphaPicture && (!alphaPicture->pixels || alphaPicture->width < picture->width ||
                       alphaPicture->height < picture->height))
    return -1;
  // Clip to the picture, then to the view, moving the destination with the source (64-bit:
  // the offsets may be anything).
  int64_t left = sourceRect.left, top = sourceRect.top, right = sourceRect.right,
          bottom = sourceRect.bottom, destX = x, destY = y;
  // A negative source start moves the destination by the same amount: left -3 with x 10 becomes
  // left 0 and x 13.
  if (left < 0) { destX -= left; left = 0; }
  if (top < 0) { destY -= top; top = 0; }
  right = std::min<int64_t>(right, picture->width);
  bottom = std::min<int64_t>(bottom, picture->height);
  if (destX < 0) { left -= destX; destX = 0; }
  if (destY < 0) { top -= destY; destY = 0; }
  // For example, a view 100 wide with destX 90 allows only 10 columns past left.
  right = std::min(right, left + (view->width - destX));
  bottom = std::min(bottom, top + (view->height - destY));
  if (left >= right || top >= bottom) return -1;
  const MemoryRect r{int(left), int(top), int(right), int(bottom)};
  x = int(destX);
  y = int(destY);

  MemoryImageData* d = view->data;
  // Single-value kinds never reach ConvertPixels or the palette.
  if (d->kind >= kMemoryImageValue8) {
    if (UploadValues(picture, view, r, x, y, keyToAlpha, keyColour) < 0) return -1;
    d->runTableValid = d->premultipliedValid = false;
    return 0;
  }
  // A paletted image stores the picture's indices, so the picture must itself be paletted.
  if (d->paletted && !image::IsPaletteFormat(picture->format)) return -1;

  image::PixelConversion c;
  c.destPixels = view->pixels;
  c.destPitch = d->pitch;
  c.destFormat = &d->format;
  c.sourcePixels = picture->pixels;
  c.sourcePitch = picture->pitch;
  c.sourceFormat = &picture->format;
  // The alpha picture is used only for images without a palette.
  if (alphaPicture && !d->paletted) {
    c.alphaPixels = alphaPicture->pixels;
    c.alphaPitch = alphaPicture->pitch;
    c.alphaFormat = &alphaPicture->format;
  }
  c.destX = x;
  c.destY = y;
  c.left = r.left;
  c.top = r.top;
  c.right = r.right;
  c.bottom = r.bottom;
  // The key turns into alpha only when the image has an alpha channel and no separate alpha
  // picture supplies alpha.
  c.keyToAlpha = d->hasAlpha && keyToAlpha && !alphaPicture;
  c.keyColor = keyColour;
  if (image::ConvertPixels(c) < 0) return -1;
  // The palette and the key index are taken only after the pixel conversion succeeds.
  if (d->paletted) TakePalette(picture, d, keyColour);

  // A view cut from a larger picture never counts as whole, even if it is written completely,
  // because its pixels do not start at the block's origin.
  const bool whole = view->pixels == d->pixelBlock && x == 0 && y == 0 &&
                     r.right - r.left == d->width && r.bottom - r.top == d->height;
  if (!whole) {
    // Only part of the pixels changed: the tables no longer describe them.
    d->runTableValid = d->premultipliedValid = false;
    return 0;
  }
  if (d->hasAlpha && d->alphaPlane) {
    BuildPremultiplied(d);
    d->premultipliedValid = true;
  }
  // Runs for paletted images and for images without a table are handled inside RebuildRunTable,
  // which skips the latter.
  RebuildRunTable(d);
  return 0;
}

}  // namespace qr::graphics
