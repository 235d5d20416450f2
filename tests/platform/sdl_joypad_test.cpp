// Joypads through the whole runtime on SDL's input host, driven by SDL's virtual joysticks: what
// a game reads from a controller, pads coming and going, vibration as the motors receive it, and
// controller mappings from a file in an archive.
#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "archive_writer.h"
#include "file/archive_format.h"
#include "platform/sdl/sdl_input.h"
#include "qr.h"
#include "support/headless_runtime.h"

namespace {

// Every rumble a virtual controller received, as (low motor, high motor).
struct RumbleLog {
  std::vector<std::pair<int, int>> calls;
  std::pair<int, int> Last() const { return calls.empty() ? std::make_pair(-1, -1) : calls.back(); }
};

int Rumble(void* userdata, Uint16 low, Uint16 high) {
  static_cast<RumbleLog*>(userdata)->calls.emplace_back(low, high);
  return 0;
}

class SdlJoypadTest : public qr::testing::HeadlessRuntimeTest {
 protected:
  void SetUp() override {
    HeadlessRuntimeTest::SetUp();
    host.platform.input = &input;
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);  // to attach before the runtime starts
  }
  void TearDown() override {
    RuntimeEnd();
    for (SDL_Joystick* handle : handles)
      if (handle) SDL_JoystickClose(handle);
    for (SDL_JoystickID id : attached)
      if (int index = IndexOf(id); index >= 0) SDL_JoystickDetachVirtual(index);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    HeadlessRuntimeTest::TearDown();
  }
  void Start() {
    ChangeWindowMode(1);
    ASSERT_EQ(RuntimeInit(), 0);
  }

  static int IndexOf(SDL_JoystickID id) {
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
      if (SDL_JoystickGetDeviceInstanceID(i) == id) return i;
    return -1;
  }

  // A controller in the usual layout (SDL maps a virtual game controller by itself), with
  // rumble motors when a log is given.
  SDL_JoystickID AttachController(RumbleLog* rumble = nullptr, const char* name = "Test Pad") {
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = name;
    if (rumble) {
      desc.userdata = rumble;
      desc.Rumble = &Rumble;
    }
    return Attach(desc);
  }
  // A joystick SDL knows no layout of.
  SDL_JoystickID AttachRaw(int axes, int buttons, int hats, const char* name) {
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_UNKNOWN;
    desc.naxes = Uint16(axes);
    desc.nbuttons = Uint16(buttons);
    desc.nhats = Uint16(hats);
    desc.name = name;
    desc.vendor_id = 0x1234;
    desc.product_id = 0x5678;
    return Attach(desc);
  }
  SDL_JoystickID Attach(const SDL_VirtualJoystickDesc& desc) {
    int index = SDL_JoystickAttachVirtualEx(&desc);
    EXPECT_GE(index, 0) << SDL_GetError();
    SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
    attached.push_back(id);
    // Open our own handle to set the virtual inputs; SDL shares it with the runtime's.
    handles.push_back(SDL_JoystickOpen(index));
    return id;
  }
  void Detach(SDL_JoystickID id) {
    for (size_t i = 0; i < attached.size(); ++i) {
      if (attached[i] != id) continue;
      if (handles[i]) SDL_JoystickClose(handles[i]);
      handles[i] = nullptr;
    }
    ASSERT_EQ(SDL_JoystickDetachVirtual(IndexOf(id)), 0);
  }
  SDL_Joystick* Stick(SDL_JoystickID id) { return SDL_JoystickFromInstanceID(id); }

  JoypadState Read(int pad) {
    JoypadState state;
    EXPECT_EQ(GetJoypadState(pad, &state), 0);
    return state;
  }

  qr::platform::SdlInput input;
  std::vector<SDL_JoystickID> attached;
  std::vector<SDL_Joystick*> handles;
};

