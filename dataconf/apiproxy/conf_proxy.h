// The conference proxy: the object behind one conference handle. The
// controller creates it on "MAIN", initialises it there and deletes it
// there. The proxy owns its conference logic, holds the interfaces of the
// conference's loaded components (document share 512, screen share 2, the
// annotation component 1024, which nothing creates), keeps the
// application's callbacks, and is the sink through which the logic and the
// components report back.
//
// Threads: an operation called on "MAIN" (the proxy's serving thread) runs
// at once; called on any other thread it is packed into a call message,
// queued and awaited for at most 10000 ms, and "MAIN" runs it through
// HandleCallMsg (call_dispatch.cc). The exceptions are named where they are
// declared: the setters and the packet-callback registrations run on the
// calling thread, as do the two packet hand-offs of the media layer.
// Inside one of the layer's calls out nothing waits for "MAIN" (RouteCall,
// RunHere): an operation that hands nothing back is posted, on "MAIN" too
// (it then runs after the component's operation that raised the notice);
// off "MAIN" one that answers a value is refused (440000011).
//
// Lifetime: the exports hold a use of the proxy for each call (EnterUse);
// a release marks the proxy released at once (no new use, nothing more
// delivered to the application), and "MAIN" tears it down (leaves, destroys
// the logic and the components) once no use and no delivery of it is in
// flight, between its passes, never inside a call into the application.
// So no operation on the calling thread ever finds its logic destroyed
// under it, and a release made inside a delivery never waits for itself.
//
// Results are the 440000xxx codes of conf_logic_codes.h and
// apiproxy_codes.h.
#ifndef DATACONF_APIPROXY_CONF_PROXY_H
#define DATACONF_APIPROXY_CONF_PROXY_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <string>

#include "dataconf/apiproxy/apiproxy_codes.h"
#include "dataconf/apiproxy/base_syn_caller.h"
#include "dataconf/apiproxy/call_dispatch.h"
#include "dataconf/apiproxy/call_msg.h"
#include "dataconf/apiproxy/sink_callbacks.h"
#include "dataconf/apiproxy/sink_msg_mgr.h"
#include "dataconf/component_contract.h"
#include "dataconf/component_records.h"
#include "dataconf/conflogic/conf_logic.h"
#include "dataconf/conflogic/wuj_conf_info.h"
#include "dataconf/mcs/mc_log.h"
#include "media/dataconf/conf_negotiate_record.h"

class IConfVisitor;

// Conference call types (CConfCallMsg).
constexpr uint16_t CALL_CONF_JOIN = 101;
constexpr uint16_t CALL_CONF_LEAVE = 102;
constexpr uint16_t CALL_CONF_LOAD_COMPONENTS = 106;
constexpr uint16_t CALL_CONF_LOAD_THE_COMPONENT = 107;
constexpr uint16_t CALL_CONF_UNLOAD_THE_COMPONENT = 108;
constexpr uint16_t CALL_CONF_SET_COMPONENT_OPTION = 109;
constexpr uint16_t CALL_CONF_SEND_DATA = 110;
constexpr uint16_t CALL_CONF_UPDATE_PARAM = 112;
constexpr uint16_t CALL_CONF_REG_COMPONENT_CALLBACK = 117;
constexpr uint16_t CALL_CONF_GET_SERVER_TIME = 119;
constexpr uint16_t CALL_CONF_EXIT = 126;
constexpr uint16_t CALL_CONF_REG_RECORD_CALLBACK = 129;
constexpr uint16_t CALL_CONF_SET_FRAME_RATE = 130;
constexpr uint16_t CALL_CONF_INIT_SESSION = 133;
constexpr uint16_t CALL_CONF_LOAD_COMPONENTS_NODE = 134;
constexpr uint16_t CALL_CONF_UNINIT_SESSION = 136;
constexpr uint16_t CALL_CONF_GET_NEGOTIATE_DATA = 137;
constexpr uint16_t CALL_CONF_SET_NEGOTIATE_DATA = 138;
constexpr uint16_t CALL_CONF_GET_SHARE_DATA = 141;
constexpr uint16_t CALL_CONF_UPDATE_SHARE = 143;
constexpr uint16_t CALL_CONF_UPDATE_MAX_RECV_BANDWIDTH = 144;
constexpr uint16_t CALL_CONF_SET_ENCODER_METHOD = 146;
constexpr uint16_t CALL_CONF_SET_SURFACE_VIEW = 147;
constexpr uint16_t CALL_CONF_TEXT = 148;
// The proxy's own report of a timed-out call, posted by the waiting thread
// so that the logic hears of it on "MAIN".
constexpr uint16_t CALL_CONF_TRACK_TIMEOUT = 100;

// Result codes of the proxy's own operations.
// An operation this system does not offer (the application list).
constexpr uint32_t TC_ERROR_NOT_OFFERED = 440000010;
// A screen-share channel type that attach or detach does not take.
constexpr uint32_t TC_AS_ERROR_INVALID_CHANNEL = 440001202;
// An annotation operation the whiteboard does not offer; a transparent-window
// flag above 1.
constexpr uint32_t TC_ERROR_NOT_OFFERED_HERE = 440001213;
// No memory for the call message of the annotation calls that set a
// display option or ask a yes/no question (call types 1026, 1032 to 1035).
constexpr uint32_t TC_ERROR_ANNOT_NO_MEMORY = 440000417;

