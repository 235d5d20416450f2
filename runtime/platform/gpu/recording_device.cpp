/*
 * Wraps another graphics device, inner_, so that each call is forwarded to it and most are also
 * appended to the public calls list as a RecordedCall. Each entry holds the call name, its
 * arguments as readable text, the same arguments as numbers and the result, which Note hands back
 * so a wrapper can return it directly. Device objects appear in the text as "#n" ids that Id hands
 * out the first time it sees each pointer, so a trace can follow one texture or surface across
 * calls. DrawPrimitiveUP and DrawPixelRects also keep a copy of the bytes they drew. DeviceExists,
 * LevelCount, GetViewport and GetRenderState forward without recording anything.
 */
#include "platform/gpu/recording_device.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/gpu/formats.h"
#include "platform/gpu/rasterizer.h"
#include "platform/gpu/states.h"

namespace qr::platform::gpu {

namespace {

// A null rectangle prints as "null", which in these calls stands for the whole surface; otherwise
// left, top, right and bottom print in that order, as in "(0,0,640,480)".
std::string RectText(const Rect* r) {
  if (!r) return "null";
  char buffer[80];
  std::snprintf(buffer, sizeof buffer, "(%d,%d,%d,%d)", r->left, r->top, r->right, r->bottom);
  return buffer;
}

// Always eight upper-case hex digits, so 255 prints as "0x000000FF" and colours line up in a
// trace.
std::string Hex(uint32_t v) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08X", v);
  return buffer;
}

// "%g" drops trailing zeros: 1.0 prints as "1", 0.5 as "0.5" and 0.0000001 as "1e-07".
std::string Number(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", v);
  return buffer;
}

// Puts ", " between parts, so {"a", "b", "c"} gives "a, b, c". The separator is only added once
// out is non-empty, so empty leading parts vanish without leaving separators, while an empty later
// part still leaves a trailing ", ".
std::string Join(std::initializer_list<std::string> parts) {
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += ", ";
    out += part;
  }
  return out;
}

// Values outside the three named pools print as "?" rather than failing.
const char* PoolName(MemoryPool pool) {
  switch (pool) {
    case MemoryPool::Default: return "Default";
    case MemoryPool::Managed: return "Managed";
    case MemoryPool::SystemMemory: return "SystemMemory";
  }
  return "?";
}

// Values outside the three named usages print as "?".
const char* UsageName(ResourceUsage usage) {
  switch (usage) {
    case ResourceUsage::Plain: return "Plain";
    case ResourceUsage::RenderTarget: return "RenderTarget";
    case ResourceUsage::DepthStencil: return "DepthStencil";
  }
  return "?";
}

std::string S(int v) { return std::to_string(v); }

}  // namespace

// Returns pointers into calls in recording order, so the pointers refer to the recorded entries
// themselves rather than to copies.
std::vector<const RecordedCall*> RecordingGraphicsDevice::Named(const std::string& name) const {
  std::vector<const RecordedCall*> out;
  for (const RecordedCall& call : calls)
    if (call.name == name) out.push_back(&call);
  return out;
}

// Counts the entries whose name matches exactly; an unknown name gives 0.
int RecordingGraphicsDevice::Count(const std::string& name) const {
  return int(std::count_if(calls.begin(), calls.end(),
                           [&](const RecordedCall& c) { return c.name == name; }));
}

// One line per call in the form Name(arguments), for example "SetTexture(0, #1)" or
// "BeginScene()", which makes a whole trace comparable as a single string.
std::string RecordingGraphicsDevice::Text() const {
  std::string out;
  for (const RecordedCall& call : calls) out += call.name + "(" + call.arguments + ")\n";
  return out;
}

// Ids are keyed by pointer value and searched linearly in ids_. A pointer seen before gets its old
// id; a new one gets nextId_, which then advances. Because only the address is compared, an object
// created at the address of one released earlier shows the earlier id. Null never consumes an id.
std::string RecordingGraphicsDevice::Id(const void* object) {
  if (!object) return "null";
  for (const auto& [pointer, id] : ids_)
    if (pointer == object) return std::string("#") + std::to_string(id);
  ids_.emplace_back(object, nextId_);
  return std::string("#") + std::to_string(nextId_++);
}

// The vertices field starts empty; the draw wrappers fill it afterwards through calls.back(),
// which relies on this call having just appended the entry.
DeviceResult RecordingGraphicsDevice::Note(const char* name, std::string arguments,
                                           std::vector<int64_t> values, DeviceResult result) {
  calls.push_back(RecordedCall{name, std::move(arguments), std::move(values), {}, result});
  return result;
}

