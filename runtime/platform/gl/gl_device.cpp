/*
 * Puts OpenGL behind a device interface whose state, objects and main-memory copies all live in a
 * shadow CPU device (shadow_), to which most calls are forwarded unchanged. A CpuSurface may carry
 * an Image companion holding its GL texture and framebuffer: stale and staleRect mark main memory
 * as newer, and gpuNewer marks the GPU copy as newer. OnGpu uploads the stale part, OnCpu reads
 * the whole surface back and ChangedOnCpu records edits made on the CPU, so each call that touches
 * texels on the CPU reads back first and marks the change after. Ready makes the context on first
 * use, makes it current and sends waiting draws.
 */
#include "platform/gl/gl_device.h"
#include "platform/gl/gl_image.h"

#include <algorithm>
#include <cstring>

#include "platform/gpu/formats.h"
#include "platform/gpu/rasterizer.h"

namespace qr::platform::gl {

using gpu::CpuSurface;
using gpu::CpuTexture;

namespace {

// Upper bound for the reported texture sides; StartContext clamps the driver's limit to 1..16384.
constexpr int kMaxSide = 16384;

Rect Whole(const CpuSurface* s) { return Rect{0, 0, s->Width(), s->Height()}; }

// Bounding box of two rectangles, e.g. {0,0,4,4} and {2,2,8,6} give {0,0,8,6}.
Rect Union(const Rect& a, const Rect& b) {
  return Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

// Null for any Surface that is not a CpuSurface, and for null.
CpuSurface* AsSurface(Surface* s) { return dynamic_cast<CpuSurface*>(s); }

// Splits a packed ARGB value into the floats glClearColor takes, e.g. 0x80FF0000 gives red 1,
// green 0, blue 0 and alpha 128/255, about 0.502.
void ClearColour(uint32_t argb) {
  glClearColor(float((argb >> 16) & 255) / 255.0f, float((argb >> 8) & 255) / 255.0f,
               float(argb & 255) / 255.0f, float(argb >> 24) / 255.0f);
}

}  // namespace

// The identifier only says OpenGL until StartContext replaces it with the driver's version and
// renderer; debug builds check errors after GL calls.
GlGraphicsDevice::GlGraphicsDevice(Window& window) : window_(window), shadow_(window) {
  shadow_.settings.identifier = AdapterIdentifier{"OpenGL", "OpenGL"};
#ifndef NDEBUG
  settings.checkErrors = true;
#endif
}

GlGraphicsDevice::~GlGraphicsDevice() {
  // Order matters: a frame still on the GPU is settled and waiting draws are sent before the
  // shadow device frees the objects they use, and GL names are deleted only while the context can
  // be made current.
  window_.SettleFrame();  // a frame still on the GPU is read while it can be
  if (context_) Ready();  // draws still waiting go out while their objects exist
  shadow_.ReleaseDevice();
  if (context_ && context_->MakeCurrent()) {
    if (presentedFramebuffer_) glDeleteFramebuffers(1, &presentedFramebuffer_);
    if (presentedTexture_) glDeleteTextures(1, &presentedTexture_);
    programs_.Clear();
    if (vertexBuffer_) glDeleteBuffers(1, &vertexBuffer_);
    if (vertexArray_) glDeleteVertexArrays(1, &vertexArray_);
    glDeleteSamplers(kTextureStages, samplers_);
  }
}

void GlGraphicsDevice::CheckErrors(const char* where) {
  if (settings.checkErrors) TakeGlErrors(where);
}

// tried_ is set first, so Ready attempts the context once per context; only AbandonContext clears
// it. On failure the shadow device reports itself unavailable and failure_ keeps the reason.
void GlGraphicsDevice::StartContext() {
  tried_ = true;
  context_ = GlContext::Make(settings.presentOnWindow ? &window_ : nullptr, settings.api, failure_,
                             windowNote_);
  if (!context_) {
    shadow_.settings.available = false;
    return;
  }
  failure_.clear();
  programs_.es = context_->Es();
  glGenVertexArrays(1, &vertexArray_);
  glBindVertexArray(vertexArray_);
  glGenBuffers(1, &vertexBuffer_);
  glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
  // One sampler object for each texture stage.
  glGenSamplers(kTextureStages, samplers_);
  glDisable(GL_DITHER);
  // The scissor test stays on, so each clear or draw must set its own rectangle, as ColorFill
  // does.
  glEnable(GL_SCISSOR_TEST);
  if (!context_->Es()) {
    // ES has none of these: its programs clamp depth themselves, always take the point size
    // they write, and its flat-shaded draws get their colours moved (VerticesForGl).
    glEnable(GL_DEPTH_CLAMP);
    glEnable(GL_PROGRAM_POINT_SIZE);
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
  }
  // Four-byte alignment matches rows of 32-bit texels, so every row is packed with no padding.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  DeviceCapabilities& caps = shadow_.settings.capabilities;
  const int side = std::clamp(context_->MaxTextureSize(), 1, kMaxSide);
  caps.maxTextureWidth = caps.maxTextureHeight = side;
  caps.blendOperation = true;  // core 3.3 and ES 3.0 have every blend equation
  caps.dxt = true;             // DXT textures are decoded on upload where S3TC is missing
  const std::string& version = context_->Version();
  // A version string already starting with "OpenGL" is kept; otherwise the word is added, e.g.
  // "3.3.0 Mesa" becomes "OpenGL 3.3.0 Mesa".
  shadow_.settings.identifier = AdapterIdentifier{
      version.rfind("OpenGL", 0) == 0 ? version : "OpenGL " + version, context_->Renderer()};
  shadow_.settings.available = true;
  TakeGlErrors("device start");
}

// The context is already gone, so the GL names are only zeroed, not deleted. tried_ goes back to
// false so that the next StartContext makes a new context.
void GlGraphicsDevice::AbandonContext() {
  programs_.Abandon();
  vertexArray_ = vertexBuffer_ = 0;
  for (GLuint& sampler : samplers_) sampler = 0;
  vertexBufferSize_ = vertexBufferUsed_ = 0;
  presentedTexture_ = presentedFramebuffer_ = 0;
  presentedWidth_ = presentedHeight_ = 0;
  pending_.active = false;
  context_.reset();
  tried_ = false;
}

// Every call that needs the GPU goes through here. refuseContext makes it fail as a refusing
// driver would; otherwise the context is made on first use and made current, and waiting draws are
// sent.
bool GlGraphicsDevice::Ready() {
  if (settings.refuseContext) {
    failure_ = "the driver refused an OpenGL context";
    return false;
  }
  if (!tried_) StartContext();
  if (!context_) return false;
  if (!context_->MakeCurrent()) {
    // A context on a window that is gone went with it: a new one, on the window there is now
    // (none while there is no window: nothing could be shown).
    if (!context_->OnWindow() || !window_.Exists()) return false;
    AbandonContext();
    StartContext();
    if (!context_ || !context_->MakeCurrent()) return false;
  }
  FlushDraws();
  return true;
}

// Desktop GL takes BGRA with 8_8_8_8_REV, which reads each 32-bit texel in the ARGB order main
// memory uses. ES takes only RGBA bytes, so on ES red and blue are swapped with SwapRedBlue on
// every upload and read.
GLenum GlGraphicsDevice::TexelFormat() const { return Es() ? GL_RGBA : GL_BGRA; }
GLenum GlGraphicsDevice::TexelType() const {
  return Es() ? GL_UNSIGNED_BYTE : GL_UNSIGNED_INT_8_8_8_8_REV;
}

bool GlGraphicsDevice::Available() { return Ready(); }
DeviceCapabilities GlGraphicsDevice::Capabilities() {
  // Ready runs first because StartContext fills the capabilities and the identifier from the
  // context.
  Ready();
  return shadow_.Capabilities();
}
AdapterIdentifier GlGraphicsDevice::Identifier() {
  Ready();
  return shadow_.Identifier();
}

DeviceResult GlGraphicsDevice::AdapterDisplayMode(TextureFormat& format, int& width, int& height,
                                                  int& refreshRate) {
  if (!Ready()) return DeviceResult::NotAvailable;
  return shadow_.AdapterDisplayMode(format, width, height, refreshRate);
}
int GlGraphicsDevice::AdapterModeCount(TextureFormat format) {
  return Ready() ? shadow_.AdapterModeCount(format) : 0;
}
DeviceResult GlGraphicsDevice::CheckMultiSample(TextureFormat format, bool windowed, int samples,
                                                int& qualityLevels) {
  // Answered by the shadow device alone, with no context needed.
  return shadow_.CheckMultiSample(format, windowed, samples, qualityLevels);
}
DeviceResult GlGraphicsDevice::CheckDeviceFormat(TextureFormat screenFormat, ResourceUsage usage,
                                                 ResourceKind kind, TextureFormat format) {
  if (!Ready()) return DeviceResult::InvalidCall;
  return shadow_.CheckDeviceFormat(screenFormat, usage, kind, format);
}
DeviceResult GlGraphicsDevice::CheckDepthStencilMatch(TextureFormat screenFormat,
                                                      TextureFormat renderTargetFormat,
                                                      TextureFormat depthFormat) {
  return shadow_.CheckDepthStencilMatch(screenFormat, renderTargetFormat, depthFormat);
}

// --- The device.

DeviceResult GlGraphicsDevice::CreateDevice(const PresentParameters& parameters,
                                            VertexProcessing processing) {
  // Any frame still on the GPU is settled before the shadow device rebuilds its objects, and the
  // per-frame traffic counters start from zero.
  if (!Ready()) return DeviceResult::Failed;
  window_.SettleFrame();
  const DeviceResult r = shadow_.CreateDevice(parameters, processing);
  inScene_ = false;
  frame_ = lastFrame_ = FrameTraffic{};
  if (!Succeeded(r)) return r;
  // The back buffer must exist on the GPU; a driver that cannot hold it has no device.
  if (CpuSurface* back = CurrentTarget(); !back || !OnGpu(back)) {
    shadow_.ReleaseDevice();
    return DeviceResult::OutOfMemory;
  }
  return r;
}

void GlGraphicsDevice::ReleaseDevice() {
  window_.SettleFrame();
  if (context_) Ready();
  pending_.active = false;
  shadow_.ReleaseDevice();
  inScene_ = false;
}

// --- Objects.

GlGraphicsDevice::Image* GlGraphicsDevice::ImageOf(CpuSurface* surface, bool create) {
  // Finds the surface's GL companion, or makes one when create is set. A companion made under a
  // context that has since been replaced loses its GL names and is marked stale over the whole
  // surface, so the next OnGpu uploads it all from main memory.
  if (!surface) return nullptr;
  auto* image = static_cast<Image*>(surface->companion.get());
  if (image && context_ && image->context != context_) {
    // Made in a context that went with its window: the GL copy is gone, main memory holds what
    // there is.
    image->texture = image->framebuffer = 0;
    image->context = context_;
    image->gpuNewer = false;
    image->stale = true;
    image->staleRect = Whole(surface);
  }
  if (!image && create) {
    auto made = std::make_unique<Image>();
    made->context = context_;
    made->staleRect = Whole(surface);
    image = made.get();
    surface->companion = std::move(made);
  }
  return image;
}

// Only colour and DXT formats go to the GPU. The texture is made once, as a single-level RGBA8
// texture, and then only the stale rectangle is uploaded.
bool GlGraphicsDevice::OnGpu(CpuSurface* surface) {
  if (!Ready() || (!gpu::Info(surface->Format()).isColor && !gpu::IsDxt(surface->Format())))
    return false;
  Image* image = ImageOf(surface, true);
  if (!image->texture) {
    // Old errors are drained so that the check after glTexImage2D sees only the allocation's own
    // error.
    while (glGetError() != GL_NO_ERROR) {
    }
    glGenTextures(1, &image->texture);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, image->texture);
    // A maximum level of 0 makes the single level complete without mipmaps.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, surface->Width(), surface->Height(), 0,
                 TexelFormat(), GL_UNSIGNED_BYTE, nullptr);
    if (glGetError() != GL_NO_ERROR) {  // out of memory, or a size the driver refuses
      glDeleteTextures(1, &image->texture);
      image->texture = 0;
      return false;
    }
    image->stale = true;
    image->staleRect = Whole(surface);
  }
  // When the GPU copy is newer the upload is skipped, because it would overwrite newer texels with
  // older ones from main memory.
  if (image->stale && !image->gpuNewer) {
    // The rectangle is clipped to the surface, e.g. {-2,0,10,10} on an 8x8 surface becomes
    // {0,0,8,8}; a rectangle that clips to nothing uploads nothing.
    Rect r = image->staleRect;
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, surface->Width());
    r.bottom = std::min(r.bottom, surface->Height());
    if (r.left < r.right && r.top < r.bottom) {
      const gpu::TexelView view = surface->Texels();
      glActiveTexture(GL_TEXTURE0);
      glBindTexture(GL_TEXTURE_2D, image->texture);
      const uint32_t* texels = view.texels;
      int rowLength = view.width, skipPixels = r.left, skipRows = r.top;
      // On ES the rectangle is copied to scratch_ row by row with red and blue swapped, e.g. for a
      // 2x2 rectangle at (3,1) of an 8-wide surface, row y starts at texel (1+y)*8+3.
      if (Es()) {  // ES takes no B, G, R, A order: the rectangle goes up swapped
        scratch_.resize(size_t(r.Width()) * size_t(r.Height()));
        for (int y = 0; y < r.Height(); ++y) {
          const uint32_t* from = view.texels + size_t(r.top + y) * size_t(view.width) + size_t(r.left);
          uint32_t* to = scratch_.data() + size_t(y) * size_t(r.Width());
          for (int x = 0; x < r.Width(); ++x) to[x] = SwapRedBlue(from[x]);
        }
        texels = scratch_.data();
        rowLength = r.Width();
        skipPixels = skipRows = 0;
      }
      // On desktop GL the row length and skips let GL take the rectangle straight out of the whole
      // surface; on ES they describe the packed scratch copy.
      glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
      glPixelStorei(GL_UNPACK_SKIP_PIXELS, skipPixels);
      glPixelStorei(GL_UNPACK_SKIP_ROWS, skipRows);
      glTexSubImage2D(GL_TEXTURE_2D, 0, r.left, r.top, r.Width(), r.Height(), TexelFormat(),
                      TexelType(), texels);
      // Reset to 0 so later uploads are not offset by this one's settings.
      glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
      glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
      glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
      // Four bytes per texel, e.g. a 16x16 rectangle counts 1024 bytes.
      frame_.textureBytes += int64_t(r.Width()) * r.Height() * 4;
    }
    image->stale = false;
    image->staleRect = Rect{0, 0, 0, 0};
    CheckErrors("texture upload");
  }
  return true;
}

