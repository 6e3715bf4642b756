/*
 * Turns slice and parameter set syntax into the pictures that a slice predicts from. A short-term
 * set is read into a syntax struct, either listed outright or predicted from an earlier set, and
 * then derived into signed POC offsets. DerivePoc must come first for a picture, because long-term
 * entries and list building start from its POC. BuildRpsLists then matches offsets and long-term
 * entries against the marked picture slots, and BuildRefPicLists merges its lists into the slice's
 * final ones. The decoder object carries shared state: DerivePoc sets NoRaslOutputFlag, which
 * decides whether a picture missing during list building raises missingReference.
 */
#include "codecs/h265_decoder/qz265d_ref_pics.h"

#include <climits>
#include <cstddef>

#include "codecs/h265_decoder/qz265d_dec_obj.h"
#include "support/securec/securec.h"

namespace {

// ReadUe can deliver far larger numbers than the syntax permits, so both bounds are tested before
// the values are cast to int32_t and summed.
constexpr uint32_t kMaxAbsDeltaRpsMinus1 = 32767;
constexpr uint32_t kMaxDeltaPocMinus1 = 32767;

// DPB size of the highest temporal sub-layer, the limit for explicitly coded sets. A sub-layer
// count beyond the supported range falls back to the last sub-layer instead of indexing past it.
int32_t HighestDpbSize(const QZ265D_SPS* sps) {
  const uint32_t top = sps->sps_max_sub_layers_minus1 < static_cast<uint32_t>(kQz265dMaxSubLayers)
                           ? sps->sps_max_sub_layers_minus1
                           : kQz265dMaxSubLayers - 1;
  return static_cast<int32_t>(sps->temporal_layer[top].sps_max_dec_pic_buffering);
}

// Reads the inter-predicted form and hands back the set it predicts from; refRps is written only
// on success. stRpsIdx must be at least 1, since the unsigned bound stRpsIdx - 1 would wrap at 0.
int32_t ReadPredictedSyntax(QZ265D_DecObj* dec, QZ265D_BitReader* br, uint32_t stRpsIdx,
                            uint32_t numShortTermRefPicSets, const QZ265D_ShortTermRps* rpsArray,
                            QZ265D_StRpsSyntax* syntax, const QZ265D_ShortTermRps** refRps) {
  // Only the set in a slice header, whose index equals the number of SPS sets, may pick its
  // reference; an SPS set uses the one directly before it. With 4 SPS sets, index 4 and
  // delta_idx_minus1 = 1 give refIdx 4 - 2 = 2.
  syntax->delta_idx_minus1 = stRpsIdx == numShortTermRefPicSets ? ReadUe(br) : 0;
  if (syntax->delta_idx_minus1 > stRpsIdx - 1) {
    QZ265D_LOG(dec, kQz265dLogError,
               "IQZ265D_Decode : the value of delta_idx_minus1 is %d,it should be less than %d !\n",
               static_cast<int32_t>(syntax->delta_idx_minus1), static_cast<int32_t>(stRpsIdx));
    return -1;
  }
  syntax->delta_rps_sign = ReadBit(br);
  syntax->abs_delta_rps_minus1 = ReadUe(br);
  if (syntax->abs_delta_rps_minus1 > kMaxAbsDeltaRpsMinus1) {
    QZ265D_LOG(dec, kQz265dLogError,
               "IQZ265D_Decode : the value of abs_delta_rps_minus1 is %d,it should be in the range of 0~32767 !\n",
               static_cast<int32_t>(syntax->abs_delta_rps_minus1));
    return -1;
  }
  const uint32_t refIdx = stRpsIdx - (syntax->delta_idx_minus1 + 1);
  const QZ265D_ShortTermRps* ref = &rpsArray[refIdx];
  // A set that failed to decode has valid at 0, so nothing can be predicted from it.
  if (ref->valid == 0) {
    QZ265D_LOG(dec, kQz265dLogError, "IQZ265D_Decode :  the %d-th candidate short-term RPS is not valid!\n",
               static_cast<int32_t>(refIdx));
    return -1;
  }
  const int32_t numDeltaPocs = ref->NumNegativePics + ref->NumPositivePics;
  // Runs one step past the reference's pictures: the first flags belong to its negative pictures,
  // the next to its positive ones, and the last flag to the reference set's own offset, deltaRps.
  for (int32_t j = 0; j <= numDeltaPocs; ++j) {
    syntax->used_by_curr_pic_flag[j] = ReadBit(br);
    // A picture used by the current one must be kept, so its flag is inferred as 1 and no bit is
    // read. Used 0 with use_delta 1 keeps the picture for later pictures only; 0 and 0 drops it.
    syntax->use_delta_flag[j] = syntax->used_by_curr_pic_flag[j] != 0 ? 1 : ReadBit(br);
  }
  *refRps = ref;
  return 0;
}

int32_t ReadExplicitSyntax(QZ265D_DecObj* dec, QZ265D_BitReader* br, const QZ265D_SPS* sps,
                           QZ265D_StRpsSyntax* syntax) {
  const uint32_t dpb = static_cast<uint32_t>(HighestDpbSize(sps));
  syntax->num_negative_pics = ReadUe(br);
  // The counts drive the loops below that write into fixed-size arrays, so each is checked before
  // any entry is read.
  if (syntax->num_negative_pics > static_cast<uint32_t>(kQz265dMaxRpsPics) || syntax->num_negative_pics > dpb) {
    QZ265D_LOG(dec, kQz265dLogError,
               "IQZ265D_Decode : the value of num_negative_pics is %d,it should be less than "
               "sps_max_dec_pic_buffering !\n",
               static_cast<int32_t>(syntax->num_negative_pics));
    return -1;
  }
  syntax->num_positive_pics = ReadUe(br);
  // Both counts are within kQz265dMaxRpsPics by the time they are added, so the unsigned sum
  // cannot wrap.
  if (syntax->num_positive_pics > static_cast<uint32_t>(kQz265dMaxRpsPics) ||
      syntax->num_negative_pics + syntax->num_positive_pics > dpb) {
    QZ265D_LOG(dec, kQz265dLogError, "IQZ265D_Decode : the value of num_positive_pics is out of the range!\n");
    return -1;
  }
  for (uint32_t i = 0; i < syntax->num_negative_pics; ++i) {
    syntax->delta_poc_s0_minus1[i] = ReadUe(br);
    if (syntax->delta_poc_s0_minus1[i] > kMaxDeltaPocMinus1) {
      QZ265D_LOG(dec, kQz265dLogError,
                 "IQZ265D_Decode : the value of delta_poc_s0_minus1 is %d,it should be less than 32768 !\n",
                 static_cast<int32_t>(syntax->delta_poc_s0_minus1[i]));
      return -1;
    }
    syntax->used_by_curr_pic_s0_flag[i] = ReadBit(br);
  }
  for (uint32_t i = 0; i < syntax->num_positive_pics; ++i) {
    syntax->delta_poc_s1_minus1[i] = ReadUe(br);
    if (syntax->delta_poc_s1_minus1[i] > kMaxDeltaPocMinus1) {
      QZ265D_LOG(dec, kQz265dLogError,
                 "IQZ265D_Decode : the value of delta_poc_s1_minus1 is %d,it should be less than 32768 !\n",
                 static_cast<int32_t>(syntax->delta_poc_s1_minus1[i]));
      return -1;
    }
    syntax->used_by_curr_pic_s1_flag[i] = ReadBit(br);
  }
  return 0;
}

// Adds one picture to a half-built set. False means the array is full; the callers pass that on,
// so an oversized set is rejected rather than cut short.
bool Append(int32_t* deltas, int32_t* used, int32_t* count, int32_t delta, int32_t usedFlag) {
  if (*count >= kQz265dMaxRpsPics) {
    return false;
  }
  deltas[*count] = delta;
  used[*count] = usedFlag;
  ++*count;
  return true;
}

// Shifts each delta of the reference set by deltaRps and sorts the results by sign. With S0 {-1,
// -3}, S1 {2}, deltaRps -2 and all flags 1, the new S0 is {-2, -3, -5} and S1 is empty: 2 - 2
// gives 0, which is the current picture and fits neither side.
bool DerivePredicted(const QZ265D_StRpsSyntax* s, const QZ265D_ShortTermRps* ref, QZ265D_ShortTermRps* t) {
  // Sign 1 with abs_delta_rps_minus1 = 1 gives -1 * 2 = -2. The magnitude is at least 1, so
  // deltaRps is never 0 and belongs to exactly one side.
  const int32_t deltaRps = (1 - 2 * static_cast<int32_t>(s->delta_rps_sign)) *
                           (static_cast<int32_t>(s->abs_delta_rps_minus1) + 1);
  const int32_t numNeg = ref->NumNegativePics;
  const int32_t numPos = ref->NumPositivePics;
  const int32_t numDelta = numNeg + numPos;
  int32_t i = 0;
  // H.265 (7-61): S0 from the reference's S1 (last first), deltaRps itself,
  // then the reference's S0.
  for (int32_t j = numPos - 1; j >= 0; --j) {
    // Flags are numbered with the reference's negative pictures first, hence the numNeg offset for
    // S1 entries.
    const int32_t dPoc = ref->DeltaPocS1[j] + deltaRps;
    if (dPoc < 0 && s->use_delta_flag[numNeg + j] != 0 &&
        !Append(t->DeltaPocS0, t->UsedByCurrPicS0, &i, dPoc, static_cast<int32_t>(s->used_by_curr_pic_flag[numNeg + j]))) {
      return false;
    }
  }
  // The three steps run in this order so that S0 comes out nearest picture first, provided the
  // reference set is ordered that way too.
  if (deltaRps < 0 && s->use_delta_flag[numDelta] != 0 &&
      !Append(t->DeltaPocS0, t->UsedByCurrPicS0, &i, deltaRps, static_cast<int32_t>(s->used_by_curr_pic_flag[numDelta]))) {
    return false;
  }
  for (int32_t j = 0; j < numNeg; ++j) {
    const int32_t dPoc = ref->DeltaPocS0[j] + deltaRps;
    if (dPoc < 0 && s->use_delta_flag[j] != 0 &&
        !Append(t->DeltaPocS0, t->UsedByCurrPicS0, &i, dPoc, static_cast<int32_t>(s->used_by_curr_pic_flag[j]))) {
      return false;
    }
  }
  t->NumNegativePics = i;
  // (7-62): S1 from the reference's S0 (last first), deltaRps, then its S1.
  i = 0;
  // Mirror image of the S0 pass: the reference's negative deltas can turn positive only when
  // deltaRps is positive.
  for (int32_t j = numNeg - 1; j >= 0; --j) {
    const int32_t dPoc = ref->DeltaPocS0[j] + deltaRps;
    if (dPoc > 0 && s->use_delta_flag[j] != 0 &&
        !Append(t->DeltaPocS1, t->UsedByCurrPicS1, &i, dPoc, static_cast<int32_t>(s->used_by_curr_pic_flag[j]))) {
      return false;
    }
  }
  if (deltaRps > 0 && s->use_delta_flag[numDelta] != 0 &&
      !Append(t->DeltaPocS1, t->UsedByCurrPicS1, &i, deltaRps, static_cast<int32_t>(s->used_by_curr_pic_flag[numDelta]))) {
    return false;
  }
  for (int32_t j = 0; j < numPos; ++j) {
    const int32_t dPoc = ref->DeltaPocS1[j] + deltaRps;
    if (dPoc > 0 && s->use_delta_flag[numNeg + j] != 0 &&
        !Append(t->DeltaPocS1, t->UsedByCurrPicS1, &i, dPoc, static_cast<int32_t>(s->used_by_curr_pic_flag[numNeg + j]))) {
      return false;
    }
  }
  t->NumPositivePics = i;
  // A set never holds more pictures than a DPB can.
  return t->NumNegativePics + t->NumPositivePics <= kQz265dMaxRpsPics;
}

// The first slot in slot order that holds a reference picture of the
// current coded video sequence matching `match`.
template <typename Match>
int32_t FindReference(const QZ265D_DecObj* dec, Match match) {
  const int32_t slots = PictureSlotCount(dec);
  for (int32_t i = 0; i < slots; ++i) {
    const QZ265D_Picture* pic = &dec->pictures[i];
    // POC values can repeat after a new coded video sequence starts, so the sequence counter keeps
    // pictures left from an earlier one from matching.
    if (pic->sequenceCounter == dec->cvsCounter && (pic->marking & kQz265dMarkReference) != 0 && match(pic)) {
      return i;
    }
  }
  return -1;
}

// Entries beyond kQz265dRpsListSize are ignored, which keeps iNumPic a valid bound for all three
// arrays.
void AddEntry(QZ265D_RpsList* list, int32_t poc, int32_t slot, bool longTerm) {
  if (list->iNumPic >= kQz265dRpsListSize) {
    return;
  }
  list->poc[list->iNumPic] = poc;
  list->slot[list->iNumPic] = static_cast<uint8_t>(slot);
  list->longTerm[list->iNumPic] = longTerm ? 1 : 0;
  ++list->iNumPic;
}

// An entry whose picture is missing takes slot 0. The Foll entries of an
// IRAP picture that starts a coded video sequence have no pictures by
// definition (they serve only the leading pictures that are skipped), so
// they do not mark the picture as damaged.
void MissingEntry(QZ265D_DecObj* dec, bool foll) {
  // NoRaslOutputFlag must already describe the current picture, so DerivePoc has to run before the
  // lists are built.
  const bool expected = foll && IsIrapNalType(dec->nalHeader.nal_unit_type) && dec->NoRaslOutputFlag == 1;
  if (!expected) {
    dec->missingReference = 1;
  }
}

}  // namespace

