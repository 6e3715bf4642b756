// The encoder's deblocking pass: the standard's loop filter over the whole
// reconstructed picture, from the per-macroblock records the macroblock
// coder left in the picture's slot, so that later pictures predict from what
// a decoder holds. The filter controls never change (deblocking on, zero
// offsets), and every slice header says so.
#ifndef CODECS_H264_ENCODER_LOOPFILTER_QZ264E_LOOPFILTER_H
#define CODECS_H264_ENCODER_LOOPFILTER_QZ264E_LOOPFILTER_H

#include <cstdint>

struct QZ264ENCODER;

namespace qz264e {

extern const uint8_t LOOPFILTER_ALPHA_TABLE[52];
extern const uint8_t LOOPFILTER_BETA_TABLE[52];
extern const int32_t LOOPFILTER_TC0_TABLE[52][4];

struct QZ264E_LoopFilterState {
  int32_t iDisableDeblockingFilterIdc;
  int32_t iSliceAlphaC0OffsetDiv2;
  int32_t iSliceBetaOffsetDiv2;
};

}  // namespace qz264e

void QZ264E_InitLoopFilter(QZ264ENCODER* enc);
// Filters the current reconstructed picture in place and extends its
// borders, when a later picture may reference it.
void QZ264E_LoopFilterFrame(QZ264ENCODER* enc);

#endif  // CODECS_H264_ENCODER_LOOPFILTER_QZ264E_LOOPFILTER_H
