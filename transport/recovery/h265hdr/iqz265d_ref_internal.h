// Records of the H.265 header decoder shared by its three layers: the NAL
// layer (iqz265d_ref.cc), the parameter-set readers (h265_param_sets.cc)
// and the slice layer (h265_slice.cc). Everything here is plain data placed
// in blocks from the caller's allocator and zero-filled at creation.
#ifndef TRANSPORT_RECOVERY_H265HDR_IQZ265D_REF_INTERNAL_H
#define TRANSPORT_RECOVERY_H265HDR_IQZ265D_REF_INTERNAL_H

#include <cstdint>

#include "transport/recovery/h265hdr/h265_bits.h"
#include "transport/recovery/h265hdr/iqz265d_ref.h"

namespace h265hdr {

constexpr uint32_t kMagic = 0x11335577u;
constexpr uint32_t kAlign = 64;
constexpr int kMaxSubLayers = 7;
constexpr int kMaxStRps = 64;
constexpr int kRpsEntries = 18;
constexpr int kMaxLtSps = 32;
constexpr int kMaxCpb = 32;
constexpr int kSubsetEntries = 15;
constexpr int kMaxStoreSlots = 17;  // iMaxRefNum (<= 15) + 2
constexpr int kMaxBlocks = 16;
constexpr uint32_t kSeiUserDataSize = 2048;

// NAL unit types (nal_unit_type of ITU-T H.265) the decoder tells apart.
constexpr uint32_t kNalTrailN = 0;
constexpr uint32_t kNalTsaR = 3;
constexpr uint32_t kNalStsaN = 4;
constexpr uint32_t kNalRadlN = 6;
constexpr uint32_t kNalRaslN = 8;
constexpr uint32_t kNalRaslR = 9;
constexpr uint32_t kNalRsvVclN14 = 14;
constexpr uint32_t kNalBlaWLp = 16;
constexpr uint32_t kNalIdrWRadl = 19;
constexpr uint32_t kNalIdrNLp = 20;
constexpr uint32_t kNalCra = 21;
constexpr uint32_t kNalRsvIrapVcl23 = 23;
constexpr uint32_t kNalVps = 32;
constexpr uint32_t kNalSps = 33;
constexpr uint32_t kNalPps = 34;
constexpr uint32_t kNalEos = 36;
constexpr uint32_t kNalEob = 37;
constexpr uint32_t kNalPrefixSei = 39;
constexpr uint32_t kNalSuffixSei = 40;

// eNalKind of a slice segment and of a unit that failed; the other kinds
// are the NAL types above.
constexpr int32_t kNalKindSlice = 9;
constexpr int32_t kNalKindFailed = 64;

// Random access point (BLA, IDR, CRA or a reserved IRAP type).
constexpr bool IsIrap(uint32_t type) { return type >= kNalBlaWLp && type <= kNalRsvIrapVcl23; }
// The IRAP types that are defined (BLA, IDR, CRA).
constexpr bool IsDefinedIrap(uint32_t type) { return type >= kNalBlaWLp && type <= kNalCra; }
// BLA or IDR: an IRAP picture that always starts a coded video sequence.
constexpr bool IsBlaOrIdr(uint32_t type) { return type >= kNalBlaWLp && type <= kNalIdrNLp; }
constexpr bool IsIdr(uint32_t type) { return type == kNalIdrWRadl || type == kNalIdrNLp; }
constexpr bool IsRasl(uint32_t type) { return type == kNalRaslN || type == kNalRaslR; }
// Leading pictures (RADL, RASL) and the reserved non-IRAP types after them
// up to RSV_VCL_N14: never the previous temporal-layer-0 picture.
constexpr bool IsLeadingOrReservedN14(uint32_t type) {
  return type >= kNalRadlN && type <= kNalRsvVclN14;
}
// A coded slice segment of a type the decoder reads.
constexpr bool IsReadSliceType(uint32_t type) { return type <= kNalRaslR || IsDefinedIrap(type); }
// Coded slice segment types, defined or reserved (the types before VPS).
constexpr bool IsVcl(uint32_t type) { return type < kNalVps; }

struct PtlLayer {
  uint32_t profile_space, tier_flag, profile_idc, compatibility_flags;
  uint32_t progressive_source_flag, interlaced_source_flag;
  uint32_t non_packed_constraint_flag, frame_only_constraint_flag;
  uint64_t constraint_43bits;
  uint32_t inbld_flag, level_idc;
};

struct ProfileTierLevel {
  PtlLayer general;
  uint8_t sub_layer_profile_present_flag[6];
  uint8_t sub_layer_level_present_flag[6];
  PtlLayer sub_layer[6];
};

struct CpbEntry {
  uint32_t bit_rate_value_minus1, cpb_size_value_minus1;
  uint32_t cpb_size_du_value_minus1, bit_rate_du_value_minus1;
  uint32_t cbr_flag;
};

struct HrdSubLayer {
  uint32_t fixed_pic_rate_general_flag, fixed_pic_rate_within_cvs_flag;
  uint32_t elemental_duration_in_tc_minus1, low_delay_hrd_flag, cpb_cnt_minus1;
  CpbEntry nal[kMaxCpb];
  CpbEntry vcl[kMaxCpb];
};

struct Hrd {
  uint32_t nal_hrd_parameters_present_flag, vcl_hrd_parameters_present_flag;
  uint32_t sub_pic_hrd_params_present_flag;
  uint32_t tick_divisor_minus2, du_cpb_removal_delay_increment_length_minus1;
  uint32_t sub_pic_cpb_params_in_pic_timing_sei_flag, dpb_output_delay_du_length_minus1;
  uint32_t bit_rate_scale, cpb_size_scale, cpb_size_du_scale;
  uint32_t initial_cpb_removal_delay_length_minus1, au_cpb_removal_delay_length_minus1;
  uint32_t dpb_output_delay_length_minus1;
  HrdSubLayer sub_layer[kMaxSubLayers];
};

struct Vps {
  uint32_t valid;
  uint32_t vps_video_parameter_set_id;
  uint32_t vps_max_layers_minus1, vps_max_sub_layers_minus1, vps_temporal_id_nesting_flag;
  ProfileTierLevel* ptl;  // this slot's area in the profile-tier-level block
  uint32_t vps_max_dec_pic_buffering[kMaxSubLayers];  // value plus one
  uint32_t vps_max_num_reorder_pics[kMaxSubLayers];
  uint32_t vps_max_latency_increase_plus1[kMaxSubLayers];
  uint32_t vps_max_layer_id, vps_num_layer_sets_minus1;
  uint32_t vps_timing_info_present_flag;
  uint32_t vps_num_units_in_tick, vps_time_scale;
  uint32_t vps_poc_proportional_to_timing_flag, vps_num_ticks_poc_diff_one_minus1;
  uint32_t vps_num_hrd_parameters;
  Hrd hrd;  // the last one read
  uint32_t vps_extension_flag;
};

struct StRps {
  uint32_t valid;
  int32_t num_negative_pics, num_positive_pics;
  int32_t delta_poc_s0[kRpsEntries];
  uint8_t used_s0[kRpsEntries];
  int32_t delta_poc_s1[kRpsEntries];
  uint8_t used_s1[kRpsEntries];
};

struct TemporalLayer {
  uint32_t sps_max_dec_pic_buffering;  // value plus one
  uint32_t sps_max_num_reorder_pics;
  uint32_t sps_max_latency_increase_plus1;
};

struct Vui {
  uint32_t aspect_ratio_idc, sar_width, sar_height;
  uint32_t video_format, video_full_range_flag, colour_primaries;
  uint32_t transfer_characteristics, matrix_coeffs;
  uint32_t chroma_sample_loc_type_top_field, chroma_sample_loc_type_bottom_field;
  uint32_t field_seq_flag, frame_field_info_present_flag;
  uint32_t def_disp_win_left_offset, def_disp_win_right_offset;
  uint32_t def_disp_win_top_offset, def_disp_win_bottom_offset;
  uint32_t vui_timing_info_present_flag, vui_num_units_in_tick, vui_time_scale;
  uint32_t vui_poc_proportional_to_timing_flag, vui_num_ticks_poc_diff_one_minus1;
  uint32_t vui_hrd_parameters_present_flag;
  Hrd hrd;
  uint32_t bitstream_restriction_flag, min_spatial_segmentation_idc;
  uint32_t max_bytes_per_pic_denom, max_bits_per_min_cu_denom;
  uint32_t log2_max_mv_length_horizontal, log2_max_mv_length_vertical;
};

struct Sps {
  uint32_t valid;
  uint32_t sps_video_parameter_set_id, sps_max_sub_layers_minus1, sps_temporal_id_nesting_flag;
  ProfileTierLevel ptl;
  uint32_t sps_seq_parameter_set_id, chroma_format_idc, separate_colour_plane_flag;
  uint32_t pic_width_in_luma_samples, pic_height_in_luma_samples;
  uint32_t conformance_window_flag;
  uint32_t conf_win_left_offset, conf_win_right_offset, conf_win_top_offset,
      conf_win_bottom_offset;
  uint32_t bit_depth_luma, bit_depth_chroma;
  uint32_t log2_max_pic_order_cnt_lsb;
  TemporalLayer temporal_layer[kMaxSubLayers];
  uint32_t log2_min_cb_size, log2_diff_max_min_cb_size, log2_ctb_size;
  uint32_t log2_min_tb_size, log2_max_tb_size;
  uint32_t max_transform_hierarchy_depth_inter, max_transform_hierarchy_depth_intra;
  uint32_t pic_width_in_ctbs, pic_height_in_ctbs;
  int32_t qp_bd_offset_y, qp_bd_offset_c;
  uint32_t scaling_list_enabled_flag, sps_scaling_list_data_present_flag;
  uint8_t scaling_factor_flat;  // 16 when no scaling list is in force
  uint32_t amp_enabled_flag, sample_adaptive_offset_enabled_flag, pcm_enabled_flag;
  uint32_t pcm_bit_depth_luma, pcm_bit_depth_chroma;
  uint32_t log2_min_pcm_cb_size, log2_diff_max_min_pcm_cb_size, pcm_loop_filter_disabled_flag;
  uint32_t num_short_term_ref_pic_sets;
  StRps st_rps[kMaxStRps + 1];  // [num_short_term_ref_pic_sets] is the slice's own set
  uint32_t long_term_ref_pics_present_flag, num_long_term_ref_pics_sps;
  uint32_t lt_ref_pic_poc_lsb_sps[kMaxLtSps];
  uint8_t used_by_curr_pic_lt_sps_flag[kMaxLtSps];
  uint32_t sps_temporal_mvp_enabled_flag, strong_intra_smoothing_enabled_flag;
  uint32_t vui_parameters_present_flag;
  Vui vui;
  uint32_t sps_extension_present_flag, sps_range_extension_flag, sps_multilayer_extension_flag;
  uint32_t sps_3d_extension_flag, sps_scc_extension_flag, sps_extension_4bits;
  uint8_t range_flags[9];
  uint32_t inter_view_mv_vert_constraint_flag;
  uint32_t sps_curr_pic_ref_enabled_flag, palette_mode_enabled_flag;
  uint32_t palette_max_size, delta_palette_max_predictor_size;
  uint32_t sps_palette_predictor_initializers_present_flag;
  uint32_t sps_num_palette_predictor_initializers;
  uint8_t sps_palette_predictor_initializers[3][128];
  uint32_t motion_vector_resolution_control_idc, intra_boundary_filtering_disabled_flag;
};

struct Pps {
  uint32_t valid;
  uint32_t pps_pic_parameter_set_id, pps_seq_parameter_set_id;
  uint32_t dependent_slice_segments_enabled_flag, output_flag_present_flag;
  uint32_t num_extra_slice_header_bits, sign_data_hiding_enabled_flag;
  uint32_t cabac_init_present_flag;
  uint32_t num_ref_idx_l0_default_active, num_ref_idx_l1_default_active;
  int32_t init_qp_minus26;
  uint32_t constrained_intra_pred_flag, transform_skip_enabled_flag;
  uint32_t cu_qp_delta_enabled_flag, diff_cu_qp_delta_depth;
  int32_t pps_cb_qp_offset, pps_cr_qp_offset;
  uint32_t pps_slice_chroma_qp_offsets_present_flag;
  uint32_t weighted_pred_flag, weighted_bipred_flag, transquant_bypass_enabled_flag;
  uint32_t tiles_enabled_flag, entropy_coding_sync_enabled_flag;
  uint32_t num_tile_columns, num_tile_rows, uniform_spacing_flag;
  uint32_t loop_filter_across_tiles_enabled_flag;
  uint32_t pps_loop_filter_across_slices_enabled_flag;
  uint32_t deblocking_filter_control_present_flag, deblocking_filter_override_enabled_flag;
  uint32_t pps_deblocking_filter_disabled_flag;
  int32_t pps_beta_offset_div2, pps_tc_offset_div2;
  uint32_t pps_scaling_list_data_present_flag, lists_modification_present_flag;
  uint32_t log2_parallel_merge_level, slice_segment_header_extension_present_flag;
  uint32_t pps_extension_present_flag, pps_range_extension_flag, pps_multilayer_extension_flag;
  uint32_t pps_3d_extension_flag, pps_scc_extension_flag, pps_extension_4bits;
  uint32_t log2_max_transform_skip_block_size, cross_component_prediction_enabled_flag;
  uint32_t chroma_qp_offset_list_enabled_flag, diff_cu_chroma_qp_offset_depth;
  uint32_t chroma_qp_offset_list_len;
  int32_t cb_qp_offset_list[6], cr_qp_offset_list[6];
  uint32_t log2_sao_offset_scale_luma, log2_sao_offset_scale_chroma;
  uint32_t pps_curr_pic_ref_enabled_flag, residual_adaptive_colour_transform_enabled_flag;
  uint32_t pps_slice_act_qp_offsets_present_flag;
  int32_t pps_act_y_qp_offset_plus5, pps_act_cb_qp_offset_plus5, pps_act_cr_qp_offset_plus3;
  uint32_t pps_palette_predictor_initializers_present_flag;
  uint32_t pps_num_palette_predictor_initializers, monochrome_palette_flag;
  uint32_t luma_bit_depth_entry, chroma_bit_depth_entry;
  uint8_t pps_palette_predictor_initializers[3][128];
};

struct Sei {
  uint8_t user_data[kSeiUserDataSize];
  uint32_t user_data_length;
  uint16_t display_primaries_x[3], display_primaries_y[3];
  uint16_t white_point_x, white_point_y;
  uint32_t max_display_mastering_luminance, min_display_mastering_luminance;
  uint16_t max_content_light_level, max_pic_average_light_level;
};

// One entry of an RPS subset or a reference picture list.
struct RefEntry {
  int32_t poc;
  uint8_t longTerm;
  uint8_t slot;
};

struct RefList {
  uint32_t count;
  RefEntry entry[kSubsetEntries + 2];
};

enum Subset { kStCurrBefore, kStCurrAfter, kStFoll, kLtCurr, kLtFoll, kNumSubsets };

struct Picture {
  uint32_t inUse;
  uint32_t marking;  // bit 0 needed for output, bit 1 used for reference
  uint32_t cvsCounter, temporalId, layer;
  int32_t poc;
  uint32_t lowestSliceType;
};

constexpr uint32_t kNeededForOutput = 1;
constexpr uint32_t kUsedForReference = 2;

struct SliceHeader {
  uint32_t first_slice_segment_in_pic_flag, no_output_of_prior_pics_flag;
  uint32_t slice_pic_parameter_set_id, dependent_slice_segment_flag;
  uint64_t slice_segment_address;
  uint32_t slice_type, pic_output_flag, colour_plane_id;
  uint32_t slice_pic_order_cnt_lsb, short_term_ref_pic_set_sps_flag, short_term_ref_pic_set_idx;
  uint32_t num_long_term_sps, num_long_term_pics;
  int32_t poc_lt[kRpsEntries];
  uint8_t used_by_curr_pic_lt[kRpsEntries];
  uint8_t delta_poc_msb_present_flag[kRpsEntries];
  uint32_t slice_temporal_mvp_enabled_flag, slice_sao_luma_flag, slice_sao_chroma_flag;
  uint32_t num_ref_idx_l0_active, num_ref_idx_l1_active;
  uint32_t ref_pic_list_modification_flag_l0, ref_pic_list_modification_flag_l1;
  uint32_t list_entry_l0[16], list_entry_l1[16];
  uint32_t mvd_l1_zero_flag, cabac_init_flag, collocated_from_l0_flag, collocated_ref_idx;
  uint32_t max_num_merge_cand, use_integer_mv_flag;
  int32_t slice_qp_delta, slice_cb_qp_offset, slice_cr_qp_offset;
  uint32_t cu_chroma_qp_offset_enabled_flag, deblocking_filter_override_flag;
  uint32_t slice_deblocking_filter_disabled_flag;
  int32_t slice_beta_offset_div2, slice_tc_offset_div2;
  uint32_t slice_loop_filter_across_slices_enabled_flag;
  uint32_t num_entry_point_offsets;
  int32_t slice_qp_y;
};

struct Block {
  void* raw;
};

}  // namespace h265hdr

