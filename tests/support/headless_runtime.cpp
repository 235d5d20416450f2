/*
 * Gives each test a fresh temporary directory that becomes the headless host's current directory.
 * SetUp installs the host platform and resets all runtime globals, while TearDown ends the
 * runtime, checks the GL error count and undoes that setup. The log helpers read Log.txt from that
 * directory, converting it from CP932 to UTF-8 and splitting it into lines with their numeric
 * prefixes removed.
 */
#include "support/headless_runtime.h"

#include <iconv.h>

#include <fstream>
#include <sstream>

#include "core/lifecycle.h"
#include "core/log.h"
#include "core/main_window.h"
#include "core/memory.h"
#include "core/random.h"
#include "file/archive_layer.h"
#include "file/archive_table.h"
#include "file/stream_functions.h"
#include "graphics/draw_settings.h"
#include "graphics/device_start.h"
#include "graphics/screen_settings.h"
#include "input/input_state.h"
#include "platform/encoding.h"
#include "platform/gl/gl_context.h"
#include "qr.h"
#include "sound/sound_state.h"
#include "support/pictures.h"

namespace qr::testing {

std::string Sjis(const std::string& utf8) { return qr::platform::Utf8ToCp932(utf8); }
std::string Utf8(const std::string& sjis) { return qr::platform::Cp932ToUtf8(sjis); }

// Each global settings object is overwritten with a default-constructed value, and the archive
// layer and stream functions are uninstalled with nullptr. SetUp calls this after installing the
// host, and TearDown calls it after uninstalling it.
void ResetRuntimeSettings() {
  qr::core::MainWindow() = qr::core::WindowState{};
  qr::core::Log() = qr::core::LogState{};
  qr::core::Memory() = qr::core::MemorySettings{};
  qr::graphics::Screen() = qr::graphics::ScreenSettings{};
  qr::graphics::Device() = qr::graphics::GraphicsDevice{};
  qr::graphics::ResetDrawSettings();
  qr::input::Input() = qr::input::InputState{};
  qr::core::ClearFixedSeed();
  qr::file::FileLayerSettings() = qr::file::FileSettings{};
  qr::file::InstallArchiveLayer(nullptr);
  qr::file::InstallStreamFunctions(nullptr);
  qr::file::ArchiveLayerSettings() = qr::file::ArchiveSettings{};
  SetStringEncoding(0);
  qr::file::ClearArchiveTable();
  SetClearColour(0, 0, 0);
  qr::sound::Settings() = qr::sound::SoundSettings{};
}

void HeadlessRuntimeTest::SetUp() {
  // mkdtemp fills in the XXXXXX in place, so it is given the string's own buffer. A failed ASSERT
  // ends SetUp before anything is installed.
  std::string pattern = (std::filesystem::temp_directory_path() / "qr-test-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  dir = pattern;
  host.system.currentDirectory = dir.string();
  qr::platform::Install(&host.platform);
  ResetRuntimeSettings();
  // The GL device is used only when the environment asks for it. Error checking is turned on for
  // whichever device is in use.
  if (TestsRunOnGlDevice()) host.UseGlDevice(TestsRunOnGlEs());
  host.glGraphics.settings.checkErrors = true;
  // This is the baseline, so TearDown counts only the errors raised during this test.
  glErrorsBefore = qr::platform::gl::GlErrorCount();
}

void HeadlessRuntimeTest::TearDown() {
  // The runtime ends before the count is taken, so GL errors raised while shutting down still fail
  // the test.
  RuntimeEnd();
  EXPECT_EQ(qr::platform::gl::GlErrorCount(), glErrorsBefore) << "GL errors (see stderr)";
  qr::input::EndInput();  // input started without the runtime holds devices of this host
  qr::platform::Install(nullptr);
  ResetRuntimeSettings();
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing inside TearDown.
  std::filesystem::remove_all(dir, ignored);
}

std::string HeadlessRuntimeTest::ReadLogBytes() const {
  std::ifstream file(dir / "Log.txt", std::ios::binary);
  std::stringstream bytes;
  // When Log.txt is absent, the stream is not open and nothing is copied, so the result is empty.
  bytes << file.rdbuf();
  return bytes.str();
}

std::string HeadlessRuntimeTest::ReadLog() const { return Utf8(ReadLogBytes()); }

bool HeadlessRuntimeTest::LogExists() const { return std::filesystem::exists(dir / "Log.txt"); }

std::vector<std::string> HeadlessRuntimeTest::LogLines() const {
  std::vector<std::string> lines;
  std::string text = ReadLog();
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    // A prefix made only of digits before the first colon is dropped. For example, "1234:Start"
    // becomes "Start", while ":x" and "a1:b" stay whole. colon > 0 requires at least one digit.
    size_t colon = line.find(':');
    if (colon != std::string::npos && colon > 0 &&
        line.find_first_not_of("0123456789") == colon)
      line = line.substr(colon + 1);
    lines.push_back(line);
    // This skips the CRLF. A last line without one sets at past the end, and a trailing CRLF adds
    // no empty line.
    at = end + 2;
  }
  return lines;
}

}  // namespace qr::testing
