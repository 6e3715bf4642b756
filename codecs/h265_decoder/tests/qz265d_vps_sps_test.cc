// Video and sequence parameter sets: every field the writer sends comes
// back in the stored record, and every refusal answers its code with its
// message and leaves the id without a valid record.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/h265_decoder/qz265d_constants.h"
#include "codecs/h265_decoder/qz265d_dec_obj.h"
#include "codecs/h265_decoder/tests/qz265d_test_harness.h"

namespace {

using qz265d_test::Callbacks;
using qz265d_test::DecoderTest;
using qz265d_test::DefaultParam;
using qz265d_test::StreamSetup;

// The macro works only where the stored record kept the writer's field name and value. Fields
// stored in another form, such as a minus1 value plus 1, are compared by hand in the tests. A
// mismatch prints the field name and lets the test go on.
#define EXPECT_FIELD(record, syntax, field) EXPECT_EQ((record).field, (syntax).field) << #field

// Builds an HRD whose numeric header fields all differ, so two lengths or scales swapped by the
// parser show up in ExpectHrd. subLayers is the highest sub-layer index, not a count: FullHrd(2)
// fills entries 0, 1 and 2. It has to match the max_sub_layers_minus1 of the set that carries the
// HRD.
h265w::HrdSyntax FullHrd(uint32_t subLayers) {
  h265w::HrdSyntax h;
  h.nal_hrd_parameters_present_flag = 1;
  h.vcl_hrd_parameters_present_flag = 1;
  h.sub_pic_hrd_params_present_flag = 1;
  h.tick_divisor_minus2 = 77;
  h.du_cpb_removal_delay_increment_length_minus1 = 9;
  h.sub_pic_cpb_params_in_pic_timing_sei_flag = 1;
  h.dpb_output_delay_du_length_minus1 = 11;
  h.bit_rate_scale = 3;
  h.cpb_size_scale = 5;
  h.cpb_size_du_scale = 6;
  h.initial_cpb_removal_delay_length_minus1 = 20;
  h.au_cpb_removal_delay_length_minus1 = 21;
  h.dpb_output_delay_length_minus1 = 22;
  for (uint32_t i = 0; i <= subLayers; ++i) {
    h265w::HrdSubLayerSyntax& s = h.sub_layer[i];
    // Sub-layer 1 gets the general flag and sub-layers 0 and 2 do not, so both branches of
    // ExpectHrd run even for FullHrd(1).
    s.fixed_pic_rate_general_flag = i % 2;
    s.fixed_pic_rate_within_cvs_flag = 0;
    s.low_delay_hrd_flag = 0;
    s.elemental_duration_in_tc_minus1 = 40 + i;
    // Two CPBs per sub-layer, with bit rates that rise (100 to 200 for sub-layer 0) and CPB sizes
    // that fall (900 to 700). The VPS refusal cases show that the decoder rejects the opposite
    // order, so new values must keep this one.
    s.nal = {{100 + i, 900, 800, 110 + i, 1}, {200 + i, 700, 600, 210 + i, 0}};
    // The VCL list obeys the same order rule and has as many entries as the NAL list, because a
    // sub-layer codes one CPB count for both.
    s.vcl = {{300 + i, 500, 400, 310 + i, 0}, {400 + i, 450, 350, 410 + i, 1}};
  }
  return h;
}

// Compares a stored HRD with the syntax it was written from. As in FullHrd, subLayers is an
// inclusive index, so a set with max_sub_layers_minus1 equal to 1 passes 1 and has two sub-layers
// checked.
void ExpectHrd(const QZ265D_HrdParameters& r, const h265w::HrdSyntax& h, uint32_t subLayers) {
  EXPECT_FIELD(r, h, nal_hrd_parameters_present_flag);
  EXPECT_FIELD(r, h, vcl_hrd_parameters_present_flag);
  EXPECT_FIELD(r, h, sub_pic_hrd_params_present_flag);
  EXPECT_FIELD(r, h, tick_divisor_minus2);
  EXPECT_FIELD(r, h, du_cpb_removal_delay_increment_length_minus1);
  EXPECT_FIELD(r, h, sub_pic_cpb_params_in_pic_timing_sei_flag);
  EXPECT_FIELD(r, h, dpb_output_delay_du_length_minus1);
  EXPECT_FIELD(r, h, bit_rate_scale);
  EXPECT_FIELD(r, h, cpb_size_scale);
  EXPECT_FIELD(r, h, cpb_size_du_scale);
  EXPECT_FIELD(r, h, initial_cpb_removal_delay_length_minus1);
  EXPECT_FIELD(r, h, au_cpb_removal_delay_length_minus1);
  EXPECT_FIELD(r, h, dpb_output_delay_length_minus1);
  for (uint32_t i = 0; i <= subLayers; ++i) {
    const h265w::HrdSubLayerSyntax& s = h.sub_layer[i];
    EXPECT_EQ(r.fixed_pic_rate_general_flag[i], s.fixed_pic_rate_general_flag) << "sub-layer " << i;
    // The within-CVS flag is not coded when the general flag is 1; it is then inferred to be 1.
    // For sub-layer 1 of FullHrd the syntax holds 0 but the record must hold 1.
    const uint32_t withinCvs = s.fixed_pic_rate_general_flag != 0 ? 1 : s.fixed_pic_rate_within_cvs_flag;
    EXPECT_EQ(r.fixed_pic_rate_within_cvs_flag[i], withinCvs) << "sub-layer " << i;
    // The bitstream carries either the elemental duration or the low-delay flag, depending on the
    // flag above, so just the one that was sent can be compared. The 40 that FullHrd gives
    // sub-layer 0 is not expected back.
    if (withinCvs != 0) {
      EXPECT_EQ(r.elemental_duration_in_tc_minus1[i], s.elemental_duration_in_tc_minus1) << "sub-layer " << i;
    } else {
      EXPECT_EQ(r.low_delay_hrd_flag[i], s.low_delay_hrd_flag) << "sub-layer " << i;
    }
    // The writer's list length stands for the coded count: two CPBs give 1. The list must not be
    // empty, since 0 - 1 wraps to a huge unsigned number.
    EXPECT_EQ(r.cpb_cnt_minus1[i], s.nal.size() - 1) << "sub-layer " << i;
    for (size_t j = 0; j < s.nal.size(); ++j) {
      EXPECT_EQ(r.nal[i].bit_rate_value_minus1[j], s.nal[j].bit_rate_value_minus1);
      EXPECT_EQ(r.nal[i].cpb_size_value_minus1[j], s.nal[j].cpb_size_value_minus1);
      EXPECT_EQ(r.nal[i].cpb_size_du_value_minus1[j], s.nal[j].cpb_size_du_value_minus1);
      EXPECT_EQ(r.nal[i].bit_rate_du_value_minus1[j], s.nal[j].bit_rate_du_value_minus1);
      EXPECT_EQ(r.nal[i].cbr_flag[j], s.nal[j].cbr_flag);
      // The loop runs over the NAL list, so the VCL list needs at least as many entries. For VCL
      // the bit rate and the CBR flag stand in for the whole entry.
      EXPECT_EQ(r.vcl[i].bit_rate_value_minus1[j], s.vcl[j].bit_rate_value_minus1);
      EXPECT_EQ(r.vcl[i].cbr_flag[j], s.vcl[j].cbr_flag);
    }
  }
}

// Compares the general part and the sub-layer part of a profile record. Unlike ExpectHrd,
// subLayers is exclusive here: the top sub-layer is described by the general fields, so a set with
// max_sub_layers_minus1 equal to 2 has entries 0 and 1. The casts bring the record's fields to the
// writer's uint32_t.
void ExpectProfile(const QZ265D_ProfileTierLevel& r, const h265w::PtlSyntax& p, uint32_t subLayers) {
  EXPECT_EQ(static_cast<uint32_t>(r.general_profile_space), p.general.profile_space);
  EXPECT_EQ(static_cast<uint32_t>(r.general_tier_flag), p.general.tier_flag);
  EXPECT_EQ(static_cast<uint32_t>(r.general_profile_idc), p.general.profile_idc);
  for (int j = 0; j < 32; ++j) {
    // The writer packs the 32 flags into one word with flag 0 in the top bit, while the record has
    // one element per flag. Flag 1 therefore comes from bit 30 and flag 31 from bit 0.
    EXPECT_EQ(static_cast<uint32_t>(r.general_profile_compatibility_flag[j]), (p.general.compatibility_flags >> (31 - j)) & 1u)
        << "compatibility flag " << j;
  }
  EXPECT_EQ(static_cast<uint32_t>(r.general_progressive_source_flag), p.general.progressive_source_flag);
  EXPECT_EQ(static_cast<uint32_t>(r.general_interlaced_source_flag), p.general.interlaced_source_flag);
  EXPECT_EQ(static_cast<uint32_t>(r.general_non_packed_constraint_flag), p.general.non_packed_constraint_flag);
  EXPECT_EQ(static_cast<uint32_t>(r.general_frame_only_constraint_flag), p.general.frame_only_constraint_flag);
  EXPECT_EQ(static_cast<uint32_t>(r.general_level_idc), p.general_level_idc);
  for (uint32_t i = 0; i < subLayers; ++i) {
    EXPECT_EQ(static_cast<uint32_t>(r.sub_layer_profile_present_flag[i]), p.sub_layer_profile_present_flag[i]);
    EXPECT_EQ(static_cast<uint32_t>(r.sub_layer_level_present_flag[i]), p.sub_layer_level_present_flag[i]);
    // Profile and tier are coded only under this flag. Without it nothing is claimed about what
    // the record holds for the sub-layer; the level below is treated the same way.
    if (p.sub_layer_profile_present_flag[i] != 0) {
      EXPECT_EQ(static_cast<uint32_t>(r.sub_layer_profile_idc[i]), p.sub_layer[i].profile_idc) << "sub-layer " << i;
      EXPECT_EQ(static_cast<uint32_t>(r.sub_layer_tier_flag[i]), p.sub_layer[i].tier_flag) << "sub-layer " << i;
    }
    if (p.sub_layer_level_present_flag[i] != 0) {
      EXPECT_EQ(static_cast<uint32_t>(r.sub_layer_level_idc[i]), p.sub_layer_level_idc[i]) << "sub-layer " << i;
    }
  }
}

// Fixture for the VPS tests: the decoder already exists when a test body starts, with room for ids
// 0 to 15.
class VpsTest : public DecoderTest {
 protected:
  void SetUp() override {
    // The base fixture is set up first, and the decoder is created on top of it.
    DecoderTest::SetUp();
    IQZ265D_InitParam p = DefaultParam();
    // The default parameters make two VPS records, which would refuse the id 15 used by
    // EveryFieldIsReadBack.
    p.iMaxVPSNum = 16;
    ASSERT_EQ(Create(p), QZ265D_OK);
  }
};

// Fills a VPS with values that are mostly not defaults, sends it once and compares the record in
// the slot of its id. Numbers at the top of their range, such as id 15 and the 32-bit timing
// values, also catch fields that are read or stored too narrow.
TEST_F(VpsTest, EveryFieldIsReadBack) {
  h265w::VpsSyntax v;
  v.vps_video_parameter_set_id = 15;
  v.vps_max_layers_minus1 = 3;
  v.vps_max_sub_layers_minus1 = 2;
  v.ptl.general.tier_flag = 1;
  v.ptl.general.profile_idc = 9;
  // Sets compatibility flags 1, 22 and 31, an uneven pattern that a reversed bit order would not
  // reproduce.
  v.ptl.general.compatibility_flags = 0x40000201u;
  v.ptl.general_level_idc = 153;
  // Sub-layer 0 sends a profile without a level and sub-layer 1 a level without a profile, so a
  // parser that ties the two present flags together loses its place in the bits.
  v.ptl.sub_layer_profile_present_flag[0] = 1;
  v.ptl.sub_layer[0].profile_idc = 2;
  v.ptl.sub_layer[0].tier_flag = 1;
  v.ptl.sub_layer_level_present_flag[1] = 1;
  v.ptl.sub_layer_level_idc[1] = 120;
  const uint32_t dpb[] = {2, 4, 6};
  // Each reorder count stays within the minus1 buffer size of the same sub-layer (0 of 2, 1 of 4,
  // 3 of 6), because a larger one is refused.
  const uint32_t reorder[] = {0, 1, 3};
  // The last value needs a long Exp-Golomb code: 1000001 has 20 bits, so the code is 39 bits long.
  const uint32_t latency[] = {0, 7, 1000000};
  for (int i = 0; i < 3; ++i) {
    v.vps_max_dec_pic_buffering_minus1[i] = dpb[i];
    v.vps_max_num_reorder_pics[i] = reorder[i];
    v.vps_max_latency_increase_plus1[i] = latency[i];
  }
  v.vps_max_layer_id = 5;
  v.vps_num_layer_sets_minus1 = 3;
  v.vps_timing_info_present_flag = 1;
  v.vps_num_units_in_tick = 1;
  v.vps_time_scale = 0xFFFFFFFFu;
  v.vps_poc_proportional_to_timing_flag = 1;
  // This is the largest number a 32-bit ue(v) code can carry. Its code has 31 leading zeros and 63
  // bits in all, more than one 32-bit read can return.
  v.vps_num_ticks_poc_diff_one_minus1 = 0xFFFFFFFEu;
  // Two HRDs are sent though the record keeps one. The first is a plain default and the second has
  // distinct values, which lets the check below tell which of them stayed.
  v.hrd = {h265w::HrdSyntax{}, FullHrd(2)};
  // This list and the next run parallel to the HRD list, with one entry for each of the two HRDs.
  v.hrd_layer_set_idx = {0, 0};
  v.cprms_present_flag = {1, 1};
  v.vps_extension_flag = 1;
  // These bits follow the extension flag and are not stored. The parser has to get past them and
  // still accept the set.
  v.extension_bits = {1, 0, 1, 1, 0, 0, 1, 0, 1};
  EXPECT_EQ(Decode(h265w::WriteVps(v)).code, QZ265D_OK) << Callbacks::All();
  // The store is indexed by the parameter set id, so the id 15 sent above selects this slot.
  const QZ265D_VPS& r = Obj()->vpsStore[15];
  EXPECT_EQ(r.valid, 1);
  EXPECT_FIELD(r, v, vps_video_parameter_set_id);
  EXPECT_FIELD(r, v, vps_max_layers_minus1);
  EXPECT_FIELD(r, v, vps_max_sub_layers_minus1);
  EXPECT_FIELD(r, v, vps_temporal_id_nesting_flag);
  // The VPS record reaches its profile through a pointer, while the SPS record holds it by value.
  // The 2 is vps_max_sub_layers_minus1, which gives sub-layers 0 and 1.
  ExpectProfile(*r.profile_tier_level, v.ptl, 2);
  for (int i = 0; i < 3; ++i) {
    // The record holds the buffer size itself, so the coded 2, 4 and 6 come back as 3, 5 and 7.
    EXPECT_EQ(r.vps_max_dec_pic_buffering[i], dpb[i] + 1) << i;
    EXPECT_EQ(r.vps_max_num_reorder_pics[i], reorder[i]) << i;
    EXPECT_EQ(r.vps_max_latency_increase_plus1[i], latency[i]) << i;
  }
  EXPECT_FIELD(r, v, vps_max_layer_id);
  EXPECT_FIELD(r, v, vps_num_layer_sets_minus1);
  EXPECT_FIELD(r, v, vps_timing_info_present_flag);
  EXPECT_FIELD(r, v, vps_num_units_in_tick);
  EXPECT_FIELD(r, v, vps_time_scale);
  EXPECT_FIELD(r, v, vps_poc_proportional_to_timing_flag);
  EXPECT_FIELD(r, v, vps_num_ticks_poc_diff_one_minus1);
  EXPECT_EQ(r.vps_num_hrd_parameters, 2u);
  // More than one HRD is reported in the log but does not refuse the set, as the QZ265D_OK above
  // shows.
  EXPECT_TRUE(Callbacks::Logged("vps_num_hrd_parameters is 2, it should not be bigger than 1!", 1));
  ExpectHrd(r.hrd, v.hrd[1], 2);  // the last one read stays
  EXPECT_EQ(r.vps_extension_flag, 1u);
}

// With the ordering flag at 0 the stream carries one set of values, for the highest sub-layer.
// Only index 2 is changed here, and the decoder has to copy it down to 0 and 1: the coded 6 must
// be stored as 7 in all three.
TEST_F(VpsTest, OrderingValuesOfTheTopSubLayerStandForTheLowerOnes) {
  h265w::VpsSyntax v;
  v.vps_max_sub_layers_minus1 = 2;
  v.vps_sub_layer_ordering_info_present_flag = 0;
  v.vps_max_dec_pic_buffering_minus1[2] = 6;
  v.vps_max_num_reorder_pics[2] = 2;
  v.vps_max_latency_increase_plus1[2] = 9;
  ASSERT_EQ(Decode(h265w::WriteVps(v)).code, QZ265D_OK);
  const QZ265D_VPS& r = Obj()->vpsStore[0];
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(r.vps_max_dec_pic_buffering[i], 7u) << i;
    EXPECT_EQ(r.vps_max_num_reorder_pics[i], 2u) << i;
    EXPECT_EQ(r.vps_max_latency_increase_plus1[i], 9u) << i;
  }
  EXPECT_EQ(r.vps_num_units_in_tick, 1001u) << "timing absent";
  EXPECT_EQ(r.vps_time_scale, 60000u);
}

