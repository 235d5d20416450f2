// Drawing on the GPU: the states of the shadow device become a generated program, GL blend and
// cull settings and samplers; the caller's vertices are streamed into one buffer as they are.
#include <algorithm>
#include <cstring>

#include "platform/gl/gl_device.h"
#include "platform/gl/gl_image.h"
#include "platform/gpu/formats.h"
#include "platform/gpu/rasterizer.h"
#include "platform/screen_fit.h"

namespace qr::platform::gl {

using gpu::CpuSurface;
using gpu::CpuTexture;

namespace {

constexpr size_t kStreamBufferBytes = size_t(4) << 20;

GLenum BlendFactorOf(BlendFactor f) {
  switch (f) {
    case BlendFactor::Zero: return GL_ZERO;
    case BlendFactor::One: return GL_ONE;
    case BlendFactor::SourceColor: return GL_SRC_COLOR;
    case BlendFactor::InverseSourceColor: return GL_ONE_MINUS_SRC_COLOR;
    case BlendFactor::SourceAlpha: return GL_SRC_ALPHA;
    case BlendFactor::InverseSourceAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case BlendFactor::DestinationAlpha: return GL_DST_ALPHA;
    case BlendFactor::InverseDestinationAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case BlendFactor::DestinationColor: return GL_DST_COLOR;
    case BlendFactor::InverseDestinationColor: return GL_ONE_MINUS_DST_COLOR;
    case BlendFactor::SourceAlphaSaturate: return GL_SRC_ALPHA_SATURATE;
  }
  return GL_ONE;
}

GLenum BlendEquationOf(BlendOperation op) {
  switch (op) {
    case BlendOperation::Add: return GL_FUNC_ADD;
    case BlendOperation::Subtract: return GL_FUNC_SUBTRACT;
    case BlendOperation::ReverseSubtract: return GL_FUNC_REVERSE_SUBTRACT;
    case BlendOperation::Min: return GL_MIN;
    case BlendOperation::Max: return GL_MAX;
  }
  return GL_FUNC_ADD;
}

GLenum ModeOf(PrimitiveType type) {
  switch (type) {
    case PrimitiveType::PointList: return GL_POINTS;
    case PrimitiveType::LineList: return GL_LINES;
    case PrimitiveType::LineStrip: return GL_LINE_STRIP;
    case PrimitiveType::TriangleList: return GL_TRIANGLES;
    case PrimitiveType::TriangleStrip: return GL_TRIANGLE_STRIP;
    case PrimitiveType::TriangleFan: return GL_TRIANGLE_FAN;
  }
  return GL_TRIANGLES;
}

GLint AddressOf(uint32_t a) {
  switch (TextureAddress(a)) {
    case TextureAddress::Wrap: return GL_REPEAT;
    case TextureAddress::Mirror: return GL_MIRRORED_REPEAT;
    default: return GL_CLAMP_TO_EDGE;
  }
}

GLint FilterOf(uint32_t f) {
  auto filter = TextureFilter(f);
  return filter == TextureFilter::Linear || filter == TextureFilter::Anisotropic ? GL_LINEAR
                                                                                 : GL_NEAREST;
}

// Formats whose texels read as opaque whatever the GPU wrote into their alpha.
bool OpaqueFormat(TextureFormat f) {
  return f == TextureFormat::X8R8G8B8 || f == TextureFormat::R5G6B5 ||
         f == TextureFormat::X1R5G5B5;
}

void Channels(uint32_t argb, float* rgba) {
  rgba[0] = float((argb >> 16) & 255);
  rgba[1] = float((argb >> 8) & 255);
  rgba[2] = float(argb & 255);
  rgba[3] = float(argb >> 24);
}

}  // namespace

void GlGraphicsDevice::SetTextureSampling(int stage, CpuTexture* texture) {
  const gpu::DeviceStates& states = shadow_.States();
  const GLuint sampler = samplers_[stage];
  glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER,
                      FilterOf(states.Sampler(stage, SamplerState::MagFilter)));
  glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER,
                      FilterOf(states.Sampler(stage, SamplerState::MinFilter)));
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S,
                      AddressOf(states.Sampler(stage, SamplerState::AddressU)));
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T,
                      AddressOf(states.Sampler(stage, SamplerState::AddressV)));
  glActiveTexture(GLenum(GL_TEXTURE0 + stage));
  glBindSampler(GLuint(stage), sampler);
  auto* image = texture ? static_cast<Image*>(texture->Level(0)->companion.get()) : nullptr;
  glBindTexture(GL_TEXTURE_2D, image ? image->texture : 0);
}

