// Recording fakes of the sharing components, installed in place of the
// library's factories for tests of the conference logic, its component
// manager and the conference proxy. Every operation of the contract is
// recorded (in one log shared by all fakes, so order across components
// shows) with its arguments, and answers what the test scripted: 0, the
// success of every result code, unless SetResult says otherwise. One
// FakeComponentScript at a time.
#ifndef DATACONF_TESTING_FAKE_COMPONENTS_H
#define DATACONF_TESTING_FAKE_COMPONENTS_H

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "dataconf/component_contract.h"

namespace dc_testing {

// Stands in for the sharing components and writes down what is done to them. Each operation goes
// through FakeComponent::Op, which packs the arguments into a ComponentCall, appends it to the
// script's `calls`, runs the on_call hook and then looks up the answer by component id and
// operation name. FakeComponentScript installs the factories, keeps the answers and lists the live
// fakes, which count references and delete themselves on the last Release. Some screen-share
// operations also drive an IShareSource. The script must outlive its fakes, which hold a plain
// pointer to it, and nothing here locks, so calls must not overlap between threads.
struct ComponentCall {
  uint32_t com_id;
  std::string op;
  // The first integer argument (cut to 32 bits) and the first object
  // pointer argument, for the common one-value checks.
  uint32_t value;
  // Null when no object pointer was passed; function pointers appear in `args` only. What it
  // points at is not copied, so a test that needs the content reads it in on_call, while the
  // caller's data still exists.
  const void* pointer;
  // Every argument in order: integers widened, pointers as addresses,
  // records passed by value as their bytes in 64-bit words.
  std::vector<uint64_t> args;
};

// Declared ahead because the two sides need each other: the fakes hold a pointer to the script,
// and the script's Ds and As cast to the finished fakes. Bodies that reach into the script
// therefore stand at the end.
class FakeComponentScript;

// What stands behind the screen-share fake's share (a test's source of
// encoded screen pictures, screen_share_source.h): started on
// SH_Start_Share with the sink the component registered, stopped on SH_Stop;
// and, on a viewer, the decoder side: started on SH_Recv_Start (with its
// record, the sharer's 64-bit share number), stopped on SH_Stop_Recv.
class IShareSource {
 public:
  virtual ~IShareSource() = default;
  // `sink` is the one from the latest RegSink, or null if the share starts before any was
  // registered.
  virtual void OnStartShare(IComponentASSink* sink) = 0;
  // Comes with every SH_Stop, whatever that call answers and whether or not a share was started,
  // so an implementation has to accept a stop without a start.
  virtual void OnStopShare() = 0;
  // The viewer's side has empty defaults, so a source that only plays a sharer implements just the
  // two pure functions above.
  virtual void OnRecvStart(IComponentASSink*, const void*) {}
  virtual void OnStopRecv() {}
  // SH_GetNegotiateData: the codecs this side can take (the record the
  // conference passes, SsNegotiateInfo).
  virtual void OnGetNegotiateData(SsNegotiateInfo*) {}
  // QELMediaMessageFun: a media message of the share (on a sharer, 101 is
  // a viewer's key-frame request the component must serve).
  virtual void OnMediaMessage(uint32_t /*isSharer*/, uint16_t /*msgId*/, const void* /*data*/) {}
};

// What the document-share and screen-share fakes share: the script they
// report to, their id and their reference count.
class FakeComponent {
 public:
  // Has to be virtual: DoRelease deletes the object through this class, and the full fake behind
  // it must be destroyed.
  virtual ~FakeComponent() = default;
  // Not part of the contract and not recorded. The script's Find uses it, so looking for a fake
  // leaves no trace in `calls`, unlike GetComponentID.
  uint32_t com_id() const { return m_com_id; }
  // This class is not an ICOM_Base itself, so the factories ask here for the interface pointer to
  // hand out.
  virtual ICOM_Base* base() = 0;
  // A copy of the last non-null record given to Initialize, which stays readable after the
  // caller's own is gone.
  ComInitParam init_seen = {};

 protected:
  FakeComponent(FakeComponentScript* script, uint32_t com_id) : m_script(script), m_com_id(com_id) {}

  // Records the call and answers the scripted result as R.
  template <class R = uint32_t, class... A>
  R Op(const char* name, A... args);
  uint32_t DoInitialize(const ComInitParam* init);
  uint32_t DoAttachNodeInfo(MC_Conference* conference, uint32_t node_id);
  void DoRelease();

  // Not owned. It is used by each operation, up to and including the last Release.
  FakeComponentScript* m_script;
  uint32_t m_com_id;
  // Starts at the creator's own reference, so one Release without an AddRef before it destroys the
  // fake.
  int m_refs = 1;
};

// The ICOM_Base part of a fake, over the component interface I.
template <class I>
class FakeComBase : public I, public FakeComponent {
 public:
  // The cast picks the component interface inside the object. Its address can differ from that of
  // the FakeComponent part, which is what the script's `live` list holds.
  ICOM_Base* base() override { return static_cast<I*>(this); }

  uint32_t GetComponentID() override {
    Op<void>("GetComponentID");
    // Always the id given at construction: the call is recorded, but a result scripted for it is
    // not used.
    return m_com_id;
  }
  uint32_t Initialize(const ComInitParam* init) override { return DoInitialize(init); }
  // Only declared here, because the body reads a field of the script, whose class is not complete
  // at this point.
  uint32_t UnInitialize() override;
  // Operations without a result use Op<void>: recorded and passed to on_call as usual, while a
  // scripted answer is dropped.
  void SetSessionId(uint32_t session_id) override { Op<void>("SetSessionId", session_id); }
  void SetConfUserData(IConfUserData* user_data) override { Op<void>("SetConfUserData", user_data); }
  // A call with session id 3, flags 1 and length 16 is kept with value 3, pointer `conference` and
  // five args: the conference's address, 3, 1, 16 and the address of `info`. The info bytes
  // themselves are not copied.
  void AttachSessionInfo(MC_Conference* conference, uint8_t session_id, uint8_t session_flags,
                         uint32_t info_length, const uint8_t* info) override {
    Op<void>("AttachSessionInfo", conference, session_id, session_flags, info_length, info);
  }
  uint32_t AttachNodeInfo(MC_Conference* conference, uint32_t node_id) override {
    return DoAttachNodeInfo(conference, node_id);
  }
  void AddRef() override {
    Op<void>("AddRef");
    // Each AddRef needs a Release of its own: after one AddRef the count is 2, and only the second
    // Release destroys the fake.
    ++m_refs;
  }
  // May delete the fake, so the caller must not touch it after giving up its last reference.
  void Release() override { DoRelease(); }
  void OnLocalUserInfo(const ComLocalUserInfo* info) override { Op<void>("OnLocalUserInfo", info); }
  void ClearNodeLaserPointer(uint32_t* node_id) override { Op<void>("ClearNodeLaserPointer", node_id); }
  void ReservedOp1() override { Op<void>("ReservedOp1"); }
  void ReservedOp2() override { Op<void>("ReservedOp2"); }
  // `option` becomes the call's value and the address its pointer; `length` is found only in
  // args[2].
  void SetOption(uint32_t option, const void* value, uint32_t length) override {
    Op<void>("SetOption", option, value, length);
  }

