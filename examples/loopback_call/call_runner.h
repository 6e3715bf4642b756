// The two ways the example carries a call, behind one entry each:
//   RunInProcessCall: both sides, each in a child process of its own (the
//     layer and its audio device are process-wide), with this process in
//     between as the simulated network: it receives every datagram a side
//     sends, passes it through the network model, writes the capture of
//     what arrived, and hands it to the other side at its arrival time.
//   RunUdpCall: one side in this process, the other a second process of the
//     example on 127.0.0.1, over real UDP sockets, after a small signalling
//     exchange that agrees on SSRCs and fresh SRTP keys.
// Both print the live lines and the final report, and write the CSV and the
// chart. They answer the process's exit code.
#ifndef EXAMPLES_LOOPBACK_CALL_CALL_RUNNER_H
#define EXAMPLES_LOOPBACK_CALL_CALL_RUNNER_H

#include <string>
#include <vector>

#include "examples/loopback_call/call_options.h"
#include "examples/loopback_call/call_stats.h"

namespace loopback {

constexpr int kExitOk = 0;
constexpr int kExitCallFailed = 1;
constexpr int kExitBadInput = 2;

// Where a call's files go.
struct CallFiles {
  std::string micA, micB;          // inputs (given, or generated speech)
  std::string speakerA, speakerB;  // what each side played
  std::string csv, chartScript, chartPng;
  std::string delayCsv;            // mouth-to-ear delay and correlation per second
  std::string pcap;                // "" for none
  // Video: what each side showed of the far side ("dir/a_received": .y4m,
  // _0002s.png, ..., _last.png) and its self-view (when asked for).
  std::string videoReceivedA, videoReceivedB;
  std::string selfViewA, selfViewB;
};

int RunInProcessCall(const CallOptions& options, const CallFiles& files);
int RunUdpCall(const CallOptions& options, const CallFiles& files);

// Fills `key` with fresh random bytes from the kernel; false when it fails.
bool RandomBytes(uint8_t* key, size_t len);

// Prints where the video files of the call are and how to look at them;
// the first of the files' pairs are side `firstSide`'s.
void PrintVideoFiles(const CallFiles& files, char firstSide);

// Draws the chart of `files.csv`; prints where it went, or why it is missing.
void DrawChart(const CallOptions& options, const CallFiles& files, const std::string& title,
               const ChartSeries& present);

}  // namespace loopback

#endif  // EXAMPLES_LOOPBACK_CALL_CALL_RUNNER_H
