// The parts of the video transport that are not built yet, in one place.
// Each seam answers kTroxNotAvailable where a caller would expect work done,
// and does nothing where doing nothing is the right answer without the part:
//
// - Paced output with catch-up: JitterBuffer::OutputBuiltFrames
//   (jitter_buffer.cc) hands out built frames in order meanwhile.
//
// A part that lands replaces its section here with the real functions.
#include "transport/recovery/jitter_buffer/jitter_buffer.h"
#include "transport/trox/trox_log.h"

namespace trox {

}  // namespace trox
