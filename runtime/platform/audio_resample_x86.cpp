// The resampler's vector loops for x86 with AVX2 (chosen at run time): eight output frames at a
// time, their source frames fetched by gathers, the interpolation done as one multiply-add of the
// sample pair (s0, s1) with the weight pair (32767 - w, w). Every step is exact integer arithmetic
// that gives what the plain loop gives.
#include "platform/audio_resample.h"

#if defined(__x86_64__)
#include <immintrin.h>

namespace qr::platform {
namespace {

#define QR_AVX2 __attribute__((target("avx2")))

// InterpolationWeight in 32-bit lanes. remainder × 779,131 needs 36 bits; written as
// 16 × (remainder × 48,695) + 11 × remainder, each part stays below 2^31, and
// (16a + b + 2^19) >> 20 == (a + ((b + 2^19) >> 4)) >> 16 because a is whole.
QR_AVX2 inline __m256i Weights(__m256i remainder) {
  __m256i a = _mm256_mullo_epi32(remainder, _mm256_set1_epi32(48695));
  __m256i b = _mm256_mullo_epi32(remainder, _mm256_set1_epi32(11));
  b = _mm256_srli_epi32(_mm256_add_epi32(b, _mm256_set1_epi32(1 << 19)), 4);
  return _mm256_srli_epi32(_mm256_add_epi32(a, b), 16);
}

// (32767 - w, w) as two int16s a lane, the partner of a sample pair (s0, s1).
QR_AVX2 inline __m256i WeightPairs(__m256i remainder) {
  __m256i w = Weights(remainder);
  return _mm256_or_si256(_mm256_sub_epi32(_mm256_set1_epi32(32767), w), _mm256_slli_epi32(w, 16));
}

// s0 + (((s1 - s0) × w) >> 15) for the pair (s0, s1) in each lane, written as
// (s0 × (32767 - w) + s1 × w + s0) >> 15: the same number, since s0 × 32768 is a multiple of
// 2^15, and every term fits a 16-bit multiply-add.
QR_AVX2 inline __m256i Interpolate(__m256i pairs, __m256i weightPairs) {
  __m256i first = _mm256_srai_epi32(_mm256_slli_epi32(pairs, 16), 16);
  return _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(pairs, weightPairs), first), 15);
}

// acc[0..7] += (frames × gains) >> 15, for four interleaved frames.
QR_AVX2 inline void Accumulate(int32_t* acc, __m256i frames, __m256i gains) {
  __m256i scaled = _mm256_srai_epi32(_mm256_mullo_epi32(frames, gains), 15);
  __m256i* at = reinterpret_cast<__m256i*>(acc);
  _mm256_storeu_si256(at, _mm256_add_epi32(_mm256_loadu_si256(at), scaled));
}

// Spreads eight per-frame lanes a and b into frames 0..3 and 4..7 as (a, b) pairs.
QR_AVX2 inline void Interleave(__m256i a, __m256i b, __m256i* first, __m256i* second) {
  __m256i low = _mm256_unpacklo_epi32(a, b), high = _mm256_unpackhi_epi32(a, b);
  *first = _mm256_permute2x128_si256(low, high, 0x20);
  *second = _mm256_permute2x128_si256(low, high, 0x31);
}

// The phase of eight consecutive output frames: the source frame each reads, counted from the
// run's first, and its remainder, stepped on by eight frames with one carry.
struct Phase {
  __m256i ahead, remainder, stepAhead, stepRemainder;

  QR_AVX2 Phase(uint32_t start, uint32_t rate) {
    alignas(32) uint32_t aheads[8], remainders[8];
    for (uint32_t k = 0; k < 8; ++k) {
      uint32_t place = start + k * rate;
      aheads[k] = place / kMixRate;
      remainders[k] = place % kMixRate;
    }
    ahead = _mm256_load_si256(reinterpret_cast<const __m256i*>(aheads));
    remainder = _mm256_load_si256(reinterpret_cast<const __m256i*>(remainders));
    stepAhead = _mm256_set1_epi32(int(8 * rate / kMixRate));
    stepRemainder = _mm256_set1_epi32(int(8 * rate % kMixRate));
  }
  QR_AVX2 void Next() {
    remainder = _mm256_add_epi32(remainder, stepRemainder);
    __m256i carry = _mm256_cmpgt_epi32(remainder, _mm256_set1_epi32(kMixRate - 1));  // -1 or 0
    remainder = _mm256_sub_epi32(remainder, _mm256_and_si256(carry, _mm256_set1_epi32(kMixRate)));
    ahead = _mm256_sub_epi32(_mm256_add_epi32(ahead, stepAhead), carry);
  }
  // The frame the last of the eight reads first (the largest).
  QR_AVX2 uint32_t LastAhead() const { return uint32_t(_mm256_extract_epi32(ahead, 7)); }
};

