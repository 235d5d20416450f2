// Sprites per second onto a 640 x 480 32-bit target: a 32 x 32 key-colour sprite (alpha test) and
// a 64 x 64 alpha-blended sprite at random integer positions, drawn through our device's
// DrawPrimitiveUP as the graphics runtime draws a graphic (two triangles, -0.5 offset), beside
// SDL_BlitSurface (RLE colour key, per-pixel alpha), SDL2's software renderer copying the same
// sprite with the equivalent blend, and memcpy of the sprite's bytes.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "platform/gpu/cpu_device.h"
#include "platform/gpu/filtered_texels.h"
#include "platform/gpu/spans.h"
#include "platform/headless/headless_clock.h"
#include "platform/headless/headless_window.h"

#include "sdl_blit_peer.h"
#include "sprite_fixtures.h"

namespace {

using namespace qr::platform;

using bench::kHeight;
using bench::kWidth;
using bench::Positions;
using bench::SpritePixels;


// Times how fast our CPU graphics device, SDL2 and memcpy put sprites and whole frames onto a 640
// x 480 target, and how fast the device's span and bilinear inner loops run in each instruction
// set. Each benchmark builds its target and sprite once, then in every iteration draws one sprite
// (or one frame) at the next of the precomputed positions, so the timing holds the draw alone. The
// device benchmarks set the render, stage and sampler state once and then only send quads through
// DrawPrimitiveUP. The Spans and BilinearRows benchmarks call the inner loops directly and skip
// themselves when this processor lacks the chosen set. Vertex is laid out in the order that
// kPositionRhw, kDiffuse and kTexture1 name, and sizeof(Vertex) is passed as the stride.
struct Vertex {
  float x, y, z, rhw;
  uint32_t diffuse;
  float u, v;
};

// Builds a device with an X8R8G8B8 back buffer, uploads the sprite into a managed A8R8G8B8 texture
// and counts one sprite per iteration.
void OurDevice(benchmark::State& state, int side, bool blend) {
  HeadlessClock clock;
  HeadlessWindow window(clock);
  gpu::CpuGraphicsDevice device(window);
  PresentParameters parameters;
  parameters.backBufferWidth = kWidth;
  parameters.backBufferHeight = kHeight;
  parameters.backBufferFormat = TextureFormat::X8R8G8B8;
  // Nothing has been created yet when the device fails, so the benchmark returns without releasing
  // anything.
  if (device.CreateDevice(parameters, VertexProcessing::Software) != DeviceResult::Ok) {
    state.SkipWithError("no device");
    return;
  }
  Texture* texture = nullptr;
  device.CreateTexture(side, side, 1, ResourceUsage::Plain, TextureFormat::A8R8G8B8,
                       MemoryPool::Managed, texture);
  LockedRect locked;
  // The texture's rows lie locked.pitch bytes apart while the sprite's rows lie side texels apart,
  // so the copy goes row by row.
  device.LockRect(texture, 0, nullptr, locked);
  std::vector<uint32_t> pixels = SpritePixels(side, blend);
  for (int y = 0; y < side; ++y)
    std::memcpy(static_cast<uint8_t*>(locked.bits) + size_t(y) * locked.pitch,
                pixels.data() + size_t(y) * side, size_t(side) * 4);
  device.UnlockRect(texture, 0);

  using namespace stage_argument;
  device.SetRenderState(RenderState::CullMode, uint32_t(CullMode::None));
  device.SetRenderState(RenderState::ShadeMode, uint32_t(ShadeMode::Flat));
  // SelectArg1 on the texture, for both colour and alpha, passes each texel through unchanged, so
  // the diffuse colour plays no part here.
  device.SetTextureStageState(0, TextureStageState::ColorOperation, uint32_t(StageOperation::SelectArg1));
  device.SetTextureStageState(0, TextureStageState::ColorArgument1, kTexture);
  device.SetTextureStageState(0, TextureStageState::AlphaOperation, uint32_t(StageOperation::SelectArg1));
  device.SetTextureStageState(0, TextureStageState::AlphaArgument1, kTexture);
  // Clamp keeps coordinates of exactly 0 and 1 on the texture's own edge texels instead of
  // wrapping to the opposite edge.
  device.SetSamplerState(0, SamplerState::AddressU, uint32_t(TextureAddress::Clamp));
  device.SetSamplerState(0, SamplerState::AddressV, uint32_t(TextureAddress::Clamp));
  // Blending gives source x alpha + destination x (1 - alpha); the key-colour case instead keeps a
  // pixel only when its alpha is above 16, so alpha-0 texels are dropped and alpha-255 texels are
  // written.
  if (blend) {
    device.SetRenderState(RenderState::AlphaBlendEnable, 1);
    device.SetRenderState(RenderState::SourceBlend, uint32_t(BlendFactor::SourceAlpha));
    device.SetRenderState(RenderState::DestinationBlend, uint32_t(BlendFactor::InverseSourceAlpha));
  } else {
    device.SetRenderState(RenderState::AlphaTestEnable, 1);
    device.SetRenderState(RenderState::AlphaReference, 16);
    device.SetRenderState(RenderState::AlphaFunction, uint32_t(CompareFunction::Greater));
  }
  device.SetTexture(0, texture);
  device.SetVertexFormat(vertex_format::kPositionRhw | vertex_format::kDiffuse | vertex_format::kTexture1);
  // One scene holds every draw of the run; it ends after the loop.
  device.BeginScene();
  const auto positions = Positions(side);
  size_t next = 0;
  Vertex quad[6];
  for (auto _ : state) {
    // Masking with 4095 cycles through 4096 positions: a next of 4097 reads entry 1.
    auto [px, py] = positions[next++ & 4095];
    // The -0.5 offset puts pixel centres on texel centres: px = 100 and side 32 give l = 99.5 and
    // r = 131.5.
    const float l = px - 0.5f, t = py - 0.5f, r = l + side, b = t + side;
    // Corners are 0 top-left, 1 top-right, 2 bottom-left and 3 bottom-right; the two triangles are
    // (0, 1, 2) and (3, 2, 1), so vertices 0 and 3 each start a triangle.
    quad[0] = {l, t, 0.2f, 1, 0xFFFFFFFF, 0, 0};
    quad[1] = {r, t, 0.2f, 1, 0, 1, 0};
    quad[2] = {l, b, 0.2f, 1, 0, 0, 1};
    quad[3] = {r, b, 0.2f, 1, 0xFFFFFFFF, 1, 1};
    quad[4] = quad[2];
    quad[5] = quad[1];
    device.DrawPrimitiveUP(PrimitiveType::TriangleList, 2, quad, sizeof(Vertex));
  }
  device.EndScene();
  // One sprite per iteration, so items per second is sprites per second.
  state.SetItemsProcessed(int64_t(state.iterations()));
  // The texture is unbound before it is released.
  device.SetTexture(0, nullptr);
  device.Release(texture);
}

// SDL2's software renderer drawing into an ARGB8888 surface, one sprite copy per iteration.
void SdlSoftwareRenderer(benchmark::State& state, int side, bool blend) {
  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
  // A failed surface leaves the renderer null, so one check covers both; the surface is freed only
  // if it was made.
  SDL_Renderer* renderer = target ? SDL_CreateSoftwareRenderer(target) : nullptr;
  if (!renderer) {
    state.SkipWithError("no SDL software renderer");
    if (target) SDL_FreeSurface(target);
    return;
  }
  SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                           SDL_TEXTUREACCESS_STATIC, side, side);
  std::vector<uint32_t> pixels = SpritePixels(side, blend);
  // The pitch is side x 4 bytes, as the pixels are packed.
  SDL_UpdateTexture(texture, nullptr, pixels.data(), side * 4);
  // The key-colour sprite carries alpha 0 or 255 only; SDL's blend skips and copies those.
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  const auto positions = Positions(side);
  size_t next = 0;
  for (auto _ : state) {
    auto [px, py] = positions[next++ & 4095];
    // SDL takes an integer rectangle of the sprite's own size, so there is no scaling and no
    // half-pixel offset.
    SDL_Rect destination{px, py, side, side};
    SDL_RenderCopy(renderer, texture, nullptr, &destination);
  }
  // Presented once after the loop, so presenting is not timed.
  SDL_RenderPresent(renderer);
  state.SetItemsProcessed(int64_t(state.iterations()));
  SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(target);
}

