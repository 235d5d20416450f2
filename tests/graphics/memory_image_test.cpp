// Memory images: sizes and pitches, views sharing one pixel block, clearing and copying, and
// uploads of decoded pictures with the run table they leave behind.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "graphics/memory_image.h"
#include "image/base_image.h"
#include "qr.h"

namespace qr::graphics {
namespace {

// Owns one view for the length of a scope and releases it on exit, so an ASSERT that returns early
// still drops the view's reference to its data.
struct ViewGuard {
  MemoryImage view{};
  ~ViewGuard() { ReleaseMemoryImage(&view); }
};

// Reads the 32-bit pixel at (x, y) from the view's own pixel pointer and its data's row pitch, so
// for a derived view the coordinates count from that view's corner; memcpy reads the four bytes
// without assuming any alignment.
uint32_t Pixel32(const MemoryImage& v, int x, int y) {
  uint32_t p;
  // The row and column offsets are computed in size_t, so a large pitch times y does not overflow
  // int.
  std::memcpy(&p, v.pixels + size_t(y) * size_t(v.data->pitch) + size_t(x) * 4, 4);
  return p;
}

// The 16-bit form of Pixel32, used for the 16-bit screen views and the Value16 kind.
uint16_t Pixel16(const MemoryImage& v, int x, int y) {
  uint16_t p;
  std::memcpy(&p, v.pixels + size_t(y) * size_t(v.data->pitch) + size_t(x) * 2, 2);
  return p;
}

// An X8R8G8B8 (or A8R8G8B8) picture from 0xAARRGGBB words, one row.
struct Picture {
  image::BaseImage image{};
  // Every row gets the same words, so a height of 4 with a row of 4 gives a 4 x 4 picture of one
  // colour; the alpha flag picks the ARGB allocation so the words' top bytes count as alpha.
  explicit Picture(const std::vector<uint32_t>& row, bool alpha = false, int height = 1) {
    if (alpha)
      image::AllocArgb8ImagePixels(int(row.size()), height, &image);
    else
      image::AllocXrgb8ImagePixels(int(row.size()), height, &image);
    // Rows are placed at image.pitch, which may be wider than width * 4, so they are copied one at
    // a time.
    for (int y = 0; y < height; ++y)
      std::memcpy(image.pixels + size_t(y) * size_t(image.pitch), row.data(), row.size() * 4);
  }
  ~Picture() { image::FreeImagePixels(&image); }
};

TEST(MemoryImage, PitchFollowsKindAlphaAndPaletteAndRoundsToSixteenBytes) {
  // A pitch of -1 asks for the default pitch, and an expected shift of -1 means the pitch is not a
  // power of two. For example, 100 Colour16 pixels take 200 bytes, which rounds up to 208; 100
  // one-byte palette indices round to 112; width 64 gives 256 = 1 << 8, so the shift is 8; an
  // explicit 512 gives shift 9; an explicit 401 is kept as given.
  struct Case {
    int width, kind;
    bool paletted, alpha;
    int pitch, expectedPitch, expectedShift, expectedBytes;
  } cases[] = {
      {100, kMemoryImageColour32, false, false, -1, 400, -1, 4},
      {100, kMemoryImageColour16, false, false, -1, 208, -1, 2},
      {100, kMemoryImageColour16, false, true, -1, 400, -1, 4},  // R5G6B5 plus an alpha byte
      {100, kMemoryImageColour32, true, true, -1, 112, -1, 1},   // a palette drops alpha
      {100, kMemoryImageValue8, true, true, -1, 112, -1, 1},     // single values drop both
      {100, kMemoryImageValue16, false, false, -1, 208, -1, 2},
      {64, kMemoryImageColour32, false, false, -1, 256, 8, 4},
      {100, kMemoryImageColour32, false, false, 512, 512, 9, 4},
      {100, kMemoryImageColour32, false, false, 401, 401, -1, 4},
  };
  for (const Case& c : cases) {
    ViewGuard g;
    ASSERT_EQ(CreateMemoryImage(&g.view, c.width, 10, c.pitch, 0, c.kind, c.paletted, c.alpha,
                                true, nullptr),
              0);
    EXPECT_EQ(g.view.data->pitch, c.expectedPitch) << c.width << " kind " << c.kind;
    EXPECT_EQ(g.view.data->pitchShift, c.expectedShift) << c.width << " kind " << c.kind;
    EXPECT_EQ(g.view.data->bytesPerPixel, c.expectedBytes);
    EXPECT_EQ(g.view.data->format.pixelBytes, c.expectedBytes);
    EXPECT_TRUE(IsMemoryImageValid(&g.view));
    // Only kinds numbered 0 or 1 keep the palette flag, and alpha is kept only when there is also
    // no palette.
    EXPECT_EQ(g.view.data->paletted, c.paletted && c.kind <= 1);
    EXPECT_EQ(g.view.data->hasAlpha, c.alpha && !c.paletted && c.kind <= 1);
    // Every kind in the table except Value8 gets a run table.
    EXPECT_EQ(g.view.data->runTable != nullptr, c.kind != kMemoryImageValue8);
  }
}

TEST(MemoryImage, BadSizesPitchesAndReusedViewsAreRefused) {
  // The cases are zero or negative sizes, a pitch of 399 below the 400 bytes a 100-pixel row
  // needs, a pitch of 0 or a negative pitch other than -1, sizes whose byte counts are too large
  // (INT_MAX wide, 65536 x 65536, a width of 1 << 29), and kind 4.
  struct Case {
    int width, height, pitch, kind;
  } cases[] = {
      {0, 10, -1, 1},          {10, 0, -1, 1},        {-5, 10, -1, 1},
      {100, 10, 399, 1},       {100, 10, 0, 1},        {100, 10, -7, 1},
      {INT_MAX, 1, -1, 1},     {65536, 65536, -1, 1},  {1 << 29, 4, -1, 0},
      {10, 10, -1, 4},
  };
  for (const Case& c : cases) {
    // Each case starts from a zeroed view, so the check below shows that a refused creation leaves
    // nothing valid behind.
    MemoryImage view{};
    EXPECT_EQ(CreateMemoryImage(&view, c.width, c.height, c.pitch, 0, c.kind, false, false, true,
                                nullptr),
              -1)
        << c.width << " x " << c.height << " pitch " << c.pitch;
    EXPECT_FALSE(IsMemoryImageValid(&view));
  }
  // A creation into a view that already holds data is refused, and that data is kept.
  ViewGuard g;
  // A screen view created with 1 has the 32-bit colour kind without alpha, as the checks below
  // show.
  ASSERT_EQ(CreateScreenMemoryImage(&g.view, 8, 8, 1), 0);
  MemoryImageData* data = g.view.data;
  EXPECT_EQ(CreateScreenMemoryImage(&g.view, 8, 8, 0), -1);  // still valid: not overwritten
  EXPECT_EQ(g.view.data, data);
  EXPECT_EQ(data->kind, kMemoryImageColour32);
  EXPECT_FALSE(data->hasAlpha);
}

TEST(MemoryImage, DerivedViewsShareThePixelsUntilTheLastIsReleased) {
  MemoryImage whole{};
  ASSERT_EQ(CreateMemoryImage(&whole, 100, 10, -1, 0, kMemoryImageColour32, false, true, true,
                              nullptr),
            0);
  // These reach past the right edge (90 + 20 > 100) or the bottom (5 + 6 > 10), start at a
  // negative position, have a zero or negative size, or use INT_MAX where adding position and size
  // would overflow.
  struct Rect {
    int x, y, w, h;
  } refused[] = {{90, 0, 20, 10}, {-1, 0, 10, 10}, {0, -1, 10, 10}, {0, 5, 10, 6},
                 {0, 0, 0, 5},    {0, 0, 5, -1},   {INT_MAX, 0, 2, 2}, {99, 9, INT_MAX, 1}};
  for (const Rect& r : refused) {
    MemoryImage cell{};
    EXPECT_EQ(DeriveMemoryImage(&cell, &whole, r.x, r.y, r.w, r.h), -1) << r.x << "," << r.y;
    EXPECT_FALSE(IsMemoryImageValid(&cell));
  }
  // No refused derivation took a reference.
  EXPECT_EQ(whole.data->refCount, 1);

  MemoryImage cell{}, inner{};
  // A cell ending exactly at the right edge (80 + 20 = 100) is accepted, and each derived view
  // adds one to the shared refCount.
  ASSERT_EQ(DeriveMemoryImage(&cell, &whole, 80, 0, 20, 10), 0);
  EXPECT_EQ(whole.data->refCount, 2);
  // The cell points 80 pixels of 4 bytes into the first row, and its alpha plane is offset by the
  // same byte count.
  EXPECT_EQ(cell.pixels, whole.pixels + 80 * 4);
  EXPECT_EQ(cell.alphaPlane, whole.alphaPlane + 80 * 4);
  // A view derived from a derived view adds both offsets, giving (85, 3) of the whole with the
  // whole's 400-byte pitch; 5 + 15 and 3 + 7 fit the 20 x 10 cell exactly.
  ASSERT_EQ(DeriveMemoryImage(&inner, &cell, 5, 3, 15, 7), 0);
  EXPECT_EQ(inner.pixels, whole.pixels + 3 * 400 + 85 * 4);
  EXPECT_EQ(whole.data->refCount, 3);

  ReleaseMemoryImage(&whole);  // the cells keep the data alive
  EXPECT_FALSE(IsMemoryImageValid(&whole));
  EXPECT_EQ(cell.data->refCount, 2);
  // Clearing inner writes into the shared pixels, so inner's (0, 0) shows up as cell's (5, 3).
  ClearMemoryImage(&inner, nullptr, 0x11223344u);
  EXPECT_EQ(Pixel32(cell, 5, 3), 0x11223344u);
  ReleaseMemoryImage(&whole);  // already released: ignored
  ReleaseMemoryImage(&cell);
  EXPECT_EQ(inner.data->refCount, 1);
  ReleaseMemoryImage(&inner);
  // Releasing the last view frees the data and leaves the view's data pointer null.
  EXPECT_EQ(inner.data, nullptr);
}

TEST(MemoryImage, ExternalPixelsAreUsedAndNotFreed) {
  // The pitch of 64 bytes holds 4 pixels of 4 bytes per row, so each row uses only its first 16
  // bytes.
  std::vector<uint8_t> block(64 * 4);
  MemoryImage view{};
  ASSERT_EQ(CreateMemoryImage(&view, 4, 4, 64, 0, kMemoryImageColour32, false, false, false,
                              block.data()),
            0);
  ClearMemoryImage(&view, nullptr, 0xAABBCCDDu);
  ReleaseMemoryImage(&view);
  // The last pixel of the last row starts at 64 * 3 + 12, and its first byte holds the colour's
  // low byte.
  EXPECT_EQ(block[64 * 3 + 12], 0xDD);  // still ours, and written through the view
  // Byte 16 is the first byte past row 0's 16 used bytes.
  EXPECT_EQ(block[16], 0);               // past the row: left alone
}

TEST(MemoryImage, ClearStoresThePixelSizeIntoTheClippedRectangle) {
  ViewGuard g;
  // A screen view created with 0 has 16-bit pixels, as the Pixel16 reads show.
  ASSERT_EQ(CreateScreenMemoryImage(&g.view, 6, 4, 0), 0);
  // The rectangle is read as left, top, right and bottom, and it clips to x 0..3 and y 2..4.
  MemoryRect r{-3, 2, 3, 100};
  // Only the low 16 bits, 0xF81F, fit into each 16-bit pixel.
  EXPECT_EQ(ClearMemoryImage(&g.view, &r, 0x1234F81Fu), 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x)
      EXPECT_EQ(Pixel16(g.view, x, y), (y >= 2 && x < 3) ? 0xF81F : 0) << x << "," << y;
  // A rectangle entirely outside the view clears nothing and still returns 0.
  MemoryRect outside{10, 10, 20, 20};
  EXPECT_EQ(ClearMemoryImage(&g.view, &outside, 0xFFFF), 0);
}

TEST(MemoryImage, CopyConvertsBetweenDepthsAndClipsBothSides) {
  ViewGuard source, dest;
  // The source is a 4 x 2 view of 32-bit pixels and the destination a 3 x 3 view of 16-bit pixels.
  ASSERT_EQ(CreateScreenMemoryImage(&source.view, 4, 2, 1), 0);
  ASSERT_EQ(CreateScreenMemoryImage(&dest.view, 3, 3, 0), 0);
  // The whole source is red, and then its corner pixel (0, 0) is made green.
  ClearMemoryImage(&source.view, nullptr, 0xFFFF0000u);
  MemoryRect corner{0, 0, 1, 1};
  ClearMemoryImage(&source.view, &corner, 0xFF00FF00u);
  // At (-1, 2), source column 0 falls left of the destination and source row 1 falls below it.
  ASSERT_EQ(CopyMemoryImage(&dest.view, &source.view, nullptr, -1, 2), 0);
  // Source column 1 of row 0 lands at (0, 2); nothing else fits.
  EXPECT_EQ(Pixel16(dest.view, 0, 2), 0xF800);
  // Source columns 1 to 3 of row 0 fill destination row 2, and red converts to 0xF800, the top
  // five bits of R5G6B5.
  EXPECT_EQ(Pixel16(dest.view, 2, 2), 0xF800);
  EXPECT_EQ(Pixel16(dest.view, 0, 1), 0);
  EXPECT_EQ(CopyMemoryImage(&dest.view, &source.view, &corner, 2, 0), 0);
  // The copied corner pixel is green, which converts to 0x07E0.
  EXPECT_EQ(Pixel16(dest.view, 2, 0), 0x07E0);
  // Unlike a clear, a copy that has nothing left after clipping returns -1.
  EXPECT_EQ(CopyMemoryImage(&dest.view, &source.view, nullptr, 3, 0), -1);
  // INT_MIN offsets are refused rather than wrapped around.
  EXPECT_EQ(CopyMemoryImage(&dest.view, &source.view, nullptr, INT_MIN, INT_MIN), -1);
}

TEST(MemoryImageUpload, KeyRunsThenOpaqueRunsGiveTheRunBytes) {
  // Seventy black pixels are followed by three red ones.
  std::vector<uint32_t> row(73, 0xFF000000u);
  row[70] = row[71] = row[72] = 0xFFFF0000u;
  Picture picture(row);
  ViewGuard g;
  ASSERT_EQ(CreateMemoryImage(&g.view, 73, 1, -1, 0, kMemoryImageColour32, false, false, true,
                              nullptr),
            0);
  // A rectangle covering the whole view from (0, 0) rebuilds the run table for the whole view and
  // marks it valid.
  ASSERT_EQ(ImageToMemoryImage(&picture.image, nullptr, &g.view, {0, 0, 73, 1}, 0, 0, false, 0), 0);
  const uint8_t* runs = MemoryImageRunRow(*g.view.data, 0);
  EXPECT_TRUE(g.view.data->runTableValid);
  EXPECT_EQ(std::vector<uint8_t>(runs, runs + 4), (std::vector<uint8_t>{0x3F, 0x05, 0x42, 0xC0}));
  // The colour bits are kept, and the top byte is masked off because the view has no alpha.
  EXPECT_EQ(Pixel32(g.view, 71, 0) & 0xFFFFFF, 0xFF0000u);

  // A partial upload leaves the table stale until the next whole one.
  ASSERT_EQ(ImageToMemoryImage(&picture.image, nullptr, &g.view, {0, 0, 2, 1}, 70, 0, false, 0), 0);
  // Only two pixels were written at x 70, so the table no longer matches and is marked stale.
  EXPECT_FALSE(g.view.data->runTableValid);
}

TEST(MemoryImageUpload, AlphaImagesRunByAlphaAndKeepAPremultipliedCopy) {
  // The six pixels are two fully transparent, opaque grey, two at alpha 0x80 and opaque black.
  Picture picture({0x00FFFFFFu, 0x00102030u, 0xFF808080u, 0x80FF4020u, 0x80FF4020u, 0xFF000000u},
                  true);
  for (int kind : {kMemoryImageColour32, kMemoryImageColour16}) {
    ViewGuard g;
    // Both kinds are created with alpha and without a palette, so uploads fill the alpha plane.
    ASSERT_EQ(CreateMemoryImage(&g.view, 6, 1, -1, 0, kind, false, true, true, nullptr), 0);
    ASSERT_EQ(ImageToMemoryImage(&picture.image, nullptr, &g.view, {0, 0, 6, 1}, 0, 0, false, 0), 0);
    const uint8_t* runs = MemoryImageRunRow(*g.view.data, 0);
    EXPECT_EQ(std::vector<uint8_t>(runs, runs + 5),
              (std::vector<uint8_t>{0x01, 0x40, 0x81, 0x40, 0xC0}))
        << "kind " << kind;
    EXPECT_TRUE(g.view.data->premultipliedValid);
    uint32_t premultiplied;
    // Offset 12 is entry 3 at 4 bytes per entry for both kinds, so the alpha plane holds 32-bit
    // entries even for Colour16.
    std::memcpy(&premultiplied, g.view.alphaPlane + 12, 4);
    // Each channel of 0x80FF4020 is scaled by 128 / 256, giving 0xFF to 0x7F, 0x40 to 0x20 and
    // 0x20 to 0x10, with alpha 0x80 kept; the 16-bit entry packs 127 >> 3 = 15, 32 >> 2 = 8 and 16
    // >> 3 = 2 below the alpha in bits 16 to 23.
    if (kind == kMemoryImageColour32)
      EXPECT_EQ(premultiplied, 0x807F2010u);  // 255 * 128 / 256 = 127 ...
    else
      EXPECT_EQ(premultiplied, 0x800000u | (15u << 11) | (8u << 5) | 2u);
  }
}

TEST(MemoryImageUpload, KeyToAlphaAndAlphaPictures) {
  Picture picture({0xFF00FF00u, 0xFF123456u});
  Picture alpha({0xFF404040u, 0xFFFFFFFFu});
  ViewGuard g;
  ASSERT_EQ(CreateMemoryImage(&g.view, 2, 1, -1, 0, kMemoryImageColour32, false, true, true,
                              nullptr),
            0);
  // With the key flag on, a pixel whose RGB equals 0x00FF00 gets alpha 0, and the other pixel
  // keeps its alpha of 0xFF.
  ASSERT_EQ(ImageToMemoryImage(&picture.image, nullptr, &g.view, {0, 0, 2, 1}, 0, 0, true,
                               0x00FF00),
            0);
  EXPECT_EQ(Pixel32(g.view, 0, 0) >> 24, 0u);
  EXPECT_EQ(Pixel32(g.view, 1, 0), 0xFF123456u);
  ASSERT_EQ(ImageToMemoryImage(&picture.image, &alpha.image, &g.view, {0, 0, 2, 1}, 0, 0, true,
                               0x00FF00),
            0);
  // The alpha 0x40 comes from the red channel of the alpha picture's 0xFF404040.
  EXPECT_EQ(Pixel32(g.view, 0, 0), 0x4000FF00u);  // the alpha picture's red wins over the key
}

TEST(MemoryImageUpload, PalettedImagesTakeThePaletteAndTheKeyIndex) {
  image::BaseImage picture{};
  image::ColorFormat format{};
  image::MakePaletteFormat(&format);
  // Entries 1 and 3 have the same colour, 0xFF00FF.
  const uint32_t colours[4] = {0x112233, 0xFF00FF, 0x00FF00, 0xFF00FF};
  for (int i = 0; i < 4; ++i) {
    // Each palette entry stores the colour's low byte first, then its middle byte, then its high
    // byte.
    format.palette[i][0] = uint8_t(colours[i]);
    format.palette[i][1] = uint8_t(colours[i] >> 8);
    format.palette[i][2] = uint8_t(colours[i] >> 16);
  }
  ASSERT_EQ(image::AllocImagePixels(5, 1, &format, &picture), 0);
  const uint8_t indices[5] = {1, 1, 0, 3, 2};
  std::memcpy(picture.pixels, indices, 5);
  for (int kind : {kMemoryImageColour16, kMemoryImageColour32}) {
    ViewGuard g;
    ASSERT_EQ(CreateMemoryImage(&g.view, 5, 1, -1, 0xFFFF, kind, true, false, true, nullptr), 0);
    // The key flag is off here, yet the key colour still selects the transparent index.
    ASSERT_EQ(ImageToMemoryImage(&picture, nullptr, &g.view, {0, 0, 5, 1}, 0, 0, false, 0xFF00FF), 0);
    const MemoryImageData& d = *g.view.data;
    // The pixels hold the one-byte indices unchanged for both kinds.
    EXPECT_EQ(std::vector<uint8_t>(g.view.pixels, g.view.pixels + 5),
              std::vector<uint8_t>(indices, indices + 5));
    EXPECT_EQ(d.transparentColour, 1u);  // the first entry of the key colour
    // The palette entries are converted to the view's pixel format: green becomes 0x07E0 in 16
    // bits, and 0xFF00FF00 with opaque alpha in 32 bits.
    EXPECT_EQ(d.palette[2], kind == kMemoryImageColour16 ? 0x07E0u : 0xFF00FF00u);
    const uint8_t* runs = MemoryImageRunRow(d, 0);
    // Index 3 has the key's colour but is not the key index: opaque.
    EXPECT_EQ(std::vector<uint8_t>(runs, runs + 3), (std::vector<uint8_t>{0x01, 0x42, 0xC0}));
  }
  image::FreeImagePixels(&picture);
}

TEST(MemoryImageUpload, SingleValueKindsTakeTheRedChannelAndSkipTheKey) {
  Picture picture({0xFF102030u, 0xFF00FF00u, 0xFFFF0000u});
  ViewGuard value8, value16;
  ASSERT_EQ(CreateMemoryImage(&value8.view, 3, 1, -1, 0, kMemoryImageValue8, false, false, true,
                              nullptr),
            0);
  ASSERT_EQ(CreateMemoryImage(&value16.view, 3, 1, -1, 0, kMemoryImageValue16, false, false, true,
                              nullptr),
            0);
  // Clearing to 7 first shows which pixel the key made the upload skip.
  ClearMemoryImage(&value8.view, nullptr, 7);
  // With the key flag on and a green key, pixel 1 is skipped and keeps its 7, while pixels 0 and 2
  // store their red bytes 0x10 and 0xFF.
  ASSERT_EQ(ImageToMemoryImage(&picture.image, nullptr, &value8.view, {0, 0, 3, 1}, 0, 0, true,
                               0x00FF00),
            0);
  EXPECT_EQ(std::vector<uint8_t>(value8.view.pixels, value8.view.pixels + 3),
            (std::vector<uint8_t>{0x10, 7, 0xFF}));
  ASSERT_EQ(ImageToMemoryImage(&picture.image, nullptr, &value16.view, {0, 0, 3, 1}, 0, 0, false, 0), 0);
  // In Value16 the red byte is repeated in both halves, so 0x10 becomes 0x1010 (0x10 * 257) and
  // 0xFF becomes 0xFFFF.
  EXPECT_EQ(Pixel16(value16.view, 0, 0), 0x1010);
  EXPECT_EQ(Pixel16(value16.view, 2, 0), 0xFFFF);
}

TEST(MemoryImageUpload, RectanglesLeavingThePictureOrTheViewAreClipped) {
  // The picture is 4 x 4 and of one colour.
  Picture picture(std::vector<uint32_t>(4, 0xFFABCDEFu), false, 4);
  ViewGuard g;
  ASSERT_EQ(CreateScreenMemoryImage(&g.view, 3, 3, 1), 0);
  // Clipping the source corner from -2 up to 0 moves the destination by 2 as well, from -1 to 1,
  // so the picture lands on x and y 1..2 and (0, 0) stays untouched.
  EXPECT_EQ(ImageToMemoryImage(&picture.image, nullptr, &g.view, {-2, -2, 10, 10}, -1, -1, false, 0), 0);
  EXPECT_EQ(Pixel32(g.view, 0, 0), 0u);
  EXPECT_EQ(Pixel32(g.view, 2, 2) & 0xFFFFFF, 0xABCDEFu);
  // A destination x of INT_MAX and a destination x of -4, which puts the 4-wide picture wholly
  // left of the view, are refused, as is a source rectangle starting outside the picture.
  EXPECT_EQ(ImageToMemoryImage(&picture.image, nullptr, &g.view, {0, 0, 4, 4}, INT_MAX, 0, false, 0), -1);
  EXPECT_EQ(ImageToMemoryImage(&picture.image, nullptr, &g.view, {0, 0, 4, 4}, -4, 0, false, 0), -1);
  EXPECT_EQ(ImageToMemoryImage(&picture.image, nullptr, &g.view, {5, 5, 9, 9}, 0, 0, false, 0), -1);
}

}  // namespace
}  // namespace qr::graphics
