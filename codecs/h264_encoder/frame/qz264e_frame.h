// The encoder's picture pipeline: the per-picture state, the geometry of the
// coded picture, the decoded-frame slots that pictures are reconstructed
// into and referenced from, and the slice-band loop.
//
// IQZ264E_Encode (qz264e_encode.cc) takes one input picture through the
// checks, the input copy, the picture-type and reference decisions, the
// parameter sets, the slice bands, the loop filter and the out record. Every
// picture is reconstructed into a slot; the sliding window (no long-term
// references) or the long-term ring (qz264e_ref.cc) decides which slots stay
// referenced. A reconstructed picture keeps a 32-sample border on every side
// of its luma plane and an interleaved Cb/Cr plane with 16 border rows and 32
// border bytes on each side, so that predictions may reach past the edges.
#ifndef CODECS_H264_ENCODER_FRAME_QZ264E_FRAME_H
#define CODECS_H264_ENCODER_FRAME_QZ264E_FRAME_H

#include <cstdint>

struct QZ264ENCODER;

namespace qz264e {

constexpr int32_t MAX_SHORT_TERM_SLOTS = 17;  // 16 references and the picture being coded
constexpr int32_t MAX_LONG_TERM_SLOTS = 16;
constexpr int32_t MAX_REF_POCS = 32;
constexpr int32_t MAX_THREADS = 4;
// References a P picture may search (iRefNum).
constexpr int32_t MAX_REFS_PER_PICTURE = 2;
constexpr int32_t MAX_SLICES_PER_BAND = 1024;
// Border of a reconstructed picture: luma samples on every side, chroma rows
// above and below (the chroma border left and right is 32 bytes, 16 pairs).
constexpr int32_t LUMA_BORDER = 32;
constexpr int32_t CHROMA_BORDER_ROWS = 16;
// Half samples are needed up to 25 samples beyond the picture's edges (a
// block reaches 24 samples past them); a full fill covers 28, which its
// filter taps still read inside the 32-sample border.
constexpr int32_t HALF_PEL_MARGIN = 28;
// 16-bit scratch of one row of the half-sample filter (the widest picture,
// 3840 samples, with its margins and taps).
constexpr int32_t HALF_PEL_SCRATCH = 3840 + 2 * HALF_PEL_MARGIN + 8;

// Picture marking of a slot.
enum : int32_t {
  MARK_UNUSED = 0,
  MARK_SHORT_TERM = 1,
  MARK_LONG_TERM = 3,  // 2 is read as long-term too
};

// Picture types (also eFrmType of the out record).
enum : int32_t {
  FRAME_TYPE_P = 0,
  FRAME_TYPE_IDR = 3,
};

// A picture's half-size luma plane (built from its input, for the
// pre-analysis) with the vector each 8x8 block of it found against the
// previous picture's plane: x in the low, y in the high 16 bits, in quarter
// samples of the half-size plane.
struct QZ264E_LowresFrame {
  uint8_t* pPlane;  // the buffer; the plane's origin lies 32 rows and 32 columns in
  int32_t* pMv;     // one entry per 8x8 half-size block (per macroblock)
  // Sums of each row and of each column of the picture's full-size luma
  // (coded height and coded width entries): the whole picture's shift to
  // the sample, where the half-size plane sees only every second one.
  int32_t* pRowSum;
  int32_t* pColSum;
  int32_t bSums;  // the sums hold this picture's (taken while the content looked like a screen's)
};

// Planes of a decoded-frame slot.
enum : int32_t {
  PLANE_FULL = 0,
  PLANE_HALF_H = 1,  // between samples x and x + 1 of a row
  PLANE_HALF_V = 2,  // between rows y and y + 1
  PLANE_HALF_C = 3,  // the centre of four samples
};

// One decoded-frame slot.
struct QZ264E_DecFrame {
  int32_t iPoc;  // -1: free
  int32_t iFrameNum;
  int32_t iFrameType;
  int32_t iMarking;
  int32_t iLongTermIdx;  // -1: none
  // Full-sample luma plane, then the horizontal, vertical and centre
  // half-sample planes (PLANE_*), all of one size and layout. Motion search
  // and the skip probe fill the half-sample planes region by region when a
  // later picture predicts from this one; bHalfPelFull says they were
  // filled for the whole picture instead (slice threads), so nobody writes
  // them again.
  uint8_t* apLuma[4];
  int32_t bHalfPelFull;
  uint8_t* pChroma;  // interleaved Cb/Cr
  int32_t aiRefPoc[MAX_REF_POCS];
  int32_t iRefCount;
  // What the loop filter reads of each macroblock, by address.
  int8_t* pMbType;
  int8_t* pMbQp;
  int8_t* pMbTransform8x8;
  uint8_t* pMbNeighbour;
  int8_t* pMbRef;
  int16_t (*pMbMv)[4][2];   // per 8x8 block, raster order
  uint8_t (*pMbNnz)[16];    // luma counts, 4x4 blocks in raster order
  uint8_t* pMbCbp;          // luma bits of the coded-block word
  QZ264E_LowresFrame stLowres;
};

// Picture geometry, set at every full parameter change.
struct QZ264E_FrameGeom {
  int32_t bCopy;         // the input is copied (sizes or stride not multiples of 16)
  int32_t iCodedWidth;   // multiples of 16
  int32_t iCodedHeight;
  int32_t iInputStride;  // luma row pitch the macroblock loop reads
  int32_t iChromaWidth;
  int32_t iMbWidth;
  int32_t iMbHeight;
  int32_t iRecStride;    // luma, and the interleaved chroma rows
};

// The reference frames a decoder holds after the last picture in long-term
// mode, as the marking so far left them: the encoder writes memory
// management operations only against this view, so that every operation
// names a picture the decoder has in the marking the operation requires.
constexpr int32_t MAX_HELD_REFS = MAX_SHORT_TERM_SLOTS + MAX_LONG_TERM_SLOTS;
struct QZ264E_HeldRefs {
  int32_t iCount;
  int32_t aiFrameNum[MAX_HELD_REFS];
  int32_t aiLongIdx[MAX_HELD_REFS];  // LongTermFrameIdx, -1 short-term
  int32_t iMaxLongIdx;               // MaxLongTermFrameIdx, -1 none
};

// One memory management operation of the picture: iArg is
// difference_of_pic_nums_minus1 (1), max_long_term_frame_idx_plus1 (4) or
// long_term_frame_idx (6).
struct QZ264E_MarkOp {
  int32_t iOp;
  int32_t iArg;
};
constexpr int32_t MAX_MARK_OPS = MAX_HELD_REFS + 2;

// The reference decisions and the per-picture values that every slice band
// needs; slice-thread clones get a copy per picture.
struct QZ264E_RefState {
  int32_t iShortCount;  // iShortTermRefFrmCnt + 1
  int32_t iLongCount;   // iLongTermRefFrmCnt
  QZ264E_DecFrame astShort[MAX_SHORT_TERM_SLOTS];
  QZ264E_DecFrame astLong[MAX_LONG_TERM_SLOTS];

