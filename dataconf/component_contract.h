// The contract between the conference side and the sharing components: the
// base every loadable component implements (ICOM_Base), the document-share
// and screen-share interfaces built on it, the sinks through which the
// components report to the conference proxy, and the component init record
// every component receives at Initialize.
//
// Declared once here so that the conference logic (conflogic/), the proxy
// (apiproxy/) and the component subsystems (docshare/, screenshare/) share
// one layout; the records the operations carry are in component_records.h.
// Slot order matters to the components that implement these interfaces:
// operations are listed in their slot order and new ones go to the end.
// Everything here runs on the "MAIN" thread unless an operation says
// otherwise.
#ifndef DATACONF_COMPONENT_CONTRACT_H
#define DATACONF_COMPONENT_CONTRACT_H

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "dataconf/component_records.h"

class MC_Conference;
class IConfUserData;

// Component ids and their load-request flag bits.
constexpr uint32_t IID_COMPONENT_AS = 2;           // screen share
constexpr uint32_t IID_COMPONENT_WB = 512;         // document share and whiteboard
constexpr uint32_t IID_COMPONENT_KORVIX_WB = 1024;  // annotation: no factory creates it
constexpr uint32_t COM_FLAG_AS = 0x2;
constexpr uint32_t COM_FLAG_WB = 0x200;
constexpr uint32_t COM_FLAG_KORVIX_WB = 0x400;

// The component init record: 928 bytes, host byte order, zero unless set.
struct ComInitParam {
  uint32_t os_type;            // 0
  uint32_t dev_type;           // 4
  uint32_t user_type;          // 8
  uint8_t option_byte;         // 12
  char trace_path[256];        // 13; byte 268 always 0
  uint8_t pad_269[3];          // 269
  uint32_t ms_version[4];      // 272: major, sub, build time, reserve
  uint8_t reserved_288[64];    // 288
  uint32_t data_bit_rate;      // 352 (dwDataBitRate)
  uint32_t user_id;            // 356
  uint32_t cooperate_detect;   // 360
  uint32_t korvix_annotation_method;  // 364
  uint32_t korvix_render_method;      // 368
  uint32_t screen_share_method;       // 372
  uint32_t custom_cpu_level;          // 376
  uint32_t custom_h264;               // 380
  uint32_t h264_cpu_level;            // 384
  uint32_t h264_flag;                 // 388
  uint32_t mag_flag;                  // 392
  uint32_t win_client_type;           // 396
  uint32_t session_id;                // 400
  uint8_t reserved_404[524];          // 404 .. 927
};
static_assert(sizeof(ComInitParam) == 928, "component init record is 928 bytes");
static_assert(offsetof(ComInitParam, trace_path) == 13, "trace path at 13");
static_assert(offsetof(ComInitParam, ms_version) == 272, "server version at 272");
static_assert(offsetof(ComInitParam, data_bit_rate) == 352, "data bit rate at 352");
static_assert(offsetof(ComInitParam, session_id) == 400, "session id at 400");

// What a component reports about a local user (ComReadyNotify): six values
// widened to 32 bits.
struct ComLocalUserInfo {
  uint32_t values[6];
};

// The base of every loadable component. The component is reference counted
// (AddRef/Release); Release at zero destroys it.
class ICOM_Base {
 public:
  virtual ~ICOM_Base() = default;
  virtual uint32_t GetComponentID() = 0;
  // 0 (TC_OK) on success.
  virtual uint32_t Initialize(const ComInitParam* init) = 0;
  virtual uint32_t UnInitialize() = 0;
  virtual void SetSessionId(uint32_t session_id) { (void)session_id; }
  virtual void SetConfUserData(IConfUserData* user_data) { (void)user_data; }
  // The conference invites the component's session.
  virtual void AttachSessionInfo(MC_Conference* conference, uint8_t session_id, uint8_t session_flags,
                                 uint32_t info_length, const uint8_t* info) = 0;
  // The conference hands the node instead: the component creates and
  // attaches its session under `node_id`.
  virtual uint32_t AttachNodeInfo(MC_Conference* conference, uint32_t node_id) = 0;
  virtual void AddRef() = 0;
  virtual void Release() = 0;
  virtual void OnLocalUserInfo(const ComLocalUserInfo* info) { (void)info; }
  virtual void ClearNodeLaserPointer(uint32_t* node_id) { (void)node_id; }
  virtual void ReservedOp1() {}
  virtual void ReservedOp2() {}
  virtual void SetOption(uint32_t option, const void* value, uint32_t length) {
    (void)option;
    (void)value;
    (void)length;
  }
};

