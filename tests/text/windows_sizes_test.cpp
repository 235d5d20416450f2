// The faces Windows games ask for are drawn as large as on Windows: at cell height h the em is
// h, the ascent and descent are the Windows Gothic's, full-width characters advance h and
// half-width ones h / 2 rounded up. Faces the game adds keep their own proportions.
#include "platform/platform.h"
#include "support/test_font.h"
#include "text_fixture.h"

namespace {
using qr::testing::Sjis;
using qr::testing::TextTest;

class WindowsSizes : public TextTest {
 protected:
  static qr::platform::FontMetrics Metrics(int font) {
    qr::platform::FontMetrics m;
    EXPECT_TRUE(qr::platform::Current().fonts->Metrics(Font(font).osFont, m));
    return m;
  }
};

TEST_F(WindowsSizes, TheGothicAndMinchoNamesAndTheDefaultFaceAtThreeHeights) {
  struct Size {
    int height, ascent, descent, half;
  } sizes[] = {{16, 14, 2, 8}, {29, 25, 4, 15}, {48, 41, 7, 24}};
  Start();
  for (const char* face : {"", "ＭＳ ゴシック", "MS Gothic", "ＭＳ 明朝", "MS Mincho"}) {
    for (const Size& s : sizes) {
      SCOPED_TRACE(std::string(face) + " at " + std::to_string(s.height));
      int font = CreateFontToHandle(*face ? Sjis(face).c_str() : nullptr, s.height, 4, 0, -1, -1, 0, -1, -1);
      ASSERT_GE(font, 0);
      qr::platform::FontMetrics m = Metrics(font);
      EXPECT_EQ(m.ascent, s.ascent);
      EXPECT_EQ(m.descent, s.descent);
      EXPECT_EQ(Width(font, "漢"), s.height);
      EXPECT_EQ(Width(font, "あＡ"), 2 * s.height);
      EXPECT_EQ(Width(font, "A"), s.half);
      EXPECT_EQ(Width(font, "ｱ"), s.half);
      EXPECT_EQ(Width(font, "Wi l"), 4 * s.half) << "a fixed pitch";
      DeleteFontHandle(font);
    }
  }
  // A weight two steps above the face's is emboldened, a pixel wider, as Windows does.
  int bold = CreateFontToHandle(nullptr, 29, 6, 0, -1, -1, 0, -1, -1);
  EXPECT_EQ(Width(bold, "漢"), 30);
}

TEST_F(WindowsSizes, TheProportionalFormsShareTheVerticalSizes) {
  Start();
  for (const char* face : {"ＭＳ Ｐゴシック", "MS PGothic", "ＭＳ Ｐ明朝", "MS UI Gothic"}) {
    SCOPED_TRACE(face);
    int font = CreateFontToHandle(Sjis(face).c_str(), 29, 4, 0, -1, -1, 0, -1, -1);
    ASSERT_GE(font, 0);
    EXPECT_EQ(Metrics(font).ascent, 25);
    EXPECT_EQ(Metrics(font).descent, 4);
    EXPECT_LT(Width(font, "i"), Width(font, "W")) << "proportional";
    DeleteFontHandle(font);
  }
}

TEST_F(WindowsSizes, ACellAtTwentyNineAndItsCache) {
  Start();
  int font = CreateFontToHandle(nullptr, 29, 4, 3, -1, -1, 0, -1, -1);
  ASSERT_GE(font, 0);
  EXPECT_EQ(Font(font).cellWidth, 40);
  EXPECT_EQ(Font(font).cellHeight, 32);
  EXPECT_EQ(Font(font).cacheWidth, 512);
  EXPECT_EQ(Font(font).cacheHeight, 512);
  EXPECT_EQ(Font(font).capacity, 144);
}

TEST_F(WindowsSizes, AddedFacesAndOtherNamesKeepTheirOwnProportions) {
  // 1000 units to the em, 1100 + 400 of ascent and descent: at 30 the em is 20, the ascent 22
  // and the descent 8.
  qr::testing::TestFontDesign design = qr::testing::BlockFont("QR Test Blocks", "A漢");
  design.winAscent = 1100;
  design.winDescent = 400;
  const std::string bytes = qr::testing::MakeTestFont(design);
  Start();
  ASSERT_EQ(LoadFontFromMemory(bytes.data(), bytes.size()), 1);
  int font = CreateFontToHandle("QR Test Blocks", 30, 4, 0, -1, -1, 0, -1, -1);
  ASSERT_GE(font, 0);
  EXPECT_EQ(Metrics(font).ascent, 22);
  EXPECT_EQ(Metrics(font).descent, 8);
  EXPECT_EQ(Width(font, "漢"), 20);
  EXPECT_EQ(Width(font, "A"), 12);
  // A name with no Windows counterpart that falls back to the Japanese Gothic: its own sizes.
  int fallback = CreateFontToHandle("No Such Face At All", 29, 4, 0, -1, -1, 0, -1, -1);
  ASSERT_GE(fallback, 0);
  EXPECT_LT(Width(fallback, "漢"), 29);
}

}  // namespace