// The boolean answer is turned into a result, so a failed availability check shows as NotAvailable
// in the trace.
bool RecordingGraphicsDevice::Available() {
  bool r = inner_.Available();
  Note("Available", "", {}, r ? DeviceResult::Ok : DeviceResult::NotAvailable);
  return r;
}

// Recorded as Ok before the inner device is asked, since the capabilities themselves carry no
// result.
DeviceCapabilities RecordingGraphicsDevice::Capabilities() {
  Note("Capabilities", "", {}, DeviceResult::Ok);
  return inner_.Capabilities();
}

AdapterIdentifier RecordingGraphicsDevice::Identifier() {
  Note("Identifier", "", {}, DeviceResult::Ok);
  return inner_.Identifier();
}

DeviceResult RecordingGraphicsDevice::AdapterDisplayMode(TextureFormat& format, int& width,
                                                         int& height, int& refreshRate) {
  return Note("AdapterDisplayMode", "", {},
              inner_.AdapterDisplayMode(format, width, height, refreshRate));
}

// The result is always recorded as Ok; the mode count appears only as the second value, after the
// format.
int RecordingGraphicsDevice::AdapterModeCount(TextureFormat format) {
  int count = inner_.AdapterModeCount(format);
  Note("AdapterModeCount", FormatName(format), {int64_t(format), count}, DeviceResult::Ok);
  return count;
}

DeviceResult RecordingGraphicsDevice::CheckMultiSample(TextureFormat format, bool windowed,
                                                       int samples, int& qualityLevels) {
  // The inner check runs as the last argument, so the entry is written after the call returns.
  // Windowed is stored as 0 or 1 in values.
  return Note("CheckMultiSample", Join({FormatName(format), windowed ? "windowed" : "full screen", S(samples)}),
              {int64_t(format), windowed, samples},
              inner_.CheckMultiSample(format, windowed, samples, qualityLevels));
}

DeviceResult RecordingGraphicsDevice::CheckDeviceFormat(TextureFormat screenFormat,
                                                        ResourceUsage usage, ResourceKind kind,
                                                        TextureFormat format) {
  return Note("CheckDeviceFormat",
              Join({FormatName(screenFormat), UsageName(usage),
                    kind == ResourceKind::Texture ? "Texture" : "Surface", FormatName(format)}),
              {int64_t(screenFormat), int64_t(usage), int64_t(kind), int64_t(format)},
              inner_.CheckDeviceFormat(screenFormat, usage, kind, format));
}

DeviceResult RecordingGraphicsDevice::CheckDepthStencilMatch(TextureFormat screenFormat,
                                                             TextureFormat renderTargetFormat,
                                                             TextureFormat depthFormat) {
  return Note("CheckDepthStencilMatch",
              Join({FormatName(screenFormat), FormatName(renderTargetFormat), FormatName(depthFormat)}),
              {int64_t(screenFormat), int64_t(renderTargetFormat), int64_t(depthFormat)},
              inner_.CheckDepthStencilMatch(screenFormat, renderTargetFormat, depthFormat));
}

// Values also carry refreshRate, which the text leaves out. The text uses two-way choices, so any
// swap effect other than Copy reads "Discard" and any processing other than Mixed reads
// "Software".
DeviceResult RecordingGraphicsDevice::CreateDevice(const PresentParameters& p,
                                                   VertexProcessing processing) {
  return Note("CreateDevice",
              Join({S(p.backBufferWidth) + "x" + S(p.backBufferHeight),
                    FormatName(p.backBufferFormat), p.windowed ? "windowed" : "full screen",
                    p.swapEffect == SwapEffect::Copy ? "Copy" : "Discard",
                    p.presentImmediately ? "immediate" : "vsync",
                    processing == VertexProcessing::Mixed ? "Mixed" : "Software"}),
              {p.backBufferWidth, p.backBufferHeight, int64_t(p.backBufferFormat), p.windowed,
               int64_t(p.swapEffect), p.presentImmediately, p.refreshRate, int64_t(processing)},
              inner_.CreateDevice(p, processing));
}

// Recorded only after the inner device has been released.
void RecordingGraphicsDevice::ReleaseDevice() {
  inner_.ReleaseDevice();
  Note("ReleaseDevice", "", {}, DeviceResult::Ok);
}

bool RecordingGraphicsDevice::DeviceExists() { return inner_.DeviceExists(); }

// The inner call runs first so that Id(out) names the surface it just returned.
DeviceResult RecordingGraphicsDevice::GetBackBuffer(Surface*& out) {
  DeviceResult r = inner_.GetBackBuffer(out);
  return Note("GetBackBuffer", Id(out), {}, r);
}

