// The application's main queue: a serial queue with its own thread ("main
// queue") on which the audio session's notifications (interruptions, route
// changes, media-services resets, output volume, application state), the
// delayed call-end handler and the screen display's view changes are
// delivered, one at a time and in order.
//
// Delayed work waits on the monotonic clock. Tests do not wait for real
// delays: FireDelayed() makes every delayed item due at once, and Drain()
// returns when everything due has run.
//
// Work queued to run at once is a hand-over to the queue's thread
// (platform/os/step_clock.h): a step-mode driver that waits for the
// hand-overs of a step also waits for the notifications the step set off,
// so they take effect before the next step, not whenever the thread runs.
// Delayed work is not counted: it waits for real time, which a step never
// passes.
#ifndef PLATFORM_OS_MAIN_QUEUE_H
#define PLATFORM_OS_MAIN_QUEUE_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/os/step_clock.h"

namespace platform {
namespace os {

class MainQueue {
 public:
  MainQueue();
  ~MainQueue();
  MainQueue(const MainQueue&) = delete;
  MainQueue& operator=(const MainQueue&) = delete;

  // Runs `work` on the queue's thread after the work queued before it.
  void Async(std::function<void()> work);
  // Runs `work` no earlier than `delayMs` from now (or at FireDelayed()).
  void AsyncAfter(uint32_t delayMs, std::function<void()> work);
  // Test control: every delayed item becomes due now.
  void FireDelayed();
  // Test control: returns once nothing due is queued or running (delayed items
  // not yet due stay queued). Must not be called from the queue's own thread.
  void Drain();
  // Delayed items not yet run.
  size_t DelayedCount();

 private:
  using Clock = std::chrono::steady_clock;
  struct Item {
    Clock::time_point due;
    std::function<void()> work;
    bool handOver = false;  // queued to run at once: served once it ran
  };
  void Run();
  bool NextDue(Item* out);

  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<Item> items_;  // ordered by due time, then by arrival
  bool running_ = false;    // an item is executing
  bool stop_ = false;
  std::thread thread_;
  platform::os::HandOverCount handOvers_;
};

// The process-wide main queue; created on first use, lives for the process.
MainQueue& Main();

}  // namespace os
}  // namespace platform

#endif  // PLATFORM_OS_MAIN_QUEUE_H
