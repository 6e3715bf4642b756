// How the video engine's and the network layer's statistics records become
// the entries of the video statistics report: every figure lands at the
// position the application reads, conversions (bits to bytes, float frame
// rates, codec kinds) hold at their edges, and the derived frame rate
// before encoding follows its counter.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "media/video/rtc_video_statistics_source.h"

namespace rtc_video_statistics_source_test {
namespace {

// Reads a value at a byte position of a record, as the application does.
template <typename T, typename Record>
T At(const Record& record, uint32_t position) {
  // Copying the bytes works at any alignment and avoids reading the record through an unrelated
  // pointer type. The caller must keep position + sizeof(T) within the record, and T must be a
  // plain value type.
  T value{};
  memcpy(&value, reinterpret_cast<const uint8_t*>(&record) + position, sizeof(T));
  return value;
}

// The configured, input and adaptive sizes all differ, so a filler that takes the wrong pair of
// words shows up as a wrong number in the report.
OXE_V_ENC_STATISTICS EncoderWords() {
  OXE_V_ENC_STATISTICS enc = {};
  enc.auiValue[OXE_V_ENC_STAT_BITRATE] = 750;
  enc.auiValue[OXE_V_ENC_STAT_WIDTH] = 1280;
  enc.auiValue[OXE_V_ENC_STAT_HEIGHT] = 720;
  enc.auiValue[OXE_V_ENC_STAT_INPUT_WIDTH] = 640;
  enc.auiValue[OXE_V_ENC_STAT_INPUT_HEIGHT] = 360;
  enc.auiValue[OXE_V_ENC_STAT_ARS_WIDTH] = 960;
  enc.auiValue[OXE_V_ENC_STAT_ARS_HEIGHT] = 540;
  enc.auiValue[OXE_V_ENC_STAT_ARS_FRAME_RATE] = 24;
  enc.auiValue[OXE_V_ENC_STAT_FRAME_RATE] = 27;
  enc.auiValue[OXE_V_ENC_STAT_ENCODED_FRAMES] = 900;
  enc.auiValue[OXE_V_ENC_STAT_KEY_FRAMES] = 3;
  // The encoder's byte count is split over two words: 0x2 in the high one and 0x10 in the low one
  // make 0x200000010. A filler that dropped the high word would report 16.
  enc.auiValue[OXE_V_ENC_STAT_BYTES_LOW] = 0x00000010;
  enc.auiValue[OXE_V_ENC_STAT_BYTES_HIGH] = 0x2;
  enc.auiValue[OXE_V_ENC_STAT_ENCODE_TIME_AVG_MS] = 6;
  enc.auiValue[OXE_V_ENC_STAT_ENCODE_TIME_MAX_MS] = 31;
  enc.auiValue[OXE_V_ENC_STAT_PROTOCOL] = 2;
  return enc;
}

Lumora::LmrUpStreamStatistics UpNetwork() {
  Lumora::LmrUpStreamStatistics net;
  net.lostRate = 7;
  net.cumulativeLost = 41;
  net.jitter = 12;
  net.rtt = 85;
  net.packetRate = 210;
  net.sendBitrate = 812;
  net.totalPacketNum = 12345;
  // Counted in bits, while the report wants bytes: 8000000 / 8 = 1000000.
  net.totalSendBits = 8000000;
  net.redRate = 20;
  net.firRecvCount = 4;
  net.sendFrameRate = 25;
  net.inputFrameRate = 26;
  net.fecOutput = 300;
  net.retransOutput = 55;
  return net;
}

// The fields are checked by byte position and width instead of by member name, because the
// application reads them that way. Moving or resizing a member of the entry therefore fails here
// even if the filler still compiles.
TEST(VideoStatisticsSourceTest, EncoderEntryTakesTheEngineAndTheNetworkFigures) {
  // In order: the SSRC, the last send roll-over count and the frame rate before encoding, figures
  // that come from neither statistics record.
  const RtcStatsUpFigures up = {0xABCD, 3, 28};
  const OXE_V_ENC_STATISTICS enc = EncoderWords();
  const Lumora::LmrUpStreamStatistics net = UpNetwork();
  RtcStatsEncEntry e = {};
  RtcStatsFillEncoderEntry(up, enc, &net, &e);
  struct Field {
    const char* name;
    uint32_t position;
    uint64_t want;
    uint32_t size;
  };
  // Similar figures have separate sources. The send bit rate at 292 is the network's 812, while
  // the encoder's own 750 goes to 40; the encode rate at 288 is the encoder's 27, while the frames
  // sent, 25, fill both 24 and 324.
  const Field fields[] = {
      {"SSRC", 0, 0xABCD, 4},
      {"last send ROC", 4, 3, 4},
      {"configured width", 8, 1280, 4},
      {"configured height", 12, 720, 4},
      {"actual width", 16, 640, 4},
      {"actual height", 20, 360, 4},
      {"actual frame rate: frames sent", 24, 25, 4},
      {"bytes sent", 136, 1000000, 8},
      {"send loss", 264, 7, 2},
      {"jitter", 276, 12, 4},
      {"RTT", 280, 85, 4},
      {"encode frame rate", 288, 27, 4},
      {"send bit rate", 292, 812, 4},
      {"protocol", 312, 2, 4},
      {"frames before encoding", 316, 28, 4},
      {"frames before sending", 320, 26, 4},
      {"frames after sending", 324, 25, 4},
      {"extra: adaptive width", 28, 960, 4},
      {"extra: adaptive frame rate", 36, 24, 4},
      {"extra: encoder bit rate", 40, 750, 4},
      {"extra: encoded frames", 44, 900, 4},
      {"extra: key frames", 48, 3, 4},
      {"extra: longest encode", 56, 31, 4},
      {"extra: packet rate", 60, 210, 4},
      {"extra: cumulative loss", 64, 41, 4},
      {"extra: retransmitted", 72, 55, 4},
      {"extra: parity packets", 76, 300, 4},
      {"extra: key requests", 80, 4, 4},
      {"extra: packets sent", 144, 12345, 8},
      {"extra: encoded bytes", 152, 0x200000010ull, 8},
  };
  for (const Field& f : fields) {
    // The size picks the read width: 2, 4, and 8 for the rest. The three results widen to 64 bits,
    // so a single comparison serves the whole table.
    const uint64_t got = f.size == 2   ? At<uint16_t>(e, f.position)
                         : f.size == 4 ? At<uint32_t>(e, f.position)
                                       : At<uint64_t>(e, f.position);
    EXPECT_EQ(got, f.want) << f.name << " at " << f.position;
  }
  EXPECT_EQ(At<uint16_t>(e, 256), 0) << "period means are the statistics' own work";
}

// A null network record is valid input. The sent figures then stay 0 and are not replaced by
// encoder values: the bit rate reads 0 although the encoder reports 750.
TEST(VideoStatisticsSourceTest, EncoderEntryWithoutANetworkStreamKeepsOnlyTheEncoders) {
  const OXE_V_ENC_STATISTICS enc = EncoderWords();
  RtcStatsEncEntry e = {};
  RtcStatsFillEncoderEntry({0x1, 0, 0}, enc, nullptr, &e);
  EXPECT_EQ(e.uiActWidth, 640u);
  EXPECT_EQ(e.uiFps, 27u);
  EXPECT_EQ(e.uiBitrate, 0u) << "nothing was sent";
  EXPECT_EQ(e.ulBytesSent, 0u);
  EXPECT_EQ(e.uiActFps, 0u);
  EXPECT_EQ(e.usLoss, 0u);
}

TEST(VideoStatisticsSourceTest, SendLossBeyondSixteenBitsSaturates) {
  Lumora::LmrUpStreamStatistics net;
  // 0x12345 is 74565, more than the 16-bit field can hold. Plain truncation would give 0x2345 =
  // 9029, a believable but wrong figure, so the filler has to clamp to 65535.
  net.lostRate = 0x12345;
  RtcStatsEncEntry e = {};
  RtcStatsFillEncoderEntry({0x1, 0, 0}, EncoderWords(), &net, &e);
  EXPECT_EQ(e.usLoss, 0xFFFFu);
}

OxeDecChrStatistics DecoderRecord(float frameRate) {
  OxeDecChrStatistics dec = {};
  dec.uiDecodedWidth = 640;
  dec.uiDecodedHeight = 352;
  dec.fDecodedFrameRate = frameRate;
  dec.uiVqaScore = 4;
  // Giving each word a value tied to its index lets the table below expect 100 + the word's
  // constant, so a figure taken from a neighbouring word differs by its distance.
  for (uint32_t i = 0; i < 15; ++i) dec.auiRest[i] = 100 + i;  // word i holds 100 + i
  return dec;
}

// As for the encoder, positions are fixed by what the application reads. The decoder's 24.6 frames
// a second and the network's 24 land in different fields, at 272 and 60, so exchanging the two
// sources shows.
TEST(VideoStatisticsSourceTest, DecoderEntryTakesTheEngineAndTheNetworkFigures) {
  // In order: the SSRC, the last receive roll-over count, the width and height the decoder was
  // opened with, and its start time. The opened size differs from the decoded 640 x 352, so the
  // two cannot be confused.
  const RtcStatsDownFigures down = {0x5151, 9, 1280, 720, 123456};
  Lumora::LmrDownStreamStatistics net;
  net.recvBitrate = 640;
  net.lostRate = 12;
  net.rtt = 90;
  net.jitter = 17;
  net.codecType = 1;
  // Bits again: 16000 / 8 gives the 2000 received bytes expected at position 96.
  net.totalRecvBits = 16000;
  net.totalPacketNum = 777;
  net.listFrameCount = 5;
  net.frameRate = 24;
  net.nackRequestCnt = 8;
  net.sendKeyRequestCnt = 2;
  net.recoverRate = 30;
  RtcStatsDecEntry d = {};
  RtcStatsFillDecoderEntry(down, DecoderRecord(24.6f), net, &d);
  struct Field {
    const char* name;
    uint32_t position;
    uint64_t want;
    uint32_t size;
  };
  const Field fields[] = {
      {"SSRC", 0, 0x5151, 4},
      {"last receive ROC", 4, 9, 4},
      {"jitter", 8, 17, 4},
      {"RTT", 12, 90, 4},
      {"opened width", 16, 1280, 4},
      {"opened height", 20, 720, 4},
      {"decoded width", 24, 640, 4},
      {"decoded height", 28, 352, 4},
      {"received bytes", 96, 2000, 8},
      {"little freezes", 176, 100 + OXE_V_DEC_STAT_LITTLE_FREEZES, 8},
      {"middle freezes", 184, 100 + OXE_V_DEC_STAT_MIDDLE_FREEZES, 8},
      {"long freezes", 192, 100 + OXE_V_DEC_STAT_LONG_FREEZES, 8},
      {"little freeze ms", 200, 100 + OXE_V_DEC_STAT_LITTLE_FREEZE_MS, 8},
      {"middle freeze ms", 208, 100 + OXE_V_DEC_STAT_MIDDLE_FREEZE_MS, 8},
      {"long freeze ms", 216, 100 + OXE_V_DEC_STAT_LONG_FREEZE_MS, 8},
      {"decoded frame rate, rounded", 272, 25, 2},
      {"bit rate", 276, 640, 4},
      {"decoder start", 296, 123456, 8},
      {"buffered frames", 304, 5, 8},
      {"packet loss", 312, 12, 2},
      {"protocol", 320, 1, 4},
      {"frames before post-processing", 360, 100 + OXE_V_DEC_STAT_FRAME_RATE, 4},
      {"frames after post-processing", 364, 100 + OXE_V_DEC_STAT_OUTPUT_FRAME_RATE, 4},
      {"extra: decode delay", 32, 100 + OXE_V_DEC_STAT_DECODE_DELAY_MS, 4},
      {"extra: decoded frames", 40, 100 + OXE_V_DEC_STAT_DECODED_FRAMES, 4},
      {"extra: network freeze ms", 56, 100 + OXE_V_DEC_STAT_NETWORK_FREEZE_MS, 4},
      {"extra: completed frames a second", 60, 24, 4},
      {"extra: repaired losses", 68, 30, 4},
      {"extra: retransmission requests", 72, 8, 4},
      {"extra: key requests", 76, 2, 4},
      {"extra: packets received", 104, 777, 8},
  };
  for (const Field& f : fields) {
    const uint64_t got = f.size == 2   ? At<uint16_t>(d, f.position)
                         : f.size == 4 ? At<uint32_t>(d, f.position)
                                       : At<uint64_t>(d, f.position);
    EXPECT_EQ(got, f.want) << f.name << " at " << f.position;
  }
  // The score arrives as the integer 4 but is reported as a float, so it has to be converted by
  // value; copying the integer's bits would give a number close to zero.
  EXPECT_FLOAT_EQ(At<float>(d, 488), 4.0f) << "quality score";
  EXPECT_EQ(At<uint32_t>(d, 328), 0u) << "run time is the statistics' own work";
}

TEST(VideoStatisticsSourceTest, DecodedFrameRateAndCodecKindAtTheirEdges) {
  struct Case {
    const char* name;
    float frameRate;
    uint32_t codecType;
    uint16_t wantRate;
    uint32_t wantProtocol;
  };
  // Converting a negative, NaN or too large float to an unsigned integer is undefined in C++, so
  // the filler must check the range before it converts. NaN fails ordinary comparisons, so the
  // check has to treat it as out of range. Halves round up (15.5 gives 16), and a rate beyond
  // 65535 reads 0 instead of saturating as the send loss does.
  const Case cases[] = {
      {"no picture yet, no codec yet", 0.0f, 0, 0, 0},
      {"just under a half rounds down", 29.49f, 1, 29, 1},
      {"H.265", 15.5f, 2, 16, 2},
      {"negative reads 0, unknown codec 0", -3.0f, 7, 0, 0},
      {"not a number reads 0", std::numeric_limits<float>::quiet_NaN(), 1, 0, 1},
      {"beyond 16 bits reads 0", 70000.0f, 1, 0, 1},
      {"the largest that fits", 65535.0f, 1, 65535, 1},
  };
  for (const Case& c : cases) {
    Lumora::LmrDownStreamStatistics net;
    net.codecType = c.codecType;
    RtcStatsDecEntry d = {};
    RtcStatsFillDecoderEntry({0x1, 0, 0, 0, 0}, DecoderRecord(c.frameRate), net, &d);
    EXPECT_EQ(d.usFrameRate, c.wantRate) << c.name;
    EXPECT_EQ(d.uiProtocol, c.wantProtocol) << c.name;
  }
}

// The render time changes type on the way, from the integer 7 to a float at position 4. The
// module's own block follows from position 8, with 64-bit counters after the two sizes, and the
// display state keeps its sign, so -1 must come back as -1.
TEST(VideoStatisticsSourceTest, RenderEntryCarriesRateTimeAndTheModulesBlock) {
  OXE_V_RENDER_STATISTICS render = {};
  render.uiIncomingFrameRate = 29;
  render.uiIncomingRenderTime = 7;
  render.stChr.uiWidth = 640;
  render.stChr.uiHeight = 360;
  render.stChr.ulRenderedFrames = 4000;
  render.stChr.ulGapCount200 = 2;
  render.stChr.ulGapTotal1000 = 1500;
  render.stChr.iAutoDisplayState = -1;
  RtcStatsRenderEntry r = {};
  RtcStatsFillRenderEntry(render, &r);
  EXPECT_EQ(At<uint32_t>(r, 0), 29u);
  EXPECT_FLOAT_EQ(At<float>(r, 4), 7.0f);
  EXPECT_EQ(At<uint32_t>(r, 8), 640u);
  EXPECT_EQ(At<uint32_t>(r, 12), 360u);
  EXPECT_EQ(At<uint64_t>(r, 16), 4000u);
  EXPECT_EQ(At<uint64_t>(r, 24), 2u);
  EXPECT_EQ(At<uint64_t>(r, 64), 1500u);
  EXPECT_EQ(At<int32_t>(r, 72), -1);
}

// The configured size (1280 x 720) and the current one (960 x 540) go to the set and output fields
// respectively. The mean and longest processing times have no named place and travel in uiExtra1
// and uiExtra2.
TEST(VideoStatisticsSourceTest, CaptureFiguresComeFromTheCameraChannelsRecord) {
  OXE_V_CAPTURE_STATISTICS capture = {};
  capture.eRawType = 104;
  capture.uiWidth = 1280;
  capture.uiHeight = 720;
  capture.uiFrameRate = 30;
  capture.uiCurWidth = 960;
  capture.uiCurHeight = 540;
  capture.stChr.usAvgProcessTimeMs = 3;
  capture.stChr.usMaxProcessTimeMs = 12;
  capture.stChr.uiOutputFrameRate = 24;
  capture.stChr.ulOutCapFrames = 3000;
  capture.stChr.ulLongIntervalCount = 4;
  capture.stChr.uiModuleFrameRate = 30;
  RtcCaptureFigures f = {};
  RtcStatsFillCaptureFigures(capture, &f);
  EXPECT_EQ(f.uiRawType, 104u);
  EXPECT_EQ(f.uiSetWidth, 1280u);
  EXPECT_EQ(f.uiSetHeight, 720u);
  EXPECT_EQ(f.uiSetFrameRate, 30u);
  EXPECT_EQ(f.uiOutWidth, 960u);
  EXPECT_EQ(f.uiOutHeight, 540u);
  EXPECT_EQ(f.ulOutFrameCount, 3000u);
  EXPECT_EQ(f.ulOvertimeCount, 4u);
  EXPECT_EQ(f.uiExtra1, 3u);
  EXPECT_EQ(f.uiExtra2, 12u);
  EXPECT_EQ(f.uiFrameRateBeforePre, 30u) << "what the camera gave";
  EXPECT_EQ(f.uiFrameRateAfterPre, 24u) << "what left the processing";
}

// Both blocks are a 64-bit byte counter followed by consecutive 32-bit words. The source members
// are numbered from 2 in the order expected, so one loop checks both value and order.
TEST(VideoStatisticsSourceTest, ConnectionBlocksKeepTheNetworkLayersOrder) {
  Lumora::LmrRecvConnectionStatistics in;
  // Larger than 32 bits, so a counter cut to its low word would read 1.
  in.receivedRtpBytes = 0x100000001ull;
  in.receivedRtpPackets = 2;
  in.recvBR = 3;
  in.netState = 4;
  in.lostRate = 5;
  in.longTermLostRate = 6;
  in.aveDelay = 7;
  in.netJitter = 8;
  in.streamCount = 9;
  in.poolMax = 10;
  in.poolFree = 11;
  in.estimatedBandwidth = 12;
  RtcStatsRecvConn recv = {};
  RtcStatsFillRecvConn(in, &recv);
  EXPECT_EQ(At<uint64_t>(recv, 0), 0x100000001ull);
  // Word i lies at 8 + 4 * i and holds i + 2. For i = 3 that is position 20 with the value 5, the
  // loss rate.
  for (uint32_t i = 0; i < 11; ++i) {
    EXPECT_EQ(At<uint32_t>(recv, 8 + 4 * i), i + 2) << "receive word at " << 8 + 4 * i;
  }
  Lumora::LmrSendConnectionStatistics out;
  out.totalSentBytes = 0x200000002ull;
  out.sentPackets = 2;
  out.sendBitrate = 3;
  out.cachedBytes = 4;
  out.streamCount = 5;
  out.poolMax = 6;
  out.poolFree = 7;
  out.targetBandwidth = 8;
  RtcStatsSendConn send = {};
  RtcStatsFillSendConn(out, &send);
  EXPECT_EQ(At<uint64_t>(send, 0), 0x200000002ull);
  // Seven words here; the last, i = 6, is at position 32 and holds 8, the target bandwidth.
  for (uint32_t i = 0; i < 7; ++i) {
    EXPECT_EQ(At<uint32_t>(send, 8 + 4 * i), i + 2) << "send word at " << 8 + 4 * i;
  }
}

// The steps form one history on a single sampler, so their order matters: each result depends on
// the count and time left by the step before it.
TEST(VideoStatisticsSourceTest, FramesBeforeEncodingFollowTheirCounter) {
  struct Step {
    const char* name;
    uint32_t ssrc;
    uint64_t count;
    uint64_t ms;
    uint32_t want;
  };
  // The rate is the count difference times 1000 over the elapsed milliseconds: 31 * 1000 / 1033
  // gives 30. With no time elapsed the answer is 0, which avoids a division by zero. A count that
  // went back also gives 0, since the unsigned difference would wrap to a huge number, and the
  // lower count becomes the new base: 25 - 5 = 20. A changed SSRC starts over, or the jump from 25
  // to 500 would be reported as 475 frames.
  const Step steps[] = {
      {"the first sample has nothing to compare", 1, 100, 10000, 0},
      {"30 frames in a second", 1, 130, 11000, 30},
      {"30 frames in two seconds", 1, 160, 13000, 15},
      {"a late inspection: 31 in 1.033 s", 1, 191, 14033, 30},
      {"the clock did not move", 1, 200, 14033, 0},
      {"the counter went back (encoder restarted)", 1, 5, 15033, 0},
      {"it counts again from there", 1, 25, 16033, 20},
      {"another stream in the slot starts over", 2, 500, 17033, 0},
      {"and then has a rate", 2, 512, 18033, 12},
  };
  RtcStatsCounterRate rate;
  for (const Step& s : steps) {
    EXPECT_EQ(rate.Sample(s.ssrc, s.count, s.ms), s.want) << s.name;
  }
}

}  // namespace
}  // namespace rtc_video_statistics_source_test
