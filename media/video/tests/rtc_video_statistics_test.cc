// The video and data statistics: report cadence, folding of maxima and
// means, increments between reports, run time of receive tracks, the
// session summary and the quality-score rule under background processing,
// driven through a fake source on virtual time; and the inspect timer's
// message through the video object's queue.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "media/session/media_msg.h"
#include "media/testing/media_queue_blocker.h"
#include "media/testing/media_test_support.h"
#include "media/video/rtc_video.h"
#include "media/video/rtc_video_statistics.h"

namespace rtc_video_statistics_test {
namespace {

// Positions as the application reads the report, independent of the
// record's declaration.
namespace pos {
constexpr uint32_t kRecvConn = 0;
constexpr uint32_t kSendConn = 64;
constexpr uint32_t kCapRawType = 104;
constexpr uint32_t kCapSetWidth = 108;
constexpr uint32_t kCapSetHeight = 112;
constexpr uint32_t kCapSetFps = 116;
constexpr uint32_t kCapOutWidth = 120;
constexpr uint32_t kCapOutHeight = 124;
constexpr uint32_t kCapOutFps = 128;  // u64
constexpr uint32_t kCapOvertime = 136;  // u64
constexpr uint32_t kCapDerivedRate = 144;  // f32
constexpr uint32_t kCapExtra1 = 148;
constexpr uint32_t kCapExtra2 = 152;
constexpr uint32_t kLocalRenderFps = 156;
constexpr uint32_t kLocalRenderTime = 160;  // f32
constexpr uint32_t kCapFpsBeforePre = 164;
constexpr uint32_t kCapFpsAfterPre = 168;
constexpr uint32_t kSendRate = 176;
constexpr uint32_t kSendRate2 = 180;
constexpr uint32_t kUpStreamBandwidth = 184;
constexpr uint32_t kEncBitrateSum = 188;
constexpr uint32_t kEncCount = 192;
// Encoder entries lie back to back from here: five of 384 bytes end at 200 + 5 * 384 = 2120, which
// is where kCap1 starts.
constexpr uint32_t kEncEntries = 200;
constexpr uint32_t kCap1 = 2120;
constexpr uint32_t kDataTmmbr = 2128;
constexpr uint32_t kDownTmmbr = 2132;
constexpr uint32_t kDownTmmbr2 = 2136;
constexpr uint32_t kDecBitrateSum = 2140;
constexpr uint32_t kDecCount = 2144;
// The decoder table works the same way: 26 entries of 520 bytes end at 2152 + 26 * 520 = 15672,
// the position of kCap2. A change to an entry's size or to the number of entries moves every
// position behind the table.
constexpr uint32_t kDecEntries = 2152;
constexpr uint32_t kCap2 = 15672;
constexpr uint32_t kRenderEntries = 15680;

// Encoder entry positions.
constexpr uint32_t kEncSsrc = 0;
constexpr uint32_t kEncRoc = 4;
constexpr uint32_t kEncWidth = 8;
constexpr uint32_t kEncHeight = 12;
constexpr uint32_t kEncActWidth = 16;
constexpr uint32_t kEncActHeight = 20;
constexpr uint32_t kEncActFps = 24;
constexpr uint32_t kEncBytesSent = 136;  // u64
constexpr uint32_t kEncMeanLoss = 256;   // u16
constexpr uint32_t kEncMeanRtt = 260;
constexpr uint32_t kEncLoss = 264;  // u16
constexpr uint32_t kEncJitter = 276;
constexpr uint32_t kEncRtt = 280;
constexpr uint32_t kEncFps = 288;
constexpr uint32_t kEncBitrate = 292;
constexpr uint32_t kEncProtocol = 312;
constexpr uint32_t kEncFpsBeforeEncode = 316;
constexpr uint32_t kEncFpsBeforeSend = 320;
constexpr uint32_t kEncFpsAfterSend = 324;

// Decoder entry positions.
constexpr uint32_t kDecSsrc = 0;
constexpr uint32_t kDecRoc = 4;
constexpr uint32_t kDecJitter = 8;
constexpr uint32_t kDecRtt = 12;
constexpr uint32_t kDecWidth = 16;
constexpr uint32_t kDecHeight = 20;
constexpr uint32_t kDecActWidth = 24;
constexpr uint32_t kDecActHeight = 28;
constexpr uint32_t kDecRcvBytes = 96;     // u64
constexpr uint32_t kDecFreezeFirst = 176;  // 6 x u64
constexpr uint32_t kDecFreezeMiddleCnt = 184;
constexpr uint32_t kDecFreezeValues = 6;
constexpr uint32_t kDecFrameRate = 272;  // u16
constexpr uint32_t kDecBitrate = 276;
constexpr uint32_t kDecStartTime = 296;  // u64
constexpr uint32_t kDecBuffered = 304;   // u64
constexpr uint32_t kDecLoss = 312;       // u16
constexpr uint32_t kDecMeanLoss = 314;   // u16
constexpr uint32_t kDecMeanRtt = 316;
constexpr uint32_t kDecProtocol = 320;
constexpr uint32_t kDecFreezeCnt = 324;  // u16
constexpr uint32_t kDecRunTime = 328;
constexpr uint32_t kDecDistTmmbr = 332;
constexpr uint32_t kDecFpsBeforePost = 360;
constexpr uint32_t kDecFpsAfterPost = 364;
constexpr uint32_t kDecVqaScore = 488;     // f32
constexpr uint32_t kDecVqaScoreSum = 492;  // f32

// Remote render entry positions.
constexpr uint32_t kRenderFps = 0;
constexpr uint32_t kRenderTime = 4;  // f32
// The three entry sizes are strides as well as sizes: EncAt, DecAt and RenderAt multiply them by
// the slot number, so padding at the end of an entry has to be counted in.
constexpr uint32_t kEncEntrySize = 384;
constexpr uint32_t kDecEntrySize = 520;
constexpr uint32_t kRenderEntrySize = 80;
}  // namespace pos

// A report as the bytes the application receives.
class ReportBytes {
 public:
  // The writable view exists for FakeSource::SendReport, which fills the bytes in one copy; the
  // tests read through the typed getters.
  uint8_t* Data() { return bytes_; }
  const uint8_t* Data() const { return bytes_; }
  uint16_t U16(uint32_t at) const { return Read<uint16_t>(at); }
  uint32_t U32(uint32_t at) const { return Read<uint32_t>(at); }
  uint64_t U64(uint32_t at) const { return Read<uint64_t>(at); }
  float F32(uint32_t at) const { return Read<float>(at); }
  // Gives the start of an entry within the record, to which an entry position is added. EncAt(1)
  // is 200 + 384 = 584, so the loss of the second encoder is read at 584 + 264 = 848. The index is
  // not checked against the table's size.
  static uint32_t EncAt(uint32_t i) { return pos::kEncEntries + i * pos::kEncEntrySize; }
  static uint32_t DecAt(uint32_t i) { return pos::kDecEntries + i * pos::kDecEntrySize; }
  static uint32_t RenderAt(uint32_t i) { return pos::kRenderEntries + i * pos::kRenderEntrySize; }

