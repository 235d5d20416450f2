// The OpenGL device (headless through EGL) against the CPU device: the same calls give the same
// pictures, what main memory and the GPU hold stays in step, and a driver's refusals come back
// as results.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/gl/gl_context.h"
#include "platform/gl/gl_device.h"
#include "support/pictures.h"
#include "either_device.h"
#include "gpu_fixture.h"

namespace qr::testing {
namespace {

using platform::gl::GlGraphicsDevice;

// The screen both devices draw on; every scene below places its primitives inside these 64 x 48
// pixels, and the blank-screen check samples its top edge at (kWidth / 2, 0).
constexpr int kWidth = 64, kHeight = 48;

// A 16 x 16 texture with every kind of texel: a colour ramp, transparent and half-transparent
// corners.
std::vector<uint32_t> TestTexels() {
  // Row-major 16 x 16 ARGB texels: alpha is 0 in the top-left 4 x 4 corner, 0x80 in the
  // bottom-right 4 x 4 corner and 0xFF elsewhere. Red grows with x (x * 16 + 8), green with y (y *
  // 16), and blue is (x ^ y) * 15, at most 225 as x ^ y stays below 16. For texel (5, 2): red 88 =
  // 0x58, green 0x20, blue 7 * 15 = 0x69, giving 0xFF582069.
  std::vector<uint32_t> t(16 * 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      uint32_t a = x < 4 && y < 4 ? 0u : x >= 12 && y >= 12 ? 0x80u : 0xFFu;
      t[size_t(y) * 16 + size_t(x)] = a << 24 | uint32_t(x * 16 + 8) << 16 | uint32_t(y * 16) << 8 |
                                      uint32_t((x ^ y) * 15);
    }
  return t;
}

// One device on a headless window, driven by a scene, read back through a lock.
struct Bench {
  // Declared before window, so it is built first; the window is constructed from it and member
  // order decides construction order.
  platform::HeadlessClock clock;
  platform::HeadlessWindow window{clock};
  std::unique_ptr<GraphicsDevice> device;
  // Every texture MakeTexture made, in order; tests reach a scene's texture by index, and the
  // destructor releases each one.
  std::vector<Texture*> textures;
  // The back buffer from StartEitherDevice; its extra reference is already released there, so the
  // device alone keeps it alive and it is never released here.
  Surface* back = nullptr;

  explicit Bench(bool gl, TextureFormat format = TextureFormat::X8R8G8B8) {
    device = StartEitherDevice(window, gl, kWidth, kHeight, format, &back);
    // A known background colour under every scene, so drawing is told apart from an untouched
    // screen, and the two benches start from the same picture.
    EXPECT_EQ(device->ColorFill(back, nullptr, 0xFF204060u), DeviceResult::Ok);
  }
  ~Bench() {
    // Textures are released while the device still exists, and only then the device itself.
    for (Texture* t : textures) device->Release(t);
    device->ReleaseDevice();
  }

  // Makes a one-level managed texture, locks level 0 whole and writes each row converted from ARGB
  // into the texture's format, so the same ARGB texels can feed any texture format on either
  // device.
  Texture* MakeTexture(int w, int h, const std::vector<uint32_t>& argb,
                       TextureFormat format = TextureFormat::A8R8G8B8) {
    Texture* texture = nullptr;
    EXPECT_EQ(device->CreateTexture(w, h, 1, ResourceUsage::Plain, format, MemoryPool::Managed,
                                    texture),
              DeviceResult::Ok);
    // A failed create has already been recorded by the expectation; nothing is locked or kept.
    if (!texture) return nullptr;
    LockedRect locked;
    EXPECT_EQ(device->LockRect(texture, 0, nullptr, locked), DeviceResult::Ok);
    for (int y = 0; y < h; ++y)
      platform::gpu::RowFromArgb(format, argb.data() + size_t(y) * size_t(w),
                                 static_cast<uint8_t*>(locked.bits) + size_t(y) * size_t(locked.pitch), w);
    EXPECT_EQ(device->UnlockRect(texture, 0), DeviceResult::Ok);
    textures.push_back(texture);
    return texture;
  }

  // Sets one stage's colour operation and both colour arguments, then its alpha operation and both
  // alpha arguments; arguments are stage_argument values, which may carry modifiers such as
  // kComplement or kAlphaReplicate ORed in.
  void Stage(int stage, StageOperation colour, uint32_t c1, uint32_t c2, StageOperation alpha,
             uint32_t a1, uint32_t a2) {
    device->SetTextureStageState(stage, TextureStageState::ColorOperation, uint32_t(colour));
    device->SetTextureStageState(stage, TextureStageState::ColorArgument1, c1);
    device->SetTextureStageState(stage, TextureStageState::ColorArgument2, c2);
    device->SetTextureStageState(stage, TextureStageState::AlphaOperation, uint32_t(alpha));
    device->SetTextureStageState(stage, TextureStageState::AlphaArgument1, a1);
    device->SetTextureStageState(stage, TextureStageState::AlphaArgument2, a2);
  }

