// Up-stream statistics of the data side: the application record's byte
// positions against the two source records, and the aux QoS loop driven
// tick by tick (and by its timer on a virtual timer wheel): when tracking
// lines are reported, what their 78 columns say, and the QoS answer.
#include "media/dataconf/rtc_aux_upstream_statistics.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "media/dataconf/testing/aux_test_support.h"
#include "platform/os/step_clock.h"

namespace aux_upstream_statistics_test {

// ---- the application's record ----

struct Position {
  // Offset of the field from the start of UpStreamChrStatistics, so the test pins the memory
  // layout and not just the member names.
  size_t recordAt;
  size_t width;  // bytes
  // The field's bytes read into the low end of a zeroed 64-bit value; a two-byte field holding
  // 0x2035 is therefore expected as plain 0x2035.
  uint64_t expected;
};

// Gives the source fields distinct numbers, so a value that lands in the wrong slot shows up as
// another field's number. The record is read back as raw bytes; moving, widening or reordering a
// member breaks the table below.
TEST(UpStreamChrStatisticsTest, FieldsLandAtTheApplicationsPositions) {
  OXE_V_ENC_STATISTICS enc;
  for (uint32_t i = 0; i < 40; ++i) enc.auiValue[i] = 1000 + i;  // encoder byte 4*i
  Lumora::LmrUpStreamStatistics net;
  net.lostRate = 0x10007;  // the record keeps the low half
  net.cumulativeLost = 2001;
  net.highestSeq = 2002;
  net.jitter = 2003;
  net.rtt = 2004;
  net.packetRate = 2005;
  net.sendBitrate = 2006;
  // Totals above 32 bits show which slots are wide. This one must come back whole from the eight
  // bytes at 144, while firRecvCount (0x400000000 + 2012) lands in the four bytes at 76 as 2012.
  net.totalPacketNum = 0x100000000ull + 2007;
  net.totalSendBits = 0x200000000ull + 2008;
  // Read at two widths: the four bytes at 32 keep 0x30009, the two bytes at 304 keep 9.
  net.redRate = 0x30009;
  net.redRate2 = 2010;
  net.redRate3 = 2011;
  net.firRecvCount = 0x400000000ull + 2012;
  net.frameCount = 0x500000000ull + 2013;
  net.streamBitrate = 2014;
  net.encodeBitrate = 2015;
  net.keyFrameCount = 2016;
  net.otherFrameCount = 2017;
  net.sendFrameRate = 2018;
  net.inputFrameRate = 2019;
  net.cachedBytes = 2020;
  net.inputFrameCount = 2021;
  net.normalInput = 2022;
  net.fecInput = 2023;
  net.retransInput = 2024;
  net.fecOutput = 2025;
  net.retransOutput = 2026;
  net.nackNotFound = 2027;
  net.nackTooOld = 2028;
  net.nackTooRecent = 2029;
  net.nackTimeout = 2030;
  net.nackNoBandwidth = 2031;
  net.configuredRedRate = 2032;
  net.firstSeq = 2033;
  net.cachedBytes2 = 2034;
  // The record has two bytes for this one at 228, so 0x600000000 + 0x12035 is cut to 0x2035.
  net.slowSendCount = 0x600000000ull + 0x12035;

  UpStreamChrStatistics record;
  // The filler makes a slot that was not written (0xEE bytes) differ from one that was written as
  // zero, such as the one at 72.
  std::memset(&record, 0xEE, sizeof(record));
  FillUpStreamChrStatistics(enc, net, &record);

  // Expected value of a 32-bit encoder word by its byte offset: byte 12 is word 3, so 1003.
  auto e = [](uint32_t encoderByte) { return uint64_t{1000 + encoderByte / 4}; };
  // Two neighbouring encoder words read as one 64-bit number, low word first: byte 80 gives 1020
  // in the low half and 1021 in the high half.
  auto eq = [](uint32_t encoderByte) {
    return (uint64_t{1000 + encoderByte / 4 + 1} << 32) | (1000 + encoderByte / 4);
  };
  const uint64_t kUntouched32 = 0xEEEEEEEE;
  // Rows expecting 0xEEEE or kUntouched32 are as important as the others: they prove that the fill
  // leaves those bytes alone, for instance that the two-byte write at 228 does not spill into 230.
  // Some encoder words appear twice, such as byte 12 at both 8 and 16.
  const Position positions[] = {
      {0, 4, kUntouched32},  // ssrc is the caller's
      {8, 4, e(12)}, {12, 4, e(16)}, {16, 4, e(12)}, {20, 4, e(16)}, {24, 4, e(32)},
      {28, 4, 2034}, {32, 4, 0x30009}, {36, 4, 2010}, {40, 4, 2011},
      {44, 4, e(40)}, {48, 4, e(44)}, {52, 4, e(48)}, {56, 4, e(52)}, {60, 4, e(56)}, {64, 4, e(60)},
      {68, 4, e(64)}, {72, 4, 0}, {76, 4, 2012}, {80, 4, kUntouched32},
      {88, 4, e(68)}, {92, 4, e(72)}, {96, 4, kUntouched32},
      {112, 8, eq(80)}, {120, 8, 0x500000000ull + 2013}, {128, 8, eq(88)},
      {136, 8, 0x200000000ull + 2008}, {144, 8, 0x100000000ull + 2007}, {152, 4, kUntouched32},
      {176, 4, e(96)}, {188, 4, e(108)}, {192, 4, kUntouched32}, {200, 4, e(112)}, {212, 4, e(124)},
      {216, 4, kUntouched32}, {220, 4, 2014}, {224, 4, 2015}, {228, 2, 0x2035}, {230, 2, 0xEEEE},
      {232, 8, 2017}, {240, 8, 2016}, {248, 4, e(128)}, {252, 4, e(132)}, {256, 4, kUntouched32},
      {264, 2, 7}, {266, 2, 0xEEEE}, {268, 4, 2001}, {272, 4, 2002}, {276, 4, 2003}, {280, 4, 2004},
      {284, 4, kUntouched32}, {288, 4, e(28)}, {292, 4, e(36)}, {296, 4, 2005}, {300, 4, 2006},
      {304, 2, 9}, {306, 2, 2010}, {308, 2, 2011}, {310, 2, 0xEEEE},
      {312, 4, e(152)}, {316, 4, e(156)}, {320, 4, e(136)}, {324, 4, 2019}, {328, 4, 2018},
      {332, 4, 2020}, {344, 4, 2023}, {348, 4, 2024}, {360, 4, 2027}, {364, 4, 2028}, {376, 4, 2031},
      {380, 4, 2032}, {384, 4, 2033}, {388, 4, kUntouched32},
  };
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&record);
  for (const Position& p : positions) {
    // Has to start at zero, because memcpy overwrites just p.width of its eight bytes.
    uint64_t value = 0;
    std::memcpy(&value, bytes + p.recordAt, p.width);
    EXPECT_EQ(value, p.expected) << "record byte " << p.recordAt;
  }
}

