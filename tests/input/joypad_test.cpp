/*
 * Tests joypad setup, cooperative-level switching and force-feedback playback on the headless
 * host, checking both the runtime's input state and the scripted controllers. Each test adds
 * joysticks to host.input before Start(). It then reads Input() and the matching host joystick
 * entries side by side. Tests that start more than once call RuntimeEnd() and
 * ResetRuntimeSettings() between runs, so the next Start() sets the pads up from scratch.
 * Activation messages pushed onto host.window and drained by DispatchUntilEmpty drive the level
 * and vibration changes.
 */
#include "input_fixture.h"

namespace qr::testing {
namespace {

using qr::input::Input;
using qr::platform::Cooperation;
using qr::platform::ForceEffectDescription;
using qr::platform::HeadlessInput;
using qr::platform::JoystickAxis;
using qr::platform::MessageKind;
using qr::platform::NotifyResult;

using JoypadTest = InputTest;

TEST_F(JoypadTest, ControllerIsSetUpWithRangesDeadZonesEffectsAndEvent) {
  host.input.AddJoystick("パッド");
  Start();
  ASSERT_EQ(Input().padCount, 1);
  const HeadlessInput::Joystick& j = host.input.joysticks[0];
  EXPECT_TRUE(j.acquired);
  EXPECT_EQ(j.level, Cooperation::ExclusiveForeground);
  // Axis indices 0 to 3 all get the same range of -1000 to 1000 and a dead zone of 2500.
  for (int axis = 0; axis < 4; ++axis) {
    EXPECT_EQ(j.ranges[axis], std::make_pair(-1000, 1000)) << axis;
    EXPECT_EQ(j.deadZones[axis], 2500) << axis;
  }
  EXPECT_NE(j.event, nullptr);
  // The event handed to the host joystick is the same object the pad record owns, so the
  // joystick's notifications reach that pad.
  EXPECT_EQ(j.event, Input().pads[0].event.get());

  // Setup makes two effects per pad, sine first and constant second, and neither plays until an
  // activation finds vibration on.
  ASSERT_EQ(j.effects.size(), 2u);
  const ForceEffectDescription& sine = j.effects[0].description;
  EXPECT_EQ(sine.kind, ForceEffectDescription::Kind::Sine);
  EXPECT_TRUE(sine.polarDirection);
  EXPECT_EQ(sine.period, 1500000);
  EXPECT_EQ(sine.magnitude, 10000);
  EXPECT_EQ(sine.gain, 10000);
  EXPECT_TRUE(sine.hasEnvelope);
  EXPECT_EQ(sine.attackTime, 500000);
  EXPECT_EQ(sine.fadeTime, 1000000);
  const ForceEffectDescription& constant = j.effects[1].description;
  EXPECT_EQ(constant.kind, ForceEffectDescription::Kind::Constant);
  EXPECT_FALSE(constant.polarDirection);
  EXPECT_FALSE(constant.hasEnvelope);
  EXPECT_EQ(constant.magnitude, 10000);
  EXPECT_FALSE(j.effects[0].playing || j.effects[1].playing);

  std::vector<std::string> expected = {
      "ジョイパッドの初期化... ",         "入力装置を見つけました",
      "デバイスの登録名:パッド",          "デバイスの製品登録名:パッド",
      "ジョイパッドの追加は正常に終了しました", "ジョイパッドの初期化は正常に終了しました"};
  // LinesFrom takes the six lines starting at the first one, so the order of the setup steps is
  // checked as well as their presence.
  EXPECT_EQ(LinesFrom(expected[0], expected.size()), expected);
  // productName holds the Shift-JIS form of the UTF-8 name the host gave.
  EXPECT_STREQ(Input().pads[0].productName, Sjis("パッド").c_str());
}

// The host names a controller in UTF-8; a game gets the name in its own encoding.
TEST_F(JoypadTest, TheNameIsTheGamesString) {
  host.input.AddJoystick("パッド");
  ASSERT_EQ(SetStringEncoding(1), 0);
  Start();
  char name[64] = {};
  ASSERT_EQ(GetJoypadDeviceName(0, name, sizeof name), 0);
  EXPECT_STREQ(name, "パッド");
  // The run is ended before switching back to encoding 0, so the second Start sets the pad up
  // again under that encoding.
  RuntimeEnd();
  ASSERT_EQ(SetStringEncoding(0), 0);
  Start();
  ASSERT_EQ(GetJoypadDeviceName(0, name, sizeof name), 0);
  EXPECT_EQ(std::string(name), Sjis("パッド"));
}

TEST_F(JoypadTest, OnlyTheFirstSixteenControllersAreSetUp) {
  // Seventeen are offered, and the seventeenth must stay unopened and unlogged. This shows the
  // limit is applied before a device is found and opened, not afterwards.
  for (int i = 0; i < 17; ++i) host.input.AddJoystick("pad" + std::to_string(i));
  Start();
  EXPECT_EQ(Input().padCount, 16);
  EXPECT_EQ(CountLogged("ジョイパッドの追加は正常に終了しました"), 16);
  EXPECT_EQ(CountLogged("入力装置を見つけました"), 16);
  EXPECT_FALSE(host.input.joysticks[16].open);
  EXPECT_TRUE(host.input.joysticks[15].open);
}

TEST_F(JoypadTest, ControllerWithoutForceFeedbackHasNoEffects) {
  // AddJoystick returns a reference to the new entry, so the flag is in place before Start
  // enumerates it.
  host.input.AddJoystick("plain").forceFeedback = false;
  Start();
  ASSERT_EQ(Input().padCount, 1);
  EXPECT_EQ(Input().pads[0].sineEffect, nullptr);
  EXPECT_EQ(Input().pads[0].constantEffect, nullptr);
  // The failure to make the periodic effect is only logged, and the pad is still added with both
  // effect pointers null.
  EXPECT_TRUE(Logged("周期的エフェクトの作成に失敗しました。"));
  EXPECT_TRUE(Logged("ジョイパッドの追加は正常に終了しました"));
}

TEST_F(JoypadTest, EachSetUpFailureSkipsOnlyThatController) {
  // Each case breaks one setup step of the first joystick. added says whether that pad still
  // counts, and line is the expected log line, or null where the failure logs nothing checked
  // here.
  struct Case {
    const char* name;
    void (*breakIt)(HeadlessInput::Joystick&);
    const char* line;
    bool added;
  } cases[] = {
      {"create", [](auto& j) { j.failCreate = true; }, "入力装置の取得に失敗しました", false},
      {"format", [](auto& j) { j.failFormat = true; },
       "ジョイパッドデバイスではありませんでした、又は設定に失敗しました", false},
      {"level", [](auto& j) { j.failCooperation = true; },
       "ジョイパッドデバイスの協調レベルの設定に失敗しました", true},
      {"x range", [](auto& j) { j.failRange = JoystickAxis::X; },
       "ジョイパッドデバイスのＸ軸関係の設定に失敗しました", false},
      {"y range", [](auto& j) { j.failRange = JoystickAxis::Y; },
       "ジョイパッドデバイスのＹ軸関係の設定に失敗しました", false},
      {"z range", [](auto& j) { j.failRange = JoystickAxis::Z; }, nullptr, true},
      {"rz range", [](auto& j) { j.failRange = JoystickAxis::Rz; }, nullptr, true},
      {"x dead zone", [](auto& j) { j.failDeadZone = JoystickAxis::X; },
       "ジョイパッドデバイスのＸ軸の無効ゾーンの設定に失敗しました", false},
      {"y dead zone", [](auto& j) { j.failDeadZone = JoystickAxis::Y; },
       "ジョイパッドデバイスのＹ軸の無効ゾーンの設定に失敗しました", false},
      {"z dead zone", [](auto& j) { j.failDeadZone = JoystickAxis::Z; }, nullptr, true},
      {"event", [](auto& j) { j.notifyResult = NotifyResult::Refused; },
       "ジョイパッドイベントのセットアップが失敗しました", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing the host list on each pass keeps "broken" at index 0 and "good" at index 1 in every
    // case.
    host.input.joysticks.clear();
    c.breakIt(host.input.AddJoystick("broken"));
    host.input.AddJoystick("good");
    Start();
    ASSERT_EQ(Input().padCount, c.added ? 2 : 1);
    // When the broken pad was added, good is the second pad; otherwise good moves up to index 0.
    EXPECT_STREQ(Input().pads[c.added ? 1 : 0].instanceName, "good");
    if (c.line) {
      EXPECT_TRUE(Logged(c.line));
    }
    if (!c.added) {
      // The skipped controller was released with whatever had been made for it.
      EXPECT_FALSE(host.input.joysticks[0].open);
      // Effects made before the failing step must be released as well, not only the device.
      for (const auto& effect : host.input.joysticks[0].effects) EXPECT_FALSE(effect.live);
    }
    RuntimeEnd();
    // Zero live objects after RuntimeEnd shows that nothing from either pad is carried into the
    // next case.
    EXPECT_EQ(host.input.LiveObjects(), 0);
    ResetRuntimeSettings();
  }
}

TEST_F(JoypadTest, PlainPathCountsJoysticksUpToSixteenAndSetsTheCountToSixteen) {
  // With neither interface version available, input takes the plain path.
  host.input.interface7 = host.input.interface8 = false;
  Start();
  EXPECT_TRUE(Logged("パッドの数は 0 個です"));
  // padCount is 16 whatever was found; only the log line carries the real count.
  EXPECT_EQ(Input().padCount, 16);
  RuntimeEnd();

  ResetRuntimeSettings();
  host.input.plainJoysticks.resize(3);
  // Only a joystick with both Z and R gets hasZAndR 1; index 2, with Z alone, gets 0.
  host.input.plainJoysticks[1].hasZ = host.input.plainJoysticks[1].hasR = true;
  host.input.plainJoysticks[2].hasZ = true;
  Start();
  EXPECT_TRUE(Logged("パッドの数は 3 個です"));
  EXPECT_EQ(Input().pads[0].hasZAndR, 0);
  EXPECT_EQ(Input().pads[1].hasZAndR, 1);
  EXPECT_EQ(Input().pads[2].hasZAndR, 0);
  RuntimeEnd();

  ResetRuntimeSettings();
  host.input.plainJoysticks.resize(20);
  host.input.plainCapsQueries = 0;
  Start();
  EXPECT_TRUE(Logged("パッドの数は 16 個です"));
  // With 20 plain joysticks, the capability queries stop at 16, matching the logged count.
  EXPECT_EQ(host.input.plainCapsQueries, 16);
}

TEST_F(JoypadTest, ActivationChangesSwitchTheCooperativeLevel) {
  host.input.AddJoystick("pad");
  Start();
  const HeadlessInput::Joystick& j = host.input.joysticks[0];
  // Focus is dropped before the deactivation, so acquisition happens without focus, which the
  // background level still allows.
  host.input.SetFocus(false);
  host.window.Push({MessageKind::Activate, 0, 0});
  DispatchUntilEmpty();
  EXPECT_EQ(j.level, Cooperation::NonExclusiveBackground);
  EXPECT_TRUE(j.acquired);  // in the background, without the focus

  host.input.SetFocus(true);
  host.window.Push({MessageKind::Activate, 1, 0});
  DispatchUntilEmpty();
  EXPECT_EQ(j.level, Cooperation::ExclusiveForeground);
  EXPECT_TRUE(j.acquired);
}

TEST_F(JoypadTest, VibrationRequestedRunsTheEffectsOnlyWhileActive) {
  host.input.AddJoystick("pad");
  Start();
  const HeadlessInput::Joystick& j = host.input.joysticks[0];
  qr::input::PadRecord& pad = Input().pads[0];
  // These fields are set straight on the pad record, and the effects start only when an activation
  // message is handled.
  pad.vibrationOn = 1;
  pad.vibrationStrength = 6000;
  host.window.Push({MessageKind::Activate, 1, 0});
  DispatchUntilEmpty();
  EXPECT_TRUE(j.effects[0].playing);  // sine: strength above 5000
  EXPECT_TRUE(j.effects[1].playing);  // constant

  host.window.Push({MessageKind::Activate, 0, 0});
  host.window.Push({MessageKind::Activate, 1, 0});
  // Both messages are queued and the strength is lowered before dispatching, so the restart sees
  // 4000, which is not above 5000, and only the constant effect runs.
  pad.vibrationStrength = 4000;
  DispatchUntilEmpty();
  EXPECT_FALSE(j.effects[0].playing);
  EXPECT_TRUE(j.effects[1].playing);

  // A deactivation handled directly, without the queue, stops both effects at once.
  qr::core::HandleWindowMessage({MessageKind::Activate, 0, 0});
  EXPECT_FALSE(j.effects[0].playing || j.effects[1].playing);
}

TEST_F(JoypadTest, UnpluggedControllerIsHarmless) {
  host.input.AddJoystick("a");
  host.input.AddJoystick("b");
  Start();
  // After Unplug the first controller cannot be acquired on reactivation, while the second still
  // is.
  host.input.Unplug(0);
  Input().pads[0].vibrationOn = 1;
  host.window.Push({MessageKind::Activate, 0, 0});
  host.window.Push({MessageKind::Activate, 1, 0});
  DispatchUntilEmpty();
  EXPECT_FALSE(host.input.joysticks[0].acquired);
  EXPECT_TRUE(host.input.joysticks[1].acquired);
  // Setting the pads up again finds only the one that is still there.
  ASSERT_EQ(qr::input::SetupJoypads(), 0);
  EXPECT_EQ(Input().padCount, 1);
  EXPECT_STREQ(Input().pads[0].instanceName, "b");
  // The fresh setup also closed the unplugged joystick.
  EXPECT_FALSE(host.input.joysticks[0].open);
  RuntimeEnd();
  EXPECT_EQ(host.input.LiveObjects(), 0);
}

TEST_F(JoypadTest, JoypadCallsWithoutTheInterfaceAreRefused) {
  // Before Start there is no interface, so both calls are refused with -1.
  EXPECT_EQ(qr::input::SetupJoypads(), -1);
  EXPECT_EQ(qr::input::EndJoypads(), -1);
  host.input.interface7 = host.input.interface8 = false;
  Start();
  EXPECT_EQ(qr::input::SetupJoypads(), -1);
  EXPECT_EQ(qr::input::EndJoypads(), -1);
  // The refused calls leave the plain path's padCount of 16 untouched.
  EXPECT_EQ(Input().padCount, 16);
}

}  // namespace
}  // namespace qr::testing