// The document-share component's sink, implemented by the conference proxy.
class IComponentDSSink {
 public:
  virtual ~IComponentDSSink() = default;
  virtual void onDsComponentReady(uint32_t value) = 0;
  virtual void onDsMsg2814(uint32_t value1, uint32_t value2) = 0;
  virtual void onDsCurrentPageInd(uint32_t doc_id, uint32_t page_id) = 0;
  virtual void onDsCurrentPage(uint32_t doc_id, uint32_t page_id) = 0;
  virtual void onDsMsg2804(uint32_t value1, uint32_t value2, const void* record32) = 0;
  virtual void onDsReciveDocPage(uint32_t doc_id, uint32_t page_id) = 0;
  // `track` points to two u32 values (id, direction 0 send / 1 receive) or is null.
  virtual void onDsDocChange(uint32_t flag, uint32_t doc_id, uint32_t value, uint32_t ignored,
                             const uint32_t* track) = 0;
  virtual void* onDsGetShareTokenInfo(void** out, int need_wait) = 0;
  virtual void onDsTokenMsg(const uint8_t* buffer, uint32_t length) = 0;
  virtual void onDsDocDataNotify(uint32_t doc_id, uint32_t page_id) = 0;
  virtual void onDsDocPageSize(uint32_t doc_id, const void* page_size) = 0;
  virtual uint32_t OnAnnoGetUserName(uint32_t user_id, char* name64) = 0;
  virtual void OnAnnoAddAnnotNameDisPlay(void* name_record) = 0;
};

// The screen-share component's sink, implemented by the conference proxy.
class IComponentASSink {
 public:
  virtual ~IComponentASSink() = default;
  virtual void onAsStateUpdate(uint32_t event, uint32_t sub_type, uint32_t param, const void* data,
                               uint32_t length) = 0;
  virtual void onAsScreenDataUpdate(uint32_t event, uint32_t sub_type, uint32_t param, const void* data,
                                    uint32_t length) = 0;
  virtual void onAsAnnotationBGUpdate(void* record) = 0;
  virtual void onAsAnnotationDataUpdate(uint32_t event, uint32_t sub_type, uint32_t param,
                                        const void* data, uint32_t length) = 0;
  virtual void onAsUserDefineMsg(uint32_t event, uint32_t sub_type, uint32_t param, const void* data,
                                 uint32_t length) = 0;
  virtual void onAsMsg3001(uint32_t value, const char* text, uint32_t length) = 0;
  virtual void onAsMsg3003(uint32_t ignored, uint32_t value1, uint32_t value2) = 0;
  virtual void onAsMsg3004(uint32_t ignored, uint32_t value1, uint32_t value2) = 0;
  virtual void onAsMsg3008(uint32_t ignored, uint32_t value1, uint32_t value2) = 0;
  virtual void onAsMsg3006(uint32_t ignored, uint32_t value1, uint32_t value2) = 0;
  virtual void onAsMsg3007(uint32_t ignored, uint32_t value1, uint32_t value2) = 0;
  virtual void onAsMsg3002(uint32_t value, const char* text, uint32_t length) = 0;
  virtual void* onAsGetShareTokenInfo(void** out) = 0;
  virtual void onAsUpdateScreenSize(uint32_t event_id, uint32_t first, int32_t second) = 0;
  virtual void onAsResetCapThread() = 0;
  virtual uint32_t onAsAnnotationGetUsername(uint32_t user_id, char* name64) = 0;
  virtual void onAsAnnotDataUpdate(const void* data, uint32_t length, uint32_t update_type) = 0;
  virtual uint32_t onAsAnnotMsgCallback(uint32_t msg_type, uint32_t ignored, uint32_t value, void* record,
                                        uint32_t length) = 0;
  virtual void onAsScreenLock() = 0;
};

// The annotation component's sink (component 1024, which no factory creates
// in this system).
class IComponentAnnotSink {
 public:
  virtual ~IComponentAnnotSink() = default;
  virtual void onAnnotDataChange(uint32_t data_type, const void* data, uint32_t length) = 0;
  virtual void onAnnotComponentReady(uint32_t value) = 0;
};

