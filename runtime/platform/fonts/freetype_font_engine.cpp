/*
 * Implements the font engine on FreeType, with host files found through FindFace and faces the
 * game added kept in memory. CreateFont picks an added face by family name when one matches, or
 * else a file from FindFace; it then derives the cell metrics and the advances for missing glyphs,
 * and stores the Font under a new id. Glyph converts a character-set code to Unicode with iconv,
 * and CharacterGlyph takes Unicode directly; both pass to RenderGlyph, which loads the outline,
 * slants or emboldens it, renders it and crops it to its ink. Added faces share their file bytes
 * with every font made from them, so clearing the added list leaves those fonts working.
 */
#include "platform/fonts/freetype_font_engine.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include <iconv.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/encoding.h"
#include "platform/fonts/face_finder.h"

namespace qr::platform::fonts {

// Shared by all fonts. A failed FreeType init leaves ft null, which CreateFont and AddFontData
// check first. A failed iconv_open leaves -1, which ToUnicode handles by passing only ASCII.
struct FreeTypeFontEngine::Library {
  FT_Library ft = nullptr;
  iconv_t fromCp932 = iconv_t(-1);
  iconv_t fromCp949 = iconv_t(-1);
  Library() {
    if (FT_Init_FreeType(&ft) != 0) ft = nullptr;
    // UTF-32LE output makes each converted character exactly four little-endian bytes, which is
    // the form ToUnicode reads back.
    fromCp932 = iconv_open("UTF-32LE", "CP932");
    fromCp949 = iconv_open("UTF-32LE", "CP949");
  }
  ~Library() {
    if (fromCp932 != iconv_t(-1)) iconv_close(fromCp932);
    if (fromCp949 != iconv_t(-1)) iconv_close(fromCp949);
    if (ft) FT_Done_FreeType(ft);
  }
};

// A face of a font file the game added: the file's bytes (shared by the faces of a collection
// and by every font made from them) and the family names it answers to.
struct FreeTypeFontEngine::AddedFace {
  // Shared ownership lets a Font made from this face keep the bytes alive after RemoveAddedFonts
  // clears added_.
  std::shared_ptr<const std::vector<uint8_t>> bytes;
  int index = 0;
  std::string family;
  // Kept already normalised, so FindAddedFace compares them directly with the normalised requested
  // name.
  std::vector<std::string> names;  // normalised
  bool bold = false, italic = false;
};

struct FreeTypeFontEngine::Font {
  std::shared_ptr<const std::vector<uint8_t>> bytes;  // an added face's file; outlives `face`
  FT_Face face = nullptr;
  FaceFile file;
  FontMetrics metrics;
  int characterSet = character_set::kShiftJis;
  bool embolden = false;  // the face is lighter than asked for: widen each glyph by a pixel
  bool oblique = false;   // italic asked for from an upright face: slant the outlines
  int narrowAdvance = 0, wideAdvance = 0;  // of the empty glyphs of one- and two-byte codes
  bool windowsSizes = false;  // advances as the Windows face's (see CreateFont)
  bool fixedPitch = false;
  // The pixels per em set on the face; RenderGlyph uses it to snap fixed-pitch advances.
  int ppem = 0;
  ~Font() {
    if (face) FT_Done_Face(face);
  }
};

namespace {

// Rounds to the nearest integer, halves up, for positive operands; e.g. RoundDiv(7, 2) = (14 + 2)
// / 4 = 4.
int RoundDiv(long long numerator, long long denominator) {
  return int((numerator * 2 + denominator) / (denominator * 2));
}

// The Unicode character of a code of the font's character set; 0 when it has none.
char32_t ToUnicode(iconv_t converter, unsigned code) {
  // Without a converter, only ASCII codes map to themselves and every other code has no character.
  if (converter == iconv_t(-1)) return code < 0x80 ? char32_t(code) : 0;
  char bytes[2];
  size_t length = 0;
  // The lead byte goes first, as in a byte stream; e.g. 0x8140 becomes the bytes 0x81, 0x40.
  if (code > 0xFF) bytes[length++] = char(code >> 8);
  bytes[length++] = char(code & 0xFF);
  unsigned char out[8];
  char* in = bytes;
  char* o = reinterpret_cast<char*>(out);
  size_t inLeft = length, outLeft = sizeof out;
  // Resets the converter's shift state, so a failed earlier conversion cannot affect this one.
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  // Both input bytes must be consumed and exactly one 4-byte character produced (8 - 4 = 4 bytes
  // left); anything else counts as no character.
  if (iconv(converter, &in, &inLeft, &o, &outLeft) == size_t(-1) || inLeft != 0 || outLeft != 4) return 0;
  return char32_t(out[0] | out[1] << 8 | out[2] << 16 | unsigned(out[3]) << 24);
}

int AdvanceOf(FT_Face face, char32_t character, int fallback) {
  FT_UInt index = FT_Get_Char_Index(face, character);
  if (!index || FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP) != 0) return fallback;
  // The advance is in 26.6 fixed point; adding 32 and shifting by 6 rounds it to the nearest whole
  // pixel.
  return int((face->glyph->advance.x + 32) >> 6);
}

void EmptyGlyph(int advance, GlyphBitmap& out) {
  out = GlyphBitmap{};
  out.advance = advance;
}

// Standard UTF-8 encoding of one code point, in one to four bytes by range.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(char(c));
  } else if (c < 0x800) {
    out.push_back(char(0xC0 | c >> 6));
    out.push_back(char(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(char(0xE0 | c >> 12));
    out.push_back(char(0x80 | (c >> 6 & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  } else {
    out.push_back(char(0xF0 | c >> 18));
    out.push_back(char(0x80 | (c >> 12 & 0x3F)));
    out.push_back(char(0x80 | (c >> 6 & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  }
}

// A name record's text as UTF-8: UTF-16BE for the Unicode and Windows platforms, ASCII of the
// Macintosh Roman one. Empty when the record is of another encoding or malformed.
std::string NameText(const FT_SfntName& name) {
  std::string out;
  // Only pure ASCII is accepted, because Mac Roman bytes of 0x80 and above mean something else in
  // UTF-8.
  if (name.platform_id == TT_PLATFORM_MACINTOSH && name.encoding_id == TT_MAC_ID_ROMAN) {
    for (FT_UInt i = 0; i < name.string_len; ++i) {
      if (name.string[i] >= 0x80) return std::string();
      out.push_back(char(name.string[i]));
    }
    return out;
  }
  bool utf16 = name.platform_id == TT_PLATFORM_APPLE_UNICODE ||
               (name.platform_id == TT_PLATFORM_MICROSOFT &&
                (name.encoding_id == TT_MS_ID_UNICODE_CS || name.encoding_id == TT_MS_ID_UCS_4));
  // An odd byte count cannot be UTF-16, so the record is treated as malformed.
  if (!utf16 || name.string_len % 2) return std::string();
  for (FT_UInt i = 0; i + 1 < name.string_len; i += 2) {
    char32_t unit = char32_t(name.string[i] << 8 | name.string[i + 1]);
    // A high surrogate joins with the next unit; e.g. D83D DE00 gives 0x10000 + (0x3D << 10) +
    // 0x200 = 0x1F600.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < name.string_len) {
      char32_t low = char32_t(name.string[i + 2] << 8 | name.string[i + 3]);
      if (low < 0xDC00 || low > 0xDFFF) return std::string();
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      return std::string();
    }
    // An embedded NUL also rejects the name rather than truncating it.
    if (unit == 0) return std::string();
    AppendUtf8(out, unit);
  }
  return out;
}

// Every family name of a face, in every language its name table gives.
std::vector<std::string> FamilyNames(FT_Face face) {
  std::vector<std::string> names;
  auto add = [&](const std::string& name) {
    std::string normalised = NormalisedFaceName(name);
    // Empty results from unreadable records and repeats across languages or platforms are skipped,
    // so each name appears once.
    if (!normalised.empty() && std::find(names.begin(), names.end(), normalised) == names.end())
      names.push_back(normalised);
  };
  // FreeType's own family name goes first, which makes names.front() that name whenever FreeType
  // gives one.
  if (face->family_name) add(face->family_name);
  FT_UInt count = FT_Get_Sfnt_Name_Count(face);
  for (FT_UInt i = 0; i < count; ++i) {
    FT_SfntName name;
    if (FT_Get_Sfnt_Name(face, i, &name) != 0) continue;
    // Both the legacy family name and the typographic family name are collected, so a face answers
    // to either.
    if (name.name_id == TT_NAME_ID_FONT_FAMILY || name.name_id == TT_NAME_ID_TYPOGRAPHIC_FAMILY) add(NameText(name));
  }
  return names;
}

// Whether a character takes a full-width advance when its face has no glyph for it.
bool IsWideCharacter(char32_t c) {
  // Hangul Jamo, CJK radicals through Yi, Hangul syllables, CJK compatibility ideographs,
  // full-width forms and signs, and the supplementary ideograph planes.
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF01 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) ||
         (c >= 0x20000 && c <= 0x3FFFD);
}

// The Windows Gothic and Mincho: 256 units to the em, 220 above the baseline and 36 below, and
// the em is the cell height (their ascent and descent add up to it).
constexpr int kWindowsEm = 256, kWindowsAscent = 220;

}  // namespace

FreeTypeFontEngine::FreeTypeFontEngine() : library_(std::make_unique<Library>()) {}
FreeTypeFontEngine::~FreeTypeFontEngine() = default;

const FreeTypeFontEngine::AddedFace* FreeTypeFontEngine::FindAddedFace(const std::string& utf8Face, int weight,
                                                                       bool italic) const {
  std::string wanted = NormalisedFaceName(utf8Face);
  // An empty or default face name never matches an added face, so it always goes through FindFace.
  if (wanted.empty()) return nullptr;
  const AddedFace* best = nullptr;
  int bestScore = -1;
  for (const AddedFace& face : added_) {
    if (std::find(face.names.begin(), face.names.end(), wanted) == face.names.end()) continue;
    // Of a family's styles, the one closest to what is asked for; the first added on a tie.
    int score = (face.bold == (weight >= 600) ? 2 : 0) + (face.italic == italic ? 1 : 0);
    // A bold match (2) outweighs a slant match (1); e.g. for a bold upright request, a bold italic
    // face scores 2 and a regular upright face 1. The strict comparison keeps the first face added
    // on a tie.
    if (score > bestScore) best = &face, bestScore = score;
  }
  return best;
}

FontId FreeTypeFontEngine::CreateFont(const FontDescription& d) {
  if (!library_->ft) return 0;
  // Zero asks for the usual size; a negative height is the em height rather than the cell's.
  int height = d.height == 0 ? 16 : d.height;
  // kMaxHeight bounds both the cell form and the em form of the height.
  if (height > kMaxHeight || height < -kMaxHeight) return 0;

  auto font = std::make_unique<Font>();
  // The clamped weight is used only for lookup; emboldening below is decided from the unclamped
  // d.weight.
  int weight = std::clamp(d.weight, 1, 1000);
  if (const AddedFace* added = FindAddedFace(d.face, weight, d.italic)) {
    font->bytes = added->bytes;
    // A label only, shown by FaceDescription; no file is opened under this path.
    font->file.path = "(added font)";
    font->file.family = added->family;
    font->file.index = added->index;
    font->file.found = true;
    // FreeType reads the face straight from the shared bytes, which font->bytes keeps alive for as
    // long as the Font exists.
    if (FT_New_Memory_Face(library_->ft, added->bytes->data(), FT_Long(added->bytes->size()), added->index,
                           &font->face) != 0) {
      // Cleared so that ~Font does not free a face that was never opened; the unique_ptr then
      // discards the Font.
      font->face = nullptr;
      return 0;
    }
  } else {
    FaceRequest request;
    request.face = d.face;
    request.weight = weight;
    request.italic = d.italic;
    request.characterSet = d.characterSet;
    font->file = FindFace(request);
    if (!font->file.found) return 0;
    if (FT_New_Face(library_->ft, font->file.path.c_str(), font->file.index, &font->face) != 0) {
      font->face = nullptr;
      return 0;
    }
  }
  FT_Face face = font->face;
  // Bitmap-only faces and faces with a zero em are refused; the Font and its face are freed with
  // the unique_ptr.
  if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) return 0;
  font->characterSet = d.characterSet;
  font->windowsSizes = font->file.windowsSizes;
  font->fixedPitch = font->file.fixedPitch;

  long em = face->units_per_EM;
  long ascent = face->ascender, descent = -face->descender;
  // FreeType marks a font without an OS/2 table with version 0xFFFF. The usWin metrics, when
  // present, decide the ascent and descent.
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)); os2 && os2->version != 0xFFFF) {
    if (os2->usWinAscent + os2->usWinDescent > 0) {
      ascent = os2->usWinAscent;
      descent = os2->usWinDescent;
    }
    int faceWeight = os2->usWeightClass ? os2->usWeightClass : 400;
    // Emboldens when the request is two weight classes above the face; e.g. 700 asked of a 400
    // face emboldens, but 700 of a 700 face does not.
    font->embolden = d.weight >= faceWeight + 200;
  } else {
    // Without OS/2 data, only the face's bold style flag tells whether the face is already bold.
    font->embolden = d.weight >= 600 && !(face->style_flags & FT_STYLE_FLAG_BOLD);
  }
  if (font->windowsSizes) {
    // The stand-in takes the Windows face's proportions, whatever its own are.
    em = kWindowsEm;
    ascent = kWindowsAscent;
    descent = kWindowsEm - kWindowsAscent;
  }
  if (ascent + descent <= 0 || ascent < 0 || descent < 0) return 0;
  font->oblique = d.italic && !(face->style_flags & FT_STYLE_FLAG_ITALIC);

  FontMetrics& m = font->metrics;
  int ppem;
  if (height > 0) {
    // For a cell height, the em is scaled so ascent plus descent fills the cell. E.g. a
    // Windows-sized 16: ppem = 16, ascent = RoundDiv(3520, 256) = 14, descent = 16 - 14 = 2.
    ppem = std::max(1, RoundDiv(height * em, ascent + descent));
    m.ascent = RoundDiv(height * ascent, ascent + descent);
    m.descent = height - m.ascent;
  } else {
    // For an em height, ascent and descent are rounded separately. E.g. -16 Windows-sized: ascent
    // = 14 and descent = RoundDiv(576, 256) = 2, so the cell is 16.
    ppem = -height;
    m.ascent = RoundDiv(ppem * ascent, em);
    m.descent = RoundDiv(ppem * descent, em);
  }
  m.height = m.ascent + m.descent;
  if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(ppem)) != 0) return 0;
  font->ppem = ppem;
  int bold = font->embolden ? 1 : 0;
  // This is the face's real em, not kWindowsEm, because max_advance_width and xAvgCharWidth are in
  // the face's own units.
  long faceEm = face->units_per_EM;
  m.maxCharWidth = RoundDiv(long(face->max_advance_width) * ppem, faceEm) + bold;
  // Half the widest advance is the average used when the face has no OS/2 table.
  m.averageWidth = m.maxCharWidth / 2;
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)); os2 && os2->version != 0xFFFF)
    m.averageWidth = RoundDiv(long(os2->xAvgCharWidth) * ppem, faceEm) + bold;
  if (font->windowsSizes) {
    // Full-width characters advance the em, half-width ones half of it rounded up, as the
    // Windows faces' scaled widths round.
    font->narrowAdvance = (ppem + 1) / 2 + bold;
    font->wideAdvance = ppem + bold;
    m.averageWidth = font->narrowAdvance;
    m.maxCharWidth = font->fixedPitch ? font->wideAdvance : std::max(m.maxCharWidth, font->wideAdvance);
  } else {
    // Measured from the face's space and its ideographic space; when the face lacks them, the
    // fallbacks are half the em rounded up and the full em.
    font->narrowAdvance = AdvanceOf(face, U' ', (ppem + 1) / 2) + bold;
    font->wideAdvance = AdvanceOf(face, U'\u3000', ppem) + bold;
  }

  FontId id = nextId_++;
  fonts_[id] = std::move(font);
  return id;
}

