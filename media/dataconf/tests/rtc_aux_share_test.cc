// The aux manager's conference messages, share control, call wrappers and
// the whiteboard share manager, against a recording data conference and a
// stand-in aux media session.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "media/dataconf/rtc_aux_manager.h"
#include "media/dataconf/rtc_aux_sdk_wrapper.h"
#include "media/dataconf/rtc_aux_share_records.h"
#include "media/dataconf/rtc_aux_wb_manager.h"
#include "media/dataconf/testing/aux_test_support.h"
#include "media/testing/media_test_support.h"

namespace rtc_aux_share_test {
namespace {

using aux_testing::AuxSessionLog;
using media_testing::LogCapture;

// What the share session's queries answer, and the records it was handed.
struct ShareSessionState {
  // With 0 here the fake reports no running up-stream bandwidth; tests of a running share set
  // their own value.
  uint32_t upStreamBandwidth = 0;
  // True by default, so a receive message opens the down stream unless a test says otherwise.
  bool decChannelChanged = true;
  AuxUpStreamParams upParams{};
  AuxDownStreamParams downParams{};
};
// The factory makes a session from its id alone and the manager keeps it, so tests script its
// answers and read its records through this one shared object.
ShareSessionState& State() {
  static ShareSessionState state;
  return state;
}

// Records what the manager asks of its session. The log lines are matched as exact text, so their
// wording and single spaces are part of what the tests rely on.
class ShareSession : public aux_testing::FakeAuxSession {
 public:
  explicit ShareSession(uint32_t id) : FakeAuxSession(id) {}
  // Hands out a raw pointer from new; whoever receives it has to delete it.
  static CMediaAux* Make(uint32_t id) { return new ShareSession(id); }
  int32_t OpenUpStream(const void* params) override {
    // The record is copied whole, because the caller's memory need last only as long as the call
    // while the test reads the fields later. `params` must therefore point to a full
    // AuxUpStreamParams.
    memcpy(&State().upParams, params, sizeof(AuxUpStreamParams));
    AuxSessionLog::Get().Add("OpenUpStream");
    return 0;
  }
  int32_t OpenDownStreamTrox(const void* params) override {
    memcpy(&State().downParams, params, sizeof(AuxDownStreamParams));
    AuxSessionLog::Get().Add("OpenDownStreamTrox");
    return 0;
  }
  int32_t AuxStartScreenShare() override {
    AuxSessionLog::Get().Add("AuxStartScreenShare");
    return 0;
  }
  int32_t HandleCurrentPageInd(uint32_t doc, uint32_t page) override {
    AuxSessionLog::Get().Add("HandleCurrentPageInd " + std::to_string(doc) + " " + std::to_string(page));
    return 0;
  }
  int32_t DownStreamSendIdrRequest(uint32_t ssrc) override {
    AuxSessionLog::Get().Add("DownStreamSendIdrRequest " + std::to_string(ssrc));
    return 0;
  }
  int32_t DownStreamSendExpectFrameRateRequest(uint32_t ssrc, uint32_t rate) override {
    AuxSessionLog::Get().Add("DownStreamSendExpectFrameRateRequest " + std::to_string(ssrc) + " " +
                             std::to_string(rate));
    return 0;
  }
  void UpStreamBandWidthChanged(uint32_t bandwidth) override {
    AuxSessionLog::Get().Add("UpStreamBandWidthChanged " + std::to_string(bandwidth));
  }
  // Answers what the test stored. UpStreamBandWidthChanged does not update it, so a test that
  // plays on after a change has to set the new value itself.
  uint32_t GetUpStreamBandwidth() override { return State().upStreamBandwidth; }
  bool IsDecChannelChanged(uint32_t, uint64_t, uint32_t, uint32_t) override { return State().decChannelChanged; }
};

class AuxShareTest : public aux_testing::AuxManagerTest {
 protected:
  AuxShareTest() {
    // The state is static and outlives a test, so it is put back to its defaults before each one.
    State() = ShareSessionState{};
    // Set before a test joins, since the manager makes its session while joining.
    CMediaAux::SetFactoryForTesting(&ShareSession::Make);
    CRTCAuxWbManager::GetInstance()->ResetForTesting();
  }
  // The whiteboard manager is a singleton, so its ids are also cleared afterwards and do not reach
  // a test that uses another fixture.
  ~AuxShareTest() override { CRTCAuxWbManager::GetInstance()->ResetForTesting(); }

  // Joins so the manager has a conference handle and a session.
  void Join() {
    ASSERT_EQ(manager_->AuxJoinConf(), 0);
    // Clearing here means later checks see nothing of the join itself. events_ needs no clearing,
    // as AuxJoinConf on its own raises none.
    conf_.Clear();
    AuxSessionLog::Get().Clear();
  }
  // A message of the joined conference with `data` copied into a block of
  // exactly its length, so a read past it is caught.
  void Deliver(uint32_t id, uint32_t v1, int64_t v2, const std::vector<uint8_t>& data) {
    // Empty data goes in as a null pointer with length 0. The block is freed on return, so
    // whatever the manager keeps or passes on must have been copied by then.
    std::unique_ptr<uint8_t[]> exact(data.empty() ? nullptr : new uint8_t[data.size()]);
    if (!data.empty()) memcpy(exact.get(), data.data(), data.size());
    ASSERT_TRUE(conf_.DeliverMessage(id, v1, v2, exact.get(), static_cast<uint32_t>(data.size())));
  }
  // Clears the earlier events first, so the result holds the codes of this one message in the
  // order raised; an empty list means it raised nothing.
  std::vector<int32_t> CodesOf(uint32_t id, uint32_t v1, int64_t v2, const std::vector<uint8_t>& data = {}) {
    events_.Clear();
    Deliver(id, v1, v2, data);
    return events_.SubCodes();
  }
};

std::vector<uint8_t> Pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  // Neighbouring bytes differ by 7 and the sequence repeats only after 256 bytes, so a shifted
  // copy shows. Pattern(8) is 1, 8, 15, 22, 29, 36, 43, 50.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
  return bytes;
}

// Copies the object as it lies in memory, padding included, so T has to be a plain record without
// pointers that the receiver would own.
template <typename T>
std::vector<uint8_t> BytesOf(const T& value) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
  return std::vector<uint8_t>(p, p + sizeof(T));
}

