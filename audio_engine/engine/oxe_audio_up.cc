// The capture side of the processing chain: one 10 ms microphone frame per
// call on "VARN_Process", background music fed by the application, and the
// audio data callbacks.
#include <string.h>

#include <algorithm>

#include "audio_engine/conference/oxe_conference.h"
#include "audio_engine/device/oxe_audio_device.h"
#include "audio_engine/engine/oxe_audio.h"
#include "audio_engine/engine/oxe_audio_internal.h"
#include "audio_engine/engine/oxe_engine_links.h"
#include "audio_engine/engine/oxe_engine_run.h"
#include "audio_engine/utility/oxe_delay_monitor.h"
#include "audio_engine/utility/oxe_log.h"
#include "audio_engine/utility/oxe_resampler.h"
#include "audio_engine/vqm/oxe_howling_detect.h"
#include "audio_engine/vqm/oxe_voice_detect.h"

namespace {

constexpr int32_t kFrameSamples = OXE_AUDIO_FRAME_BYTES / 2;
constexpr int32_t kCallbackBytes = 1920;
constexpr int32_t kCallbackFloats = 480;
constexpr int32_t kHookMicIn = 1;
constexpr int32_t kHookAecRef = 3;
constexpr int32_t kHookAecIn = 4;
constexpr int32_t kHookAecOut = 5;
constexpr int32_t kHookBgmIn = 27;
constexpr int32_t kHookAfterMix = 28;
constexpr int32_t kVqmPointMic = 1;
constexpr int32_t kVqmCapturedFrame = 0;
constexpr int32_t kUpVqmFrameMs = 10;
// Maps 16-bit samples to floats from -1.0 up to just under 1.0: -32768 becomes -1.0 and 16384
// becomes 0.5.
constexpr float kFloatScale = 1.0f / 32768.0f;

#define UP_LOG(level, ...) OXE_LOG(OXE_LOG_AUDEV, (level), __VA_ARGS__)

// Background-music state, under the background-music lock.
OXE_OS_CriticalSection* g_bgmLock = nullptr;
// Decides whether fed music is used at all. It changes in the same hold of the lock as the music
// pool is made or destroyed, so a set flag seen under the lock means the pool exists.
uint8_t g_remix = 0;
// The rate pair that g_bgmResampler was made for. OXE_Audio_PutBgmCaptureData compares each frame
// with it; equal rates go with a null resampler.
int32_t g_bgmInRate = 0;
int32_t g_bgmTargetRate = 0;
void* g_bgmResampler = nullptr;

// Describes one 10 ms mono frame, so `data` must hold rate / 100 samples.
void Trace(int32_t point, const int16_t* data, int32_t rate) {
  OXE_EngineLinks_Get()->pfnADHookTrace(0, point, data, rate / 100, rate, 1);
}

// All of these must hold at once for a frame to be enhanced. A frame marked ucProcessed, such as
// music travelling alone, is left out, as is all audio while bIsRichMeida is set, when no echo
// reference is written either.
bool EnhancementRuns(const OXE_Audio* audio, const OXE_AudioFrame* in) {
  return audio->uiVqeVersion.load() != 0 && audio->tUpVqeDisable.load() == 0 &&
         audio->ucEncoding.load() == 1 && audio->ucNeon == 1 && audio->bIsRichMeida.load() == 0 &&
         OXE_EngineRun_AnyChannelCaptures() != 0 && in->ucProcessed == 0;
}

// Mixes one queued music frame into the output (step 17).
void RemixMusic(OXE_AudioFrame* out, int16_t* music, int16_t* mixed) {
  memset(music, 0, OXE_AUDIO_FRAME_BYTES);
  memset(mixed, 0, OXE_AUDIO_FRAME_BYTES);
  OXE_OS_CriticalSection_Enter(g_bgmLock);
  if (g_remix == 0) {
    OXE_OS_CriticalSection_Leave(g_bgmLock);
    return;
  }
  OXE_AudioFrame record;
  memset(&record, 0, sizeof(record));
  record.psData = music;
  // The queue is read under the lock because OXE_Audio_StopBgmRemix destroys the pool under it.
  // The mixing afterwards touches only the frame's own buffers and needs no lock.
  const bool got = OXE_AudDev_GetBgmCapData(&record, OXE_AUDIO_FRAME_BYTES) == 0;
  OXE_OS_CriticalSection_Leave(g_bgmLock);
  if (!got) return;
  const int32_t samples = std::min(out->iLength / 2, kFrameSamples);
  const int16_t* inputs[2] = {out->psData, music};
  OXE_PCM_Mix(samples, inputs, mixed, 2);
  if (OXE_OS_MemCpy(out->psData, OXE_AUDIO_FRAME_BYTES, mixed, static_cast<size_t>(samples) * 2) != 0) {
    UP_LOG(OXE_LOG_DETAIL, "memcpy_s err");
  }
  Trace(kHookAfterMix, out->psData, out->iSampleRate);
}

}  // namespace

