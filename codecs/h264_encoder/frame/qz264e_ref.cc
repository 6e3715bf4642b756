// Decoded-frame slots: their allocation, the sliding window, the long-term
// ring with its policy, the temporal-layer pattern, and the border
// extension of reconstructed pictures.
#include "codecs/h264_encoder/frame/qz264e_frame.h"

#include "codecs/h264_encoder/interface/qz264e_context.h"
#include "support/securec/securec.h"

namespace qz264e {

namespace {

// Exchanges whole slot records, plane pointers included, so a picture changes place without its
// samples being copied. A pointer or index taken before the swap refers to a different picture
// afterwards.
void SwapSlots(QZ264E_DecFrame* a, QZ264E_DecFrame* b) {
  const QZ264E_DecFrame t = *a;
  *a = *b;
  *b = t;
}

// Selection sort by POC, largest first (free slots, POC -1, go last).
void SortByPocDescending(QZ264E_DecFrame* slots, int32_t count) {
  // POCs 4, -1, 8 become 8, -1, 4 after the first pass and 8, 4, -1 after the second.
  for (int32_t i = 0; i + 1 < count; ++i) {
    int32_t best = i;
    for (int32_t j = i + 1; j < count; ++j) {
      if (slots[j].iPoc > slots[best].iPoc) best = j;
    }
    if (best != i) SwapSlots(&slots[i], &slots[best]);
  }
}

// The masks below round to a multiple of iAlign, which works only when iAlign is a power of two.
void AllocSlot(QZ264ENCODER* enc, QZ264E_DecFrame* f) {
  QZ264E_MM* mm = &enc->stMM;
  const int32_t a = enc->iAlign;
  const int64_t wa = enc->iMaxWidthAligned;
  const int64_t h16 = enc->iMaxHeightAligned;
  // Widths and heights are padded before rounding: a 1920-wide picture gives 1984 bytes per row
  // with an alignment of 16, 32 or 64.
  const int64_t rowBytes = (wa + a + 63) & -a;
  const int64_t lumaRows = (h16 + a + 63) & -a;
  const int64_t chromaRows = (a + h16 / 2 + 31) & -a;
  // One entry per 16x16 macroblock: 1920x1088 gives 8160.
  const uint32_t mbs = static_cast<uint32_t>(wa * h16 / 256);
  const uint32_t ua = static_cast<uint32_t>(a);
  for (uint8_t*& plane : f->apLuma) {
    plane = static_cast<uint8_t*>(QZ264E_MmMalloc(mm, static_cast<uint32_t>(rowBytes * lumaRows), ua));
  }
  f->pChroma = static_cast<uint8_t*>(QZ264E_MmMalloc(mm, static_cast<uint32_t>(rowBytes * chromaRows), ua));
  f->pMbType = static_cast<int8_t*>(QZ264E_MmMalloc(mm, mbs, 16));
  f->pMbQp = static_cast<int8_t*>(QZ264E_MmMalloc(mm, mbs, 16));
  f->pMbTransform8x8 = static_cast<int8_t*>(QZ264E_MmMalloc(mm, mbs, 16));
  f->pMbNeighbour = static_cast<uint8_t*>(QZ264E_MmMalloc(mm, mbs, 16));
  f->pMbRef = static_cast<int8_t*>(QZ264E_MmMalloc(mm, mbs, 16));
  // Sixteen bytes per macroblock hold four vectors of two 16-bit components.
  f->pMbMv = static_cast<int16_t(*)[4][2]>(QZ264E_MmMalloc(mm, mbs * 16, 16));
  f->pMbNnz = static_cast<uint8_t(*)[16]>(QZ264E_MmMalloc(mm, mbs * 16, 16));
  f->pMbCbp = static_cast<uint8_t*>(QZ264E_MmMalloc(mm, mbs, 16));
  // The half-size plane keeps a 32-sample border on every side.
  const int64_t lowresRow = (a + wa / 2 + 63) & -a;
  const int64_t lowresRows = (a + h16 / 2 + 127) & -a;
  f->stLowres.pPlane = static_cast<uint8_t*>(QZ264E_MmMalloc(mm, static_cast<uint32_t>(lowresRow * lowresRows), ua));
  // The vectors and, after them, the full-size row and column sums.
  const uint32_t sums = static_cast<uint32_t>(wa + h16);
  // One allocation serves three arrays: mbs vectors, then h16 row sums, then wa column sums.
  // Changing one length means changing the size here and both offsets below.
  f->stLowres.pMv = static_cast<int32_t*>(QZ264E_MmMalloc(mm, (mbs + sums) * 4, 16));
  f->stLowres.pRowSum = f->stLowres.pMv != nullptr ? f->stLowres.pMv + mbs : nullptr;
  f->stLowres.pColSum = f->stLowres.pRowSum != nullptr ? f->stLowres.pRowSum + h16 : nullptr;
  f->bHalfPelFull = 0;
}

// The long-term slot filled last.
int32_t LastFilledLongTerm(const QZ264E_RefState* rs) { return (rs->iRing != 0 ? rs->iRing : rs->iLongCount) - 1; }

// A base picture of the layer pattern may be kept or predicted from.
bool IsBasePicture(const QZ264E_RefState* rs, int32_t layers) {
  // With three layers the middle pictures carry nal_ref_idc 1 and can still be references, so
  // bRefFlag alone would not single out the base pictures.
  if (layers == 3) return rs->iNalRefIdc == 2;
  return rs->bRefFlag != 0;
}

// The picture right after a long-term picture in its layer pattern predicts
// from it without being asked.
bool AutomaticTest(QZ264E_RefState* rs, int32_t layers, int32_t smallPFrames) {
  // On a hit iLtrRef receives a slot index, not a POC. An empty ring or a slot whose POC is still
  // -1 gives no hit and leaves the state untouched.
  if (rs->iLongCount <= 0) return false;
  const int32_t j = LastFilledLongTerm(rs);
  const int32_t p = rs->astLong[j].iPoc;
  if (p < 0) return false;
  const int32_t poc = rs->iPoc;
  // POC advances by 2 per picture. After a long-term picture at POC 16, POC 18 hits in any
  // pattern, POC 20 needs one or two small P frames, POC 22 needs two, and POC 24 needs three
  // layers.
  const bool hit = poc == p + 2 || ((smallPFrames == 1 || smallPFrames == 2) && (poc == p + 4 || (smallPFrames == 2 && poc == p + 6))) ||
                   (layers == 3 && poc == p + 8);
  if (hit) {
    rs->bUseLtr = 1;
    rs->iLtrRef = j;
  }
  return hit;
}

// Turns iLtrRef from the requested POC into a slot index. With long-term POCs 40 and 24, a request
// for 24 leaves iLtrRef at 1. When no slot matches, the automatic rule gets its chance before the
// request is cleared.
void LookUp(QZ264E_RefState* rs, int32_t layers, int32_t smallPFrames) {
  for (int32_t i = 0; i < rs->iLongCount; ++i) {
    if (rs->astLong[i].iPoc == rs->iLtrRef && rs->iLtrRef >= 0) {
      rs->iLtrRef = i;
      return;
    }
  }
  if (!AutomaticTest(rs, layers, smallPFrames)) {
    rs->bUseLtr = 0;
    rs->iLtrRef = -1;
  }
}

// PicNum of a short-term frame seen from the picture with frame_num cur.
int32_t PicNumOf(int32_t frameNum, int32_t cur, int32_t maxFrameNum) {
  // A frame_num above the current one was assigned before the counter wrapped: with maxFrameNum 16
  // and cur 2, frame_num 15 becomes -1 and so sorts as older than 0 or 1.
  return frameNum > cur ? frameNum - maxFrameNum : frameNum;
}

// The held short-term frame with the smallest PicNum among those whose drop
// flag equals `dropped`; -1 when there is none.
int32_t OldestShortTerm(const QZ264E_HeldRefs& h, const bool* drop, bool dropped, int32_t cur, int32_t maxFrameNum) {
  int32_t oldest = -1;
  for (int32_t i = 0; i < h.iCount; ++i) {
    if (h.aiLongIdx[i] >= 0 || drop[i] != dropped) continue;
    if (oldest < 0 || PicNumOf(h.aiFrameNum[i], cur, maxFrameNum) < PicNumOf(h.aiFrameNum[oldest], cur, maxFrameNum)) {
      oldest = i;
    }
  }
  return oldest;
}

void AddMarkOp(QZ264E_RefState* rs, int32_t op, int32_t arg) {
  // Operations beyond MAX_MARK_OPS are discarded, which keeps the write inside the array.
  if (rs->iMarkOpCount >= MAX_MARK_OPS) return;
  rs->astMarkOp[rs->iMarkOpCount++] = QZ264E_MarkOp{op, arg};
}

// Closes the gap by moving the later entries down, so the order is kept but their indices change;
// a caller that goes on scanning has to allow for that.
void RemoveHeld(QZ264E_HeldRefs* h, int32_t i) {
  for (int32_t k = i + 1; k < h->iCount; ++k) {
    h->aiFrameNum[k - 1] = h->aiFrameNum[k];
    h->aiLongIdx[k - 1] = h->aiLongIdx[k];
  }
  --h->iCount;
}

// Removes every held long-term frame whose index matches (exact, or above
// the limit when above is set).
void RemoveLongTerm(QZ264E_HeldRefs* h, int32_t idx, bool above) {
  // Walking from the end means the entries RemoveHeld moves down have already been examined.
  for (int32_t i = h->iCount - 1; i >= 0; --i) {
    const int32_t l = h->aiLongIdx[i];
    if (l >= 0 && (above ? l > idx : l == idx)) RemoveHeld(h, i);
  }
}

}  // namespace

}  // namespace qz264e