 protected:
  FakeComBase(FakeComponentScript* script, uint32_t com_id) : FakeComponent(script, com_id) {}
};

// Records and answers, and does nothing else: no documents, pages or annotations exist behind it.
// Out-parameters are left as they were even when the answer is 0, so a test whose code reads one
// has to write it in on_call.
class FakeDsComponent : public FakeComBase<IComponentDS> {
 public:
  explicit FakeDsComponent(FakeComponentScript* script) : FakeComBase(script, IID_COMPONENT_WB) {}

  // The sink is not kept here. A test that wants to call back takes it from the recorded call's
  // pointer.
  void RegSink(IComponentDSSink* sink) override { Op<void>("RegSink", sink); }
  // The bool is recorded as 0 or 1, here in args[1]; the document's id is the call's value.
  uint32_t CloseDocument(uint32_t doc_id, bool switch_page) override {
    return Op("CloseDocument", doc_id, switch_page);
  }
  void InitResources(const void* items, int32_t count) override { Op<void>("InitResources", items, count); }
  uint32_t RegCustomerAnnot(const void* types, int32_t count) override {
    return Op("RegCustomerAnnot", types, count);
  }
  // To hand out an id, on_call writes a uint32_t to the address in args[0] before the operation
  // returns.
  uint32_t CreateWhiteboard(uint32_t* doc_id) override { return Op("CreateWhiteboard", doc_id); }
  uint32_t CreateWhiteboardPage(uint32_t doc_id, uint32_t* page_id, int32_t width, int32_t height) override {
    return Op("CreateWhiteboardPage", doc_id, page_id, width, height);
  }
  uint32_t RemoveWhiteboardPage(uint32_t doc_id, uint32_t page_id) override {
    return Op("RemoveWhiteboardPage", doc_id, page_id);
  }
  // A record passed by value sets neither value nor pointer, so the call's value is the flag
  // although it comes second. The size fills the first word or words of args.
  uint32_t SetDispSize(AnnotSize size, bool flag) override { return Op("SetDispSize", size, flag); }
  uint32_t CreateWbRecordSurface(uint32_t value1, uint32_t value2) override {
    return Op("CreateWbRecordSurface", value1, value2);
  }
  uint32_t ReleaseWbRecordSurface() override { return Op("ReleaseWbRecordSurface"); }
  uint32_t SetAnnoNameDisplayCtrl(int32_t display) override { return Op("SetAnnoNameDisplayCtrl", display); }
  uint32_t IsExistAnnoDets(bool* exists) override { return Op("IsExistAnnoDets", exists); }
  uint32_t AddAnnotNameDisplay(const void* name_record) override {
    return Op("AddAnnotNameDisplay", name_record);
  }
  // The call's value keeps only the low 32 bits: user 0x100000005 shows there as 5. Compare
  // args[0] when the whole number matters.
  uint32_t SetMyUserNo(uint64_t user_no) override { return Op("SetMyUserNo", user_no); }
  uint32_t SetPageOrg(uint32_t doc_id, uint32_t page_id, AnnotPoint origin, bool sync, bool redraw) override {
    return Op("SetPageOrg", doc_id, page_id, origin, sync, redraw);
  }
  uint32_t SetZoom(uint32_t doc_id, uint16_t zoom_type, uint16_t zoom_percent, bool sync, bool flag2) override {
    return Op("SetZoom", doc_id, zoom_type, zoom_percent, sync, flag2);
  }
  uint32_t SetCurrentPage(uint32_t doc_id, uint32_t page_id, bool sync) override {
    return Op("SetCurrentPage", doc_id, page_id, sync);
  }
  uint32_t CreateAnnotUpdateData(const void* update) override { return Op("CreateAnnotUpdateData", update); }
  uint32_t CreateAnnotStart(uint32_t doc_id, uint32_t page_id, uint32_t type, uint32_t subtype,
                            AnnotPoint point) override {
    return Op("CreateAnnotStart", doc_id, page_id, type, subtype, point);
  }
  uint32_t CreateAnnotDone(bool cancel, uint32_t* annot_id) override {
    return Op("CreateAnnotDone", cancel, annot_id);
  }
  uint32_t SelectStart(uint32_t doc_id, uint32_t page_id, const AnnotPoint* point) override {
    return Op("SelectStart", doc_id, page_id, point);
  }
  uint32_t SelectUpdate(const AnnotPoint* point) override { return Op("SelectUpdate", point); }
  uint32_t SelectDone(const AnnotPoint* point, uint32_t value1, uint32_t value2, void* out_list,
                      void* out_count) override {
    return Op("SelectDone", point, value1, value2, out_list, out_count);
  }
  // The leading record leaves the call's value to `local`, the first integer, so it holds 0 or 1.
  // The pointer is the picture's address; the pixels are not copied.
  uint32_t LaserPointerStart(AnnotSize display, bool local, uint32_t local_index, uint32_t picture_format,
                             const void* picture, uint32_t length, uint32_t picture_width,
                             uint32_t picture_height, AnnotPoint offset) override {
    return Op("LaserPointerStart", display, local, local_index, picture_format, picture, length,
              picture_width, picture_height, offset);
  }
  uint32_t LaserPointerMove(AnnotPoint point) override { return Op("LaserPointerMove", point); }
  uint32_t LaserPointerStop() override { return Op("LaserPointerStop"); }
  uint32_t AnnotTextCreate(uint32_t doc_id, uint32_t page_id, const void* text, uint32_t* annot_id) override {
    return Op("AnnotTextCreate", doc_id, page_id, text, annot_id);
  }
  uint32_t AnnotTextUpdate(uint32_t doc_id, uint32_t page_id, uint32_t annot_id, const void* text,
                           bool flag) override {
    return Op("AnnotTextUpdate", doc_id, page_id, annot_id, text, flag);
  }
  uint32_t AnnotTextGetInfo(uint32_t doc_id, uint32_t page_id, uint32_t annot_id, void* text_out) override {
    return Op("AnnotTextGetInfo", doc_id, page_id, annot_id, text_out);
  }
  // The ids are recorded as one address with their count beside it. A test that checks them reads
  // the array in on_call.
  uint32_t EditAnnotStart(uint32_t doc_id, uint32_t page_id, const uint32_t* annot_ids, int32_t count,
                          uint32_t value, uint32_t edit_type, AnnotPoint point) override {
    return Op("EditAnnotStart", doc_id, page_id, annot_ids, count, value, edit_type, point);
  }
  uint32_t EditAnnotUpdate(AnnotPoint point) override { return Op("EditAnnotUpdate", point); }
  uint32_t EditAnnotDone(int32_t flag) override { return Op("EditAnnotDone", flag); }
  uint32_t SelectAnnots(uint32_t doc_id, uint32_t page_id, const uint32_t* annot_ids, uint32_t count,
                        uint32_t mode, uint32_t value, bool flag) override {
    return Op("SelectAnnots", doc_id, page_id, annot_ids, count, mode, value, flag);
  }
  uint32_t UnSelectAnnots(uint32_t doc_id, uint32_t page_id, const uint32_t* annot_ids, uint32_t count,
                          bool flag) override {
    return Op("UnSelectAnnots", doc_id, page_id, annot_ids, count, flag);
  }
  uint32_t DeleteAnnots(uint32_t doc_id, uint32_t page_id, const uint32_t* annot_ids, uint32_t count) override {
    return Op("DeleteAnnots", doc_id, page_id, annot_ids, count);
  }
  uint32_t DeleteAllAnnots(uint32_t doc_id, uint32_t page_id) override {
    return Op("DeleteAllAnnots", doc_id, page_id);
  }
  // The pen is passed by value, so its bytes are in args after pen_type and the call's pointer is
  // `previous`. Nothing is written to `previous`.
  uint32_t SetPen(uint32_t pen_type, WujAnnotPen pen, WujAnnotPen* previous) override {
    return Op("SetPen", pen_type, pen, previous);
  }
  uint32_t SetBrush(WujAnnotBrush brush, WujAnnotBrush* previous) override {
    return Op("SetBrush", brush, previous);
  }
  uint32_t GetAnnotInfo(uint32_t doc_id, uint32_t page_id, uint32_t annot_id, void* info_out) override {
    return Op("GetAnnotInfo", doc_id, page_id, annot_id, info_out);
  }
  uint32_t HitTest(uint32_t doc_id, uint32_t page_id, AnnotPoint point, uint32_t hit_mode, uint32_t value,
                   uint32_t* second_out, uint32_t* third_out) override {
    return Op("HitTest", doc_id, page_id, point, hit_mode, value, second_out, third_out);
  }
  uint32_t AnnotHitTestRect(uint32_t doc_id, uint32_t page_id, const void* rect, uint32_t hit_mode,
                            uint32_t user_id, void* result, void* second_result) override {
    return Op("AnnotHitTestRect", doc_id, page_id, rect, hit_mode, user_id, result, second_result);
  }
  // Both points are stored as their own content, beginning at args[2], so they can still be
  // compared after the call has ended.
  uint32_t AnnotHitTestLine(uint32_t doc_id, uint32_t page_id, AnnotPoint start, AnnotPoint end,
                            uint32_t hit_mode, uint32_t user_no, void* result, void* second_result) override {
    return Op("AnnotHitTestLine", doc_id, page_id, start, end, hit_mode, user_no, result, second_result);
  }
  uint32_t GetDocProperty(uint32_t doc_id, uint32_t page_id, int32_t key, void* dest,
                          uint32_t* length) override {
    return Op("GetDocProperty", doc_id, page_id, key, dest, length);
  }
  uint32_t GetPageProperty(uint32_t doc_id, uint32_t page_id, int32_t key, void* dest,
                           uint32_t* length) override {
    return Op("GetPageProperty", doc_id, page_id, key, dest, length);
  }
  // Answers null until SetResult gives an address for it. Width and height are not touched, so a
  // test with a surface has to write them in on_call.
  void* GetSurfaceBmp(int32_t* width, int32_t* height) override {
    return Op<void*>("GetSurfaceBmp", width, height);
  }
  void* LockSurfaceBmp(int32_t* width, int32_t* height) override {
    return Op<void*>("LockSurfaceBmp", width, height);
  }
  // No lock is held or counted here. Whether locks and unlocks pair up is for the test to check,
  // by comparing the counts of the two operations.
  void UnlockSurfaceBmp() override { Op<void>("UnlockSurfaceBmp"); }
  void SetOutputFormat(uint32_t format) override { Op<void>("SetOutputFormat", format); }
  uint32_t GetDocCount() override { return Op("GetDocCount"); }
  uint32_t GetDocIdByIndex(uint32_t index) override { return Op("GetDocIdByIndex", index); }
  // A negative answer is scripted as its 64-bit pattern: static_cast<uint64_t>(-1) comes back as
  // -1. Without a script the answer is 0, which is also an ordinary number for an index.
  int32_t GetDocIndexById(uint32_t doc_id) override { return Op<int32_t>("GetDocIndexById", doc_id); }
  int32_t GetPageCount(uint32_t doc_id) override { return Op<int32_t>("GetPageCount", doc_id); }
  int32_t GetPageNoById(uint32_t doc_id, uint32_t page_id) override {
    return Op<int32_t>("GetPageNoById", doc_id, page_id);
  }
  uint32_t GetPageIdByNo(uint32_t doc_id, uint32_t page_no) override {
    return Op("GetPageIdByNo", doc_id, page_no);
  }
  uint32_t GetPageInfo(uint32_t doc_id, uint32_t page_id, WujDsPageInfo* info) override {
    return Op("GetPageInfo", doc_id, page_id, info);
  }
  uint32_t GetDocInfo(uint32_t doc_id, WujDsDocInfo* info) override { return Op("GetDocInfo", doc_id, info); }
  uint32_t GetCurrentPageInfo(WujDsWbPageInfo* info) override { return Op("GetCurrentPageInfo", info); }
  void SetBgColor(uint32_t color) override { Op<void>("SetBgColor", color); }
  void SetPageBgColor(uint32_t doc_id, uint32_t page_id, uint32_t color, bool flag) override {
    Op<void>("SetPageBgColor", doc_id, page_id, color, flag);
  }
  void SetDisplayOption(uint32_t mode) override { Op<void>("SetDisplayOption", mode); }
  uint32_t SetNewDocPageSize(uint32_t doc_id, int32_t width, int32_t height) override {
    return Op("SetNewDocPageSize", doc_id, width, height);
  }
  uint32_t GetServerSyncInfo(WujDsSyncInfo* info) override { return Op("GetServerSyncInfo", info); }
  // Writes no file. The path is recorded as an address, so its text has to be read in on_call.
  uint32_t SaveAsPic(uint32_t doc_id, uint32_t page_id, const char* path, uint64_t option1, int32_t option2,
                     uint32_t option3, uint16_t option4, uint16_t option5, uint32_t option6) override {
    return Op("SaveAsPic", doc_id, page_id, path, option1, option2, option3, option4, option5, option6);
  }
  void ClearViewerAnnots(int32_t flag) override { Op<void>("ClearViewerAnnots", flag); }
  void RegRecordCallback(ComRecordCallback callback) override { Op<void>("RegRecordCallback", callback); }
  void FlushCurrentPage() override { Op<void>("FlushCurrentPage"); }
};

// Records like the document-share fake, but also keeps the registered sink and passes six
// operations on to the script's share source: starting and stopping on the sharer's and the
// viewer's side, the negotiation data and the media messages.
class FakeAsComponent : public FakeComBase<IComponentAS> {
 public:
  explicit FakeAsComponent(FakeComponentScript* script) : FakeComBase(script, IID_COMPONENT_AS) {}

