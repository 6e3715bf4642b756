// Lookup tables of positions, scans and bit counts. The fixed ones are
// process-wide and built once, before the first encoder runs (InitTable,
// thread-safe and idempotent); the neighbour tables that depend on the
// picture width in CTUs live in the frame context and are rebuilt whenever
// control parameters are applied (InitTableUseRes).
//
// Positions inside a CTU are 4x4 units: raster index 16·y + x, or the z-scan
// index of H.265 6.5.2. A neighbour outside the CTU is numbered picture-wide:
// its z-scan index in its own CTU plus 256 times the CTU offset (-1 left,
// +1 right, -W above, +W below, W the picture width in CTUs), so that a
// CTU's map pointer plus the entry addresses the neighbour's map entry.
#ifndef CODECS_SCREEN_ENCODER_H265ENCODER_TABLE_H
#define CODECS_SCREEN_ENCODER_H265ENCODER_TABLE_H

#include <cstdint>

namespace qze {

extern uint8_t g_zscanToRaster[257];
extern uint8_t g_rasterToZscan[257];
extern uint8_t g_rasterToPelX[256];
extern uint8_t g_rasterToPelY[256];
// [z]: above-left, above, above-right, right, below-right, below, below-left,
// left; inside the CTU the z-index, in the CTU column to the left
// (1 << 16) | (row + 1), in the CTU row above (2 << 16) | column, right of or
// below the CTU -1.
extern int32_t g_neighborPosInfo[256][8];
extern uint16_t g_lastScan2x2[12];
extern uint16_t g_lastScan4x4[48];
extern uint16_t g_lastScan8x8[192];
extern uint16_t g_lastScan16x16[256];
extern uint16_t g_lastScan32x32[1024];
extern uint16_t g_lastScanCG8x8[64];
// [scanIdx 0 diagonal, 1 horizontal, 2 vertical][log2 size - 2]
extern const uint16_t* g_lastScan[3][4];
extern const uint16_t* g_lastScanCG[3][4];
extern uint32_t g_fastGolombBitsTable[1024];
extern uint8_t g_msbP1Idx[256];
extern uint8_t g_splitCntZscan[256];
extern uint8_t g_qpPer[52];
extern uint8_t g_qpRem[52];
extern uint32_t g_quantCoeffForNormal[6][1024];
extern uint32_t g_invQuantCoeffForNormal[6][1024];
extern uint16_t g_palHorScanOrder8x8[64];
extern uint16_t g_palHorScanOrder16x16[256];
extern uint16_t g_palHorScanOrder32x32[1024];
extern uint16_t g_escapeNumBins[255];
extern int32_t g_errLimit[52];

extern const int8_t g_convertToBit[66];
extern const uint16_t g_depthToZsize[5];
extern const int16_t g_quantScales[6];
extern const uint32_t g_invQuantScales[6];

// Builds every fixed table (and the lambda tables) once per process.
void InitTable();

// Width-dependent neighbour tables: 9728 entries per frame context.
constexpr int32_t kNbLeft = 0;
constexpr int32_t kNbAbove = 256;
constexpr int32_t kNbAboveLeft = 512;
constexpr int32_t kNbAboveRight = 768;
constexpr int32_t kNbBelowLeft = 2560;
constexpr int32_t kNbAboveEnd = 4352;
constexpr int32_t kNbLeftEnd = 6144;
constexpr int32_t kNbBelowRight = 7936;
constexpr int32_t kNbTableSize = 9728;
// Block-shape slots of the per-block families: 0 64x64, 1 32x32, 2 16x16,
// 3 8x8, 4 8 wide x 4 high, 5 4 wide x 8 high, 6 4x4.
void InitTableUseRes(int16_t* table, int32_t widthInCtus);

// Number of bins of the k-th order Exp-Golomb code of v.
uint32_t GetEpExGolombNumBins(uint32_t v, uint32_t k);

}  // namespace qze

#endif  // CODECS_SCREEN_ENCODER_H265ENCODER_TABLE_H
