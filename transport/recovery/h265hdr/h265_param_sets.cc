// VPS, SPS, PPS and SEI readers of the H.265 header decoder, with the
// structures they share: profile/tier/level, HRD parameters, VUI, scaling
// list data and the short-term reference picture set.
//
// Every value that later indexes an array or sizes a loop is range-checked
// before use; loops driven by stream counts also stop once the data has run
// out, so a hostile unit costs at most a pass over its own bytes.
#include <cstdint>
#include <cstring>

#include "transport/recovery/h265hdr/iqz265d_ref_internal.h"

namespace h265hdr {
namespace {

// Consumes 88 bits: 2 + 1 + 5 + 32 + 4 + 43 + 1. level_idc is not among them; ReadPtl reads it,
// because a sub-layer signals its profile and its level with separate flags.
void ReadPtlLayer(BitReader& r, PtlLayer& p) {
  p.profile_space = r.U(2);
  p.tier_flag = r.Flag();
  p.profile_idc = r.U(5);
  p.compatibility_flags = r.U(32);
  p.progressive_source_flag = r.Flag();
  p.interlaced_source_flag = r.Flag();
  p.non_packed_constraint_flag = r.Flag();
  p.frame_only_constraint_flag = r.Flag();
  // 43 bits are more than one 32-bit read can give, so U64 takes 11 high bits and then 32 low
  // bits.
  p.constraint_43bits = r.U64(43);
  p.inbld_flag = r.Flag();
}

// Flag j is the j-th bit read of a field stored most significant bit first, so it sits at bit 31 -
// j: flag 1 is bit 30 and flag 2 is bit 29. j must be in 0..31 for the shift to be defined.
uint32_t CompatFlag(const PtlLayer& p, int j) { return (p.compatibility_flags >> (31 - j)) & 1u; }

// Profile, tier and level with profilePresentFlag 1. Never fails.
void ReadPtl(H265RefDecObj* obj, ProfileTierLevel& ptl, uint32_t maxSubLayersMinus1) {
  BitReader& r = obj->reader;
  // Sub-layers whose present flags turn out to be 0 keep the zeros written here.
  std::memset(&ptl, 0, sizeof(ptl));
  ReadPtlLayer(r, ptl.general);
  ptl.general.level_idc = r.U(8);
  for (uint32_t i = 0; i < maxSubLayersMinus1 && i < 6; ++i) {
    ptl.sub_layer_profile_present_flag[i] = static_cast<uint8_t>(r.Flag());
    ptl.sub_layer_level_present_flag[i] = static_cast<uint8_t>(r.Flag());
  }
  if (maxSubLayersMinus1 > 0) {
    // The flag pairs and this padding together make eight 2-bit groups as soon as there is more
    // than one sub-layer. With maxSubLayersMinus1 of 2, two flag pairs and six pads fill 16 bits.
    // Leaving the padding unread would shift each field that follows.
    for (uint32_t i = maxSubLayersMinus1; i < 8; ++i) {
      (void)r.U(2);  // reserved_zero_2bits
    }
  }
  // The presence flags of all sub-layers come before the data of the first one, so the data needs
  // a second loop and cannot be read beside its flags.
  for (uint32_t i = 0; i < maxSubLayersMinus1 && i < 6; ++i) {
    if (ptl.sub_layer_profile_present_flag[i] != 0) {
      ReadPtlLayer(r, ptl.sub_layer[i]);
    }
    if (ptl.sub_layer_level_present_flag[i] != 0) {
      ptl.sub_layer[i].level_idc = r.U(8);
    }
  }
  const PtlLayer& g = ptl.general;
  // From here on the values are only judged for the log, at level 1. The structure is complete at
  // this point and the caller gets no verdict, so a stream with another profile is still read.
  if (g.profile_space != 0) {
    H265_LOG(obj, 1, "IQZ265D_Decode : The value of general_profile_space is %d, should be equal to 0!\n",
             static_cast<int32_t>(g.profile_space));
  }
  if (!(g.profile_idc == 1 && CompatFlag(g, 1) == 1 && CompatFlag(g, 2) == 1)) {
    H265_LOG(obj, 1,
             "IQZ265D_Decode : The value of general_profile_idc and "
             "pstPTL->general_profile_compatibility_flag[1] and "
             "pstPTL->general_profile_compatibility_flag[2] should all equal to 1, which is %d, %d "
             "and %d!\n",
             static_cast<int32_t>(g.profile_idc), static_cast<int32_t>(CompatFlag(g, 1)),
             static_cast<int32_t>(CompatFlag(g, 2)));
  }
  if (g.level_idc >= 187) {
    H265_LOG(obj, 1, "IQZ265D_Decode : The value of general_profile_idc is %d, it should be less than 186!\n",
             static_cast<int32_t>(g.level_idc));
  }
}

// Fills entries[0..cpbCnt], both ends included, so the array needs cpbCnt + 1 slots;
// ReadHrdSubLayer caps cpbCnt at 31. Bit rates must rise from entry to entry and buffer sizes must
// not. The first breach returns false and leaves the entries read so far in place.
bool ReadCpbEntries(H265RefDecObj* obj, CpbEntry* entries, uint32_t cpbCnt, bool subPic) {
  BitReader& r = obj->reader;
  for (uint32_t j = 0; j <= cpbCnt; ++j) {
    CpbEntry& e = entries[j];
    e.bit_rate_value_minus1 = r.Ue();
    // The largest value a complete code can give is 2^32 - 2, so 0xFFFFFFFF is Ue's sentinel for a
    // code that is cut off or has more than 31 leading zeros. The same test on other ue(v) fields
    // below has the same meaning.
    if (e.bit_rate_value_minus1 == 0xFFFFFFFFu) {
      H265_LOG(obj, 0, "IQZ265D_Decode : The value of bit_rate_value_minus1 is out of the range of 0~2^32-2!\n");
      return false;
    }
    // Equal rates are refused as well: after a stored 999 the next entry needs at least 1000.
    if (j > 0 && e.bit_rate_value_minus1 <= entries[j - 1].bit_rate_value_minus1) {
      H265_LOG(obj, 0,
               "IQZ265D_Decode : The value of bit_rate_value_minus1[i] is less than "
               "bit_rate_value_minus1[i-1]!\n");
      return false;
    }
    e.cpb_size_value_minus1 = r.Ue();
    if (e.cpb_size_value_minus1 == 0xFFFFFFFFu) {
      H265_LOG(obj, 0, "IQZ265D_Decode : The value of cpb_size_value_minus1 is out of the range of 0~2^32-2!\n");
      return false;
    }
    // An equal size passes here, unlike an equal rate: 500 may be followed by 500 or 400, but not
    // by 501.
    if (j > 0 && e.cpb_size_value_minus1 > entries[j - 1].cpb_size_value_minus1) {
      H265_LOG(obj, 0,
               "IQZ265D_Decode : The value of cpb_size_value_minus1[i] is greater than "
               "cpb_size_value_minus1[i-1]!\n");
      return false;
    }
    // The two sub-picture codes are in the stream only when the HRD's sub-picture flag is set, so
    // the caller has to pass that flag correctly or the reader loses its place. Size comes before
    // rate here, the reverse of the pair above, and the order rules are the same.
    if (subPic) {
      e.cpb_size_du_value_minus1 = r.Ue();
      if (e.cpb_size_du_value_minus1 == 0xFFFFFFFFu) {
        H265_LOG(obj, 0,
                 "IQZ265D_Decode : The value of cpb_size_du_value_minus1 is out of the range of "
                 "0~2^32-2!\n");
        return false;
      }
      if (j > 0 && e.cpb_size_du_value_minus1 > entries[j - 1].cpb_size_du_value_minus1) {
        H265_LOG(obj, 0,
                 "IQZ265D_Decode : The value of cpb_size_du_value_minus1[i] is greater than "
                 "cpb_size_du_value_minus1[i-1]!\n");
        return false;
      }
      e.bit_rate_du_value_minus1 = r.Ue();
      if (e.bit_rate_du_value_minus1 == 0xFFFFFFFFu) {
        H265_LOG(obj, 0,
                 "IQZ265D_Decode : The value of bit_rate_du_value_minus1 is out of the range of "
                 "0~2^32-2!\n");
        return false;
      }
      if (j > 0 && e.bit_rate_du_value_minus1 <= entries[j - 1].bit_rate_du_value_minus1) {
        H265_LOG(obj, 0,
                 "IQZ265D_Decode : The value of bit_rate_du_value_minus1[i] is not bigger than "
                 "bit_rate_du_value_minus1[i-1]!\n");
        return false;
      }
    }
    e.cbr_flag = r.Flag();
  }
  return true;
}

// The HRD's common information: which parameter kinds follow, sub-picture
// parameters, scales and delay lengths.
void ReadHrdCommonInfo(BitReader& r, Hrd& hrd) {
  hrd.nal_hrd_parameters_present_flag = r.Flag();
  hrd.vcl_hrd_parameters_present_flag = r.Flag();
  // With neither kind present the stream holds no further common fields. The early return leaves
  // the record as it was, for example with the delay lengths that SetHrdDefaults put there.
  if (hrd.nal_hrd_parameters_present_flag == 0 && hrd.vcl_hrd_parameters_present_flag == 0) {
    return;
  }
  hrd.sub_pic_hrd_params_present_flag = r.Flag();
  if (hrd.sub_pic_hrd_params_present_flag != 0) {
    hrd.tick_divisor_minus2 = r.U(8);
    hrd.du_cpb_removal_delay_increment_length_minus1 = r.U(5);
    hrd.sub_pic_cpb_params_in_pic_timing_sei_flag = r.Flag();
    hrd.dpb_output_delay_du_length_minus1 = r.U(5);
  }
  hrd.bit_rate_scale = r.U(4);
  hrd.cpb_size_scale = r.U(4);
  // The sub-picture size scale follows the two general scales and not the other sub-picture
  // fields, so the flag is tested a second time to keep the stream order.
  if (hrd.sub_pic_hrd_params_present_flag != 0) {
    hrd.cpb_size_du_scale = r.U(4);
  }
  hrd.initial_cpb_removal_delay_length_minus1 = r.U(5);
  hrd.au_cpb_removal_delay_length_minus1 = r.U(5);
  hrd.dpb_output_delay_length_minus1 = r.U(5);
}

// One sub-layer's picture-rate flags, CPB count and CPB entries.
bool ReadHrdSubLayer(H265RefDecObj* obj, const Hrd& hrd, HrdSubLayer& s, uint32_t i) {
  BitReader& r = obj->reader;
  s.fixed_pic_rate_general_flag = r.Flag();
  // The second flag is coded only when the general one is 0. A general flag of 1 implies it, hence
  // the preset 1.
  s.fixed_pic_rate_within_cvs_flag = 1;
  if (s.fixed_pic_rate_general_flag == 0) {
    s.fixed_pic_rate_within_cvs_flag = r.Flag();
  }
  s.low_delay_hrd_flag = 0;
  // A fixed picture rate brings an elemental duration, and low_delay_hrd_flag stays 0. Without a
  // fixed rate the low-delay flag is coded in its place and decides whether a CPB count follows.
  if (s.fixed_pic_rate_within_cvs_flag != 0) {
    s.elemental_duration_in_tc_minus1 = r.Ue();
    // An upper bound like this also refuses a cut-off code, because Ue's sentinel 0xFFFFFFFF lies
    // far above it. That is why such fields have no separate test for the end of the data.
    if (s.elemental_duration_in_tc_minus1 > 2047) {
      H265_LOG(obj, 0,
               "IQZ265D_Decode : The value of elemental_duration_in_tc_minus1[%d] is %d, should be "
               "less than 2048!\n",
               static_cast<int32_t>(i), static_cast<int32_t>(s.elemental_duration_in_tc_minus1));
      return false;
    }
  } else {
    s.low_delay_hrd_flag = r.Flag();
  }
  // The count is in minus1 form, so the 0 kept for low delay still means one CPB entry.
  s.cpb_cnt_minus1 = 0;
  if (s.low_delay_hrd_flag == 0) {
    s.cpb_cnt_minus1 = r.Ue();
    // With 31, the largest value let through, ReadCpbEntries writes entries 0 to 31.
    if (s.cpb_cnt_minus1 > 31) {
      H265_LOG(obj, 0,
               "IQZ265D_Decode : The value of cpb_cnt_minus1[%d] is %d, should be less than 32!\n",
               static_cast<int32_t>(i), static_cast<int32_t>(s.cpb_cnt_minus1));
      return false;
    }
  }
  const bool subPic = hrd.sub_pic_hrd_params_present_flag != 0;
  // The NAL entries come before the VCL entries in the stream, and both lists share one count and
  // one sub-picture setting. Since reading has side effects, the two blocks cannot change places.
  if (hrd.nal_hrd_parameters_present_flag != 0 &&
      !ReadCpbEntries(obj, s.nal, s.cpb_cnt_minus1, subPic)) {
    return false;
  }
  if (hrd.vcl_hrd_parameters_present_flag != 0 &&
      !ReadCpbEntries(obj, s.vcl, s.cpb_cnt_minus1, subPic)) {
    return false;
  }
  return true;
}

// Without common information the fields already in hrd stay in force and steer the sub-layer
// reads: the NAL and VCL flags say which entry lists follow. ReadVpsTiming depends on this when it
// passes the same record for one HRD after another.
bool ReadHrd(H265RefDecObj* obj, Hrd& hrd, bool commonInfPresent, uint32_t maxSubLayersMinus1) {
  if (commonInfPresent) {
    ReadHrdCommonInfo(obj->reader, hrd);
  }
  // The count is in minus1 form, so a value of 2 reads three sub-layers. The second bound holds
  // the index below kMaxSubLayers whatever the caller passes.
  for (uint32_t i = 0; i <= maxSubLayersMinus1 && i < static_cast<uint32_t>(kMaxSubLayers); ++i) {
    if (!ReadHrdSubLayer(obj, hrd, hrd.sub_layer[i], i)) {
      return false;
    }
  }
  return true;
}

// The lengths are in minus1 form, so 23 stands for delay fields of 24 bits. Callers run this after
// clearing the record and before ReadHrd, which replaces the lengths only when NAL or VCL
// parameters are present; run later, it would overwrite lengths taken from the stream.
void SetHrdDefaults(Hrd& hrd) {
  hrd.initial_cpb_removal_delay_length_minus1 = 23;
  hrd.au_cpb_removal_delay_length_minus1 = 23;
  hrd.dpb_output_delay_length_minus1 = 23;
}

// Skips a scaling_list_data() structure; its values are not kept.
void SkipScalingListData(BitReader& r) {
  for (uint32_t sizeId = 0; sizeId < 4; ++sizeId) {
    // Size 3 codes just matrices 0 and 3, so the step widens to 3 there. That makes 6 + 6 + 6 + 2
    // = 20 lists.
    for (uint32_t matrixId = 0; matrixId < 6; matrixId += sizeId == 3 ? 3 : 1) {
      if (r.Flag() == 0) {
        (void)r.Ue();  // scaling_list_pred_matrix_id_delta
        continue;
      }
      // The two larger sizes still code 64 coefficients, with a separate DC value ahead of them.
      const uint32_t coefNum = sizeId == 0 ? 16 : 64;
      if (sizeId > 1) {
        (void)r.Se();  // scaling_list_dc_coef_minus8
      }
      // Each coefficient has to be parsed to find where it ends, even though its value is dropped.
      // The Exhausted test cuts a list short once the data has run out.
      for (uint32_t i = 0; i < coefNum && !r.Exhausted(); ++i) {
        (void)r.Se();
      }
    }
  }
}

// Aspect ratio, overscan, video signal type and chroma sample locations.
bool ReadVuiSampleFormat(H265RefDecObj* obj, Vui& v) {
  BitReader& r = obj->reader;
  // Each group in this part has its own presence flag. Fields of an absent group keep the zeros
  // from ReadVui's memset.
  if (r.Flag() != 0) {  // aspect_ratio_info_present_flag
    v.aspect_ratio_idc = r.U(8);
    // 255 is the escape value that announces an explicit sample width and height; for other codes
    // sar_width and sar_height stay 0.
    if (v.aspect_ratio_idc == 255) {
      v.sar_width = r.U(16);
      v.sar_height = r.U(16);
    }
  }
  if (r.Flag() != 0) {  // overscan_info_present_flag
    (void)r.Flag();
  }
  if (r.Flag() != 0) {  // video_signal_type_present_flag
    v.video_format = r.U(3);
    v.video_full_range_flag = r.Flag();
    // The three colour codes have a presence flag of their own inside the video signal group, so a
    // format and range flag may come without them.
    if (r.Flag() != 0) {
      v.colour_primaries = r.U(8);
      v.transfer_characteristics = r.U(8);
      v.matrix_coeffs = r.U(8);
    }
  }
  if (r.Flag() != 0) {  // chroma_loc_info_present_flag
    v.chroma_sample_loc_type_top_field = r.Ue();
    // Types 0 to 5 are accepted. The bottom-field code is read only after the top one has passed,
    // so a failure here leaves the bottom type at 0.
    if (v.chroma_sample_loc_type_top_field > 5) {
      H265_LOG(obj, 0, "IQZ265D_Decode : the value of chroma_sample_loc_type_top_field is error !\n");
      return false;
    }
    v.chroma_sample_loc_type_bottom_field = r.Ue();
    if (v.chroma_sample_loc_type_bottom_field > 5) {
      H265_LOG(obj, 0, "IQZ265D_Decode : the value of chroma_sample_loc_type_bottom_field is error !\n");
      return false;
    }
  }
  return true;
}

// Field coding and frame-field information, checked against the
// profile's source flags.
bool ReadVuiFieldInfo(H265RefDecObj* obj, const Sps& sps, Vui& v) {
  BitReader& r = obj->reader;
  (void)r.Flag();  // neutral_chroma_indication_flag
  v.field_seq_flag = r.Flag();
  const PtlLayer& g = sps.ptl.general;
  // Field coding contradicts a profile that promises frames only. This relies on sps.ptl, which
  // ReadSpsIdentity has stored long before the VUI is reached.
  if (v.field_seq_flag == 1 && g.frame_only_constraint_flag == 1) {
    H265_LOG(obj, 0, "IQZ265D_Decode : the value of field_seq_flag is error !\n");
    return false;
  }
  v.frame_field_info_present_flag = r.Flag();
  // The per-picture information may be missing only for frame coding where the profile's two
  // source flags are not both 1. With both set, the scan type can differ from picture to picture
  // and has to be signalled with each one.
  if (v.frame_field_info_present_flag == 0 &&
      (v.field_seq_flag == 1 ||
       (g.progressive_source_flag == 1 && g.interlaced_source_flag == 1))) {
    H265_LOG(obj, 0, "IQZ265D_Decode : the value of frame_field_info_present_flag is error !\n");
    return false;
  }
  return true;
}

// The default display window, which must leave part of the picture.
bool ReadVuiDisplayWindow(H265RefDecObj* obj, const Sps& sps, Vui& v) {
  BitReader& r = obj->reader;
  v.def_disp_win_left_offset = r.Ue();
  v.def_disp_win_right_offset = r.Ue();
  v.def_disp_win_top_offset = r.Ue();
  v.def_disp_win_bottom_offset = r.Ue();
  // Offsets count units of two luma samples, as fits 4:2:0, so half the width is the limit: for a
  // width of 1920, left plus right may be 959 at most. The sum is taken in 64 bits, since two
  // large 32-bit offsets could wrap to a small number and pass.
  if (static_cast<uint64_t>(v.def_disp_win_left_offset) + v.def_disp_win_right_offset >=
      sps.pic_width_in_luma_samples / 2) {
    H265_LOG(obj, 0,
             "IQZ265D_Decode : The value of conf_win_left_offset and conf_win_right_offset is "
             "error!\n");
    return false;
  }
  // The same rule for rows: with a height of 1080, top plus bottom must stay below 540.
  if (static_cast<uint64_t>(v.def_disp_win_top_offset) + v.def_disp_win_bottom_offset >=
      sps.pic_height_in_luma_samples / 2) {
    H265_LOG(obj, 0,
             "IQZ265D_Decode : The value of conf_win_top_offset and conf_win_bottom_offset is "
             "error!\n");
    return false;
  }
  return true;
}

// Tick and time scale, the POC-proportional timing (which must agree with
// the VPS) and the HRD parameters.
bool ReadVuiTiming(H265RefDecObj* obj, const Sps& sps, const Vps& vps, Vui& v) {
  BitReader& r = obj->reader;
  v.vui_num_units_in_tick = r.U(32);
  // Zero is refused here and for the time scale below. Reads past the end give zero bits, so
  // timing fields that are missing altogether fail in the same place.
  if (v.vui_num_units_in_tick == 0) {
    H265_LOG(obj, 0, "IQZ265D_Decode : the value of vui_num_units_in_tick is error !\n");
    return false;
  }
  v.vui_time_scale = r.U(32);
  if (v.vui_time_scale == 0) {
    H265_LOG(obj, 0, "IQZ265D_Decode : the value of vui_time_scale is error !\n");
    return false;
  }
  v.vui_poc_proportional_to_timing_flag = r.Flag();
  // The VPS flag counts only if the VPS carried timing information at all; otherwise the VUI is
  // free to choose either value.
  const bool vpsProportional =
      vps.vps_timing_info_present_flag != 0 && vps.vps_poc_proportional_to_timing_flag == 1;
  // The agreement is one-sided: a VUI flag of 0 against a VPS flag of 1 is refused, but a VUI flag
  // of 1 with no such flag in the VPS is accepted.
  if (v.vui_poc_proportional_to_timing_flag == 0 && vpsProportional) {
    H265_LOG(obj, 0,
             "IQZ265D_Decode : the value of vui_poc_proportional_to_timing_flag should be equal "
             "to vps_poc_proportional_to_timing_flag!\n");
    return false;
  }
  if (v.vui_poc_proportional_to_timing_flag != 0) {
    v.vui_num_ticks_poc_diff_one_minus1 = r.Ue();
    if (v.vui_num_ticks_poc_diff_one_minus1 == 0xFFFFFFFFu) {
      H265_LOG(obj, 0,
               "IQZ265D_Decode : The value of vui_num_ticks_poc_diff_one_minus1 is out of the "
               "range of 0~2^32-2!\n");
      return false;
    }
    // Only a VPS with the flag set has a tick count to compare with. If it stored 0, for one tick
    // per POC step, the VUI must also code 0.
    if (vpsProportional &&
        v.vui_num_ticks_poc_diff_one_minus1 != vps.vps_num_ticks_poc_diff_one_minus1) {
      H265_LOG(obj, 0,
               "IQZ265D_Decode : The value of vui_num_ticks_poc_diff_one_minus1 is not equal to "
               "vps_num_ticks_poc_diff_one_minus1!\n");
      return false;
    }
  }
  v.vui_hrd_parameters_present_flag = r.Flag();
  if (v.vui_hrd_parameters_present_flag != 0) {
    // The defaults go in before the read so that an HRD with neither NAL nor VCL parameters still
    // ends up with usable delay lengths.
    SetHrdDefaults(v.hrd);
    if (!ReadHrd(obj, v.hrd, true, sps.sps_max_sub_layers_minus1)) {
      H265_LOG(obj, 0, "IQZ265D_Decode : DecodeHRD is error !\n");
      return false;
    }
  }
  return true;
}

// The bitstream restrictions: segmentation, picture and CU size bounds and
// motion-vector lengths.
bool ReadVuiBitstreamRestriction(H265RefDecObj* obj, Vui& v) {
  // Five bounded values follow three flags that are consumed but not kept. Each value is stored
  // before its test, so a refused one stays in v; ReadSps then fails and the SPS does not become
  // valid.
  BitReader& r = obj->reader;
  (void)r.Flag();  // tiles_fixed_structure_flag
  (void)r.Flag();  // motion_vectors_over_pic_boundaries_flag
  (void)r.Flag();  // restricted_ref_pic_lists_flag
  v.min_spatial_segmentation_idc = r.Ue();
  if (v.min_spatial_segmentation_idc >= 4096) {
    H265_LOG(obj, 0,
             "IQZ265D_Decode : the value of min_spatial_segmentation_idc is %d,it should be in "
             "the range of 0~4095!\n",
             static_cast<int32_t>(v.min_spatial_segmentation_idc));
    return false;
  }
  v.max_bytes_per_pic_denom = r.Ue();
  if (v.max_bytes_per_pic_denom > 16) {
    H265_LOG(
        obj, 0,
        "IQZ265D_Decode : the value of max_bytes_per_pic_denom is %d,it should be less than 17!\n",
        static_cast<int32_t>(v.max_bytes_per_pic_denom));
    return false;
  }
  v.max_bits_per_min_cu_denom = r.Ue();
  if (v.max_bits_per_min_cu_denom > 16) {
    H265_LOG(obj, 0,
             "IQZ265D_Decode : the value of max_bits_per_min_cu_denom is %d,it should be less than "
             "17!\n",
             static_cast<int32_t>(v.max_bits_per_min_cu_denom));
    return false;
  }
  v.log2_max_mv_length_horizontal = r.Ue();
  if (v.log2_max_mv_length_horizontal > 16) {
    H265_LOG(obj, 0,
             "IQZ265D_Decode : the value of log2_max_mv_length_horizontal is %d,it should be less "
             "than 17!\n",
             static_cast<int32_t>(v.log2_max_mv_length_horizontal));
    return false;
  }
  v.log2_max_mv_length_vertical = r.Ue();
  if (v.log2_max_mv_length_vertical > 15) {
    H265_LOG(obj, 0,
             "IQZ265D_Decode : the value of log2_max_mv_length_vertical is %d,it should be less "
             "than 16!\n",
             static_cast<int32_t>(v.log2_max_mv_length_vertical));
    return false;
  }
  return true;
}

// Reads the VUI in stream order, one helper per group, each of which logs its own errors. It uses
// the profile flags, the picture size and the sub-layer count of the SPS, so those must be in
// place; ReadSps calls it after all of them are set.
bool ReadVui(H265RefDecObj* obj, Sps& sps, const Vps& vps) {
  BitReader& r = obj->reader;
  Vui& v = sps.vui;
  std::memset(&v, 0, sizeof(v));
  // These values survive only if the timing group is absent. They give 60000 / 1001, about 59.94
  // ticks per second, and keep a division by the tick count defined.
  v.vui_num_units_in_tick = 1001;
  v.vui_time_scale = 60000;
  // The helpers consume bits, so the operand order is the stream order. Swapping them would make
  // each one read the other's fields.
  if (!ReadVuiSampleFormat(obj, v) || !ReadVuiFieldInfo(obj, sps, v)) {
    return false;
  }
  // The presence flag is read even when it is 0, and the short circuit then skips the window,
  // leaving its four offsets at 0.
  if (r.Flag() != 0 && !ReadVuiDisplayWindow(obj, sps, v)) {  // default_display_window_flag
    return false;
  }
  v.vui_timing_info_present_flag = r.Flag();
  if (v.vui_timing_info_present_flag != 0 && !ReadVuiTiming(obj, sps, vps, v)) {
    return false;
  }
  v.bitstream_restriction_flag = r.Flag();
  return v.bitstream_restriction_flag == 0 || ReadVuiBitstreamRestriction(obj, v);
}

// Entries are read one whole component after another: 3 components with a count of 4 take 12
// values of 8 bits each. table needs at least `components` rows, and the 128 bound matches the row
// length. The result is true in all cases, so callers need not look at it.
bool ReadPaletteInitializers(BitReader& r, uint8_t (*table)[128], uint32_t components,
                             uint32_t count) {
  for (uint32_t comp = 0; comp < components; ++comp) {
    for (uint32_t i = 0; i < count && i < 128; ++i) {
      table[comp][i] = static_cast<uint8_t>(r.U(8));
    }
  }
  return true;
}

// Appends one picture to a direction of a short-term set being derived;
// false when the direction is full.
bool AppendRpsEntry(int32_t* deltaPoc, uint8_t* used, int32_t* count, int32_t dPoc, uint8_t u) {
  // The check comes before both writes, so no index reaches kRpsEntries.
  if (*count >= kRpsEntries) {
    return false;
  }
  deltaPoc[*count] = dPoc;
  // Moving the count only after the second write keeps the delta and its used flag at the same
  // index.
  used[(*count)++] = u;
  return true;
}

// The set predicted from `ref` moved by deltaRps, keeping the pictures the
// flags select: negative deltas in decreasing and positive in increasing
// order. A set of more entries than the record holds per direction is
// refused rather than cut.
bool DerivePredictedStRps(H265RefDecObj* obj, const StRps& ref, int32_t deltaRps, const uint8_t* used,
                          const uint8_t* useDelta, StRps& rps) {
  // The flag arrays follow the reference's own order: its negative pictures first, its positive
  // ones from refNeg on, and at index numDelta the entry for deltaRps itself. Take negatives -1
  // and -3, positive 2, deltaRps -1 and all use-delta flags set: the new negatives are -1, -2 and
  // -4, and the one new positive is 1.
  const int32_t refNeg = ref.num_negative_pics;
  const int32_t refPos = ref.num_positive_pics;
  const int32_t numDelta = refNeg + refPos;
  int32_t numNeg = 0;
  bool fits = true;
  // The positives are walked from the largest down, because the largest one that still drops below
  // zero lands nearest to it. Next comes deltaRps itself and then the old negatives, which end up
  // farther away still. The list is in order without a sort as long as these three steps keep
  // their sequence.
  for (int32_t j = refPos - 1; j >= 0 && fits; --j) {
    const int32_t dPoc = ref.delta_poc_s1[j] + deltaRps;
    // A delta that becomes 0 would name the current picture itself, so the strict comparisons
    // leave it out of both directions.
    if (dPoc < 0 && useDelta[refNeg + j] != 0) {
      fits = AppendRpsEntry(rps.delta_poc_s0, rps.used_s0, &numNeg, dPoc, used[refNeg + j]);
    }
  }
  // The entry at numDelta has no delta of its own in the reference; its moved value is deltaRps,
  // so the sign of deltaRps decides which direction gets it.
  if (fits && deltaRps < 0 && useDelta[numDelta] != 0) {
    fits = AppendRpsEntry(rps.delta_poc_s0, rps.used_s0, &numNeg, deltaRps, used[numDelta]);
  }
  for (int32_t j = 0; j < refNeg && fits; ++j) {
    const int32_t dPoc = ref.delta_poc_s0[j] + deltaRps;
    if (dPoc < 0 && useDelta[j] != 0) {
      fits = AppendRpsEntry(rps.delta_poc_s0, rps.used_s0, &numNeg, dPoc, used[j]);
    }
  }
  int32_t numPos = 0;
  // This mirrors the steps above for the positive direction. The farthest old negatives land just
  // above zero, then comes deltaRps, then the old positives. With negatives -1 and -3, positive 2
  // and deltaRps 4, the result is 1, 3, 4, 6.
  for (int32_t j = refNeg - 1; j >= 0 && fits; --j) {
    const int32_t dPoc = ref.delta_poc_s0[j] + deltaRps;
    if (dPoc > 0 && useDelta[j] != 0) {
      fits = AppendRpsEntry(rps.delta_poc_s1, rps.used_s1, &numPos, dPoc, used[j]);
    }
  }
  if (fits && deltaRps > 0 && useDelta[numDelta] != 0) {
    fits = AppendRpsEntry(rps.delta_poc_s1, rps.used_s1, &numPos, deltaRps, used[numDelta]);
  }
  for (int32_t j = 0; j < refPos && fits; ++j) {
    const int32_t dPoc = ref.delta_poc_s1[j] + deltaRps;
    if (dPoc > 0 && useDelta[refNeg + j] != 0) {
      fits = AppendRpsEntry(rps.delta_poc_s1, rps.used_s1, &numPos, dPoc, used[refNeg + j]);
    }
  }
  if (!fits) {
    H265_LOG(obj, 0, "IQZ265D_Decode : the value of num_positive_pics is out of the range!\n");
    return false;
  }
  // The counts are stored only after everything has fitted. On a failure the arrays may be partly
  // written, but the set keeps valid at 0 from ReadStRps and cannot be used for prediction.
  rps.num_negative_pics = numNeg;
  rps.num_positive_pics = numPos;
  return true;
}

// A set coded by inter RPS prediction: the reference set (the previous one,
// or delta_idx back in a slice header), delta_rps and the per-picture used
// and use-delta flags.
bool ReadPredictedStRps(H265RefDecObj* obj, const Sps& sps, uint32_t stRpsIdx, bool inSliceHeader,
                        StRps& rps) {
  BitReader& r = obj->reader;
  // A value of 0 selects the set just before this one. Inside the SPS no index is coded, so that
  // choice is fixed there.
  uint32_t deltaIdxMinus1 = 0;
  if (inSliceHeader) {
    deltaIdxMinus1 = r.Ue();
    // stRpsIdx is at least 1 here, because ReadStRps reads the prediction flag only for a nonzero
    // index, so the subtraction cannot wrap. For index 4, codes 0 to 3 lead to sets 3 down to 0.
    if (deltaIdxMinus1 > stRpsIdx - 1) {
      H265_LOG(obj, 0,
               "IQZ265D_Decode : the value of delta_idx_minus1 is %d,it should be less than %d !\n",
               static_cast<int32_t>(deltaIdxMinus1), static_cast<int32_t>(stRpsIdx));
      return false;
    }
  }
  const uint32_t sign = r.Flag();
  const uint32_t absMinus1 = r.Ue();
  if (absMinus1 > 32767) {
    H265_LOG(obj, 0,
             "IQZ265D_Decode : the value of abs_delta_rps_minus1 is %d,it should be in the range "
             "of 0~32767 !\n",
             static_cast<int32_t>(absMinus1));
    return false;
  }
  // A sign of 1 makes the delta negative: sign 1 with a code of 4 gives (1 - 2) * 5 = -5. The test
  // above limits the size to 32768, so the cast and the product stay well inside 32 bits.
  const int32_t deltaRps =
      (1 - 2 * static_cast<int32_t>(sign)) * static_cast<int32_t>(absMinus1 + 1);
  // The reference index is below stRpsIdx, so ref and rps are different records and the set can be
  // derived straight into rps.
  const uint32_t refIdx = stRpsIdx - (deltaIdxMinus1 + 1);
  const StRps& ref = sps.st_rps[refIdx];
  // A set becomes valid only when it has been read to its end, so this refuses a reference that
  // was not read or whose reading failed.
  if (ref.valid == 0) {
    H265_LOG(obj, 0, "IQZ265D_Decode :  the %d-th candidate short-term RPS is not valid!\n",
             static_cast<int32_t>(refIdx));
    return false;
  }
  const int32_t numDelta = ref.num_negative_pics + ref.num_positive_pics;
  // There is one flag pair for each picture of the reference and one more for deltaRps itself.
  // Hence the extra slot in both arrays and the loop that includes numDelta.
  uint8_t used[2 * kRpsEntries + 1];
  uint8_t useDelta[2 * kRpsEntries + 1];
  for (int32_t j = 0; j <= numDelta; ++j) {
    used[j] = static_cast<uint8_t>(r.Flag());
    useDelta[j] = 1;
    // A picture marked as used is kept without further question. Only for an unused one does a
    // second flag follow, where 0 drops the picture and 1 keeps it in the set as unused.
    if (used[j] == 0) {
      useDelta[j] = static_cast<uint8_t>(r.Flag());
    }
  }
  return DerivePredictedStRps(obj, ref, deltaRps, used, useDelta, rps);
}

// One direction of an explicitly coded set: count deltas of at most 32768
// each, accumulated away from the current picture in `step`'s direction,
// with their used flags.
bool ReadExplicitRpsDirection(H265RefDecObj* obj, uint32_t count, int32_t step, int32_t* deltaPoc,
                              uint8_t* used) {
  // count must already be bounded by the caller, since deltaPoc and used are written without a
  // check here. step is -1 or 1; besides the direction it picks which field name goes into the log
  // line.
  BitReader& r = obj->reader;
  int32_t poc = 0;
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t minus1 = r.Ue();
    if (minus1 > 32767) {
      if (step < 0) {
        H265_LOG(obj, 0,
                 "IQZ265D_Decode : the value of delta_poc_s0_minus1 is %d,it should be less than "
                 "32768 !\n",
                 static_cast<int32_t>(minus1));
      } else {
        H265_LOG(obj, 0,
                 "IQZ265D_Decode : the value of delta_poc_s1_minus1 is %d,it should be less than "
                 "32768 !\n",
                 static_cast<int32_t>(minus1));
      }
      return false;
    }
    // Each code is the distance from the previous entry less one, so no delta is 0 and no two are
    // equal. With step -1, the codes 0, 1, 0 give -1, -3 and -4.
    poc += step * (static_cast<int32_t>(minus1) + 1);
    deltaPoc[k] = poc;
    used[k] = static_cast<uint8_t>(r.Flag());
  }
  return true;
}

// An explicitly coded set: the negative and positive picture counts,
// bounded by the decoded picture buffer, then both directions.
bool ReadExplicitStRps(H265RefDecObj* obj, uint32_t maxDpb, StRps& rps) {
  BitReader& r = obj->reader;
  const uint32_t numNeg = r.Ue();
  // This bound is what limits the first loop below. A cut-off code gives a sentinel that fails it,
  // so missing data cannot turn into a huge count.
  if (numNeg > maxDpb) {
    H265_LOG(obj, 0,
             "IQZ265D_Decode : the value of num_negative_pics is %d,it should be less than "
             "sps_max_dec_pic_buffering !\n",
             static_cast<int32_t>(numNeg));
    return false;
  }
  const uint32_t numPos = r.Ue();
  // The limit covers both directions together: with maxDpb 5 and 3 negative pictures, at most 2
  // positive ones pass. In 32 bits, 3 plus the sentinel 0xFFFFFFFF would wrap to 2 and be
  // accepted, hence the 64-bit sum.
  if (static_cast<uint64_t>(numNeg) + numPos > maxDpb) {
    H265_LOG(obj, 0, "IQZ265D_Decode : the value of num_positive_pics is out of the range!\n");
    return false;
  }
  // All negative entries precede the positive ones in the stream, and the short circuit keeps the
  // second call from running after the first has lost its place.
  if (!ReadExplicitRpsDirection(obj, numNeg, -1, rps.delta_poc_s0, rps.used_s0) ||
      !ReadExplicitRpsDirection(obj, numPos, 1, rps.delta_poc_s1, rps.used_s1)) {
    return false;
  }
  rps.num_negative_pics = static_cast<int32_t>(numNeg);
  rps.num_positive_pics = static_cast<int32_t>(numPos);
  return true;
}

// The sub-layer ordering information of the VPS; without it per layer,
// every layer takes the highest layer's values.
bool ReadVpsSubLayerOrdering(H265RefDecObj* obj, Vps& v) {
  BitReader& r = obj->reader;
  const uint32_t orderingPresent = r.Flag();
  const uint32_t maxSub = v.vps_max_sub_layers_minus1;
  // Without per-layer data the stream carries a single entry. The loop then starts at maxSub and
  // runs once, storing it at the top index.
  for (uint32_t i = orderingPresent != 0 ? 0 : maxSub; i <= maxSub; ++i) {
    const uint32_t dpbMinus1 = r.Ue();
    // The test is made on the coded value before 1 is added, because the sentinel plus 1 would
    // wrap to 0. Codes up to 17 pass and are stored as up to 18 pictures.
    if (dpbMinus1 >= 18) {
      H265_LOG(obj, 0,
               "IQZ265D_Decode : The value of vps_max_dec_pic_buffering[%d] is %d, should be in the "
               "range of 1 ~ %d!\n",
               static_cast<int32_t>(i), static_cast<int32_t>(dpbMinus1 + 1), 18);
      return false;
    }
    v.vps_max_dec_pic_buffering[i] = dpbMinus1 + 1;
    v.vps_max_num_reorder_pics[i] = r.Ue();
    // The comparison uses the coded minus1 value, so reordering may take at most one picture less
    // than the buffer holds: a buffer of 5 allows up to 4.
    if (v.vps_max_num_reorder_pics[i] > dpbMinus1) {
      H265_LOG(obj, 0,
               "IQZ265D_Decode : The value of vps_num_reorder_pics[%d] is bigger than  "
               "vps_max_dec_pic_buffering[%d]-1!\n",
               static_cast<int32_t>(i), static_cast<int32_t>(i));
      return false;
    }
    v.vps_max_latency_increase_plus1[i] = r.Ue();
    if (v.vps_max_latency_increase_plus1[i] == 0xFFFFFFFFu) {
      H265_LOG(obj, 0,
               "IQZ265D_Decode : The value of vps_max_latency_increase_plus1[%d] is out of the "
               "range of 0~2^32-1!\n",
               static_cast<int32_t>(i));
      return false;
    }
  }
  // The orderingPresent test sits in the loop condition, so nothing is copied over values that
  // were coded per layer. ReadSubLayerOrdering compares the SPS with these arrays index by index,
  // so the lower entries must be filled too.
  for (uint32_t i = 0; orderingPresent == 0 && i < maxSub; ++i) {
    v.vps_max_dec_pic_buffering[i] = v.vps_max_dec_pic_buffering[maxSub];
    v.vps_max_num_reorder_pics[i] = v.vps_max_num_reorder_pics[maxSub];
    v.vps_max_latency_increase_plus1[i] = v.vps_max_latency_increase_plus1[maxSub];
  }
  return true;
}

// vps_max_layer_id and the layer sets (their layer flags are skipped).
bool ReadVpsLayerSets(H265RefDecObj* obj, Vps& v) {
  BitReader& r = obj->reader;
  v.vps_max_layer_id = r.U(6);
  v.vps_num_layer_sets_minus1 = r.Ue();
  if (v.vps_num_layer_sets_minus1 >= 1024) {
    H265_LOG(obj, 0,
             "IQZ265D_Decode : The value of vps_num_layer_sets_minus1 is %d,  it should be in the "
             "range of 0~1023!\n",
             static_cast<int32_t>(v.vps_num_layer_sets_minus1));
    return false;
  }
  // Set 0 has no flags in the stream, so counting starts at 1. Each further set has one flag per
  // layer id from 0 to the maximum: with a maximum of 2 and three further sets, 3 * 3 = 9 bits are
  // skipped. The Exhausted test ends the loop early on short data.
  for (uint32_t i = 1; i <= v.vps_num_layer_sets_minus1 && !r.Exhausted(); ++i) {
    r.Skip(v.vps_max_layer_id + 1);  // layer_id_included_flag[i][j]
  }
  return true;
}

// Tick, time scale, POC-proportional timing and the HRD parameter sets
// (only the last one is kept).
bool ReadVpsTiming(H265RefDecObj* obj, Vps& v) {
  BitReader& r = obj->reader;
  v.vps_num_units_in_tick = r.U(32);
  // In the VPS a zero tick or time scale is only logged and stays stored, whereas ReadVuiTiming
  // refuses it. Code that divides by these VPS values has to allow for zero.
  if (v.vps_num_units_in_tick == 0) {
    H265_LOG(
        obj, 1,
        "IQZ265D_Decode : The value of vps_num_units_in_tick is %d, should be bigger than 0!\n", 0);
  }
  v.vps_time_scale = r.U(32);
  if (v.vps_time_scale == 0) {
    H265_LOG(obj, 1,
             "IQZ265D_Decode : The value of vps_time_scale is %d, should be bigger than 0!\n", 0);
  }
  v.vps_poc_proportional_to_timing_flag = r.Flag();
  if (v.vps_poc_proportional_to_timing_flag != 0) {
    v.vps_num_ticks_poc_diff_one_minus1 = r.Ue();
    if (v.vps_num_ticks_poc_diff_one_minus1 == 0xFFFFFFFFu) {
      H265_LOG(obj, 0,
               "IQZ265D_Decode : The value of vps_num_ticks_poc_diff_one_minus1 is out of the "
               "range of 0~2^32-1!\n");
      return false;
    }
  }
  v.vps_num_hrd_parameters = r.Ue();
  if (v.vps_num_hrd_parameters > 1024) {
    H265_LOG(obj, 0,
             "IQZ265D_Decode : The value of vps_num_hrd_parameters is %d, it should be in the "
             "range of 0~1024!\n",
             static_cast<int32_t>(v.vps_num_hrd_parameters));
    return false;
  }
  if (v.vps_num_hrd_parameters > 1) {
    H265_LOG(obj, 1,
             "IQZ265D_Decode : The value of vps_num_hrd_parameters is %d, it should not be bigger "
             "than 1!\n",
             static_cast<int32_t>(v.vps_num_hrd_parameters));
  }
  // The count is at most 1024 after the check above. If the data ends early, Ue returns its
  // sentinel for the layer set index, which fails the test below and leaves the loop.
  for (uint32_t i = 0; i < v.vps_num_hrd_parameters; ++i) {
    const uint32_t layerSetIdx = r.Ue();
    if (layerSetIdx >= 1024) {
      H265_LOG(obj, 0,
               "IQZ265D_Decode : The value of hrd_layer_set_idx is %d, it should be in the range "
               "of 0~1023!\n",
               static_cast<int32_t>(layerSetIdx));
      return false;
    }
    if (layerSetIdx != 0) {
      H265_LOG(obj, 1,
               "IQZ265D_Decode : The value of hrd_layer_set_idx is %d, it should be equal to 0!\n",
               static_cast<int32_t>(layerSetIdx));
    }
    // The first HRD carries its common information without a flag. A later one with flag 0 reuses
    // the common fields still in v.hrd from the round before, so the record must not be cleared
    // between rounds.
    const uint32_t cprms = i > 0 ? r.Flag() : 1;
    if (!ReadHrd(obj, v.hrd, cprms != 0, v.vps_max_sub_layers_minus1)) {
      return false;
    }
  }
  return true;
}

// sps_video_parameter_set_id, the sub-layer count, the nesting flag,
// profile_tier_level() and sps_seq_parameter_set_id. Answers the SPS slot,
// cleared and holding these, or null after the log line.
Sps* ReadSpsIdentity(H265RefDecObj* obj) {
  BitReader& r = obj->reader;
  // The early fields are collected in locals, because the slot they belong to is known only after
  // profile_tier_level(), when the SPS id is read. Until the slot is cleared further down, a
  // failure leaves all stored SPS records as they were.
  const uint32_t vpsId = r.U(4);
  if (vpsId > static_cast<uint32_t>(obj->iMaxVPSNum) - 1) {
    H265_LOG(obj, 0,
             "IQZ265D_Decode : The value of sps_video_parameter_set_id is %d, which should be in "
             "the range of 0~MaxVpsNum-1!\n",
             static_cast<int32_t>(vpsId));
    return nullptr;
  }
  const Vps& vps = obj->pstVPSList[vpsId];
  // A VPS has to be read successfully before an SPS that names it. Its buffering limits are used
  // by ReadSubLayerOrdering and its timing by ReadVuiTiming.
  if (vps.valid == 0) {
    H265_LOG(obj, 0,
             "IQZ265D_Decode : The ID of VPS that current SPS refered is %d, which is not exist!\n",
             static_cast<int32_t>(vpsId));
    return nullptr;
  }
  const uint32_t maxSubLayersMinus1 = r.U(3);
  if (maxSubLayersMinus1 == 7) {
    // The multi-layer form (sps_ext_or_max_sub_layers_minus1 7) is not read.
    H265_LOG(obj, 0, "IQZ265D_Decode : The value of sps_max_sub_layers_minus1 is %d, should be less than 7 !\n", 7);
    return nullptr;
  }
  const uint32_t nesting = r.Flag();
  // A nesting flag of 0 contradicts a single sub-layer, and also a VPS that declares nesting. Here
  // that is logged and the SPS is still read, while ReadVps refuses the single-layer case.
  if (nesting == 0 && (maxSubLayersMinus1 == 0 || vps.vps_temporal_id_nesting_flag == 1)) {
    H265_LOG(obj, 1,
             "IQZ265D_Decode : when sps_max_sub_layers_minus1 is equal to 0 or "
             "vps_temporal_id_nesting_flag is equal to 1,The value of sps_temporal_id_nesting_flag "
             "should be equal to 1, but now it is %d!\n",
             0);
  }
  ProfileTierLevel ptl;
  ReadPtl(obj, ptl, maxSubLayersMinus1);
  const uint32_t spsId = r.Ue();
  if (spsId >= 16) {
    H265_LOG(obj, 0, "IQZ265D_Decode : The value of sps_seq_parameter_set_id is %d, should be less than 16!\n",
             static_cast<int32_t>(spsId));
    return nullptr;
  }
  // The id must be below 16 and also below the configured number of slots. With iMaxSPSNum of 4,
  // ids 0 to 3 pass this second test.
  if (spsId > static_cast<uint32_t>(obj->iMaxSPSNum) - 1) {
    H265_LOG(obj, 0,
             "IQZ265D_Decode : The value of sps_seq_parameter_set_id is %d, which is more than the "
             "value of iMaxSPSNumMinus1,Please enlarge the parameter of iMaxSPSNum !\n",
             static_cast<int32_t>(spsId));
    return nullptr;
  }
  Sps& s = obj->pstSPSList[spsId];
  // From here on the former SPS with this id is gone. The memset also zeroes valid, which ReadSps
  // sets again as its last step, so an error in between leaves the id without a valid SPS and a
  // PPS naming it is refused.
  std::memset(&s, 0, sizeof(s));
  s.sps_video_parameter_set_id = vpsId;
  s.sps_max_sub_layers_minus1 = maxSubLayersMinus1;
  s.sps_temporal_id_nesting_flag = nesting;
  s.ptl = ptl;
  s.sps_seq_parameter_set_id = spsId;
  return &s;
}

// The conformance cropping window, which must leave part of the picture.
bool ReadConformanceWindow(H265RefDecObj* obj, Sps& s) {
  BitReader& r = obj->reader;
  s.conf_win_left_offset = r.Ue();
  s.conf_win_right_offset = r.Ue();
  s.conf_win_top_offset = r.Ue();
  s.conf_win_bottom_offset = r.Ue();
  // ReadSpsPictureFormat has accepted only 4:2:0 by now, so offsets count units of two luma
  // samples and half the size is the limit. A height of 1088 has a limit of 544, and a bottom
  // offset of 4 crops 8 rows.
  const uint64_t halfW = s.pic_width_in_luma_samples / 2;
  const uint64_t halfH = s.pic_height_in_luma_samples / 2;
  // Each offset is tested alone first, then in pairs with its opposite side. The pair tests catch
  // windows such as 500 and 500 for a width of 1920, where each is below 960 but the sum of 1000
  // is not.
  if (s.conf_win_left_offset >= halfW || s.conf_win_right_offset >= halfW ||
      s.conf_win_top_offset >= halfH || s.conf_win_bottom_offset >= halfH) {
    H265_LOG(obj, 0,
             "IQZ265D_Decode : The value of conf_win_left_offset or conf_win_right_offset is "
             "error!\n");
    return false;
  }
  if (static_cast<uint64_t>(s.conf_win_left_offset) + s.conf_win_right_offset >= halfW) {
    H265_LOG(obj, 0,
             "IQZ265D_Decode : The value of conf_win_left_offset and conf_win_right_offset is "
             "error!\n");
    return false;
  }
  if (static_cast<uint64_t>(s.conf_win_top_offset) + s.conf_win_bottom_offset >= halfH) {
    H265_LOG(obj, 0,
             "IQZ265D_Decode : The value of conf_win_top_offset and conf_win_bottom_offset is "
             "error!\n");
    return false;
  }
  return true;
}

// Chroma format, picture size, conformance window and bit depths: only
// 8-bit 4:2:0 is accepted.
bool ReadSpsPictureFormat(H265RefDecObj* obj, Sps& s) {
  BitReader& r = obj->reader;
  s.chroma_format_idc = r.Ue();
  if (s.chroma_format_idc != 1) {
    H265_LOG(obj, 0, "IQZ265D_Decode : The value of chroma_format_idc is %d, should be equal to 1!\n",
             static_cast<int32_t>(s.chroma_format_idc));
    return false;
  }
  // The sizes are taken as read here. ReadSpsBlockSizes checks them against zero and for
  // alignment, which it can do only once the minimum coding block size is known.
  s.pic_width_in_luma_samples = r.Ue();
  s.pic_height_in_luma_samples = r.Ue();
  s.conformance_window_flag = r.Flag();
  if (s.conformance_window_flag != 0 && !ReadConformanceWindow(obj, s)) {
    return false;
  }
  const uint32_t bitDepthLumaMinus8 = r.Ue();
  // The depth is stored before the test so that the log line can show it. Only a code of 0 goes
  // on, so from here on bit_depth_luma is 8, and bit_depth_chroma likewise after its own test.
  s.bit_depth_luma = bitDepthLumaMinus8 + 8;
  if (bitDepthLumaMinus8 != 0) {
    H265_LOG(obj, 0, "IQZ265D_Decode : The value of bit_depth_luma is %d, should be equal to 8!\n",
             static_cast<int32_t>(s.bit_depth_luma));
    return false;
  }
  const uint32_t bitDepthChromaMinus8 = r.Ue();
  s.bit_depth_chroma = bitDepthChromaMinus8 + 8;
  if (bitDepthChromaMinus8 != 0) {
    H265_LOG(obj, 0, "IQZ265D_Decode : The value of bit_depth_chroma is %d, should be equal to 8!\n",
             static_cast<int32_t>(s.bit_depth_chroma));
    return false;
  }
  return true;
}

// One sub-layer's sps_max_dec_pic_buffering, sps_max_num_reorder_pics and
// sps_max_latency_increase_plus1, bounded by the VPS and the lower layer.
bool ReadSubLayerOrdering(H265RefDecObj* obj, Sps& s, const Vps& vps, uint32_t i) {
  BitReader& r = obj->reader;
  TemporalLayer& t = s.temporal_layer[i];
  const uint32_t dpbMinus1 = r.Ue();
  if (dpbMinus1 >= 18) {
    H265_LOG(obj, 0,
             "IQZ265D_Decode : The value of pstSPS->temporal_layer[%d].sps_max_dec_pic_buffering "
             "is %d, should be less than %d!\n",
             static_cast<int32_t>(i), static_cast<int32_t>(dpbMinus1 + 1), 19);
    return false;
  }
  t.sps_max_dec_pic_buffering = dpbMinus1 + 1;
  // Entries above the VPS's own top sub-layer are still 0 from the clearing in ReadVps. An SPS
  // with more sub-layers than its VPS therefore fails here, since its own value is at least 1.
  if (t.sps_max_dec_pic_buffering > vps.vps_max_dec_pic_buffering[i]) {
    H265_LOG(obj, 0,
             "IQZ265D_Decode : The value of pstSPS->temporal_layer[%d].sps_max_dec_pic_buffering "
             "is %d, should not be bigger than vps_max_dec_pic_buffering!\n",
             static_cast<int32_t>(i), static_cast<int32_t>(t.sps_max_dec_pic_buffering));
    return false;
  }
  // A higher sub-layer includes the lower ones, so its buffer may not be smaller: 3 followed by 4
  // passes, 4 followed by 3 does not. The reorder count below follows the same rule.
  if (i > 0 && t.sps_max_dec_pic_buffering < s.temporal_layer[i - 1].sps_max_dec_pic_buffering) {
    H265_LOG(obj, 0,
             "IQZ265D_Decode : The value of pstSPS->temporal_layer[%d].sps_max_dec_pic_buffering "
             "should not be less than The value of "
             "pstSPS->temporal_layer[%d].sps_max_dec_pic_buffering!\n",
             static_cast<int32_t>(i), static_cast<int32_t>(i - 1));
    return false;
  }
  t.sps_max_num_reorder_pics = r.Ue();
  // As in the VPS, at least one picture of the buffer stays outside the reorder count, so the
  // comparison is with the coded minus1 value.
  if (t.sps_max_num_reorder_pics > dpbMinus1) {
    H265_LOG(obj, 0,
             "IQZ265D_Decode : The value of pstSPS->temporal_layer[%d].sps_max_num_reorder_pics "
             "is %d, should be less than 17!\n",
             static_cast<int32_t>(i), static_cast<int32_t>(t.sps_max_num_reorder_pics));
    return false;
  }
  if (t.sps_max_num_reorder_pics > vps.vps_max_num_reorder_pics[i]) {
    H265_LOG(obj, 0,
             "IQZ265D_Decode : The value of pstSPS->temporal_layer[%d].sps_max_dec_pic_buffering "
             "is %d, should not be bigger than vps_max_dec_pic_buffering!\n",
             static_cast<int32_t>(i), static_cast<int32_t>(t.sps_max_num_reorder_pics));
    return false;
  }
  if (i > 0 && t.sps_max_num_reorder_pics < s.temporal_layer[i - 1].sps_max_num_reorder_pics) {
    H265_LOG(obj, 0,
             "IQZ265D_Decode : The value of pstSPS->temporal_layer[%d].sps_max_num_reorder_pics "
             "is %d should not be less than The value of "
             "pstSPS->temporal_layer[%d].sps_max_num_reorder_pics!\n",
             static_cast<int32_t>(i), static_cast<int32_t>(t.sps_max_num_reorder_pics),
             static_cast<int32_t>(i - 1));
    return false;
  }
  t.sps_max_latency_increase_plus1 = r.Ue();
  if (t.sps_max_latency_increase_plus1 == 0xFFFFFFFFu) {
    H265_LOG(obj, 0,
             "IQZ265D_Decode : The value of sps_max_latency_increase_plus1 is %lld, out of the "
             "range of 0~2^32-2!\n",
             static_cast<long long>(t.sps_max_latency_increase_plus1));
    return false;
  }
  const uint32_t vpsLatency = vps.vps_max_latency_increase_plus1[i];
  // In plus1 form, 0 means that no latency limit is given. If the VPS sets a limit, an SPS value
  // of 0 would lift it and is refused, as is a larger one: against a VPS value of 3, values 1 to 3
  // pass. A VPS value of 0 puts no bound on the SPS.
  if (vpsLatency != 0 &&
      (t.sps_max_latency_increase_plus1 == 0 || t.sps_max_latency_increase_plus1 > vpsLatency)) {
    H265_LOG(obj, 0,
             "IQZ265D_Decode : The value of sps_max_latency_increase_plus1 is %lld, it should not "
             "be equal to 0!\n",
             static_cast<long long>(t.sps_max_latency_increase_plus1));
    return false;
  }
  return true;
}

// log2_max_pic_order_cnt_lsb and the sub-layer ordering information; without
// it per layer, every layer takes the highest layer's values.
bool ReadSpsPocAndOrdering(H265RefDecObj* obj, Sps& s, const Vps& vps) {
  BitReader& r = obj->reader;
  const uint32_t log2PocMinus4 = r.Ue();
  // Codes 0 to 12 give widths of 4 to 16 bits. ReadSpsReferenceSets later reads the long-term
  // candidates with the stored width.
  if (log2PocMinus4 > 12) {
    H265_LOG(obj, 0, "IQZ265D_Decode : The value of log2_max_pic_order_cnt_lsb is %d, should be less than 17!\n",
             static_cast<int32_t>(log2PocMinus4 + 4));
    return false;
  }
  s.log2_max_pic_order_cnt_lsb = log2PocMinus4 + 4;
  const uint32_t orderingPresent = r.Flag();
  const uint32_t maxSub = s.sps_max_sub_layers_minus1;
  // When only the top entry is coded, ReadSubLayerOrdering compares it with a lower layer that is
  // still all zero, and such a comparison passes. The lower layers are filled in afterwards, so
  // the copy must stay behind this loop.
  for (uint32_t i = orderingPresent != 0 ? 0 : maxSub; i <= maxSub; ++i) {
    if (!ReadSubLayerOrdering(obj, s, vps, i)) {
      return false;
    }
  }
  for (uint32_t i = 0; orderingPresent == 0 && i < maxSub; ++i) {
    s.temporal_layer[i] = s.temporal_layer[maxSub];
  }
  return true;
}

// Coding and transform block sizes, the CTB grid they give, the QP offsets
// of the bit depth and the transform hierarchy depths.
bool ReadSpsBlockSizes(H265RefDecObj* obj, Sps& s) {
  // Each size rests on the ones before it: the minimum coding block checks the picture size, the
  // CTB size comes from that block and the coded difference, and the CTB size caps the transform
  // size and sets the grid. With codes 0, 3, 0 and 3 the minimum coding block is 8, the CTB 64 and
  // transforms run from 4 to 32. A 1920x1080 picture then has 30 by 17 CTBs.
  BitReader& r = obj->reader;
  const uint32_t minCbMinus3 = r.Ue();
  if (minCbMinus3 > 3) {
    H265_LOG(obj, 0,
             "IQZ265D_Decode : The value of log2_min_coding_block_size is %d, should be in the "
             "range of 3~6!\n",
             static_cast<int32_t>(minCbMinus3 + 3));
    return false;
  }
  s.log2_min_cb_size = minCbMinus3 + 3;
  const uint32_t minCb = 1u << s.log2_min_cb_size;
  // The minimum block is at least 8 samples, so the remainder test also refuses the sentinel
  // 0xFFFFFFFF, which is odd. Zero needs its own test because its remainder is 0.
  if (s.pic_width_in_luma_samples == 0 || s.pic_width_in_luma_samples % minCb != 0) {
    H265_LOG(obj, 0,
             "IQZ265D_Decode : The value of pic_width_in_luma_samples is %d, should be bigger than "
             "0 and shall be an integer multiple of MinCbSizeY!\n",
             static_cast<int32_t>(s.pic_width_in_luma_samples));
    return false;
  }
  if (s.pic_height_in_luma_samples == 0 || s.pic_height_in_luma_samples % minCb != 0) {
    H265_LOG(obj, 0,
             "IQZ265D_Decode : The value of pic_height_in_luma_samples is %d, should be bigger "
             "than 0 and shall be an integer multiple of MinCbSizeY!\n",
             static_cast<int32_t>(s.pic_height_in_luma_samples));
    return false;
  }
  s.log2_diff_max_min_cb_size = r.Ue();
  const uint32_t minTbMinus2 = r.Ue();
  if (minTbMinus2 > 3) {
    H265_LOG(obj, 0,
             "IQZ265D_Decode : The value of log2_min_transform_block_size is %d, it should be in "
             "the range of 2~5!\n",
             static_cast<int32_t>(minTbMinus2 + 2));
    return false;
  }
  s.log2_min_tb_size = minTbMinus2 + 2;
  // The smallest transform must be strictly smaller than the smallest coding block: 8-sample
  // coding blocks leave only 4-sample transforms as the minimum.
  if (s.log2_min_tb_size >= s.log2_min_cb_size) {
    H265_LOG(obj, 0,
             "IQZ265D_Decode : the value of log2_min_transform_block_size should less than "
             "log2_min_coding_block_size!\n");
    return false;
  }
  // The coded difference has no bound of its own, so the sum is taken in 64 bits; in 32 bits, 3
  // plus the sentinel would wrap to 2 and pass. The test below then holds the CTB to 64 samples,
  // which keeps the later shifts by log2_ctb_size in range.
  const uint64_t ctbLog2 = static_cast<uint64_t>(s.log2_min_cb_size) + s.log2_diff_max_min_cb_size;
  if (ctbLog2 >= 7) {
    H265_LOG(obj, 0, "IQZ265D_Decode : The value of log2_ctb_size is %d, it should be less than 7!\n",
             static_cast<int32_t>(ctbLog2 > 0x7FFFFFFF ? 0x7FFFFFFF : ctbLog2));
    return false;
  }
  s.log2_ctb_size = static_cast<uint32_t>(ctbLog2);
  const uint32_t diffTb = r.Ue();
  const uint64_t maxTbLog2 = static_cast<uint64_t>(s.log2_min_tb_size) + diffTb;
  // Transforms end at 32 samples, log2 5, or at the CTB size if that is smaller. A 16-sample CTB
  // caps the value at 4.
  if (maxTbLog2 > (s.log2_ctb_size < 5 ? s.log2_ctb_size : 5)) {
    H265_LOG(obj, 0, "IQZ265D_Decode : the value of iLog2MaxTrafoSize is error!\n");
    return false;
  }
  s.log2_max_tb_size = static_cast<uint32_t>(maxTbLog2);
  // The division rounds up, so a partly covered CTB at the right or bottom edge counts as a whole
  // one: (1080 + 63) >> 6 = 17. The 64-bit sum keeps a very large size from wrapping.
  s.pic_width_in_ctbs = static_cast<uint32_t>(
      (static_cast<uint64_t>(s.pic_width_in_luma_samples) + (1u << s.log2_ctb_size) - 1) >>
      s.log2_ctb_size);
  s.pic_height_in_ctbs = static_cast<uint32_t>(
      (static_cast<uint64_t>(s.pic_height_in_luma_samples) + (1u << s.log2_ctb_size) - 1) >>
      s.log2_ctb_size);
  // The offset grows by 6 for each bit above 8. With the accepted depth of 8 it is 6 * 8 - 48 = 0
  // for luma and chroma.
  s.qp_bd_offset_y = 6 * static_cast<int32_t>(s.bit_depth_luma) - 48;
  s.qp_bd_offset_c = 6 * static_cast<int32_t>(s.bit_depth_chroma) - 48;
  s.max_transform_hierarchy_depth_inter = r.Ue();
  if (s.max_transform_hierarchy_depth_inter >= 5) {
    H265_LOG(obj, 0,
             "IQZ265D_Decode : the value of max_transform_hierarchy_depth_inter is %d,it should be "
             "less than 5 !\n",
             static_cast<int32_t>(s.max_transform_hierarchy_depth_inter));
    return false;
  }
  s.max_transform_hierarchy_depth_intra = r.Ue();
  if (s.max_transform_hierarchy_depth_intra >= 5) {
    H265_LOG(obj, 0,
             "IQZ265D_Decode : the value of max_transform_hierarchy_depth_intra is %d,it should be "
             "less than 5 !\n",
             static_cast<int32_t>(s.max_transform_hierarchy_depth_intra));
    return false;
  }
  return true;
}

// The scaling list switch and data (skipped: the decoder keeps only that a
// list is in force).
void ReadSpsScalingList(BitReader& r, Sps& s) {
  s.scaling_list_enabled_flag = r.Flag();
  // The flat factor is set whether or not lists are enabled.
  s.scaling_factor_flat = 16;
  if (s.scaling_list_enabled_flag != 0) {
    s.sps_scaling_list_data_present_flag = r.Flag();
    if (s.sps_scaling_list_data_present_flag != 0) {
      // The list data is walked though not kept, because amp_enabled_flag and the rest of the SPS
      // come right after it and have no other way to be found.
      SkipScalingListData(r);
    }
  }
}

// PCM sample bit depths and block sizes, bounded by the coding block sizes.
bool ReadSpsPcm(H265RefDecObj* obj, Sps& s) {
  BitReader& r = obj->reader;
  // Four bits plus 1 can express depths 1 to 16. The sample depth, 8 at this point, is the real
  // upper bound, and chroma follows the same rule.
  s.pcm_bit_depth_luma = r.U(4) + 1;
  if (s.pcm_bit_depth_luma > s.bit_depth_luma) {
    H265_LOG(obj, 0, "IQZ265D_Decode : the value of pcm_bit_depth_luma is error !\n");
    return false;
  }
  s.pcm_bit_depth_chroma = r.U(4) + 1;
  if (s.pcm_bit_depth_chroma > s.bit_depth_chroma) {
    H265_LOG(obj, 0, "IQZ265D_Decode : the value of pcm_sample_bit_depth_chroma is error !\n");
    return false;
  }
  const uint32_t ctbOr5 = s.log2_ctb_size < 5 ? s.log2_ctb_size : 5;
  const uint64_t minPcm = static_cast<uint64_t>(r.Ue()) + 3;
  // The minimum PCM block lies between the minimum coding block and 32 samples, or the CTB if that
  // is smaller. With 8-sample coding blocks and a 64-sample CTB, codes 0 to 2 pass, for blocks of
  // 8, 16 and 32.
  if (minPcm < s.log2_min_cb_size || minPcm > ctbOr5) {
    H265_LOG(obj, 0, "IQZ265D_Decode : the value of log2_min_pcm_coding_block_size is error !\n");
    return false;
  }
  s.log2_min_pcm_cb_size = static_cast<uint32_t>(minPcm);
  s.log2_diff_max_min_pcm_cb_size = r.Ue();
  if (s.log2_diff_max_min_pcm_cb_size > ctbOr5) {
    H265_LOG(obj, 0,
             "IQZ265D_Decode : the value of log2_diff_max_min_pcm_luma_coding_block_size is error "
             "!\n");
    return false;
  }
  s.pcm_loop_filter_disabled_flag = r.Flag();
  return true;
}

// The short-term reference picture sets and the long-term candidates.
bool ReadSpsReferenceSets(H265RefDecObj* obj, Sps& s) {
  BitReader& r = obj->reader;
  s.num_short_term_ref_pic_sets = r.Ue();
  // The bound protects the index into st_rps: with 64 sets the last index written in the SPS is
  // 63.
  if (s.num_short_term_ref_pic_sets > 64) {
    H265_LOG(obj, 0,
             "IQZ265D_Decode : the value of num_short_term_ref_pic_sets is %d,it should be less "
             "than 65 !\n",
             static_cast<int32_t>(s.num_short_term_ref_pic_sets));
    return false;
  }
  // The sets have to be read in index order, since a predicted one builds on the set just before
  // it, which must already be valid. The false tells ReadStRps that no delta_idx is coded here.
  for (uint32_t i = 0; i < s.num_short_term_ref_pic_sets; ++i) {
    if (!ReadStRps(obj, &s, i, false)) {
      return false;
    }
  }
  s.long_term_ref_pics_present_flag = r.Flag();
  if (s.long_term_ref_pics_present_flag != 0) {
    s.num_long_term_ref_pics_sps = r.Ue();
    if (s.num_long_term_ref_pics_sps > 32) {
      H265_LOG(obj, 0,
               "IQZ265D_Decode : the value of num_long_term_ref_pics_sps is %d,it should be in the "
               "range of 0~32 !\n",
               static_cast<int32_t>(s.num_long_term_ref_pics_sps));
      return false;
    }
    for (uint32_t i = 0; i < s.num_long_term_ref_pics_sps; ++i) {
      // The field width comes from ReadSpsPocAndOrdering, so that step must have run. With a width
      // of 8 the candidates range from 0 to 255.
      s.lt_ref_pic_poc_lsb_sps[i] = r.U(s.log2_max_pic_order_cnt_lsb);
      s.used_by_curr_pic_lt_sps_flag[i] = static_cast<uint8_t>(r.Flag());
    }
  }
  return true;
}

// sps_scc_extension(): current-picture referencing, the palette mode with
// its sizes and predictor initialisers, and the motion-vector resolution.
bool ReadSpsSccExtension(H265RefDecObj* obj, Sps& s) {
  BitReader& r = obj->reader;
  s.sps_curr_pic_ref_enabled_flag = r.Flag();
  s.palette_mode_enabled_flag = r.Flag();
  if (s.palette_mode_enabled_flag != 0) {
    s.palette_max_size = r.Ue();
    if (s.palette_max_size > 63) {
      H265_LOG(obj, 0,
               "IQZ265D_Decode : the value of palette_max_size is %d,should not be bigger than "
               "63 !\n",
               static_cast<int32_t>(s.palette_max_size));
      return false;
    }
    s.delta_palette_max_predictor_size = r.Ue();
    if (s.delta_palette_max_predictor_size > 128) {
      H265_LOG(obj, 0,
               "IQZ265D_Decode : the value of delta_palette_max_predictor_size is %d,should not "
               "be bigger than 128 !\n",
               static_cast<int32_t>(s.delta_palette_max_predictor_size));
      return false;
    }
    // Both parts have been capped, so the sum is at most 63 + 128 = 191 and cannot wrap. The
    // combined limit is tighter than the single ones: a palette size of 63 leaves at most 65 for
    // the difference.
    const uint32_t maxPredictor = s.palette_max_size + s.delta_palette_max_predictor_size;
    if (maxPredictor > 128) {
      H265_LOG(obj, 0,
               "IQZ265D_Decode : the value of PaletteMaxPredictorSize is %d,should not be "
               "bigger than 128 !\n",
               static_cast<int32_t>(maxPredictor));
      return false;
    }
    s.sps_palette_predictor_initializers_present_flag = r.Flag();
    if (s.sps_palette_predictor_initializers_present_flag != 0) {
      const uint64_t count = static_cast<uint64_t>(r.Ue()) + 1;
      // The count was coded less one and widened to 64 bits, since the sentinel plus 1 would
      // become 0 in 32 bits and pass. A predictor size of 0 refuses even the smallest count of 1.
      if (count > maxPredictor) {
        H265_LOG(obj, 0,
                 "IQZ265D_Decode : the value of sps_num_palette_predictor_initializer_minus1 + "
                 "1 is %d,should not be larger than PaletteMaxPredictorSize %d !\n",
                 static_cast<int32_t>(count > 0x7FFFFFFF ? 0x7FFFFFFF : count),
                 static_cast<int32_t>(maxPredictor));
        return false;
      }
      s.sps_num_palette_predictor_initializers = static_cast<uint32_t>(count);
      // ReadSpsPictureFormat lets only chroma_format_idc 1 through, so three components are read
      // here. count is at most 128 after the checks above, which matches the table rows.
      ReadPaletteInitializers(r, s.sps_palette_predictor_initializers,
                              s.chroma_format_idc == 0 ? 1 : 3,
                              s.sps_num_palette_predictor_initializers);
    }
  }
  // These fields follow whether or not palette mode is on, so they stay outside the branch.
  s.motion_vector_resolution_control_idc = r.U(2);
  s.intra_boundary_filtering_disabled_flag = r.Flag();
  return true;
}

// The extension flags with the range, multi-layer and screen-content
// extensions (the 3D extension is not read).
bool ReadSpsExtensions(H265RefDecObj* obj, Sps& s) {
  BitReader& r = obj->reader;
  // The four flags and the 4-bit field fill 8 bits and stand ahead of the extension bodies. They
  // are therefore read together first, and the bodies are then taken in the same order as their
  // flags.
  s.sps_range_extension_flag = r.Flag();
  s.sps_multilayer_extension_flag = r.Flag();
  s.sps_3d_extension_flag = r.Flag();
  s.sps_scc_extension_flag = r.Flag();
  s.sps_extension_4bits = r.U(4);
  if (s.sps_range_extension_flag != 0) {
    // One flag is read for each element of range_flags, so the length of that array sets how many
    // bits are consumed. Changing it would move everything that follows in the stream.
    for (uint8_t& f : s.range_flags) {
      f = static_cast<uint8_t>(r.Flag());
    }
  }
  if (s.sps_multilayer_extension_flag != 0) {
    s.inter_view_mv_vert_constraint_flag = r.Flag();
  }
  return s.sps_scc_extension_flag == 0 || ReadSpsSccExtension(obj, s);
}

// pps_pic_parameter_set_id and pps_seq_parameter_set_id, whose SPS must
// exist. Answers the PPS slot, cleared and holding both ids, or null after
// the log line (the slot stays cleared once it was reached).
Pps* ReadPpsIdentity(H265RefDecObj* obj) {
  BitReader& r = obj->reader;
  const uint32_t id = r.Ue();
  if (id >= 64) {
    H265_LOG(obj, 0, "IQZ265D_Decode : the value of pps_pic_parameter_set_id is %d, it should be less than 64 !\n",
             static_cast<int32_t>(id));
    return nullptr;
  }
  // 64 is the limit of the format and iMaxPPSNum the number of slots configured, so an id has to
  // pass both before it is used as an index.
  if (id > static_cast<uint32_t>(obj->iMaxPPSNum) - 1) {
    H265_LOG(obj, 0,
             "IQZ265D_Decode : The value of pps_pic_parameter_set_id is %d, which is more than the "
             "value of iMaxPPSNumMinus1,Please enlarge the parameter of iMaxPPSNum !\n",
             static_cast<int32_t>(id));
    return nullptr;
  }
  Pps& p = obj->pstPPSList[id];
  // The PPS id is the first field, so the slot can be cleared at once and filled in place, unlike
  // in ReadSpsIdentity, which has to hold its early fields in locals.
  std::memset(&p, 0, sizeof(p));
  p.pps_pic_parameter_set_id = id;
  p.pps_seq_parameter_set_id = r.Ue();
  if (p.pps_seq_parameter_set_id > static_cast<uint32_t>(obj->iMaxSPSNum) - 1) {
    H265_LOG(obj, 0,
             "IQZ265D_Decode : the value of pps_seq_parameter_set_id is %d, it should be in the "
             "range of 0~iMaxSPSNum - 1!\n",
             static_cast<int32_t>(p.pps_seq_parameter_set_id));
    return nullptr;
  }
  // Later fields are bounded by the SPS: the QP delta depth, the tile grid, the scaling list
  // permission and the merge level. Without a valid SPS there is nothing to check them against, so
  // the PPS is refused.
  if (obj->pstSPSList[p.pps_seq_parameter_set_id].valid == 0) {
    H265_LOG(obj, 0,
             "IQZ265D_Decode : The ID of SPS that current PPS refered is %d, which is not exist!\n",
             static_cast<int32_t>(p.pps_seq_parameter_set_id));
    return nullptr;
  }
  return &p;
}

// What slice headers inherit or are steered by: dependent segments, the
// output flag, extra header bits, sign hiding, CABAC initialisation and the
// default active reference counts.
bool ReadPpsSliceDefaults(H265RefDecObj* obj, Pps& p) {
  BitReader& r = obj->reader;
  p.dependent_slice_segments_enabled_flag = r.Flag();
  p.output_flag_present_flag = r.Flag();
  p.num_extra_slice_header_bits = r.U(3);
  p.sign_data_hiding_enabled_flag = r.Flag();
  p.cabac_init_present_flag = r.Flag();
  const uint32_t l0Minus1 = r.Ue();
  // Codes 0 to 14 pass and are stored as counts of 1 to 15, for list 1 below as well. Testing
  // before the addition keeps the sentinel from wrapping to a count of 0.
  if (l0Minus1 >= 15) {
    H265_LOG(obj, 0,
             "IQZ265D_Decode : the value of num_ref_idx_l0_default_active_minus1 is %d, it should "
             "be less than 15!\n",
             static_cast<int32_t>(l0Minus1));
    return false;
  }
  p.num_ref_idx_l0_default_active = l0Minus1 + 1;
  const uint32_t l1Minus1 = r.Ue();
  if (l1Minus1 >= 15) {
    H265_LOG(obj, 0,
             "IQZ265D_Decode : the value of num_ref_idx_l1_default_active_minus1 is %d, it should "
             "be less than 15!\n",
             static_cast<int32_t>(l1Minus1));
    return false;
  }
  p.num_ref_idx_l1_default_active = l1Minus1 + 1;
  return true;
}

// The initial QP, intra and transform-skip switches, the CU QP delta depth
// and the chroma QP offsets.
bool ReadPpsQpControls(H265RefDecObj* obj, Pps& p, const Sps& sps) {
  BitReader& r = obj->reader;
  p.init_qp_minus26 = r.Se();
  // The bounds give an initial QP of 26 - 26 = 0 up to 26 + 25 = 51. A cut-off code makes Se
  // answer 0x7FFFFFFF, which fails the upper bound, as it does for the chroma offsets below.
  if (p.init_qp_minus26 < -26 || p.init_qp_minus26 > 25) {
    H265_LOG(obj, 0,
             "IQZ265D_Decode : the value of init_qp_minus26 is %d, it should be in the range of -26 "
             "to 25!\n",
             p.init_qp_minus26);
    return false;
  }
  p.constrained_intra_pred_flag = r.Flag();
  p.transform_skip_enabled_flag = r.Flag();
  p.cu_qp_delta_enabled_flag = r.Flag();
  if (p.cu_qp_delta_enabled_flag != 0) {
    p.diff_cu_qp_delta_depth = r.Ue();
    // The depth counts splits from the CTB down and cannot go below the minimum coding block. With
    // a 64-sample CTB and 8-sample minimum blocks the difference is 3, so 0 to 3 pass. When CU QP
    // deltas are off the depth is not coded and stays 0.
    if (p.diff_cu_qp_delta_depth > sps.log2_diff_max_min_cb_size) {
      H265_LOG(obj, 0,
               "IQZ265D_Decode : the value of diff_cu_qp_delta_depth is %d, it should be in the "
               "range of 0 to %d!\n",
               static_cast<int32_t>(p.diff_cu_qp_delta_depth),
               static_cast<int32_t>(sps.log2_diff_max_min_cb_size));
      return false;
    }
  }
  p.pps_cb_qp_offset = r.Se();
  if (p.pps_cb_qp_offset < -12 || p.pps_cb_qp_offset > 12) {
    H265_LOG(obj, 0,
             "IQZ265D_Decode : the value of pps_cb_qp_offset is %d, it should be in the range of "
             "-12 to 12!\n",
             p.pps_cb_qp_offset);
    return false;
  }
  p.pps_cr_qp_offset = r.Se();
  if (p.pps_cr_qp_offset < -12 || p.pps_cr_qp_offset > 12) {
    H265_LOG(obj, 0,
             "IQZ265D_Decode : the value of pps_cr_qp_offset is %d, it should be in the range of "
             "-12 to 12!\n",
             p.pps_cr_qp_offset);
    return false;
  }
  p.pps_slice_chroma_qp_offsets_present_flag = r.Flag();
  return true;
}

// Column widths and row heights of a uniformly spaced tile grid, in CTBs.
void SetUniformTileSpacing(H265RefDecObj* obj, const Pps& p, const Sps& sps) {
  const uint32_t ctbSize = 1u << sps.log2_ctb_size;
  const uint32_t wCtbs = sps.pic_width_in_ctbs;
  const uint32_t hCtbs = sps.pic_height_in_ctbs;
  const uint64_t cols = p.num_tile_columns;
  const uint64_t rows = p.num_tile_rows;
  uint32_t* colW = obj->tileColumnWidth;
  uint32_t* rowH = obj->tileRowHeight;
  for (uint32_t i = 0; i < p.num_tile_columns; ++i) {
    // Each width is the distance between two rounded-down boundaries, so rounding errors do not
    // add up and the widths sum to the picture width. For 10 CTBs in 3 columns the boundaries are
    // 3, 6 and 10 and the widths 3, 3 and 4. ReadTileGrid has made sure that there are no more
    // columns than CTBs, so each width is at least 1.
    colW[i] = static_cast<uint32_t>(((i + 1ull) * wCtbs) / cols -
                                    (i * static_cast<uint64_t>(wCtbs)) / cols);
    // A column narrower than 256 samples is reported but kept. With 64-sample CTBs that means
    // fewer than 4 CTBs.
    if (static_cast<uint64_t>(colW[i]) * ctbSize < 256) {
      H265_LOG(obj, 1,
               "IQZ265D_Decode : column_width[%d] of tile is %d, it should be bigger than 256!\n",
               static_cast<int32_t>(i), static_cast<int32_t>(colW[i] * ctbSize));
    }
  }
  for (uint32_t i = 0; i < p.num_tile_rows; ++i) {
    // The rows use the same boundary rule: 17 CTBs in 2 rows give boundaries 8 and 17, so heights
    // 8 and 9.
    rowH[i] = static_cast<uint32_t>(((i + 1ull) * hCtbs) / rows -
                                    (i * static_cast<uint64_t>(hCtbs)) / rows);
    if (static_cast<uint64_t>(rowH[i]) * ctbSize < 64) {
      H265_LOG(obj, 1,
               "IQZ265D_Decode : row_height[%d] of tile is %d, it should be bigger than 64!\n",
               static_cast<int32_t>(i), static_cast<int32_t>(rowH[i] * ctbSize));
    }
  }
}

// column_width_minus1 and row_height_minus1 of an explicitly spaced grid;
// the last column and row take what is left, which must be at least a CTB.
bool ReadExplicitTileSpacing(H265RefDecObj* obj, const Pps& p, const Sps& sps) {
  BitReader& r = obj->reader;
  const uint32_t ctbSize = 1u << sps.log2_ctb_size;
  const uint32_t wCtbs = sps.pic_width_in_ctbs;
  const uint32_t hCtbs = sps.pic_height_in_ctbs;
  uint32_t* colW = obj->tileColumnWidth;
  uint32_t* rowH = obj->tileRowHeight;
  // The remainder is signed so that columns asking for too much show up as a value below 1 and do
  // not wrap to a huge width.
  int64_t left = wCtbs;
  for (uint32_t i = 0; i + 1 < p.num_tile_columns; ++i) {
    const uint64_t width = static_cast<uint64_t>(r.Ue()) + 1;
    // An oversized width is stored clamped, but the next line takes wCtbs + 1 off the remainder.
    // That pushes it below 1, so the grid is refused after the loop and the clamped value does not
    // pass as a real width.
    colW[i] = static_cast<uint32_t>(width > wCtbs ? wCtbs : width);
    left -= static_cast<int64_t>(width > wCtbs ? static_cast<uint64_t>(wCtbs) + 1 : width);
    if (width * ctbSize < 256) {
      H265_LOG(obj, 1,
               "IQZ265D_Decode : column_width[%d] of tile is %d, it should be bigger than 256!\n",
               static_cast<int32_t>(i), static_cast<int32_t>(width * ctbSize));
    }
  }
  if (left < 1) {
    H265_LOG(obj, 0,
             "IQZ265D_Decode : column_width[%d] of tile is %d, it should be bigger than 0!\n",
             static_cast<int32_t>(p.num_tile_columns - 1),
             static_cast<int32_t>(left < -0x7FFFFFFF ? -0x7FFFFFFF : left));
    return false;
  }
  // The last width is not coded: with 10 CTBs and coded widths of 3 and 4, the last column gets 3.
  // With one column the loop does not run and the column takes the full width.
  colW[p.num_tile_columns - 1] = static_cast<uint32_t>(left);
  // The row heights follow the column widths in the stream and use the same scheme of clamping,
  // overcharging and taking the remainder.
  int64_t top = hCtbs;
  for (uint32_t i = 0; i + 1 < p.num_tile_rows; ++i) {
    const uint64_t height = static_cast<uint64_t>(r.Ue()) + 1;
    rowH[i] = static_cast<uint32_t>(height > hCtbs ? hCtbs : height);
    top -= static_cast<int64_t>(height > hCtbs ? static_cast<uint64_t>(hCtbs) + 1 : height);
    if (height * ctbSize < 64) {
      H265_LOG(obj, 1,
               "IQZ265D_Decode : row_height[%d] of tile is %d, it should be bigger than 64!\n",
               static_cast<int32_t>(i), static_cast<int32_t>(height * ctbSize));
    }
  }
  if (top < 1) {
    const int64_t samples = top * static_cast<int64_t>(ctbSize);
    H265_LOG(obj, 0,
             "IQZ265D_Decode : row_height[%d] of tile is %d, it should be bigger than 64!\n",
             static_cast<int32_t>(p.num_tile_rows - 1),
             static_cast<int32_t>(samples < -0x7FFFFFFF ? -0x7FFFFFFF : samples));
    return false;
  }
  rowH[p.num_tile_rows - 1] = static_cast<uint32_t>(top);
  return true;
}

// The tile grid: its size, bounded by the CTB grid and by the tile arrays
// sized at creation, its spacing and the loop filter across tiles.
bool ReadTileGrid(H265RefDecObj* obj, Pps& p, const Sps& sps) {
  BitReader& r = obj->reader;
  const uint64_t cols = static_cast<uint64_t>(r.Ue()) + 1;
  // The tile arrays are sized from the creation maximum; a grid beyond
  // them (possible only for a picture larger than the maximum) is refused.
  if (cols > sps.pic_width_in_ctbs || cols > obj->tileColumnCapacity) {
    H265_LOG(obj, 0,
             "IQZ265D_Decode : the value of num_tile_columns is %d,it should not be bigger than "
             "iPicWidthInCtbsY!\n",
             static_cast<int32_t>(cols > 0x7FFFFFFF ? 0x7FFFFFFF : cols));
    return false;
  }
  const uint64_t rows = static_cast<uint64_t>(r.Ue()) + 1;
  if (rows > sps.pic_height_in_ctbs || rows > obj->tileRowCapacity) {
    H265_LOG(obj, 0,
             "IQZ265D_Decode : the value of num_tile_rows is %d,it should not be bigger than "
             "iPicHeightInCtbsY!\n",
             static_cast<int32_t>(rows > 0x7FFFFFFF ? 0x7FFFFFFF : rows));
    return false;
  }
  p.num_tile_columns = static_cast<uint32_t>(cols);
  p.num_tile_rows = static_cast<uint32_t>(rows);
  // Enabled tiles have to divide the picture. A single tile is expressed by leaving
  // tiles_enabled_flag at 0, which SetSingleTile handles.
  if (cols == 1 && rows == 1) {
    H265_LOG(
        obj, 0,
        "IQZ265D_Decode : num_tile_columns and num_tile_rows should not be both equal to 1!\n");
    return false;
  }
  p.uniform_spacing_flag = r.Flag();
  // Both ways of spacing write to the arrays in obj and not to the PPS record, so reading another
  // PPS replaces the widths and heights.
  if (p.uniform_spacing_flag != 0) {
    SetUniformTileSpacing(obj, p, sps);
  } else if (!ReadExplicitTileSpacing(obj, p, sps)) {
    return false;
  }
  p.loop_filter_across_tiles_enabled_flag = r.Flag();
  return true;
}

// Without tiles the picture is one tile.
void SetSingleTile(H265RefDecObj* obj, Pps& p, const Sps& sps) {
  p.num_tile_columns = 1;
  p.num_tile_rows = 1;
  // The first element is written only if the array has room for one. With no capacity the PPS
  // still records one column and one row.
  if (obj->tileColumnCapacity > 0) {
    obj->tileColumnWidth[0] = sps.pic_width_in_ctbs;
  }
  if (obj->tileRowCapacity > 0) {
    obj->tileRowHeight[0] = sps.pic_height_in_ctbs;
  }
}

// The deblocking filter control with the default offsets.
bool ReadPpsDeblocking(H265RefDecObj* obj, Pps& p) {
  BitReader& r = obj->reader;
  p.deblocking_filter_override_enabled_flag = r.Flag();
  p.pps_deblocking_filter_disabled_flag = r.Flag();
  // With the filter disabled no offsets are in the stream, so both keep the 0 from the clearing of
  // the slot.
  if (p.pps_deblocking_filter_disabled_flag != 0) {
    return true;
  }
  p.pps_beta_offset_div2 = r.Se();
  // The coded value is half the offset. Doubling happens in 64 bits, since a large code such as
  // Se's sentinel 0x7FFFFFFF would overflow 32; codes -6 to 6 pass. The tc offset below is handled
  // the same way, and the clamps in the log calls only make the number fit %d.
  const int64_t beta = static_cast<int64_t>(p.pps_beta_offset_div2) * 2;
  if (beta < -12 || beta > 12) {
    H265_LOG(
        obj, 0,
        "IQZ265D_Decode : the value of pps_beta_offset is %d,it should be in the range of "
        "-12~12!\n",
        static_cast<int32_t>(beta < INT32_MIN ? INT32_MIN : (beta > INT32_MAX ? INT32_MAX : beta)));
    return false;
  }
  p.pps_tc_offset_div2 = r.Se();
  const int64_t tc = static_cast<int64_t>(p.pps_tc_offset_div2) * 2;
  if (tc < -12 || tc > 12) {
    H265_LOG(obj, 0,
             "IQZ265D_Decode : the value of pps_tc_offset is %d,it should be in the range of "
             "-12~12!\n",
             static_cast<int32_t>(tc < INT32_MIN ? INT32_MIN : (tc > INT32_MAX ? INT32_MAX : tc)));
    return false;
  }
  return true;
}

// The scaling list data (skipped; only allowed when the SPS enables lists),
// list modification, the parallel merge level and the header extension
// switch.
bool ReadPpsSliceTools(H265RefDecObj* obj, Pps& p, const Sps& sps) {
  BitReader& r = obj->reader;
  p.pps_scaling_list_data_present_flag = r.Flag();
  if (p.pps_scaling_list_data_present_flag != 0) {
    if (sps.scaling_list_enabled_flag == 0) {
      H265_LOG(obj, 0,
               "IQZ265D_Decode : the value of pps_scaling_list_data_present_flag is %d,it should be "
               "equal to 0 when scaling_list_enabled_flag is equal to 0!\n",
               1);
      return false;
    }
    // The contents are not used, but lists_modification_present_flag comes directly after them, so
    // they have to be parsed.
    SkipScalingListData(r);
  }
  p.lists_modification_present_flag = r.Flag();
  const uint64_t mergeLevel = static_cast<uint64_t>(r.Ue()) + 2;
  // The merge level may not exceed the CTB size: with 64-sample CTBs, log2 6, codes 0 to 4 pass.
  // The 64-bit sum above matters, because the sentinel plus 2 would wrap to 1 in 32 bits and be
  // accepted.
  if (mergeLevel > sps.log2_ctb_size) {
    H265_LOG(obj, 0,
             "IQZ265D_Decode : the value of log2_parallel_merge_level is %d,it should not be bigger "
             "than CtbLog2SizeY!\n",
             static_cast<int32_t>(mergeLevel > 0x7FFFFFFF ? 0x7FFFFFFF : mergeLevel));
    return false;
  }
  p.log2_parallel_merge_level = static_cast<uint32_t>(mergeLevel);
  p.slice_segment_header_extension_present_flag = r.Flag();
  // The flag is reported at level 1 and kept in the PPS; parsing goes on.
  if (p.slice_segment_header_extension_present_flag != 0) {
    H265_LOG(obj, 1,
             "IQZ265D_Decode : The value of slice_segment_header_extension_present_flag is %d, it "
             "should be equal to 0!\n",
             1);
  }
  return true;
}

// pps_range_extension(): transform-skip size, cross-component prediction,
// the chroma QP offset lists (at most six kept) and the SAO offset scales.
void ReadPpsRangeExtension(BitReader& r, Pps& p) {
  // The size is coded only when transform skip is on, a flag that ReadPpsQpControls has read
  // earlier. Otherwise the field stays 0, which is distinct from the smallest coded result of 2.
  if (p.transform_skip_enabled_flag != 0) {
    p.log2_max_transform_skip_block_size = r.Ue() + 2;
  }
  p.cross_component_prediction_enabled_flag = r.Flag();
  p.chroma_qp_offset_list_enabled_flag = r.Flag();
  if (p.chroma_qp_offset_list_enabled_flag != 0) {
    p.diff_cu_chroma_qp_offset_depth = r.Ue();
    const uint64_t len = static_cast<uint64_t>(r.Ue()) + 1;
    p.chroma_qp_offset_list_len = static_cast<uint32_t>(len > 6 ? 6 : len);
    // The loop consumes all pairs though it stores six, because the SAO scales come after the
    // whole list. A sentinel length makes len 2^32, and the Exhausted test is then what ends the
    // loop.
    for (uint64_t i = 0; i < len && !r.Exhausted(); ++i) {
      const int32_t cb = r.Se();
      const int32_t cr = r.Se();
      if (i < 6) {
        p.cb_qp_offset_list[i] = cb;
        p.cr_qp_offset_list[i] = cr;
      }
    }
  }
  p.log2_sao_offset_scale_luma = r.Ue();
  p.log2_sao_offset_scale_chroma = r.Ue();
}

// pps_scc_extension(): current-picture referencing, the adaptive colour
// transform with its QP offsets and the palette predictor initialisers.
bool ReadPpsSccExtension(H265RefDecObj* obj, Pps& p) {
  BitReader& r = obj->reader;
  p.pps_curr_pic_ref_enabled_flag = r.Flag();
  p.residual_adaptive_colour_transform_enabled_flag = r.Flag();
  if (p.residual_adaptive_colour_transform_enabled_flag != 0) {
    // The three offsets are stored as coded, with their bias: a plus5 value of 2 stands for -3,
    // and a plus3 value of 2 for -1. Code that uses them has to take the bias off.
    p.pps_slice_act_qp_offsets_present_flag = r.Flag();
    p.pps_act_y_qp_offset_plus5 = r.Se();
    p.pps_act_cb_qp_offset_plus5 = r.Se();
    p.pps_act_cr_qp_offset_plus3 = r.Se();
  }
  p.pps_palette_predictor_initializers_present_flag = r.Flag();
  if (p.pps_palette_predictor_initializers_present_flag == 0) {
    return true;
  }
  p.pps_num_palette_predictor_initializers = r.Ue();
  // A table row holds 128 entries, so this count is the most that ReadPaletteInitializers can
  // store per component.
  if (p.pps_num_palette_predictor_initializers > 128) {
    H265_LOG(obj, 0,
             "IQZ265D_Decode : the value of pps_num_palette_predictor_initializer is %d,it "
             "should not be bigger than PaletteMaxPredictorSize 128!\n",
             static_cast<int32_t>(p.pps_num_palette_predictor_initializers));
    return false;
  }
  // A count of 0 is accepted and means that no depth fields or entries follow, so the flag and
  // both depths stay 0.
  if (p.pps_num_palette_predictor_initializers > 0) {
    p.monochrome_palette_flag = r.Flag();
    p.luma_bit_depth_entry = r.Ue() + 8;
    if (p.monochrome_palette_flag == 0) {
      p.chroma_bit_depth_entry = r.Ue() + 8;
    }
    // A monochrome palette has luma entries only, so one row is filled and the others stay 0.
    ReadPaletteInitializers(r, p.pps_palette_predictor_initializers,
                            p.monochrome_palette_flag != 0 ? 1 : 3,
                            p.pps_num_palette_predictor_initializers);
  }
  return true;
}

// The extension flags with the range and screen-content extensions.
bool ReadPpsExtensions(H265RefDecObj* obj, Pps& p) {
  BitReader& r = obj->reader;
  p.pps_range_extension_flag = r.Flag();
  p.pps_multilayer_extension_flag = r.Flag();
  p.pps_3d_extension_flag = r.Flag();
  p.pps_scc_extension_flag = r.Flag();
  p.pps_extension_4bits = r.U(4);
  // The range extension comes first in the stream, so it has to be consumed before the
  // screen-content part can be found behind it.
  if (p.pps_range_extension_flag != 0) {
    ReadPpsRangeExtension(r, p);
  }
  // The multi-layer and 3D extensions are not read; what follows them
  // cannot be located, so the screen-content extension is read only
  // when they are absent.
  if (p.pps_scc_extension_flag != 0 && p.pps_multilayer_extension_flag == 0 &&
      p.pps_3d_extension_flag == 0) {
    return ReadPpsSccExtension(obj, p);
  }
  return true;
}

}  // namespace