  uint32_t RegSink(IComponentASSink* sink, uint32_t value_m, uint32_t value_t) override {
    // Stored before the call is recorded and whatever it answers, so a RegSink scripted to fail
    // still replaces the sink, and a null one clears it.
    m_sink = sink;
    return Op("RegSink", sink, value_m, value_t);
  }
  uint32_t SH_SetProp(uint32_t prop_id, const void* data, uint32_t length) override {
    return Op("SH_SetProp", prop_id, data, length);
  }
  // Nothing is written to `data`, even with the answer 0. The property's number is the call's
  // value, so on_call can tell which one to fill in.
  uint32_t SH_GetProp(uint32_t prop_id, void* data, uint32_t length) override {
    return Op("SH_GetProp", prop_id, data, length);
  }
  uint32_t SH_Prepare_Share(void* share_info) override { return Op("SH_Prepare_Share", share_info); }
  uint32_t SH_Start_Share() override;
  uint32_t SH_Recv_Start(const void* recv_record) override;
  uint32_t SH_Stop() override;
  uint32_t SH_Stop_Recv(uint64_t user_no, bool stop_value) override;
  uint32_t SH_Reset(uint32_t value) override { return Op("SH_Reset", value); }
  uint32_t SH_UpdateAnnotBG(uint64_t user_no) override { return Op("SH_UpdateAnnotBG", user_no); }
  uint32_t SH_ResetCapThread() override { return Op("SH_ResetCapThread"); }
  uint32_t SH_UpdateScreenSize(uint32_t event_id, uint32_t first, int32_t second) override {
    return Op("SH_UpdateScreenSize", event_id, first, second);
  }
  uint32_t SH_SetSharingType(int32_t type) override { return Op("SH_SetSharingType", type); }
  uint32_t SH_SetAnnoWndState(bool show) override { return Op("SH_SetAnnoWndState", show); }
  uint32_t SH_SetUserRmoteControlPrivilege(uint64_t controller, uint64_t controlled, uint64_t action) override {
    return Op("SH_SetUserRmoteControlPrivilege", controller, controlled, action);
  }
  uint32_t SH_GetScreenData(void* screen_data) override { return Op("SH_GetScreenData", screen_data); }
  uint32_t SH_ForwardToUserRole(uint64_t user_no, uint32_t value) override {
    return Op("SH_ForwardToUserRole", user_no, value);
  }
  uint32_t SH_ForwardToSharer(uint32_t value1, uint32_t value2) override {
    return Op("SH_ForwardToSharer", value1, value2);
  }
  uint32_t SH_SetSharingApp(void* window, uint64_t action) override {
    return Op("SH_SetSharingApp", window, action);
  }
  uint32_t SH_BeginAnno(const void* anno_record) override { return Op("SH_BeginAnno", anno_record); }
  uint32_t SH_EndAnno(uint64_t user_no, bool clear) override { return Op("SH_EndAnno", user_no, clear); }
  uint32_t SH_CleanAnnoResource() override { return Op("SH_CleanAnnoResource"); }
  // The call's value is the low half of the user number, not the window type, which is in args[1].
  // The window itself is the call's pointer.
  uint32_t SH_Attach(uint64_t user_no, int32_t window_type, void* window, int32_t render_mode) override {
    return Op("SH_Attach", user_no, window_type, window, render_mode);
  }
  uint32_t SH_Detach(uint64_t user_no, int32_t window_type, bool reset) override {
    return Op("SH_Detach", user_no, window_type, reset);
  }
  uint32_t SH_SetCpuDetectResult(int32_t result) override { return Op("SH_SetCpuDetectResult", result); }
  uint32_t SH_InputWindowMsg(const void* window_msg) override { return Op("SH_InputWindowMsg", window_msg); }
  uint32_t SH_FlushScreenData(uint64_t user_no) override { return Op("SH_FlushScreenData", user_no); }
  uint32_t SH_SetTransparentWindow(void* window, uint32_t flag) override {
    return Op("SH_SetTransparentWindow", window, flag);
  }
  // With the default answer 0 the caller sees a success and a count that nobody set; on_call has
  // to supply it.
  uint32_t SH_GetDisplayCount(uint32_t* count) override { return Op("SH_GetDisplayCount", count); }
  uint32_t SH_GetDisplayInfo(uint64_t index, void* display_info) override {
    return Op("SH_GetDisplayInfo", index, display_info);
  }
  uint32_t SH_SetSharingDisplayIndex(uint64_t index) override { return Op("SH_SetSharingDisplayIndex", index); }
  uint32_t SH_SetSharingCamera(const void* camera_id) override { return Op("SH_SetSharingCamera", camera_id); }
  uint32_t SH_GetSharingCamera(void* camera_id) override { return Op("SH_GetSharingCamera", camera_id); }
  uint32_t SH_InitResources(const void* items, int32_t count) override {
    return Op("SH_InitResources", items, count);
  }
  uint32_t SH_RegCustomerAnnot(const void* types, int32_t count) override {
    return Op("SH_RegCustomerAnnot", types, count);
  }
  // Here the point comes by address, unlike in the document-share operation of the same kind, so
  // args[3] says where it is and not what it holds. Its coordinates have to be read in on_call.
  uint32_t SH_CreateAnnotStart(uint64_t user_no, uint32_t type, uint32_t subtype,
                               const AnnotPoint* point) override {
    return Op("SH_CreateAnnotStart", user_no, type, subtype, point);
  }
  uint32_t SH_CreateAnnotUpdateData(uint64_t user_no, const void* update) override {
    return Op("SH_CreateAnnotUpdateData", user_no, update);
  }
  uint32_t SH_CreateAnnotDone(uint64_t user_no, bool cancel, uint32_t* annot_id) override {
    return Op("SH_CreateAnnotDone", user_no, cancel, annot_id);
  }
  uint32_t SH_EditAnnotStart(uint64_t user_no, const uint32_t* annot_ids, int32_t count, uint32_t value,
                             uint32_t edit_type, const AnnotPoint* point) override {
    return Op("SH_EditAnnotStart", user_no, annot_ids, count, value, edit_type, point);
  }
  uint32_t SH_EditAnnotUpdate(uint64_t user_no, const AnnotPoint* point) override {
    return Op("SH_EditAnnotUpdate", user_no, point);
  }
  uint32_t SH_EditAnnotDone(uint64_t user_no, bool flag) override { return Op("SH_EditAnnotDone", user_no, flag); }
  uint32_t SH_LaserPointerStart(uint64_t user_no, const AnnotSize* display, bool local, uint32_t local_index,
                                uint32_t picture_format, const void* picture, uint32_t length,
                                uint32_t picture_width, uint32_t picture_height,
                                const AnnotPoint* offset) override {
    return Op("SH_LaserPointerStart", user_no, display, local, local_index, picture_format, picture, length,
              picture_width, picture_height, offset);
  }
  uint32_t SH_LaserPointerMove(uint64_t user_no, const AnnotPoint* point) override {
    return Op("SH_LaserPointerMove", user_no, point);
  }
  uint32_t SH_LaserPointerStop(uint64_t user_no) override { return Op("SH_LaserPointerStop", user_no); }
  uint32_t SH_AnnotTextCreate(uint64_t user_no, const void* text, uint32_t* annot_id) override {
    return Op("SH_AnnotTextCreate", user_no, text, annot_id);
  }
  uint32_t SH_AnnotTextUpdate(uint64_t user_no, uint32_t annot_id, const void* text, bool flag) override {
    return Op("SH_AnnotTextUpdate", user_no, annot_id, text, flag);
  }
  uint32_t SH_AnnotTextGetInfo(uint64_t user_no, uint32_t annot_id, void* text_out) override {
    return Op("SH_AnnotTextGetInfo", user_no, annot_id, text_out);
  }
  // The args follow the signature and not the parameter names: second_out is args[4], third_out
  // args[5] and first_out args[6].
  uint32_t SH_HitTest(uint64_t user_no, const AnnotPoint* point, uint32_t hit_mode, uint32_t value,
                      uint32_t* second_out, uint32_t* third_out, uint32_t* first_out) override {
    return Op("SH_HitTest", user_no, point, hit_mode, value, second_out, third_out, first_out);
  }
  uint32_t SH_HitTestRect(uint64_t user_no, const void* rect, uint32_t hit_mode, uint32_t user_id, void* result,
                          void* second_result) override {
    return Op("SH_HitTestRect", user_no, rect, hit_mode, user_id, result, second_result);
  }
  // The two points are passed by value and recorded with their content, while the rectangle test
  // above keeps only an address.
  uint32_t SH_HitTestLine(uint64_t user_no, AnnotPoint start, AnnotPoint end, uint32_t hit_mode,
                          uint32_t user_id, void* result, void* second_result) override {
    return Op("SH_HitTestLine", user_no, start, end, hit_mode, user_id, result, second_result);
  }
  uint32_t SH_SelectStart(uint64_t user_no, const AnnotPoint* point) override {
    return Op("SH_SelectStart", user_no, point);
  }
  uint32_t SH_SelectUpdate(uint64_t user_no, const AnnotPoint* point) override {
    return Op("SH_SelectUpdate", user_no, point);
  }
  uint32_t SH_SelectDone(uint64_t user_no, const AnnotPoint* point, uint32_t value1, uint32_t user_id,
                         void* out_list, void* out_count) override {
    return Op("SH_SelectDone", user_no, point, value1, user_id, out_list, out_count);
  }
  uint32_t SH_SelectAnnots(uint64_t user_no, const uint32_t* annot_ids, uint32_t count, uint32_t mode,
                           uint32_t user_id, bool flag) override {
    return Op("SH_SelectAnnots", user_no, annot_ids, count, mode, user_id, flag);
  }
  uint32_t SH_UnSelectAnnots(uint64_t user_no, const uint32_t* annot_ids, uint32_t count, bool flag) override {
    return Op("SH_UnSelectAnnots", user_no, annot_ids, count, flag);
  }
  uint32_t SH_DeleteAnnots(uint64_t user_no, const uint32_t* annot_ids, uint32_t count) override {
    return Op("SH_DeleteAnnots", user_no, annot_ids, count);
  }
  uint32_t SH_DeleteAllAnnots(uint64_t user_no) override { return Op("SH_DeleteAllAnnots", user_no); }
  // Both pens are addresses here, and the first one counts: the call's pointer is the new pen. The
  // document-share fake takes the new pen by value, so there the pointer is `previous`.
  uint32_t SH_SetPen(uint32_t pen_type, const WujAnnotPen* pen, WujAnnotPen* previous) override {
    return Op("SH_SetPen", pen_type, pen, previous);
  }
  uint32_t SH_SetBrush(const WujAnnotBrush* brush, WujAnnotBrush* previous) override {
    return Op("SH_SetBrush", brush, previous);
  }
  uint32_t SH_GetAnnotInfo(uint64_t user_no, uint32_t annot_id, void* info_out) override {
    return Op("SH_GetAnnotInfo", user_no, annot_id, info_out);
  }
  uint32_t SH_SetAnnoNameDisplayCtrl(bool display) override { return Op("SH_SetAnnoNameDisplayCtrl", display); }
  uint32_t SH_SetAnnoDynamicBG(bool supported) override { return Op("SH_SetAnnoDynamicBG", supported); }
  uint32_t SH_NewPage(uint64_t user_no, uint32_t doc_id, uint32_t* page_id, int32_t width,
                      int32_t height) override {
    return Op("SH_NewPage", user_no, doc_id, page_id, width, height);
  }
  uint32_t SH_DeletePage(uint64_t user_no, uint32_t doc_id, uint32_t page_id) override {
    return Op("SH_DeletePage", user_no, doc_id, page_id);
  }
  uint32_t SH_SetCurrentPage(uint64_t user_no, uint32_t doc_id, uint32_t page_id, bool sync) override {
    return Op("SH_SetCurrentPage", user_no, doc_id, page_id, sync);
  }
  uint32_t SH_GetCurrentPageId(uint64_t user_no, uint32_t doc_id, uint32_t* page_id) override {
    return Op("SH_GetCurrentPageId", user_no, doc_id, page_id);
  }
  uint32_t SH_IsExistAnnoDets(uint64_t user_no, bool* exists) override {
    return Op("SH_IsExistAnnoDets", user_no, exists);
  }
  uint32_t SH_UpdateAnnoOwnerWnd(void* window) override { return Op("SH_UpdateAnnoOwnerWnd", window); }
  uint32_t SH_AddAnnotNameDisplay(const void* name_record) override {
    return Op("SH_AddAnnotNameDisplay", name_record);
  }
  uint32_t SH_SetAnnotWindowAttribute(uint64_t user_no, uint32_t attribute) override {
    return Op("SH_SetAnnotWindowAttribute", user_no, attribute);
  }
  // Width is the call's value and the picture's address its pointer. Frames are not copied, so a
  // long run of them costs little, but a check of the pixels belongs in on_call.
  void SH_ViewCaptureUpdateData(int32_t width, int32_t height, int32_t bit_count, const void* data,
                                uint32_t length, int32_t line_offset) override {
    Op<void>("SH_ViewCaptureUpdateData", width, height, bit_count, data, length, line_offset);
  }
  uint32_t SH_Resolution_changed(int32_t width, int32_t height, int32_t bit_count) override {
    return Op("SH_Resolution_changed", width, height, bit_count);
  }
  uint32_t SH_CapRotationChanged() override { return Op("SH_CapRotationChanged"); }
  uint32_t SH_SaveAsPicture(uint64_t user_no, const char* file_name) override {
    return Op("SH_SaveAsPicture", user_no, file_name);
  }
  uint32_t SH_UpdateDecodeFrameTimeTaken(uint64_t user_no, uint32_t value) override {
    return Op("SH_UpdateDecodeFrameTimeTaken", user_no, value);
  }
  uint32_t SH_UpdateJBBufferUsedLevel(uint64_t user_no, uint32_t value) override {
    return Op("SH_UpdateJBBufferUsedLevel", user_no, value);
  }
  uint32_t SH_ExpectFrameRateTimeout(uint64_t user_no, uint32_t value) override {
    return Op("SH_ExpectFrameRateTimeout", user_no, value);
  }
  void SH_ReservedOpA() override { Op<void>("SH_ReservedOpA"); }
  uint32_t SH_ReservedOpB() override { return Op("SH_ReservedOpB"); }
  void SH_GetEncodeInfo(uint32_t ignored, void* encode_info) override {
    Op<void>("SH_GetEncodeInfo", ignored, encode_info);
  }
  uint32_t SH_SetBgColor(uint64_t user_no, uint32_t color) override { return Op("SH_SetBgColor", user_no, color); }
  void SH_ClearShareReset() override { Op<void>("SH_ClearShareReset"); }
  void SH_RegRecordCallback(ComRecordCallback callback) override { Op<void>("SH_RegRecordCallback", callback); }
  // Text is recorded by address only. Comparing it after the call works only if the caller's
  // string is still there.
  void SH_SetShareTokenId(const char* token_id) override { Op<void>("SH_SetShareTokenId", token_id); }
  void SH_SetUserLoginId(const char* login_id) override { Op<void>("SH_SetUserLoginId", login_id); }
  void SH_SetCaptureTrace(uint32_t value) override { Op<void>("SH_SetCaptureTrace", value); }
  void SH_SetLimitThreadNum(uint32_t value) override { Op<void>("SH_SetLimitThreadNum", value); }
  void SH_SetProductType(uint32_t value) override { Op<void>("SH_SetProductType", value); }
  void SH_SetFrameRate(uint32_t frame_rate) override { Op<void>("SH_SetFrameRate", frame_rate); }
  void SH_SetEncoderMethod(uint32_t method) override { Op<void>("SH_SetEncoderMethod", method); }
  void SH_SetSurfaceViewHandle(uint64_t handle) override { Op<void>("SH_SetSurfaceViewHandle", handle); }
  uint32_t SH_GetNegotiateData(SsNegotiateInfo* info) override;
  // Recorded only. Unlike SH_GetNegotiateData, it does not reach the share source.
  uint32_t SH_SetNegotiateData(const SsNegotiateInfo* info) override { return Op("SH_SetNegotiateData", info); }
  uint32_t SH_GetShareData(void* share_data) override { return Op("SH_GetShareData", share_data); }
  uint32_t SH_UpdateShare() override { return Op("SH_UpdateShare"); }
  uint32_t SH_ProcessAnnotMsgById(uint32_t msg_id, const void* data, uint32_t length) override {
    return Op("SH_ProcessAnnotMsgById", msg_id, data, length);
  }
  uint32_t SH_ViewUpdatePageDe() override { return Op("SH_ViewUpdatePageDe"); }
  void SH_ShareStartNotify() override { Op<void>("SH_ShareStartNotify"); }
  // Coordinates may be negative and keep their sign when widened: x = -5 is stored in args[0] as
  // the 64-bit pattern of -5, and in the call's value as 0xFFFFFFFB.
  void SH_OnMouseInfoUpdate(int32_t x, int32_t y, int32_t width, int32_t height, int32_t cursor_id) override {
    Op<void>("SH_OnMouseInfoUpdate", x, y, width, height, cursor_id);
  }
  void SH_ViewUpdateYuvData(int32_t width, int32_t height, const void* data, uint32_t length) override {
    Op<void>("SH_ViewUpdateYuvData", width, height, data, length);
  }
  uint32_t SH_ViewUpdateTextureId(void* context, uint32_t texture_id, uint32_t width, uint32_t height) override {
    return Op("SH_ViewUpdateTextureId", context, texture_id, width, height);
  }
  uint32_t SH_IsDevType14() override { return Op("SH_IsDevType14"); }
  void UpdateCastResolution(uint32_t width, uint32_t height) override {
    Op<void>("UpdateCastResolution", width, height);
  }
  void SH_ReservedOpC() override { Op<void>("SH_ReservedOpC"); }
  uint32_t SH_UpdateMaxRecvBandwidth(uint32_t bandwidth) override {
    return Op("SH_UpdateMaxRecvBandwidth", bandwidth);
  }
  // For a question the default 0 reads as no. Code that should find an active role needs a
  // non-zero result scripted; starting a share on this fake does not change the answer.
  uint32_t SH_IsAnyRoleActive() override { return Op("SH_IsAnyRoleActive"); }
  uint32_t SH_IsUserActive(uint64_t user_no) override { return Op("SH_IsUserActive", user_no); }
  uint32_t SH_ResetToH265() override { return Op("SH_ResetToH265"); }
  uint32_t SH_ConfigMonitorInfo(uint32_t width, uint32_t height) override {
    return Op("SH_ConfigMonitorInfo", width, height);
  }
  // The user number is recorded but not handed to the source, which gets only the side, the
  // message's number and its data.
  void QELMediaMessageFun(uint32_t is_sharer, uint64_t user_no, uint16_t msg_id, const void* data) override;
  uint32_t SH_SetAuxDotFrequence(uint64_t user_no, uint32_t value) override {
    return Op("SH_SetAuxDotFrequence", user_no, value);
  }
  uint32_t SH_EnableSuperResolution(uint64_t user_no, uint32_t enable) override {
    return Op("SH_EnableSuperResolution", user_no, enable);
  }
 private:
  // Not owned, and null until RegSink. It is handed to the source when a share or a reception
  // starts.
  IComponentASSink* m_sink = nullptr;
};

// The annotation component (1024). No factory makes it; a test that needs
// one creates it with FakeComponentScript::MakeAnnot and hands its
// interface to the code under test.
class FakeAnnotComponent : public FakeComBase<IComponentAnnot> {
 public:
  explicit FakeAnnotComponent(FakeComponentScript* script) : FakeComBase(script, IID_COMPONENT_KORVIX_WB) {}