// The reader takes the address of each pointer along with that pointer's lock. A null on either
// side must give false and leave the record as it was, with no half-filled result.
TEST(UpStreamChrStatisticsTest, ReadNeedsBothSources) {
  CRTCMutex encoderLock;
  CRTCMutex upStreamLock;
  CRTCDataTroxSendConnection connection(nullptr);
  CRTCDataConfTroxUpStream glueObject(&connection, nullptr);
  uint32_t streamId = 0;
  ASSERT_EQ(glueObject.Initialize(&streamId), kDataConfOk);
  CRTCDataConfEncoder encoderObject(nullptr);  // the engine refuses it: zeros

  struct Case {
    const char* name;
    bool encoder;
    bool glue;
    bool read;
  };
  for (const Case& c : {Case{"both", true, true, true}, Case{"no encoder", false, true, false},
                        Case{"no glue", true, false, false}}) {
    SCOPED_TRACE(c.name);
    CRTCDataConfEncoder* encoder = c.encoder ? &encoderObject : nullptr;
    CRTCDataConfTroxUpStream* glue = c.glue ? &glueObject : nullptr;
    UpStreamChrStatistics record;
    std::memset(&record, 0xEE, sizeof(record));
    EXPECT_EQ(ReadUpStreamChrStatistics(&encoderLock, &encoder, &upStreamLock, &glue, &record), c.read);
    // uiRtt serves as the probe: zero after a full read, as no traffic has run, and still the 0xEE
    // filler after a refused one.
    EXPECT_EQ(record.uiRtt, c.read ? 0u : 0xEEEEEEEEu) << "untouched unless both were read";
  }
}

