/*
 * Prepares a slice, codes its CTU rows and builds the slice NAL unit. InitSliceContext copies the
 * frame's decisions into constParams and derives thresholds from the slice QP; EncodeSlice then
 * fills the header values, splits the bitstream buffer among the substreams and runs the rows in
 * one of three ways: as wavefront jobs, as a single run, or row by row on the calling thread.
 * EncodeSliceEnd waits for the rows, measures the substreams, joins them and only then has
 * GetSliceHead list the header, since the header carries the substream sizes. Success and
 * FailSlice both hand the slice back through the frame's sliceEncCtxQueue.
 */
#include "codecs/screen_encoder/h265encoder/slice.h"

#include <cmath>
#include <cstring>

#include "codecs/screen_encoder/h265encoder/cabac.h"
#include "codecs/screen_encoder/h265encoder/ctu.h"
#include "codecs/screen_encoder/h265encoder/ehkt.h"
#include "codecs/screen_encoder/h265encoder/lambda.h"
#include "codecs/screen_encoder/h265encoder/row_qp.h"
#include "codecs/screen_encoder/qze_codes.h"
#include "support/securec/securec.h"

namespace qze {

namespace {

// Appends syntax elements to a caller-owned array in coding order. The index is both the next free
// slot and the number written so far, so the array must have room for the longest header, entry
// points included.
struct SliceListWriter {
  SyntaxElement* list;
  int32_t index;
  void U(int32_t value, int32_t bits) { Add(value, kCodeU, bits); }
  // Exp-Golomb codes get a width of 0 because their length follows from the value.
  void Ue(int32_t value) { Add(value, kCodeUe, 0); }
  void Se(int32_t value) { Add(value, kCodeSe, 0); }
  void Add(int32_t value, int32_t type, int32_t bits) {
    SyntaxElement& e = list[index++];
    // Cleared on every element; GetSliceHead sets it on the final one when the list is complete,
    // which also removes marks left by an earlier, shorter header.
    e.last = 0;
    e.value = value;
    e.codeType = type;
    e.numBits = bits;
  }
};

// Bits needed to tell v values apart: 5 gives 3, 4 gives 2, and both 0 and 1 give 0. v must not
// exceed 2^31, or the shift would run past the word.
int32_t CeilLog2(uint32_t v) {
  int32_t n = 0;
  while ((1u << n) < v) ++n;
  return n;
}

// Position of the highest set bit: 300 gives 8 and 256 gives 8. An input of 0 also gives 0.
int32_t FloorLog2(uint32_t v) {
  int32_t n = 0;
  while ((v >> (n + 1)) != 0) ++n;
  return n;
}

// Common failure exit. The state is set first, then the row jobs are waited for, because they
// still use this slice; pushing it to the queue earlier could let its next owner reuse it under
// them. A null message skips the log, and with fewer than two threads the row pool is not touched.
void FailSlice(SliceEncCtx* slice, uint32_t threads, const char* message) {
  QZE_LogCallback log = slice->enc->params.logCallback;
  if (message != nullptr) QZE_LOGE(log, "%s", message);
  slice->sliceState = kSliceFailed;
  if (threads >= 2) QZE_ThreadPoolWaitAllJobDone(slice->rowEncodePool);
  QZE_QueuePush(slice->frame->sliceEncCtxQueue, slice);
}

// H.265 has two IDR types; 20 is IDR_N_LP, the one without leading pictures. For both, the header
// leaves out POC and reference sets.
bool IsIdr(int32_t nalType) { return nalType == kNalIdrWRadl || nalType == 20; }

}  // namespace

// Identity below 30, a table from 30 to 43, and a constant distance of 6 above: 36 gives 34, 43
// gives 37 and 44 gives 38, so the pieces join without a jump.
int32_t ChromaQpFromLuma(int32_t qp) {
  static const uint8_t kTable[14] = {29, 30, 31, 32, 33, 33, 34, 34, 35, 35, 36, 36, 37, 37};
  if (qp < 30) return qp;
  if (qp <= 43) return kTable[qp - 30];
  return qp - 6;
}

// Must run before EncodeSlice, which reads constParams, the slice QP, the CTU range and the SAO
// switches set here.
int32_t InitSliceContext(SliceEncCtx* slice, uint32_t sliceIdx) {
  FrameEncCtx* frame = slice->frame;
  Qz265EncoderObject* enc = slice->enc;
  SliceConstParams c;
  // Fields not assigned below, and any padding, are copied as zero rather than as stack contents.
  std::memset(&c, 0, sizeof(c));
  c.nalUnitType = frame->nalUnitType;
  c.frameType = frame->frameType;
  c.sliceType = frame->sliceType;
  c.poc = frame->poc;
  c.pocRel = frame->pocRel;
  c.temporalId = frame->temporalId;
  c.isRef = frame->isRef;
  c.rps = frame->rps;
  c.refNum[0] = frame->refNum[0];
  c.refNum[1] = frame->refNum[1];
  c.mvdL1Zero = 0;
  c.collocatedFromL0 = frame->collocatedFromL0;
  c.saoLumaDecision = frame->saoLumaOn;
  c.saoChromaDecision = frame->saoChromaOn;
  c.contentClass = frame->contentClass;
  if (memcpy_s(&slice->constParams, sizeof(slice->constParams), &c, sizeof(c)) != 0) {
    QZE_LOGE(enc->params.logCallback, " memcpy SliceConstParams failed!\n");
    return QZE_FAIL;
  }
  const uint32_t ctus = static_cast<uint32_t>(enc->ctuCount);
  slice->sliceIdx = sliceIdx;
  // A slice spans ctuCount CTUs, the whole picture, so index 0 covers addresses 0 up to but not
  // including ctuCount. The end address and end row are exclusive.
  slice->firstCtuAddr = sliceIdx * ctus;
  slice->endCtuAddr = (sliceIdx + 1) * ctus;
  slice->firstCtuRow = slice->firstCtuAddr / static_cast<uint32_t>(enc->ctuCols);
  slice->endCtuRow = slice->endCtuAddr / static_cast<uint32_t>(enc->ctuCols);
  slice->sliceQp = static_cast<uint8_t>(frame->frameQp);
  slice->qpInfo = frame->qpInfo;
  InitRowQpControl(slice);

  // The mean of the two chroma offsets stands for both planes. Clamping to 57 keeps the mapped
  // chroma QP at 51 or less.
  int32_t t = slice->sliceQp + (enc->pps.pps_cb_qp_offset + enc->pps.pps_cr_qp_offset) / 2;
  t = t < 0 ? 0 : (t > 57 ? 57 : t);
  const int32_t qpc = ChromaQpFromLuma(t);
  // Chroma distortion is weighted up where chroma is quantized more finely than luma. With slice
  // QP 36 and no offsets the chroma QP is 34, so the weight is 2^(2/3), about 1.587, or 104032 in
  // the rounded 16-bit fixed-point form.
  slice->chromaDistWeight = std::pow(2.0, (slice->sliceQp - qpc) / 3.0);
  slice->chromaDistWeightQ16 = static_cast<uint32_t>(std::floor(slice->chromaDistWeight * 65536 + 0.5));

  const int32_t ft = frame->frameType;
  slice->lambdaInt = GetIntegerLambda(ft, slice->sliceQp);
  slice->lambdaFloat = GetFloatLambda(ft, slice->sliceQp);
  slice->lambdaSqrt = GetSqrtLambda(ft, slice->sliceQp);
  slice->lambdaSqrt2 = GetSqrt2Lambda(ft, slice->sliceQp);

  const uint32_t l32 = static_cast<uint32_t>(slice->lambdaInt);
  const uint64_t l = slice->lambdaInt;
  const uint32_t s = slice->lambdaSqrt;
  // Keeps a threshold from shrinking to nothing at small lambdas: a lambdaInt of 655360 gives
  // (655360 * 150) >> 16 = 1500, which stands, while 65536 gives 150 and is raised to 800.
  auto atLeast = [](uint64_t v, uint32_t floor) {
    return v < floor ? floor : static_cast<uint32_t>(v);
  };
  // Unlike the early-exit thresholds below, these keep the scale of lambdaInt and are not shifted
  // down, so a distortion compared with them has to be on that same scale.
  slice->skipDistThr[0] = l32 * 400;
  slice->skipDistThr[1] = l32 * 120;
  slice->skipDistThr[2] = l32 * 40;
  slice->skipDistThr[3] = l32 * 10;
  slice->earlyExitThrA[0] = 0;
  slice->earlyExitThrA[1] = atLeast((l * 150) >> 16, 800);
  slice->earlyExitThrA[2] = atLeast((l * 42) >> 16, 200);
  slice->earlyExitThrA[3] = atLeast((l * 25) >> 16, 50);
  slice->earlyExitThrB[0] = 0;
  slice->earlyExitThrB[1] = atLeast((s * 100u) >> 16, 500);
  slice->earlyExitThrB[2] = atLeast((s * 50u) >> 16, 200);
  slice->earlyExitThrB[3] = atLeast((s * 25u) >> 16, 50);
  slice->earlyExitThrC[0] = 0;
  slice->earlyExitThrC[1] = atLeast((s * 1800u) >> 16, 500);
  slice->earlyExitThrC[2] = atLeast((s * 1350u) >> 16, 200);
  slice->earlyExitThrC[3] = atLeast((s * 450u) >> 16, 56);

  // These are only the slice's permissions; EncodeSlice combines them with the frame's own SAO
  // decisions before writing the header flags.
  if (ft == kFrameB && enc->tools.saoOffForNonRefB != 0) {
    slice->saoLumaOn = 0;
    slice->saoChromaOn = 0;
  } else {
    slice->saoLumaOn = enc->params.enableSaoLuma;
    slice->saoChromaOn = enc->params.enableSaoChroma;
  }
  slice->qpInfoInterFlag = (frame->qpInfo.rcMode == 1 && !IsIntraFrame(ft)) ? 1 : 0;
  slice->maxNumMergeCand = enc->tools.maxNumMergeCand;
  return QZE_OK;
}

namespace {

// Explicit short-term entries go by descending POC: negative pictures from
// the nearest back, then positive ones.
void SortRpsByDescendingPoc(PictureRps* rps) {
  // Selection sort over the first numPics entries. The five arrays are parallel, so each swap has
  // to move all of them, or a picture would end up with another one's delta or usage flag.
  for (int32_t j = 0; j + 1 < rps->numPics; ++j) {
    int32_t best = j;
    for (int32_t k = j + 1; k < rps->numPics; ++k) {
      if (rps->poc[k] > rps->poc[best]) best = k;
    }
    if (best != j) {
      std::swap(rps->deltaPoc[j], rps->deltaPoc[best]);
      std::swap(rps->poc[j], rps->poc[best]);
      std::swap(rps->isLongTerm[j], rps->isLongTerm[best]);
      std::swap(rps->extra[j], rps->extra[best]);
      std::swap(rps->usedByCurr[j], rps->usedByCurr[best]);
    }
  }
}

// The long-term pictures of the set become the slice's long-term entries:
// POC LSBs with an MSB cycle each, the cycles coded as differences.
void DeriveSliceLongTermEntries(SliceEncCtx* slice, PictureRps* rps, int32_t maxPocLsb) {
  // Expects the set already sorted by descending POC: the cycle distances then grow from entry to
  // entry and their differences are not negative, as the unsigned code needs.
  const int32_t curPoc = slice->constParams.pocRel;
  int32_t lt = 0;
  int32_t prevD = 0;
  for (int32_t j = 0; j < rps->numPics; ++j) {
    if (rps->isLongTerm[j] == 0) continue;
    // The second modulo makes the result non-negative, since % keeps the sign in C++: POC -3 with
    // 16 LSB values gives -3, then 13.
    slice->pocLsbLt[lt] = ((rps->poc[j] % maxPocLsb) + maxPocLsb) % maxPocLsb;
    slice->deltaPocMsbPresent[lt] = 1;
    slice->usedByCurrPicLt[lt] = rps->usedByCurr[j];
    // With 16 LSB values, current POC 70 and long-term POCs 50 and 20, the distances are 4 - 3 = 1
    // and 4 - 1 = 3, coded as 1 and 2.
    const int32_t d = curPoc / maxPocLsb - rps->poc[j] / maxPocLsb;
    slice->deltaPocMsbCycleLt[lt] = d - prevD;
    prevD = d;
    ++lt;
  }
  // WriteExplicitRps subtracts this count from numPics, and WriteReferencePictureFields later
  // copies it to the slice as the number of long-term entries.
  rps->numLongTerm = lt;
}

// st_ref_pic_set() coded in the slice header, predicted from an earlier set.
void WriteInterPredictedRps(SliceListWriter* w, const PictureRps& rps) {
  // Sign and magnitude are coded apart, the magnitude minus one, so deltaRps must not be 0.
  w->Ue(rps.deltaIdxMinus1);
  w->U(rps.deltaRps < 0 ? 1 : 0, 1);
  w->Ue(std::abs(rps.deltaRps) - 1);
  for (int32_t j = 0; j < rps.numRefIdc; ++j) {
    // A refIdc of 1 takes the single bit 1. Otherwise a 0 is followed by a second bit, so 0
    // becomes "00" and 2 becomes "01".
    w->U(rps.refIdc[j] == 1 ? 1 : 0, 1);
    if (rps.refIdc[j] != 1) w->U(rps.refIdc[j] >> 1, 1);
  }
}

// st_ref_pic_set() coded in the slice header, entry by entry.
void WriteExplicitRps(SliceListWriter* w, SliceEncCtx* slice, PictureRps* rps, int32_t maxPocLsb) {
  // Sorting comes first because both the long-term differences and the gaps coded below depend on
  // the order; the long-term count must in turn be known before the first element is written.
  SortRpsByDescendingPoc(rps);
  DeriveSliceLongTermEntries(slice, rps, maxPocLsb);
  w->Ue(rps->numPics - rps->numLongTerm);
  w->Ue(rps->numPositive);
  int32_t prev = 0;
  for (int32_t j = 0; j < rps->numPics; ++j) {
    if (rps->isLongTerm[j] != 0) continue;
    // Each entry is coded as its distance from the previous short-term one, minus one: deltas -1
    // and -4 become 0 and 2. Long-term entries are skipped without changing prev, so the gap runs
    // across them.
    w->Ue(prev - rps->deltaPoc[j] - 1);
    w->U(rps->usedByCurr[j], 1);
    prev = rps->deltaPoc[j];
  }
  prev = 0;
  for (int32_t j = rps->numPics; j < rps->numPics + rps->numPositive; ++j) {
    w->Ue(rps->deltaPoc[j] - prev - 1);
    w->U(rps->usedByCurr[j], 1);
    prev = rps->deltaPoc[j];
  }
}

// short_term_ref_pic_set_sps_flag and what follows it: an index into the
// SPS's sets, or a set of the slice's own.
void WriteShortTermRefPicSet(SliceListWriter* w, SliceEncCtx* slice, int32_t maxPocLsb) {
  // EncodeSlice sets this flag to 0, so the slices it prepares carry their own set.
  w->U(slice->shortTermRefPicSetSpsFlag, 1);
  PictureRps& rps = slice->constParams.rps;
  if (slice->shortTermRefPicSetSpsFlag != 0) {
    // With a single set in the SPS the index is implied and takes no bits.
    if (slice->numShortTermRefPicSets > 1) {
      w->U(slice->shortTermRefPicSetIdx, CeilLog2(static_cast<uint32_t>(slice->numShortTermRefPicSets)));
    }
    return;
  }
  // Without sets in the SPS there is nothing to predict from and the flag is not coded, so
  // interRpsPred has to be 0 in that case for the decoder to read the right form.
  if (slice->numShortTermRefPicSets > 0) w->U(rps.interRpsPred, 1);
  if (rps.interRpsPred != 0) {
    WriteInterPredictedRps(w, rps);
  } else {
    WriteExplicitRps(w, slice, &rps, maxPocLsb);
  }
}

void WriteLongTermRefPics(SliceListWriter* w, const SliceEncCtx* slice, const SpsRecord& sps,
                          int32_t pocLsbBits) {
  if (sps.long_term_ref_pics_present_flag == 0) return;
  if (sps.num_long_term_ref_pics_sps > 0) w->Ue(slice->numLongTermSps);
  w->Ue(slice->numLongTermPics);
  // EncodeSlice leaves numLongTermSps at 0, so each entry here carries its own POC LSBs and usage
  // bit. The arrays are those filled by DeriveSliceLongTermEntries.
  for (int32_t i = 0; i < slice->numLongTermSps + slice->numLongTermPics; ++i) {
    if (i >= slice->numLongTermSps) {
      w->U(slice->pocLsbLt[i], pocLsbBits);
      w->U(slice->usedByCurrPicLt[i], 1);
    }
    w->U(slice->deltaPocMsbPresent[i], 1);
    if (slice->deltaPocMsbPresent[i] != 0) w->Ue(slice->deltaPocMsbCycleLt[i]);
  }
}

// What a non-IDR picture's header carries about its references: POC LSBs,
// the short- and long-term sets and the temporal MVP switch.
void WriteReferencePictureFields(SliceListWriter* w, SliceEncCtx* slice, const SpsRecord& sps) {
  // A field value of 4 means 256 distinct LSB values in 8 bits; both must come from the same SPS
  // field, or the LSBs would not fit their width.
  const int32_t maxPocLsb = 16 << sps.log2_max_pic_order_cnt_lsb_minus4;
  const int32_t pocLsbBits = sps.log2_max_pic_order_cnt_lsb_minus4 + 4;
  w->U(slice->slicePocLsb, pocLsbBits);
  WriteShortTermRefPicSet(w, slice, maxPocLsb);
  // Has to follow the short-term set, because writing an explicit set is what counts the long-term
  // pictures.
  slice->numLongTermPics = slice->constParams.rps.numLongTerm;
  WriteLongTermRefPics(w, slice, sps, pocLsbBits);
  if (sps.sps_temporal_mvp_enabled_flag != 0) w->U(slice->sliceTemporalMvpEnabled, 1);
}

// P and B slices: active reference counts, the collocated picture and the
// merge candidate count.
void WriteInterSliceFields(SliceListWriter* w, const SliceEncCtx* slice, const PpsRecord& pps) {
  const bool b = slice->sliceType == kSliceB;
  // The counts are sent only if they differ from the PPS defaults, list 1 being compared for B
  // slices alone. They are coded minus one, so an active list needs at least one picture.
  const bool override = slice->numRefIdxActive[0] != pps.num_ref_idx_l0_default_active_minus1 + 1 ||
                        (b && slice->numRefIdxActive[1] != pps.num_ref_idx_l1_default_active_minus1 + 1);
  w->U(override ? 1 : 0, 1);
  if (override) {
    w->Ue(slice->numRefIdxActive[0] - 1);
    if (b) w->Ue(slice->numRefIdxActive[1] - 1);
  }
  if (b) w->U(slice->constParams.mvdL1Zero != 0 ? 1 : 0, 1);
  if (slice->sliceTemporalMvpEnabled != 0) {
    if (b) w->U(slice->constParams.collocatedFromL0, 1);
    // P slices take the collocated picture from list 0 (the flag is not
    // coded and is inferred to be 1).
    const int32_t colList = (!b || slice->constParams.collocatedFromL0 != 0) ? 0 : 1;
    // With one active picture in the chosen list the index can only be 0 and is not coded.
    if (slice->numRefIdxActive[colList] > 1) w->Ue(slice->collocatedRefIdx);
  }
  w->Ue(slice->fiveMinusMaxNumMergeCand);
}

// The deblocking override and the in-loop filters across slice edges.
void WriteLoopFilterFields(SliceListWriter* w, const SliceEncCtx* slice, const PpsRecord& pps) {
  if (pps.deblocking_filter_control_present_flag != 0) {
    if (pps.deblocking_filter_override_enabled_flag != 0) w->U(slice->deblockingOverride, 1);
    // Without an override the slice uses the PPS deblocking values, which EncodeSlice copied into
    // the slice fields; the test below still relies on that copy of the disabled flag.
    if (slice->deblockingOverride != 0) {
      w->U(slice->sliceDeblockingDisabled, 1);
      if (slice->sliceDeblockingDisabled == 0) {
        w->Se(slice->sliceBetaOffsetDiv2);
        w->Se(slice->sliceTcOffsetDiv2);
      }
    }
  }
  // The flag is coded only when some loop filter runs in this slice, SAO or deblocking; the
  // condition must match the decoder's, or the rest of the header would be misread.
  if (pps.pps_loop_filter_across_slices_enabled_flag != 0 &&
      (slice->sliceSaoLuma != 0 || slice->sliceSaoChroma != 0 || slice->sliceDeblockingDisabled == 0)) {
    w->U(slice->sliceLoopFilterAcrossSlices, 1);
  }
}

// Entry points of the wavefront substreams after the first.
void WriteEntryPoints(SliceListWriter* w, const SliceEncCtx* slice, const PpsRecord& pps) {
  if (pps.entropy_coding_sync_enabled_flag == 0) return;
  // The first substream starts right after the header, so N substreams need N - 1 sizes. With a
  // single substream just the count 0 is written.
  const int32_t offsets = static_cast<int32_t>(slice->substreamNum) - 1;
  w->Ue(offsets);
  if (offsets <= 0) return;
  w->Ue(static_cast<int32_t>(slice->offsetLenMinus1));
  for (int32_t i = 0; i < offsets; ++i) {
    // Sizes are coded minus one, so none may be 0. The width was chosen by EncodeSliceEnd from the
    // largest of them.
    w->U(static_cast<int32_t>(slice->entryPointSize[i] - 1), static_cast<int32_t>(slice->offsetLenMinus1) + 1);
  }
}

}  // namespace

// Lists the header elements in the order the H.265 slice header syntax fixes; moving one or
// changing its condition shifts all later fields for the decoder. It also updates the slice's
// long-term fields, so it is not a pure read of the slice.
void GetSliceHead(HeaderSyntaxBuffer* buf, SliceEncCtx* slice) {
  const Qz265EncoderObject* enc = slice->enc;
  const SpsRecord& sps = enc->sps;
  const PpsRecord& pps = enc->pps;
  SliceListWriter w{buf->sliceElements, 0};
  const int32_t nal = slice->nalUnitType;
  w.U(slice->firstSliceSegmentInPic, 1);
  if (nal >= 16 && nal <= 21) w.U(slice->noOutputOfPriorPics, 1);
  w.Ue(slice->slicePpsId);
  // Address 0 is already told by the first-slice flag. Otherwise the width depends on the CTU
  // count, rounded up in both directions: 1920x1080 with 64-sample CTUs gives 30 * 17 = 510, hence
  // 9 bits.
  if (slice->sliceSegmentAddress != 0) {
    const uint32_t ctbCols = (sps.pic_width_in_luma_samples + kCtuSize - 1) / kCtuSize;
    const uint32_t ctbRows = (sps.pic_height_in_luma_samples + kCtuSize - 1) / kCtuSize;
    w.U(slice->sliceSegmentAddress, CeilLog2(ctbCols * ctbRows));
  }
  w.Ue(slice->sliceType);
  if (!IsIdr(nal)) WriteReferencePictureFields(&w, slice, sps);
  if (sps.sample_adaptive_offset_enabled_flag != 0) {
    w.U(slice->sliceSaoLuma, 1);
    w.U(slice->sliceSaoChroma, 1);
  }
  if (slice->sliceType == kSliceP || slice->sliceType == kSliceB) WriteInterSliceFields(&w, slice, pps);
  w.Se(slice->sliceQpDelta);
  WriteLoopFilterFields(&w, slice, pps);
  WriteEntryPoints(&w, slice, pps);
  buf->sliceElements[w.index - 1].last = 1;
  buf->temporalIdPlus1 = static_cast<uint8_t>(slice->constParams.temporalId);
}

// Joins the row threads, checks their results and turns the substreams into one NAL unit. The
// slice is queued on failure as well as on success, so whoever takes it has to look at sliceState.
int32_t EncodeSliceEnd(SliceEncCtx* slice, uint32_t threads) {
  Qz265EncoderObject* enc = slice->enc;
  QZE_LogCallback log = enc->params.logCallback;
  if (threads >= 2) {
    // Row states, lengths and overflow flags are final only after this wait.
    QZE_ThreadPoolWaitAllJobDone(slice->rowEncodePool);
    for (uint32_t r = 0; r < slice->rowContextCount; ++r) {
      if (slice->rowArray[r].rowState == kRowFailed) {
        FailSlice(slice, threads, "CheckAllRowEncCtxStatus failed!\n");
        return QZE_FAIL;
      }
    }
  }
  // A substream that filled its part is cut short, so this is checked before any length is used.
  for (uint32_t i = 0; i < slice->substreamNum; ++i) {
    if (slice->cabacToEhktArray[i].overflow != 0) {
      FailSlice(slice, threads, "the picture does not fit its output buffer!\n");
      return QZE_FAIL;
    }
  }
  uint32_t maxEntry = 0;
  // The last substream needs no size, as it runs to the end of the slice data. Entry points count
  // the emulation prevention bytes too, which are not in the buffers yet, so they are added here.
  for (uint32_t i = 0; i + 1 < slice->substreamNum; ++i) {
    const OutputBitstream& bs = slice->cabacToEhktArray[i];
    slice->entryPointSize[i] = bs.len + CountEmulationPrevention(bs.buf, bs.len);
    if (slice->entryPointSize[i] > maxEntry) maxEntry = slice->entryPointSize[i];
  }
  // For a largest size of 300 this gives 8, meaning 9-bit fields, which hold the coded value 299.
  slice->offsetLenMinus1 = maxEntry <= 1 ? 0 : static_cast<uint32_t>(FloorLog2(maxEntry));
  OutputBitstream* first = &slice->cabacToEhktArray[0];
  // Closes the gaps between the parts of the shared buffer. Going upward is required: the joined
  // data never passes the end of substream i, so later ones are still intact. Source and
  // destination can overlap, hence a move and not a copy.
  for (uint32_t i = 1; i < slice->substreamNum; ++i) {
    const OutputBitstream& bs = slice->cabacToEhktArray[i];
    if (memmove_s(first->buf + first->len, slice->stream.sodbCapacity - first->len, bs.buf,
                  bs.len) != 0) {
      FailSlice(slice, threads, "memcpy byteStream failed!\n");
      return QZE_FAIL;
    }
    first->len += bs.len;
  }
  first->bitPos = 8;
  HeaderSyntaxBuffer* header = slice->header;
  header->isSlice = 1;
  header->nalUnitType = slice->nalUnitType;
  // Needs the entry point sizes and their width from above.
  GetSliceHead(header, slice);
  EHKTProcess(header, first, &slice->stream, log);
  // The finished NAL unit is checked apart from the substreams, since the header and emulation
  // prevention bytes add to their size.
  if (slice->stream.overflow != 0) {
    FailSlice(slice, threads, "the picture does not fit its output buffer!\n");
    return QZE_FAIL;
  }
  slice->sliceState = kSliceWritten;
  QZE_QueuePush(slice->frame->sliceEncCtxQueue, slice);
  return QZE_OK;
}

// Sets the header values, resets the per-picture state and codes the rows, then finishes through
// EncodeSliceEnd. The reset has to be complete before the first row job is pushed, as jobs may
// start at once.
int32_t EncodeSlice(SliceEncCtx* slice) {
  Qz265EncoderObject* enc = slice->enc;
  const SpsRecord& sps = enc->sps;
  const PpsRecord& pps = enc->pps;
  const SliceConstParams& c = slice->constParams;
  const uint32_t threads = enc->params.wppThreadNum;

  slice->nalUnitType = c.nalUnitType;
  slice->numShortTermRefPicSets = sps.num_short_term_ref_pic_sets;
  slice->shortTermRefPicSetIdx = -1;
  slice->numRefIdxActive[0] = c.refNum[0];
  slice->numRefIdxActive[1] = c.refNum[1];
  slice->firstSliceSegmentInPic = slice->sliceIdx == 0 ? 1 : 0;
  slice->noOutputOfPriorPics = 0;
  slice->slicePpsId = 0;
  slice->sliceSegmentAddress = static_cast<int32_t>(slice->firstCtuAddr);
  slice->sliceType = c.sliceType;
  const int32_t maxPocLsb = 16 << sps.log2_max_pic_order_cnt_lsb_minus4;
  slice->slicePocLsb = static_cast<uint8_t>(((c.pocRel % maxPocLsb) + maxPocLsb) % maxPocLsb);
  slice->shortTermRefPicSetSpsFlag = 0;
  slice->numLongTermSps = 0;
  // An intra picture that refers to itself has no picture to take
  // collocated motion from.
  const bool irap = c.nalUnitType >= 16 && c.nalUnitType <= 23;
  slice->sliceTemporalMvpEnabled = irap ? 0 : sps.sps_temporal_mvp_enabled_flag;
  // SAO needs both the slice's permission and the frame's decision.
  slice->sliceSaoLuma = (slice->saoLumaOn != 0 && c.saoLumaDecision != 0) ? 1 : 0;
  slice->sliceSaoChroma = (slice->saoChromaOn != 0 && c.saoChromaDecision != 0) ? 1 : 0;
  slice->fiveMinusMaxNumMergeCand = 5 - static_cast<int32_t>(slice->maxNumMergeCand);
  slice->collocatedRefIdx = 0;
  const int32_t qp = slice->sliceQp > 51 ? 51 : slice->sliceQp;
  // The header carries the QP relative to the PPS start value: QP 35 with init_qp_minus26 at 4
  // gives 5.
  slice->sliceQpDelta = static_cast<int8_t>(qp - 26 - pps.init_qp_minus26);
  slice->deblockingOverride = 0;
  slice->sliceDeblockingDisabled = pps.pps_deblocking_filter_disabled_flag;
  slice->sliceBetaOffsetDiv2 = pps.pps_beta_offset_div2;
  slice->sliceTcOffsetDiv2 = pps.pps_tc_offset_div2;
  slice->sliceLoopFilterAcrossSlices = 1;
  // Wavefront coding ends a substream with each CTU row, so there is one per row; otherwise one
  // holds the whole slice.
  slice->substreamNum = pps.entropy_coding_sync_enabled_flag != 0 ? static_cast<uint32_t>(enc->ctuRows) : 1;

  // Equal, adjacent parts let rows write at the same time without locking. 1000000 bytes over 17
  // rows give 58823 each, and a row that needs more overflows even if its neighbours have room
  // left.
  const uint32_t part = slice->stream.sodbCapacity / slice->substreamNum;
  for (uint32_t i = 0; i < slice->substreamNum; ++i) {
    OutputBitstream& bs = slice->cabacToEhktArray[i];
    bs.buf = slice->stream.sodbBuf + i * part;
    bs.len = 0;
    bs.bitPos = 0;
    bs.overflow = 0;
    bs.capacity = part;
    InitContexModel(slice->sliceQp, slice->sliceType, slice->encodeEngineArray[i].ctx,
                    &slice->encodeEngineArray[i].engine);
  }
  const size_t rowBytes = (static_cast<size_t>(enc->maxCtuRows) + 1) * sizeof(uint32_t);
  if (memset_s(slice->ctuXArray, rowBytes, 0, rowBytes) != 0) {
    QZE_LOGE(enc->params.logCallback, " memcpy ctuXArray failed!\n");
    FailSlice(slice, threads, "InitUpLineBuffer failed!\n");
    return QZE_FAIL;
  }
  std::memset(slice->rowStates, 0, rowBytes);
  // Rows of earlier pictures have all ended: a failure there must not fail
  // this picture too.
  for (uint32_t r = 0; r < slice->rowContextCount; ++r) {
    slice->rowArray[r].rowState = 0;
    slice->rowArray[r].serial = 0;
  }

  const uint32_t w = static_cast<uint32_t>(enc->ctuCols);
  // In this mode the rows are coded one after another on the calling thread, although several
  // threads are configured.
  const bool serialAdaptive = enc->tools.wppThreadAdaptOn != 0 && threads > 1 && c.contentClass != 0;
  uint32_t a = slice->firstCtuAddr;
  if (a >= slice->endCtuAddr) return EncodeSliceEnd(slice, threads);
  if (!serialAdaptive && threads > 1) {
    // The row threads take the rows as the wavefront lets them (ctu.cc).
    slice->rowCount = (slice->endCtuAddr - a + w - 1) / w;
    std::memset(slice->rowContextOf, 0, slice->rowCount * sizeof(RowEncCtx*));
    std::memset(slice->rowRunning, 0, slice->rowCount);
    std::memset(slice->rowEnded, 0, slice->rowCount);
    slice->firstActiveRow = 0;
    slice->nextRowToStart = 0;
    slice->rowsLeft = slice->rowCount;
    slice->wavefrontFailed = 0;
    slice->freeRowCount = slice->rowContextCount;
    for (uint32_t r = 0; r < slice->rowContextCount; ++r) {
      // Filled backwards, so the last free slot holds the first row context.
      slice->freeRowContexts[r] = &slice->rowArray[slice->rowContextCount - 1 - r];
    }
    // The jobs are identical and not tied to a row: each works on the same slice and shares the
    // row state reset above.
    for (uint32_t t = 0; t < threads; ++t) {
      if (QZE_ThreadPoolPushJob(slice->rowEncodePool, RunWavefrontRows, slice) != 0) {
        // The threads already running stop at the failure.
        QZE_PthreadMutexLock(&slice->wppColMutex);
        // Set under the mutex and announced to all waiters before FailSlice waits for the pool; a
        // thread asleep on the condition would otherwise not see the failure, and that wait might
        // not end.
        slice->wavefrontFailed = 1;
        QZE_PthreadCondNoticeAll(&slice->wppColCv);
        QZE_PthreadMutexUnLock(&slice->wppColMutex);
        FailSlice(slice, threads, "EncodeRow failed!\n");
        return QZE_FAIL;
      }
    }
    return EncodeSliceEnd(slice, threads);
  }
  if (!serialAdaptive) {
    auto* row = static_cast<RowEncCtx*>(QZE_QueuePop(slice->rowEncCtxQueue));
    if (row == nullptr) return QZE_FAIL;
    row->prevRow = nullptr;
    // A single context covers the whole slice, not just one CTU row.
    InitRowContext(row, slice->firstCtuAddr, slice->endCtuAddr);
    if (EncodeRow(row) != 0) {
      FailSlice(slice, threads, "EncodeRow failed!\n");
      return QZE_FAIL;
    }
    return EncodeSliceEnd(slice, threads);
  }
  RowEncCtx* row = &slice->rowArray[0];
  RowEncCtx* prev = nullptr;
  while (a < slice->endCtuAddr) {
    row->prevRow = prev;
    InitRowContext(row, a, a + w);
    row->serial = 1;
    if (EncodeRow(row) != 0) {
      FailSlice(slice, threads, "EncodeRow failed!\n");
      return QZE_FAIL;
    }
    prev = row;
    // Continues from the end that InitRowContext was given, one CTU row further on.
    a = row->endCtuAddr;
  }
  return EncodeSliceEnd(slice, threads);
}

}  // namespace qze
