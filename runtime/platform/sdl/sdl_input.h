// Input devices on SDL2: the keyboard and mouse of the program's windows, SDL's joysticks and game
// controllers with their haptic effects, and the plain virtual-key state built from SDL's keys.
#pragma once

#include <atomic>

#include "platform/input_devices.h"

union SDL_Event;

namespace qr::platform {

class SdlInput final : public InputDevices {
 public:
  ~SdlInput() override;

  uint32_t CreateInterface(int version) override;
  bool InitializeInterface(int version) override;
  void ReleaseInterface() override;
  std::unique_ptr<KeyboardDevice> CreateKeyboard() override;
  std::unique_ptr<MouseDevice> CreateMouse() override;
  std::vector<JoystickInfo> EnumerateJoysticks() override;
  std::unique_ptr<JoystickDevice> CreateJoystick(const JoystickInfo& joystick) override;
  bool ReadVirtualKeys(uint8_t (&state)[256], VirtualKeyRead kind) override;
  bool JoystickCapabilities(int id, JoystickCaps& caps) override;

 private:
  bool StartJoysticks();
  void StopJoysticks();
  static int NotePress(void* self, SDL_Event* event);

  // Keys (by scancode) and SDL's buttons (bit n for button n) that went down since the previous
  // read of their kind; an SDL event watch notes them from the first read of the virtual keys on.
  static constexpr int kScancodeCount = 512;
  std::atomic<bool> keysPressed_[kScancodeCount] = {};
  std::atomic<uint32_t> buttonsPressed_{0};
  bool watchingPresses_ = false;

  bool eventsStarted_ = false;
  bool interfaceHeld_ = false;
  int joystickStarts_ = 0;  // SDL counts starts of its subsystems; so do we, to stop as often
  bool hapticStarted_ = false;
};

}  // namespace qr::platform
