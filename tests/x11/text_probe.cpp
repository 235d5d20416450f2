// Prints what the runtime reads of the wheel, the whole keyboard and typed text from an X
// display, for text_input.sh. Prints "client LEFT TOP" once the window is up, then, whenever they
// change: "wheel V H" (notches turned so far), "keystates K1,K2,..." (decimal key codes held by
// GetKeyStates, "-" for none) and "text T" (everything typed so far). Ends by itself after a
// minute, or on Escape.
#include <cstdio>
#include <string>

#include "core/main_window.h"
#include "qr.h"

namespace {

std::string HeldKeys(const unsigned char (&state)[256]) {
  std::string keys;
  for (int code = 0; code < 256; ++code) {
    if (!state[code]) continue;
    if (!keys.empty()) keys += ',';
    keys += std::to_string(code);
  }
  return keys.empty() ? "-" : keys;
}

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  SetWindowTitleText("text probe");
  ChangeWindowMode(1);
  if (RuntimeInit() == -1) return 1;
  const auto& client = qr::core::MainWindow().clientRect;
  std::printf("client %d %d\n", client.left, client.top);
  StartTextInput(10, 10, 200, 20);

  int vertical = 0, horizontal = 0;
  std::string lastKeys, typed;
  int start = GetMillisecondCount();
  while (PumpMessages() == 0 && GetMillisecondCount() - start < 60000) {
    int v = 0, h = 0;
    GetMouseWheel(&v, &h);
    if (v != 0 || h != 0) std::printf("wheel %d %d\n", vertical += v, horizontal += h);

    unsigned char state[256];
    GetKeyStates(state);
    std::string keys = HeldKeys(state);
    if (keys != lastKeys) std::printf("keystates %s\n", (lastKeys = keys).c_str());
    if (state[1]) break;

    char text[8];  // small on purpose: long text arrives over several calls
    int got = 0;
    bool more = false;
    while ((got = GetInputText(text, sizeof text)) > 0) {
      typed.append(text, size_t(got));
      more = true;
    }
    if (more) std::printf("text %s\n", typed.c_str());
    SleepMilliseconds(10);
  }
  RuntimeEnd();
  return 0;
}
