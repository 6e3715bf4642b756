/*
 * Feeds H.264 frames built in memory to TroxFrameAnalysis and checks the picture order count,
 * reference timestamp and layer it reports. The analysis keeps state between calls: a key frame
 * brings the parameter sets, and later P frames are resolved against frames already seen. Tests
 * therefore run a key frame before any P frame they expect to succeed. Error paths are checked by
 * the -1 result together with the captured log line.
 */
#include "transport/trox/trox_frame_analysis.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "support/testing/alloc_counter.h"
#include "transport/recovery/refdec/tests/h264_stream_writer.h"
#include "transport/trox/tests/trox_log_capture.h"

namespace trox {
namespace {

using h264test::BuildPps;
using h264test::BuildSlice;
using h264test::BuildSps;

// One analysis object serves a whole test, so the order of Run calls is the stream order. The
// builders share sps_ and pps_, which keeps each slice consistent with the parameter sets sent in
// the key frame.
class FrameAnalysisTest : public ::testing::Test {
 protected:
  FrameAnalysisTest() : a_(TroxFrameAnalysis::Create(TROX_CODEC_H264)) {}
  // Joins SPS, PPS and IDR slice into one buffer, in that order, since a slice can only be parsed
  // once its parameter sets are known.
  std::vector<uint8_t> Key() {
    h264test::SliceFields idr;
    idr.nalType = 5;
    idr.nalRefIdc = 3;
    idr.sliceType = 7;
    std::vector<uint8_t> f = BuildSps(sps_);
    const auto pps = BuildPps(pps_);
    const auto slice = BuildSlice(idr, sps_, pps_);
    f.insert(f.end(), pps.begin(), pps.end());
    f.insert(f.end(), slice.begin(), slice.end());
    return f;
  }
  // Returns a bare slice with no parameter sets, so it can only be analysed after Key() has gone
  // through the same object.
  std::vector<uint8_t> P(uint32_t frameNum, uint32_t lsb, uint32_t nri = 2) {
    h264test::SliceFields p;
    p.frameNum = frameNum;
    p.pocLsb = lsb;
    p.nalRefIdc = nri;
    return BuildSlice(p, sps_, pps_);
  }
  int32_t Run(std::vector<uint8_t>& bytes, uint32_t ts, bool key, TroxFrameAnalysisResult& r) {
    TroxFrameInfo f;
    f.data = bytes.data();
    f.length = static_cast<uint32_t>(bytes.size());
    f.timestamp = ts;
    f.frameType = key ? 1 : 2;
    // Clearing the result first keeps values of an earlier frame from satisfying the checks of
    // this one.
    r = TroxFrameAnalysisResult{};
    return a_->Analysis(f, r);
  }
  h264test::SpsFields sps_;
  h264test::PpsFields pps_;
  std::unique_ptr<TroxFrameAnalysis> a_;
};

TEST_F(FrameAnalysisTest, KeyAndPFramesNameTheirReferences) {
  TroxFrameAnalysisResult r;
  std::vector<uint8_t> key = Key();
  ASSERT_EQ(Run(key, 9000, true, r), 0);
  EXPECT_EQ(r.selfPoc, 0);
  EXPECT_EQ(r.refTs, 9000u) << "a POC 0 frame names itself";
  EXPECT_EQ(r.layerId, 3) << "from the SPS";
  std::vector<uint8_t> p = P(1, 2);
  ASSERT_EQ(Run(p, 12000, false, r), 0);
  EXPECT_EQ(r.selfPoc, 2);
  EXPECT_EQ(r.refTs, 9000u) << "the key frame";
  EXPECT_EQ(r.layerId, 2) << "nal_ref_idc 2";
  std::vector<uint8_t> p3 = P(2, 4, 3);
  ASSERT_EQ(Run(p3, 15000, false, r), 0);
  // The frame at 12000 was built with nal_ref_idc 2, and a non-zero value makes it a reference, so
  // it is now the nearest one instead of the key frame at 9000.
  EXPECT_EQ(r.refTs, 12000u);
  EXPECT_EQ(r.layerId, 2) << "nal_ref_idc 3 is reported as 2";
}

TEST_F(FrameAnalysisTest, OnlyTheFirst1500BytesAreRead) {
  TroxFrameAnalysisResult whole;
  TroxFrameAnalysisResult big;
  std::vector<uint8_t> key = Key();
  ASSERT_EQ(Run(key, 9000, true, whole), 0);
  std::vector<uint8_t> p = P(1, 2);
  std::vector<uint8_t> large = p;
  // Padding is appended after a complete slice, so the header bytes are the same as in p and both
  // runs must report the same result.
  large.resize(100 * 1024, 0xA5);  // a 100 kB frame: slice data behind the header
  ASSERT_EQ(Run(p, 12000, false, whole), 0);
  // A second object is needed because a_ has already taken the P frame. Each object sees exactly
  // one key frame and one P frame, which makes the two results comparable.
  std::unique_ptr<TroxFrameAnalysis> other(TroxFrameAnalysis::Create(TROX_CODEC_H264));
  std::vector<uint8_t> key2 = Key();
  TroxFrameInfo f;
  f.data = key2.data();
  f.length = static_cast<uint32_t>(key2.size());
  f.timestamp = 9000;
  f.frameType = 1;
  TroxFrameAnalysisResult r{};
  ASSERT_EQ(other->Analysis(f, r), 0);
  f.data = large.data();
  f.length = static_cast<uint32_t>(large.size());
  f.timestamp = 12000;
  f.frameType = 2;
  big = TroxFrameAnalysisResult{};
  {
    // The scope opens after the key frame, so allocations made while the object handles its first
    // frame are not counted.
    rtc_testing::AllocScope scope;
    ASSERT_EQ(other->Analysis(f, big), 0);
    EXPECT_EQ(scope.Count(), 0u) << "the copy is the analysis' own buffer";
  }
  EXPECT_EQ(big.selfPoc, whole.selfPoc);
  EXPECT_EQ(big.refTs, whole.refTs);
  EXPECT_EQ(big.layerId, whole.layerId);
}

TEST_F(FrameAnalysisTest, FailuresAnswerMinusOne) {
  trox_test::ScopedLogCapture log(kLogError);
  TroxFrameAnalysisResult r;
  std::vector<uint8_t> empty;
  EXPECT_EQ(Run(empty, 1, false, r), -1);
  EXPECT_EQ(trox_test::ScopedLogCapture::Count("frameInfo.length 0"), 1u);
  std::vector<uint8_t> p = P(1, 2);
  // A first frame that is no key frame: without its parameter sets the
  // header decoder refuses it before its reference is even looked up.
  EXPECT_EQ(Run(p, 12000, false, r), -1);
  // Either message is accepted, but the sum must be 1: the failure is logged once, by whichever
  // step refuses the frame.
  EXPECT_EQ(trox_test::ScopedLogCapture::Count("analysis failed, ret 0x") +
                trox_test::ScopedLogCapture::Count("can not find refed frame"),
            1u);
  // Creation succeeds even without a codec; the failure only shows when a frame is analysed.
  std::unique_ptr<TroxFrameAnalysis> none(TroxFrameAnalysis::Create(TROX_CODEC_NONE));
  ASSERT_NE(none, nullptr);
  std::vector<uint8_t> key = Key();
  TroxFrameInfo f;
  f.data = key.data();
  f.length = static_cast<uint32_t>(key.size());
  f.frameType = 1;
  EXPECT_EQ(none->Analysis(f, r), -1);
  EXPECT_EQ(trox_test::ScopedLogCapture::Count("m_frameRef is null"), 1u);
}

}  // namespace
}  // namespace trox
