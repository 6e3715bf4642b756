// The aux session's receive path inside a real session: received RTP and
// RTCP routed to recording slots and to the real up stream, the TMMBR
// exchange, the receive estimate turned into TMMBR requests with the
// weak-network audio deduction, and the drops of packets that must not be
// sent or handed on.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/dataconf/rtc_aux_srtp.h"
#include "media/dataconf/rtc_aux_upstream.h"
#include "media/dataconf/rtc_media_aux.h"
#include "media/dataconf/testing/aux_test_support.h"
#include "media/session/media_msg.h"
#include "media/session/oxe_video_table.h"
#include "media/session/rtc_media_interface.h"
#include "media/testing/media_test_support.h"
#include "support/thread/callback_slot.h"

namespace rtc_media_aux_recv_test {
namespace {

using aux_testing::AuxManagerTest;
using media_testing::DrainQueue;
using media_testing::LogCapture;

OXE_V_HANDLE const kEncoder = reinterpret_cast<OXE_V_HANDLE>(0x5A5A7789);
constexpr uint32_t kUpSsrc = 0x11223344;
constexpr uint32_t kShareSsrc = 0x0A0B0C0D;
constexpr uint32_t kOtherSsrc = 0x33333333;

struct Recorder {
  std::mutex lock;
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> sent;  // kind, bytes
  std::vector<std::pair<uint32_t, uint32_t>> messages;
};
Recorder& Rec() {
  static Recorder recorder;
  return recorder;
}
long SendPacket(uint32_t, uint32_t kind, const uint8_t* data, uint32_t length) {
  std::lock_guard<std::mutex> hold(Rec().lock);
  Rec().sent.push_back({kind, std::vector<uint8_t>(data, data + length)});
  return 0;
}
void MsgCallback(uint64_t, uint32_t msgId, void* value) {
  std::lock_guard<std::mutex> hold(Rec().lock);
  Rec().messages.emplace_back(msgId, *static_cast<uint32_t*>(value));
}
// Sent RTCP feedback packets of format `fmt` (TMMBR 3, TMMBN 4) with the
// rate of their first entry.
std::vector<uint32_t> SentFeedback(uint8_t fmt) {
  std::lock_guard<std::mutex> hold(Rec().lock);
  std::vector<uint32_t> rates;
  for (const auto& s : Rec().sent) {
    const std::vector<uint8_t>& b = s.second;
    if (s.first != kMediaAuxPacketRtcp || b.size() < 44 || b[24] != (0x80 | fmt) || b[25] != kRtcpTypeRTPFB) continue;
    const uint32_t word = (uint32_t{b[40]} << 24) | (uint32_t{b[41]} << 16) | (uint32_t{b[42]} << 8) | b[43];
    rates.push_back(RtcpTmmbrEntryKbps(word >> 26, (word >> 9) & 0x1FFFF));
  }
  return rates;
}

// A slot that records what the session hands it.
struct SlotLog {
  std::vector<std::vector<uint8_t>> rtcp;
  std::vector<std::vector<uint8_t>> rtp;
  std::vector<uint32_t> tmmbrs;
  uint32_t tmmbns = 0;
};
class RecordingSlot : public CRTCAuxDownStream {
 public:
  explicit RecordingSlot(CMediaAux* owner) : CRTCAuxDownStream(owner) {}
  static CRTCAuxDownStream* Make(CMediaAux* owner) { return new RecordingSlot(owner); }
  void Activate(uint32_t ssrc) { m_ssrc.store(ssrc); }
  int32_t RecvPacket(uint32_t isRtcp, const uint8_t* data, uint32_t length) override {
    (isRtcp != 0 ? log.rtcp : log.rtp).emplace_back(data, data + length);
    return 0;
  }
  void SendAssignedTmmbr(uint32_t tmmbr, uint32_t) override { log.tmmbrs.push_back(tmmbr); }
  void HandleTMMBNPacket(const RtcpTmmbrFeedback&) override { ++log.tmmbns; }
  SlotLog log;
};

std::vector<uint8_t> Rtp(uint32_t length, uint32_t ssrc) {
  std::vector<uint8_t> p(length, 0x5C);
  p[0] = 0x80;
  p[1] = 106;
  for (int i = 0; i < 4; ++i) p[8 + i] = static_cast<uint8_t>(ssrc >> (24 - 8 * i));
  return p;
}

void Put32(std::vector<uint8_t>* p, uint32_t value) {
  for (int i = 0; i < 4; ++i) p->push_back(static_cast<uint8_t>(value >> (24 - 8 * i)));
}

// A sender report of the share's SSRC with one report block per SSRC given.
std::vector<uint8_t> SenderReport(const std::vector<uint32_t>& about) {
  std::vector<uint8_t> p;
  const uint32_t words = 6 + 6 * static_cast<uint32_t>(about.size());
  p.push_back(static_cast<uint8_t>(0x80 | about.size()));
  p.push_back(kRtcpTypeSR);
  p.push_back(0);
  p.push_back(static_cast<uint8_t>(words));
  Put32(&p, kShareSsrc);
  for (int i = 0; i < 5; ++i) Put32(&p, 0x01010101u * (i + 1));
  for (uint32_t ssrc : about) {
    Put32(&p, ssrc);
    for (int i = 0; i < 5; ++i) Put32(&p, 0);
  }
  return p;
}

class MediaAuxRecvTest : public AuxManagerTest {
 protected:
  MediaAuxRecvTest() {
    {
      std::lock_guard<std::mutex> hold(Rec().lock);
      Rec().sent.clear();
      Rec().messages.clear();
    }
    engine_ = *OxeVideoDefaultEngine();
    engine_.Encoder_SetDataCallBack = [](OXE_V_HANDLE h, uint64_t, OXE_V_ENC_DATA_CALLBACK) -> int32_t {
      return h == kEncoder ? 0 : 0xF00001;
    };
    OxeVideoSetEngineForTesting(&engine_);
    MediaMsgProcs procs = {};
    procs.auxConf = CMediaAux::ProcessQARNMsg;
    CMediaMsg::SetMsgProcs(procs);
    EXPECT_EQ(g_MediaMsg.AuxInit(), 0);
    CMediaAux::SetFactoryForTesting(nullptr);
    CRTCAuxDownStream::SetFactoryForTesting(&RecordingSlot::Make);
    SetVideoTmmbrAudioDeducted(0);
    EXPECT_EQ(CMediaAux::CreateMediaObject(&id_), 0);
    session_ = CMediaAux::GetMediaObject(id_);
    slot0_ = static_cast<RecordingSlot*>(session_->Slot(0));
    slot1_ = static_cast<RecordingSlot*>(session_->Slot(1));
    session_->UpdateSendCb(&SendPacket);
  }
  ~MediaAuxRecvTest() override {
    session_->CloseUpStream();
    EXPECT_TRUE(DrainQueue(kAuxConfMsgQueue));
    slot0_->Activate(0);
    slot1_->Activate(0);
    session_->DecRef();
    CMediaAux::DeleteMediaObject(id_);
    CRTCAuxDownStream::SetFactoryForTesting(nullptr);
    CMediaAux::SetAudioBitrateSourceForTesting(nullptr);
    g_MediaMsg.AuxUnInit();
    CMediaMsg::SetMsgProcs(MediaMsgProcs{});
    OxeVideoSetEngineForTesting(nullptr);
  }
  void OpenUpStream() {
    AuxUpStreamParams params{};
    params.startBandwidth = 1000;
    params.maxBandwidth = 2000;
    params.encoderHandle = reinterpret_cast<uintptr_t>(kEncoder);
    params.payloadType = 106;
    params.sessionId = 55;
    params.msgCallback = &MsgCallback;
    params.ssrc = kUpSsrc;
    EXPECT_EQ(session_->OpenUpStream(&params), 0);
    ASSERT_TRUE(DrainQueue(kAuxConfMsgQueue));
    ASSERT_TRUE(session_->UpStream()->IsOpen());
    ASSERT_EQ(session_->UpStream()->Ssrc(), kUpSsrc);
  }
  int32_t Recv(uint32_t kind, const std::vector<uint8_t>& bytes) {
    return session_->AuxRecvPacket(kind, bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
  }
  // The per-SSRC compounds the split makes of `packet`.
  std::vector<RtcpSingleStreamPkt> Split(const std::vector<uint8_t>& packet) {
    std::vector<RtcpSingleStreamPkt> blocks(kMediaAuxRtcpBlocks);
    std::vector<uint8_t> work(sizeof(RtcpBlockData));
    RtcpTmmbrFeedback tmmbr{};
    uint8_t count = 0;
    EXPECT_EQ(OXE_ParseRtcpToSingleStreamForEC61(packet.data(), static_cast<uint32_t>(packet.size()), blocks.data(),
                                                 &count, kMediaAuxRtcpBlocks, &tmmbr,
                                                 reinterpret_cast<RtcpBlockData*>(work.data()), nullptr),
              0);
    blocks.resize(count);
    return blocks;
  }

  OxeVideoEngineApi engine_{};
  uint32_t id_ = 0;
  CMediaAux* session_ = nullptr;
  RecordingSlot* slot0_ = nullptr;
  RecordingSlot* slot1_ = nullptr;
};

MEDIA_SRTP_PARAMS Suite1Keys() {
  MEDIA_SRTP_PARAMS keys{};
  for (MEDIA_SRTP_DIR_PARAMS* dir : {&keys.stSend, &keys.stRecv}) {
    dir->iCryptoSuiteType = 1;
    dir->ulSrtpKeyLen = 30;
    for (uint32_t i = 0; i < 30; ++i) dir->acSrtpKey[i] = static_cast<uint8_t>(i * 5 + 3);
  }
  return keys;
}

std::vector<uint8_t> Bytes(const RtcpSingleStreamPkt& block) {
  return std::vector<uint8_t>(block.aucData, block.aucData + block.usLen);
}

TEST_F(MediaAuxRecvTest, RtpIsRoutedBySsrcAndDroppedWhenItBelongsToNoShare) {
  slot0_->Activate(kShareSsrc);
  struct Case {
    const char* name;
    std::vector<uint8_t> packet;
    int32_t result;
    size_t reached;  // packets slot 0 holds afterwards
  } const cases[] = {
      {"12 bytes: too short to act on", Rtp(12, kShareSsrc), 0, 0},
      {"13 bytes of the share", Rtp(13, kShareSsrc), 0, 1},
      {"1,500 bytes of the share", Rtp(1500, kShareSsrc), 0, 2},
      {"1,501 bytes: beyond the receive buffer", Rtp(1501, kShareSsrc), -1, 2},
      {"SSRC of no share", Rtp(100, kOtherSsrc), -1, 2},
      {"SSRC 0 would match the free slot", Rtp(100, 0), -1, 2},
      {"unknown kind", Rtp(100, kShareSsrc), -1, 2},
  };
  for (const Case& c : cases) {
    const uint32_t kind = std::string(c.name) == "unknown kind" ? 6 : kMediaAuxPacketRtp;
    EXPECT_EQ(Recv(kind, c.packet), c.result) << c.name;
    EXPECT_EQ(slot0_->log.rtp.size(), c.reached) << c.name;
  }
  EXPECT_TRUE(slot1_->log.rtp.empty()) << "the free slot never takes a packet";
  EXPECT_EQ(slot0_->log.rtp[1], Rtp(1500, kShareSsrc)) << "handed over unchanged";
  EXPECT_EQ(session_->RecvDropped(), 3u);
}

TEST_F(MediaAuxRecvTest, RtcpIsSplitBetweenTheUpStreamAndTheActiveSlots) {
  OpenUpStream();
  slot0_->Activate(kShareSsrc);
  slot1_->Activate(kShareSsrc + 1);

  // One report block, about the up stream: the whole SR to every slot, the
  // block to the up stream only.
  const std::vector<uint8_t> one = SenderReport({kUpSsrc});
  const auto oneBlocks = Split(one);
  EXPECT_EQ(Recv(kMediaAuxPacketRtcp, one), 0);
  ASSERT_FALSE(slot0_->log.rtcp.empty());
  EXPECT_EQ(slot0_->log.rtcp[0], one);
  size_t forSlots = 0;
  for (const auto& block : oneBlocks) forSlots += block.uiSsrc == kUpSsrc ? 0 : 1;
  EXPECT_EQ(slot0_->log.rtcp.size(), 1 + forSlots);
  EXPECT_EQ(slot1_->log.rtcp, slot0_->log.rtcp) << "both active slots get the same";
  const uint32_t upBefore = session_->UpStream()->RtcpInCount();
  EXPECT_EQ(upBefore, 1u) << "the up stream's block";

  // Two report blocks: block 0 first instead of the whole SR.
  slot0_->log.rtcp.clear();
  const std::vector<uint8_t> two = SenderReport({kUpSsrc, kOtherSsrc});
  const auto twoBlocks = Split(two);
  ASSERT_GE(twoBlocks.size(), 2u);
  EXPECT_EQ(Recv(kMediaAuxPacketRtcp, two), 0);
  ASSERT_FALSE(slot0_->log.rtcp.empty());
  EXPECT_EQ(slot0_->log.rtcp[0], Bytes(twoBlocks[0]));
  std::vector<std::vector<uint8_t>> expected{Bytes(twoBlocks[0])};
  for (const auto& block : twoBlocks) {
    if (block.uiSsrc != kUpSsrc) expected.push_back(Bytes(block));
  }
  EXPECT_EQ(slot0_->log.rtcp, expected) << "the other SSRC's block goes to every slot";
  EXPECT_EQ(session_->UpStream()->RtcpInCount(), upBefore + 1);

  // 12 bytes are processed (an SR goes whole to the slots), 11 ignored.
  slot0_->log.rtcp.clear();
  const std::vector<uint8_t> shortSr = {0x80, kRtcpTypeSR, 0, 2, 0x0A, 0x0B, 0x0C, 0x0D, 0, 0, 0, 0};
  EXPECT_EQ(Recv(kMediaAuxPacketRtcp, std::vector<uint8_t>(shortSr.begin(), shortSr.end() - 1)), 0);
  EXPECT_TRUE(slot0_->log.rtcp.empty());
  EXPECT_EQ(Recv(kMediaAuxPacketRtcp, shortSr), 0);
  ASSERT_FALSE(slot0_->log.rtcp.empty());
  EXPECT_EQ(slot0_->log.rtcp[0], shortSr);
}

TEST_F(MediaAuxRecvTest, TmmbrRequestIsAnsweredAndCapsTheUpStream) {
  OpenUpStream();
  slot0_->Activate(kShareSsrc);
  uint8_t packet[kRtcpTmmbrPacketMaxLen];
  uint32_t length = 0;
  const RtcpTmmbrItem request{kUpSsrc, 800};
  ASSERT_EQ(OXE_BuildTMMBRPacket(kShareSsrc, &request, 1, packet, &length), 0);
  EXPECT_EQ(Recv(kMediaAuxPacketRtcp, std::vector<uint8_t>(packet, packet + length)), 0);
  ASSERT_TRUE(DrainQueue(kAuxConfMsgQueue));
  EXPECT_EQ(SentFeedback(kRtcpFmtTmmbn), std::vector<uint32_t>{800}) << "one TMMBN for 800";
  std::vector<uint32_t> applied;
  {
    std::lock_guard<std::mutex> hold(Rec().lock);
    for (const auto& m : Rec().messages) {
      if (m.first == 102) applied.push_back(m.second);
    }
  }
  EXPECT_EQ(applied, std::vector<uint32_t>{800}) << "one SetUpStreamTmmbr(800) through the queue";
  EXPECT_EQ(slot0_->log.tmmbns, 0u) << "a request is not a notification";

  const RtcpTmmbrItem answer{kShareSsrc, 600};
  ASSERT_EQ(OXE_BuildTMMBNPacket(kOtherSsrc, &answer, 1, packet, &length), 0);
  EXPECT_EQ(Recv(kMediaAuxPacketRtcp, std::vector<uint8_t>(packet, packet + length)), 0);
  EXPECT_EQ(slot0_->log.tmmbns, 1u) << "a TMMBN reaches the active slot";
  EXPECT_EQ(slot1_->log.tmmbns, 0u);
}

uint32_t g_audioKbps = 0;
uint32_t Audio() { return g_audioKbps; }

TEST_F(MediaAuxRecvTest, LocalTmmbrDeductsAudioOnlyOnAWeakNetworkThatGotWorse) {
  LogCapture log;
  CMediaAux::SetAudioBitrateSourceForTesting(Audio);
  slot0_->Activate(kShareSsrc);
  BweChangeInfo weak;
  weak.netState = 2;
  weak.maxBw = 2000;
  BweChangeInfo mild = weak;
  mild.netState = 1;
  BweChangeInfo lowMax = weak;
  lowMax.maxBw = 400;
  struct Case {
    const char* name;
    const BweChangeInfo* state;
    uint32_t audio;
    int32_t noDeduction;
    uint32_t asked;
  } const cases[] = {
      {"weak, audio 64", &weak, 64, 0, 1136},
      {"weak, audio 1000: 1256 not below 1200", &weak, 1000, 0, 1200},
      {"state 1", &mild, 64, 0, 1200},
      {"maximum 400: 1200 not below 320", &lowMax, 64, 0, 1200},
      {"deduction off", &weak, 64, 1, 1200},
  };
  for (const Case& c : cases) {
    g_audioKbps = c.audio;
    session_->SetNoAudioDeductionForTesting(c.noDeduction);
    session_->ReportLocalTmmbr(&weak, 1500);  // the previous report
    slot0_->log.tmmbrs.clear();
    session_->ReportLocalTmmbr(c.state, 1200);
    EXPECT_EQ(slot0_->log.tmmbrs, std::vector<uint32_t>{c.asked}) << c.name;
    EXPECT_EQ(session_->LastTmmbr(), 1200u) << c.name << ": the undeducted value is stored";
  }
  session_->SetNoAudioDeductionForTesting(0);
  session_->ReportLocalTmmbr(&weak, 1500);
  slot0_->log.tmmbrs.clear();
  session_->ReportLocalTmmbr(nullptr, 1200);
  EXPECT_EQ(slot0_->log.tmmbrs, std::vector<uint32_t>{1200});
  EXPECT_EQ(log.Count("recvNetState == nullptr!"), 1u);
  EXPECT_TRUE(slot1_->log.tmmbrs.empty()) << "only active slots are asked";
  // Every report also went to the conference's tracking (kind 2, 28 bytes).
  size_t tracks = 0;
  for (const aux_testing::AuxEvent& e : events_.Events()) {
    if (e.subCode != kAuxSubCommonTrack) continue;
    void* data = e.At<void*>(8);
    if (e.At<int32_t>(0) == 2 && data != nullptr) {
      uint8_t record[28];
      memcpy(record, data, sizeof(record));
      uint16_t kind = 0;
      memcpy(&kind, record, 2);
      EXPECT_EQ(kind, 2u);
      ++tracks;
    }
    free(data);
  }
  events_.Clear();
  EXPECT_EQ(tracks, 12u);
}

TEST_F(MediaAuxRecvTest, RtcpThatCannotLeaveProtectedOrWholeIsDroppedAndCounted) {
  std::vector<uint8_t> big(2001, 0);
  big[0] = 0x80;
  big[1] = kRtcpTypeRR;
  EXPECT_FALSE(session_->AuxRtcpSendProc(big.data(), static_cast<uint32_t>(big.size())));
  EXPECT_EQ(session_->RtcpSendDropped(), 1u) << "too long: not sent from the caller's buffer";

  const MEDIA_SRTP_PARAMS keys = Suite1Keys();
  session_->ConfigSrtpInfo(1, &keys);
  std::vector<uint8_t> nearly(1995, 0);
  nearly[0] = 0x80;
  nearly[1] = kRtcpTypeRR;
  EXPECT_FALSE(session_->AuxRtcpSendProc(nearly.data(), static_cast<uint32_t>(nearly.size())));
  EXPECT_EQ(session_->RtcpSendDropped(), 2u) << "protection failed: not sent as left";
  std::lock_guard<std::mutex> hold(Rec().lock);
  for (const auto& s : Rec().sent) EXPECT_LT(s.second.size(), 1995u) << "neither left";
}

TEST_F(MediaAuxRecvTest, PacketsThatFailUnprotectionAreDropped) {
  slot0_->Activate(kShareSsrc);
  const MEDIA_SRTP_PARAMS keys = Suite1Keys();
  session_->ConfigSrtpInfo(1, &keys);
  EXPECT_EQ(Recv(kMediaAuxPacketRtp, Rtp(200, kShareSsrc)), -1) << "no valid tag";
  EXPECT_EQ(Recv(kMediaAuxPacketRtcp, SenderReport({kUpSsrc})), -1);
  EXPECT_TRUE(slot0_->log.rtp.empty());
  EXPECT_TRUE(slot0_->log.rtcp.empty());
  EXPECT_EQ(session_->RecvDropped(), 2u);
}

// The session's receiver reports go out by the application's send function
// on its receive connection's own thread, where no delivery holds the
// session. The application may end the session from there (leaving the
// share ends it); the destruction then must not run inside the send: it
// would delete the connection whose thread the call returns to.
struct Ending {
  uint32_t id = 0;
  std::atomic<uint32_t> destroyed{0};
  std::atomic<uint32_t> destroyedInsideCallOut{0};
};
Ending& TheEnding() {
  static Ending ending;
  return ending;
}
class CountedAux : public CMediaAux {
 public:
  explicit CountedAux(uint32_t id) : CMediaAux(id) {}
  ~CountedAux() override {
    TheEnding().destroyed.fetch_add(1);
    if (rtc_thread::InsideCallOut()) TheEnding().destroyedInsideCallOut.fetch_add(1);
  }
  static CMediaAux* Make(uint32_t id) { return new CountedAux(id); }
};
long DeletingSend(uint32_t, uint32_t, const uint8_t*, uint32_t) {
  CMediaAux::DeleteMediaObject(TheEnding().id);
  return 0;
}

TEST_F(MediaAuxRecvTest, ASessionEndedInsideItsReceiverReportSendIsDestroyedOutsideTheSend) {
  // With the queue down the session waits for the conference's next
  // initialisation.
  for (bool queueUp : {true, false}) {
    SCOPED_TRACE(queueUp ? "queue up" : "queue down");
    CMediaAux::SetFactoryForTesting(&CountedAux::Make);
    uint32_t id = 0;
    ASSERT_EQ(CMediaAux::CreateMediaObject(&id), 0);
    CMediaAux::SetFactoryForTesting(nullptr);
    CMediaAux* session = CMediaAux::GetMediaObject(id);
    ASSERT_NE(session, nullptr);
    TheEnding().id = id;
    TheEnding().destroyed.store(0);
    TheEnding().destroyedInsideCallOut.store(0);
    session->UpdateSendCb(&DeletingSend);
    // From here only the registry holds the session.
    session->DecRef();
    if (!queueUp) {
      ASSERT_EQ(MEDIA_AuxConf_UnInit(), 0);
    }
    std::thread connection([session] {
      const uint8_t rr[8] = {0x80, kRtcpTypeRR, 0, 1, 0, 0, 0, 1};
      session->DataRtcpSendProc(0, 0, 1, rr, sizeof(rr), 0);
    });
    connection.join();
    if (queueUp) {
      ASSERT_TRUE(DrainQueue(kAuxConfMsgQueue));
    } else {
      EXPECT_EQ(TheEnding().destroyed.load(), 0u) << "destroyed with no queue to go to";
      ASSERT_EQ(MEDIA_AuxConf_Init(nullptr), 0);
    }
    EXPECT_EQ(CMediaAux::GetMediaObject(id), nullptr);
    EXPECT_EQ(TheEnding().destroyed.load(), 1u) << "the session was not destroyed";
    EXPECT_EQ(TheEnding().destroyedInsideCallOut.load(), 0u) << "destroyed inside the send function";
  }
}

}  // namespace
}  // namespace rtc_media_aux_recv_test
