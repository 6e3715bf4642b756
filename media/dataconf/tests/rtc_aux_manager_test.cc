/*
 * Exercises joining, leaving, log set-up, session initialisation, negotiation and
 * un-initialisation of the aux manager against a recorded conference library. A test drives
 * manager_ and then reads up to three recorders: conf_ for library calls with their arguments and
 * bytes, events_ for what reached the application, and AuxSessionLog for what the media session
 * was told. Whole records are compared with a Bytes value built from offsets, so a stray write
 * beside the listed fields fails too. A conference has to be joined before its handle or session
 * id can be examined, and LeaveConf puts both back to 0.
 */
#include "media/dataconf/rtc_aux_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "media/dataconf/testing/aux_test_support.h"
#include "media/session/rtc_media_aux_join.h"

namespace rtc_aux_manager_test {
namespace {

using aux_testing::AuxManagerTest;
using aux_testing::AuxSessionLog;

// A record of `size` zero bytes with the given words written at their byte
// positions: the expected bytes built from the positions alone.
struct Bytes {
  // Starting from zeros makes each byte that no Put or Text covers an expectation of its own: it
  // has to be 0 in the recorded bytes.
  explicit Bytes(size_t size) : bytes(size, 0) {}
  template <typename T>
  Bytes& Put(size_t at, T value) {
    // The copy uses the machine's own byte order and works at unaligned positions. Nothing checks
    // the range here, so at + sizeof(T) must stay within the size given to the constructor.
    std::memcpy(bytes.data() + at, &value, sizeof(T));
    // Returning the object lets calls chain. A chain begun on a temporary has to be copied in the
    // same statement, as the `const Bytes want = Bytes(668)...` form does, because the reference
    // dies with the temporary.
    return *this;
  }
  Bytes& Text(size_t at, const std::string& text) {
    // No terminator is copied; the zero fill supplies it. A text of 14 characters put at 11 fills
    // bytes 11 to 24, and byte 25 stays 0.
    std::memcpy(bytes.data() + at, text.data(), text.size());
    return *this;
  }
  std::vector<uint8_t> bytes;
};

// Names the first differing byte, so a failure says which field is wrong.
std::string FirstDifference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
  // Sizes are compared first because the loop indexes both vectors with the length of `got`.
  if (got.size() != want.size()) return "size " + std::to_string(got.size()) + " != " + std::to_string(want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    if (got[i] != want[i]) {
      return "byte " + std::to_string(i) + ": " + std::to_string(got[i]) + " != " + std::to_string(want[i]);
    }
  }
  // An empty text means equal, which is why callers compare the result with "".
  return "";
}

// The record is zeroed before its fields are set, so members not named here stay 0. The eight
// bytes of userNo all differ, which exposes a shortened or shifted copy, and the port comes back
// in the session record as the text 8443.
AuxSessionParam SessionParam(uint32_t sessionId) {
  AuxSessionParam param{};
  param.channelId = 7;
  param.sessionId = sessionId;
  param.userNo = 0x1122334455667788ull;
  param.udpPort = 8443;
  std::strcpy(param.serverIp, "10.1.2.3");
  return param;
}

// The heartbeat is the monitor's concern (rtc_aux_monitor_test.cc).
struct NoMonitor {
  // AuxNegotiateJoin takes its monitor by shape, not through a base class, so this one member is
  // enough to stand in for the real one.
  int32_t AuxStartHeartBeatTimer() { return 0; }
};

class AuxManagerJoinTest : public AuxManagerTest {
 protected:
  NoMonitor monitor_;
};

// Does nothing, but its address is not null, so the session log can show that a send callback was
// set.
long SendNothing(uint32_t, uint32_t, const uint8_t*, uint32_t) { return 0; }

TEST_F(AuxManagerJoinTest, JoinProgressIsReportedOncePerStep) {
  struct Case {
    const char* name;
    std::vector<uint32_t> steps;  // 1 negotiation, 2 session initialisation
    size_t reports;
    uint32_t state;
  };
  // In the first row the first negotiation reports, the second does not and the session does,
  // giving 2 reports and state 2. In the last row a negotiation after the session neither reports
  // nor takes the state back from 2.
  const Case cases[] = {
      {"two negotiations, then the session", {1, 1, 2}, 2, 2},
      {"a session without negotiation", {2}, 1, 2},
      {"the session twice", {2, 2}, 1, 2},
      {"a negotiation after the session", {2, 1}, 1, 2},
  };
  for (const Case& c : cases) {
    // Leaving puts the progress back to its start for the next case. The events are cleared after
    // it, so anything raised by leaving is not counted.
    manager_->LeaveConf();
    events_.Clear();
    for (uint32_t step : c.steps) {
      if (step == 1) {
        AuxNegotiateData data{};
        data.decCodecNum = 4;
        AuxNegotiateJoin(*manager_, monitor_, &data);
      } else {
        const AuxSessionParam param = SessionParam(42);
        AuxInitSessionJoin(*manager_, &param);
      }
    }
    EXPECT_EQ(events_.Count(1), c.reports) << c.name;
    EXPECT_EQ(manager_->JoinConfNotifyType(), c.state) << c.name;
    for (const aux_testing::AuxEvent& event : events_.Events()) {
      // The size is asserted before the reads below: an 8-byte handle at 0 and two 4-byte words at
      // 8 and 12 make 16.
      ASSERT_EQ(event.data.size(), 16u) << c.name;
      // The handle of the moment leads the record: none yet when the session
      // came first.
      const uint64_t handle = c.steps[0] == 1 ? manager_->ConfHandle() : 0;
      // The handle was read after the last step, so in the first row both reports must carry that
      // same handle. A second negotiation that made a new conference would fail here.
      EXPECT_EQ(event.At<uint64_t>(0), handle) << c.name;
      EXPECT_EQ(event.At<uint32_t>(8), 1u) << c.name;
      EXPECT_EQ(event.At<uint32_t>(12), 0u) << c.name;
    }
  }
}

TEST_F(AuxManagerJoinTest, LeaveThenNegotiateJoinsAgainWithANewHandleAndSession) {
  AuxNegotiateData data{};
  AuxNegotiateJoin(*manager_, monitor_, &data);
  // Both ids are saved now because LeaveConf sets them to 0, and the later checks need the old
  // values to compare with.
  const uint64_t first = manager_->ConfHandle();
  const uint32_t firstSession = manager_->StreamSessionId();
  ASSERT_NE(first, 0u);
  ASSERT_NE(firstSession, 0u);

  manager_->LeaveConf();
  EXPECT_EQ(manager_->ConfHandle(), 0u);
  EXPECT_EQ(manager_->StreamSessionId(), 0u);
  EXPECT_EQ(conf_.CallsOf("wuj_conf_release").back().values[0], first);
  EXPECT_TRUE(AuxSessionLog::Get().Has("Destroy")) << "leaving deletes the aux media session";

  // Without this the report of the first join would be counted along with the one expected from
  // the second.
  events_.Clear();
  AuxNegotiateJoin(*manager_, monitor_, &data);
  EXPECT_NE(manager_->ConfHandle(), first);
  EXPECT_NE(manager_->ConfHandle(), 0u);
  EXPECT_NE(manager_->StreamSessionId(), firstSession);
  EXPECT_EQ(events_.Count(1), 1u) << "the new join is reported again";
  EXPECT_EQ(conf_.Count("wuj_conf_new"), 2u);
}

TEST_F(AuxManagerJoinTest, ARefusedJoinKeepsTheSessionIdAndAnswersOne) {
  conf_.SetResult("wuj_conf_new", 440000002);
  // The answer is a plain 1, not the library's 440000002. No handle is kept, and the session id
  // stays at the 0 it had before.
  EXPECT_EQ(manager_->AuxJoinConf(), 1);
  EXPECT_EQ(manager_->ConfHandle(), 0u);
  EXPECT_EQ(manager_->StreamSessionId(), 0u) << "no session is made for a refused conference";
}

TEST_F(AuxManagerJoinTest, ConferenceInformationHoldsExactlyTheConfiguredFields) {
  // Distinct values, so a value in the wrong field shows.
  const int32_t items[][2] = {{1, 101}, {5, 105}, {6, 106}, {7, 107}, {8, 108}, {9, 109},
                              {10, 110}, {11, 111}, {12, 112}, {13, 113}, {14, 114}};
  for (const auto& item : items) SetItem(static_cast<uint32_t>(item[0]), item[1]);
  ASSERT_EQ(manager_->AuxJoinConf(), 0);
  const WujConfCallRecord call = conf_.CallsOf("wuj_conf_new").back();
  EXPECT_EQ(call.values[2], 5189u) << "the option word";
  // Item 13 was set to 113 yet has no place here: item 12 is not 0, so the thread limit is its
  // 112. The last two words, 1 and 3, come from none of the items set above.
  const Bytes want = Bytes(2008)
                         .Put<uint32_t>(968, 112)   // limit_thread_num: item 12
                         .Put<uint32_t>(972, 111)   // custom_thread_type: item 11
                         .Put<uint32_t>(976, 101)   // display_anno_name: item 1
                         .Put<uint32_t>(1000, 114)  // anno_dynamic_bg: item 14
                         .Put<uint32_t>(1004, 109)  // item 9
                         .Put<uint32_t>(1008, 110)  // item 10
                         .Put<uint32_t>(1276, 107)  // customH264: item 7
                         .Put<uint32_t>(1280, 108)  // h264CpuLevel: item 8
                         .Put<uint32_t>(1284, 106)  // h264Flag: item 6
                         .Put<uint32_t>(1288, 105)  // magFlag: item 5
                         .Put<uint32_t>(1472, 1)    // winClientType
                         .Put<uint32_t>(1476, 3);   // devType
  EXPECT_EQ(FirstDifference(call.bytes, want.bytes), "");
}

TEST_F(AuxManagerJoinTest, ThreadLimitFollowsItemsTwelveAndThirteen) {
  struct Case {
    int32_t item12;
    int32_t item13;
    uint32_t limit;
  };
  // A non-zero item 12 is the limit itself. With item 12 at 0, a non-zero item 13 gives a limit of
  // 1 and not its own value, so (0, 5) yields 1, while (0, 0) yields 0.
  const Case cases[] = {{0, 5, 1}, {3, 0, 3}, {3, 5, 3}, {0, 0, 0}};
  for (const Case& c : cases) {
    SetItem(12, c.item12);
    SetItem(13, c.item13);
    ASSERT_EQ(manager_->AuxJoinConf(), 0);
    const WujConfCallRecord call = conf_.CallsOf("wuj_conf_new").back();
    EXPECT_EQ(call.At<uint32_t>(968), c.limit) << "items 12 = " << c.item12 << ", 13 = " << c.item13;
    manager_->LeaveConf();
  }
}

TEST_F(AuxManagerJoinTest, InitialisationRecordCarriesLevelDirectoryAndSize) {
  MEDIA_LOG_PARAMS log{};
  std::strcpy(log.logPath, "/tmp/aux_logs");
  log.logLevel = 3;
  log.logSizeMB = 5;
  // The settings are stored here and reach the library with the next initialisation, which
  // AuxReInit brings about by un-initialising first.
  manager_->AuxSetLogParams(&log);
  EXPECT_STREQ(manager_->LogConfig().logDir, "/tmp/aux_logs/") << "the directory gets its '/'";
  (void)manager_->AuxReInit();
  ASSERT_EQ(conf_.Count("wuj_conf_uninit"), 1u);
  const WujConfCallRecord call = conf_.CallsOf("wuj_conf_init").back();
  // Level 3 is written to three single bytes, 8 to 10. The directory appears twice, at 11 and at
  // 267; the 256 bytes between the two starts hold 255 characters and a terminator. The size
  // becomes 5 * 1024 = 5120.
  const Bytes want = Bytes(668)
                         .Put<uint32_t>(0, 4)  // os_type
                         .Put<uint8_t>(8, 3)
                         .Put<uint8_t>(9, 3)
                         .Put<uint8_t>(10, 3)
                         .Text(11, "/tmp/aux_logs/")
                         .Text(267, "/tmp/aux_logs/")
                         .Put<uint32_t>(524, 5 * 1024);  // the record's size word times 1024
  EXPECT_EQ(FirstDifference(call.bytes, want.bytes), "");
}

TEST_F(AuxManagerJoinTest, LongLogDirectoryIsCutAt255InTheInitialisationRecord) {
  const std::string longDir = "/" + std::string(299, 'd');
  MEDIA_LOG_PARAMS log{};
  // With kind 1 the directory is taken through pathPointer and not from logPath, which is zero
  // here. The string behind the pointer is 300 characters long.
  log.pathKind = 1;
  log.pathPointer = longDir.c_str();
  manager_->AuxSetLogParams(&log);
  (void)manager_->AuxReInit();
  const WujConfCallRecord call = conf_.CallsOf("wuj_conf_init").back();
  // Reading it as a C string also tests the end: without a zero at byte 11 + 255 = 266 the text
  // would run on into the second copy at 267.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(call.bytes.data()) + 11), longDir.substr(0, 255));
  EXPECT_EQ(call.bytes[11 + 255], 0) << "the text stays terminated";
}

TEST_F(AuxManagerJoinTest, SessionRecordHoldsExactlyTheSessionFields) {
  ASSERT_EQ(manager_->AuxJoinConf(), 0);
  AuxSessionParam param = SessionParam(42);
  std::memset(param.serverIp, 'a', sizeof(param.serverIp));  // unterminated: at most 127 are passed
  SetItem(144, 2);
  manager_->AuxInitSession(&param);
  EXPECT_EQ(manager_->QelRoomId(), 42u);
  const WujConfCallRecord call = conf_.CallsOf("wuj_conf_init_session").back();
  // The address text of 127 characters covers bytes 16 to 142, byte 143 must remain 0 as its
  // terminator, and the port text follows at 144.
  const Bytes want = Bytes(216)
                         .Put<uint32_t>(0, 7)
                         .Put<uint32_t>(4, 42)
                         .Put<uint64_t>(8, 0x1122334455667788ull)
                         .Text(16, std::string(127, 'a'))
                         .Text(144, "8443");
  EXPECT_EQ(FirstDifference(call.bytes, want.bytes), "");
  // The running mode follows as share parameter 68.
  const WujConfCallRecord mode = conf_.CallsOf("wuj_conf_as_setparam").back();
  EXPECT_EQ(mode.values[2], 68u);
  EXPECT_EQ(mode.At<int32_t>(0), 2);
}

TEST_F(AuxManagerJoinTest, SessionInitialisationHandsTheStoredSettingsToTheSession) {
  MEDIA_SRTP_PARAMS keys{};
  std::memset(&keys, 0x5A, sizeof(keys));
  // Given before the conference and its session exist.
  manager_->UpdateSendRtpCallback(SendNothing);
  manager_->UpdateAntiType(3);
  manager_->UpdateSrtpParam(1, &keys);
  manager_->UpdateNetLossType(5);  // no session yet: not stored
  ASSERT_EQ(manager_->AuxJoinConf(), 0);
  // Cleared after the join, so the lines compared below stem from AuxInitSession alone.
  AuxSessionLog::Get().Clear();
  const AuxSessionParam param = SessionParam(42);
  manager_->AuxInitSession(&param);
  // The list is compared whole, so order counts too. The value 3 is the stored anti-loss type; the
  // 5 given while there was no session has left no trace.
  EXPECT_EQ(AuxSessionLog::Get().Lines(), (std::vector<std::string>{"UpdateSendCb set", "UpdateFec 3", "ConfigSrtpInfo 1"}));
  const std::vector<uint8_t> got = AuxSessionLog::Get().SrtpKeys();
  EXPECT_EQ(std::memcmp(got.data(), &keys, sizeof(keys)), 0);

  // A loss type given to the session is not stored: the next session gets
  // the anti-loss type again.
  manager_->UpdateNetLossType(5);
  EXPECT_TRUE(AuxSessionLog::Get().Has("UpdateFec 5"));
  AuxSessionLog::Get().Clear();
  manager_->AuxInitSession(&param);
  EXPECT_TRUE(AuxSessionLog::Get().Has("UpdateFec 3"));
}

TEST_F(AuxManagerJoinTest, NullAndMissingSessionChangeNothing) {
  // A null record returns before the library is called and before the room id changes.
  manager_->AuxInitSession(nullptr);
  EXPECT_EQ(conf_.Count("wuj_conf_init_session"), 0u);
  EXPECT_EQ(manager_->QelRoomId(), 0u);
  // Without a session the conference steps still run.
  CMediaAux::SetFactoryForTesting(&CMediaAux::MakeNoneForTesting);
  ASSERT_EQ(manager_->AuxJoinConf(), 0);
  EXPECT_EQ(manager_->StreamSessionId(), 0u);
  const AuxSessionParam param = SessionParam(9);
  manager_->AuxInitSession(&param);
  EXPECT_EQ(conf_.Count("wuj_conf_init_session"), 1u);
  // The library was still called once for the session, but with the factory answering none there
  // is no session object that could log a line.
  EXPECT_TRUE(AuxSessionLog::Get().Lines().empty());
}

TEST_F(AuxManagerJoinTest, NegotiationConvertsAndClampsTheConferenceEntries) {
  ConfNegotiateCodec entry{};
  entry.codec = 7;  // outside the table: type 1
  entry.payload_type = 107;
  entry.svc_level = 2;
  entry.frame_size = 8160;
  entry.mb_rate = 244800;
  ConfNegotiateCodec h265 = entry;
  // Copied from `entry`, so the two differ in the codec word alone and the converted type shows
  // which one was read.
  h265.codec = -1;  // type 4
  // More entries claimed than the arrays hold.
  conf_.SetNegotiation(6, {entry, h265, entry, entry}, 1, {h265});
  ASSERT_EQ(manager_->AuxJoinConf(), 0);
  AuxNegotiateData data{};
  data.decCodecNum = 4;
  manager_->AuxGetNegotiateData(&data);
  const WujConfCallRecord call = conf_.CallsOf("wuj_conf_get_negotiate_data").back();
  EXPECT_EQ(call.values[2], 514u) << "components without the annotation whiteboard";
  EXPECT_EQ(call.values[4], 4u) << "the caller's room goes in as the decoding count";
  EXPECT_EQ(data.decCodecNum, 4u) << "clamped to the four entries that exist";
  EXPECT_EQ(data.decCodec[0].type, 1u);
  EXPECT_EQ(data.decCodec[0].pt, 107u);
  EXPECT_EQ(data.decCodec[0].svcLevel, 2u);
  EXPECT_EQ(data.decCodec[0].mfs, 8160u);
  EXPECT_EQ(data.decCodec[0].mmbps, 244800u);
  EXPECT_EQ(data.decCodec[1].type, 4u);
  EXPECT_EQ(data.encCodecNum, 1u);
  EXPECT_EQ(data.encCodec[0].type, 4u);
  EXPECT_EQ(std::memcmp(&manager_->m_negotiateData, &data, sizeof(data)), 0) << "kept for the down streams";

  AuxInitParam init{};
  // The mode is set after the join and still changes the next query from 514 to 1026, so the
  // component word is chosen at each query and not fixed when joining.
  init.whiteboardMode = 1;
  manager_->AuxSetInitParam(&init);
  manager_->AuxGetNegotiateData(&data);
  EXPECT_EQ(conf_.CallsOf("wuj_conf_get_negotiate_data").back().values[2], 1026u);
}

TEST(AuxCodecTypeTest, ConferenceWordsMapThroughTheTable) {
  // Words -1, 1, 2 and 4 have results of their own, 4, 3, 0 and 2. The other words listed, below,
  // between and above them, fall back to 1.
  const int32_t expected[][2] = {{-2, 1}, {-1, 4}, {0, 1}, {1, 3}, {2, 0}, {3, 1}, {4, 2}, {5, 1}, {6, 1}, {7, 1}};
  for (const auto& pair : expected) {
    EXPECT_EQ(ConvertNegotiateCodecType(pair[0]), pair[1]) << "word " << pair[0];
  }
}

TEST_F(AuxManagerJoinTest, UnInitSessionClosesStreamsUninitialisesAndLeaves) {
  ASSERT_EQ(manager_->AuxJoinConf(), 0);
  // Saved first, because UnInitSession leaves the conference and the manager's handle is 0
  // afterwards.
  const uint64_t handle = manager_->ConfHandle();
  conf_.SetResult("wuj_conf_uninit_session", 1);
  manager_->UnInitSession(1);
  EXPECT_TRUE(AuxSessionLog::Get().Has("CloseDownStreamAll"));
  EXPECT_TRUE(AuxSessionLog::Get().Has("CloseUpStream"));
  EXPECT_EQ(conf_.CallsOf("wuj_conf_uninit_session").back().values[0], handle);
  EXPECT_EQ(conf_.Count("wuj_conf_uninit"), 1u) << "a failed un-initialisation re-initialises the library";
  EXPECT_EQ(conf_.Count("wuj_conf_init"), 1u);
  EXPECT_EQ(manager_->ConfHandle(), 0u) << "and the conference is left";

  // From the rejoin (flag 0) a failure does not re-initialise.
  ASSERT_EQ(manager_->AuxJoinConf(), 0);
  manager_->UnInitSession(0);
  // Still the single call from the first half, although the library's refusal set above was not
  // withdrawn.
  EXPECT_EQ(conf_.Count("wuj_conf_uninit"), 1u);
}

}  // namespace
}  // namespace rtc_aux_manager_test
