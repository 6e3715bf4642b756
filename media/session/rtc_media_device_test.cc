/*
 * Runs the application's audio device tests (recording, loopback, file play) and the two periodic
 * timers that read the microphone and speaker levels. Three switches remember which tests run
 * between calls, and MEDIA_AudioDeviceTest combines them to set the test type and to open or close
 * volume notification. Device and timer calls go through a replaceable table of hooks. Timer
 * handles sit in two slots that change hands under a lock, so whoever takes a handle out is the
 * one to free it.
 */
#include "media/session/rtc_media_device_test.h"

#include <cstring>
#include <mutex>

#include "media/audio/rtc_audio.h"
#include "media/audio/rtc_audio_control.h"
#include "media/common/media_log.h"
#include "media/session/rtc_media.h"
#include "media/session/rtc_media_manager.h"

namespace {

constexpr int32_t kTimerOk = 0;
constexpr int32_t kTimerErr = -1;
constexpr int32_t kFileOperPlay = 0;

int32_t DefaultFilePlay(void* record) {
  // Plays through the first session's audio object when there is one, else through the global
  // player, so a file can be tested with no session open.
  CMedia* first = MediaManager().GetTheFirstMedia();
  int32_t ret = 0;
  if (first != nullptr && first->GetAudio() != nullptr) {
    ret = first->GetAudio()->RTCAudioFilePlay(record);
  } else {
    ret = CRTCAudio::RTCAudioFilePlayGlobal(record);
  }
  // The lookup's reference is given back on both paths, including that of a session without an
  // audio object.
  if (first != nullptr) {
    ReleaseMediaObject(first);
  }
  return ret;
}

const MediaDeviceTestHooks kDefaultHooks = {
    .recordDeviceTest = CRTCAudio::RTCAudioRecordDeviceTest,
    .deviceVolNotify = CRTCAudio::RTCAudioDeviceVolNotify,
    .setDevTestType = CRTCAudio::RTCAudioSetDevTestType,
    .filePlay = DefaultFilePlay,
    .createTimer = QARN_CreateRelTimer,
    .startTimer = QARN_StartRelTimer,
    .stopTimer = QARN_StopRelTimer,
    .freeTimer = QARN_FreeRelTimer,
};
// Never null, because the setter puts the defaults back for a null argument; the callers below use
// it unchecked.
const MediaDeviceTestHooks* g_hooks = &kDefaultHooks;

uint32_t g_record = 0;
uint32_t g_loopPlay = 0;
uint32_t g_filePlay = 0;
QARN_RelTimer* g_micLevelTimer = nullptr;
QARN_RelTimer* g_spkLevelTimer = nullptr;

int32_t MediaAudioRecordDeviceTest(uint32_t up, uint32_t down) {
  MEDIA_LOG(kLogInfo, "MediaAudioRecordDeviceTest UpSwitch is %d, DownSwitch is %d",
            static_cast<int32_t>(up), static_cast<int32_t>(down));
  return g_hooks->recordDeviceTest(up, down);
}

int32_t MediaAudioDeviceVolNotify(uint32_t on, uint32_t interval) {
  MEDIA_LOG(kLogInfo, "MediaAudioDeviceVolNotify bOpen is %u, interTime is %u", on, interval);
  return g_hooks->deviceVolNotify(on, interval);
}

void MediaAudioSetDevTestType(uint32_t record, uint32_t loopPlay, uint32_t filePlay) {
  MEDIA_LOG(kLogInfo, "MediaAudioSetDevTestType Record is %d, LoopPlay is %d, FilePlay is %d",
            static_cast<int32_t>(record), static_cast<int32_t>(loopPlay),
            static_cast<int32_t>(filePlay));
  g_hooks->setDevTestType(record, loopPlay, filePlay);
}

// Guards the two timer slots: an application thread may switch a timer
// while MEDIA_Uninit ends them. Held only to swap a slot, never across a
// stop or free (those wait for a callback in flight, which may call in).
std::mutex g_slotLock;

// Swaps the handle in one step under the lock and returns the old one, which then belongs to the
// caller alone. Two threads stopping the same timer cannot both get it.
QARN_RelTimer* TakeSlot(QARN_RelTimer** slot, QARN_RelTimer* replacement) {
  std::lock_guard<std::mutex> hold(g_slotLock);
  QARN_RelTimer* previous = *slot;
  *slot = replacement;
  return previous;
}

// `timer` stopped and freed (its callback in flight waited for); -1 when
// either step failed.
int32_t ReleaseTimer(QARN_RelTimer* timer) {
  // A failed stop does not skip the free: both steps are tried and either failure makes the result
  // -1.
  int32_t ret = kTimerOk;
  if (g_hooks->stopTimer(timer) != 0) {
    MEDIA_LOG(kLogError, "Media_SetTimer: QARN_StopRelTimer fail");
    ret = kTimerErr;
  }
  if (g_hooks->freeTimer(timer) != 0) {
    MEDIA_LOG(kLogError, "Media_SetTimer: QARN_FreeRelTimer fail");
    ret = kTimerErr;
  }
  return ret;
}

}  // namespace

