// Data files: a handle table of open streams, each with its own position and a small read-ahead
// buffer so that line reads do not cost one stream call per byte.
#include "file/asset_file.h"

#include <algorithm>
#include <cstring>

#include "core/handle_table.h"
#include "core/log.h"
#include "core/runtime_text.h"
#include "file/host_path.h"
#include "file/stream_functions.h"
#include "qr.h"

namespace qr::file {
namespace {

constexpr int64_t kLookAhead = 4096;

struct AssetFile : core::HandleRecord {
  StreamHandle stream = 0;
  int64_t size = 0;
  int64_t position = 0;    // where the game's next read starts
  int64_t bufferStart = 0;  // file offset of buffer[0]
  int64_t bufferFill = 0;
  unsigned char buffer[kLookAhead];
};

core::TypedHandleTable<AssetFile>& Files() {
  static core::TypedHandleTable<AssetFile> table(
      core::HandleKind::AssetFile, core::HandleCapacity(core::HandleKind::AssetFile),
      core::HandleTable::SlotPolicy::FirstFree,
      {"データファイルのハンドルが足りません\n", "データファイル用のメモリが確保できません\n", false});
  static bool cleanupSet = [] {
    table.SetCleanup([](core::HandleRecord* record) {
      auto* file = static_cast<AssetFile*>(record);
      if (file->stream) Streams().Close(file->stream);
      file->stream = 0;
    });
    return true;
  }();
  (void)cleanupSet;
  return table;
}

// Reads from the stream at `at`; the count read (short only at the end or on an error).
int64_t ReadStreamAt(AssetFile* file, int64_t at, void* destination, int64_t bytes) {
  StreamFunctions& streams = Streams();
  if (streams.Seek(file->stream, int32_t(at), kSeekSet) != 0) return 0;
  size_t got = streams.Read(destination, 1, size_t(bytes), file->stream);
  while (streams.IsIdle(file->stream) == 0) {
  }
  return int64_t(got);
}

// The byte at the file's position through the buffer, or -1 at the end. Does not move.
int PeekByte(AssetFile* file, int64_t at) {
  if (at >= file->size) return -1;
  if (at < file->bufferStart || at >= file->bufferStart + file->bufferFill) {
    file->bufferStart = at;
    file->bufferFill = ReadStreamAt(file, at, file->buffer, std::min(kLookAhead, file->size - at));
    if (file->bufferFill <= 0) {
      file->bufferFill = 0;
      return -1;
    }
  }
  return file->buffer[at - file->bufferStart];
}

int Refuse(const char* reason, const char* path) {
  qr::core::WriteOwnLogFormat("データファイル %s を開けません：%s", path ? path : "(null)",
                              qr::core::OwnText(reason).c_str());
  return -1;
}

}  // namespace

void CloseAllAssetFiles() { Files().DeleteAll(); }

}  // namespace qr::file

using qr::file::AssetFile;
using qr::file::Files;

int OpenAssetFile(const char* path) {
  if (!path || !*path) return qr::file::Refuse("パスが空です", path);
  if (std::strlen(path) > qr::file::kMaxPathBytes) return qr::file::Refuse("パスが長すぎます", path);
  qr::file::StreamFunctions& streams = qr::file::Streams();
  qr::file::StreamHandle stream = streams.Open(path, 0, 1, 0);
  if (!stream) return qr::file::Refuse("ファイルがないか、フォルダです", path);
  int64_t size = -1;
  if (streams.Seek(stream, 0, qr::file::kSeekEnd) == 0) size = streams.Tell(stream);
  if (size < 0 || streams.Seek(stream, 0, qr::file::kSeekSet) != 0) {
    streams.Close(stream);
    return qr::file::Refuse("大きさが読めません", path);
  }
  int handle = Files().Add();
  if (handle == -1) {
    streams.Close(stream);
    return -1;
  }
  AssetFile* file = Files().Get(handle);
  file->stream = stream;
  file->size = size;
  return handle;
}

int CloseAssetFile(int file) { return Files().Delete(file) == -1 ? -1 : 0; }

int64_t ReadAssetFile(int handle, void* buffer, size_t size) {
  AssetFile* file = Files().Get(handle);
  if (!file || (!buffer && size > 0)) return -1;
  auto* out = static_cast<unsigned char*>(buffer);
  int64_t wanted = std::min<int64_t>(int64_t(std::min<size_t>(size, INT64_MAX)),
                                     file->size - file->position);
  int64_t done = 0;
  // What the look-ahead buffer already holds, then the rest straight from the stream.
  int64_t bufferEnd = file->bufferStart + file->bufferFill;
  if (wanted > 0 && file->position >= file->bufferStart && file->position < bufferEnd) {
    done = std::min(wanted, bufferEnd - file->position);
    std::memcpy(out, file->buffer + (file->position - file->bufferStart), size_t(done));
  }
  if (done < wanted) done += qr::file::ReadStreamAt(file, file->position + done, out + done, wanted - done);
  file->position += done;
  return done;
}

int SeekAssetFile(int handle, int64_t offset, int origin) {
  AssetFile* file = Files().Get(handle);
  if (!file) return -1;
  int64_t base;
  switch (origin) {
    case 0: base = 0; break;
    case 1: base = file->position; break;
    case 2: base = file->size; break;
    default: return -1;
  }
  // Both lie within the stream's 32-bit positions, so the sum cannot overflow.
  if (offset < -file->size - file->position || offset > file->size) return -1;
  int64_t target = base + offset;
  if (target < 0 || target > file->size) return -1;
  file->position = target;
  return 0;
}

int64_t TellAssetFile(int handle) {
  AssetFile* file = Files().Get(handle);
  return file ? file->position : -1;
}

int64_t AssetFileSize(int handle) {
  AssetFile* file = Files().Get(handle);
  return file ? file->size : -1;
}

int AssetFileAtEnd(int handle) {
  AssetFile* file = Files().Get(handle);
  if (!file) return -1;
  return file->position >= file->size ? 1 : 0;
}

int ReadAssetLine(int handle, char* line, int size) {
  AssetFile* file = Files().Get(handle);
  if (!file || !line || size < 2) return -1;
  if (file->position >= file->size) {
    line[0] = '\0';
    return -1;
  }
  const int64_t room = size - 1;
  int64_t at = file->position;
  int64_t length = 0;
  bool ended = false;  // a line end was taken
  while (length < room) {
    int c = qr::file::PeekByte(file, at);
    if (c < 0) {
      // The stream gave out before its size: nothing more will come, so no endless empty lines.
      if (length == 0) return -1;
      break;
    }
    ++at;
    if (c == '\n') {
      ended = true;
      break;
    }
    line[length++] = char(c);
  }
  if (!ended && length == room) {
    // A full buffer: a line end right behind it still belongs to this line.
    int next = qr::file::PeekByte(file, at);
    if (next == '\n') {
      ++at;
      ended = true;
    } else if (next == '\r' && qr::file::PeekByte(file, at + 1) == '\n') {
      at += 2;
      ended = true;
    } else {
      // Cut before a character the buffer cannot hold whole; the rest comes with the next call.
      int64_t cut = 0;
      while (cut < length) {
        int64_t step = int64_t(qr::core::CharacterLength(static_cast<unsigned char>(line[cut])));
        if (cut + step > length) break;
        cut += step;
      }
      if (cut > 0) {
        at -= length - cut;
        length = cut;
      }
    }
  }
  if (ended && length > 0 && line[length - 1] == '\r') --length;
  line[length] = '\0';
  file->position = at;
  return int(length);
}
