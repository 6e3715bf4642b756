// Video parameter set (H.265 7.3.2.1) and the structures it shares with the
// SPS: profile_tier_level (7.3.3) and hrd_parameters (E.2.2, E.2.3).
#include <cstddef>

#include "codecs/h265_decoder/qz265d_dec_obj.h"
#include "support/securec/securec.h"

namespace {

// Bounds both the number of layer sets and the layer set index of an HRD, and so also the skipping
// loop in DecodeVPS.
constexpr uint32_t kMaxLayerSetsMinus1 = 1023;
constexpr uint32_t kMaxHrdParameters = 1024;
constexpr uint32_t kMaxDecPicBufferingMinus1 = 17;
// Delay field lengths are stored less one, so 23 stands for fields of 24 bits.
constexpr uint32_t kInferredDelayLengthMinus1 = 23;
// Together with the time scale below, this gives a tick of 1001/60000 second, or about 59.94 ticks
// a second, for a VPS without timing information.
constexpr uint32_t kDefaultUnitsInTick = 1001;
constexpr uint32_t kDefaultTimeScale = 60000;
// Also a length less one, so an elemental duration may span 1 to 2048 ticks.
constexpr uint32_t kMaxElementalDurationMinus1 = 2047;

// The profile fields shared by the general and the sub-layer parts.
struct ProfileFields {
  int32_t* space;
  int32_t* tier;
  int32_t* idc;
  // Points to the first of 32 consecutive flags, whereas each of the other members points to a
  // single value.
  int32_t* compatibility;
  int32_t* progressive;
  int32_t* interlaced;
  int32_t* nonPacked;
  int32_t* frameOnly;
};

// Consumes exactly 88 bits: 8 for space, tier and profile, 32 compatibility flags, 4 source and
// constraint flags, and 44 that are skipped. The level is not part of this block, because
// DecodeProfileTierLevel reads it under its own conditions.
void ReadProfileFields(QZ265D_BitReader* br, const ProfileFields& f) {
  *f.space = static_cast<int32_t>(ReadBits(br, 2));
  *f.tier = static_cast<int32_t>(ReadBit(br));
  *f.idc = static_cast<int32_t>(ReadBits(br, 5));
  for (int32_t j = 0; j < 32; ++j) {
    f.compatibility[j] = static_cast<int32_t>(ReadBit(br));
  }
  *f.progressive = static_cast<int32_t>(ReadBit(br));
  *f.interlaced = static_cast<int32_t>(ReadBit(br));
  *f.nonPacked = static_cast<int32_t>(ReadBit(br));
  *f.frameOnly = static_cast<int32_t>(ReadBit(br));
  // The 43 reserved bits and the inbld flag.
  SkipBits(br, 32);
  SkipBits(br, 12);
}

// Puts the HRD of a VPS slot into a known state before parsing. A slot is reused when the same id
// arrives again, and DecodeHRD leaves elements unassigned when their flags are 0, so values of the
// previous VPS would otherwise show through.
void ResetVpsHrd(QZ265D_HrdParameters* hrd) {
  hrd->initial_cpb_removal_delay_length_minus1 = kInferredDelayLengthMinus1;
  hrd->au_cpb_removal_delay_length_minus1 = kInferredDelayLengthMinus1;
  hrd->dpb_output_delay_length_minus1 = kInferredDelayLengthMinus1;
  hrd->sub_pic_hrd_params_present_flag = 0;
  hrd->sub_pic_cpb_params_in_pic_timing_sei_flag = 0;
  for (int32_t i = 0; i < kQz265dMaxSubLayers; ++i) {
    hrd->fixed_pic_rate_general_flag[i] = 0;
    hrd->fixed_pic_rate_within_cvs_flag[i] = 0;
    // DecodeHRD does not read this flag for a sub-layer with a fixed picture rate, yet it tests
    // the flag to decide whether a CPB count follows. A leftover 1 would make it skip that count
    // and misread the bits after it.
    hrd->low_delay_hrd_flag[i] = 0;
    hrd->cpb_cnt_minus1[i] = 0;
    for (int32_t j = 0; j < kQz265dMaxCpb; ++j) {
      hrd->vcl[i].cbr_flag[j] = 0;
    }
  }
}

// vps_max_dec_pic_buffering_minus1, vps_max_num_reorder_pics and
// vps_max_latency_increase_plus1 of sub-layer i; a value read with the
// ordering flag 0 also stands for every lower sub-layer.
uint32_t DecodeVpsOrdering(QZ265D_DecObj* dec, QZ265D_BitReader* br, QZ265D_VPS* vps) {
  const uint32_t maxSub = vps->vps_max_sub_layers_minus1;
  // With the flag 0 a single triple is coded, and it belongs to the highest sub-layer, so the loop
  // runs once with i equal to maxSub.
  const uint32_t first = vps->vps_sub_layer_ordering_info_present_flag != 0 ? 0 : maxSub;
  for (uint32_t i = first; i <= maxSub; ++i) {
    const uint32_t dpbMinus1 = ReadUe(br);
    if (dpbMinus1 > kMaxDecPicBufferingMinus1) {
      QZ265D_LOG(dec, kQz265dLogError,
                 "IQZ265D_Decode : The value of vps_max_dec_pic_buffering[%d] is %d, should be in the "
                 "range of 1 ~ %d!\n",
                 static_cast<int32_t>(i), static_cast<int32_t>(dpbMinus1 + 1), 19);
      return QZ265D_ERR_VPS;
    }
    const uint32_t reorder = ReadUe(br);
    // Pictures waiting for reordering need buffers besides the one for the current picture. With
    // dpbMinus1 equal to 4 there are five buffers, and up to four pictures may be reordered.
    if (reorder > dpbMinus1) {
      QZ265D_LOG(dec, kQz265dLogError,
                 "IQZ265D_Decode : The value of vps_num_reorder_pics[%d] is bigger than  "
                 "vps_max_dec_pic_buffering[%d]-1!\n",
                 static_cast<int32_t>(i), static_cast<int32_t>(i));
      return QZ265D_ERR_VPS;
    }
    const uint32_t latency = ReadUe(br);
    // This is the marker ReadUe gives for a code beyond its range, not a latency, so it must not
    // be stored.
    if (latency == kQz265dUeExhausted) {
      QZ265D_LOG(dec, kQz265dLogError,
                 "IQZ265D_Decode : The value of vps_max_latency_increase_plus1[%d] is out of the range "
                 "of 0~2^32-1!\n",
                 static_cast<int32_t>(i));
      return QZ265D_ERR_VPS;
    }
    // Chooses the range to fill. With the flag 0 and maxSub 2, the one triple read is written to
    // entries 0, 1 and 2. With the flag 1, low equals i and just that entry is written.
    const uint32_t low = vps->vps_sub_layer_ordering_info_present_flag != 0 ? i : 0;
    for (uint32_t k = low; k <= i; ++k) {
      // The buffer size is stored as the real count, one more than the coded value, while the
      // latency keeps its plus1 form.
      vps->vps_max_dec_pic_buffering[k] = dpbMinus1 + 1;
      vps->vps_max_num_reorder_pics[k] = reorder;
      vps->vps_max_latency_increase_plus1[k] = latency;
    }
  }
  return QZ265D_OK;
}

// Reads the VPS timing and its HRD sets over the defaults that DecodeVPS has stored. It must run
// after ResetVpsHrd, as DecodeHRD relies on the cleared flags.
uint32_t DecodeVpsTiming(QZ265D_DecObj* dec, QZ265D_BitReader* br, QZ265D_VPS* vps) {
  vps->vps_num_units_in_tick = ReadBits(br, 32);
  // A zero here or in the time scale is logged and kept, and the parse goes on. Code that divides
  // by either value cannot assume it is nonzero, unlike the VUI fields, where zero is an error.
  if (vps->vps_num_units_in_tick == 0) {
    QZ265D_LOG(dec, kQz265dLogWarning,
               "IQZ265D_Decode : The value of vps_num_units_in_tick is %d, should be bigger than 0!\n", 0);
  }
  vps->vps_time_scale = ReadBits(br, 32);
  if (vps->vps_time_scale == 0) {
    QZ265D_LOG(dec, kQz265dLogWarning,
               "IQZ265D_Decode : The value of vps_time_scale is %d, should be bigger than 0!\n", 0);
  }
  vps->vps_poc_proportional_to_timing_flag = ReadBit(br);
  // The tick count is coded only when picture order count is proportional to time. Otherwise the 0
  // set by DecodeVPS stays.
  if (vps->vps_poc_proportional_to_timing_flag != 0) {
    vps->vps_num_ticks_poc_diff_one_minus1 = ReadUe(br);
    if (vps->vps_num_ticks_poc_diff_one_minus1 == kQz265dUeExhausted) {
      QZ265D_LOG(dec, kQz265dLogError,
                 "IQZ265D_Decode : The value of vps_num_ticks_poc_diff_one_minus1 is out of the range of "
                 "0~2^32-1!\n");
      return QZ265D_ERR_VPS;
    }
  }
  vps->vps_num_hrd_parameters = ReadUe(br);
  // Caps the loop below at 1024 passes, whatever number the bitstream gives.
  if (vps->vps_num_hrd_parameters > kMaxHrdParameters) {
    QZ265D_LOG(dec, kQz265dLogError,
               "IQZ265D_Decode : The value of vps_num_hrd_parameters is %d, it should be in the range of "
               "0~1024!\n",
               static_cast<int32_t>(vps->vps_num_hrd_parameters));
    return QZ265D_ERR_VPS;
  }
  // More than one set is tolerated with a warning, since all of them have to be parsed to reach
  // the extension flag that follows.
  if (vps->vps_num_hrd_parameters > 1) {
    QZ265D_LOG(dec, kQz265dLogWarning,
               "IQZ265D_Decode : The value of vps_num_hrd_parameters is %d, it should not be bigger than 1!\n",
               static_cast<int32_t>(vps->vps_num_hrd_parameters));
  }
  // Every pass writes to the same vps->hrd and hrd_layer_set_idx, so after the loop they hold the
  // values of the last set and not a list of sets.
  for (uint32_t i = 0; i < vps->vps_num_hrd_parameters; ++i) {
    vps->hrd_layer_set_idx = ReadUe(br);
    if (vps->hrd_layer_set_idx > kMaxLayerSetsMinus1) {
      QZ265D_LOG(dec, kQz265dLogError,
                 "IQZ265D_Decode : The value of hrd_layer_set_idx is %d, it should be in the range of "
                 "0~1023!\n",
                 static_cast<int32_t>(vps->hrd_layer_set_idx));
      return QZ265D_ERR_VPS;
    }
    if (vps->hrd_layer_set_idx > 0) {
      QZ265D_LOG(dec, kQz265dLogWarning,
                 "IQZ265D_Decode : The value of hrd_layer_set_idx is %d, it should be equal to 0!\n",
                 static_cast<int32_t>(vps->hrd_layer_set_idx));
    }
    // The first set has no flag in the bitstream and must carry the common part. A later set with
    // the flag 0 inherits the common fields from the set before it, which works because they are
    // still in vps->hrd.
    vps->cprms_present_flag = i > 0 ? ReadBit(br) : 1;
    if (DecodeHRD(dec, &vps->hrd, br, vps->cprms_present_flag, vps->vps_max_sub_layers_minus1) != 0) {
      return QZ265D_ERR_VPS;
    }
  }
  return QZ265D_OK;
}

}  // namespace

