/*
 * Turns SDL's keyboard, mouse, joystick, game-controller and haptic state into the device objects,
 * key tables and text input that the platform layer hands out. SdlInput starts SDL's subsystems.
 * It must have run CreateInterface before it creates any device or lists any joystick, and
 * InitializeInterface before any joystick exists. Each device takes a DeviceCore, whose SDL event
 * watch records presses, wheel turns and loss of focus as they arrive. ReadState later pumps SDL,
 * merges those records with SDL's current state and clears them. SdlInput keeps its own watch for
 * the virtual-key, wheel and text calls, with text state under a mutex because events and readers
 * can run at different times.
 */
#include "platform/sdl/sdl_input.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "platform/sdl/sdl_key_tables.h"
#include "platform/sdl/x11_pointer.h"

namespace qr::platform {

namespace {

// CreateInterface returns this for every failure; it returns 0 on success.
constexpr uint32_t kGeneralFailure = 0x80004005u;
constexpr int kWheelStep = 120;  // one notch of the wheel on the z axis

// Several readers check this before they touch the desktop pointer, the keyboard focus or text
// input, so that an events-only start still reads keys, wheel and joysticks.
bool VideoUp() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

// Lets SDL take in what the host has for it, as a device would see it arrive.
void PumpHost() {
  // Pumping is skipped until the events subsystem is up, since before that SDL has no queue to
  // fill.
  if (SDL_WasInit(SDL_INIT_EVENTS)) SDL_PumpEvents();
}

// Without SDL's video there is no window that could lose the focus: the program has it.
bool ProgramHasFocus() { return !VideoUp() || SDL_GetKeyboardFocus() != nullptr; }

// The layout is told apart by what the keys in the bracket and apostrophe positions produce. If
// either gives '@' or ':', the key tables are asked for their Japanese mapping.
bool JapaneseLayout() {
  return SDL_GetKeyFromScancode(SDL_SCANCODE_LEFTBRACKET) == SDLK_AT ||
         SDL_GetKeyFromScancode(SDL_SCANCODE_APOSTROPHE) == SDLK_COLON;
}

// SDL's mouse buttons, left, middle, right, X1, X2, ..., as the bytes left, right, middle, ...
uint32_t MouseButtonMask() {
  // SDL's mask has bit SDL_BUTTON(n) for button n. The X11 or global state is ORed in so that a
  // button held outside the window still counts.
  uint32_t mask = SDL_GetMouseState(nullptr, nullptr);
  if (!VideoUp()) return mask;
  int x = 0, y = 0;
  uint32_t pointer = 0;
  if (x11::QueryPointer(x, y, pointer)) return mask | pointer;
  return mask | SDL_GetGlobalMouseState(nullptr, nullptr);
}

// Where the pointer is on the desktop.
void PointerPosition(int& x, int& y) {
  uint32_t buttons = 0;
  // When the X11 query fails, SDL's global position is used; both are desktop coordinates, so
  // deltas between reads stay consistent.
  if (!x11::QueryPointer(x, y, buttons)) SDL_GetGlobalMouseState(&x, &y);
}
// Maps an SDL button number to an index into the state's button bytes. For example X1 (4) gives 3
// and X2 (5) gives 4; left, right and middle swap SDL's order to 0, 1, 2.
int ButtonByteFor(int sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    default: return sdlButton - 1;  // X1 is the fourth button, X2 the fifth, and so on
  }
}

// What every device here shares: format, level, acquisition that the loss of the focus takes
// away, the change event, and an SDL event watch for as long as the device lives.
class DeviceCore {
 public:
  // The watch is registered here and is live from construction on; watching_ starts true to match.
  DeviceCore() { SDL_AddEventWatch(&DeviceCore::Watch, this); }
  // StopWatching is safe to call twice, so this repeat after the derived destructor does nothing.
  virtual ~DeviceCore() { StopWatching(); }
  DeviceCore(const DeviceCore&) = delete;
  DeviceCore& operator=(const DeviceCore&) = delete;

 protected:
  // Each device stops the watch first thing in its destructor, so that no event reaches a
  // device that is half gone.
  void StopWatching() {
    if (watching_) SDL_DelEventWatch(&DeviceCore::Watch, this);
    watching_ = false;
  }
  // Acquiring needs SetDataFormat first. At the exclusive-foreground level it also needs the
  // focus. The background levels acquire without the focus.
  bool CoreAcquire() {
    if (!formatSet_) return false;
    if (level_ == Cooperation::ExclusiveForeground && !ProgramHasFocus()) return false;
    acquired_ = true;
    return true;
  }
  // The event pointer is loaded atomically because the watch can signal while SetEventNotification
  // swaps it.
  void Signal() {
    if (ChangeEvent* e = event_.load()) e->Set();
  }
  // Called for every event SDL takes in; true when it concerns this device.
  virtual bool Concerns(const SDL_Event& event) = 0;

  // The watch writes these two and the readers read them, so they are atomic.
  std::atomic<bool> acquired_{false};
  std::atomic<ChangeEvent*> event_{nullptr};
  bool formatSet_ = false;
  Cooperation level_ = Cooperation::NonExclusiveBackground;

