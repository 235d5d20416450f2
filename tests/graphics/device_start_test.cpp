/*
 * Checks the graphics start on the test host: the log lines it writes, the texture format table it
 * fills, the depth buffer size, waits for the vertical blank, screen mode settings, colour packing
 * that follows the desktop depth, the display mode list, and release of device objects at the end.
 * Each test sets host settings or screen settings first, calls Start() from GraphicsTest, and then
 * reads qr::graphics::Device() or Screen(). SetHardwareRendering is refused after the start, and
 * SetDrawTarget before it.
 */
#include "graphics/device_start.h"
#include "graphics/screen_settings.h"
#include "graphics_fixture.h"
#include "support/start_lines.h"

namespace {
using qr::platform::TextureFormat;
using qr::testing::GraphicsTest;

class DeviceStart : public GraphicsTest {
 protected:
  // The lines the graphics start wrote: from the DirectDraw line to the font system's last.
  std::vector<std::string> DeviceLines() {
    // The slice runs from the first line that begins with "DirectDraw" (rfind at position 0 is a
    // prefix test) through the font line, both included. If either line is missing, an empty list
    // comes back, so the comparisons fail instead of slicing a bad range.
    std::vector<std::string> lines = LogLines();
    auto first = std::find_if(lines.begin(), lines.end(),
                              [](const std::string& l) { return l.rfind("DirectDraw", 0) == 0; });
    auto last = std::find(lines.begin(), lines.end(), "フォントの初期化は正常に終了しました");
    if (first == lines.end() || last == lines.end()) return {};
    return std::vector<std::string>(first, last + 1);
  }
};


TEST_F(DeviceStart, CapableDeviceLinesAndTable) {
  Start();
  EXPECT_EQ(DeviceLines(), qr::testing::CapableDeviceStartLines());
  const auto& t = qr::graphics::Device().formats;
  EXPECT_EQ(t.screen, TextureFormat::X8R8G8B8);
  EXPECT_EQ(t.entries[qr::graphics::kFormatDxt1], TextureFormat::DXT1);
  EXPECT_EQ(t.entries[qr::graphics::kFormatDrawableScreen], TextureFormat::X8R8G8B8);
  EXPECT_EQ(t.entries[qr::graphics::kFormatAlphaTestScreen], TextureFormat::A8R8G8B8);
  // The start ends drawing to the front screen, with its 32 ms timer.
  EXPECT_EQ(LogLines().back(), "文字コードバッファの初期化を行います... 完了しました");
}

TEST_F(DeviceStart, DeviceWithoutDxtFallsBackToPlainFormats) {
  // With all five DXT formats unusable, the start logs one refusal line per format.
  for (TextureFormat f : {TextureFormat::DXT1, TextureFormat::DXT2, TextureFormat::DXT3,
                          TextureFormat::DXT4, TextureFormat::DXT5})
    host.graphics.settings.unusableTextures.push_back(f);
  Start();
  std::vector<std::string> lines = DeviceLines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find("テクスチャフォーマットは使えません") != std::string::npos; }),
            5);
  const auto& t = qr::graphics::Device().formats;
  // Fallbacks: DXT1 takes the 16-bit alpha-test entry, and DXT2 through DXT5 take the 32-bit alpha
  // entry.
  EXPECT_EQ(t.entries[qr::graphics::kFormatDxt1], t.entries[qr::graphics::kFormatAlphaTest16]);
  for (int i = 1; i < 5; ++i) EXPECT_EQ(t.entries[qr::graphics::kFormatDxt1 + i], t.entries[qr::graphics::kFormatAlpha32]);
}

TEST_F(DeviceStart, NoDeviceAtAllFailsTheStart) {
  host.graphics.settings.available = false;
  ChangeWindowMode(1);
  EXPECT_EQ(RuntimeInit(), -1);
  // The failed start ends graphics, and with them the font system, which had no fonts.
  std::vector<std::string> lines = LogLines();
  // At least three lines must be present before lines.size() - 3 is read, or the index would wrap
  // around.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 3], "d3d9.dll の読み込みに失敗しました");
  EXPECT_EQ(lines.back(), "フォントの初期化は正常に終了しました");
}

