/*
 * Tests the delay monitor, which times sampled captures as they pass numbered points, and the RTP
 * packet dump writer. The monitor tests run on a fake clock that moves only through Advance, so
 * stages come out as exact milliseconds and StageOf can compare them directly. The dump test
 * checks return codes, then the size and selected bytes of the file.
 */
#include <stdint.h>
#include <string>

#include <gtest/gtest.h>

#include "audio_engine/testing/oxe_test_support.h"
#include "audio_engine/utility/oxe_delay_monitor.h"

namespace {

class OxeDelayMonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_.SetMs(50000);
    clock_.Install();
    OXE_DelayMonitor_Init(48000, 16000);
  }
  void TearDown() override {
    OXE_DelayMonitor_Init(0, 0);
    oxe_test::FakeClock::Uninstall();
  }
  void Advance(uint32_t ms) { clock_.SetMs(OXE_OS_GetTickMs() + ms); }
  // Stage n belongs to point n, so `point` starts at 1; point 0 is the capture itself and would
  // index before the array.
  uint32_t StageOf(int32_t point) {
    uint32_t stages[OXE_DELAY_MONITOR_STAGES];
    OXE_DelayMonitor_GetStages(stages);
    return stages[point - 1];
  }

  oxe_test::FakeClock clock_;
};

TEST_F(OxeDelayMonitorTest, TracesEvery101stCaptureThroughItsStages) {
  OXE_DelayMonitor_Enable(1, 10, 500);
  OXE_DelayMonitor_SetRenderExtra(40);
  for (int32_t n = 0; n < 100; ++n) {
    OXE_DelayMonitor_Process(0, 4800);
  }
  OXE_DelayMonitor_Process(1, 1760);
  EXPECT_EQ(StageOf(1), 0u) << "nothing traced before the 101st capture";
  OXE_DelayMonitor_Process(0, 4800);  // 101st: 4800 at 48 kHz is 1600 at 16 kHz, +10 ms
  Advance(3);
  OXE_DelayMonitor_Process(1, 1760);
  // A stage counts from the previous matching point, not from the capture: point 2 matches 5 ms
  // after the capture but reads 2, and point 9 reads 30 although points 3 to 8 reported nothing.
  EXPECT_EQ(StageOf(1), 3u);
  Advance(2);
  OXE_DelayMonitor_Process(2, 1600);
  EXPECT_EQ(StageOf(2), 0u) << "another frame's timestamp does not count";
  OXE_DelayMonitor_Process(2, 1760);
  EXPECT_EQ(StageOf(2), 2u);
  Advance(30);
  OXE_DelayMonitor_Process(9, 1760 + 500);  // down direction: playout offset added
  EXPECT_EQ(StageOf(9), 30u);
  Advance(7);
  OXE_DelayMonitor_Process(12, 1760 + 500);
  EXPECT_EQ(StageOf(12), 7u + 40u) << "render-side extra added to the last stage";
  OXE_DelayMonitor_Process(13, 1760 + 500);  // out of range: ignored
  OXE_DelayMonitor_Process(-1, 0);
}

// The fixture does not enable the monitor, so even the 101st capture starts no trace.
TEST_F(OxeDelayMonitorTest, DisabledMonitorMeasuresNothing) {
  EXPECT_EQ(OXE_DelayMonitor_IsOn(), 0);
  for (int32_t n = 0; n < 101; ++n) {
    OXE_DelayMonitor_Process(0, 4800);
  }
  Advance(5);
  OXE_DelayMonitor_Process(1, 1600);
  EXPECT_EQ(StageOf(1), 0u);
}

TEST(OxeRtpDumpTest, WritesTheRtpdumpFormatOnlyWhileOpen) {
  oxe_test::TempDir dir;
  const std::string path = dir.path() + "/channel0.rtpdump";
  OXE_RtpDump* dump = nullptr;
  ASSERT_EQ(OXE_RtpDump_New(&dump), 0);
  const uint8_t packet[12] = {0x80, 0x6F, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0x12, 0x34};
  EXPECT_EQ(OXE_RtpDump_Write(dump, packet, sizeof(packet)), -1) << "closed";
  ASSERT_EQ(OXE_RtpDump_Open(dump, path.c_str()), 0);
  EXPECT_EQ(OXE_RtpDump_Open(dump, path.c_str()), -1) << "already open";
  EXPECT_EQ(OXE_RtpDump_Write(dump, packet, sizeof(packet)), 0);
  EXPECT_EQ(OXE_RtpDump_Write(dump, packet, 0), -1);
  EXPECT_EQ(OXE_RtpDump_Close(dump), 0);
  EXPECT_EQ(OXE_RtpDump_Close(dump), 0) << "closing twice is harmless";
  const std::string bytes = oxe_test::ReadFile(path);
  const std::string line = "#!rtpplay1.0 0.0.0.0/0\n";
  // 23 bytes of text line, 16 of file header, 8 of record header and the 12-byte packet make 59,
  // so the refused calls added nothing.
  ASSERT_EQ(bytes.size(), line.size() + 16 + 8 + sizeof(packet));
  EXPECT_EQ(bytes.substr(0, line.size()), line);
  const size_t rec = line.size() + 16;
  // Lengths are 16-bit big-endian, so the low byte comes second; the record length includes its
  // own 8-byte header: 8 + 12 = 20.
  EXPECT_EQ(static_cast<uint8_t>(bytes[rec + 1]), 20) << "record length";
  EXPECT_EQ(static_cast<uint8_t>(bytes[rec + 3]), 12) << "packet length";
  EXPECT_EQ(static_cast<uint8_t>(bytes[rec + 8 + 11]), 0x34);
  EXPECT_EQ(OXE_RtpDump_Open(dump, "no-directory-part"), -1);
  OXE_RtpDump_Destroy(dump);
  EXPECT_EQ(OXE_RtpDump_Close(nullptr), -1);
  OXE_RtpDump_Destroy(nullptr);
}

}  // namespace
