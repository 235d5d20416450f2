// The hot rows of the blitters, 32-bit sources without brightness: plain copies, key-colour
// copies, and blending or adding by a per-pixel or constant alpha onto 32- or 16-bit rows. One plain
// C++ set is the reference; SSE2 and AVX2 sets do the same work on 4 and 8 pixels at a time and
// are chosen at run time. Pointers need no alignment.
#pragma once

#include <cstdint>
#include <cstring>

namespace qr::graphics {

// Pixel words read and written at any alignment.
inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline uint16_t Load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline void Store16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

// Where the alpha of each pixel comes from, and what is done with it. The alpha also takes the
// place of the source's alpha channel, so an A8R8G8B8 destination blends its alpha as well.
struct RowBlend {
  enum Operation : uint8_t {
    kOver,  // d + (s - d) * a / 255, rounded to nearest
    kAdd,   // min(255, d + s * a / 255), rounded to nearest
  };
  enum AlphaFrom : uint8_t {
    kTexel,           // a = the source's alpha
    kTexelTimesParam, // a = source alpha * param / 255
    kConstant,        // a = param
  };
  Operation operation = kOver;
  AlphaFrom alphaFrom = kTexel;
  uint8_t param = 255;
  bool keyed = false;  // pixels whose low 24 bits equal key leave the destination alone
  uint32_t key = 0;
};

struct RowKernels {
  const char* name;
  // d = s | orMask
  void (*copy)(uint8_t* dest, const uint8_t* source, int count, uint32_t orMask);
  // d = s | orMask where (s & 0xFFFFFF) != key
  void (*copyKeyed)(uint8_t* dest, const uint8_t* source, int count, uint32_t key,
                    uint32_t orMask);
  void (*blend)(uint8_t* dest, const uint8_t* source, int count, const RowBlend& how);
  // The same blends of a 32-bit source onto an R5G6B5 destination: each destination channel is
  // widened to eight bits (top bits repeated), blended, and cut back.
  void (*blend565)(uint8_t* dest, const uint8_t* source, int count, const RowBlend& how);
};

using RowBlendFunction = void (*)(uint8_t*, const uint8_t*, int, const RowBlend&);

// Pick<operation, alphaFrom, keyed>::f, the instantiation for these settings, as a Function.
template <typename Function, template <RowBlend::Operation, RowBlend::AlphaFrom, bool> class Pick>
Function PickRowBlend(const RowBlend& how) {
  using B = RowBlend;
  static const Function table[2][3][2] = {
      {{Pick<B::kOver, B::kTexel, false>::f, Pick<B::kOver, B::kTexel, true>::f},
       {Pick<B::kOver, B::kTexelTimesParam, false>::f, Pick<B::kOver, B::kTexelTimesParam, true>::f},
       {Pick<B::kOver, B::kConstant, false>::f, Pick<B::kOver, B::kConstant, true>::f}},
      {{Pick<B::kAdd, B::kTexel, false>::f, Pick<B::kAdd, B::kTexel, true>::f},
       {Pick<B::kAdd, B::kTexelTimesParam, false>::f, Pick<B::kAdd, B::kTexelTimesParam, true>::f},
       {Pick<B::kAdd, B::kConstant, false>::f, Pick<B::kAdd, B::kConstant, true>::f}},
  };
  return table[how.operation == B::kAdd][how.alphaFrom][how.keyed];
}

// Calls Pick<operation, alphaFrom, keyed>::f, the instantiation for these settings.
template <template <RowBlend::Operation, RowBlend::AlphaFrom, bool> class Pick>
void DispatchRowBlend(uint8_t* dest, const uint8_t* source, int count, const RowBlend& how) {
  PickRowBlend<RowBlendFunction, Pick>(how)(dest, source, count, how);
}

// Nearest texels of a 32-bit picture along a destination row, fetched as they are blended:
// sample i is pixel ((v + i * stepV) >> 18, (u + i * stepU) >> 18) of the picture, which every
// sample of the row lies inside; indexes (row * pitchPixels + column) fit 31 bits.
constexpr int kSampledRowFractionBits = 18;
struct SampledRow {
  const uint32_t* pixels;
  int pitchPixels;
  int32_t u, v, stepU, stepV;
};
using SampledBlendFunction = void (*)(uint8_t* dest, const SampledRow& row, int count, const RowBlend& how);
// The blend of the AVX2 set for these settings onto 32-bit or R5G6B5 rows, with its source
// gathered as it goes (the same arithmetic as the set's blend and blend565); null without AVX2.
SampledBlendFunction Avx2SampledBlend(bool dest565, const RowBlend& how);

const RowKernels& PlainRowKernels();
// Null where the processor (or the build) lacks the instructions.
const RowKernels* Sse2RowKernels();
const RowKernels* Avx2RowKernels();
// The fastest set this processor runs, unless a set was chosen below.
const RowKernels& ActiveRowKernels();
// Makes the blitters use this set (null: back to the fastest), so that tests and benchmarks can
// run every path.
void ChooseRowKernels(const RowKernels* kernels);

}  // namespace qr::graphics
