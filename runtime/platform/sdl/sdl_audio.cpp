#include "platform/sdl/sdl_audio.h"

#include <time.h>

namespace qr::platform {

std::vector<AudioDeviceName> SdlAudioOutput::DeviceNames() {
  std::vector<AudioDeviceName> names;
  if (!audioStarted_) return names;
  const char* driver = SDL_GetCurrentAudioDriver();
  int count = SDL_GetNumAudioDevices(0);
  for (int i = 0; i < count; ++i) {
    const char* name = SDL_GetAudioDeviceName(i, 0);
    names.push_back({driver ? driver : "", name ? name : ""});
  }
  if (names.empty() && driver) names.push_back({driver, "default"});
  return names;
}

bool SdlAudioOutput::Open() {
  if (device_) return true;
  if (!audioStarted_) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    audioStarted_ = true;
  }
  SDL_AudioSpec want{}, have{};
  want.freq = kMixRate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = Uint16(callbackFrames_);
  want.callback = &SdlAudioOutput::Callback;
  want.userdata = this;
  // The callback size is ours to choose; rate and format SDL converts to what the card takes.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audioStarted_ = false;
    return false;
  }
  have_ = have;
  ForgetCallbacks();
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

// SDL tells the size of the callback it granted and nothing of the back end's own buffering, so
// that is the figure: one callback's frames at the device's rate, rounded up.
int SdlAudioOutput::LatencyMilliseconds() {
  if (!device_ || have_.freq <= 0) return 0;
  return int((int64_t(have_.samples) * 1000 + have_.freq - 1) / have_.freq);
}

void SdlAudioOutput::Close() {
  if (device_) {
    SDL_CloseAudioDevice(device_);  // waits for a running callback
    device_ = 0;
  }
  mixer_.ReleaseAll();
  if (audioStarted_) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audioStarted_ = false;
  }
}

int64_t SdlAudioOutput::NowNanoseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void SdlAudioOutput::Callback(void* self, Uint8* stream, int length) {
  auto* output = static_cast<SdlAudioOutput*>(self);
  output->MixCallback(reinterpret_cast<int16_t*>(stream), size_t(length) / 4, output->NowNanoseconds());
}

}  // namespace qr::platform
