// The software blitters against a small model of the device's pixel path (texture stages, alpha
// test, blend unit, 16-bit quantisation) on a table of codes, parameters, brightness, source
// kinds and destination depths; clipping and bad input; the SIMD rows against the plain ones.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "graphics/blend_tables.h"
#include "graphics/memory_blit_rows.h"
#include "graphics/memory_image.h"

namespace qr::graphics {
namespace {

// Owns one view for a scope: the destructor releases it even when an ASSERT returns early from the
// test. It also runs when creation failed or never happened, so the release call then gets a
// zero-initialised image.
struct ViewGuard {
  MemoryImage view{};
  ~ViewGuard() { ReleaseMemoryImage(&view); }
};

// Reads one pixel by copying bytesPerPixel bytes into the low end of a zeroed word. On a
// little-endian machine, a 16-bit pixel therefore reads back as its 565 value with the top half
// zero. Offsets are computed in size_t so that y times pitch cannot overflow int.
uint32_t Load(const MemoryImage& v, int x, int y) {
  const MemoryImageData& d = *v.data;
  const uint8_t* p = v.pixels + size_t(y) * size_t(d.pitch) + size_t(x) * size_t(d.bytesPerPixel);
  uint32_t value = 0;
  std::memcpy(&value, p, size_t(d.bytesPerPixel));
  return value;
}

// Writes only the low bytesPerPixel bytes of value; any higher bytes are dropped.
void Store(MemoryImage& v, int x, int y, uint32_t value) {
  const MemoryImageData& d = *v.data;
  uint8_t* p = v.pixels + size_t(y) * size_t(d.pitch) + size_t(x) * size_t(d.bytesPerPixel);
  std::memcpy(p, &value, size_t(d.bytesPerPixel));
}

// Expands 565 to opaque 0xAARRGGBB by copying each field's top bits into the freed low bits. This
// maps 0 to 0 and a full field to 255, for example r = 31 gives 248 | 7 = 255 and r = 16 gives 128
// | 4 = 132.
uint32_t Widen(uint32_t v) {
  const uint32_t r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
  return 0xFF000000u | ((r << 3) | (r >> 2)) << 16 | ((g << 2) | (g >> 4)) << 8 | ((b << 3) | (b >> 2));
}
// Keeps the top 5, 6 and 5 bits of red, green and blue and drops alpha. Because Widen only fills
// the low bits, Narrow(Widen(v)) == v for any 565 value v.
uint32_t Narrow(uint32_t c) {
  return ((c >> 8) & 0xF800) | ((c >> 5) & 0x07E0) | ((c >> 3) & 0x1F);
}

// --- The device's pixel path for one texel, written from its render states.

uint32_t Mul(uint32_t a, uint32_t b) { return (a * b + 127) / 255; }

// How the modelled texture carries transparency: not at all, through a colour key (which becomes
// an alpha test), or through a per-pixel alpha channel.
enum SourceKind { kOpaqueColour, kKeyColour, kAlphaChannel };

struct DeviceDraw {
  int code, param;
  // 0xRRGGBB modulation colour; 0xFFFFFF leaves the texel colour as it is.
  uint32_t brightness;
  SourceKind kind;
  // The transparent flag given to DrawMemoryImage for the same draw.
  bool transparent;
};

// The texel as the device's texture holds it (0xAARRGGBB); returns false when nothing is drawn.
bool DevicePixel(const DeviceDraw& draw, uint32_t texel, uint32_t dest, uint32_t* out) {
  const int code = draw.code;
  // Only codes 0 to 4, 10 and 11 draw anything in the model. For the table's 5, 9 and 12 the
  // expected destination is the unchanged one.
  if (!((code >= 0 && code <= 4) || code == 10 || code == 11)) return false;
  const bool hasInfo = draw.kind != kOpaqueColour;
  // Alpha blending from the texture applies only to transparent draws of sources with transparency
  // information. With code 0 it applies to alpha-channel sources only, so a keyed code-0 draw gets
  // the alpha test and no blend.
  const bool alphaFlag = draw.transparent && hasInfo && (code != 0 || draw.kind == kAlphaChannel);
  const bool testFlag = draw.transparent && draw.kind == kKeyColour;
  // Mul(c, 255) = (255c + 127) / 255 = c for every byte, so this flag mirrors the render state
  // without changing the numbers.
  const bool diffuseUsed = draw.brightness != 0xFFFFFF;
  // The diffuse alpha is the parameter for every code but 0, which uses 255; the low 24 bits are
  // the brightness.
  const uint32_t diffuse = uint32_t(code != 0 ? draw.param : 255) << 24 | draw.brightness;
  // Code 10 inverts the texel's colour. The alpha below is still taken from the untouched texel.
  uint32_t t = code == 10 ? ~texel : texel;
  uint32_t colour = 0;
  for (int s = 0; s < 24; s += 8) {
    uint32_t c = (t >> s) & 255;
    if (diffuseUsed) c = Mul(c, (diffuse >> s) & 255);
    colour |= c << s;
  }
  const int alphaMode = alphaFlag ? 1 : testFlag ? 2 : 0;
  // Without alpha blending or alpha test, alpha is the diffuse alpha. Otherwise it is the texel's
  // alpha, scaled by the parameter for non-zero codes: texel alpha 128 with parameter 128 gives
  // (16384 + 127) / 255 = 64.
  uint32_t alpha = alphaMode == 0 ? diffuse >> 24 : code != 0 ? Mul(texel >> 24, draw.param) : texel >> 24;
  // Each channel becomes (colour * a + 255 * (255 - a)) / 255, rounded. Black at alpha 128 gives
  // (0 + 32385 + 127) / 255 = 127.
  if (code == 11) {  // second stage: towards white by the alpha
    uint32_t faded = 0;
    for (int s = 0; s < 24; s += 8)
      faded |= ((((colour >> s) & 255) * alpha + 255 * (255 - alpha) + 127) / 255) << s;
    colour = faded;
  }
  // Key texels carry alpha 0, so they always fail this test. With a non-zero code an opaque texel
  // scales to Mul(255, param): parameter 16 gives 16 and is dropped, while 17 gives 17 and is
  // drawn.
  if (testFlag && !(alpha > 16)) return false;
  const uint32_t source = alpha << 24 | colour;
  // The blend unit is off only for code 0 without alpha blending; the source, alpha byte included,
  // then replaces the destination.
  const bool blend = code != 0 || alphaFlag;
  if (!blend) {
    *out = source;
    return true;
  }
  uint32_t result = 0;
  // All four bytes, alpha included, go through the same blend with the same source factor.
  for (int s = 0; s < 32; s += 8) {
    const int sc = int((source >> s) & 255), dc = int((dest >> s) & 255), sa = int(alpha);
    int sum;
    switch (code) {
      // Codes 0, 1 and 10 mix source over destination, 2 adds the weighted source, 3 subtracts it
      // from the destination, and 4 and 11 multiply.
      case 0: case 1: case 10: sum = sc * sa + dc * (255 - sa); break;
      case 2: sum = sc * sa + dc * 255; break;
      case 3: sum = dc * 255 - sc * sa; break;
      default: sum = dc * sc; break;  // 4 and 11: zero, source colour
    }
    // Clamping before dividing floors subtraction at 0 and saturates addition at 255. For example,
    // code 2 with sc = dc = 200 and sa = 255 gives 102000, clamped to 65025, which becomes 255.
    sum = std::min(std::max(sum, 0), 255 * 255);
    result |= uint32_t((sum + 127) / 255) << s;
  }
  *out = result;
  return true;
}

// --- Table-driven comparison.

struct SourceSetup {
  const char* name;
  // Passed to CreateMemoryImage as the image kind.
  int kind;
  bool paletted, alpha;
  // What the model is told about the source's transparency.
  SourceKind deviceKind;
};

// A multiple of 6, so each of the two rows gets four pixels of every pick value in FillSource.
constexpr int kWidth = 24;

// Source pixels: some key, some alpha 0 / 255 / partial, the rest random.
void FillSource(MemoryImage& s, std::mt19937& random, uint32_t* texels) {
  MemoryImageData& d = *s.data;
  // Paletted sources get a fresh random palette; a 16-bit palette holds 565 entries and a 32-bit
  // one opaque colours.
  if (d.paletted) {
    for (int i = 0; i < 256; ++i) {
      const uint32_t c = random() & 0xFFFFFF;
      d.palette[i] = d.kind == kMemoryImageColour16 ? Narrow(c) : 0xFF000000u | c;
    }
  }
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < kWidth; ++x) {
      uint32_t v = random();
      // Pick 0 forces the key, or alpha 0 for alpha sources; pick 1 forces alpha 255; the rest
      // stay random.
      const int pick = x % 6;
      uint32_t texel;
      if (d.paletted) {
        v &= 0xFF;
        if (pick == 0) v = d.transparentColour;
        const uint32_t e = d.palette[v];
        texel = d.kind == kMemoryImageColour16 ? Widen(e) : e | 0xFF000000u;
        // A key pixel's texel keeps its palette colour but gets alpha 0, which is what the model's
        // alpha test rejects.
        if (v == d.transparentColour) texel &= 0x00FFFFFF;
      } else if (d.kind == kMemoryImageColour16 && !d.hasAlpha) {
        // The key is compared on the raw 565 value, before widening.
        v &= 0xFFFF;
        if (pick == 0) v = d.transparentColour;
        texel = Widen(v);
        if (v == d.transparentColour) texel &= 0x00FFFFFF;
      } else if (d.kind == kMemoryImageColour16) {
        // In this layout alpha sits in bits 16 to 23 above the 565 colour, and the texel joins the
        // widened colour with that alpha.
        const uint32_t a = pick == 0 ? 0 : pick == 1 ? 255 : (v >> 16) & 255;
        v = (v & 0xFFFF) | a << 16;
        texel = (Widen(v & 0xFFFF) & 0xFFFFFF) | a << 24;
      } else if (!d.hasAlpha) {
        // The key matches on the low 24 bits only, so key pixels keep a random top byte and the
        // texel is opaque unless its colour equals the key.
        if (pick == 0) v = d.transparentColour | (v & 0xFF000000u);
        texel = v | 0xFF000000u;
        if (((v ^ d.transparentColour) & 0xFFFFFF) == 0) texel &= 0x00FFFFFF;
      } else {
        const uint32_t a = pick == 0 ? 0 : pick == 1 ? 255 : v >> 24;
        v = (v & 0xFFFFFF) | a << 24;
        texel = v;
      }
      // The raw pixel goes into the image, while texels keeps what the modelled texture would hold
      // for the same position.
      Store(s, x, y, v);
      texels[y * kWidth + x] = texel;
    }
}

// Every row set the processor runs, so that the plain rows are checked here too.
class MemoryBlitRowsChoice : public ::testing::TestWithParam<int> {
 protected:
  // Parameters 0, 1 and 2 select the plain, SSE2 and AVX2 row sets. A null set means this
  // processor lacks it and the case is skipped.
  void SetUp() override {
    const RowKernels* sets[3] = {&PlainRowKernels(), Sse2RowKernels(), Avx2RowKernels()};
    if (!sets[GetParam()]) GTEST_SKIP() << "not on this processor";
    ChooseRowKernels(sets[GetParam()]);
  }
  // Passing null hands the choice back to the blitters, so later tests do not inherit this case's
  // set.
  void TearDown() override { ChooseRowKernels(nullptr); }
};

INSTANTIATE_TEST_SUITE_P(RowSets, MemoryBlitRowsChoice, ::testing::Values(0, 1, 2));

TEST_P(MemoryBlitRowsChoice, EveryCodeMatchesTheDevicesArithmetic) {
  const SourceSetup sources[] = {
      {"xrgb key", kMemoryImageColour32, false, false, kKeyColour},
      {"argb", kMemoryImageColour32, false, true, kAlphaChannel},
      {"565 key", kMemoryImageColour16, false, false, kKeyColour},
      {"565 alpha", kMemoryImageColour16, false, true, kAlphaChannel},
      {"palette 32", kMemoryImageColour32, true, false, kKeyColour},
      {"palette 16", kMemoryImageColour16, true, false, kKeyColour},
  };
  // Codes 5, 9 and 12 lie outside the model's set and must leave the destination untouched.
  const int codes[] = {0, 1, 2, 3, 4, 5, 9, 10, 11, 12};
  // The ends 0 and 255, plus 16 and 17 on either side of the model's alpha test.
  const int params[] = {0, 1, 16, 17, 128, 254, 255};
  // White (no modulation), a mixed colour, and black.
  const uint32_t brightnesses[] = {0xFFFFFF, 0x80C0FF, 0x000000};
  // A fixed seed keeps every run's pixels the same, so a failure's message can be reproduced.
  std::mt19937 random(12);
  int compared = 0;
  // 6 sources × 2 depths × 2 transparency flags × 2 run settings × 10 codes × 7 parameters × 3
  // brightnesses = 10080 draws of 48 pixels each.
  for (const SourceSetup& setup : sources)
    for (int destBits : {32, 16})
      for (bool transparent : {false, true})
        for (bool runs : {false, true})
          for (int code : codes)
            for (int param : params)
              for (uint32_t brightness : brightnesses) {
                ViewGuard source, dest;
                // Paletted sources key on index 7. Kind 1 gets a 24-bit key and other kinds the
                // 565 key; Narrow(0x00FF00FF) is 0xF800 | 0 | 0x1F = 0xF81F, so both keys are the
                // same colour.
                const uint32_t key = setup.paletted ? 7 : setup.kind == 1 ? 0x00FF00FF : 0xF81F;
                ASSERT_EQ(CreateMemoryImage(&source.view, kWidth, 2, -1, key, setup.kind,
                                            setup.paletted, setup.alpha, runs, nullptr),
                          0);
                uint32_t texels[2 * kWidth];
                FillSource(source.view, random, texels);
                // FillSource writes pixels straight into memory, so the run table is rebuilt only
                // once they are in place.
                if (runs) RebuildRunTable(source.view.data);
                ASSERT_EQ(CreateScreenMemoryImage(&dest.view, kWidth, 2, destBits == 32), 0);
                uint32_t before[2 * kWidth];
                for (int i = 0; i < 2 * kWidth; ++i) {
                  // A 16-bit destination takes only 16 random bits per pixel.
                  before[i] = destBits == 32 ? uint32_t(random()) : uint32_t(random() & 0xFFFF);
                  Store(dest.view, i % kWidth, i / kWidth, before[i]);
                }
                MemoryBlitState state;
                state.blendMode = code;
                state.blendParam = param;
                state.brightness = brightness;
                ASSERT_EQ(DrawMemoryImage(&dest.view, &source.view, 0, 0, transparent, nullptr, state), 0);
                const DeviceDraw draw{code, param, brightness, setup.deviceKind, transparent};
                for (int i = 0; i < 2 * kWidth; ++i) {
                  // An X8R8G8B8 screen reads as opaque; its top byte is not shown.
                  const uint32_t d = destBits == 32 ? before[i] | 0xFF000000u : Widen(before[i]);
                  // Only the shown bits are compared: the low 24 on a 32-bit screen, and all 16 on
                  // a 16-bit one.
                  const uint32_t shown = destBits == 32 ? 0xFFFFFFu : 0xFFFFu;
                  // When the model draws nothing, the destination must keep its old value.
                  uint32_t expected = before[i];
                  uint32_t device;
                  if (DevicePixel(draw, texels[i], d, &device))
                    expected = destBits == 32 ? device : Narrow(device);
                  ASSERT_EQ(Load(dest.view, i % kWidth, i / kWidth) & shown, expected & shown)
                      << setup.name << " onto " << destBits << " bits, code " << code << " param "
                      << param << " brightness " << std::hex << brightness << " transparent "
                      << transparent << " runs " << runs << " pixel " << std::dec << i
                      << " texel " << std::hex << texels[i] << " dest " << before[i];
                  ++compared;
                }
              }
  // Fails if the loops never reached a comparison.
  EXPECT_GT(compared, 0);
}

// With parameter 0, code 1 gives dc * 255 / 255 = dc and code 2 adds sc * 0, so the destination
// stays. Code 1 with 255 gives sc * 255 / 255 = sc in all four bytes.
TEST(MemoryBlit, ParameterZeroLeavesTheDestinationAndFullParameterCopies) {
  ViewGuard source, dest;
  ASSERT_EQ(CreateScreenMemoryImage(&source.view, 4, 4, 1), 0);
  ASSERT_EQ(CreateScreenMemoryImage(&dest.view, 4, 4, 1), 0);
  ClearMemoryImage(&source.view, nullptr, 0xFF336699u);
  for (int code : {1, 2}) {
    ClearMemoryImage(&dest.view, nullptr, 0xFF102030u);
    MemoryBlitState state;
    state.blendMode = code;
    state.blendParam = 0;
    EXPECT_EQ(DrawMemoryImage(&dest.view, &source.view, 0, 0, false, nullptr, state), 0);
    EXPECT_EQ(Load(dest.view, 2, 2), 0xFF102030u);
  }
  MemoryBlitState state;
  state.blendMode = 1;
  state.blendParam = 255;
  EXPECT_EQ(DrawMemoryImage(&dest.view, &source.view, 0, 0, false, nullptr, state), 0);
  EXPECT_EQ(Load(dest.view, 3, 3), 0xFF336699u);
}

// The mask's values are read at source positions: drawing at x = 1 puts mask values 0, 128 and 255
// on destination pixels 1, 2 and 3. White over black at 128 gives (255 * 128 + 127) / 255 = 128 =
// 0x80, for code 0 as well as code 1.
TEST(MemoryBlit, ABlendImageScalesTheOpacityAtTheSourcePosition) {
  ViewGuard source, dest, mask;
  ASSERT_EQ(CreateScreenMemoryImage(&source.view, 3, 1, 1), 0);
  ASSERT_EQ(CreateScreenMemoryImage(&dest.view, 5, 1, 1), 0);
  ASSERT_EQ(CreateMemoryImage(&mask.view, 3, 1, -1, 0, kMemoryImageValue8, false, false, false, nullptr), 0);
  ClearMemoryImage(&source.view, nullptr, 0xFFFFFFFFu);
  const uint8_t values[3] = {0, 128, 255};
  std::memcpy(mask.view.pixels, values, 3);
  for (int code : {0, 1}) {
    ClearMemoryImage(&dest.view, nullptr, 0xFF000000u);
    MemoryBlitState state;
    state.blendMode = code;
    state.blendParam = 255;
    ASSERT_EQ(DrawMemoryImage(&dest.view, &source.view, 1, 0, false, &mask.view, state), 0);
    EXPECT_EQ(Load(dest.view, 1, 0) & 0xFFFFFF, 0u);
    EXPECT_EQ(Load(dest.view, 2, 0) & 0xFFFFFF, 0x808080u);
    EXPECT_EQ(Load(dest.view, 3, 0) & 0xFFFFFF, 0xFFFFFFu);
  }
  // A mask narrower than the source (2 against 3 pixels) is refused with -1.
  ViewGuard small;
  ASSERT_EQ(CreateMemoryImage(&small.view, 2, 1, -1, 0, kMemoryImageValue8, false, false, false, nullptr), 0);
  EXPECT_EQ(DrawMemoryImage(&dest.view, &source.view, 0, 0, false, &small.view, MemoryBlitState{}), -1);
}

// A destination whose pixels outside the clip must stay as they were.
TEST(MemoryBlit, DrawsAreClippedToTheClipAndTheDestination) {
  ViewGuard source, whole, dest;
  ASSERT_EQ(CreateScreenMemoryImage(&source.view, 10, 10, 1), 0);
  ClearMemoryImage(&source.view, nullptr, 0xFFFFFFFFu);
  ASSERT_EQ(CreateScreenMemoryImage(&whole.view, 20, 20, 1), 0);
  // The destination is a 10×10 view at (5, 5) inside a 20×20 image, so pixels of the outer image
  // beyond the view show any write past the view's edges.
  ASSERT_EQ(DeriveMemoryImage(&dest.view, &whole.view, 5, 5, 10, 10), 0);
  // Rects are left, top, right, bottom with right and bottom excluded. Cases: a draw hanging over
  // the top left, one over the bottom right, a clip inside, a clip reaching far outside the view,
  // an empty clip (right before left), positions whose far edge overflows int, and a draw leaving
  // one column by one row.
  struct Case {
    int x, y;
    MemoryRect clip;
    MemoryRect painted;  // in dest coordinates
  } cases[] = {
      {-3, -4, {0, 0, 0x7FFFFFFF, 0x7FFFFFFF}, {0, 0, 7, 6}},
      {5, 5, {0, 0, 0x7FFFFFFF, 0x7FFFFFFF}, {5, 5, 10, 10}},
      {0, 0, {2, 3, 4, 8}, {2, 3, 4, 8}},
      {0, 0, {-100, -100, 3, 100000}, {0, 0, 3, 10}},
      {0, 0, {5, 5, 2, 2}, {0, 0, 0, 0}},
      {INT_MAX - 2, 0, {0, 0, 0x7FFFFFFF, 0x7FFFFFFF}, {0, 0, 0, 0}},
      {INT_MIN, INT_MIN, {INT_MIN, INT_MIN, 0x7FFFFFFF, 0x7FFFFFFF}, {0, 0, 0, 0}},
      {-9, 9, {0, 0, 0x7FFFFFFF, 0x7FFFFFFF}, {0, 9, 1, 10}},
  };
  for (const Case& c : cases) {
    ClearMemoryImage(&whole.view, nullptr, 0);
    MemoryBlitState state;
    state.clip = c.clip;
    ASSERT_EQ(DrawMemoryImage(&dest.view, &source.view, c.x, c.y, false, nullptr, state), 0);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) {
        const int dx = x - 5, dy = y - 5;
        const bool inside = dx >= c.painted.left && dx < c.painted.right && dy >= c.painted.top &&
                            dy < c.painted.bottom;
        // White inside the expected rect and 0 everywhere else, including the outer image around
        // the view.
        ASSERT_EQ(Load(whole.view, x, y), inside ? 0xFFFFFFFFu : 0u)
            << "draw at " << c.x << "," << c.y << " pixel " << x << "," << y;
      }
  }
}

