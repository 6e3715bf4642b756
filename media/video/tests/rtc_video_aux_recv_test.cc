// The aux object's received packets and its TMMBR exchange: kinds other
// than 4 and 5 refused; SRTP against packets protected by a real sending
// video object, with the roll-over search on libsrtp's results 7 and 10 and
// not on others; a loopback of two aux objects exchanging SRTCP-protected
// TMMBR and TMMBN, with the one resend 500 ms (virtual time) after an
// unanswered TMMBR; receive rates cut to the receive bandwidth; and the
// per-packet paths' allocations after warm-up.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "media/api/rtc_media_api.h"
#include "media/session/media_msg.h"
#include "media/testing/media_queue_blocker.h"
#include "media/testing/media_test_support.h"
#include "media/video/rtc_video.h"
#include "media/video/rtc_video_aux.h"
#include "media/video/rtc_video_rtcp.h"
#include "media/video/rtc_video_srtp.h"
#include "media/testing/rtp_test_packet.h"
#include "media/testing/srtp_test_keys.h"
#include "platform/os/step_clock.h"
#include "support/testing/alloc_counter.h"

namespace rtc_video_aux_recv_test {
namespace {

using Bytes = std::vector<uint8_t>;
using media_testing::DrainQueue;
using media_testing::LogCapture;

// The session number travels with each sent packet, and Pump uses it to choose the other side as
// the target.
constexpr uint32_t kSenderSession = 71;
constexpr uint32_t kReceiverSession = 72;
// Decimal 168496141, the form in which the log lines checked below print it.
constexpr uint32_t kSsrc = 0x0A0B0C0D;
constexpr uint32_t kPeerTrackSsrc = 0x0E0E0E0E;

struct WirePacket {
  uint32_t from;
  uint32_t kind;
  Bytes bytes;
};

// Guards g_wire, which is filled from the test thread and from the video queue's thread.
std::mutex g_lock;
std::vector<WirePacket> g_wire;

long CarryToWire(uint32_t session, uint32_t kind, const uint8_t* data, uint32_t length) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_wire.push_back(WirePacket{session, kind, Bytes(data, data + length)});
  return 0;
}

// Used by the allocation test in place of CarryToWire, which would itself allocate for each stored
// packet.
long DropSilently(uint32_t, uint32_t, const uint8_t*, uint32_t) { return 0; }

// Empties the wire and hands its packets over. The lock is released before the caller delivers
// them, which is necessary because a delivery can send an answer through CarryToWire, and that
// takes the same lock.
std::vector<WirePacket> TakeWire() {
  std::lock_guard<std::mutex> guard(g_lock);
  std::vector<WirePacket> out;
  out.swap(g_wire);
  return out;
}

// The third argument is the payload length; the 12-byte header comes on top, so a payload of 100
// makes 112 bytes.
Bytes Rtp(uint32_t ssrc, uint16_t seq, uint32_t payload) {
  return media_testing::RtpTestPacket(ssrc, seq, payload, 13);
}

MEDIA_SRTP_DIR_PARAMS Srtp() {
  return media_testing::SrtpTestKeys(3, 7);
}

// A TMMBR compound about `items`, as the peer would send it.
Bytes Tmmbr(const std::vector<RtcpTmmbrItem>& items) {
  // Built in a buffer of the maximum size, then cut to the length the builder reports.
  Bytes out(kRtcpTmmbrPacketMaxLen, 0);
  uint32_t length = 0;
  EXPECT_EQ(OXE_BuildTMMBRPacket(0x5555, items.data(), static_cast<uint32_t>(items.size()),
                                 out.data(), &length),
            kRtcpOk);
  out.resize(length);
  return out;
}

// What the split finds in a plain compound.
RtcpTmmbrFeedback Summary(const Bytes& packet) {
  // One work area shared by all calls, so Summary must be used from one thread at a time.
  static RtcpBlockData work;
  RtcpSingleStreamPkt compounds[4];
  RtcpTmmbrFeedback feedback = {};
  uint8_t count = 0;
  OXE_ParseRtcpToSingleStreamForEC61(packet.data(), static_cast<uint32_t>(packet.size()),
                                     compounds, &count, 4, &feedback, &work, nullptr);
  return feedback;
}

// Two aux objects of two sessions whose packets the test carries between
// them, a sending video object for protected RTP, a timer wheel on virtual
// time, and the message hub for the rate messages.
class AuxRecvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OXE_SvcSrtpInit();
    // Throws away what an earlier test left on the global wire.
    TakeWire();
    // Data messages from the queue are routed to the aux object's handler. Without it the posted
    // rate updates would not reach ProcessDataMsg.
    MediaMsgProcs procs = {};
    procs.data = CRTCAux::ProcessDataMsg;
    CMediaMsg::SetMsgProcs(procs);
    ASSERT_EQ(g_MediaMsg.Init(), 0);
    wheel.MarkStarted();
    // Installed before the aux objects are created, so that their timers run on the virtual clock.
    RtcAuxSetTimerWheelForTesting(&wheel);
    sender = CRTCAux::Create(kSenderSession);
    receiver = CRTCAux::Create(kReceiverSession);
    video = CRTCVideo::Create(kSenderSession);
    ASSERT_NE(sender, nullptr);
    ASSERT_NE(receiver, nullptr);
    ASSERT_NE(video, nullptr);
    sender->SetStreamCallbacks(kSenderSession, nullptr, CarryToWire);
    receiver->SetStreamCallbacks(kReceiverSession, nullptr, CarryToWire);
    video->SetStreamCallbacks(kSenderSession, nullptr, CarryToWire);
    video->GetUpStream(0)->SetIdentityForTesting(kSsrc, 1);
    sendHolder = CRTCVideoSrtp::Create();
    recvHolder = CRTCVideoSrtp::Create();
    // The sending session's aux and video objects share one holder, while the receiving session
    // has its own.
    sender->SetMediaSrtpPtr(sendHolder);
    video->SetMediaSrtpPtr(sendHolder);
    receiver->SetMediaSrtpPtr(recvHolder);
  }
  void TearDown() override {
    // Drained first, so that no waiting message is handled after the objects it concerns are
    // released.
    DrainQueue(kRtcVideoMsgQueue);
    for (CRTCVideoBase* base : {static_cast<CRTCVideoBase*>(sender),
                                static_cast<CRTCVideoBase*>(receiver),
                                static_cast<CRTCVideoBase*>(video)}) {
      base->DisableSRTP();
    }
    sender->Release();
    receiver->Release();
    video->Release();
    // The wheel is a member of the fixture, so it is taken out of use before it is destroyed. The
    // holders go only after every object that used them has been switched off and released.
    RtcAuxSetTimerWheelForTesting(nullptr);
    CRTCVideoSrtp::Destroy(sendHolder);
    CRTCVideoSrtp::Destroy(recvHolder);
    g_MediaMsg.Finish();
    CMediaMsg::SetMsgProcs(MediaMsgProcs{});
  }
  // SRTP both ways between the two sessions. The sending session's holder
  // is shared by its video object (whose send path protects the aux RTP
  // here) and its aux object, which only switches its use on.
  void EnableSrtp() {
    MEDIA_SRTP_DIR_PARAMS params = Srtp();
    // Direction 1 is sending and 0 is receiving. The sending keys are loaded through the video
    // object, while the sender's aux object loads only the receiving ones.
    ASSERT_EQ(video->EnableUnidirectionalSRTP(1, &params), 0);
    ASSERT_EQ(sender->EnableUnidirectionalSRTP(0, &params), 0);
    ASSERT_EQ(receiver->EnableUnidirectionalSRTP(1, &params), 0);
    ASSERT_EQ(receiver->EnableUnidirectionalSRTP(0, &params), 0);
    MEDIA_SRTP_PARAMS both;
    memset(&both, 0, sizeof(both));
    media_testing::QueueRunner::Register(kRtcVideoMsgQueue, 86);
    // Runs on the video queue's thread. The zeroed parameters carry no key; the keys loaded above
    // stay the ones in use.
    media_testing::QueueRunner::Run(kRtcVideoMsgQueue, 86, [&] { sender->EnableDataSRTP(&both); });
    media_testing::QueueRunner::Clear();
    ASSERT_EQ(sender->IsSendSrtpEnabled(), 1u);
  }
  // The aux RTP the sending session puts on the wire for `packet`.
  Bytes Protect(Bytes packet) {
    // Works on its own copy, so the caller's plain packet is left as it was. Everything on the
    // wire is taken and only the last packet returned, so unread packets from earlier are lost; an
    // empty result means the send path let nothing out.
    video->VideoRtpSendProc(packet.data(), static_cast<uint32_t>(packet.size()));
    std::vector<WirePacket> wire = TakeWire();
    return wire.empty() ? Bytes() : wire.back().bytes;
  }
  void ReceiveRtp(const Bytes& packet) {
    receiver->RecvPacket(kRtcPktAuxRtp, packet.data(), static_cast<uint32_t>(packet.size()));
  }
  uint32_t Unprotected() {
    // Reads the count of unprotected packets for kSsrc from the receiving holder, and answers 0
    // while there are no statistics to copy.
    VideoSrtpRecvStat stat;
    const uint32_t slot = recvHolder->srtpGetRecv(kSsrc);
    return recvHolder->CopyRecvStat(slot, &stat) ? stat.packets : 0;
  }
  // Carries every packet on the wire to the other session until none is
  // left; answers the RTCP packets carried, by direction.
  std::vector<WirePacket> Pump() {
    std::vector<WirePacket> carried;
    // Each round delivers what the round before caused. A TMMBR goes over in the first round, its
    // TMMBN in the second, and the third finds the wire empty and ends the loop. Two sides that
    // kept answering each other would never let it end.
    for (std::vector<WirePacket> wire = TakeWire(); !wire.empty(); wire = TakeWire()) {
      for (const WirePacket& p : wire) {
        CRTCAux* to = p.from == kSenderSession ? receiver : sender;
        to->RecvPacket(p.kind, p.bytes.data(), static_cast<uint32_t>(p.bytes.size()));
        carried.push_back(p);
      }
    }
    return carried;
  }
  void Advance(uint32_t ms) {
    // Time moves first, then the due timers run inside Poll on the calling thread. Nothing expires
    // between two calls of Advance.
    clock.AdvanceMs(ms);
    wheel.Poll();
  }

  // Declared before the wheel, which keeps a pointer to it and is therefore destroyed first.
  platform::os::ManualClock clock;
  RelTimerWheel wheel{&clock};
  CRTCAux* sender = nullptr;
  CRTCAux* receiver = nullptr;
  CRTCVideo* video = nullptr;
  CRTCVideoSrtp* sendHolder = nullptr;
  CRTCVideoSrtp* recvHolder = nullptr;
};

