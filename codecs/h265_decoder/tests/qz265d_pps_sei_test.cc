// Picture parameter sets and SEI: every PPS field comes back, the tile maps
// and dequantisation tables are derived as H.265 gives them, refusals
// answer their code and message, and SEI data reaches the picture that
// starts after it.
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

// Works only where the writer's syntax and the decoder's record use the same field name, and
// prints that name on failure. Values the decoder stores in another form, such as counts without
// the minus1, are compared by hand.
#define EXPECT_FIELD(record, syntax, field) EXPECT_EQ((record).field, (syntax).field) << #field

// `setup_` is the writer's side and Pps() the decoder's side of each check: a test changes syntax,
// sends it through Decode and then looks into the decoder's own PPS store.
class PpsTest : public DecoderTest {
 protected:
  // The default difference of 1 gives 16x16 CTBs, so a 64x64 picture is 4x4 CTBs; a difference of
  // 3 gives 64x64 CTBs. The VPS and SPS go out here because a PPS is refused when the SPS it names
  // does not exist.
  void CreateFor(uint32_t width, uint32_t height, uint32_t ctbLog2Diff = 1) {
    IQZ265D_InitParam p = DefaultParam();
    p.iMaxWidth = static_cast<int32_t>(width);
    p.iMaxHeight = static_cast<int32_t>(height);
    // In a helper, a failing ASSERT returns from the helper only; the calling test is marked as
    // failed but continues.
    ASSERT_EQ(Create(p), QZ265D_OK);
    setup_.sps.pic_width_in_luma_samples = width;
    setup_.sps.pic_height_in_luma_samples = height;
    setup_.sps.log2_diff_max_min_luma_coding_block_size = ctbLog2Diff;
    std::vector<uint8_t> bytes = h265w::WriteVps(setup_.vps);
    h265w::Append(bytes, h265w::WriteSps(setup_.sps));
    ASSERT_EQ(Decode(bytes).code, QZ265D_OK) << Callbacks::All();
  }
  // Returns just the code; what the decoder logged on the way is read through Callbacks.
  uint32_t SendPps(const h265w::PpsSyntax& p) { return Decode(h265w::WritePps(p)).code; }
  // This refers to the decoder's live record and is not a copy, so sending the same id again
  // changes what it shows.
  const QZ265D_PPS& Pps(uint32_t id = 0) { return Obj()->ppsStore[id]; }
  // Kept after CreateFor so that a test can alter a single SPS field and send the SPS again.
  StreamSetup setup_;
};

