// The glue around a session's video transport connections: where outgoing
// packets of either connection go, the log level mapping and the log sink,
// and a loopback of real frames: the send connection's packets through the
// sending video object's send path (SRTP on), over a list standing for the
// network, into another video object's receive path.
#include "media/video/rtc_trox_connection.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "media/common/media_log.h"
#include "media/testing/media_test_support.h"
#include "media/video/rtc_video.h"
#include "media/video/rtc_video_srtp.h"
#include "support/testing/temp_dir.h"
#include "transport/lumora/lmr_log.h"
#include "transport/trox/tests/trox_loopback.h"

namespace rtc_trox_connection_test {

using Bytes = std::vector<uint8_t>;

// Stands for the network: each sent packet is kept with its kind, in sending order. The lock is
// needed because the network layer's process thread may append while the test counts.
struct Wire {
  std::mutex lock;
  std::vector<std::pair<uint32_t, Bytes>> packets;
  void Clear() {
    std::lock_guard<std::mutex> guard(lock);
    packets.clear();
  }
  size_t Count(uint32_t kind) {
    std::lock_guard<std::mutex> guard(lock);
    size_t n = 0;
    for (const auto& p : packets) n += (p.first == kind) ? 1 : 0;
    return n;
  }
};
// Global because the send function ToWire gets no user pointer to find its target by. It outlives
// the single tests, so SetUp clears it.
Wire g_wire;

long ToWire(uint32_t, uint32_t kind, const uint8_t* data, uint32_t length) {
  std::lock_guard<std::mutex> guard(g_wire.lock);
  // The bytes are copied, so the entry stays valid after the sender's buffer is gone.
  g_wire.packets.push_back({kind, Bytes(data, data + length)});
  return 0;
}

constexpr uint32_t kSsrc = 0x5A5A0001;

// Builds a 40-byte packet: the 12-byte RTP header with version 2 and payload type 96, then zeros.
// The SSRC goes big-endian into bytes 8 to 11, so 0x5A5A0001 becomes 5A 5A 00 01.
Bytes Rtp(uint32_t ssrc) {
  Bytes p(40, 0);
  p[0] = 0x80;
  p[1] = 96;
  p[8] = static_cast<uint8_t>(ssrc >> 24);
  p[9] = static_cast<uint8_t>(ssrc >> 16);
  p[10] = static_cast<uint8_t>(ssrc >> 8);
  p[11] = static_cast<uint8_t>(ssrc);
  return p;
}

// The result points into the given bytes and owns nothing, so the vector must stay alive and keep
// its size while the packet is used. In these tests kind 0 is RTP and kind 1 is RTCP.
Lumora::LmrPacket Packet(Bytes& bytes, uint32_t kind, uint8_t isMain) {
  Lumora::LmrPacket packet;
  packet.data = bytes.data();
  packet.length = static_cast<uint32_t>(bytes.size());
  packet.packetType = kind;
  packet.isMain = isMain;
  return packet;
}

class TroxConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OXE_SvcSrtpInit();
    g_wire.Clear();
    video = CRTCVideo::Create(51);
    ASSERT_NE(video, nullptr);
    video->SetStreamCallbacks(51, nullptr, ToWire);
    // The up stream takes the SSRC that the test packets and the real send connection use.
    video->GetUpStream(0)->SetIdentityForTesting(kSsrc, 1);
  }
  void TearDown() override { video->Release(); }
  CRTCVideo* video = nullptr;
};