// The loop around a kernel that mixes eight frames: whole groups of eight while the kernel's
// reads stay inside the sound (margin: how far past f the kernel's loads reach), then the plain
// loop from where the groups stopped.
template <int Bits, int Channels, int Margin, typename Kernel>
QR_AVX2 inline void RunInEights(const uint8_t* data, uint32_t available, uint32_t remainder,
                                uint32_t rate, int32_t gainLeft, int32_t gainRight, int32_t* acc,
                                size_t count, Kernel kernel) {
  const __m256i gains = _mm256_setr_epi32(gainLeft, gainRight, gainLeft, gainRight, gainLeft,
                                          gainRight, gainLeft, gainRight);
  Phase phase(remainder, rate);
  size_t k = 0;
  for (; k + 8 <= count && phase.LastAhead() + Margin < available; k += 8) {
    kernel(data, phase, gains, acc + 2 * k);
    phase.Next();
  }
  if (k == count) return;
  uint32_t place = remainder + uint32_t(k) * rate;
  uint32_t ahead = place / kMixRate;
  PlainResampleRun<Bits, Channels>(data + size_t(ahead) * Channels * (Bits / 8),
                                   available - ahead, place % kMixRate, rate, gainLeft, gainRight,
                                   acc + 2 * k, count - k);
}

// At the output's own rate every output frame reads the next source frame at the same phase:
// plain loads of the frames from k and from k + 1 give the pairs, and the weight stays.
template <int Channels>
QR_AVX2 void Straight16(const uint8_t* data, uint32_t available, uint32_t remainder,
                        int32_t gainLeft, int32_t gainRight, int32_t* acc, size_t count) {
  const __m256i gains = _mm256_setr_epi32(gainLeft, gainRight, gainLeft, gainRight, gainLeft,
                                          gainRight, gainLeft, gainRight);
  const __m256i weights = WeightPairs(_mm256_set1_epi32(int(remainder)));
  const int16_t* samples = reinterpret_cast<const int16_t*>(data);
  size_t k = 0;
  // Eight frames read up to frame k + 8.
  for (; k + 8 <= count && k + 8 < available; k += 8) {
    const int16_t* at = samples + k * Channels;
    __m256i first, second;
    if constexpr (Channels == 1) {
      __m128i now = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
      __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
      __m256i pairs = _mm256_setr_m128i(_mm_unpacklo_epi16(now, next), _mm_unpackhi_epi16(now, next));
      __m256i value = Interpolate(pairs, weights);
      Interleave(value, value, &first, &second);
    } else {
      // (L[f], L[f + 1]) and (R[f], R[f + 1]) side by side: frames 0, 1 | 4, 5 and 2, 3 | 6, 7.
      __m256i now = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
      __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 2));
      __m256i low = Interpolate(_mm256_unpacklo_epi16(now, next), weights);
      __m256i high = Interpolate(_mm256_unpackhi_epi16(now, next), weights);
      first = _mm256_permute2x128_si256(low, high, 0x20);
      second = _mm256_permute2x128_si256(low, high, 0x31);
    }
    Accumulate(acc + 2 * k, first, gains);
    Accumulate(acc + 2 * k + 8, second, gains);
  }
  if (k < count)
    PlainResampleRun<16, Channels>(data + k * Channels * 2, available - uint32_t(k), remainder,
                                   kMixRate, gainLeft, gainRight, acc + 2 * k, count - k);
}

// Up to twice the output's rate, eight output frames read within 16 source frames of the first
// one's: two plain loads and a permute fetch them, cheaper than a gather.
constexpr uint32_t kWindowRate = 2 * kMixRate;

