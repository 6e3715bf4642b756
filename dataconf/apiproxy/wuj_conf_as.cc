// The screen-share exports: each passes the export frame (conf_export_frame.h)
// and calls the proxy's screen-share operation, which runs on "MAIN" or,
// where the operation says so, on the caller's thread.
#include <cstring>
#include <string>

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


// ---- sharing and viewing -------------------------------------------------------------

uint32_t wuj_conf_as_set_sharetype(uint64_t handle, int32_t sharingtype) {
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "Begin, handle=" << handle << ", sharingtype=" << sharingtype;
  return ConfExportEnd(__FUNCTION__, ConfExportCall(__FUNCTION__, handle, WUJ_CONF_ERR_NULL, [&](CConfProxy& proxy) {
                         return proxy.as_setsharetype(sharingtype);
                       }));
}

uint32_t wuj_conf_as_set_annowndstate(uint64_t handle, uint32_t bShow) {
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "Begin, handle=" << handle << ", bShow=" << bShow;
  return ConfExportEnd(__FUNCTION__, ConfExportCall(__FUNCTION__, handle, WUJ_CONF_ERR_NULL, [&](CConfProxy& proxy) {
                         return proxy.as_setannowndstate(bShow != 0);
                       }));
}

uint32_t wuj_conf_as_prepare_share(uint64_t handle, void* param) {
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "Begin, handle=" << handle << ", param=" << tc_object_id(param);
  // The initialisation test comes first; a missing parameter then answers
  // as a missing conference does.
  return ConfExportEnd(__FUNCTION__, ConfExportCall(__FUNCTION__, handle, WUJ_CONF_ERR_NULL, [&](CConfProxy& proxy) {
                         return param != nullptr ? proxy.as_prepare_share(param) : WUJ_CONF_ERR_NULL;
                       }));
}

uint32_t wuj_conf_as_recv_start(uint64_t handle, const WujConfAsViewInfo* view) {
  if (view == nullptr) return WUJ_CONF_ERR_NULL;
  // The posted call reads the export's copy, which lives until it returns.
  const WujConfAsViewInfo copy = *view;
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "Begin, handle=" << handle << ", width:" << copy.width
                      << ", height:" << copy.height;
  return ConfExportEnd(__FUNCTION__, ConfExportCall(__FUNCTION__, handle, WUJ_CONF_ERR_NULL, [&](CConfProxy& proxy) {
                         return proxy.as_recv_start(&copy);
                       }));
}

uint32_t wuj_conf_as_stop_recv(uint64_t handle, uint64_t userNo, uint32_t isReset) {
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "Begin, handle=" << handle << ", userNo=" << userNo << ", isReset=" << isReset;
  return ConfExportEnd(__FUNCTION__, ConfExportCall(__FUNCTION__, handle, WUJ_CONF_ERR_NULL, [&](CConfProxy& proxy) {
                         return proxy.as_stop_recv(userNo, isReset != 0);
                       }));
}

uint32_t wuj_conf_as_set_remote_control_privilege(uint64_t handle, uint64_t controller_userNo,
                                                  uint64_t controlled_userNo, uint64_t action) {
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "wuj_conf_as_set_remote_control_privilege, Begin, handle=" << handle
                      << ", controller_userNo=" << controller_userNo << ", controlled_userNo=" << controlled_userNo
                      << ", action=" << action;
  const uint32_t result = ConfExportCall(__FUNCTION__, handle, WUJ_CONF_ERR_NULL, [&](CConfProxy& proxy) {
    return proxy.as_set_remote_control_privilege(controller_userNo, controlled_userNo, action);
  });
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "wuj_conf_as_set_remote_control_privilege, End, result=" << result;
  return result;
}

uint32_t wuj_conf_as_inputwndmsg(uint64_t handle, const void* wndmsg) {
  return ConfExportCall(
      __FUNCTION__, handle, WUJ_CONF_ERR_NULL, [&](CConfProxy& proxy) { return proxy.as_inputwndmsg(wndmsg); }, true);
}

