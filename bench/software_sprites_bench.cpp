// Sprites drawn without the graphics device: DrawGraphic through the runtime's software renderer
// and through the device, beside SDL_BlitSurface as an SDL user blits the same sprites fastest
// (RLE colour key; per-pixel alpha) and memcpy of the same bytes (the bound memory sets); and the
// blitter alone, without the runtime's call overhead.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "graphics/graphic_handles.h"
#include "graphics/memory_image.h"
#include "platform/headless/headless_platform.h"
#include "qr.h"

#include "sdl_blit_peer.h"
#include "sprite_fixtures.h"

namespace {

using bench::Positions;
using bench::SpritePixels;
constexpr int kSpritesPerFrame = 1000;  // one FlipScreen shared by this many sprites

// The runtime on the headless host (32-bit desktop), with or without the device.
struct Runtime {
  // The runtime's platform; it is installed before RuntimeInit and uninstalled only after
  // RuntimeEnd in the destructor.
  qr::platform::HeadlessPlatform host;
  // The host is installed and the rendering mode chosen before RuntimeInit; SetDrawTarget(-2)
  // comes only after it.
  explicit Runtime(bool software) {
    host.clock.stepPerReadMicroseconds = 1;
    qr::platform::Install(&host.platform);
    SetLogFileEnabled(0);
    ChangeWindowMode(1);
    SetHardwareRendering(software ? 0 : 1);
    RuntimeInit();
    SetDrawTarget(-2);
  }
  ~Runtime() {
    RuntimeEnd();
    // Hardware rendering is set back to 1 whatever the constructor chose, so the next Runtime
    // starts from that setting.
    SetHardwareRendering(1);
    qr::platform::Install(nullptr);
  }
  // Builds a side x side graphic from packed 32-bit texels and returns its handle: ARGB when alpha
  // is set, XRGB otherwise.
  int Graphic(const std::vector<uint32_t>& pixels, int side, bool alpha) {
    qr::image::BaseImage image{};
    if (alpha)
      qr::image::AllocArgb8ImagePixels(side, side, &image);
    else
      qr::image::AllocXrgb8ImagePixels(side, side, &image);
    // Row by row, because the image's pitch may be wider than side * 4 bytes.
    for (int y = 0; y < side; ++y)
      std::memcpy(image.pixels + size_t(y) * size_t(image.pitch), &pixels[size_t(y) * size_t(side)], size_t(side) * 4);
    int handle = qr::graphics::CreateGraphicForImage(&image, nullptr);
    qr::graphics::TransferImageToGraphic(handle, &image, nullptr, qr::graphics::TransferRect{0, 0, side, side}, 0, 0,
                                         0, nullptr);
    // The image's pixels are freed once transferred; only the handle is used afterwards.
    qr::image::FreeImagePixels(&image);
    return handle;
  }
};

// Each iteration draws kSpritesPerFrame sprites and one FlipScreen, so the flip's cost is spread
// over 1,000 sprites; software picks the software renderer, otherwise the device.
void RuntimeSprites(benchmark::State& state, int side, bool alpha, bool software) {
  Runtime runtime(software);
  int sprite = runtime.Graphic(SpritePixels(side, alpha), side, alpha);
  auto positions = Positions(side);
  size_t i = 0;
  for (auto _ : state) {
    for (int n = 0; n < kSpritesPerFrame; ++n, ++i) {
      // i runs on across iterations and wraps modulo positions.size(), so each frame continues the
      // position sequence.
      auto [x, y] = positions[i % positions.size()];
      DrawGraphic(x, y, sprite, 1);
    }
    FlipScreen();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kSpritesPerFrame);
}

// The software renderer's blitter alone: DrawMemoryImage onto the screen image.
void BlitterSprites(benchmark::State& state, int side, bool alpha) {
  // A software runtime is needed only to build the graphic whose view is blitted; the draws go to
  // a private screen image, with no FlipScreen.
  Runtime runtime(true);
  int sprite = runtime.Graphic(SpritePixels(side, alpha), side, alpha);
  qr::graphics::GraphicRecord* g = qr::graphics::GetGraphic(sprite);
  qr::graphics::MemoryImage screen{};
  // The final 1 asks for a 32-bit screen image, as memory_blit_bench passes screenBits == 32
  // there.
  qr::graphics::CreateScreenMemoryImage(&screen, bench::kWidth, bench::kHeight, 1);
  qr::graphics::MemoryBlitState blit;
  auto positions = Positions(side);
  size_t i = 0;
  for (auto _ : state) {
    for (int n = 0; n < kSpritesPerFrame; ++n, ++i) {
      auto [x, y] = positions[i % positions.size()];
      qr::graphics::DrawMemoryImage(&screen, &g->view, x, y, true, nullptr, blit);
    }
    benchmark::DoNotOptimize(screen.pixels);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kSpritesPerFrame);
  qr::graphics::ReleaseMemoryImage(&screen);
}

void SdlBlitSprites(benchmark::State& state, int side, bench::SpriteKind kind) {
  bench::SdlBlitPeer peer(side, kind);
  // Ready is false when any SDL surface failed; SkipWithError returns void, so its call can be
  // returned.
  if (!peer.Ready()) return state.SkipWithError("SDL surfaces could not be made");
  auto positions = Positions(side);
  size_t i = 0;
  for (auto _ : state) {
    // Blit returns the index after its last sprite, carrying the position sequence into the next
    // iteration.
    i = peer.Blit(positions, i, kSpritesPerFrame);
    benchmark::DoNotOptimize(peer.Target()->pixels);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kSpritesPerFrame);
}

void MemcpySprites(benchmark::State& state, int side) {
  bench::MemcpyPeer peer(side);
  auto positions = Positions(side);
  size_t i = 0;
  for (auto _ : state) {
    // Copy likewise returns the next index; its sprite is the key-colour texels, 4 bytes each, for
    // both sizes.
    i = peer.Copy(positions, i, kSpritesPerFrame);
    benchmark::DoNotOptimize(peer.Target());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kSpritesPerFrame);
}

// Software and Device go through DrawGraphic with the software renderer or the device; Blitter
// calls DrawMemoryImage directly; SdlBlit and Memcpy are the peers.
void BM_SoftwareKeyColourSprite32(benchmark::State& s) { RuntimeSprites(s, 32, false, true); }
void BM_DeviceKeyColourSprite32(benchmark::State& s) { RuntimeSprites(s, 32, false, false); }
void BM_BlitterKeyColourSprite32(benchmark::State& s) { BlitterSprites(s, 32, false); }
void BM_SdlBlitKeyColourSprite32(benchmark::State& s) { SdlBlitSprites(s, 32, bench::SpriteKind::KeyColour); }
void BM_MemcpySprite32(benchmark::State& s) { MemcpySprites(s, 32); }
void BM_SoftwareAlphaSprite64(benchmark::State& s) { RuntimeSprites(s, 64, true, true); }
void BM_DeviceAlphaSprite64(benchmark::State& s) { RuntimeSprites(s, 64, true, false); }
void BM_BlitterAlphaSprite64(benchmark::State& s) { BlitterSprites(s, 64, true); }
void BM_SdlBlitAlphaSprite64(benchmark::State& s) { SdlBlitSprites(s, 64, bench::SpriteKind::Alpha); }
void BM_MemcpySprite64(benchmark::State& s) { MemcpySprites(s, 64); }
BENCHMARK(BM_SoftwareKeyColourSprite32);
BENCHMARK(BM_DeviceKeyColourSprite32);
BENCHMARK(BM_BlitterKeyColourSprite32);
BENCHMARK(BM_SdlBlitKeyColourSprite32);
BENCHMARK(BM_MemcpySprite32);
BENCHMARK(BM_SoftwareAlphaSprite64);
BENCHMARK(BM_DeviceAlphaSprite64);
BENCHMARK(BM_BlitterAlphaSprite64);
BENCHMARK(BM_SdlBlitAlphaSprite64);
BENCHMARK(BM_MemcpySprite64);

}  // namespace

BENCHMARK_MAIN();