QR_AVX2 void Mono16(const uint8_t* data, uint32_t available, uint32_t remainder, uint32_t rate,
                    int32_t gainLeft, int32_t gainRight, int32_t* acc, size_t count) {
  if (rate == kMixRate)
    return Straight16<1>(data, available, remainder, gainLeft, gainRight, acc, count);
  if (rate <= kWindowRate) {
    // The pairs from the first frame b: (s[b + 2j], s[b + 2j + 1]) in one load, the odd ones
    // (s[b + 2j + 1], s[b + 2j + 2]) in another; frame b + d is pair d / 2 of the one d's
    // parity picks. The loads reach b + 16.
    return RunInEights<16, 1, 16>(
        data, available, remainder, rate, gainLeft, gainRight, acc, count,
        [](const uint8_t* d, const Phase& p, __m256i gains, int32_t* a) QR_AVX2 {
          int32_t first = _mm256_cvtsi256_si32(p.ahead);
          const int16_t* at = reinterpret_cast<const int16_t*>(d) + first;
          __m256i even = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
          __m256i odd = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 1));
          __m256i offset = _mm256_sub_epi32(p.ahead, _mm256_set1_epi32(first));
          __m256i index = _mm256_srli_epi32(offset, 1);
          __m256i pairs = _mm256_castps_si256(_mm256_blendv_ps(
              _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(even, index)),
              _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(odd, index)),
              _mm256_castsi256_ps(_mm256_slli_epi32(offset, 31))));
          __m256i value = Interpolate(pairs, WeightPairs(p.remainder));
          __m256i low, high;
          Interleave(value, value, &low, &high);
          Accumulate(a, low, gains);
          Accumulate(a + 8, high, gains);
        });
  }
  RunInEights<16, 1, 1>(data, available, remainder, rate, gainLeft, gainRight, acc, count,
                        [](const uint8_t* d, const Phase& p, __m256i gains, int32_t* a) QR_AVX2 {
                          // One 32-bit load at frame f holds the pair (s[f], s[f + 1]).
                          __m256i pairs = _mm256_i32gather_epi32(reinterpret_cast<const int*>(d), p.ahead, 2);
                          __m256i value = Interpolate(pairs, WeightPairs(p.remainder));
                          __m256i first, second;
                          Interleave(value, value, &first, &second);
                          Accumulate(a, first, gains);
                          Accumulate(a + 8, second, gains);
                        });
}

QR_AVX2 void Stereo16(const uint8_t* data, uint32_t available, uint32_t remainder, uint32_t rate,
                      int32_t gainLeft, int32_t gainRight, int32_t* acc, size_t count) {
  if (rate == kMixRate)
    return Straight16<2>(data, available, remainder, gainLeft, gainRight, acc, count);
  if (rate <= kWindowRate) {
    // Four output frames read within 8 frames of the first one's (b): one load of the frames
    // from b and a permute of the frame pair (b + d, b + d + 1) into each 64-bit lane. The loads
    // reach 8 frames past the fifth output frame's first.
    return RunInEights<16, 2, 8>(
        data, available, remainder, rate, gainLeft, gainRight, acc, count,
        [](const uint8_t* d, const Phase& p, __m256i gains, int32_t* a) QR_AVX2 {
          const __m256i pairsOf = _mm256_setr_epi8(
              0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15,
              0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15);
          const int32_t* frames = reinterpret_cast<const int32_t*>(d);
          int32_t first03 = _mm256_cvtsi256_si32(p.ahead);
          int32_t first47 = _mm256_extract_epi32(p.ahead, 4);
          __m256i firsts = _mm256_permutevar8x32_epi32(p.ahead, _mm256_setr_epi32(0, 0, 0, 0, 4, 4, 4, 4));
          __m256i offset = _mm256_sub_epi32(p.ahead, firsts);
          __m256i index03, index47;
          Interleave(offset, _mm256_add_epi32(offset, _mm256_set1_epi32(1)), &index03, &index47);
          __m256i w = WeightPairs(p.remainder), w03, w47;
          Interleave(w, w, &w03, &w47);
          __m256i f03 = _mm256_permutevar8x32_epi32(
              _mm256_loadu_si256(reinterpret_cast<const __m256i*>(frames + first03)), index03);
          __m256i f47 = _mm256_permutevar8x32_epi32(
              _mm256_loadu_si256(reinterpret_cast<const __m256i*>(frames + first47)), index47);
          Accumulate(a, Interpolate(_mm256_shuffle_epi8(f03, pairsOf), w03), gains);
          Accumulate(a + 8, Interpolate(_mm256_shuffle_epi8(f47, pairsOf), w47), gains);
        });
  }
  RunInEights<16, 2, 1>(data, available, remainder, rate, gainLeft, gainRight, acc, count,
                        [](const uint8_t* d, const Phase& p, __m256i gains, int32_t* a) QR_AVX2 {
                          // One 64-bit load at frame f holds (L[f], R[f], L[f + 1], R[f + 1]);
                          // reordered to the pairs (L[f], L[f + 1]) and (R[f], R[f + 1]).
                          const __m256i pairsOf = _mm256_setr_epi8(
                              0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15,
                              0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15);
                          const long long* base = reinterpret_cast<const long long*>(d);
                          __m256i w = WeightPairs(p.remainder), w03, w47;
                          Interleave(w, w, &w03, &w47);
                          __m256i f03 = _mm256_i32gather_epi64(base, _mm256_castsi256_si128(p.ahead), 4);
                          __m256i f47 = _mm256_i32gather_epi64(base, _mm256_extracti128_si256(p.ahead, 1), 4);
                          Accumulate(a, Interpolate(_mm256_shuffle_epi8(f03, pairsOf), w03), gains);
                          Accumulate(a + 8, Interpolate(_mm256_shuffle_epi8(f47, pairsOf), w47), gains);
                        });
}

