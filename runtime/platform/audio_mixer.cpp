#include "platform/audio_mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qr::platform {

int32_t MixerGain(int level) {
  if (level <= kSilentLevel) return 0;
  if (level >= 0) return 32768;
  return int32_t(std::lround(32768.0 * std::pow(10.0, level / 2000.0)));
}

namespace {

bool AcceptableFormat(const PcmFormat& f) {
  return (f.channels == 1 || f.channels == 2) && (f.bitsPerSample == 8 || f.bitsPerSample == 16) &&
         f.samplesPerSecond >= 1000 && f.samplesPerSecond <= 192000;
}

// Lock blocks up to this size are kept for the next lock of the same buffer.
constexpr size_t kKeptStagingBytes = size_t(64) << 10;

// A size Create accepts: whole blocks, at least one, at most 1 GiB.
bool AcceptableSize(const PcmFormat& format, size_t bytes) {
  size_t block = size_t(format.BlockAlign());
  return bytes >= block && bytes % block == 0 && bytes <= (size_t(1) << 30);
}

}  // namespace

AudioMixer::Voice* AudioMixer::Find(AudioBufferId buffer) {
  auto it = voices_.find(buffer);
  return it == voices_.end() ? nullptr : &it->second;
}

AudioBufferId AudioMixer::Add(const PcmFormat& format, std::shared_ptr<std::vector<uint8_t>> samples) {
  Voice voice;
  voice.frames = uint32_t(samples->size() / size_t(format.BlockAlign()));
  voice.samples = std::move(samples);
  voice.format = format;
  UpdateGains(voice);
  AudioBufferId id = nextId_++;
  voices_.emplace(id, std::move(voice));
  return id;
}

AudioBufferId AudioMixer::Create(const PcmFormat& format, uint32_t bytes) {
  if (!AcceptableFormat(format) || !AcceptableSize(format, bytes)) return 0;
  auto samples = std::make_shared<std::vector<uint8_t>>(bytes, format.bitsPerSample == 8 ? 0x80 : 0);
  std::lock_guard lock(mutex_);
  return Add(format, std::move(samples));
}

AudioBufferId AudioMixer::CreateFilled(const PcmFormat& format, std::vector<uint8_t>&& samples) {
  if (!AcceptableFormat(format) || !AcceptableSize(format, samples.size())) return 0;
  auto held = std::make_shared<std::vector<uint8_t>>(std::move(samples));
  std::lock_guard lock(mutex_);
  return Add(format, std::move(held));
}

AudioBufferId AudioMixer::Duplicate(AudioBufferId source) {
  std::lock_guard lock(mutex_);
  Voice* original = Find(source);
  if (!original) return 0;
  Voice copy;
  copy.samples = original->samples;
  copy.format = original->format;
  copy.frames = original->frames;
  UpdateGains(copy);
  AudioBufferId id = nextId_++;
  voices_.emplace(id, std::move(copy));
  return id;
}

void AudioMixer::Release(AudioBufferId buffer) {
  std::lock_guard lock(mutex_);
  voices_.erase(buffer);
}

void AudioMixer::ReleaseAll() {
  std::lock_guard lock(mutex_);
  voices_.clear();
}

int AudioMixer::BufferCount() {
  std::lock_guard lock(mutex_);
  return int(voices_.size());
}

bool AudioMixer::Lock(AudioBufferId buffer, uint32_t offset, uint32_t bytes, void** part1,
                      uint32_t* bytes1, void** part2, uint32_t* bytes2) {
  std::lock_guard lock(mutex_);
  Voice* v = Find(buffer);
  if (!v || v->locked || !part1 || !bytes1) return false;
  uint32_t size = uint32_t(v->samples->size());
  if (offset >= size || bytes == 0 || bytes > size) return false;
  uint32_t first = std::min(bytes, size - offset);
  uint32_t second = bytes - first;
  if (second && (!part2 || !bytes2)) return false;
  // Filled by copying, not cleared first: a whole-buffer lock of a long sound is megabytes.
  const uint8_t* samples = v->samples->data();
  v->staging.assign(samples + offset, samples + offset + first);
  v->staging.insert(v->staging.end(), samples, samples + second);
  v->lockOffset = offset;
  v->locked = true;
  *part1 = v->staging.data();
  *bytes1 = first;
  if (part2) *part2 = second ? v->staging.data() + first : nullptr;
  if (bytes2) *bytes2 = second;
  return true;
}

