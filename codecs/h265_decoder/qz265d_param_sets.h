// The decoder's stored parameter sets and SEI data: one record per id for
// the VPS, SPS and PPS, each with a valid flag, and the records they share
// (profile-tier-level, HRD parameters, scaling lists, short-term reference
// picture sets). Syntax elements keep their H.265 names.
//
// The records live in blocks taken at Create and are overwritten by later
// parameter sets with the same id; a record is valid from the end of a
// successful parse until the next set with its id begins. The parsers read
// one syntax structure per function from a bit reader positioned on the
// RBSP and answer their own result code (see qz265d_result_codes.h).
#ifndef CODECS_H265_DECODER_QZ265D_PARAM_SETS_H
#define CODECS_H265_DECODER_QZ265D_PARAM_SETS_H

#include <cstdint>

#include "codecs/h265_decoder/qz265d_bit_reader.h"

struct QZ265D_DecObj;

constexpr int32_t kQz265dMaxSubLayers = 7;
constexpr int32_t kQz265dMaxCpb = 32;
constexpr int32_t kQz265dMaxStRps = 64;      // num_short_term_ref_pic_sets
constexpr int32_t kQz265dMaxRpsPics = 18;    // entries per direction of a set
constexpr int32_t kQz265dMaxLtSps = 32;      // num_long_term_ref_pics_sps
constexpr int32_t kQz265dMaxPaletteInit = 128;
constexpr int32_t kQz265dSeiUserDataSize = 2048;
constexpr int32_t kQz265dMaxChromaQpOffsets = 6;

struct QZ265D_ProfileTierLevel {
  int32_t general_profile_space;
  int32_t general_tier_flag;
  int32_t general_profile_idc;
  int32_t general_profile_compatibility_flag[32];
  int32_t general_progressive_source_flag;
  int32_t general_interlaced_source_flag;
  int32_t general_non_packed_constraint_flag;
  int32_t general_frame_only_constraint_flag;
  int32_t general_level_idc;
  int32_t sub_layer_profile_present_flag[kQz265dMaxSubLayers];
  int32_t sub_layer_level_present_flag[kQz265dMaxSubLayers];
  int32_t sub_layer_profile_space[kQz265dMaxSubLayers];
  int32_t sub_layer_tier_flag[kQz265dMaxSubLayers];
  int32_t sub_layer_profile_idc[kQz265dMaxSubLayers];
  int32_t sub_layer_profile_compatibility_flag[kQz265dMaxSubLayers][32];
  int32_t sub_layer_progressive_source_flag[kQz265dMaxSubLayers];
  int32_t sub_layer_interlaced_source_flag[kQz265dMaxSubLayers];
  int32_t sub_layer_non_packed_constraint_flag[kQz265dMaxSubLayers];
  int32_t sub_layer_frame_only_constraint_flag[kQz265dMaxSubLayers];
  int32_t sub_layer_level_idc[kQz265dMaxSubLayers];
};

struct QZ265D_CpbParameters {
  uint32_t bit_rate_value_minus1[kQz265dMaxCpb];
  uint32_t cpb_size_value_minus1[kQz265dMaxCpb];
  uint32_t cpb_size_du_value_minus1[kQz265dMaxCpb];
  uint32_t bit_rate_du_value_minus1[kQz265dMaxCpb];
  uint32_t cbr_flag[kQz265dMaxCpb];
};

struct QZ265D_HrdParameters {
  uint32_t nal_hrd_parameters_present_flag;
  uint32_t vcl_hrd_parameters_present_flag;
  uint32_t sub_pic_hrd_params_present_flag;
  uint32_t tick_divisor_minus2;
  uint32_t du_cpb_removal_delay_increment_length_minus1;
  uint32_t sub_pic_cpb_params_in_pic_timing_sei_flag;
  uint32_t dpb_output_delay_du_length_minus1;
  uint32_t bit_rate_scale;
  uint32_t cpb_size_scale;
  uint32_t cpb_size_du_scale;
  uint32_t initial_cpb_removal_delay_length_minus1;
  uint32_t au_cpb_removal_delay_length_minus1;
  uint32_t dpb_output_delay_length_minus1;
  uint32_t fixed_pic_rate_general_flag[kQz265dMaxSubLayers];
  uint32_t fixed_pic_rate_within_cvs_flag[kQz265dMaxSubLayers];
  uint32_t elemental_duration_in_tc_minus1[kQz265dMaxSubLayers];
  uint32_t low_delay_hrd_flag[kQz265dMaxSubLayers];
  uint32_t cpb_cnt_minus1[kQz265dMaxSubLayers];
  QZ265D_CpbParameters nal[kQz265dMaxSubLayers];
  QZ265D_CpbParameters vcl[kQz265dMaxSubLayers];
};

