/*
 * Exercises a channel's transport record in both directions on a running engine: encoded frames
 * going out through a registered callback, and received packet records being copied into the
 * channel's receive pool. The fixture brings the engine up with one channel, and the tests mix the
 * public call that registers the callback with direct calls on that channel's transport. Send
 * tests look at what the callback gathered, while receive tests start from one well-formed record,
 * vary it and watch the pool's free and data counts. Log lines are counted where a message is
 * meant to appear a fixed number of times.
 */
#include "audio_engine/engine/oxe_transport.h"

#include <stddef.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio_engine/engine/oxe_engine_links.h"
#include "audio_engine/engine/oxe_engine_run.h"
#include "audio_engine/engine/oxe_voice_engine.h"
#include "audio_engine/engine/oxe_voice_engine_internal.h"
#include "audio_engine/testing/oxe_test_support.h"
#include "audio_engine/utility/oxe_log.h"

namespace {

using oxe_test::CountOf;
using oxe_test::ReadFile;

// The address of this object is itself the user pointer, so storing it on each call lets a test
// prove that the registered pointer came back unchanged. Both vectors grow by one per call and
// stay aligned by index.
struct Received {
  std::vector<void*> users;
  std::vector<uint32_t> timestamps;
};

// The user pointer is cast without a check, so it must be a live Received for as long as frames
// can be sent. Only the timestamp is taken out, so the frame need not outlive the call.
int32_t RecordSend(void* user, OXE_EncodedFrame* frame) {
  Received* received = static_cast<Received*>(user);
  received->users.push_back(user);
  received->timestamps.push_back(frame->uiMediaTimeStamp);
  return 0;
}

// An initialised engine (logging into a temporary directory) whose channels
// get real transport records; channel 0 exists.
class OxeTransportTest : public ::testing::Test {
 protected:
  // The directory variable, clock and links are all in place before OXE_Init, so the engine starts
  // on them. The assertions are fatal because each step feeds the next: the id selects the
  // channel, and the channel yields the transport.
  void SetUp() override {
    tmpdir_.Point(dir_.path());
    clock_.Install();
    // The default table is copied into a fixture member that lives until TearDown has passed
    // nullptr, so the address stays valid for the whole test.
    links_ = *OXE_EngineLinks_Default();
    OXE_EngineLinks_Set(&links_);
    OXE_Log_Enable(1);
    OXE_InitParams params;
    memset(&params, 0, sizeof(params));
    params.iParaNum = 2;
    // The memset zeroed the array and at most size minus one bytes are written, so the path stays
    // terminated even when it is cut.
    strncpy(params.acLogPath, dir_.path().c_str(), sizeof(params.acLogPath) - 1);
    ASSERT_EQ(OXE_Init(&params), 0);
    ASSERT_EQ(OXE_CreateChannel(&id_), 0);
    ASSERT_EQ(OXE_EngineRun_GetChannel(&channel_, id_), 0);
    transport_ = static_cast<OXE_Transport*>(channel_->pTransport);
    ASSERT_NE(transport_, nullptr);
  }
  // The engine goes down first, while the links, clock and directory it was started with are still
  // in place. A test may already have called OXE_Terminate itself; the extra call then does no
  // harm.
  void TearDown() override {
    OXE_Terminate();
    OXE_Log_Enable(0);
    OXE_EngineLinks_Set(nullptr);
    oxe_test::FakeClock::Uninstall();
    tmpdir_.Restore();
  }
  // The whole file is read on each call, so counts add up over a test and a later count includes
  // the earlier lines.
  std::string Log() const { return ReadFile(dir_.File("OXE_MediaEngine.txt")); }
  OXE_EncodedFrame Frame(uint32_t timestamp) {
    OXE_EncodedFrame frame;
    memset(&frame, 0, sizeof(frame));
    frame.uiMediaTimeStamp = timestamp;
    return frame;
  }

