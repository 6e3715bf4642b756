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
