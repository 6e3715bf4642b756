// The VUI (H.265 E.2.1) and scaling_list_data (7.3.4) of the sequence
// parameter set.
#include <cstddef>

#include "codecs/h265_decoder/qz265d_constants.h"
#include "codecs/h265_decoder/qz265d_dec_obj.h"
#include "support/securec/securec.h"

namespace {

// Inclusive upper bound for both the top-field and the bottom-field chroma location types.
constexpr uint32_t kMaxChromaLocType = 5;

// Logs the text and returns -1, so that a caller can report a failure and leave in one statement.
// The text goes through "%s" and is therefore never interpreted as a format string.
int32_t VuiError(QZ265D_DecObj* dec, const char* text) {
  QZ265D_LOG(dec, kQz265dLogError, "%s", text);
  return -1;
}

// Reads the video signal type and replaces some reserved codes with "unspecified" instead of
// failing. The checks on matrix_coeffs use the bit depths and chroma format of the SPS, so those
// must be decoded before the VUI.
int32_t DecodeVuiSignalType(QZ265D_DecObj* dec, QZ265D_BitReader* br, QZ265D_SPS* sps) {
  QZ265D_Vui* vui = &sps->vui;
  vui->video_format = ReadBits(br, 3);
  // Codes 6 and 7 are folded into 5, the unspecified format, so later code sees only 0 to 5.
  if (vui->video_format == 6 || vui->video_format == 7) {
    vui->video_format = 5;
  }
  vui->video_full_range_flag = ReadBit(br);
  vui->colour_description_present_flag = ReadBit(br);
  // Without a colour description the three colour fields are not assigned here, and they keep what
  // sps->vui held before the call.
  if (vui->colour_description_present_flag == 0) {
    return 0;
  }
  vui->colour_primaries = ReadBits(br, 8);
  // Primaries outside 1 to 9 become 2, the code for unspecified. For example, 0 and 10 are both
  // stored as 2, and parsing goes on.
  if (vui->colour_primaries < 1 || vui->colour_primaries > 9) {
    vui->colour_primaries = 2;
  }
  vui->transfer_characteristics = ReadBits(br, 8);
  if (vui->transfer_characteristics < 1 || vui->transfer_characteristics > 15) {
    vui->transfer_characteristics = 2;
  }
  vui->matrix_coeffs = ReadBits(br, 8);
  const bool equalDepths = sps->BitDepthY == sps->BitDepthC;
  if (vui->matrix_coeffs == 0 && !(equalDepths || sps->chroma_format_idc == 3)) {
    return VuiError(dec, "IQZ265D_Decode : the value of matrix_coeffs is error !\n");
  }
  // Value 8 is accepted with equal depths, or with chroma exactly one bit deeper than luma in
  // 4:4:4. With 8-bit luma and 9-bit chroma it passes when chroma_format_idc is 3 and fails when
  // it is 1.
  if (vui->matrix_coeffs == 8 &&
      !(equalDepths || (sps->BitDepthC == sps->BitDepthY + 1 && sps->chroma_format_idc == 3))) {
    return VuiError(dec, "IQZ265D_Decode : the value of matrix_coeffs is error !\n");
  }
  // This depends on the range flag read above. With full range, value 3 and values from 11 upwards
  // are downgraded to unspecified, while the same values are kept when the flag is 0.
  if (vui->video_full_range_flag == 1 && (vui->matrix_coeffs == 3 || vui->matrix_coeffs >= 11)) {
    vui->matrix_coeffs = 2;
  }
  return 0;
}

// Reads the chroma location, the field and frame flags and the default display window. It checks
// them against the profile flags and picture size already stored in the SPS, so profile_tier_level
// and the luma dimensions must be set first.
int32_t DecodeVuiFrameFields(QZ265D_DecObj* dec, QZ265D_BitReader* br, QZ265D_SPS* sps) {
  QZ265D_Vui* vui = &sps->vui;
  vui->chroma_loc_info_present_flag = ReadBit(br);
  if (vui->chroma_loc_info_present_flag != 0) {
    // Chroma sample locations have a meaning only for 4:2:0, so their presence with another chroma
    // format rejects the VUI.
    if (sps->chroma_format_idc != 1) {
      return VuiError(dec, "IQZ265D_Decode : the value of chroma_loc_info_present_flag is error !\n");
    }
    vui->chroma_sample_loc_type_top_field = ReadUe(br);
    if (vui->chroma_sample_loc_type_top_field > kMaxChromaLocType) {
      return VuiError(dec, "IQZ265D_Decode : the value of chroma_sample_loc_type_top_field is error !\n");
    }
    vui->chroma_sample_loc_type_bottom_field = ReadUe(br);
    if (vui->chroma_sample_loc_type_bottom_field > kMaxChromaLocType) {
      return VuiError(dec, "IQZ265D_Decode : the value of chroma_sample_loc_type_bottom_field is error !\n");
    }
  }
  vui->neutral_chroma_indication_flag = ReadBit(br);
  vui->field_seq_flag = ReadBit(br);
  // A stream that declares itself frame-only cannot also say that its pictures are fields.
  if (vui->field_seq_flag == 1 && sps->profile_tier_level.general_frame_only_constraint_flag == 1) {
    return VuiError(dec, "IQZ265D_Decode : the value of field_seq_flag is error !\n");
  }
  vui->frame_field_info_present_flag = ReadBit(br);
  const bool progressiveAndInterlaced = sps->profile_tier_level.general_progressive_source_flag == 1 &&
                                        sps->profile_tier_level.general_interlaced_source_flag == 1;
  // Field coding, or a source marked both progressive and interlaced, leaves the scan type to be
  // told picture by picture. In those cases the per-picture field information has to be present.
  if (vui->frame_field_info_present_flag != 1 && (vui->field_seq_flag == 1 || progressiveAndInterlaced)) {
    return VuiError(dec, "IQZ265D_Decode : the value of frame_field_info_present_flag is error !\n");
  }
  vui->default_display_window_flag = ReadBit(br);
  if (vui->default_display_window_flag != 0) {
    vui->def_disp_win_left_offset = ReadUe(br);
    vui->def_disp_win_right_offset = ReadUe(br);
    vui->def_disp_win_top_offset = ReadUe(br);
    vui->def_disp_win_bottom_offset = ReadUe(br);
    // The sums are formed in 64 bits so that two large offsets cannot wrap round to a small total
    // and pass the size check below.
    const int64_t horizontal =
        static_cast<int64_t>(vui->def_disp_win_left_offset) + vui->def_disp_win_right_offset;
    const int64_t vertical = static_cast<int64_t>(vui->def_disp_win_top_offset) + vui->def_disp_win_bottom_offset;
    // The window must leave something visible, so a total equal to half the luma size already
    // fails. For a width of 1920 the left and right offsets may add up to 959, but not to 960.
    if (horizontal >= static_cast<int64_t>(sps->pic_width_in_luma_samples / 2) ||
        vertical >= static_cast<int64_t>(sps->pic_height_in_luma_samples / 2)) {
      return VuiError(dec, "IQZ265D_Decode : the value of default display window is error !\n");
    }
  }
  return 0;
}

// Reads the tick and time scale, the picture order count relation and the optional HRD. The VPS is
// dereferenced here, so it must be non-null and decoded whenever the VUI carries timing
// information.
int32_t DecodeVuiTiming(QZ265D_DecObj* dec, const QZ265D_VPS* vps, QZ265D_BitReader* br, QZ265D_SPS* sps) {
  QZ265D_Vui* vui = &sps->vui;
  vui->vui_num_units_in_tick = ReadBits(br, 32);
  // Tick length and time scale form a fraction, so a zero in either one rejects the VUI.
  if (vui->vui_num_units_in_tick == 0) {
    return VuiError(dec, "IQZ265D_Decode : the value of vui_num_units_in_tick is error !\n");
  }
  vui->vui_time_scale = ReadBits(br, 32);
  if (vui->vui_time_scale == 0) {
    return VuiError(dec, "IQZ265D_Decode : the value of vui_time_scale is error !\n");
  }
  vui->vui_poc_proportional_to_timing_flag = ReadBit(br);
  // The VPS flag counts only if the VPS carried timing information. When it counts, the VUI has to
  // repeat both the flag and the tick count of the VPS, or the two parameter sets would describe
  // different timing.
  const bool vpsProportional =
      vps->vps_timing_info_present_flag != 0 && vps->vps_poc_proportional_to_timing_flag == 1;
  if (vpsProportional && vui->vui_poc_proportional_to_timing_flag != 1) {
    return VuiError(dec,
                    "IQZ265D_Decode : the value of vui_poc_proportional_to_timing_flag should be equal to "
                    "vps_poc_proportional_to_timing_flag!\n");
  }
  if (vui->vui_poc_proportional_to_timing_flag != 0) {
    vui->vui_num_ticks_poc_diff_one_minus1 = ReadUe(br);
    // ReadUe signals a code beyond its range with this marker, so it has to be tested before the
    // number is used or compared.
    if (vui->vui_num_ticks_poc_diff_one_minus1 == kQz265dUeExhausted) {
      return VuiError(dec,
                      "IQZ265D_Decode : The value of vui_num_ticks_poc_diff_one_minus1 is out of the range of "
                      "0~2^32-2!\n");
    }
    if (vpsProportional && vui->vui_num_ticks_poc_diff_one_minus1 != vps->vps_num_ticks_poc_diff_one_minus1) {
      return VuiError(dec,
                      "IQZ265D_Decode : The value of vui_num_ticks_poc_diff_one_minus1 is not equal to "
                      "vps_num_ticks_poc_diff_one_minus1!\n");
    }
  }
  vui->vui_hrd_parameters_present_flag = ReadBit(br);
  // The VUI has no earlier HRD to inherit from, so the common part is requested with 1. The
  // sub-layer count comes from the SPS.
  if (vui->vui_hrd_parameters_present_flag != 0 &&
      DecodeHRD(dec, &vui->hrd, br, 1, sps->sps_max_sub_layers_minus1) != 0) {
    return VuiError(dec, "IQZ265D_Decode : DecodeHRD is error !\n");
  }
  return 0;
}

// Reads one bitstream restriction value and checks it against its bound.
bool ReadRestriction(QZ265D_DecObj* dec, QZ265D_BitReader* br, uint32_t bound, uint32_t* value) {
  *value = ReadUe(br);
  // The bound is inclusive: with a bound of 16, the value 16 passes and 17 fails. The value has
  // already been stored by then, so a failed check leaves the rejected number in the field.
  if (*value > bound) {
    QZ265D_LOG(dec, kQz265dLogError, "IQZ265D_Decode : the value of %s is %d,it should be less than %d!\n",
               "VUIparams_array[idx].VUIparam", static_cast<int32_t>(*value), static_cast<int32_t>(bound));
    return false;
  }
  return true;
}

int32_t DecodeVuiRestrictions(QZ265D_DecObj* dec, QZ265D_BitReader* br, QZ265D_Vui* vui) {
  vui->tiles_fixed_structure_flag = ReadBit(br);
  vui->motion_vectors_over_pic_boundaries_flag = ReadBit(br);
  vui->restricted_ref_pic_lists_flag = ReadBit(br);
  // The && chain fixes the order of the reads, which must follow the syntax order, and stops at
  // the first bad value. The fields after it are then neither read nor changed.
  const bool ok = ReadRestriction(dec, br, 4095, &vui->min_spatial_segmentation_idc) &&
                  ReadRestriction(dec, br, 16, &vui->max_bytes_per_pic_denom) &&
                  ReadRestriction(dec, br, 16, &vui->max_bits_per_min_cu_denom) &&
                  ReadRestriction(dec, br, 16, &vui->log2_max_mv_length_horizontal) &&
                  ReadRestriction(dec, br, 15, &vui->log2_max_mv_length_vertical);
  return ok ? 0 : -1;
}

// Copies the default list of (sizeId, matrixId) with DC 16.
void CopyDefaultList(QZ265D_ScalingList* list, int32_t sizeId, int32_t matrixId) {
  uint8_t* entries = list->lists[sizeId][matrixId];
  // The 32x32 size has just two matrices, 0 for intra and 1 for inter. The smaller sizes have six,
  // with 0 to 2 intra and 3 to 5 inter.
  const bool intra = sizeId == 3 ? matrixId == 0 : matrixId < 3;
  for (int32_t i = 0; i < 64; ++i) {
    // The 4x4 default is flat. All 64 entries are filled even though 4x4 uses 16, which keeps the
    // whole row defined for the 64-byte copy in DecodeOneScalingList.
    entries[i] = sizeId == 0 ? 16 : (intra ? kQz265dDefaultScalingIntra[i] : kQz265dDefaultScalingInter[i]);
  }
  // Only 16x16 and 32x32 have a separate DC value, hence the index sizeId - 2 here and in
  // DecodeOneScalingList.
  if (sizeId >= 2) {
    list->scaling_list_dc_coef[sizeId - 2][matrixId] = 16;
  }
}

// Fills one matrix in one of three ways: the default list, a copy of an earlier matrix of the same
// size, or explicitly coded differences. A failure can leave the matrix partly written.
int32_t DecodeOneScalingList(QZ265D_DecObj* dec, QZ265D_BitReader* br, QZ265D_ScalingList* list,
                             int32_t sizeId, int32_t matrixId) {
  list->scaling_list_pred_mode_flag[sizeId][matrixId] = static_cast<uint8_t>(ReadBit(br));
  if (sizeId >= 2) {
    list->scaling_list_dc_coef[sizeId - 2][matrixId] = 16;
  }
  if (list->scaling_list_pred_mode_flag[sizeId][matrixId] == 0) {
    const int8_t delta = static_cast<int8_t>(ReadUe(br) & 0xFF);
    list->scaling_list_pred_matrix_id_delta[sizeId][matrixId] = delta;
    // Keeping the delta at or below matrixId guarantees that the reference index computed below is
    // not negative. Bytes from 128 to 255 turn negative in the cast and fail as well.
    if (delta < 0 || delta > matrixId) {
      QZ265D_LOG(dec, kQz265dLogError,
                 "IQZ265D_Decode : the value of scaling_list_pred_matrix_id_delta should be in the range of "
                 "0~iMatrixId !\n");
      return -1;
    }
    // A delta of 0 would mean the matrix refers to itself, and the syntax uses it to select the
    // default list.
    if (delta == 0) {
      CopyDefaultList(list, sizeId, matrixId);
      return 0;
    }
    // The reference is an earlier matrix of the same size, complete by now because
    // DecodeScalingList goes upwards. For matrixId 4 and delta 1 it is matrix 3.
    const int32_t refMatrixId = matrixId - delta;
    (void)memcpy_s(list->lists[sizeId][matrixId], 64, list->lists[sizeId][refMatrixId], 64);
    // The DC value is kept apart from the 64 entries, so it must be copied too, or the matrix
    // would keep the 16 set above.
    if (sizeId >= 2) {
      list->scaling_list_dc_coef[sizeId - 2][matrixId] = list->scaling_list_dc_coef[sizeId - 2][refMatrixId];
    }
    return 0;
  }
  // Starting predictor for the first difference. For the two larger sizes the decoded DC value
  // replaces it.
  int32_t nextCoef = 8;
  if (sizeId >= 2) {
    const int32_t dcMinus8 = ReadSe(br);
    // The coded number is the DC value less 8: a coded 8 gives 16, and -8 gives 0, which is
    // refused.
    const int32_t dc = static_cast<int32_t>((static_cast<uint32_t>(dcMinus8) + 8u) & 0xFFu);
    if (dc == 0) {
      QZ265D_LOG(dec, kQz265dLogError,
                 "IQZ265D_Decode : the value of scaling_list_dc_coef should be in the range of 1~255 !\n");
      return -1;
    }
    list->scaling_list_dc_coef[sizeId - 2][matrixId] = static_cast<uint8_t>(dc);
    nextCoef = dc;
  }
  // The larger sizes also code only 64 entries, the same number as 8x8.
  const int32_t coefNum = sizeId == 0 ? 16 : 64;
  for (int32_t i = 0; i < coefNum; ++i) {
    const int32_t delta = ReadSe(br);
    if (delta < -128 || delta > 127) {
      QZ265D_LOG(dec, kQz265dLogError,
                 "IQZ265D_Decode : the value of scaling_list_delta_coef should be in the range of -128~127 !\n");
      return -1;
    }
    // Each entry is the previous one plus a difference, modulo 256. Adding 256 keeps the operand
    // of % positive: from 8, a delta of -10 gives 254. Entries are stored in the order read, with
    // no scan conversion here.
    nextCoef = (nextCoef + delta + 256) % 256;
    list->lists[sizeId][matrixId][i] = static_cast<uint8_t>(nextCoef);
    if (nextCoef == 0) {
      QZ265D_LOG(dec, kQz265dLogError, "IQZ265D_Decode : the value of ScalingList should be bigger than 0 !\n");
      return -1;
    }
  }
  return 0;
}

}  // namespace