// Only a surface whose GPU copy is newer is read back. The whole surface is read into scratch_ and
// each row is converted from ARGB to the surface's own format; both flags are then cleared, since
// the two copies match.
void GlGraphicsDevice::OnCpu(CpuSurface* surface) {
  Image* image = ImageOf(surface, false);
  if (!image || !image->gpuNewer || !Ready()) return;
  if (!BindTargetFramebuffer(surface)) return;
  const int w = surface->Width(), h = surface->Height();
  scratch_.resize(size_t(w) * size_t(h));
  glReadPixels(0, 0, w, h, TexelFormat(), TexelType(), scratch_.data());
  if (Es())
    for (uint32_t& texel : scratch_) texel = SwapRedBlue(texel);
  for (int y = 0; y < h; ++y)
    gpu::RowFromArgb(surface->Format(), scratch_.data() + size_t(y) * size_t(w), surface->Row(y),
                     w);
  surface->Touch();
  frame_.readBytes += int64_t(w) * h * 4;
  image->gpuNewer = false;
  image->stale = false;
  CheckErrors("read back");
}

// A surface with no companion needs nothing here. Otherwise the change is merged into any stale
// rectangle already recorded, e.g. stale {0,0,4,4} plus {2,2,8,6} gives {0,0,8,6}; a null rect
// marks the whole surface.
void GlGraphicsDevice::ChangedOnCpu(CpuSurface* surface, const Rect* rect) {
  Image* image = ImageOf(surface, false);
  if (!image) return;  // uploaded whole when the GPU first needs it
  const Rect r = rect ? *rect : Whole(surface);
  image->staleRect = image->stale ? Union(image->staleRect, r) : r;
  image->stale = true;
}

