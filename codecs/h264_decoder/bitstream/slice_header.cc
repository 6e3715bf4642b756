// Slice header reading and checking, with the activation of the parameter
// sets and the sequence set-up they call for.
#include <cstdint>

#include "codecs/h264_decoder/bitstream/bit_reader.h"
#include "codecs/h264_decoder/bitstream/param_sets.h"
#include "codecs/h264_decoder/bitstream/slice_control.h"
#include "codecs/h264_decoder/common/h264d_log.h"
#include "codecs/h264_decoder/common/scan_tables.h"
#include "codecs/h264_decoder/interface/iqz264d_codes.h"
#include "codecs/h264_decoder/macroblock/mb_state.h"

namespace qz264d {
namespace {

// Reads a slice header field by field, activates the parameter sets it names and rebuilds the
// sequence storage if they demand it. decode_slice_header runs the readers strictly in bitstream
// order, since each one starts at the bit where the previous one stopped and relies on values it
// stored, such as active_sps, slice_type and MaxFrameNum. Results go to the SliceHeader, to
// CommonState and to the decoder itself, where the macroblock loop and the picture order count
// pick them up. The first failed check ends the reading with an error.
constexpr int32_t kSliceNalIdr = 5;
constexpr int32_t kMaxRefIdx = 15;

// Takes 64 bits so that sums with offsets from the stream cannot overflow before they are limited.
inline int32_t ClipQp(int64_t v) { return static_cast<int32_t>(v < 0 ? 0 : (v > 51 ? 51 : v)); }

// Reads first_mb_in_slice to pic_parameter_set_id and activates the sets.
uint32_t ReadSliceStart(QZ264D_Decoder* dec, BitReader* br, SliceHeader* sh) {
  const uint32_t first_mb = ue_v(br);
  uint32_t slice_type = ue_v(br);
  // Limited before the cast so that a huge code cannot turn negative. The comparison with the real
  // picture size follows in decode_slice_header, once the SPS is known.
  sh->first_mb_in_slice = first_mb > static_cast<uint32_t>(kMaxPicSizeInMbs)
                              ? kMaxPicSizeInMbs
                              : static_cast<int32_t>(first_mb);
  sh->slice_type = static_cast<int32_t>(slice_type > 9 ? 9 : slice_type);
  // Types 5 to 9 repeat 0 to 4 with the added promise that the whole picture uses one type, so 7
  // is treated like 2. The header keeps the value as read, up to 9, while dec->slice_type gets the
  // reduced one that later tests use.
  if (slice_type > 4 && slice_type <= 9) {
    slice_type -= 5;
  }
  if (slice_type != kSliceP && slice_type != kSliceI) {
    QZ264D_LOG_ERROR(dec, "decode_slice_header : slice_type is not i or p slice!\n");
    return IQZ264D_ERR_BITSTREAM;
  }
  const uint32_t pps_id = ue_v(br);
  // The range test has to come first because it guards the table index. A record with valid 0 was
  // withdrawn and counts as absent.
  if (pps_id > 255 || dec->pps_list[pps_id] == nullptr || dec->pps_list[pps_id]->valid == 0) {
    QZ264D_LOG_ERROR(dec, "decode_slice_header : pps_id exceeds 255 or pps_list is null!\n");
    return IQZ264D_ERR_BITSTREAM;
  }
  Pps* pps = dec->pps_list[pps_id];
  Sps* sps = dec->sps_list[pps->seq_parameter_set_id];
  // Tested at activation because the SPS can be withdrawn while a PPS that names it remains in the
  // table.
  if (sps == nullptr || sps->valid == 0) {
    QZ264D_LOG_ERROR(dec, "decode_slice_header : sps_list is null!\n");
    return IQZ264D_ERR_BITSTREAM;
  }
  // Slices already decoded in this picture rely on the geometry of the active SPS, so a switch has
  // to wait for the next picture.
  if (sps != dec->active_sps && dec->slices_in_picture > 0) {
    QZ264D_LOG_ERROR(dec, "decode_slice_header : more than 1 sps in one frame!\n");
    return IQZ264D_ERR_BITSTREAM;
  }
  sh->pic_parameter_set_id = static_cast<int32_t>(pps_id);
  dec->slice_type = static_cast<int32_t>(slice_type);
  // Both sets are activated together after the last check, so a refused slice start leaves the
  // earlier pair active.
  dec->active_pps = pps;
  dec->active_sps = sps;
  return IQZ264D_OK;
}

uint32_t ReadFrameNumAndPoc(QZ264D_Decoder* dec, BitReader* br, SliceHeader* sh) {
  CommonState* common = dec->common;
  const Sps* sps = dec->active_sps;
  const Pps* pps = dec->active_pps;
  // A log2_max_frame_num_minus4 of 0 means a 4-bit field and MaxFrameNum 16. The wrap and gap
  // arithmetic of the slice layer depends on this limit.
  const uint32_t frame_num_bits = static_cast<uint32_t>(sps->log2_max_frame_num_minus4 + 4);
  common->MaxFrameNum = 1 << frame_num_bits;
  sh->frame_num = static_cast<int32_t>(bs_get_bits(br, frame_num_bits));
  // Joining at frame_num 7 sets both to 6, so the loss test passes and the gap length comes out as
  // 0.
  if (common->any_store_taken == 0 && sh->frame_num != 0) {
    // A stream joined at a non-IDR picture shows no gap at its start.
    common->PrevRefFrameNum = sh->frame_num - 1;
    common->PrevFrameNum = sh->frame_num - 1;
  }
  common->frame_num = sh->frame_num;
  if (common->nal_unit_type == kSliceNalIdr) {
    if (sh->frame_num != 0) {
      QZ264D_LOG_ERROR(dec, "decode_slice_header : frame_num must be 0 when idr slice!\n");
      return IQZ264D_ERR_BITSTREAM;
    }
    // The value is not used, but its bits must be consumed or the fields after it would be read
    // from the wrong position.
    ue_v(br);  // idr_pic_id
  }
  // Fields missing from the stream count as 0. Without this reset the order count would use values
  // of an earlier slice.
  sh->delta_pic_order_cnt_bottom = 0;
  sh->delta_pic_order_cnt[0] = 0;
  sh->delta_pic_order_cnt[1] = 0;
  sh->pic_order_cnt_lsb = 0;
  if (sps->pic_order_cnt_type == 0) {
    const uint32_t lsb_bits = static_cast<uint32_t>(sps->log2_max_pic_order_cnt_lsb_minus4 + 4);
    common->MaxPicOrderCntLsb = 1 << lsb_bits;
    sh->pic_order_cnt_lsb = static_cast<int32_t>(bs_get_bits(br, lsb_bits));
    if (pps->bottom_field_pic_order_in_frame_present_flag != 0 &&
        se_v32bit(br, &sh->delta_pic_order_cnt_bottom) != IQZ264D_OK) {
      return IQZ264D_ERR_BITSTREAM;
    }
  } else if (sps->pic_order_cnt_type == 1 && sps->delta_pic_order_always_zero_flag == 0) {
    // Reached for type 1 unless the SPS declares the deltas to be zero, in which case the zeros
    // set above stand.
    if (se_v32bit(br, &sh->delta_pic_order_cnt[0]) != IQZ264D_OK) {
      return IQZ264D_ERR_BITSTREAM;
    }
    if (sh->delta_pic_order_cnt[0] < 0) {
      QZ264D_LOG_ERROR(dec,
                       "decode_slice_header : delta_pic_order_cnt is minus when pic_order_cnt_type "
                       "equal to 1!\n");
      return IQZ264D_ERR_BITSTREAM;
    }
    if (pps->bottom_field_pic_order_in_frame_present_flag != 0 &&
        se_v32bit(br, &sh->delta_pic_order_cnt[1]) != IQZ264D_OK) {
      return IQZ264D_ERR_BITSTREAM;
    }
  }
  sh->redundant_pic_cnt = 0;
  if (pps->redundant_pic_cnt_present_flag != 0) {
    sh->redundant_pic_cnt = static_cast<int32_t>(ue_v(br));
    if (sh->redundant_pic_cnt != 0) {
      QZ264D_LOG_ERROR(dec, "decode_slice_header : don't support redundant slice!\n");
      return IQZ264D_ERR_BITSTREAM;
    }
  }
  return IQZ264D_OK;
}

// Takes the list sizes from the PPS and lets a P slice override the one for list 0. A P slice may
// not address more entries than the SPS has reference frames: with num_ref_frames 2 the override
// may be 0 or 1, and with num_ref_frames 0 every override is refused.
uint32_t ReadRefIdxActive(QZ264D_Decoder* dec, BitReader* br, SliceHeader* sh) {
  const Pps* pps = dec->active_pps;
  const int32_t num_ref_frames = dec->active_sps->num_ref_frames;
  sh->num_ref_idx_l0_active_minus1 = pps->num_ref_idx_l0_default_active_minus1;
  sh->num_ref_idx_l1_active_minus1 = pps->num_ref_idx_l1_default_active_minus1;
  sh->num_ref_idx_active_override_flag = 0;
  if (dec->slice_type == kSliceP) {
    sh->num_ref_idx_active_override_flag = static_cast<int32_t>(bs_get_bits(br, 1));
    if (sh->num_ref_idx_active_override_flag != 0) {
      const uint32_t v = ue_v(br);
      if (v >= static_cast<uint32_t>(num_ref_frames)) {
        QZ264D_LOG_ERROR(dec,
                         "decode_slice_header : num_ref_idx_l0_active_minus1 exceeds num_ref_frames "
                         "- 1!\n");
        return IQZ264D_ERR_BITSTREAM;
      }
      sh->num_ref_idx_l0_active_minus1 = static_cast<int32_t>(v);
    } else {
      if (sh->num_ref_idx_l0_active_minus1 > kMaxRefIdx) {
        QZ264D_LOG_ERROR(dec, "decode_slice_header : num_ref_idx_l0_active_minus1 exceeds 15!\n");
        return IQZ264D_ERR_BITSTREAM;
      }
      if (sh->num_ref_idx_l0_active_minus1 + 1 > num_ref_frames) {
        QZ264D_LOG_ERROR(dec,
                         "decode_slice_header : num_ref_idx_l0_active_minus1 exceeds num_ref_frames "
                         "- 1!\n");
        return IQZ264D_ERR_BITSTREAM;
      }
    }
  }
  if (sh->num_ref_idx_l0_active_minus1 > kMaxRefIdx ||
      sh->num_ref_idx_l1_active_minus1 > kMaxRefIdx) {
    QZ264D_LOG_ERROR(dec, "decode_slice_header : num_ref_idx_l0/l1_active_minus1 exceeds 15!\n");
    return IQZ264D_ERR_BITSTREAM;
  }
  return IQZ264D_OK;
}

uint32_t ReadQpAndDeblocking(QZ264D_Decoder* dec, BitReader* br) {
  const Pps* pps = dec->active_pps;
  dec->cabac_init_idc = 0;
  if (pps->entropy_coding_mode_flag != 0 && dec->slice_type == kSliceP) {
    const uint32_t idc = ue_v(br);
    if (idc > 2) {
      QZ264D_LOG_ERROR(dec, "decode_slice_header : cabac_init_idc exceeds 2!\n");
      return IQZ264D_ERR_BITSTREAM;
    }
    dec->cabac_init_idc = static_cast<int32_t>(idc);
  }
  dec->slice_qp_delta = se_v(br);
  // A pic_init_qp_minus26 of 2 and a delta of -4 give 26 + 2 - 4 = 24. The stored value is clipped
  // before the range test, so dec->slice_qp stays within 0 to 51 even when the slice is refused.
  const int64_t slice_qp = 26 + static_cast<int64_t>(pps->pic_init_qp_minus26) + dec->slice_qp_delta;
  dec->slice_qp = ClipQp(slice_qp);
  if (slice_qp < 0 || slice_qp > 51) {
    QZ264D_LOG_ERROR(dec, "decode_slice_header : slice_qp is exceeds range [0,51]!\n");
    return IQZ264D_ERR_BITSTREAM;
  }
  MbContext* mb = &dec->mb;
  mb->qp = dec->slice_qp;
  // The index is clipped before the lookup: qp 50 with offset 5 reads entry 51. Cb and Cr have
  // offsets of their own and can therefore end up with different values.
  mb->qpc_cb = kChromaQp[ClipQp(static_cast<int64_t>(mb->qp) + pps->chroma_qp_index_offset)];
  mb->qpc_cr = kChromaQp[ClipQp(static_cast<int64_t>(mb->qp) + pps->second_chroma_qp_index_offset)];
  // Without the control fields in the stream the filter runs with zero offsets, so values of an
  // earlier slice must not survive.
  dec->disable_deblocking_filter_idc = 0;
  dec->slice_alpha_c0_offset_div2 = 0;
  dec->slice_beta_offset_div2 = 0;
  if (pps->deblocking_filter_control_present_flag != 0) {
    const uint32_t idc = ue_v(br);
    if (idc > 2) {
      QZ264D_LOG_ERROR(dec, "decode_slice_header : disable_deblocking_filter_idc exceeds 2 !\n");
      return IQZ264D_ERR_BITSTREAM;
    }
    dec->disable_deblocking_filter_idc = static_cast<int32_t>(idc);
    // The value 1 turns the filter off, and the stream then carries no offsets to read.
    if (idc != 1) {
      const int32_t alpha = se_v(br);
      const int32_t beta = se_v(br);
      if (alpha < -6 || alpha > 6) {
        QZ264D_LOG_ERROR(dec,
                         "decode_slice_header : slice_alpha_c0_offset_div2 exceeds range [-6,6]!\n");
        return IQZ264D_ERR_BITSTREAM;
      }
      if (beta < -6 || beta > 6) {
        QZ264D_LOG_ERROR(dec, "decode_slice_header : slice_beta_offset_div_2 exceeds range [-6,6]!\n");
        return IQZ264D_ERR_BITSTREAM;
      }
      // Stored as read, in half units, after both have passed their range tests.
      dec->slice_alpha_c0_offset_div2 = alpha;
      dec->slice_beta_offset_div2 = beta;
    }
  }
  return IQZ264D_OK;
}

// Whether the active SPS needs a new picture store and macroblock records.
bool NeedsSetup(const QZ264D_Decoder* dec) {
  const Sps* sps = dec->active_sps;
  // An SPS without reference frames is treated as having one, and one more store is needed for the
  // picture being decoded: 4 reference frames call for 5 stores.
  const int32_t refs = sps->num_ref_frames > 0 ? sps->num_ref_frames : 1;
  // A decoder that is not configured ends the test at once, so dec->dpb is looked at last and only
  // after a completed set-up.
  return dec->configured == 0 || sps->pic_width_in_mbs_minus1 + 1 != dec->geo.mb_width ||
         sps->pic_height_in_map_units_minus1 + 1 != dec->geo.mb_height ||
         sps->num_ref_frames != dec->store_num_ref_frames || refs + 1 > dec->dpb->count;
}

}  // namespace

// Collects the reordering commands for list 0 into parallel arrays in which entry i of each
// belongs to command i. The value 3 ends the list. MaxFrameNum must already be set for this slice,
// because it bounds the picture number differences.
uint32_t ref_pic_list_reordering(QZ264D_Decoder* dec, CommonState* common, BitReader* br,
                                 SliceHeader* sh, int32_t slice_type) {
  (void)dec;
  sh->ref_pic_list_reordering_flag_l0 = 0;
  // An end mark in the first entry makes the list read as empty when the slice is not P or its
  // flag is 0.
  sh->reordering_of_pic_nums_idc[0] = 3;
  if (slice_type != kSliceP) {
    return IQZ264D_OK;
  }
  sh->ref_pic_list_reordering_flag_l0 = static_cast<int32_t>(bs_get_bits(br, 1));
  if (sh->ref_pic_list_reordering_flag_l0 == 0) {
    return IQZ264D_OK;
  }
  const int32_t last = sh->num_ref_idx_l0_active_minus1 + 1;
  for (int32_t i = 0; i < 32; ++i) {
    const uint32_t idc = ue_v(br);
    if (idc > 3) {
      return IQZ264D_ERR_BITSTREAM;
    }
    sh->reordering_of_pic_nums_idc[i] = static_cast<int32_t>(idc);
    if (idc == 3) {
      // A set flag followed directly by the end mark announces commands and brings none, which is
      // refused.
      return i == 0 ? IQZ264D_ERR_BITSTREAM : IQZ264D_OK;
    }
    // Commands 0 and 1 carry a picture number difference, command 2 a long-term picture number.
    if (idc < 2) {
      const uint32_t diff = ue_v(br);
      if (diff >= static_cast<uint32_t>(common->MaxFrameNum)) {
        return IQZ264D_ERR_BITSTREAM;
      }
      sh->abs_diff_pic_num_minus1[i] = static_cast<int32_t>(diff);
    } else {
      sh->long_term_pic_num_reorder[i] = static_cast<int32_t>(ue_v(br));
    }
    if (i == last) {
      if (i + 1 < 32) {
        sh->reordering_of_pic_nums_idc[i + 1] = 3;
      }
      return IQZ264D_OK;
    }
  }
  return IQZ264D_OK;
}

// Reads how the current picture and the older references are to be marked. An IDR picture has two
// flags, other pictures have an optional list of commands. This function just records them; they
// take effect when the picture is closed.
uint32_t dec_ref_pic_marking(QZ264D_Decoder* dec, CommonState* common, BitReader* br,
                             SliceHeader* sh) {
  (void)dec;
  sh->no_output_of_prior_pics_flag = 0;
  sh->long_term_reference_flag = 0;
  sh->adaptive_ref_pic_marking_mode_flag = 0;
  sh->memory_management_control_operation[0] = 0;
  if (common->nal_unit_type == kSliceNalIdr) {
    sh->no_output_of_prior_pics_flag = static_cast<int32_t>(bs_get_bits(br, 1));
    sh->long_term_reference_flag = static_cast<int32_t>(bs_get_bits(br, 1));
    // A long-term IDR picture occupies index 0, so 0 becomes the highest index in use. The value
    // -1 stands for no long-term index at all.
    common->MaxLongTermFrameIdx = sh->long_term_reference_flag != 0 ? 0 : -1;
    return IQZ264D_OK;
  }
  sh->adaptive_ref_pic_marking_mode_flag = static_cast<int32_t>(bs_get_bits(br, 1));
  if (sh->adaptive_ref_pic_marking_mode_flag == 0) {
    return IQZ264D_OK;
  }
  // The list has to reach its closing 0 within 63 entries. FinishPicture relies on that 0 to find
  // the end of the commands.
  for (int32_t i = 0; i < 63; ++i) {
    const uint32_t op = ue_v(br);
    if (op > 6) {
      return IQZ264D_ERR_BITSTREAM;
    }
    sh->memory_management_control_operation[i] = static_cast<int32_t>(op);
    if (op == 0) {
      return IQZ264D_OK;
    }
    // Operands follow the command in a fixed order. Command 3 has two, first the picture number
    // difference and then the long-term index, so this test must stay ahead of the one for
    // commands 3 and 6. Command 5 has none.
    if (op == 1 || op == 3) {
      sh->difference_of_pic_nums_minus1[i] = static_cast<int32_t>(ue_v(br));
    }
    if (op == 2) {
      sh->long_term_pic_num[i] = static_cast<int32_t>(ue_v(br));
    }
    if (op == 3 || op == 6) {
      sh->long_term_frame_idx[i] = static_cast<int32_t>(ue_v(br));
    }
    if (op == 4) {
      sh->max_long_term_frame_idx_plus1[i] = static_cast<int32_t>(ue_v(br));
    }
  }
  return IQZ264D_ERR_BITSTREAM;
}

// The sequence set-up waits until the whole header has passed its checks, since a rebuild drops
// every stored picture and a damaged header should not cause that.
uint32_t decode_slice_header(QZ264D_Decoder* dec) {
  BitReader* br = dec->bs;
  SliceHeader* sh = &dec->sh;
  CommonState* common = dec->common;
  uint32_t ret = ReadSliceStart(dec, br, sh);
  if (ret == IQZ264D_OK) {
    ret = ReadFrameNumAndPoc(dec, br, sh);
  }
  if (ret == IQZ264D_OK) {
    ret = ReadRefIdxActive(dec, br, sh);
  }
  if (ret != IQZ264D_OK) {
    return ret;
  }
  if (ref_pic_list_reordering(dec, common, br, sh, dec->slice_type) != IQZ264D_OK) {
    QZ264D_LOG_ERROR(dec, "decode_slice_header : ref_pic_list_reordering failed!\n");
    return IQZ264D_ERR_BITSTREAM;
  }
  // A slice with nal_ref_idc 0 has no marking syntax. Without this reset, FinishPicture would see
  // the flag and the commands of an earlier slice.
  sh->adaptive_ref_pic_marking_mode_flag = 0;
  sh->no_output_of_prior_pics_flag = 0;
  sh->long_term_reference_flag = 0;
  if (common->nal_ref_idc != 0 && dec_ref_pic_marking(dec, common, br, sh) != IQZ264D_OK) {
    QZ264D_LOG_ERROR(dec, "decode_slice_header : dec_ref_pic_marking failed!\n");
    return IQZ264D_ERR_BITSTREAM;
  }
  ret = ReadQpAndDeblocking(dec, br);
  if (ret != IQZ264D_OK) {
    return ret;
  }
  const Sps* sps = dec->active_sps;
  const int32_t pic_size = (sps->pic_width_in_mbs_minus1 + 1) * (sps->pic_height_in_map_units_minus1 + 1);
  if (sh->first_mb_in_slice >= pic_size) {
    QZ264D_LOG_ERROR(dec, "decode_slice_header : first_mb_in_slice exceeds pic_mb_count!\n");
    return IQZ264D_ERR_BITSTREAM;
  }
  // A rebuild clears current and sets new_picture, so decode_slice_nal opens a fresh picture for
  // this slice.
  if (NeedsSetup(dec)) {
    ret = frame_reset(dec, sps->pic_width_in_mbs_minus1 + 1, sps->pic_height_in_map_units_minus1 + 1, 1);
    if (ret != IQZ264D_OK) {
      QZ264D_LOG_ERROR(dec, "decode_slice_header : frame_reset failed!\n");
      return ret;
    }
    ret = configure_sequence(dec, common, 1);
    if (ret != IQZ264D_OK) {
      QZ264D_LOG_ERROR(dec, "decode_slice_header : configure_sequence failed!\n");
      return ret;
    }
  }
  // Derives the geometry from the active SPS again, with reallocate 0 so that the macroblock
  // records are kept.
  frame_reset(dec, sps->pic_width_in_mbs_minus1 + 1, sps->pic_height_in_map_units_minus1 + 1, 0);
  block_init(dec);
  return IQZ264D_OK;
}

}  // namespace qz264d