// Reads set stRpsIdx of the SPS, either predicted from an earlier set or coded in full. valid is
// dropped first and set again only after a complete read, so a set that failed midway is refused
// later as a reference by ReadPredictedStRps. stRpsIdx must be a valid index into st_rps, since it
// is used here unchecked.
bool ReadStRps(H265RefDecObj* obj, Sps* sps, uint32_t stRpsIdx, bool inSliceHeader) {
  StRps& rps = sps->st_rps[stRpsIdx];
  rps.valid = 0;
  // The limit is the buffer size of the highest sub-layer, so ReadSpsPocAndOrdering must have
  // filled that entry. With the value still 0, an explicit set could hold no pictures at all.
  const uint32_t maxDpb =
      sps->temporal_layer[sps->sps_max_sub_layers_minus1].sps_max_dec_pic_buffering;
  uint32_t interPred = 0;
  // Set 0 has no earlier set to build on, so no flag is coded for it and it is read as an explicit
  // set.
  if (stRpsIdx != 0) {
    interPred = obj->reader.Flag();
  }
  const bool read = interPred != 0 ? ReadPredictedStRps(obj, *sps, stRpsIdx, inSliceHeader, rps)
                                   : ReadExplicitStRps(obj, maxDpb, rps);
  if (!read) {
    return false;
  }
  rps.valid = 1;
  return true;
}