TEST_F(TroxConnectionTest, OutgoingPacketsReachTheVideoObjectOrAreRefused) {
  // The second argument is null in all four objects, which is what the non-main cases run into:
  // they end with "m_data is nullptr". The two orphans lack the video object as well.
  CRTCTroxSendConnection send(video, nullptr);
  CRTCTroxRecvConnection recv(video, nullptr);
  CRTCTroxSendConnection orphanSend(nullptr, nullptr);
  CRTCTroxRecvConnection orphanRecv(nullptr, nullptr);
  Bytes rtp = Rtp(kSsrc);
  // The smallest receiver report: version 2 with no report blocks, type 201, and length 1, which
  // stands for (1 + 1) * 4 = 8 bytes.
  Bytes rr = {0x80, 201, 0, 1, 0, 0, 0, 1};
  // Exactly one of sendSide and recvSide is set in each case; the loop calls the one that is not
  // null.
  struct Case {
    const char* name;
    Lumora::LmrSendConnectionDataCallback* sendSide;
    Lumora::LmrRecvConnectionDataCallback* recvSide;
    Bytes* bytes;
    uint32_t kind;
    uint8_t isMain;
    int32_t result;
    uint32_t wireKind;  // 0: nothing sent
    const char* logLine;
  };
  const Case cases[] = {
      {"main RTP on the send connection", &send, nullptr, &rtp, 0, 1, 0, kRtcPktVideoRtp, nullptr},
      {"main RTCP on the send connection", &send, nullptr, &rr, 1, 1, 0, kRtcPktVideoRtcp, nullptr},
      {"RTCP of the receive connection", nullptr, &recv, &rr, 1, 1, 0, kRtcPktVideoRtcp, nullptr},
      {"RTP offered by the receive connection", nullptr, &recv, &rtp, 0, 1, -1, 0,
       "Send packet err"},
      {"non-main packet without data owner", &send, nullptr, &rtp, 0, 0, -1, 0, "m_data is nullptr"},
      {"non-main RTCP of the receive side", nullptr, &recv, &rr, 1, 0, -1, 0, "m_data is nullptr"},
      {"send glue without video object", &orphanSend, nullptr, &rtp, 0, 1, -1, 0,
       "m_video is nullptr"},
      {"receive glue without video object", nullptr, &orphanRecv, &rr, 1, 1, -1, 0,
       "m_video is nullptr"},
  };
  for (const Case& c : cases) {
    g_wire.Clear();
    // A new capture for each case, so a line logged by an earlier case cannot satisfy this one.
    media_testing::LogCapture log;
    const Lumora::LmrPacket packet = Packet(*c.bytes, c.kind, c.isMain);
    const int32_t result = c.sendSide != nullptr ? c.sendSide->OnSendPacket(1, 1, packet)
                                                 : c.recvSide->OnSendPacket(2, 1, packet);
    EXPECT_EQ(result, c.result) << c.name;
    std::lock_guard<std::mutex> guard(g_wire.lock);
    if (c.wireKind == 0) {
      EXPECT_TRUE(g_wire.packets.empty()) << c.name << ": nothing may be sent";
    } else {
      // Must stop the test on failure, since the next line reads the first packet.
      ASSERT_EQ(g_wire.packets.size(), 1u) << c.name;
      EXPECT_EQ(g_wire.packets[0].first, c.wireKind) << c.name;
    }
    if (c.logLine != nullptr) {
      EXPECT_TRUE(log.Contains(c.logLine)) << c.name << ": expected \"" << c.logLine << "\"";
    }
  }
  EXPECT_EQ(orphanRecv.ReportBandwidth(nullptr, 300), -1) << "an estimate needs a video object";
  EXPECT_EQ(recv.ReportBandwidth(nullptr, 300), 0);
}

TEST(TroxConnectionLevel, MediaLevelsMapToTheNetworkLayersLevels) {
  // The print level is process-wide, so it is saved here and put back at the end for the tests
  // that follow.
  const int32_t saved = CRTCTroxSendConnection::GetPrintLevel();
  const struct {
    int32_t level;
    // Media levels 0 to 3 map to one more than themselves. Values outside that range, such as 7
    // and -1, get 3, the same as level 2, yet GetPrintLevel still answers the value that was set.
    int32_t library;
  } cases[] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {7, 3}, {-1, 3}};
  for (const auto& c : cases) {
    CRTCTroxSendConnection::SetPrintLevel(c.level);
    EXPECT_EQ(Lumora::GetLogLevel(), c.library) << "media level " << c.level;
    EXPECT_EQ(CRTCTroxSendConnection::GetPrintLevel(), c.level);
  }
  CRTCTroxSendConnection::SetPrintLevel(saved);
}

