#include "media/common/media_lock.h"

#include <atomic>
#include <new>

namespace {
std::atomic<bool> g_failNextMutexAllocation{false};
}  // namespace

CRTCMutex::CRTCMutex() {
  if (g_failNextMutexAllocation.exchange(false)) {
    return;
  }
  m_mutex = new (std::nothrow) QARN_Mutex;
  if (m_mutex == nullptr) {
    return;
  }
  *m_mutex = QARN_Mutex{};
  QARN_MutexInit(m_mutex, 0);
}

CRTCMutex::~CRTCMutex() {
  if (m_mutex == nullptr) {
    return;
  }
  // Taking the lock once makes sure no other thread is still inside it.
  QARN_MutexLock(m_mutex);
  QARN_MutexUnlock(m_mutex);
  QARN_MutexDestroy(m_mutex);
  delete m_mutex;
  m_mutex = nullptr;
}

void CRTCMutex::Lock() {
  if (m_mutex != nullptr) {
    QARN_MutexLock(m_mutex);
  }
}

void CRTCMutex::Unlock() {
  if (m_mutex != nullptr) {
    QARN_MutexUnlock(m_mutex);
  }
}

void CRTCMutex::FailNextAllocationForTesting() { g_failNextMutexAllocation.store(true); }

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

CRTCRWLock::CRTCRWLock() { QARN_RwLockInit(&m_lock); }
CRTCRWLock::~CRTCRWLock() { pthread_rwlock_destroy(&m_lock); }
void CRTCRWLock::ReadLock() { QARN_RwLockRdLock(&m_lock); }
void CRTCRWLock::ReadUnlock() { QARN_RwLockRdUnlock(&m_lock); }
void CRTCRWLock::WriteLock() { QARN_RwLockWrLock(&m_lock); }
void CRTCRWLock::WriteUnlock() { QARN_RwLockWrUnlock(&m_lock); }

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