using namespace qz264e;

// Works out the H.264 memory management operations for the current picture from stHeld, without
// changing that list. QZ264E_KeepHeld later applies them, so it must run after this and with the
// same maxFrameNum.
void QZ264E_PlanMarking(QZ264E_RefState* rs, int32_t layers, int32_t maxFrameNum, int32_t maxRefFrames) {
  rs->iMarkOpCount = 0;
  if (rs->iFrameType == FRAME_TYPE_IDR || !rs->bRefFlag) return;
  const QZ264E_HeldRefs& held = rs->stHeld;
  const int32_t cur = rs->iFrameNum;
  const bool longTerm = rs->iMarking == MARK_LONG_TERM && rs->iLongCount > 0;
  // Held long-term indices are 0 or more, so -1 matches none of them in the count below.
  const int32_t idx = longTerm ? rs->iRing % rs->iLongCount : -1;
  int32_t maxIdx = held.iMaxLongIdx;
  if (longTerm) {
    // An IDR picture kept long-term leaves the maximum index at 0: raise it
    // to the ring's size before the first index above it.
    if (idx > maxIdx) {
      // Operation 4 carries the maximum index plus one. With a ring of 2, an old maximum of 0 and
      // ring position 1, the operations are 4 with 2, then 6 with 1.
      AddMarkOp(rs, 4, rs->iLongCount);
      maxIdx = rs->iLongCount - 1;
    }
    AddMarkOp(rs, 6, idx);
  }
  // The frames left after the operations: the current picture, the
  // long-term frames it does not replace, the short-term frames it keeps.
  bool drop[MAX_HELD_REFS] = {};
  // A middle picture of the three-layer pattern keeps the short-term frames, because the next base
  // picture still predicts from the base before it. Other reference pictures drop them all.
  const bool keepShort = layers == 3 && rs->iNalRefIdc == 1;
  int32_t left = 1;
  for (int32_t i = 0; i < held.iCount; ++i) {
    const int32_t l = held.aiLongIdx[i];
    if (l >= 0) {
      // A long-term frame leaves the count if the current picture takes its index or if its index
      // lies above the maximum.
      left += l != idx && l <= maxIdx ? 1 : 0;
    } else {
      drop[i] = !keepShort;
      left += drop[i] ? 0 : 1;
    }
  }
  // Never more reference frames than the stream declares: the oldest
  // short-term frames go first.
  while (left > maxRefFrames) {
    const int32_t oldest = OldestShortTerm(held, drop, false, cur, maxFrameNum);
    // Only short-term frames can be given up here, so the loop also ends when none is left.
    if (oldest < 0) break;
    drop[oldest] = true;
    --left;
  }
  // One operation 1 per dropped frame, oldest first.
  for (;;) {
    const int32_t oldest = OldestShortTerm(held, drop, true, cur, maxFrameNum);
    if (oldest < 0) break;
    // Clearing the flag takes the frame out of the next search, so each one is emitted once and
    // the loop ends.
    drop[oldest] = false;
    // Operation 1 carries the PicNum difference minus one. With cur 2, maxFrameNum 16 and held
    // frame_num 15, the PicNum is -1 and the argument is 2 + 1 - 1 = 2.
    AddMarkOp(rs, 1, cur - PicNumOf(held.aiFrameNum[oldest], cur, maxFrameNum) - 1);
  }
}

