// The process-wide device, route, volume and level operations that the
// application's caps record and the media functions reach.
#include <atomic>
#include <cstring>
#include <mutex>

#include "media/audio/rtc_audio.h"
#include "media/audio/rtc_audio_control.h"
#include "media/common/media_log.h"
#include "media/common/media_utils.h"
#include "platform/os/text_cut.h"

// When 0 the route cannot be set and plug-in notifications are refused.
std::atomic<uint32_t> g_rtcAudioRouteManagerSwitch{1};

namespace rtc_audio_device {

// RTCAudioSetAudioDevParams passes one of these two values to the engine; a device number other
// than 1 is taken as output.
constexpr uint32_t kDeviceInput = 1;
constexpr uint32_t kDeviceOutput = 2;
constexpr uint32_t kDeviceNameChars = 255;
constexpr uint32_t kMaxSpeakerVolume = 100;
// The caps record holds the microphone scale in tenths: 10 reaches the engine as 1.0, 25 as 2.5.
constexpr float kMicScaleTenths = 10.0f;
// These four bits are tested against uiDeviceMask and are independent of each other. A mask of
// 0x11, for example, selects the input name and the external input in one call.
constexpr uint32_t kDevMaskInputName = 1u << 0;
constexpr uint32_t kDevMaskOutputName = 1u << 2;
constexpr uint32_t kDevMaskExtInput = 1u << 4;
constexpr uint32_t kDevMaskExtOutput = 1u << 5;
// This bit belongs to uiDeviceOptionMask, a separate field, so it cannot collide with the
// uiDeviceMask bits above.
constexpr uint32_t kDevOptionMicScale = 1u << 6;
// The two volume bits are read from uiVolumeInfoMask, a third mask of the caps record. A mask with
// neither bit leaves both volumes alone.
constexpr uint32_t kVolumeInfoMic = 1u << 0;
constexpr uint32_t kVolumeInfoSpeaker = 1u << 1;
// Returned when the route switch is off, before the engine is called.
constexpr int32_t kRouteRefused = 1;
constexpr int32_t kUnmuteFailed = 1;
// Returned by a level poll whose engine read failed; no event is raised in that case.
constexpr int32_t kLevelFailed = -1;

// The scales restored on unmute; shared by every thread that mutes.
std::atomic<float> g_micScale{1.0f};
std::atomic<float> g_speakerScale{1.0f};
// Baselines for PollLevel. They start at 0, so a first reading of 0 counts as unchanged and raises
// no event.
std::atomic<int32_t> g_lastMicLevel{0};
std::atomic<int32_t> g_lastSpeakerLevel{0};
// Serialises the engine's microphone check switch between threads; it guards no variable here.
std::mutex g_micCheckLock;
// The device-test state the media layer last handed over.
std::atomic<uint32_t> g_devTestRecord{0};
std::atomic<uint32_t> g_devTestLoopPlay{0};
std::atomic<uint32_t> g_devTestFilePlay{0};

// Mutes the microphone: remembers the engine's scale and sets 0. False when
// the call must end here.
bool MuteMicrophone() {
  const RtcAudioControlOps* ops = RtcAudioControl();
  float current = 0.0f;
  int32_t ret = ops->GetMicVolumeScale(&current);
  if (ret != 0) {
    CRTCAudio::ReportOxeError("OXE_GetMicVolumeScale", ret);
  }
  // A scale of 0 means the microphone is already muted. Returning before the store keeps the
  // remembered scale: with 0.8 in effect, the first mute saves 0.8, a second one reads 0 and
  // leaves 0.8 in place, and unmute writes 0.8 back. Saving the 0 would make the next unmute
  // restore silence.
  if (current == 0.0f) {
    return true;
  }
  // Saved before the engine is set to 0, because the old scale can no longer be read from the
  // engine afterwards.
  g_micScale.store(current);
  MEDIA_LOG(kLogInfo, "OXE_GetMicVolumeScale (%f)", static_cast<double>(current));
  ret = ops->SetMicVolumeScale(0.0f);
  MEDIA_LOG(kLogInfo, "OXE_SetMicVolumeScale mute ret(%d)", ret);
  if (ret != 0) {
    CRTCAudio::ReportOxeError("OXE_SetMicVolumeScale", ret);
    return false;
  }
  return true;
}

// Both directions of the speaker switch. Muting follows the same remember-then-zero order as
// MuteMicrophone; any bSpeakerMute value other than 1 restores the remembered scale. The result
// becomes that of RTCAudioSetGlobalVolumeInfo.
int32_t SetSpeakerMute(const RTC_AUDIO_CAPS* caps) {
  const RtcAudioControlOps* ops = RtcAudioControl();
  if (caps->bSpeakerMute == 1) {
    MEDIA_LOG(kLogInfo, "OXE_GetSpeakerVolumeScale start");
    float current = 0.0f;
    int32_t ret = ops->GetSpeakerVolumeScale(&current);
    if (ret != 0) {
      CRTCAudio::ReportOxeError("OXE_GetSpeakerVolumeScale", ret);
    }
    // Already silent, so g_speakerScale must keep the scale from the earlier mute instead of being
    // overwritten with 0.
    if (current == 0.0f) {
      return RTC_AUDIO_OK;
    }
    g_speakerScale.store(current);
    MEDIA_LOG(kLogInfo, "OXE_GetSpeakerVolumeScale (%f)", static_cast<double>(current));
    ret = ops->SetSpeakerVolumeScale(0.0f);
    if (ret != 0) {
      MEDIA_LOG(kLogError, "OXE_SetSpeakerVolumeScale fail! ret(%d)", ret);
      CRTCAudio::ReportOxeError("OXE_SetSpeakerVolumeScale", ret);
      return RTC_AUDIO_OK;
    }
    MEDIA_LOG(kLogInfo, "OXE_SetSpeakerVolumeScale mute ret(%d)", ret);
    return RTC_AUDIO_OK;
  }
  // Without an earlier mute this is the initial 1.0; otherwise it is the scale saved by the last
  // mute that found the speaker audible.
  const float restore = g_speakerScale.load();
  const int32_t ret = ops->SetSpeakerVolumeScale(restore);
  if (ret != 0) {
    MEDIA_LOG(kLogError, "OXE_SetSpeakerVolumeScale fail! fSpeakerLevel(%f) ret(%d)",
              static_cast<double>(restore), ret);
    CRTCAudio::ReportOxeError("OXE_SetSpeakerVolumeScale", ret);
    return kUnmuteFailed;
  }
  MEDIA_LOG(kLogInfo, "OXE_SetSpeakerVolumeScale fSpeakerLevel(%f) ret(%d)",
            static_cast<double>(restore), ret);
  return RTC_AUDIO_OK;
}

// Polls one level; raises `eventId` when it changed.
int32_t PollLevel(int32_t (*get)(int32_t*), std::atomic<int32_t>* last, uint32_t eventId,
                  const char* failure) {
  // The level is handed to the engine by address and then to the event as raw bytes, so the
  // event's payload is exactly one int32_t.
  int32_t level = 0;
  // A failed read leaves the baseline untouched, so the next good reading is compared with the
  // last good one.
  if (get(&level) != 0) {
    MEDIA_LOG(kLogError, "%s", failure);
    return kLevelFailed;
  }
  // The exchange stores the new level and fetches the old one in a single atomic step, so two
  // threads polling the same change cannot both report it. Readings of 0, 3, 3, 5 raise events for
  // the first 3 and for the 5 only.
  if (last->exchange(level) == level) {
    return RTC_AUDIO_OK;
  }
  RtcAudioRaiseEvent(eventId, 0, &level, sizeof(level));
  return RTC_AUDIO_OK;
}

}  // namespace rtc_audio_device


