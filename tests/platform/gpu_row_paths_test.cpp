// Triangles and rectangles drawn whole rows at a time (turned sprites, plain colour shapes) give
// exactly the pixels of the per-pixel path. A depth test that always passes sends the same draws
// through the per-pixel path, which serves as the reference.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>

#include "platform/gpu/additive_span.h"
#include "platform/gpu/edge_steps.h"
#include "platform/gpu/filtered_texels.h"
#include "platform/gpu/row_bands.h"
#include "platform/gpu/stepped_texels.h"
#include "platform/gpu/texel_blend_rows.h"
#include "platform/gpu_fixture.h"

namespace qr::testing {
namespace {

class GpuRowPaths : public GpuTest {
 protected:
  // Draws with the current states, then again through the per-pixel path; both pictures.
  template <typename Vertex>
  void DrawBothWays(const std::vector<Vertex>& vertices, uint32_t background, std::vector<uint32_t>* byRows,
                    std::vector<uint32_t>* byPixels) {
    for (bool perPixel : {false, true}) {
      Surface* depth = nullptr;
      if (perPixel) {
        ASSERT_EQ(device.CreateDepthStencilSurface(64, 48, TextureFormat::D16, true, depth), DeviceResult::Ok);
        ASSERT_EQ(device.SetDepthStencilSurface(depth), DeviceResult::Ok);
        device.SetRenderState(RenderState::ZEnable, 1);
        device.SetRenderState(RenderState::ZFunction, uint32_t(CompareFunction::Always));
      }
      Fill(background);
      ASSERT_EQ(Draw(PrimitiveType::TriangleList, int(vertices.size() / 3), vertices), DeviceResult::Ok);
      std::vector<uint32_t>& out = perPixel ? *byPixels : *byRows;
      out.clear();
      for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) out.push_back(Pixel(x, y));
      if (perPixel) {
        device.SetRenderState(RenderState::ZEnable, 0);
        device.SetDepthStencilSurface(nullptr);
        device.Release(depth);
      }
    }
  }

  // 0 none, 1 source alpha over, 2 added by source alpha, 3 added as it is.
  void Blend(int kind) {
    device.SetRenderState(RenderState::AlphaBlendEnable, kind != 0);
    device.SetRenderState(RenderState::SourceBlend,
                          uint32_t(kind == 3 ? BlendFactor::One : BlendFactor::SourceAlpha));
    device.SetRenderState(RenderState::DestinationBlend,
                          uint32_t(kind >= 2 ? BlendFactor::One : BlendFactor::InverseSourceAlpha));
  }
};

// A quad of two triangles turned by angle about (cx, cy), its texture mapped corner to corner.
template <typename Vertex>
std::vector<Vertex> TurnedQuad(float cx, float cy, float half, float angle, Vertex corner) {
  const float c = std::cos(angle) * half, s = std::sin(angle) * half;
  const float dx[4] = {-c + s, c + s, -c - s, c - s}, dy[4] = {-s - c, s - c, -s + c, s + c};
  const float us[4] = {0, 1, 0, 1}, vs[4] = {0, 0, 1, 1};
  std::vector<Vertex> out;
  for (int i : {0, 1, 2, 3, 2, 1}) {
    Vertex v = corner;
    v.x = cx + dx[i];
    v.y = cy + dy[i];
    if constexpr (sizeof(Vertex) == sizeof(SpriteVertex)) {
      v.u = us[i];
      v.v = vs[i];
    }
    out.push_back(v);
  }
  return out;
}

TEST_F(GpuRowPaths, TurnedSpritesMatchThePixelPath) {
  std::vector<uint32_t> texels;
  for (int i = 0; i < 64; ++i)  // alphas from 0 to 255, transparent and opaque texels among them
    texels.push_back(uint32_t(i % 8 == 0 ? 0 : i % 8 == 1 ? 255 : i * 4) << 24 | uint32_t(i * 37 % 256) << 16 |
                     uint32_t(i * 91 % 256) << 8 | uint32_t(255 - i));
  struct Case {
    float cx, cy, half, angle;
    TextureFilter filter;
    TextureAddress address;
    int blend;
    bool test, flat;
    uint32_t diffuse;
  } cases[] = {
      {20.3f, 17.8f, 9.0f, 0.5f, TextureFilter::Point, TextureAddress::Clamp, 1, false, true, 0xFFFFFFFF},
      {31.0f, 24.0f, 14.5f, 2.2f, TextureFilter::Point, TextureAddress::Clamp, 2, false, true, 0xFFFFFFFF},
      {12.7f, 30.1f, 6.0f, 4.0f, TextureFilter::Linear, TextureAddress::Clamp, 1, false, true, 0xFFFFFFFF},
      {40.2f, 20.6f, 20.0f, 0.9f, TextureFilter::Point, TextureAddress::Wrap, 0, true, true, 0xFFFFFFFF},
      {33.3f, 22.2f, 11.0f, 5.5f, TextureFilter::Linear, TextureAddress::Mirror, 2, true, false, 0xFFFFFFFF},
      {25.5f, 20.5f, 16.0f, 3.9f, TextureFilter::Linear, TextureAddress::Clamp, 2, false, true, 0xFFFFFFFF},
      {30.1f, 26.4f, 13.0f, 1.7f, TextureFilter::Point, TextureAddress::Clamp, 3, false, true, 0xFFFFFFFF},
      // Tinted, with the tint's alpha scaling the texel's; cut by the target's edges.
      {2.0f, 3.0f, 12.0f, 1.1f, TextureFilter::Point, TextureAddress::Clamp, 1, false, true, 0x80FF4010},
      {60.0f, 44.0f, 10.0f, 3.3f, TextureFilter::Linear, TextureAddress::Clamp, 1, true, false, 0xC0C08040},
  };
  for (TextureFormat target : {TextureFormat::X8R8G8B8, TextureFormat::A8R8G8B8, TextureFormat::R5G6B5,
                               TextureFormat::X1R5G5B5}) {
    Create(64, 48, target);
    Texture* texture = MakeTexture(8, 8, texels);
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << platform::gpu::FormatName(target) << " " << c.cx << "," << c.cy);
      SpriteStates();
      device.SetRenderState(RenderState::ShadeMode, uint32_t(c.flat ? ShadeMode::Flat : ShadeMode::Gouraud));
      device.SetTextureStageState(0, TextureStageState::ColorOperation, uint32_t(StageOperation::Modulate));
      device.SetTextureStageState(0, TextureStageState::ColorArgument2, stage_argument::kDiffuse);
      device.SetTextureStageState(0, TextureStageState::AlphaOperation, uint32_t(StageOperation::Modulate));
      device.SetTextureStageState(0, TextureStageState::AlphaArgument2, stage_argument::kDiffuse);
      device.SetSamplerState(0, SamplerState::MagFilter, uint32_t(c.filter));
      device.SetSamplerState(0, SamplerState::MinFilter, uint32_t(c.filter));
      device.SetSamplerState(0, SamplerState::AddressU, uint32_t(c.address));
      device.SetSamplerState(0, SamplerState::AddressV, uint32_t(c.address));
      Blend(c.blend);
      device.SetRenderState(RenderState::AlphaTestEnable, c.test);
      device.SetRenderState(RenderState::AlphaReference, 100);
      device.SetRenderState(RenderState::AlphaFunction, uint32_t(CompareFunction::Greater));
      device.SetTexture(0, texture);
      std::vector<uint32_t> byRows, byPixels;
      DrawBothWays(TurnedQuad(c.cx, c.cy, c.half, c.angle, SpriteVertex{0, 0, 0.2f, 1, c.diffuse, 0, 0}),
                   0x80203040, &byRows, &byPixels);
      int differences = 0;
      for (size_t i = 0; i < byRows.size(); ++i) differences += byRows[i] != byPixels[i];
      EXPECT_EQ(differences, 0);
      EXPECT_NE(byRows, std::vector<uint32_t>(byRows.size(), byRows.back())) << "nothing drawn";
    }
    device.SetTexture(0, nullptr);
    device.Release(texture);
    textures.clear();
  }
}