int32_t DecodeShortTermRps(QZ265D_DecObj* dec, const QZ265D_SPS* sps, QZ265D_BitReader* br, uint32_t stRpsIdx,
                           uint32_t numShortTermRefPicSets, QZ265D_ShortTermRps* rpsArray) {
  // An index equal to kQz265dMaxStRps is accepted because the slice header's own set is stored
  // behind the SPS sets; rpsArray therefore needs one element more than that constant.
  if (stRpsIdx > static_cast<uint32_t>(kQz265dMaxStRps)) {
    return -1;
  }
  QZ265D_ShortTermRps* target = &rpsArray[stRpsIdx];
  // Cleared before parsing, so each failure below leaves the entry marked invalid and stale
  // content cannot serve as a reference.
  target->valid = 0;
  QZ265D_StRpsSyntax syntax;
  (void)memset_s(&syntax, sizeof(syntax), 0, sizeof(syntax));
  const QZ265D_ShortTermRps* ref = nullptr;
  // Set 0 has no earlier set to predict from, so its prediction flag is not in the bitstream. It
  // stays 0 and the explicit form is read.
  if (stRpsIdx != 0) {
    syntax.inter_ref_pic_set_prediction_flag = ReadBit(br);
  }
  int32_t result = 0;
  if (syntax.inter_ref_pic_set_prediction_flag != 0) {
    result = ReadPredictedSyntax(dec, br, stRpsIdx, numShortTermRefPicSets, rpsArray, &syntax, &ref);
  } else {
    result = ReadExplicitSyntax(dec, br, sps, &syntax);
  }
  if (result != 0) {
    return -1;
  }
  if (!DeriveShortTermRps(&syntax, ref, target)) {
    QZ265D_LOG(dec, kQz265dLogError,
               "IQZ265D_Decode : the short-term RPS %d predicts more than %d pictures!\n",
               static_cast<int32_t>(stRpsIdx), kQz265dMaxRpsPics);
    return -1;
  }
  return 0;
}