struct QZ265D_VPS {
  int32_t valid;
  uint32_t vps_video_parameter_set_id;
  uint32_t vps_max_layers_minus1;
  uint32_t vps_max_sub_layers_minus1;
  uint32_t vps_temporal_id_nesting_flag;
  QZ265D_ProfileTierLevel* profile_tier_level;  // this VPS's own record
  uint32_t vps_sub_layer_ordering_info_present_flag;
  uint32_t vps_max_dec_pic_buffering[kQz265dMaxSubLayers];  // minus1 value + 1
  uint32_t vps_max_num_reorder_pics[kQz265dMaxSubLayers];
  uint32_t vps_max_latency_increase_plus1[kQz265dMaxSubLayers];
  uint32_t vps_max_layer_id;
  uint32_t vps_num_layer_sets_minus1;
  uint32_t vps_timing_info_present_flag;
  uint32_t vps_num_units_in_tick;  // 1001 without timing information
  uint32_t vps_time_scale;         // 60000 without timing information
  uint32_t vps_poc_proportional_to_timing_flag;
  uint32_t vps_num_ticks_poc_diff_one_minus1;
  uint32_t vps_num_hrd_parameters;
  uint32_t hrd_layer_set_idx;   // of the last hrd_parameters() read
  uint32_t cprms_present_flag;  // of the last hrd_parameters() read
  QZ265D_HrdParameters hrd;     // the last hrd_parameters() read
  uint32_t vps_extension_flag;
};

// Scaling lists in up-right diagonal order; sizeId 3 keeps the intra list in
// matrix slot 0 and the inter list in slot 1.
struct QZ265D_ScalingList {
  uint8_t scaling_list_pred_mode_flag[4][6];
  int8_t scaling_list_pred_matrix_id_delta[4][6];
  uint8_t scaling_list_dc_coef[2][6];  // 16x16 and 32x32
  uint8_t lists[4][6][64];             // 4x4 lists use their first 16 entries
};

// One derived short-term reference picture set.
struct QZ265D_ShortTermRps {
  int32_t valid;
  int32_t NumNegativePics;
  int32_t NumPositivePics;
  int32_t DeltaPocS0[kQz265dMaxRpsPics];
  int32_t UsedByCurrPicS0[kQz265dMaxRpsPics];
  int32_t DeltaPocS1[kQz265dMaxRpsPics];
  int32_t UsedByCurrPicS1[kQz265dMaxRpsPics];
};

struct QZ265D_SubLayerOrdering {
  uint32_t sps_max_dec_pic_buffering;  // minus1 value + 1
  uint32_t sps_max_num_reorder_pics;
  uint32_t sps_max_latency_increase_plus1;
};

struct QZ265D_Vui {
  uint32_t aspect_ratio_info_present_flag;
  uint32_t aspect_ratio_idc;
  uint32_t sar_width;
  uint32_t sar_height;
  uint32_t overscan_info_present_flag;
  uint32_t overscan_appropriate_flag;
  uint32_t video_signal_type_present_flag;
  uint32_t video_format;
  uint32_t video_full_range_flag;
  uint32_t colour_description_present_flag;
  uint32_t colour_primaries;
  uint32_t transfer_characteristics;
  uint32_t matrix_coeffs;
  uint32_t chroma_loc_info_present_flag;
  uint32_t chroma_sample_loc_type_top_field;
  uint32_t chroma_sample_loc_type_bottom_field;
  uint32_t neutral_chroma_indication_flag;
  uint32_t field_seq_flag;
  uint32_t frame_field_info_present_flag;
  uint32_t default_display_window_flag;
  uint32_t def_disp_win_left_offset;
  uint32_t def_disp_win_right_offset;
  uint32_t def_disp_win_top_offset;
  uint32_t def_disp_win_bottom_offset;
  uint32_t vui_timing_info_present_flag;
  uint32_t vui_num_units_in_tick;  // 1001 when absent
  uint32_t vui_time_scale;         // 60000 when absent
  uint32_t vui_poc_proportional_to_timing_flag;
  uint32_t vui_num_ticks_poc_diff_one_minus1;
  uint32_t vui_hrd_parameters_present_flag;
  QZ265D_HrdParameters hrd;
  uint32_t bitstream_restriction_flag;
  uint32_t tiles_fixed_structure_flag;
  uint32_t motion_vectors_over_pic_boundaries_flag;
  uint32_t restricted_ref_pic_lists_flag;
  uint32_t min_spatial_segmentation_idc;
  uint32_t max_bytes_per_pic_denom;
  uint32_t max_bits_per_min_cu_denom;
  uint32_t log2_max_mv_length_horizontal;
  uint32_t log2_max_mv_length_vertical;
};

