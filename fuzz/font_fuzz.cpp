// Fuzzes font files added from memory: the faces the font engine accepts are made into fonts by
// their family names and a few glyphs of each rendered in both kinds. The first byte chooses the
// cell height (1-64) and whether it is an em height; the rest is the file.
#include <cstdint>
#include <vector>

#include "platform/fonts/freetype_font_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static qr::platform::fonts::FreeTypeFontEngine engine;
  const int height = (data[0] & 0x3F) + 1;
  std::vector<uint8_t> bytes(data + 1, data + size);
  std::vector<std::string> problems;
  if (engine.AddFontData(std::move(bytes), problems) > 0) {
    for (const std::string& family : engine.AddedFamilies()) {
      qr::platform::FontDescription d;
      d.face = family;
      d.height = data[0] & 0x40 ? -height : height;
      d.weight = data[0] & 0x80 ? 700 : 400;
      qr::platform::FontId font = engine.CreateFont(d);
      if (!font) continue;
      qr::platform::FontMetrics metrics;
      engine.Metrics(font, metrics);
      for (char32_t c : {U'A', U'g', U' ', U'\u3042', U'\u6F22', U'\uFFFD', U'\U0001F600'}) {
        qr::platform::GlyphBitmap glyph;
        for (auto kind : {qr::platform::GlyphKind::Mono, qr::platform::GlyphKind::Gray17}) {
          engine.CharacterGlyph(font, c, kind, glyph);
          // Every row of the bitmap is there: read its last byte.
          if (!glyph.bits.empty())
            (void)static_cast<volatile uint8_t*>(glyph.bits.data())[size_t(glyph.pitch) * size_t(glyph.blackBoxHeight) - 1];
        }
      }
      engine.DestroyFont(font);
    }
  }
  engine.RemoveAddedFonts();
  return 0;
}
