// Rate control: the QP of every picture and the QP offset of every 16x16
// block. CQP keeps the initial QP; CBR follows an R-lambda model (lambda =
// alpha x bpp^beta per picture kind and temporal layer) over a one-second
// window of coded bits, paying back over the next second what was spent
// beyond the budget before the window; CRF turns the texture and change measures of the
// picture change analysis into a quantiser scale. With adaptRcModeOn the
// encoder codes video-like content in CBR and screen content in CRF.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "codecs/screen_encoder/h265encoder/block_classification.h"
#include "codecs/screen_encoder/h265encoder/encoder.h"
#include "codecs/screen_encoder/h265encoder/preprocess.h"
#include "codecs/screen_encoder/kernels/pixel_kernel.h"
#include "codecs/screen_encoder/preanalysis_ratecontrol/parc.h"
#include "codecs/screen_encoder/qze_codes.h"

namespace qze {

namespace {

constexpr uint8_t kMinCuQp = 10;
constexpr uint8_t kMaxCuQp = 45;
constexpr uint8_t kStaticBlockQp = 38;
constexpr uint8_t kStaticBlockQpOffset = 10;
constexpr uint8_t kSkinQpDelta = 3;
constexpr uint8_t kRcMaxQp = 42;
constexpr uint8_t kRcMinQp = 15;
constexpr int32_t kQpLow = 15;
constexpr int32_t kQpHigh = 51;
constexpr uint32_t kRcCqp = 0;
constexpr uint32_t kRcCbr = 1;
constexpr uint32_t kRcCrf = 2;
constexpr double kQscaleOf35 = 12.11622223912056;
// Seconds over which CBR pays back what it spent beyond its budget.
constexpr int64_t kRcRepaySeconds = 1;

constexpr int32_t kThreshI[16] = {2, 2, 3, 3, 4, 4, 5, 8, 9, 10, 11, 15, 20, 29, 38, 44};
constexpr int32_t kThreshP[16] = {1, 2, 4, 7, 10, 15, 21, 30, 42, 57, 79, 130, 180, 255, 255, 255};
constexpr int32_t kThreshScc[16] = {1, 2, 4, 15, 15, 15, 15, 60, 120, 180, 255, 255, 255, 255, 255, 255};

int32_t ClampI(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }
double ClampD(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

// qscale(q) = 0.85 x 2^((q - 12) / 6), the exponent in single precision.
double Qscale(double q) {
  const float e = static_cast<float>((q - 12.0) / 6.0);
  return static_cast<double>(0.85f) * std::exp2(static_cast<double>(e));
}

int32_t QpFromLambda(double lambda) {
  return static_cast<int32_t>(4.2005 * std::log(lambda) + 13.7122 + 0.5);
}

int32_t WindowFrames(const RateControlObject* rc) {
  return static_cast<int32_t>(std::min<uint32_t>(rc->frameRate, kRcBitsWindow));
}

// Bits of the last second (the first frameRate window entries).
int64_t GetInstBitsNew(const RateControlObject* rc) {
  int64_t s = 0;
  for (int32_t i = 0; i < WindowFrames(rc); ++i) s += rc->bitsWindow[i];
  return s;
}

// Overspend since the rate was set that the one-second window no longer
// shows (0 when the window holds all of it).
int64_t OwedBeyondWindow(const RateControlObject* rc) {
  const int64_t f = WindowFrames(rc);
  return std::max<int64_t>(0, rc->overspendBits - (GetInstBitsNew(rc) - f * rc->bitsPerFrame));
}

int32_t LayerOf(const AnalysisFrameBuffer* frame) {
  return ClampI(static_cast<int32_t>(frame->temporalLayerIdx), 0, kRcLayers - 1);
}

bool IsIntraAnalysis(const AnalysisFrameBuffer* frame) { return frame->frameType == kParcFrameI; }

const PreProcessState* StateOf(const FrameEncCtx* ctx) { return GetPreProcessState(ctx); }

int32_t EstimateTargetBits(const RateControlObject* rc, bool intra, int32_t layer) {
  const int64_t f = WindowFrames(rc);
  const int64_t r = rc->bitRate;
  const int64_t b = rc->bitsPerFrame;
  if (f <= 0) return static_cast<int32_t>(b);
  if (intra) {
    const int64_t t = static_cast<int64_t>(rc->iFrameBitsRatio * static_cast<double>(r) /
                                           (2.0 * static_cast<double>(f) + rc->iFrameBitsRatio - 2.0));
    const int64_t cap = static_cast<int64_t>(rc->iFrameBitsRatio * static_cast<double>(b));
    return static_cast<int32_t>(std::max(b / 2, std::min(cap, t)));
  }
  const int64_t s = GetInstBitsNew(rc);
  int64_t h = 0;
  for (int64_t i = 1; i <= f / 2; ++i) {
    const int64_t k = ((rc->bitsWindowIndex - i) % f + f) % f;
    h += rc->bitsWindow[k];
  }
  int64_t w;
  if (f >= 4) {
    w = ((r - h) / (f - f / 2) + b - (s - r) / (f / 2)) / 2;
    if (rc->lastSecondBits > r && h > r / 2) w = b - (h - r / 2) / ((f - f / 2) / 2);
  } else if (f >= 2) {
    w = b - (h - r / 2) / (f - 1);
  } else {
    w = b;
  }
  // The window forgets a spike (a new document, a slide) after one second
  // although most of it was never paid back: what is still owed beyond the
  // window's own overspend is repaid over the next seconds, also below the
  // usual floor (not below a quarter of the picture budget).
  const int64_t owed = OwedBeyondWindow(rc);
  const int64_t repay = owed / (kRcRepaySeconds * f);
  w -= repay;
  const int64_t t = static_cast<int64_t>(rc->layerBitRatio[layer] * static_cast<float>(w));
  int64_t floor = rc->qpSum < 188 ? b / 2 : (rc->qpSum < 203 ? 3 * b / 5 : 7 * b / 10);
  floor = std::max(b / 4, floor - repay);
  return static_cast<int32_t>(std::max(floor, std::min(t, 2 * b)));
}

int32_t EstimatePicLogLambdaQp(RateControlObject* rc, bool intra, int32_t layer, int32_t target,
                               const FrameEncCtx* ctx) {
  const double bpp = static_cast<double>(target) / (static_cast<double>(rc->picWidth) * rc->picHeight);
  const double alpha = intra ? rc->alphaI[layer] : rc->alphaP[layer];
  const double beta = intra ? rc->betaI[layer] : rc->betaP[layer];
  const double model = alpha * std::pow(bpp, beta);
  double lambda = model;
  double p = intra ? rc->prevLambdaI : rc->prevLambdaP[layer];
  if (p > 0) {
    p = ClampD(p, 0.1, 2000);
    lambda = ClampD(lambda, p * static_cast<double>(0.1f), p * 10);
  } else {
    lambda = ClampD(lambda, 0.1, 10000);
  }
  int32_t qp = QpFromLambda(lambda);
  if (intra) {
    if (rc->lastIQp >= 1) {
      qp = ClampI(qp, ClampI(rc->lastIQp - 3, kQpLow, kQpHigh), ClampI(rc->lastIQp + 3, kQpLow, kQpHigh));
    }
    rc->prevLambdaI = model;
    return qp;
  }
  const int32_t q = rc->prevLayerQp[layer];
  int32_t lo = 0;
  int32_t hi = 0;
  if (q >= 1) {
    const int32_t span = rc->afterIntra != 0 ? 3 : 4;
    lo = ClampI(q - span, kQpLow, kQpHigh);
    hi = ClampI(q + span, kQpLow, kQpHigh);
  }
  // After a jump in texture the first pictures are moved by how much the
  // changed region's texture outweighs the recent change energy.
  const PreProcessState* st = StateOf(ctx);
  if (ctx != nullptr && ctx->complexityJumpCountdown == 10 && st != nullptr) {
    static constexpr int32_t kRefined[kRcLayers] = {4, 3, 4};
    rc->needRefinedQpCnt = kRefined[layer];
    double mean = 0;
    for (uint32_t s : st->frameSadRing) mean += s;
    mean /= 5.0;
    rc->interCostRatio = static_cast<float>(static_cast<double>(st->textureInRegion) / (mean + 10.0));
  }
  if (rc->needRefinedQpCnt >= 1 && rc->needRefinedQpCnt <= 4) {
    const double r = ClampD(rc->interCostRatio, 0.1, 100);
    rc->interCostRatio = static_cast<float>(r);
    --rc->needRefinedQpCnt;
    int32_t dq = layer + static_cast<int32_t>(2.5 * std::log(r));
    if (r > 1) {
      if (qp <= 15 && dq < 12) {
        dq += 4;
      } else if (qp <= 20 && dq < 10) {
        dq += 6;
      } else if (qp <= 25 && dq < 8) {
        dq += 4;
      } else if (qp < 31 && dq < 4) {
        dq += 2;
      }
    }
    if ((qp <= 36 && dq > 0) || (qp >= 26 && dq < 0)) {
      QZE_LOGW(rc->log, "needRefinedQpCnt[%d],frameQp[%d,deltaQp[%d],interCostRatio[%f]\n", rc->needRefinedQpCnt,
               qp, dq, static_cast<double>(rc->interCostRatio));
      qp += dq;
      lambda = std::exp((qp - 14.2) / 4.2);
      hi = ClampI(q + 20, kQpLow, kQpHigh);
    }
  } else {
    rc->needRefinedQpCnt = 0;
    rc->interCostRatio = 1.0f;
  }
  if (q >= 1) qp = ClampI(qp, lo, hi);
  rc->prevLambdaP[layer] = lambda;
  return qp;
}

int32_t RcCrfFrameQp(RateControlObject* rc, const AnalysisFrameBuffer* frame, const FrameEncCtx* ctx) {
  const PreProcessState* st = StateOf(ctx);
  const bool intra = IsIntraAnalysis(frame) || (ctx != nullptr && IsIntraFrame(ctx->frameType));
  const double texture = st != nullptr ? static_cast<double>(st->textureTotal) : 0.0;
  const int32_t layer = LayerOf(frame);
  const int32_t layers = static_cast<int32_t>(frame->temporallayerNum);
  const bool hier = frame->isHierarchical != 0 && layers >= 2;
  double c;
  if (intra) {
    c = texture;
  } else if (st != nullptr) {
    const double sad = st->frameSad;
    const uint32_t* ring = st->frameSadRing;
    const int32_t last = (st->frameSadIndex + 4) % 5;
    if (hier && layer < layers - 1) {
      double m = std::max<double>(sad, ring[last]);
      const bool shortReach = (layers == 3 && layer == 1) || (layers == 2 && layer == 0);
      if (!shortReach) {
        m = std::max<double>(m, ring[(st->frameSadIndex + 3) % 5]);
        m = std::max<double>(m, ring[(st->frameSadIndex + 2) % 5]);
      }
      c = std::min(m, texture);
    } else {
      c = std::min(sad, texture);
    }
  } else {
    c = 0;
  }
  double avg;
  if (IsIntraAnalysis(frame)) {
    rc->complexityAcc = rc->complexityAcc * 0.01 + c;
    rc->weightAcc = 2;
    avg = rc->complexityAcc;
  } else if (layer == 0) {
    rc->complexityAcc = 0.5 * rc->complexityAcc + c;
    rc->weightAcc = 0.5 * rc->weightAcc + 1;
    avg = rc->complexityAcc / rc->weightAcc;
  } else {
    avg = c;
  }
  avg = static_cast<float>(avg);
  double q = std::pow(avg, 1 - rc->qComp);
  if (rc->rateFactor > 0.00001) q /= rc->rateFactor;
  q = static_cast<float>(q);
  const bool degenerate = std::fabs(rc->qscaleMin - rc->qscaleMax) < 0.00001;
  if (degenerate) q = rc->qscaleMin;
  if (!degenerate && !intra) {
    int32_t o = 0;
    if (!hier) {
      o = -1;
    } else if (layers == 3) {
      if (ctx != nullptr && ctx->hierType == 5 && ctx->prevHierType == 4) {
        o = std::max(static_cast<int32_t>((15 - rc->prevFrameQp) * 0.25 - 0.5), -3);
      }
    } else if (layers == 2) {
      o = frame->isRefFrame != 0 ? -2 : 0;
    }
    const float fill = static_cast<float>(rc->crfBufferFill) / static_cast<float>(std::max<uint32_t>(1, rc->bitRate));
    if (fill < 0.7f) q *= ClampD(1.0 / fill, 1, 2);
    // The other side of the same buffer: with more than a second of the
    // rate left unused (the buffer near its top) the qscale falls by the
    // same ratio, down to half (about 5 QP) at the top, and so does the
    // floor set by the previous picture's QP. The complexity measure
    // prices text as if it hid coding noise, which it does not: a slide
    // change or a scrolling document came out at 28-31 dB while three
    // quarters of the rate went unspent, and the pictures after a change
    // kept its coarse QP for seconds. The crf still sets the quality aimed
    // at while the rate is in use, and as the buffer drains the factor
    // returns to 1.
    double relax = fill > 1.0f ? ClampD(1.0 / fill, 0.5, 1.0) : 1.0;
    // A scene cut borrows ahead: it is coded as if 0.6 s more of the rate
    // were unspent (about 4 QP finer at a full second), so that the new
    // page is legible at once rather than refined over the next second;
    // the still pictures after it pay the loan back. Not once the buffer
    // is low.
    if (ctx != nullptr && ctx->sceneCutBase != 0 && fill >= 0.7f) relax = ClampD(1.0 / (fill + 0.6), 0.5, 1.0);
    double qt = std::pow(texture, 1 - rc->qComp);
    double qb = qt;
    if (rc->rateFactor > 0.00001) qt /= rc->rateFactor;
    if (rc->baseFactor > 0.00001) qb /= rc->baseFactor;
    qt = static_cast<float>(qt);
    qb = static_cast<float>(qb);
    const double ratio = st != nullptr ? st->textureRatio : 1.0;
    const double changed = st != nullptr ? st->changedBlockRatio : 0.0;
    const bool large = ratio < 0.8 || ratio > 1.2 || changed >= 0.3 || (rc->prevQscale > 0 && q / rc->prevQscale > 2);
    const double floorQ = Qscale(rc->prevFrameQp + o) * relax;
    q *= relax;
    if (large) {
      q = std::max(floorQ, std::min(q, std::max(qt, kQscaleOf35)));
    } else {
      q = std::max(floorQ, std::min(q, Qscale(rc->prevFrameQp + 4)));
    }
    q = std::max(q, qb);
  }
  rc->prevQscale = static_cast<float>(q);
  double qp = static_cast<float>(12.0 + 6.0 * std::log2(q / 0.85));
  if (intra && rc->useOldIframeCrfMode != 0) qp = rc->crf + 2;
  if (!(qp > -1000)) qp = rc->minQp;  // q of 0 (no complexity): the lowest QP
  return ClampI(static_cast<int32_t>(qp + 0.5), rc->minQp, rc->maxQp);
}

void UpdateRcParam(RateControlObject* rc, int32_t bits, int32_t layer) {
  const bool intra = rc->lastWasIntra != 0;
  double& alpha = intra ? rc->alphaI[layer] : rc->alphaP[layer];
  double& beta = intra ? rc->betaI[layer] : rc->betaP[layer];
  const double bpp = static_cast<double>(bits) / (static_cast<double>(rc->picWidth) * rc->picHeight);
  const double prev = intra ? rc->prevLambdaI : rc->prevLambdaP[layer];
  const double calc = alpha * std::pow(bpp, beta);
  if (bpp < 0.001 || prev < 0.01 || calc < 0.01) {
    alpha *= 1 - 0.5 * rc->alphaStep;
    beta *= 1 - 0.5 * rc->betaStep;
  } else {
    const double lc = ClampD(calc, prev / 10, prev * 10);
    double sa = rc->alphaStep;
    double sb = rc->betaStep;
    const int32_t t = rc->lastTargetBits;
    if (bits > 3 * t || (bits > t && rc->needRefinedQpCnt >= 1)) {
      const float k = t > 0 ? static_cast<float>(bits) / static_cast<float>(t) : 1.0f;
      sa *= k;
      sb *= k;
    } else if (bits > t && bits <= 3 * t && rc->needRefinedQpCnt < 1 &&
               (beta > -1.0936 || rc->lastSecondBits > static_cast<int32_t>(rc->bitRate))) {
      sa *= 2;
      sb *= 2;
    }
    const double d = std::log(prev) - std::log(lc);
    alpha += alpha * d * sa;
    beta += ClampD(std::log(bpp), -5, -0.1) * d * sb;
  }
  alpha = ClampD(alpha, rc->alphaMin, rc->alphaMax);
  beta = ClampD(beta, rc->betaMin, rc->betaMax);
}

}  // namespace

int32_t CreateRateContextObject(RateControlObject** rc, QZE_MemoryManager* memoryManager,
                                QZE_LogCallback log) {
  if (rc == nullptr) {
    QZE_LOGE(log, "handle is NULL!\n");
    return QZE_FAIL;
  }
  *rc = static_cast<RateControlObject*>(QZE_MemAllocZero(memoryManager, sizeof(RateControlObject), log));
  if (*rc == nullptr) {
    QZE_LOGE(log, "malloc %s failed!", "RateControlObject");
    return QZE_NO_MEMORY;
  }
  (*rc)->log = log;
  return QZE_OK;
}

int32_t DeleteRateContextObject(RateControlObject* rc) {
  if (rc == nullptr) {
    QZE_LOGE(nullptr, "handle is NULL!\n");
    return QZE_FAIL;
  }
  return QZE_OK;
}

void SetRcCreateParams(RateControlObject* rc, const ParcCreateParams* params, uint32_t hierarchyRatioMode,
                       uint8_t useOldIframeCrfMode) {
  rc->picWidth = std::max<uint32_t>(1, params->picWidth);
  rc->picHeight = std::max<uint32_t>(1, params->picHeight);
  rc->rcMode = params->rcMode;
  rc->isFixedQp = params->rcMode == kRcCqp ? 1 : 0;
  rc->bitRate = params->bitRate;
  rc->initQP = params->initQP;
  rc->crf = params->crf;
  rc->maxQp = params->maxQp != 0 ? params->maxQp : kRcMaxQp;
  rc->minQp = params->minQp != 0 ? params->minQp : kRcMinQp;
  rc->frameRate = params->frameRate;
  rc->useOldIframeCrfMode = useOldIframeCrfMode;
  rc->hierarchyRatioMode = hierarchyRatioMode;
  rc->qualitySet = params->qualitySet;
  static constexpr float kRatios[4][kRcLayers] = {
      {1.0f, 1.0f, 1.0f}, {1.2f, 1.2f, 0.8f}, {1.6f, 1.2f, 0.6f}, {2.0f, 1.0f, 0.5f}};
  const uint32_t row = hierarchyRatioMode <= 3 ? hierarchyRatioMode : 0;
  for (int32_t i = 0; i < kRcLayers; ++i) rc->layerBitRatio[i] = kRatios[row][i];
}

int32_t H265ERcInit(RateControlObject* rc) {
  rc->bitRate *= 1000;
  rc->lastWasIntra = 1;
  const int32_t b = rc->frameRate == 0 ? 0 : static_cast<int32_t>(rc->bitRate / rc->frameRate);
  const int32_t prev = rc->bitsPerFrame;
  if (b >= 2 * prev || prev == 0 || b <= prev / 2) {
    const double bpp = static_cast<double>(b) / (static_cast<double>(rc->picWidth) * rc->picHeight);
    if (bpp < 0.02) {
      rc->alphaStep = 0.01, rc->betaStep = 0.005;
    } else if (bpp < 0.08) {
      rc->alphaStep = 0.05, rc->betaStep = 0.025;
    } else if (bpp < 0.2) {
      rc->alphaStep = 0.1, rc->betaStep = 0.05;
    } else if (bpp < 0.5) {
      rc->alphaStep = 0.2, rc->betaStep = 0.1;
    } else {
      rc->alphaStep = 0.4, rc->betaStep = 0.2;
    }
    rc->afterIntra = 0;
    rc->alphaMax = 500;
    rc->betaMin = -3;
    rc->betaMax = -0.1;
    rc->iFrameBitsRatio = 6;
    rc->alphaMin = 0.05;
    for (int32_t i = 0; i < kRcLayers; ++i) {
      rc->alphaI[i] = 2.02;
      rc->betaI[i] = -2.05;
      rc->alphaP[i] = 1.36;
      rc->betaP[i] = -1.367;
    }
  }
  rc->bitsPerFrame = b;
  rc->minQp = std::max<uint8_t>(rc->minQp, kRcMinQp);
  rc->maxQp = std::min<uint8_t>(rc->maxQp, kQpHigh);
  if (rc->frameRate <= kRcBitsWindow) {
    for (uint32_t i = 0; i < rc->frameRate; ++i) rc->bitsWindow[i] = b;
  }
  rc->lastSecondBits = static_cast<int32_t>(rc->bitRate);
  rc->overspendBits = 0;
  return QZE_OK;
}

int32_t InitRcCrfParams(RateControlObject* rc) {
  const uint32_t n16 = ((rc->picWidth + 15) / 16) * ((rc->picHeight + 15) / 16);
  const double x = std::pow(10.0 * n16, static_cast<double>(0.4f));
  rc->qComp = static_cast<double>(0.6f);
  rc->rateFactor = x / Qscale(rc->crf);
  rc->baseFactor = x / 0.85;
  rc->qscaleMin = Qscale(rc->minQp);
  rc->qscaleMax = Qscale(rc->maxQp);
  rc->crfBufferSize = static_cast<int32_t>(1.5f * static_cast<float>(rc->bitRate));
  rc->crfBufferFill = static_cast<int32_t>(rc->bitRate);
  return QZE_OK;
}

namespace {

// The fixed QP bounds and offsets every picture's QP record starts from.
void SetQpLimits(FrameQpInfo* info) {
  info->minCuQp = kMinCuQp;
  info->maxCuQp = kMaxCuQp;
  info->staticBlockQp = kStaticBlockQp;
  info->staticBlockQpOffset = kStaticBlockQpOffset;
  info->skinQpDelta = kSkinQpDelta;
}

}  // namespace

int32_t GetFrameQpInfo(RateControlObject* rc, AnalysisFrameBuffer* frame, FrameEncCtx* ctx) {
  if (rc == nullptr) {
    QZE_LOGE(nullptr, "handle is NULL!\n");
    return QZE_FAIL;
  }
  if (frame == nullptr) {
    QZE_LOGE(rc->log, "frame is NULL!\n");
    return QZE_FAIL;
  }
  FrameQpInfo& info = frame->frameQpInfo;
  if (ctx != nullptr && ctx->frameType == kFrameIdr) frame->frameType = kParcFrameI;
  const bool intra = IsIntraAnalysis(frame);
  const int32_t layer = LayerOf(frame);
  if (ctx != nullptr && ctx->enc != nullptr && ctx->enc->tools.adaptRcModeOn != 0 && rc->qualitySet >= 3) {
    if (ctx->contentClass == 1 && rc->rcMode == kRcCrf) {
      rc->rcMode = kRcCbr;
      QZE_LOGW(rc->log, "rc mode auto changed: QZE_RC_CRF -> QZE_RC_CBR!\n");
    }
    if (ctx->contentClass == 0 && rc->rcMode == kRcCbr) {
      rc->rcMode = kRcCrf;
      QZE_LOGW(rc->log, "rc mode auto changed: QZE_RC_CBR -> QZE_RC_CRF!\n");
    }
  }
  SetQpLimits(&info);
  info.cuQpAdaptOn = 0;
  info.skinQpOn = 0;
  info.targetBits = 0;
  int32_t qp;
  if (rc->rcMode == kRcCqp) {
    rc->isFixedQp = 1;
    qp = rc->initQP;
  } else if (rc->rcMode == kRcCrf) {
    rc->isFixedQp = 0;
    qp = RcCrfFrameQp(rc, frame, ctx);
  } else {
    rc->isFixedQp = 0;
    if (intra && rc->qualitySet >= 3) {
      // The screen-content I picture takes the CRF QP, but in CBR never a
      // lower one than its bit budget affords: at a low rate the CRF QP
      // alone can spend seconds of the budget on one picture.
      const int32_t target = EstimateTargetBits(rc, true, layer);
      const int32_t budgetQp = ClampI(EstimatePicLogLambdaQp(rc, true, layer, target, ctx), kQpLow, kQpHigh);
      qp = std::max(RcCrfFrameQp(rc, frame, ctx), budgetQp);
      rc->lastIQp = qp;
      rc->lastTargetBits = static_cast<int32_t>(rc->iFrameBitsRatio * rc->bitsPerFrame);
    } else if (!intra && ctx != nullptr && ctx->sceneCutBase != 0) {
      // A scene cut (a new slide or page after quieter pictures) takes the
      // constant-quality QP, as an I picture does, lowered while rate went
      // unspent. The budget model knows only what the pictures before the
      // cut cost: near-still ones fit any QP, so it either offered a QP that
      // codes a whole new page at several times a second's budget, or, held
      // to the previous QP of its layer and raised by the texture jump, it
      // coded the page at 28-30 dB. The bits it takes beyond a picture's
      // share leave the one-second window over the next pictures, which are
      // near-still and cheap. No row control either: its target is not what
      // the picture is meant to cost.
      qp = RcCrfFrameQp(rc, frame, ctx);
      rc->lastTargetBits = 0;
      rc->lastSecondBits = static_cast<int32_t>(GetInstBitsNew(rc));
      rc->sceneCutCoded = 1;
    } else {
      const int64_t w = GetInstBitsNew(rc);
      const int32_t target = EstimateTargetBits(rc, intra, layer);
      qp = EstimatePicLogLambdaQp(rc, intra, layer, target, ctx);
      rc->lastTargetBits = target;
      rc->lastSecondBits = static_cast<int32_t>(w);
      qp = ClampI(qp, kQpLow, kQpHigh);
      if (intra) rc->lastIQp = qp;
    }
    info.targetBits = static_cast<uint32_t>(std::max(0, rc->lastTargetBits));
  }
  info.rcMode = static_cast<int32_t>(rc->rcMode);
  info.frameQp = qp;
  rc->lastWasIntra = intra ? 1 : 0;
  return QZE_OK;
}

int32_t GetQpThreshInfo(RateControlObject* rc, AnalysisFrameBuffer* frame, FrameEncCtx* ctx) {
  if (rc == nullptr) {
    QZE_LOGE(nullptr, "handle is NULL!\n");
    return QZE_FAIL;
  }
  if (frame == nullptr) {
    QZE_LOGE(rc->log, "frame is NULL!\n");
    return QZE_FAIL;
  }
  FrameQpInfo& info = frame->frameQpInfo;
  SetQpLimits(&info);
  for (int8_t& d : info.cuQpDelta) d = 1;
  const bool intra = IsIntraAnalysis(frame);
  const int32_t* thresh = intra ? kThreshI : kThreshP;
  info.cuQpThreshNum = intra ? 8 : 5;
  const int32_t contentClass = ctx != nullptr ? ctx->contentClass : 0;
  if (GetFrameSccType(ctx) == kFrameSccScreen && (intra || contentClass == 0)) {
    thresh = kThreshScc;
    info.cuQpThreshNum = 5;
  }
  std::memcpy(info.cuQpThresh, thresh, sizeof(info.cuQpThresh));
  if (rc->frameCount >= 10) {
    const int32_t s = rc->qpSum;
    if (s <= 187) {
      info.staticBlockQp = 34;
    } else if (s <= 197) {
      info.staticBlockQp = 35;
    } else if (s <= 202) {
      info.staticBlockQp = 36;
    } else if (s <= 207) {
      info.staticBlockQp = 37;
    } else {
      // What is still owed for a spike that has left the one-second window
      // counts as spent in the last second: while CBR pays it back the
      // frame QP sits near its top, and a CU QP cap of 45 would code those
      // pictures well below the QP the model chose.
      const int64_t bits = GetInstBitsNew(rc) + OwedBeyondWindow(rc);
      const int64_t r = rc->bitRate;
      if (bits > 2 * r) {
        info.staticBlockQp = 44, info.maxCuQp = 51;
      } else if (bits > 3 * r / 2) {
        info.staticBlockQp = 42, info.maxCuQp = 48;
      } else if (bits > 6 * r / 5) {
        info.staticBlockQp = 40, info.maxCuQp = 47;
      } else if (bits > 11 * r / 10) {
        info.staticBlockQp = 39, info.maxCuQp = 46;
      }
    }
  }
  return QZE_OK;
}

int32_t CalCuQp(const FrameQpInfo& info, uint32_t m) {
  const int32_t n = info.cuQpThreshNum;
  const int32_t top = n == 0 ? 0 : info.cuQpThresh[n - 1];
  int32_t offset = 0;
  if (static_cast<int64_t>(m) <= top) {
    for (int32_t k = 0; k < n; ++k) offset -= static_cast<int64_t>(m) < info.cuQpThresh[k] ? info.cuQpDelta[k] : 0;
  } else {
    for (int32_t k = n; k < 16; ++k) offset += info.cuQpThresh[k] < static_cast<int64_t>(m) ? info.cuQpDelta[k] : 0;
  }
  return offset;
}

int32_t GetCuQp(RateControlObject* rc, AnalysisFrameBuffer* frame, FrameEncCtx* ctx) {
  if (rc == nullptr) {
    QZE_LOGE(nullptr, "handle is NULL!\n");
    return QZE_FAIL;
  }
  if (frame == nullptr) {
    QZE_LOGE(rc->log, "frame is NULL!\n");
    return QZE_FAIL;
  }
  FrameQpInfo& info = frame->frameQpInfo;
  const PreProcessState* st = StateOf(ctx);
  const QZE_PicBuffer* pic = frame->picBuffer;
  const int32_t ctuCols = static_cast<int32_t>((rc->picWidth + 63) / 64);
  const int32_t ctuRows = static_cast<int32_t>((rc->picHeight + 63) / 64);
  const int32_t bw = static_cast<int32_t>((rc->picWidth + 15) / 16);
  const int32_t bh = static_cast<int32_t>((rc->picHeight + 15) / 16);
  const SkinDetectFn skin = g_wrapPREProcSkinDetection[QZE_GetKernelType()][0];
  for (int32_t c = 0; c < ctuCols * ctuRows; ++c) {
    for (int32_t pos = 0; pos < 16; ++pos) {
      const int32_t idx = c * 16 + pos;
      const int32_t bx = (c % ctuCols) * 4 + (pos & 3);
      const int32_t by = (c / ctuCols) * 4 + (pos >> 2);
      uint8_t isSkin = 0;
      if (pic != nullptr && bx < bw && by < bh && (bx + 1) * 16 <= static_cast<int32_t>(rc->picWidth) &&
          (by + 1) * 16 <= static_cast<int32_t>(rc->picHeight)) {
        uint32_t count = 0;
        const int64_t off = static_cast<int64_t>(by) * 8 * pic->stride[1] + bx * 8;
        isSkin = static_cast<uint8_t>(skin(pic->origin[1] + off, pic->stride[1], pic->origin[2] + off, &count));
      }
      info.isSkinCu[idx] = isSkin;
      int32_t offset = 0;
      if (info.cuQpAdaptOn != 0) offset = CalCuQp(info, st != nullptr ? st->textureInfoCu16Buf[idx] : 0);
      if (info.skinQpOn != 0 && isSkin != 0) offset -= info.skinQpDelta;
      info.blockQpMap[idx] = static_cast<int8_t>(offset);
    }
  }
  return QZE_OK;
}

int32_t SetFrameEncStatInfo(RateControlObject* rc, const AnalysisFrameBuffer* frame, uint32_t* targetBits) {
  if (rc == nullptr) {
    QZE_LOGE(nullptr, "handle is NULL!\n");
    return QZE_FAIL;
  }
  if (frame == nullptr) {
    QZE_LOGE(rc->log, "frame is NULL!\n");
    return QZE_FAIL;
  }
  const int32_t bits = static_cast<int32_t>(std::min<uint32_t>(frame->encodedSize, INT32_MAX / 8) * 8);
  const int32_t layer = LayerOf(frame);
  const int32_t qp = frame->frameQpInfo.frameQp;
  QZE_LOGD(rc->log, "SetFrameEncStatInfo frame %d size %d\n", frame->frameSeq, static_cast<int32_t>(frame->encodedSize));
  *targetBits = static_cast<uint32_t>(std::max(0.0f, rc->layerBitRatio[layer] * static_cast<float>(rc->bitsPerFrame)));
  // The constant-quality buffer follows the rate in both modes: a scene cut
  // coded in CBR reads it, and a switch back to CRF starts from the bits
  // actually spent rather than from where the buffer stood at the switch.
  if (rc->rcMode == kRcCrf || rc->rcMode == kRcCbr) {
    const double size = rc->crfBufferSize;
    rc->crfBufferFill = static_cast<int32_t>(
        std::max(0.25 * size, std::min(1.2 * size, static_cast<double>(rc->crfBufferFill) + rc->bitsPerFrame - bits)));
  }
  if (rc->rcMode == kRcCbr) {
    if (IsIntraAnalysis(frame)) {
      rc->afterIntra = 1;
      rc->lastIQp = qp;
    } else {
      rc->qpSum += qp - rc->qpRing[rc->qpRingIndex];
      rc->qpRing[rc->qpRingIndex] = qp;
      rc->qpRingIndex = (rc->qpRingIndex + 1) % kRcQpRing;
      rc->afterIntra = 0;
    }
    const int32_t f = WindowFrames(rc);
    if (f > 0) {
      if (rc->bitsWindowIndex >= f) rc->bitsWindowIndex = 0;
      rc->bitsWindow[rc->bitsWindowIndex] = bits;
      rc->overspendBits = std::max<int64_t>(-static_cast<int64_t>(rc->bitRate),
                                            rc->overspendBits + bits - rc->bitsPerFrame);
      rc->bitsWindowIndex = (rc->bitsWindowIndex + 1) % f;
    }
    ++rc->frameCount;
    if (rc->sceneCutCoded != 0) {
      // The hierarchy restarts at the cut: every layer goes on from its QP
      // (an upper layer held near a QP of the still pictures before would
      // code the next near-still pictures far finer than the picture they
      // refer to, at a whole picture's cost each), and the cut's size says
      // nothing of what the layer's pictures cost.
      for (int32_t& q : rc->prevLayerQp) q = qp;
      rc->sceneCutCoded = 0;
    } else {
      rc->prevLayerQp[layer] = qp;
      UpdateRcParam(rc, bits, layer);
    }
  }
  rc->prevFrameQp = qp;
  return QZE_OK;
}

}  // namespace qze
