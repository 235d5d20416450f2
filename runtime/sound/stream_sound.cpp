// Streamed sounds: their entries, the six-second ring and its refill on every message pump.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/log.h"
#include "core/main_window.h"
#include "platform/platform.h"
#include "qr.h"
#include "sound/sound_decode_worker.h"
#include "sound/sound_state.h"

namespace qr::sound {
namespace {

// The record that owns the ring a streamed sound plays through (itself, or the one it shares).
SoundRecord* RingOwner(SoundRecord& r) {
  // Null when the shared owner's handle no longer resolves; every caller checks for that.
  if (r.sharedFrom == -1) return &r;
  return SoundTable().Get(r.sharedFrom);
}

// For a record that shares a ring, buffers[0] is a copy of the owner's, so this gives the same
// ring id.
platform::AudioBufferId Ring(SoundRecord& r) { return r.buffers[0].valid ? r.buffers[0].id : 0; }

bool RingPlaying(SoundRecord& r) {
  unsigned status = 0;
  return Ring(r) && Output().Status(Ring(r), &status) && (status & platform::kBufferPlaying);
}

int PlayPosition(SoundRecord& r) {
  uint32_t play = 0;
  Output().Positions(Ring(r), &play, nullptr);
  return int(play);
}

// Takes the ring for this sound. A play takes it from whoever has it; other operations give up
// when another sound uses it.
bool Claim(SoundRecord& r, int handle, bool forPlay) {
  // Whenever the ring passes to this handle, its `prepared` is cleared, because the ring holds
  // another sound's data. A play stops the current user and clears that user's `prepared` too, so
  // it refills on its own next play.
  SoundRecord* owner = RingOwner(r);
  if (!owner || !Ring(r)) return false;
  if (owner->inUseBy != -1 && owner->inUseBy != handle) {
    if (!forPlay) return false;
    int other = owner->inUseBy;
    if (SoundRecord* o = SoundTable().Get(other)) {
      StopStreamSound(*o, other);
      o->prepared = 0;  // the ring will hold this sound's data
    }
    r.prepared = 0;
  }
  if (owner->inUseBy != handle) r.prepared = 0;
  owner->inUseBy = handle;
  return true;
}

// The play cursor's advance is measured with wrap, so a ring of 1000 bytes with last position 900
// and position 100 adds 200. Nothing is counted while the ring is not playing.
void UpdatePlayed(SoundRecord& r) {
  if (!RingPlaying(r)) return;
  int p = PlayPosition(r);
  int moved = (p - r.lastPlayPos + r.ringSize) % r.ringSize;
  r.playedBytes += moved;
  r.heardBytes += moved;
  r.lastPlayPos = p;
}

// The first frame of an entry within the whole source (-1 when an earlier one cannot tell).
int64_t EntryStart(SoundRecord& r, int entry) {
  // Adds the frame counts of the entries before `entry`; one unknown count makes the result
  // unknown.
  int64_t start = 0;
  for (int i = 0; i < entry; ++i) {
    int64_t frames = SoundConverterFrames(r.entries[i].converter);
    if (frames < 0) return -1;
    start += frames;
  }
  return start;
}

// Notes that the ring, from `at` bytes on, holds the source from frame on (-1: silence); a run
// that only continues the last one is not noted again.
void NoteRun(SoundRecord& r, int64_t at, int64_t frame) {
  // A run is skipped when it only continues the last one: last at byte 0, frame 100, BlockAlign 4,
  // and a new note at byte 400, frame 200 gives 100 + 400/4 = 200, which matches. Consecutive
  // silence runs merge the same way, since -1 matches -1. A last run that covered no bytes is
  // replaced.
  if (!r.runs.empty()) {
    const SoundRecord::SourceRun& last = r.runs.back();
    int64_t continued = last.sourceFrame < 0 ? -1 : last.sourceFrame + (at - last.ringBytes) / r.format.BlockAlign();
    if (continued == frame) return;
    if (last.ringBytes == at) r.runs.pop_back();
  }
  // Runs wholly overwritten by the ring's wrap are of no more use.
  while (r.runs.size() > 1 && r.runs[1].ringBytes <= at - r.ringSize) r.runs.erase(r.runs.begin());
  r.runs.push_back({at, frame});
}

// The source frame the entry sequence stands at.
int64_t SequenceFrame(SoundRecord& r) {
  int64_t start = EntryStart(r, r.currentEntry);
  return start < 0 ? -1 : start + r.entryPos / r.format.BlockAlign();
}

// A non-negative distance even when `to` is behind `from`: from 900 to 100 in a ring of 1000 gives
// 200.
int Distance(int from, int to, int ring) { return ((to - from) % ring + ring) % ring; }

// The two seconds after the written data, where a play position means playback has overtaken
// the writing.
bool InUnsafeZone(SoundRecord& r, int p) {
  // At 44100 Hz, 16-bit stereo, perSecond is 176400 bytes, so the zone is the 352800 bytes after
  // writePos in a ring of 1058400.
  int perSecond = r.format.samplesPerSecond * r.format.BlockAlign();
  return Distance(r.writePos, p, r.ringSize) < 2 * perSecond;
}

// 8-bit PCM is unsigned with silence at 0x80; 16-bit is signed with silence at 0.
uint8_t SilenceByte(const SoundRecord& r) { return r.format.bitsPerSample == 8 ? 0x80 : 0; }

void SeekEntryToStart(StreamEntry& e) { SeekSoundConverter(e.converter, 0); }

// Decoded data of the entry sequence into out; the rest silence once the sequence has ended.
void FeedEntries(SoundRecord& r, uint8_t* out, int bytes, int writeStart) {
  // A run is noted at each step, so every entry change or repeat starts a new position run. With
  // kMaxStreamEntries 3, nine steps in a row giving no data end the sequence, which stops an
  // endless loop over empty entries that repeat forever or loop with playType 3.
  int done = 0;
  int idleSteps = 0;  // steps of the sequence that gave nothing: empty entries end the data
  while (done < bytes && !r.dataEnded) {
    NoteRun(r, r.writtenBytes + done, SequenceFrame(r));
    StreamEntry& e = r.entries[r.currentEntry];
    int got = ConvertSound(e.converter, out + done, bytes - done);
    if (got > 0) {
      done += got;
      r.entryPos += got;
      idleSteps = 0;
      if (done == bytes) break;
    } else if (++idleSteps > 2 * kMaxStreamEntries + 2) {
      r.dataEnded = 1;
      break;
    }
    // The entry has run out: the next step of the sequence.
    if (e.repeatCount == -1) {
      SeekEntryToStart(e);
      r.entryPos = 0;
      continue;
    }
    // `r.repeatCount` counts replays already made of the current entry: with e.repeatCount 2, the
    // counter reaches 1 and 2 and replays, then 3 moves on, so the entry plays three times.
    if (++r.repeatCount <= e.repeatCount) {
      SeekEntryToStart(e);
      r.entryPos = 0;
      continue;
    }
    r.repeatCount = 0;
    r.entryPos = 0;
    // Past the last entry the sequence wraps to entry 0; only playType 3 keeps playing, and every
    // other type ends the data there.
    if (++r.currentEntry >= r.streamEntryCount) {
      r.runThrough = 1;
      r.currentEntry = 0;
      if (r.playType != 3) {
        r.dataEnded = 1;
        break;
      }
    }
    SeekEntryToStart(r.entries[r.currentEntry]);
  }
  // `endWritePos` marks where the silence after the data begins in the ring, and `endPlayPos` is
  // the cursor at that moment. RefillStream compares both to find when playback has passed the
  // end.
  if (r.dataEnded && done < bytes) {
    r.endWritePos = (writeStart + done) % r.ringSize;
    r.endPlayPos = PlayPosition(r);
    NoteRun(r, r.writtenBytes + done, -1);
  }
  // Fills whatever the entries did not give with silence; when the data filled every byte, this
  // writes nothing.
  std::memset(out + done, SilenceByte(r), size_t(bytes - done));
}

// Writes bytes at writePos (data, or silence when silent) and moves writePos and guardPos on.
void WriteRing(SoundRecord& r, int bytes, bool silent) {
  // Trims to whole frames: with BlockAlign 4, 1001 bytes become 1000.
  int block = r.format.BlockAlign();
  bytes -= bytes % block;
  if (bytes <= 0) return;
  int perSecond = r.format.samplesPerSecond * block;
  void *part1 = nullptr, *part2 = nullptr;
  uint32_t bytes1 = 0, bytes2 = 0;
  // Decoding may take long (a slow source, a slow machine): it runs before the ring is locked,
  // and the lock only covers the copy.
  std::vector<uint8_t> data(size_t(bytes), SilenceByte(r));
  if (silent) NoteRun(r, r.writtenBytes, -1);
  else FeedEntries(r, data.data(), bytes, r.writePos);
  if (!Output().Lock(Ring(r), uint32_t(r.writePos), uint32_t(bytes), &part1, &bytes1, &part2, &bytes2))
    return;
  std::memcpy(part1, data.data(), bytes1);
  if (part2) std::memcpy(part2, data.data() + bytes1, bytes2);
  Output().Unlock(Ring(r), part1, bytes1, part2, bytes2);
  r.writtenBytes += bytes;
  r.writePos = (r.writePos + bytes) % r.ringSize;
  // The guard is four seconds behind the new writePos, wrapped into the ring.
  r.guardPos = r.writePos - 4 * perSecond;
  if (r.guardPos < 0) r.guardPos += r.ringSize;
}

// Acts on one of three states: draining after the data ended, not yet playing with the ring still
// unfilled, or playing and topping up.
void RefillStream(SoundRecord& r, int handle) {
  if (!r.streamed || !r.prepared || !Claim(r, handle, false)) return;
  UpdatePlayed(r);
  const int perSecond = r.format.samplesPerSecond * r.format.BlockAlign();
  if (r.dataEnded) {
    if (!RingPlaying(r)) return;
    int p = PlayPosition(r);
    // Both distances are taken from `endPlayPos`, so wrap is handled. With a ring of 1000, endPlay
    // 800 and endWrite 100, the end lies 300 on; a cursor at 150 is 350 on, so the ring stops.
    if (Distance(r.endPlayPos, p, r.ringSize) >= Distance(r.endPlayPos, r.endWritePos, r.ringSize)) {
      Output().Stop(Ring(r));
      r.dataEnded = 0;
      r.endWritePos = r.endPlayPos = 0;
      return;
    }
    // While draining, an eighth of a second of silence at a time keeps the ring from replaying old
    // data before the stop.
    if (!InUnsafeZone(r, p)) WriteRing(r, perSecond / 8, true);
    return;
  }
  if (!RingPlaying(r)) {
    // Only the first fill after PrepareStreamSound, which marks it with kRingNotFilled, writes
    // here; a stopped ring that is already filled is left alone.
    if (r.writePos != kRingNotFilled) return;
    r.writePos = 0;
    // The first fill is four seconds of the six-second ring, starting at byte 0.
    WriteRing(r, 4 * perSecond, false);
    r.writePos = 4 * perSecond % r.ringSize;
    r.guardPos = 0;
    return;
  }
  int p = PlayPosition(r);
  if (InUnsafeZone(r, p)) return;
  // `ahead` is the data already buffered, in 1/128 seconds, and 384 is three seconds. At perSecond
  // 176400 with 88200 bytes ahead, `ahead` is 64, so 176400·320/128 = 441000 bytes (2.5 s) are
  // written to bring it to three seconds. Above 383, an eighth of a second is added.
  int ahead = int(int64_t(Distance(p, r.writePos, r.ringSize)) * 128 / perSecond);
  int bytes = ahead > 383 ? perSecond / 8 : int(int64_t(perSecond) * (384 - ahead) / 128);
  WriteRing(r, bytes, false);
}

// The sequence goes back to its first entry, and `prepared` 0 makes the next prepare refill the
// ring from there.
void Rewind(SoundRecord& r) {
  r.currentEntry = r.repeatCount = r.entryPos = 0;
  r.playedBytes = 0;
  r.dataEnded = r.endWritePos = r.endPlayPos = 0;
  r.runThrough = 0;
  r.positionSet = 0;
  r.prepared = 0;  // the ring is filled again from the start
}

// Measures the size by seeking to the end, then reads it all from the start; an empty source
// succeeds with an empty image.
bool ReadAll(const file::StreamReader& reader, std::vector<uint8_t>& image) {
  if (reader.Seek(0, file::kSeekEnd) != 0) return false;
  int32_t size = reader.Tell();
  if (size < 0 || reader.Seek(0, file::kSeekSet) != 0) return false;
  image.resize(size_t(size));
  return size == 0 || reader.Read(image.data(), 1, size_t(size)) == size_t(size);
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& out, unsigned v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

// A RIFF WAVE image of decoded PCM, with the 18-byte format.
std::vector<uint8_t> WaveImage(const platform::PcmFormat& f, const std::vector<uint8_t>& pcm) {
  std::vector<uint8_t> out;
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  Put32(out, uint32_t(4 + 8 + 18 + 8 + pcm.size()));
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(out, 18);
  Put16(out, 1);
  Put16(out, unsigned(f.channels));
  Put32(out, uint32_t(f.samplesPerSecond));
  Put32(out, uint32_t(f.samplesPerSecond * f.BlockAlign()));
  Put16(out, unsigned(f.BlockAlign()));
  Put16(out, unsigned(f.bitsPerSample));
  Put16(out, 0);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  Put32(out, uint32_t(pcm.size()));
  out.insert(out.end(), pcm.begin(), pcm.end());
  return out;
}

// Opens the entry's converter over its own memory image.
bool OpenOverImage(StreamEntry& e) {
  // The reader reads e.image in place, so the image must not be resized or replaced while the
  // converter is open.
  if (!file::OpenMemoryReader(e.image.data(), e.image.size(), e.reader)) return false;
  e.ownsReader = true;
  return OpenSoundConverter(e.converter, e.reader) == 0;
}

// Type 3 reads through the caller's reader and reports `keepOpen` 0, so the reader must stay open.
// Type 2 keeps the whole file in memory and decodes it while playing. Other types are decoded at
// once into a PCM WAVE image.
bool OpenEntry(StreamEntry& e, const file::StreamReader& reader, int dataType, int* keepOpen) {
  reader.Seek(0, file::kSeekSet);
  if (dataType == 3) {
    e.reader = reader;
    if (OpenSoundConverter(e.converter, e.reader) != 0) {
      qr::core::WriteOwnLog("音声データのオープンに失敗しました");
      return false;
    }
    if (keepOpen) *keepOpen = 0;
    return true;
  }
  if (keepOpen) *keepOpen = 1;
  if (!ReadAll(reader, e.image)) {
    qr::core::WriteOwnLog("音声データの読み込みに失敗しました");
    return false;
  }
  if (dataType == 2) {
    if (!OpenOverImage(e)) {
      qr::core::WriteOwnLog("音声データのオープンに失敗しました");
      return false;
    }
    return true;
  }
  // Decoded now: the entry plays the PCM from a WAVE image in memory.
  file::StreamReader source;
  SoundConverter whole;
  if (!file::OpenMemoryReader(e.image.data(), e.image.size(), source)) return false;
  if (OpenSoundConverter(whole, source) != 0) {
    source.Close();
    qr::core::WriteOwnLog("音声データのオープンに失敗しました");
    return false;
  }
  platform::PcmFormat format;
  std::vector<uint8_t> pcm;
  int decoded = DecodeWholeSound(whole, format, pcm);
  CloseSoundConverter(whole);
  source.Close();
  if (decoded != 0) {
    qr::core::WriteOwnLog("音声データの変換に失敗しました");
    return false;
  }
  e.image = WaveImage(format, pcm);
  if (!OpenOverImage(e)) {
    qr::core::WriteOwnLog("音声データの変換に失敗しました");
    return false;
  }
  return true;
}

void CloseEntry(StreamEntry& e) {
  CloseSoundConverter(e.converter);
  if (e.ownsReader && e.reader.ops) e.reader.Close();
  e = StreamEntry{};
}

}  // namespace

int AddSreamSound(const file::StreamReader& reader, int repeatCount, int handle, int dataType,
                  int* keepOpen, int shareWith) {
  // The pending decode is finished first, since finishing it can fill this record's buffers or
  // delete the handle.
  if (Sound().started) FinishSoundDecode(handle);  // a sound still decoding is made whole first
  SoundRecord* r = Sound().started ? SoundTable().Get(handle) : nullptr;
  if (!r) return -1;
  if (r->streamEntryCount > 0 && !r->streamed)
    return qr::core::WriteOwnLog("ストリーム風サウンドではないサウンドデータが渡されました in AddSreamSound\n");
  // Entries cannot be added while the ring plays.
  if (r->streamEntryCount > 0 && RingPlaying(*r))
    return qr::core::WriteOwnLog("既に再生中のストリームサウンドデータにデータを追加しようとしました\n");
  if (r->streamEntryCount >= kMaxStreamEntries)
    return qr::core::WriteOwnLog("ストリーム風サウンドの制御データ領域がいっぱいです\n");
  StreamEntry& e = r->entries[r->streamEntryCount];
  e = StreamEntry{};
  if (!OpenEntry(e, reader, dataType, keepOpen)) {
    if (e.ownsReader && e.reader.ops) e.reader.Close();
    e = StreamEntry{};
    return -1;
  }
  e.dataType = dataType;
  const platform::PcmFormat& format = e.converter.format;
  // The first entry fixes the format. It shares another sound's ring only when that sound is
  // streamed, owns its ring (not itself a sharer) and has the same format; otherwise the sound
  // gets its own ring and holds it.
  if (r->streamEntryCount == 0) {
    r->format = format;
    SoundRecord* other = shareWith == handle ? nullptr : SoundTable().Get(shareWith);
    if (other && other->streamed && other->sharedFrom == -1 && other->format == format) {
      r->streamed = 1;
      r->bufferCount = 1;
      r->buffers[0] = other->buffers[0];
      r->ringSize = other->ringSize;
      if (!r->inStreamList) {
        core::AddHandleList(Sound().streamHead, r->streamNode, handle, r);
        r->inStreamList = 1;
      }
      r->sharedFrom = shareWith;
      ++other->shareCount;
    } else {
      CreateSoundBuffers(handle, format, nullptr, 1, 1);
      r->sharedFrom = -1;
      r->inUseBy = handle;
    }
  } else if (!(format == r->format)) {
    CloseEntry(e);
    return qr::core::WriteOwnLog("フォーマットの違う音声データは同時に使うことは出来ません");
  }
  e.repeatCount = repeatCount;
  ++r->streamEntryCount;
  // Recomputed over every entry: converted bytes divided by BlockAlign.
  r->totalSamples = 0;
  for (int i = 0; i < r->streamEntryCount; ++i)
    r->totalSamples += GetConvertedSize(r->entries[i].converter) / r->format.BlockAlign();
  return 0;
}

int AddStreamSoundFile(const char* path, int repeatCount, int handle, int dataType, int shareWith) {
  file::StreamReader reader;
  if (!file::OpenFileReader(path, reader)) {
    qr::core::WriteOwnLogText("右記のＷＡＶファイルのロードに失敗しました：%s \n", path);
    return -1;
  }
  int keepOpen = 1;
  if (AddSreamSound(reader, repeatCount, handle, dataType, &keepOpen, shareWith) != 0) {
    qr::core::WriteOwnLogText("右記のＷＡＶファイルのセットアップに失敗しました：%s \n", path);
    reader.Close();
    return -1;
  }
  // `keepOpen` 0 means the entry reads through a copy of this file reader, so the entry takes it
  // over and closes it with the sound.
  if (keepOpen) {
    reader.Close();
  } else {
    SoundRecord* r = SoundTable().Get(handle);
    r->entries[r->streamEntryCount - 1].ownsReader = true;
  }
  return 0;
}

int AddStreamSoundMemory(const void* image, size_t size, int repeatCount, int handle,
                         int dataType, int shareWith) {
  file::StreamReader reader;
  if (!file::OpenMemoryReader(image, size, reader))
    return qr::core::WriteOwnLog("ＷＡＶファイルのストリームイメージハンドルの作成に失敗しました \n");
  // A type-3 entry would read the caller's memory after the call; type 2 copies the image into the
  // entry.
  if (dataType == 3) dataType = 2;  // the image may not outlive the call
  int keepOpen = 1;
  int result = AddSreamSound(reader, repeatCount, handle, dataType, &keepOpen, shareWith);
  reader.Close();
  if (result != 0) return qr::core::WriteOwnLog("ＷＡＶファイルのストリームイメージのセットアップに失敗しました \n");
  return 0;
}

// Returns 0 without doing anything when there is no ring work to do. Otherwise it rewinds the
// cursor, moves the converter to `entryPos`, marks the ring unfilled and clears the position runs,
// so the refill writes the first four seconds.
int PrepareStreamSound(int handle) {
  SoundRecord* r = Sound().started ? SoundTable().Get(handle) : nullptr;
  if (!r) return -1;
  if (!r->streamed || r->streamEntryCount == 0 || StreamSoundPlaying(*r, handle) ||
      !Claim(*r, handle, false) || r->prepared)
    return 0;
  Output().SetPosition(Ring(*r), 0);
  // `entryPos` is in bytes; dividing by BlockAlign gives the frame a stop or seek left the
  // sequence at.
  SeekSoundConverter(r->entries[r->currentEntry].converter, r->entryPos / r->format.BlockAlign());
  r->writePos = kRingNotFilled;
  r->guardPos = -1;
  r->dataEnded = r->endWritePos = r->endPlayPos = 0;
  r->lastPlayPos = 0;
  r->writtenBytes = r->heardBytes = 0;
  r->runs.clear();
  r->prepared = 1;
  RefillStream(*r, handle);
  return 0;
}

int ProcessStreamSounds() {
  SoundSystem& s = Sound();
  if (!s.started) return -1;
  // Walks from the head sentinel to the tail sentinel, refilling each streamed sound in the list.
  for (core::HandleListNode* node = s.streamHead.next; node && node != &s.streamTail; node = node->next)
    RefillStream(*static_cast<SoundRecord*>(node->data), node->handle);
  return 0;
}

bool StreamSoundPlaying(SoundRecord& r, int handle) {
  SoundRecord* owner = RingOwner(r);
  return owner && owner->inUseBy == handle && RingPlaying(r);
}

int PlayStreamSound(SoundRecord& r, int handle, int playType, int restart) {
  if (r.streamEntryCount == 0 || !Claim(r, handle, true)) return -1;
  if (!restart && StreamSoundPlaying(r, handle)) return 0;
  StopStreamSound(r, handle);
  // A change of bit 2 of playType after the sequence has run through, or a restart after anything
  // was played or seeked, starts again from the first entry.
  if (((playType & 2) != (r.playType & 2) && r.runThrough) ||
      (restart && (r.playedBytes != 0 || r.positionSet)))
    Rewind(r);
  r.playType = playType;
  PrepareStreamSound(handle);
  // UpdatePlayed counts from the cursor as it stands when play starts.
  r.lastPlayPos = PlayPosition(r);
  if (!Output().Play(Ring(r), true)) return -1;
  r.playStartTime = GetMillisecondCount();
  // playType 0 waits, pumping messages, until the sound stops, its handle disappears or the pump
  // returns non-zero.
  if (playType == 0) {
    auto& clock = *platform::Current().clock;
    for (;;) {
      if (core::PumpMessagesUnguarded() != 0) break;
      // Fetched again on each turn, since the pumped messages can delete the sound.
      SoundRecord* still = SoundTable().Get(handle);
      if (!still || !StreamSoundPlaying(*still, handle)) break;
      clock.Sleep(1);
    }
  }
  return 0;
}

// Does nothing while another sound holds the ring. A sharer gives the owner's ring back; the owner
// keeps `inUseBy`.
int StopStreamSound(SoundRecord& r, int handle) {
  UpdatePlayed(r);
  SoundRecord* owner = RingOwner(r);
  if (!owner || (owner->inUseBy != -1 && owner->inUseBy != handle)) return 0;
  if (owner != &r) owner->inUseBy = -1;
  if (RingPlaying(r)) Output().Stop(Ring(r));
  return 0;
}

int64_t StreamSoundLength(SoundRecord& r) { return EntryStart(r, r.streamEntryCount); }

// Before the ring is filled, the answer is the sequence's own frame. After that it adds the bytes
// played since the last UpdatePlayed and finds the last run starting at or before them. With runs
// {0, frame 0} and {400, silence} and BlockAlign 4, 300 bytes heard give frame 75, and 500 give
// the length.
int64_t StreamSoundPosition(SoundRecord& r, int handle) {
  if (!r.prepared || r.runs.empty()) return std::max<int64_t>(SequenceFrame(r), 0);
  int64_t heard = r.heardBytes;
  if (StreamSoundPlaying(r, handle)) heard += Distance(r.lastPlayPos, PlayPosition(r), r.ringSize);
  auto run = std::upper_bound(r.runs.begin(), r.runs.end(), heard,
                              [](int64_t at, const SoundRecord::SourceRun& x) { return at < x.ringBytes; });
  if (run != r.runs.begin()) --run;
  if (run->sourceFrame < 0) return std::max<int64_t>(StreamSoundLength(r), 0);  // the end
  return run->sourceFrame + (heard - run->ringBytes) / r.format.BlockAlign();
}

int SeekStreamSound(SoundRecord& r, int handle, int64_t frame) {
  int64_t length = StreamSoundLength(r);
  if (frame < 0 || r.streamEntryCount == 0 || (length >= 0 && frame >= length)) return -1;
  int entry = 0;
  int64_t start = 0;
  // Each entry but the last is skipped while the frame lies past it; the last entry, or one of
  // unknown length, takes the rest. With entries of 1000 and 500 frames, frame 1200 lands in entry
  // 1 at 200 frames.
  for (; entry + 1 < r.streamEntryCount; ++entry) {
    int64_t frames = SoundConverterFrames(r.entries[entry].converter);
    if (frames < 0 || frame < start + frames) break;
    start += frames;
  }
  bool playing = StreamSoundPlaying(r, handle);
  if (playing) StopStreamSound(r, handle);
  r.currentEntry = entry;
  r.repeatCount = 0;
  r.entryPos = int(int64_t(frame - start) * r.format.BlockAlign());
  r.dataEnded = r.endWritePos = r.endPlayPos = 0;
  r.positionSet = 1;
  // Only a sound that was playing is prepared and started again; a stopped one fills from the new
  // place on its next play.
  r.prepared = 0;  // the ring is filled again from the new place
  if (!playing) return 0;
  PrepareStreamSound(handle);
  r.lastPlayPos = PlayPosition(r);
  return Output().Play(Ring(r), true) ? 0 : -1;
}

}  // namespace qr::sound