// 8-bit samples are unsigned around 128: (b ^ 0x80) << 8 read as int16 is (b - 128) × 256.
QR_AVX2 void Mono8(const uint8_t* data, uint32_t available, uint32_t remainder, uint32_t rate,
                   int32_t gainLeft, int32_t gainRight, int32_t* acc, size_t count) {
  // A 32-bit load at frame f reaches f + 3.
  RunInEights<8, 1, 3>(data, available, remainder, rate, gainLeft, gainRight, acc, count,
                       [](const uint8_t* d, const Phase& p, __m256i gains, int32_t* a) QR_AVX2 {
                         const __m256i widen = _mm256_setr_epi8(
                             -128, 0, -128, 1, -128, 4, -128, 5, -128, 8, -128, 9, -128, 12, -128, 13,
                             -128, 0, -128, 1, -128, 4, -128, 5, -128, 8, -128, 9, -128, 12, -128, 13);
                         __m256i bytes = _mm256_i32gather_epi32(reinterpret_cast<const int*>(d), p.ahead, 1);
                         __m256i pairs = _mm256_xor_si256(_mm256_shuffle_epi8(bytes, widen),
                                                          _mm256_set1_epi32(int(0x80008000u)));
                         __m256i value = Interpolate(pairs, WeightPairs(p.remainder));
                         __m256i first, second;
                         Interleave(value, value, &first, &second);
                         Accumulate(a, first, gains);
                         Accumulate(a + 8, second, gains);
                       });
}

QR_AVX2 void Stereo8(const uint8_t* data, uint32_t available, uint32_t remainder, uint32_t rate,
                     int32_t gainLeft, int32_t gainRight, int32_t* acc, size_t count) {
  RunInEights<8, 2, 1>(data, available, remainder, rate, gainLeft, gainRight, acc, count,
                       [](const uint8_t* d, const Phase& p, __m256i gains, int32_t* a) QR_AVX2 {
                         // A 32-bit load at frame f holds (L[f], R[f], L[f + 1], R[f + 1]).
                         const __m256i lefts = _mm256_setr_epi8(
                             -128, 0, -128, 2, -128, 4, -128, 6, -128, 8, -128, 10, -128, 12, -128, 14,
                             -128, 0, -128, 2, -128, 4, -128, 6, -128, 8, -128, 10, -128, 12, -128, 14);
                         const __m256i rights = _mm256_setr_epi8(
                             -128, 1, -128, 3, -128, 5, -128, 7, -128, 9, -128, 11, -128, 13, -128, 15,
                             -128, 1, -128, 3, -128, 5, -128, 7, -128, 9, -128, 11, -128, 13, -128, 15);
                         const __m256i flip = _mm256_set1_epi32(int(0x80008000u));
                         __m256i bytes = _mm256_i32gather_epi32(reinterpret_cast<const int*>(d), p.ahead, 2);
                         __m256i w = WeightPairs(p.remainder);
                         __m256i left = Interpolate(_mm256_xor_si256(_mm256_shuffle_epi8(bytes, lefts), flip), w);
                         __m256i right = Interpolate(_mm256_xor_si256(_mm256_shuffle_epi8(bytes, rights), flip), w);
                         __m256i first, second;
                         Interleave(left, right, &first, &second);
                         Accumulate(a, first, gains);
                         Accumulate(a + 8, second, gains);
                       });
}

#undef QR_AVX2

}  // namespace

ResampleRun VectorResampleRun(int bits, int channels) {
  static const bool hasAvx2 = __builtin_cpu_supports("avx2");
  if (!hasAvx2) return nullptr;
  if (bits == 16) return channels == 2 ? &Stereo16 : &Mono16;
  if (bits == 8) return channels == 2 ? &Stereo8 : &Mono8;
  return nullptr;
}

}  // namespace qr::platform

#else

namespace qr::platform {
ResampleRun VectorResampleRun(int, int) { return nullptr; }
}  // namespace qr::platform

#endif
