// Sequence parameter set (H.265 7.3.2.2) with its conformance window, VUI
// (E.2.1), scaling lists (7.3.4) and range and screen-content extensions.
// The decoder accepts 8-bit 4:2:0 sequences only, refuses screen-content
// streams unless created with bSccEnable, and does not parse the 3D
// extension.
//
// A new SPS is parsed into a scratch record and only then replaces the
// stored record of its id, so that a picture that uses the stored record
// never sees it change under it.
#include <algorithm>
#include <cstddef>

#include "codecs/h265_decoder/qz265d_constants.h"
#include "codecs/h265_decoder/qz265d_dec_obj.h"
#include "support/securec/securec.h"

namespace {

// Exclusive bound: the ids 0 to 15 pass, and DecodeSPS then also holds the id below iMaxSPSNum
// before it indexes the store.
constexpr uint32_t kMaxSpsId = 16;
// Compared with the raw minus1 value, so the largest buffer size stored is 18, the same number
// DecodeSPS presets for every sub-layer.
constexpr uint32_t kMaxDecPicBufferingMinus1 = 17;
// At most 12 + 4 = 16 bits of POC LSB, which is why the long-term LSBs of the SPS fit the uint16_t
// cast in DecodeSpsReferenceSets.
constexpr uint32_t kMaxLog2PocLsbMinus4 = 12;
constexpr uint32_t kMinCtbLog2 = 4;
constexpr uint32_t kMaxCtbLog2 = 6;
constexpr uint32_t kMaxStRpsSets = 64;
constexpr uint32_t kMaxPaletteSize = 64;
constexpr uint32_t kMaxPalettePredictor = 128;
// With the time scale below this gives 60000 / 1001, about 59.94 ticks per second, when the stream
// sends no timing of its own.
constexpr uint32_t kDefaultUnitsInTick = 1001;
constexpr uint32_t kDefaultTimeScale = 60000;

// Fills in the values that hold when the stream carries no VUI. It runs before
// vui_parameters_present_flag is read, and it needs profile_tier_level to be in the record
// already, because one default depends on the source flags there.
void SetVuiDefaults(QZ265D_SPS* sps) {
  QZ265D_Vui* vui = &sps->vui;
  // In H.265, 5 stands for an unspecified video format, and the 2 in the three colour fields below
  // stands for unspecified as well.
  vui->video_format = 5;
  vui->video_full_range_flag = 0;
  vui->colour_primaries = 2;
  vui->transfer_characteristics = 2;
  vui->matrix_coeffs = 2;
  vui->chroma_sample_loc_type_top_field = 0;
  vui->chroma_sample_loc_type_bottom_field = 0;
  // Becomes 1 only if the profile marks the source as both progressive and interlaced. In the
  // multilayer form no profile is copied into the record, both flags are 0 and so is this default.
  vui->frame_field_info_present_flag =
      (sps->profile_tier_level.general_progressive_source_flag != 0 &&
       sps->profile_tier_level.general_interlaced_source_flag != 0)
          ? 1
          : 0;
  vui->bitstream_restriction_flag = 0;
  // From here to the motion vector lengths these are the values H.265 infers when
  // bitstream_restriction_flag is 0. They are not zero, so the cleared record alone would not
  // supply them.
  vui->motion_vectors_over_pic_boundaries_flag = 1;
  vui->min_spatial_segmentation_idc = 0;
  vui->max_bytes_per_pic_denom = 2;
  vui->max_bits_per_min_cu_denom = 1;
  vui->log2_max_mv_length_horizontal = 15;
  vui->log2_max_mv_length_vertical = 15;
  vui->vui_num_units_in_tick = kDefaultUnitsInTick;
  vui->vui_time_scale = kDefaultTimeScale;
}

// sps_max_sub_layers_minus1 (or its multilayer form), the nesting flag and
// profile_tier_level. Answers 0 or the SPS error; sets *multiLayerExt.
uint32_t DecodeSpsSubLayers(QZ265D_DecObj* dec, QZ265D_BitReader* br, const QZ265D_VPS* vps,
                            QZ265D_SPS* sps, QZ265D_ProfileTierLevel* ptl, bool* multiLayerExt) {
  // The same three bits mean different things by layer: in the base layer 7 is an illegal count,
  // in a higher layer it announces the multilayer form of the SPS.
  const uint32_t value = ReadBits(br, 3);
  *multiLayerExt = false;
  const char* nestingText =
      "IQZ265D_Decode : when sps_max_sub_layers_minus1 is equal to 0 or vps_temporal_id_nesting_flag is "
      "equal to 1,The value of sps_temporal_id_nesting_flag should be equal to 1, but now it is %d!\n";
  if (dec->nalHeader.nuh_layer_id == 0) {
    if (value == 7) {
      QZ265D_LOG(dec, kQz265dLogError,
                 "IQZ265D_Decode : The value of sps_max_sub_layers_minus1 is %d, should be less than 7 !\n", 7);
      return QZ265D_ERR_SPS;
    }
    sps->sps_max_sub_layers_minus1 = value;
    const uint32_t nesting = ReadBit(br);
    // A wrong nesting flag is only logged and parsing goes on. The flag must be 1 when there is a
    // single sub-layer (value 0) or when the VPS already promises nesting.
    if ((value == 0 || vps->vps_temporal_id_nesting_flag == 1) && nesting != 1) {
      QZ265D_LOG(dec, kQz265dLogWarning, nestingText, static_cast<int32_t>(nesting));
    }
    (void)DecodeProfileTierLevel(dec, br, ptl, value, 1);
    // The profile went into the caller's local record, not into sps; DecodeSPS copies it over once
    // the SPS id has been accepted.
    return QZ265D_OK;
  }
  // For layers above the base the record is set to one sub-layer, so loops over the sub-layers run
  // for index 0 only.
  sps->sps_max_sub_layers_minus1 = 0;
  // In the multilayer form neither the nesting flag nor profile_tier_level is in the stream, so
  // the function has to leave before reading them or the id that follows would be read from the
  // wrong bit.
  if (value == 7) {
    *multiLayerExt = true;
    return QZ265D_OK;
  }
  const uint32_t nesting = ReadBit(br);
  if (nesting != 1) {
    QZ265D_LOG(dec, kQz265dLogWarning, nestingText, static_cast<int32_t>(nesting));
  }
  (void)DecodeProfileTierLevel(dec, br, ptl, 0, 1);
  return QZ265D_OK;
}

// Reads chroma format, size, conformance window and bit depths, in stream order. The size must be
// accepted before the window, because the window check measures the offsets against it. Later
// steps rely on the size and depths set here.
uint32_t DecodeSpsPictureFormat(QZ265D_DecObj* dec, QZ265D_BitReader* br, QZ265D_SPS* sps) {
  sps->chroma_format_idc = ReadUe(br);
  // Only 1, which is 4:2:0, passes. The separate colour plane flag exists in the syntax only for
  // format 3, so there is no need to read it here.
  if (sps->chroma_format_idc != 1) {
    QZ265D_LOG(dec, kQz265dLogError,
               "IQZ265D_Decode : The value of chroma_format_idc is %d, should be equal to 1!\n",
               static_cast<int32_t>(sps->chroma_format_idc));
    return QZ265D_ERR_SPS;
  }
  // With screen-content coding the planes keep their created orientation;
  // otherwise a stream may arrive turned by 90 degrees.
  const uint32_t widthLimit = static_cast<uint32_t>(dec->bSccEnable != 0 ? dec->iRealWidth : dec->maxPicWidth);
  const uint32_t heightLimit =
      static_cast<uint32_t>(dec->bSccEnable != 0 ? dec->iRealHeight : dec->maxPicHeight);
  sps->pic_width_in_luma_samples = ReadUe(br);
  // The upper limit comes from the created decoder, so a stream cannot announce a picture larger
  // than it was set up for. Zero is refused here, which keeps the CTB counts computed later at 1
  // or more.
  if (sps->pic_width_in_luma_samples == 0 || sps->pic_width_in_luma_samples > widthLimit) {
    QZ265D_LOG(dec, kQz265dLogError,
               "IQZ265D_Decode : The value of pic_width_in_luma_samples is %d, should be within(0-%d]!\n",
               static_cast<int32_t>(sps->pic_width_in_luma_samples), static_cast<int32_t>(widthLimit));
    return QZ265D_ERR_SPS;
  }
  sps->pic_height_in_luma_samples = ReadUe(br);
  if (sps->pic_height_in_luma_samples == 0 || sps->pic_height_in_luma_samples > heightLimit) {
    QZ265D_LOG(dec, kQz265dLogError,
               "IQZ265D_Decode : The value of pic_height_in_luma_samples is %d, should be within(0-%d]!\n",
               static_cast<int32_t>(sps->pic_height_in_luma_samples), static_cast<int32_t>(heightLimit));
    return QZ265D_ERR_SPS;
  }
  const uint32_t window = DecodeConformanceWindow(dec, sps, br);
  if (window != QZ265D_OK) {
    return window;
  }
  const uint32_t lumaMinus8 = ReadUe(br);
  const uint32_t chromaMinus8 = ReadUe(br);
  // The addition may wrap for a huge code, but only a coded value of 0 yields exactly 8, so the
  // comparisons below cannot be passed by a wrapped sum.
  sps->BitDepthY = lumaMinus8 + 8;
  sps->BitDepthC = chromaMinus8 + 8;
  if (sps->BitDepthY != 8) {
    QZ265D_LOG(dec, kQz265dLogError, "IQZ265D_Decode : The value of bit_depth_luma is %d, should be equal to 8!\n",
               static_cast<int32_t>(sps->BitDepthY));
    return QZ265D_ERR_SPS;
  }
  if (sps->BitDepthC != 8) {
    QZ265D_LOG(dec, kQz265dLogError,
               "IQZ265D_Decode : The value of bit_depth_chroma is %d, should be equal to 8!\n",
               static_cast<int32_t>(sps->BitDepthC));
    return QZ265D_ERR_SPS;
  }
  // Shift from luma to plane size for each component: luma is kept and both chroma planes are
  // halved in each direction, so 1920x1080 luma goes with 960x540 chroma.
  sps->SubWidthShift[0] = 0;
  sps->SubWidthShift[1] = 1;
  sps->SubWidthShift[2] = 1;
  sps->SubHeightShift[0] = 0;
  sps->SubHeightShift[1] = 1;
  sps->SubHeightShift[2] = 1;
  return QZ265D_OK;
}

// Reads buffer size, reorder depth and latency for the sub-layers and holds each against the VPS
// limit of the same sub-layer and, for size and reorder depth, against the sub-layer below. The
// sub-layer count must already be in the record.
uint32_t DecodeSpsOrdering(QZ265D_DecObj* dec, QZ265D_BitReader* br, const QZ265D_VPS* vps,
                           QZ265D_SPS* sps) {
  sps->sps_sub_layer_ordering_info_present_flag = ReadBit(br);
  const uint32_t maxSub = sps->sps_max_sub_layers_minus1;
  // Entries are compared with the one below only when each was read: with
  // the flag 0 the lower entries are copies of the top one.
  const uint32_t first = sps->sps_sub_layer_ordering_info_present_flag != 0 ? 0 : maxSub;
  for (uint32_t i = first; i <= maxSub; ++i) {
    const int32_t index = static_cast<int32_t>(i);
    const uint32_t dpbMinus1 = ReadUe(br);
    const uint32_t dpb = dpbMinus1 + 1;
    // Tests the raw value, not the sum: for the largest 32-bit value dpb has wrapped to 0 and
    // would look small. After this line dpb lies in 1 to 18.
    if (dpbMinus1 > kMaxDecPicBufferingMinus1) {
      QZ265D_LOG(dec, kQz265dLogError,
                 "IQZ265D_Decode : The value of pstSPS->temporal_layer[%d].sps_max_dec_pic_buffering is %d, "
                 "should be less than %d!\n",
                 index, static_cast<int32_t>(dpb), 19);
      return QZ265D_ERR_SPS;
    }
    if (dpb > vps->vps_max_dec_pic_buffering[i]) {
      QZ265D_LOG(dec, kQz265dLogError,
                 "IQZ265D_Decode : The value of pstSPS->temporal_layer[%d].sps_max_dec_pic_buffering is %d, "
                 "should not be bigger than vps_max_dec_pic_buffering!\n",
                 index, static_cast<int32_t>(dpb));
      return QZ265D_ERR_SPS;
    }
    // Size may stay equal or grow from one sub-layer to the next, never shrink. The entry at i - 1
    // was written at the end of the previous pass, so it is valid to compare with.
    if (i > first && dpb < sps->temporal_layer[i - 1].sps_max_dec_pic_buffering) {
      QZ265D_LOG(dec, kQz265dLogError,
                 "IQZ265D_Decode : The value of pstSPS->temporal_layer[%d].sps_max_dec_pic_buffering should "
                 "not be less than The value of pstSPS->temporal_layer[%d].sps_max_dec_pic_buffering!\n",
                 index, index - 1);
      return QZ265D_ERR_SPS;
    }
    const uint32_t reorder = ReadUe(br);
    // dpb is at least 1, so the subtraction cannot wrap. A buffer of 5 pictures allows a reorder
    // depth of up to 4, and a buffer of 1 allows none.
    if (reorder > dpb - 1) {
      QZ265D_LOG(dec, kQz265dLogError,
                 "IQZ265D_Decode : The value of pstSPS->temporal_layer[%d].sps_max_num_reorder_pics is %d, "
                 "should be less than 17!\n",
                 index, static_cast<int32_t>(reorder));
      return QZ265D_ERR_SPS;
    }
    if (reorder > vps->vps_max_num_reorder_pics[i]) {
      QZ265D_LOG(dec, kQz265dLogError,
                 "IQZ265D_Decode : The value of pstSPS->temporal_layer[%d].sps_max_num_reorder_pics is %d, "
                 "should not be bigger than vps_max_num_reorder_pics!\n",
                 index, static_cast<int32_t>(reorder));
      return QZ265D_ERR_SPS;
    }
    if (i > first && reorder < sps->temporal_layer[i - 1].sps_max_num_reorder_pics) {
      QZ265D_LOG(dec, kQz265dLogError,
                 "IQZ265D_Decode : The value of pstSPS->temporal_layer[%d].sps_max_num_reorder_pics is %d "
                 "should not be less than The value of pstSPS->temporal_layer[%d].sps_max_num_reorder_pics!\n",
                 index, static_cast<int32_t>(reorder), index - 1);
      return QZ265D_ERR_SPS;
    }
    const uint32_t latency = ReadUe(br);
    // ReadUe answers this value when it could not deliver a code, so it must not be taken for a
    // latency.
    if (latency == kQz265dUeExhausted) {
      QZ265D_LOG(dec, kQz265dLogError,
                 "IQZ265D_Decode : The value of sps_max_latency_increase_plus1 is %lld, out of the range of "
                 "0~2^32-2!\n",
                 static_cast<long long>(-1));
      return QZ265D_ERR_SPS;
    }
    // With a VPS limit the value must lie in 1 to that limit: value - 1,
    // taken unsigned, below it.
    const uint32_t vpsLatency = vps->vps_max_latency_increase_plus1[i];
    // With a VPS limit of 4 the values 1 to 4 pass, since 0 to 3 are below 4. The value 5 gives 4
    // and is refused, and 0 gives -1, which becomes a huge unsigned number and is refused too. A
    // VPS value of 0 means no limit, and then any latency that was read passes.
    if (vpsLatency != 0 && !(static_cast<uint64_t>(static_cast<int64_t>(latency) - 1) < vpsLatency)) {
      QZ265D_LOG(dec, kQz265dLogError,
                 "IQZ265D_Decode : The value of sps_max_latency_increase_plus1 is %lld, it should not be equal "
                 "to 0!\n",
                 static_cast<long long>(latency));
      return QZ265D_ERR_SPS;
    }
    // With the flag 1 this writes entry i alone. With the flag 0 the loop runs once, for the top
    // sub-layer, and fills everything below it: for a top index of 2 the one set read goes to
    // entries 0, 1 and 2.
    const uint32_t low = sps->sps_sub_layer_ordering_info_present_flag != 0 ? i : 0;
    for (uint32_t k = low; k <= i; ++k) {
      sps->temporal_layer[k].sps_max_dec_pic_buffering = dpb;
      sps->temporal_layer[k].sps_max_num_reorder_pics = reorder;
      sps->temporal_layer[k].sps_max_latency_increase_plus1 = latency;
    }
  }
  return QZ265D_OK;
}

// Derives the block size hierarchy step by step: smallest coding block, smallest transform, CTB,
// picture size in CTBs, largest transform. Each size is checked before the next is built on it, so
// the order matters beyond the order of the bits. The PCM step relies on the sizes left here.
uint32_t DecodeSpsBlockSizes(QZ265D_DecObj* dec, QZ265D_BitReader* br, QZ265D_SPS* sps,
                             bool multiLayerExt) {
  const uint32_t minCbMinus3 = ReadUe(br);
  if (!multiLayerExt) {
    // Must come before the shift that builds the mask: it limits the exponent to 6, while an
    // unchecked code could ask for a shift of 32 or more.
    if (minCbMinus3 >= 4) {
      QZ265D_LOG(dec, kQz265dLogError,
                 "IQZ265D_Decode : The value of log2_min_coding_block_size is %d, should be in the range of "
                 "3~6!\n",
                 static_cast<int32_t>(minCbMinus3 + 3));
      return QZ265D_ERR_SPS;
    }
  } else if (minCbMinus3 >= 4) {
    return QZ265D_ERR_SPS;
  }
  sps->MinCbLog2SizeY = minCbMinus3 + 3;
  // A mask works because the block size is a power of two. A height of 1080 passes with 8x8 blocks
  // (1080 & 7 is 0) but not with 16x16 blocks (1080 & 15 is 8); such a stream codes 1088 rows and
  // crops them with the conformance window.
  const uint32_t minCbMask = (1u << sps->MinCbLog2SizeY) - 1;
  if (!multiLayerExt) {
    if (sps->pic_width_in_luma_samples == 0 || (sps->pic_width_in_luma_samples & minCbMask) != 0) {
      QZ265D_LOG(dec, kQz265dLogError,
                 "IQZ265D_Decode : The value of pic_width_in_luma_samples is %d, should be bigger than 0 and "
                 "shall be an integer multiple of MinCbSizeY!\n",
                 static_cast<int32_t>(sps->pic_width_in_luma_samples));
      return QZ265D_ERR_SPS;
    }
    if (sps->pic_height_in_luma_samples == 0 || (sps->pic_height_in_luma_samples & minCbMask) != 0) {
      QZ265D_LOG(dec, kQz265dLogError,
                 "IQZ265D_Decode : The value of pic_height_in_luma_samples is %d, should be bigger than 0 and "
                 "shall be an integer multiple of MinCbSizeY!\n",
                 static_cast<int32_t>(sps->pic_height_in_luma_samples));
      return QZ265D_ERR_SPS;
    }
  }
  // Stored without a check of its own; it is bounded through the sum ctbLog2 below.
  sps->log2_diff_max_min_luma_coding_block_size = ReadUe(br);
  const uint32_t minTbMinus2 = ReadUe(br);
  if (minTbMinus2 >= 4) {
    QZ265D_LOG(dec, kQz265dLogError,
               "IQZ265D_Decode : The value of log2_min_transform_block_size is %d, it should be in the range of "
               "2~5!\n",
               static_cast<int32_t>(minTbMinus2 + 2));
    return QZ265D_ERR_SPS;
  }
  sps->Log2MinTrafoSize = minTbMinus2 + 2;
  // Strictly smaller, as H.265 demands: even the smallest coding block can be split into four
  // transform blocks.
  if (sps->Log2MinTrafoSize >= sps->MinCbLog2SizeY) {
    QZ265D_LOG(dec, kQz265dLogError,
               "IQZ265D_Decode : the value of log2_min_transform_block_size should less than "
               "log2_min_coding_block_size!\n");
    return QZ265D_ERR_SPS;
  }
  // Summed in 64 bits so that a huge difference cannot wrap back into the accepted range: 3 +
  // 0xFFFFFFFF would be 2 in 32 bits.
  const uint64_t ctbLog2 = static_cast<uint64_t>(sps->MinCbLog2SizeY) + sps->log2_diff_max_min_luma_coding_block_size;
  if (ctbLog2 > kMaxCtbLog2) {
    // The sum is clamped for the message only, so that the %d argument does not turn negative.
    QZ265D_LOG(dec, kQz265dLogError, "IQZ265D_Decode : The value of log2_ctb_size is %d, it should be less than 7!\n",
               static_cast<int32_t>(std::min<uint64_t>(ctbLog2, 0x7FFFFFFF)));
    return QZ265D_ERR_SPS;
  }
  // The tile maps and scan tables are sized for CTBs of at least 16x16, the
  // smallest size H.265 allows.
  if (ctbLog2 < kMinCtbLog2) {
    QZ265D_LOG(dec, kQz265dLogError,
               "IQZ265D_Decode : The value of log2_ctb_size is %d, it should be in the range of 4~6!\n",
               static_cast<int32_t>(ctbLog2));
    return QZ265D_ERR_SPS;
  }
  sps->CtbLog2SizeY = static_cast<uint32_t>(ctbLog2);
  const uint32_t ctbSize = 1u << sps->CtbLog2SizeY;
  // Rounds up, so a partly covered CTB at the right or bottom edge counts. With 64x64 CTBs a
  // height of 1080 gives (1080 + 63) >> 6 = 17 rows, and a width of 1920 gives exactly 30 columns.
  sps->PicWidthInCtbsY = (sps->pic_width_in_luma_samples + ctbSize - 1) >> sps->CtbLog2SizeY;
  sps->PicHeightInCtbsY = (sps->pic_height_in_luma_samples + ctbSize - 1) >> sps->CtbLog2SizeY;
  // DecodeSpsPictureFormat has already refused a zero width, so this catches the multilayer form:
  // there no size was read, the cleared record still holds 0, and (0 + ctbSize - 1) >>
  // CtbLog2SizeY is 0.
  if (sps->PicWidthInCtbsY == 0) {
    QZ265D_LOG(dec, kQz265dLogError,
               "IQZ265D_Decode : The value of pic_width_in_ctbs is %d, should be bigger than 0 !\n", 0);
    return QZ265D_ERR_SPS;
  }
  if (sps->PicHeightInCtbsY == 0) {
    QZ265D_LOG(dec, kQz265dLogError, "IQZ265D_Decode : The value of pic_height_in_ctbs is %d\n", 0);
    return QZ265D_ERR_SPS;
  }
  // The same as 6 * (BitDepthY - 8), which is 0 for the 8-bit sequences that get this far.
  sps->QpBdOffsetY = 6 * static_cast<int32_t>(sps->BitDepthY) - 48;
  sps->QpBdOffsetC = 6 * static_cast<int32_t>(sps->BitDepthC) - 48;

  sps->log2_diff_max_min_luma_transform_block_size = ReadUe(br);
  const uint64_t maxTb = static_cast<uint64_t>(sps->Log2MinTrafoSize) + sps->log2_diff_max_min_luma_transform_block_size;
  // Transforms reach 32x32 at most and may not exceed the CTB. A smallest size of 2 with a
  // difference of 3 gives 5, which fits a 64x64 CTB but is refused for a 16x16 CTB, where the
  // limit is 4. The 64-bit sum again keeps a huge difference from wrapping.
  if (maxTb > std::min<uint32_t>(sps->CtbLog2SizeY, 5)) {
    QZ265D_LOG(dec, kQz265dLogError, "IQZ265D_Decode : the value of iLog2MaxTrafoSize is error!\n");
    return QZ265D_ERR_SPS;
  }
  sps->MaxTbLog2SizeY = static_cast<uint32_t>(maxTb);
  sps->max_transform_hierarchy_depth_inter = ReadUe(br);
  // The accepted maximum of 4 is the widest gap possible between a 64x64 CTB (6) and a 4x4
  // transform (2).
  if (sps->max_transform_hierarchy_depth_inter >= 5) {
    QZ265D_LOG(dec, kQz265dLogError,
               "IQZ265D_Decode : the value of max_transform_hierarchy_depth_inter is %d,it should be less than 5 !\n",
               static_cast<int32_t>(sps->max_transform_hierarchy_depth_inter));
    return QZ265D_ERR_SPS;
  }
  sps->max_transform_hierarchy_depth_intra = ReadUe(br);
  if (sps->max_transform_hierarchy_depth_intra >= 5) {
    QZ265D_LOG(dec, kQz265dLogError,
               "IQZ265D_Decode : the value of max_transform_hierarchy_depth_intra is %d,it should be less than 5 !\n",
               static_cast<int32_t>(sps->max_transform_hierarchy_depth_intra));
    return QZ265D_ERR_SPS;
  }
  return QZ265D_OK;
}

// Runs only when pcm_enabled_flag is set; otherwise the PCM fields keep the 0 of the cleared
// record. It compares with the bit depths, the smallest coding block and the CTB size, so it must
// follow the steps that set them.
uint32_t DecodeSpsPcm(QZ265D_DecObj* dec, QZ265D_BitReader* br, QZ265D_SPS* sps) {
  // Four bits hold the depth minus 1, so 1 to 16 can be coded. The checks below then cut this to
  // the depth of the sequence.
  sps->PcmBitDepthY = ReadBits(br, 4) + 1;
  sps->PcmBitDepthC = ReadBits(br, 4) + 1;
  if (sps->PcmBitDepthY > sps->BitDepthY) {
    QZ265D_LOG(dec, kQz265dLogError, "IQZ265D_Decode : the value of pcm_bit_depth_luma is error !\n");
    return QZ265D_ERR_SPS;
  }
  if (sps->PcmBitDepthC > sps->BitDepthC) {
    QZ265D_LOG(dec, kQz265dLogError, "IQZ265D_Decode : the value of pcm_sample_bit_depth_chroma is error !\n");
    return QZ265D_ERR_SPS;
  }
  const uint32_t largest = std::min<uint32_t>(sps->CtbLog2SizeY, 5);
  const uint64_t minPcm = static_cast<uint64_t>(ReadUe(br)) + 3;
  // The smallest PCM block must be a legal coding block and at most 32x32. With 64x64 CTBs and 8x8
  // smallest coding blocks the codes 0, 1 and 2 pass as 3, 4 and 5. If the smallest coding block
  // is itself 64x64, no value fits and an SPS with PCM is refused.
  if (minPcm > largest || minPcm < sps->MinCbLog2SizeY) {
    QZ265D_LOG(dec, kQz265dLogError, "IQZ265D_Decode : the value of log2_min_pcm_coding_block_size is error !\n");
    return QZ265D_ERR_SPS;
  }
  sps->Log2MinIpcmCbSizeY = static_cast<uint32_t>(minPcm);
  sps->log2_diff_max_min_pcm_luma_coding_block_size = ReadUe(br);
  // The largest PCM block must fit the PCM copies (at most 32x32) as well.
  if (sps->log2_diff_max_min_pcm_luma_coding_block_size > largest ||
      minPcm + sps->log2_diff_max_min_pcm_luma_coding_block_size > largest) {
    QZ265D_LOG(dec, kQz265dLogError,
               "IQZ265D_Decode : the value of log2_diff_max_min_pcm_luma_coding_block_size is error !\n");
    return QZ265D_ERR_SPS;
  }
  sps->pcm_loop_filter_disabled_flag = ReadBit(br);
  return QZ265D_OK;
}

// Reads the reference picture sets a slice can pick by index, then two tool flags that follow them
// in the stream. log2_max_pic_order_cnt_lsb must be set before, as it gives the width of the
// long-term entries.
uint32_t DecodeSpsReferenceSets(QZ265D_DecObj* dec, QZ265D_BitReader* br, QZ265D_SPS* sps) {
  sps->num_short_term_ref_pic_sets = ReadUe(br);
  // The count is bounded before the loop, since it decides how many entries of st_rps are written.
  // Zero is allowed and leaves the loop empty.
  if (sps->num_short_term_ref_pic_sets > kMaxStRpsSets) {
    QZ265D_LOG(dec, kQz265dLogError,
               "IQZ265D_Decode : the value of num_short_term_ref_pic_sets is %d,it should be less than 65 !\n",
               static_cast<int32_t>(sps->num_short_term_ref_pic_sets));
    return QZ265D_ERR_SPS;
  }
  // The sets must be parsed in ascending order: H.265 lets a set be predicted from an earlier one,
  // which is why the whole array is handed over with the index.
  for (uint32_t i = 0; i < sps->num_short_term_ref_pic_sets; ++i) {
    if (DecodeShortTermRps(dec, sps, br, i, sps->num_short_term_ref_pic_sets, sps->st_rps) != 0) {
      return QZ265D_ERR_SPS;
    }
  }
  sps->long_term_ref_pics_present_flag = ReadBit(br);
  // Without the flag num_long_term_ref_pics_sps stays 0 from the cleared record, so there are no
  // SPS entries to choose from.
  if (sps->long_term_ref_pics_present_flag != 0) {
    sps->num_long_term_ref_pics_sps = ReadUe(br);
    if (sps->num_long_term_ref_pics_sps > static_cast<uint32_t>(kQz265dMaxLtSps)) {
      QZ265D_LOG(dec, kQz265dLogError,
                 "IQZ265D_Decode : the value of num_long_term_ref_pics_sps is %d,it should be in the range of "
                 "0~32 !\n",
                 static_cast<int32_t>(sps->num_long_term_ref_pics_sps));
      return QZ265D_ERR_SPS;
    }
    for (uint32_t i = 0; i < sps->num_long_term_ref_pics_sps; ++i) {
      // The field is as wide as the POC LSB, for example 8 bits when log2_max_pic_order_cnt_lsb is
      // 8. A wrong width would shift each bit read after it.
      sps->lt_ref_pic_poc_lsb_sps[i] =
          static_cast<uint16_t>(ReadBits(br, static_cast<int32_t>(sps->log2_max_pic_order_cnt_lsb)));
      sps->used_by_curr_pic_lt_sps_flag[i] = ReadBit(br);
    }
  }
  sps->sps_temporal_mvp_enabled_flag = ReadBit(br);
  sps->strong_intra_smoothing_enabled_flag = ReadBit(br);
  return QZ265D_OK;
}

// Reads the screen-content part of the SPS. Its errors travel unchanged through
// DecodeSpsExtensions and DecodeSpsBody to the caller of DecodeSPS, so the separate code for a
// disabled switch stays distinguishable from a plain SPS error.
uint32_t DecodeSpsScc(QZ265D_DecObj* dec, QZ265D_BitReader* br, QZ265D_SPS* sps) {
  sps->sps_curr_pic_ref_enabled_flag = ReadBit(br);
  sps->palette_mode_enabled_flag = ReadBit(br);
  // The tools decide, not the presence of the extension: with both flags 0 the SPS is accepted
  // even when bSccEnable is 0.
  if ((sps->sps_curr_pic_ref_enabled_flag != 0 || sps->palette_mode_enabled_flag != 0) &&
      dec->bSccEnable == 0) {
    QZ265D_LOG(dec, kQz265dLogError,
               "IQZ265D_Decode : the bit sream is scc stream\xA3\xAC"
               "but the scc switch is not enabled.");
    return QZ265D_ERR_SCC_DISABLED;
  }
  if (sps->palette_mode_enabled_flag != 0) {
    sps->palette_max_size = ReadUe(br);
    if (sps->palette_max_size > kMaxPaletteSize) {
      QZ265D_LOG(dec, kQz265dLogError,
                 "IQZ265D_Decode : the value of palette_max_size is %d,should not be bigger than 64 !\n",
                 static_cast<int32_t>(sps->palette_max_size));
      return QZ265D_ERR_SPS;
    }
    sps->delta_palette_max_predictor_size = ReadUe(br);
    if (sps->delta_palette_max_predictor_size > kMaxPalettePredictor) {
      QZ265D_LOG(dec, kQz265dLogError,
                 "IQZ265D_Decode : the value of delta_palette_max_predictor_size is %d,should not be bigger "
                 "than 128 !\n",
                 static_cast<int32_t>(sps->delta_palette_max_predictor_size));
      return QZ265D_ERR_SPS;
    }
    // Both parts were bounded one by one first, so the sum is at most 64 + 128 = 192 and cannot
    // wrap. The total still has to be 128 or less: 64 + 64 passes, 64 + 65 does not.
    const uint32_t predictorSize = sps->palette_max_size + sps->delta_palette_max_predictor_size;
    if (predictorSize > kMaxPalettePredictor) {
      QZ265D_LOG(dec, kQz265dLogError,
                 "IQZ265D_Decode : the value of PaletteMaxPredictorSize is %d,should not be bigger than 128 !\n",
                 static_cast<int32_t>(predictorSize));
      return QZ265D_ERR_SPS;
    }
    sps->sps_palette_predictor_initializers_present_flag = ReadBit(br);
    if (sps->sps_palette_predictor_initializers_present_flag != 0) {
      const uint32_t minus1 = ReadUe(br);
      // Checked before 1 is added, so that minus1 + 1 below cannot wrap to 0; it also bounds the
      // index into the initializer array.
      if (minus1 >= kMaxPalettePredictor) {
        QZ265D_LOG(dec, kQz265dLogError,
                   "IQZ265D_Decode : the value of sps_num_palette_predictor_initializer_minus1 is %d,should not "
                   "be bigger than 128 !\n",
                   static_cast<int32_t>(minus1));
        return QZ265D_ERR_SPS;
      }
      // Compares the count, not the last index: a predictor size of 32 accepts minus1 up to 31,
      // and a predictor size of 0 accepts no initializers at all.
      if (minus1 + 1 > predictorSize) {
        QZ265D_LOG(dec, kQz265dLogError,
                   "IQZ265D_Decode : the value of sps_num_palette_predictor_initializer_minus1 + 1 is %d,should "
                   "not be larger than PaletteMaxPredictorSize %d !\n",
                   static_cast<int32_t>(minus1 + 1), static_cast<int32_t>(predictorSize));
        return QZ265D_ERR_SPS;
      }
      sps->sps_num_palette_predictor_initializers_minus1 = minus1;
      const int32_t components = sps->chroma_format_idc == 0 ? 1 : 3;
      for (int32_t comp = 0; comp < components; ++comp) {
        // The values come component by component, all entries of the first before the second. Each
        // takes 8 bits, which matches the only bit depth the decoder accepts.
        for (uint32_t i = 0; i <= minus1; ++i) {
          sps->sps_palette_predictor_initializer[comp][i] = static_cast<int32_t>(ReadBits(br, 8));
        }
      }
    }
  }
  sps->motion_vector_resolution_control_idc = ReadBits(br, 2);
  sps->intra_boundary_filtering_disabled_flag = ReadBit(br);
  return QZ265D_OK;
}

// Reads all the extension flags first and then the bodies of those that are set, in the order of
// the flags. An extension that is absent leaves its fields at 0, which means its tools are off.
uint32_t DecodeSpsExtensions(QZ265D_DecObj* dec, QZ265D_BitReader* br, QZ265D_SPS* sps) {
  sps->sps_extension_present_flag = ReadBit(br);
  if (sps->sps_extension_present_flag == 0) {
    return QZ265D_OK;
  }
  sps->sps_range_extension_flag = ReadBit(br);
  sps->sps_multilayer_extension_flag = ReadBit(br);
  sps->sps_3d_extension_flag = ReadBit(br);
  sps->sps_scc_extension_flag = ReadBit(br);
  sps->sps_extension_4bits = ReadBits(br, 4);
  if (sps->sps_range_extension_flag != 0) {
    sps->transform_skip_rotation_enabled_flag = ReadBit(br);
    sps->transform_skip_context_enabled_flag = ReadBit(br);
    sps->implicit_rdpcm_enabled_flag = ReadBit(br);
    sps->explicit_rdpcm_enabled_flag = ReadBit(br);
    sps->extended_precision_processing_flag = ReadBit(br);
    sps->intra_smoothing_disabled_flag = ReadBit(br);
    sps->high_precision_offsets_enabled_flag = ReadBit(br);
    sps->persistent_rice_adaptation_enabled_flag = ReadBit(br);
    sps->cabac_bypass_alignment_enabled_flag = ReadBit(br);
  }
  if (sps->sps_multilayer_extension_flag != 0) {
    sps->inter_view_mv_vert_constraint_flag = ReadBit(br);
  }
  if (sps->sps_scc_extension_flag != 0) {
    const uint32_t result = DecodeSpsScc(dec, br, sps);
    if (result != QZ265D_OK) {
      return result;
    }
  }
  // Extension data of unknown meaning is stepped over bit by bit until MoreRbspData reports that
  // none is left. Nothing in the SPS is read after it.
  if (sps->sps_extension_4bits != 0) {
    while (MoreRbspData(br) != 0) {
      SkipBits(br, 1);
    }
  }
  return QZ265D_OK;
}

// The body of the SPS after its id; the record is the scratch record.
uint32_t DecodeSpsBody(QZ265D_DecObj* dec, QZ265D_BitReader* br, const QZ265D_VPS* vps,
                       QZ265D_SPS* sps, bool multiLayerExt) {
  // Each step uses what earlier ones left in the record, and the first error ends the parse. The
  // caller then does not copy the record, so a half-filled one stays in the scratch area.
  uint32_t result = QZ265D_OK;
  if (multiLayerExt) {
    // The multilayer form carries no ordering information of its own, so the sub-layer entries are
    // taken from the stored SPS with id 0.
    const QZ265D_SPS* base = &dec->spsStore[0];
    for (uint32_t i = 0; i <= sps->sps_max_sub_layers_minus1; ++i) {
      sps->temporal_layer[i] = base->temporal_layer[i];
    }
  } else {
    result = DecodeSpsPictureFormat(dec, br, sps);
    if (result != QZ265D_OK) {
      return result;
    }
  }
  const uint32_t lsbMinus4 = ReadUe(br);
  // Tested before 4 is added, so that a value near the 32-bit limit cannot wrap into range. The
  // clamp in the message serves the same end: the printed sum stays a positive int32_t.
  if (lsbMinus4 > kMaxLog2PocLsbMinus4) {
    QZ265D_LOG(dec, kQz265dLogError,
               "IQZ265D_Decode : The value of log2_max_pic_order_cnt_lsb is %d, should be less than 17!\n",
               static_cast<int32_t>(std::min<uint32_t>(lsbMinus4, 0x7FFFFFF0u) + 4));
    return QZ265D_ERR_SPS;
  }
  sps->log2_max_pic_order_cnt_lsb = lsbMinus4 + 4;
  if (!multiLayerExt) {
    result = DecodeSpsOrdering(dec, br, vps, sps);
    if (result != QZ265D_OK) {
      return result;
    }
  }
  result = DecodeSpsBlockSizes(dec, br, sps, multiLayerExt);
  if (result != QZ265D_OK) {
    return result;
  }
  sps->scaling_list_enabled_flag = ReadBit(br);
  // Three cases follow. Lists disabled gives flat lists of 16, lists enabled without data gives
  // the default tables, and lists enabled with data are parsed from the stream. The record thus
  // holds usable lists in each case, and readers need not look at the flags.
  if (sps->scaling_list_enabled_flag == 0) {
    SetDefaultScalingList(&sps->scaling_list, true);
  } else {
    sps->sps_scaling_list_data_present_flag = ReadBit(br);
    if (sps->sps_scaling_list_data_present_flag != 0) {
      if (DecodeScalingList(dec, br, &sps->scaling_list) != 0) {
        return QZ265D_ERR_SPS;
      }
    } else {
      SetDefaultScalingList(&sps->scaling_list, false);
    }
  }
  sps->amp_enabled_flag = ReadBit(br);
  sps->sample_adaptive_offset_enabled_flag = ReadBit(br);
  sps->pcm_enabled_flag = ReadBit(br);
  if (sps->pcm_enabled_flag != 0) {
    result = DecodeSpsPcm(dec, br, sps);
    if (result != QZ265D_OK) {
      return result;
    }
  }
  result = DecodeSpsReferenceSets(dec, br, sps);
  if (result != QZ265D_OK) {
    return result;
  }
  // Set first so that DecodeVUI starts from the defaults and an SPS without VUI keeps them.
  SetVuiDefaults(sps);
  sps->vui_parameters_present_flag = ReadBit(br);
  if (sps->vui_parameters_present_flag != 0 && DecodeVUI(dec, vps, sps, br) != 0) {
    return QZ265D_ERR_SPS;
  }
  return DecodeSpsExtensions(dec, br, sps);
}

// A picture is being decoded with `sps`: it cannot go on once the record
// changes, so it is dropped (its slot is freed at the next picture start).
void DropPictureUsing(QZ265D_DecObj* dec, const QZ265D_SPS* sps) {
  // Compares addresses, not ids: curSps has to point at the very store entry that is about to be
  // overwritten. If no picture is in progress, the entry may change without further steps.
  if (dec->curSps != sps || dec->picInProgress == 0) {
    return;
  }
  QZ265D_LOG(dec, kQz265dLogWarning,
             "IQZ265D_Decode : SPS %d is replaced while a picture uses it, the picture is dropped!\n",
             static_cast<int32_t>(sps->sps_seq_parameter_set_id));
  // These fields are cleared together so that no part of the state still describes the dropped
  // picture. The independent header goes too, because a dependent slice segment would take its
  // fields from it.
  dec->picInProgress = 0;
  dec->curPic = nullptr;
  dec->geometry.pictureValid = 0;
  dec->independentHeaderValid = 0;
}

}  // namespace

