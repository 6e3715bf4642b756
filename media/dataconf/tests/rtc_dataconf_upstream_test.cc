// The data-conference up stream on a real send connection: the open, the
// packet path to the application's send callback with its RTP/RTCP flag, the
// callbacks cleared before a close, the TMMBR applied as received and the
// TMMBN answer.
#include "media/dataconf/rtc_dataconf_upstream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "media/dataconf/rtc_aux_upstream.h"
#include "media/dataconf/rtc_dataconf_codes.h"
#include "media/session/oxe_video_table.h"
#include "media/testing/media_test_support.h"
#include "support/testing/wait_until.h"

namespace rtc_dataconf_upstream_test {
namespace {

using media_testing::LogCapture;

OXE_V_HANDLE const kDcEncoder = reinterpret_cast<OXE_V_HANDLE>(0x5A5A7799);
constexpr uint64_t kSendUser = 0x1122334455667788ull;
constexpr uint64_t kMsgUser = 77;

struct DcSent {
  uint64_t user;
  uint32_t isRtcp;
  std::vector<uint8_t> bytes;
};

struct DcRecorder {
  std::mutex lock;
  std::vector<DcSent> sent;
  std::vector<std::pair<uint32_t, uint32_t>> messages;
  uint64_t messageUser = 0;
  uint64_t encoderUser = 0;
  int32_t sendResult = 0;
};
DcRecorder& DcRec() {
  static DcRecorder recorder;
  return recorder;
}

int32_t DcSend(uint64_t user, uint32_t isRtcp, const uint8_t* data, uint32_t length, uint32_t) {
  std::lock_guard<std::mutex> hold(DcRec().lock);
  DcRec().sent.push_back({user, isRtcp, std::vector<uint8_t>(data, data + length)});
  return DcRec().sendResult;
}

void DcMsg(uint64_t user, uint32_t msgId, void* value) {
  std::lock_guard<std::mutex> hold(DcRec().lock);
  DcRec().messageUser = user;
  DcRec().messages.emplace_back(msgId, *static_cast<uint32_t*>(value));
}

class DataConfUpStreamTest : public ::testing::Test {
 protected:
  DataConfUpStreamTest() {
    {
      std::lock_guard<std::mutex> hold(DcRec().lock);
      DcRec().sent.clear();
      DcRec().messages.clear();
      DcRec().messageUser = 0;
      DcRec().encoderUser = 0;
      DcRec().sendResult = 0;
    }
    engine_ = *OxeVideoDefaultEngine();
    engine_.Encoder_SetDataCallBack = [](OXE_V_HANDLE h, uint64_t user, OXE_V_ENC_DATA_CALLBACK) -> int32_t {
      if (h != kDcEncoder) return 0xF00001;
      std::lock_guard<std::mutex> hold(DcRec().lock);
      DcRec().encoderUser = user;
      return 0;
    };
    OxeVideoSetEngineForTesting(&engine_);
    up_.SetSendConnection(&connection_);
  }
  ~DataConfUpStreamTest() override {
    up_.CloseTROXUpStream();
    OxeVideoSetEngineForTesting(nullptr);
  }
  DataConfUpStreamParams Params() {
    DataConfUpStreamParams params{};
    params.startBandwidth = 1000;
    params.maxBandwidth = 2000;
    params.sendPktCb = &DcSend;
    params.encoderHandle = reinterpret_cast<uintptr_t>(kDcEncoder);
    params.userValue = kSendUser;
    params.encodeType = 0;
    params.payloadType = 0x16A;
    params.lossType = 1;
    return params;
  }
  void Open() {
    up_.SetSendPktCallback(kSendUser, &DcSend);
    ASSERT_EQ(up_.SetMsgCallback(kMsgUser, &DcMsg), 0);
    ASSERT_EQ(up_.OpenTROXUpStream(Params()), 0);
  }
  std::vector<DcSent> Sent() {
    std::lock_guard<std::mutex> hold(DcRec().lock);
    return DcRec().sent;
  }
  std::vector<std::pair<uint32_t, uint32_t>> Messages() {
    std::lock_guard<std::mutex> hold(DcRec().lock);
    return DcRec().messages;
  }