bool AudioMixer::Unlock(AudioBufferId buffer, void* part1, uint32_t bytes1, void* part2,
                        uint32_t bytes2) {
  std::lock_guard lock(mutex_);
  Voice* v = Find(buffer);
  if (!v || !v->locked || part1 != v->staging.data()) return false;
  uint32_t size = uint32_t(v->samples->size());
  // Only what was handed out is copied back, however the caller counts.
  uint32_t first = std::min({bytes1, uint32_t(v->staging.size()), size - v->lockOffset});
  std::memcpy(v->samples->data() + v->lockOffset, v->staging.data(), first);
  if (part2 && bytes2) {
    uint32_t second = std::min(bytes2, uint32_t(v->staging.size()) - first);
    std::memcpy(v->samples->data(), v->staging.data() + first, second);
  }
  v->locked = false;
  // A large staging block (a whole sound filled at load) would double the sound's memory for
  // as long as it lives; the small ones of streaming are kept for the next lock.
  if (v->staging.capacity() > kKeptStagingBytes) std::vector<uint8_t>().swap(v->staging);
  return true;
}

bool AudioMixer::Play(AudioBufferId buffer, bool loop) {
  std::lock_guard lock(mutex_);
  Voice* v = Find(buffer);
  if (!v) return false;
  if (!v->playing) v->startFrame = 0;
  v->playing = true;
  v->looping = loop;
  return true;
}

bool AudioMixer::PlayAt(AudioBufferId buffer, bool loop, uint64_t outputFrame) {
  std::lock_guard lock(mutex_);
  Voice* v = Find(buffer);
  if (!v) return false;
  if (!v->playing) v->startFrame = outputFrame;
  v->playing = true;
  v->looping = loop;
  return true;
}

uint64_t AudioMixer::MixedFrames() {
  std::lock_guard lock(mutex_);
  return mixedFrames_;
}

bool AudioMixer::Stop(AudioBufferId buffer) {
  std::lock_guard lock(mutex_);
  Voice* v = Find(buffer);
  if (!v) return false;
  v->playing = false;
  return true;
}

bool AudioMixer::Status(AudioBufferId buffer, unsigned* status) {
  std::lock_guard lock(mutex_);
  Voice* v = Find(buffer);
  if (!v || !status) return false;
  *status = (v->playing ? kBufferPlaying : 0u) | (v->playing && v->looping ? kBufferLooping : 0u);
  return true;
}

bool AudioMixer::SetVolume(AudioBufferId buffer, int level) {
  std::lock_guard lock(mutex_);
  Voice* v = Find(buffer);
  if (!v || level > 0 || level < kSilentLevel) return false;
  v->level = level;
  UpdateGains(*v);
  return true;
}

// Each channel's gain: the voice's level, the pan's attenuation of the far channel and the master
// level, added in decibels and turned into a gain once.
void AudioMixer::UpdateGains(Voice& v) const {
  auto gain = [&](int attenuation) {
    return MixerGain(std::max(v.level + attenuation + masterLevel_, kSilentLevel));
  };
  v.gainLeft = gain(v.pan > 0 ? -v.pan : 0);
  v.gainRight = gain(v.pan < 0 ? v.pan : 0);
}

uint32_t AudioMixer::RateOf(const Voice& v) {
  return uint32_t(v.rate ? v.rate : v.format.samplesPerSecond);
}

bool AudioMixer::SetPan(AudioBufferId buffer, int pan) {
  std::lock_guard lock(mutex_);
  Voice* v = Find(buffer);
  if (!v || pan < kSilentLevel || pan > -kSilentLevel) return false;
  v->pan = pan;
  UpdateGains(*v);
  return true;
}

bool AudioMixer::GetPan(AudioBufferId buffer, int* pan) {
  std::lock_guard lock(mutex_);
  Voice* v = Find(buffer);
  if (!v || !pan) return false;
  *pan = v->pan;
  return true;
}