size_t CountFrom(const std::vector<WirePacket>& carried, uint32_t from) {
  size_t n = 0;
  for (const WirePacket& p : carried) n += p.from == from ? 1 : 0;
  return n;
}

TEST_F(AuxRecvTest, KindsOtherThanAuxRtpAndRtcpAreRefused) {
  LogCapture log;
  // The track takes the packet's SSRC.
  receiver->GetDownStream()->SetSsrcForTesting(kSsrc);
  const Bytes packet = Rtp(kSsrc, 1, 100);
  for (uint32_t kind : {kRtcPktVideoRtp, kRtcPktVideoRtcp, 0u, 9u}) {
    receiver->RecvPacket(kind, packet.data(), static_cast<uint32_t>(packet.size()));
    EXPECT_TRUE(log.Contains("unkonw media package type (" + std::to_string(kind) + ")"))
        << "kind " << kind << " must be refused";
  }
  EXPECT_EQ(receiver->GetRtpDropCount(), 0u) << "a refused kind never reaches the RTP path";
}

TEST_F(AuxRecvTest, RtpOfAnotherSsrcIsDroppedAndEvery200thDropLogged) {
  receiver->GetDownStream()->SetSsrcForTesting(kSsrc);
  LogCapture log;
  // The SSRC is one above the track's, 168496142 in the log. Of the 401 drops, the first is logged
  // and then each 200th after it.
  for (uint32_t i = 0; i < 401; ++i) ReceiveRtp(Rtp(kSsrc + 1, static_cast<uint16_t>(i), 50));
  EXPECT_EQ(receiver->GetRtpDropCount(), 401u);
  EXPECT_EQ(log.Count("SRTPINFO ssrc(168496142) Drop"), 3u) << "drops 1, 201 and 401 are logged";
  ReceiveRtp(Rtp(kSsrc, 1, 50));
  EXPECT_EQ(receiver->GetRtpDropCount(), 401u) << "the track's own SSRC is not dropped";
}

