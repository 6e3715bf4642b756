// The hand-over bookkeeping of a condition variable (step_clock.h tells
// what hand-overs are for): apart, so that the product's lock header can
// carry it without the clock's includes.
#ifndef PLATFORM_OS_WAKE_COUNT_H
#define PLATFORM_OS_WAKE_COUNT_H

#include <atomic>
#include <cstdint>

namespace platform {
namespace os {

// The hand-over bookkeeping of one condition variable: the waiters asleep
// on it, and whether a notification woke them to work. A notification that
// finds a waiter asleep posts one hand-over, which the first waiter it woke
// holds as it leaves its wait; further notifications before that add
// nothing (that waiter works on what they all set off). Every posted
// hand-over is held by exactly one woken waiter, whether or not the
// notifier holds the waiters' mutex and however a wait ends (notified,
// timed out, spuriously): the generation, the waiters and the posted mark
// are one atomic word, so a notifier decides to post on the very value a
// leaving waiter takes the post from. Any thread.
class WakeCount {
 public:
  // Waiter, before it sleeps: counts it among the sleepers and answers the
  // generation it sleeps in (pass it to Leave).
  uint64_t Sleep();
  // Waiter, once its wait ended: no longer a sleeper. When a notification
  // came since `generation`, it was woken, and takes the posted hand-over
  // if nobody took it yet (it then holds it, HoldHandOvers).
  void Leave(uint64_t generation);
  // Notifier: moves the generation on, and posts a hand-over when a waiter
  // sleeps and none is posted yet.
  void Notify();
  // Notifications so far (wrapping): a waiter compares it with the
  // generation Sleep answered.
  uint64_t Generation() const;

 private:
  std::atomic<uint64_t> state_{0};
};

}  // namespace os
}  // namespace platform

#endif  // PLATFORM_OS_WAKE_COUNT_H
