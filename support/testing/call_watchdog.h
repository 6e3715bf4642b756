// A hang guard for tests that call the layer back from its callbacks.
//
// A call that deadlocks cannot be recovered inside the process: its thread
// holds the layer's locks, and every later test would hang behind it. The
// watchdog is armed for the length of one case; each call the case makes
// that may not return is named with a Pending token while it runs. When the
// case has not ended within the bound, the watchdog prints the case and
// every call still pending (on any thread) and ends the process with a
// failure, so the test run names the call that did not return instead of
// timing out. It measures nothing: the bound is never reached when the code
// is right, however slow the machine.
#ifndef SUPPORT_TESTING_CALL_WATCHDOG_H
#define SUPPORT_TESTING_CALL_WATCHDOG_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace rtc_testing {

class CallWatchdog {
 public:
  static constexpr uint32_t kDefaultBoundMs = 10000;

  // Arms the guard for the case named `name`, until destruction.
  explicit CallWatchdog(std::string name, uint32_t boundMs = kDefaultBoundMs)
      : name_(std::move(name)), thread_([this, boundMs] { Guard(boundMs); }) {}
  ~CallWatchdog() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      ended_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  CallWatchdog(const CallWatchdog&) = delete;
  CallWatchdog& operator=(const CallWatchdog&) = delete;

  // One call in progress, named for the report, for the token's lifetime.
  // Tokens may live on any thread; at most kMaxPending at once (more are
  // still guarded, only not named).
  class Pending {
   public:
    Pending(CallWatchdog& dog, const char* call) : dog_(dog), slot_(dog.Add(call)) {}
    ~Pending() { dog_.Remove(slot_); }
    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;

   private:
    CallWatchdog& dog_;
    int slot_;
  };

 private:
  static constexpr int kMaxPending = 8;

  int Add(const char* call) {
    std::lock_guard<std::mutex> hold(mutex_);
    for (int i = 0; i < kMaxPending; ++i) {
      if (pending_[i] == nullptr) {
        pending_[i] = call;
        return i;
      }
    }
    return -1;
  }
  void Remove(int slot) {
    if (slot < 0) return;
    std::lock_guard<std::mutex> hold(mutex_);
    pending_[slot] = nullptr;
  }

  void Guard(uint32_t boundMs) {
    std::unique_lock<std::mutex> hold(mutex_);
    if (changed_.wait_for(hold, std::chrono::milliseconds(boundMs), [this] { return ended_; })) {
      return;
    }
    std::fprintf(stderr, "\nwatchdog: case \"%s\" did not end within %u ms; calls still pending:\n",
                 name_.c_str(), boundMs);
    bool named = false;
    for (const char* call : pending_) {
      if (call == nullptr) continue;
      std::fprintf(stderr, "watchdog:   %s did not return\n", call);
      named = true;
    }
    if (!named) std::fprintf(stderr, "watchdog:   (none named: the case's own steps hang)\n");
    std::fflush(stderr);
    std::_Exit(3);
  }

  const std::string name_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ended_ = false;
  const char* pending_[kMaxPending] = {};
  std::thread thread_;  // last: started once the rest is set
};

}  // namespace rtc_testing

#endif  // SUPPORT_TESTING_CALL_WATCHDOG_H
