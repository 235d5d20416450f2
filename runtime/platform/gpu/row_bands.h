// Big draws on two threads: the rows are cut into bands of about equal work, and the calling
// thread and a worker thread each take the next band left until none is. Each runs every
// primitive of the draw in the same order, cut to its band, so every pixel receives the same
// primitives in the same order as on one thread, and the picture is the same bit for bit. When
// the worker is slow to start (the processor busy elsewhere), the calling thread draws the bands
// itself and does not wait for it. Small draws stay on the calling thread, where the hand-over
// would cost more than it saves.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/gpu/pipeline.h"

namespace qr::platform::gpu {

class RowBands {
 public:
  RowBands() = default;
  RowBands(const RowBands&) = delete;
  RowBands& operator=(const RowBands&) = delete;
  ~RowBands();

  // 1: every draw on the calling thread; 2: big triangle lists split in two bands.
  int threads = 2;

  // As DrawPrimitives, on one or two threads.
  void Draw(Pipeline& p, PrimitiveType type, int count, const uint8_t* vertices, int stride, uint32_t format);

  // How a triangle list would be cut: the number of bands (0 when it is not), band i being the
  // rows rows[i] .. rows[i + 1] - 1. rows has room for kMostBands + 1 entries.
  static constexpr int kMostBands = 8;
  static int Bands(const Pipeline& p, PrimitiveType type, int count, const uint8_t* vertices, int stride, int* rows);

 private:
  struct Job {
    Pipeline pipeline;
    PrimitiveType type = PrimitiveType::TriangleList;
    int count = 0, stride = 0;
    const uint8_t* vertices = nullptr;
    uint32_t format = 0;
  };
  void Work();
  void DrawBands(Pipeline& p, const Job& job);

  int bandCount_ = 0;
  int bandRows_[kMostBands + 1] = {};
  std::atomic<int> nextBand_{0};
  bool workerBusy_ = false;

  std::thread worker_;
  std::mutex mutex_;
  std::condition_variable changed_;
  Job job_;
  bool pending_ = false, stopping_ = false;
};

}  // namespace qr::platform::gpu