// How long an operation waits for "MAIN".
constexpr uint32_t CONF_PROXY_CALL_WAIT_MS = 10000;
// Components that wuj_conf_join loads: 1, screen share and document share.
constexpr uint32_t CONF_JOIN_COMPONENTS = 515;
// Creation option bits.
constexpr uint32_t CONF_PROXY_OPTION_IP_LIST = 0x2;  // Conf_Join hands the address list on
// ExitConfProxySync leaves the conference, then gives the leave this long
// before the logic is destroyed.
constexpr uint32_t CONF_PROXY_LEAVE_GRACE_MS = 50;
// A controller thread start at least this slow is reported to the logic.
constexpr uint32_t CONF_PROXY_REPORTED_START_COST_MS = 10000;
// The share parameter that carries the data-capability record.
constexpr uint32_t AS_PROP_CONF_AS_CAP_INFO = 33;

// The session record of Conf_Init_Session.
struct ConfSessionRecord {
  uint32_t channel_id;
  uint32_t session_id;
  uint64_t user_no;
  char server_ip[128];
  char udp_port[32];
};
static_assert(sizeof(ConfSessionRecord) == 176, "session record is 176 bytes");

// The application's callbacks of the outgoing-packet and decrypt paths are
// WujConfSendPktCallback and WujConfDecryptCallback of the exported
// interface (wuj_conf_api.h; declared with the records shared with the
// media layer, media/dataconf/wuj_conf_records.h).

// The screen-share data-capability record: six 32-bit values, the second is
// the maximum bit rate.
struct ConfAsDataCapInfo {
  uint32_t values[6];
};

// A pointer that one thread sets while others read it: every use loads it
// once (hold the loaded value when it is used twice).
template <class T>
class ConfSharedRef {
 public:
  ConfSharedRef& operator=(T* pointer) {
    m_pointer.store(pointer, std::memory_order_release);
    return *this;
  }
  operator T*() const { return m_pointer.load(std::memory_order_acquire); }
  T* operator->() const { return m_pointer.load(std::memory_order_acquire); }

 private:
  std::atomic<T*> m_pointer{nullptr};
};

// Which conference logic a proxy makes (tests install their own; null
// restores CreateConfLogic). Set while no proxy initialises.
typedef IConfLogic* (*ConfLogicFactory)();
void set_conf_proxy_logic_factory(ConfLogicFactory factory);

// Cuts an incomplete UTF-8 sequence off the end of `text` (a zero is written
// where it starts). Nothing for null.
void correctUtf8Str1(char* text);

