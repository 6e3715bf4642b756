// CDsComponent: the document-share (whiteboard) component, id 512. The
// conference's component manager creates it (CreateDsComponent), attaches
// it to the conference, and the conference proxy drives it through
// IComponentDS and hears from it through the IComponentDSSink it registers.
//
// It owns its session on the shared registry (CDsSession: documents, pages,
// annotations, the current page), the document model it makes when the
// session is first joined, its viewer and its record thread. Most
// operations pass on to the model; those that change shared state also
// write the registry through the session and tell the sink. The session
// reports what arrives from the other participants through the
// CDsSessionComponent handlers (ds_component_sink.cc), the model reports
// local changes through IDsFormatCB.
//
// Threads: the proxy and the component manager call on "MAIN"; the session
// runs its indications on "MAIN" too (it posts those the core delivers on
// another thread, ds_session.h), so the session, the model pointer and the
// current document and page are only touched there. The joined flag and
// the sink are also read by model callbacks that run on the model's redraw
// thread, so they are atomic. The record callback is guarded by m_lock; the
// record thread touches only its own object.
#ifndef DATACONF_DOCSHARE_DS_COMPONENT_H
#define DATACONF_DOCSHARE_DS_COMPONENT_H

#include <atomic>
#include <cstdint>

#include "dataconf/component_contract.h"
#include "dataconf/docformat/ds_format.h"
#include "dataconf/docshare/ds_component_model.h"
#include "dataconf/docshare/ds_record_callback.h"
#include "dataconf/docshare/ds_session.h"
#include "dataconf/docshare/ds_viewer.h"
#include "dataconf/mcs/mc_thread.h"

// The data conference's results the component answers.
constexpr uint32_t DS_TC_OK = 0;
constexpr uint32_t DS_TC_FAILED = 440000002;
constexpr uint32_t DS_TC_NO_MEMORY = 440000003;
constexpr uint32_t DS_TC_MISSING = 440000004;
constexpr uint32_t DS_TC_NULL_OUTPUT = 440000006;
constexpr uint32_t DS_TC_BUFFER_SMALL = 440000007;
constexpr uint32_t DS_TC_NO_DOC = 440001101;
constexpr uint32_t DS_TC_NO_PAGE = 440001102;
constexpr uint32_t DS_TC_PAGE_EXISTS = 440001106;
constexpr uint32_t DS_TC_NO_PROPERTY = 440001109;
constexpr uint32_t DS_TC_NOT_JOINED = 440001113;
constexpr uint32_t DS_TC_PAGE_NOT_READY = 440001116;
constexpr uint32_t DS_TC_PAGE_DATA_MISSING = 440001118;

// Options of SetOption.
constexpr uint32_t DS_OPTION_VIEW_HANDLE = 403;
constexpr uint32_t DS_OPTION_SWITCH = 404;
// The session type of the document-share session.
constexpr uint8_t DS_SESSION_TYPE = 15;
constexpr uint32_t DS_DEFAULT_COLOR = 0xF34B4BFF;
constexpr uint32_t DS_NO_DOC_ID = 0xFFFFFFFFu;
// The model's property keys a new whiteboard and page get.
constexpr int32_t DS_DOC_PROPERTY_WHITEBOARD = 3;
constexpr int32_t DS_PAGE_PROPERTY_WHITEBOARD = 2;
// The element slot holding an annotation's edit object.
constexpr int32_t DS_DE_SLOT_EDIT = 4;

// The current document and page, the session and the model.
class CDsComponentBase {
 public:
  CDsComponentBase() = default;
  virtual ~CDsComponentBase();
  CDsComponentBase(const CDsComponentBase&) = delete;
  CDsComponentBase& operator=(const CDsComponentBase&) = delete;

  // Records `doc_id` as current with its current page (the registry's, else
  // its first); shows it when asked and not set by the local user. 1 when
  // recorded, 0 without session or model or for 0xFFFFFFFF.
  uint32_t SetCurrentDocID(uint32_t doc_id, bool bShow, bool bSelfSet);
  void SetCurrentDocPage(uint32_t doc_id, uint32_t page_id, bool bShow, bool bSelfSet);
  // Sends the page header as an edit update; 1 when sent.
  uint32_t UpdateDocPageHeader(uint32_t doc_id, uint32_t page_id);
  // Both page marks (header and content in place) are set.
  bool IsPageReady(uint32_t doc_id, uint32_t page_id);

  uint32_t CurrentDocId() const { return m_nCurrentDocID; }
  uint32_t CurrentPageId() const { return m_nCurrentPageID; }
  bool SelfSet() const { return m_bSelfSet != 0; }
  bool CurrentDocChanged() const { return m_bCurrentDocChanged != 0; }
  CDsSession* Session() const { return m_pSession; }
  IDsComponentModel* Model() const { return m_pDocFormat; }

