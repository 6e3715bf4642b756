// Engine notifications turned into audio events, the engine's key-log line
// callback, and the two paths by which the audio object raises events.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

#include "media/audio/rtc_audio.h"
#include "media/audio/rtc_audio_control.h"
#include "media/common/media_log.h"
#include "media/session/rtc_media_callback.h"

namespace rtc_audio_events {

// First decoded packets already reported, per key. Changed from the
// engine's threads and from "rtc_m_a" (on a close): hence the lock.
std::mutex g_firstDecodedLock;
// Function-local, so the set is built at its first use. It does no locking itself: the caller
// holds g_firstDecodedLock for as long as it uses the reference.
std::set<uint64_t>& FirstDecodedKeys() {
  static std::set<uint64_t> keys;
  return keys;
}

// Goes into the speaker alarm as well as the microphone one, since RaiseDeviceAlarm builds both
// with this code.
constexpr int32_t kMicRecordErrCode = -1;
constexpr int32_t kMicRecordErrAlarmPair[2] = {static_cast<int32_t>(kRtcAlarmMicRecord),
                                              kMicRecordErrCode};

// Builds an alarm from its type, a short name and a text to which the error code is added: "mic
// record err." becomes "mic record err. err:-1". The record is cleared first, so a name too long
// for its field leaves that field empty and the alarm still goes out.
void RaiseDeviceAlarm(uint32_t type, const char* description, const char* what) {
  RtcAudioAlarm alarm;
  memset(&alarm, 0, sizeof(alarm));
  alarm.uiAlarmType = type;
  alarm.iErrorCode = kMicRecordErrCode;
  if (snprintf(alarm.acText, sizeof(alarm.acText), "%s err:%d", what, kMicRecordErrCode) < 0) {
    MEDIA_LOG(kLogError, "sprintf_s failed");
  }
  // A name exactly as long as the field is refused too, because strcpy also writes the terminator.
  if (strlen(description) >= sizeof(alarm.acTypeDesc)) {
    MEDIA_LOG(kLogError, "strcpy_s typde desc failed");
  } else {
    strcpy(alarm.acTypeDesc, description);
  }
  RtcAudioForwardEvent(MEDIA_EVENT_AUDIO_ALARM, 0, &alarm, sizeof(alarm));
}

struct NotifyEntry {
  int32_t id;
  void (*handler)(const RtcAudioEngineNotify*);
};
// RTCAudioNotifyDispatch searches these rows by id and drops an id without one silently, so a new
// notification needs its row here as well as its handler.
constexpr NotifyEntry kNotifyTable[] = {
    {kOxeNotifyPlayPcmEnd, ProcOxePlayPcmEndNotify},
    {kOxeNotifyDevPlugin, ProcOxeAudioDevPluginNotify},
    {kOxeNotifyNoAction, ProcOxeNoActionNotify},
    {kOxeNotifyIosInterruption, ProcOxeIosInterruptionNotify},
    {kOxeNotifyIosAudiounitInit, ProcOxeIosAudiounitInitNotify},
    {kOxeNotifyDeviceSysapiError, ProcOxeDeviceSysapiErrorNotify},
    {kOxeNotifyVoiceDetect, ProcOxeVoiceDetectNotify},
    {kOxeNotifyAudioReport, ProcOxeAudioReportNotify},
    {kOxeNotifyMicRecordErr, ProcOxeMicRecordErr},
    {kOxeNotifySpeakerPlayErr, ProcOxeSpeakerPlayErr},
    {kOxeNotifyHowlUp, ProcOxeVqeHowlUpFlagNotify},
    {kOxeNotifyHowlDown, ProcOxeVqeHowlDownFlagNotify},
    {kOxeNotifyDecodeFirstPkt, ProcOxeAudioDecodeFirstPktNotify},
};

// The engine's 4-byte parameter, or false without one.
bool ReadInt(const RtcAudioEngineNotify* notify, int32_t* value) {
  // On false *value stays as it was, which lets a caller preset a default. The block must hold at
  // least 4 readable bytes; memcpy makes no demand on its alignment.
  if (notify == nullptr || notify->pParam == nullptr) {
    return false;
  }
  memcpy(value, notify->pParam, sizeof(*value));
  return true;
}

}  // namespace rtc_audio_events

