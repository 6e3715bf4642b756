// Seams of the screen-content encoder that wait for the screen-content tools
// and inter coding: picture change analysis and block classification, the
// screen-content depth rules, palette syntax, and the inter, intra-block-copy
// and palette decisions. Each answers here with the behaviour the rest of the
// encoder can rely on until its stage lands (see screen_encoder_pending.cc
// for what each does meanwhile).
#ifndef CODECS_SCREEN_ENCODER_H265ENCODER_SCREEN_ENCODER_PENDING_H
#define CODECS_SCREEN_ENCODER_H265ENCODER_SCREEN_ENCODER_PENDING_H

#include <cstdint>

#include "codecs/screen_encoder/h265encoder/enc_types.h"
#include "codecs/screen_encoder/system/qze_encoder.h"

namespace qze {

// Picture class of natural content: the intra search tries every intra mode.
constexpr int32_t kFrameSccNatural = 1;

// Palette CU syntax; no palette CU is chosen yet.
void CabacCuSccPLT(CtuEncodeContext* ctu, CuContext* cu);
// The window inputs of a submitted picture; 1 when isForegroundWindowMoving
// is above 1.
int32_t BackupLastFramePreProcessingResult(Qz265EncoderObject* enc, const QZE_InputFrame* input);
// Change analysis and block classification of a picture: every picture is
// treated as natural content that changed.
int32_t PreProcessingAndBlockClassificationToCurFrame(Qz265EncoderObject* enc, FrameEncCtx* frame);
int32_t GetFrameSccType(const FrameEncCtx* frame);
// The CTU's block-classification record (CTU type, 32x32, 16x16 and 8x8
// types, ...); null while pictures are not classified, which the depth
// rules read as natural content.
const uint8_t* GetCtuLcuTypeRecord(const CtuEncodeContext* ctu);
// Screen-content depth rules of intra pictures (angle classes, block-type
// split verdicts): every node keeps its depth and its split.
void CalAngIndexFor32x32Block(CtuEncodeContext* ctu);
void SelCuDepth(CtuEncodeContext* ctu);

}  // namespace qze

#endif  // CODECS_SCREEN_ENCODER_H265ENCODER_SCREEN_ENCODER_PENDING_H
