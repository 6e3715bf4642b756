// Slice segment headers, picture order count, reference sets and the
// output record of the H.265 header decoder, plus the seam adapter used by
// the frame reference analysis.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/testing/alloc_counter.h"
#include "transport/recovery/h265hdr/hevc_header_ref_decoder.h"
#include "transport/recovery/h265hdr/tests/h265_test_harness.h"

namespace h265test {
namespace {

// Builds H.265 byte streams from small field records, decodes them and checks the output record,
// the log lines and some decoder state. Start creates the decoder and sends the parameter sets;
// Idr and P then write slices against the same sps_ and pps_, so that writer and decoder agree on
// field widths. Decoder state carries over from one Decode call to the next, so the order of
// pictures within a test fixes their POCs and references. Refs makes a set of negative deltas and
// marks its entries as used unless flags are passed.
RpsFields Refs(std::vector<int32_t> s0, std::vector<uint8_t> used = {}) {
  RpsFields r;
  r.s0 = std::move(s0);
  // The flags are sized from r.s0, since s0 has already been moved from at this point.
  r.s0Used = used.empty() ? std::vector<uint8_t>(r.s0.size(), 1) : std::move(used);
  return r;
}

// A test changes sps_ and pps_ before Start. A change made afterwards reaches the slice writer but
// not the decoder, and the two would then disagree on which header fields are present and how wide
// they are.
class H265SliceTest : public H265HdrTest {
 protected:
  // Parameter sets with a 4-bit POC LSB (MaxPicOrderCntLsb 16) by default.
  void Start(uint32_t maxRefNum = 4) {
    IQZ265DRef_InitParam p = DefaultParam();
    p.iMaxRefNum = static_cast<int32_t>(maxRefNum);
    Create(p);
    sps_.log2PocLsbMinus4 = 0;
    // With three sets in the SPS, a set coded in a slice header gets index 3, and the set index
    // takes 2 bits, so the out-of-range index 3 can still be written.
    sps_.rps = {Refs({-1}), Refs({-2}), Refs({-1, -2})};
    // A failed ASSERT leaves just this helper, not the test that called it.
    ASSERT_EQ(Decode(ParamSets(VpsFields{}, sps_, pps_)), 0u) << AllLines();
  }
  // The writer codes neither a POC LSB nor a reference set for NAL type 19, so the type and the
  // intra slice type are enough. The picture has POC 0 and restarts POC counting for what follows.
  std::vector<uint8_t> Idr() {
    SliceFields f;
    f.nalType = 19;
    f.sliceType = 2;
    return WriteSlice(f, sps_, pps_);
  }
  // A P picture (TRAIL_R) with the given LSB and slice-coded negative refs.
  std::vector<uint8_t> P(uint32_t lsb, std::vector<int32_t> refs, uint64_t sliceType = 1) {
    SliceFields f;
    f.pocLsb = lsb;
    f.rpsFromSps = false;
    f.rps = Refs(std::move(refs));
    f.sliceType = sliceType;
    // The PPS default is one active reference, so a longer set needs the override. Refs {-1, -2}
    // give l0Minus1 = 1, that is two active entries.
    if (f.rps.s0.size() > 1) {
      f.overrideRefs = true;
      f.l0Minus1 = f.rps.s0.size() - 1;
    }
    return WriteSlice(f, sps_, pps_, static_cast<uint32_t>(f.rps.s0.size()));
  }