// Replays the planned operations on stHeld, then adds the current picture, so the list follows the
// decoder's reference marking. The next QZ264E_PlanMarking starts from this result.
void QZ264E_KeepHeld(QZ264E_RefState* rs, int32_t maxFrameNum) {
  QZ264E_HeldRefs& h = rs->stHeld;
  if (rs->iFrameType == FRAME_TYPE_IDR) {
    // long_term_reference_flag 1: the IDR picture is long-term frame 0.
    h.iCount = 1;
    h.aiFrameNum[0] = 0;
    h.aiLongIdx[0] = 0;
    h.iMaxLongIdx = 0;
    return;
  }
  // A picture that is not a reference leaves the held frames as they were.
  if (!rs->bRefFlag) return;
  const int32_t cur = rs->iFrameNum;
  // Stays -1, meaning short-term, unless an operation 6 assigns a long-term index.
  int32_t currentIdx = -1;
  for (int32_t k = 0; k < rs->iMarkOpCount; ++k) {
    const QZ264E_MarkOp& op = rs->astMarkOp[k];
    if (op.iOp == 1) {
      const int32_t picNum = cur - op.iArg - 1;
      // Undoes the wrap of PicNumOf: cur 2 and argument 2 give PicNum -1, which is frame_num 15
      // when maxFrameNum is 16.
      const int32_t frameNum = picNum < 0 ? picNum + maxFrameNum : picNum;
      for (int32_t i = 0; i < h.iCount; ++i) {
        if (h.aiLongIdx[i] < 0 && h.aiFrameNum[i] == frameNum) {
          RemoveHeld(&h, i);
          break;
        }
      }
    } else if (op.iOp == 4) {
      h.iMaxLongIdx = op.iArg - 1;
      RemoveLongTerm(&h, h.iMaxLongIdx, true);
    } else if (op.iOp == 6) {
      // The previous holder of the index goes first, so that no two held frames share a long-term
      // index.
      RemoveLongTerm(&h, op.iArg, false);
      currentIdx = op.iArg;
    }
  }
  if (h.iCount >= MAX_HELD_REFS) return;
  h.aiFrameNum[h.iCount] = cur;
  h.aiLongIdx[h.iCount] = currentIdx;
  ++h.iCount;
}

