// The sprite peers as an SDL user would write them for speed, on the sprites and positions of
// sprite_fixtures.h: SDL_BlitSurface onto a 640 x 480 ARGB8888 surface, a key-colour sprite
// converted to the target's format with a colour key and RLE acceleration (SDL's run-length
// blitter), an alpha sprite as an ARGB8888 surface with per-pixel alpha blending; and a memcpy of
// the same bytes per sprite, row by row, as the bound that memory bandwidth sets.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "sprite_fixtures.h"

namespace bench {

using SpritePositions = std::vector<std::pair<int, int>>;

enum class SpriteKind { KeyColour, Alpha };

class SdlBlitPeer {
 public:
  // The key-colour sprite is SpritePixels(side, false) read as a picture without alpha: its
  // transparent texels are black, which no opaque texel is, so black is the key.
  SdlBlitPeer(int side, SpriteKind kind) : pixels_(SpritePixels(side, kind == SpriteKind::Alpha)) {
    target_ = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!target_) return;
    SDL_FillRect(target_, nullptr, SDL_MapRGB(target_->format, 0, 0, 0));
    if (kind == SpriteKind::KeyColour) {
      SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormatFrom(pixels_.data(), side, side, 32, side * 4,
                                                                SDL_PIXELFORMAT_RGB888);
      if (!picture) return;
      sprite_ = SDL_ConvertSurface(picture, target_->format, 0);
      SDL_FreeSurface(picture);
      if (!sprite_) return;
      SDL_SetColorKey(sprite_, SDL_TRUE, SDL_MapRGB(sprite_->format, 0, 0, 0));
      SDL_SetSurfaceRLE(sprite_, 1);
    } else {
      sprite_ = SDL_CreateRGBSurfaceWithFormat(0, side, side, 32, SDL_PIXELFORMAT_ARGB8888);
      if (!sprite_) return;
      for (int y = 0; y < side; ++y)
        std::memcpy(static_cast<uint8_t*>(sprite_->pixels) + size_t(y) * size_t(sprite_->pitch),
                    &pixels_[size_t(y) * size_t(side)], size_t(side) * 4);
      SDL_SetSurfaceBlendMode(sprite_, SDL_BLENDMODE_BLEND);
    }
    // The first blit encodes the RLE runs; encoding is set-up, not drawing.
    SDL_Rect at{0, 0, side, side};
    SDL_BlitSurface(sprite_, nullptr, target_, &at);
    side_ = side;
  }
  SdlBlitPeer(const SdlBlitPeer&) = delete;
  SdlBlitPeer& operator=(const SdlBlitPeer&) = delete;
  ~SdlBlitPeer() {
    if (sprite_) SDL_FreeSurface(sprite_);
    if (target_) SDL_FreeSurface(target_);
  }

  bool Ready() const { return side_ > 0; }
  SDL_Surface* Target() const { return target_; }

  // Blits count sprites at positions[first], positions[first + 1], ... (wrapping); returns the
  // index after the last one drawn.
  size_t Blit(const SpritePositions& positions, size_t first, int count) {
    for (int n = 0; n < count; ++n, ++first) {
      auto [x, y] = positions[first % positions.size()];
      SDL_Rect at{x, y, side_, side_};  // SDL_BlitSurface clips this rectangle in place
      SDL_BlitSurface(sprite_, nullptr, target_, &at);
    }
    return first;
  }

 private:
  std::vector<uint32_t> pixels_;
  SDL_Surface* target_ = nullptr;
  SDL_Surface* sprite_ = nullptr;
  int side_ = 0;
};

// The same bytes per sprite, copied row by row from the sprite's pixels onto a 640 x 480 32-bit
// target: what no blitter of that sprite can beat.
class MemcpyPeer {
 public:
  explicit MemcpyPeer(int side) : side_(side), pixels_(SpritePixels(side, false)),
                                  target_(size_t(kWidth) * kHeight) {}

  size_t Copy(const SpritePositions& positions, size_t first, int count) {
    const size_t rowBytes = size_t(side_) * 4;
    for (int n = 0; n < count; ++n, ++first) {
      auto [x, y] = positions[first % positions.size()];
      uint32_t* to = &target_[size_t(y) * kWidth + size_t(x)];
      const uint32_t* from = pixels_.data();
      for (int row = 0; row < side_; ++row, to += kWidth, from += side_) std::memcpy(to, from, rowBytes);
    }
    return first;
  }
  const uint32_t* Target() const { return target_.data(); }

 private:
  int side_;
  std::vector<uint32_t> pixels_;
  std::vector<uint32_t> target_;
};

}  // namespace bench