// The value is stored as given, and RTCAudioSetAudioRoute only distinguishes 0 from nonzero.
// RTCAudioSetAudioDefaultRoute does not consult it.
void RTCAudioSetRouteManagerSwitch(uint32_t on) { g_rtcAudioRouteManagerSwitch.store(on); }

// Walks the bits of uiDeviceMask one after another, so one caps record can carry several changes.
// The external device bits go through RTCAudioSetAudioDevParams, which returns nothing; an engine
// error there is reported but does not alter the result of this call. The caps pointer must not be
// null.
int32_t RTCAudioModifyDevice(const RTC_AUDIO_CAPS* caps) {
  using namespace rtc_audio_device;  // NOLINT: this file's own helpers
  MEDIA_LOG(kLogInfo, "uiParamMask=%x", caps->uiDeviceMask);
  char name[kDeviceNameChars + 1];
  if ((caps->uiDeviceMask & kDevMaskInputName) != 0) {
    platform::os::CopyCut(name, caps->acInputDeviceName);
    MEDIA_LOG(kLogInfo, "modify input device, Device Name:%s", name);
  }
  if ((caps->uiDeviceMask & kDevMaskOutputName) != 0) {
    platform::os::CopyCut(name, caps->acOutputDeviceName);
    MEDIA_LOG(kLogInfo, "modify output device, Device Name:%s", name);
  }
  if ((caps->uiDeviceMask & kDevMaskExtInput) != 0) {
    RTCAudioSetAudioDevParams(kDeviceInput, caps->bExtInput, caps->uiInputSamplesPerSec,
                              caps->uiInputChannels);
    MEDIA_LOG(kLogInfo, "set external input, bExtInput=%d, iInputSamplesPerSec=%d",
              static_cast<int32_t>(caps->bExtInput), static_cast<int32_t>(caps->uiInputSamplesPerSec));
  }
  if ((caps->uiDeviceMask & kDevMaskExtOutput) != 0) {
    RTCAudioSetAudioDevParams(kDeviceOutput, caps->bExtOutput, caps->uiOutputSamplesPerSec,
                              caps->uiOutputChannels);
    MEDIA_LOG(kLogInfo, "set external output, bExtOutput=%d, iOutputSamplesPerSec=%d",
              static_cast<int32_t>(caps->bExtOutput),
              static_cast<int32_t>(caps->uiOutputSamplesPerSec));
  }
  return RTC_AUDIO_OK;
}

