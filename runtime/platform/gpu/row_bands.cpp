#include "platform/gpu/row_bands.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gpu/rasterizer.h"

namespace qr::platform::gpu {

namespace {

// Below this many covered pixels a draw stays on one thread.
constexpr double kSplitArea = 20000;

// Surfaces compute their texels and runs, and write the fills still owed, when first asked; ask
// before the threads share them, so that they only read that state while drawing.
void PrepareSurfaces(const Pipeline& p) {
  p.target->Bytes();
  if (p.depth) p.depth->Depth();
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

int RowBands::Bands(const Pipeline& p, PrimitiveType type, int count, const uint8_t* vertices, int stride,
                    int* rows) {
  if (type != PrimitiveType::TriangleList || count < 16) return 0;
  const int top = std::max(p.clip.top, p.bandTop), bottom = std::min(p.clip.bottom, p.bandBottom);
  const int bands = std::min(kMostBands, (bottom - top) / 8);
  if (bands < 2) return 0;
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
    const double a =
        std::fabs((double(x[1]) - x[0]) * (double(y[2]) - y[0]) - (double(y[1]) - y[0]) * (double(x[2]) - x[0])) / 2;
    const double centre = (double(y[0]) + y[1] + y[2]) / 3;
    if (!std::isfinite(a) || !std::isfinite(centre)) continue;
    const int slice = int(std::clamp((centre - top) / sliceRows, 0.0, double(kSlices - 1)));
    area[slice] += a;
    total += a;
  }
  if (!(total >= kSplitArea)) return 0;
  // Cuts where the running area passes each share; rows that would repeat are merged.
  int n = 0;
  rows[0] = top;
  double sum = 0;
  for (int s = 0; s < kSlices && n + 1 < bands; ++s) {
    sum += area[s];
    if (sum >= total * (n + 1) / bands) {
      const int row = std::clamp(top + int(std::lround((s + 1) * sliceRows)), top + 1, bottom - 1);
      if (row > rows[n]) rows[++n] = row;
    }
  }
  rows[++n] = bottom;
  return n >= 2 ? n : 0;
}

void RowBands::DrawBands(Pipeline& p, const Job& job) {
  const int top = p.bandTop, bottom = p.bandBottom;
  for (int band = nextBand_.fetch_add(1); band < bandCount_; band = nextBand_.fetch_add(1)) {
    p.bandTop = bandRows_[band];
    p.bandBottom = bandRows_[band + 1];
    DrawPrimitives(p, job.type, job.count, job.vertices, job.stride, job.format);
  }
  p.bandTop = top;
  p.bandBottom = bottom;
}

void RowBands::Draw(Pipeline& p, PrimitiveType type, int count, const uint8_t* vertices, int stride,
                    uint32_t format) {
  const int bands = threads >= 2 ? Bands(p, type, count, vertices, stride, bandRows_) : 0;
  if (bands == 0) {
    DrawPrimitives(p, type, count, vertices, stride, format);
    return;
  }
  PrepareSurfaces(p);
  const Job job{p, type, count, stride, vertices, format};
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!worker_.joinable()) worker_ = std::thread([this] { Work(); });
    job_ = job;
    bandCount_ = bands;
    nextBand_ = 0;
    pending_ = true;
  }
  changed_.notify_all();
  DrawBands(p, job);
  std::unique_lock<std::mutex> lock(mutex_);
  if (!workerBusy_) {
    pending_ = false;  // the worker never started: every band is drawn
    return;
  }
  changed_.wait(lock, [this] { return !pending_; });
}

void RowBands::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return pending_ || stopping_; });
    if (stopping_) return;
    workerBusy_ = true;
    lock.unlock();
    DrawBands(job_.pipeline, job_);
    lock.lock();
    workerBusy_ = false;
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
