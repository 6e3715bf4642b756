// Rate control: the bit-rate set-up and the full reset, the frame start
// (model qscale, buffer corrections, QP limits, plans), the macroblock QP,
// the per-row control and the frame end (model, window, predictors,
// buffer).
#include "codecs/h264_encoder/ratecontrol/qz264e_rc.h"

#include <cmath>
#include <cstdint>

#include "codecs/h264_encoder/interface/qz264e_context.h"
#include "support/securec/securec.h"

namespace qz264e {

namespace {

constexpr double kQstep4 = 1.5874010519681994;  // 2^(2/3): four QP
constexpr double kIpRatio = 1.4;
constexpr double kIpQpOffset = 2.9125609630214515;  // 6 * log2(1.4)
constexpr double kLn2 = 0.693147180559945;
constexpr double kCplxToBitsSeed = 32.140958497160376;
constexpr double kLongTermBoost = 1.2;
constexpr double kMotionFull = 8.0;
constexpr int32_t kQpLimitSpan = 18;  // row QPs may run this far above the QP maximum
// Rows and pictures below this complexity teach the predictors nothing, as x / c over a tiny c
// would swing wildly.
constexpr int32_t kMinCplx = 10;
// With this decay dCount settles at 2, so the latest observation weighs about as much as all
// earlier ones together.
constexpr double kPredictorDecay = 0.5;
// Smallest coefficient a frame-size predictor of the sliding-window type
// learns (bits times qscale per unit of complexity). Moving content with
// sensor noise measures complex in the pre-analysis while the quantiser's
// dead zone removes the noise, so a coefficient of 0.1 to 0.3 is common;
// a floor above that made the predictor promise more bits than a picture
// took, the plan check raised the QP to match, the pictures shrank further
// and the rate drifted down to a third of the target. The floor only keeps
// the prediction above zero.
constexpr double kCoeffMinP = 0.5 / 32;
constexpr double kCoeffMinI = 0.75 / 32;

inline double Clip(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline double Max(double a, double b) { return a > b ? a : b; }
inline double Min(double a, double b) { return a < b ? a : b; }

bool LayeringOn(const QZ264E_CtrlParam& c) { return c.iHierarchical_flag == 1 || c.svc_extension_flag == 1; }

int32_t TemporalLayers(const QZ264ENCODER* enc) {
  const QZ264E_CtrlParam& c = enc->stParam.stCtrl;
  return LayeringOn(c) ? c.temporallayer_num : 1;
}

// The reference level of three temporal layers: 2 for I pictures and the
// base layer, 1 for the middle layer, 0 for the top layer.
int32_t ReferenceLevel(const QZ264ENCODER* enc) {
  const int32_t tid = enc->stRef.iFrameType == FRAME_TYPE_IDR ? 0 : enc->stRef.iTemporalId;
  return tid >= 2 ? 0 : 2 - tid;
}

// Coefficient and offset are decayed sums, not means: QZ264E_RcPredict divides both by dCount, so
// the three must be scaled together.
void SetPredictor(QZ264E_RcPredictor* p, double coeff, double count, double decay, double offset, double min) {
  p->dCoeff = coeff;
  p->dCount = count;
  p->dDecay = decay;
  p->dOffset = offset;
  p->dCoeffMin = min;
}

// Folds one observation (x = bits * qscale of complexity c) into p: the
// new coefficient n is kept within 1.5 times the old one, the rest goes to
// the offset unless that would be negative.
void UpdatePredictor(QZ264E_RcPredictor* p, double c, double x, double n) {
  // Rises are damped and sharp falls are taken at once. With old 2, c 100 and x 500, n = 5 is held
  // to 3 and the offset gets 200. With x 50, n = 0.5 would be held to 1.33, the rest is negative,
  // and 0.5 goes in unclipped with no offset.
  const double old = p->dCoeff / p->dCount;
  const double clipped = Clip(n, old / 1.5, old * 1.5);
  const double o = x - clipped * c;
  double addCoeff = clipped;
  double addOffset = o;
  if (o < 0) {
    addCoeff = n;
    addOffset = 0;
  }
  p->dCount = p->dCount * p->dDecay + 1;
  p->dCoeff = p->dCoeff * p->dDecay + addCoeff;
  p->dOffset = p->dOffset * p->dDecay + addOffset;
}

// Buffer corrections of the model qscale q0 of a frame of kind k.
double CorrectType1(const QZ264E_RcState& s, int32_t k, double c, double q0) {
  const QZ264E_RcPredictor& pred = s.pPred[k];
  const bool l = k == RC_KIND_P || (k == RC_KIND_I && s.iLastKind == RC_KIND_I);
  // About one second of bits at the peak rate, the allowance that the window's spending wb is
  // measured against.
  const double w = s.dPeakBitRate * s.iIntFrameRate / s.dFrameRate;
  const double wb = s.iWindowBits;
  double q = l && wb / w > 0.5 ? q0 * Clip(2 * wb / w, 1, 2) : q0;
  double b = QZ264E_RcPredict(pred, c, q);
  const double fMax = w >= 5 * s.dBitRate / s.dFrameRate ? 2 : 1;
  const double fMin = s.bSingleFrameBuffer ? 1 : 2;
  // One picture may take at most 1 / fMax of what the window has left. The floor of 0.2 limits the
  // raise to five times, also when the window is already overspent and w - wb is negative.
  if (b > (w - wb) / fMax) {
    const double r = Clip((w - wb) / (b * fMax), 0.2, 1);
    q /= r;
    b *= r;
  }
  if (b < s.dBitsPerFrame / fMin) q = q * b * fMin / s.dBitsPerFrame;
  q = Max(q, q0);
  const double bq = QZ264E_RcPredict(pred, c, q);
  // The prediction is inversely proportional to q, so this scaling brings it down to exactly
  // iMaxFrameSize.
  if (bq > s.iMaxFrameSize) q = q * bq / s.iMaxFrameSize;
  return Max(q, q0);
}

// Types 2 and 0 (sliding window: a deeper first step, a plan-based lower
// test and its own f_min).
double CorrectBuffer(const QZ264E_RcState& s, int32_t k, double c, double q0) {
  const QZ264E_RcPredictor& pred = s.pPred[k];
  const bool type0 = s.eRcType == 0;
  const bool l = k == RC_KIND_P || (k == RC_KIND_I && s.iLastKind == RC_KIND_I);
  const double fill = s.dFillForFrame;
  const double size = s.dBufferSize;
  // dFillForFrame is what may still be spent, so a low fill raises the qscale: a quarter-full
  // buffer doubles it. The limit is 2 times for type 2 and about 3.3 times for type 0.
  double q = l && fill / size < 0.5 ? q0 / Clip(2 * fill / size, type0 ? 0.3 : 0.5, 1) : q0;
  double b = QZ264E_RcPredict(pred, c, q);
  const double fMax = size >= 5 * s.dBitRate / s.dFrameRate ? 2 : 1;
  double fMin = s.bSingleFrameBuffer ? 1 : 2;
  if (type0 && !s.bSingleFrameBuffer) fMin = s.dFrameRate < 10 ? 1.5 : 1.2;
  if (b > fill / fMax) {
    const double r = Clip(fill / (b * fMax), 0.2, 1);
    q /= r;
    b *= r;
  }
  const double lowRef = type0 ? static_cast<double>(s.iPlanBits) : s.dBitsPerFrame;
  // A prediction well under the reference takes back part of the raise. For type 0 at 10 frames a
  // second or more, that starts below 1 / 1.2, about 83 percent, of the plan.
  if (b < lowRef / fMin) q = q * b * fMin / lowRef;
  q = Max(q, q0);
  double bq = QZ264E_RcPredict(pred, c, q);
  if (bq > s.iMaxFrameSize) {
    q = q * bq / s.iMaxFrameSize;
    bq = QZ264E_RcPredict(pred, c, q);
  }
  if (k == RC_KIND_P && !s.bSingleFrameBuffer) {
    // o is the number of bits that would not fit into the buffer once the next frame's income
    // arrives, so a P picture predicted to use less than o has its qscale lowered.
    const double o = fill + s.dBitRate / s.dFrameRate - size;
    if (bq < o) {
      q = q * Max(bq / o, bq / (0.5 * size));
      q = Max(q, 0.5 * q0);
    }
  }
  // The model's q0 is the lower bound of the result, so the lowering steps above can only undo
  // raises made in this function.
  return Max(q, q0);
}

// Gives every thread object its share of the plan by the complexity of
// its rows.
void PlanSlices(QZ264ENCODER* enc) {
  // Reads the row complexities and the frame plan of enc, so both must be complete. With a total
  // of zero every thread plans zero bits instead of dividing by it.
  const QZ264E_RcState& s = enc->stRc;
  int64_t share[MAX_THREADS] = {};
  int64_t total = 0;
  for (int32_t t = 0; t < enc->iThreadNum; ++t) {
    const QZ264ENCODER* th = enc->apThread[t];
    for (int32_t r = th->iFirstRow; r < th->iEndRow && r < s.iMbRows; ++r) share[t] += s.stCur.piComplexity[r];
    total += share[t];
  }
  const float t32 = static_cast<float>(total);
  for (int32_t t = 0; t < enc->iThreadNum; ++t) {
    QZ264E_RcState& ts = enc->apThread[t]->stRc;
    if (total == 0) {
      ts.iSlicePlannedBits = 0;
    } else if (s.eRcType == 0) {
      ts.iSlicePlannedBits =
          static_cast<int32_t>(static_cast<float>(share[t]) / t32 * static_cast<float>(s.iPlanBits));
    } else {
      ts.iSlicePlannedBits = static_cast<int32_t>(s.dPlannedFrameBits *
                                                  static_cast<float>(static_cast<double>(share[t]) / t32));
    }
  }
}

// The model qscale of step 8 of the frame start.
double ModelQscale(QZ264E_RcState* s, int32_t k, int32_t c) {
  if (k == RC_KIND_I && s->iKeyInterval != 1 && s->iLastKind != RC_KIND_I) {
    // An I frame among P frames takes the recent average QP less the I/P
    // offset.
    return QZ264E_Qscale(s->dAvgQpSum / s->dAvgQpWeight) / kIpRatio;
  }
  // The power 0.4 flattens the smoothed complexity: a picture twice as complex gets a qscale about
  // 1.32 times as large, not twice.
  const double e = std::pow(s->dShortCplxSum / s->dShortCplxCount, 0.4);
  double qa = s->adLastQscale[k];
  double qm = qa;
  // With no measured cost the last qscale of this kind stands, and dLastModelTerm keeps its
  // earlier value.
  if (c != 0 && std::isfinite(e)) {
    s->dLastModelTerm = e;
    qa = e / (s->dWantedBits / s->dCplxToBits);
    qm = e / (s->dPeakWantedBits / s->dCplxToBits);
  }
  if (s->bLongTermRef) qa *= kLongTermBoost;
  if (s->eRcType == 1) {
    // Motion shifts type 1 from its average budget towards its peak budget: at motion 2 the peak
    // qscale counts a quarter, from 8 on it counts fully.
    const double m = Min(s->dMotion, kMotionFull);
    qa = (m * qm + (kMotionFull - m) * qa) / kMotionFull;
  }
  if (s->llFrameNum >= 1) {
    // From the second picture on, the result stays within four QP of the last picture of the same
    // kind.
    const double lq = s->adLastQscale[k];
    qa = Clip(qa, lq / kQstep4, lq * kQstep4);
  }
  return qa;
}

// Row control of type 2 at the end of row y.
void RowControl(QZ264ENCODER* enc, int32_t y) {
  QZ264E_RcState& s = enc->stRc;
  QZ264E_RcRows& cur = s.stCur;
  const double rp = s.fRowQp;
  const double n = enc->iThreadNum;
  const double p = s.iSlicePlannedBits;
  // Each thread steers its own slice, so the buffer fill is divided evenly among the threads.
  const double g = s.dFillForFrame / n;
  if (cur.piComplexity[y] >= kMinCplx) {
    const double c = cur.piComplexity[y];
    const double x = cur.piBits[y] * QZ264E_Qscale(rp);
    UpdatePredictor(&s.aRowPred[s.iRowPredKind][0], c, x, x / c);
  }
  // The last row of the slice has taught the predictor but has no following row to steer.
  if (y == enc->iEndRow - 1) return;
  const double absMax = s.fQpMax + kQpLimitSpan;
  const double rowMax = Min(rp + 4, absMax);
  const double rowMin = Max(rp - 4, s.fQpMin);
  double b1 = GetPredSliceBits(enc, y, rp);
  int64_t spent = 0;
  for (int32_t r = enc->iFirstRow; r <= y; ++r) spent += cur.piBits[r];
  // Until five percent of the plan is spent, the total rests almost wholly on predictions, so the
  // row QP is left alone.
  if (spent < 0.05 * p) return;
  double q = rp;
  if (rp < rowMax) {
    // With plan p = 40000 and fill share g = 100000, a P slice rises once b1 passes 70000 by
    // either of the first two tests. The third test pulls b1 back to the plan itself, but only up
    // to the QP the model chose before the buffer corrections.
    const double t1 = p + (g - p) * (s.iFrameKind == RC_KIND_I ? 1 : 0.5);
    const double h = 0.5 * (g - p);
    while (b1 > t1 || g - b1 < h || (b1 > p && q < s.fPreBufferQp)) {
      q += 0.5;
      b1 = GetPredSliceBits(enc, y, q);
      if (q >= rowMax) break;
    }
  }
  if (q > rowMin) {
    // tOver is the slice's share of the bits that must be spent to keep the buffer from
    // overflowing, with a tenth added. That test may lower a QP that was just raised, whereas the
    // tLow test applies only while q has not risen above the old row QP.
    const double tOver = 1.1 * ((s.dFillForFrame - s.dBufferSize + s.dBitsPerFrame) / n);
    const double tLow = 0.8 * p;
    // Unless the buffer holds a single frame, lowering stops at the QP of the slice's first row,
    // which QZ264E_RcMBEnd records before it calls this function.
    while ((q > cur.pfQp[enc->iFirstRow] || s.bSingleFrameBuffer) && ((b1 < tLow && q <= rp) || b1 < tOver)) {
      q -= 0.5;
      b1 = GetPredSliceBits(enc, y, q);
      if (q <= rowMin) break;
    }
  }
  // The guard against overrunning the buffer or the maximum picture size
  // keeps to the same four-QP window: a larger step from one row to the
  // next shows as a band across the picture, and the rows below still have
  // their own turn to rise.
  if (q < rowMax) {
    // A margin of at least five percent, divided by the thread count, is kept free below both the
    // fill share and the maximum picture size.
    const double e = Max(1.0 / s.iMbRows, 0.05) / n;
    const double m = static_cast<double>(s.iMaxFrameSize / enc->iThreadNum);
    while (g - b1 < (s.dBitsPerFrame / n) * e || m - b1 < m * e) {
      q += 0.5;
      b1 = GetPredSliceBits(enc, y, q);
      if (q >= rowMax) break;
    }
  }
  s.fRowQp = static_cast<float>(Clip(q, rowMin, rowMax));
}

}  // namespace

// Doubles every six QP: 0.85 at QP 12, 1.7 at 18, 3.4 at 24. Bits are modelled as inversely
// proportional to this value.
double QZ264E_Qscale(double qp) { return 0.85 * std::pow(2.0, (qp - 12.0) / 6.0); }

// The inverse of QZ264E_Qscale: 3.4 / 0.85 is 4, two doublings, which gives QP 24. The qscale must
// be above zero.
double QZ264E_QpOfQscale(double qscale) { return 12.0 + 6.0 * std::log(qscale / 0.85) / kLn2; }

double QZ264E_RcPredict(const QZ264E_RcPredictor& p, double c, double q) {
  return (p.dCoeff * c + p.dOffset) / (q * p.dCount);
}

}  // namespace qz264e

using namespace qz264e;

void QZ264E_InitRc(QZ264ENCODER* enc) {
  QZ264E_RcState& s = enc->stRc;
  s = QZ264E_RcState{};
  QZ264E_MM* mm = &enc->stMM;
  s.pPred = static_cast<QZ264E_RcPredictor*>(
      QZ264E_MmMalloc(mm, static_cast<uint32_t>(RC_PREDICTORS * sizeof(QZ264E_RcPredictor)), 16));
  // The row arrays are sized by the larger dimension, so a picture may swap width and height
  // within the maximum without a new allocation.
  const int32_t larger = enc->iMaxWidth > enc->iMaxHeight ? enc->iMaxWidth : enc->iMaxHeight;
  const uint32_t bytes = static_cast<uint32_t>(((larger + 15) / 16) * 4);
  s.stCur.piComplexity = static_cast<int32_t*>(QZ264E_MmMalloc(mm, bytes, 16));
  s.stCur.piBits = static_cast<int32_t*>(QZ264E_MmMalloc(mm, bytes, 16));
  s.stCur.pfQp = static_cast<float*>(QZ264E_MmMalloc(mm, bytes, 16));
  s.stPrev.piComplexity = static_cast<int32_t*>(QZ264E_MmMalloc(mm, bytes, 16));
  s.stPrev.piBits = static_cast<int32_t*>(QZ264E_MmMalloc(mm, bytes, 16));
  s.stPrev.pfQp = static_cast<float*>(QZ264E_MmMalloc(mm, bytes, 16));
  s.fQpSum = 12.0f;
  s.bFirstAfterReset = 1;
}

// The window restarts on each call, while the buffer level survives a rate change unless refill is
// set; then it starts half full.
void QZ264E_SetBitRate(QZ264ENCODER* enc, int32_t refill) {
  QZ264E_RcState& s = enc->stRc;
  const QZ264E_Params& p = enc->stParam;
  const float f = p.stCtrl.fFrameRate;
  s.dFrameRate = f;
  s.dBitRate = p.iBitRate;
  s.dPeakBitRate = p.iMaxBitRate;
  s.dBitsPerFrame = static_cast<double>(static_cast<float>(p.iBitRate) / f);
  s.dBufferSize = 5.0 * s.dBitRate;
  s.bSingleFrameBuffer = s.dBitsPerFrame * 1.1 > s.dBufferSize ? 1 : 0;
  const double b = s.dBitsPerFrame;
  // The buffer holds five seconds, so the second term comes to 0.05 / frame rate. At 25 frames a
  // second that is 0.002, the floor of 0.15 wins, and the decay is 0.85.
  s.dDecay = 1.0 - Max(0.15, (b / s.dBufferSize) * 0.5 * Max(0.05, 1.5 - s.dFrameRate * b / s.dBitRate));
  s.iIntFrameRate = static_cast<int32_t>(f);
  s.eRcType = p.stCtrl.eRcType;
  if (s.eRcType == 0) {
    s.iWindowLen = static_cast<int32_t>(f);
    s.iWindowBudget = static_cast<int32_t>(2 * s.dBitRate);
    // The window starts with one second of bits as if already spent. At 1000000 bit/s and 25
    // frames a second, budget less window leaves 1000000, so the first share is 40000 bits, the
    // average frame.
    s.iWindowBits = static_cast<int32_t>(s.dBitRate);
    s.llWindowFrameNum = 0;
  } else {
    s.iWindowLen = static_cast<int32_t>(f * 0.5);
    s.iWindowBudget = static_cast<int32_t>(s.dBitRate);
    s.iWindowBits = 0;
  }
  // QZ264E_RcFrameEnd may subtract slots not written since this restart, so they must read as
  // zero.
  for (int32_t& v : s.aiWindowRing) v = 0;
  s.iPrevComplexity = 0;
  s.iSkipMode = p.stCtrl.iSkipMode;
  s.dPeakRatio = p.dPeakRatio;
  s.fQpMin = p.fQpMin;
  s.fQpMax = p.fQpMax;
  if (refill) s.llBufferFill = static_cast<int64_t>(s.dBufferSize * 0.5);
}

void QZ264E_ResetRc(QZ264ENCODER* enc) {
  QZ264E_RcState& s = enc->stRc;
  const QZ264E_CtrlParam& c = enc->stParam.stCtrl;
  s.iMbCols = (c.iImgWidth + 15) / 16;
  s.iMbRows = (c.iImgHeight + 15) / 16;
  s.iMbCount = s.iMbCols * s.iMbRows;
  s.eRcType = c.eRcType;
  s.iKeyInterval = c.iKeyInterval;
  QZ264E_SetBitRate(enc, 1);
  // Grows with the square root of the picture size: 1280x720 has 3600 macroblocks, so the seed is
  // multiplied by 60.
  s.dCplxToBits = kCplxToBitsSeed * std::fabs(std::sqrt(static_cast<double>(s.iMbCount)));
  if (s.eRcType == 0) {
    // Type 0 can start from zero because GetPlanFrameBits adds the first plan before ModelQscale
    // divides by this sum.
    s.dWantedBits = 0;
    s.dPeakWantedBits = 0;
  } else {
    s.dWantedBits = s.dBitRate / s.dFrameRate;
    s.dPeakWantedBits = s.dPeakBitRate / s.dFrameRate;
  }
  if (s.pPred != nullptr) {
    for (int32_t k = 0; k < RC_PREDICTORS; ++k) {
      SetPredictor(&s.pPred[k], 2.0, 1.0, kPredictorDecay, 0.0, k == RC_KIND_I ? kCoeffMinI : kCoeffMinP);
    }
  }
  for (auto& pair : s.aRowPred) {
    for (QZ264E_RcPredictor& p : pair) SetPredictor(&p, 0.25, 1.0, kPredictorDecay, 0.0, 0.0625);
  }
  s.dShortCplxSum = 0;
  s.dShortCplxCount = 0;
  for (double& q : s.adLastQscale) q = QZ264E_Qscale(24.0);
  s.iLastKind = RC_KIND_I;
  // An average QP of 24 with next to no weight: after one P picture at QP 30 the average is
  // already about 29.9.
  s.dAvgQpSum = 0.24;
  s.dAvgQpWeight = 0.01;
  s.dLastModelTerm = 0;
  s.fStaticRelief = 0;
  s.bFirstAfterReset = 1;
}

void GetPlanFrameBits(QZ264ENCODER* enc, int32_t layers, int32_t level) {
  QZ264E_RcState& s = enc->stRc;
  if (s.eRcType != 0) return;
  // What the window has left: overspending in recent pictures shrinks the share of the next ones,
  // underspending enlarges it.
  const int32_t d = s.iWindowBudget - s.iWindowBits;
  const double b = s.dBitsPerFrame;
  const double f = s.dFrameRate;
  const int32_t mode = enc->stParam.stCtrl.i3PpDiffRatioMode;
  double plan;
  // An I picture among P pictures may take the peak ratio's share, which
  // the P pictures after it pay back through the window; an I picture
  // after another one (all-intra streams, key interval 1) has no P
  // pictures to pay it back and takes the window's share like a P picture.
  const bool intraRun = s.iFrameKind == RC_KIND_I && s.iLastKind == RC_KIND_I && s.llFrameNum > 0;
  // The peak ratio is not bounded by the window's remainder, unlike the clipped shares below.
  if (s.iFrameKind == RC_KIND_I && !intraRun) {
    plan = b * s.dPeakRatio;
  } else if (layers != 3 || mode < 1 || mode > 3) {
    plan = Clip(d / f, 0.5 * b, 1.5 * b);
  } else {
    // Per-level weight w of the window share and its bounds; the
    // numerators are 32-bit integers.
    double share;
    double w;
    if (mode == 3) {
      // Over one base, one middle and two top-layer pictures the weights add up to 4 in each mode,
      // here 2 + 1 + 0.5 + 0.5, so layering moves bits between pictures without changing the
      // average.
      w = level == 2 ? 2.0 : (level == 1 ? 1.0 : 0.5);
      share = level == 2 ? static_cast<int32_t>(2 * d) / f : (level == 1 ? d / f : d / (2 * f));
    } else {
      const int32_t num = mode == 1 ? (level == 0 ? 4 : 6) : (level == 2 ? 8 : (level == 1 ? 6 : 3));
      w = num / 5.0;
      share = static_cast<int32_t>(num * d) / (5 * f);
    }
    plan = Clip(share, 0.5 * w * b, 1.5 * w * b);
  }
  s.iPlanBits = static_cast<int32_t>(plan);
  // Types 1 and 2 make the matching update in QZ264E_RcFrameEnd. This one must come before
  // ModelQscale.
  s.dWantedBits = (s.dWantedBits + s.iPlanBits) * s.dDecay;
}

void GetMaxFrmSize(QZ264ENCODER* enc, int32_t layers, int32_t level, int64_t cap) {
  QZ264E_RcState& s = enc->stRc;
  const int64_t f = static_cast<int64_t>(s.dBitRate / s.dFrameRate * s.dPeakRatio);
  if (s.eRcType != 0) {
    s.iMaxFrameSize = static_cast<int32_t>(f < cap ? f : cap);
    return;
  }
  if (layers != 3) {
    // Without three layers the plan itself is the ceiling, so GetPlanFrameBits has to run first.
    s.iMaxFrameSize = s.iPlanBits;
    return;
  }
  if (f >= cap) {
    s.iMaxFrameSize = static_cast<int32_t>(cap);
    return;
  }
  int64_t v = f;
  // The same weights as in GetPlanFrameBits, in integer arithmetic; change the two together.
  switch (enc->stParam.stCtrl.i3PpDiffRatioMode) {
    case 1: v = level == 0 ? 4 * f / 5 : 6 * f / 5; break;
    case 2: v = level == 2 ? 8 * f / 5 : (level == 1 ? 6 * f / 5 : 3 * f / 5); break;
    case 3: v = level == 2 ? 2 * f : (level == 1 ? f : f / 2); break;
    default: break;
  }
  s.iMaxFrameSize = static_cast<int32_t>(v);
}

int32_t QZ264E_RcFrameStart(QZ264ENCODER* enc, int32_t frameType, int32_t /*nalRefIdc*/, int64_t startBits) {
  QZ264E_RcState& s = enc->stRc;
  const QZ264E_FrameGeom& g = enc->stGeom;
  const int32_t k = frameType == FRAME_TYPE_P ? RC_KIND_P : RC_KIND_I;
  const int32_t c = enc->stPre.iFrameCost;
  const int32_t layers = TemporalLayers(enc);
  const int32_t level = ReferenceLevel(enc);
  s.bForcedQp = 0;
  s.llFrameNum = enc->stPic.llPicCnt;
  s.iFrameKind = k;
  s.stCur.iKind = k;
  s.iComplexity = c;
  s.dMotion = enc->stPre.dMotion;
  s.bLongTermRef = enc->stRef.bRefBaseLtr;
  // Needs the new iFrameKind but the previous picture's iLastKind, which is why iLastKind is
  // updated only near the end of this function.
  GetPlanFrameBits(enc, layers, level);

  // Row complexities from the pre-analysis' macroblock costs.
  const int32_t* mbCost = enc->stLowres.piMbCost;
  for (int32_t r = 0; r < s.iMbRows; ++r) {
    // QZ264E_RcMBEnd adds to this counter, and the swapped arrays still hold an older picture's
    // bits.
    s.stCur.piBits[r] = 0;
    int64_t sum = 0;
    if (mbCost != nullptr && r < g.iMbHeight) {
      for (int32_t x = 0; x < g.iMbWidth; ++x) sum += mbCost[r * g.iMbWidth + x];
    }
    s.stCur.piComplexity[r] = static_cast<int32_t>(sum > INT32_MAX ? INT32_MAX : sum);
  }
  s.iRowPredKind = k;
  const double fill = Min(static_cast<double>(s.llBufferFill), s.dBufferSize);
  // Bits already spent at the start are taken out before the buffer corrections read the fill.
  s.dFillForFrame = fill - static_cast<double>(startBits);
  GetMaxFrmSize(enc, layers, level, 4LL * g.iCodedWidth * g.iCodedHeight);
  // Types 1 and 2 scale the complexity to 25 frames a second: 1000 at 12.5 frames a second counts
  // as 500. Halving the old sum each time makes the newest picture weigh about half.
  s.dShortCplxSum = s.dShortCplxSum * 0.5 + (s.eRcType != 0 ? c / (25.0 / s.dFrameRate) : c);
  s.dShortCplxCount = s.dShortCplxCount * 0.5 + 1;

  const double q0 = ModelQscale(&s, k, c);
  s.fPreBufferQp = static_cast<float>(QZ264E_QpOfQscale(q0));
  const double qmin = QZ264E_Qscale(s.fQpMin);
  const double qmax = QZ264E_Qscale(s.fQpMax + kQpLimitSpan);
  double q = q0;
  // With zero complexity a predictor returns only its offset, so the corrections are skipped.
  if (c >= 1) q = s.eRcType == 1 ? CorrectType1(s, k, c, q0) : CorrectBuffer(s, k, c, q0);
  q = Clip(q, qmin, qmax);
  s.adLastQscale[k] = q;
  if (s.llFrameNum == 0) s.adLastQscale[RC_KIND_P] = q * kIpRatio;
  s.dPlannedFrameBits = s.bSingleFrameBuffer ? s.dBitsPerFrame : QZ264E_RcPredict(s.pPred[k], c, q);

  // The row QP may exceed fQpMax by up to 18 so the buffer control keeps room to act; the returned
  // QP and the macroblock QPs are still held to fQpMax.
  const float qpf = static_cast<float>(Clip(QZ264E_QpOfQscale(q), s.fQpMin, s.fQpMax + kQpLimitSpan));
  s.fQpSum = 0;
  const int32_t frameQp = static_cast<int32_t>(qpf + 0.5f);
  const int32_t frameQpMax = static_cast<int32_t>(s.fQpMax) + kQpLimitSpan;
  s.iFrameQp = frameQp < 0 ? 0 : (frameQp > frameQpMax ? frameQpMax : frameQp);
  s.fRowQp = qpf;
  s.dAvgQpSum = s.dAvgQpSum * 0.95 + (k == RC_KIND_I ? qpf + kIpQpOffset : qpf);
  s.dAvgQpWeight = s.dAvgQpWeight * 0.95 + 1;
  s.iLastKind = k;
  s.bFirstAfterReset = 0;
  const int32_t result = static_cast<int32_t>(Clip(qpf + 0.5, s.fQpMin, s.fQpMax));

  // The copy shares the row arrays by pointer, and each thread writes its own rows there, while
  // the row predictors are separate per copy. PlanSlices must follow, or the copy would overwrite
  // the slice plans.
  for (int32_t t = 1; t < enc->iThreadNum; ++t) enc->apThread[t]->stRc = s;
  PlanSlices(enc);
  return result;
}

// Call it after QZ264E_RcFrameStart, which clears bForcedQp. Setting fRowQp as well makes the
// frame's average QP come out as the forced one.
void QZ264E_RcForceQp(QZ264ENCODER* enc, int32_t qp) {
  for (int32_t t = 0; t < enc->iThreadNum; ++t) {
    QZ264E_RcState& s = enc->apThread[t]->stRc;
    s.bForcedQp = 1;
    s.iFrameQp = qp;
    s.fRowQp = static_cast<float>(qp);
  }
}

void QZ264E_RcFrameEnd(QZ264ENCODER* enc, int64_t frameBits) {
  QZ264E_RcState& s = enc->stRc;
  if (s.iSkipMode == 1) return;
  const double bits = static_cast<double>(frameBits);
  // The divisor is the macroblock count of the whole picture, so fQpSum must by now hold the sum
  // over all its macroblocks.
  const float a = s.fQpSum / static_cast<float>(s.iMbCount > 0 ? s.iMbCount : 1);
  s.fQpSum = a;
  // Bits times qscale is a measure of content that hardly depends on the QP used, which is what
  // the model and the predictors learn from.
  const double x = bits * QZ264E_Qscale(a);
  // A frame priced before any model term existed teaches the model nothing.
  if (s.dLastModelTerm > 0) s.dCplxToBits = (s.dCplxToBits + x / s.dLastModelTerm) * s.dDecay;
  s.dPeakWantedBits = (s.dPeakWantedBits + s.dPeakBitRate / s.dFrameRate) * s.dDecay;
  const int32_t ib = static_cast<int32_t>(frameBits > INT32_MAX ? INT32_MAX : frameBits);
  if (s.eRcType != 0) {
    // Type 0 already added its plan at the frame start, so only the other types add the average
    // here.
    s.dWantedBits = (s.dWantedBits + s.dBitRate / s.dFrameRate) * s.dDecay;
    const int64_t n = s.llFrameNum;
    s.aiWindowRing[n % RC_WINDOW_RING] = ib;
    s.iWindowBits += ib;
    // Once the window is full, the picture that leaves it is subtracted; until then j is negative.
    // The slot is still intact only while iWindowLen is smaller than RC_WINDOW_RING.
    const int64_t j = (n - s.iWindowLen) % RC_WINDOW_RING;
    if (j >= 0) s.iWindowBits -= s.aiWindowRing[j];
  } else {
    const int64_t m = s.llWindowFrameNum;
    s.aiWindowRing[m % RC_WINDOW_RING] = ib;
    s.iWindowBits += ib;
    const int64_t j = (m - s.iWindowLen) % RC_WINDOW_RING;
    if (j >= 0) {
      s.iWindowBits -= s.aiWindowRing[j];
    } else {
      // The starting credit of one second drains while the window fills.
      s.iWindowBits = static_cast<int32_t>(s.iWindowBits - s.dBitsPerFrame);
    }
    s.llWindowFrameNum = m + 1;
  }
  const double c = s.iComplexity;
  QZ264E_RcPredictor* p = s.pPred != nullptr ? &s.pPred[s.iFrameKind] : nullptr;
  if (p != nullptr) {
    if (s.eRcType != 0 && c >= s.iMbCount && c >= kMinCplx) {
      UpdatePredictor(p, c, x, x / c);
    } else if (s.eRcType == 0 && c >= kMinCplx) {
      // The mean offset is taken out before dividing: x = 500 with a mean offset of 100 and c =
      // 1000 gives 0.4. The floor keeps the coefficient positive when the offset exceeds x.
      UpdatePredictor(p, c, x, Max((x - p->dOffset / p->dCount) / c, p->dCoeffMin));
    }
  }
  // A picture coded at a very low QP leaves the buffer level unchanged.
  const bool moves = s.eRcType != 0 ? a > 20.0f : a > s.fQpMin;
  if (moves) {
    // The level is floored at zero before the income is added: 2500000 less a picture of 100000
    // plus 40000 gives 2440000.
    int64_t fill = s.llBufferFill - frameBits;
    if (fill < 0) fill = 0;
    fill += static_cast<int64_t>(s.dBitsPerFrame);
    const int64_t size = static_cast<int64_t>(s.dBufferSize);
    s.llBufferFill = fill < size ? fill : size;
  }
  // Swapping the structs exchanges the pointers, so this picture's rows and their kind become the
  // reference for GetPredSliceBits without copying.
  const QZ264E_RcRows t = s.stCur;
  s.stCur = s.stPrev;
  s.stPrev = t;
}

int32_t QZ264E_RcMBStart(QZ264ENCODER* enc, int32_t* qpOut, int32_t refFlag, float qpOffset) {
  const QZ264E_RcState& s = enc->stRc;
  if (s.bForcedQp) {
    *qpOut = s.iFrameQp;
    return s.iFrameQp;
  }
  const float v = s.fRowQp;
  float o = qpOffset;
  // Above the maximum the offset fades out: 9 QP over it counts half, 18 over it not at all.
  if (v > s.fQpMax) o = o * (s.fQpMax + kQpLimitSpan - v) / kQpLimitSpan;
  // A refFlag of 1 cancels the rounding: 30.6 with no offset becomes 30 instead of 31.
  const float x = v + o + 0.5f - (refFlag == 1 ? 0.5f : 0.0f);
  *qpOut = static_cast<int32_t>(x);
  const float clipped = x < s.fQpMin ? s.fQpMin : (x > s.fQpMax ? s.fQpMax : x);
  int32_t qp = static_cast<int32_t>(clipped);
  // Limits outside the standard's range never reach the coder.
  qp = qp < 0 ? 0 : (qp > QP_MAX ? QP_MAX : qp);
  return qp;
}

void QZ264E_RcMBEnd(QZ264ENCODER* enc, int64_t mbBits, int32_t mbX, int32_t mbY) {
  QZ264E_RcState& s = enc->stRc;
  if (s.iSkipMode == 1 || mbY < 0 || mbY >= s.iMbRows) return;
  QZ264E_RcRows& cur = s.stCur;
  cur.piBits[mbY] += static_cast<int32_t>(mbBits);
  // Adds the fractional row QP, not the macroblock's final QP, so offsets and clipping do not
  // enter the frame average.
  s.fQpSum += s.fRowQp;
  if (mbX != enc->stGeom.iMbWidth - 1 || s.eRcType == 1 || s.bForcedQp) return;
  cur.pfQp[mbY] = s.fRowQp;
  if (s.eRcType == 0) {
    // The remaining plan is spread evenly over the rows left, this one included. With 90000 bits
    // and 9 rows, a row under 8000 bits lowers the QP by 0.7 and one over 11000 raises it by 0.7,
    // within -2.5 and +4 of the frame QP.
    const int32_t n = enc->iEndRow - mbY;
    const int32_t b = n != 0 ? s.iSlicePlannedBits / n : 0;
    const float lo = static_cast<float>(s.iFrameQp) - 2.5f;
    const float hi = static_cast<float>(s.iFrameQp) + 4.0f;
    if (0.8 * b > cur.piBits[mbY]) s.fRowQp = static_cast<float>(Clip(s.fRowQp - 0.7f, lo, hi));
    if (1.1 * b < cur.piBits[mbY]) s.fRowQp = static_cast<float>(Clip(s.fRowQp + 0.7f, lo, hi));
    // Actual bits are subtracted, so an expensive row tightens the share of the rows below it.
    s.iSlicePlannedBits -= cur.piBits[mbY];
    return;
  }
  RowControl(enc, mbY);
}

// Real bits for the slice's finished rows plus a prediction for the rest at trialQp. RowControl
// calls it again after each half-QP step.
double GetPredSliceBits(QZ264ENCODER* enc, int32_t mbY, double trialQp) {
  const QZ264E_RcState& s = enc->stRc;
  const QZ264E_RcRows& cur = s.stCur;
  const QZ264E_RcRows& prev = s.stPrev;
  const QZ264E_RcPredictor* pair = s.aRowPred[s.iRowPredKind];
  double sum = 0;
  for (int32_t r = enc->iFirstRow; r <= mbY; ++r) sum += cur.piBits[r];
  const double q = QZ264E_Qscale(trialQp);
  const int32_t end = enc->iEndRow < s.iMbRows ? enc->iEndRow : s.iMbRows;
  for (int32_t i = mbY + 1; i < end; ++i) {
    const double c = cur.piComplexity[i];
    const double p0 = QZ264E_RcPredict(pair[0], c, q);
    if (s.iFrameKind == RC_KIND_I) {
      sum += p0;
    } else if (cur.pfQp[i] > trialQp) {
      sum += p0 + QZ264E_RcPredict(pair[1], c, q);
    } else {
      double t = 0;
      const int32_t pc = prev.piComplexity[i];
      const int32_t cc = cur.piComplexity[i];
      const int64_t diff = static_cast<int64_t>(pc) - cc;
      // The previous picture's row is used only if it is of the same kind and its complexity
      // differs by less than half of this row's: for 1000 now, 700 qualifies and 1600 does not.
      if (pc >= 1 && prev.iKind == s.iFrameKind && (diff < 0 ? -diff : diff) < cc / 2) {
        t = static_cast<double>(prev.piBits[i]) * cc / pc * QZ264E_Qscale(cur.pfQp[i]) / q;
      }
      // Without a usable previous row, the average below reduces to p0.
      if (t == 0) t = p0;
      sum += (p0 + t) / 2;
    }
  }
  return sum;
}

// Runs during the pre-analysis, after the motion flag is set and before QZ264E_RcFrameStart clears
// bFirstAfterReset; both are read here.
void GetQpLimit(QZ264ENCODER* enc) {
  QZ264E_RcState& s = enc->stRc;
  const QZ264E_Params& p = enc->stParam;
  const QZ264E_CtrlParam& c = p.stCtrl;
  if (s.eRcType != 1) return;
  if (p.bExplicitQpLimits) {
    s.fQpMin = static_cast<float>(c.iMinQP);
    s.fQpMax = static_cast<float>(c.iMaxQP);
    return;
  }
  const QZ264E_PreState& pre = enc->stPre;
  const int32_t cplx = pre.iFrameCost;
  if (c.iDesktopShare != 1) {
    s.fQpMin = pre.dIntraRatio > 0.95 ? 22.0f : 26.0f;
    s.fQpMax = pre.dIntraRatio > 0.95 ? 44.0f : 45.0f;
    return;
  }
  const int32_t interior = (s.iMbCols - 2) * (s.iMbRows - 2);
  // Cost per interior macroblock; a picture only two macroblocks wide or high has none and counts
  // as 0.
  const int32_t u = interior > 0 ? cplx / interior : 0;
  // Each nearly still picture lowers the maximum by another 0.5, so ten in a row bring 39 down to
  // 34 and the picture sharpens; the first busier one drops the relief.
  s.fStaticRelief = cplx < 1.5 * s.iMbCount ? s.fStaticRelief + 0.5f : 0.0f;
  int32_t d = 0;
  // Raises the maximum for complex content: u = 201 adds 0, u = 400 adds 3, and the cap of 13
  // limits it to 10.
  if (c.isAdaptQPmax && u >= 201) d = (3 * u / 200 < 13 ? 3 * u / 200 : 13) - 3;
  float lo;
  float hi;
  if (s.bFirstAfterReset) {
    lo = 26.0f;
    hi = static_cast<float>(38 + d);
  } else if (pre.dIntraRatio > 0.8 || u >= 101) {
    lo = 31.0f;
    hi = static_cast<float>(39 + d);
  } else if (!pre.bMotionFlag) {
    lo = 13.0f;
    hi = static_cast<float>(39 + d);
  } else {
    lo = 26.0f;
    hi = 45.0f;
  }
  hi -= s.fStaticRelief;
  s.fQpMin = lo;
  // The relief can grow without bound, so the maximum is stopped at the minimum to keep the range
  // valid.
  s.fQpMax = hi > lo ? hi : lo;
}
