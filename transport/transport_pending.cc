// The parts of the video transport that are not built yet, in one place.
// Each seam answers kTroxNotAvailable where a caller would expect work done,
// and does nothing where doing nothing is the right answer without the part:
//
// - FEC decoding in the receive jitter buffer (protection groups, decoder
//   runs, RERS judging): the jitter buffer refuses a decoder, so a stream
//   that negotiated FEC receives without it and recovers losses by NACK and
//   key frames only; the FEC step per packet has nothing to rebuild.
// - Paced output with catch-up: JitterBuffer::OutputBuiltFrames
//   (jitter_buffer.cc) hands out built frames in order meanwhile.
//
// A part that lands replaces its section here with the real functions.
#include "transport/recovery/jitter_buffer/jitter_buffer.h"
#include "transport/trox/trox_log.h"

namespace trox {

// ---- FEC decoding in the jitter buffer ----

int32_t JitterBuffer::RegisterFec(FecDecBase* fec) {
  TROX_LOG_ID(kLogInfo, id_, "enter");
  if (fec == nullptr) {
    return 0;
  }
  // Storing the decoder would promise recovery the buffer does not run.
  TROX_LOG_ID(kLogWarn, id_, "FEC recovery not available, decoder not kept");
  return kTroxNotAvailable;
}

int32_t JitterBuffer::FecDecProcess(RtpBufferWrapper*) { return 0; }

}  // namespace trox
