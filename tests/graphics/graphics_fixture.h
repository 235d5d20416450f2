// Graphics tests run the real runtime and our real device on the headless host; a recording
// wrapper between them shows every device call.
#pragma once

#include <cstring>
#include <memory>

#include "graphics/graphic_handles.h"
#include "platform/gpu/recording_device.h"
#include "support/headless_runtime.h"
#include "support/pictures.h"
#include "qr.h"

namespace qr::testing {

class GraphicsTest : public HeadlessRuntimeTest {
 protected:
  void SetUp() override {
    HeadlessRuntimeTest::SetUp();
    recorder = std::make_unique<qr::platform::gpu::RecordingGraphicsDevice>(host.graphics);
    host.platform.graphics = recorder.get();
  }
  void TearDown() override {
    HeadlessRuntimeTest::TearDown();
    recorder.reset();
  }
  void Start() {
    ChangeWindowMode(1);
    ASSERT_EQ(RuntimeInit(), 0);
  }
  // The frame the window shows after FlipScreen.
  Picture Shown() {
    EXPECT_EQ(FlipScreen(), 0);
    Picture p(host.window.frameWidth, host.window.frameHeight);
    p.pixels = host.window.frame;
    return p;
  }
  // A graphic made from a picture and uploaded whole; alpha keeps the picture's alpha channel,
  // otherwise it is a picture without alpha (black is its transparent colour).
  static int Graphic(const Picture& p, bool alpha) {
    qr::image::BaseImage image{};
    if (alpha)
      qr::image::AllocArgb8ImagePixels(p.width, p.height, &image);
    else
      qr::image::AllocXrgb8ImagePixels(p.width, p.height, &image);
    for (int y = 0; y < p.height; ++y)
      std::memcpy(image.pixels + size_t(y) * size_t(image.pitch), &p.pixels[size_t(y) * size_t(p.width)],
                  size_t(p.width) * 4);
    int handle = qr::graphics::CreateGraphicForImage(&image, nullptr);
    EXPECT_EQ(qr::graphics::TransferImageToGraphic(handle, &image, nullptr,
                                                   qr::graphics::TransferRect{0, 0, p.width, p.height}, 0, 0, 0,
                                                   nullptr),
              0);
    qr::image::FreeImagePixels(&image);
    return handle;
  }
  // Writes a picture file into the test directory and returns its name there.
  std::string Put(const std::string& name, const Picture& picture, bool alpha = false) {
    std::filesystem::create_directories((dir / name).parent_path());
    EXPECT_TRUE(WritePng(dir / name, picture, alpha));
    return name;
  }
  std::unique_ptr<qr::platform::gpu::RecordingGraphicsDevice> recorder;
};

}  // namespace qr::testing
