// Start-up and shut-down of input, and re-acquisition when the window's activation changes.
#include <cstring>

#include "core/log.h"
#include "core/main_window.h"
#include "core/runtime_text.h"
#include "input/input_state.h"
#include "platform/platform.h"
#include "qr.h"

namespace qr::input {

// Made on the first call and shared by every input routine; InitInput resets it by assignment.
InputState& Input() {
  static InputState state;
  return state;
}

namespace {

using platform::Cooperation;
using platform::NotifyResult;

constexpr int kKeyboardBufferSize = 100;

// Drops every device and the interface without a word in the log (a device that cannot be made
// ends the program; nothing is left behind for the fatal stop to trip over).
void ReleaseEverything() {
  // Joypads go first. The keyboard's notification is cleared before the keyboard and then its
  // event are destroyed, so the device is not left pointing at a freed event.
  InputState& s = Input();
  EndJoypads();
  if (s.keyboardDevice) {
    s.keyboardDevice->Unacquire();
    s.keyboardDevice->SetEventNotification(nullptr);
  }
  s.keyboardDevice.reset();
  s.keyboardEvent.reset();
  if (s.mouseDevice) s.mouseDevice->Unacquire();
  s.mouseDevice.reset();
  if (s.interfaceHeld && platform::Current().input) platform::Current().input->ReleaseInterface();
  s.interfaceHeld = false;
  // Going back to NotStarted lets InitInput run again.
  s.mode = InputMode::NotStarted;
}

// Everything is released before FatalError, which does not return, so the code after each failed
// check may use the device.
[[noreturn]] void FailDevice(const char* message) {
  ReleaseEverything();
  FatalError(qr::core::OwnText(message).c_str());
}

// Tries the device interface in version 7, then 8. True when one of them is ready.
bool ObtainInterface(platform::InputDevices& devices) {
  InputState& s = Input();
  qr::core::WriteOwnLog("DirectInput関係初期化処理\n");
  // On success this indent is left open for InitInput to close once the devices are set up; on
  // failure it is closed before returning.
  AddLogIndent();

  qr::core::WriteOwnLog("DirectInput7 の取得中... ");
  // Version 7 is tried first; an interface that was made but not initialised is released before
  // version 8 is tried.
  uint32_t code = devices.CreateInterface(7);
  if (code != 0) {
    qr::core::WriteOwnLog("取得に失敗。\n");
    qr::core::WriteOwnLogFormat("エラーコード 0x%x", unsigned(code));
  } else {
    qr::core::WriteOwnLog("成功\n");
    AddLogIndent();
    qr::core::WriteOwnLog("引き続き初期化処理... ");
    if (devices.InitializeInterface(7)) {
      qr::core::WriteOwnLog("初期化成功\n");
      SubLogIndent();
      s.version8 = 0;
      return true;
    }
    qr::core::WriteOwnLog("初期化に失敗。");
    SubLogIndent();
    devices.ReleaseInterface();
  }

  qr::core::WriteOwnLog("DirectInput8 の取得を試みます...");
  if (devices.CreateInterface(8) != 0) {
    qr::core::WriteOwnLog("取得に失敗。");
  } else {
    qr::core::WriteOwnLog("成功\n");
    AddLogIndent();
    qr::core::WriteOwnLog("引き続き初期化処理... ");
    if (devices.InitializeInterface(8)) {
      qr::core::WriteOwnLog("初期化成功\n");
      s.version8 = 1;
      SubLogIndent();
      return true;
    }
    qr::core::WriteOwnLog("初期化に失敗。");
    SubLogIndent();
    devices.ReleaseInterface();
  }

  qr::core::WriteOwnLog("DirectInput を使用しません。\n");
  SubLogIndent();
  return false;
}

void SetUpMouse(platform::InputDevices& devices) {
  InputState& s = Input();
  qr::core::WriteOwnLog("マウスデバイスの初期化... ");
  s.mouseDevice = devices.CreateMouse();
  if (!s.mouseDevice) FailDevice("マウスデバイスの取得に失敗しました");
  if (!s.mouseDevice->SetDataFormat()) FailDevice("マウスデバイスのデータ形式の設定に失敗しました");
  if (!s.mouseDevice->SetCooperativeLevel(Cooperation::NonExclusiveBackground))
    FailDevice("マウスデバイスの協調レベルの設定に失敗しました");
  // Acquired the first time its state cannot be read.
  qr::core::WriteOwnLog("初期化成功\n");
}

// 0, or 1 when the keyboard refused the change event.
int SetUpKeyboard(platform::InputDevices& devices) {
  InputState& s = Input();
  platform::Clock& clock = *platform::Current().clock;
  qr::core::WriteOwnLog("キーボードデバイスの初期化... ");
  s.keyboardDevice = devices.CreateKeyboard();
  if (!s.keyboardDevice) FailDevice("キーボードデバイスの取得に失敗しました");
  if (!s.keyboardDevice->SetDataFormat())
    FailDevice("キーボードデバイスのデータ形式の設定に失敗しました");
  if (!s.keyboardDevice->SetCooperativeLevel(Cooperation::NonExclusiveBackground))
    FailDevice("キーボードデバイスの協調レベルの設定に失敗しました");
  // A refused buffer size is only logged, unlike the failures above.
  if (!s.keyboardDevice->SetBufferSize(kKeyboardBufferSize))
    qr::core::WriteOwnLog("キーボードのプロパティ設定に失敗しました\n");

  auto event = std::make_unique<platform::ChangeEvent>();
  // Only an outright refusal stops here. The event is destroyed on return without being stored,
  // and the indent left open by ObtainInterface is closed here, because InitInput returns before
  // its own close.
  if (s.keyboardDevice->SetEventNotification(event.get()) == NotifyResult::Refused) {
    // The keyboard stays, neither acquired nor signalling; the first failed read acquires it.
    qr::core::WriteOwnLog("キーボードイベントのセットアップが失敗しました\n");
    SubLogIndent();
    return 1;
  }
  s.keyboardEvent = std::move(event);
  // A second Acquire is tried before giving up.
  if (!s.keyboardDevice->Acquire() && !s.keyboardDevice->Acquire())
    FailDevice("キーボードデバイスの取得に失敗しました");
  qr::core::WriteOwnLog("初期化成功\n");
  s.lastKeyRefresh = clock.Milliseconds();
  return 0;
}

}  // namespace

int InitInput() {
  InputState& s = Input();
  // A call while input is already started does nothing and reports success.
  if (s.mode != InputMode::NotStarted) return 0;
  int noDeviceInterface = s.noDeviceInterface;
  // The reset drops everything from an earlier start; only noDeviceInterface is carried across it.
  s = InputState{};
  s.noDeviceInterface = noDeviceInterface;

  platform::Platform& host = platform::Current();
  if (!host.input) s.noDeviceInterface = 1;  // a host without input devices reads nothing

  if (!s.noDeviceInterface) {
    if (ObtainInterface(*host.input)) {
      s.interfaceHeld = true;
      s.mode = InputMode::Devices;
      if (core::MainWindow().created) host.window->Raise();
      core::PumpMessagesUnguarded();
      // The pump may have run the window end; then there is nothing left to set up.
      if (s.mode != InputMode::Devices) return 0;
      SetupJoypads();
      SetUpMouse(*host.input);
      // Stamped here and again after the keyboard is acquired; on the refused path this stamp is
      // the one kept.
      s.lastKeyRefresh = host.clock->Milliseconds();
      // On 1 the mode stays Devices, with joypads, the mouse and an unsignalled keyboard in place.
      if (SetUpKeyboard(*host.input) != 0) return 1;
      SubLogIndent();
      qr::core::WriteOwnLog("DirectInput 関連の初期化は正常に終了しました\n");
      return 0;
    }
    // An interface that could not be had sends this start, and every later one, down the plain
    // path.
    s.noDeviceInterface = 1;
  }

  // The plain path opens and closes its own indent, since the failure path of ObtainInterface left
  // none open.
  AddLogIndent();
  int found = CountPlainJoysticks();
  qr::core::WriteOwnLogFormat("パッドの数は %d 個です", found);
  SubLogIndent();
  s.mode = InputMode::Plain;
  qr::core::WriteOwnLog("入力関連の初期化をしました\n");
  return 0;
}

int EndInput() {
  InputState& s = Input();
  if (s.mode == InputMode::NotStarted) return 0;
  // In Plain mode there is nothing to release; only the mode goes back.
  if (s.mode == InputMode::Plain) {
    qr::core::WriteOwnLog("入力関連の終了処理... 完了\n");
    s.mode = InputMode::NotStarted;
    return 0;
  }
  qr::core::WriteOwnLog("DirectInput 関連の終了処理... 完了\n");
  ReleaseEverything();
  return 0;
}

int ReacquireInputDevices() {
  InputState& s = Input();
  if (s.mode != InputMode::Devices) return 0;
  // Pads are held exclusively while the window is active and shared in the background otherwise.
  // Each pad is unacquired before its level changes, and no result is checked.
  Cooperation padLevel = core::MainWindow().active ? Cooperation::ExclusiveForeground
                                                   : Cooperation::NonExclusiveBackground;
  for (PadRecord& pad : s.pads) {
    if (!pad.device) continue;
    pad.device->Unacquire();
    pad.device->SetCooperativeLevel(padLevel);
    pad.device->Acquire();
  }
  // The keyboard is only acquired again; its level and the mouse stay as they were set up.
  if (s.keyboardDevice) {
    s.keyboardDevice->Unacquire();
    s.keyboardDevice->Acquire();
  }
  return 0;
}

}  // namespace qr::input
