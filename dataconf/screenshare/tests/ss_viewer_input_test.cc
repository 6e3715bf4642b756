// The viewer's remote control: grant and release, window messages into
// remote-control signals, released keys and the cursor scale.
#include <gtest/gtest.h>

#include <atomic>

#include "dataconf/screenshare/ss_controller.h"
#include "dataconf/screenshare/ss_ctrl.h"
#include "dataconf/screenshare/ss_signal.h"
#include "dataconf/screenshare/ss_state.h"
#include "dataconf/screenshare/ss_viewer.h"
#include "dataconf/screenshare/testing/ss_qel_fixture.h"
#include "dataconf/screenshare/testing/ss_ctrl_fakes.h"
#include "dataconf/screenshare/testing/ss_recording_network.h"

namespace ss_viewer_input_test {

// Drives a viewer with window messages and control grants, then reads the effect from the
// recording network, the return codes and the callback counters. Whether input is accepted depends
// on the sharer's record in the state map, so the cases change that record directly. The callback
// counters are globals that outlive a single case, so they are reset before use.
constexpr uint64_t kSharer = 9001;
constexpr uint64_t kLocal = 12;

std::atomic<uint32_t> g_rate_reports{0};
std::atomic<uint64_t> g_last_rate{0};
// Keeps only expected-rate reports; other callbacks are answered with 0 and ignored.
uint32_t Sink(uint32_t channel, uint64_t msg, uint64_t, uint64_t rate, void*, uint64_t) {
  if (channel == SS_CB_EXPECT_FRAME_RATE && msg == COMPT_MSG_AS_UPDATE_EXPECT_FRAME_RATE) {
    g_last_rate = rate;
    ++g_rate_reports;
  }
  return 0;
}

class ViewerInputTest : public ss_testing::QelFixture {
 protected:
  void SetUp() override {
    QelFixture::SetUp();
    ASSERT_EQ(state_.AddUser(kSharer), 0u);
    ASSERT_EQ(viewer_.Init(&Sink, 0x10002, &network_, &state_, kLocal), 0u);
    // Names the sharer as the viewed user; its record, not the local user's, decides below whether
    // input passes.
    viewer_.SetUserNo(kSharer);
    ASSERT_NE(viewer_.GetController(), nullptr);
  }
  void TearDown() override {
    viewer_.Stop(0, 0);
    QelFixture::TearDown();
  }
  uint32_t Move(uint16_t x, uint16_t y) {
    // y goes into bits 16 and up, x into the low 16: (20, 10) becomes 0x000A0014. The cast comes
    // before the shift because a promoted int would overflow for y of 0x8000 and above.
    return viewer_.HandleWndMsg(SS_INPUT_MOVE, 0, (static_cast<uint64_t>(y) << 16) | x, 0, 0);
  }

  ss_testing::RecordingNetwork network_;
  CSsState state_;
  CSsRoleViewer viewer_;
};

TEST_F(ViewerInputTest, WindowMessagesTravelOnlyWhileTheShareRunsWithoutAnnotation) {
  EXPECT_EQ(Move(10, 10), SS_ERR_INVALIDSTATE) << "not viewing";
  ASSERT_EQ(state_.SetMajorState(kSharer, SS_MAJOR_STATE_RUNNING), 0u);
  ASSERT_EQ(state_.SetSubState(kSharer, SS_SUB_STATE_ANNO), 0u);
  EXPECT_EQ(Move(10, 10), SS_ERR_INVALIDSTATE) << "annotating";
  EXPECT_TRUE(network_.session_data.empty());

  ASSERT_EQ(state_.SetSubState(kSharer, SS_SUB_STATE_NONE), 0u);
  ASSERT_EQ(viewer_.SetControlPrivilege(kLocal, 0x55, SS_CONTROL_GRANT, 0, 0), SS_OK);
  EXPECT_TRUE(viewer_.IsRemoteControl());
  // Only passing the state check is required of this code; the signal count shows that the move
  // was sent.
  EXPECT_NE(Move(20, 20), SS_ERR_INVALIDSTATE);
  ASSERT_EQ(network_.session_data.size(), 2u) << "a mouse signal goes out twice";
  // The same position as the last move sent, so it is dropped.
  EXPECT_EQ(Move(20, 20), SS_ERR_NO_MOVE);
  EXPECT_EQ(network_.session_data.size(), 2u) << "a move that does not move sends nothing";
  EXPECT_EQ(viewer_.HandleWndMsg(7, 0, 0, 0, 0), SS_OK) << "an unknown message type is no error";
  EXPECT_EQ(network_.session_data.size(), 2u);

  ASSERT_EQ(viewer_.SetControlPrivilege(kLocal, 0, SS_CONTROL_RELEASE, 0, 0), SS_OK);
  EXPECT_FALSE(viewer_.IsRemoteControl());
  EXPECT_EQ(viewer_.GetController()->GetControllingUser(), 0u);
}

TEST_F(ViewerInputTest, CursorScaleFollowsTheDrawnSizeOnlyWithThePrivilege) {
  // 960 / 1920 = 0.5 and 600 / 1080 is about 0.56, so the smaller ratio is the result.
  EXPECT_DOUBLE_EQ(SsCursorScale(960, 600, 1920, 1080), 0.5);
  // An empty source size gives the neutral scale instead of a division by zero.
  EXPECT_DOUBLE_EQ(SsCursorScale(960, 600, 0, 0), 1.0);
  EXPECT_EQ(viewer_.CursorAdaptViewSize(), SS_ERR_INVALIDSTATE) << "no privilege";
}

TEST_F(ViewerInputTest, ReleaseKeysNeedThePrivilegeAndALostFocus) {
  // The answer is 1 both without the privilege and with focus kept, so the empty network record at
  // the end confirms that neither call sent keys.
  EXPECT_EQ(viewer_.SendReleaseKeyForWindowLossFocus(), 1u);
  ASSERT_EQ(viewer_.SetControlPrivilege(kLocal, 0x55, SS_CONTROL_GRANT, 0, 0), SS_OK);
  EXPECT_EQ(viewer_.SendReleaseKeyForWindowLossFocus(), 1u) << "this system's view always has focus";
  EXPECT_TRUE(network_.session_data.empty());
}

TEST_F(ViewerInputTest, TheComponentsRoleOperationsReachTheLibraryViewer) {
  ss_testing::FakeRoleOps ops;  // keeps the defaults for these operations
  ops.SetMaxRecvBandwidth(&viewer_, 800);
  EXPECT_EQ(viewer_.GetMaxRecvBandwidth(), 800u);
  // Clears reports left by earlier cases, so the count below belongs to this call alone.
  g_rate_reports = 0;
  ops.UpdateJBFrameBufferUsedLevel(&viewer_, SS_JB_LEVEL_FULL);
  EXPECT_EQ(g_rate_reports.load(), 1u) << "a full jitter buffer is reported at once";
  // No rate has been reported before, so half of 0 is raised to the minimum of 1.
  EXPECT_EQ(g_last_rate.load(), 1u);
  EXPECT_EQ(ops.UpdateMaxRecvBandwidth(&viewer_, 2000, 3000), SS_OK) << "no decoder yet";
}

}  // namespace ss_viewer_input_test