bool DeriveShortTermRps(const QZ265D_StRpsSyntax* syntax, const QZ265D_ShortTermRps* refRps,
                        QZ265D_ShortTermRps* target) {
  // Built in a local and copied only once complete. On failure the target merely loses its valid
  // mark and never holds a half-derived mix.
  QZ265D_ShortTermRps derived;
  (void)memset_s(&derived, sizeof(derived), 0, sizeof(derived));
  if (syntax->inter_ref_pic_set_prediction_flag != 0) {
    if (refRps == nullptr || !DerivePredicted(syntax, refRps, &derived)) {
      target->valid = 0;
      return false;
    }
  } else {
    int32_t poc = 0;
    derived.NumNegativePics = static_cast<int32_t>(syntax->num_negative_pics);
    for (int32_t i = 0; i < derived.NumNegativePics; ++i) {
      // The syntax codes the gap to the previous entry minus 1, so the deltas are running sums:
      // coded values 0 and 1 give -1, then -3.
      poc -= static_cast<int32_t>(syntax->delta_poc_s0_minus1[i]) + 1;
      derived.DeltaPocS0[i] = poc;
      derived.UsedByCurrPicS0[i] = static_cast<int32_t>(syntax->used_by_curr_pic_s0_flag[i]);
    }
    // The positive side counts from the current picture again: coded values 1 and 0 give 2, then
    // 3.
    poc = 0;
    derived.NumPositivePics = static_cast<int32_t>(syntax->num_positive_pics);
    for (int32_t i = 0; i < derived.NumPositivePics; ++i) {
      poc += static_cast<int32_t>(syntax->delta_poc_s1_minus1[i]) + 1;
      derived.DeltaPocS1[i] = poc;
      derived.UsedByCurrPicS1[i] = static_cast<int32_t>(syntax->used_by_curr_pic_s1_flag[i]);
    }
  }
  derived.valid = 1;
  *target = derived;
  return true;
}

