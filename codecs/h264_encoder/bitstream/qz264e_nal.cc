/*
 * Turns encoder settings and slice state into H.264 syntax bits and wraps them as Annex B units.
 * QZ264E_StartNal points the bit writer at the payload buffer, a syntax writer fills it, and
 * QZ264E_EndNal frames the result and either sends it to the stream function or queues it for
 * QZ264E_FlushBand. Parameter sets can instead end through QZ264E_EndSpsPpsNal, which leaves
 * delivery to its caller. The SPS and PPS records must be generated before a slice header is
 * written, because field widths and optional fields there follow them.
 */
#include "codecs/h264_encoder/bitstream/qz264e_nal.h"

#include "codecs/h264_encoder/interface/qz264e_context.h"
#include "support/securec/securec.h"

namespace qz264e {

namespace {

// Reaches the stream twice, as the SPS field (16 - 4 = 12) and as the width of the POC field in
// slice headers. 16 is the largest width H.264 allows.
constexpr int32_t kLog2MaxPocLsb = 16;
constexpr int32_t kMaxMvLengthLog2 = 16;

inline void U(QZ264E_BitWriter* bs, int32_t n, uint32_t v) { QZ264E_BitWriterPut(bs, n, v); }
// Any nonzero value becomes a single 1 bit, so int32_t settings can be passed without normalising.
inline void Flag(QZ264E_BitWriter* bs, int32_t v) { QZ264E_BitWriterPut(bs, 1, v != 0 ? 1u : 0u); }
// The cast turns a negative value into a huge code, so fields written as "count - 1" need a count
// of at least 1.
inline void Ue(QZ264E_BitWriter* bs, int32_t v) { QZ264E_BitWriterPutUe(bs, static_cast<uint32_t>(v)); }
inline void Se(QZ264E_BitWriter* bs, int32_t v) { QZ264E_BitWriterPutSe(bs, v); }

// The stop bit also keeps the last payload byte nonzero, which Frame relies on: it inserts nothing
// after zeros that end a payload.
void TrailingBits(QZ264E_BitWriter* bs) {
  U(bs, 1, 1);
  QZ264E_BitWriterAlignZero(bs);
}

void WriteVui(QZ264E_BitWriter* bs, const QZ264E_Sps* sps) {
  Flag(bs, 0);  // aspect_ratio_info_present_flag
  Flag(bs, 0);  // overscan_info_present_flag
  Flag(bs, 0);  // video_signal_type_present_flag
  Flag(bs, 0);  // chroma_loc_info_present_flag
  Flag(bs, 0);  // timing_info_present_flag
  Flag(bs, 0);  // nal_hrd_parameters_present_flag
  Flag(bs, 0);  // vcl_hrd_parameters_present_flag
  Flag(bs, 0);  // pic_struct_present_flag
  Flag(bs, 1);  // bitstream_restriction_flag
  Flag(bs, 1);  // motion_vectors_over_pic_boundaries_flag
  Ue(bs, 0);    // max_bytes_per_pic_denom
  Ue(bs, 0);    // max_bits_per_mb_denom
  Ue(bs, kMaxMvLengthLog2);
  Ue(bs, kMaxMvLengthLog2);
  // Zero reordering tells a decoder that output order equals decoding order, so it need not hold
  // pictures back.
  Ue(bs, 0);  // max_num_reorder_frames
  Ue(bs, sps->iNumRefFrames + 1);  // max_dec_frame_buffering
}

// Frames `n` payload bytes into `out` (capacity `cap`): start code, header
// byte, and the payload with an emulation-prevention byte wherever two zero
// bytes would be followed by a byte of 0 to 3. Returns the framed length.
int32_t Frame(const uint8_t* payload, int32_t n, int32_t startCodeLen, int32_t header, uint8_t* out, int32_t cap) {
  // Tests the worst case up front, so the loops below need no bounds checks. A payload is refused
  // even if its actual framed size would have fitted, and the result is then 0.
  if (NalFramedBound(n) > cap) return 0;  // cannot happen: the output buffer is sized for it
  int32_t len = 0;
  for (int32_t i = 0; i < startCodeLen - 1; ++i) out[len++] = 0;
  out[len++] = 1;
  out[len++] = static_cast<uint8_t>(header);
  // Counting can start at zero behind the header byte because that byte is nonzero for the unit
  // types used here.
  int32_t zeros = 0;
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t b = payload[i];
    // The count never passes 2, since a third zero byte triggers the insertion. The payload 00 00
    // 00 00 becomes 00 00 03 00 00: the third zero is preceded by 3 and counts as the first of a
    // new run.
    if (zeros == 2 && b <= 3) {
      out[len++] = 3;
      zeros = 0;
    }
    out[len++] = b;
    zeros = b == 0 ? zeros + 1 : 0;
  }
  return len;
}

// Counts whole bytes up to the write pointer, so the unit must end on a byte boundary before it is
// framed.
int32_t PayloadBytes(const QZ264ENCODER* enc) { return static_cast<int32_t>(enc->stBs.pCur - enc->stNal.pPayload); }

// Where the next framed unit goes and how much room it has.
uint8_t* OutCursor(const QZ264E_NalState& n) { return n.bDeferred ? n.pOutput + n.iOutLen : n.pOutput; }
// A band that is not deferred reuses the whole buffer for each unit, overwriting the one before; a
// deferred band has only what its kept units leave.
int32_t OutRoom(const QZ264E_NalState& n) { return n.bDeferred ? n.iOutCapacity - n.iOutLen : n.iOutCapacity; }

// Hands a framed unit to the caller at once, or keeps it behind the
// band's earlier units when the band runs on a worker thread (the caller's
// thread delivers them, in band order, after every band is done). A unit
// framed elsewhere (a prefix unit) is copied to the cursor. Returns its
// bits.
int64_t Deliver(QZ264ENCODER* enc, QZ264E_NalOut* out) {
  // Both paths add to iFrmBytes, but a dropped unit adds neither bytes nor bits.
  QZ264E_NalState& n = enc->stNal;
  if (!n.bDeferred) {
    enc->stPic.iFrmBytes += out->iLength;
    enc->StreamFxn(enc->pUserData, enc->iThreadIdx, out);
    return 8 * static_cast<int64_t>(out->iLength);
  }
  uint8_t* cursor = OutCursor(n);
  if (out->iLength <= 0 || n.iUnits >= NAL_MAX_BAND_UNITS || out->iLength > OutRoom(n)) {
    ++n.iDropped;
    return 0;
  }
  // A unit framed by QZ264E_EndNal at the cursor is already in place; a prefix unit comes from
  // aPrefix, which the next prefix overwrites.
  if (out->pucData != cursor) {
    for (int32_t i = 0; i < out->iLength; ++i) cursor[i] = out->pucData[i];
  }
  // The record is copied because the caller reuses one record for the prefix and its slice. Its
  // data pointer is moved to the kept bytes.
  n.astUnits[n.iUnits] = *out;
  n.astUnits[n.iUnits].pucData = cursor;
  ++n.iUnits;
  n.iOutLen += out->iLength;
  enc->stPic.iFrmBytes += out->iLength;
  return 8 * static_cast<int64_t>(out->iLength);
}

int32_t Log2MaxFrameNum(const QZ264ENCODER* enc) {
  if (enc->iLongTermRefFrmCnt > 0) return 16;
  // The frame_num range has to exceed the number of reference frames, hence the 1 added here.
  int32_t v = enc->iShortTermRefFrmCnt + enc->iLongTermRefFrmCnt + 1;
  const int32_t cols = (enc->stParam.stCtrl.iImgWidth + 15) / 16;
  // Streams without periodic IDR pictures get a frame_num at least as wide
  // as the picture's macroblock columns need.
  if (enc->stParam.stCtrl.iKeyInterval == 0 && v < cols - 1) v = cols - 1;
  // Finds the smallest width from 4 up, the H.264 minimum, with 2^g above v. With one short-term
  // reference, no key interval and a width of 1920, there are 120 columns, v is 119 and g ends at
  // 7, as 64 <= 119 < 128.
  int32_t g = 4;
  while ((1 << g) <= v) ++g;
  return g;
}

}  // namespace

}  // namespace qz264e

