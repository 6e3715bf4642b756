// IQZ264E_GetSpsPps: the parameter sets an encoder would write for a size,
// profile, reference count and entropy coder, from a temporary encoder
// object that holds just enough state for them.
#include <cstdint>

#include "codecs/h264_encoder/interface/qz264e_context.h"
#include "codecs/h264_encoder/interface/qz264e_internal.h"
#include "support/securec/securec.h"

namespace qz264e {

namespace {

// The user value every callback made for the query receives.
constexpr uint64_t kQueryUser = 0xAF001AB0u;
// 3840 x 2160 gives 240 x 135 = 32400 macroblocks, which just fits.
constexpr int32_t kSpsMaxMacroblocks = 32400;
constexpr int32_t kMaxRefs = 16;
// Level numbers in the tenfold form of level_idc, so 31 is level 3.1.
constexpr int32_t kLevels[] = {9, 10, 11, 12, 13, 20, 21, 22, 30, 31, 32, 40, 41, 42, 50, 51};

bool KnownLevel(int32_t level) {
  for (int32_t l : kLevels) {
    if (l == level) return true;
  }
  return false;
}

// Reports through LogFxn, which the caller must have tested for null. It covers only the fields of
// the query itself; the record built from them goes through CheckCtrlParam later.
QZ264_ErrorCode CheckQuery(const QZ264E_SpsPpsParam* p) {
  QZ264E_LogFxn log = p->LogFxn;
  if (p->MallocFxn == nullptr) {
    log(kQueryUser, QZ264E_LOG_ERROR, "CheckInitParam : MallocFxn is null!\n");
    return QZ264E_ERR_NO_MALLOC_FXN;
  }
  if (p->FreeFxn == nullptr) {
    log(kQueryUser, QZ264E_LOG_ERROR, "CheckInitParam : FreeFxn is null!\n");
    return QZ264E_ERR_NO_FREE_FXN;
  }
  if (p->iWidth < 64 || (p->iWidth & 1) != 0) {
    log(kQueryUser, QZ264E_LOG_ERROR, "CheckInitParam : Invalid iMaxWidth : %d, it must be divided by 2!\n", p->iWidth);
    return QZ264E_ERR_MAX_WIDTH;
  }
  if (p->iHeight < 64 || (p->iHeight & 1) != 0) {
    log(kQueryUser, QZ264E_LOG_ERROR, "CheckInitParam : Invalid iMaxHeight : %d, it must be divided by 2!\n",
        p->iHeight);
    return QZ264E_ERR_MAX_HEIGHT;
  }
  const int64_t mbs = ((static_cast<int64_t>(p->iWidth) + 15) / 16) * ((static_cast<int64_t>(p->iHeight) + 15) / 16);
  if (mbs > kSpsMaxMacroblocks) {
    log(kQueryUser, QZ264E_LOG_ERROR, "CheckInitParam : Invalid resolution %d x %d!\n", p->iWidth, p->iHeight);
    return QZ264E_ERR_MAX_HEIGHT;
  }
  if (p->iRefNum < 1 || p->iRefNum > kMaxRefs) {
    log(kQueryUser, QZ264E_LOG_ERROR, "CheckInitParam : Invalid iRefNum : %d!\n", p->iRefNum);
    return QZ264E_ERR_REF_COUNT;
  }
  return QZ264E_OK;
}

QZ264E_CtrlParam QueryParams(const QZ264E_SpsPpsParam* p) {
  // Fields not set below stay zero, which keeps layering, the 8x8 transform and explicit QP limits
  // off and passes their checks.
  QZ264E_CtrlParam c{};
  c.iQuality = 1;
  c.iImgWidth = p->iWidth;
  c.iImgHeight = p->iHeight;
  // With the stride equal to the width, CheckCtrlParam refuses widths above 3840 even where the
  // macroblock count would fit.
  c.iImgStride = p->iWidth;
  // A hundredth of the uncompressed 4:2:0 rate at 25 frames per second, in kbps: 200 is 8 bits
  // times 25 frames, 100000 is 1000 times 100. 1280 x 720 gives 2764. The smallest size, 64 x 64,
  // gives 12 and the largest 24883, so the result stays within the accepted 10 to 30000.
  const int64_t rate = (static_cast<int64_t>(p->iWidth) * p->iHeight * 3 / 2) * 200 / 100000;
  c.iBitRate = static_cast<int32_t>(rate);
  c.iMaxBitRate = static_cast<int32_t>(rate);
  c.fFrameRate = 25.0f;
  c.iKeyInterval = 0;
  c.iSliceBytes = 0;
  c.eProfile = p->iProfile;
  c.eRcType = 2;
  c.bCabac = p->bCabac;
  c.fPeakRatio = 4.0f;
  c.fSkipThresh = 3.0f;
  return c;
}

// Writes one parameter set as a NAL unit into out; its length, or 0 when it
// is longer than maxLen bytes.
int32_t WriteSet(QZ264ENCODER* enc, int32_t type, uint8_t* out, int32_t maxLen) {
  QZ264E_StartNal(enc, type, 3);
  if (type == NAL_SPS) {
    QZ264E_WriteSPS(&enc->stBs, &enc->stNal.stSps);
  } else {
    QZ264E_WritePPS(&enc->stBs, &enc->stNal.stPps);
  }
  QZ264E_NalOut nal{};
  QZ264E_EndSpsPpsNal(enc, &nal);
  // Zero can serve as the failure value because a written parameter set is never empty.
  if (nal.iLength > maxLen) return 0;
  // The bytes must be copied out, as the encoder object behind them is destroyed when the query
  // ends.
  if (memcpy_s(out, static_cast<size_t>(maxLen), nal.pucData, static_cast<size_t>(nal.iLength)) != EOK) return 0;
  return nal.iLength;
}

// Fills the temporary encoder step by step and writes both sets. It returns early on errors
// without releasing anything; the caller does that on every path.
QZ264_ErrorCode Query(QZ264ENCODER* enc, const QZ264E_SpsPpsParam* p, uint8_t* buffer, int32_t* length) {
  const QZ264E_CtrlParam c = QueryParams(p);
  // Needs the size limits and the log callback, which the caller has set. The reference counts are
  // filled in later, which is fine because they are checked only with layering on.
  const QZ264_ErrorCode check = CheckCtrlParam(enc, &c);
  if (check != QZ264E_OK) return check;
  if (!KnownLevel(p->iLevel)) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "IQZ264E_GetSpsPps : level_id is %d ,exceeds the scale!\n", p->iLevel);
    return QZ264E_ERR_ARG;
  }
  enc->stParam.iLevelIdc = p->iLevel;
  enc->iMaxWidthAligned = (p->iWidth + 15) & -16;
  enc->iMaxHeightAligned = (p->iHeight + 15) & -16;
  enc->iRefNum = p->iRefNum;
  enc->iShortTermRefFrmCnt = p->iRefNum;
  enc->iLongTermRefFrmCnt = 0;
  enc->MallocFxn = p->MallocFxn;
  enc->FreeFxn = p->FreeFxn;
  QZ264E_LOG(enc, QZ264E_LOG_INFO, "CPU             : 0x%x\n", 0u);
  QZ264E_LOG(enc, QZ264E_LOG_INFO, "Alignment       : %d\n", enc->iAlign);
  QZ264E_LOG(enc, QZ264E_LOG_INFO, "MaxWid(aligned) : %d\n", p->iWidth);
  QZ264E_LOG(enc, QZ264E_LOG_INFO, "MaxHei(aligned) : %d\n", p->iHeight);
  QZ264E_LOG(enc, QZ264E_LOG_INFO, "RefNum          : %d\n", p->iRefNum);
  QZ264E_SetCtrlParam(enc, &c);
  QZ264E_InitMM(enc);
  QZ264E_InitNal(enc);
  QZ264E_InitAnalysis(enc);
  // One test after the three initialisation calls, and before anything is generated from their
  // buffers.
  if (enc->stMM.bSuccess == 0) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "IQZ264E_GetSpsPps : stMM is failed!\n");
    return QZ264E_ERR_MEMORY;
  }
  QZ264E_GenerateSPS(enc);
  QZ264E_GeneratePPS(enc);
  // One byte is held back, so the space passed on for the second set is at least 1.
  const int32_t sps = WriteSet(enc, NAL_SPS, buffer, QZ264E_SPS_PPS_BUFFER_SIZE - 1);
  if (sps == 0) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "IQZ264E_GetSpsPps : ucSpsPps is too small for SPS!\n");
    return QZ264E_ERR_ARG;
  }
  // The second set follows the first without a gap, and the returned length covers both.
  const int32_t pps = WriteSet(enc, NAL_PPS, buffer + sps, QZ264E_SPS_PPS_BUFFER_SIZE - sps);
  if (pps == 0) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "IQZ264E_GetSpsPps : ucSpsPps is too small for SPS!\n");
    return QZ264E_ERR_ARG;
  }
  *length = sps + pps;
  return QZ264E_OK;
}

}  // namespace

}  // namespace qz264e