TEST(MemoryBlit, DestinationsItCannotDrawOnAndInvalidViewsAreRefused) {
  ViewGuard source, palette, values;
  ASSERT_EQ(CreateScreenMemoryImage(&source.view, 4, 4, 1), 0);
  ASSERT_EQ(CreateMemoryImage(&palette.view, 4, 4, -1, 0, 1, true, false, false, nullptr), 0);
  ASSERT_EQ(CreateMemoryImage(&values.view, 4, 4, -1, 0, kMemoryImageValue8, false, false, false, nullptr), 0);
  MemoryImage invalid{};
  // Neither a paletted view nor a single-value view is accepted as a destination, and a
  // zero-initialised view is refused on either side.
  EXPECT_EQ(DrawMemoryImage(&palette.view, &source.view, 0, 0, false, nullptr, {}), -1);
  EXPECT_EQ(DrawMemoryImage(&values.view, &source.view, 0, 0, false, nullptr, {}), -1);
  EXPECT_EQ(DrawMemoryImage(&invalid, &source.view, 0, 0, false, nullptr, {}), -1);
  EXPECT_EQ(DrawMemoryImage(&source.view, &invalid, 0, 0, false, nullptr, {}), -1);
}

// --- The SIMD rows do exactly what the plain rows do.

TEST(MemoryBlitRows, SimdRowsMatchThePlainRowsAtEveryWidthAndAlignment) {
  // Builds the shared blend tables before any row is called directly.
  BuildBlendTables();
  const RowKernels& plain = PlainRowKernels();
  std::vector<const RowKernels*> sets;
  if (const RowKernels* k = Sse2RowKernels()) sets.push_back(k);
  if (const RowKernels* k = Avx2RowKernels()) sets.push_back(k);
  if (sets.empty()) GTEST_SKIP() << "no SIMD rows on this processor";
  std::mt19937 random(5);
  // 70 pixels of 4 bytes plus room for the 3-byte shifts below.
  std::vector<uint8_t> source(70 * 4 + 8), destA(70 * 4 + 8), destB(70 * 4 + 8);
  for (const RowKernels* k : sets)
    for (int width = 1; width <= 70; ++width)
      for (int offset = 0; offset < 4; ++offset)
        for (int variant = 0; variant < 26; ++variant) {
          const uint32_t key = 0x00ABCDEF;
          for (size_t i = 0; i < source.size(); i += 4) {
            uint32_t v = random();
            const int pick = int(random() % 5);
            // One in five source pixels each is the key, alpha 0 or alpha 255; the other two
            // fifths stay random.
            if (pick == 0) v = (v & 0xFF000000u) | key;
            if (pick == 1) v &= 0x00FFFFFFu;
            if (pick == 2) v |= 0xFF000000u;
            std::memcpy(&source[i], &v, 4);
          }
          for (uint8_t& b : destA) b = uint8_t(random());
          // Both row sets start from identical destination bytes.
          destB = destA;
          uint8_t* a = destA.data() + offset;
          uint8_t* b = destB.data() + offset;
          // Source and destination shift in opposite directions, so each offset pairs a different
          // misalignment of the two buffers.
          const uint8_t* s = source.data() + (3 - offset);
          RowBlend how;
          if (variant == 0) {
            plain.copy(a, s, width, 0xFF000000u);
            k->copy(b, s, width, 0xFF000000u);
          } else if (variant == 1) {
            plain.copyKeyed(a, s, width, key, 0xFF000000u);
            k->copyKeyed(b, s, width, key, 0xFF000000u);
          } else {
            // Odd v adds, even v lays over; (v / 2) % 3 selects the alpha source; v from 6 up is
            // keyed. That gives 2 × 3 × 2 = 12 blends.
            const int v = (variant - 2) % 12;  // 12 blends onto 32 bits, then onto 16 bits
            how.operation = v % 2 ? RowBlend::kAdd : RowBlend::kOver;
            how.alphaFrom = RowBlend::AlphaFrom((v / 2) % 3);
            how.keyed = v >= 6;
            how.key = key;
            how.param = uint8_t(random());
            if (variant < 14) {
              plain.blend(a, s, width, how);
              k->blend(b, s, width, how);
            } else {
              plain.blend565(a, s, width, how);
              k->blend565(b, s, width, how);
            }
          }
          // The whole buffers are compared, so a row writing before its start or past its width
          // fails too.
          ASSERT_EQ(destA, destB) << k->name << " width " << width << " offset " << offset
                                  << " variant " << variant << " param " << int(how.param);
        }
}

}  // namespace
}  // namespace qr::graphics

