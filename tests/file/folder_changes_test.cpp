// Names looked up in any case stay right while folders change under a running program: what a
// folder holds is remembered between opens, and a change to the folder is seen by the next one.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "archive_fixture.h"

namespace {
namespace fs = std::filesystem;
using qr::testing::File;

class FolderChanges : public qr::testing::ArchiveTest {
 protected:
  // A folder last changed long ago, so that what it holds is remembered at the first look.
  void Age(const fs::path& folder) {
    fs::last_write_time(folder, fs::file_time_type::clock::now() - std::chrono::seconds(30));
  }
};

TEST_F(FolderChanges, AnArchiveAddedAfterStartIsFoundByTheNextOpen) {
  MakeFile("pote/f.txt", "loose");
  Age(dir);
  Age(dir / "pote");
  // Each open looks for "Pote.QRA" in any case and finds none.
  EXPECT_EQ(ReadAll("Pote\\f.txt"), "loose");
  EXPECT_EQ(ReadAll("Pote\\F.TXT"), "loose");
  MakeFile("POTE.qra", Archive({File("f.txt", "packed")}));
  EXPECT_EQ(ReadAll("Pote\\f.txt"), "packed");
}

TEST_F(FolderChanges, ANameWhoseCaseChangedIsFoundUnderItsNewName) {
  MakeFile("data/Score.txt", "old");
  Age(dir / "data");
  EXPECT_EQ(ReadAll("data\\score.txt"), "old");
  fs::remove(dir / "data" / "Score.txt");
  MakeFile("data/SCORE.TXT", "new");
  EXPECT_EQ(ReadAll("data\\score.txt"), "new");
  fs::remove(dir / "data" / "SCORE.TXT");
  EXPECT_EQ(ReadAll("data\\score.txt"), "<none>");
}

TEST_F(FolderChanges, AnArchiveSpelledAsWrittenWinsOverOtherSpellingsOfIt) {
  MakeFile("pote/f.txt", "loose");
  MakeFile("data/f.txt", "loose");
  MakeFile("POTE.qra", Archive({File("f.txt", "other spelling")}));
  MakeFile("pote.QRA", Archive({File("f.txt", "as written")}));  // the default extension
  MakeFile("DATA.QRA", Archive({File("f.txt", "any case")}));
  Age(dir);
  EXPECT_EQ(ReadAll("pote\\f.txt"), "as written");
  EXPECT_EQ(ReadAll("data\\f.txt"), "any case");
  EXPECT_EQ(ReadAll("nothing\\f.txt"), "<none>");
}

}  // namespace