namespace oxe_engine {

void OXE_Audio_BgmLockCreate(void) {
  // An existing lock is kept, so creating the chain again does not replace a lock that others may
  // hold.
  if (g_bgmLock == nullptr) g_bgmLock = OXE_OS_CriticalSection_Create();
}

void OXE_Audio_BgmLockDestroy(void) {
  // The stop has to come first, because it takes the lock that the next line destroys.
  OXE_Audio_StopBgmRemix();
  OXE_OS_CriticalSection_Destroy(g_bgmLock);
  g_bgmLock = nullptr;
}

}  // namespace oxe_engine

// Tells OXE_Audio_PutBgmCaptureData that microphone frames are flowing, so music may wait in the
// queue to be mixed into them. That function clears the flag when the queue refuses a frame.
void OXE_Audio_MarkMicFrame(void) {
  OXE_Audio* audio = OXE_Audio_Get();
  if (audio != nullptr) audio->ucMicFrame.store(1);
}

// Settles the rates, resamples the microphone to the conference rate, fetches the echo reference,
// enhances, applies the gain, then mixes in music. The up lock is held from the resampling to the
// howling check, so no handle used here can be rebuilt midway.
void OXE_Audio_VQEUp(OXE_AudioFrame* in, OXE_AudioFrame* out) {
  OXE_Audio* audio = OXE_Audio_Get();
  if (audio == nullptr || in == nullptr || out == nullptr || in->psData == nullptr ||
      out->psData == nullptr) {
    return;
  }
  int32_t confRate = OXE_AUDIO_PROC_RATE_DEFAULT;
  OXE_Conf_GetMixFreq(&confRate);
  OXE_OS_CriticalSection_Enter(audio->hUpdateReSample);
  // A change of either rate forces the rebuild: the capture resampler depends on both, the other
  // handles on the processing rate.
  if (static_cast<uint32_t>(confRate) != audio->uiProcRate.load() ||
      static_cast<uint32_t>(in->iSampleRate) != audio->uiRecAudioRate.load()) {
    UP_LOG(OXE_LOG_INFO,
           "OXE_Audio_VQEUp uiConfMaxFreq:%d,g_pstAudio->uiProcRate:%d,pstFrame->iFrequency:%d,g_pstAudio->uiRecAudioRate:%d",
           confRate, audio->uiProcRate.load(), in->iSampleRate, audio->uiRecAudioRate.load());
    audio->uiProcRate.store(static_cast<uint32_t>(confRate));
    audio->uiRecAudioRate.store(static_cast<uint32_t>(in->iSampleRate));
    OXE_OS_CriticalSection_Enter(audio->hCriticalUp);
    OXE_OS_CriticalSection_Enter(audio->hCriticalDown);
    OXE_Audio_UpdateProcFreqHandles(audio);
    OXE_OS_CriticalSection_Leave(audio->hCriticalDown);
    OXE_OS_CriticalSection_Leave(audio->hCriticalUp);
  }
  // The up lock is taken before hUpdateReSample is released. With a gap between them, the render
  // side could rebuild the handles for another rate before this frame used them.
  OXE_OS_CriticalSection_Enter(audio->hCriticalUp);
  audio->uiProcRate.store(static_cast<uint32_t>(confRate));
  OXE_OS_CriticalSection_Leave(audio->hUpdateReSample);

  const int32_t captureRate = in->iSampleRate;
  Trace(kHookMicIn, in->psData, captureRate);
  // The raw callback sees the frame at the capture rate, before resampling, enhancement or gain.
  OXE_Audio_DataCallBackProc(OXE_AUDIO_DATA_RAW, in);

  // The local rate is used from here on, because the render side can store a new uiProcRate while
  // this frame is under way.
  const int32_t rate = confRate;
  const int32_t n = std::min(rate / 100, kFrameSamples);
  int16_t mic[kFrameSamples] = {0};
  int16_t enhanced[kFrameSamples] = {0};
  int16_t reference[kFrameSamples] = {0};
  int16_t music[kFrameSamples] = {0};
  int16_t mixed[kFrameSamples] = {0};
  // With no resampler and unequal rates nothing is copied, and the zeroed `mic` goes on as a
  // silent frame.
  if (audio->pCaptureResampler != nullptr) {
    pcm_resample_apply(in->psData, mic, audio->pCaptureResampler);
  } else if (captureRate == rate) {
    memcpy(mic, in->psData, static_cast<size_t>(n) * 2);
  }
  if (audio->ucUpVqm.load() != 0) {
    OXE_EngineLinks_Get()->pfnVqmCalcPcmLevel(mic, 2 * n, rate, kVqmPointMic);
  }
  // The same condition guards the write in OXE_Audio_VQEDown, so both sides stop together. The
  // reference then stays all zeros.
  if (audio->pstClkComp != nullptr && audio->bIsRichMeida.load() == 0) {
    OXE_ClkComp_Apply(audio->pstClkComp, OXE_CLK_MODE_READ, reference, static_cast<uint32_t>(n));
  }
  Trace(kHookAecRef, reference, rate);
  Trace(kHookAecIn, mic, rate);
  QZ_VQE_ApplyBuffers buffers;
  memset(&buffers, 0, sizeof(buffers));
  buffers.micInBuff = enhanced;
  buffers.micInBytes = OXE_AUDIO_FRAME_BYTES;
  buffers.refInBuff = reference;
  buffers.refInBytes = OXE_AUDIO_FRAME_BYTES;
  // Only the engine's own capture device has a rate to ask for. With external capture the last
  // known record rate stays in force.
  if (OXE_AudDev_IsExtCapture() == 0) {
    uint32_t deviceRate = 0;
    if (OXE_AudDev_GetCapDevFreq(&deviceRate) != 0) {
      UP_LOG(OXE_LOG_ERR, "OXE_AudDev_GetDevFreq ERROR");
      // This early way out must give back the up lock itself. Nothing has been written to `out`
      // yet.
      OXE_OS_CriticalSection_Leave(audio->hCriticalUp);
      return;
    }
    // The enhancement is told only when the device rate changes, which spares taking both VQE
    // locks on every frame.
    if (deviceRate != audio->uiRecordRate) {
      audio->uiRecordRate = deviceRate;
      oxe_engine::VqeLock hold(audio);
      QZ_VQE_SetRecordFreq(audio->pstVqeHandle, deviceRate);
    }
  }
  // The enhancement works on this copy. When it does not run, the copy carries the plain
  // microphone samples through the rest of the chain.
  memcpy(enhanced, mic, static_cast<size_t>(n) * 2);
  if (EnhancementRuns(audio, in)) {
    oxe_engine::VqeLock hold(audio);
    // The handle is tested only once the VQE locks are held, so it cannot go away between the test
    // and the call.
    if (audio->pstVqeHandle != nullptr) {
      const int32_t result = QZ_VQE_Apply(audio->pstVqeHandle, &buffers);
      if (result != 0) UP_LOG(OXE_LOG_ERR, ". OXE_Audio_VQEUp, QZ_VQE_Apply, err = %d", result);
    }
  }
  Trace(kHookAecOut, enhanced, rate);
  VoiceDetect(enhanced, static_cast<uint32_t>(n), static_cast<uint32_t>(rate));
  memcpy(out->psData, enhanced, static_cast<size_t>(n) * 2);
  out->iLength = 2 * n;
  out->iSampleRate = rate;
  out->iBitsPerSample = 16;
  out->iChannels = 1;
  out->iTimeStamp = in->iTimeStamp;
  out->iInterval = in->iInterval;
  if (OXE_DelayMonitor_IsOn() != 0 && captureRate != 0) {
    // Moves the stamp from the capture rate to the processing rate: 4800 at 48000 Hz becomes 1600
    // at 16000 Hz. The double keeps the product from overflowing 32 bits.
    out->iFrameStamp = static_cast<int32_t>(static_cast<double>(in->iFrameStamp) / captureRate * rate);
  }
  // Measured before the gain, so the capture level does not move with the microphone gain setting.
  OXE_PCM_CalcLevel(out->psData, &audio->stCaptureLevel, n);
  if (in->ucProcessed == 0) {
    float used = audio->fMicGain.load();
    if (OXE_PCM_ApplyGain(out->psData, n, &used, used, audio->fLastMicGain) == 0) {
      audio->fLastMicGain = used;
    }
  }
  // The application gets the voice after the gain but before music is mixed in, so the processed
  // data never holds the queued music.
  OXE_Audio_DataCallBackProc(OXE_AUDIO_DATA_PROCESSED, out);
  // A frame that is itself music skips the mix, as it skipped the gain and the enhancement.
  if (in->ucProcessed == 0) {
    RemixMusic(out, music, mixed);
  }
  HowlingUpDetect(out);
  OXE_OS_CriticalSection_Leave(audio->hCriticalUp);
  OXE_EngineLinks_Get()->pfnVqmDiagnosesCount(0, kVqmCapturedFrame, kUpVqmFrameMs);
}