bool AudioMixer::SetFrequency(AudioBufferId buffer, int rate) {
  std::lock_guard lock(mutex_);
  Voice* v = Find(buffer);
  if (!v || (rate != 0 && (rate < kMinPlaybackRate || rate > kMaxPlaybackRate))) return false;
  v->rate = rate;  // the phase within the frame stays: the pitch changes without a click
  return true;
}

bool AudioMixer::GetFrequency(AudioBufferId buffer, int* rate) {
  std::lock_guard lock(mutex_);
  Voice* v = Find(buffer);
  if (!v || !rate) return false;
  *rate = int(RateOf(*v));
  return true;
}

void AudioMixer::SetMasterLevel(int level) {
  std::lock_guard lock(mutex_);
  masterLevel_ = std::clamp(level, kSilentLevel, 0);
  for (auto& [id, voice] : voices_) UpdateGains(voice);
}

bool AudioMixer::GetVolume(AudioBufferId buffer, int* level) {
  std::lock_guard lock(mutex_);
  Voice* v = Find(buffer);
  if (!v || !level) return false;
  *level = v->level;
  return true;
}

bool AudioMixer::Positions(AudioBufferId buffer, uint32_t* play, uint32_t* write) {
  std::lock_guard lock(mutex_);
  Voice* v = Find(buffer);
  if (!v) return false;
  uint32_t at = v->frame * uint32_t(v->format.BlockAlign());
  if (play) *play = at;
  if (write) *write = at;
  return true;
}

bool AudioMixer::SetPosition(AudioBufferId buffer, uint32_t play) {
  std::lock_guard lock(mutex_);
  Voice* v = Find(buffer);
  if (!v) return false;
  uint32_t frame = play / uint32_t(v->format.BlockAlign());
  v->frame = frame < v->frames ? frame : 0;
  v->remainder = 0;
  return true;
}

// Moves a voice on by output frames without producing sound (a silent voice still plays).
void AudioMixer::Advance(Voice& v, size_t frames) {
  uint64_t total = uint64_t(v.remainder) + uint64_t(frames) * RateOf(v);
  // (frames is at most 2^30, so this cannot overflow.)
  uint64_t frame = v.frame + total / kMixRate;
  v.remainder = uint32_t(total % kMixRate);
  if (frame < v.frames) {
    v.frame = uint32_t(frame);
  } else if (v.looping) {
    v.frame = uint32_t(frame % v.frames);
  } else {
    v.playing = false;
    v.frame = 0;
    v.remainder = 0;
  }
}

template <int Bits, int Channels>
static size_t MixInto(const uint8_t* data, uint32_t frames, bool looping, uint32_t& frame,
                      uint32_t& remainder, int32_t gainLeft, int32_t gainRight, uint32_t rate, int32_t* acc,
                      size_t count, ResampleRun vectorRun) {
  const uint32_t whole = rate / kMixRate, part = rate % kMixRate;
  size_t i = 0;
  while (i < count) {
    // Output frames that stay clear of the last source frame need no check for the end: they
    // run without branches but the phase's carry.
    if (frame + 1 < frames) {
      uint64_t room = (uint64_t(frames - 1 - frame) * kMixRate - remainder + rate - 1) / rate;
      size_t run = size_t(std::min<uint64_t>(room, count - i));
      // (remainder + run × rate stays below 2^32: a chunk is at most 1,024 frames.)
      const uint8_t* at = data + size_t(frame) * Channels * (Bits / 8);
      ResampleRun resample = vectorRun ? vectorRun : &PlainResampleRun<Bits, Channels>;
      resample(at, frames - frame, remainder, rate, gainLeft, gainRight, acc + 2 * i, run);
      i += run;
      uint32_t place = remainder + uint32_t(run) * rate;
      frame += place / kMixRate;
      remainder = place % kMixRate;
      // A rate above the output's can step over the last frame and past the end.
      if (frame >= frames) {
        if (!looping) return i;
        frame %= frames;
      }
      continue;
    }
    // At the last frame: interpolate toward the loop's start, or hold it at the end.
    uint32_t next = frame + 1;
    if (next >= frames) next = looping ? 0 : frame;
    MixFrame<Bits, Channels>(data, frame, next, remainder, gainLeft, gainRight, acc + 2 * i);
    ++i;
    frame += whole;
    remainder += part;
    if (remainder >= uint32_t(kMixRate)) {
      remainder -= kMixRate;
      ++frame;
    }
    if (frame >= frames) {
      if (!looping) return i;  // the end: the voice stops here
      frame %= frames;
    }
  }
  return count;
}