 private:
  // The width read is that of T, so the getter must match the field: U32 on a 16-bit loss would
  // take in the two bytes behind it. The caller keeps at + sizeof(T) within the record.
  template <typename T>
  T Read(uint32_t at) const {
    T v{};
    // Copying instead of casting the address keeps the read valid for a position that is not
    // aligned for T, because the storage is a plain byte array.
    memcpy(&v, bytes_ + at, sizeof(T));
    return v;
  }
  uint8_t bytes_[kRtcStatsRecordSize] = {};
};
using media_testing::LogCapture;

// Holds its own copy of the record, so a test can compare reports long after the inspection that
// sent them.
struct Report {
  uint32_t event;
  ReportBytes record;
};

// The tests fill this by position in braces, so the order of the fields matters: {0x111, 5, 20,
// 12, 500, 2000} is SSRC, loss, RTT, jitter, bitrate and bytes sent. Swapping two fields of like
// type would still compile.
struct EncFig {
  uint32_t ssrc;
  uint16_t loss;
  uint32_t rtt;
  uint32_t jitter;
  uint32_t bitrate;
  uint64_t bytesSent;
};

// Also filled by position. startMs is a time on FakeSource's nowMs clock, and it reaches the
// statistics through IsDecoderStarted, not through GetDecoderEntry.
struct DecFig {
  uint32_t ssrc;
  uint64_t startMs;
  uint32_t width;
  uint32_t height;
  uint16_t loss;
  uint32_t rtt;
  uint16_t frameRate;
  uint32_t bitrate;
  uint64_t rcvBytes;
  float score;
};

// The owner's streams as a test sets them for the next inspection.
class FakeSource : public RtcVideoStatsSource {
 public:
  bool HasEventCallback() override { return hasCallback; }
  // The event id is stored without a check, so an unexpected report shows up in the lists the
  // tests compare.
  void SendReport(uint32_t eventId, uint8_t* record, uint32_t length) override {
    EXPECT_EQ(length, kRtcStatsRecordSize) << "a report is the whole record";
    reports.emplace_back();
    reports.back().event = eventId;
    memcpy(reports.back().record.Data(), record, kRtcStatsRecordSize);
  }
  uint64_t NowMs() override { return nowMs; }
  // Returning false leaves both outputs untouched and stands for a capture that does not run; a
  // test sets captureStarted to get figures.
  bool GetCaptureFigures(RtcCaptureFigures* out, int32_t* ret) override {
    if (!captureStarted) return false;
    *out = capture;
    *ret = 0;
    return true;
  }
  int32_t GetLocalRenderFigures(uint32_t* frameRate, float* renderTime) override {
    *frameRate = 30;
    *renderTime = 2.5f;
    return 0;
  }
  uint32_t UpSlots() override { return kRtcStatsMaxEncEntries; }
  uint32_t DownSlots() override { return kRtcStatsMaxDecEntries; }
  // A slot is an index into enc, and one past its end is reported as empty. The values are stored
  // by byte position rather than by member name, so a member of the record declared at another
  // position than the application expects shows as a wrong figure in the report.
  int32_t GetEncoderEntry(uint32_t slot, RtcStatsEncEntry* record) override {
    uint8_t* entry = reinterpret_cast<uint8_t*>(record);
    if (slot >= enc.size()) return kRtcStatsSlotEmpty;
    const EncFig& f = enc[slot];
    Put(entry, pos::kEncSsrc, f.ssrc);
    Put(entry, pos::kEncLoss, f.loss);
    Put(entry, pos::kEncRtt, f.rtt);
    Put(entry, pos::kEncJitter, f.jitter);
    Put(entry, pos::kEncBitrate, f.bitrate);
    Put(entry, pos::kEncBytesSent, f.bytesSent);
    return kRtcStatsSlotFilled;
  }
  // The decoder side has no empty result of its own: this answer tells which slots may be read.
  bool IsDecoderStarted(uint32_t slot, uint32_t* ssrc, uint64_t* startTimeMs) override {
    if (slot >= dec.size()) return false;
    *ssrc = dec[slot].ssrc;
    *startTimeMs = dec[slot].startMs;
    return true;
  }
  // Precondition: slot is below dec.size(), as IsDecoderStarted has confirmed. The entry's start
  // time is not written here, which lets the run time test see that the reported one came from
  // IsDecoderStarted.
  int32_t GetDecoderEntry(uint32_t slot, RtcStatsDecEntry* record) override {
    uint8_t* entry = reinterpret_cast<uint8_t*>(record);
    const DecFig& f = dec[slot];
    Put(entry, pos::kDecSsrc, f.ssrc);
    Put(entry, pos::kDecWidth, f.width);
    Put(entry, pos::kDecHeight, f.height);
    Put(entry, pos::kDecLoss, f.loss);
    Put(entry, pos::kDecRtt, f.rtt);
    Put(entry, pos::kDecFrameRate, f.frameRate);
    Put(entry, pos::kDecBitrate, f.bitrate);
    Put(entry, pos::kDecRcvBytes, f.rcvBytes);
    Put(entry, pos::kDecVqaScore, f.score);
    return kRtcStatsSlotFilled;
  }
  int32_t GetRemoteRenderEntry(uint32_t slot, RtcStatsRenderEntry* record) override {
    uint8_t* entry = reinterpret_cast<uint8_t*>(record);
    // The value names its slot, 20 for slot 0 and 21 for slot 1, so an entry stored under the
    // wrong index is noticed.
    Put(entry, pos::kRenderFps, 20 + slot);
    return 0;
  }
  int32_t GetRecvConnectionStat(RtcStatsRecvConn* out) override {
    // A fill that is not zero proves that the block was copied to the report, since untouched
    // bytes of a report are expected to be zero.
    memset(out, 0xAB, kRtcStatsRecvConnSize);
    return 0;
  }
  // Fails on purpose and writes nothing; the header test then expects zeros at the block's
  // position.
  int32_t GetSendConnectionStat(RtcStatsSendConn*) override { return -1; }
  void UpdateSendBitrate(uint32_t bitrate) override { sentBitrates.push_back(bitrate); }

