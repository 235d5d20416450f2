// Many sprites in one draw call: the rectangle path remembers how the last quad mapped onto its
// texels and reuses it for the next of the same size, place within the pixel and coordinates.
// Each batch must draw exactly what its quads draw one call at a time.
#include "platform/gpu_fixture.h"

namespace qr::testing {
namespace {

class GpuSpriteBatch : public GpuTest {
 protected:
  // The back buffer's bytes, row by row: unused bits count too.
  std::vector<uint8_t> Bytes() {
    auto* surface = dynamic_cast<platform::gpu::CpuSurface*>(backBuffer);
    const size_t rowBytes = size_t(64) * size_t(platform::gpu::Info(surface->Format()).bytesPerPixel);
    std::vector<uint8_t> bytes;
    for (int y = 0; y < 48; ++y) bytes.insert(bytes.end(), surface->Row(y), surface->Row(y) + rowBytes);
    return bytes;
  }
};

TEST_F(GpuSpriteBatch, QuadsInOneCallDrawWhatEachDrawsAlone) {
  // A 16 x 16 texture: opaque colours with a transparent corner and a soft band.
  std::vector<uint32_t> texels(16 * 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const uint32_t alpha = x + y < 6 ? 0 : y == 8 ? 0x80 : 0xFF;
      texels[size_t(y) * 16 + size_t(x)] = alpha << 24 | uint32_t(x * 15) << 16 | uint32_t(y * 15) << 8 | 0x33;
    }
  // Place (pixels, the quad's left-top edge) and texel rectangle of each quad: repeats of one
  // sprite, one cut by the viewport, one between pixels, one of another part of the texture, one
  // of another size, and the first again.
  struct Quad {
    float x, y;
    int u0, v0, w, h;
  } quads[] = {{4, 4, 0, 0, 8, 8},  {20, 4, 0, 0, 8, 8},   {-3, 10, 0, 0, 8, 8}, {30.25f, 20, 0, 0, 8, 8},
               {40, 30, 0, 0, 8, 8}, {10, 30, 8, 8, 8, 8}, {50, 2, 8, 8, 8, 8},  {44, 10, 4, 0, 12, 16},
               {4, 36, 0, 0, 8, 8},  {58, 40, 0, 0, 8, 8}};
  auto vertices = [&](const Quad& q, std::vector<SpriteVertex>& out) {
    SpriteQuad(out, q.x - 0.5f, q.y - 0.5f, q.x + float(q.w) - 0.5f, q.y + float(q.h) - 0.5f, q.u0 / 16.0f,
               q.v0 / 16.0f, float(q.u0 + q.w) / 16.0f, float(q.v0 + q.h) / 16.0f);
  };
  struct Case {
    bool test, blend;
    uint32_t reference;
  } cases[] = {{true, false, 16}, {false, true, 0}, {false, false, 0}, {true, true, 100}};
  for (TextureFormat format : {TextureFormat::X8R8G8B8, TextureFormat::R5G6B5}) {
    Create(64, 48, format);
    Texture* texture = MakeTexture(16, 16, texels);
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << platform::gpu::FormatName(format) << " test " << c.test << " blend " << c.blend);
      auto states = [&] {
        SpriteStates();
        device.SetTexture(0, texture);
        device.SetRenderState(RenderState::AlphaBlendEnable, c.blend);
        device.SetRenderState(RenderState::SourceBlend, uint32_t(BlendFactor::SourceAlpha));
        device.SetRenderState(RenderState::DestinationBlend, uint32_t(BlendFactor::InverseSourceAlpha));
        device.SetRenderState(RenderState::AlphaTestEnable, c.test);
        device.SetRenderState(RenderState::AlphaReference, c.reference);
        device.SetRenderState(RenderState::AlphaFunction, uint32_t(CompareFunction::Greater));
      };
      Viewport cut{0, 0, 64, 46, 0, 1};  // the last quad crosses its bottom edge
      device.SetViewport(cut);
      Fill(0xFF405060);
      states();
      for (const Quad& q : quads) {
        std::vector<SpriteVertex> one;
        vertices(q, one);
        ASSERT_EQ(Draw(PrimitiveType::TriangleList, 2, one), DeviceResult::Ok);
      }
      const std::vector<uint8_t> alone = Bytes();

      Fill(0xFF405060);
      states();
      std::vector<SpriteVertex> all;
      for (const Quad& q : quads) vertices(q, all);
      ASSERT_EQ(Draw(PrimitiveType::TriangleList, int(all.size() / 3), all), DeviceResult::Ok);
      const std::vector<uint8_t> batched = Bytes();
      for (size_t i = 0; i < alone.size(); ++i)
        ASSERT_EQ(batched[i], alone[i]) << "byte " << i;
    }
    for (Texture* t : textures) device.Release(t);
    textures.clear();
  }
}

}  // namespace
}  // namespace qr::testing