namespace qr::graphics {
namespace {

// A source whose pixel (x, y) is 0xFF0000xy-ish: every pixel tells where it came from.
void NumberPixels(MemoryImage& image) {
  // Holds x in the low byte and y in the next, so every pixel stays distinct while both are below
  // 256.
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) Store(image, x, y, 0xFF000000u | uint32_t(y) << 8 | uint32_t(x));
}

TEST(MemoryBlitStretched, EachPixelShowsTheSourcePixelUnderItsCentreAndMirrors) {
  ViewGuard source, dest;
  ASSERT_EQ(CreateScreenMemoryImage(&source.view, 5, 3, 1), 0);
  NumberPixels(source.view);
  ASSERT_EQ(CreateScreenMemoryImage(&dest.view, 12, 10, 1), 0);
  // Cases: a plain stretch, mirrored across x, mirrored across y, a 5×3 source squeezed to 12×2, a
  // tall narrow one, and a small one.
  struct Case {
    int x1, y1, x2, y2;
  } cases[] = {{1, 1, 8, 8}, {8, 1, 1, 8}, {1, 8, 8, 1}, {0, 0, 12, 2}, {2, 2, 4, 9}, {1, 1, 6, 4}};
  for (const Case& c : cases) {
    ClearMemoryImage(&dest.view, nullptr, 0);
    ASSERT_EQ(DrawMemoryImageStretched(&dest.view, &source.view, c.x1, c.y1, c.x2, c.y2, false,
                                       nullptr, MemoryBlitState{}),
              0);
    // The painted rect spans from the smaller corner, its size being the corners' difference, with
    // the far edge excluded.
    const int left = std::min(c.x1, c.x2), top = std::min(c.y1, c.y2);
    const int w = std::abs(c.x2 - c.x1), h = std::abs(c.y2 - c.y1);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 12; ++x) {
        uint32_t expected = 0;
        if (x >= left && x < left + w && y >= top && y < top + h) {
          int i = x - left, j = y - top;
          // A mirrored axis counts its source steps from the other end.
          if (c.x2 < c.x1) i = w - 1 - i;
          if (c.y2 < c.y1) j = h - 1 - j;
          // The source index is floor((i + 0.5) * sourceSize / size), kept in integers. With w =
          // 7, i = 3 gives 35 / 14 = 2 and i = 6 gives 65 / 14 = 4. With h = 2 on 3 rows, rows 0
          // and 2 are shown.
          const int sx = (2 * i + 1) * 5 / (2 * w), sy = (2 * j + 1) * 3 / (2 * h);
          expected = 0xFF000000u | uint32_t(sy) << 8 | uint32_t(sx);
        }
        ASSERT_EQ(Load(dest.view, x, y), expected) << c.x1 << "," << c.y1 << "-" << c.x2 << ","
                                                   << c.y2 << " at " << x << "," << y;
      }
  }
}

