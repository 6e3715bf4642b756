// Locks and the reference count that the media layer's session objects embed.
//
// CRTCMutex is a recursive mutex over the product's lock family
// (support/thread/rtc_lock.h); CRTCAutoLock holds one for a scope. CRTCRWLock
// wraps the family's read-write lock. CRTCRefCount is the
// counted reference of sessions, audio and video objects and streams: the
// embedding object sets it to 1 when created, every holder increments it, and
// whoever sees a decrement reach 0 deletes the object.
#ifndef MEDIA_COMMON_MEDIA_LOCK_H
#define MEDIA_COMMON_MEDIA_LOCK_H

#include <cstdint>

#include "support/msg/qarn_os.h"
#include "support/thread/rtc_lock.h"

// A recursive mutex. The platform mutex is part of the object, so there is
// nothing to allocate and no way to end up with a lock that does not lock.
class CRTCMutex {
 public:
  CRTCMutex() = default;
  // Takes the lock once, so no other thread is still inside it.
  ~CRTCMutex();
  CRTCMutex(const CRTCMutex&) = delete;
  CRTCMutex& operator=(const CRTCMutex&) = delete;

  // The same thread may lock again and must unlock as often.
  void Lock() { m_mutex.Lock(); }
  void Unlock() { m_mutex.Unlock(); }
  // Locks when no other thread holds the mutex; true when it now holds it.
  bool TryLock();

 private:
  rtc_thread::RecursiveMutex m_mutex;
};

// Locks `mutex` (may be null: then nothing) for the scope.
class CRTCAutoLock {
 public:
  explicit CRTCAutoLock(CRTCMutex* mutex);
  ~CRTCAutoLock();
  CRTCAutoLock(const CRTCAutoLock&) = delete;
  CRTCAutoLock& operator=(const CRTCAutoLock&) = delete;

 private:
  CRTCMutex* m_mutex;
};

// A read-write lock with default attributes (not recursive).
class CRTCRWLock {
 public:
  CRTCRWLock();
  ~CRTCRWLock();
  CRTCRWLock(const CRTCRWLock&) = delete;
  CRTCRWLock& operator=(const CRTCRWLock&) = delete;

  void ReadLock();
  void ReadUnlock();
  void WriteLock();
  void WriteUnlock();

 private:
  rtc_thread::RwLock m_lock;
};

// A signed 32-bit count serialised by the write side of its own lock, so
// updates from different threads are never lost and exactly one caller sees
// a decrement reach 0. Starts at 0; the embedding object sets 1.
class CRTCRefCount {
 public:
  CRTCRefCount();
  ~CRTCRefCount() = default;
  CRTCRefCount(const CRTCRefCount&) = delete;
  CRTCRefCount& operator=(const CRTCRefCount&) = delete;

  void Set(int32_t value);
  // Both answer the count right after this caller's change.
  int32_t IncRef();
  // The increment of a holder that reaches the object without owning a
  // reference (a notice of the network layer, a timer): none once the count
  // has reached 0, as the object is then being destroyed, and a count
  // raised from 0 would destroy it a second time. The count after the
  // increment, or 0 when nothing was taken.
  int32_t TryIncRef();
  int32_t DecRef();
  int32_t Get();

 private:
  int32_t m_count = 0;
  CRTCRWLock m_lock;
};

#endif  // MEDIA_COMMON_MEDIA_LOCK_H
