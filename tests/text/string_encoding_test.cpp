// UTF-8 strings: every character draws through the glyph cache keyed by code point, the same
// glyphs Shift-JIS text gives, and invalid sequences draw as U+FFFD without reading past the
// string. Paths in UTF-8 are the host's names.
#include <fstream>
#include <vector>

#include "../../tools/qrpack/archive_writer.h"
#include "core/runtime_text.h"
#include "file/stream_functions.h"
#include "support/test_font.h"
#include "text_fixture.h"

namespace {
using qr::testing::Picture;
using qr::testing::Sjis;
using qr::testing::TextTest;

class StringEncoding : public TextTest {
 protected:
  // The bytes drawn white on black at (4, 4); the top-left 200 x 40.
  Picture Drawn(int font, const std::string& bytes) {
    ClearScreen();
    EXPECT_EQ(DrawStringWithFont(4, 4, bytes.c_str(), White(), font, 0), 0);
    return Crop(Shown(), 0, 0, 200, 40);
  }
};

TEST_F(StringEncoding, Utf8DrawsTheGlyphsShiftJisAndLatinTextGive) {
  // A face whose "äöü€" have the shapes of its "ABCD".
  qr::testing::TestFontDesign design = qr::testing::BlockFont("QR Test Blocks", "ABCD");
  const char32_t accented[] = {U'ä', U'ö', U'ü', U'€'};
  for (int i = 0; i < 4; ++i) {
    qr::testing::TestGlyph twin = design.glyphs[size_t(i)];
    twin.character = accented[i];
    design.glyphs.push_back(twin);
  }
  const std::string bytes = qr::testing::MakeTestFont(design);
  Start();
  ASSERT_EQ(LoadFontFromMemory(bytes.data(), bytes.size()), 1);
  int blocks = CreateFontToHandle("QR Test Blocks", 24, -1, 2, -1, -1, 0, -1, -1);
  int gothic = CreateFontToHandle(nullptr, 24, -1, 2, -1, -1, 0, -1, -1);
  ASSERT_GE(blocks, 0);
  ASSERT_GE(gothic, 0);
  const Picture latin = Drawn(blocks, "ABCD");
  const Picture japanese = Drawn(gothic, Sjis("あ漢"));

  ASSERT_EQ(SetStringEncoding(1), 0);
  EXPECT_EQ(qr::testing::DescribeDifference(Drawn(blocks, "äöü€"), latin), "");
  EXPECT_EQ(qr::testing::DescribeDifference(Drawn(gothic, "あ漢"), japanese), "");
  // Back in Shift-JIS the cache is keyed by Shift-JIS codes again.
  ASSERT_EQ(SetStringEncoding(0), 0);
  EXPECT_EQ(qr::testing::DescribeDifference(Drawn(gothic, Sjis("あ漢")), japanese), "");
  EXPECT_EQ(SetStringEncoding(2), -1);
}

TEST_F(StringEncoding, CharactersPastTheBasicPlaneShareMapEntriesWithoutMixingUp) {
  // U+1F600 and U+1F640 fall on the same shared entry of the glyph map.
  const std::string bytes = qr::testing::MakeTestFont(qr::testing::BlockFont("QR Test Blocks", "\U0001F600\U0001F640"));
  Start();
  ASSERT_EQ(LoadFontFromMemory(bytes.data(), bytes.size()), 1);
  int blocks = CreateFontToHandle("QR Test Blocks", 24, -1, 0, -1, -1, 0, -1, -1);
  ASSERT_GE(blocks, 0);
  ASSERT_EQ(SetStringEncoding(1), 0);
  const std::string grin = "\U0001F600", cat = "\U0001F640";
  ASSERT_NE(qr::testing::DescribeDifference(Drawn(blocks, grin), Drawn(blocks, cat)), "");
  // Each drawn alone at its pen position, and all four in one string, twice.
  int a = 0, b = 0, height = 0;
  MeasureString(blocks, grin.c_str(), -1, &a, &height);
  MeasureString(blocks, cat.c_str(), -1, &b, &height);
  ClearScreen();
  const int white = White();
  DrawStringWithFont(4, 4, grin.c_str(), white, blocks, 0);
  DrawStringWithFont(4 + a, 4, cat.c_str(), white, blocks, 0);
  DrawStringWithFont(4 + a + b, 4, grin.c_str(), white, blocks, 0);
  DrawStringWithFont(4 + 2 * a + b, 4, cat.c_str(), white, blocks, 0);
  const Picture expected = Crop(Shown(), 0, 0, 200, 40);
  for (int round = 0; round < 2; ++round)
    EXPECT_EQ(qr::testing::DescribeDifference(Drawn(blocks, grin + cat + grin + cat), expected), "") << round;
}

TEST_F(StringEncoding, EachInvalidSequenceIsOneReplacementCharacter) {
  struct Case {
    const char* name;
    std::string bytes;
    int characters;  // U+FFFD and others, each as wide as U+FFFD here
  } cases[] = {
      {"cut-off two of three bytes", "\xE3\x81", 1},
      {"cut-off three of four bytes", "\xF0\x9F\x98", 1},
      {"overlong slash", "\xC0\xAF", 2},
      {"overlong three bytes", "\xE0\x80\xAF", 3},
      {"a surrogate", "\xED\xA0\x80", 3},
      {"past U+10FFFF", "\xF4\x90\x80\x80", 4},
      {"stray continuation", "\x80", 1},
      {"a lead byte before ASCII", "\xE3" "AB", 3},
      {"bytes never in UTF-8", "\xFE\xFF", 2},
  };
  // A face where U+FFFD and the ASCII letters advance alike.
  qr::testing::TestFontDesign design = qr::testing::BlockFont("QR Test Blocks", "AB\uFFFD");
  for (auto& g : design.glyphs) g.advance = 600;
  const std::string font = qr::testing::MakeTestFont(design);
  Start();
  ASSERT_EQ(LoadFontFromMemory(font.data(), font.size()), 1);
  int blocks = CreateFontToHandle("QR Test Blocks", 24, -1, 0, -1, -1, 0, -1, -1);
  ASSERT_GE(blocks, 0);
  ASSERT_EQ(SetStringEncoding(1), 0);
  int one = 0, height = 0;
  ASSERT_EQ(MeasureString(blocks, "\xEF\xBF\xBD", -1, &one, &height), 0);
  ASSERT_GT(one, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Exactly the bytes, with no terminator after them.
    std::vector<char> block(c.bytes.begin(), c.bytes.end());
    int width = 0;
    EXPECT_EQ(MeasureString(blocks, block.data(), int(block.size()), &width, &height), 0);
    EXPECT_EQ(width, c.characters * one);
  }
  // What draws in place of a cut-off sequence is U+FFFD itself.
  EXPECT_EQ(qr::testing::DescribeDifference(Drawn(blocks, "A\xE3\x81"), Drawn(blocks, "A\xEF\xBF\xBD")), "");
}

TEST_F(StringEncoding, Utf8PathsAreTheHostsNamesAndArchivesAreSearchedInShiftJis) {
  std::ofstream(dir / "Grüße.txt") << "hallo";
  std::ofstream(dir / "ソ.txt") << "so";
  qrpack::PackEntry entry;
  entry.name = Sjis("ソース.txt");  // archives store Shift-JIS names
  entry.data = "packed";
  qrpack::PackEntry root;
  root.directory = true;
  root.children.push_back(entry);
  std::string archive, error;
  ASSERT_TRUE(qrpack::BuildArchive(root, qrpack::PackOptions{}, archive, error)) << error;
  std::ofstream(dir / "packed.qra", std::ios::binary) << archive;
  Start();
  ASSERT_EQ(SetStringEncoding(1), 0);
  auto read = [](const char* path) {
    qr::file::StreamFunctions& streams = qr::file::Streams();
    qr::file::StreamHandle s = streams.Open(path, 0, 1, 0);
    if (!s) return std::string("<none>");
    char buffer[16] = {};
    size_t n = streams.Read(buffer, 1, sizeof buffer, s);
    streams.Close(s);
    return std::string(buffer, n);
  };
  EXPECT_EQ(read("Grüße.txt"), "hallo");
  EXPECT_EQ(read("ソ.txt"), "so");
  EXPECT_EQ(read("packed/ソース.txt"), "packed");
  EXPECT_EQ(read("packed/Grüße.txt"), "<none>") << "no Shift-JIS form, so in no archive";
}

TEST_F(StringEncoding, TheTitleFollowsTheEncodingChosenBeforeStart) {
  ASSERT_EQ(SetStringEncoding(1), 0);
  SetWindowTitleText("Grüße – ぽてまる");
  Start();
  EXPECT_EQ(host.window.title, "Grüße – ぽてまる");
  ASSERT_EQ(SetStringEncoding(0), 0);
  SetWindowTitleText(Sjis("ぽてまる").c_str());
  EXPECT_EQ(host.window.title, "ぽてまる");
}

}  // namespace
