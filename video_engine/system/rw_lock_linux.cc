#include "video_engine/system/rw_lock_linux.h"

namespace oxe_engine {

RWLockWrapper* RWLockWrapper::Create() {
  RWLockLinux* lock = new RWLockLinux();
  lock->Init();
  return lock;
}

}  // namespace oxe_engine
