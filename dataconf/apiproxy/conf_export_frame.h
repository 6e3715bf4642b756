// What the exported wuj_conf_ functions share: the controller lock they
// hold from the handle's lookup until they return (conf_export_lock.h: a
// caller waiting for "MAIN" never keeps "MAIN" out), the lookup itself
// with its answers for a library that is not initialised and for an
// unknown or released handle, the use of the proxy that keeps its logic
// for the length of the call, the process-wide configuration wuj_conf_init
// keeps, and the "[TCAP]" lines they write to "aux_normal" under their own
// names.
//
// An export's body reads:
//   MC_LOG(MC_LOG_INFO) << CONF_TCAP << "Begin, handle=" << handle << ...;
//   const uint32_t result = ConfExportCall(__FUNCTION__, handle, WUJ_CONF_ERR_NULL,
//       [&](CConfProxy& proxy) { return proxy.Operation(...); });
//   MC_LOG(MC_LOG_INFO) << CONF_TCAP << "End, result=" << result;
#ifndef DATACONF_APIPROXY_CONF_EXPORT_FRAME_H
#define DATACONF_APIPROXY_CONF_EXPORT_FRAME_H

#include <cstdint>
#include <memory>
#include <vector>

#include "dataconf/apiproxy/conf_controller.h"
#include "dataconf/apiproxy/conf_export_lock.h"
#include "dataconf/apiproxy/conf_proxy.h"
#include "dataconf/apiproxy/wuj_conf_api.h"
#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/mc_thread.h"
#include "support/securec/securec.h"

// The tag every export line starts with.
#define CONF_TCAP "[TCAP]"

// A use of a proxy for the length of one export (CConfProxy::EnterUse).
class ConfProxyUse {
 public:
  explicit ConfProxyUse(CConfProxy& proxy) : m_proxy(proxy), m_entered(proxy.EnterUse()) {}
  ~ConfProxyUse() {
    if (m_entered) m_proxy.LeaveUse();
  }
  ConfProxyUse(const ConfProxyUse&) = delete;
  ConfProxyUse& operator=(const ConfProxyUse&) = delete;
  // False when the proxy was released already.
  bool entered() const { return m_entered; }

 private:
  CConfProxy& m_proxy;
  const bool m_entered;
};

// The surfaces this thread has locked (wuj_conf_ds_lock_surfacebmp), each
// with its conference held until the unlock.
struct ConfHeldSurface {
  uint64_t handle;
  std::shared_ptr<CConfProxy> proxy;
};
std::vector<ConfHeldSurface>& ConfHeldSurfaces();

// The global configuration: zero until wuj_conf_init, kept after
// wuj_conf_uninit. Written without a lock, as the exports that write it
// are called at setup.
WujConfInitParam& ConfGlobalConfig();

// The handle wuj_conf_new returned last (0 before the first).
uint64_t ConfLastHandle();
void ConfSetLastHandle(uint64_t handle);

// One line of `func` (the export's name) to "aux_normal" at `level`.
#define CONF_EXPORT_LOG(func, level) MC_Log_Line(MC_LOG_MODULE_NORMAL, (level), (func), __FILE__, __LINE__)

// What a call answers for a conference that went while it ran: `unknown`,
// or 440000002 once the library stops.
inline uint32_t ConfExportGone(uint32_t unknown) {
  return CConfController::Instance().IsInited() ? unknown : WUJ_CONF_ERR_NOT_INIT;
}

// The frame: 440000002 before initialisation; then, under the controller
// lock, `unknown` when no conference has `handle` (or it was released),
// else op(proxy) with the lock still held and a use of the proxy that keeps
// its logic until op returns. A call the released conference could not run
// any more answers as if it had not been found. Both failures are logged
// at level 0 unless `quiet` (the exports that log nothing).
template <typename Op>
uint32_t ConfExportCall(const char* func, uint64_t handle, uint32_t unknown, Op op, bool quiet = false) {
  CConfController& controller = CConfController::Instance();
  if (!controller.IsInited()) {
    if (!quiet) CONF_EXPORT_LOG(func, MC_LOG_ERROR) << CONF_TCAP << "not init, handle=" << handle;
    return WUJ_CONF_ERR_NOT_INIT;
  }
  MC_Lock_Guard hold(ConfExportLock());
  std::shared_ptr<CConfProxy> proxy = controller.GetConfProxy(handle);
  if (proxy == nullptr) {
    if (!quiet) CONF_EXPORT_LOG(func, MC_LOG_ERROR) << CONF_TCAP << "unknown handle=" << handle;
    return ConfExportGone(unknown);
  }
  ConfProxyUse use(*proxy);
  if (!use.entered()) {
    if (!quiet) CONF_EXPORT_LOG(func, MC_LOG_ERROR) << CONF_TCAP << "released handle=" << handle;
    return ConfExportGone(unknown);
  }
  const uint32_t result = op(*proxy);
  return result == TC_ERROR_CALLER_CLOSED ? ConfExportGone(unknown) : result;
}

// The frame of the two packet paths (receiving and framing), which run on
// the media layer's threads per packet and rely on the logic's own thread
// handling: as ConfExportCall, quietly, but without the controller lock, so
// that no packet waits for another export (one waiting for "MAIN" above
// all) and the decrypt function, called inside the receiving, runs with no
// lock of the library held. The use of the proxy keeps the logic alive.
template <typename Op>
uint32_t ConfExportPacketCall(uint64_t handle, uint32_t unknown, Op op) {
  CConfController& controller = CConfController::Instance();
  if (!controller.IsInited()) return WUJ_CONF_ERR_NOT_INIT;
  std::shared_ptr<CConfProxy> proxy = controller.GetConfProxy(handle);
  if (proxy == nullptr) return ConfExportGone(unknown);
  ConfProxyUse use(*proxy);
  if (!use.entered()) return ConfExportGone(unknown);
  return op(*proxy);
}

// The End line of `func` with its result; answers the result.
inline uint32_t ConfExportEnd(const char* func, uint32_t result) {
  CONF_EXPORT_LOG(func, MC_LOG_INFO) << CONF_TCAP << "End, result=" << result;
  return result;
}

// A bounded copy that failed is logged and the export goes on with what
// the copy left.
inline void ConfExportLogSecure(errno_t ret) {
  if (ret != EOK) MC_LOG(MC_LOG_WARNING) << CONF_TCAP << "secure function return=" << ret;
}

#endif  // DATACONF_APIPROXY_CONF_EXPORT_FRAME_H