// The decoder object. Plain data: created zero-filled in caller memory.
struct H265RefDecObj {
  uint32_t uiChannelId;
  uint32_t alignment;
  int32_t iMaxWidth, iMaxHeight;  // aligned up to 64
  int32_t iMaxRefNum, iMaxVPSNum, iMaxSPSNum, iMaxPPSNum;
  int32_t iBitDepth, bSccEnable, eThreadType, eOutputOrder;
  uint32_t magic;
  IQZ265DRef_MallocFxn MallocFxn;
  IQZ265DRef_FreeFxn FreeFxn;
  IQZ265DRef_LogFxn LogFxn;
  h265hdr::Block blocks[h265hdr::kMaxBlocks];
  uint32_t blockCount;
  uint32_t memoryGood;
  uint64_t ulUserValue;

  h265hdr::Vps* pstVPSList;
  h265hdr::ProfileTierLevel* ptlArea;
  h265hdr::Sps* pstSPSList;
  h265hdr::Pps* pstPPSList;
  uint32_t* tileColumnWidth;  // in CTBs, capacity tileColumnCapacity
  uint32_t* tileRowHeight;
  uint32_t tileColumnCapacity, tileRowCapacity;
  h265hdr::Sei* sei;

  // The NAL unit in hand.
  uint32_t nalUnitType, nuhLayerId, temporalId;
  h265hdr::BitReader reader;

