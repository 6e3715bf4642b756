// The core's hooks of the output level control: sizing, set-up and settings
// for each side from the parameter record, and the per-frame call on the
// output frames.
#include "voice_enhance/api/audio_vqe_voice_stages.h"
#include "voice_enhance/olc/audio_vqe_voice_agc.h"

namespace {

// The up core always reserves the object (the trigger can switch the control
// on at any frame); the down core only with its level control switch.
bool Reserved(const AudioVqeVoiceParam* p, uint32_t side) {
  return side == kAudioVqeVoiceSideUp || p->downSwitch[1] == 1;
}

}  // namespace

int32_t AudioVqeVoiceOlcStageSize(const AudioVqeVoiceParam* param, uint32_t side,
                                  uint32_t* objectBytes, uint32_t* scratchBytes) {
  return AudioVqeVoiceAgcGetSize(AudioVqeVoiceStageOutputs(param, side), Reserved(param, side),
                                 objectBytes, scratchBytes);
}

int32_t AudioVqeVoiceOlcStageInit(void* object, uint32_t objectBytes,
                                  const AudioVqeVoiceParam* param, uint32_t side) {
  if (!Reserved(param, side)) return 0;
  return AudioVqeVoiceAgcInit(object, objectBytes, side, param,
                              AudioVqeVoiceStageOutputs(param, side));
}

int32_t AudioVqeVoiceOlcStageSetParam(void* object, const AudioVqeVoiceParam* param,
                                      uint32_t side) {
  if (!Reserved(param, side)) return 0;
  return AudioVqeVoiceAgcSetParam(static_cast<AudioVqeVoiceAgc*>(object), side, param,
                                  param->olcBlock);
}

int32_t AudioVqeVoiceOlcStageApply(AudioVqeVoiceFrameContext* ctx) {
  auto* agc = static_cast<AudioVqeVoiceAgc*>(ctx->state->module[kAudioVqeVoiceModOlc]);
  if (agc != nullptr) agc->scenarioType = ctx->transit->scenarioType;
  return AudioVqeVoiceAgcApply(agc, ctx->work, ctx->info, ctx->state->chIn[0],
                               AudioVqeVoiceStageScratch(ctx, kAudioVqeVoiceAgcScratchBytes));
}
