// Writes the font harness's seeds into the folder given: fonts of our own block glyphs (a single
// font, a collection, one with Japanese names, one cut short), each after the harness's
// leading byte.
#include <fstream>
#include <iostream>
#include <string>

#include "support/test_font.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_font_seeds FOLDER\n";
    return 2;
  }
  using namespace qr::testing;
  const std::string folder = argv[1];
  TestFontDesign japanese = BlockFont("QR Seed Kana", "Aあ漢、");
  japanese.localFamilies = {{0x411, "シード"}};
  TestFontDesign bold = BlockFont("QR Seed Blocks", "Ag");
  bold.bold = true;
  const std::string single = MakeTestFont(BlockFont("QR Seed Blocks", "Ag \uFFFD"));
  const struct {
    const char* name;
    char lead;
    std::string bytes;
  } seeds[] = {
      {"single", char(16), single},
      {"collection", char(29 | 0x80), MakeTestCollection({BlockFont("QR Seed Blocks", "Ag"), bold})},
      {"japanese_names", char(12 | 0x40), MakeTestFont(japanese)},
      {"cut_short", char(20), single.substr(0, single.size() * 2 / 3)},
  };
  for (const auto& seed : seeds) {
    std::ofstream out(folder + "/" + seed.name, std::ios::binary);
    out << seed.lead << seed.bytes;
    if (!out) return 1;
  }
  return 0;
}
