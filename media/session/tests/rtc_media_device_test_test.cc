// Audio device tests and the level timers, on fake audio operations and
// virtual timers fired by the tests.
#include "media/session/rtc_media_device_test.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "media/audio/rtc_audio.h"
#include "media/audio/testing/rtc_audio_fake_control.h"
#include "media/testing/media_test_support.h"

namespace rtc_media_device_test_test {
namespace {

using media_testing::LogCapture;

// What the hooks record and what they answer. A test sets a result field to make that step fail,
// then compares `calls`, which keeps the steps in the order they ran. Timer hooks add nothing to
// `calls`; they only update the slots and counters.
struct Fake {
  std::vector<std::string> calls;
  int32_t recordResult = 0;
  int32_t volResult = 0;
  int32_t fileResult = 0;
  // Virtual timers: handles are slots of this array.
  QARN_RelTimer timers[8]{};
  // True from createTimer until freeTimer, so a slot still true after a stop would mean a leaked
  // timer.
  bool live[8]{};
  uint32_t period[8]{};
  int created = 0;
  int stopped = 0;
  int freed = 0;
};
// The hooks are plain function pointers made from captureless lambdas, so they can reach the fake
// only through this global. It is null outside a fixture's lifetime, and a hook must not run then.
Fake* g_fake = nullptr;

void Note(const std::string& call) { g_fake->calls.push_back(call); }

// Tests compare the noted strings literally, so a change to their wording or argument order has to
// be made in the expected lists too.
const MediaDeviceTestHooks kHooks = {
    .recordDeviceTest =
        [](uint32_t up, uint32_t down) {
          Note("record " + std::to_string(up) + "," + std::to_string(down));
          return g_fake->recordResult;
        },
    .deviceVolNotify =
        [](uint32_t on, uint32_t interval) {
          Note("vol " + std::to_string(on) + "," + std::to_string(interval));
          return g_fake->volResult;
        },
    .setDevTestType =
        [](uint32_t r, uint32_t l, uint32_t f) {
          Note("type " + std::to_string(r) + "," + std::to_string(l) + "," + std::to_string(f));
        },
    .filePlay =
        [](void*) {
          Note("file");
          return g_fake->fileResult;
        },
    .createTimer =
        [](QARN_RelTimerCallback, int32_t, const char*) -> QARN_RelTimer* {
          // Slots are not reused after a free, so one test can create at most eight timers.
          const int i = g_fake->created++;
          g_fake->live[i] = true;
          return &g_fake->timers[i];
        },
    .startTimer =
        [](QARN_RelTimer* t, uint32_t delay, void*) {
          // Subtracting the array start gives the slot back: the second timer created is
          // &timers[1], which yields 1. This holds only for pointers handed out by createTimer.
          g_fake->period[t - g_fake->timers] = delay;
          return int32_t{0};
        },
    .stopTimer =
        [](QARN_RelTimer*) {
          // Stopping leaves `live` alone, so a false `live` proves that the timer was freed and
          // not merely stopped.
          g_fake->stopped++;
          return int32_t{0};
        },
    .freeTimer =
        [](QARN_RelTimer* t) {
          g_fake->freed++;
          g_fake->live[t - g_fake->timers] = false;
          return int32_t{0};
        },
};

class DeviceTestTest : public ::testing::Test {
 protected:
  DeviceTestTest() {
    // Set before the hooks are installed, since each of them dereferences it.
    g_fake = &fake;
    MediaSetDeviceTestHooksForTesting(&kHooks);
    MediaResetDeviceTestStateForTesting();
  }
  ~DeviceTestTest() override {
    // Timers are switched off while the hooks are still in place, so that those created by the
    // fake are also freed by it. With no timer running the call answers -1, which is ignored here.
    MEDIA_SetMicLevelTimer(0);
    MEDIA_SetSpkLevelTimer(0);
    MediaSetDeviceTestHooksForTesting(nullptr);
    MediaResetDeviceTestStateForTesting();
    g_fake = nullptr;
  }
  static MEDIA_AUDIO_DEVICE_TEST Request(uint32_t mask, uint32_t record, uint32_t loop,
                                         uint32_t interval, int32_t fileOper = 0) {
    MEDIA_AUDIO_DEVICE_TEST r;
    std::memset(&r, 0, sizeof(r));
    r.uiTestMask = mask;
    r.uiRecordSwitch = record;
    r.uiLoopbackSwitch = loop;
    r.uiInterTime = interval;
    // The file operation is written as raw bytes at offset 8 of the file-play field. The tests
    // here all leave it at 0.
    std::memcpy(r.acFilePlay + 8, &fileOper, sizeof(fileOper));
    return r;
  }
  Fake fake;
};

TEST_F(DeviceTestTest, TestsRunInOrderAndSwitchTheVolumeNotification) {
  struct Case {
    const char* name;
    MEDIA_AUDIO_DEVICE_TEST request;
    std::vector<std::string> calls;
  };
  // The expected lists also fix the order: test steps first, then the type, then the volume
  // notification. In the first row the notification closes without its mask bit, because all three
  // states are 0; the last row has tests running and no such bit, so no "vol" call appears.
  const Case cases[] = {
      {"mask 0 closes the notification",
       Request(0, 0, 0, 300),
       {"type 0,0,0", "vol 0,300"}},
      {"a record test with notification opens it",
       Request(kDevTestRecord | kDevTestVolNotify, 1, 0, 300),
       {"record 1,0", "type 1,0,0", "vol 1,300"}},
      {"a file play forces the interval to 100",
       Request(kDevTestFilePlay | kDevTestVolNotify, 0, 0, 300),
       {"file", "type 0,0,1", "vol 1,100"}},
      {"a switch value of 2 keeps the notification from opening",
       Request(kDevTestRecord | kDevTestVolNotify, 2, 0, 300),
       {"record 2,0", "type 2,0,0"}},
      {"the loopback test records too when the record test runs",
       Request(kDevTestRecord | kDevTestLoopback, 1, 1, 300),
       {"record 1,0", "record 1,1", "type 1,1,0"}},
  };
  for (const Case& c : cases) {
    fake.calls.clear();
    // States outlive a request. Without this reset the record state 1 of the second row would turn
    // the third row's "type 0,0,1" into "type 1,0,1".
    MediaResetDeviceTestStateForTesting();
    EXPECT_EQ(MEDIA_AudioDeviceTest(&c.request), MEDIA_SUCCESS) << c.name;
    EXPECT_EQ(fake.calls, c.calls) << c.name;
  }
}

TEST_F(DeviceTestTest, StateWordsPersistAndARunningLoopbackSkipsTheRecordTest) {
  MEDIA_AUDIO_DEVICE_TEST loop = Request(kDevTestLoopback, 0, 1, 300);
  ASSERT_EQ(MEDIA_AudioDeviceTest(&loop), MEDIA_SUCCESS);
  fake.calls.clear();
  // In the expected "type 1,1,0" the first 1 comes from this request and the second is kept from
  // the loopback request before it.
  MEDIA_AUDIO_DEVICE_TEST record = Request(kDevTestRecord, 1, 0, 300);
  ASSERT_EQ(MEDIA_AudioDeviceTest(&record), MEDIA_SUCCESS);
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"type 1,1,0"}))
      << "the engine test is skipped, only the record state is set";
  fake.calls.clear();
  MEDIA_AUDIO_DEVICE_TEST none = Request(0, 0, 0, 300);
  ASSERT_EQ(MEDIA_AudioDeviceTest(&none), MEDIA_SUCCESS);
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"type 1,1,0"}))
      << "states stay; the notification is left alone while tests run";
}

