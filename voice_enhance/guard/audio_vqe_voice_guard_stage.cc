// The core's hooks of the echo residual guard: the object is reserved and
// set up on the capture side, configured while its switch is on, and run at
// step 16 of the frame.
//
// The band states are set up whatever the switch says at initialisation: a
// scenario set or a switch setter may turn the guard on afterwards (the
// documented order initialises with the guard off and the scenario set turns
// it on), and a guard that was never set up would refuse every frame and
// every later record. Setting it up costs nothing per frame.
#include "voice_enhance/api/audio_vqe_voice_stages.h"
#include "voice_enhance/guard/audio_vqe_voice_echo_guard.h"

int32_t AudioVqeVoiceGuardStageSize(const AudioVqeVoiceParam* param, uint32_t side,
                                    uint32_t* objectBytes, uint32_t* scratchBytes) {
  return AudioVqeVoiceEchoGuardGetSize(side, param, objectBytes, scratchBytes);
}

int32_t AudioVqeVoiceGuardStageInit(void* object, uint32_t objectBytes,
                                    const AudioVqeVoiceParam* param, uint32_t side) {
  if (side != kAudioVqeVoiceSideUp) return 0;
  return AudioVqeVoiceEchoGuardInit(object, objectBytes, side, param);
}

int32_t AudioVqeVoiceGuardStageSetParam(void* object, const AudioVqeVoiceParam* param,
                                        uint32_t side) {
  if (side != kAudioVqeVoiceSideUp || param->guardSwitch != 1) return 0;
  return AudioVqeVoiceEchoGuardSetParam(static_cast<AudioVqeVoiceEchoGuard*>(object), side, param,
                                        param->guardBlock);
}

int32_t AudioVqeVoiceGuardStageApply(AudioVqeVoiceFrameContext* ctx) {
  const AudioVqeVoiceState* st = ctx->state;
  // The echo canceller publishes its echo flag in the frame information.
  const int32_t echoFlag = ctx->info->aecStatus[2];
  return AudioVqeVoiceEchoGuardApply(
      static_cast<AudioVqeVoiceEchoGuard*>(st->module[kAudioVqeVoiceModGuard]), ctx->work,
      static_cast<uint32_t>(st->outChNum), st->bands, echoFlag, ctx->stageScratch);
}