// A big draw shared by two threads, each drawing a band of rows, gives the picture of one
// thread: overlapping translucent and added sprites (whose order matters), key-colour sprites
// drawn 1:1 across the borders of the bands, lone triangles between quads, a quad with a corner
// that is not a number, sprites cut by the target's edges, and rectangles (1:1 and stretched)
// that reach across several bands.
TEST_F(GpuRowPaths, TwoThreadsDrawWhatOneDraws) {
  constexpr int kWidth = 64, kHeight = 96, kSide = 32;
  std::vector<uint32_t> translucent, key;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const uint32_t colour = uint32_t(x * 37 % 256) << 16 | uint32_t(y * 91 % 256) << 8 | 17u;
      translucent.push_back(uint32_t((x * 8 + y * 3) % 256) << 24 | colour);
      const bool inside = (x - 15.5) * (x - 15.5) + (y - 15.5) * (y - 15.5) < 14 * 14;
      key.push_back((inside ? 0xFF000000u : 0u) | colour);
    }
  std::mt19937 random(3);
  std::uniform_real_distribution<float> xs(-8, kWidth + 8), ys(-8, kHeight + 8), halves(2, 14), angles(0, 6.3f);
  std::uniform_int_distribution<int> columns(-16, kWidth - 8), rows(-16, kHeight - 8);
  std::vector<SpriteVertex> vertices;
  for (int i = 0; i < 300; ++i) {
    const auto quad = TurnedQuad(xs(random), ys(random), halves(random), angles(random),
                                 SpriteVertex{0, 0, 0.2f, 1, i % 3 ? 0xFFFFFFFFu : 0xA0FF8040u, 0, 0});
    vertices.insert(vertices.end(), quad.begin(), quad.end() - (i % 11 == 0 ? 3 : 0));  // now and then one half
    const float x = float(columns(random)) - 0.5f, y = float(rows(random)) - 0.5f;
    SpriteQuad(vertices, x, y, x + kSide, y + kSide, 0, 0, 1, 1);  // texels 1:1
    if (i % 25 == 0) SpriteQuad(vertices, 3, 5.0f + float(i % 7), 11, 85, 0, 0, 1, 1);  // stretched, tall
  }
  SpriteQuad(vertices, 10, 10, 20, std::numeric_limits<float>::quiet_NaN(), 0, 0, 1, 1);
  const int count = int(vertices.size() / 3);
  ASSERT_EQ(vertices.size() % 3, 0u);

  // Cut into the most bands, each with only the pieces that reach it, in the list's order.
  platform::gpu::Pipeline whole;
  whole.clip = Rect{0, 0, kWidth, kHeight};
  platform::gpu::RowBands cutter;
  const int bands = cutter.Cut(whole, PrimitiveType::TriangleList, count,
                               reinterpret_cast<const uint8_t*>(vertices.data()), int(sizeof(SpriteVertex)), kSpriteFormat);
  ASSERT_EQ(bands, platform::gpu::RowBands::kMostBands);
  EXPECT_EQ(cutter.BandRows()[0], 0);
  EXPECT_EQ(cutter.BandRows()[bands], kHeight);
  size_t handed = 0;
  for (int i = 0; i < bands; ++i) {
    EXPECT_LT(cutter.BandRows()[i], cutter.BandRows()[i + 1]);
    const std::vector<int>& pieces = cutter.BandPieces(i);
    EXPECT_TRUE(std::is_sorted(pieces.begin(), pieces.end()));
    EXPECT_EQ(std::adjacent_find(pieces.begin(), pieces.end()), pieces.end());
    handed += pieces.size();
  }
  EXPECT_LT(handed, size_t(count) * 2) << "every band walks every piece";

  struct Case {
    const std::vector<uint32_t>* texels;
    int blend;
    bool test;
  } cases[] = {{&translucent, 1, false}, {&translucent, 2, false}, {&key, 1, false}, {&key, 0, true}};
  for (TextureFormat target : {TextureFormat::X8R8G8B8, TextureFormat::A8R8G8B8}) {
    Create(kWidth, kHeight, target);
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << platform::gpu::FormatName(target) << " blend " << c.blend
                                        << (c.texels == &key ? " key" : ""));
      Texture* texture = MakeTexture(kSide, kSide, *c.texels);
      SpriteStates();
      device.SetTextureStageState(0, TextureStageState::ColorOperation, uint32_t(StageOperation::Modulate));
      device.SetTextureStageState(0, TextureStageState::ColorArgument2, stage_argument::kDiffuse);
      device.SetTextureStageState(0, TextureStageState::AlphaOperation, uint32_t(StageOperation::Modulate));
      device.SetTextureStageState(0, TextureStageState::AlphaArgument2, stage_argument::kDiffuse);
      Blend(c.blend);
      device.SetRenderState(RenderState::AlphaTestEnable, c.test);
      device.SetRenderState(RenderState::AlphaReference, 0);
      device.SetRenderState(RenderState::AlphaFunction, uint32_t(CompareFunction::Greater));
      device.SetTexture(0, texture);
      std::vector<uint32_t> pictures[2];
      for (int threads : {1, 2}) {
        device.settings.drawThreads = threads;
        Fill(0x80203040);
        ASSERT_EQ(Draw(PrimitiveType::TriangleList, count, vertices), DeviceResult::Ok);
        for (int y = 0; y < kHeight; ++y)
          for (int x = 0; x < kWidth; ++x) pictures[threads - 1].push_back(Pixel(x, y));
      }
      int differences = 0;
      for (size_t i = 0; i < pictures[0].size(); ++i) differences += pictures[0][i] != pictures[1][i];
      EXPECT_EQ(differences, 0);
      device.SetTexture(0, nullptr);
    }
    for (Texture* texture : textures) device.Release(texture);
    textures.clear();
  }
}