DeviceResult GlGraphicsDevice::DrawPrimitiveUP(PrimitiveType type, int count,
                                               const void* vertices, int stride) {
  if (!shadow_.DeviceExists() || !inScene_ || !vertices || count <= 0 || count > (1 << 24))
    return DeviceResult::InvalidCall;
  if (type < PrimitiveType::PointList || type > PrimitiveType::TriangleFan)
    return DeviceResult::InvalidCall;
  const gpu::DeviceStates& states = shadow_.States();
  const uint32_t format = states.vertexFormat;
  const size_t size = gpu::VertexSize(format);
  if (size == 0 || stride < 0 || size_t(stride) < size) return DeviceResult::InvalidCall;
  CpuSurface* target = CurrentTarget();
  if (!target || target->locked) return DeviceResult::InvalidCall;
  const int64_t needed = gpu::VerticesNeeded(type, count);
  const size_t bytes = size_t(needed - 1) * size_t(stride) + size;
  Viewport viewport;
  shadow_.GetViewport(viewport);

  vertices = VerticesForGl(type, vertices, stride, size_t(needed));
  // The same states as the draw before: the vertices go on after its own.
  if (JoinsPendingDraw(type, stride, target, viewport, bytes) && context_->MakeCurrent()) {
    const size_t at = pending_.start + size_t(pending_.count) * size_t(stride);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    glBufferSubData(GL_ARRAY_BUFFER, GLintptr(at), GLsizeiptr(bytes), vertices);
    vertexBufferUsed_ = (at + bytes + 15) & ~size_t(15);
    pending_.count += GLsizei(needed);
    frame_.vertexBytes += int64_t(bytes);
    CheckErrors("DrawPrimitiveUP");
    return DeviceResult::Ok;
  }
  if (!Ready()) return DeviceResult::Failed;  // sends the draw waiting, if any

  const int stages = EnabledStages(states);
  // Textures first: their uploads bind texture units of their own.
  bool opaque[kTextureStages] = {};
  unsigned opaqueStages = 0;
  for (int i = 0; i < stages; ++i) {
    CpuTexture* texture = states.textures[i];
    if (!texture) continue;
    if (!OnGpu(texture->Level(0))) return DeviceResult::OutOfMemory;
    opaque[i] = OpaqueFormat(texture->Format());
    if (opaque[i]) opaqueStages |= 1u << i;
  }
  const Program* program = programs_.Get(states, stages, opaqueStages);
  if (!program) return DeviceResult::NotSupported;
  if (!BindTargetFramebuffer(target)) return DeviceResult::Failed;
  for (int i = 0; i < stages; ++i) SetTextureSampling(i, states.textures[i]);

  const int w = target->Width(), h = target->Height();
  glViewport(0, 0, w, h);
  const int left = std::clamp(viewport.x, 0, w), top = std::clamp(viewport.y, 0, h);
  const int right = std::clamp(viewport.x + viewport.width, left, w);
  const int bottom = std::clamp(viewport.y + viewport.height, top, h);
  glScissor(left, top, right - left, bottom - top);

  glUseProgram(program->id);
  glUniform2f(program->target, float(w), float(h));
  float factor[4];
  Channels(states.Render(RenderState::TextureFactor), factor);
  glUniform4fv(program->factor, 1, factor);
  glUniform1f(program->alphaRef, float(states.Render(RenderState::AlphaReference)));
  GLint opaqueFlags[kTextureStages];
  for (int i = 0; i < kTextureStages; ++i) opaqueFlags[i] = opaque[i] ? 1 : 0;
  if (program->opaque >= 0) glUniform1iv(program->opaque, kTextureStages, opaqueFlags);

  if (states.Render(RenderState::AlphaBlendEnable) != 0) {
    glEnable(GL_BLEND);
    glBlendFunc(BlendFactorOf(BlendFactor(states.Render(RenderState::SourceBlend))),
                BlendFactorOf(BlendFactor(states.Render(RenderState::DestinationBlend))));
    glBlendEquation(BlendEquationOf(BlendOperation(states.Render(RenderState::BlendOperation))));
  } else {
    glDisable(GL_BLEND);
  }
  // The runtime's windings are seen with y downwards; GL sees the same numbers with y upwards,
  // so a clockwise triangle on the screen is counter-clockwise to GL.
  switch (CullMode(states.Render(RenderState::CullMode))) {
    case CullMode::None: glDisable(GL_CULL_FACE); break;
    case CullMode::Clockwise:
      glEnable(GL_CULL_FACE);
      glFrontFace(GL_CW);
      glCullFace(GL_BACK);
      break;
    case CullMode::CounterClockwise:
      glEnable(GL_CULL_FACE);
      glFrontFace(GL_CCW);
      glCullFace(GL_BACK);
      break;
  }
  glDisable(GL_DEPTH_TEST);

  // Stream the vertices as they are: one buffer, refilled from the start when it is full.
  glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
  if (vertexBufferUsed_ + bytes > vertexBufferSize_) {
    vertexBufferSize_ = std::max(kStreamBufferBytes, bytes);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertexBufferSize_), nullptr, GL_STREAM_DRAW);
    vertexBufferUsed_ = 0;
  }
  const size_t base = vertexBufferUsed_;
  glBufferSubData(GL_ARRAY_BUFFER, GLintptr(base), GLsizeiptr(bytes), vertices);
  vertexBufferUsed_ = (base + bytes + 15) & ~size_t(15);

  using namespace vertex_format;
  auto at = [base](size_t offset) { return reinterpret_cast<const void*>(base + offset); };
  size_t offset = 0;
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride, at(offset));
  offset += 16;
  // ES reads colours as the bytes lie; its programs put them in order.
  const GLint colourSize = Es() ? 4 : GL_BGRA;
  if (format & kDiffuse) {
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, colourSize, GL_UNSIGNED_BYTE, GL_TRUE, stride, at(offset));
    offset += 4;
  } else {
    glDisableVertexAttribArray(1);
    glVertexAttrib4f(1, 1.0f, 1.0f, 1.0f, 1.0f);
  }
  if (format & kSpecular) {
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, colourSize, GL_UNSIGNED_BYTE, GL_TRUE, stride, at(offset));
    offset += 4;
  } else {
    glDisableVertexAttribArray(2);
    glVertexAttrib4f(2, 0.0f, 0.0f, 0.0f, 0.0f);
  }
  const int sets = (format & kTexture2) ? 2 : (format & kTexture1) ? 1 : 0;
  for (int s = 0; s < 2; ++s) {
    const GLuint location = GLuint(3 + s);
    if (s < sets) {
      glEnableVertexAttribArray(location);
      glVertexAttribPointer(location, 2, GL_FLOAT, GL_FALSE, stride, at(offset));
      offset += 8;
    } else {
      glDisableVertexAttribArray(location);
      glVertexAttrib2f(location, 0.0f, 0.0f);
    }
  }
  ImageOf(target, false)->gpuNewer = true;
  frame_.vertexBytes += int64_t(bytes);
  pending_.active = true;
  pending_.mode = ModeOf(type);
  pending_.type = type;
  pending_.stride = stride;
  pending_.start = base;
  pending_.count = GLsizei(needed);
  pending_.target = target;
  pending_.viewport = viewport;
  pending_.states = states;
  CheckErrors("DrawPrimitiveUP");
  return DeviceResult::Ok;
}