 private:
  bool watching_ = true;
  // Loss of focus drops acquisition on every device, whatever its level. A later ReadState then
  // fails until Acquire succeeds again.
  static int Watch(void* self, SDL_Event* event) {
    auto* device = static_cast<DeviceCore*>(self);
    if (event->type == SDL_WINDOWEVENT && event->window.event == SDL_WINDOWEVENT_FOCUS_LOST)
      device->acquired_ = false;
    else if (device->Concerns(*event))
      device->Signal();
    return 1;
  }
};

class SdlKeyboard final : public KeyboardDevice, DeviceCore {
 public:
  ~SdlKeyboard() override { StopWatching(); }
  // Only the fact that a format was set is kept; there is no format to check.
  bool SetDataFormat() override { return formatSet_ = true; }
  bool SetCooperativeLevel(Cooperation level) override {
    level_ = level;
    return true;
  }
  bool Acquire() override { return CoreAcquire(); }
  void Unacquire() override { acquired_ = false; }
  NotifyResult SetEventNotification(ChangeEvent* event) override {
    event_ = event;
    return NotifyResult::Accepted;
  }
  // The size is stored but no read here uses it; zero and positive values are accepted.
  bool SetBufferSize(int events) override {
    if (events < 0) return false;
    bufferSize_ = events;
    return true;
  }
  // A key that went down since the previous read counts as held on this read, even when it is
  // up again: a short tap between two reads is not lost.
  bool ReadState(uint8_t (&state)[kKeyStateSize]) override {
    // The check comes before and after the pump: a focus-lost event taken in by PumpHost clears
    // acquired_ through the watch.
    if (!acquired_) return false;
    PumpHost();
    if (!acquired_) return false;  // the focus went while SDL took in its events
    int count = 0;
    const Uint8* keys = SDL_GetKeyboardState(&count);
    bool japanese = JapaneseLayout();
    // Each key's byte is 0x80 when held or tapped and 0 otherwise. Scancodes that map to code 0
    // are left out.
    std::memset(state, 0, sizeof state);
    for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
      // exchange clears the tap flag as it reads it. A key that went down and up between two reads
      // has keys[scancode] at 0 but pressed true, so it still reads as held once.
      bool pressed = pressedSinceRead_[scancode].exchange(false);
      if (!pressed && !(scancode < count && keys[scancode])) continue;
      int code = sdl_keys::KeyCodeForScancode(scancode, japanese);
      if (code != 0) state[code] = 0x80;
    }
    return true;
  }

 private:
  // Taps are only noted while acquired, so presses made before Acquire don't show up on the first
  // read.
  bool Concerns(const SDL_Event& event) override {
    if (event.type == SDL_KEYDOWN && acquired_ && event.key.keysym.scancode >= 0 &&
        event.key.keysym.scancode < SDL_NUM_SCANCODES)
      pressedSinceRead_[event.key.keysym.scancode] = true;
    return event.type == SDL_KEYDOWN || event.type == SDL_KEYUP;
  }
  int bufferSize_ = 0;
  // One flag per SDL scancode, set by the watch and cleared by ReadState.
  std::atomic<bool> pressedSinceRead_[SDL_NUM_SCANCODES] = {};
};

class SdlMouse final : public MouseDevice, DeviceCore {
 public:
  ~SdlMouse() override { StopWatching(); }
  bool SetDataFormat() override { return formatSet_ = true; }
  bool SetCooperativeLevel(Cooperation level) override {
    level_ = level;
    return true;
  }
  // The pointer position is taken at acquire time, so the first read reports motion since Acquire
  // rather than since the origin.
  bool Acquire() override {
    if (!CoreAcquire()) return false;
    if (VideoUp()) PointerPosition(lastX_, lastY_);
    return true;
  }
  void Unacquire() override { acquired_ = false; }
  NotifyResult SetEventNotification(ChangeEvent* event) override {
    event_ = event;
    return NotifyResult::Accepted;
  }
  // x and y are relative: the difference from the position at the previous read or Acquire.
  // Without video both stay 0, as do lastX_ and lastY_.
  bool ReadState(MouseState& state) override {
    if (!acquired_) return false;
    PumpHost();
    if (!acquired_) return false;
    state = MouseState{};
    if (VideoUp()) {
      int x = 0, y = 0;
      PointerPosition(x, y);
      state.x = x - lastX_;
      state.y = y - lastY_;
      lastX_ = x;
      lastY_ = y;
    }
    // The wheel total is handed over and reset in one step, so notches arriving during the read go
    // to the next one.
    state.z = wheel_.exchange(0);
    uint32_t mask = MouseButtonMask();
    // Every SDL button bit is walked; only those whose byte index is under 8 fit in the state.
    for (int button = 1; button <= 32; ++button) {
      int index = ButtonByteFor(button);
      if (index < 8 && (mask & SDL_BUTTON(button))) state.buttons[index] = 0x80;
    }
    // A button that went down since the previous read counts as held once, even when it is up
    // again: a tap, or a click sent as press and release at once, is not lost.
    uint32_t pressed = pressedSinceRead_.exchange(0);
    for (int index = 0; index < 8; ++index)
      if (pressed & (1u << index)) state.buttons[index] = 0x80;
    return true;
  }