  void Blend(BlendFactor source, BlendFactor destination,
             BlendOperation op = BlendOperation::Add) {
    // Blending stays on for every later draw on this bench until a scene turns it off itself.
    device->SetRenderState(RenderState::AlphaBlendEnable, 1);
    device->SetRenderState(RenderState::SourceBlend, uint32_t(source));
    device->SetRenderState(RenderState::DestinationBlend, uint32_t(destination));
    device->SetRenderState(RenderState::BlendOperation, uint32_t(op));
  }

  template <typename Vertex>
  void Draw(PrimitiveType type, int count, const std::vector<Vertex>& vertices, uint32_t format) {
    // Each Draw is a scene of its own: format, BeginScene, one DrawPrimitiveUP and EndScene. The
    // stride comes from sizeof(Vertex), so the vertex struct must match the format given.
    EXPECT_EQ(device->SetVertexFormat(format), DeviceResult::Ok);
    EXPECT_EQ(device->BeginScene(), DeviceResult::Ok);
    EXPECT_EQ(device->DrawPrimitiveUP(type, count, vertices.data(), int(sizeof(Vertex))),
              DeviceResult::Ok);
    EXPECT_EQ(device->EndScene(), DeviceResult::Ok);
  }

  Picture Read() { return ReadSurface(back); }
  // Takes size and format from the surface's description, locks it whole and converts each row to
  // ARGB into a Picture, so surfaces of any format compare as ARGB.
  Picture ReadSurface(Surface* surface) {
    SurfaceDescription d;
    device->GetDescription(surface, d);
    Picture p(d.width, d.height);
    LockedRect locked;
    EXPECT_EQ(device->LockRect(surface, nullptr, locked), DeviceResult::Ok);
    // With no bits locked the picture stays blank at the right size; the failed lock is already
    // recorded and there is nothing to unlock.
    if (!locked.bits) return p;
    for (int y = 0; y < d.height; ++y)
      platform::gpu::RowToArgb(d.format, static_cast<const uint8_t*>(locked.bits) + size_t(y) * size_t(locked.pitch),
                               &p.at(0, y), d.width);
    EXPECT_EQ(device->UnlockRect(surface), DeviceResult::Ok);
    return p;
  }
};

// A quad turned by angle (radians) about its centre, as two triangles.
void TurnedQuad(std::vector<SpriteVertex>& out, float cx, float cy, float half, float angle,
                uint32_t diffuse = 0xFFFFFFFFu) {
  // Cosine and sine are scaled by half, so a corner at (dx, dy) in ±1 lands rotated and sized at
  // once. At angle 0, c = half and s = 0, so (-1, -1) goes to (cx - half, cy - half).
  const float c = std::cos(angle) * half, s = std::sin(angle) * half;
  auto at = [&](float dx, float dy, float u, float v) {
    return SpriteVertex{cx + dx * c - dy * s, cy + dx * s + dy * c, 0.5f, 1, diffuse, u, v};
  };
  // Texture coordinates follow the corners, so the whole texture turns with the quad.
  SpriteVertex tl = at(-1, -1, 0, 0), tr = at(1, -1, 1, 0), bl = at(-1, 1, 0, 1), br = at(1, 1, 1, 1);
  // Triangles tl, tr, bl and br, bl, tr wind the same way, so any cull mode treats the two halves
  // alike.
  out.insert(out.end(), {tl, tr, bl, br, bl, tr});
}

using Scene = std::function<void(Bench&)>;

struct SceneCase {
  const char* name;
  Scene draw;
  // X8R8G8B8 unless a scene names another; only the last scene uses a 16-bit screen.
  TextureFormat screen = TextureFormat::X8R8G8B8;
};

using namespace stage_argument;

// Draws a 16 x 16 sprite of the test texture 1:1 at (x, y) with the runtime's -0.5 offset.
void Sprite(Bench& b, float x, float y, float scale = 1.0f, uint32_t diffuse = 0xFFFFFFFFu) {
  std::vector<SpriteVertex> v;
  // For x = 3 the quad runs from 2.5 to 18.5, so with scale 1 each of the 16 texels covers exactly
  // one pixel, 3 to 18.
  SpriteQuad(v, x - 0.5f, y - 0.5f, x - 0.5f + 16 * scale, y - 0.5f + 16 * scale, 0, 0, 1, 1, diffuse);
  b.Draw(PrimitiveType::TriangleList, 2, v, kSpriteFormat);
}

// The runtime's sprite states: the colour of each triangle's first vertex, times the texture.
void TexturedStates(Bench& b, TextureFormat format = TextureFormat::A8R8G8B8) {
  // A new texture is made on each call and bound to stage 0; flat shading then gives each triangle
  // one diffuse colour for the modulate.
  b.device->SetTexture(0, b.MakeTexture(16, 16, TestTexels(), format));
  b.device->SetRenderState(RenderState::ShadeMode, uint32_t(ShadeMode::Flat));
  b.Stage(0, StageOperation::Modulate, kTexture, kDiffuse, StageOperation::Modulate, kTexture, kDiffuse);
}

std::vector<SceneCase> Scenes() {
  return {
      {"opaque sprite 1:1, key colour by the alpha test",
       [](Bench& b) {
         TexturedStates(b);
         // Greater than 0 drops only the texels of alpha 0, the top-left corner, while the
         // half-transparent corner of 0x80 still draws.
         b.device->SetRenderState(RenderState::AlphaTestEnable, 1);
         b.device->SetRenderState(RenderState::AlphaFunction, uint32_t(CompareFunction::Greater));
         b.device->SetRenderState(RenderState::AlphaReference, 0);
         Sprite(b, 3, 5);
         // The diffuse 0xFF80FF40 tints the second sprite through the modulate, so a wrong
         // multiply shows in its colours.
         Sprite(b, 40, 30, 1.0f, 0xFF80FF40u);
       }},
      {"alpha, additive, subtractive, minimum and maximum blending",
       [](Bench& b) {
         TexturedStates(b);
         // Each Blend call holds for the sprites after it until the next one, so every sprite
         // shows one blend mode on the same background.
         b.Blend(BlendFactor::SourceAlpha, BlendFactor::InverseSourceAlpha);
         Sprite(b, 0, 0, 1.0f, 0xA0FFFFFFu);
         b.Blend(BlendFactor::SourceAlpha, BlendFactor::One);
         Sprite(b, 16, 0, 1.0f, 0xC0FFFFFFu);
         b.Blend(BlendFactor::SourceAlpha, BlendFactor::One, BlendOperation::ReverseSubtract);
         Sprite(b, 32, 0, 1.0f, 0x90FFFFFFu);
         b.Blend(BlendFactor::One, BlendFactor::One, BlendOperation::Min);
         Sprite(b, 0, 20);
         b.Blend(BlendFactor::One, BlendFactor::One, BlendOperation::Max);
         Sprite(b, 16, 20);
         b.Blend(BlendFactor::DestinationColor, BlendFactor::Zero);
         Sprite(b, 32, 20);
         b.Blend(BlendFactor::InverseDestinationColor, BlendFactor::SourceColor, BlendOperation::Subtract);
         Sprite(b, 46, 30);
       }},
      {"stage operations, the texture factor and a second stage",
       [](Bench& b) {
         TexturedStates(b);
         // The factor's alpha of 0x80 weights BlendFactorAlpha's mix of texture and diffuse, and
         // its colour is an argument to AddSigned and, alpha replicated, to Subtract.
         b.device->SetRenderState(RenderState::TextureFactor, 0x80C04020u);
         b.Stage(0, StageOperation::BlendFactorAlpha, kTexture, kDiffuse, StageOperation::SelectArg1, kFactor, 0);
         Sprite(b, 0, 0, 1.0f, 0xFF3080F0u);
         b.Stage(0, StageOperation::AddSigned, kTexture, kFactor, StageOperation::Modulate, kTexture, kDiffuse);
         Sprite(b, 16, 0, 1.0f, 0xFFFFFFFFu);
         b.Stage(0, StageOperation::Modulate2x, kTexture, kDiffuse | kComplement, StageOperation::SelectArg1, kTexture, 0);
         Sprite(b, 32, 0, 1.0f, 0xFF406080u);
         b.Stage(0, StageOperation::Subtract, kTexture, kFactor | kAlphaReplicate, StageOperation::SelectArg2, 0, kDiffuse);
         Sprite(b, 48, 0, 1.0f, 0xFF102030u);
         // Stage 0 passes the texel through unchanged, so kCurrent in stage 1 is the raw texel for
         // Modulate4x and BlendCurrentAlpha.
         b.Stage(0, StageOperation::SelectArg1, kTexture, 0, StageOperation::SelectArg1, kTexture, 0);
         b.Stage(1, StageOperation::Modulate4x, kCurrent, kDiffuse, StageOperation::BlendCurrentAlpha, kCurrent, kFactor);
         Sprite(b, 0, 24, 1.0f, 0xFF402010u);
         b.Stage(1, StageOperation::Add, kCurrent, kSpecular, StageOperation::Disable, 0, 0);
         b.device->SetRenderState(RenderState::SpecularEnable, 1);
         Sprite(b, 20, 24, 1.0f, 0xFF808080u);
       }},
      {"scaled and turned sprites with bilinear filtering, wrap and mirror addressing",
       [](Bench& b) {
         TexturedStates(b);
         // Linear in both directions for the scaled and turned sprites; the mirror quad further
         // down goes back to point magnification but keeps linear minification.
         b.device->SetSamplerState(0, SamplerState::MagFilter, uint32_t(TextureFilter::Linear));
         b.device->SetSamplerState(0, SamplerState::MinFilter, uint32_t(TextureFilter::Linear));
         b.Blend(BlendFactor::SourceAlpha, BlendFactor::InverseSourceAlpha);
         Sprite(b, 2, 2, 2.5f);
         std::vector<SpriteVertex> v;
         // 0.6 radians, so edges fall across pixels at an angle and filtered texels are sampled
         // between centres.
         TurnedQuad(v, 52, 14, 10, 0.6f);
         b.Draw(PrimitiveType::TriangleList, 2, v, kSpriteFormat);
         b.device->SetSamplerState(0, SamplerState::MagFilter, uint32_t(TextureFilter::Point));
         b.device->SetSamplerState(0, SamplerState::AddressU, uint32_t(TextureAddress::Wrap));
         b.device->SetSamplerState(0, SamplerState::AddressV, uint32_t(TextureAddress::Mirror));
         v.clear();
         // Coordinates from -0.5 to 1.5 span twice the texture over 20 x 20 pixels, so U repeats
         // by wrapping and V flips by mirroring.
         SpriteQuad(v, 43.5f, 27.5f, 63.5f, 47.5f, -0.5f, -0.5f, 1.5f, 1.5f);
         b.Draw(PrimitiveType::TriangleList, 2, v, kSpriteFormat);
       }},
      {"Gouraud and flat triangles, culling, fans, strips, lines and points",
       [](Bench& b) {
         // No texture stage: colour and alpha come from the vertices alone, which is what
         // ColourVertex carries.
         b.Stage(0, StageOperation::SelectArg1, kDiffuse, 0, StageOperation::SelectArg1, kDiffuse, 0);
         b.device->SetRenderState(RenderState::ShadeMode, uint32_t(ShadeMode::Gouraud));
         std::vector<ColourVertex> tri = {{2, 2, 0, 1, 0xFFFF0000u}, {40, 6, 0, 1, 0xFF00FF00u}, {10, 40, 0, 1, 0xFF0000FFu}};
         b.Draw(PrimitiveType::TriangleList, 1, tri, kColourFormat);
         b.device->SetRenderState(RenderState::ShadeMode, uint32_t(ShadeMode::Flat));
         std::vector<ColourVertex> fan = {{50, 30, 0, 1, 0xFFFFFF00u}, {62, 30, 0, 1, 0xFF00FFFFu}, {58, 44, 0, 1, 0xFFFF00FFu},
                                          {44, 46, 0, 1, 0xFF808080u}};
         // Four vertices of a fan make two triangles sharing the first vertex, shaded flat.
         b.Draw(PrimitiveType::TriangleFan, 2, fan, kColourFormat);
         // Clockwise on the screen: dropped when clockwise triangles are culled.
         b.device->SetRenderState(RenderState::CullMode, uint32_t(CullMode::Clockwise));
         std::vector<ColourVertex> cw = {{44, 2, 0, 1, 0xFFFFFFFFu}, {62, 2, 0, 1, 0xFFFFFFFFu}, {44, 20, 0, 1, 0xFFFFFFFFu}};
         b.Draw(PrimitiveType::TriangleList, 1, cw, kColourFormat);
         b.device->SetRenderState(RenderState::CullMode, uint32_t(CullMode::CounterClockwise));
         // The strip's second triangle lists its vertices in the reverse order of the first, so
         // this checks that both devices agree on the winding of a strip's alternate triangles
         // under counter-clockwise culling.
         std::vector<ColourVertex> strip = {{20, 30, 0, 1, 0xFF10E0A0u}, {36, 30, 0, 1, 0xFF10E0A0u}, {20, 46, 0, 1, 0xFFE010A0u},
                                            {36, 46, 0, 1, 0xFFE010A0u}};
         b.Draw(PrimitiveType::TriangleStrip, 2, strip, kColourFormat);
         b.device->SetRenderState(RenderState::CullMode, uint32_t(CullMode::None));
         // The second point sits at a fractional position, so both devices must round it to the
         // same pixel.
         std::vector<ColourVertex> points = {{1, 46, 0, 1, 0xFFFFFFFFu}, {5.4f, 44.6f, 0, 1, 0xFFFF8000u}};
         b.Draw(PrimitiveType::PointList, 2, points, kColourFormat);
         std::vector<ColourVertex> line = {{42, 22, 0, 1, 0xFFFFFFFFu}, {62, 22, 0, 1, 0xFFFFFFFFu}};
         b.Draw(PrimitiveType::LineList, 1, line, kColourFormat);
         // Flat, every vertex of its own colour: each primitive takes its first vertex's.
         std::vector<ColourVertex> lines = {{42, 25, 0, 1, 0xFFFF4000u}, {62, 25, 0, 1, 0xFF0040FFu},
                                            {42, 27, 0, 1, 0xFF40FF00u}, {62, 27, 0, 1, 0xFFFF00FFu}};
         b.Draw(PrimitiveType::LineList, 2, lines, kColourFormat);
         std::vector<ColourVertex> polyline = {{2, 44, 0, 1, 0xFF00FF80u}, {12, 44, 0, 1, 0xFFFF8000u},
                                               {12, 47, 0, 1, 0xFF8000FFu}, {18, 47, 0, 1, 0xFFFFFFFFu}};
         // Three segments from four vertices, each flat in its first vertex's colour.
         b.Draw(PrimitiveType::LineStrip, 3, polyline, kColourFormat);
         // Two triangles sharing the diagonal from (40, 2) to (24, 18) fill a square, so pixels on
         // the shared edge show which triangle each device gives them to.
         std::vector<ColourVertex> pair = {{24, 2, 0, 1, 0xFFC03060u}, {40, 2, 0, 1, 0xFF3060C0u},
                                           {24, 18, 0, 1, 0xFF60C030u}, {40, 2, 0, 1, 0xFF00FF00u},
                                           {40, 18, 0, 1, 0xFF0000FFu}, {24, 18, 0, 1, 0xFFFF0000u}};
         b.Draw(PrimitiveType::TriangleList, 2, pair, kColourFormat);
       }},
      {"plain one-stage programs: texel or colour alone, Gouraud colours, an opaque texture keyed",
       [](Bench& b) {
         TexturedStates(b);
         b.Blend(BlendFactor::SourceAlpha, BlendFactor::InverseSourceAlpha);
         // Colour is the texel alone and the alpha stage is disabled, the simplest program a stage
         // can make.
         b.Stage(0, StageOperation::SelectArg1, kTexture, 0, StageOperation::Disable, 0, 0);
         Sprite(b, 0, 0, 1.0f, 0x80FFFFFFu);
         // SelectArg2 picks the diffuse colour alone while alpha still comes from the texture.
         b.Stage(0, StageOperation::SelectArg2, kTexture, kDiffuse, StageOperation::SelectArg1, kTexture, 0);
         Sprite(b, 16, 0, 1.0f, 0xFF40C080u);
         b.Stage(0, StageOperation::Modulate, kDiffuse, kTexture, StageOperation::SelectArg1, kDiffuse, 0);
         b.device->SetRenderState(RenderState::ShadeMode, uint32_t(ShadeMode::Gouraud));
         std::vector<SpriteVertex> v;
         SpriteQuad(v, 31.5f, -0.5f, 63.5f, 15.5f, 0, 0, 1, 1, 0xC0FF8040u);
         // The corners take different colours and alphas, so Gouraud shading varies both across
         // the quad.
         v[1].diffuse = v[5].diffuse = 0x4020A0FFu;
         v[2].diffuse = v[4].diffuse = 0xFFFFFFFFu;
         b.Draw(PrimitiveType::TriangleList, 2, v, kSpriteFormat);
         b.device->SetRenderState(RenderState::AlphaBlendEnable, 0);
         b.device->SetRenderState(RenderState::ShadeMode, uint32_t(ShadeMode::Flat));
         // An X8R8G8B8 texture has no alpha of its own, so every texel counts as opaque for the
         // alpha test that follows.
         b.device->SetTexture(0, b.MakeTexture(16, 16, TestTexels(), TextureFormat::X8R8G8B8));
         b.Stage(0, StageOperation::Modulate, kTexture, kDiffuse, StageOperation::Modulate, kTexture, kDiffuse);
         b.device->SetRenderState(RenderState::AlphaTestEnable, 1);
         b.device->SetRenderState(RenderState::AlphaFunction, uint32_t(CompareFunction::GreaterEqual));
         // With a reference of 0x80 the outcome rests on the diffuse alpha alone: 0x90 times
         // opaque stays at 0x90 and passes, 0x70 gives 0x70 and fails.
         b.device->SetRenderState(RenderState::AlphaReference, 0x80);
         Sprite(b, 4, 24, 1.0f, 0x90FFC0A0u);   // drawn: an opaque texel times 0x90 passes
         Sprite(b, 30, 24, 1.0f, 0x70FFFFFFu);  // dropped whole
       }},
      {"a 16-bit screen, an X8R8G8B8 texture and a clipping viewport",
       [](Bench& b) {
         TexturedStates(b, TextureFormat::X8R8G8B8);
         // A viewport smaller than the screen; drawing outside it must be clipped on both devices.
         b.device->SetViewport(Viewport{8, 4, 40, 30, 0.0f, 1.0f});
         b.Blend(BlendFactor::SourceAlpha, BlendFactor::InverseSourceAlpha);
         // At scale 3 the sprite covers 48 x 48 pixels, more than the viewport, so the clip edges
         // show.
         Sprite(b, 0, 0, 3.0f, 0xC0FFFFFFu);
         // The clear comes between the two sprites, so its extent under the viewport is compared
         // too.
         b.device->Clear(clear_flags::kTarget, 0xFF000000u, 1.0f);
         Sprite(b, 20, 10, 1.0f, 0x80FFFFFFu);
       },
       TextureFormat::R5G6B5},
  };
}

TEST(GlDevice, EveryStateDrawsAsTheCpuDeviceDraws) {
  // GL errors are counted from here; the GL bench checks every call, so any error raised by a
  // scene raises the count and fails the last expectation.
  const int errors = platform::gl::GlErrorCount();
  for (const SceneCase& scene : Scenes()) {
    SCOPED_TRACE(scene.name);
    // Fresh benches for each scene, so no state or texture carries over from one scene to the
    // next; the CPU device's picture is the reference.
    Bench cpu(false, scene.screen), gl(true, scene.screen);
    scene.draw(cpu);
    scene.draw(gl);
    const Picture expected = cpu.Read(), actual = gl.Read();
    EXPECT_EQ(DescribeDeviceDifference(actual, expected), "");
    // Something was drawn: the scene does not pass on two untouched screens.
    EXPECT_NE(DescribeDifference(expected, Picture(kWidth, kHeight, expected.at(kWidth / 2, 0))), "");
  }
  EXPECT_EQ(platform::gl::GlErrorCount(), errors);
}

// A window that looks at frames only now and then gets them from the GPU when it looks: nothing
// is read back at Present, and what it reads is the frame as presented, not what was drawn later.
TEST(GlDevice, APresentedFrameIsReadOnlyWhenTheWindowLooksAtIt) {
  Bench gl(true);
  // The concrete GL device, needed for the frame statistics the interface does not offer.
  auto* device = dynamic_cast<GlGraphicsDevice*>(gl.device.get());
  gl.window.framesOnDemand = true;
  const std::vector<uint32_t> red(size_t(kWidth) * kHeight, 0xFFFF0000u);
  const std::vector<uint32_t> green(size_t(kWidth) * kHeight, 0xFF00FF00u);
  const Rect left{0, 0, kWidth / 2, kHeight};

  EXPECT_EQ(gl.device->ColorFill(gl.back, nullptr, 0xFFFF0000u), DeviceResult::Ok);
  EXPECT_EQ(gl.device->Present(nullptr, nullptr), DeviceResult::Ok);
  // Nothing was read from the GPU at Present while the window asks for frames on demand.
  EXPECT_EQ(device->LastFrame().readBytes, 0);
  EXPECT_EQ(gl.window.presentCount, 1);
  // Drawn after the Present; the frame the window reads must still be the red one.
  EXPECT_EQ(gl.device->ColorFill(gl.back, nullptr, 0xFF00FF00u), DeviceResult::Ok);
  EXPECT_EQ(gl.window.Frame(), red);

  // Presented part by part; the device let go before anyone looked.
  EXPECT_EQ(gl.device->Present(&left, nullptr), DeviceResult::Ok);
  // The device is released before the window looks, yet the half-width frame can still be read.
  gl.device->ReleaseDevice();
  EXPECT_EQ(gl.window.frameWidth, kWidth / 2);
  // Only the left half was presented, so the frame is 32 pixels wide and holds green, the latest
  // fill.
  EXPECT_EQ(gl.window.Frame(), std::vector<uint32_t>(green.begin(), green.begin() + green.size() / 2));
  EXPECT_EQ(gl.window.presentCount, 2);
}

// Draws of the same states in one scene go to GL as one draw call; a texture changed between
// draws, a changed state or a read of the target ends the call, and each draw shows the texture
// as it was when it was made.
TEST(GlDevice, DrawsOfTheSameStatesGoAsOneCallAndEachSeesItsOwnTexture) {
  const int errors = platform::gl::GlErrorCount();
  Bench cpu(false), gl(true);
  auto scene = [](Bench& b) {
    TexturedStates(b);
    b.Blend(BlendFactor::SourceAlpha, BlendFactor::InverseSourceAlpha);
    b.device->SetVertexFormat(kSpriteFormat);
    // One scene for all six sprites, with DrawPrimitiveUP called directly, since Bench::Draw would
    // open and close a scene per draw.
    b.device->BeginScene();
    auto sprite = [&b](float x, float y) {
      std::vector<SpriteVertex> v;
      SpriteQuad(v, x - 0.5f, y - 0.5f, x + 15.5f, y + 15.5f, 0, 0, 1, 1, 0xC0FFFFFFu);
      EXPECT_EQ(b.device->DrawPrimitiveUP(PrimitiveType::TriangleList, 2, v.data(), int(sizeof(SpriteVertex))),
                DeviceResult::Ok);
    };
    sprite(0, 0);
    sprite(8, 4);
    sprite(16, 8);
    LockedRect locked;
    // Rewriting the texture between draws must end the batch, and the three sprites before it must
    // keep the old texels.
    EXPECT_EQ(b.device->LockRect(b.textures[0], 0, nullptr, locked), DeviceResult::Ok);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x)
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) + size_t(y) * size_t(locked.pitch))[x] =
            0xFF00FF00u;
    EXPECT_EQ(b.device->UnlockRect(b.textures[0], 0), DeviceResult::Ok);
    sprite(24, 12);
    // A changed blend factor ends the second batch; the two sprites after it form the third.
    b.device->SetRenderState(RenderState::DestinationBlend, uint32_t(BlendFactor::One));
    sprite(40, 20);
    sprite(44, 30);
    b.device->EndScene();
  };
  scene(cpu);
  scene(gl);
  EXPECT_EQ(DescribeDeviceDifference(gl.Read(), cpu.Read()), "");
  // Three calls: three sprites, then one after the texture change, then two after the blend
  // change.
  EXPECT_EQ(dynamic_cast<GlGraphicsDevice*>(gl.device.get())->ThisFrame().drawCalls, 3);
  EXPECT_EQ(platform::gl::GlErrorCount(), errors);
}

