/*
 * Fills the QP-dependent tables of an encoder object from the small constant tables below.
 * QZ264E_InitQuantizer allocates the arrays first, tests the memory manager once, then runs
 * Build4x4, Build8x8 and BuildMvCost, which write through those pointers and so must not run
 * earlier. The forward tables hold a multiplier and a rounding bias per category, QP and
 * coefficient, while the dequantisation scales are kept for qp % 6 only. Class4 and Class8 turn a
 * coefficient position into its column in the constant tables.
 */
#include "codecs/h264_encoder/ratecontrol/qz264e_quantizer.h"

#include "codecs/h264_encoder/interface/qz264e_context.h"

namespace qz264e {

const uint16_t QUANT_4_SCALEING_TABLE[6][3] = {
    {13107, 8066, 5243}, {11916, 7490, 4660}, {10082, 6554, 4194},
    {9362, 5825, 3647},  {8192, 5243, 3355},  {7282, 4559, 2893},
};
const uint8_t DEQUANT_4_SCALEING_TABLE[6][3] = {
    {10, 13, 16}, {11, 14, 18}, {13, 16, 20}, {14, 18, 23}, {16, 20, 25}, {18, 23, 29},
};
const uint16_t QUANT_8_SCALEING_TABLE[6][6] = {
    {13107, 11428, 20972, 12222, 16777, 15481}, {11916, 10826, 19174, 11058, 14980, 14290},
    {10082, 8943, 15978, 9675, 12710, 11985},   {9362, 8228, 14913, 8931, 11984, 11259},
    {8192, 7346, 13159, 7740, 10486, 9777},     {7282, 6428, 11570, 6830, 9118, 8640},
};
const uint8_t DEQUANT_8_SCALEING_TABLE[6][6] = {
    {20, 18, 32, 19, 25, 24}, {22, 19, 35, 21, 28, 26}, {26, 23, 42, 24, 33, 31},
    {28, 25, 45, 26, 35, 33}, {32, 28, 51, 30, 40, 38}, {36, 32, 58, 34, 46, 43},
};
// Not a scan order: it gives the column of the 8x8 scaling tables by row % 4 and column % 4. Row
// 1, column 2 reads entry 6, which is 5.
const uint8_t QUANT_4_SCAN_TABLE[16] = {0, 3, 4, 3, 3, 1, 5, 1, 4, 5, 2, 5, 3, 1, 5, 1};
// In 64ths of a quantiser step, alternating intra and inter: 21 / 64 is about 0.33, 11 / 64 about
// 0.17. The 8x8 lists use the first two entries.
const int32_t iDeadzone[6] = {21, 11, 21, 11, 21, 11};

// Doubles every six QP from QP 12 on: 1 at 12, 4 at 24, 16 at 36. A change here must be followed
// in the index and zero-cost tables below, and in MV_COST_TABLES if the number of distinct lambdas
// changes.
const int32_t QP_LAMBDA_TABLE[QP_COUNT] = {
    1, 1, 1, 1, 1, 1, 1, 1, 1,  1,  1,  1,  1,  1,  1,  1,  2,  2,  2,  2,  3,  3,  3,  4,  4,  4,
    5, 6, 6, 7, 8, 9, 10, 11, 13, 14, 16, 18, 20, 23, 25, 29, 32, 36, 40, 45, 51, 57, 64, 72, 81, 91,
};

// The rank of each QP's lambda among the distinct lambdas, and the cost of a
// zero vector difference, trunc(0.718 * lambda + 0.5); a test derives both
// from the lambda table.
const uint8_t QP_LAMBDA_TABLE_INDEX[QP_COUNT] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0,  0,  0,  0,  0,  0,  0,  0,  1,  1,  1,  1,  2,  2,  2,  3,  3,  3,
    4, 5, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28,
};
const int16_t QP_LAMBDA_FLOAT_TABLE[QP_COUNT] = {
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  2,  2,  2,  3,  3,  3,
    4, 4, 4, 5, 6, 6, 7, 8, 9, 10, 11, 13, 14, 17, 18, 21, 23, 26, 29, 32, 37, 41, 46, 52, 58, 65,
};

const uint8_t CHROMA_QP_TABLE[QP_COUNT] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25,
    26, 27, 28, 29, 29, 30, 31, 32, 32, 33, 34, 34, 35, 35, 36, 36, 37, 37, 37, 38, 38, 38, 39, 39, 39, 39,
};

