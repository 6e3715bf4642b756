// The "MAIN" side of the proxy's screen-share operations: the joined test,
// the argument tests that the operations make there, the answer for a
// missing component and the call of the screen-share component.
#include <cstring>

#include "dataconf/apiproxy/conf_init_record.h"
#include "dataconf/apiproxy/conf_proxy.h"
#include "dataconf/apiproxy/sink_msg_ids.h"
#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/mc_misc.h"
#include "support/securec/securec.h"

namespace {

// Share parameters that the proxy interprets itself.
constexpr uint32_t kAsPropDynamicBg = 50;
constexpr uint32_t kAsPropDisplayAnnotName = 55;
constexpr uint32_t kAsShareTypePreparing = 2;

// The share parameter record of as_setparam and as_getparam.
struct AsParamRecord {
  uint32_t id;
  uint32_t length;
  void* data;
};

void AsLogResult(const char* op, uint32_t result) {
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::" << op << "...  ret:" << result;
}

bool AttachChannelOk(int32_t type) { return type == 1 || type == 4 || type == 5 || type == 6; }
bool DetachChannelOk(int32_t type) { return type == 1 || type == 4 || type == 5; }

}  // namespace

IComponentAS* CConfProxy::JoinedAs(const char* op, uint32_t* code) {
  if (!m_bJoined) {
    *code = TC_CONF_ERROR_NO_JOIN;
    return nullptr;
  }
  if (m_pAS == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCAP]" << "CConfProxy::" << op << " failed, null AS handle.";
    *code = TC_ERROR_INIT_FAILED;
  }
  return m_pAS;
}

// A joined operation of the common pattern: the component's result.
#define AS_JOINED_CALL(op, call)                 \
  do {                                           \
    uint32_t code = 0;                           \
    IComponentAS* as = JoinedAs(op, &code);      \
    if (as == nullptr) return code;              \
    const uint32_t result = as->call;            \
    AsLogResult(op, result);                       \
    return result;                               \
  } while (0)

// An operation without the joined test.
#define AS_CALL(op, call)                                                            \
  do {                                                                               \
    if (m_pAS == nullptr) {                                                          \
      MC_LOG(MC_LOG_ERROR) << "[TCAP]" << "CConfProxy::" << op << " failed, null AS handle."; \
      return TC_ERROR_INIT_FAILED;                                                   \
    }                                                                                \
    const uint32_t result = m_pAS->call;                                             \
    AsLogResult(op, result);                                                           \
    return result;                                                                   \
  } while (0)

uint32_t CConfProxy::as_reset_to_h265() { AS_CALL("as_reset_to_h265", SH_ResetToH265()); }

uint32_t CConfProxy::as_message_callback_fun(bool flag, uint64_t value, uint16_t msg_id, const void* data) {
  if (m_pAS != nullptr) {
    m_pAS->QELMediaMessageFun(flag ? 1 : 0, value, msg_id, data);
  } else {
    MC_LOG(MC_LOG_ERROR) << "[TCAP]" << "CConfProxy::as_message_callback_fun m_pAS is null";
  }
  // The media message gives no result of its own.
  return TC_ERROR_INIT_FAILED;
}

uint32_t CConfProxy::as_prepare_share(void* share_info) {
  uint32_t code = 0;
  IComponentAS* as = JoinedAs("as_prepare_share", &code);
  if (as == nullptr) return code;
  as->share_type_word.store(kAsShareTypePreparing);
  const uint32_t result = as->SH_Prepare_Share(share_info);
  AsLogResult("as_prepare_share", result);
  return result;
}

uint32_t CConfProxy::as_start_share() { AS_JOINED_CALL("as_start_share", SH_Start_Share()); }

uint32_t CConfProxy::as_setsharetype(int32_t type) { AS_JOINED_CALL("as_setsharetype", SH_SetSharingType(type)); }

uint32_t CConfProxy::as_stop() { AS_CALL("as_stop", SH_Stop()); }