// ---- conference messages ----

TEST_F(AuxShareTest, ConferenceMessagesRaiseTheirSubCodes) {
  Join();
  struct Case {
    const char* name;
    uint32_t id;
    uint32_t v1;
    int64_t v2;
    std::vector<int32_t> codes;
  };
  // Message 2123 raises its code for the pair (1, 0) and for neither of the other two pairs tried,
  // and 2121 depends on value2 alone in these rows.
  const Case cases[] = {
      {"2121 with value2 3 raises nothing", 2121, 0, 3, {}},
      {"2121 with value2 2 raises 6", 2121, 0, 2, {kAuxSubShareState}},
      {"2123 (1, 0) raises 70", 2123, 1, 0, {kAuxSubStateReady}},
      {"2123 (1, 1) raises nothing", 2123, 1, 1, {}},
      {"2123 (0, 0) raises nothing", 2123, 0, 0, {}},
      {"2118 is ignored", 2118, 1, 1, {}},
      {"2127 raises 21", 2127, 4, 9, {kAuxSubState21}},
      {"2173 raises 14", 2173, 4, 9, {kAuxSubShareInitFailed}},
      {"3005 raises 29", 3005, 0, 0, {kAuxSubScreenLocked}},
      {"2111 raises 2", 2111, 4, 9, {kAuxSubScreenDataChanged}},
      {"an unknown id raises nothing", 4242, 0, 0, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CodesOf(c.id, c.v1, c.v2), c.codes) << c.name;
  }
  // Values: 2127 puts value2 in value1; 2173 keeps both; 2111 packs both.
  events_.Clear();
  Deliver(2127, 4, 9, {});
  // The 64-bit value 0x100000009 has 9 in its low half, which is what the event is expected to
  // carry.
  Deliver(2173, 4, 0x100000009LL, {});
  Deliver(2111, 4, 9, {});
  const auto events = events_.Events();
  // Asserted before the three events are read by index.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].value1, 9);
  EXPECT_EQ(events[1].value1, 4);
  EXPECT_EQ(events[1].value2, 9) << "value2 reaches the application as its low 32 bits";
  EXPECT_EQ(events[2].At<uint32_t>(0), 4u);
  EXPECT_EQ(events[2].At<uint32_t>(4), 9u);
}

TEST_F(AuxShareTest, ForeignHandlesAndUnknownIdsAreDroppedWithTheirLines) {
  LogCapture log;
  Join();
  // A handle 7 above the joined one: with 1001 joined the message claims 1008, the two numbers the
  // log line must name.
  conf_.DeliverMessageAs(conf_.LastHandle() + 7, 2155, 0, 0, nullptr, 0);
  EXPECT_TRUE(events_.Events().empty());
  EXPECT_TRUE(log.Contains("conf handle not match! confHandle: 1008, m_confHandle: 1001"));
  Deliver(4242, 0, 0, {});
  EXPECT_TRUE(log.Contains("nType(4242) unknow"));
}

TEST_F(AuxShareTest, StartMessageWhileNotStartedStoresTheShareAndOpensNothing) {
  Join();
  // Set before the message arrives, because it replaces the SSRC of the message, 0x1111, at the
  // moment the share is stored.
  manager_->SetAuxUpStreamSsrc(0xABCD);
  AuxShareInfo info{};
  info.codecWord = 1;
  info.payloadType = 109;
  info.encoderHandle = 0x123456789ULL;
  info.ssrc = 0x1111;
  info.userValue = 0x1122334455667788ULL;
  Deliver(kAuxMsgStartAux, 0, 0, BytesOf(info));
  const auto events = events_.Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].subCode, kAuxSubStartAux);
  ASSERT_EQ(events[0].data.size(), 64u);
  EXPECT_EQ(events[0].At<uint64_t>(56), info.userValue) << "the user value fills the block's last 8 bytes";
  // The application learns the user value and nothing of codec, payload type or encoder handle:
  // the 56 bytes in front of it have to be 0.
  for (size_t i = 0; i < 56; ++i) EXPECT_EQ(events[0].data[i], 0) << "byte " << i;
  EXPECT_FALSE(AuxSessionLog::Get().Has("OpenUpStream")) << "a share not started opens nothing";
  // m_auxInfo and its prepared flag are read under the manager's lock, which is held to the end of
  // the test.
  CRTCAutoLock hold(&manager_->m_auxInfoLock);
  EXPECT_EQ(manager_->m_auxInfoPrepared, 1u);
  EXPECT_EQ(manager_->m_auxInfo.encoderHandle, info.encoderHandle);
  EXPECT_EQ(manager_->m_auxInfo.ssrc, 0xABCDu) << "the manager's own SSRC replaces the conference's";
}

