// 10,000 32 x 32 sprites a frame on a 640 x 480 target, on the same OpenGL driver: our GL device
// (DrawPrimitiveUP in the runtime's batches of 390 sprites; on desktop GL 3.3 and on ES 3.0), SDL's OpenGL renderer
// (SDL_RenderCopy / SDL_RenderCopyEx, which batches on its own) and SFML 2.5 (one vertex array
// per frame into a render texture, its fastest path), with our CPU device beside them. Each frame
// ends when the GPU has finished it (glFinish). Four kinds of sprite: key colour (alpha test on
// ours; alpha 0 blended away on the peers), alpha blended, additive, and turned.
// The peers need a display (run under xvfb-run); without one they report an error.
// Also the game's own frames on the GL and CPU devices. Counters: draw calls and bytes sent per
// frame by our GL device.
#include <SDL.h>
#include <SFML/Graphics.hpp>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/gl/gl_device.h"
#include "platform/gpu/cpu_device.h"
#include "platform/headless/headless_clock.h"
#include "platform/headless/headless_window.h"
#include "replay.h"
#include "sprite_fixtures.h"

namespace {

using namespace qr::platform;
using bench::kHeight;
using bench::kWidth;

constexpr int kSide = 32;
constexpr int kSprites = 10000;
constexpr int kRuntimeBatch = 390;  // sprites per draw call as the runtime batches them

enum Kind { kKey = 0, kAlpha, kAdditive, kTurned };

struct Placed {
  float x, y, angle;
};

std::vector<Placed> Placements() {
  auto positions = bench::Positions(kSide);
  std::vector<Placed> out(kSprites);
  for (int i = 0; i < kSprites; ++i)
    out[size_t(i)] = {float(positions[size_t(i) % positions.size()].first),
                      float(positions[size_t(i) % positions.size()].second), float(i % 360) * 0.0174533f};
  return out;
}

// The four corners of a sprite at p, turned about its centre when asked (top-left, top-right,
// bottom-right, bottom-left).
void Corners(const Placed& p, bool turned, float* xs, float* ys) {
  const float h = kSide * 0.5f, cx = p.x + h, cy = p.y + h;
  const float c = turned ? std::cos(p.angle) : 1.0f, s = turned ? std::sin(p.angle) : 0.0f;
  const float dx[4] = {-h, h, h, -h}, dy[4] = {-h, -h, h, h};
  for (int i = 0; i < 4; ++i) {
    xs[i] = cx + dx[i] * c - dy[i] * s;
    ys[i] = cy + dx[i] * s + dy[i] * c;
  }
}

struct Vertex {
  float x, y, z, rhw;
  uint32_t diffuse;
  float u, v;
};

std::vector<Vertex> RuntimeVertices(Kind kind) {
  std::vector<Vertex> out;
  out.reserve(size_t(kSprites) * 6);
  for (const Placed& p : Placements()) {
    float xs[4], ys[4];
    Corners(p, kind == kTurned, xs, ys);
    const uint32_t d = kind == kAdditive ? 0xC0FFFFFFu : 0xFFFFFFFFu;
    auto at = [&](int i, float u, float v) { return Vertex{xs[i] - 0.5f, ys[i] - 0.5f, 0, 1, d, u, v}; };
    out.insert(out.end(), {at(0, 0, 0), at(1, 1, 0), at(3, 0, 1), at(2, 1, 1), at(3, 0, 1), at(1, 1, 0)});
  }
  return out;
}

void OurDevice(benchmark::State& state, Kind kind, bool gl, bool es = false) {
  HeadlessClock clock;
  HeadlessWindow window(clock);
  std::unique_ptr<GraphicsDevice> device;
  gl::GlGraphicsDevice* glDevice = nullptr;
  if (gl) {
    auto made = std::make_unique<gl::GlGraphicsDevice>(window);
    if (es) made->settings.api = gl::GlApi::EsOnly;
    glDevice = made.get();
    device = std::move(made);
  } else {
    device = std::make_unique<gpu::CpuGraphicsDevice>(window);
  }
  PresentParameters parameters;
  parameters.backBufferWidth = kWidth;
  parameters.backBufferHeight = kHeight;
  if (device->CreateDevice(parameters, VertexProcessing::Software) != DeviceResult::Ok) {
    state.SkipWithError("no device");
    return;
  }
  Texture* texture = nullptr;
  device->CreateTexture(kSide, kSide, 1, ResourceUsage::Plain, TextureFormat::A8R8G8B8, MemoryPool::Managed,
                        texture);
  LockedRect locked;
  device->LockRect(texture, 0, nullptr, locked);
  const std::vector<uint32_t> pixels = bench::SpritePixels(kSide, kind != kKey);
  for (int y = 0; y < kSide; ++y)
    std::memcpy(static_cast<uint8_t*>(locked.bits) + size_t(y) * size_t(locked.pitch), pixels.data() + size_t(y) * kSide,
                size_t(kSide) * 4);
  device->UnlockRect(texture, 0);
  using namespace stage_argument;
  device->SetRenderState(RenderState::ZEnable, 0);
  device->SetRenderState(RenderState::CullMode, uint32_t(CullMode::None));
  device->SetRenderState(RenderState::ShadeMode, uint32_t(ShadeMode::Flat));
  device->SetTextureStageState(0, TextureStageState::ColorOperation, uint32_t(StageOperation::Modulate));
  device->SetTextureStageState(0, TextureStageState::ColorArgument1, kTexture);
  device->SetTextureStageState(0, TextureStageState::ColorArgument2, kDiffuse);
  device->SetTextureStageState(0, TextureStageState::AlphaOperation, uint32_t(StageOperation::Modulate));
  device->SetTextureStageState(0, TextureStageState::AlphaArgument1, kTexture);
  device->SetTextureStageState(0, TextureStageState::AlphaArgument2, kDiffuse);
  if (kind == kKey) {
    device->SetRenderState(RenderState::AlphaTestEnable, 1);
    device->SetRenderState(RenderState::AlphaFunction, uint32_t(CompareFunction::Greater));
  } else {
    device->SetRenderState(RenderState::AlphaBlendEnable, 1);
    device->SetRenderState(RenderState::SourceBlend, uint32_t(BlendFactor::SourceAlpha));
    device->SetRenderState(RenderState::DestinationBlend,
                           uint32_t(kind == kAdditive ? BlendFactor::One : BlendFactor::InverseSourceAlpha));
  }
  if (kind == kTurned) {
    device->SetSamplerState(0, SamplerState::MagFilter, uint32_t(TextureFilter::Linear));
    device->SetSamplerState(0, SamplerState::MinFilter, uint32_t(TextureFilter::Linear));
  }
  device->SetTexture(0, texture);
  device->SetVertexFormat(vertex_format::kPositionRhw | vertex_format::kDiffuse | vertex_format::kTexture1);
  const std::vector<Vertex> vertices = RuntimeVertices(kind);
  gl::FrameTraffic traffic;
  for (auto _ : state) {
    const gl::FrameTraffic before = glDevice ? glDevice->ThisFrame() : gl::FrameTraffic{};
    device->Clear(clear_flags::kTarget, 0xFF000000u, 1.0f);
    device->BeginScene();
    for (int first = 0; first < kSprites; first += kRuntimeBatch) {
      const int count = std::min(kRuntimeBatch, kSprites - first);
      device->DrawPrimitiveUP(PrimitiveType::TriangleList, count * 2, &vertices[size_t(first) * 6], sizeof(Vertex));
    }
    device->EndScene();
    if (glDevice) {
      const gl::FrameTraffic& after = glDevice->ThisFrame();
      traffic = gl::FrameTraffic{after.drawCalls - before.drawCalls, after.vertexBytes - before.vertexBytes,
                                 after.textureBytes - before.textureBytes, after.readBytes - before.readBytes};
      glFinish();
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kSprites);
  if (glDevice) {
    state.counters["draw_calls"] = double(traffic.drawCalls);
    state.counters["vertex_bytes"] = double(traffic.vertexBytes);
    state.counters["texture_bytes"] = double(traffic.textureBytes);
  }
  device->Release(texture);
}

// SDL's OpenGL renderer on a hidden window of the display.
void SdlGlRenderer(benchmark::State& state, Kind kind) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError("no display for SDL");
    return;
  }
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
  SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
  SDL_Window* window = SDL_CreateWindow("bench", 0, 0, kWidth, kHeight, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
  SDL_RendererInfo info{};
  if (!renderer || SDL_GetRendererInfo(renderer, &info) != 0 || std::strcmp(info.name, "opengl") != 0) {
    state.SkipWithError("SDL's OpenGL renderer is not available");
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return;
  }
  SDL_Texture* target = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, kWidth, kHeight);
  SDL_Texture* sprite = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, kSide, kSide);
  const std::vector<uint32_t> pixels = bench::SpritePixels(kSide, kind != kKey);
  SDL_UpdateTexture(sprite, nullptr, pixels.data(), kSide * 4);
  SDL_SetTextureBlendMode(sprite, kind == kAdditive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND);
  if (kind == kAdditive) SDL_SetTextureAlphaMod(sprite, 0xC0);
  SDL_SetTextureScaleMode(sprite, kind == kTurned ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  const std::vector<Placed> placed = Placements();
  SDL_SetRenderTarget(renderer, target);
  for (auto _ : state) {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    for (const Placed& p : placed) {
      SDL_FRect to{p.x, p.y, float(kSide), float(kSide)};
      if (kind == kTurned)
        SDL_RenderCopyExF(renderer, sprite, nullptr, &to, double(p.angle) * 57.29578, nullptr, SDL_FLIP_NONE);
      else
        SDL_RenderCopyF(renderer, sprite, nullptr, &to);
    }
    SDL_RenderFlush(renderer);
    glFinish();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kSprites);
  SDL_DestroyTexture(sprite);
  SDL_DestroyTexture(target);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// SFML 2.5: the sprites as one vertex array of quads drawn into a render texture.
void Sfml(benchmark::State& state, Kind kind) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("no display for SFML");
    return;
  }
  // SFML closes its display connection when its last object goes and may fail to open it again
  // at once; one context kept for the whole run holds the connection.
  static sf::Context* const keepDisplayOpen = new sf::Context();
  (void)keepDisplayOpen;
  sf::RenderTexture target;
  if (!target.create(kWidth, kHeight)) {
    state.SkipWithError("SFML made no render texture");
    return;
  }
  sf::Image image;
  const std::vector<uint32_t> pixels = bench::SpritePixels(kSide, kind != kKey);
  std::vector<uint8_t> rgba(pixels.size() * 4);
  for (size_t i = 0; i < pixels.size(); ++i) {
    rgba[i * 4] = uint8_t(pixels[i] >> 16);
    rgba[i * 4 + 1] = uint8_t(pixels[i] >> 8);
    rgba[i * 4 + 2] = uint8_t(pixels[i]);
    rgba[i * 4 + 3] = uint8_t(pixels[i] >> 24);
  }
  image.create(kSide, kSide, rgba.data());
  sf::Texture texture;
  texture.loadFromImage(image);
  texture.setSmooth(kind == kTurned);
  sf::VertexArray quads(sf::Quads, size_t(kSprites) * 4);
  const sf::Color tint(255, 255, 255, kind == kAdditive ? 0xC0 : 255);
  const float uv[4][2] = {{0, 0}, {kSide, 0}, {kSide, kSide}, {0, kSide}};
  size_t n = 0;
  for (const Placed& p : Placements()) {
    float xs[4], ys[4];
    Corners(p, kind == kTurned, xs, ys);
    for (int i = 0; i < 4; ++i) quads[n++] = sf::Vertex({xs[i], ys[i]}, tint, {uv[i][0], uv[i][1]});
  }
  sf::RenderStates states(&texture);
  states.blendMode = kind == kAdditive ? sf::BlendAdd : sf::BlendAlpha;
  for (auto _ : state) {
    target.clear(sf::Color::Black);
    target.draw(quads, states);
    target.display();
    glFinish();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kSprites);
}

