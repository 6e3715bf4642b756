/*
 * Takes one picture from its input buffer to the output callback. EncodeProcess settles the
 * picture type, reference set, temporal layer and QP, then calls EncodeFrame, which codes slices
 * until the last CTU is covered and prepares the reconstruction for later reference. EncodeDone
 * then reports the size to rate control, advances the hierarchy, files or releases the
 * reconstruction and delivers the output. FrameEncCtx carries the reference list, hierarchy
 * position and SAO state from picture to picture, so pictures must pass in coding order. Uses of
 * reference pictures are counted when the reference set is built and dropped in EncodeDone, or in
 * AbandonPicture when coding fails.
 */
#include "codecs/screen_encoder/h265encoder/frame.h"

#include <algorithm>
#include <cstring>

#include "codecs/screen_encoder/h265encoder/ehkt.h"
#include "codecs/screen_encoder/h265encoder/header_params.h"
#include "codecs/screen_encoder/h265encoder/motion_search.h"
#include "codecs/screen_encoder/h265encoder/preprocess.h"
#include "codecs/screen_encoder/h265encoder/scc_ibc.h"
#include "codecs/screen_encoder/h265encoder/slice.h"
#include "codecs/screen_encoder/kernels/pixel_kernel.h"
#include "codecs/screen_encoder/preanalysis_ratecontrol/parc.h"
#include "codecs/screen_encoder/qze_codes.h"