// Brings one 10 ms music frame to the conference rate, then routes it: into the queue that
// RemixMusic empties while microphone frames flow, otherwise straight to the engine. With remixing
// off, the frame only passes through voice detection.
int32_t OXE_Audio_PutBgmCaptureData(OXE_AudioFrame* frame) {
  if (frame == nullptr || frame->psData == nullptr) return -1;
  // Only the record is copied. Its samples stay the caller's until the resampler's output replaces
  // them.
  OXE_AudioFrame local = *frame;
  int32_t target = OXE_AUDIO_PROC_RATE_DEFAULT;
  OXE_Conf_GetMixFreq(&target);
  int16_t converted[kFrameSamples] = {0};
  OXE_OS_CriticalSection_Enter(g_bgmLock);
  // The resampler is remade only when a rate changes. Going from 48000 to 16000 Hz it takes 480
  // samples and gives 160; for equal rates it stays null and the samples pass as they are.
  if (frame->iSampleRate != g_bgmInRate || target != g_bgmTargetRate) {
    g_bgmInRate = frame->iSampleRate;
    g_bgmTargetRate = target;
    pcm_resample_close(g_bgmResampler);
    g_bgmResampler = nullptr;
    if (g_bgmInRate != g_bgmTargetRate) {
      const int32_t result = pcm_resample_create(g_bgmInRate, g_bgmTargetRate, g_bgmInRate / 100,
                                                 g_bgmTargetRate / 100, &g_bgmResampler);
      if (result != 0) {
        g_bgmResampler = nullptr;
        UP_LOG(OXE_LOG_DETAIL, "[BGM]create resample handle failed. ret %d", result);
      }
    }
  }
  if (g_bgmResampler != nullptr) {
    const int32_t result = pcm_resample_apply(frame->psData, converted, g_bgmResampler);
    if (result != 0) {
      UP_LOG(OXE_LOG_ERR, "pcm_resample_apply failed iRet = %d", result);
    } else {
      local.psData = converted;
      local.iBitsPerSample = 16;
      local.iChannels = 1;
      local.iSampleRate = target;
      local.iLength = 2 * target / 100;
    }
  }
  // Detection runs without the lock, so it does not hold up RemixMusic on the capture side.
  // `converted` is on this call's stack and stays valid meanwhile.
  OXE_OS_CriticalSection_Leave(g_bgmLock);
  BGMVoiceDetect(local.psData, static_cast<uint32_t>(local.iSampleRate / 100),
                 static_cast<uint32_t>(local.iSampleRate));
  OXE_OS_CriticalSection_Enter(g_bgmLock);
  if (g_remix != 0) {
    OXE_Audio* audio = OXE_Audio_Get();
    if (audio != nullptr && audio->ucMicFrame.load() != 0) {
      // A refused frame is taken as a sign that nobody empties the queue. Clearing the flag sends
      // the next music frame down the other branch, unless OXE_Audio_MarkMicFrame sets it again
      // first.
      if (OXE_AudDev_PutBgmCapData(&local) != 0) audio->ucMicFrame.store(0);
      Trace(kHookBgmIn, local.psData, local.iSampleRate);
    } else {
      // No microphone frames flow: music travels alone through the capture
      // chain, queued frames first.
      frame->ucProcessed = 1;
      // The mark makes OXE_Audio_VQEUp pass the music without enhancement, microphone gain or a
      // second mix.
      local.ucProcessed = 1;
      int16_t queued[kFrameSamples];
      memset(queued, 0, sizeof(queued));
      OXE_AudioFrame record;
      memset(&record, 0, sizeof(record));
      record.psData = queued;
      // Empties the queue until it reports no frame, so music queued earlier goes out before the
      // current frame.
      while (OXE_AudDev_GetBgmCapData(&record, OXE_AUDIO_FRAME_BYTES) == 0) {
        record.ucProcessed = 1;
        OXE_EngineRun_PutFrame(&record);
      }
      OXE_EngineRun_PutFrame(&local);
    }
  }
  OXE_OS_CriticalSection_Leave(g_bgmLock);
  return 0;
}

