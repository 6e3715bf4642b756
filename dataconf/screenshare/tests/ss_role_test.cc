// The role base: PDU intake, share state, remote control, the event-track
// forwarders, Init's failures, and the DECODE loop's pacing on a virtual
// clock.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "dataconf/mcs/mc_misc.h"
#include "dataconf/mcs/testing/mc_log_capture.h"
#include "dataconf/screenshare/ss_dispatcher.h"
#include "dataconf/screenshare/ss_result_codes.h"
#include "dataconf/screenshare/ss_signal.h"
#include "dataconf/screenshare/testing/ss_fake_role.h"
#include "dataconf/screenshare/testing/ss_recording_network.h"
#include "support/testing/alloc_counter.h"

namespace ss_role_test {

using ss_testing::FakeRole;
using ss_testing::RecordingNetwork;

struct Call {
  uint32_t category;
  uint64_t event, sub, value;
  std::string text;
  uint64_t length;
  uint64_t pair0;
};

std::mutex g_mutex;
std::vector<Call> g_calls;

uint32_t Callback(uint32_t category, uint64_t event, uint64_t sub, uint64_t value, void* data, uint64_t length) {
  Call c{category, event, sub, value, "", length, 0};
  if (category == SS_CB_EVENT_TRACK && data != nullptr) c.text = static_cast<const char*>(data);
  if (category == SS_CB_STATE && sub == 1 && event == SS_CB_STATE_CONTROLLER && data != nullptr) {
    memcpy(&c.pair0, data, 8);
  }
  std::lock_guard<std::mutex> hold(g_mutex);
  g_calls.push_back(c);
  return 0;
}

std::vector<Call> Calls() {
  std::lock_guard<std::mutex> hold(g_mutex);
  return g_calls;
}

constexpr uint64_t kUser = 4242;
constexpr uint32_t kNode = 0x00120034;

class SsRoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      std::lock_guard<std::mutex> hold(g_mutex);
      g_calls.clear();
    }
    ASSERT_EQ(state_.AddUser(kUser), SS_OK);
    ASSERT_EQ(role_.Init(&Callback, kNode, &network_, &state_, 0, kUser), SS_OK);
    role_.SetUserNo(kUser);
  }
  RecordingNetwork network_;
  CSsState state_;
  FakeRole role_;
};

TEST_F(SsRoleTest, OnlyScreenPduTypesAreStored) {
  const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (uint32_t type : {0u, 2u, 7u, 16u}) {
    EXPECT_EQ(role_.HandleMspData(type, bytes, sizeof(bytes)), 0u) << "type " << type;
  }
  EXPECT_EQ(role_.GetPduBuffer(), nullptr) << "a refused type creates no ring";
  EXPECT_EQ(role_.GetRecvPduCount(), 0u);
  EXPECT_EQ(role_.GetPdu(), nullptr);
  role_.ReleasePdu(nullptr);
  for (uint32_t type = 3; type <= 6; ++type) {
    EXPECT_EQ(role_.HandleMspData(type, bytes, sizeof(bytes)), 1u) << "type " << type;
  }
  ASSERT_NE(role_.GetPduBuffer(), nullptr);
  EXPECT_EQ(role_.GetPduBuffer()->GetSlotCount(), SS_PDU_RING_SLOTS);
  EXPECT_EQ(role_.GetRecvPduCount(), 4u);
  // A PDU the ring refuses is still counted as received.
  EXPECT_EQ(role_.HandleMspData(5, nullptr, 10), 0u) << "ten bytes announced, none given";
  EXPECT_EQ(role_.GetRecvPduCount(), 5u);
  role_.DecodeFrame();
  EXPECT_EQ(role_.GetDecodePduCount(), 4u);
  EXPECT_EQ(role_.decoded_bytes.load(), 32u);
}