void RTCAudioSetAudioDevParams(uint32_t device, uint32_t external, uint32_t rate,
                               uint32_t channels) {
  using namespace rtc_audio_device;  // NOLINT: this file's own helpers
  RtcAudioDevParam params;
  // Clears the whole record first, so that whatever is not assigned below reaches the engine as
  // zero.
  memset(&params, 0, sizeof(params));
  // Both inputs are normalised: a device other than 1 becomes output (2), and an external flag
  // other than 1 becomes 0. Rate and channel count pass through unchecked.
  params.uiDevice = device == kDeviceInput ? kDeviceInput : kDeviceOutput;
  params.bExternal = external == 1 ? 1 : 0;
  params.uiSampleRate = rate;
  params.uiChannels = channels;
  const int32_t ret = RtcAudioControl()->SetAudioDeviceParams(&params);
  if (ret != 0) {
    CRTCAudio::ReportOxeError("OXE_SetAudioDeviceParams", ret);
    return;
  }
  MEDIA_LOG(kLogInfo, "call OXE_SetAudioDeviceParams success");
}

void RTCAudioModifyDeviceOption(const RTC_AUDIO_CAPS* caps) {
  using namespace rtc_audio_device;  // NOLINT: this file's own helpers
  if ((caps->uiDeviceOptionMask & kDevOptionMicScale) == 0) {
    return;
  }
  // Negative input collapses to exactly -1.0 and is not divided: -7 gives -1.0 rather than -0.7.
  // Values from 0 upward are divided by ten, so 5 gives 0.5.
  const float scale = caps->fMicScale < 0.0f ? -1.0f : caps->fMicScale / kMicScaleTenths;
  const int32_t ret = RtcAudioControl()->SetMicVolumeScale(scale);
  MEDIA_LOG(kLogInfo, "OXE_SetMicVolumeScale iMicScale(%f) ret(%d)", static_cast<double>(scale),
            ret);
  if (ret != 0) {
    CRTCAudio::ReportOxeError("OXE_SetMicVolumeScale", ret);
  }
}

