// CTU rows: a row job codes its CTUs in order (the whole slice with one row
// thread, one CTU row per job with several, as a wavefront), setting up each
// CTU (position, QP and lambdas, depth limits, source samples, neighbour
// availability), running the mode decisions, the reconstruction copy, the
// QP deltas and the entropy coding, and handing the context models and the
// palette predictor from each row to the next after its second CTU.
//
// Wavefront: a CTU of row y > 0 starts only after the CTU above and to the
// right of it is finished (a lag of two CTUs); the rows publish their column
// in SliceEncCtx::ctuXArray under wppColMutex, and a failed row wakes the
// rows waiting on it, which fail in turn.
#ifndef CODECS_SCREEN_ENCODER_H265ENCODER_CTU_H
#define CODECS_SCREEN_ENCODER_H265ENCODER_CTU_H

#include <cstdint>

#include "codecs/screen_encoder/h265encoder/encoder.h"

namespace qze {

// Builds a row context's CTU context with its CU records and buffers.
bool CreateCtuEncodeContext(Qz265EncoderObject* enc, FrameEncCtx* frame, SliceEncCtx* slice,
                            RowEncCtx* row);

void InitRowContext(RowEncCtx* row, uint32_t firstCtuAddr, uint32_t endCtuAddr);
void InitEbacSystem(CtuEncodeContext* ctu, int32_t sliceType, int32_t qp);
// 0 success, 1 failure (the row is then marked failed for the rows below).
int32_t EncodeRow(RowEncCtx* row);
// The thread-pool form of EncodeRow.
void EncodeRowJob(void* row);
// Publishes a failure of the row (for a row that could not be started).
void MarkRowFailed(RowEncCtx* row);
int32_t EncodeCtu(CtuEncodeContext* ctu);
void InitCtuQp(CtuEncodeContext* ctu);
void UpdateCtuRefQp(CtuEncodeContext* ctu);

}  // namespace qze

#endif  // CODECS_SCREEN_ENCODER_H265ENCODER_CTU_H
