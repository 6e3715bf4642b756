#include "video_engine/system/vie_manager_base.h"

#include <cstdio>
#include <cstdlib>

#include "video_engine/system/rw_lock_wrapper.h"

namespace oxe_engine {

ViEManagerBase::ViEManagerBase() : instance_rwlock_(RWLockWrapper::Create()) {}

ViEManagerBase::~ViEManagerBase() { delete instance_rwlock_; }

void ViEManagerBase::ReadLockManager() const {
  instance_rwlock_->AcquireShared();
}

void ViEManagerBase::ReleaseLockManager() const {
  instance_rwlock_->ReleaseShared();
}

void ViEManagerBase::WriteLockManager() {
  instance_rwlock_->AcquireExclusive();
}

void ViEManagerBase::ReleaseWriteLockManager() {
  instance_rwlock_->ReleaseExclusive();
}

namespace {

// The managers this thread holds shared through scopes, and how many of its
// scopes use each hold. A thread is inside a handful of managers at most.
struct SharedHold {
  const ViEManagerBase* manager = nullptr;
  int scopes = 0;
};
constexpr int kMaxSharedHolds = 8;
thread_local SharedHold t_shared_holds[kMaxSharedHolds];

SharedHold* FindHold(const ViEManagerBase* manager) {
  for (SharedHold& hold : t_shared_holds) {
    if (hold.manager == manager) return &hold;
  }
  return nullptr;
}

}  // namespace

ViEManagerScopedBase::ViEManagerScopedBase(const ViEManagerBase& manager)
    : vie_manager_(&manager), ref_count_(0), owner_(t_shared_holds) {
  SharedHold* hold = FindHold(vie_manager_);
  if (hold != nullptr) {
    ++hold->scopes;
    return;
  }
  vie_manager_->ReadLockManager();
  hold = FindHold(nullptr);
  if (hold == nullptr) {
    tracked_ = false;
    return;
  }
  hold->manager = vie_manager_;
  hold->scopes = 1;
}

ViEManagerScopedBase::~ViEManagerScopedBase() {
  if (owner_ != t_shared_holds) {
    // Going on would leave the hold in the other thread's table and
    // release one this thread never took.
    std::fprintf(stderr, "ViEManagerScopedBase: a manager scope ended on another thread than the "
                         "one that began it\n");
    std::abort();
  }
  if (tracked_) {
    SharedHold* hold = FindHold(vie_manager_);
    if (hold != nullptr && --hold->scopes > 0) return;
    if (hold != nullptr) hold->manager = nullptr;
  }
  vie_manager_->ReleaseLockManager();
}

ViEManagerWriteLock::ViEManagerWriteLock(ViEManagerBase* manager)
    : vie_manager_(manager) {
  vie_manager_->WriteLockManager();
}

ViEManagerWriteLock::~ViEManagerWriteLock() {
  vie_manager_->ReleaseWriteLockManager();
}

}  // namespace oxe_engine
