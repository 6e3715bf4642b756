// The receive side's decoder wrapper and network glue: the hand-over timing
// ring, what frames reach the decoder as, the first-frame and decode-time
// notices, RTCP and bandwidth forwarding of the receive connection, and the
// glue's answers once its network stream is gone. Frames are handed to the
// glue as the network layer's frame thread would; the decoder channel is a
// recording engine table.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "media/common/media_log.h"
#include "media/dataconf/rtc_data_trox_recvconnection.h"
#include "media/dataconf/rtc_dataconf_decoder.h"
#include "media/session/oxe_video_table.h"
#include "platform/config_store/wuj_global_cfg.h"
#include "platform/os/step_clock.h"

namespace data_trox_recv_test {

constexpr int32_t kRejected = 0xF00002;
OXE_V_HANDLE const kGoodDecoder = reinterpret_cast<OXE_V_HANDLE>(0x6B6B4321);

// The virtual clock the decoder times with; the fake engine advances it by
// the duration the test assigns to the frame being handed over.
platform::os::ManualClock g_clock(1000 * 1000);

struct Engine {
  std::vector<OXE_V_DEC_INPUT_FRAME> frames;
  std::vector<uint32_t> durations;  // ms each hand-over takes, by frame index
};
Engine g_engine;

OxeVideoEngineApi MakeTable() {
  OxeVideoEngineApi table = *OxeVideoDefaultEngine();
  table.Decoder_InputData = [](OXE_V_HANDLE handle, OXE_V_DEC_INPUT_FRAME* frame) {
    const size_t index = g_engine.frames.size();
    g_engine.frames.push_back(*frame);
    g_clock.AdvanceMs(index < g_engine.durations.size() ? g_engine.durations[index] : 0);
    return handle == kGoodDecoder ? 0 : kRejected;
  };
  table.Decoder_GetStatistics = [](OXE_V_HANDLE handle, uint32_t, OxeDecChrStatistics* record) {
    record->uiMaxWidth = 1280;
    return handle == kGoodDecoder ? 0 : kRejected;
  };
  return table;
}

std::string g_ring;
int32_t TakeRing(uint32_t, uint32_t, void* data, uint32_t length) {
  g_ring.assign(static_cast<const char*>(data), length);
  return 0;
}
std::string ReportedErrors() {
  g_ring.clear();
  RTCNotifyOxeInterfaceErrors(1, TakeRing, 1030);
  return g_ring;
}

// A down stream as the glue sees it.
class RecordingOwner : public CRTCDataAuxDownStreamCallback, public CRTCDataTroxRecvCallback {
 public:
  void StopFirstFrameTimer() override { ++firstFrameStops; }
  void NotifyJBFull(uint32_t count) override { events.push_back("jb " + std::to_string(count)); }
  void NotifyUserDefinedStreamId(uint64_t id) override { events.push_back("id " + std::to_string(id)); }
  void NotifyUserCodecType(uint32_t codec) override { events.push_back("codec " + std::to_string(codec)); }
  void UpdateJBBufferUsedLevel(uint32_t level) override { events.push_back("level " + std::to_string(level)); }
  void NotifyUpdateDecodeTimeTaken(uint32_t ms) override { decodeTimes.push_back(ms); }
  void NotifySendIdrRequest(uint32_t reason) override { events.push_back("idr " + std::to_string(reason)); }
  void JbReinitDotdata(uint32_t value) override { events.push_back("dot " + std::to_string(value)); }
  void DataRtcpSendProc(uint32_t reserved, uint32_t, uint32_t kind, const uint8_t*, uint32_t length,
                        uint32_t reserved2) override {
    std::lock_guard<std::mutex> hold(lock);
    rtcp.push_back({reserved, kind, length, reserved2});
  }
  void ReportLocalTmmbr(const BweChangeInfo* state, uint32_t tmmbr) override {
    std::lock_guard<std::mutex> hold(lock);
    tmmbrs.push_back({state != nullptr, tmmbr});
  }