void QZ264E_InitFrame(QZ264ENCODER* enc) {
  QZ264E_MM* mm = &enc->stMM;
  const uint32_t luma = static_cast<uint32_t>(enc->iMaxWidthAligned * enc->iMaxHeightAligned);
  const uint32_t a = static_cast<uint32_t>(enc->iAlign);
  enc->stPic.apCopy[0] = static_cast<uint8_t*>(QZ264E_MmMalloc(mm, luma, a));
  enc->stPic.apCopy[1] = static_cast<uint8_t*>(QZ264E_MmMalloc(mm, luma / 4, a));
  enc->stPic.apCopy[2] = static_cast<uint8_t*>(QZ264E_MmMalloc(mm, luma / 4, a));
  QZ264E_RefState& rs = enc->stRef;
  // The extra slot, the last one, takes the reconstruction in QZ264E_LTRF_GetDecFrm, so the
  // picture being coded does not overwrite a reference.
  rs.iShortCount = enc->iShortTermRefFrmCnt + 1;
  rs.iLongCount = enc->iLongTermRefFrmCnt;
  rs.iRing = 0;
  for (int32_t i = 0; i < rs.iShortCount; ++i) AllocSlot(enc, &rs.astShort[i]);
  for (int32_t i = 0; i < rs.iLongCount; ++i) AllocSlot(enc, &rs.astLong[i]);
  // Resetting marks the slots free but keeps the plane pointers AllocSlot has just stored.
  QZ264E_RefListReset(rs.astShort, rs.iShortCount);
  QZ264E_RefListReset(rs.astLong, rs.iLongCount);
}

