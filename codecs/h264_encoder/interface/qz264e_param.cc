// Encoding parameters: the control call, the checks, storing a record with
// its derived values, and applying the pending record at the next picture.
#include <cstdint>

#include "codecs/h264_encoder/interface/qz264e_context.h"
#include "codecs/h264_encoder/interface/qz264e_internal.h"
#include "support/securec/securec.h"

namespace qz264e {

namespace {

// Takes encoding parameters from the caller and brings them into force in two steps. A set command
// validates the record against the encoder's limits, copies it to stPending and raises bPending;
// nothing in use changes yet. IQZ264E_DoCtrlParam later compares that record with the active one,
// stores it with its derived values, copies the result to the thread contexts, and either
// re-initialises them or only updates the rate. A get command reads the active parameters, not the
// pending ones. Storing does no checks of its own, so a record has to pass CheckCtrlParam first.
constexpr int32_t kMinBitRate = 10;
constexpr int32_t kMaxBitRate = 30000;
constexpr int32_t kMaxStride = 3840;
// The largest int32_t, stored as the slice size limit when iSliceBytes is 0.
constexpr int32_t kNoSliceLimit = 2147483647;
constexpr int32_t kSdPixels = 405504;  // 704 x 576

// CheckTools refuses flag values above 1 before it calls this, so comparing with 1 is enough
// there.
bool LayeringOn(const QZ264E_CtrlParam* p) { return p->iHierarchical_flag == 1 || p->svc_extension_flag == 1; }

// Rounds up to whole macroblocks: 1080 gives 1095 / 16 = 68. Widening before the addition keeps a
// size near the int32_t maximum from overflowing, as the size limits have not been applied yet.
int64_t MbCeil(int32_t v) { return (static_cast<int64_t>(v) + 15) / 16; }

// The checks of the picture geometry (1 to 5).
QZ264_ErrorCode CheckGeometry(QZ264ENCODER* enc, const QZ264E_CtrlParam* p) {
  // The cast turns a negative level into a huge unsigned value, so one comparison covers both ends
  // of the range.
  if (static_cast<uint32_t>(p->iQuality) > 2) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "Invalid quality level : %d, it must be in [0,2]!\n", p->iQuality);
    return QZ264E_ERR_QUALITY;
  }
  // Zero and negative widths fall under the lower bound of 64 as well.
  if (p->iImgWidth < 64 || (p->iImgWidth & 1) != 0) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "Invalid iImgWidth : %d, it must be divided by 2!\n", p->iImgWidth);
    return QZ264E_ERR_WIDTH;
  }
  if (p->iImgHeight < 64 || (p->iImgHeight & 1) != 0) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "Invalid iImgHeight : %d, it must be divided by 2!\n", p->iImgHeight);
    return QZ264E_ERR_HEIGHT;
  }
  // The frame buffers are sized from the creation limits: besides the
  // macroblock count, each dimension must fit (a wider picture with fewer
  // rows would overrun every row of the slots).
  const int64_t maxCols = MbCeil(enc->iMaxWidth);
  const int64_t maxRows = MbCeil(enc->iMaxHeight);
  const int64_t mbs = MbCeil(p->iImgWidth) * MbCeil(p->iImgHeight);
  // With limits of 1280 x 720 the slots hold 80 x 45 = 3600 macroblocks. A 1920 x 480 picture also
  // has 120 x 30 = 3600, so it passes the count and is refused only because 120 columns exceed 80.
  if (mbs > maxCols * maxRows || MbCeil(p->iImgWidth) > maxCols ||
      MbCeil(p->iImgHeight) > maxRows) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "CheckCtrlParam : Invalid resolution %d x %d!\n", p->iImgWidth, p->iImgHeight);
    // A picture that is too wide also reports the height code; callers cannot tell the two apart
    // by the result.
    return QZ264E_ERR_HEIGHT;
  }
  // As the stride must reach the width and may not pass kMaxStride, this also refuses every
  // picture wider than 3840, whatever the creation limits allow.
  if (p->iImgStride < p->iImgWidth || p->iImgStride > kMaxStride || (p->iImgStride & 1) != 0) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "Invalid iImgStride : %d, it must be less than %d, and can be divided by 2!\n",
               p->iImgStride, p->iImgWidth);
    return QZ264E_ERR_STRIDE;
  }
  return QZ264E_OK;
}