// One row of the refusal table: a label for failure output, an edit that spoils an otherwise valid
// VPS, and the text the log must contain.
struct VpsRefusal {
  const char* name;
  std::function<void(h265w::VpsSyntax&)> change;
  const char* message;
};

// Runs each row on VPS id 0. A valid VPS goes in before the spoiled one, so the last check proves
// that a refused set clears the record already stored, not just that the slot was empty from the
// start.
TEST_F(VpsTest, RefusalsLeaveTheIdWithoutAValidVps) {
  const std::vector<VpsRefusal> cases = {
      {"dpb 18", [](h265w::VpsSyntax& v) { v.vps_max_dec_pic_buffering_minus1[0] = 18; },
       "vps_max_dec_pic_buffering[0] is 19, should be in the range of 1 ~ 19!"},
      {"reorder above dpb", [](h265w::VpsSyntax& v) { v.vps_max_num_reorder_pics[0] = 6; },
       "vps_num_reorder_pics[0] is bigger than  vps_max_dec_pic_buffering[0]-1!"},
      {"7 sub-layers", [](h265w::VpsSyntax& v) { v.vps_max_sub_layers_minus1 = 7; },
       "vps_max_sub_layers_minus1 is 7, which should be in the range of 0~6!"},
      {"nesting 0 with one sub-layer", [](h265w::VpsSyntax& v) { v.vps_temporal_id_nesting_flag = 0; },
       "vps_temporal_id_nesting_flag should be equal to 1, but now it is 0!"},
      {"1024 layer sets", [](h265w::VpsSyntax& v) { v.vps_num_layer_sets_minus1 = 1024; },
       "vps_num_layer_sets_minus1 is 1024,  it should be in the range of 0~1023!"},
      {"32 CPBs",
       [](h265w::VpsSyntax& v) {
         // HRDs are coded inside the timing part of a VPS. Without this flag the spoiled HRD would
         // not be written and the case would pass as a valid set. The other HRD rows set it for
         // the same reason.
         v.vps_timing_info_present_flag = 1;
         v.hrd = {h265w::HrdSyntax{}};
         // The count is coded minus 1, so 33 entries send 32, the first value beyond the limit.
         v.hrd[0].sub_layer[0].nal.assign(33, h265w::CpbSyntax{});
       },
       "cpb_cnt_minus1[0] is 32, should be less than 32!"},
      {"elemental duration 2048",
       [](h265w::VpsSyntax& v) {
         v.vps_timing_info_present_flag = 1;
         v.hrd = {h265w::HrdSyntax{}};
         // The first value refused; 2047 is the highest that passes.
         v.hrd[0].sub_layer[0].elemental_duration_in_tc_minus1 = 2048;
       },
       "elemental_duration_in_tc_minus1[0] is 2048, should be less than 2048!"},
      {"bit rates not rising",
       [](h265w::VpsSyntax& v) {
         v.vps_timing_info_present_flag = 1;
         v.hrd = {h265w::HrdSyntax{}};
         // Equal rates are enough to be refused: the second must be higher than the first. The CPB
         // sizes fall from 100 to 90, which is allowed, so the rate is the sole broken rule.
         v.hrd[0].sub_layer[0].nal = {{500, 100, 0, 0, 0}, {500, 90, 0, 0, 0}};
       },
       "bit_rate_value_minus1[i] is less than bit_rate_value_minus1[i-1]!"},
      {"CPB sizes rising",
       [](h265w::VpsSyntax& v) {
         v.vps_timing_info_present_flag = 1;
         v.hrd = {h265w::HrdSyntax{}};
         // Here the rates rise correctly from 500 to 600 and the size grows from 100 to 110, so
         // the rate check passes and the size check has to answer.
         v.hrd[0].sub_layer[0].nal = {{500, 100, 0, 0, 0}, {600, 110, 0, 0, 0}};
       },
       "cpb_size_value_minus1[i] is greater than cpb_size_value_minus1[i-1]!"},
      {"layer set index 1024",
       [](h265w::VpsSyntax& v) {
         v.vps_timing_info_present_flag = 1;
         v.hrd = {h265w::HrdSyntax{}};
         // Indices go up to 1023; the default HRD beside it is valid, which leaves the index as
         // the reason for the refusal.
         v.hrd_layer_set_idx = {1024};
       },
       "hrd_layer_set_idx is 1024, it should be in the range of 0~1023!"},
  };
  for (const VpsRefusal& c : cases) {
    // Starts each case afresh, so a message from an earlier row cannot satisfy the check of this
    // one.
    Callbacks::Reset();
    h265w::VpsSyntax v;
    // Stores a valid VPS under id 0, the record that the refusal must invalidate. Being an ASSERT,
    // it stops the test if even the default set fails, since later results would mean nothing.
    ASSERT_EQ(Decode(h265w::WriteVps(v)).code, QZ265D_OK);
    c.change(v);
    EXPECT_EQ(Decode(h265w::WriteVps(v)).code, QZ265D_ERR_VPS) << c.name;
    // VPS messages are accepted at either of two log levels, while the SPS refusals must appear at
    // level 0. The whole log is printed when the text is not found.
    EXPECT_TRUE(Callbacks::Logged(c.message, 0) || Callbacks::Logged(c.message, 1)) << c.name << ":\n" << Callbacks::All();
    EXPECT_EQ(Obj()->vpsStore[0].valid, 0) << c.name;
  }
}