namespace {

// Counts the odd coordinates of raster position k: k = 6 is row 1, column 2, so class 1.
int32_t Class4(int32_t k) { return ((k >> 2) & 1) + (k & 1); }
int32_t Class8(int32_t k) { return QUANT_4_SCAN_TABLE[((k >> 3) & 3) * 4 + (k & 3)]; }

// The result times mf comes to about deadzone * 1024, on a scale where one step is 65536. For
// intra with mf 1638 (QP 24), a is (21504 + 819) / 1638 = 13, below b = 20. The cap b keeps the
// product within half a step.
uint16_t Bias(int32_t deadzone, int32_t mf) {
  if (mf == 0) return 0;
  const int32_t a = (deadzone * 1024 + mf / 2) / mf;
  const int32_t b = 32768 / mf;
  return static_cast<uint16_t>(a < b ? a : b);
}

void Build4x4(QZ264E_QuantTables* t) {
  for (int32_t list = 0; list < QUANT4_CATEGORIES; ++list) {
    for (int32_t q = 0; q < QP_COUNT; ++q) {
      const int32_t e = q / 6;
      const int32_t m = q % 6;
      for (int32_t k = 0; k < 16; ++k) {
        // The flat scaling matrix (16 everywhere) leaves the base value.
        const int32_t b = (QUANT_4_SCALEING_TABLE[m][Class4(k)] * 16 + 8) / 16;
        int32_t mf;
        // The multiplier halves every six QP: a base of 13107 gives 26214 at QP 0, 13107 at QP 6
        // and 6554 at QP 12. Exponents 0 and 1 need their own branches because 1 << (e - 2) would
        // shift by a negative count.
        if (e == 0) {
          mf = b << 1;
        } else if (e == 1) {
          mf = b;
        } else {
          mf = (b + (1 << (e - 2))) >> (e - 1);
        }
        t->pMf4[list][q][k] = static_cast<uint16_t>(mf);
        t->pBias4[list][q][k] = Bias(iDeadzone[list], mf);
      }
    }
    for (int32_t m = 0; m < 6; ++m) {
      for (int32_t k = 0; k < 16; ++k) t->pDequant4[list][m][k] = DEQUANT_4_SCALEING_TABLE[m][Class4(k)] * 16;
    }
  }
}

void Build8x8(QZ264E_QuantTables* t) {
  for (int32_t list = 0; list < QUANT8_CATEGORIES; ++list) {
    for (int32_t q = 0; q < QP_COUNT; ++q) {
      const int32_t e = q / 6;
      const int32_t m = q % 6;
      for (int32_t k = 0; k < 64; ++k) {
        const int32_t b = QUANT_8_SCALEING_TABLE[m][Class8(k)];
        // QP 0 takes the base undoubled, so these multipliers carry one bit less than the 4x4
        // ones. The q < 6 case keeps the rounding term from shifting by -1.
        const int32_t mf = q < 6 ? b : (b + (1 << (e - 1))) >> e;
        t->pMf8[list][q][k] = static_cast<uint16_t>(mf);
        t->pBias8[list][q][k] = Bias(iDeadzone[list], mf);
      }
    }
    for (int32_t m = 0; m < 6; ++m) {
      for (int32_t k = 0; k < 64; ++k) t->pDequant8[list][m][k] = DEQUANT_8_SCALEING_TABLE[m][Class8(k)] * 16;
    }
  }
}

void BuildMvCost(QZ264ENCODER* enc) {
  QZ264E_QuantTables* t = &enc->stQuant;
  for (int32_t q = 0; q < QP_COUNT; ++q) {
    // The centre lies MV_COST_RANGE entries into the table so that negative differences can index
    // backwards from it. QPs of equal lambda, such as 0 to 15, share a table and fill it again
    // from the same inputs.
    uint16_t* centre = t->pMvCost + QP_LAMBDA_TABLE_INDEX[q] * MV_COST_TABLE_SIZE + MV_COST_RANGE;
    const int32_t lambda = QP_LAMBDA_TABLE[q];
    centre[0] = static_cast<uint16_t>(QP_LAMBDA_FLOAT_TABLE[q]);
    enc->stKernel.log2_cost_table(centre, lambda, static_cast<float>(lambda) * 1.718f + 0.5f);
    t->apMvCost[q] = centre;
  }
}

}  // namespace

}  // namespace qz264e

using namespace qz264e;

void QZ264E_InitQuantizer(QZ264ENCODER* enc) {
  QZ264E_QuantTables* t = &enc->stQuant;
  QZ264E_MM* mm = &enc->stMM;
  t->iScalingPreset = 0;
  t->pMf4 = static_cast<uint16_t(*)[QP_COUNT][16]>(
      QZ264E_MmMalloc(mm, sizeof(uint16_t) * QUANT4_CATEGORIES * QP_COUNT * 16, 32));
  t->pBias4 = static_cast<uint16_t(*)[QP_COUNT][16]>(
      QZ264E_MmMalloc(mm, sizeof(uint16_t) * QUANT4_CATEGORIES * QP_COUNT * 16, 32));
  t->pDequant4 = static_cast<int32_t(*)[6][16]>(QZ264E_MmMalloc(mm, sizeof(int32_t) * QUANT4_CATEGORIES * 6 * 16, 32));
  t->pMf8 = static_cast<uint16_t(*)[QP_COUNT][64]>(
      QZ264E_MmMalloc(mm, sizeof(uint16_t) * QUANT8_CATEGORIES * QP_COUNT * 64, 32));
  t->pBias8 = static_cast<uint16_t(*)[QP_COUNT][64]>(
      QZ264E_MmMalloc(mm, sizeof(uint16_t) * QUANT8_CATEGORIES * QP_COUNT * 64, 32));
  t->pDequant8 = static_cast<int32_t(*)[6][64]>(QZ264E_MmMalloc(mm, sizeof(int32_t) * QUANT8_CATEGORIES * 6 * 64, 32));
  t->pMvCost = static_cast<uint16_t*>(QZ264E_MmMalloc(mm, sizeof(uint16_t) * MV_COST_TABLES * MV_COST_TABLE_SIZE, 16));
  // One test covers all the allocations above, since the builders do not check their pointers.
  if (mm->bSuccess == 0) return;
  Build4x4(t);
  Build8x8(t);
  BuildMvCost(enc);
}
