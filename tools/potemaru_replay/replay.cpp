/*
 * Parses input scripts into held-input lines and scripted pad, wheel and text events, then plays
 * the game against a headless host that applies them frame by frame. RunReplay installs the host,
 * a runtime observer and a sleep hook, then calls Potemaru(). The Started event sets frame 0's
 * cursor, buttons, keys and events and starts audio recording; each pump event records the cursor
 * and any wanted shot, settles keys for the frame being pumped and prepares the next frame's mouse
 * and events. Taps are pressed and released from the clock's sleep hook, and RunReplay undoes
 * every global setting afterwards.
 */
#include "replay.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>

#include "potemaru.h"
#include "qr.h"
#include "tool_hooks.h"

namespace potemaru {

namespace {

// One event line after its frame number; false when it is malformed.
bool ParseEvent(std::istringstream& fields, const std::string& kind, ScriptEvent& event) {
  event.kind = kind;
  auto numbers = [&](size_t count) {
    for (size_t i = 0; i < count; ++i) {
      std::string word;
      if (!(fields >> word)) return false;
      char* end = nullptr;
      // Base 0 also reads a leading 0 as octal, so "010" gives 8.
      long value = std::strtol(word.c_str(), &end, 0);  // decimal or 0x hexadecimal
      if (*end != '\0' || value < -100000 || value > 100000) return false;
      event.values.push_back(int(value));
    }
    return true;
  };
  // Takes the rest of the line after leading blanks, dropping trailing carriage returns so scripts
  // with CRLF endings give the same text.
  auto rest = [&] {
    std::getline(fields >> std::ws, event.text);
    while (!event.text.empty() && event.text.back() == '\r') event.text.pop_back();
  };
  if (kind == "wheel") return numbers(2);
  if (kind == "text") {
    rest();
    return true;
  }
  if (kind == "compose") {
    if (!numbers(1)) return false;
    rest();
    return true;
  }
  // Anything that is not wheel, text or compose must be a pad line with an index from 0 to 63 and
  // an action word; unknown kinds fail here.
  if (kind != "pad" || !(fields >> event.pad >> event.action) || event.pad < 0 || event.pad > 63)
    return false;
  if (event.action == "attach") {
    rest();
    return !event.text.empty();
  }
  if (event.action == "detach") return true;
  if (event.action == "buttons") return numbers(1);
  if (event.action == "axes") return numbers(6);
  return false;
}

}  // namespace

// Blank lines and lines whose first non-blank character is '#' are skipped but still counted, so
// error messages name the file's real line number.
bool ParseInputScript(const std::string& text, std::vector<InputLine>& lines, std::string& error,
                      std::vector<ScriptEvent>* events) {
  std::istringstream in(text);
  std::string raw;
  int number = 0;
  while (std::getline(in, raw)) {
    ++number;
    size_t start = raw.find_first_not_of(" \t\r");
    if (start == std::string::npos || raw[start] == '#') continue;
    std::istringstream fields(raw);
    {
      // FRAME then a word: an event line.
      std::istringstream probe(raw);
      int frame = 0;
      std::string word;
      // A letter in the second field marks an event line: "12 wheel 1 0" is an event, while "12
      // 100 50 1" and "12 -5 0 1" are input lines. A line whose first field is not a number fails
      // here and then fails as an input line too.
      if (probe >> frame >> word && !word.empty() && std::isalpha(static_cast<unsigned char>(word[0]))) {
        ScriptEvent event;
        event.frame = frame;
        // Event lines are refused when the caller passed no events vector, and so are negative
        // frames.
        if (!events || frame < 0 || !ParseEvent(probe, word, event)) {
          error = "line " + std::to_string(number) + ": bad event line";
          return false;
        }
        events->push_back(event);
        continue;
      }
    }
    InputLine line;
    std::string buttons, keys;
    char* end = nullptr;
    bool parsed = bool(fields >> line.frame >> line.x >> line.y >> buttons) && line.frame >= 0;
    if (parsed) {
      // "~N" puts the mask in tapButtons and leaves buttons at 0; "~" alone fails because strtol
      // then consumes no digits.
      bool tap = buttons[0] == '~';
      long mask = std::strtol(buttons.c_str() + (tap ? 1 : 0), &end, 0);
      parsed = *end == '\0' && end != buttons.c_str() + (tap ? 1 : 0) && mask >= 0 && mask <= 255;
      (tap ? line.tapButtons : line.buttons) = int(mask);
    }
    if (!parsed) {
      error = "line " + std::to_string(number) + ": expected FRAME X Y BUTTONS [KEYS]";
      return false;
    }
    // KEYS is optional and only this one field is read, so anything after it on the line is
    // ignored. Empty items such as "1,,2" fail.
    if (fields >> keys) {
      std::istringstream list(keys);
      for (std::string key; std::getline(list, key, ',');) {
        bool tap = !key.empty() && key[0] == '~';
        const char* digits = key.c_str() + (tap ? 1 : 0);
        long code = std::strtol(digits, &end, 0);
        if (*digits == '\0' || *end != '\0' || code < 0 || code > 255) {
          error = "line " + std::to_string(number) + ": bad key code '" + key + "'";
          return false;
        }
        (tap ? line.tapKeys : line.keys).push_back(int(code));
      }
    }
    lines.push_back(line);
  }
  // Stable, so lines sharing a frame keep their file order; LineAt and LineStartingAt return the
  // last match, which makes the later of two same-frame lines win.
  std::stable_sort(lines.begin(), lines.end(), [](const InputLine& a, const InputLine& b) { return a.frame < b.frame; });
  if (events)
    std::stable_sort(events->begin(), events->end(),
                     [](const ScriptEvent& a, const ScriptEvent& b) { return a.frame < b.frame; });
  return true;
}

namespace {

// State shared between the runtime observer callbacks and the clock's sleep hook during a single
// run; `frame` advances once per pump.
struct Run {
  const ReplayOptions& options;
  ReplayResult& result;
  qr::hooks::HeadlessPlatform& host;
  int frame = 0;  // the frame whose pump comes next
  // Keys currently held by HoldKeys, so that releasing a tap never lifts a key the script holds.
  std::vector<int> heldKeys;
  bool started = false;
  // The frame whose taps were already sent, so a game that sleeps several times in one frame taps
  // only once.
  int tappedFrame = -1;