TEST_F(SdlJoypadTest, EveryButtonReadsItsBitAndTheDpadItsDirections) {
  AttachController();
  Start();
  ASSERT_EQ(GetJoypadCount(), 1);
  SDL_Joystick* stick = Stick(attached[0]);
  const std::pair<SDL_GameControllerButton, int> buttons[] = {
      {SDL_CONTROLLER_BUTTON_A, JOYPAD_A},
      {SDL_CONTROLLER_BUTTON_B, JOYPAD_B},
      {SDL_CONTROLLER_BUTTON_X, JOYPAD_X},
      {SDL_CONTROLLER_BUTTON_Y, JOYPAD_Y},
      {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, JOYPAD_LEFT_SHOULDER},
      {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, JOYPAD_RIGHT_SHOULDER},
      {SDL_CONTROLLER_BUTTON_BACK, JOYPAD_BACK},
      {SDL_CONTROLLER_BUTTON_START, JOYPAD_START},
      {SDL_CONTROLLER_BUTTON_LEFTSTICK, JOYPAD_LEFT_STICK},
      {SDL_CONTROLLER_BUTTON_RIGHTSTICK, JOYPAD_RIGHT_STICK},
      {SDL_CONTROLLER_BUTTON_GUIDE, JOYPAD_GUIDE},
      {SDL_CONTROLLER_BUTTON_DPAD_UP, JOYPAD_UP},
      {SDL_CONTROLLER_BUTTON_DPAD_DOWN, JOYPAD_DOWN},
      {SDL_CONTROLLER_BUTTON_DPAD_LEFT, JOYPAD_LEFT},
      {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, JOYPAD_RIGHT},
  };
  EXPECT_EQ(Read(0).buttons, 0);
  for (auto [button, bit] : buttons) {
    SCOPED_TRACE(SDL_GameControllerGetStringForButton(button));
    ASSERT_EQ(SDL_JoystickSetVirtualButton(stick, button, 1), 0);
    EXPECT_EQ(Read(0).buttons, bit);
    SDL_JoystickSetVirtualButton(stick, button, 0);
  }
  // A diagonal of the d-pad sets both directions; buttons add up.
  SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_DPAD_UP, 1);
  SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 1);
  SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_A, 1);
  EXPECT_EQ(Read(0).buttons, JOYPAD_UP | JOYPAD_RIGHT | JOYPAD_A);

  char name[64];
  ASSERT_EQ(GetJoypadDeviceName(0, name, sizeof name), 0);
  EXPECT_STREQ(name, "Test Pad");
  ASSERT_EQ(GetJoypadDeviceName(0, name, 5), 0);
  EXPECT_STREQ(name, "Test");
}

TEST_F(SdlJoypadTest, SticksHaveAQuarterDeadZoneAndTriggersNone) {
  AttachController();
  Start();
  SDL_Joystick* stick = Stick(attached[0]);
  // Raw SDL travel, and what a stick reads: 0 within a quarter, then scaled to reach 1000.
  const std::pair<int, int> travel[] = {
      {0, 0},          {8000, 0},     {-8000, 0},    {8192, 0},     {16384, 333},
      {-16384, -333},  {24576, 667},  {32767, 1000}, {-32768, -1000},
  };
  const SDL_GameControllerAxis sticks[] = {SDL_CONTROLLER_AXIS_LEFTX, SDL_CONTROLLER_AXIS_LEFTY,
                                           SDL_CONTROLLER_AXIS_RIGHTX,
                                           SDL_CONTROLLER_AXIS_RIGHTY};
  for (SDL_GameControllerAxis axis : sticks) {
    for (auto [raw, expected] : travel) {
      SCOPED_TRACE(std::string(SDL_GameControllerGetStringForAxis(axis)) + " " +
                   std::to_string(raw));
      ASSERT_EQ(SDL_JoystickSetVirtualAxis(stick, axis, Sint16(raw)), 0);
      JoypadState s = Read(0);
      int values[] = {s.leftX, s.leftY, s.rightX, s.rightY};
      for (int i = 0; i < 4; ++i) EXPECT_EQ(values[i], i == int(axis) ? expected : 0);
      EXPECT_EQ(s.leftTrigger, 0);
      EXPECT_EQ(s.rightTrigger, 0);
    }
    SDL_JoystickSetVirtualAxis(stick, axis, 0);
  }

  // Triggers: SDL's whole axis range is their travel from rest to full, with no dead zone.
  const std::pair<int, int> pulls[] = {{-32768, 0}, {-26214, 100}, {0, 500}, {32767, 1000}};
  for (auto [raw, expected] : pulls) {
    SCOPED_TRACE(raw);
    SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, Sint16(raw));
    SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, Sint16(-32768));
    JoypadState s = Read(0);
    EXPECT_NEAR(s.leftTrigger, expected, 1);
    EXPECT_EQ(s.rightTrigger, 0);
    EXPECT_EQ(s.leftX, 0);
  }
  SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
  EXPECT_EQ(Read(0).rightTrigger, 1000);
}