const char* kKindNames[] = {"KeyColour", "Alpha", "Additive", "Turned"};

void Register() {
  // SFML first: it opens its own display connection, which fails once SDL's video has come and
  // gone in the process. Wall time throughout: the driver draws on threads of its own.
  for (int k = 0; k < 4; ++k)
    benchmark::RegisterBenchmark((std::string("BM_Sfml25/") + kKindNames[k]).c_str(),
                                 [k](benchmark::State& s) { Sfml(s, Kind(k)); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  for (int k = 0; k < 4; ++k) {
    const Kind kind = Kind(k);
    const std::string name = kKindNames[k];
    benchmark::RegisterBenchmark(("BM_GlDevice/" + name).c_str(), [kind](benchmark::State& s) { OurDevice(s, kind, true); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("BM_GlEsDevice/" + name).c_str(),
                                 [kind](benchmark::State& s) { OurDevice(s, kind, true, true); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("BM_SdlOpenGlRenderer/" + name).c_str(), [kind](benchmark::State& s) { SdlGlRenderer(s, kind); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("BM_CpuDevice/" + name).c_str(), [kind](benchmark::State& s) { OurDevice(s, kind, false); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
}

// The game's frames, played headless on each device: time per frame over 600 frames of play.
void GameFrames(benchmark::State& state, bool gl, bool es) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / "qr-gl-bench-game";
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy(fs::path(QR_SOURCE_DIR) / "game" / "pote", dir / "pote", fs::copy_options::recursive);
  constexpr int kFrames = 600;
  for (auto _ : state) {
    potemaru::ReplayOptions options;
    options.directory = dir.string();
    options.seeded = true;
    options.seed = 7;
    options.frames = kFrames;
    options.gl = gl;
    options.glEs = es;
    options.input = {{0, 300, 300, 0, {}}, {20, 300, 300, 1, {}}, {21, 300, 300, 0, {}}};
    potemaru::RunReplay(options);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
  fs::remove_all(dir);
}
BENCHMARK_CAPTURE(GameFrames, GlDevice, true, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(GameFrames, GlEsDevice, true, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(GameFrames, CpuDevice, false, false)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  Register();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