TEST(MemoryBlitStretched, ClippingContinuesTheStepsAndHugeOrEmptySizesAreSafe) {
  ViewGuard source, whole, clipped;
  ASSERT_EQ(CreateScreenMemoryImage(&source.view, 7, 5, 1), 0);
  NumberPixels(source.view);
  ASSERT_EQ(CreateScreenMemoryImage(&whole.view, 40, 30, 1), 0);
  ASSERT_EQ(CreateScreenMemoryImage(&clipped.view, 40, 30, 1), 0);
  for (int mirror : {0, 1}) {
    // The same 40-pixel span, once left to right and once mirrored.
    const int x1 = mirror ? 37 : -3, x2 = mirror ? -3 : 37;
    ClearMemoryImage(&whole.view, nullptr, 0);
    ClearMemoryImage(&clipped.view, nullptr, 0);
    ASSERT_EQ(DrawMemoryImageStretched(&whole.view, &source.view, x1, -2, x2, 29, false, nullptr, {}), 0);
    MemoryBlitState state;
    state.clip = {11, 7, 23, 19};
    // The clip starts partway through the stretch, so the clipped draw matches only if its
    // sampling steps carry on from the rectangle's start.
    ASSERT_EQ(DrawMemoryImageStretched(&clipped.view, &source.view, x1, -2, x2, 29, false, nullptr, state), 0);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) {
        const bool inside = x >= 11 && x < 23 && y >= 7 && y < 19;
        ASSERT_EQ(Load(clipped.view, x, y), inside ? Load(whole.view, x, y) : 0u) << x << "," << y;
      }
  }
  // A 100,000-pixel rectangle only costs its visible part; empty ones draw nothing.
  ClearMemoryImage(&whole.view, nullptr, 0);
  // Pixel (0, 0) is step 50000 of 100000. sx = 100001 * 7 / 200000 = 3 and sy = 100001 * 5 /
  // 200000 = 2, matching the next line.
  EXPECT_EQ(DrawMemoryImageStretched(&whole.view, &source.view, -50000, -50000, 50000, 50000, false, nullptr, {}), 0);
  EXPECT_EQ(Load(whole.view, 0, 0), 0xFF000000u | 2u << 8 | 3u);
  EXPECT_EQ(DrawMemoryImageStretched(&whole.view, &source.view, 100000, 0, 200000, 10, false, nullptr, {}), 0);
  // Corners whose spans do not fit in int are still accepted with 0.
  EXPECT_EQ(DrawMemoryImageStretched(&whole.view, &source.view, INT_MIN, INT_MIN, INT_MAX, INT_MAX, false, nullptr, {}), 0);
  ClearMemoryImage(&whole.view, nullptr, 0);
  // Zero width and zero height; the loop below checks nothing was drawn.
  EXPECT_EQ(DrawMemoryImageStretched(&whole.view, &source.view, 5, 5, 5, 20, false, nullptr, {}), 0);
  EXPECT_EQ(DrawMemoryImageStretched(&whole.view, &source.view, 5, 5, 20, 5, false, nullptr, {}), 0);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(Load(whole.view, x, y), 0u);
}

