// Compressed sounds decoded on the worker: whatever call uses a sound first, and in whatever
// order, it holds the same samples as a decode inside the load call; a damaged file still fails
// its load call; sounds deleted or left decoding at the end go cleanly.
#include "sound_fixture.h"

#include <malloc.h>

#include "sound/mp3_frames.h"
#include "sound/sound_converter.h"

namespace qr::testing {
namespace {

const char* const kGameSounds[] = {"track008_caravan.mp3", "track012_manabinokuni.mp3", "life_21_huta.mp3",
                                   "attack_12_byun.mp3", "future_06_bayoun.mp3"};

// The file decoded whole here, without the worker.
Bytes DecodedHere(const Bytes& file, qr::platform::PcmFormat& format) {
  qr::file::StreamReader reader;
  qr::file::OpenMemoryReader(file.data(), file.size(), reader);
  qr::sound::SoundConverter converter;
  Bytes pcm;
  if (qr::sound::OpenSoundConverter(converter, reader) == 0) {
    qr::sound::DecodeWholeSound(converter, format, pcm);
    qr::sound::CloseSoundConverter(converter);
  }
  reader.Close();
  return pcm;
}

class DecodeWorker : public SoundTest {
 protected:
  // What the output holds in one buffer of a sound.
  Bytes BufferBytes(int handle, int buffer) {
    auto id = Record(handle)->buffers[buffer].id;
    uint32_t size = Record(handle)->wholeBytes;
    void *part1 = nullptr, *part2 = nullptr;
    uint32_t bytes1 = 0, bytes2 = 0;
    if (!host.audio.Lock(id, 0, size, &part1, &bytes1, &part2, &bytes2)) return {};
    Bytes out(static_cast<uint8_t*>(part1), static_cast<uint8_t*>(part1) + bytes1);
    host.audio.Unlock(id, part1, 0, part2, 0);
    return out;
  }
};

TEST_F(DecodeWorker, SoundsLoadedInARowHoldTheirWholeSamplesWhicheverIsUsedFirst) {
  Start();
  int handles[5];
  for (int i = 0; i < 5; ++i) {
    handles[i] = LoadSoundFile(Put(kGameSounds[i], ReadFile(GameAsset(kGameSounds[i]))).c_str(), 3, -1);
    ASSERT_NE(handles[i], -1) << kGameSounds[i];
  }
  // The last loaded is asked for first: it is decoded while the worker is still on the others.
  // Each is first used by a different call.
  for (int i = 4; i >= 0; --i) {
    SCOPED_TRACE(kGameSounds[i]);
    qr::platform::PcmFormat format;
    Bytes reference = DecodedHere(ReadFile(GameAsset(kGameSounds[i])), format);
    ASSERT_FALSE(reference.empty());
    const int frames = int(reference.size()) / format.BlockAlign();
    switch (i % 3) {
      case 0: EXPECT_EQ(GetSoundLength(handles[i]), frames); break;
      case 1: EXPECT_EQ(PlaySoundHandle(handles[i], 1, 1), 0); break;
      case 2: EXPECT_EQ(IsSoundPlaying(handles[i]), 0); break;
    }
    EXPECT_EQ(GetSoundLength(handles[i]), frames);
    EXPECT_EQ(Record(handles[i])->format, format);
    EXPECT_EQ(Record(handles[i])->bufferCount, 3);
    for (int b = 0; b < 3; ++b) EXPECT_TRUE(BufferBytes(handles[i], b) == reference) << "buffer " << b;
  }
}

TEST_F(DecodeWorker, AVolumeSetWhileDecodingReachesEveryBuffer) {
  Start();
  int big = LoadSoundFile(Put("a.mp3", ReadFile(GameAsset(kGameSounds[0]))).c_str(), 3, -1);
  int next = LoadSoundFile(Put("b.mp3", ReadFile(GameAsset(kGameSounds[1]))).c_str(), 2, -1);
  ASSERT_EQ(SetSoundVolume(80, next), 0);
  ASSERT_EQ(SetSoundVolume(120, big), 0);
  ASSERT_EQ(SetSoundVolume(80, big), 0);  // the last one set holds
  for (int b = 0; b < 3; ++b) EXPECT_EQ(LevelOf(big, b), qr::sound::VolumeLevel(80)) << b;
  for (int b = 0; b < 2; ++b) EXPECT_EQ(LevelOf(next, b), qr::sound::VolumeLevel(80)) << b;
}

TEST_F(DecodeWorker, ADamagedFileFailsItsOwnLoadCallWithItsLogLineThere) {
  Start();
  Bytes good = ReadFile(GameAsset(kGameSounds[0]));
  qr::sound::Mp3Layout layout;
  ASSERT_TRUE(qr::sound::ScanMp3(good.data(), good.size(), layout));
  // The second frame's header broken (a sync word, then no valid bit rate): the frame scan
  // refuses the file.
  Bytes broken = good;
  size_t second = layout.dataStart + size_t(layout.first.frameBytes);
  for (size_t i = second; i < second + 4; ++i) broken[i] = 0xFF;
  int before = LoadSoundFile(Put("good1.mp3", good).c_str(), 1, -1);
  ASSERT_NE(before, -1);
  EXPECT_EQ(LoadSoundFile(Put("bad.mp3", broken).c_str(), 1, -1), -1);
  std::vector<std::string> lines = LogLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "音声ファイルのＰＣＭへの変換に失敗しました右記の音声ファイルのロードに失敗しました_2：bad.mp3")
      << "the last line: written by the load call itself";
  int after = LoadSoundFile(Put("good2.mp3", good).c_str(), 1, -1);
  ASSERT_NE(after, -1);
  EXPECT_EQ(qr::sound::SoundTable().LiveCount(), 2);
  EXPECT_EQ(GetSoundLength(before), GetSoundLength(after));
  EXPECT_EQ(LogLines().size(), lines.size()) << "the good sounds' decodes write nothing";
}

TEST_F(DecodeWorker, SoundsDeletedOrLeftDecodingAtTheEndGoCleanly) {
  Start();
  Bytes music = ReadFile(GameAsset(kGameSounds[0]));
  int first = LoadSoundFile(Put("a.mp3", music).c_str(), 3, -1);
  int second = LoadSoundFile(Put("b.mp3", music).c_str(), 3, -1);
  ASSERT_NE(first, -1);
  ASSERT_NE(second, -1);
  EXPECT_EQ(DeleteSoundHandle(second), 0) << "still queued";
  EXPECT_EQ(DeleteSoundHandle(first), 0) << "decoding, or decoded";
  EXPECT_EQ(DeleteSoundHandle(first), -1);
  EXPECT_EQ(GetSoundLength(second), -1);
  EXPECT_EQ(qr::sound::SoundTable().LiveCount(), 0);
  // Left decoding when the runtime ends, then a new start decodes again.
  for (int i = 0; i < 3; ++i) ASSERT_NE(LoadSoundFile(Put("a.mp3", music).c_str(), 1, -1), -1);
  ASSERT_EQ(RuntimeEnd(), 0);
  Start();
  int again = LoadSoundFile(Put("a.mp3", music).c_str(), 1, -1);
  qr::platform::PcmFormat format;
  const int bytes = int(DecodedHere(music, format).size());
  EXPECT_EQ(GetSoundLength(again), bytes / format.BlockAlign());
}

// Bytes the allocator has handed out and not had back, over every arena (0 when the allocator is
// not the C library's, as under the address sanitizer).
size_t HeapInUse() {
  struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

TEST_F(DecodeWorker, ASoundLoadedWholeIsHeldOnce) {
  {
    size_t before = HeapInUse();
    std::vector<uint8_t> probe(size_t(1) << 20, 1);
    if (HeapInUse() < before + probe.size()) GTEST_SKIP() << "the allocator does not report its blocks";
  }
  Start();
  Bytes music = ReadFile(GameAsset(kGameSounds[0]));
  std::string path = Put("a.mp3", music);
  const size_t before = HeapInUse();
  int handle = LoadSoundFile(path.c_str(), 3, -1);
  ASSERT_NE(handle, -1);
  const int frames = GetSoundLength(handle);  // the decode finished, the buffers made
  const size_t pcmBytes = size_t(frames) * size_t(Record(handle)->format.BlockAlign());
  ASSERT_GT(pcmBytes, size_t(1) << 20);
  const size_t grown = HeapInUse() - before;
  EXPECT_GE(grown, pcmBytes);
  EXPECT_LT(grown, pcmBytes + pcmBytes / 4) << "the samples are in the output's buffer and nowhere else";
}

}  // namespace
}  // namespace qr::testing