  // Writes exactly sizeof(T) bytes, and T comes from the argument. The fields of EncFig and DecFig
  // therefore have the widths of the record: a uint16_t loss stores two bytes, while an int would
  // also overwrite the next two.
  template <typename T>
  static void Put(uint8_t* entry, uint32_t at, T value) {
    memcpy(entry + at, &value, sizeof(value));
  }
  // The pointers lead into the reports vector. The next SendReport may move its elements, so a
  // list is fetched again after further inspections and an old one is not read any more.
  std::vector<const Report*> Of(uint32_t event) const {
    std::vector<const Report*> out;
    for (const Report& r : reports) {
      if (r.event == event) out.push_back(&r);
    }
    return out;
  }

  bool hasCallback = true;
  // Starts well above zero so that a test can place a track's start 50 seconds in the past without
  // the unsigned subtraction wrapping around.
  uint64_t nowMs = 100000;
  bool captureStarted = false;
  RtcCaptureFigures capture = {};
  std::vector<EncFig> enc;
  std::vector<DecFig> dec;
  std::vector<Report> reports;
  std::vector<uint32_t> sentBitrates;
};

class VideoStatisticsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both resets reach state that lives outside the fixture and would otherwise carry over from
    // the test before, shifting the inspection at which a report falls due.
    MediaDotCfgResetForTesting();
    CRTCVideoStatistcs::ResetReportCounterForTesting();
  }
  // One inspection a second of virtual time.
  void Inspect(CRTCVideoStatistcs* stats, int times) {
    for (int i = 0; i < times; ++i) {
      stats->Inspect();
      // The clock moves after the step, so the first inspection sees the present time: five of
      // them from 100000 run at 100000 to 104000 and leave nowMs at 105000.
      source.nowMs += 1000;
    }
  }
  FakeSource source;
};