// Checks the id limit from both sides on a decoder with two VPS records: id 2 is the first refused
// and id 1 the last accepted.
TEST_F(VpsTest, IdsAboveTheCreatedCountAreRefused) {
  // The fixture's decoder has 16 records, so it is deleted and a smaller one created. The handle
  // is cleared because it no longer points to a live decoder.
  IQZ265D_Delete(handle_);
  handle_ = nullptr;
  ASSERT_EQ(Create(DefaultParam()), QZ265D_OK);  // two VPS records
  h265w::VpsSyntax v;
  v.vps_video_parameter_set_id = 2;
  EXPECT_EQ(Decode(h265w::WriteVps(v)).code, QZ265D_ERR_VPS);
  EXPECT_TRUE(Callbacks::Logged("vps_video_parameter_set_id is 2, which is more than the value of iMaxVPSNumMinus1,"
                                "Please enlarge the parameter of iMaxVPSNum !",
                                0));
  // The accepted set also carries the largest buffer size: 17 is stored as 18. A reorder count
  // equal to the minus1 value is still allowed.
  v.vps_video_parameter_set_id = 1;
  v.vps_max_dec_pic_buffering_minus1[0] = 17;
  v.vps_max_num_reorder_pics[0] = 17;
  EXPECT_EQ(Decode(h265w::WriteVps(v)).code, QZ265D_OK) << "17 is the largest minus1 value";
}

// ------------------------------------------------------------------ SPS

class SpsTest : public DecoderTest {
 protected:
  // The SPS tests need different picture limits and screen content settings, so no decoder is made
  // in SetUp; each test calls this before it sends anything. The default limit of 64 by 64 is the
  // one quoted in the width and height messages of the refusal table.
  void CreateWith(int32_t width = 64, int32_t height = 64, int32_t scc = 0) {
    IQZ265D_InitParam p = DefaultParam();
    p.iMaxWidth = width;
    p.iMaxHeight = height;
    p.bSccEnable = scc;
    ASSERT_EQ(Create(p), QZ265D_OK);
  }
  // Sends the fixture's VPS and the given SPS in one buffer, since an SPS is refused when the VPS
  // it refers to is missing. The returned code covers both sets, so an error can also come from a
  // bad vps_. The NAL options apply to the SPS alone.
  uint32_t SendSps(const h265w::SpsSyntax& s, const h265w::NalOptions& o = {}) {
    std::vector<uint8_t> bytes = h265w::WriteVps(vps_);
    h265w::Append(bytes, h265w::WriteSps(s, o));
    return Decode(bytes).code;
  }
  // Written ahead of the SPS on each SendSps call. A test edits it first when its SPS needs more
  // sub-layers or larger ordering values than the default VPS allows.
  h265w::VpsSyntax vps_;
};

