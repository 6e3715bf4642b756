// Two data-conference media sessions in one process, through the exported
// MEDIA_DataConf_ functions, over the example caller's network model:
// session A's up stream runs on a real encoder channel (software H.264,
// 640 x 360, 15 fps, 10 s of generated screen pictures) and its packets go
// through A's send callback, 5 % random loss and RERS FEC into session B's
// MEDIA_DataConf_RecvPacket; B's down stream feeds a real decoder channel
// (the screen-share fake's viewer side) and its RTCP goes back into A with
// the up-stream flag. B's pictures must reach 35 dB luma PSNR against the
// source on at least 95 % of the decoded frames, and the RTCP of both
// directions, written to a pcap, must be dissected by tshark as receiver
// reports, TMMBR (FMT 3) and TMMBN (FMT 4) without an error-level expert
// message.
//
// A starved receiver (for four seconds the wire delivers nothing and keeps
// only the first packets towards it, as the socket of a receive thread that
// gets no processor does) loses more than retransmission can repair: its key-frame requests reach
// the sharer as the up stream's message 101, which the application serves
// by asking the encoder for a key frame, and decoding must resume.
//
// The engine paces its encoder on the wall clock, so the pictures are
// offered at 15 fps in real time and the network delivers on the wall
// clock too: the one real-time case of the data-conference sessions. Every
// wait is bounded.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "dataconf/testing/screen_share_source.h"
#include "examples/loopback_call/net_model.h"
#include "examples/loopback_call/pcap_writer.h"
#include "media/api/rtc_media_api.h"
#include "media/dataconf/rtc_aux_upstream.h"
#include "media/dataconf/rtc_dataconf_downstream.h"
#include "media/dataconf/rtc_dataconf_upstream.h"
#include "media/dataconf/rtc_media_dataconf.h"
#include "media/session/media_msg.h"
#include "media/testing/media_test_support.h"
#include "netate/tests/netate_test_util.h"
#include "support/testing/temp_dir.h"
#include "video_engine/engine/oxe_video_engine.h"

namespace dataconf_session_call_test {
namespace {

constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 360;
constexpr uint32_t kFps = 15;
constexpr uint32_t kFrames = 150;  // 10 s
constexpr uint32_t kBitrateKbps = 1200;
constexpr uint8_t kPayloadType = 106;
constexpr uint32_t kRersLossType = 1;
constexpr uint32_t kAssignedTmmbr = 1500;
constexpr uint16_t kPortA = 41000;
constexpr uint16_t kPortB = 41002;
constexpr const char* kExpertError = "8388608";
// The starved stretch of the recovery case: from this picture to that one
// (four seconds, longer than the sender keeps packets for retransmission)
// the wire delivers nothing and holds only a socket's worth of packets
// towards the receiver.
constexpr uint32_t kStallFrom = 30;
constexpr uint32_t kStallTo = 90;
constexpr uint32_t kStallBufferPackets = 48;

// Packet streams of the network model.
enum Stream : uint32_t { kAToBRtp = 0, kAToBRtcp = 1, kBToARtcp = 2 };

// The wire between the sessions: the network model decides, a delay line
// holds, a pump thread delivers on the wall clock. The RTCP of both
// directions is kept as it was offered, for the pcap.
class Wire {
 public:
  struct Rtcp {
    int64_t us;
    bool fromA;
    std::vector<uint8_t> bytes;
  };