void OXE_Audio_StartBgmRemix(void) {
  OXE_OS_CriticalSection_Enter(g_bgmLock);
  if (g_remix == 1) {
    UP_LOG(OXE_LOG_ERR, "[BGM]already start.");
    OXE_OS_CriticalSection_Leave(g_bgmLock);
    return;
  }
  g_remix = 1;
  // The flag is already set here but is taken back on failure. Since the lock is held throughout,
  // no other thread sees it set without a pool.
  if (OXE_AudDev_CreateBgmCapDataPool() != 0) {
    UP_LOG(OXE_LOG_ERR, "[BGM]CreateBgmCapQueue failed.");
    g_remix = 0;
    OXE_OS_CriticalSection_Leave(g_bgmLock);
    return;
  }
  const int32_t rate = OXE_Audio_GetProcessRate();
  // Equal rates stand for "no resampler needed". The first music frame at another rate differs
  // from the pair and makes one.
  g_bgmInRate = rate;
  g_bgmTargetRate = rate;
  OXE_OS_CriticalSection_Leave(g_bgmLock);
  UP_LOG(OXE_LOG_INFO, "[BGM]start success, bgmFreq=%d", rate);
}

void OXE_Audio_StopBgmRemix(void) {
  OXE_OS_CriticalSection_Enter(g_bgmLock);
  // Flag, pool and resampler go in one hold of the lock, so a music or capture frame sees either
  // all of them or a stopped state.
  g_remix = 0;
  OXE_AudDev_DestroyBgmCapDataPool();
  pcm_resample_close(g_bgmResampler);
  g_bgmResampler = nullptr;
  OXE_OS_CriticalSection_Leave(g_bgmLock);
  UP_LOG(OXE_LOG_INFO, "[BGM]stop success.");
}

