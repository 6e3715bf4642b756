/*
 * Turns the coding decisions of one CTU into HEVC syntax bins for the arithmetic coder.
 * EntropyCodeCtu binds the row's context models, engine and stream to the CTU, writes the SAO
 * syntax, then has CabacCtuByCu walk the coded CUs in list order: split flags, skip or prediction
 * data, transform tree, residual levels. Bin order is fixed by the standard, so moving a write
 * breaks decoding even when the values are right. The writers share the binding, so it must be set
 * before any of them runs. With no bitstream bound, the residual coder can add up estimated costs
 * instead of coding its levels.
 */
#include "codecs/screen_encoder/h265encoder/entropy.h"

#include <algorithm>

#include "codecs/screen_encoder/h265encoder/cabac.h"
#include "codecs/screen_encoder/h265encoder/encoder.h"
#include "codecs/screen_encoder/h265encoder/scc_pal.h"
#include "codecs/screen_encoder/h265encoder/table.h"

namespace qze {

// The first index is 1 for a coded right group plus 2 for a coded lower one, or 4 for a 4x4 block;
// the second is y * 4 + x inside the group. With just the right group coded, position (1,1) is
// index 5 and gives 1.
const uint8_t g_tableCntCabac[5][16] = {
    // no coded neighbour group: by distance from the group's origin
    {2, 1, 1, 0, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0},
    // right group coded: by row
    {2, 2, 2, 2, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0},
    // lower group coded: by column
    {2, 1, 0, 0, 2, 1, 0, 0, 2, 1, 0, 0, 2, 1, 0, 0},
    // both coded
    {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2},
    // a 4x4 transform block
    {0, 1, 4, 5, 2, 3, 4, 5, 6, 6, 8, 8, 7, 7, 8, 8},
};

// Maps a last-coefficient coordinate to its prefix value; coordinates from 4 up share a prefix and
// are told apart by a suffix.
const uint8_t g_lastCoeffGroupIdx[32] = {0, 1, 2, 3, 4, 4, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7,
                                         8, 8, 8, 8, 8, 8, 8, 8, 9, 9, 9, 9, 9, 9, 9, 9};
// Smallest coordinate of each prefix, subtracted to get the suffix: coordinate 13 has prefix 7,
// which starts at 12, so the suffix is 1.
const uint8_t g_lastCoeffMinInGroup[10] = {0, 1, 2, 3, 4, 6, 8, 12, 16, 24};

namespace {

// Transform blocks run from 4x4 to 32x32, as log2 sizes.
constexpr int32_t kMinTbLog2 = 2;
constexpr int32_t kMaxTbLog2 = 5;

inline EntropyBinding* B(CtuEncodeContext* ctu) { return &ctu->binding; }
inline uint8_t* Ctx(CtuEncodeContext* ctu, int32_t idx) { return ctu->binding.ctxModels + idx; }

// n must be above zero, because __builtin_clz is undefined for 0. Sizes here are powers of two;
// other values round down, so 9 gives 3.
inline int32_t Log2Of(int32_t n) { return 31 - __builtin_clz(static_cast<uint32_t>(n)); }

// Luma TU size of the CU and chroma TU size (an 8x8 CU split into 4x4 luma
// TUs keeps one 4x4 chroma block per component).
inline int32_t LumaTuSize(const CuContext* cu) { return cu->tuSplit ? cu->width / 2 : cu->width; }
inline int32_t ChromaTuSize(const CuContext* cu) {
  // A chroma width of 16 in a split CU gives 8, while a width of 4 stays 4 because no smaller
  // transform exists.
  return (cu->tuSplit && cu->cwidth > 4) ? cu->cwidth / 2 : cu->cwidth;
}

// Each byte packs the flags of one quarter by transform depth: bit 0 is the flag at CU level, bit
// 1 that of the quarter's own TU.
inline uint32_t CbfAt(const uint8_t* cbf, int32_t quarter, int32_t depth) {
  return (cbf[quarter] >> depth) & 1u;
}

bool SliceIsIntra(const CtuEncodeContext* ctu) { return ctu->sliceType == kSliceI; }

bool PaletteSyntaxOn(const CtuEncodeContext* ctu) {
  const SpsRecord& sps = ctu->enc->sps;
  return sps.sps_scc_extension_flag != 0 && sps.palette_mode_enabled_flag != 0;
}

}  // namespace

// The cast lets both versions share one address calculation; the result goes back as a pointer to
// const.
const int16_t* CuCoeff(const CuContext* cu, int32_t comp, int32_t tu) {
  return CuCoeffMutable(const_cast<CuContext*>(cu), comp, tu);
}

// The buffer holds all luma coefficients, then Cb, then Cr, with the TUs of a component back to
// back. In a split 16x16 CU with 8x8 chroma, TU 3 of Cr starts at 256 + 64 + 3 * 16 = 368.
int16_t* CuCoeffMutable(CuContext* cu, int32_t comp, int32_t tu) {
  const int32_t lumaArea = cu->width * cu->height;
  const int32_t chromaArea = cu->cwidth * cu->cheight;
  if (comp == 0) {
    const int32_t s = LumaTuSize(cu);
    return cu->coeff + tu * s * s;
  }
  const int32_t s = ChromaTuSize(cu);
  // An undivided chroma block belongs to the whole CU, so the TU number must not move the address
  // past it.
  const int32_t index = s == cu->cwidth ? 0 : tu;
  return cu->coeff + lumaArea + (comp - 1) * chromaArea + index * s * s;
}

// Gives the mode that selects the coefficient scan. The -1 for CUs that are not intra keeps the
// diagonal scan.
int32_t GetDirMode(const CuContext* cu, int32_t tu, int32_t comp) {
  if (cu->predMode != kPredIntra) return -1;
  if (comp == 0) return cu->lumaMode[cu->partMode == kPartNxN ? tu : 0];
  // Chroma mode 36 means "same as luma" and resolves to the mode of the first luma PU.
  return cu->chromaMode == 36 ? cu->lumaMode[0] : cu->chromaMode;
}

// ------------------------------------------------------------------ SAO

void CabacSAOMerge(CtuEncodeContext* ctu, uint32_t flag) {
  EncodeBin(B(ctu), flag, Ctx(ctu, CTX_SAO_MERGE));
}

// Type -1 is off, 4 is band offset, and 0 to 3 are the edge classes. The first bin says on or off,
// the second picks edge (1) or band (0).
void GetSaoOffsetInfo(CtuEncodeContext* ctu, int32_t comp) {
  SaoCtuParam* sao = ctu->sao;
  const int32_t type = sao->type[comp];
  EncodeBin(B(ctu), type != -1 ? 1u : 0u, Ctx(ctu, CTX_SAO_TYPE));
  if (type == -1) return;
  EncodeBinEP(B(ctu), type < 4 ? 1u : 0u);
  // The edge class is stored where GetSaoOffsetEo reads it. For band offset the same field is left
  // alone, as it already holds the band position.
  if (type < 4) sao->typeAux[comp] = type;
}

// Writes four magnitudes, then the signs of the nonzero ones, then the 5-bit band position. The
// decoder needs all magnitudes first to know how many signs follow.
void GetSaoOffsetBo(CtuEncodeContext* ctu, int32_t comp) {
  const SaoCtuParam* sao = ctu->sao;
  for (int32_t i = 0; i < 4; ++i) {
    const int32_t v = std::abs(static_cast<int32_t>(sao->offset[comp][i]));
    for (int32_t k = 0; k < v; ++k) EncodeBinEP(B(ctu), 1);
    // The closing zero is dropped at the maximum of 7, where the decoder stops by itself. A
    // magnitude of 3 is 1110, one of 7 is seven ones.
    if (v < 7) EncodeBinEP(B(ctu), 0);
  }
  for (int32_t i = 0; i < 4; ++i) {
    if (sao->offset[comp][i] != 0) EncodeBinEP(B(ctu), sao->offset[comp][i] < 0 ? 1u : 0u);
  }
  EncodeBinsEP(B(ctu), static_cast<uint32_t>(sao->typeAux[comp]), 5);
}

// Edge offsets carry no signs: the first two categories are nonnegative and the last two
// nonpositive by rule, so the latter are negated before the unary code. An offset of -3 in the
// third category is written as 1110.
void GetSaoOffsetEo(CtuEncodeContext* ctu, int32_t comp) {
  const SaoCtuParam* sao = ctu->sao;
  for (int32_t i = 0; i < 4; ++i) {
    const int32_t v = i < 2 ? sao->offset[comp][i] : -sao->offset[comp][i];
    for (int32_t k = 0; k < v; ++k) EncodeBinEP(B(ctu), 1);
    if (v < 7) EncodeBinEP(B(ctu), 0);
  }
  // Cr reuses the edge class of Cb, so nothing is written for it here.
  if (comp < 2) EncodeBinsEP(B(ctu), static_cast<uint32_t>(sao->typeAux[comp]), 2);
}

// Either merge flag set to 1 ends the SAO syntax, since the decoder then copies all parameters
// from that neighbour. Merge mode 1 is left and 2 is up.
void GetInputOfCabacSao(CtuEncodeContext* ctu) {
  const SaoCtuParam* sao = ctu->sao;
  // A flag for a neighbour that may not be used is left out, not sent as 0.
  if (ctu->ctuX > 0 && (ctu->ctuFlags & kCtuFirstCol) == 0) {
    const uint32_t left = sao->mergeMode == 1 ? 1u : 0u;
    CabacSAOMerge(ctu, left);
    if (left != 0) return;
  }
  if (ctu->ctuY > 0 && (ctu->ctuFlags & kCtuFirstRow) == 0) {
    const uint32_t up = sao->mergeMode == 2 ? 1u : 0u;
    CabacSAOMerge(ctu, up);
    if (up != 0) return;
  }
  const SliceEncCtx* slice = ctu->slice;
  for (int32_t comp = 0; comp < 3; ++comp) {
    if (comp == 0 && slice->sliceSaoLuma == 0) continue;
    if (comp > 0 && slice->sliceSaoChroma == 0) continue;
    // Cr shares the type (and the edge class) of Cb.
    if (comp < 2) GetSaoOffsetInfo(ctu, comp);
    // The type comes from Cb for Cr, but the offsets, and the band position for band offset, are
    // read from Cr's own entries.
    const int32_t type = sao->type[comp == 2 ? 1 : comp];
    if (type == -1) continue;
    if (type == 4) {
      GetSaoOffsetBo(ctu, comp);
    } else {
      GetSaoOffsetEo(ctu, comp);
    }
  }
}

// ---------------------------------------------------------- coding quadtree

uint32_t SplitFlagCtxInc(const CtuEncodeContext* ctu, const CuContext* cu, int32_t depth) {
  // The context grows by one for the left and for the above neighbour coded deeper than the node,
  // giving 0 to 2. The table turns the CU's z-order position into the neighbour's index in the
  // depth map.
  const int16_t* nb = ctu->frame->neighborTable;
  uint32_t inc = 0;
  // At the picture edge there is no neighbour, and it counts as not split.
  if (cu->pelX != 0 && ctu->depthMap[nb[kNbLeft + cu->zpos]] > depth) ++inc;
  if (cu->pelY != 0 && ctu->depthMap[nb[kNbAbove + cu->zpos]] > depth) ++inc;
  return inc;
}

// Same scheme as for the split flag, counting skipped neighbours. The maps must already describe
// the left and above CUs when this runs.
uint32_t SkipFlagCtxInc(const CtuEncodeContext* ctu, const CuContext* cu) {
  const int16_t* nb = ctu->frame->neighborTable;
  uint32_t inc = 0;
  if (cu->pelX != 0 && ctu->skipMap[nb[kNbLeft + cu->zpos]] != 0) ++inc;
  if (cu->pelY != 0 && ctu->skipMap[nb[kNbAbove + cu->zpos]] != 0) ++inc;
  return inc;
}

// Codes the flags of the quadtree nodes that start at this CU; nodes that began at an earlier CU
// were written with that one. With three levels starting here, a depth 2 CU writes 1, 1, 0; with
// one level it writes a single 0. Depth 3 is the smallest CU and has no flag.
void CodeSplitFlags(CtuEncodeContext* ctu, const CuContext* cu) {
  const int32_t levels = g_splitCntZscan[cu->zpos];
  for (int32_t depth = 3 - levels; depth <= cu->depth && depth < 3; ++depth) {
    const int32_t size = kCtuSize >> depth;
    // A node that crosses the right or lower picture edge must split, so the decoder infers it and
    // no bin may be sent. In a picture 1904 wide, a 64-wide node at 1856 reaches 1920 and is
    // inferred.
    const bool inferred = ((ctu->ctuFlags & kCtuLastCol) != 0 && cu->pelX + size > ctu->picWidth) ||
                          ((ctu->ctuFlags & kCtuLastRow) != 0 && cu->pelY + size > ctu->picHeight);
    if (inferred) continue;
    const uint32_t split = depth < cu->depth ? 1u : 0u;
    EncodeBin(B(ctu), split, Ctx(ctu, CTX_SPLIT_FLAG + SplitFlagCtxInc(ctu, cu, depth)));
    if (split == 0) break;
  }
}

// ---------------------------------------------------------------- CU, PU

void CabacPredModeFlag(CtuEncodeContext* ctu, uint32_t flag) {
  EncodeBin(B(ctu), flag, Ctx(ctu, CTX_PRED_MODE));
}

// An intra CU needs one bin, 1 for 2Nx2N and 0 for NxN. Inter codes are 1 for 2Nx2N, 01 for 2NxN
// and 00 for Nx2N; another inter mode is logged and writes nothing.
void CabacPartMode(CtuEncodeContext* ctu, const CuContext* /*cu*/, uint32_t partMode,
                   bool isIntra) {
  if (isIntra) {
    EncodeBin(B(ctu), partMode == kPart2Nx2N ? 1u : 0u, Ctx(ctu, CTX_PART_SIZE));
    return;
  }
  switch (partMode) {
    case kPart2Nx2N:
      EncodeBin(B(ctu), 1, Ctx(ctu, CTX_PART_SIZE));
      break;
    case kPart2NxN:
      EncodeBin(B(ctu), 0, Ctx(ctu, CTX_PART_SIZE));
      EncodeBin(B(ctu), 1, Ctx(ctu, CTX_PART_SIZE + 1));
      break;
    case kPartNx2N:
      EncodeBin(B(ctu), 0, Ctx(ctu, CTX_PART_SIZE));
      EncodeBin(B(ctu), 0, Ctx(ctu, CTX_PART_SIZE + 1));
      break;
    default:
      QZE_LOGE(nullptr, "value check error!\n");
      break;
  }
}

// Truncated unary code with a context on the first bin alone. With five candidates, index 2 is 110
// and index 4 is 1111 with no closing zero.
void CabacMergeIdx(CtuEncodeContext* ctu, uint32_t mergeIdx) {
  const uint32_t maxCand = ctu->slice->maxNumMergeCand;
  // With a single candidate the index is known to be 0.
  if (maxCand < 2) return;
  for (uint32_t i = 0; i < maxCand - 1; ++i) {
    const uint32_t bin = mergeIdx != i ? 1u : 0u;
    if (i == 0) {
      EncodeBin(B(ctu), bin, Ctx(ctu, CTX_MERGE_IDX));
    } else {
      EncodeBinEP(B(ctu), bin);
    }
    if (bin == 0) break;
  }
}

// The bins of both components interleave: both "above 0" flags, both "above 1" flags, then the
// remainder and sign of x, then those of y.
void GetMvd(CtuEncodeContext* ctu, const CuContext* cu, int32_t pu, int32_t list) {
  int32_t mx = cu->mvd[pu][list][0];
  int32_t my = cu->mvd[pu][list][1];
  // A reference whose POC equals the current picture's is the current picture itself, so this is a
  // block copy. A stored difference of -12 becomes -3: both flags are 1, the remainder is 1 and
  // the sign is 1.
  if (cu->mvField[pu].refPoc[list] == ctu->frame->pocRel) {
    mx >>= 2;  // block vectors travel in whole samples
    my >>= 2;
  }
  const uint32_t ax = static_cast<uint32_t>(std::abs(mx));
  const uint32_t ay = static_cast<uint32_t>(std::abs(my));
  EncodeBin(B(ctu), ax > 0 ? 1u : 0u, Ctx(ctu, CTX_MVD));
  EncodeBin(B(ctu), ay > 0 ? 1u : 0u, Ctx(ctu, CTX_MVD));
  if (ax > 0) EncodeBin(B(ctu), ax > 1 ? 1u : 0u, Ctx(ctu, CTX_MVD + 1));
  if (ay > 0) EncodeBin(B(ctu), ay > 1 ? 1u : 0u, Ctx(ctu, CTX_MVD + 1));
  if (ax > 0) {
    if (ax > 1) WriteEpExGolomb(B(ctu), ax - 2, 1);
    EncodeBinEP(B(ctu), mx < 0 ? 1u : 0u);
  }
  if (ay > 0) {
    if (ay > 1) WriteEpExGolomb(B(ctu), ay - 2, 1);
    EncodeBinEP(B(ctu), my < 0 ? 1u : 0u);
  }
}

// For each list in use the order is reference index, vector difference, predictor index. Bit 0 of
// interDir stands for list 0 and bit 1 for list 1.
void CabacMvdInfo(CtuEncodeContext* ctu, const CuContext* cu, uint32_t interDir, int32_t pu) {
  const SliceEncCtx* slice = ctu->slice;
  for (int32_t list = 0; list < 2; ++list) {
    if ((interDir & (1u << list)) == 0 || slice->numRefIdxActive[list] <= 0) continue;
    const int32_t active = slice->numRefIdxActive[list];
    // With one active reference the index is inferred. Otherwise it is truncated unary, with
    // contexts on the first two bins: index 2 of 4 is 110, its last bin bypassed.
    if (active > 1) {
      const int32_t refIdx = cu->mvField[pu].refIdx[list];
      for (int32_t i = 0; i < active - 1; ++i) {
        const uint32_t bin = refIdx > i ? 1u : 0u;
        if (i < 2) {
          EncodeBin(B(ctu), bin, Ctx(ctu, CTX_REF_PIC + i));
        } else {
          EncodeBinEP(B(ctu), bin);
        }
        if (bin == 0) break;
      }
    }
    // With this slice switch on, the decoder takes the list 1 difference of a bi-predicted PU as
    // zero. The predictor index still has to follow.
    const bool skipMvd = list == 1 && interDir == 3 && slice->constParams.mvdL1Zero != 0;
    if (!skipMvd) GetMvd(ctu, cu, pu, list);
    EncodeBin(B(ctu), cu->mvpIdx[pu][list] != 0 ? 1u : 0u, Ctx(ctu, CTX_MVP_IDX));
  }
}

// A merged PU sends just its merge index, since the decoder takes direction, references and
// vectors from the candidate. The direction is sent in B slices alone; in P slices it can only be
// list 0.
void GetPUWise(CtuEncodeContext* ctu, const CuContext* cu) {
  const int32_t puCount = cu->partMode == kPart2Nx2N ? 1 : (cu->partMode == kPartNxN ? 4 : 2);
  for (int32_t pu = 0; pu < puCount && pu < 2; ++pu) {
    EncodeBin(B(ctu), cu->mergeFlag[pu], Ctx(ctu, CTX_MERGE_FLAG));
    if (cu->mergeFlag[pu] != 0) {
      CabacMergeIdx(ctu, cu->mergeIdx[pu]);
      continue;
    }
    const uint32_t interDir = (cu->mvField[pu].refIdx[0] >= 0 ? 1u : 0u) +
                              (cu->mvField[pu].refIdx[1] >= 0 ? 2u : 0u);
    if (interDir == 0) QZE_LOGE(nullptr, "value check error!\n");
    if (ctu->sliceType == kSliceB) {
      const int32_t puW = cu->partMode == kPartNx2N ? cu->width / 2 : cu->width;
      const int32_t puH = cu->partMode == kPart2NxN ? cu->height / 2 : cu->height;
      // The sum is 12 for 8x4 and 4x8 PUs, which may not be bi-predicted, so the "both lists" bin
      // is left out and one bin picks the list.
      if (puW + puH == 12) {
        EncodeBin(B(ctu), interDir == 2 ? 1u : 0u, Ctx(ctu, CTX_INTER_DIR + 4));
      } else {
        EncodeBin(B(ctu), interDir == 3 ? 1u : 0u, Ctx(ctu, CTX_INTER_DIR + cu->depth));
        // Turns 1 or 2 into the bin: 0 for list 0, 1 for list 1.
        if (interDir != 3) EncodeBin(B(ctu), interDir - 1, Ctx(ctu, CTX_INTER_DIR + 4));
      }
    }
    CabacMvdInfo(ctu, cu, interDir, pu);
  }
}

namespace {

// The index of the mode among the PU's candidates, or -1.
int32_t MpmIndex(const CuContext* cu, int32_t pu) {
  for (int32_t i = 0; i < 3; ++i) {
    if (cu->mpmCand[pu][i] == cu->lumaMode[pu]) return i;
  }
  return -1;
}

// A mode among the candidates is coded by its place: 0, 10 or 11. Any of the other 32 modes fits
// in 5 bits once the three candidates are taken out of the numbering.
void CodeLumaModeValue(CtuEncodeContext* ctu, CuContext* cu, int32_t pu) {
  const int32_t idx = MpmIndex(cu, pu);
  if (idx >= 0) {
    if (idx == 0) {
      EncodeBinEP(B(ctu), 0);
    } else {
      EncodeBinsEP(B(ctu), idx == 1 ? 2u : 3u, 2);
    }
    return;
  }
  // This sorts the CU's own candidate array, so the original order is lost. The list must not be
  // needed again for coding a candidate index.
  uint8_t* c = cu->mpmCand[pu];
  if (c[0] > c[1]) std::swap(c[0], c[1]);
  if (c[0] > c[2]) std::swap(c[0], c[2]);
  if (c[1] > c[2]) std::swap(c[1], c[2]);
  int32_t mode = cu->lumaMode[pu];
  // Going from the largest candidate down matters. With sorted candidates 1, 10, 26, mode 27
  // becomes 26, 25 and then 24; going upwards it would stop at 25 and decode as another mode.
  for (int32_t i = 2; i >= 0; --i) {
    if (mode > c[i]) --mode;
  }
  EncodeBinsEP(B(ctu), static_cast<uint32_t>(mode), 5);
}

}  // namespace

// The "is a candidate" flags of all PUs come before the first mode value, hence two loops. With
// wholeCu false, just the given PU is written.
void GetIntraDirModeLuma(CtuEncodeContext* ctu, CuContext* cu, int32_t pu, bool wholeCu) {
  const int32_t first = wholeCu ? 0 : pu;
  const int32_t last = wholeCu ? (cu->partMode == kPartNxN ? 4 : 1) : pu + 1;
  for (int32_t p = first; p < last; ++p) {
    EncodeBin(B(ctu), MpmIndex(cu, p) >= 0 ? 1u : 0u, Ctx(ctu, CTX_INTRA_PRED));
  }
  for (int32_t p = first; p < last; ++p) CodeLumaModeValue(ctu, cu, p);
}

// Chroma equal to luma takes one bin; otherwise two more bins pick planar, vertical, horizontal or
// DC.
void GetIntraDirModeChroma(CtuEncodeContext* ctu, const CuContext* cu) {
  if (cu->chromaMode == 36) {
    EncodeBin(B(ctu), 0, Ctx(ctu, CTX_CHROMA_PRED));
    return;
  }
  uint8_t list[4] = {0, 26, 10, 1};
  for (uint8_t& m : list) {
    // The entry that repeats the luma mode would be redundant, so it stands for mode 34. With luma
    // 26 the list is 0, 34, 10, 1, and chroma 34 is coded as position 1.
    if (m == cu->lumaMode[0]) m = 34;
  }
  int32_t pos = 0;
  for (int32_t i = 0; i < 4; ++i) {
    if (list[i] == cu->chromaMode) pos = i;
  }
  EncodeBin(B(ctu), 1, Ctx(ctu, CTX_CHROMA_PRED));
  EncodeBinsEP(B(ctu), static_cast<uint32_t>(pos), 2);
}

// ------------------------------------------------------- transform tree

int32_t GetQuadtreeTULog2MinSizeInCU(const CtuEncodeContext* ctu, const CuContext* cu) {
  // Finds the smallest transform that the SPS depth limit allows in this CU. The depth counts from
  // one, so 1 means no optional split, and forced splits add a level. A 16x16 intra 2Nx2N CU with
  // depth 3 gives 4 - 2 = 2, a 4x4 transform.
  const SpsRecord& sps = ctu->enc->sps;
  const bool intra = cu->predMode == kPredIntra;
  const int32_t d = intra ? sps.maxTuDepthIntra : sps.maxTuDepthInter;
  const int32_t intraSplit = (intra && cu->partMode == kPartNxN) ? 1 : 0;
  // With no optional depth, an inter CU of two PUs is still split once by rule.
  const int32_t interSplit = (!intra && d == 1 && cu->partMode != kPart2Nx2N) ? 1 : 0;
  const int32_t log2Cb = Log2Of(cu->width);
  const int32_t extra = d - 1 + interSplit + intraSplit;
  if (log2Cb < kMinTbLog2 + extra) return kMinTbLog2;
  return std::min(kMaxTbLog2, log2Cb - extra);
}

void CabacSplitTrFlag(CtuEncodeContext* ctu, uint32_t value, int32_t ctxIdx) {
  EncodeBin(B(ctu), value, Ctx(ctu, ctxIdx));
}

// Writes the transform split flag where the decoder can't infer it and returns whether it did.
// Otherwise the chosen split is compared with the inferred one, and a mismatch is logged without
// changing anything.
bool GetTransformInfoAssert(CtuEncodeContext* ctu, const CuContext* cu, int32_t tuDepth,
                            uint32_t split) {
  const SpsRecord& sps = ctu->enc->sps;
  const bool intra = cu->predMode == kPredIntra;
  const int32_t log2 = Log2Of(cu->width) - tuDepth;
  const bool intraSplit = intra && cu->partMode == kPartNxN;
  const bool interSplit =
      !intra && sps.maxTuDepthInter == 1 && cu->partMode != kPart2Nx2N && tuDepth == 0;
  const int32_t minSize = GetQuadtreeTULog2MinSizeInCU(ctu, cu);
  const bool present = log2 <= kMaxTbLog2 && log2 > kMinTbLog2 && log2 > minSize &&
                       !(intraSplit && tuDepth == 0) && !interSplit;
  if (present) {
    // The context follows the block size: 0 for 32x32, 1 for 16x16, 2 for 8x8.
    CabacSplitTrFlag(ctu, split, CTX_TRANS_SUBDIV + 5 - log2);
    return true;
  }
  // Inferred splits are a 64x64 CU, which exceeds the largest transform, an intra NxN CU at its
  // top level, and the forced inter split while the minimum size allows it.
  const bool implied =
      log2 > kMaxTbLog2 || (intraSplit && tuDepth == 0) || (interSplit && log2 > minSize);
  if ((split != 0) != implied) QZE_LOGE(nullptr, "value check error!\n");
  return false;
}

// Sends the QP delta once per quantization group, on the first TU with a residual. The marker
// lastDqpZIdx remembers where it was last sent, with -1 for not yet.
void GetCodeDQPInfo(CtuEncodeContext* ctu, const CuContext* cu, int32_t zpos) {
  const PpsRecord& pps = ctu->enc->pps;
  if (pps.cu_qp_delta_enabled_flag == 0) return;
  static const uint8_t kDepthToLog2Zsize[5] = {8, 6, 4, 2, 0};
  // The shift drops the z-order bits inside a group. At depth 1 it is 6, so position 70 is in
  // group 1 and a delta sent at position 10, in group 0, does not cover it.
  const int32_t shift = kDepthToLog2Zsize[pps.diff_cu_qp_delta_depth];
  if (ctu->lastDqpZIdx != -1 && (zpos >> shift) <= (ctu->lastDqpZIdx >> shift)) return;
  ctu->lastDqpZIdx = static_cast<int16_t>(zpos);
  // Wraps the delta into -26 to 25, since QP arithmetic is modulo 52. A delta of 30 gives 108 % 52
  // - 26 = -22, which reaches the same QP.
  const int32_t delta = (cu->qpDelta + 78) % 52 - 26;
  const uint32_t absDelta = static_cast<uint32_t>(std::abs(delta));
  // Up to five unary bins use contexts and the rest is Exp-Golomb. A delta of 7 is five ones, a
  // remainder of 2 and a sign.
  const uint32_t prefix = std::min(absDelta, 5u);
  for (uint32_t i = 0; i < prefix; ++i) {
    EncodeBin(B(ctu), 1, Ctx(ctu, CTX_DQP + (i == 0 ? 0 : 1)));
  }
  if (prefix < 5) EncodeBin(B(ctu), 0, Ctx(ctu, CTX_DQP + (prefix == 0 ? 0 : 1)));
  if (absDelta >= 5) WriteEpExGolomb(B(ctu), absDelta - 5, 0);
  if (absDelta > 0) EncodeBinEP(B(ctu), delta < 0 ? 1u : 0u);
}

namespace {

// One transform unit at depth tuDepth (0, or 1 for the quarter tu).
void CodeTransformUnit(CtuEncodeContext* ctu, CuContext* cu, int32_t tuDepth, int32_t tu,
                       int32_t log2Size, bool parentChromaForSmall) {
  const bool intra = cu->predMode == kPredIntra;
  const int32_t q = tuDepth == 0 ? 0 : tu;
  // Chroma cbf of this TU; a 4x4 luma TU takes its parent's.
  const int32_t chromaDepth = (log2Size == 2) ? 0 : tuDepth;
  const uint32_t cbfU = CbfAt(cu->cbfU, log2Size == 2 ? 0 : q, chromaDepth);
  const uint32_t cbfV = CbfAt(cu->cbfV, log2Size == 2 ? 0 : q, chromaDepth);
  const uint32_t cbfY = CbfAt(cu->cbfY, q, tuDepth);
  // For an unsplit inter CU without chroma residual, the root flag already says something is
  // nonzero. Luma is then inferred as coded and the flag is left out.
  if (intra || tuDepth != 0 || cbfU != 0 || cbfV != 0) {
    EncodeBin(B(ctu), cbfY, Ctx(ctu, CTX_QT_CBF + (tuDepth == 0 ? 1 : 0)));
  } else if (cbfY == 0) {
    QZE_LOGE(nullptr, "value check error!\n");
  }
  // For 4x4 luma blocks the chroma flags are the parent's. A block with no luma levels can thus
  // still go on to send the QP delta, as the decoder expects.
  if (cbfY == 0 && cbfU == 0 && cbfV == 0) return;
  GetCodeDQPInfo(ctu, cu, cu->zpos);
  const int32_t lumaSize = 1 << log2Size;
  if (cbfY != 0) CabacQuantedCoeffs(ctu, cu, CuCoeff(cu, 0, tu), tu, lumaSize, 0);
  if (log2Size > 2) {
    const int32_t cs = lumaSize / 2;
    if (cbfU != 0) CabacQuantedCoeffs(ctu, cu, CuCoeff(cu, 1, tu), tu, cs, 1);
    if (cbfV != 0) CabacQuantedCoeffs(ctu, cu, CuCoeff(cu, 2, tu), tu, cs, 2);
  } else if (parentChromaForSmall) {
    // The fourth 4x4 luma block carries the chroma of the whole 8x8 CU, one 4x4 block per
    // component.
    if (cbfU != 0) CabacQuantedCoeffs(ctu, cu, CuCoeff(cu, 1, 0), 0, 4, 1);
    if (cbfV != 0) CabacQuantedCoeffs(ctu, cu, CuCoeff(cu, 2, 0), 0, 4, 2);
  }
}

}  // namespace

// Writes the root flag, split flag, chroma flags and then the TUs, each of which starts with its
// luma flag. Chroma flags must precede luma because the luma flag may be inferred from them.
void GetCoeffInfo(CtuEncodeContext* ctu, CuContext* cu) {
  const bool intra = cu->predMode == kPredIntra;
  if (!intra) {
    const bool anyCbf = (cu->cbfY[0] | cu->cbfU[0] | cu->cbfV[0]) & 1;
    const bool mergedSquare = cu->partMode == kPart2Nx2N && cu->mergeFlag[0] != 0;
    // A merged 2Nx2N CU that is not skipped is taken by the decoder to have a residual, so it gets
    // no root flag.
    if (!mergedSquare) EncodeBin(B(ctu), anyCbf ? 1u : 0u, Ctx(ctu, CTX_QT_ROOT_CBF));
    if (!anyCbf) return;
  }
  const int32_t log2Cb = Log2Of(cu->width);
  GetTransformInfoAssert(ctu, cu, 0, cu->tuSplit);
  // Chroma cbfs at depth 0 (every CU is at least 8x8).
  EncodeBin(B(ctu), CbfAt(cu->cbfU, 0, 0), Ctx(ctu, CTX_QT_CBF + 5));
  EncodeBin(B(ctu), CbfAt(cu->cbfV, 0, 0), Ctx(ctu, CTX_QT_CBF + 5));
  if (cu->tuSplit == 0) {
    CodeTransformUnit(ctu, cu, 0, 0, log2Cb, false);
    return;
  }
  const int32_t childLog2 = log2Cb - 1;
  for (int32_t tu = 0; tu < 4; ++tu) {
    GetTransformInfoAssert(ctu, cu, 1, 0);
    // Children of 4x4 luma have no chroma flags of their own. Larger children send one where the
    // parent's is set; under a zero parent it is inferred as 0.
    if (childLog2 > 2) {
      if (CbfAt(cu->cbfU, 0, 0) != 0) {
        EncodeBin(B(ctu), CbfAt(cu->cbfU, tu, 1), Ctx(ctu, CTX_QT_CBF + 6));
      }
      if (CbfAt(cu->cbfV, 0, 0) != 0) {
        EncodeBin(B(ctu), CbfAt(cu->cbfV, tu, 1), Ctx(ctu, CTX_QT_CBF + 6));
      }
    }
    CodeTransformUnit(ctu, cu, 1, tu, childLog2, tu == 3);
  }
}

// -------------------------------------------------------- residual coding

void XWriteUnaryMaxSymbol(CtuEncodeContext* ctu, uint32_t value, uint8_t* ctx, int32_t offsetFirst,
                          int32_t offsetOthers, uint32_t maxSymbol) {
  // Truncated unary: with a maximum of 4, value 2 is 110 and value 4 is 1111. A maximum of 0
  // leaves nothing to code.
  if (maxSymbol == 0) return;
  EncodeBin(B(ctu), value != 0 ? 1u : 0u, ctx + offsetFirst);
  if (value == 0) return;
  const bool codeLast = value < maxSymbol;
  for (uint32_t i = 1; i < value; ++i) EncodeBin(B(ctu), 1, ctx + offsetOthers);
  if (codeLast) EncodeBin(B(ctu), 0, ctx + offsetOthers);
}

// Small values use a unary quotient and rice low bits; larger ones lengthen the prefix and add
// suffix bits. Value 11 with rice 1 has quotient 5, so it is written as 11110, then 1, then the
// low bit 1.
void XWriteCoefRemainExGolomb(CtuEncodeContext* ctu, uint32_t value, uint32_t rice) {
  const uint32_t q = value >> rice;
  if (q < 3) {
    const uint32_t bins = ((1u << q) - 1) << 1;  // q ones and a zero
    EncodeBinsEP(B(ctu), bins, static_cast<int32_t>(q + 1));
    if (rice > 0) EncodeBinsEP(B(ctu), value & ((1u << rice) - 1), static_cast<int32_t>(rice));
    return;
  }
  // A quotient of 3 gives m = 0 and the plain code 1110, so the two branches join without a gap.
  const uint32_t m = static_cast<uint32_t>(Log2Of(static_cast<int32_t>(q - 2)));
  const uint32_t ones = 3 + m;
  // ones bins of 1 and a 0 (at most 30 + 1 bins per write)
  uint32_t left = ones;
  while (left > 16) {
    EncodeBinsEP(B(ctu), 0xFFFF, 16);
    left -= 16;
  }
  EncodeBinsEP(B(ctu), ((1u << left) - 1) << 1, static_cast<int32_t>(left + 1));
  if (m > 0) EncodeBinsEP(B(ctu), q - 2 - (1u << m), static_cast<int32_t>(m));
  if (rice > 0) EncodeBinsEP(B(ctu), value & ((1u << rice) - 1), static_cast<int32_t>(rice));
}

namespace {

// Codes both prefixes with contexts, then both suffixes as bypass bins. The caller has already
// swapped the coordinates for the vertical scan.
void CodeLastPosition(CtuEncodeContext* ctu, int32_t posX, int32_t posY, int32_t log2Size,
                      bool luma) {
  // Luma sizes use separate context ranges starting at 0, 3, 6 and 10; chroma sizes share the
  // range at 15 and differ by the shift.
  const int32_t offset = luma ? 3 * (log2Size - 2) + (log2Size == 5 ? 1 : 0) : 15;
  const int32_t shift = luma ? (log2Size > 2 ? 1 : 0) : log2Size - 2;
  // The largest prefix, 9 for a 32-wide block, needs no closing zero.
  const int32_t maxPrefix = 2 * log2Size - 1;
  const int32_t prefixX = g_lastCoeffGroupIdx[posX];
  const int32_t prefixY = g_lastCoeffGroupIdx[posY];
  for (int32_t i = 0; i < prefixX; ++i) {
    EncodeBin(B(ctu), 1, Ctx(ctu, CTX_LAST_X + offset + (i >> shift)));
  }
  if (prefixX < maxPrefix) EncodeBin(B(ctu), 0, Ctx(ctu, CTX_LAST_X + offset + (prefixX >> shift)));
  for (int32_t i = 0; i < prefixY; ++i) {
    EncodeBin(B(ctu), 1, Ctx(ctu, CTX_LAST_Y + offset + (i >> shift)));
  }
  if (prefixY < maxPrefix) EncodeBin(B(ctu), 0, Ctx(ctu, CTX_LAST_Y + offset + (prefixY >> shift)));
  // Prefixes up to 3 name a single coordinate. Coordinate 21 has prefix 8, which starts at 16, so
  // the suffix is 5 in 3 bits.
  if (prefixX > 3) {
    const int32_t bits = (prefixX >> 1) - 1;
    EncodeBinsEP(B(ctu), static_cast<uint32_t>(posX - g_lastCoeffMinInGroup[prefixX]), bits);
  }
  if (prefixY > 3) {
    const int32_t bits = (prefixY >> 1) - 1;
    EncodeBinsEP(B(ctu), static_cast<uint32_t>(posY - g_lastCoeffMinInGroup[prefixY]), bits);
  }
}

// Greater-1, greater-2, signs and remaining levels of one group whose
// absolute values are in coding order.
void CodeLevels(CtuEncodeContext* ctu, ResidualCodingInfo* info, const uint16_t* absLevels,
                int32_t n, int32_t group, bool luma) {
  // The context set depends on luma or chroma, on whether this is the group at the block's origin,
  // and on how the previously coded group ended. Groups must therefore be coded in order with the
  // same info record.
  int32_t ctxSet = (group == 0 || !luma) ? 0 : 2;
  if (info->lastGreater1Ctx == 0) ++ctxSet;
  const int32_t g1Base = CTX_ONE + (luma ? 0 : 16) + 4 * ctxSet;
  const int32_t g2Ctx = CTX_ABS + (luma ? 0 : 4) + ctxSet;
  int32_t greater1Ctx = 1;
  int32_t firstG1 = -1;
  // At most eight levels get an "above 1" flag, which limits the context-coded bins of a group.
  const int32_t flagged = std::min(n, 8);
  for (int32_t i = 0; i < flagged; ++i) {
    const uint32_t bin = absLevels[i] > 1 ? 1u : 0u;
    EncodeBin(B(ctu), bin, Ctx(ctu, g1Base + greater1Ctx));
    if (bin != 0) {
      // Zero is sticky: after one level above 1, the rest of the group uses context 0. Before
      // that, each level of 1 moves the context up, to 3 at most.
      greater1Ctx = 0;
      if (firstG1 < 0) firstG1 = i;
    } else if (greater1Ctx > 0 && greater1Ctx < 3) {
      ++greater1Ctx;
    }
  }
  info->lastGreater1Ctx = greater1Ctx;
  // One level per group gets an "above 2" flag, the first that is above 1.
  if (firstG1 >= 0) EncodeBin(B(ctu), absLevels[firstG1] > 2 ? 1u : 0u, Ctx(ctu, g2Ctx));
  EncodeBinsEP(B(ctu), info->cgSignBits[group], n);
  uint32_t rice = 0;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t level = absLevels[i];
    // The base is the smallest level the flags already sent leave possible. Levels 5, 1, 3 leave
    // remainders 5 - 3 = 2, none, and 3 - 2 = 1; from the ninth level on there are no flags and
    // the base is 1.
    int32_t base = 1;
    if (i < 8) {
      if (level <= 1) continue;  // greater1 flag 0
      if (i == firstG1) {
        if (level <= 2) continue;  // greater2 flag 0
        base = 3;
      } else {
        base = 2;
      }
    }
    XWriteCoefRemainExGolomb(ctu, static_cast<uint32_t>(level - base), rice);
    // The Rice parameter follows the level sizes up to 4. At 0 a level of 5 raises it to 1, and
    // then it takes a level above 6 to raise it again.
    if (level > static_cast<int32_t>(3u << rice)) rice = std::min(rice + 1, 4u);
  }
}

}  // namespace

