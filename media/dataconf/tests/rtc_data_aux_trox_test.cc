// The data side's network send glue over the real network layer: packet
// dispatch of the send connection, the up-stream glue's set-up, forwarding
// and notices (drops, bit rates, LTR, key frames), frames that come back as
// packets on the process thread, and the connection log sink.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "media/dataconf/rtc_data_aux_trox_sendconnection.h"
#include "media/dataconf/rtc_data_aux_trox_upstream.h"
#include "media/dataconf/rtc_data_trox_connection_log.h"
#include "media/testing/media_test_support.h"
#include "support/testing/temp_dir.h"
#include "transport/lumora/lmr_log.h"
#include "transport/trox/tests/trox_loopback.h"

namespace data_aux_trox_test {

// An up stream as the glue sees it: records every packet and request.
class RecordingOwner : public CRTCDataTroxSendCallback, public CRTCDataAuxUpStreamCallback {
 public:
  void DataRtcpSendProc(uint32_t reserved, uint32_t streamId, uint32_t isRtcp, const uint8_t*,
                        uint32_t length, uint32_t flag) override {
    std::lock_guard<std::mutex> hold(lock);
    rtcp.push_back({reserved, streamId, isRtcp, length, flag});
  }
  void DataRtpSendProc(uint32_t isRtcp, const uint8_t* data, uint32_t length, uint32_t flag) override {
    std::lock_guard<std::mutex> hold(lock);
    rtp.push_back({isRtcp, flag, length, data != nullptr && length > 1 ? data[1] : 0u});
  }
  void SendKeyFrame(uint32_t reason) override { keyFrameReasons.push_back(reason); }
  void SetBitrate(uint32_t encoder, uint32_t total) override { bitrates.push_back({encoder, total}); }

  size_t RtpCount() {
    std::lock_guard<std::mutex> hold(lock);
    return rtp.size();
  }

  struct Rtcp {
    uint32_t reserved, streamId, isRtcp, length, flag;
  };
  struct Rtp {
    uint32_t isRtcp, flag, length, secondByte;
  };
  std::mutex lock;
  std::vector<Rtcp> rtcp;
  std::vector<Rtp> rtp;
  std::vector<uint32_t> keyFrameReasons;
  std::vector<std::pair<uint32_t, uint32_t>> bitrates;
};

class RecordingEncoder : public CRTCConnectionEncoder {
 public:
  int32_t SendKeyFrame() override { return 0; }
  int32_t SetLtrfInfo(uint64_t info, uint32_t flag) override {
    ltr.push_back({info, flag});
    return 0;
  }
  int32_t SetEncBitrate(uint32_t, uint32_t) override { return 0; }
  int32_t DropFrame() override {
    ++drops;
    return 0;
  }
  std::vector<std::pair<uint64_t, uint32_t>> ltr;
  uint32_t drops = 0;
};

TEST(DataTroxSendConnectionTest, PacketsReachTheOwnerByType) {
  RecordingOwner owner;
  CRTCDataTroxSendConnection connection(&owner);
  ASSERT_TRUE(connection.HasConnection());
  EXPECT_EQ(connection.GetConnectionId() % 2, 1u) << "send connections have odd ids";

  uint8_t bytes[20] = {0x80, 0x60};
  struct Case {
    uint32_t type;
    bool rtcp;
  };
  const Case cases[] = {{0, false}, {1, true}, {2, false}, {77, false}};
  for (const Case& c : cases) {
    Lumora::LmrPacket packet;
    packet.data = bytes;
    packet.length = sizeof(bytes);
    packet.packetType = c.type;
    EXPECT_EQ(connection.OnSendPacket(connection.GetConnectionId(), 9, packet), kDataConfOk);
  }
  ASSERT_EQ(owner.rtcp.size(), 1u);
  EXPECT_EQ(owner.rtcp[0].streamId, 9u);
  EXPECT_EQ(owner.rtcp[0].isRtcp, 1u);
  EXPECT_EQ(owner.rtcp[0].reserved, 0u);
  EXPECT_EQ(owner.rtcp[0].length, sizeof(bytes));
  ASSERT_EQ(owner.rtp.size(), 3u) << "types 0, 2 and 77 are RTP";
  for (const RecordingOwner::Rtp& p : owner.rtp) {
    EXPECT_EQ(p.isRtcp, 0u);
    EXPECT_EQ(p.flag, 0u);
    EXPECT_EQ(p.length, sizeof(bytes));
  }

  CRTCDataTroxSendConnection orphan(nullptr);
  Lumora::LmrPacket packet;
  packet.data = bytes;
  packet.length = sizeof(bytes);
  EXPECT_EQ(orphan.OnSendPacket(orphan.GetConnectionId(), 1, packet), kDataConfErr);
}

TEST(DataTroxUpStreamTest, InitializeNeedsAConnection) {
  RecordingOwner owner;
  CRTCDataConfTroxUpStream glue(nullptr, &owner);
  uint32_t streamId = 0;
  EXPECT_EQ(glue.Initialize(&streamId), kDataConfNoNetObject);
  EXPECT_EQ(streamId, 0u);
  EXPECT_EQ(glue.Start(), kDataConfErr);
  EXPECT_EQ(glue.GetStatistics().totalPacketNum, 0u);
}

class DataTroxUpStreamFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(connection.HasConnection());
    ASSERT_EQ(glue.Initialize(&streamId), kDataConfOk);
    ASSERT_NE(streamId, 0u);
  }
  RecordingOwner owner;
  CRTCDataTroxSendConnection connection{&owner};
  CRTCDataConfTroxUpStream glue{&connection, &owner};
  RecordingEncoder encoder;
  uint32_t streamId = 0;
};

