// CSsCtrl: the screen-share component (id 2) behind IComponentAS. The
// conference proxy drives it on the "MAIN" thread; it owns the sharer role,
// the first viewer role and one more viewer per further remote sharer, the
// per-user share state and the component session. What other participants
// send arrives through the session (CSsSessionComponent) and is routed to
// the role serving the sending user; what the roles report comes back
// through one plain callback and becomes an IComponentASSink call.
//
// Files: ss_ctrl.cc (factory, lifetime, start-up, attach, sink,
// properties), ss_ctrl_control.cc (share, view, annotation begin/end,
// remote-control privilege, windows, settings handed through),
// ss_ctrl_dispatch.cc (role callback, session data, registry annotation
// changes, the secondary interfaces), ss_ctrl_negotiate.cc (codec
// capability exchange), ss_ctrl_anno.cc (annotation operations and the
// owner's annotation messages), ss_ctrl_msg.cc (engine and media messages,
// values handed to the sharer, the viewers and the settings).
//
// Roles are reached through CSsCtrlRoleOps: everything the component asks
// of a role beyond the CSsRole base. The library's implementation
// (ss_ctrl_roles.cc for the sharer, ss_ctrl_viewer_ops.cc for the viewer)
// drives the real roles; tests install recording doubles.
//
// Threads: every IComponentAS and ICOM_Base operation runs on "MAIN". The
// session's calls (OnHandleSessionData, SH_UpdateDocId, HandleAnno*) run
// on the session's callback thread ("RQMX"). The role map and the two
// remote-control user numbers are written only on "MAIN" and only under
// m_roleLock; the session's calls read them under the same lock, enter
// the role through the role-call gate and release the lock before the
// role runs (a role may call back into the component); a role leaving the
// map is destroyed only once no call that took it is in flight on another
// thread. "MAIN" reads them without the lock (it is the only writer) and
// never calls out while holding it. A role reporting from a session call
// reaches the sink, which must not wait for "MAIN" ("MAIN" may be waiting
// for that call to end before it destroys the role; the proxy posts what
// it hands back to "MAIN" without waiting). The role callback runs on any
// thread; the sink, device type and annotation method it reads are
// atomic.
#ifndef DATACONF_SCREENSHARE_SS_CTRL_H
#define DATACONF_SCREENSHARE_SS_CTRL_H

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>

#include "dataconf/component_contract.h"
#include "dataconf/screenshare/ss_codec_capability.h"
#include "dataconf/screenshare/ss_event_track.h"
#include "dataconf/screenshare/ss_result_codes.h"
#include "dataconf/screenshare/ss_session.h"
#include "support/thread/callback_slot.h"

class CSsRole;
class CSsState;
struct SsShareState;
class CSsSharerCursorBitmapPDUSignal;
class CSsSharerCursorMovePDUSignal;

// The codec-negotiation record the owner passes to SH_GetNegotiateData and
// SH_SetNegotiateData (host byte order, the owner's layout).
struct SsNegotiateInfo {
  uint16_t wSize;  // written 32
  uint8_t ucKeyReq;
  uint8_t ucInfoCount;  // decoder entries; on input to the query, the capacity
  SsCodecCapability* pDcodeInfo;
  uint16_t wMaxBitRate;
  uint16_t ucEncrypt;
  uint32_t ulMaxEncodeBitRate;
  uint32_t ulMaxDecodeBitRate;
  uint32_t ulEnableDetectHigh;
  uint16_t wDetectHighEncodeBiteRate;
  uint16_t wDetectHighDecodeBiteRate;
  uint16_t udpPort;
  uint16_t tcpPort;
  uint8_t reserved[102];  // the owner's; never read or written here
  uint8_t cryptAlgo;
  uint8_t ucEncodeCount;
  SsCodecCapability* pEncodeInfo;  // room for SS_NEGOTIATE_MAX_ENCODERS
};
constexpr uint32_t SS_NEGOTIATE_MAX_ENCODERS = 4;
constexpr uint16_t SS_NEGOTIATE_RECORD_SIZE = 32;
constexpr uint16_t SS_NEGOTIATE_ENTRY_SIZE = 24;
// A peer decoder count that means "none".
constexpr uint8_t SS_NEGOTIATE_COUNT_NONE = 255;

// The engine message record: the sharer fills the handler and its context
// during Initialize; its address is the user value of the engine's
// registration for message 304 (QELShareMessageCallbackFun).
struct SsShareMsgRecord {
  void (*handler)(void* context, uint32_t msg);
  void* context;
};

