// The core's hooks of the AI noise reduction: its object is reserved in both
// cores, initialised with them, bound to the model block whenever a record
// that carries one is applied (which restarts the recurrent state), and run
// at step 13 of the up core's frame once a model is in place.
#include "voice_enhance/ainr/audio_vqe_voice_ainr.h"
#include "voice_enhance/api/audio_vqe_voice_stages.h"

int32_t AudioVqeVoiceAinrStageSize(const AudioVqeVoiceParam*, uint32_t, uint32_t* objectBytes,
                                   uint32_t* scratchBytes) {
  *objectBytes = kAudioVqeVoiceAinrBytes;
  *scratchBytes = 0;
  return 0;
}

int32_t AudioVqeVoiceAinrStageInit(void* object, uint32_t objectBytes,
                                   const AudioVqeVoiceParam* param, uint32_t) {
  if (objectBytes < sizeof(AudioVqeVoiceAinr)) return kAudioVqeVoiceAinrNoObject;
  return AudioVqeVoiceAinrInit(static_cast<AudioVqeVoiceAinr*>(object), param);
}

int32_t AudioVqeVoiceAinrStageSetParam(void* object, const AudioVqeVoiceParam* param, uint32_t) {
  if (param->ainrBlock == nullptr) return 0;
  return AudioVqeVoiceAinrModelSetup(static_cast<AudioVqeVoiceAinr*>(object), param->ainrBlock);
}

int32_t AudioVqeVoiceAinrStageApply(AudioVqeVoiceFrameContext* ctx) {
  const uint32_t need = kAudioVqeVoiceAinrScratchFloats * sizeof(float);
  return AudioVqeVoiceAinrApply(
      static_cast<AudioVqeVoiceAinr*>(ctx->state->module[kAudioVqeVoiceModAinr]), ctx->switches,
      ctx->work, ctx->state->fftSize, static_cast<float*>(AudioVqeVoiceStageScratch(ctx, need)));
}

int32_t AudioVqeVoiceAinrStageModelInit(AudioVqeVoiceState* state, const AudioVqeVoiceParam* param) {
  return AudioVqeVoiceAinrModelSetup(
      static_cast<AudioVqeVoiceAinr*>(state->module[kAudioVqeVoiceModAinr]), param->ainrBlock);
}
