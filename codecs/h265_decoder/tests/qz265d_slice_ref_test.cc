// Slice segment headers and reference pictures: every header field read
// back, picture order counts across MSB wraps, reference picture sets and
// lists (long-term entries, list modification, the current picture of
// screen-content coding) against hand-worked tables, and the refusals.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/h265_decoder/qz265d_dec_obj.h"
#include "codecs/h265_decoder/tests/qz265d_test_harness.h"

namespace {

using qz265d_test::Callbacks;
using qz265d_test::DecoderTest;
using qz265d_test::DefaultParam;
using qz265d_test::StreamSetup;

// Works only where the decoder's record and the writer's syntax share a member's name and its
// coded value. Derived members, such as an active count stored without its minus1, are compared by
// hand. The streamed name tells which field failed.
#define EXPECT_FIELD(record, syntax, field) EXPECT_EQ((record).field, (syntax).field) << #field

// A trailing picture with its own short-term set coded in the header.
h265w::SliceSyntax Trailing(uint32_t type, uint32_t sliceType, uint32_t pocLsb, h265w::StRpsSyntax rps) {
  h265w::SliceSyntax s;
  s.nal_unit_type = type;
  s.slice_type = sliceType;
  s.slice_pic_order_cnt_lsb = pocLsb;
  s.short_term_ref_pic_set_sps_flag = 0;
  s.st_rps = rps;
  // The syntax struct carries NumPicTotalCurr as a plain value, so it is counted here from the use
  // flags of both directions. Long-term pictures and the current picture are not counted: a test
  // that has them must set the total itself afterwards.
  uint32_t used = 0;
  for (uint32_t flag : rps.used_by_curr_pic_s0_flag) {
    used += flag;
  }
  for (uint32_t flag : rps.used_by_curr_pic_s1_flag) {
    used += flag;
  }
  s.NumPicTotalCurr = used;
  s.weights_l0.resize(1);  // one entry without weights, for PPSs with weighted prediction
  return s;
}

// Copies the active entries only, so comparing the result with a vector checks the length of the
// list as well as its content.
std::vector<int32_t> Pocs(const QZ265D_RefPicList& list) {
  return std::vector<int32_t>(list.poc, list.poc + list.numActive);
}
// The same cut at numActive as Pocs, for the picture buffer slots; the two together show that a
// POC is tied to the right stored picture.
std::vector<int32_t> Slots(const QZ265D_RefPicList& list) {
  return std::vector<int32_t>(list.slot, list.slot + list.numActive);
}

// Which bits a slice header has depends on its SPS and PPS, so setup_ must match the parameter
// sets the decoder last received. Change it before the call that sends them, or writer and parser
// disagree about the fields present.
class SliceHeaderTest : public DecoderTest {
 protected:
  qz265d_test::DecodeResult Send(const h265w::SliceSyntax& s) { return Decode(setup_.Slice(s)); }
  StreamSetup setup_;
};

// Decodes POCs 0 to 3 as references, then one P slice at POC 4 that uses the optional header
// syntax switched on in the parameter sets. The parsed header, the reference picture set and the
// final list are then checked in that order.
TEST_F(SliceHeaderTest, EveryFieldIsReadBack) {
  ASSERT_EQ(Create(), QZ265D_OK);
  h265w::SpsSyntax& sps = setup_.sps;
  sps.long_term_ref_pics_present_flag = 1;
  // Two candidates are needed for lt_idx_sps to be coded at all; with a single one the index is
  // inferred.
  sps.lt_ref_pic_poc_lsb_sps = {1, 2};
  sps.used_by_curr_pic_lt_sps_flag = {1, 0};
  // Two sets, so that the slice has to code an index, and index 1 differs from the value an unread
  // field would probably hold.
  sps.st_rps = {h265w::ExplicitRps({-1}, {1}), h265w::ExplicitRps({-1, -2}, {1, 1})};
  h265w::PpsSyntax& pps = setup_.pps;
  pps.output_flag_present_flag = 1;
  // Makes room for the two slice_reserved_flag entries set below.
  pps.num_extra_slice_header_bits = 2;
  pps.cabac_init_present_flag = 1;
  pps.lists_modification_present_flag = 1;
  pps.weighted_pred_flag = 1;
  pps.pps_slice_chroma_qp_offsets_present_flag = 1;
  pps.deblocking_filter_control_present_flag = 1;
  pps.deblocking_filter_override_enabled_flag = 1;
  pps.pps_loop_filter_across_slices_enabled_flag = 1;
  // Entry points are coded only with tiles or wavefronts on; two tile columns allow the single
  // offset the slice carries.
  pps.tiles_enabled_flag = 1;
  pps.num_tile_columns_minus1 = 1;
  pps.slice_segment_header_extension_present_flag = 1;
  pps.init_qp_minus26 = 0;
  std::vector<uint8_t> bytes = setup_.ParameterSets();
  h265w::Append(bytes, setup_.Slice(h265w::SliceSyntax{}));
  ASSERT_EQ(Decode(bytes).code, QZ265D_OK) << Callbacks::All();
  // POCs 1 to 3 keep every earlier picture as a reference.
  ASSERT_EQ(Send(Trailing(1, 1, 1, h265w::ExplicitRps({-1}, {1}))).code, QZ265D_OK) << Callbacks::All();
  // A use flag of 0 keeps POC 0 in the set without offering it to this picture. Leaving it out
  // would drop it from the references, and POC 4 could not name it later.
  ASSERT_EQ(Send(Trailing(1, 1, 2, h265w::ExplicitRps({-1, -2}, {1, 0}))).code, QZ265D_OK);
  ASSERT_EQ(Send(Trailing(1, 1, 3, h265w::ExplicitRps({-1, -2, -3}, {1, 0, 0}))).code, QZ265D_OK);

  h265w::SliceSyntax s;
  s.nal_unit_type = 1;
  s.slice_reserved_flag = {1, 0};
  s.slice_type = 1;
  s.pic_output_flag = 1;
  s.slice_pic_order_cnt_lsb = 4;
  s.short_term_ref_pic_set_sps_flag = 1;
  s.short_term_ref_pic_set_idx = 1;             // {-1, -2}: POCs 3 and 2
  s.num_long_term_sps = 1;
  s.lt_idx_sps = {0};                           // lsb 1, used: POC 1
  s.poc_lsb_lt = {0};                           // POC 0 by its full value, not used
  s.used_by_curr_pic_lt_flag = {0};
  // The SPS entry is matched by its LSB alone. The second entry has its MSB coded: with cycle 0
  // its POC is 4 - 0 - 4 + 0 = 0, from the current POC, the cycle, the current LSB and its own
  // LSB.
  s.delta_poc_msb_present_flag = {0, 1};
  s.delta_poc_msb_cycle_lt = {0, 0};
  s.slice_temporal_mvp_enabled_flag = 1;
  s.slice_sao_luma_flag = 1;
  s.slice_sao_chroma_flag = 0;
  s.num_ref_idx_active_override_flag = 1;
  s.num_ref_idx_l0_active_minus1 = 2;
  // Two short-term pictures and the long-term POC 1. POC 0 is in the set but not used, so it does
  // not count.
  s.NumPicTotalCurr = 3;
  s.ref_pic_list_modification_flag_l0 = 1;
  s.list_entry_l0 = {2, 0, 1};
  s.cabac_init_flag = 1;
  // The highest index that three active entries allow.
  s.collocated_ref_idx = 2;
  // The luma default weight is 1 << 6 = 64. The chroma denominator is 6 - 2 = 4, so its default
  // weight is 1 << 4 = 16; the coded weights are differences from these defaults.
  s.luma_log2_weight_denom = 6;
  s.delta_chroma_log2_weight_denom = -2;
  s.weights_l0.resize(3);
  s.weights_l0[0].luma_weight_flag = 1;
  s.weights_l0[0].delta_luma_weight = 5;
  s.weights_l0[0].luma_offset = -7;
  s.weights_l0[2].chroma_weight_flag = 1;
  s.weights_l0[2].delta_chroma_weight[0] = -3;
  s.weights_l0[2].delta_chroma_weight[1] = 2;
  s.weights_l0[2].delta_chroma_offset[0] = 100;
  s.weights_l0[2].delta_chroma_offset[1] = -200;
  s.five_minus_max_num_merge_cand = 2;
  s.slice_qp_delta = -3;
  s.slice_cb_qp_offset = -4;
  s.slice_cr_qp_offset = 5;
  // Without the override, the slice would take the PPS deblocking values and the two offsets below
  // would not be coded.
  s.deblocking_filter_override_flag = 1;
  s.slice_deblocking_filter_disabled_flag = 0;
  s.slice_beta_offset_div2 = -3;
  s.slice_tc_offset_div2 = 2;
  s.slice_loop_filter_across_slices_enabled_flag = 1;
  // Bit 31 is set and the two 16-bit halves differ, so a lost top bit or swapped halves would show
  // when the value is read back.
  s.entry_point_offset_minus1 = {0x89ABCDEFu};
  s.offset_len_minus1 = 31;  // two 16-bit pieces
  s.slice_segment_header_extension_data_byte = {1, 2, 3};
  const qz265d_test::DecodeResult r = Send(s);
  ASSERT_EQ(r.code, QZ265D_OK) << Callbacks::All();
  // A reference into the decoder object, not a copy: it shows the last header parsed, so the
  // checks must come before another slice is sent.
  const QZ265D_SliceHeader& h = Obj()->sliceHeader;
  EXPECT_FIELD(h, s, first_slice_segment_in_pic_flag);
  EXPECT_FIELD(h, s, slice_pic_parameter_set_id);
  EXPECT_FIELD(h, s, slice_type);
  EXPECT_FIELD(h, s, pic_output_flag);
  EXPECT_FIELD(h, s, slice_pic_order_cnt_lsb);
  EXPECT_FIELD(h, s, short_term_ref_pic_set_sps_flag);
  EXPECT_FIELD(h, s, short_term_ref_pic_set_idx);
  // A set chosen by index is not copied into the header; the pointer leads to the second set of
  // the stored SPS.
  EXPECT_EQ(h.stRps, &Obj()->spsStore[0].st_rps[1]);
  EXPECT_FIELD(h, s, num_long_term_sps);
  EXPECT_EQ(h.num_long_term_pics, 1u);
  EXPECT_EQ(h.lt_idx_sps[0], 0u);
  // The long-term arrays hold the entries picked from the SPS first and those coded in the header
  // after them, so the header's only entry is at index 1.
  EXPECT_EQ(h.poc_lsb_lt[1], 0u);
  EXPECT_EQ(h.delta_poc_msb_present_flag[1], 1u);
  EXPECT_FIELD(h, s, slice_temporal_mvp_enabled_flag);
  EXPECT_FIELD(h, s, slice_sao_luma_flag);
  EXPECT_FIELD(h, s, slice_sao_chroma_flag);
  EXPECT_FIELD(h, s, num_ref_idx_active_override_flag);
  EXPECT_EQ(h.num_ref_idx_l0_active, 3u);
  EXPECT_EQ(h.num_ref_idx_l1_active, 0u);
  EXPECT_FIELD(h, s, ref_pic_list_modification_flag_l0);
  EXPECT_EQ(std::vector<uint32_t>(h.list_entry_l0, h.list_entry_l0 + 3), s.list_entry_l0);
  EXPECT_FIELD(h, s, cabac_init_flag);
  // Not coded in a P slice, where the standard infers 1; the value compared is the writer's
  // default.
  EXPECT_FIELD(h, s, collocated_from_l0_flag);
  EXPECT_FIELD(h, s, collocated_ref_idx);
  EXPECT_EQ(h.luma_log2_weight_denom, 6u);
  EXPECT_EQ(h.ChromaLog2WeightDenom, 4);
  // 64 + 5: the default weight plus the coded difference.
  EXPECT_EQ(h.weights[0].LumaWeight[0], 69);
  EXPECT_EQ(h.weights[0].LumaOffset[0], -7);
  EXPECT_EQ(h.weights[0].LumaWeight[1], 64) << "an entry without weights keeps the default";
  // 16 - 3 = 13 for Cb, and 16 + 2 = 18 for Cr on the next line.
  EXPECT_EQ(h.weights[0].ChromaWeight[2][0], 13);
  EXPECT_EQ(h.weights[0].ChromaWeight[2][1], 18);
  EXPECT_EQ(h.weights[0].ChromaOffset[2][0], 124) << "128 + 100 - (128 * 13 >> 4)";
  // 128 - 200 - (128 * 18 >> 4) = 128 - 200 - 144 = -216, which is held to the 8-bit floor of
  // -128.
  EXPECT_EQ(h.weights[0].ChromaOffset[2][1], -128) << "clipped";
  // 5 - 2: the header codes how many candidates are missing from five.
  EXPECT_EQ(h.MaxNumMergeCand, 3u);
  EXPECT_FIELD(h, s, slice_qp_delta);
  EXPECT_FIELD(h, s, slice_cb_qp_offset);
  EXPECT_FIELD(h, s, slice_cr_qp_offset);
  // 26 + 0 - 3: the PPS base QP plus the slice delta.
  EXPECT_EQ(h.SliceQpY, 23);
  EXPECT_EQ(h.deblocking_filter_override_flag, 1);
  EXPECT_EQ(h.slice_deblocking_filter_disabled_flag, 0);
  // The header codes half the offset, so -3 becomes -6 here and 2 becomes 4 on the next line.
  EXPECT_EQ(h.slice_beta_offset, -6);
  EXPECT_EQ(h.slice_tc_offset, 4);
  EXPECT_EQ(h.slice_loop_filter_across_slices_enabled_flag, 1);
  EXPECT_EQ(h.num_entry_point_offsets, 1u);
  EXPECT_EQ(h.offset_len, 32u);
  EXPECT_EQ(h.entry_point_offset_minus1, 0x89ABCDEFu);
  EXPECT_EQ(h.slice_segment_header_extension_length, 3u);
  EXPECT_EQ(h.NumPicTotalCurr, 3u);
  // The RPS lists: ST_CURR_BEF {3, 2}, LT_CURR {1}, LT_FOLL {0}.
  const QZ265D_RpsLists& l = Obj()->rpsLists;
  // The counts are asserted before the entries are read, so a short list ends the test instead of
  // comparing stale entries.
  ASSERT_EQ(l.list[ST_CURR_BEF].iNumPic, 2);
  EXPECT_EQ(l.list[ST_CURR_BEF].poc[0], 3);
  EXPECT_EQ(l.list[ST_CURR_BEF].poc[1], 2);
  ASSERT_EQ(l.list[LT_CURR].iNumPic, 1);
  EXPECT_EQ(l.list[LT_CURR].poc[0], 1);
  ASSERT_EQ(l.list[LT_FOLL].iNumPic, 1);
  EXPECT_EQ(l.list[LT_FOLL].poc[0], 0);
  EXPECT_EQ(l.list[ST_CURR_AFT].iNumPic + l.list[ST_FOLL].iNumPic, 0);
  // The temporary list {3, 2, 1} taken by list_entry {2, 0, 1}.
  EXPECT_EQ(Pocs(Obj()->refPicList[0]), (std::vector<int32_t>{1, 3, 2}));
  // POC 1 moved to the front by the list modification, and its long-term mark has to move with it;
  // POC 3 behind it stays short-term.
  EXPECT_EQ(Obj()->refPicList[0].longTerm[0], 1);
  EXPECT_EQ(Obj()->refPicList[0].longTerm[1], 0);
  EXPECT_EQ(r.out.iPoc, 4);
}

// The current picture, POC 2, lies between its references. List 0 starts with the earlier picture
// and list 1 with the later one.
TEST_F(SliceHeaderTest, BListsTakeTheCurrentSetsInOpposedOrders) {
  ASSERT_EQ(Create(), QZ265D_OK);
  ASSERT_EQ(Decode(setup_.KeyFrame()).code, QZ265D_OK);
  // POC 4 is decoded before POC 2, so that the B picture has a reference that follows it in output
  // order.
  ASSERT_EQ(Send(Trailing(1, 1, 4, h265w::ExplicitRps({-4}, {1}))).code, QZ265D_OK);
  h265w::SliceSyntax b = Trailing(0, 0, 2, h265w::ExplicitRps({-2}, {1}, {2}, {1}));
  b.num_ref_idx_active_override_flag = 1;
  // Three active entries for two pictures: the list starts over from its first picture to fill the
  // third.
  b.num_ref_idx_l0_active_minus1 = 2;
  b.num_ref_idx_l1_active_minus1 = 1;
  const qz265d_test::DecodeResult r = Send(b);
  ASSERT_EQ(r.code, QZ265D_OK) << Callbacks::All();
  // Hand-worked: POC 0 lives in slot 0, POC 4 in slot 1; list 0 repeats.
  EXPECT_EQ(Pocs(Obj()->refPicList[0]), (std::vector<int32_t>{0, 4, 0}));
  EXPECT_EQ(Slots(Obj()->refPicList[0]), (std::vector<int32_t>{0, 1, 0}));
  EXPECT_EQ(Pocs(Obj()->refPicList[1]), (std::vector<int32_t>{4, 0}));
  EXPECT_EQ(r.out.iPoc, 2);
  EXPECT_EQ(r.out.uiFrameType, 2u);
}

TEST_F(SliceHeaderTest, TheCurrentPictureIsTheLastEntryOfListZeroWithScreenContent) {
  IQZ265D_InitParam p = DefaultParam();
  p.bSccEnable = 1;
  ASSERT_EQ(Create(p), QZ265D_OK);
  setup_.sps.sps_extension_present_flag = 1;
  setup_.sps.sps_scc_extension_flag = 1;
  setup_.sps.sps_curr_pic_ref_enabled_flag = 1;
  setup_.pps.pps_extension_present_flag = 1;
  setup_.pps.pps_scc_extension_flag = 1;
  setup_.pps.pps_curr_pic_ref_enabled_flag = 1;
  // An IDR P slice may refer to itself only.
  h265w::SliceSyntax idr;
  idr.slice_type = 1;
  std::vector<uint8_t> bytes = setup_.ParameterSets();
  h265w::Append(bytes, setup_.Slice(idr));
  ASSERT_EQ(Decode(bytes).code, QZ265D_OK) << Callbacks::All();
  ASSERT_NE(Obj()->curPic, nullptr);
  EXPECT_EQ(Pocs(Obj()->refPicList[0]), (std::vector<int32_t>{0}));
  EXPECT_EQ(Slots(Obj()->refPicList[0]), (std::vector<int32_t>{0})) << "the placeholder became the picture's slot";

  h265w::SliceSyntax p1 = Trailing(1, 1, 1, h265w::ExplicitRps({-1}, {1}));
  p1.num_ref_idx_active_override_flag = 1;
  p1.num_ref_idx_l0_active_minus1 = 2;
  // Trailing counted only the short-term reference; the current picture is the second.
  p1.NumPicTotalCurr = 2;
  const qz265d_test::DecodeResult r = Send(p1);
  ASSERT_EQ(r.code, QZ265D_OK) << Callbacks::All();
  const int32_t current = Obj()->curPic->slotIndex;
  EXPECT_EQ(current, 1);
  // Temporary list {0, current}; entry 2 repeats POC 0 and is replaced.
  EXPECT_EQ(Pocs(Obj()->refPicList[0]), (std::vector<int32_t>{0, 1, 1}));
  EXPECT_EQ(Slots(Obj()->refPicList[0]), (std::vector<int32_t>{0, current, current}));
  EXPECT_EQ(Obj()->refPicList[0].longTerm[2], 1) << "the current picture counts as long-term";
  EXPECT_EQ(Obj()->sliceHeader.NumPicTotalCurr, 2u);

  h265w::SliceSyntax p2 = Trailing(1, 1, 2, h265w::ExplicitRps({-1}, {1}));
  // Two pictures are available but one entry is active. The current picture takes that entry, so
  // POC 1 does not appear in the list.
  p2.NumPicTotalCurr = 2;
  ASSERT_EQ(Send(p2).code, QZ265D_OK);
  EXPECT_EQ(Pocs(Obj()->refPicList[0]), (std::vector<int32_t>{2})) << "a single entry is the current picture";
}

// A NAL unit type and coded LSB to send, and the full POC expected back. Each POC is derived from
// an earlier picture, so the order of the steps is part of the table.
struct PocStep {
  uint32_t type;
  uint32_t lsb;
  int32_t poc;
};

// log2_max_pic_order_cnt_lsb 4: MaxPicOrderCntLsb 16.
TEST_F(SliceHeaderTest, PictureOrderCountsFollowTheMsbAcrossWraps) {
  ASSERT_EQ(Create(), QZ265D_OK);
  // Has to precede the key frame, which carries the parameter sets to the decoder.
  setup_.sps.log2_max_pic_order_cnt_lsb_minus4 = 0;
  ASSERT_EQ(Decode(setup_.KeyFrame()).code, QZ265D_OK);
  const PocStep steps[] = {
      {1, 6, 6},    // TRAIL_R
      {1, 14, 14},  // 8 above 6 is not more than half the range: same MSB
      {1, 1, 17},   // 13 below 14: the MSB steps up by 16
      {0, 9, 25},   // TRAIL_N, which never becomes prevTid0Pic
      {1, 15, 15},  // against 17 (lsb 1), not 25: 14 above, the MSB steps down
      {1, 12, 12},
      {1, 3, 19},   // 9 below 12: up again
      {1, 5, 21},
  };
  for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); ++i) {
    const PocStep& st = steps[i];
    // Intra slices with empty reference sets: no missing reference can disturb the result, and
    // only the POC derivation is tested.
    const qz265d_test::DecodeResult r = Send(Trailing(st.type, 2, st.lsb, h265w::ExplicitRps({}, {})));
    ASSERT_EQ(r.code, QZ265D_OK) << "step " << i << ":\n" << Callbacks::All();
    EXPECT_EQ(r.out.iPoc, st.poc) << "step " << i << " lsb " << st.lsb;
  }
  // Down to MSB 0 (lsb 4 lies 1 below 5), then lsb 14 lies 10 above it:
  // the MSB would step to -16 and the POC to -2, and the picture is refused.
  ASSERT_EQ(Send(Trailing(1, 2, 4, h265w::ExplicitRps({}, {}))).out.iPoc, 20);
  // 13 lies 9 above LSB 4, more than half the range of 16, so the MSB falls from 16 to 0.
  ASSERT_EQ(Send(Trailing(1, 2, 13, h265w::ExplicitRps({}, {}))).out.iPoc, 13);
  // 6 lies 7 below 13, less than half the range, so the MSB stays 0.
  ASSERT_EQ(Send(Trailing(1, 2, 6, h265w::ExplicitRps({}, {}))).out.iPoc, 6);
  // LSB 15 lies 9 above 6, so the MSB steps from 0 to -16 and the POC comes to -1.
  const qz265d_test::DecodeResult r = Send(Trailing(1, 2, 15, h265w::ExplicitRps({}, {})));
  EXPECT_EQ(r.code, QZ265D_ERR_SLICE_HEADER);
  EXPECT_TRUE(Callbacks::Logged("the poc should not less than 0!", 0));
}