void AudioMixer::MixVoice(Voice& v, int32_t* acc, size_t count, bool vectorPaths) {
  if (v.gainLeft == 0 && v.gainRight == 0) {
    Advance(v, count);
    return;
  }
  const uint8_t* data = v.samples->data();
  uint32_t rate = RateOf(v);
  ResampleRun vectorRun =
      vectorPaths ? VectorResampleRun(v.format.bitsPerSample, v.format.channels) : nullptr;
  auto mix = [&](auto mixInto) {
    return mixInto(data, v.frames, v.looping, v.frame, v.remainder, v.gainLeft, v.gainRight, rate,
                   acc, count, vectorRun);
  };
  size_t done;
  if (v.format.bitsPerSample == 16)
    done = v.format.channels == 2 ? mix(MixInto<16, 2>) : mix(MixInto<16, 1>);
  else
    done = v.format.channels == 2 ? mix(MixInto<8, 2>) : mix(MixInto<8, 1>);
  if (done < count || v.frame >= v.frames) {
    v.playing = false;
    v.frame = 0;
    v.remainder = 0;
  }
}

void AudioMixer::Mix(int16_t* out, size_t frames) {
  constexpr size_t kChunk = 1024;
  int32_t acc[2 * kChunk];
  std::lock_guard lock(mutex_);
  while (frames) {
    size_t n = std::min(frames, kChunk);
    std::fill(acc, acc + 2 * n, 0);
    // A locked voice plays on from its samples: the locked region reaches them at Unlock.
    for (auto& [id, voice] : voices_) {
      if (!voice.playing) continue;
      // A timed start comes in at its frame of the chunk (or a later chunk).
      uint64_t wait = voice.startFrame > mixedFrames_ ? voice.startFrame - mixedFrames_ : 0;
      if (wait >= n) continue;
      MixVoice(voice, acc + 2 * wait, n - size_t(wait), vectorPaths_);
    }
    mixedFrames_ += n;
    for (size_t i = 0; i < 2 * n; ++i) out[i] = int16_t(std::clamp(acc[i], -32768, 32767));
    out += 2 * n;
    frames -= n;
  }
}

void AudioMixer::Skip(uint64_t frames) {
  std::lock_guard lock(mutex_);
  for (auto& [id, voice] : voices_) {
    if (!voice.playing) continue;
    uint64_t wait = voice.startFrame > mixedFrames_ ? voice.startFrame - mixedFrames_ : 0;
    if (wait >= frames) continue;
    // Whole loops of a looping voice change nothing; what is left is less than one loop.
    uint64_t left = frames - wait;
    if (voice.looping) {
      uint64_t loop = uint64_t(voice.frames) * kMixRate;  // output frames of rate loops
      left %= loop;
    }
    while (left && voice.playing) {
      size_t step = size_t(std::min<uint64_t>(left, 1u << 30));
      Advance(voice, step);
      left -= step;
    }
  }
  mixedFrames_ += frames;
}

