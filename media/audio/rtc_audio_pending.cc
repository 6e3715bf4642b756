// What the session audio object uses that has not landed, in one place.
//
// What does not run yet, and what callers see meanwhile:
// - engine entries the table does not bind to the engine yet (log status
//   and file, log parameters, key-log callback): stand-ins answering
//   OXE_ERR_NOT_AVAILABLE, logged by their callers as failed engine calls,
//   so the key-log callback of rtc_audio_events.cc is not reached by the
//   engine. Where the engine's internals already do the job (codec count,
//   resampler) the stand-in calls them; the notification registration is the
//   engine's, through a shim of the record's shape;
#include <atomic>
#include <cstring>

#include "audio_engine/codec/oxe_codec_mgr.h"
#include "audio_engine/codec/oxe_codec_opus.h"
#include "audio_engine/engine/oxe_notify.h"
#include "audio_engine/engine/oxe_voice_engine.h"
#include "audio_engine/utility/oxe_resampler.h"
#include "media/audio/rtc_audio.h"
#include "media/audio/rtc_audio_control.h"
#include "media/audio/rtc_audio_pending.h"
#include "media/common/media_log.h"

namespace {

constexpr int32_t kFramesPerSecond = 100;

// ---- engine entries ----
int32_t NotAvailableSwitch(int32_t) { return OXE_ERR_NOT_AVAILABLE; }
int32_t NotAvailableLogFile(int32_t, uint32_t) { return OXE_ERR_NOT_AVAILABLE; }
int32_t NotAvailableParam(const RtcAudioEngineLogParam*) { return OXE_ERR_NOT_AVAILABLE; }
int32_t NotAvailableKeyLog(void*, RtcAudioKeyLogFunc) { return OXE_ERR_NOT_AVAILABLE; }

// ---- engine notifications ----
// The engine hands each notification as {id, reserved, data} to one function
// returning a result; the audio side's dispatcher takes {id, data}. The
// operations report (40) arrives as two texts, while its handler reads the
// fixed key and text record: it is copied into one, each text cut to its
// field, so the handler never reads past what the engine gave.
std::atomic<RtcAudioEngineNotifyFunc> g_notifyTarget{nullptr};

void CopyText(char* field, size_t size, const char* text) {
  if (text == nullptr) {
    return;
  }
  const size_t length = strnlen(text, size - 1);
  memcpy(field, text, length);
  field[length] = '\0';
}

int32_t FromEngineNotify(OXE_NotifyRecord* record) {
  const RtcAudioEngineNotifyFunc target = g_notifyTarget.load();
  if (record == nullptr || target == nullptr) {
    return 0;
  }
  RtcAudioEngineNotify notify = {record->iEventId, record->pData};
  if (record->iEventId == OXE_NOTIFY_OPS_REPORT && record->pData != nullptr) {
    const OXE_OpsReportData* data = static_cast<const OXE_OpsReportData*>(record->pData);
    // Engine threads raise notifications: one record per thread, off its stack.
    static thread_local RtcAudioReport report;
    memset(&report, 0, sizeof(report));
    CopyText(report.acKey, sizeof(report.acKey), data->pszEventId);
    CopyText(report.acText, sizeof(report.acText), data->pszJson);
    notify.pParam = &report;
  }
  target(&notify);
  return 0;
}

int32_t RegisterNotify(RtcAudioEngineNotifyFunc callback) {
  if (callback == nullptr) {
    return OXE_ERR_INVALPARAM;
  }
  g_notifyTarget.store(callback);
  return OXE_NotifyCallBack_Register(FromEngineNotify);
}

int32_t CodecCount(int32_t* count) { return oxe_engine::OXE_Codec_GetCount(count); }

// The engine's resampler fed 10 ms blocks.
int32_t OpenResample(int32_t srcRate, int32_t dstRate, void** handle) {
  if (handle == nullptr || srcRate <= 0 || dstRate <= 0) {
    return OXE_ERR_INVALPARAM;
  }
  return pcm_resample_create(srcRate, dstRate, srcRate / kFramesPerSecond,
                             dstRate / kFramesPerSecond, handle) == PCM_RESAMPLE_OK
             ? 0
             : OXE_ERR_INVALPARAM;
}
int32_t ReinitResample(void* handle) {
  if (handle == nullptr) {
    return OXE_ERR_INVALPARAM;
  }
  pcm_resample_reinit(handle);
  return 0;
}
int32_t ApplyResample(const int16_t* src, int16_t* dst, void* handle) {
  if (handle == nullptr) {
    return OXE_ERR_INVALPARAM;
  }
  return pcm_resample_apply(src, dst, handle) == PCM_RESAMPLE_OK ? 0 : OXE_ERR_INVALPARAM;
}
int32_t CloseResample(void* handle) {
  if (handle == nullptr) {
    return OXE_ERR_INVALPARAM;
  }
  pcm_resample_close(handle);
  return 0;
}

RtcAudioEngineOps MakeDefaultOps() {
  RtcAudioEngineOps ops = {};
  ops.Init = OXE_Init;
  ops.Terminate = OXE_Terminate;
  ops.SetLogStatus = NotAvailableSwitch;
  ops.SetLogFile = NotAvailableLogFile;
  ops.SetParam = NotAvailableParam;
  ops.RegKeyLogCallback = NotAvailableKeyLog;
  ops.NotifyCallBackRegister = RegisterNotify;
  ops.SetCategoryByOXE = OXE_SetCategoryByOXE;
  ops.SetDealInterruptByOXE = OXE_SetDealInterruptByOXE;
  ops.GetNofCodecs = CodecCount;
  ops.RegisterNetateProc = OXE_RegisterNetateProc;
  ops.EnableEncoding = OXE_EnableEncoding;
  ops.EnableVoiceDetect = OXE_EnableVoiceDetect;
  ops.OpenResample = OpenResample;
  ops.ReinitResample = ReinitResample;
  ops.ApplyResample = ApplyResample;
  ops.CloseResample = CloseResample;
  ops.RegCodecEntry = Get_OPUS_Addr;
  return ops;
}

}  // namespace

const RtcAudioEngineOps* RtcAudioDefaultEngineOps() {
  static const RtcAudioEngineOps ops = MakeDefaultOps();
  return &ops;
}

RtcAudioStreamMgrFactory RtcAudioDefaultStreamMgrFactory() { return RtcAudioMakeStreamMgr; }

// ---- session audio control ----

void CRTCAudio::AudioInspect() {
  if (m_pAudioStatistcs != nullptr) {
    m_pAudioStatistcs->AudioInspectProcess();
  }
}
// Both are empty on this platform: the items only produce their log line.
void CRTCAudio::RTCAudioSetGlobalCfgEnable(uint32_t) {}
void CRTCAudio::RTCAudioSetAgcMaxGain(uint32_t) {}
