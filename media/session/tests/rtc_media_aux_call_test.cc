// Two real sessions' shared-screen objects, driven through the exported
// functions only: each session opens its camera video and its shared
// screen with SRTP, the packets one session's send function is handed are
// carried into the other with MEDIA_RecvPacket, and the shared screens
// exchange TMMBR and TMMBN protected with the session's SRTP.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "media/api/rtc_media_api.h"
#include "media/audio/rtc_audio.h"
#include "media/session/media_msg.h"
#include "media/session/rtc_media.h"
#include "media/session/rtc_media_manager.h"
#include "media/testing/media_test_support.h"
#include "media/video/rtc_video_aux.h"
#include "media/video/rtc_video_rtcp.h"
#include "platform/os/step_clock.h"
#include "support/msg/rel_timer.h"

namespace rtc_media_aux_call_test {
namespace {

constexpr uint16_t kSharePt = 100;
// B's shared screen as A receives it.
constexpr uint32_t kShareSsrc = 0x2100;

// What one session's send function was handed, waiting to be carried.
struct Outbox {
  std::mutex lock;
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> packets;
};
Outbox g_outbox[2];
uint32_t g_ids[2] = {0, 0};

long SendToNetwork(uint32_t sessionId, uint32_t kind, const uint8_t* data, uint32_t length) {
  // Empty packets and keep-alives keep the path open; they are not carried.
  if (length <= 12 || (kind != MEDIA_PACKET_AUX_RTP && kind != MEDIA_PACKET_AUX_RTCP &&
                       kind != MEDIA_PACKET_VIDEO_RTP && kind != MEDIA_PACKET_VIDEO_RTCP)) {
    return static_cast<long>(length);
  }
  Outbox& box = g_outbox[sessionId == g_ids[0] ? 0 : 1];
  std::lock_guard<std::mutex> hold(box.lock);
  box.packets.emplace_back(kind, std::vector<uint8_t>(data, data + length));
  return static_cast<long>(length);
}

MEDIA_STREAM_PARAMS StreamParams(uint32_t kind, uint32_t ssrcStart, uint32_t srtp = 1) {
  MEDIA_STREAM_PARAMS params;
  memset(&params, 0, sizeof(params));
  params.enMediaType = kind;
  params.bSrtpEnable = srtp;
  params.uiBandwidth = 2000;
  params.uiBweBandwidth = 2000;
  params.pfnSendPacket = SendToNetwork;
  params.uiSendSsrcStart = ssrcStart;
  params.uiSendSsrcEnd = ssrcStart + 15;
  for (MEDIA_SRTP_DIR_PARAMS* dir : {&params.stSrtpParams.stSend, &params.stSrtpParams.stRecv}) {
    dir->iCryptoSuiteType = 1;  // AES_CM_128_HMAC_SHA1_80
    dir->ulSrtpKeyLen = 30;
    for (uint32_t i = 0; i < 30; ++i) {
      dir->acSrtpKey[i] = static_cast<uint8_t>(0x31 + i * 5);
    }
  }
  MEDIA_VIDEO_CODEC_PARAMS& codec = params.unCodec.stVideo;
  codec.usSendCodecNum = 1;
  codec.astSendCodec[0].uiProtocolType = 2;  // screen content
  codec.astSendCodec[0].usPayloadType = kSharePt;
  codec.usRecvCodecNum = 1;
  codec.astRecvCodec[0].uiProtocolType = 2;
  codec.astRecvCodec[0].usPayloadType = kSharePt;
  return params;
}

// SRTCP behind the plain compound: the 4-byte index whose top bit says
// encrypted, and the 10-byte tag.
constexpr size_t kSrtcpTrailerSize = 14;
constexpr size_t kRtcpHeaderSize = 8;

class MediaAuxCallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    media_testing::ResetFakeEngine();
    media_testing::ResetFakeStreams();
    RtcAudioSetEngineOps(media_testing::FakeEngineOps());
    RtcAudioSetStreamMgrFactory(media_testing::MakeFakeStreamMgr);
    // The shared screens' TMMBR resend timer runs on virtual time.
    wheel_.MarkStarted();
    RtcAuxSetTimerWheelForTesting(&wheel_);
    MEDIA_INIT_PARAMS init = {};
    init.bAudioEnable = 1;
    init.bVideoEnable = 1;
    ASSERT_EQ(MEDIA_Init(&init), 0u);
    for (int i = 0; i < 2; ++i) {
      ASSERT_EQ(MEDIA_CreateSessionByType(&g_ids[i], 1), 0u);
      std::lock_guard<std::mutex> hold(g_outbox[i].lock);
      g_outbox[i].packets.clear();
    }
  }
  void TearDown() override {
    for (uint32_t id : g_ids) {
      MEDIA_CloseStream(id, MEDIA_TYPE_AUX);
      MEDIA_CloseStream(id, MEDIA_TYPE_VIDEO);
    }
    media_testing::DrainQueue(kRtcVideoMsgQueue);
    for (uint32_t& id : g_ids) {
      MEDIA_DeleteSession(id);
      id = 0;
    }
    MEDIA_Uninit();
    RtcAuxSetTimerWheelForTesting(nullptr);
    RtcAudioSetStreamMgrFactory(nullptr);
    RtcAudioSetEngineOps(nullptr);
    CRTCAudio::ResetProcessStateForTesting();
  }
  // The shared-screen RTCP `from` sent since the last call (other packets
  // are left out: nothing else of interest travels here).
  static std::vector<std::vector<uint8_t>> TakeAuxRtcp(int from) {
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> packets;
    {
      std::lock_guard<std::mutex> hold(g_outbox[from].lock);
      packets.swap(g_outbox[from].packets);
    }
    std::vector<std::vector<uint8_t>> rtcp;
    for (auto& packet : packets) {
      if (packet.first == MEDIA_PACKET_AUX_RTCP) {
        rtcp.push_back(std::move(packet.second));
      }
    }
    return rtcp;
  }
  static void Deliver(int to, const std::vector<std::vector<uint8_t>>& packets) {
    for (const std::vector<uint8_t>& packet : packets) {
      EXPECT_EQ(MEDIA_RecvPacket(g_ids[to], MEDIA_PACKET_AUX_RTCP, packet.data(),
                                 static_cast<uint32_t>(packet.size())),
                0u);
    }
  }
  // A's shared screen asks B's for `kbps` (the strategy's data TMMBR of a
  // received share) and the request is handled on the video queue.
  static void RequestRate(uint32_t kbps) {
    ASSERT_EQ(MEDIA_SetTmmbr(g_ids[0], 1, kbps), 0);
    ASSERT_TRUE(media_testing::DrainQueue(kRtcVideoMsgQueue));
  }
  void Advance(uint32_t ms) {
    clock_.AdvanceMs(ms);
    wheel_.Poll();
  }

