/*
 * Forwards the lock wrappers to the support library's locks and builds the reference count on the
 * write lock. Each change of the count and the read of its result share one hold, so two threads
 * dropping the last two references get 1 and 0, never 0 twice.
 */
#include "media/common/media_lock.h"

CRTCMutex::~CRTCMutex() {
  m_mutex.Lock();
  m_mutex.Unlock();
}

bool CRTCMutex::TryLock() { return m_mutex.TryLock(); }

CRTCAutoLock::CRTCAutoLock(CRTCMutex* mutex) : m_mutex(mutex) {
  if (m_mutex != nullptr) {
    m_mutex->Lock();
  }
}

CRTCAutoLock::~CRTCAutoLock() {
  if (m_mutex != nullptr) {
    m_mutex->Unlock();
  }
}

CRTCRWLock::CRTCRWLock() = default;
CRTCRWLock::~CRTCRWLock() = default;
void CRTCRWLock::ReadLock() { m_lock.LockShared(); }
void CRTCRWLock::ReadUnlock() { m_lock.UnlockShared(); }
void CRTCRWLock::WriteLock() { m_lock.LockExclusive(); }
void CRTCRWLock::WriteUnlock() { m_lock.UnlockExclusive(); }

CRTCRefCount::CRTCRefCount() = default;

void CRTCRefCount::Set(int32_t value) {
  m_lock.WriteLock();
  m_count = value;
  m_lock.WriteUnlock();
}

int32_t CRTCRefCount::IncRef() {
  m_lock.WriteLock();
  const int32_t now = ++m_count;
  m_lock.WriteUnlock();
  return now;
}

int32_t CRTCRefCount::TryIncRef() {
  m_lock.WriteLock();
  // A count of 2 becomes 3; a count of 0 stays 0, which tells the caller it holds no reference.
  const int32_t now = m_count > 0 ? ++m_count : 0;
  m_lock.WriteUnlock();
  return now;
}

int32_t CRTCRefCount::DecRef() {
  m_lock.WriteLock();
  const int32_t now = --m_count;
  m_lock.WriteUnlock();
  return now;
}

int32_t CRTCRefCount::Get() {
  m_lock.ReadLock();
  const int32_t now = m_count;
  m_lock.ReadUnlock();
  return now;
}
