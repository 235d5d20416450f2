// Data files through the public calls: the same bytes, lines, seeks and sizes from an archive as
// from a loose file; bad paths and bad handles; lines longer than the buffer; the save folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "archive_fixture.h"
#include "qr.h"

namespace {
using qr::testing::File;
using qr::testing::Folder;
using qr::testing::Sjis;

class AssetFiles : public qr::testing::ArchiveTest {
 protected:
  // Every line of a file through ReadAssetLine with a buffer of `size` bytes.
  static std::vector<std::string> Lines(int file, int size) {
    std::vector<std::string> lines;
    std::string buffer(size_t(size), '\x7F');
    for (int length; (length = ReadAssetLine(file, buffer.data(), size)) != -1;) {
      EXPECT_EQ(int(std::string(buffer.c_str()).size()), length);
      lines.push_back(buffer.c_str());
    }
    return lines;
  }
};

const std::string kStage = "map 1\r\nsize 20 15\n\n" + std::string(3000, '#') + "\nlast line";

// A loose file and the same file packed: each answers the same to every call.
TEST_F(AssetFiles, AnArchiveAnswersAsTheLooseFileDoes) {
  MakeFile("loose/stage1.txt", kStage);
  MakeFile("data.QRA", Archive({Folder("stage", {File("Stage1.txt", kStage)})}));
  for (const char* path : {"loose\\stage1.txt", "data\\stage\\stage1.txt", "DATA/STAGE/STAGE1.TXT"}) {
    SCOPED_TRACE(path);
    int file = OpenAssetFile(path);
    ASSERT_NE(file, -1);
    EXPECT_EQ(AssetFileSize(file), int64_t(kStage.size()));
    EXPECT_EQ(AssetFileAtEnd(file), 0);

    std::vector<std::string> lines = Lines(file, 4096);
    EXPECT_EQ(lines, (std::vector<std::string>{"map 1", "size 20 15", "", std::string(3000, '#'), "last line"}));
    EXPECT_EQ(AssetFileAtEnd(file), 1);
    EXPECT_EQ(TellAssetFile(file), int64_t(kStage.size()));

    // Seeks from each origin, then bytes.
    char bytes[8] = {};
    ASSERT_EQ(SeekAssetFile(file, 7, 0), 0);
    EXPECT_EQ(ReadAssetFile(file, bytes, 4), 4);
    EXPECT_EQ(std::string(bytes, 4), "size");
    ASSERT_EQ(SeekAssetFile(file, -4, 1), 0);
    EXPECT_EQ(TellAssetFile(file), 7);
    ASSERT_EQ(SeekAssetFile(file, -4, 2), 0);
    EXPECT_EQ(ReadAssetFile(file, bytes, sizeof bytes), 4);  // only what is left
    EXPECT_EQ(std::string(bytes, 4), "line");
    EXPECT_EQ(ReadAssetFile(file, bytes, sizeof bytes), 0);
    // Before the start or past the end: refused, and the position stays.
    ASSERT_EQ(SeekAssetFile(file, 5, 0), 0);
    EXPECT_EQ(SeekAssetFile(file, -6, 1), -1);
    EXPECT_EQ(SeekAssetFile(file, 1, 2), -1);
    EXPECT_EQ(SeekAssetFile(file, int64_t(kStage.size()) + 1, 0), -1);
    EXPECT_EQ(SeekAssetFile(file, INT64_MIN, 1), -1);
    EXPECT_EQ(SeekAssetFile(file, 0, 3), -1);
    EXPECT_EQ(TellAssetFile(file), 5);
    // The whole file in one read, after line reads filled the look-ahead.
    ASSERT_EQ(SeekAssetFile(file, 0, 0), 0);
    std::string line(16, '\0');
    EXPECT_EQ(ReadAssetLine(file, line.data(), 16), 5);
    std::string rest(kStage.size(), '\0');
    EXPECT_EQ(ReadAssetFile(file, rest.data(), rest.size()), int64_t(kStage.size() - 7));
    EXPECT_EQ(rest.substr(0, kStage.size() - 7), kStage.substr(7));
    EXPECT_EQ(CloseAssetFile(file), 0);
  }
}

TEST_F(AssetFiles, LongLinesAreCutAtCharacterBoundaries) {
  // "あい" is four bytes in Shift-JIS; with room for 3 the second character goes to the next call.
  std::string text = Sjis("aあい\r\nxyz\r\nabc\nq");
  MakeFile("t.txt", text);
  int file = OpenAssetFile("t.txt");
  ASSERT_NE(file, -1);
  std::vector<std::string> lines = Lines(file, 4);
  // A line that fills the buffer exactly takes its line end along (no empty line after "xyz").
  EXPECT_EQ(lines, (std::vector<std::string>{Sjis("aあ"), Sjis("い"), "xyz", "abc", "q"}));
  char tiny[2];
  ASSERT_EQ(SeekAssetFile(file, 0, 0), 0);
  EXPECT_EQ(ReadAssetLine(file, tiny, 1), -1);  // no room for anything
  EXPECT_EQ(ReadAssetLine(file, tiny, 2), 1);
  EXPECT_EQ(tiny[0], 'a');
  CloseAssetFile(file);

  MakeFile("empty.txt", "");
  file = OpenAssetFile("empty.txt");
  ASSERT_NE(file, -1);
  EXPECT_EQ(AssetFileAtEnd(file), 1);
  EXPECT_EQ(Lines(file, 8).size(), 0u);
  CloseAssetFile(file);
}

TEST_F(AssetFiles, BadPathsAndHandlesAreRefused) {
  ChangeWindowMode(1);
  ASSERT_EQ(RuntimeInit(), 0);
  MakeFile("folder/inside.txt", "x");
  MakeFile("data.QRA", Archive({Folder("stage", {File("a.txt", "a")})}));
  const std::string longPath(300, 'a');
  for (const char* path : {"missing.txt", "folder", "data\\stage", "data\\missing.txt", "", longPath.c_str()})
    EXPECT_EQ(OpenAssetFile(path), -1) << path;
  EXPECT_EQ(OpenAssetFile(nullptr), -1);
  std::string log = ReadLog();
  EXPECT_NE(log.find("データファイル missing.txt を開けません"), std::string::npos) << log;
  EXPECT_NE(log.find("データファイル folder を開けません"), std::string::npos) << log;
  EXPECT_NE(log.find("パスが空です"), std::string::npos) << log;
  EXPECT_NE(log.find("パスが長すぎます"), std::string::npos) << log;

  int file = OpenAssetFile("folder/inside.txt");
  ASSERT_NE(file, -1);
  ASSERT_EQ(CloseAssetFile(file), 0);
  int font = CreateFontToHandle(nullptr, -1, -1, -1, -1, -1, 0, -1, -1);
  ASSERT_NE(font, -1);
  char buffer[8];
  for (int handle : {file, font, -1, 0}) {
    SCOPED_TRACE(handle);
    EXPECT_EQ(ReadAssetFile(handle, buffer, sizeof buffer), -1);
    EXPECT_EQ(ReadAssetLine(handle, buffer, sizeof buffer), -1);
    EXPECT_EQ(SeekAssetFile(handle, 0, 0), -1);
    EXPECT_EQ(TellAssetFile(handle), -1);
    EXPECT_EQ(AssetFileSize(handle), -1);
    EXPECT_EQ(AssetFileAtEnd(handle), -1);
    EXPECT_EQ(CloseAssetFile(handle), -1);
  }
  // A handle of a file closed and a new one opened in its slot stays dead.
  int again = OpenAssetFile("folder/inside.txt");
  ASSERT_NE(again, -1);
  EXPECT_NE(again, file);
  EXPECT_EQ(TellAssetFile(file), -1);
  // RuntimeEnd closes what the game left open.
  RuntimeEnd();
  EXPECT_EQ(TellAssetFile(again), -1);
}

TEST_F(AssetFiles, AnArchiveOfAnotherKeyIsReportedOnceByName) {
  MakeFile("k.QRA", Archive({File("f.txt", "secret")}, 3, "game key"));
  ChangeWindowMode(1);
  ASSERT_EQ(RuntimeInit(), 0);
  EXPECT_EQ(OpenAssetFile("k\\f.txt"), -1);
  EXPECT_EQ(OpenAssetFile("k\\f.txt"), -1);
  size_t reports = 0;
  for (const std::string& line : LogLines())
    if (line.find("アーカイブ") != std::string::npos && line.find("K.QRA") != std::string::npos &&
        line.find("鍵") != std::string::npos)
      ++reports;
  EXPECT_EQ(reports, 1u) << ReadLog();
}

class SaveFolder : public qr::testing::HeadlessRuntimeTest {
 protected:
  void SetUp() override {
    HeadlessRuntimeTest::SetUp();
    for (const char* name : {"XDG_DATA_HOME", "HOME"}) {
      const char* value = std::getenv(name);
      saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  void TearDown() override {
    const char* names[] = {"XDG_DATA_HOME", "HOME"};
    for (size_t i = 0; i < 2; ++i) {
      if (saved[i]) setenv(names[i], saved[i]->c_str(), 1);
      else unsetenv(names[i]);
    }
    HeadlessRuntimeTest::TearDown();
  }
  std::vector<std::optional<std::string>> saved;
};

TEST_F(SaveFolder, IsMadeUnderTheDataHomeOnFirstUse) {
  setenv("XDG_DATA_HOME", (dir / "xdg" / "data").c_str(), 1);
  ASSERT_EQ(SetApplicationName(Sjis("ぽて").c_str()), 0);
  std::string expected = (dir / "xdg" / "data").string() + "/" + Sjis("ぽて") + "/";
  // Too small by one: -1 and nothing written, nothing made.
  std::string buffer(expected.size(), 'z');
  EXPECT_EQ(GetSaveDirectory(buffer.data(), int(buffer.size())), -1);
  EXPECT_EQ(buffer, std::string(expected.size(), 'z'));
  EXPECT_FALSE(std::filesystem::exists(dir / "xdg"));

  char path[512];
  ASSERT_EQ(GetSaveDirectory(path, sizeof path), 0);
  EXPECT_EQ(std::string(path), expected);
  std::filesystem::path made = dir / "xdg" / "data" / std::filesystem::u8path("ぽて");
  EXPECT_TRUE(std::filesystem::is_directory(made));
  EXPECT_EQ(GetSaveDirectory(path, sizeof path), 0);  // there already

  // Without the variable (or with a relative one, which the variable may not hold): ~/.local/share.
  setenv("HOME", (dir / "home").c_str(), 1);
  for (bool relative : {false, true}) {
    if (relative) setenv("XDG_DATA_HOME", "relative/data", 1);
    else unsetenv("XDG_DATA_HOME");
    ASSERT_EQ(GetSaveDirectory(path, sizeof path), 0);
    EXPECT_EQ(std::string(path), (dir / "home").string() + "/.local/share/" + Sjis("ぽて") + "/");
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir / "home" / ".local" / "share" / std::filesystem::u8path("ぽて")));
}

TEST_F(SaveFolder, NamesThatLeaveTheFolderAreRefused) {
  ASSERT_EQ(SetApplicationName("game"), 0);
  for (const char* name : {"", "a/b", "..", "a..b", "\\x", "../up"})
    EXPECT_EQ(SetApplicationName(name), -1) << name;
  EXPECT_EQ(SetApplicationName(std::string(256, 'n').c_str()), -1);
  EXPECT_EQ(SetApplicationName(nullptr), -1);
  setenv("XDG_DATA_HOME", dir.c_str(), 1);
  char path[512];
  ASSERT_EQ(GetSaveDirectory(path, sizeof path), 0);
  EXPECT_EQ(std::string(path), dir.string() + "/game/");  // the last good name holds

  // "ソ" ends in the byte of '\', and is a character like any other.
  ASSERT_EQ(SetApplicationName(Sjis("ソフト").c_str()), 0);
  ASSERT_EQ(GetSaveDirectory(path, sizeof path), 0);
  EXPECT_EQ(std::string(path), dir.string() + "/" + Sjis("ソフト") + "/");
  EXPECT_TRUE(std::filesystem::is_directory(dir / std::filesystem::u8path("ソフト")));
}

}  // namespace
