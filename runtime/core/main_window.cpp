// The window step of start-up, the window procedure, ChangeWindowMode and the window end.
#include "core/log.h"
#include "core/main_window.h"

#include <cstdio>
#include <cstring>
#include <optional>

#include "core/lifecycle.h"
#include "core/random.h"
#include "core/runtime_text.h"
#include "core/timing.h"
#include "core/window_scale.h"
#include "graphics/draw_settings.h"
#include "graphics/draw_state.h"
#include "graphics/device_start.h"
#include "graphics/screen_settings.h"
#include "input/input_state.h"
#include "platform/icon.h"
#include "platform/platform.h"
#include "qr.h"

namespace qr::core {

using platform::Message;
using platform::MessageKind;
using platform::Rect;

// Takes whole characters only: CharacterLength of each lead byte gives the character's size, so a
// double-byte character is kept whole or dropped. For example, 254 single bytes followed by a
// two-byte character give 254 + 2 = 256 > 255, and the result is the first 254 bytes. A null
// pointer gives an empty string.
std::string CutWindowText(const char* text) {
  if (!text) return std::string();
  size_t length = 0;
  while (text[length] != '\0') {
    size_t step = CharacterLength(static_cast<unsigned char>(text[length]));
    for (size_t i = 1; i < step; ++i)
      if (text[length + i] == '\0') step = i;  // a character cut off by the terminator
    // The test comes before the step is added, so the kept length never passes kMaxWindowText.
    if (length + step > kMaxWindowText) break;
    length += step;
  }
  return std::string(text, length);
}

namespace {

// Every host call in this file goes through the current platform.
platform::Platform& Host() { return platform::Current(); }

const char* kDefaultTitle = "Quarn";
const char* kDefaultClassName = "Q123987R";

// An id of 0 yields no image, so the host's standard icon is used. The optional owns the image,
// and callers hand on a pointer into it only while it lives.
std::optional<platform::IconImage> IconFor(int id) {
  if (id == 0) return std::nullopt;  // the host's standard icon
  return platform::LoadIconResource(*Host().system, id);
}

// The window's outer rectangle for a client area of the screen size, centred on the desktop
// (or at the explicit position).
Rect CentredWindowRect() {
  // Explicit client sizes win over the screen size times WindowSizeFactor; the frame margins are
  // then added. For example, a 640x480 screen at factor 1.5 gives a 960x720 client, and margins of
  // 8, 31, 8, 8 make it 976x759 outside. On a 1920x1080 desktop that is x = (1920 - 976) / 2 = 472
  // and y = (1080 - 759) / 2 = 160.
  WindowState& w = MainWindow();
  const WindowSettings& s = w.settings;
  const auto& screen = graphics::Screen();
  double factor = WindowSizeFactor();
  int clientWidth = s.explicitClientWidth ? s.explicitClientWidth : int(screen.width * factor);
  int clientHeight = s.explicitClientHeight ? s.explicitClientHeight : int(screen.height * factor);
  Rect m = Host().window->FrameMargins(true);
  int width = clientWidth + m.left + m.right;
  int height = clientHeight + m.top + m.bottom;
  int x = s.hasExplicitPosition ? s.explicitX : (w.desktopWidth - width) / 2;
  int y = s.hasExplicitPosition ? s.explicitY : (w.desktopHeight - height) / 2;
  return Rect{x, y, x + width, y + height};
}

// Caches the client rectangle in the window record, which the Move and Size handlers and the style
// change read back.
void ReadClientRect() { MainWindow().clientRect = Host().window->ClientRect(); }

}  // namespace

// Sizes the window so that its client area is the screen size again.
void FitMainWindow() {
  // Measures the frame from the window's current outer and client rectangles rather than from
  // FrameMargins, and keeps the current position unless an explicit one is set. For example, an
  // outer width of 976 around a client width of 960 adds 16 to the wanted width.
  WindowState& w = MainWindow();
  const WindowSettings& s = w.settings;
  const auto& screen = graphics::Screen();
  double factor = WindowSizeFactor();
  int wantedWidth = int(screen.width * factor), wantedHeight = int(screen.height * factor);
  if (s.explicitClientWidth) wantedWidth = s.explicitClientWidth;
  if (s.explicitClientHeight) wantedHeight = s.explicitClientHeight;
  platform::Window& window = *Host().window;
  Rect outer = window.WindowRect();
  Rect client = window.ClientRect();
  int width = wantedWidth + (outer.Width() - client.Width());
  int height = wantedHeight + (outer.Height() - client.Height());
  int x = s.hasExplicitPosition ? s.explicitX : outer.left;
  int y = s.hasExplicitPosition ? s.explicitY : outer.top;
  window.MoveTo(Rect{x, y, x + width, y + height});
  ReadClientRect();
  // firstFitDone makes this happen once, on the first fit in window mode only.
  if (s.windowed && !w.firstFitDone) {
    w.firstFitDone = true;
    w.settings.visibleStyleBit = 1;
  }
}

namespace {

// Repeats until ShowCursor(true) returns zero or more, so the cursor is shown however many hides
// came before.
void ShowHostCursor() {
  while (Host().window->ShowCursor(true) < 0) {
  }
}

// The mirror image: repeats until the returned value falls below zero.
void HideHostCursor() {
  while (Host().window->ShowCursor(false) >= 0) {
  }
}

// For window mode, this leaves full screen, drops top-most and centres the window. For full
// screen, it switches to the screen's own size, colour bits and refresh rate, and the client
// rectangle becomes the whole screen at the origin.
void ChangeWindowStyle(int windowed) {
  WindowState& w = MainWindow();
  platform::Window& window = *Host().window;
  const auto& screen = graphics::Screen();
  if (windowed) {
    qr::core::WriteOwnLog("ウインドウスタイルをウインドウモード用に変更します... ");
    window.SetFullScreen(false, platform::DisplayMode{});
    window.SetTopMost(false);
    window.MoveTo(CentredWindowRect());
    ReadClientRect();
    // A window larger than the desktop can be centred off the top or left edge. The whole window
    // is shifted by the overhang, for example by 20 to the right when the client's left edge is at
    // -20.
    if (w.clientRect.left < 0 || w.clientRect.top < 0) {
      Rect outer = window.WindowRect();
      int dx = w.clientRect.left < 0 ? -w.clientRect.left : 0;
      int dy = w.clientRect.top < 0 ? -w.clientRect.top : 0;
      window.MoveTo(Rect{outer.left + dx, outer.top + dy, outer.right + dx, outer.bottom + dy});
      ReadClientRect();
    }
    SetCursorVisible(1);
    qr::core::WriteOwnLog("完了\n");
  } else {
    qr::core::WriteOwnLog("ウインドウスタイルをフルスクリーンモード用に変更します... ");
    window.SetFullScreen(true, platform::DisplayMode{screen.width, screen.height,
                                                     screen.colourBits, screen.refreshRate});
    w.clientRect = Rect{0, 0, screen.width, screen.height};
    window.Show(true);
    window.SetTopMost(true);
    window.MoveTo(w.clientRect);
    SetCursorVisible(0);
    qr::core::WriteOwnLog("完了\n");
  }
  window.Raise();
  // The posted SetCursor goes through HandleWindowMessage, which hides the host cursor again while
  // cursorShown is 0.
  window.PostMessage(Message{MessageKind::SetCursor});
}

// Does nothing without a window. Destroy runs first so that destroyed, endRequested and the Quit
// post are set while the host window can still take the post; created is cleared last.
void DestroyMainWindow() {
  WindowState& w = MainWindow();
  if (!w.created) return;
  // As on the desktop, the window hears of its destruction while it still exists.
  HandleWindowMessage(Message{MessageKind::Destroy});
  Host().window->Destroy();
  w.created = false;
}

// Ignored while the window is being created. After start-up, activation shows the screen again: in
// window mode the device is recreated only when the flip fails, while full screen always recreates
// it unless minimised.
void OnActivate(bool active, bool minimised) {
  WindowState& w = MainWindow();
  if (w.creating) return;
  w.active = active ? 1 : 0;
  if (active && Started()) {
    // Show the screen again at once; a device that cannot present any more is made anew.
    if (w.settings.windowed) {
      if (FlipScreen() != 0) graphics::RecreateGraphicsDevice();
    } else if (!minimised) {
      graphics::RecreateGraphicsDevice();
    }
  }
  // Full screen without the device gives the desktop back: the window goes to the task bar.
  // (Full screen keeps the desktop's own mode, so there is no display mode to restore.)
  if (!active && !w.settings.windowed && Started() && !graphics::Device().hardware)
    Host().window->Minimise();
  // Input devices follow the activation; a full-screen window that goes inactive leaves them.
  if (active || w.settings.windowed) input::ReacquireInputDevices();
  // Releases a clipped cursor on deactivation so that it can leave the window.
  if (!active && w.cursorClipped) {
    Host().window->ClipCursor(nullptr);
    w.cursorClipped = 0;
  }
  // Runs on every activation change in either direction.
  input::RefreshPadEffects();
}

// param1 carries the bit depth; param2 packs the width in its low 16 bits and the height in the
// high 16. For example, 1920x1080 arrives as (1080 << 16) | 1920.
void OnDisplayChange(const Message& message) {
  WindowState& w = MainWindow();
  int bits = int(message.param1);
  int width = int(message.param2 & 0xFFFF), height = int((message.param2 >> 16) & 0xFFFF);
  bool changed = bits != w.desktopBits || width != w.desktopWidth || height != w.desktopHeight;
  // In full screen, during the runtime's own mode change, or with nothing changed, the message
  // only marks the change as seen, which is what ChangeWindowMode waits for.
  if (!w.settings.windowed || w.changingMode || !changed) {
    w.modeChangeSeen = 1;
    return;
  }
  const auto& screen = graphics::Screen();
  // For example, with an 800x600 screen, a desktop that becomes 640x480 is unusable. The desktop
  // record is updated either way; closePosted keeps the Close to one post.
  bool unusable = bits == 24 || (bits == 8 && w.desktopBits != 8) || width < screen.width ||
                  height < screen.height;
  w.desktopBits = bits;
  w.desktopWidth = width;
  w.desktopHeight = height;
  if (unusable) {
    qr::core::WriteOwnLog("復元関数が登録されていないためか画面が２４ビットカラーに変更されたため終了します\n");
    qr::core::WriteOwnLog("またはスクリーンが小さすぎるためか色ビット数の違いが大きいためか終了します\n");
    if (!w.closePosted) {
      w.closePosted = 1;
      Host().window->PostMessage(Message{MessageKind::Close});
    }
    return;
  }
  w.modeChangeSeen = 1;
}

}  // namespace

void HandleWindowMessage(const Message& message) {
  WindowState& w = MainWindow();
  switch (message.kind) {
    case MessageKind::Move:
      // Only in window mode and outside a mode change: the cached client rectangle and the clip
      // area follow the move.
      if (w.settings.windowed && !w.changingMode) {
        ReadClientRect();
        if (graphics::Device().ready) graphics::ReapplyClipArea();
      }
      break;
    case MessageKind::Paint:
      // A window uncovered shows the last frame again.
      if (w.settings.windowed && Started() && graphics::Draw().drawTarget == graphics::kBackScreen) {
        graphics::ScreenSettings& screen = graphics::Screen();
        bool noWait = screen.noVSyncWait;
        screen.noVSyncWait = true;
        FlipScreen();
        screen.noVSyncWait = noWait;
      }
      break;
    case MessageKind::Timer:
      if (message.param1 == graphics::kFrontScreenTimerId) graphics::OnFrontScreenTimer();
      break;
    case MessageKind::Size:
      // A size kind of 2 only requests the toggle, when modeToggle allows it. Kind 0 keeps a new
      // size given from outside.
      if (message.param1 == 2) {
        if (w.settings.modeToggle && w.settings.windowed && !w.changingMode && !w.creating)
          w.toggleRequested = 1;
      } else if (message.param1 == 0 && w.created && w.settings.windowed && !w.changingMode) {
        // A size the user or the window manager gave is kept: frames are scaled into it with
        // their aspect ratio and the mouse maps through the same placement. The runtime's own
        // sizes (the scale factor, a new screen mode) go through FitMainWindow instead.
        ReadClientRect();
        if (graphics::Device().ready) graphics::ReapplyClipArea();
      }
      break;
    case MessageKind::ActivateApp:
      // Only deactivation is taken from ActivateApp; activation comes through Activate.
      if (message.param1 == 0) OnActivate(false, false);
      break;
    case MessageKind::Activate:
      // param1 is the activation and param2 the minimised state.
      OnActivate(message.param1 != 0, message.param2 != 0);
      break;
    case MessageKind::Close:
      qr::core::WriteOwnLog("ウインドウを閉じようとしています\n");
      // With keepWindowOnClose set, a close that arrives outside RuntimeEnd (endState 1) leaves
      // the window standing and only records endState 4.
      if (!w.settings.keepWindowOnClose || w.endState == 1) DestroyMainWindow();
      w.endState = 4;
      break;
    case MessageKind::Destroy:
      qr::core::WriteOwnLog("ウインドウが破棄されようとしています\n");
      w.destroyed = 1;
      // The Quit is posted unless noQuitOnDestroy is set; the end is requested either way.
      if (!w.settings.noQuitOnDestroy) Host().window->PostMessage(Message{MessageKind::Quit});
      qr::core::WriteOwnLog("ソフトを終了する準備が整いました\n");
      w.endRequested = 1;
      break;
    case MessageKind::SetCursor:
    case MessageKind::MouseMove:
    case MessageKind::MouseButtonDown:
    case MessageKind::MouseButtonUp:
      // While the cursor is meant to be hidden, every cursor or mouse message hides it again.
      if (!w.cursorShown && w.created) {
        Host().window->SetCursorShape(false);
        HideHostCursor();
      }
      break;
    case MessageKind::DisplayChange:
      OnDisplayChange(message);
      break;
    case MessageKind::SysChar:
      // Carriage return as a system character sets the toggle request when modeToggle is on.
      if (message.param1 == '\r' && w.settings.modeToggle) w.toggleRequested = 1;
      break;
    default:
      break;
  }
}

// Returns 0 on success and -1 when the instance check, the display or the window creation fails.
// Each failure releases what it claimed and requests the end.
int RunWindowStep() {
  WindowState& w = MainWindow();
  platform::Platform& host = Host();

  // Clears the whole record but carries the settings over.
  WindowSettings settings = w.settings;
  w = WindowState{};
  w.settings = settings;
  // The default title is filled in only later, so an empty title gives the class name
  // kDefaultClassName.
  if (w.settings.className.empty())
    w.settings.className = w.settings.title.empty() ? kDefaultClassName : w.settings.title;
  w.mainThread = std::this_thread::get_id();

  platform::MemoryStatus memory = host.system->Memory();
  qr::core::WriteOwnLogFormat("メモリ総量:%.2fMB  空きメモリ領域:%.2fMB ", memory.totalPhysical / 1048576.0,
                              memory.availablePhysical / 1048576.0);
  char available[64];
  // The free memory also goes to the debug output, formatted separately from the log line.
  std::snprintf(available, sizeof available, "%.2fMB\n", memory.availablePhysical / 1048576.0);
  host.system->DebugOutput(available);

  platform::DisplayMode desktop = host.window->DesktopMode();
  w.desktopWidth = desktop.width;
  w.desktopHeight = desktop.height;
  w.desktopBits = desktop.bitsPerPixel;

  TimingState& timing = Timing();
  // EndWindow ends this period; timerPeriodBegun keeps that to once.
  timing.timerPeriod = host.clock->MinimumTimerPeriod();
  host.clock->BeginTimerPeriod(timing.timerPeriod);
  w.timerPeriodBegun = true;
  if (timing.usePerformanceCounter) RunTimerPrecisionTest();
  SeedRandom(StartSeed());

  host.window->SetScreenSaverEnabled(false);

  // Without a window, start-up ends here. The screen saver and timer period set above are still
  // undone by EndWindow's withoutWindow branch.
  if (w.settings.withoutWindow) return 0;

  qr::core::WriteOwnLog("ソフトの二重起動検査... ");
  // The class name serves as the instance key. A second instance ends start-up unless
  // allowSecondInstance is set.
  if (!host.system->ClaimInstance(w.settings.className)) {
    if (!w.settings.allowSecondInstance) {
      qr::core::WriteOwnLog("二重起動されています、ソフトを終了します\n");
      w.endRequested = 1;
      return -1;
    }
    qr::core::WriteOwnLog("二重起動されていますが続行します\n");
  } else {
    qr::core::WriteOwnLog("二重起動はされていませんでした\n");
  }

  // Classes do not exist on this host; registration cannot fail.
  qr::core::WriteOwnLog("ウインドウクラスを登録します... ");
  qr::core::WriteOwnLog("登録に成功しました\n");
  if (w.settings.title.empty()) w.settings.title = kDefaultTitle;

  const auto& screen = graphics::Screen();
  platform::WindowDescription description;
  description.className = w.settings.className;
  description.titleUtf8 = RuntimeTextToUtf8(w.settings.title);
  description.hidden = w.settings.hidden != 0;
  if (w.settings.windowed) {
    qr::core::WriteOwnLog("ウインドウモード起動用のウインドウを作成します\n");
    description.bounds = CentredWindowRect();
  } else {
    qr::core::WriteOwnLog("フルスクリーンモード用のウインドウを作成します\n");
    description.fullScreen = true;
    description.bounds = Rect{0, 0, screen.width, screen.height};
  }
  // The image must outlive Create, since the description holds only a pointer into it.
  std::optional<platform::IconImage> icon = IconFor(w.settings.iconId);
  description.icon = icon ? &*icon : nullptr;

  // creating keeps OnActivate and the Size toggle quiet until creation is finished.
  w.creating = 1;
  if (!host.window->DisplayAvailable()) {
    w.creating = 0;
    // Said on the terminal too: a program started there would otherwise end without a word.
    const char* reason = "ウインドウを表示するディスプレイが開けません（DISPLAY が設定されていません）\n";
    qr::core::WriteOwnLog(reason);
    // With echo on, the log line already reached the terminal, so it is written there only when
    // echo is off.
    if (!Log().echo) WriteToTerminal(OwnText(reason).c_str());
    host.system->ReleaseInstance();
    w.endRequested = 1;
    return -1;
  }
  if (!host.window->Create(description)) {
    w.creating = 0;
    qr::core::WriteOwnLog("ウインドウの作成に失敗しました\n");
    host.system->ReleaseInstance();
    w.endRequested = 1;
    return -1;
  }
  // created follows the host window, while windowMade stays set until EndWindow, even after the
  // user closes the window.
  w.created = true;
  w.windowMade = true;
  w.creating = 0;
  qr::core::WriteOwnLog("ウインドウの作成に成功しました\n");
  host.window->Show(!w.settings.hidden);

  // The end flags start clean for the new window.
  w.active = 1;
  w.endRequested = 0;
  w.closePosted = 0;
  w.destroyed = 0;
  w.endState = 0;
  if (!w.settings.windowed) {
    qr::core::WriteOwnLog("カーソルを不可視にしました\n");
    host.window->SetCursorShape(false);
  }
  qr::core::WriteOwnLog("ＩＭＥを無効にしました\n");

  if (w.settings.windowed) ReadClientRect();
  else w.clientRect = description.bounds;

  // The cursor defaults to visible in window mode and hidden in full screen.
  w.settings.cursorSetting = w.settings.windowed ? 1 : 0;
  SetCursorVisible(w.settings.cursorSetting);

  if (!w.settings.hidden) host.window->Raise();
  // Pumps messages for about 200 ms so the new window settles before its size is fitted. The mask
  // keeps the difference non-negative, and a nonzero pump result ends the wait early.
  int start = GetMillisecondCount();
  while (((GetMillisecondCount() - start) & 0x7FFFFFFF) < 200) {
    if (PumpMessagesUnguarded() != 0) break;
  }
  // Fitting after the pump gives a client area of the screen size even if the host resized the
  // window meanwhile.
  if (!w.settings.hidden && w.created) FitMainWindow();
  return 0;
}

// Returns at once unless a window was made or the runtime ran without one. A live window is closed
// with a posted Close and pumped until destroyed.
void EndWindow() {
  WindowState& w = MainWindow();
  platform::Platform& host = Host();
  if (!w.windowMade && !w.settings.withoutWindow) return;
  host.window->SetScreenSaverEnabled(true);
  if (w.settings.withoutWindow) {
    w.endRequested = 1;
  } else {
    w.settings.cursorSetting = 1;
    // The cursor is shown again before the window goes.
    ShowHostCursor();
    w.cursorShown = 1;
    // A window the user has closed already is gone with its queue; nothing is posted to it.
    if (w.created) {
      host.window->SetCursorShape(true);
      host.window->PostMessage(Message{MessageKind::SetCursor});
      if (!w.closePosted) {
        w.closePosted = 1;
        host.window->PostMessage(Message{MessageKind::Close});
      }
      // A nonzero pump result also stops the wait, and the DestroyMainWindow below covers that
      // case too.
      while (w.created && !w.destroyed) {
        if (PumpMessagesUnguarded() != 0) break;
      }
      // A window kept open by its settings is closed for good now.
      DestroyMainWindow();
    }
    host.system->ReleaseInstance();
  }
  if (w.timerPeriodBegun) {
    host.clock->EndTimerPeriod(Timing().timerPeriod);
    w.timerPeriodBegun = false;
  }
  w.created = false;
  w.windowMade = false;
}

}  // namespace qr::core