// Reads the ids, parses the rest into the scratch record and copies it to the store at the end. An
// error before the SPS id is accepted leaves the store untouched. A later error leaves the old
// contents in place but marked invalid, so the id cannot be used until a complete SPS arrives.
uint32_t DecodeSPS(QZ265D_DecObj* dec, QZ265D_BitReader* br) {
  const uint32_t vpsId = ReadBits(br, 4);
  if (vpsId > static_cast<uint32_t>(dec->iMaxVPSNum - 1)) {
    QZ265D_LOG(dec, kQz265dLogError,
               "IQZ265D_Decode : The value of sps_video_parameter_set_id is %d, which should be in the range of "
               "0~MaxVpsNum-1!\n",
               static_cast<int32_t>(vpsId));
    return QZ265D_ERR_SPS;
  }
  const QZ265D_VPS* vps = &dec->vpsStore[vpsId];
  // The VPS has to arrive first, since the ordering step and the VUI both work against it.
  if (vps->valid == 0) {
    QZ265D_LOG(dec, kQz265dLogError,
               "IQZ265D_Decode : The ID of VPS that current SPS refered is %d, which is not exist!\n",
               static_cast<int32_t>(vpsId));
    return QZ265D_ERR_SPS;
  }
  // Clearing the whole record matters: many elements are optional, and the code relies on their
  // being 0 when they are not in the stream. Without it, values of the previously parsed SPS would
  // remain.
  QZ265D_SPS* sps = dec->spsScratch;
  (void)memset_s(sps, sizeof(*sps), 0, sizeof(*sps));
  QZ265D_ProfileTierLevel ptl;
  (void)memset_s(&ptl, sizeof(ptl), 0, sizeof(ptl));
  bool multiLayerExt = false;
  uint32_t result = DecodeSpsSubLayers(dec, br, vps, sps, &ptl, &multiLayerExt);
  if (result != QZ265D_OK) {
    return result;
  }
  const uint32_t spsId = ReadUe(br);
  if (spsId >= kMaxSpsId) {
    QZ265D_LOG(dec, kQz265dLogError,
               "IQZ265D_Decode : The value of sps_seq_parameter_set_id is %d, should be less than 16!\n",
               static_cast<int32_t>(spsId));
    return QZ265D_ERR_SPS;
  }
  // A legal id can still be larger than this decoder was configured for. With iMaxSPSNum 4 the id
  // 5 passes the check above and is refused here, before it is used as an index into spsStore.
  if (spsId > static_cast<uint32_t>(dec->iMaxSPSNum - 1)) {
    QZ265D_LOG(dec, kQz265dLogError,
               "IQZ265D_Decode : The value of sps_seq_parameter_set_id is %d, which is more than the value of "
               "iMaxSPSNumMinus1,Please enlarge the parameter of iMaxSPSNum !\n",
               static_cast<int32_t>(spsId));
    return QZ265D_ERR_SPS;
  }
  QZ265D_SPS* stored = &dec->spsStore[spsId];
  // From here on the id has no valid SPS until the new one is complete.
  stored->valid = 0;
  const uint32_t maxSubLayersMinus1 = sps->sps_max_sub_layers_minus1;
  // Presets every sub-layer with the largest size. The body then overwrites those the SPS has, so
  // sub-layers above sps_max_sub_layers_minus1 keep 18.
  for (int32_t i = 0; i < kQz265dMaxSubLayers; ++i) {
    sps->temporal_layer[i].sps_max_dec_pic_buffering = 18;
  }
  if (!multiLayerExt) {
    sps->profile_tier_level = ptl;
  }
  sps->sps_video_parameter_set_id = vpsId;
  sps->sps_max_sub_layers_minus1 = maxSubLayersMinus1;
  sps->sps_seq_parameter_set_id = spsId;
  result = DecodeSpsBody(dec, br, vps, sps, multiLayerExt);
  if (result != QZ265D_OK) {
    return result;
  }
  // Has to come before the copy, while the picture still refers to the old contents. The new SPS
  // is not compared with the old one, so even an identical repeat drops a picture in progress that
  // uses it.
  DropPictureUsing(dec, stored);
  (void)memcpy_s(stored, sizeof(*stored), sps, sizeof(*sps));
  // Set last: the scratch record was cleared, so the copy itself brings valid = 0.
  stored->valid = 1;
  return QZ265D_OK;
}