using namespace qz264e;

void QZ264E_InitNal(QZ264ENCODER* enc) {
  QZ264E_NalState& n = enc->stNal;
  const int64_t area = static_cast<int64_t>(enc->iMaxWidthAligned) * enc->iMaxHeightAligned;
  // One and a half bytes per pixel is the size of an uncompressed 4:2:0 picture. At 320x240 that
  // gives 115200, below the minimum, so 131072 is used and the output buffer gets 196614 bytes.
  int64_t cap = area * 3 / 2;
  if (area * 3 < 2 * NAL_MIN_CAPACITY) cap = NAL_MIN_CAPACITY;
  n.iCapacity = static_cast<int32_t>(cap);
  n.iOutCapacity = static_cast<int32_t>(NalFramedBound(cap));
  n.pPayload = static_cast<uint8_t*>(QZ264E_MmMalloc(&enc->stMM, static_cast<uint32_t>(n.iCapacity), 16));
  n.pOutput = static_cast<uint8_t*>(QZ264E_MmMalloc(&enc->stMM, static_cast<uint32_t>(n.iOutCapacity), 16));
}

void QZ264E_StartNal(QZ264ENCODER* enc, int32_t nalType, int32_t nalRefIdc) {
  QZ264E_NalState& n = enc->stNal;
  n.iNalType = nalType;
  n.iNalRefIdc = nalRefIdc;
  QZ264E_BitWriterInit(&enc->stBs, n.pPayload, n.pPayload + n.iCapacity);
}