DeviceResult RecordingGraphicsDevice::GetDescription(Surface* surface, SurfaceDescription& out) {
  return Note("GetDescription", Id(surface), {}, inner_.GetDescription(surface, out));
}

DeviceResult RecordingGraphicsDevice::CreateTexture(int width, int height, int levels,
                                                    ResourceUsage usage, TextureFormat format,
                                                    MemoryPool pool, Texture*& out) {
  // Created first, so the new texture's id appears as the last text argument. The values list
  // carries every argument except that id.
  DeviceResult r = inner_.CreateTexture(width, height, levels, usage, format, pool, out);
  return Note("CreateTexture",
              Join({S(width) + "x" + S(height), S(levels), UsageName(usage), FormatName(format),
                    PoolName(pool), Id(out)}),
              {width, height, levels, int64_t(usage), int64_t(format), int64_t(pool)}, r);
}

int RecordingGraphicsDevice::LevelCount(Texture* texture) { return inner_.LevelCount(texture); }

DeviceResult RecordingGraphicsDevice::GetSurfaceLevel(Texture* texture, int level, Surface*& out) {
  // Only the level goes into values; both the texture and the returned surface appear as ids in
  // the text.
  DeviceResult r = inner_.GetSurfaceLevel(texture, level, out);
  return Note("GetSurfaceLevel", Join({Id(texture), S(level), Id(out)}), {level}, r);
}

DeviceResult RecordingGraphicsDevice::CreateOffscreenPlainSurface(int width, int height,
                                                                  TextureFormat format,
                                                                  MemoryPool pool, Surface*& out) {
  // Same order as CreateTexture: create first, then record with the new surface's id.
  DeviceResult r = inner_.CreateOffscreenPlainSurface(width, height, format, pool, out);
  return Note("CreateOffscreenPlainSurface",
              Join({S(width) + "x" + S(height), FormatName(format), PoolName(pool), Id(out)}),
              {width, height, int64_t(format), int64_t(pool)}, r);
}

DeviceResult RecordingGraphicsDevice::CreateRenderTarget(int width, int height,
                                                         TextureFormat format, bool lockable,
                                                         Surface*& out) {
  // Lockable is stored as 0 or 1 in values.
  DeviceResult r = inner_.CreateRenderTarget(width, height, format, lockable, out);
  return Note("CreateRenderTarget",
              Join({S(width) + "x" + S(height), FormatName(format),
                    lockable ? "lockable" : "not lockable", Id(out)}),
              {width, height, int64_t(format), lockable}, r);
}

DeviceResult RecordingGraphicsDevice::CreateDepthStencilSurface(int width, int height,
                                                                TextureFormat format, bool discard,
                                                                Surface*& out) {
  // Discard is stored as 0 or 1 in values.
  DeviceResult r = inner_.CreateDepthStencilSurface(width, height, format, discard, out);
  return Note("CreateDepthStencilSurface",
              Join({S(width) + "x" + S(height), FormatName(format), discard ? "discard" : "keep",
                    Id(out)}),
              {width, height, int64_t(format), discard}, r);
}

// Noted before the inner release, so Id still sees the object while it is live, and the id stays
// in ids_ afterwards.
void RecordingGraphicsDevice::Release(DeviceObject* object) {
  Note("Release", Id(object), {}, DeviceResult::Ok);
  inner_.Release(object);
}

DeviceResult RecordingGraphicsDevice::LockRect(Surface* surface, const Rect* rect,
                                               LockedRect& out) {
  // The surface overload records no values; the texture overload below adds the level.
  return Note("LockRect", Join({Id(surface), RectText(rect)}), {},
              inner_.LockRect(surface, rect, out));
}

DeviceResult RecordingGraphicsDevice::UnlockRect(Surface* surface) {
  return Note("UnlockRect", Id(surface), {}, inner_.UnlockRect(surface));
}

DeviceResult RecordingGraphicsDevice::LockRect(Texture* texture, int level, const Rect* rect,
                                               LockedRect& out) {
  return Note("LockRect", Join({Id(texture), std::string("level ") + S(level), RectText(rect)}), {level},
              inner_.LockRect(texture, level, rect, out));
}

DeviceResult RecordingGraphicsDevice::UnlockRect(Texture* texture, int level) {
  return Note("UnlockRect", Join({Id(texture), std::string("level ") + S(level)}), {level},
              inner_.UnlockRect(texture, level));
}

DeviceResult RecordingGraphicsDevice::ColorFill(Surface* surface, const Rect* rect, uint32_t argb) {
  // The colour appears in hex in the text and as its plain number in values.
  return Note("ColorFill", Join({Id(surface), RectText(rect), Hex(argb)}), {argb},
              inner_.ColorFill(surface, rect, argb));
}