// Calls the registered callback directly, on the caller's thread. The pointer is fetched once, so
// the one tested is the one called; with none registered the event is dropped.
void RtcAudioRaiseEvent(uint32_t eventId, uint32_t param, void* data, uint32_t length) {
  const MediaEventFunc callback = CRTCAudio::GetEventCallback();
  if (callback != nullptr) {
    callback(eventId, param, data, length);
  }
}

// The second path: MediaAudioEventCallback takes the event, and CRTCAudio's callback is not
// consulted here.
void RtcAudioForwardEvent(uint32_t eventId, uint32_t param, void* data, uint32_t length) {
  MediaAudioEventCallback(eventId, param, data, length);
}

void RTCAudioNotifyDispatch(const RtcAudioEngineNotify* notify) {
  // Without a registered event callback no handler runs at all, so their side effects do not
  // happen either: voice detection stays on and a first decoded key is not remembered, even though
  // some handlers raise their events by the other path.
  if (notify == nullptr || CRTCAudio::GetEventCallback() == nullptr) {
    return;
  }
  for (const rtc_audio_events::NotifyEntry& entry : rtc_audio_events::kNotifyTable) {
    if (entry.id == notify->iNotifyId) {
      entry.handler(notify);
      return;
    }
  }
}

// Does not pass through RTCAudioNotifyDispatch, so it needs no registered event callback. A null
// text gives an empty alarm text, a long one is cut to the field without a log line (snprintf
// answers negative on an error, not on a cut), and the error code stays 0.
void RTCAudioRegKeyLogCallback(void*, const char* text) {
  RtcAudioAlarm alarm;
  memset(&alarm, 0, sizeof(alarm));
  alarm.uiAlarmType = kRtcAlarmKeyInfo;
  if (snprintf(alarm.acText, sizeof(alarm.acText), "%s", text != nullptr ? text : "") < 0) {
    MEDIA_LOG(kLogError, "sprintf_s failed");
  }
  strcpy(alarm.acTypeDesc, "audio_key_info");
  RtcAudioForwardEvent(MEDIA_EVENT_AUDIO_ALARM, 0, &alarm, sizeof(alarm));
}

// Forgets the keys of all sessions at once, so the next first-packet notification for a key raises
// its event again.
void RTCAudioClearFirstDecodedKeys() {
  std::lock_guard<std::mutex> hold(rtc_audio_events::g_firstDecodedLock);
  rtc_audio_events::FirstDecodedKeys().clear();
}

void ProcOxePlayPcmEndNotify(const RtcAudioEngineNotify* notify) {
  int32_t index = 0;
  if (!rtc_audio_events::ReadInt(notify, &index)) {
    return;
  }
  MEDIA_LOG(kLogInfo, "OXE_PLAY_PCM_END_NOTIFY iPlayIndex(%d)", index);
  RtcAudioRaiseEvent(MEDIA_EVENT_AUDIO_FILE_PLAY_END, 0, &index, sizeof(index));
}

extern std::atomic<uint32_t> g_rtcAudioRouteManagerSwitch;

void ProcOxeAudioDevPluginNotify(const RtcAudioEngineNotify* notify) {
  // With the switch at 0 the notification is refused with an error line. Otherwise the status goes
  // to the log and no event is raised.
  if (g_rtcAudioRouteManagerSwitch.load() == 0) {
    MEDIA_LOG(kLogError, "can't notify audio device plugin msg.");
    return;
  }
  int32_t status = 0;
  if (rtc_audio_events::ReadInt(notify, &status)) {
    MEDIA_LOG(kLogInfo, "OXE_AUDIO_DEV_PLUGIN_NOTIFY: iStatus(%d)", status);
  }
}