TEST(MemoryBlitTriangle, TwoTrianglesOfAQuadDrawEachPixelOnceAsTheUnscaledBlit) {
  ViewGuard source, expected, drawn;
  ASSERT_EQ(CreateScreenMemoryImage(&source.view, 6, 4, 1), 0);
  NumberPixels(source.view);
  ASSERT_EQ(CreateScreenMemoryImage(&expected.view, 12, 9, 1), 0);
  ASSERT_EQ(CreateScreenMemoryImage(&drawn.view, 12, 9, 1), 0);
  ClearMemoryImage(&expected.view, nullptr, 0xFF404040u);
  ClearMemoryImage(&drawn.view, nullptr, 0xFF404040u);
  MemoryBlitState state;
  // Over a grey base, a pixel on the shared diagonal drawn by both triangles would be added to
  // twice.
  state.blendMode = 2;  // adding: a pixel drawn twice would show
  state.blendParam = 128;
  ASSERT_EQ(DrawMemoryImage(&expected.view, &source.view, 3, 2, false, nullptr, state), 0);
  // Each corner gives its destination position and then the source position it maps to. These
  // match an unscaled draw at (3, 2) of the 6×4 source.
  const MemoryVertex tl{3, 2, 0, 0}, tr{9, 2, 6, 0}, bl{3, 6, 0, 4}, br{9, 6, 6, 4};
  // The two triangles share the edge from the top-right to the bottom-left corner.
  const MemoryVertex first[3] = {tl, tr, bl}, second[3] = {br, bl, tr};
  ASSERT_EQ(DrawMemoryImageTriangle(&drawn.view, &source.view, first, false, nullptr, state), 0);
  ASSERT_EQ(DrawMemoryImageTriangle(&drawn.view, &source.view, second, false, nullptr, state), 0);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 12; ++x)
      ASSERT_EQ(Load(drawn.view, x, y), Load(expected.view, x, y)) << x << "," << y;
}