DeviceResult RecordingGraphicsDevice::UpdateSurface(Surface* source, const Rect* sourceRect,
                                                    Surface* destination, int destinationX,
                                                    int destinationY) {
  // The rectangle and the two surfaces appear only in the text; values carry just the destination
  // point.
  return Note("UpdateSurface",
              Join({Id(source), RectText(sourceRect), Id(destination),
                    std::string("(") + S(destinationX) + "," + S(destinationY) + ")"}),
              {destinationX, destinationY},
              inner_.UpdateSurface(source, sourceRect, destination, destinationX, destinationY));
}

DeviceResult RecordingGraphicsDevice::StretchRect(Surface* source, const Rect* sourceRect,
                                                  Surface* destination,
                                                  const Rect* destinationRect,
                                                  TextureFilter filter) {
  // The filter is recorded only in values, not in the text.
  return Note("StretchRect",
              Join({Id(source), RectText(sourceRect), Id(destination), RectText(destinationRect)}),
              {int64_t(filter)},
              inner_.StretchRect(source, sourceRect, destination, destinationRect, filter));
}

DeviceResult RecordingGraphicsDevice::GetRenderTargetData(Surface* renderTarget,
                                                          Surface* destination) {
  return Note("GetRenderTargetData", Join({Id(renderTarget), Id(destination)}), {},
              inner_.GetRenderTargetData(renderTarget, destination));
}

// A null surface shows as "null", since Id does not give null an id.
DeviceResult RecordingGraphicsDevice::SetRenderTarget(Surface* surface) {
  return Note("SetRenderTarget", Id(surface), {}, inner_.SetRenderTarget(surface));
}

DeviceResult RecordingGraphicsDevice::GetRenderTarget(Surface*& out) {
  // The inner call runs first so Id(out) names the target it returned.
  DeviceResult r = inner_.GetRenderTarget(out);
  return Note("GetRenderTarget", Id(out), {}, r);
}

DeviceResult RecordingGraphicsDevice::SetDepthStencilSurface(Surface* surface) {
  return Note("SetDepthStencilSurface", Id(surface), {}, inner_.SetDepthStencilSurface(surface));
}

DeviceResult RecordingGraphicsDevice::SetViewport(const Viewport& v) {
  // The minZ and maxZ depths appear only in the text, because values hold integers.
  return Note("SetViewport",
              Join({S(v.x), S(v.y), S(v.width), S(v.height), Number(v.minZ), Number(v.maxZ)}),
              {v.x, v.y, v.width, v.height}, inner_.SetViewport(v));
}

// Read-only queries are forwarded without leaving an entry.
DeviceResult RecordingGraphicsDevice::GetViewport(Viewport& out) { return inner_.GetViewport(out); }

// The scene markers record only their results, so a trace shows where each scene begins and ends.
DeviceResult RecordingGraphicsDevice::BeginScene() {
  return Note("BeginScene", "", {}, inner_.BeginScene());
}

DeviceResult RecordingGraphicsDevice::EndScene() {
  return Note("EndScene", "", {}, inner_.EndScene());
}

DeviceResult RecordingGraphicsDevice::SetRenderState(RenderState state, uint32_t value) {
  // The text shows the value through int, so 0xFFFFFFFF reads "-1" there while values keep
  // 4294967295.
  return Note("SetRenderState", Join({StateName(state), S(int(value))}),
              {int64_t(state), int64_t(value)}, inner_.SetRenderState(state, value));
}

// Forwarded without recording, so only state changes appear in the trace.
DeviceResult RecordingGraphicsDevice::GetRenderState(RenderState state, uint32_t& value) {
  return inner_.GetRenderState(state, value);
}

DeviceResult RecordingGraphicsDevice::SetTextureStageState(int stage, TextureStageState state,
                                                           uint32_t value) {
  // Stage, state and value go into values in argument order; the text shows the value through int
  // as SetRenderState does.
  return Note("SetTextureStageState", Join({S(stage), StateName(state), S(int(value))}),
              {stage, int64_t(state), int64_t(value)},
              inner_.SetTextureStageState(stage, state, value));
}

DeviceResult RecordingGraphicsDevice::SetSamplerState(int stage, SamplerState state,
                                                      uint32_t value) {
  // Same layout as the texture stage state record: stage, state, then value.
  return Note("SetSamplerState", Join({S(stage), StateName(state), S(int(value))}),
              {stage, int64_t(state), int64_t(value)},
              inner_.SetSamplerState(stage, state, value));
}

