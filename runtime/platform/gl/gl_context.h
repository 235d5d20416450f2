// An OpenGL context for the device: made on the window itself where the window offers one (the
// frames are then shown without leaving the GPU), else of its own through EGL without any surface
// (Mesa's surfaceless platform, or the default display), where finished frames are read back for
// the window or kept for a headless host to read. Desktop OpenGL 3.3 core first, OpenGL ES 3.0
// where only that is offered.
#pragma once

#include <memory>
#include <string>

#include "platform/window.h"

namespace qr::platform::gl {

// Which OpenGL the device asks for.
enum class GlApi {
  Any,     // 3.3 core, else ES 3.0
  EsOnly,  // ES 3.0 even where 3.3 core is offered (tests of the ES path)
};

class GlContext {
 public:
  // Null when no context can be made; reason then says why. window (null: none) is asked first;
  // windowNote says why it gave none where it could have.
  static std::unique_ptr<GlContext> Make(Window* window, GlApi api, std::string& reason,
                                         std::string& windowNote);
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

  // OpenGL ES rather than desktop OpenGL.
  bool Es() const { return es_; }
  // The context was made on the window, whose default framebuffer shows the frames.
  Window::GlSurface* OnWindow() const { return surface_.get(); }
  const std::string& Renderer() const { return renderer_; }
  const std::string& Version() const { return version_; }
  int MaxTextureSize() const { return maxTextureSize_; }

 private:
  GlContext() = default;
  // The two ways to a context; false (with reason) when this one gives none.
  bool MakeOnEgl(bool es, std::string& reason);
  bool MakeOnWindow(Window& window, bool es, std::string& reason);
  void Describe();  // reads the renderer, version and limits of the current context

  bool es_ = false;
  std::unique_ptr<Window::GlSurface> surface_;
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
