// Graphics without the device: the same scenes drawn through the device and through the
// software renderer look the same, and the software start, graphics and targets behave as the
// device's do.
#include <cstring>
#include <functional>

#include "graphics/device_start.h"
#include "graphics/draw_settings.h"
#include "graphics/graphic_handles.h"
#include "graphics/software_screen.h"
#include "core/main_window.h"
#include "graphics_fixture.h"

namespace {
using namespace qr::graphics;
using qr::testing::GraphicsTest;
using qr::testing::Picture;
using qr::testing::Tolerance;

// 32-bit screens agree within 2 per channel. 16-bit ones within one step of a 5-bit channel
// (8 in 8-bit units, and the rounding of the expansion): the device keeps key-colour graphics
// in A1R5G5B5 textures, with a green of 5 bits where the memory image keeps 6.
constexpr Tolerance kScreen32{2, 2, 2};
constexpr Tolerance kScreen16{9, 9, 9};

class SoftwarePath : public GraphicsTest {
 protected:
  // Draws the scene on a fresh start with the device and again without it; returns both frames.
  // Both draw at the desktop's depth: the device takes it, the software screen is asked for it.
  std::pair<Picture, Picture> BothPaths(const std::function<void()>& scene) {
    Picture frames[2];
    for (int software = 0; software < 2; ++software) {
      SetScreenMode(640, 480, host.window.desktop.bitsPerPixel == 16 ? 16 : 32, 0);
      SetHardwareRendering(software ? 0 : 1);
      Start();
      EXPECT_EQ(Device().hardware, software == 0);
      ClearScreen();
      scene();
      frames[software] = Shown();
      RuntimeEnd();
    }
    SetHardwareRendering(1);
    return {frames[0], frames[1]};
  }
};

Picture Backdrop() {
  Picture p(640, 480);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      p.at(x, y) = 0xFF000000u | uint32_t((x * 255 / 639) << 16 | (y * 255 / 479) << 8 | ((x * 7 + y * 3) & 0xFF));
  return p;
}

// 64 x 64 with a black (key) frame and a black cross, coloured in between.
Picture KeySprite() {
  Picture p(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      bool key = x < 4 || y < 4 || x >= 60 || y >= 60 || x == y || x == 63 - y;
      p.at(x, y) = key ? 0xFF000000u : 0xFF000000u | uint32_t((255 - x * 3) << 16 | (40 + y * 3) << 8 | (x * 2 + y));
    }
  return p;
}

// 64 x 64 whose alpha runs from 0 on the left to 255 on the right, with fully transparent and
// fully opaque bands.
Picture AlphaSprite() {
  Picture p(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      uint32_t alpha = y < 8 ? 0 : y >= 56 ? 255 : uint32_t(x * 255 / 63);
      p.at(x, y) = alpha << 24 | uint32_t((60 + y * 3) << 16 | (x * 4) << 8 | (200 - x - y));
    }
  return p;
}

struct BlendCase {
  int code, param;
};
constexpr BlendCase kBlendCases[] = {{0, 0}, {1, 0}, {1, 100}, {1, 255}, {2, 0}, {2, 160}, {2, 255},
                                     {3, 90}, {3, 255}, {4, 200}, {10, 128}, {10, 255}, {11, 128}, {11, 255}};

// Every blend code draws a key-colour and an alpha sprite, with and without brightness, on a
// 32-bit and on a 16-bit screen; each frame is the device's within rounding.
TEST_F(SoftwarePath, BlendCodesAndBrightnessAgreeWithTheDevice) {
  for (int desktopBits : {32, 16}) {
    for (uint32_t brightness : {0xFFFFFFu, 0xC8783Cu}) {
      host.window.desktop.bitsPerPixel = desktopBits;
      auto [device, software] = BothPaths([&] {
        int back = Graphic(Backdrop(), false);
        int key = Graphic(KeySprite(), false), alpha = Graphic(AlphaSprite(), true);
        DrawGraphic(0, 0, back, 0);
        SetBrightness(int(brightness >> 16), int(brightness >> 8 & 0xFF), int(brightness & 0xFF));
        int cell = 0;
        for (BlendCase c : kBlendCases) {
          SetBlendMode(c.code, c.param);
          int x = (cell % 7) * 90, y = (cell / 7) * 70;
          DrawGraphic(x, y, key, 1);
          DrawGraphic(x, y + 150, alpha, 1);
          DrawGraphic(x + 20, y + 300, alpha, 0);  // the alpha channel ignored
          ++cell;
        }
        SetBlendMode(0, 0);
        SetBrightness(255, 255, 255);
      });
      Tolerance tolerance = desktopBits == 32 ? kScreen32 : kScreen16;
      EXPECT_EQ(qr::testing::DescribeDifference(software, device, tolerance), "")
          << desktopBits << "-bit screen, brightness " << std::hex << brightness;
    }
  }
}

// Cut rectangles, turned (mirrored) rectangles, clip areas and graphics that cross every edge
// of the screen.
TEST_F(SoftwarePath, RectanglesMirrorsAndClippingAgreeWithTheDevice) {
  auto [device, software] = BothPaths([&] {
    int key = Graphic(KeySprite(), false), alpha = Graphic(AlphaSprite(), true);
    DrawGraphicRect(10, 10, 8, 4, 40, 50, key, 1, 0);
    DrawGraphicRect(70, 10, 8, 4, 40, 50, key, 1, 1);
    DrawGraphicRect(130, 10, 0, 0, 64, 64, alpha, 1, 1);
    DrawGraphic(-30, 200, key, 1);
    DrawGraphic(600, -20, alpha, 1);
    DrawGraphic(610, 450, key, 0);
    DrawGraphic(-5000, 100000, key, 1);
    SetClipArea(300, 100, 340, 150);
    DrawGraphic(290, 90, key, 1);
    SetClipArea(0, 0, 640, 480);
  });
  EXPECT_EQ(qr::testing::DescribeDifference(software, device, kScreen32), "");
}

// A palette picture keys by the index of its transparent colour.
TEST_F(SoftwarePath, PalettePicturesKeyTheirTransparentColour) {
  auto [device, software] = BothPaths([&] {
    qr::image::BaseImage image{};
    qr::image::ColorFormat format{};
    qr::image::MakePaletteFormat(&format);
    for (int i = 0; i < 256; ++i) {
      format.palette[i][0] = uint8_t(i);
      format.palette[i][1] = uint8_t(255 - i);
      format.palette[i][2] = uint8_t(i * 3);
      format.palette[i][3] = 0;
    }
    // Entry 7 is black, the transparent colour; entry 0 is not.
    format.palette[7][0] = format.palette[7][1] = format.palette[7][2] = 0;
    ASSERT_EQ(qr::image::AllocImagePixels(48, 32, &format, &image), 0);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 48; ++x) image.pixels[size_t(y) * size_t(image.pitch) + size_t(x)] = uint8_t((x + y) % 9 == 0 ? 7 : x * 5 + y);
    int handle = CreateGraphicForImage(&image, nullptr);
    ASSERT_GE(handle, 0);
    ASSERT_EQ(TransferImageToGraphic(handle, &image, nullptr, TransferRect{0, 0, 48, 32}, 0, 0, 0, nullptr), 0);
    qr::image::FreeImagePixels(&image);
    DrawGraphic(20, 20, handle, 1);
    DrawGraphic(100, 20, handle, 0);
  });
  EXPECT_EQ(qr::testing::DescribeDifference(software, device, kScreen32), "");
}

