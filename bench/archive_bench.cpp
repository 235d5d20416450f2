// Archives: a 64 MiB stored entry and a 64 MiB packed entry read through the stream functions,
// beside the same bytes read as a plain file and beside memcpy of 64 MiB (the limit); and the
// game's start to its first title frame from pote.QRA beside the start from the pote folder.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <lz4.h>

#include "archive_writer.h"
#include "file/archive_format.h"
#include "file/stream_functions.h"
#include "platform/encoding.h"
#include "replay.h"

namespace {
namespace fs = std::filesystem;

// Each benchmark entry is 64 MiB (67,108,864 bytes), read in 1 MiB chunks: 64 whole reads, so the
// last read fills the buffer completely, which the check in ReadThroughStreams relies on.
constexpr size_t kEntrySize = size_t(64) << 20;
constexpr size_t kChunk = size_t(1) << 20;

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

// Reads the whole file through its stream buffer into a string; BuildArchive receives these bytes
// unchanged.
std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Bytes that do not pack, and bytes that pack about four to one (text with varying numbers).
std::string Noise(size_t n) {
  std::string bytes(n, '\0');
  // A fixed-seed xorshift generator, so every run packs and compares the same bytes.
  uint64_t state = 88172645463325252ull;
  for (size_t i = 0; i < n; i += 8) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    // Copies only the bytes left at the tail, e.g. n = 10 copies 8 bytes at i = 0 and then 2 at i
    // = 8.
    std::memcpy(&bytes[i], &state, std::min<size_t>(8, n - i));
  }
  return bytes;
}
std::string Text(size_t n) {
  std::string text;
  // The last line appended may run past n; resize then cuts it, possibly mid-line.
  text.reserve(n + 64);
  uint32_t state = 1;
  while (text.size() < n) {
    // A linear congruential step; (state >> 8) % 640 keeps the second number in 0..639.
    state = state * 1103515245u + 12345u;
    text += "frame " + std::to_string(state >> 16) + ": the potato falls at " +
            std::to_string((state >> 8) % 640) + "\n";
  }
  text.resize(n);
  return text;
}

// Takes the data by value and moves it into the entry, so passing f.stored at the call sites
// copies it.
qrpack::PackEntry FileEntry(const std::string& name, std::string data) {
  qrpack::PackEntry entry;
  entry.name = name;
  entry.data = std::move(data);
  return entry;
}

// dir is the temporary root for every file below; stored and packed keep the expected bytes for
// the checks.
struct Fixture {
  fs::path dir;
  std::string stored, packed;
};

