// Rectangles of whole pixels (DrawPixelRects) on every device: each draws exactly what its two
// triangles with edges halfway between pixel centres draw, under any state, cut to the viewport;
// the recording device writes the call down and passes it on.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/gl/gl_device.h"
#include "platform/gpu/recording_device.h"
#include "support/pictures.h"
#include "either_device.h"
#include "gpu_fixture.h"

namespace qr::testing {
namespace {

constexpr int kWidth = 64, kHeight = 48;

// One device on a headless window, its back buffer filled with a ramp so blending shows.
struct RectBench {
  platform::HeadlessClock clock;
  platform::HeadlessWindow window{clock};
  std::unique_ptr<GraphicsDevice> device;
  Surface* back = nullptr;
  Texture* texture = nullptr;

  RectBench(bool gl, TextureFormat format) {
    device = StartEitherDevice(window, gl, kWidth, kHeight, format, &back);
    Paint();
    // Stage 0: the diffuse colour (a shape's), or the texture times it when one is bound.
    using namespace stage_argument;
    for (auto [op, a1, a2] : {std::tuple{TextureStageState::ColorOperation, TextureStageState::ColorArgument1,
                                         TextureStageState::ColorArgument2},
                              std::tuple{TextureStageState::AlphaOperation, TextureStageState::AlphaArgument1,
                                         TextureStageState::AlphaArgument2}}) {
      device->SetTextureStageState(0, op, uint32_t(StageOperation::Modulate));
      device->SetTextureStageState(0, a1, kTexture);
      device->SetTextureStageState(0, a2, kDiffuse);
    }
  }
  ~RectBench() {
    if (texture) device->Release(texture);
    device->ReleaseDevice();
  }

  void Paint() {
    for (int y = 0; y < kHeight; y += 4) {
      const Rect band{0, y, kWidth, y + 4};
      device->ColorFill(back, &band, 0xFF000000u | uint32_t(y * 5) << 16 | uint32_t(255 - y * 5) << 8 | 0x40);
    }
  }

  void BindTexture() {
    ASSERT_EQ(device->CreateTexture(4, 4, 1, ResourceUsage::Plain, TextureFormat::A8R8G8B8, MemoryPool::Managed,
                                    texture),
              DeviceResult::Ok);
    LockedRect locked;
    ASSERT_EQ(device->LockRect(texture, 0, nullptr, locked), DeviceResult::Ok);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x)
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) + size_t(y) * size_t(locked.pitch))[x] =
            0xC080A0FFu - uint32_t(x + y) * 0x101010u;
    ASSERT_EQ(device->UnlockRect(texture, 0), DeviceResult::Ok);
    device->SetTexture(0, texture);
  }

  Picture Read() {
    Picture p(kWidth, kHeight);
    LockedRect locked;
    EXPECT_EQ(device->LockRect(back, nullptr, locked), DeviceResult::Ok);
    if (!locked.bits) return p;
    SurfaceDescription d;
    device->GetDescription(back, d);
    for (int y = 0; y < kHeight; ++y)
      platform::gpu::RowToArgb(d.format, static_cast<const uint8_t*>(locked.bits) + size_t(y) * size_t(locked.pitch),
                               &p.at(0, y), kWidth);
    EXPECT_EQ(device->UnlockRect(back), DeviceResult::Ok);
    return p;
  }
};

// Single pixels, a column, a row, a block, rectangles reaching out of the viewport and beyond the
// surface, one wholly outside, one empty, and overlapping ones (drawn in order, so they blend twice).
std::vector<PixelRect> SomeRects() {
  return {
      {3, 3, 4, 4, 0xFFFF0000u},         {5, 3, 6, 4, 0xFFFF0000u},       {8, 2, 9, 40, 0x80FFFFFFu},
      {10, 20, 60, 21, 0x4000FF00u},     {20, 8, 40, 30, 0xC01030F0u},    {30, 25, 50, 35, 0x80F0F010u},
      {-100000, 40, 100000, 42, 0xFF808080u}, {58, -50, 70, 100, 0x60FF00FFu}, {100, 100, 120, 120, 0xFFFFFFFFu},
      {12, 12, 12, 20, 0xFFFFFFFFu},
  };
}

