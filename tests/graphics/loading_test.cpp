#include <cstring>
#include <fstream>

#include "graphics/graphic_handles.h"
#include "graphics/device_start.h"
#include "graphics_fixture.h"
#include "image/decoded_picture_cache.h"

namespace {
using namespace qr::graphics;
using qr::testing::GraphicsTest;
using qr::testing::Picture;
using qr::testing::Sjis;

// A strip of cells, each a solid colour of its own, on a black ground.
Picture Strip(int cells, int cellWidth, int cellHeight) {
  Picture p(cells * cellWidth, cellHeight);
  for (int y = 0; y < cellHeight; ++y)
    for (int x = 0; x < cells * cellWidth; ++x) {
      int c = x / cellWidth;
      p.at(x, y) = 0xFF000000u | uint32_t(40 * (c + 1)) << 16 | uint32_t(200 - 30 * c) << 8 | uint32_t(y);
    }
  return p;
}

// A DXT1 DDS file of solid 4 x 4 blocks: red (R5G6B5 0xF800) left of `split`, blue (0x001F)
// from there on.
std::vector<uint8_t> SolidDxt1Dds(int width, int height, int split) {
  std::vector<uint8_t> file(128);
  auto put32 = [&](size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) file[at + size_t(i)] = uint8_t(value >> (8 * i));
  };
  std::memcpy(file.data(), "DDS ", 4);
  put32(4, 124);
  put32(8, 0x1007);
  put32(12, uint32_t(height));
  put32(16, uint32_t(width));
  put32(76, 32);
  put32(80, 0x4);
  std::memcpy(file.data() + 84, "DXT1", 4);
  put32(108, 0x1000);
  for (int by = 0; by < (height + 3) / 4; ++by)
    for (int bx = 0; bx < (width + 3) / 4; ++bx) {
      uint16_t colour = bx * 4 < split ? 0xF800 : 0x001F;
      uint8_t block[8] = {uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour), uint8_t(colour >> 8), 0, 0, 0, 0};
      file.insert(file.end(), block, block + 8);
    }
  return file;
}

class Loading : public GraphicsTest {};

TEST_F(Loading, SplitStripGivesOneHandlePerCellLeftToRight) {
  Start();
  Put("pote/hit.png", Strip(5, 60, 60));
  int cells[6] = {-7, -7, -7, -7, -7, -7};
  ASSERT_EQ(LoadSplitGraphic(Sjis("pote\\hit.png").c_str(), 5, 5, 1, 60, 60, cells, 0), 0);
  for (int i = 0; i < 5; ++i) {
    GraphicRecord* g = GetGraphic(cells[i]);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->x, 60 * i);
    EXPECT_EQ(g->y, 0);
    EXPECT_EQ(g->width, 60);
    EXPECT_EQ(g->image, GetGraphic(cells[0])->image);  // one upload shared by every cell
  }
  EXPECT_EQ(cells[5], -7);
  // Drawn one above the other, the cells show their own parts of the strip.
  ClearScreen();
  for (int i = 0; i < 5; ++i) DrawGraphic(0, 60 * i, cells[i], 0);
  Picture shown = Shown();
  Picture strip = Strip(5, 60, 60);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(shown.at(30, 60 * i + 7), strip.at(60 * i + 30, 7)) << i;
  Picture column(60, 300);
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 60; ++x) column.at(x, y) = shown.at(x, y);
  EXPECT_EQ(qr::testing::CompareWithGolden(column, "split_cells"), "");
}

TEST_F(Loading, FewerCellsThanTheGridLeavesTheRestUntouched) {
  Start();
  Put("grid.png", Strip(2, 30, 60));
  int cells[4] = {-7, -7, -7, -7};
  ASSERT_EQ(LoadSplitGraphic("grid.png", 3, 2, 2, 30, 30, cells, 0), 0);
  EXPECT_EQ(GetGraphic(cells[0])->x, 0);
  EXPECT_EQ(GetGraphic(cells[1])->x, 30);
  EXPECT_EQ(GetGraphic(cells[2])->y, 30);
  EXPECT_EQ(cells[3], -7);
}

