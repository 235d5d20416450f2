// What a game reads from and asks of its joypads: the count, each pad's state in the layout of a
// common modern pad, its name, and vibration.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/main_window.h"
#include "input/game_strings.h"
#include "input/input_state.h"
#include "platform/platform.h"
#include "qr.h"

namespace qr::input {
namespace {

constexpr int kStickLimit = 1000;
constexpr int kTriggerFullRange = 65535;  // triggers read over the default axis range
constexpr int kFaceAndMenuButtons = 11;   // A .. guide, the JOYPAD_* bits 0..10
constexpr uint32_t kHatCentred = 0xFFFFFFFFu;

// The d-pad bits of a hat direction (hundredths of a degree clockwise from up); a diagonal sets
// both of its neighbours.
int HatBits(uint32_t hat) {
  if (hat == kHatCentred || hat >= 36000) return 0;
  int bits = 0;
  if (hat <= 4500 || hat >= 31500) bits |= JOYPAD_UP;
  if (hat >= 4500 && hat <= 13500) bits |= JOYPAD_RIGHT;
  if (hat >= 13500 && hat <= 22500) bits |= JOYPAD_DOWN;
  if (hat >= 22500 && hat <= 31500) bits |= JOYPAD_LEFT;
  return bits;
}

int Trigger(int32_t value) {
  double scaled = std::lround(double(value) * 1000.0 / kTriggerFullRange);
  return int(std::clamp(scaled, 0.0, 1000.0));
}

JoypadState ToJoypadState(const platform::JoystickState& raw) {
  JoypadState state{};
  for (int i = 0; i < kFaceAndMenuButtons; ++i)
    if (raw.buttons[i] & 0x80) state.buttons |= 1 << i;
  state.buttons |= HatBits(raw.pov[0]);
  state.leftX = std::clamp(int(raw.x), -kStickLimit, kStickLimit);
  state.leftY = std::clamp(int(raw.y), -kStickLimit, kStickLimit);
  state.rightX = std::clamp(int(raw.z), -kStickLimit, kStickLimit);
  state.rightY = std::clamp(int(raw.rz), -kStickLimit, kStickLimit);
  state.leftTrigger = Trigger(raw.rx);
  state.rightTrigger = Trigger(raw.ry);
  return state;
}

}  // namespace
}  // namespace qr::input

int GetJoypadCount() {
  const qr::input::InputState& s = qr::input::Input();
  return s.mode == qr::input::InputMode::Devices ? s.padCount : 0;
}

int GetJoypadState(int pad, JoypadState* state) {
  using namespace qr::input;
  if (pad < 0 || pad >= kMaxPads || !state) return -1;
  *state = JoypadState{};
  PadRecord* record = AttachedPad(pad);
  if (!record) return -1;
  qr::platform::JoystickState raw;
  if (!record->device->ReadState(raw)) {
    // Lost acquisition (the focus went, or the cooperative level changed): take it once more.
    if (!record->device->Acquire() || !record->device->ReadState(raw)) {
      // Unplugged in the middle of the frame reads as unplugged; otherwise nothing is held.
      return record->device->Attached() ? 0 : -1;
    }
  }
  record->state = raw;
  *state = ToJoypadState(raw);
  return 0;
}

int GetJoypadDeviceName(int pad, char* name, int size) {
  using namespace qr::input;
  if (pad < 0 || pad >= kMaxPads || !name || size <= 0) return -1;
  PadRecord* record = AttachedPad(pad);
  if (!record) return -1;
  CopyCut(record->productName, name, size);
  return 0;
}

int SetJoypadVibration(int pad, int strength, int milliseconds) {
  using namespace qr::input;
  if (pad < 0 || pad >= kMaxPads || milliseconds < -1) return -1;
  PadRecord* record = AttachedPad(pad);
  if (!record) return -1;
  strength = std::clamp(strength, 0, 1000);
  record->vibrationStrength = strength * 10;  // the effects count in ten-thousandths
  record->vibrationOn = strength > 0 && milliseconds != 0 ? 1 : 0;
  record->vibrationTimed = milliseconds > 0;
  if (record->vibrationTimed)
    record->vibrationEnd = qr::platform::Current().clock->Milliseconds() + uint32_t(milliseconds);
  if (record->vibrationOn) {
    if (record->constantEffect) record->constantEffect->SetMagnitude(record->vibrationStrength);
    if (record->sineEffect) record->sineEffect->SetMagnitude(record->vibrationStrength);
  }
  RefreshPadEffects();
  return 0;
}
