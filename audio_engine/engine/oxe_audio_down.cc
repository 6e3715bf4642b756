// The render side of the processing chain: the playout gain, the far-end
// reference for the echo canceller, the playout meters and the conversion to
// the render device rate, once per 10 ms pull on the render thread.
#include <string.h>

#include <algorithm>

#include "audio_engine/engine/oxe_audio.h"
#include "audio_engine/engine/oxe_engine_links.h"
#include "audio_engine/engine/oxe_engine_run.h"
#include "audio_engine/engine/oxe_render_pull.h"
#include "audio_engine/utility/oxe_log.h"
#include "audio_engine/utility/oxe_resampler.h"

namespace {

constexpr int32_t kRenderSamples = OXE_AUDIO_RENDER_BYTES / 2;
constexpr uint32_t kMaxResampleIn = 960;
constexpr int32_t kPlayChannels = 1;
constexpr int32_t kHookSpeakerOut = 2;
constexpr int32_t kVqmPointSpeaker = 4;
constexpr int32_t kVqmPlayedFrame = 1;
constexpr int32_t kVqmFrameMs = 10;

#define DOWN_LOG(level, ...) OXE_LOG(OXE_LOG_AUDEV, (level), __VA_ARGS__)

// Used only under the down lock.
int16_t g_working[kRenderSamples];

}  // namespace