TEST_F(AuxShareTest, StartMessageOfAStartedShareOpensTheUpStreamWithConvertedTypes) {
  Join();
  // The started flag is set directly, so the message below is the one thing that can open the up
  // stream.
  manager_->m_shareStarted.store(1);
  manager_->SetAuxUpStreamSsrc(77);
  AuxShareInfo info{};
  info.codecWord = 2;
  info.payloadType = 109;
  info.encoderHandle = 0xFEED;
  Deliver(kAuxMsgStartAux, 0, 0, BytesOf(info));
  ASSERT_TRUE(AuxSessionLog::Get().Has("OpenUpStream"));
  const AuxUpStreamParams& up = State().upParams;
  EXPECT_EQ(up.payloadType, 107) << "payload type 109 opens with 107";
  EXPECT_EQ(up.encodeType, 1u) << "codec word 2 is up-stream codec type 1";
  EXPECT_EQ(up.encoderHandle, 0xFEEDu);
  EXPECT_EQ(up.ssrc, 77u);
  EXPECT_NE(up.msgCallback, nullptr);
}

TEST_F(AuxShareTest, AnnotationRecordCarriesItsThreeCopiedRegions) {
  Join();
  const std::vector<uint8_t> data = Pattern(288);
  // value2 is wider than 32 bits on purpose: of 0x700000006 the event keeps the low half, 6.
  Deliver(kAuxMsgAnnotRecord, 5, 0x700000006LL, data);
  const auto events = events_.Events();
  ASSERT_EQ(events.size(), 1u);
  const auto& e = events[0];
  EXPECT_EQ(e.subCode, kAuxSubAnnotRecord);
  EXPECT_EQ(e.value1, 5);
  EXPECT_EQ(e.value2, 6);
  ASSERT_EQ(e.data.size(), 288u);
  for (size_t i = 0; i < 288; ++i) {
    // Bytes 0 to 7 and 264 to 287 are copied and the rest must be 0. Byte 8, for example, is 57 in
    // the message but 0 in the event, although the record keeps its full 288 bytes.
    const bool copied = i < 8 || (i >= 264 && i < 288);
    EXPECT_EQ(e.data[i], copied ? data[i] : 0) << "byte " << i;
  }
}

TEST_F(AuxShareTest, HeartbeatAnswerClearsTheWatch) {
  LogCapture log;
  Join();
  Deliver(kAuxMsgHeartbeatAnswer, 0, 0, {});
  EXPECT_TRUE(log.Contains("send heart beat."));
  EXPECT_TRUE(events_.Events().empty());
}

// The viewer reports the screen size in two forms: the decoded size alone
// (8 bytes) and the announced size with the sharer (16). Both reach the
// application as the 16-byte record; the short form's sharer is 0.
TEST_F(AuxShareTest, ScreenSizeReachesTheApplicationInBothForms) {
  Join();
  const std::vector<uint8_t> with_sharer = Pattern(16);
  const std::vector<uint8_t> size_only = Pattern(8);
  for (const std::vector<uint8_t>* data : {&size_only, &with_sharer}) {
    events_.Clear();
    Deliver(kAuxMsgOriginSize, 0, 0, *data);
    const auto events = events_.Events();
    ASSERT_EQ(events.size(), 1u) << data->size() << "-byte form";
    EXPECT_EQ(events[0].subCode, kAuxSubOriginSize);
    ASSERT_EQ(events[0].data.size(), 16u);
    for (size_t i = 0; i < 16; ++i) {
      // For the 8-byte form, bytes 8 to 15 must be 0 and not whatever lies behind the message.
      EXPECT_EQ(events[0].data[i], i < data->size() ? (*data)[i] : 0) << data->size() << "-byte form, byte " << i;
    }
  }
}

TEST_F(AuxShareTest, ShortMessagesAreDroppedAndFullOnesAct) {
  Join();
  // The two request messages name a user, and the fake session answers with this SSRC, which is
  // the 42 in the expected log lines.
  AuxSessionLog::Get().ssrcOfUser = 42;
  struct Case {
    uint32_t id;
    size_t need;
    std::string action;  // a session line, or "" for an event
  };
  // `need` is the smallest length that is accepted. The test sends one byte less, then exactly
  // that many, so the limit is checked from both sides.
  const Case cases[] = {
      {kAuxMsgOriginSize, 8, ""},
      {kAuxMsgScreenKeyFrame, 8, ""},
      {kAuxMsgRecvAux, sizeof(AuxRecvShareMsg), "OpenDownStreamTrox"},
      {kAuxMsgStartAux, sizeof(AuxShareInfo), ""},
      {kAuxMsgIdrRequest, 8, "DownStreamSendIdrRequest 42"},
      {kAuxMsgExpectFrameRate, 8, "DownStreamSendExpectFrameRateRequest 42 15"},
      {kAuxMsgWbCurrentPageInd, 16, "HandleCurrentPageInd 0 0"},
      {kAuxMsgAnnotRecord, 288, ""},
  };
  for (const Case& c : cases) {
    LogCapture log;
    events_.Clear();
    AuxSessionLog::Get().Clear();
    // The 15 is value2 of the message; it reappears as the frame rate in the line
    // "DownStreamSendExpectFrameRateRequest 42 15".
    Deliver(c.id, 0, 15, Pattern(c.need - 1));
    EXPECT_TRUE(events_.Events().empty()) << c.id << ": a short message raises nothing";
    EXPECT_TRUE(AuxSessionLog::Get().Lines().empty()) << c.id << ": a short message reaches no session";
    EXPECT_TRUE(log.Contains("too short")) << c.id << ": the drop is logged";

    // All zeros, which is why the page indication is expected with document 0 and page 0.
    std::vector<uint8_t> full(c.need, 0);
    Deliver(c.id, 0, 15, full);
    if (c.action.empty()) {
      EXPECT_FALSE(events_.Events().empty()) << c.id << ": a full message raises its event";
    } else {
      EXPECT_TRUE(AuxSessionLog::Get().Has(c.action)) << c.id << ": a full message acts";
    }
  }
  // The key-frame message hands the application the one word it carries.
  events_.Clear();
  // Four bytes more than needed are sent here, yet the record for the application stays at 8.
  Deliver(kAuxMsgScreenKeyFrame, 0, 0, Pattern(12));
  ASSERT_EQ(events_.Events().size(), 1u);
  EXPECT_EQ(events_.Events()[0].data.size(), 8u);
}

