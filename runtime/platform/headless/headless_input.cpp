/*
 * Test doubles for the input interfaces. The keyboard, mouse, joystick and effect objects keep no
 * device state of their own: each call reads or writes the matching record inside the
 * HeadlessInput that made them, so a test can script failures beforehand and inspect every call
 * afterwards. Joystick and effect doubles hold an id (and an index) and look their record up on
 * every call, so Unplug, Replug and AddJoystick take effect on them at once. The Set* methods act
 * as the host, raising "pressed since read" latches that the next successful read reports once and
 * clears. Devices can be made only while CreateInterface's interface is held.
 */
#include "platform/headless/headless_input.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace qr::platform {

namespace {

// Acquisition shared by the keyboard and mouse records.
bool AcquireRecord(HeadlessInput::Device& d, bool focused) {
  // The call is counted before any check, so failed attempts show in acquireCalls too. Scripted
  // failures are used up first, even without a format: with acquireFailures 2, the first two calls
  // fail and the third succeeds if SetDataFormat was called.
  ++d.acquireCalls;
  if (d.acquireFailures > 0) {
    --d.acquireFailures;
    return false;
  }
  if (!d.formatSet) return false;
  // Only the exclusive foreground level needs the focus; other levels, or no level set at all,
  // acquire without it.
  if (d.level == Cooperation::ExclusiveForeground && !focused) return false;
  d.acquired = true;
  return true;
}

class KeyboardDouble final : public KeyboardDevice {
 public:
  // Marking the record open makes CreateKeyboard refuse a second keyboard while this one lives,
  // and makes LiveObjects count it.
  explicit KeyboardDouble(HeadlessInput& host) : host_(host) { host_.keyboard.open = true; }
  // Clearing the format and the acquisition means the next keyboard starts from scratch, and
  // clearing the event stops SetKey from signalling an event the runtime may have released.
  ~KeyboardDouble() override {
    HeadlessInput::Device& d = host_.keyboard;
    d.open = d.formatSet = d.acquired = false;
    d.event = nullptr;
  }
  bool SetDataFormat() override {
    if (host_.keyboard.failFormat) return false;
    host_.keyboard.formatSet = true;
    return true;
  }
  bool SetCooperativeLevel(Cooperation level) override {
    if (host_.keyboard.failCooperation) return false;
    host_.keyboard.level = level;
    return true;
  }
  bool Acquire() override { return AcquireRecord(host_.keyboard, host_.Focused()); }
  void Unacquire() override { host_.keyboard.acquired = false; }
  NotifyResult SetEventNotification(ChangeEvent* event) override {
    // Refused applies only to registering an event; clearing it with null is always stored and
    // accepted.
    if (event && host_.keyboard.notifyResult == NotifyResult::Refused) return NotifyResult::Refused;
    host_.keyboard.event = event;
    return event ? host_.keyboard.notifyResult : NotifyResult::Accepted;
  }
  bool SetBufferSize(int events) override {
    if (host_.keyboard.failBufferSize) return false;
    host_.keyboard.bufferSize = events;
    return true;
  }
  bool ReadState(uint8_t (&state)[kKeyStateSize]) override {
    // Reads are counted even when they fail for lack of acquisition.
    ++host_.keyboard.reads;
    if (!host_.keyboard.acquired) return false;
    for (int i = 0; i < kKeyStateSize; ++i) state[i] = host_.keys[i] | host_.keysPressedSinceRead[i];
    // The latch is cleared only after a successful read, so a press that happens while
    // unacquired-but-latched is not lost to a failed read.
    std::memset(host_.keysPressedSinceRead, 0, sizeof host_.keysPressedSinceRead);
    return true;
  }

 private:
  HeadlessInput& host_;
};

class MouseDouble final : public MouseDevice {
 public:
  explicit MouseDouble(HeadlessInput& host) : host_(host) { host_.mouse.open = true; }
  ~MouseDouble() override {
    HeadlessInput::Device& d = host_.mouse;
    d.open = d.formatSet = d.acquired = false;
    d.event = nullptr;
  }
  bool SetDataFormat() override {
    if (host_.mouse.failFormat) return false;
    host_.mouse.formatSet = true;
    return true;
  }
  bool SetCooperativeLevel(Cooperation level) override {
    if (host_.mouse.failCooperation) return false;
    host_.mouse.level = level;
    return true;
  }
  bool Acquire() override { return AcquireRecord(host_.mouse, host_.Focused()); }
  void Unacquire() override { host_.mouse.acquired = false; }
  NotifyResult SetEventNotification(ChangeEvent* event) override {
    host_.mouse.event = event;
    return NotifyResult::Accepted;
  }
  bool ReadState(MouseState& state) override {
    ++host_.mouse.reads;
    if (!host_.mouse.acquired) return false;
    state = host_.mouseState;
    // Latched buttons are forced to held, so a click released before this read still shows once.
    for (int n = 0; n < 8; ++n)
      if (host_.buttonsPressedSinceRead & (1u << n)) state.buttons[n] = 0x80;
    host_.buttonsPressedSinceRead = 0;
    // Movement is zeroed after each read, so x, y and z carry only the motion since the previous
    // read.
    host_.mouseState.x = host_.mouseState.y = host_.mouseState.z = 0;
    return true;
  }

