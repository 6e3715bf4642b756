#include "media/common/media_call_out.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/os/process_barrier.h"

namespace {

// ---- the deliveries each thread is making ----

using media_call_out_internal::g_deliveriesFence;
using media_call_out_internal::g_waiting;
using media_call_out_internal::kLeft;
using media_call_out_internal::kRegistered;
using media_call_out_internal::kUnregistered;
using media_call_out_internal::t_deliveries;
using media_call_out_internal::ThreadDeliveries;

constexpr uint32_t kAnnouncedDepth = MediaDeliveryScope::kAnnouncedDepth;

// The registered threads, and the closes waiting for them.
std::mutex g_lock;
std::condition_variable g_wake;  // with g_lock: a delivery ended or a thread left
ThreadDeliveries* g_threads = nullptr;  // under g_lock
uint64_t g_lastSerial = 0;              // under g_lock

// Decides g_deliveriesFence before any thread's first announcement.
std::once_flag g_decided;

void Decide() {
  std::call_once(g_decided, [] { g_deliveriesFence = !platform::os::ProcessBarrierAvailable(); });
}

// Takes the thread out of the list when it ends.
struct Leaver {
  void Arm() {}
  ~Leaver() {
    ThreadDeliveries& own = t_deliveries;
    std::lock_guard<std::mutex> hold(g_lock);
    if (own.prev != nullptr) {
      own.prev->next = own.next;
    } else if (g_threads == &own) {
      g_threads = own.next;
    }
    if (own.next != nullptr) own.next->prev = own.prev;
    own.next = own.prev = nullptr;
    own.state = kLeft;
    g_wake.notify_all();
  }
};
thread_local Leaver t_leaver;

void Register(ThreadDeliveries& own) {
  Decide();
  t_leaver.Arm();
  std::lock_guard<std::mutex> hold(g_lock);
  own.serial = ++g_lastSerial;
  own.prev = nullptr;
  own.next = g_threads;
  if (g_threads != nullptr) g_threads->prev = &own;
  g_threads = &own;
  own.state = kRegistered;
}

// One delivery a close waits for: the thread (as long as it is in the
// list under that serial), its slot and the slot's generation then.
struct Running {
  const ThreadDeliveries* thread;
  uint64_t serial;
  uint32_t slot;
  uint32_t generation;
};

// Under g_lock.
bool StillRunning(const Running& running, const MediaDeliveryMark* mark) {
  for (const ThreadDeliveries* t = g_threads; t != nullptr; t = t->next) {
    if (t != running.thread || t->serial != running.serial) continue;
    return t->marks[running.slot].load(std::memory_order_acquire) == mark &&
           t->generations[running.slot].load(std::memory_order_relaxed) == running.generation;
  }
  return false;  // the thread has ended
}

// A close waits at most this long between looks (a wake-up it missed would
// otherwise hold it up for good; none should be missed).
constexpr auto kLookAgain = std::chrono::milliseconds(20);

}  // namespace

namespace media_call_out_internal {

uint32_t AnnounceSlow(const MediaDeliveryMark* of) {
  ThreadDeliveries& own = t_deliveries;
  if (own.state == kUnregistered) Register(own);
  return AnnouncesInPlace(own) ? Announce(own, of) : kAnnouncedDepth;
}

void WakeCloses() {
  std::lock_guard<std::mutex> hold(g_lock);
  g_wake.notify_all();
}

}  // namespace media_call_out_internal

void MediaWaitForDeliveriesElsewhere(const MediaDeliveryMark& mark) {
  if (rtc_thread::InsideCallOut()) return;
  Decide();
  g_waiting.fetch_add(1);
  // Every thread's announcement made before its read of the mark is seen
  // below, or that read saw the mark stopped; every delivery ending after
  // here sees the waiting count and wakes this thread.
  if (g_deliveriesFence) {
    std::atomic_thread_fence(std::memory_order_seq_cst);
  } else {
    platform::os::ProcessBarrier();
  }
  const ThreadDeliveries* own = &t_deliveries;
  std::vector<Running> running;
  std::unique_lock<std::mutex> hold(g_lock);
  for (const ThreadDeliveries* t = g_threads; t != nullptr; t = t->next) {
    if (t == own) continue;  // the caller's own deliveries go on around it
    for (uint32_t slot = 0; slot < kAnnouncedDepth; ++slot) {
      if (t->marks[slot].load(std::memory_order_acquire) == &mark) {
        running.push_back(
            Running{t, t->serial, slot, t->generations[slot].load(std::memory_order_relaxed)});
      }
    }
  }
  while (!running.empty()) {
    std::vector<Running> still;
    for (const Running& r : running) {
      if (StillRunning(r, &mark)) still.push_back(r);
    }
    running.swap(still);
    if (running.empty()) break;
    g_wake.wait_for(hold, kLookAgain);
  }
  hold.unlock();
  g_waiting.fetch_sub(1);
}

uint32_t MediaClosesWaitingForTesting() { return g_waiting.load(); }
