// The process's time for timed logic, and the bookkeeping that lets a
// step-mode driver run the whole process on virtual time.
//
// Clock: the engine's and the network adaptation's clocks read ClockNowUs()
// unless a test installed its own. Normally it is the monotonic clock; while
// a virtual clock is set (the virtual audio device in step mode, the example
// caller's virtual-time call), it is a value that only the driver moves, so
// every time stamp, interval and delay measured inside follows the driver.
//
// Hand-overs: a thread that wakes another to work on what it produced counts
// the hand-over on the consumer's HandOverCount; the consumer takes the
// count when it wakes and marks it served when the work is done. A driver
// that ran one step of the device then waits with WaitForHandOversServed
// until everything the step set off, thread after thread, has run: the step
// is over, and what happens next depends only on the next step. Outside
// step mode nobody waits; a hand-over costs two atomic operations.
#ifndef PLATFORM_OS_STEP_CLOCK_H
#define PLATFORM_OS_STEP_CLOCK_H

#include <atomic>
#include <cstdint>

namespace platform {
namespace os {

// Microseconds: the virtual clock while one is set, else CLOCK_MONOTONIC.
int64_t ClockNowUs();
// True while a virtual clock is set.
bool ClockIsVirtual();
// Sets the virtual clock (turning it on) to `nowUs`, which must not be
// behind its current value (a smaller value is ignored; 0 on success, -1
// when ignored). Any thread; readers see the new value at once.
int SetVirtualClockUs(int64_t nowUs);
// Back to the monotonic clock.
void ClearVirtualClock();

// One consumer's count of hand-overs not yet taken.
class HandOverCount {
 public:
  // Producer: call before waking the consumer.
  void Posted();
  // Consumer: call when it wakes, before it looks for work; answers the
  // hand-overs it now serves (possibly 0).
  uint32_t Take();
  // Consumer: call once the work found after Take() is done.
  static void Served(uint32_t taken);
  // For a queue that serves its hand-overs one at a time (a message queue):
  // call once one of them is done, instead of Take() and Served().
  void ServedOne();

 private:
  std::atomic<uint32_t> posted_{0};
};

// Waits until every hand-over of the process was served, for at most
// `boundMs` milliseconds of real time: true when they all were.
bool WaitForHandOversServed(int64_t boundMs);
// Hand-overs posted and not yet served (diagnostics and tests).
uint32_t HandOversOutstanding();

}  // namespace os
}  // namespace platform

#endif  // PLATFORM_OS_STEP_CLOCK_H