// Periods are counted in inspections, not in clock time: nowMs stands still here. The first
// configuration value sets the pace of the periodic snapshot, the second that of the dot data, and
// the UI period is set apart from both.
TEST_F(VideoStatisticsTest, ReportsArriveAtTheEndOfEachPeriod) {
  struct Case {
    const char* name;
    uint32_t mediaDot, qosDot, ui;
    std::vector<int> periodic, dot, uiAt;  // inspection numbers (1-based)
  };
  const Case cases[] = {
      {"defaults", 5, 5, 2, {5, 10}, {5, 10}, {2, 4, 6, 8, 10}},
      {"no dot period still gives UI reports", 3, 0, 2, {3, 6, 9}, {}, {2, 4, 6, 8, 10}},
      {"both periods zero stop inspecting", 5, 0, 0, {}, {}, {}},
  };
  for (const Case& c : cases) {
    // Each case gets a new source and a new statistics object, so counting starts at inspection 1
    // and no report of an earlier case is seen.
    FakeSource fake;
    CRTCVideoStatistcs stats(nullptr, 0, &fake);
    const MEDIA_DOT_CFG cfg = {c.mediaDot, c.qosDot, 2};
    stats.SetMediaDotParam(&cfg);
    stats.SetUiPeriodForTesting(c.ui);
    std::vector<int> periodic, dot, ui;
    for (int n = 1; n <= 10; ++n) {
      // One inspection can send several reports: with the default periods the tenth sends three.
      // Remembering the old size credits all of them to inspection n.
      const size_t before = fake.reports.size();
      stats.VideoInspectProcess();
      for (size_t i = before; i < fake.reports.size(); ++i) {
        // Events other than the periodic and dot ones land in the UI list, so a report with a
        // wrong id makes that comparison fail instead of going unnoticed.
        const uint32_t e = fake.reports[i].event;
        (e == kRtcEventVideoPeriodic ? periodic : e == kRtcEventVideoDotData ? dot : ui).push_back(n);
      }
    }
    EXPECT_EQ(periodic, c.periodic) << c.name << ": periodic snapshot";
    EXPECT_EQ(dot, c.dot) << c.name << ": dot data";
    EXPECT_EQ(ui, c.uiAt) << c.name << ": UI statistics";
  }
}

TEST_F(VideoStatisticsTest, NothingIsInspectedWithoutEventCallbackOrWithBothPeriodsOff) {
  LogCapture log;
  source.hasCallback = false;
  CRTCVideoStatistcs stats(nullptr, 0, &source);
  // Ten steps would be enough for two dot reports and five UI reports at the default periods, so
  // an empty list is not just a period that has not ended.
  Inspect(&stats, 10);
  EXPECT_TRUE(source.reports.empty()) << "reports need the owner's event callback";
  EXPECT_TRUE(log.Contains("err>input error:pfnCallback"));

  source.hasCallback = true;
  // The first value stays at 5: a periodic snapshot period alone does not keep the inspection
  // going once the dot and UI periods are both 0.
  const MEDIA_DOT_CFG off = {5, 0, 2};
  stats.SetMediaDotParam(&off);
  stats.SetUiPeriodForTesting(0);
  Inspect(&stats, 10);
  EXPECT_TRUE(source.reports.empty()) << "both periods 0 stop the inspection";
  EXPECT_TRUE(log.Contains("err>both of dotdata duration and UIStats duration not set!"));
  EXPECT_EQ(stats.IsInspecting(), 0u) << "the in-progress flag is cleared after the step";
}