// Sprites whose texels map 1:1 onto the pixels, in every blend the runtime's blend modes set,
// give the per-pixel path's pixels: plain, with a constant alpha and tinted, with and without the
// alpha test, rows of every width (the vector loops' tails), texels of every kind of alpha, and a
// texture of long transparent and opaque runs (drawn run by run).
TEST_F(GpuRowPaths, OneToOneSpritesInEveryBlendMatchThePixelPath) {
  const uint32_t alphas[] = {0, 1, 127, 128, 254, 255, 64, 200, 16, 17};
  std::vector<uint32_t> mixed;  // 37 x 6
  for (uint32_t i = 0; i < 37 * 6; ++i)
    mixed.push_back(alphas[i % 10] << 24 | (i * 37 % 256) << 16 | (i * 91 % 256) << 8 | (255 - i % 256));
  std::vector<uint32_t> runs;  // 48 x 4: 20 transparent, 20 opaque, 8 translucent texels a row
  for (uint32_t i = 0; i < 48 * 4; ++i) {
    const uint32_t x = i % 48;
    runs.push_back((x < 20 ? 0u : x < 40 ? 255u : 0x80u) << 24 | (i * 53 % 256) << 16 | 0xE0u << 8 | (i * 7 % 256));
  }
  struct Mode {
    const char* name;
    BlendFactor source, destination;
    BlendOperation operation;
  } modes[] = {
      {"over", BlendFactor::SourceAlpha, BlendFactor::InverseSourceAlpha, BlendOperation::Add},
      {"add", BlendFactor::SourceAlpha, BlendFactor::One, BlendOperation::Add},
      {"subtract", BlendFactor::SourceAlpha, BlendFactor::One, BlendOperation::ReverseSubtract},
      {"multiply", BlendFactor::Zero, BlendFactor::SourceColor, BlendOperation::Add},
      {"invert", BlendFactor::InverseDestinationColor, BlendFactor::Zero, BlendOperation::Add},
  };
  const int widths[] = {1, 3, 4, 7, 8, 9, 15, 16, 17, 37};
  for (TextureFormat target : {TextureFormat::X8R8G8B8, TextureFormat::A8R8G8B8, TextureFormat::R5G6B5,
                               TextureFormat::X1R5G5B5}) {
    Create(64, 48, target);
    Texture* sprites[2] = {MakeTexture(37, 6, mixed), MakeTexture(48, 4, runs)};
    // The mixed texture: a sprite of each width, the last cut by the right edge; the runs whole.
    std::vector<SpriteVertex> quads[2];
    for (int i = 0; i < 10; ++i) {
      const int w = widths[i], left = i == 9 ? 40 : (i * 7) % 20 + 1, top = i * 4 + 1, texelX = (37 - w) / 2;
      SpriteQuad(quads[0], float(left) - 0.5f, float(top) - 0.5f, float(left + w) - 0.5f, float(top + 3) - 0.5f,
                 float(texelX) / 37, float(i % 3) / 6, float(texelX + w) / 37, float(i % 3 + 3) / 6);
    }
    SpriteQuad(quads[1], 7.5f, 20.5f, 55.5f, 24.5f, 0, 0, 1, 1);
    for (const Mode& mode : modes)
      for (uint32_t diffuse : {0xFFFFFFFFu, 0xC0FFFFFFu, 0x80FF4010u})
        for (bool test : {false, true})
          for (int t = 0; t < 2; ++t) {
            SCOPED_TRACE(::testing::Message() << platform::gpu::FormatName(target) << " " << mode.name << " "
                                              << std::hex << diffuse << " test " << test << " texture " << t);
            SpriteStates();
            device.SetTextureStageState(0, TextureStageState::ColorOperation, uint32_t(StageOperation::Modulate));
            device.SetTextureStageState(0, TextureStageState::ColorArgument2, stage_argument::kDiffuse);
            device.SetTextureStageState(0, TextureStageState::AlphaOperation, uint32_t(StageOperation::Modulate));
            device.SetTextureStageState(0, TextureStageState::AlphaArgument2, stage_argument::kDiffuse);
            device.SetRenderState(RenderState::AlphaBlendEnable, 1);
            device.SetRenderState(RenderState::SourceBlend, uint32_t(mode.source));
            device.SetRenderState(RenderState::DestinationBlend, uint32_t(mode.destination));
            device.SetRenderState(RenderState::BlendOperation, uint32_t(mode.operation));
            device.SetRenderState(RenderState::AlphaTestEnable, test);
            device.SetRenderState(RenderState::AlphaReference, 100);
            device.SetRenderState(RenderState::AlphaFunction, uint32_t(CompareFunction::Greater));
            device.SetTexture(0, sprites[t]);
            std::vector<uint32_t> byRows, byPixels;
            DrawBothWays(quads[t], 0x80A05030, &byRows, &byPixels);
            int differences = 0;
            for (size_t i = 0; i < byRows.size(); ++i) differences += byRows[i] != byPixels[i];
            EXPECT_EQ(differences, 0);
            EXPECT_NE(byRows, std::vector<uint32_t>(byRows.size(), byRows[0])) << "nothing drawn";
          }
    device.SetRenderState(RenderState::BlendOperation, uint32_t(BlendOperation::Add));
    device.SetTexture(0, nullptr);
    for (Texture* texture : sprites) device.Release(texture);
    textures.clear();
  }
}

