// Graphic handles: their storage in textures, draw tiles, derived cells, deletion, and the
// release and re-creation of every texture around a lost device.
#include "graphics/graphic_handles.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/log.h"
#include "core/main_window.h"
#include "graphics/draw_state.h"
#include "graphics/device_start.h"
#include "graphics/screen_settings.h"
#include "graphics/draw_settings.h"
#include "qr.h"

namespace qr::graphics {

using platform::Succeeded;

namespace {

void ReleaseTextures(SharedImage* image) {
  platform::GraphicsDevice* host = Host();
  for (int i = 0; i < image->textureCount; ++i) {
    TextureTile& t = image->textures[i];
    if (host) {
      if (t.spare) host->Release(t.spare);
      if (t.surface) host->Release(t.surface);
      if (t.texture) host->Release(t.texture);
    }
    t.spare = nullptr;
    t.surface = nullptr;
    t.texture = nullptr;
  }
}

void FreeSharedImage(SharedImage* image) {
  // A texture still bound for drawing must not outlive its image.
  ForgetTexturesOf(image);
  ReleaseTextures(image);
  ReleaseMemoryImage(&image->memory);
  FreeMemory(image->textures);
  FreeMemory(image);
}

void DropFileRecord(GraphicRecord* g) {
  if (g->file && --g->file->refCount == 0) FreeMemory(g->file);
  g->file = nullptr;
}

// The kind's part of deleting a graphic; the table then frees the record.
void CleanupGraphic(core::HandleRecord* record) {
  auto* g = static_cast<GraphicRecord*>(record);
  ReleaseMemoryImage(&g->view);
  if (g->image && --g->image->refCount == 0) FreeSharedImage(g->image);
  g->image = nullptr;
  FreeMemory(g->tiles);
  g->tiles = nullptr;
  g->tileCount = 0;
  DropFileRecord(g);
  if (g->deletionFlag) *g->deletionFlag = 1;
}

}  // namespace

core::TypedHandleTable<GraphicRecord>& GraphicTable() {
  static core::TypedHandleTable<GraphicRecord>* table = [] {
    auto* t = new core::TypedHandleTable<GraphicRecord>(
        core::HandleKind::Graphic, core::HandleCapacity(core::HandleKind::Graphic),
        core::HandleTable::SlotPolicy::UsedEnd,
        core::HandleTable::Messages{"グラフィックの数が許容量を越えました終了します",
                                    "メモリの確保に失敗しました", true});
    t->SetCleanup(CleanupGraphic);
    return t;
  }();
  return *table;
}

namespace {

int NewGraphicHandle() {
  int handle = GraphicTable().Add();
  GraphicRecord* g = GetGraphic(handle);
  g->handle = handle;
  g->movie = -1;
  return handle;
}

}  // namespace

// Sizes are capped by the device's largest texture side; SplitTextureLengthUpTo holds the logic.
int SplitTextureLength(int length, bool single, int sizes[32]) {
  return SplitTextureLengthUpTo(length, single, Device().maxTextureSize, sizes);
}

// Splits one side of a picture into texture lengths stored in sizes, and returns their count. The
// lengths cover at least length, so the last texture may run past the picture.
int SplitTextureLengthUpTo(int length, bool single, int largest, int sizes[32]) {
  // Any length up to 8, including zero or negative, gets one texture of the smallest size, 8.
  if (length <= 8) {
    sizes[0] = 8;
    return 1;
  }
  const int max = std::max(8, largest);
  // e becomes the first of max, max/2, max/4 … that is at most length, stopping at 8. With max
  // 4096 and length 300, e ends at 256.
  int e = max;
  while (e > 8 && e > length) e /= 2;
  // A drawable picture, or one narrower than the screen, takes a single texture when the doubled
  // size still fits. With length 300, e = 256 and max 4096, the result is one texture of 512.
  if ((single || length < Screen().width) && 2 * e <= max) {
    sizes[0] = e < length ? 2 * e : e;
    return 1;
  }
  // Otherwise the side is tiled greedily. With length 5000 and max 4096, the first entry is 4096,
  // leaving 904. e then halves to 512 (1024 > 904 ≥ 512), so the second entry is 512, leaving 392.
  // Because 392 > 384 (three quarters of 512), that entry is doubled to 1024 and the loop ends,
  // giving {4096, 1024}.
  int count = 0;
  for (;;) {
    sizes[count++] = e;
    length -= e;
    // The loop stops at 32 entries, which is the size of the caller's arrays.
    if (length <= 0 || count == 32) break;
    // When the rest is over three quarters of e, doubling the texture just written covers it. This
    // ends the split without a run of ever smaller textures.
    if (length > 3 * e / 4 && e < max) {
      sizes[count - 1] = 2 * e;
      break;
    }
    while (length < e && e > 8) e /= 2;
  }
  // Two equal textures at the end are joined into one of twice the size when the device allows
  // that size.
  if (count >= 2 && sizes[count - 1] == sizes[count - 2] && 2 * sizes[count - 1] <= max) {
    sizes[count - 2] *= 2;
    --count;
  }
  return count;
}

// The returned index selects a slot in the device's format table, which CreateGraphicTextures
// reads. Compression 1 to 5 maps to the DXT slots that follow kFormatDxt1.
int ChooseTextureFormat(const ImageInfo& info) {
  bool deep = info.colourBits == 32;
  if (info.compression >= 1 && info.compression <= 5) return kFormatDxt1 + info.compression - 1;
  if (info.drawable) {
    // A drawable picture with a colour key has no alpha-test drawable slot, so it uses the 32-bit
    // alpha drawable format.
    if (info.alpha || info.transparent) return kFormatDrawableAlpha32;
    return deep ? kFormatDrawable32 : kFormatDrawable16;
  }
  // Alpha beats the colour key, and the colour key beats a plain colour format. colourBits of 32
  // selects each deep variant, and any other value selects the 16-bit variant.
  if (info.alpha) return deep ? kFormatAlpha32 : kFormatAlpha16;
  if (info.transparent) return deep ? kFormatAlphaTest32 : kFormatAlphaTest16;
  return deep ? kFormatColour32 : kFormatColour16;
}

// Fills format with the pixel layout for a format index and returns false for an unknown index.
// Several indices share the same layout.
bool TextureColourFormat(int index, image::ColorFormat* format) {
  switch (index) {
    case 0: case 11: image::MakeFormatFromMasks(format, 16, 0xF800, 0x07E0, 0x001F, 0); return true;
    case 1: case 12: image::MakeXrgb8Format(format); return true;
    case 2: image::MakeFormatFromMasks(format, 16, 0x0F00, 0x00F0, 0x000F, 0xF000); return true;
    case 3: case 5: case 13: image::MakeArgb8Format(format); return true;
    case 4: image::MakeFormatFromMasks(format, 16, 0x7C00, 0x03E0, 0x001F, 0x8000); return true;
    // Indices 6 to 10 are the compressed layouts. Their compression code is index − 5, so index 6
    // gives 1 and index 10 gives 5. Index 6 gives 4 colour bits and the others give 8.
    case 6: case 7: case 8: case 9: case 10:
      image::MakeArgb8Format(format);
      format->compression = uint32_t(index - 5);
      format->colorBits = index == 6 ? 4 : 8;
      return true;
    default: return false;
  }
}

namespace {

// The shared image as one memory image: 16- or 32-bit by its colour bits, paletted for palette
// pictures without alpha. Cells drawn unscaled are walked by runs, so the run table is kept.
int CreateGraphicMemoryImage(SharedImage* shared) {
  const ImageInfo& info = shared->info;
  const bool deep = info.colourBits == 32;
  const bool paletted = info.paletteNoAlpha && !info.alpha;
  // The alpha variant of the memory format directly follows the opaque one, hence the + 1.
  shared->formatIndex = (deep ? kMemoryFormat32 : kMemoryFormat16) + (info.alpha ? 1 : 0);
  if (CreateMemoryImage(&shared->memory, shared->width, shared->height, -1, 0,
                        deep ? kMemoryImageColour32 : kMemoryImageColour16, paletted, info.alpha, true,
                        nullptr) != 0)
    return qr::core::WriteOwnLog("メモリイメージの作成に失敗しました\n");
  MemoryImageData& data = *shared->memory.data;
  const uint32_t key = shared->transparentColour;
  // The colour key is stored as 0xRRGGBB and repacked into the memory image's own layout. Paletted
  // images take the fixed value 0xFFFF instead of a packed key.
  data.transparentColour = paletted ? 0xFFFF
                                    : image::PackFormatColor(&data.format, int(key >> 16 & 0xFF),
                                                             int(key >> 8 & 0xFF), int(key & 0xFF), 0);
  // The image starts cleared to 0.
  ClearMemoryImage(&shared->memory, nullptr, 0);
  return 0;
}

}  // namespace

// Gives an existing handle its shared image, its texture tiles and its draw tiles, and returns 0
// or −1. Any failure after the handle exists deletes that handle.
int CreateGraphicStorage(int mipLevels, int handle, int width, int height, bool alpha,
                         bool paletteNoAlpha, int compression) {
  GraphicRecord* g = GetGraphic(handle);
  if (!g) return -1;
  const CreationSettings& c = Creation();
  GraphicsDevice& d = Device();
  // Deleting through the table runs CleanupGraphic, which also frees g->image once it has been
  // attached below.
  auto fail = [handle] {
    GraphicTable().Delete(handle);
    return -1;
  };

  ImageInfo info{};
  info.hardware = d.hardware;
  info.defaultPool = c.defaultPool;
  info.compression = uint8_t(compression);
  info.mipLevels = uint8_t(mipLevels > 0 ? mipLevels : 1);
  // Drawable textures force the default pool and drop compression, mipmaps and the colour key. The
  // caller's alpha choice is replaced by the creation setting.
  if (c.makeDrawable) {
    info.drawable = 1;
    info.defaultPool = 1;
    info.alpha = c.drawableWithAlpha;
    info.compression = 0;
    info.mipLevels = 0;
    info.transparent = 0;
  } else {
    info.alpha = alpha;
    info.transparent = c.useTransparentColour && !alpha;
  }
  // A colour depth set in the creation settings wins. Without one, alpha pictures get 32 bits and
  // others follow the screen.
  info.colourBits = uint8_t(c.colourDepth ? c.colourDepth : (info.alpha ? 32 : ScreenColourBits()));
  info.paletteNoAlpha = paletteNoAlpha;
  // The format is chosen before software is set, so it depends only on the fields filled above.
  int formatIndex = ChooseTextureFormat(info);

  info.software = !d.hardware;
  // Without the device the image is one memory image: no texture tiles.
  int widths[32], heights[32];
  int columns = d.hardware ? SplitTextureLength(width, info.drawable, widths) : 0;
  int rows = d.hardware ? SplitTextureLength(height, info.drawable, heights) : 0;
  std::vector<TextureTile> tiles;
  // Tiles are laid out row by row. Each tile's x and y are the sums of the earlier column widths
  // and row heights.
  for (int r = 0, y = 0; r < rows; y += heights[r++]) {
    for (int col = 0, x = 0; col < columns; x += widths[col++]) {
      TextureTile t{};
      t.x = x;
      t.y = y;
      t.textureWidth = widths[col];
      t.textureHeight = heights[r];
      tiles.push_back(t);
    }
  }
  // On devices that need square textures, each oblong tile is cut into squares of its shorter
  // side. A 512×128 tile keeps its place as 128×128, and three squares at x + 128, x + 256 and x +
  // 384 are appended after all the original tiles.
  if (d.squareTexturesOnly) {
    size_t original = tiles.size();
    for (size_t i = 0; i < original; ++i) {
      TextureTile& t = tiles[i];
      int side = std::min(t.textureWidth, t.textureHeight);
      bool wide = t.textureWidth > t.textureHeight;
      int extra = std::max(t.textureWidth, t.textureHeight) / side - 1;
      TextureTile base = t;
      t.textureWidth = t.textureHeight = side;
      for (int k = 1; k <= extra; ++k) {
        TextureTile n = base;
        n.textureWidth = n.textureHeight = side;
        if (wide) n.x += k * side; else n.y += k * side;
        tiles.push_back(n);
      }
    }
  }
  // usedWidth and usedHeight clip each tile to the picture. With width 300 and a 512-wide texture
  // at x 0, usedWidth is 300.
  for (TextureTile& t : tiles) {
    t.usedWidth = std::min(width - t.x, t.textureWidth);
    t.usedHeight = std::min(height - t.y, t.textureHeight);
  }

  auto* shared = static_cast<SharedImage*>(AllocZeroMemory(sizeof(SharedImage), "", 0));
  // A software image has no tiles, so textures stays null there and that does not count as a
  // failure.
  TextureTile* textures =
      shared && !tiles.empty() ? static_cast<TextureTile*>(AllocZeroMemory(sizeof(TextureTile) * tiles.size(), "", 0))
                               : nullptr;
  if (!shared || (!textures && !tiles.empty())) {
    // shared is not attached to g yet, so it is freed here rather than by the cleanup that fail()
    // triggers.
    FreeMemory(shared);
    qr::core::WriteOwnLog("グラフィックのオリジナル画像データ保存用メモリの確保に失敗しました\n");
    return fail();
  }
  if (textures) std::copy(tiles.begin(), tiles.end(), textures);
  // The creating graphic holds the first reference. Derived graphics add their own in
  // DeriveGraphic.
  shared->refCount = 1;
  shared->formatIndex = formatIndex;
  shared->info = info;
  shared->transparentColour = c.transparentColour;
  shared->width = width;
  shared->height = height;
  shared->mipLevels = info.mipLevels;
  shared->textureCount = int(tiles.size());
  shared->textures = textures;
  g->image = shared;
  g->x = g->y = 0;
  g->width = width;
  g->height = height;

  // On the software path CreateGraphicTextures returns 0 at once, and BuildDrawTiles derives the
  // view from the memory image made here.
  if (!info.hardware && CreateGraphicMemoryImage(shared) != 0) return fail();
  if (CreateGraphicTextures(shared) != 0 || BuildDrawTiles(handle) != 0) return fail();
  return 0;
}

// Creates a texture and its level-0 surface for every tile that has none, and returns 0 or the
// logged error. Because filled tiles are skipped, this also refills an image after ReleaseTextures
// or after a failure partway through.
int CreateGraphicTextures(SharedImage* image) {
  if (!image->info.hardware) return 0;
  platform::GraphicsDevice* host = Host();
  if (!host || !host->DeviceExists()) return -1;
  // formatIndex picks the device's concrete format for this image.
  TextureFormat format = Device().formats.entries[image->formatIndex];
  if (format == TextureFormat::Unknown)
    return qr::core::WriteOwnLog("指定のフォーマットで作成できるテクスチャフォーマットがありませんでした\n");
  bool drawable = image->info.drawable;
  bool dxt = format >= TextureFormat::DXT1 && format <= TextureFormat::DXT5;
  for (int i = 0; i < image->textureCount; ++i) {
    TextureTile& t = image->textures[i];
    if (t.texture) continue;
    auto pool = image->info.defaultPool ? platform::MemoryPool::Default : platform::MemoryPool::Managed;
    auto usage = drawable ? platform::ResourceUsage::RenderTarget : platform::ResourceUsage::Plain;
    if (!Succeeded(host->CreateTexture(t.textureWidth, t.textureHeight, image->mipLevels, usage,
                                       format, pool, t.texture))) {
      t.texture = nullptr;
      return qr::core::WriteOwnLog("テクスチャの作成に失敗しました\n");
    }
    if (!Succeeded(host->GetSurfaceLevel(t.texture, 0, t.surface))) {
      t.surface = nullptr;
      return qr::core::WriteOwnLog("テクスチャのサーフェスアドレスの取得に失敗しました\n");
    }
    if (drawable) {
      // Render targets start filled with colour 0.
      host->ColorFill(t.surface, nullptr, 0);
    } else if (!image->info.defaultPool && !dxt) {
      int levels = host->LevelCount(t.texture);
      for (int level = 0; level < levels; ++level) {
        platform::LockedRect locked;
        if (!Succeeded(host->LockRect(t.texture, level, nullptr, locked))) continue;
        // Each level has half the rows of the one above, with at least 1: a 256-high texture at
        // level 3 has 32 rows.
        int rows = std::max(1, t.textureHeight >> level);
        std::memset(locked.bits, 0, size_t(locked.pitch) * size_t(rows));
        host->UnlockRect(t.texture, level);
      }
    }
  }
  return 0;
}

// Builds the graphic's draw tiles from the part of the shared image it covers, and returns 0 or
// the logged error. CreateGraphicStorage and DeriveGraphic both call this after setting x, y,
// width and height.
int BuildDrawTiles(int handle) {
  GraphicRecord* g = GetGraphic(handle);
  if (!g || !g->image) return -1;
  SharedImage* image = g->image;
  if (!image->info.hardware) {
    // In software the graphic's view is re-derived as a window onto the shared memory image.
    ReleaseMemoryImage(&g->view);
    if (DeriveMemoryImage(&g->view, &image->memory, g->x, g->y, g->width, g->height) != 0)
      return qr::core::WriteOwnLog("テクスチャ描画情報の作成に失敗しました\n");
    return 0;
  }
  int count = 0;
  // A tile counts only where its used area, not its whole texture, meets the graphic's rectangle
  // in shared-image coordinates.
  auto overlaps = [g](const TextureTile& t) {
    return t.x < g->x + g->width && g->x < t.x + t.usedWidth && t.y < g->y + g->height &&
           g->y < t.y + t.usedHeight;
  };
  for (int i = 0; i < image->textureCount; ++i) count += overlaps(image->textures[i]);
  if (count == 0) return qr::core::WriteOwnLog("テクスチャ描画情報の作成に失敗しました\n");
  // Counting first lets one reallocation size the array exactly. If that reallocation fails,
  // g->tiles keeps its old block.
  auto* tiles = static_cast<DrawTile*>(ReallocMemory(g->tiles, sizeof(DrawTile) * size_t(count), "", 0));
  if (!tiles) return qr::core::WriteOwnLog("画像描画情報格納用メモリの確保に失敗しました\n");
  g->tiles = tiles;
  g->tileCount = count;
  int n = 0;
  for (int i = 0; i < image->textureCount; ++i) {
    TextureTile& t = image->textures[i];
    if (!overlaps(t)) continue;
    DrawTile& d = tiles[n++];
    // The draw tile points at an entry of image->textures. That array is never reallocated, so the
    // pointer stays valid when the textures are released and re-created.
    d.texture = &t;
    d.destX = std::max(t.x - g->x, 0);
    d.destY = std::max(t.y - g->y, 0);
    d.srcX = std::max(g->x - t.x, 0);
    d.srcY = std::max(g->y - t.y, 0);
    // The overlap is measured in shared-image coordinates. A graphic at x 400 and 200 wide, over
    // tiles at x 0 (512 used) and x 512, gets a first draw tile with destX 0, srcX 400 and width
    // 112. It gets a second with destX 112, srcX 0 and width 88.
    d.width = std::min(g->x + g->width, t.x + t.usedWidth) - std::max(g->x, t.x);
    d.height = std::min(g->y + g->height, t.y + t.usedHeight) - std::max(g->y, t.y);
    float x0 = float(d.destX), x1 = float(d.destX + d.width);
    float y0 = float(d.destY), y1 = float(d.destY + d.height);
    // Texture coordinates divide by the full texture size, not the used size, because the texture
    // may be larger than its picture.
    float u0 = float(d.srcX) / float(t.textureWidth), u1 = float(d.srcX + d.width) / float(t.textureWidth);
    float v0 = float(d.srcY) / float(t.textureHeight), v1 = float(d.srcY + d.height) / float(t.textureHeight);
    // Corners are ordered top left, top right, bottom left, bottom right.
    d.corners[0] = {x0, y0, u0, v0};
    d.corners[1] = {x1, y0, u1, v0};
    d.corners[2] = {x0, y1, u0, v1};
    d.corners[3] = {x1, y1, u1, v1};
    for (int k = 0; k < 4; ++k) {
      float cx = d.corners[k].x, cy = d.corners[k].y;
      // A corner is marked when it lies on or above the diagonal from (0, height) to (width, 0) of
      // the graphic.
      d.cornerInUpperLeft[k] = cy <= float(g->height) - cx * float(g->height) / float(g->width);
    }
  }
  return 0;
}

namespace {

bool PowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

// DXT blocks go into a texture as they are only when the picture is that one texture whole: a
// power of two on each side, neither below the smallest texture nor above the largest, square
// where the device wants that. Any other picture is decoded to pixels for plain textures.
bool KeepsCompression(const image::BaseImage* image) {
  const GraphicsDevice& d = Device();
  const int w = image->width, h = image->height;
  return PowerOfTwo(w) && PowerOfTwo(h) && w >= 8 && h >= 8 && w <= d.maxTextureSize &&
         h <= d.maxTextureSize && (!d.squareTexturesOnly || w == h);
}

ImageInfo ImageInfoFor(const image::BaseImage* image, const image::BaseImage* alphaImage) {
  ImageInfo info{};
  // Alpha comes either from a separate alpha image or from alpha bits in the picture's own format.
  info.alpha = alphaImage != nullptr || image->format.alphaWidth != 0;
  info.paletteNoAlpha = image->format.pixelBytes == 1 && image->format.alphaWidth == 0 && !alphaImage;
  info.compression = KeepsCompression(image) ? uint8_t(image->format.compression) : 0;
  return info;
}

}  // namespace

int CreateGraphicForImage(const image::BaseImage* image, const image::BaseImage* alphaImage) {
  // The alpha image must match the picture in both width and height.
  if (!Device().ready || !image) return -1;
  if (alphaImage && (alphaImage->width != image->width || alphaImage->height != image->height)) return -1;
  core::WaitWhileInactive();
  ImageInfo info = ImageInfoFor(image, alphaImage);
  int handle = NewGraphicHandle();
  // A single mip level is passed as 0, which CreateGraphicStorage turns into 1 level.
  int mips = image->mipCount > 1 ? image->mipCount : 0;
  // On failure CreateGraphicStorage has already deleted the new handle, so only −1 is returned.
  if (CreateGraphicStorage(mips, handle, image->width, image->height, info.alpha,
                           info.paletteNoAlpha, info.compression) != 0)
    return -1;
  return handle;
}

int CreateEmptyGraphicHandle(int width, int height, bool waitWhileInactive) {
  if (!Device().ready || width <= 0 || height <= 0) return -1;
  if (waitWhileInactive) core::WaitWhileInactive();
  int handle = NewGraphicHandle();
  // Whether an empty graphic has alpha follows the creation settings. It never keeps compression
  // or mipmaps.
  if (CreateGraphicStorage(0, handle, width, height, Creation().emptyWithAlpha, false, 0) != 0) return -1;
  return handle;
}

// Makes a graphic that shows part of parent's picture, and returns its handle or −1. The origin
// must lie inside the parent, and the size is clipped to what remains. A parent at x 100 and 200
// wide, asked for x 50 and width 300, yields x 150 and width 150.
int DeriveGraphic(int x, int y, int width, int height, int parent) {
  GraphicRecord* p = GetGraphic(parent);
  if (!p || x < 0 || y < 0 || x >= p->width || y >= p->height) return -1;
  int handle = NewGraphicHandle();
  GraphicRecord* g = GetGraphic(handle);
  g->image = p->image;
  // The references to the image and file are taken before BuildDrawTiles. That way a failed build
  // can delete the handle and drop them through the normal cleanup.
  ++g->image->refCount;
  g->file = p->file;
  if (g->file) ++g->file->refCount;
  // fileX, fileY, x and y add up along a chain of derivations, so all of them stay relative to the
  // shared image.
  g->fileX = p->fileX + x;
  g->fileY = p->fileY + y;
  g->mirrored = p->mirrored;
  g->x = p->x + x;
  g->y = p->y + y;
  g->width = std::min(width, p->width - x);
  g->height = std::min(height, p->height - y);
  if (BuildDrawTiles(handle) != 0) {
    GraphicTable().Delete(handle);
    return -1;
  }
  return handle;
}

int DeleteGraphicHandle(int handle) { return GraphicTable().Delete(handle); }

void DeleteAllGraphics() {
  auto& table = GraphicTable();
  // Handles are rebuilt from each occupied slot and its check value, so every live graphic goes
  // through the usual deletion and cleanup.
  for (int slot = 0; slot < table.UsedEnd(); ++slot) {
    if (core::HandleRecord* r = table.At(slot))
      table.Delete(core::MakeHandle(core::HandleKind::Graphic, r->check, slot));
  }
}

// Releases every texture but keeps tiles, draw tiles and memory images, so
// RecreateAllGraphicTextures can rebuild the same layout. Graphics that share an image release it
// again, which only finds null pointers.
void ReleaseAllGraphicTextures() {
  auto& table = GraphicTable();
  for (int slot = 0; slot < table.UsedEnd(); ++slot)
    if (auto* g = static_cast<GraphicRecord*>(table.At(slot)); g && g->image) ReleaseTextures(g->image);
}

// Each shared image gets its textures back once. Later graphics on the same image find every tile
// filled and skip it.
void RecreateAllGraphicTextures() {
  auto& table = GraphicTable();
  for (int slot = 0; slot < table.UsedEnd(); ++slot)
    if (auto* g = static_cast<GraphicRecord*>(table.At(slot)); g && g->image) CreateGraphicTextures(g->image);
}

}  // namespace qr::graphics