void ProcOxeNoActionNotify(const RtcAudioEngineNotify*) {}

void ProcOxeIosInterruptionNotify(const RtcAudioEngineNotify* notify) {
  int32_t status = 0;
  if (rtc_audio_events::ReadInt(notify, &status)) {
    MEDIA_LOG(kLogInfo, "OXE_IOS_INTERRUPTION_NOTIFY: iInterStatus(%d)", status);
  }
}

void ProcOxeIosAudiounitInitNotify(const RtcAudioEngineNotify*) {
  MEDIA_LOG(kLogInfo, "OXE_IOS_AUDIOUNIT_INIT_NOTIFY");
}

void ProcOxeDeviceSysapiErrorNotify(const RtcAudioEngineNotify* notify) {
  if (notify == nullptr || notify->pParam == nullptr) {
    MEDIA_LOG(kLogError, "OXE_DEVICE_SYSAPI_ERROR_NOTIFY callback param invalid");
    return;
  }
  RtcAudioDeviceErrorNotifyParams params;
  memcpy(&params, notify->pParam, sizeof(params));
  MEDIA_LOG(kLogError, "OXE_DEVICE_SYSAPI_ERROR_NOTIFY, devType:%d, errCode:0x%x,",
            static_cast<int32_t>(params.uiDeviceType), params.uiErrorCode);
  // Device types 0 and 1 are passed on; 2 and above end here, after the log line.
  if (params.uiDeviceType > 1) {
    return;
  }
  // The outgoing record is a type of its own, filled field by field, so the engine's block and the
  // event's record need not share a layout.
  RtcAudioDeviceError record;
  memset(&record, 0, sizeof(record));
  record.uiErrorCode = params.uiErrorCode;
  record.uiDeviceType = params.uiDeviceType;
  RtcAudioForwardEvent(MEDIA_EVENT_AUDIO_DEVICE_API_ERROR, 0, &record, sizeof(record));
}

// Detection works as a one-shot: the value 1 switches it off and raises the event, other values or
// a missing parameter do nothing. Another report needs detection to be enabled again.
void ProcOxeVoiceDetectNotify(const RtcAudioEngineNotify* notify) {
  int32_t detected = 0;
  if (!rtc_audio_events::ReadInt(notify, &detected) || detected != 1) {
    return;
  }
  // Switched off before the event goes out, so that this call cannot undo an enable made in answer
  // to the event. A failure is reported but does not hold the event back.
  const int32_t ret = RtcAudioControl()->EnableVoiceDetect(0);
  if (ret != 0) {
    CRTCAudio::ReportOxeError("OXE_EnableVoiceDetect", ret);
  }
  RtcAudioForwardEvent(MEDIA_EVENT_AUDIO_VOICE_DETECTED, 0, nullptr, 0);
}

void ProcOxeAudioReportNotify(const RtcAudioEngineNotify* notify) {
  if (notify == nullptr || notify->pParam == nullptr) {
    MEDIA_LOG(kLogError, "anomaly sound pParams or pNotifyCallBackParams is nullptr");
    return;
  }
  const RtcAudioReportNotifyParams* params =
      static_cast<const RtcAudioReportNotifyParams*>(notify->pParam);
  // The record goes out through the application's callback: keep it off the
  // engine thread's stack budget.
  static thread_local RtcAudioReport report;
  // The record is reused by later calls on the same thread, so old text has to be cleared. The
  // copies below bring no terminator either; it comes from these zeros.
  memset(&report, 0, sizeof(report));
  const size_t keyLength = strnlen(params->acKey, sizeof(params->acKey));
  // An N-byte field takes N - 1 characters; N are refused because no terminator would fit. The
  // whole report is then dropped, not cut.
  if (keyLength >= sizeof(report.acKey)) {
    MEDIA_LOG(kLogError, "strcpy_s msg key failed");
    return;
  }
  memcpy(report.acKey, params->acKey, keyLength);
  const size_t textLength = strnlen(params->acText, sizeof(params->acText));
  if (textLength >= sizeof(report.acText)) {
    MEDIA_LOG(kLogError, "strcpy_s msg info failed");
    return;
  }
  memcpy(report.acText, params->acText, textLength);
  RtcAudioForwardEvent(MEDIA_EVENT_AUDIO_ANOMALY, 0, &report, sizeof(report));
}

