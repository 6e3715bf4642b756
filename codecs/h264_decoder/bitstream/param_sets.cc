/*
 * Parses sequence and picture parameter sets, and one SEI value, from NAL units. The _nal entry
 * points store the header byte, load the payload through load_rbsp and hand dec->bs to the
 * matching parser. An SPS or PPS is built in a zeroed scratch record and copied to the table slot
 * of its id once the parse succeeds; a failure after the slot is known clears just the slot's
 * valid flag. Readers of the tables must therefore check both for a null slot and for valid. VUI
 * and HRD fields are read in order but not kept.
 */
#include "codecs/h264_decoder/bitstream/param_sets.h"

#include <cstdint>

#include "codecs/h264_decoder/bitstream/bit_reader.h"
#include "codecs/h264_decoder/bitstream/nal_unit.h"
#include "codecs/h264_decoder/common/h264d_log.h"
#include "codecs/h264_decoder/common/scan_tables.h"
#include "codecs/h264_decoder/interface/iqz264d_codes.h"
#include "codecs/h264_decoder/kernels/decoder_memory.h"
#include "support/securec/securec.h"

namespace qz264d {
namespace {

// A level between the listed ones, such as 14, is refused even though it is below the maximum of
// 51.
bool IsKnownLevel(uint32_t level) {
  static const uint8_t kLevels[] = {9, 10, 11, 12, 13, 20, 21, 22, 30, 31, 32, 40, 41, 42, 50, 51};
  for (uint8_t l : kLevels) {
    if (l == level) {
      return true;
    }
  }
  return false;
}

// The table entry of an SPS id, allocated on first use.
Sps* SpsRecord(QZ264D_Decoder* dec, int32_t id) {
  // Once allocated, a slot keeps its address and later sets with the same id reuse it. Null means
  // the allocation failed, and the slot stays empty for another try. The id must already be
  // range-checked, as it indexes the table directly.
  if (dec->sps_list[id] == nullptr) {
    dec->sps_list[id] = static_cast<Sps*>(mm_malloc(&dec->mm, sizeof(Sps), kAlign));
  }
  return dec->sps_list[id];
}

// Works like SpsRecord. Nothing here initialises a new record, so decode_pps has to write its
// valid flag on each way out after this call.
Pps* PpsRecord(QZ264D_Decoder* dec, int32_t id) {
  if (dec->pps_list[id] == nullptr) {
    dec->pps_list[id] = static_cast<Pps*>(mm_malloc(&dec->mm, sizeof(Pps), kAlign));
  }
  return dec->pps_list[id];
}

// Reads `count` lists, the first six 4x4 and the others 8x8, and marks the rest up to eight as
// absent. An absent list keeps the zeros of the scratch record, so users must look at present and
// use_default before taking list values.
void ReadScalingLists(BitReader* br, ScalingLists* s, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    s->present[i] = static_cast<int32_t>(bs_get_bits(br, 1));
    s->use_default[i] = 0;
    if (s->present[i] != 0) {
      if (i < 6) {
        Scaling_List(s->list4x4[i], 16, &s->use_default[i], br);
      } else {
        Scaling_List(s->list8x8[i - 6], 64, &s->use_default[i], br);
      }
    }
  }
  for (int32_t i = count; i < 8; ++i) {
    s->present[i] = 0;
    s->use_default[i] = 0;
  }
}

// Everything of an SPS after seq_parameter_set_id; `s` is the scratch record.
uint32_t ParseSpsBody(QZ264D_Decoder* dec, BitReader* br, Sps* s) {
  // Expects the zeroed scratch record with profile_idc already set. Only profile 100 carries the
  // fields of this branch; the others get the values that the branch would accept, so later code
  // need not ask for the profile.
  if (s->profile_idc == 100) {
    s->chroma_format_idc = static_cast<int32_t>(ue_v(br));
    // An unreadable ue(v) becomes -1 in the cast and fails this test, as it does the two bit-depth
    // tests below.
    if (s->chroma_format_idc != 1) {
      QZ264D_LOG_ERROR(dec, "decode_sps : chroma_format_idc is not 1!\n");
      return IQZ264D_ERR_SPS;
    }
    s->bit_depth_luma_minus8 = static_cast<int32_t>(ue_v(br));
    if (s->bit_depth_luma_minus8 != 0) {
      QZ264D_LOG_ERROR(dec, "decode_sps : bit_depth_luma_minus8 is not 0!\n");
      return IQZ264D_ERR_SPS;
    }
    s->bit_depth_chroma_minus8 = static_cast<int32_t>(ue_v(br));
    if (s->bit_depth_chroma_minus8 != 0) {
      QZ264D_LOG_ERROR(dec, "decode_sps : bit_depth_chroma_minus8 is not 0!\n");
      return IQZ264D_ERR_SPS;
    }
    s->qpprime_y_zero_transform_bypass_flag = static_cast<int32_t>(bs_get_bits(br, 1));
    if (s->qpprime_y_zero_transform_bypass_flag != 0) {
      QZ264D_LOG_ERROR(dec, "decode_sps : qpprime_y_zero_transform_bypass_flag is not 0!\n");
      return IQZ264D_ERR_SPS;
    }
    s->seq_scaling_matrix_present_flag = static_cast<int32_t>(bs_get_bits(br, 1));
    if (s->seq_scaling_matrix_present_flag != 0) {
      ReadScalingLists(br, &s->scaling, 8);
    }
  } else {
    // These are the values the standard infers when the fields are not sent: 4:2:0 chroma, 8-bit
    // samples and no scaling matrix.
    s->chroma_format_idc = 1;
    s->bit_depth_luma_minus8 = 0;
    s->bit_depth_chroma_minus8 = 0;
    s->qpprime_y_zero_transform_bypass_flag = 0;
    s->seq_scaling_matrix_present_flag = 0;
  }

  const uint32_t log2_max_frame_num_minus4 = ue_v(br);
  // Compared while still unsigned, so the 0xFFFFFFFF of an unreadable code is refused too. At most
  // 12 means a frame_num of 4 to 16 bits.
  if (log2_max_frame_num_minus4 > 12) {
    QZ264D_LOG_ERROR(dec, "decode_sps : log2_max_frame_num_minus4 exceeds 12!\n");
    return IQZ264D_ERR_SPS;
  }
  s->log2_max_frame_num_minus4 = static_cast<int32_t>(log2_max_frame_num_minus4);
  const uint32_t poc_type = ue_v(br);
  if (poc_type > 2) {
    QZ264D_LOG_ERROR(dec, "decode_sps : pic_order_cnt_type exceeds 2!\n");
    return IQZ264D_ERR_SPS;
  }
  s->pic_order_cnt_type = static_cast<int32_t>(poc_type);
  // Type 2 sends no further fields, so it passes both branches.
  if (poc_type == 0) {
    const uint32_t v = ue_v(br);
    if (v > 12) {
      QZ264D_LOG_ERROR(dec, "decode_sps : log2_max_pic_order_cnt_lsb_minus4 exceeds 12!\n");
      return IQZ264D_ERR_SPS;
    }
    s->log2_max_pic_order_cnt_lsb_minus4 = static_cast<int32_t>(v);
  } else if (poc_type == 1) {
    s->delta_pic_order_always_zero_flag = static_cast<int32_t>(bs_get_bits(br, 1));
    // se_v32bit is used because it reports an unreadable code, where se_v would answer a plausible
    // 0.
    if (se_v32bit(br, &s->offset_for_non_ref_pic) != IQZ264D_OK ||
        se_v32bit(br, &s->offset_for_top_to_bottom_field) != IQZ264D_OK) {
      return IQZ264D_ERR_BITSTREAM;
    }
    const uint32_t cycle = ue_v(br);
    if (cycle == 0) {
      QZ264D_LOG_ERROR(dec, "decode_sps : num_ref_frames_in_pic_order_cnt_cycle can't equal to 0!\n");
      return IQZ264D_ERR_BITSTREAM;
    }
    // Bounds the index into offset_for_ref_frame to 254 and also catches an unreadable count.
    if (cycle > 255) {
      QZ264D_LOG_ERROR(dec, "decode_sps : num_ref_frames_in_pic_order_cnt_cycle exceeds 255!\n");
      return IQZ264D_ERR_SPS;
    }
    s->num_ref_frames_in_pic_order_cnt_cycle = static_cast<int32_t>(cycle);
    for (uint32_t i = 0; i < cycle; ++i) {
      if (se_v32bit(br, &s->offset_for_ref_frame[i]) != IQZ264D_OK) {
        return IQZ264D_ERR_BITSTREAM;
      }
    }
  }

  const uint32_t num_ref_frames = ue_v(br);
  if (num_ref_frames > 16) {
    QZ264D_LOG_ERROR(dec, "decode_sps : num_ref_frames exceeds 16!\n");
    return IQZ264D_ERR_SPS_REF_FRAMES;
  }
  s->num_ref_frames = static_cast<int32_t>(num_ref_frames);
  bs_get_bits(br, 1);  // gaps_in_frame_num_value_allowed_flag: gaps are always losses
  s->gaps_in_frame_num_value_allowed_flag = 0;

  // Both sizes must be at least two macroblocks; an unreadable value wraps
  // to 0 when one is added.
  const uint32_t width = ue_v(br) + 1;
  if (width < 2) {
    QZ264D_LOG_ERROR(dec, "decode_sps : pic_width_in_mbs_minus1 exceeds the range!\n");
    return IQZ264D_ERR_SPS_PIC_SIZE;
  }
  const uint32_t height = ue_v(br) + 1;
  if (height < 2) {
    QZ264D_LOG_ERROR(dec, "decode_sps : pic_height_in_map_units_minus1 exceeds the range!\n");
    return IQZ264D_ERR_SPS_PIC_SIZE;
  }
  // Each side is bounded before the product is looked at, because the product alone can wrap:
  // 65536 by 65536 gives 0 in 32 bits.
  if (width > static_cast<uint32_t>(kMaxPicSizeInMbs) ||
      height > static_cast<uint32_t>(kMaxPicSizeInMbs) ||
      width * height > static_cast<uint32_t>(kMaxPicSizeInMbs)) {
    QZ264D_LOG_ERROR(dec,
                     "decode_sps : pic_width_in_mbs_minus1 and pic_height_in_map_units_minus1  "
                     "exceeds the range!\n");
    return IQZ264D_ERR_SPS_PIC_SIZE;
  }
  s->pic_width_in_mbs_minus1 = static_cast<int32_t>(width - 1);
  s->pic_height_in_map_units_minus1 = static_cast<int32_t>(height - 1);
  s->frame_mbs_only_flag = static_cast<int32_t>(bs_get_bits(br, 1));
  // With field coding refused, a map unit is one macroblock row, so the height in map units is the
  // frame height in macroblocks. sps_cropped_height relies on this.
  if (s->frame_mbs_only_flag == 0) {
    QZ264D_LOG_ERROR(dec, "decode_sps : frame_mbs_only_flag indicates field!\n");
    return IQZ264D_ERR_SPS_FIELD;
  }
  s->mb_adaptive_frame_field_flag = 0;
  s->direct_8x8_inference_flag = static_cast<int32_t>(bs_get_bits(br, 1));
  s->frame_cropping_flag = static_cast<int32_t>(bs_get_bits(br, 1));
  s->frame_crop_left_offset = 0;
  s->frame_crop_right_offset = 0;
  s->frame_crop_top_offset = 0;
  s->frame_crop_bottom_offset = 0;
  if (s->frame_cropping_flag != 0) {
    const uint32_t left = ue_v(br);
    const uint32_t right = ue_v(br);
    const uint32_t top = ue_v(br);
    const uint32_t bottom = ue_v(br);
    // Each offset alone is bounded first so that the sums cannot wrap.
    const uint32_t half_w = 16 * width / 2;
    const uint32_t half_h = 16 * height / 2;
    if (left > half_w || right > half_w || left + right > half_w || top > half_h ||
        bottom > half_h || top + bottom > half_h) {
      QZ264D_LOG_ERROR(dec, "decode_sps : crop offsets exceeds limits!\n");
      return IQZ264D_ERR_SPS;
    }
    s->frame_crop_left_offset = static_cast<int32_t>(left);
    s->frame_crop_right_offset = static_cast<int32_t>(right);
    s->frame_crop_top_offset = static_cast<int32_t>(top);
    s->frame_crop_bottom_offset = static_cast<int32_t>(bottom);
  }
  // The VUI comes last in the SPS, so a parse that stops inside it loses no field that is kept. If
  // the data has ended before this bit, it reads as 0 and no VUI is parsed.
  s->vui_parameters_present_flag = static_cast<int32_t>(bs_get_bits(br, 1));
  if (s->vui_parameters_present_flag != 0) {
    vui_parameters(dec, br);  // a VUI error is only logged
  }
  return IQZ264D_OK;
}

}  // namespace

