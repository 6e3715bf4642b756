// The local screen share end to end on the wire: the screen-share
// component (the fake, with a real encoder channel behind it) starts a
// share and reports message 2176 to the aux manager; the aux session opens
// its up stream on that channel; generated screen pictures are encoded,
// packetised by the network layer and handed to the application's send
// function (SRTP off). What left is written to pcap files with text2pcap
// and dissected by tshark: RTP with the negotiated payload type, the SSRC
// and sequence numbers rising from the initial one, RTCP sender reports,
// and the TMMBN answer of a TMMBR request, all without a malformed-packet
// expert message.
//
// The engine's encoder thins pictures that come faster than its frame rate:
// it reads a manual clock here, moved one screen interval per picture, so
// a slow machine (a sanitizer's) never makes it thin what it was offered.
// The pictures are still offered at 15 fps in real time, for the network
// layer's rate notifications, which follow the process clock, to come
// while the share goes on.
//
// The network layer's rate notifications reach the encoder channel through
// the engine's own bit-rate setter (watched on the way): the stream keeps
// flowing after them and the codec runs at the last rate they set.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "dataconf/testing/fake_components.h"
#include "dataconf/testing/screen_share_source.h"
#include "media/dataconf/rtc_aux_manager.h"
#include "media/dataconf/rtc_aux_upstream.h"
#include "media/dataconf/rtc_media_aux.h"
#include "media/dataconf/testing/recording_wuj_conf.h"
#include "media/session/media_msg.h"
#include "media/session/oxe_video_table.h"
#include "media/testing/media_test_support.h"
#include "netate/tests/netate_test_util.h"
#include "platform/config_store/wuj_global_cfg.h"
#include "platform/os/step_clock.h"
#include "support/testing/temp_dir.h"
#include "video_engine/engine/oxe_video_channels.h"
#include "video_engine/engine/oxe_video_engine.h"
#include "video_engine/video_coding/generic_encoder.h"
#include "video_engine/video_coding/video_coding_module.h"
#include "video_engine/video_engine/video_engine_impl.h"
#include "video_engine/video_engine/vie_encoder.h"