void MediaSetDeviceTestHooksForTesting(const MediaDeviceTestHooks* hooks) {
  g_hooks = hooks != nullptr ? hooks : &kDefaultHooks;
}

// Resets the three test switches; the hooks and the timer slots keep their values.
void MediaResetDeviceTestStateForTesting() {
  g_record = 0;
  g_loopPlay = 0;
  g_filePlay = 0;
}

void MediaGetDeviceTestStateForTesting(uint32_t* record, uint32_t* loopPlay, uint32_t* filePlay) {
  *record = g_record;
  *loopPlay = g_loopPlay;
  *filePlay = g_filePlay;
}

int32_t Media_SetTimer(int32_t start, QARN_RelTimerCallback callback, QARN_RelTimer** slot) {
  if (slot == nullptr) {
    return kTimerErr;
  }
  if (start != 0) {
    // A timer still running here could never be stopped once its handle is
    // overwritten: release it before starting the new one.
    QARN_RelTimer* running = TakeSlot(slot, nullptr);
    // Released outside the lock, since the release waits for a callback in flight.
    if (running != nullptr) {
      ReleaseTimer(running);
    }
    QARN_RelTimer* timer = g_hooks->createTimer(callback, QARN_RELTIMER_PERIODIC, "Media_SetTimer");
    if (timer != nullptr) {
      g_hooks->startTimer(timer, kLevelTimerPeriodMs, nullptr);
    }
    // Another thread's start meanwhile: its timer goes, this one stays.
    QARN_RelTimer* raced = TakeSlot(slot, timer);
    if (raced != nullptr) {
      ReleaseTimer(raced);
    }
    return kTimerOk;
  }
  QARN_RelTimer* timer = TakeSlot(slot, nullptr);
  // Stopping a timer that is not running is an error, whereas MediaStopLevelTimers passes over an
  // empty slot.
  if (timer == nullptr) {
    MEDIA_LOG(kLogError, "micLevelTimer handler is null");
    return kTimerErr;
  }
  return ReleaseTimer(timer);
}

void MediaStopLevelTimers() {
  for (QARN_RelTimer** slot : {&g_micLevelTimer, &g_spkLevelTimer}) {
    QARN_RelTimer* timer = TakeSlot(slot, nullptr);
    if (timer != nullptr) {
      ReleaseTimer(timer);
    }
  }
}

void MediaMicLevelTimerCallback(void*) { RTCAudioDevGetMicInputLevel(); }

void MediaSpkLevelTimerCallback(void*) { RTCAudioDevGetSpkOutputLevel(); }

extern "C" int32_t MEDIA_SetMicLevelTimer(int32_t bOn) {
  // Any nonzero switch counts as on, and switching on again replaces the running timer.
  const int32_t ret = Media_SetTimer(bOn != 0 ? 1 : 0, MediaMicLevelTimerCallback, &g_micLevelTimer);
  if (ret != 0) {
    MEDIA_LOG(kLogError, "MEDIA_SetMicLevelTimer error! ret: %d", ret);
  }
  return ret;
}

extern "C" int32_t MEDIA_SetSpkLevelTimer(int32_t bOn) {
  const int32_t ret = Media_SetTimer(bOn != 0 ? 1 : 0, MediaSpkLevelTimerCallback, &g_spkLevelTimer);
  if (ret != 0) {
    MEDIA_LOG(kLogError, "MEDIA_SetSpkLevelTimer error! ret: %d", ret);
  }
  return ret;
}

