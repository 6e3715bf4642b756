// Audio device tests and the microphone and speaker level timers.
//
// MEDIA_AudioDeviceTest runs the requested tests in order (record test,
// loopback test, test file play), hands the resulting test state to the
// audio side and switches its volume notification. The level timers poll
// the microphone or speaker level every 200 ms on the timer thread; the
// audio side raises event 20 or 21 when the level changed.
//
// The test state and the timer slots are process-wide; the application
// calls these functions from one thread.
#ifndef MEDIA_SESSION_RTC_MEDIA_DEVICE_TEST_H
#define MEDIA_SESSION_RTC_MEDIA_DEVICE_TEST_H

#include <cstdint>

#include "media/api/rtc_media_api.h"
#include "support/msg/rel_timer.h"

constexpr uint32_t kLevelTimerPeriodMs = 200;
// The volume notification's interval while a test file plays.
constexpr uint32_t kFilePlayNotifyIntervalMs = 100;

constexpr uint32_t kDevTestRecord = 0x1;
constexpr uint32_t kDevTestLoopback = 0x2;
constexpr uint32_t kDevTestFilePlay = 0x4;
constexpr uint32_t kDevTestVolNotify = 0x8;

// What the device test and the timers call; tests replace them.
struct MediaDeviceTestHooks {
  int32_t (*recordDeviceTest)(uint32_t upSwitch, uint32_t downSwitch);
  int32_t (*deviceVolNotify)(uint32_t on, uint32_t intervalMs);
  void (*setDevTestType)(uint32_t record, uint32_t loopPlay, uint32_t filePlay);
  int32_t (*filePlay)(void* record);
  QARN_RelTimer* (*createTimer)(QARN_RelTimerCallback callback, int32_t kind, const char* name);
  int32_t (*startTimer)(QARN_RelTimer* timer, uint32_t delayMs, void* user);
  int32_t (*stopTimer)(QARN_RelTimer* timer);
  int32_t (*freeTimer)(QARN_RelTimer* timer);
};
// Null restores the defaults (the audio side and the process timers).
void MediaSetDeviceTestHooksForTesting(const MediaDeviceTestHooks* hooks);
// Test control: the three test state words back to 0.
void MediaResetDeviceTestStateForTesting();
void MediaGetDeviceTestStateForTesting(uint32_t* record, uint32_t* loopPlay, uint32_t* filePlay);

// The shared timer switch: `start` non-zero creates a periodic 200 ms timer
// running `callback` into `slot` (a running one is stopped and freed first);
// zero stops and frees the one in `slot`. 0, or -1.
int32_t Media_SetTimer(int32_t start, QARN_RelTimerCallback callback, QARN_RelTimer** slot);
// Stops and frees both level timers, each callback in flight waited for:
// MEDIA_Uninit ends the polls before the audio engine goes, so none reads
// the engine's level meters while its instance is freed. Not from inside a
// level timer's callback (the layer refuses its shut-down there anyway).
void MediaStopLevelTimers();
// The timers' callbacks (timer thread).
void MediaMicLevelTimerCallback(void* user);
void MediaSpkLevelTimerCallback(void* user);

#endif  // MEDIA_SESSION_RTC_MEDIA_DEVICE_TEST_H