TEST_F(AuxRecvTest, LengthAndVersionGates) {
  // The track gets a different SSRC on purpose: a packet that passes the gates is then counted as
  // a drop, so the drop counter tells whether it got through.
  receiver->GetDownStream()->SetSsrcForTesting(kSsrc + 1);
  struct Case {
    const char* name;
    uint32_t length;
    uint8_t first;
    bool taken;
  };
  const Case cases[] = {
      {"12 bytes is ignored", 12, 0x80, false},   {"13 bytes is taken", 13, 0x80, true},
      {"1500 bytes is taken", 1500, 0x80, true},  {"1501 bytes is ignored", 1501, 0x80, false},
      {"first byte 0x01 passes", 40, 0x01, true}, {"version 1 is refused", 40, 0x40, false},
  };
  for (const Case& c : cases) {
    // Rtp adds the 12-byte header, so this gives the total length of the case; 12 bytes means an
    // empty payload.
    Bytes packet = Rtp(kSsrc, 1, c.length - 12);
    // The version is in the top two bits: 0x80 is version 2 and 0x40 version 1. 0x01 has version
    // 0, which the gate lets pass as well.
    packet[0] = c.first;
    const uint32_t before = receiver->GetRtpDropCount();
    ReceiveRtp(packet);
    EXPECT_EQ(receiver->GetRtpDropCount() - before, c.taken ? 1u : 0u) << c.name;
  }
}