TEST_F(SliceHeaderTest, PocSequencesCrossManyWraps) {
  ASSERT_EQ(Create(), QZ265D_OK);
  setup_.sps.log2_max_pic_order_cnt_lsb_minus4 = 0;
  ASSERT_EQ(Decode(setup_.KeyFrame()).code, QZ265D_OK);
  // Passes six wraps, at POCs 16 to 96. Going from LSB 15 to 0 is a drop of 15, at least half the
  // range, so the MSB rises by 16. The asserts stop at the first wrong POC because the later ones
  // build on it.
  for (int32_t poc = 1; poc <= 100; ++poc) {
    const qz265d_test::DecodeResult r = Decode(setup_.PFrame(static_cast<uint32_t>(poc % 16)));
    ASSERT_EQ(r.code, QZ265D_OK) << "POC " << poc << ":\n" << Callbacks::All();
    ASSERT_EQ(r.out.iPoc, poc);
    ASSERT_EQ(r.out.uiFrameType, 1u);
  }
}

TEST_F(SliceHeaderTest, LeadingPicturesBelowZeroAreRefused) {
  ASSERT_EQ(Create(), QZ265D_OK);
  setup_.sps.log2_max_pic_order_cnt_lsb_minus4 = 0;
  // Names POC 1, which was not sent, as a picture kept for later but not used by this one.
  h265w::SliceSyntax cra = Trailing(21, 2, 2, h265w::ExplicitRps({-1}, {0}));
  std::vector<uint8_t> bytes = setup_.ParameterSets();
  h265w::Append(bytes, setup_.Slice(cra));
  const qz265d_test::DecodeResult r = Decode(bytes);
  EXPECT_EQ(r.code, QZ265D_OK) << "the missing Foll entry of a CRA that starts the stream is expected";
  EXPECT_EQ(r.out.iPoc, 2);
  // LSB 14 lies 12 above the CRA's 2, more than 8, so the MSB becomes -16 and the POC 14 - 16 =
  // -2.
  EXPECT_EQ(Send(Trailing(9, 1, 14, h265w::ExplicitRps({-1}, {1}))).code, QZ265D_ERR_SLICE_HEADER)
      << "a RASL picture whose POC derives to -2";
  EXPECT_TRUE(Callbacks::Logged("the poc should not less than 0!", 0));
}