// Parses the VUI in strict syntax order, since each presence flag decides where the next element
// begins. Elements that are absent are not assigned, so their earlier values in sps->vui stay. It
// returns 0, or -1 at the first rejected value, with the fields before it already written.
int32_t DecodeVUI(QZ265D_DecObj* dec, const QZ265D_VPS* vps, QZ265D_SPS* sps, QZ265D_BitReader* br) {
  QZ265D_Vui* vui = &sps->vui;
  vui->aspect_ratio_info_present_flag = ReadBit(br);
  if (vui->aspect_ratio_info_present_flag != 0) {
    vui->aspect_ratio_idc = ReadBits(br, 8);
    // 255 announces an explicit sample aspect ratio, and only then do the two 16-bit numbers
    // follow.
    if (vui->aspect_ratio_idc == 255) {
      vui->sar_width = ReadBits(br, 16);
      vui->sar_height = ReadBits(br, 16);
    }
  }
  vui->overscan_info_present_flag = ReadBit(br);
  if (vui->overscan_info_present_flag != 0) {
    vui->overscan_appropriate_flag = ReadBit(br);
  }
  vui->video_signal_type_present_flag = ReadBit(br);
  if (vui->video_signal_type_present_flag != 0 && DecodeVuiSignalType(dec, br, sps) != 0) {
    return -1;
  }
  if (DecodeVuiFrameFields(dec, br, sps) != 0) {
    return -1;
  }
  vui->vui_timing_info_present_flag = ReadBit(br);
  if (vui->vui_timing_info_present_flag != 0 && DecodeVuiTiming(dec, vps, br, sps) != 0) {
    return -1;
  }
  vui->bitstream_restriction_flag = ReadBit(br);
  if (vui->bitstream_restriction_flag != 0) {
    return DecodeVuiRestrictions(dec, br, vui);
  }
  return 0;
}

// Decodes 20 matrices, six for each of the first three sizes and two for 32x32. Ascending order is
// required because a matrix may copy an earlier one of its size. The first failure ends the parse.
int32_t DecodeScalingList(QZ265D_DecObj* dec, QZ265D_BitReader* br, QZ265D_ScalingList* list) {
  for (int32_t sizeId = 0; sizeId < 4; ++sizeId) {
    const int32_t matrices = sizeId == 3 ? 2 : 6;
    for (int32_t matrixId = 0; matrixId < matrices; ++matrixId) {
      if (DecodeOneScalingList(dec, br, list, sizeId, matrixId) != 0) {
        return -1;
      }
    }
  }
  return 0;
}
