// POSIX implementation of RWLockWrapper.
#ifndef VIDEO_ENGINE_SYSTEM_RW_LOCK_LINUX_H
#define VIDEO_ENGINE_SYSTEM_RW_LOCK_LINUX_H

#include <pthread.h>

#include "video_engine/system/rw_lock_wrapper.h"

namespace oxe_engine {

class RWLockLinux : public RWLockWrapper {
 public:
  RWLockLinux();
  ~RWLockLinux() override;

  void AcquireExclusive() override;
  void ReleaseExclusive() override;
  void AcquireShared() override;
  void ReleaseShared() override;

 protected:
  int Init() override;

 private:
  friend class RWLockWrapper;
  pthread_rwlock_t lock_;
  bool ready_ = false;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_SYSTEM_RW_LOCK_LINUX_H