uint32_t CConfProxy::as_recv_start(const void* recv_record) {
  AS_JOINED_CALL("as_recv_start", SH_Recv_Start(recv_record));
}

uint32_t CConfProxy::as_setparam(const void* param_record) {
  const AsParamRecord* param = static_cast<const AsParamRecord*>(param_record);
  if (param == nullptr) return TC_ERROR_INIT_FAILED;
  switch (param->id) {
    case kAsPropDisplayAnnotName: {
      // The switch is read only when it is there to read.
      if (param->data == nullptr || param->length < sizeof(uint32_t)) break;
      uint32_t display = 0;
      std::memcpy(&display, param->data, sizeof(display));
      m_confInfo.display_anno_name = display;
      MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::as_setparam update display annot name cap: " << display;
      if (m_pWB != nullptr) m_pWB->SetAnnoNameDisplayCtrl(display != 0 ? 1 : 0);
      if (m_pAS != nullptr) m_pAS->SH_SetAnnoNameDisplayCtrl(display != 0);
      break;
    }
    case kAsPropDynamicBg: {
      if (param->data == nullptr || param->length != sizeof(uint32_t)) {
        MC_LOG(MC_LOG_ERROR) << "[TCAP]"
                             << "CConfProxy::as_setparam... kAsPropDynamicBg invalid data length! lenght: "
                             << param->length;
        return TC_ERROR_INVALID_PARAM;
      }
      std::memcpy(&m_confInfo.anno_dynamic_bg, param->data, sizeof(uint32_t));
      MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::as_setparam update annot dynamic backgroud cap: "
                          << m_confInfo.anno_dynamic_bg;
      break;
    }
    case AS_PROP_CONF_AS_CAP_INFO:
      if (param->data != nullptr && param->length >= sizeof(m_asDataCapInfo)) {
        const errno_t code = memcpy_s(&m_asDataCapInfo, sizeof(m_asDataCapInfo), param->data, sizeof(m_asDataCapInfo));
        if (code != EOK) MC_LOG(MC_LOG_WARNING) << "secure function return=" << code;
        if (m_pLogic != nullptr) m_pLogic->SetMaxBitRate(m_asDataCapInfo.values[1]);
      }
      break;
    default:
      if (!m_bJoined) return TC_CONF_ERROR_NO_JOIN;
      break;
  }
  if (m_pAS != nullptr) {
    const uint32_t result = m_pAS->SH_SetProp(param->id, param->data, param->length);
    MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::as_setparam...  ret:" << result;
    return result;
  }
  if (param->id == AS_PROP_CONF_AS_CAP_INFO) {
    MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::as_setparam, null AS handle, AS_PROP_CONF_AS_CAP_INFO";
    return TC_OK;
  }
  MC_LOG(MC_LOG_ERROR) << "[TCAP]" << "CConfProxy::as_setparam failed, null AS handle.";
  return TC_ERROR_INIT_FAILED;
}

uint32_t CConfProxy::as_getparam(void* param_record) {
  AsParamRecord* param = static_cast<AsParamRecord*>(param_record);
  if (!m_bJoined) return TC_CONF_ERROR_NO_JOIN;
  if (m_pAS == nullptr || param == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCAP]" << "CConfProxy::as_getparam failed, null AS handle or param.";
    return TC_ERROR_INIT_FAILED;
  }
  return m_pAS->SH_GetProp(param->id, param->data, param->length);
}

uint32_t CConfProxy::as_getscreendata(void* screen_data) {
  MC_LOG(MC_LOG_DEBUG) << "[TCAP]" << "CConfProxy::as_getscreendata...  m_bJoined:" << (m_bJoined ? "true" : "false");
  if (!m_bJoined) return TC_CONF_ERROR_NO_JOIN;
  if (m_pAS == nullptr || screen_data == nullptr) {
    MC_LOG(MC_LOG_DEBUG) << "[TCAP]" << "CConfProxy::as_getscreendata failed, null AS handle or param.";
    return TC_ERROR_INIT_FAILED;
  }
  return m_pAS->SH_GetScreenData(screen_data);
}