// A list of one picture's sprites as the runtime writes them, most of them the same sprite again
// elsewhere (found by its bytes and drawn many at a time), with quads among them that differ
// from it in one value only: each gives the per-pixel path's pixels, flat and Gouraud shaded,
// keyed and blended, on every target.
TEST_F(GpuRowPaths, RepeatedSpritesInOneListMatchThePixelPath) {
  std::vector<uint32_t> texels;  // 12 x 8: a key-colour picture, its corners transparent, one row with holes
  for (uint32_t i = 0; i < 12 * 8; ++i) {
    const uint32_t x = i % 12, y = i / 12;
    const bool corner = (x < 2 || x > 9) && (y < 2 || y > 5);
    texels.push_back((corner || (y == 3 && x % 4 == 0) ? 0u : 0xFF000000u) | (i * 37 % 256) << 16 | (i * 91 % 256) << 8 | 9u);
  }
  // The sprite: texels 1..10 x 1..7 of the picture, 9 x 6 pixels.
  const float u0 = 1.0f / 12, v0 = 1.0f / 8, u1 = 10.0f / 12, v1 = 7.0f / 8;
  // Flat shaded, the runtime leaves the colour of the corners that flat shading does not read as
  // they were; Gouraud shaded, every corner has the sprite's colour.
  bool flat = true;
  std::vector<SpriteVertex> list;
  auto sprite = [&](std::vector<SpriteVertex>& out, float x, float y, uint32_t diffuse = 0xFFFFFFFFu) {
    SpriteQuad(out, x - 0.5f, y - 0.5f, x + 8.5f, y + 5.5f, u0, v0, u1, v1, diffuse);
    const size_t first = out.size() - 6;
    out[first + 1].diffuse = out[first + 4].diffuse = flat ? 0x12345678u : diffuse;
    out[first + 2].diffuse = out[first + 5].diffuse = diffuse;
  };
  auto build = [&] {
    list.clear();
    for (int i = 0; i < 70; ++i) sprite(list, float(i * 7 % 53), float(i * 5 % 41));  // more than a gathering
    // Each of these follows the sprite drawn whole, which it would repeat but for one value; each
    // in a place of its own, which nothing drawn later covers.
    const std::function<void()> others[] = {
        [&] { sprite(list, -3, 0); },               // cut by the left edge
        [&] { sprite(list, 58, 45); },              // cut by the right and bottom edges
        [&] { sprite(list, 70, 0); },               // wholly outside
        [&] { sprite(list, 10.25f, 0.0f); },        // a quarter pixel to the right
        [&] { sprite(list, 20, 0, 0xFF80C0FFu); },  // tinted
        [&] {
          sprite(list, 30, 0);
          list[list.size() - 6].u = u0 + 2.0f / 12;  // one corner's texel moved
        },
        [&] {
          sprite(list, 40, 0);
          list[list.size() - 1].z = 0.3f;  // one corner's depth
        },
        [&] {
          sprite(list, 0, 10);
          list[list.size() - 2].x += 2;  // not a rectangle: a corner moved right, or down
        },
        [&] {
          sprite(list, 10, 10);
          list[list.size() - 2].y += 2;
        },
        [&] {
          sprite(list, 20, 10);
          list[list.size() - 5].diffuse = 0xFF00FF00u;  // a corner's colour, read when Gouraud shaded
        },
        [&] {
          sprite(list, 30, 10);
          list[list.size() - 3].v = v1 + 1.0f / 8;  // the bottom edge's texels, on one corner only
        },
        [&] {
          sprite(list, 40, 10);
          list[list.size() - 6].x = std::numeric_limits<float>::quiet_NaN();
        },
    };
    for (const auto& other : others) {
      other();
      sprite(list, 50, 20);
    }
    for (int i = 0; i < 40; ++i) sprite(list, float(i * 7 % 46), float(30 + i % 2 * 8));
  };
  for (TextureFormat target : {TextureFormat::X8R8G8B8, TextureFormat::A8R8G8B8, TextureFormat::R5G6B5}) {
    Create(64, 48, target);
    Texture* picture = MakeTexture(12, 8, texels);
    for (bool shadedFlat : {true, false})
      for (int blend : {0, 1}) {
        flat = shadedFlat;
        build();
        SCOPED_TRACE(::testing::Message() << platform::gpu::FormatName(target) << (flat ? " flat" : " gouraud")
                                          << " blend " << blend);
        SpriteStates();
        device.SetRenderState(RenderState::ShadeMode, uint32_t(flat ? ShadeMode::Flat : ShadeMode::Gouraud));
        device.SetTextureStageState(0, TextureStageState::ColorOperation, uint32_t(StageOperation::Modulate));
        device.SetTextureStageState(0, TextureStageState::ColorArgument2, stage_argument::kDiffuse);
        Blend(blend);
        device.SetRenderState(RenderState::AlphaTestEnable, blend == 0);
        device.SetRenderState(RenderState::AlphaReference, 16);
        device.SetRenderState(RenderState::AlphaFunction, uint32_t(CompareFunction::Greater));
        device.SetTexture(0, picture);
        std::vector<uint32_t> byRows, byPixels;
        DrawBothWays(list, 0x80A05030, &byRows, &byPixels);
        int differences = 0;
        for (size_t i = 0; i < byRows.size(); ++i) differences += byRows[i] != byPixels[i];
        EXPECT_EQ(differences, 0);
      }
    device.SetTexture(0, nullptr);
    device.Release(picture);
    textures.clear();
  }
}