struct QZ265D_SPS {
  int32_t valid;
  uint32_t sps_video_parameter_set_id;
  uint32_t sps_max_sub_layers_minus1;
  QZ265D_ProfileTierLevel profile_tier_level;
  uint32_t sps_seq_parameter_set_id;
  uint32_t chroma_format_idc;           // always 1
  uint32_t separate_colour_plane_flag;  // always 0
  uint32_t pic_width_in_luma_samples;
  uint32_t pic_height_in_luma_samples;
  uint32_t conformance_window_flag;
  uint32_t conf_win_left_offset;
  uint32_t conf_win_right_offset;
  uint32_t conf_win_top_offset;
  uint32_t conf_win_bottom_offset;
  uint32_t BitDepthY;  // always 8
  uint32_t BitDepthC;  // always 8
  uint32_t log2_max_pic_order_cnt_lsb;
  uint32_t sps_sub_layer_ordering_info_present_flag;
  QZ265D_SubLayerOrdering temporal_layer[kQz265dMaxSubLayers];
  uint32_t MinCbLog2SizeY;
  uint32_t log2_diff_max_min_luma_coding_block_size;
  uint32_t Log2MinTrafoSize;
  uint32_t log2_diff_max_min_luma_transform_block_size;
  uint32_t max_transform_hierarchy_depth_inter;
  uint32_t max_transform_hierarchy_depth_intra;
  uint32_t scaling_list_enabled_flag;
  uint32_t sps_scaling_list_data_present_flag;
  QZ265D_ScalingList scaling_list;
  uint32_t amp_enabled_flag;
  uint32_t sample_adaptive_offset_enabled_flag;
  uint32_t pcm_enabled_flag;
  uint32_t PcmBitDepthY;
  uint32_t PcmBitDepthC;
  uint32_t Log2MinIpcmCbSizeY;
  uint32_t log2_diff_max_min_pcm_luma_coding_block_size;
  uint32_t pcm_loop_filter_disabled_flag;
  uint32_t num_short_term_ref_pic_sets;
  // The SPS's own sets in 0 .. num_short_term_ref_pic_sets - 1; the set coded
  // in the current slice header in entry num_short_term_ref_pic_sets.
  QZ265D_ShortTermRps st_rps[kQz265dMaxStRps + 1];
  uint32_t long_term_ref_pics_present_flag;
  uint32_t num_long_term_ref_pics_sps;
  uint16_t lt_ref_pic_poc_lsb_sps[kQz265dMaxLtSps];
  uint32_t used_by_curr_pic_lt_sps_flag[kQz265dMaxLtSps];
  uint32_t sps_temporal_mvp_enabled_flag;
  uint32_t strong_intra_smoothing_enabled_flag;
  uint32_t vui_parameters_present_flag;
  QZ265D_Vui vui;
  uint32_t sps_extension_present_flag;
  uint32_t sps_range_extension_flag;
  uint32_t sps_multilayer_extension_flag;
  uint32_t sps_3d_extension_flag;
  uint32_t sps_scc_extension_flag;
  uint32_t sps_extension_4bits;
  uint32_t inter_view_mv_vert_constraint_flag;
  uint32_t sps_curr_pic_ref_enabled_flag;
  uint32_t palette_mode_enabled_flag;
  uint32_t palette_max_size;
  uint32_t delta_palette_max_predictor_size;
  uint32_t sps_palette_predictor_initializers_present_flag;
  uint32_t sps_num_palette_predictor_initializers_minus1;
  uint32_t motion_vector_resolution_control_idc;
  uint32_t intra_boundary_filtering_disabled_flag;
  uint32_t transform_skip_rotation_enabled_flag;
  uint32_t transform_skip_context_enabled_flag;
  uint32_t implicit_rdpcm_enabled_flag;
  uint32_t explicit_rdpcm_enabled_flag;
  uint32_t extended_precision_processing_flag;
  uint32_t intra_smoothing_disabled_flag;
  uint32_t high_precision_offsets_enabled_flag;
  uint32_t persistent_rice_adaptation_enabled_flag;
  uint32_t cabac_bypass_alignment_enabled_flag;
  int32_t sps_palette_predictor_initializer[3][kQz265dMaxPaletteInit];
  // Derived.
  uint32_t CtbLog2SizeY;
  uint32_t PicWidthInCtbsY;
  uint32_t PicHeightInCtbsY;
  uint32_t SubWidthShift[3];   // {0, 1, 1} for 4:2:0
  uint32_t SubHeightShift[3];  // {0, 1, 1} for 4:2:0
  int32_t QpBdOffsetY;
  int32_t QpBdOffsetC;
  uint32_t MaxTbLog2SizeY;
};