  // Recorded only; a test that plays the component's side takes the sink from the recorded call.
  void RegSink(IComponentAnnotSink* sink) override { Op<void>("RegSink", sink); }
  uint32_t StartWatch() override { return Op("StartWatch"); }
  // The message's number is the call's value and its length is args[2]; the bytes have to be read
  // in on_call.
  uint32_t ProcessAnnotMsg(uint32_t msg_id, const void* data, uint32_t length) override {
    return Op("ProcessAnnotMsg", msg_id, data, length);
  }
  uint32_t QueryDataType(uint32_t data_type) override { return Op("QueryDataType", data_type); }
};

// What the fakes answer and what they saw.
class FakeComponentScript {
 public:
  FakeComponentScript() {
    // Set before the factories are installed. They are static functions without a context
    // argument, so this pointer is how they find the script.
    s_current = this;
    ComponentFactories factories;
    factories.create_ds = &FakeComponentScript::CreateDs;
    factories.create_ss = &FakeComponentScript::CreateSs;
    set_component_factories(&factories);
  }
  // Goes in reverse: first the factories are withdrawn, then the pointer they use. Fakes still
  // alive are not deleted here and go on pointing at the script, so their owners must release them
  // before it ends.
  ~FakeComponentScript() {
    set_component_factories(nullptr);
    s_current = nullptr;
  }
  // Not copyable, because s_current and each fake hold the address of this very object.
  FakeComponentScript(const FakeComponentScript&) = delete;
  FakeComponentScript& operator=(const FakeComponentScript&) = delete;