TEST(TroxConnectionLog, LibraryLinesLandInTheirFilesWithTheirTags) {
  rtc_testing::TempDir dir("trox_log");
  // Ends whatever log is open, so that the Init below starts with this test's directory.
  MediaLog_UnInit();
  // The stored directory is joined to file names as it stands.
  const std::string directory = dir.dir() + "/";
  ASSERT_EQ(MediaLog_Init(kLogDebug, 4096, directory.c_str()), 0);
  // The most detailed of the mapped media levels.
  CRTCTroxSendConnection::SetPrintLevel(3);
  CRTCTroxConnection::OpenConnectionLog();
  CRTCTroxConnection::OnVideoLog(1, "line one");
  CRTCTroxConnection::OnVideoLog(2, "line two");
  CRTCTroxConnection::OnVideoLog(3, "line three");
  CRTCTroxConnection::OnVideoLog(0, "line zero");
  CRTCTroxConnection::OnVideoLog(5, "line five");
  // A null line has no expectation of its own; the call only has to return.
  CRTCTroxConnection::OnVideoLog(3, nullptr);
  CRTCTroxConnection::CloseConnectionLog();
  // The files are read right after, so the pending lines must be on disk first.
  LogFlushForTest(5000);
  const std::string errors = rtc_testing::ReadFile(dir.File("qel_connection_error.txt"));
  const std::string lines = rtc_testing::ReadFile(dir.File("qel_connection.txt"));
  EXPECT_NE(errors.find("[Err]line one"), std::string::npos) << "code 1 is an error line";
  EXPECT_EQ(lines.find("line one"), std::string::npos) << "errors stay out of the main file";
  EXPECT_NE(lines.find("[War]line two"), std::string::npos);
  EXPECT_NE(lines.find("[Inf]line three"), std::string::npos);
  EXPECT_NE(lines.find("[Dbg]line zero"), std::string::npos) << "code 0 is debug";
  EXPECT_NE(lines.find("[Dbg]line five"), std::string::npos) << "code 5 is debug";
  MediaLog_UnInit();
  CRTCTroxSendConnection::SetPrintLevel(2);
}