// Raises two events in this order: the general audio alarm with its text, then the microphone
// event with the pair {alarm type, -1}. The speaker handler raises the alarm alone.
void ProcOxeMicRecordErr(const RtcAudioEngineNotify*) {
  MEDIA_LOG(kLogError, "mic record err...");
  rtc_audio_events::RaiseDeviceAlarm(kRtcAlarmMicRecord, "audio_mic_record", "mic record err.");
  // The event paths take a non-const pointer, so a local copy is handed out instead of the
  // constant pair.
  int32_t pair[2];
  memcpy(pair, rtc_audio_events::kMicRecordErrAlarmPair, sizeof(pair));
  RtcAudioForwardEvent(MEDIA_EVENT_AUDIO_MIC_RECORD_ERROR, 0, pair, sizeof(pair));
}

void ProcOxeSpeakerPlayErr(const RtcAudioEngineNotify*) {
  MEDIA_LOG(kLogError, "speaker play err...");
  rtc_audio_events::RaiseDeviceAlarm(kRtcAlarmSpeakerPlay, "audio_speaker_play",
                                     "speaker play err.");
}

void ProcOxeVqeHowlUpFlagNotify(const RtcAudioEngineNotify* notify) {
  MEDIA_LOG(kLogInfo, "OXE_VQE_HOWL_UP_FLAG_NOTIFY");
  int32_t value = 0;
  // The result is ignored on purpose of the preset 0: without a parameter the howling event still
  // goes out, with value 0.
  rtc_audio_events::ReadInt(notify, &value);
  RtcAudioRaiseEvent(MEDIA_EVENT_AUDIO_HOWLING_UP, 0, &value, sizeof(value));
}

void ProcOxeVqeHowlDownFlagNotify(const RtcAudioEngineNotify* notify) {
  MEDIA_LOG(kLogInfo, "OXE_VQE_HOWL_DOWN_FLAG_NOTIFY");
  int32_t value = 0;
  rtc_audio_events::ReadInt(notify, &value);
  RtcAudioRaiseEvent(MEDIA_EVENT_AUDIO_HOWLING_DOWN, 0, &value, sizeof(value));
}

// Raises the event once per key until RTCAudioClearFirstDecodedKeys empties the set; a repeated
// notification gets no further than the log line.
void ProcOxeAudioDecodeFirstPktNotify(const RtcAudioEngineNotify* notify) {
  MEDIA_LOG(kLogInfo, "OXE_AUDIO_DECODE_FIRST_PKT_NOTIYF");
  if (notify == nullptr || notify->pParam == nullptr) {
    return;
  }
  uint64_t key = 0;
  memcpy(&key, notify->pParam, sizeof(key));
  {
    std::lock_guard<std::mutex> hold(rtc_audio_events::g_firstDecodedLock);
    // Test and insertion are one step under the lock, so of two engine threads bringing the same
    // key one raises the event and the other returns.
    if (!rtc_audio_events::FirstDecodedKeys().insert(key).second) {
      return;
    }
  }
  // Raised after the lock is released: a callback that leads to RTCAudioClearFirstDecodedKeys
  // would otherwise block on the mutex its own thread holds.
  RtcAudioRaiseEvent(MEDIA_EVENT_AUDIO_FIRST_KEY_PACKET, 0, &key, sizeof(key));
}
