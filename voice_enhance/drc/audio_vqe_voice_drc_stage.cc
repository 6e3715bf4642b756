// The core's hooks of the dynamic range control and the limiter: sizing,
// set-up and settings for each side from the parameter record, and the
// per-frame calls of the output stage.
#include "voice_enhance/api/audio_vqe_voice_stages.h"
#include "voice_enhance/drc/audio_vqe_voice_drc.h"
#include "voice_enhance/drc/audio_vqe_voice_limiter.h"

namespace {

bool DrcOn(const AudioVqeVoiceParam* p, uint32_t side) {
  return side == kAudioVqeVoiceSideUp ? p->drcSwitch == 1 : p->downSwitch[2] == 1;
}

bool LimiterOn(const AudioVqeVoiceParam* p, uint32_t side) {
  return side == kAudioVqeVoiceSideUp ? p->limiterSwitch == 1 : p->downSwitch[4] == 1;
}

}  // namespace

int32_t AudioVqeVoiceDrcStageSize(const AudioVqeVoiceParam* param, uint32_t side,
                                  uint32_t* objectBytes, uint32_t* scratchBytes) {
  return AudioVqeVoiceDrcGetSize(AudioVqeVoiceStageOutputs(param, side), DrcOn(param, side),
                                 objectBytes, scratchBytes);
}

int32_t AudioVqeVoiceDrcStageInit(void* object, uint32_t objectBytes,
                                  const AudioVqeVoiceParam* param, uint32_t side) {
  if (!DrcOn(param, side)) return 0;
  return AudioVqeVoiceDrcInit(object, objectBytes, side, param,
                              AudioVqeVoiceStageOutputs(param, side));
}

int32_t AudioVqeVoiceDrcStageSetParam(void* object, const AudioVqeVoiceParam* param,
                                      uint32_t side) {
  if (!DrcOn(param, side)) return 0;
  return AudioVqeVoiceDrcSetParam(static_cast<AudioVqeVoiceDrc*>(object), side, param,
                                  param->drcBlock);
}

// The objects exist only when the switch was on when the core was built; a
// record that switches the stage on later cannot give it memory, so the
// frame runs as with the stage off instead of failing every frame.
int32_t AudioVqeVoiceDrcStageApply(AudioVqeVoiceFrameContext* ctx, int32_t* const* frames) {
  void* object = ctx->state->module[kAudioVqeVoiceModDrc];
  if (object == nullptr) return 0;
  return AudioVqeVoiceDrcApply(static_cast<AudioVqeVoiceDrc*>(object), frames,
                               AudioVqeVoiceStageScratch(ctx, kAudioVqeVoiceDrcScratchBytes));
}

int32_t AudioVqeVoiceLimiterStageSize(const AudioVqeVoiceParam* param, uint32_t side,
                                      uint32_t* objectBytes, uint32_t* scratchBytes) {
  return AudioVqeVoiceLimiterGetSize(AudioVqeVoiceStageOutputs(param, side), LimiterOn(param, side),
                                     objectBytes, scratchBytes);
}

int32_t AudioVqeVoiceLimiterStageInit(void* object, uint32_t objectBytes,
                                      const AudioVqeVoiceParam* param, uint32_t side) {
  if (!LimiterOn(param, side)) return 0;
  return AudioVqeVoiceLimiterInit(object, objectBytes, side, param,
                                  AudioVqeVoiceStageOutputs(param, side));
}

int32_t AudioVqeVoiceLimiterStageSetParam(void* object, const AudioVqeVoiceParam* param,
                                          uint32_t side) {
  if (!LimiterOn(param, side)) return 0;
  return AudioVqeVoiceLimiterSetParam(static_cast<AudioVqeVoiceLimiter*>(object), side, param,
                                      param->limiterBlock);
}

int32_t AudioVqeVoiceLimiterStageApply(AudioVqeVoiceFrameContext* ctx, int32_t* const* frames,
                                       int16_t* const* outputs) {
  void* object = ctx->state->module[kAudioVqeVoiceModLimiter];
  if (object == nullptr) {
    for (int c = 0; c < ctx->state->outChNum; ++c) {
      for (uint32_t i = 0; i < ctx->state->frameLen; ++i) {
        const int32_t v = frames[c][i];
        outputs[c][i] = static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
      }
    }
    return 0;
  }
  return AudioVqeVoiceLimiterApply(
      static_cast<AudioVqeVoiceLimiter*>(object), frames, outputs,
      AudioVqeVoiceStageScratch(ctx, kAudioVqeVoiceLimiterScratchBytes));
}