// ---- the QoS loop ----

// The aux up stream as the loop sees it: the next second's figures.
class FakeSource : public IAuxUpStreamStatisticsSource {
 public:
  // Counts the read before looking at hasEncoder, so a tick without an encoder still shows in
  // `reads`. On that path the caller's record is not touched, and its zeros go into the averages.
  void GetStreamChrStatistics(UpStreamChrStatistics* record) override {
    ++reads;
    if (!hasEncoder) return;  // the stream stops: the record stays zero
    record->pictureSize[0] = 1280;
    record->pictureSize[1] = 720;
    record->uiActualImageWidth = 1280;
    record->uiActualImageHeight = 720;
    record->uiEncFrameRate = 15;
    record->usPktLoss = loss;
    record->uiJitter = jitter;
    record->uiRtt = rtt;
    record->uiSendBitRate = 900;
    record->packetRate = 120;
    record->totalSentPackets = totalPackets;
    record->codecType = codecType;
    record->encoderMode = 2;
    record->redRateLow[0] = 10;
    record->net4[0] = 44;
    record->net4[1] = 45;
  }
  uint32_t GetQosStreamId() override { return 3; }

  bool hasEncoder = true;
  uint16_t loss = 0;
  uint32_t jitter = 0;
  uint32_t rtt = 0;
  uint64_t totalPackets = 0;
  uint32_t codecType = 1;
  int reads = 0;
};

// The fields of one tracking line, quotes removed; empty when malformed.
std::vector<std::string> Columns(const std::string& event) {
  std::vector<std::string> fields;
  // The event data ends with a zero byte. Without this cut, text.back() would be that zero and a
  // good line would be taken for a malformed one.
  std::string text(event.c_str());  // up to the terminator
  if (text.size() < 2 || text.front() != '[' || text.back() != ']') return fields;
  text = text.substr(1, text.size() - 2);
  size_t at = 0;
  // Takes one quoted field per round: ["-","3"] becomes {"-", "3"}. A missing quote, or anything
  // but a comma between fields, gives an empty result, which the callers' size check catches.
  while (at < text.size()) {
    if (text[at] != '"') return {};
    const size_t close = text.find('"', at + 1);
    if (close == std::string::npos) return {};
    fields.push_back(text.substr(at + 1, close - at - 1));
    at = close + 1;
    if (at < text.size() && text[at++] != ',') return {};
  }
  return fields;
}

// The reporting interval is a process-wide global that some tests change, so it is put back both
// before and after each test.
class AuxUpStreamQosTest : public ::testing::Test {
 protected:
  void SetUp() override { g_qosEncDotInterval = kQosEncDotIntervalDefault; }
  void TearDown() override { g_qosEncDotInterval = kQosEncDotIntervalDefault; }

  // Keeps the encoder tracking events out of everything recorded, in the order they were reported.
  std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    for (const aux_testing::AuxEvent& event : events.Events()) {
      if (event.subCode == kAuxTrackSubCode && event.value1 == kAuxEventEncDotData) {
        lines.emplace_back(event.data.begin(), event.data.end());
      }
    }
    return lines;
  }

  // The recorder and the source are declared before qos, so they are destroyed after it and the
  // source pointer held by qos stays valid for its whole life.
  aux_testing::AuxEventRecorder events;
  FakeSource source;
  CRTCAuxUpStreamQos qos{&source};
};

