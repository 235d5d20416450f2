// Typed text: the host's input method places its candidates beside the game's text box; what
// the player commits waits here, in the game's string encoding, until the game takes it.
#include <algorithm>
#include <cmath>
#include <string>

#include "core/window_scale.h"
#include "input/game_strings.h"
#include "platform/platform.h"
#include "qr.h"

namespace qr::input {
namespace {

// Committed text the game has not taken yet (it may take it in pieces).
std::string& PendingText() {
  static std::string pending;
  return pending;
}

}  // namespace
}  // namespace qr::input

int StartTextInput(int x, int y, int width, int height) {
  if (width < 0 || height < 0) return -1;
  qr::platform::InputDevices* devices = qr::platform::Current().input;
  if (!devices) return 0;
  // The rectangle from draw-screen to client coordinates, through where the picture is shown.
  qr::core::ScreenPlacement p = qr::core::PlaceScreen();
  double scaleX = p.picture.Width() > 0 ? double(p.picture.Width()) / p.screenWidth : 1.0;
  double scaleY = p.picture.Height() > 0 ? double(p.picture.Height()) / p.screenHeight : 1.0;
  devices->StartTextInput(p.picture.left + int(std::lround(x * scaleX)),
                          p.picture.top + int(std::lround(y * scaleY)),
                          int(std::lround(width * scaleX)), int(std::lround(height * scaleY)));
  return 0;
}

int StopTextInput() {
  if (qr::platform::InputDevices* devices = qr::platform::Current().input)
    devices->StopTextInput();
  return 0;
}

int GetInputText(char* text, int size) {
  if (!text || size <= 0) return -1;
  std::string& pending = qr::input::PendingText();
  if (qr::platform::InputDevices* devices = qr::platform::Current().input)
    pending += qr::input::TypedTextToGameString(devices->TakeCommittedText(), nullptr);
  int copied = qr::input::CopyCut(pending, text, size);
  pending.erase(0, size_t(copied));
  return copied;
}

int GetCompositionText(char* text, int size, int* cursor) {
  if (!text || size <= 0) return -1;
  int at = 0;
  std::string composed;
  if (qr::platform::InputDevices* devices = qr::platform::Current().input) {
    std::string utf8 = devices->Composition(at);
    composed = qr::input::TypedTextToGameString(utf8, &at);
  }
  int copied = qr::input::CopyCut(composed, text, size);
  if (cursor) *cursor = std::min(at, copied);
  return copied;
}