  // The line in force at a frame, or null before the first.
  const InputLine* LineAt(int f) const {
    // Lines are sorted by frame, so the last one at or before f is in force: with lines at 0, 10
    // and 20, f = 15 gives the line for 10.
    const InputLine* found = nullptr;
    for (const InputLine& line : options.input)
      if (line.frame <= f) found = &line;
    return found;
  }
  const InputLine* LineStartingAt(int f) const {
    const InputLine* found = nullptr;
    for (const InputLine& line : options.input)
      if (line.frame == f) found = &line;
    return found;
  }

  void PlaceCursor(const InputLine& line) {
    qr::platform::Rect client = host.window.ClientRect();
    host.window.cursorX = client.left + line.x;
    host.window.cursorY = client.top + line.y;
  }
  // Only buttons whose current state (bit 0x80) differs are changed, so a button held across lines
  // is not pressed again; a null line releases all eight.
  void PressButtons(const InputLine* line) {
    for (int b = 0; b < 8; ++b) {
      bool down = line && (line->buttons >> b & 1);
      if (down != ((host.input.mouseState.buttons[b] & 0x80) != 0)) host.input.SetMouseButton(b, down);
    }
  }
  // The taps of the coming frame's line, pressed and released while the game sleeps.
  void Tap() {
    // Presses the taps, then returns each tapped button to the line's held state and releases
    // tapped keys unless they are held, so a tap on a held button leaves it held.
    if (!started || tappedFrame == frame) return;
    const InputLine* line = LineStartingAt(frame);
    if (!line || (line->tapButtons == 0 && line->tapKeys.empty())) return;
    tappedFrame = frame;
    for (int b = 0; b < 8; ++b)
      if (line->tapButtons >> b & 1) host.input.SetMouseButton(b, true);
    for (int key : line->tapKeys) host.input.SetKey(key, true);
    for (int b = 0; b < 8; ++b)
      if (line->tapButtons >> b & 1) host.input.SetMouseButton(b, (line->buttons >> b & 1) != 0);
    for (int key : line->tapKeys)
      if (std::find(heldKeys.begin(), heldKeys.end(), key) == heldKeys.end()) host.input.SetKey(key, false);
  }
  // The pad, wheel and text events of a frame, on the scripted host.
  void ApplyEvents(int f) {
    auto& input = host.input;
    for (const ScriptEvent& e : options.events) {
      if (e.frame != f) continue;
      if (e.kind == "wheel") {
        input.TurnWheel(e.values[0], e.values[1]);
      } else if (e.kind == "text") {
        input.TypeText(e.text);
      } else if (e.kind == "compose") {
        input.Compose(e.text, e.values[0]);
      } else if (e.action == "attach") {
        // An index equal to the number of pads adds a new one; any other index goes to Replug. The
        // remaining pad actions are ignored for an index with no pad yet.
        if (size_t(e.pad) == input.joysticks.size())
          input.AddJoystick(e.text);
        else
          input.Replug(size_t(e.pad));
      } else if (size_t(e.pad) < input.joysticks.size()) {
        qr::platform::JoystickState& state = input.joysticks[size_t(e.pad)].state;
        if (e.action == "detach") {
          input.Unplug(size_t(e.pad));
        } else if (e.action == "buttons") {
          for (int i = 0; i < 11; ++i) state.buttons[i] = (e.values[0] >> i & 1) ? 0x80 : 0;
          state.pov[0] = HatOf(e.values[0]);
        } else {
          state.x = e.values[0];
          state.y = e.values[1];
          state.z = e.values[2];
          state.rz = e.values[3];
          // Triggers are clamped to 0..1000 and scaled to 0..65535: 500 gives 500 * 65535 / 1000 =
          // 32767. Stick values are copied unclamped.
          state.rx = int32_t(std::clamp(e.values[4], 0, 1000) * 65535 / 1000);
          state.ry = int32_t(std::clamp(e.values[5], 0, 1000) * 65535 / 1000);
        }
      }
    }
  }
  // The hat direction of the d-pad bits (0x1000 up, 0x2000 down, 0x4000 left, 0x8000 right).
  static uint32_t HatOf(int bits) {
    // Diagonals are checked first; values run clockwise from up in steps of 4500, so 0x9000 (up
    // and right) gives 4500. Up with down and no sideways bit yields 0, and no d-pad bit yields
    // 0xFFFFFFFF.
    bool up = bits & 0x1000, down = bits & 0x2000, left = bits & 0x4000, right = bits & 0x8000;
    if (up && right) return 4500;
    if (down && right) return 13500;
    if (down && left) return 22500;
    if (up && left) return 31500;
    if (up) return 0;
    if (right) return 9000;
    if (down) return 18000;
    if (left) return 27000;
    return 0xFFFFFFFFu;
  }
  void HoldKeys(const InputLine* line) {
    // Releases keys no longer wanted before pressing new ones, and leaves keys held on both lines
    // untouched; a null line releases everything.
    std::vector<int> wanted = line ? line->keys : std::vector<int>{};
    for (int key : heldKeys)
      if (std::find(wanted.begin(), wanted.end(), key) == wanted.end()) host.input.SetKey(key, false);
    for (int key : wanted)
      if (std::find(heldKeys.begin(), heldKeys.end(), key) == heldKeys.end()) host.input.SetKey(key, true);
    heldKeys = wanted;
  }

