// OpenGL made by SDL on the main window, for the OpenGL device to draw its frames straight into.
// SDL already owns the window, its visual and its full-screen switch on every video driver it
// supports, so a context it makes follows the window wherever it goes; the swap interval is SDL's.
#pragma once

#include "platform/window.h"

struct SDL_Window;

namespace qr::platform {

class SdlWindow;

class SdlGlSurface final : public Window::GlSurface {
 public:
  SdlGlSurface(SdlWindow& owner, SDL_Window* window, void* context)
      : owner_(owner), window_(window), context_(context) {}
  ~SdlGlSurface() override;
  SdlGlSurface(const SdlGlSurface&) = delete;
  SdlGlSurface& operator=(const SdlGlSurface&) = delete;

  bool MakeCurrent() override;
  void DrawableSize(int& width, int& height) override;
  void SwapBuffers() override;

  // Presents after the vertical blank (1) or at once (0); returns whether the driver now waits.
  bool SyncToVerticalBlank(bool wanted);
  // The window is about to go: the context goes first, while SDL still has the GL library loaded.
  void Forget();

 private:
  SdlWindow& owner_;
  SDL_Window* window_;
  void* context_;
};

}  // namespace qr::platform