TEST_F(SdlJoypadTest, PadsKeepTheirNumbersAcrossUnpluggingAndNewOnesComeAtThePump) {
  SDL_JoystickID first = AttachController(nullptr, "First");
  Start();
  EXPECT_EQ(GetJoypadCount(), 1);
  JoypadState state;
  EXPECT_EQ(GetJoypadState(1, &state), -1);

  // Attached while running: numbered at the next pump, not before.
  SDL_JoystickID second = AttachController(nullptr, "Second");
  EXPECT_EQ(GetJoypadCount(), 1);
  ASSERT_EQ(PumpMessages(), 0);
  ASSERT_EQ(GetJoypadCount(), 2);
  SDL_JoystickSetVirtualButton(Stick(second), SDL_CONTROLLER_BUTTON_B, 1);
  EXPECT_EQ(Read(1).buttons, JOYPAD_B);

  // Unplugged in the middle of a frame: reads as unplugged, all zero, at once.
  SDL_JoystickSetVirtualAxis(Stick(first), SDL_CONTROLLER_AXIS_LEFTX, 32767);
  EXPECT_EQ(Read(0).leftX, 1000);
  Detach(first);
  state.buttons = 77;
  EXPECT_EQ(GetJoypadState(0, &state), -1);
  EXPECT_EQ(state.buttons, 0);
  EXPECT_EQ(state.leftX, 0);
  char name[32];
  EXPECT_EQ(GetJoypadDeviceName(0, name, sizeof name), -1);
  EXPECT_EQ(SetJoypadVibration(0, 500, -1), -1);
  ASSERT_EQ(PumpMessages(), 0);
  // The second pad keeps its number, the count still reaches it.
  EXPECT_EQ(GetJoypadCount(), 2);
  EXPECT_EQ(GetJoypadState(0, &state), -1);
  EXPECT_EQ(Read(1).buttons, JOYPAD_B);

  // Attached again: it takes the free number 0.
  SDL_JoystickID again = AttachController(nullptr, "First");
  ASSERT_EQ(PumpMessages(), 0);
  EXPECT_EQ(GetJoypadCount(), 2);
  SDL_JoystickSetVirtualButton(Stick(again), SDL_CONTROLLER_BUTTON_Y, 1);
  EXPECT_EQ(Read(0).buttons, JOYPAD_Y);
  ASSERT_EQ(GetJoypadDeviceName(0, name, sizeof name), 0);
  EXPECT_STREQ(name, "First");
}