TEST_F(PpsTest, EveryFieldIsReadBack) {
  CreateFor(64, 64);
  // A PPS may carry scaling lists only when its SPS enables scaling, so the SPS is sent a second
  // time with the flag set.
  setup_.sps.scaling_list_enabled_flag = 1;
  ASSERT_EQ(Decode(h265w::WriteSps(setup_.sps)).code, QZ265D_OK);
  h265w::PpsSyntax p;
  // The highest id this decoder takes; id 4 is among the refusals below. A non-zero id also shows
  // that the record lands in its own slot.
  p.pps_pic_parameter_set_id = 3;
  p.dependent_slice_segments_enabled_flag = 1;
  p.output_flag_present_flag = 1;
  p.num_extra_slice_header_bits = 5;
  p.sign_data_hiding_enabled_flag = 1;
  p.cabac_init_present_flag = 1;
  // 14 is the largest value accepted, meaning 15 references.
  p.num_ref_idx_l0_default_active_minus1 = 14;
  p.num_ref_idx_l1_default_active_minus1 = 3;
  // The lower end of the range -26 to 25.
  p.init_qp_minus26 = -26;
  p.constrained_intra_pred_flag = 1;
  p.transform_skip_enabled_flag = 1;
  p.cu_qp_delta_enabled_flag = 1;
  // The limit for this SPS: the depth may not exceed the difference of 1 between the CTB and the
  // smallest coding block.
  p.diff_cu_qp_delta_depth = 1;
  // Both ends of the chroma offset range, -12 and 12, are covered by the two components.
  p.pps_cb_qp_offset = -12;
  p.pps_cr_qp_offset = 12;
  p.pps_slice_chroma_qp_offsets_present_flag = 1;
  p.weighted_pred_flag = 1;
  p.weighted_bipred_flag = 1;
  p.transquant_bypass_enabled_flag = 1;
  p.tiles_enabled_flag = 1;
  p.num_tile_columns_minus1 = 1;
  p.num_tile_rows_minus1 = 1;
  p.uniform_spacing_flag = 0;
  // Only the first width and height are sent: 0 + 1 = 1 CTB column and 2 + 1 = 3 CTB rows. The
  // last tile takes the rest of the four, 3 columns and 1 row.
  p.column_width_minus1 = {0};
  p.row_height_minus1 = {2};
  p.loop_filter_across_tiles_enabled_flag = 0;
  p.pps_loop_filter_across_slices_enabled_flag = 1;
  p.deblocking_filter_control_present_flag = 1;
  p.deblocking_filter_override_enabled_flag = 1;
  // Sent halved and stored doubled, so -6 and 6 have to come back as -12 and 12, the ends of the
  // allowed range.
  p.pps_beta_offset_div2 = -6;
  p.pps_tc_offset_div2 = 6;
  p.pps_scaling_list_data_present_flag = 1;
  p.scaling_list = h265w::ExplicitScalingLists(8);
  p.lists_modification_present_flag = 1;
  // 2 + 2 = 4 equals the log2 size of the 16x16 CTB, the largest merge level accepted here.
  p.log2_parallel_merge_level_minus2 = 2;
  p.slice_segment_header_extension_present_flag = 1;
  p.pps_extension_present_flag = 1;
  p.pps_range_extension_flag = 1;
  p.log2_max_transform_skip_block_size_minus2 = 3;
  p.cross_component_prediction_enabled_flag = 1;
  p.chroma_qp_offset_list_enabled_flag = 1;
  p.diff_cu_chroma_qp_offset_depth = 1;
  // Three entries per list, including both limits. The syntax sends the length minus 1, so 2 is
  // expected back.
  p.cb_qp_offset_list = {-12, 3, 12};
  p.cr_qp_offset_list = {5, -5, 0};
  p.log2_sao_offset_scale_luma = 2;
  p.log2_sao_offset_scale_chroma = 1;
  p.pps_multilayer_extension_flag = 1;
  p.poc_reset_info_present_flag = 1;
  p.pps_infer_scaling_list_flag = 1;
  p.pps_scaling_list_ref_layer_id = 33;
  p.num_ref_loc_offsets = 2;
  p.ref_loc_offset_layer_id = 7;
  p.scaled_ref_layer_offset_present_flag = 1;
  p.scaled_ref_layer_offset[0] = -3;
  p.scaled_ref_layer_offset[3] = 9;
  p.ref_region_offset_present_flag = 1;
  p.ref_region_offset[1] = 4;
  p.resample_phase_set_present_flag = 1;
  p.resample_phase[2] = 10;
  p.pps_scc_extension_flag = 1;
  p.pps_curr_pic_ref_enabled_flag = 1;
  p.residual_adaptive_colour_transform_enabled_flag = 1;
  p.pps_slice_act_qp_offsets_present_flag = 1;
  p.pps_act_y_qp_offset_plus5 = -7;
  p.pps_act_cb_qp_offset_plus5 = 6;
  p.pps_act_cr_qp_offset_plus3 = 2;
  p.pps_palette_predictor_initializers_present_flag = 1;
  p.luma_bit_depth_entry_minus8 = 0;
  p.chroma_bit_depth_entry_minus8 = 0;
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i < 128; ++i) {
      // The value changes with the index and with the component, so swapped components or entries
      // off by one would show. The mask keeps it in 8 bits: entry 0 is 255 for component 0 and 256
      // & 255 = 0 for component 1, and entry 86 of component 0 is -3, which becomes 253.
      p.palette_initializers[c].push_back(static_cast<uint32_t>((255 - i * 3 + c) & 0xFF));
    }
  }
  p.pps_extension_4bits = 1;
  // Extension data bits follow the known extensions; the decoder has to accept the PPS with them
  // at its end.
  p.extension_data_bits = {0, 1, 1};
  ASSERT_EQ(SendPps(p), QZ265D_OK) << Callbacks::All();
  const QZ265D_PPS& r = Pps(3);
  // The comparisons below mean nothing without a stored record, so the test stops here if there is
  // none.
  ASSERT_EQ(r.valid, 1);
  EXPECT_FIELD(r, p, pps_pic_parameter_set_id);
  EXPECT_FIELD(r, p, pps_seq_parameter_set_id);
  EXPECT_FIELD(r, p, dependent_slice_segments_enabled_flag);
  EXPECT_FIELD(r, p, output_flag_present_flag);
  EXPECT_FIELD(r, p, num_extra_slice_header_bits);
  EXPECT_FIELD(r, p, sign_data_hiding_enabled_flag);
  EXPECT_FIELD(r, p, cabac_init_present_flag);
  EXPECT_FIELD(r, p, num_ref_idx_l0_default_active_minus1);
  EXPECT_FIELD(r, p, num_ref_idx_l1_default_active_minus1);
  EXPECT_FIELD(r, p, init_qp_minus26);
  EXPECT_FIELD(r, p, constrained_intra_pred_flag);
  EXPECT_FIELD(r, p, transform_skip_enabled_flag);
  EXPECT_FIELD(r, p, cu_qp_delta_enabled_flag);
  EXPECT_FIELD(r, p, diff_cu_qp_delta_depth);
  EXPECT_FIELD(r, p, pps_cb_qp_offset);
  EXPECT_FIELD(r, p, pps_cr_qp_offset);
  EXPECT_FIELD(r, p, pps_slice_chroma_qp_offsets_present_flag);
  EXPECT_FIELD(r, p, weighted_pred_flag);
  EXPECT_FIELD(r, p, weighted_bipred_flag);
  EXPECT_FIELD(r, p, transquant_bypass_enabled_flag);
  EXPECT_FIELD(r, p, tiles_enabled_flag);
  // The decoder keeps the tile counts themselves: 1 + 1 = 2.
  EXPECT_EQ(r.num_tile_columns, 2u);
  EXPECT_EQ(r.num_tile_rows, 2u);
  EXPECT_FIELD(r, p, uniform_spacing_flag);
  EXPECT_FIELD(r, p, loop_filter_across_tiles_enabled_flag);
  EXPECT_FIELD(r, p, pps_loop_filter_across_slices_enabled_flag);
  EXPECT_FIELD(r, p, deblocking_filter_control_present_flag);
  EXPECT_FIELD(r, p, deblocking_filter_override_enabled_flag);
  EXPECT_FIELD(r, p, pps_deblocking_filter_disabled_flag);
  // Twice the transmitted -6, since the record holds the offset and not its half.
  EXPECT_EQ(r.pps_beta_offset, -12);
  EXPECT_EQ(r.pps_tc_offset, 12);
  EXPECT_FIELD(r, p, pps_scaling_list_data_present_flag);
  // The last coefficient of the last 16x16 list. An entry lost or read twice earlier in the lists
  // would shift it.
  EXPECT_EQ(r.scaling_list.lists[2][5][63], p.scaling_list.lists[2][5][63]);
  EXPECT_FIELD(r, p, lists_modification_present_flag);
  // Stored as the log2 level itself, 2 + 2 = 4.
  EXPECT_EQ(r.Log2ParMrgLevel, 4u);
  EXPECT_FIELD(r, p, slice_segment_header_extension_present_flag);
  // This flag draws a message at level 1 and the PPS is still accepted; the refusals further down
  // expect their messages at level 0.
  EXPECT_TRUE(Callbacks::Logged("slice_segment_header_extension_present_flag is 1, it should be equal to 0!", 1));
  EXPECT_FIELD(r, p, pps_extension_present_flag);
  EXPECT_FIELD(r, p, pps_range_extension_flag);
  EXPECT_FIELD(r, p, pps_multilayer_extension_flag);
  // Never set above, so this checks that the writer's default comes back although its neighbours
  // are on.
  EXPECT_FIELD(r, p, pps_3d_extension_flag);
  EXPECT_FIELD(r, p, pps_scc_extension_flag);
  EXPECT_FIELD(r, p, pps_extension_4bits);
  EXPECT_FIELD(r, p, log2_max_transform_skip_block_size_minus2);
  EXPECT_FIELD(r, p, cross_component_prediction_enabled_flag);
  EXPECT_FIELD(r, p, chroma_qp_offset_list_enabled_flag);
  EXPECT_FIELD(r, p, diff_cu_chroma_qp_offset_depth);
  EXPECT_EQ(r.chroma_qp_offset_list_len_minus1, 2u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(r.cb_qp_offset_list[i], p.cb_qp_offset_list[static_cast<size_t>(i)]);
    EXPECT_EQ(r.cr_qp_offset_list[i], p.cr_qp_offset_list[static_cast<size_t>(i)]);
  }
  EXPECT_FIELD(r, p, log2_sao_offset_scale_luma);
  EXPECT_FIELD(r, p, log2_sao_offset_scale_chroma);
  EXPECT_FIELD(r, p, poc_reset_info_present_flag);
  EXPECT_FIELD(r, p, pps_infer_scaling_list_flag);
  EXPECT_FIELD(r, p, pps_scaling_list_ref_layer_id);
  EXPECT_FIELD(r, p, num_ref_loc_offsets);
  EXPECT_FIELD(r, p, ref_loc_offset_layer_id);
  EXPECT_FIELD(r, p, scaled_ref_layer_offset_present_flag);
  EXPECT_EQ(r.scaled_ref_layer_offset[0], -3);
  EXPECT_EQ(r.scaled_ref_layer_offset[3], 9);
  EXPECT_EQ(r.ref_region_offset[1], 4);
  EXPECT_EQ(r.resample_phase[2], 10u);
  EXPECT_FIELD(r, p, colour_mapping_enabled_flag);
  EXPECT_FIELD(r, p, pps_curr_pic_ref_enabled_flag);
  EXPECT_FIELD(r, p, residual_adaptive_colour_transform_enabled_flag);
  EXPECT_FIELD(r, p, pps_slice_act_qp_offsets_present_flag);
  EXPECT_FIELD(r, p, pps_act_y_qp_offset_plus5);
  EXPECT_FIELD(r, p, pps_act_cb_qp_offset_plus5);
  EXPECT_FIELD(r, p, pps_act_cr_qp_offset_plus3);
  EXPECT_FIELD(r, p, pps_palette_predictor_initializers_present_flag);
  EXPECT_EQ(r.pps_num_palette_predictor_initializers, 128u);
  EXPECT_FIELD(r, p, monochrome_palette_flag);
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i < 128; ++i) {
      // ASSERT stops at the first wrong entry, where EXPECT could print up to 384 failures.
      ASSERT_EQ(static_cast<uint32_t>(r.pps_palette_predictor_initializer[c][i]), p.palette_initializers[c][static_cast<size_t>(i)]);
    }
  }
}