uint32_t CConfProxy::as_set_remote_control_privilege(uint64_t controller, uint64_t controlled, uint64_t action) {
  uint32_t code = 0;
  IComponentAS* as = JoinedAs("as_set_remote_control_privilege", &code);
  if (as == nullptr) return code;
  if (controller == 0 || controlled == 0) return TC_ERROR_INIT_FAILED;
  const uint32_t result = as->SH_SetUserRmoteControlPrivilege(controller, controlled, action);
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::as_set_remote_control_privilege controllerUserNo = "
                      << static_cast<unsigned long long>(controller)
                      << " controlledUserNo = " << static_cast<unsigned long long>(controlled)
                      << " dwAction = " << static_cast<unsigned long long>(action) << " ret:" << result;
  return result;
}

uint32_t CConfProxy::as_inputwndmsg(const void* window_msg) {
  AS_JOINED_CALL("as_inputwndmsg", SH_InputWindowMsg(window_msg));
}

uint32_t CConfProxy::as_getapplist(void*, void*) { return TC_ERROR_NOT_OFFERED; }

uint32_t CConfProxy::as_setsharingapp(void* window, uint64_t action) {
  if (!m_bJoined) return TC_CONF_ERROR_NO_JOIN;
  if (m_pAS == nullptr || window == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCAP]" << "CConfProxy::as_setsharingapp failed, null AS handle or window handle.";
    return TC_ERROR_INIT_FAILED;
  }
  const uint32_t result = m_pAS->SH_SetSharingApp(window, action);
  AsLogResult("as_setsharingapp", result);
  return result;
}

uint32_t CConfProxy::as_flushscreendata(uint64_t value) {
  AS_JOINED_CALL("as_flushscreendata", SH_FlushScreenData(value));
}

uint32_t CConfProxy::as_attach(uint64_t user_no, int32_t channel_type, void* window, int32_t render_mode) {
  if (!m_bJoined) return TC_CONF_ERROR_NO_JOIN;
  if (!AttachChannelOk(channel_type)) {
    MC_LOG(MC_LOG_ERROR) << "[TCAP]" << "CConfProxy::as_attach... Invalid channel type:" << channel_type
                         << ", ret:" << TC_AS_ERROR_INVALID_CHANNEL;
    return TC_AS_ERROR_INVALID_CHANNEL;
  }
  AS_JOINED_CALL("as_attach", SH_Attach(user_no, channel_type, window, render_mode));
}

uint32_t CConfProxy::as_detach(uint64_t user_no, int32_t channel_type, bool reset) {
  if (!m_bJoined) return TC_CONF_ERROR_NO_JOIN;
  if (!DetachChannelOk(channel_type)) {
    MC_LOG(MC_LOG_ERROR) << "[TCAP]" << "CConfProxy::as_detach... Invalid channel type:" << channel_type
                         << ", ret:" << TC_AS_ERROR_INVALID_CHANNEL;
    return TC_AS_ERROR_INVALID_CHANNEL;
  }
  AS_JOINED_CALL("as_detach", SH_Detach(user_no, channel_type, reset));
}

uint32_t CConfProxy::as_settransparentwindow(void* window, uint32_t flag) {
  AS_JOINED_CALL("as_settransparentwindow", SH_SetTransparentWindow(window, flag));
}

uint32_t CConfProxy::as_getdisplaycount(uint32_t* count) {
  if (count == nullptr) return TC_ERROR_INIT_FAILED;
  AS_JOINED_CALL("as_getdisplaycount", SH_GetDisplayCount(count));
}

uint32_t CConfProxy::as_getdisplayinfo(uint64_t index, void* display_info) {
  AS_JOINED_CALL("as_getdisplayinfo", SH_GetDisplayInfo(index, display_info));
}

uint32_t CConfProxy::as_setsharingdisplayindex(uint64_t index) {
  AS_JOINED_CALL("as_setsharingdisplayindex", SH_SetSharingDisplayIndex(index));
}

