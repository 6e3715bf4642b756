// The context-adaptive binary arithmetic decoder of H.265 slice data: the
// decoding engine (a 32-bit register holding the 9-bit offset, a 16-bit
// look-ahead and a marker bit below it), the context variables with their
// initialisation, and the binarisations the coding-tree, residual, palette
// and SAO syntax use.
//
// The engine never reads a byte at or past `end`: missing bytes are supplied
// as zero bits, so truncated data shows up as out-of-range syntax values,
// which the parsers check. One decoder is used by one thread at a time.
#ifndef CODECS_H265_DECODER_QZ265D_CABAC_H
#define CODECS_H265_DECODER_QZ265D_CABAC_H

#include <cstdint>

constexpr int32_t kQz265dCabacContexts = 183;  // indices in use
constexpr int32_t kQz265dCabacStateBytes = 192;

// Context indices (first index of each syntax element's contexts).
enum {
  kCtxSaoMerge = 0,
  kCtxSaoTypeIdx = 1,
  kCtxSplitCuFlag = 2,
  kCtxCuTransquantBypass = 5,
  kCtxCuSkipFlag = 6,
  kCtxCuQpDeltaAbs = 9,
  kCtxPaletteModeFlag = 11,
  kCtxPredModeFlag = 12,
  kCtxPartMode = 13,
  kCtxPrevIntraLumaPred = 17,
  kCtxIntraChromaPredMode = 18,
  kCtxMergeFlag = 20,
  kCtxMergeIdx = 21,
  kCtxInterPredIdc = 22,
  kCtxRefIdx = 27,
  kCtxAbsMvdGreater0 = 31,
  kCtxAbsMvdGreater1 = 34,
  kCtxMvpFlag = 35,
  kCtxRqtRootCbf = 36,
  kCtxSplitTransform = 37,
  kCtxCbfLuma = 40,
  kCtxCbfChroma = 42,
  kCtxTransformSkip = 46,
  kCtxLastXPrefix = 48,
  kCtxLastYPrefix = 66,
  kCtxCodedSubBlock = 84,
  kCtxSigCoeff = 88,
  kCtxGreater1 = 130,
  kCtxGreater2 = 154,
  kCtxPaletteRunPrefix = 160,
  kCtxCopyAbove = 168,
  kCtxPaletteTranspose = 169
};

struct CabacDecoder {
  uint32_t low;    // offset in bits 25..17, look-ahead below, then a marker bit
  uint32_t range;  // 256..510 between bins
  const uint8_t* start;
  const uint8_t* cur;
  const uint8_t* end;
  int32_t firstQgInSlice;  // the next QP derivation predicts from SliceQpY
  int32_t qpY;             // QpY of the last CU whose QP was derived
  int32_t cuQpDeltaVal;
  int32_t ctDepth;
  int32_t isCuQpDeltaCoded;
  int32_t curIntraPredModeY;
  uint8_t ctxState[kQz265dCabacStateBytes];  // 2 * pStateIdx + valMps
};

// Initial values by initType (0 I, 1 P, 2 B) and context index.
extern const uint8_t kQz265dCabacInitValues[3][kQz265dCabacContexts];

// Starts the engine on the bytes [p, end).
void CabacStart(CabacDecoder* c, const uint8_t* p, const uint8_t* end);
uint32_t CabacDecodeBin(CabacDecoder* c, uint8_t* ctx);
uint32_t CabacDecodeBypass(CabacDecoder* c);
// n bypass bins, the first most significant (n = 1..32).
uint32_t CabacDecodeBypassBits(CabacDecoder* c, int32_t n);
uint32_t CabacDecodeBypass2(CabacDecoder* c);
uint32_t CabacDecodeBypass5(CabacDecoder* c);
uint32_t CabacDecodeBypass8(CabacDecoder* c);
uint32_t CabacDecodeTerminate(CabacDecoder* c);
// First byte after the arithmetic-coded data once a terminating bin of 1
// has been decoded (PCM samples, the next substream).
const uint8_t* CabacBytePosition(const CabacDecoder* c);

uint32_t CabacDecodeTruncUnaryBypass(CabacDecoder* c, uint32_t cMax);
uint32_t CabacDecodeExpGolomb0(CabacDecoder* c);
// abs_mvd_minus2 + 2 with its sign bin: the signed component.
int32_t CabacDecodeExpGolomb1Signed(CabacDecoder* c);
// Truncated binary code of n = cMax + 1 values.
uint32_t CabacDecodeTruncBinary(CabacDecoder* c, uint32_t n);
// coeff_abs_level_remaining with Rice parameter k (values past 32 bits are
// clamped to 0xFFFFFFFF for the callers' range checks).
uint32_t CabacDecodeCoeffRemain(CabacDecoder* c, uint32_t k);

// Context initialisation for a slice (initType from the slice type and
// cabac_init_flag, qp = SliceQpY clipped to 0..51).
void InitCabacContexts(CabacDecoder* c, int32_t initType, int32_t sliceQpY);
int32_t CabacInitType(uint32_t sliceType, uint32_t cabacInitFlag);

#endif  // CODECS_H265_DECODER_QZ265D_CABAC_H