void QZ264E_RefListReset(QZ264E_DecFrame* slots, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    slots[i].iPoc = -1;
    slots[i].iMarking = MARK_UNUSED;
    slots[i].iLongTermIdx = -1;
  }
}

int32_t QZ264E_RefListGetBuf(QZ264E_DecFrame* slots, int32_t poc, int32_t refFlag, int32_t count, int32_t* refCount) {
  // Without a free slot the last one is reused. The list was left sorted by descending POC, so
  // that is the oldest picture.
  int32_t slot = count - 1;
  for (int32_t i = 0; i < count; ++i) {
    if (slots[i].iPoc == -1) {
      slot = i;
      break;
    }
  }
  slots[slot].iPoc = poc;
  // With POCs 8, 6, 4 and a new POC 10, the 4 is overwritten and the order becomes 10, 8, 6: the
  // function returns index 0 with two references.
  SortByPocDescending(slots, count);
  int32_t refs = 0;
  int32_t recon = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (slots[i].iPoc == poc) recon = i;
    if (slots[i].iPoc != -1 && slots[i].iPoc < poc) ++refs;
  }
  *refCount = refs;
  // A picture nothing references gives its slot back at once.
  if (refFlag == 0) slots[recon].iPoc = -1;
  // For an unreferenced picture the index still leads to usable planes, but the next call may hand
  // out the same slot.
  return recon;
}

// Reconstruction goes to the last short-term slot, outside the window that QZ264E_LTRF_GetRefList
// sorts. QZ264E_LTRF_SaveDecFrm moves the finished picture to where it is kept.
int32_t QZ264E_LTRF_GetDecFrm(QZ264E_RefState* rs) {
  const int32_t s = rs->iShortCount - 1;
  rs->astShort[s].iPoc = rs->iPoc;
  rs->astShort[s].iLongTermIdx = rs->iRing;
  return s;
}

// Relies on iLtrRef already being a slot index, as CheckLTRParam leaves it, and not a requested
// POC.
void QZ264E_LTRF_GetRefList(QZ264E_RefState* rs) {
  if (rs->bUseLtr && rs->iLongCount > 0 && rs->iLtrRef >= 0) {
    rs->iRef0Long = 1;
    rs->iRef0Idx = rs->iLtrRef % rs->iLongCount;
  } else {
    // The last slot stays out of the sort; the current picture's high POC would otherwise bring it
    // to the front as its own reference.
    SortByPocDescending(rs->astShort, rs->iShortCount - 1);
    rs->iRef0Long = 0;
    // A base picture of the three-layer pattern skips the newest frame: at POC 16 the window holds
    // 12 and 8, and index 1 selects the base picture 8.
    rs->iRef0Idx = rs->bTemporalReorder ? 1 : 0;
  }
  rs->iRefCount = 1;
  rs->iRefCountHeader = 1;
}

