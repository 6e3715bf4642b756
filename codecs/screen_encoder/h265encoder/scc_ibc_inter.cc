// Block copy and palette CUs in P pictures. A P picture of a screen-content
// set lists the picture being coded as the last reference of list 0, so a
// CU of text that was typed, scrolled or revealed in this picture can copy
// an earlier copy of the same glyphs from the area already coded, or be
// coded as a handful of colours, instead of paying for a residual against
// the previous picture. Which pictures search block copies is the picture
// analysis' decision; which CUs try the tools follows the text regions of
// the block classification.
#include "codecs/screen_encoder/h265encoder/scc_ibc_inter.h"

#include "codecs/screen_encoder/h265encoder/block_classification.h"
#include "codecs/screen_encoder/h265encoder/ctu_type_flags.h"
#include "codecs/screen_encoder/h265encoder/encoder.h"
#include "codecs/screen_encoder/h265encoder/preprocess.h"
#include "codecs/screen_encoder/h265encoder/scc_ibc.h"
#include "codecs/screen_encoder/h265encoder/scc_pal.h"
#include "codecs/screen_encoder/h265encoder/scc_pal_reuse.h"

namespace qze {

uint8_t SccInterToolsOfPicture(const FrameEncCtx* frame) {
  const Qz265EncoderObject* enc = frame->enc;
  if (IsIntraFrame(frame->frameType) || enc->tools.sccInterPicturesOn == 0) return 0;
  const PreProcessState* st = GetPreProcessState(frame);
  if (st == nullptr) return 0;
  uint8_t tools = 0;
  // The current picture is in the reference list only when the parameter
  // sets say so; a block vector without it would name another picture.
  if (frame->sccCurPicRefOn != 0 && st->curPicRefSearchOn != 0) tools |= kSccInterIbc;
  if (enc->tools.paletteOn != 0 && enc->sps.palette_mode_enabled_flag != 0) tools |= kSccInterPalette;
  return tools;
}

int32_t DoCurrentDepthOfSccInter(CtuEncodeContext* ctu, int32_t depth, int32_t zpos) {
  if (ctu->sccInterTools == 0 || depth == 0) return 0;
  const PreProcessState* st = GetPreProcessState(ctu->frame);
  if (st == nullptr) return 0;
  // Text regions of a screen picture only; a picture of natural content, a
  // window moving over unchanged text or fast motion gain nothing here.
  if (st->frameSccType != kFrameSccScreen || ctu->sccTypeMap[zpos] != kBlockTypeText) return 0;
  if (st->reclassifiedRegion == 0 && st->highMotionFlag != 0) return 0;
  if (st->movingWindowFlag != 0 && st->reclassifiedRegion == 0 && st->changedBlockRatio < 0.35) return 0;
  // An active CTU's change is motion, which the inter modes already
  // searched; a static one has nothing new to copy or to list colours of.
  if (CtuSkipsSccTrials(ctu)) return 0;
  const uint32_t exitThr = ctu->slice->earlyExitThrA[depth];
  const CuContext* best = ctu->bestCu[depth];
  if ((ctu->sccInterTools & kSccInterIbc) != 0 && st->reclassifiedRegion != 0 && depth >= 2 &&
      !(best != nullptr && best->cost < exitThr)) {
    if (DoIBC2Nx2N(ctu, depth, zpos) != 0) return 1;
  }
  best = ctu->bestCu[depth];
  if ((ctu->sccInterTools & kSccInterPalette) != 0 && !(best != nullptr && best->cost < exitThr)) {
    // A cheap palette CU ends the node: no intra trial, no split.
    if (CallDoPaletteMode(ctu, depth, zpos) != 0) return 1;
  }
  return 0;
}

void CountSccInterCus(const CtuEncodeContext* ctu) {
  uint64_t ibc = 0;
  uint64_t palette = 0;
  uint64_t merged = 0;
  uint64_t mergedPus = 0;
  const int32_t cur = ctu->frame->pocRel;
  for (int32_t i = 0; i < ctu->codedCuCount; ++i) {
    const CuContext* cu = ctu->codedCuList[i];
    if (cu->predMode == kPredPalette) {
      ++palette;
    } else if (cu->predMode == kPredInter && cu->mvField[0].refIdx[0] >= 0 && cu->mvField[0].refPoc[0] == cur) {
      ++ibc;
      if (cu->mergeFlag[0] != 0 || cu->skipFlag != 0) ++merged;
      if (cu->partMode != kPart2Nx2N) mergedPus += (cu->mergeFlag[0] != 0 ? 1u : 0u) + (cu->mergeFlag[1] != 0 ? 1u : 0u);
    }
  }
  if (merged != 0) ctu->enc->ibcMergedCus.fetch_add(merged, std::memory_order_relaxed);
  if (mergedPus != 0) ctu->enc->ibcMergedPartitionPus.fetch_add(mergedPus, std::memory_order_relaxed);
  if (IsIntraFrame(ctu->frameType)) return;
  if (ibc != 0) ctu->enc->ibcCusInInterPictures.fetch_add(ibc, std::memory_order_relaxed);
  if (palette != 0) ctu->enc->paletteCusInInterPictures.fetch_add(palette, std::memory_order_relaxed);
}

}  // namespace qze