TEST_F(SliceHeaderTest, AMissingReferenceTakesSlotZeroAndMarksTheCall) {
  ASSERT_EQ(Create(), QZ265D_OK);
  ASSERT_EQ(Decode(setup_.KeyFrame()).code, QZ265D_OK);
  // POC 2 asks for POC 1, but only POC 0 has been decoded.
  const qz265d_test::DecodeResult r = Send(Trailing(1, 1, 2, h265w::ExplicitRps({-1}, {1})));
  EXPECT_EQ(r.code, QZ265D_WARN_MISSING_REFERENCE);
  EXPECT_EQ(r.out.uiDecodeStatus, 0u) << "the picture is decoded and output all the same";
  EXPECT_EQ(Slots(Obj()->refPicList[0]), (std::vector<int32_t>{0}));
  EXPECT_EQ(Decode(setup_.PFrame(3)).code, QZ265D_OK) << "the next picture clears the flag";
}

// Two references in use are accepted at POC 2 and three are refused at POC 3. The earlier sets
// keep POCs 0 to 2 available, so the refusal comes from the count and not from a missing picture.
TEST_F(SliceHeaderTest, TooManyCurrentReferencesAreRefused) {
  IQZ265D_InitParam p = DefaultParam();
  p.iMaxRefNum = 2;
  ASSERT_EQ(Create(p), QZ265D_OK);
  ASSERT_EQ(Decode(setup_.KeyFrame()).code, QZ265D_OK);
  ASSERT_EQ(Send(Trailing(1, 1, 1, h265w::ExplicitRps({-1}, {1}))).code, QZ265D_OK);
  ASSERT_EQ(Send(Trailing(1, 1, 2, h265w::ExplicitRps({-1, -2}, {1, 1}))).code, QZ265D_OK);
  EXPECT_EQ(Send(Trailing(1, 1, 3, h265w::ExplicitRps({-1, -2, -3}, {1, 1, 1}))).code, QZ265D_ERR_MAX_REF_NUM);
  EXPECT_TRUE(Callbacks::Logged("The value of RefPic is 3, should be less than or equal to 2!", 0));
}

