// Row-level QP control of CBR pictures: a picture whose QP came from the
// rate model also carries the model's bit target, and its CTU rows follow
// that target. The rows are split into T lanes (T = the wavefront thread
// count; row y belongs to lane y mod T) that share the picture's target
// equally. At the start of row y (y >= T) the bits row y - T spent against
// its own target move the QP of row y by up to 1.4 from the QP of row y - T,
// within 3 of the slice QP; the remaining lane budget is spread over the
// lane's remaining rows as their targets. A picture that turns out far more
// expensive than its target (a scroll starting, a new slide, the first
// picture) so pays part of the difference in its lower rows instead of
// overrunning the one-second budget.
//
// Threads: row y reads only rows y - T, y - 2T, ... of its lane, which have
// coded their last CTU (and recorded their bits) before row y can start:
// rows finish in order behind the wavefront, and row y waits for one of the
// T row contexts to come back. Every decision therefore depends only on the
// coded bits, never on scheduling.
#ifndef CODECS_SCREEN_ENCODER_H265ENCODER_ROW_QP_H
#define CODECS_SCREEN_ENCODER_H265ENCODER_ROW_QP_H

#include <cstdint>

#include "codecs/screen_encoder/h265encoder/enc_types.h"

namespace qze {

// Per picture, before the rows run: whether the rows follow a bit target.
void InitRowQpControl(SliceEncCtx* slice);

// The QP step of a row from what the row T above spent (r) against its
// target (t): -1.4, -0.7, 0, +0.7 or +1.4.
double AdjustRowQp(int64_t spentBits, int64_t targetBits);

// The row QP (integer part) of row y of the slice (0-based within the
// slice). At the row start (isRowStart) the row's QP and target are set;
// later calls return the row's QP.
int32_t GetRowSetQp(CtuEncodeContext* ctu, uint32_t y, bool isRowStart);

// After the last CTU of row y was entropy coded, before the row publishes
// its last column: records the bits the row wrote.
void RecordRowSpentBits(CtuEncodeContext* ctu, uint32_t y);

}  // namespace qze

#endif  // CODECS_SCREEN_ENCODER_H265ENCODER_ROW_QP_H