TEST_F(AuxRecvTest, ProtectedRtpFromAVideoSendPathIsUnprotectedForTheTrack) {
  EnableSrtp();
  receiver->GetDownStream()->SetSsrcForTesting(kSsrc);
  // Each packet is protected and delivered before the next is made, so the sequence numbers 10 to
  // 19 arrive in order.
  for (uint16_t seq = 10; seq < 20; ++seq) ReceiveRtp(Protect(Rtp(kSsrc, seq, 600)));
  EXPECT_EQ(Unprotected(), 10u) << "every packet of the sending path must unprotect";
  EXPECT_EQ(receiver->GetRocSearchCount(), 0u) << "no search while libsrtp's guess is right";
  EXPECT_EQ(receiver->GetRtpDropCount(), 0u);
}

TEST_F(AuxRecvTest, TheRollOverSearchRunsOnAuthenticationAndOldReplayOnly) {
  EnableSrtp();
  receiver->GetDownStream()->SetSsrcForTesting(kSsrc);
  // Sets up the receive stream with a roll-over counter of 0, which libsrtp goes on assuming for
  // the next packet.
  ReceiveRtp(Protect(Rtp(kSsrc, 100, 300)));
  ASSERT_EQ(Unprotected(), 1u);

  LogCapture log;
  // Result 7: the sender's counter ran 3 ahead; the search finds it.
  ASSERT_EQ(sendHolder->OXE_SetSrtpStreamRoc(1, kSsrc, 3), 0);
  // Protected with counter 3, while the receiver still assumes 0. The counter is part of what is
  // authenticated, so the first try fails.
  ReceiveRtp(Protect(Rtp(kSsrc, 101, 300)));
  EXPECT_EQ(receiver->GetRocSearchCount(), 1u) << "an authentication failure is searched";
  EXPECT_TRUE(log.Contains("SRTPINFO success to detect valid roc(3)"));
  EXPECT_TRUE(log.Contains("SRTPINFO recv ssrc:168496141, roc:3"))
      << "the repaired packet reaches the track with the new counter";

  // Result 9: the same packet again is a replay; dropped without a search.
  const Bytes again = Protect(Rtp(kSsrc, 102, 300));
  // The first delivery is accepted and marks number 102 as seen; only the second one is the
  // replay.
  ReceiveRtp(again);
  ReceiveRtp(again);
  EXPECT_TRUE(log.Contains("unprotected failed(9)")) << "the duplicate must fail as a replay";
  EXPECT_EQ(receiver->GetRocSearchCount(), 1u) << "a replay is not searched";

  // Result 10: far behind the replay window; searched (and not found).
  const Bytes old = Protect(Rtp(kSsrc, 103, 300));
  // Moves the receiver's highest number past the replay window. The last one sent is at least
  // kRtcSrtpReplayWindow + 154, more than a window above 103. Steps of 150 stay far below half the
  // 16-bit range, so the jumps are not taken for a roll-over.
  for (uint32_t seq = 104; seq < 104 + kRtcSrtpReplayWindow + 200; seq += 150) {
    ReceiveRtp(Protect(Rtp(kSsrc, static_cast<uint16_t>(seq), 50)));
  }
  // Taken just before the old packet, so that only the search it causes is counted.
  const uint32_t searchesBefore = receiver->GetRocSearchCount();
  ReceiveRtp(old);
  EXPECT_TRUE(log.Contains("unprotected failed(10)")) << "the old packet must fail as too old";
  EXPECT_EQ(receiver->GetRocSearchCount(), searchesBefore + 1) << "too old is searched";
}

