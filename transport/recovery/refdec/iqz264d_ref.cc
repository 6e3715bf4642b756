// NAL-unit layer, parameter sets, memory and bit reading of the header-only
// H.264 decoder. The slice layer is in iqz264d_ref_slice.cc.
#include "transport/recovery/refdec/iqz264d_ref.h"

#include <cstddef>
#include <cstdint>

#include "support/securec/securec.h"
#include "transport/recovery/refdec/iqz264d_ref_internal.h"

namespace h264ref {
namespace {

// Has to be a power of two for the mask in AlignBlock, and below 256 because the distance to the
// raw address is kept in one byte.
constexpr uint32_t kAlign = 16;
constexpr uint32_t kMaxShortZeros = 15;

// The aligned address inside a raw block of size + 16 bytes: at least one
// byte in, the distance kept in the byte before it.
void* AlignBlock(void* raw) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(raw);
  // Adding the full 16 before masking keeps the distance between 1 and 16: 0x1008 becomes 0x1010
  // (distance 8), and the already aligned 0x1000 also becomes 0x1010 (distance 16).
  uintptr_t aligned = (address + kAlign) & ~static_cast<uintptr_t>(kAlign - 1);
  uint8_t* p = reinterpret_cast<uint8_t*>(aligned);
  p[-1] = static_cast<uint8_t>(aligned - address);
  return p;
}

// Undoes AlignBlock by reading the distance byte in front of the block. It works only on pointers
// AlignBlock returned, and only while that byte is intact.
void* RawOf(void* aligned) {
  uint8_t* p = static_cast<uint8_t*>(aligned);
  return p - p[-1];
}

// Allocates without touching the registry. Create needs this for the handle itself, because the
// registry lives inside the handle.
void* AllocUnregistered(IQZ264DRef_MallocFxn mallocFxn, uint64_t userData, uint32_t size) {
  // Without this test size + kAlign could wrap to a tiny request that still succeeds.
  if (size > UINT32_MAX - kAlign) {
    return nullptr;
  }
  void* raw = mallocFxn(userData, size + kAlign);
  return raw == nullptr ? nullptr : AlignBlock(raw);
}

// Releases what Alloc recorded, but not the handle, which is unregistered and has to be freed by
// the caller afterwards. With the count back at 0 a second call does nothing.
void FreeAll(IQZ264DRef_Handle* h) {
  for (uint32_t i = 0; i < h->registryCount; ++i) {
    h->freeFxn(h->userData, RawOf(h->registry[i]));
    h->registry[i] = nullptr;
  }
  h->registryCount = 0;
}

// Peeks the next 32 bits without consuming them.
uint32_t Peek32(const trox::BitReader& r) {
  // Reading from a copy leaves the caller's position where it was, so ReadCodeNum can count zeros
  // before it decides how many bits to consume.
  trox::BitReader copy = r;
  return copy.ReadBits(32);
}

// The builtin is undefined for 0, so an all-zero word is answered separately as 32.
uint32_t LeadingZeros(uint32_t v) {
  return v == 0 ? 32 : static_cast<uint32_t>(__builtin_clz(v));
}

// Code number of an ue/se code. A code of more than 15 leading zeros is
// taken as 31 bits; `longCode` is set and their plain value returned.
uint32_t ReadCodeNum(trox::BitReader& r, bool& longCode) {
  const uint32_t zeros = LeadingZeros(Peek32(r));
  // Up to 15 zeros the whole code is at most 2 * 15 + 1 = 31 bits and fits one read.
  if (zeros > kMaxShortZeros) {
    longCode = true;
    return r.ReadBits(31);
  }
  longCode = false;
  // Prefix, marker bit and suffix read as one number give the code number plus 1: 00101 has 2
  // zeros, so 5 bits are read as 5 and the result is 4.
  const uint32_t bits = r.ReadBits(2 * zeros + 1);
  return bits - 1;
}

// Coefficients arrive as differences in zigzag order and are stored at their raster positions
// through the scan table.
void ReadScalingList(trox::BitReader& r, uint8_t* list, uint32_t count, uint8_t& useDefault) {
  static const uint8_t kZigZag4x4[16] = {0, 1, 4, 8, 5, 2, 3, 6, 9, 12, 13, 10, 7, 11, 14, 15};
  static const uint8_t kZigZag8x8[64] = {
      0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
      12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
      35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
      58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
  const uint8_t* scan = count == 16 ? kZigZag4x4 : kZigZag8x8;
  int32_t lastScale = 8;
  int32_t nextScale = 8;
  useDefault = 0;
  for (uint32_t j = 0; j < count; ++j) {
    if (nextScale != 0) {
      const int32_t delta = ReadSe(r);
      // Wraps the sum into 0..255 even for a large negative delta: 8 - 300 + 256 is -36, the
      // remainder stays -36, and adding 256 gives 220. The 64-bit sum cannot overflow.
      nextScale = static_cast<int32_t>(
          (static_cast<int64_t>(lastScale) + delta + 256) % 256 + 256) % 256;
      // A zero at the very first coefficient is the signal to use the default list; a zero later
      // on only ends the coded part.
      if (j == 0 && nextScale == 0) {
        useDefault = 1;
      }
    }
    // Once nextScale is 0 no more deltas are read and the last value repeats to the end of the
    // list.
    const int32_t value = nextScale == 0 ? lastScale : nextScale;
    list[scan[j]] = static_cast<uint8_t>(value);
    lastScale = value;
  }
}

// Reads `count` scaling lists (6 of 16 coefficients, then 64) into `s`.
void ReadScalingLists(trox::BitReader& r, ScalingLists& s, uint32_t count) {
  // The bound of 8 keeps the index inside the ScalingLists arrays whatever count is passed.
  for (uint32_t i = 0; i < count && i < 8; ++i) {
    s.present[i] = static_cast<uint8_t>(r.ReadBit());
    if (s.present[i] != 0) {
      if (i < 6) {
        ReadScalingList(r, s.list4x4[i], 16, s.useDefault[i]);
      } else {
        ReadScalingList(r, s.list8x8[i - 6], 64, s.useDefault[i]);
      }
    }
  }
}

// level_idc is ten times the level number, so 31 stands for level 3.1. Gaps such as 23 are
// refused.
bool LevelKnown(uint32_t level) {
  switch (level) {
    case 9: case 10: case 11: case 12: case 13: case 20: case 21: case 22:
    case 30: case 31: case 32: case 40: case 41: case 42: case 50: case 51:
      return true;
    default:
      return false;
  }
}

// Parses the unit in h->reader into the scratch SPS and stops at the first value it does not
// accept. Fields have to be read in syntax order, even those not needed later, because each one's
// length decides where the next begins.
uint32_t ParseSps(IQZ264DRef_Handle* h) {
  trox::BitReader& r = h->reader;
  Sps& s = h->spsScratch;
  // Elements absent from this unit must read as 0 rather than keep the previous SPS's values;
  // DecodeSps uses the crop offsets without looking at the cropping flag.
  if (memset_s(&s, sizeof(s), 0, sizeof(s)) != 0) {
    return IQZ264DREF_ERR_SPS;
  }
  s.profile_idc = r.ReadBits(8);
  if (s.profile_idc != 66 && s.profile_idc != 77 && s.profile_idc != 100) {
    H264REF_LOG(h, 0, "decode_sps : profile_idc is not 66/77/100!\n");
    return IQZ264DREF_ERR_SPS_PROFILE;
  }
  s.constraint_set0_flag = r.ReadBit();
  s.constraint_set1_flag = r.ReadBit();
  s.constraint_set2_flag = r.ReadBit();
  (void)r.ReadBits(5);
  s.level_idc = r.ReadBits(8);
  if (s.level_idc > 51) {
    H264REF_LOG(h, 0, "decode_sps : level_idc exceeds 51!\n");
    return IQZ264DREF_ERR_SPS_LEVEL;
  }
  if (!LevelKnown(s.level_idc)) {
    H264REF_LOG(h, 0, "decode_sps : level_idc is not the value in h.264 white paper ANEX. A!\n");
    return IQZ264DREF_ERR_SPS;
  }
  s.seq_parameter_set_id = ReadUe(r);
  // The id indexes the 32 slots of h->sps, so this bound also protects the copy in DecodeSps.
  if (s.seq_parameter_set_id > 31) {
    H264REF_LOG(h, 0, "decode_sps : sps_id exceeds 31!\n");
    return IQZ264DREF_ERR_SPS;
  }
  // Of the three accepted profiles only High (100) carries the chroma format, bit depth and
  // scaling elements. Trying to read them for 66 or 77 would shift everything after them.
  if (s.profile_idc == 100) {
    s.chroma_format_idc = ReadUe(r);
    if (s.chroma_format_idc != 1) {
      H264REF_LOG(h, 0, "decode_sps : chroma_format_idc is not 1!\n");
      return IQZ264DREF_ERR_SPS;
    }
    s.bit_depth_luma_minus8 = ReadUe(r);
    if (s.bit_depth_luma_minus8 != 0) {
      H264REF_LOG(h, 0, "decode_sps : bit_depth_luma_minus8 is not 0!\n");
      return IQZ264DREF_ERR_SPS;
    }
    s.bit_depth_chroma_minus8 = ReadUe(r);
    if (s.bit_depth_chroma_minus8 != 0) {
      H264REF_LOG(h, 0, "decode_sps : bit_depth_chroma_minus8 is not 0!\n");
      return IQZ264DREF_ERR_SPS;
    }
    s.qpprime_y_zero_transform_bypass_flag = r.ReadBit();
    if (s.qpprime_y_zero_transform_bypass_flag != 0) {
      H264REF_LOG(h, 0, "decode_sps : qpprime_y_zero_transform_bypass_flag is not 0!\n");
      return IQZ264DREF_ERR_SPS;
    }
    s.seq_scaling_matrix_present_flag = r.ReadBit();
    if (s.seq_scaling_matrix_present_flag != 0) {
      ReadScalingLists(r, s.scaling, 8);
      H264REF_LOG(h, 1, "decode_sps : decode Scaling_List error!");
    }
  } else {
    // Baseline and Main do not code the format; it is 4:2:0 by definition.
    s.chroma_format_idc = 1;
  }
  s.log2_max_frame_num_minus4 = ReadUe(r);
  // frame_num is this value plus 4 bits wide, so the limit of 12 means at most 16 bits.
  if (s.log2_max_frame_num_minus4 > 12) {
    H264REF_LOG(h, 0, "decode_sps : log2_max_frame_num_minus4 exceeds 12: %u.",
                s.log2_max_frame_num_minus4);
    return IQZ264DREF_ERR_SPS;
  }
  s.pic_order_cnt_type = ReadUe(r);
  if (s.pic_order_cnt_type > 2) {
    H264REF_LOG(h, 0, "decode_sps : pic_order_cnt_type exceeds 2: %u", s.pic_order_cnt_type);
    return IQZ264DREF_ERR_SPS;
  }
  // Type 0 codes the width of the POC low bits, type 1 a cycle of offsets, and type 2 nothing, so
  // it needs no branch.
  if (s.pic_order_cnt_type == 0) {
    s.log2_max_pic_order_cnt_lsb_minus4 = ReadUe(r);
    if (s.log2_max_pic_order_cnt_lsb_minus4 > 12) {
      H264REF_LOG(h, 0, "decode_sps : log2_max_pic_order_cnt_lsb_minus4 exceeds 12: %u",
                  s.log2_max_pic_order_cnt_lsb_minus4);
      return IQZ264DREF_ERR_SPS;
    }
  } else if (s.pic_order_cnt_type == 1) {
    s.delta_pic_order_always_zero_flag = r.ReadBit();
    (void)ReadSeLong(r, s.offset_for_non_ref_pic);
    (void)ReadSeLong(r, s.offset_for_top_to_bottom_field);
    s.num_ref_frames_in_pic_order_cnt_cycle = ReadUe(r);
    if (s.num_ref_frames_in_pic_order_cnt_cycle == 0) {
      H264REF_LOG(h, 0, "decode_sps : num_ref_frames_in_pic_order_cnt_cycle can't equal to 0: %u",
                  s.num_ref_frames_in_pic_order_cnt_cycle);
      return IQZ264DREF_ERR_SLICE;
    }
    // Keeps the loop below inside the 256 entries of offset_for_ref_frame.
    if (s.num_ref_frames_in_pic_order_cnt_cycle > 255) {
      H264REF_LOG(h, 0, "decode_sps : num_ref_frames_in_pic_order_cnt_cycle exceeds 255: %u",
                  s.num_ref_frames_in_pic_order_cnt_cycle);
      return IQZ264DREF_ERR_SPS;
    }
    for (uint32_t i = 0; i < s.num_ref_frames_in_pic_order_cnt_cycle; ++i) {
      (void)ReadSeLong(r, s.offset_for_ref_frame[i]);
    }
  }
  s.num_ref_frames = ReadUe(r);
  if (s.num_ref_frames > 16) {
    H264REF_LOG(h, 0, "decode_sps : num_ref_frames exceeds 16: %u", s.num_ref_frames);
    return IQZ264DREF_ERR_SPS_REF_FRAMES;
  }
  (void)r.ReadBit();
  // The stream's flag was consumed just before to keep the position; the stored value is 0
  // whatever the stream said.
  s.gaps_in_frame_num_value_allowed_flag = 0;
  s.pic_width_in_mbs_minus1 = ReadUe(r);
  // 0 would be a picture one macroblock wide, and 0xFFFFFFFF is what ReadUe returns for 31 zero
  // bits. Both are refused.
  if (s.pic_width_in_mbs_minus1 < 1 || s.pic_width_in_mbs_minus1 > 0xFFFFFFFEu) {
    H264REF_LOG(h, 0, "decode_sps : pic_width_in_mbs_minus1 exceeds the range: %u",
                s.pic_width_in_mbs_minus1);
    return IQZ264DREF_ERR_SPS_PIC_SIZE;
  }
  s.pic_height_in_map_units_minus1 = ReadUe(r);
  if (s.pic_height_in_map_units_minus1 < 1 || s.pic_height_in_map_units_minus1 > 0xFFFFFFFEu) {
    H264REF_LOG(h, 0, "decode_sps : pic_height_in_map_units_minus1 exceeds the range: %u",
                s.pic_height_in_map_units_minus1);
    return IQZ264DREF_ERR_SPS_PIC_SIZE;
  }
  // Multiplied in 64 bits because two large 32-bit factors could wrap to a small product and pass
  // the limit. 1920x1088 gives 120 * 68 = 8160 macroblocks, which is within 9000.
  const uint64_t mbs = (static_cast<uint64_t>(s.pic_width_in_mbs_minus1) + 1) *
                       (static_cast<uint64_t>(s.pic_height_in_map_units_minus1) + 1);
  if (mbs > kMaxMbs) {
    H264REF_LOG(h, 0,
                "decode_sps : pic_width_in_mbs_minus1 and pic_height_in_map_units_minus1  exceeds "
                "the range, width: %u, uint: %u",
                s.pic_width_in_mbs_minus1, s.pic_height_in_map_units_minus1);
    return IQZ264DREF_ERR_SPS_PIC_SIZE;
  }
  s.frame_mbs_only_flag = r.ReadBit();
  // With frames only, one map unit is one macroblock row. The height computed in DecodeSps and the
  // macroblock count above depend on that.
  if (s.frame_mbs_only_flag != 1) {
    H264REF_LOG(h, 0, "decode_sps : frame_mbs_only_flag indicates field!");
    return IQZ264DREF_ERR_SPS_FIELD;
  }
  s.mb_adaptive_frame_field_flag = 0;
  s.direct_8x8_inference_flag = r.ReadBit();
  s.frame_cropping_flag = r.ReadBit();
  if (s.frame_cropping_flag != 0) {
    s.frame_crop_left_offset = ReadUe(r);
    s.frame_crop_right_offset = ReadUe(r);
    s.frame_crop_top_offset = ReadUe(r);
    s.frame_crop_bottom_offset = ReadUe(r);
    // In 4:2:0 frames one crop unit is 2 luma samples, so a macroblock spans 8 units and 120
    // macroblocks allow 960. The sums are 64-bit so that two huge offsets cannot wrap below the
    // limit.
    const uint64_t horizontal =
        static_cast<uint64_t>(s.frame_crop_left_offset) + s.frame_crop_right_offset;
    const uint64_t vertical =
        static_cast<uint64_t>(s.frame_crop_top_offset) + s.frame_crop_bottom_offset;
    if (horizontal > 8 * (static_cast<uint64_t>(s.pic_width_in_mbs_minus1) + 1) ||
        vertical > 8 * (static_cast<uint64_t>(s.pic_height_in_map_units_minus1) + 1)) {
      H264REF_LOG(h, 0, "decode_sps : crop offsets exceeds limits!");
      return IQZ264DREF_ERR_SPS;
    }
  }
  // Parsing ends at this flag; the VUI contents that may follow are left unread.
  s.vui_parameters_present_flag = r.ReadBit();
  return 0;
}

uint32_t DecodeSps(IQZ264DRef_Handle* h, uint8_t* unit, uint32_t size) {
  if ((unit[0] & 0x80) != 0) {
    H264REF_LOG(h, 0, "decode_sps_nal : forbidden_bit is not 0!\n");
    return IQZ264DREF_ERR_NAL;
  }
  // The NAL header byte is skipped here and by the reader. Decode has already turned away empty
  // units, so size - 1 cannot wrap.
  const uint32_t payload = RemoveEmulationPrevention(unit + 1, size - 1);
  h->reader.Init(unit + 1, payload);
  const uint32_t result = ParseSps(h);
  if (result != 0) {
    return result;
  }
  const Sps& s = h->spsScratch;
  // Replaces whatever SPS had the same id. This is reached only after a full parse, so a rejected
  // unit changes neither the slots nor the summary.
  h->sps[s.seq_parameter_set_id] = s;
  h->spsSeen = 1;
  h->picsSinceSps = 0;
  // The summary is kept in the handle because later PPS units report it too.
  h->summary = IQZ264DRef_OutArgs();
  // Macroblocks are 16 samples and crop units 2: for the height, 68 rows and a bottom offset of 4
  // give 1088 - 8 = 1080.
  h->summary.iWidth = static_cast<int32_t>(
      16 * (static_cast<int64_t>(s.pic_width_in_mbs_minus1) + 1) -
      2 * (static_cast<int64_t>(s.frame_crop_left_offset) + s.frame_crop_right_offset));
  h->summary.iHeight = static_cast<int32_t>(
      16 * (static_cast<int64_t>(s.pic_height_in_map_units_minus1) + 1) -
      2 * (static_cast<int64_t>(s.frame_crop_top_offset) + s.frame_crop_bottom_offset));
  h->summary.iKeyFlag = 3;
  return 0;
}

// True when what is left is only the stop bit and its zero padding.
bool OnlyTrailingBits(const trox::BitReader& r) {
  const uint32_t left = BitsLeft(r);
  if (left == 0) {
    return true;
  }
  // The stop bit and its padding fill at most one byte, so more than 8 bits left means the
  // optional PPS fields are present.
  if (left > 8) {
    return false;
  }
  trox::BitReader copy = r;
  // The stop bit must be the top bit of the rest: with 3 bits left the only match is 100, which is
  // 4.
  return copy.ReadBits(left) == (1u << (left - 1));
}

// Fills the scratch PPS the way ParseSps fills the scratch SPS, and also refuses valid streams
// that use features this decoder does not handle.
uint32_t ParsePps(IQZ264DRef_Handle* h) {
  trox::BitReader& r = h->reader;
  Pps& p = h->ppsScratch;
  if (memset_s(&p, sizeof(p), 0, sizeof(p)) != 0) {
    return IQZ264DREF_ERR_PPS;
  }
  p.pic_parameter_set_id = ReadUe(r);
  if (p.pic_parameter_set_id > 255) {
    H264REF_LOG(h, 0, "decode_pps : pps_id exceeds 255!\n");
    return IQZ264DREF_ERR_PPS;
  }
  p.seq_parameter_set_id = ReadUe(r);
  // Only the range is checked, not whether that SPS has arrived, so a PPS may come before the SPS
  // it names.
  if (p.seq_parameter_set_id > 31) {
    H264REF_LOG(h, 0, "decode_pps : sps_id exceeds 31!\n");
    return IQZ264DREF_ERR_PPS;
  }
  p.entropy_coding_mode_flag = r.ReadBit();
  p.bottom_field_pic_order_in_frame_present_flag = r.ReadBit();
  p.num_slice_groups_minus1 = ReadUe(r);
  if (p.num_slice_groups_minus1 > 7) {
    H264REF_LOG(h, 0, "decode_pps : num_slice_groups_minus1 exceeds 7!\n");
    return IQZ264DREF_ERR_PPS;
  }
  // Values 1 to 7 are legal H.264 but mean several slice groups, which are not supported.
  if (p.num_slice_groups_minus1 != 0) {
    H264REF_LOG(h, 0, "decode_pps : num_slice_groups_minus1 is not 0!\n");
    return IQZ264DREF_ERR_PPS;
  }
  p.slice_group_change_rate_minus1 = 0;
  p.num_ref_idx_l0_default_active_minus1 = ReadUe(r);
  if (p.num_ref_idx_l0_default_active_minus1 > 31) {
    H264REF_LOG(h, 0, "decode_pps : num_ref_idx_l0_active_minus1 exceeds 31!\n");
    return IQZ264DREF_ERR_PPS;
  }
  p.num_ref_idx_l1_default_active_minus1 = ReadUe(r);
  if (p.num_ref_idx_l1_default_active_minus1 > 31) {
    H264REF_LOG(h, 0, "decode_pps : num_ref_idx_l1_active_minus1 exceeds 31!\n");
    return IQZ264DREF_ERR_PPS;
  }
  p.weighted_pred_flag = r.ReadBit();
  p.weighted_bipred_idc = r.ReadBits(2);
  // Weighted prediction would put a weight table into slice headers ahead of the reference marking
  // commands, so such a PPS is turned away with its own code.
  if (p.weighted_pred_flag != 0) {
    H264REF_LOG(h, 0, "decode_pps : weighted_pred_flag is not 0!\n");
    return IQZ264DREF_ERR_PPS_WEIGHTED;
  }
  if (p.weighted_bipred_idc != 0) {
    H264REF_LOG(h, 0, "decode_pps : weighted_bipred_idc is not 0!\n");
    return IQZ264DREF_ERR_PPS_WEIGHTED;
  }
  p.pic_init_qp_minus26 = ReadSe(r);
  // The base is 26, so this range keeps the initial QP within 0..51.
  if (p.pic_init_qp_minus26 < -26 || p.pic_init_qp_minus26 > 25) {
    H264REF_LOG(h, 0, "decode_pps : pic_init_qp_minus26 exceeds range!\n");
    return IQZ264DREF_ERR_PPS;
  }
  p.pic_init_qs_minus26 = ReadSe(r);
  if (p.pic_init_qs_minus26 < -26 || p.pic_init_qs_minus26 > 25) {
    H264REF_LOG(h, 0, "decode_pps : pic_init_qs_minus26 exceeds range!\n");
    return IQZ264DREF_ERR_PPS;
  }
  p.chroma_qp_index_offset = ReadSe(r);
  if (p.chroma_qp_index_offset < -12 || p.chroma_qp_index_offset > 12) {
    H264REF_LOG(h, 0, "decode_pps : chroma_qp_index_offset exceeds range!\n");
    return IQZ264DREF_ERR_PPS;
  }
  p.deblocking_filter_control_present_flag = r.ReadBit();
  p.constrained_intra_pred_flag = r.ReadBit();
  p.redundant_pic_cnt_present_flag = r.ReadBit();
  // A PPS without the High profile extension ends here. The missing fields take their inferred
  // values, and the second chroma offset copies the first.
  if (OnlyTrailingBits(r)) {
    p.transform_8x8_mode_flag = 0;
    p.pic_scaling_matrix_present_flag = 0;
    p.second_chroma_qp_index_offset = p.chroma_qp_index_offset;
    return 0;
  }
  p.transform_8x8_mode_flag = r.ReadBit();
  p.pic_scaling_matrix_present_flag = r.ReadBit();
  if (p.pic_scaling_matrix_present_flag != 0) {
    // Six 4x4 lists are always signalled, and the two 8x8 lists only when the 8x8 transform is on:
    // 6 or 8 in total.
    ReadScalingLists(r, p.scaling, 6 + 2 * p.transform_8x8_mode_flag);
  }
  p.second_chroma_qp_index_offset = ReadSe(r);
  return 0;
}

uint32_t DecodePps(IQZ264DRef_Handle* h, uint8_t* unit, uint32_t size) {
  const uint32_t payload = RemoveEmulationPrevention(unit + 1, size - 1);
  h->reader.Init(unit + 1, payload);
  const uint32_t result = ParsePps(h);
  if (result != 0) {
    return result;
  }
  Pps& slot = h->pps[h->ppsScratch.pic_parameter_set_id];
  slot = h->ppsScratch;
  // Points into the handle's own array, so it stays valid as long as the handle and sees a later
  // PPS that overwrites the same slot.
  h->lastPps = &slot;
  h->ppsSeen = 1;
  return 0;
}

// Finds the unit in `in`: its first byte and size. 0 or IQZ264DREF_ERR_NAL.
uint32_t DelimitUnit(const IQZ264DRef_InArgs* in, uint32_t& begin, uint32_t& size) {
  // With bSingleNal equal to 1 the buffer must open with a start code and the unit runs to its
  // end; otherwise the first unit between two start codes is taken. Decode guarantees at least 6
  // bytes, which covers the fixed reads below.
  const uint8_t* data = in->pStream;
  const uint32_t total = static_cast<uint32_t>(in->iStreamSize);
  if (in->bSingleNal == 1) {
    uint32_t sc = 0;
    if (total >= 4 && data[0] == 0 && data[1] == 0 && data[2] == 0 && data[3] == 1) {
      sc = 4;
    } else if (data[0] == 0 && data[1] == 0 && data[2] == 1) {
      sc = 3;
    } else {
      return IQZ264DREF_ERR_NAL;
    }
    uint32_t end = total;
    // A NAL unit never ends in a zero byte, so zeros at the end are padding. They are stripped
    // only behind a four-byte start code.
    if (sc == 4) {
      while (end > sc && data[end - 1] == 0) {
        --end;
      }
    }
    begin = sc;
    size = end - sc;
    return 0;
  }
  uint32_t first = total;
  uint32_t firstLen = 0;
  for (uint32_t i = 0; i + 3 <= total; ++i) {
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
      // A zero in front of the match belongs to a four-byte code: for 00 00 00 01 the match is at
      // i = 1, and first becomes 0.
      if (i > 0 && data[i - 1] == 0) {
        first = i - 1;
        firstLen = 4;
      } else {
        first = i;
        firstLen = 3;
      }
      break;
    }
  }
  if (firstLen == 0 || total - (first + firstLen) < 3) {
    return IQZ264DREF_ERR_NAL;
  }
  begin = first + firstLen;
  uint32_t next = total;
  for (uint32_t i = begin; i + 3 <= total; ++i) {
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
      next = i;
      break;
    }
  }
  // In search mode a unit counts only when another start code follows it. The last unit of a
  // buffer is accepted only with bSingleNal set to 1.
  if (next == total) {
    return IQZ264DREF_ERR_NAL;
  }
  uint32_t end = next;
  if (firstLen == 4) {
    while (end > begin && data[end - 1] == 0) {
      --end;
    }
  } else if (end > begin && data[end - 1] == 0) {
    --end;  // the first byte of a four-byte start code
  }
  size = end - begin;
  return 0;
}

}  // namespace

