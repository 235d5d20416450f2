// The cache of decoded pictures: a few megabytes, the least recently used picture leaving
// first. Its memory is the process's own, not the tracked allocator's, so memory reports and
// dumps show the program's blocks only.
#include "image/decoded_picture_cache.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string_view>

#include "core/memory.h"
#include "image/image_decoders.h"
#include "qr.h"

namespace qr::image {
namespace {

constexpr size_t kBudgetBytes = size_t(8) << 20;
// Files decoded once are known by their hash and size alone, the oldest forgotten first.
constexpr size_t kSeenOnceCount = 1024;

struct SeenOnce {
  size_t hash = 0;
  size_t size = 0;
};

struct RememberedPicture {
  size_t hash = 0;
  std::vector<unsigned char> fileBytes;
  BaseImage image{};  // pixels points into `pixels`
  std::vector<unsigned char> pixels;
  uint64_t lastUse = 0;

  size_t Bytes() const { return fileBytes.size() + pixels.size(); }
};

struct PictureCache {
  std::mutex lock;
  std::vector<RememberedPicture> pictures;
  std::deque<SeenOnce> seenOnce;
  size_t bytes = 0;
  uint64_t uses = 0;
};

PictureCache& Cache() {
  static PictureCache cache;
  return cache;
}

// Whether these file bytes were decoded once before (a hash that matches by chance only costs
// the room of a picture that may not be loaded again); notes them when not.
bool SeenBefore(PictureCache& cache, size_t hash, size_t size) {
  auto found = std::find_if(cache.seenOnce.begin(), cache.seenOnce.end(),
                            [&](const SeenOnce& s) { return s.hash == hash && s.size == size; });
  if (found != cache.seenOnce.end()) {
    cache.seenOnce.erase(found);
    return true;
  }
  if (cache.seenOnce.size() == kSeenOnceCount) cache.seenOnce.pop_front();
  cache.seenOnce.push_back({hash, size});
  return false;
}

// The bytes of a plain picture's pixel block; 0 for pictures the cache does not hold.
size_t PixelBytes(const BaseImage& image) {
  if (image.format.compression != 0 || image.mipCount > 1 || !image.pixels) return 0;
  if (image.width <= 0 || image.height <= 0 || image.pitch <= 0) return 0;
  return size_t(image.pitch) * size_t(image.height);
}

void Drop(PictureCache& cache, size_t index) {
  cache.bytes -= cache.pictures[index].Bytes();
  cache.pictures.erase(cache.pictures.begin() + ptrdiff_t(index));
}

}  // namespace

size_t PictureFileHash(const std::vector<unsigned char>& fileBytes) {
  return std::hash<std::string_view>()(
      std::string_view(reinterpret_cast<const char*>(fileBytes.data()), fileBytes.size()));
}

bool DecodedPicturesUsable() {
  const core::MemorySettings& memory = core::Memory();
  if (memory.logAll || memory.logTotals || memory.watchedSize != 0) return false;
  return !HasAddedImageDecoders();
}

bool FindDecodedPicture(const std::vector<unsigned char>& fileBytes, size_t hash, BaseImage* image) {
  PictureCache& cache = Cache();
  std::lock_guard<std::mutex> hold(cache.lock);
  for (RememberedPicture& picture : cache.pictures) {
    if (picture.hash != hash || picture.fileBytes != fileBytes) continue;
    void* pixels = AllocMemory(picture.pixels.size(), __FILE__, __LINE__);
    if (!pixels) return false;
    std::memcpy(pixels, picture.pixels.data(), picture.pixels.size());
    *image = picture.image;
    image->pixels = static_cast<unsigned char*>(pixels);
    picture.lastUse = ++cache.uses;
    return true;
  }
  return false;
}

void RememberDecodedPicture(const std::vector<unsigned char>& fileBytes, size_t hash, const BaseImage& image) {
  size_t pixelBytes = PixelBytes(image);
  if (pixelBytes == 0 || pixelBytes + fileBytes.size() > kBudgetBytes / 2) return;
  PictureCache& cache = Cache();
  std::lock_guard<std::mutex> hold(cache.lock);
  if (!SeenBefore(cache, hash, fileBytes.size())) return;
  RememberedPicture picture;
  picture.hash = hash;
  picture.fileBytes = fileBytes;
  picture.pixels.assign(image.pixels, image.pixels + pixelBytes);
  picture.image = image;
  picture.image.pixels = nullptr;  // set on every hit to the caller's own copy
  picture.lastUse = ++cache.uses;
  while (!cache.pictures.empty() && cache.bytes + picture.Bytes() > kBudgetBytes) {
    size_t oldest = 0;
    for (size_t i = 1; i < cache.pictures.size(); ++i)
      if (cache.pictures[i].lastUse < cache.pictures[oldest].lastUse) oldest = i;
    Drop(cache, oldest);
  }
  cache.bytes += picture.Bytes();
  cache.pictures.push_back(std::move(picture));
}

void ForgetDecodedPictures() {
  PictureCache& cache = Cache();
  std::lock_guard<std::mutex> hold(cache.lock);
  cache.pictures.clear();
  cache.pictures.shrink_to_fit();
  cache.seenOnce.clear();
  cache.bytes = 0;
}

size_t DecodedPictureBytes() {
  PictureCache& cache = Cache();
  std::lock_guard<std::mutex> hold(cache.lock);
  return cache.bytes;
}

}  // namespace qr::image
