// Notices an object raises while a lock is held on the raising thread, kept
// until that lock is released.
//
// A layer that answers calls synchronously with notices for the layer above
// (a key-frame request after a re-initialisation, a bit rate after a
// bandwidth change) must not deliver them while it holds a lock the layer
// above may wait for: the handler takes the upper layer's own locks, which
// that layer also holds when it calls down. The caller opens a hold for the
// object before taking its lock (so the hold outlives the lock's guard),
// begins it once the lock is held and delivers it after releasing the lock;
// notices raised on other threads, or with no hold open, go out at once.
// Holds nest: an inner hold of another object keeps only that object's
// notices. Kept notices live in the hold itself, so holding allocates
// nothing.
#ifndef SUPPORT_THREAD_NOTICE_HOLD_H
#define SUPPORT_THREAD_NOTICE_HOLD_H

#include <cstdint>

namespace rtc_thread {

// `Owner` provides Tell(const Notice&), called by Deliver; `Capacity` is the
// number of notices one hold keeps (more are dropped, and Keep says so).
template <typename Owner, typename Notice, uint32_t Capacity>
class NoticeHold {
 public:
  NoticeHold() = default;
  ~NoticeHold() { Deliver(); }
  NoticeHold(const NoticeHold&) = delete;
  NoticeHold& operator=(const NoticeHold&) = delete;

  // From now on this thread's notices of `owner` are kept.
  void Begin(Owner* owner) {
    owner_ = owner;
    outer_ = Top();
    Top() = this;
  }
  // Hands the kept notices to the owner; call it with no lock held.
  void Deliver() {
    if (owner_ == nullptr) return;
    if (Top() == this) Top() = outer_;
    Owner* owner = owner_;
    owner_ = nullptr;
    for (uint32_t i = 0; i < count_; ++i) owner->Tell(notices_[i]);
    count_ = 0;
  }

  // Whether a hold of this thread took `notice` for `owner`; `dropped` is
  // set when the hold was full.
  static bool Keep(const Owner* owner, const Notice& notice, bool* dropped) {
    *dropped = false;
    for (NoticeHold* hold = Top(); hold != nullptr; hold = hold->outer_) {
      if (hold->owner_ != owner) continue;
      if (hold->count_ < Capacity) {
        hold->notices_[hold->count_++] = notice;
      } else {
        *dropped = true;
      }
      return true;
    }
    return false;
  }

 private:
  // The innermost hold of this thread.
  static NoticeHold*& Top() {
    static thread_local NoticeHold* top = nullptr;
    return top;
  }

  Owner* owner_ = nullptr;
  NoticeHold* outer_ = nullptr;
  uint32_t count_ = 0;
  Notice notices_[Capacity];
};

}  // namespace rtc_thread

#endif  // SUPPORT_THREAD_NOTICE_HOLD_H
