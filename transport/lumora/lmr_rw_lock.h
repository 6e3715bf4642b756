// A read-write lock and the guards that hold it for a scope.
//
// The receive connection guards its stream table with one: packet input
// takes it shared, stream creation and deletion exclusive. The layer's
// names over the product's one read-write lock (support/thread).
#ifndef TRANSPORT_LUMORA_LMR_RW_LOCK_H
#define TRANSPORT_LUMORA_LMR_RW_LOCK_H

#include "support/thread/rtc_lock.h"

namespace Lumora {

using RwLock = rtc_thread::RwLock;
using ReadLockGuard = rtc_thread::SharedHold;
using WriteLockGuard = rtc_thread::ExclusiveHold;

}  // namespace Lumora

#endif  // TRANSPORT_LUMORA_LMR_RW_LOCK_H
