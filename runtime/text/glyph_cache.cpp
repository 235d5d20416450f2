// The glyph cache of a font: cells in a texture (or in main memory) filled in the order glyphs
// are first needed, reused cyclically, oldest filled first.
#include <cstring>
#include <vector>

#include "core/runtime_text.h"
#include "graphics/draw_settings.h"
#include "graphics/graphic_handles.h"
#include "platform/encoding.h"
#include "platform/platform.h"
#include "qr.h"
#include "text/font_record.h"
#include "text/glyph_raster.h"

namespace qr::text {

// In Shift-JIS a two-byte code is lead + 256 x trail: bytes 0x82 0xA0 give 0xA082. With
// charsetIndex 2, any byte from 0x80 up counts as a lead.
Character ReadCharacter(const FontRecord& font, const unsigned char* text, int i, int length) {
  if (core::Utf8Strings()) {
    core::DecodedCharacter d = core::DecodeUtf8(text, size_t(i), size_t(length));
    return Character{unsigned(d.codePoint), d.bytes};
  }
  unsigned char c = text[i];
  bool lead = font.charsetIndex == 2 ? c >= 0x80 : platform::IsCp932LeadByte(c);
  if (lead && i + 1 < length) return Character{c + 256u * text[i + 1], 2};
  return Character{c, 1};
}

bool IsSpace(unsigned code) {
  // The full-width space is U+3000 in UTF-8; in Shift-JIS its bytes 0x81 0x40 read as the code
  // 0x4081.
  return code == 0x20 || code == (core::Utf8Strings() ? 0x3000u : 0x81 + 256u * 0x40);
}

char32_t UnicodeOf(unsigned code) { return core::Utf8Strings() ? char32_t(code) : core::ShiftJisToUnicode(code); }

GlyphMapEntry& GlyphEntry(FontRecord& font, unsigned code) {
  if (code < 65536) return font.glyphMap[code];
  // Codes past U+FFFF share entries by the code modulo 64: U+1F600 and U+1F640 both land on entry
  // 0, and taking it for one drops the glyph of the other.
  const int i = int(code % kSupplementaryEntries);
  GlyphMapEntry& entry = font.supplementaryMap[i];
  if (font.supplementaryCodes[i] != code) {
    if (entry.cached && entry.slot) {
      // The slot no longer belongs to any entry: the next render may reuse it freely.
      entry.slot->used = 0;
      entry.slot->mapEntry = nullptr;
    }
    entry = GlyphMapEntry{};
    font.supplementaryCodes[i] = code;
  }
  return entry;
}

// Registered by InitFontSystem as the string encoding listener, because the codes that key every
// map change meaning.
void ClearEveryGlyphCache() {
  auto& table = FontTable();
  for (int slot = 0; slot < table.Capacity(); ++slot)
    if (auto* font = static_cast<FontRecord*>(table.At(slot))) ClearGlyphCache(*font);
}

// Position p lies in column p / cellsPerColumn and row p % cellsPerColumn, each scaled by
// cellWidth: with 16 cells per column and cellWidth 32, position 35 sits at left 64, top 96.
int CellLeft(const FontRecord& font, int position) { return position / font.cellsPerColumn * font.cellWidth; }
int CellTop(const FontRecord& font, int position) { return position % font.cellsPerColumn * font.cellWidth; }

const GlyphSlot* CachedSlot(FontRecord& font, unsigned code) {
  GlyphMapEntry& entry = GlyphEntry(font, code);
  // A code missed by the batch, or evicted since, is rendered alone; the result is null when the
  // cache cannot take it.
  if (!entry.cached && RenderGlyphs(font, &code, 1) != 0) return nullptr;
  return entry.cached ? entry.slot : nullptr;
}

void ClearGlyphCache(FontRecord& font) {
  std::memset(font.glyphMap, 0, sizeof font.glyphMap);
  std::memset(font.supplementaryMap, 0, sizeof font.supplementaryMap);
  std::memset(font.supplementaryCodes, 0, sizeof font.supplementaryCodes);
  std::memset(font.slots, 0, sizeof font.slots);
  // Positions are set only here, and RenderGlyphs never moves them, so slot i always draws into
  // cell i.
  for (int i = 0; i < font.capacity; ++i) font.slots[i].position = i;
  font.nextSlot = 0;
}

int CreateCacheTexture(FontRecord& font) {
  if (!font.recreateTexture) return 0;
  font.recreateTexture = 0;
  const bool edged = font.type & kTypeEdged, antialiased = font.type & kTypeAntialiased;
  // A derived edge graphic can outlive a cache graphic that was deleted on its own.
  if (font.edgeGraphic >= 0) graphics::DeleteGraphicHandle(font.edgeGraphic);
  font.cacheGraphic = font.edgeGraphic = -1;

  // Creation settings are shared by every graphic creation, so they are saved and restored around
  // this one.
  graphics::CreationSettings saved = graphics::Creation();
  graphics::CreationSettings& c = graphics::Creation();
  c.colourDepth = 16;
  c.makeDrawable = false;
  c.emptyWithAlpha = antialiased;
  c.useTransparentColour = !antialiased;
  font.cacheGraphic = graphics::CreateEmptyGraphicHandle(edged ? 2 * font.cacheWidth : font.cacheWidth, font.cacheHeight, false);
  if (font.cacheGraphic >= 0 && edged) {
    // The edge half is a graphic derived from the right half of the cache graphic; if it fails,
    // the whole texture counts as failed.
    font.edgeGraphic = graphics::DeriveGraphic(font.cacheWidth, 0, font.cacheWidth, font.cacheHeight, font.cacheGraphic);
    if (font.edgeGraphic < 0) {
      graphics::DeleteGraphicHandle(font.cacheGraphic);
      font.cacheGraphic = -1;
    }
  }
  graphics::Creation() = saved;
  if (font.cacheGraphic < 0) {
    // The flag stays set after a failure, so a later call tries again.
    font.recreateTexture = 1;
    return -1;
  }
  // Losing the texture (the graphic is deleted with every graphic) sets the flag again.
  SetGraphicDeletionFlag(font.cacheGraphic, &font.recreateTexture);
  FillGraphic(font.cacheGraphic, 255, 255, 255, 0);
  // Glyphs written into the old texture are gone, so every entry is emptied to have them rendered
  // again.
  ClearGlyphCache(font);
  return 0;
}

// Returns the number of characters, or -1 when rendering fails. The batch is capped at the
// capacity, so a batch never evicts a glyph it rendered itself; the 64 KiB list of seen codes is
// allocated only once a new code turns up.
int PrepareGlyphs(FontRecord& font, const unsigned char* text, int length) {
  // Each new code once, in order of first appearance, at most a cache's worth.
  std::vector<unsigned> codes;
  std::vector<uint8_t> listed;
  int characters = 0;
  for (int i = 0; i < length; ++characters) {
    Character ch = ReadCharacter(font, text, i, length);
    i += ch.bytes;
    if (ch.code >= 65536) continue;  // rendered one at a time as drawn: their entries are shared
    if (font.glyphMap[ch.code].cached || int(codes.size()) >= font.capacity) continue;
    if (listed.empty()) listed.assign(65536, 0);
    if (listed[ch.code]) continue;
    listed[ch.code] = 1;
    codes.push_back(ch.code);
  }
  if (!codes.empty() && RenderGlyphs(font, codes.data(), int(codes.size())) != 0) return -1;
  return characters;
}

namespace {

// The code as the host font engine takes it: lead byte high.
unsigned EngineCode(unsigned code) { return code > 0xFF ? (code & 0xFF) << 8 | code >> 8 : code; }

void ClearCell(FontRecord& font, const GlyphSlot& slot) {
  int left = CellLeft(font, slot.position), top = CellTop(font, slot.position);
  if (font.useTexture) {
    image::ClearImageRect(&font.cacheImage, left, top, font.cellWidth, font.cellWidth);
    if (font.type & kTypeEdged)
      image::ClearImageRect(&font.cacheImage, left + font.cacheWidth, top, font.cellWidth, font.cellWidth);
  } else {
    // The main-memory column is one cell wide, so clearing whole rows from the cell's top clears
    // exactly that cell.
    std::memset(font.softPixels + size_t(top) * size_t(font.softPitch), 0,
                size_t(font.softPitch) * size_t(font.cellWidth));
  }
}

// Copies the cell's square from the cache image to the texture, then the matching square of the
// edge half.
void UploadCell(FontRecord& font, const GlyphSlot& slot) {
  int left = CellLeft(font, slot.position), top = CellTop(font, slot.position);
  auto upload = [&](int x) {
    graphics::TransferRect r{x, top, x + font.cellWidth, top + font.cellWidth};
    graphics::TransferImageToGraphic(font.cacheGraphic, &font.cacheImage, nullptr, r, x, top, 0, nullptr);
  };
  upload(left);
  if (font.type & kTypeEdged) upload(left + font.cacheWidth);
}

}  // namespace

// Slots are taken in ring order from nextSlot, and the glyph found in a slot is evicted by
// unlinking its map entry. Each glyph gets its metrics, is clipped to the cell and is written into
// the image or main memory; texture cells are uploaded one at a time.
int RenderGlyphs(FontRecord& font, const unsigned* codes, int count) {
  platform::FontEngine* engine = platform::Current().fonts;
  if (!engine || font.capacity <= 0) return -1;
  if (font.useTexture && font.cacheGraphic < 0) return -1;
  const bool edged = font.type & kTypeEdged;
  const int e = edged ? font.edgeSize : 0;
  const auto kind = font.type & kTypeAntialiased ? platform::GlyphKind::Gray17 : platform::GlyphKind::Mono;
  const CellPlacement place{font.type, font.edgeSize, font.cellWidth};
  platform::GlyphBitmap glyph;

  for (int n = 0; n < count; ++n) {
    unsigned code = codes[n];
    GlyphSlot& slot = font.slots[font.nextSlot];
    GlyphMapEntry& entry = GlyphEntry(font, code);
    if (slot.used) {
      slot.mapEntry->cached = 0;
      slot.mapEntry->slot = nullptr;
      slot.used = 0;
    }
    entry.cached = 1;
    entry.slot = &slot;
    slot.mapEntry = &entry;
    slot.used = 1;
    ClearCell(font, slot);

    bool rendered = core::Utf8Strings() ? engine->CharacterGlyph(font.osFont, char32_t(code), kind, glyph)
                                        : engine->Glyph(font.osFont, EngineCode(code), kind, glyph);
    // A glyph the engine cannot render ends the program instead of leaving an empty cell.
    if (!rendered) FatalError(qr::core::OwnText("GetGlyphOutline 関数が失敗しました").c_str());
    // The advance is widened by the edge on both sides.
    slot.advance = int16_t(glyph.advance + 2 * e);
    // Spaces and empty boxes keep their advance but have zero size, so they draw nothing.
    if (IsSpace(code) || glyph.blackBoxWidth <= 0 || glyph.blackBoxHeight <= 0) {
      slot.originX = slot.offsetY = 0;
      slot.width = slot.height = 0;
    } else {
      slot.originX = int16_t(glyph.originX);
      slot.offsetY = int16_t(font.ascent - glyph.originY);
      // The box is clipped to the cell minus its edges: with cellWidth 24 and edge 2, room is 20,
      // so a 22-pixel box is stored as 20 + 4 = 24.
      int room = font.cellWidth - 2 * e;
      slot.width = int16_t(std::min(glyph.blackBoxWidth, room) + 2 * e);
      slot.height = int16_t(std::min(glyph.blackBoxHeight, room) + 2 * e);
      if (font.useTexture) {
        WriteTextureCell(glyph, place, font.cacheImage, CellLeft(font, slot.position), CellTop(font, slot.position),
                         font.cacheWidth);
      } else {
        WriteSoftwareCell(glyph, place, font.softPixels + size_t(CellTop(font, slot.position)) * size_t(font.softPitch),
                          font.softPitch);
      }
    }
    if (font.useTexture) UploadCell(font, slot);
    if (++font.nextSlot >= font.capacity) font.nextSlot = 0;
  }
  return 0;
}

}  // namespace qr::text