// The samples are chosen so that the last one is not the peak and folding can be told from plain
// copying. Losses 1, 5, 3, 2, 4 give a maximum of 5 and a mean of 15 / 5 = 3; the RTTs give a
// maximum of 60 and a mean of 150 / 5 = 30; the jitter peaks at 12 and ends at 10.
TEST_F(VideoStatisticsTest, DotReportCarriesPeriodMaximaMeansAndIncrements) {
  CRTCVideoStatistcs stats(nullptr, 0, &source);
  const uint16_t losses[5] = {1, 5, 3, 2, 4};
  const uint32_t rtts[5] = {10, 20, 60, 30, 30};
  const uint32_t jitters[5] = {9, 12, 7, 8, 10};
  for (int i = 0; i < 5; ++i) {
    // Counters grow by 1000 sent and 2000 received bytes per step, starting at 1000 and 2000. The
    // first sighting is the base, so five steps count as 5000 - 1000 = 4000 and 10000 - 2000 =
    // 8000.
    source.enc = {{0x111, losses[i], rtts[i], jitters[i], 500, 1000u * (i + 1)}};
    // The start moves along with the clock, so the track is 50 seconds old at each step and its
    // run time must be cut to the period, 5 * 1000 ms.
    source.dec = {{0x222, source.nowMs - 50000, 640, 360, losses[i], rtts[i], 25, 300,
                   2000u * (i + 1), 3.0f}};
    Inspect(&stats, 1);
  }
  ASSERT_EQ(source.Of(kRtcEventVideoDotData).size(), 1u);
  // Refers into source.reports, so every check on it comes before the next Inspect. The offsets e
  // and d are plain numbers and serve for the second report too.
  const ReportBytes& r = source.Of(kRtcEventVideoDotData)[0]->record;
  const uint32_t e = ReportBytes::EncAt(0);
  const uint32_t d = ReportBytes::DecAt(0);
  EXPECT_EQ(r.U32(pos::kEncCount), 1u);
  EXPECT_EQ(r.U16(e + pos::kEncLoss), 5) << "send loss is the period maximum";
  EXPECT_EQ(r.U16(e + pos::kEncMeanLoss), 3) << "mean send loss is sum / period";
  EXPECT_EQ(r.U32(e + pos::kEncRtt), 60u) << "RTT is the period maximum";
  EXPECT_EQ(r.U32(e + pos::kEncMeanRtt), 30u) << "mean RTT is sum / period";
  EXPECT_EQ(r.U32(e + pos::kEncJitter), 12u) << "jitter is the period maximum";
  EXPECT_EQ(r.U64(e + pos::kEncBytesSent), 4000u)
      << "bytes sent is the growth since the first sighting";
  EXPECT_EQ(r.U16(d + pos::kDecLoss), 5);
  EXPECT_EQ(r.U16(d + pos::kDecMeanLoss), 3);
  EXPECT_EQ(r.U32(d + pos::kDecRtt), 60u) << "receive RTT is the period maximum";
  EXPECT_EQ(r.U32(d + pos::kDecMeanRtt), 30u);
  EXPECT_EQ(r.U64(d + pos::kDecRcvBytes), 8000u);
  EXPECT_FLOAT_EQ(r.F32(d + pos::kDecVqaScoreSum), 3.0f) << "mean quality score of the period";
  EXPECT_EQ(r.U32(d + pos::kDecRunTime), 5000u) << "a track older than the period ran all of it";

  // The next period's increments start from this report's counters.
  for (int i = 5; i < 10; ++i) {
    // The sent counter goes from 6000 to 10000. Measured from the last report's 5000 the growth is
    // 5000; a base taken afresh at the first sighting of this period would give only 4000. For
    // received bytes it is 20000 - 10000.
    source.enc = {{0x111, 0, 10, 1, 500, 1000u * (i + 1)}};
    source.dec = {{0x222, 0, 640, 360, 0, 10, 25, 300, 2000u * (i + 1), 1.0f}};
    Inspect(&stats, 1);
  }
  ASSERT_EQ(source.Of(kRtcEventVideoDotData).size(), 2u);
  const ReportBytes& r2 = source.Of(kRtcEventVideoDotData)[1]->record;
  EXPECT_EQ(r2.U64(e + pos::kEncBytesSent), 5000u) << "bytes sent since the previous report";
  EXPECT_EQ(r2.U64(d + pos::kDecRcvBytes), 10000u) << "bytes received since the previous report";
  EXPECT_EQ(r2.U16(e + pos::kEncLoss), 0) << "the accumulator was cleared after the report";
}