// Flat shading takes a primitive's colour from its first vertex here; ES takes it from the last
// (and cannot be told otherwise). So for ES each vertex that ends a primitive is given the colour
// of the vertex that begins it, in a copy: positions and texture coordinates stay, so what is
// covered and sampled is the same, and no vertex's own colour is read any more in flat shading.
const void* GlGraphicsDevice::VerticesForGl(PrimitiveType type, const void* vertices, int stride,
                                            size_t count) {
  using namespace vertex_format;
  const gpu::DeviceStates& states = shadow_.States();
  const uint32_t format = states.vertexFormat;
  if (!Es() || ShadeMode(states.Render(RenderState::ShadeMode)) != ShadeMode::Flat ||
      !(format & (kDiffuse | kSpecular)) || type == PrimitiveType::PointList)
    return vertices;
  const size_t colourBytes = ((format & kDiffuse) ? 4 : 0) + ((format & kSpecular) ? 4 : 0);
  const size_t bytes = (count - 1) * size_t(stride) + gpu::VertexSize(format);
  // The colours (diffuse, then specular) follow the 16 bytes of the position.
  const auto* in = static_cast<const uint8_t*>(vertices);
  auto same = [&](size_t a, size_t b) {
    return std::memcmp(in + a * size_t(stride) + 16, in + b * size_t(stride) + 16, colourBytes) == 0;
  };
  // Most flat draws (sprites) give every vertex of a primitive one colour: nothing to move.
  bool uniform = true;
  if (type == PrimitiveType::TriangleList || type == PrimitiveType::LineList) {
    const size_t step = type == PrimitiveType::TriangleList ? 3 : 2;
    for (size_t t = 0; uniform && t + step - 1 < count; t += step) uniform = same(t, t + step - 1);
  } else {
    for (size_t k = 1; uniform && k < count; ++k) uniform = same(k, 0);
  }
  if (uniform) return vertices;
  flatVertices_.resize(bytes);
  std::memcpy(flatVertices_.data(), vertices, bytes);
  uint8_t* v = flatVertices_.data();
  auto give = [&](size_t to, size_t from) {
    std::memcpy(v + to * size_t(stride) + 16, v + from * size_t(stride) + 16, colourBytes);
  };
  switch (type) {
    case PrimitiveType::TriangleList:
      for (size_t t = 0; t + 2 < count; t += 3) give(t + 2, t);
      break;
    case PrimitiveType::LineList:
      for (size_t t = 0; t + 1 < count; t += 2) give(t + 1, t);
      break;
    // In strips and fans each vertex from the third (lines: the second) ends one primitive; its
    // colour comes from the one before it (fans) or two before (triangle strips). Walked from
    // the end, so that each colour is read before it is replaced.
    case PrimitiveType::TriangleStrip:
      for (size_t k = count; k-- > 2;) give(k, k - 2);
      break;
    case PrimitiveType::TriangleFan:
      for (size_t k = count; k-- > 2;) give(k, k - 1);
      break;
    case PrimitiveType::LineStrip:
      for (size_t k = count; k-- > 1;) give(k, k - 1);
      break;
    default: break;
  }
  return flatVertices_.data();
}