uint32_t BitsLeft(const trox::BitReader& r) {
  // The bit count is taken in 64 bits, since size * 8 can exceed 32 bits. A reader already past
  // the end yields 0 instead of a wrapped difference.
  const uint64_t total = static_cast<uint64_t>(r.size) * 8;
  return r.consumed >= total ? 0 : static_cast<uint32_t>(total - r.consumed);
}

uint32_t ReadUe(trox::BitReader& r) {
  bool longCode = false;
  const uint32_t code = ReadCodeNum(r, longCode);
  // ReadCodeNum has already subtracted 1 from a short code but returns a long one plain, so the
  // subtraction happens here.
  return longCode ? code - 1 : code;
}

int32_t ReadSe(trox::BitReader& r) {
  bool longCode = false;
  const uint32_t code = ReadCodeNum(r, longCode);
  if (code == 0) {
    return 0;
  }
  // Odd codes are positive and even ones negative: 1, 2, 3, 4 become 1, -1, 2, -2.
  const int64_t magnitude = (static_cast<int64_t>(code) + 1) / 2;
  return static_cast<int32_t>((code & 1) != 0 ? magnitude : -magnitude);
}

bool ReadSeLong(trox::BitReader& r, int32_t& value) {
  uint32_t zeros = 0;
  // The loop also consumes the marker bit that ends the zeros. After a failure the bits read stay
  // consumed and value is unchanged.
  while (r.ReadBit() == 0) {
    if (++zeros > 32) {
      return false;
    }
  }
  const uint64_t info = zeros == 0 ? 0 : (zeros == 32 ? (static_cast<uint64_t>(r.ReadBits(32)))
                                                      : r.ReadBits(zeros));
  // For 00101, zeros is 2 and info is 1, so code is 3 + 1 = 4 and the value is -2. The 64-bit
  // arithmetic leaves room for 32 zeros.
  const uint64_t code = ((static_cast<uint64_t>(1) << zeros) - 1) + info;
  const int64_t magnitude = static_cast<int64_t>((code + 1) / 2);
  const int64_t v = (code & 1) != 0 ? magnitude : -magnitude;
  value = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
  return true;
}

