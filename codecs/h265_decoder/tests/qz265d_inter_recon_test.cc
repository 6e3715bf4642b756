// Inter pictures written by the test's CTU writer decode to what the test's
// reference computes: skipped, merged and AMVP prediction units of every
// partition, uni- and bi-prediction at fractional positions (also pointing
// far outside the picture), temporal candidates, and the current picture as
// a reference with integer vectors; the in-loop filters run on top.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/h265_decoder/tests/qz265d_recon_harness.h"

namespace {

using qz265d_test::CompareWithReference;
using qz265d_test::DecoderTest;
using qz265d_test::ReconSetup;

// One list entry of the model: an earlier output or the current picture.
constexpr int kCurrent = -1;

// Runs the test's encoder model and the decoder side by side, picture by picture, and requires
// equal output. Next() builds the reference lists from earlier model outputs, lets CtuWriter
// produce the slice data and the expected picture together, then decodes the stream and compares.
// It returns an empty string on success and otherwise says what went wrong. List arguments are
// indexes into outputs_, or kCurrent for the picture being coded, so calls have to follow decoding
// order and the first one has to send the parameter sets.
class InterReconTest : public DecoderTest {
 protected:
  // Writes, decodes and compares one picture; its output becomes available
  // as a reference by its decode index.
  std::string Next(const ReconSetup& setup, const h265w::SliceSyntax& slice, const std::vector<int>& l0,
                   const std::vector<int>& l1, const h265w::WriterOptions& options, bool withParameterSets = false) {
    h265w::Reference ref;
    ref.recon.poc = static_cast<int>(slice.slice_pic_order_cnt_lsb);
    for (int l = 0; l < 2; ++l) {
      for (int idx : (l == 0 ? l0 : l1)) {
        // The entries point into outputs_, which grows later in this call. A deque keeps existing
        // elements in place on push_back; a vector could move them and leave the lists dangling.
        ref.refList[l].push_back(idx == kCurrent ? &ref.recon : &outputs_[static_cast<size_t>(idx)]);
      }
    }
    // The current picture is a long-term reference of itself.
    for (int idx : l0) {
      ref.recon.longTerm = ref.recon.longTerm || idx == kCurrent;
    }
    h265w::CtuWriter writer(setup.sps, setup.pps, slice, &ref, options);
    h265w::SliceSyntax s = slice;
    std::vector<uint32_t> entries;
    s.slice_data = writer.WritePicture(&entries);
    s.entry_point_offset_minus1 = entries;
    s.offset_len_minus1 = 15;
    std::vector<uint8_t> stream = withParameterSets ? setup.ParameterSets() : std::vector<uint8_t>{};
    h265w::Append(stream, h265w::WriteSlice(s, setup.sps, setup.pps));
    if (writer.Failed()) {
      return "the writer found no valid motion";
    }
    h265w::RefPicture out = ref.Output();
    out.poc = ref.recon.poc;
    out.col = ref.recon.col;
    // The long-term mark holds just while the picture refers to itself; for later pictures it is
    // an ordinary short-term reference.
    out.longTerm = false;
    // Added before decoding, so the indexes of later pictures stay right even when this decode
    // fails.
    outputs_.push_back(out);
    const qz265d_test::DecodeResult r = Decode(stream);
    if (r.code != QZ265D_OK) {
      return "decode failed with " + std::to_string(r.code) + ": " + qz265d_test::Callbacks::All();
    }
    // The decoder's lists must be the ones the model used.
    for (int l = 0; l < 2; ++l) {
      const std::vector<int>& want = l == 0 ? l0 : l1;
      const QZ265D_RefPicList& got = Obj()->refPicList[l];
      // Slice type 2 uses no list, 1 uses list 0 and 0 uses both. The check compares lengths, so a
      // list of the wrong size is reported as such and not as sample differences.
      if (slice.slice_type != 2 && (l == 0 || slice.slice_type == 0) && got.numActive != static_cast<int32_t>(want.size())) {
        return "list " + std::to_string(l) + " has " + std::to_string(got.numActive) + " entries";
      }
    }
    return CompareWithReference(r.out, out);
  }