// A turned, scaled parallelogram in one pass draws what its two triangles draw, each pixel once,
// in either corner order and cut by the clip; a quad that is not convex falls back to the
// triangles; bad corners are refused.
TEST(MemoryBlitTriangle, QuadDrawsWhatItsTwoTrianglesDraw) {
  ViewGuard source, byQuad, byTriangles;
  ASSERT_EQ(CreateScreenMemoryImage(&source.view, 16, 8, 1), 0);
  NumberPixels(source.view);
  ASSERT_EQ(CreateScreenMemoryImage(&byQuad.view, 64, 48, 1), 0);
  ASSERT_EQ(CreateScreenMemoryImage(&byTriangles.view, 64, 48, 1), 0);
  MemoryBlitState state;
  state.blendMode = 2;  // adding: a pixel drawn twice would show
  state.blendParam = 128;
  // Turns the 16×8 source's corners about its centre (8, 4), scales them and places the centre at
  // (cx, cy); the texture coordinates stay the source corners.
  const auto place = [](double cx, double cy, double angle, double scale, MemoryVertex q[4]) {
    const double gx[4] = {0, 16, 16, 0}, gy[4] = {0, 0, 8, 8};
    for (int i = 0; i < 4; ++i) {
      const double dx = (gx[i] - 8) * scale, dy = (gy[i] - 4) * scale;
      q[i] = MemoryVertex{float(cx + std::cos(angle) * dx - std::sin(angle) * dy),
                          float(cy + std::sin(angle) * dx + std::cos(angle) * dy), float(gx[i]), float(gy[i])};
    }
  };
  struct Case {
    double cx, cy, angle, scale;
    bool reversed;
    MemoryRect clip;
  };
  // Cases cover a plain turn, a reversed corner order, a clip cutting the quad, a quad hanging off
  // the top right, and a quarter turn.
  const Case cases[] = {{32, 24, 0.3, 2.2, false, {0, 0, 64, 48}},   {31.6, 23.3, 2.0, 1.7, true, {0, 0, 64, 48}},
                        {20.2, 40.7, -0.9, 2.5, false, {5, 30, 40, 46}}, {60, 3, 0.75, 3, false, {0, 0, 64, 48}},
                        {32, 24, 1.5707963, 2, true, {0, 0, 64, 48}}};
  for (const Case& c : cases) {
    MemoryVertex q[4];
    place(c.cx, c.cy, c.angle, c.scale, q);
    // Swapping corners 1 and 3 reverses the winding.
    if (c.reversed) std::swap(q[1], q[3]);
    state.clip = c.clip;
    ClearMemoryImage(&byQuad.view, nullptr, 0xFF202020u);
    ClearMemoryImage(&byTriangles.view, nullptr, 0xFF202020u);
    ASSERT_EQ(DrawMemoryImageQuad(&byQuad.view, &source.view, q, false, nullptr, state), 0);
    // Both splits use the diagonal from corner 1 to corner 3, whatever the corner order.
    const MemoryVertex first[3] = {q[0], q[1], q[3]}, second[3] = {q[2], q[3], q[1]};
    ASSERT_EQ(DrawMemoryImageTriangle(&byTriangles.view, &source.view, first, false, nullptr, state), 0);
    ASSERT_EQ(DrawMemoryImageTriangle(&byTriangles.view, &source.view, second, false, nullptr, state), 0);
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x)
        ASSERT_EQ(Load(byQuad.view, x, y), Load(byTriangles.view, x, y)) << c.angle << ": " << x << "," << y;
  }
  // A dart (one corner pushed inside): two triangles with their own maps.
  state.clip = {0, 0, 64, 48};
  // Corner 2 at (20, 20) lies inside the triangle of the other three, so the outline is not
  // convex.
  const MemoryVertex dart[4] = {{4, 4, 0, 0}, {60, 10, 16, 0}, {20, 20, 16, 8}, {8, 44, 0, 8}};
  ClearMemoryImage(&byQuad.view, nullptr, 0);
  ClearMemoryImage(&byTriangles.view, nullptr, 0);
  ASSERT_EQ(DrawMemoryImageQuad(&byQuad.view, &source.view, dart, false, nullptr, state), 0);
  const MemoryVertex first[3] = {dart[0], dart[1], dart[3]}, second[3] = {dart[2], dart[3], dart[1]};
  ASSERT_EQ(DrawMemoryImageTriangle(&byTriangles.view, &source.view, first, false, nullptr, state), 0);
  ASSERT_EQ(DrawMemoryImageTriangle(&byTriangles.view, &source.view, second, false, nullptr, state), 0);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) ASSERT_EQ(Load(byQuad.view, x, y), Load(byTriangles.view, x, y)) << x << "," << y;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A NaN in one corner's position is refused with -1.
  const MemoryVertex bad[4] = {{4, 4, 0, 0}, {60, 10, 16, 0}, {20, nan, 16, 8}, {8, 44, 0, 8}};
  EXPECT_EQ(DrawMemoryImageQuad(&byQuad.view, &source.view, bad, false, nullptr, state), -1);
}

