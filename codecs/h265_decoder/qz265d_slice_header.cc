/*
 * Parses an H.265 slice segment header, checks its fields and writes the results to the slice
 * header and the decoder object. DecodeSliceHeader reads the first-segment flag, then
 * DecodeSliceAddress finds and activates the parameter sets and reads the address. An independent
 * segment goes on to DecodeSliceBody, which derives the POC, reference lists, QP and filter fields
 * and starts the picture on its first segment; a dependent one skips this and relies on what the
 * header object already holds. DecodeHeaderTail ends both paths. Fields must be read in bitstream
 * order, since many decide whether later ones are present.
 */
#include "codecs/h265_decoder/qz265d_slice_header.h"

#include <cstddef>
#include <cstdint>

#include "codecs/h265_decoder/qz265d_dec_obj.h"
#include "support/securec/securec.h"

namespace {

// An offset length of at most 32 bits, so that an entry point offset fits the uint32_t it is
// gathered in.
constexpr uint32_t kMaxOffsetLenMinus1 = 31;
// Counted in bytes; it also bounds the skip loop in DecodeHeaderTail.
constexpr uint32_t kMaxHeaderExtensionLength = 256;
constexpr int32_t kMaxQp = 51;
constexpr int32_t kMaxSliceQpOffset = 12;
// Applies to the beta and tc offsets after doubling, so the coded values may run from -6 to 6.
constexpr int32_t kMaxFilterOffset = 12;
// Keeps the unit weight 1 << denom at 128 or below, so adding a delta of -128..127 still fits the
// int16_t weights.
constexpr uint32_t kMaxLog2WeightDenom = 7;

// Number of bits needed to code the values 0..value-1: 1 gives 0, 5 gives 3 and 8 gives 3. An
// input of 0 also gives 0. The 64-bit shift lets the loop reach 32 bits for values above 2^31. The
// result can cover codes past value-1, so callers compare what they read with the real count.
uint32_t CeilLog2(uint32_t value) {
  uint32_t bits = 0;
  while (bits < 32 && (uint64_t{1} << bits) < value) {
    ++bits;
  }
  return bits;
}

// Both bounds are inclusive. The 64-bit parameters let callers pass sums and doubled values that
// were computed wide, before any narrowing could bring them back into range.
bool OutOfRange(int64_t value, int64_t low, int64_t high) { return value < low || value > high; }

// Logs a fixed text and yields the error code, so a caller can log and return in one statement.
// The text goes through "%s" and is not itself a format string; messages that carry values call
// the log macro directly.
uint32_t HeaderError(QZ265D_DecObj* dec, const char* text) {
  QZ265D_LOG(dec, kQz265dLogError, "%s", text);
  return QZ265D_ERR_SLICE_HEADER;
}

// DPB limit of the highest sub-layer, less one for the current picture. The stored field is a full
// count, so 5 gives 4. The sub-layer index is held to the last entry of temporal_layer.
uint32_t HighestDpbMinus1(const QZ265D_SPS* sps) {
  const uint32_t top = sps->sps_max_sub_layers_minus1 < static_cast<uint32_t>(kQz265dMaxSubLayers)
                           ? sps->sps_max_sub_layers_minus1
                           : kQz265dMaxSubLayers - 1;
  return sps->temporal_layer[top].sps_max_dec_pic_buffering - 1;
}

// Gives the optional fields the values that hold when their syntax is absent. It must run before
// the body is parsed: the readers below touch a field only if its presence condition is met, so a
// header object used for an earlier slice would otherwise keep that slice's values.
void SetBodyDefaults(QZ265D_SliceHeader* sh, const QZ265D_PPS* pps) {
  sh->pic_output_flag = 1;
  sh->num_long_term_pics = 0;
  sh->short_term_ref_pic_set_idx = 0;
  sh->num_long_term_sps = 0;
  sh->slice_temporal_mvp_enabled_flag = 0;
  sh->slice_sao_luma_flag = 0;
  sh->slice_sao_chroma_flag = 0;
  sh->ref_pic_list_modification_flag_l0 = 0;
  sh->ref_pic_list_modification_flag_l1 = 0;
  sh->num_entry_point_offsets = 0;
  sh->num_ref_idx_active_override_flag = 0;
  sh->num_ref_idx_l0_active = pps->num_ref_idx_l0_default_active_minus1 + 1;
  sh->num_ref_idx_l1_active = pps->num_ref_idx_l1_default_active_minus1 + 1;
  sh->mvd_l1_zero_flag = 0;
  sh->cabac_init_flag = 0;
  // With no syntax for it, the collocated picture is entry 0 of list 0.
  sh->collocated_from_l0_flag = 1;
  sh->collocated_ref_idx = 0;
  sh->luma_log2_weight_denom = 0;
  sh->ChromaLog2WeightDenom = 0;
  sh->slice_cb_qp_offset = 0;
  sh->slice_cr_qp_offset = 0;
  sh->slice_act_y_qp_offset = 0;
  sh->slice_act_cb_qp_offset = 0;
  sh->slice_act_cr_qp_offset = 0;
  sh->cu_chroma_qp_offset_enabled_flag = 0;
  sh->use_integer_mv_flag = 0;
  sh->NumPicTotalCurr = 0;
  sh->deblocking_filter_override_flag = 0;
  // The deblocking switch and both offsets start from the PPS; DecodeQpAndFilters replaces them
  // only when the slice carries an override.
  sh->slice_deblocking_filter_disabled_flag = static_cast<uint8_t>(pps->pps_deblocking_filter_disabled_flag);
  sh->slice_beta_offset = pps->pps_beta_offset;
  sh->slice_tc_offset = pps->pps_tc_offset;
  sh->slice_loop_filter_across_slices_enabled_flag =
      static_cast<uint8_t>(pps->pps_loop_filter_across_slices_enabled_flag);
  // Stays null for IDR pictures, whose path in DecodeSliceBody reads no reference picture set.
  sh->stRps = nullptr;
}

// Reads the long-term reference entries. The first num_long_term_sps of them are indices into the
// SPS's candidates, the rest carry their own POC LSBs and used flag. Values are stored as coded;
// DeriveLongTermEntries is called on them afterwards.
uint32_t DecodeLongTermPart(QZ265D_DecObj* dec, QZ265D_BitReader* br, QZ265D_SliceHeader* sh,
                            const QZ265D_SPS* sps) {
  if (sps->num_long_term_ref_pics_sps > 0) {
    sh->num_long_term_sps = ReadUe(br);
    if (sh->num_long_term_sps > sps->num_long_term_ref_pics_sps) {
      QZ265D_LOG(dec, kQz265dLogError,
                 "IQZ265D_Decode : the value of num_long_term_sps is %d, it should be in the range of "
                 "0~num_long_term_ref_pics_sps!\n",
                 static_cast<int32_t>(sh->num_long_term_sps));
      return QZ265D_ERR_SLICE_HEADER;
    }
  }
  const uint32_t dpbMinus1 = HighestDpbMinus1(sps);
  sh->num_long_term_pics = ReadUe(br);
  if (sh->num_long_term_pics > dpbMinus1) {
    QZ265D_LOG(dec, kQz265dLogError,
               "IQZ265D_Decode : the value of num_long_term_pics is %d, it should not be bigger than "
               "sps_max_dec_pic_buffering_minus1[sps_max_sub_layers_minus1]!\n",
               static_cast<int32_t>(sh->num_long_term_pics));
    return QZ265D_ERR_SLICE_HEADER;
  }
  // Each count has passed its own limit, but the sum must fit too: with a DPB limit of 5, 3 SPS
  // entries and 3 explicit ones pass singly and are refused together as 6. The cap by
  // kQz265dMaxLongTerm also bounds the loop that fills the per-entry arrays.
  const uint32_t total = sh->num_long_term_sps + sh->num_long_term_pics;
  if (total > dpbMinus1 || total > static_cast<uint32_t>(kQz265dMaxLongTerm)) {
    QZ265D_LOG(dec, kQz265dLogError,
               "IQZ265D_Decode : the value of uiNumLtRps is %d, it should not be bigger than "
               "sps_max_dec_pic_buffering_minus1[sps_max_sub_layers_minus1]!\n",
               static_cast<int32_t>(total));
    return QZ265D_ERR_SLICE_HEADER;
  }
  const int32_t lsbBits = static_cast<int32_t>(sps->log2_max_pic_order_cnt_lsb);
  // delta_poc_msb_cycle_lt is at most 2^(32 - log2_max_pic_order_cnt_lsb).
  const uint64_t maxCycle = uint64_t{1} << (32 - lsbBits);
  for (uint32_t i = 0; i < total; ++i) {
    sh->lt_idx_sps[i] = 0;
    sh->poc_lsb_lt[i] = 0;
    sh->used_by_curr_pic_lt_flag[i] = 0;
    if (i < sh->num_long_term_sps) {
      // With a single candidate no index is coded and the 0 set above stands. With 3 candidates
      // the index takes 2 bits, which can also say 3, so the range check that follows is needed.
      if (sps->num_long_term_ref_pics_sps > 1) {
        sh->lt_idx_sps[i] = ReadBits(br, static_cast<int32_t>(CeilLog2(sps->num_long_term_ref_pics_sps)));
      }
      if (sh->lt_idx_sps[i] > sps->num_long_term_ref_pics_sps - 1) {
        QZ265D_LOG(dec, kQz265dLogError,
                   "IQZ265D_Decode : the value of lt_idx_sps is %d, it should be in the range of "
                   "0~num_long_term_ref_pics_sps-1!\n",
                   static_cast<int32_t>(sh->lt_idx_sps[i]));
        return QZ265D_ERR_SLICE_HEADER;
      }
    } else {
      sh->poc_lsb_lt[i] = ReadBits(br, lsbBits);
      sh->used_by_curr_pic_lt_flag[i] = ReadBit(br);
    }
    // Present for both kinds of entry. The cycle count is cleared first because it is coded only
    // when this flag is set.
    sh->delta_poc_msb_present_flag[i] = ReadBit(br);
    sh->delta_poc_msb_cycle_lt[i] = 0;
    if (sh->delta_poc_msb_present_flag[i] != 0) {
      sh->delta_poc_msb_cycle_lt[i] = ReadUe(br);
      if (sh->delta_poc_msb_cycle_lt[i] > maxCycle) {
        QZ265D_LOG(dec, kQz265dLogError, "IQZ265D_Decode : the value of delta_poc_msb_cycle_lt is %d, it is out of range!\n",
                   static_cast<int32_t>(sh->delta_poc_msb_cycle_lt[i]));
        return QZ265D_ERR_SLICE_HEADER;
      }
    }
  }
  return QZ265D_OK;
}

// slice_pic_order_cnt_lsb, the reference picture set and the RPS lists.
uint32_t DecodePocAndRps(QZ265D_DecObj* dec, QZ265D_BitReader* br, QZ265D_SliceHeader* sh, QZ265D_SPS* sps,
                         int32_t* poc) {
  sh->slice_pic_order_cnt_lsb = ReadBits(br, static_cast<int32_t>(sps->log2_max_pic_order_cnt_lsb));
  // The POC of a later segment belongs to the picture that the first segment started, so without a
  // current picture there is nothing to continue.
  if (sh->first_slice_segment_in_pic_flag == 0 && dec->curPic == nullptr) {
    return HeaderError(dec, "IQZ265D_Decode : the first slice segment in pic is not valid, can't get the poc!\n");
  }
  if (!DerivePoc(dec, poc) || *poc < 0) {
    return HeaderError(dec,
                       "IQZ265D_Decode : the first slice segment in pic is not valid, the poc should not less than 0!\n");
  }
  sh->short_term_ref_pic_set_sps_flag = ReadBit(br);
  const uint32_t numSets = sps->num_short_term_ref_pic_sets;
  if (sh->short_term_ref_pic_set_sps_flag == 0) {
    // A set coded in the slice header goes into the entry just behind the SPS's own sets, index
    // numSets. That entry is shared storage inside the SPS, so stRps points to this slice's data
    // only until another slice header codes a set of its own.
    if (DecodeShortTermRps(dec, sps, br, numSets, numSets, sps->st_rps) != 0) {
      return QZ265D_ERR_SLICE_HEADER;
    }
    sh->stRps = &sps->st_rps[numSets];
  } else {
    if (numSets == 0) {
      return HeaderError(dec,
                         "IQZ265D_Decode : short_term_ref_pic_set_sps_flag is 1 but the SPS has no short-term RPS!\n");
    }
    // A lone set needs no index bits and index 0 from the defaults is used. With 3 sets the index
    // takes 2 bits and can read as 3, which the check below refuses.
    if (numSets > 1) {
      sh->short_term_ref_pic_set_idx = ReadBits(br, static_cast<int32_t>(CeilLog2(numSets)));
    }
    // The index's bits can name one set more than the SPS has: that entry
    // is the slice's own and may hold anything.
    if (sh->short_term_ref_pic_set_idx >= numSets) {
      QZ265D_LOG(dec, kQz265dLogError,
                 "IQZ265D_Decode : the value of short_term_ref_pic_set_idx is %d, it should be less than %d!\n",
                 static_cast<int32_t>(sh->short_term_ref_pic_set_idx), static_cast<int32_t>(numSets));
      return QZ265D_ERR_SLICE_HEADER;
    }
    sh->stRps = &sps->st_rps[sh->short_term_ref_pic_set_idx];
  }
  if (sps->long_term_ref_pics_present_flag != 0) {
    const uint32_t result = DecodeLongTermPart(dec, br, sh, sps);
    if (result != QZ265D_OK) {
      return result;
    }
  }
  // Also runs when the SPS has no long-term syntax; both long-term counts are then the zeros from
  // SetBodyDefaults. It has to come before BuildRpsLists, which takes dec->longTerm as input.
  DeriveLongTermEntries(*poc, sps, sh, &dec->longTerm);
  BuildRpsLists(dec, *poc, sh->stRps, &dec->longTerm, &dec->rpsLists);
  // Coded behind the reference picture sets and only on this non-IDR path, so in IDR slices the
  // flag keeps its default of 0.
  if (sps->sps_temporal_mvp_enabled_flag != 0) {
    sh->slice_temporal_mvp_enabled_flag = ReadBit(br);
  }
  return QZ265D_OK;
}

// Reads the explicit order of the reference lists, one entry per active index, so
// DecodeActiveCounts must have settled the counts. The caller comes here only with more than one
// candidate picture, hence the entry width is at least 1 bit. When a list's flag is 0 its entries
// are left untouched and must not be read.
uint32_t DecodeListModification(QZ265D_DecObj* dec, QZ265D_BitReader* br, QZ265D_SliceHeader* sh) {
  const int32_t bits = static_cast<int32_t>(CeilLog2(sh->NumPicTotalCurr));
  const int32_t lists = sh->slice_type == kQz265dSliceB ? 2 : 1;
  for (int32_t l = 0; l < lists; ++l) {
    uint32_t* flag = l == 0 ? &sh->ref_pic_list_modification_flag_l0 : &sh->ref_pic_list_modification_flag_l1;
    uint32_t* entries = l == 0 ? sh->list_entry_l0 : sh->list_entry_l1;
    const uint32_t active = l == 0 ? sh->num_ref_idx_l0_active : sh->num_ref_idx_l1_active;
    *flag = ReadBit(br);
    if (*flag == 0) {
      continue;
    }
    for (uint32_t i = 0; i < active; ++i) {
      entries[i] = ReadBits(br, bits);
      // The width is rounded up, so codes can exceed the candidates: with NumPicTotalCurr 3, two
      // bits can say 3, and no such picture exists.
      if (entries[i] >= sh->NumPicTotalCurr) {
        QZ265D_LOG(dec, kQz265dLogError,
                   "IQZ265D_Decode : the value of list_entry_l%d is %d, it should be less than NumPicTotalCurr %d!\n",
                   l, static_cast<int32_t>(entries[i]), static_cast<int32_t>(sh->NumPicTotalCurr));
        return QZ265D_ERR_SLICE_HEADER;
      }
    }
  }
  return QZ265D_OK;
}

// Reads one list's weights: the flags of every entry that is not the
// current picture, then the weights and offsets of the flagged ones.
uint32_t DecodeListWeights(QZ265D_DecObj* dec, QZ265D_BitReader* br, QZ265D_SliceHeader* sh, int32_t l,
                           int32_t picOrderCntVal) {
  // The list must already be built by BuildRefPicLists: its active count sets how many flags are
  // read and its POCs decide which entries have flags at all. A stale list would shift each later
  // field of the header.
  const QZ265D_RefPicList* list = &dec->refPicList[l];
  QZ265D_PredWeights* w = &sh->weights[l];
  const int32_t count = list->numActive;
  const int32_t lumaDenom = static_cast<int32_t>(sh->luma_log2_weight_denom);
  const int32_t chromaDenom = sh->ChromaLog2WeightDenom;
  // The bitstream holds the luma flags of the whole list, then the chroma flags of the whole list,
  // and then the weights entry by entry, so these loops cannot be merged. An entry with the
  // current POC is the picture itself and has no flag bit; its flag is 0.
  for (int32_t i = 0; i < count; ++i) {
    w->luma_weight_flag[i] = 0;
    if (list->poc[i] != picOrderCntVal) {
      w->luma_weight_flag[i] = static_cast<uint8_t>(ReadBit(br));
    }
  }
  for (int32_t i = 0; i < count; ++i) {
    w->chroma_weight_flag[i] = 0;
    if (list->poc[i] != picOrderCntVal) {
      w->chroma_weight_flag[i] = static_cast<uint8_t>(ReadBit(br));
    }
  }
  for (int32_t i = 0; i < count; ++i) {
    // An unflagged entry gets the unit weight and no offset, so it predicts without scaling. With
    // a denominator of 6 that is 64, and a coded delta of -4 gives 60.
    w->LumaWeight[i] = static_cast<int16_t>(1 << lumaDenom);
    w->LumaOffset[i] = 0;
    if (w->luma_weight_flag[i] != 0) {
      const int32_t deltaWeight = ReadSe(br);
      const int32_t offset = ReadSe(br);
      if (OutOfRange(deltaWeight, -128, 127) || OutOfRange(offset, -128, 127)) {
        return HeaderError(dec, "IQZ265D_Decode : the value of delta_luma_weight or luma_offset is error!\n");
      }
      w->LumaWeight[i] = static_cast<int16_t>((1 << lumaDenom) + deltaWeight);
      w->LumaOffset[i] = static_cast<int16_t>(offset);
    }
    // Both chroma components get the unit weight first, since an entry without the chroma flag
    // leaves the loop body right after this.
    for (int32_t c = 0; c < 2; ++c) {
      w->ChromaWeight[i][c] = static_cast<int16_t>(1 << chromaDenom);
      w->ChromaOffset[i][c] = 0;
    }
    if (w->chroma_weight_flag[i] == 0) {
      continue;
    }
    for (int32_t c = 0; c < 2; ++c) {
      const int32_t deltaWeight = ReadSe(br);
      const int32_t deltaOffset = ReadSe(br);
      if (OutOfRange(deltaWeight, -128, 127) || OutOfRange(deltaOffset, -512, 511)) {
        return HeaderError(dec, "IQZ265D_Decode : the value of delta_chroma_weight or delta_chroma_offset is error!\n");
      }
      // The offset is coded relative to a prediction from the weight. With a denominator of 6 and
      // a delta weight of 10 the weight is 74 and (128 * 74) >> 6 is 148, so a delta offset of 20
      // gives 128 + 20 - 148 = 0. A delta offset of -512 would give -532 and is clipped to -128.
      const int32_t weight = (1 << chromaDenom) + deltaWeight;
      // H.265 (7-56) with the 8-bit offset range of 128.
      int32_t offset = 128 + deltaOffset - ((128 * weight) >> chromaDenom);
      offset = offset < -128 ? -128 : (offset > 127 ? 127 : offset);
      w->ChromaWeight[i][c] = static_cast<int16_t>(weight);
      w->ChromaOffset[i][c] = static_cast<int16_t>(offset);
    }
  }
  return QZ265D_OK;
}

// Reads both denominators, then the weights of list 0 and, for B slices, list 1. The denominators
// are checked first because DecodeListWeights shifts by them.
uint32_t DecodePredWeightTable(QZ265D_DecObj* dec, QZ265D_BitReader* br, QZ265D_SliceHeader* sh,
                               int32_t picOrderCntVal) {
  sh->luma_log2_weight_denom = ReadUe(br);
  if (sh->luma_log2_weight_denom > kMaxLog2WeightDenom) {
    QZ265D_LOG(dec, kQz265dLogError,
               "IQZ265D_Decode : the value of luma_log2_weight_denom is %d, it should be in the range of 0~7!\n",
               static_cast<int32_t>(sh->luma_log2_weight_denom));
    return QZ265D_ERR_SLICE_HEADER;
  }
  // The chroma denominator is coded as a difference from luma: luma 5 with delta 2 gives 7, while
  // delta 3 gives 8 and is refused. The sum is taken in 64 bits so that an extreme delta cannot
  // wrap into range.
  const int64_t chroma = static_cast<int64_t>(sh->luma_log2_weight_denom) + ReadSe(br);
  if (OutOfRange(chroma, 0, kMaxLog2WeightDenom)) {
    return HeaderError(dec, "IQZ265D_Decode : the value of ChromaLog2WeightDenom is out of the range of 0~7!\n");
  }
  sh->ChromaLog2WeightDenom = static_cast<int32_t>(chroma);
  uint32_t result = DecodeListWeights(dec, br, sh, 0, picOrderCntVal);
  if (result == QZ265D_OK && sh->slice_type == kQz265dSliceB) {
    result = DecodeListWeights(dec, br, sh, 1, picOrderCntVal);
  }
  return result;
}

// Settles how many entries each list has, from the PPS defaults or the slice's override. List
// modification, the collocated index and the lists themselves depend on these counts, so this
// comes ahead of them.
uint32_t DecodeActiveCounts(QZ265D_DecObj* dec, QZ265D_BitReader* br, QZ265D_SliceHeader* sh) {
  sh->num_ref_idx_active_override_flag = ReadBit(br);
  if (sh->num_ref_idx_active_override_flag != 0) {
    // The counts are coded minus one. The raw value is checked before 1 is added, so the largest
    // 32-bit code cannot wrap to a count of 0.
    const uint32_t l0 = ReadUe(br);
    if (l0 > static_cast<uint32_t>(kQz265dMaxRefIdx - 1)) {
      QZ265D_LOG(dec, kQz265dLogError,
                 "IQZ265D_Decode : the value of num_ref_idx_l0_active is %d, it should be in the range of 1~15!\n",
                 static_cast<int32_t>(l0 + 1));
      return QZ265D_ERR_SLICE_HEADER;
    }
    sh->num_ref_idx_l0_active = l0 + 1;
    if (sh->slice_type == kQz265dSliceB) {
      const uint32_t l1 = ReadUe(br);
      if (l1 > static_cast<uint32_t>(kQz265dMaxRefIdx - 1)) {
        QZ265D_LOG(dec, kQz265dLogError,
                   "IQZ265D_Decode : the value of num_ref_idx_l1_active is %d, it should be in the range of 1~15!\n",
                   static_cast<int32_t>(l1 + 1));
        return QZ265D_ERR_SLICE_HEADER;
      }
      sh->num_ref_idx_l1_active = l1 + 1;
    }
  }
  // A P slice has no list 1, but its count still holds the PPS default at this point and must be
  // cleared.
  if (sh->slice_type != kQz265dSliceB) {
    sh->num_ref_idx_l1_active = 0;
  }
  return QZ265D_OK;
}

// The reference list part of a P or B slice.
uint32_t DecodeReferenceLists(QZ265D_DecObj* dec, QZ265D_BitReader* br, QZ265D_SliceHeader* sh,
                              const QZ265D_SPS* sps, const QZ265D_PPS* pps, int32_t picOrderCntVal) {
  int32_t total = 0;
  uint32_t result = CheckNumPicTotalCurr(dec, &dec->rpsLists, &total);
  if (result != QZ265D_OK) {
    return result;
  }
  // With current picture referencing the picture being decoded is a candidate as well, so a slice
  // can have something to refer to even when its reference picture set offers nothing.
  if (sps->sps_curr_pic_ref_enabled_flag != 0) {
    ++total;
  }
  sh->NumPicTotalCurr = static_cast<uint32_t>(total);
  // A P or B slice needs at least one candidate, otherwise no list entry could be filled.
  if (total == 0) {
    QZ265D_LOG(dec, kQz265dLogError,
               "IQZ265D_Decode : the value of NumPocTotalCurr is %d, it should be greater than or equal to 1!\n", 0);
    return QZ265D_ERR_SLICE_HEADER;
  }
  result = DecodeActiveCounts(dec, br, sh);
  if (result != QZ265D_OK) {
    return result;
  }
  // With a single candidate there is nothing to reorder, and the modification syntax is absent
  // from the bitstream.
  if (pps->lists_modification_present_flag != 0 && total > 1) {
    result = DecodeListModification(dec, br, sh);
    if (result != QZ265D_OK) {
      return result;
    }
  }
  // Placed after the counts and any reordering, and before the weight table, which reads the POCs
  // of the finished lists. On failure missingReference is also set, which tells an absent
  // reference from a malformed header; DecodeSliceHeader clears it at the next first segment.
  if (BuildRefPicLists(dec, &dec->rpsLists, dec->refPicList, picOrderCntVal) != QZ265D_OK) {
    QZ265D_LOG(dec, kQz265dLogError, "IQZ265D_Decode : some of the refrence frames is not exist!\n");
    dec->missingReference = 1;
    return QZ265D_ERR_SLICE_HEADER;
  }
  if (sh->slice_type == kQz265dSliceB) {
    sh->mvd_l1_zero_flag = ReadBit(br);
  }
  if (pps->cabac_init_present_flag != 0) {
    sh->cabac_init_flag = ReadBit(br);
  }
  if (sh->slice_temporal_mvp_enabled_flag != 0) {
    // A P slice has no bit for this, as list 0 is its only list.
    sh->collocated_from_l0_flag = sh->slice_type == kQz265dSliceB ? ReadBit(br) : 1;
    const uint32_t active = sh->collocated_from_l0_flag != 0 ? sh->num_ref_idx_l0_active : sh->num_ref_idx_l1_active;
    // The index is coded only when there is a choice. With one active entry it stays 0 from the
    // defaults.
    if (active > 1) {
      sh->collocated_ref_idx = ReadUe(br);
      if (sh->collocated_ref_idx >= static_cast<uint32_t>(kQz265dMaxRefIdx)) {
        QZ265D_LOG(dec, kQz265dLogError,
                   "IQZ265D_Decode : the value of collocated_ref_idx is %d, it should be in the range of 0~14!\n",
                   static_cast<int32_t>(sh->collocated_ref_idx));
        return QZ265D_ERR_SLICE_HEADER;
      }
      // The collocated picture must be one of the list's active entries.
      if (sh->collocated_ref_idx >= active) {
        QZ265D_LOG(dec, kQz265dLogError,
                   "IQZ265D_Decode : the value of collocated_ref_idx is %d, it should be less than %d!\n",
                   static_cast<int32_t>(sh->collocated_ref_idx), static_cast<int32_t>(active));
        return QZ265D_ERR_SLICE_HEADER;
      }
    }
  }
  if ((pps->weighted_pred_flag != 0 && sh->slice_type == kQz265dSliceP) ||
      (pps->weighted_bipred_flag != 0 && sh->slice_type == kQz265dSliceB)) {
    result = DecodePredWeightTable(dec, br, sh, picOrderCntVal);
    if (result != QZ265D_OK) {
      return result;
    }
  }
  // Coded as five minus the count: 0 gives 5 merge candidates and 4 gives 1. Testing the unsigned
  // value before the subtraction keeps the count from wrapping.
  const uint32_t fiveMinus = ReadUe(br);
  if (fiveMinus >= 5) {
    QZ265D_LOG(dec, kQz265dLogError,
               "IQZ265D_Decode : the value of max_num_merge_cand is %d, it should be in the range of 1~5!\n",
               static_cast<int32_t>(5 - static_cast<int64_t>(fiveMinus)));
    return QZ265D_ERR_SLICE_HEADER;
  }
  sh->MaxNumMergeCand = 5 - fiveMinus;
  // The value 2 leaves the choice to each slice and puts a bit here; otherwise the SPS decides for
  // all slices, 0 for fractional and nonzero for integer motion vectors, and no bit is read.
  if (sps->motion_vector_resolution_control_idc == 2) {
    sh->use_integer_mv_flag = ReadBit(br);
  } else {
    sh->use_integer_mv_flag = sps->motion_vector_resolution_control_idc != 0 ? 1 : 0;
  }
  return QZ265D_OK;
}

// Reads the QP delta, the chroma offsets and the loop filter fields. The delta gets no range check
// here, because only its sum with the PPS's initial QP is limited; DecodeHeaderTail checks that
// sum.
uint32_t DecodeQpAndFilters(QZ265D_DecObj* dec, QZ265D_BitReader* br, QZ265D_SliceHeader* sh, const QZ265D_PPS* pps) {
  sh->slice_qp_delta = ReadSe(br);
  if (pps->pps_slice_chroma_qp_offsets_present_flag != 0) {
    sh->slice_cb_qp_offset = ReadSe(br);
    if (OutOfRange(sh->slice_cb_qp_offset, -kMaxSliceQpOffset, kMaxSliceQpOffset)) {
      QZ265D_LOG(dec, kQz265dLogError,
                 "IQZ265D_Decode : the value of slice_cb_qp_offset is %d, it should be in the range of -12~12!\n",
                 sh->slice_cb_qp_offset);
      return QZ265D_ERR_SLICE_HEADER;
    }
    sh->slice_cr_qp_offset = ReadSe(br);
    if (OutOfRange(sh->slice_cr_qp_offset, -kMaxSliceQpOffset, kMaxSliceQpOffset)) {
      QZ265D_LOG(dec, kQz265dLogError,
                 "IQZ265D_Decode : the value of slice_cr_qp_offset is %d, it should be in the range of -12~12!\n",
                 sh->slice_cr_qp_offset);
      return QZ265D_ERR_SLICE_HEADER;
    }
  }
  // The adaptive colour transform offsets and the CU chroma QP offset flag
  // follow when their PPS tools are on; they are read so that the fields
  // behind them are read from their place.
  if (pps->pps_slice_act_qp_offsets_present_flag != 0) {
    sh->slice_act_y_qp_offset = ReadSe(br);
    sh->slice_act_cb_qp_offset = ReadSe(br);
    sh->slice_act_cr_qp_offset = ReadSe(br);
    if (OutOfRange(sh->slice_act_y_qp_offset, -kMaxSliceQpOffset, kMaxSliceQpOffset) ||
        OutOfRange(sh->slice_act_cb_qp_offset, -kMaxSliceQpOffset, kMaxSliceQpOffset) ||
        OutOfRange(sh->slice_act_cr_qp_offset, -kMaxSliceQpOffset, kMaxSliceQpOffset)) {
      return HeaderError(dec, "IQZ265D_Decode : the value of slice_act_qp_offset is error!\n");
    }
  }
  if (pps->chroma_qp_offset_list_enabled_flag != 0) {
    sh->cu_chroma_qp_offset_enabled_flag = ReadBit(br);
  }
  if (pps->deblocking_filter_override_enabled_flag != 0) {
    sh->deblocking_filter_override_flag = static_cast<uint8_t>(ReadBit(br));
  }
  if (sh->deblocking_filter_override_flag != 0) {
    sh->slice_deblocking_filter_disabled_flag = static_cast<uint8_t>(ReadBit(br));
    if (sh->slice_deblocking_filter_disabled_flag == 0) {
      // The offsets are coded in halves and stored doubled: 6 becomes 12 and is accepted, 7
      // becomes 14 and is refused. Doubling in 64 bits keeps a huge code from wrapping into range.
      // Both are stored only once both have passed, and if deblocking is off neither is coded and
      // the PPS values remain.
      const int64_t beta = static_cast<int64_t>(ReadSe(br)) * 2;
      if (OutOfRange(beta, -kMaxFilterOffset, kMaxFilterOffset)) {
        QZ265D_LOG(dec, kQz265dLogError,
                   "IQZ265D_Decode : the value of slice_beta_offset is %d, it should be in the range of -12~12!\n",
                   static_cast<int32_t>(beta));
        return QZ265D_ERR_SLICE_HEADER;
      }
      const int64_t tc = static_cast<int64_t>(ReadSe(br)) * 2;
      if (OutOfRange(tc, -kMaxFilterOffset, kMaxFilterOffset)) {
        QZ265D_LOG(dec, kQz265dLogError,
                   "IQZ265D_Decode : the value of slice_tc_offset is %d, it should be in the range of -12~12!\n",
                   static_cast<int32_t>(tc));
        return QZ265D_ERR_SLICE_HEADER;
      }
      sh->slice_beta_offset = static_cast<int32_t>(beta);
      sh->slice_tc_offset = static_cast<int32_t>(tc);
    }
  }
  // The bit exists only if some in-loop filter acts on the slice. The test therefore needs the SAO
  // flags read earlier in DecodeSliceBody and the final deblocking switch from just above;
  // otherwise the PPS value from the defaults stays.
  if (pps->pps_loop_filter_across_slices_enabled_flag != 0 &&
      (sh->slice_sao_luma_flag != 0 || sh->slice_sao_chroma_flag != 0 ||
       sh->slice_deblocking_filter_disabled_flag == 0)) {
    sh->slice_loop_filter_across_slices_enabled_flag = static_cast<uint8_t>(ReadBit(br));
  }
  return QZ265D_OK;
}

// Reads the number and lengths of the substreams' entry points. The count is limited by the
// picture's layout before the loop runs on it: 4 by 3 tiles allow 11 offsets, and with row
// synchronisation a picture 17 CTB rows high allows 16.
uint32_t DecodeEntryPoints(QZ265D_DecObj* dec, QZ265D_BitReader* br, QZ265D_SliceHeader* sh, const QZ265D_PPS* pps,
                           const QZ265D_SPS* sps) {
  sh->num_entry_point_offsets = ReadUe(br);
  if (pps->tiles_enabled_flag != 0 &&
      static_cast<uint64_t>(sh->num_entry_point_offsets) >
          static_cast<uint64_t>(pps->num_tile_columns) * pps->num_tile_rows - 1) {
    return HeaderError(dec,
                       "IQZ265D_Decode : the value of num_entry_point_offsets is error,it is bigger than "
                       "pstCurPPS->num_tile_columns * pstCurPPS->num_tile_rows-1\n");
  }
  // Adding 1 in 64 bits keeps a count of 2^32 - 1 from wrapping to 0 and passing.
  if (pps->entropy_coding_sync_enabled_flag != 0 &&
      static_cast<uint64_t>(sh->num_entry_point_offsets) + 1 > sps->PicHeightInCtbsY) {
    return HeaderError(dec,
                       "IQZ265D_Decode : the value of num_entry_point_offsets is error,it is bigger than "
                       "pstCurSPS->pic_height_in_ctbs-1\n");
  }
  if (sh->num_entry_point_offsets == 0) {
    return QZ265D_OK;
  }
  const uint32_t lenMinus1 = ReadUe(br);
  if (lenMinus1 > kMaxOffsetLenMinus1) {
    QZ265D_LOG(dec, kQz265dLogError, "IQZ265D_Decode : the value of offset_len is %d, it should be in the range of 1~32!\n",
               static_cast<int32_t>(lenMinus1 + 1));
    return QZ265D_ERR_SLICE_HEADER;
  }
  sh->offset_len = lenMinus1 + 1;
  // Each offset is gathered high part first in pieces of at most 16 bits: a length of 20 is read
  // as 16 and then 4 bits, a length of 32 as two 16-bit halves. Reading them all also brings the
  // reader to the fields that follow.
  for (uint32_t i = 0; i < sh->num_entry_point_offsets; ++i) {
    uint32_t value = 0;
    int32_t left = static_cast<int32_t>(sh->offset_len);
    while (left >= 16) {
      value = (value << 16) | ReadBits(br, 16);
      left -= 16;
    }
    if (left > 0) {
      value = (value << left) | ReadBits(br, left);
    }
    sh->entry_point_offset_minus1 = value;
  }
  return QZ265D_OK;
}

// Everything of the header after the independent part: entry points, the
// header extension, the QP check, the picture geometry and the frame type.
uint32_t DecodeHeaderTail(QZ265D_DecObj* dec, QZ265D_BitReader* br, QZ265D_SliceHeader* sh) {
  const QZ265D_PPS* pps = dec->curPps;
  const QZ265D_SPS* sps = dec->curSps;
  // This part is read for dependent segments as well, as each segment has its own entry points and
  // header extension.
  if (pps->tiles_enabled_flag != 0 || pps->entropy_coding_sync_enabled_flag != 0) {
    const uint32_t result = DecodeEntryPoints(dec, br, sh, pps, sps);
    if (result != QZ265D_OK) {
      return result;
    }
  }
  if (pps->slice_segment_header_extension_present_flag != 0) {
    sh->slice_segment_header_extension_length = ReadUe(br);
    if (sh->slice_segment_header_extension_length > kMaxHeaderExtensionLength) {
      QZ265D_LOG(dec, kQz265dLogError,
                 "IQZ265D_Decode : the value of slice_segment_header_extension_length is %d, it should be in the "
                 "range of 0~256!\n",
                 static_cast<int32_t>(sh->slice_segment_header_extension_length));
      return QZ265D_ERR_SLICE_HEADER;
    }
    // The extension's content is not interpreted, but its bytes must be passed over because the
    // slice data lies behind the header.
    for (uint32_t i = 0; i < sh->slice_segment_header_extension_length; ++i) {
      SkipBits(br, 8);
    }
  }
  // Computed at full width: a delta that only wraps into range is refused.
  // The floor is -QpBdOffsetY of the stream's own bit depth (0 at 8 bits):
  // below it QP'Y would go negative and the dequantiser's shift with it.
  const int64_t qp = 26 + static_cast<int64_t>(pps->init_qp_minus26) + sh->slice_qp_delta;
  // For a 10-bit stream QpBdOffsetY is 12, so the slice QP may go down to -12. A dependent segment
  // reads no QP delta; the value already in the header object is used again.
  const int64_t minQp = -static_cast<int64_t>(sps->QpBdOffsetY);
  if (OutOfRange(qp, minQp, kMaxQp)) {
    QZ265D_LOG(dec, kQz265dLogError,
               "IQZ265D_Decode : the value of slice_qp is %d, it should be in the range of %d~51!\n",
               static_cast<int32_t>(qp < INT32_MIN ? INT32_MIN : (qp > INT32_MAX ? INT32_MAX : qp)),
               static_cast<int32_t>(minQp));
    return QZ265D_ERR_SLICE_HEADER;
  }
  // The range check above makes the narrowing to int8_t lossless.
  sh->SliceQpY = static_cast<int8_t>(qp);
  // From here on DecodeSliceAddress compares the temporal id of the picture's later segments with
  // the one recorded here. A first segment refused earlier leaves firstSliceSeen at 0, and that
  // comparison is then skipped.
  if (sh->first_slice_segment_in_pic_flag != 0) {
    dec->firstSliceSeen = 1;
    dec->firstSliceTemporalId = dec->nalHeader.TemporalId;
    const uint32_t result = FillPicGeometry(dec, &dec->geometry);
    if (result != QZ265D_OK) {
      return result;
    }
  }
  // For a first segment DecodeSliceBody has already made sure of the picture. This catches a later
  // segment, dependent ones included, that arrives when no picture was started.
  if (dec->curPic == nullptr) {
    return HeaderError(dec, "IQZ265D_Decode : it's not first slice segment and failed to allocate DPB before!\n");
  }
  if (static_cast<int32_t>(sh->slice_type) < dec->curPic->smallestSliceType) {
    dec->curPic->smallestSliceType = static_cast<int32_t>(sh->slice_type);
  }
  // Set last, after every check of the first segment has passed. DecodeSliceHeader clears it at
  // the start, so an error on the way leaves the picture marked invalid.
  if (sh->first_slice_segment_in_pic_flag != 0) {
    dec->geometry.pictureValid = 1;
  }
  return QZ265D_OK;
}

}  // namespace

