// Wrapped text in a box: each line drawn where a string of its own would be, clipped to the box,
// the count of lines (clipped ones too) agreeing with MeasureStringInBox in both encodings.
#include "text_fixture.h"

namespace {
using qr::testing::Picture;
using qr::testing::Sjis;
using qr::testing::TextTest;

class StringInBox : public TextTest {
 protected:
  static int InkRows(const Picture& p, int top, int bottom) {
    int rows = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < p.width; ++x)
        if (p.at(x, y) & 0xFFFFFF) {
          ++rows;
          break;
        }
    return rows;
  }
};

TEST_F(StringInBox, LinesDrawWhereTheirStringsWould) {
  Start();
  int font = CreateFontToHandle(nullptr, 16, 4, 0, -1, -1, 0, -1, -1);
  ASSERT_GE(font, 0);
  // At 16 the Gothic's full-width characters advance 16: a 100-pixel box holds six of them.
  const std::string text = "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。";
  ClearScreen();
  EXPECT_EQ(DrawStringInBox(10, 20, 110, 200, Sjis(text).c_str(), White(), font, 0, 4), 6);
  const Picture boxed = Shown();
  ClearScreen();
  const char* lines[] = {"吾輩は猫であ", "る。名前はま", "だ無い。どこ", "で生れたかと", "んと見当がつ", "かぬ。"};
  for (int i = 0; i < 6; ++i) DrawStringWithFont(10, 20 + 20 * i, Sjis(lines[i]).c_str(), White(), font, 0);
  EXPECT_EQ(qr::testing::DescribeDifference(boxed, Shown()), "");
}

TEST_F(StringInBox, MeasureAgreesWithDrawAndClippedLinesCount) {
  Start();
  int font = CreateFontToHandle(nullptr, 16, 4, 0, -1, -1, 0, -1, -1);
  ASSERT_GE(font, 0);
  struct Case {
    const char* text;
    int width;
  } cases[] = {
      {"The quick brown fox jumps over the lazy dog.", 90},
      {"「かぎかっこ」の中でも、句読点は行頭に来ない。", 70},
      {"Mixed 日本語 and English, with\nline feeds\n\nand more.", 120},
      {"narrow", 3},
      {"", 50},
  };
  for (const Case& c : cases) {
    for (int encoding : {0, 1}) {
      SCOPED_TRACE(std::string(c.text) + (encoding ? " in UTF-8" : " in Shift-JIS"));
      ASSERT_EQ(SetStringEncoding(encoding), 0);
      const std::string bytes = encoding ? std::string(c.text) : Sjis(c.text);
      int lines = -1, height = -1;
      ASSERT_EQ(MeasureStringInBox(c.width, bytes.c_str(), font, 3, &lines, &height), 0);
      EXPECT_EQ(height, lines * 19);
      EXPECT_EQ(DrawStringInBox(0, 0, c.width, 1000, bytes.c_str(), White(), font, 0, 3), lines);
      // A box with no height draws nothing and still counts.
      ClearScreen();
      EXPECT_EQ(DrawStringInBox(0, 0, c.width, 0, bytes.c_str(), White(), font, 0, 3), lines);
      EXPECT_EQ(InkRows(Shown(), 0, 480), 0);
    }
  }
  ASSERT_EQ(SetStringEncoding(0), 0);
  EXPECT_EQ(MeasureStringInBox(100, "x", -5, 0, nullptr, nullptr), -1);
  EXPECT_EQ(DrawStringInBox(0, 0, 100, 100, "x", White(), -5, 0, 0), -1);
}

TEST_F(StringInBox, TheBoxClipsItsLines) {
  Start();
  int font = CreateFontToHandle(nullptr, 16, 4, 0, -1, -1, 0, -1, -1);
  ASSERT_GE(font, 0);
  ClearScreen();
  // Five lines of 20 pixels in a box 30 high: the first line whole, the second cut at y 50.
  EXPECT_EQ(DrawStringInBox(10, 20, 60, 50, Sjis("あいうえおかきくけこさしすせそ").c_str(), White(), font, 0, 4), 5);
  const Picture p = Shown();
  EXPECT_GT(InkRows(p, 20, 40), 8);
  EXPECT_GT(InkRows(p, 40, 50), 4);
  EXPECT_EQ(InkRows(p, 50, 480), 0);
  EXPECT_EQ(InkRows(p, 0, 20), 0);
}

TEST_F(StringInBox, PunctuationHangsPastTheRightEdge) {
  Start();
  int font = CreateFontToHandle(nullptr, 16, 4, 0, -1, -1, 0, -1, -1);
  ASSERT_GE(font, 0);
  ClearScreen();
  // Two characters fill the 32-pixel box; the full stop stays on their line, past x2.
  EXPECT_EQ(DrawStringInBox(100, 20, 132, 100, Sjis("あい。").c_str(), White(), font, 0, 4), 1);
  const Picture p = Crop(Shown(), 132, 20, 16, 20);
  EXPECT_GT(InkRows(p, 0, 20), 0);
}

}  // namespace
