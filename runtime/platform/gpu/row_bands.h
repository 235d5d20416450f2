// Big draws on two threads: the rows are cut into bands of about equal work, and the calling
// thread and a worker thread each take the next band left until none is. A triangle list is
// sorted once into its pieces (a quad's two halves, or a lone triangle) and each band is given
// the pieces that reach its rows, in the list's order: every pixel receives the same primitives in
// the same order as on one thread, so the picture is the same bit for bit, and no band walks the
// pieces of the others. When the worker is slow to start (the processor busy elsewhere), the
// calling thread draws the bands itself and does not wait for it. Quick draws (judged by their
// work: a key-colour sprite's pixels cost a fraction of a turned sprite's) stay on the calling
// thread, where the hand-over would cost more than it saves.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/gpu/pipeline.h"

namespace qr::platform::gpu {

class RowBands {
 public:
  RowBands() = default;
  RowBands(const RowBands&) = delete;
  RowBands& operator=(const RowBands&) = delete;
  ~RowBands();

  // 1: every draw on the calling thread; 2: big triangle lists split in bands.
  int threads = 2;

  // As DrawPrimitives, on one or two threads.
  void Draw(Pipeline& p, PrimitiveType type, int count, const uint8_t* vertices, int stride, uint32_t format);

  // Cuts a triangle list into bands of about equal work and gives each the pieces it draws;
  // returns the number of bands, 0 when the draw is too quick to be worth cutting.
  static constexpr int kMostBands = 8;
  int Cut(const Pipeline& p, PrimitiveType type, int count, const uint8_t* vertices, int stride, uint32_t format);
  // Band i of the last cut: rows BandRows()[i] .. BandRows()[i + 1] - 1, drawing the pieces that
  // begin at the triangles BandPieces(i), in order.
  const int* BandRows() const { return bandRows_; }
  const std::vector<int>& BandPieces(int band) const { return bandPieces_[band]; }

 private:
  struct Job {
    Pipeline pipeline;
    int count = 0, stride = 0;
    const uint8_t* vertices = nullptr;
    uint32_t format = 0;
  };
  void Work();
  void DrawBands(Pipeline& p, const Job& job);

  int bandCount_ = 0;
  int bandRows_[kMostBands + 1] = {};
  std::vector<int> bandPieces_[kMostBands];
  std::atomic<int> nextBand_{0};
  bool workerBusy_ = false;

  std::thread worker_;
  std::mutex mutex_;
  std::condition_variable changed_;
  Job job_;
  bool pending_ = false, stopping_ = false;
};

}  // namespace qr::platform::gpu