  // Scripted answers.
  bool create_ds = true;
  // With false the factory answers null, as when a component cannot be made. Nothing is tracked,
  // so `created` stays the same.
  bool create_ss = true;
  // One value for the fakes of all components. Initialize and UnInitialize answer from these two
  // fields, so SetResult has no effect on them.
  uint32_t initialize_result = 0;
  uint32_t uninitialize_result = 0;
  // Called from AttachNodeInfo (the end-to-end test attaches a session).
  uint32_t (*on_attach_node)(void* context, uint32_t com_id, MC_Conference* conference, uint32_t node_id) = nullptr;
  // Handed to on_attach_node unchanged, so that a plain function can reach the test's own data.
  void* attach_context = nullptr;
  // Started and stopped by the screen-share fake's share (null: none).
  IShareSource* share_source = nullptr;
  // Called after each call is recorded, before it answers: a test writes
  // the operation's out-values here (the addresses are in `args`).
  std::function<void(const ComponentCall&)> on_call;

  // What `op` of component `com_id` answers from now on (a pointer result
  // as its address).
  void SetResult(uint32_t com_id, const std::string& op, uint64_t result) { m_results[{com_id, op}] = result; }

  // Observations.
  std::vector<ComponentCall> calls;
  int created = 0;
  // Raised by the last Release of a fake. At the end of a test `created` and `destroyed` are equal
  // if no reference was left over.
  int destroyed = 0;
  // Live fakes in the order of creation, not owned. An entry is removed just before its fake
  // deletes itself, so a pointer taken from here is good only until that Release.
  std::vector<FakeComponent*> live;