TEST_F(AuxShareTest, ReceiveMessageOpensTheDownStreamOnlyWhenTheChannelChanged) {
  LogCapture log;
  Join();
  AuxNegotiateData nego{};
  nego.decCodecNum = 2;
  // The two entries have types 0 and 3, which must come out as down-stream codec types 1 and 0, in
  // the same order and with their payload types.
  nego.decCodec[0] = {0, 96, 0, 0, 0};
  nego.decCodec[1] = {3, 98, 0, 0, 0};
  {
    // The negotiation data is guarded by this lock, so the test takes it as well, and only for the
    // assignment.
    std::lock_guard<std::mutex> hold(manager_->m_recordLock);
    manager_->m_negotiateData = nego;
  }
  // A figure that must not win: the down stream is expected to open with the configured 2048, not
  // with this 1000.
  manager_->m_recvMaxBandwidth.store(1000);
  SetItem(kAuxCfgMaxBandwidth, 2048);
  AuxRecvShareMsg msg{};
  msg.decoderHandle = 5;
  msg.decWidth = 1280;
  msg.decHeight = 720;
  msg.userNo = 99;
  Deliver(kAuxMsgRecvAux, 0, 0, BytesOf(msg));
  const AuxDownStreamParams& down = State().downParams;
  EXPECT_EQ(down.codecNum, 2);
  EXPECT_EQ(down.codecs[0].codecType, 1u);
  EXPECT_EQ(down.codecs[1].codecType, 0u);
  EXPECT_EQ(down.codecs[1].payloadType, 98);
  EXPECT_EQ(down.currBandwidth, 2048u);
  EXPECT_EQ(down.userNo, 99u);
  EXPECT_EQ(events_.SubCodes(), (std::vector<int32_t>{kAuxSubRecvShare, kAuxSubRecvAux}));

  // The same message again, but the session now says nothing changed. The stream is not reopened
  // and kAuxSubRecvShare is missing, while kAuxSubRecvAux is still raised.
  State().decChannelChanged = false;
  AuxSessionLog::Get().Clear();
  events_.Clear();
  Deliver(kAuxMsgRecvAux, 0, 0, BytesOf(msg));
  EXPECT_FALSE(AuxSessionLog::Get().Has("OpenDownStreamTrox"));
  EXPECT_TRUE(log.Contains("decchannel not change"));
  EXPECT_EQ(events_.SubCodes(), (std::vector<int32_t>{kAuxSubRecvAux}));
}

// ---- share control ----

TEST_F(AuxShareTest, PreparingTwiceAsksTheConferenceOnce) {
  LogCapture log;
  Join();
  EXPECT_EQ(manager_->PrepareScreenShare(), 0);
  // The second call finds the share prepared and answers 0 as well, without asking the conference
  // to prepare or to start again.
  EXPECT_EQ(manager_->PrepareScreenShare(), 0);
  EXPECT_TRUE(log.Contains("auxinfo is already prepared"));
  EXPECT_EQ(conf_.Count("wuj_conf_as_prepare_share"), 1u);
  EXPECT_EQ(conf_.Count("wuj_conf_as_start_share"), 1u);
}

TEST_F(AuxShareTest, RefusedPrepareReportsSubCode13) {
  Join();
  conf_.SetResult("wuj_conf_as_prepare_share", 440000003);
  // The library's error comes back unchanged, both as the result and as value2 of the event, and
  // the share does not count as started.
  EXPECT_EQ(manager_->StartScreenShare(), 440000003);
  ASSERT_EQ(events_.Count(kAuxSubShareFailed), 1u);
  EXPECT_EQ(events_.Events()[0].value2, 440000003);
  EXPECT_FALSE(AuxSessionLog::Get().Has("OpenUpStream"));
  EXPECT_EQ(manager_->m_shareStarted.load(), 0u);
}

TEST_F(AuxShareTest, BandwidthFollowsVipCodecClassAndMotion) {
  struct Case {
    int32_t vip, maxBw, server;
    uint32_t codec, motion, expected;
  };
  // With the switch at 0 the maximum is used as it is. With the switch at 1 and the maximum at
  // 5120, codecs 0 and 3 without motion keep 5120. Codec 1, codec 2 or motion brings it down to
  // the larger of 3072 and the server's figure in these rows: 2000 gives 3072, 4000 gives 4000.
  const Case cases[] = {
      {0, 5120, 2000, 0, 0, 5120}, {0, 4000, 2000, 0, 0, 4000}, {1, 4000, 2000, 0, 0, 4000},
      {1, 5120, 2000, 0, 0, 5120}, {1, 5120, 2000, 3, 0, 5120}, {1, 5120, 2000, 0, 1, 3072},
      {1, 5120, 2000, 1, 0, 3072}, {1, 5120, 4000, 2, 0, 4000},
  };
  for (const Case& c : cases) {
    SetItem(kAuxCfgVipSwitch, c.vip);
    SetItem(kAuxCfgMaxBandwidth, c.maxBw);
    SetItem(kAuxCfgServerMaxBitrate, c.server);
    manager_->m_codecType.store(c.codec);
    manager_->m_motionType.store(c.motion);
    EXPECT_EQ(manager_->GetMaxBWEByCodecAndMotionType(), c.expected)
        << "vip " << c.vip << " max " << c.maxBw << " codec " << c.codec << " motion " << c.motion;
  }
}