// Builds one SPS that uses nearly all optional parts at once. The values depend on each other:
// block sizes, windows, reference sets and palette counts must stay consistent, or the decoder
// refuses the set and the read-back test stops at its first check. It also needs a decoder created
// with screen content enabled and a VPS with two sub-layers.
h265w::SpsSyntax FullSps() {
  h265w::SpsSyntax s;
  s.sps_seq_parameter_set_id = 1;
  s.sps_max_sub_layers_minus1 = 1;
  s.ptl.sub_layer_level_present_flag[0] = 1;
  s.ptl.sub_layer_level_idc[0] = 90;
  // Width and height must be multiples of the smallest coding block, here 8: 48 is 6 blocks and 40
  // is 5.
  s.pic_width_in_luma_samples = 48;
  s.pic_height_in_luma_samples = 40;
  s.conformance_window_flag = 1;
  // In 4:2:0 one offset unit is two luma samples. Left and right together cut 6 of the 48 columns,
  // top and bottom 14 of the 40 rows; the four values differ so that a swap is noticed.
  s.conf_win_left_offset = 1;
  s.conf_win_right_offset = 2;
  s.conf_win_top_offset = 3;
  s.conf_win_bottom_offset = 4;
  // Gives 16 bits of POC lsb, the most that is accepted; 13 is a case in the refusal table.
  s.log2_max_pic_order_cnt_lsb_minus4 = 12;
  // The sizes 3 and 5 cover the reorder counts 1 and 2 below, and must not exceed the buffer sizes
  // of the VPS.
  s.sps_max_dec_pic_buffering_minus1[0] = 3;
  s.sps_max_dec_pic_buffering_minus1[1] = 5;
  s.sps_max_num_reorder_pics[0] = 1;
  s.sps_max_num_reorder_pics[1] = 2;
  s.sps_max_latency_increase_plus1[0] = 0;
  s.sps_max_latency_increase_plus1[1] = 4;
  s.log2_min_luma_coding_block_size_minus3 = 0;
  s.log2_diff_max_min_luma_coding_block_size = 2;
  s.log2_min_luma_transform_block_size_minus2 = 0;
  // The largest transform is 2 + 3 = 5, a 32x32 block. That equals the CTB size of 3 + 2 = 5, the
  // most the decoder accepts.
  s.log2_diff_max_min_luma_transform_block_size = 3;
  s.max_transform_hierarchy_depth_inter = 4;
  s.max_transform_hierarchy_depth_intra = 2;
  s.scaling_list_enabled_flag = 1;
  s.sps_scaling_list_data_present_flag = 1;
  s.scaling_list = h265w::ExplicitScalingLists(3);
  s.amp_enabled_flag = 1;
  s.sample_adaptive_offset_enabled_flag = 1;
  s.pcm_enabled_flag = 1;
  // Coded minus 1: PCM samples have 7 bits for luma and 6 for chroma, both within the 8-bit sample
  // depth.
  s.pcm_sample_bit_depth_luma_minus1 = 6;
  s.pcm_sample_bit_depth_chroma_minus1 = 5;
  s.log2_min_pcm_luma_coding_block_size_minus3 = 0;
  // PCM blocks run from 8x8 (log2 3) to 32x32 (log2 3 + 2 = 5), the upper limit.
  s.log2_diff_max_min_pcm_luma_coding_block_size = 2;
  s.pcm_loop_filter_disabled_flag = 1;
  h265w::StRpsSyntax predicted;
  predicted.inter_ref_pic_set_prediction_flag = 1;
  // Sign 1 with an absolute value of 0 + 1 makes deltaRps -1, so each picture of set 0 moves one
  // step back in set 1.
  predicted.delta_rps_sign = 1;
  predicted.abs_delta_rps_minus1 = 0;
  predicted.used_by_curr_pic_flag = {1, 0, 1, 1};  // NumDeltaPocs of set 0 is 3
  predicted.use_delta_flag = {1, 1, 1, 1};
  // Order matters: set 1 is predicted from the set before it, so the explicit set has to come
  // first.
  s.st_rps = {h265w::ExplicitRps({-1, -3}, {1, 0}, {2}, {1}), predicted};
  s.long_term_ref_pics_present_flag = 1;
  // 65535 is the largest lsb that fits the 16 bits chosen above; with fewer POC bits it could not
  // be coded.
  s.lt_ref_pic_poc_lsb_sps = {5, 65535, 12};
  s.used_by_curr_pic_lt_sps_flag = {1, 0, 1};
  s.sps_temporal_mvp_enabled_flag = 1;
  s.strong_intra_smoothing_enabled_flag = 0;
  s.vui_parameters_present_flag = 1;
  h265w::VuiSyntax& v = s.vui;
  v.aspect_ratio_info_present_flag = 1;
  // 255 is the standard's code for an explicit sample aspect ratio. With any other value the width
  // and height below would not be in the stream.
  v.aspect_ratio_idc = 255;
  v.sar_width = 40;
  v.sar_height = 33;
  v.overscan_info_present_flag = 1;
  v.overscan_appropriate_flag = 1;
  v.video_signal_type_present_flag = 1;
  v.video_format = 2;
  v.video_full_range_flag = 1;
  v.colour_description_present_flag = 1;
  v.colour_primaries = 9;
  v.transfer_characteristics = 14;
  v.matrix_coeffs = 9;
  v.chroma_loc_info_present_flag = 1;
  v.chroma_sample_loc_type_top_field = 5;
  v.chroma_sample_loc_type_bottom_field = 4;
  v.neutral_chroma_indication_flag = 1;
  v.frame_field_info_present_flag = 1;
  v.default_display_window_flag = 1;
  // The display window cuts (3 + 4) * 2 = 14 columns and (5 + 6) * 2 = 22 rows, which leaves a
  // picture even after the conformance window is taken off.
  v.def_disp_win_left_offset = 3;
  v.def_disp_win_right_offset = 4;
  v.def_disp_win_top_offset = 5;
  v.def_disp_win_bottom_offset = 6;
  v.vui_timing_info_present_flag = 1;
  v.vui_num_units_in_tick = 1;
  v.vui_time_scale = 30;
  v.vui_poc_proportional_to_timing_flag = 1;
  v.vui_num_ticks_poc_diff_one_minus1 = 3;
  v.vui_hrd_parameters_present_flag = 1;
  // The argument is sps_max_sub_layers_minus1, so the HRD has exactly the two sub-layers that the
  // parser reads.
  v.hrd = FullHrd(1);
  v.bitstream_restriction_flag = 1;
  v.tiles_fixed_structure_flag = 1;
  v.motion_vectors_over_pic_boundaries_flag = 0;
  v.restricted_ref_pic_lists_flag = 1;
  v.min_spatial_segmentation_idc = 4095;
  v.max_bytes_per_pic_denom = 16;
  v.max_bits_per_min_cu_denom = 16;
  // The vertical length stops one lower than this: 15 is accepted there and 16 is a refusal case.
  v.log2_max_mv_length_horizontal = 16;
  v.log2_max_mv_length_vertical = 15;
  s.sps_extension_present_flag = 1;
  s.sps_range_extension_flag = 1;
  for (int i = 0; i < 9; ++i) {
    // Sets flags 2, 5 and 8 and leaves the rest 0. A parser that is off by one or two flags would
    // find a 0 where a 1 is expected.
    s.range_flags[i] = (i * 5) % 3 == 1 ? 1 : 0;
  }
  s.sps_multilayer_extension_flag = 1;
  s.inter_view_mv_vert_constraint_flag = 1;
  s.sps_scc_extension_flag = 1;
  s.sps_curr_pic_ref_enabled_flag = 1;
  s.palette_mode_enabled_flag = 1;
  s.palette_max_size = 63;
  // 63 + 65 is 128, exactly the largest predictor size allowed.
  s.delta_palette_max_predictor_size = 65;
  s.sps_palette_predictor_initializers_present_flag = 1;
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i < 128; ++i) {
      // Steps of 7 cut to 8 bits give 128 different values per component, for example 280 becomes
      // 24 at entry 40 of the first. The offset of 50 keeps the components apart, so a wrong index
      // or component is noticed.
      s.palette_initializers[c].push_back(static_cast<uint32_t>((i * 7 + c * 50) & 0xFF));
    }
  }
  s.motion_vector_resolution_control_idc = 2;
  s.intra_boundary_filtering_disabled_flag = 1;
  // A nonzero value here makes the data bits below part of the stream.
  s.sps_extension_4bits = 5;
  s.extension_data_bits = {1, 1, 0, 1};
  return s;
}

