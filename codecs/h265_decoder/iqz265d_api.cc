/*
 * Guards the entry points of an H.265 decoder: arguments and handles are checked here before work
 * passes to the decoder object. Creation validates the parameters and then builds the object,
 * whose magic value later calls test before using it. Decoding splits the input at start codes,
 * hands the units over in stream order, and selects an output picture once all units have
 * succeeded. Results travel as error codes, and details go through the log callback supplied at
 * creation.
 */
#include "codecs/h265_decoder/iqz265d_api.h"

#include <cstddef>

#include "codecs/h265_decoder/qz265d_constants.h"
#include "codecs/h265_decoder/qz265d_dec_obj.h"
#include "codecs/h265_decoder/qz265d_start_code.h"
#include "support/securec/securec.h"

namespace {

constexpr int32_t kMinDimension = 8;
constexpr int32_t kMaxDimension = 16384;
constexpr int32_t kMaxRefNum = 15;
constexpr int32_t kMaxVps = 16;
constexpr int32_t kMaxSps = 16;
constexpr int32_t kMaxPps = 64;
constexpr int32_t kMinNalBytes = 4;

const QZ264_VersionInfo kVersion = {
    "LOG-Zorvia Video CODEC_BUSINESS 2.2.1 B013 SCCD",
    "14:37:06  Jul  3 2026",
    4,
};

// Delimiter units are shorter than four bytes by nature: end of sequence
// and end of bitstream are the two header bytes alone, an access unit
// delimiter has one byte more. They are handled like longer units.
bool IsShortDelimiterUnit(const uint8_t* nal, int32_t length) {
  // The unit header takes two bytes, so anything shorter has no usable type and counts as too
  // short.
  if (length < 2) {
    return false;
  }
  // The type is the six bits after the leading zero bit. A first byte of 0x46 gives 35, the access
  // unit delimiter.
  const int32_t type = (nal[0] >> 1) & 0x3F;
  return type == kQz265dNalAud || type == kQz265dNalEos || type == kQz265dNalEob;
}

// One unsigned comparison covers both ends, provided high is not below low. For the range 8 to
// 16384, a value of 7 gives -1, which wraps to 4294967295 and exceeds 16376.
bool OutOfRange(int32_t value, int32_t low, int32_t high) {
  return static_cast<uint32_t>(value - low) > static_cast<uint32_t>(high - low);
}

// The field checks of Create, in their order; 0 when every field passed.
uint32_t CheckInitParam(IQZ265D_InitParam* p) {
  // The caller must have checked LogFxn already, because failures are reported through it without
  // a test. The first failing field decides the returned code.
  const uint32_t user = p->uiUserData;
  IQZ265D_LogFxn log = p->LogFxn;
  if (p->MallocFxn == nullptr) {
    log(user, kQz265dLogError, "IQZ265D_Create : pstInitParam->MallocFxn is NULL !\n");
    return QZ265D_ERR_MALLOC_FXN;
  }
  if (p->FreeFxn == nullptr) {
    log(user, kQz265dLogError, "IQZ265D_Create : pstInitParam->FreeFxn is NULL !\n");
    return QZ265D_ERR_FREE_FXN;
  }
  // This is the one field that is corrected and not rejected, and the correction is written into
  // the caller's own structure.
  if (p->eOutputOrder > IH265D_DISPLAY_ORDER) {
    log(user, kQz265dLogWarning,
        "IQZ265D_Create : pstInitParam->eOutputOrder is invalid, default to be IH265D_DISPLAY_ORDER!\n");
    p->eOutputOrder = IH265D_DISPLAY_ORDER;
  }
  if (OutOfRange(p->iMaxWidth, kMinDimension, kMaxDimension)) {
    log(user, kQz265dLogError,
        "IQZ265D_Create : pstInitParam->iMaxWidth should be in the range of %d ~ %d !\n",
        kMinDimension, kMaxDimension);
    return QZ265D_ERR_MAX_WIDTH;
  }
  if (OutOfRange(p->iMaxHeight, kMinDimension, kMaxDimension)) {
    log(user, kQz265dLogError,
        "IQZ265D_Create : pstInitParam->iMaxHeight should be in the range of %d ~ %d !\n",
        kMinDimension, kMaxDimension);
    return QZ265D_ERR_MAX_HEIGHT;
  }
  if (OutOfRange(p->iMaxRefNum, 0, kMaxRefNum)) {
    log(user, kQz265dLogError,
        "IQZ265D_Create : pstInitParam->iMaxRefNum should be in the range of 0 ~ %d !\n", kMaxRefNum);
    return QZ265D_ERR_MAX_REF_NUM;
  }
  // Unlike the reference count, the three parameter set limits must be at least 1.
  if (OutOfRange(p->iMaxVPSNum, 1, kMaxVps)) {
    log(user, kQz265dLogError,
        "IQZ265D_Create : pstInitParam->iMaxVPSNum should be in the range of 1 ~ %d !\n", kMaxVps);
    return QZ265D_ERR_MAX_VPS_NUM;
  }
  if (OutOfRange(p->iMaxSPSNum, 1, kMaxSps)) {
    log(user, kQz265dLogError,
        "IQZ265D_Create : pstInitParam->iMaxSPSNum should be in the range of 1 ~ %d !\n", kMaxSps);
    return QZ265D_ERR_MAX_SPS_NUM;
  }
  if (OutOfRange(p->iMaxPPSNum, 1, kMaxPps)) {
    log(user, kQz265dLogError,
        "IQZ265D_Create : pstInitParam->iMaxPPSNum should be in the range of 1 ~ %d !\n", kMaxPps);
    return QZ265D_ERR_MAX_PPS_NUM;
  }
  if (p->iBitDepth != 8 && p->iBitDepth != 10) {
    log(user, kQz265dLogError, "IQZ265D_Create : pstInitParam->iBitDepth should be 8 or 10 !\n");
    return QZ265D_ERR_MAX_REF_NUM;
  }
  if (p->eThreadType > IH265D_MULTI_THREAD) {
    log(user, kQz265dLogError, "IQZ265D_Create : pstInitParam->eThreadType should be 0 or 1 !\n");
    return QZ265D_ERR_THREAD_TYPE;
  }
  return QZ265D_OK;
}

// The null test comes first because the magic value is read through the pointer. A non-null handle
// must therefore point to readable memory.
uint32_t CheckHandle(const QZ265D_DecObj* dec) {
  if (dec == nullptr) {
    return QZ265D_ERR_NULL_POINTER;
  }
  return dec->magic == kQz265dMagic ? QZ265D_OK : QZ265D_ERR_BAD_HANDLE;
}

// Splits the input into NAL units and decodes each; remembers whether a
// coded picture went by. Answers the first failure.
uint32_t DecodeNalUnits(QZ265D_DecObj* dec, uint8_t* stream, uint32_t length, bool* sawPicture) {
  int32_t offset = 0;
  int32_t codeLength = 0;
  // Input without a start code, or of at most two bytes, is refused with the same code as a null
  // pointer. Bytes ahead of the first start code are skipped through offset.
  if (FindStartCode(stream, length, &offset, &codeLength) == nullptr || length <= 2) {
    return QZ265D_ERR_NULL_POINTER;
  }
  uint32_t start = static_cast<uint32_t>(offset + codeLength);
  while (true) {
    // A value still negative after the search means no further start code, so the current unit
    // runs to the end of the input.
    int32_t nextOffset = -1;
    int32_t nextCodeLength = 0;
    (void)FindStartCode(stream + start, length - start, &nextOffset, &nextCodeLength);
    const bool last = nextOffset < 0;
    // The found offset is relative to start. With start 4, a next offset of 20 and a 3-byte code,
    // this unit spans bytes 4 to 23 and the next starts at 27.
    const uint32_t end = last ? length : start + static_cast<uint32_t>(nextOffset);
    const int32_t nalLength = static_cast<int32_t>(end - start);
    // One undersized unit ends the whole call, although the units before it have already been
    // decoded.
    if (nalLength < kMinNalBytes && !IsShortDelimiterUnit(stream + start, nalLength)) {
      return QZ265D_ERR_NULL_POINTER;
    }
    // Set before the decode call so that the decoder object already knows whether more units
    // follow.
    dec->lastNal = last ? 1 : 0;
    const uint32_t result = DecodeNalUnit(dec, stream + start, nalLength, codeLength);
    if (result != QZ265D_OK) {
      return result;
    }
    // Types below 32 are the standard's coded slice units. Once set, the flag holds for the rest
    // of the call, even if delimiters or parameter sets follow.
    if (dec->nalHeader.nal_unit_type < 32 || dec->picCompleted != 0) {
      *sawPicture = true;
    }
    if (last) {
      return QZ265D_OK;
    }
    // Updated only after the decode call, which needs the length of the start code in front of the
    // current unit and not the next one's.
    codeLength = nextCodeLength;
    start = end + static_cast<uint32_t>(nextCodeLength);
  }
}

}  // namespace