TEST_F(AuxShareTest, RunningBandwidthChangesOnlyWhenTheChoiceMoves) {
  Join();
  SetItem(kAuxCfgVipSwitch, 1);
  SetItem(kAuxCfgMaxBandwidth, 5120);
  SetItem(kAuxCfgServerMaxBitrate, 2000);
  // The lower limit equals the bandwidth already running, so the choice does not move and the
  // session must hear nothing.
  SetItem(kAuxCfgMinUpBandwidth, 4000);
  State().upStreamBandwidth = 4000;
  manager_->m_codecType.store(0);
  manager_->CheckMaxBWEChanged();
  EXPECT_TRUE(AuxSessionLog::Get().Lines().empty()) << "item 62 equal to the current bandwidth changes nothing";

  SetItem(kAuxCfgMinUpBandwidth, 0);
  manager_->CheckMaxBWEChanged();
  EXPECT_TRUE(AuxSessionLog::Get().Has("UpStreamBandWidthChanged 5120"));

  AuxSessionLog::Get().Clear();
  // Set by hand, since the fake session does not take over the 5120 it was just told.
  State().upStreamBandwidth = 5120;
  // Type 1031 is stored as codec type 1 and the bandwidth is chosen again at once. With the
  // server's figure at 2000 the choice drops from 5120 to 3072.
  manager_->ConfigStatisticEncodeType(1031);
  EXPECT_EQ(manager_->m_codecType.load(), 1u);
  EXPECT_TRUE(AuxSessionLog::Get().Has("UpStreamBandWidthChanged 3072"));
}

TEST_F(AuxShareTest, WatchModeOpensOnRequestAndRemembersEarlyRequests) {
  Join();
  // The second member tells the requests apart: 1 opens and 0 closes.
  AuxUpStreamRequest open{0, 1, 0};
  AuxUpStreamRequest close{0, 0, 0};
  // An early request is answered with 0 like a successful one; m_pendingStart is what remembers
  // it.
  EXPECT_EQ(manager_->UpdateUpStream(&open), 0);
  EXPECT_FALSE(AuxSessionLog::Get().Has("AuxStartScreenShare")) << "not watched: the request waits";
  EXPECT_EQ(manager_->m_pendingStart.load(), 1u);

  AuxNativeSdkParam prepare{};
  // Native call 22 is the prepare call. It turns the watch mode on and carries out the waiting
  // request in the same step.
  prepare.type = 22;
  EXPECT_EQ(manager_->NativeSDKFunc(&prepare), 0);
  EXPECT_EQ(manager_->m_needWatch.load(), 1u);
  EXPECT_TRUE(AuxSessionLog::Get().Has("OpenUpStream")) << "a waiting request starts at the prepare call";

  AuxSessionLog::Get().Clear();
  EXPECT_EQ(manager_->UpdateUpStream(&open), 0);
  EXPECT_TRUE(AuxSessionLog::Get().Has("AuxStartScreenShare"));
  EXPECT_EQ(manager_->UpdateUpStream(&close), 0);
  EXPECT_TRUE(AuxSessionLog::Get().Has("CloseUpStream"));
  EXPECT_EQ(manager_->m_shareStarted.load(), 0u);
}

TEST_F(AuxShareTest, StopRecvShareEndsAnnotationStopsDetachesAndTells) {
  Join();
  manager_->StopRecvShare(55, 1);
  // Comparing the whole list checks the order, annotation first, then receiving, then the detach,
  // and also that no further conference call was made.
  EXPECT_EQ(conf_.Names(), (std::vector<std::string>{"wuj_conf_as_end_annotation", "wuj_conf_as_stop_recv",
                                                     "wuj_conf_as_detach"}));
  ASSERT_EQ(events_.Count(kAuxSubCancelWatch), 1u);
  const auto e = events_.Events()[0];
  EXPECT_EQ(e.At<uint64_t>(0), 55u);
  EXPECT_EQ(e.At<uint32_t>(8), 1u);
  EXPECT_EQ(e.At<uint32_t>(12), 0u);
}

TEST_F(AuxShareTest, CommonTrackCopiesItsDataOrPointsNowhere) {
  const uint32_t track[4] = {2, 7, 1234, 3};
  EXPECT_EQ(manager_->NotifyCommonTrack(0, track, sizeof(track)), 0);
  // The pointer is valid but the length is 0, so the length alone decides that nothing is copied.
  EXPECT_EQ(manager_->NotifyCommonTrack(1, track, 0), 0);
  const auto events = events_.Events();
  ASSERT_EQ(events.size(), 2u);
  for (const auto& e : events) {
    EXPECT_EQ(e.subCode, kAuxSubCommonTrack);
    ASSERT_EQ(e.data.size(), 16u);
  }
  // The record holds the pointer itself at byte 8, not the data, so the copy has to be fetched
  // through it and freed once.
  void* copy = events[0].At<void*>(8);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, static_cast<const void*>(track));
  EXPECT_EQ(memcmp(copy, track, sizeof(track)), 0);
  free(copy);  // the application frees the copy with the record
  EXPECT_EQ(events[1].At<int32_t>(0), 1);
  EXPECT_EQ(events[1].At<void*>(8), nullptr) << "length 0 reports a null data pointer";

  // With no application callback the record and the copy inside it are
  // freed on our side (the leak checker catches a copy left behind).
  MEDIA_SetCallback(nullptr, 0);
  EXPECT_EQ(manager_->NotifyCommonTrack(0, track, sizeof(track)), 0);
}

