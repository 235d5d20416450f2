/*
 * Makes and switches the device's OpenGL context. Make tries a context on the window first, then
 * one through EGL with no surface, asking for desktop 3.3 core before ES 3.0 in each, and keeps
 * the reason each refusal gave. MakeCurrent remembers whatever EGL or GLX context the thread held,
 * and RestorePrevious hands the thread back to it, so the two calls are meant to come in pairs
 * around this context's work. TakeGlErrors drains the GL error queue and adds to a total for the
 * whole process.
 */
#include "platform/gl/gl_context.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <epoxy/glx.h>

#include <cstdio>

namespace qr::platform::gl {

namespace {

// Total of drained GL errors for the whole process; every TakeGlErrors call adds to it and
// GlErrorCount reads it.
int errorCount = 0;

EGLDisplay OpenDisplay() {
  // The surfaceless platform needs no display server; the default display is the fallback for
  // drivers without it.
  if (epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) {
    EGLDisplay display =
        eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display != EGL_NO_DISPLAY) return display;
  }
  return eglGetDisplay(EGL_DEFAULT_DISPLAY);
}

}  // namespace

int TakeGlErrors(const char* where) {
  int count = 0;
  // A single call stops after 64 errors, so a queue that never empties cannot hold the caller, and
  // only that capped number is added to errorCount.
  for (GLenum e = glGetError(); e != GL_NO_ERROR && count < 64; e = glGetError()) {
    ++count;
    std::fprintf(stderr, "GL error 0x%04x in %s\n", unsigned(e), where);
  }
  errorCount += count;
  return count;
}

int GlErrorCount() { return errorCount; }

// Each attempt uses a fresh GlContext, so a half-made one goes away with its state. For Any the
// order is window desktop, window ES, EGL desktop, EGL ES; EsOnly starts both loops at 1 and so
// skips desktop.
std::unique_ptr<GlContext> GlContext::Make(Window* window, GlApi api, std::string& reason,
                                           std::string& windowNote) {
  windowNote.clear();
  const bool esOnly = api == GlApi::EsOnly;
  if (window && window->Exists()) {
    for (int es = esOnly ? 1 : 0; es < 2; ++es) {
      std::unique_ptr<GlContext> c(new GlContext());
      std::string why;
      if (c->MakeOnWindow(*window, es != 0, why)) return c;
      if (why.empty()) break;  // the window never offers one
      // Only the first refusal is kept, so when both window attempts fail windowNote gives the
      // desktop attempt's reason.
      if (windowNote.empty()) windowNote = why;
    }
  }
  std::string desktopReason;
  for (int es = esOnly ? 1 : 0; es < 2; ++es) {
    std::unique_ptr<GlContext> c(new GlContext());
    if (c->MakeOnEgl(es != 0, reason)) return c;
    if (!es) desktopReason = reason;
  }
  // When both EGL attempts fail, the two reasons are joined with the desktop one first, e.g. "no
  // EGL display; no EGL display"; with EsOnly only the ES reason is left.
  if (!desktopReason.empty()) reason = desktopReason + "; " + reason;
  return nullptr;
}

// Asks the window for a surface that brings its own context, version 3.3 for desktop or 3.0 for
// ES. A surface that cannot be made current is dropped, so OnWindow stays null.
bool GlContext::MakeOnWindow(Window& window, bool es, std::string& reason) {
  Window::GlRequest request;
  request.es = es;
  request.major = 3;
  request.minor = es ? 0 : 3;
  surface_ = window.MakeGlSurface(request, reason);
  if (!surface_) return false;
  if (!surface_->MakeCurrent()) {
    surface_.reset();
    reason = "the context on the window cannot be made current";
    return false;
  }
  es_ = es;
  Describe();
  return true;
}

bool GlContext::MakeOnEgl(bool es, std::string& reason) {
  EGLDisplay display = OpenDisplay();
  EGLint major = 0, minor = 0;
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
    reason = "no EGL display";
    return false;
  }
  // display_ is set as soon as the display is initialised, so the destructor can reach it even
  // when a later step fails.
  display_ = display;
  if (!epoxy_has_egl_extension(display, "EGL_KHR_surfaceless_context") ||
      !epoxy_has_egl_extension(display, "EGL_KHR_create_context")) {
    reason = "EGL cannot make a context without a surface";
    return false;
  }
  if (!eglBindAPI(es ? EGL_OPENGL_ES_API : EGL_OPENGL_API)) {
    reason = es ? "EGL offers no OpenGL ES" : "EGL offers no desktop OpenGL";
    return false;
  }
  // Where a configless-context extension exists, config stays null and the context is made without
  // one. Otherwise any config that can render the asked API is taken; a surface type of 0 requires
  // no kind of surface, since the context is only made current without one.
  EGLConfig config = nullptr;
  if (!epoxy_has_egl_extension(display, "EGL_KHR_no_config_context") &&
      !epoxy_has_egl_extension(display, "EGL_MESA_configless_context")) {
    const EGLint wanted[] = {EGL_RENDERABLE_TYPE, es ? EGL_OPENGL_ES3_BIT_KHR : EGL_OPENGL_BIT,
                             EGL_SURFACE_TYPE, 0, EGL_NONE};
    EGLint found = 0;
    if (!eglChooseConfig(display, wanted, &config, 1, &found) || found < 1) {
      reason = es ? "no EGL configuration for OpenGL ES" : "no EGL configuration for OpenGL";
      return false;
    }
  }
  const bool robust = epoxy_has_egl_extension(display, "EGL_EXT_create_context_robustness");
  // Robust first (a reset is then reported, not fatal), then plain.
  for (int attempt = robust ? 0 : 1; attempt < 2 && !context_; ++attempt) {
    EGLint attributes[16];
    int n = 0;
    attributes[n++] = EGL_CONTEXT_MAJOR_VERSION;
    attributes[n++] = 3;
    attributes[n++] = EGL_CONTEXT_MINOR_VERSION;
    attributes[n++] = es ? 0 : 3;
    if (!es) {
      attributes[n++] = EGL_CONTEXT_OPENGL_PROFILE_MASK;
      attributes[n++] = EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT;
    }
    if (attempt == 0) {
      attributes[n++] = EGL_CONTEXT_OPENGL_RESET_NOTIFICATION_STRATEGY_EXT;
      attributes[n++] = EGL_LOSE_CONTEXT_ON_RESET_EXT;
    }
    attributes[n++] = EGL_NONE;
    context_ = eglCreateContext(display, config, EGL_NO_CONTEXT, attributes);
    // robust_ is true only when attempt 0, the one with reset notification, made the context.
    // Without the robustness extension the loop starts at 1.
    robust_ = context_ && attempt == 0;
  }
  if (!context_) {
    reason = es ? "the driver refused an OpenGL ES 3.0 context"
                : "the driver refused an OpenGL 3.3 core context";
    return false;
  }
  es_ = es;
  if (!MakeCurrent()) {
    reason = "the OpenGL context cannot be made current";
    return false;
  }
  Describe();
  // ES reports resets only through its robustness extension.
  if (es_ && robust_) robust_ = epoxy_has_gl_extension("GL_KHR_robustness") ||
                                epoxy_has_gl_extension("GL_EXT_robustness");
  return true;
}