 private:
  bool Concerns(const SDL_Event& event) override {
    // Each notch adds kWheelStep, so two notches toward the user (y = -2) add -240. The wheel is
    // counted whether or not the mouse is acquired.
    if (event.type == SDL_MOUSEWHEEL) wheel_ += event.wheel.y * kWheelStep;
    if (event.type == SDL_MOUSEBUTTONDOWN && acquired_) {
      int index = ButtonByteFor(event.button.button);
      if (index >= 0 && index < 8) pressedSinceRead_ |= 1u << index;
    }
    return event.type == SDL_MOUSEMOTION || event.type == SDL_MOUSEBUTTONDOWN ||
           event.type == SDL_MOUSEBUTTONUP || event.type == SDL_MOUSEWHEEL;
  }
  std::atomic<int> wheel_{0};
  // Written by the watch and taken by ReadState.
  std::atomic<uint32_t> pressedSinceRead_{0};  // bit n: button byte n went down
  int lastX_ = 0, lastY_ = 0;
};

// A haptic device stays open while the joystick or one of its effects needs it.
struct Haptic {
  SDL_Haptic* device = nullptr;
  ~Haptic() {
    if (device) SDL_HapticClose(device);
  }
};

// Maps -10000..10000 onto SDL's signed level with integer division: 5000 gives 5000 * 32767 /
// 10000 = 16383. Values outside the range are clamped first.
Sint16 Level(int tenThousandths) {
  return Sint16(std::clamp(tenThousandths, -10000, 10000) * 32767 / 10000);
}
// Converts microseconds to SDL's 16-bit milliseconds: 250000 gives 250, and 70000000 clamps to
// 65535.
Uint16 Milliseconds(int microseconds) { return Uint16(std::clamp(microseconds / 1000, 0, 65535)); }

class SdlEffect final : public ForceEffect {
 public:
  // The effect shares the Haptic, so the haptic device stays open until the joystick and every
  // effect made from it are gone.
  SdlEffect(std::shared_ptr<Haptic> haptic, int id, const SDL_HapticEffect& effect)
      : haptic_(std::move(haptic)), id_(id), effect_(effect) {}
  ~SdlEffect() override { SDL_HapticDestroyEffect(haptic_->device, id_); }
  bool Start() override {
    // Runs the effect once; with the infinite length set in CreateEffect, that lasts until Stop.
    playing_ = SDL_HapticRunEffect(haptic_->device, id_, 1) == 0;
    return playing_;
  }
  bool Stop() override {
    playing_ = false;
    return SDL_HapticStopEffect(haptic_->device, id_) == 0;
  }
  bool Playing() override {
    // When the device can report status, its answer wins. Otherwise the flag from Start and Stop
    // stands in.
    if (SDL_HapticQuery(haptic_->device) & SDL_HAPTIC_STATUS)
      return SDL_HapticGetEffectStatus(haptic_->device, id_) == 1;
    return playing_;
  }
  bool SetMagnitude(int tenThousandths) override {
    // The effect's own type picks which union member holds the strength; the stored copy is then
    // sent whole to SDL.
    if (effect_.type == SDL_HAPTIC_CONSTANT)
      effect_.constant.level = Level(tenThousandths);
    else
      effect_.periodic.magnitude = Level(tenThousandths);
    return SDL_HapticUpdateEffect(haptic_->device, id_, &effect_) == 0;
  }

 private:
  std::shared_ptr<Haptic> haptic_;
  int id_;
  SDL_HapticEffect effect_;
  bool playing_ = false;
};

// A controller without haptic effects whose two rumble motors SDL drives (game controllers,
// and SDL's virtual joysticks that take rumble): a constant effect is both motors at its
// strength. SDL ends a rumble after at most about a minute, so a playing effect is renewed.
class RumbleEffect final : public ForceEffect {
 public:
  // SetMagnitude runs while playing_ is still false, so construction never sends a rumble.
  RumbleEffect(SDL_Joystick* joystick, int magnitude) : joystick_(joystick) {
    SetMagnitude(magnitude);
  }
  ~RumbleEffect() override { Stop(); }
  bool Start() override {
    playing_ = Send(motor_);
    return playing_;
  }
  bool Stop() override {
    bool was = playing_;
    playing_ = false;
    // Stopping an effect that isn't playing succeeds without a call to SDL.
    return !was || Send(0);
  }
  bool Playing() override { return playing_; }
  bool SetMagnitude(int tenThousandths) override {
    // Maps 0..10000 onto a motor speed: 5000 gives 5000 * 65535 / 10000 = 32767. Negative
    // strengths clamp to 0, since motors have no direction.
    motor_ = Uint16(std::clamp(tenThousandths, 0, 10000) * 65535 / 10000);
    return !playing_ || Send(motor_);
  }
  void Renew() override {
    // Nothing here calls this; the owner of the effect must call it often. Each send asks for
    // about 65 seconds, and a renewal after 30 seconds starts a new one well before the old one
    // ends.
    if (playing_ && SDL_GetTicks() - sentAt_ > kRenewAfterMs) Send(motor_);
  }

 private:
  static constexpr Uint32 kLengthMs = 0xFFFF;  // the longest rumble SDL takes
  static constexpr Uint32 kRenewAfterMs = 30000;
  // Stores the send time even when SDL then refuses, so a refused rumble waits for the next
  // renewal window.
  bool Send(Uint16 motor) {
    if (!SDL_JoystickGetAttached(joystick_)) return false;
    sentAt_ = SDL_GetTicks();
    // A motor of 0 is sent with length 0, which SDL takes as stopping the rumble.
    return SDL_JoystickRumble(joystick_, motor, motor, motor ? kLengthMs : 0) == 0;
  }
  SDL_Joystick* joystick_;
  Uint16 motor_ = 0;
  Uint32 sentAt_ = 0;
  bool playing_ = false;
};

