// Fonts the game ships: font files read through the stream functions (so from archives too) or
// blocks of memory, handed to the font engine, whose added faces CreateFontToHandle finds first.
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/log.h"
#include "file/stream_functions.h"
#include "platform/platform.h"
#include "qr.h"
#include "text/font_record.h"

namespace qr::text {
namespace {

// Larger files are refused before reading: no font needs a quarter of a gigabyte.
constexpr int32_t kLargestFontFile = 256 << 20;

// The size comes from seeking to the end and back to the start. A negative Tell or a size over the
// limit is logged and refused. The stream is closed on every path once opened.
bool ReadFontFile(const char* path, std::vector<uint8_t>& bytes) {
  file::StreamFunctions& streams = file::Streams();
  file::StreamHandle stream = streams.Open(path, 0, 1, 0);
  if (!stream) {
    qr::core::WriteOwnLogFormat("右記のフォントファイルのオープンに失敗しました：%s\n", path);
    return false;
  }
  streams.Seek(stream, 0, file::kSeekEnd);
  int32_t size = streams.Tell(stream);
  streams.Seek(stream, 0, file::kSeekSet);
  bool ok = size >= 0 && size <= kLargestFontFile;
  if (!ok) qr::core::WriteOwnLogFormat("右記のフォントファイルの大きさが扱えません：%s\n", path);
  if (ok) {
    try {
      bytes.resize(size_t(size));
    } catch (const std::bad_alloc&) {
      qr::core::WriteOwnLogFormat("右記のフォントファイルの読み込みに必要なメモリの確保に失敗しました：%s\n", path);
      ok = false;
    }
  }
  // The vector is shrunk to the bytes actually read, so a short read still returns true with fewer
  // bytes. An empty file returns true with an empty vector.
  if (ok && size > 0) bytes.resize(streams.Read(bytes.data(), 1, size_t(size), stream));
  streams.Close(stream);
  return ok;
}

// The bytes are moved into the engine. Every problem it reports is logged with the origin. A
// negative count is logged; any other count is returned as it is.
int AddFont(std::vector<uint8_t> bytes, const char* origin) {
  platform::FontEngine* engine = platform::Current().fonts;
  if (!engine) return qr::core::WriteOwnLog("フォントを扱えない環境です\n");
  std::vector<std::string> problems;
  int added = engine->AddFontData(std::move(bytes), problems);
  for (const std::string& problem : problems) qr::core::WriteOwnLogFormat("フォント %s：%s\n", origin, problem.c_str());
  if (added < 0) return qr::core::WriteOwnLogFormat("フォント %s を追加できませんでした\n", origin);
  return added;
}

}  // namespace

void ForgetAddedFonts() {
  // Without a font engine this does nothing.
  if (platform::FontEngine* engine = platform::Current().fonts) engine->RemoveAddedFonts();
}

}  // namespace qr::text

int LoadFontFile(const char* path) {
  if (!path) return -1;
  std::vector<uint8_t> bytes;
  if (!qr::text::ReadFontFile(path, bytes)) return -1;
  return qr::text::AddFont(std::move(bytes), path);
}

int LoadFontFromMemory(const void* data, size_t size) {
  // Null data with size 0 passes and hands an empty vector to the engine.
  if (!data && size) return -1;
  std::vector<uint8_t> bytes;
  try {
    // The caller's block is copied, so it need not outlive the call.
    bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
  } catch (const std::bad_alloc&) {
    return qr::core::WriteOwnLog("フォントデータの複製に必要なメモリの確保に失敗しました\n");
  }
  return qr::text::AddFont(std::move(bytes), "(memory)");
}