// Traced on the clock: two inspections at 100000 and 101000 leave it at 102000, and the track
// starts at 103000. The next three run at 103000, 104000 and 105000, and the fifth overall sends
// the report, so the run time is 105000 - 103000 = 2000 and not the full period of 5000.
TEST_F(VideoStatisticsTest, RunTimeOfATrackIsBoundedByThePeriod) {
  CRTCVideoStatistcs stats(nullptr, 0, &source);
  Inspect(&stats, 2);  // no track yet
  // Started now; the dot report comes 3 inspections (2 s of run) later.
  source.dec = {{0x333, source.nowMs + 1000, 320, 180, 0, 0, 25, 100, 0, 0.0f}};
  source.nowMs += 1000;
  Inspect(&stats, 3);
  const auto dots = source.Of(kRtcEventVideoDotData);
  ASSERT_EQ(dots.size(), 1u);
  const uint32_t d = ReportBytes::DecAt(0);
  EXPECT_EQ(dots[0]->record.U32(d + pos::kDecSsrc), 0x333u) << "a track that appeared mid-period";
  EXPECT_EQ(dots[0]->record.U32(d + pos::kDecRunTime), 2000u);
  EXPECT_EQ(dots[0]->record.U64(d + pos::kDecStartTime), source.dec[0].startMs);
}

// The constructor's second argument makes the difference, 0 for video and 1 for aux, and each
// object is driven through its own process method. Both see the same rates, so the differing
// freeze counts come from the object alone.
TEST_F(VideoStatisticsTest, LowFrameRateInspectionsCountAsFreezesOnVideoOnly) {
  CRTCVideoStatistcs video(nullptr, 0, &source);
  FakeSource auxSource;
  CRTCVideoStatistcs aux(nullptr, 1, &auxSource);
  // The rates lie on both sides of the limit: 4, 3 and 0 count as freezes, 5 and 25 do not, which
  // makes three.
  const uint16_t rates[5] = {25, 4, 3, 5, 0};
  for (uint16_t rate : rates) {
    source.dec = {{0x444, 0, 320, 180, 0, 0, rate, 100, 0, 0.0f}};
    auxSource.dec = source.dec;
    video.VideoInspectProcess();
    aux.DataInspectProcess();
  }
  const uint32_t d = ReportBytes::DecAt(0);
  ASSERT_EQ(source.Of(kRtcEventVideoDotData).size(), 1u);
  EXPECT_EQ(source.Of(kRtcEventVideoDotData)[0]->record.U16(d + pos::kDecFreezeCnt), 3)
      << "inspections with 4 frames a second or fewer";
  ASSERT_EQ(auxSource.Of(kRtcEventDataDotData).size(), 1u) << "the aux dot report is event 1500";
  EXPECT_EQ(auxSource.Of(kRtcEventDataDotData)[0]->record.U16(d + pos::kDecFreezeCnt), 0)
      << "the aux object does not count freezes";
  EXPECT_EQ(auxSource.Of(kRtcEventDataPeriodic).size(), 1u);
  EXPECT_EQ(auxSource.Of(kRtcEventDataUiStats).size(), 2u);
}

// Size means area, not width: 640 x 360 and 360 x 640 are both 230400 pixels and tie, while 1280 x
// 720 has 921600.
TEST_F(VideoStatisticsTest, BackgroundProcessingKeepsOnlyTheLargestPicturesScore) {
  struct Case {
    const char* name;
    uint32_t background;
    uint32_t w0, h0, w1, h1;
    float score0, score1;
  };
  const Case cases[] = {
      {"largest second", 1, 640, 360, 1280, 720, 0.0f, 4.0f},
      {"largest first", 1, 1280, 720, 640, 360, 4.0f, 0.0f},
      {"equal areas: the earlier keeps it", 1, 640, 360, 360, 640, 4.0f, 0.0f},
      {"background off: both keep theirs", 0, 640, 360, 1280, 720, 4.0f, 4.0f},
  };
  for (const Case& c : cases) {
    FakeSource fake;
    CRTCVideoStatistcs stats(nullptr, 0, &fake);
    stats.SetBackgroundProcess(c.background);
    // Both tracks always deliver a score of 4, so a 0 in the report can only mean that the rule
    // removed it.
    fake.dec = {{0x10, 0, c.w0, c.h0, 0, 0, 25, 100, 0, 4.0f},
                {0x20, 0, c.w1, c.h1, 0, 0, 25, 100, 0, 4.0f}};
    for (int i = 0; i < 5; ++i) stats.VideoInspectProcess();
    const auto dots = fake.Of(kRtcEventVideoDotData);
    ASSERT_EQ(dots.size(), 1u) << c.name;
    EXPECT_FLOAT_EQ(dots[0]->record.F32(ReportBytes::DecAt(0) + pos::kDecVqaScore), c.score0)
        << c.name;
    EXPECT_FLOAT_EQ(dots[0]->record.F32(ReportBytes::DecAt(1) + pos::kDecVqaScore), c.score1)
        << c.name;
  }
}

