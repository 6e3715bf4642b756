// The receive stream's data hooks and notices against the stream's own
// locks.
//
// The render pull decodes inside the jitter buffer's lock and the stream's
// decoder lock, and offers the application three hooks on the way (the
// received payload before it is decoded, the decoded samples, the pulled
// frame) and one notice (the first packet decoded, an event the media layer
// raises to the application at once). Meanwhile the network adaptation's packet processing feeds
// the stream from inside its own mutex (decoder lock, then the jitter
// buffer's), and statistics getters read the jitter buffer from the
// application's threads. A hook that calls the layer back (a received
// packet handed on, a statistics getter) takes the adaptation's mutexes, so
// a hook called with either stream lock held closes a cycle with that
// packet input.
//
// Each row holds one call of its hook or notice on the pull thread and checks that the
// calls taking those locks from another thread (a packet put in, the
// buffered-packet getter) complete while the hook is held; then the hook
// calls the stream itself and returns, and the pull ends.
#include <stdint.h>
#include <string.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "audio_engine/ajb/oxe_jb_pcm.h"
#include "audio_engine/engine/oxe_engine_links.h"
#include "audio_engine/engine/oxe_stream.h"
#include "audio_engine/engine/tests/oxe_recv_test_util.h"
#include "audio_engine/testing/oxe_test_support.h"
#include "audio_engine/utility/oxe_adhook.h"
#include "audio_engine/utility/oxe_packet_pool.h"
#include "support/thread/rtc_latch.h"

namespace {

using oxe_test::kOpusPt;

constexpr uint32_t kChannel = 3;
// Far beyond any normal run; reached only when a lock is held across the
// hook (the other thread's calls then wait for the hook to return).
constexpr uint32_t kHeldBoundMs = 10000;
constexpr uint32_t kBoundMs = 60000;
// Pulls the pull thread makes at most before the hook is reached (the
// stream decodes once its start depth, 40 ms, is buffered).
constexpr int kMaxPulls = 200;

// A data hook of the table (hookId), or the engine's notice of a stream's
// first decoded packet (hookId 0), which the media layer hands to the
// application's event callback at once.
struct Row {
  const char* name;
  int32_t hookId;
};

const Row kRows[] = {
    {"ReceivedPayload", OXE_ADHOOK_DECODE_IN},  // the payload before it is decoded
    {"DecodedSamples", 7},                      // what the decoder made of it
    {"PulledFrame", 8},                         // the 10 ms frame pulled
    {"FirstDecodedNotice", 0},                  // the first packet decoded
};

// The hold one hook call waits in, and what it calls once let go.
struct Hold {
  std::atomic<bool> armed{false};
  rtc_thread::Latch entered;
  rtc_thread::Latch go;
  rtc_thread::Latch returned;
  std::atomic<int32_t> insideBuffered{-1};
  std::atomic<int32_t> insidePut{-1};
  void* pair = nullptr;
  OXE_Packet* insidePacket = nullptr;
};
std::atomic<Hold*> g_hold{nullptr};

int32_t HeldHook(OXE_ADHookData* /*data*/) {
  Hold* hold = g_hold.load();
  if (hold == nullptr || !hold->armed.exchange(false)) return 0;
  hold->entered.CountDown();
  hold->go.Wait(kBoundMs);
  // The application calls the layer back from its hook: a received packet
  // handed on and a statistics getter, both on the stream itself.
  hold->insidePut.store(OXE_Stream_PutPacket(hold->pair, hold->insidePacket));
  hold->insideBuffered.store(OXE_Stream_GetBufferedPackets(hold->pair));
  hold->returned.CountDown();
  return 0;
}

void HeldNotify(int32_t id, void* /*data*/) {
  if (id == OXE_JB_NOTIFY_FIRST_DECODE) HeldHook(nullptr);
}

class OxeRecvHookLockTest : public ::testing::TestWithParam<Row> {
 protected:
  void SetUp() override {
    clock_.Install();
    clock_.SetMs(now_.load());
    ::OXE_Codec_Mgr_CallBackRegCodec();
    links_ = *OXE_EngineLinks_Default();
    OXE_EngineLinks_Set(&links_);
    ASSERT_EQ(OXE_Stream_Create(&pair_, kChannel), 0);
    ASSERT_EQ(OXE_PacketPool_Create(&pool_, 120), 0);
    OXE_CodecInst codec;
    memset(&codec, 0, sizeof(codec));
    strcpy(codec.cCodecName, "opus");
    codec.iPayloadType = kOpusPt;
    codec.iSampleFreq = 16000;
    ASSERT_EQ(OXE_Stream_SetDecoderMap(pair_, &codec), 0);
    ASSERT_EQ(OXE_Stream_InitJb(pair_), 0);
    for (int i = 0; i < kMaxPulls / 2 + 2; ++i) {
      records_.push_back(oxe_test::NewRecord());
      source_.Next(records_.back().get(), 0);
    }
  }
  void TearDown() override {
    if (GetParam().hookId != 0) OXE_ADHook_UnRegister(kChannel, GetParam().hookId);
    g_hold.store(nullptr);
    OXE_Stream_Free(pair_);
    OXE_PacketPool_Destroy(pool_);
    OXE_EngineLinks_Set(nullptr);
    ::OXE_Codec_Mgr_Clear();
    oxe_test::FakeClock::Uninstall();
  }