void SdlBlitSurface(benchmark::State& state, int side, bool blend) {
  bench::SdlBlitPeer peer(side, blend ? bench::SpriteKind::Alpha : bench::SpriteKind::KeyColour);
  if (!peer.Ready()) {
    state.SkipWithError("no SDL surfaces");
    return;
  }
  const auto positions = Positions(side);
  size_t next = 0;
  // Blit returns the position index to start from next time, one sprite per call here.
  for (auto _ : state) next = peer.Blit(positions, next, 1);
  state.SetItemsProcessed(int64_t(state.iterations()));
}

// Copies each sprite's bytes onto the target, the floor for what any sprite path can reach.
void Memcpy(benchmark::State& state, int side) {
  bench::MemcpyPeer peer(side);
  const auto positions = Positions(side);
  size_t next = 0;
  for (auto _ : state) {
    next = peer.Copy(positions, next, 1);
    // ClobberMemory keeps the compiler from dropping the copies as unused writes.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
  // Bytes per iteration are side x side x 4: 4096 for a 32 x 32 sprite.
  state.SetBytesProcessed(int64_t(state.iterations()) * side * side * 4);
}

// The span loops alone, one instruction set against another: a 64 x 64 block of the alpha
// sprite's texels onto a 640-wide target, for the copy (memcpy in every set), the constant alpha,
// the alpha test, the blend and the tinted blend, added and taken away, and the general blend.
void Spans(benchmark::State& state, gpu::SpanInstructions set, gpu::SpanCase c) {
  // SpanFor gives null when the chosen set has no span for this case.
  gpu::SpanFunction span = gpu::SpanFor(set, c);
  if (!span) {
    state.SkipWithError("this processor has no such span");
    return;
  }
  // The 640 x 64 target starts opaque and is not reset between iterations, so each pass works on
  // what the last one left.
  std::vector<uint32_t> texels = SpritePixels(64, true), target(size_t(kWidth) * 64, 0xFF203040u);
  gpu::Pipeline p;
  // 16 matches the alpha reference used with the Greater test in the device benchmarks.
  p.alphaAbove = 16;
  // The general blend (any_blend) adds by source alpha, as the added spans do.
  p.source = BlendFactor::SourceAlpha;
  p.destination = BlendFactor::One;
  gpu::SpanRows rows;
  rows.source = texels.data();
  // sourceStep counts texels, 64 per sprite row, while targetStep counts bytes, 640 x 4 = 2560, as
  // target is a byte pointer.
  rows.sourceStep = 64;
  rows.target = reinterpret_cast<uint8_t*>(target.data());
  rows.targetStep = kWidth * 4;
  rows.width = 64;
  rows.rows = 64;
  rows.diffuse = 0xFFC08040u;
  rows.constantAlpha = 0xFF000000u;
  for (auto _ : state) {
    span(p, rows);
    benchmark::ClobberMemory();
  }
  // Each call covers 64 x 64 = 4096 pixels.
  state.SetItemsProcessed(int64_t(state.iterations()) * 64 * 64);
}

// Bilinear samples of a turned row: 64 x 64 texels, a row of 256 pixels crossing them slantwise
// inside the texture, through the general sampler (SampleStage pixel by pixel, the set -1) and
// the row fetch in each instruction set.
void BilinearRows(benchmark::State& state, int set) {
  std::vector<uint32_t> texels = SpritePixels(64, true), out(256);
  gpu::StageSetup stage;
  stage.view = gpu::TexelView{texels.data(), 64, 64, nullptr};
  stage.magFilter = stage.minFilter = TextureFilter::Linear;
  // After 255 steps u reaches 0.05 + 0.8925 = 0.9425 and v falls to 0.9 - 0.6885 = 0.2115, so the
  // whole row stays inside the texture.
  const double u = 0.05, du = 0.0035, v = 0.9, dv = -0.0027;
  for (auto _ : state) {
    // A negative set samples pixel by pixel through SampleStage, stepping u and v in double and
    // narrowing each to float; otherwise the row fetch takes the same start and steps.
    if (set < 0) {
      double uu = u, vv = v;
      for (size_t i = 0; i < out.size(); ++i, uu += du, vv += dv) out[i] = gpu::SampleStage(stage, float(uu), float(vv));
    } else if (!gpu::BilinearTexelsWith(gpu::FilteredInstructions(set), stage, u, du, v, dv, int(out.size()),
                                        out.data())) {
      state.SkipWithError("this processor has no such fetch");
      return;
    }
    benchmark::ClobberMemory();
  }
  // 256 samples per iteration.
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}

// A frame of the game: clear, a 640 x 480 opaque background cut into a 512- and a 128-wide
// texture as the runtime cuts it, then 15 key-colour 32 x 32 and 15 alpha-blended 64 x 64 sprites.
void OurFrame(benchmark::State& state, TextureFormat targetFormat) {
  HeadlessClock clock;
  HeadlessWindow window(clock);
  gpu::CpuGraphicsDevice device(window);
  PresentParameters parameters;
  parameters.backBufferWidth = kWidth;
  parameters.backBufferHeight = kHeight;
  // The same frame is drawn onto either target format to compare 32-bit and 16-bit output.
  parameters.backBufferFormat = targetFormat;
  if (device.CreateDevice(parameters, VertexProcessing::Software) != DeviceResult::Ok) {
    state.SkipWithError("no device");
    return;
  }
  // Creates a w x h texture but fills only the top ph rows of pw texels, so a 480-row picture
  // leaves the last 32 rows of a 512-tall texture unwritten.
  auto makeTexture = [&](int w, int h, const std::vector<uint32_t>& pixels, int pw, int ph) {
    Texture* t = nullptr;
    device.CreateTexture(w, h, 1, ResourceUsage::Plain, TextureFormat::A8R8G8B8, MemoryPool::Managed, t);
    LockedRect locked;
    device.LockRect(t, 0, nullptr, locked);
    for (int y = 0; y < ph; ++y)
      std::memcpy(static_cast<uint8_t*>(locked.bits) + size_t(y) * locked.pitch,
                  pixels.data() + size_t(y) * pw, size_t(pw) * 4);
    device.UnlockRect(t, 0);
    return t;
  };
  std::vector<uint32_t> background(size_t(kWidth) * kHeight);
  // Scrambles each index into a 24-bit colour with alpha forced to 0xFF, so the picture is opaque
  // and has no flat runs.
  for (size_t i = 0; i < background.size(); ++i) background[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
  // Columns 0 to 511 go to the left texture and 512 to 639 to the right one, 640 in all.
  std::vector<uint32_t> left(512 * 480), right(128 * 480);
  for (int y = 0; y < 480; ++y) {
    std::memcpy(&left[size_t(y) * 512], &background[size_t(y) * kWidth], 512 * 4);
    std::memcpy(&right[size_t(y) * 128], &background[size_t(y) * kWidth + 512], 128 * 4);
  }
  // The textures are 512 rows tall, so the quads use v1 = 480 / 512 = 0.9375 to stop at row 480.
  Texture* tiles[2] = {makeTexture(512, 512, left, 512, 480), makeTexture(128, 512, right, 128, 480)};
  Texture* key = makeTexture(32, 32, SpritePixels(32, false), 32, 32);
  Texture* soft = makeTexture(64, 64, SpritePixels(64, true), 64, 64);

  using namespace stage_argument;
  device.SetRenderState(RenderState::CullMode, uint32_t(CullMode::None));
  device.SetRenderState(RenderState::ShadeMode, uint32_t(ShadeMode::Flat));
  device.SetTextureStageState(0, TextureStageState::ColorOperation, uint32_t(StageOperation::SelectArg1));
  device.SetTextureStageState(0, TextureStageState::ColorArgument1, kTexture);
  device.SetTextureStageState(0, TextureStageState::AlphaOperation, uint32_t(StageOperation::SelectArg1));
  device.SetSamplerState(0, SamplerState::AddressU, uint32_t(TextureAddress::Clamp));
  device.SetSamplerState(0, SamplerState::AddressV, uint32_t(TextureAddress::Clamp));
  device.SetVertexFormat(vertex_format::kPositionRhw | vertex_format::kDiffuse | vertex_format::kTexture1);
  Surface* back = nullptr;
  // The back buffer is released at the end with the textures.
  device.GetBackBuffer(back);
  const auto keyPositions = Positions(32), softPositions = Positions(64);
  size_t next = 0;
  // u1 and v1 are the texture coordinates of the quad's right and bottom edges.
  auto quad = [&](Vertex* q, float l, float t, float w, float h, float u1, float v1) {
    l -= 0.5f;
    t -= 0.5f;
    q[0] = {l, t, 0.2f, 1, 0xFFFFFFFF, 0, 0};
    q[1] = {l + w, t, 0.2f, 1, 0, u1, 0};
    q[2] = {l, t + h, 0.2f, 1, 0, 0, v1};
    q[3] = {l + w, t + h, 0.2f, 1, 0xFFFFFFFF, u1, v1};
    q[4] = q[2];
    q[5] = q[1];
  };
  Vertex q[6];
  for (auto _ : state) {
    // Clears the whole back buffer to opaque black before each frame's scene.
    device.ColorFill(back, nullptr, 0xFF000000);
    device.BeginScene();
    // Background: opaque, alpha from the diffuse colour.
    device.SetRenderState(RenderState::AlphaTestEnable, 0);
    device.SetRenderState(RenderState::AlphaBlendEnable, 0);
    // Under flat shading each triangle takes its colour from its first vertex, q[0] or q[3], both
    // white, so the background's alpha is 255.
    device.SetTextureStageState(0, TextureStageState::AlphaArgument1, kDiffuse);
    for (int i = 0; i < 2; ++i) {
      device.SetTexture(0, tiles[i]);
      // i = 0 draws x 0 to 512 and i = 1 draws x 512 to 640, each using the full width of its
      // texture.
      quad(q, i * 512.0f, 0, i ? 128.0f : 512.0f, 480, 1, 480.0f / 512);
      device.DrawPrimitiveUP(PrimitiveType::TriangleList, 2, q, sizeof(Vertex));
    }
    // Alpha has to come from the texture again, or the sprites would take the diffuse's 255 and
    // lose their key colour and blend.
    device.SetTextureStageState(0, TextureStageState::AlphaArgument1, kTexture);
    device.SetRenderState(RenderState::AlphaTestEnable, 1);
    device.SetRenderState(RenderState::AlphaReference, 16);
    device.SetRenderState(RenderState::AlphaFunction, uint32_t(CompareFunction::Greater));
    device.SetTexture(0, key);
    // next is shared by both sprite loops and moves 30 places per frame.
    for (int i = 0; i < 15; ++i) {
      auto [x, y] = keyPositions[next++ & 4095];
      quad(q, float(x), float(y), 32, 32, 1, 1);
      device.DrawPrimitiveUP(PrimitiveType::TriangleList, 2, q, sizeof(Vertex));
    }
    // The test is turned off before blending, so the alpha sprites are blended and not also
    // tested.
    device.SetRenderState(RenderState::AlphaTestEnable, 0);
    device.SetRenderState(RenderState::AlphaBlendEnable, 1);
    device.SetRenderState(RenderState::SourceBlend, uint32_t(BlendFactor::SourceAlpha));
    device.SetRenderState(RenderState::DestinationBlend, uint32_t(BlendFactor::InverseSourceAlpha));
    device.SetTexture(0, soft);
    for (int i = 0; i < 15; ++i) {
      auto [x, y] = softPositions[next++ & 4095];
      quad(q, float(x), float(y), 64, 64, 1, 1);
      device.DrawPrimitiveUP(PrimitiveType::TriangleList, 2, q, sizeof(Vertex));
    }
    device.EndScene();
  }
  // One frame per iteration.
  state.SetItemsProcessed(int64_t(state.iterations()));
  device.SetTexture(0, nullptr);
  device.Release(back);
  for (Texture* t : {tiles[0], tiles[1], key, soft}) device.Release(t);
}

// The same frame through SDL2's software renderer, with ARGB8888 textures drawn onto a target of
// the given format.
void SdlFrame(benchmark::State& state, Uint32 targetFormat) {
  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, targetFormat);
  SDL_Renderer* renderer = target ? SDL_CreateSoftwareRenderer(target) : nullptr;
  if (!renderer) {
    state.SkipWithError("no SDL software renderer");
    if (target) SDL_FreeSurface(target);
    return;
  }
  auto makeTexture = [&](int w, int h, const std::vector<uint32_t>& pixels, SDL_BlendMode mode) {
    SDL_Texture* t = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
    SDL_UpdateTexture(t, nullptr, pixels.data(), w * 4);
    SDL_SetTextureBlendMode(t, mode);
    return t;
  };
  std::vector<uint32_t> background(size_t(kWidth) * kHeight);
  for (size_t i = 0; i < background.size(); ++i) background[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
  // The background texture has no blending, so it is copied over the cleared target.
  SDL_Texture* back = makeTexture(kWidth, kHeight, background, SDL_BLENDMODE_NONE);
  SDL_Texture* key = makeTexture(32, 32, SpritePixels(32, false), SDL_BLENDMODE_BLEND);
  SDL_Texture* soft = makeTexture(64, 64, SpritePixels(64, true), SDL_BLENDMODE_BLEND);
  const auto keyPositions = Positions(32), softPositions = Positions(64);
  size_t next = 0;
  for (auto _ : state) {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    // Null rectangles copy the whole 640 x 480 texture onto the whole target at the same size.
    SDL_RenderCopy(renderer, back, nullptr, nullptr);
    for (int i = 0; i < 15; ++i) {
      auto [x, y] = keyPositions[next++ & 4095];
      SDL_Rect d{x, y, 32, 32};
      SDL_RenderCopy(renderer, key, nullptr, &d);
    }
    for (int i = 0; i < 15; ++i) {
      auto [x, y] = softPositions[next++ & 4095];
      SDL_Rect d{x, y, 64, 64};
      SDL_RenderCopy(renderer, soft, nullptr, &d);
    }
    // SDL_RenderFlush runs any batched draw commands, so each frame is fully drawn inside the
    // timed loop without being presented.
    SDL_RenderFlush(renderer);
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
  for (SDL_Texture* t : {back, key, soft}) SDL_DestroyTexture(t);
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(target);
}

BENCHMARK_CAPTURE(OurDevice, key_colour_32, 32, false);
BENCHMARK_CAPTURE(SdlBlitSurface, key_colour_32_rle, 32, false);
BENCHMARK_CAPTURE(SdlSoftwareRenderer, key_colour_32, 32, false);
BENCHMARK_CAPTURE(Memcpy, bytes_32, 32);
BENCHMARK_CAPTURE(OurDevice, alpha_blend_64, 64, true);
BENCHMARK_CAPTURE(SdlBlitSurface, alpha_blend_64, 64, true);
BENCHMARK_CAPTURE(SdlSoftwareRenderer, alpha_blend_64, 64, true);
BENCHMARK_CAPTURE(Memcpy, bytes_64, 64);
// Registers one span case for each of the plain, SSE2 and AVX2 sets under the name with _plain,
// _sse2 or _avx2 appended, each building the same SpanCase from the arguments.
#define QR_SPAN_BENCHMARKS(NAME, ...)                                                             \
  BENCHMARK_CAPTURE(Spans, NAME##_plain, gpu::SpanInstructions::Plain, gpu::SpanCase{__VA_ARGS__}); \
  BENCHMARK_CAPTURE(Spans, NAME##_sse2, gpu::SpanInstructions::Sse2, gpu::SpanCase{__VA_ARGS__});   \
  BENCHMARK_CAPTURE(Spans, NAME##_avx2, gpu::SpanInstructions::Avx2, gpu::SpanCase{__VA_ARGS__})
QR_SPAN_BENCHMARKS(copy, 0, 0, 0, 0);
QR_SPAN_BENCHMARKS(constant_alpha, 1, 0, 0, 0);
QR_SPAN_BENCHMARKS(alpha_test, 0, 1, 0, 0);
QR_SPAN_BENCHMARKS(blend, 0, 0, 1, 0);
QR_SPAN_BENCHMARKS(tinted_blend, 3, 0, 1, 0);
QR_SPAN_BENCHMARKS(tinted_test_blend, 3, 1, 1, 0);
QR_SPAN_BENCHMARKS(added, 0, 0, gpu::kSpanAdd, 0);
QR_SPAN_BENCHMARKS(tinted_added, 3, 0, gpu::kSpanAdd, 0);
QR_SPAN_BENCHMARKS(subtracted, 0, 0, gpu::kSpanSubtract, 0);
QR_SPAN_BENCHMARKS(any_blend, 0, 0, gpu::kSpanAny, 0);
#undef QR_SPAN_BENCHMARKS
// -1 selects the per-pixel SampleStage path rather than a row fetch.
BENCHMARK_CAPTURE(BilinearRows, sample_stage, -1);
BENCHMARK_CAPTURE(BilinearRows, plain, int(gpu::FilteredInstructions::Plain));
BENCHMARK_CAPTURE(BilinearRows, sse2, int(gpu::FilteredInstructions::Sse2));
BENCHMARK_CAPTURE(BilinearRows, avx2, int(gpu::FilteredInstructions::Avx2));
// Frames are reported in microseconds, and each of our frames is registered beside SDL's in the
// matching 32- or 16-bit format.
BENCHMARK_CAPTURE(OurFrame, x8r8g8b8, TextureFormat::X8R8G8B8)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(SdlFrame, argb8888, SDL_PIXELFORMAT_ARGB8888)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(OurFrame, r5g6b5, TextureFormat::R5G6B5)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(SdlFrame, rgb565, SDL_PIXELFORMAT_RGB565)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