  OxeVideoEngineApi engine_;
  CRTCDataConfUpStream up_{9};
  CRTCDataTroxSendConnection connection_{&up_};
};

TEST_F(DataConfUpStreamTest, PacketsLeaveUnchangedWithTheirFlagUntilTheCallbackIsCleared) {
  LogCapture log;
  Open();
  EXPECT_EQ(DcRec().encoderUser, reinterpret_cast<uintptr_t>(&up_));
  EXPECT_NE(up_.StreamId(), 0u);
  EXPECT_TRUE(log.Contains("SetMsgCallback, userId: 77"));

  // No length check and no protection on this path: even 8 bytes pass.
  const std::vector<uint8_t> small = {0x80, 0x60, 0, 1, 2, 3, 4, 5};
  const std::vector<uint8_t> rtcp = {0x80, 0xC9, 0, 1, 0xAA, 0xBB, 0xCC, 0xDD};
  up_.DataRtpSendProc(0, small.data(), static_cast<uint32_t>(small.size()), 0);
  up_.DataRtcpSendProc(0, up_.StreamId(), 1, rtcp.data(), static_cast<uint32_t>(rtcp.size()), 0);
  // The connection's own RTCP reports leave through the same callback at
  // any moment: the test's packets are found by their bytes.
  auto find = [](const std::vector<DcSent>& sent, const std::vector<uint8_t>& bytes) {
    return std::find_if(sent.begin(), sent.end(),
                        [&](const DcSent& s) { return s.bytes == bytes; });
  };
  auto count = [](const std::vector<DcSent>& sent, const std::vector<uint8_t>& bytes) {
    return std::count_if(sent.begin(), sent.end(),
                         [&](const DcSent& s) { return s.bytes == bytes; });
  };
  std::vector<DcSent> sent = Sent();
  const auto a = find(sent, small);
  const auto b = find(sent, rtcp);
  ASSERT_NE(a, sent.end());
  ASSERT_NE(b, sent.end());
  EXPECT_LT(a, b) << "packets leave in the order they were given";
  EXPECT_EQ(a->user, kSendUser);
  EXPECT_EQ(a->isRtcp, kDataConfPacketRtp);
  EXPECT_EQ(b->user, kSendUser);
  EXPECT_EQ(b->isRtcp, kDataConfPacketRtcp);

  up_.ClearUpStreamCallback();
  const size_t before = Sent().size();
  up_.DataRtpSendProc(0, small.data(), static_cast<uint32_t>(small.size()), 0);
  up_.NotifyReceivedIdrRequest(3);
  EXPECT_EQ(Sent().size(), before) << "nothing reaches a cleared callback";
  EXPECT_TRUE(Messages().empty());
  EXPECT_TRUE(log.Contains("m_pfnSendPktCb is nullptr"));
  EXPECT_TRUE(log.Contains("m_pfnMsgCallback is nullptr"));

  // A new callback sends again.
  up_.SetSendPktCallback(kSendUser, &DcSend);
  up_.DataRtpSendProc(0, small.data(), static_cast<uint32_t>(small.size()), 0);
  EXPECT_EQ(count(Sent(), small), 2);
}

TEST_F(DataConfUpStreamTest, TmmbrIsAppliedAsReceivedAndAnsweredWithTmmbn) {
  LogCapture log;
  // Without a network stream the limit is refused.
  EXPECT_EQ(up_.SetUpStreamTmmbr(800), kDataConfErr);
  EXPECT_TRUE(log.Contains("SetUpStreamTmmbr failure. m_pTroxUpstream has already destroyed"));
  Open();
  // Above the open's maximum (2000): not capped.
  EXPECT_EQ(up_.SetUpStreamTmmbr(5000), 0);
  up_.NotifyReceivedIdrRequest(4);
  const std::vector<std::pair<uint32_t, uint32_t>> expected = {{MEDIA_UPSTREAM_MSG_TMMBR_RECEIVED, 5000},
                                                               {MEDIA_UPSTREAM_MSG_FORCE_KEY_FRAME, 4}};
  EXPECT_EQ(Messages(), expected);
  EXPECT_EQ(DcRec().messageUser, kMsgUser);

  RtcpTmmbrItem item{};
  item.uiSsrc = 0x01020304;
  item.uiBitrate = 800;
  up_.SendTMMBNPacket(nullptr);
  // The network library sends its own RTCP meanwhile, and the TMMBN goes
  // in a compound: pick out the RTPFB packets of format 4 and their media
  // SSRC.
  const auto tmmbns = [this] {
    std::vector<std::pair<DcSent, uint32_t>> out;
    for (const DcSent& s : Sent()) {
      const std::vector<uint8_t>& c = s.bytes;
      for (size_t at = 0; at + 4 <= c.size();) {
        const size_t words = (static_cast<size_t>(c[at + 2]) << 8) | c[at + 3];
        if (c[at + 1] == 205 && (c[at] & 0x1F) == 4 && at + 16 <= c.size()) {
          const uint32_t ssrc = (static_cast<uint32_t>(c[at + 12]) << 24) | (static_cast<uint32_t>(c[at + 13]) << 16) |
                                (static_cast<uint32_t>(c[at + 14]) << 8) | c[at + 15];
          out.emplace_back(s, ssrc);
        }
        at += (words + 1) * 4;
      }
    }
    return out;
  };
  ASSERT_TRUE(tmmbns().empty());
  up_.SendTMMBNPacket(&item);
  const auto sent = tmmbns();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].first.isRtcp, kDataConfPacketRtcp);
  EXPECT_EQ(sent[0].first.user, kSendUser);
  EXPECT_EQ(sent[0].second, 0x01020304u) << "the entry's SSRC";
  EXPECT_TRUE(log.Contains("Send tmmbn success!"));

