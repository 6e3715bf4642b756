// The core's hooks of the PMWF stage: its object in the up and down cores,
// the mode selection's inputs, the VAD (every frame) and the noise
// reduction (step 15 of the frame).
#include "voice_enhance/api/audio_vqe_voice_stages.h"
#include "voice_enhance/pmwf/audio_vqe_voice_pmwf.h"

int32_t AudioVqeVoicePmwfStageSize(const AudioVqeVoiceParam* param, uint32_t side,
                                   uint32_t* objectBytes, uint32_t* scratchBytes) {
  const int32_t code = AudioVqeVoicePmwfGetSize(param, objectBytes, scratchBytes, side);
  if (code == 0 && scratchBytes != nullptr) {
    // The stage's own per-frame work sits in the stage scratch.
    const uint32_t n = side == kAudioVqeVoiceSideUp ? param->upFftSize : param->downFftSize;
    *scratchBytes = AudioVqeVoicePmwfScratchNeed(n);
  }
  return code;
}

int32_t AudioVqeVoicePmwfStageInit(void* object, uint32_t, const AudioVqeVoiceParam* param,
                                   uint32_t side) {
  return AudioVqeVoicePmwfInit(object, param, side);
}

int32_t AudioVqeVoicePmwfStageSetParam(void* object, const AudioVqeVoiceParam* param,
                                       uint32_t side) {
  return AudioVqeVoicePmwfSetParam(object, param, param != nullptr ? param->pmwfBlock : nullptr,
                                   side);
}

void AudioVqeVoiceModeStageInputs(AudioVqeVoiceFrameContext* ctx) {
  void* pmwf = ctx->state->module[kAudioVqeVoiceModPmwf];
  if (pmwf != nullptr) {
    AudioVqeVoicePmwfSetInputs(pmwf, ctx->transit->scenarioType,
                               static_cast<int32_t>(ctx->transit->recordFreq));
  }
}

void AudioVqeVoiceVadStageApply(AudioVqeVoiceFrameContext* ctx) {
  void* pmwf = ctx->state->module[kAudioVqeVoiceModPmwf];
  void* scratch = AudioVqeVoiceStageScratch(ctx, AudioVqeVoicePmwfScratchNeed(ctx->state->fftSize));
  if (pmwf == nullptr || scratch == nullptr) return;
  AudioVqeVoiceVad(pmwf, ctx->work, ctx->switches->spectrumSet, scratch);
}

int32_t AudioVqeVoicePmwfStageApply(AudioVqeVoiceFrameContext* ctx) {
  const AudioVqeVoiceState* st = ctx->state;
  // The echo canceller publishes its echo flag in the frame information.
  const int32_t echo = st->sw.aec == 1 && ctx->info->aecStatus[2] != 0 ? 1 : 0;
  const AudioVqeVoicePmwfFrame frame{ctx->work, ctx->switches->spectrumSet,
                                     ctx->switches->procMics, ctx->switches->ainr, echo};
  return AudioVqeVoicePmwfApply(st->module[kAudioVqeVoiceModPmwf], &frame, ctx->info,
                                ctx->stageScratch, ctx->stageScratchBytes);
}
