// Uploading decoded pixels into a graphic's textures, and copying the screen into a graphic.
#include <algorithm>
#include <cstring>

#include "core/log.h"
#include "graphics/draw_settings.h"
#include "graphics/draw_state.h"
#include "graphics/graphic_handles.h"
#include "graphics/device_start.h"
#include "graphics/load_graphic.h"
#include "graphics/software_screen.h"
#include "qr.h"

namespace qr::graphics {

using platform::Succeeded;
using platform::TextureFormat;

namespace {

// The pixel layout of a texture format as the converter describes formats.
bool LayoutOf(TextureFormat format, image::ColorFormat* out) {
  // Zeroed first so that fields the mask helpers leave alone read as zero. Only the four 16-bit
  // and two 32-bit layouts are known. DXT and every other format give false, and callers then stop
  // with -1.
  std::memset(out, 0, sizeof *out);
  switch (format) {
    case TextureFormat::R5G6B5: return image::MakeFormatFromMasks(out, 16, 0xF800, 0x07E0, 0x001F, 0) == 0;
    case TextureFormat::X1R5G5B5: return image::MakeFormatFromMasks(out, 16, 0x7C00, 0x03E0, 0x001F, 0) == 0;
    case TextureFormat::A1R5G5B5: return image::MakeFormatFromMasks(out, 16, 0x7C00, 0x03E0, 0x001F, 0x8000) == 0;
    case TextureFormat::A4R4G4B4: return image::MakeFormatFromMasks(out, 16, 0x0F00, 0x00F0, 0x000F, 0xF000) == 0;
    case TextureFormat::X8R8G8B8: return image::MakeXrgb8Format(out) == 0;
    case TextureFormat::A8R8G8B8: return image::MakeArgb8Format(out) == 0;
    default: return false;
  }
}

// Depends on DXT1 to DXT5 being consecutive in TextureFormat. UploadManaged turns the distance
// from DXT1, plus one, into the picture's compression number, so DXT3 matches compression 3.
bool IsDxt(TextureFormat f) { return f >= TextureFormat::DXT1 && f <= TextureFormat::DXT5; }

// One transfer: the picture, its optional alpha picture and the shared image's transparent colour
// as key. The rectangles are already clipped by TransferImageToGraphic.
struct Upload {
  image::BaseImage* image;
  image::BaseImage* alpha;
  uint32_t key;
  // Source rectangle origin, and the destination rectangle in shared-image coordinates.
  int sourceX, sourceY;
  int left, top, right, bottom;
};

// Describes converting the width by height rectangle starting at (fromX, fromY) of the picture
// into bits with the given pitch. Alpha comes from the alpha picture when there is one.
image::PixelConversion ConversionInto(const Upload& u, const image::ColorFormat& destFormat,
                                      void* bits, int pitch, int fromX, int fromY, int width,
                                      int height) {
  image::PixelConversion c;
  c.destPixels = bits;
  c.destPitch = pitch;
  c.destFormat = &destFormat;
  c.sourcePixels = u.image->pixels;
  c.sourcePitch = u.image->pitch;
  c.sourceFormat = &u.image->format;
  if (u.alpha) {
    c.alphaPixels = u.alpha->pixels;
    c.alphaPitch = u.alpha->pitch;
    c.alphaFormat = &u.alpha->format;
  }
  c.left = fromX;
  c.top = fromY;
  c.right = fromX + width;
  c.bottom = fromY + height;
  // Keying turns pixels of the key colour transparent. It is asked for only when the destination
  // holds alpha and no alpha picture supplies it.
  c.keyToAlpha = destFormat.alphaWidth != 0 && !u.alpha;
  c.keyColor = u.key;
  return c;
}

// Copies whole DXT blocks level by level when the picture is stored in the texture's own kind.
int CopyCompressedLevels(const Upload& u, TextureTile& t, int levels) {
  // Expects the picture's levels stored one after another in pixels, each DxtLevelBytes long.
  // source steps past each level, and the sizes halve but never fall below 1.
  platform::GraphicsDevice& host = *Host();
  const unsigned char* source = u.image->pixels;
  int w = u.image->width, h = u.image->height;
  for (int level = 0; level < levels; ++level) {
    size_t bytes = image::DxtLevelBytes(u.image->format.compression, w, h);
    platform::LockedRect locked;
    if (!Succeeded(host.LockRect(t.texture, level, nullptr, locked)))
      return qr::core::WriteOwnLog(level == 0 ? "テクスチャのロックに失敗しました\n" : "ミップマップテクスチャのロックに失敗しました\n");
    // DXT stores 4x4 blocks, so block rows round up: a height of 6 gives 2. If a 64 by 64 level
    // takes 2048 bytes, each of its 16 block rows copies 128 bytes into the next locked row, never
    // more than the pitch.
    int blockRows = (h + 3) / 4;
    size_t rowBytes = bytes / size_t(std::max(1, blockRows));
    for (int r = 0; r < blockRows; ++r)
      std::memcpy(static_cast<unsigned char*>(locked.bits) + size_t(r) * size_t(locked.pitch),
                  source + size_t(r) * rowBytes, std::min(rowBytes, size_t(locked.pitch)));
    host.UnlockRect(t.texture, level);
    source += bytes;
    w = std::max(1, w / 2);
    h = std::max(1, h / 2);
  }
  return 0;
}

// Bilinear sampling near the picture's right and bottom edges reads one texel past them. A tile
// whose texture is larger than the picture (sides rounded up to powers of two) holds nothing
// meaningful there, so the last column and row written are repeated into that margin: the filter
// then sees the picture clamped at its edge, as it does at the texture's own edge, and as the
// renderer without the device samples it.
void RepeatEdgesIntoMargin(platform::GraphicsDevice& host, const TextureTile& t, int left, int top, int right,
                           int bottom, size_t pixelBytes) {
  // The margin is filled only when this upload reaches the used right or bottom edge and the
  // texture has room past it. With usedWidth 100 in a 128-wide texture, column 99 is copied into
  // column 100 for the rows written.
  const bool column = right == t.x + t.usedWidth && t.usedWidth < t.textureWidth;
  const bool row = bottom == t.y + t.usedHeight && t.usedHeight < t.textureHeight;
  platform::LockedRect locked;
  if (column) {
    // A two-column, tile-relative lock; each row copies its first pixel into its second.
    const platform::Rect edge{t.usedWidth - 1, top - t.y, t.usedWidth + 1, bottom - t.y};
    if (Succeeded(host.LockRect(t.texture, 0, &edge, locked))) {
      for (int r = 0; r < edge.bottom - edge.top; ++r) {
        unsigned char* at = static_cast<unsigned char*>(locked.bits) + size_t(r) * size_t(locked.pitch);
        std::memcpy(at + pixelBytes, at, pixelBytes);
      }
      host.UnlockRect(t.texture, 0);
    }
  }
  if (row) {
    // When the column was extended too, the row runs one texel further, so the corner texel past
    // both edges receives the repeated corner pixel.
    const int end = column ? t.usedWidth + 1 : right - t.x;
    const platform::Rect edge{left - t.x, t.usedHeight - 1, end, t.usedHeight + 1};
    // A failed lock leaves that margin as it was and reports nothing.
    if (Succeeded(host.LockRect(t.texture, 0, &edge, locked))) {
      unsigned char* at = static_cast<unsigned char*>(locked.bits);
      std::memcpy(at + size_t(locked.pitch), at, size_t(edge.right - edge.left) * pixelBytes);
      host.UnlockRect(t.texture, 0);
    }
  }
}

// Writes the rectangle into every managed texture tile it overlaps, in tile-relative coordinates.
// Level 0 is written first, then any lower mip levels are rebuilt from the same rectangle.
int UploadManaged(const Upload& u, SharedImage* shared) {
  platform::GraphicsDevice& host = *Host();
  TextureFormat format = Device().formats.entries[shared->formatIndex];
  image::ColorFormat destFormat;
  bool compressedTexture = IsDxt(format);
  uint32_t sourceCompression = u.image->format.compression;

  for (int i = 0; i < shared->textureCount; ++i) {
    TextureTile& t = shared->textures[i];
    // The upload rectangle is clipped to this tile's used area; tiles it misses, or tiles without
    // a texture, are skipped.
    int left = std::max(u.left, t.x), top = std::max(u.top, t.y);
    int right = std::min(u.right, t.x + t.usedWidth), bottom = std::min(u.bottom, t.y + t.usedHeight);
    if (left >= right || top >= bottom || !t.texture) continue;
    int levels = host.LevelCount(t.texture);

    if (compressedTexture) {
      // Compressed textures take no conversion. The picture must be in the same DXT kind, cover
      // the whole tile and have exactly the texture's size; otherwise the upload fails.
      bool sameKind = sourceCompression == uint32_t(int(format) - int(TextureFormat::DXT1) + 1);
      bool wholeTile = left == t.x && top == t.y && right - left == t.usedWidth && bottom - top == t.usedHeight &&
                       u.image->width == t.textureWidth && u.image->height == t.textureHeight;
      if (!sameKind || !wholeTile)
        return qr::core::WriteOwnLog("DXTフォーマットのテクスチャに標準形式のイメージを転送することはできません\n");
      // Copies as many levels as both the texture and the picture have, at least one, so a
      // mipCount of 0 counts as one level.
      if (CopyCompressedLevels(u, t, std::min(levels, std::max(1, u.image->mipCount))) != 0) return -1;
      continue;
    }
    if (!LayoutOf(format, &destFormat)) return -1;

    // Where the clipped rectangle starts in the picture. If the upload starts at shared x 0 from
    // picture x 10 and this tile begins at x 256, the copy reads picture x 266.
    int fromX = u.sourceX + (left - u.left), fromY = u.sourceY + (top - u.top);
    int width = right - left, height = bottom - top;
    platform::Rect lockRect{left - t.x, top - t.y, right - t.x, bottom - t.y};
    platform::LockedRect locked;
    if (!Succeeded(host.LockRect(t.texture, 0, &lockRect, locked)))
      return qr::core::WriteOwnLog("テクスチャのロックに失敗しました\n");
    // Raw row copies are used only when the layouts match, there is no alpha picture and keying
    // cannot apply. A destination with alpha fed by a source without alpha needs the key turned
    // into alpha, so it goes through ConvertPixels.
    bool sameLayout = image::SameLayout(u.image->format, destFormat) && !u.alpha &&
                      !(destFormat.alphaWidth != 0 && u.image->format.alphaWidth == 0);
    if (sameLayout) {
      size_t rowBytes = size_t(width) * destFormat.pixelBytes;
      for (int r = 0; r < height; ++r)
        std::memcpy(static_cast<unsigned char*>(locked.bits) + size_t(r) * size_t(locked.pitch),
                    u.image->pixels + size_t(fromY + r) * size_t(u.image->pitch) +
                        size_t(fromX) * destFormat.pixelBytes,
                    rowBytes);
    } else {
      image::ConvertPixels(ConversionInto(u, destFormat, locked.bits, locked.pitch, fromX, fromY, width, height));
    }
    host.UnlockRect(t.texture, 0);
    // Runs after the unlock, because RepeatEdgesIntoMargin locks the texture again.
    RepeatEdgesIntoMargin(host, t, left, top, right, bottom, destFormat.pixelBytes);

    // Lower levels come from the clipped rectangle alone, converted again into a packed work
    // buffer. The buffer has two halves of the level-0 size, and each level is halved from one
    // half into the other, so every smaller level fits.
    if (levels > 1) {
      // Each further level is the one before it halved.
      size_t pixelBytes = destFormat.pixelBytes;
      int lw = width, lh = height;
      size_t bytes = size_t(lw) * size_t(lh) * pixelBytes;
      auto* work = static_cast<unsigned char*>(AllocMemory(bytes * 2 + 16, "", 0));
      if (!work) return qr::core::WriteOwnLog("テクスチャへ転送する画像を一時的に格納するメモリ領域の確保に失敗しました\n");
      image::ConvertPixels(ConversionInto(u, destFormat, work, int(size_t(lw) * pixelBytes), fromX, fromY, lw, lh));
      unsigned char* current = work;
      unsigned char* next = work + bytes;
      for (int level = 1; level < levels; ++level) {
        int nw = std::max(1, lw / 2), nh = std::max(1, lh / 2);
        image::HalveImageRect(&destFormat, next, int(size_t(nw) * pixelBytes), current,
                              int(size_t(lw) * pixelBytes), lw, lh);
        // The level's rectangle is the level-0 lock shifted right by the level: a lock at x 10
        // lands at x 5 on level 1 and at x 2 on level 2, with the halved width and height.
        platform::Rect levelRect{lockRect.left >> level, lockRect.top >> level,
                                 (lockRect.left >> level) + nw, (lockRect.top >> level) + nh};
        platform::LockedRect levelLock;
        if (!Succeeded(host.LockRect(t.texture, level, &levelRect, levelLock))) {
          FreeMemory(work);
          return qr::core::WriteOwnLog("ミップマップテクスチャのロックに失敗しました\n");
        }
        for (int r = 0; r < nh; ++r)
          std::memcpy(static_cast<unsigned char*>(levelLock.bits) + size_t(r) * size_t(levelLock.pitch),
                      next + size_t(r) * size_t(nw) * pixelBytes, size_t(nw) * pixelBytes);
        host.UnlockRect(t.texture, level);
        std::swap(current, next);
        lw = nw;
        lh = nh;
        // Halving stops at 1 by 1; any levels below that are not written.
        if (lw == 1 && lh == 1) break;
      }
      FreeMemory(work);
    }
  }
  return 0;
}

// Drawable textures are not locked. The whole upload is converted once into a system-memory
// surface, and each tile's part is copied onto that tile's level-0 surface with UpdateSurface.
int UploadDrawable(const Upload& u, SharedImage* shared) {
  platform::GraphicsDevice& host = *Host();
  TextureFormat format = Device().formats.entries[shared->formatIndex];
  image::ColorFormat destFormat;
  if (!LayoutOf(format, &destFormat)) return -1;
  int width = u.right - u.left, height = u.bottom - u.top;
  platform::Surface* staging = nullptr;
  if (!Succeeded(host.CreateOffscreenPlainSurface(width, height, format, platform::MemoryPool::SystemMemory, staging)))
    return qr::core::WriteOwnLog("画像転送用のシステムメモリテクスチャの作成に失敗しました\n");
  platform::LockedRect locked;
  if (Succeeded(host.LockRect(staging, nullptr, locked))) {
    image::ConvertPixels(ConversionInto(u, destFormat, locked.bits, locked.pitch, u.sourceX, u.sourceY, width, height));
    host.UnlockRect(staging);
  }
  int result = 0;
  for (int i = 0; i < shared->textureCount; ++i) {
    TextureTile& t = shared->textures[i];
    int left = std::max(u.left, t.x), top = std::max(u.top, t.y);
    int right = std::min(u.right, t.x + t.usedWidth), bottom = std::min(u.bottom, t.y + t.usedHeight);
    if (left >= right || top >= bottom || !t.surface) continue;
    // The part in staging coordinates, placed at the tile-relative position.
    platform::Rect from{left - u.left, top - u.top, right - u.left, bottom - u.top};
    // The first failed copy stops the loop; the staging surface is released either way.
    if (!Succeeded(host.UpdateSurface(staging, &from, t.surface, left - t.x, top - t.y))) {
      result = qr::core::WriteOwnLog("描画可能テクスチャへの画像の転送に失敗しました\n");
      break;
    }
  }
  host.Release(staging);
  return result;
}

// Without the device the pixels go into the shared memory image; a palette picture keys by the
// index of the transparent colour's first entry, which the upload finds.
int UploadMemoryImage(const Upload& u, SharedImage* shared) {
  // The source rectangle keeps the upload's size and lands at (u.left, u.top) of the shared memory
  // image. Keying is asked for when that image has alpha and no alpha picture is given.
  MemoryImage& memory = shared->memory;
  MemoryRect from{u.sourceX, u.sourceY, u.sourceX + (u.right - u.left), u.sourceY + (u.bottom - u.top)};
  return ImageToMemoryImage(u.image, u.alpha, &memory, from, u.left, u.top, memory.data->hasAlpha && !u.alpha, u.key);
}

}  // namespace

// Copies a rectangle of a picture into a graphic at (destX, destY), relative to the graphic unless
// imageCoordinates marks them as shared-image coordinates. The record keeps where the graphic's
// origin lies in the file, so RestoreGraphicsFromFiles can repeat the transfer. Returns -1 for a
// missing graphic or picture, a source outside the picture, or a hardware image without a device.
// An empty source rectangle returns 0.
int TransferImageToGraphic(int handle, image::BaseImage* image, image::BaseImage* alphaImage,
                           const TransferRect& source, int destX, int destY, int mirrored,
                           const char* path, bool imageCoordinates) {
  GraphicRecord* g = GetGraphic(handle);
  if (!g || !image) return -1;
  // With a path, the file is remembered before the position below is stored.
  if (path) RememberGraphicFile(handle, path, -1);
  g = GetGraphic(handle);
  // Graphic pixel (0, 0) came from this file position: source.left 32 placed at destX 8 gives
  // fileX 24.
  g->fileX = source.left - destX;
  g->fileY = source.top - destY;
  g->mirrored = mirrored;

  FlushVertices();
  int width = source.right - source.left, height = source.bottom - source.top;
  if (width <= 0 || height <= 0) return 0;
  int gx = imageCoordinates ? destX - g->x : destX;
  int gy = imageCoordinates ? destY - g->y : destY;
  int sx = source.left, sy = source.top;
  // Clipping at the graphic's left and top moves the source start along. destX -5 with source.left
  // 0 and width 20 gives source x 5, width 15 and destination 0.
  if (gx < 0) { sx -= gx; width += gx; gx = 0; }
  if (gy < 0) { sy -= gy; height += gy; gy = 0; }
  width = std::min(width, g->width - gx);
  height = std::min(height, g->height - gy);
  // The source must lie inside the picture as well.
  width = std::min(width, image->width - sx);
  height = std::min(height, image->height - sy);
  // A negative source start, or nothing left after clipping, fails.
  if (width <= 0 || height <= 0 || sx < 0 || sy < 0) return -1;
  SharedImage* shared = g->image;
  const bool software = !shared->info.hardware;
  if (!software && (!Host() || !Host()->DeviceExists())) return -1;

  // The destination rectangle, moved into shared-image coordinates as the upload functions and
  // tiles use them.
  Upload u{image, alphaImage, shared->transparentColour, sx, sy,
           g->x + gx, g->y + gy, g->x + gx + width, g->y + gy + height};

  // A compressed picture goes into plain textures decompressed.
  image::BaseImage plain{};
  TextureFormat format = software ? TextureFormat::Unknown : Device().formats.entries[shared->formatIndex];
  // A DXT picture bound for non-DXT textures, or for a memory image (format Unknown), is decoded
  // into a temporary buffer. The buffer is sized for the decoded pixels plus the compressed level,
  // which is copied to its start; mipCount 0 keeps level 0 only.
  if (image->format.compression != 0 && !IsDxt(format)) {
    plain = *image;
    size_t bytes = size_t(image->pitch) * size_t(image->height) + image::DxtLevelBytes(image->format.compression, image->width, image->height);
    plain.pixels = static_cast<unsigned char*>(AllocMemory(bytes, "", 0));
    if (!plain.pixels) return qr::core::WriteOwnLog("標準イメージ用のメモリ確保に失敗しました\n");
    std::memcpy(plain.pixels, image->pixels, image::DxtLevelBytes(image->format.compression, image->width, image->height));
    plain.mipCount = 0;
    if (image::DecodeDxtImage(&plain) != 0) {
      FreeMemory(plain.pixels);
      return qr::core::WriteOwnLog("標準イメージ用のメモリ確保に失敗しました\n");
    }
    u.image = &plain;
  }
  // Memory images, drawable textures and managed textures each take their own upload path.
  int result = software ? UploadMemoryImage(u, shared)
               : shared->info.drawable ? UploadDrawable(u, shared)
                                       : UploadManaged(u, shared);
  // The decoded buffer is freed only when it was made here; the caller's picture is left alone.
  if (u.image == &plain) image::FreeImagePixels(&plain);
  return result;
}

}  // namespace qr::graphics

