// Plays the game on the headless host from an input script: the same frames every run, at no
// real time per frame. Used by potemaru-replay and by the game's tests.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace potemaru {

// From frame `frame` on: the cursor at client position (x, y) (until the next line or the game
// moves it), the mouse buttons held (bit 0 left, 1 right, 2 middle) and the keys held. Taps are
// pressed and released inside that one frame's sleep, so no read of the game sees them held.
struct InputLine {
  int frame = 0;
  int x = 0, y = 0;
  int buttons = 0;
  std::vector<int> keys;
  int tapButtons = 0;
  std::vector<int> tapKeys = {};
};

// At the start of frame `frame`, something of the scripted host's pads, wheel or text:
//   FRAME pad N attach NAME         plugs pad N in (a new one when N is the next unused index)
//   FRAME pad N detach              pulls pad N out
//   FRAME pad N buttons MASK        JOYPAD_* bits held (d-pad bits included)
//   FRAME pad N axes LX LY RX RY LT RT   sticks -1000..1000, triggers 0..1000
//   FRAME wheel V H                 turns the wheel V notches up and H right
//   FRAME text TEXT                 commits TEXT (UTF-8, the rest of the line) while text input runs
//   FRAME compose CURSOR TEXT       the input method composes TEXT, cursor CURSOR characters in
struct ScriptEvent {
  int frame = 0;
  std::string kind;  // "pad", "wheel", "text" or "compose"
  int pad = 0;
  std::string action;  // for pads: "attach", "detach", "buttons" or "axes"
  std::vector<int> values;
  std::string text;
};

// Reads "FRAME X Y BUTTONS [KEYS]" lines (KEYS comma-separated key codes; '#' starts a comment).
// BUTTONS written "~N", or a key code written "~K", is a tap instead of a hold. Event lines
// (ScriptEvent) go to `events`; without it they are refused.
// Returns false with a message naming the line on a malformed one.
bool ParseInputScript(const std::string& text, std::vector<InputLine>& lines, std::string& error,
                      std::vector<ScriptEvent>* events = nullptr);

struct Frame {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB as presented
};

struct ReplayOptions {
  std::string directory;       // the run's current directory; empty: the process's
  std::vector<InputLine> input;
  std::vector<ScriptEvent> events;
  bool seeded = false;
  uint32_t seed = 0;
  int frames = -1;             // close the window after this frame; -1: play to the end
  std::vector<int> shotFrames; // frames to keep as presented
  bool withoutFonts = false;   // a host without fonts: every text call draws nothing (for measuring)
  bool recordAudio = false;    // keep what the headless output mixed
  bool software = false;       // draw without the device (SetHardwareRendering(0))
  bool gl = false;             // draw with the OpenGL device (EGL, no display needed)
  bool glEs = false;           // with gl: held to OpenGL ES 3.0
  int desktopBits = 0;         // the headless desktop's colour depth; 0: its default (32)
};

struct ReplayResult {
  int status = 0;        // what the game returned
  int framesPlayed = 0;  // passes of the frame loop that reached PumpMessages
  std::map<int, Frame> shots;
  // Where the cursor stood when each frame's pump began, in client coordinates.
  std::vector<std::pair<int, int>> cursorAtPump;
  // With recordAudio: everything the game played, 44,100 Hz stereo (left, right, ...), sample 0
  // at the end of start-up, just before the game loads its files and enters its frame loop.
  std::vector<int16_t> audio;
};

ReplayResult RunReplay(const ReplayOptions& options);

}  // namespace potemaru
