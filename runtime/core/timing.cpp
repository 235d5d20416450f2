/*
 * Keeps the shared timing state and chooses the clock source. The precision test counts how often
 * the millisecond clock and the performance counter change, and GetMicrosecondCount reads
 * whichever source that state allows.
 */
#include "core/timing.h"

#include "core/lifecycle.h"
#include "core/log.h"
#include "core/main_window.h"
#include "platform/platform.h"
#include "qr.h"

namespace qr::core {

TimingState& Timing() {
  static TimingState state;
  return state;
}

void RunTimerPrecisionTest() {
  TimingState& t = Timing();
  platform::Clock& clock = *platform::Current().clock;
  qr::core::WriteOwnLog("タイマーの精度を検査します\n");
  int millisecondChanges = 0, counterChanges = 0;
  uint32_t lastMilliseconds = clock.Milliseconds();
  uint64_t lastCounter = clock.Counter();
  uint32_t start = clock.Milliseconds();
  if (PumpMessagesUnguarded() == 0) {
    // Samples both clocks until either has changed 60 times, a second has passed, or pumping
    // reports the end. The clock that changed more often counts as the finer one.
    while (millisecondChanges < 60 && counterChanges < 60) {
      uint64_t counter = clock.Counter();
      if (counter != lastCounter) {
        ++counterChanges;
        lastCounter = counter;
      }
      uint32_t now = clock.Milliseconds();
      if (now != lastMilliseconds) {
        ++millisecondChanges;
        lastMilliseconds = now;
      }
      if (uint32_t(clock.Milliseconds() - start) >= 1000) break;
      if (PumpMessagesUnguarded() != 0) break;
    }
  }
  qr::core::WriteOwnLogFormat("精度結果 更新回数 マルチメディアタイマー：%d  パフォーマンスカウンター：%d",
                              millisecondChanges, counterChanges);
  qr::core::WriteOwnLog(" ");
  // On a tie the counter is kept, and the else branch leaves usePerformanceCounter as it was.
  if (millisecondChanges > counterChanges) {
    qr::core::WriteOwnLogFormat("マルチメディアタイマーを使用します タイマー分解能 : %d.00 ms ", int(t.timerPeriod));
    t.usePerformanceCounter = 0;
  } else {
    qr::core::WriteOwnLogFormat("パフォーマンスカウンターを使用します タイマー分解能 : %lf KHz ",
                                double(t.counterFrequency) / 1000.0);
  }
  qr::core::WriteOwnLog(" ");
}

}  // namespace qr::core

using qr::core::Timing;

int GetMillisecondCount() {
  // Masked to 31 bits so the int is never negative; callers subtract and mask again to bridge the
  // wrap.
  return int(qr::platform::Current().clock->Milliseconds() & 0x7FFFFFFFu);
}

uint64_t GetMicrosecondCount(int useTimeStamp) {
  auto& t = Timing();
  auto& clock = *qr::platform::Current().clock;
  using u128 = unsigned __int128;
  // The 128-bit products keep ticks times one million from overflowing. A counter of 3,000,000 at
  // 10,000,000 Hz gives 300,000 µs.
  if (t.hasTimeStampCounter && t.timeStampTicksPerSecond && useTimeStamp == 1 && qr::core::Started())
    return uint64_t(u128(clock.TimeStampCounter()) * 1000000u / t.timeStampTicksPerSecond);
  if (t.usePerformanceCounter && t.counterFrequency)
    return uint64_t(u128(clock.Counter()) * 1000000u / t.counterFrequency);
  // The fallback has only millisecond resolution.
  return uint64_t(clock.Milliseconds()) * 1000u;
}

int SleepMilliseconds(int ms) {
  // Negative requests sleep 0 ms, and the result is always 0.
  qr::platform::Current().clock->Sleep(ms > 0 ? unsigned(ms) : 0u);
  return 0;
}