// The checks of the coding tools and layering (6 to 15).
QZ264_ErrorCode CheckTools(QZ264ENCODER* enc, const QZ264E_CtrlParam* p) {
  // The H.264 profile_idc values of the Baseline, Main and High profiles.
  if (p->eProfile != 66 && p->eProfile != 77 && p->eProfile != 100) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "Invalid eProfile : %d!\n", p->eProfile);
    return QZ264E_ERR_PROFILE;
  }
  // Baseline has no CABAC in H.264, so the switch is tied to the profile checked just above.
  if (p->bCabac > 1 || (p->eProfile == 66 && p->bCabac != 0)) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "Invalid cabac!\n");
    return QZ264E_ERR_CABAC;
  }
  // Only 66 and 77 can still be below 100 here, and neither profile has the 8x8 transform.
  if (p->bDct8x8 > 1 || (p->eProfile < 100 && p->bDct8x8 != 0)) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "Invalid DCT8x8, only high profile supports dct8x8!\n");
    return QZ264E_ERR_DCT8x8;
  }
  // Zero is the only accepted value, so a record that passed the checks stores isFastEncode as 0.
  if (p->isFastEncode != 0) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "Invalid isFastEncode!\n");
    return QZ264E_ERR_FAST_ENCODE;
  }
  if (p->iHierarchical_flag > 1) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "Invalid Hierarchical: %d, it should be 1 or 0!\n", p->iHierarchical_flag);
    return QZ264E_ERR_HIERARCHICAL;
  }
  if (p->svc_extension_flag > 1) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "Invalid svc flag: %d, it should be 1 or 0!\n", p->svc_extension_flag);
    return QZ264E_ERR_SVC;
  }
  // The layer fields are checked only while layering is on. With both flags at 0 they are stored
  // as the caller left them, so read them only after testing the flags.
  if (LayeringOn(p)) {
    if (p->iSmallPFrame_num != 1 && p->iSmallPFrame_num != 2) {
      QZ264E_LOG(enc, QZ264E_LOG_ERROR, "Invalid iSmallPFrame : %d, it should be in range[1, 2]!\n",
                 p->iSmallPFrame_num);
      return QZ264E_ERR_LAYERS;
    }
    if (p->temporallayer_num < 1 || p->temporallayer_num > 3) {
      QZ264E_LOG(enc, QZ264E_LOG_ERROR, "Invalid Layernum : %d, it should be in range[1, 3]!\n",
                 p->temporallayer_num);
      return QZ264E_ERR_LAYERS;
    }
    // The reference counts come from the encoder and not from the record, so the same record may
    // pass for one handle and fail for another. Three layers need both conditions: iRefNum equal
    // to 1 and at least two short-term reference frames.
    if (p->temporallayer_num >= 2 && enc->iRefNum != 1) {
      QZ264E_LOG(enc, QZ264E_LOG_ERROR,
                 "Invalid iRefNum : %d, it should be 1 when iHierarchical_flag and svc_extension_flag are started!\n",
                 enc->iRefNum);
      return QZ264E_ERR_REF_COUNT;
    }
    if (p->temporallayer_num == 3 && enc->iShortTermRefFrmCnt < 2) {
      QZ264E_LOG(enc, QZ264E_LOG_ERROR, "Invalid iShortTermRefFrmCnt : %d, it should be 2 when temporallayer_num is 3!\n",
                 enc->iShortTermRefFrmCnt);
      return QZ264E_ERR_REF_COUNT;
    }
  }
  return QZ264E_OK;
}