TEST(GlDevice, OnlyTheLockedRectangleGoesUpAgain) {
  Bench gl(true);
  // The concrete GL device, for the per-frame upload counts.
  auto& device = static_cast<GlGraphicsDevice&>(*gl.device);
  TexturedStates(gl);
  Sprite(gl, 0, 0);
  Texture* texture = gl.textures.back();
  // Presenting ends the frame, so ThisFrame counts only what is uploaded after it.
  device.Present(nullptr, nullptr);
  // Left, top, right and bottom: 8 texels wide and 2 high, the right and bottom edges excluded, as
  // the pixel checks below show.
  const Rect part{4, 8, 12, 10};
  LockedRect locked;
  ASSERT_EQ(device.LockRect(texture, 0, &part, locked), DeviceResult::Ok);
  for (int y = 0; y < part.Height(); ++y)
    for (int x = 0; x < part.Width(); ++x)
      std::memcpy(static_cast<uint8_t*>(locked.bits) + size_t(y) * size_t(locked.pitch) + size_t(x) * 4,
                  "\x00\x00\xFF\xFF", 4);  // opaque red
  ASSERT_EQ(device.UnlockRect(texture, 0), DeviceResult::Ok);
  Sprite(gl, 30, 20);
  // Only the locked rectangle is uploaded: 8 x 2 texels of 4 bytes, 64 bytes.
  EXPECT_EQ(device.ThisFrame().textureBytes, int64_t(part.Width()) * part.Height() * 4);
  const Picture shown = gl.Read();
  // Pixel (34, 28) is texel (4, 8) of the second sprite, the first one written.
  EXPECT_EQ(shown.at(30 + 4, 20 + 8), 0xFFFF0000u);
  EXPECT_EQ(shown.at(30 + 11, 20 + 9), 0xFFFF0000u);
  // Texel (12, 9) lies just past the right edge of the rectangle and keeps its old colour.
  EXPECT_NE(shown.at(30 + 12, 20 + 9), 0xFFFF0000u);
  EXPECT_NE(shown.at(0 + 4, 0 + 8), 0xFFFF0000u);  // the first sprite was drawn before the change
}