bool GlGraphicsDevice::JoinsPendingDraw(PrimitiveType type, int stride, CpuSurface* target,
                                        const Viewport& viewport, size_t bytes) const {
  // Strips and fans cannot go on; lists can.
  if (!pending_.active || pending_.type != type || pending_.stride != stride ||
      pending_.target != target ||
      (type != PrimitiveType::TriangleList && type != PrimitiveType::LineList &&
       type != PrimitiveType::PointList))
    return false;
  const Viewport& v = pending_.viewport;
  if (v.x != viewport.x || v.y != viewport.y || v.width != viewport.width ||
      v.height != viewport.height || v.minZ != viewport.minZ || v.maxZ != viewport.maxZ)
    return false;
  const size_t at = pending_.start + size_t(pending_.count) * size_t(stride);
  if (at + bytes > vertexBufferSize_)
    return false;
  const gpu::DeviceStates& now = shadow_.States();
  const gpu::DeviceStates& then = pending_.states;
  if (std::memcmp(now.render, then.render, sizeof now.render) != 0 ||
      std::memcmp(now.stage, then.stage, sizeof now.stage) != 0 ||
      std::memcmp(now.sampler, then.sampler, sizeof now.sampler) != 0 ||
      std::memcmp(now.textures, then.textures, sizeof now.textures) != 0 ||
      now.vertexFormat != then.vertexFormat)
    return false;
  // A texture changed in main memory since must go up first, after the draw waiting.
  for (int i = 0; i < EnabledStages(now); ++i) {
    if (!now.textures[i]) continue;
    const auto* image = static_cast<const Image*>(now.textures[i]->Level(0)->companion.get());
    if (!image || image->stale) return false;
  }
  return true;
}

