// What the exported wuj_conf_ functions share: the controller lock they
// hold from the handle's lookup until they return, the lookup itself with
// its answers for a library that is not initialised and for an unknown
// handle, the process-wide configuration wuj_conf_init keeps, and the
// "[TCAP]" lines they write to "aux_normal" under their own names.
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

#include "dataconf/apiproxy/conf_controller.h"
#include "dataconf/apiproxy/conf_proxy.h"
#include "dataconf/apiproxy/wuj_conf_api.h"
#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/mc_thread.h"
#include "support/securec/securec.h"

// The tag every export line starts with.
#define CONF_TCAP "[TCAP]"

// The controller lock of the exports (recursive). "MAIN" takes it only when
// a sink callback there calls an export.
MC_Critical_Section& ConfExportLock();

// The global configuration: zero until wuj_conf_init, kept after
// wuj_conf_uninit. Written without a lock, as the exports that write it
// are called at setup.
WujConfInitParam& ConfGlobalConfig();

// The handle wuj_conf_new returned last (0 before the first).
uint64_t ConfLastHandle();
void ConfSetLastHandle(uint64_t handle);

// One line of `func` (the export's name) to "aux_normal" at `level`.
#define CONF_EXPORT_LOG(func, level) MC_Log_Line(MC_LOG_MODULE_NORMAL, (level), (func), __FILE__, __LINE__)

// The frame: 440000002 before initialisation; then, under the controller
// lock, `unknown` when no conference has `handle`, else op(proxy) with the
// lock still held. The proxy stays alive for the call even if "MAIN" drops
// it meanwhile. Both failures are logged at level 0 unless `quiet` (the
// exports that log nothing).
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
    return unknown;
  }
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