// In a window the software screen keeps the depth the program asked for, whatever the desktop's
// (only the device takes the desktop's format), and a later mode change to the same depth holds.
TEST_F(SoftwarePath, AWindowKeepsTheDepthAskedFor) {
  struct Case {
    int desktopBits, asked;
    int white;
    MemoryImageKind kind;
  };
  for (Case c : {Case{32, 16, 0xFFFF, kMemoryImageColour16}, Case{16, 32, int(0xFFFFFFFF), kMemoryImageColour32}}) {
    SCOPED_TRACE(c.asked);
    SetHardwareRendering(0);
    host.window.desktop.bitsPerPixel = c.desktopBits;
    SetScreenMode(640, 480, c.asked, 0);
    Start();
    ASSERT_FALSE(Device().hardware);
    EXPECT_EQ(MakeColor(255, 255, 255), c.white);
    EXPECT_EQ(Software().screen.data->kind, c.kind);
    EXPECT_EQ(SetScreenMode(640, 480, c.asked, 60), 0);
    EXPECT_EQ(Software().screen.data->kind, c.kind);
    ClearScreen();
    EXPECT_EQ(FlipScreen(), 0);
    RuntimeEnd();
    SetHardwareRendering(1);
  }
}

// Full screen without the device gives the desktop back when it loses the focus: the window is
// minimised. With the device, or in a window, it stays.
TEST_F(SoftwarePath, FullScreenWithoutTheDeviceIsMinimisedWhenItLosesTheFocus) {
  struct Case {
    bool software, windowed;
    int minimised;
  };
  for (Case c : {Case{true, false, 1}, Case{false, false, 0}, Case{true, true, 0}}) {
    SCOPED_TRACE(std::to_string(c.software) + " " + std::to_string(c.windowed));
    if (c.software) SetHardwareRendering(0);
    ChangeWindowMode(c.windowed ? 1 : 0);
    ASSERT_EQ(RuntimeInit(), 0);
    int before = host.window.minimiseCount;
    qr::core::HandleWindowMessage({qr::platform::MessageKind::Activate, 0, 0});
    EXPECT_EQ(host.window.minimiseCount - before, c.minimised);
    qr::core::HandleWindowMessage({qr::platform::MessageKind::Activate, 1, 0});
    RuntimeEnd();
    SetHardwareRendering(1);
  }
}