int64_t QZ264E_EndNal(QZ264ENCODER* enc, int32_t mode) {
  QZ264E_NalState& n = enc->stNal;
  // The prefix is written before its slice but shares the payload buffer with it, so it is framed
  // aside into aPrefix. A prefix written again replaces the waiting one.
  if (n.iNalType == NAL_PREFIX) {
    n.iPrefixLen = Frame(n.pPayload, PayloadBytes(enc), 4, n.iNalRefIdc * 32 + n.iNalType, n.aPrefix,
                         static_cast<int32_t>(sizeof(n.aPrefix)));
    n.iPrefixRefIdc = n.iNalRefIdc;
    return 0;
  }
  int64_t bits = 0;
  QZ264E_NalOut& out = enc->stNalOut;
  out.ullFrameCnt = static_cast<uint64_t>(enc->stPic.llPicCnt);
  if (mode == NAL_MODE_SLICE && n.iPrefixLen > 0) {
    out.pucData = n.aPrefix;
    out.iLength = n.iPrefixLen;
    out.iNalType = NAL_PREFIX;
    out.iNalRefIdc = n.iPrefixRefIdc;
    out.uiFirst = n.stSlice.iSliceNum == 0 ? 1u : 0u;
    out.uiLast = 0;  // its slice follows
    bits += Deliver(enc, &out);
    // Cleared so that one prefix goes out with one slice.
    n.iPrefixLen = 0;
  }
  // The first slice of a band and all other units get the 4-byte start code; later slices save a
  // byte with the 3-byte form.
  const bool laterSlice = mode == NAL_MODE_SLICE && n.stSlice.iSliceNum != 0;
  // Read after the prefix was delivered, since in a deferred band that moves the cursor. The
  // header byte packs nal_ref_idc above the 5-bit type: 3 and 5 give 101.
  out.pucData = OutCursor(n);
  out.iLength = Frame(n.pPayload, PayloadBytes(enc), laterSlice ? 3 : 4, n.iNalRefIdc * 32 + n.iNalType,
                      OutCursor(n), OutRoom(n));
  out.iNalType = n.iNalType;
  out.iNalRefIdc = n.iNalRefIdc;
  if (n.iNalType == 6 || n.iNalType == NAL_SPS || n.iNalType == NAL_PPS) {
    out.uiFirst = 1;
    out.uiLast = 1;
  } else {
    out.uiFirst = n.stSlice.iSliceNum == 0 ? 1u : 0u;
    // iLastMb must already hold the slice's final macroblock here; the picture is complete when
    // that is the last address.
    out.uiLast = n.stSlice.iLastMb == enc->stGeom.iMbWidth * enc->stGeom.iMbHeight - 1 ? 1u : 0u;
  }
  return bits + Deliver(enc, &out);
}

int64_t QZ264E_SliceRoom(const QZ264ENCODER* enc) {
  const QZ264E_NalState& n = enc->stNal;
  int64_t room = n.iCapacity;
  if (n.bDeferred) {
    // The framed form of p payload bytes may take NalFramedBound(p); keep a
    // prefix unit's room besides.
    const int64_t free = static_cast<int64_t>(n.iOutCapacity) - n.iOutLen - 64;
    // Inverts NalFramedBound, about 1.5p + 6. An empty 196614-byte buffer leaves 196550 free, so p
    // is 131029, whose bound of 196549 still fits.
    const int64_t payload = free > 0 ? (free - 6) * 2 / 3 : 0;
    if (payload < room) room = payload;
  }
  // The result can be negative when little room is left, so callers have to compare it as a signed
  // value.
  return room - SLICE_END_RESERVE;
}