// Tiles of a 4x4-CTB picture: columns {1, 3}, rows {3, 1}.
TEST_F(PpsTest, TileMapsFollowTheTileLayout) {
  // 16x16 CTBs make this picture 4x4 CTBs, small enough to list the maps in full.
  CreateFor(64, 64);
  h265w::PpsSyntax p;
  p.tiles_enabled_flag = 1;
  p.num_tile_columns_minus1 = 1;
  p.num_tile_rows_minus1 = 1;
  p.uniform_spacing_flag = 0;
  p.column_width_minus1 = {0};
  p.row_height_minus1 = {2};
  ASSERT_EQ(SendPps(p), QZ265D_OK) << Callbacks::All();
  const QZ265D_PPS& r = Pps();
  // Each list starts at 0 and ends at the picture size in CTBs, so it has one entry more than
  // there are tiles in that direction.
  const int32_t colBd[] = {0, 1, 4};
  const int32_t rowBd[] = {0, 3, 4};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(r.colBd[i], colBd[i]);
    EXPECT_EQ(r.rowBd[i], rowBd[i]);
  }
  // Raster address -> tile-scan address, worked out by hand.
  const int32_t rsToTs[16] = {0, 3, 4, 5, 1, 6, 7, 8, 2, 9, 10, 11, 12, 13, 14, 15};
  // Indexed by tile-scan address, not by raster address. The tiles hold 1x3 = 3, 3x3 = 9, 1x1 = 1
  // and 3x1 = 3 CTBs, which gives the runs of 0, 1, 2 and 3.
  const int32_t tileId[16] = {0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 3, 3, 3};
  for (int rs = 0; rs < 16; ++rs) {
    EXPECT_EQ(r.CtbAddrRsToTs[rs], rsToTs[rs]) << "raster " << rs;
    // The two maps must be inverses. Raster address 4, for example, is the second CTB of tile 0,
    // so it maps to tile-scan address 1 and back to 4.
    EXPECT_EQ(r.CtbAddrTsToRs[rsToTs[rs]], rs) << "raster " << rs;
  }
  for (int ts = 0; ts < 16; ++ts) {
    EXPECT_EQ(r.TileId[ts], tileId[ts]) << "tile-scan " << ts;
  }
  // The record also keeps the picture size in CTBs that its maps were built for.
  EXPECT_EQ(r.mapPicWidthInCtbs, 4u);
  EXPECT_EQ(r.mapPicHeightInCtbs, 4u);
}