// Sends FullSps and compares the record field by field: directly where the name was kept, by a
// worked number where the decoder stores a derived value.
TEST_F(SpsTest, EveryFieldIsReadBack) {
  // The last argument enables screen content. Without it the SCC extension of FullSps would be
  // answered with QZ265D_ERR_SCC_DISABLED.
  CreateWith(64, 64, 1);
  // The VPS is raised to match FullSps: two sub-layers, the same reorder counts and latency, and
  // the same POC timing values that the SPS carries in its VUI.
  vps_.vps_max_sub_layers_minus1 = 1;
  vps_.vps_max_latency_increase_plus1[1] = 4;
  vps_.vps_max_num_reorder_pics[0] = 1;
  vps_.vps_max_num_reorder_pics[1] = 2;
  vps_.vps_timing_info_present_flag = 1;
  vps_.vps_poc_proportional_to_timing_flag = 1;
  vps_.vps_num_ticks_poc_diff_one_minus1 = 3;
  const h265w::SpsSyntax s = FullSps();
  // Fatal on failure, because without a stored SPS the comparisons below would just produce a long
  // list of follow-up errors.
  ASSERT_EQ(SendSps(s), QZ265D_OK) << Callbacks::All();
  const QZ265D_SPS& r = Obj()->spsStore[1];
  ASSERT_EQ(r.valid, 1);
  EXPECT_FIELD(r, s, sps_video_parameter_set_id);
  EXPECT_FIELD(r, s, sps_max_sub_layers_minus1);
  ExpectProfile(r.profile_tier_level, s.ptl, 1);
  EXPECT_FIELD(r, s, sps_seq_parameter_set_id);
  EXPECT_FIELD(r, s, chroma_format_idc);
  EXPECT_FIELD(r, s, pic_width_in_luma_samples);
  EXPECT_FIELD(r, s, pic_height_in_luma_samples);
  EXPECT_FIELD(r, s, conformance_window_flag);
  EXPECT_FIELD(r, s, conf_win_left_offset);
  EXPECT_FIELD(r, s, conf_win_right_offset);
  EXPECT_FIELD(r, s, conf_win_top_offset);
  EXPECT_FIELD(r, s, conf_win_bottom_offset);
  EXPECT_EQ(r.BitDepthY, 8u);
  EXPECT_EQ(r.BitDepthC, 8u);
  // The record holds the full bit count, 12 + 4.
  EXPECT_EQ(r.log2_max_pic_order_cnt_lsb, 16u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(r.temporal_layer[i].sps_max_dec_pic_buffering, s.sps_max_dec_pic_buffering_minus1[i] + 1);
    EXPECT_EQ(r.temporal_layer[i].sps_max_num_reorder_pics, s.sps_max_num_reorder_pics[i]);
    EXPECT_EQ(r.temporal_layer[i].sps_max_latency_increase_plus1, s.sps_max_latency_increase_plus1[i]);
  }
  EXPECT_EQ(r.MinCbLog2SizeY, 3u);
  EXPECT_FIELD(r, s, log2_diff_max_min_luma_coding_block_size);
  // 3 + 2 gives CTBs of 32 samples. A picture of 48x40 needs 1.5 by 1.25 of them, and partial CTBs
  // count as whole ones, hence 2 by 2 below.
  EXPECT_EQ(r.CtbLog2SizeY, 5u);
  EXPECT_EQ(r.PicWidthInCtbsY, 2u);
  EXPECT_EQ(r.PicHeightInCtbsY, 2u);
  EXPECT_EQ(r.Log2MinTrafoSize, 2u);
  EXPECT_EQ(r.MaxTbLog2SizeY, 5u);
  EXPECT_FIELD(r, s, max_transform_hierarchy_depth_inter);
  EXPECT_FIELD(r, s, max_transform_hierarchy_depth_intra);
  EXPECT_FIELD(r, s, scaling_list_enabled_flag);
  EXPECT_FIELD(r, s, sps_scaling_list_data_present_flag);
  for (int sizeId = 0; sizeId < 4; ++sizeId) {
    // The 32x32 size has two matrices, the other sizes six. The 4x4 size has 16 entries, while the
    // larger ones are sent as 64 that are scaled up.
    for (int m = 0; m < (sizeId == 3 ? 2 : 6); ++m) {
      for (int i = 0; i < (sizeId == 0 ? 16 : 64); ++i) {
        // ASSERT stops at the first wrong entry instead of printing hundreds.
        ASSERT_EQ(r.scaling_list.lists[sizeId][m][i], s.scaling_list.lists[sizeId][m][i])
            << "list " << sizeId << "/" << m << " entry " << i;
      }
      // Only 16x16 and 32x32 lists have a separate DC value, so its array starts at size 2. The
      // stream codes it minus 8 and the record holds the real value.
      if (sizeId >= 2) {
        EXPECT_EQ(r.scaling_list.scaling_list_dc_coef[sizeId - 2][m], s.scaling_list.scaling_list_dc_coef_minus8[sizeId - 2][m] + 8);
      }
    }
  }
  EXPECT_FIELD(r, s, amp_enabled_flag);
  EXPECT_FIELD(r, s, sample_adaptive_offset_enabled_flag);
  EXPECT_FIELD(r, s, pcm_enabled_flag);
  EXPECT_EQ(r.PcmBitDepthY, 7u);
  EXPECT_EQ(r.PcmBitDepthC, 6u);
  EXPECT_EQ(r.Log2MinIpcmCbSizeY, 3u);
  EXPECT_FIELD(r, s, log2_diff_max_min_pcm_luma_coding_block_size);
  EXPECT_FIELD(r, s, pcm_loop_filter_disabled_flag);
  EXPECT_EQ(r.num_short_term_ref_pic_sets, 2u);
  const QZ265D_ShortTermRps& set0 = r.st_rps[0];
  EXPECT_EQ(set0.NumNegativePics, 2);
  EXPECT_EQ(set0.DeltaPocS0[0], -1);
  EXPECT_EQ(set0.DeltaPocS0[1], -3);
  EXPECT_EQ(set0.UsedByCurrPicS0[1], 0);
  EXPECT_EQ(set0.NumPositivePics, 1);
  EXPECT_EQ(set0.DeltaPocS1[0], 2);
  // Set 1 predicts from set 0 with deltaRps -1: S0 {-1-1, -1, -3-1} keeps
  // deltaRps itself and the shifted S0 entries, S1 keeps 2-1.
  const QZ265D_ShortTermRps& set1 = r.st_rps[1];
  EXPECT_EQ(set1.valid, 1);
  // Pictures are ordered by distance: deltaRps gives -1, then -1 - 1 = -2 and -3 - 1 = -4. The
  // positive 2 becomes 1 and stays in S1.
  EXPECT_EQ(set1.NumNegativePics, 3);
  EXPECT_EQ(set1.DeltaPocS0[0], -1);
  EXPECT_EQ(set1.DeltaPocS0[1], -2);
  EXPECT_EQ(set1.DeltaPocS0[2], -4);
  EXPECT_EQ(set1.UsedByCurrPicS0[0], 1) << "deltaRps itself takes the last flag";
  // Flags 0 and 1 belong to the S0 pictures of set 0, flag 2 to its S1 picture and flag 3 to
  // deltaRps. The picture at -4 came from -3, so it takes flag 1, which is 0.
  EXPECT_EQ(set1.UsedByCurrPicS0[2], 0);
  EXPECT_EQ(set1.NumPositivePics, 1);
  EXPECT_EQ(set1.DeltaPocS1[0], 1);
  EXPECT_FIELD(r, s, long_term_ref_pics_present_flag);
  EXPECT_EQ(r.num_long_term_ref_pics_sps, 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(r.lt_ref_pic_poc_lsb_sps[i], s.lt_ref_pic_poc_lsb_sps[i]);
    EXPECT_EQ(r.used_by_curr_pic_lt_sps_flag[i], s.used_by_curr_pic_lt_sps_flag[i]);
  }
  EXPECT_FIELD(r, s, sps_temporal_mvp_enabled_flag);
  EXPECT_FIELD(r, s, strong_intra_smoothing_enabled_flag);
  EXPECT_FIELD(r, s, vui_parameters_present_flag);
  const QZ265D_Vui& rv = r.vui;
  const h265w::VuiSyntax& v = s.vui;
  EXPECT_FIELD(rv, v, aspect_ratio_info_present_flag);
  EXPECT_FIELD(rv, v, aspect_ratio_idc);
  EXPECT_FIELD(rv, v, sar_width);
  EXPECT_FIELD(rv, v, sar_height);
  EXPECT_FIELD(rv, v, overscan_info_present_flag);
  EXPECT_FIELD(rv, v, overscan_appropriate_flag);
  EXPECT_FIELD(rv, v, video_signal_type_present_flag);
  EXPECT_FIELD(rv, v, video_format);
  EXPECT_FIELD(rv, v, video_full_range_flag);
  EXPECT_FIELD(rv, v, colour_description_present_flag);
  EXPECT_FIELD(rv, v, colour_primaries);
  EXPECT_FIELD(rv, v, transfer_characteristics);
  EXPECT_FIELD(rv, v, matrix_coeffs);
  EXPECT_FIELD(rv, v, chroma_loc_info_present_flag);
  EXPECT_FIELD(rv, v, chroma_sample_loc_type_top_field);
  EXPECT_FIELD(rv, v, chroma_sample_loc_type_bottom_field);
  EXPECT_FIELD(rv, v, neutral_chroma_indication_flag);
  EXPECT_FIELD(rv, v, field_seq_flag);
  EXPECT_FIELD(rv, v, frame_field_info_present_flag);
  EXPECT_FIELD(rv, v, default_display_window_flag);
  EXPECT_FIELD(rv, v, def_disp_win_left_offset);
  EXPECT_FIELD(rv, v, def_disp_win_right_offset);
  EXPECT_FIELD(rv, v, def_disp_win_top_offset);
  EXPECT_FIELD(rv, v, def_disp_win_bottom_offset);
  EXPECT_FIELD(rv, v, vui_timing_info_present_flag);
  EXPECT_FIELD(rv, v, vui_num_units_in_tick);
  EXPECT_FIELD(rv, v, vui_time_scale);
  EXPECT_FIELD(rv, v, vui_poc_proportional_to_timing_flag);
  EXPECT_FIELD(rv, v, vui_num_ticks_poc_diff_one_minus1);
  EXPECT_FIELD(rv, v, vui_hrd_parameters_present_flag);
  ExpectHrd(rv.hrd, v.hrd, 1);
  EXPECT_FIELD(rv, v, bitstream_restriction_flag);
  EXPECT_FIELD(rv, v, tiles_fixed_structure_flag);
  EXPECT_FIELD(rv, v, motion_vectors_over_pic_boundaries_flag);
  EXPECT_FIELD(rv, v, restricted_ref_pic_lists_flag);
  EXPECT_FIELD(rv, v, min_spatial_segmentation_idc);
  EXPECT_FIELD(rv, v, max_bytes_per_pic_denom);
  EXPECT_FIELD(rv, v, max_bits_per_min_cu_denom);
  EXPECT_FIELD(rv, v, log2_max_mv_length_horizontal);
  EXPECT_FIELD(rv, v, log2_max_mv_length_vertical);
  EXPECT_FIELD(r, s, sps_extension_present_flag);
  EXPECT_FIELD(r, s, sps_range_extension_flag);
  EXPECT_FIELD(r, s, sps_multilayer_extension_flag);
  // FullSps leaves this flag clear. With it set, parsing would end after the flags and the SCC
  // part would not be read, as ExtensionFlagsWithoutTheirSyntax shows.
  EXPECT_FIELD(r, s, sps_3d_extension_flag);
  EXPECT_FIELD(r, s, sps_scc_extension_flag);
  EXPECT_FIELD(r, s, sps_extension_4bits);
  // The writer keeps these flags as an array in stream order, while the record names each one.
  // Collecting them in the same order lets one loop compare them; a new entry must keep its place.
  const uint32_t range[9] = {r.transform_skip_rotation_enabled_flag, r.transform_skip_context_enabled_flag,
                             r.implicit_rdpcm_enabled_flag,          r.explicit_rdpcm_enabled_flag,
                             r.extended_precision_processing_flag,   r.intra_smoothing_disabled_flag,
                             r.high_precision_offsets_enabled_flag,  r.persistent_rice_adaptation_enabled_flag,
                             r.cabac_bypass_alignment_enabled_flag};
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(range[i], s.range_flags[i]) << "range extension flag " << i;
  }
  EXPECT_FIELD(r, s, inter_view_mv_vert_constraint_flag);
  EXPECT_FIELD(r, s, sps_curr_pic_ref_enabled_flag);
  EXPECT_FIELD(r, s, palette_mode_enabled_flag);
  EXPECT_FIELD(r, s, palette_max_size);
  EXPECT_FIELD(r, s, delta_palette_max_predictor_size);
  EXPECT_FIELD(r, s, sps_palette_predictor_initializers_present_flag);
  // 128 initializers were sent, and this count is stored as coded, minus 1.
  EXPECT_EQ(r.sps_num_palette_predictor_initializers_minus1, 127u);
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i < 128; ++i) {
      ASSERT_EQ(static_cast<uint32_t>(r.sps_palette_predictor_initializer[c][i]), s.palette_initializers[c][static_cast<size_t>(i)]);
    }
  }
  EXPECT_FIELD(r, s, motion_vector_resolution_control_idc);
  EXPECT_FIELD(r, s, intra_boundary_filtering_disabled_flag);
}