  oxe_test::TempDir dir_;
  oxe_test::TmpDirVariable tmpdir_;
  oxe_test::FakeClock clock_;
  OXE_EngineLinks links_;
  uint32_t id_ = 0;
  // Both pointers belong to the engine and must not be used once OXE_Terminate has deleted the
  // channel.
  OXE_Channel* channel_ = nullptr;
  OXE_Transport* transport_ = nullptr;
};

// The new record only borrows channel 0's pool. Its number 7 is simply stored, as no channel 7
// exists. A fresh record has no callback, and freeing null must be accepted.
TEST_F(OxeTransportTest, CreateNeedsAnOutPointerAndAPool) {
  OXE_Transport* transport = nullptr;
  EXPECT_EQ(oxe_engine::OXE_Transport_Create(&transport, 1, nullptr), OXE_TRANSPORT_ERR_INVALID);
  EXPECT_EQ(oxe_engine::OXE_Transport_Create(nullptr, 1, channel_->pstRecvPool),
            OXE_TRANSPORT_ERR_INVALID);
  ASSERT_EQ(oxe_engine::OXE_Transport_Create(&transport, 7, channel_->pstRecvPool), 0);
  EXPECT_EQ(transport->uiChannel, 7u);
  EXPECT_EQ(transport->pSendEXProc.load(), nullptr);
  oxe_engine::OXE_Transport_Free(transport);
  oxe_engine::OXE_Transport_Free(nullptr);
}

// Nothing is registered here, so a start still succeeds and leaves a note, while each frame is
// refused. Three refusals give three log lines: this message is not thinned out the way the
// full-pool one is.
TEST_F(OxeTransportTest, PacketsWithoutCallbackAreRefusedAndLogged) {
  EXPECT_EQ(oxe_engine::OXE_Transport_StartSend(transport_), 0) << "a receive-only channel";
  EXPECT_EQ(CountOf(Log(), "no pSendEXProc, maybe downStream!"), 1u);
  OXE_EncodedFrame frame = Frame(0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(oxe_engine::OXE_Transport_DataSend(transport_, &frame), OXE_TRANSPORT_ERR_INVALID);
  }
  EXPECT_EQ(CountOf(Log(), "pSendEXProc is NULL"), 3u);
  EXPECT_EQ(oxe_engine::OXE_Transport_DataSend(nullptr, &frame), OXE_TRANSPORT_ERR_INVALID);
  EXPECT_EQ(oxe_engine::OXE_Transport_StartSend(nullptr), OXE_TRANSPORT_ERR_INVALID);
  EXPECT_EQ(oxe_engine::OXE_Transport_SetSendTransport(nullptr, RecordSend, nullptr),
            OXE_TRANSPORT_ERR_INVALID);
}

// Two starts of three frames each give six callbacks but only two log lines of each wording, one
// per start.
TEST_F(OxeTransportTest, OnlyTheFirstPacketOfEachStartIsLogged) {
  Received received;
  ASSERT_EQ(OXE_SetSendTransport(static_cast<int32_t>(id_), RecordSend, &received), 0);
  for (int start = 0; start < 2; ++start) {
    // These two calls together make up one start; after them the next frame is logged once more.
    oxe_engine::OXE_Transport_SetRTPSending(transport_);
    ASSERT_EQ(oxe_engine::OXE_Transport_StartSend(transport_), 0);
    for (uint32_t i = 0; i < 3; ++i) {
      OXE_EncodedFrame frame = Frame(i * 320);
      ASSERT_EQ(oxe_engine::OXE_Transport_DataSend(transport_, &frame), 0);
    }
  }
  EXPECT_EQ(received.users, std::vector<void*>(6, &received));
  EXPECT_EQ(received.timestamps, (std::vector<uint32_t>{0, 320, 640, 0, 320, 640}));
  std::string log = Log();
  EXPECT_EQ(CountOf(log, "rtp packet send up 0."), 2u);
  EXPECT_EQ(CountOf(log, "[channel 0]rtp packet send up 1."), 2u);
}

// The public call reports a refusal as -1 and leaves the reason in the last error, unlike the
// transport functions, which return their code directly.
TEST_F(OxeTransportTest, SetSendTransportChecksStateChannelAndSending) {
  Received received;
  // Valid ids end at 17, so 18 is the first one above the range. Slot 5 is within it but was never
  // created, since the fixture made only channel 0.
  struct Case {
    const char* what;
    int32_t channel;
    OXE_SendEXProc proc;
    int32_t lastError;
  } cases[] = {
      {"null callback", 0, nullptr, OXE_ERR_INVALPARAM},
      {"negative channel", -1, RecordSend, OXE_ERR_INVALCHANNELID},
      {"channel above 17", 18, RecordSend, OXE_ERR_INVALCHANNELID},
      {"empty slot", 5, RecordSend, OXE_ERR_INVALCHANNELID},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OXE_SetSendTransport(c.channel, c.proc, &received), -1) << c.what;
    EXPECT_EQ(OXE_Engine_GetLastError(), c.lastError) << c.what;
  }
  // The state word is set by hand to stand for a sending channel, with no real sender started. It
  // has to go back to 0 before the accepted call below.
  channel_->uiSendState.store(1);
  EXPECT_EQ(OXE_SetSendTransport(0, RecordSend, &received), -1);
  EXPECT_EQ(OXE_Engine_GetLastError(), OXE_ERR_STATE);
  EXPECT_EQ(CountOf(Log(), "OXE_SetSendTransport---Channelsend start  already!"), 1u);
  EXPECT_EQ(transport_->pSendEXProc.load(), nullptr) << "not replaced under a running sender";
  channel_->uiSendState.store(0);
  EXPECT_EQ(OXE_SetSendTransport(0, RecordSend, &received), 0);
  // Success also clears the error left by the refusal above.
  EXPECT_EQ(OXE_Engine_GetLastError(), 0);
  EXPECT_EQ(transport_->pSendEXProc.load(), &RecordSend);
  EXPECT_EQ(transport_->pUser.load(), &received);