// Codes or estimates one transform block: last position first, then the 4x4 groups from the last
// one back to the origin. A block of zeros writes nothing, so the coded block flag sent before
// must agree.
void CabacQuantedCoeffs(CtuEncodeContext* ctu, const CuContext* cu, const int16_t* coeff,
                        int32_t tu, int32_t size, int32_t comp) {
  const int32_t log2Size = Log2Of(size);
  const uint32_t kernel = QZE_GetKernelType();
  const int32_t nonZero =
      static_cast<int32_t>(g_wrapStatNonZeroKernel[kernel][log2Size - 2](coeff, size));
  if (nonZero == 0) return;
  const bool luma = comp == 0;
  ResidualCodingInfo info;
  info.log2Size = log2Size;
  info.size = size;
  info.isLuma = luma ? 1 : 0;
  info.scanIdx = 0;
  const int32_t mode = GetDirMode(cu, tu, comp);
  // Intra 4x4 blocks and 8x8 luma blocks pick the scan by mode: horizontal for near-vertical modes
  // around 26, vertical for near-horizontal ones around 10. The rest keep the diagonal scan.
  if (mode >= 0 && (log2Size == 2 || (log2Size == 3 && luma))) {
    if (mode >= 22 && mode <= 30) info.scanIdx = 1;
    if (mode >= 6 && mode <= 14) info.scanIdx = 2;
  }
  info.scan = g_lastScan[info.scanIdx][log2Size - 2];
  info.cgScan = g_lastScanCG[info.scanIdx][log2Size - 2];
  info.scan4x4 = g_scan4x4[info.scanIdx];
  info.csbfCtx = Ctx(ctu, CTX_SIG_CG + (luma ? 0 : 2));
  info.sigCtx = Ctx(ctu, CTX_SIG + (luma ? 0 : 27));
  if (log2Size == 2) {
    info.sigCtxOffset = 0;
  } else if (log2Size == 3) {
    info.sigCtxOffset = (luma && info.scanIdx != 0) ? 15 : 9;
  } else {
    info.sigCtxOffset = luma ? 21 : 12;
  }
  // The search gives the scan position of the last nonzero level and fills the per-group counts,
  // significance bits and sign bits read below. Position 37 means group 2, place 5.
  const int32_t lastScanPos =
      g_wrapSearchNonZeroOldKernel[kernel][0](info.scan, coeff, &info, nonZero);
  info.lastCg = lastScanPos >> 4;
  const int32_t lastRaster = info.scan[lastScanPos];
  int32_t posX = lastRaster % size;
  int32_t posY = lastRaster / size;
  // The vertical scan transmits the coordinates exchanged, and the decoder swaps them back.
  if (info.scanIdx == 2) std::swap(posX, posY);
  CodeLastPosition(ctu, posX, posY, log2Size, luma);

  const int32_t cgPerRow = size >> 2;
  info.codedCgMask = 0;
  info.lastGreater1Ctx = 1;
  // Estimation needs both the CU's request and no bound stream. The real pass clears the request
  // and binds a stream, so it takes the exact path.
  const bool estimate = cu->estimateMode != 0 && ctu->binding.bitstream == nullptr;
  for (int32_t g = info.lastCg; g >= 0; --g) {
    const int32_t cgRaster = info.cgScan[g];
    const int32_t cgX = cgRaster % cgPerRow;
    const int32_t cgY = cgRaster / cgPerRow;
    // Right and lower groups come earlier in this backward order, so their bits in the mask are
    // final. The mask is indexed by raster position, not scan position.
    const bool right = cgX + 1 < cgPerRow && ((info.codedCgMask >> (cgRaster + 1)) & 1) != 0;
    const bool below = cgY + 1 < cgPerRow && ((info.codedCgMask >> (cgRaster + cgPerRow)) & 1) != 0;
    bool coded = true;
    // The last group and the one at the origin are inferred as coded and send no flag, even if the
    // origin group is empty.
    if (g < info.lastCg && g > 0) {
      coded = info.cgNonZero[g] > 0;
      EncodeBin(B(ctu), coded ? 1u : 0u, info.csbfCtx + ((right || below) ? 1 : 0));
    }
    if (!coded) continue;
    info.codedCgMask |= uint64_t{1} << cgRaster;
    const int32_t pattern = (right ? 1 : 0) + (below ? 2 : 0);
    const uint8_t* map = log2Size == 2 ? g_tableCntCabac[4] : g_tableCntCabac[pattern];
    // Luma groups away from the origin use a second range of significance contexts, three further
    // on.
    const int32_t ctxOffset = log2Size == 2 ? 0 : info.sigCtxOffset + ((luma && g > 0) ? 3 : 0);
    const int16_t* group = coeff + cgY * 4 * size + cgX * 4;
    uint16_t absLevels[17];
    int32_t n;
    info.cgBase = g * 16;
    if (g == info.lastCg) {
      // The last position already tells that this level is nonzero. Its flag is dropped, its
      // magnitude goes in first, and scanning starts one place lower.
      info.scanPosInCg = (lastScanPos & 15) - 1;
      info.sigBitsLeft = static_cast<uint32_t>(info.cgSigBits[g]) >> 1;
      const int32_t lastInGroup = info.scan4x4[lastScanPos & 15];
      const int32_t v = group[(lastInGroup >> 2) * size + (lastInGroup & 3)];
      absLevels[0] = static_cast<uint16_t>(v < 0 ? -v : v);
    } else {
      info.scanPosInCg = 15;
      info.sigBitsLeft = info.cgSigBits[g];
    }
    const int32_t start = g == info.lastCg ? 1 : 0;
    // The estimate adds the cost of the significance flags to fracBits and lets the kernel gather
    // the magnitudes.
    if (estimate) {
      const uint32_t cost =
          g_wrapCostCoeffNxNKernel[kernel][0](&info, group, absLevels + start, map, ctxOffset);
      ctu->binding.engine->fracBits += cost;
      n = info.cgNonZero[g];
    } else {
      n = start;
      bool anySig = start != 0;
      for (int32_t p = info.scanPosInCg; p >= 0; --p) {
        const int32_t r = info.scan4x4[p];
        const uint32_t sig = info.sigBitsLeft & 1u;
        info.sigBitsLeft >>= 1;
        // A middle group flagged as coded must hold a nonzero level. If none was found before its
        // last place, that one is inferred.
        const bool inferred = p == 0 && g > 0 && g < info.lastCg && !anySig;
        if (!inferred) {
          // The DC coefficient has a context of its own, whatever the block size.
          const int32_t ctx = (p == 0 && g == 0) ? 0 : ctxOffset + map[r];
          EncodeBin(B(ctu), sig, info.sigCtx + ctx);
        }
        if (sig != 0) {
          const int32_t v = group[(r >> 2) * size + (r & 3)];
          absLevels[n++] = static_cast<uint16_t>(v < 0 ? -v : v);
          anySig = true;
        }
      }
    }
    if (estimate) {
      int32_t ctxSet = (g == 0 || !luma) ? 0 : 2;
      if (info.lastGreater1Ctx == 0) ++ctxSet;
      uint8_t* g1States = Ctx(ctu, CTX_ONE + (luma ? 0 : 16) + 4 * ctxSet);
      // The kernel takes one state pointer, so the "above 2" context is passed as a distance from
      // the "above 1" states.
      const int32_t g2Index = (CTX_ABS + (luma ? 0 : 4) + ctxSet) - (CTX_ONE + (luma ? 0 : 16) + 4 * ctxSet);
      const uint32_t packed =
          g_wrapCostC1C2FlagKernel[kernel][0](absLevels, std::min(n, 8), g1States, g2Index);
      // The packed result holds the cost in its low 24 bits, the ending context state in bits 26
      // and 27, and the index where remainders start in the top four.
      ctu->binding.engine->fracBits += packed & 0xFFFFFFu;
      info.lastGreater1Ctx = static_cast<int32_t>((packed >> 26) & 3u);
      const int32_t firstIdx = static_cast<int32_t>(packed >> 28);
      // Signs are bypass bins of one bit each, and a bit is 32768 cost units.
      ctu->binding.engine->fracBits += static_cast<uint64_t>(n) * 32768;
      const int32_t remainStart = firstIdx < 8 ? firstIdx : 8;
      ctu->binding.engine->fracBits +=
          static_cast<uint64_t>(g_wrapCostCoeffRemainKernel[kernel][0](absLevels, n, remainStart)) *
          32768;
    } else {
      CodeLevels(ctu, &info, absLevels, n, g, luma);
    }
  }
}

