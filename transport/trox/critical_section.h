// Locks of the transport library.
//
// CriticalSection is the recursive mutex that guards packet reference counts
// (one per stream slot, owned by the connection's packet pool) and the pool's
// own lists; recursion lets a thread that already holds its stream's lock take
// another packet reference. RwLock guards the connection's stream table:
// packet input and processing share it, stream creation and deletion take it
// exclusively.
#ifndef TRANSPORT_TROX_CRITICAL_SECTION_H
#define TRANSPORT_TROX_CRITICAL_SECTION_H

#include <pthread.h>

// A recursive mutex. Any thread may lock it; the locking thread unlocks it.
class CriticalSection {
 public:
  CriticalSection();
  virtual ~CriticalSection();
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  virtual void Lock();
  virtual void Unlock();

 private:
  pthread_mutex_t mutex_;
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

// A POSIX read-write lock with default attributes.
class RwLock {
 public:
  RwLock();
  ~RwLock();
  RwLock(const RwLock&) = delete;
  RwLock& operator=(const RwLock&) = delete;

  void ReadLock();
  void WriteLock();
  void Unlock();

 private:
  pthread_rwlock_t lock_;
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