using qr::core::MainWindow;
using qr::core::WindowState;

// The cut title is stored in the settings either way, so before creation it becomes the title
// RunWindowStep uses. A live window gets it as UTF-8.
int SetWindowTitleText(const char* text) {
  WindowState& w = MainWindow();
  w.settings.title = qr::core::CutWindowText(text);
  if (w.created) qr::platform::Current().window->SetTitle(qr::core::RuntimeTextToUtf8(w.settings.title));
  return 0;
}

int SetMultipleInstancesAllowed(int allowed) {
  MainWindow().settings.allowSecondInstance = allowed != 0;
  return 0;
}

int SetRunWhileInactive(int enabled) {
  MainWindow().settings.keepRunningInactive = enabled != 0;
  return 0;
}

// As with the title, the id is stored for creation and applied at once to a live window.
int SetWindowIconResource(int id) {
  WindowState& w = MainWindow();
  w.settings.iconId = id;
  if (w.created) {
    std::optional<qr::platform::IconImage> icon = qr::core::IconFor(id);
    qr::platform::Current().window->SetIcon(icon ? &*icon : nullptr);
  }
  return 0;
}

// A value of -1 leaves the setting alone and applies it again even when it already holds. Other
// values return at once when nothing changes; for example, a second SetCursorVisible(0) in a row
// does nothing. Without a window, only cursorShown follows.
int SetCursorVisible(int visible) {
  WindowState& w = MainWindow();
  if (visible != -1) w.settings.cursorSetting = visible != 0;
  int effective = w.settings.cursorSetting;
  if (effective == w.cursorShown && visible != -1) return 0;
  if (w.created) {
    auto& window = *qr::platform::Current().window;
    if (effective) {
      window.SetCursorShape(true);
      qr::core::ShowHostCursor();
    } else {
      qr::core::HideHostCursor();
    }
    window.PostMessage(qr::platform::Message{qr::platform::MessageKind::SetCursor});
  }
  w.cursorShown = effective;
  return 0;
}

