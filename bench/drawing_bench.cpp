// Turned and scaled sprites and shapes through the runtime (on the device and without it),
// beside the same work through SDL's renderers and SDL2_gfx, and memcpy of a frame as the bound
// memory bandwidth sets:
// - 10,000 turned and scaled 32 x 32 alpha sprites per frame, and 10,000 additive 16 x 16 ones,
//   through DrawGraphicRotated, beside SDL_RenderCopyExF on SDL's software renderer and on its
//   OpenGL renderer (Mesa; needs a display: run under xvfb-run, else those cases are skipped);
// - 1,000 filled circles of radius 12 and 1,000 one-pixel lines of length 100 per frame, beside
//   SDL2_gfx's filledCircleRGBA and lineRGBA and SDL's SDL_RenderGeometry (a fan per circle) and
//   SDL_RenderDrawLines on its software renderer.
// Every frame of every case draws the same sprites at the same places, angles and scales.
#include <SDL.h>
#include <SDL2_gfxPrimitives.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "graphics/draw_state.h"
#include "graphics/graphic_handles.h"
#include "platform/headless/headless_platform.h"
#include "qr.h"

#include "headless_runtime.h"
#include "sprite_fixtures.h"

namespace {

using bench::kHeight;
using bench::kWidth;
using bench::SpritePixels;
constexpr int kSprites = 10000;
constexpr int kShapes = 1000;

struct Placed {
  float x, y, scale, angle;  // centre, scale, radians clockwise
};

std::vector<Placed> Placements(int count) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> xs(0, kWidth), ys(0, kHeight), scales(0.5f, 1.5f), angles(0, 6.2831853f);
  std::vector<Placed> out(static_cast<size_t>(count));
  for (Placed& p : out) p = Placed{xs(random), ys(random), scales(random), angles(random)};
  return out;
}

struct Segment {
  int x1, y1, x2, y2;
};
// Lines of length 100 in every direction, and circle centres, all on the screen.
std::vector<Segment> Segments(int count) {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> xs(100, kWidth - 100), ys(100, kHeight - 100), angles(0, 6.2831853);
  std::vector<Segment> out(static_cast<size_t>(count));
  for (Segment& s : out) {
    const double a = angles(random);
    s.x1 = int(xs(random));
    s.y1 = int(ys(random));
    s.x2 = s.x1 + int(std::lround(100 * std::cos(a)));
    s.y2 = s.y1 + int(std::lround(100 * std::sin(a)));
  }
  return out;
}

struct Runtime : bench::HeadlessRuntime {
  explicit Runtime(bool software) : HeadlessRuntime(software) {}
  int Graphic(const std::vector<uint32_t>& pixels, int side) {
    qr::image::BaseImage image{};
    qr::image::AllocArgb8ImagePixels(side, side, &image);
    for (int y = 0; y < side; ++y)
      std::memcpy(image.pixels + size_t(y) * size_t(image.pitch), &pixels[size_t(y) * size_t(side)], size_t(side) * 4);
    int handle = qr::graphics::CreateGraphicForImage(&image, nullptr);
    qr::graphics::TransferImageToGraphic(handle, &image, nullptr, qr::graphics::TransferRect{0, 0, side, side}, 0, 0, 0,
                                         nullptr);
    qr::image::FreeImagePixels(&image);
    return handle;
  }
};

// Sprites: argument 0 alpha 32 x 32, 1 additive 16 x 16.
int Side(const benchmark::State& state) { return state.range(0) == 0 ? 32 : 16; }

void RuntimeSprites(benchmark::State& state, bool software) {
  Runtime runtime(software);
  const int side = Side(state);
  const int sprite = runtime.Graphic(SpritePixels(side, true), side);
  SetBlendMode(state.range(0) == 0 ? 0 : 2, 255);  // alpha pictures blend by their alpha under code 0
  const auto placed = Placements(kSprites);
  for (auto _ : state) {
    ClearScreen();
    for (const Placed& p : placed) DrawGraphicRotated(p.x, p.y, p.scale, p.angle, sprite, 1, 0);
    qr::graphics::FlushVertices();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kSprites);
}
void BM_RuntimeDeviceRotatedSprites(benchmark::State& state) { RuntimeSprites(state, false); }
void BM_RuntimeSoftwareRotatedSprites(benchmark::State& state) { RuntimeSprites(state, true); }

// The same through an SDL renderer: a texture of the sprite, SDL_RenderCopyExF per sprite.
void SdlSprites(benchmark::State& state, SDL_Renderer* renderer) {
  const int side = Side(state);
  const auto pixels = SpritePixels(side, true);
  SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, side, side);
  SDL_UpdateTexture(texture, nullptr, pixels.data(), side * 4);
  SDL_SetTextureBlendMode(texture, state.range(0) == 0 ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_ADD);
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  const auto placed = Placements(kSprites);
  uint32_t probe = 0;
  SDL_Rect one{0, 0, 1, 1};
  for (auto _ : state) {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    for (const Placed& p : placed) {
      const float w = side * p.scale;
      SDL_FRect to{p.x - w / 2, p.y - w / 2, w, w};
      SDL_RenderCopyExF(renderer, texture, nullptr, &to, double(p.angle) * 57.29577951308232, nullptr, SDL_FLIP_NONE);
    }
    // Reading a pixel waits until the renderer has really drawn the frame.
    SDL_RenderReadPixels(renderer, &one, SDL_PIXELFORMAT_ARGB8888, &probe, 4);
  }
  benchmark::DoNotOptimize(probe);
  state.SetItemsProcessed(int64_t(state.iterations()) * kSprites);
  SDL_DestroyTexture(texture);
}