void QZ264E_FlushBand(QZ264ENCODER* band) {
  QZ264E_NalState& n = band->stNal;
  // Units go out in the order they were coded. The records point into the output buffer, so this
  // must run before the band frames anything new.
  for (int32_t i = 0; i < n.iUnits; ++i) band->StreamFxn(band->pUserData, band->iThreadIdx, &n.astUnits[i]);
  n.iUnits = 0;
  n.iOutLen = 0;
}

void QZ264E_EndSpsPpsNal(QZ264ENCODER* enc, QZ264E_NalOut* out) {
  QZ264E_NalState& n = enc->stNal;
  // Framing starts at the beginning of the output buffer, not at the cursor, so units a deferred
  // band still holds would be overwritten. The first, last and frame-count fields of the record
  // are left to the caller.
  const int32_t len =
      Frame(n.pPayload, PayloadBytes(enc), 4, n.iNalRefIdc * 32 + n.iNalType, n.pOutput, n.iOutCapacity);
  out->pucData = n.pOutput;
  out->iLength = len;
  out->iNalType = n.iNalType;
  out->iNalRefIdc = n.iNalRefIdc;
}

void QZ264E_GenerateSPS(QZ264ENCODER* enc) {
  const QZ264E_CtrlParam& c = enc->stParam.stCtrl;
  QZ264E_Sps& s = enc->stNal.stSps;
  s.iProfileIdc = c.eProfile;
  s.abConstraintSet[0] = c.eProfile == 66 ? 1 : 0;
  s.abConstraintSet[1] = 0;
  s.abConstraintSet[2] = 0;
  s.abConstraintSet[3] = 0;
  s.iLevelIdc = enc->stParam.iLevelIdc;
  s.iSpsId = 0;
  s.bQpprimeYZeroTransformBypass = 0;
  s.iLog2MaxFrameNum = Log2MaxFrameNum(enc);
  s.iPocType = 0;
  s.iLog2MaxPocLsb = kLog2MaxPocLsb;
  s.iNumRefFrames = enc->iShortTermRefFrmCnt + enc->iLongTermRefFrmCnt;
  // Dropping temporal layers leaves holes in frame_num, which a decoder accepts only with this
  // flag set.
  s.bGapsInFrameNumAllowed = c.iHierarchical_flag == 1 || c.svc_extension_flag == 1 ? 1 : 0;
  s.iMbWidth = (c.iImgWidth + 15) / 16;
  s.iMbHeight = (c.iImgHeight + 15) / 16;
  s.bFrameMbsOnly = 1;
  s.bMbAdaptiveFrameField = 0;
  s.bDirect8x8Inference = 1;
  s.bFrameCropping = (c.iImgWidth & 15) != 0 || (c.iImgHeight & 15) != 0 ? 1 : 0;
  s.iCropLeft = 0;
  s.iCropTop = 0;
  // Cropping is stored in units of two luma samples, as 4:2:0 frame coding requires. A height of
  // 1080 takes 68 macroblock rows, or 1088 lines, so the bottom crop is (1088 - 1080) / 2 = 4.
  s.iCropRight = (16 * s.iMbWidth - c.iImgWidth) / 2;
  s.iCropBottom = (16 * s.iMbHeight - c.iImgHeight) / 2;
  s.bVuiPresent = 1;
  enc->stPic.iLog2MaxFrameNum = s.iLog2MaxFrameNum;
}

void QZ264E_GeneratePPS(QZ264ENCODER* enc) {
  const QZ264E_CtrlParam& c = enc->stParam.stCtrl;
  QZ264E_Pps& p = enc->stNal.stPps;
  p.iPpsId = 0;
  p.iSpsId = 0;
  p.bEntropyCodingMode = c.bCabac;
  p.bBottomFieldPicOrder = 0;
  p.iNumSliceGroups = 1;
  // Written less one, so at least one reference frame must be configured.
  p.iNumRefIdxL0Default = enc->iShortTermRefFrmCnt + enc->iLongTermRefFrmCnt;
  p.iNumRefIdxL1Default = 1;
  p.bWeightedPred = 0;
  p.iWeightedBipredIdc = 0;
  p.iPicInitQp = 26;
  p.iPicInitQs = 26;
  p.iChromaQpIndexOffset = 4;
  p.bDeblockingFilterControl = 1;
  p.bConstrainedIntraPred = 0;
  p.bRedundantPicCnt = 0;
  p.bTransform8x8Mode = c.bDct8x8;
  p.iScalingPreset = enc->stQuant.iScalingPreset;
  for (const uint8_t*& list : p.apScalingList) list = nullptr;
  // Must equal the first chroma offset: without the 8x8 transform it is not written, and a decoder
  // then takes the first for both.
  p.iSecondChromaQpIndexOffset = 4;
}