namespace qze {

namespace {

// Output frame types of the interface.
constexpr uint32_t kOutFrameP = QZE_FRAME_P;
constexpr uint32_t kOutFrameIdr = QZE_FRAME_IDR;
constexpr uint32_t kOutFrameSkipped = QZE_FRAME_SKIPPED;

// Positions in a temporal hierarchy.
constexpr int32_t kHierAfterIntra = 1;
// Position 0 has no name here: EncodeProcess sets it at an IDR picture and SetTemporalLayer tests
// for it.
constexpr int32_t kHierFlat = 3;
constexpr int32_t kHierMiddle = 4;
constexpr int32_t kHierBase = 5;

// Both thresholds are percentages of the picture's CTUs, compared in JudgeFrameSaoFlag.
constexpr int32_t kSaoLumaThreshold = 50;
constexpr int32_t kSaoChromaThreshold = 75;
constexpr int32_t kSaoCycleLength = 5;
// Parts the reference's run sums are split into, at most.
constexpr int32_t kMaxSumParts = 4;

// The count says how many reference sets hold the picture. KeepReconstruction recycles a buffer
// only at zero, so each +1 needs its matching -1.
void LockedAddRef(RecFrameBuffer* rec, int32_t delta) {
  QZE_PthreadMutexLock(&rec->refMutex);
  rec->refCount += delta;
  QZE_PthreadMutexUnLock(&rec->refMutex);
}

int32_t LockedRefCount(RecFrameBuffer* rec) {
  QZE_PthreadMutexLock(&rec->refMutex);
  const int32_t n = rec->refCount;
  QZE_PthreadMutexUnLock(&rec->refMutex);
  return n;
}

// Returns null when no listed picture has this number. Callers must allow for that, since the
// number may come from outside (useLTRPoc).
RecFrameBuffer* GetRefPicFromPoc(FrameEncCtx* frame, int32_t pocRel) {
  for (int32_t i = 0; i < frame->refFrameCount; ++i) {
    if (frame->refFrames[i]->pocRel == pocRel) return frame->refFrames[i];
  }
  return nullptr;
}

// The skip flag is applied first because it overrides the type that came with the input. The IDR
// number is stored before pocRel is computed, so an IDR picture gets pocRel 0; after an IDR at
// 100, picture 103 gets 3.
void SetNalAndSliceType(Qz265EncoderObject* enc, FrameEncCtx* frame) {
  if (frame->skipFrameFlag != 0) {
    frame->frameType = kFrameSkipped;
    frame->isRef = 0;
  }
  if (frame->frameType == kFrameCra || frame->frameType == kFrameIdr) {
    if (frame->frameType == kFrameCra) {
      enc->lastCraPoc = frame->poc;
      frame->nalUnitType = kNalCra;
    } else {
      enc->lastIdrPoc = frame->poc;
      frame->nalUnitType = kNalIdrWRadl;
    }
    // With current-picture referencing an intra picture refers to its own reconstruction, which
    // needs the syntax of a P slice.
    frame->sliceType = frame->sccCurPicRefOn != 0 ? kSliceP : kSliceI;
  } else {
    frame->nalUnitType = kNalTrailR;
    // A picture that precedes the last IDR or CRA in output order is a leading picture. The CRA
    // test comes second, so it wins when both hold.
    if (enc->lastIdrPoc > 0 && frame->poc < enc->lastIdrPoc) frame->nalUnitType = kNalRadlR;
    if (enc->lastCraPoc > 0 && frame->poc < enc->lastCraPoc) frame->nalUnitType = kNalRaslR;
    frame->sliceType = frame->frameType == kFrameP ? kSliceP : kSliceB;
  }
  frame->pocRel = frame->poc - enc->lastIdrPoc;
}

// Only clears isRef marks; the pictures leave the list later, when UpdateContextRefList compacts
// it.
void ApplyCraRules(Qz265EncoderObject* enc, FrameEncCtx* frame) {
  const int32_t nal = frame->nalUnitType;
  // In H.265 numbering 16 to 18 are BLA and 19 to 20 IDR pictures. CRA is 21, so it does not take
  // this branch and is handled at the end.
  if (nal >= 16 && nal <= 20) {
    for (int32_t i = 0; i < frame->refFrameCount; ++i) frame->refFrames[i]->isRef = 0;
    if (nal <= 18) enc->craPoc = frame->pocRel;
    enc->craPending = 0;
    return;
  }
  // The first picture that follows a pending CRA in output order ends the use of everything older:
  // all listed pictures but the CRA itself lose their mark, once per CRA.
  if (enc->craPending != 0 && enc->craPoc < frame->pocRel) {
    for (int32_t i = 0; i < frame->refFrameCount; ++i) {
      if (frame->refFrames[i]->pocRel != enc->craPoc) frame->refFrames[i]->isRef = 0;
    }
    enc->craPending = 0;
  }
  if (nal == kNalCra) {
    enc->craPending = 1;
    enc->craPoc = frame->pocRel;
  }
}

// The pocRel of the picture coded k pictures before this one (k >= 1). A
// skipped picture keeps its input number as picture order count but is
// never coded: counted back by input numbers, the first picture after a run
// of skipped ones referred to a picture that does not exist, lost every
// reference and coded the still screen anew from nothing (about an I
// picture's size, at the QP the unspent rate had brought down to the
// refinements', and coarser than the picture it replaced).
int32_t CodedPocBack(const FrameEncCtx* frame, int32_t k) {
  // Entry 0 is the newest coded picture. With entries {7, 4} and a count of 2, k = 2 gives 4; k =
  // 3 is beyond the record, so at pocRel 9 it falls back to 9 - 3 = 6. The callers ask for at most
  // 4, the length of the record.
  return k <= frame->codedCount ? frame->codedPocRel[k - 1] : frame->pocRel - k;
}

// After a coded picture: it is the newest picture to count back from.
void RememberCodedPicture(FrameEncCtx* frame) {
  // Restarting the count at an intra picture keeps the record from reaching pictures coded before
  // it.
  if (IsIntraFrame(frame->frameType)) frame->codedCount = 0;
  // Shifts from the far end so that no entry is overwritten before it has been moved on.
  for (int32_t i = 3; i > 0; --i) frame->codedPocRel[i] = frame->codedPocRel[i - 1];
  frame->codedPocRel[0] = frame->pocRel;
  if (frame->codedCount < 4) ++frame->codedCount;
}

// The used reference (*used) and a picture kept without use (*kept, -1 for
// none) of a non-intra picture; may move the hierarchy position. "k
// pictures back" counts coded pictures (CodedPocBack).
void ChooseReferences(Qz265EncoderObject* enc, FrameEncCtx* frame, int32_t* used, int32_t* kept) {
  QZE_LogCallback log = enc->params.logCallback;
  // A texture jump or a scene cut restarts the hierarchy at this picture.
  const bool jump = frame->complexityJumpCountdown == 10 || frame->sceneCutBase != 0;
  *used = CodedPocBack(frame, 1);
  *kept = -1;
  // Three layers repeat in fours. Take base picture 0: picture 1 refers to 0, picture 2 (base
  // position, offset -2) to 0, picture 3 (middle) to 2, and picture 4 (base after middle, offset
  // -4) to 0 again. Picture 3 must keep 0 in its set without using it, because EncodeProcess drops
  // whatever the set leaves out.
  if (frame->isHierarchical != 0 && frame->temporallayerNum == 3) {
    if (frame->useLTR != 0) {
      *used = frame->useLTRPoc;
    } else {
      const int32_t h = frame->hierType;
      int32_t offset = frame->prevHierType == kHierMiddle ? -4 : -2;
      if (jump) {
        // Each offset leads back to the latest picture of the lowest layer: 3 back from the middle
        // position, 2 or 4 from a base position, 1 from the others.
        offset = h == kHierMiddle ? -3 : ((h != kHierBase) ? -1 : offset);
        *used = CodedPocBack(frame, -offset);
        QZE_LOGW(log, "GenerateRPS3Pp: Set Adaptive Base P Frame\n");
      } else if (h == kHierMiddle) {
        *kept = CodedPocBack(frame, 3);
        // A picture to be marked long-term refers straight to the lowest layer instead of the
        // picture before it, so nothing has to be kept besides.
        if (frame->markLTR != 0) {
          *used = CodedPocBack(frame, 3);
          *kept = -1;
        }
      } else if (h == kHierBase) {
        *used = CodedPocBack(frame, -offset);
      }
    }
    // Base after middle is the combination SetTemporalLayer maps to the lowest layer, so the cycle
    // starts afresh at this picture and the next one takes the flat position.
    if (frame->markLTR != 0 || frame->useLTR != 0 || jump) {
      frame->hierType = kHierBase;
      frame->prevHierType = kHierMiddle;
      frame->baseLayerResetFlag = 1;
    }
  } else if (frame->isHierarchical != 0 && frame->temporallayerNum == 2) {
    if (frame->useLTR != 0) {
      *used = frame->useLTRPoc;
    } else {
      *used = CodedPocBack(frame, frame->hierType == kHierMiddle ? 2 : 1);
    }
    // The middle position is the lower of the two layers. Otherwise flat and middle alternate, and
    // a middle picture refers 2 back to step over the flat one, which is not a reference.
    if (frame->markLTR != 0 || frame->useLTR != 0 || jump) {
      frame->hierType = kHierMiddle;
      frame->prevHierType = kHierFlat;
    }
  } else {
    if (frame->useLTR != 0) *used = frame->useLTRPoc;
    frame->hierType = kHierFlat;
    frame->prevHierType = kHierFlat;
  }
}

// Builds the set only from pictures in refFrames; a chosen number that is not listed adds nothing,
// and SetRefPicList then finds no candidate. Intra pictures get an empty set.
void BuildRps(FrameEncCtx* frame, int32_t used, int32_t kept) {
  PictureRps& rps = frame->rps;
  std::memset(&rps, 0, sizeof(rps));
  int32_t n = 0;
  if (!IsIntraFrame(frame->frameType)) {
    for (int32_t i = 0; i < frame->refFrameCount && n < kMaxRpsPics; ++i) {
      RecFrameBuffer* r = frame->refFrames[i];
      const bool isUsed = r->pocRel == used;
      // Long-term pictures stay in the set even when unused, or they would be dropped after this
      // picture.
      if (!isUsed && r->pocRel != kept && r->isLtr == 0) continue;
      // Follows the picture really used: the flag also becomes set when the ordinary choice lands
      // on a long-term picture.
      if (isUsed) frame->useLTR = r->isLtr;
      // Past pictures give negative deltas: reference 5 seen from picture 8 is -3.
      rps.deltaPoc[n] = r->pocRel - frame->pocRel;
      rps.poc[n] = r->pocRel;
      rps.isLongTerm[n] = r->isLtr;
      rps.usedByCurr[n] = isUsed ? 1 : 0;
      // Kept at the same index as the rps entry, because SetRefPicList pairs the two arrays. The
      // count taken next holds the buffer until the picture is done or abandoned.
      frame->refFrameInRPS[n] = r;
      LockedAddRef(r, 1);
      ++n;
    }
  }
  rps.numPics = n;
  rps.numPositive = 0;
  rps.lead = static_cast<uint32_t>(n);
}

// Needs the hierarchy position as ChooseReferences left it, and replaces the isRef that came with
// the input. Layers count from 1 here and from 0 in the output. In the three-layer cycle the
// positions flat, base, middle, base give layers 3, 2, 3, 1, and layer 3 is never referred to.
void SetTemporalLayer(FrameEncCtx* frame) {
  const bool idr = frame->frameType == kFrameIdr;
  if (frame->isHierarchical != 0 && frame->temporallayerNum == 3) {
    if (idr || frame->hierType == 0) {
      frame->temporalId = 1;
      frame->isRef = 1;
    } else if (frame->hierType == kHierBase) {
      frame->temporalId = frame->prevHierType == kHierMiddle ? 1 : 2;
      frame->isRef = 1;
    } else {
      frame->temporalId = 3;
      frame->isRef = 0;
    }
  } else if (frame->isHierarchical != 0 && frame->temporallayerNum == 2) {
    if (frame->hierType == kHierFlat && !idr) {
      frame->temporalId = 2;
      frame->isRef = 0;
    } else {
      frame->temporalId = 1;
      frame->isRef = 1;
    }
  } else {
    frame->temporalId = 1;
    frame->isRef = 1;
  }
}

int32_t SetRefPicList(FrameEncCtx* frame) {
  QZE_LogCallback log = frame->enc->params.logCallback;
  std::memset(frame->refList, 0, sizeof(frame->refList));
  frame->refNum[0] = frame->refNum[1] = 0;
  std::memset(frame->refFramePoc, 0, sizeof(frame->refFramePoc));
  // One slot more than the reference set can fill, for the current picture itself.
  RecFrameBuffer* candidates[kMaxRpsPics + 1];
  int32_t count = 0;
  for (int32_t i = 0; i < frame->rps.numPics; ++i) {
    if (frame->rps.usedByCurr[i] != 0) candidates[count++] = frame->refFrameInRPS[i];
  }
  // The current picture comes after the temporal references, so it has the last index of the list.
  // Its samples are those before loop filtering.
  if (frame->sccCurPicRefOn != 0) candidates[count++] = frame->recBeforeLF;
  if (frame->sliceType == kSliceI) return QZE_OK;
  if (count == 0) {
    QZE_LOGE(log, "numPicTotalCurr value=0 error!\n");
    QZE_LOGE(log, "SetFrameRefList failed!\n");
    QZE_LOGE(log, "CalcRefList failed!\n");
    QZE_LOGE(log, "SetRefPicList failed!\n");
    return QZE_FAIL;
  }
  for (int32_t j = 0; j < count; ++j) {
    frame->refList[0][j] = candidates[j % count];
    frame->refFramePoc[j] = candidates[j % count]->pocRel;
  }
  frame->refNum[0] = count;
  return QZE_OK;
}

// Runs once the references and the QP are known and before UpdateContextRefList, which reads isLtr
// from the reconstruction. Later pictures find this one by the pocRel stored here.
void CopyInfoToRecFrame(FrameEncCtx* frame) {
  RecFrameBuffer* rec = frame->recFrame;
  rec->frameType = frame->frameType;
  rec->poc = frame->poc;
  rec->pocRel = frame->pocRel;
  rec->isRef = frame->isRef;
  rec->isLtr = frame->markLTR;
  rec->useLTR = frame->useLTR;
  rec->featureCount = frame->featureCount;
  rec->temporalDepth = frame->temporalDepth;
  rec->pts = frame->pts;
  rec->prevPts = frame->prevPts;
  rec->qp = frame->frameQp;
  rec->refNum[0] = frame->refNum[0];
  rec->refNum[1] = frame->refNum[1];
  std::memcpy(rec->refFramePoc, frame->refFramePoc, sizeof(rec->refFramePoc));
  if (frame->enc->tools.refDepthLimitOn != 0) {
    frame->collocatedList = frame->sliceType == kSliceP ? 0 : static_cast<uint8_t>(1 - frame->collocatedFromL0);
    if (frame->sliceType == kSliceI) std::memset(rec->ctuDepthInfo, 0, frame->enc->maxCtuCount);
  }
}

// Compacts the list in place, keeping coding order, then appends the current picture if it is a
// reference and there is room.
void UpdateContextRefList(Qz265EncoderObject* enc, FrameEncCtx* frame) {
  int32_t kept = 0;
  for (int32_t i = 0; i < frame->refFrameCount; ++i) {
    if (frame->refFrames[i]->isRef != 0) frame->refFrames[kept++] = frame->refFrames[i];
  }
  frame->refFrameCount = kept;
  if (frame->isRef == 0 || frame->refFrameCount >= kMaxFrameRefs) return;
  frame->refFrames[frame->refFrameCount++] = frame->recFrame;
  if (frame->recFrame->isLtr == 0) return;
  ++frame->ltrCount;
  // Over the limit, the first long-term picture in the list, which is the oldest, loses its
  // long-term mark but stays as a short-term reference. With a limit of 2, marking a third one
  // raises the count to 3 and this brings it back to 2.
  if (frame->ltrCount <= static_cast<int32_t>(enc->params.maxLTRFrameNum)) return;
  for (int32_t i = 0; i < frame->refFrameCount; ++i) {
    if (frame->refFrames[i]->isLtr != 0) {
      frame->refFrames[i]->isLtr = 0;
      --frame->ltrCount;
      break;
    }
  }
}

// Reconstruction buffers are reused, so the per-unit side information of an earlier picture has to
// be reset before any CTU is coded.
void InitFrameEncodeInfo(FrameEncCtx* frame) {
  const Qz265EncoderObject* enc = frame->enc;
  RecFrameBuffer* rec = frame->recFrame;
  const BigSetFn set = g_wrapBigDataSetKernel[QZE_GetKernelType()][0];
  const uint32_t units = static_cast<uint32_t>(enc->maxCtuCount) * kUnitsPerCtu;
  set(rec->lumaDir, units, 255, units);
  set(rec->predMode, units, 255, units);
  set(rec->mpm, units, 0, units);
  set(rec->bsVer, units, 0, units);
  set(rec->bsHor, units, 0, units);
  set(rec->transformIdx, units, 0, units);
  // Only intra pictures have their motion field cleared here; in other pictures it keeps its old
  // content until it is written.
  if (IsIntraFrame(frame->frameType)) {
    set(rec->motion, units * sizeof(MvField), 0, units * sizeof(MvField));
  }
}

// Starts again from the parameters, so a switch-off decided by JudgeFrameSaoFlag lasts only until
// the next reset.
void ResetSaoControl(FrameEncCtx* frame) {
  const Qz265EncoderObject* enc = frame->enc;
  frame->saoLumaOn = enc->params.enableSaoLuma;
  frame->saoChromaOn = enc->params.enableSaoChroma;
  frame->saoLumaThr = kSaoLumaThreshold;
  frame->saoChromaThr = kSaoChromaThreshold;
  frame->saoLumaOffCount = 0;
  frame->saoChromaOffCount = 0;
  frame->saoCycle = 0;
}

// Called on success and on failure alike, so the frame always ends with a definite state.
void FinishEncodeFrame(FrameEncCtx* frame, int32_t state) {
  const ToolSwitches& tools = frame->enc->tools;
  // There are 16 entries per CTU, one for each 16x16 block of a 64x64 CTU. They return to 1 only
  // after a picture of the lowest layer, so changes made during higher layers last until then.
  if ((tools.sccCurPicRefOn != 0 || tools.paletteOn != 0) && frame->temporalId == 1) {
    std::memset(frame->isCu16Static, 1, static_cast<size_t>(frame->enc->maxCtuCount) * 16 + 3);
  }
  frame->state = state;
}

// Sets the position of the next picture. With three layers the positions after an intra picture
// run 1, 5, 4, 5, 3, 5, 4, 5, 3: every second picture is a base position, and the position before
// it decides whether flat or middle follows.
void UpdateHierarchy(FrameEncCtx* frame) {
  const int32_t old = frame->hierType;
  const int32_t oldPrev = frame->prevHierType;
  frame->prevHierType = old;
  if (IsIntraFrame(frame->frameType)) {
    frame->hierType = kHierAfterIntra;
  } else if (frame->temporallayerNum <= 1) {
    frame->hierType = kHierFlat;
  } else if (frame->temporallayerNum == 2) {
    frame->hierType = (old == kHierAfterIntra || old == kHierFlat) ? kHierMiddle : kHierFlat;
  } else if (old == kHierAfterIntra || old == kHierFlat || old == kHierMiddle) {
    frame->hierType = kHierBase;
  } else if (old == kHierBase) {
    frame->hierType = oldPrev == kHierMiddle ? kHierFlat : kHierMiddle;
  }
}

// Keeps a reference picture in the core's list, pushing out the oldest
// pictures no other picture still uses when the list is full.
int32_t KeepReconstruction(Qz265EncoderObject* enc, FrameEncCtx* frame) {
  QZE_LogCallback log = enc->params.logCallback;
  RecFrameBuffer* rec = frame->recFrame;
  // No later picture will refer to it, so the buffer goes straight back to the pool.
  if (frame->isRef == 0) {
    QZE_ReturnBuffer(enc->recFrameBufferCtor, rec);
    return QZE_OK;
  }
  RefFrameListContext& list = enc->refFrameList;
  if (list.count >= list.capacity) {
    int32_t freed = 0;
    // Frees from the oldest end and stops at the first picture that is still counted or still a
    // live entry of the frame's list. Comparing pointers as well as numbers matters, since another
    // buffer may carry the same pocRel after an IDR.
    while (freed < list.count && LockedRefCount(list.frames[freed]) == 0 &&
           !(list.frames[freed]->isRef != 0 && GetRefPicFromPoc(frame, list.frames[freed]->pocRel) ==
                                                  list.frames[freed])) {
      QZE_ReturnBuffer(enc->recFrameBufferCtor, list.frames[freed]);
      ++freed;
    }
    // The oldest picture is held, perhaps as a long-term reference, so the first free one further
    // on is taken out instead. One slot is enough, and -1 marks that it was found.
    if (freed == 0) {
      for (int32_t i = 0; i < list.count; ++i) {
        RecFrameBuffer* r = list.frames[i];
        if (LockedRefCount(r) == 0 && GetRefPicFromPoc(frame, r->pocRel) != r) {
          QZE_ReturnBuffer(enc->recFrameBufferCtor, r);
          for (int32_t j = i; j + 1 < list.count; ++j) list.frames[j] = list.frames[j + 1];
          --list.count;
          freed = -1;
          break;
        }
      }
      if (freed == 0) {
        QZE_LOGE(log, "recFrame %d is used, can not be released!\n", list.frames[0]->poc);
        QZE_LOGE(log, "RemoveRecFrameFromList failed!\n");
        QZE_LOGE(log, "ReleaseRecFrame failed!\n");
        return QZE_FAIL;
      }
    } else {
      // Closes the gap at the front: with 4 pictures and 2 freed, entries 2 and 3 move to 0 and 1
      // and the count becomes 2.
      for (int32_t j = freed; j < list.count; ++j) list.frames[j - freed] = list.frames[j];
      list.count -= freed;
    }
  }
  list.frames[list.count++] = rec;
  return QZE_OK;
}

// Undoes what a picture that failed holds: the uses of its reference
// pictures, and its own place in the reference list (its reconstruction
// goes back to the pool and must not be referred to).
void AbandonPicture(FrameEncCtx* frame) {
  for (int32_t i = 0; i < frame->rps.numPics; ++i) {
    if (frame->refFrameInRPS[i] != nullptr) LockedAddRef(frame->refFrameInRPS[i], -1);
    // Clearing the pointer and the count keeps the same use from being released a second time.
    frame->refFrameInRPS[i] = nullptr;
  }
  frame->rps.numPics = 0;
  int32_t kept = 0;
  for (int32_t i = 0; i < frame->refFrameCount; ++i) {
    // The picture is in the list only if the failure came after UpdateContextRefList; before that
    // the loop changes nothing.
    if (frame->refFrames[i] != frame->recFrame) {
      frame->refFrames[kept++] = frame->refFrames[i];
    } else if (frame->recFrame->isLtr != 0) {
      --frame->ltrCount;
    }
  }
  frame->refFrameCount = kept;
}

}  // namespace

// Maps a block size to a kernel table index: squares from 4x4 to 64x64 are 0 to 4, the two-to-one
// shapes from 4x8 to 64x32 are 5 to 12, and 2x2, 2x4 and 4x2 are 13 to 15. Only the width is
// validated. An unlisted height takes the last choice of its width, so 16x64 gives 9 like 16x32;
// callers must pass listed shapes.
int32_t GetBlockSize(int32_t width, int32_t height) {
  switch (width) {
    case 2:
      return height == 2 ? 13 : 14;
    case 4:
      return height == 2 ? 15 : (height == 4 ? 0 : 5);
    case 8:
      return height == 4 ? 6 : (height == 8 ? 1 : 7);
    case 16:
      return height == 8 ? 8 : (height == 16 ? 2 : 9);
    case 32:
      return height == 16 ? 10 : (height == 32 ? 3 : 11);
    case 64:
      return height == 32 ? 12 : 4;
    default:
      QZE_LOGE(nullptr, "invalid block size!\n");
      return kInvalidBlockSize;
  }
}

void InitSaoCtrlPara(FrameEncCtx* frame) { ResetSaoControl(frame); }

// Works in cycles of five pictures. The first resets the switches and counters; each of the next
// four may switch SAO off from the counts gathered during the picture before it, and nothing
// switches it on again until the next reset. A picture with pocRel 0 also starts a cycle.
void JudgeFrameSaoFlag(FrameEncCtx* frame) {
  int32_t step;
  if (frame->saoCycle != 0 && frame->pocRel != 0) {
    step = frame->saoCycle + 1;
  } else {
    ResetSaoControl(frame);
    step = 1;
  }
  const Qz265EncoderObject* enc = frame->enc;
  if (enc->params.enableSaoLuma == 0 && enc->params.enableSaoChroma == 0) return;
  frame->saoCycle = step >= kSaoCycleLength ? 0 : step;
  const int32_t n = enc->ctuCount;
  // With 100 CTUs and a threshold of 50, a count of 51 switches luma off and 50 does not.
  // Cross-multiplying avoids a rounding division.
  if (n * frame->saoLumaThr < 100 * frame->saoLumaOffCount.load()) frame->saoLumaOn = 0;
  if (n * frame->saoChromaThr < 100 * frame->saoChromaOffCount.load()) frame->saoChromaOn = 0;
  frame->saoLumaOffCount = 0;
  frame->saoChromaOffCount = 0;
}

// Repeats the edge samples around each plane so that blocks reaching past the picture can be read
// without clipping. Margins shrink with the chroma shifts.
int32_t ExtendRecPicBorder(Qz265EncoderObject* enc, RecFrameBuffer* rec) {
  const FillMarginFn fill = g_wrapFillVerticalMarginKernel[QZE_GetKernelType()][0];
  for (int32_t p = 0; p < 3; ++p) {
    const uint32_t sx = p == 0 ? 0 : enc->chromaShiftX;
    const uint32_t sy = p == 0 ? 0 : enc->chromaShiftY;
    const int32_t w = enc->alignedWidth >> sx;
    const int32_t h = enc->alignedHeight >> sy;
    const int32_t mx = kPicMargin >> sx;
    const int32_t my = kPicMargin >> sy;
    const int32_t stride = rec->planes.stride[p];
    uint8_t* origin = rec->planes.origin[p];
    // The left and right margins must be filled first: the rows copied below are w + 2 * mx wide
    // and take those margins along, which fills the corners.
    fill(origin, stride, mx, w, h);
    const uint8_t* first = origin - mx;
    const uint8_t* last = origin + static_cast<int64_t>(h - 1) * stride - mx;
    for (int32_t y = 1; y <= my; ++y) {
      std::memcpy(origin - static_cast<int64_t>(y) * stride - mx, first, static_cast<size_t>(w + 2 * mx));
      std::memcpy(origin + static_cast<int64_t>(h - 1 + y) * stride - mx, last,
                  static_cast<size_t>(w + 2 * mx));
    }
  }
  return QZE_OK;
}

namespace {

// The argument of one pool job. It lives on the stack of SumReferenceLines, which therefore may
// not return before the jobs have ended.
struct LineSumPart {
  const RecFrameBuffer* rec;
  LineSumPlanes* sums;
  int32_t part;
  int32_t parts;
};

void SumLinePartJob(void* arg) {
  const LineSumPart* p = static_cast<const LineSumPart*>(arg);
  SumLineSumPlanesPart(p->rec->planes.origin[0], p->rec->planes.stride[0], p->sums, p->part, p->parts);
}

// The run sums of the finished picture for the pictures that refer to it,
// split over the row threads when there are several: the encoding thread
// waits for them either way, and the rows are idle by now.
void SumReferenceLines(FrameEncCtx* frame) {
  const Qz265EncoderObject* enc = frame->enc;
  RecFrameBuffer* rec = frame->recFrame;
  LineSumPlanes* sums = &rec->lineSums;
  // When this fails, the valid flag stays 0 as EncodeFrame set it, and the picture simply has no
  // sums.
  if (!BeginLineSumPlanes(enc->alignedWidth, enc->alignedHeight, sums)) return;
  QZE_ThreadPool* pool = frame->slices->rowEncodePool;
  const int32_t threads = static_cast<int32_t>(enc->params.wppThreadNum);
  LineSumPart parts[kMaxSumParts];
  // 8 threads give 4 parts and 3 threads give 3. With one thread or no pool nothing is pushed and
  // the sum is made in this thread.
  const int32_t count = pool != nullptr ? std::min(threads, kMaxSumParts) : 1;
  bool pushed = count > 1;
  for (int32_t k = 0; k < count && pushed; ++k) {
    parts[k] = LineSumPart{rec, sums, k, count};
    pushed = QZE_ThreadPoolPushJob(pool, SumLinePartJob, &parts[k]) == 0;
  }
  // Waits even after a failed push: jobs already queued still read parts and write the sums, and
  // must finish before the whole picture is summed again below.
  if (count > 1) QZE_ThreadPoolWaitAllJobDone(pool);
  // Without the threads (or when a part could not be handed over) the
  // whole picture is summed here.
  if (!pushed) SumLineSumPlanesPart(rec->planes.origin[0], rec->planes.stride[0], sums, 0, 1);
  // Set last, so that the flag never covers unfinished sums.
  sums->valid = 1;
}

}  // namespace

// The order of the steps matters: each one reads what the earlier ones left in the frame. From
// BuildRps on, reference uses are held, so every failure after it goes through AbandonPicture.
int32_t EncodeProcess(Qz265EncoderObject* enc, FrameEncCtx* frame) {
  QZE_LogCallback log = enc->params.logCallback;
  EncFrameBuffer* pic = frame->encFrame;
  frame->frameType = (pic->isForceIdr != 0 || enc->recoverWithIdr != 0) ? kFrameIdr : pic->frameType;
  frame->poc = pic->frameSeq;
  frame->isRef = pic->isRefFrame;
  frame->temporalDepth = pic->temporalDepth;
  frame->prevPts = frame->pts;
  frame->pts = pic->pts;
  frame->sccCurPicRefOn = enc->tools.sccCurPicRefOn;
  frame->baseLayerResetFlag = 0;
  // Without B slices the collocated picture always comes from list 0.
  frame->collocatedFromL0 = 1;
  if (PreProcessingAndBlockClassificationToCurFrame(enc, frame) != 0) {
    QZE_LOGE(log, "InitFrameContextAndPreprocess failed!\n");
    return QZE_FAIL;
  }
  SetNalAndSliceType(enc, frame);
  std::memset(frame->refList, 0, sizeof(frame->refList));
  // A skipped picture returns before BuildRps and may still have the rps count of an earlier
  // picture. With null entries here, EncodeDone has no use to release.
  std::memset(frame->refFrameInRPS, 0, sizeof(frame->refFrameInRPS));
  frame->slices->outRecord->outStreamSize = 0;
  frame->slices->outRecord->nalNum = 0;
  frame->slices->stream.overflow = 0;
  if (frame->frameType == kFrameSkipped) return QZE_OK;

  if (frame->frameType == kFrameIdr) {
    if (GenerateHearerInfo(enc) != 0) {
      QZE_LOGE(log, "GenerateHearerInfo failed!\n");
      return QZE_FAIL;
    }
    // Nothing before an IDR picture may be referred to after it, long-term pictures included. The
    // hierarchy goes back to 0, which puts the picture in the lowest layer.
    for (int32_t i = 0; i < frame->refFrameCount; ++i) {
      frame->refFrames[i]->isRef = 0;
      frame->refFrames[i]->isLtr = 0;
    }
    frame->refFrameCount = 0;
    frame->ltrCount = 0;
    frame->hierType = 0;
    frame->prevHierType = 0;
  }
  ApplyCraRules(enc, frame);
  // Under adaptive LTR each IDR picture becomes the first long-term reference, and any pending
  // request to use an older one is dropped.
  if (enc->params.enableAdaptiveLTR != 0 && frame->frameType == kFrameIdr) {
    frame->markLTR = 1;
    frame->useLTR = 0;
    frame->useLTRPoc = 0;
  }
  // A requested long-term picture may have left the list or lost its mark. The request is then
  // cancelled, and ChooseReferences takes its ordinary choice.
  if (frame->useLTR != 0) {
    RecFrameBuffer* r = GetRefPicFromPoc(frame, frame->useLTRPoc);
    if (r == nullptr || r->isLtr == 0) {
      QZE_LOGW(log, "Set LTR failed! The specified LTR POC = %d is unavailable! Use STR instead.\n",
               frame->useLTRPoc);
      frame->useLTR = 0;
      frame->useLTRPoc = 0;
    }
  }
  // The intra-block-copy reference waits for the block-vector search.
  int32_t used = -1;
  int32_t kept = -1;
  if (!IsIntraFrame(frame->frameType)) ChooseReferences(enc, frame, &used, &kept);
  BuildRps(frame, used, kept);
  SetTemporalLayer(frame);
  // A decoder discards pictures missing from the reference set, so the encoder must not refer to
  // them later either.
  for (int32_t i = 0; i < frame->refFrameCount; ++i) {
    RecFrameBuffer* r = frame->refFrames[i];
    bool inRps = false;
    for (int32_t j = 0; j < frame->rps.numPics; ++j) inRps = inRps || frame->refFrameInRPS[j] == r;
    if (!inRps) r->isRef = 0;
  }
  if (SetRefPicList(frame) != 0) {
    AbandonPicture(frame);
    return QZE_FAIL;
  }
  if (PARC_GetFrameInfo(enc->parcHandle, kParcInfoQp, &frame->qpInfo, frame->poc, frame) != 0) {
    QZE_LOGE(log, "PARC_GetFrameInfo failed!\n");
    QZE_LOGE(log, "GetFrameQp failed!\n");
    AbandonPicture(frame);
    return QZE_FAIL;
  }
  frame->frameQp = frame->qpInfo.frameQp;
  CopyInfoToRecFrame(frame);
  UpdateContextRefList(enc, frame);
  if (frame->frameType == kFrameIdr) {
    SliceEncCtx* slice = frame->slices;
    // Parameter sets go into the stream ahead of the first slice, so decoding can start at any IDR
    // picture.
    BuildParameterSetLists(enc->headerSyntax, enc);
    EHKTProcess(enc->headerSyntax, nullptr, &slice->stream, log);
    if (slice->stream.overflow != 0) {
      QZE_LOGE(log, "the picture does not fit its output buffer!\n");
      AbandonPicture(frame);
      return QZE_FAIL;
    }
  }
  if (EncodeFrame(frame) != 0) {
    QZE_LOGE(log, "EncodeFrame failed!\n");
    AbandonPicture(frame);
    return QZE_FAIL;
  }
  return QZE_OK;
}

// Requires the reference list, QP and reconstruction information set up by EncodeProcess.
int32_t EncodeFrame(FrameEncCtx* frame) {
  Qz265EncoderObject* enc = frame->enc;
  QZE_LogCallback log = enc->params.logCallback;
  if (enc->tools.effectiveQualitySet == QZE_QUALITY_SET_4) {
    enc->tools.noRdoFlag = IsIntraFrame(frame->frameType) ? 1 : 0;
  }
  JudgeFrameSaoFlag(frame);
  InitFrameEncodeInfo(frame);
  // The buffer may hold an earlier picture's sums.
  frame->recFrame->lineSums.valid = 0;
  // P pictures search block copies too: positions of an earlier picture
  // would point at content that has changed since.
  if (frame->sccCurPicRefOn != 0) ResetIBCHashTable(frame);
  uint32_t sliceIdx = 0;
  // The number of slices is not known beforehand: each ends where it ends, and the loop stops at
  // the one that reaches the CTU count. With 510 CTUs, slices ending at 300 and 510 make two
  // rounds.
  for (;;) {
    auto* slice = static_cast<SliceEncCtx*>(QZE_QueuePop(frame->sliceEncCtxQueue));
    if (slice == nullptr) {
      FinishEncodeFrame(frame, kSliceFailed);
      return QZE_FAIL;
    }
    if (InitSliceContext(slice, sliceIdx) != 0) {
      QZE_LOGE(log, "InitSliceContext failed!\n");
      QZE_QueuePush(frame->sliceEncCtxQueue, slice);
      FinishEncodeFrame(frame, kSliceFailed);
      return QZE_FAIL;
    }
    if (EncodeSlice(slice) != 0) {
      QZE_LOGE(log, "EncodeSlice failed!\n");
      FinishEncodeFrame(frame, kSliceFailed);
      return QZE_FAIL;
    }
    ++sliceIdx;
    if (slice->endCtuAddr >= static_cast<uint32_t>(enc->ctuCount)) break;
  }
  // Runs after the last slice, because the margins copy finished edge samples.
  if (ExtendRecPicBorder(enc, frame->recFrame) != 0) {
    FinishEncodeFrame(frame, kSliceFailed);
    return QZE_FAIL;
  }
  // Pictures that are not references are never searched by later ones, so the work is saved.
  if (frame->isRef != 0) SumReferenceLines(frame);
  FinishEncodeFrame(frame, kSliceWritten);
  return QZE_OK;
}

// Also runs for skipped pictures, which produce no statistics and do not advance the hierarchy but
// still return their buffers and reach the callback.
int32_t EncodeDone(Qz265EncoderObject* enc, FrameEncCtx* frame) {
  QZE_LogCallback log = enc->params.logCallback;
  // A 64x64 CTU holds 64 blocks of 8x8: 510 CTUs give 32640, and 8160 intra blocks are then 25
  // percent.
  const uint32_t units8 = static_cast<uint32_t>(enc->ctuCount) * 64;
  frame->intra8x8Percent = units8 == 0 ? 0 : frame->intra8x8Count.load() * 100 / units8;
  frame->intra8x8Count = 0;
  frame->inter8x8Count = 0;
  const OutputRecord* out = frame->slices->outRecord;
  const bool skipped = frame->frameType == kFrameSkipped;
  RecFrameBuffer* rec = frame->recFrame;
  if (!skipped) {
    FrameEncStatInfo stat;
    stat.encodedSize = out->outStreamSize;
    stat.temporalLayerIdx = static_cast<uint32_t>(frame->temporalId - 1);
    if (PARC_SetFrameInfo(enc->parcHandle, kParcInfoStat, &stat, frame) != 0) {
      QZE_LOGE(log, "PARC_SetFrameInfo failed!\n");
      return QZE_FAIL;
    }
    const uint32_t w = static_cast<uint32_t>(enc->picWidth);
    const uint32_t h = static_cast<uint32_t>(enc->picHeight);
    if (enc->params.reconFrameCallback != nullptr) {
      enc->params.reconFrameCallback(rec->planes.origin[0], rec->planes.origin[1], rec->planes.origin[2],
                                     w, h, rec->planes.stride[0], frame->poc);
    }
    if (enc->params.frameQualityCallback != nullptr) {
      uint8_t scratch[64] = {};
      const EncFrameBuffer* src = frame->encFrame;
      enc->params.frameQualityCallback(scratch, src->origin[0], src->origin[1], src->origin[2],
                                       rec->planes.origin[0], rec->planes.origin[1],
                                       rec->planes.origin[2], w, h, src->stride[0],
                                       rec->planes.stride[0], src->stride[1], rec->planes.stride[1]);
    }
    // The hierarchy and the record of coded pictures move on only here, so a run of skipped
    // pictures leaves the next one at the same position with the same references.
    if (frame->isHierarchical != 0) UpdateHierarchy(frame);
    RememberCodedPicture(frame);
  }
  // Saved first, because the input frame goes back to its pool before the output that hands on
  // this buffer is filled in.
  QZE_PicBuffer* picBuffer = frame->encFrame->picBuffer;
  QZE_ReturnBuffer(enc->encFrameBufferCtor, frame->encFrame);
  frame->encFrame = nullptr;
  int32_t result = QZE_OK;
  if (skipped) {
    QZE_ReturnBuffer(enc->recFrameBufferCtor, rec);
  } else if (KeepReconstruction(enc, frame) != 0) {
    result = QZE_FAIL;
  }
  for (int32_t i = 0; i < frame->rps.numPics; ++i) {
    if (frame->refFrameInRPS[i] != nullptr) LockedAddRef(frame->refFrameInRPS[i], -1);
  }
  if (result != QZE_OK) return result;

  H265E_OutputFrame output;
  std::memset(&output, 0, sizeof(output));
  // The interface knows three kinds here: every coded picture that is not IDR is reported as P.
  output.frameType = skipped ? kOutFrameSkipped
                             : (frame->frameType == kFrameIdr ? kOutFrameIdr : kOutFrameP);
  output.poc = static_cast<uint32_t>(frame->pocRel);
  output.refPoc = static_cast<uint32_t>(frame->refFramePoc[0]);
  output.temporalId = static_cast<uint8_t>(frame->temporalId - 1);
  output.contentClass = static_cast<uint32_t>(frame->contentClass);
  output.picBuffer = picBuffer;
  // Points at the output record itself, not at a copy. For a skipped picture the length is 0.
  output.data = out->outStream;
  output.dataLen = skipped ? 0 : out->outStreamSize;
  // A nonzero answer from the callback makes the whole call fail, although the picture's buffers
  // have already been filed or returned by then.
  if (enc->callback != nullptr && enc->callback(enc->params.channelId, enc->userData, &output) != 0) {
    QZE_LOGE(log, "Call encode output function failed!\n");
    return QZE_FAIL;
  }
  return QZE_OK;
}

}  // namespace qze