// Decodes a VPS straight into its slot in dec->vpsStore, with no temporary copy. The reads follow
// the syntax order. On any error it returns QZ265D_ERR_VPS with the slot partly written and marked
// invalid.
uint32_t DecodeVPS(QZ265D_DecObj* dec, QZ265D_BitReader* br) {
  const uint32_t id = ReadBits(br, 4);
  // The id selects the slot, so it is checked before anything is written. With iMaxVPSNum equal to
  // 1, only id 0 is accepted.
  if (id > static_cast<uint32_t>(dec->iMaxVPSNum - 1)) {
    QZ265D_LOG(dec, kQz265dLogError,
               "IQZ265D_Decode : The value of vps_video_parameter_set_id is %d, which is more than the value "
               "of iMaxVPSNumMinus1,Please enlarge the parameter of iMaxVPSNum !\n",
               static_cast<int32_t>(id));
    return QZ265D_ERR_VPS;
  }
  QZ265D_VPS* vps = &dec->vpsStore[id];
  // Cleared before the first field changes and set again only at the very end, so a parse that
  // stops halfway cannot pass for a usable VPS. An earlier VPS with the same id is lost even if
  // the new one fails.
  vps->valid = 0;
  vps->vps_video_parameter_set_id = id;
  SkipBits(br, 2);  // vps_base_layer_internal_flag, vps_base_layer_available_flag
  vps->vps_max_layers_minus1 = ReadBits(br, 6);
  vps->vps_max_sub_layers_minus1 = ReadBits(br, 3);
  // Three bits can hold 7, but at most seven sub-layers are allowed. The test has to come before
  // the value is used to index the sub-layer arrays.
  if (vps->vps_max_sub_layers_minus1 == 7) {
    QZ265D_LOG(dec, kQz265dLogError,
               "IQZ265D_Decode : The value of vps_max_sub_layers_minus1 is %d, which should be in the range "
               "of 0~6!\n",
               7);
    return QZ265D_ERR_VPS;
  }
  // A VPS cannot arrive in a temporal layer above the highest one it declares.
  if (dec->nalHeader.TemporalId > static_cast<int32_t>(vps->vps_max_sub_layers_minus1)) {
    QZ265D_LOG(dec, kQz265dLogError,
               "IQZ265D_Decode : The value of iNalTemporalID is %d, which should not be bigger than "
               "vps_max_sub_layers_minus1\n",
               dec->nalHeader.TemporalId);
    return QZ265D_ERR_VPS;
  }
  vps->vps_temporal_id_nesting_flag = ReadBit(br);
  // With a single sub-layer the nesting flag has to be 1. A 0 ends the parse here, with the slot
  // still invalid.
  if (vps->vps_temporal_id_nesting_flag == 0 && vps->vps_max_sub_layers_minus1 == 0) {
    QZ265D_LOG(dec, kQz265dLogWarning,
               "IQZ265D_Decode : when vps_max_sub_layers_minus1 is equal to 0,The value of "
               "vps_temporal_id_nesting_flag should be equal to 1, but now it is %d!\n",
               0);
    return QZ265D_ERR_VPS;
  }
  SkipBits(br, 16);  // vps_reserved_0xffff_16bits
  // Cleared first because DecodeProfileTierLevel skips the fields of sub-layers whose present
  // flags are 0, and those would keep data from the slot's previous VPS. The result is ignored
  // because that function returns 0 on every path.
  QZ265D_ProfileTierLevel* ptl = vps->profile_tier_level;
  (void)memset_s(ptl, sizeof(*ptl), 0, sizeof(*ptl));
  (void)DecodeProfileTierLevel(dec, br, ptl, vps->vps_max_sub_layers_minus1, 1);
  vps->vps_sub_layer_ordering_info_present_flag = ReadBit(br);
  uint32_t result = DecodeVpsOrdering(dec, br, vps);
  if (result != QZ265D_OK) {
    return result;
  }
  vps->vps_max_layer_id = ReadBits(br, 6);
  vps->vps_num_layer_sets_minus1 = ReadUe(br);
  // Checked before the skipping loop, which this count controls.
  if (vps->vps_num_layer_sets_minus1 > kMaxLayerSetsMinus1) {
    QZ265D_LOG(dec, kQz265dLogError,
               "IQZ265D_Decode : The value of vps_num_layer_sets_minus1 is %d,  it should be in the range of "
               "0~1023!\n",
               static_cast<int32_t>(vps->vps_num_layer_sets_minus1));
    return QZ265D_ERR_VPS;
  }
  // layer_id_included_flag[i][j]: nothing in the decoder uses them.
  for (uint32_t i = 1; i <= vps->vps_num_layer_sets_minus1; ++i) {
    // Each set has one flag per layer id from 0 to vps_max_layer_id, hence the + 1. With a maximum
    // id of 0 and three sets, the loop skips two single bits, as set 0 is not coded.
    SkipBits(br, static_cast<int32_t>(vps->vps_max_layer_id + 1));
  }
  // The HRD and timing defaults are stored before the timing flag is read. If that flag is 0,
  // DecodeVpsTiming is not called and these values remain as the result.
  ResetVpsHrd(&vps->hrd);
  vps->vps_num_units_in_tick = kDefaultUnitsInTick;
  vps->vps_time_scale = kDefaultTimeScale;
  vps->vps_poc_proportional_to_timing_flag = 0;
  vps->vps_num_ticks_poc_diff_one_minus1 = 0;
  vps->vps_num_hrd_parameters = 0;
  vps->vps_timing_info_present_flag = ReadBit(br);
  if (vps->vps_timing_info_present_flag != 0) {
    result = DecodeVpsTiming(dec, br, vps);
    if (result != QZ265D_OK) {
      return result;
    }
  }
  vps->vps_extension_flag = ReadBit(br);
  if (vps->vps_extension_flag != 0) {
    AlignToByte(br);
    // Extension content is discarded bit by bit until the reader reports no more payload. None of
    // it is stored.
    while (MoreRbspData(br) != 0) {
      SkipBits(br, 1);
    }
  }
  // Reached only when every check above has passed.
  vps->valid = 1;
  return QZ265D_OK;
}