// Picks the anchor for the POC derivation. The lastPic fields must still describe the previous
// picture here; if that one does not qualify, the older anchor stays in place.
void UpdatePrevTid0Pic(QZ265D_DecObj* dec) {
  if (dec->anyPicStarted == 0 || IsIdrNalType(dec->nalHeader.nal_unit_type)) {
    dec->prevTid0Poc = 0;
    return;
  }
  const int32_t type = dec->lastPicNalType;
  const bool subLayerNonRefOrLeading = type == kQz265dNalTrailN || (type >= kQz265dNalRadlN && type <= kQz265dNalRsvVclN14);
  // Leading and sub-layer non-reference pictures can be dropped from a stream, so an anchor taken
  // from one could differ between decoders.
  if (dec->lastPicTemporalId == 0 && !subLayerNonRefOrLeading) {
    dec->prevTid0Poc = dec->lastPicPoc;
  }
}

bool DerivePoc(QZ265D_DecObj* dec, int32_t* poc) {
  const QZ265D_SliceHeader* sh = &dec->sliceHeader;
  if (sh->first_slice_segment_in_pic_flag == 0) {
    // A later segment takes over the POC of a picture already started; without one there is
    // nothing to take.
    if (dec->curPic == nullptr) {
      return false;
    }
    *poc = dec->curPic->PicOrderCntVal;
    return true;
  }
  UpdatePrevTid0Pic(dec);
  const int64_t maxLsb = int64_t{1} << dec->curSps->log2_max_pic_order_cnt_lsb;
  const int64_t prevPoc = dec->prevTid0Poc;
  // The remainder of a negative POC is negative in C++, so it is shifted into 0..maxLsb - 1. With
  // maxLsb 16, POC -3 gives lsb 13 and msb -16.
  const int64_t prevLsb = ((prevPoc % maxLsb) + maxLsb) % maxLsb;
  const int64_t prevMsb = prevPoc - prevLsb;
  const int64_t lsb = sh->slice_pic_order_cnt_lsb;
  int64_t msb = prevMsb;
  // A jump of about half the lsb range or more is read as a wrap. With maxLsb 16 and previous POC
  // 30 (msb 16, lsb 14), lsb 2 gives 32 + 2 = 34; with previous POC 34, lsb 14 steps back to 16 +
  // 14 = 30.
  if (lsb < prevLsb && prevLsb - lsb >= maxLsb / 2) {
    msb = prevMsb + maxLsb;
  } else if (lsb > prevLsb && lsb - prevLsb > maxLsb / 2) {
    msb = prevMsb - maxLsb;
  }
  const int32_t type = dec->nalHeader.nal_unit_type;
  const bool bla = type >= kQz265dNalBlaWLp && type <= kQz265dNalBlaNLp;
  if (bla || (IsIrapNalType(type) && dec->firstPicture != 0)) {
    dec->NoRaslOutputFlag = 1;
    // The count restarts here, so the POC is the coded lsb alone, whatever the previous anchor
    // was.
    msb = 0;
  } else if (IsIrapNalType(type)) {
    dec->NoRaslOutputFlag = 0;
  } else if (dec->firstPicture != 0) {
    // A later non-IRAP picture enters none of these branches and keeps the flag as it was.
    dec->NoRaslOutputFlag = 1;
  }
  const int64_t value = msb + lsb;
  // The sum is formed in 64 bits so that leaving the int32_t range can be detected before the
  // cast.
  if (value > INT32_MAX || value < INT32_MIN) {
    return false;
  }
  *poc = static_cast<int32_t>(value);
  return true;
}

