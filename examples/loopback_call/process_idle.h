// Whether the other threads of this process have work in hand: a thread
// that runs or waits for a processor counts as busy; one that waits for an
// event, a lock, a timeout or input counts as idle. The virtual-time call
// waits, after each of its steps, until the layer's threads have done what
// the step set off, also those (the video engine's) that hand their work on
// without telling a step driver.
//
// Read from /proc/self/task (Linux). Any thread; the caller itself is left
// out.
#ifndef EXAMPLES_LOOPBACK_CALL_PROCESS_IDLE_H
#define EXAMPLES_LOOPBACK_CALL_PROCESS_IDLE_H

#include <cstddef>
#include <cstdint>

namespace loopback {

// The number of other threads now running or runnable (-1 when /proc
// cannot be read).
int32_t BusyThreads();

// Waits, polling every `pollUs` of real time, until two polls in a row
// find no busy thread, at most `boundUs`. False when the bound ran out
// (a thread kept working: a long computation, or one that never sleeps).
bool WaitUntilIdle(int64_t boundUs, int64_t pollUs);

// The state letter of a /proc stat line ("pid (comm) S ..."), or 0 when
// the line does not parse. The name may hold spaces and parentheses: the
// state follows the last ')'.
char StatState(const char* line, size_t len);

}  // namespace loopback

#endif  // EXAMPLES_LOOPBACK_CALL_PROCESS_IDLE_H
