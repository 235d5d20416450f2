// The SoundConverter: the four recognisers in their order, refills by kind and seeking.
#include "sound/sound_converter.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>

#include "platform/platform.h"
#include "sound/mp3_frames.h"

namespace qr::sound {
namespace {

// The Vorbis buffer is sized to this, and ov_read is asked for no more than this per refill.
constexpr int32_t kVorbisBufferBytes = 4096;

// RIFF fields are little-endian. These helpers read them whatever the host's byte order is.
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// A short read counts as failure, so a truncated header rejects the file.
bool ReadExact(const file::StreamReader& r, void* out, size_t bytes) {
  // Plain files count elements and archive entries bytes; with an element size of 1 both agree.
  return r.Read(out, 1, bytes) == bytes;
}

// Leaves the reader at the start of the stream, where WalkWave and RecogniseMp3 begin reading.
// Returns -1 if the seek to the end fails.
int64_t StreamSize(const file::StreamReader& r) {
  if (r.Seek(0, file::kSeekEnd) != 0) return -1;
  int64_t size = r.Tell();
  r.Seek(0, file::kSeekSet);
  return size;
}

// The PCM formats the output can play: 8 or 16 bits, one or two channels, 1 to 192 kHz.
bool PlayablePcm(const platform::PcmFormat& f) {
  // For example, stereo 16-bit at 44100 Hz passes. Six channels, 24 bits, or 500 Hz do not.
  return (f.channels == 1 || f.channels == 2) && (f.bitsPerSample == 8 || f.bitsPerSample == 16) &&
         f.samplesPerSecond >= 1000 && f.samplesPerSecond <= 192000;
}

struct WaveChunks {
  platform::WaveFormat format;
  int64_t dataStart = 0, dataSize = 0;
};

// The RIFF walk shared by both WAVE recognisers: the fmt chunk, then chunks skipped (with their
// pad byte) up to "data". Sizes are checked against the stream; a data chunk that claims more
// than the file holds is cut to what is there.
bool WalkWave(const file::StreamReader& r, WaveChunks& out) {
  int64_t size = StreamSize(r);
  uint8_t head[12];
  if (size < 12 || !ReadExact(r, head, 12)) return false;
  if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) return false;
  uint8_t chunk[8];
  if (!ReadExact(r, chunk, 8) || std::memcmp(chunk, "fmt ", 4) != 0) return false;
  uint32_t fmtSize = Le32(chunk + 4);
  // The 20 is the 12-byte RIFF header plus the 8-byte fmt chunk header, so the whole fmt body has
  // to lie inside the stream.
  if (fmtSize < 16 || fmtSize > 1024 || int64_t(20) + fmtSize > size) return false;
  std::vector<uint8_t> fmt(fmtSize);
  if (!ReadExact(r, fmt.data(), fmtSize)) return false;
  // A chunk with an odd size is followed by one pad byte.
  if (fmtSize & 1) r.Seek(1, file::kSeekCurrent);
  platform::WaveFormat& f = out.format;
  f.formatTag = Le16(&fmt[0]);
  f.channels = Le16(&fmt[2]);
  f.samplesPerSecond = Le32(&fmt[4]);
  f.averageBytesPerSecond = Le32(&fmt[8]);
  f.blockAlign = Le16(&fmt[12]);
  f.bitsPerSample = Le16(&fmt[14]);
  // These zero checks protect the divisions by channels and blockAlign further down.
  if (f.channels == 0 || f.blockAlign == 0 || f.samplesPerSecond == 0) return false;
  if (fmtSize == 16) {
    // A bare 16-byte fmt chunk takes its sample width from the block size. For example, blockAlign
    // 4 with 2 channels gives 16 bits.
    if (f.formatTag == platform::kWavePcm) f.bitsPerSample = uint16_t(f.blockAlign / f.channels * 8);
  } else if (fmtSize >= 18) {
    // The extra size field is limited to the bytes actually present. A field of 30 in a 20-byte
    // fmt chunk keeps 2 bytes.
    size_t extra = std::min<size_t>(Le16(&fmt[16]), fmtSize - 18);
    f.extra.assign(fmt.begin() + 18, fmt.begin() + 18 + long(extra));
  }
  for (;;) {
    if (!ReadExact(r, chunk, 8)) return false;
    int64_t at = r.Tell();
    uint32_t bytes = Le32(chunk + 4);
    if (std::memcmp(chunk, "data", 4) == 0) {
      out.dataStart = at;
      // For example, a data chunk claiming 1000 bytes with 600 left in the file keeps 600.
      out.dataSize = std::min<int64_t>(bytes, size - at);
      return out.dataSize >= 0 && at <= INT32_MAX && out.dataSize <= INT32_MAX;
    }
    // The next chunk comes after the body and its pad byte. A 7-byte chunk moves 8 bytes. Reaching
    // the end of the stream before "data" fails the walk.
    int64_t next = at + int64_t(bytes) + (bytes & 1);
    if (next >= size || next > INT32_MAX) return false;
    if (r.Seek(int32_t(next), file::kSeekSet) != 0) return false;
  }
}

bool RecognisePcmWave(SoundConverter& c) {
  WaveChunks w;
  if (!WalkWave(c.reader, w) || w.format.formatTag != platform::kWavePcm) return false;
  c.format = {w.format.channels, int(w.format.samplesPerSecond), w.format.bitsPerSample};
  // The stored blockAlign must equal channels times bytes per sample. This keeps byte offsets and
  // sample counts consistent.
  if (!PlayablePcm(c.format) || c.format.BlockAlign() != w.format.blockAlign) return false;
  c.dataStart = int32_t(w.dataStart);
  // The data is trimmed to whole frames. For example, 1003 bytes with a block of 4 keeps 1000.
  c.dataSize = int32_t(w.dataSize - w.dataSize % w.format.blockAlign);
  // The buffer holds one second of sound. At 44100 Hz stereo 16-bit that is 176400 bytes.
  c.buffer.resize(size_t(c.format.samplesPerSecond) * size_t(c.format.BlockAlign()));
  c.kind = kConverterPcmWave;
  c.recogniser = "PCM WAVE";
  // Leaves the reader at the start of the data. PCM refills measure what has been consumed from
  // the reader's position.
  return c.reader.Seek(c.dataStart, file::kSeekSet) == 0;
}

// Works on partly opened state, so failure paths and CloseSoundConverter can both use it. The
// in-memory coded data is freed too.
void CloseStreams(SoundConverter& c) {
  auto* codec = platform::Current().codec;
  if (codec) {
    if (c.mainStream) codec->CloseConversion(c.mainStream);
    if (c.spareStream) codec->CloseConversion(c.spareStream);
  }
  c.mainStream = c.spareStream = nullptr;
  c.coded.clear();
  c.coded.shrink_to_fit();
}

// Both codec kinds: the target PCM format, the coded data in memory and the two conversions.
bool OpenCodecStreams(SoundConverter& c, int32_t capacity) {
  auto* codec = platform::Current().codec;
  platform::WaveFormat pcm;
  if (!codec || !codec->SuggestPcm(c.sourceFormat, pcm)) return false;
  c.format = {pcm.channels, int(pcm.samplesPerSecond), pcm.bitsPerSample};
  if (!PlayablePcm(c.format)) return false;
  c.mainStream = codec->OpenConversion(c.sourceFormat, pcm);
  // Two conversions start at the beginning of the data. The spare stays unused so that a backward
  // seek can switch to it instead of rewinding.
  c.spareStream = codec->OpenConversion(c.sourceFormat, pcm);
  if (!c.mainStream || !c.spareStream) {
    CloseStreams(c);
    return false;
  }
  // A block-based source converts whole blocks, so a piece holds at least one.
  c.pieceBytes = std::max<int32_t>(2048, c.sourceFormat.blockAlign);
  int32_t perSecond = int32_t(pcm.averageBytesPerSecond);
  // A capacity of 0 means one second of the suggested output. The capacity is then raised to at
  // least the estimated output of one piece.
  if (capacity == 0) capacity = perSecond;
  capacity = std::max<int32_t>(capacity, int32_t(c.mainStream->EstimateOutput(size_t(c.pieceBytes))));
  c.buffer.resize(size_t(capacity));
  c.sourcePosition = 0;
  c.kind = kConverterCodec;
  return true;
}

bool ReadCoded(SoundConverter& c) {
  // Copies the whole data chunk into memory and returns the reader to the start of the data.
  c.coded.resize(size_t(c.dataSize));
  if (c.reader.Seek(c.dataStart, file::kSeekSet) != 0) return false;
  if (c.dataSize && !ReadExact(c.reader, c.coded.data(), size_t(c.dataSize))) return false;
  return c.reader.Seek(c.dataStart, file::kSeekSet) == 0;
}

bool RecogniseCompressedWave(SoundConverter& c) {
  WaveChunks w;
  if (!WalkWave(c.reader, w) || w.format.formatTag == platform::kWavePcm) return false;
  c.sourceFormat = w.format;
  c.dataStart = int32_t(w.dataStart);
  c.dataSize = int32_t(w.dataSize);
  // A total of -1 means the sample count is unknown, so GetConvertedSize falls back to the codec's
  // estimate.
  c.totalSamples = -1;
  if (!ReadCoded(c) || !OpenCodecStreams(c, 0)) {
    CloseStreams(c);
    return false;
  }
  c.recogniser = "compressed WAVE";
  return true;
}

// Converts the byte count back to whole elements, so a partial element is dropped. A size of 0
// returns 0 before the division.
size_t VorbisRead(void* out, size_t size, size_t count, void* source) {
  auto* r = static_cast<file::StreamReader*>(source);
  if (size == 0) return 0;
  return r->Read(out, 1, size * count) / size;
}
int VorbisSeek(void* source, ogg_int64_t offset, int origin) {
  auto* r = static_cast<file::StreamReader*>(source);
  // The reader takes 32-bit offsets, so larger offsets are refused with -1.
  if (offset > INT32_MAX || offset < INT32_MIN) return -1;
  return r->Seek(int32_t(offset), origin);
}
// The reader belongs to the converter, so ov_clear must not close it.
int VorbisClose(void*) { return 0; }
long VorbisTell(void* source) { return static_cast<file::StreamReader*>(source)->Tell(); }

bool RecogniseVorbis(SoundConverter& c) {
  // The converter owns this through c.vorbis until CloseSoundConverter clears and deletes it. The
  // failure paths below free it themselves.
  auto* vf = new OggVorbis_File;
  ov_callbacks callbacks{VorbisRead, VorbisSeek, VorbisClose, VorbisTell};
  if (ov_open_callbacks(&c.reader, vf, nullptr, 0, callbacks) != 0) {
    delete vf;
    return false;
  }
  vorbis_info* info = ov_info(vf, -1);
  ogg_int64_t total = ov_pcm_total(vf, -1);
  // Vorbis output is always 16-bit, matching the word size of 2 passed to ov_read.
  c.format = {info ? info->channels : 0, info ? int(info->rate) : 0, 16};
  // The decoded byte length has to fit in 32 bits. At stereo 16-bit (4 bytes a frame) that allows
  // about 536 million frames.
  if (!info || !PlayablePcm(c.format) || total < 0 || total * c.format.BlockAlign() > INT32_MAX) {
    ov_clear(vf);
    delete vf;
    return false;
  }
  c.vorbis = vf;
  c.totalSamples = total;
  // For Vorbis, dataSize is the decoded PCM length, not a span of the file.
  c.dataSize = int32_t(total * c.format.BlockAlign());
  c.buffer.resize(kVorbisBufferBytes);
  c.kind = kConverterVorbis;
  c.recogniser = "Ogg Vorbis";
  return true;
}

bool RecogniseMp3(SoundConverter& c) {
  int64_t size = StreamSize(c.reader);
  // The whole file is read into memory, so files over 32 bits or of 128 bytes or less are rejected
  // before reading.
  if (size <= 128 || size > INT32_MAX) return false;
  std::vector<uint8_t> file(static_cast<size_t>(size));
  if (!ReadExact(c.reader, file.data(), file.size())) return false;
  Mp3Layout layout;
  if (!ScanMp3(file.data(), file.size(), layout)) return false;
  const MpegFrameHeader& first = layout.first;
  platform::WaveFormat& f = c.sourceFormat;
  f = platform::WaveFormat{};
  f.formatTag = platform::kWaveMpegLayer3;
  f.channels = uint16_t(first.channels);
  f.samplesPerSecond = uint32_t(first.sampleRate);
  // The bitrate is in kbit/s. For example, 128 gives 16000 bytes per second.
  f.averageBytesPerSecond = uint32_t(first.bitrate * 1000 / 8);
  // A block of 1 makes OpenCodecStreams use 2048-byte pieces.
  f.blockAlign = 1;
  f.bitsPerSample = 0;
  // The MPEG Layer-3 extra block: identifier, flags, block size, frames per block, codec delay.
  auto put16 = [&f](unsigned v) { f.extra.push_back(uint8_t(v)); f.extra.push_back(uint8_t(v >> 8)); };
  put16(1);
  f.extra.push_back(uint8_t(first.padding));
  f.extra.insert(f.extra.end(), 3, 0);
  put16(unsigned(first.frameBytes));
  put16(1);
  put16(700);
  c.dataStart = int32_t(layout.dataStart);
  c.dataSize = int32_t(layout.dataEnd - layout.dataStart);
  c.totalSamples = layout.totalSamples;
  // Only the frame data between the scanned bounds is kept. The whole-file copy is freed on
  // return.
  c.coded.assign(file.begin() + long(layout.dataStart), file.begin() + long(layout.dataEnd));
  platform::WaveFormat pcm;
  auto* codec = platform::Current().codec;
  if (!codec || !codec->SuggestPcm(f, pcm)) return false;
  // Four thirds of a second of output. For example, 176400 bytes per second gives 235200 bytes.
  if (!OpenCodecStreams(c, int32_t(pcm.averageBytesPerSecond * 4 / 3))) {
    CloseStreams(c);
    return false;
  }
  c.recogniser = "MP3";
  return true;
}

// One refill of the codec kinds: false at the end of the data.
bool RefillCodec(SoundConverter& c) {
  const size_t capacity = c.buffer.size();
  for (;;) {
    size_t used = 0, produced = 0;
    // The piece is the smaller of pieceBytes and what remains. At the end it is 0 and the source
    // is null, so the conversion can hand out what it still holds.
    size_t piece = size_t(std::min(c.pieceBytes, c.dataSize - c.sourcePosition));
    const uint8_t* source = piece ? c.coded.data() + c.sourcePosition : nullptr;
    // At the end of the source the conversion still hands out what it holds.
    if (!c.mainStream->Convert(source, piece, c.buffer.data(), capacity, &used, &produced))
      return false;
    c.sourcePosition += int32_t(used);
    if (produced) {
      c.bufferFilled = int32_t(produced);
      return true;
    }
    // A piece that only fed the decoder (a header frame) gives nothing yet; go on while the
    // source moves.
    if (used == 0) {
      // A call that neither used nor produced anything is treated as the end. The source is marked
      // as consumed so later refills give nothing.
      c.sourcePosition = c.dataSize;
      return false;
    }
  }
}

// Every kind starts from an empty buffer, so a false return leaves bufferFilled at 0.
bool Refill(SoundConverter& c) {
  c.bufferOffset = 0;
  c.bufferFilled = 0;
  switch (c.kind) {
    case kConverterPcmWave: {
      int32_t consumed = int32_t(c.reader.Tell()) - c.dataStart;
      int32_t left = c.dataSize - consumed;
      if (left <= 0) return false;
      // Never reads past the end of the data. With 1000 bytes left and a 176400-byte buffer, only
      // 1000 are read.
      size_t want = std::min<size_t>(c.buffer.size(), size_t(left));
      size_t got = c.reader.Read(c.buffer.data(), 1, want);
      c.bufferFilled = int32_t(got);
      return got > 0;
    }
    case kConverterCodec:
      return RefillCodec(c);
    case kConverterVorbis: {
      int stream = 0;
      // ov_read is asked for little-endian (0), 16-bit (2), signed (1) samples.
      long got = ov_read(c.vorbis, reinterpret_cast<char*>(c.buffer.data()), kVorbisBufferBytes, 0, 2, 1, &stream);
      if (got <= 0) return false;  // the end, or a decoding error, which ends the data too
      c.bufferFilled = int32_t(got);
      return true;
    }
  }
  return false;
}

}  // namespace