void RTCAudioSetSpkVolume(uint32_t volume) {
  using namespace rtc_audio_device;  // NOLINT: this file's own helpers
  // The limit is applied while the value is still unsigned. 250 becomes 100, and so does
  // 0xFFFFFFFF, which would turn into -1 if it were cast first.
  const int32_t level = static_cast<int32_t>(volume > kMaxSpeakerVolume ? kMaxSpeakerVolume : volume);
  const int32_t ret = RtcAudioControl()->SetSpeakerVolume(level);
  MEDIA_LOG(kLogInfo, "OXE_SetSpeakerVolume: spkVolume(%d) ret(%d)", level, ret);
  if (ret != 0) {
    CRTCAudio::ReportOxeError("OXE_SetSpeakerVolume", ret);
  }
}

int32_t RTCAudioSetGlobalVolumeInfo(const RTC_AUDIO_CAPS* caps) {
  using namespace rtc_audio_device;  // NOLINT: this file's own helpers
  MEDIA_LOG(kLogInfo, "RTCAudioSetGlobalVolumeInfo (%f), (%f)",
            static_cast<double>(g_micScale.load()), static_cast<double>(g_speakerScale.load()));
  if ((caps->uiVolumeInfoMask & kVolumeInfoMic) != 0) {
    // Only the exact value 1 mutes; anything else takes the restore path, which writes back the
    // scale that MuteMicrophone saved, or 1.0 if it never saved one.
    if (caps->bMicMute != 1) {
      const float restore = g_micScale.load();
      const int32_t ret = RtcAudioControl()->SetMicVolumeScale(restore);
      if (ret != 0) {
        MEDIA_LOG(kLogError, "OXE_SetMicVolumeScale fail! fMicLevel(%f) ret(%d)",
                  static_cast<double>(restore), ret);
        CRTCAudio::ReportOxeError("OXE_SetMicVolumeScale", ret);
        return kUnmuteFailed;
      }
      MEDIA_LOG(kLogInfo, "OXE_SetMicVolumeScale fMicLevel(%f) ret(%d)",
                static_cast<double>(restore), ret);
      return RTC_AUDIO_OK;
    }
    if (!MuteMicrophone()) {
      return RTC_AUDIO_OK;
    }
  }
  if ((caps->uiVolumeInfoMask & kVolumeInfoSpeaker) == 0) {
    return RTC_AUDIO_OK;
  }
  return SetSpeakerMute(caps);
}

int32_t RTCAudioSetAudioRoute(uint32_t route) {
  using namespace rtc_audio_device;  // NOLINT: this file's own helpers
  MEDIA_LOG(kLogInfo, "audio route(%d)", static_cast<int32_t>(route));
  // The switch is checked before the engine is touched, so a refused call leaves the current route
  // as it was.
  if (g_rtcAudioRouteManagerSwitch.load() == 0) {
    MEDIA_LOG(kLogError, "can't set audio route.");
    return kRouteRefused;
  }
  // Any nonzero route is sent as 1. An engine error is only logged, so the return value tells the
  // caller whether the switch allowed the request, not whether the engine carried it out.
  const int32_t ret = RtcAudioControl()->SetAudioRoute(route != 0 ? 1 : 0);
  if (ret != 0) {
    MEDIA_LOG(kLogError, "err>OXE_SetAudioRoute, ret(%d)", ret);
  } else {
    MEDIA_LOG(kLogInfo, "RETURN");
  }
  return RTC_AUDIO_OK;
}