  Wire(uint32_t sessionA, uint32_t sessionB) : a_(sessionA), b_(sessionB), model_(Config()) {
    start_ = std::chrono::steady_clock::now();
    pump_ = std::thread([this] { Pump(); });
  }
  ~Wire() { Stop(); }
  void Stop() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      stop_ = true;
    }
    cv_.notify_all();
    if (pump_.joinable()) pump_.join();
  }
  // While stalled nothing is delivered; of what the network lets through
  // towards B the first kStallBufferPackets wait and the rest are lost;
  // what waits leaves at once when the stall ends.
  void Stall(bool stalled) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      stalled_ = stalled;
      heldInStall_ = 0;
    }
    cv_.notify_all();
  }
  void Offer(uint32_t stream, const uint8_t* data, uint32_t length) {
    std::lock_guard<std::mutex> hold(lock_);
    const int64_t now = NowUs();
    if (stream == kAToBRtp && length >= 12 && (data[1] & 0x7F) == kPayloadType) {
      pictureStamps_.insert((static_cast<uint32_t>(data[4]) << 24) | (static_cast<uint32_t>(data[5]) << 16) |
                            (static_cast<uint32_t>(data[6]) << 8) | data[7]);
    }
    if (stream != kAToBRtp) rtcp_.push_back({now, stream == kAToBRtcp, std::vector<uint8_t>(data, data + length)});
    int64_t due = 0;
    if (model_.Offer(length, now, &due, stream) == loopback::NetVerdict::kDeliver) {
      if (stalled_ && stream != kBToARtcp && heldInStall_++ >= kStallBufferPackets) return;
      line_.Push(due, stream, data, length);
      cv_.notify_all();
    }
  }
  std::vector<Rtcp> RtcpSeen() {
    std::lock_guard<std::mutex> hold(lock_);
    return rtcp_;
  }
  // Pictures A's encoder sent: the RTP time stamps of its media packets. On
  // a slow machine the encoder thins pictures that reach it late.
  size_t PicturesSent() {
    std::lock_guard<std::mutex> hold(lock_);
    return pictureStamps_.size();
  }
  loopback::NetCounters Counters() {
    std::lock_guard<std::mutex> hold(lock_);
    return model_.counters();
  }

 private:
  static loopback::NetModelConfig Config() {
    loopback::NetModelConfig config;
    config.seed = 11;
    config.delayMs = 20.0;
    config.jitterMs = 5.0;
    config.lossPercent = 5.0;
    return config;
  }
  int64_t NowUs() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start_).count();
  }
  void Pump() {
    std::unique_lock<std::mutex> hold(lock_);
    while (!stop_) {
      if (stalled_) {
        cv_.wait(hold, [this] { return stop_ || !stalled_; });
        continue;
      }
      const int64_t next = line_.NextDueUs();
      if (next < 0) {
        cv_.wait_for(hold, std::chrono::milliseconds(50));
        continue;
      }
      if (next > NowUs()) {
        cv_.wait_until(hold, start_ + std::chrono::microseconds(next));
        continue;
      }
      loopback::DelayLine::Packet packet;
      if (!line_.PopDue(NowUs(), &packet)) continue;
      hold.unlock();
      Deliver(packet);
      hold.lock();
    }
  }
  void Deliver(const loopback::DelayLine::Packet& p) {
    const uint32_t length = static_cast<uint32_t>(p.bytes.size());
    switch (p.kind) {
      case kAToBRtp:
        MEDIA_DataConf_RecvPacket(b_, 0, p.bytes.data(), length, 0);
        break;
      case kAToBRtcp:
        MEDIA_DataConf_RecvPacket(b_, kMediaDataConfKindRtcp, p.bytes.data(), length, 0);
        break;
      default:
        MEDIA_DataConf_RecvPacket(a_, kMediaDataConfKindRtcp, p.bytes.data(), length, 1);
        break;
    }
  }

  const uint32_t a_;
  const uint32_t b_;
  std::mutex lock_;
  std::condition_variable cv_;
  bool stop_ = false;
  bool stalled_ = false;
  uint32_t heldInStall_ = 0;
  loopback::NetModel model_;
  loopback::DelayLine line_;
  std::vector<Rtcp> rtcp_;
  std::set<uint32_t> pictureStamps_;
  std::chrono::steady_clock::time_point start_;
  std::thread pump_;
};

Wire* g_wire = nullptr;
dc_testing::ScreenShareSource* g_sharer = nullptr;
std::atomic<uint32_t> g_bitrateReports{0};

int32_t SendFromA(uint64_t, uint32_t isRtcp, const uint8_t* data, uint32_t length, uint32_t) {
  if (g_wire != nullptr) g_wire->Offer(isRtcp != 0 ? kAToBRtcp : kAToBRtp, data, length);
  return 0;
}
int32_t SendFromB(uint64_t, uint32_t, const uint8_t* data, uint32_t length, uint32_t) {
  if (g_wire != nullptr) g_wire->Offer(kBToARtcp, data, length);
  return 0;
}
// The application's part of key-frame recovery: the up stream relays the
// receiver's request, the application asks its encoder for a key frame.
void UpMsg(uint64_t, uint32_t msgId, void*) {
  if (msgId == MEDIA_UPSTREAM_MSG_FORCE_KEY_FRAME && g_sharer != nullptr) g_sharer->ForceKeyFrame();
}
void DownMsg(uint32_t, uint32_t msgId, void*) {
  if (msgId == MEDIA_DOWNSTREAM_MSG_BITRATE_REPORT) g_bitrateReports++;
}

