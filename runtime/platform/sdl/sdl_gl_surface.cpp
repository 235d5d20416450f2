#include "platform/sdl/sdl_gl_surface.h"

#include <SDL.h>

#include "platform/sdl/sdl_window.h"

namespace qr::platform {

SdlGlSurface::~SdlGlSurface() { Forget(); }

void SdlGlSurface::Forget() {
  if (!context_) return;
  if (SDL_GL_GetCurrentContext() == context_) SDL_GL_MakeCurrent(window_, nullptr);
  SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
  context_ = nullptr;
  window_ = nullptr;
  owner_.ForgetGlSurface(this);
}

bool SdlGlSurface::MakeCurrent() {
  if (!context_) return false;
  if (SDL_GL_GetCurrentContext() == context_ && SDL_GL_GetCurrentWindow() == window_) return true;
  return SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context_)) == 0;
}

void SdlGlSurface::DrawableSize(int& width, int& height) {
  width = height = 0;
  if (window_) SDL_GL_GetDrawableSize(window_, &width, &height);
}

void SdlGlSurface::SwapBuffers() {
  if (MakeCurrent()) SDL_GL_SwapWindow(window_);
}

bool SdlGlSurface::SyncToVerticalBlank(bool wanted) {
  if (!MakeCurrent()) return false;
  if (SDL_GL_SetSwapInterval(wanted ? 1 : 0) != 0) return false;
  return wanted && SDL_GL_GetSwapInterval() == 1;
}

std::unique_ptr<Window::GlSurface> SdlWindow::MakeGlSurface(const GlRequest& request,
                                                            std::string& reason) {
  reason.clear();
  if (!window_) return nullptr;  // a program without a window shows nothing
  if (glSurface_) {
    reason = "the window already has an OpenGL context";
    return nullptr;
  }
  if (!(SDL_GetWindowFlags(window_) & SDL_WINDOW_OPENGL)) {
    reason = "the window was made without OpenGL";
    return nullptr;
  }
  // The renderer that shows frames from main memory goes first: its context would otherwise be
  // another one drawing on the window. It comes back if a frame from main memory is shown.
  DropRenderer();
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                      request.es ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, request.major);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, request.minor);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GLContext context = SDL_GL_CreateContext(window_);
  // SDL's defaults again: a renderer made later on this window then finds the window as it wants
  // it and does not make it anew (which would take it from under this context).
  SDL_GL_ResetAttributes();
  if (!context) {
    reason = SDL_GetError();
    if (reason.empty()) reason = "SDL could not make an OpenGL context on the window";
    return nullptr;
  }
  auto surface = std::make_unique<SdlGlSurface>(*this, window_, context);
  glSurface_ = surface.get();
  glSurface_->SyncToVerticalBlank(syncWanted_);
  return surface;
}

void SdlWindow::ForgetGlSurface(SdlGlSurface* surface) {
  if (glSurface_ == surface) glSurface_ = nullptr;
}

}  // namespace qr::platform