TEST_F(SsRoleTest, ControlIsGrantedReleasedOnlyByItsHolderAndRecorded) {
  ASSERT_EQ(role_.SetControlPrivilege(77, 5, SS_CONTROL_GRANT, 0, 0), SS_OK);
  EXPECT_TRUE(role_.HasControlPrivilege(77));
  EXPECT_FALSE(role_.HasControlPrivilege(78));
  ASSERT_EQ(role_.controler_calls.size(), 1u);
  const Call granted = Calls()[Calls().size() - 2];  // the control record follows
  EXPECT_EQ(granted.category, SS_CB_STATE);
  EXPECT_EQ(granted.event, SS_CB_STATE_CONTROLLER);
  EXPECT_EQ(granted.value, SS_CONTROL_GRANT);
  EXPECT_EQ(granted.length, 8u);
  EXPECT_EQ(granted.pair0, 77u);

  const size_t before = Calls().size();
  EXPECT_EQ(role_.SetControlPrivilege(78, 0, SS_CONTROL_RELEASE, 0, 0), SS_ERR_UNKNOWN_USER);
  EXPECT_TRUE(role_.HasControlPrivilege(77)) << "the holder keeps control";
  EXPECT_EQ(role_.controler_calls.size(), 1u) << "no OnSetControler for a refused release";
  ASSERT_EQ(Calls().size(), before + 1) << "only the control record";
  EXPECT_NE(Calls().back().text.find("\"Delete\",\"78\",\"1203\",\"Failed\""), std::string::npos)
      << Calls().back().text;

  network_.result = 0;
  CSsCoreKeyFramePDUSignal signal;
  ASSERT_EQ(role_.SendPDURemoteControl(&signal, 0), SS_OK);
  EXPECT_EQ(role_.GetControlPduSent(), 1u);
  EXPECT_EQ(role_.SetControlPrivilege(77, 0, 2, 0, 0), SS_OK) << "an unknown action changes nothing";
  EXPECT_TRUE(role_.HasControlPrivilege(77));
  EXPECT_EQ(role_.GetControlPduSent(), 0u) << "the statistics are cleared";
  EXPECT_EQ(Calls().back().category, SS_CB_EVENT_TRACK) << "and the call is recorded";
  EXPECT_EQ(Calls().back().event, 23119u);
  EXPECT_EQ(role_.SetControlPrivilege(77, 0, SS_CONTROL_RELEASE, 0, 0), SS_OK);
  EXPECT_FALSE(role_.HasControlPrivilege(77));
}

// Answers the sends in turn from `results`, then 0.
class ScriptedNetwork : public RecordingNetwork {
 public:
  uint32_t SendSessionData(uint32_t dest, uint32_t reliable, uint32_t priority, const uint8_t* data,
                           uint32_t length, uint32_t data_id, uint32_t key, uint8_t packet_type) override {
    RecordingNetwork::SendSessionData(dest, reliable, priority, data, length, data_id, key, packet_type);
    const size_t i = session_data.size() - 1;
    return i < results.size() ? results[i] : 0;
  }
  std::vector<uint32_t> results;
};

TEST(SsRole, RemoteControlSignalsAreSentWithRedundancy) {
  const struct {
    const char* name;
    uint32_t redundancy;
    std::vector<uint32_t> results;
    size_t sends;
    uint32_t answer;
  } cases[] = {
      {"once", 0, {0}, 1, SS_OK},
      {"three times, the last one lands", 2, {9, 9, 0}, 3, SS_OK},
      {"three times, the first one lands", 2, {0, 9, 9}, 3, SS_OK},
      {"three times, none lands", 2, {9, 8, 7}, 3, 7},
  };
  for (const auto& c : cases) {
    ScriptedNetwork network;
    network.results = c.results;
    CSsState state;
    FakeRole role;
    ASSERT_EQ(role.Init(&Callback, kNode, &network, &state, 0, kUser), SS_OK);
    CSsCoreMouseEventPDUSignal signal;
    const SsMouseEventEntry entry = {1, 0x00200010, 0, 1, 0, 0};
    ASSERT_EQ(signal.Create(1, &entry, true), SS_OK);
    EXPECT_EQ(role.SendPDURemoteControl(&signal, c.redundancy), c.answer) << c.name;
    EXPECT_EQ(network.session_data.size(), c.sends) << c.name;
    for (const auto& sent : network.session_data) EXPECT_EQ(sent.packet_type, SS_SIGNAL_MOUSE_EVENT) << c.name;
    EXPECT_EQ(role.SendPDURemoteControl(nullptr, 0), SS_ERR_NULL_ARG);
  }
  FakeRole bare;
  CSsCoreMouseEventPDUSignal signal;
  EXPECT_EQ(bare.SendPDURemoteControl(&signal, 0), SS_ERR_NULL_ARG) << "no dispatcher";
}