int32_t RTCAudioSetAudioDefaultRoute(uint32_t route) {
  using namespace rtc_audio_device;  // NOLINT: this file's own helpers
  MEDIA_LOG(kLogInfo, "audio default route(%d)", static_cast<int32_t>(route));
  // Reduced to 0 or 1 as in RTCAudioSetAudioRoute, with engine errors likewise only logged.
  const int32_t ret = RtcAudioControl()->SetAudioDefaultRoute(route != 0 ? 1 : 0);
  if (ret != 0) {
    MEDIA_LOG(kLogError, "err>OXE_SetAudioDefaultRoute, ret(%d)", ret);
  } else {
    MEDIA_LOG(kLogInfo, "RETURN");
  }
  return RTC_AUDIO_OK;
}

// Reads the route back from the engine. On an engine error the caller's variable is not written,
// so it should be initialised before the call.
void RTCAudioGetAudioRoute(uint32_t* route) {
  using namespace rtc_audio_device;  // NOLINT: this file's own helpers
  int32_t value = 0;
  const int32_t ret = RtcAudioControl()->GetAudioRoute(&value);
  if (ret != 0) {
    MEDIA_LOG(kLogError, "err>OXE_GetAudioRoute, ret(%d)", ret);
    MEDIA_LOG(kLogError, "RETURN");
    return;
  }
  // The engine's answer is one higher than the number given to callers: 1 is handed out as 0 and 2
  // as 1. A null pointer is allowed and leaves only the log line.
  if (route != nullptr) {
    *route = static_cast<uint32_t>(value - 1);
  }
  MEDIA_LOG(kLogInfo, "audio route(%d)", value - 1);
}

int32_t RTCAudioDevGetMicInputLevel() {
  using namespace rtc_audio_device;  // NOLINT: this file's own helpers
  // Each direction has its own baseline and event, so a change of the microphone level never hides
  // one of the speaker.
  return PollLevel(RtcAudioControl()->GetInputLevel, &g_lastMicLevel, MEDIA_EVENT_AUDIO_MIC_LEVEL,
                   "err>OXE_GetInputLevel error");
}

int32_t RTCAudioDevGetSpkOutputLevel() {
  using namespace rtc_audio_device;  // NOLINT: this file's own helpers
  return PollLevel(RtcAudioControl()->GetOutputLevel, &g_lastSpeakerLevel,
                   MEDIA_EVENT_AUDIO_SPEAKER_LEVEL, "err>OXE_GetOutputLevel error");
}

// ---- the media functions' device operations ----

int32_t CRTCAudio::RTCAudioDevSetRouteMode(int32_t mode) {
  using namespace rtc_audio_device;  // NOLINT: this file's own helpers
  // The mode goes to the engine unchanged, and an engine failure is turned into kRtcAudioErr,
  // unlike the route setters above.
  if (RtcAudioControl()->SetRouteMode(mode) != 0) {
    MEDIA_LOG(kLogError, "err>RTCAudioDevSetRouteMode error");
    return kRtcAudioErr;
  }
  return kRtcAudioOk;
}

int32_t CRTCAudio::RTCAudioSetCategoryByOXE(int32_t setByOxe) {
  using namespace rtc_audio_device;  // NOLINT: this file's own helpers
  MEDIA_LOG(kLogInfo, "audio setByOXE(%d)", setByOxe);
  // Any nonzero value is sent as 1; the engine's own error code goes to the report, while the
  // caller gets only kRtcAudioErr.
  const int32_t ret = RtcAudioControl()->SetCategoryByOXE(setByOxe != 0 ? 1 : 0);
  if (ret != 0) {
    ReportOxeError("OXE_SetCategoryByOXE", ret);
    return kRtcAudioErr;
  }
  return kRtcAudioOk;
}