TEST_F(GpuRowPaths, PlainColourShapesMatchThePixelPath) {
  struct Case {
    bool turned;  // else an axis-aligned rectangle of two triangles
    uint32_t colour;
    int blend;
    bool test;
  } cases[] = {
      {false, 0xFF40C020, 0, false},
      {false, 0x80FF8000, 1, false},  // translucent over
      {false, 0x60305070, 2, false},  // additive, saturating in places
      {false, 0x60305070, 3, false},
      {false, 0x40FFFFFF, 0, true},   // fails the test: nothing drawn
      {true, 0xFF40C020, 0, false},
      {true, 0x80FF8000, 1, false},
      {true, 0xC0305070, 2, true},
  };
  for (TextureFormat target : {TextureFormat::X8R8G8B8, TextureFormat::A8R8G8B8, TextureFormat::R5G6B5}) {
    Create(64, 48, target);
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << platform::gpu::FormatName(target) << " " << std::hex << c.colour);
      ColourStates();
      Blend(c.blend);
      device.SetRenderState(RenderState::AlphaTestEnable, c.test);
      device.SetRenderState(RenderState::AlphaReference, 100);
      device.SetRenderState(RenderState::AlphaFunction, uint32_t(CompareFunction::Greater));
      std::vector<ColourVertex> vertices;
      if (c.turned) {
        vertices = TurnedQuad(30.4f, 22.7f, 15.0f, 0.7f, ColourVertex{0, 0, 0.2f, 1, c.colour});
      } else {
        // Cut by the left and bottom edges of the target.
        const float l = -4.5f, t = 20.5f, r = 40.5f, b = 60.5f;
        const float xs[6] = {l, r, l, r, l, r}, ys[6] = {t, t, b, b, b, t};
        for (int i = 0; i < 6; ++i) vertices.push_back({xs[i], ys[i], 0.2f, 1, c.colour});
      }
      std::vector<uint32_t> byRows, byPixels;
      DrawBothWays(vertices, 0xFFA0B0C0, &byRows, &byPixels);
      int differences = 0;
      for (size_t i = 0; i < byRows.size(); ++i) differences += byRows[i] != byPixels[i];
      EXPECT_EQ(differences, 0);
      const bool drawn = byRows != std::vector<uint32_t>(byRows.size(), byRows[0]);
      EXPECT_EQ(drawn, !c.test || (c.colour >> 24) > 100);
    }
  }
}