class SdlJoystick final : public JoystickDevice, DeviceCore {
 public:
  SdlJoystick(SDL_Joystick* joystick, SDL_GameController* controller)
      : joystick_(joystick), controller_(controller), id_(SDL_JoystickInstanceID(joystick)) {}
  ~SdlJoystick() override {
    StopWatching();
    // Only the joystick's share of the haptic device goes here; effects still alive keep it open.
    haptic_.reset();
    // A controller owns its joystick, so closing the controller also closes the joystick; only a
    // raw joystick is closed directly.
    if (controller_)
      SDL_GameControllerClose(controller_);
    else
      SDL_JoystickClose(joystick_);
  }

  bool SetDataFormat() override { return formatSet_ = true; }
  bool SetCooperativeLevel(Cooperation level) override {
    level_ = level;
    return true;
  }
  // A detached stick can't be acquired. Once detached, it also fails every ReadState.
  bool Acquire() override { return SDL_JoystickGetAttached(joystick_) && CoreAcquire(); }
  void Unacquire() override { acquired_ = false; }
  NotifyResult SetEventNotification(ChangeEvent* event) override {
    event_ = event;
    return NotifyResult::Accepted;
  }
  bool SetAxisRange(JoystickAxis axis, int minimum, int maximum) override {
    // An empty or reversed range is refused, leaving the old one.
    if (minimum >= maximum) return false;
    Setting(axis).minimum = minimum;
    Setting(axis).maximum = maximum;
    return true;
  }
  // 10000 is allowed: every value then falls inside the zone in Scale, so the division there never
  // sees zero.
  bool SetAxisDeadZone(JoystickAxis axis, int tenThousandths) override {
    if (tenThousandths < 0 || tenThousandths > 10000) return false;
    Setting(axis).deadZone = tenThousandths;
    return true;
  }
  std::unique_ptr<ForceEffect> CreateEffect(const ForceEffectDescription& wanted) override;
  bool ReadState(JoystickState& state) override;
  bool Attached() override { return SDL_JoystickGetAttached(joystick_) == SDL_TRUE; }

 private:
  struct AxisSetting {
    // By default the whole 0..65535 range with no dead zone; SDL's centre lands on 32768.
    int minimum = 0, maximum = 65535, deadZone = 0;
  };
  // Only x, y, z and rz have settings; rx and ry use slots 4 and 5, left at the defaults.
  AxisSetting& Setting(JoystickAxis axis) {
    switch (axis) {
      case JoystickAxis::X: return axes_[0];
      case JoystickAxis::Y: return axes_[1];
      case JoystickAxis::Z: return axes_[2];
      case JoystickAxis::Rz: return axes_[3];
    }
    return axes_[0];
  }
  // An SDL axis value in the range and dead zone of the setting.
  static int32_t Scale(int raw, const AxisSetting& s) {
    // Raw values are normalised to -1..1; -32768 clamps to -1.
    double t = std::clamp(raw / 32767.0, -1.0, 1.0);
    double zone = s.deadZone / 10000.0;
    // Outside the zone, what remains is stretched back over the full half-range. With a 1000 dead
    // zone, raw 16384 gives t of about 0.4445 and about 47331 in 0..65535.
    if (std::fabs(t) <= zone)
      t = 0;
    else
      t = (t > 0 ? 1 : -1) * (std::fabs(t) - zone) / (1.0 - zone);
    // t from -1 to 1 maps linearly from minimum to maximum; the double keeps maximum - minimum
    // from overflowing an int.
    return int32_t(std::lround(s.minimum + (t + 1.0) / 2.0 * (double(s.maximum) - s.minimum)));
  }
  static uint32_t Pov(Uint8 hat) {
    switch (hat) {
      case SDL_HAT_UP: return 0;
      case SDL_HAT_RIGHTUP: return 4500;
      case SDL_HAT_RIGHT: return 9000;
      case SDL_HAT_RIGHTDOWN: return 13500;
      case SDL_HAT_DOWN: return 18000;
      case SDL_HAT_LEFTDOWN: return 22500;
      case SDL_HAT_LEFT: return 27000;
      case SDL_HAT_LEFTUP: return 31500;
      // Centred, or any mix not listed above such as up and down at once, gives 0xFFFFFFFF.
      default: return 0xFFFFFFFFu;
    }
  }
  // Joystick events are matched by instance id, so one stick's events don't wake another device.
  bool Concerns(const SDL_Event& event) override {
    switch (event.type) {
      case SDL_JOYAXISMOTION: return event.jaxis.which == id_;
      case SDL_JOYBALLMOTION: return event.jball.which == id_;
      case SDL_JOYHATMOTION: return event.jhat.which == id_;
      case SDL_JOYBUTTONDOWN:
      case SDL_JOYBUTTONUP: return event.jbutton.which == id_;
      case SDL_JOYDEVICEREMOVED:
        // Removal drops acquisition, so every later read fails, and the event doesn't signal.
        if (event.jdevice.which == id_) acquired_ = false;
        return false;
      default: return false;
    }
  }

  SDL_Joystick* joystick_;
  SDL_GameController* controller_;
  SDL_JoystickID id_;
  AxisSetting axes_[6];
  std::shared_ptr<Haptic> haptic_;
  bool hapticTried_ = false;
};