  int32_t iFrameType;
  int32_t iPoc;
  int32_t iFrameNum;
  int32_t iPrevRefFrameNum;  // frame_num of the last reference picture
  int32_t iIdrPicId;
  int32_t bRefFlag;
  int32_t iNalRefIdc;
  int32_t iTemporalId;
  int32_t bTemporalReorder;
  int32_t iMarking;  // of the picture being coded

  // Long-term requests and their deferral to the next base picture.
  int32_t bUseLtr;     // predict from a long-term picture
  int32_t iLtrRef;     // its POC as asked, later its long-term slot
  int32_t bMarkLtr;    // keep the picture as a long-term one
  int32_t bDeferUse;
  int32_t iDeferRef;
  int32_t bDeferMark;
  int32_t iRing;       // the long-term slot to fill next
  int32_t aiLtrIdx[32];  // the caller's long-term index array of the picture
  int32_t bRefBaseLtr;   // the caller asked for a long-term reference

  int32_t iRefCount;        // references the picture uses
  int32_t iRefCountHeader;  // references its slice headers announce
  int32_t iLayerOrigin;     // POC where the temporal-layer pattern starts
  int32_t iReconIdx;        // its reconstruction slot: astShort[iReconIdx]
  int32_t iRef0Long;        // 1 when the first reference is a long-term slot
  int32_t iRef0Idx;         // the first reference's slot, -1 none

  // Long-term mode: what the decoder holds, and the operations of the
  // picture being coded (adaptive marking), planned once per picture.
  QZ264E_HeldRefs stHeld;
  int32_t iMarkOpCount;
  QZ264E_MarkOp astMarkOp[MAX_MARK_OPS];
};

// Per-picture counters of the pipeline.
struct QZ264E_PicState {
  int64_t llKeyFrameCnt;  // pictures since the last IDR picture; -1 before the first
  int64_t llPicCnt;       // pictures since the last full parameter change
  int64_t llIdrPicCnt;    // its value at the last IDR picture
  int32_t iLog2MaxFrameNum;
  int32_t iMaxSlicesPerBand;
  int32_t iPicQp;
  int64_t llPicBits;
  int32_t iFrmBytes;      // bytes delivered for the picture so far
  // The planes the macroblock loop reads: the caller's, or the copies.
  const uint8_t* apInput[3];
  int32_t aiInputStride[3];
  uint8_t* apCopy[3];
};

}  // namespace qz264e

