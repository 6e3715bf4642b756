// The capture manager's flat interface: monitors, capture entries, starts
// that keep or replace a capture, stored rates and sizes, the buffer lock
// across a stop, and pushes racing with starts and stops.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "dataconf/capture/capture_manager.h"
#include "dataconf/capture/testing/stepped_clock.h"
#include "dataconf/mcs/testing/mc_log_capture.h"
#include "support/testing/wait_until.h"

namespace capture_manager_test {

using cap_testing::SteppedClock;

// One fresh monitor of w x h (bit count `bits`) at position 0.
void OneMonitor(uint32_t w, uint32_t h, uint32_t bits = 32) {
  // Monitors outlive a single test, so the list is emptied first; otherwise the new one would not
  // be at position 0.
  CapMgr_DestroyMonitor();
  CapMgr_GenerateMonitor(w, h, bits);
}

// Goes field by field, so padding bytes in the record play no part.
bool IsZero(const ScreenBufferInfo& info) {
  return info.pScreenData == nullptr && info.length == 0 && info.width == 0 && info.height == 0 &&
         info.bufferSize == 0;
}

TEST(CaptureManagerTest, MonitorsAreListedByPosition) {
  OneMonitor(1280, 720, 24);
  CapMgr_GenerateMonitor(640, 480, 32);
  EXPECT_EQ(CapMgr_GetMonitorCount(), 2u);
  MonitorInfoRecord info;
  // Filled with junk so that a field the call leaves unwritten does not pass for a zero.
  memset(&info, 0xAB, sizeof(info));
  ASSERT_TRUE(CapMgr_GetMonitorInfo(0, &info));
  EXPECT_EQ(info.bitsPerPixel, 32u) << "a 24-bit monitor reports 32";
  EXPECT_EQ(info.rect.right, 1280);
  EXPECT_EQ(info.rect.bottom, 720);
  EXPECT_EQ(info.primary, 1);
  EXPECT_STREQ(info.name, "");
  ASSERT_TRUE(CapMgr_GetMonitorInfo(1, &info));
  EXPECT_EQ(info.index, 1u);
  // 640 and not 1280 + 640: the second rectangle is not placed to the right of the first.
  EXPECT_EQ(info.rect.right, 640);

  // With two monitors, 2 is the first position past the end and 7 lies well beyond it.
  for (uint32_t past : {2u, 7u}) {
    memset(&info, 0xAB, sizeof(info));
    EXPECT_FALSE(CapMgr_GetMonitorInfo(past, &info));
    const MonitorInfoRecord zero{};
    EXPECT_EQ(memcmp(&info, &zero, sizeof(info)), 0) << "record not cleared for position " << past;
  }
  EXPECT_FALSE(CapMgr_GetMonitorInfo(0, nullptr));
  CapMgr_DestroyMonitor();
  EXPECT_EQ(CapMgr_GetMonitorCount(), 0u);
}

TEST(CaptureManagerTest, UnknownIndexesAndMissingCapturesAnswerNothing) {
  // An index that has not been handed out, while `empty` has an entry but no capture. Calls that
  // need a capture answer alike for both; only the entry can store a rate for later.
  const uint32_t unknown = CapMgr_GenerateCaptureIndex() + 1000;
  const uint32_t empty = CapMgr_GenerateCaptureIndex();
  for (uint32_t index : {unknown, empty}) {
    EXPECT_TRUE(IsZero(CapMgr_LockScreenBuffer(index))) << index;
    EXPECT_EQ(CapMgr_UnlockScreenBuffer(index), 0u);
    EXPECT_FALSE(CapMgr_StopCapture(index, true));
    EXPECT_FALSE(CapMgr_PauseCapture(index));
    EXPECT_FALSE(CapMgr_IsCaptureRunning(index));
    EXPECT_EQ(CapMgr_GetCaptureFrameCount(index), 0u);
    EXPECT_EQ(CapMgr_GetCapFailResult(index), 0u);
    // Has no result to check; the push must simply be dropped.
    CapMgr_UpdateScreenBuffer(index, "abc", 3);
  }
  EXPECT_FALSE(CapMgr_SetMaxFrameRate(unknown, 10));
  EXPECT_FALSE(CapMgr_SetMaxFrameRate(empty, 0));
  EXPECT_TRUE(CapMgr_SetMaxFrameRate(empty, 10)) << "stored for the next start";
  EXPECT_EQ(CapMgr_GetMaxFrameRate(empty), 10u);
  EXPECT_FALSE(CapMgr_SetCaptureFrameSize(empty, 0, 10));
  EXPECT_FALSE(CapMgr_SetCaptureFrameSize(empty, 10, 10)) << "no capture took the size";
}

TEST(CaptureManagerTest, StartKeepsAMatchingCaptureAndRefusesOtherTypes) {
  SteppedClock clock(1000);
  OneMonitor(64, 32);
  const uint32_t index = CapMgr_GenerateCaptureIndex();
  mc_testing::LogCapture log;
  EXPECT_EQ(CapMgr_StartCapture(index, 0, 5, 0, 0, 1), CAP_START_FAILED);
  EXPECT_EQ(log.Count("Capture Type Error!"), 1u);
  EXPECT_EQ(CapMgr_StartCapture(index, 3, CAP_TYPE_EXTERNAL, 0, 0, 1), CAP_START_FAILED) << "unknown monitor";
  EXPECT_EQ(CapMgr_StartCapture(index + 1000, 0, CAP_TYPE_EXTERNAL, 0, 0, 1), CAP_START_FAILED);

  ASSERT_EQ(CapMgr_StartCapture(index, 0, CAP_TYPE_EXTERNAL, 0, 0, CAP_MODE_SERIAL), CAP_START_OK);
  EXPECT_FALSE(CapMgr_IsSerialMode(index)) << "serial mode is not supported and becomes parallel";
  ASSERT_TRUE(clock.WaitSleeps(1));
  ASSERT_TRUE(clock.Step());
  // Two cycles give the capture a count that a rebuilt one would not show, which is how the second
  // start is seen to keep it.
  EXPECT_EQ(CapMgr_GetCaptureFrameCount(index), 2u);
  EXPECT_EQ(CapMgr_StartCapture(index, 0, CAP_TYPE_EXTERNAL, 0, 0, 1), CAP_START_OK);
  EXPECT_EQ(log.Count("Capture is already existed!"), 1u);
  EXPECT_EQ(log.Count("Capture thread is already running!"), 1u);
  EXPECT_EQ(CapMgr_GetCaptureFrameCount(index), 2u) << "the first capture was kept";

  // Replacing the capture means stopping the old one, whose thread is asleep on the clock. From
  // here on the thread runs freely, so its frame count is no longer predictable.
  clock.Release();
  // Another share type replaces the capture.
  EXPECT_EQ(CapMgr_StartCapture(index, 0, CAP_TYPE_EXTERNAL, 1, 0, 1), CAP_START_OK);
  EXPECT_TRUE(CapMgr_IsCaptureRunning(index));
  EXPECT_TRUE(CapMgr_StopCapture(index, true));
  EXPECT_FALSE(CapMgr_IsCaptureRunning(index));
  EXPECT_FALSE(CapMgr_StopCapture(index, true)) << "already stopped";
}

TEST(CaptureManagerTest, RatesAndSizesStoredBeforeTheStartAreApplied) {
  SteppedClock clock(1000);
  // Both sides are odd, so the rounded picture of 1170 x 2532 can be told from the buffer, which
  // keeps room for all 1171 x 2533 pixels.
  OneMonitor(1171, 2533);
  const uint32_t index = CapMgr_GenerateCaptureIndex();
  EXPECT_TRUE(CapMgr_SetMaxFrameRate(index, 45));
  EXPECT_EQ(CapMgr_GetMaxFrameRate(index), 30u) << "45 is stored as 30";
  // Answers false because no capture exists to take the size, yet the size is stored and applied
  // by the start below.
  EXPECT_FALSE(CapMgr_SetCaptureFrameSize(index, 1171, 2533));
  ASSERT_EQ(CapMgr_StartCapture(index, 0, CAP_TYPE_EXTERNAL, 0, 0, 1), CAP_START_OK);
  EXPECT_EQ(CapMgr_GetMaxFrameRate(index), 30u) << "the stored rate reached the capture";
  ASSERT_TRUE(clock.WaitSleeps(1));
  ScreenBufferInfo info = CapMgr_LockScreenBuffer(index);
  ASSERT_NE(info.pScreenData, nullptr);
  EXPECT_EQ(info.width, 1170u) << "the stored size reached the capture";
  EXPECT_EQ(info.height, 2532u);
  EXPECT_EQ(info.bufferSize, 1171u * 2533u * 4u);
  EXPECT_EQ(CapMgr_UnlockScreenBuffer(index), CAP_UNLOCK_RUNNING);

  // The same 45 is treated in three ways: stored as 30 when set as the maximum before the start,
  // refused here by the running capture, and stored unchanged as the current rate once the capture
  // is gone.
  EXPECT_FALSE(CapMgr_UpdateFrameRate(index, 45)) << "the capture refuses 45";
  EXPECT_TRUE(CapMgr_UpdateFrameRate(index, 20));
  EXPECT_EQ(CapMgr_GetCurFrameRate(index), 20u);
  EXPECT_FALSE(CapMgr_SetCaptureFrameSize(index, 1280, 2532)) << "wider than the monitor";
  EXPECT_TRUE(CapMgr_PauseCapture(index));
  EXPECT_TRUE(CapMgr_ResumeCapture(index));
  // The pause was already lifted by the call before, so there is nothing left to resume.
  EXPECT_FALSE(CapMgr_ResumeCapture(index));
  clock.Release();
  ASSERT_TRUE(CapMgr_StopCapture(index, false));
  EXPECT_TRUE(CapMgr_UpdateFrameRate(index, 45)) << "stored without a capture";
  EXPECT_EQ(CapMgr_GetCurFrameRate(index), 45u);
}

TEST(CaptureManagerTest, ALockedBufferSurvivesAStopOnAnotherThread) {
  SteppedClock clock(1000);
  OneMonitor(32, 16);
  const uint32_t index = CapMgr_GenerateCaptureIndex();
  ASSERT_EQ(CapMgr_StartCapture(index, 0, CAP_TYPE_EXTERNAL, 0, 0, 1), CAP_START_OK);
  ASSERT_TRUE(clock.WaitSleeps(1));
  ScreenBufferInfo info = CapMgr_LockScreenBuffer(index);
  ASSERT_NE(info.pScreenData, nullptr);
  clock.Release();
  std::thread control([index] { EXPECT_TRUE(CapMgr_StopCapture(index, true)); });
  // This thread still holds the buffer lock, so the join returns only if StopCapture does not wait
  // for that lock.
  control.join();
  // The capture left the registry but is still held: its buffer is readable
  // and the unlock reaches it.
  info.pScreenData[0] = 7;
  // The answer is 0 instead of CAP_UNLOCK_RUNNING, which tells the holder that the capture ended
  // while the buffer was locked.
  EXPECT_EQ(CapMgr_UnlockScreenBuffer(index), 0u) << "stopped meanwhile";
  EXPECT_EQ(CapMgr_UnlockScreenBuffer(index), 0u) << "a second unlock finds nothing";
}

TEST(CaptureManagerTest, PushesRaceStartsAndStopsSafely) {
  SteppedClock clock(1000);
  // Released from the start, so the capture threads run without being stepped and no stop can hang
  // on a sleep.
  clock.Release();
  OneMonitor(64, 64);
  const uint32_t index = CapMgr_GenerateCaptureIndex();
  std::atomic<bool> done{false};
  std::atomic<int> pushes{0};
  std::thread pusher([&] {
    std::vector<uint8_t> picture(64 * 64 * 4, 0x33);
    // The YUV push reuses the bitmap's bytes: Y fills 64 x 64 = 4096, U starts there, and V
    // follows 1024 later at 5120.
    const uint8_t* planes[3] = {picture.data(), picture.data() + 4096, picture.data() + 5120};
    const uint32_t lengths[3] = {4096, 1024, 1024};
    const uint32_t rows[3] = {64, 32, 32};
    const uint32_t pixels[3] = {1, 1, 1};
    while (!done.load()) {
      CapMgr_UpdateScreenBuffer(index, picture.data(), static_cast<uint32_t>(picture.size()));
      CapMgr_UpdateYuvDataBuffer(index, 64, 64, planes, lengths, rows, pixels, 3);
      ScreenBufferInfo info = CapMgr_LockScreenBuffer(index);
      // Unlocks only after a successful lock. A stop may fall between the two calls, and the
      // unlock must then still reach the stopped capture.
      if (info.pScreenData != nullptr) CapMgr_UnlockScreenBuffer(index);
      pushes.fetch_add(1);
    }
  });
  for (int round = 0; round < 20; ++round) {
    // The share type alternates between 0 and 1 from round to round.
    ASSERT_EQ(CapMgr_StartCapture(index, 0, CAP_TYPE_EXTERNAL, round % 2, 0, 1), CAP_START_OK);
    const int seen = pushes.load();
    // Waits until the pusher has finished at least one pass since the start, so no round stops its
    // capture before a push pass could overlap it.
    ASSERT_TRUE(rtc_testing::WaitUntil([&] { return pushes.load() > seen; }));
    ASSERT_TRUE(CapMgr_StopCapture(index, true));
  }
  done.store(true);
  pusher.join();
  // Checked after the join, when nobody can hold the lock legitimately. A lock left behind by a
  // stop in the middle of a pass would show here.
  EXPECT_TRUE(CapMgrTestIsBufferLockFree(index));
}

}  // namespace capture_manager_test
