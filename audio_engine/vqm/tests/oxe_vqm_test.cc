// The voice quality monitor: its thread runs only while channels exist, the
// diagnosis cycle on virtual time (play exception reported a cycle later and
// dropped after a route change, the receive rules and their thresholds, the
// single all-clear), and freeze measurement of delivered frames.
#include "audio_engine/vqm/oxe_vqm.h"

#include <vector>

#include <gtest/gtest.h>

#include "audio_engine/engine/oxe_engine_links.h"
#include "audio_engine/testing/oxe_test_support.h"

namespace {

struct VqmEvents {
  std::vector<OXE_VQM_Diagnosis> diagnoses;
  std::vector<OXE_VQM_FreezeNotify> freezes;
};
// A global, because the notify hook is a plain function pointer and its lambda can capture
// nothing. SetUp empties it so that events do not leak from one test into the next.
VqmEvents g_vqmEvents;

class OxeVqmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_vqmEvents = VqmEvents();
    clock_.SetMs(now_);
    clock_.Install();
    links_ = *OXE_EngineLinks_Default();
    links_.pfnNotify = [](int32_t id, void* data) {
      if (id == OXE_VQM_NOTIFY_DIAGNOSIS) {
        // The payload is copied, since the tests look at it long after the callback has returned.
        g_vqmEvents.diagnoses.push_back(*static_cast<OXE_VQM_Diagnosis*>(data));
      } else if (id == OXE_VQM_NOTIFY_FREEZE) {
        g_vqmEvents.freezes.push_back(*static_cast<OXE_VQM_FreezeNotify*>(data));
      }
    };
    OXE_EngineLinks_Set(&links_);
    OXE_VQM_SetManualTicks(1);
    ASSERT_EQ(OXE_VQM_CreateModule(), 0);
  }
  void TearDown() override {
    OXE_VQM_DeleteModule();
    OXE_VQM_SetManualTicks(0);
    OXE_EngineLinks_Set(nullptr);
    oxe_test::FakeClock::Uninstall();
  }

  // Creates channel `id` and waits until its thread took its start time.
  void CreateChannel(uint32_t id) {
    OXE_VQM_ChannelStatusChange(id, OXE_VQM_CH_CREATED);
    // Waiting here keeps a following Cycle from moving the clock before the thread has read it,
    // which would shift the cycle boundaries. Channels share one thread, so the count is 1 however
    // many exist.
    ASSERT_TRUE(oxe_test::WaitUntil([] { return oxe_test::ThreadsNamed("OXE_VQM") == 1; }));
  }
  // Five seconds later, with `played` render frames in them: one cycle.
  void Cycle(uint32_t played) {
    for (uint32_t i = 0; i < played; ++i) OXE_VQM_DiagnosesCount(0, OXE_VQM_EV_PLAY_FRAME, 10);
    // The clock moves before the ticks, so the fifth tick already finds five full seconds gone.
    // The frames are counted first and so belong to the cycle that ends here.
    now_ += 5000;
    clock_.SetMs(now_);
    for (int t = 0; t < 5; ++t) OXE_VQM_Tick();
  }
  std::vector<int32_t> Codes() const {
    std::vector<int32_t> codes;
    // An all-clear is listed as 0, which lets a test compare reports and all-clears in one
    // sequence.
    for (const OXE_VQM_Diagnosis& d : g_vqmEvents.diagnoses) codes.push_back(d.iValid ? d.iCode : 0);
    return codes;
  }

  uint32_t now_ = 100000;
  oxe_test::FakeClock clock_;
  OXE_EngineLinks links_;
};

TEST_F(OxeVqmTest, TheThreadRunsOnlyWhileChannelsExist) {
  EXPECT_EQ(OXE_VQM_ThreadRunning(), 0);
  EXPECT_EQ(oxe_test::ThreadsNamed("OXE_VQM"), 0u) << "no channel, no thread";
  CreateChannel(0);
  OXE_VQM_ChannelStatusChange(3, OXE_VQM_CH_CREATED);
  EXPECT_EQ(OXE_VQM_ThreadRunning(), 1);
  OXE_VQM_ChannelStatusChange(3, OXE_VQM_CH_DELETED);
  EXPECT_EQ(OXE_VQM_ThreadRunning(), 1) << "channel 0 still exists";
  OXE_VQM_ChannelStatusChange(0, OXE_VQM_CH_DELETED);
  EXPECT_EQ(OXE_VQM_ThreadRunning(), 0);
  EXPECT_EQ(oxe_test::ThreadsNamed("OXE_VQM"), 0u) << "deleting the last channel stops it";
}

