// The encoder's NAL units: the payload bit writer and the framing into Annex
// B byte-stream units (start code, header byte, emulation prevention), the
// sequence and picture parameter sets, slice headers and SVC prefix units.
//
// Each encoder object (and each slice-thread clone) owns a payload buffer
// and an output buffer. A unit is written into the payload buffer through
// the object's bit writer (or the CABAC coder for slice data), then framed
// into the output buffer, which is sized so that the worst emulation-
// prevention growth of a full payload still fits. With one slice band the
// framed unit goes to the stream function at once.
//
// The SPS and PPS records are filled from the current parameters whenever
// parameters are applied and written before every IDR picture. The values
// are fixed by the encoder: level_idc 51, POC type 0 with 16-bit LSBs, frame
// coding only, a VUI carrying only the bitstream restriction, flat scaling,
// deblocking with zero offsets.
#ifndef CODECS_H264_ENCODER_BITSTREAM_QZ264E_NAL_H
#define CODECS_H264_ENCODER_BITSTREAM_QZ264E_NAL_H

#include <cstdint>

#include "codecs/h264_encoder/entropy/qz264e_bitwriter.h"
#include "codecs/h264_encoder/interface/iqz264e.h"

struct QZ264ENCODER;

namespace qz264e {

// NAL unit types the encoder writes.
enum : int32_t {
  NAL_SLICE = 1,
  NAL_SLICE_IDR = 5,
  NAL_SPS = 7,
  NAL_PPS = 8,
  NAL_PREFIX = 14,
};

// Framing modes of QZ264E_EndNal.
enum : int32_t {
  NAL_MODE_OTHER = 0,
  NAL_MODE_SLICE = 1,
};

// Smallest payload buffer, and the room a slice keeps free at its end.
constexpr int32_t NAL_MIN_CAPACITY = 131072;
constexpr int32_t SLICE_END_RESERVE = 4096;
// Units a deferred band may hold: its slices and their prefix units.
constexpr int32_t NAL_MAX_BAND_UNITS = 64;

struct QZ264E_Sps {
  int32_t iProfileIdc;
  int32_t abConstraintSet[4];
  int32_t iLevelIdc;
  int32_t iSpsId;
  int32_t bQpprimeYZeroTransformBypass;
  int32_t iLog2MaxFrameNum;
  int32_t iPocType;
  int32_t iLog2MaxPocLsb;
  int32_t iNumRefFrames;
  int32_t bGapsInFrameNumAllowed;
  int32_t iMbWidth;
  int32_t iMbHeight;
  int32_t bFrameMbsOnly;
  int32_t bMbAdaptiveFrameField;
  int32_t bDirect8x8Inference;
  int32_t bFrameCropping;
  int32_t iCropLeft;  // in pixels
  int32_t iCropRight;
  int32_t iCropTop;
  int32_t iCropBottom;
  int32_t bVuiPresent;
};

struct QZ264E_Pps {
  int32_t iPpsId;
  int32_t iSpsId;
  int32_t bEntropyCodingMode;
  int32_t bBottomFieldPicOrder;
  int32_t iNumSliceGroups;
  int32_t iNumRefIdxL0Default;
  int32_t iNumRefIdxL1Default;
  int32_t bWeightedPred;
  int32_t iWeightedBipredIdc;
  int32_t iPicInitQp;
  int32_t iPicInitQs;
  int32_t iChromaQpIndexOffset;
  int32_t bDeblockingFilterControl;
  int32_t bConstrainedIntraPred;
  int32_t bRedundantPicCnt;
  int32_t bTransform8x8Mode;
  int32_t iScalingPreset;  // 0: flat, the only one
  const uint8_t* apScalingList[8];
  int32_t iSecondChromaQpIndexOffset;
};

constexpr int32_t MAX_REORDER_OPS = 32;
constexpr int32_t MAX_MMCO_OPS = 64;

struct QZ264E_ReorderOp {
  int32_t iIdc;  // modification_of_pic_nums_idc
  int32_t iAbsDiffPicNumMinus1;
  int32_t iLongTermPicNum;
};

struct QZ264E_MmcoOp {
  int32_t iOp;  // memory_management_control_operation
  int32_t iDiffPicNumsMinus1;
  int32_t iLongTermPicNum;
  int32_t iLongTermFrameIdx;
  int32_t iMaxLongTermFrameIdxPlus1;
};

struct QZ264E_SliceHeader {
  int32_t iFirstMb;
  int32_t iSliceType;  // 0 P, 2 I
  int32_t iPpsId;
  int32_t iFrameNum;
  int32_t iIdrPicId;
  int32_t iPocLsb;
  int32_t bNumRefIdxOverride;
  int32_t iNumRefIdxL0Active;
  int32_t iCabacInitIdc;
  int32_t iSliceQpDelta;
  int32_t iDisableDeblockingFilterIdc;
  int32_t iSliceAlphaC0OffsetDiv2;
  int32_t iSliceBetaOffsetDiv2;
  int32_t bRefPicListModification;
  int32_t iReorderCount;
  QZ264E_ReorderOp astReorder[MAX_REORDER_OPS];
  int32_t bNoOutputOfPriorPics;
  int32_t bLongTermReference;
  int32_t bAdaptiveRefPicMarking;
  int32_t iMmcoCount;
  QZ264E_MmcoOp astMmco[MAX_MMCO_OPS];
};

// The slice being written.
struct QZ264E_SliceState {
  int32_t iSliceType;
  int32_t iSliceNum;  // within the band
  int32_t iQp;
  int32_t iFirstX;
  int32_t iFirstY;
  int32_t iFirstMb;
  int32_t iSkipRun;
  int32_t iLastMb;  // address of the macroblock coded last
};

// Buffers and the unit being written.
struct QZ264E_NalState {
  uint8_t* pPayload;
  uint8_t* pOutput;
  int32_t iCapacity;     // payload bytes
  int32_t iOutCapacity;  // framed bytes: the payload's worst growth included
  int32_t iNalType;
  int32_t iNalRefIdc;
  QZ264E_Sps stSps;
  QZ264E_Pps stPps;
  QZ264E_SliceHeader stSliceHeader;
  QZ264E_SliceState stSlice;
  // An SVC prefix unit waits here until its slice is finished, so a slice
  // that is coded again never leaves a stray prefix unit behind.
  uint8_t aPrefix[32];
  int32_t iPrefixLen;
  int32_t iPrefixRefIdc;
  // A band coded on a worker thread keeps its framed units one after
  // another in the output buffer until the caller's thread hands them on.
  int32_t bDeferred;
  int32_t iOutLen;
  int32_t iUnits;
  int32_t iDropped;  // units that found no room (never expected)
  QZ264E_NalOut astUnits[NAL_MAX_BAND_UNITS];
};

// Framed size of a payload of n bytes at worst: a 4-byte start code, the
// header byte and one emulation-prevention byte per two payload bytes.
constexpr int64_t NalFramedBound(int64_t n) { return 5 + n + n / 2 + 1; }

}  // namespace qz264e

