// The audio engine as the session audio object sees it: one table of the
// flat OXE_ functions that the media layer's audio code calls, filled by
// field name.
//
// Why a table: tests of the audio object must see which engine calls it
// makes (a second start-up calls none; a failed OXE_Init is retried). The
// default table (rtc_audio_engine_defaults.cc) binds every entry to the
// engine's export, through a shim where the record shapes differ. Tests
// install a table of their own with RtcAudioSetEngineOps.
//
// Every entry answers the engine's code: 0 success, non-zero failure.
#ifndef MEDIA_AUDIO_RTC_AUDIO_ENGINE_PORT_H
#define MEDIA_AUDIO_RTC_AUDIO_ENGINE_PORT_H

#include <cstdint>

#include "audio_engine/engine/oxe_voice_engine.h"

// The engine's log parameter record (kind 3).
struct RtcAudioEngineLogParam {
  int32_t iKind;  // 3
  char acLogPath[OXE_PATH_LEN];
  int32_t iLogMode;
  uint32_t uiFileSize;  // bytes
};
constexpr int32_t kRtcAudioEngineLogParamKind = 3;

// One engine notification: its id and parameter block.
struct RtcAudioEngineNotify {
  int32_t iNotifyId;
  void* pParam;
};
typedef void (*RtcAudioEngineNotifyFunc)(const RtcAudioEngineNotify* notify);
typedef void (*RtcAudioKeyLogFunc)(void* user, const char* text);

struct RtcAudioEngineOps {
  int32_t (*Init)(const OXE_InitParams* params);
  int32_t (*Terminate)();
  int32_t (*SetLogStatus)(int32_t on);
  int32_t (*SetLogFile)(int32_t mode, uint32_t sizeBytes);
  int32_t (*SetParam)(const RtcAudioEngineLogParam* param);
  int32_t (*RegKeyLogCallback)(void* user, RtcAudioKeyLogFunc callback);
  int32_t (*NotifyCallBackRegister)(RtcAudioEngineNotifyFunc callback);
  int32_t (*SetCategoryByOXE)(int32_t on);
  int32_t (*SetDealInterruptByOXE)(int32_t on);
  int32_t (*GetNofCodecs)(int32_t* count);
  int32_t (*RegisterNetateProc)(void* user, OXE_NetateProcFunc proc);
  int32_t (*EnableEncoding)(int32_t on);
  int32_t (*EnableVoiceDetect)(int32_t on);
  // A resampler from one rate to another, fed 10 ms blocks.
  int32_t (*OpenResample)(int32_t srcRate, int32_t dstRate, void** handle);
  int32_t (*ReinitResample)(void* handle);
  int32_t (*ApplyResample)(const int16_t* src, int16_t* dst, void* handle);
  int32_t (*CloseResample)(void* handle);
  // The Opus glue's registration entry for the engine's init record.
  void (*RegCodecEntry)(void** table);
};

// The table in use; never null.
const RtcAudioEngineOps* RtcAudioEngine();
// Installs `ops` (null: back to the default table). The table must outlive
// its use; install before the audio object runs, not while it calls.
void RtcAudioSetEngineOps(const RtcAudioEngineOps* ops);
// The default table: the engine's own exports.
const RtcAudioEngineOps* RtcAudioDefaultEngineOps();

#endif  // MEDIA_AUDIO_RTC_AUDIO_ENGINE_PORT_H
