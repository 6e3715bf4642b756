// The conference exports: creation from the conference record, join,
// release, the session, the codec negotiation and the conference's other
// settings. All but wuj_conf_new go through the export frame.
#include <cstddef>
#include <cstring>

#include "dataconf/apiproxy/conf_controller.h"
#include "dataconf/apiproxy/conf_export_frame.h"
#include "media/dataconf/conf_negotiate_record.h"
#include "dataconf/apiproxy/wuj_conf_api.h"
#include "dataconf/mcs/mc_log.h"
#include "support/securec/securec.h"
#include "support/thread/callback_slot.h"

namespace {

// The server engines' pace while a conference is being set up.
constexpr uint32_t kEnginePaceConference = 2;

// The creation line: the user's name shows its first character only, the
// log address its first and last three.
void LogNewConf(const WujConfInfo& info, uint32_t option) {
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "CONFAPI, conf_id=" << info.conf_id << ", userid=" << info.userid
                      << ", user_type=" << info.user_type << ", user_capability=" << info.user_capability
                      << ", site_id=" << info.site_id << ", user_name=" << mc_mask_utf8{info.user_name, 1}
                      << ", ms_server_ip=" << info.ms_server_ip << ", ms_server_interip=" << info.ms_server_interip
                      << ", user_log_uri=" << mc_mask_text{info.user_log_uri, 3, 3} << ", M=" << info.M
                      << ", T=" << info.T << ", option=" << option << ", user_info_len=" << info.user_info_len
                      << ", call_id=" << info.call_id << ", cooperate_detect=" << info.cooperate_detect
                      << ", limit_thread_num=" << info.limit_thread_num
                      << ", custom_thread_type=" << info.custom_thread_type
                      << ", display_anno_name=" << info.display_anno_name
                      << ", customCpuLevel=" << info.customCpuLevel << ", anno_dynamic_bg=" << info.anno_dynamic_bg
                      << ", udp_port(convergent)=" << info.udp_port_convergent
                      << ", tcp_port(convergent)=" << info.tcp_port_convergent
                      << ", udp_port=" << info.udp_port_text << ", tcp_port=" << info.tcp_port_text
                      << ", qel_tcp_config_info=" << info.qel_tcp_config_info << ", mgr_domain=" << info.mgr_domain
                      << ", customH264=" << info.customH264 << ", h264CpuLevel=" << info.h264CpuLevel
                      << ", h264Flag=" << info.h264Flag << ", magFlag=" << info.magFlag
                      << ", devType=" << info.devType << ", dpiX=" << info.dpiX << ", dpiY=" << info.dpiY
                      << ", korvix_render_method=" << info.korvix_render_method
                      << ", korvix_annotation_method=" << info.korvix_annotation_method
                      << ", screen_share_method=" << info.screen_share_method << ", annoPath=" << info.annoPath
                      << ", bgColor=" << info.bgColor << ", winClientType=" << info.winClientType;
}

}  // namespace

