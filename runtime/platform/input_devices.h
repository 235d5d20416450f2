// Keyboard, mouse and joypads as the runtime reads them.
//
// Two ways in. The device interface: an interface object that makes devices (the keyboard with its
// 256-byte state indexed by the runtime's key codes, the mouse with three axes and eight buttons,
// one device per game controller with axis ranges, dead zones and force-feedback effects), each
// with a data format, a cooperative level, acquisition and change notification. The plain path,
// for hosts without the device interface: the virtual-key keyboard state and joystick
// capabilities by id.
//
// The implementations only do what they are asked and report success or failure; retries, log
// lines and fallbacks belong to the runtime.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qr::platform {

// The keyboard state: one byte per key code, bit 7 (0x80) set while the key is down.
constexpr int kKeyStateSize = 256;

// The mouse state in the extended mouse format: movement since the last read on three axes, then
// eight button bytes (0x80 while held): left, right, middle, then the fourth to eighth buttons.
struct MouseState {
  int32_t x = 0, y = 0, z = 0;
  uint8_t buttons[8] = {};
};
static_assert(sizeof(MouseState) == 20, "the extended mouse format is 20 bytes");

// The state of a game controller in the standard joystick format: absolute axes in the range set
// for them, two sliders, four hat switches (hundredths of a degree clockwise from up, 0xFFFFFFFF
// centred) and 32 button bytes.
struct JoystickState {
  int32_t x = 0, y = 0, z = 0;
  int32_t rx = 0, ry = 0, rz = 0;
  int32_t sliders[2] = {};
  uint32_t pov[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  uint8_t buttons[32] = {};
};
static_assert(sizeof(JoystickState) == 80, "the standard joystick format is 80 bytes");

// The two cooperative levels the runtime asks for.
enum class Cooperation {
  NonExclusiveBackground,  // shared with other programs, readable while the window is inactive
  ExclusiveForeground,     // this program only, and only while its window has the focus
};

// Answer to handing a device a change event.
enum class NotifyResult {
  Accepted,
  Polled,  // accepted; the device is polled, so the event is set on reads rather than on changes
  Refused,
};

// A manual-reset event: set by a device on every change of its state, cleared only by Reset.
class ChangeEvent {
 public:
  void Set() { set_.store(true); }
  void Reset() { set_.store(false); }
  bool IsSet() const { return set_.load(); }

 private:
  std::atomic<bool> set_{false};
};

// What every device offers. Destroying the object releases the device.
class InputDevice {
 public:
  virtual ~InputDevice() = default;
  // Selects the standard data format of the device's kind (keyboard 256 bytes, mouse 20 bytes,
  // joystick 80 bytes).
  virtual bool SetDataFormat() = 0;
  virtual bool SetCooperativeLevel(Cooperation level) = 0;
  // A device is read only while acquired; it loses the acquisition when the program loses the
  // focus. Acquiring an exclusive foreground device fails while the program has no focus.
  virtual bool Acquire() = 0;
  virtual void Unacquire() = 0;
  // The event to set on every change; null removes it. The event must outlive its use.
  virtual NotifyResult SetEventNotification(ChangeEvent* event) = 0;
};

class KeyboardDevice : public InputDevice {
 public:
  // Number of key events the device keeps for buffered reads.
  virtual bool SetBufferSize(int events) = 0;
  // False, leaving state as it was, when the device is not acquired.
  virtual bool ReadState(uint8_t (&state)[kKeyStateSize]) = 0;
};

class MouseDevice : public InputDevice {
 public:
  virtual bool ReadState(MouseState& state) = 0;
};

// Axes of the joystick format that take ranges and dead zones.
enum class JoystickAxis { X, Y, Z, Rz };

// A force-feedback effect on X and Y with infinite duration. Times in microseconds, levels and
// gain in ten-thousandths.
struct ForceEffectDescription {
  enum class Kind { Constant, Sine } kind = Kind::Constant;
  bool polarDirection = false;  // Sine uses polar direction 0, Constant Cartesian (0, 0)
  int gain = 10000;
  int magnitude = 10000;
  // Sine only.
  int period = 0, phase = 0, offset = 0;
  bool hasEnvelope = false;
  int attackLevel = 0, attackTime = 0, fadeLevel = 0, fadeTime = 0;
};

// Destroying the object releases the effect.
class ForceEffect {
 public:
  virtual ~ForceEffect() = default;
  virtual bool Start() = 0;
  virtual bool Stop() = 0;
  virtual bool Playing() = 0;
  // Changes the strength (ten-thousandths) of an effect, playing or not.
  virtual bool SetMagnitude(int tenThousandths) = 0;
  // Called now and then while the effect plays: hosts that end an effect after a while of their
  // own start it again here, so that an infinite effect stays infinite.
  virtual void Renew() {}
};

class JoystickDevice : public InputDevice {
 public:
  virtual bool SetAxisRange(JoystickAxis axis, int minimum, int maximum) = 0;
  // Ten-thousandths of the range around the centre that read as the centre.
  virtual bool SetAxisDeadZone(JoystickAxis axis, int tenThousandths) = 0;
  // Null when the controller has no force feedback of that kind.
  virtual std::unique_ptr<ForceEffect> CreateEffect(const ForceEffectDescription& effect) = 0;
  // False when not acquired or when the controller was unplugged.
  //
  // A controller whose layout the host knows (a game controller) reads as a common modern pad:
  // x, y the left stick and z, rz the right stick (the four axes that take ranges and dead
  // zones; left and up negative); rx, ry the left and right trigger over the default range
  // 0..65535, 0 at rest; buttons 0..10 A, B, X, Y, left and right shoulder, back, start, left
  // and right stick, guide; the d-pad as hat 0. Any other controller reads its raw axes in order
  // (x, y, z, rz, rx, ry, then the sliders), its hats and its buttons; an axis it lacks reads
  // its centre, or 0 for rx and ry.
  virtual bool ReadState(JoystickState& state) = 0;
  // False once the controller was unplugged.
  virtual bool Attached() = 0;
};

// An attached game controller as the enumeration finds it. Names are UTF-8, as the host gives them.
struct JoystickInfo {
  int id = 0;  // stays with the controller while it is attached
  std::string instanceName;
  std::string productName;
};

// Capabilities of a joystick through the plain path.
struct JoystickCaps {
  std::string productName;  // UTF-8
  int axisCount = 0, buttonCount = 0;
  bool hasZ = false, hasR = false, hasU = false, hasV = false, hasPov = false;
};

// The two readers of the virtual-key state: the keyboard refresh and the mouse buttons. Each
// takes the taps of its own keys only, so one read does not swallow what the other is owed.
enum class VirtualKeyRead { Keyboard, MouseButtons };

// Virtual keys 1, 2, 4, 5 and 6: the left, right, middle and the two side buttons.
constexpr bool IsMouseButtonVirtualKey(int virtualKey) {
  return virtualKey == 0x01 || virtualKey == 0x02 || (virtualKey >= 0x04 && virtualKey <= 0x06);
}

class InputDevices {
 public:
  virtual ~InputDevices() = default;

