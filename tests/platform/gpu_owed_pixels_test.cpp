// Pixels written late: a whole-surface clear or fill is written when the pixels are next looked
// at (and not at all when a picture covers the whole target first), and a frame lent to the
// headless window stays what was presented while the next one is drawn.
#include "platform/gpu_fixture.h"

namespace qr::testing {
namespace {

class GpuOwedPixels : public GpuTest {
 protected:
  // The top-left width x height texels of a 64 x 48 texture, drawn 1:1 at (x, y).
  void DrawPicture(int x, int y, int width, int height, Texture* texture) {
    SpriteStates();
    device.SetTexture(0, texture);
    std::vector<SpriteVertex> quad;
    SpriteQuad(quad, float(x) - 0.5f, float(y) - 0.5f, float(x + width) - 0.5f, float(y + height) - 0.5f, 0, 0,
               float(width) / 64.0f, float(height) / 48.0f);
    ASSERT_EQ(Draw(PrimitiveType::TriangleList, 2, quad), DeviceResult::Ok);
  }
  static std::vector<uint32_t> Picture(int width, int height) {
    std::vector<uint32_t> argb(size_t(width) * size_t(height));
    for (size_t i = 0; i < argb.size(); ++i) argb[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
    return argb;
  }
};

TEST_F(GpuOwedPixels, AClearIsWrittenUnlessAPictureCoversTheWholeTargetFirst) {
  for (TextureFormat format : {TextureFormat::X8R8G8B8, TextureFormat::R5G6B5}) {
    SCOPED_TRACE(int(format));
    Create(64, 48, format);
    const uint32_t clear = 0xFF0000FFu;  // exact in both formats
    // Looked at straight after the clear.
    ASSERT_EQ(device.Clear(clear_flags::kTarget, clear, 1.0f), DeviceResult::Ok);
    EXPECT_EQ(Pixel(0, 0), clear);
    EXPECT_EQ(Pixel(63, 47), clear);

    // A picture over part of the target: the clear shows around it.
    const std::vector<uint32_t> picture = Picture(64, 48);
    Texture* texture = MakeTexture(64, 48, picture, TextureFormat::X8R8G8B8);
    ASSERT_EQ(device.Clear(clear_flags::kTarget, 0xFFFF0000u, 1.0f), DeviceResult::Ok);
    DrawPicture(8, 8, 16, 16, texture);
    EXPECT_EQ(Pixel(7, 8), 0xFFFF0000u);
    EXPECT_EQ(Pixel(24, 23), 0xFFFF0000u);
    EXPECT_EQ(Pixel(63, 47), 0xFFFF0000u);
    const uint32_t inside = Pixel(8, 8);

    // A picture over the whole target: what it drew, the clear nowhere.
    ASSERT_EQ(device.Clear(clear_flags::kTarget, clear, 1.0f), DeviceResult::Ok);
    DrawPicture(0, 0, 64, 48, texture);
    EXPECT_EQ(Pixel(0, 0), inside);
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) ASSERT_NE(Pixel(x, y), clear) << x << ", " << y;

    // A picture drawn in two tiles, and the presented frame owed to the back buffer the same way.
    ASSERT_EQ(device.Present(nullptr, nullptr), DeviceResult::Ok);
    ASSERT_EQ(device.Clear(clear_flags::kTarget, clear, 1.0f), DeviceResult::Ok);
    DrawPicture(0, 0, 40, 48, texture);
    EXPECT_EQ(Pixel(40, 0), clear);
    EXPECT_EQ(Pixel(63, 47), clear);
    EXPECT_EQ(Pixel(0, 0), inside);
    {
      SpriteStates();
      std::vector<SpriteVertex> right;
      SpriteQuad(right, 39.5f, -0.5f, 63.5f, 47.5f, 40 / 64.0f, 0, 1, 1);
      ASSERT_EQ(Draw(PrimitiveType::TriangleList, 2, right), DeviceResult::Ok);
    }
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) ASSERT_NE(Pixel(x, y), clear) << x << ", " << y;

