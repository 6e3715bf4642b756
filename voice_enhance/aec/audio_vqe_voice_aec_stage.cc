// The echo canceller's hooks in the core: object size and set-up, settings,
// and the frame step that binds the pipeline's records to the echo
// canceller's tables. The a-posteriori errors (after the residual echo
// suppression) go to the working record's microphone slots (what the later
// stages and the synthesis use), the a-priori errors to its echo-cancelled
// slots, microphone 0's time-domain linear output to the hop buffer.
#include <cstring>

#include "voice_enhance/aec/audio_vqe_voice_aec.h"
#include "voice_enhance/api/audio_vqe_voice_stages.h"

namespace {

constexpr uint32_t kTimeOutFloats = 256;

void CopyRawSpectra(AudioVqeVoiceFrameContext* ctx, int firstMic) {
  const AudioVqeVoiceState* st = ctx->state;
  const uint32_t bins = st->fftSize + 2;
  for (int i = firstMic; i < st->sw.procMicNum; ++i) {
    for (uint32_t b = 0; b < st->bands; ++b) {
      const int s = kAudioVqeVoiceMicSlot + 3 * i + static_cast<int>(b);
      std::memcpy(ctx->work->slot[s], ctx->raw->slot[s], bins * sizeof(float));
    }
  }
}

}  // namespace

int32_t AudioVqeVoiceAecStageSize(const AudioVqeVoiceParam* param, uint32_t side,
                                  uint32_t* objectBytes, uint32_t* scratchBytes) {
  const int32_t code = AudioVqeVoiceAecGetSize(param, objectBytes, scratchBytes, side);
  if (code == 0 && side == kAudioVqeVoiceAecSideUp) *scratchBytes += kTimeOutFloats * 4 + 64;
  return code;
}

int32_t AudioVqeVoiceAecStageInit(void* object, uint32_t objectBytes,
                                  const AudioVqeVoiceParam* param, uint32_t side) {
  uint32_t need = 0;
  uint32_t scratch = 0;
  if (side == kAudioVqeVoiceAecSideUp && param != nullptr &&
      AudioVqeVoiceAecGetSize(param, &need, &scratch, side) == 0 && objectBytes < need) {
    return -2;
  }
  return AudioVqeVoiceAecInit(object, param, side);
}

int32_t AudioVqeVoiceAecStageSetParam(void* object, const AudioVqeVoiceParam* param,
                                      uint32_t side) {
  return AudioVqeVoiceAecSetParam(object, param, param != nullptr ? &param->aec : nullptr, side);
}

int32_t AudioVqeVoiceAecStageApply(AudioVqeVoiceFrameContext* ctx, float zeroCrossingRate) {
  AudioVqeVoiceState* st = ctx->state;
  void* aec = st->module[kAudioVqeVoiceModAec];
  if (aec == nullptr || st->sw.procRefNum == 0) {
    // Nothing to cancel: the hop buffer carries the microphone's own hop.
    std::memcpy(ctx->work->hop, st->anaLine[0][0] + (st->window - st->hop), st->hop * sizeof(float));
    CopyRawSpectra(ctx, 0);
    return 0;
  }
  const OXE_VqeDataTransit* t = ctx->transit;
  const AudioVqeVoiceAecFrameInputs inputs{t->scenarioType, t->musicFlag, t->deviceType,
                                           zeroCrossingRate};
  AudioVqeVoiceAecSetFrameInputs(aec, &inputs);

  AudioVqeVoiceAecMicTable mic{};
  AudioVqeVoiceAecRefTable ref{};
  AudioVqeVoiceAecOutTable out{};
  const int bands = static_cast<int>(st->bands);
  mic.threeBand = bands == 3 ? 1 : 0;
  const int mics = st->sw.aecChNum;
  for (int i = 0; i < mics; ++i) {
    for (int b = 0; b < bands; ++b) mic.band[i][b] = ctx->raw->slot[kAudioVqeVoiceMicSlot + 3 * i + b];
  }
  for (int r = 0; r < st->sw.procRefNum; ++r) {
    for (int b = 0; b < bands; ++b) ref.time[r][b] = ctx->ref->time[3 * r + b];
    ref.spec[r] = ctx->ref->spec[3 * r];
  }
  const int outs = st->outChNum < mics ? st->outChNum : mics;
  for (int o = 0; o < outs; ++o) {
    out.post[o] = ctx->work->slot[kAudioVqeVoiceMicSlot + 3 * o];
    out.prio[o] = ctx->work->slot[kAudioVqeVoiceAecSlot + 3 * o];
    if (bands == 3) {
      out.upper[o][0] = ctx->work->slot[kAudioVqeVoiceMicSlot + 3 * o + 1];
      out.upper[o][1] = ctx->work->slot[kAudioVqeVoiceMicSlot + 3 * o + 2];
    }
  }
  uintptr_t at = (reinterpret_cast<uintptr_t>(ctx->stageScratch) + 15) & ~uintptr_t{15};
  const uintptr_t end = reinterpret_cast<uintptr_t>(ctx->stageScratch) + ctx->stageScratchBytes;
  if (at + kTimeOutFloats * 4 + kAudioVqeVoiceAecScratchBytes > end) return -26;
  out.timeOut = reinterpret_cast<float*>(at);
  std::memset(out.timeOut, 0, kTimeOutFloats * 4);
  void* scratch = reinterpret_cast<void*>(at + kTimeOutFloats * 4);
  const AudioVqeVoiceAecIo io{&mic, &out, &ref};
  const int32_t code = AudioVqeVoiceAecApply(aec, nullptr, &io, ctx->info, scratch);
  if (code != 0) return code;
  // Microphone 0's linear output in the time domain.
  std::memcpy(ctx->work->hop, out.timeOut, st->hop * sizeof(float));
  // Processed microphones without an output entry go on uncancelled.
  CopyRawSpectra(ctx, outs);
  return 0;
}
