// The final report of a call, per receiving side: what the wire did to the
// packets sent towards it, what the layer reported, what it cost, and how
// close what it played is to what the far side spoke. Printed for people,
// plus one "result:" line per side that scripts and tests read.
#ifndef EXAMPLES_LOOPBACK_CALL_CALL_REPORT_H
#define EXAMPLES_LOOPBACK_CALL_CALL_REPORT_H

#include <cstdint>
#include <string>

#include "examples/loopback_call/audio_compare.h"
#include "examples/loopback_call/wire_analysis.h"

namespace loopback {

struct SideReport {
  char side = 'A';          // the side that listened
  WireTotals wire;          // packets sent towards it by the far side
  bool wireKnown = true;    // false where no probe saw the far side's packets
  uint64_t packetsReceived = 0;
  double cpuSeconds = 0.0;  // of this side's process
  double mosEstimate = -1.0;          // the engine's, < 0: not reported
  int64_t concealedFrames = -1;       // < 0: not reported
  int64_t stretchedFrames = -1;       // < 0: not reported
  ComparisonReport comparison;        // its loudspeaker against the far microphone
  bool compared = false;
  bool linedUp = false;               // the files were put on one time line
  std::string outputWav;
  std::string farInputWav;
};

// Prints the human report of one side.
void PrintSideReport(const SideReport& r);
// "result: side=B ncc=0.931 segsnr_db=12.4 delay_ms=96.0 longest_gap_ms=0 gaps_over_60ms=0
//  rtp_sent=250 rtp_lost=25 recovered=21 still_lost=4 mos=2.90 cpu_s=1.92"
std::string ResultLine(const SideReport& r);

}  // namespace loopback

#endif  // EXAMPLES_LOOPBACK_CALL_CALL_REPORT_H