TEST_F(DataTroxUpStreamFixture, DropRequestsDropEverySecondFrame) {
  for (int i = 0; i < 4; ++i) EXPECT_EQ(glue.HandleDropFrame(), kDataConfErr) << "no encoder";
  EXPECT_EQ(glue.DropCount(), 0u) << "requests without an encoder are not counted";

  glue.ConnectEncoder(&encoder);
  std::vector<uint32_t> dropsAfter;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(glue.HandleDropFrame(), kDataConfOk);
    dropsAfter.push_back(encoder.drops);
  }
  EXPECT_EQ(dropsAfter, (std::vector<uint32_t>{0, 1, 1, 2})) << "requests 2 and 4 drop";
  EXPECT_EQ(glue.DropCount(), 4u);
  glue.ConnectEncoder(nullptr);
}

TEST_F(DataTroxUpStreamFixture, NoticesReachEncoderAndOwner) {
  media_testing::LogCapture log;
  EXPECT_EQ(glue.HandleBitrate(100, 120), kDataConfErr) << "no encoder";
  EXPECT_TRUE(owner.bitrates.empty());
  Lumora::LmrLtrEvent ltr;
  ltr.useLtrf = 1;
  ltr.ltrfId = 0x1234;
  ltr.rtt = 42;
  EXPECT_EQ(glue.HandleLtrEvent(ltr), kDataConfErr);

  glue.ConnectEncoder(&encoder);
  for (uint32_t i = 0; i < 21; ++i) EXPECT_EQ(glue.HandleBitrate(300 + i, 500), kDataConfOk);
  ASSERT_EQ(owner.bitrates.size(), 21u) << "bit rates go to the owner, not the encoder";
  EXPECT_EQ(owner.bitrates[0], std::make_pair(300u, 500u));
  EXPECT_EQ(glue.HandleLtrEvent(ltr), kDataConfOk);
  ASSERT_EQ(encoder.ltr.size(), 1u);
  EXPECT_EQ(encoder.ltr[0].first, (42ull << 32) | 0x1234u);
  EXPECT_EQ(encoder.ltr[0].second, 1u);
  EXPECT_EQ(glue.HandleReceivedIdrRequest(7), kDataConfOk);
  EXPECT_EQ(owner.keyFrameReasons, (std::vector<uint32_t>{7}));
  glue.ConnectEncoder(nullptr);

  // 22 notices in all (the first without an encoder): the line is written
  // for the first and the 21st only.
  EXPECT_EQ(log.Count("NotifyBitrate encBitrate:"), 2u);
}

