/*
 * Fills a set of global tables indexed by row and QP, then answers lookups by mapping a frame type
 * to its row and limiting the QP. InitLambdaTable must run before InitFastSkipThTable, which reads
 * the square roots the first one stores. The lookups never build anything themselves, so before
 * initialisation they return zeros.
 */
#include "codecs/screen_encoder/h265encoder/lambda.h"

#include <cmath>

namespace qze {

double g_lambdaQpScale[52];
double g_lambdaTable[kLambdaRows][52];
uint64_t g_integerLambdaTable[kLambdaRows][52];
uint32_t g_sqrtLambdaTable[kLambdaRows][52];
uint32_t g_sqrt2LambdaTable[kLambdaRows][52];
uint32_t g_fastSkipThTable[16][52];

namespace {

// Rows 1 and 2 share a weight and differ only in the QP scaling of kRowClipped.
constexpr double kRowWeight[kLambdaRows] = {0.4845, 0.442, 0.442, 0.4, 0.3};
// Rows 2..4 are scaled by clip3(2, 4, (QP - 12) / 6).
constexpr bool kRowClipped[kLambdaRows] = {false, false, true, true, true};
// Row by frame type 0..9 (type 0 is not a frame type and reads row 1).
constexpr int32_t kRowOfFrameType[10] = {1, 1, 4, 0, 2, 0, 0, 3, 1, 0};

constexpr double kSkipMultiplier[4] = {1.5, 90.0, 2.0, 160.0};
// Depth factors 1.6 and 1.3 are single-precision constants widened to double.
const double kDepthFactor[4] = {static_cast<double>(1.6f), 1.0, 1.0, static_cast<double>(1.3f)};

inline uint32_t ClampQp(uint32_t qp) { return qp > 51 ? 51 : qp; }

}  // namespace

int32_t LambdaRowOfFrameType(int32_t frameType) {
  if (frameType < 1 || frameType > 9) return 1;
  return kRowOfFrameType[frameType];
}

void InitLambdaTable() {
  for (int32_t qp = 0; qp < 52; ++qp) {
    // 2^((QP - 12) / 3) to six decimal places.
    g_lambdaQpScale[qp] = std::round(std::pow(2.0, (qp - 12) / 3.0) * 1e6) / 1e6;
  }
  for (int32_t r = 0; r < kLambdaRows; ++r) {
    for (int32_t qp = 0; qp < 52; ++qp) {
      double lambda = g_lambdaQpScale[qp] * kRowWeight[r];
      if (kRowClipped[r]) {
        // The factor stays 2 up to QP 24, grows linearly, and stays 4 from QP 36. Row 4 at QP 30:
        // t = 3, scale 2^6 = 64, so lambda = 3 * 64 * 0.3 = 57.6.
        const double t = static_cast<double>(qp - 12) / 6.0;
        const double c = t >= 4.0 ? 4.0 : (t <= 2.0 ? 2.0 : t);
        lambda = c * lambda;
      }
      g_lambdaTable[r][qp] = lambda;
      g_integerLambdaTable[r][qp] = static_cast<uint64_t>(std::floor(lambda * 65536.0));
      const double s = std::sqrt(lambda);
      g_sqrtLambdaTable[r][qp] = static_cast<uint32_t>(std::floor(s * 65536.0));
      // s is already a square root, so rooting it again gives the fourth root of lambda.
      g_sqrt2LambdaTable[r][qp] = static_cast<uint32_t>(std::floor(std::sqrt(s) * 65536.0));
    }
  }
}

void InitFastSkipThTable() {
  for (int32_t kind = 0; kind < 4; ++kind) {
    for (int32_t depth = 0; depth < 4; ++depth) {
      for (int32_t qp = 0; qp < 52; ++qp) {
        // Row 1 is used whatever the frame type, so thresholds depend only on kind, depth and QP.
        const double s = static_cast<double>(g_sqrtLambdaTable[1][qp]);
        double v = kind == 2 ? s + s : s * kSkipMultiplier[kind];
        if (depth == 0 || depth == 3) v = v * kDepthFactor[depth];
        const uint64_t whole = static_cast<uint64_t>(v);
        // Drops the 16 fraction bits. At QP 24 the root is about 2.659: kind 0 at depth 1 gives
        // 3.98, stored as 3, and depth 0 gives 6.38, stored as 6.
        g_fastSkipThTable[4 * kind + depth][qp] = static_cast<uint32_t>(whole) >> 16;
      }
    }
  }
}

uint64_t GetIntegerLambda(int32_t frameType, uint32_t qp) {
  return g_integerLambdaTable[LambdaRowOfFrameType(frameType)][ClampQp(qp)];
}

double GetFloatLambda(int32_t frameType, uint32_t qp) {
  return g_lambdaTable[LambdaRowOfFrameType(frameType)][ClampQp(qp)];
}

uint32_t GetSqrtLambda(int32_t frameType, uint32_t qp) {
  return g_sqrtLambdaTable[LambdaRowOfFrameType(frameType)][ClampQp(qp)];
}

uint32_t GetSqrt2Lambda(int32_t frameType, uint32_t qp) {
  return g_sqrt2LambdaTable[LambdaRowOfFrameType(frameType)][ClampQp(qp)];
}

// Unlike the lambda getters, neither qp nor depth is limited here: qp must be at most 51 and depth
// at most 3, since depth 4 would land in the next kind's rows. acTh is always written.
uint32_t GetSkipYTh(uint32_t qp, uint32_t depth, uint32_t* acTh, float scale) {
  *acTh = static_cast<uint32_t>(static_cast<float>(g_fastSkipThTable[4 + depth][qp]) * scale);
  return static_cast<uint32_t>(static_cast<float>(g_fastSkipThTable[depth][qp]) * scale);
}

uint32_t GetSkipUVTh(uint32_t qp, uint32_t depth, uint32_t* acTh, float scale) {
  *acTh = static_cast<uint32_t>(static_cast<float>(g_fastSkipThTable[12 + depth][qp]) * scale);
  return static_cast<uint32_t>(static_cast<float>(g_fastSkipThTable[8 + depth][qp]) * scale);
}

}  // namespace qze