// The argument is reduced to 0 or 1, and the same mode returns 0. Before creation, only the flag
// changes and the window step uses it.
int ChangeWindowMode(int windowed) {
  WindowState& w = MainWindow();
  qr::core::WriteOwnLog("ChangeWindowMode実行 \n");
  windowed = windowed != 0;
  if (windowed == w.settings.windowed) return 0;
  w.settings.visibleStyleBit = 1;
  // Cleared first, so the wait below ends only on the change this call makes (or on a nonzero pump
  // result).
  w.modeChangeSeen = 0;
  w.settings.windowed = windowed;
  qr::core::WriteOwnLog(windowed ? "ウインドウモードフラグが立てられました\n" : "ウインドウモードフラグが倒されました\n");
  if (!w.created) return 0;

  // changingMode keeps the Move, Size and DisplayChange handlers from acting on the transitional
  // window.
  w.changingMode = 1;
  qr::core::ChangeWindowStyle(windowed);
  int result = qr::graphics::ChangeScreenMode(-1, -1, -1, 1, -1);
  while (!w.modeChangeSeen) {
    if (qr::core::PumpMessagesUnguarded() != 0) break;
  }
  w.changingMode = 0;
  return result;
}

// Before start-up, the record's desktop fields may not be filled yet, so the host is asked
// directly. Null pointers are skipped, and the result is always 0.
int GetDesktopMode(int* width, int* height, int* colourBits) {
  WindowState& w = MainWindow();
  int dw = w.desktopWidth, dh = w.desktopHeight, db = w.desktopBits;
  if (!qr::core::Started()) {
    qr::platform::DisplayMode mode = qr::platform::Current().window->DesktopMode();
    dw = mode.width;
    dh = mode.height;
    db = mode.bitsPerPixel;
  }
  if (width) *width = dw;
  if (height) *height = dh;
  if (colourBits) *colourBits = db;
  return 0;
}