TEST_F(DataTroxUpStreamFixture, FramesComeBackAsPacketsUntilTheStreamIsGone) {
  Lumora::LmrUpRtpParam rtp;
  rtp.ssrc = 0x0A0B0C0D;
  rtp.payloadType = 106;
  rtp.codecType = TROX_CODEC_H264;
  rtp.streamType = Lumora::LMR_STREAM_AUX;
  rtp.enableServiceStreamId = 1;
  ASSERT_EQ(glue.SetRtpParam(rtp), kDataConfOk);
  EXPECT_EQ(glue.SetUserDefinedStreamID(0), kDataConfOk);
  EXPECT_EQ(glue.SetBandwidth(2000), Lumora::LMR_OK);
  EXPECT_EQ(glue.SetBweBandWidthParams(2000, 4000), kDataConfOk);
  EXPECT_EQ(connection.SetBweParams(2000, 256, 4000), kDataConfOk);
  EXPECT_EQ(connection.SetPacingParams(7), kDataConfOk);
  ASSERT_EQ(glue.Start(), Lumora::LMR_OK);

  trox_loopback::StreamSource source(TROX_CODEC_H264, 6000, 1500, 3);
  constexpr uint32_t kFrames = 5;
  for (uint32_t i = 0; i < kFrames; ++i) {
    trox_loopback::EncodedFrame frame = source.Next(i == 0);
    Lumora::LmrFrameInfo info;
    info.data = frame.data.data();
    info.length = static_cast<uint32_t>(frame.data.size());
    info.timestamp = 90000 + 6000 * i;
    info.frameType = frame.key ? Lumora::LMR_FRAME_KEY : Lumora::LMR_FRAME_NON_KEY_1;
    info.width = 1280;
    info.height = 720;
    ASSERT_EQ(glue.InputFrame(info), kDataConfOk) << "frame " << i;
  }
  ASSERT_TRUE(media_testing::WaitFor([this] { return owner.RtpCount() >= kFrames; }))
      << "the frames' packets must come back on the process thread";
  {
    std::lock_guard<std::mutex> hold(owner.lock);
    EXPECT_EQ(owner.rtp[0].secondByte & 0x7F, 106u) << "payload type on the wire";
  }
  EXPECT_GT(glue.GetStatistics().totalPacketNum, 0u);
  EXPECT_EQ(glue.Stop(), Lumora::LMR_OK);

  // Once the connection dropped the stream, forwarding fails and the
  // statistics read zero. A packet the pacer was handing over when the
  // stream was deleted keeps the stream alive until its send callback has
  // returned, so the first call after the delete may still reach it.
  media_testing::LogCapture log;
  ASSERT_EQ(connection.DeleteStream(streamId), Lumora::LMR_OK);
  ASSERT_TRUE(media_testing::WaitFor([this] { return glue.Start() == kDataConfErr; }))
      << "the deleted stream must be let go once the send in flight returned";
  EXPECT_EQ(glue.SetBandwidth(100), kDataConfErr);
  EXPECT_EQ(glue.UpdateFecEncParams(rtp), kDataConfErr);
  EXPECT_EQ(glue.GetStatistics().totalPacketNum, 0u);
  EXPECT_TRUE(log.Contains("m_troxUpStream.lock() is nullptr"));
  EXPECT_TRUE(log.Contains("m_troxUpStream.lock() is null"));
}

TEST(DataTroxConnectionLogTest, LevelsMapAndLinesLandTagged) {
  const int32_t before = CRTCDataTroxConnectionLog::GetPrintLevel();
  const int32_t lumoraBefore = Lumora::GetLogLevel();
  struct Case {
    int32_t level;
    int32_t lumora;
  };
  for (const Case& c : {Case{5, 3}, Case{0, 1}, Case{3, 4}, Case{-1, 3}}) {
    CRTCDataTroxConnectionLog::SetPrintLevel(c.level);
    EXPECT_EQ(CRTCDataTroxConnectionLog::GetPrintLevel(), c.level);
    EXPECT_EQ(Lumora::GetLogLevel(), c.lumora) << "level " << c.level;
  }

  media_testing::LogCapture capture;
  CRTCDataTroxConnectionLog::SetPrintLevel(3);
  ASSERT_EQ(CRTCDataTroxConnectionLog::OpenDataConfConnectionLog(), 0);
  CRTCDataTroxConnectionLog* sink = CRTCDataTroxConnectionLog::Instance();
  sink->OutputLog(1, "line one", 8);
  sink->OutputLog(2, "line two", 8);
  sink->OutputLog(3, "line three", 10);
  sink->OutputLog(7, "line seven", 10);
  sink->OutputLog(1, nullptr, 0);
  capture.Text();  // flushes
  char dir[300] = {0};
  MediaLog_GetLogPath(dir, sizeof(dir));
  std::string path(dir);
  if (!path.empty() && path.back() != '/') path += '/';
  const std::string text = rtc_testing::ReadFile(path + "qel_connection_dataconf.txt");
  for (const char* line : {"[Err]line one", "[War]line two", "[Inf]line three", "[Dbg]line seven"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\nin:\n" << text;
  }
  Lumora::SetDataConfLogCallback(nullptr);
  CRTCDataTroxConnectionLog::SetPrintLevel(before);
  Lumora::SetLogLevel(lumoraBefore);
}

}  // namespace data_aux_trox_test
