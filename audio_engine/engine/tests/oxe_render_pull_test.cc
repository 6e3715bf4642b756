// The receive side of the run state end to end: packet records given to
// OXE_RecvPktDistribute travel through the channel transport's receive pool,
// the stream pair and its jitter buffer, and come out of the render pull
// (through a stand-in mixer) as the sine that was encoded. Also: the
// no-packet silence, the stalled-playback counter and refusals.
#include <stdint.h>
#include <string.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "audio_engine/codec/oxe_codec_mgr.h"
#include "audio_engine/codec/tests/oxe_signal_test_util.h"
#include "audio_engine/engine/oxe_engine_links.h"
#include "audio_engine/engine/oxe_engine_run.h"
#include "audio_engine/engine/oxe_notify.h"
#include "audio_engine/engine/oxe_render_pull.h"
#include "audio_engine/engine/oxe_stream.h"
#include "audio_engine/engine/tests/oxe_recv_test_util.h"
#include "audio_engine/testing/oxe_test_support.h"
#include "support/testing/alloc_counter.h"

namespace {

std::atomic<int32_t> g_netateCalls{0};
std::atomic<int32_t> g_stallNotifies{0};
int16_t g_mix[960];
int32_t g_mixBytes = 0;
int32_t g_mixRate = 16000;

void CountNetate(void*) { g_netateCalls++; }

// A mixer of one channel: the last frame put is the mix.
int32_t MixerPut(uint32_t, const OXE_AudioFrame* frame, void*) {
  g_mixBytes = frame->iLength;
  g_mixRate = frame->iSampleRate;
  memcpy(g_mix, frame->psData, static_cast<size_t>(frame->iLength));
  return 0;
}

int32_t MixerGet(OXE_AudioFrame* out) {
  memcpy(out->psData, g_mix, static_cast<size_t>(g_mixBytes));
  out->iLength = g_mixBytes;
  out->iSampleRate = g_mixRate;
  return 0;
}

// No processing chain: the mix goes to the device as it is.
void PassThrough(OXE_AudioFrame* in, OXE_AudioFrame* out) {
  memcpy(out->psData, in->psData, static_cast<size_t>(in->iLength));
  out->iLength = in->iLength;
  out->iSampleRate = in->iSampleRate;
  out->iBitsPerSample = in->iBitsPerSample;
  out->iChannels = in->iChannels;
}

class OxeRenderPullTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_.Install();
    clock_.SetMs(now_);
    oxe_engine::OXE_Codec_Mgr_CallBackRegCodec();
    links_ = *OXE_EngineLinks_Default();
    links_.pfnNotify = [](int32_t id, void*) {
      if (id == OXE_NOTIFY_PLAY_STALL) g_stallNotifies++;
    };
    OXE_EngineLinks_Set(&links_);
    render_ = *OXE_RenderLinks_Default();
    render_.pfnConfDownPutFrame = MixerPut;
    render_.pfnConfDownGetFrame = MixerGet;
    render_.pfnAudioVQEDown = PassThrough;
    OXE_RenderLinks_Set(&render_);
    OXE_RenderPull_SetSkipPriorityRaise(1);
    g_netateCalls = 0;
    g_stallNotifies = 0;
    g_mixBytes = 0;
    OXE_EngineRun_SetNetateProc(CountNetate, nullptr);
    ASSERT_EQ(OXE_Conf_Create(), 0);  // channels register with the mixer
    ASSERT_EQ(OXE_EngineRun_Create(), 0);
    ASSERT_EQ(OXE_EngineRun_ChannelCreate(&id_), 0);
    ASSERT_EQ(OXE_EngineRun_GetChannel(&channel_, id_), 0);
  }
  void TearDown() override {
    OXE_EngineRun_ChannelDelete(id_);
    OXE_EngineRun_Delete();
    OXE_Conf_Destroy();
    OXE_EngineRun_SetNetateProc(nullptr, nullptr);
    OXE_RenderLinks_Set(nullptr);
    OXE_EngineLinks_Set(nullptr);
    oxe_engine::OXE_Codec_Mgr_Clear();
    oxe_test::FakeClock::Uninstall();
  }

  void Listen() {
    OXE_CodecInst codec;
    memset(&codec, 0, sizeof(codec));
    strcpy(codec.cCodecName, "opus");
    codec.iPayloadType = oxe_test::kOpusPt;
    codec.iSampleFreq = 16000;
    ASSERT_EQ(OXE_Stream_SetDecoderMap(channel_->pStream, &codec), 0);
    ASSERT_EQ(OXE_Stream_InitJb(channel_->pStream), 0);
    ASSERT_EQ(OXE_EngineRun_StartRecv(id_), 0);
    channel_->uiListenState.store(1);
  }

  int32_t Pull(std::vector<int16_t>* out) {
    now_ += 10;
    clock_.SetMs(now_);
    OXE_AudioFrame frame;
    memset(&frame, 0, sizeof(frame));
    frame.psData = buffer_;
    const int32_t result = OXE_EngineRun_GetFrame_New(&frame);
    if (out != nullptr && result == 0) {
      out->assign(buffer_, buffer_ + frame.iLength / 2);
    }
    return result;
  }

  oxe_test::FakeClock clock_;
  uint32_t now_ = 5000;
  OXE_EngineLinks links_;
  OXE_RenderLinks render_;
  uint32_t id_ = 0;
  OXE_Channel* channel_ = nullptr;
  int16_t buffer_[960];
};