TEST_F(AuxUpStreamQosTest, IntervalDecidesWhichTicksReport) {
  struct Case {
    uint32_t interval;
    std::vector<int> reportingTicks;  // 1-based, over 12 ticks
  };
  const Case cases[] = {
      {5, {5, 10}},
      {1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.interval);
    events.Clear();
    // Restarts the tick count, so that an interval of 5 reports at ticks 5 and 10 whatever ran in
    // the case before.
    qos.Clear();
    CRTCAuxUpStreamQos::SetDotFeq(c.interval);
    source.jitter = 4;
    std::vector<int> reported;
    for (int tick = 1; tick <= 12; ++tick) {
      const size_t before = Lines().size();
      qos.OnQosTick();
      if (Lines().size() > before) reported.push_back(tick);
    }
    EXPECT_EQ(reported, c.reportingTicks);
    // With interval 0 no line is sent, and so nothing restarts the sums: 12 ticks of jitter 4 add
    // up to 48.
    if (c.interval == 0) {
      EXPECT_EQ(qos.SumJitter(), 12u * 4u) << "the sums keep growing";
      EXPECT_EQ(qos.Tick(), 12u);
    }
  }
}

// Five ticks at the default interval give one line. The second without an encoder adds nothing to
// the sums but still counts in the divisor, and the maxima come from the other four.
TEST_F(AuxUpStreamQosTest, TrackLineColumnsAndAveragesCountSecondsWithoutEncoder) {
  // Five seconds: loss 10, 20, (no encoder), 30, 40; packets 100 per second.
  const uint16_t losses[] = {10, 20, 0, 30, 40};
  for (int i = 0; i < 5; ++i) {
    source.hasEncoder = i != 2;
    source.loss = losses[i];
    source.jitter = 10u * (i + 1);
    source.rtt = 100u + i;
    // A running total, not a per-second figure: it ends at 500 after five ticks, which is the 100
    // per second expected in column 77.
    source.totalPackets = 100u * (i + 1);
    qos.OnQosTick();
  }
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  const std::vector<std::string> col = Columns(lines[0]);
  // Stops the test before `at` can index past the end, as a malformed line parses to no columns.
  ASSERT_EQ(col.size(), kAuxEncDotColumns) << lines[0];
  auto at = [&col](size_t column) { return col[column - 1]; };  // 1-based as documented
  EXPECT_EQ(at(1), "-");
  EXPECT_EQ(at(2), "3") << "stream id";
  for (size_t c : {3, 4, 5, 57, 58, 59}) EXPECT_EQ(at(c), "-") << "column " << c;
  EXPECT_EQ(at(6), "1280");
  EXPECT_EQ(at(7), "720");
  EXPECT_EQ(at(10), "1280") << "actual width";
  EXPECT_EQ(at(60), "15") << "frame rate";
  EXPECT_EQ(at(62), "120") << "packet rate";
  EXPECT_EQ(at(63), "900") << "bit rate";
  EXPECT_EQ(at(64), "10.00") << "first redundancy rate";
  EXPECT_EQ(at(67), "1") << "codec";
  EXPECT_EQ(at(68), "40.00") << "maximum loss";
  EXPECT_EQ(at(69), "44");
  EXPECT_EQ(at(70), "45");
  EXPECT_EQ(at(71), "50") << "maximum jitter";
  EXPECT_EQ(at(72), "104") << "maximum rtt";
  EXPECT_EQ(at(73), "0");
  EXPECT_EQ(at(74), "20.00") << "(10 + 20 + 0 + 30 + 40) / 5: the second without encoder counts zero";
  EXPECT_EQ(at(75), "24") << "(10 + 20 + 0 + 40 + 50) / 5";
  // The sum is 408 and 408 / 5 is 81.6; the column holds a whole number, so the fraction is cut
  // off, not rounded.
  EXPECT_EQ(at(76), "81") << "(100 + 101 + 0 + 103 + 104) / 5";
  EXPECT_EQ(at(77), "100") << "packets per second";
  EXPECT_EQ(at(78), "2") << "encoder mode";
  EXPECT_EQ(qos.SumPktLoss(), 0.0f) << "sums restart after a line";

  // The maxima and sums restart after a line; the QoS answer keeps the last.
  AuxCodecQosInfo info{};
  qos.GetEncoderQosInfo(&info, 0);
  EXPECT_EQ(info.width, 1280u);
  EXPECT_EQ(info.height, 720u);
  EXPECT_EQ(info.frameRate, 15u);
  EXPECT_EQ(info.bitrate, 900u);
  EXPECT_EQ(info.valid, 1u);
  EXPECT_EQ(info.pktLoss, 40.0f);
  EXPECT_EQ(info.jitter, 50u);
  EXPECT_EQ(info.rtt, 104u);
}

