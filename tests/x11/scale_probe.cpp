// Shows a picture through the runtime in a scaled window or in full screen, for window_scale.sh,
// window_resize.sh and depth16.sh.
// Usage: x11_scale_probe PICTURE (window FACTOR | fullscreen) [COLOUR_BITS]
// Prints "desktop WIDTH HEIGHT BITS", "screen BITS" (the draw screen's colour depth) and
// "back buffer FORMAT" and "device KIND" (gl or gles, on window or read back; cpu; software) at
// start, "client LEFT TOP WIDTH HEIGHT" once the window is up and
// whenever its client area changes, and "mouse X Y" whenever the position read changes. A file "scale" in the current directory is
// read as a new window scale factor and removed. Ends when the file "quit" appears there, or
// after a minute. With QR_PROBE_TIMING=N it shows N frames without the vertical-sync wait instead,
// prints "frame us MICROSECONDS" (the mean) and ends; QR_PROBE_READBACK=1 then has the OpenGL
// device read each frame back for the window rather than draw it into the window's framebuffer.
// QR_PROBE_RESTART=1 ends a first run of the runtime and starts it again before all this.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/main_window.h"
#include "graphics/device_start.h"
#include "graphics/screen_settings.h"
#include "platform/gl/gl_device.h"
#include "platform/graphics_device.h"
#include "platform/platform.h"
#include "qr.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  bool fullScreen = std::string(argv[2]) == "fullscreen";
  if (!fullScreen && argc < 4) return 2;
  SetWindowTitleText("scale probe");
  int bits = argc > (fullScreen ? 3 : 4) ? std::atoi(argv[fullScreen ? 3 : 4]) : 32;
  SetScreenMode(640, 480, bits, 0);
  ChangeWindowMode(fullScreen ? 0 : 1);
  if (!fullScreen) SetWindowSizeScale(std::atof(argv[3]));
  // QR_PROBE_DEVICE=gl or cpu asks for that device (the default chooses); gles: the OpenGL device
  // held to OpenGL ES 3.0.
  if (const char* kind = std::getenv("QR_PROBE_DEVICE"))
    SetGraphicsDeviceKind(std::string(kind) == "gl" || std::string(kind) == "gles" ? 1 : 2);
  auto* gl = dynamic_cast<qr::platform::gl::GlGraphicsDevice*>(qr::platform::Current().gpuGraphics);
  if (const char* kind = std::getenv("QR_PROBE_DEVICE"); kind && gl && std::string(kind) == "gles")
    gl->settings.api = qr::platform::gl::GlApi::EsOnly;
  const int timedFrames = std::getenv("QR_PROBE_TIMING") ? std::atoi(std::getenv("QR_PROBE_TIMING")) : 0;
  if (timedFrames > 0) SetVerticalSyncWait(0);
  if (const char* readBack = std::getenv("QR_PROBE_READBACK"); readBack && std::string(readBack) == "1")
    if (gl) gl->settings.presentOnWindow = false;
  if (RuntimeInit() == -1) return 1;
  // QR_PROBE_RESTART=1: a first run shows the picture and ends (its window and the device's
  // context on it go), then the runtime starts again for the rest.
  if (const char* restart = std::getenv("QR_PROBE_RESTART"); restart && std::string(restart) == "1") {
    const int first = LoadGraphic(argv[1], 0);
    for (int i = 0; i < 3 && first != -1 && PumpMessages() == 0; ++i) {
      ClearScreen();
      DrawGraphic(0, 0, first, 0);
      FlipScreen();
    }
    RuntimeEnd();
    if (RuntimeInit() == -1) return 1;
  }
  int picture = LoadGraphic(argv[1], 0);
  if (picture == -1) return 1;
  // Shown a few times first, so that the client area read is the one the frames go to.
  for (int i = 0; i < 5 && PumpMessages() == 0; ++i) SleepMilliseconds(20);
  int desktopWidth = 0, desktopHeight = 0, desktopBits = 0;
  GetDesktopMode(&desktopWidth, &desktopHeight, &desktopBits);
  std::printf("desktop %d %d %d\n", desktopWidth, desktopHeight, desktopBits);
  std::printf("screen %d\n", qr::graphics::Screen().colourBits);
  // The format of the frames handed to the window.
  qr::platform::SurfaceDescription back;
  qr::graphics::Host()->GetDescription(qr::graphics::Device().backBuffer, back);
  using qr::platform::TextureFormat;
  std::printf("back buffer %s\n", back.format == TextureFormat::R5G6B5     ? "R5G6B5"
                                   : back.format == TextureFormat::X1R5G5B5 ? "X1R5G5B5"
                                   : back.format == TextureFormat::X8R8G8B8 ? "X8R8G8B8"
                                                                            : "other");
  const int kind = GetGraphicsDeviceKind();
  const std::string api = gl && gl->Es() ? "gles" : "gl";
  std::printf("device %s\n", kind == 3   ? "software"
                             : kind == 2 ? "cpu"
                                         : (api + (gl && gl->PresentsOnWindow() ? " on window" : " read back")).c_str());
  if (timedFrames > 0) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < timedFrames && PumpMessages() == 0; ++i) {
      ClearScreen();
      DrawGraphic(0, 0, picture, 0);
      FlipScreen();
    }
    const auto took = std::chrono::steady_clock::now() - start;
    std::printf("frame us %lld\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(took).count() /
                                       timedFrames));
    RuntimeEnd();
    return 0;
  }
  qr::platform::Rect shown;
  int lastX = -99999, lastY = -99999;
  int start = GetMillisecondCount();
  std::error_code error;
  while (PumpMessages() == 0 && GetMillisecondCount() - start < 60000 &&
         !std::filesystem::exists("quit", error)) {
    qr::platform::Rect client = qr::platform::Current().window->ClientRect();
    if (!(client == shown)) {
      shown = client;
      std::printf("client %d %d %d %d\n", client.left, client.top, client.Width(), client.Height());
    }
    if (std::filesystem::exists("scale", error)) {
      double factor = 0;
      std::ifstream("scale") >> factor;
      std::filesystem::remove("scale", error);
      SetWindowSizeScale(factor);
    }
    ClearScreen();
    DrawGraphic(0, 0, picture, 0);
    FlipScreen();
    int x = 0, y = 0;
    GetMousePosition(&x, &y);
    if (x != lastX || y != lastY) std::printf("mouse %d %d\n", lastX = x, lastY = y);
    SleepMilliseconds(16);
  }
  RuntimeEnd();
  return 0;
}