TEST_F(PpsTest, UniformColumnsSplitLikeTheStandard) {
  CreateFor(320, 64, 3);  // five 64x64 CTBs across
  h265w::PpsSyntax p;
  p.tiles_enabled_flag = 1;
  p.num_tile_columns_minus1 = 1;
  ASSERT_EQ(SendPps(p), QZ265D_OK) << Callbacks::All();
  // The standard places boundary i at i * 5 / 2 rounded down, so boundary 1 is at 2 and the wider
  // column comes last.
  EXPECT_EQ(Pps().colBd[1], 2) << "columns of 2 and 3 CTBs";
  EXPECT_EQ(Pps().colBd[2], 5);
  // The first column is 2 * 64 = 128 luma samples wide, under the 256 named in the message. That
  // is reported at level 1 and does not refuse the PPS.
  EXPECT_TRUE(Callbacks::Logged("column_width[0] of tile is 128, it should be bigger than 256!", 1));
}

TEST_F(PpsTest, DequantisationTablesCarryScalingFactorTimesLevelScale) {
  CreateFor(64, 64);
  h265w::PpsSyntax p;
  ASSERT_EQ(SendPps(p), QZ265D_OK);
  const QZ265D_DequantTables* flat = Pps().dequant;
  // The indices are matrix, QP modulo 6 and position. levelScale is 40, 45, 51, 57, 64, 72, so
  // index 2 gives 16 * 51 = 816 at every position.
  EXPECT_EQ(flat->table4x4[3][2][5], 16 * 51) << "scaling disabled: 16 times levelScale";
  // The last position of the last matrix with QP remainder 5: 16 * 72 = 1152.
  EXPECT_EQ(flat->table32x32[1][5][1023], 16 * 72);

  // Scaling is now enabled without any lists in the SPS or PPS, which selects the default ones.
  // The PPS is sent again after the SPS so that its tables are derived from the new setting.
  setup_.sps.scaling_list_enabled_flag = 1;  // default lists
  ASSERT_EQ(Decode(h265w::WriteSps(setup_.sps)).code, QZ265D_OK);
  ASSERT_EQ(SendPps(p), QZ265D_OK);
  // The pointer is fetched again after every PPS, since the earlier one belongs to the record as
  // it was before.
  const QZ265D_DequantTables* d = Pps().dequant;
  for (int k = 0; k < 6; ++k) {
    for (int i = 0; i < 64; ++i) {
      // Matrices 0 to 2 are for intra and 3 to 5 for inter blocks, so 0 and 4 compare one of each
      // kind with the decoder's constant default tables.
      ASSERT_EQ(d->table8x8[0][k][i], kQz265dDefaultDequant8x8.v[0][k][i]) << "intra 8x8, k " << k << " at " << i;
      ASSERT_EQ(d->table8x8[4][k][i], kQz265dDefaultDequant8x8.v[1][k][i]) << "inter 8x8, k " << k << " at " << i;
    }
  }
  // 16x16 repeats each 8x8 entry over 2x2 samples; the corner is the DC.
  EXPECT_EQ(d->table16x16[0][0][0], 16 * 40);
  // Row 15 and column 15 halve to grid position (7, 7), the last of the 64 entries. It is the last
  // in scan order as well as in raster order, so index 63 fits either way.
  EXPECT_EQ(d->table16x16[0][0][15 * 16 + 15], kQz265dDefaultScalingIntra[63] * 40);
  // In 32x32 each entry covers 4x4 samples: row 31 and column 30 divide by 4 to (7, 7), again
  // entry 63.
  EXPECT_EQ(d->table32x32[1][0][31 * 32 + 30], kQz265dDefaultScalingInter[63] * 40);

  // Lists in the PPS take precedence over those the SPS selects.
  h265w::PpsSyntax own = p;
  own.pps_scaling_list_data_present_flag = 1;
  own.scaling_list = h265w::ExplicitScalingLists(2);
  ASSERT_EQ(SendPps(own), QZ265D_OK);
  const QZ265D_DequantTables* o = Pps().dequant;
  // Row 0, column 1 of a 4x4 block is scan position 2 (x 1, y 0).
  EXPECT_EQ(o->table4x4[1][3][1], own.scaling_list.lists[0][1][2] * 57);
  // The DC value is sent minus 8 and replaces the grid's first entry at the corner only. Index 1
  // selects the 32x32 sizes and remainder 2 the factor 51.
  EXPECT_EQ(o->table32x32[0][2][0], (own.scaling_list.scaling_list_dc_coef_minus8[1][0] + 8) * 51);
  // Column 4 lies just past the first 4x4 cell, so it must show an ordinary list entry and no
  // longer the DC. The up-right diagonal scan visits (0, 0), then (0, 1), then (1, 0), which makes
  // it scan position 2.
  EXPECT_EQ(o->table32x32[0][2][4], own.scaling_list.lists[3][0][2] * 51) << "column 4 of 32 is grid column 1";
}

