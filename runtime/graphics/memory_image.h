// Memory images: the software renderer's pixel blocks. A MemoryImage is a view (a rectangle) onto
// a reference-counted MemoryImageData, so cells cut from one picture share its pixels. The screen,
// every graphic and the work images of string drawing are memory images when the runtime draws
// without the device.
#pragma once

#include <cstdint>

#include "image/base_image.h"

namespace qr::graphics {

constexpr uint32_t kMemoryImageValidMark = 0x12345678;

// What one pixel holds.
enum MemoryImageKind : int {
  kMemoryImageColour16 = 0,  // R5G6B5 (with alpha: a 32-bit word, alpha in bits 16-23)
  kMemoryImageColour32 = 1,  // X8R8G8B8 or A8R8G8B8
  kMemoryImageValue8 = 2,    // one byte serving as every channel
  kMemoryImageValue16 = 3,   // one 16-bit word serving as every channel
};

// Run table bytes: bits 6-7 the kind, bits 0-5 the length - 1 (runs of 1 to 64 pixels).
constexpr uint8_t kRunTransparent = 0x00;
constexpr uint8_t kRunOpaque = 0x40;
constexpr uint8_t kRunPartial = 0x80;
constexpr uint8_t kRunRowEnd = 0xC0;
constexpr int kRunMaxLength = 64;

struct MemoryImageData {
  int refCount;
  int width, height;
  int pitch;       // bytes per row
  int pitchShift;  // log2(pitch) when the pitch is a power of two, else -1
  int bytesPerPixel;
  image::ColorFormat format;
  uint32_t transparentColour;  // the key, in the image's own pixel format (an index when paletted)
  int kind;                    // MemoryImageKind
  bool paletted;
  bool hasAlpha;
  bool premultipliedValid;  // alphaPlane holds the pixels premultiplied by their alpha
  bool runTableValid;       // runTable describes the current pixels
  bool externalPixels;      // pixelBlock belongs to the creator
  uint32_t* palette;           // 256 entries in the image's layout, when paletted
  // The same colours in the layout of the screen's depth at upload time (R5G6B5 or X8R8G8B8);
  // one block with palette, freed with it.
  uint32_t* paletteForScreen;
  uint8_t* pixelBlock;         // pitch x height bytes
  uint8_t* alphaPlane;         // pitch x height bytes (premultiplied copy), or null
  uint8_t* runTable;           // (width + 5) x height bytes, rows one after another, or null
};

// All zero while not in use.
struct MemoryImage {
  uint32_t validMark;
  int width, height;
  uint8_t* pixels;      // the view's top-left pixel in the data's pixel block
  uint8_t* alphaPlane;  // the same place in the data's alpha plane, or null
  MemoryImageData* data;
};

// Run table row of image row y (the data's full width), or null without a table.
uint8_t* MemoryImageRunRow(const MemoryImageData& data, int y);

// pitch: bytes per row, or -1 for the row rounded up to 16 bytes (a given pitch smaller than a
// row is refused). externalPixels: a pixel block the creator keeps (pitch x height bytes), or
// null. 0 / -1 (the view is already valid, a size below 1, a block over 1 GiB, or the allocation
// failed).
int CreateMemoryImage(MemoryImage* view, int width, int height, int pitch,
                      uint32_t transparentColour, int kind, bool paletted, bool hasAlpha,
                      bool withWorkBuffers, uint8_t* externalPixels);
// A colour image without palette or alpha: 32-bit when use32 is 1, 16-bit when 0, and the
// screen's depth when -1. 0 / -1.
int CreateScreenMemoryImage(MemoryImage* view, int width, int height, int use32);
// The rectangle must lie inside the source with x, y >= 0; otherwise nothing happens (-1).
int DeriveMemoryImage(MemoryImage* view, const MemoryImage* source, int x, int y, int width,
                      int height);
bool IsMemoryImageValid(const MemoryImage* view);
// Ignores views that are not valid.
void ReleaseMemoryImage(MemoryImage* view);

struct MemoryRect {
  int left, top, right, bottom;  // right and bottom exclusive
};

// Stores value (1, 2 or 4 bytes by the pixel size) into the rectangle clipped to the view, or
// the whole view when rect is null; the run table and premultiplied copy become stale. Returns 0
// (-1 for an invalid view).
int ClearMemoryImage(MemoryImage* view, const MemoryRect* rect, uint32_t value);
// ConvertPixels from the source view (or its rectangle) to (x, y) of the destination, cut to
// both. 0 / -1 (nothing left, or formats that cannot be converted; kind 3 copies only to kind 3).
int CopyMemoryImage(MemoryImage* dest, const MemoryImage* source, const MemoryRect* sourceRect,
                    int x, int y);
// Uploads a rectangle of a decoded picture (and its alpha picture) to (x, y) of the view; the
// rectangle is cut to the picture and the view. keyToAlpha: pixels of keyColour (0xRRGGBB)
// become alpha 0 in images with alpha; single-value kinds take the red channel and skip those
// pixels instead. A paletted image takes the picture's palette (which must be a palette picture)
// and as its key the index of the first entry of keyColour (0 when none has it). A write that
// covers the whole image rebuilds the run table (and the premultiplied copy); a partial one
// marks them stale. 0 / -1 (nothing left after clipping, or formats that cannot be stored).
int ImageToMemoryImage(const image::BaseImage* picture, const image::BaseImage* alphaPicture,
                       MemoryImage* view, const MemoryRect& sourceRect, int x, int y,
                       bool keyToAlpha, uint32_t keyColour);
// Rebuilds the run table from the current pixels (kinds 0 and 1 with a table).
void RebuildRunTable(MemoryImageData* data);
// The pixel format of an image of this kind (the table of kinds above).
void MakeMemoryImageFormat(int kind, bool paletted, bool hasAlpha, image::ColorFormat* format);

// The draw settings the blitters follow (the graphics layer fills it from its DrawSettings).
struct MemoryBlitState {
  int blendMode = 0;               // blend codes 0-4, 10 and 11 draw; the others draw nothing
  int blendParam = 0;              // 0-255
  uint32_t brightness = 0xFFFFFF;  // 0xRRGGBB
  MemoryRect clip{0, 0, 0x7FFFFFFF, 0x7FFFFFFF};  // in destination coordinates
  bool bilinear = false;  // the triangle blitter blends the four texels around each sample
};

// Draws the whole source view with its top-left at (x, y) onto a kind-0 or kind-1 destination
// without palette (R5G6B5 or X8R8G8B8). transparent: honour the alpha channel, or for sources
// without one the key colour (pass false for a graphic whose key is not in use).
// blendImage (may be null, at least the source's size): its value at the source pixel's position
// scales that pixel's opacity. The value is the first byte of a kind-2 image, the top byte of a
// kind-3 one, the blue channel of a colour image. Code 0 then blends by that opacity; code 4,
// which ignores alpha, ignores the blend image too.
// The arithmetic of each blend code is the device's (see memory_blit_span.cpp). Returns 0 (draws
// outside the destination or the clip are cut off), -1 for invalid views, a destination that is
// paletted or of a single-value kind, or an unusable blend image.
int DrawMemoryImage(MemoryImage* dest, const MemoryImage* source, int x, int y, bool transparent,
                    const MemoryImage* blendImage, const MemoryBlitState& state);
// Scales the source onto (x1, y1)-(x2, y2), right and bottom exclusive, sampling the source
// pixel under each destination pixel's centre; a reversed rectangle mirrors in that direction.
// An empty rectangle draws nothing (0).
int DrawMemoryImageStretched(MemoryImage* dest, const MemoryImage* source, int x1, int y1, int x2,
                             int y2, bool transparent, const MemoryImage* blendImage,
                             const MemoryBlitState& state);
struct MemoryVertex {
  float x, y;  // destination position; pixel (i, j) covers [i, i + 1) x [j, j + 1)
  float u, v;  // source position in pixels of the view
};
// Fills the pixels whose centres lie inside the triangle (edges shared by two triangles are
// drawn once), sampling the source at the interpolated (u, v), clamped to the view. With
// state.bilinear every source blends the four texels around the sample as the device's linear
// filter does, reading them as its texture holds them (a key-coloured texel with alpha 0, so
// that a keyed source's filtered alpha passes the device's alpha test, above 16, and blends
// where the blend code uses alpha); otherwise the nearest texel. Vertices
// that are not finite or lie beyond +-1,000,000 are refused (-1).
int DrawMemoryImageTriangle(MemoryImage* dest, const MemoryImage* source,
                            const MemoryVertex vertices[3], bool transparent,
                            const MemoryImage* blendImage, const MemoryBlitState& state);
// A quad (corners in order around it) whose texture map is one affine map, taken from corners
// 0, 1 and 3: a parallelogram of the source onto a parallelogram of the destination, such as a
// turned and scaled sprite. Drawn in one pass, each pixel once, as the triangles (0, 1, 3) and
// (2, 3, 1) would cover it; a quad that is not convex (once snapped to 1/256 pixel) is drawn as
// those two triangles, each with its own map. The rules of DrawMemoryImageTriangle apply.
int DrawMemoryImageQuad(MemoryImage* dest, const MemoryImage* source, const MemoryVertex vertices[4],
                        bool transparent, const MemoryImage* blendImage, const MemoryBlitState& state);

// The three tables of the blitters, built once at graphics start (and on first use).
void BuildBlendTables();

}  // namespace qr::graphics