// When the GPU copy is newer the texture already holds the latest texels, so OnGpu is not called.
// The framebuffer is made once for each image; an incomplete one is deleted and false is returned.
bool GlGraphicsDevice::BindTargetFramebuffer(CpuSurface* surface) {
  Image* image = ImageOf(surface, true);
  if (!image->gpuNewer && !OnGpu(surface)) return false;
  if (!image->framebuffer) {
    glGenFramebuffers(1, &image->framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, image->framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, image->texture, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      glDeleteFramebuffers(1, &image->framebuffer);
      image->framebuffer = 0;
      return false;
    }
  }
  glBindFramebuffer(GL_FRAMEBUFFER, image->framebuffer);
  return true;
}

CpuSurface* GlGraphicsDevice::CurrentTarget() {
  Surface* target = nullptr;
  if (!Succeeded(shadow_.GetRenderTarget(target))) return nullptr;
  shadow_.Release(target);  // the device keeps its own reference while it is bound
  return AsSurface(target);
}

DeviceResult GlGraphicsDevice::GetBackBuffer(Surface*& out) { return shadow_.GetBackBuffer(out); }
DeviceResult GlGraphicsDevice::GetDescription(Surface* surface, SurfaceDescription& out) {
  return shadow_.GetDescription(surface, out);
}

