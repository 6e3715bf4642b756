// The capture instance: pacing on the virtual clock, frame rates, pause,
// the buffer lock, the YUV push conversion and its checks, and the scaling.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dataconf/capture/capture_base.h"
#include "dataconf/capture/capture_monitor.h"
#include "dataconf/capture/testing/stepped_clock.h"
#include "dataconf/mcs/testing/mc_log_capture.h"

namespace capture_base_test {

using cap_testing::SteppedClock;

// Tick, in milliseconds, at which the clocks of this file begin. After the first 1 ms sleep the
// pacing test expects it to read 5001.
constexpr uint32_t kStart = 5000;

// A capture over a monitor of w x h whose thread has run its first cycle
// (the buffer can be locked); stopped and released at the end.
class RunningCapture {
 public:
  // The clock must exist before this object, since the capture thread sleeps on it, and must
  // outlive it, since the destructor still releases it. The checks are EXPECT because a fatal
  // gtest assertion returns from its function and cannot be used in a constructor.
  RunningCapture(SteppedClock& clock, uint32_t w, uint32_t h)
      : m_clock(clock), m_monitor(0, w, h, 32), m_capture(&m_monitor, CAP_TYPE_EXTERNAL, 0) {
    EXPECT_EQ(m_capture.StartCapture(), CAP_START_OK);
    // StartCapture may return before its thread has run. The first recorded sleep shows that the
    // thread has come through its first cycle and now stands still until the test moves the clock.
    EXPECT_TRUE(m_clock.WaitSleeps(1));
  }
  ~RunningCapture() {
    // The release has to come before the stop: the thread may be asleep on a tick that nobody
    // advances any more, and the stop needs it to leave its loop.
    m_clock.Release();
    m_capture.StopCapture();
  }
  CCaptureBase& capture() { return m_capture; }
  // The buffer's first `count` bytes (empty when nothing could be locked).
  std::vector<uint8_t> Contents(size_t count) {
    // The bytes are copied while the lock is held, so the caller can compare them afterwards
    // without holding it. `count` is not checked against bufferSize; callers stay within width x
    // height x 4.
    ScreenBufferInfo info = m_capture.LockScreenBuffer(nullptr);
    if (info.pScreenData == nullptr) return {};
    std::vector<uint8_t> bytes(info.pScreenData, info.pScreenData + count);
    m_capture.UnlockScreenBuffer();
    return bytes;
  }

