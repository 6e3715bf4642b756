// A read-write lock and the guards that hold it for a scope.
//
// The receive connection guards its stream table with one: packet input
// takes it shared, stream creation and deletion exclusive. The layer's
// names over the product's one read-write lock (support/thread).
#ifndef TRANSPORT_LUMORA_LMR_RW_LOCK_H
#define TRANSPORT_LUMORA_LMR_RW_LOCK_H

#include "support/thread/rtc_lock.h"

namespace Lumora {

class RwLock {
 public:
  RwLock() = default;
  RwLock(const RwLock&) = delete;
  RwLock& operator=(const RwLock&) = delete;

  void AcquireShared() { lock_.LockShared(); }
  void AcquireExclusive() { lock_.LockExclusive(); }
  // Releases whichever side this thread holds.
  void Release() { lock_.UnlockExclusive(); }

 private:
  rtc_thread::RwLock lock_;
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