void QZ264E_WriteSPS(QZ264E_BitWriter* bs, const QZ264E_Sps* s) {
  U(bs, 8, static_cast<uint32_t>(s->iProfileIdc));
  for (int32_t i = 0; i < 4; ++i) Flag(bs, s->abConstraintSet[i]);
  U(bs, 4, 0);  // constraint_set4_flag, constraint_set5_flag, reserved_zero_2bits
  U(bs, 8, static_cast<uint32_t>(s->iLevelIdc));
  Ue(bs, s->iSpsId);
  // The syntax has these fields for High profile but not for Baseline or Main, where they would
  // shift everything after them.
  if (s->iProfileIdc == 100) {
    Ue(bs, 1);  // chroma_format_idc: 4:2:0
    Ue(bs, 0);  // bit_depth_luma_minus8
    Ue(bs, 0);  // bit_depth_chroma_minus8
    Flag(bs, s->bQpprimeYZeroTransformBypass);
    Flag(bs, 0);  // seq_scaling_matrix_present_flag
  }
  Ue(bs, s->iLog2MaxFrameNum - 4);
  Ue(bs, s->iPocType);
  Ue(bs, s->iLog2MaxPocLsb - 4);
  Ue(bs, s->iNumRefFrames);
  Flag(bs, s->bGapsInFrameNumAllowed);
  Ue(bs, s->iMbWidth - 1);
  Ue(bs, s->iMbHeight - 1);
  // With frame coding fixed at 1, the syntax has no mb_adaptive_frame_field_flag here; clearing
  // this flag would require writing it next.
  Flag(bs, s->bFrameMbsOnly);
  Flag(bs, s->bDirect8x8Inference);
  Flag(bs, s->bFrameCropping);
  if (s->bFrameCropping) {
    Ue(bs, s->iCropLeft);
    Ue(bs, s->iCropRight);
    Ue(bs, s->iCropTop);
    Ue(bs, s->iCropBottom);
  }
  Flag(bs, s->bVuiPresent);
  if (s->bVuiPresent) WriteVui(bs, s);
  TrailingBits(bs);
}

void QZ264E_WritePPS(QZ264E_BitWriter* bs, const QZ264E_Pps* p) {
  Ue(bs, p->iPpsId);
  Ue(bs, p->iSpsId);
  Flag(bs, p->bEntropyCodingMode);
  Flag(bs, p->bBottomFieldPicOrder);
  Ue(bs, p->iNumSliceGroups - 1);
  Ue(bs, p->iNumRefIdxL0Default - 1);
  Ue(bs, p->iNumRefIdxL1Default - 1);
  Flag(bs, p->bWeightedPred);
  U(bs, 2, static_cast<uint32_t>(p->iWeightedBipredIdc));
  Se(bs, p->iPicInitQp - 26);
  Se(bs, p->iPicInitQs - 26);
  Se(bs, p->iChromaQpIndexOffset);
  Flag(bs, p->bDeblockingFilterControl);
  Flag(bs, p->bConstrainedIntraPred);
  Flag(bs, p->bRedundantPicCnt);
  // This tail is optional: a decoder detects it by data remaining before the trailing bits, and
  // without it assumes no 8x8 transform.
  if (p->bTransform8x8Mode) {
    Flag(bs, 1);  // transform_8x8_mode_flag
    Flag(bs, 0);  // pic_scaling_matrix_present_flag
    Se(bs, p->iSecondChromaQpIndexOffset);
  }
  TrailingBits(bs);
}

// Writes 23 bits, which together with the flag written before them fill exactly three bytes. The
// temporal id has 3 bits, so it must lie in 0 to 7.
void QZ264E_nal_unit_header_svc_extension(QZ264E_BitWriter* bs, int32_t idr, int32_t temporalId) {
  Flag(bs, idr);   // idr_flag
  U(bs, 6, 0);     // priority_id
  Flag(bs, 1);     // no_inter_layer_pred_flag
  U(bs, 3, 0);     // dependency_id
  U(bs, 4, 0);     // quality_id
  U(bs, 3, static_cast<uint32_t>(temporalId));
  Flag(bs, 0);     // use_ref_base_pic_flag
  Flag(bs, 0);     // discardable_flag
  Flag(bs, 1);     // output_flag
  U(bs, 2, 3);     // reserved_three_2bits
}