// Erasing destroys the Font, which closes its face and drops its share of any added bytes; an
// unknown id changes nothing.
void FreeTypeFontEngine::DestroyFont(FontId font) { fonts_.erase(font); }

bool FreeTypeFontEngine::Metrics(FontId font, FontMetrics& out) {
  auto it = fonts_.find(font);
  if (it == fonts_.end()) return false;
  out = it->second->metrics;
  return true;
}

std::string FreeTypeFontEngine::FaceDescription(FontId font) {
  auto it = fonts_.find(font);
  if (it == fonts_.end()) return std::string();
  return it->second->file.family + " (" + it->second->file.path + ")";
}

bool FreeTypeFontEngine::Glyph(FontId id, unsigned code, GlyphKind kind, GlyphBitmap& out) {
  auto it = fonts_.find(id);
  if (it == fonts_.end()) return false;
  Font& font = *it->second;
  // Hangeul fonts decode codes as CP949; every other character set is decoded as CP932.
  iconv_t converter = font.characterSet == character_set::kHangeul ? library_->fromCp949 : library_->fromCp932;
  // Codes above 0xFFFF are no character of either set and so give an empty glyph. Codes above 0xFF
  // are two-byte and fall back to the wide advance.
  char32_t character = code > 0xFFFF ? 0 : ToUnicode(converter, code);
  return RenderGlyph(font, character, code > 0xFF ? font.wideAdvance : font.narrowAdvance, kind, out);
}

