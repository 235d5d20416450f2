// Our mixer: keeps every sound buffer of an audio output, resamples each playing one to the
// output rate (its own or the one set) with linear interpolation, applies its volume, pan and the
// master level and sums them into 32-bit sums, saturated once into one 44,100 Hz stereo 16-bit
// stream. The inner loop is in audio_resample.h (vector loops where the processor has them).
// Both outputs (the sound card and the headless one) mix with it, so a test hears exactly what a
// player hears.
//
// Every operation takes the mixer's lock: the real output mixes on the audio thread while the
// game thread changes buffers. A Lock hands out a copy, so a locked buffer keeps playing what it
// held until Unlock copies the new bytes in: the game thread never silences a voice.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio_output.h"
#include "platform/audio_resample.h"

namespace qr::platform {

// The mixer's gain for a level in hundredths of a decibel: round(32768 * 10^(level / 2000)),
// 0 at kSilentLevel and below, 32768 (exactly unity) at 0 and above. A voice contributes
// (sample * gain) >> 15 to each output channel.
int32_t MixerGain(int level);

class AudioMixer {
 public:
  AudioBufferId Create(const PcmFormat& format, uint32_t bytes);
  // A buffer that takes these samples over (no copy); 0, with the samples untouched, when the
  // format or size is refused as Create refuses it.
  AudioBufferId CreateFilled(const PcmFormat& format, std::vector<uint8_t>&& samples);
  AudioBufferId Duplicate(AudioBufferId source);
  void Release(AudioBufferId buffer);
  void ReleaseAll();
  bool Lock(AudioBufferId buffer, uint32_t offset, uint32_t bytes, void** part1,
            uint32_t* bytes1, void** part2, uint32_t* bytes2);
  bool Unlock(AudioBufferId buffer, void* part1, uint32_t bytes1, void* part2, uint32_t bytes2);
  bool Play(AudioBufferId buffer, bool loop);
  // Play, with the first frame heard at the given output frame (counted as MixedFrames counts);
  // a frame already mixed means now. A buffer already playing only takes the loop flag.
  bool PlayAt(AudioBufferId buffer, bool loop, uint64_t outputFrame);
  bool Stop(AudioBufferId buffer);
  bool Status(AudioBufferId buffer, unsigned* status);
  bool SetVolume(AudioBufferId buffer, int level);
  bool GetVolume(AudioBufferId buffer, int* level);
  bool SetPan(AudioBufferId buffer, int pan);
  bool GetPan(AudioBufferId buffer, int* pan);
  bool SetFrequency(AudioBufferId buffer, int rate);
  bool GetFrequency(AudioBufferId buffer, int* rate);
  void SetMasterLevel(int level);
  bool Positions(AudioBufferId buffer, uint32_t* play, uint32_t* write);
  bool SetPosition(AudioBufferId buffer, uint32_t play);
  int BufferCount();
  // Output frames mixed (or skipped) so far.
  uint64_t MixedFrames();

  // Mixes the next frames of every playing buffer into out (2 × frames samples, interleaved
  // left and right), advancing their positions.
  void Mix(int16_t* out, size_t frames);
  // Moves every playing buffer on by frames without producing sound (a clock that jumps).
  void Skip(uint64_t frames);
  // Whether the vector loops mix where the processor has them (the default), or the plain loop
  // everywhere; both give the same output, so only tests and benchmarks turn them off.
  void UseVectorPaths(bool use) {
    std::lock_guard lock(mutex_);
    vectorPaths_ = use;
  }

