// The sharer's capture object: geometry and scale factors, down-sampling,
// starts and stops in the capture manager, and CapFrame's results, slot
// fields and lock hand-over.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "dataconf/capture/capture_manager.h"
#include "dataconf/capture/testing/stepped_clock.h"
#include "dataconf/mcs/mc_memcpy_neon.h"
#include "dataconf/mcs/testing/mc_log_capture.h"
#include "dataconf/screenshare/ss_capture.h"
#include "dataconf/screenshare/ss_result_codes.h"

namespace ss_capture_test {

using cap_testing::SteppedClock;

// The capture manager's monitors outlive a test, so the old ones go first; the tests then address
// the new one as monitor 0.
void OneMonitor(uint32_t w, uint32_t h) {
  CapMgr_DestroyMonitor();
  CapMgr_GenerateMonitor(w, h, 32);
}

// Whether both locks CapFrame takes are free, seen from another thread.
bool LocksFree(CSsFrameData& ring, uint32_t captureIndex) {
  bool free = false;
  // The join makes the probe's write to the plain bool visible before it is read.
  std::thread probe([&] { free = ring.IsSlotLockFree() && CapMgrTestIsBufferLockFree(captureIndex); });
  probe.join();
  return free;
}

// A capture object initialised on monitor 0 with its sharer ring sized.
struct Sharer {
  // The monitor must exist before this runs: Init writes its geometry into tmpl, and InitBuffer
  // sizes the slots from tmpl. The check is an EXPECT because a gtest ASSERT returns from the
  // function, which a constructor does not allow.
  explicit Sharer(uint32_t shareType = 0) {
    cap.Init(0, 0, &tmpl, shareType, SS_STRATEGY_CLEAR, 0);
    EXPECT_EQ(ring.InitBuffer(nullptr, nullptr, tmpl, true), SS_OK);
  }
  CSsCapExternal cap;
  SsFrameSlot tmpl{};
  CSsFrameData ring;
};

// Pictures round down to even sides, 1171 x 2533 to 1170 x 2532, while the slot size keeps the
// full monitor: 1171 * 4 * 2533 = 11864572 bytes, 14812 more than the even picture would need.
TEST(SsCaptureTest, OddMonitorsGiveEvenPicturesAndMonitorSizedSlots) {
  OneMonitor(1171, 2533);
  CSsCapExternal cap;
  // -1 can't be a real factor, so finding it again shows the early call wrote nothing.
  double fx = -1, fy = -1;
  mc_testing::LogCapture log;
  cap.GetScaleFactor(&fx, &fy);
  EXPECT_EQ(fx, -1) << "factors before Init";
  EXPECT_EQ(log.Count("CSsCapture::GetScaleFactor m_dwCapPicWidth:0"), 1u);
  SsFrameSlot tmpl{};
  tmpl.dwFormat = 9;
  cap.Init(0, 0, &tmpl, 0, SS_STRATEGY_CLEAR, 0);
  EXPECT_EQ(cap.GetCaptureType(), SS_CAPTURE_TYPE_EXTERNAL);
  EXPECT_EQ(cap.GetCapPicWidth(), 1170u);
  EXPECT_EQ(cap.GetCapPicHeight(), 2532u);
  EXPECT_EQ(tmpl.dwSize, 1171u * 4u * 2533u);
  EXPECT_EQ(tmpl.dwWidth, 1170u);
  EXPECT_EQ(tmpl.dwBitCount, 32u);
  EXPECT_EQ(tmpl.dwFormat, 9u) << "fields the sharer set stay";
  cap.GetScaleFactor(&fx, &fy);
  // Factors are monitor over picture, so they lie just above 1 when a side was rounded down.
  EXPECT_DOUBLE_EQ(fx, 1171.0 / 1170.0);
  EXPECT_DOUBLE_EQ(fy, 2533.0 / 2532.0);
  uint32_t w = 0, h = 0, flag = 9;
  CSsCapture::GetMonitorCapResolution(0, &w, &h, &flag);
  EXPECT_EQ(w, 1170u);
  EXPECT_EQ(flag, 0u);
  int32_t left = 5, top = 5;
  EXPECT_EQ(CSsCapture::GetMonitorPosition(0, &left, &top), SS_OK);
  EXPECT_EQ(left, 0);
  EXPECT_EQ(CSsCapture::GetMonitorPosition(4, &left, &top), SS_ERR_MISSING);
  EXPECT_FALSE(CSsCapture::GetMonitorSize(4, &w, &h));
  // w held 1170 from the resolution query, so a failed size lookup clears its output.
  EXPECT_EQ(w, 0u);
}

// The picture is scaled by the smaller of the two side ratios, up as well as down. 2880 x 1800 in
// a 1280 x 720 box takes min(0.444, 0.4) and gives 1152 x 720. A portrait picture gets the box
// turned: 1170 x 2532 in 1080 x 1920 scales by 0.758, and the width of 887.2 becomes the even 888.
TEST(SsCaptureTest, DownSamplingFitsTheStrategysBox) {
  struct Case {
    uint32_t w, h, strategy, outW, outH;
  } const cases[] = {
      {1000, 1000, 0, 1080, 1080}, {2560, 1440, 0, 1920, 1080}, {2880, 1800, 1, 1152, 720},
      {1170, 2532, 0, 888, 1920},  {2732, 2048, 2, 1440, 1080}, {640, 360, 1, 1280, 720},
  };
  for (const Case& c : cases) {
    uint32_t w = 0, h = 0;
    CSsCapture::CalculDownSampleResolution(c.w, c.h, &w, &h, c.strategy);
    EXPECT_EQ(w, c.outW) << c.w << "x" << c.h << " strategy " << c.strategy;
    EXPECT_EQ(h, c.outH) << c.w << "x" << c.h << " strategy " << c.strategy;
  }
  uint32_t w = 7, h = 7;
  CSsCapture::CalculDownSampleResolution(0, 100, &w, &h, 0);
  // A zero side leaves the output as the caller set it.
  EXPECT_EQ(w, 7u);
}

TEST(SsCaptureTest, CapFrameCarriesTheNewestPictureAndReleasesBothLocks) {
  SteppedClock clock(3000);
  OneMonitor(64, 32);
  Sharer sharer;
  EXPECT_EQ(sharer.cap.CapFrame(), SS_ERR_NULL_ARG) << "no ring yet";
  // A ring without a manager capture: nothing counted, no picture.
  sharer.cap.CSsCapture::StartCap(&sharer.ring, 0);
  // The qualified call runs only the base class's StartCap. It gets CapFrame past the missing-ring
  // error, and the locks must be free after this failure too.
  EXPECT_EQ(sharer.cap.CapFrame(), SS_ERR_NO_SCREEN_DATA);
  EXPECT_TRUE(LocksFree(sharer.ring, sharer.cap.GetCaptureIndex()));

  ASSERT_EQ(sharer.cap.StartCap(&sharer.ring, 0), SS_OK);
  EXPECT_EQ(sharer.cap.GetMaxFrameRate(), 30u) << "the settings' mobile rate";
  // Waits for the capture thread's first sleep, so a cycle has been counted before CapFrame asks
  // for one.
  ASSERT_TRUE(clock.WaitSleeps(1));
  EXPECT_EQ(sharer.cap.CapFrame(), SS_OK) << "a counted cycle is enough";
  EXPECT_EQ(sharer.cap.IsDataUpdated(), 0u);
  EXPECT_TRUE(LocksFree(sharer.ring, sharer.cap.GetCaptureIndex()));

  std::vector<uint8_t> picture(64 * 32 * 4);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i * 13);
  sharer.cap.UpdateScreenBuffer(64, 32, 32, 256, picture.data(), static_cast<uint32_t>(picture.size()));
  EXPECT_EQ(sharer.cap.IsDataUpdated(), 1u);
  clock.Advance(40);
  ASSERT_EQ(sharer.cap.CapFrame(), SS_OK);
  SsFrameSlot* slot = sharer.ring.GetFrameToHandle();
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(memcmp(slot->pBuffer, picture.data(), picture.size()), 0);
  // The fields say I420 although a 32-bit bitmap was pushed: 12 bits a pixel and a line size of
  // 64, where the bitmap's rows are 256 bytes.
  EXPECT_EQ(slot->dwFormat, SS_FRAME_FORMAT_I420);
  EXPECT_EQ(slot->dwBitCount, 12u);
  EXPECT_EQ(slot->dwWidth, 64u);
  EXPECT_EQ(slot->dwLineSize, 64u);
  EXPECT_EQ(slot->dwTime, clock.Now());
  EXPECT_EQ(sharer.ring.SetFrameHandled(slot), SS_OK);
  EXPECT_TRUE(LocksFree(sharer.ring, sharer.cap.GetCaptureIndex()));

