// The rows of 1:1 rectangles: every vector span against the plain loop on random data, the runs
// of transparent and opaque texels a texture yields, and sprites drawn along those runs against
// the same sprites drawn as triangles.
#include <algorithm>
#include <random>

#include "platform/gpu/plain_fill.h"
#include "platform/gpu/spans.h"
#include "platform/gpu_fixture.h"

namespace qr::testing {
namespace {

using platform::gpu::RunKind;
using platform::gpu::SpanCase;
using platform::gpu::SpanFunction;
using platform::gpu::SpanInstructions;

// Alphas a sprite has: mostly 0 and 255, some in between, so every lane meets every kind.
uint32_t RandomTexel(std::mt19937& random) {
  const uint32_t colour = random() & 0x00FFFFFFu;
  switch (random() % 4) {
    case 0: return colour;
    case 1: return 0xFF000000u | colour;
    default: return (random() & 0xFF000000u) | colour;
  }
}

TEST(GpuSpans, EveryVectorSpanMatchesThePlainLoop) {
  std::mt19937 random(2024);
  platform::gpu::Pipeline p;
  int compared = 0;
  for (SpanInstructions set : {SpanInstructions::Sse2, SpanInstructions::Avx2}) {
    if (set == SpanInstructions::Avx2 && !platform::gpu::HasAvx2Spans()) continue;
    for (int colour : {0, 1, 3})
      for (int test : {0, 1})
        for (int blend : {0, 1})
          for (int target : {0, 1}) {
            const SpanCase c{colour, test, blend, target};
            if (colour == 0 && test == 0 && blend == 0) continue;  // a memcpy in every set
            const SpanFunction vector = platform::gpu::SpanFor(set, c);
            const SpanFunction plain = platform::gpu::SpanFor(SpanInstructions::Plain, c);
            ASSERT_NE(vector, nullptr) << colour << test << blend << target;
            ASSERT_NE(plain, nullptr);
            for (int width = 1; width <= 70; ++width)
              for (int sourceShift = 0; sourceShift < 8; ++sourceShift)
                for (int targetShift = 0; targetShift < 8; ++targetShift) {
                  // One to three rows, each with room past its end: words there show a span
                  // that writes outside its pixels.
                  const int rows = 1 + (width + sourceShift) % 3;
                  const size_t sourceStep = size_t(width) + 9, targetStep = size_t(width) + 11;
                  std::vector<uint32_t> source(sourceStep * size_t(rows) + 8), before(targetStep * size_t(rows) + 8);
                  for (uint32_t& t : source) t = RandomTexel(random);
                  for (uint32_t& t : before) t = random();
                  platform::gpu::SpanRows r;
                  r.source = source.data() + sourceShift;
                  r.sourceStep = sourceStep;
                  r.targetStep = targetStep * 4;
                  r.width = width;
                  r.rows = rows;
                  r.diffuse = random();
                  r.constantAlpha = (colour == 3 && random() % 2) ? 0xFF000000u : random() & 0xFF000000u;
                  p.alphaAbove = int(random() % 257) - 1;
                  std::vector<uint32_t> expected = before, actual = before;
                  r.target = reinterpret_cast<uint8_t*>(expected.data() + targetShift);
                  plain(p, r);
                  r.target = reinterpret_cast<uint8_t*>(actual.data() + targetShift);
                  vector(p, r);
                  if (expected != actual) {
                    ADD_FAILURE() << "set " << int(set) << " colour " << colour << " test " << test << " blend "
                                  << blend << " target " << target << " width " << width << " shifts "
                                  << sourceShift << "," << targetShift << " alpha above " << p.alphaAbove;
                    return;
                  }
                  ++compared;
                }
          }
  }
  EXPECT_GT(compared, 0);
}

// Key-colour rows: transparent texels but for one stretch of opaque ones (found whole, cut by the
// edges, empty), and rows that are not so (two stretches, another alpha).
TEST(GpuSpans, OpaqueStretchesOfKeyColourRows) {
  const uint32_t o = 0xFF102030u, t = 0x00405060u, m = 0x80FFFFFFu;
  const std::vector<uint32_t> rows = {t, o, o, t, t,  // a stretch inside
                                      o, o, o, t, t,  // from the left edge
                                      t, t, t, o, o,  // to the right edge
                                      o, o, o, o, o,  // the whole row
                                      t, t, t, t, t,  // none at all
                                      o, t, o, t, t,  // two
                                      t, o, m, o, t}; // another alpha
  std::vector<platform::gpu::TexelStretch> stretches;
  ASSERT_TRUE(platform::gpu::FindOpaqueStretches(rows.data(), 5, 7, stretches));
  const std::pair<int, int> expected[] = {{1, 3}, {0, 3}, {3, 5}, {0, 5}, {0, 0}, {-1, -1}, {-1, -1}};
  ASSERT_EQ(stretches.size(), 7u);
  for (int y = 0; y < 7; ++y) {
    EXPECT_EQ(stretches[size_t(y)].first, expected[y].first) << "row " << y;
    EXPECT_EQ(stretches[size_t(y)].end, expected[y].second) << "row " << y;
  }
  EXPECT_FALSE(platform::gpu::FindOpaqueStretches(rows.data() + 25, 5, 2, stretches));
}

// Sprites drawn many to a call, in every instruction set, give the plain span's pixels drawn a
// sprite at a time, in order (overlapping sprites included): texels tested one by one, and
// key-colour texels copied by their stretches, the sprite's columns cutting the stretches.
TEST(GpuSpans, SpritesManyToACallMatchThePlainSpan) {
  std::mt19937 random(7);
  constexpr int kTexWidth = 40, kTexHeight = 12;
  std::vector<uint32_t> key(size_t(kTexWidth) * kTexHeight);
  for (int y = 0; y < kTexHeight; ++y) {
    // Stretches of every length from none to the whole row; two rows of other alphas.
    const int first = (y * 7) % 19, end = std::min(kTexWidth, first + y * 4);
    for (int x = 0; x < kTexWidth; ++x) {
      uint32_t alpha = x >= first && x < end ? 255u : 0u;
      if (y == 4 && x == 20) alpha = 0;     // two stretches
      if (y == 9 && x == 30) alpha = 128;  // another alpha
      key[size_t(y) * kTexWidth + size_t(x)] = alpha << 24 | (random() & 0x00FFFFFFu);
    }
  }
  std::vector<platform::gpu::TexelStretch> stretches;
  ASSERT_TRUE(platform::gpu::FindOpaqueStretches(key.data(), kTexWidth, kTexHeight, stretches));
  platform::gpu::Pipeline p;
  p.alphaAbove = 16;
  int compared = 0;
  for (SpanInstructions set : {SpanInstructions::Sse2, SpanInstructions::Avx2}) {
    if (set == SpanInstructions::Avx2 && !platform::gpu::HasAvx2Spans()) continue;
    for (int target : {0, 1})
      for (bool byStretches : {false, true})
        for (int colour : {0, 1, 3}) {
          if (byStretches && colour != 0) continue;
          const SpanCase c{colour, 1, 0, target};
          const platform::gpu::SpanSpritesFunction many =
              byStretches ? platform::gpu::StretchSpritesFor(set, target) : platform::gpu::SpanSpritesFor(set, c);
          const SpanFunction plain = platform::gpu::SpanFor(SpanInstructions::Plain, c);
          ASSERT_NE(many, nullptr);
          for (int texelX = 0; texelX < 12; texelX += 5)
            for (int width : {1, 3, 4, 7, 8, 9, 17, 28}) {
              const int texelY = texelX % 3, rows = kTexHeight - texelY;
              constexpr size_t kTargetStep = 64;
              std::vector<uint32_t> expected(kTargetStep * 40), actual;
              for (uint32_t& w : expected) w = random();
              actual = expected;
              platform::gpu::SpanRows r;
              r.source = key.data() + size_t(texelY) * kTexWidth + size_t(texelX);
              r.sourceStep = kTexWidth;
              r.targetStep = kTargetStep * 4;
              r.width = width;
              r.rows = rows;
              r.diffuse = 0xFF80C040u;
              r.constantAlpha = 0xFF000000u;
              r.stretches = stretches.data() + texelY;
              r.texelX = texelX;
              uint8_t* places[12];
              for (uint8_t*& place : places) {
                const size_t at = random() % (kTargetStep - size_t(width)) + (random() % (40 - size_t(rows))) * kTargetStep;
                place = reinterpret_cast<uint8_t*>(actual.data() + at);
                platform::gpu::SpanRows one = r;
                one.target = reinterpret_cast<uint8_t*>(expected.data() + at);
                plain(p, one);
              }
              many(p, r, places, 12);
              if (expected != actual) {
                ADD_FAILURE() << "set " << int(set) << " target " << target << " stretches " << byStretches
                              << " colour " << colour << " texel " << texelX << " width " << width;
                return;
              }
              ++compared;
            }
        }
  }
  EXPECT_GT(compared, 0);
}

// Each blend with loops of its own, in every instruction set, gives what Blend gives for the
// pipeline's factors and operation, pixel by pixel (the span of any blend): texels of every
// kind of alpha and colour, widths through the vector loops' tails, every target.
TEST(GpuSpans, EveryBlendKindMatchesTheGeneralBlend) {
  struct Mode {
    int kind;
    BlendFactor source, destination;
    BlendOperation operation;
  } modes[] = {
      {platform::gpu::kSpanOver, BlendFactor::SourceAlpha, BlendFactor::InverseSourceAlpha, BlendOperation::Add},
      {platform::gpu::kSpanAdd, BlendFactor::SourceAlpha, BlendFactor::One, BlendOperation::Add},
      {platform::gpu::kSpanSubtract, BlendFactor::SourceAlpha, BlendFactor::One, BlendOperation::ReverseSubtract},
      {platform::gpu::kSpanMultiply, BlendFactor::Zero, BlendFactor::SourceColor, BlendOperation::Add},
      {platform::gpu::kSpanInvert, BlendFactor::InverseDestinationColor, BlendFactor::Zero, BlendOperation::Add},
  };
  std::mt19937 random(26);
  platform::gpu::Pipeline p;
  p.blend = true;
  for (const Mode& mode : modes) {
    p.source = mode.source;
    p.destination = mode.destination;
    p.operation = mode.operation;
    ASSERT_EQ(platform::gpu::SpanBlendKind(p), mode.kind);
    for (SpanInstructions set : {SpanInstructions::Plain, SpanInstructions::Sse2, SpanInstructions::Avx2})
      for (int colour : {0, 1, 3})
        for (int test : {0, 1})
          for (int target = 0; target < 4; ++target) {
            const SpanFunction span = platform::gpu::SpanFor(set, SpanCase{colour, test, mode.kind, target});
            const SpanFunction general =
                platform::gpu::SpanFor(SpanInstructions::Plain, SpanCase{colour, test, platform::gpu::kSpanAny, target});
            ASSERT_NE(general, nullptr);
            if (!span) {
              // Only the vector sets leave cases out: the 16-bit targets, or a processor without AVX2.
              EXPECT_TRUE(set != SpanInstructions::Plain && (target > 1 || set == SpanInstructions::Avx2));
              continue;
            }
            const size_t pixelBytes = target <= 1 ? 4 : 2;
            for (int width : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 64}) {
              const int rows = 2;
              const size_t sourceStep = size_t(width) + 3, targetStep = (size_t(width) + 5) * pixelBytes;
              std::vector<uint32_t> source(sourceStep * rows);
              std::vector<uint8_t> before(targetStep * rows + 16);
              for (uint32_t& t : source) t = RandomTexel(random);
              for (uint8_t& b : before) b = uint8_t(random());
              platform::gpu::SpanRows r;
              r.source = source.data();
              r.sourceStep = sourceStep;
              r.targetStep = targetStep;
              r.width = width;
              r.rows = rows;
              r.diffuse = random();
              r.constantAlpha = random() % 3 == 0 ? 0xFF000000u : random() & 0xFF000000u;
              p.alphaAbove = int(random() % 257) - 1;
              std::vector<uint8_t> expected = before, actual = before;
              r.target = expected.data();
              general(p, r);
              r.target = actual.data();
              span(p, r);
              if (expected != actual) {
                ADD_FAILURE() << "set " << int(set) << " colour " << colour << " test " << test << " blend "
                              << mode.kind << " target " << target << " width " << width;
                return;
              }
            }
          }
  }
}

TEST(GpuSpans, CasesWithoutAVectorLoopHaveNone) {
  for (SpanCase c : {SpanCase{0, 0, 0, 0}, SpanCase{2, 0, 0, 0}, SpanCase{0, 2, 0, 0}, SpanCase{0, 0, 2, 1},
                     SpanCase{0, 1, 1, 2}, SpanCase{3, 0, 1, 3}}) {
    EXPECT_EQ(platform::gpu::SpanFor(SpanInstructions::Sse2, c), nullptr);
    EXPECT_EQ(platform::gpu::SpanFor(SpanInstructions::Avx2, c), nullptr);
    EXPECT_NE(platform::gpu::BestSpan(c), nullptr);
  }
  EXPECT_EQ(platform::gpu::SpanFor(SpanInstructions::Plain, SpanCase{4, 0, 0, 0}), nullptr);
}

TEST(GpuSpans, RunsOfTransparentAndOpaqueTexels) {
  using platform::gpu::TexelRun;
  constexpr uint32_t T = 0x00123456, O = 0xFF654321, M = 0x80808080;
  // Row 0: a key-colour edge (short runs kept whole); row 1: short runs beside mixed texels join
  // them, long ones stay; row 2: all mixed.
  auto row = [](std::initializer_list<std::pair<int, uint32_t>> pieces) {
    std::vector<uint32_t> out;
    for (auto [count, texel] : pieces) out.insert(out.end(), size_t(count), texel);
    return out;
  };
  const std::vector<uint32_t> rows[] = {
      row({{2, T}, {61, O}, {1, T}}),
      row({{2, T}, {1, M}, {3, O}, {1, M}, {57, O}}),
      row({{64, M}}),
  };
  std::vector<uint32_t> texels;
  for (const auto& r : rows) texels.insert(texels.end(), r.begin(), r.end());
  platform::gpu::TexelRuns runs;
  ASSERT_TRUE(platform::gpu::FindTexelRuns(texels.data(), 64, 3, runs));
  EXPECT_EQ(runs.meanLength, (64 + 57) / 4);
  auto runsOf = [&](int y) {
    return std::vector<TexelRun>(runs.runs.begin() + runs.rowFirst[size_t(y)],
                                 runs.runs.begin() + runs.rowFirst[size_t(y) + 1]);
  };
  auto same = [](const std::vector<TexelRun>& a, const std::vector<std::pair<int, RunKind>>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i].end != b[i].first || a[i].kind != b[i].second) return false;
    return true;
  };
  EXPECT_TRUE(same(runsOf(0), {{2, RunKind::Transparent}, {63, RunKind::Opaque}, {64, RunKind::Transparent}}));
  EXPECT_TRUE(same(runsOf(1), {{7, RunKind::Mixed}, {64, RunKind::Opaque}}));
  EXPECT_TRUE(same(runsOf(2), {{64, RunKind::Mixed}}));

  // Texels that are mostly neither, or runs too short on average (a small key-colour sprite): no
  // runs worth walking.
  std::vector<uint32_t> soft(64 * 4, M);
  soft[3] = O;
  EXPECT_FALSE(platform::gpu::FindTexelRuns(soft.data(), 64, 4, runs));
  EXPECT_TRUE(runs.runs.empty());
  const std::vector<uint32_t> edge = row({{3, T}, {10, O}, {3, T}});
  EXPECT_FALSE(platform::gpu::FindTexelRuns(edge.data(), 16, 1, runs));
}

