/*
 * Lets a palette CU take its colours and index map from an enclosing palette CU, and lets a cheap
 * palette result end a node's search. CallDoPaletteMode runs a trial; inside it, DoPaletteMode
 * asks JudgeLastCuPltAvail for a source, copies the window through
 * MapPalIndexPerPixelFromLastCuOrCu32 and stores the CU with RecordLastPalCu. The shared state is
 * lastPalCu and lastPalSize in the CTU context. Since lastPalCu holds plain pointers to CUs, a
 * larger CU has to be tried before those inside it to serve as their source.
 */
#include "codecs/screen_encoder/h265encoder/scc_pal_reuse.h"

#include <atomic>
#include <cstring>

#include "codecs/screen_encoder/h265encoder/encoder.h"
#include "codecs/screen_encoder/h265encoder/scc_pal.h"

namespace qze {

// Both limits are strict: at depth 1, 149 bits with distortion 499 end the search, while 150 bits
// do not.
const uint16_t kPalExitCount[4] = {10, 150, 50, 10};
const uint32_t kPalExitDist[4] = {0xFFFFFFFFu, 500, 200, 100};

namespace {

// The source CU of a reuse index: the last 16x16 sits one depth below the
// 8x8 CUs' parent slot, the last 32x32 one below the 16x16 ones'.
inline int32_t SourceDepthSlot(int32_t srcIdx) { return srcIdx + 1; }

// DoPaletteMode clears palDone on entry and sets it once the CU is costed or refused, so a CU that
// is recorded but not yet costed does not qualify.
bool CompletedPalette(const CuContext* p) {
  return p != nullptr && p->pal != nullptr && p->pal->palDone == 1;
}

// The CU lies wholly inside the source: offsets from the source's corner are
// never negative and the window ends inside it. A source left over from
// another node, CTU or picture fails here.
bool Encloses(const CuContext* src, const CuContext* cu, int32_t maxOffset) {
  const int32_t dx = cu->pelX - src->pelX;
  const int32_t dy = cu->pelY - src->pelY;
  return dx >= 0 && dy >= 0 && dx <= maxOffset && dy <= maxOffset && dx + cu->width <= src->width &&
         dy + cu->width <= src->width;
}

}  // namespace

void ResetPalReuseMemory(CtuEncodeContext* ctu) {
  for (int32_t d = 0; d < 4; ++d) {
    ctu->lastPalCu[d] = nullptr;
    ctu->lastPalSize[d] = 0;
  }
}

void RecordLastPalCu(CtuEncodeContext* ctu, CuContext* cu) {
  const int32_t depth = cu->depth;
  if (depth < 0 || depth > 2 || cu->pal == nullptr) return;
  // The two arrays are offset by one: a 16x16 CU at depth 2 goes to lastPalCu[3], its size to
  // lastPalSize[2], which matches kPalReuseFrom16x16.
  ctu->lastPalCu[depth + 1] = cu;
  ctu->lastPalSize[depth] = static_cast<int16_t>(cu->pal->size);
}

int32_t JudgeLastCuPltAvail(const CtuEncodeContext* ctu, const CuContext* cu) {
  int32_t src = kPalReuseNone;
  if (cu->depth == 3) {
    const CuContext* p = ctu->lastPalCu[3];
    if (p != nullptr) {
      // The 32x32 is consulted only when a 16x16 is recorded but not completed; a completed 16x16
      // that does not enclose the CU yields no reuse.
      if (CompletedPalette(p)) {
        if (Encloses(p, cu, 15)) src = kPalReuseFrom16x16;
      } else {
        const CuContext* g = ctu->lastPalCu[2];
        if (CompletedPalette(g) && Encloses(g, cu, 31)) src = kPalReuseFrom32x32;
      }
    }
  } else if (cu->depth == 2) {
    const CuContext* p = ctu->lastPalCu[2];
    if (CompletedPalette(p) && Encloses(p, cu, 31)) src = kPalReuseFrom32x32;
  }
  if (src != kPalReuseNone && ctu->lastPalSize[src] <= 0) src = kPalReuseNone;
  return src;
}

int32_t DoMapPalIndexPerPixelFromLastCuOrCu32(CuContext* cu, const CuContext* src, int32_t offX, int32_t offY) {
  PaletteCuData* pal = cu->pal;
  const PaletteCuData* from = src->pal;
  const int32_t n = cu->width;
  const int32_t sn = src->width;
  int16_t newIndex[kPaletteMaxEntries];
  for (int16_t& v : newIndex) v = -1;
  int32_t size = 0;
  for (int32_t r = 0; r < n; ++r) {
    const int16_t* row = from->indexMap + (offY + r) * sn + offX;
    int16_t* out = pal->indexMap + r * n;
    for (int32_t c = 0; c < n; ++c) {
      const int16_t v = row[c];
      // The range test must come before v indexes newIndex and the source's palette.
      if (v == kPaletteEscape || v < 0 || v >= from->size) {
        out[c] = kPaletteEscape;
        continue;
      }
      // A window reading 5, 5, 2, 5 becomes 0, 0, 1, 0, with source colours 5 and 2 copied to
      // entries 0 and 1.
      if (newIndex[v] < 0) {
        newIndex[v] = static_cast<int16_t>(size);
        for (int32_t k = 0; k < 3; ++k) pal->entry[k][size] = from->entry[k][v];
        ++size;
      }
      out[c] = newIndex[v];
    }
  }
  pal->size = size;
  pal->transpose = from->transpose;
  return size;
}

int32_t MapPalIndexPerPixelFromLastCuOrCu32(CtuEncodeContext* ctu, CuContext* cu, int32_t srcIdx) {
  if (srcIdx != kPalReuseFrom16x16 && srcIdx != kPalReuseFrom32x32) return -1;
  const CuContext* src = ctu->lastPalCu[SourceDepthSlot(srcIdx)];
  if (src == nullptr || src->pal == nullptr || cu->pal == nullptr) return -1;
  const int32_t dx = cu->pelX - src->pelX;
  const int32_t dy = cu->pelY - src->pelY;
  // A transposed source keeps its map transposed, so the window's corner
  // moves with it.
  const bool rotated = src->pal->transpose != 0;
  const int32_t offX = rotated ? dy : dx;
  const int32_t offY = rotated ? dx : dy;
  if (DoMapPalIndexPerPixelFromLastCuOrCu32(cu, src, offX, offY) <= 0) return -1;
  cu->pal->mapReused = 1;
  return 0;
}

int32_t CallDoPaletteMode(CtuEncodeContext* ctu, int32_t depth, int32_t zpos) {
  if (depth == 1) ResetPalReuseMemory(ctu);
  DoPaletteMode(ctu, depth, zpos);
  if (ctu->enc->tools.paletteEarlyExitOn == 0) return 0;
  // The test looks at the depth's best CU, not at the trial's result, so a failed trial can still
  // end the search if an earlier palette CU is the best.
  if (PalExitReached(ctu->bestCu[depth], depth) == 0) return 0;
  ctu->enc->paletteEarlyExits.fetch_add(1, std::memory_order_relaxed);
  return 1;
}

int32_t PalExitReached(const CuContext* best, int32_t depth) {
  if (best == nullptr || depth < 0 || depth > 3) return 0;
  if (best->predMode != kPredPalette || best->paletteUsed == 0) return 0;
  return best->palSyntaxBits < kPalExitCount[depth] && best->distortion < kPalExitDist[depth] ? 1 : 0;
}

}  // namespace qze