DeviceResult RecordingGraphicsDevice::SetTexture(int stage, Texture* texture) {
  // Only the stage goes into values; the texture is known by its id in the text.
  return Note("SetTexture", Join({S(stage), Id(texture)}), {stage},
              inner_.SetTexture(stage, texture));
}

DeviceResult RecordingGraphicsDevice::SetVertexFormat(uint32_t format) {
  // The vertex format is shown in hex in the text and as a number in values.
  return Note("SetVertexFormat", Hex(format), {int64_t(format)}, inner_.SetVertexFormat(format));
}

DeviceResult RecordingGraphicsDevice::DrawPrimitiveUP(PrimitiveType type, int count,
                                                      const void* vertices, int stride) {
  // Drawn first, so the entry's result is the inner device's result.
  DeviceResult r = inner_.DrawPrimitiveUP(type, count, vertices, stride);
  Note("DrawPrimitiveUP", Join({PrimitiveName(type), S(count), std::string("stride ") + S(stride)}),
       {int64_t(type), count, stride}, r);
  // Copies n * stride bytes starting at vertices, for example 4 vertices of stride 28 give 112
  // bytes. Nothing is kept when the draw failed, vertices is null, stride is not positive or
  // VerticesNeeded returns 0 for a non-positive count.
  const int64_t n = VerticesNeeded(type, count);
  if (r == DeviceResult::Ok && vertices && stride > 0 && n > 0) {
    const auto* bytes = static_cast<const uint8_t*>(vertices);
    calls.back().vertices.assign(bytes, bytes + size_t(n) * size_t(stride));
  }
  return r;
}

DeviceResult RecordingGraphicsDevice::DrawPixelRects(const PixelRect* rects, int count, float z) {
  // The rectangles are copied as raw bytes, count * sizeof(PixelRect), and only after a successful
  // draw with a non-null array and a positive count. The depth z appears only in the text.
  DeviceResult r = inner_.DrawPixelRects(rects, count, z);
  Note("DrawPixelRects", Join({S(count), Number(z)}), {count}, r);
  if (r == DeviceResult::Ok && rects && count > 0) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(rects);
    calls.back().vertices.assign(bytes, bytes + size_t(count) * sizeof(PixelRect));
  }
  return r;
}

DeviceResult RecordingGraphicsDevice::Clear(uint32_t flags, uint32_t argb, float z) {
  // Flags print as a decimal int and the colour in hex; z is left out of values.
  return Note("Clear", Join({S(int(flags)), Hex(argb), Number(z)}), {flags, argb},
              inner_.Clear(flags, argb, z));
}

DeviceResult RecordingGraphicsDevice::Present(const Rect* source, const Rect* destination) {
  return Note("Present", Join({RectText(source), RectText(destination)}), {},
              inner_.Present(source, destination));
}

DeviceResult RecordingGraphicsDevice::CreateVertexShader(const void* code, size_t size,
                                                         Shader*& out) {
  // Only the byte size is recorded; the shader code itself is not kept, and the text shows the
  // size through int.
  return Note("CreateVertexShader", S(int(size)), {int64_t(size)},
              inner_.CreateVertexShader(code, size, out));
}

DeviceResult RecordingGraphicsDevice::CreatePixelShader(const void* code, size_t size,
                                                        Shader*& out) {
  // Same as the vertex shader record: only the size is kept.
  return Note("CreatePixelShader", S(int(size)), {int64_t(size)},
              inner_.CreatePixelShader(code, size, out));
}

DeviceResult RecordingGraphicsDevice::SetVertexShader(Shader* shader) {
  // The shader appears by id; null shows as "null".
  return Note("SetVertexShader", Id(shader), {}, inner_.SetVertexShader(shader));
}

DeviceResult RecordingGraphicsDevice::SetPixelShader(Shader* shader) {
  return Note("SetPixelShader", Id(shader), {}, inner_.SetPixelShader(shader));
}

DeviceResult RecordingGraphicsDevice::SetVertexShaderConstant(int index, const float* values,
                                                              int vectors) {
  // Records the start register and the number of vectors; the float data itself is not copied.
  return Note("SetVertexShaderConstant", Join({S(index), S(vectors)}), {index, vectors},
              inner_.SetVertexShaderConstant(index, values, vectors));
}

DeviceResult RecordingGraphicsDevice::SetPixelShaderConstant(int index, const float* values,
                                                             int vectors) {
  // As for vertex shader constants, only index and vector count are kept.
  return Note("SetPixelShaderConstant", Join({S(index), S(vectors)}), {index, vectors},
              inner_.SetPixelShaderConstant(index, values, vectors));
}

}  // namespace qr::platform::gpu