TEST(GlDevice, RenderTargetTexturesTransfersAndFillsKeepBothCopiesInStep) {
  const int errors = platform::gl::GlErrorCount();
  // ASSERT inside this lambda returns from the lambda only, so a failure stops the scene but not
  // the test, which then still compares both pictures.
  auto scene = [](Bench& b) {
    Texture* target = nullptr;
    ASSERT_EQ(b.device->CreateTexture(16, 16, 1, ResourceUsage::RenderTarget, TextureFormat::A8R8G8B8,
                                      MemoryPool::Default, target),
              DeviceResult::Ok);
    // Kept first in textures; the texture TexturedStates makes next is textures[1].
    b.textures.push_back(target);
    Surface* level = nullptr;
    ASSERT_EQ(b.device->GetSurfaceLevel(target, 0, level), DeviceResult::Ok);
    // Drawn into the texture, then the texture drawn on the screen.
    ASSERT_EQ(b.device->SetRenderTarget(level), DeviceResult::Ok);
    ASSERT_EQ(b.device->ColorFill(level, nullptr, 0x80FF0000u), DeviceResult::Ok);
    TexturedStates(b);
    // At (-6, -6) the sprite hangs off the 16 x 16 target, so drawing into a texture is clipped as
    // on the screen.
    Sprite(b, -6, -6);
    ASSERT_EQ(b.device->SetRenderTarget(b.back), DeviceResult::Ok);
    b.device->SetTexture(0, target);
    b.Blend(BlendFactor::SourceAlpha, BlendFactor::InverseSourceAlpha);
    Sprite(b, 8, 8);
    // A part of the screen copied, a fill, and a copy from main memory.
    Rect from{8, 8, 24, 24}, to{40, 8, 56, 24};
    // The same size on both sides, so the copy is pixel for pixel within the back buffer.
    EXPECT_EQ(b.device->StretchRect(b.back, &from, b.back, &to, TextureFilter::Point), DeviceResult::Ok);
    Rect fill{0, 40, 64, 44};
    EXPECT_EQ(b.device->ColorFill(b.back, &fill, 0xFF00FF00u), DeviceResult::Ok);
    Surface* system = nullptr;
    ASSERT_EQ(b.device->CreateOffscreenPlainSurface(64, 48, TextureFormat::X8R8G8B8, MemoryPool::SystemMemory, system),
              DeviceResult::Ok);
    // Copies the back buffer to main memory, which must leave the GPU copy and the picture drawn
    // afterwards unchanged.
    EXPECT_EQ(b.device->GetRenderTargetData(b.back, system), DeviceResult::Ok);
    Surface* plain = nullptr;
    ASSERT_EQ(b.device->GetSurfaceLevel(b.textures[1], 0, plain), DeviceResult::Ok);
    // Only taken and released; a surface level of a plain texture must not disturb either copy.
    b.device->Release(plain);
    b.device->Release(system);
    b.device->Release(level);
    Sprite(b, 30, 26);  // drawn after the transfers: both copies must agree
  };
  Bench cpu(false), gl(true);
  scene(cpu);
  scene(gl);
  EXPECT_EQ(DescribeDeviceDifference(gl.Read(), cpu.Read()), "");
  EXPECT_EQ(platform::gl::GlErrorCount(), errors);
}