uint32_t wuj_conf_as_setsharingapp(uint64_t handle, void* hAppWnd, uint64_t dwAction) {
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "Begin, handle=" << handle << ", hAppWnd=" << tc_object_id(hAppWnd)
                      << ", dwAction=" << dwAction;
  return ConfExportEnd(__FUNCTION__, ConfExportCall(__FUNCTION__, handle, WUJ_CONF_ERR_NULL, [&](CConfProxy& proxy) {
                         return proxy.as_setsharingapp(hAppWnd, dwAction);
                       }));
}

uint32_t wuj_conf_as_flush_screendata(uint64_t handle, uint64_t data) {
  return ConfExportCall(
      __FUNCTION__, handle, WUJ_CONF_ERR_NULL, [&](CConfProxy& proxy) { return proxy.as_flushscreendata(data); },
      true);
}

uint32_t wuj_conf_as_detach(uint64_t handle, uint64_t userNo, int32_t channel_type, uint32_t isReset) {
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "Begin, handle=" << handle << ", userNo=" << userNo
                      << ", channel_type=" << channel_type << ", isReset=" << isReset;
  return ConfExportEnd(__FUNCTION__, ConfExportCall(__FUNCTION__, handle, WUJ_CONF_ERR_NULL, [&](CConfProxy& proxy) {
                         return proxy.as_detach(userNo, channel_type, isReset != 0);
                       }));
}

uint32_t wuj_conf_as_reset_to_h265(uint64_t handle) {
  return ConfExportCall(
      __FUNCTION__, handle, WUJ_CONF_ERR_NULL, [](CConfProxy& proxy) { return proxy.as_reset_to_h265(); }, true);
}

uint32_t wuj_conf_as_update_mouse_info(uint64_t handle, int32_t x, int32_t y, int32_t width, int32_t height,
                                       int32_t cursor_id) {
  return ConfExportCall(
      __FUNCTION__, handle, WUJ_CONF_ERR_NULL,
      [&](CConfProxy& proxy) { return proxy.as_update_mouse_info(x, y, width, height, cursor_id); }, true);
}

uint32_t wuj_conf_as_message_callback_fun(uint64_t handle, uint32_t isSharer, uint64_t userNo, uint16_t msgId,
                                          const void* data) {
  return ConfExportCall(
      __FUNCTION__, handle, WUJ_CONF_ERR_NULL,
      [&](CConfProxy& proxy) { return proxy.as_message_callback_fun(isSharer != 0, userNo, msgId, data); }, true);
}

// ---- annotation on the shared screen ---------------------------------------------------

uint32_t wuj_conf_as_begin_annotation_new(uint64_t handle, const WujConfAsAnnotInfo* annot) {
  if (annot == nullptr) return WUJ_CONF_ERR_NULL;
  const WujConfAsAnnotInfo copy = *annot;
  // A share without a sharing user cannot be annotated.
  if (copy.shareNo == 0 || !CConfController::Instance().IsInited()) return WUJ_CONF_ERR_NOT_INIT;
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "Begin, handle = " << handle << ", hwnd:" << (copy.hwnd & 0xFFFFu) << "(" << copy.hwnd << ")" << ", ppix:" << copy.ppix << ", ppiy:" << copy.ppiy
                      << ", shareNo:" << copy.shareNo << ", width:" << copy.width << ", height:" << copy.height;
  return ConfExportEnd(__FUNCTION__, ConfExportCall(__FUNCTION__, handle, WUJ_CONF_ERR_NULL, [&](CConfProxy& proxy) {
                         return proxy.as_beginAnnotation(&copy);
                       }));
}

uint32_t wuj_conf_as_end_annotation(uint64_t handle, uint64_t userNo, uint32_t flag) {
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "Begin, handle=" << handle << ", userNo=" << userNo << ", flag=" << flag;
  return ConfExportEnd(__FUNCTION__, ConfExportCall(__FUNCTION__, handle, WUJ_CONF_ERR_NULL, [&](CConfProxy& proxy) {
                         return proxy.as_endannotation(userNo, flag != 0);
                       }));
}