  SpsFields sps_;
  PpsFields pps_;
};

TEST_F(H265SliceTest, IdrThenTrailingPicture) {
  Start();
  ASSERT_EQ(Decode(Idr()), 0u) << AllLines();
  EXPECT_EQ(out_.eNalKind, 9);
  EXPECT_EQ(out_.iPoc, 0);
  EXPECT_EQ(out_.iNumRefPoc, 0);
  EXPECT_EQ(out_.iPicType, 0);
  EXPECT_EQ(out_.iPicWidth, 64);
  EXPECT_EQ(out_.iSccFlag, -1);
  ASSERT_EQ(Decode(P(2, {-2})), 0u) << AllLines();
  EXPECT_EQ(out_.iPoc, 2);
  EXPECT_EQ(out_.iNumRefPoc, 1);
  EXPECT_EQ(out_.aiRefPoc[0], 0);
  EXPECT_EQ(out_.iPicType, 1) << "P after the output step";
  // An SEI unit repeats what the last slice segment left.
  BitWriter w;
  // One SEI message: payload type 5, payload size 1, then a single content byte.
  w.U(8, 5);
  w.U(8, 1);
  w.U(8, 0xAA);
  w.Trailing();
  std::vector<uint8_t> seiAfter = P(4, {-2});
  Append(seiAfter, Nal(40, w.Bytes()));
  ASSERT_EQ(Decode(seiAfter), 0u) << AllLines();
  EXPECT_EQ(out_.eNalKind, 40);
  EXPECT_EQ(out_.iPoc, 4);
  EXPECT_EQ(out_.aiRefPoc[0], 2);
}

TEST_F(H265SliceTest, PocFollowsLsbWrapAcrossMsbCycles) {
  Start();
  ASSERT_EQ(Decode(Idr()), 0u);
  struct Step {
    uint32_t lsb;
    int32_t ref;
    int32_t poc;
  };
  // Each reference is the picture decoded just before. With 16 LSB values, the MSB part moves up
  // when the LSB falls by 8 or more: 14 to 1 falls by 13 and gives 16 + 1 = 17, and 12 to 3 falls
  // by 9 and gives 32 + 3 = 35. The step from 4 to 12 is the boundary: a rise of exactly 8 does
  // not move the MSB part down, so the POC is 16 + 12 = 28.
  const Step steps[] = {{7, -7, 7}, {14, -7, 14}, {1, -3, 17}, {4, -3, 20}, {12, -8, 28}, {3, -7, 35}};
  for (const Step& s : steps) {
    ASSERT_EQ(Decode(P(s.lsb, {s.ref})), 0u) << s.poc << AllLines();
    EXPECT_EQ(out_.iPoc, s.poc);
    EXPECT_EQ(out_.aiRefPoc[0], s.poc + s.ref);
  }
}

TEST_F(H265SliceTest, PictureWithoutCurrentReferenceIsNotAccounted) {
  Start();
  SliceFields cra;
  cra.nalType = 21;
  cra.sliceType = 2;
  cra.pocLsb = 8;
  cra.rpsFromSps = false;  // empty set
  const std::vector<uint8_t> craBytes = WriteSlice(cra, sps_, pps_);
  ASSERT_EQ(Decode(craBytes), IQZ265DREF_ERR_SLICE) << "no picture to fall back on";
  EXPECT_TRUE(Logged("failed to allocate DPB!", 0));

  ASSERT_EQ(Decode(Idr()), 0u);
  ASSERT_EQ(Decode(P(7, {-7})), 0u);
  // The same bytes that failed above now give the softer code, because the store holds a picture.
  // The POC is still derived: the previous one is 7 and the LSB is 8, so it is 8.
  EXPECT_EQ(Decode(craBytes), IQZ265DRef_NOT_ACCOUNTED);
  EXPECT_EQ(out_.iPoc, 8);
  EXPECT_EQ(handle_->store[handle_->currentSlot].poc, 7) << "the CRA took no slot";

  // After an end of sequence the CRA starts a new POC cycle (msb 0), and
  // the pending NoRaslOutputFlag stays armed because no picture started.
  std::vector<uint8_t> eos = {0, 0, 1, 36 << 1, 1};
  cra.pocLsb = 4;
  Append(eos, WriteSlice(cra, sps_, pps_));
  EXPECT_EQ(Decode(eos), IQZ265DRef_NOT_ACCOUNTED);
  EXPECT_EQ(out_.iPoc, 4);
  EXPECT_EQ(handle_->noRaslOutputPending, 1u);
}

TEST_F(H265SliceTest, ReferencesAndLongTermEntries) {
  // These fields have to be set before Start, because they change both the SPS that is sent and
  // the syntax of the slice headers written later.
  sps_.longTerm = true;
  sps_.ltLsb = {0};
  sps_.ltUsed = {1};
  Start();
  ASSERT_EQ(Decode(Idr()), 0u);
  ASSERT_EQ(Decode(P(1, {-1})), 0u);
  // Short-term -1 and the IDR as a long-term picture named by the SPS.
  SliceFields f;
  f.pocLsb = 2;
  f.rpsFromSps = true;
  f.rpsIdx = 0;
  f.numLtSps = 1;
  // The SPS lists a single long-term entry, so no index is coded for it. Its LSB 0 matches the IDR
  // with POC 0, while set 0 supplies POC 2 - 1 = 1.
  f.lt = {LtEntry{true, 0, 0, 1, false, 0}};
  f.overrideRefs = true;
  f.l0Minus1 = 1;
  ASSERT_EQ(Decode(WriteSlice(f, sps_, pps_, 2)), 0u) << AllLines();
  EXPECT_EQ(out_.iNumRefPoc, 2);
  EXPECT_EQ(out_.aiRefPoc[0], 1);
  EXPECT_EQ(out_.aiRefPoc[1], 0);
  // A slice-coded long-term entry with its MSB: PocLt = 3 - 3 + 0 - 0.
  f.pocLsb = 3;
  f.rpsIdx = 0;
  f.numLtSps = 0;
  f.lt = {LtEntry{false, 0, 0, 1, true, 0}};
  ASSERT_EQ(Decode(WriteSlice(f, sps_, pps_, 2)), 0u) << AllLines();
  EXPECT_EQ(out_.aiRefPoc[0], 2);
  EXPECT_EQ(out_.aiRefPoc[1], 0);
}

TEST_F(H265SliceTest, InterPredictedSetInSliceHeader) {
  Start();
  ASSERT_EQ(Decode(Idr()), 0u);
  ASSERT_EQ(Decode(P(1, {-1})), 0u);
  // Predicted from the SPS's last set {-1, -2} with deltaRps -1 keeping
  // only the first entry (-2) and deltaRps itself (-1).
  SliceFields f;
  f.pocLsb = 2;
  f.rpsFromSps = false;
  f.rps.inter = true;
  f.rps.deltaIdxMinus1 = 0;
  f.rps.deltaRps = -1;
  // The candidates are -1 - 1 = -2, -2 - 1 = -3 and deltaRps itself, -1. The middle one is neither
  // used nor kept, which leaves {-1, -2}, nearest first. At POC 2 these are the pictures 1 and 0.
  f.rps.used = {1, 0, 1};
  f.rps.useDelta = {1, 0, 1};
  f.overrideRefs = true;
  f.l0Minus1 = 1;
  ASSERT_EQ(Decode(WriteSlice(f, sps_, pps_, 2)), 0u) << AllLines();
  EXPECT_EQ(out_.aiRefPoc[0], 1);
  EXPECT_EQ(out_.aiRefPoc[1], 0);
  // The SPS has sets 0 to 2, so the slice's own set is stored in the entry after them.
  const h265hdr::StRps& own = handle_->pstSPSList[0].st_rps[3];
  EXPECT_EQ(own.num_negative_pics, 2);
  EXPECT_EQ(own.delta_poc_s0[0], -1);
  EXPECT_EQ(own.delta_poc_s0[1], -2);

  // The reference set index would be 3 - (3 + 1) = -1, before the first set.
  f.rps.deltaIdxMinus1 = 3;  // only 3 sets precede
  f.pocLsb = 3;
  EXPECT_EQ(Decode(WriteSlice(f, sps_, pps_, 2)), IQZ265DREF_ERR_SLICE);
  EXPECT_TRUE(Logged("delta_idx_minus1 is 3,it should be less than 3", 0)) << AllLines();
}

TEST_F(H265SliceTest, TooManyCurrentReferencesForTheCreationLimit) {
  Start(1);
  ASSERT_EQ(Decode(Idr()), 0u);
  ASSERT_EQ(Decode(P(1, {-1})), 0u);
  // Both deltas point at decoded pictures, POC 1 and 0, so the count of 2 against a limit of 1 is
  // what fails. The picture before it, with one reference, sits exactly at the limit.
  EXPECT_EQ(Decode(P(2, {-1, -2}, 0)), IQZ265DREF_ERR_MAX_REF_NUM);
  EXPECT_TRUE(Logged("The value of RefPic is 2, should be less than or equal to 1!", 0));
}

TEST_F(H265SliceTest, MissingReferenceKeepsItsTargetPoc) {
  Start();
  ASSERT_EQ(Decode(Idr()), 0u);
  // The delta points at POC 3 - 1 = 2, which was not sent; the store holds just the IDR. Decoding
  // still succeeds, and the reference is reported with the POC it should have had.
  ASSERT_EQ(Decode(P(3, {-1})), 0u) << AllLines();
  EXPECT_EQ(out_.aiRefPoc[0], 2);
}

TEST_F(H265SliceTest, TwoSegmentPicture) {
  Start();
  ASSERT_EQ(Decode(Idr()), 0u);
  std::vector<uint8_t> picture = P(1, {-1});
  SliceFields second;
  second.first = 0;
  // The 64x64 picture has 16 CTBs of 16x16, so addresses run from 0 to 15 and 5 lies inside the
  // picture.
  second.address = 5;
  second.pocLsb = 1;
  second.rpsFromSps = true;
  second.rpsIdx = 0;
  Append(picture, WriteSlice(second, sps_, pps_));
  ASSERT_EQ(Decode(picture), 0u) << AllLines();
  EXPECT_EQ(out_.iPoc, 0) << "a later segment reports 0";
  EXPECT_EQ(out_.iNumRefPoc, 1);
  EXPECT_EQ(out_.aiRefPoc[0], 0);
}

TEST_F(H265SliceTest, SliceHeaderRejections) {
  pps_.listsModification = 1;
  Start();
  ASSERT_EQ(Decode(Idr()), 0u);
  ASSERT_EQ(Decode(P(1, {-1})), 0u);
  struct Case {
    const char* name;
    std::function<void(SliceFields&)> change;
    const char* line;
  };
  // Each change breaks one thing in an otherwise valid P slice. PPS 2 has a slot but was not sent,
  // while id 4 has no slot. The QP case gives 26 + 0 + 26 = 52, one above the maximum of 51. Three
  // current references make list entries 2 bits wide, so the value 3 can be coded although 2 is
  // the highest valid entry. LSB 15 after POC 0 is a rise of more than 8, so the MSB part becomes
  // -16 and the POC -1.
  const std::vector<Case> cases = {
      {"pps id beyond slots", [](SliceFields& f) { f.ppsId = 4; }, "slice_pic_parameter_set_id is 4"},
      {"pps missing", [](SliceFields& f) { f.ppsId = 2; }, "The ID of PPS that current SliceHeader refered is 2"},
      {"slice type 3", [](SliceFields& f) { f.sliceType = 3; }, "slice_type is 3, it should be in the range of 0~2"},
      {"P slice in an IDR", [](SliceFields& f) { f.nalType = 20; }, "slice_type is 1, it should be equal to 2"},
      {"16 active refs", [](SliceFields& f) { f.overrideRefs = true; f.l0Minus1 = 15; }, "num_ref_idx_l0_active is 16"},
      {"qp 52", [](SliceFields& f) { f.qpDelta = 26; }, "slice_qp is 52"},
      {"list entry beyond", [](SliceFields& f) { f.pocLsb = 3; f.rps = Refs({-1, -2, -3}); f.listEntryL0 = {3}; }, "list_entry_l0[i] is 3"},
      {"poc below zero", [](SliceFields& f) { f.pocLsb = 15; f.rps = Refs({-1}); }, "the poc should not less than 0"},
      {"set index beyond the SPS's sets", [](SliceFields& f) { f.rpsFromSps = true; f.rpsIdx = 3; }, "short_term_ref_pic_set_idx is 3"},
      {"later segment first", [](SliceFields& f) { f.first = 0; f.address = 1; }, "can't get the poc"},
  };
  for (const Case& c : cases) {
    // A new IDR puts POC counting back to 0 for each case, which the LSBs in the table rely on.
    ASSERT_EQ(Decode(Idr()), 0u) << c.name;
    // Without this, a log line from an earlier case could satisfy the check below.
    Harness::Lines().clear();
    SliceFields f;
    f.pocLsb = 2;
    f.rpsFromSps = false;
    f.rps = Refs({-2});
    c.change(f);
    if (f.first == 0) {
      // The IDR decoded just above has started a picture, so the flag is cleared by hand to make
      // the later segment arrive with no first segment before it.
      handle_->picStarted = 0;
    }
    // The reference count is taken after the change, because it sets the width of the list entries
    // that the writer codes.
    EXPECT_EQ(Decode(WriteSlice(f, sps_, pps_, static_cast<uint32_t>(f.rps.s0.size()))),
              IQZ265DREF_ERR_SLICE)
        << c.name;
    EXPECT_TRUE(Logged(c.line, 0)) << c.name << ": " << AllLines();
    EXPECT_EQ(out_.eNalKind, 64) << c.name;
  }
}

TEST_F(H265SliceTest, DependentSegmentNeedsItsIndependentHeader) {
  pps_.dependentSlices = 1;
  Start();
  ASSERT_EQ(Decode(Idr()), 0u);
  SliceFields dep;
  dep.first = 0;
  dep.dependent = 1;
  dep.address = 3;
  // The IDR left a header that a dependent segment could build on, so it is invalidated by hand to
  // reach the error.
  handle_->independentHeaderValid = 0;
  EXPECT_EQ(Decode(WriteSlice(dep, sps_, pps_)), IQZ265DREF_ERR_SLICE);
  EXPECT_TRUE(Logged("the independent slice segment header is invalid", 0));
  std::vector<uint8_t> picture = P(1, {-1});
  // Here the dependent segment follows the first segment of its own picture and takes over the
  // slice fields it does not code itself.
  Append(picture, WriteSlice(dep, sps_, pps_));
  EXPECT_EQ(Decode(picture), 0u) << AllLines();
}

TEST_F(H265SliceTest, SlicesAllocateNothingAfterSetUp) {
  Start();
  ASSERT_EQ(Decode(Idr()), 0u);
  std::vector<std::vector<uint8_t>> frames;
  // The frames are built before counting starts, because the writers allocate.
  for (uint32_t i = 1; i <= 40; ++i) {
    frames.push_back(P(i % 16, {-1}));
  }
  // The copy below does not check the size, so this buffer has to hold the longest frame.
  std::vector<uint8_t> work(256);
  const int mallocsBefore = Harness::Mallocs();
  IQZ265DRef_OutArgs out{};
  IQZ265DRef_InArgs in{};
  in.pStream = work.data();
  rtc_testing::AllocScope scope;
  for (const auto& f : frames) {
    std::copy(f.begin(), f.end(), work.begin());
    in.iStreamLen = static_cast<uint32_t>(f.size());
    ASSERT_EQ(IQZ265DRef_Decode(handle_, &in, &out), 0u);
  }
  EXPECT_EQ(scope.Count(), 0u);
  EXPECT_EQ(Harness::Mallocs(), mallocsBefore);
  // The last LSB is 40 % 16 = 8, and the LSB has wrapped twice by then, so the POC is 8 + 32 = 40.
  EXPECT_EQ(out.iPoc, 40 % 16 + 32);
}

// Truncated and bit-flipped streams (read under the address sanitiser)
// answer one of the named result codes, and the parser reads the intact
// stream correctly again afterwards: no broken input leaves it stuck.
TEST_F(H265SliceTest, TruncatedAndMutatedStreamsAnswerNamedCodesAndLeaveTheParserUsable) {
  Start();
  std::vector<uint8_t> stream = ParamSets(VpsFields{}, sps_, pps_);
  Append(stream, Idr());
  Append(stream, P(1, {-1}));
  const uint32_t named[] = {0u,
                            IQZ265DRef_NOT_ACCOUNTED,
                            IQZ265DREF_ERR_NULL_POINTER,
                            IQZ265DREF_ERR_MAX_WIDTH,
                            IQZ265DREF_ERR_MAX_HEIGHT,
                            IQZ265DREF_ERR_MAX_REF_NUM,
                            IQZ265DREF_ERR_MAX_VPS_NUM,
                            IQZ265DREF_ERR_MAX_SPS_NUM,
                            IQZ265DREF_ERR_MAX_PPS_NUM,
                            IQZ265DREF_ERR_NAL_HEADER,
                            IQZ265DREF_ERR_VPS,
                            IQZ265DREF_ERR_SPS,
                            IQZ265DREF_ERR_PPS,
                            IQZ265DREF_ERR_SLICE};
  auto isNamed = [&](uint32_t code) { return std::find(std::begin(named), std::end(named), code) != std::end(named); };
  // The stream brings its own parameter sets and IDR, so whatever a damaged SPS or PPS left in the
  // slots is replaced before the slices are read.
  auto decodesAgain = [&](const std::string& after) {
    ASSERT_EQ(Decode(stream), 0u) << "after " << after << ":\n" << AllLines();
    EXPECT_EQ(out_.iPoc, 1) << "after " << after;
  };
  // Lengths run from the empty buffer to one byte short of the whole stream.
  for (size_t n = 0; n < stream.size(); ++n) {
    std::vector<uint8_t> cut(stream.begin(), stream.begin() + static_cast<long>(n));
    const uint32_t code = Decode(cut);
    ASSERT_TRUE(isNamed(code)) << "cut to " << n << " bytes: 0x" << std::hex << code;
  }
  decodesAgain("the truncated streams");
  uint32_t seed = 12345;
  for (int i = 0; i < 2000; ++i) {
    std::vector<uint8_t> m = stream;
    for (int k = 0; k < 3; ++k) {
      // A fixed seed and wrapping unsigned arithmetic give the same mutations on each run, so a
      // failing index can be reproduced. The byte position comes from bit 8 upwards, as the lowest
      // bits of such a generator repeat quickly.
      seed = seed * 1103515245u + 12345u;
      m[(seed >> 8) % m.size()] ^= static_cast<uint8_t>(1u << ((seed >> 4) & 7));
    }
    const uint32_t code = Decode(m);
    ASSERT_TRUE(isNamed(code)) << "mutation " << i << ": 0x" << std::hex << code;
  }
  decodesAgain("the mutated streams");
}

TEST_F(H265SliceTest, AdapterReportsPocReferenceAndScreenContentFlag) {
  // Starting at 1 shows that success really writes 0; the failing creation below starts at 0 for
  // the same reason.
  uint32_t result = 1;
  std::unique_ptr<trox::HevcRefDecoder> decoder =
      trox::CreateHevcHeaderRefDecoder(1920, 1920, result);
  ASSERT_EQ(result, 0u);
  ASSERT_NE(decoder, nullptr);
  sps_.log2PocLsbMinus4 = 0;
  sps_.rps = {Refs({-1})};
  sps_.scc = true;
  sps_.palette = true;
  // The flag is 1 for this buffer, which carries the SPS with the screen content extension, and -1
  // for the next one, which has no SPS.
  std::vector<uint8_t> key = ParamSets(VpsFields{}, sps_, pps_);
  Append(key, Idr());
  trox::HevcRefOutput out;
  ASSERT_EQ(decoder->DecodeFrame(key.data(), static_cast<uint32_t>(key.size()), 90000, out), 0u);
  EXPECT_EQ(out.poc, 0);
  EXPECT_EQ(out.sccFlag, 1);
  std::vector<uint8_t> p = P(1, {-1});
  ASSERT_EQ(decoder->DecodeFrame(p.data(), static_cast<uint32_t>(p.size()), 93000, out), 0u);
  EXPECT_EQ(out.poc, 1);
  EXPECT_EQ(out.refPoc, 0);
  EXPECT_EQ(out.sccFlag, -1);
  result = 0;
  EXPECT_EQ(trox::CreateHevcHeaderRefDecoder(16385, 64, result), nullptr);
  EXPECT_EQ(result, IQZ265DREF_ERR_MAX_WIDTH);
}

}  // namespace
}  // namespace h265test
