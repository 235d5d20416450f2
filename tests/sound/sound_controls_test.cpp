// Pan, playback rate, position and length, the master volume and the output's callback size, as a
// game sets them, checked on what the headless output mixes.
#include <cmath>

#include "file/stream_reader.h"
#include "sound/sound_converter.h"
#include "sound_fixture.h"
#include "vorbis_encoder.h"

namespace qr::testing {
namespace {

// Positions, lengths and rates below are counted in frames at this rate, so kRate frames is one
// second and 300 ms is 300 * kRate / 1000 = 13,230 frames.
constexpr int kRate = 44100;

// A 441 Hz sine (100 frames a period), interleaved; a stereo one is half as loud on the right.
std::vector<int16_t> SineSamples(int channels, int rate = kRate, double seconds = 1.0, int amplitude = 16000) {
  std::vector<int16_t> samples;
  // This makes int(rate * seconds) frames with one sample per channel. Channel c gets amplitude /
  // (c + 1) in integer division, so the default gives 16,000 on the left and 8,000 on the right.
  // At 44,100 Hz one period is 44,100 / 441 = 100 frames.
  for (int i = 0; i < int(rate * seconds); ++i)
    for (int c = 0; c < channels; ++c)
      samples.push_back(int16_t(std::lround(amplitude / (c + 1) * std::sin(2 * M_PI * 441.0 * i / rate))));
  return samples;
}

Bytes Sine(int channels, int rate = kRate, double seconds = 1.0, int amplitude = 16000) {
  WaveLayout s;
  s.channels = unsigned(channels);
  s.rate = unsigned(rate);
  s.blockAlign = unsigned(2 * channels);
  s.data = Samples16(SineSamples(channels, rate, seconds, amplitude));
  return MakeWave(s);
}

// Three seconds whose value changes every second: 1000, 2000, 3000.
Bytes Steps() {
  WaveLayout s;
  std::vector<int16_t> samples;
  // Integer division picks the second: frame 44,099 gives 1000 * (0 + 1) = 1000 and frame 44,100
  // gives 1000 * (1 + 1) = 2000, so a frame's value tells which second it came from.
  for (int i = 0; i < 3 * kRate; ++i) samples.push_back(int16_t(1000 * (i / kRate + 1)));
  s.data = Samples16(samples);
  return MakeWave(s);
}

// Three seconds of a tone that changes every second (300, 600, 900 Hz), as Ogg Vorbis.
Bytes StepsVorbis() {
  return EncodeVorbisFile(1, kRate, 3 * kRate, [](int frame, int) {
    // The pitch steps the same way, 300 Hz in the first second, 600 in the second and 900 in the
    // third, at half of full scale; the lambda ignores its second argument.
    double hz = 300.0 * (frame / kRate + 1);
    return 0.5f * float(std::sin(2 * M_PI * hz * frame / kRate));
  });
}

// The PCM the runtime's converter makes of a file: what a position must play on from.
std::vector<int16_t> Decoded(const Bytes& file) {
  qr::file::StreamReader reader;
  qr::file::OpenMemoryReader(file.data(), file.size(), reader);
  qr::sound::SoundConverter converter;
  std::vector<int16_t> samples;
  // A file the converter cannot open leaves the result empty, and the callers' size assertions
  // then fail.
  if (qr::sound::OpenSoundConverter(converter, reader) == 0) {
    qr::platform::PcmFormat format;
    Bytes pcm;
    // The whole file is decoded at once; the format it reports is not looked at, and the bytes are
    // read back as 16-bit samples.
    qr::sound::DecodeWholeSound(converter, format, pcm);
    samples = AsSamples(pcm);
    qr::sound::CloseSoundConverter(converter);
  }
  reader.Close();
  return samples;
}

// Gives the root mean square of one channel (0 left, 1 right) of a stereo interleaved buffer over
// frames from to from + frames - 1. The buffer must hold 2 * (from + frames) samples, which
// callers assert first.
double Rms(const std::vector<int16_t>& interleaved, int channel, size_t from, size_t frames) {
  double sum = 0;
  for (size_t i = from; i < from + frames; ++i) sum += double(interleaved[2 * i + channel]) * interleaved[2 * i + channel];
  return std::sqrt(sum / double(frames));
}

class SoundControls : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    Start();
    host.clock.stepPerReadMicroseconds = 0;  // the mix moves only with the test's time
  }
  int Load(const std::string& name, const Bytes& file, int dataType = 0, int buffers = 1) {
    // The data type is set for this one load only and put back to 0, so later loads are not
    // affected. A failed load is reported with its name, and its -1 is still returned.
    SetSoundDataType(dataType);
    int h = LoadSoundFile(Put(name, file).c_str(), buffers, -1);
    SetSoundDataType(0);
    EXPECT_NE(h, -1) << name;
    return h;
  }
  // Plays the sound and gives what was mixed meanwhile.
  const std::vector<int16_t>& Hear(int h, int milliseconds, int restart = 1) {
    // Recording starts before the play so the mix begins with the sound's first frame. The result
    // refers to the host's own recording, not a copy, so it must be read before the next recording
    // starts.
    host.audio.StartRecording();
    EXPECT_EQ(PlaySoundHandle(h, 1, restart), 0);
    RunFor(milliseconds);
    host.audio.CatchUp();
    return host.audio.recorded;
  }
};

