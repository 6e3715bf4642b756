// A read-write lock and the guards that hold it for a scope.
//
// The receive connection guards its stream table with one: packet input
// takes it shared, stream creation and deletion exclusive.
#ifndef TRANSPORT_LUMORA_LMR_RW_LOCK_H
#define TRANSPORT_LUMORA_LMR_RW_LOCK_H

#include <pthread.h>

namespace Lumora {

class RwLock {
 public:
  RwLock() { pthread_rwlock_init(&lock_, nullptr); }
  ~RwLock() { pthread_rwlock_destroy(&lock_); }
  RwLock(const RwLock&) = delete;
  RwLock& operator=(const RwLock&) = delete;

  void AcquireShared() { pthread_rwlock_rdlock(&lock_); }
  void AcquireExclusive() { pthread_rwlock_wrlock(&lock_); }
  void Release() { pthread_rwlock_unlock(&lock_); }

 private:
  pthread_rwlock_t lock_;
};

class ReadLockGuard {
 public:
  explicit ReadLockGuard(RwLock& lock) : lock_(lock) { lock_.AcquireShared(); }
  ~ReadLockGuard() { lock_.Release(); }
  ReadLockGuard(const ReadLockGuard&) = delete;
  ReadLockGuard& operator=(const ReadLockGuard&) = delete;

 private:
  RwLock& lock_;
};

class WriteLockGuard {
 public:
  explicit WriteLockGuard(RwLock& lock) : lock_(lock) { lock_.AcquireExclusive(); }
  ~WriteLockGuard() { lock_.Release(); }
  WriteLockGuard(const WriteLockGuard&) = delete;
  WriteLockGuard& operator=(const WriteLockGuard&) = delete;

 private:
  RwLock& lock_;
};

}  // namespace Lumora

#endif  // TRANSPORT_LUMORA_LMR_RW_LOCK_H
