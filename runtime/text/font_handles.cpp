// Font handles: making a font with its host font object and its glyph cache, deleting it, and
// the calls that read a font's parameters.
#include <algorithm>
#include <cstring>

#include "core/log.h"
#include "core/main_window.h"
#include "core/runtime_text.h"
#include "graphics/graphic_handles.h"
#include "graphics/device_start.h"
#include "graphics/screen_settings.h"
#include "platform/encoding.h"
#include "platform/platform.h"
#include "qr.h"
#include "text/font_record.h"

namespace qr::text {
namespace {

// Character set index -> the character set the host font is asked for.
constexpr int kCharacterSets[3] = {platform::character_set::kDefault, platform::character_set::kShiftJis,
                                   platform::character_set::kHangeul};

// May be null on a host without a font engine; CreateFontHandle returns before taking a table slot
// in that case, and CleanupFont checks again before destroying a host font.
platform::FontEngine* Engine() { return platform::Current().fonts; }

// The kind's part of deleting a font; the table then frees the record.
void CleanupFont(core::HandleRecord* record) {
  auto* font = static_cast<FontRecord*>(record);
  if (font->osFont && Engine()) Engine()->DestroyFont(font->osFont);
  font->osFont = 0;
  FreeMemory(font->softPixels);
  font->softPixels = nullptr;
  // While recreateTexture is clear the cache graphic is alive; once its deletion set the flag,
  // its handle is stale and must not be used again.
  if (!font->recreateTexture && font->cacheGraphic >= 0) {
    // Detaches the pointer to recreateTexture that CreateCacheTexture registered, so deleting the
    // graphic no longer writes into this record.
    SetGraphicDeletionFlag(font->cacheGraphic, nullptr);
    graphics::DeleteGraphicHandle(font->cacheGraphic);
  }
  // The edge graphic is deleted whenever its handle is set, even when the cache graphic was lost
  // earlier and skipped above.
  if (font->edgeGraphic >= 0) graphics::DeleteGraphicHandle(font->edgeGraphic);
  font->cacheGraphic = font->edgeGraphic = -1;
  image::FreeImagePixels(&font->cacheImage);
  // Writes 1 through the pointer given to SetFontDeletionFlag, so the program learns that this
  // handle is gone.
  if (font->deletionFlag) *font->deletionFlag = 1;
}

// Copies a face name, cut at a character boundary to what the record holds.
void StoreFaceName(FontRecord& font, const char* name) {
  // One byte stays free for the terminator, so at most kFaceNameBytes - 1 = 255 bytes are copied;
  // a null name is stored as an empty face.
  size_t length = 0, limit = kFaceNameBytes - 1;
  const auto* bytes = reinterpret_cast<const unsigned char*>(name ? name : "");
  while (bytes[length] && length < limit) {
    size_t step = 1;
    if (core::IsDoubleByteLead(bytes[length]) && bytes[length + 1]) step = 2;
    // In UTF-8 a character is its lead byte and the continuation bytes after it.
    if (core::Utf8Strings() && bytes[length] >= 0xC0)
      while (bytes[length + step] && (bytes[length + step] & 0xC0) == 0x80 && step < 4) ++step;
    // A character that would cross the limit is dropped whole, so the name never ends in half a
    // character: with 254 bytes stored and a 2-byte character next, 256 > 255 stops the copy.
    if (length + step > limit) break;
    length += step;
  }
  std::memcpy(font.faceName, bytes, length);
  font.faceName[length] = 0;
}

// Returns the host font id, or 0 after logging. A named face is tried with the requested character
// set, then the default set, then Shift-JIS. Without a name, a fixed face is tried with the
// requested set, then with the default set and no italic, then with no face name at all.
platform::FontId MakeHostFont(const FontRecord& font) {
  platform::FontEngine* engine = Engine();
  if (!engine) return 0;
  platform::FontDescription d;
  d.height = font.size;
  // The default thickness 6 asks for weight 600.
  d.weight = font.thickness * 100;
  d.italic = font.italic != 0;
  // CreateFontHandle has already checked charsetIndex to be 0..2, so the index stays inside
  // kCharacterSets.
  d.characterSet = kCharacterSets[font.charsetIndex];
  if (font.faceName[0]) {
    // The stored name is in the runtime text encoding, and the engine description takes UTF-8.
    d.face = core::RuntimeTextToUtf8(font.faceName);
    if (platform::FontId id = engine->CreateFont(d)) return id;
    d.characterSet = platform::character_set::kDefault;
    if (platform::FontId id = engine->CreateFont(d)) return id;
    d.characterSet = platform::character_set::kShiftJis;
    if (platform::FontId id = engine->CreateFont(d)) return id;
    qr::core::WriteOwnLog("指定のフォントの作成に失敗しました\n");
    return 0;
  }
  d.face = reinterpret_cast<const char*>(u8"ＭＳ ゴシック");
  if (platform::FontId id = engine->CreateFont(d)) return id;
  d.characterSet = platform::character_set::kDefault;
  d.italic = false;
  if (platform::FontId id = engine->CreateFont(d)) return id;
  d.face.clear();
  if (platform::FontId id = engine->CreateFont(d)) return id;
  qr::core::WriteOwnLog("フォントの作成に失敗しました\n");
  return 0;
}

// Starts at 512 x 512 and doubles the shorter side, width first when they are equal, while fewer
// than ten cells fit. For cellWidth 200 that gives 2 x 2 = 4 cells, then width 1024 gives 2 x 5 =
// 10 and the loop stops.
int MakeTextureCache(FontRecord& font) {
  font.cacheWidth = font.cacheHeight = 512;
  const int largest = std::max(8, graphics::Device().maxTextureSize);
  // An edged cache holds body and edge side by side, so its width counts twice against the device
  // limit.
  const int halves = font.type & kTypeEdged ? 2 : 1;
  // Cells are squares with cellWidth on each side, so cellWidth divides the height as well.
  auto capacityOf = [&] { return (font.cacheHeight / font.cellWidth) * (font.cacheWidth / font.cellWidth); };
  font.capacity = capacityOf();
  // Grow until ten glyphs fit; a cache the device cannot hold is no cache at all.
  while (font.capacity < 10 && font.cacheWidth * halves <= largest && font.cacheHeight <= largest) {
    if (font.cacheWidth > font.cacheHeight)
      font.cacheHeight *= 2;
    else
      font.cacheWidth *= 2;
    font.capacity = capacityOf();
  }
  font.capacity = std::min(font.capacity, kMaxGlyphSlots);
  // Cells are numbered down each column first; CellLeft and CellTop depend on this count.
  font.cellsPerColumn = font.cacheHeight / font.cellWidth;
  // CreateCacheTexture acts only while this flag is set, so setting it here makes the texture now.
  font.recreateTexture = 1;
  // -1 when no cell fits or the last doubling passed the limit; the caller then falls back to the
  // main-memory cache.
  bool fits = font.capacity >= 1 && font.cacheWidth * halves <= largest && font.cacheHeight <= largest;
  return fits ? CreateCacheTexture(font) : -1;
}

int MakeCacheImage(FontRecord& font) {
  graphics::ImageInfo info{};
  // Antialiased fonts keep their coverage in alpha, and plain fonts use a transparent colour
  // instead.
  info.alpha = font.type & kTypeAntialiased ? 1 : 0;
  info.transparent = info.alpha ? 0 : 1;
  info.colourBits = 16;
  image::ColorFormat format;
  graphics::TextureColourFormat(graphics::ChooseTextureFormat(info), &format);
  int width = font.type & kTypeEdged ? 2 * font.cacheWidth : font.cacheWidth;
  if (image::AllocImagePixels(width, font.cacheHeight, &format, &font.cacheImage) != 0)
    return qr::core::WriteOwnLog("文字キャッシュ基本イメージ用のメモリの確保に失敗しました\n");
  // Zeroed by pitch times height, so every cell starts empty even when the pitch is wider than a
  // row.
  std::memset(font.cacheImage.pixels, 0, size_t(font.cacheImage.pitch) * size_t(font.cacheImage.height));
  return 0;
}

// Cells stand in one column, one cell wide. The capacity aims at 0x50000 cell pixels and is kept
// between 20 and kMaxGlyphSlots: with cellWidth 32, 0x50000 / 1024 gives 320 cells in an image
// 10240 pixels tall.
int MakeSoftwareCache(FontRecord& font) {
  // Type 0 stores one bit per pixel; every other type stores a byte per pixel.
  font.softBits = font.type == 0 ? 1 : 8;
  long long cell = (long long)font.cellWidth * font.cellWidth;
  font.capacity = int(std::clamp(0x50000LL / cell, 20LL, (long long)kMaxGlyphSlots));
  font.cacheWidth = font.cellWidth;
  font.cacheHeight = font.capacity * font.cellWidth;
  font.cellsPerColumn = font.capacity;
  font.softPitch = (font.cellWidth * font.softBits + 7) / 8;
  long long bytes = (long long)font.softPitch * font.cacheHeight;
  // Sizes of 2^31 bytes or more are never allocated and count as a failed allocation.
  font.softPixels = bytes < (1LL << 31) ? static_cast<uint8_t*>(AllocZeroMemory(size_t(bytes), "", 0)) : nullptr;
  if (!font.softPixels) return qr::core::WriteOwnLog("フォントのキャッシュ用メモリの確保に失敗しました in CreateFontToHandle");
  return 0;
}

}  // namespace

// Built on the first call and kept for the rest of the run; deleting any font handle runs
// CleanupFont before the table frees the record.
core::TypedHandleTable<FontRecord>& FontTable() {
  // The table logs nothing itself: a full table is reported with its limit by the caller.
  static core::TypedHandleTable<FontRecord>* table = [] {
    auto* t = new core::TypedHandleTable<FontRecord>(core::HandleKind::Font, kFontCapacity,
                                                     core::HandleTable::SlotPolicy::FirstFree,
                                                     core::HandleTable::Messages{});
    t->SetCleanup(CleanupFont);
    return t;
  }();
  return *table;
}

// Steps run in order: defaults for -1, range checks, a table slot, the host font, a cell size from
// its metrics, then a texture cache, or a main-memory cache without hardware or when the texture
// fails. Every failure after a slot is taken deletes the handle, which cleans up whatever was made
// so far.
int CreateFontHandle(const char* faceName, int size, int thickness, int type, int charsetIndex,
                     int edgeSize, int italic, int index, int check) {
  if (core::MainWindow().destroyed) return -1;
  if (size == -1) size = 16;
  if (thickness == -1) thickness = 6;
  if (type == -1) type = 0;
  if (edgeSize == -1) edgeSize = 1;
  if (charsetIndex == -1) charsetIndex = 1;  // the OEM code page here is never 949
  // type has two bits (0..3), charsetIndex must index kCharacterSets, and index and check take -1
  // or a value inside their tables.
  if (type < 0 || type > 3 || charsetIndex < 0 || charsetIndex > 2 || edgeSize < 0 || index < -1 || index >= kFontCapacity || check < -1 || check >= core::kCheckNumbers)
    return -1;
  if (edgeSize > kMaxEdgeSize) return qr::core::WriteOwnLogFormat("縁の太さ %d は扱える太さ %d を超えています", edgeSize, kMaxEdgeSize);
  // An edge of 0 or 1 leaves the type as given; a wider edge forces the edged bit.
  if (edgeSize > 1) type |= kTypeEdged;

  // A host without fonts: nothing to make, and no record to build first.
  if (!Engine()) return qr::core::WriteOwnLog(faceName && *faceName ? "指定のフォントの作成に失敗しました\n" : "フォントの作成に失敗しました\n");
  auto& table = FontTable();
  // Only a request for any free slot checks the live count; a named slot is checked on the next
  // line instead.
  if (index == -1 && table.LiveCount() >= kFontCapacity)
    return qr::core::WriteOwnLogFormat("作成できるフォントハンドル数 %d の限界を超えました", kFontCapacity);
  // A named slot that is already in use is refused, not replaced.
  if (index >= 0 && table.At(index)) return -1;
  int handle = table.Add(index, check);
  if (handle < 0) return qr::core::WriteOwnLog("フォント管理用メモリ領域の確保に失敗しました\n");
  FontRecord& font = *GetFont(handle);
  // Set before any failure path, so CleanupFont on a half-built record deletes no graphic it never
  // made.
  font.cacheGraphic = font.edgeGraphic = -1;
  auto fail = [handle] {
    FontTable().Delete(handle);
    return -1;
  };

  if (graphics::Screen().colourBits == 8) type &= ~kTypeAntialiased;
  StoreFaceName(font, faceName);
  font.size = size;
  font.thickness = thickness;
  font.type = type;
  font.edgeSize = edgeSize;
  font.italic = italic;
  font.charsetIndex = charsetIndex;
  font.useTexture = graphics::Device().hardware ? 1 : 0;

  font.osFont = MakeHostFont(font);
  if (!font.osFont) return fail();
  platform::FontMetrics metrics;
  if (!Engine()->Metrics(font.osFont, metrics)) return qr::core::WriteOwnLog("ＤＣの取得に失敗しました\n"), fail();
  font.ascent = metrics.ascent;
  const bool edged = type & kTypeEdged;
  // Widest character plus 2, plus the edge on both sides, rounded up to a multiple of 8; the
  // height is made even and the cell squared. With maxCharWidth 16, height 18 and edge 2: 22
  // becomes 24 wide, the height stays 22, and the square cell is 24.
  int cellWidth = metrics.maxCharWidth + 2 + (edged ? 2 * edgeSize : 0);
  font.cellWidth = (cellWidth + 7) / 8 * 8;
  font.cellHeight = metrics.height + (edged ? 2 * edgeSize : 0);
  if (font.cellHeight & 1) ++font.cellHeight;
  if (font.cellWidth < font.cellHeight) font.cellWidth = font.cellHeight;

  if (font.useTexture) {
    // A failed texture cache is logged and replaced by the main-memory cache, but a failed cache
    // image deletes the font.
    if (MakeTextureCache(font) != 0) {
      qr::core::WriteOwnLog("テクスチャ文字キャッシュの作成に失敗しました\n");
      font.useTexture = 0;
    } else if (MakeCacheImage(font) != 0) {
      return fail();
    }
  }
  if (!font.useTexture && MakeSoftwareCache(font) != 0) return fail();

  // Empties the maps and gives each slot its fixed cell, 0 to capacity - 1.
  ClearGlyphCache(font);
  font.deletionFlag = nullptr;
  return handle;
}

}  // namespace qr::text

using namespace qr::text;

int CreateFontToHandle(const char* faceName, int size, int thickness, int type, int charsetIndex,
                       int edgeSize, int italic, int index, int check) {
  return CreateFontHandle(faceName, size, thickness, type, charsetIndex, edgeSize, italic, index, check);
}

int DeleteFontHandle(int handle) { return FontTable().Delete(handle); }

// The flag is reset to 0 now and set to 1 when the font is deleted; passing null stops the
// reporting.
int SetFontDeletionFlag(int handle, int* flag) {
  FontRecord* font = GetFont(handle);
  if (!font) return -1;
  font->deletionFlag = flag;
  if (flag) *flag = 0;
  return 0;
}

int GetFontSize(int handle) {
  FontRecord* font = GetFont(handle);
  return font ? font->size : -1;
}

int GetFontParameters(int handle, char* faceName, int* size, int* thickness) {
  FontRecord* font = GetFont(handle);
  if (!font) return -1;
  // Copies the whole stored name, so the buffer must hold up to kFaceNameBytes bytes with the
  // terminator.
  if (faceName) std::strcpy(faceName, font->faceName);
  if (size) *size = font->size;
  if (thickness) *thickness = font->thickness;
  return 0;
}
