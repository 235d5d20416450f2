// Sprites per second of the software blitters onto a 640 x 480 screen image (a 32 x 32
// key-colour sprite and a 64 x 64 alpha sprite at random positions, as the device benchmark
// draws them), once per row set (plain, SSE2, AVX2) and with or without the run table, beside
// SDL2's SDL_BlitSurface (colour key with RLE acceleration; per-pixel alpha blending) and memcpy
// of the same bytes, the limit of any copy.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "graphics/memory_blit_rows.h"
#include "graphics/memory_image.h"

#include "sprite_fixtures.h"

namespace {

using namespace qr::graphics;
using bench::kHeight;
using bench::kWidth;
using bench::Positions;
using bench::SpritePixels;

// Maps the row-set argument to kernels: 0 is the plain set, 1 SSE2, and any other index AVX2. The
// SSE2 and AVX2 sets come back as pointers, and OurSoftware skips the benchmark when one is null.
const RowKernels* RowSet(int index) {
  switch (index) {
    case 0: return &PlainRowKernels();
    case 1: return Sse2RowKernels();
    default: return Avx2RowKernels();
  }
}

// The sprite as a memory image of the screen's depth (key colour black) or with alpha.
bool MakeSprite(MemoryImage* sprite, int side, bool alpha, int screenBits) {
  // Only a key-colour sprite on a 16-bit screen is made 16-bit; alpha sprites stay 32-bit on
  // either screen, so alpha64_on_16 blends a 32-bit sprite onto a 16-bit screen.
  const int kind = screenBits == 32 || alpha ? kMemoryImageColour32 : kMemoryImageColour16;
  if (CreateMemoryImage(sprite, side, side, -1, 0, kind, false, alpha, true, nullptr) != 0) return false;
  const std::vector<uint32_t> pixels = SpritePixels(side, alpha);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      // The fixture is packed row-major at side texels a row, while the image's rows are pitch
      // bytes apart, so each texel's address is computed from pitch and bytesPerPixel.
      const uint32_t p = pixels[size_t(y) * size_t(side) + size_t(x)];
      uint8_t* at = sprite->pixels + size_t(y) * size_t(sprite->data->pitch) +
                    size_t(x) * size_t(sprite->data->bytesPerPixel);
      if (kind == kMemoryImageColour16) {
        // Keeps the top five, six and five bits of red, green and blue as RGB565: 0xFF8040 gives
        // 0xF800 | 0x0400 | 0x08 = 0xFC08. Black stays 0, so the black key survives the packing.
        const uint16_t v = uint16_t(((p >> 8) & 0xF800) | ((p >> 5) & 0x07E0) | ((p >> 3) & 0x1F));
        std::memcpy(at, &v, 2);
      } else {
        // Key-colour texels are forced opaque, leaving transparency to the black key alone.
        const uint32_t v = alpha ? p : (p & 0xFFFFFF) | 0xFF000000u;
        std::memcpy(at, &v, 4);
      }
    }
  return true;
}

void OurSoftware(benchmark::State& state, int side, bool alpha, int screenBits, int rowSet,
                 bool runs) {
  const RowKernels* kernels = RowSet(rowSet);
  if (!kernels) {
    state.SkipWithError("row set not on this processor");
    return;
  }
  // ChooseRowKernels takes no image, so the choice applies to every later DrawMemoryImage until it
  // is reset to nullptr at the end.
  ChooseRowKernels(kernels);
  MemoryImage screen{}, sprite{};
  if (CreateScreenMemoryImage(&screen, kWidth, kHeight, screenBits == 32) != 0 ||
      !MakeSprite(&sprite, side, alpha, screenBits)) {
    state.SkipWithError("no memory image");
    return;
  }
  // The run table is built once, before timing, so the loop measures drawing with it and not
  // building it.
  if (runs) RebuildRunTable(sprite.data);
  ClearMemoryImage(&screen, nullptr, 0x00406080u);
  const auto positions = Positions(side);
  size_t next = 0;
  const MemoryBlitState blit;
  for (auto _ : state) {
    // Masking with 4095 cycles the counter through indices 0 to 4095: the 4,097th sprite reuses
    // the first position.
    auto [x, y] = positions[next++ & 4095];
    DrawMemoryImage(&screen, &sprite, x, y, true, nullptr, blit);
  }
  benchmark::DoNotOptimize(screen.pixels[0]);
  // One sprite per iteration, so items per second is sprites per second.
  state.SetItemsProcessed(int64_t(state.iterations()));
  ReleaseMemoryImage(&sprite);
  ReleaseMemoryImage(&screen);
  ChooseRowKernels(nullptr);
}