// Reads the header from behind the first-segment flag up to the segment address, so
// first_slice_segment_in_pic_flag must already be in sh. It follows the chain from PPS to SPS to
// VPS and makes the three active only when all exist and the tile maps fit; a failure before that
// leaves the previous ones active.
uint32_t DecodeSliceAddress(QZ265D_DecObj* dec, QZ265D_BitReader* br, QZ265D_SliceHeader* sh,
                            const QZ265D_NalHeader* nal) {
  if (dec == nullptr || br == nullptr || sh == nullptr || nal == nullptr) {
    return QZ265D_ERR_NULL_POINTER;
  }
  // All segments of a picture must share one temporal id. The first segment is exempt, since it
  // sets the value the others are compared with.
  if (sh->first_slice_segment_in_pic_flag == 0 && dec->firstSliceSeen != 0 &&
      nal->TemporalId != dec->firstSliceTemporalId) {
    QZ265D_LOG(dec, kQz265dLogError,
               "IQZ265D_Decode : the value of nuh_temporal_id is %d, it is not equal to firstSliceSegment "
               "nuh_temporal_id!\n",
               nal->TemporalId);
    return QZ265D_ERR_SLICE_HEADER;
  }
  sh->no_output_of_prior_pics_flag = 0;
  // Only IRAP pictures carry this bit. Reading it for another NAL type would shift the parameter
  // set id and everything behind it.
  if (IsIrapNalType(nal->nal_unit_type)) {
    sh->no_output_of_prior_pics_flag = ReadBit(br);
  }
  sh->slice_pic_parameter_set_id = ReadUe(br);
  // Must come before the id is used as an index into ppsStore.
  if (sh->slice_pic_parameter_set_id > static_cast<uint32_t>(dec->iMaxPPSNum - 1)) {
    QZ265D_LOG(dec, kQz265dLogError,
               "IQZ265D_Decode : the value of slice_pic_parameter_set_id is %d, it should be in the range of "
               "0~(iMaxPPSNum - 1)!\n",
               static_cast<int32_t>(sh->slice_pic_parameter_set_id));
    return QZ265D_ERR_SLICE_HEADER;
  }
  QZ265D_PPS* pps = &dec->ppsStore[sh->slice_pic_parameter_set_id];
  if (pps->valid == 0) {
    QZ265D_LOG(dec, kQz265dLogError,
               "IQZ265D_Decode : The ID of PPS that current SliceHeader refered is %d, which is not exist!\n",
               static_cast<int32_t>(sh->slice_pic_parameter_set_id));
    return QZ265D_ERR_SLICE_HEADER;
  }
  QZ265D_SPS* sps = &dec->spsStore[pps->pps_seq_parameter_set_id];
  if (sps->valid == 0) {
    QZ265D_LOG(dec, kQz265dLogError, "IQZ265D_Decode : The ID of SPS that current Slice refered is %d, which is not exist!\n",
               static_cast<int32_t>(pps->pps_seq_parameter_set_id));
    return QZ265D_ERR_SLICE_HEADER;
  }
  QZ265D_VPS* vps = &dec->vpsStore[sps->sps_video_parameter_set_id];
  if (vps->valid == 0) {
    QZ265D_LOG(dec, kQz265dLogError, "IQZ265D_Decode : The ID of VPS that current Slice refered is %d, which is not exist!\n",
               static_cast<int32_t>(sps->sps_video_parameter_set_id));
    return QZ265D_ERR_SLICE_HEADER;
  }
  // The PPS's tile maps were built for the picture size of the SPS valid
  // when the PPS arrived; an SPS re-sent since with another size needs a new
  // PPS before its maps can address this picture's CTBs.
  if (pps->mapPicWidthInCtbs != sps->PicWidthInCtbsY || pps->mapPicHeightInCtbs != sps->PicHeightInCtbsY) {
    QZ265D_LOG(dec, kQz265dLogError,
               "IQZ265D_Decode : the tile maps of PPS %d do not fit the picture size of SPS %d, a new PPS is "
               "needed!\n",
               static_cast<int32_t>(pps->pps_pic_parameter_set_id), static_cast<int32_t>(sps->sps_seq_parameter_set_id));
    return QZ265D_ERR_SLICE_HEADER;
  }
  // Written only when they change: the later slice segments of a picture
  // decoded by the row tasks are parsed while other rows reconstruct
  // through these pointers.
  if (dec->curPps != pps || dec->curSps != sps || dec->curVps != vps) {
    dec->curPps = pps;
    dec->curSps = sps;
    dec->curVps = vps;
  }
  dec->curMaxSubLayersMinus1 = sps->sps_max_sub_layers_minus1;
  // Defaults for the early return below: a first segment codes neither field, is always
  // independent and starts at address 0.
  sh->dependent_slice_segment_flag = 0;
  sh->slice_segment_address = 0;
  if (sh->first_slice_segment_in_pic_flag != 0) {
    return QZ265D_OK;
  }
  if (pps->dependent_slice_segments_enabled_flag != 0) {
    sh->dependent_slice_segment_flag = ReadBit(br);
  }
  // The address has just enough bits for the picture's CTB count. A 1920x1080 picture with 64x64
  // CTBs has 30 * 17 = 510 of them, so 9 bits are read and the codes 510 and 511 must be refused.
  const uint32_t picSize = sps->PicWidthInCtbsY * sps->PicHeightInCtbsY;
  sh->slice_segment_address = ReadBits(br, static_cast<int32_t>(CeilLog2(picSize)));
  if (sh->slice_segment_address >= picSize) {
    QZ265D_LOG(dec, kQz265dLogError,
               "IQZ265D_Decode : the value of slice_segment_address is %d, it should be less than "
               "PicSizeInCtbsY,whose value is %d !\n",
               static_cast<int32_t>(sh->slice_segment_address), static_cast<int32_t>(picSize));
    return QZ265D_ERR_SLICE_HEADER;
  }
  // A dependent segment takes most of its fields from the independent one before it, so it is
  // refused when no independent header of the picture has been parsed to its end.
  if (sh->dependent_slice_segment_flag != 0 && dec->independentHeaderValid == 0) {
    return HeaderError(dec, "IQZ265D_Decode : the independent slice segment header is invalid !\n");
  }
  return QZ265D_OK;
}