TEST_F(SdlJoypadTest, TheSeventeenthPadIsIgnoredUntilANumberIsFree) {
  for (int i = 0; i < 16; ++i) AttachController(nullptr, "Pad");
  Start();
  ASSERT_EQ(GetJoypadCount(), 16);
  SDL_JoystickID extra = AttachController(nullptr, "Extra");
  ASSERT_EQ(PumpMessages(), 0);
  EXPECT_EQ(GetJoypadCount(), 16);
  JoypadState state;
  EXPECT_EQ(GetJoypadState(16, &state), -1);
  char name[32];
  for (int pad = 0; pad < 16; ++pad) {
    ASSERT_EQ(GetJoypadDeviceName(pad, name, sizeof name), 0);
    EXPECT_STREQ(name, "Pad");
  }
  // Pad 5 unplugged: the waiting controller takes its number.
  Detach(attached[5]);
  ASSERT_EQ(PumpMessages(), 0);
  ASSERT_EQ(GetJoypadDeviceName(5, name, sizeof name), 0);
  EXPECT_STREQ(name, "Extra");
  SDL_JoystickSetVirtualButton(Stick(extra), SDL_CONTROLLER_BUTTON_X, 1);
  EXPECT_EQ(Read(5).buttons, JOYPAD_X);
}

TEST_F(SdlJoypadTest, VibrationReachesTheMotorsForItsTimeAndPausesWhileInactive) {
  RumbleLog rumble;
  AttachController(&rumble);
  Start();
  host.clock.stepPerReadMicroseconds = 0;  // the test moves the clock

  ASSERT_EQ(SetJoypadVibration(0, 600, 500), 0);
  const int strength600 = 600 * 65535 / 1000;
  EXPECT_EQ(rumble.Last(), std::make_pair(strength600, strength600));

  // A stronger request while vibrating changes the motors at once.
  ASSERT_EQ(SetJoypadVibration(0, 1000, 500), 0);
  EXPECT_EQ(rumble.Last(), std::make_pair(65535, 65535));

  host.clock.Advance(499 * 1000);
  ASSERT_EQ(PumpMessages(), 0);
  EXPECT_EQ(rumble.Last(), std::make_pair(65535, 65535));
  host.clock.Advance(1 * 1000);
  ASSERT_EQ(PumpMessages(), 0);
  EXPECT_EQ(rumble.Last(), std::make_pair(0, 0));

  // Until changed: stopped while the window is inactive, resumed when it is active again.
  ASSERT_EQ(SetJoypadVibration(0, 300, -1), 0);
  const int strength300 = 300 * 65535 / 1000;
  EXPECT_EQ(rumble.Last(), std::make_pair(strength300, strength300));
  size_t before = rumble.calls.size();
  host.window.Push({qr::platform::MessageKind::Activate, 0, 0});
  host.window.Push({qr::platform::MessageKind::Activate, 1, 0});
  ASSERT_EQ(PumpMessages(), 0);
  ASSERT_EQ(rumble.calls.size(), before + 2);
  EXPECT_EQ(rumble.calls[before], std::make_pair(0, 0));
  EXPECT_EQ(rumble.calls[before + 1], std::make_pair(strength300, strength300));
  host.clock.Advance(10 * 60 * 1000 * 1000);
  ASSERT_EQ(PumpMessages(), 0);
  EXPECT_NE(rumble.Last(), std::make_pair(0, 0));

  // Strength 0 and time 0 both stop it.
  ASSERT_EQ(SetJoypadVibration(0, 0, -1), 0);
  EXPECT_EQ(rumble.Last(), std::make_pair(0, 0));
  ASSERT_EQ(SetJoypadVibration(0, 800, -1), 0);
  ASSERT_EQ(SetJoypadVibration(0, 800, 0), 0);
  EXPECT_EQ(rumble.Last(), std::make_pair(0, 0));
}

