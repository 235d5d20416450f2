// The screen when the runtime draws without the device: a memory image in main memory, two
// screen-sized work images for string drawing, and the presentation of the screen image through
// the window.
#pragma once

#include "graphics/device_start.h"
#include "graphics/memory_image.h"
#include "platform/window.h"

namespace qr::graphics {

struct SoftwareScreen {
  MemoryImage screen;
  MemoryImage work;       // string drawing without alpha
  MemoryImage workAlpha;  // string drawing of anti-aliased fonts
};

SoftwareScreen& Software();
// True while graphics run without the device.
inline bool SoftwarePath() {
  const GraphicsDevice& d = Device();
  return d.ready && !d.hardware;
}

// At graphics start: the screen (fatal when it cannot be made) and the work images, black.
void CreateSoftwareScreen();
void ReleaseSoftwareScreen();

// Where drawing goes now: the screen, or the drawable graphic selected as the target.
MemoryImage* CurrentTargetImage();
// The draw settings the blitters follow, from the program's blend mode, brightness and clip.
MemoryBlitState CurrentBlitState();

// Waits for the vertical blank unless the program switched that off, then shows the part
// `source` of the screen image in `destination` of the window. false when it could not be shown.
bool PresentSoftwareScreen(const platform::Rect& source, const platform::Rect* destination);

}  // namespace qr::graphics
