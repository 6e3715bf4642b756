// Waiting for another thread in the video engine's tests: a latch and a
// bounded wait for a condition. A test never counts rounds or sleeps for
// another thread; it waits for what that thread does, with a bound far above
// any real run so that a fault fails the test instead of hanging it.
#ifndef VIDEO_ENGINE_SYSTEM_TESTS_ENGINE_TEST_WAITS_H
#define VIDEO_ENGINE_SYSTEM_TESTS_ENGINE_TEST_WAITS_H

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "video_engine/system/trace_impl.h"

namespace engine_test_waits {

// Far above what any wait of these tests takes on a loaded machine.
constexpr std::chrono::seconds kGenerousWait{20};

// Operations reports are queued by the trace and handed to its report
// callback by the writer: this delivers (or waits for) those made so far.
// False when they did not arrive within the bound.
inline bool DeliverQueuedReports() {
  return oxe_engine::TraceImpl::Instance()->FlushReports(
      static_cast<unsigned long>(std::chrono::milliseconds(kGenerousWait).count()));
}

// Opens once; every wait after that returns at once.
class Latch {
 public:
  void Open() {
    std::lock_guard<std::mutex> hold(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // True once open; false when the bound passed first.
  bool Wait(std::chrono::milliseconds bound = kGenerousWait) {
    std::unique_lock<std::mutex> hold(mutex_);
    return changed_.wait_for(hold, bound, [this] { return open_; });
  }
  bool IsOpen() {
    std::lock_guard<std::mutex> hold(mutex_);
    return open_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

// The application's own lock in tests of callbacks that take it: recursive
// for its owner, and a wait for it can give up after a bound, so that a test
// showing a deadlock fails instead of hanging. (Built on a mutex and a
// condition variable: ThreadSanitizer follows these, while timed locks of
// the standard library are not all seen by it.)
class BoundedLock {
 public:
  // True once held (again, for its owner); false when the bound passed.
  bool LockWithin(std::chrono::milliseconds bound = kGenerousWait) {
    std::unique_lock<std::mutex> hold(mutex_);
    const std::thread::id me = std::this_thread::get_id();
    if (!free_.wait_for(hold, bound, [&] { return depth_ == 0 || owner_ == me; })) {
      return false;
    }
    owner_ = me;
    ++depth_;
    return true;
  }
  void Unlock() {
    std::lock_guard<std::mutex> hold(mutex_);
    if (depth_ > 0 && --depth_ == 0) {
      owner_ = std::thread::id();
      free_.notify_all();
    }
  }
  // Holds the lock for its scope (taken within the generous bound).
  class Hold {
   public:
    explicit Hold(BoundedLock& lock) : lock_(lock), held_(lock.LockWithin()) {}
    ~Hold() {
      if (held_) lock_.Unlock();
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    BoundedLock& lock_;
    bool held_;
  };

 private:
  std::mutex mutex_;
  std::condition_variable free_;
  std::thread::id owner_;
  int depth_ = 0;
};

// Waits until `condition` holds, looking again whenever this thread has let
// the others run; false when the bound passed first. For conditions that no
// event announces (another thread blocked inside the code under test).
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds bound = kGenerousWait) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

}  // namespace engine_test_waits

#endif  // VIDEO_ENGINE_SYSTEM_TESTS_ENGINE_TEST_WAITS_H