void GlGraphicsDevice::FlushDraws() {
  if (!pending_.active) return;
  pending_.active = false;
  // Every GL state the draw needs is still as its first part set it: anything that changes GL
  // state comes through Ready, which sends this draw first.
  glDrawArrays(pending_.mode, 0, pending_.count);
  ++frame_.drawCalls;
  CheckErrors("draw");
}

DeviceResult GlGraphicsDevice::Clear(uint32_t flags, uint32_t argb, float z) {
  using namespace clear_flags;
  if (!shadow_.DeviceExists() || !flags || (flags & ~(kTarget | kZBuffer)))
    return DeviceResult::InvalidCall;
  CpuSurface* target = CurrentTarget();
  if ((flags & kTarget) && (!target || target->locked)) return DeviceResult::InvalidCall;
  // The depth surface stays in main memory: nothing the runtime draws reads it on the GPU.
  if (flags & kZBuffer) {
    const DeviceResult r = shadow_.Clear(kZBuffer, argb, z);
    if (!Succeeded(r)) return r;
  }
  if (!(flags & kTarget)) return DeviceResult::Ok;
  if (!Ready() || !BindTargetFramebuffer(target)) return DeviceResult::Failed;
  Viewport viewport;
  shadow_.GetViewport(viewport);
  const int w = target->Width(), h = target->Height();
  const int left = std::clamp(viewport.x, 0, w), top = std::clamp(viewport.y, 0, h);
  const int right = std::clamp(viewport.x + viewport.width, left, w);
  const int bottom = std::clamp(viewport.y + viewport.height, top, h);
  if (left < right && top < bottom) {
    glScissor(left, top, right - left, bottom - top);
    glClearColor(float((argb >> 16) & 255) / 255.0f, float((argb >> 8) & 255) / 255.0f,
                 float(argb & 255) / 255.0f, float(argb >> 24) / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImageOf(target, false)->gpuNewer = true;
  }
  CheckErrors("Clear");
  return DeviceResult::Ok;
}

// With the context on the window, the frame goes from the back buffer's texture into the
// window's own framebuffer and is swapped in: nothing is read back. Otherwise, with a window that
// shows every frame, the finished frame is read back and handed to it, which shows it (and waits
// for the vertical blank when asked) exactly as it does for the CPU device. A window that looks
// at frames only now and then (the headless host) gets a copy kept on the GPU instead, read back
// only if it is looked at. Frames of 16-bit formats are always read back, so that they show the
// colours the format holds.
DeviceResult GlGraphicsDevice::Present(const Rect* source, const Rect* destination) {
  Surface* back = nullptr;
  if (!Succeeded(shadow_.GetBackBuffer(back))) return DeviceResult::InvalidCall;
  auto* surface = dynamic_cast<CpuSurface*>(back);
  shadow_.Release(back);
  if (context_ && Ready() && context_->WasReset()) shadow_.Lose();
  const Image* image = ImageOf(surface, false);
  const TextureFormat format = surface->Format();
  const bool fullColour = format == TextureFormat::X8R8G8B8 || format == TextureFormat::A8R8G8B8;
  const bool onWindow = context_ && context_->OnWindow() && !surface->locked && image &&
                        fullColour && OnGpu(surface);
  const bool keepOnGpu = !onWindow && window_.KeepsFramesPending() && !surface->locked && image &&
                         image->gpuNewer && fullColour;
  DeviceResult r;
  if (onWindow) {
    shadow_.presentThrough = [this, surface](const Rect* from, const Rect* to) {
      return PresentToWindow(surface, from, to);
    };
    r = shadow_.Present(source, destination);
    shadow_.presentThrough = nullptr;
  } else if (keepOnGpu) {
    shadow_.presentThrough = [this, surface](const Rect* from, const Rect* to) {
      return PresentFromGpu(surface, from, to);
    };
    r = shadow_.Present(source, destination);
    shadow_.presentThrough = nullptr;
  } else {
    if (!surface->locked) OnCpu(surface);
    if (context_) context_->RestorePrevious();  // the window may draw with a context of its own
    r = shadow_.Present(source, destination);
  }
  lastFrame_ = frame_;
  frame_ = FrameTraffic{};
  return r;
}

bool GlGraphicsDevice::PresentToWindow(CpuSurface* back, const Rect* source,
                                       const Rect* destination) {
  if (!Ready() || !context_->OnWindow() || !BindTargetFramebuffer(back)) return false;
  Window::GlSurface& window = *context_->OnWindow();
  int width = 0, height = 0;
  window.DrawableSize(width, height);
  const Rect from = source ? *source : Rect{0, 0, back->Width(), back->Height()};
  const Rect to = destination ? *destination : FitInside(from.Width(), from.Height(), width, height);
  // Whole factors copy pixels exactly; any other scale is smoothed (as the window does it).
  const bool whole = to.Width() % from.Width() == 0 && to.Height() % from.Height() == 0;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, ImageOf(back, false)->framebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);  // the bars around the picture
  // Row 0 of the back buffer is its top; the window's framebuffer counts rows from the bottom.
  glBlitFramebuffer(from.left, from.top, from.right, from.bottom, to.left, height - to.top,
                    to.right, height - to.bottom, GL_COLOR_BUFFER_BIT,
                    whole ? GL_NEAREST : GL_LINEAR);
  glEnable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  CheckErrors("Present");
  window.SwapBuffers();
  return true;
}

