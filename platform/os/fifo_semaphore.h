// Stand-in for the platform's kernel counting semaphore with first-in,
// first-out wake order. Linux sem_t wakes waiters in no particular order, so
// the order is built here from a mutex, a condition variable and tickets:
// every waiter draws a ticket on arrival and only the holder of the oldest
// outstanding ticket may take a unit of the count.
//
// All members may be called from any thread. Destroying a semaphore that
// still has waiters is the caller's error (as with the kernel object).
#ifndef PLATFORM_OS_FIFO_SEMAPHORE_H
#define PLATFORM_OS_FIFO_SEMAPHORE_H

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace platform {

class FifoSemaphore {
 public:
  explicit FifoSemaphore(uint32_t initialCount) : count_(initialCount) {}
  FifoSemaphore(const FifoSemaphore&) = delete;
  FifoSemaphore& operator=(const FifoSemaphore&) = delete;

  // Blocks until the count is positive and every earlier waiter has been
  // served, then takes one unit.
  void Wait();
  // Adds one unit and wakes the longest waiter.
  void Signal();
  // Test view: threads blocked in Wait().
  uint32_t Waiters() const;

 private:
  mutable std::mutex lock_;
  std::condition_variable cond_;
  uint64_t count_;
  uint64_t nextTicket_ = 0;   // handed to the next arriving waiter
  uint64_t serving_ = 0;      // oldest ticket not yet served
};

}  // namespace platform

#endif  // PLATFORM_OS_FIFO_SEMAPHORE_H
