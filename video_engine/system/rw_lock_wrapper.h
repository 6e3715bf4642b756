// Engine reader/writer locks. Not recursive: a thread holding one side must
// not take either side again. The engine's managers hold theirs shared for
// lookups and exclusively for creation, deletion and counting.
#ifndef VIDEO_ENGINE_SYSTEM_RW_LOCK_WRAPPER_H
#define VIDEO_ENGINE_SYSTEM_RW_LOCK_WRAPPER_H

namespace oxe_engine {

class RWLockWrapper {
 public:
  // Never null (see CriticalSectionWrapper::Create).
  static RWLockWrapper* Create();

  virtual ~RWLockWrapper() {}

  virtual void AcquireExclusive() = 0;
  virtual void ReleaseExclusive() = 0;
  virtual void AcquireShared() = 0;
  virtual void ReleaseShared() = 0;

  // Tests only. With `on`, a shared acquisition waits while a thread waits
  // for the exclusive side, as a read-write lock that prefers writers does
  // (the system's default lets readers in past a waiting writer, which
  // hides a lock-order fault: the engine must not depend on either). Set
  // while no thread holds or waits for the lock; turning it off lets the
  // readers held back go on.
  virtual void PreferWritersForTesting(bool on) { (void)on; }
  // While writers are preferred: the threads holding the shared side, and
  // those waiting for the exclusive side (tests sequence on them).
  virtual int SharedHoldersForTesting() { return 0; }
  virtual int WaitingWritersForTesting() { return 0; }

 protected:
  // System initialisation, called once by Create.
  virtual int Init() = 0;
};

class ReadLockScoped {
 public:
  explicit ReadLockScoped(RWLockWrapper& lock) : lock_(lock) {
    lock_.AcquireShared();
  }
  ~ReadLockScoped() { lock_.ReleaseShared(); }
  ReadLockScoped(const ReadLockScoped&) = delete;
  ReadLockScoped& operator=(const ReadLockScoped&) = delete;

 private:
  RWLockWrapper& lock_;
};

class WriteLockScoped {
 public:
  explicit WriteLockScoped(RWLockWrapper& lock) : lock_(lock) {
    lock_.AcquireExclusive();
  }
  ~WriteLockScoped() { lock_.ReleaseExclusive(); }
  WriteLockScoped(const WriteLockScoped&) = delete;
  WriteLockScoped& operator=(const WriteLockScoped&) = delete;

 private:
  RWLockWrapper& lock_;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_SYSTEM_RW_LOCK_WRAPPER_H