struct SoftwareRenderer {
  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* renderer = target ? SDL_CreateSoftwareRenderer(target) : nullptr;
  ~SoftwareRenderer() {
    if (renderer) SDL_DestroyRenderer(renderer);
    if (target) SDL_FreeSurface(target);
  }
};

void BM_SdlSoftwareRenderCopyExF(benchmark::State& state) {
  SoftwareRenderer software;
  SdlSprites(state, software.renderer);
}

// SDL's OpenGL renderer on a hidden window of the display (Mesa's llvmpipe under Xvfb).
struct GlRenderer {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  GlRenderer() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
    window = SDL_CreateWindow("bench", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
  }
  ~GlRenderer() {
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
};

void BM_SdlOpenGLRenderCopyExF(benchmark::State& state) {
  GlRenderer gl;
  if (!gl.renderer) {
    state.SkipWithError("no OpenGL renderer (run under xvfb-run)");
    return;
  }
  SDL_RendererInfo info;
  SDL_GetRendererInfo(gl.renderer, &info);
  state.SetLabel(info.name);
  SdlSprites(state, gl.renderer);
}

// The bound: one frame's bytes copied.
void BM_MemcpyFrame(benchmark::State& state) {
  std::vector<uint32_t> from(size_t(kWidth) * kHeight, 0x12345678u), to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size() * 4);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(from.size()) * 4);
}

// Shapes: argument 0 filled circles of radius 12, 1 lines of length 100.
void RuntimeShapes(benchmark::State& state, bool software) {
  Runtime runtime(software);
  const auto segments = Segments(kShapes);
  const int colour = MakeColor(200, 150, 60);
  for (auto _ : state) {
    ClearScreen();
    if (state.range(0) == 0)
      for (const Segment& s : segments) DrawCircle(s.x1, s.y1, 12, colour, 1);
    else
      for (const Segment& s : segments) DrawLineSegment(s.x1, s.y1, s.x2, s.y2, colour, 1);
    qr::graphics::FlushVertices();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kShapes);
}
void BM_RuntimeDeviceShapes(benchmark::State& state) { RuntimeShapes(state, false); }
void BM_RuntimeSoftwareShapes(benchmark::State& state) { RuntimeShapes(state, true); }

void BM_SdlGfxShapes(benchmark::State& state) {
  SoftwareRenderer software;
  const auto segments = Segments(kShapes);
  for (auto _ : state) {
    SDL_SetRenderDrawColor(software.renderer, 0, 0, 0, 255);
    SDL_RenderClear(software.renderer);
    if (state.range(0) == 0)
      for (const Segment& s : segments) filledCircleRGBA(software.renderer, Sint16(s.x1), Sint16(s.y1), 12, 200, 150, 60, 255);
    else
      for (const Segment& s : segments)
        lineRGBA(software.renderer, Sint16(s.x1), Sint16(s.y1), Sint16(s.x2), Sint16(s.y2), 200, 150, 60, 255);
    SDL_RenderFlush(software.renderer);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kShapes);
}

// SDL's own renderer: a circle as a fan of 32 triangles through SDL_RenderGeometry, a line as a
// two-point SDL_RenderDrawLines.
void BM_SdlRendererShapes(benchmark::State& state) {
  SoftwareRenderer software;
  const auto segments = Segments(kShapes);
  constexpr int kFan = 32;
  std::vector<SDL_Vertex> vertices;
  std::vector<int> indices;
  for (int i = 0; i < kFan; ++i) {
    indices.push_back(0);
    indices.push_back(1 + i);
    indices.push_back(1 + (i + 1) % kFan);
  }
  for (auto _ : state) {
    SDL_SetRenderDrawColor(software.renderer, 0, 0, 0, 255);
    SDL_RenderClear(software.renderer);
    if (state.range(0) == 0) {
      for (const Segment& s : segments) {
        vertices.clear();
        const SDL_Color c{200, 150, 60, 255};
        vertices.push_back(SDL_Vertex{SDL_FPoint{float(s.x1), float(s.y1)}, c, SDL_FPoint{0, 0}});
        for (int i = 0; i < kFan; ++i) {
          const float a = float(i) * 6.2831853f / kFan;
          vertices.push_back(SDL_Vertex{SDL_FPoint{s.x1 + 12.5f * std::cos(a), s.y1 + 12.5f * std::sin(a)}, c, SDL_FPoint{0, 0}});
        }
        SDL_RenderGeometry(software.renderer, nullptr, vertices.data(), int(vertices.size()), indices.data(), int(indices.size()));
      }
    } else {
      SDL_SetRenderDrawColor(software.renderer, 200, 150, 60, 255);
      for (const Segment& s : segments) {
        const SDL_Point points[2] = {{s.x1, s.y1}, {s.x2, s.y2}};
        SDL_RenderDrawLines(software.renderer, points, 2);
      }
    }
    SDL_RenderFlush(software.renderer);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kShapes);
}

}  // namespace

BENCHMARK(BM_RuntimeDeviceRotatedSprites)->Arg(0)->Arg(1)->ArgName("additive16")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RuntimeSoftwareRotatedSprites)->Arg(0)->Arg(1)->ArgName("additive16")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SdlSoftwareRenderCopyExF)->Arg(0)->Arg(1)->ArgName("additive16")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SdlOpenGLRenderCopyExF)->Arg(0)->Arg(1)->ArgName("additive16")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RuntimeDeviceShapes)->Arg(0)->Arg(1)->ArgName("lines")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RuntimeSoftwareShapes)->Arg(0)->Arg(1)->ArgName("lines")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SdlGfxShapes)->Arg(0)->Arg(1)->ArgName("lines")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SdlRendererShapes)->Arg(0)->Arg(1)->ArgName("lines")->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