TEST_F(SoundControls, PanLowersTheFarChannelByTheVolumeLaw) {
  for (int channels : {1, 2}) {
    std::vector<int16_t> source = SineSamples(channels);
    for (int pan : {-255, -128, 0, 128, 255}) {
      SCOPED_TRACE(::testing::Message() << channels << " channel(s), pan " << pan);
      // Two buffers are loaded so the check after the mix can compare the pan that both copies
      // hold.
      int h = Load("s.wav", Sine(channels), 0, 2);
      ASSERT_EQ(SetSoundPan(pan, h), 0);
      const std::vector<int16_t>& mix = Hear(h, 200);
      // The 200 ms mix has about 8,820 frames; the first 4,400 frames, 44 periods of the sine, are
      // measured.
      ASSERT_GE(mix.size(), 2u * 4400);
      // The far channel's level: 1000 * log10((255 - |pan|) / 255) hundredths of a decibel.
      double far = std::trunc(1000.0 * std::log10((255.0 - std::abs(pan)) / 255.0)) / 100.0;
      for (int channel : {0, 1}) {
        // A positive pan quiets the left channel (0) and a negative one the right; at pan 0
        // neither channel is far, so both must match the source within 0.1 dB.
        bool isFar = (pan > 0 && channel == 0) || (pan < 0 && channel == 1);
        double original = 0;
        for (size_t i = 0; i < 4400; ++i) {
          // min(channel, channels - 1) makes a mono source's only channel the reference for both
          // outputs, while a stereo output channel is measured against its own source channel.
          double v = source[i * size_t(channels) + size_t(std::min(channel, channels - 1))];
          original += v * v;
        }
        original = std::sqrt(original / 4400);
        double heard = Rms(mix, channel, 0, 4400);
        // At |pan| 255 the law gives log10 of 0, which is minus infinity, so the far channel is
        // instead expected to be exactly silent.
        if (isFar && std::abs(pan) == 255) {
          EXPECT_EQ(heard, 0.0) << "channel " << channel;
          continue;
        }
        // For pan 128, (255 - 128) / 255 = 0.498 and log10 gives -0.3028; times 1000 and truncated
        // that is -302, so the far channel must sit at -3.02 dB within 0.1.
        EXPECT_NEAR(20 * std::log10(heard / original), isFar ? far : 0.0, 0.1) << "channel " << channel;
      }
      // The pan holds for every copy of the sound, so the next play keeps it.
      int level0 = 1, level1 = 2;
      // level0 and level1 start at different values, so the equality passes only when both copies
      // report the same pan.
      host.audio.GetPan(Record(h)->buffers[0].id, &level0);
      host.audio.GetPan(Record(h)->buffers[1].id, &level1);
      EXPECT_EQ(level0, level1);
      EXPECT_EQ(DeleteSoundHandle(h), 0);
    }
  }
}

TEST_F(SoundControls, HalfTheRateHalvesThePitchAndDoublesTheLength) {
  int h = Load("s.wav", Sine(1, kRate, 1.0));
  EXPECT_EQ(GetSoundFrequency(h), kRate);
  ASSERT_EQ(SetSoundFrequency(22050, h), 0);
  EXPECT_EQ(GetSoundFrequency(h), 22050);
  const std::vector<int16_t>& mix = Hear(h, 2200);
  size_t last = 0, rises = 0;
  // last ends as the last frame with a non-zero left sample. rises counts steps from negative to
  // non-negative, which is one per period of the sine.
  for (size_t i = 1; 2 * i < mix.size(); ++i) {
    if (mix[2 * i] != 0) last = i;
    rises += mix[2 * (i - 1)] < 0 && mix[2 * i] >= 0;
  }
  // At 22,050 Hz the 44,100 source frames fill 88,200 output frames; 441 periods over two seconds
  // give 220.5 a second.
  EXPECT_NEAR(double(last), 2.0 * kRate, 2.0) << "two seconds long";
  EXPECT_NEAR(double(rises) / 2.0, 220.5, 1.0) << "periods per second";
  ASSERT_EQ(SetSoundFrequency(0, h), 0);
  EXPECT_EQ(GetSoundFrequency(h), kRate) << "0 is the sound's own rate";
}