// The rate checks (16 to 22), with the plausibility warning.
QZ264_ErrorCode CheckRates(QZ264ENCODER* enc, const QZ264E_CtrlParam* p) {
  // The unit is kbps. The upper bound also keeps the conversion to bits per second within int32_t
  // when the record is stored: 30000 * 1000 = 30000000.
  if (p->iBitRate < kMinBitRate || p->iBitRate > kMaxBitRate) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR,
               "Invalid iBitRate(the compression scale is invalid) : %d, it must be in the range[%d,%d]kbps!\n",
               p->iBitRate, kMinBitRate, kMaxBitRate);
    return QZ264E_ERR_BIT_RATE;
  }
  // The frame rate is checked after this warning: keep a wild value from
  // overflowing the conversion.
  float pixelsPerSecond = p->fFrameRate * static_cast<float>(p->iImgWidth * p->iImgHeight);
  // Written as a negated comparison so that NaN, for which every ordered comparison is false,
  // becomes 0 together with the negative values.
  if (!(pixelsPerSecond >= 0.0f)) pixelsPerSecond = 0.0f;
  // This is the largest float below 2^31; converting anything larger to int32_t would be
  // undefined.
  if (pixelsPerSecond > 2147483520.0f) pixelsPerSecond = 2147483520.0f;
  // For 8-bit 4:2:0 video, at 12 bits per pixel, t / 250 is the uncompressed rate in kbps. The
  // bounds are therefore a thousandth of it, rounded up, and a tenth of it. For 1280 x 720 at 25
  // frames per second, t is 69120000, the raw rate 276480 kbps and the range 277 to 27648 kbps.
  const int64_t t = 3 * static_cast<int64_t>(static_cast<int32_t>(pixelsPerSecond));
  const int64_t low = (t / 250 + 999) / 1000;
  const int64_t high = t / 2500;
  // Outside the range the caller only gets a warning; the rate is still accepted.
  if (p->iBitRate > high || p->iBitRate < low) {
    QZ264E_LOG(enc, QZ264E_LOG_WARN,
               "improper iBitRate(the compression scale is invalid) : %d, it's better in the range[%d,%d]kbps!\n",
               p->iBitRate, static_cast<int32_t>(low), static_cast<int32_t>(high));
  }
  // iBitRate is at least 10 by now, so zero and negative maxima fail here too. There is no upper
  // bound, which is why storing the value needs 64-bit arithmetic.
  if (p->iMaxBitRate < p->iBitRate) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "Invalid iMaxBitRate : %d, it must be larger than %d!\n", p->iMaxBitRate,
               p->iBitRate);
    return QZ264E_ERR_MAX_BIT_RATE;
  }
  // The range is stated positively and then negated, so NaN is refused too. The peak ratio check
  // below uses the same form.
  if (!(p->fFrameRate >= 1.0f && p->fFrameRate <= 60.0f)) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "Invalid fFrameRate : %f !\n", static_cast<double>(p->fFrameRate));
    return QZ264E_ERR_FRAME_RATE;
  }
  if (p->iKeyInterval < 0) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "Invalid iKeyInterval : %d, it must be larger or equal to %d !\n",
               p->iKeyInterval, 0);
    return QZ264E_ERR_KEY_INTERVAL;
  }
  // Zero stands for no limit and skips the minimum; 1 to 99 and negative values are refused.
  if (p->iSliceBytes != 0 && p->iSliceBytes < 100) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "Invalid iSliceBytes : %d!\n", p->iSliceBytes);
    return QZ264E_ERR_SLICE_BYTES;
  }
  if (!(p->fPeakRatio >= 1.0f)) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "Invalid fPeakRatio : %f, it must be larger than or equal to 1!\n",
               static_cast<double>(p->fPeakRatio));
    return QZ264E_ERR_PEAK_RATIO;
  }
  return QZ264E_OK;
}

