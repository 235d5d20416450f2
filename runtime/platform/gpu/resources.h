// The device's objects: surfaces (free-standing or a texture's level) and textures. A surface keeps
// its pixels in its own format; a colour surface also keeps, on demand, an 0xAARRGGBB copy that
// the rasterizer samples from (rebuilt after anything wrote to the surface). Depth surfaces keep
// one float per pixel. Whole-surface fills and the copy kept of a shown frame are written only
// when the pixels are next looked at, and not at all when a draw covers the whole surface first.
#pragma once

#include <memory>
#include <vector>

#include "platform/graphics_device.h"
#include "platform/gpu/texel_runs.h"

namespace qr::platform::gpu {

class CpuTexture;
class CpuSurface;

// What another device keeps beside a surface (a copy in video memory, say); it goes when the
// surface goes.
class SurfaceCompanion {
 public:
  virtual ~SurfaceCompanion() = default;
};

// Texels as the rasterizer reads them: width x height ARGB words, row after row.
struct TexelView {
  const uint32_t* texels = nullptr;
  int width = 0, height = 0;
  CpuSurface* surface = nullptr;  // whose texels these are
};

class CpuSurface final : public Surface {
 public:
  // Returns null when the size cannot be held.
  static std::unique_ptr<CpuSurface> Make(const SurfaceDescription& description);

  const SurfaceDescription& Description() const { return description_; }
  TextureFormat Format() const { return description_.format; }
  int Width() const { return description_.width; }
  int Height() const { return description_.height; }
  size_t Pitch() const { return pitch_; }
  uint8_t* Bytes() {
    if (owed_ != Owed::Nothing) PayOwed();
    return reinterpret_cast<uint8_t*>(words_.data());
  }
  uint8_t* Row(int y) { return Bytes() + size_t(y) * pitch_; }

  // Sets every pixel to argb; they are written when next looked at, so a frame that clears the
  // screen and then covers it whole with a picture pays for one of the two only. Returns false
  // (and writes nothing) for a format it does not fill so.
  bool FillAllLater(uint32_t argb);
  // Every pixel is about to be written whatever it holds: a fill or copy still owed is dropped.
  void OverwriteAll() { owed_ = Owed::Nothing; }
  // The pixels of area (inside the surface) are about to be written whatever they hold: what is
  // still owed is written around it only (a picture drawn in tiles pays for none of the fill).
  void Overwrite(const Rect& area) {
    if (owed_ != Owed::Nothing) PayOwedAround(area);
  }
  // The pixels to show, lent until the next call or until ShownGoes: the surface draws on into
  // a second buffer, which takes a copy of the shown pixels only when it is looked at before
  // being overwritten whole.
  const uint8_t* LendToShow();
  float* Depth() {
    if (depthFillPending_) FillPendingDepth();
    return depth_.data();
  }
  // Sets the depth values of a part (cut to the surface); the values are written when they are
  // next looked at, so a frame that clears depth but never tests it pays nothing for it. A part
  // still owed that this one does not cover is written first.
  void ClearDepthLater(const Rect& area, float value);

  // Something wrote to the pixels: the sampling copy is stale.
  void Touch() {
    texelsStale_ = true;
    runsStale_ = true;
    stretchesStale_ = true;
  }
  TexelView Texels();
  // The runs of fully transparent and fully opaque texels, found again after a change; null when
  // they would not pay or the surface is a render target (which changes with every draw).
  const TexelRuns* Runs();
  // Each texel row's one stretch of opaque texels, found again after a change (see
  // TexelStretch); null when no row has one or the surface is a render target.
  const TexelStretch* OpaqueStretches();
  // The runs when they are found and current; null otherwise, without looking for them.
  const TexelRuns* KnownRuns() const { return !runsStale_ && hasRuns_ ? &runs_ : nullptr; }

  bool locked = false;
  CpuTexture* container = nullptr;  // the texture this surface is a level of, if any
  int refs = 1;                     // unused for texture levels: they count on their texture
  std::unique_ptr<SurfaceCompanion> companion;

 private:
  explicit CpuSurface(const SurfaceDescription& description) : description_(description) {}
  SurfaceDescription description_;
  size_t pitch_ = 0;
  std::vector<uint32_t> words_;  // the pixels, pitch_ bytes per row (whole words)
  // What the pixels still owe: a fill with fillArgb_, or a copy of shown_.
  enum class Owed : uint8_t { Nothing, Fill, CopyOfShown };
  Owed owed_ = Owed::Nothing;
  uint32_t fillArgb_ = 0;
  std::vector<uint32_t> shown_;  // the pixels last lent to show
  void PayOwed();
  void PayOwedAround(const Rect& area);
  void PayOwedWithin(Owed owed, const Rect& area);
  std::vector<float> depth_;
  bool depthFillPending_ = false;
  float depthFillValue_ = 1.0f;
  Rect depthFillArea_;
  void FillPendingDepth();
  std::vector<uint32_t> texels_;
  bool texelsStale_ = true;
  TexelRuns runs_;
  bool runsStale_ = true, hasRuns_ = false;
  std::vector<TexelStretch> stretches_;
  bool stretchesStale_ = true, hasStretches_ = false;
};

class CpuTexture final : public Texture {
 public:
  // levels 0 makes the whole chain down to 1 x 1. Returns null when memory runs out.
  static std::unique_ptr<CpuTexture> Make(int width, int height, int levels, ResourceUsage usage,
                                          TextureFormat format, MemoryPool pool);
  int LevelCount() const { return int(levels_.size()); }
  CpuSurface* Level(int level) { return levels_[size_t(level)].get(); }
  TextureFormat Format() const { return format_; }

  int refs = 1;

 private:
  CpuTexture() = default;
  TextureFormat format_ = TextureFormat::Unknown;
  std::vector<std::unique_ptr<CpuSurface>> levels_;
};

// Full mip chain length of a width x height texture.
int FullChainLength(int width, int height);

}  // namespace qr::platform::gpu
