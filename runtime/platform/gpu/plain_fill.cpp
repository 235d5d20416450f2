/*
 * Decides whether a draw can take the plain span path, where every pixel shades to one colour
 * computed once, and maps the blend state to a span blend kind. FillPlainRectangle computes that
 * colour, alpha-tests it and hands it to the chosen span 256 pixels at a time. A false return
 * means nothing was drawn.
 */
#include "platform/gpu/plain_fill.h"

#include <algorithm>

#include "platform/gpu/spans.h"

namespace qr::platform::gpu {

// Only the listed factor and operation pairs get their own kind; every other blend falls to
// kSpanAny.
int SpanBlendKind(const Pipeline& p) {
  if (!p.blend) return kSpanNoBlend;
  const BlendFactor source = p.source, destination = p.destination;
  if (p.operation == BlendOperation::Add) {
    if (source == BlendFactor::SourceAlpha && destination == BlendFactor::InverseSourceAlpha) return kSpanOver;
    if (source == BlendFactor::SourceAlpha && destination == BlendFactor::One) return kSpanAdd;
    if (source == BlendFactor::Zero && destination == BlendFactor::SourceColor) return kSpanMultiply;
    if (source == BlendFactor::InverseDestinationColor && destination == BlendFactor::Zero) return kSpanInvert;
  }
  if (p.operation == BlendOperation::ReverseSubtract && source == BlendFactor::SourceAlpha &&
      destination == BlendFactor::One)
    return kSpanSubtract;
  return kSpanAny;
}

bool ShadesPlainColour(const Pipeline& p) {
  for (int i = 0; i < p.stageCount; ++i)
    if (p.stages[i].texture) return false;  // known before the levels are chosen
  return true;
}

bool FillPlainRectangle(const Pipeline& p, int x0, int y0, int x1, int y1, uint32_t diffuse, uint32_t specular) {
  if (p.depth || !ShadesPlainColour(p)) return false;
  const int kind = SpanTargetKind(p.target->Format());
  if (kind < 0) return false;
  // The rectangle is half-open, with x1 and y1 excluded, and is used as given, so it must lie
  // within the target.
  if (x0 >= x1 || y0 >= y1) return true;
  // Without a texture a stage samples white, whatever the coordinates.
  uint32_t white[kTextureStages];
  std::fill_n(white, kTextureStages, 0xFFFFFFFFu);
  const uint32_t colour = CombineStages(p, diffuse, specular, white);
  // Every pixel shares one colour, so a failed alpha test rejects the whole rectangle: nothing is
  // drawn, yet true is returned.
  if (p.alphaTest && !p.alphaPasses[colour >> 24]) return true;
  // The colour is final: the span takes it as a texel drawn as it is, the same for every row.
  const SpanFunction span = BestSpan(SpanCase{0, 0, SpanBlendKind(p), kind});
  constexpr int kChunk = 256;
  uint32_t source[kChunk];
  // sourceStep 0 makes every row read this one source. A 600-wide rectangle takes chunks of 256,
  // 256 and 88, none longer than the filled part.
  std::fill_n(source, std::min(kChunk, x1 - x0), colour);
  // Kinds 0 and 1 are 4-byte targets, and the others are 2 bytes.
  const size_t pixelBytes = kind <= 1 ? 4 : 2;
  for (int x = x0; x < x1; x += kChunk) {
    SpanRows rows;
    rows.source = source;
    rows.sourceStep = 0;
    rows.target = p.target->Row(y0) + size_t(x) * pixelBytes;
    rows.targetStep = p.target->Pitch();
    rows.width = std::min(kChunk, x1 - x);
    rows.rows = y1 - y0;
    rows.diffuse = diffuse;
    rows.specular = specular;
    span(p, rows);
  }
  return true;
}

}  // namespace qr::platform::gpu
