// One slice per picture: the slice set-up (QP, chroma weight, lambdas and
// decision thresholds), the slice header values and the list of its syntax
// elements, the CTU rows run in turn or as wavefront rows on the row threads,
// and the join of the rows' substreams with their entry points into the slice
// NAL unit.
#ifndef CODECS_SCREEN_ENCODER_H265ENCODER_SLICE_H
#define CODECS_SCREEN_ENCODER_H265ENCODER_SLICE_H

#include <cstdint>

#include "codecs/screen_encoder/h265encoder/encoder.h"

namespace qze {

int32_t InitSliceContext(SliceEncCtx* slice, uint32_t sliceIdx);
int32_t EncodeSlice(SliceEncCtx* slice);
int32_t EncodeSliceEnd(SliceEncCtx* slice, uint32_t wppThreadNum);
void GetSliceHead(HeaderSyntaxBuffer* buf, SliceEncCtx* slice);
// The chroma QP of a luma QP (4:2:0 mapping of H.265 table 8-10).
int32_t ChromaQpFromLuma(int32_t qp);

}  // namespace qze

#endif  // CODECS_SCREEN_ENCODER_H265ENCODER_SLICE_H