// ---- call wrappers ----

TEST_F(AuxShareTest, AnnotationsUseTheDocumentOnlyWithAPage) {
  Join();
  CRTCAuxWbManager* wb = CRTCAuxWbManager::GetInstance();
  // The whiteboard manager keeps a handle of its own, and the test passes it on because Join sets
  // up the aux manager.
  wb->SetConfHandle(conf_.LastHandle());
  auto componentOfDraw = [&] {
    conf_.Clear();
    manager_->DrawAnnotationStart(nullptr, 1, 2);
    const auto calls = conf_.CallsOf("wuj_conf_annotation_create_start");
    // Gives 0 unless there was exactly one call. 0 matches neither expected component, so a
    // missing or doubled call fails too.
    return calls.size() == 1 ? calls[0].values[2] : 0;
  };
  EXPECT_EQ(componentOfDraw(), 2u) << "no whiteboard";
  // A document whose first page the conference refused.
  conf_.SetResult("wuj_conf_ds_new_page", 440000006);
  const AuxWbSize size = {640, 480};
  wb->StartWbShare(&size);
  ASSERT_NE(wb->DocId(), 0u);
  ASSERT_EQ(wb->PageId(), 0u);
  EXPECT_TRUE(wb->IsSharing()) << "the share runs without its page";
  EXPECT_EQ(componentOfDraw(), 2u) << "a document without a page";
  // Supplies a document and a page together, after which drawing moves from component 2 to 512. A
  // document on its own was not enough.
  wb->HandleCurrentPageInd(5, 6);
  EXPECT_EQ(componentOfDraw(), 512u) << "a document and a page";
}

TEST_F(AuxShareTest, RemoteDensitiesAreTwipsPerPixel) {
  Join();
  // The spare word is written out as a member, so BytesOf copies no unset padding.
  struct {
    uint64_t view;
    uint32_t packed;
    uint32_t pad;
  } value = {0, (96u << 16) | 72u, 0};
  conf_.SetParamValue(kAuxParamRemotePpi, BytesOf(value));
  // Started at -1, so a value that was never written cannot pass for a result.
  float x = -1, y = -1;
  manager_->GetRemotePPIVal(nullptr, &x, &y);
  // An inch has 1440 twips. The low half, 72, belongs to x and gives 1440 / 72 = 20; the high
  // half, 96, belongs to y and gives 1440 / 96 = 15.
  EXPECT_FLOAT_EQ(x, 20.0f);
  EXPECT_FLOAT_EQ(y, 15.0f);
  value.packed = 96u << 16;
  conf_.SetParamValue(kAuxParamRemotePpi, BytesOf(value));
  manager_->GetRemotePPIVal(nullptr, &x, &y);
  // The low half is now 0, and the answer is 0 instead of a division by it.
  EXPECT_FLOAT_EQ(x, 0.0f) << "a zero half gives 0";
}

TEST_F(AuxShareTest, NativeCallsAnswerTheirRowsResults) {
  Join();
  struct Case {
    uint32_t type;
    int32_t expected;
  };
  // Without parameters the answers are not uniform: calls 7 and 59 give 1, call 53 gives -1 and
  // the others listed give 0.
  for (const Case& c : {Case{7, 1}, Case{26, 0}, Case{1, 0}, Case{14, 0}, Case{49, 0}, Case{64, 0}, Case{200, 0},
                        Case{53, -1}, Case{59, 1}}) {
    AuxNativeSdkParam call{};
    call.type = c.type;
    conf_.Clear();
    EXPECT_EQ(manager_->NativeSDKFunc(&call), c.expected) << "call " << c.type;
    EXPECT_TRUE(conf_.Calls().empty()) << "call " << c.type << " without parameters reaches no conference call";
  }
  EXPECT_EQ(manager_->NativeSDKFunc(nullptr), 1);
  // Call 59 with its user number sets the frequency in the conference.
  uint64_t user = 31;
  AuxNativeSdkParam dot{};
  dot.type = 59;
  dot.value = 10;
  // Points to a local variable, which has to live until NativeSDKFunc returns.
  dot.param = &user;
  EXPECT_EQ(manager_->NativeSDKFunc(&dot), 0);
  const auto calls = conf_.CallsOf("wuj_conf_as_set_aux_dot_frequence");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].values[1], 31u);
  EXPECT_EQ(calls[0].values[2], 10u);
}