  // A pool packet carrying the next record.
  OXE_Packet* NextPacket() {
    const OXE_Packet& record = *records_.at(next_++);
    OXE_Packet* packet = nullptr;
    EXPECT_EQ(OXE_Packet_GetEmptyPack(pool_, &packet), 0);
    OXE_PacketPool* owner = packet->pstOwner;
    memcpy(static_cast<void*>(packet), &record, offsetof(OXE_Packet, pstOwner));
    packet->pstOwner = owner;
    packet->pucPayload = packet->aucData;
    packet->uiArrivalTime = now_.load();
    packet->pstNext = nullptr;
    packet->pstPrev = nullptr;
    return packet;
  }

  oxe_test::FakeClock clock_;
  std::atomic<uint32_t> now_{1000};
  OXE_EngineLinks links_;
  void* pair_ = nullptr;
  OXE_PacketPool* pool_ = nullptr;
  oxe_test::OpusPacketSource source_{16000, 440.0, 16000};
  std::vector<std::unique_ptr<OXE_Packet>> records_;
  size_t next_ = 0;
};

TEST_P(OxeRecvHookLockTest, PacketInputAndGettersCompleteWhileTheHookIsHeld) {
  const Row& row = GetParam();
  Hold hold;
  hold.pair = pair_;
  g_hold.store(&hold);
  if (row.hookId != 0) {
    ASSERT_EQ(OXE_ADHook_Register(kChannel, row.hookId, HeldHook, nullptr), OXE_ADHOOK_OK);
  } else {
    links_.pfnNotify = HeldNotify;
  }

  // Every packet is taken from the pool here, before the threads start.
  std::vector<OXE_Packet*> packets;
  for (int i = 0; i < kMaxPulls / 2; ++i) packets.push_back(NextPacket());
  OXE_Packet* feederPacket = NextPacket();
  hold.insidePacket = NextPacket();
  // The render pull: a packet every 20 ms, a pull every 10 ms, until the
  // hook is reached (armed before the first pull: its first call is held).
  hold.armed.store(true);
  size_t putIn = 0;  // of `packets`, by the pull thread until it is joined
  std::thread pull([&] {
    int16_t buffer[960];
    for (int i = 0; i < kMaxPulls && !hold.entered.IsReleased(); ++i) {
      if (i % 2 == 0) OXE_Stream_PutPacket(pair_, packets[putIn++]);
      now_.fetch_add(10);
      clock_.SetMs(now_.load());
      OXE_AudioFrame frame;
      memset(&frame, 0, sizeof(frame));
      frame.psData = buffer;
      OXE_Stream_GetFrame(pair_, &frame, nullptr);
    }
  });
  const bool entered = hold.entered.Wait(kBoundMs);
  EXPECT_TRUE(entered) << row.name << ": the hook was never called";

  // The network adaptation's packet input and an application thread's
  // getter, while the hook is held.
  rtc_thread::Latch fed;
  std::atomic<int32_t> put{-1};
  std::atomic<int32_t> buffered{-1};
  std::thread feeder([&] {
    put.store(OXE_Stream_PutPacket(pair_, feederPacket));
    buffered.store(OXE_Stream_GetBufferedPackets(pair_));
    fed.CountDown();
  });
  const bool completed = entered && fed.Wait(kHeldBoundMs);
  EXPECT_TRUE(completed) << row.name
                         << ": a packet put in and the buffered-packet getter waited for the "
                            "held hook (the pull called it with a stream lock held)";
  hold.go.CountDown();
  EXPECT_TRUE(!entered || hold.returned.Wait(kBoundMs))
      << row.name << ": the hook's own calls into the stream did not return";
  pull.join();
  feeder.join();
  for (size_t i = putIn; i < packets.size(); ++i) OXE_PacketPool_ReleasePack(packets[i]);
  EXPECT_EQ(put.load(), 0) << row.name;
  EXPECT_GE(buffered.load(), 0) << row.name;
  if (entered) {
    EXPECT_EQ(hold.insidePut.load(), 0) << row.name << ": the packet put in from the hook";
    EXPECT_GE(hold.insideBuffered.load(), 0) << row.name << ": the getter from the hook";
  } else if (hold.insidePacket != nullptr) {
    OXE_PacketPool_ReleasePack(hold.insidePacket);
  }
  // The pull goes on once the hook returned.
  int16_t buffer[960];
  OXE_AudioFrame frame;
  memset(&frame, 0, sizeof(frame));
  frame.psData = buffer;
  EXPECT_EQ(OXE_Stream_GetFrame(pair_, &frame, nullptr), 0) << row.name;
}

INSTANTIATE_TEST_SUITE_P(Hooks, OxeRecvHookLockTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