// Reads the cropping offsets and checks that some picture is left. Without the flag the offsets
// stay 0, which means no cropping. The picture size must already be in the record.
uint32_t DecodeConformanceWindow(QZ265D_DecObj* dec, QZ265D_SPS* sps, QZ265D_BitReader* br) {
  sps->conformance_window_flag = ReadBit(br);
  if (sps->conformance_window_flag == 0) {
    return QZ265D_OK;
  }
  sps->conf_win_left_offset = ReadUe(br);
  sps->conf_win_right_offset = ReadUe(br);
  sps->conf_win_top_offset = ReadUe(br);
  sps->conf_win_bottom_offset = ReadUe(br);
  // For 4:2:0 the offsets count units of two luma samples, so they are compared with half the
  // picture size. For 1088 coded rows h is 544; a bottom offset of 4 removes 8 luma rows and
  // leaves 1080.
  const uint64_t w = sps->pic_width_in_luma_samples / 2;
  const uint64_t h = sps->pic_height_in_luma_samples / 2;
  const uint64_t left = sps->conf_win_left_offset;
  const uint64_t right = sps->conf_win_right_offset;
  const uint64_t top = sps->conf_win_top_offset;
  const uint64_t bottom = sps->conf_win_bottom_offset;
  if (left >= w || right >= w || top >= h || bottom >= h) {
    QZ265D_LOG(dec, kQz265dLogError,
               "IQZ265D_Decode : The value of conf_win_left_offset or conf_win_right_offset is error!\n");
    return QZ265D_ERR_SPS;
  }
  // Two offsets that are each small enough can still meet: with w = 960, 500 and 460 add up to 960
  // and leave no column, so equality is refused too. The sums are 64-bit and cannot wrap.
  if (left + right >= w) {
    QZ265D_LOG(dec, kQz265dLogError,
               "IQZ265D_Decode : The value of conf_win_left_offset and conf_win_right_offset is error!\n");
    return QZ265D_ERR_SPS;
  }
  if (top + bottom >= h) {
    QZ265D_LOG(dec, kQz265dLogDebug,
               "IQZ265D_Decode : The value of conf_win_top_offset and conf_win_bottom_offset is error!\n");
    return QZ265D_ERR_SPS;
  }
  return QZ265D_OK;
}