extern "C" int32_t MEDIA_AudioDeviceTest(const MEDIA_AUDIO_DEVICE_TEST* pstTest) {
  MEDIA_LOG(kLogInfo, "Enter");
  if (pstTest == nullptr) {
    MEDIA_LOG(kLogError, " is null!");
    return MEDIA_ERR_NULL_PARAM;
  }
  uint32_t interval = pstTest->uiInterTime;
  const uint32_t mask = pstTest->uiTestMask;
  // The mask bits are independent and handled in this order, so one call can change several tests.
  // A failing step returns at once: switches stored by earlier steps stay, and the type and volume
  // steps are not reached.
  if ((mask & kDevTestRecord) != 0) {
    // A running loopback test already records.
    if (g_loopPlay != 1) {
      const int32_t ret = MediaAudioRecordDeviceTest(pstTest->uiRecordSwitch, 0);
      if (ret != 0) {
        MEDIA_LOG(kLogError, "MediaAudioRecordDeviceTest is fail, ret is %d", ret);
        return ret;
      }
    }
    // Stored even when the device call was skipped, so that a later loopback stop knows whether
    // recording must go on.
    g_record = pstTest->uiRecordSwitch;
    MEDIA_LOG(kLogInfo, "MediaAudioRecordDeviceTest is OK");
  }
  if ((mask & kDevTestLoopback) != 0) {
    // Recording keeps the upstream side open. With g_record 1 and the loopback switch 0 the call
    // is (1, 0), so loopback ends and recording continues; with g_record 0 it is (0, 0).
    const uint32_t up = g_record == 1 ? 1 : pstTest->uiLoopbackSwitch;
    const int32_t ret = MediaAudioRecordDeviceTest(up, pstTest->uiLoopbackSwitch);
    if (ret != 0) {
      MEDIA_LOG(kLogError, "MediaAudioDeviceLoopbackTest is fail, ret is %d", ret);
      return ret;
    }
    g_loopPlay = pstTest->uiLoopbackSwitch;
    MEDIA_LOG(kLogInfo, "MediaAudioDeviceLoopbackTest is OK");
  }
  if ((mask & kDevTestFilePlay) != 0) {
    RTC_AUDIO_FILE_PLAY play;
    static_assert(sizeof(play) == sizeof(pstTest->acFilePlay), "the embedded file-play record");
    // Copied out of the embedded bytes, so the record is read as a proper object whatever the
    // alignment of the field.
    std::memcpy(&play, pstTest->acFilePlay, sizeof(play));
    const int32_t ret = g_hooks->filePlay(&play);
    if (ret != 0) {
      MEDIA_LOG(kLogError, "MediaAudioFilePlayGlobal is fail, ret is %d", ret);
      return ret;
    }
    // An operation other than play counts as file play having ended.
    g_filePlay = play.iOperType == kFileOperPlay ? 1 : 0;
    MEDIA_LOG(kLogInfo, "MediaAudioFilePlayGlobal is OK");
    // Replaces the caller's interval for the volume notification below.
    interval = kFilePlayNotifyIntervalMs;
  }
  MediaAudioSetDevTestType(g_record, g_loopPlay, g_filePlay);
  // With switches of 0 and 1 this is 1 while at least one test runs: record 0, loopback 1, file
  // play 0 gives 1.
  const uint32_t active = g_record | g_loopPlay | g_filePlay;
  if (active == 0) {
    // Closing needs no mask bit: once the last test is off, notification is switched off too.
    // Opening, below, has to be asked for with kDevTestVolNotify.
    const int32_t ret = MediaAudioDeviceVolNotify(0, interval);
    if (ret != 0) {
      MEDIA_LOG(kLogError, "MediaAudioDeviceVolNotify close is fail, ret is %d", ret);
      return ret;
    }
    MEDIA_LOG(kLogInfo, "MediaAudioDeviceVolNotify is CLOSE");
  } else if (active == 1 && (mask & kDevTestVolNotify) != 0) {
    const int32_t ret = MediaAudioDeviceVolNotify(1, interval);
    if (ret != 0) {
      MEDIA_LOG(kLogError, "MediaAudioDeviceVolNotify open is fail, ret is %d", ret);
      return ret;
    }
    MEDIA_LOG(kLogInfo, "MediaAudioDeviceVolNotify is OPEN, interTime is %d",
              static_cast<int32_t>(interval));
  }
  MEDIA_LOG(kLogInfo, "Leave");
  return MEDIA_SUCCESS;
}