// Checks what the record holds when optional syntax is left out: ordering values copied from the
// top sub-layer, default scaling lists and the defaults of an absent VUI.
TEST_F(SpsTest, DefaultsStandForAbsentSyntax) {
  CreateWith();
  h265w::SpsSyntax s;
  s.sps_max_sub_layers_minus1 = 2;
  vps_.vps_max_sub_layers_minus1 = 2;
  // The VPS has to allow the one reordered picture that the SPS asks for in its top sub-layer.
  vps_.vps_max_num_reorder_pics[2] = 1;
  s.sps_sub_layer_ordering_info_present_flag = 0;
  s.sps_max_dec_pic_buffering_minus1[2] = 3;
  s.sps_max_num_reorder_pics[2] = 1;
  s.scaling_list_enabled_flag = 1;  // without data: the default lists
  ASSERT_EQ(SendSps(s), QZ265D_OK) << Callbacks::All();
  const QZ265D_SPS& r = Obj()->spsStore[0];
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(r.temporal_layer[i].sps_max_dec_pic_buffering, 4u) << "sub-layer " << i;
    EXPECT_EQ(r.temporal_layer[i].sps_max_num_reorder_pics, 1u) << "sub-layer " << i;
  }
  // Samples both kinds of default. For 8x8 and 16x16, matrices 0 to 2 are intra and 3 to 5 inter;
  // at 32x32 matrix 0 is intra and 1 is inter.
  for (int i = 0; i < 64; ++i) {
    ASSERT_EQ(r.scaling_list.lists[1][0][i], kQz265dDefaultScalingIntra[i]) << i;
    ASSERT_EQ(r.scaling_list.lists[2][4][i], kQz265dDefaultScalingInter[i]) << i;
    ASSERT_EQ(r.scaling_list.lists[3][0][i], kQz265dDefaultScalingIntra[i]) << i;
    ASSERT_EQ(r.scaling_list.lists[3][1][i], kQz265dDefaultScalingInter[i]) << i;
  }
  // The 4x4 defaults are flat, so any entry is 16, and so is the default DC value.
  EXPECT_EQ(r.scaling_list.lists[0][3][7], 16);
  EXPECT_EQ(r.scaling_list.scaling_list_dc_coef[1][1], 16);
  EXPECT_EQ(r.vui.video_format, 5u);
  EXPECT_EQ(r.vui.log2_max_mv_length_horizontal, 15u);
  EXPECT_EQ(r.vui.vui_num_units_in_tick, 1001u);
}

// Bad colour description values do not refuse the SPS. The decoder stores the standard's
// "unspecified" codes in their place: 5 for the video format and 2 for primaries, transfer and
// matrix.
TEST_F(SpsTest, OutOfRangeVuiValuesAreStoredAsTheirDefaults) {
  CreateWith();
  h265w::SpsSyntax s;
  s.vui_parameters_present_flag = 1;
  s.vui.video_signal_type_present_flag = 1;
  s.vui.video_format = 7;
  s.vui.video_full_range_flag = 1;
  s.vui.colour_description_present_flag = 1;
  s.vui.colour_primaries = 22;
  s.vui.transfer_characteristics = 0;
  s.vui.matrix_coeffs = 3;
  ASSERT_EQ(SendSps(s), QZ265D_OK) << Callbacks::All();
  const QZ265D_Vui& v = Obj()->spsStore[0].vui;
  EXPECT_EQ(v.video_format, 5u);
  EXPECT_EQ(v.colour_primaries, 2u);
  EXPECT_EQ(v.transfer_characteristics, 2u);
  EXPECT_EQ(v.matrix_coeffs, 2u) << "matrix 3 with full range";
}