TEST_F(AuxRecvTest, OtherUnprotectFailuresAreDroppedWithoutASearch) {
  EnableSrtp();
  receiver->GetDownStream()->SetSsrcForTesting(kSsrc);
  LogCapture log;
  // Receiving is switched on but the holder's receive sessions are gone:
  // the holder answers 1.
  ASSERT_EQ(recvHolder->OXE_DisableSvcSrtp(0), 0);
  ReceiveRtp(Protect(Rtp(kSsrc, 5, 100)));
  EXPECT_TRUE(log.Contains("unprotected failed(1)")) << "the failure is logged";
  EXPECT_EQ(receiver->GetRocSearchCount(), 0u) << "only 7 and 10 are searched";
  EXPECT_EQ(Unprotected(), 0u);
}

TEST_F(AuxRecvTest, TmmbrIsAnsweredWithTmmbnAndAppliedThroughTheQueue) {
  EnableSrtp();
  LogCapture log;
  // The TMMBR names kSsrc, so the sender's up stream must have that SSRC for the request to
  // concern it.
  sender->GetUpStream()->SetIdentityForTesting(kSsrc, 3);
  receiver->GetDownStream()->SetSsrcForTesting(kSsrc);
  // The receiving side asks for 800 kbit/s on the "rtc_m_v" thread.
  media_testing::QueueRunner::Register(kRtcVideoMsgQueue, 83);
  // Run on the queue's own thread, where the rate is sent directly; from another thread it would
  // be posted as a message.
  media_testing::QueueRunner::Run(kRtcVideoMsgQueue, 83,
                                  [&] { receiver->UpdateDownStreamTmmbr(800); });
  media_testing::QueueRunner::Clear();
  const std::vector<WirePacket> carried = Pump();
  ASSERT_EQ(CountFrom(carried, kReceiverSession), 1u) << "one TMMBR went out";
  ASSERT_EQ(CountFrom(carried, kSenderSession), 1u) << "one TMMBN came back";
  // Pump keeps the order of the wire, so the first entry is the TMMBR.
  EXPECT_EQ(carried[0].kind, kRtcPktAuxRtcp);
  EXPECT_TRUE(log.Contains("Data recv rtcp feedback remote tmmbr(800)"))
      << "the sender understood the protected TMMBR";
  EXPECT_TRUE(log.Contains("recv tmmbn, stop hTmmbrResendTimer!"))
      << "the receiver understood the protected TMMBN";
  // The base rate is already set while the packet is being received. Only applying it to the up
  // stream waits for the queue, which is drained next.
  EXPECT_EQ(sender->GetBandwidthControl()->BaseTmmbr(), 800u);
  ASSERT_TRUE(DrainQueue(kRtcVideoMsgQueue));
  EXPECT_TRUE(log.Contains("ProcessQARNMsg MEDIA_MSG_ASYN_DATA_UPDATE_UPSTREAM_TMMBR"))
      << "the up stream's rate is applied on the queue thread";

  // Well past the 500 ms after which an unanswered request would be repeated.
  Advance(2000);
  EXPECT_TRUE(TakeWire().empty()) << "an answered TMMBR is not sent again";
}

// A peer's TMMBRs can come without limit: each is answered at once, and
// the rate it sets waits as one message on the video queue, whose handler
// applies the latest, whatever the rate of requests.
TEST_F(AuxRecvTest, AFloodOfTmmbrsWaitsAsOneMessageThatAppliesTheLatestRate) {
  LogCapture log;
  sender->GetUpStream()->SetIdentityForTesting(kSsrc, 3);
  media_testing::QueueBlocker::Register(kRtcVideoMsgQueue, 87);
  // With the queue's thread held here, rate messages can only pile up or merge, which makes the
  // count of waiting ones exact.
  media_testing::QueueBlocker::Block(kRtcVideoMsgQueue, 87);
  constexpr uint32_t kRequests = 1500;
  for (uint32_t n = 0; n < kRequests; ++n) {
    // Neighbouring requests always differ: the rates begin 300, 801, 302, 803, so none can be
    // passed over as a repeat of the one before.
    const Bytes request = Tmmbr({{kSsrc, 300 + (n % 2) * 500 + n % 7}});
    sender->RecvPacket(kRtcPktAuxRtcp, request.data(), static_cast<uint32_t>(request.size()));
  }
  EXPECT_EQ(CountFrom(TakeWire(), kSenderSession), kRequests) << "every request is answered at once";
  EXPECT_EQ(GetRtcVideoMsgRemain(), 1u) << "one rate waits, whatever the rate of requests";
  EXPECT_GE(sender->GetMergedNetworkWork(), kRequests / 2);
  media_testing::QueueBlocker::Open();
  ASSERT_TRUE(DrainQueue(kRtcVideoMsgQueue));
  // The last n is 1499, which is odd and leaves 1 when divided by 7: 300 + 500 + 1 = 801.
  const uint32_t last = 300 + ((kRequests - 1) % 2) * 500 + (kRequests - 1) % 7;
  EXPECT_EQ(log.Count("ProcessQARNMsg MEDIA_MSG_ASYN_DATA_UPDATE_UPSTREAM_TMMBR"), 1u);
  // The space after the number keeps a longer number that begins with the same digits from
  // matching.
  EXPECT_TRUE(log.Contains("tmmbr:" + std::to_string(last) + " ")) << "the latest rate is applied";
}

