// The game's folder holds the game alone: its sources see the runtime through the public header
// only, and the replay library beside its tool reaches the runtime's insides through the tool
// hooks alone. A stray include of an internal header would tie them to the runtime's layout.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The quoted includes of every source in `folder` that name no file of that folder.
std::set<std::string> OutsideIncludes(const fs::path& folder) {
  std::set<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::string extension = entry.path().extension().string();
    if (extension != ".cpp" && extension != ".h") continue;
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);) {
      // #include "name": the name between the first two quotes of an include line.
      size_t hash = line.find_first_not_of(" \t");
      if (hash == std::string::npos || line[hash] != '#' || line.find("include", hash) == std::string::npos) continue;
      size_t open = line.find('"'), close = open == std::string::npos ? open : line.find('"', open + 1);
      if (close == std::string::npos) continue;
      std::string name = line.substr(open + 1, close - open - 1);
      if (!fs::exists(folder / name)) found.insert(name);
    }
  }
  return found;
}

TEST(SourceLayering, GameAndReplayLibraryReachOnlyWhatTheyMay) {
  const fs::path source = QR_SOURCE_DIR;
  struct Case {
    fs::path folder;
    std::set<std::string> allowed;
  };
  const std::vector<Case> cases = {
      {source / "game", {"qr.h"}},
      {source / "tools" / "potemaru_replay", {"qr.h", "potemaru.h", "tool_hooks.h"}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(fs::is_directory(c.folder)) << c.folder;
    for (const std::string& header : OutsideIncludes(c.folder))
      EXPECT_TRUE(c.allowed.count(header)) << c.folder << " includes " << header;
  }
  EXPECT_FALSE(fs::exists(source / "game" / "replay.cpp"));
}

}  // namespace
