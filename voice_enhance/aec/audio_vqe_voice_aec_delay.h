// Far-end side of the echo canceller: analyses the reference frames into
// spectra, keeps their ring history (spectra and smoothed powers, the ring
// index moving backwards so the newest entry sits at the index), estimates
// the bulk delay between reference 0 and microphone 0 by coherence, keeps
// the far-end-present and near-end-loud flags, and points the filters'
// partitions into the history. Runs at the start of every frame, on the
// core's processing thread.
#ifndef VOICE_ENHANCE_AEC_AUDIO_VQE_VOICE_AEC_DELAY_H
#define VOICE_ENHANCE_AEC_AUDIO_VQE_VOICE_AEC_DELAY_H

#include <cstdint>

#include "voice_enhance/aec/audio_vqe_voice_aec_state.h"

// Level in dB of bins a..b of a power array, normalised by the window.
float AecLevelDb(const float* power, uint32_t a, uint32_t b, uint32_t window);

// Search settings of the geometry and scenario (bound and candidates).
void AecDelaySettings(AudioVqeVoiceAecState* s);

// Shifts each reference's new hop into its analysis buffer, windows it and
// writes its spectrum to spec[r]. `work` holds N + 2 floats, `fftScratch`
// the FFT's scratch.
void AecAnalyseReferences(AudioVqeVoiceAecState* s, const float* const* time,
                          float* const* spec, float* work, void* fftScratch);

// Delay estimation against microphone 0's spectrum `mic0`, before this
// frame's reference spectra are stored. Answers true when the bulk delay
// changed (the caller clears the filters and notifies).
bool AecEstimateDelay(AudioVqeVoiceAecState* s, const float* mic0);

// Reference mixing and the history store of this frame's spectra; then the
// far-end-present flag, the power history and the near-end-loud flag.
void AecStoreHistory(AudioVqeVoiceAecState* s, float* const* spec, const float* mic0);

// Shifts every analysis buffer left by one hop (end of the frame).
void AecShiftReferences(AudioVqeVoiceAecState* s);

// History slot of `age` frames ago (age limited to L - 1).
uint32_t AecSlot(const AudioVqeVoiceAecState* s, int32_t age);

#endif  // VOICE_ENHANCE_AEC_AUDIO_VQE_VOICE_AEC_DELAY_H