// Role callback categories the component dispatches.
enum SsCtrlCallbackCategory : uint32_t {
  SHCBK_SCREEN_DATA = 10,
  SHCBK_STATE = 20,
  SHCBK_ANNOTA = 30,
  SHCBK_USER_DEFINE = 50,
  SHCBK_ANNOT_BG = 92,
  SHCBK_EVENT_TRACK = 93,
  SHCBK_RESET_CAP_THREAD = 95,
  SHCBK_HUB_ANNOT_DATA = 97,
  SHCBK_REPORT_CAPTURE_STATE = 104,
  SHCBK_REPORT_CAP_OS_MODULE_RES = 105,
  SHCBK_REPORT_WGC_ERROR_MESSAGE = 107,
  SHCBK_START_DISPLAY_CHANGE_TIMER = 108,
  SHCBK_REPORT_USER_SELECT_DISPLAY = 109,
  SHCBK_REPORT_USER_SELECTED = 110,
  SHCBK_REPORT_PRIVACY_PROTECT_STATE = 111,
};
// The screen-data event the sharer's window list answers.
constexpr uint64_t SS_SCREEN_DATA_WINDOW_LIST = 10;
// The annotation message of the dynamic-background state.
constexpr uint64_t SS_ANNOT_MSG_DYNAMIC_BG = 4;
// Sub types of the hub annotation data.
constexpr uint64_t SS_HUB_SHARE_START = 16;
constexpr uint64_t SS_HUB_ANNOT_DATA = 5;
// Device annotation data types.
constexpr uint32_t SS_ANNOT_DATA_HUB = 5;
constexpr uint32_t SS_ANNOT_DATA_DELETE = 15;
constexpr uint32_t SS_ANNOT_DATA_REPLAY = 18;
constexpr uint32_t SS_ANNOT_DATA_EDIT = 19;
// The meeting-room device and its annotation method that sends registry
// annotation changes to the owner.
constexpr uint32_t SS_DEVICE_TYPE_KORVIX = 14;
constexpr uint32_t SS_KORVIX_ANNOT_METHOD_HUB = 1;
// The bound handed with a received key-frame request.
constexpr uint32_t SS_KEY_FRAME_REQUEST_BOUND = 1000;
// Remote-control actions of SH_SetUserRmoteControlPrivilege.
constexpr uint64_t SS_RC_ACTION_RELEASE = 0;
constexpr uint64_t SS_RC_ACTION_GRANT = 1;
constexpr uint64_t SS_RC_ACTION_GRANT_OTHER = 4;
// Window types SH_Attach takes (SH_Detach: 4 and 5 only).
constexpr int32_t SS_WND_TYPE_FIRST = 4;
constexpr int32_t SS_WND_TYPE_DETACH_LAST = 5;
constexpr int32_t SS_WND_TYPE_LAST = 6;
// The share-type word while the owner has not asked for a share.
constexpr uint32_t SS_SHARE_TYPE_WORD_IDLE = 3;
// The data conference's codes the component answers the proxy with.
constexpr uint32_t SS_CONF_ERR_PARAM = 440000006;
// Major type of a core command the roles take.
constexpr uint16_t SS_CORE_CMD_MAJOR = 1;

// An address as a number for log lines.
inline unsigned long long SsCtrlPtr(const void* p) {
  return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p));
}

// The event-track code table: the owner's code for an event-track id, or 0
// when the id has none.
uint32_t SsEventTrackCode(uint64_t event_track_id);
// The CPU level for the init record's custom level (1 -> 11, 2 -> 12,
// anything else -> 10).
int32_t SsCustomCpuLevel(uint32_t custom_level);

// The role annotation operations the component forwards. Arguments go in
// `arg` in the order of the component operation (after the user number);
// pointers are carried as addresses, flags as 0 or 1.
enum class SsAnnoOp : uint32_t {
  kInitResources,
  kRegCustomerAnnot,
  kSetPen,
  kSetBrush,
  kUpdateAnnoOwnerWnd,
  kSetAnnoNameDisplayCtrl,
  kEditAnnotStart,
  kEditAnnotUpdate,
  kEditAnnotDone,
  kLaserPointerCreate,
  kLaserPointerMove,
  kLaserPointerStop,
  kAnnotTextCreate,
  kAnnotTextUpdate,
  kAnnotTextGetInfo,
  kSelectStart,
  kSelectUpdate,
  kUnSelectAnnots,
  kDeleteAnnots,
  kDeleteAllAnnots,
  kGetAnnotInfo,
  kNewPage,
  kDeletePage,
  kSetCurrentPage,
  kGetCurrentPageId,
  kIsExistAnnoDets,
  kSetAnnotWindowAttribute,
  kSetBgColor,
  kHitTest,
  kHitTestRectByUserNo,
  kHitTestLine,
  kSelectDone,
  kSelectAnnots,
  kCreateAnnotStart,
  kNewAnnotData,
  kCreateAnnotDone,
  kAddAnnotNameDisplay,
};
constexpr uint32_t SS_ANNO_MAX_ARGS = 10;
struct SsAnnoCall {
  SsAnnoOp op;
  uint32_t count;
  uint64_t arg[SS_ANNO_MAX_ARGS];
};