// Reads the general profile and level, then those of the sub-layers. Fields that are not coded are
// left untouched, so the caller must preset them if it needs defined values.
int32_t DecodeProfileTierLevel(QZ265D_DecObj* dec, QZ265D_BitReader* br,
                               QZ265D_ProfileTierLevel* ptl, uint32_t maxNumSubLayersMinus1,
                               uint32_t profilePresentFlag) {
  if (profilePresentFlag != 0) {
    // The braces fill ProfileFields by position. Every member is an int32_t pointer, so two
    // addresses in the wrong order would still compile and silently swap the decoded values.
    ReadProfileFields(br, {&ptl->general_profile_space, &ptl->general_tier_flag,
                           &ptl->general_profile_idc, ptl->general_profile_compatibility_flag,
                           &ptl->general_progressive_source_flag, &ptl->general_interlaced_source_flag,
                           &ptl->general_non_packed_constraint_flag,
                           &ptl->general_frame_only_constraint_flag});
    // A nonzero profile space is only logged, and the parse goes on with the same layout.
    if (ptl->general_profile_space != 0) {
      QZ265D_LOG(dec, kQz265dLogWarning,
                 "IQZ265D_Decode : The value of general_profile_space is %d, should be equal to 0!\n",
                 ptl->general_profile_space);
    }
  }
  // The general level is read even when profilePresentFlag is 0.
  ptl->general_level_idc = static_cast<int32_t>(ReadBits(br, 8));
  // Limits the loops to six sub-layers, since the highest one is described by the general fields.
  // An argument of 7 or more is treated as 6.
  const uint32_t subLayers = maxNumSubLayersMinus1 < 7 ? maxNumSubLayersMinus1 : 6;
  for (uint32_t i = 0; i < subLayers; ++i) {
    ptl->sub_layer_profile_present_flag[i] = static_cast<int32_t>(ReadBit(br));
    ptl->sub_layer_level_present_flag[i] = static_cast<int32_t>(ReadBit(br));
  }
  // As soon as there is one sub-layer, the syntax reserves eight pairs of flags. With two
  // sub-layers, two pairs are read and six skipped, 16 bits in all. With none, no padding is
  // coded.
  if (subLayers > 0) {
    for (uint32_t i = subLayers; i < 8; ++i) {
      SkipBits(br, 2);  // reserved_zero_2bits
    }
  }
  // A second loop is needed because the flags of all sub-layers come before the first sub-layer's
  // data.
  for (uint32_t i = 0; i < subLayers; ++i) {
    if (ptl->sub_layer_profile_present_flag[i] != 0) {
      ReadProfileFields(br, {&ptl->sub_layer_profile_space[i], &ptl->sub_layer_tier_flag[i],
                             &ptl->sub_layer_profile_idc[i], ptl->sub_layer_profile_compatibility_flag[i],
                             &ptl->sub_layer_progressive_source_flag[i],
                             &ptl->sub_layer_interlaced_source_flag[i],
                             &ptl->sub_layer_non_packed_constraint_flag[i],
                             &ptl->sub_layer_frame_only_constraint_flag[i]});
    }
    if (ptl->sub_layer_level_present_flag[i] != 0) {
      ptl->sub_layer_level_idc[i] = static_cast<int32_t>(ReadBits(br, 8));
    }
  }
  return 0;
}