dc_testing::ScreenShareSource::Settings ShareSettings(uint32_t keepPictures) {
  dc_testing::ScreenShareSource::Settings settings;
  settings.width = kWidth;
  settings.height = kHeight;
  settings.frameRate = kFps;
  settings.bitrateKbps = kBitrateKbps;
  settings.payloadType = kPayloadType;
  settings.h264Only = true;
  settings.keepPictures = keepPictures;
  return settings;
}

class DataConfSessionCallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!netate_test::HaveTshark()) GTEST_SKIP() << "tshark not installed";
    OXE_V_INIT_PARAMS init{};
    init.eLogLevel = 2;
    init.uiLogSize = 8u << 20;
    std::snprintf(init.szLogDirectory, sizeof(init.szLogDirectory), "%s", dir_.dir().c_str());
    std::snprintf(init.appVersion, sizeof(init.appVersion), "%s", "dataconf call 1.0");
    ASSERT_EQ(OXE_V_Engine_Init(&init), 0);
    engineUp_ = true;
    MediaMsgProcs procs = {};
    procs.dataConf = CMediaDataConf::ProcessQARNMsg;
    CMediaMsg::SetMsgProcs(procs);
    ASSERT_EQ(MEDIA_DataConf_Init(nullptr), 0);
    ASSERT_EQ(MEDIA_DataConf_CreateSession(&a_), 0);
    ASSERT_EQ(MEDIA_DataConf_CreateSession(&b_), 0);
  }
  void TearDown() override {
    if (a_ != 0) {
      MEDIA_DataConf_CloseUpStream(a_);
      MEDIA_DataConf_CloseDownStream(b_);
      media_testing::DrainQueue(kDataConfMsgQueue);
    }
    if (g_wire != nullptr) g_wire->Stop();
    if (a_ != 0) {
      MEDIA_DataConf_DeleteSession(a_);
      MEDIA_DataConf_DeleteSession(b_);
      media_testing::DrainQueue(kDataConfMsgQueue);
    }
    delete g_wire;
    g_wire = nullptr;
    g_sharer = nullptr;
    source_.Stop();
    viewer_.StopViewing();
    MEDIA_DataConf_UnInit();
    CMediaMsg::SetMsgProcs(MediaMsgProcs{});
    if (engineUp_) OXE_V_Engine_Exit();
  }

  // Both sessions' streams over a fresh wire, as the signalling would open
  // them, with the application's message callbacks.
  void OpenCall() {
    ASSERT_EQ(source_.Start(), 0);
    ASSERT_EQ(source_.CodecType(), OXE_V_ENCODER_H264_SW);
    ASSERT_EQ(viewer_.StartViewing(), 0);
    g_wire = new Wire(a_, b_);
    g_sharer = &source_;

    DataConfDownStreamParams down{};
    down.codecs[0].codecType = 1;  // H.264
    down.codecs[0].payloadType = kPayloadType;
    down.codecNum = 1;
    down.currBandwidth = 2000;
    down.maxBandwidth = 4000;
    down.antiLossType = kRersLossType;
    down.maxWidth = kWidth;
    down.maxHeight = kHeight;
    down.decoder = reinterpret_cast<uintptr_t>(viewer_.Decoder());
    down.sendPktCb = &SendFromB;
    down.userValue = 2;
    ASSERT_EQ(MEDIA_DataConf_OpenDownStream(b_, &down), 0);
    ASSERT_EQ(MEDIA_DataConf_SetMsgCallback(b_, kMediaDataConfMsgDown, reinterpret_cast<void*>(&DownMsg), 2), 0);

    DataConfUpStreamParams up{};
    up.startBandwidth = kBitrateKbps;
    up.maxBandwidth = 2000;
    up.sendPktCb = &SendFromA;
    up.encoderHandle = reinterpret_cast<uintptr_t>(source_.Encoder());
    up.userValue = 1;
    up.payloadType = kPayloadType;
    up.lossType = kRersLossType;
    ASSERT_EQ(MEDIA_DataConf_SetMsgCallback(a_, kMediaDataConfMsgUp, reinterpret_cast<void*>(&UpMsg), 1), 0);
    ASSERT_EQ(MEDIA_DataConf_OpenUpStream(a_, &up), 0);
    ASSERT_TRUE(media_testing::DrainQueue(kDataConfMsgQueue));
  }

  // The screen's pace: one picture every 1/15 s, waited for on a clock
  // nobody else moves. `atPicture` runs just before picture n is offered.
  template <typename AtPicture>
  void FeedScreen(AtPicture atPicture) {
    std::mutex paceLock;
    std::condition_variable pace;
    auto next = std::chrono::steady_clock::now();
    for (uint32_t n = 0; n < kFrames; ++n) {
      {
        std::unique_lock<std::mutex> hold(paceLock);
        pace.wait_until(hold, next);
      }
      next += std::chrono::microseconds(1000000 / kFps);
      atPicture(n);
      EXPECT_EQ(source_.Feed(n), 0) << n;
    }
  }

  rtc_testing::TempDir dir_{"dataconf_call"};
  bool engineUp_ = false;
  uint32_t a_ = 0;
  uint32_t b_ = 0;
  dc_testing::ScreenShareSource source_{ShareSettings(0)};
  dc_testing::ScreenShareSource viewer_{ShareSettings(kFrames + 20)};
};