// What the component asks of a role beyond the CSsRole base. Role pointers
// are those NewSharer/NewViewer answered. Called on "MAIN" unless noted.
class CSsCtrlRoleOps {
 public:
  virtual ~CSsCtrlRoleOps() = default;
  // ---- lifetime and set-up ----
  virtual CSsRole* NewSharer() = 0;  // null when memory is short
  virtual CSsRole* NewViewer() = 0;
  virtual void DeleteRole(CSsRole* role) = 0;
  virtual void SetAnnotMethod(CSsRole* role, uint32_t method) = 0;
  virtual uint32_t InitRole(CSsRole* role, bool is_sharer, SsComponentCallback callback, uint32_t node_id,
                            CSsNetwork* network, CSsState* state, uint64_t user_id) = 0;
  virtual void SetMyUserNo(CSsRole* role, uint64_t user_no) = 0;
  // The sharer only.
  virtual void SetSinkContext(CSsRole* sharer, uint32_t value_a, uint32_t value_b) = 0;
  virtual void FillShareMsgRecord(CSsRole* sharer, SsShareMsgRecord* record) = 0;
  // What a sharer does after the settings took property `prop_id`.
  virtual void OnSharerProperty(CSsRole* sharer, uint32_t prop_id) = 0;
  virtual void SetHaveOldTypeUser(CSsRole* sharer, uint32_t value) = 0;
  virtual void SetUSGDynamicBg(CSsRole* sharer, uint32_t value) = 0;
  virtual void DynamicSwitchEncoder(CSsRole* sharer, uint32_t supported) = 0;
  virtual uint32_t WindowListChanged(CSsRole* sharer, uint64_t window, bool add) = 0;
  // ---- share and view ----
  virtual uint32_t PrepareAuxShare(CSsRole* sharer, void* share_info) = 0;
  virtual uint32_t StartAuxShare(CSsRole* sharer) = 0;
  virtual uint32_t ResetShare(CSsRole* sharer, uint32_t value) = 0;
  virtual uint32_t RecvStart(CSsRole* viewer, const void* recv_record) = 0;
  virtual uint32_t StopRole(CSsRole* role, bool send_stop_signal, bool value) = 0;
  virtual uint32_t GetShareData(CSsRole* sharer, void* out) = 0;
  virtual uint32_t UpdateShare(CSsRole* sharer) = 0;
  virtual uint32_t UpdatePageDe(CSsRole* viewer) = 0;
  virtual uint32_t HandleDisplayEvent(CSsRole* role, uint32_t event_id, uint32_t first, int32_t second) = 0;
  virtual uint32_t AttachWnd(CSsRole* role, void* window, int32_t render_mode, int32_t window_type) = 0;
  virtual uint32_t DetachWnd(CSsRole* role, bool reset) = 0;
  virtual uint32_t FlushScreenData(CSsRole* role) = 0;
  virtual uint32_t HandleWndMsg(CSsRole* role, uint32_t msg, uint64_t p1, uint64_t p2, uint64_t p3,
                                uint32_t p4) = 0;
  virtual uint32_t GetScreenData(CSsRole* role, void* record) = 0;
  virtual uint32_t OnSaveAsPic(CSsRole* role, const char* file_name) = 0;
  virtual uint32_t HandleViewSizeChanged(CSsRole* role, bool flag, bool redraw) = 0;
  virtual void SetDisplaySizeChanged(CSsRole* role) = 0;
  virtual void SetFrameRate(CSsRole* sharer, uint32_t frame_rate) = 0;
  virtual void SetViewDataUpdateMethod(CSsRole* sharer, uint32_t method) = 0;
  virtual uint32_t GetEncodeParams(CSsRole* sharer, SsEncodeParam* out) = 0;
  virtual uint32_t SetAnnoWndState(CSsRole* sharer, bool show) = 0;
  virtual void ViewCaptureUpdateData(CSsRole* sharer, int32_t width, int32_t height, int32_t bit_count,
                                     const void* data, uint32_t length, int32_t line_offset) = 0;
  virtual uint32_t ResolutionChanged(CSsRole* sharer, int32_t width, int32_t height, int32_t bit_count) = 0;
  virtual uint32_t CapRotationChanged(CSsRole* sharer) = 0;
  // ---- annotation begin and end (a null record: the own-share form) ----
  virtual uint32_t BeginAnno(CSsRole* role, const void* anno_record) = 0;
  virtual uint32_t CreatAnnoRootKey(CSsRole* sharer, uint64_t user_no) = 0;
  virtual uint32_t EndAnnoNew(CSsRole* role) = 0;
  // ---- session data ("RQMX", under the component's role lock) ----
  virtual uint32_t OnReceiveKeyInputPDU(CSsRole* role, const uint8_t* data, uint32_t length) = 0;
  virtual uint32_t OnReceiveMouseInputPDU(CSsRole* role, const uint8_t* data, uint32_t length) = 0;
  virtual uint32_t OnReceiveKeyFramePDU(CSsRole* role, const uint8_t* data, uint32_t length, uint32_t bound) = 0;
  virtual uint32_t OnReceiveCursorBitmapPDU(CSsRole* role, CSsSharerCursorBitmapPDUSignal* signal) = 0;
  virtual uint32_t OnReceiveMouseMovePDU(CSsRole* role, CSsSharerCursorMovePDUSignal* signal) = 0;
  virtual uint32_t OnCoreCmd(CSsRole* role, uint16_t sub_type, uint64_t param1, uint64_t param2) = 0;
  virtual uint32_t HandleAnnoAdd(CSsRole* role, MC_Reg_Edit* edit, uint32_t annot_id, const void* archive,
                                 uint32_t laser) = 0;
  virtual uint32_t HandleAnnoUpdate(CSsRole* role, const char* edit_name, const uint8_t* data, uint32_t length,
                                    uint32_t flag) = 0;
  virtual uint32_t HandleAnnoDelete(CSsRole* role, uint32_t annot_id, uint32_t laser) = 0;

