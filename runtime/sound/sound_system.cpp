// InitSound and EndSound with their log lines, and the sound system's module state.
#include "sound/sound_system.h"

#include <cstdio>
#include <cstring>

#include "core/log.h"
#include "core/runtime_text.h"
#include "platform/platform.h"
#include "qr.h"
#include "sound/sound_decode_worker.h"
#include "sound/sound_state.h"

namespace qr::sound {

// One module state for the whole process, made on first use; `started` is the flag every public
// sound call checks before doing anything.
SoundSystem& Sound() {
  static SoundSystem state;
  return state;
}

// Dereferences the platform's audio output without a check, so it is only meaningful once
// InitSound has opened a non-null output and until EndSound closes it.
platform::AudioOutput& Output() { return *platform::Current().audio; }

namespace {

const char* OkOrNo(bool flag) { return flag ? "OK" : "NO"; }

// A 400-byte buffer at 2 channels, 16 bits and 44100 Hz, which is 100 frames of 4 bytes, zeroed
// and left playing. On a failed create or lock, `silentBuffer` stays 0, initialization goes on,
// and EndSound skips it.
void StartSilentBuffer(platform::AudioOutput& out) {
  SoundSystem& s = Sound();
  s.silentBuffer = out.CreateBuffer({2, 44100, 16}, 400);
  if (!s.silentBuffer) {
    qr::core::WriteOwnLog("無音バッファの作成に失敗しました");
    return;
  }
  void *part1 = nullptr, *part2 = nullptr;
  uint32_t bytes1 = 0, bytes2 = 0;
  // The lock can hand the region back in two parts, so both are zeroed before unlocking.
  if (!out.Lock(s.silentBuffer, 0, 400, &part1, &bytes1, &part2, &bytes2)) {
    qr::core::WriteOwnLog("無音バッファのロックに失敗しました");
    out.ReleaseBuffer(s.silentBuffer);
    s.silentBuffer = 0;
    return;
  }
  std::memset(part1, 0, bytes1);
  if (part2) std::memset(part2, 0, bytes2);
  out.Unlock(s.silentBuffer, part1, bytes1, part2, bytes2);
  out.Play(s.silentBuffer, true);
}

// The two AddLogIndent and two SubLogIndent calls balance, so later log lines return to the indent
// they had before.
void LogDevices(platform::AudioOutput& out, const platform::AudioCapabilities& caps) {
  AddLogIndent();
  qr::core::WriteOwnLog("DirectSound デバイスを列挙します\n");
  AddLogIndent();
  for (const platform::AudioDeviceName& device : out.DeviceNames())
    qr::core::WriteOwnLogFormat("モジュール名:%15s  ドライバ記述:%s ",
                                core::Utf8ToRuntimeText(device.module).c_str(),
                                core::Utf8ToRuntimeText(device.description).c_str());
  SubLogIndent();
  // Rates are divided by 1000 for kHz (44100 prints 44.10) and memory sizes by 1024 for KB.
  qr::core::WriteOwnLogFormat("最大サンプリングレート:%.2fKHz 最小サンプリングレート:%.2fKHz ",
                              caps.maxSecondaryRate / 1000.0, caps.minSecondaryRate / 1000.0);
  qr::core::WriteOwnLogText("総サウンドメモリ領域:%.2fKB 空きサウンドメモリ領域:%.2fKB \n",
                            caps.totalHardwareMemory / 1024.0, caps.freeHardwareMemory / 1024.0);
  qr::core::WriteOwnLog("利用可能サンプリング精度\n");
  qr::core::WriteOwnLogFormat(" プライマリ １６bit = %s  ８bit = %s ", OkOrNo(caps.primary16Bit),
                              OkOrNo(caps.primary8Bit));
  qr::core::WriteOwnLogText(" セカンダリ １６bit = %s  ８bit = %s \n", OkOrNo(caps.secondary16Bit),
                            OkOrNo(caps.secondary8Bit));
  qr::core::WriteOwnLog("利用可能チャンネル\n");
  qr::core::WriteOwnLogFormat(" プライマリ MONO = %s  STEREO = %s ", OkOrNo(caps.primaryMono),
                              OkOrNo(caps.primaryStereo));
  qr::core::WriteOwnLogText(" セカンダリ MONO = %s  STEREO = %s \n", OkOrNo(caps.secondaryMono),
                            OkOrNo(caps.secondaryStereo));
  SubLogIndent();
}

}  // namespace

// Returns -1 when already started; a failed open returns the log call's result and leaves
// `started` false.
int InitSound() {
  SoundSystem& s = Sound();
  if (s.started) return -1;
  platform::AudioOutput* out = platform::Current().audio;
  qr::core::WriteOwnLog("DirectSound の初期化を行います\n");
  qr::core::WriteOwnLog("DirectSound インターフェースの取得を行います....  ");
  // The callback size comes from Settings, which are made before the system starts, and is given
  // before Open.
  if (out) out->SetCallbackFrames(Settings().outputFrames);
  if (!out || !out->Open()) return qr::core::WriteOwnLog("DirectSoundインターフェースの作成に失敗しました\n");
  out->SetMasterLevel(0);
  qr::core::WriteOwnLog("成功\n");
  qr::core::WriteOwnLog("引き続きインターフェースの初期化処理...  ");
  qr::core::WriteOwnLog("成功\n");

  platform::AudioCapabilities caps = out->Capabilities();
  platform::PcmFormat primary;
  // The primary format takes stereo and 16 bits where the device supports them and caps the rate
  // at 44100: a device maximum of 48000 gives 44100, one of 22050 gives 22050. A refused format is
  // only logged.
  primary.channels = caps.primaryStereo ? 2 : 1;
  primary.bitsPerSample = caps.primary16Bit ? 16 : 8;
  primary.samplesPerSecond = caps.maxSecondaryRate < 44100 ? caps.maxSecondaryRate : 44100;
  if (!out->SetPrimaryFormat(primary))
    qr::core::WriteOwnLog("DirectSoundのプライマリサウンドバッファのフォーマット設定に失敗しました\n");

  StartSilentBuffer(*out);
  s.dataType = 0;
  // The stream list starts empty; streamed records are appended to it when their ring is made or
  // shared, and ProcessStreamSounds walks it.
  core::InitHandleList(s.streamHead, s.streamTail);
  LogDevices(*out, caps);

  qr::core::WriteOwnLog("DirectSound の初期化は正常に終了しました\n");
  // `started` must be true first, because DeleteSoundHandle returns -1 without deleting anything
  // while it is false.
  s.started = true;
  DeleteAllSoundHandles();
  return 0;
}

// The order matters: handles are deleted while `started` still lets DeleteSoundHandle run, the
// decode worker ends only after every sound is gone, and the output closes last.
int EndSound() {
  SoundSystem& s = Sound();
  if (!s.started) return -1;
  DeleteAllSoundHandles();
  StopSoundDecodeWorker();
  platform::AudioOutput& out = Output();
  if (s.silentBuffer) {
    out.Stop(s.silentBuffer);
    out.ReleaseBuffer(s.silentBuffer);
    s.silentBuffer = 0;
  }
  out.Close();
  s.started = false;
  qr::core::WriteOwnLog("DirectSound の終了処理は正常に終了しました\n");
  return 0;
}

}  // namespace qr::sound