void QZ264E_LTRF_SaveDecFrm(QZ264E_RefState* rs) {
  // An unreferenced picture stays in the last slot, where the next reconstruction overwrites it.
  if (!rs->bRefFlag) return;
  const int32_t s = rs->iShortCount - 1;
  if (rs->bMarkLtr && rs->iLongCount > 0) {
    // The swap gives the last slot the buffers of the replaced long-term picture, ready for the
    // next reconstruction. The ring then advances, so its position names the slot to fill next.
    SwapSlots(&rs->astShort[s], &rs->astLong[rs->iRing % rs->iLongCount]);
    rs->iRing = (rs->iRing + 1) % rs->iLongCount;
    return;
  }
  // If no slot is free, the end of the window is replaced, which is the smallest POC once
  // QZ264E_LTRF_GetRefList has sorted it.
  int32_t target = s - 1;
  for (int32_t i = 0; i < s; ++i) {
    if (rs->astShort[i].iPoc == -1) {
      target = i;
      break;
    }
  }
  // The target is -1 when the reconstruction slot is the only short-term slot; there is then no
  // window to move the picture into.
  if (target >= 0) SwapSlots(&rs->astShort[s], &rs->astShort[target]);
}

// Settles the long-term requests for the current picture. The base test reads bRefFlag and
// iNalRefIdc, which QZ264E_CalcTemporalId can change, so they must be final before this call.
void CheckLTRParam(QZ264E_RefState* rs, int32_t layers, int32_t smallPFrames) {
  if (rs->iLtrRef == -1) rs->bUseLtr = 0;
  const bool layered = layers == 2 || layers == 3;
  const bool base = IsBasePicture(rs, layers);
  if (layered) {
    // A request to keep a picture that cannot be kept moves to the next
    // base picture.
    if (rs->bDeferMark && base) {
      rs->bMarkLtr = 1;
      rs->bDeferMark = 0;
    } else if (rs->bMarkLtr && !base) {
      rs->bDeferMark = 1;
      rs->bMarkLtr = 0;
    }
    if (rs->bUseLtr && base) {
      // A fresh request on a base picture replaces one that was waiting.
      rs->bDeferUse = 0;
      rs->iDeferRef = -1;
      LookUp(rs, layers, smallPFrames);
    } else if (rs->bDeferUse && base) {
      rs->bUseLtr = 1;
      rs->iLtrRef = rs->iDeferRef;
      rs->bDeferUse = 0;
      rs->iDeferRef = -1;
      LookUp(rs, layers, smallPFrames);
    } else if (!rs->bUseLtr) {
      AutomaticTest(rs, layers, smallPFrames);
    } else {
      // The requested POC waits in iDeferRef for the next base picture. The current picture may
      // still predict from the latest long-term picture through the automatic rule.
      rs->bDeferUse = 1;
      rs->iDeferRef = rs->iLtrRef;
      rs->bUseLtr = 0;
      rs->iLtrRef = -1;
      AutomaticTest(rs, layers, smallPFrames);
    }
    return;
  }
  if (rs->bUseLtr) {
    LookUp(rs, layers, smallPFrames);
  } else {
    AutomaticTest(rs, layers, smallPFrames);
  }
}

// Writes only what differs from a base picture, so the caller must have set iTemporalId, bRefFlag,
// iNalRefIdc and bTemporalReorder to base values beforehand.
void QZ264E_CalcTemporalId(QZ264E_RefState* rs, int32_t layers, int32_t smallPFrames) {
  // Two layers with two small P frames repeat every 3 pictures, three layers every 4.
  const int32_t period = layers == 2 ? 1 + smallPFrames : 1 << (layers - 1);
  // Halving the POC distance gives a picture count. With three layers and origin 0, POCs 0, 2, 4,
  // 6 give k 0, 1, 2, 3, and the last three get temporal ids 2, 1, 2.
  const int32_t k = ((rs->iPoc - rs->iLayerOrigin) / 2) % period;
  if (layers == 2) {
    if (k != 0) {
      rs->iTemporalId = k;
      rs->bRefFlag = 0;
      rs->iNalRefIdc = 0;
    }
    return;
  }
  if (layers == 3) {
    if (k == 0) {
      // The newest short-term frame is then the middle picture, so QZ264E_LTRF_GetRefList has to
      // take the one after it.
      rs->bTemporalReorder = 1;
    } else if (k == 2) {
      rs->iTemporalId = 1;
      rs->iNalRefIdc = 1;
    } else {
      rs->iTemporalId = 2;
      rs->bRefFlag = 0;
      rs->iNalRefIdc = 0;
    }
  }
}