// Reads just far enough to learn whether a segment is dependent. The return value is either an
// error code or the dependent flag, so a result of 1 is not a failure. It is no pure look: the
// reader moves on, sh is written and the active parameter sets can change.
uint32_t PeekSliceHeader(QZ265D_DecObj* dec, QZ265D_BitReader* br, QZ265D_SliceHeader* sh) {
  if (dec == nullptr || br == nullptr || sh == nullptr) {
    return QZ265D_ERR_NULL_POINTER;
  }
  sh->first_slice_segment_in_pic_flag = ReadBit(br);
  const uint32_t result = DecodeSliceAddress(dec, br, sh, &dec->nalHeader);
  return result != QZ265D_OK ? result : sh->dependent_slice_segment_flag;
}

// Parses what only independent segments carry. DecodeSliceAddress must have succeeded before it,
// as curPps and curSps are used without a check. The order inside is fixed: defaults, POC and
// reference sets, lists, QP and filters, and only then the start of the picture.
uint32_t DecodeSliceBody(QZ265D_DecObj* dec, QZ265D_BitReader* br, QZ265D_SliceHeader* sh,
                         const QZ265D_NalHeader* nal, int32_t* picOrderCntVal) {
  QZ265D_PPS* pps = dec->curPps;
  QZ265D_SPS* sps = dec->curSps;
  const bool first = sh->first_slice_segment_in_pic_flag != 0;
  if (first) {
    // Fresh reference lists for a new picture: nothing of the previous
    // picture's lists may stand for this one's.
    dec->independentHeaderValid = 0;
  }
  SetBodyDefaults(sh, pps);
  // These reserved bits have no use here, but they stand in front of slice_type and must be
  // skipped.
  SkipBits(br, static_cast<int32_t>(pps->num_extra_slice_header_bits));
  sh->slice_type = ReadUe(br);
  if (sh->slice_type >= 3) {
    QZ265D_LOG(dec, kQz265dLogError, "IQZ265D_Decode : the value of slice_type is %d, it should be in the range of 0~2!\n",
               static_cast<int32_t>(sh->slice_type));
    return QZ265D_ERR_SLICE_HEADER;
  }
  // The temporal id serves as an array index here; a value outside the sub-layer range falls back
  // to 0.
  const int32_t tid = nal->TemporalId >= 0 && nal->TemporalId < kQz265dMaxSubLayers ? nal->TemporalId : 0;
  // A picture that is a random access point, or whose sub-layer has a DPB of one picture, has no
  // other picture to refer to. P and B slices are then refused in the base layer, unless current
  // picture referencing lets the picture refer to itself.
  const bool intraOnly = IsIrapNalType(nal->nal_unit_type) || sps->temporal_layer[tid].sps_max_dec_pic_buffering == 1;
  if (intraOnly && sh->slice_type != kQz265dSliceI && nal->nuh_layer_id == 0 && sps->sps_curr_pic_ref_enabled_flag == 0) {
    QZ265D_LOG(dec, kQz265dLogError, "IQZ265D_Decode : the value of slice_type is %d, it should be equal to 2!\n",
               static_cast<int32_t>(sh->slice_type));
    return QZ265D_ERR_SLICE_HEADER;
  }
  if (pps->output_flag_present_flag != 0) {
    sh->pic_output_flag = ReadBit(br);
  }
  uint32_t result = QZ265D_OK;
  // An IDR picture codes neither POC bits nor reference sets. Its POC is 0 on the first segment,
  // and later segments take it from the current picture.
  if (IsIdrNalType(nal->nal_unit_type)) {
    sh->slice_pic_order_cnt_lsb = 0;
    if (first) {
      UpdatePrevTid0Pic(dec);
      *picOrderCntVal = 0;
    } else if (dec->curPic != nullptr) {
      *picOrderCntVal = dec->curPic->PicOrderCntVal;
    } else {
      return HeaderError(dec, "IQZ265D_Decode : the first slice segment in pic is not valid, can't get the poc!\n");
    }
    (void)memset_s(&dec->longTerm, sizeof(dec->longTerm), 0, sizeof(dec->longTerm));
    // Called without any set, so that the lists for an IDR picture are not built from an earlier
    // slice's references. The long-term entries are zeroed just before for the same reason.
    BuildRpsLists(dec, *picOrderCntVal, nullptr, nullptr, &dec->rpsLists);
  } else {
    result = DecodePocAndRps(dec, br, sh, sps, picOrderCntVal);
    if (result != QZ265D_OK) {
      return result;
    }
  }
  if (sps->sample_adaptive_offset_enabled_flag != 0) {
    sh->slice_sao_luma_flag = ReadBit(br);
    sh->slice_sao_chroma_flag = ReadBit(br);
  }
  if (sh->slice_type != kQz265dSliceI) {
    result = DecodeReferenceLists(dec, br, sh, sps, pps, *picOrderCntVal);
    if (result != QZ265D_OK) {
      return result;
    }
  } else {
    sh->num_ref_idx_l0_active = 0;
    sh->num_ref_idx_l1_active = 0;
    dec->refPicList[0].numActive = 0;
    dec->refPicList[1].numActive = 0;
  }
  result = DecodeQpAndFilters(dec, br, sh, pps);
  if (result != QZ265D_OK) {
    return result;
  }
  // The picture is started only after the whole body has parsed, so a bad body does not begin one.
  // StartPicture takes the reference sets built above, and it must run before DecodeHeaderTail,
  // which needs curPic.
  if (first) {
    dec->anyPicStarted = 1;
    dec->lastPicNalType = nal->nal_unit_type;
    dec->lastPicTemporalId = nal->TemporalId;
    dec->lastPicPoc = *picOrderCntVal;
    StartPicture(dec, *picOrderCntVal, &dec->rpsLists);
    if (dec->curPic == nullptr) {
      return HeaderError(dec, "IQZ265D_Decode : failed to allocate DPB!\n");
    }
  }
  // Not reached for dependent segments, so in a header object that is used again they keep the
  // address of the independent segment they belong to.
  sh->SliceAddrRs = static_cast<int32_t>(sh->slice_segment_address);
  // Set as the last step, which lets dependent segments build on this header. For a first segment
  // the flag was cleared on entry, so a failure on the way leaves them refused.
  dec->independentHeaderValid = 1;
  return QZ265D_OK;
}

