#include "codecs/screen_encoder/h265encoder/header_params.h"

#include <cstring>

#include "support/securec/securec.h"

namespace qze {

const LevelLimit g_levelLimitTable[13] = {
    {30, 36864, 552960, 128, 2},
    {60, 122880, 3686400, 1500, 2},
    {63, 245760, 7372800, 3000, 2},
    {90, 552960, 16588800, 6000, 2},
    {93, 983040, 33177600, 10000, 2},
    {120, 2228224, 66846720, 12000, 4},
    {123, 2228224, 133693440, 20000, 4},
    {150, 8912896, 267386880, 25000, 6},
    {153, 8912896, 534773760, 40000, 8},
    {156, 8912896, 1069547520, 60000, 8},
    {180, 35651584, 1069547520, 60000, 8},
    {183, 35651584, 2139095040, 120000, 8},
    {186, 35651584, 4278190080u, 240000, 6},
};

namespace {

constexpr uint32_t kLevelMax = 186;

struct ListWriter {
  SyntaxElement* list;
  int32_t* index;
  void U(int32_t value, int32_t bits) { Add(value, kCodeU, bits); }
  void Ue(int32_t value) { Add(value, kCodeUe, 0); }
  void Se(int32_t value) { Add(value, kCodeSe, 0); }
  void Add(int32_t value, int32_t type, int32_t bits) {
    SyntaxElement& e = list[(*index)++];
    e.last = 0;
    e.value = value;
    e.codeType = type;
    e.numBits = bits;
  }
  void MarkLast() { list[*index - 1].last = 1; }
};

uint32_t Align8(uint32_t v) { return (v + 7) & ~7u; }

uint32_t ChooseLevel(const Qz265EncoderObject* enc, uint32_t maxDecPicBufferingMinus1) {
  const uint64_t w = enc->params.picWidth;
  const uint64_t h = enc->params.picHeight;
  const uint64_t picSize = w * h;
  const uint64_t fpsDen = enc->params.fpsDen == 0 ? 1 : enc->params.fpsDen;
  const uint64_t sampleRate = picSize * enc->params.fpsNum / fpsDen;
  const uint64_t peak = static_cast<uint64_t>(1.2 * enc->params.peakBitRate);
  for (const LevelLimit& l : g_levelLimitTable) {
    const uint64_t ps = l.maxLumaPs;
    if (picSize > ps || h * h > 8 * ps || w * w > 8 * ps) continue;
    uint32_t maxDpb;
    if (picSize <= ps / 4) {
      maxDpb = 16;
    } else if (picSize <= ps / 2) {
      maxDpb = 12;
    } else if (picSize <= 3 * (ps / 4)) {
      maxDpb = 8;
    } else {
      maxDpb = 6;
    }
    if (maxDecPicBufferingMinus1 >= maxDpb) continue;
    if (sampleRate > l.maxLumaSr) continue;
    if (!(l.maxBr > peak)) continue;
    return l.levelIdc;
  }
  return kLevelMax;
}

void FillProfile(ProfileTierLevel* ptl, bool screenContent) {
  ptl->general_profile_space = 0;
  ptl->general_tier_flag = 0;
  std::memset(ptl->general_profile_compatibility_flag, 0,
              sizeof(ptl->general_profile_compatibility_flag));
  if (screenContent) {
    ptl->general_profile_idc = 9;
    ptl->general_profile_compatibility_flag[9] = 1;
  } else {
    ptl->general_profile_idc = 1;
    ptl->general_profile_compatibility_flag[1] = 1;
    ptl->general_profile_compatibility_flag[2] = 1;
  }
  ptl->general_progressive_source_flag = 0;
  ptl->general_interlaced_source_flag = 0;
  ptl->general_non_packed_constraint_flag = 0;
  ptl->general_frame_only_constraint_flag = 0;
  std::memset(ptl->sub_layer_present_flag, 0, sizeof(ptl->sub_layer_present_flag));
}

uint8_t MaxNumReorder(const Qz265EncoderObject* enc) {
  const uint32_t b = enc->params.bframesNum;
  if (b == 0) return 0;
  if (b == 1 || enc->params.enableRefBframe == 0) return 1;
  return b <= 5 ? 2 : 3;
}

}  // namespace

bool IsScreenContentMode(const Qz265EncoderObject* enc) {
  return enc->tools.sccCurPicRefOn != 0 || enc->tools.paletteOn != 0;
}

int32_t GenerateVPS(Qz265EncoderObject* enc) {
  VpsRecord& v = enc->vps;
  std::memset(&v, 0, sizeof(v));
  const bool hier = enc->params.isHierarchical != 0;
  v.vps_video_parameter_set_id = 0;
  // One layer: the temporal sub-layers of hierarchical coding are not layers.
  v.vps_max_layers_minus1 = 0;
  v.vps_max_sub_layers_minus1 = hier ? 2 : 0;
  v.vps_temporal_id_nesting_flag = hier ? 0 : 1;
  FillProfile(&v.ptl, IsScreenContentMode(enc));
  v.vps_sub_layer_ordering_info_present_flag = 1;
  for (int32_t i = 0; i <= v.vps_max_sub_layers_minus1; ++i) {
    v.max_dec_pic_buffering_minus1[i] = static_cast<uint8_t>(enc->params.maxLTRFrameNum + 2);
    v.max_num_reorder_pics[i] = MaxNumReorder(enc);
    v.max_latency_increase_plus1[i] = static_cast<uint8_t>(enc->params.bframesNum + 1);
  }
  v.ptl.general_level_idc = static_cast<uint8_t>(ChooseLevel(enc, v.max_dec_pic_buffering_minus1[0]));
  v.vps_max_layer_id = 0;
  v.vps_num_layer_sets_minus1 = 0;
  v.vps_timing_info_present_flag = 1;
  v.vps_num_units_in_tick = enc->params.vuiUnitsInTick;
  v.vps_time_scale = enc->params.vuiTimeScaleBase;
  v.vps_poc_proportional_to_timing_flag = 0;
  v.vps_num_hrd_parameters = 0;
  return 0;
}

int32_t GenerateSPS(Qz265EncoderObject* enc) {
  SpsRecord& s = enc->sps;
  const VpsRecord& v = enc->vps;
  std::memset(&s, 0, sizeof(s));
  s.sps_video_parameter_set_id = 0;
  s.sps_max_sub_layers_minus1 = v.vps_max_sub_layers_minus1;
  s.sps_temporal_id_nesting_flag = v.vps_temporal_id_nesting_flag;
  if (memcpy_s(&s.ptl, sizeof(s.ptl), &v.ptl, sizeof(v.ptl)) != 0) {
    QZE_LOGE(enc->params.logCallback, "memcpy ProfileTierLevel failed!\n");
    return 1;
  }
  s.sps_seq_parameter_set_id = 0;
  s.chroma_format_idc = 1;
  const uint32_t w = enc->params.picWidth;
  const uint32_t h = enc->params.picHeight;
  s.pic_width_in_luma_samples = Align8(w);
  s.pic_height_in_luma_samples = Align8(h);
  s.conformance_window_flag = 1;
  s.conf_win_left_offset = 0;
  s.conf_win_top_offset = 0;
  s.conf_win_right_offset = (Align8(w) - w) / 2;
  s.conf_win_bottom_offset = (Align8(h) - h) / 2;
  s.bit_depth_luma_minus8 = 0;
  s.bit_depth_chroma_minus8 = 0;
  s.log2_max_pic_order_cnt_lsb_minus4 = 4;
  s.sps_sub_layer_ordering_info_present_flag = 1;
  for (int32_t i = 0; i <= s.sps_max_sub_layers_minus1; ++i) {
    s.max_dec_pic_buffering_minus1[i] = static_cast<uint8_t>(enc->params.maxLTRFrameNum + 2);
    s.max_num_reorder_pics[i] = v.max_num_reorder_pics[i];
    s.max_latency_increase_plus1[i] = v.max_latency_increase_plus1[i];
  }
  s.log2_min_luma_coding_block_size_minus3 = 0;
  s.log2_diff_max_min_luma_coding_block_size = 3;
  s.log2_min_luma_transform_block_size_minus2 = 0;
  s.log2_diff_max_min_luma_transform_block_size = 3;
  s.maxTuDepthInter = 2;
  s.maxTuDepthIntra = 1;
  s.scaling_list_enabled_flag = 0;
  s.amp_enabled_flag = 0;
  s.sample_adaptive_offset_enabled_flag =
      (enc->params.enableSaoLuma != 0 || enc->params.enableSaoChroma != 0) ? 1 : 0;
  s.pcm_enabled_flag = 0;
  s.num_short_term_ref_pic_sets = 0;
  s.long_term_ref_pics_present_flag = 1;
  s.num_long_term_ref_pics_sps = 0;
  s.sps_temporal_mvp_enabled_flag = enc->params.maxLTRFrameNum < 1 ? 1 : 0;
  s.strong_intra_smoothing_enabled_flag = 1;
  s.vui_parameters_present_flag = 1;
  s.video_format = 5;
  s.colour_primaries = 2;
  s.transfer_characteristics = 2;
  s.matrix_coeffs = 2;
  s.vui_timing_info_present_flag = 1;
  s.vui_num_units_in_tick = enc->params.vuiUnitsInTick;
  s.vui_time_scale = 2 * enc->params.vuiTimeScaleBase;
  if (IsScreenContentMode(enc)) {
    s.sps_extension_present_flag = 1;
    s.sps_scc_extension_flag = 1;
    s.sps_curr_pic_ref_enabled_flag = 1;
    s.palette_mode_enabled_flag = 1;
    s.palette_max_size = 63;
    s.delta_palette_max_predictor_size = 65;
    s.sps_palette_predictor_initializers_present_flag = 0;
    s.motion_vector_resolution_control_idc = 0;
    s.intra_boundary_filtering_disabled_flag = 0;
  }
  return 0;
}

int32_t GeneratePPS(Qz265EncoderObject* enc) {
  PpsRecord& p = enc->pps;
  std::memset(&p, 0, sizeof(p));
  const bool cqp = enc->rcMode == QZE_RC_CQP;
  p.qpGroupSize = cqp ? 64 : 16;
  p.sign_data_hiding_enabled_flag = enc->tools.signHidingOn;
  p.num_ref_idx_l0_default_active_minus1 = 1;
  p.num_ref_idx_l1_default_active_minus1 = 1;
  p.init_qp_minus26 = 0;
  p.cu_qp_delta_enabled_flag = cqp ? 0 : 1;
  p.diff_cu_qp_delta_depth = cqp ? 0 : 2;
  p.entropy_coding_sync_enabled_flag = enc->params.wppThreadNum > 1 ? 1 : 0;
  p.pps_loop_filter_across_slices_enabled_flag = 1;
  p.deblocking_filter_override_enabled_flag = 0;
  p.pps_deblocking_filter_disabled_flag = enc->params.enableDeblock == 0 ? 1 : 0;
  p.pps_beta_offset_div2 = enc->params.betaOffset;
  p.pps_tc_offset_div2 = enc->params.tcOffset;
  p.deblocking_filter_control_present_flag =
      (p.pps_deblocking_filter_disabled_flag != 0 || p.pps_beta_offset_div2 != 0 ||
       p.pps_tc_offset_div2 != 0)
          ? 1
          : 0;
  p.log2_parallel_merge_level_minus2 = 0;
  if (IsScreenContentMode(enc)) {
    p.pps_extension_present_flag = 1;
    p.pps_scc_extension_flag = 1;
    p.pps_curr_pic_ref_enabled_flag = 1;
    p.residual_adaptive_colour_transform_enabled_flag = 0;
    p.pps_palette_predictor_initializers_present_flag = 0;
  }
  return 0;
}

int32_t GenerateSEI() { return 0; }

int32_t GenerateHearerInfo(Qz265EncoderObject* enc) {
  QZE_LogCallback log = enc->params.logCallback;
  if (GenerateVPS(enc) != 0) {
    QZE_LOGE(log, "GenerateVPS failed!\n");
    return 1;
  }
  if (GenerateSPS(enc) != 0) {
    QZE_LOGE(log, "GenerateSPS failed!\n");
    return 1;
  }
  if (GeneratePPS(enc) != 0) {
    QZE_LOGE(log, "GeneratePPS failed!\n");
    return 1;
  }
  return 0;
}

void GetProfileTierLevel(SyntaxElement* list, int32_t* index, const ProfileTierLevel* ptl,
                         int32_t maxNumSubLayersMinus1) {
  ListWriter w{list, index};
  w.U(ptl->general_profile_space, 2);
  w.U(ptl->general_tier_flag, 1);
  w.U(ptl->general_profile_idc, 5);
  for (int32_t j = 0; j < 32; ++j) w.U(ptl->general_profile_compatibility_flag[j], 1);
  w.U(ptl->general_progressive_source_flag, 1);
  w.U(ptl->general_interlaced_source_flag, 1);
  w.U(ptl->general_non_packed_constraint_flag, 1);
  w.U(ptl->general_frame_only_constraint_flag, 1);
  w.U(0, 16);
  w.U(0, 16);
  w.U(0, 12);
  w.U(ptl->general_level_idc, 8);
  for (int32_t i = 0; i < maxNumSubLayersMinus1; ++i) {
    w.U(ptl->sub_layer_present_flag[i], 1);
    w.U(ptl->sub_layer_present_flag[i], 1);
  }
  if (maxNumSubLayersMinus1 > 0) {
    for (int32_t i = maxNumSubLayersMinus1; i < 8; ++i) w.U(0, 2);
  }
}

void GetScalingListData(SyntaxElement* list, int32_t* index, const ScalingListData* data) {
  ListWriter w{list, index};
  for (int32_t sizeId = 0; sizeId < 4; ++sizeId) {
    const int32_t matrices = sizeId == 3 ? 2 : 6;
    for (int32_t m = 0; m < matrices; ++m) {
      w.U(data->scaling_list_pred_mode_flag[sizeId][m], 1);
      if (data->scaling_list_pred_mode_flag[sizeId][m] == 0) {
        w.Ue(data->scaling_list_pred_matrix_id_delta[sizeId][m]);
        continue;
      }
      if (sizeId > 1) w.Se(data->scaling_list_dc_coef_minus8[sizeId - 2][m]);
      const int32_t coefNum = (1 << (4 + 2 * sizeId)) < 64 ? (1 << (4 + 2 * sizeId)) : 64;
      for (int32_t i = 0; i < coefNum; ++i) w.Se(data->scaling_list_delta_coef[sizeId][m][i]);
    }
  }
}

void GetVPS(HeaderSyntaxBuffer* buf, const VpsRecord* v) {
  int32_t index = 0;
  ListWriter w{buf->vpsElements, &index};
  w.U(v->vps_video_parameter_set_id, 4);
  w.U(3, 2);  // vps_base_layer_internal_flag, vps_base_layer_available_flag
  w.U(v->vps_max_layers_minus1, 6);
  w.U(v->vps_max_sub_layers_minus1, 3);
  w.U(v->vps_temporal_id_nesting_flag, 1);
  w.U(0xFFFF, 16);
  GetProfileTierLevel(buf->vpsElements, &index, &v->ptl, v->vps_max_sub_layers_minus1);
  w.U(v->vps_sub_layer_ordering_info_present_flag, 1);
  for (int32_t i = 0; i <= v->vps_max_sub_layers_minus1; ++i) {
    w.Ue(v->max_dec_pic_buffering_minus1[i]);
    w.Ue(v->max_num_reorder_pics[i]);
    w.Ue(v->max_latency_increase_plus1[i]);
  }
  w.U(v->vps_max_layer_id, 6);
  w.Ue(v->vps_num_layer_sets_minus1);
  w.U(v->vps_timing_info_present_flag, 1);
  if (v->vps_timing_info_present_flag != 0) {
    w.U(static_cast<int32_t>(v->vps_num_units_in_tick), 32);
    w.U(static_cast<int32_t>(v->vps_time_scale), 32);
    w.U(v->vps_poc_proportional_to_timing_flag, 1);
    w.Ue(v->vps_num_hrd_parameters);
  }
  w.U(0, 1);  // vps_extension_flag
  w.MarkLast();
}

void GetSPS(HeaderSyntaxBuffer* buf, const SpsRecord* s, const Qz265EncoderObject* /*enc*/) {
  int32_t index = 0;
  ListWriter w{buf->spsElements, &index};
  w.U(s->sps_video_parameter_set_id, 4);
  w.U(s->sps_max_sub_layers_minus1, 3);
  w.U(s->sps_temporal_id_nesting_flag, 1);
  GetProfileTierLevel(buf->spsElements, &index, &s->ptl, s->sps_max_sub_layers_minus1);
  w.Ue(s->sps_seq_parameter_set_id);
  w.Ue(s->chroma_format_idc);
  w.Ue(static_cast<int32_t>(s->pic_width_in_luma_samples));
  w.Ue(static_cast<int32_t>(s->pic_height_in_luma_samples));
  w.U(s->conformance_window_flag, 1);
  if (s->conformance_window_flag != 0) {
    w.Ue(static_cast<int32_t>(s->conf_win_left_offset));
    w.Ue(static_cast<int32_t>(s->conf_win_right_offset));
    w.Ue(static_cast<int32_t>(s->conf_win_top_offset));
    w.Ue(static_cast<int32_t>(s->conf_win_bottom_offset));
  }
  w.Ue(s->bit_depth_luma_minus8);
  w.Ue(s->bit_depth_chroma_minus8);
  w.Ue(s->log2_max_pic_order_cnt_lsb_minus4);
  w.U(s->sps_sub_layer_ordering_info_present_flag, 1);
  for (int32_t i = 0; i <= s->sps_max_sub_layers_minus1; ++i) {
    w.Ue(s->max_dec_pic_buffering_minus1[i]);
    w.Ue(s->max_num_reorder_pics[i]);
    w.Ue(s->max_latency_increase_plus1[i]);
  }
  w.Ue(s->log2_min_luma_coding_block_size_minus3);
  w.Ue(s->log2_diff_max_min_luma_coding_block_size);
  w.Ue(s->log2_min_luma_transform_block_size_minus2);
  w.Ue(s->log2_diff_max_min_luma_transform_block_size);
  // The records hold the depth plus one (zero before the first IDR picture).
  w.Ue(s->maxTuDepthInter > 0 ? s->maxTuDepthInter - 1 : 0);
  w.Ue(s->maxTuDepthIntra > 0 ? s->maxTuDepthIntra - 1 : 0);
  w.U(s->scaling_list_enabled_flag, 1);
  if (s->scaling_list_enabled_flag != 0) {
    w.U(s->sps_scaling_list_data_present_flag, 1);
    if (s->sps_scaling_list_data_present_flag != 0) {
      GetScalingListData(buf->spsElements, &index, &s->scalingList);
    }
  }
  w.U(s->amp_enabled_flag, 1);
  w.U(s->sample_adaptive_offset_enabled_flag, 1);
  w.U(s->pcm_enabled_flag, 1);
  w.Ue(s->num_short_term_ref_pic_sets);
  w.U(s->long_term_ref_pics_present_flag, 1);
  if (s->long_term_ref_pics_present_flag != 0) w.Ue(s->num_long_term_ref_pics_sps);
  w.U(s->sps_temporal_mvp_enabled_flag, 1);
  w.U(s->strong_intra_smoothing_enabled_flag, 1);
  w.U(s->vui_parameters_present_flag, 1);
  if (s->vui_parameters_present_flag != 0) {
    w.U(s->aspect_ratio_info_present_flag, 1);
    if (s->aspect_ratio_info_present_flag != 0) {
      w.U(s->aspect_ratio_idc, 8);
      if (s->aspect_ratio_idc == 255) {
        w.U(s->sar_width, 16);
        w.U(s->sar_height, 16);
      }
    }
    w.U(s->overscan_info_present_flag, 1);
    w.U(s->video_signal_type_present_flag, 1);
    w.U(s->chroma_loc_info_present_flag, 1);
    w.U(s->neutral_chroma_indication_flag, 1);
    w.U(s->field_seq_flag, 1);
    w.U(s->frame_field_info_present_flag, 1);
    w.U(s->default_display_window_flag, 1);
    w.U(s->vui_timing_info_present_flag, 1);
    if (s->vui_timing_info_present_flag != 0) {
      w.U(static_cast<int32_t>(s->vui_num_units_in_tick), 32);
      w.U(static_cast<int32_t>(s->vui_time_scale >> 1), 32);
      w.U(s->vui_poc_proportional_to_timing_flag, 1);
      w.U(s->vui_hrd_parameters_present_flag, 1);
    }
    w.U(s->bitstream_restriction_flag, 1);
  }
  w.U(s->sps_extension_present_flag, 1);
  if (s->sps_extension_present_flag != 0) {
    w.U(s->sps_range_extension_flag, 1);
    w.U(s->sps_multilayer_extension_flag, 1);
    w.U(s->sps_3d_extension_flag, 1);
    w.U(s->sps_scc_extension_flag, 1);
    for (int32_t i = 3; i >= 0; --i) w.U((s->sps_extension_4bits >> i) & 1, 1);
    if (s->sps_scc_extension_flag != 0) {
      w.U(s->sps_curr_pic_ref_enabled_flag, 1);
      w.U(s->palette_mode_enabled_flag, 1);
      if (s->palette_mode_enabled_flag != 0) {
        w.Ue(static_cast<int32_t>(s->palette_max_size));
        w.Ue(static_cast<int32_t>(s->delta_palette_max_predictor_size));
        w.U(s->sps_palette_predictor_initializers_present_flag, 1);
      }
      w.U(s->motion_vector_resolution_control_idc, 2);
      w.U(s->intra_boundary_filtering_disabled_flag, 1);
    }
  }
  w.MarkLast();
}

void GetPPS(HeaderSyntaxBuffer* buf, const PpsRecord* p, const Qz265EncoderObject* /*enc*/) {
  int32_t index = 0;
  ListWriter w{buf->ppsElements, &index};
  w.Ue(p->pps_pic_parameter_set_id);
  w.Ue(p->pps_seq_parameter_set_id);
  w.U(p->dependent_slice_segments_enabled_flag, 1);
  w.U(p->output_flag_present_flag, 1);
  w.U(p->num_extra_slice_header_bits, 3);
  w.U(p->sign_data_hiding_enabled_flag, 1);
  w.U(p->cabac_init_present_flag, 1);
  w.Ue(p->num_ref_idx_l0_default_active_minus1);
  w.Ue(p->num_ref_idx_l1_default_active_minus1);
  w.Se(p->init_qp_minus26);
  w.U(p->constrained_intra_pred_flag, 1);
  w.U(p->transform_skip_enabled_flag, 1);
  w.U(p->cu_qp_delta_enabled_flag, 1);
  if (p->cu_qp_delta_enabled_flag != 0) w.Ue(p->diff_cu_qp_delta_depth);
  w.Se(p->pps_cb_qp_offset);
  w.Se(p->pps_cr_qp_offset);
  w.U(p->pps_slice_chroma_qp_offsets_present_flag, 1);
  w.U(p->weighted_pred_flag, 1);
  w.U(p->weighted_bipred_flag, 1);
  w.U(p->transquant_bypass_enabled_flag, 1);
  w.U(p->tiles_enabled_flag, 1);
  w.U(p->entropy_coding_sync_enabled_flag, 1);
  w.U(p->pps_loop_filter_across_slices_enabled_flag, 1);
  w.U(p->deblocking_filter_control_present_flag, 1);
  if (p->deblocking_filter_control_present_flag != 0) {
    w.U(p->deblocking_filter_override_enabled_flag, 1);
    w.U(p->pps_deblocking_filter_disabled_flag, 1);
    if (p->pps_deblocking_filter_disabled_flag == 0) {
      w.Se(p->pps_beta_offset_div2);
      w.Se(p->pps_tc_offset_div2);
    }
  }
  w.U(p->pps_scaling_list_data_present_flag, 1);
  if (p->pps_scaling_list_data_present_flag != 0) {
    GetScalingListData(buf->ppsElements, &index, &p->scalingList);
  }
  w.U(p->lists_modification_present_flag, 1);
  w.Ue(p->log2_parallel_merge_level_minus2);
  w.U(p->slice_segment_header_extension_present_flag, 1);
  w.U(p->pps_extension_present_flag, 1);
  if (p->pps_extension_present_flag != 0) {
    w.U(p->pps_range_extension_flag, 1);
    w.U(p->pps_multilayer_extension_flag, 1);
    w.U(p->pps_3d_extension_flag, 1);
    w.U(p->pps_scc_extension_flag, 1);
    for (int32_t i = 3; i >= 0; --i) w.U((p->pps_extension_4bits >> i) & 1, 1);
    if (p->pps_range_extension_flag != 0) {
      if (p->transform_skip_enabled_flag != 0) w.Ue(p->log2_max_transform_skip_block_size_minus2);
      w.U(0, 1);  // cross_component_prediction_enabled_flag
      w.U(0, 1);  // chroma_qp_offset_list_enabled_flag
      w.Ue(0);    // log2_sao_offset_scale_luma
      w.Ue(0);    // log2_sao_offset_scale_chroma
    }
    if (p->pps_scc_extension_flag != 0) {
      w.U(p->pps_curr_pic_ref_enabled_flag, 1);
      w.U(p->residual_adaptive_colour_transform_enabled_flag, 1);
      w.U(p->pps_palette_predictor_initializers_present_flag, 1);
    }
  }
  w.MarkLast();
}

void GetSEI(HeaderSyntaxBuffer* buf, const SeiRecord* sei) {
  static const uint8_t kUuid[16] = {0x2C, 0xA2, 0xDE, 0x09, 0xB5, 0x17, 0x47, 0xDB,
                                    0xBB, 0x55, 0xA4, 0xFE, 0x7F, 0xC2, 0xFC, 0x4E};
  int32_t index = 0;
  ListWriter w{buf->seiElements, &index};
  w.U(sei->payloadType, 8);
  uint32_t size = sei->payloadSize;
  while (size > 254) {
    w.U(0xFF, 8);
    size -= 255;
  }
  w.U(static_cast<int32_t>(size), 8);
  for (uint8_t b : kUuid) w.U(b, 8);
  for (uint8_t b : sei->payload) w.U(b, 8);
  w.MarkLast();
}

void BuildParameterSetLists(HeaderSyntaxBuffer* buf, const Qz265EncoderObject* enc) {
  std::memset(buf, 0, sizeof(*buf));
  buf->isSlice = 0;
  GetVPS(buf, &enc->vps);
  GetSPS(buf, &enc->sps, enc);
  GetPPS(buf, &enc->pps, enc);
}

}  // namespace qze