// Sets the picture geometry from the current parameters, restarts the
// counters and frees every slot (at each full parameter change).
void QZ264E_SetFrame(QZ264ENCODER* enc);
// The picture's starting bits, the reference POCs of the slot, the frame type.
void QZ264E_UpdateFrame(QZ264ENCODER* enc, int64_t startBits);
// Allocates the input copy planes and every decoded-frame slot.
void QZ264E_InitFrame(QZ264ENCODER* enc);
// Codes the thread object's band of macroblock rows; returns 0.
int32_t QZ264E_EncodeSlices(QZ264ENCODER* enc);
// Analyses, codes and writes the current macroblock; *bitPos receives the
// slice's bit position before it was written.
void QZ264E_EncodeSlices_first(QZ264ENCODER* enc, int64_t* bitPos);
// Begin and end a slice: header and entropy coder set-up; trailing syntax.
void QZ264E_StartSlice(QZ264ENCODER* enc, int32_t firstX, int32_t firstY, int32_t sliceNum, int32_t qp);
void QZ264E_EndSlice(QZ264ENCODER* enc);

// Slots (qz264e_ref.cc).
void QZ264E_RefListReset(qz264e::QZ264E_DecFrame* slots, int32_t count);
// Sliding window: the slot the picture is reconstructed into; *refCount gets
// the number of earlier pictures it may reference.
int32_t QZ264E_RefListGetBuf(qz264e::QZ264E_DecFrame* slots, int32_t poc, int32_t refFlag,
                             int32_t count, int32_t* refCount);
int32_t QZ264E_LTRF_GetDecFrm(qz264e::QZ264E_RefState* rs);
void QZ264E_LTRF_GetRefList(qz264e::QZ264E_RefState* rs);
void QZ264E_LTRF_SaveDecFrm(qz264e::QZ264E_RefState* rs);
void CheckLTRParam(qz264e::QZ264E_RefState* rs, int32_t temporalLayers, int32_t smallPFrames);
void QZ264E_CalcTemporalId(qz264e::QZ264E_RefState* rs, int32_t temporalLayers, int32_t smallPFrames);
// Long-term mode: the memory management operations of a P reference
// picture (after its frame_num is set): raise MaxLongTermFrameIdx before a
// long-term index above it, keep the picture long-term, and unmark the
// short-term frames the decoder holds (all of them, except that a
// temporal-id-1 picture of three layers keeps them), oldest first, and in
// every case as many as keep the reference frames within maxRefFrames.
void QZ264E_PlanMarking(qz264e::QZ264E_RefState* rs, int32_t temporalLayers, int32_t maxFrameNum,
                        int32_t maxRefFrames);
// Long-term mode, after the picture is coded: the decoder's view follows
// the picture's marking (IDR pictures start it again).
void QZ264E_KeepHeld(qz264e::QZ264E_RefState* rs, int32_t maxFrameNum);
// The reconstruction slot and the first reference slot of the picture.
qz264e::QZ264E_DecFrame* QZ264E_ReconFrame(QZ264ENCODER* enc);
qz264e::QZ264E_DecFrame* QZ264E_RefFrame(QZ264ENCODER* enc);
// Reference r of the picture's list 0 (0 the first), or null.
qz264e::QZ264E_DecFrame* QZ264E_RefFrameAt(QZ264ENCODER* enc, int32_t r);
// Fills the three half-sample planes of a finished picture for the luma
// rows [firstRow, endRow) (picture rows; the margins above and below count
// as rows -28.. and H..H+27), over the picture's width and its margins.
// Disjoint row ranges write disjoint bytes.
void QZ264E_FillHalfPelRows(QZ264ENCODER* enc, qz264e::QZ264E_DecFrame* f, int32_t firstRow, int32_t endRow);
// Replicates the reconstructed picture's edges into its border as the loop
// filter finishes macroblock row `row`.
void QZ264E_FilterHPelRaw(QZ264ENCODER* enc, int32_t row);
void QZ264E_ExtendChromaRows(uint8_t* row, int32_t pairs, int32_t rows, int32_t stride);

#endif  // CODECS_H264_ENCODER_FRAME_QZ264E_FRAME_H
