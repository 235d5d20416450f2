// The tracked allocator: every live block sits in one list, newest last, so that the dump at the
// end shows what was never freed and CheckMemory finds headers that were written over.
#include "core/memory.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "core/log.h"
#include "core/runtime_text.h"
#include "qr.h"

namespace qr::core {
namespace {

// The live blocks form a doubly linked list that hangs off head. tail is null while the list is
// empty. nextId is 16 bits, so ids wrap to 0 after 65535.
struct AllocatorState {
  BlockHeader head{};  // never handed out; the oldest block's previous
  BlockHeader* tail = nullptr;
  uint16_t nextId = 0;
  int64_t totalSize = 0;
  int blockCount = 0;
  MemorySettings settings;
  std::recursive_mutex lock;  // recursive: logging inside an operation may allocate
};

AllocatorState& State() {
  // Never destroyed: blocks may be freed from static destructors after main returns.
  static AllocatorState* state = new AllocatorState();
  return *state;
}

// Copies the header's leading bytes into its guard. Any later change to those bytes without a
// refresh makes GuardIntact fail, so each link change must be followed by a refresh. Null is
// ignored, so callers can pass a missing neighbour.
void RefreshGuard(BlockHeader* block) {
  if (block) std::memcpy(block->guard, block, sizeof block->guard);
}

bool GuardIntact(const BlockHeader* block) {
  return std::memcmp(block->guard, block, sizeof block->guard) == 0;
}

// The header sits directly before the caller's memory; this holds only for pointers from this
// allocator.
BlockHeader* HeaderOf(void* memory) {
  return reinterpret_cast<BlockHeader*>(static_cast<unsigned char*>(memory) - sizeof(BlockHeader));
}

void* MemoryOf(BlockHeader* block) {
  return reinterpret_cast<unsigned char*>(block) + sizeof(BlockHeader);
}

// Keeps at most the last 15 bytes of the path, zero-filled behind. For example,
// "runtime/core/memory.cpp" is stored as "core/memory.cpp". The line number is cut to 16 bits.
void FillSource(BlockHeader* block, const char* file, int line) {
  std::memset(block->file, 0, sizeof block->file);
  if (file) {
    size_t length = std::strlen(file);
    const char* tail = length > 15 ? file + (length - 15) : file;
    std::memcpy(block->file, tail, std::min<size_t>(length, 15));
  }
  block->line = uint16_t(line);
}

// Shows up to the first 16 bytes twice, first as characters, with control bytes and bytes of 128
// and above (negative as signed char) as '.', then in hex. For example, the 3 bytes 'a', 'b', '\n'
// give "ab." and "[61 62 0a]".
void WriteBlockLine(const char* prefix, const BlockHeader* block) {
  char text[512];
  // The prefix is the runtime's own message; the source file name is the caller's string.
  int n = std::snprintf(text, sizeof text,
                        "%s\tsize:%d(%.3fkb)  file:%s  line:%d  ID:%d  addr:%08llx  data:<", OwnText(prefix).c_str(),
                        int(block->size), block->size / 1024.0, block->file, int(block->line),
                        int(block->id),
                        static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(
                            MemoryOf(const_cast<BlockHeader*>(block)))));
  const unsigned char* data =
      static_cast<const unsigned char*>(MemoryOf(const_cast<BlockHeader*>(block)));
  uint32_t shown = block->size < 16 ? block->size : 16;
  for (uint32_t i = 0; i < shown; ++i)
    text[n++] = static_cast<signed char>(data[i]) < 32 ? '.' : char(data[i]);
  n += std::snprintf(text + n, sizeof text - size_t(n), "> [");
  for (uint32_t i = 0; i < shown; ++i) n += std::snprintf(text + n, sizeof text - size_t(n), "%02x ", data[i]);
  // The last character written (a space, or the '[' when nothing was shown) becomes "]\n".
  std::snprintf(text + n - 1, sizeof text - size_t(n - 1), "]\n");
  // Written with WriteLog, since the line carries the caller's own file name.
  WriteLog(text);
}

void WriteTotals() {
  AllocatorState& s = State();
  qr::core::WriteOwnLogFormat("\tTotal size:%d(%.3fkb)  Alloc num:%d", int(s.totalSize), s.totalSize / 1024.0,
                              s.blockCount);
}

// A negative watchedSize watches every size; otherwise only an exact size match is logged, unless
// logAll is set.
bool Watched(uint32_t size) {
  const MemorySettings& m = State().settings;
  return m.logAll || m.watchedSize < 0 || m.watchedSize == int64_t(size);
}

void AfterOperation(const char* prefix, const BlockHeader* block) {
  AllocatorState& s = State();
  if (Watched(block->size)) WriteBlockLine(prefix, block);
  if (s.settings.logTotals) WriteTotals();
}

}  // namespace

MemorySettings& Memory() { return State().settings; }

MemoryTotals CurrentMemoryTotals() {
  AllocatorState& s = State();
  std::lock_guard<std::recursive_mutex> lock(s.lock);
  return MemoryTotals{s.totalSize, s.blockCount, s.nextId};
}

}  // namespace qr::core

using namespace qr::core;