    // ColorFill of the whole surface is owed the same way, and a later partial fill lands on it.
    ASSERT_EQ(device.ColorFill(backBuffer, nullptr, 0xFF00FF00u), DeviceResult::Ok);
    Rect corner{0, 0, 4, 4};
    ASSERT_EQ(device.ColorFill(backBuffer, &corner, clear), DeviceResult::Ok);
    EXPECT_EQ(Pixel(3, 3), clear);
    EXPECT_EQ(Pixel(4, 4), 0xFF00FF00u);
    // The frame presented before it, owed to the back buffer after the present, around a tile.
    ASSERT_EQ(device.Present(nullptr, nullptr), DeviceResult::Ok);
    DrawPicture(0, 0, 40, 48, texture);
    EXPECT_EQ(Pixel(63, 47), 0xFF00FF00u);
    EXPECT_EQ(Pixel(0, 0), inside);
    for (Texture* t : textures) device.Release(t);
    textures.clear();
  }
}

TEST_F(GpuOwedPixels, TheShownFrameStaysWhatWasPresentedWhileTheNextIsDrawn) {
  for (TextureFormat format : {TextureFormat::X8R8G8B8, TextureFormat::R5G6B5}) {
    SCOPED_TRACE(int(format));
    Create(64, 48, format);
    Fill(0xFFFF0000u);
    Rect corner{0, 0, 8, 8};
    ASSERT_EQ(device.ColorFill(backBuffer, &corner, 0xFF0000FFu), DeviceResult::Ok);
    ASSERT_EQ(device.Present(nullptr, nullptr), DeviceResult::Ok);

    // Drawn over part of the back buffer before anyone looks at the frame: the frame is the one
    // presented, and the back buffer kept everything else of it.
    Rect middle{20, 20, 30, 30};
    ASSERT_EQ(device.ColorFill(backBuffer, &middle, 0xFF00FF00u), DeviceResult::Ok);
    ASSERT_EQ(window.frameWidth, 64);
    EXPECT_EQ(window.frame[0], 0xFF0000FFu);
    EXPECT_EQ(window.frame[size_t(25) * 64 + 25], 0xFFFF0000u);
    EXPECT_EQ(Pixel(0, 0), 0xFF0000FFu);
    EXPECT_EQ(Pixel(25, 25), 0xFF00FF00u);
    EXPECT_EQ(Pixel(63, 47), 0xFFFF0000u);

    // Presented again: the new frame; and again with nothing drawn: the same.
    ASSERT_EQ(device.Present(nullptr, nullptr), DeviceResult::Ok);
    ASSERT_EQ(device.Present(nullptr, nullptr), DeviceResult::Ok);
    EXPECT_EQ(window.frame[size_t(25) * 64 + 25], 0xFF00FF00u);
    EXPECT_EQ(window.frame[0], 0xFF0000FFu);

    // A whole fill after a present, presented: the fill; the frame before stays until then.
    Fill(0xFF00FF00u);
    EXPECT_EQ(window.frame[0], 0xFF0000FFu);
    ASSERT_EQ(device.Present(nullptr, nullptr), DeviceResult::Ok);
    EXPECT_EQ(window.frame[0], 0xFF00FF00u);
  }
}

TEST_F(GpuOwedPixels, AFailedPresentAndTheDevicesEndLeaveTheLastFrameShown) {
  Create();
  Fill(0xFF0000FFu);
  ASSERT_EQ(device.Present(nullptr, nullptr), DeviceResult::Ok);
  Fill(0xFFFF0000u);
  Rect corner{0, 0, 8, 8};
  ASSERT_EQ(device.ColorFill(backBuffer, &corner, 0xFF00FF00u), DeviceResult::Ok);
  window.failPresent = true;
  EXPECT_EQ(device.Present(nullptr, nullptr), DeviceResult::DeviceLost);
  window.failPresent = false;
  // The frame shown before stays, though the pixels it was lent from are drawn on now.
  Fill(0xFF00FF00u);
  EXPECT_EQ(window.frame[0], 0xFF0000FFu);
  EXPECT_EQ(window.frame[63], 0xFF0000FFu);

  Create();
  Fill(0xFFFF0000u);
  ASSERT_EQ(device.Present(nullptr, nullptr), DeviceResult::Ok);
  // The back buffer goes with the device; the window keeps its frame.
  device.ReleaseDevice();
  ASSERT_EQ(window.frame.size(), size_t(64) * 48);
  EXPECT_EQ(window.frame[0], 0xFFFF0000u);
  EXPECT_EQ(window.frame[size_t(64) * 48 - 1], 0xFFFF0000u);
}

TEST_F(GpuOwedPixels, DepthClearsOfPartsAreWrittenInTheOrderMade) {
  Create();
  Surface* depth = nullptr;
  ASSERT_EQ(device.CreateDepthStencilSurface(64, 64, TextureFormat::D16, true, depth), DeviceResult::Ok);
  ASSERT_EQ(device.SetDepthStencilSurface(depth), DeviceResult::Ok);
  auto clear = [&](Viewport area, float z) {
    ASSERT_EQ(device.SetViewport(area), DeviceResult::Ok);
    ASSERT_EQ(device.Clear(clear_flags::kZBuffer, 0, z), DeviceResult::Ok);
  };
  // The depth surface is larger than the target, so even a full viewport clears a part of it.
  clear({0, 0, 64, 48, 0, 1}, 0.25f);
  clear({0, 0, 32, 24, 0, 1}, 1.0f);    // inside the part still owed
  clear({16, 16, 32, 24, 0, 1}, 0.5f);  // overlapping it: the earlier part is written first
  clear({8, 40, 8, 8, 0, 1}, 0.75f);
  auto* surface = dynamic_cast<platform::gpu::CpuSurface*>(depth);
  const float* z = surface->Depth();
  auto at = [&](int x, int y) { return z[size_t(y) * 64 + size_t(x)]; };
  struct {
    int x, y;
    float z;
  } expected[] = {{0, 0, 1.0f},   {31, 15, 1.0f},  {16, 16, 0.5f}, {47, 39, 0.5f}, {48, 40, 0.25f},
                  {63, 47, 0.25f}, {10, 44, 0.75f}, {15, 47, 0.75f}, {10, 48, 1.0f},  {63, 63, 1.0f}};
  for (const auto& e : expected) EXPECT_EQ(at(e.x, e.y), e.z) << e.x << ", " << e.y;
  device.Release(depth);
}

}  // namespace
}  // namespace qr::testing
