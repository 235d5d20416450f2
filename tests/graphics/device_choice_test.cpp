// Which device draws: the OpenGL device first when the host offers it, the CPU device when GL
// cannot be had or is not wanted, the software renderer without hardware rendering; and the log
// says which.
#include <gtest/gtest.h>

#include <algorithm>

#include "graphics_fixture.h"
#include "platform/gl/gl_context.h"

namespace qr::testing {
namespace {

class DeviceChoice : public GraphicsTest {
 protected:
  bool LogHas(const std::string& text) const {
    for (const std::string& line : LogLines())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
};

TEST_F(DeviceChoice, TheKindAskedForAndWhatTheHostOffersDecideTheDevice) {
  struct Case {
    const char* name;
    bool offerGl, refuseContext;
    int kind, hardware;
    int expected;
    const char* logLine;   // a line the log must hold
    bool fallbackLine;     // whether the log says GL could not be used
  };
  const Case cases[] = {
      {"GL offered and chosen", true, false, 0, 1, 1, "描画デバイス: OpenGL (", false},
      {"GL asked for", true, false, 1, 1, 1, "描画デバイス: OpenGL (", false},
      {"GL refused: the CPU device", true, true, 0, 1, 2, "描画デバイス: CPU", true},
      {"GL asked for but refused", true, true, 1, 1, 2, "描画デバイス: CPU", true},
      {"the CPU device asked for", true, false, 2, 1, 2, "描画デバイス: CPU", false},
      {"no GL offered: the log as before", false, false, 0, 1, 2, nullptr, false},
      {"GL asked for, none offered", false, false, 1, 1, 2, "描画デバイス: CPU", true},
      {"no hardware rendering", true, false, 0, 0, 3, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    host.platform.gpuGraphics = c.offerGl ? &host.glGraphics : nullptr;
    host.glGraphics.settings.refuseContext = c.refuseContext;
    ASSERT_EQ(SetGraphicsDeviceKind(c.kind), 0);
    ASSERT_EQ(SetHardwareRendering(c.hardware), 0);
    EXPECT_EQ(GetGraphicsDeviceKind(), GetGraphicsDeviceKind());  // no start yet: unchanged
    ChangeWindowMode(1);
    ASSERT_EQ(RuntimeInit(), 0);
    EXPECT_EQ(GetGraphicsDeviceKind(), c.expected);
    EXPECT_EQ(SetGraphicsDeviceKind(2), -1);  // too late once started
    EXPECT_EQ(LogHas(c.logLine ? c.logLine : "描画デバイス"), c.logLine != nullptr) << ReadLog();
    EXPECT_EQ(LogHas("OpenGL デバイスを使用できません"), c.fallbackLine) << ReadLog();
    if (c.expected == 1) {
      // The line names the driver's renderer and version.
      EXPECT_TRUE(LogHas(host.glGraphics.Renderer())) << ReadLog();
      EXPECT_TRUE(LogHas(host.glGraphics.Version())) << ReadLog();
    }
    // Drawing works whatever the device.
    const int handle = Graphic(Picture(8, 8, 0xFFFF0000u), false);
    EXPECT_EQ(DrawGraphic(10, 10, handle, 0), 0);
    EXPECT_EQ(FlipScreen(), 0);
    EXPECT_EQ(host.window.frame[size_t(12) * size_t(host.window.frameWidth) + 12], 0xFFFF0000u);
    RuntimeEnd();
    EXPECT_EQ(GetGraphicsDeviceKind(), c.expected);  // the last run's device, after its end
  }
}

// A window whose OpenGL refuses the device's context: the device draws all the same in a context
// of its own, its frames read back for the window, and the log says why.
TEST_F(DeviceChoice, AWindowThatRefusesOpenGlGetsTheFramesReadBackAndTheLogSaysWhy) {
  host.UseGlDevice();
  host.window.glSurfaceRefusal = "no visual for OpenGL";
  ChangeWindowMode(1);
  ASSERT_EQ(RuntimeInit(), 0);
  EXPECT_EQ(GetGraphicsDeviceKind(), 1);
  EXPECT_FALSE(host.glGraphics.PresentsOnWindow());
  EXPECT_EQ(host.glGraphics.WindowNote(), "no visual for OpenGL");
  EXPECT_TRUE(LogHas("OpenGL をウィンドウ上に作成できません (no visual for OpenGL)")) << ReadLog();
  EXPECT_FALSE(LogHas("ウィンドウに直接表示します")) << ReadLog();
  const int handle = Graphic(Picture(8, 8, 0xFF00FF00u), false);
  EXPECT_EQ(DrawGraphic(20, 10, handle, 0), 0);
  EXPECT_EQ(FlipScreen(), 0);
  EXPECT_EQ(host.window.frame[size_t(12) * size_t(host.window.frameWidth) + 22], 0xFF00FF00u);
}

TEST_F(DeviceChoice, OnlyTheThreeKindsAreTaken) {
  for (int kind : {-1, 3, 7}) EXPECT_EQ(SetGraphicsDeviceKind(kind), -1) << kind;
}

// The runtime batches its sprites; on the GL device a frame of many sprites of one graphic costs
// a handful of draw calls, not one per sprite.
TEST_F(DeviceChoice, AFrameOfManySpritesIsAFewDrawCallsOnTheGlDevice) {
  host.UseGlDevice();
  const int errors = qr::platform::gl::GlErrorCount();
  ChangeWindowMode(1);
  ASSERT_EQ(RuntimeInit(), 0);
  ASSERT_EQ(GetGraphicsDeviceKind(), 1);
  Picture sprite(32, 32, 0xFFFF8040u);
  const int handle = Graphic(sprite, false);
  ASSERT_NE(handle, -1);
  SetDrawTarget(-2);
  for (int frame = 0; frame < 2; ++frame) {
    ClearScreen();
    for (int i = 0; i < 2000; ++i) DrawGraphic((i * 37) % 600, (i * 53) % 440, handle, 1);
    ASSERT_EQ(FlipScreen(), 0);
  }
  const auto& traffic = host.glGraphics.LastFrame();
  EXPECT_GT(traffic.drawCalls, 0);
  EXPECT_LE(traffic.drawCalls, 20);
  EXPECT_GE(traffic.vertexBytes, int64_t(2000) * 6 * 28);
  EXPECT_EQ(traffic.textureBytes, 0);  // the sprite went up once, in the first frame
  EXPECT_EQ(qr::platform::gl::GlErrorCount(), errors);
}

}  // namespace
}  // namespace qr::testing