int OpenSoundConverter(SoundConverter& c, const file::StreamReader& reader) {
  c = SoundConverter{};
  c.reader = reader;
  // The order matters. Both WAVE recognisers use the same walk, split on the format tag. MP3 comes
  // last because it reads the whole file and scans for frames.
  bool (*recognisers[])(SoundConverter&) = {RecognisePcmWave, RecogniseCompressedWave,
                                            RecogniseVorbis, RecogniseMp3};
  bool accepted = false;
  for (auto recognise : recognisers) {
    c.reader.Seek(0, file::kSeekSet);
    if (recognise(c)) {
      accepted = true;
      break;
    }
    // A rejected attempt's partial state is discarded, but the reader is kept for the next
    // recogniser.
    file::StreamReader keep = c.reader;
    c = SoundConverter{};
    c.reader = keep;
  }
  if (!accepted) return -1;
  c.bufferFilled = c.bufferOffset = c.position = 0;
  c.open = 1;
  return 0;
}

// Once a refill fails, ended stays set and later calls return 0 until a seek clears it. For
// example, asking for 5000 bytes with 3000 buffered copies 3000, refills, then copies 2000.
int ConvertSound(SoundConverter& c, void* destination, int bytes) {
  if (!c.open) return -1;
  if (c.ended || bytes <= 0) return 0;
  auto* out = static_cast<uint8_t*>(destination);
  int copied = 0;
  while (copied < bytes) {
    if (c.bufferFilled == 0 && !Refill(c)) {
      c.ended = 1;
      break;
    }
    int n = std::min(c.bufferFilled, bytes - copied);
    std::memcpy(out + copied, c.buffer.data() + c.bufferOffset, size_t(n));
    c.bufferOffset += n;
    c.bufferFilled -= n;
    c.position += n;
    copied += n;
  }
  return copied;
}

