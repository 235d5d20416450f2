// What a game sets on a sound beyond playing it: pan, playback rate, position, and the length it
// reads; the master volume and the output's callback size and latency.
#include <cmath>

#include "platform/platform.h"
#include "qr.h"
#include "sound/sound_decode_worker.h"
#include "sound/sound_state.h"

namespace qr::sound {

SoundSettings& Settings() {
  static SoundSettings settings;
  return settings;
}

namespace {

SoundRecord* Live(int handle) {
  if (!Sound().started) return nullptr;
  FinishSoundDecode(handle);  // a sound still decoding is made whole first
  return SoundTable().Get(handle);
}

// The buffer whose position a whole sound reports: the one played last.
SoundBuffer* CurrentBuffer(SoundRecord& r) {
  if (r.bufferCount == 0 || !r.buffers[r.currentBuffer].valid) return nullptr;
  return &r.buffers[r.currentBuffer];
}

int64_t WholeSoundLength(SoundRecord& r) {
  int block = r.format.BlockAlign();
  return block > 0 ? int64_t(r.wholeBytes) / block : -1;
}

}  // namespace

}  // namespace qr::sound

using namespace qr::sound;
namespace platform = qr::platform;

int SetSoundPan(int pan, int handle) {
  SoundRecord* r = Live(handle);
  if (!r || pan < -255 || pan > 255) return -1;
  // The channel away from the pan is attenuated as a volume of 255 - |pan| would be.
  int attenuation = -VolumeLevel(255 - std::abs(pan));
  int level = pan > 0 ? attenuation : -attenuation;
  for (int i = 0; i < r->bufferCount; ++i)
    if (r->buffers[i].valid) Output().SetPan(r->buffers[i].id, level);
  return 0;
}

int SetSoundFrequency(int frequency, int handle) {
  SoundRecord* r = Live(handle);
  if (!r || (frequency != 0 && (frequency < platform::kMinPlaybackRate ||
                                frequency > platform::kMaxPlaybackRate)))
    return -1;
  for (int i = 0; i < r->bufferCount; ++i)
    if (r->buffers[i].valid) Output().SetFrequency(r->buffers[i].id, frequency);
  return 0;
}

int GetSoundFrequency(int handle) {
  SoundRecord* r = Live(handle);
  int rate = 0;
  if (!r || r->bufferCount == 0 || !Output().GetFrequency(r->buffers[0].id, &rate)) return -1;
  return rate;
}

int GetSoundLength(int handle) {
  SoundRecord* r = Live(handle);
  if (!r) return -1;
  int64_t length = r->streamed ? StreamSoundLength(*r) : WholeSoundLength(*r);
  return length < 0 || length > INT32_MAX ? -1 : int(length);
}

int GetSoundPosition(int handle) {
  SoundRecord* r = Live(handle);
  if (!r) return -1;
  if (r->streamed) return int(std::min<int64_t>(StreamSoundPosition(*r, handle), INT32_MAX));
  SoundBuffer* buffer = CurrentBuffer(*r);
  uint32_t play = 0;
  if (!buffer || !Output().Positions(buffer->id, &play, nullptr)) return -1;
  return int(play / uint32_t(r->format.BlockAlign()));
}

int SetSoundPosition(int position, int handle) {
  SoundRecord* r = Live(handle);
  if (!r || position < 0) return -1;
  if (r->streamed) return SeekStreamSound(*r, handle, position);
  SoundBuffer* buffer = CurrentBuffer(*r);
  if (!buffer || position >= WholeSoundLength(*r)) return -1;
  uint32_t offset = uint32_t(position) * uint32_t(r->format.BlockAlign());
  return Output().SetPosition(buffer->id, offset) ? 0 : -1;
}

int SetMasterVolume(int volume) {
  if (!Sound().started) return -1;
  Output().SetMasterLevel(VolumeLevel(volume));
  return 0;
}

int SetSoundOutputFrames(int frames) {
  if (Sound().started || frames < platform::kMinCallbackFrames || frames > platform::kMaxCallbackFrames)
    return -1;
  Settings().outputFrames = frames;
  return 0;
}

int GetSoundOutputLatency() {
  if (!Sound().started) return -1;
  return Output().LatencyMilliseconds();
}