TEST_F(AuxShareTest, AnnotationOverARunningShareTakesItsSizeAndDensities) {
  Join();
  AuxStartShareParams share{};
  share.width = 1920;
  share.height = 1080;
  share.ppiX = 96;
  share.ppiY = 120;
  {
    // The stored share parameters are guarded by this lock; it is released before the native calls
    // below.
    std::lock_guard<std::mutex> hold(manager_->m_recordLock);
    manager_->m_startShareParams = share;
  }
  // All sizes are 0 here, so width, height and both densities are expected from the running share,
  // while the record's own share number 88 is kept.
  AuxAnnoStartRecord zero{};
  zero.shareNo = 88;
  AuxNativeSdkParam call{};
  call.type = 15;
  call.param = &zero;
  manager_->NativeSDKFunc(&call);
  // Only the width is set. That is enough for the record to be used as it stands: the height stays
  // 0 and is not filled with the share's 1080.
  AuxAnnoStartRecord given{};
  given.width = 640;
  given.shareNo = 89;
  call.param = &given;
  manager_->NativeSDKFunc(&call);
  const auto calls = conf_.CallsOf("wuj_conf_as_begin_annotation_new");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].At<uint32_t>(0), 1920u);
  EXPECT_EQ(calls[0].At<uint32_t>(4), 1080u);
  EXPECT_EQ(calls[0].At<uint32_t>(8), 96u);
  EXPECT_EQ(calls[0].At<uint32_t>(12), 120u);
  EXPECT_EQ(calls[0].At<uint64_t>(16), 88u);
  EXPECT_EQ(calls[1].At<uint32_t>(0), 640u) << "a record with a size is used as given";
  EXPECT_EQ(calls[1].At<uint32_t>(4), 0u);
}

TEST_F(AuxShareTest, PrepareDataShareCopiesTheArrayOnlyWhenItHasLength) {
  Join();
  uint32_t words[3] = {7, 8, 9};
  auto record = std::make_unique<AuxPrepareDataShareInfo>();
  memset(record.get(), 0, sizeof(*record));
  strcpy(record->text, "deck");
  record->display.id = 4;
  record->array = words;
  // The pointer is set but the length is 0, and the conference must then see a null array.
  record->arrayLen = 0;
  EXPECT_EQ(manager_->PrepareDataShare(record.get()), 0);
  record->arrayLen = 3;
  EXPECT_EQ(manager_->PrepareDataShare(record.get()), 0);
  // The null record is refused with a code of its own and reaches no conference call, so two calls
  // are recorded and not three.
  EXPECT_EQ(manager_->PrepareDataShare(nullptr), kAuxSdkNullRecord);
  const auto calls = conf_.CallsOf("wuj_conf_prepare_data_share_info");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].At<uint64_t>(offsetof(AuxConfPrepareDataShare, array)), 0u) << "length 0 passes no array";
  EXPECT_EQ(calls[0].At<int32_t>(offsetof(AuxConfPrepareDataShare, arrayLen)), 0);
  EXPECT_EQ(calls[0].At<uint32_t>(offsetof(AuxConfPrepareDataShare, display)), 4u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(calls[0].bytes.data() + 20)), "deck");
  EXPECT_NE(calls[1].At<uint64_t>(offsetof(AuxConfPrepareDataShare, array)), 0u);
  // The recorded address is compared but never followed, since the manager's copy need not outlive
  // the call.
  EXPECT_NE(calls[1].At<uint64_t>(offsetof(AuxConfPrepareDataShare, array)),
            static_cast<uint64_t>(reinterpret_cast<uintptr_t>(words)))
      << "the conference gets a copy";
  EXPECT_EQ(calls[1].At<int32_t>(offsetof(AuxConfPrepareDataShare, arrayLen)), 3);
}

TEST_F(AuxShareTest, PenAndBrushPairsAreLaidOutAsTheConferenceReadsThem) {
  Join();
  // Four different numbers show the reordering: the arguments 1, 2, 3, 4 have to lie in the record
  // as 3, 1, 2, 4.
  manager_->SetAnnoPen(1, 2, 3, 4);
  manager_->SetAnnoBrush(5, 6);
  const auto pen = conf_.CallsOf("wuj_conf_annotation_set_pen");
  const auto brush = conf_.CallsOf("wuj_conf_annotation_set_brush");
  ASSERT_EQ(pen.size(), 1u);
  ASSERT_EQ(brush.size(), 1u);
  // {c, a}, {b, d}
  EXPECT_EQ(pen[0].At<uint32_t>(0), 3u);
  EXPECT_EQ(pen[0].At<uint32_t>(4), 1u);
  EXPECT_EQ(pen[0].At<uint32_t>(8), 2u);
  EXPECT_EQ(pen[0].At<uint32_t>(12), 4u);
  EXPECT_EQ(pen[0].values[2], 1u) << "pen type 1";
  // {b, a}
  EXPECT_EQ(brush[0].At<uint32_t>(0), 6u);
  EXPECT_EQ(brush[0].At<uint32_t>(4), 5u);
}

// ---- whiteboard ----

