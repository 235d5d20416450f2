// Input devices that tests script: the keys, buttons and controllers the host has, the focus,
// and a failure switch for each step the runtime takes. What the runtime did to each device
// (format, level, acquisition, ranges, effects) is kept for the test to read back.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "platform/input_devices.h"

namespace qr::platform {

class HeadlessInput final : public InputDevices {
 public:
  // A keyboard or mouse as the runtime left it, and the failures it is to meet.
  struct Device {
    bool failCreate = false, failFormat = false, failCooperation = false, failBufferSize = false;
    NotifyResult notifyResult = NotifyResult::Accepted;
    int acquireFailures = 0;  // this many Acquire calls fail before they succeed again

    bool open = false, formatSet = false, acquired = false;
    std::optional<Cooperation> level;
    std::optional<int> bufferSize;
    ChangeEvent* event = nullptr;
    int reads = 0, acquireCalls = 0;
  };

  struct Effect {
    ForceEffectDescription description;
    bool live = true, playing = false;
    int magnitude = 0;  // ten-thousandths, as made or as last changed
  };

  // A game controller: its names and failure switches, then what the runtime did.
  struct Joystick {
    JoystickInfo info;
    bool attached = true;
    bool forceFeedback = true;
    bool failCreate = false, failFormat = false, failCooperation = false;
    std::optional<JoystickAxis> failRange, failDeadZone;
    NotifyResult notifyResult = NotifyResult::Accepted;
    JoystickState state;

    bool open = false, formatSet = false, acquired = false;
    std::optional<Cooperation> level;
    std::array<std::optional<std::pair<int, int>>, 4> ranges;  // by JoystickAxis
    std::array<std::optional<int>, 4> deadZones;
    ChangeEvent* event = nullptr;
    std::vector<Effect> effects;  // every effect made, in order
    int acquireCalls = 0, unacquireCalls = 0;
  };

  // The device interface: which versions exist, and whether preparing it fails.
  bool interface7 = true, interface8 = true;
  bool failInitialize7 = false, failInitialize8 = false;
  uint32_t createError = 0x80040154u;
  bool interfaceHeld = false;
  int interfaceCreates = 0;

  Device keyboard, mouse;
  uint8_t keys[kKeyStateSize] = {};  // by key code, 0x80 held
  uint8_t virtualKeys[256] = {};     // by virtual key, for the plain path
  MouseState mouseState;
  bool failVirtualKeys = false;
  int virtualKeyReads = 0;

  std::vector<Joystick> joysticks;         // the device interface's controllers
  std::vector<JoystickCaps> plainJoysticks;  // the plain path's ids 0, 1, ...
  int plainCapsQueries = 0;

  // Presses or releases a key (by key code), setting the keyboard's event as a real key does.
  // Like a real device, an acquired keyboard reports a key pressed since its previous read as
  // held once, even when it was released again before that read.
  void SetKey(int keyCode, bool down);
  // Presses or releases mouse button byte n (0 left, 1 right, 2 middle, ...); a press seen by
  // the acquired mouse is reported by its next read even when released before it. Writing
  // mouseState.buttons directly sets the held state alone.
  void SetMouseButton(int index, bool down);
  // What went down since the devices' previous reads (bit 7 per key code, bit n per button).
  uint8_t keysPressedSinceRead[kKeyStateSize] = {};
  uint8_t buttonsPressedSinceRead = 0;
  // Presses or releases a virtual key (mouse buttons are virtual keys 1, 2, 4, 5 and 6) for the
  // plain path, which like a real host reports a key pressed since the previous read of its kind
  // as down once. Writing virtualKeys directly sets the held state alone.
  void SetVirtualKey(int virtualKey, bool down);
  uint8_t virtualKeysPressedSinceRead[256] = {};
  // Losing the focus takes the acquisition from every device.
  void SetFocus(bool focused);
  bool Focused() const { return focused_; }
  // Unplugs a controller: its device, if open, reads nothing from now on.
  void Unplug(size_t index);
  // Plugs an unplugged controller in again; like a real host it comes back under a new id.
  void Replug(size_t index);
  // Adds a controller with these names (CP932) and an id of its own.
  Joystick& AddJoystick(const std::string& name);

  // Controller mapping lines accepted, in order. A line is accepted when it has a GUID of 32
  // hexadecimal digits, a name and at least one "element:binding" field.
  std::vector<std::string> mappings;

  // Turns the wheel by whole notches (up and right positive).
  void TurnWheel(int vertical, int horizontal);
  int wheelVertical = 0, wheelHorizontal = 0;

  // Text input as the runtime set it, and the player's typing: text committed (UTF-8, kept only
  // while text input runs) and the composition the input method shows.
  bool textInputOn = false;
  int textInputRect[4] = {};  // x, y, width, height in client coordinates
  void TypeText(const std::string& utf8);
  void Compose(const std::string& utf8, int cursorCharacters);
  std::string committedText, compositionText;
  int compositionCursor = 0;
  // Devices and effects the runtime has not released.
  int LiveObjects() const;

  uint32_t CreateInterface(int version) override;
  bool InitializeInterface(int version) override;
  void ReleaseInterface() override { interfaceHeld = false; }
  std::unique_ptr<KeyboardDevice> CreateKeyboard() override;
  std::unique_ptr<MouseDevice> CreateMouse() override;
  std::vector<JoystickInfo> EnumerateJoysticks() override;
  std::unique_ptr<JoystickDevice> CreateJoystick(const JoystickInfo& joystick) override;
  bool ReadVirtualKeys(uint8_t (&state)[256], VirtualKeyRead kind) override;
  bool JoystickCapabilities(int id, JoystickCaps& caps) override;
  bool AddControllerMapping(const std::string& line, std::string& error) override;
  void TakeWheel(int& vertical, int& horizontal) override;
  void StartTextInput(int x, int y, int width, int height) override;
  void StopTextInput() override;
  std::string TakeCommittedText() override;
  std::string Composition(int& cursorCharacters) override;

 private:
  bool focused_ = true;
  int nextJoystickId_ = 0;
};

}  // namespace qr::platform