// Fetch the pointer again after any call that sorts or swaps slots, since the index may then stand
// for another picture.
QZ264E_DecFrame* QZ264E_ReconFrame(QZ264ENCODER* enc) { return &enc->stRef.astShort[enc->stRef.iReconIdx]; }

QZ264E_DecFrame* QZ264E_RefFrameAt(QZ264ENCODER* enc, int32_t r) {
  if (r == 0) return QZ264E_RefFrame(enc);
  QZ264E_RefState& rs = enc->stRef;
  // Only the sliding window offers more than one reference: the slots after
  // the first one, newest first, as the decoder's initial list orders them.
  if (rs.iRef0Long || rs.iRef0Idx < 0 || r >= rs.iRefCount) return nullptr;
  const int32_t i = rs.iRef0Idx + r;
  // A free slot or one past the window yields null, so callers have to check the result.
  return i < rs.iShortCount && rs.astShort[i].iPoc != -1 ? &rs.astShort[i] : nullptr;
}

// Rows count from the top of the coded picture and may be negative to reach the border; both ends
// are clamped to HALF_PEL_MARGIN.
void QZ264E_FillHalfPelRows(QZ264ENCODER* enc, QZ264E_DecFrame* f, int32_t firstRow, int32_t endRow) {
  const QZ264E_FrameGeom& g = enc->stGeom;
  const int32_t stride = g.iRecStride;
  const int32_t first = firstRow < -HALF_PEL_MARGIN ? -HALF_PEL_MARGIN : firstRow;
  const int32_t end = endRow > g.iCodedHeight + HALF_PEL_MARGIN ? g.iCodedHeight + HALF_PEL_MARGIN : endRow;
  if (end <= first) return;
  // The full and half-sample planes share one layout, so a single offset, starting HALF_PEL_MARGIN
  // samples left of the picture, serves all four.
  const int64_t origin = static_cast<int64_t>(LUMA_BORDER + first) * stride + LUMA_BORDER - HALF_PEL_MARGIN;
  // Row by row, so the scratch of the kernel stays one row wide.
  int16_t scratch[HALF_PEL_SCRATCH];
  const int32_t width = g.iCodedWidth + 2 * HALF_PEL_MARGIN;
  if (width + 5 > HALF_PEL_SCRATCH) return;
  for (int32_t y = 0; y < end - first; ++y) {
    const int64_t o = origin + static_cast<int64_t>(y) * stride;
    // H.264's six-tap vertical filter reads two rows above and three below, so those rows of the
    // full plane must be final, border included.
    enc->stKernel.mc.hpel_filter(f->apLuma[PLANE_HALF_H] + o, f->apLuma[PLANE_HALF_V] + o, f->apLuma[PLANE_HALF_C] + o,
                                 f->apLuma[PLANE_FULL] + o, stride, width, 1, scratch);
  }
}

// Returns null when there is no reference or the index lies outside its list.
QZ264E_DecFrame* QZ264E_RefFrame(QZ264ENCODER* enc) {
  QZ264E_RefState& rs = enc->stRef;
  if (rs.iRef0Idx < 0) return nullptr;
  if (rs.iRef0Long) return rs.iRef0Idx < rs.iLongCount ? &rs.astLong[rs.iRef0Idx] : nullptr;
  return rs.iRef0Idx < rs.iShortCount ? &rs.astShort[rs.iRef0Idx] : nullptr;
}