// The haptic device is opened at most once per joystick. The result is reused for later effects,
// including when opening failed.
std::unique_ptr<ForceEffect> SdlJoystick::CreateEffect(const ForceEffectDescription& wanted) {
  if (!SDL_JoystickGetAttached(joystick_)) return nullptr;
  if (!hapticTried_) {
    hapticTried_ = true;
    // The haptic subsystem is only used when StartJoysticks managed to start it.
    if (SDL_WasInit(SDL_INIT_HAPTIC) && SDL_JoystickIsHaptic(joystick_) == 1) {
      if (SDL_Haptic* device = SDL_HapticOpenFromJoystick(joystick_)) {
        haptic_ = std::make_shared<Haptic>();
        haptic_->device = device;
      }
    }
  }
  if (!haptic_) {
    // Rumble motors stand in for a constant effect; they have no wave of their own.
    if (wanted.kind != ForceEffectDescription::Kind::Constant) return nullptr;
    if (SDL_JoystickHasRumble(joystick_) != SDL_TRUE) return nullptr;
    // Gain scales magnitude in ten-thousandths: magnitude 8000 at gain 5000 gives 4000.
    return std::make_unique<RumbleEffect>(joystick_, wanted.magnitude * wanted.gain / 10000);
  }
  // The effect kind is refused when the device lacks it, instead of falling back to another wave.
  unsigned features = SDL_HapticQuery(haptic_->device);
  SDL_HapticEffect effect;
  // Zeroing leaves the direction at zero and the envelope empty unless set below.
  std::memset(&effect, 0, sizeof effect);
  if (wanted.kind == ForceEffectDescription::Kind::Sine) {
    if (!(features & SDL_HAPTIC_SINE)) return nullptr;
    SDL_HapticPeriodic& p = effect.periodic;
    p.type = SDL_HAPTIC_SINE;
    p.direction.type = wanted.polarDirection ? SDL_HAPTIC_POLAR : SDL_HAPTIC_CARTESIAN;
    p.length = SDL_HAPTIC_INFINITY;
    p.period = Milliseconds(wanted.period);
    p.magnitude = Level(wanted.magnitude * wanted.gain / 10000);
    p.offset = Level(wanted.offset);
    // The phase is clamped to SDL's hundredths of a degree, 0 to 35999.
    p.phase = Uint16(std::clamp(wanted.phase, 0, 35999));
    if (wanted.hasEnvelope) {
      p.attack_length = Milliseconds(wanted.attackTime);
      p.attack_level = Uint16(Level(wanted.attackLevel));
      p.fade_length = Milliseconds(wanted.fadeTime);
      p.fade_level = Uint16(Level(wanted.fadeLevel));
    }
  } else {
    if (!(features & SDL_HAPTIC_CONSTANT)) return nullptr;
    SDL_HapticConstant& c = effect.constant;
    c.type = SDL_HAPTIC_CONSTANT;
    c.direction.type = wanted.polarDirection ? SDL_HAPTIC_POLAR : SDL_HAPTIC_CARTESIAN;
    c.length = SDL_HAPTIC_INFINITY;
    c.level = Level(wanted.magnitude * wanted.gain / 10000);
  }
  int id = SDL_HapticNewEffect(haptic_->device, &effect);
  // SDL returns a negative id when it cannot upload the effect.
  if (id < 0) return nullptr;
  return std::make_unique<SdlEffect>(haptic_, id, effect);
}