DeviceResult GlGraphicsDevice::CreateTexture(int width, int height, int levels,
                                             ResourceUsage usage, TextureFormat format,
                                             MemoryPool pool, Texture*& out) {
  // Textures in system memory stay on the CPU only, and only level 0 is placed on the GPU here.
  const DeviceResult r = shadow_.CreateTexture(width, height, levels, usage, format, pool, out);
  if (!Succeeded(r) || pool == MemoryPool::SystemMemory) return r;
  // Room on the GPU is taken now, so that a refusal is reported where the texture is made.
  auto* texture = dynamic_cast<CpuTexture*>(out);
  if (!OnGpu(texture->Level(0))) {
    shadow_.Release(out);
    out = nullptr;
    return DeviceResult::OutOfMemory;
  }
  return r;
}

int GlGraphicsDevice::LevelCount(Texture* texture) { return shadow_.LevelCount(texture); }
DeviceResult GlGraphicsDevice::GetSurfaceLevel(Texture* texture, int level, Surface*& out) {
  return shadow_.GetSurfaceLevel(texture, level, out);
}
DeviceResult GlGraphicsDevice::CreateOffscreenPlainSurface(int width, int height,
                                                           TextureFormat format, MemoryPool pool,
                                                           Surface*& out) {
  return shadow_.CreateOffscreenPlainSurface(width, height, format, pool, out);
}
DeviceResult GlGraphicsDevice::CreateRenderTarget(int width, int height, TextureFormat format,
                                                  bool lockable, Surface*& out) {
  const DeviceResult r = shadow_.CreateRenderTarget(width, height, format, lockable, out);
  // A render target the GPU cannot hold is released and reported as out of memory, just as a
  // texture is.
  if (Succeeded(r) && !OnGpu(AsSurface(out))) {
    shadow_.Release(out);
    out = nullptr;
    return DeviceResult::OutOfMemory;
  }
  return r;
}
DeviceResult GlGraphicsDevice::CreateDepthStencilSurface(int width, int height,
                                                         TextureFormat format, bool discard,
                                                         Surface*& out) {
  return shadow_.CreateDepthStencilSurface(width, height, format, discard, out);
}
void GlGraphicsDevice::Release(DeviceObject* object) {
  // Waiting draws are sent first, since they may still use the object being released.
  if (context_) Ready();
  shadow_.Release(object);
}