TEST_F(VideoStatisticsTest, HeaderCarriesSessionFiguresCaptureAndRenders) {
  CRTCVideoStatistcs stats(nullptr, 0, &source);
  stats.SetStreamBandwidth(900);
  stats.SetUpStreamBandwidth(800);
  stats.SetDataTmmbr(70);
  stats.SetDownStreamTmmbr(600);
  // Pairs of SSRC and value, with the number of pairs passed as the count. 0x20 is the track in
  // slot 1, which gets 333; 0x99 belongs to no track; slot 0 is not named and stays 0.
  const uint32_t distributed[4] = {0x20, 333, 0x99, 1};
  stats.SetVideoDistributeTmmbr(distributed, 2);
  source.captureStarted = true;
  source.capture.uiSetWidth = 1280;
  source.capture.uiRawType = 104;
  // Bitrates of 300 and 200 make the encoder sum of 500 that the report carries and the session
  // receives. The decoders below add up to 150 + 50 = 200.
  source.enc = {{0x1, 0, 0, 0, 300, 0}, {0x2, 0, 0, 0, 200, 0}};
  source.dec = {{0x10, 0, 1, 1, 0, 0, 25, 150, 0, 0}, {0x20, 0, 1, 1, 0, 0, 25, 50, 0, 0}};
  for (int i = 0; i < 5; ++i) {
    // The counter grows before each inspection, so every step sees a growth of 4 and the derived
    // rate is 1 / 4 = 0.25.
    source.capture.ulOutFrameCount += 4;
    stats.VideoInspectProcess();
  }
  auto dots = source.Of(kRtcEventVideoDotData);
  ASSERT_EQ(dots.size(), 1u);
  const ReportBytes& r = dots[0]->record;
  EXPECT_EQ(r.U32(pos::kSendRate), 900u) << "without a video TMMBR the stream bandwidth is sent";
  EXPECT_EQ(r.U32(pos::kSendRate2), 900u);
  EXPECT_EQ(r.U32(pos::kUpStreamBandwidth), 800u);
  EXPECT_EQ(r.U32(pos::kEncBitrateSum), 500u);
  EXPECT_EQ(r.U32(pos::kDataTmmbr), 70u);
  EXPECT_EQ(r.U32(pos::kDownTmmbr), 600u);
  EXPECT_EQ(r.U32(pos::kDownTmmbr2), 600u);
  EXPECT_EQ(r.U32(pos::kDecBitrateSum), 200u);
  EXPECT_EQ(r.U32(pos::kCap1), kDefaultDotCapability);
  EXPECT_EQ(r.U32(pos::kCap2), kDefaultDotCapability);
  EXPECT_EQ(r.U32(pos::kCapSetWidth), 1280u);
  EXPECT_EQ(r.U32(pos::kCapRawType), 104u) << "the capture block opens with the pixel format";
  EXPECT_FLOAT_EQ(r.F32(pos::kCapDerivedRate), 0.25f) << "1 / growth of the output counter";
  EXPECT_EQ(r.U32(pos::kLocalRenderFps), 30u);
  EXPECT_EQ(r.U32(ReportBytes::RenderAt(1) + pos::kRenderFps), 21u)
      << "remote render entries are indexed by track slot";
  EXPECT_EQ(r.U32(ReportBytes::DecAt(1) + pos::kDecDistTmmbr), 333u);
  EXPECT_EQ(r.U32(ReportBytes::DecAt(0) + pos::kDecDistTmmbr), 0u);
  EXPECT_EQ(r.Data()[pos::kRecvConn], 0xAB) << "receive connection statistics at 0";
  EXPECT_EQ(r.U32(pos::kSendConn), 0u) << "a failed send-connection read leaves zeros";
  // One entry after five inspections: the total is handed over once per dot period, not at each
  // step.
  ASSERT_EQ(source.sentBitrates.size(), 1u);
  EXPECT_EQ(source.sentBitrates[0], 500u) << "the encoders' total goes to the session";

  stats.SetVideoTmmbr(1500);
  for (int i = 0; i < 5; ++i) stats.VideoInspectProcess();
  // Fetched again because the five new inspections appended reports, which may have moved the ones
  // the old pointers led to.
  dots = source.Of(kRtcEventVideoDotData);
  ASSERT_EQ(dots.size(), 2u);
  EXPECT_EQ(dots[1]->record.U32(pos::kSendRate), 1500u) << "the video TMMBR wins when set";
}

