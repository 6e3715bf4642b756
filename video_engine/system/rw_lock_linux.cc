/*
 * Passes straight through to the underlying lock unless writer preference is on; then writers
 * count themselves before blocking, and readers wait for that count to reach zero before trying
 * the shared side. testing_mutex_ is never held while blocking on lock_, so the counters stay
 * reachable.
 */
#include "video_engine/system/rw_lock_linux.h"

namespace oxe_engine {

RWLockWrapper* RWLockWrapper::Create() {
  RWLockLinux* lock = new RWLockLinux();
  lock->Init();
  return lock;
}

void RWLockLinux::AcquireExclusive() {
  if (!prefer_writers_.load(std::memory_order_relaxed)) {
    lock_.LockExclusive();
    return;
  }
  {
    std::lock_guard<std::mutex> hold(testing_mutex_);
    ++waiting_writers_;
  }
  lock_.LockExclusive();
  {
    std::lock_guard<std::mutex> hold(testing_mutex_);
    --waiting_writers_;
  }
  // The writer already holds the lock here, so readers let go now block in lock_ until it
  // releases. With two writers queued, the first leaves the count at 1 and readers stay held back.
  no_waiting_writer_.notify_all();
}

void RWLockLinux::AcquireShared() {
  if (!prefer_writers_.load(std::memory_order_relaxed)) {
    lock_.LockShared();
    return;
  }
  {
    std::unique_lock<std::mutex> hold(testing_mutex_);
    no_waiting_writer_.wait(hold, [this] {
      return waiting_writers_ == 0 || !prefer_writers_.load(std::memory_order_relaxed);
    });
  }
  lock_.LockShared();
  std::lock_guard<std::mutex> hold(testing_mutex_);
  ++shared_holders_;
}

void RWLockLinux::ReleaseShared() {
  if (prefer_writers_.load(std::memory_order_relaxed)) {
    std::lock_guard<std::mutex> hold(testing_mutex_);
    // A reader that entered while the preference was off was not counted; the check keeps the
    // count from going negative.
    if (shared_holders_ > 0) --shared_holders_;
  }
  lock_.UnlockShared();
}

void RWLockLinux::PreferWritersForTesting(bool on) {
  {
    std::lock_guard<std::mutex> hold(testing_mutex_);
    prefer_writers_.store(on, std::memory_order_relaxed);
    if (!on) {
      waiting_writers_ = 0;
      shared_holders_ = 0;
    }
  }
  no_waiting_writer_.notify_all();
}

int RWLockLinux::SharedHoldersForTesting() {
  std::lock_guard<std::mutex> hold(testing_mutex_);
  return shared_holders_;
}

int RWLockLinux::WaitingWritersForTesting() {
  std::lock_guard<std::mutex> hold(testing_mutex_);
  return waiting_writers_;
}

}  // namespace oxe_engine