// The fast texel lookups of a row give what summing its coordinates one pixel after another
// gives, on rows that start near texel edges, cross zero, step backwards, or are not numbers.
TEST(SteppedTexels, EveryFormMatchesTheSumsInOrder) {
  using platform::gpu::SteppedInstructions;
  std::vector<uint32_t> pixels(20 * 12);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint32_t(i * 2654435761u);
  const platform::gpu::TexelView view{pixels.data(), 20, 12, nullptr};
  struct Row {
    double u, du, v, dv;
  } rows[] = {
      {0.0, 1.0 / 20, 0.0, 1.0 / 12},            // every step lands on a texel edge
      {0.1, 1.0 / 60, 0.95, -1.0 / 36},          // edges every third pixel, v falling
      {-0.3, 0.0371, 1.2, -0.0613},              // from outside the texture, through zero
      {0.5, 1e-17, 0.5, -1e-17},                 // steps below the precision of the start
      {1.0 / 3, 1.0 / 3, 0.25, 0.0},             // sums that round differently in order
      {1e300, 1e300, -1e300, 1e300},             // overflow on the way
      {std::nan(""), 0.1, 0.2, 0.1},             // not a number
      {0.2, std::numeric_limits<double>::infinity(), 0.2, 0.0},
  };
  std::mt19937 random(5);
  std::uniform_real_distribution<double> starts(-0.2, 1.2), steps(-0.08, 0.08);
  std::vector<Row> all(std::begin(rows), std::end(rows));
  std::uniform_int_distribution<int> edges(1, 19), counts(1, 40);
  for (int i = 0; i < 400; ++i) {
    // Starts exactly on texel edges, as a quarter turn or a doubled sprite gives them.
    const double edge = double(int(starts(random) * 20)) / 20;
    all.push_back({i % 2 ? edge : starts(random), steps(random), starts(random), steps(random)});
    // A row whose n-th sum comes within a few units of the last place of the value halfway
    // between the last float left of a texel edge and the first right of it: there the order of
    // the additions decides the texel.
    float right = float(edges(random)) / 20;
    const int k = int(std::lround(right * 20));
    while (std::nextafter(right, 0.0f) * 20.0f >= float(k)) right = std::nextafter(right, 0.0f);
    while (right * 20.0f < float(k)) right = std::nextafter(right, 2.0f);
    const double halfway = (double(std::nextafter(right, 0.0f)) + double(right)) / 2;
    const double start = starts(random);
    all.push_back({start, (halfway - start) / counts(random), halfway, 0.0});
  }
  for (const Row& r : all)
    for (int count : {0, 1, 3, 4, 7, 8, 9, 17, 40, 100}) {
      SCOPED_TRACE(::testing::Message() << r.u << " " << r.du << " " << r.v << " " << r.dv << " x" << count);
      std::vector<uint32_t> expected(size_t(count) + 1, 7), got(size_t(count) + 1, 7);
      platform::gpu::SteppedNearestTexelsInOrder(view, r.u, r.du, r.v, r.dv, count, expected.data());
      for (SteppedInstructions set : {SteppedInstructions::Plain, SteppedInstructions::Avx2}) {
        std::fill(got.begin(), got.end(), 7u);
        if (!platform::gpu::SteppedNearestTexelsWith(set, view, r.u, r.du, r.v, r.dv, count, got.data())) continue;
        EXPECT_EQ(got, expected) << "instruction set " << int(set);  // the last entry is left alone
      }
    }
}