 private:
  struct Voice {
    std::shared_ptr<std::vector<uint8_t>> samples;  // shared by duplicates
    PcmFormat format;
    uint32_t frames = 0;  // length in sample frames
    bool playing = false, looping = false;
    uint32_t frame = 0;      // the next source frame to play
    uint32_t remainder = 0;  // phase between frame and frame + 1, in 1/44,100 of a frame
    uint64_t startFrame = 0;  // the output frame a play waits for (see PlayAt)
    int level = 0;
    int pan = 0;   // hundredths of a decibel off the far channel (the sign says which)
    int rate = 0;  // 0: the format's
    int32_t gainLeft = 32768, gainRight = 32768;
    std::vector<uint8_t> staging;  // what a Lock hands out until Unlock copies it in
    uint32_t lockOffset = 0;
    bool locked = false;
  };
  Voice* Find(AudioBufferId buffer);
  AudioBufferId Add(const PcmFormat& format, std::shared_ptr<std::vector<uint8_t>> samples);
  void UpdateGains(Voice& voice) const;
  static uint32_t RateOf(const Voice& voice);
  static void MixVoice(Voice& voice, int32_t* accumulator, size_t frames, bool vectorPaths);
  static void Advance(Voice& voice, size_t frames);

  std::mutex mutex_;
  std::map<AudioBufferId, Voice> voices_;
  AudioBufferId nextId_ = 1;
  int masterLevel_ = 0;
  bool vectorPaths_ = true;
  uint64_t mixedFrames_ = 0;
};

// An audio output whose buffers live in an AudioMixer; subclasses say where the mix goes.
// BeforeAccess runs before every buffer operation (the headless output catches up with its
// clock there).
class MixingAudioOutput : public AudioOutput {
 public:
  AudioCapabilities Capabilities() override { return AudioCapabilities{}; }
  bool SetPrimaryFormat(const PcmFormat& format) override;
  AudioBufferId CreateBuffer(const PcmFormat& format, uint32_t bytes) override;
  AudioBufferId CreateFilledBuffer(const PcmFormat& format, std::vector<uint8_t>&& samples) override;
  AudioBufferId DuplicateBuffer(AudioBufferId source) override;
  void ReleaseBuffer(AudioBufferId buffer) override;
  bool Lock(AudioBufferId buffer, uint32_t offset, uint32_t bytes, void** part1,
            uint32_t* bytes1, void** part2, uint32_t* bytes2) override;
  bool Unlock(AudioBufferId buffer, void* part1, uint32_t bytes1, void* part2,
              uint32_t bytes2) override;
  bool Play(AudioBufferId buffer, bool loop) override;
  bool Stop(AudioBufferId buffer) override;
  bool Status(AudioBufferId buffer, unsigned* status) override;
  bool SetVolume(AudioBufferId buffer, int level) override;
  bool GetVolume(AudioBufferId buffer, int* level) override;
  bool SetPan(AudioBufferId buffer, int pan) override;
  bool GetPan(AudioBufferId buffer, int* pan) override;
  bool SetFrequency(AudioBufferId buffer, int rate) override;
  bool GetFrequency(AudioBufferId buffer, int* rate) override;
  void SetMasterLevel(int level) override;
  void SetCallbackFrames(int frames) override { callbackFrames_ = frames; }
  bool Positions(AudioBufferId buffer, uint32_t* play, uint32_t* write) override;
  bool SetPosition(AudioBufferId buffer, uint32_t play) override;

  AudioMixer& Mixer() { return mixer_; }
  const PcmFormat& PrimaryFormat() const { return primary_; }

 protected:
  virtual void BeforeAccess() {}

  // An output that mixes a callback ahead on a thread of its own (the sound card) times each
  // start, or two sounds started together would lie a whole callback apart whenever a callback
  // fell between their calls. MixCallback notes when each callback ran and which output frame
  // it began with; a play then starts at the output frame of its call (that frame plus the time
  // since, at the output rate) plus one callback, inside the next callback: every start has the
  // same delay, and sounds started together stay together, to the sample.
  void MixCallback(int16_t* out, size_t frames, int64_t nanoseconds);
  virtual int64_t NowNanoseconds() { return 0; }
  void ForgetCallbacks();
  bool timedStarts_ = false;  // set by outputs that mix through MixCallback
  AudioMixer mixer_;
  PcmFormat primary_;
  int callbackFrames_ = kDefaultCallbackFrames;

 private:
  std::mutex callbackMutex_;
  uint64_t callbackFirstFrame_ = 0;
  int64_t callbackTime_ = 0;  // nanoseconds, as NowNanoseconds counts
  uint64_t callbackSize_ = 0;  // frames; 0 until the first callback
};

}  // namespace qr::platform