// Returns 0 and marks the slot valid, or returns IQZ265DREF_ERR_VPS. Once the id has been accepted
// the slot is cleared, so an error after that point removes the VPS stored there before, and an
// SPS that names it is refused until a complete VPS arrives.
uint32_t ReadVps(H265RefDecObj* obj) {
  BitReader& r = obj->reader;
  const uint32_t id = r.U(4);
  if (id > static_cast<uint32_t>(obj->iMaxVPSNum) - 1) {
    H265_LOG(obj, 0,
             "IQZ265D_Decode : The value of vps_video_parameter_set_id is %d, which is more than "
             "the value of iMaxVPSNumMinus1,Please enlarge the parameter of iMaxVPSNum !\n",
             static_cast<int32_t>(id));
    return IQZ265DREF_ERR_VPS;
  }
  Vps& v = obj->pstVPSList[id];
  // The slot refers to its profile data through a pointer. It is saved across the memset, because
  // zeroing it would lose the record that ReadPtl writes through below.
  ProfileTierLevel* ptl = v.ptl;
  std::memset(&v, 0, sizeof(v));
  v.ptl = ptl;
  v.vps_video_parameter_set_id = id;
  (void)r.Flag();  // vps_base_layer_internal_flag
  (void)r.Flag();  // vps_base_layer_available_flag
  v.vps_max_layers_minus1 = r.U(6);
  v.vps_max_sub_layers_minus1 = r.U(3);
  // The later loops run from 0 up to this value, so refusing 7 limits them to seven sub-layers.
  if (v.vps_max_sub_layers_minus1 == 7) {
    H265_LOG(
        obj, 0,
        "IQZ265D_Decode : The value of vps_max_sub_layers_minus1 is %d, which should be in the "
        "range of 0~6!\n",
        7);
    return IQZ265DREF_ERR_VPS;
  }
  // The unit carrying the VPS lies in sub-layer temporalId, which must be one of those the VPS
  // declares. A value of 0 declares one sub-layer, so temporalId has to be 0 then.
  if (v.vps_max_sub_layers_minus1 < obj->temporalId) {
    H265_LOG(obj, 0,
             "IQZ265D_Decode : The value of iNalTemporalID is %d, which should not be bigger than "
             "vps_max_sub_layers_minus1\n",
             static_cast<int32_t>(obj->temporalId));
    return IQZ265DREF_ERR_VPS;
  }
  v.vps_temporal_id_nesting_flag = r.Flag();
  if (v.vps_max_sub_layers_minus1 == 0 && v.vps_temporal_id_nesting_flag == 0) {
    H265_LOG(obj, 1,
             "IQZ265D_Decode : when vps_max_sub_layers_minus1 is equal to 0,The value of "
             "vps_temporal_id_nesting_flag should be equal to 1, but now it is %d!\n",
             0);
    return IQZ265DREF_ERR_VPS;
  }
  (void)r.U(16);  // vps_reserved_0xffff_16bits
  ReadPtl(obj, *v.ptl, v.vps_max_sub_layers_minus1);
  // The ordering information precedes the layer sets in the stream, so the two calls cannot be
  // swapped.
  if (!ReadVpsSubLayerOrdering(obj, v) || !ReadVpsLayerSets(obj, v)) {
    return IQZ265DREF_ERR_VPS;
  }
  // The HRD and timing defaults are set before the timing flag is read, so a VPS without timing
  // ends up with 24-bit delay fields and 60000 / 1001 ticks per second. ReadVpsTiming replaces
  // them; setting them after it would erase what it read.
  SetHrdDefaults(v.hrd);
  v.vps_num_units_in_tick = 1001;
  v.vps_time_scale = 60000;
  v.vps_timing_info_present_flag = r.Flag();
  if (v.vps_timing_info_present_flag != 0 && !ReadVpsTiming(obj, v)) {
    return IQZ265DREF_ERR_VPS;
  }
  v.vps_extension_flag = r.Flag();
  // Extension data up to the trailing bits is not used.
  v.valid = 1;
  return 0;
}