TEST_F(Loading, CellsPastTheEdgeAreCutOrFailTheWholeCall) {
  Start();
  Put("wide.png", Strip(1, 100, 60));
  int cells[3] = {-7, -7, -7};
  ASSERT_EQ(LoadSplitGraphic("wide.png", 2, 2, 1, 60, 60, cells, 0), 0);
  int w = 0;
  GetGraphicSize(cells[1], &w, nullptr);
  EXPECT_EQ(w, 40);
  int live = GraphicTable().LiveCount();
  int more[3] = {-7, -7, -7};
  EXPECT_EQ(LoadSplitGraphic("wide.png", 3, 3, 1, 60, 60, more, 0), -1);
  EXPECT_EQ(GraphicTable().LiveCount(), live);  // nothing left behind
  EXPECT_EQ(LogLines().back(), "グラフィックの分割に失敗しました in CreateDivGraphFromGraphImage");
}

TEST_F(Loading, MissingFilesAreLogged) {
  Start();
  EXPECT_EQ(LoadGraphic(Sjis("pote\\nothing.png").c_str(), 0), -1);
  EXPECT_EQ(LogLines().back(), "グラフィックファイル pote\\nothing.png がありません");
  int cells[2];
  EXPECT_EQ(LoadSplitGraphic("gone.png", 2, 2, 1, 8, 8, cells, 0), -1);
  EXPECT_EQ(LogLines().back(), "右記のグラフィックファイルのロードに失敗しました：gone.png");
  { std::ofstream(dir / "junk.png") << "not a picture"; }
  EXPECT_EQ(LoadGraphic("junk.png", 0), -1);
  std::vector<std::string> lines = LogLines();
  // That message carries its own line end and the formatted write adds another.
  EXPECT_EQ(lines[lines.size() - 2], "右記のグラフィックファイルのロードに失敗しました：junk.png ");
  EXPECT_EQ(lines.back(), "");
}

TEST_F(Loading, AlphaCompanionFileGivesTheAlpha) {
  Start();
  Picture colour(4, 1, 0xFF2040FFu);
  Picture alpha(4, 1);
  alpha.pixels = {0xFF000000u, 0xFF808080u, 0xFFFFFFFFu, 0xFF000000u};  // red channel = alpha
  Put("pote/taitol.png", colour);
  Put("pote/taitol_a.png", alpha);
  Put("plain.png", Picture(4, 1, 0xFF000000u));
  Picture background(640, 480, 0xFF102030u);
  Put("bg.png", background);
  int bg = LoadGraphic("bg.png", 0);
  int h = LoadGraphic(Sjis("pote\\taitol.png").c_str(), 0);
  ASSERT_NE(h, -1);
  EXPECT_TRUE(GetGraphic(h)->image->info.alpha);
  int black = LoadGraphic("plain.png", 0);  // no companion: black is the key colour
  EXPECT_FALSE(GetGraphic(black)->image->info.alpha);
  ClearScreen();
  DrawGraphic(0, 0, bg, 0);
  DrawGraphic(0, 0, h, 1);
  DrawGraphic(0, 1, black, 1);
  Picture shown = Shown();
  EXPECT_EQ(shown.at(0, 0), 0xFF102030u);  // alpha 0
  EXPECT_EQ(shown.at(2, 0), 0xFF2040FFu);  // alpha 255
  EXPECT_NEAR(int((shown.at(1, 0) >> 16) & 0xFF), (0x20 * 128 + 0x10 * 127) / 255, 1);
  EXPECT_EQ(shown.at(0, 1), 0xFF102030u);  // the key colour skipped
}

// No cells asked for: the picture is still read (a missing one fails), nothing is written to the
// array and no graphic is left behind.
TEST_F(Loading, NoCellsAskedForIsNoFailure) {
  Start();
  Put("strip.png", Strip(2, 10, 10));
  int live = GraphicTable().LiveCount();
  for (int count : {0, -3}) {
    int cells[2] = {-7, -7};
    EXPECT_EQ(LoadSplitGraphic("strip.png", count, 2, 1, 10, 10, cells, 0), 0) << count;
    EXPECT_EQ(cells[0], -7);
    EXPECT_EQ(GraphicTable().LiveCount(), live);
    EXPECT_EQ(LoadSplitGraphic("missing.png", count, 2, 1, 10, 10, cells, 0), -1) << count;
  }
}

