// The stateless parsers IQZ264D_DecodeSpsPps and IQZ264D_DecodeSliceHeader:
// stream properties and slice positions without a decoder. They work on
// private copies of the caller's bytes with a bit reader of their own, keep
// no state and may run on any thread. Their checks are looser than the
// decoder's: every profile is taken and the slice-group syntax is read.
#include <cstdint>

#include "codecs/h264_decoder/bitstream/bit_reader.h"
#include "codecs/h264_decoder/interface/iqz264d.h"
#include "support/securec/securec.h"

using qz264d::BitReader;

namespace {

// Passed as the first argument of each log call in these parsers. It is made from a plain integer
// and is never dereferenced here, so it must stay an opaque value and not be treated as an object.
void* const kParserUser = reinterpret_cast<void*>(static_cast<uintptr_t>(0xAF001AB0u));
// Upper bound on the bytes of a parameter set that get unescaped. It also sizes the raw copy in
// StartReader, so no caller may pass a capacity above it.
constexpr int32_t kParamSetCopy = 10000;
// An SPS longer than this is cut, start code included: a 3000-byte unit with a four-byte start
// code hands 2046 bytes to StartReader.
constexpr int32_t kSpsCopyLimit = 2050;
// Only the first few slice header fields are read, so a short prefix of the slice is enough and
// the slice data is never copied.
constexpr int32_t kSliceCopy = 32;
constexpr int32_t kMinParamSetLen = 5;
// Compared with <=, so the shortest accepted slice has 5 bytes. Even behind a four-byte start code
// the header byte then lies inside the input.
constexpr int32_t kMinSliceLen = 4;

// Returns 3 for 00 00 01, 4 for 00 00 00 01 and 0 when neither leads the data. The length tests
// come first in each condition, so no byte past len is read. Callers use the result both as an
// offset to the header byte and, when 0, as the failure sign.
int32_t StartCodeLength(const uint8_t* p, int32_t len) {
  if (len >= 3 && p[0] == 0 && p[1] == 0 && p[2] == 1) {
    return 3;
  }
  if (len >= 4 && p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 1) {
    return 4;
  }
  return 0;
}

// Copies a unit behind its start code into `buf` and starts a reader on
// its RBSP (after the header byte).
void StartReader(uint8_t* buf, int32_t capacity, const uint8_t* unit, int32_t len,
                 BitReader* br) {
  // The bytes are copied first and unescaped second, so the caller's input stays unchanged. `buf`
  // needs room for capacity plus kRbspPadding bytes, which is how both entry points declare it.
  uint8_t raw[kParamSetCopy];
  const int32_t n = len < capacity ? len : capacity;
  memcpy_s(raw, sizeof(raw), unit, static_cast<size_t>(n));
  // raw + 1 skips the header byte, so the reader starts at the first syntax element. With a single
  // byte or less there is no payload and the length is 0.
  const uint32_t rbsp_len =
      n > 1 ? qz264d::remove_emulation_prevention(buf, raw + 1, static_cast<uint32_t>(n - 1)) : 0;
  // remove_emulation_prevention is not called for an empty payload, so the padding behind it has
  // to be zeroed here before the reader gets the buffer.
  if (n <= 1) {
    for (uint32_t i = 0; i < qz264d::kRbspPadding; ++i) {
      buf[i] = 0;
    }
  }
  // The reader works on `buf` from here on, so `buf` must outlive it and may be refilled only when
  // the previous unit has been parsed completely.
  qz264d::bs_init(br, buf, rbsp_len);
}

// Reads n bits; false past the end (after logging `what`).
bool Read(BitReader* br, uint32_t n, uint32_t* v, QZ264D_LogFxn log, const char* what) {
  // Fixed-length fields go through this check. Exp-Golomb values are read with ue_v and se_v
  // directly and are judged by their range instead, where they have one.
  if (qz264d::bs_read_n_bits(br, n, v) != IQZ264D_OK) {
    log(kParserUser, 0, what);
    return false;
  }
  return true;
}

// Walks over one list without storing it. The values still have to be decoded, because a list may
// end its coded part early and the number of bits used depends on them; a miscount would misplace
// each field that follows.
void SkipScalingList(BitReader* br, int32_t size) {
  int32_t last = 8;
  int32_t next = 8;
  for (int32_t j = 0; j < size; ++j) {
    if (next != 0) {
      // Held in 64 bits so that last + delta cannot overflow for an extreme delta. The double
      // modulo keeps the result in 0..255: last 8 with delta -10 gives -2, then 254.
      const int64_t delta = qz264d::se_v(br);
      next = static_cast<int32_t>(((last + delta) % 256 + 256) % 256);
    }
    // Once next is 0 it stays 0, so the remaining entries take no bits and last keeps its value.
    last = next == 0 ? last : next;
  }
}

// profile_idc, the constraint flags, level_idc and seq_parameter_set_id.
uint32_t ParseProfileAndLevel(BitReader* br, QZ264D_StreamInfo* info, QZ264D_LogFxn log, uint32_t* profile) {
  // Receives the flags that must be consumed but are not reported.
  uint32_t v = 0;
  uint32_t level = 0;
  // The || chain evaluates left to right and stops at the first failure, so the order of the calls
  // is the order of the fields in the stream: 8 + 1 + 1 + 1 + 5 + 8 = 24 bits.
  if (!Read(br, 8, profile, log, "DecodeSPS : profile_idc can't be decoded!\n") ||
      !Read(br, 1, &v, log, "DecodeSPS : constrained_set0_flag can't be decoded!\n") ||
      !Read(br, 1, &v, log, "DecodeSPS : constrained_set1_flag can't be decoded!\n") ||
      !Read(br, 1, &v, log, "DecodeSPS : constrained_set2_flag can't be decoded!\n") ||
      !Read(br, 5, &v, log, "DecodeSPS : reserved_zero_5bits can't be decoded!\n") ||
      !Read(br, 8, &level, log, "DecodeSPS : level_idc can't be decoded!\n")) {
    return IQZ264D_ERR_BITSTREAM;
  }
  if (level > 51) {
    log(kParserUser, 0, "DecodeSPS : level_idc is %d, exceeds 51!\n", static_cast<int>(level));
    return IQZ264D_ERR_BITSTREAM;
  }
  // A second, stricter test than the upper bound: level 14 passes the comparison with 51 but is
  // refused here because it is not in the list.
  static const uint8_t kLevels[] = {9, 10, 11, 12, 13, 20, 21, 22, 30, 31, 32, 40, 41, 42, 50, 51};
  bool known = false;
  for (uint8_t l : kLevels) {
    known = known || l == level;
  }
  if (!known) {
    log(kParserUser, 0, "DecodeSPS : level_idc is %d, the value in the h.264 white paper anex. a!\n",
        static_cast<int>(level));
    return IQZ264D_ERR_BITSTREAM;
  }
  // The id is checked for range and then dropped; reading it is needed to reach the next field.
  const uint32_t id = qz264d::ue_v(br);
  if (id > 31) {
    log(kParserUser, 0, "DecodeSPS : sps_id %d ,exceeds 31!\n", static_cast<int>(id));
    return IQZ264D_ERR_BITSTREAM;
  }
  // Written only after the checks of this stage have passed. Later stages do the same with their
  // own fields, so a parse that fails further on leaves the earlier results in the structure.
  info->iProfileIdc = static_cast<int32_t>(*profile);
  info->iLevelIdc = static_cast<int32_t>(level);
  return IQZ264D_OK;
}

// The profiles whose SPS carries chroma_format_idc, the bit depths and the
// scaling matrices (the High profiles and those built on them, and the
// High 4:4:4 profile of earlier editions, 144).
bool HasChromaFormat(uint32_t profile) {
  // For a profile outside this list, such as 66 or 77, the chroma stage must be skipped, because
  // its fields are absent and reading them would shift everything after them.
  static const uint8_t kProfiles[] = {100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135, 144};
  for (uint8_t p : kProfiles) {
    if (p == profile) {
      return true;
    }
  }
  return false;
}

// chroma_format_idc to seq_scaling_matrix_present_flag and the lists;
// *chroma_array_type receives ChromaArrayType (0 with separate colour
// planes).
uint32_t ParseChromaAndScaling(BitReader* br, QZ264D_StreamInfo* info, QZ264D_LogFxn log,
                               uint32_t* chroma_array_type) {
  uint32_t v = 0;
  // The raw value is kept beside *chroma_array_type because the two can differ: format 3 with
  // separate planes reports type 0 but still carries twelve scaling lists.
  const uint32_t chroma = qz264d::ue_v(br);
  *chroma_array_type = chroma;
  // The separate-planes flag exists only for format 3, so it may be read only in that case.
  if (chroma == 3) {
    if (!Read(br, 1, &v, log, "DecodeSPS : residual_color_transform_flag can't be decoded!\n")) {
      return IQZ264D_ERR_BITSTREAM;
    }
    *chroma_array_type = v != 0 ? 0 : 3;
  }
  // These two values are the luma and chroma bit depths; they are consumed and not checked.
  qz264d::ue_v(br);
  qz264d::ue_v(br);
  uint32_t matrix = 0;
  if (!Read(br, 1, &v, log, "DecodeSPS : qpprime_y_zero_transform_bypass_flag can't be decoded!\n") ||
      !Read(br, 1, &matrix, log, "DecodeSPS : seq_scaling_matrix_present_flag can't be decoded!\n")) {
    return IQZ264D_ERR_BITSTREAM;
  }
  info->iScalingMatrixPresent = static_cast<int32_t>(matrix);
  if (matrix != 0) {
    // Six lists of 16, then two of 64 (six with 4:4:4 chroma).
    const int32_t lists = chroma != 3 ? 8 : 12;
    // Each list is preceded by its own presence bit. A 0 bit means no list data follows, so
    // SkipScalingList may run only after a 1.
    for (int32_t i = 0; i < lists; ++i) {
      if (qz264d::bs_get_bits(br, 1) != 0) {
        SkipScalingList(br, i < 6 ? 16 : 64);
      }
    }
  }
  return IQZ264D_OK;
}

// log2_max_frame_num_minus4 and the picture order count syntax.
uint32_t ParseFrameNumAndPoc(BitReader* br, QZ264D_StreamInfo* info, QZ264D_LogFxn log) {
  // The limit of 12 bounds the width of frame_num to 16 bits. The value is stored without adding
  // 4, which is the form IQZ264D_DecodeSliceHeader expects as its argument.
  const uint32_t log2_frame = qz264d::ue_v(br);
  if (log2_frame > 12) {
    log(kParserUser, 0, "DecodeSPS : log2_max_frame_num_minus4 is %d,exceeds 12!\n",
        static_cast<int>(log2_frame));
    return IQZ264D_ERR_BITSTREAM;
  }
  info->iLog2MaxFrameNumMinus4 = static_cast<int32_t>(log2_frame);
  const uint32_t poc_type = qz264d::ue_v(br);
  // Type 0 carries one more value, type 1 carries a flag and a set of offsets, and for other types
  // nothing more is read here.
  if (poc_type == 0) {
    const uint32_t lsb = qz264d::ue_v(br);
    if (lsb > 12) {
      log(kParserUser, 0, "DecodeSPS : log2_max_pic_order_cnt_lsb_minus4 is %d,exceeds 12!\n",
          static_cast<int>(lsb));
      return IQZ264D_ERR_BITSTREAM;
    }
    return IQZ264D_OK;
  }
  if (poc_type != 1) {
    return IQZ264D_OK;
  }
  // The flag and the offsets of type 1 are decoded only to move the reader forward; none of them
  // reaches the caller.
  uint32_t v = 0;
  int32_t offset = 0;
  if (!Read(br, 1, &v, log, "DecodeSPS : delta_pic_order_always_zero_flag can't be decoded!\n")) {
    return IQZ264D_ERR_BITSTREAM;
  }
  if (qz264d::se_v32bit(br, &offset) != IQZ264D_OK) {
    log(kParserUser, 0, "DecodeSPS : offset_for_non_ref_pic can't be decoded!\n");
    return IQZ264D_ERR_BITSTREAM;
  }
  if (qz264d::se_v32bit(br, &offset) != IQZ264D_OK) {
    log(kParserUser, 0, "DecodeSPS : offset_for_top_to_bottom_field can't be decoded!\n");
    return IQZ264D_ERR_BITSTREAM;
  }
  // Checked before it serves as the loop bound, so at most 255 further offsets are read.
  const uint32_t cycle = qz264d::ue_v(br);
  if (cycle > 255) {
    log(kParserUser, 0, "DecodeSPS : num_ref_frames_in_pic_order_cnt_cycle is %d,exceeds 255!\n",
        static_cast<int>(cycle));
    return IQZ264D_ERR_BITSTREAM;
  }
  for (uint32_t i = 0; i < cycle; ++i) {
    if (qz264d::se_v32bit(br, &offset) != IQZ264D_OK) {
      log(kParserUser, 0, "DecodeSPS : offset_for_ref_frame can't be decoded!\n");
      return IQZ264D_ERR_BITSTREAM;
    }
  }
  return IQZ264D_OK;
}

// From max_num_ref_frames to the cropping window: the reference count, the
// size in macroblocks and the cropped size. Crop offsets count in units of
// the chroma subsampling (times two for field coding); a window that
// leaves no sample sets *bad_crop (the size is then the uncropped one) and
// parsing goes on.
uint32_t ParseFrameSize(BitReader* br, QZ264D_StreamInfo* info, QZ264D_LogFxn log, uint32_t chroma_array_type,
                        bool* bad_crop) {
  uint32_t v = 0;
  const uint32_t refs = qz264d::ue_v(br);
  if (refs > 16) {
    log(kParserUser, 0, "DecodeSPS : num_ref_frames is %d, exceeds 16!\n", static_cast<int>(refs));
    return IQZ264D_ERR_BITSTREAM;
  }
  info->iNumRefFrames = static_cast<int32_t>(refs);
  if (!Read(br, 1, &v, log, "DecodeSPS : gaps_in_frame_num_value_allowed_flag can't be decoded!\n")) {
    return IQZ264D_ERR_BITSTREAM;
  }
  // With both dimensions capped at 32401 units, the size in samples is at most 16 * 32401 =
  // 518416, or 1036832 after the doubling for field coding, so the casts to int32_t below lose
  // nothing.
  const uint32_t w = qz264d::ue_v(br);
  if (w > 32400) {
    log(kParserUser, 0, "DecodeSPS : pic_width_in_mbs_minus1 exceeds the range!\n");
    return IQZ264D_ERR_BITSTREAM;
  }
  const uint32_t h = qz264d::ue_v(br);
  if (h > 32400) {
    log(kParserUser, 0, "DecodeSPS : pic_height_in_map_units_minus1 exceeds the range!\n");
    return IQZ264D_ERR_BITSTREAM;
  }
  // The stream codes both sizes minus one. The height stays in map units even with field coding;
  // only iHeight is doubled.
  info->iPicWidthInMbs = static_cast<int32_t>(w + 1);
  info->iPicHeightInMapUnits = static_cast<int32_t>(h + 1);
  uint32_t frame_mbs_only = 0;
  uint32_t cropping = 0;
  if (!Read(br, 1, &frame_mbs_only, log, "DecodeSPS : frame_mbs_only_flag can't be decoded!\n")) {
    return IQZ264D_ERR_BITSTREAM;
  }
  // The adaptive frame/field bit is present only when frame_mbs_only_flag is 0, so the
  // short-circuit keeps it from being read otherwise.
  if (frame_mbs_only == 0 &&
      !Read(br, 1, &v, log, "DecodeSPS : mb_adaptive_frame_field_flag can't be decoded!\n")) {
    return IQZ264D_ERR_BITSTREAM;
  }
  if (!Read(br, 1, &v, log, "DecodeSPS : direct_8x8_inference_flag can't be decoded!\n") ||
      !Read(br, 1, &cropping, log, "DecodeSPS : frame_cropping_flag can't be decoded!\n")) {
    return IQZ264D_ERR_BITSTREAM;
  }
  // These are 64-bit because each offset is an unchecked 32-bit value: the sum of two, times a
  // unit of 2, could wrap in 32 bits and slip past the comparison with the picture size.
  uint64_t left = 0, right = 0, top = 0, bottom = 0;
  if (cropping != 0) {
    left = qz264d::ue_v(br);
    right = qz264d::ue_v(br);
    top = qz264d::ue_v(br);
    bottom = qz264d::ue_v(br);
  }
  // CropUnitX and CropUnitY (per map unit row) by ChromaArrayType.
  const uint64_t unit_x = chroma_array_type == 1 || chroma_array_type == 2 ? 2 : 1;
  // For 4:2:0 with 120 x 68 macroblocks the full size is 1920 x 1088, and a bottom offset of 4
  // removes 2 * 4 = 8 rows, which gives 1080.
  const uint64_t unit_y = chroma_array_type == 1 ? 2 : 1;
  const uint64_t width = 16ull * (w + 1);
  const uint64_t height = 16ull * (h + 1);
  *bad_crop = unit_x * (left + right) >= width || unit_y * (top + bottom) >= height;
  // Clearing the offsets keeps the unsigned subtractions below from wrapping and leaves the full
  // size in the result. The failure itself is reported by ParseSps after the last field.
  if (*bad_crop) {
    log(kParserUser, 0, "decode_sps : crop offsets exceeds limits!\n");
    left = right = top = bottom = 0;
  }
  info->iWidth = static_cast<int32_t>(width - unit_x * (left + right));
  const int64_t cropped_h = static_cast<int64_t>(height - unit_y * (top + bottom));
  // With field coding the height so far counts rows of one field. For example 34 map units give
  // 544, a bottom offset of 2 leaves 540, and doubling yields 1080.
  info->iHeight = static_cast<int32_t>(frame_mbs_only == 0 ? cropped_h << 1 : cropped_h);
  return IQZ264D_OK;
}

// Runs the stages in stream order on one reader. Each stage begins at the bit where the one before
// it stopped, so a stage is entered only if its predecessor succeeded, and none can be moved or
// left out.
uint32_t ParseSps(BitReader* br, QZ264D_StreamInfo* info, QZ264D_LogFxn log) {
  uint32_t profile = 0;
  uint32_t ret = ParseProfileAndLevel(br, info, log, &profile);
  // The 4:2:0 type applies when the profile carries no chroma fields; ParseFrameSize needs it for
  // the crop units.
  uint32_t chroma_array_type = 1;
  if (ret == IQZ264D_OK && HasChromaFormat(profile)) {
    ret = ParseChromaAndScaling(br, info, log, &chroma_array_type);
  }
  if (ret == IQZ264D_OK) {
    ret = ParseFrameNumAndPoc(br, info, log);
  }
  bool bad_crop = false;
  if (ret == IQZ264D_OK) {
    ret = ParseFrameSize(br, info, log, chroma_array_type, &bad_crop);
  }
  if (ret != IQZ264D_OK) {
    return ret;
  }
  uint32_t v = 0;
  // The bit must be present for the SPS to be accepted, but its value is not used and no VUI
  // content is read.
  if (!Read(br, 1, &v, log, "DecodeSPS : vui_parameters_present_flag can't be decoded!\n")) {
    return IQZ264D_ERR_BITSTREAM;
  }
  // A bad crop window is reported only here, so info already holds the uncropped size when the
  // error is returned.
  return bad_crop ? IQZ264D_ERR_BITSTREAM : IQZ264D_OK;
}

// Reads the PPS fields in stream order and reports the entropy mode, the 8x8 transform flag and
// the scaling matrix flag. The other values are consumed, several with a range check, so that the
// reader stays in step. Both ids are range-checked only and not handed on.
uint32_t ParsePps(BitReader* br, QZ264D_StreamInfo* info, QZ264D_LogFxn log) {
  const uint32_t pps_id = qz264d::ue_v(br);
  if (pps_id > 255) {
    log(kParserUser, 0, "DecodePPS : pps_id is %d, exceeds 255!\n", static_cast<int>(pps_id));
    return IQZ264D_ERR_BITSTREAM;
  }
  const uint32_t sps_id = qz264d::ue_v(br);
  if (sps_id > 31) {
    log(kParserUser, 0, "DecodePPS : sps_id is %d, exceeds 31!\n", static_cast<int>(sps_id));
    return IQZ264D_ERR_BITSTREAM;
  }
  uint32_t v = 0;
  uint32_t cabac = 0;
  if (!Read(br, 1, &cabac, log, "DecodePPS : entropy_coding_mode_flag can't be decoded!\n")) {
    return IQZ264D_ERR_BITSTREAM;
  }
  info->iEntropyCodingModeFlag = static_cast<int32_t>(cabac);
  if (!Read(br, 1, &v, log, "DecodePPS : pic_order_present_flag can't be decoded!\n")) {
    return IQZ264D_ERR_BITSTREAM;
  }
  // This is the number of slice groups minus one, so 0 means a single group and no map syntax at
  // all.
  const uint32_t groups = qz264d::ue_v(br);
  if (groups > 7) {
    log(kParserUser, 0, "DecodePPS : num_slice_groups_minus1 is %d, exceeds 7!\n",
        static_cast<int>(groups));
    return IQZ264D_ERR_BITSTREAM;
  }
  // The map is discarded, but its length depends on its type and must be walked exactly to reach
  // the reference counts. Type 1 matches no branch because it has no further data.
  if (groups > 0) {
    const uint32_t map_type = qz264d::ue_v(br);
    if (map_type == 0) {
      // One run length per group, hence the inclusive bound: groups = 2 reads three values.
      for (uint32_t i = 0; i <= groups; ++i) {
        qz264d::ue_v(br);
      }
    } else if (map_type == 2) {
      // A pair of corner positions for each group but the last one, which takes what is left over,
      // so the bound is exclusive here.
      for (uint32_t i = 0; i < groups; ++i) {
        qz264d::ue_v(br);
        qz264d::ue_v(br);
      }
    } else if (map_type >= 3 && map_type <= 5) {
      if (!Read(br, 1, &v, log, "DecodePPS : slice_group_change_direction_flag can't be decoded!\n")) {
        return IQZ264D_ERR_BITSTREAM;
      }
      qz264d::ue_v(br);
    } else if (map_type == 6) {
      // The count comes from the stream and has no upper limit of its own. The loop ends early
      // through Read, which fails as soon as the data runs out.
      const uint32_t units = qz264d::ue_v(br) + 1;
      uint32_t bits = 0;
      // Finds the smallest width that can number all groups: groups = 4 means five groups, and 1
      // << 3 = 8 is the first power of two that is not below 5, so each id takes 3 bits.
      while ((1u << bits) < groups + 1) {
        ++bits;
      }
      for (uint32_t i = 0; i < units; ++i) {
        if (bits > 0 && !Read(br, bits, &v, log, "DecodePPS : slice_group_id can't be decoded!\n")) {
          return IQZ264D_ERR_BITSTREAM;
        }
      }
    }
  }
  if (qz264d::ue_v(br) > 31) {
    log(kParserUser, 0, "DecodePPS : num_ref_idx_l0_active_minus1 exceeds 31!\n");
    return IQZ264D_ERR_BITSTREAM;
  }
  if (qz264d::ue_v(br) > 31) {
    log(kParserUser, 0, "DecodePPS : num_ref_idx_l1_active_minus1 exceeds 31!\n");
    return IQZ264D_ERR_BITSTREAM;
  }
  if (!Read(br, 1, &v, log, "DecodePPS : weighted_pred_flag can't be decoded!\n") ||
      !Read(br, 2, &v, log, "DecodePPS : weighted_bipred_idc can't be decoded!\n")) {
    return IQZ264D_ERR_BITSTREAM;
  }
  // Both quantiser values are read before either is tested, and they share one range and one
  // message.
  const int32_t qp = qz264d::se_v(br);
  const int32_t qs = qz264d::se_v(br);
  if (qp < -26 || qp > 25 || qs < -26 || qs > 25) {
    log(kParserUser, 0, "DecodePPS : pic_init_qp_minus26 exceeds range!\n");
    return IQZ264D_ERR_BITSTREAM;
  }
  const int32_t offset = qz264d::se_v(br);
  if (offset < -12 || offset > 12) {
    log(kParserUser, 0, "DecodePPS : chroma_qp_index_offset exceeds range!\n");
    return IQZ264D_ERR_BITSTREAM;
  }
  // Three one-bit flags that are not needed here are taken in a single read.
  if (!Read(br, 3, &v, log,
            "DecodePPS : deblocking_filter_control_present_flag or constrained_intra_pred_flag or "
            "redundant_pic_cnt_present_flag can't be decoded!\n")) {
    return IQZ264D_ERR_BITSTREAM;
  }
  // The fields after this point are optional. A PPS that ends here has no 8x8 transform, so the
  // flag is set to 0 explicitly and not left at whatever the caller's structure held.
  if (qz264d::more_rbsp_data(br) == 0) {
    info->iTransform8x8ModeFlag = 0;
    return IQZ264D_OK;
  }
  uint32_t t8 = 0;
  uint32_t matrix = 0;
  if (!Read(br, 1, &t8, log, "DecodePPS : transform_8x8_mode_flag can't be decoded!\n")) {
    return IQZ264D_ERR_BITSTREAM;
  }
  info->iTransform8x8ModeFlag = static_cast<int32_t>(t8);
  if (!Read(br, 1, &matrix, log, "DecodePPS : pic_scaling_matrix_present_flag can't be decoded!\n")) {
    return IQZ264D_ERR_BITSTREAM;
  }
  // ORed and not assigned, so a matrix announced by the SPS stays reported when the PPS has none.
  // This relies on the SPS being parsed first. The lists themselves are not read.
  info->iScalingMatrixPresent |= static_cast<int32_t>(matrix);
  return IQZ264D_OK;
}

}  // namespace

