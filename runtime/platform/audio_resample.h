// The mixer's inner loop: one voice's output frames, each read between two source frames by
// linear interpolation with the phase in 1/44,100 of a source frame, scaled by the voice's two
// gains and added into the interleaved stereo int32 mix. The plain loop here is the reference;
// the vector loops (audio_resample_x86.cpp) give the same sums, sample for sample.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qr::platform {

constexpr int kMixRate = 44100;

// The interpolation weight of a phase remainder, in 1/32,768: remainder × 32768 / 44100 by a
// multiply and a shift (a division per sample would cost more than the rest of the mix).
// At most 32,767, so (difference × weight) stays within 32 bits.
inline int32_t InterpolationWeight(uint32_t remainder) {
  return int32_t((uint64_t(remainder) * 779131u + (1u << 19)) >> 20);  // rounded
}

template <int Bits>
inline int32_t SourceSample(const uint8_t* data, size_t index) {
  if constexpr (Bits == 8) {
    return (int32_t(data[index]) - 128) * 256;
  } else {
    int16_t sample;  // little-endian, as the host
    std::memcpy(&sample, data + 2 * index, 2);
    return sample;
  }
}

// One output frame of a voice at frame + remainder / 44,100, between frame and next.
template <int Bits, int Channels>
inline void MixFrame(const uint8_t* data, uint32_t frame, uint32_t next, uint32_t remainder,
                     int32_t gainLeft, int32_t gainRight, int32_t* acc) {
  int32_t w = InterpolationWeight(remainder);
  int32_t l0 = SourceSample<Bits>(data, size_t(frame) * Channels);
  int32_t l1 = SourceSample<Bits>(data, size_t(next) * Channels);
  int32_t left = l0 + (((l1 - l0) * w) >> 15), right = left;
  if constexpr (Channels == 2) {
    int32_t r0 = SourceSample<Bits>(data, size_t(frame) * 2 + 1);
    int32_t r1 = SourceSample<Bits>(data, size_t(next) * 2 + 1);
    right = r0 + (((r1 - r0) * w) >> 15);
  }
  acc[0] += (left * gainLeft) >> 15;
  acc[1] += (right * gainRight) >> 15;
}

// Mixes count output frames into acc (2 × count sums). Output frame k reads source frames
// f and f + 1 counted from data, where f = (remainder + k × rate) / 44,100; the caller sees to it
// that every f + 1 lies below available (the frames from data to the end of the sound).
// remainder + count × rate stays below 2^32.
using ResampleRun = void (*)(const uint8_t* data, uint32_t available, uint32_t remainder,
                             uint32_t rate, int32_t gainLeft, int32_t gainRight, int32_t* acc,
                             size_t count);

template <int Bits, int Channels>
void PlainResampleRun(const uint8_t* data, uint32_t /*available*/, uint32_t remainder,
                      uint32_t rate, int32_t gainLeft, int32_t gainRight, int32_t* acc,
                      size_t count) {
  // The place from data on as one number, remainder + k × rate: the only step from one output
  // frame to the next is an addition, and the division by the constant rate is a multiplication.
  uint32_t place = remainder;
  for (size_t k = 0; k < count; ++k, place += rate) {
    uint32_t ahead = place / kMixRate;
    MixFrame<Bits, Channels>(data, ahead, ahead + 1, place - ahead * kMixRate, gainLeft,
                             gainRight, acc + 2 * k);
  }
}

// The vector loop for a sample format (8 or 16 bits, 1 or 2 channels), or null where the
// processor has none (it lacks AVX2, or is not x86).
ResampleRun VectorResampleRun(int bits, int channels);

}  // namespace qr::platform