// The remaining switches (23 to 34).
QZ264_ErrorCode CheckSwitches(QZ264ENCODER* enc, const QZ264E_CtrlParam* p) {
  // Only the low 16 bits select the mode, so 0x10001 counts as mode 1. The mask also makes the
  // result non-negative, which leaves just the upper end to test.
  const int32_t rcType = p->eRcType & 0xFFFF;
  if (rcType > 2) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "Invalid RC type : %d!\n", p->eRcType);
    return QZ264E_ERR_RC_TYPE;
  }
  if (p->iMIR < 0) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "Invalid iMIR(intra refresh parameters) : %d, it must not be smaller than 0!\n",
               p->iMIR);
    return QZ264E_ERR_MIR;
  }
  if (static_cast<uint32_t>(p->iMinQP) > QP_MAX) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "Invalid iMinQP : %d, it should be in [0,51]!\n", p->iMinQP);
    return QZ264E_ERR_QP_LIMITS;
  }
  if (static_cast<uint32_t>(p->iMaxQP) > QP_MAX) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "Invalid iMaxQP : %d, it should be in [0,51]!\n", p->iMaxQP);
    return QZ264E_ERR_QP_LIMITS;
  }
  // Equal limits are allowed. Both at 0 is valid too, and SetQpRange reads that pair as no
  // explicit limits.
  if (p->iMaxQP < p->iMinQP) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "iMaxQP %d must be larger than or equal to iMinQP %d!\n", p->iMaxQP, p->iMinQP);
    return QZ264E_ERR_QP_LIMITS;
  }
  if (p->iDesktopShare > 1) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "Invalid iDesktopShare : %d, it should be 0 or 1!\n", p->iDesktopShare);
    return QZ264E_ERR_DESKTOP_SHARE;
  }
  // This compares the whole of eRcType, not the masked mode, so any bit set above the low 16 rules
  // out desktop sharing.
  if (p->iDesktopShare == 1 && p->eRcType != 1) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "The desktop conferencing  is only supported in the VBR mode!\n");
    return QZ264E_ERR_DESKTOP_SHARE;
  }
  if (p->iSkipMode > 1) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "Invalid bSkip : %d, it should be 0 or 1!\n", p->iSkipMode);
    return QZ264E_ERR_SKIP_MODE;
  }
  if (p->isAdaptQPmax > 1) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "Invalid isAdaptQPmax : %d, it should be 0 or 1!\n", p->isAdaptQPmax);
    return QZ264E_ERR_SWITCH;
  }
  if (static_cast<uint32_t>(p->iFmeThresh) > 50) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "Invalid iFMEThresh : %d, it should be in [0,50]!\n", p->iFmeThresh);
    return QZ264E_ERR_FME_THRESH;
  }
  if (p->isEnhanceRegion > 1) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "Invalid isEnhanceRegion : %d, it should be 0 or 1!\n", p->isEnhanceRegion);
    return QZ264E_ERR_SWITCH;
  }
  // The thread count belongs to the encoder. A slice size limit is accepted only with fewer than
  // two threads.
  if (enc->iThreadNum > MAX_THREADS || (p->iSliceBytes != 0 && enc->iThreadNum >= 2)) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "Invalid iThreadNum : %d  or iSliceBytes must be 0 in MuliThread !\n",
               enc->iThreadNum);
    return QZ264E_ERR_THREADS;
  }
  return QZ264E_OK;
}

// Picks the default QP range of the rate control mode, then lets explicit limits replace both ends
// together. A record with iMinQP 0 and iMaxQP 40 gives 0 to 40 and is marked explicit. Since two
// zeros mean the defaults, a range of exactly 0 to 0 cannot be requested.
void SetQpRange(QZ264E_Params* s, const QZ264E_CtrlParam* p) {
  switch (p->eRcType & 0xFFFF) {
    case 0:
      s->fQpMin = 13.0f;
      s->fQpMax = 48.0f;
      break;
    case 1:
      s->fQpMin = 0.0f;
      s->fQpMax = 51.0f;
      break;
    default:
      // The comparison is strict: 640 x 480 = 307200 pixels starts at 22, while 704 x 576 itself
      // already starts at 24.
      s->fQpMin = p->iImgWidth * p->iImgHeight < kSdPixels ? 22.0f : 24.0f;
      s->fQpMax = 51.0f;
      break;
  }
  if (p->iMinQP != 0 || p->iMaxQP != 0) {
    s->fQpMin = static_cast<float>(p->iMinQP);
    s->fQpMax = static_cast<float>(p->iMaxQP);
    s->bExplicitQpLimits = 1;
  } else {
    s->bExplicitQpLimits = 0;
  }
}

