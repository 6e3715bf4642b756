// Residual echo suppression of the echo canceller: what the linear filters
// leave of the echo in microphone 0's output is measured (levels, smoothed
// spectra, coherences, a noise estimate of the error, talk states: far-end
// talk, echo only, double talk, near-end speech, echo tail, stationary
// coherent echo, headset) and suppressed with a cepstrally smoothed Wiener
// gain that every output channel takes. The same unit synthesises
// microphone 0's linear output in the time domain and scales the upper
// bands of a 48 kHz signal with the band-0 suppression.
//
// Runs once per frame inside AudioVqeVoiceAecApply, after the echo-path
// filters, on the canceller's state and the frame's scratch.
#ifndef VOICE_ENHANCE_AEC_AUDIO_VQE_VOICE_AEC_POST_H
#define VOICE_ENHANCE_AEC_AUDIO_VQE_VOICE_AEC_POST_H

#include <cstdint>

#include "voice_enhance/aec/audio_vqe_voice_aec_state.h"

constexpr int32_t kAudioVqeVoiceAecMarkPost = 102;
constexpr int32_t kAudioVqeVoiceAecMarkGain = 103;
constexpr int32_t kAudioVqeVoiceAecMarkEnd = 104;

// Floats of frame scratch the suppressor needs for FFT size n.
uint32_t AecPostScratchFloats(uint32_t n);

// Start values of the trackers and states (initialisation).
void AecPostReset(AudioVqeVoiceAecState* s);
// Re-parameterisation: the pitch weight of the echo-path-change periods.
void AecPostSetParam(AudioVqeVoiceAecState* s);

// The frame's inputs and outputs of microphone 0 and the other outputs.
struct AecPostIo {
  const float* d0;        // microphone 0's spectrum
  float* post0;           // microphone 0's a-posteriori output (E), changed in place
  const float* echo0;     // the first unit's echo estimate (Y0)
  const float* postBeforeLimit;  // |E|^2 of microphone 0 before its limiting
  float* const* post;     // outputs 1 .. count - 1 (a-posteriori)
  int32_t outputs;
  AudioVqeVoiceFrameInfo* info;
};

// Post-filter mode 1: detectors, states and the suppression gain on every
// output. `scratch` holds AecPostScratchFloats(N) floats, 16-byte aligned.
void AecPostFilter(AudioVqeVoiceAecState* s, const AecPostIo& io, float* scratch, void* fftScratch);
// Other post-filter modes: far-end level and coherence statistics only.
void AecPostStatistics(AudioVqeVoiceAecState* s, const float* d0, float* scratch);

// Microphone 0's a-priori output into H time samples (overlap-add with the
// synthesis window); `work` holds N + 2 floats.
void AecSynthesise(AudioVqeVoiceAecState* s, const float* prio0, float* timeOut, float* work,
                   void* fftScratch);

// Upper bands of the three-band layout: copies of the microphone's bands 1
// and 2, scaled by the square of band 0's mean gain over its upper half.
void AecUpperBands(AudioVqeVoiceAecState* s, const float* mic0Band0, const float* out0Band0,
                   const float* mic1, const float* mic2, float* up1, float* up2);
// True when the upper bands keep their level this frame (the skip rule).
bool AecUpperBandsSkipScaling(const AudioVqeVoiceAecState* s, const float* out0Band0);

#endif  // VOICE_ENHANCE_AEC_AUDIO_VQE_VOICE_AEC_POST_H
