// Controller mappings from a file in the community format, one per line, read through the
// stream functions so that the file may lie in an archive.
#include <string>

#include "core/log.h"
#include "file/stream_reader.h"
#include "platform/platform.h"
#include "qr.h"

namespace {

constexpr size_t kMaxMappingFile = 8u << 20;  // far beyond any real database

// Reads in 4096-byte blocks until a short read, which marks the end of the file or a failed read.
// It stops as soon as the total passes kMaxMappingFile, so at most one block beyond the cap is
// ever held. A file of 8 MiB plus one byte therefore returns false.
bool ReadWhole(const char* path, std::string& bytes) {
  qr::file::StreamReader reader;
  if (!qr::file::OpenFileReader(path, reader)) return false;
  char buffer[4096];
  for (;;) {
    size_t got = reader.Read(buffer, 1, sizeof buffer);
    bytes.append(buffer, got);
    if (got < sizeof buffer || bytes.size() > kMaxMappingFile) break;
  }
  reader.Close();
  return bytes.size() <= kMaxMappingFile;
}

// Strips spaces, tabs and carriage returns from both ends, so lines ending in CRLF parse the same
// as LF lines. A line of only such characters becomes empty.
std::string Trimmed(const std::string& line) {
  size_t first = line.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  size_t last = line.find_last_not_of(" \t\r");
  return line.substr(first, last - first + 1);
}

}  // namespace

int LoadJoypadMappings(const char* path) {
  if (!path) return -1;
  qr::platform::InputDevices* devices = qr::platform::Current().input;
  std::string bytes;
  if (!devices || !ReadWhole(path, bytes)) {
    qr::core::WriteOwnLogFormat("コントローラーの対応付けファイル %s を読み込めませんでした", path);
    return -1;
  }
  int added = 0, lineNumber = 0;
  for (size_t at = 0; at < bytes.size();) {
    // The last line may lack a newline and then runs to the end. Setting at to end + 1 steps past
    // the buffer and ends the loop, so "a\n" yields only the line "a".
    size_t end = bytes.find('\n', at);
    if (end == std::string::npos) end = bytes.size();
    std::string line = Trimmed(bytes.substr(at, end - at));
    at = end + 1;
    ++lineNumber;
    // Blank and '#' lines are skipped, but they are still counted, so the logged line number
    // matches the file.
    if (line.empty() || line[0] == '#') continue;
    std::string error;
    if (devices->AddControllerMapping(line, error))
      ++added;
    else
      qr::core::WriteOwnLogFormat("コントローラーの対応付け %d 行目を飛ばしました: %s", lineNumber,
                                  error.c_str());
  }
  // The count of mappings accepted. -1 comes only from a null path, no input devices, or a failed
  // or oversized read.
  return added;
}
