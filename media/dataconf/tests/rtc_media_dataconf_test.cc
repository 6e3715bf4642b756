// The data-conference media session through the exported MEDIA_DataConf_
// functions: opens that answer at once with the send function already
// stored, closes that silence the application before they run, the receive
// path's routing by kind and up-stream flag, the TMMBR answer, the
// high-extension attributes, the key-frame count watch of an open down
// stream, and the session's deletion by its last queued message.
#include "media/dataconf/rtc_media_dataconf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "media/api/rtc_media_api.h"
#include "media/dataconf/rtc_aux_upstream.h"
#include "media/dataconf/rtc_dataconf_codes.h"
#include "media/dataconf/rtc_dataconf_downstream.h"
#include "media/dataconf/rtc_dataconf_upstream.h"
#include "media/dataconf/rtc_media_aux.h"
#include "media/dataconf/testing/aux_test_support.h"
#include "media/dataconf/testing/dataconf_stream_params.h"
#include "media/dataconf/testing/queue_gate.h"
#include "media/session/media_msg.h"
#include "media/session/oxe_video_table.h"
#include "media/testing/media_test_support.h"
#include "platform/os/step_clock.h"
#include "support/msg/rel_timer.h"

namespace rtc_media_dataconf_test {
namespace {

using aux_testing::AuxManagerTest;
using media_testing::DrainQueue;
using media_testing::LogCapture;

OXE_V_HANDLE const kEncoder = reinterpret_cast<OXE_V_HANDLE>(0x5A5A7711);
constexpr uint64_t kSendUser = 0x0102030405060708ull;
constexpr uint32_t kUpMsgUser = 31;
constexpr uint32_t kDownMsgUser = 32;
constexpr uint32_t kRemoteSsrc = 0x0A0B0C0D;

struct Sent {
  uint64_t user;
  uint32_t isRtcp;
  std::vector<uint8_t> bytes;
};
struct Recorder {
  std::mutex lock;
  std::vector<Sent> sent;
  std::vector<std::pair<uint32_t, uint32_t>> upMsgs;    // id, value
  std::vector<std::pair<uint32_t, uint32_t>> downMsgs;  // id, user
};
Recorder& Rec() {
  static Recorder recorder;
  return recorder;
}
int32_t SendPkt(uint64_t user, uint32_t isRtcp, const uint8_t* data, uint32_t length, uint32_t) {
  std::lock_guard<std::mutex> hold(Rec().lock);
  Rec().sent.push_back({user, isRtcp, std::vector<uint8_t>(data, data + length)});
  return 0;
}
void UpMsg(uint64_t, uint32_t msgId, void* value) {
  std::lock_guard<std::mutex> hold(Rec().lock);
  Rec().upMsgs.emplace_back(msgId, *static_cast<uint32_t*>(value));
}
void DownMsg(uint32_t user, uint32_t msgId, void*) {
  std::lock_guard<std::mutex> hold(Rec().lock);
  Rec().downMsgs.emplace_back(msgId, user);
}
size_t SentCount() {
  std::lock_guard<std::mutex> hold(Rec().lock);
  return Rec().sent.size();
}
size_t DownMsgCount() {
  std::lock_guard<std::mutex> hold(Rec().lock);
  return Rec().downMsgs.size();
}
// Rates of the RTPFB packets of format `fmt` (3 TMMBR, 4 TMMBN) sent so far,
// wherever they sit in a compound.
std::vector<uint32_t> SentFeedback(uint8_t fmt) {
  std::lock_guard<std::mutex> hold(Rec().lock);
  std::vector<uint32_t> rates;
  for (const Sent& s : Rec().sent) {
    const std::vector<uint8_t>& c = s.bytes;
    for (size_t at = 0; at + 4 <= c.size();) {
      const size_t words = (static_cast<size_t>(c[at + 2]) << 8) | c[at + 3];
      if (c[at + 1] == kRtcpTypeRTPFB && (c[at] & 0x1F) == fmt && at + 20 <= c.size()) {
        const uint32_t word = (uint32_t{c[at + 16]} << 24) | (uint32_t{c[at + 17]} << 16) |
                              (uint32_t{c[at + 18]} << 8) | c[at + 19];
        rates.push_back(RtcpTmmbrEntryKbps(word >> 26, (word >> 9) & 0x1FFFF));
      }
      at += (words + 1) * 4;
    }
  }
  return rates;
}

// Holds the queue thread so what is posted behind the gate stays queued.
class QueueGate : public aux_testing::QueueGate {
 public:
  QueueGate() : aux_testing::QueueGate(kDataConfMsgQueue, 96) {}
};

DataConfUpStreamParams UpParams() {
  DataConfUpStreamParams params{};
  params.startBandwidth = 1000;
  params.maxBandwidth = 2000;
  params.sendPktCb = &SendPkt;
  params.encoderHandle = reinterpret_cast<uintptr_t>(kEncoder);
  params.userValue = kSendUser;
  params.payloadType = 106;
  params.lossType = 1;
  return params;
}

DataConfDownStreamParams DownParams() { return aux_testing::DataConfDownParams(0x7000, &SendPkt, kSendUser); }

std::vector<uint8_t> ReceiverReport(uint32_t sender, uint32_t about) {
  std::vector<uint8_t> p = {0x81, kRtcpTypeRR, 0, 7};
  for (uint32_t word : {sender, about, 0u, 0u, 0u, 0u, 0u}) {
    for (int i = 0; i < 4; ++i) p.push_back(static_cast<uint8_t>(word >> (24 - 8 * i)));
  }
  return p;
}

class MediaDataConfTest : public AuxManagerTest {
 protected:
  MediaDataConfTest() {
    {
      std::lock_guard<std::mutex> hold(Rec().lock);
      Rec().sent.clear();
      Rec().upMsgs.clear();
      Rec().downMsgs.clear();
    }
    engine_ = *OxeVideoDefaultEngine();
    engine_.Encoder_SetDataCallBack = [](OXE_V_HANDLE h, uint64_t, OXE_V_ENC_DATA_CALLBACK) -> int32_t {
      return h == kEncoder ? 0 : 0xF00001;
    };
    OxeVideoSetEngineForTesting(&engine_);
    MediaMsgProcs procs = {};
    procs.dataConf = CMediaDataConf::ProcessQARNMsg;
    CMediaMsg::SetMsgProcs(procs);
    CMediaDataConf::SetFactoryForTesting(nullptr);
    EXPECT_EQ(MEDIA_DataConf_Init(nullptr), 0);
    EXPECT_EQ(MEDIA_DataConf_CreateSession(&id_), 0);
    session_ = CMediaDataConf::GetMediaObject(id_);
  }
  ~MediaDataConfTest() override {
    if (session_ != nullptr) {
      session_->DecRef();
      MEDIA_DataConf_DeleteSession(id_);
    }
    EXPECT_TRUE(DrainQueue(kDataConfMsgQueue));
    FreeTracks();
    MEDIA_DataConf_UnInit();
    CMediaMsg::SetMsgProcs(MediaMsgProcs{});
    OxeVideoSetEngineForTesting(nullptr);
  }
  void OpenUp() {
    const DataConfUpStreamParams params = UpParams();
    ASSERT_EQ(MEDIA_DataConf_OpenUpStream(id_, &params), 0);
    ASSERT_EQ(MEDIA_DataConf_SetMsgCallback(id_, kMediaDataConfMsgUp, reinterpret_cast<void*>(&UpMsg), kUpMsgUser),
              0);
    ASSERT_TRUE(DrainQueue(kDataConfMsgQueue));
    ASSERT_TRUE(session_->UpStream()->HasNetworkStream());
  }
  void OpenDown() {
    const DataConfDownStreamParams params = DownParams();
    ASSERT_EQ(MEDIA_DataConf_OpenDownStream(id_, &params), 0);
    ASSERT_EQ(
        MEDIA_DataConf_SetMsgCallback(id_, kMediaDataConfMsgDown, reinterpret_cast<void*>(&DownMsg), kDownMsgUser), 0);
    ASSERT_TRUE(DrainQueue(kDataConfMsgQueue));
    ASSERT_TRUE(session_->DownStream()->IsStarted());
  }
  // Track records carry copies the application frees.
  void FreeTracks() {
    for (const aux_testing::AuxEvent& e : events_.Events()) {
      if (e.subCode == kAuxSubCommonTrack) free(e.At<void*>(8));
    }
    events_.Clear();
  }
  int32_t Recv(uint32_t kind, const std::vector<uint8_t>& bytes, uint32_t toUp) {
    return MEDIA_DataConf_RecvPacket(id_, kind, bytes.data(), static_cast<uint32_t>(bytes.size()), toUp);
  }