// The document-share (whiteboard) component, id 512. Most operations hand
// the call to the component's document model and answer its result; the
// component answers for itself where the model or its session is missing:
// 440001113 before its session is joined (the operations marked "joined"),
// 440000004 or 440000002 without document model as noted, 440001101 and
// 440001102 for an unknown document or page. Record and list pointers whose
// layout the document model owns are passed through untouched.
class IComponentDS : public ICOM_Base {
 public:
  virtual void RegSink(IComponentDSSink* sink) = 0;
  // joined. With `switch_page` and documents left, the first one's page
  // becomes current.
  virtual uint32_t CloseDocument(uint32_t doc_id, bool switch_page) = 0;
  // No result: the proxy answers 0 whatever the model does.
  virtual void InitResources(const void* items, int32_t count) = 0;
  virtual uint32_t RegCustomerAnnot(const void* types, int32_t count) = 0;
  // joined; 440000004 without model; 440000002 when the model refuses.
  virtual uint32_t CreateWhiteboard(uint32_t* doc_id) = 0;
  virtual uint32_t CreateWhiteboardPage(uint32_t doc_id, uint32_t* page_id, int32_t width,
                                        int32_t height) = 0;
  virtual uint32_t RemoveWhiteboardPage(uint32_t doc_id, uint32_t page_id) = 0;
  virtual uint32_t SetDispSize(AnnotSize size, bool flag) = 0;
  // The two values are not read.
  virtual uint32_t CreateWbRecordSurface(uint32_t value1, uint32_t value2) = 0;
  virtual uint32_t ReleaseWbRecordSurface() = 0;
  virtual uint32_t SetAnnoNameDisplayCtrl(int32_t display) = 0;
  virtual uint32_t IsExistAnnoDets(bool* exists) = 0;
  // The 288-byte owner-name record.
  virtual uint32_t AddAnnotNameDisplay(const void* name_record) = 0;
  virtual uint32_t SetMyUserNo(uint64_t user_no) = 0;
  // joined only when `sync` is set; 440000004 without model.
  virtual uint32_t SetPageOrg(uint32_t doc_id, uint32_t page_id, AnnotPoint origin, bool sync,
                              bool redraw) = 0;
  virtual uint32_t SetZoom(uint32_t doc_id, uint16_t zoom_type, uint16_t zoom_percent, bool sync,
                           bool flag2) = 0;
  // With `sync` the page becomes current for every participant (joined);
  // without, locally (440001116 or 440001118 while its data is missing).
  virtual uint32_t SetCurrentPage(uint32_t doc_id, uint32_t page_id, bool sync) = 0;
  // A point for a drawing, a custom-picture record for a picture.
  virtual uint32_t CreateAnnotUpdateData(const void* update) = 0;
  // joined.
  virtual uint32_t CreateAnnotStart(uint32_t doc_id, uint32_t page_id, uint32_t type, uint32_t subtype,
                                    AnnotPoint point) = 0;
  // Answers 0 and writes the model's answer (the new id) through `annot_id`.
  virtual uint32_t CreateAnnotDone(bool cancel, uint32_t* annot_id) = 0;
  virtual uint32_t SelectStart(uint32_t doc_id, uint32_t page_id, const AnnotPoint* point) = 0;
  virtual uint32_t SelectUpdate(const AnnotPoint* point) = 0;
  virtual uint32_t SelectDone(const AnnotPoint* point, uint32_t value1, uint32_t value2, void* out_list,
                              void* out_count) = 0;
  // joined. The document model's laser-pointer creation.
  virtual uint32_t LaserPointerStart(AnnotSize display, bool local, uint32_t local_index,
                                     uint32_t picture_format, const void* picture, uint32_t length,
                                     uint32_t picture_width, uint32_t picture_height,
                                     AnnotPoint offset) = 0;
  virtual uint32_t LaserPointerMove(AnnotPoint point) = 0;    // joined
  virtual uint32_t LaserPointerStop() = 0;                    // joined
  virtual uint32_t AnnotTextCreate(uint32_t doc_id, uint32_t page_id, const void* text,
                                   uint32_t* annot_id) = 0;  // joined
  virtual uint32_t AnnotTextUpdate(uint32_t doc_id, uint32_t page_id, uint32_t annot_id, const void* text,
                                   bool flag) = 0;  // joined
  virtual uint32_t AnnotTextGetInfo(uint32_t doc_id, uint32_t page_id, uint32_t annot_id,
                                    void* text_out) = 0;
  virtual uint32_t EditAnnotStart(uint32_t doc_id, uint32_t page_id, const uint32_t* annot_ids,
                                  int32_t count, uint32_t value, uint32_t edit_type,
                                  AnnotPoint point) = 0;  // joined
  virtual uint32_t EditAnnotUpdate(AnnotPoint point) = 0;  // joined
  virtual uint32_t EditAnnotDone(int32_t flag) = 0;
  // 440000004 without model from here to the hit tests.
  virtual uint32_t SelectAnnots(uint32_t doc_id, uint32_t page_id, const uint32_t* annot_ids,
                                uint32_t count, uint32_t mode, uint32_t value, bool flag) = 0;
  virtual uint32_t UnSelectAnnots(uint32_t doc_id, uint32_t page_id, const uint32_t* annot_ids,
                                  uint32_t count, bool flag) = 0;
  virtual uint32_t DeleteAnnots(uint32_t doc_id, uint32_t page_id, const uint32_t* annot_ids,
                                uint32_t count) = 0;  // joined
  virtual uint32_t DeleteAllAnnots(uint32_t doc_id, uint32_t page_id) = 0;  // joined
  virtual uint32_t SetPen(uint32_t pen_type, WujAnnotPen pen, WujAnnotPen* previous) = 0;
  virtual uint32_t SetBrush(WujAnnotBrush brush, WujAnnotBrush* previous) = 0;
  virtual uint32_t GetAnnotInfo(uint32_t doc_id, uint32_t page_id, uint32_t annot_id, void* info_out) = 0;
  // Answers the first hit result (0: nothing hit), not a result code.
  virtual uint32_t HitTest(uint32_t doc_id, uint32_t page_id, AnnotPoint point, uint32_t hit_mode,
                           uint32_t value, uint32_t* second_out, uint32_t* third_out) = 0;
  // The component puts the local user number in place of `user_id`.
  virtual uint32_t AnnotHitTestRect(uint32_t doc_id, uint32_t page_id, const void* rect, uint32_t hit_mode,
                                    uint32_t user_id, void* result, void* second_result) = 0;
  virtual uint32_t AnnotHitTestLine(uint32_t doc_id, uint32_t page_id, AnnotPoint start, AnnotPoint end,
                                    uint32_t hit_mode, uint32_t user_no, void* result,
                                    void* second_result) = 0;
  // 440001109 whenever a model exists.
  virtual uint32_t GetDocProperty(uint32_t doc_id, uint32_t page_id, int32_t key, void* dest,
                                  uint32_t* length) = 0;
  // 440000006 without `length`; 440000007 (and the size in `length`) when
  // the property does not fit.
  virtual uint32_t GetPageProperty(uint32_t doc_id, uint32_t page_id, int32_t key, void* dest,
                                   uint32_t* length) = 0;
  // The drawing surface's bitmap; null without model.
  virtual void* GetSurfaceBmp(int32_t* width, int32_t* height) = 0;
  virtual void* LockSurfaceBmp(int32_t* width, int32_t* height) = 0;
  virtual void UnlockSurfaceBmp() = 0;
  virtual void SetOutputFormat(uint32_t format) = 0;
  // Queries answer the model's value: 0 or -1 (as typed) when there is none.
  virtual uint32_t GetDocCount() = 0;
  virtual uint32_t GetDocIdByIndex(uint32_t index) = 0;
  virtual int32_t GetDocIndexById(uint32_t doc_id) = 0;
  virtual int32_t GetPageCount(uint32_t doc_id) = 0;
  virtual int32_t GetPageNoById(uint32_t doc_id, uint32_t page_id) = 0;
  virtual uint32_t GetPageIdByNo(uint32_t doc_id, uint32_t page_no) = 0;
  virtual uint32_t GetPageInfo(uint32_t doc_id, uint32_t page_id, WujDsPageInfo* info) = 0;
  virtual uint32_t GetDocInfo(uint32_t doc_id, WujDsDocInfo* info) = 0;  // joined
  virtual uint32_t GetCurrentPageInfo(WujDsWbPageInfo* info) = 0;        // joined
  virtual void SetBgColor(uint32_t color) = 0;
  virtual void SetPageBgColor(uint32_t doc_id, uint32_t page_id, uint32_t color, bool flag) = 0;
  virtual void SetDisplayOption(uint32_t mode) = 0;
  // Always 0.
  virtual uint32_t SetNewDocPageSize(uint32_t doc_id, int32_t width, int32_t height) = 0;
  // joined; 440000002 for a null record or when the registry names no
  // current document.
  virtual uint32_t GetServerSyncInfo(WujDsSyncInfo* info) = 0;
  // The six option values are not read by the document model.
  virtual uint32_t SaveAsPic(uint32_t doc_id, uint32_t page_id, const char* path, uint64_t option1,
                             int32_t option2, uint32_t option3, uint16_t option4, uint16_t option5,
                             uint32_t option6) = 0;
  // With 1, the viewer deletes the annotations it collected on its page.
  virtual void ClearViewerAnnots(int32_t flag) = 0;
  // Null stops the record thread.
  virtual void RegRecordCallback(ComRecordCallback callback) = 0;
  virtual void FlushCurrentPage() = 0;
};