namespace aux_share_send_test {
namespace {

constexpr uint64_t kConfHandle = 0xC0F;
constexpr uint32_t kSsrc = 0x5EC0A11D;
constexpr uint32_t kRoom = 4321;
constexpr uint32_t kMaxBandwidth = 2000;
constexpr uint32_t kFrames = 150;  // 10 s at 15 fps
constexpr uint32_t kRequestedTmmbr = 5000;
constexpr uint16_t kRtpPort = 40004;
constexpr uint16_t kRtcpPort = 40005;
// tshark's severity number of an error-level expert message.
constexpr const char* kExpertError = "8388608";

struct Packet {
  uint32_t user;
  uint32_t kind;
  std::vector<uint8_t> bytes;
};
std::mutex g_lock;
std::vector<Packet> g_packets;

long Send(uint32_t user, uint32_t kind, const uint8_t* data, uint32_t length) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_packets.push_back({user, kind, std::vector<uint8_t>(data, data + length)});
  return 0;
}

std::atomic<uint32_t> g_rateCalls{0};
std::atomic<uint32_t> g_rateRefusals{0};
std::atomic<uint32_t> g_lastAppliedRate{0};

// The engine's own setter, with what it was asked and what it answered
// noted on the way.
OxeVideoEngineApi RateWatchingEngine() {
  OxeVideoEngineApi table = *OxeVideoDefaultEngine();
  table.Encoder_SetBitrate_Ext = [](OXE_V_HANDLE handle, OXE_V_BITRATE_PARAMS* rates) -> int32_t {
    const int32_t result = OXE_V_Encoder_SetBitrate_Ext(handle, rates);
    g_rateCalls++;
    if (result != 0) {
      g_rateRefusals++;
    } else if (rates != nullptr) {
      g_lastAppliedRate = std::min(rates->uiArsBitrate, rates->uiEncBitrate);
    }
    return result;
  };
  return table;
}

// The rate the channel's codec runs at (kbit/s).
uint32_t CodecRate(OXE_V_HANDLE handle) {
  oxe_engine::ViEChannelManagerScoped scoped(*oxe_engine::OxeEngineObject()->channel_manager());
  oxe_engine::ViEEncoder* encoder = scoped.Encoder(static_cast<oxe_engine::OxeEncoderChannel*>(handle)->channel_id);
  uint32_t rate = 0;
  if (encoder != nullptr && encoder->Vcm() != nullptr) encoder->Vcm()->EncoderBitrate(&rate);
  return rate;
}

std::vector<Packet> PacketsOf(uint32_t kind) {
  std::lock_guard<std::mutex> hold(g_lock);
  std::vector<Packet> out;
  for (const Packet& p : g_packets) {
    if (p.kind == kind) out.push_back(p);
  }
  return out;
}

// The conference proxy's part for this test: the screen-share component's
// reports go to the aux manager's conference message callback.
class AuxManagerSink : public IComponentASSink {
 public:
  void onAsStateUpdate(uint32_t event, uint32_t, uint32_t param, const void* data, uint32_t length) override {
    CRTCAuxManager::GetInstance()->ReceiveMsg(kConfHandle, event, static_cast<int32_t>(param), 0, data, length);
  }
  void onAsScreenDataUpdate(uint32_t, uint32_t, uint32_t, const void*, uint32_t) override {}
  void onAsAnnotationBGUpdate(void*) override {}
  void onAsAnnotationDataUpdate(uint32_t, uint32_t, uint32_t, const void*, uint32_t) override {}
  void onAsUserDefineMsg(uint32_t, uint32_t, uint32_t, const void*, uint32_t) override {}
  void onAsMsg3001(uint32_t, const char*, uint32_t) override {}
  void onAsMsg3003(uint32_t, uint32_t, uint32_t) override {}
  void onAsMsg3004(uint32_t, uint32_t, uint32_t) override {}
  void onAsMsg3008(uint32_t, uint32_t, uint32_t) override {}
  void onAsMsg3006(uint32_t, uint32_t, uint32_t) override {}
  void onAsMsg3007(uint32_t, uint32_t, uint32_t) override {}
  void onAsMsg3002(uint32_t, const char*, uint32_t) override {}
  void* onAsGetShareTokenInfo(void**) override { return nullptr; }
  void onAsUpdateScreenSize(uint32_t, uint32_t, int32_t) override {}
  void onAsResetCapThread() override {}
  uint32_t onAsAnnotationGetUsername(uint32_t, char*) override { return 0; }
  void onAsAnnotDataUpdate(const void*, uint32_t, uint32_t) override {}
  uint32_t onAsAnnotMsgCallback(uint32_t, uint32_t, uint32_t, void*, uint32_t) override { return 0; }
  void onAsScreenLock() override {}
};

// Writes the packets as a text2pcap hex dump and converts it with UDP
// headers on `port`; the pcap's path, or empty on failure.
std::string WritePcap(const rtc_testing::TempDir& dir, const std::string& name, const std::vector<Packet>& packets,
                      uint16_t port) {
  const std::string text = dir.File(name + ".txt");
  const std::string pcap = dir.File(name + ".pcap");
  FILE* out = std::fopen(text.c_str(), "w");
  if (out == nullptr) return "";
  for (const Packet& packet : packets) {
    for (size_t at = 0; at < packet.bytes.size(); at += 16) {
      std::fprintf(out, "%06zx ", at);
      for (size_t k = at; k < packet.bytes.size() && k < at + 16; ++k) std::fprintf(out, " %02x", packet.bytes[k]);
      std::fprintf(out, "\n");
    }
  }
  std::fclose(out);
  const std::string ports = std::to_string(port) + "," + std::to_string(port);
  const std::string cmd = "text2pcap -q -u " + ports + " '" + text + "' '" + pcap + "' >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0 ? pcap : "";
}

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t at = line.find('|'); at != std::string::npos; at = line.find('|', start)) {
    fields.push_back(line.substr(start, at - start));
    start = at + 1;
  }
  fields.push_back(line.substr(start));
  return fields;
}

class AuxShareSendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!netate_test::HaveTshark() || std::system("command -v text2pcap >/dev/null 2>&1") != 0) {
      GTEST_SKIP() << "tshark or text2pcap not installed";
    }
    OXE_V_INIT_PARAMS init{};
    init.eLogLevel = 2;
    init.uiLogSize = 8u << 20;
    std::snprintf(init.szLogDirectory, sizeof(init.szLogDirectory), "%s", dir_.dir().c_str());
    std::snprintf(init.appVersion, sizeof(init.appVersion), "%s", "aux share 1.0");
    ASSERT_EQ(OXE_V_Engine_Init(&init), 0);
    engineUp_ = true;
    // Before the share's encoder is made; the engine's exit deletes it
    // before the fixture ends.
    oxe_engine::OxeEngineObject()->channel_manager()->SetSendClock(&sendClock_);
    engine_ = RateWatchingEngine();
    OxeVideoSetEngineForTesting(&engine_);

    WujGlobalCfgReset();
    WujSetGlobalInt32Cfg(kAuxCfgMaxBandwidth, static_cast<int32_t>(kMaxBandwidth));
    MediaMsgProcs procs = {};
    procs.auxConf = CMediaAux::ProcessQARNMsg;
    CMediaMsg::SetMsgProcs(procs);
    ASSERT_EQ(g_MediaMsg.AuxInit(), 0);

    CRTCAuxManager* manager = CRTCAuxManager::GetInstance();
    manager->ResetForTesting();
    manager->m_confHandle.store(kConfHandle);
    manager->m_qelRoomId.store(kRoom);
    ASSERT_EQ(CMediaAux::CreateMediaObject(&sessionId_), 0);
    manager->m_streamSessionId.store(sessionId_);
    manager->UpdateSendRtpCallback(&Send);
    manager->SetAuxUpStreamSsrc(kSsrc);
    manager->m_shareStarted.store(1);
  }
  void TearDown() override {
    CRTCAuxManager* manager = CRTCAuxManager::GetInstance();
    if (sessionId_ != 0) {
      CMediaAux* session = CMediaAux::GetMediaObject(sessionId_);
      if (session != nullptr) {
        session->CloseUpStream();
        session->DecRef();
      }
      media_testing::DrainQueue(kAuxConfMsgQueue);
      CMediaAux::DeleteMediaObject(sessionId_);
    }
    manager->ResetForTesting();
    g_MediaMsg.AuxUnInit();
    CMediaMsg::SetMsgProcs(MediaMsgProcs{});
    WujGlobalCfgReset();
    OxeVideoSetEngineForTesting(nullptr);
    if (engineUp_) OXE_V_Engine_Exit();
  }

  rtc_testing::TempDir dir_{"aux_share_send"};
  bool engineUp_ = false;
  platform::os::ManualClock sendClock_{int64_t{1000000} * 1000};
  OxeVideoEngineApi engine_;
  uint32_t sessionId_ = 0;
  dc_testing::FakeComponentScript script_;
  media_testing::LogCapture log_;
  RecordingWujConf conf_;
};