// Reads an HRD for the VPS and for the VUI. The common part is optional, and the sub-layer loop
// then depends on flags in `hrd`, which may come from this call or from an earlier one on the same
// structure. Returns 0, or -1 at the first value out of range.
int32_t DecodeHRD(QZ265D_DecObj* dec, QZ265D_HrdParameters* hrd, QZ265D_BitReader* br,
                  uint32_t commonInfPresentFlag, uint32_t maxNumSubLayersMinus1) {
  // When the common part is absent, nothing in it is reset. The NAL and VCL flags and the
  // sub-picture flag already in `hrd` then steer the rest of the parse.
  if (commonInfPresentFlag != 0) {
    hrd->nal_hrd_parameters_present_flag = ReadBit(br);
    hrd->vcl_hrd_parameters_present_flag = ReadBit(br);
    if (hrd->nal_hrd_parameters_present_flag != 0 || hrd->vcl_hrd_parameters_present_flag != 0) {
      hrd->sub_pic_hrd_params_present_flag = ReadBit(br);
      if (hrd->sub_pic_hrd_params_present_flag != 0) {
        hrd->tick_divisor_minus2 = ReadBits(br, 8);
        hrd->du_cpb_removal_delay_increment_length_minus1 = ReadBits(br, 5);
        hrd->sub_pic_cpb_params_in_pic_timing_sei_flag = ReadBit(br);
        hrd->dpb_output_delay_du_length_minus1 = ReadBits(br, 5);
      }
      hrd->bit_rate_scale = ReadBits(br, 4);
      hrd->cpb_size_scale = ReadBits(br, 4);
      // This scale sits after the two general scales in the syntax, so it cannot be merged into
      // the sub-picture block above.
      if (hrd->sub_pic_hrd_params_present_flag != 0) {
        hrd->cpb_size_du_scale = ReadBits(br, 4);
      }
      hrd->initial_cpb_removal_delay_length_minus1 = ReadBits(br, 5);
      hrd->au_cpb_removal_delay_length_minus1 = ReadBits(br, 5);
      hrd->dpb_output_delay_length_minus1 = ReadBits(br, 5);
    }
  }
  // The limit is inclusive, as the argument is a count less one: 0 still gives one pass. The cap
  // keeps i within the per-sub-layer arrays.
  const uint32_t last = maxNumSubLayersMinus1 < kQz265dMaxSubLayers ? maxNumSubLayersMinus1 : 6;
  for (uint32_t i = 0; i <= last; ++i) {
    hrd->fixed_pic_rate_general_flag[i] = ReadBit(br);
    // A rate fixed in general is also fixed within the coded video sequence, so the second flag is
    // inferred as 1 and no bit is read. Reading one here would shift everything after it.
    hrd->fixed_pic_rate_within_cvs_flag[i] = hrd->fixed_pic_rate_general_flag[i] != 0 ? 1 : ReadBit(br);
    if (hrd->fixed_pic_rate_within_cvs_flag[i] != 0) {
      const uint32_t duration = ReadUe(br);
      if (duration > kMaxElementalDurationMinus1) {
        QZ265D_LOG(dec, kQz265dLogError,
                   "IQZ265D_Decode : The value of elemental_duration_in_tc_minus1[%d] is %d, should be less "
                   "than 2048!\n",
                   static_cast<int32_t>(i), static_cast<int32_t>(duration));
        return -1;
      }
      hrd->elemental_duration_in_tc_minus1[i] = duration;
    } else {
      hrd->low_delay_hrd_flag[i] = ReadBit(br);
    }
    // The CPB count is coded only when low delay is off. Otherwise cpb_cnt_minus1 keeps its
    // earlier value, which ResetVpsHrd has set to 0 for a VPS, meaning one CPB.
    if (hrd->low_delay_hrd_flag[i] == 0) {
      const uint32_t count = ReadUe(br);
      // The coded number is the count less one, so it must stay below kQz265dMaxCpb to be a valid
      // last index for the CPB tables.
      if (count >= static_cast<uint32_t>(kQz265dMaxCpb)) {
        QZ265D_LOG(dec, kQz265dLogError,
                   "IQZ265D_Decode : The value of cpb_cnt_minus1[%d] is %d, should be less than 32!\n",
                   static_cast<int32_t>(i), static_cast<int32_t>(count));
        return -1;
      }
      hrd->cpb_cnt_minus1[i] = count;
    }
    // The NAL table comes before the VCL table in the bitstream. Both use the CPB count stored
    // just above, so that count must be settled before either call.
    if (hrd->nal_hrd_parameters_present_flag != 0 &&
        DecodeSubLayerHRD(dec, hrd, &hrd->nal[i], i, br) != 0) {
      return -1;
    }
    if (hrd->vcl_hrd_parameters_present_flag != 0 &&
        DecodeSubLayerHRD(dec, hrd, &hrd->vcl[i], i, br) != 0) {
      return -1;
    }
  }
  return 0;
}

