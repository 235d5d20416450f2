// A streamed track through the real output thread (SDL's disk driver writes what the card would
// play into a file) while the game loop is busy and the source is slow to read, as on a slow
// machine: the output must never fall silent where the track is not.
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "file/stream_reader.h"
#include "platform/sdl/sdl_audio.h"
#include "sound_fixture.h"

namespace qr::testing {
namespace {

// A reader over memory that takes its time on every read.
struct SlowSource {
  qr::file::StreamReader inner;
  int delayMilliseconds = 0;
  static SlowSource& Of(qr::file::StreamHandle h) { return *reinterpret_cast<SlowSource*>(h); }
};

const qr::file::StreamReaderOps kSlowOps = {
    [](qr::file::StreamHandle h) { return SlowSource::Of(h).inner.Tell(); },
    [](qr::file::StreamHandle h, int32_t offset, int origin) { return SlowSource::Of(h).inner.Seek(offset, origin); },
    [](void* buffer, size_t size, size_t count, qr::file::StreamHandle h) {
      std::this_thread::sleep_for(std::chrono::milliseconds(SlowSource::Of(h).delayMilliseconds));
      return SlowSource::Of(h).inner.Read(buffer, size, count);
    },
    [](qr::file::StreamHandle h) { return SlowSource::Of(h).inner.AtEnd(); },
    [](qr::file::StreamHandle h) { return SlowSource::Of(h).inner.IsIdle(); },
    [](qr::file::StreamHandle) { return 0; },  // the test closes the inner reader itself
};

// Twenty seconds of a stereo 441 Hz sine: no two frames in a row are silent.
Bytes Track() {
  WaveLayout s;
  s.channels = 2;
  s.blockAlign = 4;
  std::vector<int16_t> samples;
  for (int i = 0; i < 20 * 44100; ++i) {
    int16_t v = int16_t(std::lround(9000 * std::sin(2 * M_PI * i / 100.0)));
    samples.push_back(v);
    samples.push_back(v);
  }
  s.data = Samples16(samples);
  return MakeWave(s);
}

class RealOutputStream : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    raw = dir / "output.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    host.platform.audio = &output;
  }
  void TearDown() override {
    SoundTest::TearDown();
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
  }
  std::vector<int16_t> Written() { return AsSamples(ReadFile(raw.string())); }

  qr::platform::SdlAudioOutput output;
  std::filesystem::path raw;
};

TEST_F(RealOutputStream, ASlowSourceAndABusyLoopLeaveNoSilence) {
  Start();
  Bytes track = Track();
  SlowSource source;
  ASSERT_TRUE(qr::file::OpenMemoryReader(track.data(), track.size(), source.inner));
  qr::file::StreamReader slow{&kSlowOps, reinterpret_cast<qr::file::StreamHandle>(&source)};
  int h = qr::sound::AddSoundData(-1);
  int keepOpen = 1;
  ASSERT_EQ(qr::sound::AddSreamSound(slow, 0, h, 3, &keepOpen, -1), 0);
  // Every refill now takes longer than an output callback (1,024 frames, 23 ms).
  source.delayMilliseconds = 30;
  ASSERT_EQ(PlaySoundHandle(h, 1, 1), 0);
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (std::chrono::steady_clock::now() < end) {
    PumpMessages();
    auto busy = std::chrono::steady_clock::now() + std::chrono::milliseconds(10);
    while (std::chrono::steady_clock::now() < busy) {
    }
  }
  EXPECT_EQ(IsSoundPlaying(h), 1);
  StopSoundHandle(h);
  RuntimeEnd();  // closes the device: the file holds all that was played
  source.inner.Close();

  std::vector<int16_t> out = Written();
  size_t first = 0, last = 0;
  for (size_t i = 0; 2 * i + 1 < out.size(); ++i)
    if (out[2 * i] != 0 || out[2 * i + 1] != 0) {
      if (!first) first = i;
      last = i;
    }
  ASSERT_GT(last - first, size_t(2 * 44100)) << "the track played for the seconds the loop ran";
  size_t longestSilence = 0, run = 0, gaps = 0;
  for (size_t i = first; i <= last; ++i) {
    bool silent = out[2 * i] == 0 && out[2 * i + 1] == 0;
    run = silent ? run + 1 : 0;
    gaps += run == 16;
    longestSilence = std::max(longestSilence, run);
  }
  EXPECT_EQ(gaps, 0u) << "the longest silence was " << longestSilence << " frames";
}

TEST_F(RealOutputStream, TheOutputFramesSetBeforeStartAreWhatTheDeviceReports) {
  ASSERT_EQ(SetSoundOutputFrames(256), 0);
  Start();
  EXPECT_EQ(GetSoundOutputLatency(), 6);  // 256 frames at 44,100 Hz, rounded up
}

}  // namespace
}  // namespace qr::testing
