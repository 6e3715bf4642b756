/*
 * Implements the locks directly on pthread mutexes and read-write locks.
 */
#include "transport/trox/critical_section.h"

CriticalSection::CriticalSection() {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  // Lets the owning thread lock again without blocking itself; the mutex is free only after as
  // many Unlock calls as Lock calls.
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&mutex_, &attr);
  pthread_mutexattr_destroy(&attr);
}

CriticalSection::~CriticalSection() { pthread_mutex_destroy(&mutex_); }

void CriticalSection::Lock() { pthread_mutex_lock(&mutex_); }

void CriticalSection::Unlock() { pthread_mutex_unlock(&mutex_); }

namespace trox {

RwLock::RwLock() { pthread_rwlock_init(&lock_, nullptr); }

RwLock::~RwLock() { pthread_rwlock_destroy(&lock_); }

void RwLock::ReadLock() { pthread_rwlock_rdlock(&lock_); }

void RwLock::WriteLock() { pthread_rwlock_wrlock(&lock_); }

// Gives back a shared or an exclusive hold alike.
void RwLock::Unlock() { pthread_rwlock_unlock(&lock_); }

}  // namespace trox
