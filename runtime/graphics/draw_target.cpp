// Where drawing goes, the clip area, clearing the screen and presenting the frame.
#include <algorithm>

#include "core/lifecycle.h"
#include "core/log.h"
#include "core/main_window.h"
#include "core/window_scale.h"
#include "graphics/draw_settings.h"
#include "graphics/draw_state.h"
#include "graphics/graphic_handles.h"
#include "graphics/device_start.h"
#include "graphics/screen_settings.h"
#include "graphics/software_screen.h"
#include "platform/platform.h"
#include "qr.h"

namespace qr::graphics {

// When the target is a graphic with tiles, its first tile's surface; otherwise the same surface
// CurrentScreenSurface gives.
platform::Surface* CurrentTargetSurface() {
  const DrawSettings& s = Draw();
  if (GraphicRecord* g = GetGraphic(s.drawTarget); g && g->tileCount > 0) return g->tiles[0].texture->surface;
  return Device().secondBackBuffer ? Device().secondBackBuffer : Device().backBuffer;
}

namespace {

// Four negative codes name the screen; any other target is looked up as a graphic.
bool IsScreenCode(int target) { return target == -2 || target == -3 || target == -4 || target == -5; }

// The raw values are stored before any check, so ReapplyClipArea can redo them for a new target.
// They are then ordered and clamped to the target: (700, -10, 100, 50) on a 640 x 480 screen gives
// x 100 to 640 and y 0 to 50. A zero width or height marks the clip empty and leaves the viewport
// as it was. Returns -1 only when the target is neither the screen nor a graphic.
int ApplyClipArea(int x1, int y1, int x2, int y2) {
  DrawSettings& s = Draw();
  s.rawClip[0] = x1;
  s.rawClip[1] = y1;
  s.rawClip[2] = x2;
  s.rawClip[3] = y2;
  int limitX, limitY;
  if (IsScreenCode(s.drawTarget)) {
    limitX = Screen().width;
    limitY = Screen().height;
  } else if (GraphicRecord* g = GetGraphic(s.drawTarget)) {
    limitX = g->width;
    limitY = g->height;
  } else {
    return -1;
  }
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  x1 = std::clamp(x1, 0, limitX);
  x2 = std::clamp(x2, 0, limitX);
  y1 = std::clamp(y1, 0, limitY);
  y2 = std::clamp(y2, 0, limitY);
  s.clip = ClipArea{x1, y1, x2, y2, float(x1), float(y1), float(x2), float(y2)};
  if (x1 == x2 || y1 == y2) {
    s.clipEmpty = true;
    return 0;
  }
  s.clipEmpty = false;
  if (Device().hardware && Host() && Host()->DeviceExists()) {
    // The batch is drawn and the scene closed before the viewport changes, so pending vertices
    // keep the old clip.
    FlushVertices();
    CloseScene();
    platform::DeviceResult r =
        Host()->SetViewport(platform::Viewport{x1, y1, x2 - x1, y2 - y1, 0.0f, 1.0f});
    if (!platform::Succeeded(r)) qr::core::WriteOwnLogFormat("ビューポートのセットに失敗しました ErrorCode %x\n", unsigned(r));
  }
  return 0;
}

void StartFrontTimer() {
  platform::Current().window->SetTimer(kFrontScreenTimerId, 32);
  Draw().frontTimerRunning = true;
}

void StopFrontTimer() {
  platform::Current().window->KillTimer(kFrontScreenTimerId);
  Draw().frontTimerRunning = false;
}

// An unknown graphic or an image that is not drawable returns -1 before anything changes.
// Otherwise the batch is drawn, the scene closed and stage 0 unbound, since the new target's
// texture may be the bound one.
int BindTarget(int target) {
  DrawSettings& s = Draw();
  GraphicRecord* g = nullptr;
  if (!IsScreenCode(target)) {
    g = GetGraphic(target);
    if (!g || !g->image->info.drawable) return -1;
  }
  FlushVertices();
  CloseScene();
  BindTexture(nullptr);
  if (Device().hardware && Host() && Host()->DeviceExists())
    Host()->SetRenderTarget(g ? g->tiles[0].texture->surface : CurrentScreenSurface());
  s.drawTarget = target;
  s.targetWidth = g ? g->width : Screen().width;
  s.targetHeight = g ? g->height : Screen().height;
  // Only the front screen runs the timer; binding any other target stops it.
  if (target == kFrontScreen) StartFrontTimer();
  else if (s.frontTimerRunning) StopFrontTimer();
  return 0;
}

}  // namespace

platform::Surface* CurrentScreenSurface() {
  return Device().secondBackBuffer ? Device().secondBackBuffer : Device().backBuffer;
}

void ReapplyClipArea() {
  const DrawSettings& s = Draw();
  ApplyClipArea(s.rawClip[0], s.rawClip[1], s.rawClip[2], s.rawClip[3]);
}

void SelectDrawTargetAgain() {
  int target = Draw().drawTarget;
  // A target that can no longer be bound falls back to the back screen.
  if (BindTarget(target) != 0) BindTarget(kBackScreen);
  ReapplyClipArea();
}

// The timer is restarted only while the front screen is still the target and the device is ready;
// otherwise the chain of ticks ends here.
void OnFrontScreenTimer() {
  StopFrontTimer();
  if (Draw().drawTarget != kFrontScreen || !Device().ready) return;
  if (!core::MainWindow().settings.windowed && Device().hardware) CreateSecondBackBuffer();
  FlipScreen();
  StartFrontTimer();
}

}  // namespace qr::graphics

