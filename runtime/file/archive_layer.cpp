// Where the stream functions meet the archive layer: the built-in layer hands them the
// archives of the archive table.
#include "file/archive_layer.h"

#include <cstring>
#include <new>

#include "core/runtime_text.h"
#include "file/archive_table.h"
#include "qr.h"

namespace qr::file {

// A search and the archive whose reference it holds.
struct ArchiveSearch {
  ArchiveFind* find;
  int archive;
};

namespace {

const ArchiveLayerOps* installed = nullptr;

// An entry and the archive whose reference it holds.
struct LayerEntry {
  ArchiveEntryStream stream;
  int archive;
};

LayerEntry* AsLayerEntry(ArchiveEntryStream* entry) { return reinterpret_cast<LayerEntry*>(entry); }

int Resolve(const char* path, char* innerPath, size_t innerSize) {
  int slot = -1;
  std::string inner;
  if (ResolveArchivePath(path, &slot, nullptr, &inner) != 0) return -1;
  // Archives store Shift-JIS names: a UTF-8 game's name or pattern is looked up by its
  // Shift-JIS form.
  std::string stored;
  if (!core::GameToShiftJisName(inner, stored) || stored.size() >= innerSize) {
    ReleaseArchive(slot);
    return kClaimedButAbsent;
  }
  inner = stored;
  std::memcpy(innerPath, inner.c_str(), inner.size() + 1);
  return slot;
}

ArchiveEntryStream* LayerEntryOpen(int archive, const char* innerPath, int async) {
  OpenArchive* open = ArchiveInSlot(archive);
  if (!open) return nullptr;
  void* memory = AllocZeroMemory(sizeof(LayerEntry), __FILE__, __LINE__);
  if (!memory) return nullptr;
  auto* entry = new (memory) LayerEntry;
  entry->archive = archive;
  if (EntryOpen(&entry->stream, &open->state, innerPath, async) != 0) {
    FreeMemory(entry);
    return nullptr;
  }
  return reinterpret_cast<ArchiveEntryStream*>(entry);
}

int LayerEntryClose(ArchiveEntryStream* stream) {
  LayerEntry* entry = AsLayerEntry(stream);
  EntryClose(&entry->stream);
  ReleaseArchive(entry->archive);
  FreeMemory(entry);
  return 0;
}

int32_t LayerEntryTell(ArchiveEntryStream* s) { return EntryTell(&AsLayerEntry(s)->stream); }
int LayerEntrySeek(ArchiveEntryStream* s, int32_t offset, int origin) {
  return EntrySeek(&AsLayerEntry(s)->stream, offset, origin);
}
size_t LayerEntryRead(ArchiveEntryStream* s, void* buffer, size_t bytes) {
  return EntryRead(&AsLayerEntry(s)->stream, buffer, bytes);
}
int LayerEntryAtEnd(ArchiveEntryStream* s) { return EntryAtEnd(&AsLayerEntry(s)->stream); }
int LayerEntryIsIdle(ArchiveEntryStream* s) { return EntryIsIdle(&AsLayerEntry(s)->stream); }

// A found name leaves the archive as the game's string (its Shift-JIS form as UTF-8 for a UTF-8
// game). False when that form is too long for the record: such a name is passed over, as a
// search of a host folder passes over a name no record can hold.
bool GiveGameName(const FoundFile& stored, FoundFile* found) {
  FoundFile given = stored;
  if (core::Utf8Strings()) {
    std::string name = core::ShiftJisNameToGame(stored.name);
    if (name.size() >= sizeof given.name) return false;
    std::memcpy(given.name, name.c_str(), name.size() + 1);
  }
  if (found) *found = given;
  return true;
}

// The next match whose name the game can be given; -1 after the last one.
int NextGameName(ArchiveFind* find, FoundFile* found) {
  FoundFile stored;
  while (ArchiveFindNext(find, &stored) == 0)
    if (GiveGameName(stored, found)) return 0;
  return -1;
}

ArchiveSearch* LayerFindFirst(int archive, const char* innerPattern, FoundFile* found) {
  OpenArchive* open = ArchiveInSlot(archive);
  if (!open) return nullptr;
  FoundFile stored;
  ArchiveFind* find = ArchiveFindFirst(&open->state, innerPattern, &stored);
  if (!find) return nullptr;
  if (!GiveGameName(stored, found) && NextGameName(find, found) != 0) {
    ArchiveFindEnd(find);
    return nullptr;
  }
  auto* search =
      static_cast<ArchiveSearch*>(AllocZeroMemory(sizeof(ArchiveSearch), __FILE__, __LINE__));
  if (!search) {
    ArchiveFindEnd(find);
    return nullptr;
  }
  *search = ArchiveSearch{find, archive};
  return search;
}

int LayerFindNext(ArchiveSearch* search, FoundFile* found) { return NextGameName(search->find, found); }

void LayerFindEnd(ArchiveSearch* search) {
  ArchiveFindEnd(search->find);
  ReleaseArchive(search->archive);
  FreeMemory(search);
}

const ArchiveLayerOps kBuiltInLayer{
    ClearArchiveTable, CloseUnusedArchives, Resolve,         ReleaseArchive,
    LayerEntryOpen,    LayerEntryClose,     LayerEntryTell,  LayerEntrySeek,
    LayerEntryRead,    LayerEntryAtEnd,     LayerEntryIsIdle, LayerFindFirst,
    LayerFindNext,     LayerFindEnd,
};

}  // namespace

const ArchiveLayerOps* BuiltInArchiveLayer() { return &kBuiltInLayer; }

const ArchiveLayerOps* ArchiveLayer() { return installed ? installed : BuiltInArchiveLayer(); }

void InstallArchiveLayer(const ArchiveLayerOps* layer) { installed = layer; }

}  // namespace qr::file