// Takes the SPS apart in stream order, as no field can be found before those ahead of it are
// parsed. The helpers write their own log lines, and a false from one of them becomes
// IQZ265DREF_ERR_SPS with valid still 0. out is written only after all parts have been read, so an
// error leaves it unchanged.
uint32_t ReadSps(H265RefDecObj* obj, IQZ265DRef_OutArgs* out) {
  BitReader& r = obj->reader;
  Sps* sps = ReadSpsIdentity(obj);
  if (sps == nullptr) {
    return IQZ265DREF_ERR_SPS;
  }
  Sps& s = *sps;
  const Vps& vps = obj->pstVPSList[s.sps_video_parameter_set_id];
  // Besides following the stream, this order feeds values forward: the block sizes need the
  // picture size and bit depths from the first step, and ReadSpsReferenceSets further down needs
  // the POC width and buffer sizes from the second.
  if (!ReadSpsPictureFormat(obj, s) || !ReadSpsPocAndOrdering(obj, s, vps) ||
      !ReadSpsBlockSizes(obj, s)) {
    return IQZ265DREF_ERR_SPS;
  }
  ReadSpsScalingList(r, s);
  s.amp_enabled_flag = r.Flag();
  s.sample_adaptive_offset_enabled_flag = r.Flag();
  s.pcm_enabled_flag = r.Flag();
  // PCM bounds depend on the coding block and CTB sizes, which are known by now. With PCM off the
  // PCM fields stay 0.
  if (s.pcm_enabled_flag != 0 && !ReadSpsPcm(obj, s)) {
    return IQZ265DREF_ERR_SPS;
  }
  if (!ReadSpsReferenceSets(obj, s)) {
    return IQZ265DREF_ERR_SPS;
  }
  s.sps_temporal_mvp_enabled_flag = r.Flag();
  s.strong_intra_smoothing_enabled_flag = r.Flag();
  s.vui_parameters_present_flag = r.Flag();
  if (s.vui_parameters_present_flag != 0 && !ReadVui(obj, s, vps)) {
    return IQZ265DREF_ERR_SPS;
  }
  s.sps_extension_present_flag = r.Flag();
  if (s.sps_extension_present_flag != 0 && !ReadSpsExtensions(obj, s)) {
    return IQZ265DREF_ERR_SPS;
  }
  // The flag reports tools in use and not just the extension: an SPS with the screen-content
  // extension but with both current-picture referencing and palette mode off gives 0.
  out->iSccFlag = (s.sps_extension_present_flag != 0 && s.sps_scc_extension_flag != 0 &&
                   (s.sps_curr_pic_ref_enabled_flag != 0 || s.palette_mode_enabled_flag != 0))
                      ? 1
                      : 0;
  s.valid = 1;
  return 0;
}

