// Fonts the game ships: added from a folder, an archive or memory, found by their family names
// (in any language of their name tables) before the system's faces; and damaged font data.
#include <algorithm>
#include <fstream>

#include "../../tools/qrpack/archive_writer.h"
#include "support/test_font.h"
#include "text_fixture.h"

namespace {
using qr::testing::BlockFont;
using qr::testing::MakeTestCollection;
using qr::testing::MakeTestFont;
using qr::testing::Picture;
using qr::testing::Sjis;
using qr::testing::TextTest;

class FontFiles : public TextTest {
 protected:
  void Write(const std::string& name, const std::string& bytes) {
    std::filesystem::create_directories((dir / name).parent_path());
    std::ofstream(dir / name, std::ios::binary) << bytes;
  }
  // Text drawn white on black at (4, 4) with a new font of the face; the top-left 160 x 40.
  Picture Drawn(const std::string& utf8Face, const std::string& utf8Text, int thickness = 4) {
    ClearScreen();
    int font = CreateFontToHandle(Sjis(utf8Face).c_str(), 24, thickness, 0, -1, -1, 0, -1, -1);
    EXPECT_GE(font, 0);
    EXPECT_EQ(DrawStringWithFont(4, 4, Sjis(utf8Text).c_str(), White(), font, 0), 0);
    DeleteFontHandle(font);
    return Crop(Shown(), 0, 0, 160, 40);
  }
  static int Ink(const Picture& p) {
    return int(std::count_if(p.pixels.begin(), p.pixels.end(), [](uint32_t c) { return (c & 0xFFFFFF) != 0; }));
  }
  bool LoggedSomething(const std::string& part) {
    std::string log = ReadLog();
    return log.find(part) != std::string::npos;
  }
  const std::string blocks = MakeTestFont(BlockFont("QR Test Blocks", "ABC"));
};

TEST_F(FontFiles, AFontFromAnArchiveDrawsAsTheSameFileFromAFolder) {
  Write("fonts/blocks.ttf", blocks);
  qrpack::PackEntry file;
  file.name = "blocks.ttf";
  file.data = blocks;
  qrpack::PackEntry root;
  root.directory = true;
  root.children.push_back(file);
  std::string archive, error;
  ASSERT_TRUE(qrpack::BuildArchive(root, qrpack::PackOptions{}, archive, error)) << error;
  Write("packed.qra", archive);

  Start();
  const Picture system = Drawn("QR Test Blocks", "ABC");  // not added yet: a system face stands in
  ASSERT_EQ(LoadFontFile("fonts\\blocks.ttf"), 1);
  const Picture fromFolder = Drawn("qr test blocks", "ABC");
  EXPECT_GT(Ink(fromFolder), 100);
  EXPECT_NE(qr::testing::DescribeDifference(fromFolder, system), "") << "the added face was not used";
  ASSERT_EQ(RuntimeEnd(), 0);

  // Added fonts end with the runtime; then the archive's copy of the same file.
  Start();
  EXPECT_EQ(qr::testing::DescribeDifference(Drawn("QR Test Blocks", "ABC"), system), "");
  ASSERT_EQ(LoadFontFile("packed/blocks.ttf"), 1);
  EXPECT_EQ(qr::testing::DescribeDifference(Drawn("QR Test Blocks", "ABC"), fromFolder), "");
}

TEST_F(FontFiles, ACollectionAddsEveryFaceFoundByEachOfItsFamilyNames) {
  qr::testing::TestFontDesign regular = BlockFont("QR Test Blocks", "ABC");
  regular.localFamilies = {{0x411, "テスト ブロック"}};
  qr::testing::TestFontDesign bold = BlockFont("QR Test Blocks", "ABC");
  bold.bold = true;
  for (auto& g : bold.glyphs) g.boxes.push_back({100, 300, 500, 400});  // bold looks other
  qr::testing::TestFontDesign other = BlockFont("QR Other Blocks", "CBA");
  const std::string collection = MakeTestCollection({regular, bold, other});

  Start();
  ASSERT_EQ(LoadFontFromMemory(collection.data(), collection.size()), 3);
  const Picture byEnglish = Drawn("QR Test Blocks", "ABC");
  EXPECT_EQ(qr::testing::DescribeDifference(Drawn("テスト ブロック", "ABC"), byEnglish), "");
  EXPECT_NE(qr::testing::DescribeDifference(Drawn("QR Test Blocks", "ABC", 7), byEnglish), "") << "bold face";
  EXPECT_NE(qr::testing::DescribeDifference(Drawn("QR Other Blocks", "ABC"), byEnglish), "");
  // The runtime keeps its own copy of the block.
  std::string copy = MakeTestFont(BlockFont("QR Copied Blocks", "AB"));
  ASSERT_EQ(LoadFontFromMemory(copy.data(), copy.size()), 1);
  const Picture before = Drawn("QR Copied Blocks", "AB");
  std::fill(copy.begin(), copy.end(), '\xEE');
  EXPECT_EQ(qr::testing::DescribeDifference(Drawn("QR Copied Blocks", "AB"), before), "");
}

TEST_F(FontFiles, DamagedFontDataIsRefusedOrCutToItsGoodFaces) {
  const std::string good = MakeTestFont(BlockFont("QR Test Blocks", "ABC"));
  const std::string pair = MakeTestCollection({BlockFont("QR Test Blocks", "AB"), BlockFont("QR Other Blocks", "AB")});
  auto withByte = [](std::string s, size_t at, char value) {
    s[at] = value;
    return s;
  };
  // The collection's count claims 1000 faces whose offsets run past the end of the block.
  std::string countPastEnd = pair;
  countPastEnd[10] = char(0x03), countPastEnd[11] = char(0xE8);
  // The second face's offset points past the end.
  std::string facePastEnd = pair;
  facePastEnd[16] = facePastEnd[17] = char(0x7F);
  // A table's offset (the first record's, at 12 + 8) points far outside the block.
  std::string tableOutside = withByte(good, 20, char(0x7F));
  struct Case {
    const char* name;
    std::string bytes;
    int added;
  } cases[] = {
      {"empty", "", -1},
      {"not a font", std::string(4000, 'x'), -1},
      {"the header only", good.substr(0, 12), -1},
      {"cut in half", good.substr(0, good.size() / 2), -1},
      {"a table outside the block", tableOutside, 1},
      {"a collection count past its end", countPastEnd, -1},
      {"a collection face past its end", facePastEnd, 1},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case on a heap block of exactly its size, so that reading past it is caught.
    std::vector<char> block(c.bytes.begin(), c.bytes.end());
    int added = LoadFontFromMemory(block.empty() ? nullptr : block.data(), block.size());
    if (c.added < 0) {
      EXPECT_EQ(added, -1);
    } else {
      EXPECT_LE(added, c.added);
    }
  }
  EXPECT_TRUE(LoggedSomething("を追加できませんでした"));
  // Whatever a damaged face let through draws without harm.
  Drawn("QR Test Blocks", "ABC");
  EXPECT_EQ(LoadFontFile("no such font.ttf"), -1);
  EXPECT_TRUE(LoggedSomething("右記のフォントファイルのオープンに失敗しました：no such font.ttf"));
}

}  // namespace