TEST_F(DataConfSessionCallTest, ScreenCrossesALossyNetworkAtHighQualityWithRtcpTheDissectorReads) {
  ASSERT_NO_FATAL_FAILURE(OpenCall());
  FeedScreen([&](uint32_t n) {
    // The application assigns a receive limit once the stream runs.
    if (n == kFps + 1) {
      EXPECT_EQ(MEDIA_DataConf_DownStream_SetAssignedTMMBR(b_, kAssignedTmmbr), 0);
    }
  });
  // What is on its way arrives, and the last pictures are decoded. Counted
  // against the pictures the encoder actually sent: on a loaded machine it
  // thins the ones offered late, and the network cannot deliver those.
  const auto decodedMostOfTheSent = [&] {
    const size_t sent = g_wire->PicturesSent();
    return sent > 0 && viewer_.DecodedCount() * 4 >= sent * 3;
  };
  ASSERT_TRUE(media_testing::WaitFor(decodedMostOfTheSent, 60000))
      << viewer_.DecodedCount() << " pictures decoded of " << g_wire->PicturesSent() << " sent";
  const size_t settled = viewer_.DecodedCount();
  media_testing::WaitFor([&] { return viewer_.DecodedCount() > settled; }, 1000);
  MEDIA_DataConf_CloseUpStream(a_);
  ASSERT_TRUE(media_testing::DrainQueue(kDataConfMsgQueue));
  viewer_.StopViewing();

  // Quality: each decoded picture against the generated one it shows (the
  // best of the next pictures after the previous match: the engine thins
  // pictures that come early, and a lost frame is never shown).
  const std::vector<std::vector<uint8_t>> pictures = viewer_.DecodedPictures();
  const size_t sent = g_wire->PicturesSent();
  ASSERT_GE(sent, kFrames / 3) << "the encoder sent a third of the screen's pictures or more";
  ASSERT_GE(pictures.size() * 4, sent * 3) << pictures.size() << " pictures decoded of " << sent << " sent";
  uint32_t good = 0;
  uint32_t from = 0;
  double worst = 99.0;
  for (const std::vector<uint8_t>& picture : pictures) {
    double best = 0.0;
    uint32_t bestN = from;
    for (uint32_t n = from; n < kFrames && n < from + 12; ++n) {
      const double psnr = source_.LumaPsnr(picture, n);
      if (psnr > best) best = psnr, bestN = n;
    }
    // A stalled machine thins longer runs of pictures: look further ahead
    // before counting a picture as poor (and losing the place for the next).
    for (uint32_t n = from + 12; best < 35.0 && n < kFrames; ++n) {
      const double psnr = source_.LumaPsnr(picture, n);
      if (psnr > best) best = psnr, bestN = n;
    }
    from = bestN;
    good += best >= 35.0 ? 1 : 0;
    worst = std::min(worst, best);
  }
  const loopback::NetCounters counters = g_wire->Counters();
  std::printf("sent %zu, decoded %zu of %u pictures, %u at 35 dB or more (worst %.1f dB); %llu of %llu packets lost\n",
              sent, pictures.size(), kFrames, good, worst, static_cast<unsigned long long>(counters.Lost()),
              static_cast<unsigned long long>(counters.offered));
  EXPECT_GT(counters.Lost(), 0u) << "the network lost packets";
  EXPECT_GE(good * 100, static_cast<uint32_t>(pictures.size()) * 95) << "35 dB on 95 % of the decoded frames";

  // The RTCP of both directions through tshark.
  const std::vector<Wire::Rtcp> rtcp = g_wire->RtcpSeen();
  ASSERT_FALSE(rtcp.empty());
  const std::string pcap = dir_.File("rtcp.pcap");
  {
    loopback::PcapWriter writer;
    ASSERT_TRUE(writer.Open(pcap));
    const loopback::UdpAddress a{0x7F000001, kPortA};
    const loopback::UdpAddress b{0x7F000001, kPortB};
    for (const Wire::Rtcp& p : rtcp) {
      ASSERT_TRUE(writer.Write(p.us, p.fromA ? a : b, p.fromA ? b : a, p.bytes.data(), p.bytes.size()));
    }
    ASSERT_TRUE(writer.Close());
  }
  const std::string options =
      "-d udp.port==" + std::to_string(kPortA) + ",rtcp -d udp.port==" + std::to_string(kPortB) + ",rtcp";
  const auto lines = netate_test::Dissect(pcap, options, {"rtcp.pt", "rtcp.rtpfb.fmt", "_ws.expert.severity"});
  ASSERT_EQ(lines.size(), rtcp.size());
  uint32_t receiverReports = 0, tmmbrs = 0, tmmbns = 0;
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find(kExpertError), std::string::npos) << line;
    const size_t bar = line.find('|');
    const std::string types = line.substr(0, bar);
    const std::string fmts = line.substr(bar + 1, line.find('|', bar + 1) - bar - 1);
    receiverReports += types.find("201") != std::string::npos ? 1 : 0;
    if (types.find("205") != std::string::npos) {
      tmmbrs += fmts.find('3') != std::string::npos ? 1 : 0;
      tmmbns += fmts.find('4') != std::string::npos ? 1 : 0;
    }
  }
  std::printf("rtcp: %zu packets, %u with RR, %u with TMMBR, %u with TMMBN\n", rtcp.size(), receiverReports, tmmbrs,
              tmmbns);
  EXPECT_GT(receiverReports, 0u);
  EXPECT_GT(tmmbrs, 0u);
  EXPECT_GT(tmmbns, 0u);
}

