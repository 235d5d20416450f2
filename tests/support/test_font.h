// TrueType fonts made in memory for tests and fuzz seeds: every glyph is a few filled
// rectangles, so what a test draws is known to the pixel, and the family names are ours.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qr::testing {

struct TestGlyph {
  char32_t character;
  int advance;  // font units
  struct Box {
    int x0, y0, x1, y1;  // font units, y up from the baseline
  };
  std::vector<Box> boxes;
};

struct TestFontDesign {
  std::string family = "QR Test Blocks";
  std::vector<std::pair<uint16_t, std::string>> localFamilies;  // (Windows language id, UTF-8 name)
  bool bold = false;
  int unitsPerEm = 1000;
  int winAscent = 800, winDescent = 200;
  std::vector<TestGlyph> glyphs;
};

// A design whose glyphs are distinct block patterns for the characters given (UTF-8): each is
// a frame with a bar whose place depends on the character, advancing 600 units (1000 for
// characters of Japanese and Chinese text).
TestFontDesign BlockFont(const std::string& family, const std::string& utf8Characters);

// The font file's bytes.
std::string MakeTestFont(const TestFontDesign& design);
// A collection (.ttc) of the fonts.
std::string MakeTestCollection(const std::vector<TestFontDesign>& fonts);

}  // namespace qr::testing