TEST_F(OxeRenderPullTest, ReceivedSineComesOutOfTheRenderPull) {
  Listen();
  oxe_test::OpusPacketSource source(16000, 523.0, 16000);
  std::unique_ptr<OXE_Packet> record = oxe_test::NewRecord();
  std::vector<int16_t> tail;
  std::vector<int16_t> frame;
  int32_t firstLoudPull = -1;
  for (int32_t pull = 0; pull < 300; ++pull) {
    if (pull % 2 == 0) {
      source.Next(record.get(), now_);
      ASSERT_EQ(OXE_RecvPktDistribute(id_, record.get(), sizeof(OXE_Packet), OXE_PACK_RTP), 0);
    }
    ASSERT_EQ(Pull(&frame), 0);
    if (firstLoudPull < 0 && oxe_test::Rms(frame) > 1000.0) firstLoudPull = pull;
    if (pull >= 150) tail.insert(tail.end(), frame.begin(), frame.end());
  }
  EXPECT_NEAR(oxe_test::PeakFrequency(tail, 16000), 523.0, 10.0);
  EXPECT_GT(oxe_test::Rms(tail), 3000.0);
  // The first audible pull ends exactly the buffer's initial depth (40 ms)
  // after the first packet arrived.
  EXPECT_EQ((firstLoudPull + 1) * 10, 40);
  EXPECT_EQ(g_netateCalls.load(), 300) << "the network adaptation runs after every pull";
  EXPECT_EQ(channel_->ucTimedOut.load(), 0);
  EXPECT_GE(OXE_PacketPool_GetFreeCount(channel_->pstRecvPool), OXE_RECV_POOL_PACKETS - 20)
      << "played packets return to the receive pool";
}

// The device layer calls playback 2; device reports call it 0 (capture is
// 1) and drop any other device, so the playback state must travel as 0:
// the pull reports it working, and a playback restart refused for the
// restart limit reports it failed.
std::vector<std::pair<int32_t, int32_t>> g_deviceReports;
std::vector<int32_t> g_errorCodeDevices;

TEST_F(OxeRenderPullTest, PlaybackStateIsReportedForThePlayoutDevice) {
  g_deviceReports.clear();
  g_errorCodeDevices.clear();
  links_.pfnDeviceNotifyErrCodeReport = [](int32_t device, int32_t failed) {
    g_deviceReports.emplace_back(device, failed);
  };
  links_.pfnDeviceNotifySetErrCode = [](int32_t device, int32_t) {
    g_errorCodeDevices.push_back(device);
  };
  links_.pfnIosIsInterrupted = []() -> int32_t { return 0; };
  links_.pfnAudDevIsExternal = [](int32_t) -> int32_t { return 1; };  // nothing to restart here
  OXE_EngineLinks_Set(&links_);
  Listen();
  oxe_test::OpusPacketSource source(16000, 523.0, 16000);
  std::unique_ptr<OXE_Packet> record = oxe_test::NewRecord();
  source.Next(record.get(), now_);
  ASSERT_EQ(OXE_RecvPktDistribute(id_, record.get(), sizeof(OXE_Packet), OXE_PACK_RTP), 0);
  ASSERT_EQ(Pull(nullptr), 0);
  ASSERT_FALSE(g_deviceReports.empty());
  EXPECT_EQ(g_deviceReports.back(), std::make_pair(OXE_NTF_DEV_PLAYOUT, 0))
      << "a pull reports the playout device working";

  // The restart limit: three restarts, then the fourth is refused.
  g_deviceReports.clear();
  for (int restart = 0; restart < 4; ++restart) {
    OXE_EngineRun_RestartIosDevice(OXE_DEV_RENDER, 1);
  }
  EXPECT_EQ(g_errorCodeDevices, std::vector<int32_t>{OXE_NTF_DEV_PLAYOUT});
  EXPECT_EQ(g_deviceReports,
            (std::vector<std::pair<int32_t, int32_t>>{{OXE_NTF_DEV_PLAYOUT, 1}}))
      << "the refused playback restart is reported for the playout device";
}

