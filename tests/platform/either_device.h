// The CPU device or the OpenGL device (headless through EGL, every GL call checked) on a headless
// window, for the tests that hold the two to the same pictures.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/gl/gl_device.h"
#include "platform/gpu/cpu_device.h"
#include "platform/headless/headless_window.h"
#include "support/pictures.h"

namespace qr::testing {

// Opens the window at width x height, makes the device with a back buffer of that size and format,
// and turns culling and the depth test off; *back is the back buffer (the device keeps it alive).
inline std::unique_ptr<platform::GraphicsDevice> StartEitherDevice(platform::HeadlessWindow& window, bool gl,
                                                                   int width, int height,
                                                                   platform::TextureFormat format,
                                                                   platform::Surface** back) {
  using namespace qr::platform;
  WindowDescription description;
  description.className = gl ? "gl" : "cpu";
  description.bounds = Rect{0, 0, width, height};
  EXPECT_TRUE(window.Create(description));
  std::unique_ptr<GraphicsDevice> device;
  if (gl) {
    auto made = std::make_unique<gl::GlGraphicsDevice>(window);
    made->settings.checkErrors = true;
    if (TestsRunOnGlEs()) made->settings.api = gl::GlApi::EsOnly;
    device = std::move(made);
  } else {
    device = std::make_unique<gpu::CpuGraphicsDevice>(window);
  }
  PresentParameters p;
  p.backBufferWidth = width;
  p.backBufferHeight = height;
  p.backBufferFormat = format;
  EXPECT_EQ(device->CreateDevice(p, VertexProcessing::Software), DeviceResult::Ok);
  EXPECT_EQ(device->GetBackBuffer(*back), DeviceResult::Ok);
  device->Release(*back);
  device->SetRenderState(RenderState::CullMode, uint32_t(CullMode::None));
  device->SetRenderState(RenderState::ZEnable, 0);
  return device;
}

}  // namespace qr::testing