TEST_F(SliceHeaderTest, AFrameOfAnISliceAndAPSliceIsAPFrame) {
  ASSERT_EQ(Create(), QZ265D_OK);
  ASSERT_EQ(Decode(setup_.KeyFrame()).code, QZ265D_OK);
  qz265d_test::FakeSliceData::CtusPerSlice() = 8;
  h265w::SliceSyntax first = Trailing(1, 2, 1, h265w::ExplicitRps({-1}, {1}));
  h265w::SliceSyntax second = Trailing(1, 1, 1, h265w::ExplicitRps({-1}, {1}));
  second.first_slice_segment_in_pic_flag = 0;
  second.slice_segment_address = 8;
  std::vector<uint8_t> bytes = setup_.Slice(first);
  h265w::Append(bytes, setup_.Slice(second));
  const qz265d_test::DecodeResult r = Decode(bytes);
  ASSERT_EQ(r.code, QZ265D_OK) << Callbacks::All();
  EXPECT_EQ(r.out.uiFrameType, 1u);
}

// change edits a default slice and a fresh setup before either is written; it may also replace the
// whole slice with one from Trailing. message is the log text expected, and code needs naming only
// when it is not the slice header error.
struct HeaderRefusal {
  const char* name;
  std::function<void(h265w::SliceSyntax&, StreamSetup&)> change;
  const char* message;
  uint32_t code = QZ265D_ERR_SLICE_HEADER;
};