void DeriveLongTermEntries(int32_t picOrderCntVal, const QZ265D_SPS* sps, const QZ265D_SliceHeader* sh,
                           QZ265D_LongTermEntries* out) {
  const int64_t maxLsb = int64_t{1} << sps->log2_max_pic_order_cnt_lsb;
  out->numLongTermSps = static_cast<int32_t>(sh->num_long_term_sps);
  out->numLongTermPics = static_cast<int32_t>(sh->num_long_term_pics);
  int32_t total = out->numLongTermSps + out->numLongTermPics;
  // Only the loop bound is limited. The stored counts keep the header's values, which is why
  // BuildRpsLists applies the same limit again.
  if (total > kQz265dMaxLongTerm) {
    total = kQz265dMaxLongTerm;
  }
  int64_t cycle = 0;
  for (int32_t i = 0; i < total; ++i) {
    int64_t pocLsbLt = 0;
    // Entries chosen from the SPS table come first, followed by those spelled out in the slice
    // header.
    if (i < out->numLongTermSps) {
      pocLsbLt = sps->lt_ref_pic_poc_lsb_sps[sh->lt_idx_sps[i]];
      out->usedByCurrPicLt[i] = static_cast<int32_t>(sps->used_by_curr_pic_lt_sps_flag[sh->lt_idx_sps[i]]);
    } else {
      pocLsbLt = sh->poc_lsb_lt[i];
      out->usedByCurrPicLt[i] = static_cast<int32_t>(sh->used_by_curr_pic_lt_flag[i]);
    }
    // MSB cycles are coded as differences within each of the two groups, so the sum restarts at
    // the second group. Coded 1, 2 for SPS entries and 1 for a header entry give 1, 3, 1.
    if (i == 0 || i == out->numLongTermSps) {
      cycle = sh->delta_poc_msb_cycle_lt[i];
    } else {
      cycle += sh->delta_poc_msb_cycle_lt[i];
    }
    out->deltaPocMsbPresent[i] = static_cast<int32_t>(sh->delta_poc_msb_present_flag[i]);
    if (out->deltaPocMsbPresent[i] != 0) {
      // Removes the current lsb, steps back whole cycles and adds the wanted lsb. POC 100 with
      // maxLsb 16 and lsb 4, a wanted lsb of 7 and cycle 2 give 100 - 4 + 7 - 32 = 71.
      out->pocToFind[i] = static_cast<int64_t>(picOrderCntVal) - sh->slice_pic_order_cnt_lsb + pocLsbLt -
                          cycle * maxLsb;
    } else {
      out->pocToFind[i] = pocLsbLt;
    }
  }
}