using namespace qz264e;

// The buffer has no size argument, so it must hold QZ264E_SPS_PPS_BUFFER_SIZE bytes. The length is
// written only on success, though the buffer may by then contain the first set when the second one
// fails.
QZ264_ErrorCode IQZ264E_GetSpsPps(const QZ264E_SpsPpsParam* pstParam, uint8_t* pucSpsPps, int32_t* piLength) {
  if (pstParam == nullptr || pucSpsPps == nullptr || piLength == nullptr) return QZ264E_ERR_ARG;
  if (pstParam->LogFxn == nullptr) return QZ264E_ERR_NO_LOG_FXN;
  const QZ264_ErrorCode check = CheckQuery(pstParam);
  if (check != QZ264E_OK) return check;
  QZ264ENCODER* enc = AllocObject(pstParam->MallocFxn, pstParam->FreeFxn, kQueryUser);
  if (enc == nullptr) {
    pstParam->LogFxn(kQueryUser, QZ264E_LOG_ERROR, "IQZ264E_GetSpsPps : Malloc encoder Context is failed!\n");
    return QZ264E_ERR_MEMORY;
  }
  enc->iAlign = 16;
  enc->pUserData = kQueryUser;
  enc->LogFxn = pstParam->LogFxn;
  enc->MallocFxn = pstParam->MallocFxn;
  enc->FreeFxn = pstParam->FreeFxn;
  // The limits equal the queried size, so the comparison with them in CheckGeometry cannot fail.
  enc->iMaxWidth = pstParam->iWidth;
  enc->iMaxHeight = pstParam->iHeight;
  const QZ264_ErrorCode r = Query(enc, pstParam, pucSpsPps, piLength);
  // Reached for every outcome of Query, including a return before QZ264E_InitMM has run. The
  // buffers are released before the object that holds their manager.
  QZ264E_DestroyMM(enc);
  FreeObject(pstParam->FreeFxn, kQueryUser, enc);
  return r;
}
