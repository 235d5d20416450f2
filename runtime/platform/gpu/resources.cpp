/*
 * Backs the device's surfaces and textures with CPU memory. Creation rejects sizes and formats it
 * cannot hold and returns null on any allocation failure. A surface can owe work (a whole fill, a
 * copy of the last shown frame, or a depth clear); that work is paid in full when the pixels are
 * read, or only around an area about to be overwritten. The ARGB texels, runs and opaque stretches
 * are cached and rebuilt after Touch marks them stale. LendToShow swaps the drawing buffer with
 * the shown one and leaves the drawing buffer owing a copy of it.
 */
#include "platform/gpu/resources.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/gpu/formats.h"

namespace qr::platform::gpu {

namespace {
// The largest side of any surface: keeps every size product far from overflow.
constexpr int kMaxSide = 16384;
}  // namespace

// The area was already cut to the surface by ClearDepthLater, so every index stays inside depth_.
// For example, width 640 and row 5 with left 10 and right 20 fill indices 3210 to 3219.
void CpuSurface::FillPendingDepth() {
  depthFillPending_ = false;
  const Rect& r = depthFillArea_;
  const size_t width = size_t(description_.width);
  for (int y = r.top; y < r.bottom; ++y)
    std::fill(depth_.begin() + ptrdiff_t(size_t(y) * width + size_t(r.left)),
              depth_.begin() + ptrdiff_t(size_t(y) * width + size_t(r.right)), depthFillValue_);
}

void CpuSurface::ClearDepthLater(const Rect& area, float value) {
  const Rect r{std::max(area.left, 0), std::max(area.top, 0), std::min(area.right, Width()),
               std::min(area.bottom, Height())};
  // An area that is empty after clipping leaves any pending clear untouched.
  if (r.left >= r.right || r.top >= r.bottom) return;
  const Rect& owed = depthFillArea_;
  const bool covered = r.left <= owed.left && r.top <= owed.top && r.right >= owed.right && r.bottom >= owed.bottom;
  // When the new area covers the owed one, the old clear is simply dropped. Otherwise the old
  // clear is written now, so its pixels outside the new area are not lost. For example, owed
  // {0,0,100,100} and new {0,0,50,50} writes the old one first.
  if (depthFillPending_ && !covered) FillPendingDepth();
  depthFillPending_ = true;
  depthFillValue_ = value;
  depthFillArea_ = r;
}

bool CpuSurface::FillAllLater(uint32_t argb) {
  const FormatInfo info = Info(description_.format);
  // PayOwedWithin can only write a 4-byte or 2-byte uncompressed colour pixel, so every other
  // format is refused here. A successful call also replaces an owed copy of the shown pixels.
  if (!info.isColor || info.blockBytes || (info.bytesPerPixel != 4 && info.bytesPerPixel != 2)) return false;
  owed_ = Owed::Fill;
  fillArgb_ = argb;
  Touch();
  return true;
}

void CpuSurface::PayOwed() {
  const Owed owed = owed_;
  // The flag is cleared before paying, so the Bytes-free helpers never recurse into it.
  owed_ = Owed::Nothing;
  if (owed == Owed::CopyOfShown) {
    // LendToShow sized shown_ to words_, so the whole buffer copies across.
    std::copy(shown_.begin(), shown_.end(), words_.begin());
    return;
  }
  PayOwedWithin(owed, Rect{0, 0, Width(), Height()});
}

void CpuSurface::PayOwedAround(const Rect& area) {
  const Owed owed = owed_;
  // What lies inside the area is dropped, because the caller is about to overwrite it.
  owed_ = Owed::Nothing;
  const int w = Width(), h = Height();
  const Rect r{std::clamp(area.left, 0, w), std::clamp(area.top, 0, h), std::clamp(area.right, 0, w),
               std::clamp(area.bottom, 0, h)};
  if (r.left >= r.right || r.top >= r.bottom) {
    PayOwedWithin(owed, Rect{0, 0, w, h});
    return;
  }
  // Above, below, left and right of the area.
  const Rect around[4] = {{0, 0, w, r.top}, {0, r.bottom, w, h}, {0, r.top, r.left, r.bottom}, {r.right, r.top, w, r.bottom}};
  for (const Rect& part : around)
    if (part.left < part.right && part.top < part.bottom) PayOwedWithin(owed, part);
}

void CpuSurface::PayOwedWithin(Owed owed, const Rect& area) {
  uint8_t* bytes = reinterpret_cast<uint8_t*>(words_.data());
  const int bpp = Info(description_.format).bytesPerPixel;
  if (owed == Owed::CopyOfShown) {
    const uint8_t* shown = reinterpret_cast<const uint8_t*>(shown_.data());
    for (int y = area.top; y < area.bottom; ++y) {
      // Both buffers share pitch_, so the same offset addresses the same pixel in each.
      const size_t at = size_t(y) * pitch_ + size_t(area.left) * size_t(bpp);
      std::memcpy(bytes + at, shown + at, size_t(area.right - area.left) * size_t(bpp));
    }
    return;
  }
  // A fill: one pixel in the surface's format, repeated over every row.
  uint8_t pixel[4] = {};
  // A 4-byte format goes through the row converter for one pixel; a 2-byte format is packed by
  // StorePixel.
  if (bpp == 4)
    RowFromArgb(description_.format, &fillArgb_, pixel, 1);
  else
    StorePixel(description_.format, pixel, fillArgb_);
  const size_t width = size_t(area.right - area.left);
  for (int y = area.top; y < area.bottom; ++y) {
    uint8_t* row = bytes + size_t(y) * pitch_ + size_t(area.left) * size_t(bpp);
    if (bpp == 4) {
      uint32_t word;
      // The pixel is copied out of the byte array rather than read through a cast, which avoids
      // alignment and aliasing issues.
      std::memcpy(&word, pixel, 4);
      uint32_t* words = reinterpret_cast<uint32_t*>(row);
      std::fill(words, words + width, word);
    } else {
      uint16_t half;
      std::memcpy(&half, pixel, 2);
      for (size_t x = 0; x < width; ++x) std::memcpy(row + x * 2, &half, 2);
    }
  }
}

const uint8_t* CpuSurface::LendToShow() {
  // Nothing drawn since the last showing: the same pixels again.
  if (owed_ == Owed::CopyOfShown) return reinterpret_cast<const uint8_t*>(shown_.data());
  // A pending fill is written first, so the shown frame includes it.
  if (owed_ != Owed::Nothing) PayOwed();
  shown_.resize(words_.size());
  // After the swap, words_ holds the frame shown before, and that buffer is stale. It is marked as
  // owing a copy, which is paid only if it is read before being overwritten whole.
  words_.swap(shown_);
  owed_ = Owed::CopyOfShown;
  Touch();
  return reinterpret_cast<const uint8_t*>(shown_.data());
}

std::unique_ptr<CpuSurface> CpuSurface::Make(const SurfaceDescription& description) {
  if (description.width <= 0 || description.height <= 0 || description.width > kMaxSide ||
      description.height > kMaxSide)
    return nullptr;
  FormatInfo info = Info(description.format);
  // A format with neither a pixel size nor a block size cannot be laid out.
  if (!info.bytesPerPixel && !info.blockBytes) return nullptr;
  std::unique_ptr<CpuSurface> surface(new (std::nothrow) CpuSurface(description));
  if (!surface) return nullptr;
  // The nothrow new and this catch make out-of-memory return null instead of throwing.
  try {
    if (info.isDepth) {
      surface->pitch_ = size_t(description.width) * size_t(info.bytesPerPixel);
      // Depth starts at 1.0 for every pixel.
      surface->depth_.assign(size_t(description.width) * size_t(description.height), 1.0f);
    } else {
      surface->pitch_ = RowPitch(description.format, description.width);
      size_t bytes = surface->pitch_ * size_t(RowCount(description.format, description.height));
      // The bytes are rounded up to whole words, so 6 bytes take 2 words.
      surface->words_.assign((bytes + 3) / 4, 0);
    }
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return surface;
}

TexelView CpuSurface::Texels() {
  const int w = description_.width, h = description_.height;
  // A8R8G8B8 is already the sampling layout, so its own bytes are lent without a copy; Bytes first
  // pays any owed work.
  if (description_.format == TextureFormat::A8R8G8B8) return {reinterpret_cast<const uint32_t*>(Bytes()), w, h, this};
  if (texelsStale_) {
    texels_.resize(size_t(w) * size_t(h));
    if (IsDxt(description_.format)) {
      DecodeDxt(description_.format, Bytes(), pitch_, w, h, texels_.data());
    } else {
      for (int y = 0; y < h; ++y)
        RowToArgb(description_.format, Row(y), texels_.data() + size_t(y) * size_t(w), w);
    }
    texelsStale_ = false;
  }
  return {texels_.data(), w, h, this};
}

const TexelRuns* CpuSurface::Runs() {
  // Render targets change with every draw, so runs are never found for them.
  if (description_.usage == ResourceUsage::RenderTarget) return nullptr;
  if (runsStale_) {
    const TexelView view = Texels();
    hasRuns_ = FindTexelRuns(view.texels, view.width, view.height, runs_);
    runsStale_ = false;
  }
  return hasRuns_ ? &runs_ : nullptr;
}

const TexelStretch* CpuSurface::OpaqueStretches() {
  if (description_.usage == ResourceUsage::RenderTarget) return nullptr;
  if (stretchesStale_) {
    const TexelView view = Texels();
    hasStretches_ = FindOpaqueStretches(view.texels, view.width, view.height, stretches_);
    stretchesStale_ = false;
  }
  return hasStretches_ ? stretches_.data() : nullptr;
}

// Each step halves both sides, keeping them at least 1. For example, 8 x 2 gives 8x2, 4x1, 2x1 and
// 1x1, which is 4 levels.
int FullChainLength(int width, int height) {
  int levels = 1;
  while (width > 1 || height > 1) {
    width = std::max(1, width / 2);
    height = std::max(1, height / 2);
    ++levels;
  }
  return levels;
}

std::unique_ptr<CpuTexture> CpuTexture::Make(int width, int height, int levels,
                                             ResourceUsage usage, TextureFormat format,
                                             MemoryPool pool) {
  std::unique_ptr<CpuTexture> texture(new (std::nothrow) CpuTexture());
  if (!texture) return nullptr;
  texture->format_ = format;
  int chain = FullChainLength(width, height);
  // Zero or a negative count asks for the full chain; a count larger than the chain is cut to it.
  int count = levels <= 0 ? chain : std::min(levels, chain);
  try {
    for (int level = 0; level < count; ++level) {
      SurfaceDescription description;
      description.format = format;
      description.usage = usage;
      description.pool = pool;
      description.width = std::max(1, width >> level);
      description.height = std::max(1, height >> level);
      description.lockable = usage != ResourceUsage::RenderTarget;
      auto surface = CpuSurface::Make(description);
      // A level that fails returns null, and the unique_ptr frees the levels built so far.
      if (!surface) return nullptr;
      surface->container = texture.get();
      surface->refs = 0;
      texture->levels_.push_back(std::move(surface));
    }
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return texture;
}

}  // namespace qr::platform::gpu