// --- Locks: main memory is brought up to date first; what was locked goes up again after.

DeviceResult GlGraphicsDevice::LockRect(Surface* surface, const Rect* rect, LockedRect& out) {
  CpuSurface* s = AsSurface(surface);
  // An already locked surface is not read back again, since the shadow device answers that lock
  // itself.
  if (s && !s->locked) OnCpu(s);
  const DeviceResult r = shadow_.LockRect(surface, rect, out);
  if (Succeeded(r)) {
    Image* image = ImageOf(s, false);
    // The locked rectangle is kept so that UnlockRect can mark just that part stale.
    if (image) image->lockRect = rect ? *rect : Whole(s);
  }
  return r;
}

DeviceResult GlGraphicsDevice::UnlockRect(Surface* surface) {
  const DeviceResult r = shadow_.UnlockRect(surface);
  if (Succeeded(r)) {
    CpuSurface* s = AsSurface(surface);
    if (Image* image = ImageOf(s, false)) ChangedOnCpu(s, &image->lockRect);
  }
  return r;
}

DeviceResult GlGraphicsDevice::LockRect(Texture* texture, int level, const Rect* rect,
                                        LockedRect& out) {
  auto* t = dynamic_cast<CpuTexture*>(texture);
  // Levels outside 0..LevelCount-1 are refused, with out cleared.
  if (!t || level < 0 || level >= t->LevelCount()) {
    out = LockedRect{};
    return DeviceResult::InvalidCall;
  }
  return LockRect(t->Level(level), rect, out);
}

