// The engine's sleep, on the process clock: monotonic in real time (a
// change of the date neither stretches nor cuts it short), and on virtual
// time a wait the step driver ends when it moves the clock past it. A
// sleep that overruns its request by more than 10 ms is traced as a
// warning on its first occurrence and on every 200th after (a
// process-wide count of overruns), so a stalled machine shows in the trace
// without flooding it.
#ifndef VIDEO_ENGINE_SYSTEM_SLEEP_MS_H
#define VIDEO_ENGINE_SYSTEM_SLEEP_MS_H

#include <cstdint>

namespace oxe_engine {

void SleepMS(int ms);

// Overrun bookkeeping, separate from the sleep so it can be exercised
// without depending on the machine: answers true when an overrun of
// `measured_ms` against `requested_ms` should be traced, and counts it.
bool SleepOverrunShouldTrace(int requested_ms, int64_t measured_ms);
// Overruns counted so far (process-wide).
uint32_t SleepOverrunCount();

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_SYSTEM_SLEEP_MS_H