void BuildRpsLists(QZ265D_DecObj* dec, int32_t picOrderCntVal, const QZ265D_ShortTermRps* stRps,
                   const QZ265D_LongTermEntries* lt, QZ265D_RpsLists* out) {
  (void)memset_s(out, sizeof(*out), 0, sizeof(*out));
  const int32_t layer = dec->nalHeader.nuh_layer_id;
  if (stRps != nullptr) {
    for (int32_t dir = 0; dir < 2; ++dir) {
      const int32_t count = dir == 0 ? stRps->NumNegativePics : stRps->NumPositivePics;
      for (int32_t i = 0; i < count; ++i) {
        const int32_t delta = dir == 0 ? stRps->DeltaPocS0[i] : stRps->DeltaPocS1[i];
        const int32_t used = dir == 0 ? stRps->UsedByCurrPicS0[i] : stRps->UsedByCurrPicS1[i];
        const int64_t poc = static_cast<int64_t>(picOrderCntVal) + delta;
        int32_t slot = FindReference(dec, [&](const QZ265D_Picture* pic) {
          return pic->PicOrderCntVal == poc && pic->nuh_layer_id == layer;
        });
        if (slot < 0) {
          // Only an entry the current picture does not use can be excused as missing; a used one
          // sets missingReference.
          MissingEntry(dec, used == 0);
          slot = 0;
        }
        // Used pictures are split by direction, while unused ones from both directions share
        // ST_FOLL, which BuildRefPicLists never reads.
        QZ265D_RpsList* list = &out->list[used != 0 ? (dir == 0 ? ST_CURR_BEF : ST_CURR_AFT) : ST_FOLL];
        AddEntry(list, static_cast<int32_t>(poc), slot, false);
      }
    }
  }
  if (lt == nullptr) {
    return;
  }
  const int64_t maxLsb = int64_t{1} << dec->curSps->log2_max_pic_order_cnt_lsb;
  const int32_t total = lt->numLongTermSps + lt->numLongTermPics;
  for (int32_t i = 0; i < total && i < kQz265dMaxLongTerm; ++i) {
    const int64_t value = lt->pocToFind[i];
    const bool msb = lt->deltaPocMsbPresent[i] != 0;
    int32_t slot = FindReference(dec, [&](const QZ265D_Picture* pic) {
      if (msb) {
        return pic->PicOrderCntVal == value && pic->nuh_layer_id == layer;
      }
      return ((static_cast<int64_t>(pic->PicOrderCntVal) % maxLsb) + maxLsb) % maxLsb == value;
    });
    const bool used = lt->usedByCurrPicLt[i] != 0;
    int32_t poc = 0;
    if (slot < 0) {
      MissingEntry(dec, !used);
      slot = 0;
      // Without a picture, the searched value is all there is to report, limited to 32 bits. For a
      // found picture the full POC is stored, which can differ from the search key: lsb 7 may
      // match POC 71.
      poc = static_cast<int32_t>(value > INT32_MAX ? INT32_MAX : (value < INT32_MIN ? INT32_MIN : value));
    } else {
      poc = dec->pictures[slot].PicOrderCntVal;
    }
    AddEntry(&out->list[used ? LT_CURR : LT_FOLL], poc, slot, true);
  }
}

