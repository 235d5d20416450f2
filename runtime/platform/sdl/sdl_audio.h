// The real sound output: our mixer on SDL's audio thread, playing 44,100 Hz stereo 16-bit
// through the default device (SDL converts where the card wants something else).
#pragma once

#include <SDL.h>

#include "platform/audio_mixer.h"

namespace qr::platform {

class SdlAudioOutput final : public MixingAudioOutput {
 public:
  SdlAudioOutput() { timedStarts_ = true; }
  ~SdlAudioOutput() override { Close(); }
  std::vector<AudioDeviceName> DeviceNames() override;
  bool Open() override;
  void Close() override;
  bool IsOpen() const override { return device_ != 0; }
  int LatencyMilliseconds() override;

 protected:
  int64_t NowNanoseconds() override;

 private:
  static void Callback(void* self, Uint8* stream, int length);
  SDL_AudioDeviceID device_ = 0;
  SDL_AudioSpec have_{};  // what the device granted
  bool audioStarted_ = false;
};

}  // namespace qr::platform