  // No Advance follows, so the clock is released before StopCap; a capture thread still sleeping
  // on it would have nothing to wake it.
  clock.Release();
  EXPECT_EQ(sharer.cap.StopCap(), SS_OK);
  // The ring is still set after a stop, so the result is missing data and not the null argument
  // seen before the start.
  EXPECT_EQ(sharer.cap.CapFrame(), SS_ERR_NO_SCREEN_DATA);
  EXPECT_EQ(sharer.cap.StopCap(), SS_ERR_MISSING);
  EXPECT_TRUE(LocksFree(sharer.ring, sharer.cap.GetCaptureIndex()));
}

// SS_OK from CapFrame does not promise a picture: with share type 1 the ring stays empty, so a
// consumer must check GetFrameToHandle for null.
TEST(SsCaptureTest, OtherShareTypesInsertNothing) {
  SteppedClock clock(3000);
  OneMonitor(32, 16);
  Sharer sharer(1);
  ASSERT_EQ(sharer.cap.StartCap(&sharer.ring, 0), SS_OK);
  ASSERT_TRUE(clock.WaitSleeps(1));
  mc_testing::LogCapture log;
  EXPECT_EQ(sharer.cap.CapFrame(), SS_OK);
  EXPECT_EQ(log.Count("Invalid Sharing Type"), 1u);
  EXPECT_EQ(sharer.ring.GetFrameToHandle(), nullptr);
  EXPECT_TRUE(LocksFree(sharer.ring, sharer.cap.GetCaptureIndex()));
  clock.Release();
  EXPECT_EQ(sharer.cap.StopCap(), SS_OK);
}