TEST_F(DeviceTestTest, FailuresAnswerTheFailingStep) {
  LogCapture log;
  fake.recordResult = -7;
  MEDIA_AUDIO_DEVICE_TEST record = Request(kDevTestRecord, 1, 0, 300);
  EXPECT_EQ(MEDIA_AudioDeviceTest(&record), -7);
  EXPECT_TRUE(log.Contains("MediaAudioRecordDeviceTest is fail, ret is -7"));
  // 9 is a value the states do not take here, so reading 0 shows that the getter wrote it.
  uint32_t r = 9, l = 9, f = 9;
  MediaGetDeviceTestStateForTesting(&r, &l, &f);
  EXPECT_EQ(r, 0u) << "a failed test leaves the state";
  // The failure moves to the last step. The mask 0 request reaches the notification only because
  // the failed record test left its state at 0; with a state of 1 the notification would be left
  // alone and the 5 would not come back.
  fake.recordResult = 0;
  fake.volResult = 5;
  MEDIA_AUDIO_DEVICE_TEST none = Request(0, 0, 0, 300);
  EXPECT_EQ(MEDIA_AudioDeviceTest(&none), 5);
  EXPECT_EQ(MEDIA_AudioDeviceTest(nullptr), MEDIA_ERR_NULL_PARAM);
}