// ---- displays and cameras --------------------------------------------------------------

uint32_t wuj_conf_as_get_displayinfo(uint64_t handle, WujConfAsDisplayInfo* info, uint32_t capacity,
                                     uint32_t* count) {
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "Begin.";
  if (count == nullptr) return WUJ_CONF_ERR_INVALID;
  return ConfExportCall(__FUNCTION__, handle, WUJ_CONF_ERR_NULL, [&](CConfProxy& proxy) {
    if (info == nullptr) return proxy.as_getdisplaycount(count);
    const uint32_t entries = capacity < *count ? capacity : *count;
    for (uint32_t i = 0; i < entries; ++i) {
      // An entry the component could not fill is not reported; a query
      // refused inside a callback off "MAIN" is.
      if (proxy.as_getdisplayinfo(i, &info[i]) == WUJ_CONF_ERR_IN_CALLBACK) return WUJ_CONF_ERR_IN_CALLBACK;
      const WujConfAsDisplayInfo& entry = info[i];
      const std::string name(entry.name, strnlen(entry.name, sizeof(entry.name)));
      MC_LOG(MC_LOG_INFO) << CONF_TCAP << "Display Name:" << name.c_str() << ", Display Index:" << entry.index
                          << ", Primary:" << entry.primary;
    }
    MC_LOG(MC_LOG_INFO) << CONF_TCAP << "End.";
    return WUJ_CONF_OK;
  });
}

uint32_t wuj_conf_as_set_sharing_camera(uint64_t handle, const char* camera) {
  return ConfExportCall(
      __FUNCTION__, handle, WUJ_CONF_ERR_NULL,
      [&](CConfProxy& proxy) {
        proxy.as_setsharingcamera(camera);
        return WUJ_CONF_OK;
      },
      true);
}

uint32_t wuj_conf_as_get_sharing_camera(uint64_t handle, char* camera) {
  return ConfExportCall(
      __FUNCTION__, handle, WUJ_CONF_ERR_NULL,
      [&](CConfProxy& proxy) {
        // The component's own answer is not reported; a query refused
        // inside a callback off "MAIN" is.
        return proxy.as_getsharingcamera(camera) == WUJ_CONF_ERR_IN_CALLBACK ? WUJ_CONF_ERR_IN_CALLBACK : WUJ_CONF_OK;
      },
      true);
}

uint32_t wuj_conf_as_set_sharing_display(uint64_t handle, uint64_t index) {
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "Begin, handle=" << handle << ", index=" << index;
  return ConfExportEnd(__FUNCTION__, ConfExportCall(__FUNCTION__, handle, WUJ_CONF_ERR_NULL, [&](CConfProxy& proxy) {
                         return proxy.as_setsharingdisplayindex(index);
                       }));
}

// ---- the captured screen ---------------------------------------------------------------

namespace {

// The size test of the capture view and the resolution change: a picture
// without width or height is refused before anything else.
bool AsSizeRefused(uint32_t width, uint32_t height) {
  if (width != 0 && height != 0) return false;
  MC_LOG(MC_LOG_ERROR) << CONF_TCAP << "parameter error, width=" << width << ", height=" << height;
  return true;
}

}  // namespace

uint32_t wuj_conf_as_resolution_changed(uint64_t handle, uint32_t width, uint32_t height, uint32_t bitCount) {
  if (AsSizeRefused(width, height)) return WUJ_CONF_ERR_NO_RESOURCE;
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "Begin, handle=" << handle << ", width=" << width << ", height=" << height
                      << ", bitCount=" << bitCount;
  return ConfExportEnd(__FUNCTION__, ConfExportCall(__FUNCTION__, handle, WUJ_CONF_ERR_NULL, [&](CConfProxy& proxy) {
                         proxy.as_resolution_changed(static_cast<int32_t>(width), static_cast<int32_t>(height),
                                                     static_cast<int32_t>(bitCount));
                         return WUJ_CONF_OK;
                       }));
}