TEST_F(SliceHeaderTest, RefusalsAnswerTheirCodeAndMessage) {
  // The base QP is 26, so the deltas 26, 256, -27 and -38 give 52, 282, -1 and -12, on both sides
  // of the range 0~51.
  const std::vector<HeaderRefusal> cases = {
      {"P slice in an IDR", [](h265w::SliceSyntax& s, StreamSetup&) { s.nal_unit_type = 19; s.slice_type = 1; },
       "the value of slice_type is 1, it should be equal to 2!"},
      {"slice type 3", [](h265w::SliceSyntax& s, StreamSetup&) { s.slice_type = 3; },
       "the value of slice_type is 3, it should be in the range of 0~2!"},
      {"QP 52", [](h265w::SliceSyntax& s, StreamSetup&) { s.slice_qp_delta = 26; },
       "the value of slice_qp is 52, it should be in the range of 0~51!"},
      {"a QP delta that wraps to 26", [](h265w::SliceSyntax& s, StreamSetup&) { s.slice_qp_delta = 256; },
       "the value of slice_qp is 282, it should be in the range of 0~51!"},
      // At 8 bits QpBdOffsetY is 0: a negative QP has no QP'Y to dequantise with.
      {"QP -1 at 8 bits", [](h265w::SliceSyntax& s, StreamSetup&) { s.slice_qp_delta = -27; },
       "the value of slice_qp is -1, it should be in the range of 0~51!"},
      {"QP -12 at 8 bits", [](h265w::SliceSyntax& s, StreamSetup&) { s.slice_qp_delta = -38; },
       "the value of slice_qp is -12, it should be in the range of 0~51!"},
      {"missing PPS", [](h265w::SliceSyntax& s, StreamSetup&) { s.slice_pic_parameter_set_id = 2; },
       "The ID of PPS that current SliceHeader refered is 2, which is not exist!"},
      {"PPS id 4 of 4", [](h265w::SliceSyntax& s, StreamSetup&) { s.slice_pic_parameter_set_id = 4; },
       "slice_pic_parameter_set_id is 4, it should be in the range of 0~(iMaxPPSNum - 1)!"},
      {"address beyond the picture",
       [](h265w::SliceSyntax& s, StreamSetup& st) {
         st.sps.pic_height_in_luma_samples = 48;  // 12 CTBs, addresses of 4 bits
         // The address is coded only for a segment that is not the first of its picture.
         s.first_slice_segment_in_pic_flag = 0;
         s.slice_segment_address = 12;
       },
       "slice_segment_address is 12, it should be less than PicSizeInCtbsY,whose value is 12 !"},
      {"entry points for every CTB row",
       [](h265w::SliceSyntax& s, StreamSetup& st) {
         st.pps.entropy_coding_sync_enabled_flag = 1;
         // With wavefronts each CTB row after the first has one entry point. Four rows allow
         // three, so the fourth offset is one too many.
         s.entry_point_offset_minus1 = {1, 1, 1, 1};
       },
       "num_entry_point_offsets is error,it is bigger than pstCurSPS->pic_height_in_ctbs-1"},
      {"offset length 33",
       [](h265w::SliceSyntax& s, StreamSetup& st) {
         st.pps.entropy_coding_sync_enabled_flag = 1;
         // The offset length is coded only when there is at least one entry point.
         s.entry_point_offset_minus1 = {1};
         s.offset_len_minus1 = 32;
       },
       "the value of offset_len is 33, it should be in the range of 1~32!"},
      {"header extension of 257 bytes",
       [](h265w::SliceSyntax& s, StreamSetup& st) {
         st.pps.slice_segment_header_extension_present_flag = 1;
         s.slice_segment_header_extension_data_byte.assign(257, 0);
       },
       "slice_segment_header_extension_length is 257, it should be in the range of 0~256!"},
      {"set index beyond the SPS sets",
       [](h265w::SliceSyntax& s, StreamSetup& st) {
         // Three sets make the index two bits wide, so 3 can be coded and is still out of range.
         // With two or four sets every codable index would be valid.
         st.sps.st_rps = {h265w::ExplicitRps({-1}, {1}), h265w::ExplicitRps({-1}, {1}), h265w::ExplicitRps({-1}, {1})};
         s = Trailing(1, 1, 1, {});
         s.short_term_ref_pic_set_sps_flag = 1;
         s.short_term_ref_pic_set_idx = 3;
       },
       "short_term_ref_pic_set_idx is 3, it should be less than 3!"},
      {"a header set predicted from itself",
       [](h265w::SliceSyntax& s, StreamSetup&) {
         h265w::StRpsSyntax rps;
         rps.inter_ref_pic_set_prediction_flag = 1;
         // The header's set has index 1, after the one SPS set, so the source would be 1 - (1 + 1)
         // = -1, before the first set.
         rps.delta_idx_minus1 = 1;  // one SPS set: only 0 is allowed
         s = Trailing(1, 1, 1, rps);
       },
       "the value of delta_idx_minus1 is 1,it should be less than 1 !"},
      {"16 active references",
       [](h265w::SliceSyntax& s, StreamSetup&) {
         s = Trailing(1, 1, 1, h265w::ExplicitRps({-1}, {1}));
         s.num_ref_idx_active_override_flag = 1;
         // 15 + 1 = 16 entries. One picture in the set is enough, because a list may repeat
         // pictures; only the range of the count is at issue.
         s.num_ref_idx_l0_active_minus1 = 15;
       },
       "the value of num_ref_idx_l0_active is 16, it should be in the range of 1~15!"},
      {"collocated picture beyond the active entries",
       [](h265w::SliceSyntax& s, StreamSetup&) {
         s = Trailing(1, 1, 1, h265w::ExplicitRps({-1}, {1}));
         s.slice_temporal_mvp_enabled_flag = 1;
         s.num_ref_idx_active_override_flag = 1;
         // Two active entries make the valid indices 0 and 1, so 2 is the first one refused.
         s.num_ref_idx_l0_active_minus1 = 1;
         s.collocated_ref_idx = 2;
       },
       "the value of collocated_ref_idx is 2, it should be less than 2!"},
      {"no merge candidate",
       [](h265w::SliceSyntax& s, StreamSetup&) {
         s = Trailing(1, 1, 1, h265w::ExplicitRps({-1}, {1}));
         s.five_minus_max_num_merge_cand = 5;
       },
       "the value of max_num_merge_cand is 0, it should be in the range of 1~5!"},
      {"a list entry beyond NumPicTotalCurr",
       [](h265w::SliceSyntax& s, StreamSetup& st) {
         st.pps.lists_modification_present_flag = 1;
         // Three used pictures give list entries of two bits: 3 can be coded, but only 0 to 2 name
         // a picture.
         s = Trailing(1, 1, 1, h265w::ExplicitRps({-1, -2, -3}, {1, 1, 1}));
         s.NumPicTotalCurr = 3;
         s.ref_pic_list_modification_flag_l0 = 1;
         s.list_entry_l0 = {3};
       },
       "the value of list_entry_l0 is 3, it should be less than NumPicTotalCurr 3!"},
  };
  for (const HeaderRefusal& c : cases) {
    // Clears the log, so that a message from an earlier case cannot satisfy this one.
    Callbacks::Reset();
    // Each case gets a new decoder, so pictures and parameter sets of the case before cannot
    // affect it. The old handle is deleted before Create is called again.
    if (handle_ != nullptr) {
      IQZ265D_Delete(handle_);
      handle_ = nullptr;
    }
    ASSERT_EQ(Create(), QZ265D_OK);
    StreamSetup st;
    h265w::SliceSyntax s;
    c.change(s, st);
    // Send writes with setup_, so it must hold the same parameter sets as the key frame below,
    // including the case's changes.
    setup_ = st;
    // Pictures 0 to 3 exist, so that references can be found.
    ASSERT_EQ(Decode(st.KeyFrame()).code, QZ265D_OK) << c.name << ":\n" << Callbacks::All();
    // An IDR slice needs no references and follows the key frame directly; the other types first
    // get POCs 1 to 3.
    if (s.nal_unit_type != 19) {
      ASSERT_EQ(Send(Trailing(1, 1, 1, h265w::ExplicitRps({-1}, {1}))).code, QZ265D_OK) << c.name;
      ASSERT_EQ(Send(Trailing(1, 1, 2, h265w::ExplicitRps({-1, -2}, {1, 1}))).code, QZ265D_OK) << c.name;
      ASSERT_EQ(Send(Trailing(1, 1, 3, h265w::ExplicitRps({-1, -2, -3}, {1, 1, 1}))).code, QZ265D_OK) << c.name;
      // Cases built by Trailing carry LSB 1. Moved to 4, their deltas -1 to -3 name POCs 3 to 1,
      // which exist, so the slice is refused for its intended reason.
      if (s.slice_pic_order_cnt_lsb != 0 || s.short_term_ref_pic_set_sps_flag == 0) {
        s.slice_pic_order_cnt_lsb = 4;
      }
    }
    // Expectations rather than assertions: a case that answers wrongly is reported by name and the
    // remaining cases still run.
    EXPECT_EQ(Send(s).code, c.code) << c.name;
    EXPECT_TRUE(Callbacks::Logged(c.message, 0)) << c.name << ":\n" << Callbacks::All();
  }
}