// Turned quads and triangles come out the same with the plain rows and with the fastest set
// (whose rows may gather their texels as they blend), for each blend the rows speed up, onto
// 32- and 16-bit destinations, from keyed and alpha sources, wide rows and narrow ones.
TEST(MemoryBlitTriangle, EveryRowSetDrawsTheSameTurnedSprites) {
  std::mt19937 random(21);
  struct Setup {
    bool alpha;
    int mode, param;
  };
  // Alpha sources with modes 0, 1 and 2 (the last at full and partial parameter), and keyed
  // sources with modes 1 and 2.
  const Setup setups[] = {{true, 0, 0}, {true, 1, 130}, {true, 2, 255}, {true, 2, 77}, {false, 1, 200}, {false, 2, 90}};
  for (const Setup& setup : setups)
    for (int destBits : {32, 16}) {
      ViewGuard source;
      ASSERT_EQ(CreateMemoryImage(&source.view, 37, 21, -1, 0x00FF00FF, kMemoryImageColour32, false, setup.alpha, false,
                                  nullptr),
                0);
      // One pixel in five is the key colour. The condition draws from random before the value
      // does, so the sequence stays fixed.
      for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 37; ++x) Store(source.view, x, y, random() % 5 == 0 ? 0x00FF00FFu : uint32_t(random()));
      // The plain rows, SSE2's, and the fastest set (null: the blitters' own choice).
      const RowKernels* sets[3] = {&PlainRowKernels(), Sse2RowKernels(), nullptr};
      ViewGuard drawn[3];
      for (int set = 0; set < 3; ++set) {
        if (set == 1 && !sets[1]) continue;
        ChooseRowKernels(sets[set]);
        ASSERT_EQ(CreateScreenMemoryImage(&drawn[set].view, 120, 90, destBits == 32), 0);
        ClearMemoryImage(&drawn[set].view, nullptr, 0xFF336699u);
        MemoryBlitState state;
        state.blendMode = setup.mode;
        state.blendParam = setup.param;
        // Reseeded for each set, so every set draws the same 60 sprites.
        std::mt19937 placing(5);
        std::uniform_real_distribution<double> xs(-20, 140), ys(-20, 110), angles(0, 6.3), scales(0.2, 3.5);
        for (int i = 0; i < 60; ++i) {
          const double cx = xs(placing), cy = ys(placing), a = angles(placing), k = scales(placing);
          MemoryVertex q[4];
          const double gx[4] = {0, 37, 37, 0}, gy[4] = {0, 0, 21, 21};
          for (int c = 0; c < 4; ++c) {
            const double dx = (gx[c] - 18.5) * k, dy = (gy[c] - 10.5) * k;
            q[c] = MemoryVertex{float(cx + std::cos(a) * dx - std::sin(a) * dy), float(cy + std::sin(a) * dx + std::cos(a) * dy),
                                float(gx[c]), float(gy[c])};
          }
          ASSERT_EQ(DrawMemoryImageQuad(&drawn[set].view, &source.view, q, true, nullptr, state), 0);
          // A triangle over the quad's first half, so blending onto pixels already drawn is
          // compared as well.
          const MemoryVertex corner[3] = {q[0], q[1], q[3]};
          ASSERT_EQ(DrawMemoryImageTriangle(&drawn[set].view, &source.view, corner, true, nullptr, state), 0);
        }
      }
      // Restores the blitters' own choice before comparing and for later tests.
      ChooseRowKernels(nullptr);
      for (int set = 1; set < 3; ++set) {
        if (!IsMemoryImageValid(&drawn[set].view)) continue;
        for (int y = 0; y < 90; ++y)
          for (int x = 0; x < 120; ++x)
            ASSERT_EQ(Load(drawn[set].view, x, y), Load(drawn[0].view, x, y))
                << "set " << set << ", " << setup.alpha << " " << setup.mode << " " << destBits << ": " << x << "," << y;
      }
    }
}