// Logs the record as it was passed in, so the rates appear in kbps and without the cap on the
// peak. It runs on storing, which for a set command means when the change is applied and not when
// it is requested.
void DumpParams(QZ264ENCODER* enc, const QZ264E_CtrlParam* p) {
  const int32_t i = QZ264E_LOG_INFO;
  QZ264E_LOG(enc, i, "Quality         : %d\n", p->iQuality);
  QZ264E_LOG(enc, i, "ImgWidth        : %d\n", p->iImgWidth);
  QZ264E_LOG(enc, i, "ImgHeight       : %d\n", p->iImgHeight);
  QZ264E_LOG(enc, i, "ImgStride       : %d\n", p->iImgStride);
  QZ264E_LOG(enc, i, "BitRate(kbps)   : %d\n", p->iBitRate);
  QZ264E_LOG(enc, i, "MaxBitRate(kbps): %d\n", p->iMaxBitRate);
  QZ264E_LOG(enc, i, "FrameRate       : %.1f\n", static_cast<double>(p->fFrameRate));
  QZ264E_LOG(enc, i, "KeyInterval     : %d\n", p->iKeyInterval);
  QZ264E_LOG(enc, i, "SliceBytes      : %d\n", p->iSliceBytes);
  QZ264E_LOG(enc, i, "Profile         : %d\n", p->eProfile);
  QZ264E_LOG(enc, i, "Fmo             : %d\n", p->iFmo);
  QZ264E_LOG(enc, i, "PeakRatio       : %.1f\n", static_cast<double>(p->fPeakRatio));
  QZ264E_LOG(enc, i, "SkipThresh      : %.1f\n", static_cast<double>(p->fSkipThresh));
  QZ264E_LOG(enc, i, "Cabac           : %d\n", p->bCabac);
  QZ264E_LOG(enc, i, "Dct8x8          : %d\n", p->bDct8x8);
  QZ264E_LOG(enc, i, "RcType          : %d\n", p->eRcType);
  QZ264E_LOG(enc, i, "iHierarchical_flag          : %d\n", p->iHierarchical_flag);
  QZ264E_LOG(enc, i, "svc_extension_flag          : %d\n", p->svc_extension_flag);
  QZ264E_LOG(enc, i, "temporallayer_num           : %d\n", p->temporallayer_num);
  QZ264E_LOG(enc, i, "iSmallPFrame_num           : %d\n", p->iSmallPFrame_num);
  QZ264E_LOG(enc, i, "i3PpDiffRatioMode           : %d\n", p->i3PpDiffRatioMode);
  QZ264E_LOG(enc, i, "iDesktopShare               : %d\n", p->iDesktopShare);
  QZ264E_LOG(enc, i, "iSkipMode                   : %d\n", p->iSkipMode);
  QZ264E_LOG(enc, i, "iMinQP                      : %d\n", p->iMinQP);
  QZ264E_LOG(enc, i, "iMaxQP                      : %d\n", p->iMaxQP);
  QZ264E_LOG(enc, i, "iFastEncode                 : %d\n", p->isFastEncode);
  QZ264E_LOG(enc, i, "isAdaptQPmax                : %d\n", p->isAdaptQPmax);
  QZ264E_LOG(enc, i, "iFmeThresh                  : %d\n", p->iFmeThresh);
}

// A change of any of these fields re-initialises everything that depends on
// the picture geometry and the coding tools; the next picture is IDR.
bool IsFullChange(const QZ264E_CtrlParam& cur, const QZ264E_CtrlParam& next) {
  // Bit rates, frame rate, QP limits and the layering fields are not compared here, so changing
  // only those takes the light path. A new field that affects buffer layout or coding tools has to
  // be added to this list.
  return cur.eRcType != next.eRcType || cur.iImgWidth != next.iImgWidth || cur.iImgHeight != next.iImgHeight ||
         cur.iImgStride != next.iImgStride || cur.eProfile != next.eProfile || cur.bCabac != next.bCabac ||
         cur.bDct8x8 != next.bDct8x8 || cur.iKeyInterval != next.iKeyInterval || cur.iFmo != next.iFmo ||
         cur.iQuality != next.iQuality;
}

}  // namespace

// Runs the four groups in order and returns the first failure. The order matters: CheckRates
// multiplies width and height, which CheckGeometry has bounded before. The encoder is only read,
// for its size limits, reference counts and thread count, so these must be set beforehand.
QZ264_ErrorCode CheckCtrlParam(QZ264ENCODER* enc, const QZ264E_CtrlParam* p) {
  QZ264_ErrorCode r = CheckGeometry(enc, p);
  if (r == QZ264E_OK) r = CheckTools(enc, p);
  if (r == QZ264E_OK) r = CheckRates(enc, p);
  if (r == QZ264E_OK) r = CheckSwitches(enc, p);
  return r;
}