const Fixture& Files() {
  // Built once, by whichever benchmark first calls Files(); every later call reuses it.
  static Fixture fixture = [] {
    Fixture f;
    std::string pattern = (fs::temp_directory_path() / "qr-archive-bench-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place; without a directory no case can run, so the process
    // aborts.
    if (!mkdtemp(pattern.data())) std::abort();
    f.dir = pattern;
    f.stored = Noise(kEntrySize);
    f.packed = Text(kEntrySize);
    qrpack::PackEntry root;
    root.directory = true;
    root.children.push_back(FileEntry("stored.bin", f.stored));
    root.children.push_back(FileEntry("packed.txt", f.packed));
    std::string archive, error;
    if (!qrpack::BuildArchive(root, {}, archive, error)) std::abort();
    WriteBytes(f.dir / "big.QRA", archive);
    fs::create_directories(f.dir / "plain");
    // The same stored bytes as a loose file, for the peer that reads them without the archive.
    WriteBytes(f.dir / "plain" / "stored.bin", f.stored);

    // The game's folder and its archive, in two directories.
    fs::create_directories(f.dir / "folder");
    fs::create_directories(f.dir / "archive");
    fs::copy(fs::path(QR_SOURCE_DIR) / "game" / "pote", f.dir / "folder" / "pote",
             fs::copy_options::recursive);
    qrpack::PackEntry pote;
    pote.directory = true;
    // Lists only the top level of pote, adding entries in the order the directory iterator yields
    // them.
    for (const fs::directory_entry& e : fs::directory_iterator(f.dir / "folder" / "pote"))
      pote.children.push_back(FileEntry(e.path().filename().string(), ReadBytes(e.path())));
    if (!qrpack::BuildArchive(pote, {}, archive, error)) std::abort();
    WriteBytes(f.dir / "archive" / "pote.QRA", archive);
    // At exit this calls Files() again, which returns the finished fixture, and removes the whole
    // temporary tree.
    std::atexit([] { fs::remove_all(Files().dir); });
    return f;
  }();
  return fixture;
}

// The paths ask for big/stored.bin, but only big.QRA exists under dir, so Open succeeds only if
// the stream functions find the entry inside the archive.
void ReadThroughStreams(benchmark::State& state, const fs::path& path, const std::string& expected) {
  std::string api = qr::platform::Utf8ToCp932(path.string());
  std::vector<char> buffer(kChunk);
  auto& streams = qr::file::Streams();
  for (auto _ : state) {
    qr::file::StreamHandle handle = streams.Open(api.c_str(), 0, 1, 0);
    if (!handle) {
      state.SkipWithError("open failed");
      break;
    }
    size_t total = 0, got;
    // Reads until Read returns 0; afterwards the buffer holds the last chunk read.
    while ((got = streams.Read(buffer.data(), 1, kChunk, handle)) > 0) {
      benchmark::DoNotOptimize(buffer.data());
      total += got;
    }
    streams.Close(handle);
    // Checks the total and the final chunk only: after 64 reads, total is 67,108,864 and the
    // buffer is compared with expected from offset 66,060,288.
    if (total != expected.size() || std::memcmp(buffer.data(), expected.data() + total - kChunk, kChunk) != 0)
      state.SkipWithError("wrong bytes");
  }
  // Throughput counts a full entry for each iteration, even one that ended with an error.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kEntrySize));
}

void BM_ArchiveStoredEntry(benchmark::State& state) {
  ReadThroughStreams(state, Files().dir / "big" / "stored.bin", Files().stored);
}
void BM_ArchivePackedEntry(benchmark::State& state) {
  ReadThroughStreams(state, Files().dir / "big" / "packed.txt", Files().packed);
}
void BM_PeerPlainFileThroughStreams(benchmark::State& state) {
  ReadThroughStreams(state, Files().dir / "plain" / "stored.bin", Files().stored);
}
void BM_PeerMemcpy(benchmark::State& state) {
  const std::string& source = Files().stored;
  std::vector<char> target(kEntrySize);
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), kEntrySize);
    benchmark::DoNotOptimize(target.data());
    // ClobberMemory keeps the copy from being dropped as a dead store.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kEntrySize));
}
// The unpackers alone, in memory: ours on the packed text, lz4 on the same text packed by lz4
// (its decompression is at its best on the safe call; the unchecked one is deprecated).
void BM_UnpackPackedTextInMemory(benchmark::State& state) {
  const std::string& text = Files().packed;
  std::string packed = qrpack::PackData(text.data(), text.size());
  std::vector<char> out(text.size());
  for (auto _ : state) {
    // Success is the unpacked length equalling the original; any other value counts as a failure.
    int64_t n = qr::file::UnpackArchiveData(packed.data(), packed.size(), out.data(), out.size());
    if (n != int64_t(text.size())) state.SkipWithError("unpack failed");
    benchmark::DoNotOptimize(out.data());
  }
  if (std::memcmp(out.data(), text.data(), text.size()) != 0) state.SkipWithError("wrong bytes");
  // Packed size over original size, so 0.25 would mean four to one.
  state.counters["packed_ratio"] = double(packed.size()) / double(text.size());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
void BM_PeerLz4DecompressText(benchmark::State& state) {
  const std::string& text = Files().packed;
  // LZ4_compressBound gives the worst-case packed size; packedSize is what was actually written.
  std::vector<char> packed(size_t(LZ4_compressBound(int(text.size()))));
  int packedSize = LZ4_compress_default(text.data(), packed.data(), int(text.size()), int(packed.size()));
  std::vector<char> out(text.size());
  for (auto _ : state) {
    // LZ4_decompress_safe returns the number of bytes written, or a negative value on error.
    int n = LZ4_decompress_safe(packed.data(), out.data(), packedSize, int(out.size()));
    if (n != int(text.size())) state.SkipWithError("lz4 failed");
    benchmark::DoNotOptimize(out.data());
  }
  if (std::memcmp(out.data(), text.data(), text.size()) != 0) state.SkipWithError("wrong bytes");
  state.counters["packed_ratio"] = double(packedSize) / double(text.size());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
// CPU time is measured here because the calling thread does all the unpacking.
BENCHMARK(BM_UnpackPackedTextInMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerLz4DecompressText)->Unit(benchmark::kMillisecond);

// Wall time: the archive's bytes are read by its file thread, not by the caller.
BENCHMARK(BM_ArchiveStoredEntry)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ArchivePackedEntry)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PeerPlainFileThroughStreams)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PeerMemcpy)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both start cases use the same seed and stop after the first frame; only the directory differs.
void StartToTitle(benchmark::State& state, const fs::path& directory) {
  potemaru::ReplayOptions options;
  options.directory = directory.string();
  options.seeded = true;
  options.seed = 7;
  options.frames = 0;  // the window closes after the first frame
  for (auto _ : state) {
    potemaru::ReplayResult result = potemaru::RunReplay(options);
    benchmark::DoNotOptimize(result.framesPlayed);
  }
}
// The "archive" directory holds only pote.QRA; the "folder" directory holds the copied pote
// folder.
void BM_GameStartFromArchive(benchmark::State& state) { StartToTitle(state, Files().dir / "archive"); }
void BM_GameStartFromFolder(benchmark::State& state) { StartToTitle(state, Files().dir / "folder"); }
// Each iteration is a whole game start, so MinTime 2.0 keeps timing for at least two seconds of
// starts.
BENCHMARK(BM_GameStartFromArchive)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_GameStartFromFolder)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

// Supplies main, which runs every benchmark registered above.
BENCHMARK_MAIN();