  // The device interface, in the version asked for (7 or 8): 0 when it was made, else an error
  // code. Initialize prepares it for this program; Release drops it.
  virtual uint32_t CreateInterface(int version) = 0;
  virtual bool InitializeInterface(int version) = 0;
  virtual void ReleaseInterface() = 0;

  // The system keyboard and mouse; null when they cannot be made.
  virtual std::unique_ptr<KeyboardDevice> CreateKeyboard() = 0;
  virtual std::unique_ptr<MouseDevice> CreateMouse() = 0;
  // The attached game controllers, in the order found, and a device for one of them (null when
  // it cannot be made, for example because it was unplugged meanwhile).
  virtual std::vector<JoystickInfo> EnumerateJoysticks() = 0;
  virtual std::unique_ptr<JoystickDevice> CreateJoystick(const JoystickInfo& joystick) = 0;

  // The plain path. The keyboard state by virtual-key code (bit 7 while down, bit 0 toggled for
  // the lock keys), mouse buttons included as virtual keys 1, 2, 4, 5 and 6. A key of the kind
  // read that went down since the previous read of that kind reads as down once, even when it
  // is up again, so a tap between two reads is not lost; keys of the other kind read as they are
  // and keep what they have pending.
  virtual bool ReadVirtualKeys(uint8_t (&state)[256], VirtualKeyRead kind) = 0;
  // Capabilities of the joystick with that id (0, 1, 2, ...); false when there is none.
  virtual bool JoystickCapabilities(int id, JoystickCaps& caps) = 0;

  // Adds one controller mapping line in the community format ("GUID,name,a:b0,..."): false,
  // with the host's reason in `error`, when the line is refused.
  virtual bool AddControllerMapping(const std::string& line, std::string& error) = 0;

  // Wheel notches turned since the previous call (up and right positive), then cleared.
  virtual void TakeWheel(int& vertical, int& horizontal) = 0;

  // Text input through the host's input method. Start places its candidate window beside the
  // rectangle (window client coordinates); while text input runs, committed text and the
  // composition in progress collect here.
  virtual void StartTextInput(int x, int y, int width, int height) = 0;
  virtual void StopTextInput() = 0;
  // The text committed since the previous call (UTF-8), then cleared.
  virtual std::string TakeCommittedText() = 0;
  // The text being composed (UTF-8) and the cursor in it, in characters; empty when none.
  virtual std::string Composition(int& cursorCharacters) = 0;
};

}  // namespace qr::platform
