// The final report of a call, per receiving side: what the wire did to the
// packets sent towards it, what the layer reported (its statistics record's
// MOS estimate and jitter-buffer figures), what it cost, and how close what
// it played is to what the far side spoke, overall and second by second.
// Printed for people, plus one "result:" line per side that scripts and
// tests read, and a CSV of the per-second delay and correlation.
#ifndef EXAMPLES_LOOPBACK_CALL_CALL_REPORT_H
#define EXAMPLES_LOOPBACK_CALL_CALL_REPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "examples/loopback_call/audio_compare.h"
#include "examples/loopback_call/endpoint.h"
#include "examples/loopback_call/wire_analysis.h"

namespace loopback {

// The per-second figures are judged from this many seconds into the call:
// the jitter buffer settles on the stream in its first two seconds.
constexpr double kSettleSeconds = 2.0;

struct SideReport {
  char side = 'A';          // the side that listened
  WireTotals wire;          // packets sent towards it by the far side
  bool wireKnown = true;    // false where no probe saw the far side's packets
  uint64_t packetsReceived = 0;
  EndpointCounters counters;          // the side's figures when it stopped
  ComparisonReport comparison;        // its loudspeaker against the far microphone
  std::vector<SecondFigure> seconds;  // the same, second by second
  Steadiness steadiness;              // of those, from kSettleSeconds on
  bool compared = false;
  bool linedUp = false;               // the files were put on one time line
  std::string outputWav;
  std::string farInputWav;
};

// Reads the side's loudspeaker file and the far side's microphone file,
// lines them up (`speakerNs`, `micNs`: when each device started; 0 unknown)
// and fills the comparison, the per-second figures and their steadiness.
// Leaves `compared` false when a file cannot be read or they do not match.
void CompareFiles(SideReport* r, int64_t speakerNs, int64_t micNs, double maxDelayMs,
                  double followSpanMs);

// Prints the human report of one side.
void PrintSideReport(const SideReport& r);
// "result: side=B ncc=0.931 segsnr_db=12.4 delay_ms=96.0 ... concealed=12 stretched=0
//  late=0 jb_ms=40 delay_min_ms=92.0 delay_max_ms=98.1 delay_move_ms=4.2 ncc_min=0.941"
std::string ResultLine(const SideReport& r);
// time_s,side,delay_ms,ncc,speaks for every compared second of the sides.
bool WriteDelayCsv(const std::string& path, const std::vector<SideReport>& sides);

}  // namespace loopback

#endif  // EXAMPLES_LOOPBACK_CALL_CALL_REPORT_H