void SeekSoundConverter(SoundConverter& c, int32_t sample) {
  if (!c.open) return;
  // Samples become bytes through the block size. The target is kept within 0 to INT32_MAX.
  int64_t target = int64_t(sample) * c.format.BlockAlign();
  if (target < 0) target = 0;
  if (target > INT32_MAX) target = INT32_MAX;
  // A target within 16 bytes of the current position does nothing, and ended is left as it is.
  if (std::abs(target - c.position) < 16) return;
  c.ended = 0;
  switch (c.kind) {
    case kConverterPcmWave:
      // A target past the data is held at its end. The next refill then finds nothing left.
      target = std::min<int64_t>(target, c.dataSize);
      c.reader.Seek(int32_t(c.dataStart + target), file::kSeekSet);
      c.position = int32_t(target);
      c.bufferFilled = c.bufferOffset = 0;
      return;
    case kConverterVorbis:
      ov_pcm_seek(c.vorbis, sample);
      c.position = int32_t(target);
      c.bufferFilled = c.bufferOffset = 0;
      return;
    case kConverterCodec:
      break;
  }
  // A forward target inside the buffered bytes is reached by skipping. For example, position 1000
  // with 500 buffered and target 1200 moves the offset by 200 and leaves 300.
  if (target >= c.position && target - c.position < c.bufferFilled) {
    int32_t skip = int32_t(target - c.position);
    c.bufferOffset += skip;
    c.bufferFilled -= skip;
    c.position = int32_t(target);
    return;
  }
  // Going back restarts from the start of the data. The main conversion has already moved past it
  // and cannot return.
  if (target < c.position) {
    // The spare conversion stands at the start of the data: it becomes the main one, and a
    // fresh spare is opened.
    std::swap(c.mainStream, c.spareStream);
    auto* codec = platform::Current().codec;
    codec->CloseConversion(c.spareStream);
    platform::WaveFormat pcm;
    codec->SuggestPcm(c.sourceFormat, pcm);
    c.spareStream = codec->OpenConversion(c.sourceFormat, pcm);
    c.sourcePosition = 0;
    c.position = 0;
    c.bufferFilled = c.bufferOffset = 0;
  }
  // Whatever is still buffered counts as passed. Refills then run until the target falls inside
  // one of them.
  c.position += c.bufferFilled;
  c.bufferFilled = 0;
  for (;;) {
    if (!Refill(c)) {
      c.ended = 1;
      return;
    }
    // For example, position 4096 with 2048 filled and target 5000 starts at offset 904.
    if (target < c.position + c.bufferFilled) {
      int32_t skip = int32_t(target - c.position);
      c.bufferOffset = skip;
      c.bufferFilled -= skip;
      c.position = int32_t(target);
      return;
    }
    c.position += c.bufferFilled;
    c.bufferFilled = 0;
  }
}