TEST_F(SoftwarePath, StartWithoutTheDevice) {
  SetHardwareRendering(0);
  Start();
  EXPECT_TRUE(Device().ready);
  EXPECT_FALSE(Device().hardware);
  EXPECT_EQ(MakeColor(255, 255, 255), 0xFFFF);
  const MemoryImage& screen = Software().screen;
  ASSERT_TRUE(IsMemoryImageValid(&screen));
  EXPECT_EQ(screen.width, 640);
  EXPECT_EQ(screen.data->kind, kMemoryImageColour16);
  EXPECT_TRUE(Software().workAlpha.data->hasAlpha);
  EXPECT_FALSE(Software().work.data->hasAlpha);
  std::vector<std::string> lines = LogLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "DirectDraw オブジェクトの取得を行います....  成功"), lines.end());
  for (const std::string& line : lines) EXPECT_EQ(line.find("IDirect3D"), std::string::npos) << line;
  // Graphics are memory images: cells share their parent's pixels.
  int parent = Graphic(KeySprite(), false);
  int cell = DeriveGraphic(16, 16, 32, 32, parent);
  ASSERT_GE(cell, 0);
  EXPECT_EQ(GetGraphic(parent)->image->memory.data, GetGraphic(cell)->view.data);
  EXPECT_EQ(GetGraphic(cell)->view.data->refCount, 3);  // the shared image and two views
  DeleteGraphic(parent);
  EXPECT_EQ(DrawGraphic(0, 0, cell, 1), 0);
  RuntimeEnd();
  SetHardwareRendering(1);
}

TEST_F(SoftwarePath, FullScreenWithoutTheDeviceWritesTheModeLines) {
  SetHardwareRendering(0);
  SetScreenMode(640, 480, 16, 0);
  ChangeWindowMode(0);
  ASSERT_EQ(RuntimeInit(), 0);
  EXPECT_FALSE(Device().hardware);
  std::vector<std::string> lines = LogLines();
  auto start = std::find(lines.begin(), lines.end(), "画面モードの変更処理を開始します 640 x 480  16 bit ");
  ASSERT_NE(start, lines.end());
  ASSERT_NE(start + 1, lines.end());
  EXPECT_EQ(start[1], "\t画面解像度を変更します... 成功しました");
  EXPECT_EQ(MakeColor(255, 255, 255), 0xFFFF);
  ClearScreen();
  EXPECT_EQ(FlipScreen(), 0);
  RuntimeEnd();
  SetHardwareRendering(1);
}