// One refused PPS: `change` is applied to an otherwise default PPS, and `message` must then be
// logged at level 0.
struct PpsRefusal {
  const char* name;
  std::function<void(h265w::PpsSyntax&)> change;
  const char* message;
};

TEST_F(PpsTest, RefusalsAnswerTheirCodeAndMessage) {
  CreateFor(64, 64);
  const std::vector<PpsRefusal> cases = {
      {"tiles and wavefronts", [](h265w::PpsSyntax& p) { p.tiles_enabled_flag = 1; p.entropy_coding_sync_enabled_flag = 1; },
       "tile and wpp can not be both open!"},
      {"16 default references in list 0", [](h265w::PpsSyntax& p) { p.num_ref_idx_l0_default_active_minus1 = 15; },
       "num_ref_idx_l0_default_active_minus1 is 15, it should be less than 15!"},
      {"16 default references in list 1", [](h265w::PpsSyntax& p) { p.num_ref_idx_l1_default_active_minus1 = 20; },
       "num_ref_idx_l1_default_active_minus1 is 20, it should be less than 15!"},
      {"init_qp 26", [](h265w::PpsSyntax& p) { p.init_qp_minus26 = 26; },
       "init_qp_minus26 is 26, it should be in the range of -26 to 25!"},
      {"QP delta depth beyond the CTB", [](h265w::PpsSyntax& p) { p.cu_qp_delta_enabled_flag = 1; p.diff_cu_qp_delta_depth = 2; },
       "diff_cu_qp_delta_depth is 2, it should be in the range of 0 to 1!"},
      {"Cb offset 13", [](h265w::PpsSyntax& p) { p.pps_cb_qp_offset = 13; },
       "pps_cb_qp_offset is 13, it should be in the range of -12 to 12!"},
      {"five tile columns on four CTBs", [](h265w::PpsSyntax& p) { p.tiles_enabled_flag = 1; p.num_tile_columns_minus1 = 4; },
       "num_tile_columns is 5,it should not be bigger than iPicWidthInCtbsY!"},
      {"one tile", [](h265w::PpsSyntax& p) { p.tiles_enabled_flag = 1; },
       "num_tile_columns and num_tile_rows should not be both equal to 1!"},
      {"explicit columns use the whole width",
       [](h265w::PpsSyntax& p) {
         p.tiles_enabled_flag = 1;
         p.num_tile_columns_minus1 = 1;
         p.uniform_spacing_flag = 0;
         // The first column takes 3 + 1 = 4 CTBs, all the picture has, so 4 - 4 = 0 remain for the
         // second.
         p.column_width_minus1 = {3};
         p.row_height_minus1 = {};
       },
       "column_width[1] of tile is 0, it should be bigger than 0!"},
      {"beta offset 14", [](h265w::PpsSyntax& p) { p.deblocking_filter_control_present_flag = 1; p.pps_beta_offset_div2 = 7; },
       "pps_beta_offset is 14,it should be in the range of -12~12!"},
      {"scaling lists without SPS scaling", [](h265w::PpsSyntax& p) { p.pps_scaling_list_data_present_flag = 1; },
       "pps_scaling_list_data_present_flag is 1,it should be equal to 0 when scaling_list_enabled_flag is equal to 0!"},
      {"merge level beyond the CTB", [](h265w::PpsSyntax& p) { p.log2_parallel_merge_level_minus2 = 3; },
       "log2_parallel_merge_level is 5,it should not be bigger than CtbLog2SizeY!"},
      {"129 palette initializers",
       [](h265w::PpsSyntax& p) {
         p.pps_extension_present_flag = 1;
         p.pps_scc_extension_flag = 1;
         p.pps_palette_predictor_initializers_present_flag = 1;
         // One entry more than the 128 that the test of the limits below sends successfully.
         p.palette_initializers[0].assign(129, 1);
         p.palette_initializers[1].assign(129, 1);
         p.palette_initializers[2].assign(129, 1);
       },
       "pps_num_palette_predictor_initializer is 129,it should not be bigger than PaletteMaxPredictorSize 128!"},
      {"colour mapping table",
       [](h265w::PpsSyntax& p) { p.pps_extension_present_flag = 1; p.pps_multilayer_extension_flag = 1; p.colour_mapping_enabled_flag = 1; },
       "colour_mapping_enabled_flag is not supported!"},
      {"seven chroma QP offsets",
       [](h265w::PpsSyntax& p) {
         p.pps_extension_present_flag = 1;
         p.pps_range_extension_flag = 1;
         p.chroma_qp_offset_list_enabled_flag = 1;
         // Seven entries are sent as length minus 1 = 6, one above the largest accepted value of
         // 5.
         p.cb_qp_offset_list.assign(7, 0);
       },
       "chroma_qp_offset_list_len_minus1 is 6, it should be in the range of 0~5!"},
      {"PPS id 4 of 4", [](h265w::PpsSyntax& p) { p.pps_pic_parameter_set_id = 4; },
       "pps_pic_parameter_set_id is 4, which is more than the value of iMaxPPSNumMinus1"},
      {"missing SPS", [](h265w::PpsSyntax& p) { p.pps_seq_parameter_set_id = 1; },
       "The ID of SPS that current PPS refered is 1, which is not exist!"},
  };
  for (const PpsRefusal& c : cases) {
    // The log is cleared for each case, so a message left by an earlier case cannot satisfy this
    // one.
    Callbacks::Reset();
    // A good PPS fills slot 0 first. Without it, the later check that the slot is no longer valid
    // could pass just because nothing had ever been stored there.
    ASSERT_EQ(SendPps(h265w::PpsSyntax{}), QZ265D_OK) << c.name;
    h265w::PpsSyntax p;
    c.change(p);
    EXPECT_EQ(SendPps(p), QZ265D_ERR_PPS) << c.name;
    EXPECT_TRUE(Callbacks::Logged(c.message, 0)) << c.name << ":\n" << Callbacks::All();
    // The case with id 4 does not address slot 0, so the good PPS there says nothing about it and
    // the check is left out.
    if (p.pps_pic_parameter_set_id == 0) {
      EXPECT_EQ(Pps().valid, 0) << c.name;
    }
  }
  // The counterpart to the refusals: values exactly at the limit must pass.
  h265w::PpsSyntax limits;
  limits.num_ref_idx_l0_default_active_minus1 = 14;
  limits.pps_extension_present_flag = 1;
  limits.pps_scc_extension_flag = 1;
  limits.pps_palette_predictor_initializers_present_flag = 1;
  // Monochrome entries exist for luma alone, so just the first component gets initializers.
  limits.monochrome_palette_flag = 1;
  limits.palette_initializers[0].assign(128, 9);
  EXPECT_EQ(SendPps(limits), QZ265D_OK) << "15 references and 128 initializers are the limits";
}

