// Locks of the transport library.
//
// CriticalSection is the recursive mutex that guards packet reference counts
// (one per stream slot, owned by the connection's packet pool) and the pool's
// own lists; recursion lets a thread that already holds its stream's lock take
// another packet reference. RwLock guards the connection's stream table:
// packet input and processing share it, stream creation and deletion take it
// exclusively. Both are the transport's names over the product's one lock
// family (support/thread/rtc_lock.h).
#ifndef TRANSPORT_TROX_CRITICAL_SECTION_H
#define TRANSPORT_TROX_CRITICAL_SECTION_H

#include "support/thread/rtc_lock.h"

// A recursive mutex. Any thread may lock it; the locking thread unlocks it.
class CriticalSection {
 public:
  CriticalSection() = default;
  virtual ~CriticalSection() = default;
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  virtual void Lock() { mutex_.Lock(); }
  virtual void Unlock() { mutex_.Unlock(); }

 private:
  rtc_thread::RecursiveMutex mutex_;
};

// Holds one CriticalSection for its own lifetime. A null section is allowed
// and makes the holder do nothing.
class CriticalSectionLock {
 public:
  explicit CriticalSectionLock(CriticalSection* section) : section_(section) {
    if (section_ != nullptr) {
      section_->Lock();
    }
  }
  ~CriticalSectionLock() {
    if (section_ != nullptr) {
      section_->Unlock();
      section_ = nullptr;
    }
  }
  CriticalSectionLock(const CriticalSectionLock&) = delete;
  CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

 private:
  CriticalSection* section_;
};

namespace trox {

// A read-write lock with default attributes.
class RwLock {
 public:
  RwLock() = default;
  RwLock(const RwLock&) = delete;
  RwLock& operator=(const RwLock&) = delete;

  void ReadLock() { lock_.LockShared(); }
  void WriteLock() { lock_.LockExclusive(); }
  // Releases whichever side this thread holds.
  void Unlock() { lock_.UnlockExclusive(); }

 private:
  rtc_thread::RwLock lock_;
};

// Takes the lock shared for the guard's lifetime.
class ReadLockGuard {
 public:
  explicit ReadLockGuard(RwLock& lock) : lock_(lock) { lock_.ReadLock(); }
  ~ReadLockGuard() { lock_.Unlock(); }
  ReadLockGuard(const ReadLockGuard&) = delete;
  ReadLockGuard& operator=(const ReadLockGuard&) = delete;

 private:
  RwLock& lock_;
};

// Takes the lock exclusively for the guard's lifetime.
class WriteLockGuard {
 public:
  explicit WriteLockGuard(RwLock& lock) : lock_(lock) { lock_.WriteLock(); }
  ~WriteLockGuard() { lock_.Unlock(); }
  WriteLockGuard(const WriteLockGuard&) = delete;
  WriteLockGuard& operator=(const WriteLockGuard&) = delete;

 private:
  RwLock& lock_;
};

}  // namespace trox

#endif  // TRANSPORT_TROX_CRITICAL_SECTION_H
