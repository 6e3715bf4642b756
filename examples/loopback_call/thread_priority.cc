/*
 * Moves the calling thread itself to SCHED_FIFO, so each thread must call it; a priority of 0
 * becomes the policy's minimum, 1 on Linux.
 */
#include "examples/loopback_call/thread_priority.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>

namespace loopback {

bool RaiseToRealTime(int priority) {
  sched_param param{};
  param.sched_priority = std::min(std::max(priority, sched_get_priority_min(SCHED_FIFO)),
                                  sched_get_priority_max(SCHED_FIFO));
  return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
}

}  // namespace loopback
