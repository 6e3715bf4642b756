#include "voice_enhance/api/audio_vqe_voice_output.h"

#include "voice_enhance/kernels/audio_vqe_voice_kernel_table.h"

int32_t AudioVqeVoiceOutputApply(AudioVqeVoiceFrameContext* ctx, int32_t* const* frames32) {
  AudioVqeVoiceState* st = ctx->state;
  const AudioVqeVoiceBandKernelTable& k = AudioVqeVoiceKernels().band;
  const uint32_t frame = st->frameLen;
  if (st->sw.olc == 1 || ctx->work->olcTrigger == 1) {
    const int32_t code = AudioVqeVoiceOlcStageApply(ctx);
    if (code != 0) return code - 350;
  }
  for (int c = 0; c < st->outChNum; ++c) {
    k.floatToInt32(ctx->work->slot[kAudioVqeVoiceOutSlot + 3 * c], frames32[c], frame);
  }
  if (st->sw.drc == 1) {
    const int32_t code = AudioVqeVoiceDrcStageApply(ctx, frames32);
    if (code != 0) return code - 650;
  }
  int16_t* outputs[kAudioVqeVoiceMaxOutputs] = {};
  for (int c = 0; c < st->outChNum; ++c) {
    outputs[c] = ctx->transit->channel[OXE_VQE_OUTPUT_BASE + c];
  }
  if (st->sw.limiter == 1) {
    const int32_t code = AudioVqeVoiceLimiterStageApply(ctx, frames32, outputs);
    if (code != 0) return code - 800;
  } else {
    for (int c = 0; c < st->outChNum; ++c) k.int32ToInt16Sat(frames32[c], outputs[c], frame);
  }
  // Output volume in percent; above 100 the result saturates instead of
  // wrapping.
  const int32_t volume = st->param.outputVolume;
  if (volume != 100) {
    for (int c = 0; c < st->outChNum; ++c) {
      int16_t* out = outputs[c];
      for (uint32_t i = 0; i < frame; ++i) {
        int32_t v = out[i] * volume / 100;
        v = v > 32767 ? 32767 : (v < -32768 ? -32768 : v);
        out[i] = static_cast<int16_t>(v);
      }
    }
  }
  return 0;
}