TEST_F(OxeRenderPullTest, NothingToPlayAndRefusedRecords) {
  EXPECT_EQ(Pull(nullptr), OXE_ENGINERUN_ERR_NO_POOL);
  EXPECT_EQ(g_netateCalls.load(), 0) << "no network adaptation without playback";
  std::unique_ptr<OXE_Packet> record = oxe_test::NewRecord();
  oxe_test::OpusPacketSource source(16000, 523.0, 16000);
  source.Next(record.get(), now_);
  EXPECT_EQ(OXE_RecvPktDistribute(17, record.get(), sizeof(OXE_Packet), OXE_PACK_RTP),
            OXE_ENGINERUN_ERR_CHANNEL_EMPTY);
  EXPECT_NE(OXE_RecvPktDistribute(id_, record.get(), 100, OXE_PACK_RTP), 0) << "short record";
  Listen();
  const int32_t freeBefore = OXE_PacketPool_GetFreeCount(channel_->pstRecvPool);
  EXPECT_EQ(OXE_RecvPktDistribute(id_, record.get(), sizeof(OXE_Packet), OXE_PACK_RTCP), 0);
  EXPECT_EQ(OXE_PacketPool_GetFreeCount(channel_->pstRecvPool), freeBefore) << "RTCP goes back to the pool";
  EXPECT_EQ(OXE_Stream_GetBufferedPackets(channel_->pStream), 0);
}

TEST_F(OxeRenderPullTest, ChannelWithoutPacketsIsSilencedAfter500Ms) {
  Listen();
  for (int32_t pull = 1; pull <= 50; ++pull) {
    ASSERT_EQ(Pull(nullptr), 0);
  }
  EXPECT_EQ(channel_->ucTimedOut.load(), 0) << "500 ms is not yet a time-out";
  ASSERT_EQ(Pull(nullptr), 0);
  EXPECT_EQ(channel_->ucTimedOut.load(), 1) << "the 51st pull silences the channel";
  for (int32_t pull = 52; pull <= 101; ++pull) {
    ASSERT_EQ(Pull(nullptr), 0);
  }
  EXPECT_EQ(channel_->iNoPacketTime.load(), 1010) << "first warning after a second";
  EXPECT_EQ(channel_->iNoPacketPullCount.load(), 0);
  // The next packet ends the time-out.
  std::unique_ptr<OXE_Packet> record = oxe_test::NewRecord();
  oxe_test::OpusPacketSource source(16000, 523.0, 16000);
  source.Next(record.get(), now_);
  ASSERT_EQ(OXE_RecvPktDistribute(id_, record.get(), sizeof(OXE_Packet), OXE_PACK_RTP), 0);
  EXPECT_EQ(channel_->ucTimedOut.load(), 0);
  EXPECT_EQ(channel_->iNoPacketTime.load(), 0);
}

TEST_F(OxeRenderPullTest, NetworkPacketsWithoutPullsReportAStalledPlayback) {
  Listen();
  for (int i = 0; i < 99; ++i) OXE_EngineRun_NetworkPacketRecv(id_, OXE_PACK_RTP);
  EXPECT_EQ(g_stallNotifies.load(), 0);
  OXE_EngineRun_NetworkPacketRecv(id_, OXE_PACK_RTP);
  EXPECT_EQ(g_stallNotifies.load(), 1) << "the 100th packet reports";
  for (int i = 0; i < 25; ++i) OXE_EngineRun_NetworkPacketRecv(id_, OXE_PACK_RTCP);
  EXPECT_EQ(g_stallNotifies.load(), 1) << "RTCP is not counted";
  for (int i = 0; i < 25; ++i) OXE_EngineRun_NetworkPacketRecv(id_, OXE_PACK_RTP);
  EXPECT_EQ(g_stallNotifies.load(), 2) << "then every 25 packets";
  std::unique_ptr<OXE_Packet> record = oxe_test::NewRecord();
  oxe_test::OpusPacketSource source(16000, 523.0, 16000);
  source.Next(record.get(), now_);
  ASSERT_EQ(OXE_RecvPktDistribute(id_, record.get(), sizeof(OXE_Packet), OXE_PACK_RTP), 0);
  EXPECT_EQ(channel_->uiNetPacketCount.load(), 0u) << "a distributed packet clears the count";
}

TEST_F(OxeRenderPullTest, DistributionAndPullAllocateNothingAfterWarmUp) {
  Listen();
  oxe_test::OpusPacketSource source(16000, 523.0, 16000);
  std::vector<std::unique_ptr<OXE_Packet>> records;
  for (int i = 0; i < 200; ++i) {
    records.push_back(oxe_test::NewRecord());
    source.Next(records.back().get(), 0);
  }
  auto cycle = [&](int i) {
    if (i % 2 == 0 && i % 22 != 0) {
      OXE_Packet* record = records[static_cast<size_t>(i / 2)].get();
      record->uiArrivalTime = now_;
      OXE_RecvPktDistribute(id_, record, sizeof(OXE_Packet), OXE_PACK_RTP);
    }
    Pull(nullptr);
  };
  for (int i = 0; i < 100; ++i) cycle(i);
  rtc_testing::AllocScope scope;
  for (int i = 100; i < 400; ++i) cycle(i);
  EXPECT_EQ(scope.Count(), 0u);
}

}  // namespace