// The payload is 4 bytes with or without the two reference flags, so its framed bound of 12 fits
// the 32 bytes of aPrefix.
void QZ264E_Prefix_Nal_Unit(QZ264E_BitWriter* bs, int32_t idr, int32_t temporalId, int32_t nalRefIdc) {
  Flag(bs, 1);  // svc_extension_flag
  QZ264E_nal_unit_header_svc_extension(bs, idr, temporalId);
  if (nalRefIdc != 0) {
    Flag(bs, 0);  // store_ref_base_pic_flag
    Flag(bs, 0);  // additional_prefix_nal_unit_extension_flag
  }
  TrailingBits(bs);
}

void QZ264E_WriteSliceHeader(QZ264ENCODER* enc) {
  QZ264E_BitWriter* bs = &enc->stBs;
  const QZ264E_SliceHeader& h = enc->stNal.stSliceHeader;
  const QZ264E_Pps& pps = enc->stNal.stPps;
  const bool idr = enc->stNal.iNalType == NAL_SLICE_IDR;
  const bool pSlice = h.iSliceType == SLICE_TYPE_P;
  Ue(bs, h.iFirstMb);
  Ue(bs, h.iSliceType + 5);
  Ue(bs, h.iPpsId);
  // The width comes from the SPS record, so that record has to match the SPS last sent, and the
  // frame number must be below 2 to that width.
  U(bs, enc->stNal.stSps.iLog2MaxFrameNum, static_cast<uint32_t>(h.iFrameNum));
  if (idr) Ue(bs, h.iIdrPicId);
  U(bs, enc->stNal.stSps.iLog2MaxPocLsb, static_cast<uint32_t>(h.iPocLsb));
  if (pSlice) {
    Flag(bs, h.bNumRefIdxOverride);
    if (h.bNumRefIdxOverride) Ue(bs, h.iNumRefIdxL0Active - 1);
    Flag(bs, h.bRefPicListModification);
    if (h.bRefPicListModification) {
      for (int32_t i = 0; i < h.iReorderCount; ++i) {
        const QZ264E_ReorderOp& op = h.astReorder[i];
        Ue(bs, op.iIdc);
        if (op.iIdc == 0 || op.iIdc == 1) Ue(bs, op.iAbsDiffPicNumMinus1);
        if (op.iIdc == 2) Ue(bs, op.iLongTermPicNum);
      }
      // Ends the list of reordering commands; a decoder reads on until it meets this 3.
      Ue(bs, 3);
    }
  }
  // Reference marking exists only for pictures kept as references, so the unit must be started
  // with its final nal_ref_idc.
  if (enc->stNal.iNalRefIdc != 0) {
    if (idr) {
      Flag(bs, h.bNoOutputOfPriorPics);
      Flag(bs, h.bLongTermReference);
    } else {
      Flag(bs, h.bAdaptiveRefPicMarking);
      if (h.bAdaptiveRefPicMarking) {
        for (int32_t i = 0; i < h.iMmcoCount; ++i) {
          const QZ264E_MmcoOp& op = h.astMmco[i];
          // The operands depend on the operation: 3 takes a picture difference and a long-term
          // index, while 5 takes none.
          Ue(bs, op.iOp);
          if (op.iOp == 1 || op.iOp == 3) Ue(bs, op.iDiffPicNumsMinus1);
          if (op.iOp == 2) Ue(bs, op.iLongTermPicNum);
          if (op.iOp == 3 || op.iOp == 6) Ue(bs, op.iLongTermFrameIdx);
          if (op.iOp == 4) Ue(bs, op.iMaxLongTermFrameIdxPlus1);
        }
        Ue(bs, 0);
      }
    }
  }
  if (pps.bEntropyCodingMode && pSlice) Ue(bs, h.iCabacInitIdc);
  // Relative to the PPS initial QP of 26, so a slice at QP 30 carries 4.
  Se(bs, h.iSliceQpDelta);
  if (pps.bDeblockingFilterControl) {
    Ue(bs, h.iDisableDeblockingFilterIdc);
    // The value 1 turns deblocking off, and the offsets are then absent. No trailing bits follow
    // the header, because slice data continues in the same payload.
    if (h.iDisableDeblockingFilterIdc != 1) {
      Se(bs, h.iSliceAlphaC0OffsetDiv2);
      Se(bs, h.iSliceBetaOffsetDiv2);
    }
  }
}
