// The exports' controller lock. Every export that takes a conference handle
// holds it from the lookup of the handle until it returns, so the
// operations that run on the exporting thread (the setters, the packet
// paths, the direct screen-share calls) never run beside an exported
// operation on "MAIN": a caller whose operation is posted holds the lock
// while "MAIN" runs it.
//
// "MAIN" never waits for a holder that waits for it. A holder waiting for
// "MAIN" (CallAndWait) is parked: "MAIN" may enter the lock in its shadow,
// from a sink callback that calls an export, and the holder is not let go
// on until "MAIN" has left it again. "MAIN" waits only for a holder that is
// running (an operation on its own thread, a surface lock kept), which
// never waits for "MAIN". A thread inside one of the layer's calls out
// enters in the shadow as "MAIN" does: "MAIN" may be waiting for the call
// out it is in (a decoder being stopped for the parked holder, whose
// picture's notice is that call out), and from there it never waits for
// "MAIN" itself (it posts or is refused, CBaseSynCaller::RouteFromHere), so
// the holder's wait for it is short. Such a thread's own operation on the
// calling thread may then run beside the holder's on "MAIN", as the
// operations on the calling thread run beside "MAIN"'s other work.
// Recursive on every thread.
#ifndef DATACONF_APIPROXY_CONF_EXPORT_LOCK_H
#define DATACONF_APIPROXY_CONF_EXPORT_LOCK_H

#include <pthread.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "dataconf/mcs/mc_thread.h"

class CConfExportLock final : public MC_Critical_Section {
 public:
  CConfExportLock() = default;
  void lock() override;
  void unlock() override;
  // True when the lock is free (or held by this thread) and is now held.
  bool try_lock() override;

  // Around a wait of the calling thread for "MAIN": a no-op unless this
  // thread holds the lock. The end waits until "MAIN" has left the lock.
  void Park();
  void Unpark();

 private:
  bool OwnedHereLocked() const;

  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_owned = false;
  pthread_t m_owner{};
  uint32_t m_depth = 0;
  uint32_t m_parked = 0;  // the holder's waits for "MAIN" in progress
  uint32_t m_shadow = 0;  // "MAIN"'s entries while the holder is parked
};

// The lock of the process (never destroyed: an export may run while the
// process exits).
CConfExportLock& ConfExportLock();

// Parks the calling thread's hold of the exports' lock, if any, for the
// scope of a wait for "MAIN".
class ConfExportPark {
 public:
  ConfExportPark() { ConfExportLock().Park(); }
  ~ConfExportPark() { ConfExportLock().Unpark(); }
  ConfExportPark(const ConfExportPark&) = delete;
  ConfExportPark& operator=(const ConfExportPark&) = delete;
};

#endif  // DATACONF_APIPROXY_CONF_EXPORT_LOCK_H
