// Streamed sounds: the ring, repeats, the end of the data, and the entry rules.
#include <algorithm>

#include "sound_fixture.h"

namespace qr::testing {
namespace {

// One second of a constant 44,100 Hz mono tone: the mix shows it sample for sample.
Bytes Tone(int16_t value, int rate = 44100, double seconds = 1.0) {
  WaveLayout s;
  s.rate = unsigned(rate);
  // This gives size_t(rate * seconds) mono samples, all of the same value, at the given rate.
  s.data = Samples16(std::vector<int16_t>(size_t(rate * seconds), value));
  return MakeWave(s);
}

class StreamTest : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    Start();
    host.clock.stepPerReadMicroseconds = 0;
  }
  int Streamed(const std::string& name, const Bytes& file, int repeat, int dataType = 2) {
    // Each call makes a fresh handle with one file entry, using data type 2 unless another is
    // given.
    int h = qr::sound::AddSoundData(-1);
    EXPECT_EQ(qr::sound::AddStreamSoundFile(Put(name, file).c_str(), repeat, h, dataType, -1), 0);
    return h;
  }
};

TEST_F(StreamTest, RepeatCountOnePlaysTwiceAndStopsAfterTheSilence) {
  int h = Streamed("tone.wav", Tone(1000), 1);
  ASSERT_EQ(qr::sound::PrepareStreamSound(h), 0);
  host.audio.StartRecording();
  ASSERT_EQ(PlaySoundHandle(h, 1, 1), 0);
  // At 1.5 s the second pass is still playing; by 4 s in total the sound has run out and stopped.
  RunFor(1500);
  EXPECT_EQ(IsSoundPlaying(h), 1);
  RunFor(2500);
  EXPECT_EQ(IsSoundPlaying(h), 0) << "stopped by itself";
  host.audio.CatchUp();
  const std::vector<int16_t>& mix = host.audio.recorded;
  ASSERT_GT(mix.size(), 2u * 44100 * 3);
  // Frames 0 to 88,199 are two full passes of the 44,100-frame tone; the checks cover the first
  // and last frame of each pass.
  for (size_t frame : {size_t(0), size_t(44099), size_t(44100), size_t(88199)})
    EXPECT_EQ(mix[2 * frame], 1000) << frame;
  // From frame 88,200 on the mix is silent, so the stream does not play a third time.
  for (size_t frame : {size_t(88200), size_t(100000), size_t(44100 * 3)}) EXPECT_EQ(mix[2 * frame], 0) << frame;
}

TEST_F(StreamTest, ALoopingStreamGoesOnPastItsEnd) {
  // The tone runs at half the output rate with repeat count 0, and the test keeps it going for
  // seven seconds.
  int h = Streamed("tone.wav", Tone(700, 22050), 0);
  ASSERT_EQ(PlaySoundHandle(h, 3, 1), 0);
  host.audio.StartRecording();
  RunFor(7000);  // past the six-second ring, too
  EXPECT_EQ(IsSoundPlaying(h), 1);
  host.audio.CatchUp();
  const std::vector<int16_t>& mix = host.audio.recorded;
  size_t silent = 0;
  // Every left sample must be 700, so a gap of silence or any other value fails the test.
  for (size_t i = 0; i < mix.size(); i += 2) silent += mix[i] != 700;
  EXPECT_EQ(silent, 0u) << "no gap and no stale data while looping";
  EXPECT_EQ(StopSoundHandle(h), 0);
  EXPECT_EQ(IsSoundPlaying(h), 0);
}

TEST_F(StreamTest, EntriesPlayInTurn) {
  int h = Streamed("a.wav", Tone(300, 44100, 0.5), 0);
  // The second entry has the same format but another data type and the negated value, so the
  // switch between entries shows as a sign change.
  ASSERT_EQ(qr::sound::AddStreamSoundFile(Put("b.wav", Tone(-300, 44100, 0.5)).c_str(), 0, h, 3, -1), 0);
  // The total is 22,050 + 22,050 frames, counted across both entries.
  EXPECT_EQ(Record(h)->totalSamples, 44100);
  host.audio.StartRecording();
  ASSERT_EQ(PlaySoundHandle(h, 1, 1), 0);
  RunFor(2000);
  host.audio.CatchUp();
  const std::vector<int16_t>& mix = host.audio.recorded;
  // Frames 0 to 22,049 are a.wav and 22,050 to 44,099 are b.wav; from 44,100 on the mix is silent.
  EXPECT_EQ(mix[2 * 22049], 300);
  EXPECT_EQ(mix[2 * 22050], -300);
  EXPECT_EQ(mix[2 * 44099], -300);
  EXPECT_EQ(mix[2 * 44100], 0);
}