// Crop offsets count two luma samples each, which is right for the 4:2:0 frames that ParseSpsBody
// accepts.
int32_t sps_cropped_width(const Sps* sps) {
  return 16 * (sps->pic_width_in_mbs_minus1 + 1) -
         2 * (sps->frame_crop_left_offset + sps->frame_crop_right_offset);
}

// Example: 68 macroblock rows with a bottom offset of 4 give 1088 - 8 = 1080 lines.
int32_t sps_cropped_height(const Sps* sps) {
  return 16 * (sps->pic_height_in_map_units_minus1 + 1) -
         2 * (sps->frame_crop_top_offset + sps->frame_crop_bottom_offset);
}

// Reads one list of 16 or 64 entries; any size other than 16 selects the 8x8 scan. Each entry is
// coded as a difference from the one before, starting from 8. When a scale comes out as 0, no more
// deltas are read and the last scale fills the rest of the list.
void Scaling_List(uint8_t* list, int32_t size, int32_t* use_default, BitReader* br) {
  const uint8_t* scan = size == 16 ? kZigzag4x4 : kZigzag8x8;
  int32_t last_scale = 8;
  int32_t next_scale = 8;
  *use_default = 0;
  for (int32_t j = 0; j < size; ++j) {
    if (next_scale != 0) {
      // Deltas outside -128..127 are not valid; the modulo keeps the scale
      // a byte whatever the stream says.
      const int64_t delta = se_v(br);
      // The double modulo brings negative sums back into 0..255: 8 - 20 gives 244. The 64-bit
      // delta keeps the addition from overflowing.
      next_scale = static_cast<int32_t>(((last_scale + delta) % 256 + 256) % 256);
      *use_default = (j == 0 && next_scale == 0) ? 1 : 0;
    }
    // A 0 at the first entry sets use_default and fills the list with the starting 8. With a first
    // delta of 4 and a second of -12, the first entry is 12 and so are all later ones.
    const int32_t value = next_scale == 0 ? last_scale : next_scale;
    // Entries arrive in scan order and are stored at the position the scan table gives.
    list[scan[j]] = static_cast<uint8_t>(value);
    last_scale = value;
  }
}

