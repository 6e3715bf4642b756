// Test helper: shows that a callback runs without its caller's lock.
//
// A callee typically takes its own object's lock inside the callback, and
// elsewhere holds that same lock while calling into the object that calls
// it back. When the caller holds its lock across the callback, those two
// paths take the two locks in opposite orders: a deadlock as soon as they
// meet. The probe makes them meet. Called from inside the callback,
// InsideCallback starts a thread that takes `calleeLock` (standing for the
// callee object's lock) and then runs `callerOperation` (an operation of the
// caller that takes the caller's lock); once that thread holds calleeLock,
// the callback takes calleeLock itself, as the callee would. With the
// caller's lock held across the callback, the thread waits for the caller
// and the callback waits for the thread: the wait is bounded, so the probe
// reports false instead of hanging. Finish joins the thread; call it after
// the callback's caller has returned.
#ifndef MEDIA_TESTING_CALLBACK_LOCK_PROBE_H
#define MEDIA_TESTING_CALLBACK_LOCK_PROBE_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace media_testing {

// A lock that can be waited for with a bound, built on a mutex and a
// condition (the sanitizers follow those; std::timed_mutex's timed wait
// escapes ThreadSanitizer, which then reports its unlock as a stray one).
class BoundedLock {
 public:
  void lock() {
    std::unique_lock<std::mutex> hold(m_);
    free_.wait(hold, [this] { return !held_; });
    held_ = true;
  }
  template <typename Duration>
  bool try_lock_for(Duration bound) {
    std::unique_lock<std::mutex> hold(m_);
    if (!free_.wait_for(hold, bound, [this] { return !held_; })) {
      return false;
    }
    held_ = true;
    return true;
  }
  void unlock() {
    {
      std::lock_guard<std::mutex> hold(m_);
      held_ = false;
    }
    free_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable free_;
  bool held_ = false;
};

class CallbackLockProbe {
 public:
  static constexpr std::chrono::seconds kBound{10};

  ~CallbackLockProbe() { Finish(); }

  // From inside the callback. True when the callee's lock could be taken
  // while another thread went through `callerOperation` under it.
  bool InsideCallback(std::function<void()> callerOperation) {
    ++calls_;
    Finish();
    auto holding = std::make_shared<std::promise<void>>();
    std::future<void> held = holding->get_future();
    thread_ = std::thread([this, holding, op = std::move(callerOperation)] {
      std::lock_guard<BoundedLock> hold(calleeLock);
      holding->set_value();
      op();
    });
    if (held.wait_for(kBound) != std::future_status::ready) {
      return false;
    }
    if (!calleeLock.try_lock_for(kBound)) {
      return false;
    }
    calleeLock.unlock();
    ++passed_;
    return true;
  }

  // Joins the probing thread (it ends once the caller's lock is free).
  void Finish() {
    if (thread_.joinable()) {
      thread_.join();
    }
  }

  // Probes run and probes that got through.
  int Calls() const { return calls_.load(); }
  int Passed() const { return passed_.load(); }

  BoundedLock calleeLock;

 private:
  std::thread thread_;
  std::atomic<int> calls_{0};
  std::atomic<int> passed_{0};
};

}  // namespace media_testing

#endif  // MEDIA_TESTING_CALLBACK_LOCK_PROBE_H