  uint32_t firstFrameStops = 0;
  std::vector<std::string> events;
  std::vector<uint32_t> decodeTimes;
  std::mutex lock;
  struct Rtcp {
    uint32_t reserved, kind, length, reserved2;
  };
  std::vector<Rtcp> rtcp;
  std::vector<std::pair<bool, uint32_t>> tmmbrs;
};

Lumora::LmrProcessedFrame Frame(uint32_t frameType, uint8_t* data, uint32_t length) {
  Lumora::LmrProcessedFrame frame;
  frame.frameType = frameType;
  frame.frameFlags = 0x61;
  frame.timestamp = 9000;
  frame.length = length;
  frame.data = data;
  return frame;
}

class DataTroxRecvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    table_ = MakeTable();
    OxeVideoSetEngineForTesting(&table_);
    CRTCDataConfDecoder::SetClockForTesting(&g_clock);
    RTCResetOxeInterfaceErrorsForTesting();
    g_engine = Engine{};
    WujGlobalCfgReset();
  }
  void TearDown() override {
    OxeVideoSetEngineForTesting(nullptr);
    CRTCDataConfDecoder::SetClockForTesting(nullptr);
    RTCResetOxeInterfaceErrorsForTesting();
    WujGlobalCfgReset();
  }
  OxeVideoEngineApi table_{};
};

TEST_F(DataTroxRecvTest, DecodeAverageCoversTheLast32HandOvers) {
  CRTCDataConfDecoder decoder(kGoodDecoder, 0, 0);
  uint32_t ms = 12345;
  EXPECT_EQ(decoder.GetDecodeFrameTimeTaken(&ms), kDataConfErr) << "no frame yet";
  EXPECT_EQ(ms, 12345u) << "left untouched";
  for (uint32_t i = 1; i <= 40; ++i) g_engine.durations.push_back(i);  // frame i takes i ms
  OXE_V_DEC_INPUT_FRAME frame{};
  for (uint32_t i = 1; i <= 4; ++i) ASSERT_EQ(decoder.InputData(&frame), kDataConfOk);
  ASSERT_EQ(decoder.GetDecodeFrameTimeTaken(&ms), kDataConfOk);
  EXPECT_EQ(ms, (1u + 2 + 3 + 4) / 4) << "before the ring is full: all frames so far";
  for (uint32_t i = 5; i <= 40; ++i) ASSERT_EQ(decoder.InputData(&frame), kDataConfOk);
  ASSERT_EQ(decoder.GetDecodeFrameTimeTaken(&ms), kDataConfOk);
  uint32_t sum = 0;
  for (uint32_t i = 9; i <= 40; ++i) sum += i;
  EXPECT_EQ(ms, sum / 32) << "after 40 frames: frames 9 to 40";
}

TEST_F(DataTroxRecvTest, RefusedHandOverIsCountedTimedAndReportedOnce) {
  CRTCDataConfDecoder decoder(reinterpret_cast<OXE_V_HANDLE>(0x99), 0, 0);
  g_engine.durations = {7};
  OXE_V_DEC_INPUT_FRAME frame{};
  EXPECT_EQ(decoder.InputData(&frame), kDataConfErr);
  EXPECT_EQ(decoder.FrameCount(), 1u);
  uint32_t ms = 0;
  ASSERT_EQ(decoder.GetDecodeFrameTimeTaken(&ms), kDataConfOk);
  EXPECT_EQ(ms, 7u);
  OxeDecChrStatistics stats{};
  EXPECT_EQ(decoder.GetStatistics(&stats), kRejected) << "the engine's result";
  EXPECT_EQ(decoder.GetStatistics(nullptr), kDataConfOk);
  const std::string errors = ReportedErrors();
  EXPECT_NE(errors.find("err>OXE_V_Decoder_InputData error(ret:15728642)"), std::string::npos) << errors;
  EXPECT_NE(errors.find("err>OXE_V_Decoder_GetChrStatistics:ret(15728642)"), std::string::npos) << errors;
}