DeviceResult GlGraphicsDevice::UnlockRect(Texture* texture, int level) {
  auto* t = dynamic_cast<CpuTexture*>(texture);
  if (!t || level < 0 || level >= t->LevelCount()) return DeviceResult::InvalidCall;
  return UnlockRect(t->Level(level));
}

// --- Transfers.

DeviceResult GlGraphicsDevice::ColorFill(Surface* surface, const Rect* rect, uint32_t argb) {
  CpuSurface* s = AsSurface(surface);
  // Render targets are filled where they are drawn; other surfaces in main memory.
  if (s && s->Description().usage == ResourceUsage::RenderTarget && !s->locked &&
      gpu::Info(s->Format()).isColor && shadow_.DeviceExists() && Ready()) {
    const Rect r = rect ? *rect : Whole(s);
    // The rectangle must lie inside the surface and not be empty, e.g. {0,0,0,5} is refused.
    if (r.left < 0 || r.top < 0 || r.right > s->Width() || r.bottom > s->Height() ||
        r.left >= r.right || r.top >= r.bottom)
      return DeviceResult::InvalidCall;
    if (!BindTargetFramebuffer(s)) return DeviceResult::Failed;
    glScissor(r.left, r.top, r.Width(), r.Height());
    ClearColour(argb);
    glClear(GL_COLOR_BUFFER_BIT);
    // The GPU copy is now newer, so the next CPU access reads it back first.
    ImageOf(s, false)->gpuNewer = true;
    CheckErrors("ColorFill");
    return DeviceResult::Ok;
  }
  // Fallback in main memory: read back first so the fill lands on current texels, then mark the
  // filled part for upload.
  if (s) OnCpu(s);
  const DeviceResult r = shadow_.ColorFill(surface, rect, argb);
  if (Succeeded(r)) ChangedOnCpu(s, rect);
  return r;
}

DeviceResult GlGraphicsDevice::UpdateSurface(Surface* source, const Rect* sourceRect,
                                             Surface* destination, int destinationX,
                                             int destinationY) {
  CpuSurface* from = AsSurface(source);
  CpuSurface* to = AsSurface(destination);
  if (from) OnCpu(from);
  if (to) OnCpu(to);
  const DeviceResult r =
      shadow_.UpdateSurface(source, sourceRect, destination, destinationX, destinationY);
  if (Succeeded(r)) {
    // The changed destination has the source rectangle's size, e.g. source {2,2,6,5} copied to
    // (10,20) gives {10,20,14,23}.
    const Rect whole = Whole(from);
    const Rect& s = sourceRect ? *sourceRect : whole;
    const Rect changed{destinationX, destinationY, destinationX + s.Width(),
                       destinationY + s.Height()};
    ChangedOnCpu(to, &changed);
  }
  return r;
}

DeviceResult GlGraphicsDevice::StretchRect(Surface* source, const Rect* sourceRect,
                                           Surface* destination, const Rect* destinationRect,
                                           TextureFilter filter) {
  CpuSurface* from = AsSurface(source);
  CpuSurface* to = AsSurface(destination);
  if (from) OnCpu(from);
  if (to) OnCpu(to);
  const DeviceResult r =
      shadow_.StretchRect(source, sourceRect, destination, destinationRect, filter);
  // A null destinationRect makes ChangedOnCpu mark the whole destination.
  if (Succeeded(r)) ChangedOnCpu(to, destinationRect);
  return r;
}