TEST_F(SoundControls, APositionPlaysOnFromThereInEveryFormatAndDataType) {
  struct Source {
    const char* name;
    Bytes file;
  } sources[] = {{"steps.wav", Steps()},
                 {"steps.ogg", StepsVorbis()},
                 {"music.mp3", ReadFile(GameAsset("track012_manabinokuni.mp3"))}};
  for (const Source& source : sources) {
    std::vector<int16_t> reference = Decoded(source.file);
    ASSERT_GT(reference.size(), size_t(2 * kRate)) << source.name;
    // Each file is loaded with data types 0, 2 and 3, and each load must play the same frames as
    // the reference.
    for (int dataType : {0, 2, 3}) {
      SCOPED_TRACE(::testing::Message() << source.name << ", data type " << dataType);
      int h = Load(source.name, source.file, dataType);
      EXPECT_EQ(GetSoundLength(h), int(reference.size())) << "the whole sound, in frames";
      // This is one second in; in steps.wav that is the first frame whose value is 2000.
      ASSERT_EQ(SetSoundPosition(kRate, h), 0);
      EXPECT_EQ(GetSoundPosition(h), kRate);
      const std::vector<int16_t>& mix = Hear(h, 300, 0);  // a play without restart goes on from there
      ASSERT_GE(mix.size(), 2u * 8820);
      size_t wrong = 0;
      for (size_t i = 0; i < 8820; ++i) wrong += mix[2 * i] != reference[size_t(kRate) + i];
      EXPECT_EQ(wrong, 0u) << "the mix is the sound from one second on";
      // 44,100 + 13,230 = 57,330; the tolerance of 1,024 frames is one callback at the default
      // output size.
      EXPECT_NEAR(GetSoundPosition(h), kRate + 300 * kRate / 1000, 1024) << "what is heard now";
      // Moved while it plays: it plays on from the new place at once.
      ASSERT_EQ(SetSoundPosition(2 * kRate, h), 0);
      host.audio.StartRecording();
      // 112 ms is seven pump steps of 16 ms, which covers the 4,410 frames (100 ms) compared
      // below.
      RunFor(112);
      host.audio.CatchUp();
      wrong = 0;
      for (size_t i = 0; i < 4410; ++i) wrong += host.audio.recorded[2 * i] != reference[size_t(2 * kRate) + i];
      EXPECT_EQ(wrong, 0u);
      // The target is 88,200 + 112 * 44,100 / 1000 = 88,200 + 4,939 = 93,139 frames, again within
      // one callback.
      EXPECT_NEAR(GetSoundPosition(h), 2 * kRate + 112 * kRate / 1000, 1024);
      // A restart starts from the beginning again.
      const std::vector<int16_t>& again = Hear(h, 50, 1);
      EXPECT_EQ(again[0], reference[0]);
      EXPECT_EQ(again[2 * 1000], reference[1000]);
      EXPECT_EQ(DeleteSoundHandle(h), 0);
    }
  }
}

TEST_F(SoundControls, AStreamOfSeveralEntriesCountsThemAll) {
  int h = qr::sound::AddSoundData(-1);
  // The first entry is three seconds of steps and the second is half a second of a sine 3,000
  // high, each with its own data type.
  ASSERT_EQ(qr::sound::AddStreamSoundFile(Put("a.wav", Steps()).c_str(), 0, h, 2, -1), 0);
  ASSERT_EQ(qr::sound::AddStreamSoundFile(Put("b.wav", Sine(1, kRate, 0.5, 3000)).c_str(), 0, h, 3, -1), 0);
  // The length is 3 * 44,100 + 22,050 = 154,350 frames across both entries.
  EXPECT_EQ(GetSoundLength(h), 3 * kRate + kRate / 2);
  // Into the second entry: it starts with the sine's first half period, rising.
  ASSERT_EQ(SetSoundPosition(3 * kRate + 25, h), 0);
  EXPECT_EQ(GetSoundPosition(h), 3 * kRate + 25);
  const std::vector<int16_t>& mix = Hear(h, 100, 0);
  EXPECT_EQ(mix[0], 3000) << "the sine's peak, 25 frames into its period";
  // 154,350 is one past the last frame, 154,349.
  EXPECT_EQ(SetSoundPosition(3 * kRate + kRate / 2, h), -1) << "past the end";
}