bool GlGraphicsDevice::PresentFromGpu(CpuSurface* back, const Rect* source,
                                      const Rect* destination) {
  const int w = back->Width(), h = back->Height();
  bool copied = Ready() && BindTargetFramebuffer(back);
  if (copied && (!presentedTexture_ || presentedWidth_ != w || presentedHeight_ != h)) {
    if (!presentedTexture_) glGenTextures(1, &presentedTexture_);
    if (!presentedFramebuffer_) glGenFramebuffers(1, &presentedFramebuffer_);
    while (glGetError() != GL_NO_ERROR) {
    }
    glBindTexture(GL_TEXTURE_2D, presentedTexture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, TexelFormat(), GL_UNSIGNED_BYTE, nullptr);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, presentedFramebuffer_);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                           presentedTexture_, 0);
    copied = glGetError() == GL_NO_ERROR &&
             glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    presentedWidth_ = copied ? w : 0;
    presentedHeight_ = copied ? h : 0;
  }
  if (!copied) {  // no room for the copy: the frame goes the way every window takes it
    OnCpu(back);
    if (context_) context_->RestorePrevious();
    return window_.Present(back->Bytes(), int(back->Pitch()), PixelLayout::X8R8G8B8, w, h,
                           source, destination);
  }
  // A copy on the GPU, queued behind the frame's drawing: nothing waits for the drawing here.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, ImageOf(back, false)->framebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, presentedFramebuffer_);
  glDisable(GL_SCISSOR_TEST);
  glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glEnable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glFlush();
  CheckErrors("Present");
  context_->RestorePrevious();
  Window::PendingFrame pending;
  pending.width = w;
  pending.height = h;
  pending.read = [this, w, h](std::vector<uint32_t>& pixels) {
    // The copy of another size is a later frame's: this one can no longer be read.
    return presentedWidth_ == w && presentedHeight_ == h && ReadPresented(pixels);
  };
  return window_.PresentPending(pending, source, destination);
}

bool GlGraphicsDevice::ReadPresented(std::vector<uint32_t>& pixels) {
  if (!presentedFramebuffer_ || !presentedWidth_ || !Ready()) return false;
  const int w = presentedWidth_, h = presentedHeight_;
  pixels.resize(size_t(w) * size_t(h));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, presentedFramebuffer_);
  glReadPixels(0, 0, w, h, TexelFormat(), TexelType(), pixels.data());
  if (Es())
    for (uint32_t& pixel : pixels) pixel = SwapRedBlue(pixel);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  frame_.readBytes += int64_t(w) * h * 4;
  CheckErrors("read of a presented frame");
  context_->RestorePrevious();
  return true;
}

}  // namespace qr::platform::gl