// Same layout as VpsRefusal with an error code added, since not all SPS refusals answer alike.
struct SpsRefusal {
  const char* name;
  std::function<void(h265w::SpsSyntax&)> change;
  const char* message;
  // Rows that name no code expect the general SPS error; the screen content row overrides it.
  uint32_t code = QZ265D_ERR_SPS;
};

TEST_F(SpsTest, RefusalsAnswerTheirCodeAndMessage) {
  CreateWith();
  // Rows start from the default SPS and change as little as needed to reach one check, often to
  // the first value past a limit. In the screen content row the literal is split after the hex
  // escape, because the "b" of "but" is a hex digit and would be taken into it.
  const std::vector<SpsRefusal> cases = {
      {"luma depth 9 (both depths read)", [](h265w::SpsSyntax& s) { s.bit_depth_luma_minus8 = 1; s.bit_depth_chroma_minus8 = 1; },
       "The value of bit_depth_luma is 9, should be equal to 8!"},
      {"chroma depth 10", [](h265w::SpsSyntax& s) { s.bit_depth_chroma_minus8 = 2; },
       "The value of bit_depth_chroma is 10, should be equal to 8!"},
      {"4:2:2", [](h265w::SpsSyntax& s) { s.chroma_format_idc = 2; },
       "The value of chroma_format_idc is 2, should be equal to 1!"},
      {"width 0", [](h265w::SpsSyntax& s) { s.pic_width_in_luma_samples = 0; },
       "pic_width_in_luma_samples is 0, should be within(0-64]!"},
      {"height 72", [](h265w::SpsSyntax& s) { s.pic_height_in_luma_samples = 72; },
       "pic_height_in_luma_samples is 72, should be within(0-64]!"},
      {"width not a multiple of MinCb", [](h265w::SpsSyntax& s) { s.pic_width_in_luma_samples = 60; },
       "shall be an integer multiple of MinCbSizeY!"},
      {"left offset half the width",
       [](h265w::SpsSyntax& s) { s.conformance_window_flag = 1; s.conf_win_left_offset = 32; },
       "conf_win_left_offset or conf_win_right_offset is error!"},
      {"left + right half the width",
       [](h265w::SpsSyntax& s) { s.conformance_window_flag = 1; s.conf_win_left_offset = 16; s.conf_win_right_offset = 16; },
       "conf_win_left_offset and conf_win_right_offset is error!"},
      {"POC lsb 17 bits", [](h265w::SpsSyntax& s) { s.log2_max_pic_order_cnt_lsb_minus4 = 13; },
       "log2_max_pic_order_cnt_lsb is 17, should be less than 17!"},
      {"dpb above the VPS", [](h265w::SpsSyntax& s) { s.sps_max_dec_pic_buffering_minus1[0] = 6; },
       "should not be bigger than vps_max_dec_pic_buffering!"},
      {"reorder above dpb", [](h265w::SpsSyntax& s) { s.sps_max_num_reorder_pics[0] = 5; },
       "sps_max_num_reorder_pics is 5, should be less than 17!"},
      {"min CB 64", [](h265w::SpsSyntax& s) { s.log2_min_luma_coding_block_size_minus3 = 4; },
       "log2_min_coding_block_size is 7, should be in the range of 3~6!"},
      {"CTB 128", [](h265w::SpsSyntax& s) { s.log2_diff_max_min_luma_coding_block_size = 4; },
       "log2_ctb_size is 7, it should be less than 7!"},
      {"CTB 8", [](h265w::SpsSyntax& s) { s.log2_diff_max_min_luma_coding_block_size = 0; s.log2_diff_max_min_luma_transform_block_size = 0; },
       "log2_ctb_size is 3, it should be in the range of 4~6!"},
      {"min TB not below min CB", [](h265w::SpsSyntax& s) { s.log2_min_luma_transform_block_size_minus2 = 1; },
       "log2_min_transform_block_size should less than log2_min_coding_block_size!"},
      {"max TB above CTB", [](h265w::SpsSyntax& s) { s.log2_diff_max_min_luma_transform_block_size = 3; },
       "the value of iLog2MaxTrafoSize is error!"},
      {"inter depth 5", [](h265w::SpsSyntax& s) { s.max_transform_hierarchy_depth_inter = 5; },
       "max_transform_hierarchy_depth_inter is 5,it should be less than 5 !"},
      {"PCM depth above 8", [](h265w::SpsSyntax& s) { s.pcm_enabled_flag = 1; s.pcm_sample_bit_depth_luma_minus1 = 8; },
       "the value of pcm_bit_depth_luma is error !"},
      {"PCM blocks beyond 32",
       [](h265w::SpsSyntax& s) {
         // Raises the CTB to 3 + 3 = 6, or 64. PCM blocks of 4 + 2 = 6 then still fit the CTB, so
         // the separate limit of 32 is what refuses them.
         s.log2_diff_max_min_luma_coding_block_size = 3;
         s.pcm_enabled_flag = 1;
         s.log2_min_pcm_luma_coding_block_size_minus3 = 1;
         s.log2_diff_max_min_pcm_luma_coding_block_size = 2;
       },
       "log2_diff_max_min_pcm_luma_coding_block_size is error !"},
      {"65 short-term sets", [](h265w::SpsSyntax& s) { s.st_rps.assign(65, h265w::ExplicitRps({-1}, {1})); },
       "num_short_term_ref_pic_sets is 65,it should be less than 65 !"},
      {"33 long-term pictures",
       [](h265w::SpsSyntax& s) { s.long_term_ref_pics_present_flag = 1; s.lt_ref_pic_poc_lsb_sps.assign(33, 1); },
       "num_long_term_ref_pics_sps is 33,it should be in the range of 0~32 !"},
      {"chroma location type 6",
       [](h265w::SpsSyntax& s) { s.vui_parameters_present_flag = 1; s.vui.chroma_loc_info_present_flag = 1; s.vui.chroma_sample_loc_type_top_field = 6; },
       "the value of chroma_sample_loc_type_top_field is error !"},
      {"field sequence on a frame-only stream",
       [](h265w::SpsSyntax& s) { s.vui_parameters_present_flag = 1; s.vui.field_seq_flag = 1; s.vui.frame_field_info_present_flag = 1; },
       "the value of field_seq_flag is error !"},
      {"default display window half the width",
       [](h265w::SpsSyntax& s) { s.vui_parameters_present_flag = 1; s.vui.default_display_window_flag = 1; s.vui.def_disp_win_left_offset = 16; s.vui.def_disp_win_right_offset = 16; },
       "default display window is error"},
      {"zero tick",
       [](h265w::SpsSyntax& s) { s.vui_parameters_present_flag = 1; s.vui.vui_timing_info_present_flag = 1; s.vui.vui_num_units_in_tick = 0; },
       "the value of vui_num_units_in_tick is error !"},
      {"restriction above its bound",
       [](h265w::SpsSyntax& s) { s.vui_parameters_present_flag = 1; s.vui.bitstream_restriction_flag = 1; s.vui.log2_max_mv_length_vertical = 16; },
       "the value of VUIparams_array[idx].VUIparam is 16,it should be less than 15!"},
      {"scaling list predicted from a later matrix",
       [](h265w::SpsSyntax& s) {
         s.scaling_list_enabled_flag = 1;
         s.sps_scaling_list_data_present_flag = 1;
         // The delta counts back from the current matrix: matrix 1 minus 2 would point before
         // matrix 0.
         s.scaling_list.scaling_list_pred_matrix_id_delta[0][1] = 2;
       },
       "scaling_list_pred_matrix_id_delta should be in the range of 0~iMatrixId !"},
      {"scaling list DC 0",
       [](h265w::SpsSyntax& s) {
         s.scaling_list_enabled_flag = 1;
         s.sps_scaling_list_data_present_flag = 1;
         s.scaling_list = h265w::ExplicitScalingLists(1);
         // The DC value is coded minus 8, so -8 means 0, just below the range of 1 to 255.
         // Explicit lists are needed, as a predicted list carries no DC value of its own.
         s.scaling_list.scaling_list_dc_coef_minus8[0][0] = -8;
       },
       "scaling_list_dc_coef should be in the range of 1~255 !"},
      {"screen content without bSccEnable",
       [](h265w::SpsSyntax& s) { s.sps_extension_present_flag = 1; s.sps_scc_extension_flag = 1; s.palette_mode_enabled_flag = 1; },
       "the bit sream is scc stream\xA3\xAC" "but the scc switch is not enabled.", QZ265D_ERR_SCC_DISABLED},
      {"missing VPS", [](h265w::SpsSyntax& s) { s.sps_video_parameter_set_id = 1; },
       "The ID of VPS that current SPS refered is 1, which is not exist!"},
  };
  for (const SpsRefusal& c : cases) {
    Callbacks::Reset();
    // Puts a valid SPS under id 0 before the spoiled one, so the check at the end of the loop
    // shows a record being invalidated and not one that was empty all along.
    ASSERT_EQ(SendSps(h265w::SpsSyntax{}), QZ265D_OK) << c.name;
    h265w::SpsSyntax s;
    c.change(s);
    EXPECT_EQ(SendSps(s), c.code) << c.name;
    EXPECT_TRUE(Callbacks::Logged(c.message, 0)) << c.name << ":\n" << Callbacks::All();
    if (c.code == QZ265D_ERR_SCC_DISABLED) {
      // The one message without a line feed.
      EXPECT_TRUE(Callbacks::Logged("switch is not enabled.", 0));
    }
    // The missing-VPS row spoils the reference and not the SPS content; nothing is asserted about
    // the stored record in that case.
    if (std::string(c.name) != "missing VPS") {
      EXPECT_EQ(Obj()->spsStore[0].valid, 0) << c.name << ": the id keeps no valid SPS";
    }
  }
}