  // Compares the whole name, so a misspelt operation counts 0 and a check for "never called" would
  // pass unnoticed. The id is needed too, as several components have an operation named RegSink.
  int Count(uint32_t com_id, const std::string& op) const {
    int n = 0;
    for (const ComponentCall& call : calls) n += (call.com_id == com_id && call.op == op) ? 1 : 0;
    return n;
  }
  std::vector<std::string> Ops() const {
    std::vector<std::string> ops;
    // Gives entries such as "1024:StartWatch" in the order of the calls over all components, ready
    // to compare with an expected list.
    for (const ComponentCall& call : calls) ops.push_back(std::to_string(call.com_id) + ":" + call.op);
    return ops;
  }
  // Returns the oldest live fake with this id, or null. If two exist, the second is found only
  // after the first is gone.
  FakeComponent* Find(uint32_t com_id) const {
    for (FakeComponent* component : live) {
      if (component->com_id() == com_id) return component;
    }
    return nullptr;
  }
  // The cast rests on the id, since this is the fake built with IID_COMPONENT_WB. A null from Find
  // stays null.
  FakeDsComponent* Ds() const { return static_cast<FakeDsComponent*>(Find(IID_COMPONENT_WB)); }
  FakeAsComponent* As() const { return static_cast<FakeAsComponent*>(Find(IID_COMPONENT_AS)); }
  // A live annotation component with one reference, released by its owner.
  FakeAnnotComponent* MakeAnnot() { return Track(new FakeAnnotComponent(this)); }

