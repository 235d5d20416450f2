/*
 * Collects vertices of one kind and primitive type in a single batch and keeps a cache of every
 * render, texture-stage and sampler state, bound texture and vertex format last sent to the
 * device, so each Send call reaches the device only when its value changes. Every draw goes
 * through ApplyDrawState, which returns at once when its inputs and the change counter match the
 * last full application; otherwise ApplyEveryDrawState works out the shade, blend, alpha, texture
 * and filter states. Any state that changes flushes the pending vertices first, so they are drawn
 * under the state they were written for. InitDrawState must run after the device is created, and
 * ForgetDrawState before it goes.
 */
#include "graphics/draw_state.h"

#include <cstring>

#include "core/main_window.h"
#include "graphics/draw_settings.h"
#include "graphics/device_start.h"
#include "qr.h"

namespace qr::graphics {

using platform::BlendFactor;
using platform::BlendOperation;
using platform::RenderState;
using platform::SamplerState;
using platform::TextureStageState;

namespace {

constexpr uint32_t kUnknown = 0xFFFFFFFEu;  // a cached value that forces the next send

// Only one kind is pending at a time: count counts vertices of that kind, and each array is as
// long as that kind's entry in kBatchCapacity.
struct Batch {
  int kind = 1;
  platform::PrimitiveType type = platform::PrimitiveType::TriangleList;
  int count = 0;
  Vertex0 v0[3225];
  Vertex1 v1[2340];
  Vertex2 v2[1638];
};

// Holds what the device was last told. Entries set to kUnknown differ from the values the Send
// functions are given here, so the next send of that state reaches the device.
struct StateCache {
  platform::Texture* texture[platform::kTextureStages] = {};
  uint32_t render[int(RenderState::Count)];
  uint32_t stage[platform::kTextureStages][int(TextureStageState::Count)];
  uint32_t sampler[platform::kTextureStages][int(SamplerState::Count)];
  uint32_t vertexFormat = kUnknown;
  // -1 after ClearCache, so ApplyFilterMode sends both settings again.
  int appliedFilter = -1;
  int appliedAnisotropy = -1;
  // The last draw's flags.
  int blendCode = -1;
  // Inputs of ApplyBlendState: ApplyEveryDrawState changes them and sets blendDirty;
  // ApplyBlendState reads them and clears it.
  int alphaChannel = 0, transparentColour = 0, diffuseUsed = 0, paramUsed = 0, plain = 0;
  bool blendDirty = true;
  // Set only when BeginScene was actually called on a live device.
  bool sceneOpen = false;
  // True means shaders may be bound, so the next ApplyEveryDrawState unbinds them. The fast path
  // of ApplyDrawState is refused while it is set.
  bool shaderBound = true;
};

// Counts every change of the cached state (and every forgetting of it), so that a draw can tell
// that nothing moved since the last draw that applied the same settings.
uint64_t stateChanges = 0;

// The inputs of the last ApplyDrawState and the count of changes after it: the same inputs with
// no change since leave every state as that call left it, and the call can return at once.
struct AppliedDraw {
  bool known = false;
  uint64_t changes = 0;
  platform::Texture* texture = nullptr;
  unsigned flags = 0;
  int alpha = -1, transparent = -1;  // the picture's, -1 without one
  int blendMode = 0, filterMode = 0, maxAnisotropy = 0;
  uint32_t brightness = 0;
};
// known stays false until the first ApplyEveryDrawState, so the first draw always takes the full
// path.
AppliedDraw lastApplied;

// ApplyDrawState after its check: every state the draw needs, sent where it differs.
__attribute__((noinline)) void ApplyEveryDrawState(const ImageInfo* info, platform::Texture* texture, unsigned flags);

// Made before main, so that reaching it costs no test of a guard on every draw.
Batch* const theBatch = new Batch();
Batch& TheBatch() { return *theBatch; }

// Function-local static, built on first use.
StateCache& Cache() {
  static StateCache cache;
  return cache;
}

// Assigning a fresh StateCache resets the textures, the flags and the scene and shader markers.
// The loops then mark every state value unknown, and the counter bump voids lastApplied.
void ClearCache() {
  StateCache& c = Cache();
  c = StateCache{};
  ++stateChanges;
  for (uint32_t& v : c.render) v = kUnknown;
  for (auto& row : c.stage) for (uint32_t& v : row) v = kUnknown;
  for (auto& row : c.sampler) for (uint32_t& v : row) v = kUnknown;
}

// Null when there is no host or its device is gone. The Send functions still update the cache
// then, so the cache records values the device never received until ClearCache runs.
platform::GraphicsDevice* LiveHost() {
  platform::GraphicsDevice* host = Host();
  return host && host->DeviceExists() ? host : nullptr;
}

void SendRender(RenderState state, uint32_t value) {
  uint32_t& cached = Cache().render[int(state)];
  if (cached == value) return;
  ++stateChanges;
  if (auto* host = LiveHost()) host->SetRenderState(state, value);
  cached = value;
}

void SendStage(int stage, TextureStageState state, uint32_t value) {
  uint32_t& cached = Cache().stage[stage][int(state)];
  if (cached == value) return;
  ++stateChanges;
  if (auto* host = LiveHost()) host->SetTextureStageState(stage, state, value);
  cached = value;
}

void SendSampler(int stage, SamplerState state, uint32_t value) {
  uint32_t& cached = Cache().sampler[stage][int(state)];
  if (cached == value) return;
  ++stateChanges;
  if (auto* host = LiveHost()) host->SetSamplerState(stage, state, value);
  cached = value;
}

// One row of the blend table. Rows that keep their factors leave the device's as they are.
struct BlendRow {
  BlendFactor source, destination;
  BlendOperation operation;
  int group;
  bool keepFactors = false;
};
constexpr BlendRow kKeepFactors{BlendFactor::One, BlendFactor::Zero, BlendOperation::Add, 0, true};
// Indexed by the blend code, 0 to 12. Rows 0, 6 and 7 keep the device's factors. Group 2 (row 10)
// complements the texture colour. Group 1 (row 11) adds a second stage.
const BlendRow kBlendTable[13] = {
    kKeepFactors,
    {BlendFactor::SourceAlpha, BlendFactor::InverseSourceAlpha, BlendOperation::Add, 0},
    {BlendFactor::SourceAlpha, BlendFactor::One, BlendOperation::Add, 0},
    {BlendFactor::InverseDestinationColor, BlendFactor::Zero, BlendOperation::Add, 0},
    {BlendFactor::Zero, BlendFactor::SourceColor, BlendOperation::Add, 0},
    {BlendFactor::SourceAlpha, BlendFactor::One, BlendOperation::Add, 0},
    kKeepFactors,
    kKeepFactors,
    {BlendFactor::Zero, BlendFactor::One, BlendOperation::Add, 0},
    {BlendFactor::InverseDestinationColor, BlendFactor::Zero, BlendOperation::Add, 0},
    {BlendFactor::SourceAlpha, BlendFactor::InverseSourceAlpha, BlendOperation::Add, 2},
    {BlendFactor::Zero, BlendFactor::SourceColor, BlendOperation::Add, 1},
    {BlendFactor::SourceAlpha, BlendFactor::One, BlendOperation::ReverseSubtract, 0},
};

// Stage 0 takes its colour from the texture, or from the diffuse colour for plain draws, modulated
// by diffuse only when diffuseUsed. Its alpha is the diffuse alpha when the picture has no alpha
// (alphaMode 0), otherwise the texture's, modulated by diffuse when paramUsed.
void ApplyStagePreset(int group, int alphaMode, bool paramUsed, bool diffuseUsed, bool plain) {
  using namespace platform::stage_argument;
  using platform::StageOperation;
  uint32_t texture = group == 2 ? (kTexture | kComplement) : kTexture;
  SendStage(0, TextureStageState::TexCoordIndex, 0);
  // Shapes bring their colour (already complemented and brightened) in the vertices.
  SendStage(0, TextureStageState::ColorArgument1, plain ? kDiffuse : texture);
  SendStage(0, TextureStageState::ColorArgument2, kDiffuse);
  SendStage(0, TextureStageState::ColorOperation,
            uint32_t(diffuseUsed && !plain ? StageOperation::Modulate : StageOperation::SelectArg1));
  SendStage(0, TextureStageState::AlphaArgument1, kTexture);
  SendStage(0, TextureStageState::AlphaArgument2, kDiffuse);
  StageOperation alpha = alphaMode == 0  ? StageOperation::SelectArg2
                         : paramUsed     ? StageOperation::Modulate
                                         : StageOperation::SelectArg1;
  SendStage(0, TextureStageState::AlphaOperation, uint32_t(alpha));
  // Stage 1 is used only by group 1 and is disabled otherwise, so a later draw of another group
  // does not inherit it.
  if (group == 1) {
    // Towards white (the texture factor) where the picture is transparent.
    SendStage(1, TextureStageState::TexCoordIndex, 1);
    SendStage(1, TextureStageState::ColorArgument1, kCurrent);
    SendStage(1, TextureStageState::ColorArgument2, kFactor);
    SendStage(1, TextureStageState::ColorOperation, uint32_t(StageOperation::BlendCurrentAlpha));
    SendStage(1, TextureStageState::AlphaArgument1, kCurrent);
    SendStage(1, TextureStageState::AlphaOperation, uint32_t(StageOperation::SelectArg1));
  } else {
    SendStage(1, TextureStageState::ColorOperation, uint32_t(StageOperation::Disable));
    SendStage(1, TextureStageState::AlphaOperation, uint32_t(StageOperation::Disable));
  }
}

void ApplyBlendState() {
  StateCache& c = Cache();
  const GraphicsDevice& d = Device();
  // Codes outside 0 to 12, including the initial -1, fall back to row 0.
  int code = c.blendCode < 0 || c.blendCode > 12 ? 0 : c.blendCode;
  BlendRow row = kBlendTable[code];
  // Where the device has blend operations, code 3 uses source alpha, one and reverse subtract
  // instead of its table row.
  if (code == 3 && d.blendOpSupported)
    row = {BlendFactor::SourceAlpha, BlendFactor::One, BlendOperation::ReverseSubtract, 0};
  // The alpha channel wins over the transparent colour when a picture has both.
  int alphaMode = c.alphaChannel ? 1 : c.transparentColour ? 2 : 0;
  ApplyStagePreset(row.group, alphaMode, c.paramUsed, c.diffuseUsed, c.plain);

  if (c.transparentColour) {
    // With a transparent colour, texels whose alpha is 16 or less are discarded.
    SendRender(RenderState::AlphaTestEnable, 1);
    SendRender(RenderState::AlphaReference, 16);
    SendRender(RenderState::AlphaFunction, uint32_t(platform::CompareFunction::Greater));
  } else {
    SendRender(RenderState::AlphaTestEnable, 0);
  }
  // The texture factor is white; group 1's second stage blends towards it.
  SendRender(RenderState::TextureFactor, 0xFFFFFFFFu);

  // Codes 0 and 6 blend only when the picture has an alpha channel, then with source alpha and its
  // inverse, replacing the kept factors.
  if (code == 0 || code == 6) {
    if (c.alphaChannel) {
      row.source = BlendFactor::SourceAlpha;
      row.destination = BlendFactor::InverseSourceAlpha;
      row.keepFactors = false;
      SendRender(RenderState::AlphaBlendEnable, 1);
    } else {
      SendRender(RenderState::AlphaBlendEnable, 0);
    }
  } else {
    SendRender(RenderState::AlphaBlendEnable, 1);
  }
  if (!row.keepFactors) {
    SendRender(RenderState::SourceBlend, uint32_t(row.source));
    SendRender(RenderState::DestinationBlend, uint32_t(row.destination));
  }
  // Without blend-operation support, only Add rows are sent; row 12's reverse subtract is then not
  // sent, and the device keeps its previous operation.
  if (d.blendOpSupported || row.operation == BlendOperation::Add)
    SendRender(RenderState::BlendOperation, uint32_t(row.operation));
  c.blendDirty = false;
}

}  // namespace

// The batch is flushed first when it holds vertices of another kind or type, or when the new count
// would reach the capacity: with 2337 of kind 1 pending, reserving 3 gives 2340, which is not less
// than 2340, so the batch flushes. kind must be 0, 1 or 2 because it indexes kBatchCapacity; the
// switch writes any kind other than 0 or 2 to v1.
void* ReserveVertices(int kind, platform::PrimitiveType type, int count) {
  Batch& b = TheBatch();
  if (b.count > 0 && (b.kind != kind || b.type != type || b.count + count >= kBatchCapacity[kind]))
    FlushVertices();
  b.kind = kind;
  b.type = type;
  int at = b.count;
  b.count += count;
  switch (kind) {
    case 0: return &b.v0[at];
    case 2: return &b.v2[at];
    default: return &b.v1[at];
  }
}

int PendingVertices() { return TheBatch().count; }

void FlushVertices() {
  Batch& b = TheBatch();
  // An empty batch leaves the scene and the device untouched.
  if (b.count == 0) return;
  platform::GraphicsDevice* host = LiveHost();
  // Without a device, or once the window's end is requested, pending vertices are dropped undrawn.
  if (!host || core::MainWindow().endRequested) {
    b.count = 0;
    return;
  }
  OpenScene();
  int n = b.count, primitives = 0;
  // Leftover vertices are not drawn: 7 vertices in a triangle list give 2 triangles. Every type
  // not listed counts as a strip or fan, which gives n - 2.
  switch (b.type) {
    case platform::PrimitiveType::PointList: primitives = n; break;
    case platform::PrimitiveType::LineList: primitives = n / 2; break;
    case platform::PrimitiveType::LineStrip: primitives = n - 1; break;
    case platform::PrimitiveType::TriangleList: primitives = n / 3; break;
    default: primitives = n - 2; break;
  }
  StateCache& c = Cache();
  // The vertex format is compared with the cache and set without bumping stateChanges.
  if (c.vertexFormat != kVertexFormats[b.kind]) {
    host->SetVertexFormat(kVertexFormats[b.kind]);
    c.vertexFormat = kVertexFormats[b.kind];
  }
  const void* data = b.kind == 0 ? static_cast<const void*>(b.v0)
                   : b.kind == 2 ? static_cast<const void*>(b.v2)
                                 : static_cast<const void*>(b.v1);
  // Byte strides of the three vertex kinds; they match the static_assert on the vertex sizes.
  static const int kStrides[3] = {20, 28, 40};
  if (primitives > 0) host->DrawPrimitiveUP(b.type, primitives, data, kStrides[b.kind]);
  b.count = 0;
}

void OpenScene() {
  StateCache& c = Cache();
  if (c.sceneOpen) return;
  if (auto* host = LiveHost()) {
    host->BeginScene();
    c.sceneOpen = true;
  }
}

// The flag is cleared even when there is no live device to hear EndScene.
void CloseScene() {
  StateCache& c = Cache();
  if (!c.sceneOpen) return;
  if (auto* host = LiveHost()) host->EndScene();
  c.sceneOpen = false;
}

void ForgetShaderBindings() {
  Cache().shaderBound = true;
  ++stateChanges;
}

void InitDrawState() {
  Batch& b = TheBatch();
  // Every vertex starts with rhw 1; Vertex2 also starts with a white specular colour.
  for (Vertex0& v : b.v0) v = Vertex0{0, 0, 0, 1.0f, 0};
  for (Vertex1& v : b.v1) v = Vertex1{0, 0, 0, 1.0f, 0, 0, 0};
  for (Vertex2& v : b.v2) v = Vertex2{0, 0, 0, 1.0f, 0, 0xFFFFFFFFu, 0, 0, 0, 0};
  b.count = 0;
  b.kind = 1;
  // The cache is cleared before the sends below so that each of them reaches the device.
  ClearCache();
  for (int stage = 0; stage < platform::kTextureStages; ++stage) {
    SendSampler(stage, SamplerState::AddressU, uint32_t(platform::TextureAddress::Clamp));
    SendSampler(stage, SamplerState::AddressV, uint32_t(platform::TextureAddress::Clamp));
  }
  SendRender(RenderState::CullMode, uint32_t(platform::CullMode::None));
  SendRender(RenderState::ShadeMode, uint32_t(platform::ShadeMode::Flat));
  SendRender(RenderState::DitherEnable, 0);
  SendRender(RenderState::SpecularEnable, 1);
  SendRender(RenderState::Lighting, 0);
  ApplyFilterMode();
  if (auto* host = LiveHost()) {
    const DrawSettings& s = Draw();
    host->SetViewport(platform::Viewport{0, 0, s.targetWidth, s.targetHeight, 0.0f, 1.0f});
  }
  OpenScene();
}

void ForgetDrawState() {
  TheBatch().count = 0;
  ClearCache();
}

// A texture bound on any stage is unbound, after flushing the vertices that still use it. The
// stage index comes from the entry's position in c.texture.
void ForgetTexturesOf(const SharedImage* image) {
  StateCache& c = Cache();
  for (int i = 0; i < image->textureCount; ++i) {
    for (platform::Texture*& bound : c.texture) {
      if (bound && bound == image->textures[i].texture) {
        FlushVertices();
        if (auto* host = LiveHost()) host->SetTexture(int(&bound - c.texture), nullptr);
        bound = nullptr;
        ++stateChanges;
      }
    }
  }
}

void BindTexture(platform::Texture* texture) {
  StateCache& c = Cache();
  // Rebinding the same texture costs nothing and does not flush.
  if (c.texture[0] == texture) return;
  ++stateChanges;
  FlushVertices();
  if (auto* host = LiveHost()) host->SetTexture(0, texture);
  c.texture[0] = texture;
}

void ApplyPendingBlendState() {
  if (!Cache().blendDirty) return;
  FlushVertices();
  ApplyBlendState();
}

// Filter mode 0 gives point filtering, 1 linear, and 2 linear magnification with anisotropic
// minification and linear mips; any other value gives point filtering. Only stages 0 and 1 are
// set.
void ApplyFilterMode() {
  StateCache& c = Cache();
  const DrawSettings& s = Draw();
  if (c.appliedFilter != s.filterMode) {
    ++stateChanges;
    FlushVertices();
    using platform::TextureFilter;
    TextureFilter mag = TextureFilter::Point, min = TextureFilter::Point, mip = TextureFilter::None;
    if (s.filterMode == 1) mag = min = TextureFilter::Linear;
    if (s.filterMode == 2) {
      mag = TextureFilter::Linear;
      min = TextureFilter::Anisotropic;
      mip = TextureFilter::Linear;
    }
    for (int stage = 0; stage < 2; ++stage) {
      SendSampler(stage, SamplerState::MagFilter, uint32_t(mag));
      SendSampler(stage, SamplerState::MinFilter, uint32_t(min));
      SendSampler(stage, SamplerState::MipFilter, uint32_t(mip));
    }
    c.appliedFilter = s.filterMode;
  }
  // A maximum anisotropy below 1 is sent as 1; unlike the filter change, this change does not
  // flush first.
  if (c.appliedAnisotropy != s.maxAnisotropy) {
    ++stateChanges;
    for (int stage = 0; stage < 2; ++stage)
      SendSampler(stage, SamplerState::MaxAnisotropy, uint32_t(s.maxAnisotropy < 1 ? 1 : s.maxAnisotropy));
    c.appliedAnisotropy = s.maxAnisotropy;
  }
}

// The fast path needs stateChanges unchanged since the last full application. Any Send that
// changes a value, texture rebind or forgetting bumps it, so any state moved by other code sends
// the draw down the full path.
void ApplyDrawState(const ImageInfo* info, platform::Texture* texture, unsigned flags) {
  const StateCache& c = Cache();
  const DrawSettings& s = Draw();
  const int alpha = info ? int(info->alpha) : -1, transparent = info ? int(info->transparent) : -1;
  const AppliedDraw& last = lastApplied;
  // A run of draws with the same settings (sprites) sets nothing: every state is as the first
  // of them left it.
  if (last.known && last.changes == stateChanges && !c.shaderBound && !c.blendDirty && last.texture == texture &&
      last.flags == flags && last.alpha == alpha && last.transparent == transparent &&
      last.blendMode == s.blendMode && last.brightness == s.brightness && last.filterMode == s.filterMode &&
      last.maxAnisotropy == s.maxAnisotropy)
    return;
  ApplyEveryDrawState(info, texture, flags);
}

namespace {

// Each cached input is updated only after FlushVertices, so pending vertices are drawn under the
// state they were written with. The counter is recorded last, including the changes made here.
void ApplyEveryDrawState(const ImageInfo* info, platform::Texture* texture, unsigned flags) {
  StateCache& c = Cache();
  const DrawSettings& s = Draw();
  const int alpha = info ? int(info->alpha) : -1, transparent = info ? int(info->transparent) : -1;
  AppliedDraw& last = lastApplied;
  platform::GraphicsDevice* host = LiveHost();
  if (c.shaderBound && host) {
    host->SetVertexShader(nullptr);
    host->SetPixelShader(nullptr);
    c.shaderBound = false;
  }
  uint32_t shade = uint32_t((flags & kDrawGouraud) ? platform::ShadeMode::Gouraud : platform::ShadeMode::Flat);
  if (Cache().render[int(RenderState::ShadeMode)] != shade) {
    FlushVertices();
    SendRender(RenderState::ShadeMode, shade);
  }
  SendRender(RenderState::SpecularEnable, (flags & kDrawSpecular) ? 1 : 0);

  int alphaChannel = 0, transparentColour = 0;
  // A picture's alpha or transparent colour counts only for textured, transparent draws that have
  // an ImageInfo.
  if (texture && info && (flags & kDrawTransparent)) {
    if (info->alpha || info->transparent) {
      // Blend modes 0 and 8 use the picture's own alpha, forced on for draws that are not graphics
      // when the filter is linear. Every other mode always blends by alpha.
      if (s.blendMode == 0 || s.blendMode == 8) {
        alphaChannel = info->alpha;
        if (!(flags & kDrawGraphic) && s.filterMode == 1) alphaChannel = 1;
      } else {
        alphaChannel = 1;
      }
      transparentColour = info->transparent;
    }
  }
  // Any brightness other than 0xFFFFFF needs the diffuse colour to modulate the texture.
  int diffuseUsed = (s.brightness != 0xFFFFFF) || (flags & kDrawUseDiffuse);
  int paramUsed = (s.blendMode != 0) || (flags & kDrawUseParam);
  int plain = (flags & kDrawPlain) ? 1 : 0;
  if (diffuseUsed != c.diffuseUsed || paramUsed != c.paramUsed || plain != c.plain) {
    c.diffuseUsed = diffuseUsed;
    c.paramUsed = paramUsed;
    c.plain = plain;
    c.blendDirty = true;
  }
  // The texture is bound before the blend inputs change, so BindTexture's flush draws the old
  // vertices under the old blend state.
  BindTexture(texture);
  if (s.blendMode != c.blendCode || alphaChannel != c.alphaChannel || transparentColour != c.transparentColour) {
    FlushVertices();
    c.blendCode = s.blendMode;
    c.alphaChannel = alphaChannel;
    c.transparentColour = transparentColour;
    c.blendDirty = true;
  }
  ApplyPendingBlendState();
  ApplyFilterMode();
  SendSampler(0, SamplerState::AddressU, uint32_t(platform::TextureAddress::Clamp));
  SendSampler(0, SamplerState::AddressV, uint32_t(platform::TextureAddress::Clamp));
  // Depth testing is always turned off for these draws.
  if (Cache().render[int(RenderState::ZEnable)] != 0) {
    FlushVertices();
    SendRender(RenderState::ZEnable, 0);
  }
  last = AppliedDraw{true, stateChanges, texture, flags, alpha, transparent, s.blendMode, s.filterMode,
                     s.maxAnisotropy, s.brightness};
}

}  // namespace

}  // namespace qr::graphics