TEST(GlDevice, ALostContextIsReportedByPresentAndTheDeviceIsMadeAgain) {
  Bench gl(true);
  auto& device = static_cast<GlGraphicsDevice&>(*gl.device);
  EXPECT_EQ(device.Present(nullptr, nullptr), DeviceResult::Ok);
  // Drops the context as a driver might; the device only learns of it at the next Present.
  device.Lose();
  EXPECT_EQ(device.Present(nullptr, nullptr), DeviceResult::DeviceLost);
  PresentParameters p;
  p.backBufferWidth = kWidth;
  p.backBufferHeight = kHeight;
  // Making the device again with only the size is enough to present once more.
  EXPECT_EQ(device.CreateDevice(p, VertexProcessing::Software), DeviceResult::Ok);
  EXPECT_EQ(device.Present(nullptr, nullptr), DeviceResult::Ok);
}

TEST(GlDevice, ADriverWithoutAContextOffersNoDevice) {
  platform::HeadlessClock clock;
  // Built by hand, since StartEitherDevice expects a device to be made.
  platform::HeadlessWindow window{clock};
  GlGraphicsDevice device(window);
  // The driver is told to offer no context, so nothing can be created.
  device.settings.refuseContext = true;
  EXPECT_FALSE(device.Available());
  EXPECT_FALSE(device.FailureReason().empty());
  EXPECT_EQ(device.CreateDevice(PresentParameters{}, VertexProcessing::Software), DeviceResult::Failed);
  Texture* texture = nullptr;
  EXPECT_NE(device.CreateTexture(16, 16, 1, ResourceUsage::Plain, TextureFormat::A8R8G8B8, MemoryPool::Managed,
                                 texture),
            DeviceResult::Ok);
  // A refused create leaves the out pointer null.
  EXPECT_EQ(texture, nullptr);
}