TEST_F(SoundControls, OutOfRangeValuesChangeNothing) {
  int h = Load("s.wav", Sine(2));
  // Valid values are set first, so each refused call below can be shown to leave them in place.
  ASSERT_EQ(SetSoundPan(100, h), 0);
  ASSERT_EQ(SetSoundFrequency(30000, h), 0);
  ASSERT_EQ(SetSoundPosition(500, h), 0);
  int pan = 0;
  host.audio.GetPan(Record(h)->buffers[0].id, &pan);
  for (int bad : {-256, 256, 1000}) EXPECT_EQ(SetSoundPan(bad, h), -1) << bad;
  // -1, 99 and 192,001 are refused, while 0, 22,050 and 30,000 are taken in these tests.
  for (int bad : {-1, 99, 192001}) EXPECT_EQ(SetSoundFrequency(bad, h), -1) << bad;
  // The sine is 44,100 frames long, so kRate is one past its end.
  for (int bad : {-1, kRate, kRate + 5}) EXPECT_EQ(SetSoundPosition(bad, h), -1) << bad;
  int after = 0;
  host.audio.GetPan(Record(h)->buffers[0].id, &after);
  EXPECT_EQ(after, pan);
  EXPECT_EQ(GetSoundFrequency(h), 30000);
  EXPECT_EQ(GetSoundPosition(h), 500);
  for (int (*call)(int) : {GetSoundLength, GetSoundPosition, GetSoundFrequency}) EXPECT_EQ(call(h + 1), -1);
}

TEST_F(SoundControls, MasterVolumeScalesEverySoundOnTheSameCurve) {
  WaveLayout s;
  s.data = Samples16(std::vector<int16_t>(kRate, 10000));
  int a = Load("a.wav", MakeWave(s));
  ASSERT_EQ(SetSoundVolume(128, a), 0);
  ASSERT_EQ(SetMasterVolume(128), 0);
  int b = Load("b.wav", MakeWave(s));  // loaded after: the master volume holds for it too
  // a adds its own volume 128 to the master's 128 and expects -598, twice b's -299 from the master
  // alone, so the two levels add.
  struct Case {
    int handle, level;
  } cases[] = {{a, -598}, {b, -299}};
  for (const Case& c : cases) {
    const std::vector<int16_t>& mix = Hear(c.handle, 50);
    // The expected sample uses the same MixerGain curve and 15-bit shift, so the test checks that
    // both volumes go through one curve rather than checking fixed numbers.
    EXPECT_EQ(mix[200], (10000 * qr::platform::MixerGain(c.level)) >> 15) << c.level;
    StopSoundHandle(c.handle);
  }
  ASSERT_EQ(SetMasterVolume(0), 0);
  EXPECT_EQ(Hear(b, 50)[200], 0);
  ASSERT_EQ(SetMasterVolume(300), 0);
  EXPECT_EQ(Hear(b, 50)[200], 10000) << "above 255 is full";
}

TEST_F(SoundControls, TheDefaultOutputIs1024FramesAndCannotChangeOnceOpen) {
  // 1,024 frames at 44,100 Hz are 23.2 ms, rounded up to 24.
  EXPECT_EQ(host.audio.CallbackFrames(), 1024);
  EXPECT_EQ(GetSoundOutputLatency(), 24);
  EXPECT_EQ(SetSoundOutputFrames(256), -1) << "the output is open already";
}

TEST_F(SoundTest, OutputFramesSetBeforeStartGiveTheLatency) {
  EXPECT_EQ(GetSoundOutputLatency(), -1) << "no output yet";
  // 127, 4,097 and 0 are refused, while 256 lies within range and is taken.
  for (int bad : {127, 4097, 0}) EXPECT_EQ(SetSoundOutputFrames(bad), -1) << bad;
  ASSERT_EQ(SetSoundOutputFrames(256), 0);
  Start();
  EXPECT_EQ(host.audio.CallbackFrames(), 256);
  // 256 frames are 5.8 ms, rounded up to 6.
  EXPECT_EQ(GetSoundOutputLatency(), 6);
}

}  // namespace
}  // namespace qr::testing
