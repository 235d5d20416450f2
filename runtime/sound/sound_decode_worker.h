// The decode worker: compressed sounds loaded whole (MP3, compressed WAVE) are turned into PCM
// on a second thread while the program goes on loading. The load call has already checked the
// file and returned the handle; the first call that uses the handle finishes the decode (it
// waits for the worker, or decodes right there when the worker has not reached that sound yet)
// and fills the sound's buffers, so every call sees the same sound as if it had been decoded
// inside the load call.
#pragma once

#include "platform/audio_output.h"
#include "sound/sound_converter.h"

#include <cstdint>
#include <vector>

namespace qr::sound {

// Hands an open converter of a codec kind to the worker; the handle's buffers are made when the
// decode is finished. The converter belongs to the worker from here on.
void DecodeOnWorker(int handle, SoundConverter& converter, int bufferCount);

// Finishes the pending decode of this handle, if it has one: after it the handle's record holds
// the decoded sound (or the handle is deleted when its buffers could not be filled).
void FinishSoundDecode(int handle);

// A volume set on a sound still decoding is kept for its buffers, which it reaches when they are
// made: the call need not wait. False when the handle has no pending decode.
bool SetVolumeWhenDecoded(int handle, int level);

// Drops the pending decode of a handle that is being deleted (stopping it at its next piece).
void CancelSoundDecode(int handle);

// Ends the worker thread; called by the end of the sound system, after every sound is deleted.
void StopSoundDecodeWorker();

// The last step of loading a sound whole, on the calling thread: its buffers, made and filled
// with the PCM. 0, or -1 with the log line of the step that failed (load_sound.cpp).
int StoreWholeSound(int handle, const platform::PcmFormat& format, std::vector<uint8_t>& pcm,
                    int bufferCount);

}  // namespace qr::sound
