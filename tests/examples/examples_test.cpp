// The examples, built unchanged with the headless host linked in (headless/), run in a copy of
// their folder for some frames: each one that draws shows its golden frame, and the sound
// example plays its music and, on a click, its effect.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "support/pictures.h"

namespace fs = std::filesystem;

namespace {

struct ExampleRun {
  int status = -1;
  qr::testing::Picture frame;
  std::vector<int16_t> audio;  // stereo pairs
};

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// environment: more settings for the headless host, as NAME='value' words.
ExampleRun RunExample(const std::string& name, int frames, int clickFrame = -1,
                      const std::string& environment = "") {
  fs::path work = fs::temp_directory_path() / ("qr_example_" + name + "_" + std::to_string(::getpid()));
  fs::remove_all(work);
  fs::copy(fs::path(QR_SOURCE_DIR) / "examples" / name, work, fs::copy_options::recursive);
  std::string command = "cd '" + work.string() + "' && QR_EXAMPLE_FRAMES=" + std::to_string(frames) +
                        " QR_EXAMPLE_CLICK=" + std::to_string(clickFrame) +
                        " QR_EXAMPLE_SHOT=shot.raw QR_EXAMPLE_AUDIO=audio.raw " + environment + " '" +
                        QR_BUILD_DIR + "/tests/" + name +
                        "_headless'";
  ExampleRun run;
  int status = std::system(command.c_str());
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;

  std::string shot = ReadBytes(work / "shot.raw");
  if (shot.size() >= 8) {
    int32_t size[2];
    std::memcpy(size, shot.data(), sizeof size);
    if (size_t(size[0]) * size_t(size[1]) * 4 + 8 == shot.size()) {
      run.frame = qr::testing::Picture(size[0], size[1]);
      std::memcpy(run.frame.pixels.data(), shot.data() + 8, shot.size() - 8);
    }
  }
  std::string audio = ReadBytes(work / "audio.raw");
  run.audio.resize(audio.size() / 2);
  std::memcpy(run.audio.data(), audio.data(), run.audio.size() * 2);
  fs::remove_all(work);
  return run;
}

int Loudest(const std::vector<int16_t>& samples, size_t from, size_t to) {
  int loudest = 0;
  for (size_t i = from; i < to && i < samples.size(); ++i) loudest = std::max(loudest, std::abs(int(samples[i])));
  return loudest;
}

}  // namespace

TEST(Examples, DrawingExamplesShowTheirGoldenFrames) {
  struct Case {
    const char* name;
    int frames;
    int clickFrame;
  };
  // sprites: mid-bounce with every cell and blend mode on screen; sound: its lamp lit by a click.
  for (const Case& example : {Case{"sprites", 45, -1}, Case{"text", 30, -1}, Case{"archive", 5, -1},
                              Case{"sound", 40, 36}, Case{"bullets", 20, -1}}) {
    SCOPED_TRACE(example.name);
    ExampleRun run = RunExample(example.name, example.frames, example.clickFrame);
    EXPECT_EQ(run.status, 0);
    ASSERT_EQ(run.frame.width, 640);
    ASSERT_EQ(run.frame.height, 480);
    EXPECT_EQ(qr::testing::CompareWithGolden(run.frame, std::string("examples/") + example.name), "");
  }
}

// The joypad example: a pad with its stick pushed right and up and A held moves the figure, three
// wheel notches zoom it, typed text sits in the box and a composition follows it with its cursor.
TEST(Examples, JoypadShowsTheFigureMovedAndZoomedAndTheTypedText) {
  const std::string environment =
      "QR_EXAMPLE_PAD='1000 -500 1' QR_EXAMPLE_WHEEL=3 "
      "QR_EXAMPLE_TYPE='\xE3\x81\xBD\xE3\x81\xA6\xE3\x81\xBE\xE3\x82\x8B potato' "
      "QR_EXAMPLE_COMPOSE='\xE3\x81\x8B\xE3\x81\xAA'";
  ExampleRun run = RunExample("joypad", 20, -1, environment);
  EXPECT_EQ(run.status, 0);
  ASSERT_EQ(run.frame.width, 640);
  ASSERT_EQ(run.frame.height, 480);
  EXPECT_EQ(qr::testing::CompareWithGolden(run.frame, "examples/joypad"), "");
}

TEST(Examples, HelloRunsHeadlessAndEndsWithStatusZero) {
  EXPECT_EQ(RunExample("hello", 10).status, 0);
}

TEST(Examples, SoundLoopsItsMusicAndPlaysTheEffectOnAClick) {
  ExampleRun quiet = RunExample("sound", 120);
  ExampleRun clicked = RunExample("sound", 120, 60);
  ASSERT_EQ(quiet.status, 0);
  ASSERT_EQ(clicked.status, 0);
  // 120 frames of 16 ms: about two seconds, so the one-second music track has looped.
  const size_t second = 44100 * 2;
  ASSERT_GT(quiet.audio.size(), 2 * second - 2 * 44100 / 10);
  EXPECT_GT(Loudest(quiet.audio, 0, second / 2), 3000);
  EXPECT_GT(Loudest(quiet.audio, second + second / 10, quiet.audio.size()), 3000);
  // Up to the click both play the same; after it the effect adds to the music.
  const size_t clickAt = 60 * 16 * 44100 / 1000 * 2;
  ASSERT_GE(clicked.audio.size(), clickAt);
  EXPECT_TRUE(std::equal(quiet.audio.begin(), quiet.audio.begin() + std::ptrdiff_t(clickAt * 9 / 10), clicked.audio.begin()));
  EXPECT_GT(Loudest(clicked.audio, clickAt, clickAt + second / 5), Loudest(quiet.audio, clickAt, clickAt + second / 5) + 3000);
}
