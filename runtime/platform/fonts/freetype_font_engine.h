// The font engine on FreeType, with faces found through fontconfig. Heights are cell heights as
// Windows means them: the face's ascent and descent together scale to the height asked for.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/font_engine.h"

namespace qr::platform::fonts {

class FreeTypeFontEngine : public FontEngine {
 public:
  FreeTypeFontEngine();
  ~FreeTypeFontEngine() override;
  FreeTypeFontEngine(const FreeTypeFontEngine&) = delete;
  FreeTypeFontEngine& operator=(const FreeTypeFontEngine&) = delete;

  FontId CreateFont(const FontDescription& description) override;
  void DestroyFont(FontId font) override;
  bool Metrics(FontId font, FontMetrics& out) override;
  bool Glyph(FontId font, unsigned code, GlyphKind kind, GlyphBitmap& out) override;
  bool CharacterGlyph(FontId font, char32_t character, GlyphKind kind, GlyphBitmap& out) override;
  std::string FaceDescription(FontId font) override;
  int AddFontData(std::vector<uint8_t> bytes, std::vector<std::string>& problems) override;
  void RemoveAddedFonts() override;
  std::vector<std::string> AddedFamilies() const override;

  // Heights beyond this are refused: no glyph cache could hold such characters.
  static constexpr int kMaxHeight = 1024;

 private:
  struct Font;
  struct Library;
  struct AddedFace;
  const AddedFace* FindAddedFace(const std::string& utf8Face, int weight, bool italic) const;
  bool RenderGlyph(Font& font, char32_t character, int emptyAdvance, GlyphKind kind, GlyphBitmap& out);
  std::unique_ptr<Library> library_;
  std::vector<AddedFace> added_;
  std::map<FontId, std::unique_ptr<Font>> fonts_;
  FontId nextId_ = 1;
};

}  // namespace qr::platform::fonts