extern "C" {

// Checks the arguments, then parses the SPS completely before it looks at the start code and type
// of the PPS. A bad PPS therefore returns an error with the SPS fields already filled in. One
// buffer and one reader serve both units in turn.
QZ264_ErrorCode IQZ264D_DecodeSpsPps(const uint8_t* pSps, int32_t iSpsLen, const uint8_t* pPps,
                                     int32_t iPpsLen, QZ264D_StreamInfo* pstInfo,
                                     QZ264D_LogFxn LogFxn) {
  if (pSps == nullptr || pPps == nullptr || pstInfo == nullptr || LogFxn == nullptr) {
    return IQZ264D_ERR_NULL_ARG;
  }
  if (iSpsLen <= kMinParamSetLen) {
    LogFxn(kParserUser, 0, "IQZ264D_DecodeSpsPps : sps_len is %d, should be larger than 6!\n",
           iSpsLen);
    return IQZ264D_ERR_SPS;
  }
  if (iPpsLen <= kMinParamSetLen) {
    LogFxn(kParserUser, 0, "IQZ264D_DecodeSpsPps : pps_len is %d, should be larger than 6!\n",
           iPpsLen);
    return IQZ264D_ERR_PPS;
  }
  const int32_t sps_sc = StartCodeLength(pSps, iSpsLen);
  if (sps_sc == 0) {
    LogFxn(kParserUser, 0, "IQZ264D_DecodeSpsPps : The start code of the sps nal is wrong!\n");
    return IQZ264D_ERR_BITSTREAM;
  }
  // The low five bits of the header byte hold the unit type: 0x67 & 0x1F is 7, an SPS, and 0x68 &
  // 0x1F is 8, a PPS.
  if ((pSps[sps_sc] & 0x1F) != 7) {
    LogFxn(kParserUser, 0, "IQZ264D_DecodeSpsPps : The nal type is not sps!\n");
    return IQZ264D_ERR_SPS;
  }
  uint8_t buf[kParamSetCopy + qz264d::kRbspPadding];
  BitReader br;
  const int32_t sps_len = iSpsLen < kSpsCopyLimit ? iSpsLen : kSpsCopyLimit;
  StartReader(buf, kParamSetCopy, pSps + sps_sc, sps_len - sps_sc, &br);
  uint32_t ret = ParseSps(&br, pstInfo, LogFxn);
  if (ret != IQZ264D_OK) {
    return ret;
  }
  const int32_t pps_sc = StartCodeLength(pPps, iPpsLen);
  if (pps_sc == 0) {
    LogFxn(kParserUser, 0, "IQZ264D_DecodeSpsPps : The start code of the pps nal is wrong!\n");
    return IQZ264D_ERR_BITSTREAM;
  }
  if ((pPps[pps_sc] & 0x1F) != 8) {
    LogFxn(kParserUser, 0, "IQZ264D_DecodeSpsPps : The nal type is not pps!\n");
    return IQZ264D_ERR_PPS;
  }
  // Overwrites the SPS bytes in `buf` and restarts the reader, which is fine because ParseSps has
  // copied all it reports into pstInfo.
  StartReader(buf, kParamSetCopy, pPps + pps_sc, iPpsLen - pps_sc, &br);
  return ParsePps(&br, pstInfo, LogFxn);
}

// Reads just the leading fields of a slice header. The caller supplies the frame number width from
// the SPS, since the slice does not carry it and this function keeps nothing from earlier calls.
QZ264_ErrorCode IQZ264D_DecodeSliceHeader(const uint8_t* pSlice, int32_t iLen,
                                          int32_t iLog2MaxFrameNumMinus4,
                                          QZ264D_SliceInfo* pstInfo, QZ264D_LogFxn LogFxn) {
  if (pSlice == nullptr || pstInfo == nullptr || LogFxn == nullptr) {
    return IQZ264D_ERR_NULL_ARG;
  }
  if (iLen <= kMinSliceLen) {
    LogFxn(kParserUser, 0, "IQZ264D_DecodeSliceHeader : nal_len is %d, should be larger than 4!\n",
           iLen);
    return IQZ264D_ERR_SLICE_INFO;
  }
  // Bounds the frame_num read further down to between 4 and 16 bits.
  if (iLog2MaxFrameNumMinus4 < 0 || iLog2MaxFrameNumMinus4 > 12) {
    LogFxn(kParserUser, 0, "IQZ264D_DecodeSliceHeader : log2_max_frame_num_minus4 is wrong!\n");
    return IQZ264D_ERR_SLICE_INFO;
  }
  const int32_t sc = StartCodeLength(pSlice, iLen);
  if (sc == 0) {
    LogFxn(kParserUser, 0, "IQZ264D_DecodeSliceHeader : The start code of the slice nal is wrong!\n");
    return IQZ264D_ERR_BITSTREAM;
  }
  // The cap covers the start code too, so the payload given to StartReader is at most 32 minus sc
  // bytes.
  const int32_t copy = iLen < kSliceCopy ? iLen : kSliceCopy;
  // Type 1 is a slice of a non-IDR picture and type 5 a slice of an IDR picture; 0x65 & 0x1F gives
  // 5. Data-partitioned slices, types 2 to 4, are refused.
  const int32_t type = pSlice[sc] & 0x1F;
  if (type != 1 && type != 5) {
    LogFxn(kParserUser, 0, "QZ264D_DecodeSliceNal : The nal type isn't slice nale!\n");
    return IQZ264D_ERR_SLICE_INFO;
  }
  uint8_t buf[kSliceCopy + qz264d::kRbspPadding];
  BitReader br;
  StartReader(buf, kSliceCopy, pSlice + sc, copy - sc, &br);
  // Stored at once, so it is already set if one of the later checks fails.
  pstInfo->uiFirstMbInSlice = qz264d::ue_v(&br);
  uint32_t slice_type = qz264d::ue_v(&br);
  if (slice_type > 4 && slice_type <= 9) {
    slice_type -= 5;
  }
  if (slice_type != 0 && slice_type != 2) {
    LogFxn(kParserUser, 0, "DecodeSliceHeader : slice type should be I or P slice!\n");
    return IQZ264D_ERR_BITSTREAM;
  }
  const uint32_t pps_id = qz264d::ue_v(&br);
  if (pps_id > 255) {
    LogFxn(kParserUser, 0, "DecodeSliceHeader : pps_id is %d ,exceeds 255!\n",
           static_cast<int>(pps_id));
    return IQZ264D_ERR_BITSTREAM;
  }
  uint32_t frame_num = 0;
  // The width is the SPS value plus 4: an argument of 0 reads 4 bits, so frame_num then runs from
  // 0 to 15.
  if (qz264d::bs_read_n_bits(&br, static_cast<uint32_t>(iLog2MaxFrameNumMinus4 + 4), &frame_num) !=
      IQZ264D_OK) {
    LogFxn(kParserUser, 0, "DecodeSliceHeader : frame_num can't be decoded!\n");
    return IQZ264D_ERR_BITSTREAM;
  }
  pstInfo->uiFrameNum = frame_num;
  return IQZ264D_OK;
}

}  // extern "C"