  // From here on the fixture's channel and transport pointers are not touched again.
  OXE_Terminate();
  EXPECT_EQ(OXE_SetSendTransport(0, RecordSend, &received), -1);
  EXPECT_EQ(OXE_Engine_GetLastError(), OXE_ERR_UNINITIALIZE);
}

// ---- received packet records ----

// A received RTP packet as the media layer hands it over: 12-byte header,
// one extension word, payload after it.
struct RecordBuilder {
  // The call under test takes raw bytes, so the record lives in a byte buffer. Its pointers aim
  // into that same buffer, so a copied builder would still point at the bytes of the one it was
  // copied from; build a new one instead.
  std::vector<uint8_t> bytes = std::vector<uint8_t>(sizeof(OXE_Packet), 0);
  OXE_Packet* record() { return reinterpret_cast<OXE_Packet*>(bytes.data()); }
  RecordBuilder() {
    OXE_Packet* p = record();
    // The 100 bytes are used up exactly: 12 of RTP header, 4 of extension header, one 4-byte
    // extension word at 16, then the payload from 20, and 20 + 80 = 100.
    p->uiDataLen = 100;
    for (uint32_t i = 0; i < p->uiDataLen; ++i) {
      // Each byte holds its own index, so a shifted or partial copy shows up in the memcmp.
      p->aucData[i] = static_cast<uint8_t>(i);
    }
    p->ucExtension = 1;
    p->usExtLen = 1;
    p->pucExtData = p->aucData + 16;
    p->pucPayload = p->aucData + 20;
    p->uiPayloadLen = 80;
    p->ucCsrcCount = 0;
    p->usSeqNum = 77;
    p->uiTimeStamp = 123456;
    p->iTotalDelay = 99;
    p->aucReserved3[0] = 0xAB;
    p->aucReserved3[4] = 0xCD;  // beyond the copied part
    p->uiArrivalTime = 4242;
  }
};