int64_t GetConvertedSize(const SoundConverter& c) {
  switch (c.kind) {
    case kConverterPcmWave:
      return c.dataSize;
    case kConverterCodec:
      // MP3 gives an exact size from the frame scan. Other codec sources rely on the codec's
      // estimate.
      if (c.totalSamples >= 0) return c.totalSamples * c.format.BlockAlign();
      return int64_t(c.mainStream->EstimateOutput(size_t(c.dataSize)));
    case kConverterVorbis:
      // For Vorbis this can exceed what decodes. DecodeWholeSoundUnlessStopped trims the result to
      // what it actually got.
      return (c.totalSamples + 44100) * c.format.BlockAlign();
  }
  return 0;
}

int64_t SoundConverterFrames(const SoundConverter& c) {
  if (!c.open || c.format.BlockAlign() <= 0) return -1;
  switch (c.kind) {
    case kConverterPcmWave:
      // For PCM this is exact, because dataSize was trimmed to whole frames.
      return c.dataSize / c.format.BlockAlign();
    case kConverterVorbis:
      return c.totalSamples;
    default:
      return GetConvertedSize(c) / c.format.BlockAlign();
  }
}

void GetSoundConverterFormat(const SoundConverter& c, platform::PcmFormat& format) { format = c.format; }