DeviceResult GlGraphicsDevice::GetRenderTargetData(Surface* renderTarget, Surface* destination) {
  if (CpuSurface* from = AsSurface(renderTarget)) OnCpu(from);
  const DeviceResult r = shadow_.GetRenderTargetData(renderTarget, destination);
  // The whole destination is marked stale, since the shadow device copied all of the target into
  // it.
  if (Succeeded(r)) ChangedOnCpu(AsSurface(destination), nullptr);
  return r;
}

// --- Targets, scene and states: kept by the shadow device, read at each draw.

DeviceResult GlGraphicsDevice::SetRenderTarget(Surface* surface) {
  if (pending_.active) Ready();  // the old target may go with its last reference
  return shadow_.SetRenderTarget(surface);
}
DeviceResult GlGraphicsDevice::GetRenderTarget(Surface*& out) {
  return shadow_.GetRenderTarget(out);
}
DeviceResult GlGraphicsDevice::SetDepthStencilSurface(Surface* surface) {
  if (pending_.active) Ready();  // the old target may go with its last reference
  return shadow_.SetDepthStencilSurface(surface);
}
DeviceResult GlGraphicsDevice::SetViewport(const Viewport& viewport) {
  return shadow_.SetViewport(viewport);
}
DeviceResult GlGraphicsDevice::GetViewport(Viewport& out) { return shadow_.GetViewport(out); }
DeviceResult GlGraphicsDevice::BeginScene() {
  const DeviceResult r = shadow_.BeginScene();
  if (Succeeded(r)) inScene_ = true;
  // A scene starts on fresh room when the buffer is more than half full, so that a frame's
  // vertices seldom wrap around (which would split its draw call).
  if (Succeeded(r) && vertexBufferUsed_ > vertexBufferSize_ / 2 && Ready()) {
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertexBufferSize_), nullptr, GL_STREAM_DRAW);
    vertexBufferUsed_ = 0;
  }
  return r;
}
DeviceResult GlGraphicsDevice::EndScene() {
  // Waiting draws are sent before the scene ends.
  if (pending_.active) Ready();
  const DeviceResult r = shadow_.EndScene();
  if (Succeeded(r)) inScene_ = false;
  return r;
}
DeviceResult GlGraphicsDevice::SetRenderState(RenderState state, uint32_t value) {
  return shadow_.SetRenderState(state, value);
}
DeviceResult GlGraphicsDevice::GetRenderState(RenderState state, uint32_t& value) {
  return shadow_.GetRenderState(state, value);
}
DeviceResult GlGraphicsDevice::SetTextureStageState(int stage, TextureStageState state,
                                                    uint32_t value) {
  return shadow_.SetTextureStageState(stage, state, value);
}
DeviceResult GlGraphicsDevice::SetSamplerState(int stage, SamplerState state, uint32_t value) {
  return shadow_.SetSamplerState(stage, state, value);
}
DeviceResult GlGraphicsDevice::SetTexture(int stage, Texture* texture) {
  if (pending_.active) Ready();  // the old texture may go with its last reference
  return shadow_.SetTexture(stage, texture);
}
DeviceResult GlGraphicsDevice::SetVertexFormat(uint32_t format) {
  return shadow_.SetVertexFormat(format);
}

// --- Shaders: the runtime's shader pack is not carried, as on the CPU device.

DeviceResult GlGraphicsDevice::CreateVertexShader(const void* code, size_t size, Shader*& out) {
  // Shader calls go to the shadow device only; nothing here turns the code into GL programs.
  return shadow_.CreateVertexShader(code, size, out);
}
DeviceResult GlGraphicsDevice::CreatePixelShader(const void* code, size_t size, Shader*& out) {
  return shadow_.CreatePixelShader(code, size, out);
}
DeviceResult GlGraphicsDevice::SetVertexShader(Shader* shader) {
  return shadow_.SetVertexShader(shader);
}
DeviceResult GlGraphicsDevice::SetPixelShader(Shader* shader) {
  return shadow_.SetPixelShader(shader);
}
DeviceResult GlGraphicsDevice::SetVertexShaderConstant(int index, const float* values,
                                                       int vectors) {
  return shadow_.SetVertexShaderConstant(index, values, vectors);
}
DeviceResult GlGraphicsDevice::SetPixelShaderConstant(int index, const float* values,
                                                      int vectors) {
  return shadow_.SetPixelShaderConstant(index, values, vectors);
}

}  // namespace qr::platform::gl