// Fills one CPB table, either the NAL or the VCL one of the sub-layer, and takes the count and the
// sub-picture flag from `hrd`. When it returns -1, the entries before the failing one stay
// written.
int32_t DecodeSubLayerHRD(QZ265D_DecObj* dec, const QZ265D_HrdParameters* hrd,
                          QZ265D_CpbParameters* table, uint32_t subLayer, QZ265D_BitReader* br) {
  const uint32_t count = hrd->cpb_cnt_minus1[subLayer];
  const bool subPic = hrd->sub_pic_hrd_params_present_flag != 0;
  // The count is one less than the number of entries, hence the <=. The second condition keeps j
  // within the table whatever count is stored.
  for (uint32_t j = 0; j <= count && j < static_cast<uint32_t>(kQz265dMaxCpb); ++j) {
    const uint32_t bitRate = ReadUe(br);
    if (bitRate == kQz265dUeExhausted) {
      QZ265D_LOG(dec, kQz265dLogError,
                 "IQZ265D_Decode : The value of bit_rate_value_minus1 is out of the range of 0~2^32-2!\n");
      return -1;
    }
    // Bit rates must rise strictly from one CPB to the next. Coded values 100 then 200 pass, while
    // 100 then 100 fail.
    if (j > 0 && table->bit_rate_value_minus1[j - 1] >= bitRate) {
      QZ265D_LOG(dec, kQz265dLogError,
                 "IQZ265D_Decode : The value of bit_rate_value_minus1[i] is less than "
                 "bit_rate_value_minus1[i-1]!\n");
      return -1;
    }
    table->bit_rate_value_minus1[j] = bitRate;
    const uint32_t cpbSize = ReadUe(br);
    if (cpbSize == kQz265dUeExhausted) {
      QZ265D_LOG(dec, kQz265dLogError,
                 "IQZ265D_Decode : The value of cpb_size_value_minus1 is out of the range of 0~2^32-2!\n");
      return -1;
    }
    // Sizes run the other way and must not grow, though equal ones are allowed. Coded values 500
    // then 500 pass, while 500 then 501 fail.
    if (j > 0 && table->cpb_size_value_minus1[j - 1] < cpbSize) {
      QZ265D_LOG(dec, kQz265dLogError,
                 "IQZ265D_Decode : The value of cpb_size_value_minus1[i] is greater than "
                 "cpb_size_value_minus1[i-1]!\n");
      return -1;
    }
    table->cpb_size_value_minus1[j] = cpbSize;
    // The sub-picture pair lies between the size and the CBR flag of the same CPB, so it is read
    // inside this loop and not in one of its own.
    if (subPic) {
      const uint32_t duSize = ReadUe(br);
      if (duSize == kQz265dUeExhausted) {
        QZ265D_LOG(dec, kQz265dLogError,
                   "IQZ265D_Decode : The value of cpb_size_du_value_minus1 is out of the range of "
                   "0~2^32-2!\n");
        return -1;
      }
      // The sub-picture values obey the same rules as the main pair: sizes may stay equal or fall,
      // and rates must rise.
      if (j > 0 && table->cpb_size_du_value_minus1[j - 1] < duSize) {
        QZ265D_LOG(dec, kQz265dLogError,
                   "IQZ265D_Decode : The value of cpb_size_du_value_minus1[i] is greater than "
                   "cpb_size_du_value_minus1[i-1]!\n");
        return -1;
      }
      table->cpb_size_du_value_minus1[j] = duSize;
      const uint32_t duRate = ReadUe(br);
      if (duRate == kQz265dUeExhausted) {
        QZ265D_LOG(dec, kQz265dLogError,
                   "IQZ265D_Decode : The value of bit_rate_du_value_minus1 is out of the range of "
                   "0~2^32-2!\n");
        return -1;
      }
      if (j > 0 && table->bit_rate_du_value_minus1[j - 1] >= duRate) {
        QZ265D_LOG(dec, kQz265dLogError,
                   "IQZ265D_Decode : The value of bit_rate_du_value_minus1[i] is not bigger than "
                   "bit_rate_du_value_minus1[i-1]!\n");
        return -1;
      }
      table->bit_rate_du_value_minus1[j] = duRate;
    }
    // The last element of each CPB, read with or without sub-picture values.
    table->cbr_flag[j] = ReadBit(br);
  }
  return 0;
}
