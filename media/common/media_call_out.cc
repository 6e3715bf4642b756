#include "media/common/media_call_out.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/os/process_barrier.h"

namespace {

// ---- the deliveries each thread is making ----

constexpr uint32_t kAnnouncedDepth = MediaDeliveryScope::kAnnouncedDepth;

enum : uint32_t { kUnregistered = 0, kRegistered = 1, kLeft = 2 };

// One thread's record: which objects it is delivering now, one slot per
// nesting depth. A slot's generation counts the deliveries made in it, so
// that a close waiting for one of them is not held up by the next. Written
// by its thread only (plain stores); read by the closes. Trivially
// constructible: the thread-local needs no initialisation guard.
struct ThreadDeliveries {
  std::atomic<const MediaDeliveryMark*> marks[kAnnouncedDepth];
  std::atomic<uint32_t> generations[kAnnouncedDepth];
  uint32_t depth;   // this thread only
  uint32_t state;   // this thread only
  uint64_t serial;  // under g_lock
  ThreadDeliveries* next;  // under g_lock
  ThreadDeliveries* prev;  // under g_lock
};
thread_local ThreadDeliveries t_deliveries;

// The registered threads, and the closes waiting for them.
std::mutex g_lock;
std::condition_variable g_wake;  // with g_lock: a delivery ended or a thread left
ThreadDeliveries* g_threads = nullptr;  // under g_lock
uint64_t g_lastSerial = 0;              // under g_lock
std::atomic<uint32_t> g_waiting{0};

// Whether the deliveries fence themselves (no process-wide barrier for the
// closes to use). Decided before any thread's first announcement.
std::once_flag g_decided;
bool g_deliveriesFence = true;

void Decide() {
  std::call_once(g_decided, [] { g_deliveriesFence = !platform::os::ProcessBarrierAvailable(); });
}

// Orders a delivery's announcement before its read of the mark (and its
// end before its look for a waiting close).
inline void DeliveryFence() {
  if (g_deliveriesFence) {
    std::atomic_thread_fence(std::memory_order_seq_cst);
  } else {
    std::atomic_signal_fence(std::memory_order_seq_cst);
  }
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

void MediaDeliveryScope::Begin(const MediaDeliveryMark* of) {
  ThreadDeliveries& own = t_deliveries;
  if (own.state == kUnregistered) Register(own);
  if (own.state == kRegistered && own.depth < kAnnouncedDepth) {
    m_slot = own.depth++;
    own.generations[m_slot].store(own.generations[m_slot].load(std::memory_order_relaxed) + 1,
                                  std::memory_order_relaxed);
    // Release: a close that sees this mark sees this slot's generation too.
    own.marks[m_slot].store(of, std::memory_order_release);
    DeliveryFence();
  }
  m_delivers = of->Delivers();
}

void MediaDeliveryScope::End() {
  ThreadDeliveries& own = t_deliveries;
  // Release: what the delivery did happens before the close that sees it
  // ended (and frees what the delivery used).
  own.marks[m_slot].store(nullptr, std::memory_order_release);
  --own.depth;
  DeliveryFence();
  if (g_waiting.load(std::memory_order_relaxed) != 0) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_wake.notify_all();
  }
}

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
