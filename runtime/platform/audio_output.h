// Sound output with buffers that play, loop, stop and report positions, each with its own volume:
// what the runtime needs of a DirectSound-like device. The mixer behind it is ours
// (platform/audio_mixer.h); the real output plays the mix on a sound card, the headless one keeps
// it in memory.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace qr::platform {

// Linear PCM: 8-bit samples unsigned, 16-bit signed, little-endian, channels interleaved.
struct PcmFormat {
  int channels = 2;
  int samplesPerSecond = 44100;
  int bitsPerSample = 16;
  int BlockAlign() const { return channels * bitsPerSample / 8; }
  bool operator==(const PcmFormat&) const = default;
};

// What the device offers, as the runtime reports it in its log.
struct AudioCapabilities {
  bool primaryMono = true, primaryStereo = true, primary8Bit = true, primary16Bit = true;
  bool secondaryMono = true, secondaryStereo = true, secondary8Bit = true, secondary16Bit = true;
  int minSecondaryRate = 1000, maxSecondaryRate = 192000;
  uint32_t totalHardwareMemory = 0, freeHardwareMemory = 0;  // bytes; we mix in main memory
};

struct AudioDeviceName {
  std::string module;       // the back end's short name
  std::string description;  // what a person reads
};

using AudioBufferId = int;  // 0 is no buffer

enum AudioBufferStatus : unsigned { kBufferPlaying = 1, kBufferLooping = 4 };

// Volume levels are hundredths of a decibel: 0 is full, -10000 silence.
constexpr int kSilentLevel = -10000;
// Playback rates a buffer may be set to (0 is its own).
constexpr int kMinPlaybackRate = 100, kMaxPlaybackRate = 192000;
// Frames per output callback that may be asked for, and the default.
constexpr int kMinCallbackFrames = 128, kMaxCallbackFrames = 4096, kDefaultCallbackFrames = 1024;

class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  virtual std::vector<AudioDeviceName> DeviceNames() = 0;
  // Opens the default device; false when there is none.
  virtual bool Open() = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  virtual AudioCapabilities Capabilities() = 0;
  virtual bool SetPrimaryFormat(const PcmFormat& format) = 0;

  // A buffer of bytes (a whole number of blocks, at least one block) in any PCM format of 8 or
  // 16 bits, 1 or 2 channels and 1,000 to 192,000 samples per second; 0 when refused.
  virtual AudioBufferId CreateBuffer(const PcmFormat& format, uint32_t bytes) = 0;
  // A buffer whose samples are these bytes, as CreateBuffer and a fill would make it, except
  // that an output keeping its buffers in main memory takes the bytes over instead of copying
  // them: a sound decoded whole is then held once. 0 when refused (samples left as they were).
  virtual AudioBufferId CreateFilledBuffer(const PcmFormat& format, std::vector<uint8_t>&& samples) {
    if (samples.size() > UINT32_MAX) return 0;
    const uint32_t size = uint32_t(samples.size());
    AudioBufferId id = CreateBuffer(format, size);
    if (!id) return 0;
    void *part1 = nullptr, *part2 = nullptr;
    uint32_t bytes1 = 0, bytes2 = 0;
    if (!Lock(id, 0, size, &part1, &bytes1, &part2, &bytes2)) {
      ReleaseBuffer(id);
      return 0;
    }
    std::memcpy(part1, samples.data(), std::min(bytes1, size));
    if (!Unlock(id, part1, bytes1, part2, bytes2)) {
      ReleaseBuffer(id);
      return 0;
    }
    return id;
  }
  // A second buffer over the same samples, with its own position, state and volume.
  virtual AudioBufferId DuplicateBuffer(AudioBufferId source) = 0;
  virtual void ReleaseBuffer(AudioBufferId buffer) = 0;
  // Two-part lock of a ring region from offset (the second part is empty unless the region
  // wraps); what is written there reaches the samples at Unlock.
  virtual bool Lock(AudioBufferId buffer, uint32_t offset, uint32_t bytes, void** part1,
                    uint32_t* bytes1, void** part2, uint32_t* bytes2) = 0;
  virtual bool Unlock(AudioBufferId buffer, void* part1, uint32_t bytes1, void* part2,
                      uint32_t bytes2) = 0;
  virtual bool Play(AudioBufferId buffer, bool loop) = 0;
  virtual bool Stop(AudioBufferId buffer) = 0;
  // AudioBufferStatus bits; false when the buffer is unknown.
  virtual bool Status(AudioBufferId buffer, unsigned* status) = 0;
  virtual bool SetVolume(AudioBufferId buffer, int level) = 0;  // kSilentLevel .. 0
  virtual bool GetVolume(AudioBufferId buffer, int* level) = 0;
  // Pan in hundredths of a decibel, kSilentLevel .. -kSilentLevel: below 0 the right channel is
  // attenuated by -pan, above 0 the left one by pan; the other channel keeps its level.
  virtual bool SetPan(AudioBufferId buffer, int pan) = 0;
  virtual bool GetPan(AudioBufferId buffer, int* pan) = 0;
  // The rate the buffer is played at, kMinPlaybackRate .. kMaxPlaybackRate samples per second,
  // or 0 for the rate of its format. GetFrequency gives the rate in use.
  virtual bool SetFrequency(AudioBufferId buffer, int rate) = 0;
  virtual bool GetFrequency(AudioBufferId buffer, int* rate) = 0;
  // A level over every buffer (added to each buffer's own), kSilentLevel .. 0.
  virtual void SetMasterLevel(int level) = 0;
  // Frames per output callback (kMinCallbackFrames .. kMaxCallbackFrames); takes effect at Open.
  virtual void SetCallbackFrames(int frames) = 0;
  // How long a sample takes from the mix to the speaker, in milliseconds, as the device
  // reports it; 0 while closed.
  virtual int LatencyMilliseconds() = 0;
  // play: the byte offset up to which the mixer has consumed the buffer; write: where writing
  // is safe from (here the same).
  virtual bool Positions(AudioBufferId buffer, uint32_t* play, uint32_t* write) = 0;
  virtual bool SetPosition(AudioBufferId buffer, uint32_t play) = 0;
};

}  // namespace qr::platform