// Takes interleaved Cb and Cr, with row at the first picture sample. The buffer needs 2 *
// CHROMA_BORDER_ROWS writable bytes on both sides of each row.
void QZ264E_ExtendChromaRows(uint8_t* row, int32_t pairs, int32_t rows, int32_t stride) {
  for (int32_t y = 0; y < rows; ++y) {
    uint8_t* p = row + y * stride;
    const uint8_t cb0 = p[0];
    const uint8_t cr0 = p[1];
    const uint8_t cbN = p[2 * pairs - 2];
    const uint8_t crN = p[2 * pairs - 1];
    for (int32_t i = 1; i <= CHROMA_BORDER_ROWS; ++i) {
      // With 4 pairs the last one sits at bytes 6 and 7; the first step writes bytes -2 and -1 on
      // the left and 8 and 9 on the right.
      p[-2 * i] = cb0;
      p[-2 * i + 1] = cr0;
      p[2 * pairs + 2 * (i - 1)] = cbN;
      p[2 * pairs + 2 * (i - 1) + 1] = crN;
    }
  }
}

// Extends the borders of the reconstructed picture for one macroblock row; it does no filtering
// itself. It must follow the filter of that row.
void QZ264E_FilterHPelRaw(QZ264ENCODER* enc, int32_t row) {
  const QZ264E_FrameGeom& g = enc->stGeom;
  const QZ264E_DecFrame* f = QZ264E_ReconFrame(enc);
  const int32_t stride = g.iRecStride;
  uint8_t* y0 = f->apLuma[0] + LUMA_BORDER * stride + LUMA_BORDER;
  // The left chroma border is LUMA_BORDER bytes, not pairs, because the two interleaved components
  // share the luma stride.
  uint8_t* c0 = f->pChroma + CHROMA_BORDER_ROWS * stride + LUMA_BORDER;
  const bool last = row == g.iMbHeight - 1;
  // The extension trails the filter by four luma (two chroma) rows: the
  // filter of the next row still changes the last rows of this one.
  const int32_t lumaFirst = row == 0 ? 0 : 16 * row - 4;
  // In a picture of three macroblock rows, the calls cover luma rows 0 to 11, 12 to 27 and 28 to
  // 47, without gap or overlap.
  const int32_t lumaEnd = last ? 16 * row + 16 : 16 * row + 12;
  for (int32_t y = lumaFirst; y < lumaEnd; ++y) {
    uint8_t* p = y0 + y * stride;
    const uint8_t left = p[0];
    const uint8_t right = p[g.iCodedWidth - 1];
    for (int32_t i = 1; i <= LUMA_BORDER; ++i) {
      p[-i] = left;
      p[g.iCodedWidth - 1 + i] = right;
    }
  }
  const int32_t chromaFirst = row == 0 ? 0 : 8 * row - 2;
  const int32_t chromaEnd = last ? 8 * row + 8 : 8 * row + 6;
  QZ264E_ExtendChromaRows(c0 + chromaFirst * stride, g.iChromaWidth, chromaEnd - chromaFirst, stride);
  const size_t rowBytes = static_cast<size_t>(stride);
  if (row == 0) {
    // Whole rows are copied, side borders included, which also fills the corners. The side
    // extension above therefore has to come first.
    for (int32_t i = 1; i <= LUMA_BORDER; ++i) {
      if (memcpy_s(y0 - LUMA_BORDER - i * stride, rowBytes, y0 - LUMA_BORDER, rowBytes) != EOK) return;
    }
    for (int32_t i = 1; i <= CHROMA_BORDER_ROWS; ++i) {
      if (memcpy_s(c0 - LUMA_BORDER - i * stride, rowBytes, c0 - LUMA_BORDER, rowBytes) != EOK) return;
    }
  }
  if (last) {
    // The last coded row got its side borders in this same call, as the last macroblock row is
    // extended to its end.
    uint8_t* yl = y0 + (g.iCodedHeight - 1) * stride - LUMA_BORDER;
    uint8_t* cl = c0 + (g.iCodedHeight / 2 - 1) * stride - LUMA_BORDER;
    for (int32_t i = 1; i <= LUMA_BORDER; ++i) {
      if (memcpy_s(yl + i * stride, rowBytes, yl, rowBytes) != EOK) return;
    }
    for (int32_t i = 1; i <= CHROMA_BORDER_ROWS; ++i) {
      if (memcpy_s(cl + i * stride, rowBytes, cl, rowBytes) != EOK) return;
    }
  }
}