TEST_F(AuxShareSendTest, ScreenShareLeavesAsRtpAndRtcpTheDissectorReads) {
  dc_testing::ScreenShareSource source;
  script_.share_source = &source;
  dc_testing::FakeAsComponent component(&script_);
  AuxManagerSink sink;
  component.RegSink(&sink, 0, 0);
  ASSERT_EQ(component.SH_Start_Share(), 0u);
  ASSERT_NE(source.Encoder(), nullptr) << "the share has an encoder channel";
  const int32_t codec = source.CodecType();
  EXPECT_TRUE(codec == OXE_V_ENCODER_H265_SCC_SW || codec == OXE_V_ENCODER_H264_SW) << codec;
  ASSERT_TRUE(media_testing::DrainQueue(kAuxConfMsgQueue));

  CMediaAux* session = CMediaAux::GetMediaObject(sessionId_);
  ASSERT_NE(session, nullptr);
  CRTCAuxUpStream* up = session->UpStream();
  ASSERT_NE(up, nullptr);
  ASSERT_TRUE(up->IsOpen()) << "message 2176 opened the up stream on the share's channel";
  EXPECT_EQ(up->Ssrc(), kSsrc);
  EXPECT_EQ(up->GetMaxBwe(), kMaxBandwidth);

  // The frame count when the first rate notification was applied.
  uint32_t framesAtFirstRate = kFrames;
  // The screen's pace: one picture every 1/15 s, paced from the previous
  // one so that a loaded machine does not send a burst the encoder thins.
  // The encoder keeps only the newest picture waiting, and a sanitizer
  // build on a busy machine encodes fewer than 15 a second: there the next
  // picture waits until the encoder is within kBehind pictures of what was
  // offered (the share's first pictures, which it loses, and the one being
  // encoded), so the encoder's own speed sets the pace instead of the
  // pictures it could not take. An encoder that stops is still seen below:
  // after one such wait runs out the pace is the screen's again.
  constexpr uint32_t kBehind = 4;
  bool keepingUp = true;
  auto next = std::chrono::steady_clock::now();
  for (uint32_t n = 0; n < kFrames; ++n) {
    std::this_thread::sleep_until(next);
    if (keepingUp && n > kBehind) {
      keepingUp = media_testing::WaitFor([&] { return up->FrameCount() + kBehind >= n; });
    }
    next = std::chrono::steady_clock::now() + std::chrono::microseconds(66667);
    sendClock_.AdvanceUs(66667);
    EXPECT_EQ(source.Feed(n), 0) << n;
    if (framesAtFirstRate == kFrames && g_rateCalls.load() != 0) framesAtFirstRate = up->FrameCount();
  }
  // The pictures offered are encoded (the encoder thread may still hold the
  // last ones); what was encoded reaches the wire once the pacer has let it
  // go.
  EXPECT_TRUE(media_testing::WaitFor([&] { return up->FrameCount() >= kFrames / 2; }))
      << "most pictures were encoded: " << up->FrameCount();
  const uint32_t frames = up->FrameCount();
  // The network layer's notifications arrived early in the share and were
  // applied: the codec runs at the last rate they set, and the frames
  // above came after them.
  ASSERT_GT(g_rateCalls.load(), 0u) << "the network layer's rates reached the engine";
  EXPECT_EQ(g_rateRefusals.load(), 0u) << "every notified rate is one the engine takes";
  // The codec passes over changes smaller than its dead band; a
  // notification may be on its way through the session queue while the
  // test looks.
  EXPECT_TRUE(media_testing::WaitFor([&] {
    const uint32_t codecRate = CodecRate(source.Encoder());
    const uint32_t set = g_lastAppliedRate.load();
    return (codecRate > set ? codecRate - set : set - codecRate) < oxe_engine::kRateDeadBandKbit;
  }))
      << "the codec follows the notified rate: " << CodecRate(source.Encoder()) << " kbit/s, last set "
      << g_lastAppliedRate.load();
  EXPECT_GE(frames, framesAtFirstRate + kFrames / 3)
      << "encoding went on after the first rate change (" << framesAtFirstRate << " frames before it)";
  EXPECT_TRUE(media_testing::WaitFor([] { return !PacketsOf(kAuxPacketRtp).empty(); }));

  // A TMMBR above the negotiated maximum: answered with one TMMBN of the
  // requested rate, and the stream capped at maxBwe.
  const RtcpTmmbrItem entry{kSsrc, kRequestedTmmbr};
  up->SendTMMBNPacket(&entry);
  session->SetUpStreamTmmbr(kRequestedTmmbr);
  ASSERT_TRUE(media_testing::DrainQueue(kAuxConfMsgQueue));
  EXPECT_TRUE(log_.Contains("notify message NotifyReceivedTmmbr, " + std::to_string(kMaxBandwidth)));
  bool reported = false;
  for (const WujConfCallRecord& call : conf_.CallsOf("wuj_conf_as_message_callback_fun")) {
    reported = reported || call.values[3] == MEDIA_UPSTREAM_MSG_TMMBR_RECEIVED;
  }
  EXPECT_TRUE(reported) << "message 102 reached the conference";

  session->CloseUpStream();
  ASSERT_TRUE(media_testing::DrainQueue(kAuxConfMsgQueue));
  component.SH_Stop();
  session->DecRef();

  // ---- RTP ----
  const std::vector<Packet> rtp = PacketsOf(kAuxPacketRtp);
  ASSERT_GT(rtp.size(), frames) << "every frame is one packet or more";
  for (const Packet& p : rtp) EXPECT_EQ(p.user, kRoom);
  const std::string rtpPcap = WritePcap(dir_, "aux_rtp", rtp, kRtpPort);
  ASSERT_FALSE(rtpPcap.empty());
  const auto rtpLines = netate_test::Dissect(
      rtpPcap, "-d udp.port==" + std::to_string(kRtpPort) + ",rtp",
      {"rtp.version", "rtp.p_type", "rtp.ssrc", "rtp.seq", "_ws.expert.message", "_ws.expert.severity"});
  ASSERT_EQ(rtpLines.size(), rtp.size());
  char ssrcText[16];
  std::snprintf(ssrcText, sizeof(ssrcText), "0x%08x", kSsrc);
  const uint32_t payloadType = source.settings().payloadType;
  // The stream's sequence starts after the one SRTP recorded: no SSRC sent
  // before, so at 1.
  uint32_t expectedSeq = 1;
  for (size_t i = 0; i < rtpLines.size(); ++i) {
    const std::vector<std::string> f = Split(rtpLines[i]);
    ASSERT_GE(f.size(), 6u) << rtpLines[i];
    EXPECT_EQ(f[0], "2") << i;
    EXPECT_EQ(f[1], std::to_string(payloadType)) << i;
    EXPECT_EQ(f[2], ssrcText) << i;
    EXPECT_EQ(f[3], std::to_string(expectedSeq & 0xFFFF)) << i << ": sequence numbers rise by one";
    EXPECT_EQ(f[4].find("Malformed"), std::string::npos) << i << ": " << rtpLines[i];
    EXPECT_EQ(f[5].find(kExpertError), std::string::npos) << i << ": " << rtpLines[i];
    expectedSeq = static_cast<uint32_t>(std::stoul(f[3])) + 1;
  }

  // ---- RTCP ----
  const std::vector<Packet> rtcp = PacketsOf(kAuxPacketRtcp);
  ASSERT_FALSE(rtcp.empty());
  const std::string rtcpPcap = WritePcap(dir_, "aux_rtcp", rtcp, kRtcpPort);
  ASSERT_FALSE(rtcpPcap.empty());
  const auto rtcpLines = netate_test::Dissect(
      rtcpPcap, "-d udp.port==" + std::to_string(kRtcpPort) + ",rtcp",
      {"rtcp.pt", "rtcp.senderssrc", "rtcp.rtpfb.fmt", "rtcp.rtpfb.tmmbr.fci.ssrc",
       "rtcp.rtpfb.tmmbr.fci.exp", "rtcp.rtpfb.tmmbr.fci.mantissa", "_ws.expert.message", "_ws.expert.severity"});
  ASSERT_EQ(rtcpLines.size(), rtcp.size());
  size_t senderReports = 0;
  size_t tmmbn = 0;
  for (const std::string& line : rtcpLines) {
    const std::vector<std::string> f = Split(line);
    ASSERT_GE(f.size(), 8u) << line;
    EXPECT_EQ(f[6].find("Malformed"), std::string::npos) << line;
    EXPECT_EQ(f[7].find(kExpertError), std::string::npos) << line;
    std::set<std::string> types;
    for (size_t at = 0, next = 0; at <= f[0].size(); at = next + 1) {
      next = f[0].find(',', at);
      if (next == std::string::npos) next = f[0].size();
      types.insert(f[0].substr(at, next - at));
    }
    if (types.count("200") != 0 && f[1].find(ssrcText) != std::string::npos) ++senderReports;
    if (types.count("205") != 0 && f[2].find('4') != std::string::npos) {
      ++tmmbn;
      EXPECT_NE(f[3].find(ssrcText), std::string::npos) << line;
      const uint64_t bps = static_cast<uint64_t>(std::stoul(f[5])) << std::stoul(f[4]);
      EXPECT_EQ(bps, static_cast<uint64_t>(kRequestedTmmbr) * 1024) << "the requested rate, in the builder's unit";
    }
  }
  EXPECT_GE(senderReports, 1u) << "the stream's sender reports";
  std::printf("share: codec %d, %u frames encoded, %zu RTP packets, %zu RTCP packets, %zu sender reports, "
              "%u rate changes, last %u kbit/s\n",
              codec, frames, rtp.size(), rtcp.size(), senderReports, g_rateCalls.load(), g_lastAppliedRate.load());
  EXPECT_EQ(tmmbn, 1u) << "one TMMBN";
}

}  // namespace
}  // namespace aux_share_send_test