 private:
  SteppedClock& m_clock;
  CMonitor m_monitor;
  // Declared after the monitor because it is built with a pointer to it. Members are destroyed in
  // reverse order, so the capture goes first.
  CCaptureBase m_capture;
};

TEST(CaptureBaseTest, PacesAtTheFrameRateOnTheVirtualClock) {
  SteppedClock clock(kStart);
  CMonitor monitor(0, 64, 48, 32);
  CCaptureBase capture(&monitor, CAP_TYPE_EXTERNAL, 0);
  EXPECT_FALSE(capture.IsRunning());
  ASSERT_EQ(capture.StartCapture(), CAP_START_OK);
  ASSERT_TRUE(clock.WaitSleeps(1));
  // The first cycle sleeps 1 ms; right after it the count is 2 and the
  // pace is ceil(1000 / 3) = 334 ms.
  EXPECT_EQ(clock.Sleeps()[0], 1u);
  // Step moves the tick from 5000 to 5001 and returns only when the thread has begun its second
  // sleep. The counters below are therefore read while the thread is idle.
  ASSERT_TRUE(clock.Step());
  EXPECT_EQ(capture.GetFrameCount(), 2u);
  EXPECT_EQ(clock.Now(), kStart + 1);
  EXPECT_EQ(clock.Sleeps()[1], 334u);
  // The second sleep ends at 5001 + 334 = 5335, so 333 ms bring the tick to 5334, one short of it.
  // The next Step sets the tick to 5335 rather than adding another 334.
  clock.Advance(333);
  EXPECT_EQ(capture.GetFrameCount(), 2u) << "woke before its interval";
  ASSERT_TRUE(clock.Step());
  EXPECT_EQ(capture.GetFrameCount(), 3u);
  // Rates 30 and 7 pace at 34 and 143 ms.
  ASSERT_TRUE(capture.SetMaxFrameRate(30));
  ASSERT_TRUE(capture.UpdateFrameRate(30));
  // The sleep in progress was asked for at the old rate. This step ends it, and the next one
  // follows the new rate: 1000 / 30 = 33.3, rounded up to 34. The step for rate 7 works the same
  // way, with 142.9 rounded up to 143.
  ASSERT_TRUE(clock.Step());
  EXPECT_EQ(clock.Sleeps().back(), 34u);
  ASSERT_TRUE(capture.UpdateFrameRate(7));
  ASSERT_TRUE(clock.Step());
  EXPECT_EQ(clock.Sleeps().back(), 143u);
  EXPECT_TRUE(capture.IsRunning());

  clock.Release();
  capture.StopCapture();
  EXPECT_FALSE(capture.IsRunning());
  EXPECT_EQ(capture.GetFrameCount(), 0u);
}

// Rates can be set without a monitor or a running thread, so no clock is installed here.
TEST(CaptureBaseTest, FrameRatesAreRefusedOrLimited) {
  CCaptureBase capture(nullptr, CAP_TYPE_EXTERNAL, 0);
  EXPECT_EQ(capture.GetMaxFrameRate(), 3u);
  EXPECT_EQ(capture.GetCurFrameRate(), 3u);
  EXPECT_FALSE(capture.UpdateFrameRate(0));
  // 31 is refused outright and changes nothing, unlike the 20 further down, which is accepted and
  // cut to the maximum of 15.
  EXPECT_FALSE(capture.UpdateFrameRate(31));
  EXPECT_FALSE(capture.SetMaxFrameRate(0));
  EXPECT_FALSE(capture.SetMaxFrameRate(-4));
  EXPECT_EQ(capture.GetCurFrameRate(), 3u);
  EXPECT_EQ(capture.GetMaxFrameRate(), 3u);

  ASSERT_TRUE(capture.SetMaxFrameRate(15));
  EXPECT_TRUE(capture.UpdateFrameRate(20));
  EXPECT_EQ(capture.GetCurFrameRate(), 15u) << "the maximum bounds the current rate";
  ASSERT_TRUE(capture.SetMaxFrameRate(30));
  ASSERT_TRUE(capture.UpdateFrameRate(20));
  EXPECT_EQ(capture.GetCurFrameRate(), 20u);
  ASSERT_TRUE(capture.SetMaxFrameRate(10));
  EXPECT_EQ(capture.GetCurFrameRate(), 10u) << "a lower maximum lowers the current rate";
  EXPECT_EQ(capture.GetMaxFrameRate(), 10u);
}

// A pause leaves the thread running in 500 ms cycles. The two pushes use different fill bytes, so
// the buffer shows which one was taken.
TEST(CaptureBaseTest, PausedCyclesSleepAndIgnorePushes) {
  SteppedClock clock(kStart);
  RunningCapture running(clock, 16, 16);
  CCaptureBase& capture = running.capture();
  std::vector<uint8_t> first(16 * 16 * 4, 0x11);
  capture.UpdateBuffer(first.data(), static_cast<uint32_t>(first.size()));
  ASSERT_TRUE(clock.Step());

  ASSERT_TRUE(capture.PauseCapture(true));
  EXPECT_FALSE(capture.PauseCapture(true)) << "no change, no answer true";
  ASSERT_TRUE(clock.Step());  // the sleep the pause found
  // Read only after the sleep that was under way at the pause has ended, as that cycle may still
  // count. The two steps that follow are wholly paused cycles and must leave the number alone.
  const uint32_t count = capture.GetFrameCount();
  ASSERT_TRUE(clock.Step());
  ASSERT_TRUE(clock.Step());
  EXPECT_EQ(clock.Sleeps().back(), 500u);
  EXPECT_EQ(capture.GetFrameCount(), count) << "paused cycles are not counted";
  std::vector<uint8_t> second(first.size(), 0x22);
  capture.UpdateBuffer(second.data(), static_cast<uint32_t>(second.size()));
  // The buffer can still be locked during a pause, and it holds the 0x11 bytes from before it.
  EXPECT_EQ(running.Contents(first.size()), first) << "a push while paused was taken";

  // A start of the running capture only clears the pause.
  mc_testing::LogCapture log;
  EXPECT_EQ(capture.StartCapture(), CAP_START_OK);
  EXPECT_EQ(log.Count("Capture thread is already running!"), 1u);
  EXPECT_FALSE(capture.IsPaused());
  // The first step ends the 500 ms sleep begun during the pause; the second takes the thread
  // through a cycle that started after the pause was cleared.
  ASSERT_TRUE(clock.Step());
  ASSERT_TRUE(clock.Step());
  EXPECT_GT(capture.GetFrameCount(), count);
  capture.UpdateBuffer(second.data(), static_cast<uint32_t>(second.size()));
  EXPECT_EQ(running.Contents(second.size()), second);
}

TEST(CaptureBaseTest, BufferIsHandedOutOnlyWhileRunningAfterTheFirstCycle) {
  SteppedClock clock(kStart);
  CMonitor monitor(0, 32, 16, 32);
  CCaptureBase capture(&monitor, CAP_TYPE_EXTERNAL, 0);
  ScreenBufferInfo info = capture.LockScreenBuffer(nullptr);
  EXPECT_EQ(info.pScreenData, nullptr);
  EXPECT_EQ(info.length + info.width + info.height + info.bufferSize, 0u);

  ASSERT_EQ(capture.StartCapture(), CAP_START_OK);
  ASSERT_TRUE(clock.WaitSleeps(1));
  // Starts as true so that the check below proves the lock wrote false: nothing has pushed a YUV
  // picture yet.
  bool yuv = true;
  info = capture.LockScreenBuffer(&yuv);
  ASSERT_NE(info.pScreenData, nullptr);
  EXPECT_EQ(info.width, 32u);
  EXPECT_EQ(info.height, 16u);
  // `length` is the size of a packed YUV picture, 32 x 16 x 3 / 2 = 768 bytes, while `bufferSize`
  // is the capacity at four bytes per pixel, 2048.
  EXPECT_EQ(info.length, 32u * 16u * 3 / 2);
  EXPECT_EQ(info.bufferSize, 32u * 16u * 4);
  EXPECT_FALSE(yuv);
  EXPECT_EQ(capture.UnlockScreenBuffer(), CAP_UNLOCK_RUNNING);

  clock.Release();
  capture.StopCapture();
  info = capture.LockScreenBuffer(nullptr);
  EXPECT_EQ(info.pScreenData, nullptr);
  EXPECT_EQ(info.width, 0u);
}

TEST(CaptureBaseTest, MotionTypeChangeRestartsTheCapture) {
  SteppedClock clock(kStart);
  RunningCapture running(clock, 16, 16);
  CCaptureBase& capture = running.capture();
  // The clock is not moved before the second reading, so the thread stays in its sleep and the
  // call alone could change the count.
  const size_t sleeps = clock.SleepCount();
  capture.UpdateMotionType(0, false);  // same type, no reset: nothing
  EXPECT_EQ(clock.SleepCount(), sleeps);
  // The type change restarts the capture and so has to stop a thread that is asleep on the clock.
  // Without the release that sleep would not end. A released clock still records each sleep, which
  // is what WaitSleeps counts below.
  clock.Release();
  capture.UpdateMotionType(1, false);
  EXPECT_TRUE(capture.IsRunning());
  EXPECT_TRUE(clock.WaitSleeps(sleeps + 1)) << "the restarted thread never ran";
}

// ---- YUV pushes -----------------------------------------------------------

// A test picture: Y, U and V samples that differ per position and plane.
struct Planar {
  uint32_t w, h;
  std::vector<uint8_t> y, u, v;
  // Width and height must be even and not zero, as each chroma plane has w / 2 x h / 2 samples and
  // the row term divides by w.
  Planar(uint32_t width, uint32_t height) : w(width), h(height) {
    y.resize(static_cast<size_t>(w) * h);
    u.resize(static_cast<size_t>(w / 2) * (h / 2));
    v.resize(u.size());
    // The i / w term sets the rows apart. At width 1280 a row advances i * 7 by 8960, which is 35
    // x 256, so without the term all rows would hold the same bytes and a copy from the wrong row
    // would go unnoticed.
    for (size_t i = 0; i < y.size(); ++i) y[i] = static_cast<uint8_t>(i * 7 + i / w);
    for (size_t i = 0; i < u.size(); ++i) {
      // The factors and offsets differ between U and V (the first samples are 1 and 2), so swapped
      // planes show up in the comparison.
      u[i] = static_cast<uint8_t>(i * 3 + 1);
      v[i] = static_cast<uint8_t>(i * 5 + 2);
    }
  }
  // The layout the capture buffer must hold after a push: Y, U, V with no gaps. For 1280 x 720
  // that is 921600 + 230400 + 230400 = 1382400 bytes.
  std::vector<uint8_t> Packed() const {
    std::vector<uint8_t> all(y);
    all.insert(all.end(), u.begin(), u.end());
    all.insert(all.end(), v.begin(), v.end());
    return all;
  }
};

// The planes laid out as a platform image reader would: rows `pad` bytes
// longer than the samples, chroma planar (pixel stride 1) or interleaved
// (pixel stride 2, U first or V first).
struct Layout {
  const char* name;
  // Added in full to Y rows and interleaved chroma rows, but halved for planar chroma rows.
  uint32_t pad;
  bool interleaved;
  // Read only when `interleaved` is set.
  bool vFirst;
};

// `planes` points into the vectors of the same object. Moving a Pushed keeps those pointers valid
// because the vectors' storage moves along; a copy would still point into the original, and
// resizing a vector would leave them dangling.
struct Pushed {
  std::vector<uint8_t> y, chroma0, chroma1;
  CapYuvPlanes planes{};
};

Pushed Lay(const Planar& pic, const Layout& layout) {
  Pushed out;
  const uint32_t yStride = pic.w + layout.pad;
  // The last row carries no padding: with pad 64 at 1280 x 720 the size is 1344 x 719 + 1280 =
  // 967616. The 0xEE filler makes padding that slips into the picture visible.
  out.y.assign(static_cast<size_t>(yStride) * (pic.h - 1) + pic.w, 0xEE);
  for (uint32_t r = 0; r < pic.h; ++r) {
    memcpy(&out.y[static_cast<size_t>(r) * yStride], &pic.y[static_cast<size_t>(r) * pic.w], pic.w);
  }
  const uint32_t cw = pic.w / 2, ch = pic.h / 2;
  out.planes.planes[0] = out.y.data();
  out.planes.lengths[0] = static_cast<uint32_t>(out.y.size());
  out.planes.rowStrides[0] = yStride;
  out.planes.pixelStrides[0] = 1;
  out.planes.planeCount = 3;
  if (!layout.interleaved) {
    const uint32_t stride = cw + layout.pad / 2;
    for (int k = 0; k < 2; ++k) {
      const std::vector<uint8_t>& src = k == 0 ? pic.u : pic.v;
      std::vector<uint8_t>& dst = k == 0 ? out.chroma0 : out.chroma1;
      dst.assign(static_cast<size_t>(stride) * (ch - 1) + cw, 0xEE);
      for (uint32_t r = 0; r < ch; ++r) memcpy(&dst[static_cast<size_t>(r) * stride], &src[static_cast<size_t>(r) * cw], cw);
      out.planes.planes[1 + k] = dst.data();
      out.planes.lengths[1 + k] = static_cast<uint32_t>(dst.size());
      out.planes.rowStrides[1 + k] = stride;
      out.planes.pixelStrides[1 + k] = 1;
    }
    return out;
  }
  // One interleaved plane; the U and V planes point into it one byte apart
  // and each ends one byte short of the other.
  const uint32_t stride = pic.w + layout.pad;
  out.chroma0.assign(static_cast<size_t>(stride) * (ch - 1) + 2 * cw, 0xEE);
  for (uint32_t r = 0; r < ch; ++r) {
    for (uint32_t c = 0; c < cw; ++c) {
      // Offset of the pair for column c; U and V take its two bytes in the order that vFirst
      // selects.
      const size_t at = static_cast<size_t>(r) * stride + 2 * c;
      out.chroma0[at + (layout.vFirst ? 1 : 0)] = pic.u[static_cast<size_t>(r) * cw + c];
      out.chroma0[at + (layout.vFirst ? 0 : 1)] = pic.v[static_cast<size_t>(r) * cw + c];
    }
  }
  // Exactly the span one plane needs. Its samples lie two apart, so it ends on its last sample, at
  // (ch - 1) x stride + 2 x cw - 1 bytes: 460799 of the 460800 stored for 1280 x 720 without
  // padding.
  const uint32_t length = static_cast<uint32_t>(out.chroma0.size() - 1);
  const uint8_t* base = out.chroma0.data();
  out.planes.planes[1] = layout.vFirst ? base + 1 : base;
  out.planes.planes[2] = layout.vFirst ? base : base + 1;
  for (int k = 1; k < 3; ++k) {
    out.planes.lengths[k] = length;
    out.planes.rowStrides[k] = stride;
    out.planes.pixelStrides[k] = 2;
  }
  return out;
}

TEST(CaptureBaseTest, YuvPushesBecomePackedPlanarPictures) {
  SteppedClock clock(kStart);
  const Layout layouts[] = {
      {"tight planar (three block copies)", 0, false, false},
      {"planar with padded rows", 64, false, false},
      {"interleaved chroma, U first", 0, true, false},
      {"interleaved chroma with padded rows, V first", 32, true, true},
  };
  // One capture takes all layouts in turn, so each push must overwrite the picture of the one
  // before.
  RunningCapture running(clock, 1280, 720);
  uint32_t seed = 0;
  for (const Layout& layout : layouts) {
    Planar pic(1280, 720);
    // Shifts Y by the layout's position in the list. A push that copied nothing would leave the
    // previous picture and fail the comparison.
    for (uint8_t& s : pic.y) s = static_cast<uint8_t>(s + seed);
    ++seed;
    Pushed pushed = Lay(pic, layout);
    running.capture().UpdateYuvDataBuffer(1280, 720, pushed.planes);
    bool yuvUpdated = false;
    // The comparison reads the buffer in place, so the lock is held until it is done.
    ScreenBufferInfo info = running.capture().LockScreenBuffer(&yuvUpdated);
    ASSERT_NE(info.pScreenData, nullptr);
    const std::vector<uint8_t> want = pic.Packed();
    EXPECT_TRUE(yuvUpdated) << layout.name;
    EXPECT_EQ(memcmp(info.pScreenData, want.data(), want.size()), 0) << layout.name;
    running.capture().UnlockScreenBuffer();
  }
}

TEST(CaptureBaseTest, YuvPushesThatDoNotFitCopyNothing) {
  SteppedClock clock(kStart);
  RunningCapture running(clock, 64, 48);
  Planar good(64, 48);
  Pushed base = Lay(good, Layout{"tight", 0, false, false});
  running.capture().UpdateYuvDataBuffer(64, 48, base.planes);
  // Covers the whole capacity of 12288 bytes, not just the 4608 of the picture, so stray writes
  // behind it are caught too. This lock also takes up the update flag of the good push, which the
  // first case relies on when it expects false.
  const std::vector<uint8_t> before = running.Contents(64 * 48 * 4);
  ASSERT_FALSE(before.empty());

  struct Case {
    const char* name;
    uint32_t w, h;
    // Damages only the plane record, never the samples. Lambdas without captures convert to this
    // pointer type.
    void (*spoil)(CapYuvPlanes*);
    const char* line;
  };
  // The planes are always laid out for 64 x 48 and fit exactly: Y needs 64 x 47 + 64 = 3072 bytes,
  // each chroma plane 768, so one byte less is too short. 65536 x 65536 is 2^32, which is 0 in 32
  // bits, and 0xFFFFFFC0 is -64 when read as signed.
  const Case cases[] = {
      {"picture larger than the buffer", 160, 120, [](CapYuvPlanes*) {}, "pData is error"},
      {"width x height wraps 32 bits", 65536, 65536, [](CapYuvPlanes*) {}, "pData is error"},
      {"zero width", 0, 48, [](CapYuvPlanes*) {}, "pData is error"},
      {"null V plane", 64, 48, [](CapYuvPlanes* p) { p->planes[2] = nullptr; }, "srcAddr is NULL"},
      {"two planes only", 64, 48, [](CapYuvPlanes* p) { p->planeCount = 2; }, "srcAddr is NULL"},
      {"Y one byte short", 64, 48, [](CapYuvPlanes* p) { p->lengths[0] -= 1; }, "ySrcDataLen is error"},
      {"U one byte short", 64, 48, [](CapYuvPlanes* p) { p->lengths[1] -= 1; }, "uSrcDataLen is error"},
      {"V one byte short", 64, 48, [](CapYuvPlanes* p) { p->lengths[2] -= 1; }, "vSrcDataLen is error"},
      {"zero row stride", 64, 48, [](CapYuvPlanes* p) { p->rowStrides[0] = 0; }, "stride is error"},
      {"zero pixel stride", 64, 48, [](CapYuvPlanes* p) { p->pixelStrides[1] = 0; }, "stride is error"},
      {"negative row stride", 64, 48, [](CapYuvPlanes* p) { p->rowStrides[2] = 0xFFFFFFC0u; }, "stride is error"},
      {"row stride whose span wraps 32 bits", 64, 48,
       [](CapYuvPlanes* p) { p->rowStrides[0] = 0x05B05B06u; }, "ySrcDataLen is error"},
  };
  Planar other(64, 48);
  // The XOR changes every Y sample, so even a partly copied plane would differ from `before`.
  for (uint8_t& s : other.y) s = static_cast<uint8_t>(s ^ 0x5A);
  for (const Case& c : cases) {
    // Laid out afresh for each case, so one case's damage does not carry over to the next.
    Pushed pushed = Lay(other, Layout{"tight", 0, false, false});
    c.spoil(&pushed.planes);
    mc_testing::LogCapture log;
    running.capture().UpdateYuvDataBuffer(c.w, c.h, pushed.planes);
    const auto errors = log.Matching(c.line);
    ASSERT_EQ(errors.size(), 1u) << c.name;
    EXPECT_EQ(errors[0].level, MC_LOG_ERROR) << c.name;
    bool yuvUpdated = true;
    ScreenBufferInfo info = running.capture().LockScreenBuffer(&yuvUpdated);
    ASSERT_NE(info.pScreenData, nullptr);
    EXPECT_FALSE(yuvUpdated) << c.name;
    EXPECT_EQ(memcmp(info.pScreenData, before.data(), before.size()), 0) << c.name << ": bytes changed";
    running.capture().UnlockScreenBuffer();
  }
}

TEST(CaptureBaseTest, BitmapPushesAreCopiedOnlyWhenTheyFit) {
  SteppedClock clock(kStart);
  RunningCapture running(clock, 8, 4);
  std::vector<uint8_t> fits(8 * 4 * 4, 0x42);
  running.capture().UpdateBuffer(fits.data(), static_cast<uint32_t>(fits.size()));
  EXPECT_EQ(running.Contents(fits.size()), fits);
  std::vector<uint8_t> tooLong(fits.size() + 64, 0x17);
  // 192 bytes against a capacity of 128: the push is dropped whole, not cut to fit. The single
  // check after the null push covers both.
  running.capture().UpdateBuffer(tooLong.data(), static_cast<uint32_t>(tooLong.size()));
  running.capture().UpdateBuffer(nullptr, 16);
  EXPECT_EQ(running.Contents(fits.size()), fits);
}

TEST(CaptureBaseTest, MonitorChangeGrowsTheBuffer) {
  SteppedClock clock(kStart);
  RunningCapture running(clock, 8, 4);
  running.capture().UpdateCapMonitorInfo(0, 0, 16, 8);
  // The clock has not moved since the new rectangle was set, so the growth from 128 to 512 bytes
  // does not wait for a cycle of the capture thread.
  ScreenBufferInfo info = running.capture().LockScreenBuffer(nullptr);
  ASSERT_NE(info.pScreenData, nullptr);
  EXPECT_EQ(info.bufferSize, 16u * 8u * 4u);
  EXPECT_EQ(info.width, 8u) << "the scaling is not changed by a new rectangle";
  running.capture().UnlockScreenBuffer();
  // Accepted because the monitor now measures 16 x 8; a frame larger than its source is refused,
  // as the scaling test shows.
  EXPECT_TRUE(running.capture().SetFrameSize(16, 8));
  EXPECT_EQ(running.capture().GetScaling().capWidth, 16u);
}

TEST(CaptureScalingTest, SizesRoundDownToEvenAndNeverGrow) {
  struct Case {
    const char* name;
    uint32_t sw, sh, dw, dh;
    bool ok;
    uint32_t capW, capH, alg;
  };
  // The expected algorithm is 0 when the capture size equals the source and 3 when it differs,
  // even by the one pixel lost in rounding 1171 to 1170. Refused rows expect the values of the
  // earlier 64 x 32 record.
  const Case cases[] = {
      {"odd source, same destination", 1171, 2533, 1171, 2533, true, 1170, 2532, 3},
      {"even source, same destination", 1170, 2532, 1170, 2532, true, 1170, 2532, 0},
      {"smaller destination", 1920, 1080, 1280, 720, true, 1280, 720, 3},
      {"destination wider than source", 1170, 2532, 1280, 2532, false, 64, 32, 0},
      {"destination taller than source", 1170, 2532, 1170, 2600, false, 64, 32, 0},
      {"zero destination", 1170, 2532, 0, 2532, false, 64, 32, 0},
  };
  for (const Case& c : cases) {
    CCaptureScaling scaling;
    ASSERT_TRUE(scaling.SetFrameSize(64, 32, 64, 32));
    EXPECT_EQ(scaling.SetFrameSize(c.sw, c.sh, c.dw, c.dh), c.ok) << c.name;
    EXPECT_EQ(scaling.capWidth, c.capW) << c.name;
    EXPECT_EQ(scaling.capHeight, c.capH) << c.name;
    EXPECT_EQ(scaling.algorithm, c.alg) << c.name;
    if (c.ok) {
      // Clearing the lowest bit rounds down to even, 1171 to 1170, whereas the source width is
      // kept as given, odd or not.
      EXPECT_EQ(scaling.dstWidth, c.dw & ~1u) << c.name;
      EXPECT_EQ(scaling.srcWidth, c.sw) << c.name;
    } else {
      EXPECT_EQ(scaling.srcWidth, 64u) << c.name << ": the old record was not kept";
    }
  }
}

}  // namespace capture_base_test