// Drops each 03 that follows two zeros: 00 00 03 01 becomes 00 00 01. Writing never overtakes
// reading, so one buffer is enough; bytes beyond the returned size are leftovers.
uint32_t RemoveEmulationPrevention(uint8_t* data, uint32_t size) {
  uint32_t out = 0;
  uint32_t zeros = 0;
  for (uint32_t i = 0; i < size; ++i) {
    const uint8_t byte = data[i];
    if (zeros >= 2 && byte == 0x03) {
      // The count restarts after a dropped byte, so in 00 00 03 00 00 03 the second 03 is
      // recognised by its own two zeros.
      zeros = 0;
      continue;
    }
    data[out++] = byte;
    zeros = byte == 0 ? zeros + 1 : 0;
  }
  return out;
}

void* Alloc(IQZ264DRef_Handle* h, uint32_t size) {
  // Checked before allocating, so no block is obtained that could not be recorded and later
  // released by FreeAll.
  if (h->registryCount >= kRegistrySize) {
    return nullptr;
  }
  void* block = AllocUnregistered(h->mallocFxn, h->userData, size);
  if (block == nullptr) {
    return nullptr;
  }
  h->registry[h->registryCount++] = block;
  return block;
}

// Accepts only blocks found in the registry; null and unknown pointers are ignored.
void Free(IQZ264DRef_Handle* h, void* block) {
  if (block == nullptr) {
    return;
  }
  for (uint32_t i = 0; i < h->registryCount; ++i) {
    if (h->registry[i] == block) {
      h->freeFxn(h->userData, RawOf(block));
      // The last entry fills the gap, which keeps the registry dense for Alloc and FreeAll. Order
      // is not preserved.
      h->registry[i] = h->registry[h->registryCount - 1];
      h->registry[--h->registryCount] = nullptr;
      return;
    }
  }
}

}  // namespace h264ref