 private:
  // Op has to look up the scripted answer, which is private so that tests go through SetResult.
  friend class FakeComponent;
  // Keeps the exact type in the result, so that the factories can call base() and MakeAnnot can
  // return its class, while the list stores the common FakeComponent part.
  template <class T>
  T* Track(T* component) {
    created++;
    live.push_back(component);
    return component;
  }
  uint64_t Answer(uint32_t com_id, const std::string& op) const {
    // Looked up with find, so asking for an operation without a script adds no entry, and 0 is
    // answered.
    auto found = m_results.find({com_id, op});
    return found == m_results.end() ? 0 : found->second;
  }
  // The init record given to the factory is ignored; init_seen is filled by Initialize alone.
  static ICOM_Base* CreateDs(const ComInitParam*) {
    // Null when no script is present or when the test has switched this component off.
    if (s_current == nullptr || !s_current->create_ds) return nullptr;
    return s_current->Track(new FakeDsComponent(s_current))->base();
  }
  static ICOM_Base* CreateSs() {
    if (s_current == nullptr || !s_current->create_ss) return nullptr;
    return s_current->Track(new FakeAsComponent(s_current))->base();
  }
  // Keyed by id and name together, so the same operation can answer differently on two components.
  // A second SetResult replaces the first.
  std::map<std::pair<uint32_t, std::string>, uint64_t> m_results;
  // Declared inline so that this header can be included in several sources and still share one
  // pointer.
  static inline FakeComponentScript* s_current = nullptr;
};

namespace fake_detail {

// Sorts one argument by its type at compile time. The two flags are shared by all arguments of a
// call, so only the first integer and the first object pointer win: SetZoom(5, 2, 150, true,
// false) gives value 5, a null pointer and args 5, 2, 150, 1, 0.
template <class T>
void Capture(ComponentCall& call, bool& have_value, bool& have_pointer, const T& arg) {
  if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
    // Widening keeps the sign, so an int32_t of -1 becomes 64 one bits. An expected value must be
    // widened from the same signed type to match.
    call.args.push_back(static_cast<uint64_t>(arg));
    if (!have_value) call.value = static_cast<uint32_t>(arg);
    have_value = true;
  } else if constexpr (std::is_pointer_v<T> && std::is_function_v<std::remove_pointer_t<T>>) {
    // A function pointer does not convert to const void* by itself, so it is stored as an address
    // in args and leaves the call's pointer to a later argument.
    call.args.push_back(reinterpret_cast<uintptr_t>(arg));
  } else if constexpr (std::is_pointer_v<T>) {
    call.args.push_back(reinterpret_cast<uintptr_t>(arg));
    if (!have_pointer) call.pointer = arg;
    have_pointer = true;
  } else {
    // Only such types may be copied as raw bytes; a record with a string in it, for example, fails
    // to compile here.
    static_assert(std::is_trivially_copyable_v<T>, "records by value are plain");
    // The size is rounded up to whole words: a record of 12 bytes takes (12 + 7) / 8 = 2. The
    // zeroing clears the 4 bytes left over, which would otherwise hold chance values.
    uint64_t words[(sizeof(T) + 7) / 8] = {};
    std::memcpy(words, &arg, sizeof(T));
    for (uint64_t word : words) call.args.push_back(word);
  }
}

}  // namespace fake_detail

