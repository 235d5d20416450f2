// Loading sounds: from a whole file image in memory, or from a file read whole first.
#include <algorithm>
#include <climits>
#include <cstring>

#include "core/log.h"
#include "file/stream_functions.h"
#include "qr.h"
#include "sound/sound_decode_worker.h"
#include "sound/sound_state.h"

namespace qr::sound {
namespace {

int LoadWhole(int handle, const void* image, size_t size, int bufferCount) {
  file::StreamReader reader;
  SoundConverter converter;
  if (!file::OpenMemoryReader(image, size, reader)) return -1;
  if (OpenSoundConverter(converter, reader) != 0) {
    reader.Close();
    return qr::core::WriteOwnLog("音声ファイルのＰＣＭへの変換に失敗しました");
  }
  // A compressed sound is decoded on the worker: the file is recognised and its size checked
  // here, so the call fails exactly where a decode here would have failed. Its coded data is in
  // the converter's own memory, so the caller's image may go when the call returns.
  int64_t decodedBytes = GetConvertedSize(converter);
  if (converter.kind == kConverterCodec && decodedBytes >= 0 && decodedBytes <= INT32_MAX) {
    reader.Close();
    DecodeOnWorker(handle, converter, bufferCount);
    return 0;
  }
  platform::PcmFormat format;
  std::vector<uint8_t> pcm;
  int decoded = DecodeWholeSound(converter, format, pcm);
  CloseSoundConverter(converter);
  reader.Close();
  if (decoded != 0) return qr::core::WriteOwnLog("音声ファイルを格納するメモリ領域の確保に失敗しました");
  return StoreWholeSound(handle, format, pcm, bufferCount);
}

}  // namespace

int StoreWholeSound(int handle, const platform::PcmFormat& format, std::vector<uint8_t>& pcm,
                    int bufferCount) {
  // A sound too short to hold one sample still gets a buffer of one silent sample.
  if (pcm.empty()) pcm.assign(size_t(format.BlockAlign()), format.bitsPerSample == 8 ? 0x80 : 0);
  const uint32_t bytes = uint32_t(pcm.size());
  // The output takes the decoded bytes over: the sound is not held a second time.
  if (CreateSoundBuffers(handle, format, &pcm, 0, bufferCount) != 0) return -1;
  SoundRecord* r = SoundTable().Get(handle);
  r->format = format;
  r->wholeBytes = bytes;
  return 0;
}

int LoadSoundFromMemory(const void* image, size_t size, int bufferCount, int shareWith) {
  if (!Sound().started || !image || bufferCount > kMaxSoundBuffers) return -1;
  if (bufferCount < 1) bufferCount = 1;
  int handle = AddSoundData(-1);
  if (handle == -1) return -1;
  int result;
  if (Sound().dataType == 0) {
    result = LoadWhole(handle, image, size, bufferCount);
  } else {
    int type = Sound().dataType == 3 ? 2 : Sound().dataType;
    result = AddStreamSoundMemory(image, size, 0, handle, type, shareWith);
    if (result == 0) result = PrepareStreamSound(handle);
  }
  if (result != 0) {
    DeleteSoundHandle(handle);
    return -1;
  }
  return handle;
}

// Reads a whole file through the stream functions; false with the open or memory message.
bool ReadWholeFile(const char* path, std::vector<uint8_t>& image) {
  file::StreamFunctions& streams = file::Streams();
  file::StreamHandle stream = streams.Open(path, 0, 1, 0);
  if (!stream) {
    qr::core::WriteOwnLogFormat("右記のファイルのオープンに失敗しました：%s", path);
    return false;
  }
  streams.Seek(stream, 0, file::kSeekEnd);
  int32_t size = streams.Tell(stream);
  streams.Seek(stream, 0, file::kSeekSet);
  bool ok = size >= 0;
  if (ok) {
    try {
      image.resize(size_t(size));
    } catch (const std::bad_alloc&) {
      qr::core::WriteOwnLogFormat("右記のファイルのロードに必要なメモリの確保に失敗しました：%s", path);
      ok = false;
    }
  }
  if (ok && size > 0) image.resize(streams.Read(image.data(), 1, size_t(size), stream));
  streams.Close(stream);
  return ok;
}

}  // namespace qr::sound

int LoadSoundFromMemory(const void* image, size_t size, int bufferCount, int shareWith) {
  return qr::sound::LoadSoundFromMemory(image, size, bufferCount, shareWith);
}

int LoadSoundFile(const char* path, int bufferCount, int shareWith) {
  using namespace qr::sound;
  if (!Sound().started || !path) return -1;
  if (bufferCount > kMaxSoundBuffers) bufferCount = kMaxSoundBuffers;
  if (Sound().dataType != 0) {
    int handle = AddSoundData(-1);
    if (handle == -1) return -1;
    if (AddStreamSoundFile(path, 0, handle, Sound().dataType, shareWith) != 0 ||
        PrepareStreamSound(handle) != 0) {
      DeleteSoundHandle(handle);
      return -1;
    }
    return handle;
  }
  std::vector<uint8_t> image;
  if (!ReadWholeFile(path, image)) {
    qr::core::WriteOwnLogFormat("右記の音声ファイルのロードに失敗しました_1：%s", path);
    return -1;
  }
  int handle = qr::sound::LoadSoundFromMemory(image.data(), image.size(), bufferCount, -1);
  if (handle == -1) qr::core::WriteOwnLogFormat("右記の音声ファイルのロードに失敗しました_2：%s", path);
  return handle;
}