// The bilinear samples of a row give what sampling pixel by pixel gives, with the coordinates
// summed in order: rows inside the texture, across its edges, exactly on texel centres
// and halfway between (weights 0 and 256), far outside, and not numbers; clamped, wrapped and
// mirrored.
TEST(BilinearTexels, EveryFormMatchesThePixelBySampling) {
  using platform::gpu::FilteredInstructions;
  std::vector<uint32_t> pixels(13 * 7);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint32_t(i * 2654435761u);
  platform::gpu::StageSetup stage;
  stage.view = platform::gpu::TexelView{pixels.data(), 13, 7, nullptr};
  stage.magFilter = stage.minFilter = TextureFilter::Linear;
  struct Row {
    double u, du, v, dv;
  } rows[] = {
      {0.5 / 13, 1.0 / 13, 0.5 / 7, 0.0},       // on texel centres: one texel each
      {0.0, 0.5 / 13, 1.0 / 7, 0.25 / 7},       // halfway between centres, and on edges
      {-0.4, 0.043, 1.3, -0.071},               // from outside, across the texture, out again
      {0.3, 1e-17, 0.6, -1e-17},                // steps below the precision of the start
      {0.999 / 13, 1.0 / 1024, 0.5, 1.0 / 4096},  // weights near 256
      {0.2 / 13, 1e-4, 0.3, 1e-4},              // along the left edge: the texels left of it clamped
      {12.8 / 13, 1e-4, 0.3, -1e-4},            // along the right edge
      {0.4, 1e-4, 0.2 / 7, 1e-4},               // along the top edge
      {0.4, -1e-4, 6.8 / 7, 1e-4},              // along the bottom edge
      {-1e6, 3e5, 1e7, -2e6},                   // far outside, through ordinary values
      {1e300, 1e300, -1e300, 1e300},            // overflow on the way
      {std::nan(""), 0.1, 0.2, 0.1},
      {0.2, std::numeric_limits<double>::infinity(), 0.2, 0.0},
  };
  std::mt19937 random(20);
  std::uniform_real_distribution<double> starts(-0.3, 1.3), steps(-0.05, 0.05);
  std::vector<Row> all(std::begin(rows), std::end(rows));
  for (int i = 0; i < 300; ++i) all.push_back({starts(random), steps(random), starts(random), steps(random)});
  const TextureAddress modes[][2] = {{TextureAddress::Clamp, TextureAddress::Clamp},
                                     {TextureAddress::Wrap, TextureAddress::Mirror},
                                     {TextureAddress::Mirror, TextureAddress::Wrap}};
  for (const auto& mode : modes)
    for (const Row& r : all)
      for (int count : {0, 1, 5, 40}) {
        SCOPED_TRACE(::testing::Message() << r.u << " " << r.du << " " << r.v << " " << r.dv << " x" << count
                                          << " address " << int(mode[0]) << "," << int(mode[1]));
        stage.addressU = mode[0];
        stage.addressV = mode[1];
        std::vector<uint32_t> expected(size_t(count) + 1, 7), got(size_t(count) + 1, 7);
        double u = r.u, v = r.v;
        for (int i = 0; i < count; ++i, u += r.du, v += r.dv)
          expected[size_t(i)] = platform::gpu::SampleStage(stage, float(u), float(v));
        for (FilteredInstructions set :
             {FilteredInstructions::Plain, FilteredInstructions::Sse2, FilteredInstructions::Avx2}) {
          std::fill(got.begin(), got.end(), 7u);
          if (!platform::gpu::BilinearTexelsWith(set, stage, r.u, r.du, r.v, r.dv, count, got.data())) continue;
          EXPECT_EQ(got, expected) << "instruction set " << int(set);  // the last entry is left alone
        }
      }
  // Other filters are left to the caller.
  uint32_t texel = 7;
  stage.magFilter = stage.minFilter = TextureFilter::Point;
  EXPECT_FALSE(platform::gpu::BilinearTexels(stage, 0.5, 0.1, 0.5, 0.1, 1, &texel));
  EXPECT_EQ(texel, 7u);
}