uint32_t CConfProxy::as_setsharingcamera(const char* camera_id) {
  AS_JOINED_CALL("as_setsharingcamera", SH_SetSharingCamera(camera_id));
}

uint32_t CConfProxy::as_setannowndstate(bool show) {
  AS_JOINED_CALL("as_setannowndstate", SH_SetAnnoWndState(show));
}

void CConfProxy::as_set_bgcolor(uint64_t user_no, uint32_t color) {
  if (!m_bJoined) return;
  if (m_pAS != nullptr) m_pAS->SH_SetBgColor(user_no, color);
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::as_set_bgcolor...bgColor=" << color;
}

void CConfProxy::as_resolution_changed(int32_t width, int32_t height, int32_t bit_count) {
  if (m_pAS == nullptr) return;
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "SH_Resolution_changed ... , Width = " << width << ", Height = " << height
                      << ", BitCount =" << bit_count;
  m_pAS->SH_Resolution_changed(width, height, bit_count);
}

uint32_t CConfProxy::as_setcpudetectresult(int32_t detect) {
  AS_CALL("as_setcpudetectresult", SH_SetCpuDetectResult(detect));
}

void CConfProxy::as_rotation_changed(uint32_t, uint32_t, uint32_t, uint32_t) {
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::as_rotation_changed .....";
}

uint32_t CConfProxy::as_stop_recv(uint64_t user_no, bool flag) { AS_CALL("as_stop_recv", SH_Stop_Recv(user_no, flag)); }

uint32_t CConfProxy::as_getsharingcamera(void* camera_id) {
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::as_getsharingcamera...  m_bJoined:" << (m_bJoined ? "true" : "false");
  if (!m_bJoined) return TC_CONF_ERROR_NO_JOIN;
  if (m_pAS == nullptr || camera_id == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCAP]" << "CConfProxy::as_getsharingcamera failed, null AS handle or param.";
    return TC_ERROR_INIT_FAILED;
  }
  const uint32_t result = m_pAS->SH_GetSharingCamera(camera_id);
  AsLogResult("as_getsharingcamera", result);
  return result;
}

uint32_t CConfProxy::as_heartbeat() {
  PushMsg(0, CONF_MSG_HEARTBEAT, 0, 0, nullptr, 0);
  return TC_ERROR_INIT_FAILED;
}

uint32_t CConfProxy::as_endannotation(uint64_t value, bool flag) {
  AS_JOINED_CALL("as_endannotation", SH_EndAnno(value, flag));
}

uint32_t CConfProxy::as_initresources(const void* items, int32_t count) {
  AS_JOINED_CALL("as_initresources", SH_InitResources(items, count));
}

uint32_t CConfProxy::as_regcustomerannot(const void* types, int32_t count) {
  AS_JOINED_CALL("as_regcustomerannot", SH_RegCustomerAnnot(types, count));
}

uint32_t CConfProxy::as_view_update_pagede() {
  if (m_pAS == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCAP]" << "CConfProxy::as_view_update_pagede m_pAS is null";
    return TC_ERROR_NULL_POINTER;
  }
  const uint32_t result = m_pAS->SH_ViewUpdatePageDe();
  if (result != TC_OK) {
    MC_LOG(MC_LOG_ERROR) << "[TCAP]" << "CConfProxy::as_view_update_pagede is fasle, ret " << result;
  } else {
    MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::as_view_update_pagede success";
  }
  return result;
}

uint32_t CConfProxy::as_beginAnnotation(const void* anno_record) {
  AS_JOINED_CALL("as_beginAnnotation", SH_BeginAnno(anno_record));
}

uint32_t CConfProxy::as_reserved(void*) { return TC_OK; }

uint32_t CConfProxy::as_cleanannoresource() { AS_JOINED_CALL("as_cleanannoresource", SH_CleanAnnoResource()); }

void CConfProxy::on_conf_restart_view(uint16_t) {}

#undef AS_JOINED_CALL
#undef AS_CALL