uint32_t decode_sps(QZ264D_Decoder* dec, BitReader* br, int32_t* sps_id) {
  Sps* s = &dec->scratch_sps;
  // Clears what an earlier SPS left in the scratch record, since fields that are not sent, such as
  // the order-count offsets, are not all written below.
  memset_s(s, sizeof(Sps), 0, sizeof(Sps));
  s->profile_idc = static_cast<int32_t>(bs_get_bits(br, 8));
  // A refusal here or at the level or id checks leaves the stored sets as they were, because no
  // slot has been chosen yet.
  if (s->profile_idc != 66 && s->profile_idc != 77 && s->profile_idc != 100) {
    QZ264D_LOG_ERROR(dec, "decode_sps : profile_idc is not 66/77/100!\n");
    return IQZ264D_ERR_SPS_PROFILE;
  }
  s->constraint_set0_flag = static_cast<int32_t>(bs_get_bits(br, 1));
  s->constraint_set1_flag = static_cast<int32_t>(bs_get_bits(br, 1));
  s->constraint_set2_flag = static_cast<int32_t>(bs_get_bits(br, 1));
  bs_get_bits(br, 5);  // constraint_set3..5 and reserved bits
  s->level_idc = static_cast<int32_t>(bs_get_bits(br, 8));
  // Levels above 51 get their own result code, so this test has to come before the table lookup,
  // which would refuse them with the general one.
  if (s->level_idc > 51) {
    QZ264D_LOG_ERROR(dec, "decode_sps : level_idc exceeds 51!\n");
    return IQZ264D_ERR_SPS_LEVEL;
  }
  if (!IsKnownLevel(static_cast<uint32_t>(s->level_idc))) {
    QZ264D_LOG_ERROR(dec, "decode_sps : level_idc is not the value in h.264 white paper ANEX. A!\n");
    return IQZ264D_ERR_SPS;
  }
  const uint32_t id = ue_v(br);
  if (id > 31) {
    QZ264D_LOG_ERROR(dec, "decode_sps : sps_id exceeds 31!\n");
    return IQZ264D_ERR_SPS;
  }
  s->seq_parameter_set_id = static_cast<int32_t>(id);
  // The slot is fetched before the body is parsed, so that a broken SPS can invalidate an older
  // one with the same id.
  Sps* record = SpsRecord(dec, static_cast<int32_t>(id));
  if (record == nullptr) {
    QZ264D_LOG_ERROR(dec, "decode_sps : sps memory malloc failed!\n");
    return IQZ264D_ERR_MALLOC;
  }
  const uint32_t ret = ParseSpsBody(dec, br, s);
  if (ret != IQZ264D_OK) {
    // Clearing valid keeps the decoder from going on with the older set when the stream has tried
    // to replace it. The other fields of the slot are untouched.
    record->valid = 0;
    return ret;
  }
  s->valid = 1;
  // Copied in one piece after the scratch record is marked valid, so the slot does not hold a
  // half-parsed set. *sps_id is written on this path only.
  memcpy_s(record, sizeof(Sps), s, sizeof(Sps));
  *sps_id = static_cast<int32_t>(id);
  return IQZ264D_OK;
}