void SetDefaultScalingList(QZ265D_ScalingList* list, bool flat) {
  for (int32_t sizeId = 0; sizeId < 4; ++sizeId) {
    for (int32_t matrixId = 0; matrixId < 6; ++matrixId) {
      uint8_t* entries = list->lists[sizeId][matrixId];
      for (int32_t i = 0; i < 64; ++i) {
        // The 4x4 lists (sizeId 0) are flat in the H.265 defaults as well, so both cases share
        // this branch.
        if (flat || sizeId == 0) {
          entries[i] = 16;
        } else {
          // Up to 16x16 the matrices 0 to 2 are intra and 3 to 5 inter. For 32x32 (sizeId 3) only
          // matrix 0 is treated as intra, so matrix 1 already gets the inter table.
          const bool intra = sizeId == 3 ? matrixId == 0 : matrixId < 3;
          entries[i] = intra ? kQz265dDefaultScalingIntra[i] : kQz265dDefaultScalingInter[i];
        }
      }
    }
  }
  // The DC factors are held apart from the lists, with one row for 16x16 and one for 32x32 blocks.
  // They are 16 in both modes, so this loop does not look at flat.
  for (int32_t i = 0; i < 6; ++i) {
    list->scaling_list_dc_coef[0][i] = 16;
    list->scaling_list_dc_coef[1][i] = 16;
  }
}
