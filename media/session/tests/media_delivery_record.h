// When each delivery to the application started and ended, for the re-entry
// tables whose rows end something (a close, a removal, a deletion) and then
// check that nothing of it started once the call that ended it returned.
//
// Every delivery of the test's callbacks records itself for its scope
// (Delivery): its kind (a small number the table names), the side it
// belongs to (0 session A, 1 session B, -1 none), the thread (numbered as
// they first ask) and the ticks of its start and end on the one clock of
// media_video_call_fixture.h. A row notes when its ending call returned
// (Ending) and, once the ended object reads as closed, that nothing of it
// may still run (Quiet). StartedAfter and RunningAcross read the record.
//
// The allowance is the layer's rule: a thread may start one delivery of
// what was ended after the return, when the layer had let it through
// before the call was made and the thread was in no delivery across the
// return (a thread that was is ordered by its own next delivery, which
// must see the end).
#ifndef MEDIA_SESSION_TESTS_MEDIA_DELIVERY_RECORD_H
#define MEDIA_SESSION_TESTS_MEDIA_DELIVERY_RECORD_H

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "media/session/tests/media_video_call_fixture.h"

namespace media_delivery_record {

using media_video_call_test::ThisThread;
using media_video_call_test::Tick;

constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();

struct Entry {
  uint64_t started;
  uint64_t ended;  // kNever: still running
  uint32_t kind;
  int side;
  uint32_t thread;
};

// `started` is written last (0 while the slot is being filled), `ended`
// when the application's function returned (0 while it runs).
struct Slot {
  std::atomic<uint64_t> started{0};
  std::atomic<uint64_t> ended{0};
  std::atomic<uint32_t> kind{0};
  std::atomic<int32_t> side{-1};
  std::atomic<uint32_t> thread{0};
};

// The process-wide record: deliveries keep coming on the layer's threads
// until a call's teardown has ended them. Appending takes no lock.
class Record {
 public:
  static constexpr size_t kCapacity = 1 << 16;

  Record() : slots_(new Slot[kCapacity]) {}

  // One delivery for its scope; the tick is taken first, as close to the
  // moment the layer called as the application can see.
  class Delivery {
   public:
    Delivery(Record& record, uint32_t kind, int side) : started_(Tick()) {
      if (side < 0) return;
      const size_t at = record.used_.fetch_add(1);
      if (at >= kCapacity) return;
      slot_ = &record.slots_[at];
      slot_->kind.store(kind, std::memory_order_relaxed);
      slot_->side.store(side, std::memory_order_relaxed);
      slot_->thread.store(ThisThread(), std::memory_order_relaxed);
      slot_->ended.store(0, std::memory_order_relaxed);
      slot_->started.store(started_, std::memory_order_release);
    }
    ~Delivery() {
      if (slot_ != nullptr) slot_->ended.store(Tick(), std::memory_order_release);
    }
    Delivery(const Delivery&) = delete;
    Delivery& operator=(const Delivery&) = delete;

   private:
    uint64_t started_;
    Slot* slot_ = nullptr;
  };

  void Clear() {
    const size_t used = std::min(used_.exchange(0), kCapacity);
    for (size_t i = 0; i < used; ++i) slots_[i].started.store(0);
  }
  bool Overflowed() const { return used_.load() > kCapacity; }
  // The deliveries recorded so far (those still being filled left out).
  std::vector<Entry> Entries() const {
    std::vector<Entry> entries;
    const size_t used = std::min(used_.load(), kCapacity);
    for (size_t i = 0; i < used; ++i) {
      const uint64_t started = slots_[i].started.load(std::memory_order_acquire);
      if (started == 0) continue;
      const uint64_t ended = slots_[i].ended.load(std::memory_order_acquire);
      entries.push_back(Entry{started, ended == 0 ? kNever : ended, slots_[i].kind.load(),
                              slots_[i].side.load(), slots_[i].thread.load()});
    }
    return entries;
  }

 private:
  friend class Delivery;
  std::unique_ptr<Slot[]> slots_;
  std::atomic<size_t> used_{0};
};

inline Record g_record;

// Sides 0 and 1 are the call's sessions A and B; 2 stands for deliveries
// of no session (the process-wide ones).
inline const char* SideName(int side) {
  return side == 0 ? "session A" : side == 1 ? "session B" : "the process";
}

// One call that ended the deliveries of `kinds` (bits of kind numbers) of
// `side`, returned at tick `returned`; what starts from `until` on (an
// open made later) no longer counts.
struct Ending {
  uint32_t kinds;
  int side;
  uint64_t returned;
  uint64_t until;
  std::string what;
};

// Called right after the ending call returned, on the thread that made it.
inline Ending Ended(uint32_t kinds, int side, std::string what) {
  return Ending{kinds, side, Tick(), kNever, std::move(what)};
}

// What started after `ending` returned beyond the allowance, one message
// per thread that broke it (`names` names the kinds).
inline std::vector<std::string> StartedAfter(const std::vector<Entry>& entries,
                                             const Ending& ending,
                                             const char* const* names) {
  std::set<uint32_t> across;  // threads in a delivery across the return
  for (const Entry& entry : entries) {
    if (entry.started < ending.returned && entry.ended > ending.returned) {
      across.insert(entry.thread);
    }
  }
  std::map<uint32_t, std::vector<const Entry*>> late;  // by thread
  for (const Entry& entry : entries) {
    if ((ending.kinds & (1u << entry.kind)) != 0 && entry.side == ending.side &&
        entry.started > ending.returned && entry.started < ending.until) {
      late[entry.thread].push_back(&entry);
    }
  }
  std::vector<std::string> failures;
  for (const auto& thread : late) {
    const size_t allowed = across.count(thread.first) != 0 ? 0 : 1;
    if (thread.second.size() <= allowed) continue;
    std::string kinds;
    for (const Entry* entry : thread.second) kinds += std::string(" ") + names[entry->kind];
    failures.push_back(std::to_string(thread.second.size()) + " deliveries of " +
                       SideName(ending.side) + " started on one thread after " + ending.what +
                       " had returned (" + std::to_string(allowed) + " allowed there):" + kinds);
  }
  return failures;
}

// Deliveries of `kinds` of `side` running across tick `at` (when the ended
// object read as closed, or when the call that must wait for them returned).
inline std::vector<const Entry*> RunningAcross(const std::vector<Entry>& entries, uint32_t kinds,
                                               int side, uint64_t at) {
  std::vector<const Entry*> running;
  for (const Entry& entry : entries) {
    if ((kinds & (1u << entry.kind)) != 0 && entry.side == side && entry.started < at &&
        entry.ended > at) {
      running.push_back(&entry);
    }
  }
  return running;
}

}  // namespace media_delivery_record

#endif  // MEDIA_SESSION_TESTS_MEDIA_DELIVERY_RECORD_H