// Stores a checked record: stCtrl keeps the values mostly as given, while stParam holds what is
// derived from them. The record must not be stCtrl itself, because the layer comparison needs the
// old and new values side by side.
void QZ264E_SetCtrlParam(QZ264ENCODER* enc, const QZ264E_CtrlParam* p) {
  QZ264E_Params& s = enc->stParam;
  QZ264E_CtrlParam& c = s.stCtrl;
  c.iImgWidth = p->iImgWidth;
  c.iImgHeight = p->iImgHeight;
  c.iImgStride = p->iImgStride;
  c.eRcType = p->eRcType;
  // The working rate is in bits per second, while stCtrl keeps kbps.
  s.iBitRate = p->iBitRate * 1000;
  const int64_t tenfold = static_cast<int64_t>(p->iBitRate) * 10000;
  const int64_t peak = static_cast<int64_t>(p->iMaxBitRate) * 1000;
  // The peak is capped at ten times the target. With 500 kbps and a maximum of 8000, tenfold is
  // 5000000 and peak 8000000, so 5000000 is stored. The cap is at most 300000000 for a checked
  // record, so the narrowing cannot overflow however large the requested maximum is.
  s.iMaxBitRate = static_cast<int32_t>(tenfold < peak ? tenfold : peak);
  c.iBitRate = p->iBitRate;
  c.iMaxBitRate = p->iMaxBitRate;
  c.fFrameRate = p->fFrameRate;
  c.iKeyInterval = p->iKeyInterval;
  c.iSliceBytes = p->iSliceBytes;
  c.eProfile = p->eProfile;
  c.iSkipMode = p->iSkipMode;
  s.iLevelIdc = 51;
  c.iFmo = 0;
  c.isFastEncode = p->isFastEncode;
  c.isAdaptQPmax = p->isAdaptQPmax;
  c.iFmeThresh = p->iFmeThresh;
  c.isEnhanceRegion = p->isEnhanceRegion;
  c.bCabac = p->bCabac;
  c.bDct8x8 = p->bDct8x8;
  c.iQuality = p->iQuality;
  c.iMIR = p->iMIR;
  c.fPeakRatio = p->fPeakRatio;
  // The threshold in the record is not used; both stored copies are fixed at 3.0.
  s.fSkipThresh = 3.0f;
  c.fSkipThresh = 3.0f;
  // Has to come before the four assignments below, or old and new would always match. It is
  // recomputed on every store, so storing the same layering again clears it.
  s.bLayerChange = c.iHierarchical_flag != p->iHierarchical_flag || c.svc_extension_flag != p->svc_extension_flag ||
                   c.temporallayer_num != p->temporallayer_num || c.iSmallPFrame_num != p->iSmallPFrame_num;
  c.iHierarchical_flag = p->iHierarchical_flag;
  c.svc_extension_flag = p->svc_extension_flag;
  c.temporallayer_num = p->temporallayer_num;
  c.iSmallPFrame_num = p->iSmallPFrame_num;
  c.i3PpDiffRatioMode = p->i3PpDiffRatioMode;
  c.iDesktopShare = p->iDesktopShare;
  c.iMinQP = p->iMinQP;
  c.iMaxQP = p->iMaxQP;
  s.iSliceSizeLimit = p->iSliceBytes != 0 ? p->iSliceBytes : kNoSliceLimit;
  // An iMIR of 0 becomes -1, which cannot be confused with a requested period.
  s.iIntraRefreshPeriod = p->iMIR > 0 ? p->iMIR : -1;
  // The count restarts with every stored record, even one that changes only the bit rate.
  s.iIntraRefreshCounter = 0;
  SetQpRange(&s, p);
  s.bDct8x8 = p->bDct8x8;
  s.dPeakRatio = static_cast<double>(p->fPeakRatio);
  DumpParams(enc, p);
}