  // The game reads the mouse at the start of a frame and the keys at its end, after its pump.
  void OnStarted() {
    // Recording starts here, which puts audio sample 0 at the end of start-up; frame 0's input is
    // then set before its first pump.
    if (options.recordAudio) host.audio.StartRecording();
    started = true;
    if (const InputLine* line = LineAt(0)) PlaceCursor(*line);
    PressButtons(LineAt(0));
    HoldKeys(LineAt(0));
    ApplyEvents(0);
  }
  void OnPumping() {
    // f is the frame whose pump is starting. A shot holds what was presented before this pump, and
    // with --frames 0 the close message is pushed at the very first pump.
    int f = frame++;
    result.framesPlayed = frame;
    qr::platform::Rect client = host.window.ClientRect();
    result.cursorAtPump.emplace_back(host.window.cursorX - client.left, host.window.cursorY - client.top);
    if (std::find(options.shotFrames.begin(), options.shotFrames.end(), f) != options.shotFrames.end()) {
      Frame& shot = result.shots[f];
      shot.width = host.window.frameWidth;
      shot.height = host.window.frameHeight;
      shot.pixels = host.window.Frame();
    }
    if (options.frames >= 0 && f == options.frames) host.window.Push(qr::platform::Message{qr::platform::MessageKind::Close});
    // Keys for frame f are set after its pump, while the cursor moves only when a new line starts,
    // so the game's own cursor moves persist; buttons and events are readied for f + 1.
    HoldKeys(LineAt(f));
    if (const InputLine* line = LineStartingAt(f + 1)) PlaceCursor(*line);
    PressButtons(LineAt(f + 1));
    ApplyEvents(f + 1);
  }