// ------------------------------------------------------------------ SEI

class SeiTest : public DecoderTest {};

TEST_F(SeiTest, KnownPayloadsAreKeptAndOthersSkipped) {
  ASSERT_EQ(Create(), QZ265D_OK);
  // 300 does not fit one size byte: SEI codes it as 255 followed by 45. The varying contents
  // reveal a payload copied from the wrong offset.
  std::vector<uint8_t> user(300);
  for (size_t i = 0; i < user.size(); ++i) {
    user[i] = static_cast<uint8_t>(i * 7);
  }
  // Chromaticities as x, y pairs, so display_primaries_x[0] is the first value and
  // display_primaries_y[2] the sixth.
  const uint16_t primaries[6] = {13250, 34500, 7500, 3000, 34000, 16000};
  // Type 5 stands between messages that are kept. If it were skipped by a wrong length, the
  // content light and user data after it would come out wrong.
  std::vector<h265w::SeiMessage> messages = {
      {137, h265w::MasteringDisplayPayload(primaries, 15635, 16450, 10000000, 50)},
      {5, std::vector<uint8_t>(20, 0xAB)},
      {144, h265w::ContentLightPayload(1000, 400)},
      {240, user},
  };
  // No parameter sets have been sent yet; the SEI must be accepted without them.
  ASSERT_EQ(Decode(h265w::WriteSei(messages)).code, QZ265D_OK) << Callbacks::All();
  const QZ265D_SeiData* sei = Obj()->sei;
  EXPECT_EQ(sei->display_primaries_x[0], 13250u);
  EXPECT_EQ(sei->display_primaries_y[2], 16000u);
  EXPECT_EQ(sei->white_point_y, 16450u);
  EXPECT_EQ(sei->max_display_mastering_luminance, 10000000u);
  EXPECT_EQ(sei->min_display_mastering_luminance, 50u);
  EXPECT_EQ(sei->max_content_light_level, 1000u);
  EXPECT_EQ(sei->max_pic_average_light_level, 400u);
  // The size field is shared by all messages of the NAL unit, so it ends up with that of the user
  // data, sent last.
  EXPECT_EQ(sei->payloadSize, 300u) << "the last message's size";
  EXPECT_EQ(std::vector<uint8_t>(sei->user_data, sei->user_data + 300), user);
}

