// What tools that drive the runtime from outside a program may reach (the replay runner, tests,
// benchmarks): a fixed random seed, the observer of start-up and of each frame's pump, and the
// headless host. A game never uses these; everything else inside the runtime stays private to it.
#pragma once

#include <cstdint>

#include "core/random.h"
#include "core/runtime_observer.h"
#include "platform/headless/headless_platform.h"

namespace qr::hooks {

// Start-up seeds the random numbers with `seed` instead of the clock until ClearFixedSeed.
inline void SetFixedSeed(uint32_t seed) { core::SetFixedSeed(seed); }
inline void ClearFixedSeed() { core::ClearFixedSeed(); }

// `observer` hears RuntimeEvent::Started when RuntimeInit has finished and RuntimeEvent::Pumping
// each time the program pumps its messages (once a frame). Null removes it.
using core::RuntimeEvent;
using core::RuntimeObserver;
inline void SetRuntimeObserver(RuntimeObserver observer, void* context) {
  core::SetRuntimeObserver(observer, context);
}

// The next RuntimeInit runs on `host` (a window in memory, a clock the tool advances, scripted
// input, an audio sink it reads). Call before RuntimeInit; null returns to the real platform.
// The host must outlive the runtime's use of it, that is until RuntimeEnd.
using platform::HeadlessPlatform;
inline void InstallHeadlessPlatform(HeadlessPlatform* host) {
  platform::Install(host ? &host->platform : nullptr);
}

}  // namespace qr::hooks