using h264ref::kMagic;

extern "C" uint32_t IQZ264DRef_Create(IQZ264DRef_Handle** handle, IQZ264DRef_InitParam* init) {
  if (handle == nullptr || init == nullptr) {
    return IQZ264DREF_ERR_NULL_ARG;
  }
  // Tested before the other callbacks because their failures are reported through it.
  if (init->LogFxn == nullptr) {
    return IQZ264DREF_ERR_NO_LOG;
  }
  if (init->MallocFxn == nullptr) {
    init->LogFxn(init->pUserData, 0, "IQZ264DRef_Create : pstInitParam->MallocFxn is NULL !\n");
    return IQZ264DREF_ERR_NO_MALLOC;
  }
  if (init->FreeFxn == nullptr) {
    init->LogFxn(init->pUserData, 0, "IQZ264DRef_Create : pstInitParam->FreeFxn is NULL !\n");
    return IQZ264DREF_ERR_NO_FREE;
  }
  void* block = h264ref::AllocUnregistered(init->MallocFxn, init->pUserData,
                                           sizeof(IQZ264DRef_Handle));
  if (block == nullptr) {
    init->LogFxn(init->pUserData, 0, "IQZ264DRef_Create : p_dec_obj malloc failed!\n");
    return IQZ264DREF_ERR_MALLOC;
  }
  IQZ264DRef_Handle* h = static_cast<IQZ264DRef_Handle*>(block);
  (void)memset_s(h, sizeof(*h), 0, sizeof(*h));
  h->userData = init->pUserData;
  h->mallocFxn = init->MallocFxn;
  h->freeFxn = init->FreeFxn;
  h->logFxn = init->LogFxn;
  h->registryCount = 0;
  // Alloc uses the callbacks and the registry count, so those fields have to be set before this
  // call.
  h->dpbControl = h264ref::Alloc(h, 64);
  if (h->dpbControl == nullptr) {
    init->LogFxn(init->pUserData, 0, "IQZ264DRef_Create : p_dpb malloc failed!\n");
    h264ref::FreeAll(h);
    init->FreeFxn(init->pUserData, h264ref::RawOf(h));
    return IQZ264DREF_ERR_MALLOC;
  }
  (void)memset_s(h->dpbControl, 64, 0, 64);
  // 0 is a valid store index, so the zeroed handle needs -1 here to mean that there is no current
  // picture.
  h->current = -1;
  h->maxLongTermFrameIdx = -1;
  // Set last, once the handle is complete, because Decode and Delete accept only a handle with
  // this value.
  h->magic = kMagic;
  *handle = h;
  return 0;
}

