#include "video_engine/system/rw_lock_linux.h"

namespace oxe_engine {

RWLockWrapper* RWLockWrapper::Create() {
  RWLockLinux* lock = new RWLockLinux();
  lock->Init();
  return lock;
}

RWLockLinux::RWLockLinux() : lock_() {}

RWLockLinux::~RWLockLinux() {
  if (ready_) {
    pthread_rwlock_destroy(&lock_);
  }
}

int RWLockLinux::Init() {
  const int result = pthread_rwlock_init(&lock_, nullptr);
  ready_ = result == 0;
  return result;
}

void RWLockLinux::AcquireExclusive() { pthread_rwlock_wrlock(&lock_); }

void RWLockLinux::ReleaseExclusive() { pthread_rwlock_unlock(&lock_); }

void RWLockLinux::AcquireShared() { pthread_rwlock_rdlock(&lock_); }

void RWLockLinux::ReleaseShared() { pthread_rwlock_unlock(&lock_); }

}  // namespace oxe_engine