// Tests the limits on palette sizes in turn: the palette itself, the predictor delta, their sum
// and the number of initializers. Screen content is enabled, otherwise the answer would be the
// error for a disabled feature.
TEST_F(SpsTest, PaletteSizesAreBounded) {
  CreateWith(64, 64, 1);
  struct Case {
    uint32_t maxSize, delta, initializers;
    const char* message;
  };
  // The third row passes both single limits but sums to 64 + 65 = 129, one more than FullSps sends
  // successfully. In the last row the sum is 4 + 4 = 8, so nine initializers are one too many.
  const Case cases[] = {
      {65, 0, 0, "palette_max_size is 65,should not be bigger than 64 !"},
      {64, 129, 0, "delta_palette_max_predictor_size is 129,should not be bigger than 128 !"},
      {64, 65, 0, "PaletteMaxPredictorSize is 129,should not be bigger than 128 !"},
      {4, 4, 9, "sps_num_palette_predictor_initializer_minus1 + 1 is 9,should not be larger than PaletteMaxPredictorSize 8 !"},
  };
  for (const Case& c : cases) {
    Callbacks::Reset();
    h265w::SpsSyntax s;
    s.sps_extension_present_flag = 1;
    s.sps_scc_extension_flag = 1;
    s.palette_mode_enabled_flag = 1;
    s.palette_max_size = c.maxSize;
    s.delta_palette_max_predictor_size = c.delta;
    // The count is coded minus 1, so "none" can be expressed only by leaving the flag off.
    if (c.initializers > 0) {
      s.sps_palette_predictor_initializers_present_flag = 1;
      for (auto& comp : s.palette_initializers) {
        comp.assign(c.initializers, 1);
      }
    }
    EXPECT_EQ(SendSps(s), QZ265D_ERR_SPS) << c.message;
    EXPECT_TRUE(Callbacks::Logged(c.message, 0)) << Callbacks::All();
  }
}

TEST_F(SpsTest, PictureSizeLimitsDependOnScreenContentCoding) {
  // A landscape sequence on a decoder made for portrait pictures.
  h265w::SpsSyntax s;
  s.pic_width_in_luma_samples = 1920;
  s.pic_height_in_luma_samples = 1080;
  // CTBs of 3 + 3 = 6, or 64 samples. Width and height are both multiples of the 8-sample smallest
  // block: 1080 is 135 of them.
  s.log2_diff_max_min_luma_coding_block_size = 3;
  s.conformance_window_flag = 0;
  // Width 1920 exceeds the 1088 the decoder was made for, yet passes: without screen content the
  // larger maximum limits both dimensions.
  CreateWith(1088, 1920, 0);
  EXPECT_EQ(SendSps(s), QZ265D_OK) << "without screen content both limits are 1920";
  // The screen content setting is given at creation, so the second half needs a new decoder.
  IQZ265D_Delete(handle_);
  handle_ = nullptr;
  Callbacks::Reset();
  CreateWith(1088, 1920, 1);
  EXPECT_EQ(SendSps(s), QZ265D_ERR_SPS);
  EXPECT_TRUE(Callbacks::Logged("pic_width_in_luma_samples is 1920, should be within(0-1088]!", 0));
  // Turned upright, the picture fits: 1080 is within 1088 and 1920 within 1920.
  s.pic_width_in_luma_samples = 1080;
  s.pic_height_in_luma_samples = 1920;
  EXPECT_EQ(SendSps(s), QZ265D_OK) << "each dimension against its own rounded maximum";
}

// Covers two forms of SPS that end early: one with the 3D extension flag, which is accepted and
// recorded, and one in the multilayer form, which is refused.
TEST_F(SpsTest, ExtensionFlagsWithoutTheirSyntax) {
  CreateWith();
  h265w::SpsSyntax s;
  s.sps_extension_present_flag = 1;
  s.sps_3d_extension_flag = 1;  // not parsed: the SPS ends after the flags
  EXPECT_EQ(SendSps(s), QZ265D_OK) << Callbacks::All();
  EXPECT_EQ(Obj()->spsStore[0].sps_3d_extension_flag, 1u);
  h265w::NalOptions layer1;
  // The value 7 below selects the multilayer form only in a NAL unit whose layer id is not 0.
  layer1.layerId = 1;
  // Starts from a fresh SPS so that the 3D flag does not carry over into the second case.
  s = h265w::SpsSyntax{};
  s.sps_max_sub_layers_minus1 = 7;  // the multilayer form: picture size 0
  EXPECT_EQ(SendSps(s, layer1), QZ265D_ERR_SPS);
  EXPECT_TRUE(Callbacks::Logged("The value of pic_width_in_ctbs is 0, should be bigger than 0 !", 0));
}

// Replaces an SPS in the middle of a picture and follows the effects: the record changes, the open
// picture is dropped, and its remaining slice is refused.
TEST_F(SpsTest, ANewSpsReplacesTheRecordAndDropsAPictureThatUsesIt) {
  CreateWith();
  StreamSetup st;
  ASSERT_EQ(Decode(st.ParameterSets()).code, QZ265D_OK);
  // Start a picture of two slice segments and send a new SPS between them.
  qz265d_test::FakeSliceData::CtusPerSlice() = 8;
  h265w::SliceSyntax first;
  ASSERT_EQ(Decode(st.Slice(first)).code, QZ265D_OK);
  ASSERT_EQ(Obj()->picInProgress, 1);
  h265w::SpsSyntax changed = st.sps;
  // The narrower picture makes the new SPS differ from the one that the open picture and PPS 0
  // were set up with.
  changed.pic_width_in_luma_samples = 32;
  // Sent without a VPS, because the one from ParameterSets is still stored.
  ASSERT_EQ(Decode(h265w::WriteSps(changed)).code, QZ265D_OK);
  EXPECT_EQ(Obj()->spsStore[0].pic_width_in_luma_samples, 32u) << "the record is replaced at once";
  EXPECT_EQ(Obj()->curPic, nullptr) << "the picture that used the old record is dropped";
  EXPECT_TRUE(Callbacks::Logged("SPS 0 is replaced while a picture uses it, the picture is dropped!", 1));
  h265w::SliceSyntax second;
  second.first_slice_segment_in_pic_flag = 0;
  // Continues where the first slice stopped: CTUs 0 to 7 are done, so this segment starts at 8.
  second.slice_segment_address = 8;
  // PPS 0 was not sent again after the width changed, so its tile maps still describe the old
  // picture size and the slice header is refused.
  EXPECT_EQ(Decode(st.Slice(second)).code, QZ265D_ERR_SLICE_HEADER)
      << "the rest of the dropped picture finds its PPS stale";
  EXPECT_TRUE(Callbacks::Logged("the tile maps of PPS 0 do not fit the picture size of SPS 0", 0));
}

}  // namespace
