// POSIX implementation of RWLockWrapper: the engine's name over the
// product's one read-write lock (support/thread/rtc_lock.h), with the
// tests' writer preference (see RWLockWrapper::PreferWritersForTesting).
#ifndef VIDEO_ENGINE_SYSTEM_RW_LOCK_LINUX_H
#define VIDEO_ENGINE_SYSTEM_RW_LOCK_LINUX_H

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "support/thread/rtc_lock.h"
#include "video_engine/system/rw_lock_wrapper.h"

namespace oxe_engine {

class RWLockLinux : public RWLockWrapper {
 public:
  RWLockLinux() = default;
  ~RWLockLinux() override = default;

  void AcquireExclusive() override;
  void ReleaseExclusive() override { lock_.UnlockExclusive(); }
  void AcquireShared() override;
  void ReleaseShared() override;

  void PreferWritersForTesting(bool on) override;
  int SharedHoldersForTesting() override;
  int WaitingWritersForTesting() override;

 protected:
  int Init() override { return 0; }

 private:
  friend class RWLockWrapper;
  rtc_thread::RwLock lock_;
  // Off outside the tests that ask: the acquisitions then only read it.
  std::atomic<bool> prefer_writers_{false};
  std::mutex testing_mutex_;
  std::condition_variable no_waiting_writer_;
  int waiting_writers_ = 0;  // under testing_mutex_
  int shared_holders_ = 0;   // under testing_mutex_
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_SYSTEM_RW_LOCK_LINUX_H
