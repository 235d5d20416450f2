// The GL side of one surface, shared by the device's files.
#pragma once

#include <epoxy/gl.h>

#include <memory>

#include "platform/gl/gl_device.h"

namespace qr::platform::gl {

// 0xAARRGGBB to the same colour as R, G, B, A bytes in memory (as ES takes texels), and back.
inline uint32_t SwapRedBlue(uint32_t v) {
  return (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
}

// A surface's copy on the GPU and which side holds its newest pixels.
struct GlGraphicsDevice::Image final : gpu::SurfaceCompanion {
  std::shared_ptr<GlContext> context;  // kept alive while GL names exist
  GLuint texture = 0, framebuffer = 0;
  bool gpuNewer = false;  // the GPU drew what main memory lacks
  bool stale = true;      // main memory changed inside staleRect since the last upload
  Rect staleRect{0, 0, 0, 0};
  Rect lockRect{0, 0, 0, 0};  // the rectangle of the lock in progress

  ~Image() override {
    if (!context || !context->MakeCurrent()) return;
    if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
    if (texture) glDeleteTextures(1, &texture);
  }
};

}  // namespace qr::platform::gl