// Counts only the three lists the current picture may predict from; the Foll lists do not matter
// here.
uint32_t CheckNumPicTotalCurr(QZ265D_DecObj* dec, const QZ265D_RpsLists* lists, int32_t* count) {
  const int32_t total =
      lists->list[ST_CURR_BEF].iNumPic + lists->list[ST_CURR_AFT].iNumPic + lists->list[LT_CURR].iNumPic;
  const int32_t type = dec->nalHeader.nal_unit_type;
  // Pictures of these types are intra coded and should have no current references. This is only
  // logged, and the count still goes to the limit check.
  if (type >= kQz265dNalBlaWLp && type <= kQz265dNalCra && total > 0) {
    QZ265D_LOG(dec, kQz265dLogWarning,
               "IQZ265D_Decode : The NALU Type is %d, the variable NumPocTotalCurr should be equal to 0!\n", type);
  }
  if (total > dec->iMaxRefNum) {
    QZ265D_LOG(dec, kQz265dLogError, "IQZ265D_Decode : The value of RefPic is %d, should be less than or equal to %d!\n",
               total, dec->iMaxRefNum);
    *count = 0;
    return QZ265D_ERR_MAX_REF_NUM;
  }
  *count = total;
  return QZ265D_OK;
}

// Joins the three current lists into one candidate list per direction, then picks the active
// entries from it. An error can come after list 0 is already filled, so refLists is meaningful
// only with QZ265D_OK.
uint32_t BuildRefPicLists(QZ265D_DecObj* dec, const QZ265D_RpsLists* lists, QZ265D_RefPicList* refLists,
                          int32_t picOrderCntVal) {
  const QZ265D_SliceHeader* sh = &dec->sliceHeader;
  const bool currPicRef = dec->curSps->sps_curr_pic_ref_enabled_flag != 0;
  // The current picture's slot once it has one; until then a placeholder
  // that the picture start replaces.
  const uint8_t currentSlot =
      (sh->first_slice_segment_in_pic_flag == 0 && dec->curPic != nullptr)
          ? static_cast<uint8_t>(dec->curPic->slotIndex)
          : kQz265dCurrentPicSlot;
  // Slices other than B fill list 0 only; list 1 keeps the numActive of 0 set below.
  const int32_t numLists = sh->slice_type == kQz265dSliceB ? 2 : 1;
  for (int32_t l = 0; l < 2; ++l) {
    refLists[l].numActive = 0;
  }
  for (int32_t l = 0; l < numLists; ++l) {
    // List 0 starts with pictures before the current one in output order and list 1 with those
    // after it, so the likelier references get the small indices.
    const int32_t order[3] = {l == 0 ? ST_CURR_BEF : ST_CURR_AFT, l == 0 ? ST_CURR_AFT : ST_CURR_BEF, LT_CURR};
    // Room for three full RPS lists plus the current picture itself.
    int32_t poc[kQz265dRpsListSize * 3 + 1];
    uint8_t slot[kQz265dRpsListSize * 3 + 1];
    uint8_t longTerm[kQz265dRpsListSize * 3 + 1];
    int32_t length = 0;
    for (int32_t which : order) {
      const QZ265D_RpsList* list = &lists->list[which];
      for (int32_t i = 0; i < list->iNumPic; ++i) {
        poc[length] = list->poc[i];
        slot[length] = list->slot[i];
        longTerm[length] = list->longTerm[i];
        ++length;
      }
    }
    if (currPicRef) {
      poc[length] = picOrderCntVal;
      slot[length] = currentSlot;
      // The current picture counts as a long-term reference while it is being decoded, so it is
      // flagged as one.
      longTerm[length] = 1;
      ++length;
    }
    const uint32_t active = l == 0 ? sh->num_ref_idx_l0_active : sh->num_ref_idx_l1_active;
    const bool modified = (l == 0 ? sh->ref_pic_list_modification_flag_l0 : sh->ref_pic_list_modification_flag_l1) != 0;
    const uint32_t* entries = l == 0 ? sh->list_entry_l0 : sh->list_entry_l1;
    QZ265D_RefPicList* out = &refLists[l];
    // Must precede the loop below, which takes indices modulo length.
    if (length == 0) {
      return QZ265D_ERR_SLICE_HEADER;
    }
    for (uint32_t k = 0; k < active && k <= static_cast<uint32_t>(kQz265dMaxRefIdx); ++k) {
      // The candidates repeat when more entries are active than exist: 3 candidates and 5 active
      // entries give indices 0, 1, 2, 0, 1. With modification, the slice header names the
      // candidate instead.
      const uint32_t index = (modified ? entries[k] : k) % static_cast<uint32_t>(length);
      out->poc[k] = poc[index];
      out->slot[k] = slot[index];
      out->longTerm[k] = longTerm[index];
    }
    out->numActive = static_cast<int32_t>(active);
    if (currPicRef && l == 0 && active > 0 && out->slot[active - 1] != currentSlot) {
      out->poc[active - 1] = picOrderCntVal;
      out->slot[active - 1] = currentSlot;
      out->longTerm[active - 1] = 1;
    }
    if (!currPicRef) {
      for (uint32_t k = 0; k < active; ++k) {
        const QZ265D_Picture* pic = &dec->pictures[out->slot[k]];
        // BuildRpsLists points missing pictures at slot 0, which may hold nothing usable or a
        // picture with the current POC; the slice is refused then. With current picture
        // referencing this test is skipped, as a slot may still be the kQz265dCurrentPicSlot
        // placeholder, which is no real index.
        if (pic->available != 1 || pic->PicOrderCntVal == picOrderCntVal) {
          return QZ265D_ERR_SLICE_HEADER;
        }
      }
    }
  }
  return QZ265D_OK;
}
