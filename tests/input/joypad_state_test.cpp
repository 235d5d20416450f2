// Joypads as the game reads them, scripted on the headless host: the state's layout, pads
// attached and detached while running, vibration as the effects see it, mapping lines.
#include <fstream>

#include "input_fixture.h"

namespace qr::testing {
namespace {

using qr::platform::HeadlessInput;
using qr::platform::MessageKind;

using JoypadStateTest = InputTest;

TEST_F(JoypadStateTest, TheHatSetsTheDpadAndRawValuesAreKeptInRange) {
  host.input.AddJoystick("pad");
  Start();
  struct Case {
    uint32_t hat;
    int bits;
  } hats[] = {
      {0xFFFFFFFFu, 0},  {0, JOYPAD_UP},     {4500, JOYPAD_UP | JOYPAD_RIGHT},
      {9000, JOYPAD_RIGHT}, {13500, JOYPAD_RIGHT | JOYPAD_DOWN}, {18000, JOYPAD_DOWN},
      {22500, JOYPAD_DOWN | JOYPAD_LEFT}, {27000, JOYPAD_LEFT}, {31500, JOYPAD_LEFT | JOYPAD_UP},
      {36000, 0},  // not a direction
  };
  JoypadState s;
  for (const Case& c : hats) {
    host.input.joysticks[0].state.pov[0] = c.hat;
    ASSERT_EQ(GetJoypadState(0, &s), 0);
    EXPECT_EQ(s.buttons, c.bits) << c.hat;
  }
  // Buttons past the guide have no bit; values a host gives out of range are clamped.
  platform::JoystickState& raw = host.input.joysticks[0].state;
  raw = {};
  raw.buttons[0] = raw.buttons[10] = raw.buttons[11] = raw.buttons[31] = 0x80;
  raw.x = 5000;
  raw.rz = -5000;
  raw.rx = 65535;
  raw.ry = 70000;
  ASSERT_EQ(GetJoypadState(0, &s), 0);
  EXPECT_EQ(s.buttons, JOYPAD_A | JOYPAD_GUIDE);
  EXPECT_EQ(s.leftX, 1000);
  EXPECT_EQ(s.rightY, -1000);
  EXPECT_EQ(s.leftTrigger, 1000);
  EXPECT_EQ(s.rightTrigger, 1000);
}

TEST_F(JoypadStateTest, ScriptedPadsComeAndGoAtThePump) {
  Start();
  EXPECT_EQ(GetJoypadCount(), 0);
  host.input.AddJoystick("one");
  host.input.AddJoystick("two");
  JoypadState s;
  EXPECT_EQ(GetJoypadState(0, &s), -1);
  ASSERT_EQ(PumpMessages(), 0);
  ASSERT_EQ(GetJoypadCount(), 2);
  EXPECT_TRUE(host.input.joysticks[1].acquired);
  host.input.joysticks[1].state.buttons[1] = 0x80;
  ASSERT_EQ(GetJoypadState(1, &s), 0);
  EXPECT_EQ(s.buttons, JOYPAD_B);

  host.input.Unplug(0);
  EXPECT_EQ(GetJoypadState(0, &s), -1);
  ASSERT_EQ(PumpMessages(), 0);
  EXPECT_FALSE(host.input.joysticks[0].open);  // released
  EXPECT_EQ(GetJoypadCount(), 2);
  host.input.Replug(0);
  ASSERT_EQ(PumpMessages(), 0);
  EXPECT_EQ(GetJoypadState(0, &s), 0);
  char name[8];
  ASSERT_EQ(GetJoypadDeviceName(0, name, sizeof name), 0);
  EXPECT_STREQ(name, "one");

  // A controller whose set-up fails is skipped once, not at every frame.
  host.input.AddJoystick("broken").failFormat = true;
  ASSERT_EQ(PumpMessages(), 0);
  ASSERT_EQ(PumpMessages(), 0);
  EXPECT_EQ(CountLogged("ジョイパッドデバイスではありませんでした、又は設定に失敗しました"), 1);
  EXPECT_EQ(GetJoypadCount(), 2);
}

TEST_F(JoypadStateTest, VibrationDrivesTheEffectsWithTheStrengthAsked) {
  host.input.AddJoystick("pad");
  Start();
  FreezeClock();
  const HeadlessInput::Joystick& j = host.input.joysticks[0];
  ASSERT_EQ(j.effects.size(), 2u);  // the sine effect, then the constant one
  const HeadlessInput::Effect& sine = j.effects[0];
  const HeadlessInput::Effect& constant = j.effects[1];
  EXPECT_FALSE(constant.playing);

  // Up to half strength the constant effect alone; above it the sine effect joins.
  ASSERT_EQ(SetJoypadVibration(0, 500, -1), 0);
  EXPECT_TRUE(constant.playing);
  EXPECT_FALSE(sine.playing);
  EXPECT_EQ(constant.magnitude, 5000);
  ASSERT_EQ(SetJoypadVibration(0, 2000, 100), 0);  // clamped to full strength
  EXPECT_TRUE(sine.playing);
  EXPECT_EQ(constant.magnitude, 10000);
  EXPECT_EQ(sine.magnitude, 10000);

  host.window.Push({MessageKind::Activate, 0, 0});
  DispatchUntilEmpty();
  EXPECT_FALSE(constant.playing);
  EXPECT_FALSE(sine.playing);
  host.window.Push({MessageKind::Activate, 1, 0});
  DispatchUntilEmpty();
  EXPECT_TRUE(constant.playing);

  host.clock.Advance(100 * 1000);
  ASSERT_EQ(PumpMessages(), 0);
  EXPECT_FALSE(constant.playing);
  EXPECT_FALSE(sine.playing);
  EXPECT_EQ(SetJoypadVibration(0, 500, -2), -1);
}

TEST_F(JoypadStateTest, MappingFileCountsGoodLinesAndLogsEachBadOne) {
  Start();
  const std::string guid = "03000000de280000ff11000001000000";
  std::string file = "# comment\n" + guid + ",Pad One,a:b0,b:b1,\n" +
                     "too short,Pad,a:b0\n" + guid + ",,a:b0\n" +
                     guid + ",Pad Two,platform:Linux,\r\n\n";
  std::ofstream(dir / "pads.txt", std::ios::binary) << file;
  EXPECT_EQ(LoadJoypadMappings("pads.txt"), 2);
  ASSERT_EQ(host.input.mappings.size(), 2u);
  EXPECT_EQ(host.input.mappings[1], guid + ",Pad Two,platform:Linux,");
  EXPECT_EQ(CountLogged("コントローラーの対応付け 3 行目を飛ばしました: not a mapping line"), 1);
  EXPECT_EQ(CountLogged("コントローラーの対応付け 4 行目を飛ばしました: not a mapping line"), 1);

  std::ofstream(dir / "empty.txt", std::ios::binary) << "";
  EXPECT_EQ(LoadJoypadMappings("empty.txt"), 0);
  EXPECT_EQ(LoadJoypadMappings("absent.txt"), -1);
  EXPECT_TRUE(Logged("コントローラーの対応付けファイル absent.txt を読み込めませんでした"));
}

}  // namespace
}  // namespace qr::testing
