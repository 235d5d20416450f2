// The graphics device on OpenGL. Objects, locks, states and every check are the CPU device's
// (its surfaces are the shadow copies the runtime locks); drawing, clears and fills of render
// targets run on the GPU. Each surface carries a GL texture (and a framebuffer when it is drawn
// into) and knows which side holds its newest pixels: changes made in main memory are uploaded
// (only the changed rectangle) before the GPU reads the surface, and what the GPU drew is read
// back before main memory is read.
#pragma once

#include <epoxy/gl.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gl/gl_context.h"
#include "platform/gl/gl_programs.h"
#include "platform/gpu/cpu_device.h"
#include "platform/graphics_device.h"

namespace qr::platform::gl {

// What one frame cost on the way to the GPU (a real GPU sees the same calls and bytes).
struct FrameTraffic {
  int drawCalls = 0;
  int64_t vertexBytes = 0;   // vertices streamed
  int64_t textureBytes = 0;  // texels uploaded
  int64_t readBytes = 0;     // pixels read back
};

struct GlDeviceSettings {
  // Behave as a host whose driver gives no context (tests of the fallback).
  bool refuseContext = false;
  // Check glGetError after every group of GL calls (always on in debug builds).
  bool checkErrors = false;
  // Which OpenGL to ask for (ES alone: tests of the ES path).
  GlApi api = GlApi::Any;
  // Make the context on the window where it offers one, and show frames from there. Off: a
  // context of its own, frames read back and handed to the window (as on a window without GL).
  bool presentOnWindow = true;
};

class GlGraphicsDevice final : public GraphicsDevice {
 public:
  explicit GlGraphicsDevice(Window& window);
  ~GlGraphicsDevice() override;

  GlDeviceSettings settings;

  // Why no context could be made ("" while none was tried or it worked).
  const std::string& FailureReason() const { return failure_; }
  std::string Renderer() const { return context_ ? context_->Renderer() : std::string(); }
  std::string Version() const { return context_ ? context_->Version() : std::string(); }
  // Whether the context is OpenGL ES, and whether it lives on the window (frames are shown from
  // the GPU, not read back).
  bool Es() const { return context_ && context_->Es(); }
  bool PresentsOnWindow() const { return context_ && context_->OnWindow(); }
  // Why the window gave no context although it could have ("" when it did, or never offers one);
  // frames are then read back and handed to the window.
  const std::string& WindowNote() const { return windowNote_; }
  // The traffic of the last presented frame, and of the frame being drawn.
  const FrameTraffic& LastFrame() const { return lastFrame_; }
  const FrameTraffic& ThisFrame() const { return frame_; }
  int LiveObjects() const { return shadow_.LiveObjects(); }
  // Makes the device lost, as a context reset would.
  void Lose() { shadow_.Lose(); }

  bool Available() override;
  DeviceCapabilities Capabilities() override;
  AdapterIdentifier Identifier() override;
  DeviceResult AdapterDisplayMode(TextureFormat& format, int& width, int& height,
                                  int& refreshRate) override;
  int AdapterModeCount(TextureFormat format) override;
  DeviceResult CheckMultiSample(TextureFormat format, bool windowed, int samples,
                                int& qualityLevels) override;
  DeviceResult CheckDeviceFormat(TextureFormat screenFormat, ResourceUsage usage,
                                 ResourceKind kind, TextureFormat format) override;
  DeviceResult CheckDepthStencilMatch(TextureFormat screenFormat, TextureFormat renderTargetFormat,
                                      TextureFormat depthFormat) override;

  DeviceResult CreateDevice(const PresentParameters& parameters,
                            VertexProcessing processing) override;
  void ReleaseDevice() override;
  bool DeviceExists() override { return shadow_.DeviceExists(); }

  DeviceResult GetBackBuffer(Surface*& out) override;
  DeviceResult GetDescription(Surface* surface, SurfaceDescription& out) override;
  DeviceResult CreateTexture(int width, int height, int levels, ResourceUsage usage,
                             TextureFormat format, MemoryPool pool, Texture*& out) override;
  int LevelCount(Texture* texture) override;
  DeviceResult GetSurfaceLevel(Texture* texture, int level, Surface*& out) override;
  DeviceResult CreateOffscreenPlainSurface(int width, int height, TextureFormat format,
                                           MemoryPool pool, Surface*& out) override;
  DeviceResult CreateRenderTarget(int width, int height, TextureFormat format, bool lockable,
                                  Surface*& out) override;
  DeviceResult CreateDepthStencilSurface(int width, int height, TextureFormat format,
                                         bool discard, Surface*& out) override;
  void Release(DeviceObject* object) override;

  DeviceResult LockRect(Surface* surface, const Rect* rect, LockedRect& out) override;
  DeviceResult UnlockRect(Surface* surface) override;
  DeviceResult LockRect(Texture* texture, int level, const Rect* rect, LockedRect& out) override;
  DeviceResult UnlockRect(Texture* texture, int level) override;

  DeviceResult ColorFill(Surface* surface, const Rect* rect, uint32_t argb) override;
  DeviceResult UpdateSurface(Surface* source, const Rect* sourceRect, Surface* destination,
                             int destinationX, int destinationY) override;
  DeviceResult StretchRect(Surface* source, const Rect* sourceRect, Surface* destination,
                           const Rect* destinationRect, TextureFilter filter) override;
  DeviceResult GetRenderTargetData(Surface* renderTarget, Surface* destination) override;

