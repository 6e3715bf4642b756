/*
 * Turns each output channel's float frame into 16-bit samples, in place in the transit buffers.
 * Level control runs first on the floats, range control then works on the shared 32-bit scratch,
 * and volume comes last on the finished samples. A nonzero stage code returns at once, skipping
 * every later step.
 */
#include "voice_enhance/api/audio_vqe_voice_output.h"

#include "voice_enhance/api/audio_vqe_voice_codes.h"
#include "voice_enhance/kernels/audio_vqe_voice_kernel_table.h"
#include "voice_enhance/olc/audio_vqe_voice_agc.h"
#include "voice_enhance/schedule/oxe_vqe_log.h"

namespace {

constexpr uint32_t kReportInterval = 20;

// Output volume in percent; above 100 the result saturates instead of
// wrapping.
void ApplyVolume(int16_t* out, uint32_t frame, int32_t volume) {
  for (uint32_t i = 0; i < frame; ++i) {
    // The product fits 32 bits since the volume comes from a byte: at most 32768 * 255. At volume
    // 150, 30000 becomes 45000 and is clamped to 32767.
    int32_t v = out[i] * volume / 100;
    v = v > 32767 ? 32767 : (v < -32768 ? -32768 : v);
    out[i] = static_cast<int16_t>(v);
  }
}

}  // namespace

int32_t AudioVqeVoiceOutputApply(AudioVqeVoiceFrameContext* ctx, int32_t* const* frames32) {
  AudioVqeVoiceState* st = ctx->state;
  const AudioVqeVoiceBandKernelTable& k = AudioVqeVoiceKernels().band;
  const uint32_t frame = st->frameLen;
  const int channels = st->outChNum;
  if (st->sw.olc == 1 || ctx->work->olcTrigger == 1) {
    const int32_t code = AudioVqeVoiceOlcStageApply(ctx);
    if (code != 0) return code - kAudioVqeVoiceOlcBase;
    // The switch alone runs level control without reporting; only the trigger adds the report, on
    // frame counts 0, 20, 40.
    if (ctx->work->olcTrigger == 1 && st->frameCounter % kReportInterval == 0) {
      AudioVqeVoiceAgcReport report;
      AudioVqeVoiceAgcFillReport(
          static_cast<const AudioVqeVoiceAgc*>(st->module[kAudioVqeVoiceModOlc]), &report);
      // The report lives on this stack, so its pointer is dead once this block ends.
      AudioVqeVoiceNotify(OXE_VQE_NOTIFY_AGC_REPORT, &report);
    }
  }
  // The stages take one entry per channel of their objects, which may hold
  // more channels than this frame carries; those stay null.
  int32_t* ints[8] = {};
  int16_t* outputs[8] = {};
  for (int c = 0; c < channels; ++c) {
    ints[c] = frames32[c];
    outputs[c] = ctx->transit->channel[OXE_VQE_OUTPUT_BASE + c];
    // Output slots lie three apart: channel 2 reads the base slot plus 6.
    k.floatToInt32(ctx->work->slot[kAudioVqeVoiceOutSlot + 3 * c], ints[c], frame);
  }
  if (st->sw.drc == 1) {
    const int32_t code = AudioVqeVoiceDrcStageApply(ctx, ints);
    if (code != 0) return code - kAudioVqeVoiceDrcBase;
  }
  if (st->sw.limiter == 1) {
    const int32_t code = AudioVqeVoiceLimiterStageApply(ctx, ints, outputs);
    if (code != 0) return code - kAudioVqeVoiceLimiterBase;
  } else {
    for (int c = 0; c < channels; ++c) k.int32ToInt16Sat(ints[c], outputs[c], frame);
  }
  const int32_t volume = st->param.outputVolume;
  if (volume != 100) {
    for (int c = 0; c < channels; ++c) ApplyVolume(outputs[c], frame, volume);
  }
  return 0;
}
