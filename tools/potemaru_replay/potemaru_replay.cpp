// potemaru-replay: plays ぽてまる on the headless host from an input script, for tests and for
// anyone who wants the same run twice.
#include "../wave_file.h"
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "replay.h"

namespace {

// Printed unchanged by --help and -h, which exit 0 at once; arguments after it are never read,
// though any --input before it has already been read and parsed.
const char* kUsage =
    "usage: potemaru-replay [--dir DIR] [--input FILE] [--seed S] [--frames N] [--shot F:PATH]...\n"
    "                       [--audio PATH] [--software] [--device gl|gles|cpu|software]\n"
    "\n"
    "Plays the game on a headless window with a clock that moves only as the game sleeps, so a\n"
    "run of thousands of frames takes no real time per frame. Exits with the game's status.\n"
    "\n"
    "  --dir DIR      the run's current directory: it holds pote/; save.save is read and written there\n"
    "  --input FILE   the input script: one line per change, FRAME X Y BUTTONS [KEYS]: from frame\n"
    "                 FRAME on the cursor stands at client position X, Y (until the next line or\n"
    "                 the game moves it), BUTTONS is the mouse button mask (1 left, 2 right,\n"
    "                 4 middle) and KEYS a comma-separated list of key codes held (1 is Escape).\n"
    "                 Frame 0 is the first pass of the frame loop; lines starting with # are comments.\n"
    "                 Lines FRAME WORD ... script the pads, the wheel and typed text at that frame:\n"
    "                   FRAME pad N attach NAME | pad N detach | pad N buttons MASK (JOYPAD_* bits)\n"
    "                   FRAME pad N axes LX LY RX RY LT RT (sticks -1000..1000, triggers 0..1000)\n"
    "                   FRAME wheel V H (notches up, right)\n"
    "                   FRAME text TEXT (UTF-8, committed while the game takes text)\n"
    "                   FRAME compose CURSOR TEXT (the input method's composition)\n"
    "  --seed S       seed the random generator with S instead of the clock\n"
    "  --frames N     close the window after frame N (otherwise play until the game ends)\n"
    "  --shot F:PATH  write frame F as presented to PATH as PNG (repeatable)\n"
    "  --audio PATH   write everything the game played to PATH as a 44,100 Hz 16-bit stereo WAVE\n"
    "                 file, sample 0 at the end of start-up\n"
    "  --software     draw without the graphics device (SetHardwareRendering(0)): the software\n"
    "                 renderer's frames, to compare with the device's\n"
    "  --device KIND  gl (the OpenGL device, headless through EGL), gles (the same held to\n"
    "                 OpenGL ES 3.0), cpu (the CPU device, the default) or software (as --software)\n";

// Frame pixels are 0xAARRGGBB words, which PNG_FORMAT_BGRA reads byte by byte as blue, green, red,
// alpha on a little-endian host; a row stride of 0 means rows packed at the frame's width. Returns
// false when libpng cannot write the file.
bool WritePng(const std::string& path, const potemaru::Frame& frame) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(frame.width);
  image.height = png_uint_32(frame.height);
  image.format = PNG_FORMAT_BGRA;
  return png_image_write_to_file(&image, path.c_str(), 0, frame.pixels.data(), 0, nullptr) != 0;
}

// The samples are interleaved left, right, left, ...; audio.size() * 2 is their size in bytes.
bool WriteWave(const std::string& path, const std::vector<int16_t>& audio) {
  return qr::tools::WriteWaveFile(path, 2, 44100, 16, audio.data(), audio.size() * 2);
}

// Base 10 only: true just when the text is non-empty, fully consumed and within [low, high], so
// "12x", "" and "-1" with low 0 fail. `out` is written even when the result is false.
bool ParseInt(const char* text, long long low, long long high, long long& out) {
  char* end = nullptr;
  out = std::strtoll(text, &end, 10);
  return *text != '\0' && *end == '\0' && out >= low && out <= high;
}

}  // namespace

// Gathers every option first, runs the game once, then writes the requested shots and audio. Bad
// arguments exit with 2 before anything is played.
int main(int argc, char** argv) {
  potemaru::ReplayOptions options;
  std::vector<std::pair<int, std::string>> shots;
  std::string audioPath;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Consumes the next argument and moves i past it, so the loop's ++i lands on the following
    // option; a missing value exits the process with 2.
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "potemaru-replay: %s needs a value\n", arg.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    long long number = 0;
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--dir") {
      options.directory = value();
    } else if (arg == "--input") {
      // The whole file is parsed with options.events given, so event lines are accepted. A second
      // --input appends its lines to the first's, and the parser re-sorts the merged list by
      // frame.
      const char* path = value();
      std::ifstream file(path);
      if (!file) {
        std::fprintf(stderr, "potemaru-replay: cannot read %s\n", path);
        return 2;
      }
      std::stringstream text;
      text << file.rdbuf();
      std::string error;
      if (!potemaru::ParseInputScript(text.str(), options.input, error, &options.events)) {
        std::fprintf(stderr, "potemaru-replay: %s: %s\n", path, error.c_str());
        return 2;
      }
    } else if (arg == "--seed" && ParseInt(value(), 0, 0xFFFFFFFFll, number)) {
      options.seeded = true;
      options.seed = uint32_t(number);
    } else if (arg == "--frames" && ParseInt(value(), 0, 1ll << 30, number)) {
      options.frames = int(number);
    } else if (arg == "--shot") {
      // Split at the first colon, so the path may itself contain colons. The frame goes both to
      // `shots`, for writing after the run, and to options.shotFrames, so the run keeps that
      // frame.
      std::string shot = value();
      size_t colon = shot.find(':');
      if (colon == std::string::npos || !ParseInt(shot.substr(0, colon).c_str(), 0, 1ll << 30, number)) {
        std::fprintf(stderr, "potemaru-replay: --shot wants F:PATH, not %s\n", shot.c_str());
        return 2;
      }
      shots.emplace_back(int(number), shot.substr(colon + 1));
      options.shotFrames.push_back(int(number));
    } else if (arg == "--audio") {
      audioPath = value();
      options.recordAudio = true;
    } else if (arg == "--software") {
      options.software = true;
    } else if (arg == "--device") {
      // All three flags are assigned from this one word, so "cpu" clears --software and a later
      // --device or --software overrides an earlier one.
      std::string device = value();
      options.software = device == "software";
      options.gl = device == "gl" || device == "gles";
      options.glEs = device == "gles";
      if (device != "software" && device != "gl" && device != "gles" && device != "cpu") {
        std::fprintf(stderr, "potemaru-replay: --device wants gl, gles, cpu or software, not %s\n",
                     device.c_str());
        return 2;
      }
    } else {
      std::fprintf(stderr, "potemaru-replay: bad argument %s (see --help)\n", arg.c_str());
      return 2;
    }
  }

  // A shot frame never reached, or a file that cannot be written, is reported without changing the
  // exit status, which stays the game's own.
  potemaru::ReplayResult result = potemaru::RunReplay(options);
  for (const auto& [frame, path] : shots) {
    auto it = result.shots.find(frame);
    if (it == result.shots.end()) {
      std::fprintf(stderr, "potemaru-replay: frame %d was not played\n", frame);
      continue;
    }
    if (!WritePng(path, it->second)) std::fprintf(stderr, "potemaru-replay: cannot write %s\n", path.c_str());
  }
  if (options.recordAudio && !WriteWave(audioPath, result.audio))
    std::fprintf(stderr, "potemaru-replay: cannot write %s\n", audioPath.c_str());
  return result.status;
}
