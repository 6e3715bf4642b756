/*
 * Drives the reference analysers through FrameRefBase in two ways. Scripted tests feed POC pairs
 * straight to the base class, so its tables, counters, cache answers and trimming are checked
 * without a bitstream. The AvcFrameRef tests send units built by the H.264 writer through the real
 * header parsing, on the receive and the send side. Frames build on the state left by earlier ones
 * in the same test, so the order of calls is part of what is tested. Time comes from a manual
 * clock in the scripted tests and the last one, which also counts heap allocations.
 */
#include <cstdint>
#include <deque>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/testing/alloc_counter.h"

#include "transport/recovery/refdec/frame_ref.h"
#include "transport/recovery/refdec/tests/h264_stream_writer.h"
#include "platform/os/step_clock.h"

namespace trox {
namespace {

using h264test::BuildPps;
using h264test::BuildSlice;
using h264test::BuildSps;
using h264test::PpsFields;
using h264test::SliceFields;
using h264test::SpsFields;

// An analyser whose header parsing is a script of (result, selfPoc, refPoc).
class ScriptedFrameRef : public FrameRefBase {
 public:
  explicit ScriptedFrameRef(platform::os::Clock* clock) : FrameRefBase(clock) {}
  // Scripted frames carry no bytes, so there is no header to read a layer from.
  uint8_t AnalysisLayerId(const uint8_t*, uint32_t) override { return 0; }
  // Takes one step off the script per call. The script must hold a step, since front() on an empty
  // deque is undefined. A non-zero result returns before selfPoc and refPoc are written, as a
  // parser that failed would.
  int32_t AnalysisPoc(RefFrameInfo&, int32_t& selfPoc, int32_t& refPoc) override {
    const auto step = script.front();
    script.pop_front();
    if (std::get<0>(step) != 0) {
      return std::get<0>(step);
    }
    selfPoc = std::get<1>(step);
    refPoc = std::get<2>(step);
    return 0;
  }
  // Used from the front in call order; a step left behind by one frame would be read by the next.
  std::deque<std::tuple<int32_t, int32_t, int32_t>> script;
};

// Leaves data, length, seqNum and refFrameTs as RefFrameInfo sets them. Tests that need bytes, a
// sequence number or an explicit reference fill those in afterwards.
RefFrameInfo Frame(uint32_t ts, bool key, bool complete = true, uint32_t nri = 0) {
  RefFrameInfo info;
  info.timestamp = ts;
  info.keyFrame = key;
  info.isComplete = complete;
  info.nri = nri;
  return info;
}

// Gives a test its own clock and analyser. clock_ is declared before a_ because the analyser is
// built with its address, and this order also destroys the analyser first.
class FrameRefBaseTest : public ::testing::Test {
 protected:
  // Key frame POC 0 at ts 0, then frames of the given (self, ref) POCs.
  bool Check(ScriptedFrameRef& a, uint32_t ts, int32_t self, int32_t ref, bool key = false,
             bool complete = true, uint32_t nri = 0) {
    // Queued before the call because the analyser asks for the POCs from inside RefedFrameExist.
    // Check scripts result 0; parse failures are pushed onto the script by the test itself.
    a.script.emplace_back(0, self, ref);
    RefFrameInfo info = Frame(ts, key, complete, nri);
    return a.RefedFrameExist(info);
  }
  platform::os::ManualClock clock_{1000 * 1000};
  ScriptedFrameRef a_{&clock_};
};

// The second key frame takes the POC table from two entries (0 and 2) to one, its own.
TEST_F(FrameRefBaseTest, KeyFrameRestartsTheTables) {
  EXPECT_TRUE(Check(a_, 0, 0, 0, true));
  EXPECT_TRUE(Check(a_, 3000, 2, 0));
  EXPECT_EQ(a_.PocTableSize(), 2u);
  EXPECT_TRUE(Check(a_, 6000, 0, 0, true));
  EXPECT_EQ(a_.PocTableSize(), 1u);
  EXPECT_EQ(a_.TsTableSize(), 1u);
  // An incomplete key frame still takes its place in the table, so the size stays 1, but a frame
  // that refers to it is refused.
  EXPECT_FALSE(Check(a_, 9000, 0, 0, true, false)) << "incomplete key frame";
  EXPECT_EQ(a_.PocTableSize(), 1u) << "kept, not decodable";
  EXPECT_FALSE(Check(a_, 12000, 2, 0)) << "its reference is not decodable";
}

// Four distinct failures add up to refFrameErrorCnt 4: parse error -5, an unknown reference, a
// negative POC and a repeated POC. The repeated POC shows up in lostKeyFrameCnt.
TEST_F(FrameRefBaseTest, FailuresAreCountedOncePerFrameAndCode) {
  EXPECT_TRUE(Check(a_, 0, 0, 0, true));
  a_.script.emplace_back(-5, 0, 0);
  RefFrameInfo bad = Frame(3000, false);
  EXPECT_FALSE(a_.RefedFrameExist(bad));
  // Same timestamp and same code as the call before: it fails again, yet otherErrorCnt ends at 1.
  a_.script.emplace_back(-5, 0, 0);
  EXPECT_FALSE(a_.RefedFrameExist(bad));
  EXPECT_FALSE(Check(a_, 6000, 4, 2)) << "reference POC 2 unknown";
  EXPECT_FALSE(Check(a_, 9000, -1, 0)) << "negative POC";
  EXPECT_TRUE(Check(a_, 12000, 2, 0));
  EXPECT_FALSE(Check(a_, 15000, 2, 0)) << "same POC, other timestamp";
  RefAnalysisStatistics stats;
  a_.GetStatistics(stats);
  EXPECT_EQ(stats.otherErrorCnt, 1u);
  EXPECT_EQ(stats.refNotExistCnt, 1u);
  EXPECT_EQ(stats.invalidPocCnt, 1u);
  EXPECT_EQ(stats.lostKeyFrameCnt, 1u);
  EXPECT_EQ(stats.refFrameErrorCnt, 4u);
  // Empties the tables but keeps what was learned and counted: the step of 2 between POC 0 and POC
  // 2, and the four errors.
  a_.Reset();
  EXPECT_EQ(a_.PocTableSize(), 0u);
  EXPECT_EQ(a_.PocDiff(), 2u) << "the usual step survives a reset";
  RefAnalysisStatistics after;
  a_.GetStatistics(after);
  EXPECT_EQ(after.refFrameErrorCnt, 4u) << "so do the counters";
}

// The first two frames teach a usual step of 2. The third has POC 7 and refers to POC 2, a
// distance of 5, and the limit it is held to depends on nri.
TEST_F(FrameRefBaseTest, LargePocDistance) {
  struct Case {
    const char* name;
    uint32_t nri;
    bool noCheck;
    bool decodable;
  };
  const Case cases[] = {
      {"nri 0: 5 > min(4, 4)", 0, false, false},
      {"nri 1: 5 <= 8", 1, false, true},
      {"check off", 0, true, true},
  };
  for (const auto& c : cases) {
    ScriptedFrameRef a(&clock_);
    a.SetRefCheckParam(c.noCheck);
    ASSERT_TRUE(Check(a, 0, 0, 0, true));
    ASSERT_TRUE(Check(a, 3000, 2, 0));
    ASSERT_EQ(a.PocDiff(), 2u);
    EXPECT_EQ(Check(a, 6000, 7, 2, false, true, c.nri), c.decodable) << c.name;
    RefAnalysisStatistics stats;
    a.GetStatistics(stats);
    // The two cases with nri 0 both count the large distance, even the one with the check off.
    // Switching the check off changes the verdict, not the statistic.
    EXPECT_EQ(stats.largePocDiffCnt, c.nri == 0 ? 1u : 0u) << c.name;
  }
  // With no step learned yet there is nothing to compare a distance with, so 40 passes and is
  // stored.
  ScriptedFrameRef fresh(&clock_);
  ASSERT_TRUE(Check(fresh, 0, 0, 0, true));
  EXPECT_TRUE(Check(fresh, 3000, 40, 0, false, true, 1)) << "the first step becomes the usual one";
  EXPECT_EQ(fresh.PocDiff(), 40u);
}

// The cache queries queue no script step, so they have to answer from what RefedFrameExist stored
// for the timestamp. Asking about the complete P1 records it as decodable, which is why the same
// question about P2 changes its answer afterwards.
TEST_F(FrameRefBaseTest, CacheAnswersAfterTheReferenceArrives) {
  ASSERT_TRUE(Check(a_, 0, 0, 0, true));
  EXPECT_FALSE(Check(a_, 3000, 2, 0, false, false)) << "P1 incomplete";
  EXPECT_FALSE(Check(a_, 6000, 4, 2)) << "P2 complete, P1 not decodable";
  RefFrameInfo p2 = Frame(6000, false);
  EXPECT_EQ(a_.RefedFrameExistByCache(p2), kRefCacheNotDecodable);
  RefFrameInfo p1 = Frame(3000, false);
  EXPECT_EQ(a_.RefedFrameExistByCache(p1), kRefCacheDecodable);
  EXPECT_EQ(a_.RefedFrameExistByCache(p2), kRefCacheDecodable);
  RefFrameInfo unknown = Frame(9000, false);
  EXPECT_EQ(a_.RefedFrameExistByCache(unknown), kRefCacheUnknown);
  // P1's entry is decodable by now, but the frame asked about is itself incomplete, and that
  // decides the answer.
  RefFrameInfo incomplete = Frame(3000, false, false);
  EXPECT_EQ(a_.RefedFrameExistByCache(incomplete), kRefCacheNotDecodable);
  // Timestamp 0 belongs to a stored key frame; a key frame still gets the unknown answer here.
  RefFrameInfo key = Frame(0, true);
  EXPECT_EQ(a_.RefedFrameExistByCache(key), kRefCacheUnknown);
}

// The frame is refused when loss is reported and the sequence number moves by more than 100: from
// 100 to 201 is 101, to 200 is 100. The refusal is not counted as a reference error.
TEST_F(FrameRefBaseTest, TimestampJumpWithLoss) {
  struct Case {
    const char* name;
    uint32_t lossRate;
    uint16_t seq;
    bool decodable;
  };
  const Case cases[] = {
      {"no loss", 0, 201, true},
      {"loss, jump 101", 5, 201, false},
      {"loss, jump 100", 5, 200, true},
  };
  for (const auto& c : cases) {
    ScriptedFrameRef a(&clock_);
    ASSERT_TRUE(Check(a, 0, 0, 0, true));
    ASSERT_TRUE(Check(a, 3000, 2, 0));
    a.SetLossRate(c.lossRate);
    a.SetLastSeqNum(100);
    // POC 4 referring to POC 2 is a normal step, so the jump alone can cause a refusal.
    a.script.emplace_back(0, 4, 2);
    RefFrameInfo far = Frame(3000 + 11 * 3000, false);
    far.seqNum = c.seq;
    EXPECT_EQ(a.RefedFrameExist(far), c.decodable) << c.name;
    RefAnalysisStatistics stats;
    a.GetStatistics(stats);
    EXPECT_EQ(stats.refFrameErrorCnt, 0u) << c.name;
  }
}

// One key frame and 1999 inter frames make 2000 entries. The next frame is entry 2001 and drops
// the 1000 before the mark, which leaves 1001 in both tables.
TEST_F(FrameRefBaseTest, TablesAreTrimmed) {
  ASSERT_TRUE(Check(a_, 0, 0, 0, true));
  for (int32_t i = 1; i < 2000; ++i) {
    clock_.AdvanceMs(10);
    ASSERT_TRUE(Check(a_, 3000u * i, 2 * i, 2 * i - 2)) << i;
  }
  EXPECT_EQ(a_.PocTableSize(), 2000u);
  clock_.AdvanceMs(10);
  ASSERT_TRUE(Check(a_, 3000u * 2000, 4000, 3998));
  // The mark was set at entry 1000 (the key frame and 999 inter frames).
  EXPECT_EQ(a_.PocTableSize(), 2001u - 1000u);
  EXPECT_EQ(a_.TsTableSize(), 2001u - 1000u);
}

// RefedFrameComplete follows the timestamp in refFrameTs instead of POCs, so nothing is scripted.
// The frame at 9000 fails because 6000 was not received; the one at 12000 has a good reference but
// is incomplete itself.
TEST_F(FrameRefBaseTest, ReferenceExtension) {
  RefFrameInfo key = Frame(0, true);
  EXPECT_TRUE(a_.RefedFrameComplete(key));
  RefFrameInfo p1 = Frame(3000, false);
  p1.refFrameTs = 0;
  EXPECT_TRUE(a_.RefedFrameComplete(p1));
  RefFrameInfo lost = Frame(9000, false);
  lost.refFrameTs = 6000;
  EXPECT_FALSE(a_.RefedFrameComplete(lost));
  RefFrameInfo incomplete = Frame(12000, false, false);
  incomplete.refFrameTs = 3000;
  EXPECT_FALSE(a_.RefedFrameComplete(incomplete));
}

// Encryption is decided before the codec: H.264 with encryption gives EncryptFrameRef, which
// cannot answer from the bitstream but can from the extension.
TEST(FrameRefCreateTest, VariantsByCodecAndEncryption) {
  auto e2ee = FrameRefBase::Create(true, TROX_CODEC_H264);
  ASSERT_NE(e2ee, nullptr);
  EXPECT_NE(dynamic_cast<EncryptFrameRef*>(e2ee.get()), nullptr);
  RefFrameInfo info = Frame(0, true);
  EXPECT_FALSE(e2ee->RefedFrameExist(info));
  EXPECT_TRUE(e2ee->RefedFrameComplete(info)) << "the extension check still works";
  // The returned owner is a temporary that lives until the end of the statement, so the pointer is
  // still valid when compared.
  EXPECT_NE(dynamic_cast<AvcFrameRef*>(FrameRefBase::Create(false, TROX_CODEC_H264).get()),
            nullptr);
  EXPECT_NE(dynamic_cast<HevcFrameRef*>(FrameRefBase::Create(false, TROX_CODEC_H265).get()),
            nullptr);
  EXPECT_EQ(FrameRefBase::Create(false, TROX_CODEC_NONE), nullptr);
}

// A width of 4097 or 0 is ignored and the earlier size stays; 4096 is accepted.
TEST(HevcFrameRefTest, ParamsAndNotAnalysedYet) {
  HevcFrameRef a;
  a.SetParams(4096, 2160);
  EXPECT_EQ(a.MaxWidth(), 4096);
  a.SetParams(4097, 2160);
  a.SetParams(0, 100);
  EXPECT_EQ(a.MaxWidth(), 4096);
  a.SetParams(1280, 720);
  EXPECT_EQ(a.MaxHeight(), 720);
  std::vector<uint8_t> bytes = {0, 0, 0, 1, 0x40, 0x01, 0x0C};
  RefFrameInfo key = Frame(0, true);
  key.data = bytes.data();
  key.length = static_cast<uint32_t>(bytes.size());
  EXPECT_FALSE(a.RefedFrameExist(key));
  EXPECT_EQ(a.AnalysisLayerId(bytes.data(), static_cast<uint32_t>(bytes.size())), 3);
}

// --- H.264 end to end ---

class AvcFrameRefTest : public ::testing::Test {
 protected:
  AvcFrameRefTest() {
    sps_.numRefFrames = 2;
  }
  std::vector<uint8_t> KeyFrame() {
    SliceFields idr;
    idr.nalType = 5;
    idr.nalRefIdc = 3;
    idr.sliceType = 7;
    std::vector<uint8_t> frame = BuildSps(sps_);
    const auto pps = BuildPps(pps_);
    const auto slice = BuildSlice(idr, sps_, pps_);
    frame.insert(frame.end(), pps.begin(), pps.end());
    frame.insert(frame.end(), slice.begin(), slice.end());
    return frame;
  }
  // With the default SPS both values are written in 4 bits, so they must stay below 16 unless the
  // test widens the fields.
  std::vector<uint8_t> PFrame(uint32_t frameNum, uint32_t lsb) {
    SliceFields p;
    p.frameNum = frameNum;
    p.pocLsb = lsb;
    return BuildSlice(p, sps_, pps_);
  }
  // info.data points into the by-value copy, which lives until the call returns.
  bool Receive(std::vector<uint8_t> bytes, uint32_t ts, bool key) {
    RefFrameInfo info = Frame(ts, key);
    info.data = bytes.data();
    info.length = static_cast<uint32_t>(bytes.size());
    return a_.RefedFrameExist(info);
  }
  // Clears the result first, so the fields checked afterwards come from this frame and not the
  // previous one.
  int32_t Send(std::vector<uint8_t> bytes, uint32_t ts, TroxFrameAnalysisResult& r) {
    RefFrameInfo info = Frame(ts, false);
    info.data = bytes.data();
    info.length = static_cast<uint32_t>(bytes.size());
    r = TroxFrameAnalysisResult{};
    return a_.FrameRefAnalysis(info, r);
  }
  // Slice headers are written with field widths taken from these two, so they must match the
  // parameter sets the analyser received.
  SpsFields sps_;
  PpsFields pps_;
  AvcFrameRef a_;
};

TEST_F(AvcFrameRefTest, ReceiveSide) {
  EXPECT_TRUE(Receive(KeyFrame(), 0, true));
  EXPECT_EQ(a_.AnalysisLayerId(KeyFrame().data(), 20), 3);
  EXPECT_TRUE(Receive(PFrame(1, 2), 3000, false));
  EXPECT_TRUE(Receive(PFrame(2, 4), 6000, false));
  EXPECT_EQ(a_.PocDiff(), 2u);
  EXPECT_EQ(a_.PocTableSize(), 3u);
  EXPECT_FALSE(Receive(PFrame(3, 2), 9000, false)) << "POC 2 again, other timestamp";
  EXPECT_FALSE(Receive({0, 0, 1, 0x41}, 9000, false)) << "shorter than 5 bytes";
  std::vector<uint8_t> seiFirst = {0, 0, 0, 1, 0x06, 0x05, 0x01, 0x00, 0x80};
  const auto p = PFrame(3, 6);
  seiFirst.insert(seiFirst.end(), p.begin(), p.end());
  EXPECT_FALSE(Receive(seiFirst, 12000, false)) << "only the SEI is decoded: POC 0 again";
  // The two POC repeats are the lost-key-frame count: POC 2 at 9000 and the SEI-first frame at
  // 12000. The 4-byte buffer is the other error.
  RefAnalysisStatistics stats;
  a_.GetStatistics(stats);
  EXPECT_EQ(stats.lostKeyFrameCnt, 2u);
  EXPECT_EQ(stats.otherErrorCnt, 1u);
}

// The sender gets the reference back as a timestamp. The key frame names itself (90), POC 2 refers
// to POC 0 at 90, and POC 4 refers to POC 2 at 3090.
TEST_F(AvcFrameRefTest, SendSide) {
  TroxFrameAnalysisResult r{};
  std::vector<uint8_t> key = KeyFrame();
  RefFrameInfo info = Frame(90, true);
  info.data = key.data();
  info.length = static_cast<uint32_t>(key.size());
  ASSERT_EQ(a_.FrameRefAnalysis(info, r), 0);
  EXPECT_EQ(r.selfPoc, 0);
  EXPECT_EQ(r.refTs, 90u);
  ASSERT_EQ(Send(PFrame(1, 2), 3090, r), 0);
  EXPECT_EQ(r.selfPoc, 2);
  EXPECT_EQ(r.refPoc, 0);
  EXPECT_EQ(r.refTs, 90u);
  ASSERT_EQ(Send(PFrame(2, 4), 6090, r), 0);
  EXPECT_EQ(r.refTs, 3090u);
  // Forgets which timestamp belongs to which POC, so POC 6 can no longer resolve its reference.
  a_.ClearAnalysisFrameInfo();
  EXPECT_EQ(Send(PFrame(3, 6), 9090, r), -1) << "reference unknown";
}

}  // namespace
}  // namespace trox

