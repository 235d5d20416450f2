#include "platform/gpu/row_bands.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gpu/rasterizer.h"

namespace qr::platform::gpu {

namespace {

// What drawing costs, counted in pixels of a sprite blended 1:1 (about 0.4 ns each here): a
// pixel of a sprite drawn 1:1 from texels in runs of alpha 0 and 255 (a key-colour sprite, whose
// runs are skipped or copied whole) or of any other, and the setting up of each triangle, little
// for a sprite's half found 1:1 and a good deal for a turned or scaled one.
constexpr float kRunPixel = 0.3f, kOneToOnePixel = 1, kOtherPixel = 4;
constexpr float kOneToOneTriangle = 100, kOtherTriangle = 2000;

// Below this much work (about a fifth of a millisecond on one core) a draw stays on one thread:
// handing bands over costs the worker's wake-up and moves rows between the cores' caches, which
// a quick draw does not win back.
constexpr float kSplitWork = 500000;

// Surfaces compute their texels, runs and stretches, and write the fills still owed, when first
// asked; ask before the threads share them, so that they only read that state while drawing.
void PrepareSurfaces(const Pipeline& p) {
  p.target->Bytes();
  if (p.depth) p.depth->Depth();
  // Stretches of opaque texels are asked for only where an alpha test passes 255 and drops 0.
  const bool keyColour = p.alphaTest && p.alphaAbove >= 0 && p.alphaAbove < 255;
  for (int s = 0; s < p.stageCount; ++s) {
    CpuTexture* texture = p.stages[s].texture;
    if (!texture) continue;
    for (int level = 0; level < texture->LevelCount(); ++level) {
      texture->Level(level)->Texels();
      texture->Level(level)->Runs();
      if (keyColour) texture->Level(level)->OpaqueStretches();
    }
  }
}

// The width in texels of the only texture a draw samples, when one level of it is drawn from and
// the vertices are the runtime's (x, y, z, rhw, diffuse, u, v); 0 otherwise. *runs: that level is
// known to have runs of alpha 0 and 255 (they are not looked for here: a texture changed often
// and never drawn 1:1 would pay for them on every draw).
int OneToOneWidth(const Pipeline& p, int stride, uint32_t format, bool* runs) {
  using namespace vertex_format;
  *runs = false;
  if (format != (kPositionRhw | kDiffuse | kTexture1) || stride < 28 || p.stageCount != 1 || p.depth) return 0;
  CpuTexture* texture = p.stages[0].texture;
  if (!texture || texture->LevelCount() != 1 || p.stages[0].coordinate != 0) return 0;
  *runs = texture->Level(0)->KnownRuns() != nullptr;  // found by the sprites drawn before, if any
  return texture->Level(0)->Width();
}

// The work of the triangle whose first corner is at: its setting up and its pixels, no more than
// the clip holds; 0 when it is not a number or beyond any screen. A triangle of an axis-aligned
// sprite whose texels fall 1:1 on its pixels (texels wide) has its corners in the runtime's order,
// (left, top), (right, top), (left, bottom) or (right, bottom), (left, bottom), (right, top), the
// second corner's u that many texels from the first's. centre receives the row of its centre.
inline float TriangleWork(const uint8_t* at, int stride, int texels, float oneToOne, float clipArea,
                          float& centre) {
  float corner[3][2];
  for (int k = 0; k < 3; ++k) std::memcpy(corner[k], at + size_t(k) * size_t(stride), sizeof corner[k]);
  const float x0 = corner[0][0], y0 = corner[0][1], x1 = corner[1][0], y1 = corner[1][1];
  const float x2 = corner[2][0], y2 = corner[2][1];
  const float area = std::fabs((x1 - x0) * (y2 - y0) - (y1 - y0) * (x2 - x0)) * 0.5f;
  centre = (y0 + y1 + y2) * (1.0f / 3);
  if (!(area <= clipArea * 4) || !std::isfinite(centre)) return 0;  // huge, or not a number
  bool copied = false;
  if (texels && x0 == x2 && y0 == y1) {
    float u[2];
    std::memcpy(&u[0], at + 20, 4);
    std::memcpy(&u[1], at + size_t(stride) + 20, 4);
    copied = std::fabs((u[1] - u[0]) * float(texels) - (x1 - x0)) < 1e-3f;
  }
  return copied ? kOneToOneTriangle + std::min(area, clipArea) * oneToOne
                : kOtherTriangle + std::min(area, clipArea) * kOtherPixel;
}

}  // namespace

int RowBands::Cut(const Pipeline& p, PrimitiveType type, int count, const uint8_t* vertices, int stride,
                  uint32_t format) {
  if (type != PrimitiveType::TriangleList || count < 16) return 0;
  const int top = std::max(p.clip.top, p.bandTop), bottom = std::min(p.clip.bottom, p.bandBottom);
  const int most = std::min(kMostBands, (bottom - top) / 8);
  const int clipRows = bottom - top;
  if (most < 2 || p.clip.right <= p.clip.left) return 0;
  bool runs = false;
  const int texels = OneToOneWidth(p, stride, format, &runs);
  const float oneToOne = runs ? kRunPixel : kOneToOnePixel;
  const float clipArea = float(clipRows) * float(p.clip.right - p.clip.left);
  auto stepOf = [&](int i) { return vertices + size_t(i) * 3 * size_t(stride); };
  // Whether the draw is worth cutting, judged from an even sample of its triangles: most draws
  // stop here, having looked at a few.
  constexpr int kSample = 64;
  const int step = std::max(1, count / kSample);
  float sampled = 0, centre;
  int seen = 0;
  for (int i = 0; i < count; i += step, ++seen) sampled += TriangleWork(stepOf(i), stride, texels, oneToOne, clipArea, centre);
  if (!(sampled / float(seen) * float(count) >= kSplitWork)) return 0;
  // The work of every triangle by the row of its centre, in 64 slices of the rows.
  float total = 0;
  constexpr int kSlices = 64;
  float work[kSlices] = {};
  const float sliceRows = float(bottom - top) / kSlices;
  for (int i = 0; i < count; ++i) {
    const float w = TriangleWork(stepOf(i), stride, texels, oneToOne, clipArea, centre);
    if (w > 0) work[int(std::clamp((centre - float(top)) / sliceRows, 0.0f, float(kSlices - 1)))] += w;
    total += w;
  }
  if (!(total > 0)) return 0;
  // Cuts where the running work passes each share; rows that would repeat are merged.
  int n = 0;
  bandRows_[0] = top;
  float sum = 0;
  for (int s = 0; s < kSlices && n + 1 < most; ++s) {
    sum += work[s];
    if (sum >= total * (n + 1) / most) {
      const int row = std::clamp(top + int(std::lround((s + 1) * sliceRows)), top + 1, bottom - 1);
      if (row > bandRows_[n]) bandRows_[++n] = row;
    }
  }
  bandRows_[++n] = bottom;
  if (n < 2) return 0;
  // Each band receives the pieces that reach its rows, in the list's order.
  for (int band = 0; band < n; ++band) bandPieces_[band].clear();
  for (int i = 0; i < count;) {
    const int triangles = TrianglesInPiece(vertices, stride, count, i);
    const uint8_t* at = vertices + size_t(i) * 3 * size_t(stride);
    float low = 0, high = 0;
    bool finite = true;
    for (int k = 0; k < 3 * triangles; ++k) {
      float y;
      std::memcpy(&y, at + size_t(k) * size_t(stride) + 4, 4);
      finite = finite && std::isfinite(y);
      low = k ? std::min(low, y) : y;
      high = k ? std::max(high, y) : y;
    }
    int first = top, last = bottom - 1;  // not a number somewhere: every band looks at it
    if (finite) {
      // A snapped corner moves by less than a pixel, and a row is covered only between corners.
      if (double(high) + 1 < top || double(low) - 1 >= bottom) {  // outside the rows drawn
        i += triangles;
        continue;
      }
      first = int(std::max(std::floor(double(low)) - 1, double(top)));
      last = int(std::min(std::ceil(double(high)) + 1, double(bottom - 1)));
    }
    int band = 0;
    while (bandRows_[band + 1] <= first) ++band;
    for (; band < n && bandRows_[band] <= last; ++band) bandPieces_[band].push_back(i);
    i += triangles;
  }
  return n;
}

void RowBands::DrawBands(Pipeline& p, const Job& job) {
  const int top = p.bandTop, bottom = p.bandBottom;
  for (int band = nextBand_.fetch_add(1); band < bandCount_; band = nextBand_.fetch_add(1)) {
    p.bandTop = bandRows_[band];
    p.bandBottom = bandRows_[band + 1];
    const std::vector<int>& firsts = bandPieces_[band];
    DrawListPieces(p, firsts.data(), firsts.size(), job.vertices, job.stride, job.format, job.count);
  }
  p.bandTop = top;
  p.bandBottom = bottom;
}

void RowBands::Draw(Pipeline& p, PrimitiveType type, int count, const uint8_t* vertices, int stride,
                    uint32_t format) {
  const int bands = threads >= 2 ? Cut(p, type, count, vertices, stride, format) : 0;
  if (bands == 0) {
    DrawPrimitives(p, type, count, vertices, stride, format);
    return;
  }
  PrepareSurfaces(p);
  const Job job{p, count, stride, vertices, format};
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
