#include "video_engine/system/vie_manager_base.h"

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

ViEManagerScopedBase::ViEManagerScopedBase(const ViEManagerBase& manager)
    : vie_manager_(&manager), ref_count_(0) {
  vie_manager_->ReadLockManager();
}

ViEManagerScopedBase::~ViEManagerScopedBase() {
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