// Record, hook, answer, in this order. The hook finds the call already in `calls`, and because the
// answer is looked up last, it may still use SetResult to decide what this very call returns.
template <class R, class... A>
R FakeComponent::Op(const char* name, A... args) {
  // The starting value 0 and null pointer remain when no argument fits, so a value of 0 can also
  // mean that there was no integer argument.
  ComponentCall call{m_com_id, name, 0, nullptr, {}};
  // Read by Capture only: an operation without arguments never reads them.
  [[maybe_unused]] bool have_value = false;
  [[maybe_unused]] bool have_pointer = false;
  (fake_detail::Capture(call, have_value, have_pointer, args), ...);
  m_script->calls.push_back(call);
  // Gets the local copy and not the vector's element: if the hook causes further operations,
  // `calls` may grow and move its elements, while this reference stays valid.
  if (m_script->on_call) m_script->on_call(call);
  uint64_t answer = m_script->Answer(m_com_id, name);
  if constexpr (std::is_void_v<R>) {
    (void)answer;
  } else if constexpr (std::is_pointer_v<R>) {
    // Cut to the width of a pointer first, then turned into one; the default 0 gives null.
    return reinterpret_cast<R>(static_cast<uintptr_t>(answer));
  } else {
    return static_cast<R>(answer);
  }
}

inline uint32_t FakeAsComponent::SH_Start_Share() {
  const uint32_t result = Op("SH_Start_Share");
  // The source starts only if the call succeeds, so a scripted failure leaves it idle. It runs
  // after the recording, which puts SH_Start_Share into the log ahead of whatever the source sets
  // off.
  if (result == 0 && m_script->share_source != nullptr) m_script->share_source->OnStartShare(m_sink);
  return result;
}

inline uint32_t FakeAsComponent::SH_Recv_Start(const void* recv_record) {
  const uint32_t result = Op("SH_Recv_Start", recv_record);
  // The record is handed on by address, so the source must read it during the call or make its own
  // copy.
  if (result == 0 && m_script->share_source != nullptr) m_script->share_source->OnRecvStart(m_sink, recv_record);
  return result;
}

inline uint32_t FakeAsComponent::SH_GetNegotiateData(SsNegotiateInfo* info) {
  const uint32_t result = Op("SH_GetNegotiateData", info);
  // The source fills `info` after on_call has run, so where both write the same field, the
  // source's value stays.
  if (result == 0 && m_script->share_source != nullptr) m_script->share_source->OnGetNegotiateData(info);
  return result;
}

inline uint32_t FakeAsComponent::SH_Stop_Recv(uint64_t user_no, bool stop_value) {
  const uint32_t result = Op("SH_Stop_Recv", user_no, stop_value);
  // Not tied to the result, unlike the start: the source is stopped even when the stop is scripted
  // to fail, and for any user number, so nothing keeps running into the next test.
  if (m_script->share_source != nullptr) m_script->share_source->OnStopRecv();
  return result;
}

inline void FakeAsComponent::QELMediaMessageFun(uint32_t is_sharer, uint64_t user_no, uint16_t msg_id,
                                                const void* data) {
  Op<void>("QELMediaMessageFun", is_sharer, user_no, msg_id, data);
  // Called for both sides; the source tells sharer and viewer apart by is_sharer.
  if (m_script->share_source != nullptr) m_script->share_source->OnMediaMessage(is_sharer, msg_id, data);
}

inline uint32_t FakeAsComponent::SH_Stop() {
  const uint32_t result = Op("SH_Stop");
  // As on the viewer's side, a scripted error does not keep the source from being stopped.
  if (m_script->share_source != nullptr) m_script->share_source->OnStopShare();
  return result;
}

inline uint32_t FakeComponent::DoInitialize(const ComInitParam* init) {
  // Copied before the call is recorded, so on_call can already use init_seen. A null record leaves
  // the earlier copy in place.
  if (init != nullptr) init_seen = *init;
  Op<void>("Initialize", init);
  return m_script->initialize_result;
}

// Does not release anything: the fake stays in `live` and can still be called until its references
// are gone.
template <class I>
uint32_t FakeComBase<I>::UnInitialize() {
  Op<void>("UnInitialize");
  return m_script->uninitialize_result;
}

inline uint32_t FakeComponent::DoAttachNodeInfo(MC_Conference* conference, uint32_t node_id) {
  uint32_t result = Op("AttachNodeInfo", conference, node_id);
  // With a hook set, its return value replaces the scripted result, although the call has already
  // been recorded and on_call has run. Without one, SetResult decides as usual.
  if (m_script->on_attach_node != nullptr) {
    return m_script->on_attach_node(m_script->attach_context, m_com_id, conference, node_id);
  }
  return result;
}

inline void FakeComponent::DoRelease() {
  // Recorded before the count drops, as the fake may be gone afterwards. Calls that do not destroy
  // it are logged as well, so the number of releases can be compared with that of AddRef.
  Op<void>("Release");
  if (--m_refs > 0) return;
  FakeComponentScript* script = m_script;
  for (size_t i = 0; i < script->live.size(); ++i) {
    // Both sides are pointers to the FakeComponent part, so they match. The interface pointer from
    // base() may be another address of the same object.
    if (script->live[i] == this) {
      script->live.erase(script->live.begin() + static_cast<long>(i));
      // The erase has shifted the remaining elements, and a fake is listed only once, so the
      // search ends here.
      break;
    }
  }
  script->destroyed++;
  // Must stay last: no member may be touched after it, and the fake has already left `live` and
  // been counted.
  delete this;
}

}  // namespace dc_testing

#endif  // DATACONF_TESTING_FAKE_COMPONENTS_H