int32_t CRTCAudio::RTCSetOxeDeviceTypeQueryEnable(int32_t enable) {
  using namespace rtc_audio_device;  // NOLINT: this file's own helpers
  MEDIA_LOG(kLogInfo, "device type query enable %d", enable);
  return kRtcAudioOk;
}

// The mobile platform's engine has no record, loopback or volume-notification
// test of its own: the device test's steps answer success and the test state
// is only kept.
int32_t CRTCAudio::RTCAudioRecordDeviceTest(uint32_t, uint32_t) { return kRtcAudioOk; }

int32_t CRTCAudio::RTCAudioDeviceVolNotify(uint32_t, uint32_t) { return kRtcAudioOk; }

void CRTCAudio::RTCAudioSetDevTestType(uint32_t record, uint32_t loopPlay, uint32_t filePlay) {
  using namespace rtc_audio_device;  // NOLINT: this file's own state
  // The three values are kept exactly as given and handed back by RTCAudioGetDevTestType; no
  // engine call depends on them here.
  g_devTestRecord.store(record);
  g_devTestLoopPlay.store(loopPlay);
  g_devTestFilePlay.store(filePlay);
}

void CRTCAudio::RTCAudioGetDevTestType(uint32_t* record, uint32_t* loopPlay, uint32_t* filePlay) {
  using namespace rtc_audio_device;  // NOLINT: this file's own state
  // Each output is optional: a caller passes null for a value it does not need.
  if (record != nullptr) *record = g_devTestRecord.load();
  if (loopPlay != nullptr) *loopPlay = g_devTestLoopPlay.load();
  if (filePlay != nullptr) *filePlay = g_devTestFilePlay.load();
}

// Both items have no effect on this platform: reading them produces only the
// log line of the configuration callback.
void CRTCAudio::RTCAudioSetGlobalCfgEnable(uint32_t) {}
void CRTCAudio::RTCAudioSetAgcMaxGain(uint32_t) {}

// The record of a callback and an open switch.
struct RtcAudioMicCheck {
  void* pfnCallback;
  // Only 1 opens the check; every other value closes it.
  uint32_t bOpen;
};

int32_t CRTCAudio::RTCAudioMicCheckEnable(const void* record) {
  using namespace rtc_audio_device;  // NOLINT: this file's own helpers
  if (record == nullptr) {
    MEDIA_LOG(kLogError, "pstAudioMicCheck is null.");
    return kRtcAudioErr;
  }
  RtcAudioMicCheck check;
  // Copying the bytes puts no alignment demand on the untyped pointer, but the caller's memory
  // must hold at least sizeof(RtcAudioMicCheck) bytes in this exact layout.
  memcpy(&check, record, sizeof(check));
  MEDIA_LOG(kLogInfo, "RTCAudioMicCheckEnable bOpen=%u, pfn=%u", check.bOpen,
            Low16(check.pfnCallback));
  // Taken after the argument has been checked and copied, and held across the engine call, so an
  // opening and a closing request from two threads reach the engine one after the other.
  std::lock_guard<std::mutex> hold(g_micCheckLock);
  if (check.bOpen == 1) {
    RtcAudioControl()->EnableMicCheck(1);
    return kRtcAudioOk;
  }
  return RtcAudioControl()->EnableMicCheck(0);
}

// Returns each atomic of this file to its initial value. State added above has to be added here
// too, or it leaks from one test into the next.
void RtcAudioDeviceResetForTesting() {
  using namespace rtc_audio_device;  // NOLINT: this file's own helpers
  g_rtcAudioRouteManagerSwitch.store(1);
  g_micScale.store(1.0f);
  g_speakerScale.store(1.0f);
  g_lastMicLevel.store(0);
  g_lastSpeakerLevel.store(0);
  g_devTestRecord.store(0);
  g_devTestLoopPlay.store(0);
  g_devTestFilePlay.store(0);
}
