// Where the game plays: beside its data when started there, else in the user's data folder
// linked to the installed data, made on first use and keeping what the user has there.
#include "play_directory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using potemaru::ChoosePlayDirectory;

namespace {

// Each test gets a fresh tree under the temp folder. It has an empty start folder and an installed
// data folder, install/pote, that holds one picture.
class PlayDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps two runs at once apart. remove_all first clears anything an
    // earlier run left behind.
    root = fs::temp_directory_path() / ("qr_play_directory_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "start");
    fs::create_directories(root / "install" / "pote");
    std::ofstream(root / "install" / "pote" / "taitol.png") << "picture";
  }
  void TearDown() override { fs::remove_all(root); }

  fs::path root;
};

}  // namespace

TEST_F(PlayDirectoryTest, PlaysWhereStartedWhenTheDataIsThere) {
  // A folder or a .qra archive, in any letter case, counts as data beside the start. Names without
  // a dot are made as folders and the others as files.
  for (const char* data : {"pote", "POTE", "pote.QRA", "Pote.qra"}) {
    SCOPED_TRACE(data);
    fs::path start = root / (std::string("beside_") + data);
    fs::create_directories(start);
    if (std::string(data).find('.') == std::string::npos)
      fs::create_directory(start / data);
    else
      std::ofstream(start / data) << "archive";
    std::string error;
    // The start folder comes back as given, so the user's folder is neither chosen nor created.
    EXPECT_EQ(ChoosePlayDirectory(start, root / "install", (root / "xdg").c_str(), root.c_str(), error), start);
    EXPECT_FALSE(fs::exists(root / "xdg")) << "nothing made in the user's folder";
  }
}

TEST_F(PlayDirectoryTest, InstalledGamePlaysInTheUsersDataFolderLinkedToTheData) {
  struct Case {
    std::string xdgDataHome;  // empty: unset
    fs::path expected;
  };
  // XDG_DATA_HOME when set and absolute, else ~/.local/share.
  for (const Case& c : {Case{(root / "xdg").string(), "xdg/potemaru"}, Case{"", "home/.local/share/potemaru"},
                        Case{"relative/path", "home/.local/share/potemaru"}}) {
    SCOPED_TRACE(c.xdgDataHome);
    std::string error;
    // nullptr stands for an unset XDG_DATA_HOME. Home is root/home, so
    // "home/.local/share/potemaru" resolves to root/home/.local/share/potemaru.
    fs::path play = ChoosePlayDirectory(root / "start", root / "install",
                                        c.xdgDataHome.empty() ? nullptr : c.xdgDataHome.c_str(),
                                        (root / "home").c_str(), error);
    EXPECT_EQ(play, root / c.expected) << error;
    EXPECT_TRUE(fs::exists(play / "pote" / "taitol.png"));
    // The data is reached through a symlink to install/pote, so the picture is readable without
    // being copied.
    EXPECT_TRUE(fs::is_symlink(play / "pote"));
    // Both candidate folders are removed after each case so that the next case starts from
    // nothing.
    fs::remove_all(root / "xdg");
    fs::remove_all(root / "home");
  }
}

TEST_F(PlayDirectoryTest, LaterStartsKeepTheSaveAndFollowAMovedInstall) {
  std::string error;
  fs::path xdg = root / "xdg";
  // Home is nullptr here: with an absolute XDG_DATA_HOME the home folder is not needed.
  fs::path play = ChoosePlayDirectory(root / "start", root / "install", xdg.c_str(), nullptr, error);
  ASSERT_EQ(play, xdg / "potemaru") << error;
  std::ofstream(play / "save.save") << "best";

  // After a move, the next start must point the link at moved/pote and keep save.save as it was.
  fs::rename(root / "install", root / "moved");
  EXPECT_EQ(ChoosePlayDirectory(root / "start", root / "moved", xdg.c_str(), nullptr, error), play) << error;
  EXPECT_EQ(fs::read_symlink(play / "pote"), root / "moved" / "pote");
  std::ifstream save(play / "save.save");
  std::string best;
  save >> best;
  EXPECT_EQ(best, "best");

  // A folder of the user's own in place of the link is left alone.
  fs::remove(play / "pote");
  fs::create_directory(play / "pote");
  EXPECT_EQ(ChoosePlayDirectory(root / "start", root / "moved", xdg.c_str(), nullptr, error), play) << error;
  EXPECT_FALSE(fs::is_symlink(play / "pote"));
}

TEST_F(PlayDirectoryTest, NoFolderToPlayInIsReported) {
  std::string error;
  EXPECT_EQ(ChoosePlayDirectory(root / "start", root / "nowhere", (root / "xdg").c_str(), nullptr, error), fs::path());
  EXPECT_NE(error.find("nowhere"), std::string::npos);
  error.clear();
  // With neither XDG_DATA_HOME nor a home folder there is no place to play, so the result is an
  // empty path with a message.
  EXPECT_EQ(ChoosePlayDirectory(root / "start", root / "install", nullptr, nullptr, error), fs::path());
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(fs::exists(root / "xdg"));
}