using namespace qr::graphics;

int DeleteGraphic(int handle) { return DeleteGraphicHandle(handle); }

int CreateEmptyGraphic(int width, int height) { return CreateEmptyGraphicHandle(width, height); }

// flag is set to 0 now and to 1 by CleanupGraphic when the graphic is deleted. The int it points
// at must outlive the graphic.
int SetGraphicDeletionFlag(int handle, int* flag) {
  GraphicRecord* g = GetGraphic(handle);
  if (!g) return -1;
  g->deletionFlag = flag;
  if (flag) *flag = 0;
  return 0;
}

int GetGraphicSize(int handle, int* width, int* height) {
  int w, h;
  // The back and front screen handles report the screen size without a graphic record.
  if (handle == kBackScreen || handle == kFrontScreen) {
    w = Screen().width;
    h = Screen().height;
  } else {
    GraphicRecord* g = GetGraphic(handle);
    if (!g) return -1;
    w = g->width;
    h = g->height;
  }
  // Either output pointer may be null.
  if (width) *width = w;
  if (height) *height = h;
  return 0;
}

int FillGraphic(int handle, int red, int green, int blue, int alpha) {
  GraphicRecord* g = GetGraphic(handle);
  if (!g) return -1;
  // A valid view means the software path. The colour is packed into the image's layout, and the
  // cached run and premultiplied data are marked stale.
  if (IsMemoryImageValid(&g->view)) {
    // Every graphic of the software path can be filled: the colour in the image's own layout.
    MemoryImageData& data = *g->view.data;
    uint32_t value = qr::image::PackFormatColor(&data.format, std::clamp(red, 0, 255), std::clamp(green, 0, 255),
                                            std::clamp(blue, 0, 255), std::clamp(alpha, 0, 255));
    ClearMemoryImage(&g->view, nullptr, value);
    data.runTableValid = false;
    data.premultipliedValid = false;
    return 0;
  }
  if (!Host()) return -1;
  // Textures that are not drawable cannot be filled this way, so the call does nothing and still
  // returns 0.
  if (!g->image->info.drawable) return 0;
  uint32_t argb = uint32_t(std::clamp(alpha, 0, 255)) << 24 | uint32_t(std::clamp(red, 0, 255)) << 16 |
                  uint32_t(std::clamp(green, 0, 255)) << 8 | uint32_t(std::clamp(blue, 0, 255));
  // Queued vertices are flushed first, so draws already issued use the old contents.
  FlushVertices();
  for (int i = 0; i < g->tileCount; ++i) {
    const DrawTile& t = g->tiles[i];
    // Only each draw tile's source rectangle is filled, so a derived graphic fills just its own
    // part of the shared textures.
    qr::platform::Rect r{t.srcX, t.srcY, t.srcX + t.width, t.srcY + t.height};
    Host()->ColorFill(t.texture->surface, &r, argb);
  }
  return 0;
}