TEST_F(AuxRecvTest, AnUnansweredTmmbrIsSentOnceMoreAfter500ms) {
  receiver->SetStreamCallbacks(kReceiverSession, nullptr, CarryToWire);
  receiver->GetDownStream()->SetSsrcForTesting(kPeerTrackSsrc);
  const RtcpTmmbrItem entry = {kPeerTrackSsrc, 640};
  // The 1 asks for the resend timer, which is checked just below.
  receiver->SendTMMBRPacket(entry, 1);
  ASSERT_EQ(TakeWire().size(), 1u);
  ASSERT_NE(receiver->GetTmmbrResendTimer(), nullptr);
  Advance(490);
  EXPECT_TRUE(TakeWire().empty()) << "nothing before 500 ms";
  // Together with the 490 ms before, this reaches exactly 500 ms.
  Advance(10);
  const std::vector<WirePacket> resent = TakeWire();
  ASSERT_EQ(resent.size(), 1u) << "sent again at 500 ms";
  const RtcpTmmbrFeedback summary = Summary(resent[0].bytes);
  ASSERT_EQ(summary.rtcpTMMBRNum, 1u);
  EXPECT_EQ(summary.stTmmbr[0].uiSsrc, kPeerTrackSsrc);
  EXPECT_EQ(summary.stTmmbr[0].uiBitrate, 640u) << "the same request again";
  // Ten more intervals pass, and the repeated request is itself not repeated.
  Advance(5000);
  EXPECT_TRUE(TakeWire().empty()) << "and then no more";
}

TEST_F(AuxRecvTest, ATmmbrWithSeveralEntriesIsAnsweredForTheFirstOnly) {
  LogCapture log;
  sender->GetUpStream()->SetIdentityForTesting(kSsrc, 3);
  // Only the first entry names the sender's up stream; the other two SSRCs are unknown to it.
  const Bytes request = Tmmbr({{kSsrc, 900}, {0x1234, 300}, {0x5678, 200}});
  sender->RecvPacket(kRtcPktAuxRtcp, request.data(), static_cast<uint32_t>(request.size()));
  const std::vector<WirePacket> out = TakeWire();
  ASSERT_EQ(out.size(), 1u) << "one TMMBN";
  const RtcpTmmbrFeedback summary = Summary(out[0].bytes);
  ASSERT_EQ(summary.rtcpTMMBNNum, 1u) << "with one entry";
  EXPECT_EQ(summary.stTmmbn[0].uiSsrc, kSsrc);
  EXPECT_EQ(summary.stTmmbn[0].uiBitrate, 900u);
  EXPECT_TRUE(log.Contains("Data recv rtcp feedback remote tmmbr(900)"));
}

