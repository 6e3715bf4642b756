// The up stream: parameter checks, the start and bandwidth gates on frames,
// the encoder bitrate it reports after the header deduction, and the
// rewrites of outgoing packets (service-stream-id element, padding block,
// sending rhythm). The transport stream is a recording fake.
#include "transport/lumora/lmr_trox_up_stream_impl.h"

#include <cstdint>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "transport/lumora/tests/lmr_recording_trox_stream.h"
#include "transport/lumora/tests/lmr_log_capture.h"

namespace {

using Bytes = std::vector<uint8_t>;

class UpEvents : public Lumora::LmrUpStreamEventCallback {
 public:
  void NotifyReceivedIdrRequest(uint32_t code) override { idrRequests.push_back(code); }
  void NotifyLtrEvent(const Lumora::LmrLtrEvent& event) override { ltrIds.push_back(event.ltrfId); }
  void NotifyBitrate(uint32_t encoder, uint32_t media) override {
    bitrates.emplace_back(encoder, media);
  }
  void NotifyDropFrame() override { ++dropFrames; }
  void NotifySrRrStatistics(uint32_t lost, uint32_t rtt, uint32_t red, uint32_t header) override {
    srRr.push_back({lost, rtt, red, header});
  }
  std::vector<uint32_t> idrRequests;
  std::vector<uint32_t> ltrIds;
  std::vector<std::pair<uint32_t, uint32_t>> bitrates;
  uint32_t dropFrames = 0;
  std::vector<std::vector<uint32_t>> srRr;
};

using lmr_test::MainUpParam;

class UpStreamTest : public ::testing::Test {
 protected:
  UpStreamTest() : log(Lumora::kLmrLogDebug), clock(100000), stream(1, 1, &fake, &clock) {
    Lumora::LmrUpStreamEventEnabled all{};
    all.enableReceivedIdrRequestNotify = 1;
    all.enableLtrNotify = 1;
    all.enableBitrateNotify = 1;
    all.enableDropFrameNotify = 1;
    stream.RegisterEventCallback(all, &events);
  }

  int32_t Frame(uint32_t length = 100) {
    frameBytes.assign(length, 0x55);
    Lumora::LmrFrameInfo f{};
    f.data = frameBytes.data();
    f.length = length;
    f.timestamp = 9000;
    f.frameType = 1;
    f.width = 64;
    f.height = 48;
    return stream.InputFrame(f);
  }