// The same rectangles as the triangles the call is defined by.
std::vector<ColourVertex> AsTriangles(const std::vector<PixelRect>& rects, float z) {
  std::vector<ColourVertex> out;
  for (const PixelRect& r : rects) {
    const float l = float(r.left) - 0.5f, t = float(r.top) - 0.5f, rt = float(r.right) - 0.5f,
                b = float(r.bottom) - 0.5f;
    for (auto [x, y] : {std::pair{l, t}, {rt, t}, {l, b}, {rt, b}, {l, b}, {rt, t}})
      out.push_back(ColourVertex{x, y, z, 1.0f, r.diffuse});
  }
  return out;
}

struct StateCase {
  const char* name;
  TextureFormat screen;
  std::function<void(RectBench&)> states;
};

void Blend(RectBench& b, BlendFactor source, BlendFactor destination, BlendOperation op = BlendOperation::Add) {
  b.device->SetRenderState(RenderState::AlphaBlendEnable, 1);
  b.device->SetRenderState(RenderState::SourceBlend, uint32_t(source));
  b.device->SetRenderState(RenderState::DestinationBlend, uint32_t(destination));
  b.device->SetRenderState(RenderState::BlendOperation, uint32_t(op));
}

std::vector<StateCase> StateCases() {
  using F = BlendFactor;
  return {
      {"opaque", TextureFormat::X8R8G8B8, [](RectBench&) {}},
      {"alpha over", TextureFormat::X8R8G8B8, [](RectBench& b) { Blend(b, F::SourceAlpha, F::InverseSourceAlpha); }},
      {"additive", TextureFormat::X8R8G8B8, [](RectBench& b) { Blend(b, F::SourceAlpha, F::One); }},
      {"subtractive", TextureFormat::X8R8G8B8,
       [](RectBench& b) { Blend(b, F::SourceAlpha, F::One, BlendOperation::ReverseSubtract); }},
      {"multiplied", TextureFormat::X8R8G8B8, [](RectBench& b) { Blend(b, F::Zero, F::SourceColor); }},
      {"alpha test drops the faint", TextureFormat::X8R8G8B8,
       [](RectBench& b) {
         b.device->SetRenderState(RenderState::AlphaTestEnable, 1);
         b.device->SetRenderState(RenderState::AlphaReference, 0x70);
         b.device->SetRenderState(RenderState::AlphaFunction, uint32_t(CompareFunction::Greater));
       }},
      {"a bound texture is sampled", TextureFormat::X8R8G8B8,
       [](RectBench& b) {
         b.BindTexture();
         Blend(b, F::SourceAlpha, F::InverseSourceAlpha);
       }},
      {"viewport cuts", TextureFormat::X8R8G8B8,
       [](RectBench& b) { b.device->SetViewport(Viewport{6, 5, 40, 30, 0.0f, 1.0f}); }},
      {"16-bit screen", TextureFormat::R5G6B5, [](RectBench& b) { Blend(b, F::SourceAlpha, F::InverseSourceAlpha); }},
      {"16-bit screen opaque", TextureFormat::R5G6B5, [](RectBench&) {}},
  };
}

// Both ways on one device, from the same background.
void RectanglesDrawAsTheirTriangles(bool gl) {
  const std::vector<PixelRect> rects = SomeRects();
  const std::vector<ColourVertex> triangles = AsTriangles(rects, 0.2f);
  for (const StateCase& c : StateCases()) {
    SCOPED_TRACE(c.name);
    RectBench b(gl, c.screen);
    const Picture before = b.Read();
    c.states(b);
    // The layout the caller set before is no concern of the call.
    b.device->SetVertexFormat(kSpriteFormat);
    ASSERT_EQ(b.device->BeginScene(), DeviceResult::Ok);
    EXPECT_EQ(b.device->DrawPixelRects(rects.data(), int(rects.size()), 0.2f), DeviceResult::Ok);
    EXPECT_EQ(b.device->EndScene(), DeviceResult::Ok);
    const Picture drawn = b.Read();
    b.Paint();
    b.device->SetVertexFormat(kColourFormat);
    ASSERT_EQ(b.device->BeginScene(), DeviceResult::Ok);
    EXPECT_EQ(b.device->DrawPrimitiveUP(PrimitiveType::TriangleList, int(triangles.size() / 3), triangles.data(),
                                        int(sizeof(ColourVertex))),
              DeviceResult::Ok);
    EXPECT_EQ(b.device->EndScene(), DeviceResult::Ok);
    // The GL device's 16-bit screens may round a blend over them one step of the format apart
    // from one draw to the next (so do two triangle draws); everything else is exact.
    const bool sixteen = c.screen == TextureFormat::R5G6B5;
    EXPECT_EQ(DescribeDifference(drawn, b.Read(), gl && sixteen ? Tolerance{9, 5, 9} : Tolerance{}), "");
    EXPECT_NE(DescribeDifference(drawn, before), "") << "nothing was drawn";
  }
}