// Hands one frame to the callback registered for `position`, converted to the rate and sample
// format it asked for. The callback runs under the lock and its data may lie on this stack, so it
// must copy what it wants to keep.
void OXE_Audio_DataCallBackProc(int32_t position, const OXE_AudioFrame* frame) {
  OXE_Audio* audio = OXE_Audio_Get();
  if (audio == nullptr || frame == nullptr || frame->psData == nullptr || position < 0 ||
      position >= OXE_AUDIO_DATA_CALLBACKS) {
    return;
  }
  OXE_OS_CriticalSection_Enter(audio->hDataCallbackLock);
  OXE_AudioDataCallback callback = audio->apfnDataCallback[position];
  if (callback == nullptr) {
    OXE_OS_CriticalSection_Leave(audio->hDataCallbackLock);
    return;
  }
  const OXE_AudioDataCallbackCfg& cfg = audio->astDataCfg[position];
  OXE_AudioDataCallbackFrame record;
  memset(&record, 0, sizeof(record));
  record.iSampleRate = cfg.iSampleRate;
  record.iSampleFormat = cfg.iSampleFormat;
  record.iChannels = 1;
  record.pData = frame->psData;
  record.iLength = frame->iLength;
  int16_t resampled[kCallbackBytes / 2];
  float floats[kCallbackFloats];
  const int16_t* pcm = frame->psData;
  if (cfg.iSampleRate != frame->iSampleRate) {
    // The length stays 0 unless resampling goes through, so samples at the wrong rate are never
    // announced as valid.
    record.iLength = 0;
    if (frame->iBitsPerSample == 16) {
      // A reference to the stored slot, so that closing and creating below update the handle kept
      // for the next frame.
      void*& resampler = audio->apDataResampler[position];
      // Made for the frame rate of its first use; a new frame rate makes a new one.
      if (resampler != nullptr && audio->aiDataResamplerRate[position] != frame->iSampleRate) {
        pcm_resample_close(resampler);
        resampler = nullptr;
      }
      if (resampler == nullptr &&
          pcm_resample_create(frame->iSampleRate, cfg.iSampleRate, frame->iSampleRate / 100,
                              cfg.iSampleRate / 100, &resampler) != 0) {
        resampler = nullptr;
      }
      audio->aiDataResamplerRate[position] = frame->iSampleRate;
      // Keeps the output within `resampled`, which holds 960 samples. A wanted rate of 48000 Hz
      // needs 480 of them.
      if (resampler != nullptr && cfg.iSampleRate / 100 <= kCallbackBytes / 2) {
        pcm_resample_apply(frame->psData, resampled, resampler);
        record.iLength = cfg.iSampleRate / 100 * 2;
        pcm = resampled;
      }
    }
    record.pData = const_cast<int16_t*>(pcm);
  }
  // Whatever format is wanted, if it is not the frame's 16 bits the samples go out as floats. At
  // four bytes each, 480 samples make 1920 bytes.
  if (cfg.iSampleFormat != frame->iBitsPerSample && frame->iBitsPerSample == 16) {
    const int32_t samples = std::min(record.iLength / 2, kCallbackFloats);
    for (int32_t i = 0; i < samples; ++i) floats[i] = pcm[i] * kFloatScale;
    record.pData = floats;
    record.iLength = samples * 4;
  }
  callback(&record);
  OXE_OS_CriticalSection_Leave(audio->hDataCallbackLock);
}
