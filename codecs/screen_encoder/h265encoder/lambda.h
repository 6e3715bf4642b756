// The Lagrange multipliers of the coding decisions, by frame type and QP, in
// four forms (double, 16.16 fixed point, its square root and fourth root in
// 16.16), and the fast-skip thresholds derived from them. Process-wide,
// built once by InitTable (table.h); read-only afterwards.
#ifndef CODECS_SCREEN_ENCODER_H265ENCODER_LAMBDA_H
#define CODECS_SCREEN_ENCODER_H265ENCODER_LAMBDA_H

#include <cstdint>

namespace qze {

constexpr int32_t kLambdaRows = 5;

void InitLambdaTable();
void InitFastSkipThTable();

// The frame type picks the row (values outside 1..9 give row 1); the QP is
// clamped to 51 as an unsigned value (a negative QP reads QP 51).
uint64_t GetIntegerLambda(int32_t frameType, uint32_t qp);
double GetFloatLambda(int32_t frameType, uint32_t qp);
uint32_t GetSqrtLambda(int32_t frameType, uint32_t qp);
uint32_t GetSqrt2Lambda(int32_t frameType, uint32_t qp);
int32_t LambdaRowOfFrameType(int32_t frameType);

// Fast-skip thresholds (kinds 0 luma DC, 1 luma AC, 2 chroma DC, 3 chroma
// AC, by CU depth), scaled in single precision and truncated: the DC value
// is returned, the AC value stored in acTh.
uint32_t GetSkipYTh(uint32_t qp, uint32_t depth, uint32_t* acTh, float scale);
uint32_t GetSkipUVTh(uint32_t qp, uint32_t depth, uint32_t* acTh, float scale);

extern double g_lambdaQpScale[52];
extern double g_lambdaTable[kLambdaRows][52];
extern uint64_t g_integerLambdaTable[kLambdaRows][52];
extern uint32_t g_sqrtLambdaTable[kLambdaRows][52];
extern uint32_t g_sqrt2LambdaTable[kLambdaRows][52];
extern uint32_t g_fastSkipThTable[16][52];  // [4 * kind + depth][qp]

}  // namespace qze

#endif  // CODECS_SCREEN_ENCODER_H265ENCODER_LAMBDA_H