 private:
  HeadlessInput& host_;
};

// Searches by the controller's id, not its position; Replug changes the id, so doubles holding the
// old id find nothing afterwards.
HeadlessInput::Joystick* FindJoystick(std::vector<HeadlessInput::Joystick>& list, int id) {
  for (auto& j : list)
    if (j.info.id == id) return &j;
  return nullptr;
}

class EffectDouble final : public ForceEffect {
 public:
  EffectDouble(HeadlessInput& host, int joystickId, size_t index)
      : host_(host), id_(joystickId), index_(index) {}
  ~EffectDouble() override {
    // The record stays in the vector, only marked dead, so the indices of later effects stay valid
    // and LiveObjects stops counting this one.
    if (auto* e = Record()) e->live = e->playing = false;
  }
  bool Start() override {
    auto* e = Record();
    if (!e || !Attached()) return false;
    e->playing = true;
    return true;
  }
  bool Stop() override {
    auto* e = Record();
    if (!e) return false;
    e->playing = false;
    // Playing is cleared even on an unplugged controller, but the call then reports failure.
    return Attached();
  }
  bool Playing() override {
    auto* e = Record();
    return e && e->playing;
  }
  bool SetMagnitude(int tenThousandths) override {
    auto* e = Record();
    if (!e || !Attached()) return false;
    e->magnitude = tenThousandths;
    return true;
  }

 private:
  bool Attached() {
    auto* j = FindJoystick(host_.joysticks, id_);
    return j && j->attached;
  }
  HeadlessInput::Effect* Record() {
    auto* j = FindJoystick(host_.joysticks, id_);
    return j && index_ < j->effects.size() ? &j->effects[index_] : nullptr;
  }
  HeadlessInput& host_;
  int id_;
  size_t index_;
};

class JoystickDouble final : public JoystickDevice {
 public:
  JoystickDouble(HeadlessInput& host, int id) : host_(host), id_(id) {
    if (auto* j = Record()) j->open = true;
  }
  ~JoystickDouble() override {
    if (auto* j = Record()) {
      j->open = j->formatSet = j->acquired = false;
      j->event = nullptr;
    }
  }
  bool SetDataFormat() override {
    auto* j = Record();
    if (!j || j->failFormat) return false;
    j->formatSet = true;
    return true;
  }
  bool SetCooperativeLevel(Cooperation level) override {
    auto* j = Record();
    if (!j || j->failCooperation) return false;
    j->level = level;
    return true;
  }
  bool Acquire() override {
    auto* j = Record();
    if (!j) return false;
    ++j->acquireCalls;
    // Unlike the keyboard and mouse, there are no scripted Acquire failures here; an unplugged
    // controller or one without a format simply refuses.
    if (!j->attached || !j->formatSet) return false;
    if (j->level == Cooperation::ExclusiveForeground && !host_.Focused()) return false;
    j->acquired = true;
    return true;
  }
  void Unacquire() override {
    if (auto* j = Record()) {
      ++j->unacquireCalls;
      j->acquired = false;
    }
  }
  NotifyResult SetEventNotification(ChangeEvent* event) override {
    auto* j = Record();
    // A double whose controller was replugged under a new id has no record and refuses everything.
    if (!j) return NotifyResult::Refused;
    if (event && j->notifyResult == NotifyResult::Refused) return NotifyResult::Refused;
    j->event = event;
    return event ? j->notifyResult : NotifyResult::Accepted;
  }
  bool SetAxisRange(JoystickAxis axis, int minimum, int maximum) override {
    auto* j = Record();
    // failRange names one axis: only setting that axis fails, and an empty failRange fails none.
    if (!j || j->failRange == axis) return false;
    j->ranges[size_t(axis)] = std::make_pair(minimum, maximum);
    return true;
  }
  bool SetAxisDeadZone(JoystickAxis axis, int tenThousandths) override {
    auto* j = Record();
    if (!j || j->failDeadZone == axis) return false;
    j->deadZones[size_t(axis)] = tenThousandths;
    return true;
  }
  std::unique_ptr<ForceEffect> CreateEffect(const ForceEffectDescription& effect) override {
    auto* j = Record();
    if (!j || !j->forceFeedback || !j->attached) return nullptr;
    // The effect starts live and stopped, with the magnitude it was described with; its index is
    // its position, size minus one.
    j->effects.push_back(HeadlessInput::Effect{effect, true, false, effect.magnitude});
    return std::make_unique<EffectDouble>(host_, id_, j->effects.size() - 1);
  }
  bool ReadState(JoystickState& state) override {
    auto* j = Record();
    if (!j || !j->attached || !j->acquired) return false;
    state = j->state;
    return true;
  }
  bool Attached() override {
    auto* j = Record();
    return j && j->attached;
  }