  // ---- annotation operations (ss_ctrl_anno.cc) ----
  // One role annotation operation with its arguments as the component got
  // them; the default answers 1213 (the role has no annotation layer).
  virtual uint32_t AnnoCall(CSsRole* role, const SsAnnoCall& call);
  // The document id the role's annotation layer keeps; 0 without one.
  virtual uint32_t GetAnnoDocId(CSsRole* role);
  // The role's sub state (1 while annotating) and share-state record.
  virtual uint32_t GetSubState(CSsRole* role);
  virtual void GetShareState(CSsRole* role, SsShareState* record);
  virtual void TrackBdisplayAnnoName(CSsRole* role, uint32_t show);
  // The library's sharer reports remote-control input (its "control
  // input" record, CSsRoleSharer::TrackControlInput); other roles report
  // nothing.
  virtual void TrackControlInput(CSsRole* sharer, uint32_t refused, uint64_t sender);

  // ---- engine and media messages (ss_ctrl_msg.cc) ----
  // Sharer only; the defaults drive the library's sharer and do nothing
  // (UpdateViewTextureId: 1213) for any other role.
  virtual void ForceKeyFrame(CSsRole* sharer, uint32_t type);
  virtual void SetSenderTmmbr(CSsRole* sharer, uint32_t tmmbr);
  virtual uint32_t ResetToH265(CSsRole* sharer);
  // The application's cursor (cursor id already checked by the component).
  virtual void UpdateMouseInfo(CSsRole* sharer, int32_t x, int32_t y, int32_t width, int32_t height,
                               int32_t cursor_id);
  // `data` is a CapYuvPlanes of `length` bytes; anything shorter is dropped.
  virtual void ViewUpdateYuvData(CSsRole* sharer, int32_t width, int32_t height, const void* data,
                                 uint32_t length);
  virtual uint32_t UpdateViewTextureId(CSsRole* sharer, void* context, uint32_t texture_id, uint32_t width,
                                       uint32_t height);
  virtual void UpdateCastResolution(CSsRole* sharer, uint32_t width, uint32_t height);
  // Viewers; the defaults drive the library's viewer and do nothing for
  // any other role.
  virtual void SetDotDataStreamId(CSsRole* viewer, uint64_t stream_id);
  virtual void SetMaxRecvBandwidth(CSsRole* viewer, uint32_t limit);
  // Any role; the defaults are the role's own operations.
  virtual uint32_t UpdateMaxRecvBandwidth(CSsRole* role, uint32_t remote_max, uint32_t decode_max);
  virtual void SetExtraFrameTime(CSsRole* role, uint32_t value);
  virtual void UpdateJBFrameBufferUsedLevel(CSsRole* role, uint32_t level);
  virtual void TrackExpectFrameRateTimeout(CSsRole* role, uint32_t value);
  virtual void SetAuxDotFrequence(CSsRole* role, uint32_t value);
  virtual void EnableSuperResolution(CSsRole* role, uint32_t enable);
};

// The library's role operations (the real sharer and viewer).
CSsCtrlRoleOps* SsDefaultRoleOps();

// The secondary interfaces; each forwards to the same operation of
// IComponentAS.
class CSsDisplayChange {
 public:
  virtual ~CSsDisplayChange() = default;
  virtual uint32_t HandleDisplayChange(uint32_t event_id, uint32_t first, int32_t second) = 0;
};
class CSsHandleMsg2TopMS {
 public:
  virtual ~CSsHandleMsg2TopMS() = default;
  virtual uint32_t HandleDctSkip(uint32_t skip) = 0;
  virtual uint32_t HandleDynamicBg(uint32_t flag) = 0;
  virtual uint32_t HandleDecoderAppleH265HardEncoder(uint32_t supported) = 0;
};

