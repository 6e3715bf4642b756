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

// Holds the manager shared for the scope's lifetime.
class ViEManagerScopedBase {
 public:
  explicit ViEManagerScopedBase(const ViEManagerBase& manager);
  virtual ~ViEManagerScopedBase();
  ViEManagerScopedBase(const ViEManagerScopedBase&) = delete;
  ViEManagerScopedBase& operator=(const ViEManagerScopedBase&) = delete;

 protected:
  const ViEManagerBase* vie_manager_;
  int ref_count_;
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