  lmr_test::ScopedLmrLog log;
  platform::os::ManualClock clock{0, platform::os::ManualClock::kSleepAdvances};
  lmr_test::RecordingTroxStream fake;
  UpEvents events;
  Lumora::LmrTroxUpStreamImpl stream;
  Bytes frameBytes;
};

TEST_F(UpStreamTest, FramesNeedAStartedStreamWithBandwidth) {
  Lumora::LmrUpRtpParam p = MainUpParam();
  ASSERT_EQ(stream.SetRtpParam(p), 0);
  EXPECT_EQ(Frame(), 6) << "a frame before Start must be refused as not started";
  ASSERT_EQ(stream.Start(), 0);
  EXPECT_EQ(stream.Start(), 5) << "a second Start must report already started";
  EXPECT_EQ(Frame(), 2) << "a frame before any bandwidth must be dropped";
  stream.SetBandwidth(500, 0);
  EXPECT_EQ(Frame(), 2) << "a zero stream bitrate must still drop frames";
  EXPECT_EQ(fake.pacingClears, 1u) << "a zero stream bitrate clears the pacer";
  stream.SetBandwidth(500, 600);
  EXPECT_EQ(fake.encodeBitrate, 500u);
  EXPECT_EQ(fake.streamBitrate, 600u);
  EXPECT_EQ(Frame(), 0);
  ASSERT_EQ(fake.frames.size(), 1u);
  EXPECT_EQ(fake.frames[0], frameBytes);
  EXPECT_EQ(fake.lastFrame.encodeInfo1, 64u);
  EXPECT_EQ(fake.lastFrame.frameType, 1u);
  EXPECT_EQ(stream.SetRtpParam(p), 5) << "parameters of a running stream must be refused";
  stream.Stop();
  EXPECT_EQ(Frame(), 6);
}

TEST_F(UpStreamTest, ParameterChecks) {
  struct Case {
    const char* name;
    void (*change)(Lumora::LmrUpRtpParam&);
    int32_t result;
    const char* line;
  };
  const Case cases[] = {
      {"main stream without SSRC", [](Lumora::LmrUpRtpParam& p) { p.ssrc = 0; }, 1, "ssrc is 0"},
      {"payload type 0", [](Lumora::LmrUpRtpParam& p) { p.payloadType = 0; }, 1,
       "payloadType:0 is wrong"},
      {"payload type 128", [](Lumora::LmrUpRtpParam& p) { p.payloadType = 128; }, 1,
       "payloadType:128 is wrong"},
      {"no codec", [](Lumora::LmrUpRtpParam& p) { p.codecType = 0; }, 1, "codecType is wrong"},
      {"no stream type", [](Lumora::LmrUpRtpParam& p) { p.streamType = 0; }, 1,
       "streamType is wrong"},
      {"unknown FEC type", [](Lumora::LmrUpRtpParam& p) { p.fecType = 7; }, 0, "Set FEC_NONE."},
      {"no FEC", [](Lumora::LmrUpRtpParam& p) { p.fecType = 0; }, 0, "fecType is QZV_FEC_NONE"},
  };
  for (const Case& c : cases) {
    lmr_test::RecordingTroxStream trox;
    Lumora::LmrTroxUpStreamImpl up(1, 2, &trox, &clock);
    Lumora::LmrUpRtpParam p = MainUpParam();
    c.change(p);
    log.video.Clear();
    EXPECT_EQ(up.SetRtpParam(p), c.result) << c.name;
    EXPECT_EQ(log.video.Count(c.line), 1u) << c.name << ": expected the line \"" << c.line << "\"";
    if (c.result == 0) {
      EXPECT_EQ(trox.fec.fecType, 0u) << c.name << ": an unknown FEC type is stored as none";
      EXPECT_EQ(trox.fec.redRate, 25u) << c.name;
    } else {
      EXPECT_EQ(log.video.Count("CheckRtpParam failed:1"), 1u) << c.name;
    }
  }
}

TEST_F(UpStreamTest, AuxiliaryStreamDrawsItsSsrc) {
  Lumora::LmrUpRtpParam p = MainUpParam();
  p.streamType = 2;
  p.ssrc = 0;
  ASSERT_EQ(stream.SetRtpParam(p), 0);
  EXPECT_NE(p.ssrc, 0u) << "the drawn SSRC must be written back into the caller's record";
  EXPECT_EQ(fake.sendSsrc.rtpSsrc, p.ssrc) << "the stream must go on with the drawn SSRC";
  EXPECT_EQ(fake.sendSsrc.rtcpSsrc, p.ssrc);
  EXPECT_EQ(fake.attr.isMain, 0u) << "an auxiliary stream is not a main stream";
  EXPECT_EQ(fake.attr.priority, 1u);
}

TEST_F(UpStreamTest, EncoderBitrateLosesThePacketHeaders) {
  struct Case {
    const char* name;
    uint32_t stream, fec, arq, media, packetRate, subStream;
    uint32_t encoder, reportedMedia;
  };
  // Header bytes per packet: 16, plus 12 for the send-information element
  // (on by default), so 28; at 100 packets/s that is 22 kbit/s.
  const Case cases[] = {
      {"deducted on an auxiliary stream", 1000, 100, 50, 850, 100, 1, 978, 850},
      {"main stream keeps its bitrate", 1000, 100, 50, 850, 100, 0, 1000, 850},
      {"deduction capped at a fifth, floor 16", 18, 0, 0, 18, 45, 1, 16, 18},
      {"nothing to share", 0, 0, 0, 0, 100, 1, 0, 0},
  };
  for (const Case& c : cases) {
    events.bitrates.clear();
    fake.send.packetRate = c.packetRate;
    stream.NotifyBitrate(TroxPacketId{}, c.stream, c.fec, c.arq, c.media, c.subStream);
    ASSERT_EQ(events.bitrates.size(), 1u) << c.name;
    EXPECT_EQ(events.bitrates[0].first, c.encoder) << c.name;
    EXPECT_EQ(events.bitrates[0].second, c.reportedMedia) << c.name;
  }
  Lumora::LmrUpStreamEventEnabled none{};
  stream.RegisterEventCallback(none, &events);
  events.bitrates.clear();
  stream.NotifyBitrate(TroxPacketId{}, 1000, 0, 0, 1000, 0);
  EXPECT_TRUE(events.bitrates.empty()) << "a switched-off notification must not be delivered";
}

TEST_F(UpStreamTest, ReportStatisticsCarryTheHeaderRate) {
  fake.send.packetRate = 100;
  stream.NotifySrRrStatistics(5, 40, 30);
  ASSERT_EQ(events.srRr.size(), 1u);
  EXPECT_EQ(events.srRr[0], (std::vector<uint32_t>{5, 40, 30, 22}));
}

TEST_F(UpStreamTest, KeyFramePacketGetsTheServiceStreamIdElement) {
  Lumora::LmrUpRtpParam p = MainUpParam();
  p.enableServiceStreamId = 1;
  ASSERT_EQ(stream.SetRtpParam(p), 0);
  ASSERT_EQ(stream.CarryInfoInSendingPackets(1, 1, 0x0A0B0C0D01020304ull), 0);
  // Fixed header, extension header with one 12-byte element (3 words),
  // then 5 payload bytes.
  Bytes wire = {0x90, 96, 0, 7, 0, 0, 0, 9, 0, 0, 0x12, 0x34, 0xBE, 0xDE, 0, 3};
  for (uint8_t i = 0; i < 12; ++i) wire.push_back(0x10 + i);
  for (uint8_t i = 0; i < 5; ++i) wire.push_back(0xF0 + i);
  Lumora::LmrPacket packet;
  packet.data = wire.data();
  packet.length = static_cast<uint32_t>(wire.size());
  ASSERT_EQ(stream.AddStreamIdToExtHead(packet), 0);
  ASSERT_EQ(packet.length, wire.size() + 12) << "the packet grows by the 12-byte element";
  const Bytes out(packet.data, packet.data + packet.length);
  Bytes head(wire.begin(), wire.begin() + 28);
  head[15] = 6;
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 28), head)
      << "the header and the element already there stay; the extension length becomes 6 words";
  const Bytes element = {0x5A, 0x0A, 0x0B, 0x0C, 0x0D, 1, 2, 3, 4, 0, 0, 0};
  EXPECT_EQ(Bytes(out.begin() + 28, out.begin() + 40), element)
      << "element id 5, 11 data bytes: the id big-endian and three zero bytes";
  EXPECT_EQ(Bytes(out.begin() + 40, out.end()), Bytes(wire.begin() + 28, wire.end()))
      << "the payload follows unchanged";

  Bytes noExtension = {0x80, 96, 0, 7, 0, 0, 0, 9, 0, 0, 0x12, 0x34, 1, 2, 3, 4};
  packet.data = noExtension.data();
  packet.length = static_cast<uint32_t>(noExtension.size());
  EXPECT_EQ(stream.AddStreamIdToExtHead(packet), 0);
  EXPECT_EQ(packet.data, noExtension.data()) << "a packet without extension block stays as it was";
}