 protected:
  CDsSession* m_pSession = nullptr;
  IDsComponentModel* m_pDocFormat = nullptr;
  uint32_t m_bCurrentDocChanged = 0;
  uint32_t m_nCurrentDocID = 0;
  uint32_t m_nCurrentPageID = 0;
  uint8_t m_bSelfSet = 0;
  uint32_t m_nMyUserID = 0;
  uint32_t m_nMyUserNo = 0;
  uint32_t m_nConfID = 0;
};

class CDsComponent : public CDsComponentBase,
                     public IComponentDS,
                     public IDsFormatCB,
                     public CDsSessionComponent,
                     public CDsViewerOwner {
 public:
  explicit CDsComponent(const ComInitParam* init);
  ~CDsComponent() override;

  // ---- ICOM_Base ----
  uint32_t GetComponentID() override { return IID_COMPONENT_WB; }
  uint32_t Initialize(const ComInitParam* init) override;
  uint32_t UnInitialize() override;
  void SetConfUserData(IConfUserData* user_data) override { m_pConfUserData = user_data; }
  void AttachSessionInfo(MC_Conference* conference, uint8_t session_id, uint8_t session_flags, uint32_t info_length,
                         const uint8_t* info) override;
  uint32_t AttachNodeInfo(MC_Conference* conference, uint32_t node_id) override;
  void AddRef() override;
  void Release() override;
  void ClearNodeLaserPointer(uint32_t* node_id) override;
  void SetOption(uint32_t option, const void* value, uint32_t length) override;

  // ---- IComponentDS ----
  void RegSink(IComponentDSSink* sink) override { m_pSink.store(sink); }
  uint32_t CloseDocument(uint32_t doc_id, bool switch_page) override;
  void InitResources(const void* items, int32_t count) override;
  uint32_t RegCustomerAnnot(const void* types, int32_t count) override;
  uint32_t CreateWhiteboard(uint32_t* doc_id) override;
  uint32_t CreateWhiteboardPage(uint32_t doc_id, uint32_t* page_id, int32_t width, int32_t height) override;
  uint32_t RemoveWhiteboardPage(uint32_t doc_id, uint32_t page_id) override;
  uint32_t SetDispSize(AnnotSize size, bool flag) override;
  uint32_t CreateWbRecordSurface(uint32_t value1, uint32_t value2) override;
  uint32_t ReleaseWbRecordSurface() override;
  uint32_t SetAnnoNameDisplayCtrl(int32_t display) override;
  uint32_t IsExistAnnoDets(bool* exists) override;
  uint32_t AddAnnotNameDisplay(const void* name_record) override;
  uint32_t SetMyUserNo(uint64_t user_no) override;
  uint32_t SetPageOrg(uint32_t doc_id, uint32_t page_id, AnnotPoint origin, bool sync, bool redraw) override;
  uint32_t SetZoom(uint32_t doc_id, uint16_t zoom_type, uint16_t zoom_percent, bool sync, bool flag2) override;
  uint32_t SetCurrentPage(uint32_t doc_id, uint32_t page_id, bool sync) override;
  uint32_t CreateAnnotUpdateData(const void* update) override;
  uint32_t CreateAnnotStart(uint32_t doc_id, uint32_t page_id, uint32_t type, uint32_t subtype,
                            AnnotPoint point) override;
  uint32_t CreateAnnotDone(bool cancel, uint32_t* annot_id) override;
  uint32_t SelectStart(uint32_t doc_id, uint32_t page_id, const AnnotPoint* point) override;
  uint32_t SelectUpdate(const AnnotPoint* point) override;
  uint32_t SelectDone(const AnnotPoint* point, uint32_t value1, uint32_t value2, void* out_list,
                      void* out_count) override;
  uint32_t LaserPointerStart(AnnotSize display, bool local, uint32_t local_index, uint32_t picture_format,
                             const void* picture, uint32_t length, uint32_t picture_width, uint32_t picture_height,
                             AnnotPoint offset) override;
  uint32_t LaserPointerMove(AnnotPoint point) override;
  uint32_t LaserPointerStop() override;
  uint32_t AnnotTextCreate(uint32_t doc_id, uint32_t page_id, const void* text, uint32_t* annot_id) override;
  uint32_t AnnotTextUpdate(uint32_t doc_id, uint32_t page_id, uint32_t annot_id, const void* text,
                           bool flag) override;
  uint32_t AnnotTextGetInfo(uint32_t doc_id, uint32_t page_id, uint32_t annot_id, void* text_out) override;
  uint32_t EditAnnotStart(uint32_t doc_id, uint32_t page_id, const uint32_t* annot_ids, int32_t count,
                          uint32_t value, uint32_t edit_type, AnnotPoint point) override;
  uint32_t EditAnnotUpdate(AnnotPoint point) override;
  uint32_t EditAnnotDone(int32_t flag) override;
  uint32_t SelectAnnots(uint32_t doc_id, uint32_t page_id, const uint32_t* annot_ids, uint32_t count, uint32_t mode,
                        uint32_t value, bool flag) override;
  uint32_t UnSelectAnnots(uint32_t doc_id, uint32_t page_id, const uint32_t* annot_ids, uint32_t count,
                          bool flag) override;
  // Also the viewer's request (CDsViewerOwner).
  uint32_t DeleteAnnots(uint32_t doc_id, uint32_t page_id, const uint32_t* annot_ids, uint32_t count) override;
  uint32_t DeleteAllAnnots(uint32_t doc_id, uint32_t page_id) override;
  uint32_t SetPen(uint32_t pen_type, WujAnnotPen pen, WujAnnotPen* previous) override;
  uint32_t SetBrush(WujAnnotBrush brush, WujAnnotBrush* previous) override;
  uint32_t GetAnnotInfo(uint32_t doc_id, uint32_t page_id, uint32_t annot_id, void* info_out) override;
  uint32_t HitTest(uint32_t doc_id, uint32_t page_id, AnnotPoint point, uint32_t hit_mode, uint32_t value,
                   uint32_t* second_out, uint32_t* third_out) override;
  uint32_t AnnotHitTestRect(uint32_t doc_id, uint32_t page_id, const void* rect, uint32_t hit_mode, uint32_t user_id,
                            void* result, void* second_result) override;
  uint32_t AnnotHitTestLine(uint32_t doc_id, uint32_t page_id, AnnotPoint start, AnnotPoint end, uint32_t hit_mode,
                            uint32_t user_no, void* result, void* second_result) override;
  uint32_t GetDocProperty(uint32_t doc_id, uint32_t page_id, int32_t key, void* dest, uint32_t* length) override;
  uint32_t GetPageProperty(uint32_t doc_id, uint32_t page_id, int32_t key, void* dest, uint32_t* length) override;
  void* GetSurfaceBmp(int32_t* width, int32_t* height) override;
  void* LockSurfaceBmp(int32_t* width, int32_t* height) override;
  void UnlockSurfaceBmp() override;
  void SetOutputFormat(uint32_t format) override;
  uint32_t GetDocCount() override;
  uint32_t GetDocIdByIndex(uint32_t index) override;
  int32_t GetDocIndexById(uint32_t doc_id) override;
  int32_t GetPageCount(uint32_t doc_id) override;
  int32_t GetPageNoById(uint32_t doc_id, uint32_t page_id) override;
  uint32_t GetPageIdByNo(uint32_t doc_id, uint32_t page_no) override;
  uint32_t GetPageInfo(uint32_t doc_id, uint32_t page_id, WujDsPageInfo* info) override;
  uint32_t GetDocInfo(uint32_t doc_id, WujDsDocInfo* info) override;
  uint32_t GetCurrentPageInfo(WujDsWbPageInfo* info) override;
  void SetBgColor(uint32_t color) override;
  void SetPageBgColor(uint32_t doc_id, uint32_t page_id, uint32_t color, bool flag) override;
  void SetDisplayOption(uint32_t mode) override;
  uint32_t SetNewDocPageSize(uint32_t doc_id, int32_t width, int32_t height) override;
  uint32_t GetServerSyncInfo(WujDsSyncInfo* info) override;
  uint32_t SaveAsPic(uint32_t doc_id, uint32_t page_id, const char* path, uint64_t option1, int32_t option2,
                     uint32_t option3, uint16_t option4, uint16_t option5, uint32_t option6) override;
  void ClearViewerAnnots(int32_t flag) override;
  void RegRecordCallback(ComRecordCallback callback) override;
  void FlushCurrentPage() override;

  // ---- the session's reports (CDsSessionComponent, ds_component_sink.cc) ----
  void OnSessionJoin() override;
  void OnSessionLeave(uint32_t reason) override;
  void OnReceivePDU(CPsPDU* pdu) override;
  void OnRemoveDocPage(uint32_t doc_id, uint32_t page_id) override;
  void OnRemoveAllDocs() override;
  const DsShareToken* GetShareToken() override;
  void OnShareTokenMsg(const uint8_t* data, uint32_t length) override;
  bool OnDocHeaderUpdate(uint32_t doc_id, uint32_t owner, CMufArchive* archive, MC_Reg_Object* object) override;
  bool OnPageHeaderInfoUpdate(uint32_t doc_id, uint32_t page_id, CMufArchive* archive,
                              MC_Reg_Object* object) override;
  void OnAnnotDataReady(uint32_t doc_id, uint32_t page_id, uint32_t annot_id, CMufArchive* archive,
                        MC_Reg_Object* object) override;
  void OnPageDeReady(uint32_t doc_id, uint32_t page_id, uint32_t de_id, CMufArchive* archive,
                     MC_Reg_Object* object) override;
  void OnCurrentPageUpdate(uint32_t doc_id, uint32_t page_id, bool bReg) override;
  void OnCurrentDocUpdate(uint32_t doc_id) override;

  // ---- the model's reports (IDsFormatCB, ds_component_sink.cc) ----
  void OnDocDelete(uint32_t) override {}
  void OnPageDelete(uint32_t, uint32_t) override {}
  void OnSurfaceDataNotify(uint32_t doc_id, uint32_t page_id, const uint8_t* data, int32_t width, int32_t height,
                           uint32_t flags) override;
  void Reserved5() override {}
  void OnCurrentPageChange(uint32_t doc_id, uint32_t page_id) override;
  void OnNewAnnot(uint64_t sharer, uint32_t doc_id, uint32_t page_id, const uint32_t* ids, uint32_t count) override;
  void OnAnnotsEdit(uint64_t sharer, uint32_t doc_id, uint32_t page_id, const uint32_t* ids, uint32_t count,
                    uint32_t mode) override;
  void OnAnnotsDelete(uint64_t sharer, uint32_t doc_id, uint32_t page_id, const uint32_t* ids,
                      uint32_t count) override;
  void OnViewChange(uint32_t doc_id, uint16_t zoom_type, float zoom_percent) override;
  void OnPageOrgChange(uint32_t doc_id, uint32_t page_id, DsPoint origin) override;
  void OnPageRotate(uint32_t doc_id, uint32_t page_id, uint8_t rotation) override;
  void OnPageBgColor(uint32_t doc_id, uint32_t page_id, uint32_t colour) override;
  void OnDocPageSize(uint32_t doc_id, int32_t width, int32_t height, uint32_t flags) override;
  bool IsAnnoUserValid(uint64_t user_no) override;
  void OnPageHeaderUpdate(uint32_t doc_id, uint32_t page_id, uint32_t resend) override;
  void OnAnnoGetUserName(void* user_id, void* name) override;
  void OnAnnoAddAnnotNameDisPlay(AnnotNameInfo* info) override;

  // ---- views (tests) ----
  bool Joined() const { return m_bJoined.load() != 0; }
  CDsViewer* Viewer() const { return m_pView; }
  CDsRecordCallback* RecordTask() const { return m_pRecordTask; }
  uint16_t RefCount() const { return m_refCount.load(); }

 protected:
  // Seams: the session and the model this component makes (tests watch
  // their requests or hand in a recording model).
  virtual CDsSession* MakeSession(MC_Conference* conference);
  // The model made on the first join; the component frees only a link it
  // made itself (m_pOwnLink).
  virtual IDsComponentModel* MakeModel();
  // The record thread's clock, null for the conference's (tests hand in a
  // virtual one).
  virtual platform::os::Clock* RecordClock() { return nullptr; }
  // Ends the session: leave, detach, release.
  void DropSession();

 private:
  uint32_t ShowDocument(uint32_t doc_id);
  uint32_t ShareDocument(uint32_t doc_id);
  uint32_t ShowPage(uint32_t doc_id, uint32_t page_id);
  uint32_t SharePage(uint32_t doc_id, uint32_t page_id);
  // The event-track record {conference, 0} for the local user's own
  // documents (written into `record`), or null.
  const uint32_t* OwnDocTrack(uint32_t doc_id, uint32_t record[2]);
  uint32_t NextPageAfterRemoval(uint32_t doc_id, uint32_t page_id);
  void RefreshParameter(MC_Reg_Key* key, const char* name);
  void ApplyPageOrigin(uint32_t doc_id, uint32_t page_id);

  std::atomic<uint16_t> m_refCount{1};
  IConfUserData* m_pConfUserData = nullptr;
  std::atomic<IComponentDSSink*> m_pSink{nullptr};
  CDsViewer* m_pView = nullptr;
  std::atomic<uint32_t> m_bJoined{0};
  uint32_t m_dwDefaultColor = DS_DEFAULT_COLOR;
  ComInitParam m_initParam;
  ComRecordCallback m_recordCallback = nullptr;
  MC_Critical_Section m_lock;
  uint32_t m_bRecord = 0;
  CDsRecordCallback* m_pRecordTask = nullptr;
  // The link to the real model this component made, with that model.
  CDsComponentLink* m_pOwnLink = nullptr;
  // The share token handed to the session (the proxy's record, copied).
  DsShareToken m_token;
};

#endif  // DATACONF_DOCSHARE_DS_COMPONENT_H