TEST_F(OxeVqmTest, A374FramePullIsReportedAsPlayExceptionACycleLater) {
  CreateChannel(0);
  OXE_VQM_ChannelStatusChange(0, OXE_VQM_CH_PLAY_START);
  Cycle(375);
  EXPECT_TRUE(Codes().empty()) << "375 of 375 frames are fine";
  Cycle(374);
  EXPECT_TRUE(Codes().empty()) << "the exception waits for the next cycle";
  Cycle(375);
  ASSERT_EQ(Codes(), std::vector<int32_t>{OXE_VQM_DIAG_PLAY_EXCEPTION});
  EXPECT_EQ(g_vqmEvents.diagnoses[0].iChannel, 0);
  Cycle(375);
  Cycle(375);
  // The extra parentheses keep the macro from splitting its arguments at the comma inside the
  // braces. The second good cycle adds nothing, which proves the all-clear is single.
  EXPECT_EQ(Codes(), (std::vector<int32_t>{OXE_VQM_DIAG_PLAY_EXCEPTION, 0}))
      << "exactly one all-clear after the report";
}

TEST_F(OxeVqmTest, ARouteChangeDropsThePendingPlayException) {
  CreateChannel(0);
  OXE_VQM_ChannelStatusChange(0, OXE_VQM_CH_PLAY_START);
  Cycle(375);
  Cycle(374);
  // Only the clock moves, not now_, so the route change falls 2 s into the cycle that the next
  // Cycle call ends at now_ + 5000.
  clock_.SetMs(now_ + 2000);
  OXE_VQM_DiagnosesCount(0, OXE_VQM_EV_ROUTE_CHANGE, 0);
  Cycle(375);
  Cycle(375);
  Cycle(375);
  // An all-clear may appear, but no valid report. Three cycles are run because a pending exception
  // would surface one cycle late.
  for (const OXE_VQM_Diagnosis& d : g_vqmEvents.diagnoses) {
    EXPECT_EQ(d.iValid, 0) << "the route change explains the missing frames; code " << d.iCode;
  }
}

TEST_F(OxeVqmTest, ReceiveRulesPerHundredPackets) {
  struct Case {
    const char* name;
    uint32_t packets, ssrc, pt, decode, jbLoss;
    int32_t code;  // 0: nothing reported
  } cases[] = {
      {"26 SSRC changes", 100, 26, 0, 0, 0, OXE_VQM_DIAG_SSRC},
      {"25 SSRC changes", 100, 25, 0, 0, 0, 0},
      {"51 unsupported payload types", 100, 0, 51, 0, 0, OXE_VQM_DIAG_PT},
      {"11 decode errors of 1000 packets", 1000, 0, 0, 11, 0, OXE_VQM_DIAG_DECODE},
      {"10 decode errors of 100 packets", 100, 0, 0, 10, 0, 0},
      {"26 decode errors of 100 packets", 100, 0, 0, 26, 0, OXE_VQM_DIAG_DECODE},
      {"jitter-buffer loss", 100, 0, 0, 0, 1, OXE_VQM_DIAG_JB_LOSS},
      {"no packets", 0, 0, 0, 0, 0, OXE_VQM_DIAG_NO_PACKETS},
  };
  CreateChannel(0);
  OXE_VQM_ChannelStatusChange(2, OXE_VQM_CH_CREATED);
  OXE_VQM_ChannelStatusChange(2, OXE_VQM_CH_LISTEN_START);
  OXE_VQM_ChannelStatusChange(2, OXE_VQM_CH_PLAY_START);
  // This cycle ends without packets on channel 2; whatever it reports is thrown away when the
  // first case clears the list.
  Cycle(375);
  for (const Case& c : cases) {
    g_vqmEvents.diagnoses.clear();
    for (uint32_t i = 0; i < c.packets; ++i) {
      OXE_VQM_DiagnosesCount(2, OXE_VQM_EV_NET_PACKET, 0);
      // Both events are sent for each packet, so that the two counts match and only the counters
      // named in the case can trigger a rule.
      OXE_VQM_DiagnosesCount(2, OXE_VQM_EV_NETATE_OUT, 0);
    }
    for (uint32_t i = 0; i < c.ssrc; ++i) OXE_VQM_DiagnosesCount(2, OXE_VQM_EV_SSRC_CHANGE, 0);
    for (uint32_t i = 0; i < c.pt; ++i) OXE_VQM_DiagnosesCount(2, OXE_VQM_EV_PT_UNSUPPORTED, 0);
    for (uint32_t i = 0; i < c.decode; ++i) OXE_VQM_DiagnosesCount(2, OXE_VQM_EV_DECODE_ERROR, 0);
    for (uint32_t i = 0; i < c.jbLoss; ++i) OXE_VQM_DiagnosesCount(2, OXE_VQM_EV_JB_LOSS, 0);
    // The full 375 play frames keep the play exception out of the results.
    Cycle(375);
    bool found = false;
    for (const OXE_VQM_Diagnosis& d : g_vqmEvents.diagnoses) {
      // An all-clear for the previous case may arrive during this one and is passed over.
      if (d.iValid == 1) {
        EXPECT_EQ(d.iChannel, 2) << c.name;
        EXPECT_EQ(d.iCode, c.code) << c.name;
        found = true;
      }
    }
    EXPECT_EQ(found, c.code != 0) << c.name;
  }
}

