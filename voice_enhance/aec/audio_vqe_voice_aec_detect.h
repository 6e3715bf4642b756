// Detectors and talk states of the residual echo suppressor (see
// audio_vqe_voice_aec_post.h): they run once per frame on microphone 0's
// signals before the suppression gain, the headset state machine at the end
// of the frame.
#ifndef VOICE_ENHANCE_AEC_AUDIO_VQE_VOICE_AEC_DETECT_H
#define VOICE_ENHANCE_AEC_AUDIO_VQE_VOICE_AEC_DETECT_H

#include "voice_enhance/aec/audio_vqe_voice_aec_state.h"

// The lowest level (dB) the detectors read of a band.
constexpr float kAecLevelFloorDb = -20.0f;

// The frame's spectra (N + 2 floats) and powers (K + 2 floats): X the
// reference at the dominant echo slot, D microphone 0, E its output after
// the coherence gain, Y the echo estimate.
struct AecDetectInput {
  const float* x;
  const float* d;
  const float* e;
  const float* y;
  const float* px;
  const float* pd;
  const float* pe;
  const float* py;
};

// Start values: thresholds, the far-end floor, the mode value and the noise
// estimate's time constants for the block duration.
void AecDetectorsReset(AudioVqeVoiceAecState* s);
// Steps 1 to 17 of the frame; `tmp` holds K + 2 floats.
void AecDetectors(AudioVqeVoiceAecState* s, const AecDetectInput& in, float* tmp);
// C_max, C_min, C_low and M_xd from the coherence c_xd.
void AecCoherenceStats(AudioVqeVoiceAecState* s);
// The ERLE averages over echo frames and double-talk frames (at most once
// per frame each).
void AecUpdateEchoAverages(AudioVqeVoiceAecState* s);
void AecUpdateDoubleTalkAverages(AudioVqeVoiceAecState* s);
// End of the frame: headset state from the coherence and the echo estimate;
// notifies a change.
void AecHeadsetMachine(AudioVqeVoiceAecState* s);

#endif  // VOICE_ENHANCE_AEC_AUDIO_VQE_VOICE_AEC_DETECT_H