class GpuSpanRuns : public GpuTest {
 protected:
  static constexpr int kTargetWidth = 320, kTargetHeight = 48;
  std::vector<uint32_t> Words() {
    auto* surface = dynamic_cast<platform::gpu::CpuSurface*>(backBuffer);
    std::vector<uint32_t> words;
    for (int y = 0; y < kTargetHeight; ++y) {  // raw words: the unused byte counts too
      const auto* row = reinterpret_cast<const uint32_t*>(surface->Row(y));
      words.insert(words.end(), row, row + kTargetWidth);
    }
    return words;
  }
};

// A sprite with runs of every kind, drawn at integer positions (along its runs), cut at the
// viewport's edges, tested, blended and tinted, onto targets whose unused bytes are not set, against
// the plain span of each row; then changed through a lock and drawn again.
TEST_F(GpuSpanRuns, SpritesDrawnAlongRunsMatchThePlainSpans) {
  constexpr int kW = 300, kH = 12;
  std::mt19937 random(7);
  std::vector<uint32_t> texels(kW * kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const uint32_t colour = random() & 0x00FFFFFFu;
      const int band = (x + 7 * y) / 100 % 4;  // transparent, opaque, soft, opaque: long runs of each
      texels[size_t(y) * kW + size_t(x)] =
          band == 0 ? colour : band == 2 ? (uint32_t(x * 23 % 256) << 24 | colour) : 0xFF000000u | colour;
    }
  struct Case {
    int left, top;
    bool blend, test;
    uint32_t diffuse;
    int reference;
  } cases[] = {
      {4, 3, false, true, 0xFFFFFFFF, 16},   {-77, 30, true, false, 0xFFFFFFFF, 0},
      {30, -5, true, true, 0xFFFFFFFF, 100}, {10, 20, true, false, 0xFFC08040, 0},
      {50, 40, false, true, 0xFF4080C0, 0},  {2, 2, false, true, 0xFFFFFFFF, 255},
      {9, 9, true, true, 0xFF102030, 254},   {-150, 9, false, true, 0xFFFFFFFF, 0},
  };
  for (TextureFormat target : {TextureFormat::X8R8G8B8, TextureFormat::A8R8G8B8}) {
    Create(kTargetWidth, kTargetHeight, target);
    Texture* texture = MakeTexture(kW, kH, texels);
    auto* level = dynamic_cast<platform::gpu::CpuTexture*>(texture)->Level(0);
    std::vector<uint32_t> current = texels;
    for (int round = 0; round < 2; ++round) {
      if (round == 1) {  // new texels through a lock: the runs are found again
        LockedRect locked;
        ASSERT_EQ(device.LockRect(texture, 0, nullptr, locked), DeviceResult::Ok);
        for (int y = 0; y < kH; ++y)
          for (int x = 0; x < kW; ++x) {
            uint32_t& t = current[size_t(y) * kW + size_t(x)];
            if (y % 2) t ^= 0xFF000000u;  // odd rows: transparent runs become opaque and back
            static_cast<uint32_t*>(locked.bits)[size_t(y) * locked.pitch / 4 + size_t(x)] = t;
          }
        ASSERT_EQ(device.UnlockRect(texture, 0), DeviceResult::Ok);
      }
      // Runs long enough to be walked by tests and blends alike.
      ASSERT_NE(level->Runs(), nullptr);
      EXPECT_GE(level->Runs()->meanLength, 64);
      for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << platform::gpu::FormatName(target) << " round " << round << " at "
                                          << c.left << "," << c.top);
        // Unused bytes of 0 in X8R8G8B8: a transparent run must still set them as the blend does.
        Fill(0x00203040);
        std::vector<uint32_t> expected = Words();
        SpriteStates();
        device.SetTextureStageState(0, TextureStageState::ColorOperation, uint32_t(StageOperation::Modulate));
        device.SetTextureStageState(0, TextureStageState::ColorArgument2, stage_argument::kDiffuse);
        device.SetRenderState(RenderState::AlphaBlendEnable, c.blend);
        device.SetRenderState(RenderState::SourceBlend, uint32_t(BlendFactor::SourceAlpha));
        device.SetRenderState(RenderState::DestinationBlend, uint32_t(BlendFactor::InverseSourceAlpha));
        device.SetRenderState(RenderState::AlphaTestEnable, c.test);
        device.SetRenderState(RenderState::AlphaReference, uint32_t(c.reference));
        device.SetRenderState(RenderState::AlphaFunction, uint32_t(CompareFunction::Greater));
        device.SetTexture(0, texture);
        std::vector<SpriteVertex> quad;
        SpriteQuad(quad, c.left - 0.5f, c.top - 0.5f, c.left + kW - 0.5f, c.top + kH - 0.5f, 0, 0, 1, 1, c.diffuse);
        Draw(PrimitiveType::TriangleList, 2, quad);

        platform::gpu::Pipeline p;
        p.alphaAbove = c.reference;
        const bool tinted = (c.diffuse & 0x00FFFFFFu) != 0x00FFFFFFu;
        const SpanFunction plain = platform::gpu::SpanFor(
            SpanInstructions::Plain, {tinted ? 3 : 0, c.test ? 1 : 0, c.blend ? 1 : 0, target == TextureFormat::X8R8G8B8 ? 0 : 1});
        const int x0 = std::max(c.left, 0), x1 = std::min(c.left + kW, kTargetWidth);
        const int y0 = std::max(c.top, 0), y1 = std::min(c.top + kH, kTargetHeight);
        platform::gpu::SpanRows r;
        r.width = x1 - x0;
        r.diffuse = c.diffuse;
        r.constantAlpha = 0xFF000000u;
        for (int y = y0; y < y1; ++y) {
          r.source = &current[size_t(y - c.top) * kW + size_t(x0 - c.left)];
          r.target = reinterpret_cast<uint8_t*>(&expected[size_t(y) * kTargetWidth + size_t(x0)]);
          plain(p, r);
        }
        const std::vector<uint32_t> actual = Words();
        int differences = 0;
        for (size_t i = 0; i < actual.size(); ++i) differences += actual[i] != expected[i];
        EXPECT_EQ(differences, 0);
      }
    }
    device.SetTexture(0, nullptr);
    for (Texture* t : textures) device.Release(t);
    textures.clear();
    device.ReleaseDevice();
  }
}

}  // namespace
}  // namespace qr::testing
