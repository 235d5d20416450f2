// Joypads: every attached game controller gets a device with axis ranges, dead zones and two
// force-feedback effects where it has them; without the device interface only the joystick ids
// are counted.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/log.h"
#include "core/main_window.h"
#include "core/runtime_text.h"
#include "input/input_state.h"
#include "platform/platform.h"
#include "qr.h"

namespace qr::input {

namespace {

using platform::Cooperation;
using platform::ForceEffectDescription;
using platform::JoystickAxis;
using platform::NotifyResult;

// GetJoypadState clamps the sticks to these same bounds.
constexpr int kAxisMinimum = -1000;
constexpr int kAxisMaximum = 1000;
constexpr int kDeadZone = 2500;
// Compared with vibrationStrength, which SetJoypadVibration sets to ten times the game's strength.
// Strength 600 gives 6000 and plays both effects; strength 500 gives 5000, which is not above the
// threshold, so only the constant effect plays.
constexpr int kSineThreshold = 5000;
constexpr JoystickAxis kAxes[] = {JoystickAxis::X, JoystickAxis::Y, JoystickAxis::Z,
                                  JoystickAxis::Rz};

// A host's name (UTF-8) as a game string.
void CopyName(char (&to)[260], const std::string& from) {
  // snprintf cuts the converted name to 259 bytes and always ends it with a terminator.
  std::snprintf(to, sizeof to, "%s", core::Utf8ToRuntimeText(from).c_str());
}

// The magnitude here is only a starting value: SetJoypadVibration sets the real magnitude before
// the effect is started.
ForceEffectDescription SineEffect() {
  ForceEffectDescription e;
  e.kind = ForceEffectDescription::Kind::Sine;
  e.polarDirection = true;
  e.gain = 10000;
  e.magnitude = 10000;
  e.offset = 0;
  e.phase = 0;
  e.period = 1500000;
  e.hasEnvelope = true;
  e.attackLevel = 0;
  e.attackTime = 500000;
  e.fadeLevel = 0;
  e.fadeTime = 1000000;
  return e;
}

ForceEffectDescription ConstantEffect() {
  ForceEffectDescription e;
  e.kind = ForceEffectDescription::Kind::Constant;
  e.polarDirection = false;
  e.gain = 10000;
  e.magnitude = 10000;
  return e;
}

// Sets up one controller into the record of that slot; every failure only skips the
// controller. True when the controller was added.
bool AddPad(platform::InputDevices& devices, const platform::JoystickInfo& info, int slot) {
  InputState& s = Input();
  qr::core::WriteOwnLog("入力装置を見つけました\n");
  std::unique_ptr<platform::JoystickDevice> device = devices.CreateJoystick(info);
  if (!device) {
    qr::core::WriteOwnLog("入力装置の取得に失敗しました\n");
    return false;
  }
  PadRecord pad;
  CopyName(pad.instanceName, info.instanceName);
  CopyName(pad.productName, info.productName);
  AddLogIndent();
  qr::core::WriteOwnLogFormat("デバイスの登録名:%s", pad.instanceName);
  qr::core::WriteOwnLogFormat("デバイスの製品登録名:%s", pad.productName);
  SubLogIndent();

  if (!device->SetDataFormat()) {
    device.reset();
    qr::core::WriteOwnLog("ジョイパッドデバイスではありませんでした、又は設定に失敗しました\n");
    return false;
  }
  // A failed cooperative level is only logged; the pad is still added.
  if (!device->SetCooperativeLevel(Cooperation::ExclusiveForeground))
    qr::core::WriteOwnLog("ジョイパッドデバイスの協調レベルの設定に失敗しました\n");

  // Only X and Y are required. A failure on Z or Rz is ignored, so a pad with a single stick is
  // still accepted.
  for (JoystickAxis axis : kAxes) {
    if (device->SetAxisRange(axis, kAxisMinimum, kAxisMaximum)) continue;
    if (axis == JoystickAxis::X || axis == JoystickAxis::Y) {
      device.reset();
      qr::core::WriteOwnLog(axis == JoystickAxis::X ? "ジョイパッドデバイスのＸ軸関係の設定に失敗しました\n"
                                                    : "ジョイパッドデバイスのＹ軸関係の設定に失敗しました\n");
      return false;
    }
  }
  for (JoystickAxis axis : kAxes) {
    if (device->SetAxisDeadZone(axis, kDeadZone)) continue;
    if (axis == JoystickAxis::X || axis == JoystickAxis::Y) {
      device.reset();
      qr::core::WriteOwnLog(axis == JoystickAxis::X
                                ? "ジョイパッドデバイスのＸ軸の無効ゾーンの設定に失敗しました\n"
                                : "ジョイパッドデバイスのＹ軸の無効ゾーンの設定に失敗しました\n");
      return false;
    }
  }

  // Either effect may be null; RefreshPadEffects, RefreshJoypads and SetJoypadVibration check each
  // one before use.
  pad.sineEffect = device->CreateEffect(SineEffect());
  pad.constantEffect = device->CreateEffect(ConstantEffect());
  if (!pad.constantEffect) qr::core::WriteOwnLog("周期的エフェクトの作成に失敗しました。\n");

  pad.vibrationOn = pad.vibrationStrength = 0;
  pad.constantPlaying = pad.sinePlaying = 0;

  pad.event = std::make_unique<platform::ChangeEvent>();
  if (device->SetEventNotification(pad.event.get()) == NotifyResult::Refused) {
    qr::core::WriteOwnLog("ジョイパッドイベントのセットアップが失敗しました\n");
    return false;  // the pad's effects and device are released with it
  }
  // The result is ignored: GetJoypadState acquires the device again when a read fails.
  device->Acquire();
  pad.device = std::move(device);
  pad.state = platform::JoystickState{};
  pad.hostId = info.id;
  pad.numbered = true;
  // The slot is written only on success, so a failed add leaves the slot as it was.
  s.pads[slot] = std::move(pad);
  qr::core::WriteOwnLog("ジョイパッドの追加は正常に終了しました\n");
  return true;
}

// Releases a pad's effects and device, effects first (they may use the device).
void ReleasePad(PadRecord& pad) {
  // Notification is cleared before the event object is destroyed at the end, so the device is not
  // left pointing at a freed event.
  if (pad.device) {
    pad.device->Unacquire();
    pad.device->SetEventNotification(nullptr);
  }
  if (pad.constantEffect) pad.constantEffect->Stop();
  pad.constantEffect.reset();
  if (pad.sineEffect) pad.sineEffect->Stop();
  pad.sineEffect.reset();
  pad.device.reset();
  pad.event.reset();
}

// The slot for a newly attached controller: the lowest one whose controller was unplugged, else
// the next new one; -1 when all 16 are taken.
int FreeSlot() {
  InputState& s = Input();
  // Only slots below padCount are scanned. With padCount 3 and slot 1 emptied, the result is 1;
  // with none empty it is 3; with all 16 filled it is -1.
  for (int slot = 0; slot < s.padCount; ++slot)
    if (!s.pads[slot].device) return slot;
  return s.padCount < kMaxPads ? s.padCount : -1;
}

}  // namespace

int SetupJoypads() {
  InputState& s = Input();
  platform::InputDevices* devices = platform::Current().input;
  if (s.mode != InputMode::Devices || !devices) return -1;
  // Releases every earlier pad first. Clearing the refused ids below lets a controller that failed
  // earlier be tried again.
  EndJoypads();
  qr::core::WriteOwnLog("ジョイパッドの初期化... \n");
  s.padCount = 0;
  s.refusedPadIds.clear();
  for (const platform::JoystickInfo& info : devices->EnumerateJoysticks()) {
    if (s.padCount >= kMaxPads) break;
    // The slot is padCount itself, so slots stay dense: a controller that fails does not use up a
    // number.
    if (AddPad(*devices, info, s.padCount))
      ++s.padCount;
    else
      s.refusedPadIds.push_back(info.id);
  }
  qr::core::WriteOwnLog("ジョイパッドの初期化は正常に終了しました\n");
  return 0;
}

int EndJoypads() {
  InputState& s = Input();
  if (s.mode != InputMode::Devices) return -1;
  // Every one of the kMaxPads records is reset, including those above padCount, so no field such
  // as hasZAndR survives.
  for (PadRecord& pad : s.pads) {
    ReleasePad(pad);
    pad = PadRecord{};
  }
  s.padCount = 0;
  return 0;
}

int CountPlainJoysticks() {
  InputState& s = Input();
  platform::InputDevices* devices = platform::Current().input;
  int found = 0;
  while (devices && found < kMaxPads) {
    platform::JoystickCaps caps;
    // Indices are queried in order, and the first one without capabilities ends the count.
    if (!devices->JoystickCapabilities(found, caps)) break;
    s.pads[found].hasZAndR = caps.hasZ && caps.hasR ? 1 : 0;
    ++found;
  }
  // padCount is set to kMaxPads whatever the count found; the number found is returned.
  s.padCount = kMaxPads;
  return found;
}

void RefreshPadEffects() {
  InputState& s = Input();
  if (s.mode != InputMode::Devices) return;
  bool active = core::MainWindow().active != 0;
  for (PadRecord& pad : s.pads) {
    if (!pad.device) continue;
    // Effects play only while the window is active. The playing flags mean Start and Stop are
    // called only when the wanted state changes.
    int wantConstant = active && pad.vibrationOn;
    int wantSine = wantConstant && pad.vibrationStrength > kSineThreshold;
    if (pad.constantEffect && wantConstant != pad.constantPlaying) {
      if (wantConstant) pad.constantEffect->Start();
      else pad.constantEffect->Stop();
    }
    if (pad.sineEffect && wantSine != pad.sinePlaying) {
      if (wantSine) pad.sineEffect->Start();
      else pad.sineEffect->Stop();
    }
    pad.constantPlaying = wantConstant;
    pad.sinePlaying = wantSine;
  }
}

PadRecord* AttachedPad(int pad) {
  InputState& s = Input();
  // An unplugged slot has a null device, so game calls on it fail with -1 until a controller fills
  // it again.
  if (s.mode != InputMode::Devices || pad < 0 || pad >= s.padCount) return nullptr;
  PadRecord& record = s.pads[pad];
  if (!record.device || !record.device->Attached()) return nullptr;
  return &record;
}

void RefreshJoypads() {
  InputState& s = Input();
  platform::InputDevices* devices = platform::Current().input;
  if (s.mode != InputMode::Devices || !devices) return;

  // Unplugged controllers leave their slots numbered but empty.
  for (int slot = 0; slot < s.padCount; ++slot) {
    PadRecord& pad = s.pads[slot];
    if (pad.device && !pad.device->Attached()) {
      ReleasePad(pad);
      // hostId stays, but with the device gone the lookup below no longer matches it, so a
      // controller plugged in again is added afresh.
      pad.vibrationOn = pad.constantPlaying = pad.sinePlaying = 0;
    }
  }
  for (const platform::JoystickInfo& info : devices->EnumerateJoysticks()) {
    bool known = false;
    for (int slot = 0; slot < s.padCount && !known; ++slot)
      known = s.pads[slot].device && s.pads[slot].hostId == info.id;
    // Refused ids are skipped, so a controller that cannot be set up is not retried on every
    // refresh.
    known = known || std::find(s.refusedPadIds.begin(), s.refusedPadIds.end(), info.id) !=
                         s.refusedPadIds.end();
    if (known) continue;
    int slot = FreeSlot();
    if (slot < 0) break;  // sixteen pads in use: the rest are not taken
    if (!AddPad(*devices, info, slot)) {
      s.refusedPadIds.push_back(info.id);
      continue;
    }
    // Only a newly used slot raises padCount; reusing an emptied slot leaves the count as it was.
    if (slot == s.padCount) ++s.padCount;
    // A pad plugged in while the window is inactive takes the level the others have then.
    if (!core::MainWindow().active) {
      s.pads[slot].device->SetCooperativeLevel(Cooperation::NonExclusiveBackground);
      s.pads[slot].device->Acquire();
    }
  }

  // Timed vibration ends; long vibration is kept going where the host limits its length.
  uint32_t now = platform::Current().clock->Milliseconds();
  bool changed = false;
  for (int slot = 0; slot < s.padCount; ++slot) {
    PadRecord& pad = s.pads[slot];
    // The signed difference survives the millisecond counter wrapping around. For example, an end
    // of 0x10 after a wrap, with now at 0x05, gives a negative difference, so the vibration keeps
    // going.
    if (pad.vibrationOn && pad.vibrationTimed && int32_t(now - pad.vibrationEnd) >= 0) {
      pad.vibrationOn = 0;
      changed = true;
    }
    // Each playing effect is renewed on every refresh.
    if (pad.constantEffect && pad.constantPlaying) pad.constantEffect->Renew();
    if (pad.sineEffect && pad.sinePlaying) pad.sineEffect->Renew();
  }
  // RefreshPadEffects runs only when a timer ended here, so that it stops the effects that are no
  // longer wanted.
  if (changed) RefreshPadEffects();
}

}  // namespace qr::input