TEST_F(AuxShareTest, WhiteboardStartMakesItsSixCallsInOrder) {
  Join();
  CRTCAuxWbManager* wb = CRTCAuxWbManager::GetInstance();
  wb->SetConfHandle(conf_.LastHandle());
  const AuxWbSize size = {1280, 720};
  wb->StartWbShare(&size);
  // The current page is set twice, once with page 0 after the document is made and again once its
  // page exists. The page call needs the document id, so the order cannot be turned round.
  EXPECT_EQ(conf_.Names(),
            (std::vector<std::string>{"wuj_conf_update_param", "wuj_conf_update_param", "wuj_conf_ds_new_doc",
                                      "wuj_conf_ds_set_current_page", "wuj_conf_ds_new_page",
                                      "wuj_conf_ds_set_current_page"}));
  const auto params = conf_.CallsOf("wuj_conf_update_param");
  EXPECT_EQ(params[0].text, "Param_UpdateLoadedCom");
  // Built from the exact range of bytes, so a terminator sent along with the text would make the
  // comparison fail.
  EXPECT_EQ(std::string(params[0].bytes.begin(), params[0].bytes.end()),
            "<LoadedCom><LoadedCom>512</LoadedCom></LoadedCom>");
  EXPECT_EQ(params[1].text, "uc_component_status_update");
  EXPECT_EQ(std::string(params[1].bytes.begin(), params[1].bytes.end()),
            "<root><component>512</component><index>0</index><sender>0</sender><status>1</status><src>2</src></root>");
  const auto pages = conf_.CallsOf("wuj_conf_ds_set_current_page");
  const uint32_t doc = wb->DocId();
  const uint32_t page = wb->PageId();
  ASSERT_NE(doc, 0u);
  ASSERT_NE(page, 0u);
  // The fifth value is the page: 0 in this first call and the new page's id in the second, with
  // the rest unchanged.
  EXPECT_EQ(pages[0].values, (std::vector<uint64_t>{conf_.LastHandle(), 0, 512, doc, 0, 1}));
  EXPECT_EQ(pages[1].values, (std::vector<uint64_t>{conf_.LastHandle(), 0, 512, doc, page, 1}));
  const auto newPage = conf_.CallsOf("wuj_conf_ds_new_page");
  EXPECT_EQ(newPage[0].values[4], 1280u);
  EXPECT_EQ(newPage[0].values[5], 720u);
  EXPECT_TRUE(wb->IsSharing());

  // Stopping forgets both ids as well as the sharing state, so later annotations no longer find a
  // document.
  wb->StopWbShare();
  EXPECT_FALSE(wb->IsSharing());
  EXPECT_EQ(wb->DocId(), 0u);
  EXPECT_EQ(wb->PageId(), 0u);
}

TEST_F(AuxShareTest, CurrentPageSetsTheCanvasTurnedForOddOrientations) {
  Join();
  CRTCAuxWbManager* wb = CRTCAuxWbManager::GetInstance();
  wb->SetConfHandle(conf_.LastHandle());
  // The whole indication is ignored when the page is 0, so even document 4 is not taken over.
  wb->HandleCurrentPageInd(4, 0);
  EXPECT_TRUE(conf_.Calls().empty()) << "page 0 changes nothing";
  EXPECT_EQ(wb->DocId(), 0u);

  struct Case {
    uint32_t orientation;
    uint64_t width, height;
  };
  // Orientations 1 and 3 swap the sides, so a page of 1920 by 1080 gets a canvas of 1080 by 1920.
  // For 0 and 2 the canvas keeps the page's own form.
  for (const Case& c : {Case{3, 1080, 1920}, Case{2, 1920, 1080}, Case{1, 1080, 1920}, Case{0, 1920, 1080}}) {
    WujDsPageInfo info{};
    info.frame_width = 1920;
    info.frame_height = 1080;
    // The orientation is read from the member named `reserved`.
    info.reserved = c.orientation;
    conf_.SetPageInfo(info);
    // Cleared in each pass, so the checks for exactly one canvas call and one page call refer to
    // this orientation.
    conf_.Clear();
    wb->HandleCurrentPageInd(4, 9);
    const auto canvas = conf_.CallsOf("wuj_conf_ds_set_canvas_size");
    ASSERT_EQ(canvas.size(), 1u) << "orientation " << c.orientation;
    EXPECT_EQ(canvas[0].values[2], c.width) << "orientation " << c.orientation;
    EXPECT_EQ(canvas[0].values[3], c.height) << "orientation " << c.orientation;
    EXPECT_EQ(canvas[0].values[4], 1u);
    EXPECT_EQ(conf_.Count("wuj_conf_ds_set_current_page"), 1u);
  }
  EXPECT_EQ(wb->DocId(), 4u);
  EXPECT_EQ(wb->PageId(), 9u);

  // A page-information error keeps the ids and sets no canvas.
  conf_.SetResult("wuj_conf_ds_get_pageinfo", 440000004);
  conf_.Clear();
  wb->HandleCurrentPageInd(5, 10);
  EXPECT_EQ(conf_.Count("wuj_conf_ds_set_canvas_size"), 0u);
  // The new page was stored although its information could not be had, so a failed query does not
  // fall back to page 9.
  EXPECT_EQ(wb->PageId(), 10u);
}

TEST_F(AuxShareTest, LocalPageIsReportedWithTheCurrentIds) {
  Join();
  CRTCAuxWbManager* wb = CRTCAuxWbManager::GetInstance();
  wb->SetConfHandle(conf_.LastHandle());
  wb->StartWbShareBoard();
  // The message carries no data; the ids in the event come from what the whiteboard manager holds,
  // so a share has to be started first.
  Deliver(kAuxMsgWbCurrentPage, 0, 0, {});
  ASSERT_EQ(events_.Count(kAuxSubWbLocalPage), 1u);
  const auto e = events_.Events()[0];
  ASSERT_EQ(e.data.size(), 352u);
  // The record has 32 bits for the handle, hence the cast before comparing.
  EXPECT_EQ(e.At<uint32_t>(0), static_cast<uint32_t>(conf_.LastHandle()));
  EXPECT_EQ(e.At<uint32_t>(16), 1u);
  // The document share deletes its document on stop (whiteboard mode 0).
  AuxNativeSdkParam stop{};
  stop.type = 52;
  conf_.Clear();
  manager_->NativeSDKFunc(&stop);
  EXPECT_EQ(conf_.Count("wuj_conf_ds_delete_doc"), 1u);
  EXPECT_FALSE(wb->IsSharing());
}

}  // namespace
}  // namespace rtc_aux_share_test