// A DXT picture whose sides are not powers of two loads and draws, on a device that takes DXT
// textures and on one that does not (the blocks are decoded to pixels).
TEST_F(Loading, DxtPictureOfAnySizeLoads) {
  for (bool dxt : {true, false}) {
    SCOPED_TRACE(dxt);
    host.graphics.settings.capabilities.dxt = dxt;
    Start();
    std::vector<uint8_t> dds = SolidDxt1Dds(640, 480, 320);
    std::ofstream(dir / "p.dds", std::ios::binary).write(reinterpret_cast<const char*>(dds.data()), std::streamsize(dds.size()));
    int handle = LoadGraphic("p.dds", 0);
    ASSERT_GE(handle, 0);
    int width = 0, height = 0;
    GetGraphicSize(handle, &width, &height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    ClearScreen();
    DrawGraphic(0, 0, handle, 0);
    Picture shown = Shown();
    for (auto [x, y] : {std::pair{0, 0}, {319, 479}, {100, 300}})
      EXPECT_EQ(shown.at(x, y), 0xFFFF0000u) << x << "," << y;
    for (auto [x, y] : {std::pair{320, 0}, {639, 479}, {500, 200}})
      EXPECT_EQ(shown.at(x, y), 0xFF0000FFu) << x << "," << y;
    RuntimeEnd();
  }
}

TEST_F(Loading, LostDeviceIsMadeAgainAndEveryCellRestoredFromItsFile) {
  Start();
  Put("cells.png", Strip(4, 16, 16));
  Put("whole.png", Strip(1, 32, 8));
  int cells[4];
  ASSERT_EQ(LoadSplitGraphic("cells.png", 4, 4, 1, 16, 16, cells, 0), 0);
  int whole = LoadGraphic("whole.png", 0);
  auto draw = [&] {
    ClearScreen();
    for (int i = 0; i < 4; ++i) DrawGraphic(20 * i, 0, cells[i], 0);
    DrawGraphic(0, 40, whole, 0);
  };
  draw();
  Picture before = Shown();

  // The host takes the device away: presenting fails, the window procedure re-makes it on the
  // next activation, and the graphics come back from their files.
  host.graphics.Lose();
  draw();
  EXPECT_EQ(FlipScreen(), -1);
  host.window.Push(qr::platform::Message{qr::platform::MessageKind::Activate, 1, 0});
  PumpMessages();
  EXPECT_FALSE(host.graphics.Lost());
  std::vector<std::string> lines = LogLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "グラフィックを復帰します"), lines.end());
  draw();
  Picture after = Shown();
  EXPECT_TRUE(after.pixels == before.pixels);
}

// Folders whose names hold a two-byte character with 0x5C ("\\") as its second byte, inside the
// name and at its end: the remembered full path still names the file after a lost device.
TEST_F(Loading, LostDeviceRestoresFromAFolderWhoseNameHasABackslashTrailByte) {
  for (const char* folder : {"ソフト", "表"}) {
    SCOPED_TRACE(folder);
    std::filesystem::create_directories(dir / folder);
    host.system.currentDirectory = (dir / folder).string();
    Start();
    Put(std::string(folder) + "/strip.png", Strip(2, 16, 16));
    int cells[2];
    ASSERT_EQ(LoadSplitGraphic("strip.png", 2, 2, 1, 16, 16, cells, 0), 0);
    auto draw = [&] {
      ClearScreen();
      for (int i = 0; i < 2; ++i) DrawGraphic(20 * i, 0, cells[i], 0);
    };
    draw();
    Picture before = Shown();
    ASSERT_NE(before.at(5, 5), 0xFF000000u);
    host.graphics.Lose();
    draw();
    EXPECT_EQ(FlipScreen(), -1);
    host.window.Push(qr::platform::Message{qr::platform::MessageKind::Activate, 1, 0});
    PumpMessages();
    ASSERT_FALSE(host.graphics.Lost());
    draw();
    EXPECT_TRUE(Shown().pixels == before.pixels);
    RuntimeEnd();
  }
}

int restoreCalls = 0;
void CountRestore() { ++restoreCalls; }

