/*
 * Prices CU, SAO and split-flag choices in bits by running the CABAC syntax coders on an entropy
 * state that is bound without an output buffer. An estimator binds a state, drops the whole bits
 * counted earlier, codes the syntax and reads how far fracBits has grown, noting mode and residual
 * shares in the CU on the way. Coding adapts the contexts of the bound state, so the order of
 * syntax elements matters, and a caller must restore the state before pricing a rival candidate on
 * it. The two closed-form SAO offset estimates only read their state.
 */
#include "codecs/screen_encoder/h265encoder/ebac_rdo.h"

#include <cstdlib>

#include "codecs/screen_encoder/h265encoder/cabac.h"
#include "codecs/screen_encoder/h265encoder/encoder.h"
#include "codecs/screen_encoder/h265encoder/entropy.h"
#include "codecs/screen_encoder/h265encoder/table.h"

namespace qze {

namespace {

inline EntropyBinding* B(CtuEncodeContext* ctu) { return &ctu->binding; }
inline uint8_t* Ctx(CtuEncodeContext* ctu, int32_t idx) { return ctu->binding.ctxModels + idx; }

inline uint32_t Bits(CtuEncodeContext* ctu) { return GetNumberOfBitsRd(ctu->binding.engine); }

bool PaletteSyntaxOn(const CtuEncodeContext* ctu) {
  const SpsRecord& sps = ctu->enc->sps;
  return sps.sps_scc_extension_flag != 0 && sps.palette_mode_enabled_flag != 0;
}

// cu_skip_flag, pred_mode_flag and palette_mode_flag of an intra CU.
void CodeIntraCuHead(CtuEncodeContext* ctu, CuContext* cu, uint32_t skipCtxInc) {
  if (ctu->sliceType != kSliceI) {
    EncodeBin(B(ctu), 0, Ctx(ctu, CTX_SKIP_FLAG + skipCtxInc));
    cu->skipFlagBits = Bits(ctu);
    EncodeBin(B(ctu), 1, Ctx(ctu, CTX_PRED_MODE));
  }
  if (PaletteSyntaxOn(ctu) && cu->width <= 32) EncodeBin(B(ctu), 0, Ctx(ctu, CTX_PALETTE_MODE));
}

void EncodeIntraPredInfoRd(CtuEncodeContext* ctu, CuContext* cu, int32_t part, bool chroma) {
  if (chroma) {
    if (part == 0) GetIntraDirModeChroma(ctu, cu);
    return;
  }
  // Later parts add a luma mode only under NxN, where each quarter has its own; the CU head is
  // priced with part 0.
  if (part > 0) {
    cu->skipFlagBits = 0;
    if (cu->partMode == kPartNxN) {
      if (cu->tuSplit == 0) {
        QZE_LOGE(nullptr, "value check error!\n");
        return;
      }
      GetIntraDirModeLuma(ctu, cu, part, false);
    }
    return;
  }
  cu->skipFlagBits = 0;
  CodeIntraCuHead(ctu, cu, SkipFlagCtxInc(ctu, cu));
  if (cu->depth == 3) CabacPartMode(ctu, cu, cu->partMode, true);
  GetIntraDirModeLuma(ctu, cu, 0, false);
}

// The transform-tree flags of one part: the split and the chroma cbfs once
// (with part 0), then the part's cbf_luma.
void EncodeIntraTransTreeRd(CtuEncodeContext* ctu, CuContext* cu, int32_t part, bool chroma) {
  if (part == 0) {
    if (!chroma) GetTransformInfoAssert(ctu, cu, 0, cu->tuSplit);
    if (chroma) {
      EncodeBin(B(ctu), cu->cbfU[0] & 1u, Ctx(ctu, CTX_QT_CBF + 5));
      EncodeBin(B(ctu), cu->cbfV[0] & 1u, Ctx(ctu, CTX_QT_CBF + 5));
      // An 8-wide CU split into four luma blocks keeps one chroma block per component, so it has
      // no second level of chroma flags. Bit 0 of a cbf byte is the flag at depth 0, bit 1 the
      // flag at depth 1.
      if (cu->tuSplit != 0 && cu->width > 8) {
        for (int32_t q = 0; q < 4; ++q) {
          if ((cu->cbfU[0] & 1u) != 0) EncodeBin(B(ctu), (cu->cbfU[q] >> 1) & 1u, Ctx(ctu, CTX_QT_CBF + 6));
          if ((cu->cbfV[0] & 1u) != 0) EncodeBin(B(ctu), (cu->cbfV[q] >> 1) & 1u, Ctx(ctu, CTX_QT_CBF + 6));
        }
      }
    }
  }
  if (chroma) return;
  if (cu->tuSplit != 0) GetTransformInfoAssert(ctu, cu, 1, 0);
  const int32_t depth = cu->tuSplit;
  EncodeBin(B(ctu), (cu->cbfY[part] >> depth) & 1u, Ctx(ctu, CTX_QT_CBF + (depth == 0 ? 1 : 0)));
}

void EncodeIntraCoeffRd(CtuEncodeContext* ctu, CuContext* cu, int32_t part, int32_t comp) {
  if (comp == 0) {
    const int32_t size = cu->tuSplit ? cu->width / 2 : cu->width;
    CabacQuantedCoeffs(ctu, cu, CuCoeff(cu, 0, part), part, size, 0);
    return;
  }
  // One transform covers the component when the CU is unsplit or its chroma is only 4 wide. It is
  // priced with part 0 and later parts add nothing; its cbf is not tested here because the caller
  // has done so.
  const bool singleChroma = cu->tuSplit == 0 || cu->cwidth == 4;
  if (singleChroma) {
    if (part == 0) CabacQuantedCoeffs(ctu, cu, CuCoeff(cu, comp, 0), 0, cu->cwidth, comp);
    return;
  }
  const uint8_t* cbf = comp == 1 ? cu->cbfU : cu->cbfV;
  if (((cbf[part] >> 1) & 1u) != 0) {
    CabacQuantedCoeffs(ctu, cu, CuCoeff(cu, comp, part), part, cu->cwidth / 2, comp);
  }
}

}  // namespace

// The XOR changes only the lowest bit of the table index, so the two bin values pick neighbouring
// entries. With a carried fraction of 0x6000 and a table cost of 0x4000, the sum 0xA000 completes
// one whole bit.
uint32_t BitsCodeRd(uint8_t ctxByte, uint32_t bin, uint64_t fracBits) {
  return static_cast<uint32_t>(((fracBits & 0x7FFF) + g_estimateEncodeBits[ctxByte ^ bin]) >> 15);
}

void CopyFromRd(EbacState* dst, const EbacState* src) {
  dst->engine.low = src->engine.low;
  dst->engine.range = src->engine.range;
  dst->engine.fracBits = src->engine.fracBits;
  g_wrapEbacCopyKernel[QZE_GetKernelType()][0](dst->ctx, kNumCtxModels, src->ctx, kNumCtxModels);
}

// Rounds down: a fracBits of 98303 is just under three bits and gives 2. The estimators subtract
// such readings, so the shares they store add up exactly even though each one is rounded.
uint32_t GetNumberOfBitsRd(const CabacEngine* engine) {
  return static_cast<uint32_t>(engine->fracBits >> 15);
}

void ResetBits(CabacEngine* engine) {
  engine->low = 0;
  engine->fracBits &= 0x7FFF;
}

// Strips whole bytes until the rest fits the 256-entry lookup: 0x1234 becomes 0x12 with 8 already
// counted.
uint32_t GetMsbP1Idx(uint32_t x) {
  uint32_t bits = 0;
  while (x >= 256) {
    x >>= 8;
    bits += 8;
  }
  return bits + g_msbP1Idx[x];
}

// The binding stays on this state after an estimator returns, so code that writes real output has
// to bind its own state and bitstream again.
void BindEstimation(CtuEncodeContext* ctu, EbacState* state) {
  ctu->binding.ctxModels = state->ctx;
  ctu->binding.engine = &state->engine;
  ctu->binding.bitstream = nullptr;
}

uint32_t EstimateEncodeIntraBitsQTRd(CtuEncodeContext* ctu, CuContext* cu, int32_t part,
                                     bool chroma) {
  BindEstimation(ctu, ctu->curEngine);
  ResetBits(ctu->binding.engine);
  if (!chroma) {
    EncodeIntraPredInfoRd(ctu, cu, part, false);
    EncodeIntraTransTreeRd(ctu, cu, part, false);
    const uint32_t b = Bits(ctu);
    if (((cu->cbfY[part] >> cu->tuSplit) & 1u) != 0) EncodeIntraCoeffRd(ctu, cu, part, 0);
    const uint32_t total = Bits(ctu);
    // resiBits holds the coefficients alone; the cbf flags were coded before b was read and so
    // count as mode bits.
    cu->resiBits = total - b;
    cu->modeBits = b - cu->skipFlagBits;
    return total;
  }
  cu->skipFlagBits = 0;
  EncodeIntraPredInfoRd(ctu, cu, part, true);
  EncodeIntraTransTreeRd(ctu, cu, part, true);
  const uint32_t b = Bits(ctu);
  if ((cu->cbfU[0] & 1u) != 0) EncodeIntraCoeffRd(ctu, cu, part, 1);
  if ((cu->cbfV[0] & 1u) != 0) EncodeIntraCoeffRd(ctu, cu, part, 2);
  const uint32_t total = Bits(ctu);
  cu->resiBits = total - b;
  cu->modeBits = b;
  return total;
}

// Prices the whole CU in one run, luma mode, chroma mode and residual. neighbourSkips goes
// straight in as the context increment of the skip flag, and modeBits includes that flag here.
uint32_t EstimateEncodeIntraPredAndCoeffBitsQTRd(CtuEncodeContext* ctu, CuContext* cu,
                                                 uint32_t neighbourSkips) {
  BindEstimation(ctu, ctu->curEngine);
  ResetBits(ctu->binding.engine);
  cu->skipFlagBits = 0;
  CodeIntraCuHead(ctu, cu, neighbourSkips);
  if (cu->depth == 3) CabacPartMode(ctu, cu, cu->partMode, true);
  GetIntraDirModeLuma(ctu, cu, 0, true);
  GetIntraDirModeChroma(ctu, cu);
  cu->modeBits = Bits(ctu);
  GetCoeffInfo(ctu, cu);
  const uint32_t total = Bits(ctu);
  cu->resiBits = total - cu->modeBits;
  // Keeps the adapted contexts in this depth's slot, as curEngine is overwritten by later
  // candidates.
  CopyFromRd(&ctu->engines[cu->depth][kSplitEngine], ctu->curEngine);
  return total;
}

uint32_t EstimateEncodeIntraModeBitsRd(CtuEncodeContext* ctu, CuContext* cu, uint32_t mode,
                                       int32_t part) {
  EbacState* base = ctu->baseEngine;
  const EbacState& start = ctu->engines[cu->depth][kStartEngine];
  base->engine.low = start.engine.low;
  base->engine.range = start.engine.range;
  base->ctx[CTX_INTRA_PRED] = start.ctx[CTX_INTRA_PRED];
  BindEstimation(ctu, ctu->curEngine);
  ResetBits(ctu->binding.engine);
  // The candidate mode stays in the CU afterwards, so a caller that tries several must store its
  // final choice again.
  cu->lumaMode[part] = static_cast<uint8_t>(mode);
  GetIntraDirModeLuma(ctu, cu, 0, false);
  return Bits(ctu);
}

uint32_t EstimateEncodeInterCuBitsRd(CtuEncodeContext* ctu, EbacState* state, CuContext* cu) {
  BindEstimation(ctu, state);
  ResetBits(ctu->binding.engine);
  cu->resiBits = 0;
  EncodeBin(B(ctu), cu->skipFlag, Ctx(ctu, CTX_SKIP_FLAG + SkipFlagCtxInc(ctu, cu)));
  const uint32_t b = Bits(ctu);
  if (cu->skipFlag != 0) {
    CabacMergeIdx(ctu, cu->mergeIdx[0]);
    // modeBits leaves out the skip flag while the returned total includes it. A skipped CU ends
    // after its merge index and keeps the zero resiBits set above.
    cu->modeBits = Bits(ctu) - b;
    return Bits(ctu);
  }
  CabacPredModeFlag(ctu, 0);
  CabacPartMode(ctu, cu, cu->partMode, false);
  GetPUWise(ctu, cu);
  cu->modeBits = Bits(ctu) - b;
  GetCoeffInfo(ctu, cu);
  cu->resiBits = Bits(ctu) - b - cu->modeBits;
  return Bits(ctu);
}

uint32_t EstimateEncodeInterCuBitsZeroRd(CtuEncodeContext* ctu, EbacState* state, CuContext* cu,
                                         uint32_t* bitsAfterSkip) {
  BindEstimation(ctu, state);
  ResetBits(ctu->binding.engine);
  const bool merged = cu->skipFlag != 0 || (cu->partMode == kPart2Nx2N && cu->mergeFlag[0] != 0);
  if (merged) {
    EncodeBin(B(ctu), cu->skipFlag, Ctx(ctu, CTX_SKIP_FLAG + SkipFlagCtxInc(ctu, cu)));
    const uint32_t b = Bits(ctu);
    CabacMergeIdx(ctu, cu->mergeIdx[0]);
    *bitsAfterSkip = Bits(ctu) - b;
    return Bits(ctu);
  }
  EncodeBin(B(ctu), 0, Ctx(ctu, CTX_SKIP_FLAG + SkipFlagCtxInc(ctu, cu)));
  const uint32_t b = Bits(ctu);
  CabacPredModeFlag(ctu, 0);
  CabacPartMode(ctu, cu, cu->partMode, false);
  GetPUWise(ctu, cu);
  // A 0 root cbf states that no residual follows. H.265 does not send this flag for a 2Nx2N merge
  // CU, so the branch above has none.
  EncodeBin(B(ctu), 0, Ctx(ctu, CTX_QT_ROOT_CBF));
  *bitsAfterSkip = Bits(ctu) - b;
  return Bits(ctu);
}

uint32_t CodeSaoOffsetRd(CtuEncodeContext* ctu, int32_t comp, EbacState* state) {
  BindEstimation(ctu, state);
  ResetBits(ctu->binding.engine);
  if (comp < 2) GetSaoOffsetInfo(ctu, comp);
  // Cr shares the SAO type of Cb, so component 2 reads entry 1 and its type is not coded again.
  // Type 4 is band offset, 0 to 3 are edge offset, and a negative type has no offsets to price.
  const int32_t type = ctu->sao->type[comp == 2 ? 1 : comp];
  if (type == 4) {
    GetSaoOffsetBo(ctu, comp);
  } else if (type >= 0) {
    GetSaoOffsetEo(ctu, comp);
  }
  return Bits(ctu);
}

uint32_t CodeSaoMergeRd(CtuEncodeContext* ctu, uint32_t flag, EbacState* state) {
  BindEstimation(ctu, state);
  ResetBits(ctu->binding.engine);
  CabacSAOMerge(ctu, flag);
  return Bits(ctu);
}

namespace {

// One context-coded bin says SAO is on, and one bypass bit tells band from edge. Cr costs nothing
// because it inherits the type.
uint32_t SaoTypeBits(int32_t comp, const EbacState* state) {
  if (comp == 2) return 0;
  return BitsCodeRd(state->ctx[CTX_SAO_TYPE], 1, state->engine.fracBits) + 1;
}

}  // namespace

// Expects the first two offsets to be non-negative and the last two non-positive, so no signs are
// sent. Each magnitude is truncated unary with a limit of 7, where 7 needs no closing zero.
// Offsets 3, 1, 0, -2 cost 4 + 2 + 1 + 3 = 10 bits, plus 2 for the edge class, which Cr shares
// with Cb.
uint32_t EstimateEncodeSaoOffsetEoBitsRd(const int32_t* offsets, int32_t comp,
                                         const EbacState* state) {
  uint32_t bits = SaoTypeBits(comp, state);
  for (int32_t i = 0; i < 4; ++i) {
    const int32_t m = i < 2 ? offsets[i] : -offsets[i];
    bits += static_cast<uint32_t>(m) + (m < 7 ? 1u : 0u);
  }
  if (comp != 2) bits += 2;
  return bits;
}

// Band offsets have free signs, so each non-zero one costs a sign bit. Offsets 2, 0, -7, 1 take 4
// + 1 + 8 + 3 = 16 bits, and the 5-bit band position, sent for every component, makes 21.
uint32_t EstimateEncodeSaoOffsetBoBitsRd(const int32_t* offsets, int32_t comp,
                                         const EbacState* state) {
  uint32_t bits = SaoTypeBits(comp, state);
  for (int32_t i = 0; i < 4; ++i) {
    const uint32_t a = static_cast<uint32_t>(std::abs(offsets[i]));
    bits += a + (a < 7 ? 1u : 0u) + (a != 0 ? 1u : 0u);
  }
  return bits + 5;
}

// Depth 3 is the smallest CU size and carries no split flag. At the other depths the flag is 1
// when the CU lies deeper than the depth being priced.
void AddSplitCost(CtuEncodeContext* ctu, EbacState* state, CuContext* cu, int32_t depth) {
  if (depth == 3) return;
  BindEstimation(ctu, state);
  ResetBits(ctu->binding.engine);
  const uint32_t flag = cu->depth > depth ? 1u : 0u;
  EncodeBin(B(ctu), flag, Ctx(ctu, CTX_SPLIT_FLAG + SplitFlagCtxInc(ctu, cu, depth)));
  // The lambda has 16 fraction bits and the product is rounded: 98304 (1.5) times 3 bits adds 5.
  cu->cost += (cu->integerLambda * (ctu->binding.engine->fracBits >> 15) + 32768) >> 16;
}

}  // namespace qze
