// The decode worker: one thread that turns queued compressed sounds into PCM, in the order they
// were loaded. Only the converter's decoding runs there; the audio output, the handle table and
// the log are touched by the program's own thread alone, when it finishes a decode.
#include "sound/sound_decode_worker.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "core/log.h"
#include "qr.h"
#include "sound/sound_state.h"

namespace qr::sound {
namespace {

struct DecodeJob {
  enum class Stage { Queued, Decoding, Done };
  int handle = -1;
  int bufferCount = 1;
  SoundConverter converter;
  platform::PcmFormat format;
  std::vector<uint8_t> pcm;
  int result = -1;
  bool volumeSet = false;  // a volume set while decoding, for the buffers when they are made
  int volumeLevel = 0;
  Stage stage = Stage::Queued;  // under the worker's lock
  std::atomic<bool> cancelled{false};
};

struct DecodeWorker {
  std::mutex lock;
  std::condition_variable wake;      // the worker: a job was queued, or stop
  std::condition_variable finished;  // the program: a job is done
  std::deque<std::shared_ptr<DecodeJob>> queue;
  std::unordered_map<int, std::shared_ptr<DecodeJob>> pending;  // by handle, until finished
  std::atomic<int> pendingCount{0};
  std::thread thread;
  bool stopping = false;
};

DecodeWorker& Worker() {
  // Never destroyed: a program that ends without ending the runtime leaves the thread waiting.
  static auto* worker = new DecodeWorker;
  return *worker;
}

// The coded data and the decoder's own memory go as soon as the samples are out, not when the
// program first uses the sound (a game's second tune may wait minutes for that).
void Decode(DecodeJob& job) {
  job.result = DecodeWholeSoundUnlessStopped(job.converter, job.format, job.pcm, job.cancelled);
  CloseSoundConverter(job.converter);
}

void RunWorker() {
  DecodeWorker& w = Worker();
  std::unique_lock<std::mutex> hold(w.lock);
  for (;;) {
    w.wake.wait(hold, [&w] { return w.stopping || !w.queue.empty(); });
    if (w.stopping) return;
    std::shared_ptr<DecodeJob> job = std::move(w.queue.front());
    w.queue.pop_front();
    job->stage = DecodeJob::Stage::Decoding;
    hold.unlock();
    Decode(*job);
    hold.lock();
    job->stage = DecodeJob::Stage::Done;
    w.finished.notify_all();
  }
}

// Takes the handle's job out of the table and sees it decoded: by the program's thread when the
// worker has not started it, else by waiting for the worker. Null when there is none.
std::shared_ptr<DecodeJob> TakeDecoded(int handle, bool cancel) {
  DecodeWorker& w = Worker();
  if (w.pendingCount.load(std::memory_order_acquire) == 0) return nullptr;
  std::unique_lock<std::mutex> hold(w.lock);
  auto found = w.pending.find(handle);
  if (found == w.pending.end()) return nullptr;
  std::shared_ptr<DecodeJob> job = std::move(found->second);
  w.pending.erase(found);
  w.pendingCount.fetch_sub(1, std::memory_order_release);
  if (cancel) job->cancelled.store(true, std::memory_order_relaxed);
  if (job->stage == DecodeJob::Stage::Queued) {
    for (auto it = w.queue.begin(); it != w.queue.end(); ++it) {
      if (*it == job) {
        w.queue.erase(it);
        break;
      }
    }
    job->stage = DecodeJob::Stage::Done;
    hold.unlock();
    if (!cancel) Decode(*job);
    return job;
  }
  w.finished.wait(hold, [&job] { return job->stage == DecodeJob::Stage::Done; });
  return job;
}

}  // namespace

void DecodeOnWorker(int handle, SoundConverter& converter, int bufferCount) {
  auto job = std::make_shared<DecodeJob>();
  job->handle = handle;
  job->bufferCount = bufferCount;
  job->converter = std::move(converter);
  converter = SoundConverter{};
  DecodeWorker& w = Worker();
  std::lock_guard<std::mutex> hold(w.lock);
  if (!w.thread.joinable()) {
    w.stopping = false;
    w.thread = std::thread(RunWorker);
  }
  w.pending[handle] = job;
  w.pendingCount.fetch_add(1, std::memory_order_release);
  w.queue.push_back(std::move(job));
  w.wake.notify_one();
}

void FinishSoundDecode(int handle) {
  std::shared_ptr<DecodeJob> job = TakeDecoded(handle, false);
  if (!job) return;
  CloseSoundConverter(job->converter);
  // The same log line as a decode inside the load call; the handle goes as the load's would.
  int result = job->result;
  if (result != 0) qr::core::WriteOwnLog("音声ファイルを格納するメモリ領域の確保に失敗しました");
  else result = StoreWholeSound(handle, job->format, job->pcm, job->bufferCount);
  if (result != 0) {
    DeleteSoundHandle(handle);
    return;
  }
  if (job->volumeSet) {
    SoundRecord* r = SoundTable().Get(handle);
    for (int i = 0; i < r->bufferCount; ++i)
      if (r->buffers[i].valid) Output().SetVolume(r->buffers[i].id, job->volumeLevel);
  }
}

bool SetVolumeWhenDecoded(int handle, int level) {
  DecodeWorker& w = Worker();
  if (w.pendingCount.load(std::memory_order_acquire) == 0) return false;
  std::lock_guard<std::mutex> hold(w.lock);
  auto found = w.pending.find(handle);
  if (found == w.pending.end()) return false;
  found->second->volumeSet = true;
  found->second->volumeLevel = level;
  return true;
}

void CancelSoundDecode(int handle) {
  if (std::shared_ptr<DecodeJob> job = TakeDecoded(handle, true)) CloseSoundConverter(job->converter);
}

void StopSoundDecodeWorker() {
  DecodeWorker& w = Worker();
  {
    std::lock_guard<std::mutex> hold(w.lock);
    if (!w.thread.joinable()) return;
    w.stopping = true;
    w.wake.notify_one();
  }
  w.thread.join();
  w.thread = std::thread();
  // Whatever is still pending belongs to sounds already gone.
  std::lock_guard<std::mutex> hold(w.lock);
  for (auto& [handle, job] : w.pending) CloseSoundConverter(job->converter);
  w.pending.clear();
  w.queue.clear();
  w.pendingCount.store(0);
  w.stopping = false;
}

}  // namespace qr::sound