TEST(GlDevice, CapabilitiesAndNameComeFromTheDriver) {
  Bench gl(true);
  auto& device = static_cast<GlGraphicsDevice&>(*gl.device);
  EXPECT_NE(device.Identifier().description, "");
  // The adapter description is the GL renderer string.
  EXPECT_EQ(device.Identifier().description, device.Renderer());
  // The ES runs of this suite do draw on ES (the driver here offers both).
  EXPECT_EQ(device.Es(), TestsRunOnGlEs());
  // The driver string starts with OpenGL ES exactly on ES runs, and names the version the device
  // reports.
  EXPECT_EQ(device.Identifier().driver.rfind("OpenGL ES", 0) == 0, TestsRunOnGlEs());
  EXPECT_NE(device.Identifier().driver.find(device.Version()), std::string::npos);
  GLint largest = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
  // The device reports GL's own largest texture, capped at 16384.
  EXPECT_EQ(device.Capabilities().maxTextureWidth, std::min(int(largest), 16384));
  // Larger than the driver allows: refused, nothing made.
  Texture* texture = nullptr;
  // One texel wider than the reported limit must be refused and make nothing.
  EXPECT_NE(device.CreateTexture(device.Capabilities().maxTextureWidth + 1, 4, 1, ResourceUsage::Plain,
                                 TextureFormat::A8R8G8B8, MemoryPool::Managed, texture),
            DeviceResult::Ok);
  EXPECT_EQ(texture, nullptr);
}

}  // namespace
}  // namespace qr::testing