  OxeVideoEngineApi engine_;
  uint32_t id_ = 0;
  CMediaDataConf* session_ = nullptr;
};

TEST_F(MediaDataConfTest, OpenUpStreamAnswersAtOnceWithTheSendFunctionAlreadyStored) {
  ASSERT_NE(session_, nullptr);
  const std::vector<uint8_t> eight = {0x80, 0x60, 0, 1, 2, 3, 4, 5};
  {
    QueueGate gate;
    const DataConfUpStreamParams params = UpParams();
    EXPECT_EQ(MEDIA_DataConf_OpenUpStream(id_, &params), 0);
    EXPECT_FALSE(session_->UpStream()->HasNetworkStream()) << "the open waits for the queue thread";
    // A packet the network layer hands over now already finds its way out.
    session_->UpStream()->DataRtpSendProc(0, eight.data(), 8, 0);
    ASSERT_EQ(SentCount(), 1u);
    EXPECT_EQ(Rec().sent[0].user, kSendUser);
  }
  ASSERT_TRUE(DrainQueue(kDataConfMsgQueue));
  EXPECT_TRUE(session_->UpStream()->HasNetworkStream());

  // An 8-byte packet passes the up stream unchanged, flagged as RTP. The
  // network stream's own RTCP reports may leave beside it at any moment:
  // the packet is found by its bytes.
  const size_t before = SentCount();
  session_->UpStream()->DataRtpSendProc(0, eight.data(), 8, 0);
  std::lock_guard<std::mutex> hold(Rec().lock);
  const auto sent = std::find_if(Rec().sent.begin() + static_cast<std::ptrdiff_t>(before),
                                 Rec().sent.end(), [&](const auto& s) { return s.bytes == eight; });
  ASSERT_NE(sent, Rec().sent.end());
  EXPECT_EQ(sent->isRtcp, kDataConfPacketRtp);
}

TEST_F(MediaDataConfTest, FailedUpStreamOpenIsReportedToTheConference) {
  // Without its send connection the up stream cannot open (1002).
  session_->UpStream()->SetSendConnection(nullptr);
  const DataConfUpStreamParams params = UpParams();
  EXPECT_EQ(MEDIA_DataConf_OpenUpStream(id_, &params), 0) << "the front answers 0 whatever happens";
  ASSERT_TRUE(DrainQueue(kDataConfMsgQueue));
  EXPECT_FALSE(session_->UpStream()->HasNetworkStream());
  ASSERT_EQ(events_.Count(kAuxSubShareFailed), 1u);
  EXPECT_EQ(events_.Events()[0].value2, kDataConfNoNetObject);
  session_->UpStream()->SetSendConnection(session_->SendConnection());
}

TEST_F(MediaDataConfTest, NoCallbackReachesTheApplicationOnceACloseHasReturned) {
  OpenUp();
  OpenDown();
  CRTCDataConfDownStream* down = session_->DownStream();
  CRTCDataConfUpStream* up = session_->UpStream();
  const uint8_t rtcp[8] = {0x80, kRtcpTypeRR, 0, 1, 0, 0, 0, 1};
  // Before the closes, both directions reach the application.
  down->ReportLocalTmmbr(nullptr, 500);
  EXPECT_EQ(DownMsgCount(), 1u);
  const size_t sentBefore = SentCount();
  down->DataRtcpSendProc(0, 0, 1, rtcp, sizeof(rtcp), 0);
  up->DataRtpSendProc(0, rtcp, sizeof(rtcp), 0);
  EXPECT_GE(SentCount(), sentBefore + 2);

  QueueGate gate;
  EXPECT_EQ(MEDIA_DataConf_CloseDownStream(id_), 0);
  EXPECT_EQ(MEDIA_DataConf_CloseUpStream(id_), 0);
  EXPECT_TRUE(down->IsStarted()) << "the close itself waits for the queue thread";
  const size_t sentAtClose = SentCount();
  const size_t msgsAtClose = DownMsgCount();
  down->ReportLocalTmmbr(nullptr, 400);
  down->DataRtcpSendProc(0, 0, 1, rtcp, sizeof(rtcp), 0);
  down->SendAssignedTmmbr(600, 1);
  up->DataRtpSendProc(0, rtcp, sizeof(rtcp), 0);
  up->NotifyReceivedIdrRequest(2);
  EXPECT_EQ(SentCount(), sentAtClose) << "no packet through the send function";
  EXPECT_EQ(DownMsgCount(), msgsAtClose) << "no down-stream message";
  gate.Open();
  ASSERT_TRUE(DrainQueue(kDataConfMsgQueue));
  EXPECT_FALSE(down->IsStarted());
  EXPECT_FALSE(up->HasNetworkStream());
  std::lock_guard<std::mutex> hold(Rec().lock);
  EXPECT_TRUE(Rec().upMsgs.empty()) << "no up-stream message after the close";
}

TEST_F(MediaDataConfTest, ReceivedPacketsAreRoutedByKindAndUpStreamFlag) {
  LogCapture log;
  OpenUp();
  CRTCDataConfUpStream* up = session_->UpStream();
  const std::vector<uint8_t> rr = ReceiverReport(kRemoteSsrc, 0x11111111);
  std::vector<uint8_t> media(40, 0x5C);
  media[0] = 0x80;
  media[1] = 106;
  const std::vector<uint8_t> notRtcp = {0x80, 199, 0, 1, 0, 0, 0, 0};  // a type the split does not read
  struct Case {
    const char* name;
    uint32_t kind;
    const std::vector<uint8_t>* bytes;
    uint32_t toUp;
    uint32_t upPackets;  // handed to the up stream
    uint32_t dropped;
  };
  const Case cases[] = {
      {"media with the up-stream flag", 0, &media, 1, 0, 1},
      {"RTCP with the up-stream flag goes whole to the up stream", 1, &rr, 1, 1, 0},
      {"RTCP without the flag is the down stream's", 1, &rr, 0, 0, 0},
      {"media without the flag is the down stream's", 0, &media, 0, 0, 0},
      {"what the RTCP parser refuses", 1, &notRtcp, 1, 0, 1},
      {"an empty packet", 1, nullptr, 0, 0, 1},
  };
  for (const Case& c : cases) {
    const uint32_t upBefore = up->RtcpInCount();
    const uint64_t bytesBefore = up->RtcpInBytes();
    const uint32_t droppedBefore = session_->RecvDropped();
    const std::vector<uint8_t> none;
    EXPECT_EQ(Recv(c.kind, c.bytes != nullptr ? *c.bytes : none, c.toUp), 0) << c.name;
    EXPECT_EQ(up->RtcpInCount() - upBefore, c.upPackets) << c.name;
    if (c.upPackets != 0) {
      EXPECT_EQ(up->RtcpInBytes() - bytesBefore, c.bytes->size()) << c.name;
    }
    EXPECT_EQ(session_->RecvDropped() - droppedBefore, c.dropped) << c.name;
  }
  EXPECT_TRUE(log.Contains("only support rtcp"));
  EXPECT_TRUE(log.Contains("err>OXE_ParseRtcpToSingleStream error"));
}

TEST_F(MediaDataConfTest, TmmbrRequestIsAnsweredAndAppliedThroughTheQueue) {
  OpenUp();
  uint8_t packet[kRtcpTmmbrPacketMaxLen];
  uint32_t length = 0;
  const RtcpTmmbrItem request{0x44556677, 800};
  ASSERT_EQ(OXE_BuildTMMBRPacket(kRemoteSsrc, &request, 1, packet, &length), 0);
  EXPECT_EQ(Recv(1, std::vector<uint8_t>(packet, packet + length), 1), 0);
  ASSERT_TRUE(DrainQueue(kDataConfMsgQueue));
  EXPECT_EQ(SentFeedback(kRtcpFmtTmmbn), std::vector<uint32_t>{800}) << "one TMMBN for 800";
  std::lock_guard<std::mutex> hold(Rec().lock);
  std::vector<uint32_t> applied;
  for (const auto& m : Rec().upMsgs) {
    if (m.first == MEDIA_UPSTREAM_MSG_TMMBR_RECEIVED) applied.push_back(m.second);
  }
  EXPECT_EQ(applied, std::vector<uint32_t>{800}) << "one SetUpStreamTmmbr(800), not capped";
}

// A peer's TMMBRs can come without limit: each is answered at once, and
// the rate waits as one message on the session's queue, whose handler
// applies the latest one asked for.
TEST_F(MediaDataConfTest, AFloodOfTmmbrsWaitsAsOneMessageThatAppliesTheLatest) {
  OpenUp();
  constexpr uint32_t kRequests = 1200;
  {
    QueueGate gate;
    for (uint32_t n = 0; n < kRequests; ++n) {
      uint8_t packet[kRtcpTmmbrPacketMaxLen];
      uint32_t length = 0;
      const RtcpTmmbrItem request{0x44556677, 400 + n};
      ASSERT_EQ(OXE_BuildTMMBRPacket(kRemoteSsrc, &request, 1, packet, &length), 0);
      ASSERT_EQ(Recv(1, std::vector<uint8_t>(packet, packet + length), 1), 0);
    }
    EXPECT_EQ(QARN_MSG_GetQueueSize(kDataConfMsgQueue), 1u) << "one rate waits, whatever the requests";
    EXPECT_EQ(session_->MergedNetworkWorkForTesting(), kRequests - 1);
  }
  ASSERT_TRUE(DrainQueue(kDataConfMsgQueue));
  EXPECT_EQ(SentFeedback(kRtcpFmtTmmbn).size(), kRequests) << "every request is answered";
  std::lock_guard<std::mutex> hold(Rec().lock);
  std::vector<uint32_t> applied;
  for (const auto& m : Rec().upMsgs) {
    if (m.first == MEDIA_UPSTREAM_MSG_TMMBR_RECEIVED) applied.push_back(m.second);
  }
  EXPECT_EQ(applied, std::vector<uint32_t>{400 + kRequests - 1}) << "the latest rate, once";
}

// A front whose work the session's queue refuses (the application's own
// requests filled it while its thread was held) answers 1, not 0; a
// received packet's answer still says only that the session exists.
TEST_F(MediaDataConfTest, FrontsWhoseWorkTheQueueRefusedDoNotAnswerZero) {
  OpenUp();
  {
    QueueGate gate;
    uint32_t accepted = 0;
    int32_t answer = 0;
    while ((answer = MEDIA_DataConf_UpdateMaxRecvBandwidth(id_, 1000 + accepted, 2000)) == 0 &&
           accepted <= 4096) {
      ++accepted;
    }
    EXPECT_EQ(answer, MEDIA_FAILURE) << "an update whose work was refused";
    EXPECT_LE(accepted, QARN_MSG_GetQueueSize(kDataConfMsgQueue)) << "every update that answered 0 is queued";
    EXPECT_EQ(MEDIA_DataConf_CloseUpStream(id_), MEDIA_FAILURE) << "a close whose work was refused";
    EXPECT_EQ(Recv(1, ReceiverReport(kRemoteSsrc, 0x11111111), 1), 0);
  }
  // The queue has room again once it has worked off what it holds.
  EXPECT_TRUE(media_testing::WaitFor([] { return QARN_MSG_GetQueueSize(kDataConfMsgQueue) == 0; }));
}

TEST_F(MediaDataConfTest, HighExtensionAttributes) {
  LogCapture log;
  DataConfStreamInfo info{};
  info.rtpHeadId = 5;
  info.streamId = 0xABCDEF01ull;
  EXPECT_EQ(MEDIA_DataConf_UpStream_SetHighExtAttribute(id_, 103, &info), 0);
  EXPECT_EQ(session_->UpStream()->UserDefinedStreamId(), 0u) << "103 does nothing";
  EXPECT_FALSE(log.Contains("SetStreamInfo"));
  EXPECT_EQ(MEDIA_DataConf_UpStream_SetHighExtAttribute(id_, kMediaDataConfAttrStreamInfo, &info), 0);
  EXPECT_EQ(session_->UpStream()->UserDefinedStreamId(), 0xABCDEF01ull) << "107 reaches SetStreamInfo";
  EXPECT_TRUE(log.Contains("SetStreamInfo streamId:2882400001, rtpHeadId: 5"));

  const uint32_t word = 1234;
  const uint8_t byte = 9;
  EXPECT_EQ(session_->SetUpStreamHighExtAttribute(106, const_cast<uint32_t*>(&word)), 0);
  EXPECT_TRUE(log.Contains("param: 1234"));
  EXPECT_EQ(session_->SetDownStreamHighExtAttribute(101, const_cast<uint8_t*>(&byte)), 0);
  EXPECT_TRUE(log.Contains("param: 9"));
  EXPECT_EQ(session_->SetUpStreamHighExtAttribute(kMediaDataConfAttrStreamInfo, nullptr), -1)
      << "a missing record is refused, not read";
  EXPECT_EQ(session_->SetDownStreamHighExtAttribute(102, nullptr), -1);
  EXPECT_EQ(session_->SetUpStreamHighExtAttribute(200, nullptr), 0) << "unknown ids are ignored";
}

TEST_F(MediaDataConfTest, MessageCallbackDirectionsAndDirectQueries) {
  LogCapture log;
  EXPECT_EQ(session_->SetMsgCallback(2, reinterpret_cast<void*>(&DownMsg), 1), -1);
  EXPECT_TRUE(log.Contains("register msg failed"));
  // Works without the queue: the answer comes at once and, without a
  // network half, leaves the value as it was.
  uint32_t taken = 77;
  {
    QueueGate gate;
    EXPECT_EQ(session_->DownStreamGetDecodeFrameTimeTaken(&taken), -1);
  }
  EXPECT_EQ(taken, 77u);
  EXPECT_EQ(session_->DownStreamGetDecodeFrameTimeTaken(nullptr), -1);
  EXPECT_EQ(session_->UpStreamChrStatistics(nullptr), -1);
}

TEST_F(MediaDataConfTest, SixKeyFrameRequestsWithinThirtySecondsRaiseSubCode34Once) {
  platform::os::ManualClock clock;
  RelTimerWheel wheel(&clock);
  wheel.MarkStarted();
  session_->DownStream()->SetTimerWheelForTesting(&wheel);
  const auto advance = [&](uint64_t ms) {
    for (uint64_t done = 0; done < ms; done += RelTimerWheel::kStepMs) {
      clock.AdvanceMs(RelTimerWheel::kStepMs);
      wheel.Tick(1);
    }
  };
  for (uint32_t requests : {5u, 6u}) {
    SCOPED_TRACE(requests);
    FreeTracks();
    OpenDown();
    session_->DownStream()->StopFirstFrameTimer();  // as the first decoded frame does
    for (uint32_t i = 0; i < requests; ++i) session_->DownStream()->NotifySendIdrRequest(1);
    advance(30000);
    EXPECT_EQ(events_.Count(kAuxSubIFrameCountTimeout), requests > 5 ? 1u : 0u);
    advance(30000);
    EXPECT_EQ(events_.Count(kAuxSubIFrameCountTimeout), requests > 5 ? 1u : 0u) << "once per open";
    EXPECT_EQ(MEDIA_DataConf_CloseDownStream(id_), 0);
    ASSERT_TRUE(DrainQueue(kDataConfMsgQueue));
  }
  session_->DownStream()->SetTimerWheelForTesting(nullptr);
}

TEST_F(MediaDataConfTest, SessionDeletedWhileMessagesWaitGoesWithTheLastOne) {
  LogCapture log;
  OpenUp();
  OpenDown();
  {
    QueueGate gate;
    EXPECT_EQ(MEDIA_DataConf_DownStream_SetAssignedTMMBR(id_, 700), 0);
    EXPECT_EQ(MEDIA_DataConf_DownStream_SendIdrRequest(id_), 0);
    session_->DecRef();
    session_ = nullptr;
    EXPECT_EQ(MEDIA_DataConf_DeleteSession(id_), 0);
    EXPECT_TRUE(log.Contains("ref is not zero")) << "the queued messages still hold it";
    EXPECT_EQ(MEDIA_DataConf_CloseUpStream(id_), -1) << "gone from the registry at once";
  }
  ASSERT_TRUE(DrainQueue(kDataConfMsgQueue));
  EXPECT_TRUE(log.Contains("media is deleted, delete object"));
  EXPECT_TRUE(log.Contains("delete TROXConnection"));
}

TEST_F(MediaDataConfTest, UnknownQueueIdsAreLoggedAndIgnored) {
  LogCapture log;
  EXPECT_EQ(session_->DataSendAsynMsg(MEDIA_AUX_MSG_ASYN_SET_DOT_PARAM, 0, 0, nullptr, 0, kDataConfMsgRecvId), 0);
  ASSERT_TRUE(DrainQueue(kDataConfMsgQueue));
  EXPECT_TRUE(log.Contains("unkown msg id: 19"));
  EXPECT_EQ(session_->UseCountForTesting(), 2) << "the message's reference was given back";
  std::vector<uint8_t> big(kMediaDataConfMaxMsgParams, 0);
  EXPECT_EQ(session_->DataSendAsynMsg(MEDIA_DATACONF_MSG_ASYN_SETBITRATE, 0, 0, big.data(),
                                      static_cast<uint32_t>(big.size()), kDataConfMsgRecvId),
            -1);
  EXPECT_TRUE(log.Contains("TAINTED_SCALAR fail!"));
}

}  // namespace
}  // namespace rtc_media_dataconf_test