// Dequantisation tables of one PPS: for each transform size, matrix (six,
// two for 32x32) and levelScale index k (0 to 5), size x size 16-bit values
// in raster order, ScalingFactor * levelScale[k].
struct QZ265D_DequantTables {
  uint16_t table4x4[6][6][16];
  uint16_t table8x8[6][6][64];
  uint16_t table16x16[6][6][256];
  uint16_t table32x32[2][6][1024];
};
typedef QZ265D_DequantTables DequantFactorTable;

struct QZ265D_PPS {
  int32_t valid;
  uint32_t pps_pic_parameter_set_id;
  uint32_t pps_seq_parameter_set_id;
  uint32_t dependent_slice_segments_enabled_flag;
  uint32_t output_flag_present_flag;
  uint32_t num_extra_slice_header_bits;
  uint32_t sign_data_hiding_enabled_flag;
  uint32_t cabac_init_present_flag;
  uint32_t num_ref_idx_l0_default_active_minus1;
  uint32_t num_ref_idx_l1_default_active_minus1;
  int32_t init_qp_minus26;
  uint32_t constrained_intra_pred_flag;
  uint32_t transform_skip_enabled_flag;
  uint32_t cu_qp_delta_enabled_flag;
  uint32_t diff_cu_qp_delta_depth;
  int32_t pps_cb_qp_offset;
  int32_t pps_cr_qp_offset;
  uint32_t pps_slice_chroma_qp_offsets_present_flag;
  uint32_t weighted_pred_flag;
  uint32_t weighted_bipred_flag;
  uint32_t transquant_bypass_enabled_flag;
  uint32_t tiles_enabled_flag;
  uint32_t entropy_coding_sync_enabled_flag;
  uint32_t loop_filter_across_tiles_enabled_flag;
  uint32_t num_tile_columns;
  uint32_t num_tile_rows;
  uint32_t uniform_spacing_flag;
  uint32_t pps_loop_filter_across_slices_enabled_flag;
  uint32_t deblocking_filter_control_present_flag;
  uint32_t deblocking_filter_override_enabled_flag;
  uint32_t pps_deblocking_filter_disabled_flag;
  int32_t pps_beta_offset;  // beta_offset_div2 * 2
  int32_t pps_tc_offset;    // tc_offset_div2 * 2
  uint32_t pps_scaling_list_data_present_flag;
  QZ265D_ScalingList scaling_list;
  QZ265D_DequantTables* dequant;  // this PPS's tables
  uint32_t lists_modification_present_flag;
  uint32_t Log2ParMrgLevel;
  uint32_t slice_segment_header_extension_present_flag;
  uint32_t pps_extension_present_flag;
  uint32_t pps_range_extension_flag;
  uint32_t pps_multilayer_extension_flag;
  uint32_t pps_3d_extension_flag;
  uint32_t pps_scc_extension_flag;
  uint32_t pps_extension_4bits;
  uint32_t log2_max_transform_skip_block_size_minus2;
  uint32_t cross_component_prediction_enabled_flag;
  uint32_t chroma_qp_offset_list_enabled_flag;
  uint32_t diff_cu_chroma_qp_offset_depth;
  uint32_t chroma_qp_offset_list_len_minus1;
  int32_t cb_qp_offset_list[kQz265dMaxChromaQpOffsets];
  int32_t cr_qp_offset_list[kQz265dMaxChromaQpOffsets];
  uint32_t log2_sao_offset_scale_luma;
  uint32_t log2_sao_offset_scale_chroma;
  uint32_t pps_curr_pic_ref_enabled_flag;
  uint32_t residual_adaptive_colour_transform_enabled_flag;
  uint32_t pps_slice_act_qp_offsets_present_flag;
  int32_t pps_act_y_qp_offset_plus5;
  int32_t pps_act_cb_qp_offset_plus5;
  int32_t pps_act_cr_qp_offset_plus3;
  uint32_t pps_palette_predictor_initializers_present_flag;
  uint32_t pps_num_palette_predictor_initializers;
  uint32_t monochrome_palette_flag;
  uint32_t luma_bit_depth_entry_minus8;
  uint32_t chroma_bit_depth_entry_minus8;
  int32_t pps_palette_predictor_initializer[3][kQz265dMaxPaletteInit];
  uint32_t poc_reset_info_present_flag;
  uint32_t pps_infer_scaling_list_flag;
  uint32_t pps_scaling_list_ref_layer_id;
  uint32_t num_ref_loc_offsets;
  uint32_t ref_loc_offset_layer_id;  // of the last entry
  uint32_t scaled_ref_layer_offset_present_flag;
  int32_t scaled_ref_layer_offset[4];  // left, top, right, bottom
  uint32_t ref_region_offset_present_flag;
  int32_t ref_region_offset[4];
  uint32_t resample_phase_set_present_flag;
  uint32_t resample_phase[4];  // hor luma, ver luma, hor chroma + 8, ver chroma + 8
  uint32_t colour_mapping_enabled_flag;
  // Tile maps (H.265 6.5.1), built when the PPS is parsed for the picture
  // size in CTBs of the SPS valid then; a picture of another size must not
  // use them.
  int32_t* colBd;
  int32_t* rowBd;
  int32_t* CtbAddrRsToTs;
  int32_t* CtbAddrTsToRs;
  int32_t* TileId;
  uint32_t mapPicWidthInCtbs;
  uint32_t mapPicHeightInCtbs;
};