bool SdlJoystick::ReadState(JoystickState& state) {
  // Acquisition and attachment are both checked again after the pump, since that can deliver
  // removal or loss of focus.
  if (!acquired_ || !SDL_JoystickGetAttached(joystick_)) return false;
  PumpHost();
  if (!acquired_ || !SDL_JoystickGetAttached(joystick_)) return false;
  // The state is cleared first, so axes and buttons this stick lacks read 0 and only the povs read
  // below are set.
  state = JoystickState{};
  // In the order of the settings: x, y, z, rz (the four with ranges and dead zones), rx, ry.
  int32_t* axes[6] = {&state.x, &state.y, &state.z, &state.rz, &state.rx, &state.ry};
  // A trigger, 0..32767, over the whole SDL axis range, so that rest reads the range's minimum.
  auto trigger = [](int raw) { return 2 * raw - 32767; };
  // The controller path reads SDL's mapped layout, so sticks, triggers and buttons land in the
  // same fields on every controller.
  if (controller_) {
    auto axis = [this](SDL_GameControllerAxis a) { return SDL_GameControllerGetAxis(controller_, a); };
    int raw[6] = {axis(SDL_CONTROLLER_AXIS_LEFTX), axis(SDL_CONTROLLER_AXIS_LEFTY),
                  axis(SDL_CONTROLLER_AXIS_RIGHTX), axis(SDL_CONTROLLER_AXIS_RIGHTY),
                  trigger(axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT)),
                  trigger(axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT))};
    // The left stick feeds x and y, the right stick z and rz, and the triggers rx and ry. rx and
    // ry scale over the default 0..65535 range, so a released trigger (-32767 after the lambda)
    // reads 0.
    for (int i = 0; i < 6; ++i) *axes[i] = Scale(raw[i], axes_[i]);
    const SDL_GameControllerButton order[] = {
        SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_B, SDL_CONTROLLER_BUTTON_X,
        SDL_CONTROLLER_BUTTON_Y, SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
        SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, SDL_CONTROLLER_BUTTON_BACK,
        SDL_CONTROLLER_BUTTON_START, SDL_CONTROLLER_BUTTON_LEFTSTICK,
        SDL_CONTROLLER_BUTTON_RIGHTSTICK, SDL_CONTROLLER_BUTTON_GUIDE};
    // The buttons land in bytes 0..10 in the order above.
    for (size_t i = 0; i < std::size(order); ++i)
      if (SDL_GameControllerGetButton(controller_, order[i])) state.buttons[i] = 0x80;
    // The d-pad buttons become an SDL hat, so up plus right makes SDL_HAT_RIGHTUP and reads 4500
    // through Pov.
    Uint8 hat = 0;
    if (SDL_GameControllerGetButton(controller_, SDL_CONTROLLER_BUTTON_DPAD_UP)) hat |= SDL_HAT_UP;
    if (SDL_GameControllerGetButton(controller_, SDL_CONTROLLER_BUTTON_DPAD_DOWN)) hat |= SDL_HAT_DOWN;
    if (SDL_GameControllerGetButton(controller_, SDL_CONTROLLER_BUTTON_DPAD_LEFT)) hat |= SDL_HAT_LEFT;
    if (SDL_GameControllerGetButton(controller_, SDL_CONTROLLER_BUTTON_DPAD_RIGHT)) hat |= SDL_HAT_RIGHT;
    state.pov[0] = Pov(hat);
    return true;
  }
  // SDL reports a negative count on error; that is read as no axes.
  int axisCount = std::max(0, SDL_JoystickNumAxes(joystick_));
  for (int i = 0; i < 6; ++i) {
    // Missing x, y, z and rz read as centred (0). Missing rx and ry read -32768, which scales to
    // the minimum, as a released trigger does.
    int missing = i < 4 ? 0 : -32768;
    *axes[i] = Scale(i < axisCount ? SDL_JoystickGetAxis(joystick_, i) : missing, axes_[i]);
  }
  // Axes 6 and 7, if present, become the two sliders over the default 0..65535 range.
  for (int i = 6; i < 8 && i < axisCount; ++i)
    state.sliders[i - 6] = Scale(SDL_JoystickGetAxis(joystick_, i), AxisSetting{});
  // At most 4 hats and 32 buttons fit in the state; any beyond those are ignored.
  int hats = std::min(4, std::max(0, SDL_JoystickNumHats(joystick_)));
  for (int i = 0; i < hats; ++i) state.pov[i] = Pov(SDL_JoystickGetHat(joystick_, i));
  int buttons = std::min(32, std::max(0, SDL_JoystickNumButtons(joystick_)));
  for (int i = 0; i < buttons; ++i)
    if (SDL_JoystickGetButton(joystick_, i)) state.buttons[i] = 0x80;
  return true;
}

// The device index of a joystick instance, or -1 when it is no longer attached.
int DeviceIndexOf(SDL_JoystickID id) {
  // Device indices shift as sticks come and go, so the instance id is searched for each time.
  int count = SDL_NumJoysticks();
  for (int i = 0; i < count; ++i)
    if (SDL_JoystickGetDeviceInstanceID(i) == id) return i;
  return -1;
}

// Turns SDL's null name into an empty string.
std::string NameOr(const char* utf8) { return utf8 ? utf8 : ""; }

}  // namespace