  std::deque<h265w::RefPicture> outputs_;
};

h265w::SliceSyntax KeySlice() { return h265w::SliceSyntax{}; }

h265w::SliceSyntax InterSlice(uint32_t poc, uint32_t type) {
  h265w::SliceSyntax s;
  s.nal_unit_type = 1;
  s.slice_type = type;
  s.slice_pic_order_cnt_lsb = poc;
  return s;
}

IQZ265D_InitParam Param(int32_t size, int32_t scc) {
  IQZ265D_InitParam p = qz265d_test::DefaultParam();
  p.iMaxWidth = size;
  p.iMaxHeight = size;
  p.bSccEnable = scc;
  return p;
}

TEST_F(InterReconTest, PPicturesFromThePreviousPicture) {
  ASSERT_EQ(Create(Param(64, 0), false), QZ265D_OK);
  ReconSetup setup;
  h265w::WriterOptions o;
  o.intra = 10;
  EXPECT_EQ(Next(setup, KeySlice(), {}, {}, o, true), "");
  for (uint32_t poc = 1; poc <= 4; ++poc) {
    o.seed = poc * 101;
    // The key picture is output 0, so index and POC coincide here and poc - 1 is the previous
    // picture.
    EXPECT_EQ(Next(setup, InterSlice(poc, 1), {static_cast<int>(poc) - 1}, {}, o), "") << "POC " << poc;
  }
}

TEST_F(InterReconTest, PartitionsMergeAndVectorsFarOutsideThePicture) {
  ASSERT_EQ(Create(Param(64, 0), false), QZ265D_OK);
  ReconSetup setup;
  // AMP shapes exist in coding blocks above the minimum size, so the CTB has to be larger than the
  // smallest block.
  setup.sps.log2_diff_max_min_luma_coding_block_size = 2;
  setup.sps.amp_enabled_flag = 1;
  // Sets a merge level of 8x8: prediction units within one such area take no spatial merge
  // candidates from each other.
  setup.pps.log2_parallel_merge_level_minus2 = 1;
  h265w::WriterOptions o;
  o.intra = 5;
  // In HEVC's quarter-sample units 700 is 175 luma samples, far more than the 64 the decoder is
  // created for.
  o.maxMv = 700;
  o.merge = 50;
  o.amp = 60;
  EXPECT_EQ(Next(setup, KeySlice(), {}, {}, o, true), "");
  for (uint32_t poc = 1; poc <= 4; ++poc) {
    o.seed = poc * 31;
    EXPECT_EQ(Next(setup, InterSlice(poc, 1), {static_cast<int>(poc) - 1}, {}, o), "") << "POC " << poc;
  }
}

TEST_F(InterReconTest, BPicturesWithTwoReferencesAndTemporalCandidates) {
  ASSERT_EQ(Create(Param(64, 0), false), QZ265D_OK);
  ReconSetup setup;
  setup.sps.sps_temporal_mvp_enabled_flag = 1;
  setup.sps.st_rps = {h265w::ExplicitRps({-1, -2}, {1, 1})};
  setup.pps.num_ref_idx_l0_default_active_minus1 = 1;
  setup.pps.num_ref_idx_l1_default_active_minus1 = 1;
  h265w::WriterOptions o;
  o.intra = 10;
  EXPECT_EQ(Next(setup, KeySlice(), {}, {}, o, true), "");
  // The second picture has one reference picture (both list entries).
  h265w::SliceSyntax first = InterSlice(1, 1);
  // The SPS set asks for POC - 1 and POC - 2, and at POC 1 the second would be -1. The slice
  // therefore brings its own set with one entry and overrides the PPS default of two active
  // entries.
  first.short_term_ref_pic_set_sps_flag = 0;
  first.st_rps = h265w::ExplicitRps({-1}, {1});
  first.num_ref_idx_active_override_flag = 1;
  first.num_ref_idx_l0_active_minus1 = 0;
  EXPECT_EQ(Next(setup, first, {0}, {}, o), "");
  for (uint32_t poc = 2; poc <= 5; ++poc) {
    o.seed = poc * 13;
    h265w::SliceSyntax b = InterSlice(poc, 0);
    b.slice_temporal_mvp_enabled_flag = 1;
    // POCs 2 to 5 run through the four combinations: list 1 entry 1, list 0 entry 1, list 1 entry
    // 0 and list 0 entry 0.
    b.collocated_from_l0_flag = poc & 1;
    b.collocated_ref_idx = (poc >> 1) & 1;
    b.mvd_l1_zero_flag = poc == 4 ? 1 : 0;
    const int prev = static_cast<int>(poc) - 1;
    EXPECT_EQ(Next(setup, b, {prev, prev - 1}, {prev, prev - 1}, o), "") << "POC " << poc;
  }
}

TEST_F(InterReconTest, FiltersOnInterPictures) {
  ASSERT_EQ(Create(Param(128, 0), false), QZ265D_OK);
  ReconSetup setup(96, 80);
  setup.sps.sample_adaptive_offset_enabled_flag = 1;
  setup.sps.log2_diff_max_min_luma_coding_block_size = 2;
  setup.pps.pps_deblocking_filter_disabled_flag = 0;
  setup.pps.cu_qp_delta_enabled_flag = 1;
  setup.pps.init_qp_minus26 = 8;
  h265w::WriterOptions o;
  o.intra = 15;
  o.qpDelta = 40;
  h265w::SliceSyntax key = KeySlice();
  key.slice_sao_luma_flag = 1;
  key.slice_sao_chroma_flag = 1;
  EXPECT_EQ(Next(setup, key, {}, {}, o, true), "");
  for (uint32_t poc = 1; poc <= 3; ++poc) {
    o.seed = poc * 77;
    // POC 2 is a B picture with the same reference in both lists; POCs 1 and 3 are P pictures.
    h265w::SliceSyntax p = InterSlice(poc, poc == 2 ? 0 : 1);
    p.slice_sao_luma_flag = 1;
    p.slice_sao_chroma_flag = 1;
    const int prev = static_cast<int>(poc) - 1;
    if (poc == 2) {
      EXPECT_EQ(Next(setup, p, {prev}, {prev}, o), "") << "POC " << poc;
    } else {
      EXPECT_EQ(Next(setup, p, {prev}, {}, o), "") << "POC " << poc;
    }
  }
}

// Screen content: the current picture is a reference (block copies with
// integer vectors) in a key picture and after it.
TEST_F(InterReconTest, CurrentPictureAsReference) {
  ASSERT_EQ(Create(Param(64, 1), false), QZ265D_OK);
  ReconSetup setup;

  setup.sps.sps_extension_present_flag = 1;
  setup.sps.sps_scc_extension_flag = 1;
  setup.sps.sps_curr_pic_ref_enabled_flag = 1;
  setup.pps.pps_extension_present_flag = 1;
  setup.pps.pps_scc_extension_flag = 1;
  setup.pps.pps_curr_pic_ref_enabled_flag = 1;
  setup.pps.pps_deblocking_filter_disabled_flag = 0;
  h265w::WriterOptions o;
  o.intra = 40;
  o.currentPicRef = 100;
  h265w::SliceSyntax key = KeySlice();
  // The key picture gets a P slice because its sole list entry is the picture itself, and an intra
  // slice has no reference list.
  key.slice_type = 1;
  key.NumPicTotalCurr = 1;
  EXPECT_EQ(Next(setup, key, {kCurrent}, {}, o, true), "");
  o.currentPicRef = 50;
  for (uint32_t poc = 1; poc <= 3; ++poc) {
    o.seed = poc * 5;
    h265w::SliceSyntax p = InterSlice(poc, 1);
    // The previous picture and the current one make 2. The active count is overridden to match,
    // and the current picture takes the last place in the list.
    p.NumPicTotalCurr = 2;
    p.num_ref_idx_active_override_flag = 1;
    p.num_ref_idx_l0_active_minus1 = 1;
    EXPECT_EQ(Next(setup, p, {static_cast<int>(poc) - 1, kCurrent}, {}, o), "") << "POC " << poc;
  }
}

}  // namespace