uint32_t decode_sps_nal(QZ264D_Decoder* dec, const uint8_t* unit, int32_t length,
                        int32_t* sps_id) {
  // Reads the first byte before any length check, so the caller must pass a unit of at least one
  // byte.
  store_nal_header(dec->common, unit[0]);
  if (dec->common->forbidden_zero_bit != 0) {
    QZ264D_LOG_ERROR(dec, "decode_sps_nal : forbidden_bit is not 0!\n");
    return IQZ264D_ERR_NAL;
  }
  uint32_t ret = load_rbsp(dec, unit, length);
  if (ret != IQZ264D_OK) {
    return ret;
  }
  ret = decode_sps(dec, dec->bs, sps_id);
  if (ret == IQZ264D_OK) {
    // A successful SPS also resets the slice count of the current picture; a failed one leaves it
    // alone.
    dec->slices_in_picture = 0;
  }
  return ret;
}

uint32_t decode_pps(QZ264D_Decoder* dec, BitReader* br) {
  Pps* p = &dec->scratch_pps;
  // Starts from zeros so that scaling lists left by an earlier PPS cannot show through.
  memset_s(p, sizeof(Pps), 0, sizeof(Pps));
  const uint32_t id = ue_v(br);
  if (id > 255) {
    QZ264D_LOG_ERROR(dec, "decode_pps : pps_id exceeds 255!\n");
    return IQZ264D_ERR_PPS;
  }
  p->pic_parameter_set_id = static_cast<int32_t>(id);
  const uint32_t sps_id = ue_v(br);
  // Only the range of the SPS id is checked. No table lookup is made, so a PPS may be parsed
  // before the SPS it names.
  if (sps_id > 31) {
    QZ264D_LOG_ERROR(dec, "decode_pps : sps_id exceeds 31!\n");
    return IQZ264D_ERR_PPS;
  }
  p->seq_parameter_set_id = static_cast<int32_t>(sps_id);
  // From here on a failure must clear record->valid before returning, so an older PPS with this id
  // is not used in place of the broken one.
  Pps* record = PpsRecord(dec, static_cast<int32_t>(id));
  if (record == nullptr) {
    QZ264D_LOG_ERROR(dec, "decode_pps : pps malloc failed!\n");
    return IQZ264D_ERR_MALLOC;
  }
  uint32_t ret = IQZ264D_OK;
  p->entropy_coding_mode_flag = static_cast<int32_t>(bs_get_bits(br, 1));
  p->bottom_field_pic_order_in_frame_present_flag = static_cast<int32_t>(bs_get_bits(br, 1));
  const uint32_t groups = ue_v(br);
  // The reference counts follow directly only when there is a single slice group. With more groups
  // other syntax comes first, so nothing is read and the checks below refuse the PPS. Separate
  // statements keep l0 read before l1.
  const uint32_t l0 = groups == 0 ? ue_v(br) : 0;
  const uint32_t l1 = groups == 0 ? ue_v(br) : 0;
  if (groups > 7) {
    QZ264D_LOG_ERROR(dec, "decode_pps : num_slice_groups_minus1 exceeds 7!\n");
    ret = IQZ264D_ERR_PPS;
  } else if (groups != 0) {
    QZ264D_LOG_ERROR(dec, "decode_pps : num_slice_groups_minus1 is not 0!\n");
    ret = IQZ264D_ERR_PPS;
  } else if (l0 > 31) {
    QZ264D_LOG_ERROR(dec, "decode_pps : num_ref_idx_l0_active_minus1 exceeds 31!\n");
    ret = IQZ264D_ERR_PPS;
  } else if (l1 > 31) {
    QZ264D_LOG_ERROR(dec, "decode_pps : num_ref_idx_l1_active_minus1 exceeds 31!\n");
    ret = IQZ264D_ERR_PPS;
  }
  if (ret != IQZ264D_OK) {
    record->valid = 0;
    return ret;
  }
  p->num_ref_idx_l0_default_active_minus1 = static_cast<int32_t>(l0);
  p->num_ref_idx_l1_default_active_minus1 = static_cast<int32_t>(l1);
  p->weighted_pred_flag = static_cast<int32_t>(bs_get_bits(br, 1));
  p->weighted_bipred_idc = static_cast<int32_t>(bs_get_bits(br, 2));
  // Weighted prediction has its own result code, which lets a caller tell an unsupported feature
  // from a malformed PPS.
  if (p->weighted_pred_flag != 0) {
    QZ264D_LOG_ERROR(dec, "decode_pps : weighted_pred_flag is not 0!\n");
    ret = IQZ264D_ERR_PPS_WEIGHTED;
  } else if (p->weighted_bipred_idc != 0) {
    QZ264D_LOG_ERROR(dec, "decode_pps : weighted_bipred_idc is not 0!\n");
    ret = IQZ264D_ERR_PPS_WEIGHTED;
  }
  if (ret == IQZ264D_OK) {
    p->pic_init_qp_minus26 = se_v(br);
    p->pic_init_qs_minus26 = se_v(br);
    p->chroma_qp_index_offset = se_v(br);
    // The range -26 to 25 stands for an initial QP of 0 to 51.
    if (p->pic_init_qp_minus26 < -26 || p->pic_init_qp_minus26 > 25) {
      QZ264D_LOG_ERROR(dec, "decode_pps : pic_init_qp_minus26 exceeds range!\n");
      ret = IQZ264D_ERR_PPS;
    } else if (p->pic_init_qs_minus26 < -26 || p->pic_init_qs_minus26 > 25) {
      QZ264D_LOG_ERROR(dec, "decode_pps : pic_init_qs_minus26 exceeds range!\n");
      ret = IQZ264D_ERR_PPS;
    } else if (p->chroma_qp_index_offset < -12 || p->chroma_qp_index_offset > 12) {
      QZ264D_LOG_ERROR(dec, "decode_pps : chroma_qp_index_offset exceeds range!\n");
      ret = IQZ264D_ERR_PPS;
    }
  }
  if (ret != IQZ264D_OK) {
    record->valid = 0;
    return ret;
  }
  // Three one-bit flags in one read, first flag highest: 101 sets deblocking control and
  // redundant_pic_cnt and leaves constrained intra prediction off.
  const uint32_t flags = bs_get_bits(br, 3);
  p->deblocking_filter_control_present_flag = static_cast<int32_t>(flags >> 2);
  p->constrained_intra_pred_flag = static_cast<int32_t>((flags >> 1) & 1);
  p->redundant_pic_cnt_present_flag = static_cast<int32_t>(flags & 1);
  // The fields below are an optional tail. A PPS that ends here uses no 8x8 transform and no
  // scaling lists of its own, and both chroma planes share the first QP offset.
  if (more_rbsp_data(br) == 0) {
    p->transform_8x8_mode_flag = 0;
    p->pic_scaling_matrix_present_flag = 0;
    p->second_chroma_qp_index_offset = p->chroma_qp_index_offset;
  } else {
    p->transform_8x8_mode_flag = static_cast<int32_t>(bs_get_bits(br, 1));
    p->pic_scaling_matrix_present_flag = static_cast<int32_t>(bs_get_bits(br, 1));
    if (p->pic_scaling_matrix_present_flag != 0) {
      // Six lists without the 8x8 transform, eight with it. Two 8x8 lists are enough because
      // decode_sps accepts 4:2:0 chroma only.
      ReadScalingLists(br, &p->scaling, 6 + 2 * p->transform_8x8_mode_flag);
    }
    p->second_chroma_qp_index_offset = se_v(br);
    if (p->second_chroma_qp_index_offset < -12 || p->second_chroma_qp_index_offset > 12) {
      QZ264D_LOG_ERROR(dec, "decode_pps : chroma_qp_index_offset2 exceeds range!\n");
      // This late check returns directly, so it has to invalidate the slot itself.
      record->valid = 0;
      return IQZ264D_ERR_PPS;
    }
  }
  p->valid = 1;
  memcpy_s(record, sizeof(Pps), p, sizeof(Pps));
  return IQZ264D_OK;
}