 private:
  HeadlessInput::Joystick* Record() { return FindJoystick(host_.joysticks, id_); }
  HeadlessInput& host_;
  int id_;
};

}  // namespace

void HeadlessInput::SetKey(int keyCode, bool down) {
  // Key codes outside the state array are ignored.
  if (keyCode < 0 || keyCode >= kKeyStateSize) return;
  keys[keyCode] = down ? 0x80 : 0;
  // Only an acquired keyboard latches presses, so a press while unacquired is not reported later;
  // the event is signalled on release too.
  if (down && keyboard.acquired) keysPressedSinceRead[keyCode] = 0x80;
  if (keyboard.event) keyboard.event->Set();
}

void HeadlessInput::SetMouseButton(int index, bool down) {
  if (index < 0 || index >= 8) return;
  mouseState.buttons[index] = down ? 0x80 : 0;
  // Unlike SetKey, the mouse has no event to signal.
  if (down && mouse.acquired) buttonsPressedSinceRead |= uint8_t(1u << index);
}

void HeadlessInput::SetVirtualKey(int virtualKey, bool down) {
  if (virtualKey < 0 || virtualKey >= 256) return;
  virtualKeys[virtualKey] = down ? 0x80 : 0;
  // The plain path latches regardless of any device's acquisition.
  if (down) virtualKeysPressedSinceRead[virtualKey] = 0x80;
}

void HeadlessInput::SetFocus(bool focused) {
  focused_ = focused;
  // Regaining the focus restores nothing: the runtime must acquire again.
  if (focused) return;
  keyboard.acquired = false;
  mouse.acquired = false;
  for (Joystick& j : joysticks) j.acquired = false;
}

void HeadlessInput::Unplug(size_t index) {
  if (index >= joysticks.size()) return;
  Joystick& j = joysticks[index];
  // The controller stays open; its effects stop playing but stay live, so LiveObjects still counts
  // them.
  j.attached = false;
  j.acquired = false;
  for (Effect& e : j.effects) e.playing = false;
}

void HeadlessInput::Replug(size_t index) {
  if (index >= joysticks.size() || joysticks[index].attached) return;
  Joystick& j = joysticks[index];
  j.attached = true;
  // Open and format are reset so CreateJoystick accepts it again; acquired was already cleared by
  // Unplug. With ids 0 and 1 in use, replugging index 0 gives it id 2.
  j.open = j.formatSet = false;
  j.event = nullptr;
  j.info.id = nextJoystickId_++;
}

// The returned reference points into joysticks, so a later AddJoystick may move it.
HeadlessInput::Joystick& HeadlessInput::AddJoystick(const std::string& name) {
  Joystick j;
  j.info.id = nextJoystickId_++;
  j.info.instanceName = name;
  j.info.productName = name;
  joysticks.push_back(j);
  return joysticks.back();
}

int HeadlessInput::LiveObjects() const {
  // Each open device and each live effect counts one; the interface itself is not counted.
  int live = (keyboard.open ? 1 : 0) + (mouse.open ? 1 : 0);
  for (const Joystick& j : joysticks) {
    if (j.open) ++live;
    for (const Effect& e : j.effects)
      if (e.live) ++live;
  }
  return live;
}

uint32_t HeadlessInput::CreateInterface(int version) {
  // Only versions 7 and 8 exist; any other version, or one switched off, returns createError, and
  // 0 means success.
  bool offered = version == 7 ? interface7 : version == 8 ? interface8 : false;
  if (!offered) return createError;
  ++interfaceCreates;
  interfaceHeld = true;
  return 0;
}

bool HeadlessInput::InitializeInterface(int version) {
  // Any version other than 7 is checked against the version 8 switch.
  return interfaceHeld && !(version == 7 ? failInitialize7 : failInitialize8);
}

std::unique_ptr<KeyboardDevice> HeadlessInput::CreateKeyboard() {
  // One keyboard at a time: a second is refused while the first is open.
  if (!interfaceHeld || keyboard.failCreate || keyboard.open) return nullptr;
  return std::make_unique<KeyboardDouble>(*this);
}

