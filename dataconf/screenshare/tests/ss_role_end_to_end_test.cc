// A role over a real screen-share session and dispatcher (the linked pair
// of two sessions over the multipoint core): a receive thread feeds screen
// PDUs while the role's DECODE task drains them into a counting decoder,
// the MediaDot task ticks, event-track records reach the component
// callback as message 93, remote-control signals reach the second session,
// and a stop under load ends every task within its time-out.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "dataconf/screenshare/ss_result_codes.h"
#include "dataconf/screenshare/ss_signal.h"
#include "dataconf/screenshare/testing/ss_fake_role.h"
#include "dataconf/screenshare/testing/ss_linked_sessions.h"
#include "support/testing/wait_until.h"

namespace ss_role_end_to_end_test {

std::mutex g_mutex;
std::vector<uint64_t> g_tracked;  // EtIDs of the records delivered

uint32_t Callback(uint32_t category, uint64_t event, uint64_t, uint64_t, void* data, uint64_t length) {
  if (category == SS_CB_EVENT_TRACK && data != nullptr && length > 1) {
    std::lock_guard<std::mutex> hold(g_mutex);
    g_tracked.push_back(event);
  }
  return 0;
}

bool Tracked(uint64_t et_id) {
  std::lock_guard<std::mutex> hold(g_mutex);
  for (uint64_t id : g_tracked) {
    if (id == et_id) return true;
  }
  return false;
}

class SsRoleEndToEnd : public ss_testing::SsLinkedSessionsTest {
 protected:
  void SetUp() override {
    ss_testing::SsLinkedSessionsTest::SetUp();
    {
      std::lock_guard<std::mutex> hold(g_mutex);
      g_tracked.clear();
    }
    ASSERT_EQ(state_.AddUser(kUserA), SS_OK);
    ASSERT_EQ(role_.Init(&Callback, 0x00010002, session_a_, &state_, 1, kUserA), SS_OK);
    role_.SetUserNo(kUserA);
    role_.SetShareTokenId("share-token-0123456789");
  }
  void TearDown() override {
    role_.SetTaskState(SS_TASK_STATE_NULL);
    role_.StopMediaDotHandler();
    role_.StopDecodeHandler();
    ss_testing::SsLinkedSessionsTest::TearDown();
  }
  // Feeds `count` PDUs of types 3 to 6, sizes 1 to 3000 bytes.
  static void Feed(ss_testing::FakeRole* role, uint32_t count, std::atomic<bool>* stop) {
    std::vector<uint8_t> bytes(3000, 0x3C);
    for (uint32_t i = 0; i < count && !(stop != nullptr && stop->load()); ++i) {
      role->HandleMspData(3 + i % 4, bytes.data(), 1 + (i * 131) % 3000);
    }
  }
  CSsState state_;
  ss_testing::FakeRole role_;
};

TEST_F(SsRoleEndToEnd, PdusFlowThroughTheDecodeTaskAndSignalsReachThePeer) {
  role_.SetTaskState(SS_TASK_STATE_RUNNING);
  ASSERT_EQ(role_.StartDecodeHandler(), SS_OK);
  ASSERT_EQ(role_.StartMediaDotHandler(), SS_OK);
  ASSERT_EQ(role_.SetMajorState(1), SS_OK);
  role_.TrackStart(0);

  constexpr uint32_t kPdus = 5000;
  std::thread receiver(&SsRoleEndToEnd::Feed, &role_, kPdus, nullptr);
  receiver.join();
  ASSERT_EQ(role_.GetRecvPduCount(), kPdus);
  CSsPduBuffer* ring = role_.GetPduBuffer();
  ASSERT_NE(ring, nullptr);
  ASSERT_TRUE(rtc_testing::WaitUntil([&] { return ring->GetHandleIndex() == ring->GetInsertIndex(); }))
      << "the DECODE task drains the ring";
  // Without key PDUs a discard drops exactly ten; a PDU the decoder held
  // at that moment is still decoded.
  const uint32_t dropped = ring->GetDiscardCount() * SS_PDU_DISCARD_STEP;
  EXPECT_LE(role_.decoded.load(), kPdus);
  EXPECT_GE(role_.decoded.load() + dropped, kPdus);
  EXPECT_EQ(role_.GetDecodePduCount(), role_.decoded.load());
  ASSERT_TRUE(rtc_testing::WaitUntil([&] { return role_.media_dot_ticks.load() >= 3; }));
  EXPECT_TRUE(Tracked(23110)) << "the start record reached the component as message 93";

  CSsCoreMouseEventPDUSignal signal;
  const SsMouseEventEntry entry = {1, 0x00400030, 0, 9, 0, 0};
  ASSERT_EQ(signal.Create(1, &entry, true), SS_OK);
  EXPECT_EQ(role_.SendPDURemoteControl(&signal, 2), SS_OK);
  ASSERT_TRUE(host_.Pump([&] { return component_b_.Count("data") >= 3; }));
  for (const ss_testing::Received& r : component_b_.Calls()) {
    EXPECT_EQ(r.value, SS_SIGNAL_MOUSE_EVENT);
    CSsCoreMouseEventPDUSignal in;
    ASSERT_EQ(CSsSessionData::DeserializeData(&in, r.data.data(), static_cast<uint32_t>(r.data.size())), SS_OK);
    ASSERT_EQ(in.GetCount(), 1u);
    EXPECT_EQ(in.GetEntry(0).dwPos, 0x00400030u);
  }
}

TEST_F(SsRoleEndToEnd, AStopUnderLoadEndsEveryTaskWithinItsTimeOut) {
  role_.SetTaskState(SS_TASK_STATE_RUNNING);
  ASSERT_EQ(role_.StartDecodeHandler(), SS_OK);
  ASSERT_EQ(role_.StartMediaDotHandler(), SS_OK);
  std::atomic<bool> stop_feeding{false};
  std::thread receiver(&SsRoleEndToEnd::Feed, &role_, 1000000u, &stop_feeding);
  ASSERT_TRUE(rtc_testing::WaitUntil([&] { return role_.decoded.load() >= 100; }));

  role_.SetTaskState(SS_TASK_STATE_NULL);
  // 1 when the stop waited for the loop, 0 when the loop had already seen
  // the task state and returned, or when the time-out passed. Only a loop
  // that ended within the time-out is no longer running when the stop
  // returns, while the feeder still loads the ring.
  EXPECT_LE(role_.GetMediaDotTask()->StopTask(SS_MEDIA_DOT_STOP_TIMEOUT_MS), 1u);
  EXPECT_FALSE(role_.GetMediaDotTask()->IsRunning()) << "the media statistics loop outlived its stop";
  EXPECT_LE(role_.GetDecodeTask()->StopTask(SS_DECODE_STOP_TIMEOUT_MS), 1u);
  EXPECT_FALSE(role_.GetDecodeTask()->IsRunning()) << "the decode loop outlived its stop";
  stop_feeding = true;
  receiver.join();
  // A restart reuses the task objects and the ring.
  const uint32_t decoded = role_.decoded.load();
  role_.SetTaskState(SS_TASK_STATE_RUNNING);
  ASSERT_EQ(role_.StartDecodeHandler(), SS_OK);
  Feed(&role_, 10, nullptr);
  ASSERT_TRUE(rtc_testing::WaitUntil([&] { return role_.decoded.load() > decoded; }));
}

}  // namespace ss_role_end_to_end_test