TEST_F(DataTroxRecvTest, DiffersComparesHandleAndSizes) {
  CRTCDataConfDecoder decoder(kGoodDecoder, 1280, 720);
  struct Case {
    const char* name;
    OXE_V_HANDLE handle;
    uint16_t width, height;
    int32_t differs;
  } const cases[] = {
      {"same", kGoodDecoder, 1280, 720, 0},
      {"other handle", reinterpret_cast<OXE_V_HANDLE>(0x1), 1280, 720, 1},
      {"other width", kGoodDecoder, 1920, 720, 1},
      {"other height", kGoodDecoder, 1280, 1080, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(decoder.Differs(c.handle, c.width, c.height), c.differs) << c.name;
}

TEST_F(DataTroxRecvTest, FramesReachTheDecoderWithTheirTypeIndex) {
  RecordingOwner owner;
  CRTCDataTroxDownStream glue(nullptr, &owner);
  uint8_t bytes[16] = {1, 2, 3};
  EXPECT_EQ(glue.HandleProcessedData(Frame(1, bytes, 16)), kDataConfErr) << "no decoder connected";
  EXPECT_EQ(owner.firstFrameStops, 0u);

  CRTCDataConfDecoder decoder(kGoodDecoder, 0, 0);
  glue.ConnectDecoder(&decoder);
  struct Case {
    uint32_t frameType, index;
  } const cases[] = {{1, 0}, {2, 1}, {3, 2}, {0, 3}, {4, 3}};
  for (const Case& c : cases) {
    g_engine.frames.clear();
    ASSERT_EQ(glue.HandleProcessedData(Frame(c.frameType, bytes, 16)), kDataConfOk);
    ASSERT_EQ(g_engine.frames.size(), 1u);
    const OXE_V_DEC_INPUT_FRAME& in = g_engine.frames[0];
    EXPECT_EQ(in.uiFrameType, c.index) << "frame type " << c.frameType;
    EXPECT_EQ(in.pcData, bytes);
    EXPECT_EQ(in.uiLength, 16u);
    EXPECT_EQ(in.uiTimeStamp, 9000u);
    EXPECT_EQ(in.ucFrameFlag, 0x61);
    EXPECT_EQ(in.ulTimeValue, 0u);
  }
  EXPECT_EQ(owner.firstFrameStops, 0u) << "the first frame went nowhere: counted, but the watch is not stopped";
}

TEST_F(DataTroxRecvTest, FirstFrameStopsTheWatchOnceAndItem63ReportsEveryEighth) {
  for (const int32_t item63 : {1, 0}) {
    WujGlobalCfgReset();
    if (item63 != 0) {
      ASSERT_EQ(WujSetGlobalCfg(63, &item63, sizeof(item63)), 0);
    }
    RecordingOwner owner;
    CRTCDataTroxDownStream glue(nullptr, &owner);
    CRTCDataConfDecoder decoder(kGoodDecoder, 0, 0);
    glue.ConnectDecoder(&decoder);
    uint8_t bytes[4] = {};
    std::vector<uint32_t> reporting;
    for (uint32_t i = 1; i <= 20; ++i) {
      const size_t before = owner.decodeTimes.size();
      glue.HandleProcessedData(Frame(1, bytes, 4));
      if (owner.decodeTimes.size() != before) reporting.push_back(i);
    }
    EXPECT_EQ(owner.firstFrameStops, 1u);
    if (item63 != 0) {
      EXPECT_EQ(reporting, (std::vector<uint32_t>{1, 9, 17}));
    } else {
      EXPECT_TRUE(reporting.empty());
    }
  }
}

TEST_F(DataTroxRecvTest, ConnectionForwardsOnlyRtcpAndTheEstimate) {
  RecordingOwner owner;
  CRTCDataTroxRecvConnection connection(&owner);
  ASSERT_TRUE(connection.HasConnection());
  uint8_t bytes[32] = {0x80, 201};
  Lumora::LmrPacket packet;
  packet.data = bytes;
  packet.length = 32;
  packet.packetType = Lumora::LMR_PACKET_RTP;
  EXPECT_EQ(connection.OnSendPacket(2, 7, packet), kDataConfErr) << "not RTCP: not sent";
  packet.packetType = Lumora::LMR_PACKET_RTCP;
  EXPECT_EQ(connection.OnSendPacket(2, 7, packet), kDataConfOk);
  BweChangeInfo state;
  state.netState = 2;
  connection.NotifyBandwidth(state, 900);
  EXPECT_EQ(connection.ReportBandwidth(nullptr, 800), kDataConfOk);
  {
    std::lock_guard<std::mutex> hold(owner.lock);
    ASSERT_EQ(owner.rtcp.size(), 1u);
    EXPECT_EQ(owner.rtcp[0].kind, 1u);
    EXPECT_EQ(owner.rtcp[0].reserved, 0u);
    EXPECT_EQ(owner.rtcp[0].reserved2, 0u);
    EXPECT_EQ(owner.rtcp[0].length, 32u);
    ASSERT_EQ(owner.tmmbrs.size(), 2u);
    EXPECT_EQ(owner.tmmbrs[0], std::make_pair(true, 900u));
    EXPECT_EQ(owner.tmmbrs[1], std::make_pair(false, 800u));
  }
  CRTCDataTroxRecvConnection orphan(nullptr);
  EXPECT_EQ(orphan.OnSendPacket(2, 7, packet), kDataConfErr);
  EXPECT_EQ(orphan.ReportBandwidth(&state, 1), kDataConfErr);
}

TEST_F(DataTroxRecvTest, GlueAnswersOnceItsNetworkStreamIsGone) {
  RecordingOwner owner;
  CRTCDataTroxRecvConnection connection(&owner);
  CRTCDataTroxDownStream glue(&connection, &owner);
  uint32_t streamId = 0;
  ASSERT_EQ(glue.Initialize(&streamId), kDataConfOk);
  ASSERT_NE(streamId, 0u);
  Lumora::LmrCodecPt codec;
  codec.payloadType = 106;
  codec.codecType = 1;
  Lumora::LmrDownRtpParam rtp;
  rtp.rtpSsrc = 0x1234;
  rtp.rtcpSsrc = 0x5678;
  rtp.streamType = 2;
  rtp.maxWidth = 1280;
  rtp.maxHeight = 720;
  rtp.codecPtArrSize = 1;
  rtp.codecPtArr = &codec;
  EXPECT_EQ(glue.SetRtpParam(rtp), 0);
  EXPECT_EQ(glue.Start(), 0);
  EXPECT_EQ(glue.Stop(), 0);

  ASSERT_EQ(connection.DeleteStream(streamId), 0) << "the network layer drops the stream";
  EXPECT_EQ(glue.Start(), 1);
  EXPECT_EQ(glue.Stop(), 1);
  EXPECT_EQ(glue.SetRtpParam(rtp), kDataConfErr);
  EXPECT_EQ(glue.SendIdrRequest(), kDataConfErr);
  EXPECT_EQ(glue.SendExpectFrameRate(15), kDataConfErr);
  const Lumora::LmrDownStreamStatistics stats = glue.GetStatistics();
  EXPECT_EQ(stats.recvBitrate, 0u);
  EXPECT_EQ(stats.codecType, 0u) << "statistics are zeros";
  EXPECT_EQ(stats.totalPacketNum, 0u);
  EXPECT_EQ(stats.recvFrames, 0u);
  glue.ChangeFramePolicy();  // logs, no crash
  uint32_t ms = 0;
  EXPECT_EQ(glue.GetDecodeFrameTimeTaken(&ms), kDataConfErr) << "no decoder";

  CRTCDataTroxRecvConnection none(nullptr);
  CRTCDataTroxDownStream orphan(nullptr, &owner);
  EXPECT_EQ(orphan.Initialize(&streamId), kDataConfErr);
}

TEST_F(DataTroxRecvTest, EventsReachTheOwner) {
  RecordingOwner owner;
  CRTCDataTroxDownStream glue(nullptr, &owner);
  glue.NotifyUserDefinedStreamId(5, 77);
  glue.NotifyUserStreamType(3);
  glue.NotifyCodecTypeChanged(2);
  glue.NotifyJbReinitCount(4);
  glue.NotifyJbUsedLevel(3);
  glue.NotifySendIdrRequest(1);
  glue.JbReinitDotdata(6);
  EXPECT_EQ(owner.events,
            (std::vector<std::string>{"id 77", "codec 2", "jb 4", "level 3", "idr 1", "dot 6"}));
  CRTCDataTroxDownStream ownerless(nullptr, nullptr);
  ownerless.NotifyJbReinitCount(1);  // nothing to forward to
  Lumora::LmrPayloadData payload;
  EXPECT_EQ(glue.DecryptPayload(payload), 0);
}

}  // namespace data_trox_recv_test