TEST_F(OxeVqmTest, FreezesCountFrom220Ms) {
  EXPECT_EQ(OXE_VQM_FreezeStatusSet(5, 1), 0);
  OXE_VQM_FreezeStatusSet(1, 1);
  EXPECT_EQ(OXE_VQM_FreezeStatusSet(5, 1), 6) << "off after playout stopped";
  OXE_VQM_FreezeStatusSet(3, 1);
  OXE_VQM_FreezeStatusSet(4, 1);
  EXPECT_EQ(OXE_VQM_FreezeStatusSet(5, 1), 0) << "on once playout and listen started";
  OXE_VQM_FrameInfo frame{};
  uint32_t t = 50000;
  auto deliver = [&](uint16_t seq, uint32_t gap) {
    t += gap;
    clock_.SetMs(t);
    frame.usSeq = seq;
    ASSERT_EQ(OXE_FreezeTimeStatistics(&frame, 1), 0);
  };
  // The first frame has no predecessor: it only sets the reference time, so its gap is not in the
  // total checked at the end.
  deliver(10, 0);
  deliver(11, 219);
  OXE_VQM_FreezeTimes times{};
  ASSERT_EQ(OXE_VQM_GetFreezeTimes(1, &times), 0);
  EXPECT_EQ(times.uiSeqFreezeTime, 0u) << "219 ms is no freeze";
  deliver(12, 220);
  ASSERT_EQ(OXE_VQM_GetFreezeTimes(1, &times), 0);
  // A freeze counts as the gap less 20 ms: 220 - 20 = 200 here, and 300 - 20 = 280 after the jump
  // below. The 219 ms gap adds nothing to it.
  EXPECT_EQ(times.uiSeqFreezeTime, 200u) << "220 ms adds 200 ms";
  ASSERT_EQ(g_vqmEvents.freezes.size(), 1u);
  EXPECT_EQ(g_vqmEvents.freezes[0].ucJump, 0);
  // From 12 to 20 the sequence is broken, so gap and freeze go to the loss figures and
  // uiSeqFreezeTime is not the field to look at.
  deliver(20, 300);  // across a sequence jump
  ASSERT_EQ(OXE_VQM_GetFreezeTimes(1, &times), 0);
  EXPECT_EQ(times.uiLossGapTime, 300u);
  EXPECT_EQ(times.uiLossFreezeTime, 280u);
  // The total takes in every gap, freeze or not: 219 + 220 + 300 = 739.
  EXPECT_EQ(times.uiTotalGapTime, 219u + 220u + 300u);
  EXPECT_EQ(OXE_FreezeTimeStatistics(nullptr, 1), -1);
  EXPECT_EQ(OXE_FreezeTimeStatistics(&frame, 18), -1);
}

}  // namespace