// The accepted side of the refusal table: the lowest QP, the largest number of entry points and
// the widest offset length all pass in one slice.
TEST_F(SliceHeaderTest, LimitsThatAreAccepted) {
  IQZ265D_InitParam p = DefaultParam();
  ASSERT_EQ(Create(p), QZ265D_OK);
  setup_.pps.entropy_coding_sync_enabled_flag = 1;
  h265w::SliceSyntax s;
  s.slice_qp_delta = -26;               // SliceQpY 0, the floor at 8 bits
  s.entry_point_offset_minus1 = {1, 2, 3};  // PicHeightInCtbsY - 1
  s.offset_len_minus1 = 31;
  std::vector<uint8_t> bytes = setup_.ParameterSets();
  h265w::Append(bytes, setup_.Slice(s));
  EXPECT_EQ(Decode(bytes).code, QZ265D_OK) << Callbacks::All();
  EXPECT_EQ(Obj()->sliceHeader.SliceQpY, 0);
  // The header keeps a single offset, not an array; after reading 1, 2 and 3 it holds the last
  // one.
  EXPECT_EQ(Obj()->sliceHeader.entry_point_offset_minus1, 3u);
  // An IDR P slice of a layer above 0 is not held to intra-only.
  h265w::SliceSyntax layer1;
  layer1.slice_type = 1;
  layer1.nal.layerId = 1;
  layer1.slice_qp_delta = 0;
  layer1.entry_point_offset_minus1 = {};
  // The result code is only printed on failure. What is checked is that the intra-only message was
  // not logged.
  const uint32_t code = Send(layer1).code;
  EXPECT_FALSE(Callbacks::Logged("it should be equal to 2!")) << "code " << code;
}