TEST_F(SeiTest, UserDataLeavesWithThePictureThatStartsAfterIt) {
  ASSERT_EQ(Create(), QZ265D_OK);
  StreamSetup s;
  const std::vector<uint8_t> user = {'h', 'e', 'l', 'l', 'o'};
  const uint16_t primaries[6] = {1, 2, 3, 4, 5, 6};
  std::vector<uint8_t> bytes = s.ParameterSets();
  // The SEI goes between the parameter sets and the slice, because it applies to the picture whose
  // slice follows.
  h265w::Append(bytes, h265w::WriteSei({{137, h265w::MasteringDisplayPayload(primaries, 7, 8, 9, 10)}, {240, user}}));
  h265w::Append(bytes, s.Slice(h265w::SliceSyntax{}));
  const qz265d_test::DecodeResult r = Decode(bytes);
  ASSERT_EQ(r.code, QZ265D_OK);
  ASSERT_EQ(r.out.uiDecodeStatus, 0u);
  ASSERT_EQ(r.out.uiUserDataLen, 5u);
  EXPECT_EQ(std::vector<uint8_t>(r.out.pUserData, r.out.pUserData + 5), user);
  // Out of the pairs (1, 2), (3, 4), (5, 6), the second x is 3. The four arguments after them are
  // white point x and y, then maximum and minimum luminance, hence 10 for the minimum.
  EXPECT_EQ(r.out.stHdrInfo.display_primaries_x[1], 3u);
  EXPECT_EQ(r.out.stHdrInfo.min_display_mastering_luminance, 10u);
  // The second picture comes without SEI, which separates data handed out once from data that
  // persists.
  const qz265d_test::DecodeResult next = Decode(s.PFrame(1));
  EXPECT_EQ(next.out.uiUserDataLen, 0u) << "the user data went with the first picture";
  EXPECT_EQ(next.out.stHdrInfo.white_point_y, 8u) << "colour volume stays until replaced";
}

TEST_F(SeiTest, OversizedPayloadsAreRefused) {
  IQZ265D_InitParam p = DefaultParam();
  p.iMaxWidth = 128;  // a stream buffer that holds the message
  ASSERT_EQ(Create(p), QZ265D_OK);
  // One byte over the limit of 2048.
  EXPECT_EQ(Decode(h265w::WriteSei({{240, std::vector<uint8_t>(2049, 1)}})).code, QZ265D_ERR_SEI_LENGTH);
  EXPECT_TRUE(Callbacks::Logged("Lens of user data is bigger than MAX user data lens!", 0));
  // Exactly at the limit, and sent to the same decoder, which shows that the refusal before it
  // does not block later messages.
  EXPECT_EQ(Decode(h265w::WriteSei({{240, std::vector<uint8_t>(2048, 1)}})).code, QZ265D_OK);
  EXPECT_EQ(Obj()->sei->payloadSize, 2048u);
}

}  // namespace
