// Sound start, handles and loading.
#include <algorithm>

#include "sound_fixture.h"

namespace qr::testing {
namespace {

// This matches a whole log line exactly, so a message must be found complete on one line.
bool HasLine(const std::vector<std::string>& lines, const std::string& text) {
  return std::find(lines.begin(), lines.end(), text) != lines.end();
}

WaveLayout ShortWave() {
  WaveLayout s;
  // Four mono samples make eight bytes of data; with the 44-byte header the file is 52 bytes.
  s.data = Samples16({1000, 2000, 3000, 4000});
  return s;
}

TEST_F(SoundTest, LoadSoundFileMakesTheBuffersAskedForUpToTen) {
  Start();
  std::string name = Put("a.wav", MakeWave(ShortWave()));
  int three = LoadSoundFile(name.c_str(), 3, -1);
  int many = LoadSoundFile(name.c_str(), 25, -1);
  ASSERT_NE(three, -1);
  ASSERT_NE(many, -1);
  EXPECT_EQ(Record(three)->bufferCount, 3);
  // Asking for 25 buffers gives the cap of ten, while asking for three gives three.
  EXPECT_EQ(Record(many)->bufferCount, 10);
  // Bits 27 to 30 of a handle hold its kind.
  EXPECT_EQ((three >> 27) & 15, 2) << "sound handles are of kind 2";
  // Every copy holds the samples.
  void *p1, *p2;
  uint32_t b1, b2;
  auto id = Record(many)->buffers[9].id;
  // The last of the ten copies is locked over its first eight bytes, which are the four samples.
  ASSERT_TRUE(host.audio.Lock(id, 0, 8, &p1, &b1, &p2, &b2));
  EXPECT_EQ(std::memcmp(p1, ShortWave().data.data(), 8), 0);
  host.audio.Unlock(id, p1, b1, p2, b2);
  // 52 bytes is the whole file, so only the count of eleven buffers, which is above ten, can cause
  // the refusal.
  EXPECT_EQ(LoadSoundFromMemory(MakeWave(ShortWave()).data(), 52, 11, -1), -1);
}

TEST_F(SoundTest, DeletingAHandleTwiceFailsTheSecondTime) {
  Start();
  int h = LoadSoundFile(Put("a.wav", MakeWave(ShortWave())).c_str(), 1, -1);
  int buffers = host.audio.Mixer().BufferCount();
  EXPECT_EQ(DeleteSoundHandle(h), 0);
  // Deleting a one-buffer sound frees exactly one mixer buffer.
  EXPECT_EQ(host.audio.Mixer().BufferCount(), buffers - 1);
  EXPECT_EQ(DeleteSoundHandle(h), -1);
  EXPECT_EQ(PlaySoundHandle(h, 1, 1), -1);
  EXPECT_EQ(IsSoundPlaying(h), -1);
}

TEST_F(SoundTest, TheTableHolds4096AndReusesTheHighestSlot) {
  Start();
  Bytes wave = MakeWave(ShortWave());
  std::vector<int> handles;
  for (int i = 0; i < 4096; ++i) handles.push_back(LoadSoundFromMemory(wave.data(), wave.size(), 1, -1));
  ASSERT_EQ(std::count(handles.begin(), handles.end(), -1), 0);
  EXPECT_EQ(LoadSoundFromMemory(wave.data(), wave.size(), 1, -1), -1);
  EXPECT_TRUE(HasLine(LogLines(), "サウンドの数が許容量を越えました"));
  ASSERT_EQ(DeleteSoundHandle(handles.back()), 0);
  int again = LoadSoundFromMemory(wave.data(), wave.size(), 1, -1);
  // The low 16 bits are the slot index, and the freed last slot, 4095, is the one taken again.
  EXPECT_EQ(again & 0xFFFF, 4095);
  EXPECT_NE(again, handles.back()) << "a new check number";
}

TEST_F(SoundTest, AMissingFileLogsTheOpenFailureAndTheLoadFailure) {
  Start();
  EXPECT_EQ(LoadSoundFile("nothing.wav", 3, -1), -1);
  std::vector<std::string> lines = LogLines();
  EXPECT_TRUE(HasLine(lines, "右記のファイルのオープンに失敗しました：nothing.wav"));
  EXPECT_TRUE(HasLine(lines, "右記の音声ファイルのロードに失敗しました_1：nothing.wav"));
}

TEST_F(SoundTest, AFileNoRecogniserTakesLogsTheConversionFailure) {
  Start();
  Bytes text(500, 'x');
  EXPECT_EQ(LoadSoundFile(Put("x.wav", text).c_str(), 1, -1), -1);
  std::vector<std::string> lines = LogLines();
  // The conversion message has no line end of its own: the load message completes its line.
  EXPECT_TRUE(HasLine(lines, "音声ファイルのＰＣＭへの変換に失敗しました右記の音声ファイルのロードに失敗しました_2：x.wav"));
  EXPECT_EQ(qr::sound::SoundTable().LiveCount(), 0) << "the handle is deleted again";
}

TEST_F(SoundTest, WithoutASoundCardTheRuntimeStartsSilently) {
  host.audio.deviceAvailable = false;
  Start();
  std::vector<std::string> lines = LogLines();
  EXPECT_TRUE(HasLine(lines, "DirectSound インターフェースの取得を行います....  DirectSoundインターフェースの作成に失敗しました"));
  EXPECT_FALSE(HasLine(lines, "DirectSound の初期化は正常に終了しました"));
  std::string name = Put("a.wav", MakeWave(ShortWave()));
  size_t before = LogLines().size();
  EXPECT_EQ(LoadSoundFile(name.c_str(), 3, -1), -1);
  // 0x10000000 shifted right by 27 is 2, the sound kind, at index 0.
  EXPECT_EQ(PlaySoundHandle(0x10000000, 1, 1), -1);
  EXPECT_EQ(StopSoundHandle(0x10000000), -1);
  EXPECT_EQ(SetSoundVolume(80, 0x10000000), -1);
  EXPECT_EQ(DeleteAllSoundHandles(), -1);
  EXPECT_EQ(SetSoundDataType(1), -1);
  EXPECT_EQ(LogLines().size(), before) << "nothing is logged";
}

// A former handle value asked for comes back whole while its index is free; -1, a taken index
// or a value of another kind give a new handle.
TEST_F(SoundTest, AWantedHandleComesBackWhileItsIndexIsFree) {
  Start();
  int first = qr::sound::AddSoundData(-1);
  int second = qr::sound::AddSoundData(-1);
  ASSERT_EQ(DeleteSoundHandle(first), 0);
  // Taking a former handle back whole keeps its old check number, so the next check number is not
  // consumed.
  int next = qr::sound::SoundTable().NextCheck();
  EXPECT_EQ(qr::sound::AddSoundData(first), first);
  EXPECT_EQ(qr::sound::SoundTable().NextCheck(), next) << "no check number is used up";
  // 0x08000000 is of kind 1, so even with second's index it is not taken as a sound handle.
  for (int wanted : {-1, second, first, 0x08000000 | (second & 0xFFFF)}) {
    int made = qr::sound::AddSoundData(wanted);
    EXPECT_GE(made, 0) << std::hex << wanted;
    EXPECT_NE(made, first);
    EXPECT_NE(made, second);
  }
  // The six live handles are first, second and the four made in the loop.
  EXPECT_EQ(qr::sound::SoundTable().LiveCount(), 6);
}

TEST_F(SoundTest, TheSilentBufferLoopsFromStartToEnd) {
  Start();
  auto silent = qr::sound::Sound().silentBuffer;
  ASSERT_NE(silent, 0);
  unsigned status = 0;
  ASSERT_TRUE(host.audio.Status(silent, &status));
  // The silent buffer is both playing and looping.
  EXPECT_EQ(status, unsigned(qr::platform::kBufferPlaying | qr::platform::kBufferLooping));
  RuntimeEnd();
  // RuntimeEnd closes the output and frees every buffer, including the silent one.
  EXPECT_FALSE(host.audio.IsOpen());
  EXPECT_EQ(host.audio.Mixer().BufferCount(), 0);
}

}  // namespace
}  // namespace qr::testing
