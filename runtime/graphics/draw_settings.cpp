/*
 * Keeps the program's draw state and the settings for new graphics, and converts colours between
 * 0-255 channels and the screen's pixel layout. Each setter changes DrawSettings and then calls
 * UpdateDiffuse, which repacks the diffuse colour that draws read. ResetDrawSettings returns
 * everything to its defaults, sized to the current screen.
 */
#include "graphics/draw_settings.h"

#include <algorithm>

#include "core/lifecycle.h"
#include "core/main_window.h"
#include "graphics/draw_state.h"
#include "graphics/device_start.h"
#include "graphics/screen_settings.h"
#include "qr.h"

namespace qr::graphics {

CreationSettings& Creation() {
  static CreationSettings settings;
  return settings;
}

void UpdateDiffuse() {
  DrawSettings& s = Draw();
  // Blend mode 0 draws opaque, so alpha is 255 whatever the parameter. For example, mode 1 with
  // parameter 128 and brightness 0xFFFFFF gives 0x80FFFFFF.
  uint32_t alpha = s.blendMode != 0 ? uint32_t(s.blendParam) : 255u;
  s.diffuse = (alpha << 24) | (s.brightness & 0xFFFFFF);
}

void ResetDrawSettings() {
  DrawSettings& s = Draw();
  s = DrawSettings{};
  Creation() = CreationSettings{};
  s.brightness = 0xFFFFFF;
  s.drawTarget = kBackScreen;
  s.targetWidth = Screen().width;
  s.targetHeight = Screen().height;
  s.clip = ClipArea{0, 0, s.targetWidth, s.targetHeight, 0.0f, 0.0f, float(s.targetWidth),
                    float(s.targetHeight)};
  // The first two entries stay 0 from the reset above; only right and bottom take the target's
  // size.
  s.rawClip[2] = s.targetWidth;
  s.rawClip[3] = s.targetHeight;
  UpdateDiffuse();
}

namespace {

struct Layout {
  int redShift, redWidth, greenShift, greenWidth, blueShift, blueWidth;
  uint32_t spare;
};

Layout ScreenLayout() {
  // A 32-bit screen packs 8:8:8 with the top byte set. Any other depth packs 5:6:5, with red in
  // bits 11-15.
  if (ScreenColourBits() == 32) return Layout{16, 8, 8, 8, 0, 8, 0xFF000000u};
  return Layout{11, 5, 5, 6, 0, 5, 0};
}

}  // namespace

}  // namespace qr::graphics

using namespace qr::graphics;

int MakeColor(int red, int green, int blue) {
  Layout l = ScreenLayout();
  // Shifting drops the low bits a narrow channel cannot hold: red 255 on a 16-bit screen becomes
  // 31, placed at bit 11.
  uint32_t r = uint32_t(red & 0xFF) >> (8 - l.redWidth);
  uint32_t g = uint32_t(green & 0xFF) >> (8 - l.greenWidth);
  uint32_t b = uint32_t(blue & 0xFF) >> (8 - l.blueWidth);
  return int((r << l.redShift) | (g << l.greenShift) | (b << l.blueShift) | l.spare);
}

int SplitColor(int colour, int* red, int* green, int* blue) {
  Layout l = ScreenLayout();
  uint32_t c = uint32_t(colour);
  auto channel = [c](int shift, int width) {
    uint32_t max = (1u << width) - 1;
    // Scales back to 0-255: a 5-bit 31 gives 255, and 16 gives 16*255/31 = 131.
    return int(((c >> shift) & max) * 255 / max);
  };
  if (red) *red = channel(l.redShift, l.redWidth);
  if (green) *green = channel(l.greenShift, l.greenWidth);
  if (blue) *blue = channel(l.blueShift, l.blueWidth);
  return 0;
}

int SetBlendMode(int code, int param) {
  DrawSettings& s = Draw();
  // An unchanged pair returns before the wait for the window to become active.
  if (code == s.blendMode && param == s.blendParam) return 0;
  qr::core::WaitWhileInactive();
  s.blendMode = code;
  s.blendParam = std::clamp(param, 0, 255);
  UpdateDiffuse();
  return 0;
}

int SetBrightness(int red, int green, int blue) {
  DrawSettings& s = Draw();
  uint32_t value = uint32_t(std::clamp(red, 0, 255)) << 16 | uint32_t(std::clamp(green, 0, 255)) << 8 |
                   uint32_t(std::clamp(blue, 0, 255));
  if (value == s.brightness) return 0;
  s.brightness = value;
  UpdateDiffuse();
  return 0;
}

int SetFilterMode(int mode) {
  DrawSettings& s = Draw();
  if (mode == s.filterMode) return 0;
  s.filterMode = mode;
  // Without a ready hardware device, only the stored mode changes.
  if (Device().ready && Device().hardware) ApplyFilterMode();
  return 0;
}