using namespace qr::graphics;

// Copies the rectangle (x1, y1)-(x2, y2) of the current draw target into a graphic. The rectangle
// must lie inside the target and have exactly the graphic's size, as nothing is scaled: a 64 by 32
// graphic needs x2 - x1 = 64 and y2 - y1 = 32.
int GetDrawScreenGraph(int x1, int y1, int x2, int y2, int handle) {
  GraphicRecord* g = GetGraphic(handle);
  if (!g || !Host() || !Device().ready) return -1;
  FlushVertices();
  CloseScene();
  const DrawSettings& s = Draw();
  if (!(0 <= x1 && x1 < x2 && x2 <= s.targetWidth && 0 <= y1 && y1 < y2 && y2 <= s.targetHeight)) return -1;
  if (x2 - x1 != g->width || y2 - y1 != g->height) return -1;
  // Without the device, the target memory image is copied into the graphic's view at its origin.
  if (SoftwarePath()) {
    MemoryImage* target = CurrentTargetImage();
    if (!target || !IsMemoryImageValid(&g->view)) return -1;
    MemoryRect from{x1, y1, x2, y2};
    int copied = CopyMemoryImage(&g->view, target, &from, 0, 0);
    // Part of the shared image changed: its runs and premultiplied copy no longer hold.
    g->view.data->runTableValid = false;
    g->view.data->premultipliedValid = false;
    return copied;
  }
  qr::platform::GraphicsDevice& host = *Host();
  qr::platform::Surface* target = CurrentTargetSurface();
  qr::platform::Rect from{x1, y1, x2, y2};
  // Drawable textures are render targets, so each draw tile is filled straight from its part of
  // the target with a same-size point copy. This path returns 0 whatever StretchRect reports.
  if (g->image->info.drawable) {
    for (int i = 0; i < g->tileCount; ++i) {
      const DrawTile& t = g->tiles[i];
      qr::platform::Rect part{x1 + t.destX, y1 + t.destY, x1 + t.destX + t.width, y1 + t.destY + t.height};
      qr::platform::Rect to{t.srcX, t.srcY, t.srcX + t.width, t.srcY + t.height};
      host.StretchRect(target, &part, t.texture->surface, &to, qr::platform::TextureFilter::Point);
    }
    return 0;
  }
  // Managed textures are not render targets. The region is copied into a render target, read back
  // to system memory, and handed to TransferImageToGraphic as a picture in the screen format,
  // which converts it.
  TextureFormat screenFormat = Device().formats.screen;
  qr::platform::Surface* copy = nullptr;
  qr::platform::Surface* system = nullptr;
  if (!qr::platform::Succeeded(host.CreateRenderTarget(g->width, g->height, screenFormat, false, copy)))
    return qr::core::WriteOwnLog("GetDrawScreenGraph 用描画可能サーフェスの作成に失敗しました\n");
  if (!qr::platform::Succeeded(host.CreateOffscreenPlainSurface(g->width, g->height, screenFormat,
                                                                qr::platform::MemoryPool::SystemMemory, system))) {
    host.Release(copy);
    return qr::core::WriteOwnLog("GetDrawScreenGraph 用システムメモリサーフェスの作成に失敗しました\n");
  }
  host.StretchRect(target, &from, copy, nullptr, qr::platform::TextureFilter::Point);
  host.GetRenderTargetData(copy, system);
  qr::image::BaseImage screenImage{};
  qr::platform::LockedRect locked;
  int result = -1;
  // The picture only points at the locked bits, so the transfer runs before the unlock. A failed
  // lock or an unknown screen layout leaves -1.
  if (qr::platform::Succeeded(host.LockRect(system, nullptr, locked)) && LayoutOf(screenFormat, &screenImage.format)) {
    screenImage.width = g->width;
    screenImage.height = g->height;
    screenImage.pitch = locked.pitch;
    screenImage.pixels = static_cast<unsigned char*>(locked.bits);
    // With no path, the graphic keeps its file record, while fileX, fileY and mirrored are set to
    // 0.
    result = TransferImageToGraphic(handle, &screenImage, nullptr, TransferRect{0, 0, g->width, g->height}, 0, 0, 0, nullptr);
    host.UnlockRect(system);
  }
  host.Release(system);
  host.Release(copy);
  return result;
}