// ---------------------------------------------------------------- the CTU

namespace {

void CodeCuBody(CtuEncodeContext* ctu, CuContext* cu) {
  const bool intraSlice = SliceIsIntra(ctu);
  // Palette CUs count as intra in this flag; the palette flag that follows tells them apart.
  if (!intraSlice) CabacPredModeFlag(ctu, cu->predMode != kPredInter ? 1u : 0u);
  if (PaletteSyntaxOn(ctu) && cu->predMode != kPredInter && cu->width <= 32) {
    if (cu->predMode == kPredPalette) {
      // A palette CU has no partition mode, prediction modes or transform tree, so the body ends
      // here.
      CabacCuSccPLT(ctu, cu);
      return;
    }
    EncodeBin(B(ctu), 0, Ctx(ctu, CTX_PALETTE_MODE));
  }
  const bool intra = cu->predMode == kPredIntra;
  // Intra NxN exists at the smallest CU size alone, so larger intra CUs send no partition mode.
  if (!intra || cu->depth == 3) CabacPartMode(ctu, cu, cu->partMode, intra);
  if (intra) {
    GetIntraDirModeLuma(ctu, cu, 0, true);
    GetIntraDirModeChroma(ctu, cu);
  } else {
    GetPUWise(ctu, cu);
  }
  GetCoeffInfo(ctu, cu);
}

}  // namespace