class CConfProxy : public CBaseSynCaller,
                   public IConfLogicSink,
                   public IComponentDSSink,
                   public IComponentASSink,
                   public IComponentAnnotSink {
 public:
  explicit CConfProxy(uint64_t handle);
  ~CConfProxy() override;
  CConfProxy(const CConfProxy&) = delete;
  CConfProxy& operator=(const CConfProxy&) = delete;

  // Runs one call message on "MAIN" (call_dispatch.cc).
  void HandleCallMsg(CCallMsg* msg) override;

  // ---- creation and lifetime, on "MAIN" (the controller) ----
  // Makes the logic, keeps a terminated copy of `info` and becomes served by
  // the calling thread. 0, or 440000003 (no logic, no memory); a failed
  // initialisation leaves no logic behind.
  uint32_t InitConfProxy(WujConfMsgCallback callback, const WujConfInfo* info, uint32_t options);
  // As InitConfProxy, then `callback` becomes the multi-conference callback.
  uint32_t InitConfProxyMulti(WujConfUserCallback callback, const WujConfInfo* info, uint32_t options);
  // Leaves a joined conference, destroys the logic, forgets the callbacks. 0.
  uint32_t ExitConfProxySync();
  uint32_t AddDataCallback(WujConfUserCallback callback);
  // The controller's thread-start cost; reported to the logic from 10000 ms.
  void ReportControllerCostTime(uint32_t milliseconds);
  void InitInterface(uint32_t coms);
  void DestroyLogicObject();
  uint32_t GetUserIdByNode(uint32_t node_id);
  WujConfMsgCallback FindComCallback(int32_t com_id) { return m_callbacks.FindComCallback(com_id); }
  WujConfUserCallback FindNegotiateCallback(int32_t com_id) { return m_callbacks.FindNegotiateCallback(com_id); }
  // Delivers one sink message at once on the calling thread. Any thread.
  void PushMsg(uint32_t com_id, uint32_t msg_id, uint32_t value1, int64_t value2, const void* data,
               uint32_t length);
  // Delivers up to ten queued sink messages; the "MAIN" loop calls it once
  // per pass, after the proxy's calls.
  void OnSinkTimer();
  void TrackCallMsgException(uint32_t msg_type, uint32_t result);

  // ---- lifetime, any thread ----
  // A use of the proxy by an export: false once it is released.
  bool EnterUse();
  void LeaveUse();
  // The release: true for the first caller. Afterwards no use begins and
  // nothing is delivered to the application but what is already in flight.
  bool MarkReleased();
  // Released, with no use and no delivery in flight on another thread: what
  // "MAIN" waits for before it tears the proxy down.
  bool Quiet();
  // Waits until Quiet (on "MAIN" at its end, once nothing can start).
  void WaitQuiet();
  // Set once "MAIN" has torn the proxy down; WaitTornDown waits for it.
  void MarkTornDown();
  void WaitTornDown();

  // ---- direct setters, any thread ----
  void SetLimitThreadNum(uint32_t value) { m_limitThreadNum = value; }
  void SetProductType(uint32_t value) { m_productType = value; }
  uint32_t set_server_ip_list(const char* text);
  void reg_aux_send_pkt_callback(uint32_t iid, WujConfSendPktCallback callback);
  void reg_data_recv_pkt_decrypt_callback(uint32_t iid, WujConfDecryptCallback callback);

  // ---- conference operations (call types 101 to 148) ----
  uint32_t Conf_Join();
  uint32_t Conf_Leave();
  uint32_t LoadComponents(uint32_t coms);
  uint32_t LoadComponents(uint32_t coms, uint32_t node_id);
  uint32_t LoadTheComponent(uint32_t com_id);
  uint32_t UnloadTheComponent(uint32_t com_id);
  uint32_t SetComponentOption(int32_t com_id, uint8_t option_id, const void* value, uint16_t length);
  uint32_t Conf_SendData(uint32_t user_id, uint8_t msg_id, uint16_t length, const void* data);
  // "Upate": spelled as the interface has it.
  uint32_t Conf_UpateParam(const char* name, const void* data, uint16_t length);
  void Reg_Component_Callback(int32_t com_id, WujConfMsgCallback callback);
  // "Sever": spelled as the interface has it.
  uint32_t Conf_GetSeverTime();
  void Reg_Record_Callback(int32_t com_id, void* callback);
  uint32_t Conf_SetFrameRate(uint32_t frame_rate);
  uint32_t Conf_Init_Session(const ConfSessionRecord* session);
  uint32_t Conf_Uninit_Session();
  uint32_t Conf_Get_Negotiate_Data(ConfNegotiateRecord* record, uint32_t coms, WujConfUserCallback callback);
  uint32_t Conf_Set_Negotiate_Data(const ConfNegotiateRecord* record);
  uint32_t Conf_Get_Share_Data(void* share_data);
  uint32_t Conf_Update_Share();
  uint32_t Conf_UpdateMaxRecvBandwidth(uint32_t bandwidth);
  uint32_t Conf_SetEncoderMethod(uint32_t method);
  uint32_t Conf_SetSurfaceViewHandle(uint64_t handle);
  // The media layer's packet paths: on the calling thread, no call message.
  uint32_t Conf_Data_Recv_Package(const uint8_t* data, uint32_t length);
  uint32_t Conf_Data_Add_T120_Header(int keep_alive, uint8_t* buffer, uint32_t* length, uint32_t capacity);

  // ---- screen-share operations (conf_proxy_as.cc), any thread ----
  // Unless marked otherwise each answers 440000403 before the conference is
  // joined, runs on "MAIN" at once and, called elsewhere, posts its call
  // type and waits for "MAIN" (10000 ms): the component's result, 440000003
  // without the component, 440000005 when "MAIN" did not run it in time.
  uint32_t as_reset_to_h265();  // no joined test
  // No joined test; 440000003 whatever the component did, but a time-out.
  uint32_t as_message_callback_fun(bool flag, uint64_t value, uint16_t msg_id, const void* data);
  // Marks the component as preparing and switches the engines to fast
  // polling before the component prepares.
  uint32_t as_prepare_share(void* share_info);
  uint32_t as_start_share();
  uint32_t as_setsharetype(int32_t type);
  uint32_t as_stop();  // no joined test
  // Fast polling after the component's call, whatever it answered.
  uint32_t as_recv_start(const void* recv_record);
  // Share parameters 33, 50 and 55 are kept by the proxy as well (and need
  // no join); 440000006 for 50 or 55 without a 4-byte value.
  uint32_t as_setparam(const void* param_record);
  // On the calling thread.
  uint32_t as_getparam(void* param_record);
  // Runs on the calling thread when the conference mode is 2.
  uint32_t as_getscreendata(void* screen_data);
  // On "MAIN" a user number of 0 answers 440000003.
  uint32_t as_set_remote_control_privilege(uint64_t controller, uint64_t controlled, uint64_t action);
  uint32_t as_inputwndmsg(const void* window_msg);
  // Not offered: 440000010 on any thread.
  uint32_t as_getapplist(void* list, void* count);
  uint32_t as_setsharingapp(void* window, uint64_t action);
  uint32_t as_flushscreendata(uint64_t value);
  // Channel types 1, 4, 5, 6 (attach) and 1, 4, 5 (detach); any other
  // answers 440001202 on "MAIN" without reaching the component.
  uint32_t as_attach(uint64_t user_no, int32_t channel_type, void* window, int32_t render_mode);
  uint32_t as_detach(uint64_t user_no, int32_t channel_type, bool reset);
  // Off "MAIN" a flag above 1 answers 440001213 before anything is posted,
  // and a completed call answers 0.
  uint32_t as_settransparentwindow(void* window, uint32_t flag);
  // The display count, or the 96-byte record of display `index`.
  uint32_t as_getdisplaycount(uint32_t* count);
  uint32_t as_getdisplayinfo(uint64_t index, void* display_info);
  uint32_t as_setsharingdisplayindex(uint64_t index);
  // A 1280-byte camera identifier, copied whole when posted.
  uint32_t as_setsharingcamera(const char* camera_id);
  // A completed call answers 0.
  uint32_t as_setannowndstate(bool show);
  // Not joined: nothing.
  void as_set_bgcolor(uint64_t user_no, uint32_t color);
  // No joined test; nothing without the component.
  void as_resolution_changed(int32_t width, int32_t height, int32_t bit_count);
  // The application's cursor for the share (posted): the component's
  // answer is none; 0 once it ran, 440000003 without the component.
  uint32_t as_update_mouse_info(int32_t x, int32_t y, int32_t width, int32_t height, int32_t cursor_id);
  // No joined test; waits 500 ms.
  uint32_t as_setcpudetectresult(int32_t result);
  // Only logs.
  void as_rotation_changed(uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4);
  uint32_t as_stop_recv(uint64_t user_no, bool flag);  // no joined test
  // The 1280-byte camera buffer; runs on the calling thread when the
  // conference mode is 2.
  uint32_t as_getsharingcamera(void* camera_id);
  // On "MAIN": sink message 5000 at once, then 440000003. Elsewhere: posts
  // without waiting and answers 0; "MAIN" pushes 5000 when it runs it.
  uint32_t as_heartbeat();
  uint32_t as_endannotation(uint64_t value, bool flag);
  uint32_t as_initresources(const void* items, int32_t count);
  uint32_t as_regcustomerannot(const void* types, int32_t count);
  // No joined test; 440000004 without the component.
  uint32_t as_view_update_pagede();
  uint32_t as_beginAnnotation(const void* anno_record);
  uint32_t as_reserved(void* pointer);  // 0
  uint32_t as_cleanannoresource();
  // On the calling thread, no joined test: the component's result, or
  // 440000003 without it.
  uint32_t as_save_pic(uint64_t user_no, const char* file_name);
  // The per-user reports of the receive streams: on the calling thread, no
  // joined test, no lock; 440000003 without the component.
  uint32_t as_update_decode_frame_time_taken(uint64_t user_no, uint32_t value);
  uint32_t as_update_JB_buffer_used_level(uint64_t user_no, uint32_t value);
  uint32_t as_expect_frame_rate_timeout(uint64_t user_no, uint32_t value);
  uint32_t as_set_aux_dot_frequence(uint64_t user_no, uint32_t value);
  uint32_t as_enable_super_resolution(uint64_t user_no, uint32_t value);
  // On the calling thread: the component's capture tracing, or the switch
  // kept for the component the proxy loads later. 0.
  uint32_t as_capture_trace(uint32_t enable);
  // The capture view, on the calling thread, no joined test: the capture
  // manager's virtual monitor and the screen buffers pushed into it.
  void as_view_capture_create(uint32_t width, uint32_t height, uint32_t bit_count);
  void as_view_capture_destroy();
  void as_view_capture_update(uint32_t width, uint32_t height, uint32_t bit_count);
  void as_view_capture_update_data(const void* data, uint32_t length);
  void as_view_capture_update_data_ex(int32_t width, int32_t height, int32_t bit_count, const void* data,
                                      uint32_t length, int32_t line_offset);
  // The component fills the proxy's capability record. On the calling thread.
  void GetAsDataCapinfo();

  // ---- engine pacing and the token decision (conf_proxy_sink.cc) ----
  // Mode 2: empty time 5 ms and used time 3 ms; any other mode 50 and 45 ms;
  // on "RQMX", "NC" and the conference's engine (named by its id), each when
  // it exists. Any thread.
  void SetEnginePace(uint32_t mode);
  // False when the screen-share side took the owner or release indication
  // as its session event; true when the caller goes on.
  bool CheckMsgCallBack(uint32_t msg_type, uint32_t user_type, uint32_t user_id);
  // 440000403 before the join; 0 without a directory or for a user it does
  // not know; otherwise the user's number.
  uint32_t GetUserNoByUserId(uint32_t user_id);

  // ---- IConfLogicSink: reports of the logic, on the reporting thread ----
  void on_update_conf_parameter(const char* name, const uint8_t* data, uint16_t length) override;
  void on_conf_ms_version_ind(uint32_t major, uint32_t sub, uint32_t build_time, uint32_t reserve) override;
  // Parses the token message (fields past the buffer read as 0) and reports
  // it as sink message 3000 unless the screen-share side took it.
  void on_conf_token_msg(const uint8_t* data, uint32_t length) override;
  // Resets the screen-share component on "MAIN" (posted from elsewhere).
  void on_conf_restart_share(uint64_t value) override;
  // Event-track texts: sink messages 3001 and 3002; nothing for an empty text.
  void on_conf_track_ind(uint16_t event_id, const char* text) override;
  void on_conf_track_type_ind(uint32_t category, const char* text) override;
  void on_conf_share_tokenid(const char* token_id) override;
  void on_conf_user_loginid(const char* login_id) override;
  // "RQMX": hands the packet to the registered send function, read under
  // its lock and called after it; none registered, nothing sent.
  void on_conf_aux_data_send_ind(IMCC_Send_Record* record) override;
  // The receiving thread: the registered decrypt function's answer becomes
  // the record's result; without one the result says "not decrypted".
  void on_conf_data_recv_decrypt_ind(IMCC_Decrypt_Record* record) override;
  void on_conf_value_ind(uint32_t) override {}

  // ---- IComponentDSSink, on the reporting thread ----
  void onDsComponentReady(uint32_t value) override;
  void onDsMsg2814(uint32_t value1, uint32_t value2) override;
  void onDsCurrentPageInd(uint32_t doc_id, uint32_t page_id) override;
  void onDsCurrentPage(uint32_t doc_id, uint32_t page_id) override;
  void onDsMsg2804(uint32_t value1, uint32_t value2, const void* record32) override;
  void onDsReciveDocPage(uint32_t doc_id, uint32_t page_id) override;
  void onDsDocChange(uint32_t flag, uint32_t doc_id, uint32_t value, uint32_t ignored, const uint32_t* track) override;
  void* onDsGetShareTokenInfo(void** out, int need_wait) override;
  void onDsTokenMsg(const uint8_t* buffer, uint32_t length) override;
  // Queues one 2808 for "MAIN"; a second report before it is delivered
  // adds nothing.
  void onDsDocDataNotify(uint32_t doc_id, uint32_t page_id) override;
  void onDsDocPageSize(uint32_t doc_id, const void* page_size) override;
  uint32_t OnAnnoGetUserName(uint32_t user_id, char* name64) override;
  void OnAnnoAddAnnotNameDisPlay(void* name_record) override;

  // ---- IComponentASSink (conf_proxy_as_sink.cc) ----
  // The screen-share component reports on its own threads (its tasks, and
  // "MAIN" for its session's events); each report becomes sink messages
  // pushed on the reporting thread, except the three that drive the
  // component back (background, screen size, capture thread), which run on
  // "MAIN" and are posted there from any other thread.

  // Event 2 with sub type 3 (the component's session joined) runs the ready
  // sequence, NotifyAsReady; the other events become their sink message
  // (1 -> 2121, 7 -> 2127, 8 -> 2128, 11 -> 2172, 12 -> 2173, 13 -> 2129,
  // 14 -> 2132, 15 -> 2133; 2123, 2131, 2171 and 2174 to 2180 under their
  // own id) or are only logged.
  void onAsStateUpdate(uint32_t event, uint32_t sub_type, uint32_t param, const void* data,
                       uint32_t length) override;
  // 2110 + event.
  void onAsScreenDataUpdate(uint32_t event, uint32_t sub_type, uint32_t param, const void* data,
                            uint32_t length) override;
  // The component hands the user number whose annotation background changed
  // in the pointer-sized slot. On "MAIN" the component refreshes it; from
  // elsewhere call 537 is posted without waiting.
  void onAsAnnotationBGUpdate(void* record) override;
  // 2130 + event.
  void onAsAnnotationDataUpdate(uint32_t event, uint32_t sub_type, uint32_t param, const void* data,
                                uint32_t length) override;
  // Event 1: 2151 with the user number of the user id in `param`. Event 2:
  // 2152 whose data starts with the user number of the user id in the data's
  // first word (0 when the data hold less than a word), the rest of the
  // data and the length as the component gave them. Others: 2150 + event.
  void onAsUserDefineMsg(uint32_t event, uint32_t sub_type, uint32_t param, const void* data,
                         uint32_t length) override;
  // 3001 and 3002 with the text and the length the component gives.
  void onAsMsg3001(uint32_t value, const char* text, uint32_t length) override;
  void onAsMsg3002(uint32_t value, const char* text, uint32_t length) override;
  // 3003, 3004, 3006, 3007, 3008 with the two values.
  void onAsMsg3003(uint32_t ignored, uint32_t value1, uint32_t value2) override;
  void onAsMsg3004(uint32_t ignored, uint32_t value1, uint32_t value2) override;
  void onAsMsg3008(uint32_t ignored, uint32_t value1, uint32_t value2) override;
  void onAsMsg3006(uint32_t ignored, uint32_t value1, uint32_t value2) override;
  void onAsMsg3007(uint32_t ignored, uint32_t value1, uint32_t value2) override;
  // The newest share token (a ShareTokenRecord, also written to *out), or
  // null without a conference visitor.
  void* onAsGetShareTokenInfo(void** out) override;
  // SH_UpdateScreenSize on "MAIN"; from elsewhere call 541 is posted and
  // the reporting thread waits for it (10000 ms).
  void onAsUpdateScreenSize(uint32_t event_id, uint32_t first, int32_t second) override;
  // SH_ResetCapThread on "MAIN"; from elsewhere call 545 is posted without
  // waiting.
  void onAsResetCapThread() override;
  // The user's name from the conference directory (OnAnnoGetUserName).
  uint32_t onAsAnnotationGetUsername(uint32_t user_id, char* name64) override;
  // 2833 from component 2.
  void onAsAnnotDataUpdate(const void* data, uint32_t length, uint32_t update_type) override;
  // Type 3: the user's name into `record` (64 bytes), answered as
  // onAsAnnotationGetUsername; 4: 2907 with `value`; 5: 2908 with the
  // 288-byte owner-name record (any other length sends nothing). 0 but for
  // type 3.
  uint32_t onAsAnnotMsgCallback(uint32_t msg_type, uint32_t ignored, uint32_t value, void* record,
                                uint32_t length) override;
  // 3005 from component 2.
  void onAsScreenLock() override;

  // ---- IComponentAnnotSink (conf_proxy_as_sink.cc) ----
  // 2833 from component 1024.
  void onAnnotDataChange(uint32_t data_type, const void* data, uint32_t length) override;
  // 1031 with `value` and the component id 1024.
  void onAnnotComponentReady(uint32_t value) override;

  // ---- read access for the controller, the sink side and tests ----
  uint64_t handle() const { return m_handle; }
  uint32_t options() const { return m_dwOptions; }
  uint32_t coms() const { return m_dwComs; }
  bool joined() const { return m_bJoined; }
  const WujConfInfo& conf_info() const { return m_confInfo; }
  IConfLogic* logic() const { return m_pLogic; }
  IComponentDS* wb() const { return m_pWB; }
  IComponentAS* as() const { return m_pAS; }
  const ConfAsDataCapInfo& as_data_cap_info() const { return m_asDataCapInfo; }
  const std::string& server_ip_list() const { return m_strIpList; }
  WujConfMsgCallback conf_callback() { return m_callbacks.conf_callback(); }
  WujConfUserCallback multi_callback() { return m_callbacks.multi_callback(); }
  WujConfUserCallback data_callback() { return m_callbacks.data_callback(); }
  CSinkMsgMgr& sink_msg_mgr() { return m_sinkMsgMgr; }
  // Read under the process-wide lock of each packet path.
  WujConfSendPktCallback send_pkt_callback() const;
  WujConfDecryptCallback decrypt_callback() const;

 protected:
  // The waiter of a timed-out call: the report goes to "MAIN".
  void OnCallTimeout(uint16_t msg_type, uint32_t result) override;

 private:
  friend class CConfProxyDispatch;

  // Off "MAIN": a new message of `msg_type`, filled by `fill`, posted and
  // awaited (RouteCall); 440000003 without memory, 440000005 when "MAIN"
  // did not complete it in time.
  // `ran`, when given, tells whether "MAIN" completed the call.
  template <typename Fill>
  uint32_t PostAndWait(uint16_t msg_type, Fill fill, bool* ran = nullptr);

 public:
  // The road of every operation called off "MAIN": a new message of class
  // `Msg` and type `msg_type`, filled by `fill`, then by its route
  // (CBaseSynCaller::RouteFromHere with CallPostsWithoutAnswer): waited for
  // up to `wait_ms`, its out-records delivered (CCallMsg::DeliverOut) and
  // `done` reading its answers once it completed; inside
  // one of the layer's calls out posted without a waiter (0 once queued,
  // with copies of what `fill` lent, CCallMsg::Lend), or refused there
  // (440000011, nothing made). Without memory for the message or a copy:
  // `no_memory`, logged with `no_memory_line`. `completed`, when given,
  // tells whether "MAIN" completed a waited call.
  template <class Msg, typename Fill, typename Done>
  uint32_t RouteCall(uint16_t msg_type, uint32_t wait_ms, const char* no_memory_line, uint32_t no_memory, Fill fill,
                     Done done, bool* completed = nullptr) {
    if (completed != nullptr) *completed = false;
    const TcRoute route = RouteFromHere(CallPostsWithoutAnswer(msg_type));
    if (route == TcRoute::kRefuse) return RefusedHere(msg_type);
    Msg* msg = new (std::nothrow) Msg(msg_type);
    if (msg == nullptr) {
      MC_LOG(MC_LOG_ERROR) << no_memory_line;
      return no_memory;
    }
    if (route == TcRoute::kPost) msg->KeepArguments();
    fill(*msg);
    uint32_t result = no_memory;
    if (msg->LendFailed()) {
      MC_LOG(MC_LOG_ERROR) << no_memory_line;
    } else {
      result = CallOrPost(msg, wait_ms, route);
      if (msg->IsCompleted()) {
        msg->DeliverOut();
        done(*msg);
        if (completed != nullptr) *completed = true;
      }
    }
    msg->Release();
    return result;
  }
  // The answer of an operation refused inside a call out (logged).
  static uint32_t RefusedHere(uint16_t msg_type);
  // True when an operation of `msg_type` runs at once on the calling
  // thread: on "MAIN", but not for an operation that is posted from inside
  // one of the layer's calls out (CallPostsWithoutAnswer). So a change the
  // application asks for inside a notice on "MAIN" runs after the
  // component's operation that raised the notice, never inside it (a stop
  // inside the start's notice would otherwise be undone by the rest of the
  // start); a query still runs at once.
  bool RunHere(uint16_t msg_type) const;

 private:

 public:
  // ---- whiteboard and annotation operations (conf_proxy_wb.cc,
  // conf_proxy_annot.cc), any thread. Each tests the joined state (440000403)
  // and its arguments on the calling thread, then runs on "MAIN": at once
  // there, elsewhere posted with its call type and awaited (10000 ms; 300 ms
  // for annotation_create_update), answering 440000003 without memory for
  // the message and 440000005 when "MAIN" did not run it in time. On "MAIN"
  // it answers the code of a missing component or calls the component.
  // Nothing the handler reads or writes is the caller's: records, lists and
  // texts travel as copies the message owns (CCallMsg::Lend, deep for a
  // record that points to more), and out-values and out-records are written
  // into the message and reach the caller's pointers only after a completed
  // call (CCallMsg::LendOut), so a caller whose wait ran out may free its
  // memory while "MAIN" still runs the call it had started. ----

  // Whiteboard and document (component 512), call types 400 to 429.
  uint32_t wb_new_doc(uint32_t* doc_id);
  uint32_t wb_new_page(uint32_t doc_id, uint32_t width, uint32_t height, uint32_t* page_id);
  uint32_t wb_delete_doc(uint32_t doc_id);
  uint32_t wb_delete_page(uint32_t doc_id, uint32_t page_id);
  uint32_t wb_set_current_page(uint32_t doc_id, uint32_t page_id, bool sync);
  uint32_t wb_set_dispsize(const TcPoint* size, bool flag);
  uint32_t wb_set_pageorg(uint32_t doc_id, uint32_t page_id, const TcPoint* origin, bool sync, bool redraw);
  uint32_t wb_set_zoom(uint32_t doc_id, uint32_t zoom_type, uint32_t factor, bool sync, bool flag2);
  void* wb_get_surfacebmp(int32_t* width, int32_t* height);
  uint32_t wb_get_doc_count(uint32_t* count);
  uint32_t wb_get_docid_byindex(uint32_t index, uint32_t* doc_id);
  uint32_t wb_get_docindex_byid(uint32_t doc_id, uint32_t* index);
  uint32_t wb_get_page_count(uint32_t doc_id, uint32_t* count);
  uint32_t wb_get_pageid_byno(uint32_t doc_id, uint32_t page_no, uint32_t* page_id);
  uint32_t wb_get_pageno_byid(uint32_t doc_id, uint32_t page_id, uint32_t* page_no);
  uint32_t wb_get_pageinfo(uint32_t doc_id, uint32_t page_id, WujDsPageInfo* info);
  uint32_t wb_get_docinfo(uint32_t doc_id, WujDsDocInfo* info);
  void wb_set_bgcolor(uint32_t color);
  void wb_set_dispmode(uint32_t mode);
  uint32_t wb_get_syncinfo(WujDsSyncInfo* info);
  uint32_t wb_saveas_pic(uint32_t doc_id, uint32_t page_id, const char* path, uint64_t option1, uint32_t option2,
                         uint32_t option3, uint32_t option4, uint32_t option5, uint32_t option6);
  void wb_set_page_bgcolor_by_page_id(uint32_t doc_id, uint32_t page_id, uint32_t color, bool flag);
  uint32_t wb_new_doc_page_size(uint32_t doc_id, uint32_t width, uint32_t height);
  uint32_t annot_msg_process(uint64_t user_no, uint32_t msg_id, const void* data, uint32_t length);
  uint32_t wb_flush_current_page();
  uint32_t wb_start_recv(void* callback);
  uint32_t wb_stop_recv(void* callback);
  uint32_t wb_get_current_wb_page_info(WujDsWbPageInfo* info);
  uint32_t wb_start_watch();
  uint32_t wb_set_record_surface(bool create, uint32_t value1, uint32_t value2);

  // The screen-share component's ready sequence (its session joined with
  // share type `type`): the conference record's annotation switches,
  // message 1031, and for the type 2 share the newest share token replayed
  // and the data capability read back and applied.
  void NotifyAsReady(uint32_t type);
  void printAsStateUpdateLog(uint32_t event, uint32_t sub_type, uint32_t param, const void* data, uint32_t length);

  // The view restart a component asks for (sink side; nothing yet).
  void on_conf_restart_view(uint16_t value);
  // On the calling thread, no call message: the component's locked surface
  // bitmap (its width and height written), null before the join or without
  // the component; the unlock releases it. The caller serialises them.
  void* wb_lock_surfacebmp(int32_t* width, int32_t* height);
  void wb_unlock_surfacebmp();

  // Annotation on component 2 or 512 (the first argument), call types 1000
  // to 1035.
  uint32_t annotation_init_resource(int32_t com_id, const void* items, int32_t count);
  uint32_t annotation_reg_customer_type(int32_t com_id, const void* types, int32_t count);
  uint32_t annotation_create_start(int32_t com_id, uint64_t user_no, uint32_t doc_id, uint32_t page_id,
                                   uint32_t type, uint32_t subtype, const TcPoint* point);
  uint32_t annotation_create_update(int32_t com_id, uint64_t user_no, const void* update);
  uint32_t annotation_create_done(int32_t com_id, uint64_t user_no, bool cancel, uint32_t* annot_id);
  uint32_t annotation_select_start(int32_t com_id, uint64_t user_no, uint32_t doc_id, uint32_t page_id,
                                   const TcPoint* point);
  uint32_t annotation_select_update(int32_t com_id, uint64_t user_no, const TcPoint* point);
  uint32_t annotation_select_done(int32_t com_id, uint64_t user_no, const TcPoint* point, uint32_t value1,
                                  uint32_t value2, void* out_list, void* out_count);
  uint32_t annotation_laserpointer_start(int32_t com_id, uint64_t user_no, const TcPoint* display, bool local,
                                         uint32_t local_index, uint32_t picture_format, const void* picture,
                                         uint32_t length, uint32_t picture_width, uint32_t picture_height,
                                         const TcPoint* offset);
  uint32_t annotation_laserpointer_moveto(int32_t com_id, uint64_t user_no, const TcPoint* point);
  uint32_t annotation_laserpointer_stop(int32_t com_id, uint64_t user_no);
  uint32_t annotation_text_create(int32_t com_id, uint64_t user_no, uint32_t doc_id, uint32_t page_id,
                                  const void* text, uint32_t* annot_id);
  uint32_t annotation_text_update(int32_t com_id, uint64_t user_no, uint32_t doc_id, uint32_t page_id,
                                  uint32_t annot_id, const void* text, bool flag);
  uint32_t annotation_text_getinfo(int32_t com_id, uint64_t user_no, uint32_t doc_id, uint32_t page_id,
                                   uint32_t annot_id, void* text_out);
  uint32_t annotation_edit_start(int32_t com_id, uint64_t user_no, uint32_t doc_id, uint32_t page_id,
                                 const uint32_t* annot_ids, int32_t count, uint32_t value, uint32_t edit_type,
                                 const TcPoint* point);
  uint32_t annotation_edit_update(int32_t com_id, uint64_t user_no, const TcPoint* point);
  uint32_t annotation_edit_done(int32_t com_id, uint64_t user_no, bool flag);
  uint32_t annotation_hittest(int32_t com_id, uint64_t user_no, uint32_t doc_id, uint32_t page_id,
                              const TcPoint* point, uint32_t hit_mode, uint32_t value, uint32_t* first,
                              uint32_t* second, uint32_t* third);
  uint32_t annotation_hittest_rect(int32_t com_id, uint64_t user_no, uint32_t doc_id, uint32_t page_id,
                                   const void* rect, uint32_t hit_mode, uint32_t user_id, void* result,
                                   void* second_result);
  uint32_t annotation_hittest_line(int32_t com_id, uint64_t user_no, uint32_t doc_id, uint32_t page_id,
                                   const TcPoint* start, const TcPoint* end, uint32_t hit_mode, uint32_t user_id,
                                   void* result, void* second_result);
  uint32_t annotation_setselect(int32_t com_id, uint64_t user_no, uint32_t doc_id, uint32_t page_id,
                                const uint32_t* annot_ids, uint32_t count, uint32_t mode, uint32_t value, bool flag);
  uint32_t annotation_delete(int32_t com_id, uint64_t user_no, uint32_t doc_id, uint32_t page_id,
                             const uint32_t* annot_ids, uint32_t count);
  uint32_t annotation_set_pen(int32_t com_id, uint32_t pen_type, const WujAnnotPen* pen, WujAnnotPen* previous);
  uint32_t annotation_set_brush(int32_t com_id, const WujAnnotBrush* brush, WujAnnotBrush* previous);
  uint32_t annotation_get_annotinfo(int32_t com_id, uint64_t user_no, uint32_t doc_id, uint32_t page_id,
                                    uint32_t annot_id, void* info_out);
  uint32_t annotation_set_annoname_display_ctrl(int32_t com_id, bool display);
  uint32_t annotation_new_page(int32_t com_id, uint64_t user_no, uint32_t doc_id, int32_t width, int32_t height,
                               uint32_t* page_id);
  uint32_t annotation_delete_page(int32_t com_id, uint64_t user_no, uint32_t doc_id, uint32_t page_id);
  uint32_t annotation_set_current_page(int32_t com_id, uint64_t user_no, uint32_t doc_id, uint32_t page_id,
                                       bool sync);
  uint32_t annotation_get_current_page_id(int32_t com_id, uint64_t user_no, uint32_t doc_id, uint32_t* page_id);
  uint32_t annotation_clear(int32_t com_id, uint64_t user_no, uint32_t doc_id, uint32_t page_id);
  uint32_t annotation_is_exist_anno_dets(int32_t com_id, uint64_t user_no, bool* exists);
  uint32_t annotation_update_anno_owner_window(int32_t com_id, void* window);
  uint32_t annotation_add_annot_name(int32_t com_id, const void* name_record);
  uint32_t annotation_set_annot_window_attribute(int32_t com_id, uint64_t user_no, uint32_t attribute);

 private:
  // Component 2 or 512 as loaded; null (and the error line) otherwise.
  bool AnnotTarget(const char* op, int32_t com_id, IComponentAS** as, IComponentDS** wb);
  // The type of the stroke last started on component 2 or 512 (the kind
  // of its update records), written by the starting caller's thread.
  std::atomic<uint32_t>& AnnotStrokeType(int32_t com_id) {
    return m_annotStrokeType[com_id == static_cast<int32_t>(IID_COMPONENT_AS) ? 0 : 1];
  }

  // Posts `msg` (a new message of the caller's), waits and releases it.
  uint32_t CallAndRelease(CConfCallMsg* msg);
  uint32_t LoadComponentsHere(uint32_t coms);
  // Drops the interfaces of components the logic no longer holds.
  void ForgetUnloadedComponents();
  // After a load: the interfaces, the capability record, the dynamic
  // background switch.
  void AfterLoad(uint32_t coms, uint32_t load_result);
  void OnSetAsDataCapinfo(const ConfAsDataCapInfo* record);
  void SetAsDataCapinfo();

  // Off "MAIN" (conf_proxy_as.cc): a new screen-share message of
  // `msg_type` filled by `fill`, posted and awaited `wait_ms`; `done` reads
  // the out-values of a completed call. 440000003 without memory (logged
  // with `no_memory`), 440000005 when "MAIN" did not run it in time.
  template <typename Fill, typename Done>
  uint32_t PostAs(uint16_t msg_type, uint32_t wait_ms, const char* no_memory, Fill fill, Done done);
  // On "MAIN": `call` on the screen-share component with its result logged
  // under `op`, or 440000003 and the missing-component line.
  template <typename Call>
  uint32_t CallAs(const char* op, Call call);
  // Whether the two screen-data queries may run on the calling thread.
  bool RunsHere() const;

  uint32_t m_dwOptions = 0;
  uint32_t m_dwComs = 0;
  WujConfInfo m_confInfo;
  uint8_t* m_userInfo = nullptr;  // the copy m_confInfo.user_info points to
  IConfLogic* m_pLogic = nullptr;
  IConfVisitor* m_pVisitor = nullptr;
  // Set and cleared on "MAIN", read by the surface lock on the caller's
  // thread.
  ConfSharedRef<IComponentDS> m_pWB;
  // Set and cleared on "MAIN", read by the per-frame reports on the media
  // threads.
  ConfSharedRef<IComponentAS> m_pAS;
  IComponentAnnot* m_pKorvixWB = nullptr;
  // The token type of the last token message (any reporting thread).
  std::atomic<uint32_t> m_ucTokenType{0};
  std::atomic<bool> m_isNotSendUserId{false};
  std::string m_strIpList;
  // The conference, multi-conference and data callbacks and the component
  // and negotiate callbacks: registered on "MAIN", read by deliveries on the
  // reporting threads, so they live under the callbacks' own lock.
  CSinkCallbacks m_callbacks;
  WujConfSendPktCallback m_pfnSendPkt = nullptr;
  WujConfDecryptCallback m_pfnDecrypt = nullptr;
  CSinkMsgMgr m_sinkMsgMgr;
  const uint64_t m_handle;
  // Written on "MAIN", tested first by every operation on any thread.
  std::atomic<bool> m_bJoined{false};
  ConfAsDataCapInfo m_asDataCapInfo;
  bool m_asDataCapInfoPending = false;
  std::string m_strShareTokenId;
  std::string m_strLoginId;
  std::atomic<uint32_t> m_captureTrace{0};  // written on the calling thread
  std::atomic<uint32_t> m_annotStrokeType[2] = {};  // screen share, whiteboard
  uint32_t m_limitThreadNum = 0;
  uint32_t m_productType = 0;

  // The lifetime (EnterUse ... MarkTornDown).
  std::mutex m_lifeLock;
  std::condition_variable m_lifeChanged;
  uint32_t m_uses = 0;
  bool m_released = false;
  bool m_tornDown = false;
};

#endif  // DATACONF_APIPROXY_CONF_PROXY_H