std::unique_ptr<MouseDevice> HeadlessInput::CreateMouse() {
  if (!interfaceHeld || mouse.failCreate || mouse.open) return nullptr;
  return std::make_unique<MouseDouble>(*this);
}

std::vector<JoystickInfo> HeadlessInput::EnumerateJoysticks() {
  std::vector<JoystickInfo> found;
  for (const Joystick& j : joysticks)
    if (j.attached) found.push_back(j.info);
  return found;
}

std::unique_ptr<JoystickDevice> HeadlessInput::CreateJoystick(const JoystickInfo& joystick) {
  // A JoystickInfo enumerated before a Replug carries the old id and is refused.
  Joystick* j = FindJoystick(joysticks, joystick.id);
  if (!interfaceHeld || !j || !j->attached || j->failCreate || j->open) return nullptr;
  return std::make_unique<JoystickDouble>(*this, joystick.id);
}

bool HeadlessInput::ReadVirtualKeys(uint8_t (&state)[256], VirtualKeyRead kind) {
  ++virtualKeyReads;
  if (failVirtualKeys) return false;
  // Held states of every virtual key are copied; sizeof on the array reference gives 256.
  std::memcpy(state, virtualKeys, sizeof state);
  for (int vk = 0; vk < 256; ++vk) {
    // Latches are added and cleared only for keys of the kind asked for. If virtual key 1 went
    // down and up, a MouseButtons read reports 0x80 and clears it, while a keyboard read leaves it
    // waiting.
    if (IsMouseButtonVirtualKey(vk) != (kind == VirtualKeyRead::MouseButtons)) continue;
    state[vk] |= virtualKeysPressedSinceRead[vk];
    virtualKeysPressedSinceRead[vk] = 0;
  }
  return true;
}

bool HeadlessInput::JoystickCapabilities(int id, JoystickCaps& caps) {
  ++plainCapsQueries;
  // Plain ids are positions in plainJoysticks; queries are counted even when the id is out of
  // range.
  if (id < 0 || size_t(id) >= plainJoysticks.size()) return false;
  caps = plainJoysticks[size_t(id)];
  return true;
}

namespace {

bool LooksLikeMapping(const std::string& line) {
  size_t comma = line.find(',');
  // The first comma must be at 32, which also guarantees the 32 characters checked next exist; a
  // line without a comma gets npos and fails.
  if (comma != 32) return false;
  for (size_t i = 0; i < 32; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(line[i]))) return false;
  size_t nameEnd = line.find(',', comma + 1);
  if (nameEnd == std::string::npos || nameEnd == comma + 1) return false;
  size_t colon = line.find(':', nameEnd + 1);
  // The colon must follow a non-empty element and be followed by at least one character: "<32 hex
  // digits>,Pad,a:b0" passes, "<32 hex digits>,Pad,:b0" does not.
  return colon != std::string::npos && colon > nameEnd + 1 && colon + 1 < line.size();
}

}  // namespace

bool HeadlessInput::AddControllerMapping(const std::string& line, std::string& error) {
  if (!LooksLikeMapping(line)) {
    error = "not a mapping line";
    return false;
  }
  mappings.push_back(line);
  return true;
}

void HeadlessInput::TurnWheel(int vertical, int horizontal) {
  // Notches accumulate until TakeWheel drains them.
  wheelVertical += vertical;
  wheelHorizontal += horizontal;
}

void HeadlessInput::TakeWheel(int& vertical, int& horizontal) {
  vertical = wheelVertical;
  horizontal = wheelHorizontal;
  wheelVertical = wheelHorizontal = 0;
}

void HeadlessInput::StartTextInput(int x, int y, int width, int height) {
  textInputOn = true;
  textInputRect[0] = x;
  textInputRect[1] = y;
  textInputRect[2] = width;
  textInputRect[3] = height;
}

void HeadlessInput::StopTextInput() {
  textInputOn = false;
  // Committed text is kept for TakeCommittedText; only the composition is dropped.
  compositionText.clear();
  compositionCursor = 0;
}

void HeadlessInput::TypeText(const std::string& utf8) {
  if (!textInputOn) return;
  // Committing ends any composition in progress, as an input method does.
  committedText += utf8;
  compositionText.clear();
  compositionCursor = 0;
}

void HeadlessInput::Compose(const std::string& utf8, int cursorCharacters) {
  if (!textInputOn) return;
  compositionText = utf8;
  compositionCursor = cursorCharacters;
}

std::string HeadlessInput::TakeCommittedText() {
  std::string text;
  // Swapping leaves committedText empty, so each piece of typing is taken once.
  text.swap(committedText);
  return text;
}

std::string HeadlessInput::Composition(int& cursorCharacters) {
  cursorCharacters = compositionCursor;
  return compositionText;
}

}  // namespace qr::platform