TEST_F(SliceHeaderTest, ASegmentWithAnotherTemporalIdIsRefused) {
  ASSERT_EQ(Create(), QZ265D_OK);
  // Two sub-layers in both VPS and SPS make temporal id 1 legal in this stream, so the refusal is
  // due to the mismatch with the first segment.
  setup_.vps.vps_max_sub_layers_minus1 = 1;
  setup_.sps.sps_max_sub_layers_minus1 = 1;
  // Set before the key frame this time: its slice ends after 8 CTUs, so the segment at address 8
  // continues a picture that is still incomplete.
  qz265d_test::FakeSliceData::CtusPerSlice() = 8;
  ASSERT_EQ(Decode(setup_.KeyFrame()).code, QZ265D_OK);
  h265w::SliceSyntax second;
  second.first_slice_segment_in_pic_flag = 0;
  second.slice_segment_address = 8;
  second.nal.temporalId = 1;
  EXPECT_EQ(Send(second).code, QZ265D_ERR_SLICE_HEADER);
  EXPECT_TRUE(Callbacks::Logged("nuh_temporal_id is 1, it is not equal to firstSliceSegment nuh_temporal_id!", 0));
}

TEST_F(SliceHeaderTest, ADependentSegmentNeedsAValidIndependentOne) {
  ASSERT_EQ(Create(), QZ265D_OK);
  // The dependent flag is coded in the slice header only when the PPS enables it.
  setup_.pps.dependent_slice_segments_enabled_flag = 1;
  ASSERT_EQ(Decode(setup_.ParameterSets()).code, QZ265D_OK);
  h265w::SliceSyntax broken;
  // Slice type 3 is refused, which leaves no valid independent header behind.
  broken.slice_type = 3;
  EXPECT_EQ(Send(broken).code, QZ265D_ERR_SLICE_HEADER);
  // A dependent segment takes most of its header fields from the independent segment before it.
  // That one was refused, so there is nothing to take them from.
  h265w::SliceSyntax dependent;
  dependent.first_slice_segment_in_pic_flag = 0;
  dependent.dependent_slice_segment_flag = 1;
  dependent.slice_segment_address = 4;
  EXPECT_EQ(Send(dependent).code, QZ265D_ERR_SLICE_HEADER);
  EXPECT_TRUE(Callbacks::Logged("the independent slice segment header is invalid !", 0));
}