// Each frame the device presents waits for the vertical blank first, unless the program asked
// for presenting at once before the device was made.
TEST_F(DeviceStart, PresentingWaitsForTheVerticalBlankAsAsked) {
  // The setting is made before each Start. The wait counter keeps counting across runs, so only
  // the difference is checked: three flips give 3 waits or 0.
  for (int wait : {1, 0}) {
    SCOPED_TRACE(wait);
    SetVerticalSyncWait(wait);
    Start();
    ASSERT_TRUE(qr::graphics::Device().hardware);
    EXPECT_EQ(GetVerticalSyncWait(), wait);
    int before = host.window.verticalBlankWaits;
    for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(FlipScreen(), 0);
    EXPECT_EQ(host.window.verticalBlankWaits - before, wait ? 3 : 0);
    RuntimeEnd();
  }
  // Puts the setting back to 1, the value the loop began with.
  SetVerticalSyncWait(1);
}

// Each side is rounded up to a power of two: 600 becomes 1024 and 400 becomes 512.
TEST_F(DeviceStart, DepthBufferIsThePowerOfTwoAboveTheScreen) {
  SetScreenMode(600, 400, 16, 0);
  Start();
  EXPECT_EQ(qr::graphics::Device().depthWidth, 1024);
  EXPECT_EQ(qr::graphics::Device().depthHeight, 512);
}

TEST_F(DeviceStart, ScreenModeSettings) {
  // A zero width and 24 bits are both refused. A refused call leaves colourBits at its earlier 16.
  EXPECT_EQ(SetScreenMode(0, 480, 16, 0), -1);
  EXPECT_EQ(SetScreenMode(640, 480, 24, 0), -1);
  EXPECT_EQ(qr::graphics::Screen().colourBits, 16);
  EXPECT_EQ(SetScreenMode(640, 480, 16, 60), 0);
  EXPECT_EQ(qr::graphics::Screen().refreshRate, 60);
  EXPECT_EQ(SetDrawTarget(-2), -1);  // before start
  EXPECT_EQ(SetHardwareRendering(1), 0);
  Start();
  EXPECT_EQ(SetHardwareRendering(1), -1);  // after start
}

TEST_F(DeviceStart, WindowColourDepthFollowsTheDesktop) {
  struct Case {
    int desktopBits;
    int white;
  };
  // White packs as 0xFFFFFFFF on a 32-bit desktop and as 0xFFFF on a 16-bit one. The tolerance of
  // 4 on green covers precision lost when packing into fewer bits.
  for (Case c : {Case{32, int(0xFFFFFFFF)}, Case{16, 0xFFFF}}) {
    host.window.desktop.bitsPerPixel = c.desktopBits;
    SetScreenMode(640, 480, 16, 60);
    Start();
    EXPECT_EQ(MakeColor(255, 255, 255), c.white);
    int r, g, b;
    SplitColor(MakeColor(255, 128, 0), &r, &g, &b);
    EXPECT_EQ(r, 255);
    EXPECT_NEAR(g, 128, 4);
    EXPECT_EQ(b, 0);
    RuntimeEnd();
  }
}

TEST_F(DeviceStart, DisplayModesListThoseOf16BitsAndMore) {
  host.window.modes = {{640, 480, 8, 60}, {640, 480, 16, 60}, {800, 600, 32, 75}};
  // The 8-bit mode is skipped, so index 1 is the 800x600 mode and index 2 is past the end. A
  // failed call returns -1 and sets each output to -1.
  EXPECT_EQ(GetDisplayModeCount(), 2);
  int w, h, bits, rate;
  EXPECT_EQ(GetDisplayMode(1, &w, &h, &bits, &rate), 0);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(rate, 75);
  EXPECT_EQ(GetDisplayMode(2, &w, &h, &bits, &rate), -1);
  EXPECT_EQ(w, -1);
  EXPECT_EQ(rate, -1);
}

TEST_F(DeviceStart, EndReleasesEveryDeviceObject) {
  Start();
  // A live graphic at the moment of RuntimeEnd checks that the end releases objects the program
  // still holds, not only the device.
  int h = CreateEmptyGraphic(100, 100);
  ASSERT_NE(h, -1);
  RuntimeEnd();
  EXPECT_EQ(host.graphics.LiveObjects(), 0);
  EXPECT_FALSE(host.graphics.DeviceExists());
}

}  // namespace
