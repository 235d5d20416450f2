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
  uint32_t* paletteForScreen;  // the same colours in the screen's layout (R5G6B5 or X8R8G8B8)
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
// null. 0 / -1 (the view is already valid, a bad size, or the allocation failed).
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
// the whole view when rect is null. Returns 0.
int ClearMemoryImage(MemoryImage* view, const MemoryRect* rect, uint32_t value);
// ConvertPixels from the source view (or its rectangle) to (x, y) of the destination. 0 / -1.
int CopyMemoryImage(MemoryImage* dest, const MemoryImage* source, const MemoryRect* sourceRect,
                    int x, int y);
// Uploads a rectangle of a decoded picture (and its alpha picture) to (x, y) of the view.
// keyToAlpha: pixels of keyColour (0xRRGGBB) become alpha 0 in images with alpha. A write that
// covers the whole image rebuilds the run table (and the premultiplied copy). 0 / -1.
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
};

// Draws the whole source view with its top-left at (x, y). transparent: honour the key colour
// or the alpha channel. blendImage (may be null): its value at each pixel scales the source's
// opacity. Returns 0; draws outside the destination or the clip are cut off.
int DrawMemoryImage(MemoryImage* dest, const MemoryImage* source, int x, int y, bool transparent,
                    const MemoryImage* blendImage, const MemoryBlitState& state);
// Scales the source onto (x1, y1)-(x2, y2); a reversed rectangle mirrors in that direction.
int DrawMemoryImageStretched(MemoryImage* dest, const MemoryImage* source, int x1, int y1, int x2,
                             int y2, bool transparent, const MemoryImage* blendImage,
                             const MemoryBlitState& state);
struct MemoryVertex {
  float x, y;  // destination position
  float u, v;  // source position in pixels of the view
};
int DrawMemoryImageTriangle(MemoryImage* dest, const MemoryImage* source,
                            const MemoryVertex vertices[3], bool transparent,
                            const MemoryImage* blendImage, const MemoryBlitState& state);

// The three tables of the blitters, built once at graphics start (and on first use).
void BuildBlendTables();

}  // namespace qr::graphics