// The source pointers aim into the builder's buffer, so the copy has to carry over the offsets 16
// and 20 into its own aucData. Keeping the raw pointers would leave them dangling once the builder
// is gone.
TEST_F(OxeTransportTest, ReceivedRecordIsCopiedAndRebased) {
  OXE_PacketPool* pool = channel_->pstRecvPool;
  const int32_t freeBefore = OXE_PacketPool_GetFreeCount(pool);
  for (int32_t rtcp : {0, 1}) {
    RecordBuilder builder;
    ASSERT_EQ(oxe_engine::OXE_Transport_DataRecvEX(transport_, builder.bytes.data(),
                                                   OXE_PACKET_RECORD_SIZE, rtcp),
              0);
    OXE_Packet* packet = nullptr;
    ASSERT_EQ(OXE_PacketPool_GetPack(pool, &packet), 0);
    EXPECT_EQ(packet->pucPayload, packet->aucData + 20) << "points into the engine's own packet";
    EXPECT_EQ(packet->pucExtData, packet->aucData + 16);
    EXPECT_EQ(packet->uiPayloadLen, 80u);
    EXPECT_EQ(memcmp(packet->aucData, builder.record()->aucData, 100), 0);
    EXPECT_EQ(packet->usSeqNum, 77);
    EXPECT_EQ(packet->uiTimeStamp, 123456u);
    EXPECT_EQ(packet->iTotalDelay, 99);
    EXPECT_EQ(packet->aucReserved3[0], 0xAB);
    EXPECT_NE(packet->aucReserved3[4], 0xCD) << "only the first 4 reserved bytes are taken";
    EXPECT_EQ(packet->uiArrivalTime, 4242u);
    EXPECT_EQ(packet->enPackType, rtcp != 0 ? 1u : 0u);
    EXPECT_EQ(packet->pstOwner, pool);
    // Each round gives its packet back, or the free count below would end two short.
    OXE_PacketPool_ReleasePack(packet);
  }
  EXPECT_EQ(OXE_PacketPool_GetFreeCount(pool), freeBefore);
}