extern "C" uint32_t IQZ264DRef_Delete(IQZ264DRef_Handle* h) {
  if (h == nullptr) {
    return IQZ264DREF_ERR_NO_HANDLE;
  }
  if (h->magic != kMagic) {
    return IQZ264DREF_ERR_MAGIC;
  }
  // The registry and the free callback are stored in the handle, so the registered blocks go first
  // and the handle last.
  h264ref::FreeAll(h);
  h->magic = 0;
  h->freeFxn(h->userData, h264ref::RawOf(h));
  return 0;
}

extern "C" uint32_t IQZ264DRef_Decode(IQZ264DRef_Handle* h, IQZ264DRef_InArgs* in,
                                      IQZ264DRef_OutArgs* out) {
  if (h == nullptr) {
    return IQZ264DREF_ERR_NO_HANDLE;
  }
  if (h->magic != kMagic) {
    return IQZ264DREF_ERR_MAGIC;
  }
  if (in == nullptr) {
    H264REF_LOG(h, 0, "IQZ264DRef_Decode : pstInArgs is NULL !\n");
    return IQZ264DREF_ERR_NULL_ARG;
  }
  if (out == nullptr) {
    H264REF_LOG(h, 0, "IQZ264DRef_Decode : pstOutArgs is NULL !\n");
    return IQZ264DREF_ERR_NULL_ARG;
  }
  if (in->pStream == nullptr) {
    H264REF_LOG(h, 0, "IQZ264DRef_Decode : pstInArgs->pStream is NULL !\n");
    return IQZ264DREF_ERR_NO_STREAM;
  }
  // Also refuses zero and negative sizes, which makes the cast to unsigned in DelimitUnit
  // harmless.
  if (in->iStreamSize <= 5) {
    H264REF_LOG(h, 0, "IQZ264DRef_Decode : pstInArgs->iStreamSize is too small !\n");
    return IQZ264DREF_ERR_STREAM_SIZE;
  }
  uint32_t begin = 0;
  uint32_t size = 0;
  uint32_t result = h264ref::DelimitUnit(in, begin, size);
  if (result != 0) {
    return result;
  }
  if (size == 0) {
    out->iNalType = -1;
    return IQZ264DREF_ERR_NAL;
  }
  uint8_t* unit = in->pStream + begin;
  // The low five bits are the unit type: 0x67 is 7 (SPS) and 0x65 is 5 (IDR slice).
  const int32_t nalType = unit[0] & 0x1F;
  switch (nalType) {
    case 7:
    case 8:
      result = nalType == 7 ? h264ref::DecodeSps(h, unit, size) : h264ref::DecodePps(h, unit, size);
      if (result == 0) {
        // Overwrites the whole of out, so a PPS reports the size from the last accepted SPS. When
        // parsing failed, this copy is skipped.
        const errno_t copied = memcpy_s(out, sizeof(*out), &h->summary, sizeof(h->summary));
        if (copied != 0) {
          H264REF_LOG(h, 0, "memcpy error");
          result = static_cast<uint32_t>(copied);
        }
      }
      break;
    case 1:
    case 5:
      result = h264ref::DecodeSliceUnit(h, unit, size, out);
      break;
    // These types, such as SEI (6) and access unit delimiters (9), are skipped successfully; only
    // iNalType is written.
    case 2: case 3: case 4: case 6: case 9: case 10: case 11: case 12: case 14:
      result = 0;
      break;
    default:
      if (((unit[0] >> 5) & 3) != 0) {
        H264REF_LOG(h, 0, "IQZ264DRef_Decode :ref nal type err,waiting for I slice!\n");
      }
      result = IQZ264DREF_ERR_NAL;
      break;
  }
  // Has to come after the switch, because the summary copy would overwrite it. It is set for
  // rejected units too, once the unit has been delimited.
  out->iNalType = nalType;
  return result;
}
