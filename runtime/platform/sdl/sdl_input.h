// Input devices on SDL2: the keyboard and mouse of the program's windows, SDL's joysticks and game
// controllers with their haptic effects, and the plain virtual-key state built from SDL's keys.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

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
  bool AddControllerMapping(const std::string& line, std::string& error) override;
  void TakeWheel(int& vertical, int& horizontal) override;
  void StartTextInput(int x, int y, int width, int height) override;
  void StopTextInput() override;
  std::string TakeCommittedText() override;
  std::string Composition(int& cursorCharacters) override;

 private:
  bool StartJoysticks();
  void StopJoysticks();
  // Sets the event watch once SDL's events run (SDL drops its watches when its events stop).
  void Watch();
  static int NoteEvent(void* self, SDL_Event* event);

  // Keys (by scancode) and SDL's buttons (bit n for button n) that went down since the previous
  // read of their kind; an SDL event watch notes them from the first read of the virtual keys on.
  static constexpr int kScancodeCount = 512;
  std::atomic<bool> keysPressed_[kScancodeCount] = {};
  std::atomic<uint32_t> buttonsPressed_{0};
  bool watchingPresses_ = false;

  // Wheel notches and typed text, noted by the same watch.
  std::atomic<int> wheelVertical_{0}, wheelHorizontal_{0};
  std::mutex textLock_;
  bool textInput_ = false;
  std::string committed_, composition_;
  int compositionCursor_ = 0;

  bool eventsStarted_ = false;
  bool interfaceHeld_ = false;
  int joystickStarts_ = 0;  // SDL counts starts of its subsystems; so do we, to stop as often
  bool hapticStarted_ = false;
};

}  // namespace qr::platform