struct QZ265D_SeiData {
  uint8_t user_data[kQz265dSeiUserDataSize];
  uint32_t payloadSize;  // of the last SEI message read
  uint32_t display_primaries_x[3];
  uint32_t display_primaries_y[3];
  uint32_t white_point_x;
  uint32_t white_point_y;
  uint32_t max_display_mastering_luminance;
  uint32_t min_display_mastering_luminance;
  uint32_t max_content_light_level;
  uint32_t max_pic_average_light_level;
};

// Parsers. Each answers 0 or its own code (-1 for the sub-structures, whose
// caller turns it into its own code).
uint32_t DecodeVPS(QZ265D_DecObj* dec, QZ265D_BitReader* br);
int32_t DecodeProfileTierLevel(QZ265D_DecObj* dec, QZ265D_BitReader* br,
                               QZ265D_ProfileTierLevel* ptl, uint32_t maxNumSubLayersMinus1,
                               uint32_t profilePresentFlag);
int32_t DecodeHRD(QZ265D_DecObj* dec, QZ265D_HrdParameters* hrd, QZ265D_BitReader* br,
                  uint32_t commonInfPresentFlag, uint32_t maxNumSubLayersMinus1);
int32_t DecodeSubLayerHRD(QZ265D_DecObj* dec, const QZ265D_HrdParameters* hrd,
                          QZ265D_CpbParameters* table, uint32_t subLayer, QZ265D_BitReader* br);

uint32_t DecodeSPS(QZ265D_DecObj* dec, QZ265D_BitReader* br);
uint32_t DecodeConformanceWindow(QZ265D_DecObj* dec, QZ265D_SPS* sps, QZ265D_BitReader* br);
int32_t DecodeVUI(QZ265D_DecObj* dec, const QZ265D_VPS* vps, QZ265D_SPS* sps,
                  QZ265D_BitReader* br);
int32_t DecodeScalingList(QZ265D_DecObj* dec, QZ265D_BitReader* br, QZ265D_ScalingList* list);
// The lists of H.265 Tables 7-5 and 7-6 (all 16 when flat is true), DC 16.
void SetDefaultScalingList(QZ265D_ScalingList* list, bool flat);

uint32_t DecodePPS(QZ265D_DecObj* dec, QZ265D_BitReader* br);
uint32_t DecodeTiles(QZ265D_DecObj* dec, QZ265D_BitReader* br, QZ265D_PPS* pps,
                     const QZ265D_SPS* sps);
uint32_t DecodePpsExtensions(QZ265D_DecObj* dec, QZ265D_BitReader* br, QZ265D_PPS* pps);
void BuildDequantTables(const QZ265D_ScalingList* list, QZ265D_DequantTables* tables);

uint32_t DecodeSEI(QZ265D_DecObj* dec, QZ265D_BitReader* br);

#endif  // CODECS_H265_DECODER_QZ265D_PARAM_SETS_H