// Reads a PPS against the SPS it names and returns 0 or IQZ265DREF_ERR_PPS. valid is set last, so
// a PPS that fails partway stays unusable. Widths and heights of tiles go to obj and are written
// partway through, so they may have changed even when the call fails later.
uint32_t ReadPps(H265RefDecObj* obj) {
  BitReader& r = obj->reader;
  Pps* pps = ReadPpsIdentity(obj);
  if (pps == nullptr) {
    return IQZ265DREF_ERR_PPS;
  }
  Pps& p = *pps;
  const Sps& sps = obj->pstSPSList[p.pps_seq_parameter_set_id];
  if (!ReadPpsSliceDefaults(obj, p) || !ReadPpsQpControls(obj, p, sps)) {
    return IQZ265DREF_ERR_PPS;
  }
  p.weighted_pred_flag = r.Flag();
  p.weighted_bipred_flag = r.Flag();
  p.transquant_bypass_enabled_flag = r.Flag();
  p.tiles_enabled_flag = r.Flag();
  p.entropy_coding_sync_enabled_flag = r.Flag();
  // Tiles and wavefront parsing are treated as exclusive. The test comes before the grid is read,
  // so in this case the tile arrays in obj stay as they were.
  if (p.tiles_enabled_flag != 0 && p.entropy_coding_sync_enabled_flag != 0) {
    H265_LOG(obj, 0, "IQZ265D_Decode : tile and wpp can not be both open!\n");
    return IQZ265DREF_ERR_PPS;
  }
  // The flag is coded only within the tile fields, so this 1 is what a PPS without tiles keeps.
  // ReadTileGrid overwrites it, so the default has to be set first.
  p.loop_filter_across_tiles_enabled_flag = 1;
  if (p.tiles_enabled_flag != 0) {
    if (!ReadTileGrid(obj, p, sps)) {
      return IQZ265DREF_ERR_PPS;
    }
  } else {
    SetSingleTile(obj, p, sps);
  }
  p.pps_loop_filter_across_slices_enabled_flag = r.Flag();
  p.deblocking_filter_control_present_flag = r.Flag();
  // Without the control flag the override and disable flags and both offsets stay 0, which leaves
  // the filter on with no offset.
  if (p.deblocking_filter_control_present_flag != 0 && !ReadPpsDeblocking(obj, p)) {
    return IQZ265DREF_ERR_PPS;
  }
  if (!ReadPpsSliceTools(obj, p, sps)) {
    return IQZ265DREF_ERR_PPS;
  }
  p.pps_extension_present_flag = r.Flag();
  if (p.pps_extension_present_flag != 0 && !ReadPpsExtensions(obj, p)) {
    return IQZ265DREF_ERR_PPS;
  }
  p.valid = 1;
  return 0;
}

