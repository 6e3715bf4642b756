// The CTU syntax of H.265 (7.3.8) written through the CABAC engine: SAO, the
// coding quadtree, coding units with their prediction units, the transform
// tree, the QP delta and the residual coefficients, and the end of the CTU
// with the slice or substream flush. The same routines price candidates in
// estimation mode (binding without a byte output); the residual coder then
// uses the cost kernels, which give the same cost and leave the contexts as
// the bin-by-bin path does.
//
// Tools never coded: transform skip, transquant bypass, sign hiding,
// asymmetric partitions, explicit RDPCM, cross-component prediction, chroma
// QP offsets, the colour transform; the parameter sets switch them off.
#ifndef CODECS_SCREEN_ENCODER_H265ENCODER_ENTROPY_H
#define CODECS_SCREEN_ENCODER_H265ENCODER_ENTROPY_H

#include <cstdint>

#include "codecs/screen_encoder/h265encoder/enc_types.h"

namespace qze {

// [pattern of the coded right/lower groups, 4 = a 4x4 TU][raster position in
// the group]: the significance-context increments.
extern const uint8_t g_tableCntCabac[5][16];
// Last-position prefix per coordinate value (0..31) and its group start.
extern const uint8_t g_lastCoeffGroupIdx[32];
extern const uint8_t g_lastCoeffMinInGroup[10];

// Binds the row's coding engine and byte output, codes the CTU's SAO syntax
// (when the slice has SAO) and its CUs, and ends the CTU.
void EntropyCodeCtu(CtuEncodeContext* ctu);
void CabacCtuByCu(CtuEncodeContext* ctu);

// SAO.
void GetInputOfCabacSao(CtuEncodeContext* ctu);
void GetSaoOffsetInfo(CtuEncodeContext* ctu, int32_t comp);
void GetSaoOffsetEo(CtuEncodeContext* ctu, int32_t comp);
void GetSaoOffsetBo(CtuEncodeContext* ctu, int32_t comp);
void CabacSAOMerge(CtuEncodeContext* ctu, uint32_t flag);

// Coding quadtree and CU.
void CodeSplitFlags(CtuEncodeContext* ctu, const CuContext* cu);
// Context increment of split_cu_flag / cu_skip_flag from the left and above
// 4x4 units of the CU.
uint32_t SplitFlagCtxInc(const CtuEncodeContext* ctu, const CuContext* cu, int32_t depth);
uint32_t SkipFlagCtxInc(const CtuEncodeContext* ctu, const CuContext* cu);
void CabacPredModeFlag(CtuEncodeContext* ctu, uint32_t flag);
void CabacPartMode(CtuEncodeContext* ctu, const CuContext* cu, uint32_t partMode, bool isIntra);
void CabacMergeIdx(CtuEncodeContext* ctu, uint32_t mergeIdx);
void GetPUWise(CtuEncodeContext* ctu, const CuContext* cu);
void CabacMvdInfo(CtuEncodeContext* ctu, const CuContext* cu, uint32_t interDir, int32_t pu);
void GetMvd(CtuEncodeContext* ctu, const CuContext* cu, int32_t pu, int32_t list);
// Luma intra modes: all PUs of the CU (wholeCu), or PU pu alone.
void GetIntraDirModeLuma(CtuEncodeContext* ctu, CuContext* cu, int32_t pu, bool wholeCu);
void GetIntraDirModeChroma(CtuEncodeContext* ctu, const CuContext* cu);

// Transform tree and residual.
void GetCoeffInfo(CtuEncodeContext* ctu, CuContext* cu);
int32_t GetQuadtreeTULog2MinSizeInCU(const CtuEncodeContext* ctu, const CuContext* cu);
// Codes split_transform_flag of a TU where it is present; answers whether it
// was coded. A value the syntax implies otherwise is logged.
bool GetTransformInfoAssert(CtuEncodeContext* ctu, const CuContext* cu, int32_t tuDepth,
                            uint32_t split);
void CabacSplitTrFlag(CtuEncodeContext* ctu, uint32_t value, int32_t ctxIdx);
void GetCodeDQPInfo(CtuEncodeContext* ctu, const CuContext* cu, int32_t zpos);
// One transform block of one component (0 Y, 1 Cb, 2 Cr); tu is the TU's
// index in the CU (0 for an unsplit CU) for the mode-dependent scan.
void CabacQuantedCoeffs(CtuEncodeContext* ctu, const CuContext* cu, const int16_t* coeff,
                        int32_t tu, int32_t size, int32_t comp);
// The effective intra mode of a component, or -1 when not intra.
int32_t GetDirMode(const CuContext* cu, int32_t tu, int32_t comp);

// Binarisations shared with the palette syntax.
void XWriteUnaryMaxSymbol(CtuEncodeContext* ctu, uint32_t value, uint8_t* ctx, int32_t offsetFirst,
                          int32_t offsetOthers, uint32_t maxSymbol);
void XWriteCoefRemainExGolomb(CtuEncodeContext* ctu, uint32_t value, uint32_t rice);

// The CU's TU coefficient block (component, TU index) inside its buffer.
const int16_t* CuCoeff(const CuContext* cu, int32_t comp, int32_t tu);
int16_t* CuCoeffMutable(CuContext* cu, int32_t comp, int32_t tu);

}  // namespace qze

#endif  // CODECS_SCREEN_ENCODER_H265ENCODER_ENTROPY_H