// Real frames through a real send connection, the sending object's send path
// with SRTP, and a second object's receive path with its own receive
// connection: every packet that left must unprotect on the other side.
TEST_F(TroxConnectionTest, FramesLoopFromASendConnectionIntoAReceivePath) {
  MEDIA_SRTP_DIR_PARAMS params = {};
  params.iCryptoSuiteType = kRtcSrtpSuiteAes128Sha80;
  // A fixed pattern that fills the 30 bytes the suite needs, 16 of key and 14 of salt. The cast
  // keeps the low 8 bits: i = 22 gives 245, and i = 23 gives 256, stored as 0.
  for (uint32_t i = 0; i < 30; ++i) params.acSrtpKey[i] = static_cast<uint8_t>(i * 11 + 3);
  params.ulSrtpKeyLen = 30;
  CRTCVideoSrtp* sendHolder = CRTCVideoSrtp::Create();
  CRTCVideoSrtp* recvHolder = CRTCVideoSrtp::Create();
  video->SetMediaSrtpPtr(sendHolder);
  // Direction 1 is sending and 0 is receiving. Both sides get the same params, because the peer
  // can unprotect only with the key the sender used.
  ASSERT_EQ(video->EnableUnidirectionalSRTP(1, &params), 0);

  CRTCVideo* peer = CRTCVideo::Create(52);
  ASSERT_NE(peer, nullptr);
  peer->SetMediaSrtpPtr(recvHolder);
  ASSERT_EQ(peer->EnableUnidirectionalSRTP(0, &params), 0);
  CRTCTroxRecvConnection* peerRecv = CRTCTroxRecvConnection::Create(peer);
  ASSERT_NE(peerRecv, nullptr);
  // The peer only receives, so its send connection stays null.
  peer->SetConnection(nullptr, peerRecv);

  CRTCTroxSendConnection* send = CRTCTroxSendConnection::Create(video);
  ASSERT_NE(send, nullptr);
  ASSERT_TRUE(send->HasConnection()) << "the network layer must create the send connection";
  uint32_t streamId = 0;
  std::shared_ptr<Lumora::LmrTroxUpStream> up = send->CreateStream(streamId);
  ASSERT_NE(up, nullptr);
  Lumora::LmrUpRtpParam rtp;
  // Must be the SSRC given to the up stream in SetUp; the receive statistics are looked up by it
  // as well.
  rtp.ssrc = kSsrc;
  rtp.payloadType = 96;
  rtp.codecType = TROX_CODEC_H264;
  // Without FEC the wire carries only the stream's own media packets.
  rtp.fecType = Lumora::QZV_FEC_NONE;
  rtp.streamType = Lumora::LMR_STREAM_MAIN;
  ASSERT_EQ(up->SetRtpParam(rtp), 0);
  ASSERT_EQ(up->Start(), 0);
  up->SetBandwidth(2000, 2500);
  send->SetBweParams(2500, 64, 2500);

  trox_loopback::StreamSource source(TROX_CODEC_H264, 6000, 1500, 7);
  constexpr uint32_t kFrames = 10;
  for (uint32_t i = 0; i < kFrames; ++i) {
    trox_loopback::EncodedFrame frame = source.Next(i == 0);
    Lumora::LmrFrameInfo info;
    info.data = frame.data.data();
    info.length = static_cast<uint32_t>(frame.data.size());
    // Steps of 3000 on the 90 kHz video clock are 1/30 second, so the ten frames run from 90000 to
    // 117000.
    info.timestamp = 90000 + 3000 * i;
    info.frameType = frame.key ? Lumora::LMR_FRAME_KEY : Lumora::LMR_FRAME_NON_KEY_1;
    info.width = 1280;
    info.height = 720;
    ASSERT_EQ(up->InputFrame(info), 0) << "frame " << i;
  }
  // At least the key frame's packets and one packet per other frame.
  ASSERT_TRUE(media_testing::WaitFor([] { return g_wire.Count(kRtcPktVideoRtp) >= 5 + kFrames; }))
      << "the send connection's packets must reach the send function";
  // The stream goes first, then the test's own reference to it, then the connection. After Destroy
  // nothing appends to the wire, so the packets collected below are the complete set.
  send->DeleteStream(streamId);
  up.reset();
  CRTCTroxSendConnection::Destroy(send);  // stops the process thread

  // Copied out under the lock, so that the peer's receive path runs without holding it.
  std::vector<Bytes> rtpOnWire;
  {
    std::lock_guard<std::mutex> guard(g_wire.lock);
    for (const auto& p : g_wire.packets) {
      if (p.first == kRtcPktVideoRtp) rtpOnWire.push_back(p.second);
    }
  }
  // Delivered in wire order, with none lost or repeated, so the counts below can be compared
  // exactly.
  for (const Bytes& packet : rtpOnWire) {
    peer->RecvPacket(kRtcPktVideoRtp, packet.data(), static_cast<uint32_t>(packet.size()));
  }
  VideoSrtpRecvStat stat;
  ASSERT_TRUE(recvHolder->CopyRecvStat(recvHolder->srtpGetRecv(kSsrc), &stat));
  EXPECT_EQ(stat.packets, rtpOnWire.size()) << "every sent packet must unprotect at the peer";
  EXPECT_EQ(stat.authFailNum, 0u);
  EXPECT_EQ(peer->GetRtpDropCount(), rtpOnWire.size())
      << "without a track for the SSRC each packet goes to the receive connection";
  // A packet dropped before the wire would be missing from rtpOnWire and unnoticed by the
  // comparisons above; this check covers it.
  EXPECT_EQ(video->GetSrtpSendDropCount(), 0u);

  // The peer must let go of the receive connection before that is destroyed.
  peer->SetConnection(nullptr, nullptr);
  CRTCTroxRecvConnection::Destroy(peerRecv);
  // Both objects stop using their holders before the holders are destroyed. This matters most for
  // the sending object, which is released only in TearDown, when its holder is already gone.
  video->DisableSRTP();
  peer->DisableSRTP();
  peer->Release();
  CRTCVideoSrtp::Destroy(sendHolder);
  CRTCVideoSrtp::Destroy(recvHolder);
}

}  // namespace rtc_trox_connection_test