// Goes through the messages of one unit, stores payload types 240, 137 and 144 in obj->sei and
// skips the others. Nothing is cleared at the start, so values from earlier units stay until a
// message of the same type replaces them. There is no error result: data that ends early just ends
// the loop.
void ReadSei(H265RefDecObj* obj) {
  BitReader& r = obj->reader;
  Sei& sei = *obj->sei;
  while (r.MoreRbspData()) {
    uint64_t payloadType = 0;
    uint32_t byte = 0;
    // The type, and then the size, is a run of 0xFF bytes closed by a smaller byte, all added up:
    // FF 05 gives 255 + 5 = 260. Past the end the reader supplies zeros, which close the run as
    // well.
    do {
      byte = r.U(8);
      payloadType += byte;
    } while (byte == 0xFF && !r.Exhausted());
    uint64_t payloadSize = 0;
    do {
      byte = r.U(8);
      payloadSize += byte;
    } while (byte == 0xFF && !r.Exhausted());
    // A type or size that ran off the data is dropped before it can touch the stored values.
    if (r.Exhausted()) {
      return;
    }
    if (payloadSize > kSeiUserDataSize) {
      H265_LOG(obj, 1, "IQZ265D_Decode : Lens of user data is bigger than MAX user data lens!\n");
    } else {
      sei.user_data_length = static_cast<uint32_t>(payloadSize);
    }
    // The position is noted so that the bits taken by the branches below can be set against the
    // declared payload size.
    const uint32_t start = r.Position();
    if (payloadType == 240 && payloadSize <= kSeiUserDataSize) {
      // The size test in the branch condition keeps i below kSeiUserDataSize. Larger user data is
      // not stored in part; it is skipped as a whole further down.
      for (uint32_t i = 0; i < payloadSize; ++i) {
        sei.user_data[i] = static_cast<uint8_t>(r.U(8));
      }
    } else if (payloadType == 137) {
      // This payload takes 3 * 2 * 16 + 2 * 16 + 2 * 32 = 192 bits, or 24 bytes. Within each pair
      // x comes before y.
      for (int c = 0; c < 3; ++c) {
        sei.display_primaries_x[c] = static_cast<uint16_t>(r.U(16));
        sei.display_primaries_y[c] = static_cast<uint16_t>(r.U(16));
      }
      sei.white_point_x = static_cast<uint16_t>(r.U(16));
      sei.white_point_y = static_cast<uint16_t>(r.U(16));
      sei.max_display_mastering_luminance = r.U(32);
      sei.min_display_mastering_luminance = r.U(32);
    } else if (payloadType == 144) {
      sei.max_content_light_level = static_cast<uint16_t>(r.U(16));
      sei.max_pic_average_light_level = static_cast<uint16_t>(r.U(16));
    }
    const uint64_t used = r.Position() - start;
    // Skips what the branch did not read, which is the whole payload for other types, so that the
    // next round starts on a message header. A type 137 payload of 30 bytes leaves 240 - 192 = 48
    // bits. Comparing first keeps the unsigned subtraction from wrapping.
    if (payloadSize * 8 > used) {
      r.Skip(payloadSize * 8 - used);
    }
    if (r.Exhausted()) {
      return;
    }
  }
}

}  // namespace h265hdr