// The screen-share component, id 2. Results are 32-bit codes (0 success);
// the component's own are 1201 (nothing answered), 1202 (null argument or
// allocation failure), 1203 (no role for the user number), 1206 (no sharer
// or viewer), 1213 (not supported here), 1215 (no memory for an array).
// Operations aimed at one sharing user take its 64-bit user number first
// and answer 0 without effect when the component has no role for it.
// Records whose layout is the component's are passed as untyped pointers.
class IComponentAS : public ICOM_Base {
 public:
  // 0, or 440001202 when the sink is null. `value_m` and `value_t` go to
  // the sharer's encoder set-up.
  virtual uint32_t RegSink(IComponentASSink* sink, uint32_t value_m, uint32_t value_t) = 0;
  virtual uint32_t SH_SetProp(uint32_t prop_id, const void* data, uint32_t length) = 0;
  virtual uint32_t SH_GetProp(uint32_t prop_id, void* data, uint32_t length) = 0;
  // 1206 while the share-type word is 3. The component fills the share
  // information the value points to.
  virtual uint32_t SH_Prepare_Share(void* share_info) = 0;
  virtual uint32_t SH_Start_Share() = 0;
  // The receive record: the sharing user number in its second 8-byte field.
  virtual uint32_t SH_Recv_Start(const void* recv_record) = 0;
  virtual uint32_t SH_Stop() = 0;  // always 0
  virtual uint32_t SH_Stop_Recv(uint64_t user_no, bool stop_value) = 0;  // always 0
  virtual uint32_t SH_Reset(uint32_t value) = 0;
  virtual uint32_t SH_UpdateAnnotBG(uint64_t user_no) = 0;
  virtual uint32_t SH_ResetCapThread() = 0;
  virtual uint32_t SH_UpdateScreenSize(uint32_t event_id, uint32_t first, int32_t second) = 0;
  virtual uint32_t SH_SetSharingType(int32_t type) = 0;
  virtual uint32_t SH_SetAnnoWndState(bool show) = 0;
  // 1202 unless `action` is 0, 1 or 4.
  virtual uint32_t SH_SetUserRmoteControlPrivilege(uint64_t controller, uint64_t controlled,
                                                   uint64_t action) = 0;
  // The screen-data record: the user number after four 8-byte fields.
  virtual uint32_t SH_GetScreenData(void* screen_data) = 0;
  virtual uint32_t SH_ForwardToUserRole(uint64_t user_no, uint32_t value) = 0;
  virtual uint32_t SH_ForwardToSharer(uint32_t value1, uint32_t value2) = 0;
  virtual uint32_t SH_SetSharingApp(void* window, uint64_t action) = 0;
  // The annotation record: the share user number in its third 8-byte field.
  virtual uint32_t SH_BeginAnno(const void* anno_record) = 0;
  virtual uint32_t SH_EndAnno(uint64_t user_no, bool clear) = 0;
  virtual uint32_t SH_CleanAnnoResource() = 0;
  virtual uint32_t SH_Attach(uint64_t user_no, int32_t window_type, void* window, int32_t render_mode) = 0;
  virtual uint32_t SH_Detach(uint64_t user_no, int32_t window_type, bool reset) = 0;
  virtual uint32_t SH_SetCpuDetectResult(int32_t result) = 0;
  // The window-message record: user number, message, three 64-bit and one
  // 32-bit parameter.
  virtual uint32_t SH_InputWindowMsg(const void* window_msg) = 0;
  virtual uint32_t SH_FlushScreenData(uint64_t user_no) = 0;
  virtual uint32_t SH_SetTransparentWindow(void* window, uint32_t flag) = 0;
  virtual uint32_t SH_GetDisplayCount(uint32_t* count) = 0;
  virtual uint32_t SH_GetDisplayInfo(uint64_t index, void* display_info) = 0;
  virtual uint32_t SH_SetSharingDisplayIndex(uint64_t index) = 0;
  // A 1280-byte camera identifier.
  virtual uint32_t SH_SetSharingCamera(const void* camera_id) = 0;
  virtual uint32_t SH_GetSharingCamera(void* camera_id) = 0;
  // These four apply to every role and answer the last role's result (0
  // without roles); they take no user number.
  virtual uint32_t SH_InitResources(const void* items, int32_t count) = 0;
  virtual uint32_t SH_RegCustomerAnnot(const void* types, int32_t count) = 0;
  virtual uint32_t SH_CreateAnnotStart(uint64_t user_no, uint32_t type, uint32_t subtype,
                                       const AnnotPoint* point) = 0;
  virtual uint32_t SH_CreateAnnotUpdateData(uint64_t user_no, const void* update) = 0;
  virtual uint32_t SH_CreateAnnotDone(uint64_t user_no, bool cancel, uint32_t* annot_id) = 0;
  virtual uint32_t SH_EditAnnotStart(uint64_t user_no, const uint32_t* annot_ids, int32_t count,
                                     uint32_t value, uint32_t edit_type, const AnnotPoint* point) = 0;
  virtual uint32_t SH_EditAnnotUpdate(uint64_t user_no, const AnnotPoint* point) = 0;
  virtual uint32_t SH_EditAnnotDone(uint64_t user_no, bool flag) = 0;
  virtual uint32_t SH_LaserPointerStart(uint64_t user_no, const AnnotSize* display, bool local,
                                        uint32_t local_index, uint32_t picture_format, const void* picture,
                                        uint32_t length, uint32_t picture_width, uint32_t picture_height,
                                        const AnnotPoint* offset) = 0;
  virtual uint32_t SH_LaserPointerMove(uint64_t user_no, const AnnotPoint* point) = 0;
  virtual uint32_t SH_LaserPointerStop(uint64_t user_no) = 0;
  virtual uint32_t SH_AnnotTextCreate(uint64_t user_no, const void* text, uint32_t* annot_id) = 0;
  virtual uint32_t SH_AnnotTextUpdate(uint64_t user_no, uint32_t annot_id, const void* text, bool flag) = 0;
  virtual uint32_t SH_AnnotTextGetInfo(uint64_t user_no, uint32_t annot_id, void* text_out) = 0;
  // The hit tests and the selection end put the local user number in place
  // of the argument the caller passes for it (`value`, `user_id`).
  virtual uint32_t SH_HitTest(uint64_t user_no, const AnnotPoint* point, uint32_t hit_mode, uint32_t value,
                              uint32_t* second_out, uint32_t* third_out, uint32_t* first_out) = 0;
  virtual uint32_t SH_HitTestRect(uint64_t user_no, const void* rect, uint32_t hit_mode, uint32_t user_id,
                                  void* result, void* second_result) = 0;
  // 1206 without the component's session.
  virtual uint32_t SH_HitTestLine(uint64_t user_no, AnnotPoint start, AnnotPoint end, uint32_t hit_mode,
                                  uint32_t user_id, void* result, void* second_result) = 0;
  virtual uint32_t SH_SelectStart(uint64_t user_no, const AnnotPoint* point) = 0;
  virtual uint32_t SH_SelectUpdate(uint64_t user_no, const AnnotPoint* point) = 0;
  virtual uint32_t SH_SelectDone(uint64_t user_no, const AnnotPoint* point, uint32_t value1,
                                 uint32_t user_id, void* out_list, void* out_count) = 0;
  virtual uint32_t SH_SelectAnnots(uint64_t user_no, const uint32_t* annot_ids, uint32_t count,
                                   uint32_t mode, uint32_t user_id, bool flag) = 0;
  virtual uint32_t SH_UnSelectAnnots(uint64_t user_no, const uint32_t* annot_ids, uint32_t count,
                                     bool flag) = 0;
  virtual uint32_t SH_DeleteAnnots(uint64_t user_no, const uint32_t* annot_ids, uint32_t count) = 0;
  virtual uint32_t SH_DeleteAllAnnots(uint64_t user_no) = 0;
  virtual uint32_t SH_SetPen(uint32_t pen_type, const WujAnnotPen* pen, WujAnnotPen* previous) = 0;
  virtual uint32_t SH_SetBrush(const WujAnnotBrush* brush, WujAnnotBrush* previous) = 0;
  virtual uint32_t SH_GetAnnotInfo(uint64_t user_no, uint32_t annot_id, void* info_out) = 0;
  virtual uint32_t SH_SetAnnoNameDisplayCtrl(bool display) = 0;
  virtual uint32_t SH_SetAnnoDynamicBG(bool supported) = 0;  // always 0
  // The page operations: 1213 from every role.
  virtual uint32_t SH_NewPage(uint64_t user_no, uint32_t doc_id, uint32_t* page_id, int32_t width,
                              int32_t height) = 0;
  virtual uint32_t SH_DeletePage(uint64_t user_no, uint32_t doc_id, uint32_t page_id) = 0;
  virtual uint32_t SH_SetCurrentPage(uint64_t user_no, uint32_t doc_id, uint32_t page_id, bool sync) = 0;
  virtual uint32_t SH_GetCurrentPageId(uint64_t user_no, uint32_t doc_id, uint32_t* page_id) = 0;
  virtual uint32_t SH_IsExistAnnoDets(uint64_t user_no, bool* exists) = 0;
  virtual uint32_t SH_UpdateAnnoOwnerWnd(void* window) = 0;  // always 0
  // The owner-name record: the owner's user number, then the sharer's.
  virtual uint32_t SH_AddAnnotNameDisplay(const void* name_record) = 0;
  virtual uint32_t SH_SetAnnotWindowAttribute(uint64_t user_no, uint32_t attribute) = 0;
  virtual void SH_ViewCaptureUpdateData(int32_t width, int32_t height, int32_t bit_count, const void* data,
                                        uint32_t length, int32_t line_offset) = 0;
  virtual uint32_t SH_Resolution_changed(int32_t width, int32_t height, int32_t bit_count) = 0;
  virtual uint32_t SH_CapRotationChanged() = 0;
  // 1206 without a file name.
  virtual uint32_t SH_SaveAsPicture(uint64_t user_no, const char* file_name) = 0;
  // The per-user media reports: 0, or 1203 without a role for the user.
  virtual uint32_t SH_UpdateDecodeFrameTimeTaken(uint64_t user_no, uint32_t value) = 0;
  virtual uint32_t SH_UpdateJBBufferUsedLevel(uint64_t user_no, uint32_t value) = 0;
  virtual uint32_t SH_ExpectFrameRateTimeout(uint64_t user_no, uint32_t value) = 0;
  virtual void SH_ReservedOpA() = 0;
  virtual uint32_t SH_ReservedOpB() = 0;  // always 0
  // Fills a 20-byte encode record; no result.
  virtual void SH_GetEncodeInfo(uint32_t ignored, void* encode_info) = 0;
  virtual uint32_t SH_SetBgColor(uint64_t user_no, uint32_t color) = 0;
  // The token notification: clears the share-reset settings.
  virtual void SH_ClearShareReset() = 0;
  virtual void SH_RegRecordCallback(ComRecordCallback callback) = 0;
  // The component keeps its own copy of each text.
  virtual void SH_SetShareTokenId(const char* token_id) = 0;
  virtual void SH_SetUserLoginId(const char* login_id) = 0;
  virtual void SH_SetCaptureTrace(uint32_t value) = 0;
  virtual void SH_SetLimitThreadNum(uint32_t value) = 0;
  virtual void SH_SetProductType(uint32_t value) = 0;
  virtual void SH_SetFrameRate(uint32_t frame_rate) = 0;
  virtual void SH_SetEncoderMethod(uint32_t method) = 0;
  virtual void SH_SetSurfaceViewHandle(uint64_t handle) = 0;
  virtual uint32_t SH_GetNegotiateData(SsNegotiateInfo* info) = 0;
  virtual uint32_t SH_SetNegotiateData(const SsNegotiateInfo* info) = 0;
  virtual uint32_t SH_GetShareData(void* share_data) = 0;
  virtual uint32_t SH_UpdateShare() = 0;
  // 0, or 440000002 for a message it cannot process.
  virtual uint32_t SH_ProcessAnnotMsgById(uint32_t msg_id, const void* data, uint32_t length) = 0;
  virtual uint32_t SH_ViewUpdatePageDe() = 0;
  virtual void SH_ShareStartNotify() = 0;
  // The application's cursor: position in a width x height picture and
  // shape id, for the sharer while it shares.
  virtual void SH_OnMouseInfoUpdate(int32_t x, int32_t y, int32_t width, int32_t height,
                                    int32_t cursor_id) = 0;
  // An external YUV frame for the sharer: `data` is the capture's plane
  // record (CapYuvPlanes) and `length` its size.
  virtual void SH_ViewUpdateYuvData(int32_t width, int32_t height, const void* data, uint32_t length) = 0;
  // An external texture for the sharer's encoder: the graphics context it
  // belongs to, its id and size.
  virtual uint32_t SH_ViewUpdateTextureId(void* context, uint32_t texture_id, uint32_t width,
                                          uint32_t height) = 0;
  virtual uint32_t SH_IsDevType14() = 0;  // 1 on the meeting-room device
  virtual void UpdateCastResolution(uint32_t width, uint32_t height) = 0;
  virtual void SH_ReservedOpC() = 0;
  virtual uint32_t SH_UpdateMaxRecvBandwidth(uint32_t bandwidth) = 0;
  virtual uint32_t SH_IsAnyRoleActive() = 0;  // 0 or 1
  // 1 when a running role serves `user_no` (its viewer-role test).
  virtual uint32_t SH_IsUserActive(uint64_t user_no) = 0;
  // 440000003 without a sharer.
  virtual uint32_t SH_ResetToH265() = 0;
  virtual uint32_t SH_ConfigMonitorInfo(uint32_t width, uint32_t height) = 0;
  // A media message of the share streams; `is_sharer` 1 for the send stream.
  // `data` is the message's record, ComAsMediaMessageBytes(msg_id) bytes.
  virtual void QELMediaMessageFun(uint32_t is_sharer, uint64_t user_no, uint16_t msg_id,
                                  const void* data) = 0;
  virtual uint32_t SH_SetAuxDotFrequence(uint64_t user_no, uint32_t value) = 0;
  virtual uint32_t SH_EnableSuperResolution(uint64_t user_no, uint32_t enable) = 0;