TEST_F(StreamTest, AFourthEntryAndAnEntryOfAnotherFormatAreRefused) {
  int h = Streamed("a.wav", Tone(1), 0);
  std::string b = Put("b.wav", Tone(2)), other = Put("c.wav", Tone(3, 22050));
  // c.wav is at 22,050 Hz against a.wav's 44,100 Hz, so it is refused and logged with its name.
  EXPECT_EQ(qr::sound::AddStreamSoundFile(other.c_str(), 0, h, 2, -1), -1);
  std::vector<std::string> lines = LogLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "フォーマットの違う音声データは同時に使うことは出来ません右記のＷＡＶファイルのセットアップに失敗しました：c.wav "),
            lines.end());
  EXPECT_EQ(qr::sound::AddStreamSoundFile(b.c_str(), 0, h, 2, -1), 0);
  EXPECT_EQ(qr::sound::AddStreamSoundFile(b.c_str(), 0, h, 2, -1), 0);
  // a.wav and two copies of b.wav fill the three entries, so a fourth is refused.
  EXPECT_EQ(qr::sound::AddStreamSoundFile(b.c_str(), 0, h, 2, -1), -1);
  lines = LogLines();
  // The full-entries message comes second to last, and the setup failure with the name comes last.
  EXPECT_EQ(lines[lines.size() - 2], "ストリーム風サウンドの制御データ領域がいっぱいです");
  EXPECT_EQ(lines.back(), "右記のＷＡＶファイルのセットアップに失敗しました：b.wav ");
  EXPECT_EQ(Record(h)->streamEntryCount, 3);
}

TEST_F(StreamTest, LoadSoundFileStreamsWithAnotherDataTypeAndDeletesCleanly) {
  for (int type : {1, 2, 3}) {
    ASSERT_EQ(SetSoundDataType(type), 0);
    // The same MP3 asset is loaded and played once for each data type from 1 to 3.
    int h = LoadSoundFile(GameAsset("life_21_huta.mp3").c_str(), 3, -1);
    ASSERT_NE(h, -1) << type;
    EXPECT_EQ(Record(h)->streamed, 1);
    EXPECT_EQ(PlaySoundHandle(h, 1, 1), 0);
    RunFor(200);
    EXPECT_EQ(IsSoundPlaying(h), 1);
    EXPECT_EQ(DeleteSoundHandle(h), 0);
  }
  // Data types go up to 3, so 4 is refused.
  EXPECT_EQ(SetSoundDataType(4), -1);
  // Each delete freed its sound's buffers, which leaves only the silent buffer.
  EXPECT_EQ(host.audio.Mixer().BufferCount(), 1) << "only the silent buffer is left";
}

TEST_F(StreamTest, ASharedRingIsTakenOverByTheSoundThatPlays) {
  int a = Streamed("a.wav", Tone(100), -1);
  int b = qr::sound::AddSoundData(-1);
  // The last argument, a, makes b share a's ring instead of making its own.
  ASSERT_EQ(qr::sound::AddStreamSoundFile(Put("b.wav", Tone(-100)).c_str(), -1, b, 2, a), 0);
  EXPECT_EQ(Record(b)->sharedFrom, a);
  EXPECT_EQ(Record(a)->shareCount, 1);
  // The count is taken with both sounds loaded, to show that deleting a frees nothing while b
  // still uses the ring.
  int buffers = host.audio.Mixer().BufferCount();
  ASSERT_EQ(PlaySoundHandle(a, 1, 1), 0);
  RunFor(100);
  ASSERT_EQ(PlaySoundHandle(b, 1, 1), 0);
  RunFor(100);
  // Playing b takes the ring from a, and a stops.
  EXPECT_EQ(IsSoundPlaying(a), 0);
  EXPECT_EQ(IsSoundPlaying(b), 1);
  EXPECT_EQ(DeleteSoundHandle(a), 0);  // waits for b
  EXPECT_EQ(host.audio.Mixer().BufferCount(), buffers);
  EXPECT_EQ(DeleteSoundHandle(b), 0);
  EXPECT_EQ(host.audio.Mixer().BufferCount(), buffers - 1) << "the ring goes with the last user";
  EXPECT_EQ(qr::sound::SoundTable().LiveCount(), 0);
}

TEST_F(StreamTest, MusicStreamsOnWhileTheWindowIsInactive) {
  // Twenty seconds whose value changes every second: stale data would show as an old value.
  WaveLayout s;
  std::vector<int16_t> samples;
  // Integer division gives 100 in the first second, 200 in the second, and so on.
  for (int i = 0; i < 20 * 44100; ++i) samples.push_back(int16_t(100 * (i / 44100 + 1)));
  s.data = Samples16(samples);
  int h = Streamed("music.wav", MakeWave(s), 0);
  host.audio.StartRecording();
  ASSERT_EQ(PlaySoundHandle(h, 3, 1), 0);
  // The clock runs in microseconds, so dividing by 1000 gives milliseconds, the unit the message
  // times use.
  uint32_t now = uint32_t(host.clock.now / 1000);
  // The window is deactivated at once and activated again ten seconds later.
  host.window.Push(qr::platform::Message{qr::platform::MessageKind::Activate, 0, 0});
  host.window.Push(qr::platform::Message{qr::platform::MessageKind::Activate, 1, 0}, now + 10000);
  EXPECT_EQ(PumpMessages(), 0);  // returns when the window is active again, ten seconds on
  RunFor(1000);
  host.audio.CatchUp();
  const std::vector<int16_t>& mix = host.audio.recorded;
  // The mix must hold the ten inactive seconds plus the one second run afterwards.
  ASSERT_GE(mix.size(), 2u * 11 * 44100);
  size_t wrong = 0;
  // The first eleven seconds of the mix must match the track frame for frame.
  for (size_t i = 0; i < 11 * 44100; ++i) wrong += mix[2 * i] != samples[i];
  EXPECT_EQ(wrong, 0u) << "the track went on without repeating";
}

}  // namespace
}  // namespace qr::testing
