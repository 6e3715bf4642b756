// Intra block copy: a CU of an intra picture predicted from the already
// reconstructed (not yet loop-filtered) part of the same picture, coded as an
// inter CU whose reference is the current picture. This unit holds the block
// vector search (recently used vectors, line scans, the hash tables of 8x8
// blocks), the rule that keeps a vector inside what a decoder - and a
// wavefront row thread - has already reconstructed, the vector predictors,
// and the CU evaluations that offer the result to the CU decision.
//
// Everything here runs on the row thread that owns the CTU context; with
// several row threads each CTU row appends to its own chains of the hash
// tables, and the other rows read them (scc_ibc_hash.cc).
#ifndef CODECS_SCREEN_ENCODER_H265ENCODER_SCC_IBC_H
#define CODECS_SCREEN_ENCODER_H265ENCODER_SCC_IBC_H

#include <cstdint>

#include "codecs/screen_encoder/h265encoder/enc_types.h"

namespace qze {

// Hash kinds: an 8x8 block, the bottom 8x4 half and the right 4x8 half.
constexpr int32_t IBC_SIZE_2NX2N = 0;
constexpr int32_t IBC_SIZE_8X4 = 1;
constexpr int32_t IBC_SIZE_4X8 = 2;
constexpr int32_t kIbcNoHash = -1;
// A candidate cost at or above this means no result.
constexpr uint32_t kIbcNoCost = 0x10000000u;
constexpr uint32_t kIbcEmptySlot = 0xFFFFFFFFu;
// Cost given to a vector whose chroma failed the fast-mode check.
constexpr uint32_t kIbcChromaRejectCost = 15000;

// Packs a whole-sample block vector as a quarter-sample motion vector.
inline int32_t PackBv(int32_t bx, int32_t by) {
  return static_cast<int32_t>((static_cast<uint32_t>(by * 4) << 16) |
                              (static_cast<uint32_t>(bx * 4) & 0xFFFFu));
}

// Whether a decoder has reconstructed every sample the W x H block at
// (x + bx, y + by) needs when the PU at (x, y) is coded (picture
// coordinates; cuZ is the z-index of the CU's first 4x4 unit). An odd
// component needs two more samples on that axis, for the chroma filter. A
// block in a CTU row above may lie at most as many CTUs to the right as rows
// above, which keeps wavefront row threads from reading unfinished CTUs.
bool IsIBCMvValid(int32_t picWidth, int32_t picHeight, int32_t x, int32_t y, int32_t w, int32_t h,
                  int32_t bx, int32_t by, int32_t cuZ);
// Same rule for a PU position inside a CTU context.
bool IsIBCMvValidCtu(const CtuEncodeContext* ctu, int32_t x, int32_t y, int32_t w, int32_t h,
                     int32_t bx, int32_t by, int32_t cuZ);

// The two block-vector predictors of PU pu of cu (quarter samples, as a
// decoder derives them from the neighbours' motion).
void GetIbcAmvpCands(const CtuEncodeContext* ctu, const CuContext* cu, int32_t pu, int32_t out[2]);

// Bits of one vector-difference component (whole samples).
uint32_t IbcComponentBits(int32_t v);

// The vector search of PU pu; the result lands in ctu->ibc.puCost[pu] and,
// when one was found, in the CU's motion record of that PU.
void PredIBCSearch(CtuEncodeContext* ctu, CuContext* cu, int32_t pu);
void SetIBCSearchRange(CtuEncodeContext* ctu, const CuContext* cu, int32_t pu, int32_t w, int32_t h);
uint32_t CalcSadCost(CtuEncodeContext* ctu, const CuContext* cu, int32_t pu, int32_t bx, int32_t by,
                     int32_t* mvpIdx);
void InitIBCCandParams(CtuEncodeContext* ctu);
// Offers (cost, vector) to the two-entry candidate list; 1 when the best cost
// reached the early-stop threshold of the CU's shape.
int32_t CheckSadBestCand(CtuEncodeContext* ctu, const CuContext* cu, uint32_t cost, int32_t bx,
                         int32_t by, int32_t mvpIdx);
void SaveIBCSearchResult(CtuEncodeContext* ctu, CuContext* cu, int32_t pu);
void UpdatelastIBCMv(CtuEncodeContext* ctu, const MvField* mv);
// Early-stop threshold by part mode (0 2Nx2N, 1 2NxN, 2 Nx2N) and depth.
uint32_t IbcStopThreshold(int32_t partMode, int32_t depth);

// Hash tables: emptied at the start of a picture, filled with each coded
// CTU's positions, and, with several row threads, told that a CTU of the
// row is done (every CTU, whether it inserted or not): the CTUs below it
// see the row's positions up to there.
int32_t ResetIBCHashTable(FrameEncCtx* frame);
void UpdateIBCHashTable(CtuEncodeContext* ctu);
void CloseIBCHashTableCtu(CtuEncodeContext* ctu);
// Features and hash of the 8x8 source block at picture position (x, y).
void IBCHashTableIndex(CtuEncodeContext* ctu, int32_t x, int32_t y, int32_t w, int32_t h);
void IBCHashTableIndexPFrame(CtuEncodeContext* ctu, int32_t x, int32_t y, int32_t w, int32_t h);
void IBCHashTableIndex8x4(CtuEncodeContext* ctu, int32_t x, int32_t y);
void IBCHashTableIndex4x8(CtuEncodeContext* ctu, int32_t x, int32_t y);
// One insertion of hash value h of the kind for the 8x8 block at (x, y)
// into the rings (one row thread).
void UpdateHashTable(IbcContext* ibc, int32_t kind, int32_t x, int32_t y, int32_t h);
// Search budget from the block activity and part mode.
int32_t GetMaxIterNum(int32_t activity, int32_t partMode);
void IBCHashSearch(CtuEncodeContext* ctu, CuContext* cu, int32_t pu, int32_t activity);
void IBCHashSearch8x4(CtuEncodeContext* ctu, CuContext* cu, int32_t pu);
void IBCHashSearch4x8(CtuEncodeContext* ctu, CuContext* cu, int32_t pu);

// CU evaluations offered to the CU decision: a 2Nx2N CU of width 8 or 16,
// and (intra pictures) an 8x8 CU as two 4x8 or two 8x4 PUs. Each adopts the
// CU as the depth's best when it is cheaper. DoIBC2Nx2N answers 1 when an
// intra picture's CU was settled as a block-copy skip (the node's search
// ends there), else 0; DoIBCNx2N answers the CU's cost, kIbcNoCost when a PU
// found no vector.
int32_t DoIBC2Nx2N(CtuEncodeContext* ctu, int32_t depth, int32_t zpos);
uint64_t DoIBCNx2N(CtuEncodeContext* ctu, int32_t zpos);
void DoIBC2NxN(CtuEncodeContext* ctu, int32_t zpos);

}  // namespace qze

#endif  // CODECS_SCREEN_ENCODER_H265ENCODER_SCC_IBC_H
