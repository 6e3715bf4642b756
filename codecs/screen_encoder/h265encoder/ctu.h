// CTU rows: a row codes its CTUs in order (the whole slice with one row
// thread; with several, the rows as a wavefront on more row contexts than
// threads, a thread moving to another row while its own waits), setting up each
// CTU (position, QP and lambdas, depth limits, source samples, neighbour
// availability), running the mode decisions, the reconstruction copy, the
// QP deltas and the entropy coding, and handing the context models and the
// palette predictor from each row to the next after its second CTU.
//
// Wavefront: a CTU of row y > 0 starts only after the CTU above and to the
// right of it is finished (a lag of two CTUs). The rows publish their column in
// SliceEncCtx::ctuXArray under wppColMutex. A row thread codes a row while
// the row above lets it, then takes the earliest row that can go on, or
// starts the next one on a free row context: a row held up no longer holds
// up its thread. A row whose QP follows the bits of the row T above (row
// QP control, T row threads) starts only after that row has ended. Every
// CTU sees exactly the CTUs the wavefront order guarantees, whatever the
// schedule (the block-copy hash tables the rows share in sets 3 and 4
// aside). A failed row stops every row thread.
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
// Codes the row's CTUs on the calling thread, with no row thread running
// beside it (one row thread, or the serial mode): 0 success, 1 failure.
int32_t EncodeRow(RowEncCtx* row);
// A row thread's job with wavefront rows (SliceEncCtx): until every row of
// the slice has ended or one failed, codes the CTUs the wavefront lets it,
// an earlier row's first. Each row thread of the slice runs one.
void RunWavefrontRows(void* slice);
int32_t EncodeCtu(CtuEncodeContext* ctu);
void InitCtuQp(CtuEncodeContext* ctu);
void UpdateCtuRefQp(CtuEncodeContext* ctu);

}  // namespace qze

#endif  // CODECS_SCREEN_ENCODER_H265ENCODER_CTU_H
