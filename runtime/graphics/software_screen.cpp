/*
 * Keeps the runtime's software screen in one function-local static: the screen image and two work
 * images, which are built and cleared together at start and released in reverse order. Drawing
 * code asks CurrentTargetImage where to draw. That is the selected drawable graphic, falling back
 * to the screen. CurrentBlitState gives the blend, brightness, clip and filter copied from the
 * draw settings. PresentSoftwareScreen then hands the screen pixels to the window, after a
 * vertical-blank wait unless that wait is switched off.
 */
#include "graphics/software_screen.h"

#include "core/lifecycle.h"
#include "core/runtime_text.h"
#include "graphics/device_start.h"
#include "graphics/draw_settings.h"
#include "graphics/graphic_handles.h"
#include "graphics/screen_settings.h"
#include "platform/platform.h"
#include "qr.h"

namespace qr::graphics {

SoftwareScreen& Software() {
  static SoftwareScreen software;
  return software;
}

void CreateSoftwareScreen() {
  SoftwareScreen& s = Software();
  const ScreenSettings& screen = Screen();
  // Any colour depth other than 16 gives a 32-bit screen, so both 24 and 32 give use32 = 1.
  const int use32 = screen.colourBits != 16 ? 1 : 0;
  if (CreateScreenMemoryImage(&s.screen, screen.width, screen.height, use32) != 0)
    FatalError(qr::core::OwnText("プライマリサーフェス用の MEMIMG の作成に失敗しました\n").c_str());
  // The work images follow the depth chosen for the screen above.
  const int kind = use32 ? kMemoryImageColour32 : kMemoryImageColour16;
  // The two work images differ only in the eighth argument, which is true for workAlpha. Failure
  // of either is fatal, as for the screen.
  if (CreateMemoryImage(&s.work, screen.width, screen.height, -1, 0, kind, false, false, false, nullptr) != 0 ||
      CreateMemoryImage(&s.workAlpha, screen.width, screen.height, -1, 0, kind, false, true, false, nullptr) != 0)
    FatalError(qr::core::OwnText("プライマリサーフェス用の MEMIMG の作成に失敗しました\n").c_str());
  ClearMemoryImage(&s.screen, nullptr, 0);
  ClearMemoryImage(&s.work, nullptr, 0);
  ClearMemoryImage(&s.workAlpha, nullptr, 0);
}

void ReleaseSoftwareScreen() {
  SoftwareScreen& s = Software();
  // Released in the reverse order of creation.
  ReleaseMemoryImage(&s.workAlpha);
  ReleaseMemoryImage(&s.work);
  ReleaseMemoryImage(&s.screen);
}

MemoryImage* CurrentTargetImage() {
  // A target graphic whose view is not valid falls back to the screen. The result is null only
  // when the screen is not valid either, for example before CreateSoftwareScreen or after
  // ReleaseSoftwareScreen.
  if (GraphicRecord* g = GetGraphic(Draw().drawTarget); g && IsMemoryImageValid(&g->view)) return &g->view;
  MemoryImage* screen = &Software().screen;
  return IsMemoryImageValid(screen) ? screen : nullptr;
}

MemoryBlitState CurrentBlitState() {
  const DrawSettings& d = Draw();
  MemoryBlitState state;
  state.blendMode = d.blendMode;
  state.blendParam = d.blendParam;
  state.brightness = d.brightness;
  state.clip = MemoryRect{d.clip.left, d.clip.top, d.clip.right, d.clip.bottom};
  // Any filter mode other than 0 selects bilinear filtering.
  state.bilinear = d.filterMode != 0;
  return state;
}

namespace {

// Yields, then waits for the start of the next blank unless the display is in one now.
void WaitVerticalBlank() {
  platform::Platform& p = platform::Current();
  p.clock->Sleep(0);
  // Returning here while already in the blank avoids waiting a whole frame for the next one.
  if (p.window->InVerticalBlank()) return;
  p.window->WaitForVerticalBlank();
}

}  // namespace

bool PresentSoftwareScreen(const platform::Rect& source, const platform::Rect* destination) {
  const MemoryImage& screen = Software().screen;
  if (!IsMemoryImageValid(&screen)) return false;
  if (!Screen().noVSyncWait) WaitVerticalBlank();
  // The layout given to the window follows the screen image's kind: 16-bit images are R5G6B5 and
  // all others are X8R8G8B8.
  platform::PixelLayout layout = screen.data->kind == kMemoryImageColour16 ? platform::PixelLayout::R5G6B5
                                                                          : platform::PixelLayout::X8R8G8B8;
  return platform::Current().window->Present(screen.pixels, screen.data->pitch, layout, screen.width,
                                             screen.height, &source, destination);
}

}  // namespace qr::graphics