// Allocates the payload and output buffers.
void QZ264E_InitNal(QZ264ENCODER* enc);
// Starts a unit: resets the bit writer to the start of the payload buffer.
void QZ264E_StartNal(QZ264ENCODER* enc, int32_t nalType, int32_t nalRefIdc);
// Frames the payload written since QZ264E_StartNal into the output buffer,
// fills the stream record and hands it to the stream function. A prefix unit
// is kept instead and goes out right before the next slice. Returns the
// bits delivered.
int64_t QZ264E_EndNal(QZ264ENCODER* enc, int32_t mode);
// Payload bytes a slice of this object may still take: the buffer less the
// reserve, and for a deferred band what its output buffer can still frame.
int64_t QZ264E_SliceRoom(const QZ264ENCODER* enc);
// Hands the units a deferred band kept to the stream function, with the
// band's index, and empties its output.
void QZ264E_FlushBand(QZ264ENCODER* band);
// Frames a parameter set into the output buffer and describes it in `out`.
void QZ264E_EndSpsPpsNal(QZ264ENCODER* enc, QZ264E_NalOut* out);
// The parameter-set records from the current parameters.
void QZ264E_GenerateSPS(QZ264ENCODER* enc);
void QZ264E_GeneratePPS(QZ264ENCODER* enc);
// The RBSPs, rbsp_trailing_bits included.
void QZ264E_WriteSPS(qz264e::QZ264E_BitWriter* bs, const qz264e::QZ264E_Sps* sps);
void QZ264E_WritePPS(qz264e::QZ264E_BitWriter* bs, const qz264e::QZ264E_Pps* pps);
// The prefix unit payload and its header extension.
void QZ264E_Prefix_Nal_Unit(qz264e::QZ264E_BitWriter* bs, int32_t idr, int32_t temporalId, int32_t nalRefIdc);
void QZ264E_nal_unit_header_svc_extension(qz264e::QZ264E_BitWriter* bs, int32_t idr, int32_t temporalId);
// Writes the slice header of the slice being started (QZ264E_StartSlice).
void QZ264E_WriteSliceHeader(QZ264ENCODER* enc);

#endif  // CODECS_H264_ENCODER_BITSTREAM_QZ264E_NAL_H