TEST_F(SdlJoypadTest, MappingsFromAFileInAnArchiveMakeARawJoystickAController) {
  Start();
  // A joystick SDL has no layout for reads its raw axes and buttons in order, the sticks with
  // their dead zone.
  SDL_JoystickID raw = AttachRaw(4, 4, 0, "Odd Stick");
  ASSERT_EQ(PumpMessages(), 0);
  ASSERT_EQ(GetJoypadCount(), 1);
  SDL_JoystickSetVirtualButton(Stick(raw), 3, 1);
  SDL_JoystickSetVirtualAxis(Stick(raw), 0, 16384);
  SDL_JoystickSetVirtualAxis(Stick(raw), 1, 4000);
  SDL_JoystickSetVirtualAxis(Stick(raw), 2, 32767);
  SDL_JoystickSetVirtualAxis(Stick(raw), 3, -32768);
  JoypadState s = Read(0);
  EXPECT_EQ(s.buttons, 1 << 3);
  EXPECT_EQ(s.leftX, 333);
  EXPECT_EQ(s.leftY, 0);
  EXPECT_EQ(s.rightX, 1000);
  EXPECT_EQ(s.rightY, -1000);
  EXPECT_EQ(s.leftTrigger, 0);  // no fifth and sixth axes

  char guid[33];
  SDL_JoystickGetGUIDString(SDL_JoystickGetGUID(Stick(raw)), guid, sizeof guid);
  std::string good = std::string(guid) + ",Odd Stick,a:b3,b:b2,leftx:a0,lefty:a1,platform:Linux,";
  std::string mappings = "# controllers for this game\n" + good + "\r\n" +
                         "not a mapping at all\n\n" + "   \n";
  qrpack::PackEntry file;
  file.name = "pads.txt";
  file.data = mappings;
  qrpack::PackEntry root;
  root.directory = true;
  root.children.push_back(file);
  qrpack::PackOptions options;
  options.version = 3;
  std::string archive, error;
  ASSERT_TRUE(qrpack::BuildArchive(root, options, archive, error)) << error;
  std::ofstream(dir / "data.QRA", std::ios::binary) << archive;
  ASSERT_FALSE(std::filesystem::exists(dir / "data" / "pads.txt"));

  EXPECT_EQ(LoadJoypadMappings("data\\pads.txt"), 1);
  EXPECT_NE(ReadLog().find("3 行目"), std::string::npos) << ReadLog();
  EXPECT_EQ(LoadJoypadMappings("data\\missing.txt"), -1);
  EXPECT_EQ(LoadJoypadMappings(nullptr), -1);

  // A controller of that kind plugged in from now on reads in the mapped layout.
  Detach(raw);
  SDL_JoystickID mapped = AttachRaw(4, 4, 0, "Odd Stick");
  ASSERT_EQ(PumpMessages(), 0);
  ASSERT_EQ(GetJoypadCount(), 1);
  SDL_JoystickSetVirtualButton(Stick(mapped), 3, 1);
  SDL_JoystickSetVirtualButton(Stick(mapped), 2, 1);
  EXPECT_EQ(Read(0).buttons, JOYPAD_A | JOYPAD_B);
}

TEST_F(SdlJoypadTest, BadArgumentsWriteNothingAndAPadWithoutAxesReadsZero) {
  AttachRaw(0, 0, 0, "Bare");
  Start();
  JoypadState state{};
  state.leftX = 55;
  for (int pad : {-1, 16, 1000}) {
    SCOPED_TRACE(pad);
    EXPECT_EQ(GetJoypadState(pad, &state), -1);
    EXPECT_EQ(state.leftX, 55);
    EXPECT_EQ(SetJoypadVibration(pad, 100, 100), -1);
  }
  EXPECT_EQ(GetJoypadState(0, nullptr), -1);
  char name[4] = "abc";
  EXPECT_EQ(GetJoypadDeviceName(0, nullptr, 4), -1);
  EXPECT_EQ(GetJoypadDeviceName(0, name, 0), -1);
  EXPECT_EQ(GetJoypadDeviceName(16, name, 4), -1);
  EXPECT_STREQ(name, "abc");

  ASSERT_EQ(GetJoypadState(0, &state), 0);
  EXPECT_EQ(state.buttons, 0);
  EXPECT_EQ(state.leftX, 0);
  EXPECT_EQ(state.rightY, 0);
  EXPECT_EQ(state.leftTrigger, 0);
  EXPECT_EQ(state.rightTrigger, 0);
  // No motors: the request is taken, nothing breaks.
  EXPECT_EQ(SetJoypadVibration(0, 500, 100), 0);
}

}  // namespace
