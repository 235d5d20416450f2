#include "platform/gpu/row_bands.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gpu/rasterizer.h"

namespace qr::platform::gpu {

namespace {

// Below this many covered pixels a draw stays on one thread.
constexpr double kSplitArea = 20000;

// Surfaces compute their texels and runs when first asked; ask before the threads share them.
void PrepareTextures(const Pipeline& p) {
  for (int s = 0; s < p.stageCount; ++s) {
    CpuTexture* texture = p.stages[s].texture;
    if (!texture) continue;
    for (int level = 0; level < texture->LevelCount(); ++level) {
      texture->Level(level)->Texels();
      texture->Level(level)->Runs();
    }
  }
}

}  // namespace

int RowBands::SplitRow(const Pipeline& p, PrimitiveType type, int count, const uint8_t* vertices, int stride) {
  if (type != PrimitiveType::TriangleList || count < 16) return -1;
  const int top = std::max(p.clip.top, p.bandTop), bottom = std::min(p.clip.bottom, p.bandBottom);
  if (bottom - top < 32) return -1;
  // The area of the triangles by the row of their centre, in 64 slices of the clip's rows.
  constexpr int kSlices = 64;
  double area[kSlices] = {}, total = 0;
  const double sliceRows = double(bottom - top) / kSlices;
  for (int i = 0; i < count; ++i) {
    float x[3], y[3];
    for (int k = 0; k < 3; ++k) {
      float position[2];
      std::memcpy(position, vertices + (size_t(i) * 3 + size_t(k)) * size_t(stride), sizeof position);
      x[k] = position[0];
      y[k] = position[1];
    }
    const double a = std::fabs((double(x[1]) - x[0]) * (double(y[2]) - y[0]) - (double(y[1]) - y[0]) * (double(x[2]) - x[0])) / 2;
    const double centre = (double(y[0]) + y[1] + y[2]) / 3;
    if (!std::isfinite(a) || !std::isfinite(centre)) continue;
    const int slice = int(std::clamp((centre - top) / sliceRows, 0.0, double(kSlices - 1)));
    area[slice] += a;
    total += a;
  }
  if (!(total >= kSplitArea)) return -1;
  double sum = 0;
  for (int s = 0; s < kSlices; ++s) {
    sum += area[s];
    if (sum >= total / 2) return std::clamp(top + int(std::lround((s + 1) * sliceRows)), top + 1, bottom - 1);
  }
  return -1;
}

void RowBands::Draw(Pipeline& p, PrimitiveType type, int count, const uint8_t* vertices, int stride,
                    uint32_t format) {
  const int split = threads >= 2 ? SplitRow(p, type, count, vertices, stride) : -1;
  if (split < 0) {
    DrawPrimitives(p, type, count, vertices, stride, format);
    return;
  }
  PrepareTextures(p);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!worker_.joinable()) worker_ = std::thread([this] { Work(); });
    job_ = Job{p, type, count, stride, vertices, format};
    job_.pipeline.bandTop = split;
    pending_ = true;
  }
  changed_.notify_all();
  const int bottom = p.bandBottom;
  p.bandBottom = split;
  DrawPrimitives(p, type, count, vertices, stride, format);
  p.bandBottom = bottom;
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !pending_; });
}

void RowBands::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return pending_ || stopping_; });
    if (stopping_) return;
    lock.unlock();
    DrawPrimitives(job_.pipeline, job_.type, job_.count, job_.vertices, job_.stride, job_.format);
    lock.lock();
    pending_ = false;
    changed_.notify_all();
  }
}

RowBands::~RowBands() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (worker_.joinable()) worker_.join();
}

}  // namespace qr::platform::gpu
