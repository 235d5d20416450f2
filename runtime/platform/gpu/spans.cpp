#include "platform/gpu/spans.h"

#include <algorithm>

#include "platform/gpu/span_pixels.h"
#include "platform/gpu/spans_x86.h"

namespace qr::platform::gpu {

namespace {

template <int C, int T, int B, int K>
void Plain(const Pipeline& p, const SpanRows& r) {
  const uint32_t* source = r.source;
  uint8_t* target = r.target;
  for (int row = 0; row < r.rows; ++row, source += r.sourceStep, target += r.targetStep)
    PlainSpan<C, T, B, K>(p, source, target, r.width, r.diffuse, r.specular, r.constantAlpha);
}

template <int C, int T, int B>
SpanFunction PlainTarget(int kind) {
  switch (kind) {
    case 0: return &Plain<C, T, B, 0>;
    case 1: return &Plain<C, T, B, 1>;
    case 2: return &Plain<C, T, B, 2>;
    default: return &Plain<C, T, B, 3>;
  }
}
template <int C, int T>
SpanFunction PlainBlend(int blend, int kind) {
  switch (blend) {
    case kSpanNoBlend: return PlainTarget<C, T, kSpanNoBlend>(kind);
    case kSpanOver: return PlainTarget<C, T, kSpanOver>(kind);
    case kSpanAdd: return PlainTarget<C, T, kSpanAdd>(kind);
    case kSpanSubtract: return PlainTarget<C, T, kSpanSubtract>(kind);
    case kSpanMultiply: return PlainTarget<C, T, kSpanMultiply>(kind);
    case kSpanInvert: return PlainTarget<C, T, kSpanInvert>(kind);
    default: return PlainTarget<C, T, kSpanAny>(kind);
  }
}
template <int C>
SpanFunction PlainTest(int test, int blend, int kind) {
  switch (test) {
    case 0: return PlainBlend<C, 0>(blend, kind);
    case 1: return PlainBlend<C, 1>(blend, kind);
    default: return PlainBlend<C, 2>(blend, kind);
  }
}
SpanFunction PlainSpanFor(const SpanCase& c) {
  switch (c.colour) {
    case 0: return PlainTest<0>(c.test, c.blend, c.target);
    case 1: return PlainTest<1>(c.test, c.blend, c.target);
    case 3: return PlainTest<3>(c.test, c.blend, c.target);
    default: return PlainTest<2>(c.test, c.blend, c.target);
  }
}

// A run of alpha 0 blended over an X8R8G8B8 target: the target as it was, its unused byte set.
void FillUnusedAlpha(const Pipeline&, const SpanRows& r) {
  uint8_t* target = r.target;
  for (int row = 0; row < r.rows; ++row, target += r.targetStep)
    for (int i = 0; i < r.width; ++i) target[size_t(i) * 4 + 3] = 0xFF;
}

bool Valid(const SpanCase& c) {
  return c.colour >= 0 && c.colour <= 3 && c.test >= 0 && c.test <= 2 && c.blend >= 0 && c.blend < kSpanBlendKinds &&
         c.target >= 0 && c.target <= 3;
}

}  // namespace

int SpanTargetKind(TextureFormat format) {
  switch (format) {
    case TextureFormat::X8R8G8B8: return 0;
    case TextureFormat::A8R8G8B8: return 1;
    case TextureFormat::R5G6B5: return 2;
    case TextureFormat::X1R5G5B5: return 3;
    default: return -1;
  }
}

bool HasAvx2Spans() { return x86::HasAvx2(); }

SpanFunction SpanFor(SpanInstructions set, const SpanCase& c) {
  if (!Valid(c)) return nullptr;
  switch (set) {
    case SpanInstructions::Plain: return PlainSpanFor(c);
    case SpanInstructions::Sse2: return x86::Sse2Span(c);
    case SpanInstructions::Avx2: return x86::HasAvx2() ? x86::Avx2Span(c) : nullptr;
  }
  return nullptr;
}

SpanFunction BestSpan(const SpanCase& c) {
  // Every case's choice, made once: [colour][test][blend][target].
  struct Table {
    SpanFunction best[4][3][kSpanBlendKinds][4];
    Table() {
      for (int colour = 0; colour < 4; ++colour)
        for (int test = 0; test < 3; ++test)
          for (int blend = 0; blend < kSpanBlendKinds; ++blend)
            for (int target = 0; target < 4; ++target) {
              const SpanCase c{colour, test, blend, target};
              SpanFunction f = SpanFor(SpanInstructions::Avx2, c);
              if (!f) f = SpanFor(SpanInstructions::Sse2, c);
              if (!f) f = SpanFor(SpanInstructions::Plain, c);
              best[colour][test][blend][target] = f;
            }
    }
  };
  static const Table table;
  if (!Valid(c)) return nullptr;
  return table.best[c.colour][c.test][c.blend][c.target];
}

SpanSpritesFunction SpanSpritesFor(SpanInstructions set, const SpanCase& c) {
  if (!Valid(c)) return nullptr;
  switch (set) {
    case SpanInstructions::Plain: return nullptr;
    case SpanInstructions::Sse2: return x86::Sse2Sprites(c);
    case SpanInstructions::Avx2: return x86::HasAvx2() ? x86::Avx2Sprites(c) : nullptr;
  }
  return nullptr;
}

SpanSpritesFunction BestSpanSprites(const SpanCase& c) {
  if (SpanSpritesFunction f = SpanSpritesFor(SpanInstructions::Avx2, c)) return f;
  return SpanSpritesFor(SpanInstructions::Sse2, c);
}

SpanSpritesFunction StretchSpritesFor(SpanInstructions set, int target) {
  if (target < 0 || target > 1) return nullptr;
  switch (set) {
    case SpanInstructions::Plain: return nullptr;
    case SpanInstructions::Sse2: return x86::Sse2StretchSprites(target);
    case SpanInstructions::Avx2: return x86::HasAvx2() ? x86::Avx2StretchSprites(target) : nullptr;
  }
  return nullptr;
}

SpanPlan PlanSpans(const Pipeline& p, const SpanCase& c, uint32_t constantAlpha, CpuSurface* texels) {
  SpanPlan plan;
  plan.whole = BestSpan(c);
  plan.sprites = BestSpanSprites(c);
  // Key-colour texels copied as they are: the stretches of opaque texels pass the test whole.
  if (plan.sprites && texels && c.colour == 0 && c.test == 1 && p.alphaAbove >= 0 && p.alphaAbove < 255)
    if ((plan.stretches = texels->OpaqueStretches())) {
      SpanSpritesFunction f = StretchSpritesFor(SpanInstructions::Avx2, c.target);
      plan.sprites = f ? f : StretchSpritesFor(SpanInstructions::Sse2, c.target);
    }
  // Runs pay where the texel's own alpha decides: a test or a blend, with the texel as it is or
  // tinted with its alpha kept. Added and taken away texels only need alpha 0 to stay 0, which
  // a tint's alpha keeps too.
  const bool alphaKept = c.colour == 0 || (c.colour == 3 && constantAlpha == 0xFF000000u);
  const bool additive = c.blend == kSpanAdd || c.blend == kSpanSubtract;
  if (!texels || c.target > 1 || c.test > 1) return plan;
  if (additive ? !(c.colour == 0 || c.colour == 3)
               : (!alphaKept || c.blend > kSpanOver || (c.test == 0 && c.blend == kSpanNoBlend)))
    return plan;
  plan.runs = texels->Runs();
  // Walking a row's runs costs about as much as blending 16 texels, or testing 64 (the vector
  // loops test eight texels in a handful of instructions): shorter runs are drawn whole.
  if (!plan.runs || plan.runs->meanLength < (c.blend ? kShortestMeanRun : 4 * kShortestMeanRun)) {
    plan.runs = nullptr;
    return plan;
  }
  plan.sprites = nullptr;  // rows go run by run
  plan.stretches = nullptr;
  const bool transparentPasses = c.test == 0 || p.alphaAbove < 0;
  const bool opaquePasses = c.test == 0 || p.alphaAbove < 255;
  // Alpha 255 blends over to the texel itself and passes or fails the test as a whole run; it
  // still adds or takes away, and a tint's alpha may fail the test, so those draw it whole.
  if (additive)
    plan.opaque = plan.whole;
  else if (opaquePasses)
    plan.opaque = BestSpan({c.colour, 0, 0, c.target});
  // Alpha 0 blends to the target as it is (with the unused byte of X8R8G8B8 set).
  if (transparentPasses) {
    if (c.blend == kSpanNoBlend)
      plan.transparent = plan.whole;
    else if (c.target == 0)
      plan.transparent = &FillUnusedAlpha;
  }
  return plan;
}

void DrawSpans(const SpanPlan& plan, const Pipeline& p, int texelX, int texelY, const SpanRows& rows) {
  if (!plan.runs) {
    plan.whole(p, rows);
    return;
  }
  const int end = texelX + rows.width;
  SpanRows piece = rows;
  piece.rows = 1;
  for (int row = 0; row < rows.rows; ++row) {
    const uint32_t* source = rows.source + size_t(row) * rows.sourceStep;
    uint8_t* target = rows.target + size_t(row) * rows.targetStep;
    const TexelRun* run = plan.runs->runs.data() + plan.runs->rowFirst[size_t(texelY + row)];
    while (run->end <= texelX) ++run;
    for (int x = texelX; x < end; ++run) {
      const int stop = std::min<int>(run->end, end);
      const SpanFunction f = run->kind == RunKind::Mixed    ? plan.whole
                             : run->kind == RunKind::Opaque ? plan.opaque
                                                            : plan.transparent;
      if (f) {
        piece.source = source + (x - texelX);
        piece.target = target + size_t(x - texelX) * 4;
        piece.width = stop - x;
        f(p, piece);
      }
      x = stop;
    }
  }
}

}  // namespace qr::platform::gpu
