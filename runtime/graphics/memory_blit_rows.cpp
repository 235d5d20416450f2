/*
 * Provides the plain C++ row kernels, which are the reference for the vector sets, and chooses
 * which set the blitters use. Each blend takes its settings at run time and branches once, through
 * PlainBlend, PlainBlendF and PlainBlendK, to one of twelve PlainBlendT instantiations (operation
 * by alpha source by key). As a result, the per-pixel loop tests no settings. The R5G6B5 blends
 * reach PlainBlend565T through DispatchRowBlend's table instead. ActiveRowKernels returns the set
 * given to ChooseRowKernels if there is one, and otherwise the fastest set, which is found once on
 * the first call.
 */
#include "graphics/memory_blit_rows.h"

#include <atomic>
#include <cstring>

#include "graphics/blend_tables.h"

namespace qr::graphics {

namespace {

void PlainCopy(uint8_t* dest, const uint8_t* source, int count, uint32_t orMask) {
  // With no bits to set, a memmove copies the row, which also tolerates source and destination
  // overlapping.
  if (orMask == 0) {
    std::memmove(dest, source, size_t(count) * 4);
    return;
  }
  // For example, orMask 0xFF000000 turns 0x12345678 into 0xFF345678.
  for (int i = 0; i < count; ++i) Store32(dest + 4 * i, Load32(source + 4 * i) | orMask);
}

void PlainCopyKeyed(uint8_t* dest, const uint8_t* source, int count, uint32_t key,
                    uint32_t orMask) {
  for (int i = 0; i < count; ++i) {
    const uint32_t s = Load32(source + 4 * i);
    // Only the colour bits are compared, so a key pixel matches whatever its alpha is. Matching
    // pixels leave the destination unwritten.
    if (((s ^ key) & 0x00FFFFFFu) != 0) Store32(dest + 4 * i, s | orMask);
  }
}

template <RowBlend::Operation kOp, RowBlend::AlphaFrom kFrom, bool kKeyed>
void PlainBlendT(uint8_t* dest, const uint8_t* source, int count, const RowBlend& how) {
  const BlendTables& t = Tables();
  for (int i = 0; i < count; ++i) {
    const uint32_t s = Load32(source + 4 * i);
    if (kKeyed && ((s ^ how.key) & 0x00FFFFFFu) == 0) continue;
    // a is the alpha used for this pixel. For kTexelTimesParam, the table gives the source alpha
    // times param over 255.
    uint32_t a = kFrom == RowBlend::kConstant ? how.param : s >> 24;
    if (kFrom == RowBlend::kTexelTimesParam) a = t.multiply[a][how.param];
    if (a == 0) continue;  // both operations leave the destination as it is
    const uint32_t d = Load32(dest + 4 * i);
    // The chosen alpha replaces the source's alpha byte, so the destination's alpha channel is
    // blended by the same rule as the colours.
    const uint32_t sa = (s & 0x00FFFFFFu) | a << 24;
    uint32_t out = 0;
    if (kOp == RowBlend::kOver) {
      // ProductRow(a) is indexed by the signed difference s - d (-255 to 255) and gives that
      // difference times a / 255, so dc + product stays within 0 to 255. For example, s 200, d 100
      // and a 128 give 100 * 128 / 255 ≈ 50.2, which rounds to 50, so the result is 150.
      const int16_t* product = ProductRow(int(a));
      for (int shift = 0; shift < 32; shift += 8) {
        const int sc = int((sa >> shift) & 255), dc = int((d >> shift) & 255);
        out |= uint32_t(dc + product[sc - dc]) << shift;
      }
    } else {
      const uint8_t* scale = t.multiply[a];
      for (int shift = 0; shift < 32; shift += 8) {
        // Adds the scaled source and clamps the sum. For example, d 200, s 100 and a 255 sum to
        // 300, and 255 is stored.
        const uint32_t sum = ((d >> shift) & 255) + scale[(sa >> shift) & 255];
        out |= (sum > 255 ? 255 : sum) << shift;
      }
    }
    Store32(dest + 4 * i, out);
  }
}

template <RowBlend::Operation kOp, RowBlend::AlphaFrom kFrom>
void PlainBlendK(uint8_t* dest, const uint8_t* source, int count, const RowBlend& how) {
  // These three levels turn the run-time settings into template arguments, so there is one branch
  // per call instead of per pixel.
  if (how.keyed)
    PlainBlendT<kOp, kFrom, true>(dest, source, count, how);
  else
    PlainBlendT<kOp, kFrom, false>(dest, source, count, how);
}

template <RowBlend::Operation kOp>
void PlainBlendF(uint8_t* dest, const uint8_t* source, int count, const RowBlend& how) {
  switch (how.alphaFrom) {
    case RowBlend::kTexel: return PlainBlendK<kOp, RowBlend::kTexel>(dest, source, count, how);
    case RowBlend::kTexelTimesParam:
      return PlainBlendK<kOp, RowBlend::kTexelTimesParam>(dest, source, count, how);
    default: return PlainBlendK<kOp, RowBlend::kConstant>(dest, source, count, how);
  }
}

void PlainBlend(uint8_t* dest, const uint8_t* source, int count, const RowBlend& how) {
  if (how.operation == RowBlend::kOver)
    PlainBlendF<RowBlend::kOver>(dest, source, count, how);
  else
    PlainBlendF<RowBlend::kAdd>(dest, source, count, how);
}

template <RowBlend::Operation kOp, RowBlend::AlphaFrom kFrom, bool kKeyed>
void PlainBlend565T(uint8_t* dest, const uint8_t* source, int count, const RowBlend& how) {
  const BlendTables& t = Tables();
  for (int i = 0; i < count; ++i) {
    const uint32_t s = Load32(source + 4 * i);
    // The key is compared against the source's colour bits, not the converted destination.
    if (kKeyed && ((s ^ how.key) & 0x00FFFFFFu) == 0) continue;
    uint32_t a = kFrom == RowBlend::kConstant ? how.param : s >> 24;
    if (kFrom == RowBlend::kTexelTimesParam) a = t.multiply[a][how.param];
    if (a == 0) continue;
    uint16_t stored;
    std::memcpy(&stored, dest + 2 * i, 2);
    // widen565 maps a stored R5G6B5 value to a word with eight bits per channel.
    const uint32_t d = t.widen565[stored];
    uint32_t out = 0;
    if (kOp == RowBlend::kOver) {
      const int16_t* product = ProductRow(int(a));
      // Only the three colour channels are blended. The destination has no alpha, and a already
      // holds the alpha, so the source's alpha byte is not needed.
      for (int shift = 0; shift < 24; shift += 8) {
        const int sc = int((s >> shift) & 255), dc = int((d >> shift) & 255);
        out |= uint32_t(dc + product[sc - dc]) << shift;
      }
    } else {
      const uint8_t* scale = t.multiply[a];
      for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t sum = ((d >> shift) & 255) + scale[(s >> shift) & 255];
        out |= (sum > 255 ? 255 : sum) << shift;
      }
    }
    // NarrowTo565 cuts the blended channels back to 5, 6 and 5 bits.
    stored = NarrowTo565(out);
    std::memcpy(dest + 2 * i, &stored, 2);
  }
}

// Gives DispatchRowBlend the Pick shape it expects, for the R5G6B5 blends.
template <RowBlend::Operation kOp, RowBlend::AlphaFrom kFrom, bool kKeyed>
struct PickPlain565 {
  static constexpr RowBlendFunction f = PlainBlend565T<kOp, kFrom, kKeyed>;
};

const RowKernels kPlain{"plain", PlainCopy, PlainCopyKeyed, PlainBlend, DispatchRowBlend<PickPlain565>};

}  // namespace

const RowKernels& PlainRowKernels() { return kPlain; }

namespace {

// The preference order is AVX2, then SSE2, then plain. The vector getters return null where their
// set cannot run.
const RowKernels* Fastest() {
  if (const RowKernels* k = Avx2RowKernels()) return k;
  if (const RowKernels* k = Sse2RowKernels()) return k;
  return &kPlain;
}

// Set by ChooseRowKernels; null means the fastest set is used.
std::atomic<const RowKernels*> chosen{nullptr};

}  // namespace

const RowKernels& ActiveRowKernels() {
  // The fastest set is found once, on the first call. Later calls only read the chosen pointer.
  static const RowKernels* fastest = Fastest();
  // Only the pointer itself is read, and no other data is published with it.
  const RowKernels* k = chosen.load(std::memory_order_relaxed);
  return k ? *k : *fastest;
}

void ChooseRowKernels(const RowKernels* kernels) { chosen.store(kernels, std::memory_order_relaxed); }

}  // namespace qr::graphics
