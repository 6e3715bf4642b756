// The default engine table and stream-manager factory of the session audio
// object. The table's entries are the engine's own exports, through shims
// where the shapes differ (log file size in bytes against KB, the log
// parameter record, the notification record); where the engine's internals
// do the job (codec count, resampler) the shim calls them. The engine hands
// its key lines to the key-log callback (rtc_audio_events.cc), which raises
// them as audio alarms.
#include <atomic>
#include <cstring>

#include "audio_engine/codec/oxe_codec_mgr.h"
#include "audio_engine/codec/oxe_codec_opus.h"
#include "audio_engine/engine/oxe_notify.h"
#include "audio_engine/engine/oxe_voice_engine.h"
#include "audio_engine/engine/oxe_voice_engine_file.h"
#include "audio_engine/utility/oxe_resampler.h"
#include "media/audio/rtc_audio.h"
#include "media/audio/rtc_audio_control.h"
#include "media/audio/rtc_audio_engine_port.h"
#include "media/audio/rtc_audio_stream_port.h"
#include "media/common/media_log.h"

namespace {

constexpr int32_t kFramesPerSecond = 100;

// ---- engine entries ----
// The audio side gives the log file's size in bytes, the engine takes KB.
constexpr uint32_t kBytesPerKb = 1024;
int32_t SetLogFile(int32_t mode, uint32_t sizeBytes) {
  return OXE_SetLogFile(mode, static_cast<int32_t>(sizeBytes / kBytesPerKb));
}
int32_t SetLogParam(const RtcAudioEngineLogParam* param) {
  if (param == nullptr) {
    return OXE_SetParam(nullptr);
  }
  OXE_LogParams engine;
  memset(&engine, 0, sizeof(engine));
  engine.iParaNum = param->iKind;
  static_assert(sizeof(engine.acLogPath) <= sizeof(param->acLogPath), "the path fits");
  memcpy(engine.acLogPath, param->acLogPath, sizeof(engine.acLogPath) - 1);
  engine.iMode = param->iLogMode;
  engine.iSizeinKbytes = static_cast<int32_t>(param->uiFileSize / kBytesPerKb);
  return OXE_SetParam(&engine);
}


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
  ops.SetLogStatus = OXE_SetLogStatus;
  ops.SetLogFile = SetLogFile;
  ops.SetParam = SetLogParam;
  ops.RegKeyLogCallback = OXE_RegKeyLogCallback;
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
