// Archives in a UTF-8 game: an archive (stored with Shift-JIS names) opened, listed and searched
// with UTF-8 strings gives what it gives a Shift-JIS game, each name handed back as the game's
// string.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive_fixture.h"
#include "file/stream_functions.h"
#include "qr.h"

namespace {
using qr::file::FoundFile;
using qr::file::Streams;
using qr::testing::File;
using qr::testing::Folder;
using qr::testing::Sjis;
using qr::testing::Utf8;

class ArchiveInUtf8 : public qr::testing::ArchiveTest {
 protected:
  void SetUp() override {
    ArchiveTest::SetUp();
    // A non-ASCII archive name and folder, and names whose Shift-JIS second byte is '\'
    // ("ソ" 83 5C, "表" 95 5C).
    MakeFile("データ.QRA", Archive({Folder("画像", {File("タイトル.png", "title"), File("ソース表.txt", "source"),
                                                     File("readme.txt", "read me")}),
                                    Folder("ソ表", {File("x.txt", "x")}), File("説明.txt", "explanation")}));
  }

  // A UTF-8 text as the game's string in the encoding in force.
  std::string Game(const std::string& utf8) const { return utf8Game ? utf8 : Sjis(utf8); }

  // Every name a search finds, as UTF-8 text, a folder's with "/" after it.
  std::vector<std::string> Search(const std::string& utf8Pattern) const {
    std::vector<std::string> names;
    FoundFile found;
    intptr_t find = Streams().FindFirst(Game(utf8Pattern).c_str(), &found);
    if (find == qr::file::kNoFind) return names;
    do {
      names.push_back((utf8Game ? std::string(found.name) : Utf8(found.name)) + (found.directory ? "/" : ""));
    } while (Streams().FindNext(find, &found) == 0);
    Streams().FindEnd(find);
    return names;
  }

  struct Seen {
    std::vector<std::string> reads;
    std::vector<std::vector<std::string>> searches;
  };

  // What the game reads and finds, in the encoding in force.
  Seen Look() {
    Seen seen;
    for (const char* path : {"データ/画像/タイトル.png", "データ\\画像\\ソース表.txt", "データ/説明.txt", "データ/画像/ない.png", "データ/ソ表/x.txt"})
      seen.reads.push_back(ReadAll(Game(path)));
    for (const char* pattern : {"データ/*", "データ/画像/*.txt", "データ/画像/?ース*", "データ/画像/タ*", "データ/画像/*.*", "データ/ソ表/*"})
      seen.searches.push_back(Search(pattern));
    return seen;
  }

  bool utf8Game = false;
};

TEST_F(ArchiveInUtf8, ReadsListsAndSearchesAsAShiftJisGameDoes) {
  const Seen shiftJis = Look();
  ASSERT_EQ(SetStringEncoding(1), 0);
  utf8Game = true;
  const Seen utf8 = Look();

  const std::vector<std::string> reads{"title", "source", "explanation", "<none>", "x"};
  const std::vector<std::vector<std::string>> searches{
      {"./", "画像/", "ソ表/", "説明.txt"},
      {"ソース表.txt", "readme.txt"},
      {"ソース表.txt"},
      {"タイトル.png"},
      {"./", "../", "タイトル.png", "ソース表.txt", "readme.txt"},
      {"./", "../", "x.txt"},
  };
  EXPECT_EQ(shiftJis.reads, reads);
  EXPECT_EQ(shiftJis.searches, searches);
  EXPECT_EQ(utf8.reads, reads);
  EXPECT_EQ(utf8.searches, searches);
}

TEST_F(ArchiveInUtf8, ANameNoArchiveCanStoreIsNotTakenFromTheFolderBesideIt) {
  // The archive claims everything below "データ"; "ü" has no Shift-JIS form, so the archive
  // cannot hold the name, and the loose folder is not looked in instead.
  MakeFile("データ/Grüße.txt", "loose");
  MakeFile("データ/loose.txt", "loose");
  ASSERT_EQ(SetStringEncoding(1), 0);
  utf8Game = true;
  EXPECT_EQ(ReadAll("データ/Grüße.txt"), "<none>");
  EXPECT_EQ(ReadAll("データ/loose.txt"), "<none>");
  EXPECT_EQ(Search("データ/Grü*"), std::vector<std::string>{});
  EXPECT_EQ(ReadAll("データ/説明.txt"), "explanation");
}

TEST_F(ArchiveInUtf8, ANameTooLongForTheRecordInUtf8IsPassedOver) {
  // 200 bytes in Shift-JIS, 300 in UTF-8: no 260-byte record holds it, as with a host folder.
  std::string longName;
  for (int i = 0; i < 100; ++i) longName += "ア";
  MakeFile("long.QRA", Archive({File(longName, "1"), File("b.txt", "2"), File(longName + "2", "3")}));
  EXPECT_EQ(Search("long/*").size(), 4u);  // ".", both long names and "b.txt"
  ASSERT_EQ(SetStringEncoding(1), 0);
  utf8Game = true;
  EXPECT_EQ(Search("long/*"), (std::vector<std::string>{"./", "b.txt"}));
  EXPECT_EQ(Search("long/ア*"), std::vector<std::string>{});
}

}  // namespace
