// The screen-share exports: each passes the export frame (conf_export_frame.h)
// and calls the proxy's screen-share operation, which runs on "MAIN" or,
// where the operation says so, on the caller's thread.
#include "dataconf/apiproxy/conf_export_frame.h"
#include "dataconf/apiproxy/wuj_conf_api.h"
#include "dataconf/mcs/mc_log.h"

extern "C" {

uint32_t wuj_conf_as_start_share(uint64_t handle) {
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "Begin, handle=" << handle;
  return ConfExportEnd(__FUNCTION__, ConfExportCall(__FUNCTION__, handle, WUJ_CONF_ERR_NULL,
                                                    [](CConfProxy& proxy) { return proxy.as_start_share(); }));
}

uint32_t wuj_conf_as_stop(uint64_t handle) {
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "handle=" << handle;
  return ConfExportEnd(__FUNCTION__, ConfExportCall(__FUNCTION__, handle, WUJ_CONF_ERR_NULL,
                                                    [](CConfProxy& proxy) { return proxy.as_stop(); }));
}

uint32_t wuj_conf_as_attach(uint64_t handle, uint64_t user_no, int32_t channel_type, void* hwnd,
                            int32_t render_mode) {
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "Begin, handle=" << handle
                      << ", userNo=" << static_cast<unsigned long long>(user_no) << ", channel_type=" << channel_type
                      << ", hwnd=" << tc_object_id(hwnd) << ", render_mode=" << render_mode;
  return ConfExportEnd(__FUNCTION__,
                       ConfExportCall(__FUNCTION__, handle, WUJ_CONF_ERR_NULL, [&](CConfProxy& proxy) {
                         return proxy.as_attach(user_no, channel_type, hwnd, render_mode);
                       }));
}

uint32_t wuj_conf_as_set_transparentwindow(uint64_t handle, void* hwnd, uint32_t action) {
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "Begin, hwnd:" << tc_object_id(hwnd) << ", action:" << action;
  const uint32_t result = ConfExportCall(__FUNCTION__, handle, WUJ_CONF_ERR_NULL, [&](CConfProxy& proxy) {
    return proxy.as_settransparentwindow(hwnd, action);
  });
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "End, result:" << result;
  return result;
}

uint32_t wuj_conf_as_setparam(uint64_t handle, const WujConfAsParam* param) {
  return ConfExportCall(
      __FUNCTION__, handle, WUJ_CONF_ERR_NULL, [&](CConfProxy& proxy) { return proxy.as_setparam(param); }, true);
}

uint32_t wuj_conf_as_getparam(uint64_t handle, WujConfAsParam* param) {
  return ConfExportCall(
      __FUNCTION__, handle, WUJ_CONF_ERR_NULL, [&](CConfProxy& proxy) { return proxy.as_getparam(param); }, true);
}

uint32_t wuj_conf_as_get_screendata(uint64_t handle, void* screen_data) {
  MC_LOG(MC_LOG_DEBUG) << CONF_TCAP << "Begin, handle=" << handle;
  const uint32_t result = ConfExportCall(__FUNCTION__, handle, WUJ_CONF_ERR_NULL, [&](CConfProxy& proxy) {
    return proxy.as_getscreendata(screen_data);
  });
  MC_LOG(MC_LOG_DEBUG) << CONF_TCAP << "End, result=" << result;
  return result;
}

uint32_t wuj_conf_as_set_capture_trace(uint64_t handle, uint32_t enable) {
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "Begin, handle=" << handle << ", enable=" << enable;
  return ConfExportEnd(__FUNCTION__, ConfExportCall(__FUNCTION__, handle, WUJ_CONF_ERR_NULL,
                                                    [&](CConfProxy& proxy) { return proxy.as_capture_trace(enable); }));
}

}  // extern "C"