bool FreeTypeFontEngine::CharacterGlyph(FontId id, char32_t character, GlyphKind kind, GlyphBitmap& out) {
  auto it = fonts_.find(id);
  if (it == fonts_.end()) return false;
  Font& font = *it->second;
  // Values beyond the Unicode range are treated as no character.
  if (character > 0x10FFFF) character = 0;
  return RenderGlyph(font, character, IsWideCharacter(character) ? font.wideAdvance : font.narrowAdvance, kind, out);
}

bool FreeTypeFontEngine::RenderGlyph(Font& font, char32_t character, int emptyAdvance, GlyphKind kind,
                                     GlyphBitmap& out) {
  FT_Face face = font.face;
  // Character 0 is never looked up, so it gives an empty glyph with emptyAdvance.
  FT_UInt index = character ? FT_Get_Char_Index(face, character) : 0;
  bool mono = kind == GlyphKind::Mono;
  // FT_LOAD_NO_BITMAP forces outlines, so embedded bitmaps are never used; the mono target hints
  // the outline for 1-bit rendering.
  if (!index ||
      FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP | (mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL)) != 0) {
    EmptyGlyph(emptyAdvance, out);
    return true;
  }
  FT_GlyphSlot slot = face->glyph;
  int advance = int((slot->advance.x + 32) >> 6);
  // 0xC000 is 0.75 in 16.16, so a glyph wider than three quarters of the em counts as full width.
  // E.g. ppem 16 sets the threshold at 12 pixels: a 16-pixel glyph advances 16, an 8-pixel glyph
  // advances 8.
  if (font.windowsSizes && font.fixedPitch && slot->linearHoriAdvance > 0) {
    // linearHoriAdvance is the unhinted advance in 16.16 pixels: full width is the em.
    bool full = slot->linearHoriAdvance > FT_Fixed(font.ppem) * 0xC000;
    advance = full ? font.ppem : (font.ppem + 1) / 2;
  }
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    if (font.oblique) {
      // Shifts x by about 0.21 of y, so points on the baseline stay in place.
      FT_Matrix shear = {0x10000, 0x0366A, 0, 0x10000};  // about 12 degrees
      FT_Outline_Transform(&slot->outline, &shear);
    }
    if (font.embolden) {
      // Widens the outline by 64/64 of a pixel horizontally only, matching the one pixel added to
      // the advance and to the metrics.
      FT_Outline_EmboldenXY(&slot->outline, 64, 0);
      ++advance;
    }
  }
  // A render failure still returns true with an empty glyph; Glyph returns false only for a font
  // that does not exist.
  if (FT_Render_Glyph(slot, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0) {
    EmptyGlyph(advance, out);
    return true;
  }
  const FT_Bitmap& bitmap = slot->bitmap;
  int width = int(bitmap.width), rows = int(bitmap.rows);
  bool monoPixels = bitmap.pixel_mode == FT_PIXEL_MODE_MONO;
  // Other pixel modes are not converted and give an empty glyph with the usual advance.
  if (!monoPixels && bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) {
    EmptyGlyph(advance, out);
    return true;
  }
  auto level = [&](int x, int y) -> int {
    const unsigned char* row = bitmap.buffer + long(y) * bitmap.pitch;
    if (monoPixels) return (row[x >> 3] >> (7 - (x & 7))) & 1 ? 16 : 0;
    // Maps 0..255 coverage to 0..16 with rounding; e.g. 255 gives 16 and 128 gives 8.
    return (row[x] * 16 + 127) / 255;
  };

  // The black box is the ink's own box, as tight as the pixels drawn.
  int left = width, right = -1, top = rows, bottom = -1;
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < width; ++x)
      if (level(x, y)) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  if (right < 0) {
    EmptyGlyph(advance, out);
    return true;
  }
  out = GlyphBitmap{};
  out.blackBoxWidth = right - left + 1;
  out.blackBoxHeight = bottom - top + 1;
  out.originX = slot->bitmap_left + left;
  // bitmap_top is the top row's height above the baseline, so each blank row cropped from the top
  // lowers originY by one.
  out.originY = slot->bitmap_top - top;
  out.advance = advance;
  // Rows are padded to 4 bytes; e.g. a mono width of 33 needs 8 bytes, and a gray width of 5 also
  // needs 8.
  out.pitch = mono ? (out.blackBoxWidth + 31) / 32 * 4 : (out.blackBoxWidth + 3) / 4 * 4;
  out.bits.assign(size_t(out.pitch) * size_t(out.blackBoxHeight), 0);
  for (int y = 0; y < out.blackBoxHeight; ++y) {
    uint8_t* row = out.bits.data() + size_t(y) * size_t(out.pitch);
    for (int x = 0; x < out.blackBoxWidth; ++x) {
      int l = level(left + x, top + y);
      if (mono) {
        // Half coverage or more sets the bit, with the leftmost pixel in the high bit; 1-bit
        // sources give only 0 or 16.
        if (l >= 8) row[x >> 3] = uint8_t(row[x >> 3] | (0x80 >> (x & 7)));
      } else {
        row[x] = uint8_t(l);
      }
    }
  }
  return true;
}

