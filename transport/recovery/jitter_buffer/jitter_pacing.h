// The playout pacing of the receive jitter buffer as plain arithmetic: how
// long the buffer waits between two frames. The normal interval follows the
// frame rate, the estimated jitter and the timestamp spacing; the catch-up
// interval runs faster when more complete frames wait than the jitter
// needs, and decides whether output goes "quick" (3 ms steps). Both are
// pure functions so the pacing can be checked case by case.
#ifndef TRANSPORT_RECOVERY_JITTER_BUFFER_JITTER_PACING_H
#define TRANSPORT_RECOVERY_JITTER_BUFFER_JITTER_PACING_H

#include <cstdint>

namespace trox {

struct JbPacingInput {
  uint32_t frameRate = 0;     // r: frames per second (0: not known yet)
  uint32_t okWaiting = 0;     // k: complete frames waiting
  int32_t jitter = 0;         // j: ms the pacing works with
  uint32_t protect = 1;       // u: the jitter in frames, at least 1
  uint32_t spacingMs = 0;     // d: candidate's timestamp distance to the last output
  uint32_t averageRate = 0;   // the 10-second average frame rate
  bool dataChannel = false;
  bool quickActive = false;   // the quick-output flag as it stands
};

// The normal interval in ms.
int32_t JbNormalInterval(const JbPacingInput& in);

// The catch-up interval in ms (frame rate not 0); `quick` tells whether
// output should go quick.
int32_t JbCatchUpInterval(const JbPacingInput& in, bool& quick);

}  // namespace trox

#endif  // TRANSPORT_RECOVERY_JITTER_BUFFER_JITTER_PACING_H