uint32_t decode_pps_nal(QZ264D_Decoder* dec, const uint8_t* unit, int32_t length) {
  store_nal_header(dec->common, unit[0]);
  const uint32_t ret = load_rbsp(dec, unit, length);
  if (ret != IQZ264D_OK) {
    return ret;
  }
  return decode_pps(dec, dec->bs);
}

uint32_t decode_SEI(QZ264D_Decoder* dec, BitReader* br, uint32_t* value) {
  (void)dec;
  *value = ue_v(br);
  // The value goes out unchecked: a code that cannot be read arrives as 0xFFFFFFFF together with
  // IQZ264D_OK, so judging it is up to the caller.
  return IQZ264D_OK;
}

uint32_t decode_SEI_nal(QZ264D_Decoder* dec, const uint8_t* unit, int32_t length,
                        uint32_t* value) {
  store_nal_header(dec->common, unit[0]);
  const uint32_t ret = load_rbsp(dec, unit, length);
  if (ret != IQZ264D_OK) {
    return ret;
  }
  return decode_SEI(dec, dec->bs, value);
}

// Moves the reader past one HRD block and keeps none of it. Each field must still be read at its
// exact width, or the VUI fields behind it would be taken from the wrong bits.
uint32_t hrd_parameters(QZ264D_Decoder* dec, BitReader* br) {
  const uint32_t cpb_cnt_minus1 = ue_v(br);
  // Also needed for the loop to end: an unreadable count is 0xFFFFFFFF, and i <= cpb_cnt_minus1
  // would then hold for every i.
  if (cpb_cnt_minus1 > 32) {
    QZ264D_LOG_ERROR(dec, "cpb_cnt_minus1 exceeds 32!\n");
    return IQZ264D_ERR_BITSTREAM;
  }
  bs_get_bits(br, 4);  // bit_rate_scale
  bs_get_bits(br, 4);  // cpb_size_scale
  for (uint32_t i = 0; i <= cpb_cnt_minus1; ++i) {
    ue_v(br);            // bit_rate_value_minus1
    ue_v(br);            // cpb_size_value_minus1
    bs_get_bits(br, 1);  // cbr_flag
  }
  bs_get_bits(br, 5);  // initial_cpb_removal_delay_length_minus1
  bs_get_bits(br, 5);  // cpb_removal_delay_length_minus1
  bs_get_bits(br, 5);  // dpb_output_delay_length_minus1
  bs_get_bits(br, 5);  // time_offset_length
  return IQZ264D_OK;
}