int FreeTypeFontEngine::AddFontData(std::vector<uint8_t> bytes, std::vector<std::string>& problems) {
  if (!library_->ft) {
    problems.push_back("no font library");
    return -1;
  }
  if (bytes.empty()) {
    problems.push_back("the file is empty");
    return -1;
  }
  // One copy of the bytes serves every face of a collection and every font later made from them.
  auto shared = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
  const FT_Byte* data = shared->data();
  const FT_Long size = FT_Long(shared->size());
  FT_Face probe = nullptr;
  // Index -1 only probes the file, to learn how many faces it holds.
  if (FT_New_Memory_Face(library_->ft, data, size, -1, &probe) != 0) {
    problems.push_back("not a TrueType or OpenType font");
    return -1;
  }
  // A collection's count comes from its header; each face is opened (and so checked) alone.
  long count = std::clamp(long(probe->num_faces), 0L, 1024L);
  FT_Done_Face(probe);
  int addedNow = 0;
  for (long i = 0; i < count; ++i) {
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library_->ft, data, size, FT_Long(i), &face) != 0) {
      problems.push_back("face " + std::to_string(i) + " cannot be read");
      continue;
    }
    AddedFace added;
    added.bytes = shared;
    added.index = int(i);
    added.names = FamilyNames(face);
    added.family = face->family_name ? face->family_name : "";
    added.bold = face->style_flags & FT_STYLE_FLAG_BOLD;
    added.italic = face->style_flags & FT_STYLE_FLAG_ITALIC;
    // A face is refused unless it is scalable, has a nonzero em, has glyphs and has at least one
    // family name.
    bool usable = FT_IS_SCALABLE(face) && face->units_per_EM > 0 && face->num_glyphs > 0 && !added.names.empty();
    FT_Done_Face(face);
    if (!usable) {
      problems.push_back("face " + std::to_string(i) + " has no outlines or no family name");
      continue;
    }
    added_.push_back(std::move(added));
    ++addedNow;
  }
  // Returns -1 when no face was added, even if only some faces were refused.
  return addedNow > 0 ? addedNow : -1;
}

// fonts_ is untouched; each existing Font holds its own share of the bytes.
void FreeTypeFontEngine::RemoveAddedFonts() { added_.clear(); }

std::vector<std::string> FreeTypeFontEngine::AddedFamilies() const {
  std::vector<std::string> families;
  // names is never empty for an added face, so front() is always valid when FreeType gave no
  // family name.
  for (const AddedFace& face : added_) families.push_back(face.family.empty() ? face.names.front() : face.family);
  return families;
}

}  // namespace qr::platform::fonts