// These sets are coded in the SPS and checked when it is parsed, so the tests send parameter sets
// without slices.
class ReferenceSetTest : public DecoderTest {};

TEST_F(ReferenceSetTest, ExplicitSetsAreBoundedByTheDpbSize) {
  ASSERT_EQ(Create(), QZ265D_OK);
  StreamSetup st;  // sps_max_dec_pic_buffering 5
  st.sps.st_rps = {h265w::ExplicitRps({-1, -2, -3, -4, -5}, {0, 0, 0, 0, 0})};
  EXPECT_EQ(Decode(st.ParameterSets()).code, QZ265D_OK) << "five pictures fit a DPB of five";
  st.sps.st_rps = {h265w::ExplicitRps({-1, -2, -3, -4, -5, -6}, {0, 0, 0, 0, 0, 0})};
  // Only the SPS is sent again; the VPS from the accepted stream above is still in place.
  EXPECT_EQ(Decode(h265w::WriteSps(st.sps)).code, QZ265D_ERR_SPS);
  EXPECT_TRUE(Callbacks::Logged("the value of num_negative_pics is 6,it should be less than sps_max_dec_pic_buffering !", 0));
}

TEST_F(ReferenceSetTest, PredictedSetsOverEighteenPicturesAreRefused) {
  ASSERT_EQ(Create(), QZ265D_OK);
  StreamSetup st;
  // 17 + 1 = 18 pictures, raised in the VPS and in the SPS below. The explicit set of 18 then fits
  // the DPB, and only the predicted set can be refused.
  for (auto& v : st.vps.vps_max_dec_pic_buffering_minus1) {
    v = 17;
  }
  st.sps.sps_max_dec_pic_buffering_minus1[0] = 17;
  std::vector<int32_t> deltas;
  for (int32_t i = 1; i <= 18; ++i) {
    deltas.push_back(-i);
  }
  h265w::StRpsSyntax predicted;
  predicted.inter_ref_pic_set_prediction_flag = 1;
  predicted.delta_rps_sign = 1;  // deltaRps -1 keeps all 18 and adds itself
  // One flag for each of the 18 source pictures and one for deltaRps itself. use_delta_flag is
  // coded only where the use flag is 0. The source deltas -1 to -18 become -2 to -19, and -1 is
  // added, which makes 19.
  predicted.used_by_curr_pic_flag.assign(19, 0);
  predicted.use_delta_flag.assign(19, 1);
  st.sps.st_rps = {h265w::ExplicitRps(deltas, std::vector<uint32_t>(18, 0)), predicted};
  EXPECT_EQ(Decode(st.ParameterSets()).code, QZ265D_ERR_SPS);
  EXPECT_TRUE(Callbacks::Logged("the short-term RPS 1 predicts more than 18 pictures!", 0));
  // A refused SPS must not stay marked as valid, or a later slice could refer to its unfinished
  // content.
  EXPECT_EQ(Obj()->spsStore[0].valid, 0);
}

}  // namespace