int DecodeWholeSound(SoundConverter& c, platform::PcmFormat& format, std::vector<uint8_t>& pcm) {
  // A flag that is never set, so the decode runs to the end.
  const std::atomic<bool> never{false};
  return DecodeWholeSoundUnlessStopped(c, format, pcm, never);
}

int DecodeWholeSoundUnlessStopped(SoundConverter& c, platform::PcmFormat& format,
                                  std::vector<uint8_t>& pcm, const std::atomic<bool>& stop) {
  // Pieces small enough that a stop is seen within a few milliseconds.
  constexpr int kPieceBytes = 1 << 16;
  if (!c.open) return -1;
  int64_t size = GetConvertedSize(c);
  if (size < 0 || size > INT32_MAX) return -1;
  // The buffer is sized to the estimate up front and shrunk afterwards to what was decoded.
  pcm.assign(size_t(size), 0);
  SeekSoundConverter(c, 0);
  int got;
  // PCM is read straight from the file into the buffer, without going through the converter
  // buffer.
  if (c.kind == kConverterPcmWave) {
    c.reader.Seek(c.dataStart, file::kSeekSet);
    got = int(c.reader.Read(pcm.data(), 1, size_t(size)));
  } else {
    got = 0;
    while (got < int(size)) {
      if (stop.load(std::memory_order_relaxed)) return -1;
      int want = std::min(kPieceBytes, int(size) - got);
      int n = ConvertSound(c, pcm.data() + got, want);
      if (n < 0) return -1;
      got += n;
      // A short piece means the data has ended. The estimate may be larger than the real length.
      if (n < want) break;  // the end of the data
    }
  }
  if (got < 0) return -1;
  // A partial frame at the end is dropped. For example, 1003 bytes with a block of 4 keeps 1000.
  got -= got % c.format.BlockAlign();
  pcm.resize(size_t(got));
  format = c.format;
  return 0;
}

int CloseSoundConverter(SoundConverter& c) {
  // Closing a converter that is not open, including closing twice, returns -1.
  if (!c.open) return -1;
  CloseStreams(c);
  if (c.vorbis) {
    ov_clear(c.vorbis);
    delete c.vorbis;
    c.vorbis = nullptr;
  }
  c.buffer.clear();
  c.open = 0;
  return 0;
}

}  // namespace qr::sound