TEST(PixelRects, OnTheCpuDeviceEachDrawsExactlyAsItsTwoTriangles) { RectanglesDrawAsTheirTriangles(false); }

TEST(PixelRects, OnTheGlDeviceEachDrawsExactlyAsItsTwoTriangles) {
  const int errors = platform::gl::GlErrorCount();
  RectanglesDrawAsTheirTriangles(true);
  EXPECT_EQ(platform::gl::GlErrorCount(), errors);
}

// The GL device draws them as triangles of its own: what the caller draws next with its own
// layout still reads that layout.
TEST(PixelRects, TheGlDeviceKeepsTheCallersVertexLayout) {
  RectBench gl(true, TextureFormat::X8R8G8B8), cpu(false, TextureFormat::X8R8G8B8);
  const std::vector<PixelRect> rects = {{1, 1, 5, 5, 0xFF00FF00u}};
  std::vector<ColourVertex> quad = AsTriangles({{10, 10, 30, 20, 0xFFFF8000u}}, 0.2f);
  for (RectBench* b : {&gl, &cpu}) {
    b->device->SetVertexFormat(kColourFormat);
    ASSERT_EQ(b->device->BeginScene(), DeviceResult::Ok);
    EXPECT_EQ(b->device->DrawPixelRects(rects.data(), 1, 0.2f), DeviceResult::Ok);
    EXPECT_EQ(b->device->DrawPrimitiveUP(PrimitiveType::TriangleList, 2, quad.data(), int(sizeof(ColourVertex))),
              DeviceResult::Ok);
    EXPECT_EQ(b->device->EndScene(), DeviceResult::Ok);
  }
  EXPECT_EQ(DescribeDifference(gl.Read(), cpu.Read()), "");
}

TEST(PixelRects, BadCallsAreRefusedAndDrawNothing) {
  for (bool gl : {false, true}) {
    SCOPED_TRACE(gl ? "gl" : "cpu");
    RectBench b(gl, TextureFormat::X8R8G8B8);
    const Picture before = b.Read();
    const PixelRect one{0, 0, 10, 10, 0xFFFFFFFFu};
    EXPECT_EQ(b.device->DrawPixelRects(&one, 1, 0.2f), DeviceResult::InvalidCall);  // no scene
    ASSERT_EQ(b.device->BeginScene(), DeviceResult::Ok);
    EXPECT_EQ(b.device->DrawPixelRects(nullptr, 1, 0.2f), DeviceResult::InvalidCall);
    EXPECT_EQ(b.device->DrawPixelRects(&one, 0, 0.2f), DeviceResult::InvalidCall);
    EXPECT_EQ(b.device->DrawPixelRects(&one, -3, 0.2f), DeviceResult::InvalidCall);
    EXPECT_EQ(b.device->EndScene(), DeviceResult::Ok);
    EXPECT_EQ(DescribeDifference(b.Read(), before), "");
  }
}

TEST(PixelRects, TheRecordingDeviceWritesTheRectanglesDownAndPassesThemOn) {
  RectBench b(false, TextureFormat::X8R8G8B8);
  platform::gpu::RecordingGraphicsDevice recorder(*b.device);
  const std::vector<PixelRect> rects = {{1, 2, 3, 4, 0xFF112233u}, {5, 6, 7, 8, 0xFF445566u}};
  ASSERT_EQ(recorder.BeginScene(), DeviceResult::Ok);
  EXPECT_EQ(recorder.DrawPixelRects(rects.data(), 2, 0.2f), DeviceResult::Ok);
  EXPECT_EQ(recorder.EndScene(), DeviceResult::Ok);
  ASSERT_EQ(recorder.Count("DrawPixelRects"), 1);
  const auto* call = recorder.Named("DrawPixelRects")[0];
  EXPECT_EQ(call->values, std::vector<int64_t>{2});
  ASSERT_EQ(call->vertices.size(), 2 * sizeof(PixelRect));
  EXPECT_EQ(std::memcmp(call->vertices.data(), rects.data(), call->vertices.size()), 0);
  EXPECT_EQ(b.Read().at(5, 6), 0xFF445566u);
}

}  // namespace
}  // namespace qr::testing
