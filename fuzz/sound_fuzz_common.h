// What the sound harnesses share: a headless host (for its codec) and the converter run over a
// memory image to its end, with seeks to positions the input gives.
#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "file/stream_functions.h"
#include "platform/headless/headless_platform.h"
#include "sound/sound_converter.h"

namespace qr::sound::fuzzing {

inline void InstallHost() {
  static platform::HeadlessPlatform* host = [] {
    auto* h = new platform::HeadlessPlatform();
    platform::Install(&h->platform);
    file::FillStreamReaderTables();
    return h;
  }();
  (void)host;
}

// Sample positions to seek to, taken from the input's last eight bytes: the first as it stands
// (below zero, far past the end), the second inside the sound or up to half its length past the end.
struct SeekTargets {
  int32_t raw = 0, near = 0;
};

inline SeekTargets TargetsFrom(const uint8_t* data, size_t size, int64_t frames) {
  SeekTargets t;
  if (size < 8) return t;
  uint32_t a, b;
  std::memcpy(&a, data + size - 8, 4);
  std::memcpy(&b, data + size - 4, 4);
  t.raw = int32_t(a);
  int64_t span = frames > 0 ? std::min<int64_t>(frames + frames / 2 + 1, INT32_MAX) : 1 << 20;
  t.near = int32_t(b % uint64_t(span));
  return t;
}

// Converts a few pieces; a converter never hands out more than it was asked for.
inline void ConvertPieces(SoundConverter& converter, int pieces) {
  uint8_t piece[3000];
  for (int i = 0; i < pieces; ++i) {
    int got = ConvertSound(converter, piece, sizeof piece);
    if (got < 0 || got > int(sizeof piece)) __builtin_trap();
    if (got == 0) return;
  }
}

// Opens the converter over data; decodes it whole, then once more in pieces with seeks back,
// to positions the input chooses and past the end.
inline void RunConverter(const uint8_t* data, size_t size) {
  InstallHost();
  file::StreamReader reader;
  if (!file::OpenMemoryReader(data, size, reader)) return;
  SoundConverter converter;
  if (OpenSoundConverter(converter, reader) == 0) {
    platform::PcmFormat format;
    std::vector<uint8_t> pcm;
    DecodeWholeSound(converter, format, pcm);
    SeekSoundConverter(converter, 0);
    ConvertPieces(converter, 8);
    SeekSoundConverter(converter, 1);
    ConvertPieces(converter, 1);
    SeekTargets targets = TargetsFrom(data, size, SoundConverterFrames(converter));
    SeekSoundConverter(converter, targets.raw);
    ConvertPieces(converter, 2);
    SeekSoundConverter(converter, targets.near);
    ConvertPieces(converter, 4);
    SeekSoundConverter(converter, targets.near / 2);  // backwards, for the kinds that decode from the start
    ConvertPieces(converter, 2);
    SeekSoundConverter(converter, INT32_MAX);
    ConvertPieces(converter, 1);
    CloseSoundConverter(converter);
  }
  reader.Close();
}

}  // namespace qr::sound::fuzzing
