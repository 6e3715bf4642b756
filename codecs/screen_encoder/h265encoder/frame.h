// The coding of one picture inside the frame context: frame, NAL and slice
// types, temporal layer and picture order count, reference pictures and
// long-term references, the reference picture set and list, the picture QP,
// the parameter sets before an IDR picture, the slices, the picture borders,
// then the statistics for rate control, the reconstruction callbacks, the
// recycling of reconstructed pictures and the output callback.
#ifndef CODECS_SCREEN_ENCODER_H265ENCODER_FRAME_H
#define CODECS_SCREEN_ENCODER_H265ENCODER_FRAME_H

#include <cstdint>

#include "codecs/screen_encoder/h265encoder/encoder.h"

namespace qze {

constexpr int32_t kInvalidBlockSize = 16;

// The block-shape index of a width and height; 16 (logged) for a width that
// has no entry.
int32_t GetBlockSize(int32_t width, int32_t height);

int32_t EncodeProcess(Qz265EncoderObject* enc, FrameEncCtx* frame);
int32_t EncodeFrame(FrameEncCtx* frame);
int32_t EncodeDone(Qz265EncoderObject* enc, FrameEncCtx* frame);
int32_t ExtendRecPicBorder(Qz265EncoderObject* enc, RecFrameBuffer* rec);
void InitSaoCtrlPara(FrameEncCtx* frame);
void JudgeFrameSaoFlag(FrameEncCtx* frame);

}  // namespace qze

#endif  // CODECS_SCREEN_ENCODER_H265ENCODER_FRAME_H