// The controller's "control data" record of sent input: the first PDU
// after a change of control reports at once, however young the process;
// within the interval the count runs on unreported.
TEST_F(SsRoleTest, SentInputIsTrackedFromTheFirstPduAfterEachControlChange) {
  platform::os::ManualClock clock(1000000, platform::os::ManualClock::kSleepAdvances);
  MC_Scoped_Clock clock_use(&clock);
  auto records = [] {
    std::vector<std::string> texts;
    for (const Call& c : Calls()) {
      if (c.category == SS_CB_EVENT_TRACK && c.event == SS_ET_ID_BASE + SS_ET_CONTROL_DATA) texts.push_back(c.text);
    }
    return texts;
  };
  CSsCoreMouseEventPDUSignal signal;
  const SsMouseEventEntry entry = {1, 0x00200010, 0, 1, 0, 0};
  ASSERT_EQ(signal.Create(1, &entry, true), SS_OK);
  role_.SendPDURemoteControl(&signal, 0);
  role_.SendPDURemoteControl(&signal, 0);
  ASSERT_EQ(records().size(), 1u) << "the first PDU at tick 1000 reports, the second waits";
  EXPECT_NE(records()[0].find("\"Send\",\"0\",\"1\",\"0\",\"0\"]"), std::string::npos) << records()[0];
  ASSERT_EQ(role_.SetControlPrivilege(77, kUser, SS_CONTROL_GRANT, 0, 0), SS_OK);
  role_.SendPDURemoteControl(&signal, 0);
  ASSERT_EQ(records().size(), 2u) << "a change of control starts a new count, reported at once";
  EXPECT_NE(records()[1].find("\"Send\",\"0\",\"1\",\"0\",\"0\"]"), std::string::npos) << records()[1];
}

TEST(SsRole, WithoutAStateMapTheStateAnswersAreNeutral) {
  FakeRole role;
  role.SetUserNo(kUser);
  EXPECT_EQ(role.GetMajorState(), 0u);
  EXPECT_EQ(role.GetSubState(), 0u);
  EXPECT_EQ(role.GetShareType(), 0u);
  EXPECT_FALSE(role.IsMajorStateSet());
  EXPECT_EQ(role.SetMajorState(1), SS_ERR_NULL_ARG);
  EXPECT_EQ(role.SetSubState(1), SS_ERR_NULL_ARG);
  EXPECT_EQ(role.SetSize(1), SS_ERR_NULL_ARG);
  SsShareState record;
  memset(&record, 0xAB, sizeof(record));
  role.GetShareState(record);
  const SsShareState zero = {};
  EXPECT_EQ(memcmp(&record, &zero, sizeof(record)), 0) << "the record stays cleared";
}

TEST(SsRole, InitNamesWhatIsMissingAndKeepsWhatItMade) {
  mc_testing::LogCapture log;
  RecordingNetwork network;
  CSsState state;
  FakeRole role;
  EXPECT_EQ(role.Init(&Callback, kNode, nullptr, &state, 0, kUser), SS_ERR_NULL_ARG);
  EXPECT_EQ(log.Count("<== CSsRole::Init() pNetwork is NULL. ret:1202"), 1u);
  EXPECT_EQ(role.Init(&Callback, kNode, &network, nullptr, 0, kUser), SS_ERR_NULL_ARG);
  EXPECT_EQ(log.Count("<== CSsRole::Init() m_pState is NULL. ret:1202"), 1u);
  EXPECT_NE(role.GetDispatcher(), nullptr) << "the dispatcher made before stays";
  EXPECT_EQ(role.GetDecodeTask(), nullptr);
  EXPECT_EQ(role.Init(&Callback, kNode, &network, &state, 0, kUser), SS_OK);
  EXPECT_NE(role.GetDecodeTask(), nullptr);
  EXPECT_NE(role.GetEventTrack(), nullptr);
  EXPECT_NE(role.GetMediaDotData(), nullptr) << "the statistics record comes with a complete Init";
}

