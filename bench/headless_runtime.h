// The runtime started on the headless host (log file off, windowed, drawing to the back screen),
// with the graphics device or with the software renderer; ended when it goes out of scope.
#pragma once

#include "platform/headless/headless_platform.h"
#include "qr.h"

namespace bench {

struct HeadlessRuntime {
  qr::platform::HeadlessPlatform host;
  explicit HeadlessRuntime(bool software) {
    host.clock.stepPerReadMicroseconds = 1;
    qr::platform::Install(&host.platform);
    SetLogFileEnabled(0);
    ChangeWindowMode(1);
    SetHardwareRendering(software ? 0 : 1);
    RuntimeInit();
    SetDrawTarget(-2);
  }
  ~HeadlessRuntime() {
    RuntimeEnd();
    SetHardwareRendering(1);
    qr::platform::Install(nullptr);
  }
  HeadlessRuntime(const HeadlessRuntime&) = delete;
  HeadlessRuntime& operator=(const HeadlessRuntime&) = delete;
};

}  // namespace bench