  // The share-type word that the owner writes directly: 2 right before
  // SH_Prepare_Share, the reported share type when the component's session
  // is ready. 3 (its value at creation) makes SH_Prepare_Share refuse.
  // Written from the sink side while the component thread reads it.
  std::atomic<uint32_t> share_type_word{3};
};

// The bytes of the record that comes with the share streams' media message
// `msg_id` (IComponentAS::QELMediaMessageFun), as the media layer sends
// them: 101 (key frame wanted), 102 (TMMBR received), 203 (jitter buffer
// full) and 204 (TMMBR sent) one 32-bit value, 201 (stream changed) the
// 64-bit stream id, 202 (bit-rate report) two 32-bit values; the others
// carry none the component reads. What a caller that does not wait copies.
constexpr uint32_t ComAsMediaMessageBytes(uint16_t msg_id) {
  switch (msg_id) {
    case 101:
    case 102:
    case 203:
    case 204:
      return sizeof(uint32_t);
    case 201:
      return sizeof(uint64_t);
    case 202:
      return 2 * sizeof(uint32_t);
    default:
      return 0;
  }
}

// The annotation component, id 1024. No factory creates it in this system;
// the conference proxy still reaches it through these operations when
// present, so a component added later fits without changing the proxy.
class IComponentAnnot : public ICOM_Base {
 public:
  virtual void RegSink(IComponentAnnotSink* sink) = 0;
  // Starts watching the shared whiteboard; 0 on success.
  virtual uint32_t StartWatch() = 0;
  // An annotation message of the application; a result code.
  virtual uint32_t ProcessAnnotMsg(uint32_t msg_id, const void* data, uint32_t length) = 0;
  // 1 for the data types whose reports are logged at debug level only.
  virtual uint32_t QueryDataType(uint32_t data_type) = 0;
};

// Factories of the two components that exist. Each answers a new component
// (one reference) or null when it cannot be created. Until the component
// subsystems land they answer null: the conference logic treats that as a
// creation failure. Tests install their own through set_component_factories.
ICOM_Base* CreateDsComponent(const ComInitParam* init);
ICOM_Base* CreateComponentSS();

struct ComponentFactories {
  ICOM_Base* (*create_ds)(const ComInitParam* init) = nullptr;
  ICOM_Base* (*create_ss)() = nullptr;
};
// Replaces the factories the component manager calls (null entries mean the
// library's own). Set while no component is being created; null restores.
void set_component_factories(const ComponentFactories* factories);
const ComponentFactories& get_component_factories();

#endif  // DATACONF_COMPONENT_CONTRACT_H