QZ264_ErrorCode IQZ265D_Create(IQZ265D_Handle* phDecObj, IQZ265D_InitParam* pstInitParam) {
  if (!QZ265D_ConstantTablesIntact() || phDecObj == nullptr || pstInitParam == nullptr) {
    return QZ265D_ERR_NULL_POINTER;
  }
  // Tested ahead of the other fields because all later checks report through this callback.
  if (pstInitParam->LogFxn == nullptr) {
    return QZ265D_ERR_LOG_FXN;
  }
  pstInitParam->LogFxn(pstInitParam->uiUserData, kQz265dLogInfo, "265Decoder_Create Successful !\n");
  const uint32_t check = CheckInitParam(pstInitParam);
  if (check != QZ265D_OK) {
    return check;
  }
  // The object is built in a local pointer, so a failure leaves the caller's handle untouched.
  QZ265D_DecObj* dec = nullptr;
  const uint32_t result = QZ265D_CreateObject(&dec, pstInitParam);
  if (result != QZ265D_OK) {
    return result;
  }
  *phDecObj = dec;
  return QZ265D_OK;
}

QZ264_ErrorCode IQZ265D_Decode(IQZ265D_Handle hDecObj, IQZ265D_InArgs* pstInArgs,
                               IQZ265D_OutArgs* pstOutArgs) {
  if (pstInArgs == nullptr) {
    return QZ265D_ERR_NULL_POINTER;
  }
  pstInArgs->uiReserved = 0;
  const uint32_t handle = CheckHandle(hDecObj);
  if (handle != QZ265D_OK) {
    return handle;
  }
  QZ265D_DecObj* dec = hDecObj;
  // Argument errors can be logged only from here on, because logging needs a decoder whose handle
  // has passed the check.
  if (pstInArgs->pStream == nullptr) {
    QZ265D_LOG(dec, kQz265dLogError, "IQZ265D_Decode : pstInArgs->pStream is NULL !\n");
    return QZ265D_ERR_NULL_POINTER;
  }
  if (pstOutArgs == nullptr) {
    QZ265D_LOG(dec, kQz265dLogError, "IQZ265D_Decode : pstOutArgs is NULL !\n");
    return QZ265D_ERR_NULL_POINTER;
  }
  // The input must fit the decoder's stream buffer. An oversized one is refused whole, before any
  // decoder state changes.
  if (pstInArgs->uiStreamLen > dec->streamBufferSize) {
    QZ265D_LOG(dec, kQz265dLogError, "IQZ265D_Decode : pStream Allocate more memory !\n");
    return QZ265D_ERR_STREAM_TOO_LONG;
  }
  dec->picCompleted = 0;
  dec->lastNal = 0;
  // Preset because the unit decoding does not receive the output arguments. The caller sees this
  // value when decoding fails or no picture went by.
  pstOutArgs->uiDecodeStatus = 2;
  dec->ulUserValue = pstInArgs->ulUserValue;

  bool sawPicture = false;
  const uint32_t result = DecodeNalUnits(dec, pstInArgs->pStream, pstInArgs->uiStreamLen, &sawPicture);
  if (result != QZ265D_OK) {
    return result;
  }
  if (sawPicture) {
    // A non-zero answer is not an error: it is logged and flagged in the output arguments, and the
    // return code is unaffected.
    if (SelectOutputPicture(dec, 1, pstOutArgs) != 0) {
      QZ265D_LOG(dec, kQz265dLogWarning,
                 "IQZ265D_Decode : The NAL type is NAL_RASL,which is not display and not used as "
                 "reference pictures !\n");
      pstOutArgs->bRaslSkipped = 1;
    }
  }
  // Reported only after an output picture has been selected, so this warning can accompany a
  // usable picture.
  return dec->missingReference != 0 ? QZ265D_WARN_MISSING_REFERENCE : QZ265D_OK;
}

QZ264_ErrorCode IQZ265D_Delete(IQZ265D_Handle hDecObj) {
  const uint32_t handle = CheckHandle(hDecObj);
  if (handle != QZ265D_OK) {
    return handle;
  }
  QZ265D_DecObj* dec = hDecObj;
  // Must precede the destruction, since both the log callback and the printed index are read from
  // the object.
  QZ265D_LOG(dec, kQz265dLogInfo, "QZ265D_DestroyMM iMemBlockIdx:%d!\n", dec->mm.iMemBlockIdx);
  QZ265D_DestroyObject(dec);
  return QZ265D_OK;
}

QZ264_ErrorCode IQZ265D_GetVersion(QZ264_VersionInfo* pstVersion) {
  if (pstVersion == nullptr) {
    return QZ265D_ERR_NULL_POINTER;
  }
  // Needs no decoder handle. The copy's own status is returned, which is zero on success.
  return static_cast<QZ264_ErrorCode>(
      memcpy_s(pstVersion, sizeof(*pstVersion), &kVersion, sizeof(kVersion)));
}
