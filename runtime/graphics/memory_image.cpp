/*
 * Manages memory images: each MemoryImage view points into a reference-counted MemoryImageData
 * that holds the pixel block, an optional alpha plane, run table and palette. CreateMemoryImage
 * allocates the data with one reference, DeriveMemoryImage adds a view of a sub-rectangle sharing
 * it, and ReleaseMemoryImage drops a reference, freeing the data with the last one. Clearing and
 * copying write pixels directly and then mark the run table and premultiplied copy as stale. A
 * view must not carry the valid mark when it is created or derived into.
 */
#include "graphics/memory_image.h"

#include <algorithm>
#include <cstring>

#include "graphics/blend_tables.h"
#include "graphics/device_start.h"
#include "qr.h"

namespace qr::graphics {

namespace {

// Every block of one image stays below this, so byte offsets fit an int.
constexpr int64_t kLargestBlock = int64_t(1) << 30;

// A 16-bit colour image with alpha takes four bytes: R5G6B5 in the low word, alpha in bits 16-23,
// matching the masks below; Value16 falls to the default of two.
int BytesPerPixel(int kind, bool paletted, bool hasAlpha) {
  if (paletted) return 1;
  switch (kind) {
    case kMemoryImageColour16: return hasAlpha ? 4 : 2;
    case kMemoryImageColour32: return 4;
    case kMemoryImageValue8: return 1;
    default: return 2;
  }
}

void FreeData(MemoryImageData* data) {
  // A caller-supplied pixel block is left to its owner.
  if (!data->externalPixels) FreeMemory(data->pixelBlock);
  FreeMemory(data->alphaPlane);
  FreeMemory(data->runTable);
  FreeMemory(data->palette);
  FreeMemory(data);
}

}  // namespace

void MakeMemoryImageFormat(int kind, bool paletted, bool hasAlpha, image::ColorFormat* format) {
  // Zeroed first so every field the branches below do not set reads as zero.
  std::memset(format, 0, sizeof(*format));
  if (kind == kMemoryImageValue8) {
    image::MakeGrayFormat(format);
    return;
  }
  if (kind == kMemoryImageValue16) {
    // One word per pixel; only copies between images of this kind understand it.
    format->colorBits = 16;
    format->pixelBytes = 2;
    return;
  }
  if (paletted) {
    image::MakePaletteFormat(format);
    return;
  }
  if (kind == kMemoryImageColour16) {
    image::MakeFormatFromMasks(format, hasAlpha ? 32 : 16, 0xF800, 0x07E0, 0x001F,
                               hasAlpha ? 0x00FF0000u : 0);
    image::UpdateSpareMask(format);
    return;
  }
  if (hasAlpha)
    image::MakeArgb8Format(format);
  else
    image::MakeXrgb8Format(format);
}

// Each row of the run table is width + 5 bytes; e.g. width 10 puts row 3 at byte 45. Null without
// a table or for a row outside the image.
uint8_t* MemoryImageRunRow(const MemoryImageData& data, int y) {
  if (!data.runTable || y < 0 || y >= data.height) return nullptr;
  return data.runTable + size_t(y) * size_t(data.width + 5);
}

int CreateMemoryImage(MemoryImage* view, int width, int height, int pitch,
                      uint32_t transparentColour, int kind, bool paletted, bool hasAlpha,
                      bool withWorkBuffers, uint8_t* externalPixels) {
  // Returns 0 or -1; a view that already has the valid mark is refused so its data is not
  // overwritten.
  if (!view || view->validMark == kMemoryImageValidMark) return -1;
  if (width <= 0 || height <= 0 || kind < 0 || kind > 3) return -1;
  // Value kinds carry neither palette nor alpha, and a paletted image drops alpha.
  if (kind >= kMemoryImageValue8) paletted = hasAlpha = false;
  if (paletted) hasAlpha = false;
  BuildBlendTables();

  const int bytes = BytesPerPixel(kind, paletted, hasAlpha);
  const int64_t row = int64_t(width) * bytes;
  // With pitch -1 rows are rounded up to 16 bytes; e.g. width 10 at 2 bytes gives 20, so pitch 32.
  int64_t usedPitch = (row + 15) & ~int64_t(15);
  if (pitch != -1) {
    if (pitch < row) return -1;
    usedPitch = pitch;
  }
  if (usedPitch * height > kLargestBlock) return -1;
  if (withWorkBuffers && (int64_t(width) + 5) * height > kLargestBlock) return -1;

  auto* data = static_cast<MemoryImageData*>(AllocZeroMemory(sizeof(MemoryImageData), "", 0));
  if (!data) return -1;
  data->refCount = 1;
  data->width = width;
  data->height = height;
  data->pitch = int(usedPitch);
  data->pitchShift = -1;
  // pitchShift is log2 of the pitch when it is a power of two, else -1; pitch 32 gives 5.
  for (int n = 0; n < 31; ++n)
    if ((int64_t(1) << n) == usedPitch) data->pitchShift = n;
  data->bytesPerPixel = bytes;
  data->transparentColour = transparentColour;
  data->kind = kind;
  data->paletted = paletted;
  data->hasAlpha = hasAlpha;
  MakeMemoryImageFormat(kind, paletted, hasAlpha, &data->format);

  const size_t blockBytes = size_t(usedPitch) * size_t(height);
  bool ok = true;
  if (paletted) {
    // palette, then paletteForScreen, 256 words each.
    data->palette = static_cast<uint32_t*>(AllocZeroMemory(2 * 256 * sizeof(uint32_t), "", 0));
    data->paletteForScreen = data->palette ? data->palette + 256 : nullptr;
    ok = data->palette != nullptr;
  }
  // External pixels are used as they are, neither allocated nor zeroed.
  if (externalPixels) {
    data->pixelBlock = externalPixels;
    data->externalPixels = true;
  } else if (ok) {
    data->pixelBlock = static_cast<uint8_t*>(AllocZeroMemory(blockBytes, "", 0));
    ok = data->pixelBlock != nullptr;
  }
  if (ok && withWorkBuffers) {
    if (hasAlpha) {
      data->alphaPlane = static_cast<uint8_t*>(AllocZeroMemory(blockBytes, "", 0));
      ok = data->alphaPlane != nullptr;
    }
    // The run table is not zeroed, so each row is marked empty with kRunRowEnd at once.
    if (ok && kind != kMemoryImageValue8) {
      const size_t runBytes = size_t(width + 5) * size_t(height);
      data->runTable = static_cast<uint8_t*>(AllocMemory(runBytes, "", 0));
      ok = data->runTable != nullptr;
      if (ok)
        for (int y = 0; y < height; ++y) MemoryImageRunRow(*data, y)[0] = kRunRowEnd;
    }
  }
  // On any failed allocation everything made so far is freed and the view is left unmarked.
  if (!ok) {
    FreeData(data);
    return -1;
  }
  view->validMark = kMemoryImageValidMark;
  view->width = width;
  view->height = height;
  view->pixels = data->pixelBlock;
  view->alphaPlane = data->alphaPlane;
  view->data = data;
  return 0;
}

int CreateScreenMemoryImage(MemoryImage* view, int width, int height, int use32) {
  // -1 follows the screen's colour depth.
  if (use32 == -1) use32 = ScreenColourBits() == 32 ? 1 : 0;
  return CreateMemoryImage(view, width, height, -1, 0,
                           use32 ? kMemoryImageColour32 : kMemoryImageColour16, false, false,
                           false, nullptr);
}

int DeriveMemoryImage(MemoryImage* view, const MemoryImage* source, int x, int y, int width,
                      int height) {
  // Derives a view of a sub-rectangle that shares the source's data, adding one reference; the
  // rectangle must lie wholly within the source view.
  if (!view || view == source || view->validMark == kMemoryImageValidMark) return -1;
  if (!IsMemoryImageValid(source)) return -1;
  if (x < 0 || y < 0 || width <= 0 || height <= 0) return -1;
  if (int64_t(x) + width > source->width || int64_t(y) + height > source->height) return -1;
  MemoryImageData* data = source->data;
  // E.g. pitch 32, 2 bytes per pixel, x = 3, y = 2 gives offset 70; the alpha plane uses the same
  // offset.
  const size_t offset = size_t(y) * size_t(data->pitch) + size_t(x) * size_t(data->bytesPerPixel);
  view->validMark = kMemoryImageValidMark;
  view->width = width;
  view->height = height;
  view->pixels = source->pixels + offset;
  view->alphaPlane = source->alphaPlane ? source->alphaPlane + offset : nullptr;
  view->data = data;
  ++data->refCount;
  return 0;
}

bool IsMemoryImageValid(const MemoryImage* view) {
  return view && view->validMark == kMemoryImageValidMark && view->data;
}

void ReleaseMemoryImage(MemoryImage* view) {
  if (!IsMemoryImageValid(view)) return;
  if (--view->data->refCount <= 0) FreeData(view->data);
  // Zeroing removes the valid mark, so the view can be created or derived into again.
  std::memset(view, 0, sizeof(*view));
}

namespace {

// The rectangle (or the whole view) clipped to the view; false when nothing is left.
bool ClipToView(const MemoryImage& view, const MemoryRect* rect, MemoryRect* out) {
  // A null rectangle means the whole view.
  MemoryRect r = rect ? *rect : MemoryRect{0, 0, view.width, view.height};
  r.left = std::max(r.left, 0);
  r.top = std::max(r.top, 0);
  r.right = std::min(r.right, view.width);
  r.bottom = std::min(r.bottom, view.height);
  *out = r;
  return r.left < r.right && r.top < r.bottom;
}

}  // namespace

// The value is cut to the pixel size: its low byte, low word or all four bytes. An empty clip
// returns 0.
int ClearMemoryImage(MemoryImage* view, const MemoryRect* rect, uint32_t value) {
  if (!IsMemoryImageValid(view)) return -1;
  MemoryRect r;
  if (!ClipToView(*view, rect, &r)) return 0;
  const MemoryImageData& d = *view->data;
  const int bytes = d.bytesPerPixel;
  for (int y = r.top; y < r.bottom; ++y) {
    uint8_t* p = view->pixels + size_t(y) * size_t(d.pitch) + size_t(r.left) * size_t(bytes);
    const int n = r.right - r.left;
    if (bytes == 1) {
      std::memset(p, int(value & 0xFF), size_t(n));
    } else if (bytes == 2) {
      const uint16_t v = uint16_t(value);
      for (int i = 0; i < n; ++i) std::memcpy(p + 2 * i, &v, 2);
    } else {
      for (int i = 0; i < n; ++i) std::memcpy(p + 4 * size_t(i), &value, 4);
    }
  }
  // The pixels no longer match what the run table and the premultiplied copy describe.
  view->data->runTableValid = false;
  view->data->premultipliedValid = false;
  return 0;
}

int CopyMemoryImage(MemoryImage* dest, const MemoryImage* source, const MemoryRect* sourceRect,
                    int x, int y) {
  if (!IsMemoryImageValid(dest) || !IsMemoryImageValid(source)) return -1;
  MemoryRect r;
  // Unlike clearing, a copy that leaves nothing returns -1.
  if (!ClipToView(*source, sourceRect, &r)) return -1;
  // Cut what would land left of or above the destination, then what lands past it (64-bit:
  // the offsets may be anything).
  int64_t left = r.left, top = r.top, right = r.right, bottom = r.bottom;
  int64_t destX = x, destY = y;
  if (destX < 0) {
    // E.g. x = -3 skips the first three source columns and lands at column 0.
    left -= destX;
    destX = 0;
  }
  if (destY < 0) {
    top -= destY;
    destY = 0;
  }
  // E.g. destination width 100 at destX 90 limits a source span of 0 to 20 to 0 to 10.
  right = std::min(right, left + (dest->width - destX));
  bottom = std::min(bottom, top + (dest->height - destY));
  if (left >= right || top >= bottom) return -1;
  r = MemoryRect{int(left), int(top), int(right), int(bottom)};
  x = int(destX);
  y = int(destY);

  MemoryImageData& dd = *dest->data;
  const MemoryImageData& sd = *source->data;
  const int rows = r.bottom - r.top, width = r.right - r.left;
  // Value16 images are copied word for word and only onto their own kind; memmove allows the rows
  // to overlap.
  if (dd.kind == kMemoryImageValue16 || sd.kind == kMemoryImageValue16) {
    if (dd.kind != sd.kind) return -1;
    for (int row = 0; row < rows; ++row)
      std::memmove(dest->pixels + size_t(y + row) * size_t(dd.pitch) + size_t(x) * 2,
                   source->pixels + size_t(r.top + row) * size_t(sd.pitch) + size_t(r.left) * 2,
                   size_t(width) * 2);
  } else {
    // All other kinds are converted between the two images' formats.
    image::PixelConversion c;
    c.destPixels = dest->pixels;
    c.destPitch = dd.pitch;
    c.destFormat = &dd.format;
    c.sourcePixels = source->pixels;
    c.sourcePitch = sd.pitch;
    c.sourceFormat = &sd.format;
    c.destX = x;
    c.destY = y;
    c.left = r.left;
    c.top = r.top;
    c.right = r.right;
    c.bottom = r.bottom;
    if (image::ConvertPixels(c) < 0) return -1;
  }
  // The written pixels no longer match the destination's run table or premultiplied copy.
  dd.runTableValid = false;
  dd.premultipliedValid = false;
  return 0;
}

}  // namespace qr::graphics