  // The application's failure is reported with its code (the stream's
  // process thread may be sending its reports meanwhile).
  {
    std::lock_guard<std::mutex> hold(DcRec().lock);
    DcRec().sendResult = 7;
  }
  up_.SendTMMBNPacket(&item);
  EXPECT_TRUE(log.Contains("err>m_pfnSendPktCb err: 7"));
}

TEST_F(DataConfUpStreamTest, OpenAndCloseEdges) {
  LogCapture log;
  // Without a send connection the open fails with 1002.
  CRTCDataConfUpStream lone(3);
  EXPECT_EQ(lone.OpenTROXUpStream(Params()), kDataConfNoNetObject);

  const DataConfStreamInfo info{5, 0x123456789ull};
  up_.SetStreamInfo(info);
  EXPECT_EQ(up_.UserDefinedStreamId(), 0x123456789ull);
  EXPECT_TRUE(log.Contains("SetStreamInfo streamId:4886718345, rtpHeadId: 5"));

  Open();
  EXPECT_TRUE(up_.HasNetworkStream());
  UpStreamChrStatistics stats{};
  up_.GetStreamChrStatistics(&stats);
  EXPECT_EQ(up_.CloseTROXUpStream(), 0);
  EXPECT_FALSE(up_.HasNetworkStream());
  // The close empties both callbacks: the next open needs them set again.
  const std::vector<uint8_t> small(8, 1);
  const size_t before = Sent().size();
  up_.DataRtpSendProc(0, small.data(), 8, 0);
  EXPECT_EQ(Sent().size(), before);
  // The network's key-frame request without a registered session.
  up_.SendKeyFrame(1);
  EXPECT_TRUE(log.Contains("dataconf media is invalid"));
}