  // Picture state.
  int32_t currentPoc;            // source of iPoc
  int32_t prevTid0Poc;
  uint32_t lastPicNalType;
  uint32_t cvsCounter;
  uint32_t noRaslOutputPending;
  uint32_t noRaslOutputFlag;
  int32_t currentSlot;           // -1 none
  uint32_t picStarted, picTemporalId;
  uint32_t independentHeaderValid;
  uint32_t noCurrentReference;
  uint32_t highestTid;
  h265hdr::Vps* activeVps;
  h265hdr::Sps* activeSps;
  h265hdr::Pps* activePps;
  h265hdr::SliceHeader slice;
  h265hdr::RefList subsets[h265hdr::kNumSubsets];
  h265hdr::RefList refPicList0, refPicList1;
  uint32_t segmentLowestSliceType;
  h265hdr::Picture store[h265hdr::kMaxStoreSlots];
};

namespace h265hdr {

#define H265_LOG(obj, level, ...) (obj)->LogFxn((obj)->uiChannelId, (level), __VA_ARGS__)

// Parameter-set and SEI readers over obj->reader. Result codes as the
// public header; ReadSei never fails.
uint32_t ReadVps(H265RefDecObj* obj);
uint32_t ReadSps(H265RefDecObj* obj, IQZ265DRef_OutArgs* out);
uint32_t ReadPps(H265RefDecObj* obj);
void ReadSei(H265RefDecObj* obj);

// Reads short-term set `stRpsIdx` of `sps` (syntax and derivation). False
// after its log line.
bool ReadStRps(H265RefDecObj* obj, Sps* sps, uint32_t stRpsIdx, bool inSliceHeader);

// Slice layer: reads a slice segment header and applies the slice result
// rule. Result code.
uint32_t DecodeSliceSegment(H265RefDecObj* obj, IQZ265DRef_OutArgs* out);

// Chooses the next picture for output at the end of a decode call. False
// when none is delivered.
bool OutputPicture(H265RefDecObj* obj, IQZ265DRef_OutArgs* out);

// Resets the picture and slice state to its values after creation.
void ResetPictureState(H265RefDecObj* obj);

}  // namespace h265hdr

#endif  // TRANSPORT_RECOVERY_H265HDR_IQZ265D_REF_INTERNAL_H