// Puts the pending record into force for all thread contexts. It returns nothing and so cannot
// refuse a record; validation belongs to the set command. bPending is left as it is.
void IQZ264E_DoCtrlParam(QZ264ENCODER* enc) {
  // Must be decided before the next call overwrites stCtrl, the old side of the comparison.
  const bool full = IsFullChange(enc->stParam.stCtrl, enc->stPending);
  QZ264E_SetCtrlParam(enc, &enc->stPending);
  // The loop starts at 1 because entry 0 is treated as enc itself, whose parameters were just
  // stored. Copying the whole stParam hands over the derived values and the layer change flag, and
  // avoids logging the parameters once per thread.
  for (int32_t i = 1; i < enc->iThreadNum; ++i) {
    QZ264ENCODER* clone = enc->apThread[i];
    clone->stParam = enc->stParam;
  }
  for (int32_t i = 0; i < enc->iThreadNum; ++i) {
    QZ264ENCODER* t = enc->apThread[i];
    if (full) {
      QZ264E_InitAnalysis(t);
      QZ264E_SetFrame(t);
      QZ264E_SetPreProc(t);
      QZ264E_InitInterBlock(t);
      QZ264E_InitIntraBlock(t);
      QZ264E_ResetRc(t);
    } else {
      // Without a full change the analysis, frame and block setup stays in place and only the rate
      // is updated.
      QZ264E_SetBitRate(t, 0);
    }
    // Both paths rebuild the parameter sets, after any re-initialisation and before the context is
    // marked as configured.
    QZ264E_GenerateSPS(t);
    QZ264E_GeneratePPS(t);
    t->uiState = STATE_CONFIGURED;
  }
}

}  // namespace qz264e

using namespace qz264e;

QZ264_ErrorCode IQZ264E_Control(IQZ264E_HANDLE hEncoder, int32_t iCmd, QZ264E_CtrlParam* pstCtrlParam) {
  if (hEncoder == nullptr) return QZ264E_ERR_HANDLE_NULL;
  if (!IsLive(hEncoder->uiState)) return QZ264E_ERR_HANDLE_STATE;
  if (pstCtrlParam == nullptr) {
    QZ264E_LOG(hEncoder, QZ264E_LOG_ERROR, "IQZ264E_Control : pstCtrlParam is NULL!\n");
    return QZ264E_ERR_ARG;
  }
  if (iCmd == QZ264E_CTRL_SET) {
    // Checked now, while the caller can still receive an error. A refused record leaves an earlier
    // pending one untouched.
    const QZ264_ErrorCode r = CheckCtrlParam(hEncoder, pstCtrlParam);
    if (r != QZ264E_OK) return r;
    if (memcpy_s(&hEncoder->stPending, sizeof(hEncoder->stPending), pstCtrlParam, sizeof(*pstCtrlParam)) != EOK) {
      return QZ264E_ERR_MEMORY;
    }
    // Raised only after the copy succeeded. A second set before the next picture overwrites the
    // first, so the last accepted record wins.
    hEncoder->bPending = 1;
    return QZ264E_OK;
  }
  if (iCmd == QZ264E_CTRL_GET) {
    // Reads the active parameters: a record that was just set does not show up here until it has
    // been applied.
    const QZ264E_Params& s = hEncoder->stParam;
    const QZ264E_CtrlParam& c = s.stCtrl;
    QZ264E_CtrlParam* o = pstCtrlParam;
    o->iQuality = c.iQuality;
    o->iImgWidth = c.iImgWidth;
    o->iImgHeight = c.iImgHeight;
    o->iImgStride = c.iImgStride;
    // The rates come back in bits per second, while a set takes kbps: 2000 set reads back as
    // 2000000. The maximum is the capped value. Convert both before passing this record to a set
    // command.
    o->iBitRate = s.iBitRate;
    o->iMaxBitRate = s.iMaxBitRate;
    o->fFrameRate = c.fFrameRate;
    o->iKeyInterval = c.iKeyInterval;
    o->iSliceBytes = c.iSliceBytes;
    o->eProfile = c.eProfile;
    o->eRcType = c.eRcType;
    o->bCabac = c.bCabac;
    o->bDct8x8 = c.bDct8x8;
    o->iFmo = 0;
    o->iMIR = c.iMIR;
    o->fPeakRatio = c.fPeakRatio;
    o->fSkipThresh = 3.0f;
    o->iHierarchical_flag = c.iHierarchical_flag;
    o->svc_extension_flag = c.svc_extension_flag;
    // Fields not assigned above, such as iSmallPFrame_num, iMinQP, iMaxQP and iDesktopShare, keep
    // whatever the caller had in them.
    o->temporallayer_num = c.temporallayer_num;
    return QZ264E_OK;
  }
  QZ264E_LOG(hEncoder, QZ264E_LOG_ERROR, "IQZ264E_Control : control command error!\n");
  return QZ264E_ERR_ARG;
}
