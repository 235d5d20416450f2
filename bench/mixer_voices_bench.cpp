// Our mixer with 32 voices (mono and stereo, 22,050 and 44,100 Hz, each panned and at a rate of
// its own) beside SDL_mixer mixing 32 channels of the same sounds with Mix_SetPanning.
//
// Both run where a game runs them: on SDL's audio thread, through the disk driver with no delay
// between callbacks, writing to /dev/null, 1,024 frames a callback; an iteration lasts until ten
// seconds of sound have been mixed. SDL_mixer gets its best case: every chunk already in the
// output format (Mix_QuickLoad_RAW), so it neither converts nor resamples while mixing (and so
// plays no rate of its own). Ours resamples every voice as it mixes. "OursMixerDirect" calls the
// mixer without SDL, for the cost of the mix alone (OursMixerDirectPlain without the vector
// loops). "x_realtime" is seconds of sound per second.
#include <SDL.h>
#include <SDL_mixer.h>
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

#include "platform/audio_mixer.h"

namespace {

constexpr int kVoices = 32;
constexpr int kCallbackFrames = 1024;
constexpr uint64_t kFramesPerIteration = 10 * 44100;

struct VoiceData {
  int channels, rate;
  std::vector<int16_t> samples;  // one second, interleaved
  int pan;                       // -255..255
};

std::vector<VoiceData> Voices() {
  std::vector<VoiceData> voices;
  for (int v = 0; v < kVoices; ++v) {
    VoiceData d{1 + v % 2, (v / 2) % 2 ? 44100 : 22050, {}, (v * 37) % 511 - 255};
    for (int i = 0; i < d.rate; ++i)
      for (int c = 0; c < d.channels; ++c)
        d.samples.push_back(int16_t(1500 * std::sin(double(i) * 0.01 * (v + 1) + c)));
    voices.push_back(std::move(d));
  }
  return voices;
}

// The pan's attenuation of the far channel, as the runtime sets it.
int PanLevel(int pan) {
  if (pan == 0) return 0;
  int far = std::abs(pan) == 255 ? qr::platform::kSilentLevel
                                 : int(1000.0 * std::log10((255.0 - std::abs(pan)) / 255.0));
  return pan > 0 ? -far : far;
}

void FillMixer(qr::platform::AudioMixer& mixer) {
  for (const VoiceData& d : Voices()) {
    auto id = mixer.Create({d.channels, d.rate, 16}, uint32_t(d.samples.size() * 2));
    void *p1, *p2;
    uint32_t b1, b2;
    mixer.Lock(id, 0, uint32_t(d.samples.size() * 2), &p1, &b1, &p2, &b2);
    std::memcpy(p1, d.samples.data(), b1);
    mixer.Unlock(id, p1, b1, p2, b2);
    mixer.SetVolume(id, -600);
    mixer.SetPan(id, PanLevel(d.pan));
    mixer.SetFrequency(id, d.rate + d.rate / 10);  // a tenth faster: the resampler works
    mixer.Play(id, true);
  }
}

// SDL's disk driver as fast as it goes, into /dev/null.
void UseDiskDriverWithoutDelay() {
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
  setenv("SDL_DISKAUDIODELAY", "0", 1);
}

std::atomic<uint64_t> framesMixed{0};

double ProcessCpuSeconds() {
  timespec now;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// "x_realtime" counts wall time, and so the disk driver's pause between callbacks too (it
// sleeps for "0" ms, which the kernel rounds up to tens of microseconds: DiskDriverAlone shows
// that floor). "x_realtime_cpu" divides by the CPU time of the whole process instead: the cost
// of the mix and of SDL's thread, without the sleeps.
void WaitForFrames(benchmark::State& state) {
  double cpuStart = ProcessCpuSeconds();
  for (auto _ : state) {
    uint64_t until = framesMixed.load() + kFramesPerIteration;
    while (framesMixed.load() < until) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  double seconds = double(kFramesPerIteration) / 44100.0 * double(state.iterations());
  state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
  state.counters["x_realtime_cpu"] = seconds / (ProcessCpuSeconds() - cpuStart);
}

// Plays through SDL's disk driver (44,100 Hz 16-bit stereo) with this callback until the
// benchmark has its frames.
void RunDiskDevice(benchmark::State& state, SDL_AudioCallback callback) {
  UseDiskDriverWithoutDelay();
  SDL_InitSubSystem(SDL_INIT_AUDIO);
  SDL_AudioSpec want{}, have{};
  want.freq = 44100;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = kCallbackFrames;
  want.callback = callback;
  SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!device) {
    state.SkipWithError(SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  SDL_PauseAudioDevice(device, 0);
  WaitForFrames(state);
  SDL_CloseAudioDevice(device);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void OursMixer32(benchmark::State& state) {
  static qr::platform::AudioMixer mixer;
  mixer.ReleaseAll();
  FillMixer(mixer);
  RunDiskDevice(state, [](void*, Uint8* stream, int length) {
    mixer.Mix(reinterpret_cast<int16_t*>(stream), size_t(length) / 4);
    framesMixed += uint64_t(length) / 4;
  });
}
BENCHMARK(OursMixer32)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void SdlMixer32(benchmark::State& state) {
  UseDiskDriverWithoutDelay();
  SDL_InitSubSystem(SDL_INIT_AUDIO);
  if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, kCallbackFrames) != 0) {
    state.SkipWithError(Mix_GetError());
    return;
  }
  Mix_AllocateChannels(kVoices);
  // Each sound in the output format already (44,100 Hz stereo), as SDL_mixer mixes fastest.
  std::vector<std::vector<int16_t>> converted;
  std::vector<Mix_Chunk*> chunks;
  std::vector<VoiceData> voices = Voices();
  for (const VoiceData& d : voices) {
    SDL_AudioCVT cvt;
    SDL_BuildAudioCVT(&cvt, AUDIO_S16SYS, Uint8(d.channels), d.rate, AUDIO_S16SYS, 2, 44100);
    std::vector<int16_t> buffer(d.samples.size() * size_t(cvt.len_mult) + 16);
    std::memcpy(buffer.data(), d.samples.data(), d.samples.size() * 2);
    cvt.buf = reinterpret_cast<Uint8*>(buffer.data());
    cvt.len = int(d.samples.size() * 2);
    if (cvt.needed) SDL_ConvertAudio(&cvt);
    buffer.resize(size_t(cvt.needed ? cvt.len_cvt : cvt.len) / 2);
    converted.push_back(std::move(buffer));
  }
  for (size_t v = 0; v < voices.size(); ++v) {
    chunks.push_back(Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(converted[v].data()), Uint32(converted[v].size() * 2)));
    Mix_VolumeChunk(chunks.back(), 64);
    int pan = voices[v].pan;
    Uint8 left = Uint8(pan > 0 ? 255 - pan : 255), right = Uint8(pan < 0 ? 255 + pan : 255);
    Mix_SetPanning(int(v), left, right);
    Mix_PlayChannel(int(v), chunks.back(), -1);
  }
  Mix_SetPostMix([](void*, Uint8*, int length) { framesMixed += uint64_t(length) / 4; }, nullptr);
  WaitForFrames(state);
  Mix_HaltChannel(-1);
  Mix_SetPostMix(nullptr, nullptr);
  for (Mix_Chunk* c : chunks) Mix_FreeChunk(c);
  Mix_CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}
BENCHMARK(SdlMixer32)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The disk driver with a callback that only clears its block: the most any mixer can reach here.
void DiskDriverAlone(benchmark::State& state) {
  RunDiskDevice(state, [](void*, Uint8* stream, int length) {
    std::memset(stream, 0, size_t(length));
    framesMixed += uint64_t(length) / 4;
  });
}
BENCHMARK(DiskDriverAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The mixer alone, callback after callback; with the plain loop everywhere when vector is false,
// for the gain of the vector loops.
void MixDirect(benchmark::State& state, bool vector) {
  qr::platform::AudioMixer mixer;
  mixer.UseVectorPaths(vector);
  FillMixer(mixer);
  std::vector<int16_t> out(2 * kCallbackFrames);
  for (auto _ : state) {
    for (uint64_t at = 0; at < kFramesPerIteration; at += kCallbackFrames) mixer.Mix(out.data(), kCallbackFrames);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["x_realtime"] = benchmark::Counter(double(kFramesPerIteration) / 44100.0 * double(state.iterations()),
                                                     benchmark::Counter::kIsRate);
}
void OursMixerDirectPlain(benchmark::State& state) { MixDirect(state, false); }
BENCHMARK(OursMixerDirectPlain)->Unit(benchmark::kMillisecond);
void OursMixerDirect(benchmark::State& state) { MixDirect(state, true); }
BENCHMARK(OursMixerDirect)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