SdlInput::~SdlInput() {
  // Each StartJoysticks raised SDL's subsystem count once, so every one is undone before the
  // events subsystem is released.
  if (watchingPresses_) SDL_DelEventWatch(&SdlInput::NoteEvent, this);
  while (joystickStarts_ > 0) StopJoysticks();
  if (eventsStarted_) SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

bool SdlInput::StartJoysticks() {
  // Controllers are read while the window is in the background, as the background level asks.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  // SDL counts subsystem starts, so every success here is balanced by one StopJoysticks.
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return false;
  ++joystickStarts_;
  // Haptic is started with the first controller start and is optional; its failure does not fail
  // this call.
  if (!hapticStarted_) hapticStarted_ = SDL_InitSubSystem(SDL_INIT_HAPTIC) == 0;
  return true;
}

void SdlInput::StopJoysticks() {
  if (joystickStarts_ == 0) return;
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  --joystickStarts_;
  // Haptic goes down only with the last controller stop, matching the single start.
  if (joystickStarts_ == 0 && hapticStarted_) {
    SDL_QuitSubSystem(SDL_INIT_HAPTIC);
    hapticStarted_ = false;
  }
}

uint32_t SdlInput::CreateInterface(int version) {
  // Only versions 7 and 8 are accepted; the events subsystem is started once and kept until
  // destruction.
  if (version != 7 && version != 8) return kGeneralFailure;
  if (!eventsStarted_) eventsStarted_ = SDL_InitSubSystem(SDL_INIT_EVENTS) == 0;
  if (!eventsStarted_) return kGeneralFailure;
  interfaceHeld_ = true;
  // Starts the press, wheel and text watch now that events exist.
  Watch();
  // SDL takes text from the start; the input method stays away until the game asks for text.
  if (VideoUp() && !textInput_) SDL_StopTextInput();
  return 0;
}

bool SdlInput::InitializeInterface(int) {
  if (!interfaceHeld_) return false;
  // The result is ignored: a failed start leaves joystickStarts_ at 0, so enumeration and creation
  // of joysticks return nothing.
  StartJoysticks();  // without controllers the keyboard and mouse still work
  return true;
}

void SdlInput::ReleaseInterface() {
  if (!interfaceHeld_) return;
  interfaceHeld_ = false;
  // Undoes only the start from InitializeInterface; when that start failed the count is already 0
  // and this returns at once.
  StopJoysticks();
}

std::unique_ptr<KeyboardDevice> SdlInput::CreateKeyboard() {
  if (!interfaceHeld_) return nullptr;
  return std::make_unique<SdlKeyboard>();
}

std::unique_ptr<MouseDevice> SdlInput::CreateMouse() {
  if (!interfaceHeld_) return nullptr;
  return std::make_unique<SdlMouse>();
}

std::vector<JoystickInfo> SdlInput::EnumerateJoysticks() {
  std::vector<JoystickInfo> found;
  // Without a joystick start SDL knows of no devices, so the list stays empty.
  if (!interfaceHeld_ || joystickStarts_ == 0) return found;
  PumpHost();
  int count = SDL_NumJoysticks();
  for (int i = 0; i < count; ++i) {
    JoystickInfo info;
    info.id = SDL_JoystickGetDeviceInstanceID(i);
    // SDL gives -1 for an index that has gone since the count was taken.
    if (info.id < 0) continue;
    info.instanceName = NameOr(SDL_JoystickNameForIndex(i));
    // For a game controller the product name is SDL's mapped controller name; otherwise it repeats
    // the joystick's own name.
    info.productName = SDL_IsGameController(i) ? NameOr(SDL_GameControllerNameForIndex(i))
                                               : info.instanceName;
    found.push_back(info);
  }
  return found;
}

std::unique_ptr<JoystickDevice> SdlInput::CreateJoystick(const JoystickInfo& joystick) {
  if (!interfaceHeld_ || joystickStarts_ == 0) return nullptr;
  int index = DeviceIndexOf(joystick.id);
  if (index < 0) return nullptr;
  // The game-controller layout is preferred. If SDL can't open the controller, the same device is
  // opened again as a raw joystick.
  if (SDL_IsGameController(index)) {
    if (SDL_GameController* controller = SDL_GameControllerOpen(index))
      return std::make_unique<SdlJoystick>(SDL_GameControllerGetJoystick(controller), controller);
  }
  if (SDL_Joystick* stick = SDL_JoystickOpen(index))
    return std::make_unique<SdlJoystick>(stick, nullptr);
  return nullptr;
}

// Re-checks the events subsystem on each call, so the watch is added once events are up and the
// flag reset while they are down.
void SdlInput::Watch() {
  if (!SDL_WasInit(SDL_INIT_EVENTS)) {
    watchingPresses_ = false;
  } else if (!watchingPresses_) {
    SDL_AddEventWatch(&SdlInput::NoteEvent, this);
    watchingPresses_ = true;
  }
}

int SdlInput::NoteEvent(void* self, SDL_Event* event) {
  // NoteEvent indexes keysPressed_ by SDL scancode, so the array must cover all of them.
  static_assert(kScancodeCount >= SDL_NUM_SCANCODES, "every scancode has a slot");
  auto* input = static_cast<SdlInput*>(self);
  switch (event->type) {
    case SDL_KEYDOWN:
      if (event->key.keysym.scancode >= 0 && event->key.keysym.scancode < kScancodeCount)
        input->keysPressed_[event->key.keysym.scancode] = true;
      break;
    case SDL_MOUSEBUTTONDOWN:
      // Unlike the devices, this keeps bit n for SDL button n (left is bit 1), which
      // ReadVirtualKeys reads back with the same shift.
      if (event->button.button < 32) input->buttonsPressed_ |= 1u << event->button.button;
      break;
    case SDL_MOUSEWHEEL: {
      // A flipped wheel reports reversed values, so the sign is turned back and both directions
      // read the same.
      int flip = event->wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
      input->wheelVertical_ += flip * event->wheel.y;
      input->wheelHorizontal_ += flip * event->wheel.x;
      break;
    }
    case SDL_TEXTINPUT: {
      std::lock_guard<std::mutex> hold(input->textLock_);
      if (input->textInput_) {
        // Committed text ends any composition in progress, so the pending string and cursor are
        // cleared with it.
        input->committed_ += event->text.text;
        input->composition_.clear();
        input->compositionCursor_ = 0;
      }
      break;
    }
    case SDL_TEXTEDITING: {
      std::lock_guard<std::mutex> hold(input->textLock_);
      if (input->textInput_) {
        input->composition_ = event->edit.text;
        // SDL's start is taken as the cursor position and kept non-negative.
        input->compositionCursor_ = std::max(0, int(event->edit.start));
      }
      break;
    }
    default: break;
  }
  return 1;
}

// Fills a 256-byte table of key states; 0x80 is held, and bit 0 on the three lock slots is the
// toggle state.
bool SdlInput::ReadVirtualKeys(uint8_t (&state)[256], VirtualKeyRead kind) {
  Watch();
  if (VideoUp()) SDL_PumpEvents();
  std::memset(state, 0, sizeof state);
  int count = 0;
  const Uint8* keys = SDL_GetKeyboardState(&count);
  bool japanese = JapaneseLayout();
  bool readingKeys = kind == VirtualKeyRead::Keyboard;
  for (int scancode = 0; scancode < kScancodeCount; ++scancode) {
    // A key tapped since the previous keyboard read counts as down on this one.
    bool tapped = readingKeys && keysPressed_[scancode].exchange(false);
    if (!tapped && !(scancode < count && keys[scancode])) continue;
    // The key is mapped from both the layout's keycode and the physical scancode; results outside
    // 1..255 are dropped.
    int vk = sdl_keys::VirtualKeyFor(SDL_GetKeyFromScancode(SDL_Scancode(scancode)), scancode,
                                     japanese);
    if (vk > 0 && vk < 256) state[vk] = 0x80;
  }
  // Either Shift, Control or Alt also sets the key that stands for both.
  state[0x10] = state[0xA0] | state[0xA1];
  state[0x11] = state[0xA2] | state[0xA3];
  state[0x12] = state[0xA4] | state[0xA5];
  SDL_Keymod mods = SDL_GetModState();
  // The lock toggles come from SDL's modifier state, not from whether the key is held.
  if (mods & KMOD_CAPS) state[0x14] |= 0x01;
  if (mods & KMOD_NUM) state[0x90] |= 0x01;
  if (mods & KMOD_SCROLL) state[0x91] |= 0x01;
  uint32_t mask = MouseButtonMask();
  if (kind == VirtualKeyRead::MouseButtons) {
    // Button taps are consumed only on mouse-button reads; the shift matches the bit numbering in
    // NoteEvent.
    uint32_t tapped = buttonsPressed_.exchange(0);
    for (int button = 1; button <= 5; ++button)
      if (tapped & (1u << button)) mask |= SDL_BUTTON(button);
  }
  const int buttonKeys[5] = {0x01, 0x04, 0x02, 0x05, 0x06};  // SDL's left, middle, right, X1, X2
  for (int i = 0; i < 5; ++i)
    if (mask & SDL_BUTTON(i + 1)) state[buttonKeys[i]] = 0x80;
  return true;
}

// The id here is an SDL device index, not the instance id used by CreateJoystick.
bool SdlInput::JoystickCapabilities(int id, JoystickCaps& caps) {
  if (id < 0) return false;
  // Starts joysticks on demand when nothing has started them yet.
  if (joystickStarts_ == 0 && !StartJoysticks()) return false;
  if (id >= SDL_NumJoysticks()) return false;
  caps = JoystickCaps{};
  caps.productName = NameOr(SDL_JoystickNameForIndex(id));
  // The stick is opened only to count its parts and closed again. If it won't open, the call still
  // succeeds with just the name.
  if (SDL_Joystick* stick = SDL_JoystickOpen(id)) {
    caps.axisCount = std::max(0, SDL_JoystickNumAxes(stick));
    caps.buttonCount = std::max(0, SDL_JoystickNumButtons(stick));
    // Each flag follows from the axis count alone: 5 axes set hasZ, hasR and hasU but not hasV.
    caps.hasZ = caps.axisCount >= 3;
    caps.hasR = caps.axisCount >= 4;
    caps.hasU = caps.axisCount >= 5;
    caps.hasV = caps.axisCount >= 6;
    caps.hasPov = SDL_JoystickNumHats(stick) > 0;
    SDL_JoystickClose(stick);
  }
  return true;
}

}  // namespace qr::platform