namespace trox {
namespace {

// Once the tables have grown to what trimming keeps, analysing a frame
// allocates nothing: nodes and shared states come from the pool.
TEST_F(AvcFrameRefTest, ReceiveSideAllocatesNothingOnceTheTablesAreFull) {
  platform::os::ManualClock clock(1000 * 1000);
  AvcFrameRef a(&clock);
  // 12 + 4 gives 16-bit fields. The last frame has frame_num 3999 and POC LSB 7998, so neither
  // wraps. Set before KeyFrame() so that the SPS and the slices agree.
  sps_.log2MaxFrameNumMinus4 = 12;
  sps_.log2MaxPocLsbMinus4 = 12;
  // Takes the bytes by reference, unlike Receive: a copy would allocate inside the measured loop.
  auto receive = [&](std::vector<uint8_t>& bytes, uint32_t ts, bool key) {
    RefFrameInfo info = Frame(ts, key);
    info.data = bytes.data();
    info.length = static_cast<uint32_t>(bytes.size());
    clock.AdvanceMs(33);
    return a.RefedFrameExist(info);
  };
  std::vector<uint8_t> key = KeyFrame();
  ASSERT_TRUE(receive(key, 0, true));
  std::vector<std::vector<uint8_t>> frames;
  // Built ahead of the measurement because the writer itself allocates.
  for (uint32_t n = 1; n < 4000; ++n) frames.push_back(PFrame(n & 0xFFFF, (2 * n) & 0xFFFF));
  // 2999 frames after the key frame take the tables past the 2000 entries at which trimming
  // starts, so the pool has grown as far as it needs to.
  for (uint32_t n = 1; n < 3000; ++n) ASSERT_TRUE(receive(frames[n - 1], n * 3000, false)) << n;
  rtc_testing::AllocScope scope;
  for (uint32_t n = 3000; n < 4000; ++n) receive(frames[n - 1], n * 3000, false);
  EXPECT_EQ(scope.Count(), 0u);
  EXPECT_LE(a.PocTableSize(), 2001u) << "trimmed";
}

}  // namespace
}  // namespace trox
