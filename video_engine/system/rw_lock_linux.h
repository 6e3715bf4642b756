// POSIX implementation of RWLockWrapper: the engine's name over the
// product's one read-write lock (support/thread/rtc_lock.h).
#ifndef VIDEO_ENGINE_SYSTEM_RW_LOCK_LINUX_H
#define VIDEO_ENGINE_SYSTEM_RW_LOCK_LINUX_H

#include "support/thread/rtc_lock.h"
#include "video_engine/system/rw_lock_wrapper.h"

namespace oxe_engine {

class RWLockLinux : public RWLockWrapper {
 public:
  RWLockLinux() = default;
  ~RWLockLinux() override = default;

  void AcquireExclusive() override { lock_.LockExclusive(); }
  void ReleaseExclusive() override { lock_.UnlockExclusive(); }
  void AcquireShared() override { lock_.LockShared(); }
  void ReleaseShared() override { lock_.UnlockShared(); }

 protected:
  int Init() override { return 0; }

 private:
  friend class RWLockWrapper;
  rtc_thread::RwLock lock_;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_SYSTEM_RW_LOCK_LINUX_H
