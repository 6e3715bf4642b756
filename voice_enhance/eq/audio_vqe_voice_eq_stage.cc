// The core's hooks of the equaliser: sized and set up on either side while
// the side's switch is on, given the record's curve whenever a record is
// applied, and run at step 17 of the up core's frame.
#include "voice_enhance/api/audio_vqe_voice_stages.h"
#include "voice_enhance/eq/audio_vqe_voice_eq.h"

int32_t AudioVqeVoiceEqStageSize(const AudioVqeVoiceParam* param, uint32_t side,
                                 uint32_t* objectBytes, uint32_t* scratchBytes) {
  return AudioVqeVoiceEqSize(param, objectBytes, scratchBytes, side);
}

int32_t AudioVqeVoiceEqStageInit(void* object, uint32_t objectBytes,
                                 const AudioVqeVoiceParam* param, uint32_t side) {
  return AudioVqeVoiceEqInit(object, objectBytes, param, side);
}

int32_t AudioVqeVoiceEqStageSetParam(void* object, const AudioVqeVoiceParam* param,
                                     uint32_t side) {
  return AudioVqeVoiceEqSetParam(static_cast<AudioVqeVoiceEqualiser*>(object), param, &param->eq,
                                 side);
}

int32_t AudioVqeVoiceEqStageApply(AudioVqeVoiceFrameContext* ctx) {
  void* object = ctx->state->module[kAudioVqeVoiceModEq];
  // A record that turns the equaliser on after the core was built without
  // one has nothing to run: the frame goes on unequalised rather than
  // failing every frame.
  if (object == nullptr) return 0;
  return AudioVqeVoiceEqApply(static_cast<AudioVqeVoiceEqualiser*>(object), ctx->work,
                              AudioVqeVoiceStageScratch(ctx, kAudioVqeVoiceEqScratchBytes));
}
