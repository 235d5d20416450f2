// An OpenGL context of its own, made through EGL without any surface: Mesa's surfaceless platform
// (or the default display) with a 3.3 core context. The device draws into framebuffer objects and
// hands finished frames to the window, so the same context serves a real window and a headless run.
#pragma once

#include <memory>
#include <string>

namespace qr::platform::gl {

class GlContext {
 public:
  // Null when no context can be made; reason then says why.
  static std::unique_ptr<GlContext> Make(std::string& reason);
  ~GlContext();
  GlContext(const GlContext&) = delete;
  GlContext& operator=(const GlContext&) = delete;

  // Makes the context current on this thread if another one is; the other one (a window's
  // renderer) is remembered.
  bool MakeCurrent();
  // Gives the thread back to the context that was current before ours (before the window draws).
  void RestorePrevious();
  // True when the driver reports that the context was reset (the device is lost).
  bool WasReset();

  const std::string& Renderer() const { return renderer_; }
  const std::string& Version() const { return version_; }
  int MaxTextureSize() const { return maxTextureSize_; }

 private:
  GlContext() = default;
  void* display_ = nullptr;
  void* context_ = nullptr;
  bool robust_ = false;
  void* previousDisplay_ = nullptr;
  void* previousContext_ = nullptr;
  void* previousDraw_ = nullptr;
  void* previousRead_ = nullptr;
  // A window's renderer may hold a GLX context, which must be let go before an EGL one is made
  // current on the same thread, and taken up again afterwards.
  void* glxDisplay_ = nullptr;
  void* glxContext_ = nullptr;
  unsigned long glxDraw_ = 0, glxRead_ = 0;
  std::string renderer_, version_;
  int maxTextureSize_ = 0;
};

// Drains the GL error queue; returns how many errors there were (0 when all is well).
int TakeGlErrors(const char* where);
// Errors seen since the process began (tests check that none occurred).
int GlErrorCount();

}  // namespace qr::platform::gl
