// Seams of the screen-content encoder that wait for the screen-content tools
// and inter coding: picture change analysis and block classification, the
// screen-content depth rules, palette syntax, the inter, intra-block-copy
// and palette decisions, deblocking and SAO. Each answers here with the
// behaviour the rest of the encoder can rely on until its stage lands (see
// screen_encoder_pending.cc for what each does meanwhile).
#ifndef CODECS_SCREEN_ENCODER_H265ENCODER_SCREEN_ENCODER_PENDING_H
#define CODECS_SCREEN_ENCODER_H265ENCODER_SCREEN_ENCODER_PENDING_H

#include <cstdint>

#include "codecs/screen_encoder/h265encoder/enc_types.h"
#include "codecs/screen_encoder/system/qze_encoder.h"

namespace qze {

// The in-loop filters are not available yet: the encoder declares them off
// in its parameter sets and slice headers, so the stream stays exact.
constexpr bool kDeblockingAvailable = false;
constexpr bool kSaoAvailable = false;

// Block type of natural content: the intra search tries every intra mode.
constexpr uint8_t kBlockTypeNatural = 1;
constexpr int32_t kFrameSccNatural = 1;

// The window inputs of a submitted picture; 1 when isForegroundWindowMoving
// is above 1.
int32_t BackupLastFramePreProcessingResult(Qz265EncoderObject* enc, const QZE_InputFrame* input);
// Change analysis and block classification of a picture: every picture is
// treated as natural content that changed.
int32_t PreProcessingAndBlockClassificationToCurFrame(Qz265EncoderObject* enc, FrameEncCtx* frame);
int32_t GetFrameSccType(const FrameEncCtx* frame);
// Depth rule of a quadtree node: the current depth is tried when the node
// lies inside the picture, and the split is always wanted.
void GetBoundaryCurrentDepthAndSplitFlag(CtuEncodeContext* ctu, int32_t depth, int32_t zpos,
                                         bool inside, int32_t* doCurrent, int32_t* splitWanted);
void CalAngIndexFor32x32Block(CtuEncodeContext* ctu);
void SelCuDepth(CtuEncodeContext* ctu);
// The in-loop filters of a CTU; not reached while they are unavailable.
int32_t DeblockingFilterCtu(CtuEncodeContext* ctu);
int32_t SampleAdaptiveOffsetCtu(CtuEncodeContext* ctu);

}  // namespace qze

#endif  // CODECS_SCREEN_ENCODER_H265ENCODER_SCREEN_ENCODER_PENDING_H
