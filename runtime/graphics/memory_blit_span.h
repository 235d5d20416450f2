// The shared core of the three blitters: a BlitPlan holds everything one draw decided (where
// each pixel's colour and alpha come from, the blend code, the destination depth), and DrawSpan
// draws a row of source pixels, laid out one after another in the source's own format, onto a
// row of destination pixels. The unscaled blitter hands it source rows directly; the stretched
// and triangle blitters gather their samples into a small buffer first.
#pragma once

#include <cstdint>

#include "graphics/memory_blit_rows.h"
#include "graphics/memory_image.h"

namespace qr::graphics {

// How the source's pixels are stored.
enum SourceLayout : uint8_t {
  kLayout565,        // R5G6B5 word
  kLayout565Alpha,   // R5G6B5 in bits 0-15, alpha in bits 16-23
  kLayoutXrgb,       // X8R8G8B8
  kLayoutArgb,       // A8R8G8B8
  kLayoutIndex,      // palette index
  kLayoutValue8,     // one byte for every channel
  kLayoutValue16,    // one word for every channel (its top byte counts)
};

// The longest span worked on at once (stack buffers).
constexpr int kSpanChunk = 64;

struct BlitPlan {
  bool drawsNothing = false;
  SourceLayout layout = kLayoutXrgb;
  int sourceBytes = 4;
  bool dest16 = false;
  int code = 0;           // 0-4, 10 or 11 (code 1 at parameter 255 becomes 0)
  bool keyTest = false;   // per pixel: key-coloured pixels are not drawn
  uint32_t key = 0;
  bool alphaChannel = false;   // the source's alpha channel drives the blend
  bool modulateAlpha = false;  // ... times the parameter
  uint8_t param = 0;
  uint8_t constAlpha = 255;    // the alpha of every pixel when the alpha channel does not count
  bool blendOver = false;      // code 0 blends by alpha (alpha channel or blend image)
  bool complement = false;     // code 10: the colour's complement
  bool bright = false;         // brightness is not white
  uint8_t brightR = 255, brightG = 255, brightB = 255;
  bool skipZero = true;        // alpha 0 leaves the destination alone (all but code 4)
  bool useBlendImage = false;
  bool alphaTest = false;      // pixels whose final alpha is 16 or less are not drawn
  const uint32_t* paletteArgb = nullptr;  // paletted sources: the colours as 0xFFRRGGBB
  // Set when a row kernel does the whole span (no blend image values).
  enum Fast : uint8_t {
    kNone,
    kCopy32, kCopyKeyed32, kBlend32,        // 32-bit source onto 32 bits
    kNarrowCopy, kBlend565,                 // 32-bit source onto R5G6B5
    kCopy16, kCopyKeyed16,                  // R5G6B5 onto R5G6B5
  } fast = kNone;
  RowBlend rowBlend;
  const RowKernels* kernels = nullptr;
};

// Decides the plan of a draw; false when the destination cannot be drawn on or the blend image
// is not usable. plan.drawsNothing may be set on success. palette: room for a paletted
// source's colours, which the plan then points to.
bool PlanBlit(const MemoryImage& dest, const MemoryImage& source, bool transparent,
              const MemoryImage* blendImage, const MemoryBlitState& state, BlitPlan* plan,
              uint32_t (&palette)[256]);

// The same plan for a stretch of pixels known to be opaque (an opaque run): no key test, full
// alpha.
BlitPlan OpaqueRunPlan(const BlitPlan& plan);

// The plan for samples the bilinear filter made: 0xAARRGGBB words (key-coloured texels with
// alpha 0, sources without alpha opaque). A key no longer marks whole pixels: as on the device,
// the filtered alpha passes an alpha test (above 16) and is blended by wherever the blend code
// uses alpha. blendMode: the program's blend code.
BlitPlan FilteredPlan(const BlitPlan& plan, int blendMode);

// count source pixels (source layout, contiguous) onto count destination pixels. blendValues:
// count bytes scaling the opacity, or null.
void DrawSpan(const BlitPlan& plan, const uint8_t* source, const uint8_t* blendValues,
              uint8_t* dest, int count);

// The blend image's values (0-255) of row y, columns x ... x + count - 1 of the view.
void ReadBlendValues(const MemoryImage& blendImage, int x, int y, int count, uint8_t* out);

// The blend image's value at one position of the view.
uint8_t BlendValueAt(const MemoryImage& blendImage, int x, int y);

// Collects sampled source pixels into a contiguous span: pixel i is (columns[i], row) of the
// view (columns as byte offsets within the row).
void GatherRow(const BlitPlan& plan, const uint8_t* sourceRow, const int* columnOffsets,
               int count, uint8_t* out);

// Where a view's top-left pixel lies in its data (column and row).
void ViewOrigin(const MemoryImage& view, int* x, int* y);

// The clip of the state cut to the destination view; false when empty.
bool ClipRectangle(const MemoryImage& dest, const MemoryBlitState& state, MemoryRect* clip);

// The start every blitter shares: the plan, and the clip cut to the destination. -1 when the
// draw is refused, 0 when it draws nothing, 1 when it goes on.
int StartBlit(const MemoryImage& dest, const MemoryImage& source, bool transparent,
              const MemoryImage* blendImage, const MemoryBlitState& state, BlitPlan* plan,
              uint32_t (&palette)[256], MemoryRect* clip);

}  // namespace qr::graphics