namespace qr::platform {

bool SdlInput::AddControllerMapping(const std::string& line, std::string& error) {
  // The mapping database lives in SDL's game-controller layer.
  if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER) && !StartJoysticks()) {
    error = SDL_GetError();
    return false;
  }
  // SDL returns a negative value for a line it cannot parse; 0 and 1 mean added and updated.
  if (SDL_GameControllerAddMapping(line.c_str()) < 0) {
    error = SDL_GetError();
    return false;
  }
  return true;
}

void SdlInput::TakeWheel(int& vertical, int& horizontal) {
  Watch();
  if (VideoUp()) SDL_PumpEvents();
  // Both totals are handed over and reset, so each notch is reported once. Values stay in SDL's
  // notch units, not multiples of kWheelStep.
  vertical = wheelVertical_.exchange(0);
  horizontal = wheelHorizontal_.exchange(0);
}

void SdlInput::StartTextInput(int x, int y, int width, int height) {
  Watch();
  {
    std::lock_guard<std::mutex> hold(textLock_);
    // The flag is set even without video, so NoteEvent keeps text once events arrive.
    textInput_ = true;
  }
  if (!VideoUp()) return;
  // The rectangle tells the input method where the text field is, so its window can appear beside
  // it.
  SDL_Rect rect{x, y, width, height};
  SDL_SetTextInputRect(&rect);
  SDL_StartTextInput();
}

void SdlInput::StopTextInput() {
  {
    std::lock_guard<std::mutex> hold(textLock_);
    // Any unfinished composition is dropped, but text already committed stays until
    // TakeCommittedText.
    textInput_ = false;
    composition_.clear();
    compositionCursor_ = 0;
  }
  if (VideoUp()) SDL_StopTextInput();
}

std::string SdlInput::TakeCommittedText() {
  if (VideoUp()) SDL_PumpEvents();
  std::lock_guard<std::mutex> hold(textLock_);
  std::string text;
  // Swapping hands over the text and leaves the buffer empty in one step under the lock.
  text.swap(committed_);
  return text;
}

std::string SdlInput::Composition(int& cursorCharacters) {
  if (VideoUp()) SDL_PumpEvents();
  std::lock_guard<std::mutex> hold(textLock_);
  // The cursor and the string are read under the same lock, so they always belong to the same
  // editing event.
  cursorCharacters = compositionCursor_;
  return composition_;
}

}  // namespace qr::platform
