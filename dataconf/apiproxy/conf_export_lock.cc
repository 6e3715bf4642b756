#include "dataconf/apiproxy/conf_export_lock.h"

#include "dataconf/apiproxy/conf_controller.h"
#include "support/thread/callback_slot.h"

namespace {

// This thread's entries in the shadow of a parked holder, innermost last.
thread_local uint32_t t_shadowDepth = 0;

bool OnMain() { return CConfController::Instance().IsInCallerThread(); }

// The threads that never wait for a holder that waits for "MAIN": "MAIN"
// itself, and any thread inside one of the layer's calls out, which
// "MAIN" may be waiting for (a decoder's picture in flight while "MAIN"
// stops that decoder for the holder).
bool EntersInShadow() { return rtc_thread::InsideCallOut() || OnMain(); }

}  // namespace

CConfExportLock& ConfExportLock() {
  static CConfExportLock* lock = new CConfExportLock();
  return *lock;
}

bool CConfExportLock::OwnedHereLocked() const { return m_owned && pthread_equal(m_owner, pthread_self()) != 0; }

void CConfExportLock::lock() {
  std::unique_lock<std::mutex> hold(m_mutex);
  if (OwnedHereLocked()) {
    ++m_depth;
    return;
  }
  if (EntersInShadow()) {
    // A holder that waits for "MAIN" lets it in; one that runs, soon.
    m_changed.wait(hold, [this] { return !m_owned || m_parked > 0; });
    if (m_owned) {
      ++m_shadow;
      ++t_shadowDepth;
      return;
    }
  } else {
    m_changed.wait(hold, [this] { return !m_owned; });
  }
  m_owned = true;
  m_owner = pthread_self();
  m_depth = 1;
}

bool CConfExportLock::try_lock() {
  std::lock_guard<std::mutex> hold(m_mutex);
  if (OwnedHereLocked()) {
    ++m_depth;
    return true;
  }
  if (m_owned) return false;
  m_owned = true;
  m_owner = pthread_self();
  m_depth = 1;
  return true;
}

void CConfExportLock::unlock() {
  std::lock_guard<std::mutex> hold(m_mutex);
  if (t_shadowDepth > 0 && !OwnedHereLocked()) {
    --t_shadowDepth;
    --m_shadow;
  } else if (--m_depth == 0) {
    m_owned = false;
  }
  m_changed.notify_all();
}

void CConfExportLock::Park() {
  std::lock_guard<std::mutex> hold(m_mutex);
  if (!OwnedHereLocked()) return;
  ++m_parked;
  m_changed.notify_all();
}

void CConfExportLock::Unpark() {
  std::unique_lock<std::mutex> hold(m_mutex);
  if (!OwnedHereLocked()) return;
  // "MAIN" may still be inside: the hold is this thread's again once it
  // left.
  m_changed.wait(hold, [this] { return m_shadow == 0; });
  --m_parked;
}