TEST_F(SsRoleTest, ShareStateGoesThroughTheRoleUser) {
  EXPECT_EQ(role_.SetSubState(1), SS_ERR_NULL_ARG) << "no annotation before the share runs";
  EXPECT_EQ(role_.SetMajorState(1), SS_OK);
  EXPECT_EQ(role_.SetSubState(1), SS_OK);
  EXPECT_EQ(role_.GetMajorState(), 1u);
  EXPECT_EQ(role_.GetSubState(), 1u);
  EXPECT_TRUE(role_.IsMajorStateSet());
  role_.SetUserNo(kUser + 1);
  EXPECT_EQ(role_.GetMajorState(), 0u) << "an unknown user reads as 0";
  EXPECT_EQ(role_.SetMajorState(1), SS_ERR_UNKNOWN_USER);
}

TEST_F(SsRoleTest, ForwardersPrintTheNodeIdsInTheRoleOrder) {
  role_.SetShareTokenId("abcdefghijklmnop");
  role_.TrackStart(0);
  const std::string node = std::to_string(kNode);
  const std::string masked = std::to_string(kNode & 0xFFFF0000u);
  EXPECT_NE(Calls().back().text.find("\"" + node + "\",\"" + masked + "\""), std::string::npos)
      << Calls().back().text;
  EXPECT_NE(Calls().back().text.find("abcdefghijkl****"), std::string::npos);
  role_.TrackViewStart(0);
  const std::vector<Call> calls = Calls();
  ASSERT_GE(calls.size(), 2u);
  const Call& record = calls[calls.size() - 2];
  EXPECT_EQ(record.category, SS_CB_EVENT_TRACK);
  EXPECT_NE(record.text.find("\"" + masked + "\",\"" + node + "\",\"" + std::to_string(kUser) + "\""),
            std::string::npos)
      << record.text;
  EXPECT_EQ(calls.back().category, SS_CB_STATE);
  EXPECT_EQ(calls.back().event, SS_CB_STATE_VIEW);
  EXPECT_EQ(calls.back().sub, 1u);
}

TEST_F(SsRoleTest, FrameUpdatesAndAnnotationDrawingWakeTheirEvents) {
  EXPECT_EQ(CSsRole::RenderUpdateCallback(nullptr, 0), static_cast<int>(SS_ERR_NULL_ARG));
  EXPECT_EQ(role_.WaitForFrameUpdateEvent(0), 0u) << "a null context sets no event";
  EXPECT_EQ(CSsRole::RenderUpdateCallback(&role_, 0), 0);
  EXPECT_EQ(role_.WaitForFrameUpdateEvent(0), 1u);
  role_.OnAnnoSurfaceUpdate();
  EXPECT_EQ(role_.IsAnnoChanged(), 1u);
  EXPECT_EQ(role_.WaitForAnnoUpdateEvent(0), 1u);
  EXPECT_EQ(role_.Reset(), SS_ERR_NOT_IMPLEMENTED);
  EXPECT_EQ(role_.SetCpuDetectResult(1), 0xFFFFFFFFu);
  EXPECT_EQ(role_.ResetCapThread(), SS_OK);
}

TEST_F(SsRoleTest, ARingThatCannotBeCreatedIsReportedAndRetried) {
  if (!rtc_testing::NothrowFailScope::Supported()) GTEST_SKIP() << "operator new belongs to the sanitizer";
  const uint8_t bytes[4] = {1, 2, 3, 4};
  SsPduInput pdu = {0, 0, 5, bytes, sizeof(bytes), 0};
  int discarded = 0;
  {
    mc_testing::LogCapture log;
    rtc_testing::NothrowFailScope fail;
    EXPECT_EQ(role_.InsertPdu(pdu, SS_PDU_RING_SLOTS, discarded), SS_ERR_ALLOC);
    EXPECT_EQ(log.Count("E== CSsRole::InsertPdu, m_pPduBuffer new failed"), 1u);
  }
  EXPECT_EQ(role_.GetPduBuffer(), nullptr);
  EXPECT_EQ(role_.HandleMspData(5, bytes, sizeof(bytes)), 1u) << "the next PDU creates the ring";
}