  platform::os::ManualClock clock_;
  RelTimerWheel wheel_{&clock_};
};

// A's receive record for B's shared screen: one entry (a 1280 x 720 share)
// or none (the share ended).
std::vector<uint8_t> ReceiveRequest(uint32_t entries) {
  std::vector<uint8_t> request(kRtcAuxDownRecordSize, 0);
  const uint32_t size[2] = {1280, 720};
  memcpy(request.data(), &entries, sizeof(entries));
  memcpy(request.data() + kRtcAuxDownEntryAt + 8, &kShareSsrc, sizeof(kShareSsrc));
  memcpy(request.data() + kRtcAuxDownEntryAt + 12, size, sizeof(size));
  return request;
}

// `packet` must be the SRTCP form of the one-entry TMMBR (or TMMBN) that
// asks `kbps` for `ssrc`: the plain compound's length plus the trailer, the
// encrypted flag set, and no plain byte behind the first header.
void ExpectProtectedFeedback(const std::vector<uint8_t>& packet, bool tmmbr, uint32_t ssrc,
                             uint32_t kbps) {
  const char* what = tmmbr ? "the TMMBR" : "the TMMBN";
  const RtcpTmmbrItem entry = {ssrc, kbps};
  uint8_t plain[1500];
  uint32_t plainLength = 0;
  ASSERT_EQ(tmmbr ? OXE_BuildTMMBRPacket(0, &entry, 1, plain, &plainLength)
                  : OXE_BuildTMMBNPacket(0, &entry, 1, plain, &plainLength),
            kRtcpOk);
  ASSERT_EQ(packet.size(), plainLength + kSrtcpTrailerSize) << what << " is not SRTCP";
  EXPECT_NE(packet[plainLength] & 0x80, 0) << what << " is not flagged encrypted";
  EXPECT_EQ(memcmp(packet.data(), plain, kRtcpHeaderSize), 0) << what << ": another compound";
  EXPECT_NE(memcmp(packet.data() + kRtcpHeaderSize, plain + kRtcpHeaderSize,
                   plainLength - kRtcpHeaderSize),
            0)
      << what << " travelled in the clear";
}