// Walks the VUI in syntax order and stores nothing; the result only tells whether a checked field
// was out of range. Each presence flag decides whether its group is read, so a skipped or extra
// read would shift everything after it.
uint32_t vui_parameters(QZ264D_Decoder* dec, BitReader* br) {
  if (bs_get_bits(br, 1) != 0) {  // aspect_ratio_info_present_flag
    // 255 is the code for an explicit sample aspect ratio; the other codes have no width and
    // height behind them.
    if (bs_get_bits(br, 8) == 255) {
      bs_get_bits(br, 16);  // sar_width
      bs_get_bits(br, 16);  // sar_height
    }
  }
  if (bs_get_bits(br, 1) != 0) {  // overscan_info_present_flag
    bs_get_bits(br, 1);
  }
  if (bs_get_bits(br, 1) != 0) {  // video_signal_type_present_flag
    // Three bits of video format, then the full-range flag.
    bs_get_bits(br, 3);
    bs_get_bits(br, 1);
    if (bs_get_bits(br, 1) != 0) {  // colour_description_present_flag
      // Three 8-bit codes in one read: colour primaries, transfer characteristics and matrix
      // coefficients.
      bs_get_bits(br, 24);
    }
  }
  if (bs_get_bits(br, 1) != 0) {  // chroma_loc_info_present_flag
    ue_v(br);
    ue_v(br);
  }
  if (bs_get_bits(br, 1) != 0) {  // timing_info_present_flag
    // Two 32-bit timing values, each the widest read bs_get_bits allows, then the fixed-frame-rate
    // flag.
    bs_get_bits(br, 32);
    bs_get_bits(br, 32);
    bs_get_bits(br, 1);
  }
  // Both HRD flags are kept in variables because low_delay_hrd_flag is sent once if either block
  // is present.
  const uint32_t nal_hrd = bs_get_bits(br, 1);
  if (nal_hrd != 0 && hrd_parameters(dec, br) != IQZ264D_OK) {
    return IQZ264D_ERR_BITSTREAM;
  }
  const uint32_t vcl_hrd = bs_get_bits(br, 1);
  if (vcl_hrd != 0 && hrd_parameters(dec, br) != IQZ264D_OK) {
    return IQZ264D_ERR_BITSTREAM;
  }
  if (nal_hrd != 0 || vcl_hrd != 0) {
    bs_get_bits(br, 1);  // low_delay_hrd_flag
  }
  bs_get_bits(br, 1);  // pic_struct_present_flag
  if (bs_get_bits(br, 1) != 0) {  // bitstream_restriction_flag
    bs_get_bits(br, 1);  // motion_vectors_over_pic_boundaries_flag
    static const char* const kMessages[5] = {
        "max_bytes_per_pic_denom exceeds 16!\n", "max_bits_per_mb_denom exceeds 16!\n",
        "log2_max_mv_length_horizontal exceeds 16!\n", "log2_max_mv_length_vertical exceeds 16!\n",
        "num_reorder_frames exceeds 16!\n"};
    // Reads five consecutive ue(v) fields with the same limit, so the order of the messages must
    // match the order of the fields. 16 passes, while 17 or an unreadable code ends the parse with
    // the message of that field.
    for (const char* message : kMessages) {
      if (ue_v(br) > 16) {
        QZ264D_LOG_ERROR(dec, message);
        return IQZ264D_ERR_BITSTREAM;
      }
    }
    ue_v(br);  // max_dec_frame_buffering
  }
  return IQZ264D_OK;
}

}  // namespace qz264d
