/*
 * Draws in software behind the graphics device's calls. Adapter queries are answered from the
 * window's display modes and from settings, which can also make named calls fail, refuse formats
 * or limit texture creations. The back buffer, render target, depth surface and stage textures are
 * held by reference counts. Draws rebuild the pipeline from the states, render target, depth
 * surface and viewport only after a setter marked it dirty, then pass vertices to the band drawer
 * or pixel rectangles to the rectangle fill. Most calls need a successful CreateDevice
 * (backBuffer_ set); ReleaseDevice undoes it and also runs on destruction and before each
 * creation.
 */
#include "platform/gpu/cpu_device.h"

#include <algorithm>

#include "platform/gpu/formats.h"
#include "platform/gpu/pipeline.h"
#include "platform/gpu/pixel_rects.h"
#include "platform/gpu/rasterizer.h"

namespace qr::platform::gpu {

namespace {

// The largest width or height accepted for back buffers, surfaces and textures.
constexpr int kMaxSurfaceSide = 16384;

// The formats a screen may have; none of them has alpha.
bool DisplayFormat(TextureFormat f) {
  return f == TextureFormat::X8R8G8B8 || f == TextureFormat::R5G6B5 ||
         f == TextureFormat::X1R5G5B5;
}

bool BackBufferFormat(TextureFormat f) {
  // A back buffer may also use the two formats with alpha.
  return DisplayFormat(f) || f == TextureFormat::A8R8G8B8 || f == TextureFormat::A1R5G5B5;
}

// The bits per pixel compared with a display mode's depth: R5G6B5, at 2 bytes, gives 16.
int BitsOf(TextureFormat f) { return Info(f).bytesPerPixel * 8; }

}  // namespace

CpuGraphicsDevice::~CpuGraphicsDevice() { ReleaseDevice(); }

// --- The adapter.

DeviceResult CpuGraphicsDevice::AdapterDisplayMode(TextureFormat& format, int& width, int& height,
                                                   int& refreshRate) {
  if (!settings.available) return DeviceResult::NotAvailable;
  DisplayMode mode = window_.DesktopMode();
  width = mode.width;
  height = mode.height;
  refreshRate = mode.refreshRate;
  // The desktopFormat setting overrides the mode. Otherwise 24 or more bits give X8R8G8B8, 16
  // gives R5G6B5, and any other depth still returns Ok with Unknown.
  if (settings.desktopFormat != TextureFormat::Unknown)
    format = settings.desktopFormat;
  else if (mode.bitsPerPixel >= 24)
    format = TextureFormat::X8R8G8B8;
  else if (mode.bitsPerPixel == 16)
    format = TextureFormat::R5G6B5;
  else
    format = TextureFormat::Unknown;
  return DeviceResult::Ok;
}

int CpuGraphicsDevice::AdapterModeCount(TextureFormat format) {
  if (!settings.available || !DisplayFormat(format)) return 0;
  // Only the 16-bit format named by sixteenBitModes lists modes; the other 16-bit format counts
  // none.
  if (BitsOf(format) == 16 && format != settings.sixteenBitModes) return 0;
  int count = 0;
  // Modes are matched by depth only, so the count for a format is the number of modes of its bit
  // size.
  for (const DisplayMode& mode : window_.DisplayModes())
    if (mode.bitsPerPixel == BitsOf(format)) ++count;
  return count;
}

DeviceResult CpuGraphicsDevice::CheckMultiSample(TextureFormat format, bool windowed, int samples,
                                                 int& qualityLevels) {
  (void)windowed;
  // Cleared first so that every failure leaves zero quality levels.
  qualityLevels = 0;
  if (!settings.available || !Info(format).isColor) return DeviceResult::InvalidCall;
  // Only the single-sample case is offered, with one quality level.
  if (samples != 0) return DeviceResult::NotAvailable;
  qualityLevels = 1;
  return DeviceResult::Ok;
}

bool CpuGraphicsDevice::Fails(const char* call) const {
  // Call names are matched exactly against the failingCalls setting, so a test can fail one call
  // by name.
  return !settings.failingCalls.empty() &&
         std::find(settings.failingCalls.begin(), settings.failingCalls.end(), call) !=
             settings.failingCalls.end();
}

bool CpuGraphicsDevice::Usable(const std::vector<TextureFormat>& refused,
                               TextureFormat format) const {
  return std::find(refused.begin(), refused.end(), format) == refused.end();
}

DeviceResult CpuGraphicsDevice::CheckDeviceFormat(TextureFormat screenFormat, ResourceUsage usage,
                                                  ResourceKind kind, TextureFormat format) {
  if (!settings.available || !DisplayFormat(screenFormat)) return DeviceResult::InvalidCall;
  const FormatInfo info = Info(format);
  bool ok = false;
  switch (usage) {
    case ResourceUsage::Plain:
      // Plain resources take any colour format, and DXT formats only as textures when the dxt
      // capability is set; each usage also honours its refused-format list.
      ok = (info.isColor || (IsDxt(format) && settings.capabilities.dxt &&
                             kind == ResourceKind::Texture)) &&
           Usable(settings.unusableTextures, format);
      break;
    case ResourceUsage::RenderTarget:
      ok = info.isColor && Usable(settings.unusableRenderTargets, format);
      break;
    case ResourceUsage::DepthStencil:
      // Depth formats are offered only as surfaces, never as textures.
      ok = info.isDepth && kind == ResourceKind::Surface &&
           Usable(settings.unusableDepthFormats, format);
      break;
  }
  // A usage value outside the three cases leaves ok false.
  return ok ? DeviceResult::Ok : DeviceResult::NotAvailable;
}

DeviceResult CpuGraphicsDevice::CheckDepthStencilMatch(TextureFormat screenFormat,
                                                       TextureFormat renderTargetFormat,
                                                       TextureFormat depthFormat) {
  if (!settings.available || !DisplayFormat(screenFormat)) return DeviceResult::InvalidCall;
  // Only the kinds of the two formats and the refused depth list are checked, not their sizes or
  // bit counts.
  if (!Info(renderTargetFormat).isColor || !Info(depthFormat).isDepth ||
      !Usable(settings.unusableDepthFormats, depthFormat))
    return DeviceResult::NotAvailable;
  return DeviceResult::Ok;
}

// --- The device.

DeviceResult CpuGraphicsDevice::CreateDevice(const PresentParameters& parameters,
                                             VertexProcessing processing) {
  // Marked dirty before anything else, so the next draw rebuilds the pipeline whatever this call
  // returns.
  pipelineDirty_ = true;
  // The old device goes first, so a failed creation leaves no device behind.
  ReleaseDevice();
  if (!settings.available || settings.failCreateDevice) return DeviceResult::Failed;
  if (processing == VertexProcessing::Mixed && settings.failMixedProcessing)
    return DeviceResult::Failed;
  if (!BackBufferFormat(parameters.backBufferFormat) || parameters.backBufferWidth <= 0 ||
      parameters.backBufferHeight <= 0 || parameters.backBufferWidth > kMaxSurfaceSide ||
      parameters.backBufferHeight > kMaxSurfaceSide || parameters.backBufferCount < 1)
    return DeviceResult::InvalidCall;
  if (!parameters.windowed) {
    // Full screen keeps the desktop's mode and the window scales the frame to it, so a back
    // buffer that fits the desktop is shown whatever the display's modes; a larger one needs a
    // display mode of that size and depth.
    DisplayMode desktop = window_.DesktopMode();
    // Example: with a 1920x1080 desktop an 800x600 back buffer is accepted, while 2560x1440 needs
    // a listed mode of that size and depth.
    bool found = parameters.backBufferWidth <= desktop.width &&
                 parameters.backBufferHeight <= desktop.height;
    for (const DisplayMode& mode : window_.DisplayModes())
      found |= mode.width == parameters.backBufferWidth &&
               mode.height == parameters.backBufferHeight &&
               mode.bitsPerPixel == BitsOf(parameters.backBufferFormat);
    if (!found) return DeviceResult::NotAvailable;
  }
  SurfaceDescription description;
  description.format = parameters.backBufferFormat;
  description.usage = ResourceUsage::RenderTarget;
  description.pool = MemoryPool::Default;
  description.width = parameters.backBufferWidth;
  description.height = parameters.backBufferHeight;
  description.lockable = parameters.lockableBackBuffer;
  auto surface = CpuSurface::Make(description);
  if (!surface) return DeviceResult::OutOfMemory;
  // liveObjects_ counts every surface and texture made until its last reference drops.
  ++liveObjects_;
  backBuffer_ = surface.release();  // the device's own reference
  // Binding it as render target adds a second reference besides backBuffer_'s own.
  Bind(renderTarget_, backBuffer_);
  parameters_ = parameters;
  // Vertical sync as the parameters ask: by the window's renderer where the display can, else
  // by the platform's wait at each Present.
  windowSyncsPresent_ = window_.SyncPresentToVerticalBlank(!parameters.presentImmediately);
  // States go back to defaults, and the viewport covers the whole back buffer with depths 0 to 1.
  states_ = DeviceStates();
  viewport_ = Viewport{0, 0, description.width, description.height, 0.0f, 1.0f};
  inScene_ = false;
  lost_ = false;
  return DeviceResult::Ok;
}

void CpuGraphicsDevice::ReleaseDevice() {
  window_.EndLoan();  // the frame shown last may live in the back buffer's pixels
  pipelineDirty_ = true;
  // The stage textures are unbound before states_ is reset, so their references are dropped rather
  // than lost.
  for (CpuTexture*& texture : states_.textures) {
    if (texture) DropReference(texture);
    texture = nullptr;
  }
  Bind(renderTarget_, nullptr);
  Bind(depthSurface_, nullptr);
  // The back buffer is unbound after the render target, so the last of the device's references to
  // it goes here.
  Bind(backBuffer_, nullptr);
  states_ = DeviceStates();
  inScene_ = false;
  lost_ = false;
}

// --- Objects and references.

void CpuGraphicsDevice::AddReference(CpuSurface* surface) {
  // A surface with a container (a texture's level) keeps its count on that texture, so a reference
  // to a level keeps the texture alive.
  if (surface->container)
    AddReference(surface->container);
  else
    ++surface->refs;
}

void CpuGraphicsDevice::DropReference(CpuSurface* surface) {
  if (surface->container) {
    DropReference(surface->container);
  } else if (--surface->refs == 0) {
    delete surface;
    --liveObjects_;
  }
}

void CpuGraphicsDevice::AddReference(CpuTexture* texture) { ++texture->refs; }

void CpuGraphicsDevice::DropReference(CpuTexture* texture) {
  if (--texture->refs == 0) {
    delete texture;
    --liveObjects_;
  }
}

void CpuGraphicsDevice::Bind(CpuSurface*& slot, CpuSurface* surface) {
  // Adding before dropping means rebinding the surface already in the slot cannot free it in
  // between.
  if (surface) AddReference(surface);
  if (slot) DropReference(slot);
  slot = surface;
}

void CpuGraphicsDevice::Release(DeviceObject* object) {
  // Objects that are neither surfaces nor textures are ignored.
  if (auto* surface = dynamic_cast<CpuSurface*>(object)) {
    DropReference(surface);
  } else if (auto* texture = dynamic_cast<CpuTexture*>(object)) {
    DropReference(texture);
  }
}

DeviceResult CpuGraphicsDevice::GetBackBuffer(Surface*& out) {
  out = nullptr;
  if (Fails("GetBackBuffer")) return DeviceResult::Failed;
  if (!backBuffer_) return DeviceResult::InvalidCall;
  // The caller receives a reference of its own and must Release it.
  AddReference(backBuffer_);
  out = backBuffer_;
  return DeviceResult::Ok;
}

DeviceResult CpuGraphicsDevice::GetDescription(Surface* surface, SurfaceDescription& out) {
  auto* s = dynamic_cast<CpuSurface*>(surface);
  if (!s) return DeviceResult::InvalidCall;
  out = s->Description();
  return DeviceResult::Ok;
}

DeviceResult CpuGraphicsDevice::CreateTexture(int width, int height, int levels,
                                              ResourceUsage usage, TextureFormat format,
                                              MemoryPool pool, Texture*& out) {
  out = nullptr;
  if (Fails("CreateTexture")) return DeviceResult::Failed;
  if (!backBuffer_) return DeviceResult::InvalidCall;
  const DeviceCapabilities& caps = settings.capabilities;
  // Negative level counts are refused; the texture capabilities and the surface limit both apply.
  if (width <= 0 || height <= 0 || levels < 0 || width > caps.maxTextureWidth ||
      height > caps.maxTextureHeight || width > kMaxSurfaceSide || height > kMaxSurfaceSide)
    return DeviceResult::InvalidCall;
  if (caps.squareTexturesOnly && width != height) return DeviceResult::InvalidCall;
  if (usage == ResourceUsage::DepthStencil) return DeviceResult::InvalidCall;
  if (usage == ResourceUsage::RenderTarget && pool != MemoryPool::Default)
    return DeviceResult::InvalidCall;
  // The format is checked against an X8R8G8B8 screen whatever the desktop is, and a refusal is
  // reported as NotSupported.
  if (CheckDeviceFormat(TextureFormat::X8R8G8B8, usage, ResourceKind::Texture, format) !=
      DeviceResult::Ok)
    return DeviceResult::NotSupported;
  // DXT data comes in 4x4 blocks, so the top level's sides must be multiples of 4.
  if (IsDxt(format) && (width % 4 != 0 || height % 4 != 0)) return DeviceResult::InvalidCall;
  // textureCreationsLeft limits creations when it is not negative: with 2, two creations succeed
  // and the third runs out of memory. A negative value never changes.
  if (settings.textureCreationsLeft == 0) return DeviceResult::OutOfMemory;
  auto texture = CpuTexture::Make(width, height, levels, usage, format, pool);
  if (!texture) return DeviceResult::OutOfMemory;
  if (settings.textureCreationsLeft > 0) --settings.textureCreationsLeft;
  ++liveObjects_;
  out = texture.release();
  return DeviceResult::Ok;
}

int CpuGraphicsDevice::LevelCount(Texture* texture) {
  auto* t = dynamic_cast<CpuTexture*>(texture);
  return t ? t->LevelCount() : 0;
}

DeviceResult CpuGraphicsDevice::GetSurfaceLevel(Texture* texture, int level, Surface*& out) {
  out = nullptr;
  if (Fails("GetSurfaceLevel")) return DeviceResult::Failed;
  auto* t = dynamic_cast<CpuTexture*>(texture);
  if (!t || level < 0 || level >= t->LevelCount()) return DeviceResult::InvalidCall;
  // The reference is taken on the texture, matching how a level's references are counted, so
  // releasing the level later drops the texture's count.
  AddReference(t);
  out = t->Level(level);
  return DeviceResult::Ok;
}

DeviceResult CpuGraphicsDevice::MakeSurface(const SurfaceDescription& description, Surface*& out) {
  out = nullptr;
  // Shared by the three surface creators; each checks its format before calling.
  if (!backBuffer_) return DeviceResult::InvalidCall;
  if (description.width <= 0 || description.height <= 0 ||
      description.width > kMaxSurfaceSide || description.height > kMaxSurfaceSide)
    return DeviceResult::InvalidCall;
  auto surface = CpuSurface::Make(description);
  if (!surface) return DeviceResult::OutOfMemory;
  ++liveObjects_;
  out = surface.release();
  return DeviceResult::Ok;
}

DeviceResult CpuGraphicsDevice::CreateOffscreenPlainSurface(int width, int height,
                                                            TextureFormat format, MemoryPool pool,
                                                            Surface*& out) {
  out = nullptr;
  if (Fails("CreateOffscreenPlainSurface")) return DeviceResult::Failed;
  // Plain offscreen surfaces may not be managed and are always lockable.
  if (pool == MemoryPool::Managed || !Info(format).isColor) return DeviceResult::InvalidCall;
  return MakeSurface({format, ResourceUsage::Plain, pool, width, height, true}, out);
}

DeviceResult CpuGraphicsDevice::CreateRenderTarget(int width, int height, TextureFormat format,
                                                   bool lockable, Surface*& out) {
  out = nullptr;
  if (Fails("CreateRenderTarget")) return DeviceResult::Failed;
  if (CheckDeviceFormat(TextureFormat::X8R8G8B8, ResourceUsage::RenderTarget,
                        ResourceKind::Surface, format) != DeviceResult::Ok)
    return DeviceResult::NotSupported;
  return MakeSurface({format, ResourceUsage::RenderTarget, MemoryPool::Default, width, height,
                      lockable},
                     out);
}

DeviceResult CpuGraphicsDevice::CreateDepthStencilSurface(int width, int height,
                                                          TextureFormat format, bool discard,
                                                          Surface*& out) {
  (void)discard;
  out = nullptr;
  if (Fails("CreateDepthStencilSurface")) return DeviceResult::Failed;
  if (CheckDeviceFormat(TextureFormat::X8R8G8B8, ResourceUsage::DepthStencil,
                        ResourceKind::Surface, format) != DeviceResult::Ok)
    return DeviceResult::NotSupported;
  // Depth surfaces are never lockable.
  return MakeSurface({format, ResourceUsage::DepthStencil, MemoryPool::Default, width, height,
                      false},
                     out);
}

// --- Locks.

DeviceResult CpuGraphicsDevice::LockRect(Surface* surface, const Rect* rect, LockedRect& out) {
  // Cleared so that any failure hands back null bits.
  out = LockedRect{};
  if (Fails("LockRect")) return DeviceResult::Failed;
  auto* s = dynamic_cast<CpuSurface*>(surface);
  // A surface takes one lock at a time and must have been made lockable.
  if (!s || !s->Description().lockable || s->locked) return DeviceResult::InvalidCall;
  // No rectangle means the whole surface; right and bottom are exclusive and the rectangle must
  // not be empty.
  Rect r = rect ? *rect : Rect{0, 0, s->Width(), s->Height()};
  if (r.left < 0 || r.top < 0 || r.right > s->Width() || r.bottom > s->Height() ||
      r.left >= r.right || r.top >= r.bottom)
    return DeviceResult::InvalidCall;
  const TextureFormat format = s->Format();
  size_t offset;
  if (IsDxt(format)) {
    // DXT edges must fall on a 4-pixel boundary or on the surface's edge, so a 2x2 level can still
    // be locked as 0..2.
    auto aligned = [](int v, int edge) { return v % 4 == 0 || v == edge; };
    if (!aligned(r.left, s->Width()) || !aligned(r.top, s->Height()) ||
        !aligned(r.right, s->Width()) || !aligned(r.bottom, s->Height()))
      return DeviceResult::InvalidCall;
    // Pitch is taken as the bytes of one row of blocks. Example: top 8 and left 4 give 2 * pitch +
    // 1 * blockBytes.
    offset = size_t(r.top / 4) * s->Pitch() + size_t(r.left / 4) * size_t(Info(format).blockBytes);
  } else {
    offset = size_t(r.top) * s->Pitch() + size_t(r.left) * size_t(Info(format).bytesPerPixel);
  }
  s->locked = true;
  out.bits = s->Bytes() + offset;
  // The whole surface's pitch is returned, so the caller steps rows of the locked part by it.
  out.pitch = int(s->Pitch());
  return DeviceResult::Ok;
}

DeviceResult CpuGraphicsDevice::UnlockRect(Surface* surface) {
  auto* s = dynamic_cast<CpuSurface*>(surface);
  if (!s || !s->locked) return DeviceResult::InvalidCall;
  s->locked = false;
  // Touch runs wherever the pixels may have changed: after an unlock and after each draw.
  s->Touch();
  return DeviceResult::Ok;
}

DeviceResult CpuGraphicsDevice::LockRect(Texture* texture, int level, const Rect* rect,
                                         LockedRect& out) {
  out = LockedRect{};
  auto* t = dynamic_cast<CpuTexture*>(texture);
  if (!t || level < 0 || level >= t->LevelCount()) return DeviceResult::InvalidCall;
  // A texture lock is its level's surface lock, under the same rules and the same single-lock
  // flag.
  return LockRect(t->Level(level), rect, out);
}

DeviceResult CpuGraphicsDevice::UnlockRect(Texture* texture, int level) {
  auto* t = dynamic_cast<CpuTexture*>(texture);
  if (!t || level < 0 || level >= t->LevelCount()) return DeviceResult::InvalidCall;
  return UnlockRect(t->Level(level));
}

// --- Targets, scene and states.

DeviceResult CpuGraphicsDevice::SetRenderTarget(Surface* surface) {
  // Marked dirty even when the call then fails.
  pipelineDirty_ = true;
  if (Fails("SetRenderTarget")) return DeviceResult::Failed;
  auto* s = dynamic_cast<CpuSurface*>(surface);
  // Only surfaces made with render-target usage are accepted, which includes the back buffer.
  if (!backBuffer_ || !s || s->Description().usage != ResourceUsage::RenderTarget)
    return DeviceResult::InvalidCall;
  Bind(renderTarget_, s);
  // A new target resets the viewport to cover all of it.
  viewport_ = Viewport{0, 0, s->Width(), s->Height(), 0.0f, 1.0f};
  return DeviceResult::Ok;
}

DeviceResult CpuGraphicsDevice::GetRenderTarget(Surface*& out) {
  out = nullptr;
  if (!renderTarget_) return DeviceResult::InvalidCall;
  AddReference(renderTarget_);
  out = renderTarget_;
  return DeviceResult::Ok;
}

DeviceResult CpuGraphicsDevice::SetDepthStencilSurface(Surface* surface) {
  pipelineDirty_ = true;
  if (Fails("SetDepthStencilSurface")) return DeviceResult::Failed;
  if (!backBuffer_) return DeviceResult::InvalidCall;
  // A null surface unbinds the depth surface and succeeds.
  if (!surface) {
    Bind(depthSurface_, nullptr);
    return DeviceResult::Ok;
  }
  auto* s = dynamic_cast<CpuSurface*>(surface);
  if (!s || s->Description().usage != ResourceUsage::DepthStencil) return DeviceResult::InvalidCall;
  Bind(depthSurface_, s);
  return DeviceResult::Ok;
}

DeviceResult CpuGraphicsDevice::SetViewport(const Viewport& v) {
  pipelineDirty_ = true;
  if (Fails("SetViewport")) return DeviceResult::Failed;
  if (!renderTarget_) return DeviceResult::InvalidCall;
  // The sums are widened to 64 bits so that a large x plus width cannot wrap. The depth tests are
  // written negated so that a NaN depth fails them.
  if (v.x < 0 || v.y < 0 || v.width <= 0 || v.height <= 0 ||
      int64_t(v.x) + v.width > renderTarget_->Width() ||
      int64_t(v.y) + v.height > renderTarget_->Height() || !(v.minZ >= 0.0f) ||
      !(v.maxZ <= 1.0f) || !(v.minZ <= v.maxZ))
    return DeviceResult::InvalidCall;
  viewport_ = v;
  return DeviceResult::Ok;
}

DeviceResult CpuGraphicsDevice::GetViewport(Viewport& out) {
  if (!backBuffer_) return DeviceResult::InvalidCall;
  out = viewport_;
  return DeviceResult::Ok;
}

DeviceResult CpuGraphicsDevice::BeginScene() {
  if (Fails("BeginScene")) return DeviceResult::Failed;
  // Scenes do not nest: a second BeginScene before EndScene is refused.
  if (!backBuffer_ || inScene_) return DeviceResult::InvalidCall;
  inScene_ = true;
  return DeviceResult::Ok;
}

DeviceResult CpuGraphicsDevice::EndScene() {
  if (!backBuffer_ || !inScene_) return DeviceResult::InvalidCall;
  inScene_ = false;
  return DeviceResult::Ok;
}

DeviceResult CpuGraphicsDevice::SetRenderState(RenderState state, uint32_t value) {
  pipelineDirty_ = true;
  // The state must lie within the table and its value must pass that state's own check.
  if (!backBuffer_ || int(state) < 0 || state >= RenderState::Count ||
      !ValidRenderState(state, value))
    return DeviceResult::InvalidCall;
  states_.render[int(state)] = value;
  return DeviceResult::Ok;
}

DeviceResult CpuGraphicsDevice::GetRenderState(RenderState state, uint32_t& value) {
  if (!backBuffer_ || int(state) < 0 || state >= RenderState::Count)
    return DeviceResult::InvalidCall;
  value = states_.render[int(state)];
  return DeviceResult::Ok;
}

DeviceResult CpuGraphicsDevice::SetTextureStageState(int stage, TextureStageState state,
                                                     uint32_t value) {
  pipelineDirty_ = true;
  // The stage and the state must be in range, and the value must pass that state's own check.
  if (!backBuffer_ || stage < 0 || stage >= kTextureStages || int(state) < 0 ||
      state >= TextureStageState::Count || !ValidStageState(state, value))
    return DeviceResult::InvalidCall;
  states_.stage[stage][int(state)] = value;
  return DeviceResult::Ok;
}

DeviceResult CpuGraphicsDevice::SetSamplerState(int stage, SamplerState state, uint32_t value) {
  pipelineDirty_ = true;
  if (!backBuffer_ || stage < 0 || stage >= kTextureStages || int(state) < 0 ||
      state >= SamplerState::Count || !ValidSamplerState(state, value))
    return DeviceResult::InvalidCall;
  states_.sampler[stage][int(state)] = value;
  return DeviceResult::Ok;
}

DeviceResult CpuGraphicsDevice::SetTexture(int stage, Texture* texture) {
  pipelineDirty_ = true;
  if (!backBuffer_ || stage < 0 || stage >= kTextureStages) return DeviceResult::InvalidCall;
  CpuTexture* t = nullptr;
  if (texture) {
    t = dynamic_cast<CpuTexture*>(texture);
    if (!t) return DeviceResult::InvalidCall;
    // The new texture gains its reference before the old one loses its own, so setting the same
    // texture again cannot free it.
    AddReference(t);
  }
  if (states_.textures[stage]) DropReference(states_.textures[stage]);
  states_.textures[stage] = t;
  return DeviceResult::Ok;
}

DeviceResult CpuGraphicsDevice::SetVertexFormat(uint32_t format) {
  using namespace vertex_format;
  // Only these bits are accepted: a transformed position is required, and at most one texture
  // coordinate layout may be set.
  constexpr uint32_t known = kPositionRhw | kDiffuse | kSpecular | kTexture1 | kTexture2;
  if (!backBuffer_ || (format & ~known) || !(format & kPositionRhw) ||
      ((format & kTexture1) && (format & kTexture2)))
    return DeviceResult::InvalidCall;
  states_.vertexFormat = format;
  return DeviceResult::Ok;
}

DeviceResult CpuGraphicsDevice::DrawPrimitiveUP(PrimitiveType type, int count,
                                                const void* vertices, int stride) {
  if (Fails("DrawPrimitiveUP")) return DeviceResult::Failed;
  // At most 1 << 24 (16777216) primitives per call.
  if (!backBuffer_ || !inScene_ || !vertices || count <= 0 || count > (1 << 24))
    return DeviceResult::InvalidCall;
  // Relies on the primitive types lying in order from PointList to TriangleFan.
  if (type < PrimitiveType::PointList || type > PrimitiveType::TriangleFan)
    return DeviceResult::InvalidCall;
  const size_t size = VertexSize(states_.vertexFormat);
  // The stride may exceed the vertex size but may not be smaller.
  if (size == 0 || stride < 0 || size_t(stride) < size) return DeviceResult::InvalidCall;
  // No drawing into a target that is locked.
  if (renderTarget_->locked) return DeviceResult::InvalidCall;
  if (pipelineDirty_) {
    // Rebuilt only when a setter has marked it dirty since the last draw.
    BuildPipeline(states_, renderTarget_, depthSurface_, viewport_,
                  settings.capabilities.blendOperation, pipeline_);
    pipelineDirty_ = false;
  }
  // Read at each draw, so a change to drawThreads takes effect without a rebuild.
  bands_.threads = settings.drawThreads;
  bands_.Draw(pipeline_, type, count, static_cast<const uint8_t*>(vertices), stride, states_.vertexFormat);
  renderTarget_->Touch();
  return DeviceResult::Ok;
}

DeviceResult CpuGraphicsDevice::DrawPixelRects(const PixelRect* rects, int count, float z) {
  if (Fails("DrawPixelRects")) return DeviceResult::Failed;
  if (!backBuffer_ || !inScene_ || !rects || count <= 0 || count > (1 << 24)) return DeviceResult::InvalidCall;
  if (renderTarget_->locked) return DeviceResult::InvalidCall;
  if (pipelineDirty_) {
    BuildPipeline(states_, renderTarget_, depthSurface_, viewport_, settings.capabilities.blendOperation,
                  pipeline_);
    pipelineDirty_ = false;
  }
  // When the rectangle fill declines, the rectangles are drawn as triangles at depth z.
  if (!FillPixelRects(pipeline_, rects, count)) DrawPixelRectsAsTriangles(pipeline_, rects, count, z);
  renderTarget_->Touch();
  return DeviceResult::Ok;
}

// --- Shaders: none here.

DeviceResult CpuGraphicsDevice::CreateVertexShader(const void*, size_t, Shader*& out) {
  // No shader objects exist: creating or setting one fails, while setting null succeeds and keeps
  // the fixed pipeline.
  out = nullptr;
  return DeviceResult::NotSupported;
}

DeviceResult CpuGraphicsDevice::CreatePixelShader(const void*, size_t, Shader*& out) {
  out = nullptr;
  return DeviceResult::NotSupported;
}

DeviceResult CpuGraphicsDevice::SetVertexShader(Shader* shader) {
  return shader ? DeviceResult::NotSupported : DeviceResult::Ok;
}

DeviceResult CpuGraphicsDevice::SetPixelShader(Shader* shader) {
  return shader ? DeviceResult::NotSupported : DeviceResult::Ok;
}

DeviceResult CpuGraphicsDevice::SetVertexShaderConstant(int, const float*, int) {
  return DeviceResult::NotSupported;
}

DeviceResult CpuGraphicsDevice::SetPixelShaderConstant(int, const float*, int) {
  return DeviceResult::NotSupported;
}

}  // namespace qr::platform::gpu