// The rows of an area whose coordinates are planes over it, found with one proof for the whole
// area, give what summing each row's coordinates in order gives; the proof settles nearly every
// row of a turned sprite, refuses rows that leave the area, and never settles a row wrongly: not
// even on planes that bring a pixel within a few units of the last place of a texel's edge. Rows
// fetched and blended in one pass draw those texels or, unproven, nothing.
TEST(SteppedTexels, AreaRowsMatchTheSumsInOrder) {
  using platform::gpu::CoordinatePlane;
  using platform::gpu::SteppedInstructions;
  std::vector<uint32_t> pixels(20 * 12);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint32_t(i * 2654435761u);
  const platform::gpu::TexelView view{pixels.data(), 20, 12, nullptr};
  std::mt19937 random(9);
  std::uniform_real_distribution<double> unit(0, 1), angles(0, 6.2832), scales(0.3, 3);
  std::uniform_int_distribution<int> corners(-300, 900);
  int rows = 0, proven[2] = {}, fusedProven = 0;
  for (int area = 0; area < 300; ++area) {
    // A sprite of the texture turned and scaled, centred on the area around it (its coordinates
    // run a little past 0 and 1 at the area's corners).
    const double angle = angles(random), scale = scales(random);
    const int side = 1 + int(24 * scale), left = corners(random), top = corners(random);
    const int right = left + side, bottom = top + side;
    const double cx = (left + right) / 2.0, cy = (top + bottom) / 2.0;
    const double ux = std::cos(angle) / (20 * scale), uy = std::sin(angle) / (20 * scale);
    const double vx = -std::sin(angle) / (12 * scale), vy = std::cos(angle) / (12 * scale);
    CoordinatePlane u{0.5 - ux * cx - uy * cy, ux, uy}, v{0.5 - vx * cx - vy * cy, vx, vy};
    const bool edgeCase = area % 3 == 0;
    if (edgeCase) {
      // One pixel's u a hair from the reference's decision between two texels.
      float edge = float(1 + area % 19) / 20;
      const int k = int(std::lround(edge * 20));
      while (std::nextafter(edge, 0.0f) * 20.0f >= float(k)) edge = std::nextafter(edge, 0.0f);
      while (edge * 20.0f < float(k)) edge = std::nextafter(edge, 2.0f);
      const double halfway = (double(std::nextafter(edge, 0.0f)) + double(edge)) / 2;
      const int px = left + side / 2, py = top + area % (side + 1);
      u.c = halfway - u.x * px - u.y * py;
    }
    platform::gpu::FixedTexels fixed;
    ASSERT_TRUE(fixed.Prepare(view, u, v, left, top, right, bottom));
    for (int y = top; y <= bottom; ++y) {
      const int from = left + (y - top) * 7 % (side + 1), count = right - from + 1;
      SCOPED_TRACE(::testing::Message() << "area " << area << " row " << y << " from " << from);
      std::vector<uint32_t> expected(size_t(count) + 1, 7), got(size_t(count) + 1, 7);
      platform::gpu::SteppedNearestTexelsInOrder(view, u.c + u.x * double(from) + u.y * double(y), u.x,
                                                 v.c + v.x * double(from) + v.y * double(y), v.x, count,
                                                 expected.data());
      for (SteppedInstructions set : {SteppedInstructions::Plain, SteppedInstructions::Avx2}) {
        std::fill(got.begin(), got.end(), 7u);
        if (!platform::gpu::FixedRowWith(set, fixed, from, y, count, got.data())) continue;
        proven[int(set)] += !edgeCase;
        EXPECT_EQ(got, expected) << "instruction set " << int(set);  // the last entry is left alone
      }
      // Fetched and added onto pixels in one pass: the texels of the sums in order, or nothing.
      if (platform::gpu::HasTexelBlendRows()) {
        std::vector<uint32_t> before(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) before[size_t(i)] = uint32_t(i * 40503u + y);
        std::vector<uint32_t> added = before;
        platform::gpu::AddByAlphaRow(expected.data(), reinterpret_cast<uint8_t*>(added.data()), count, false);
        std::vector<uint32_t> fused = before;
        const bool drawn = platform::gpu::BlendTexelRow(fixed, platform::gpu::TexelBlend::AddByAlpha, false, from, y,
                                                        count, reinterpret_cast<uint8_t*>(fused.data()));
        EXPECT_EQ(fused, drawn ? added : before);
        fusedProven += drawn && !edgeCase;
      }
      rows += !edgeCase;
      uint32_t spare[128];
      EXPECT_FALSE(fixed.Row(from, y, count + 1, spare)) << "a row past the area";
      EXPECT_FALSE(fixed.Row(left - 1, y, 1, spare));
    }
    uint32_t spare[4];
    EXPECT_FALSE(fixed.Row(left, bottom + 1, 1, spare)) << "a row below the area";
  }
  EXPECT_GT(proven[0], rows * 98 / 100);
  if (__builtin_cpu_supports("avx2")) {
    EXPECT_EQ(proven[1], proven[0]);
    EXPECT_EQ(fusedProven, proven[0]);
  }
}


// An edge's quotients found through double precision are the exact floors, at the ends of the
// range where that holds and past them (where the integer division takes over).
TEST(EdgeSteps, QuotientsThroughDoublesAreExactFloors) {
  constexpr int64_t kTop = int64_t(1) << 52;
  struct Case {
    int64_t a, b;
  } cases[] = {{0, 1},          {-1, 1},       {7, 2},           {-7, 2},          {-8, 2},
               {kTop - 1, 3},   {-kTop + 1, 3}, {kTop - 1, kTop - 1}, {-kTop + 1, kTop - 1},
               {kTop, 3},       {-kTop, 3},    {kTop * 8 + 5, 7}, {-kTop * 8 - 5, 7}, {5, kTop * 4}};
  std::vector<Case> all(std::begin(cases), std::end(cases));
  std::mt19937_64 random(13);
  for (int i = 0; i < 20000; ++i) {
    // Numerators and divisors of every size, many near multiples of each other.
    const int64_t b = int64_t(random() >> (12 + random() % 50)) + 1;
    int64_t a = int64_t(random() >> (12 + random() % 52)) * (i % 2 ? 1 : -1);
    if (i % 3 == 0) a = (a / b) * b + int64_t(random() % 3) - 1;
    all.push_back({a, b});
  }
  for (const Case& c : all) {
    // The reference: the quotient towards zero, one less when a remainder is left below zero.
    const int64_t q = c.a / c.b, expected = (c.a % c.b != 0 && c.a < 0) ? q - 1 : q;
    EXPECT_EQ(platform::gpu::FloorDivideVarying(c.a, c.b), expected) << c.a << " / " << c.b;
  }
}

}  // namespace
}  // namespace qr::testing