TEST_F(DataConfSessionCallTest, AStarvedReceiverDecodesAgainAfterItsKeyFrameRequest) {
  ASSERT_NO_FATAL_FAILURE(OpenCall());
  size_t decodedAtResume = 0;
  size_t sentAtResume = 0;
  FeedScreen([&](uint32_t n) {
    if (n == kStallFrom) g_wire->Stall(true);
    if (n == kStallTo) {
      decodedAtResume = viewer_.DecodedCount();
      sentAtResume = g_wire->PicturesSent();
      g_wire->Stall(false);
    }
  });
  // Half the pictures sent after the stall decoded: the stream recovered
  // (the late pictures of the stall itself may be lost, and a key frame
  // takes a round trip to come).
  const auto recovered = [&] {
    const size_t sentAfter = g_wire->PicturesSent() - sentAtResume;
    return sentAfter > 0 && (viewer_.DecodedCount() - decodedAtResume) * 2 >= sentAfter;
  };
  const bool decodedAgain = media_testing::WaitFor(recovered, 60000);
  const size_t decodedAfter = viewer_.DecodedCount() - decodedAtResume;
  const size_t sentAfter = g_wire->PicturesSent() - sentAtResume;
  MEDIA_DataConf_CloseUpStream(a_);
  ASSERT_TRUE(media_testing::DrainQueue(kDataConfMsgQueue));
  viewer_.StopViewing();
  std::printf("after the stall: %zu of %zu sent pictures decoded; %u key-frame requests served\n", decodedAfter,
              sentAfter, source_.KeyFrameRequests());
  EXPECT_GT(source_.KeyFrameRequests(), 0u) << "the receiver asked the sharer for a key frame";
  ASSERT_TRUE(decodedAgain) << decodedAfter << " of " << sentAfter << " pictures sent after the stall decoded";

  // The last picture shown is one of the screen's pictures after the stall.
  const std::vector<std::vector<uint8_t>> pictures = viewer_.DecodedPictures();
  ASSERT_FALSE(pictures.empty());
  double best = 0.0;
  for (uint32_t n = kStallTo; n < kFrames && best < 35.0; ++n) best = std::max(best, source_.LumaPsnr(pictures.back(), n));
  EXPECT_GE(best, 35.0) << "the last decoded picture shows the screen after the stall";
}

}  // namespace
}  // namespace dataconf_session_call_test