// An application whose callback, on one thread, waits for another thread's
// packet or message and then closes the stream: the other thread's call is
// not held up by the first, and the close from inside the callback does not
// wait for itself.
struct ReentryState {
  CRTCDataConfUpStream* up = nullptr;
  std::thread::id closer;
  std::atomic<int> otherCalls{0};
  bool otherReturned = false;
  bool closed = false;
  // Joined after the callback returned: a thread held up by a lock the
  // callback's caller holds can only finish then.
  std::thread other;
};
ReentryState& Reentry() {
  static ReentryState state;
  return state;
}

// On the closing thread: another thread sends (or reports) through the
// same stream meanwhile, then the stream is closed from here.
void OtherThreadThenClose(void (*other)(CRTCDataConfUpStream*)) {
  ReentryState& r = Reentry();
  auto returned = std::make_shared<rtc_testing::Latch>(1);
  CRTCDataConfUpStream* up = r.up;
  r.other = std::thread([other, up, returned] {
    other(up);
    returned->CountDown();
  });
  r.otherReturned = returned->Wait(rtc_testing::kPatienceMs);
  r.up->ClearUpStreamCallback();
  r.up->CloseTROXUpStream();
  r.closed = true;
}

int32_t ReentrySend(uint64_t, uint32_t isRtcp, const uint8_t*, uint32_t, uint32_t) {
  ReentryState& r = Reentry();
  if (std::this_thread::get_id() != r.closer || isRtcp != kDataConfPacketRtcp) {
    ++r.otherCalls;
    return 0;
  }
  OtherThreadThenClose([](CRTCDataConfUpStream* up) {
    const uint8_t rtp[12] = {0x80, 0x60};
    up->DataRtpSendProc(0, rtp, sizeof(rtp), 0);
  });
  return 0;
}

void ReentryMsg(uint64_t, uint32_t msgId, void*) {
  ReentryState& r = Reentry();
  if (std::this_thread::get_id() != r.closer || msgId != MEDIA_UPSTREAM_MSG_FORCE_KEY_FRAME) {
    ++r.otherCalls;
    return;
  }
  OtherThreadThenClose([](CRTCDataConfUpStream* up) { up->NotifyReceivedIdrRequest(9); });
}

TEST_F(DataConfUpStreamTest, ApplicationThatClosesFromItsOwnCallbackDoesNotHang) {
  struct Case {
    const char* name;
    void (*start)(CRTCDataConfUpStream*);
  } cases[] = {
      {"send callback", [](CRTCDataConfUpStream* up) {
         RtcpTmmbrItem item{};
         item.uiSsrc = 0x01020304;
         item.uiBitrate = 800;
         up->SendTMMBNPacket(&item);
       }},
      {"message callback", [](CRTCDataConfUpStream* up) { up->NotifyReceivedIdrRequest(4); }},
  };
  for (const Case& c : cases) {
    CRTCDataConfUpStream up(11);
    ReentryState& r = Reentry();
    r.up = &up;
    r.closer = std::this_thread::get_id();
    r.otherCalls = 0;
    r.otherReturned = false;
    r.closed = false;
    up.SetSendPktCallback(kSendUser, &ReentrySend);
    ASSERT_EQ(up.SetMsgCallback(kMsgUser, &ReentryMsg), 0);
    c.start(&up);
    if (r.other.joinable()) r.other.join();
    EXPECT_TRUE(r.otherReturned) << c.name << ": another thread's call waited for the callback in progress";
    EXPECT_EQ(r.otherCalls.load(), 1) << c.name << ": the other thread's call reached the application";
    EXPECT_TRUE(r.closed) << c.name;
    const uint8_t rtp[12] = {0x80, 0x60};
    up.DataRtpSendProc(0, rtp, sizeof(rtp), 0);
    EXPECT_EQ(r.otherCalls.load(), 1) << c.name << ": a packet reached the closed stream's callback";
  }
}

}  // namespace
}  // namespace rtc_dataconf_upstream_test