// A clock whose sleeps advance it and are recorded one by one.
class RecordingClock : public platform::os::Clock {
 public:
  RecordingClock() { mc_use_clock(this); }
  ~RecordingClock() override { mc_use_clock(nullptr); }
  int64_t NowUs() const override { return static_cast<int64_t>(now.load()) * 1000; }
  void SleepUs(int64_t us) override {
    const uint32_t ms = static_cast<uint32_t>(us / 1000);
    sleeps.push_back(ms);
    now += ms;
  }
  std::atomic<uint32_t> now{1000};
  std::vector<uint32_t> sleeps;
};

TEST_F(SsRoleTest, TheDecodeLoopIsPacedOnTheClock) {
  const struct {
    uint32_t decode_ms;
    uint32_t sleep_ms;
  } cases[] = {{0, 5}, {1, 4}, {2, 3}, {3, 3}, {10, 3}};
  for (const auto& c : cases) {
    RecordingClock clock;
    uint32_t calls = 0;
    role_.decode = [&] {
      clock.now += c.decode_ms;
      if (++calls == 3) role_.SetTaskState(SS_TASK_STATE_NULL);
    };
    role_.SetTaskState(SS_TASK_STATE_RUNNING);
    EXPECT_EQ(role_.HandleTask(SS_TASK_DECODE), 1u);
    ASSERT_EQ(clock.sleeps.size(), 2u) << "no sleep after the loop was told to end";
    EXPECT_EQ(clock.sleeps[0], c.sleep_ms) << "DecodeFrame of " << c.decode_ms << " ms";
  }
}

TEST_F(SsRoleTest, TheDecodeLoopLogsAndReportsAtItsPace) {
  mc_testing::LogCapture log;
  RecordingClock clock;
  uint32_t calls = 0;
  // 1001 idle passes of 5 ms: 5005 ms.
  role_.decode = [&] {
    if (++calls == 1001) role_.SetTaskState(SS_TASK_STATE_NULL);
  };
  role_.SetTaskState(SS_TASK_STATE_RUNNING);
  role_.HandleTask(SS_TASK_DECODE);
  EXPECT_EQ(log.Count("=== CSsRole::DecodeTask() call DecodeFrame count:"), 3u) << "passes 0, 500 and 1000";
  EXPECT_EQ(role_.print_info_calls.load(), 1u) << "one report per 5000 ms";
  EXPECT_EQ(log.Count("[DecodeInfo][Total Recv:"), 1u);
  EXPECT_EQ(role_.HandleTask(SS_TASK_MEDIA_DOT + 1), 0u) << "a type nobody handles";
}

TEST(SsRole, TheDecodeStopIsBoundedOnlyOnDeviceType14) {
  for (uint32_t device : {14u, 3u}) {
    mc_testing::LogCapture log;
    RecordingNetwork network;
    CSsState state;
    FakeRole role;
    ASSERT_EQ(role.Init(&Callback, kNode, &network, &state, 0, kUser), SS_OK);
    role.SetDeviceDescriptor(device << 16 | 7);
    role.SetTaskState(SS_TASK_STATE_RUNNING);
    ASSERT_EQ(role.StartDecodeHandler(), SS_OK);
    ASSERT_EQ(role.StartMediaDotHandler(), SS_OK);
    role.SetTaskState(SS_TASK_STATE_NULL);
    EXPECT_EQ(role.StopMediaDotHandler(), SS_OK);
    EXPECT_EQ(role.StopDecodeHandler(), SS_OK);
    const std::string bound = device == 14 ? "dwTimeout:60000" : "dwTimeout:4294967295";
    EXPECT_EQ(log.Count("==> CSsTask::StopTask() " + bound + ", Type:1"), 1u) << "device " << device;
    EXPECT_EQ(log.Count("==> CSsTask::StopTask() dwTimeout:5000, Type:7"), 1u);
    EXPECT_FALSE(role.GetDecodeTask()->IsRunning());
  }
}

}  // namespace ss_role_test