TEST_F(MediaAuxCallTest, SharedScreensExchangeProtectedTmmbrAndTmmbn) {
  media_testing::LogCapture log;
  for (int i = 0; i < 2; ++i) {
    // The camera video installs the session's SRTP keys; the shared screen
    // uses the same holder.
    MEDIA_STREAM_PARAMS video = StreamParams(MEDIA_TYPE_VIDEO, 0x1000 + 0x100 * i);
    ASSERT_EQ(MEDIA_OpenStream(g_ids[i], &video), 0u);
    MEDIA_STREAM_PARAMS aux = StreamParams(MEDIA_TYPE_AUX, 0x2000 + 0x100 * i);
    ASSERT_EQ(MEDIA_OpenStream(g_ids[i], &aux), 0u);
  }
  ASSERT_TRUE(media_testing::DrainQueue(kRtcVideoMsgQueue));
  // A receives B's shared screen: its strategy now divides the data rate.
  std::vector<uint8_t> request = ReceiveRequest(1);
  MEDIA_STREAM_UPDATE update = {MEDIA_STREAM_DIR_RECV, MEDIA_TYPE_AUX, request.data()};
  ASSERT_EQ(MEDIA_UpdateStream(g_ids[0], &update), 0u);
  ASSERT_TRUE(media_testing::DrainQueue(kRtcVideoMsgQueue));

  // A's strategy gives the received share its rate.
  RequestRate(1500);
  const std::vector<std::vector<uint8_t>> first = TakeAuxRtcp(0);
  ASSERT_EQ(first.size(), 1u) << "A's shared screen sends its TMMBR through the session";
  ExpectProtectedFeedback(first[0], true, kShareSsrc, 1500);
  Deliver(1, first);
  const std::vector<std::vector<uint8_t>> answer = TakeAuxRtcp(1);
  ASSERT_EQ(answer.size(), 1u) << "B's shared screen answers with a TMMBN";
  ExpectProtectedFeedback(answer[0], false, kShareSsrc, 1500);
  Deliver(0, answer);
  Advance(600);
  EXPECT_TRUE(TakeAuxRtcp(0).empty()) << "the answered TMMBR was sent again";

  // A lower rate reaches B's bandwidth control; left unanswered, the request
  // goes once more after 500 ms.
  RequestRate(800);
  const std::vector<std::vector<uint8_t>> lower = TakeAuxRtcp(0);
  ASSERT_EQ(lower.size(), 1u);
  Deliver(1, lower);
  EXPECT_TRUE(log.Contains("Remote tmmbr(800)")) << "B did not read the rate A asked for";
  EXPECT_EQ(TakeAuxRtcp(1).size(), 1u) << "B answers again";
  Advance(600);
  EXPECT_EQ(TakeAuxRtcp(0).size(), 1u) << "an unanswered TMMBR is sent once more";
  Advance(600);
  EXPECT_TRUE(TakeAuxRtcp(0).empty()) << "and only once";

  // While SRTP is on, a TMMBR that was not protected with the session's
  // keys (anyone's on the path) steers nothing and gets no answer.
  const RtcpTmmbrItem forged = {0x2000, 100};
  std::vector<uint8_t> plain(1500);
  uint32_t plainLength = 0;
  ASSERT_EQ(OXE_BuildTMMBRPacket(0, &forged, 1, plain.data(), &plainLength), kRtcpOk);
  plain.resize(plainLength);
  Deliver(1, {plain});
  EXPECT_TRUE(TakeAuxRtcp(1).empty()) << "an unauthenticated TMMBR was answered";
  EXPECT_FALSE(log.Contains("Remote tmmbr(100)")) << "an unauthenticated TMMBR set the rate";
}

// Received shared-screen packets arrive on the application's thread while
// the video queue thread opens and closes the receive track under them: the
// receive path never uses a track being changed (ThreadSanitizer sees the
// two threads meet here) and every packet is either taken or dropped.
TEST_F(MediaAuxCallTest, PacketsArrivingWhileTheTrackIsReopenedMeetNoHalfChangedTrack) {
  MEDIA_STREAM_PARAMS aux = StreamParams(MEDIA_TYPE_AUX, 0x2000, 0);
  ASSERT_EQ(MEDIA_OpenStream(g_ids[0], &aux), 0u);
  ASSERT_TRUE(media_testing::DrainQueue(kRtcVideoMsgQueue));
  std::atomic<bool> stop{false};
  std::atomic<uint32_t> delivered{0};
  std::thread feeder([&] {
    std::vector<uint8_t> rtp(200, 0);
    rtp[0] = 0x80;
    rtp[1] = kSharePt;
    rtp[8] = static_cast<uint8_t>(kShareSsrc >> 24);
    rtp[9] = static_cast<uint8_t>(kShareSsrc >> 16);
    rtp[10] = static_cast<uint8_t>(kShareSsrc >> 8);
    rtp[11] = static_cast<uint8_t>(kShareSsrc);
    for (uint16_t seq = 0; !stop.load(); ++seq) {
      rtp[2] = static_cast<uint8_t>(seq >> 8);
      rtp[3] = static_cast<uint8_t>(seq);
      MEDIA_RecvPacket(g_ids[0], MEDIA_PACKET_AUX_RTP, rtp.data(),
                       static_cast<uint32_t>(rtp.size()));
      delivered.fetch_add(1);
    }
  });
  for (uint32_t change = 0; change < 20; ++change) {
    // Each change meets packets in flight.
    const uint32_t before = delivered.load();
    ASSERT_TRUE(media_testing::WaitFor([&] { return delivered.load() > before + 10; }, 30000));
    std::vector<uint8_t> request = ReceiveRequest(change % 2 == 0 ? 1 : 0);
    MEDIA_STREAM_UPDATE update = {MEDIA_STREAM_DIR_RECV, MEDIA_TYPE_AUX, request.data()};
    ASSERT_EQ(MEDIA_UpdateStream(g_ids[0], &update), 0u);
    ASSERT_TRUE(media_testing::DrainQueue(kRtcVideoMsgQueue));
  }
  stop = true;
  feeder.join();
  EXPECT_GT(delivered.load(), 0u);
}

}  // namespace
}  // namespace rtc_media_aux_call_test