// Rates are settled first under hUpdateReSample. The rest runs under the down lock: copy to
// g_working, application callback, gain, echo reference, meters, then conversion to the device
// rate. The caller's input samples are left as they were.
void OXE_Audio_VQEDown(OXE_AudioFrame* in, OXE_AudioFrame* out) {
  OXE_Audio* audio = OXE_Audio_Get();
  if (audio == nullptr || in == nullptr || out == nullptr || in->psData == nullptr ||
      out->psData == nullptr) {
    return;
  }
  const OXE_EngineLinks* links = OXE_EngineLinks_Get();
  // Locks are taken in the order hUpdateReSample, hCriticalUp, hCriticalDown. OXE_Audio_VQEUp
  // takes them in the same order, so the render and capture sides cannot deadlock on each other.
  OXE_OS_CriticalSection_Enter(audio->hUpdateReSample);
  const uint32_t renderRate = audio->uiPlayRate.load();
  out->iSampleRate = static_cast<int32_t>(renderRate);
  if (static_cast<uint32_t>(in->iSampleRate) != audio->uiProcRate.load()) {
    DOWN_LOG(OXE_LOG_INFO, "OXE_Audio_VQEDown update proc freq, frame(%d), proc(%d), play(%d)",
             in->iSampleRate, audio->uiProcRate.load(), renderRate);
    audio->uiProcRate.store(static_cast<uint32_t>(in->iSampleRate));
    // The rebuild replaces handles that both directions use, so neither may be inside its chain
    // while it happens.
    OXE_OS_CriticalSection_Enter(audio->hCriticalUp);
    OXE_OS_CriticalSection_Enter(audio->hCriticalDown);
    OXE_Audio_UpdateProcFreqHandles(audio);
    OXE_OS_CriticalSection_Leave(audio->hCriticalDown);
    OXE_OS_CriticalSection_Leave(audio->hCriticalUp);
  }
  OXE_OS_CriticalSection_Leave(audio->hUpdateReSample);

  OXE_OS_CriticalSection_Enter(audio->hCriticalDown);
  audio->uiProcRate.store(static_cast<uint32_t>(in->iSampleRate));
  const int32_t procRate = in->iSampleRate;
  // The length is held between 0 and the size of g_working, so a negative or oversized iLength
  // cannot overrun the copy.
  const int32_t inBytes = std::max(0, std::min(in->iLength, OXE_AUDIO_RENDER_BYTES));
  memcpy(g_working, in->psData, static_cast<size_t>(inBytes));
  OXE_AudioFrame working;
  memset(&working, 0, sizeof(working));
  working.psData = g_working;
  working.iLength = inBytes;
  working.iSampleRate = procRate;
  working.iBitsPerSample = 16;
  working.iChannels = kPlayChannels;
  OXE_EngineRun_CallPlayData(0, &working);

  // One 10 ms frame: at 48000 Hz this is 480 samples and 960 bytes.
  const int32_t n = std::min(procRate / 100 * kPlayChannels, kRenderSamples);
  const int32_t bytes = 2 * n;
  float used = audio->fPlayGain.load();
  // The last gain goes in beside the new one and moves on only when the call succeeds, so after a
  // failure the next frame still starts from the gain last applied.
  if (OXE_PCM_ApplyGain(g_working, n, &used, used, audio->fLastPlayGain) == 0) {
    audio->fLastPlayGain = used;
  }
  // The reference is taken after the callback and the gain, so it follows the level that is really
  // played. It is still at the processing rate, the rate at which OXE_Audio_VQEUp reads it back.
  if (audio->pstClkComp != nullptr && audio->bIsRichMeida.load() == 0) {
    OXE_ClkComp_Apply(audio->pstClkComp, OXE_CLK_MODE_WRITE, g_working, static_cast<uint32_t>(n));
  } else {
    DOWN_LOG(OXE_LOG_DETAIL, "no ref bIsRichMeida: [%d]", audio->bIsRichMeida.load());
  }
  OXE_PCM_CalcLevel(g_working, &audio->stPlayLevel, n);
  PCM_EnergyNorm(g_working, &audio->stPlayEnergy, bytes / 2);
  if (audio->ucDownVqm.load() != 0) {
    links->pfnVqmCalcPcmLevel(g_working, bytes, procRate, kVqmPointSpeaker);
  }
  // The whole render buffer is cleared, whatever the frame length, so out->psData must have room
  // for OXE_AUDIO_RENDER_BYTES. If the conversion below gives up, silence goes out.
  memset(out->psData, 0, OXE_AUDIO_RENDER_BYTES);
  out->iChannels = kPlayChannels;
  // A fiftieth of the rate is 10 ms in bytes, two for each sample: 48000 / 50 = 960 bytes, or 480
  // samples.
  out->iLength = std::min(kPlayChannels * static_cast<int32_t>(renderRate) / 50, OXE_AUDIO_RENDER_BYTES);
  out->iSampleRate = static_cast<int32_t>(renderRate);
  out->iBitsPerSample = 16;
  out->iFrameStamp = in->iFrameStamp;
  if (renderRate == static_cast<uint32_t>(procRate)) {
    memcpy(out->psData, g_working, static_cast<size_t>(bytes));
  } else {
    OXE_Audio_PlayData_Resample(g_working, out->psData, static_cast<uint32_t>(n),
                                static_cast<uint32_t>(out->iLength / 2));
  }
  links->pfnADHookTrace(0, kHookSpeakerOut, out->psData,
                        kPlayChannels * static_cast<int32_t>(renderRate) / 100,
                        static_cast<int32_t>(renderRate), kPlayChannels);
  OXE_OS_CriticalSection_Leave(audio->hCriticalDown);
  // Counted after the down lock is released, which keeps this call out of the locked time.
  links->pfnVqmDiagnosesCount(0, kVqmPlayedFrame, kVqmFrameMs);
}

// The input and output sizes were fixed when the resampler was made. `samples` therefore serves
// only as a bound check, and a refused call leaves `out` untouched.
void OXE_Audio_PlayData_Resample(const int16_t* in, int16_t* out, uint32_t samples,
                                 uint32_t /*outSamples*/) {
  if (samples > kMaxResampleIn) {
    DOWN_LOG(OXE_LOG_ERR, "uiSampleNum=%u invalid", samples);
    return;
  }
  OXE_Audio* audio = OXE_Audio_Get();
  if (audio != nullptr && audio->apPlayResampler[0] != nullptr && kPlayChannels == 1) {
    pcm_resample_apply(in, out, audio->apPlayResampler[0]);
    return;
  }
  DOWN_LOG(OXE_LOG_ERR, "pAudioMutilOutResample or playChannels=%u invalid",
           static_cast<uint32_t>(kPlayChannels));
}