void SdlBlitSurface(benchmark::State& state, int side, bool alpha, int screenBits) {
  // 32-bit screens are XRGB8888 and 16-bit ones RGB565, the packing MakeSprite uses for 16-bit
  // sprites.
  const Uint32 screenFormat = screenBits == 32 ? SDL_PIXELFORMAT_XRGB8888 : SDL_PIXELFORMAT_RGB565;
  SDL_Surface* screen = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, screenBits, screenFormat);
  std::vector<uint32_t> pixels = SpritePixels(side, alpha);
  // The surface uses the vector's storage in place, so pixels must outlive argb, which is freed
  // before the function returns.
  SDL_Surface* argb = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), side, side, 32, side * 4,
                                                         SDL_PIXELFORMAT_ARGB8888);
  // Key-colour sprites in the screen's format with the key and RLE; alpha sprites as ARGB.
  SDL_Surface* sprite = alpha ? SDL_ConvertSurfaceFormat(argb, SDL_PIXELFORMAT_ARGB8888, 0)
                              : SDL_ConvertSurfaceFormat(argb, screenFormat, 0);
  if (!screen || !sprite) {
    state.SkipWithError("no SDL surface");
    return;
  }
  if (alpha) {
    SDL_SetSurfaceBlendMode(sprite, SDL_BLENDMODE_BLEND);
  } else {
    SDL_SetSurfaceBlendMode(sprite, SDL_BLENDMODE_NONE);
    // Black, mapped into the sprite's own format, is the key, as in MakeSprite.
    SDL_SetColorKey(sprite, SDL_TRUE, SDL_MapRGB(sprite->format, 0, 0, 0));
    SDL_SetSurfaceRLE(sprite, 1);
  }
  const auto positions = Positions(side);
  size_t next = 0;
  for (auto _ : state) {
    auto [x, y] = positions[next++ & 4095];
    // Rebuilt each iteration because SDL_BlitSurface writes the clipped rectangle back into it.
    SDL_Rect destination{x, y, side, side};
    SDL_BlitSurface(sprite, nullptr, screen, &destination);
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
  SDL_FreeSurface(sprite);
  SDL_FreeSurface(argb);
  SDL_FreeSurface(screen);
}

// Copying the sprite's rows without looking at them.
void Memcpy(benchmark::State& state, int side, int screenBits) {
  const int bytes = screenBits / 8;
  std::vector<uint8_t> screen(size_t(kWidth) * kHeight * size_t(bytes));
  // The sprite bytes are never examined, so any fill value serves.
  std::vector<uint8_t> sprite(size_t(side) * size_t(side) * size_t(bytes), 0x5A);
  const auto positions = Positions(side);
  size_t next = 0;
  for (auto _ : state) {
    auto [x, y] = positions[next++ & 4095];
    // Each sprite row lands (y + row) * kWidth + x pixels into the screen: x = 5, y = 10, row 0 on
    // a 32-bit screen starts at byte (6400 + 5) * 4 = 25,620.
    for (int row = 0; row < side; ++row)
      std::memcpy(&screen[(size_t(y + row) * kWidth + size_t(x)) * size_t(bytes)],
                  &sprite[size_t(row) * size_t(side) * size_t(bytes)], size_t(side) * size_t(bytes));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}

}  // namespace

// Arguments after the name are side, alpha, screen bits, row set (0 plain, 1 SSE2, 2 AVX2) and
// whether the run table is built.
BENCHMARK_CAPTURE(OurSoftware, key32_on_32_plain, 32, false, 32, 0, false);
BENCHMARK_CAPTURE(OurSoftware, key32_on_32_sse2, 32, false, 32, 1, false);
BENCHMARK_CAPTURE(OurSoftware, key32_on_32_avx2, 32, false, 32, 2, false);
BENCHMARK_CAPTURE(OurSoftware, key32_on_32_avx2_runs, 32, false, 32, 2, true);
BENCHMARK_CAPTURE(SdlBlitSurface, key32_on_32_rle, 32, false, 32);
BENCHMARK_CAPTURE(Memcpy, key32_on_32, 32, 32);
BENCHMARK_CAPTURE(OurSoftware, alpha64_on_32_plain, 64, true, 32, 0, false);
BENCHMARK_CAPTURE(OurSoftware, alpha64_on_32_sse2, 64, true, 32, 1, false);
BENCHMARK_CAPTURE(OurSoftware, alpha64_on_32_avx2, 64, true, 32, 2, false);
BENCHMARK_CAPTURE(OurSoftware, alpha64_on_32_avx2_runs, 64, true, 32, 2, true);
BENCHMARK_CAPTURE(SdlBlitSurface, alpha64_on_32, 64, true, 32);
BENCHMARK_CAPTURE(Memcpy, alpha64_on_32, 64, 32);
// The 16-bit screen is measured only with AVX2 and the run table, against SDL, with no memcpy
// bound.
BENCHMARK_CAPTURE(OurSoftware, key32_on_16_runs, 32, false, 16, 2, true);
BENCHMARK_CAPTURE(SdlBlitSurface, key32_on_16_rle, 32, false, 16);
BENCHMARK_CAPTURE(OurSoftware, alpha64_on_16_runs, 64, true, 16, 2, true);
BENCHMARK_CAPTURE(SdlBlitSurface, alpha64_on_16, 64, true, 16);

BENCHMARK_MAIN();