uint32_t wuj_conf_as_view_create(uint64_t handle, uint32_t width, uint32_t height, uint32_t bitCount) {
  if (AsSizeRefused(width, height)) return WUJ_CONF_ERR_NO_RESOURCE;
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "Begin, handle=" << handle << ", width=" << width << ", height=" << height
                      << ", bitCount=" << bitCount;
  return ConfExportEnd(__FUNCTION__, ConfExportCall(__FUNCTION__, handle, WUJ_CONF_ERR_NULL, [&](CConfProxy& proxy) {
                         proxy.as_view_capture_create(width, height, bitCount);
                         return WUJ_CONF_OK;
                       }));
}

uint32_t wuj_conf_as_view_update(uint64_t handle, uint32_t width, uint32_t height, uint32_t bitCount) {
  return ConfExportCall(
      __FUNCTION__, handle, WUJ_CONF_ERR_NULL,
      [&](CConfProxy& proxy) {
        proxy.as_view_capture_update(width, height, bitCount);
        return WUJ_CONF_OK;
      },
      true);
}

uint32_t wuj_conf_as_view_destroy(uint64_t handle) {
  return ConfExportCall(
      __FUNCTION__, handle, WUJ_CONF_ERR_NULL,
      [](CConfProxy& proxy) {
        proxy.as_view_capture_destroy();
        return WUJ_CONF_OK;
      },
      true);
}

uint32_t wuj_conf_as_view_updata_data(uint64_t handle, const void* data, uint32_t length) {
  return ConfExportCall(
      __FUNCTION__, handle, WUJ_CONF_ERR_NULL,
      [&](CConfProxy& proxy) {
        proxy.as_view_capture_update_data(data, length);
        return WUJ_CONF_OK;
      },
      true);
}

uint32_t wuj_conf_as_view_updata_data_ex(uint64_t handle, int32_t width, int32_t height, int32_t bitCount,
                                         int32_t lineOffset, const void* data, uint32_t length) {
  return ConfExportCall(
      __FUNCTION__, handle, WUJ_CONF_ERR_NULL,
      [&](CConfProxy& proxy) {
        proxy.as_view_capture_update_data_ex(width, height, bitCount, data, length, lineOffset);
        return WUJ_CONF_OK;
      },
      true);
}

uint32_t wuj_conf_as_save(uint64_t handle, uint64_t userNo, const char* fileName) {
  return ConfExportCall(
      __FUNCTION__, handle, WUJ_CONF_ERR_NULL, [&](CConfProxy& proxy) { return proxy.as_save_pic(userNo, fileName); },
      true);
}

// ---- the viewers' media settings, on the caller's thread --------------------------------

uint32_t wuj_conf_as_set_aux_dot_frequence(uint64_t handle, uint64_t userNo, uint32_t frequency) {
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "Begin, handle = " << handle << ", userNo = " << userNo
                      << ", feq = " << frequency;
  return ConfExportEnd(__FUNCTION__, ConfExportCall(__FUNCTION__, handle, WUJ_CONF_ERR_NULL, [&](CConfProxy& proxy) {
                         return proxy.as_set_aux_dot_frequence(userNo, frequency);
                       }));
}

uint32_t wuj_conf_as_enable_super_resolution(uint64_t handle, uint64_t userNo, uint32_t enable) {
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "Begin, handle = " << handle << ", userNo = " << userNo
                      << ", enbale = " << enable;
  return ConfExportEnd(__FUNCTION__, ConfExportCall(__FUNCTION__, handle, WUJ_CONF_ERR_NULL, [&](CConfProxy& proxy) {
                         return proxy.as_enable_super_resolution(userNo, enable);
                       }));
}

}  // extern "C"
