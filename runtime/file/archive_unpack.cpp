// The unpacker of packed archive entries. A packed entry is a 9-byte header (unpacked size,
// packed size including the header, escape byte) and a token stream:
//   any byte but the escape          the byte itself
//   escape, escape                   one escape byte
//   escape, c [, x], distance        a copy: e = c - 1 when c is above the escape, else c;
//                                    length (e >> 3 | x << 5 when bit 2 of e is set) + 4;
//                                    distance code e & 3: 0 one byte, 1 two, 2 three; + 1
// Nothing in the data is trusted: every read stays inside the token stream and every write
// inside the output.
#include <algorithm>
#include <cstring>

#include "file/archive_format.h"

namespace qr::file {
namespace {

// Copies `length` bytes from `distance` bytes back, as a byte-by-byte copy would: when the
// source overlaps the copy, the pattern of its last `distance` bytes repeats. `slack` bytes of
// the output follow the copy; later tokens write there, so a copy may spill up to 15 bytes into
// them.
inline void CopyMatch(unsigned char* to, size_t distance, size_t length, size_t slack) {
  const unsigned char* from = to - distance;
  if (distance >= 16 && slack >= 15) {
    // 16 bytes at a time: no step reads what it writes, since the distance is at least 16.
    for (size_t i = 0; i < length; i += 16) std::memcpy(to + i, from + i, 16);
  } else if (distance >= length) {
    std::memcpy(to, from, length);
  } else if (distance >= 8 && slack >= 7) {
    for (size_t i = 0; i < length; i += 8) std::memcpy(to + i, from + i, 8);
  } else {
    // A short pattern: lay it down once, then copy ever longer stretches of what is written,
    // each a whole number of periods long so the pattern keeps its phase.
    size_t done = 0;
    while (done < distance && done < length) {
      to[done] = from[done];
      ++done;
    }
    while (done < length) {
      size_t step = std::min(done - done % distance, length - done);
      std::memcpy(to + done, to, step);
      done += step;
    }
  }
}

}  // namespace

int64_t UnpackArchiveData(const void* packed, size_t available, void* destination,
                          size_t capacity) {
  const auto* in = static_cast<const unsigned char*>(packed);
  if (!in || available < kPackedHeaderSize) return -1;
  uint32_t unpackedSize = Load32(in);
  uint32_t packedSize = Load32(in + 4);
  if (packedSize < kPackedHeaderSize || packedSize > available) return -1;
  if (!destination) return int64_t(unpackedSize);
  if (unpackedSize > capacity) return -1;

  auto* out = static_cast<unsigned char*>(destination);
  const unsigned char escape = in[8];
  const unsigned char* at = in + kPackedHeaderSize;
  const unsigned char* const end = in + packedSize;
  size_t written = 0;
  while (at < end) {
    if (*at != escape) {
      // A run of literals reaches up to the next escape: one search, one bounds test, one copy.
      const void* next = std::memchr(at, escape, size_t(end - at));
      size_t run = next ? size_t(static_cast<const unsigned char*>(next) - at) : size_t(end - at);
      if (run > unpackedSize - written) return -1;
      std::memcpy(out + written, at, run);
      written += run;
      at += run;
      continue;
    }
    ++at;
    if (at >= end) return -1;  // an escape cut off by the end
    unsigned char c = *at++;
    if (c == escape) {
      if (written >= unpackedSize) return -1;
      out[written++] = escape;
      continue;
    }
    unsigned e = c > escape ? unsigned(c) - 1 : c;
    size_t length = e >> 3;
    if (e & 4) {
      if (at >= end) return -1;
      length |= size_t(*at++) << 5;
    }
    length += 4;
    size_t distance;
    switch (e & 3) {
      case 0:
        if (end - at < 1) return -1;
        distance = at[0];
        at += 1;
        break;
      case 1:
        if (end - at < 2) return -1;
        distance = Load16(at);
        at += 2;
        break;
      case 2:
        if (end - at < 3) return -1;
        distance = Load16(at) | (size_t(at[2]) << 16);
        at += 3;
        break;
      default:
        return -1;  // no packer writes code 3
    }
    distance += 1;
    if (distance > written || length > unpackedSize - written) return -1;
    CopyMatch(out + written, distance, length, unpackedSize - written - length);
    written += length;
  }
  return written == unpackedSize ? int64_t(unpackedSize) : -1;
}

}  // namespace qr::file