  DeviceResult SetRenderTarget(Surface* surface) override;
  DeviceResult GetRenderTarget(Surface*& out) override;
  DeviceResult SetDepthStencilSurface(Surface* surface) override;
  DeviceResult SetViewport(const Viewport& viewport) override;
  DeviceResult GetViewport(Viewport& out) override;
  DeviceResult BeginScene() override;
  DeviceResult EndScene() override;
  DeviceResult SetRenderState(RenderState state, uint32_t value) override;
  DeviceResult GetRenderState(RenderState state, uint32_t& value) override;
  DeviceResult SetTextureStageState(int stage, TextureStageState state, uint32_t value) override;
  DeviceResult SetSamplerState(int stage, SamplerState state, uint32_t value) override;
  DeviceResult SetTexture(int stage, Texture* texture) override;
  DeviceResult SetVertexFormat(uint32_t format) override;
  DeviceResult DrawPrimitiveUP(PrimitiveType type, int count, const void* vertices,
                               int stride) override;
  DeviceResult DrawPixelRects(const PixelRect* rects, int count, float z) override;
  DeviceResult Clear(uint32_t flags, uint32_t argb, float z) override;
  DeviceResult Present(const Rect* source, const Rect* destination) override;

  DeviceResult CreateVertexShader(const void* code, size_t size, Shader*& out) override;
  DeviceResult CreatePixelShader(const void* code, size_t size, Shader*& out) override;
  DeviceResult SetVertexShader(Shader* shader) override;
  DeviceResult SetPixelShader(Shader* shader) override;
  DeviceResult SetVertexShaderConstant(int index, const float* values, int vectors) override;
  DeviceResult SetPixelShaderConstant(int index, const float* values, int vectors) override;

 private:
  struct Image;
  bool Ready();  // a context exists and is current
  void StartContext();
  // Forgets the context and every GL name made in it (the window took it with it).
  void AbandonContext();
  // ES reads and writes texels as R, G, B, A bytes; main memory holds B, G, R, A.
  GLenum TexelFormat() const;
  GLenum TexelType() const;
  // Vertices for the draw as GL is to get them: the caller's, or (ES, flat shading) a copy whose
  // colours sit on the vertex ES takes them from.
  const void* VerticesForGl(PrimitiveType type, const void* vertices, int stride, size_t count);
  void CheckErrors(const char* where);
  Image* ImageOf(gpu::CpuSurface* surface, bool create);
  // Makes the GL copy current (uploads what main memory changed); false when GL refused it.
  bool OnGpu(gpu::CpuSurface* surface);
  // Makes the copy in main memory current (reads back what the GPU drew).
  void OnCpu(gpu::CpuSurface* surface);
  // Main memory changed inside rect (null: all of it); the GL copy must take it again.
  void ChangedOnCpu(gpu::CpuSurface* surface, const Rect* rect);
  bool BindTargetFramebuffer(gpu::CpuSurface* surface);
  gpu::CpuSurface* CurrentTarget();
  void SetTextureSampling(int stage, gpu::CpuTexture* texture);

  // Present keeping the frame on the GPU: a copy of the back buffer the window reads when it
  // needs the pixels.
  bool PresentFromGpu(gpu::CpuSurface* back, const Rect* source, const Rect* destination);
  // Present with the context on the window: the back buffer is drawn, fitted, into the window's
  // default framebuffer and swapped in.
  bool PresentToWindow(gpu::CpuSurface* back, const Rect* source, const Rect* destination);
  bool ReadPresented(std::vector<uint32_t>& pixels);

  // Draws of the same states into the same target follow one another in the vertex buffer and
  // go to GL as one draw call: at the first draw that differs, or before anything else touches
  // GL (every other path passes through Ready), or at the end of the scene.
  struct PendingDraw {
    bool active = false;
    GLenum mode = 0;
    PrimitiveType type{};
    int stride = 0;
    size_t start = 0;  // byte offset of the first vertex in the buffer
    GLsizei count = 0;  // vertices
    gpu::CpuSurface* target = nullptr;
    Viewport viewport;
    gpu::DeviceStates states;
  };
  bool JoinsPendingDraw(PrimitiveType type, int stride, gpu::CpuSurface* target,
                        const Viewport& viewport, size_t bytes) const;
  void FlushDraws();

  Window& window_;
  gpu::CpuGraphicsDevice shadow_;
  PendingDraw pending_;
  std::shared_ptr<GlContext> context_;
  bool tried_ = false;
  bool inScene_ = false;
  std::string failure_, windowNote_;
  ProgramCache programs_;
  GLuint vertexArray_ = 0, vertexBuffer_ = 0;
  GLuint samplers_[kTextureStages] = {};
  size_t vertexBufferSize_ = 0;
  size_t vertexBufferUsed_ = 0;
  std::vector<uint32_t> scratch_;
  std::vector<uint8_t> flatVertices_;
  GLuint presentedTexture_ = 0, presentedFramebuffer_ = 0;
  int presentedWidth_ = 0, presentedHeight_ = 0;
  FrameTraffic frame_, lastFrame_;
};

}  // namespace qr::platform::gl
