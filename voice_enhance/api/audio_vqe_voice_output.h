// The output stage of the up core's pipeline: level control on the float
// frames (with its report, notification 7, every 20th frame while the output
// level trigger is set), conversion to 32-bit integers, dynamic range
// control, limiter or plain saturation into the 16-bit output channels, and
// the output volume. The stages themselves live in olc/ and drc/.
#ifndef VOICE_ENHANCE_API_AUDIO_VQE_VOICE_OUTPUT_H
#define VOICE_ENHANCE_API_AUDIO_VQE_VOICE_OUTPUT_H

#include <cstdint>

#include "voice_enhance/api/audio_vqe_voice_stages.h"

// Writes every output channel of ctx->transit from the working record's
// output slots. `frames32` holds one frame of 32-bit integers per output
// (scratch of the frame). Runs on the frame's thread; allocates nothing.
// 0, or a stage's code already offset (level control - kAudioVqeVoiceOlcBase,
// dynamic range control - kAudioVqeVoiceDrcBase, limiter -
// kAudioVqeVoiceLimiterBase).
int32_t AudioVqeVoiceOutputApply(AudioVqeVoiceFrameContext* ctx, int32_t* const* frames32);

#endif  // VOICE_ENHANCE_API_AUDIO_VQE_VOICE_OUTPUT_H