TEST_F(UpStreamTest, PaddingCarriesTheItemsWhenSwitchedOn) {
  Lumora::LmrUpRtpParam p = MainUpParam();
  p.enablePadding = 1;
  ASSERT_EQ(stream.SetRtpParam(p), 0);
  EXPECT_EQ(stream.CarryInfoInSendingPackets(1, 2, 2), 0);
  EXPECT_EQ(stream.CarryInfoInSendingPackets(1, 3, 2), 1) << "only types 1 and 2 exist";
  Bytes wire = {0x80, 96, 0, 7, 0, 0, 0, 9, 0, 0, 0x12, 0x34, 1, 2, 3};
  Lumora::LmrPacket packet;
  packet.data = wire.data();
  packet.length = static_cast<uint32_t>(wire.size());
  ASSERT_EQ(stream.AddPaddingData(packet, false), 0);
  EXPECT_EQ(packet.length, wire.size() + 5);
  EXPECT_EQ(packet.data[0] & 0x20, 0x20) << "the padding bit must be set";
}

TEST_F(UpStreamTest, SlowSendingIsCountedFrom101Ms) {
  Bytes wire = {0x80, 96, 0x01, 0x02, 0, 0, 0, 9, 0, 0, 0x12, 0x34};
  Lumora::LmrPacket packet;
  packet.data = wire.data();
  packet.length = static_cast<uint32_t>(wire.size());
  stream.RecodePreSendRtpPacket(packet);
  clock.AdvanceMs(100);
  stream.RecodePreSendRtpPacket(packet);
  EXPECT_EQ(stream.GetStatistics().slowSendCount, 0u) << "a 100 ms gap is not slow";
  clock.AdvanceMs(101);
  stream.RecodePreSendRtpPacket(packet);
  EXPECT_EQ(stream.GetStatistics().slowSendCount, 1u) << "a 101 ms gap is slow";
  EXPECT_EQ(stream.GetStatistics().firstSeq, 0x0102u);
}

TEST_F(UpStreamTest, FailedFrameAnalysisAsksForAKeyFrame) {
  Lumora::LmrUpRtpParam p = MainUpParam();
  p.enableE2EE = 1;  // turns the reference element and the analysis on
  p.codecType = 9;   // a codec without an analyser: every analysis fails
  ASSERT_EQ(stream.SetRtpParam(p), 0);
  ASSERT_EQ(stream.Start(), 0);
  stream.SetBandwidth(500, 600);
  EXPECT_EQ(Frame(), 4) << "a failed analysis must refuse the frame";
  EXPECT_EQ(events.idrRequests, std::vector<uint32_t>{0});
  EXPECT_TRUE(fake.frames.empty());
}

TEST_F(UpStreamTest, DropFrameNoticeFollowsItsSwitch) {
  stream.NotifyDropFrame();
  EXPECT_EQ(events.dropFrames, 1u);
  Lumora::LmrUpStreamEventEnabled none{};
  stream.RegisterEventCallback(none, &events);
  stream.NotifyDropFrame();
  EXPECT_EQ(events.dropFrames, 1u);
}

}  // namespace
