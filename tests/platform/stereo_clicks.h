// Two clicks for timing tests: 200 frames of 16-bit mono at 44,100 Hz, one loud sample and then
// silence. click[0] is heard on the left only and click[1] on the right only, so one recording
// shows when each of them began.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "platform/audio_output.h"

namespace qr::platform {

inline void MakeStereoClicks(AudioOutput& output, AudioBufferId click[2]) {
  for (int side = 0; side < 2; ++side) {
    click[side] = output.CreateBuffer({1, 44100, 16}, 200);
    void *p1, *p2;
    uint32_t b1, b2;
    ASSERT_TRUE(output.Lock(click[side], 0, 200, &p1, &b1, &p2, &b2));
    std::memset(p1, 0, b1);
    static_cast<int16_t*>(p1)[0] = 10000;
    output.Unlock(click[side], p1, b1, p2, b2);
    output.SetPan(click[side], side == 0 ? kSilentLevel : -kSilentLevel);
  }
}

}  // namespace qr::platform