class CSsCtrl : public IComponentAS,
                public CSsDisplayChange,
                public CSsHandleMsg2TopMS,
                public CSsSessionComponent {
 public:
  // `ops` (not owned) must outlive the component; null takes the library's.
  explicit CSsCtrl(CSsCtrlRoleOps* ops = nullptr);
  ~CSsCtrl() override;
  CSsCtrl(const CSsCtrl&) = delete;
  CSsCtrl& operator=(const CSsCtrl&) = delete;

  // The live component (one at a time), or null.
  static CSsCtrl* Live();
  // The plain callback every role receives: reaches the live component's
  // HandleSsSinkCallBack, or answers 0 when none lives. Any thread.
  static uint32_t RoleCallback(uint32_t category, uint64_t event, uint64_t sub, uint64_t value, void* data,
                               uint64_t length);
  // The engine's message 304 handler; `user` is the SsShareMsgRecord.
  static int32_t QELShareMessageCallbackFun(uint64_t user, uint32_t msg_type, void* payload);

  // ---- ICOM_Base ----
  uint32_t GetComponentID() override { return IID_COMPONENT_AS; }
  uint32_t Initialize(const ComInitParam* init) override;
  uint32_t UnInitialize() override;
  void SetSessionId(uint32_t session_id) override;
  void AttachSessionInfo(MC_Conference* conference, uint8_t session_id, uint8_t session_flags,
                         uint32_t info_length, const uint8_t* info) override;
  uint32_t AttachNodeInfo(MC_Conference* conference, uint32_t node_id) override;
  void AddRef() override;
  void Release() override;

  // ---- IComponentAS: front ----
  uint32_t RegSink(IComponentASSink* sink, uint32_t value_m, uint32_t value_t) override;
  uint32_t SH_SetProp(uint32_t prop_id, const void* data, uint32_t length) override;
  uint32_t SH_GetProp(uint32_t prop_id, void* data, uint32_t length) override;

  // ---- share and view control ----
  uint32_t SH_Prepare_Share(void* share_info) override;
  uint32_t SH_Start_Share() override;
  uint32_t SH_Recv_Start(const void* recv_record) override;
  uint32_t SH_Stop() override;
  uint32_t SH_Stop_Recv(uint64_t user_no, bool stop_value) override;
  uint32_t SH_Reset(uint32_t value) override;
  uint32_t SH_UpdateAnnotBG(uint64_t user_no) override;
  uint32_t SH_ResetCapThread() override;
  uint32_t SH_UpdateScreenSize(uint32_t event_id, uint32_t first, int32_t second) override;
  uint32_t SH_SetSharingType(int32_t type) override;
  uint32_t SH_SetAnnoWndState(bool show) override;
  uint32_t SH_SetUserRmoteControlPrivilege(uint64_t controller, uint64_t controlled, uint64_t action) override;
  uint32_t SH_GetScreenData(void* screen_data) override;
  uint32_t SH_ForwardToUserRole(uint64_t user_no, uint32_t value) override;
  uint32_t SH_ForwardToSharer(uint32_t value1, uint32_t value2) override;
  uint32_t SH_SetSharingApp(void* window, uint64_t action) override;
  uint32_t SH_BeginAnno(const void* anno_record) override;
  uint32_t SH_EndAnno(uint64_t user_no, bool clear) override;
  uint32_t SH_CleanAnnoResource() override;
  uint32_t SH_Attach(uint64_t user_no, int32_t window_type, void* window, int32_t render_mode) override;
  uint32_t SH_Detach(uint64_t user_no, int32_t window_type, bool reset) override;
  uint32_t SH_SetCpuDetectResult(int32_t result) override;
  uint32_t SH_InputWindowMsg(const void* window_msg) override;
  uint32_t SH_FlushScreenData(uint64_t user_no) override;
  uint32_t SH_SetTransparentWindow(void* window, uint32_t flag) override;
  uint32_t SH_GetDisplayCount(uint32_t* count) override;
  uint32_t SH_GetDisplayInfo(uint64_t index, void* display_info) override;
  uint32_t SH_SetSharingDisplayIndex(uint64_t index) override;
  uint32_t SH_SetSharingCamera(const void* camera_id) override;
  uint32_t SH_GetSharingCamera(void* camera_id) override;
  void SH_ViewCaptureUpdateData(int32_t width, int32_t height, int32_t bit_count, const void* data, uint32_t length,
                                int32_t line_offset) override;
  uint32_t SH_Resolution_changed(int32_t width, int32_t height, int32_t bit_count) override;
  uint32_t SH_CapRotationChanged() override;
  uint32_t SH_SaveAsPicture(uint64_t user_no, const char* file_name) override;
  void SH_GetEncodeInfo(uint32_t ignored, void* encode_info) override;
  void SH_ClearShareReset() override;
  void SH_SetShareTokenId(const char* token_id) override;
  void SH_SetUserLoginId(const char* login_id) override;
  void SH_SetCaptureTrace(uint32_t value) override;
  void SH_SetLimitThreadNum(uint32_t value) override;
  void SH_SetProductType(uint32_t value) override;
  void SH_SetFrameRate(uint32_t frame_rate) override;
  void SH_SetEncoderMethod(uint32_t method) override;
  void SH_SetSurfaceViewHandle(uint64_t handle) override;
  uint32_t SH_GetShareData(void* share_data) override;
  uint32_t SH_UpdateShare() override;
  uint32_t SH_ViewUpdatePageDe() override;
  uint32_t SH_IsAnyRoleActive() override;
  uint32_t SH_IsUserActive(uint64_t user_no) override;
  uint32_t HandleDisplayChange(uint32_t event_id, uint32_t first, int32_t second) override;

  // ---- capability negotiation ----
  uint32_t SH_GetNegotiateData(SsNegotiateInfo* info) override;
  uint32_t SH_SetNegotiateData(const SsNegotiateInfo* info) override;
  static void PrintCapNego(const SsDecodersInfo* info, bool confirm);

  // ---- annotation operations (ss_ctrl_anno.cc) ----
  uint32_t SH_InitResources(const void* items, int32_t count) override;
  uint32_t SH_RegCustomerAnnot(const void* types, int32_t count) override;
  uint32_t SH_CreateAnnotStart(uint64_t user_no, uint32_t type, uint32_t subtype, const AnnotPoint* point) override;
  uint32_t SH_CreateAnnotUpdateData(uint64_t user_no, const void* update) override;
  uint32_t SH_CreateAnnotDone(uint64_t user_no, bool cancel, uint32_t* annot_id) override;
  uint32_t SH_EditAnnotStart(uint64_t user_no, const uint32_t* annot_ids, int32_t count, uint32_t value,
                             uint32_t edit_type, const AnnotPoint* point) override;
  uint32_t SH_EditAnnotUpdate(uint64_t user_no, const AnnotPoint* point) override;
  uint32_t SH_EditAnnotDone(uint64_t user_no, bool flag) override;
  uint32_t SH_LaserPointerStart(uint64_t user_no, const AnnotSize* display, bool local, uint32_t local_index,
                                uint32_t picture_format, const void* picture, uint32_t length, uint32_t picture_width,
                                uint32_t picture_height, const AnnotPoint* offset) override;
  uint32_t SH_LaserPointerMove(uint64_t user_no, const AnnotPoint* point) override;
  uint32_t SH_LaserPointerStop(uint64_t user_no) override;
  uint32_t SH_AnnotTextCreate(uint64_t user_no, const void* text, uint32_t* annot_id) override;
  uint32_t SH_AnnotTextUpdate(uint64_t user_no, uint32_t annot_id, const void* text, bool flag) override;
  uint32_t SH_AnnotTextGetInfo(uint64_t user_no, uint32_t annot_id, void* text_out) override;
  uint32_t SH_HitTest(uint64_t user_no, const AnnotPoint* point, uint32_t hit_mode, uint32_t value,
                      uint32_t* second_out, uint32_t* third_out, uint32_t* first_out) override;
  uint32_t SH_HitTestRect(uint64_t user_no, const void* rect, uint32_t hit_mode, uint32_t user_id, void* result,
                          void* second_result) override;
  uint32_t SH_HitTestLine(uint64_t user_no, AnnotPoint start, AnnotPoint end, uint32_t hit_mode, uint32_t user_id,
                          void* result, void* second_result) override;
  uint32_t SH_SelectStart(uint64_t user_no, const AnnotPoint* point) override;
  uint32_t SH_SelectUpdate(uint64_t user_no, const AnnotPoint* point) override;
  uint32_t SH_SelectDone(uint64_t user_no, const AnnotPoint* point, uint32_t value1, uint32_t user_id,
                         void* out_list, void* out_count) override;
  uint32_t SH_SelectAnnots(uint64_t user_no, const uint32_t* annot_ids, uint32_t count, uint32_t mode,
                           uint32_t user_id, bool flag) override;
  uint32_t SH_UnSelectAnnots(uint64_t user_no, const uint32_t* annot_ids, uint32_t count, bool flag) override;
  uint32_t SH_DeleteAnnots(uint64_t user_no, const uint32_t* annot_ids, uint32_t count) override;
  uint32_t SH_DeleteAllAnnots(uint64_t user_no) override;
  uint32_t SH_SetPen(uint32_t pen_type, const WujAnnotPen* pen, WujAnnotPen* previous) override;
  uint32_t SH_SetBrush(const WujAnnotBrush* brush, WujAnnotBrush* previous) override;
  uint32_t SH_GetAnnotInfo(uint64_t user_no, uint32_t annot_id, void* info_out) override;
  uint32_t SH_SetAnnoNameDisplayCtrl(bool display) override;
  uint32_t SH_SetAnnoDynamicBG(bool supported) override;
  uint32_t SH_NewPage(uint64_t user_no, uint32_t doc_id, uint32_t* page_id, int32_t width, int32_t height) override;
  uint32_t SH_DeletePage(uint64_t user_no, uint32_t doc_id, uint32_t page_id) override;
  uint32_t SH_SetCurrentPage(uint64_t user_no, uint32_t doc_id, uint32_t page_id, bool sync) override;
  uint32_t SH_GetCurrentPageId(uint64_t user_no, uint32_t doc_id, uint32_t* page_id) override;
  uint32_t SH_IsExistAnnoDets(uint64_t user_no, bool* exists) override;
  uint32_t SH_UpdateAnnoOwnerWnd(void* window) override;
  uint32_t SH_AddAnnotNameDisplay(const void* name_record) override;
  uint32_t SH_SetAnnotWindowAttribute(uint64_t user_no, uint32_t attribute) override;
  uint32_t SH_SetBgColor(uint64_t user_no, uint32_t color) override;
  uint32_t SH_ProcessAnnotMsgById(uint32_t msg_id, const void* data, uint32_t length) override;
  void SH_ShareStartNotify() override;
  // The annotation messages by id, each on the caller's message in place:
  // 440000002 (the message goes on to the owner's other paths) or 0.
  uint32_t CreatAnnot(uint8_t* data, uint32_t length);
  uint32_t SetAnnotHeader(const uint8_t* data, uint32_t length);
  uint32_t DeleteAnnot(const uint8_t* data, uint32_t length);
  uint32_t AddNewAnnot(uint8_t* data, uint32_t length);
  uint32_t UpdateAnnotInfo(uint8_t* data, uint32_t length);
  // The share the owner's annotation messages refer to: the only role, or
  // the first annotating one in key order; 0 when none.
  uint64_t GetAnnoSharerUserNo();
  void OnAnnotScreenSizeUpdate();
  uint32_t GetOwnerIdIndex() const { return m_ownerIdIndex; }
  size_t AnnoHeaderMapSize() const { return m_annoIdMap.size(); }

  // ---- engine and media messages (ss_ctrl_msg.cc) ----
  uint32_t SH_UpdateDecodeFrameTimeTaken(uint64_t user_no, uint32_t value) override;
  uint32_t SH_UpdateJBBufferUsedLevel(uint64_t user_no, uint32_t value) override;
  uint32_t SH_ExpectFrameRateTimeout(uint64_t user_no, uint32_t value) override;
  void SH_ReservedOpA() override {}
  uint32_t SH_ReservedOpB() override { return SS_OK; }
  void SH_RegRecordCallback(ComRecordCallback callback) override { (void)callback; }
  void SH_OnMouseInfoUpdate(int32_t x, int32_t y, int32_t width, int32_t height, int32_t cursor_id) override;
  void SH_ViewUpdateYuvData(int32_t width, int32_t height, const void* data, uint32_t length) override;
  uint32_t SH_ViewUpdateTextureId(void* context, uint32_t texture_id, uint32_t width, uint32_t height) override;
  uint32_t SH_IsDevType14() override;
  void UpdateCastResolution(uint32_t width, uint32_t height) override;
  void SH_ReservedOpC() override {}
  uint32_t SH_UpdateMaxRecvBandwidth(uint32_t bandwidth) override;
  uint32_t SH_ResetToH265() override;
  uint32_t SH_ConfigMonitorInfo(uint32_t width, uint32_t height) override;
  void QELMediaMessageFun(uint32_t is_sharer, uint64_t user_no, uint16_t msg_id, const void* data) override;
  uint32_t SH_SetAuxDotFrequence(uint64_t user_no, uint32_t value) override;
  uint32_t SH_EnableSuperResolution(uint64_t user_no, uint32_t enable) override;

  // ---- the component's own: session calls and sink dispatch ----
  uint32_t SH_UpdateDocId(uint64_t sharer, uint32_t doc_id) override;
  uint32_t OnHandleSessionData(uint64_t sender, uint32_t source_id, const uint8_t* data, uint32_t length, uint32_t key,
                               uint8_t packet_type) override;
  uint32_t HandleAnnoAdd(uint64_t sharer, MC_Reg_Edit* edit, uint32_t annot_id, const void* archive,
                         uint32_t laser) override;
  uint32_t HandleAnnoUpdate(uint64_t sharer, const char* edit_name, const uint8_t* data, uint32_t length,
                            uint32_t flag1, uint32_t flag2) override;
  uint32_t HandleAnnoDelete(uint64_t sharer, uint32_t annot_id, uint32_t laser) override;
  uint32_t HandleDctSkip(uint32_t skip) override;
  uint32_t HandleDynamicBg(uint32_t flag) override;
  uint32_t HandleDecoderAppleH265HardEncoder(uint32_t supported) override;
  uint32_t HandleSsSinkCallBack(uint32_t category, uint64_t event, uint64_t sub, uint64_t value, void* data,
                                uint64_t length);
  void HandleSsScreenData(uint64_t event, uint64_t sub, uint64_t value, void* data, uint64_t length);
  void HandleHubAnnotData(uint64_t sub, void* data, uint64_t length);
  void OnAnnotDataUpdate(const void* data, uint32_t length, uint32_t type);
  uint32_t ExitShare();
  uint32_t InitMyNodeId(uint32_t node_id, uint64_t user_no);

  // ---- views for tests and neighbours ----
  CSsRole* GetSharer() const { return m_pSharer; }
  CSsRole* GetViewer() const { return m_pViewer; }
  CSsState* GetState() const { return m_pState; }
  CSsSession* GetSession() const { return m_pNetwork; }
  bool IsViewerInUse() const { return m_viewerInUse.load() != 0; }
  // The role the map holds for `user_no`, or null ("MAIN").
  CSsRole* FindRole(uint64_t user_no) const;
  size_t RoleCount() const { return m_roles.size(); }
  uint64_t GetControllerUserNo() const { return m_controllerUserNo; }
  uint64_t GetControlledUserNo() const { return m_controlledUserNo; }
  uint64_t GetMyUserNo() const { return m_myUserNo.load(); }
  uint32_t GetDeviceType() const { return m_deviceType.load(); }
  uint32_t GetAnnotMethod() const { return m_annotMethod.load(); }
  uint32_t GetSupportAnnoDynBG() const { return m_bSupportAnnoDynBG.load(); }
  const SsShareMsgRecord& GetShareMsgRecord() const { return m_shareMsg; }
  // Session data refused because the sender is not the stored controller.
  uint32_t GetRefusedControlInputs() const { return m_refusedControlInputs.load(); }
  uint16_t GetRefCount() const { return m_refCount.load(); }

 private:
  bool IsHubAnnotation() const {
    return m_deviceType.load() == SS_DEVICE_TYPE_KORVIX && m_annotMethod.load() == SS_KORVIX_ANNOT_METHOD_HUB;
  }
  // Adds or removes a role-map entry under the role lock ("MAIN"). After
  // an erase, no call that took the role is in flight on another thread.
  void MapInsert(uint64_t user_no, CSsRole* role);
  void MapErase(uint64_t user_no);
  // One call into a role taken from the map: begun under m_roleLock, it
  // keeps the role from being destroyed until it ends, with no lock held.
  class RoleCall {
   public:
    explicit RoleCall(rtc_thread::CallbackGate* gate) : m_gate(gate) {}
    ~RoleCall() {
      if (m_begun) m_gate->End(&m_call);
    }
    RoleCall(const RoleCall&) = delete;
    RoleCall& operator=(const RoleCall&) = delete;
    // Under m_roleLock.
    void Begin() {
      m_gate->Lock();
      m_gate->BeginLocked(&m_call);
      m_gate->Unlock();
      m_begun = true;
    }

   private:
    rtc_thread::CallbackGate* m_gate;
    rtc_thread::CallbackGate::Call m_call;
    bool m_begun = false;
  };
  // Waits until no role call is in flight on another thread.
  void WaitForRoleCallsElsewhere();
  // The role of `user_no`, found under m_roleLock and entered through
  // `call` (which keeps it alive until it ends); null when there is none.
  CSsRole* TakeRole(uint64_t user_no, RoleCall* call);
  // The viewer-view-size follow-up of property 6 and the render-size one
  // of property 26.
  void AfterViewSizeProp(const void* data, uint32_t length);
  void AfterRenderSizeProp(const void* data, uint32_t length);
  // Session data: the routing of input, core commands and key-frame
  // requests (its result); the role is found under the role lock and runs
  // without it. `plain_type` is the signal type read without the
  // remote-control prefix.
  uint32_t OnHandleSessionData6X(uint64_t sender, uint32_t source_id, const uint8_t* data, uint32_t length,
                                 uint32_t key, uint8_t packet_type, uint8_t plain_type);
  uint32_t OnHandleCoreCmd(CSsRole* role, const uint8_t* data, uint32_t length);
  // A new viewer for a further remote sharer, initialised like the first.
  CSsRole* MakeExtraViewer();
  // Destroys a viewer other than the first one.
  void DestroyExtraViewer(CSsRole* role);

  // The annotation call on the role of `user_no`: its result, or 0 when
  // the map holds no role for that user.
  uint32_t RouteAnno(uint64_t user_no, const SsAnnoCall& call);
  // The call on every role in key order: the last result, 0 for none.
  uint32_t AnnoAllRoles(const SsAnnoCall& call);
  // The role for `user_no` or null, logging the missing one (media
  // operations routed by user number).
  CSsRole* FindRoleLogged(uint64_t user_no) const;
  // The own sharer exists and its user's share runs.
  bool IsOwnShareRunning() const;

  CSsCtrlRoleOps* m_ops;
  std::atomic<uint16_t> m_refCount{1};
  std::atomic<IComponentASSink*> m_pSink{nullptr};
  CSsRole* m_pSharer = nullptr;
  CSsRole* m_pViewer = nullptr;
  std::atomic<uint32_t> m_viewerInUse{0};
  CSsState* m_pState = nullptr;
  // Guards writes of m_roles and the two remote-control numbers, and the
  // session thread's reads of them.
  mutable std::mutex m_roleLock;
  std::map<uint64_t, CSsRole*> m_roles;
  // Role calls in flight without m_roleLock (taken after it).
  rtc_thread::CallbackGate m_roleCalls;
  CSsSession* m_pNetwork = nullptr;
  SsShareMsgRecord m_shareMsg = {};
  uint32_t m_nodeId = 0;
  std::atomic<uint64_t> m_myUserNo{0};
  std::atomic<uint32_t> m_deviceType{0};
  std::atomic<uint32_t> m_annotMethod{0};
  uint32_t m_deviceWord = 0;  // what every role gets: device type << 16 | low bits of the first word
  std::atomic<uint32_t> m_bSupportAnnoDynBG{0};
  uint32_t m_ownUserId = 0;
  uint64_t m_controlledUserNo = 0;
  uint64_t m_controllerUserNo = 0;
  uint32_t m_viewSizeFlag = 0;
  uint32_t m_ownerIdIndex = 0;
  std::map<uint32_t, uint32_t> m_annoIdMap;
  std::atomic<uint32_t> m_refusedControlInputs{0};
  std::atomic<uint32_t> m_sessionDataCount{0};
};

#endif  // DATACONF_SCREENSHARE_SS_CTRL_H
