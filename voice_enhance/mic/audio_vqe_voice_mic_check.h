// Weak-microphone detection of the up core: every frame the level of each
// processed microphone is tracked (high-passed, RMS, smoothed) and, after a
// warm-up of 500 frames, a microphone whose level has fallen far below the
// others (blocked, broken or covered) clears the frame-information record's
// microphone-health flag. The flag is only ever cleared, until the core is
// re-initialised; with one microphone it never is.
//
// Runs at step 9 of the frame on the frame's thread; its memory is part of
// the core state (AudioVqeVoiceMicCheckState). Nothing here allocates.
#ifndef VOICE_ENHANCE_MIC_AUDIO_VQE_VOICE_MIC_CHECK_H
#define VOICE_ENHANCE_MIC_AUDIO_VQE_VOICE_MIC_CHECK_H

#include <cstdint>

#include "voice_enhance/api/audio_vqe_voice_frame.h"
#include "voice_enhance/api/audio_vqe_voice_state.h"

constexpr uint16_t kAudioVqeVoiceMicWarmUpFrames = 500;

// The high-pass section in Q12: b0, b1, b2, a1, a2 of
// y[n] = (b0 x[n] + b1 x[n-1] + b2 x[n-2] + a1 y[n-1] + a2 y[n-2]) / 4096.
extern const int16_t kAudioVqeVoiceMicHighPassQ12[5];

// One frame of the check on the state's processed microphones; may clear
// info->micHealth and set state->micCheck.lastFlagged.
void AudioVqeVoiceMicCheck(AudioVqeVoiceState* state, AudioVqeVoiceFrameInfo* info);

// The high-pass filter on 16-bit samples, each output truncated to 16 bits
// (saturated). `histories` holds x[n-1], x[n-2], y[n-1], y[n-2] and is
// updated. `output` may be `input`.
void AudioVqeVoiceMicHighPass(const int16_t* input, int16_t* output, const int16_t* coefficients,
                              float* histories, uint32_t count);

// Root mean square of count 16-bit samples: squares summed in blocks of 16,
// the root formed as the reciprocal of the reciprocal square root, each
// refined by three Newton steps. 0 for silence or a count of 0.
float AudioVqeVoiceRms16(const int16_t* samples, uint32_t count);

#endif  // VOICE_ENHANCE_MIC_AUDIO_VQE_VOICE_MIC_CHECK_H
