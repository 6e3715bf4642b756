// Howling control: detects acoustic feedback between two devices of one
// meeting, where the microphone picks up a loudspeaker playing the local
// user's own uplink after its round trip. The output stage keeps 1.5 s of the
// spectra that were sent; the microphone stage searches the loop delay at
// which the microphone spectrum is coherent with that history, turns the
// coherence into a howling probability, gates the decision with the howling
// network and sets the frame's howling flag, which the pipeline reports
// (notification 5).
//
// Both stages work on the howling object (audio_vqe_voice_hc_types.h) on the
// frame's thread, in the caller's scratch (kHdScratchBytes); nothing
// allocates.
#ifndef VOICE_ENHANCE_HC_AUDIO_VQE_VOICE_HC_API_H
#define VOICE_ENHANCE_HC_AUDIO_VQE_VOICE_HC_API_H

#include <cstdint>

#include "voice_enhance/hc/audio_vqe_voice_hc_types.h"

// Object checks: -45/-46 null or misaligned object, -47/-48 null or
// misaligned output, -42 magic missing, -49 a damaged guard word, -51 a
// missing band buffer.
int32_t AudioVoiceVqeHdCheck(const AudioVoiceVqeHdState* state, const void* output);

// Microphone stage on microphone 0's band-0 spectrum after echo cancellation
// (N/2 + 1 complex bins for the core's FFT size, 512 or 1,024): the main
// network with its gate, the classic detection and the decision. Writes the
// howling flag (0 or 1) into *flag and the network's mask into mask[257].
// With `aux` set only the networks run. 0, a network failure - 1300, or a
// check failure - 1200.
int32_t AudioVoiceVqeHdApply(void* object, const float* spectrum, uint32_t fftSize,
                             int16_t* flag, float* mask, int32_t aux, float* scratch);

// Output stage on the frame's outgoing 16-bit samples (frameLen samples:
// one band at 16 kHz, three at 48 kHz, each `hop` samples long): analysis of
// the outgoing bands, the outgoing level and the history store. 0, or a
// check failure - 1200.
int32_t AudioVoiceVqeHdOutput(void* object, const int16_t* output, uint32_t frameLen,
                              uint32_t hop, float* scratch);

// The microphone-side dither table's length (16-bit values, Q15).
constexpr uint32_t kHdDitherTable = 1024;
const int16_t* AudioVoiceVqeHdDitherTable();

#endif  // VOICE_ENHANCE_HC_AUDIO_VQE_VOICE_HC_API_H
