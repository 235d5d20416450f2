// Runs an example program, unchanged, on the headless host: linked into a build of the example,
// this installs the headless platform while the program is being loaded (before main() starts)
// and drives its frames through the runtime observer, as the replay runner drives the game.
// Settings come from the environment, read here and never by the runtime:
//   QR_EXAMPLE_FRAMES=N   close the window at frame N's pump (default 60)
//   QR_EXAMPLE_SHOT=FILE  write the frame presented by then: int32 width, int32 height, then
//                         width x height 0xAARRGGBB pixels, top row first
//   QR_EXAMPLE_CLICK=F    hold the left button, the cursor at (320, 240), from frame F to F + 2
//   QR_EXAMPLE_AUDIO=FILE write everything played by then, 44,100 Hz stereo int16 samples
//   QR_EXAMPLE_PAD="LX LY BUTTONS"  a pad attached from the start, its left stick and buttons held
//   QR_EXAMPLE_WHEEL=N    the wheel turned N notches at frame 2
//   QR_EXAMPLE_TYPE=TEXT  TEXT (UTF-8) typed at frame 5
//   QR_EXAMPLE_COMPOSE=TEXT  TEXT (UTF-8) being composed from frame 8, the cursor after its
//                         first character
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/runtime_observer.h"
#include "platform/headless/headless_platform.h"

namespace {

int EnvironmentNumber(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::atoi(text) : fallback;
}

std::string EnvironmentText(const char* name) {
  const char* text = std::getenv(name);
  return text ? text : "";
}

void WriteFile(const std::string& path, const void* data, size_t size) {
  if (FILE* file = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, file);
    std::fclose(file);
  }
}

class HeadlessExampleHost {
 public:
  HeadlessExampleHost()
      : lastFrame_(EnvironmentNumber("QR_EXAMPLE_FRAMES", 60)),
        clickFrame_(EnvironmentNumber("QR_EXAMPLE_CLICK", -1)),
        shotPath_(EnvironmentText("QR_EXAMPLE_SHOT")),
        audioPath_(EnvironmentText("QR_EXAMPLE_AUDIO")) {
    std::error_code ignored;
    host_.system.currentDirectory = std::filesystem::current_path(ignored).string();
    int leftX = 0, leftY = 0, buttons = 0;
    std::string pad = EnvironmentText("QR_EXAMPLE_PAD");
    if (std::sscanf(pad.c_str(), "%d %d %i", &leftX, &leftY, &buttons) == 3) {
      qr::platform::JoystickState& state = host_.input.AddJoystick("Example Pad").state;
      state.x = leftX;
      state.y = leftY;
      for (int i = 0; i < 11; ++i) state.buttons[i] = (buttons >> i & 1) ? 0x80 : 0;
    }
    qr::core::SetRuntimeObserver(&HeadlessExampleHost::Observe, this);
    // QR_TEST_DEVICE=gl (gles: held to OpenGL ES): the example draws with the OpenGL device (the
    // suites' GL runs).
    const std::string device = EnvironmentText("QR_TEST_DEVICE");
    if (device == "gl" || device == "gles") host_.UseGlDevice(device == "gles");
    qr::platform::Install(&host_.platform);
  }

 private:
  static void Observe(qr::core::RuntimeEvent event, void* context) {
    auto* self = static_cast<HeadlessExampleHost*>(context);
    if (event == qr::core::RuntimeEvent::Started)
      self->host_.audio.StartRecording();
    else
      self->OnPumping();
  }

  void OnPumping() {
    int frame = frame_++;
    if (frame == clickFrame_) {
      qr::platform::Rect client = host_.window.ClientRect();
      host_.window.cursorX = client.left + 320;
      host_.window.cursorY = client.top + 240;
      host_.input.SetMouseButton(0, true);
    }
    if (frame == clickFrame_ + 2) host_.input.SetMouseButton(0, false);
    if (frame == 2) host_.input.TurnWheel(EnvironmentNumber("QR_EXAMPLE_WHEEL", 0), 0);
    if (frame == 5) host_.input.TypeText(EnvironmentText("QR_EXAMPLE_TYPE"));
    if (frame == 8 && !EnvironmentText("QR_EXAMPLE_COMPOSE").empty())
      host_.input.Compose(EnvironmentText("QR_EXAMPLE_COMPOSE"), 1);
    if (frame != lastFrame_) return;
    if (!shotPath_.empty()) {
      std::vector<uint32_t> data;
      data.push_back(uint32_t(host_.window.frameWidth));
      data.push_back(uint32_t(host_.window.frameHeight));
      data.insert(data.end(), host_.window.frame.begin(), host_.window.frame.end());
      WriteFile(shotPath_, data.data(), data.size() * sizeof data[0]);
    }
    if (!audioPath_.empty()) {
      host_.audio.CatchUp();
      WriteFile(audioPath_, host_.audio.recorded.data(), host_.audio.recorded.size() * sizeof(int16_t));
    }
    host_.window.Push(qr::platform::Message{qr::platform::MessageKind::Close});
  }

  qr::platform::HeadlessPlatform host_;
  int frame_ = 0;
  int lastFrame_, clickFrame_;
  std::string shotPath_, audioPath_;
};

}  // namespace

// Made while the program loads and never destroyed: the runtime's own statics, which its
// facilities touch when they go, are gone by the time a static host would be destroyed. A
// global with external linkage, so the object stays reachable (no leak report at exit).
void* qrHeadlessExampleHost = new HeadlessExampleHost;