// Entry point for a full header parse. Callers should pass the same header object for the segments
// of a slice, because a dependent segment does not fill the body fields and uses those left by the
// independent one.
uint32_t DecodeSliceHeader(QZ265D_DecObj* dec, QZ265D_BitReader* br, QZ265D_SliceHeader* sh,
                           int32_t restoreNalHeader, int32_t /*reserved*/) {
  if (dec == nullptr || br == nullptr || sh == nullptr) {
    return QZ265D_ERR_NULL_POINTER;
  }
  // Must happen before anything below, because the NAL type and temporal id in dec->nalHeader
  // steer the parsing.
  if (restoreNalHeader != 0) {
    dec->nalHeader = dec->savedNalHeader;
  }
  sh->first_slice_segment_in_pic_flag = ReadBit(br);
  // A new picture begins: the marks of the previous one are dropped before any check can fail, so
  // that an error in this header cannot leave them standing for the new picture.
  if (sh->first_slice_segment_in_pic_flag != 0) {
    dec->firstSliceSeen = 0;
    dec->missingReference = 0;
    dec->geometry.pictureValid = 0;
  }
  uint32_t result = DecodeSliceAddress(dec, br, sh, &dec->nalHeader);
  if (result != QZ265D_OK) {
    return result;
  }
  if (sh->dependent_slice_segment_flag == 0) {
    int32_t poc = 0;
    result = DecodeSliceBody(dec, br, sh, &dec->nalHeader, &poc);
    if (result != QZ265D_OK) {
      return result;
    }
  }
  return DecodeHeaderTail(dec, br, sh);
}