TEST(SsCaptureTest, UnknownMonitorFailsTheStart) {
  CapMgr_DestroyMonitor();
  CSsCapExternal cap;
  SsFrameSlot tmpl{};
  cap.Init(3, 0, &tmpl, 0, SS_STRATEGY_CLEAR, 0);
  EXPECT_EQ(tmpl.dwSize, 0u);
  CSsFrameData ring;
  EXPECT_EQ(cap.StartCap(&ring, 0), 1271u);
  // The failed start leaves no capture running, so there is nothing to stop.
  EXPECT_FALSE(CapMgr_IsCaptureRunning(cap.GetCaptureIndex()));
}

TEST(SsCaptureTest, AMonitorShrunkBeforeTheStartLimitsTheCopy) {
  SteppedClock clock(3000);
  OneMonitor(64, 32);
  Sharer sharer;  // slots of 64 x 4 x 32 bytes
  // The slots keep their 8192 bytes while the screen buffer shrinks to 32 * 16 * 4 = 2048, so the
  // copy must follow the smaller size. Byte 2048 is the first past it and must still be zero.
  OneMonitor(32, 16);
  ASSERT_EQ(sharer.cap.StartCap(&sharer.ring, 0), SS_OK);
  ASSERT_TRUE(clock.WaitSleeps(1));
  std::vector<uint8_t> small(32 * 16 * 4, 0x6B);
  sharer.cap.UpdateScreenBuffer(32, 16, 32, 128, small.data(), static_cast<uint32_t>(small.size()));
  ASSERT_EQ(sharer.cap.CapFrame(), SS_OK);
  SsFrameSlot* slot = sharer.ring.GetFrameToHandle();
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(memcmp(slot->pBuffer, small.data(), small.size()), 0);
  EXPECT_EQ(slot->pBuffer[small.size()], 0) << "bytes past the screen buffer were copied";
  sharer.ring.SetFrameHandled(slot);
  clock.Release();
  EXPECT_EQ(sharer.cap.StopCap(), SS_OK);
}

TEST(McMemcpyNeonTest, NeonBlockCopyMatchesThePlainCopy) {
  // Every alignment and length class, with guard bytes around the output.
  constexpr size_t kGuard = 32;
  std::vector<uint8_t> src(4096 + 64);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 131 + 7);
  for (size_t offset = 0; offset < 17; ++offset) {
    // The lengths sit on and beside 16 and 64, where a block copy changes over to its tail
    // handling.
    for (size_t count : {0ul, 1ul, 15ul, 16ul, 17ul, 63ul, 64ul, 65ul, 200ul, 4096ul}) {
      // The extra 16 bytes make room for the largest offset, so at least 32 guard bytes remain
      // behind the output. Comparing whole vectors also catches writes outside it.
      std::vector<uint8_t> plain(count + 2 * kGuard + 16, 0xCC);
      std::vector<uint8_t> neon(plain);
      mc_copy_plain(plain.data() + kGuard + offset, src.data() + offset, count);
      mc_copy_neon(neon.data() + kGuard + offset, src.data() + offset, count);
      ASSERT_EQ(plain, neon) << "offset " << offset << " count " << count;
    }
  }
  std::vector<uint8_t> dst(8, 0);
  // The return value is dst whether or not anything was copied, so only the bytes tell: src[0] is
  // 7, and dst[0] stays 0 when 8 bytes are asked into 4.
  EXPECT_EQ(MacroMemcpyNEON(dst.data(), 4, src.data(), 8), dst.data());
  EXPECT_EQ(dst[0], 0) << "a copy larger than the destination";
  EXPECT_EQ(MacroMemcpyNEON(dst.data(), 8, src.data(), 8), dst.data());
  EXPECT_EQ(dst[7], src[7]);
}

}  // namespace ss_capture_test