// After every refusal the pool must show its old free count and no queued data, so an error path
// that kept a packet would fail here.
TEST_F(OxeTransportTest, MalformedRecordsAreRefusedAndThePacketReturned) {
  // Some figures behind the cases: a payload at 20 with 81 bytes ends at 101, past 100. An
  // extension at 16 with 22 words ends at 16 + 88 = 104, while 21 words would just fit. Adding 20
  // to 0xFFFFFFF0 wraps round to 4 in 32 bits, so a bound checked with such a sum would let it
  // through.
  struct Case {
    const char* what;
    uint32_t size;
    void (*edit)(OXE_Packet*);
  } cases[] = {
      {"one byte short", OXE_PACKET_RECORD_SIZE - 1, [](OXE_Packet*) {}},
      {"data length beyond the data area", OXE_PACKET_RECORD_SIZE,
       [](OXE_Packet* p) { p->uiDataLen = 2001; }},
      {"payload runs past the data", OXE_PACKET_RECORD_SIZE,
       [](OXE_Packet* p) { p->uiPayloadLen = 81; }},
      {"payload starts past the data", OXE_PACKET_RECORD_SIZE,
       [](OXE_Packet* p) { p->pucPayload = p->aucData + 101; p->uiPayloadLen = 0; }},
      {"payload before the data", OXE_PACKET_RECORD_SIZE,
       [](OXE_Packet* p) {
         // Formed from the address: pointer arithmetic outside the array is undefined.
         p->pucPayload = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(p->aucData) - 4);
       }},
      {"payload pointer elsewhere", OXE_PACKET_RECORD_SIZE,
       [](OXE_Packet* p) { p->pucPayload = reinterpret_cast<uint8_t*>(0x10); }},
      {"payload length without payload", OXE_PACKET_RECORD_SIZE,
       [](OXE_Packet* p) { p->pucPayload = nullptr; }},
      {"huge payload length", OXE_PACKET_RECORD_SIZE,
       [](OXE_Packet* p) { p->uiPayloadLen = 0xFFFFFFF0u; }},
      {"extension runs past the data", OXE_PACKET_RECORD_SIZE,
       [](OXE_Packet* p) { p->usExtLen = 22; }},
      {"extension outside the data", OXE_PACKET_RECORD_SIZE,
       [](OXE_Packet* p) { p->pucExtData = p->aucData + 4000; }},
      {"extension length without data", OXE_PACKET_RECORD_SIZE,
       [](OXE_Packet* p) { p->pucExtData = nullptr; }},
      {"16 CSRCs", OXE_PACKET_RECORD_SIZE, [](OXE_Packet* p) { p->ucCsrcCount = 16; }},
  };
  OXE_PacketPool* pool = channel_->pstRecvPool;
  const int32_t freeBefore = OXE_PacketPool_GetFreeCount(pool);
  for (const Case& c : cases) {
    // A fresh record per case keeps one edit from carrying over into the next.
    RecordBuilder builder;
    c.edit(builder.record());
    EXPECT_EQ(oxe_engine::OXE_Transport_DataRecvEX(transport_, builder.bytes.data(), c.size, 0),
              OXE_TRANSPORT_ERR_INVALID)
        << c.what;
    EXPECT_EQ(OXE_PacketPool_GetFreeCount(pool), freeBefore) << c.what;
    EXPECT_EQ(OXE_PacketPool_GetDataCount(pool), 0) << c.what;
  }
  EXPECT_EQ(oxe_engine::OXE_Transport_DataRecvEX(transport_, nullptr, OXE_PACKET_RECORD_SIZE, 0),
            OXE_TRANSPORT_ERR_INVALID);
  EXPECT_EQ(OXE_PacketPool_GetFreeCount(pool), freeBefore);
  // Twelve cases plus the null record make 13 lines.
  EXPECT_EQ(CountOf(Log(), "INVALID PARAM in OXE_EngineRun_DataRecvEX"),
            sizeof(cases) / sizeof(cases[0]) + 1);

  // The edges themselves are fine: a payload ending exactly at the data end,
  // no extension, 15 CSRCs, an empty packet.
  RecordBuilder edge;
  // Pointer and length are cleared together, because a length without its pointer is one of the
  // refused cases. The empty record below does the same for its payload.
  edge.record()->pucExtData = nullptr;
  edge.record()->usExtLen = 0;
  // The CSRC count field of an RTP header is four bits wide, so 15 is the largest value it can
  // carry.
  edge.record()->ucCsrcCount = 15;
  ASSERT_EQ(oxe_engine::OXE_Transport_DataRecvEX(transport_, edge.bytes.data(),
                                                 OXE_PACKET_RECORD_SIZE, 0),
            0);
  RecordBuilder empty;
  empty.record()->uiDataLen = 0;
  empty.record()->pucPayload = nullptr;
  empty.record()->uiPayloadLen = 0;
  empty.record()->pucExtData = nullptr;
  empty.record()->usExtLen = 0;
  ASSERT_EQ(oxe_engine::OXE_Transport_DataRecvEX(transport_, empty.bytes.data(),
                                                 OXE_PACKET_RECORD_SIZE, 1),
            0);
  EXPECT_EQ(OXE_PacketPool_GetDataCount(pool), 2);
}

// 501 is the smallest number of failures that reaches a third log line, as 1 + 250 + 250 = 501.
TEST_F(OxeTransportTest, FullReceivePoolLogsTheFirstAndEvery250thFailure) {
  OXE_PacketPool* pool = channel_->pstRecvPool;
  RecordBuilder builder;
  for (int i = 0; i < OXE_RECV_POOL_PACKETS; ++i) {
    ASSERT_EQ(oxe_engine::OXE_Transport_DataRecvEX(transport_, builder.bytes.data(),
                                                   OXE_PACKET_RECORD_SIZE, 0),
              0);
  }
  EXPECT_EQ(OXE_PacketPool_GetFreeCount(pool), 0);
  for (int i = 0; i < 501; ++i) {
    ASSERT_EQ(oxe_engine::OXE_Transport_DataRecvEX(transport_, builder.bytes.data(),
                                                   OXE_PACKET_RECORD_SIZE, 0),
              OXE_TRANSPORT_ERR_NO_PACKET);
  }
  EXPECT_EQ(CountOf(Log(), "OXE_Packet_GetEmptyPack err in OXE_EngineRun_DataRecvEX"), 3u)
      << "failures 1, 251 and 501";
  // The failed calls neither queued anything nor pushed out older packets.
  EXPECT_EQ(OXE_PacketPool_GetDataCount(pool), OXE_RECV_POOL_PACKETS);
}

}  // namespace