TEST_F(DeviceTestTest, TheAudioSideKeepsTheTestStateAndAnswersEveryStep) {
  // The audio side's own steps, not the fakes: on this platform the engine
  // has no device test, so each step succeeds and the state is kept.
  MediaSetDeviceTestHooksForTesting(nullptr);
  LogCapture log;
  struct Case {
    const char* name;
    MEDIA_AUDIO_DEVICE_TEST request;
    uint32_t record, loopPlay, filePlay;
    const char* notification;
  };
  // These rows build on each other, with no reset between them: the second expects the record
  // state 1 left by the first, and the third brings both back to 0, which closes the notification.
  const Case cases[] = {
      {"record test with notification", Request(kDevTestRecord | kDevTestVolNotify, 1, 0, 300),
       1, 0, 0, "MediaAudioDeviceVolNotify is OPEN, interTime is 300"},
      {"loopback test on top", Request(kDevTestLoopback, 0, 1, 300), 1, 1, 0, nullptr},
      {"both switched off", Request(kDevTestRecord | kDevTestLoopback, 0, 0, 300), 0, 0, 0,
       "MediaAudioDeviceVolNotify is CLOSE"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MEDIA_AudioDeviceTest(&c.request), MEDIA_SUCCESS) << c.name;
    uint32_t r = 9, l = 9, f = 9;
    // Reads the state kept by the audio class, which shows that the type was really passed on.
    CRTCAudio::RTCAudioGetDevTestType(&r, &l, &f);
    EXPECT_EQ(r, c.record) << c.name;
    EXPECT_EQ(l, c.loopPlay) << c.name;
    EXPECT_EQ(f, c.filePlay) << c.name;
    if (c.notification != nullptr) {
      EXPECT_TRUE(log.Contains(c.notification)) << c.name;
    }
  }
  EXPECT_TRUE(log.Contains("MediaAudioRecordDeviceTest UpSwitch is 1, DownSwitch is 0"));
  EXPECT_TRUE(log.Contains("MediaAudioDeviceLoopbackTest is OK"));
  EXPECT_FALSE(log.Contains("is fail"));
  // The audio side's state is static and outlives the fixture, so it is cleared here even if a row
  // above failed.
  CRTCAudio::RTCAudioSetDevTestType(0, 0, 0);
}

TEST_F(DeviceTestTest, LevelTimersStartStopAndRestartWithoutLeaking) {
  LogCapture log;
  EXPECT_EQ(MEDIA_SetMicLevelTimer(0), -1) << "no timer to stop";
  EXPECT_TRUE(log.Contains("micLevelTimer handler is null"));
  EXPECT_TRUE(log.Contains("MEDIA_SetMicLevelTimer error! ret: -1"));

  // Timers by slot: the first start takes slot 0, the second frees it and takes slot 1, and the
  // stop frees slot 1. Two created and two freed means no leak.
  ASSERT_EQ(MEDIA_SetMicLevelTimer(1), 0);
  EXPECT_EQ(fake.period[0], kLevelTimerPeriodMs);
  ASSERT_EQ(MEDIA_SetMicLevelTimer(1), 0);
  EXPECT_FALSE(fake.live[0]) << "the running timer is stopped and freed before a new start";
  EXPECT_TRUE(fake.live[1]);
  ASSERT_EQ(MEDIA_SetMicLevelTimer(0), 0);
  EXPECT_FALSE(fake.live[1]);
  EXPECT_EQ(fake.freed, 2);
}

TEST_F(DeviceTestTest, MicLevelEventIsRaisedOnlyOnChange) {
  rtc_audio_fake_control::ScopedFakeControl control;
  // Static so that the captureless callback can reach it; cleared because it would keep its
  // contents if the test ran again in the same process.
  static std::vector<int32_t> levels;
  levels.clear();
  CRTCAudio::RTCAudioSetEventCallback([](uint32_t id, uint32_t, void* data, uint32_t length) {
    if (id == MEDIA_EVENT_AUDIO_MIC_LEVEL && length == sizeof(int32_t)) {
      int32_t level = 0;
      std::memcpy(&level, data, sizeof(level));
      levels.push_back(level);
    }
    return int32_t{0};
  });
  // The changes in this series are 5, 7, 5. If the last level reported before the test was already
  // 5, the first is not raised and only 7, 5 remain, so the checks accept two or three events and
  // compare the last two.
  for (int32_t level : {5, 5, 7, 7, 7, 5}) {
    control->inputLevel = level;
    MediaMicLevelTimerCallback(nullptr);
  }
  // Removed before the ASSERT below, which could otherwise leave the test with the callback still
  // installed.
  CRTCAudio::RTCAudioSetEventCallback(nullptr);
  // Guards the next line, where end() - 2 needs at least two elements.
  ASSERT_GE(levels.size(), 2u);
  EXPECT_EQ(std::vector<int32_t>(levels.end() - 2, levels.end()), (std::vector<int32_t>{7, 5}));
  EXPECT_LE(levels.size(), 3u) << "repeated levels raise nothing";
}

}  // namespace
}  // namespace rtc_media_device_test_test