// The new block goes after the old tail, or after head when the list is empty. The old tail's
// guard is refreshed too, because its next link changed. On failure the list is dumped and
// checked, and null is returned.
void* AllocMemory(size_t size, const char* file, int line) {
  AllocatorState& s = State();
  std::lock_guard<std::recursive_mutex> lock(s.lock);
  if (s.settings.checkAlways) CheckMemory();
  // The size is kept in 32 bits and printed as a signed number: larger requests fail.
  void* raw = size <= 0x7FFFFFFFu - sizeof(BlockHeader) ? std::malloc(size + sizeof(BlockHeader)) : nullptr;
  if (!raw) {
    DumpMemory();
    CheckMemory();
    return nullptr;
  }
  auto* block = static_cast<BlockHeader*>(raw);
  std::memset(block, 0, sizeof *block);
  FillSource(block, file, line);
  block->id = s.nextId++;
  block->size = uint32_t(size);
  BlockHeader* oldTail = s.tail ? s.tail : &s.head;
  oldTail->next = block;
  block->previous = oldTail;
  block->next = nullptr;
  s.tail = block;
  RefreshGuard(block);
  RefreshGuard(oldTail);
  s.totalSize += int64_t(size);
  ++s.blockCount;
  AfterOperation("mem alloc  ", block);
  return MemoryOf(block);
}

void* AllocZeroMemory(size_t size, const char* file, int line) {
  void* memory = AllocMemory(size, file, line);
  if (memory) std::memset(memory, 0, size);
  return memory;
}

// A null pointer allocates. realloc may move the block; the neighbours are relinked through the
// moved header's own links, which realloc carried over. On failure the old block stays valid in
// the list.
void* ReallocMemory(void* memory, size_t size, const char* file, int line) {
  if (!memory) return AllocMemory(size, file, line);
  AllocatorState& s = State();
  std::lock_guard<std::recursive_mutex> lock(s.lock);
  BlockHeader* block = HeaderOf(memory);
  uint32_t oldSize = block->size;
  void* raw = size <= 0x7FFFFFFFu - sizeof(BlockHeader)
                  ? std::realloc(block, size + sizeof(BlockHeader))
                  : nullptr;
  if (!raw) {
    DumpMemory();
    return nullptr;
  }
  block = static_cast<BlockHeader*>(raw);
  // Grown bytes are zeroed; for example, growing from 10 to 24 bytes clears bytes 10 to 23.
  if (size > oldSize) std::memset(static_cast<unsigned char*>(MemoryOf(block)) + oldSize, 0, size - oldSize);
  FillSource(block, file, line);
  block->id = s.nextId++;
  block->previous->next = block;
  if (block->next)
    block->next->previous = block;
  else
    s.tail = block;
  s.totalSize += int64_t(size) - int64_t(oldSize);
  block->size = uint32_t(size);
  RefreshGuard(block);
  // The previous block (possibly head) and the next one now point at the new address, so their
  // guards are refreshed.
  RefreshGuard(block->previous);
  RefreshGuard(block->next);
  AfterOperation("mem realloc  ", block);
  if (s.settings.checkAlways) CheckMemory();
  return MemoryOf(block);
}

// Null is ignored. The guard is checked before anything is unlinked.
void FreeMemory(void* memory) {
  if (!memory) return;
  AllocatorState& s = State();
  std::lock_guard<std::recursive_mutex> lock(s.lock);
  BlockHeader* block = HeaderOf(memory);
  if (!GuardIntact(block)) {
    // Its links cannot be trusted: unlinking through them would corrupt other blocks. Report it
    // and leave it where it is.
    WriteBlockLine("以下のメモリ確保情報が破損しました", block);
    return;
  }
  s.totalSize -= block->size;
  --s.blockCount;
  if (s.settings.checkAlways) CheckMemory();
  block->previous->next = block->next;
  if (block->next)
    block->next->previous = block->previous;
  else
    s.tail = block->previous == &s.head ? nullptr : block->previous;
  RefreshGuard(block->previous);
  RefreshGuard(block->next);
  AfterOperation("mem free  ", block);
  // Freed only after AfterOperation, which reads the header.
  std::free(block);
}

// Walks from the newest block to the oldest and stops at the first damaged guard, which is logged
// and returns -1.
int CheckMemory() {
  AllocatorState& s = State();
  std::lock_guard<std::recursive_mutex> lock(s.lock);
  for (BlockHeader* block = s.tail; block && block != &s.head; block = block->previous) {
    if (!GuardIntact(block)) {
      WriteBlockLine("以下のメモリ確保情報が破損しました", block);
      return -1;
    }
  }
  return 0;
}

// Lists every live block, newest first, then the totals.
int DumpMemory() {
  AllocatorState& s = State();
  std::lock_guard<std::recursive_mutex> lock(s.lock);
  qr::core::WriteOwnLog("\n");
  qr::core::WriteOwnLog("Alloc memory dump\n");
  for (BlockHeader* block = s.tail; block && block != &s.head; block = block->previous)
    WriteBlockLine("", block);
  WriteTotals();
  qr::core::WriteOwnLog("\n");
  return 0;
}
