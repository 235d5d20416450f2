// The sound card's output on SDL's real audio thread, through the disk driver (which writes what
// the card would be given to a file and waits a callback's time between callbacks).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sdl/sdl_audio.h"
#include "stereo_clicks.h"

namespace qr::platform {
namespace {

double Milliseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) * 1e-6;
}

// Waits (by polling, without a time bound of its own) until the audio thread starts a callback.
void WaitForACallback(AudioMixer& mixer) {
  uint64_t before = mixer.MixedFrames();
  for (int i = 0; i < 100000 && mixer.MixedFrames() == before; ++i) usleep(50);
}

TEST(SdlAudioOutput, ClicksPlayedEitherSideOfACallbackLieAsFarApartAsTheirCalls) {
  std::string raw = ::testing::TempDir() + "sdl_audio_clicks.raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
  std::vector<int16_t> heard;
  double apart = 0;  // output frames between the two calls, by the wall clock
  {
    SdlAudioOutput output;
    output.SetCallbackFrames(4096);  // 93 ms: the calls lie far inside a callback
    if (!output.Open()) GTEST_SKIP() << "SDL's disk driver did not open";
    AudioBufferId click[2];
    MakeStereoClicks(output, click);
    if (::testing::Test::HasFatalFailure()) return;
    // The left click half a callback after one begins, the right one as soon as the next has begun.
    WaitForACallback(output.Mixer());
    usleep(45000);
    double first = Milliseconds();
    output.Play(click[0], false);
    WaitForACallback(output.Mixer());
    double second = Milliseconds();
    output.Play(click[1], false);
    apart = (second - first) * 44.1;
    WaitForACallback(output.Mixer());
    WaitForACallback(output.Mixer());
    output.Close();
  }
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("SDL_DISKAUDIOFILE");
  FILE* file = std::fopen(raw.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  int16_t sample;
  while (std::fread(&sample, 2, 1, file) == 1) heard.push_back(sample);
  std::fclose(file);
  std::remove(raw.c_str());
  size_t onset[2] = {SIZE_MAX, SIZE_MAX};
  for (size_t i = 0; i < heard.size(); ++i)
    if (heard[i] != 0 && onset[i % 2] == SIZE_MAX) onset[i % 2] = i / 2;
  ASSERT_NE(onset[0], SIZE_MAX);
  ASSERT_NE(onset[1], SIZE_MAX);
  // Played as they were called, the clicks lie about half a callback (2,048 frames) apart; had
  // each waited for the next callback, a whole one (4,096). The margin is for the disk driver's
  // callbacks running late on a busy machine.
  EXPECT_NEAR(double(onset[1]) - double(onset[0]), apart, 700.0);
}

}  // namespace
}  // namespace qr::platform
