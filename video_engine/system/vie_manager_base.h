// Lock scopes of the engine's managers (channels, encoders, capturers,
// renderers). A manager owns one reader/writer lock. Lookups hold it shared
// through a ViEManagerScopedBase-derived object for as long as they use what
// they found, so lookups on several managers never wait on each other
// whatever order they take them in; creation, deletion and counting hold it
// exclusively through ViEManagerWriteLock.
#ifndef VIDEO_ENGINE_SYSTEM_VIE_MANAGER_BASE_H
#define VIDEO_ENGINE_SYSTEM_VIE_MANAGER_BASE_H

namespace oxe_engine {

class RWLockWrapper;

class ViEManagerBase {
 public:
  ViEManagerBase();
  virtual ~ViEManagerBase();
  ViEManagerBase(const ViEManagerBase&) = delete;
  ViEManagerBase& operator=(const ViEManagerBase&) = delete;

 private:
  friend class ViEManagerScopedBase;
  friend class ViEManagerWriteLock;
  void ReadLockManager() const;
  void ReleaseLockManager() const;
  void WriteLockManager();
  void ReleaseWriteLockManager();

  RWLockWrapper* instance_rwlock_;
};

// Holds the manager shared for the scope's lifetime. A scope nested in
// another scope of the same thread on the same manager (an application
// callback, made on an engine thread inside an interface call that holds
// the manager, calling the interface again) uses the hold it finds instead
// of taking the lock again: taken again after a lock of later order (the
// channel's picture lock, held around the callback) it would put the locks
// out of order, and it would wait behind a waiting writer with a
// read-write lock that prefers writers. The last scope of the thread to
// end releases the hold. Nothing allocates. A scope ends on the thread
// that began it: ended on another, it would leave its hold in the first
// thread's table (whose next scope would then take no lock) and release a
// shared hold its thread never took, so the process stops there with a
// message.
class ViEManagerScopedBase {
 public:
  explicit ViEManagerScopedBase(const ViEManagerBase& manager);
  virtual ~ViEManagerScopedBase();
  ViEManagerScopedBase(const ViEManagerScopedBase&) = delete;
  ViEManagerScopedBase& operator=(const ViEManagerScopedBase&) = delete;

 protected:
  const ViEManagerBase* vie_manager_;
  int ref_count_;

 private:
  // False when this thread's table of held managers was full: the scope
  // then takes and releases the lock itself.
  bool tracked_ = true;
  // The table of the thread that began the scope.
  const void* owner_;
};

// Holds the manager exclusively for the scope's lifetime.
class ViEManagerWriteLock {
 public:
  explicit ViEManagerWriteLock(ViEManagerBase* manager);
  ~ViEManagerWriteLock();
  ViEManagerWriteLock(const ViEManagerWriteLock&) = delete;
  ViEManagerWriteLock& operator=(const ViEManagerWriteLock&) = delete;

 private:
  ViEManagerBase* vie_manager_;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_SYSTEM_VIE_MANAGER_BASE_H