// A restore routine set before the start, or left by an earlier run, does not survive RuntimeInit:
// the files restore the graphics. Input is shut down with the lost device and starts again at
// its next use.
TEST_F(Loading, DeviceRemadeWithTheDefaultRestoreAndInputStartedAfresh) {
  restoreCalls = 0;
  SetRestoreCallback(&CountRestore);
  Start();
  Put("whole.png", Strip(1, 16, 16));
  int whole = LoadGraphic("whole.png", 0);
  ClearScreen();
  DrawGraphic(0, 0, whole, 0);
  Picture before = Shown();
  size_t linesBefore = LogLines().size();

  host.graphics.Lose();
  EXPECT_EQ(FlipScreen(), -1);
  host.window.Push(qr::platform::Message{qr::platform::MessageKind::Activate, 1, 0});
  PumpMessages();
  EXPECT_EQ(restoreCalls, 0);
  ClearScreen();
  DrawGraphic(0, 0, whole, 0);
  EXPECT_TRUE(Shown().pixels == before.pixels);

  std::vector<std::string> lines = LogLines();
  std::vector<std::string> after(lines.begin() + long(linesBefore), lines.end());
  EXPECT_NE(std::find(after.begin(), after.end(), "DirectInput 関連の終了処理... 完了"), after.end());
  EXPECT_EQ(std::find(after.begin(), after.end(), "DirectInput 関連の初期化は正常に終了しました"), after.end());
  IsKeyPressed(1);
  lines = LogLines();
  EXPECT_NE(std::find(lines.begin() + long(linesBefore), lines.end(), "DirectInput 関連の初期化は正常に終了しました"),
            lines.end());
}

TEST_F(Loading, CellsSurviveTheirParentAndLiveOnTheirFile) {
  Start();
  Put("strip.png", Strip(3, 10, 10));
  int cells[3];
  ASSERT_EQ(LoadSplitGraphic("strip.png", 3, 3, 1, 10, 10, cells, 0), 0);
  // The whole picture was deleted after cutting; each cell remembers the file by its full path
  // and where in it the cell lies.
  for (int i = 0; i < 3; ++i) {
    GraphicRecord* g = GetGraphic(cells[i]);
    ASSERT_NE(g->file, nullptr);
    std::string path = g->file->path;
    EXPECT_EQ(path.substr(0, 1), "/");
    EXPECT_EQ(path.substr(path.size() - 9), "strip.png");
    EXPECT_EQ(g->fileX, 10 * i);
  }
}

// The bytes of a file of the test directory.
std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A picture in memory gives what its file gives, whole or cut, and the block may go at once.
TEST_F(Loading, PicturesFromMemoryMatchTheirFiles) {
  Start();
  Put("strip.png", Strip(4, 16, 16));
  std::vector<uint8_t> bytes = ReadBytes(dir / "strip.png");
  int fromFile = LoadGraphic("strip.png", 0);
  int fromMemory = LoadGraphicFromMemory(bytes.data(), bytes.size(), 0);
  int cells[4] = {-7, -7, -7, -7};
  ASSERT_EQ(LoadSplitGraphicFromMemory(bytes.data(), bytes.size(), 4, 4, 1, 16, 16, cells, 0), 0);
  std::fill(bytes.begin(), bytes.end(), 0);
  ASSERT_NE(fromMemory, -1);
  ClearScreen();
  DrawGraphic(0, 0, fromFile, 0);
  Picture expected = Shown();
  ClearScreen();
  DrawGraphic(0, 0, fromMemory, 0);
  EXPECT_TRUE(Shown().pixels == expected.pixels);
  ClearScreen();
  for (int i = 3; i >= 0; --i) DrawGraphic(16 * i, 0, cells[i], 0);
  EXPECT_TRUE(Shown().pixels == expected.pixels);
}

TEST_F(Loading, PicturesFromMemoryAreRestoredAfterALostDevice) {
  Start();
  Put("whole.png", Strip(1, 32, 8));
  Put("cells.png", Strip(3, 10, 10));
  int whole, cells[3];
  {
    std::vector<uint8_t> a = ReadBytes(dir / "whole.png"), b = ReadBytes(dir / "cells.png");
    whole = LoadGraphicFromMemory(a.data(), a.size(), 0);
    ASSERT_EQ(LoadSplitGraphicFromMemory(b.data(), b.size(), 3, 3, 1, 10, 10, cells, 0), 0);
  }  // the program's blocks are gone before the device is lost
  std::filesystem::remove(dir / "whole.png");
  std::filesystem::remove(dir / "cells.png");
  auto draw = [&] {
    ClearScreen();
    DrawGraphic(0, 40, whole, 0);
    for (int i = 0; i < 3; ++i) DrawGraphic(20 * i, 0, cells[i], 0);
  };
  draw();
  Picture before = Shown();
  host.graphics.Lose();
  draw();
  EXPECT_EQ(FlipScreen(), -1);
  host.window.Push(qr::platform::Message{qr::platform::MessageKind::Activate, 1, 0});
  PumpMessages();
  EXPECT_FALSE(host.graphics.Lost());
  draw();
  Picture after = Shown();
  EXPECT_NE(after.at(5, 45) & 0xFFFFFF, 0u);
  EXPECT_TRUE(after.pixels == before.pixels);
}