// A device that cannot be made (a required texture format missing) leaves the software path.
TEST_F(SoftwarePath, ADeviceThatCannotBeMadeFallsBackToSoftware) {
  host.graphics.settings.unusableTextures = {qr::platform::TextureFormat::A4R4G4B4,
                                             qr::platform::TextureFormat::A8R8G8B8};
  Start();
  EXPECT_FALSE(Device().hardware);
  std::vector<std::string> lines = LogLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "使用できるアルファ付き 16bit カラーフォーマットが見つかりませんでした"),
            lines.end());
  int handle = Graphic(KeySprite(), false);
  ClearScreen();
  EXPECT_EQ(DrawGraphic(5, 5, handle, 1), 0);
  Picture shown = Shown();
  EXPECT_EQ(shown.at(5 + 10, 5 + 20), KeySprite().at(10, 20));
  EXPECT_EQ(shown.at(5, 5), 0xFF000000u);  // the key colour was skipped
}

TEST_F(SoftwarePath, FillTargetsAndScreenCopies) {
  SetHardwareRendering(0);
  SetScreenMode(640, 480, 32, 0);  // colours exact
  Start();
  int picture = Graphic(Backdrop(), false);
  int small = CreateEmptyGraphic(40, 30);
  ASSERT_GE(small, 0);
  EXPECT_EQ(FillGraphic(small, 10, 200, 30, 255), 0);
  ClearScreen();
  DrawGraphic(0, 0, picture, 0);
  DrawGraphic(100, 100, small, 0);
  Picture shown = Shown();
  EXPECT_EQ(shown.at(110, 110), 0xFF0AC81Eu);
  // The screen's rectangle copied into a graphic and drawn elsewhere gives the same pixels.
  ASSERT_EQ(GetDrawScreenGraph(95, 95, 135, 125, small), 0);
  ClearScreen();
  DrawGraphic(300, 300, small, 0);
  Picture copied = Shown();
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(copied.at(300 + x, 300 + y), shown.at(95 + x, 95 + y)) << x << "," << y;
  EXPECT_EQ(GetDrawScreenGraph(95, 95, 136, 125, small), -1);  // not the graphic's size
  // A drawable graphic as the target.
  qr::graphics::Creation().makeDrawable = true;
  int target = CreateEmptyGraphic(64, 64);
  qr::graphics::Creation().makeDrawable = false;
  ASSERT_GE(target, 0);
  ASSERT_EQ(SetDrawTarget(target), 0);
  ClearScreen();
  DrawGraphic(-100, -100, picture, 0);
  ASSERT_EQ(SetDrawTarget(-4), 0);
  ClearScreen();
  DrawGraphic(0, 0, target, 0);
  Picture viaTarget = Shown();
  EXPECT_EQ(viaTarget.at(10, 20), Backdrop().at(110, 120));
  RuntimeEnd();
  SetHardwareRendering(1);
}

}  // namespace

namespace {

// ClearScreen fills with the chosen colour on both paths and both depths, inside the clip area
// as black did; black again once it is set back.
TEST_F(SoftwarePath, TheClearColourFillsOnBothPaths) {
  for (int desktopBits : {32, 16}) {
    host.window.desktop.bitsPerPixel = desktopBits;
    SetClearColour(40, 120, 300);  // blue is clamped to 255
    auto [device, software] = BothPaths([] {});
    SetClearColour(0, 0, 0);
    Tolerance tolerance = desktopBits == 32 ? kScreen32 : kScreen16;
    EXPECT_EQ(qr::testing::DescribeDifference(software, device, tolerance), "") << desktopBits;
    uint32_t corner = device.at(0, 0);
    EXPECT_NEAR(int(corner >> 16 & 0xFF), 40, 8) << desktopBits;
    EXPECT_NEAR(int(corner >> 8 & 0xFF), 120, 8) << desktopBits;
    EXPECT_NEAR(int(corner & 0xFF), 255, 8) << desktopBits;
    auto [blackDevice, blackSoftware] = BothPaths([] {});
    EXPECT_EQ(blackDevice.at(639, 479) & 0xFFFFFF, 0u);
    EXPECT_EQ(blackSoftware.at(639, 479) & 0xFFFFFF, 0u);
  }
}

}  // namespace