// The entry with SSRC 0 comes first and has the larger loss, 9. The second slot must still report
// its own loss of 1, so a refused entry neither ends the pass nor shifts its neighbours.
TEST_F(VideoStatisticsTest, AccumulatorRefusesZeroSsrcAndSurplusEntries) {
  LogCapture log;
  CRTCVideoStatistcs stats(nullptr, 0, &source);
  source.enc = {{0, 9, 0, 0, 0, 0}, {0x5, 1, 0, 0, 0, 0}};
  for (int i = 0; i < 5; ++i) stats.VideoInspectProcess();
  EXPECT_TRUE(log.Contains("uiSsrc is zero, failed to add to toAddList!"));
  const auto dots = source.Of(kRtcEventVideoDotData);
  ASSERT_EQ(dots.size(), 1u);
  EXPECT_EQ(dots[0]->record.U16(ReportBytes::EncAt(1) + pos::kEncLoss), 1);

  // More distributed entries than tracks is refused, the table kept.
  const uint32_t big[2 * (kRtcStatsMaxDecEntries + 1)] = {};
  stats.SetVideoDistributeTmmbr(big, kRtcStatsMaxDecEntries + 1);
  EXPECT_TRUE(log.Contains("m_uiVideoDistributeTmmbr memcpy_s fail!"));
}

// ---- through the video object ----

constexpr uint32_t kSessionId = 7272;
// Guards the three lists below, which the callback fills while the video queue is worked off and
// the test reads from its own thread.
std::mutex g_lock;
std::vector<uint32_t> g_events;
std::vector<uint32_t> g_lengths;
std::vector<uint32_t> g_params;
// A plain function without a user pointer of its own, which is why the results go to globals. The
// record's address is not kept, only its length.
int32_t RecordEvent(uint32_t eventId, uint32_t param, void*, uint32_t length) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_events.push_back(eventId);
  g_lengths.push_back(length);
  g_params.push_back(param);
  return 0;
}

// Uses no fixture, so it resets the dot configuration itself and starts and stops the message
// queue.
TEST(VideoStatisticsTimerTest, TimerTicksRunTheInspectionOnTheVideoQueue) {
  MediaDotCfgResetForTesting();
  MediaMsgProcs procs = {};
  procs.video = CRTCVideo::ProcessVideoMsg;
  CMediaMsg::SetMsgProcs(procs);
  ASSERT_EQ(g_MediaMsg.Init(), 0);
  {
    std::lock_guard<std::mutex> hold(g_lock);
    g_events.clear();
    g_lengths.clear();
    g_params.clear();
  }
  CRTCVideo* video = CRTCVideo::Create(kSessionId);
  ASSERT_NE(video, nullptr);
  video->SetEventCbCallback(kSessionId, RecordEvent);
  // Called directly, the timer function stands in for two real ticks. Two are enough for the UI
  // period of 2 but not for the periods of 5, so exactly one event is expected after the queue has
  // drained.
  VideoInspectTimerFunc(video->GetStatistics());
  VideoInspectTimerFunc(video->GetStatistics());
  ASSERT_TRUE(media_testing::DrainQueue(kRtcVideoMsgQueue));
  {
    std::lock_guard<std::mutex> hold(g_lock);
    ASSERT_EQ(g_events.size(), 1u) << "the second tick ends the UI period";
    EXPECT_EQ(g_events[0], kRtcEventVideoUiStats);
    EXPECT_EQ(g_lengths[0], kRtcStatsRecordSize);
    EXPECT_EQ(g_params[0], kSessionId) << "the session id is the report's user value";
  }
  VideoInspectTimerFunc(nullptr);  // logged, nothing posted
  // The order matters: the object is released while the queue still works, the drain lets what is
  // queued run, and only then are the queue and the message procedure taken away.
  video->Release();
  ASSERT_TRUE(media_testing::DrainQueue(kRtcVideoMsgQueue));
  g_MediaMsg.Finish();
  CMediaMsg::SetMsgProcs(MediaMsgProcs{});
}

}  // namespace
}  // namespace rtc_video_statistics_test
