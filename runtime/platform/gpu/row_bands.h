// Big draws on two threads: the calling thread draws the rows above a split, a worker thread the
// rows below it. Each runs every primitive of the draw in the same order, cut to its own band, so
// every pixel receives the same primitives in the same order as on one thread, and the picture
// is the same bit for bit. Small draws stay on the calling thread, where the hand-over would cost
// more than it saves.
#pragma once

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

  // The row where a triangle list would be split, or no split (-1): exposed for tests.
  static int SplitRow(const Pipeline& p, PrimitiveType type, int count, const uint8_t* vertices, int stride);

 private:
  struct Job {
    Pipeline pipeline;
    PrimitiveType type = PrimitiveType::TriangleList;
    int count = 0, stride = 0;
    const uint8_t* vertices = nullptr;
    uint32_t format = 0;
  };
  void Work();

  std::thread worker_;
  std::mutex mutex_;
  std::condition_variable changed_;
  Job job_;
  bool pending_ = false, stopping_ = false;
};

}  // namespace qr::platform::gpu