// Statistic types 0, 1 and 2 map to 3, 4 and 5. Type 3 shares the answer of 0, and 7, outside that
// run, gets the same 5 as type 2.
TEST_F(AuxUpStreamQosTest, QosCodeTypeFollowsTheStatisticEncodeType) {
  const std::pair<uint32_t, uint32_t> cases[] = {{0, 3}, {1, 4}, {2, 5}, {3, 3}, {7, 5}};
  for (const auto& c : cases) {
    AuxCodecQosInfo info{};
    qos.GetEncoderQosInfo(&info, c.first);
    EXPECT_EQ(info.codecType, c.second) << "statistic encode type " << c.first;
  }
  qos.GetEncoderQosInfo(nullptr, 0);  // nothing to fill
}

// The per-second packet figure is a difference of unsigned totals. After a reopen the new total
// (30) is below the kept one (5000), so a plain subtraction would wrap to a huge number; the new
// total itself is expected instead.
TEST_F(AuxUpStreamQosTest, ReopenedStreamCountsPacketsFromZero) {
  CRTCAuxUpStreamQos::SetDotFeq(1);
  source.totalPackets = 5000;
  qos.OnQosTick();
  qos.Clear();  // close: the kept total stays
  source.totalPackets = 30;  // the new network stream counts again
  qos.OnQosTick();
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 2u);
  // Index 76 is column 77, the packets per second.
  EXPECT_EQ(Columns(lines[0])[76], "5000");
  EXPECT_EQ(Columns(lines[1])[76], "30") << "not a wrapped difference";
}

TEST_F(AuxUpStreamQosTest, TimerTicksEverySecondOnVirtualTime) {
  platform::os::ManualClock clock;  // stands still: the test runs the wheel's steps itself
  RelTimerWheel wheel(&clock);
  wheel.MarkStarted();
  // The wheel has to be in place before StartQosTimer, or the ticks would not come from the steps
  // driven here.
  qos.SetTimerWheelForTesting(&wheel);
  ASSERT_EQ(qos.StartQosTimer(), kDataConfOk);
  // A second start must replace the timer. With two live timers the ten seconds below would give
  // 20 reads.
  ASSERT_EQ(qos.StartQosTimer(), kDataConfOk) << "a second start re-arms";
  EXPECT_EQ(wheel.LiveTimers(), 1u);
  const uint32_t stepsPerSecond = kAuxQosTimerMs / RelTimerWheel::kStepMs;
  // Ten one-second ticks at the default interval of five make ten reads and two lines.
  for (int second = 0; second < 10; ++second) wheel.Tick(stepsPerSecond);
  EXPECT_EQ(source.reads, 10);
  EXPECT_EQ(Lines().size(), 2u);
  qos.StopQosTimer();
  EXPECT_EQ(wheel.LiveTimers(), 0u);
  wheel.Tick(5 * stepsPerSecond);
  EXPECT_EQ(source.reads, 10) << "no tick after the stop";
}

}  // namespace aux_upstream_statistics_test