using namespace qr::graphics;

int SetClipArea(int x1, int y1, int x2, int y2) { return ApplyClipArea(x1, y1, x2, y2); }

// A new target always gets a clip area covering the whole target.
int SetDrawTarget(int target) {
  if (!Device().ready) return -1;
  qr::core::WaitWhileInactive();
  if (BindTarget(target) != 0) return -1;
  return ApplyClipArea(0, 0, Draw().targetWidth, Draw().targetHeight);
}

namespace {
// ClearScreen's colour, kept across starts; black unless the game chose another.
struct ClearColour {
  int red = 0, green = 0, blue = 0;
  bool Black() const { return red == 0 && green == 0 && blue == 0; }
};
ClearColour& ClearColourSetting() {
  static ClearColour colour;
  return colour;
}
}  // namespace

int SetClearColour(int red, int green, int blue) {
  ClearColour& c = ClearColourSetting();
  c.red = std::clamp(red, 0, 255);
  c.green = std::clamp(green, 0, 255);
  c.blue = std::clamp(blue, 0, 255);
  return 0;
}

// On the software path, black is written as 0 and any other colour in the screen's own format. On
// the device the fill is opaque ARGB: (255, 128, 0) gives 0xFF800000 | 0xFF00 | 0x00, that is
// 0xFFFF8000.
int ClearScreen() {
  const ClearColour& colour = ClearColourSetting();
  if (SoftwarePath()) {
    // The memory screen holds pixels in the screen's format, which is what MakeColor gives.
    uint32_t value = colour.Black() ? 0 : uint32_t(MakeColor(colour.red, colour.green, colour.blue));
    if (MemoryImage* target = CurrentTargetImage()) ClearMemoryImage(target, nullptr, value);
    return 0;
  }
  if (!Device().ready || !Host() || !Host()->DeviceExists()) return 0;
  FlushVertices();
  CloseScene();
  qr::platform::GraphicsDevice& host = *Host();
  host.ColorFill(CurrentTargetSurface(), nullptr,
                 0xFF000000u | uint32_t(colour.red) << 16 | uint32_t(colour.green) << 8 | uint32_t(colour.blue));
  // The depth clear uses a full-target viewport, then the clip viewport is restored; with an empty
  // clip the viewport stays full.
  if (Device().depthSurface) {
    const DrawSettings& s = Draw();
    host.SetViewport(qr::platform::Viewport{0, 0, s.targetWidth, s.targetHeight, 0.0f, 1.0f});
    host.Clear(qr::platform::clear_flags::kZBuffer, 0, 1.0f);
    if (!s.clipEmpty)
      host.SetViewport(qr::platform::Viewport{s.clip.left, s.clip.top, s.clip.right - s.clip.left,
                                              s.clip.bottom - s.clip.top, 0.0f, 1.0f});
  }
  return 0;
}

int FlipScreen() {
  if (!qr::core::Started() || qr::core::MainWindow().endRequested) return -1;
  if (!Device().ready) return -1;
  if (!SoftwarePath() && (!Host() || !Host()->DeviceExists())) return -1;
  const ScreenSettings& screen = Screen();
  // A screen size of zero falls back to 640 x 480.
  qr::platform::Rect source{0, 0, screen.width ? screen.width : 640, screen.height ? screen.height : 480};
  qr::platform::Rect destination = source;
  bool windowed = qr::core::MainWindow().settings.windowed != 0;
  // In a window the frame goes where the draw screen is placed: scaled by the window's factor,
  // or fitted between black bars into a window of another size.
  if (windowed) destination = qr::core::PlaceScreen().picture;
  if (screen.emulate320x240 && screen.width == 640 && screen.height == 480) destination = {0, 0, 320, 240};
  if (SoftwarePath()) {
    // In full screen the window fits the frame into the desktop's mode itself.
    bool placed = windowed || screen.emulate320x240;
    return PresentSoftwareScreen(source, placed ? &destination : nullptr) ? 0 : -1;
  }
  FlushVertices();
  CloseScene();
  qr::platform::GraphicsDevice& host = *Host();
  // The second back buffer, where drawing went, is copied to the back buffer before presenting.
  if (Device().secondBackBuffer &&
      !qr::platform::Succeeded(host.StretchRect(Device().secondBackBuffer, nullptr, Device().backBuffer,
                                                nullptr, qr::platform::TextureFilter::Point)))
    return -1;
  // Full screen without 320 x 240 emulation presents the whole back buffer unscaled.
  qr::platform::DeviceResult r = (!windowed && !screen.emulate320x240)
                                     ? host.Present(nullptr, nullptr)
                                     : host.Present(&source, &destination);
  return qr::platform::Succeeded(r) ? 0 : -1;
}