// Null strings from glGetString become empty ones. The drain afterwards keeps errors from these
// queries out of the next checked call.
void GlContext::Describe() {
  const GLubyte* renderer = glGetString(GL_RENDERER);
  const GLubyte* version = glGetString(GL_VERSION);
  renderer_ = renderer ? reinterpret_cast<const char*>(renderer) : "";
  version_ = version ? reinterpret_cast<const char*>(version) : "";
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize_);
  TakeGlErrors("context start");
}

// The context is unbound before it is destroyed only when it is current on this thread. The
// remembered EGL or GLX context then takes the thread back; if none was remembered, the thread is
// left with no context.
GlContext::~GlContext() {
  surface_.reset();  // the window's context goes with its surface
  if (!display_) return;
  auto display = static_cast<EGLDisplay>(display_);
  if (context_) {
    if (eglGetCurrentContext() == static_cast<EGLContext>(context_)) {
      if (previousContext_ || glxContext_)
        RestorePrevious();
      else
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    eglDestroyContext(display, static_cast<EGLContext>(context_));
  }
  // The display stays initialised: other contexts of the process may live on it.
}

bool GlContext::MakeCurrent() {
  if (surface_) return surface_->MakeCurrent();
  EGLContext current = eglGetCurrentContext();
  // Returning at once when our context is already current keeps a second call from recording our
  // own context as the previous one.
  if (current == static_cast<EGLContext>(context_)) return true;
  previousContext_ = current;
  previousDisplay_ = current != EGL_NO_CONTEXT ? eglGetCurrentDisplay() : nullptr;
  previousDraw_ = current != EGL_NO_CONTEXT ? eglGetCurrentSurface(EGL_DRAW) : nullptr;
  previousRead_ = current != EGL_NO_CONTEXT ? eglGetCurrentSurface(EGL_READ) : nullptr;
  if (GLXContext glx = glXGetCurrentContext()) {
    glxContext_ = glx;
    glxDisplay_ = glXGetCurrentDisplay();
    glxDraw_ = glXGetCurrentDrawable();
    glxRead_ = glXGetCurrentReadDrawable();
    glFlush();
    glXMakeContextCurrent(static_cast<Display*>(glxDisplay_), None, None, nullptr);
  }
  return eglMakeCurrent(static_cast<EGLDisplay>(display_), EGL_NO_SURFACE, EGL_NO_SURFACE,
                        static_cast<EGLContext>(context_)) == EGL_TRUE;
}

// Does nothing unless our EGL context is current and something was remembered. Each remembered
// context is cleared once it is restored, so a second call finds nothing to do. glFlush sends our
// commands before the switch.
void GlContext::RestorePrevious() {
  if (surface_) return;  // the window draws through this context itself
  if (eglGetCurrentContext() != static_cast<EGLContext>(context_)) return;
  if (!previousContext_ && !glxContext_) return;
  glFlush();
  if (previousContext_) {
    eglMakeCurrent(static_cast<EGLDisplay>(previousDisplay_),
                   static_cast<EGLSurface>(previousDraw_), static_cast<EGLSurface>(previousRead_),
                   static_cast<EGLContext>(previousContext_));
    previousContext_ = nullptr;
  } else {
    eglMakeCurrent(static_cast<EGLDisplay>(display_), EGL_NO_SURFACE, EGL_NO_SURFACE,
                   EGL_NO_CONTEXT);
  }
  if (glxContext_) {
    glXMakeContextCurrent(static_cast<Display*>(glxDisplay_), glxDraw_, glxRead_,
                          static_cast<GLXContext>(glxContext_));
    glxContext_ = nullptr;
  }
}

// Only a context made with reset notification is asked; for any other the answer is false.
bool GlContext::WasReset() {
  return robust_ && glGetGraphicsResetStatus() != GL_NO_ERROR;
}

}  // namespace qr::platform::gl