// The output's buffer operations go to the mixer.
bool MixingAudioOutput::SetPrimaryFormat(const PcmFormat& format) {
  if (!AcceptableFormat(format)) return false;
  primary_ = format;
  return true;
}
AudioBufferId MixingAudioOutput::CreateBuffer(const PcmFormat& format, uint32_t bytes) {
  BeforeAccess();
  return mixer_.Create(format, bytes);
}
AudioBufferId MixingAudioOutput::CreateFilledBuffer(const PcmFormat& format,
                                                    std::vector<uint8_t>&& samples) {
  BeforeAccess();
  return mixer_.CreateFilled(format, std::move(samples));
}
AudioBufferId MixingAudioOutput::DuplicateBuffer(AudioBufferId source) {
  BeforeAccess();
  return mixer_.Duplicate(source);
}
void MixingAudioOutput::ReleaseBuffer(AudioBufferId buffer) {
  BeforeAccess();
  mixer_.Release(buffer);
}
bool MixingAudioOutput::Lock(AudioBufferId buffer, uint32_t offset, uint32_t bytes, void** part1,
                             uint32_t* bytes1, void** part2, uint32_t* bytes2) {
  BeforeAccess();
  return mixer_.Lock(buffer, offset, bytes, part1, bytes1, part2, bytes2);
}
bool MixingAudioOutput::Unlock(AudioBufferId buffer, void* part1, uint32_t bytes1, void* part2,
                               uint32_t bytes2) {
  BeforeAccess();
  return mixer_.Unlock(buffer, part1, bytes1, part2, bytes2);
}
bool MixingAudioOutput::Play(AudioBufferId buffer, bool loop) {
  BeforeAccess();
  if (!timedStarts_) return mixer_.Play(buffer, loop);
  uint64_t start;
  {
    std::lock_guard lock(callbackMutex_);
    if (callbackSize_ == 0) return mixer_.Play(buffer, loop);  // no callback yet: at once
    // The time since the last callback, at most one callback's worth: a stalled output does not
    // push starts into the future.
    int64_t since = std::max<int64_t>(NowNanoseconds() - callbackTime_, 0);
    uint64_t elapsed = std::min<uint64_t>(uint64_t((unsigned __int128)since * kMixRate / 1000000000),
                                          callbackSize_);
    start = callbackFirstFrame_ + elapsed + callbackSize_;
  }
  return mixer_.PlayAt(buffer, loop, start);
}

void MixingAudioOutput::MixCallback(int16_t* out, size_t frames, int64_t nanoseconds) {
  {
    std::lock_guard lock(callbackMutex_);
    callbackFirstFrame_ = mixer_.MixedFrames();
    callbackTime_ = nanoseconds;
    callbackSize_ = frames;
  }
  mixer_.Mix(out, frames);
}

void MixingAudioOutput::ForgetCallbacks() {
  std::lock_guard lock(callbackMutex_);
  callbackSize_ = 0;
}
bool MixingAudioOutput::Stop(AudioBufferId buffer) {
  BeforeAccess();
  return mixer_.Stop(buffer);
}
bool MixingAudioOutput::Status(AudioBufferId buffer, unsigned* status) {
  BeforeAccess();
  return mixer_.Status(buffer, status);
}
bool MixingAudioOutput::SetVolume(AudioBufferId buffer, int level) {
  BeforeAccess();
  return mixer_.SetVolume(buffer, level);
}
bool MixingAudioOutput::GetVolume(AudioBufferId buffer, int* level) {
  return mixer_.GetVolume(buffer, level);
}
bool MixingAudioOutput::SetPan(AudioBufferId buffer, int pan) {
  BeforeAccess();
  return mixer_.SetPan(buffer, pan);
}
bool MixingAudioOutput::GetPan(AudioBufferId buffer, int* pan) { return mixer_.GetPan(buffer, pan); }
bool MixingAudioOutput::SetFrequency(AudioBufferId buffer, int rate) {
  BeforeAccess();
  return mixer_.SetFrequency(buffer, rate);
}
bool MixingAudioOutput::GetFrequency(AudioBufferId buffer, int* rate) {
  return mixer_.GetFrequency(buffer, rate);
}
void MixingAudioOutput::SetMasterLevel(int level) {
  BeforeAccess();
  mixer_.SetMasterLevel(level);
}
bool MixingAudioOutput::Positions(AudioBufferId buffer, uint32_t* play, uint32_t* write) {
  BeforeAccess();
  return mixer_.Positions(buffer, play, write);
}
bool MixingAudioOutput::SetPosition(AudioBufferId buffer, uint32_t play) {
  BeforeAccess();
  return mixer_.SetPosition(buffer, play);
}

}  // namespace qr::platform