// The CU list must be in z-order, because split flags and the QP group check rely on positions
// that grow.
void CabacCtuByCu(CtuEncodeContext* ctu) {
  const SliceEncCtx* slice = ctu->slice;
  const bool intraSlice = SliceIsIntra(ctu);
  for (int32_t i = 0; i < ctu->codedCuCount; ++i) {
    CuContext* cu = ctu->codedCuList[i];
    // The CU search may have left this set, which could make the residual coder look for an
    // estimate.
    cu->estimateMode = 0;
    CodeSplitFlags(ctu, cu);
    if (!intraSlice) {
      EncodeBin(B(ctu), cu->skipFlag, Ctx(ctu, CTX_SKIP_FLAG + SkipFlagCtxInc(ctu, cu)));
    }
    if (cu->skipFlag != 0) {
      // A skipped CU consists of its merge index; prediction mode, partition and residual are all
      // inferred.
      CabacMergeIdx(ctu, cu->mergeIdx[0]);
      continue;
    }
    CodeCuBody(ctu, cu);
  }
  // The slice ends at the picture's last CTU, where the terminating bin is 1 and the engine is
  // flushed.
  const uint32_t lastAddr = static_cast<uint32_t>(ctu->widthInCtus * ctu->heightInCtus) - 1;
  if (ctu->ctuAddr == lastAddr) {
    EncodeBinTrm1AndFlush(B(ctu));
  } else if (ctu->enc->pps.entropy_coding_sync_enabled_flag != 0 &&
             ctu->ctuX == ctu->widthInCtus - 1) {
    // With row synchronisation each CTU row is a substream of its own: a 0 says the slice goes on,
    // then a 1 ends the row and flushes the engine.
    EncodeBinTrm0(B(ctu));
    EncodeBinTrm1AndFlush(B(ctu));
  } else {
    EncodeBinTrm0(B(ctu));
  }
  (void)slice;
}

// CTUs that share a row state must come here one after another in coding order, since each
// continues from the contexts and engine the last one left.
void EntropyCodeCtu(CtuEncodeContext* ctu) {
  SliceEncCtx* slice = ctu->slice;
  // With synchronisation on, each CTU row has its own state and stream; otherwise the whole
  // picture uses entry 0.
  const int32_t row = ctu->enc->pps.entropy_coding_sync_enabled_flag != 0 ? ctu->ctuY : 0;
  EbacState* state = &slice->encodeEngineArray[row];
  ctu->binding.ctxModels = state->ctx;
  ctu->binding.engine = &state->engine;
  ctu->binding.bitstream = &slice->cabacToEhktArray[row];
  // SAO parameters lead the CTU's syntax, ahead of the first split flag.
  if (slice->sliceSaoLuma != 0 || slice->sliceSaoChroma != 0) GetInputOfCabacSao(ctu);
  // The bit estimates of the CU search write QP deltas too and leave the
  // marker of the last coded group behind; the real pass starts clean.
  ctu->lastDqpZIdx = -1;
  CabacCtuByCu(ctu);
}

}  // namespace qze