TEST_F(Loading, EmptyOrDamagedPicturesInMemoryAreRefusedWithALogLine) {
  Start();
  Put("strip.png", Strip(2, 8, 8));
  const std::vector<uint8_t> png = ReadBytes(dir / "strip.png");
  const std::vector<uint8_t> truncated(png.begin(), png.begin() + long(png.size() / 2));
  std::vector<uint8_t> noise(300);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = uint8_t(i * 73 + 11);
  int cells[2] = {-7, -7};
  struct Case {
    const char* name;
    const void* data;
    size_t size;
  } cases[] = {{"null", nullptr, 100}, {"size 0", png.data(), 0}, {"truncated PNG", truncated.data(), truncated.size()},
               {"noise", noise.data(), noise.size()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t linesBefore = LogLines().size();
    EXPECT_EQ(LoadGraphicFromMemory(c.data, c.size, 0), -1);
    EXPECT_EQ(LoadSplitGraphicFromMemory(c.data, c.size, 2, 2, 1, 8, 8, cells, 0), -1);
    EXPECT_GT(LogLines().size(), linesBefore);
  }
  EXPECT_EQ(cells[0], -7);
}

}  // namespace

namespace {

TEST_F(Loading, APictureChangedOnDiskBetweenTwoLoadsShowsTheNewPicture) {
  Start();
  // Two reds one step apart: files of the same length.
  const uint32_t red = 0xFFFF0000u, otherRed = 0xFFFE0000u;
  std::filesystem::path file = dir / Put("pote/pote.png", Picture(8, 8, red));
  int first = LoadGraphic("pote\\pote.png", 0);
  int again = LoadGraphic("pote\\pote.png", 0);
  // Rewritten in place, with the same size and the old modification time.
  auto stamp = std::filesystem::last_write_time(file);
  auto size = std::filesystem::file_size(file);
  Put("pote/pote.png", Picture(8, 8, otherRed));
  std::filesystem::last_write_time(file, stamp);
  EXPECT_EQ(std::filesystem::file_size(file), size);
  int second = LoadGraphic("pote\\pote.png", 0);
  int secondAgain = LoadGraphic("pote\\pote.png", 0);
  ClearScreen();
  int column = 0;
  for (int handle : {first, again, second, secondAgain}) DrawGraphic(10 * column++, 0, handle, 0);
  Picture shown = Shown();
  EXPECT_EQ(shown.at(4, 4), red);
  EXPECT_EQ(shown.at(14, 4), red);
  EXPECT_EQ(shown.at(24, 4), otherRed);
  EXPECT_EQ(shown.at(34, 4), otherRed);
}

}  // namespace

namespace {

// Decoded pictures are kept for files loaded more than once only: a title screen loaded once
// takes no room after its load, a sprite loaded for many graphics is copied after its second.
TEST_F(Loading, OnlyPicturesLoadedAgainAreKeptDecoded) {
  Start();
  const uint32_t blue = 0xFF0000FFu, green = 0xFF00FF00u;
  Put("pote/title.png", Picture(640, 480, blue));
  Put("pote/sprite.png", Picture(8, 8, green));
  int title = LoadGraphic("pote\\title.png", 0);
  ASSERT_NE(title, -1);
  EXPECT_EQ(qr::image::DecodedPictureBytes(), 0u);
  int sprites[3];
  for (int& s : sprites) s = LoadGraphic("pote\\sprite.png", 0);
  EXPECT_GE(qr::image::DecodedPictureBytes(), size_t(8 * 8 * 4));
  EXPECT_LT(qr::image::DecodedPictureBytes(), size_t(640 * 480));
  ClearScreen();
  DrawGraphic(0, 0, title, 0);
  for (int i = 0; i < 3; ++i) DrawGraphic(100 + 10 * i, 100, sprites[i], 0);
  Picture shown = Shown();
  EXPECT_EQ(shown.at(50, 50), blue);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(shown.at(104 + 10 * i, 104), green) << i;
}

}  // namespace