TEST_F(AuxRecvTest, ReceiveRatesAreCutToTheReceiveBandwidth) {
  MEDIA_STREAM_PARAMS params;
  memset(&params, 0, sizeof(params));
  // The two bandwidths differ so that the result shows which one limits the rate: requests are cut
  // to 600, not to 1000.
  params.uiBandwidth = 1000;
  params.uiBweBandwidth = 600;
  ASSERT_EQ(receiver->OpenStream(&params), 0);
  receiver->GetDownStream()->SetSsrcForTesting(kPeerTrackSsrc);
  struct Case {
    const char* name;
    uint32_t asked;
    uint32_t sent;
  };
  const Case cases[] = {{"above the bandwidth", 2500, 600},
                        {"at the bandwidth", 600, 600},
                        {"below the bandwidth", 250, 250}};
  media_testing::QueueRunner::Register(kRtcVideoMsgQueue, 84);
  for (const Case& c : cases) {
    media_testing::QueueRunner::Run(kRtcVideoMsgQueue, 84,
                                    [&] { receiver->UpdateDownStreamTmmbr(c.asked); });
    const std::vector<WirePacket> out = TakeWire();
    ASSERT_FALSE(out.empty()) << c.name;
    // The last packet on the wire belongs to the latest request.
    const RtcpTmmbrFeedback summary = Summary(out.back().bytes);
    ASSERT_EQ(summary.rtcpTMMBRNum, 1u) << c.name;
    EXPECT_EQ(summary.stTmmbr[0].uiBitrate, c.sent) << c.name;
    EXPECT_EQ(summary.stTmmbr[0].uiSsrc, kPeerTrackSsrc) << c.name;
  }
  media_testing::QueueRunner::Clear();
  // Off the queue thread the cut rate travels in the message.
  media_testing::QueueBlocker::Register(kRtcVideoMsgQueue, 85);
  // Holding the queue's thread keeps the posted request waiting, so the empty wire can be checked
  // before it is handled.
  media_testing::QueueBlocker::Block(kRtcVideoMsgQueue, 85);
  EXPECT_EQ(receiver->UpdateDownStreamTmmbr(5000), 0);
  EXPECT_TRUE(TakeWire().empty()) << "posted, not sent yet";
  media_testing::QueueBlocker::Open();
  ASSERT_TRUE(DrainQueue(kRtcVideoMsgQueue));
  const std::vector<WirePacket> out = TakeWire();
  ASSERT_FALSE(out.empty());
  // 5000 was asked for and 600 goes out, so the cut applies on the posted path too.
  EXPECT_EQ(Summary(out.back().bytes).stTmmbr[0].uiBitrate, 600u);
}

TEST_F(AuxRecvTest, AZeroTmmbrSwitchesTheRemoteStreamOffAndANonZeroOneOnAgain) {
  LogCapture log;
  receiver->GetDownStream()->SetSsrcForTesting(kPeerTrackSsrc);
  // Logged once for each attempt to switch, whether off or on.
  const char* kSwitched = "err>OXE_V_Encoder_SetHighExtAttribute(OXE_V_ENCODER_STOP_SEND_RTCP)";
  // The second argument is 0 in this test, unlike the resend test, which passes 1.
  receiver->SendTMMBRPacket({kPeerTrackSsrc, 500}, 0);
  receiver->SendTMMBRPacket({kPeerTrackSsrc, 700}, 0);
  // The track has no decoder here, so each switch reports the engine's
  // refusal: the log counts the switches.
  EXPECT_EQ(log.Count(kSwitched), 0u) << "non-zero to non-zero switches nothing";
  receiver->SendTMMBRPacket({kPeerTrackSsrc, 0}, 0);
  EXPECT_EQ(log.Count(kSwitched), 1u) << "zero after non-zero switches receiving off";
  receiver->SendTMMBRPacket({kPeerTrackSsrc, 0}, 0);
  EXPECT_EQ(log.Count(kSwitched), 1u) << "zero after zero switches nothing";
  receiver->SendTMMBRPacket({kPeerTrackSsrc, 300}, 0);
  EXPECT_EQ(log.Count(kSwitched), 2u) << "non-zero after zero switches receiving on";
  TakeWire();
}

TEST_F(AuxRecvTest, AdjustingTheSendRateAppliesAChangeToTheUpStream) {
  LogCapture log;
  MediaTmmbrAdjustRequest request = {2, kTmmbrAdjustUnsentBufHigh, kTmmbrAdjustDown};
  uint32_t status = 0;
  EXPECT_EQ(sender->AdjustTmmbr(&request, &status), 0);
  // AdjustTmmbr only posts the change; the log line checked below appears once the queue has
  // handled it.
  ASSERT_TRUE(DrainQueue(kRtcVideoMsgQueue));
  EXPECT_EQ(sender->GetBandwidthControl()->CurrentTmmbr(), kTmmbrEmergency);
  EXPECT_TRUE(log.Contains("ProcessQARNMsg MEDIA_MSG_ASYN_DATA_UPDATE_UPSTREAM_TMMBR"))
      << "the changed rate goes to the up stream";
}

