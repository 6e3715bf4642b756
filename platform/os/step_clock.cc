#include "platform/os/step_clock.h"

#include <time.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

namespace platform {
namespace os {

namespace {

// -1: no virtual clock.
std::atomic<int64_t> g_virtualUs{-1};

std::atomic<uint32_t> g_outstanding{0};

// Static storage, never destroyed: perpetual threads (the "main queue" among
// them) mark hand-overs served while the process exits, after the static
// destructors have run.
struct ServedSignal {
  std::mutex lock;
  std::condition_variable cv;
};
ServedSignal& TheServedSignal() {
  alignas(ServedSignal) static unsigned char storage[sizeof(ServedSignal)];
  static ServedSignal* const signal = new (storage) ServedSignal();
  return *signal;
}

}  // namespace

int64_t ClockNowUs() {
  const int64_t virtualUs = g_virtualUs.load(std::memory_order_acquire);
  if (virtualUs >= 0) return virtualUs;
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

bool ClockIsVirtual() { return g_virtualUs.load(std::memory_order_acquire) >= 0; }

int SetVirtualClockUs(int64_t nowUs) {
  if (nowUs < 0) return -1;
  int64_t current = g_virtualUs.load(std::memory_order_acquire);
  while (current <= nowUs) {
    if (g_virtualUs.compare_exchange_weak(current, nowUs, std::memory_order_acq_rel)) return 0;
  }
  return -1;
}

void ClearVirtualClock() { g_virtualUs.store(-1, std::memory_order_release); }

void HandOverCount::Posted() {
  g_outstanding.fetch_add(1, std::memory_order_acq_rel);
  posted_.fetch_add(1, std::memory_order_acq_rel);
}

uint32_t HandOverCount::Take() { return posted_.exchange(0, std::memory_order_acq_rel); }

void HandOverCount::Served(uint32_t taken) {
  if (taken == 0) return;
  if (g_outstanding.fetch_sub(taken, std::memory_order_acq_rel) == taken) {
    // Taking the lock orders the notification after a waiter's check.
    ServedSignal& served = TheServedSignal();
    std::lock_guard<std::mutex> hold(served.lock);
    served.cv.notify_all();
  }
}

void HandOverCount::ServedOne() {
  posted_.fetch_sub(1, std::memory_order_acq_rel);
  Served(1);
}

bool WaitForHandOversServed(int64_t boundMs) {
  ServedSignal& served = TheServedSignal();
  std::unique_lock<std::mutex> hold(served.lock);
  return served.cv.wait_for(hold, std::chrono::milliseconds(boundMs), [] {
    return g_outstanding.load(std::memory_order_acquire) == 0;
  });
}

uint32_t HandOversOutstanding() { return g_outstanding.load(std::memory_order_acquire); }

}  // namespace os
}  // namespace platform