extern "C" {

uint32_t wuj_conf_new(WujConfUserCallback callback, const WujConfInfo* info, uint32_t option, uint64_t* handle) {
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "Begin";
  if (handle != nullptr) *handle = 0;
  CConfController& controller = CConfController::Instance();
  if (!controller.IsInited()) return ConfExportEnd(__FUNCTION__, WUJ_CONF_ERR_NOT_INIT);
  if (info == nullptr || callback == nullptr || handle == nullptr) return ConfExportEnd(__FUNCTION__, WUJ_CONF_ERR_NULL);
  WujConfInfo local;
  std::memset(&local, 0, sizeof(local));
  ConfExportLogSecure(memcpy_s(&local, sizeof(local), info, sizeof(*info)));
  // The caller may leave a text unterminated; the proxy cuts them the same way.
  wuj_conf_info_terminate(&local);
  LogNewConf(local, option);
  uint64_t created = 0;
  const uint32_t made = controller.NewConfProxy(callback, &local, option, &created);
  if (made == WUJ_CONF_ERR_IN_CALLBACK) return ConfExportEnd(__FUNCTION__, made);
  if (made != WUJ_CONF_OK) return ConfExportEnd(__FUNCTION__, WUJ_CONF_ERR_NOT_INIT);
  ConfSetLastHandle(created);
  ResetErrorMsg();
  const uint32_t result = ConfExportCall(__FUNCTION__, created, WUJ_CONF_ERR_NOT_INIT, [&](CConfProxy& proxy) {
    proxy.SetLimitThreadNum(local.limit_thread_num);
    proxy.SetProductType(static_cast<uint32_t>(local.custom_thread_type));
    proxy.SetEnginePace(kEnginePaceConference);
    return WUJ_CONF_OK;
  });
  if (result == WUJ_CONF_OK) *handle = created;
  return ConfExportEnd(__FUNCTION__, result);
}

uint32_t wuj_conf_join(uint64_t handle) {
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "Begin, handle=" << handle;
  return ConfExportEnd(__FUNCTION__, ConfExportCall(__FUNCTION__, handle, WUJ_CONF_ERR_NOT_INIT, [](CConfProxy& proxy) {
                  const uint32_t joined = proxy.Conf_Join();
                  // The components load whatever the join answered; their
                  // load reports itself through the sink messages.
                  proxy.LoadComponents(CONF_JOIN_COMPONENTS);
                  return joined;
                }));
}


uint32_t wuj_conf_release(uint64_t handle) {
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "Begin, handle=" << handle;
  CConfController& controller = CConfController::Instance();
  if (!controller.IsInited()) return ConfExportEnd(__FUNCTION__, WUJ_CONF_ERR_NOT_INIT);
  // Takes effect at once: the handle is gone and nothing more of the
  // conference reaches the application; a conference another release (or
  // the stop) took first is gone too. Without the exports' lock: another
  // thread's function may hold it while it waits for "MAIN", and "MAIN"
  // may be in a callback that waits for this release. The exports running
  // meanwhile hold uses of the proxy, which keep it until they returned.
  std::shared_ptr<CConfProxy> proxy = controller.GetConfProxy(handle);
  if (proxy == nullptr || !controller.ReleaseConfProxy(proxy)) {
    CONF_EXPORT_LOG(__FUNCTION__, MC_LOG_ERROR) << CONF_TCAP << "unknown handle=" << handle;
    return ConfExportEnd(__FUNCTION__, ConfExportGone(WUJ_CONF_ERR_NULL));
  }
  // "MAIN" frees the annotation resources and tears the conference down
  // once nothing of it runs any more. Outside the layer's calls into the
  // application the release returns after that, so whatever the callbacks
  // used may go; inside one (or on "MAIN", or holding a surface lock, which
  // keeps the other exports out) waiting could never end, and the teardown
  // completes when that call or lock has ended. The lock is not kept for
  // the wait: a callback in flight may call an export, and the teardown
  // waits for that callback.
  const bool holds_surface = !ConfHeldSurfaces().empty();
  if (!rtc_thread::InsideCallOut() && !controller.IsInCallerThread() && !holds_surface) proxy->WaitTornDown();
  return ConfExportEnd(__FUNCTION__, WUJ_CONF_OK);
}

uint32_t wuj_conf_init_session(uint64_t handle, const WujConfSessionInfo* session) {
  if (session == nullptr) return WUJ_CONF_ERR_NULL;
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "Begin, handle=" << handle << ", channelId=" << session->channelId
                      << ", sessionId=" << session->sessionId
                      << ", userNo=" << static_cast<unsigned long long>(session->userNo);
  WujConfSessionInfo copy;
  std::memset(&copy, 0, sizeof(copy));
  ConfExportLogSecure(memcpy_s(&copy, sizeof(copy), session, sizeof(*session)));
  // The proxy's session record is the leading part of the exported one.
  static_assert(sizeof(ConfSessionRecord) <= sizeof(WujConfSessionInfo), "session record layout");
  static_assert(offsetof(ConfSessionRecord, udp_port) == offsetof(WujConfSessionInfo, udpPort), "udpPort at 144");
  ConfSessionRecord record;
  std::memcpy(&record, &copy, sizeof(record));
  return ConfExportEnd(__FUNCTION__, ConfExportCall(__FUNCTION__, handle, WUJ_CONF_ERR_NOT_INIT,
                                             [&](CConfProxy& proxy) { return proxy.Conf_Init_Session(&record); }));
}

uint32_t wuj_conf_uninit_session(uint64_t handle) {
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "Begin, handle=" << handle;
  return ConfExportEnd(__FUNCTION__, ConfExportCall(__FUNCTION__, handle, WUJ_CONF_ERR_NOT_INIT,
                                             [](CConfProxy& proxy) { return proxy.Conf_Uninit_Session(); }));
}

uint32_t wuj_conf_get_negotiate_data(uint64_t handle, ConfNegotiateRecord* record, uint32_t coms,
                                     WujConfUserCallback callback) {
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "Begin, handle=" << handle << ", coms=" << coms;
  return ConfExportEnd(__FUNCTION__, ConfExportCall(__FUNCTION__, handle, WUJ_CONF_ERR_NULL, [&](CConfProxy& proxy) {
                  return proxy.Conf_Get_Negotiate_Data(record, coms, callback);
                }));
}

uint32_t wuj_conf_set_negotiate_data(uint64_t handle, const ConfNegotiateRecord* record) {
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "Begin, handle=" << handle;
  // The operation reads a copy of the record; the codec arrays stay the
  // caller's. Its use count is not copied: a message of an earlier call
  // (the negotiation that filled the record) may still hold a use of it and
  // drop it on "MAIN" while this runs, and the operation reads no count.
  ConfNegotiateRecord copy;
  std::memset(&copy, 0, sizeof(copy));
  if (record != nullptr) {
    ConfExportLogSecure(memcpy_s(&copy, sizeof(copy), record, offsetof(ConfNegotiateRecord, use_count)));
  }
  const ConfNegotiateRecord* passed = record != nullptr ? &copy : nullptr;
  return ConfExportEnd(__FUNCTION__, ConfExportCall(__FUNCTION__, handle, WUJ_CONF_ERR_NULL, [&](CConfProxy& proxy) {
                  return proxy.Conf_Set_Negotiate_Data(passed);
                }));
}

uint32_t wuj_conf_get_share_data(uint64_t handle, void* share_data) {
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "Begin, handle=" << handle;
  return ConfExportEnd(__FUNCTION__, ConfExportCall(__FUNCTION__, handle, WUJ_CONF_ERR_NULL, [&](CConfProxy& proxy) {
                  return proxy.Conf_Get_Share_Data(share_data);
                }));
}

uint32_t wuj_conf_update_share(uint64_t handle) {
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "Begin, handle=" << handle;
  return ConfExportEnd(__FUNCTION__, ConfExportCall(__FUNCTION__, handle, WUJ_CONF_ERR_NULL,
                                             [](CConfProxy& proxy) { return proxy.Conf_Update_Share(); }));
}

uint32_t wuj_conf_update_param(uint64_t handle, const char* name, const void* value, uint16_t length) {
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "Begin, handle=" << handle << ", name=" << (name != nullptr ? name : "")
                      << ", length=" << length;
  return ConfExportEnd(__FUNCTION__, ConfExportCall(__FUNCTION__, handle, WUJ_CONF_ERR_NULL, [&](CConfProxy& proxy) {
                  return proxy.Conf_UpateParam(name, value, length);
                }));
}

uint32_t wuj_conf_send_data(uint64_t handle, uint32_t userid, uint8_t msg_id, const void* data, uint16_t length) {
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "Begin, handle=" << handle << ", userid=" << userid
                      << ", msg_id=" << msg_id << ", length=" << length;
  return ConfExportEnd(__FUNCTION__, ConfExportCall(__FUNCTION__, handle, WUJ_CONF_ERR_NULL, [&](CConfProxy& proxy) {
                  return proxy.Conf_SendData(userid, msg_id, length, data);
                }));
}

uint32_t wuj_conf_setiplist(uint64_t handle, const char* ip_list) {
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "Begin, handle=" << handle;
  return ConfExportEnd(__FUNCTION__, ConfExportCall(__FUNCTION__, handle, WUJ_CONF_ERR_NULL, [&](CConfProxy& proxy) {
                  return proxy.set_server_ip_list(ip_list);
                }));
}

uint32_t wuj_conf_set_frame_rate(uint64_t handle, uint32_t frame_rate) {
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "handle=" << handle << ", frameRate=" << frame_rate;
  return WUJ_CONF_OK;
}

// The media layer ignores these two results; they are the operations' own,
// so a caller that does look sees a failure as one.
uint32_t wuj_conf_set_encoder_method(uint64_t handle, uint32_t encoder_method) {
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "Begin, handle=" << handle << ", encoderMethod=" << encoder_method;
  return ConfExportEnd(__FUNCTION__, ConfExportCall(__FUNCTION__, handle, WUJ_CONF_ERR_NULL, [&](CConfProxy& proxy) {
                  return proxy.Conf_SetEncoderMethod(encoder_method);
                }));
}

uint32_t wuj_conf_set_surfaceview_handle(uint64_t handle, uint64_t surface_view_handle) {
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "Begin, handle=" << handle << ", surfaceViewHandle=" << surface_view_handle;
  return ConfExportEnd(__FUNCTION__, ConfExportCall(__FUNCTION__, handle, WUJ_CONF_ERR_NULL, [&](CConfProxy& proxy) {
                  return proxy.Conf_SetSurfaceViewHandle(surface_view_handle);
                }));
}


uint32_t wuj_conf_as_set_cpu_detect_result(uint64_t handle, int32_t cpu_detect_result) {
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "Begin, handle=" << handle << ", cpuDetectResult=" << cpu_detect_result;
  return ConfExportEnd(__FUNCTION__, ConfExportCall(__FUNCTION__, handle, WUJ_CONF_ERR_NULL, [&](CConfProxy& proxy) {
                  return proxy.as_setcpudetectresult(cpu_detect_result);
                }));
}

}  // extern "C"