  static void Observe(qr::hooks::RuntimeEvent event, void* context) {
    // Every event other than Started is treated as a pump.
    auto* run = static_cast<Run*>(context);
    if (event == qr::hooks::RuntimeEvent::Started)
      run->OnStarted();
    else
      run->OnPumping();
  }
};

}  // namespace

ReplayResult RunReplay(const ReplayOptions& options) {
  ReplayResult result;
  // The previous directory is restored at the end even when options.directory is empty.
  std::string previous = std::filesystem::current_path().string();
  auto host = std::make_unique<qr::hooks::HeadlessPlatform>();
  if (!options.directory.empty()) {
    std::filesystem::current_path(options.directory);
  }
  host->system.currentDirectory = std::filesystem::current_path().string();
  if (options.seeded) qr::hooks::SetFixedSeed(options.seed);
  // Aggregate initialisation follows the field order of Run; the observer and the sleep hook both
  // point at this local, which lives until RunReplay returns.
  Run run{options, result, *host, 0, {}, false, -1};
  qr::hooks::SetRuntimeObserver(&Run::Observe, &run);
  host->clock.onSleep = [&run] { run.Tap(); };
  if (options.withoutFonts) host->platform.fonts = nullptr;
  if (options.desktopBits) host->window.desktop.bitsPerPixel = options.desktopBits;
  // Frames are looked at only for the shots: a GPU device keeps the others where it drew them.
  host->window.framesOnDemand = true;
  qr::hooks::InstallHeadlessPlatform(host.get());
  // Rendering choices are set before the game starts and reset to hardware rendering and device
  // kind 0 afterwards, so a later run in the same process starts from the same settings.
  if (options.software) SetHardwareRendering(0);
  if (options.gl) {
    host->UseGlDevice(options.glEs);
    SetGraphicsDeviceKind(1);
  }

  result.status = Potemaru();
  SetHardwareRendering(1);
  SetGraphicsDeviceKind(0);
  // The recording is moved out before the host is uninstalled and destroyed.
  if (options.recordAudio) result.audio = std::move(host->audio.recorded);

  qr::hooks::InstallHeadlessPlatform(nullptr);
  qr::hooks::SetRuntimeObserver(nullptr, nullptr);
  qr::hooks::ClearFixedSeed();
  std::filesystem::current_path(previous);
  return result;
}

}  // namespace potemaru