TEST_F(AuxRecvTest, RtcpBlocksGoToTheirOwnersOrAreDiscarded) {
  receiver->GetUpStream()->SetIdentityForTesting(0xA0A0A0A0, 1);
  receiver->GetDownStream()->SetSsrcForTesting(0xB0B0B0B0);
  // A receiver report with three blocks: 0x83 is version 2 with count 3, and length 19 stands for
  // (19 + 1) * 4 = 80 bytes, which is the 8 bytes here plus three blocks of 24.
  Bytes rr = {0x83, 201, 0, 19, 0x99, 0x99, 0x99, 0x99};
  // The up stream's SSRC, the down stream's, and one that belongs to neither, which the log prints
  // as 3233857728.
  for (uint32_t ssrc : {0xA0A0A0A0u, 0xB0B0B0B0u, 0xC0C0C0C0u}) {
    Bytes block(24, 0);
    block[0] = static_cast<uint8_t>(ssrc >> 24);
    block[1] = static_cast<uint8_t>(ssrc >> 16);
    block[2] = static_cast<uint8_t>(ssrc >> 8);
    block[3] = static_cast<uint8_t>(ssrc);
    rr.insert(rr.end(), block.begin(), block.end());
  }
  LogCapture log;
  receiver->RecvPacket(kRtcPktAuxRtcp, rr.data(), static_cast<uint32_t>(rr.size()));
  EXPECT_EQ(receiver->GetRtcpDiscardCount(), 1u) << "only the block about nobody is discarded";
  EXPECT_TRUE(log.Contains("DownStream ssrc(3233857728) not right"));
  // The header announces (40 + 1) * 4 = 164 bytes, but only 4 are there.
  const Bytes truncated = {0x80, 200, 0, 40};
  receiver->RecvPacket(kRtcPktAuxRtcp, truncated.data(), static_cast<uint32_t>(truncated.size()));
  EXPECT_EQ(receiver->GetRtcpDiscardCount(), 1u) << "a malformed compound routes nothing";
}

TEST_F(AuxRecvTest, ThePerPacketPathsAllocateNothingAfterWarmUp) {
  EnableSrtp();
  // The sender answers the TMMBR below, and that answer must not be stored on the wire.
  sender->SetStreamCallbacks(kSenderSession, nullptr, DropSilently);
  sender->GetUpStream()->SetIdentityForTesting(kSsrc, 3);
  receiver->GetDownStream()->SetSsrcForTesting(kSsrc);
  std::vector<Bytes> rtp;
  // Protected ahead of the measurement, since Protect itself allocates.
  for (uint16_t seq = 1; seq <= 40; ++seq) rtp.push_back(Protect(Rtp(kSsrc, seq, 900)));
  const Bytes tmmbr = Tmmbr({{kSsrc, 900}});
  // One report block about kSsrc, the track's SSRC. Length 7 stands for 32 bytes, and the resize
  // fills the block with zeros up to that size.
  Bytes rr = {0x81, 201, 0, 7, 0x99, 0x99, 0x99, 0x99, 0x0A, 0x0B, 0x0C, 0x0D};
  rr.resize(32, 0);
  // Warm-up: one packet of each kind goes through first, so that buffers and streams created on
  // first use are not counted.
  ReceiveRtp(rtp[0]);
  sender->RecvPacket(kRtcPktAuxRtcp, tmmbr.data(), static_cast<uint32_t>(tmmbr.size()));
  receiver->RecvPacket(kRtcPktAuxRtcp, rr.data(), static_cast<uint32_t>(rr.size()));
  size_t allocations = 0;
  {
    rtc_testing::AllocScope scope;
    for (size_t i = 1; i < rtp.size(); ++i) ReceiveRtp(rtp[i]);
    receiver->RecvPacket(kRtcPktAuxRtcp, rr.data(), static_cast<uint32_t>(rr.size()));
    // Read inside the scope, before the test macros below can add allocations of their own.
    allocations = scope.Count();
  }
  EXPECT_EQ(rtc_testing::AllocationsBesideCLibraries(allocations), 0u)
      << "received RTP and RTCP must not allocate after warm-up";
  // The warm-up packet and the 39 measured ones were all unprotected, so the measurement covers
  // the full receive path and not an early drop.
  EXPECT_EQ(Unprotected(), 40u);
}

}  // namespace
}  // namespace rtc_video_aux_recv_test
