#include "platform/os/fifo_semaphore.h"

#include "platform/os/step_clock.h"

namespace platform {

void FifoSemaphore::Wait() {
  std::unique_lock<std::mutex> guard(lock_);
  const uint64_t ticket = nextTicket_++;
  auto ready = [&] { return serving_ == ticket && count_ > 0; };
  // A thread about to sleep here has done what it was woken for.
  if (!ready()) os::ServeHeldHandOvers();
  cond_.wait(guard, ready);
  --count_;
  ++serving_;
  // The next ticket holder may already be able to go.
  cond_.notify_all();
}

void FifoSemaphore::Signal() {
  std::lock_guard<std::mutex> guard(lock_);
  ++count_;
  cond_.notify_all();
}

uint32_t FifoSemaphore::Waiters() const {
  std::lock_guard<std::mutex> guard(lock_);
  return static_cast<uint32_t>(nextTicket_ - serving_);
}

}  // namespace platform
