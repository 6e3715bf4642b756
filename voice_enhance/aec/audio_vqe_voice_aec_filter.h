// The linear echo cancellation: per microphone one or two cascaded echo-path
// units, each running a partitioned-block NLMS filter and a frequency-domain
// Kalman filter side by side on the same input and keeping, per bin, the
// error with less power. Microphone 0 may have an auxiliary unit whose error
// replaces bins where it is smaller still; an LMS divergence detector and
// magnitude limiting keep every error spectrum at or below microphone 0's.
// Called by the echo canceller's frame after the history store.
#ifndef VOICE_ENHANCE_AEC_AUDIO_VQE_VOICE_AEC_FILTER_H
#define VOICE_ENHANCE_AEC_AUDIO_VQE_VOICE_AEC_FILTER_H

#include <cstdint>

#include "voice_enhance/aec/audio_vqe_voice_aec_state.h"

// Per-frame temporaries (N + 2 floats each, from the caller's scratch).
struct AecFilterScratch {
  float* dScaled;
  float* ya;
  float* ea;
  float* yb;
  float* eb;
  float* tmp;      // K + 2: mu, then the convergence product
  float* tmp2;     // K + 2
  float* mic0Prio; // microphone 0's first unit, kept for the post-filter
  float* mic0Post;
  float* mic0Echo;
  float* postPower;  // microphone 0's a-posteriori power before limiting
  float* auxPrio;
  float* auxPost;
  float* auxEcho;
  float* yaNext;   // the NLMS output with the weights after this frame's update
  float* ybNext;   // the Kalman output likewise
};

// Floats AecFilterScratch needs for FFT size n.
uint32_t AecFilterScratchFloats(uint32_t n);
// Carves `scratch` (16-byte aligned, AecFilterScratchFloats floats).
void AecFilterScratchBind(AecFilterScratch* f, float* scratch, uint32_t n);

// Points every partition of `unit` at the history for the current ring
// index and bulk delay.
void AecRepointUnit(AudioVqeVoiceAecState* s, AecUnit* unit);
// Zeroes the weights of every filter of every unit (delay change).
void AecClearWeights(AudioVqeVoiceAecState* s);
// Sets every Kalman uncertainty to 1.0 and process noise to 0.0001.
void AecResetKalman(AudioVqeVoiceAecState* s);

// One unit on input spectrum d: writes the a-priori error `prio`, the
// a-posteriori error `post` and the echo estimate `echo` (N + 2 floats
// each; may alias d). `d0` is microphone 0's spectrum; `detect` runs the
// LMS divergence detector.
void AecRunUnit(AudioVqeVoiceAecState* s, AecUnit* unit, const float* d, const float* d0,
                float* prio, float* post, float* echo, bool detect, AecFilterScratch* f);

// All microphones: mic[i] in, prio[i] / post[i] out for i < M.
void AecRunFilters(AudioVqeVoiceAecState* s, const float* const* mic, float* const* prio,
                   float* const* post, AecFilterScratch* f);

// Scales e per bin by min(1, sqrt(|d0|^2 / |e|^2)) over bins 0..K-1.
void AecLimitToMic(float* e, const float* d0, uint32_t k);

#endif  // VOICE_ENHANCE_AEC_AUDIO_VQE_VOICE_AEC_FILTER_H
