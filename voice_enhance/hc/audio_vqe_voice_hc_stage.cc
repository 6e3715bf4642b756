// The core's hooks of the howling control: the howling object with its two
// networks is reserved in the up core, initialised with it, loaded when the
// AI howling blocks arrive (and again whenever a record is applied while
// they are in place), run at step 12 on the microphone spectrum and at step
// 20 on the outgoing signal.
#include "voice_enhance/api/audio_vqe_voice_stages.h"
#include "voice_enhance/hc/audio_vqe_voice_hc_api.h"
#include "voice_enhance/hc/audio_vqe_voice_hc_setup.h"

int32_t AudioVqeVoiceHowlingStageSize(const AudioVqeVoiceParam* param, uint32_t side,
                                      uint32_t* objectBytes, uint32_t* scratchBytes) {
  *objectBytes = 0;
  *scratchBytes = 0;
  if (side != kAudioVqeVoiceSideUp) return 0;
  return AudioVoiceVqeHdGetSize(param, objectBytes, scratchBytes);
}

int32_t AudioVqeVoiceHowlingStageInit(void* object, uint32_t objectBytes,
                                      const AudioVqeVoiceParam* param, uint32_t side) {
  if (side != kAudioVqeVoiceSideUp) return 0;
  return AudioVoiceVqeHdInit(object, objectBytes, param);
}

int32_t AudioVqeVoiceHowlingStageSetParam(void* object, const AudioVqeVoiceParam* param,
                                          uint32_t side) {
  if (side != kAudioVqeVoiceSideUp) return 0;
  return AudioVoiceVqeHdSetParam(object, param, param->howlingBlock[0], param->howlingBlock[1]);
}

int32_t AudioVqeVoiceHowlingStageApply(AudioVqeVoiceFrameContext* ctx) {
  AudioVqeVoiceState* st = ctx->state;
  void* object = st->module[kAudioVqeVoiceModHowling];
  if (object == nullptr) return 0;
  // The mask lands in the working record's 512-float buffer.
  return AudioVoiceVqeHdApply(object, ctx->work->slot[kAudioVqeVoiceMicSlot], st->fftSize,
                              &ctx->work->howlingFlag, ctx->work->buf512, 0,
                              static_cast<float*>(AudioVqeVoiceStageScratch(ctx, kHdScratchBytes)));
}

bool AudioVqeVoiceHowlingStageLevelInfo(AudioVqeVoiceFrameContext* ctx, uint32_t* sampleRate,
                                        uint32_t* binsPerBand, float* windowLength,
                                        float** smoothedLevel) {
  void* object = ctx->state->module[kAudioVqeVoiceModHowling];
  if (object == nullptr) return false;
  AudioVoiceVqeHdState* hd = AudioVoiceVqeHdStateOf(object);
  if (hd->magic != kHdMagic) return false;
  *sampleRate = hd->rate;
  *binsPerBand = hd->k;
  *windowLength = static_cast<float>(hd->w);
  *smoothedLevel = &hd->procLevel;
  return true;
}

int32_t AudioVqeVoiceHowlingStageOutput(AudioVqeVoiceFrameContext* ctx) {
  AudioVqeVoiceState* st = ctx->state;
  void* object = st->module[kAudioVqeVoiceModHowling];
  if (object == nullptr) return 0;
  return AudioVoiceVqeHdOutput(object, ctx->transit->channel[OXE_VQE_OUTPUT_BASE], st->frameLen,
                               st->hop,
                               static_cast<float*>(AudioVqeVoiceStageScratch(ctx, kHdScratchBytes)));
}

int32_t AudioVqeVoiceHowlingStageModelInit(AudioVqeVoiceState* state,
                                           const AudioVqeVoiceParam* param, const void* block1,
                                           const void* block2) {
  void* object = state->module[kAudioVqeVoiceModHowling];
  if (object == nullptr) return kHdNullObject - kHdStateBase;
  return AudioVoiceVqeHdSetParam(object, param, block1, block2);
}