TEST(MemoryBlitTriangle, NonFiniteHugeAndFlatTrianglesAreRefusedOrEmpty) {
  ViewGuard source, dest;
  ASSERT_EQ(CreateScreenMemoryImage(&source.view, 4, 4, 1), 0);
  ClearMemoryImage(&source.view, nullptr, 0xFFFFFFFFu);
  // A 16-bit destination, on which opaque white reads back as 0xFFFF.
  ASSERT_EQ(CreateScreenMemoryImage(&dest.view, 8, 8, 0), 0);
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // An infinite position, a NaN position, a NaN texture coordinate, and a position of 3e9 are each
  // refused.
  const MemoryVertex bad[][3] = {
      {{0, 0, 0, 0}, {inf, 0, 4, 0}, {0, 4, 0, 4}},
      {{0, 0, 0, 0}, {4, nan, 4, 0}, {0, 4, 0, 4}},
      {{0, 0, 0, 0}, {4, 0, nan, 0}, {0, 4, 0, 4}},
      {{0, 0, 0, 0}, {3e9f, 0, 4, 0}, {0, 4, 0, 4}},
  };
  for (const auto& t : bad) EXPECT_EQ(DrawMemoryImageTriangle(&dest.view, &source.view, t, false, nullptr, {}), -1);
  const MemoryVertex flat[3] = {{0, 0, 0, 0}, {4, 4, 4, 0}, {8, 8, 0, 4}};
  // Three points on one line enclose no area; the call still returns 0.
  EXPECT_EQ(DrawMemoryImageTriangle(&dest.view, &source.view, flat, false, nullptr, {}), 0);
  // Large but accepted: clipped to the destination, texture coordinates clamped to the view.
  const MemoryVertex large[3] = {{-900000, -900000, -50, -50}, {900000, -900000, 90, 0}, {0, 900000, 0, 90}};
  // The corners lie far outside the 8×8 destination on every side, so it covers every pixel.
  EXPECT_EQ(DrawMemoryImageTriangle(&dest.view, &source.view, large, false, nullptr, {}), 0);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(Load(dest.view, x, y), 0xFFFFu) << x << "," << y;
}

}  // namespace
}  // namespace qr::graphics

namespace qr::graphics {
namespace {

// Cells cut from a picture with a run table, drawn partly outside the clip, give the same
// pixels as the per-pixel key and alpha tests.
TEST(MemoryBlit, CellsDrawnByRunsMatchThePerPixelTests) {
  std::mt19937 random(3);
  for (bool alpha : {false, true})
    for (int destBits : {32, 16}) {
      ViewGuard byRuns, perPixel;
      // The two images are the same except that only byRuns is created with runs.
      for (MemoryImage* v : {&byRuns.view, &perPixel.view})
        ASSERT_EQ(CreateMemoryImage(v, 150, 6, -1, 0x123456, kMemoryImageColour32, false, alpha,
                                    v == &byRuns.view, nullptr),
                  0);
      for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 150; ++x) {
          uint32_t v = random();
          // Bands 17 pixels wide that shift by one per row. Band 0 is transparent (alpha 0, or the
          // key colour), band 1 is opaque for alpha sources, and band 2 is random.
          const int band = (x / 17 + y) % 3;  // long runs of each kind, up to past 64
          if (band == 0) v = alpha ? v & 0x00FFFFFFu : 0xFF123456u;
          if (band == 1 && alpha) v |= 0xFF000000u;
          Store(byRuns.view, x, y, v);
          Store(perPixel.view, x, y, v);
        }
      // Only the run-flagged image gets its run table, rebuilt after its pixels are written.
      RebuildRunTable(byRuns.view.data);
      ViewGuard cellA, cellB, destA, destB;
      // Both cells start at column 13, partway into a band, so the runs begin mid-run.
      ASSERT_EQ(DeriveMemoryImage(&cellA.view, &byRuns.view, 13, 1, 120, 5), 0);
      ASSERT_EQ(DeriveMemoryImage(&cellB.view, &perPixel.view, 13, 1, 120, 5), 0);
      ASSERT_EQ(CreateScreenMemoryImage(&destA.view, 100, 8, destBits == 32), 0);
      ASSERT_EQ(CreateScreenMemoryImage(&destB.view, 100, 8, destBits == 32), 0);
      for (int code : {0, 1, 2}) {
        ClearMemoryImage(&destA.view, nullptr, 0xFF808080u);
        ClearMemoryImage(&destB.view, nullptr, 0xFF808080u);
        MemoryBlitState state;
        state.blendMode = code;
        state.blendParam = 200;
        // Drawn at x = -20, the cell's first 27 columns fall left of the clip at 7. Its columns
        // past 93 and its last row (destination y 6) fall outside too.
        state.clip = {7, 0, 93, 6};
        ASSERT_EQ(DrawMemoryImage(&destA.view, &cellA.view, -20, 2, true, nullptr, state), 0);
        ASSERT_EQ(DrawMemoryImage(&destB.view, &cellB.view, -20, 2, true, nullptr, state), 0);
        for (int y = 0; y < 8; ++y)
          for (int x = 0; x < 100; ++x)
            ASSERT_EQ(Load(destA.view, x, y), Load(destB.view, x, y))
                << "alpha " << alpha << " onto " << destBits << " code " << code << " at " << x
                << "," << y;
      }
    }
}

TEST(MemoryBlit, SingleValueSourcesDrawAsGrey) {
  ViewGuard source, dest;
  // A single-value source with key 0, created with the run flag set.
  ASSERT_EQ(CreateMemoryImage(&source.view, 3, 1, -1, 0, kMemoryImageValue8, false, false, true, nullptr), 0);
  const uint8_t values[3] = {0, 0x80, 0xFF};
  std::memcpy(source.view.pixels, values, 3);
  ASSERT_EQ(CreateScreenMemoryImage(&dest.view, 3, 1, 1), 0);
  ClearMemoryImage(&dest.view, nullptr, 0xFF123456u);
  ASSERT_EQ(DrawMemoryImage(&dest.view, &source.view, 0, 0, true, nullptr, {}), 0);
  EXPECT_EQ(Load(dest.view, 0, 0), 0xFF123456u);  // the key value 0
  EXPECT_EQ(Load(dest.view, 1, 0) & 0xFFFFFF, 0x808080u);
  EXPECT_EQ(Load(dest.view, 2, 0) & 0xFFFFFF, 0xFFFFFFu);
}

}  // namespace
}  // namespace qr::graphics
