// The document model object: documents, the current page and its display.
//
// CDsFormat owns the shared documents (CDsDoc) of document sharing, the
// whiteboard or one screen-share annotation layer, the live laser pointers
// (addressed as document 0, page 0), the default pens and a redraw timer
// ticking on the node controller's engine "NC". Callers reach it only
// through IDsFormat (CreateDsFormat / DestroyDsFormat) and hear from it
// through IDsFormatCB. Every slot is built; DS_FORMAT_NOT_AVAILABLE is
// what callers answer while they have no model to ask.
//
// Threads and locks: every operation that reads or changes documents,
// pages, the current page, laser pointers or the working set holds the
// recursive lock m_csFormat; the timer tick (CDrawTimer) takes the timer's
// tick lock and then m_csFormat. Lock order: timer tick lock, then
// m_csFormat, then the surface lock of the drawing layer, then any lock of
// a callback receiver. The model stops its timer before taking m_csFormat
// on destruction, since stopping waits for a tick in progress.
// Some callbacks (destruction, OnDocDelete, OnSurfaceDataNotify from a
// redraw, the callbacks of SetCurrentPage on an unchanged page, and the
// reports of the editing and rotating hit-test operations; not those of the
// deletions, texts and laser pointers) run with m_csFormat held, so a receiver must never call into the model while
// holding a lock of its own that another model caller takes first.
// The process-wide resource and custom-type tables have one lock of their
// own, taken last.
#ifndef DATACONF_DOCFORMAT_DS_FORMAT_H
#define DATACONF_DOCFORMAT_DS_FORMAT_H

#include <atomic>
#include <cstdint>
#include <vector>

#include "dataconf/docformat/ds_annot_text.h"
#include "dataconf/docformat/ds_annotation.h"
#include "dataconf/docformat/ds_annotations.h"
#include "dataconf/docformat/ds_collection.h"
#include "dataconf/docformat/ds_doc.h"
#include "dataconf/docformat/ds_drawing_shape.h"
#include "dataconf/docformat/ds_page.h"
#include "dataconf/docformat/ds_page_picture.h"
#include "dataconf/docformat/ds_draw_timer.h"
#include "dataconf/docformat/ds_resources.h"
#include "dataconf/mcs/mc_array.h"
#include "dataconf/mcs/mc_thread.h"
#include "dataconf/mcs/mc_timer.h"
#include "dataconf/wuj_conf_records.h"

// Result codes of the model.
constexpr uint32_t DS_OK = 0;
constexpr uint32_t DS_ERR_INVALID = 440000002;
constexpr uint32_t DS_ERR_NO_MEMORY = 440000003;
constexpr uint32_t DS_ERR_NULL_OUTPUT = 440000004;
constexpr uint32_t DS_ERR_BAD_ARGUMENT = 440000006;
constexpr uint32_t DS_ERR_ZOOM_TYPE = 440000006;
constexpr uint32_t DS_ERR_REPORT_NO_MEMORY = 440000417;
constexpr uint32_t DS_ERR_NO_DOC = 440001101;
constexpr uint32_t DS_ERR_NO_PAGE = 440001102;
constexpr uint32_t DS_ERR_NO_DE = 440001104;
constexpr uint32_t DS_ERR_DOC_UPDATED = 440001105;
constexpr uint32_t DS_ERR_PAGE_UPDATED = 440001106;
constexpr uint32_t DS_ERR_LASER_EXISTS = 440001140;
constexpr uint32_t DS_ERR_CUSTOM_TYPE = 440001141;
// A caller's answer while it has no model to ask.
constexpr uint32_t DS_FORMAT_NOT_AVAILABLE = DS_ERR_INVALID;

constexpr uint32_t DS_DEFAULT_PPI = 96;
constexpr int32_t DS_TWIPS_PER_INCH = 1440;
constexpr uint32_t DS_LABEL_SHOW_MS = 3000;

// Argument of OnAnnoAddAnnotNameDisPlay.
struct AnnotNameInfo {
  uint64_t creatorUserNo;
  char name[256];
  uint32_t docId;
  uint32_t pageId;
  uint32_t annotId;
  uint32_t componentId;
  uint64_t sharerUserNo;
};

// Shortens a NUL-terminated UTF-8 name in its 256-byte buffer to its head,
// "..." and its tail when it is wider than `maxWidth` (an ASCII character
// counts 8, any other 16); the head and tail take at most `headWidth` and
// `tailWidth`. A last character cut short by the end of the name counts as
// one replacement character. 1 when unchanged or shortened, 0 on a bad
// argument or a failed copy.
int32_t EllipsisMiddleByPixelWidth(char* name, int32_t maxWidth, int32_t headWidth, int32_t tailWidth);

// Previous values of a default pen (SetPen) and brush (SetBrush).
struct DsPenInfo {
  int32_t style;
  uint32_t color;
  int32_t width;
};
struct DsBrushInfo {
  int32_t style;
  uint32_t color;
};

// What GetAnnotInfo tells of one annotation.
struct DsAnnotInfo {
  DsRect bounds;
  uint16_t type;
  uint16_t subType;
  uint32_t ownerUserNo;  // low half of the annotation's user number
  uint16_t flag;
};

// The receiver of the model's reports (the document-share component, the
// screen-share annotation layer). Called on the thread of the operation;
// see the header comment for the calls made with the model's lock held.
class IDsFormatCB {
 public:
  virtual ~IDsFormatCB() = default;
  virtual void OnDocDelete(uint32_t docId) = 0;
  virtual void OnPageDelete(uint32_t docId, uint32_t pageId) = 0;
  virtual void OnSurfaceDataNotify(uint32_t docId, uint32_t pageId, const uint8_t* data, int32_t width,
                                   int32_t height, uint32_t flags) = 0;
  virtual void Reserved5() = 0;
  virtual void OnCurrentPageChange(uint32_t docId, uint32_t pageId) = 0;
  virtual void OnNewAnnot(uint64_t sharerUserNo, uint32_t docId, uint32_t pageId, const uint32_t* annotIds,
                          uint32_t count) = 0;
  virtual void OnAnnotsEdit(uint64_t sharerUserNo, uint32_t docId, uint32_t pageId, const uint32_t* annotIds,
                            uint32_t count, uint32_t flag) = 0;
  virtual void OnAnnotsDelete(uint64_t sharerUserNo, uint32_t docId, uint32_t pageId, const uint32_t* annotIds,
                              uint32_t count) = 0;
  virtual void OnViewChange(uint32_t docId, uint16_t zoomType, float zoomPercent) = 0;
  virtual void OnPageOrgChange(uint32_t docId, uint32_t pageId, DsPoint origin) = 0;
  virtual void OnPageRotate(uint32_t docId, uint32_t pageId, uint8_t rotation) = 0;
  virtual void OnPageBgColor(uint32_t docId, uint32_t pageId, uint32_t colour) = 0;
  virtual void OnDocPageSize(uint32_t docId, int32_t width, int32_t height, uint32_t flag) = 0;
  virtual bool IsAnnoUserValid(uint64_t userNo) = 0;
  virtual void OnPageHeaderUpdate(uint32_t docId, uint32_t pageId, uint32_t flag) = 0;
  virtual void OnAnnoGetUserName(void* first, void* second) = 0;
  virtual void OnAnnoAddAnnotNameDisPlay(AnnotNameInfo* info) = 0;
};

// The model's operations, in their fixed slot order.
// Any thread may call; the archive of a Serialize or OnRecv slot stays the
// caller's. Serialize slots append one piece (i32 data type, then the
// record; element pieces put document, page and element ids first). An
// OnRecv slot takes the piece at the archive position found under the
// given registry key; a refused piece leaves the model unchanged and,
// refused before its record was read, the archive at the data type.
// Surface ids of 0 or less mean "no surface".
class IDsFormat {
 public:
  virtual ~IDsFormat() = default;
  virtual void InitResources(const DsResourceInput* records, uint32_t count) = 0;
  virtual uint32_t RegCustomerAnnot(const DsCustomTypeInput* records, uint32_t count) = 0;
  virtual void SetOption(int32_t option, const void* value, uint32_t length) = 0;
  virtual void SetAnnoWndID(uint32_t windowId) = 0;
  virtual void Reserved6() = 0;
  virtual uint32_t NewDoc(uint32_t docOrder, bool bWB, bool bAS) = 0;
  virtual uint32_t DeleteDoc(uint32_t docId) = 0;
  virtual void SetDocProperty(uint32_t docId, int32_t key, const uint8_t* data, uint32_t length) = 0;
  virtual const uint8_t* GetDocProperty(uint32_t docId, int32_t key, uint32_t* type) = 0;
  virtual uint32_t NewPage(uint32_t docId, int32_t width, int32_t height) = 0;
  virtual uint32_t DeletePage(uint32_t docId, uint32_t pageId) = 0;
  virtual uint32_t SetPageSize(uint32_t docId, uint32_t pageId, int32_t width, int32_t height) = 0;
  virtual uint32_t SetPagePixelSize(uint32_t docId, uint32_t pageId, int32_t width, int32_t height) = 0;
  virtual uint32_t GetPagePixelSize(uint32_t docId, uint32_t pageId, int32_t* width, int32_t* height) = 0;
  virtual uint32_t SetPagePPI(uint32_t docId, uint32_t pageId, int32_t ppiX, int32_t ppiY) = 0;
  virtual uint32_t GetPagePPI(uint32_t docId, uint32_t pageId, int32_t* ppiX, int32_t* ppiY) = 0;
  virtual uint32_t SetPageProperty(uint32_t docId, uint32_t pageId, int32_t key, const uint8_t* data,
                                   uint32_t length) = 0;
  virtual const uint8_t* GetPageProperty(uint32_t docId, uint32_t pageId, int32_t key, uint32_t* type) = 0;
  virtual uint32_t DuplicatePage(uint32_t docId, uint32_t pageId, uint32_t* newPageId) = 0;
  virtual uint32_t NewPageDe(uint32_t docId, uint32_t pageId, const void* data, uint32_t length, int32_t format,
                             int32_t picW, int32_t picH, const DsRect* position, bool isNotPage) = 0;
  virtual uint32_t SetPageDe(uint32_t docId, uint32_t pageId, uint32_t deId, const void* data, uint32_t length,
                             int32_t format, int32_t picW, int32_t picH, const DsRect* position, bool bRecord) = 0;
  virtual void UpdateAnnoDynamicBackground(bool status) = 0;
  virtual void UpdateRecordStatus(bool status) = 0;
  virtual uint32_t SetDispSize(DsSize size, bool bRedraw, bool bRecreatSurface) = 0;
  virtual uint32_t CreateRecordSurface(DsSize size) = 0;
  virtual uint32_t ReleaseRecordSurface() = 0;
  virtual uint32_t SetDispOrg(uint32_t docId, uint32_t pageId, DsPoint origin, bool bNotify, bool bForceRedraw) = 0;
  virtual uint32_t SetZoom(uint32_t docId, uint16_t zoomType, uint32_t factor, bool bNotify, bool bRedraw) = 0;
  virtual uint32_t SetZoomReal(uint32_t docId, uint16_t zoomType, uint32_t factor, bool bNotify, bool bRedraw) = 0;
  virtual uint32_t SetZoomPage(uint32_t docId, uint32_t pageId, uint16_t zoomType, float percent, float x, float y) = 0;
  virtual uint32_t IsDocExist(uint32_t docId) = 0;
  virtual uint32_t IsPageExist(uint32_t docId, uint32_t pageId) = 0;
  virtual uint32_t GetDocCount() = 0;
  virtual uint32_t GetDocIdByIndex(int32_t index) = 0;
  virtual uint32_t GetDocIndex(uint32_t docId) = 0;
  virtual uint32_t GetPageCount(uint32_t docId) = 0;
  virtual uint32_t GetPageNo(uint32_t docId, uint32_t pageId) = 0;
  virtual uint32_t GetPageIdByNo(uint32_t docId, int32_t pageNo) = 0;
  virtual uint32_t GetPageInfo(uint32_t docId, uint32_t pageId, WujDsPageInfo* info) = 0;
  virtual uint32_t GetDocInfo(uint32_t docId, WujDsDocInfo* info) = 0;
  virtual uint32_t GetCurrentPageInfo(WujDsWbPageInfo* info) = 0;
  virtual uint32_t SetDocParam(uint32_t docId, int32_t key, void* value) = 0;
  virtual uint32_t GetDocParam(uint32_t docId, int32_t key, void** value) = 0;
  virtual uint32_t SetPageParam(uint32_t docId, uint32_t pageId, int32_t key, void* value) = 0;
  virtual uint32_t GetPageParam(uint32_t docId, uint32_t pageId, int32_t key, void** value) = 0;
  virtual uint32_t SetDeAttribute(uint32_t docId, uint32_t pageId, uint32_t deId, int32_t key, void* value) = 0;
  virtual uint32_t SetCurrentPage(uint32_t docId, uint32_t pageId) = 0;
  virtual uint32_t SetCurrentPageInMultiPage(uint32_t docId, uint32_t pageId) = 0;
  virtual void GetCurrentPage(uint32_t* docId, uint32_t* pageId) = 0;
  virtual void PageKeyReady(uint32_t docId, uint32_t pageId) = 0;
  virtual uint8_t* GetSurfaceBmpData(int32_t* width, int32_t* height) = 0;
  virtual uint32_t Reserved53() = 0;
  virtual uint32_t Reserved54() = 0;
  virtual uint8_t* LockSurfaceBuffer(int32_t* width, int32_t* height, uint32_t flags) = 0;
  virtual void UnlockSurfaceBuffer(uint32_t flags) = 0;
  virtual void SetOutputFormat(int32_t format) = 0;
  virtual uint32_t CreateAnnotStart(uint32_t docId, uint32_t pageId, int32_t type, int32_t subType,
                                    DsPoint point) = 0;
  virtual uint32_t CreateAnnotUpdateData(const void* record) = 0;
  virtual uint32_t CreateAnnotDone(bool bCancel) = 0;
  virtual uint32_t SelectStart(uint32_t docId, uint32_t pageId, DsPoint point) = 0;
  virtual uint32_t SelectUpdate(DsPoint point) = 0;
  virtual uint32_t SelectDone() = 0;
  virtual uint32_t EditAnnotStart(uint32_t docId, uint32_t pageId, const uint32_t* ids, int32_t count,
                                  uint32_t grabbedId, uint32_t editType, DsPoint point) = 0;
  virtual uint32_t EditAnnotUpdate(DsPoint point) = 0;
  virtual uint32_t EditAnnotDone(bool bCancel) = 0;
  virtual uint32_t LaserPointerCreate(DsSize size, bool bLocal, uint16_t localIndex, int32_t picFormat,
                                      const uint8_t* pData, int32_t dataLen, int32_t width, int32_t height,
                                      DsPoint anchor) = 0;
  virtual uint32_t LaserPointerMove(DsPoint point) = 0;
  virtual uint32_t LaserPointerStop() = 0;
  virtual uint32_t AnnotTextCreate(uint32_t docId, uint32_t pageId, const AnnotTextInfo* info,
                                   uint32_t* annotId) = 0;
  virtual uint32_t AnnotTextUpdate(uint32_t docId, uint32_t pageId, uint32_t annotId, const AnnotTextInfo* info,
                                   bool bDelayDraw) = 0;
  virtual uint32_t AnnotTextGetInfo(uint32_t docId, uint32_t pageId, uint32_t annotId, AnnotTextInfo* info) = 0;
  virtual uint32_t HitTest(uint32_t docId, uint32_t pageId, DsPoint point, int32_t hitMode, uint32_t userNo,
                           int32_t* hitCode, uint16_t* annotType) = 0;
  virtual uint32_t HitTestRect(uint32_t docId, uint32_t pageId, const DsRect* rect, int32_t hitMode,
                               uint32_t userId, const uint32_t** ids, uint32_t* count) = 0;
  virtual uint32_t HitTestRectByUserNo(uint32_t docId, uint32_t pageId, const DsRect* rect, int32_t hitMode,
                                       uint64_t userNo, const uint32_t** ids, uint32_t* count) = 0;
  virtual uint32_t HitTestLine(uint32_t docId, uint32_t pageId, DsPoint start, DsPoint end, int32_t hitMode,
                               uint64_t userNo, const uint32_t** ids, uint32_t* count) = 0;
  virtual uint32_t SelectAnnot(uint32_t docId, uint32_t pageId, uint32_t annotId) = 0;
  virtual uint32_t SelectAnnots(uint32_t docId, uint32_t pageId, const uint32_t* ids, int32_t count,
                                int32_t selectType, uint32_t userNo, bool bDelayDraw) = 0;
  virtual uint32_t UnSelectAnnot(uint32_t docId, uint32_t pageId, uint32_t annotId) = 0;
  virtual uint32_t UnSelectAnnots(uint32_t docId, uint32_t pageId, const uint32_t* ids, int32_t count,
                                  bool bDelayDraw) = 0;
  virtual uint32_t DeleteAnnot(uint32_t docId, uint32_t pageId, uint32_t annotId) = 0;
  virtual uint32_t DeleteAnnots(uint32_t docId, uint32_t pageId, const uint32_t* ids, int32_t count) = 0;
  virtual uint32_t DeleteAllAnnots(uint32_t docId, uint32_t pageId) = 0;
  virtual uint32_t SetPen(int32_t penType, uint64_t styleColor, uint64_t widthLevel, DsPenInfo* old) = 0;
  virtual uint32_t SetBrush(uint64_t styleColor, DsBrushInfo* old) = 0;
  virtual uint32_t GetAnnotInfo(uint32_t docId, uint32_t pageId, uint32_t annotId, DsAnnotInfo* info) = 0;
  virtual uint32_t SerializeDocHeader(uint32_t docId, CMufArchive* archive) = 0;
  virtual uint32_t SerializePageHeader(uint32_t docId, uint32_t pageId, CMufArchive* archive) = 0;
  virtual uint32_t SerializePageAnnot(uint32_t docId, uint32_t pageId, uint32_t annotId, CMufArchive* archive,
                                      bool bHeader, uint32_t flags) = 0;
  virtual uint32_t SerializePageDe(uint32_t docId, uint32_t pageId, uint32_t deId, CMufArchive* archive,
                                   uint32_t flags) = 0;
  virtual uint32_t SerializeDocDe(uint32_t docId, uint32_t deId, CMufArchive* archive) = 0;
  virtual uint32_t OnRecvDocHeaderData(CMufArchive* archive, uint32_t docId) = 0;
  virtual uint32_t OnRecvPageHeaderData(CMufArchive* archive, uint32_t docId, uint32_t pageId) = 0;
  virtual uint32_t OnRecvPageAnnotData(CMufArchive* archive, uint32_t docId, uint32_t pageId, uint32_t annotId,
                                       uint32_t flags, bool bReloadAnnot) = 0;
  virtual uint32_t OnRecvPageDeData(CMufArchive* archive, uint32_t docId, uint32_t pageId, uint32_t deId) = 0;
  virtual uint32_t OnRecvDocDeData(CMufArchive* archive, uint32_t docId, uint32_t deId) = 0;
  virtual void RemoveLaserPointerByUser(uint32_t creatorUserId) = 0;
  virtual void SetBgColor(uint32_t colour) = 0;
  virtual void SetPageBgColor(uint32_t docId, uint32_t pageId, uint32_t colour, bool bSync, bool remote) = 0;
  virtual void SetDisplayOption(int32_t value) = 0;
  virtual void SetNewDocPageSize(uint32_t docId, int32_t width, int32_t height, bool bSync) = 0;
  virtual uint64_t GetPageFrameSize() = 0;
  virtual uint32_t OnSaveAsPic(const char* path) = 0;
  virtual uint32_t GetDocOwner(uint32_t docId, uint32_t* owner) = 0;
  virtual void RefreshDocId(uint32_t newDocId) = 0;
  virtual uint32_t SaveAsPic(uint32_t docId, uint32_t pageId, const char* path) = 0;
  virtual uint32_t IsAlwaysFullDisp(uint32_t docId) = 0;
  virtual void FlushCurrentPage() = 0;
  virtual void RefreshSurface() = 0;
  virtual uint32_t SetAnnoNameDisplayCtrl(bool bDisplay) = 0;
  virtual uint32_t IsExistAnnoDets(bool* isExist) = 0;
  virtual void UpdateAnnoOwnerWnd(void* ownerWnd) = 0;
  virtual uint32_t SetMyUserNo(uint64_t userNo) = 0;
  virtual uint32_t SetRenderAspectRatioType(uint32_t type) = 0;
  virtual void SetSharerUserNo(uint64_t userNo) = 0;
  virtual uint32_t AddAnnotNameDisplay(AnnotNameInfo* info) = 0;
  virtual void Reserved117() = 0;
  virtual bool GetAnnoNameDisplayCtrl() = 0;
};

// Any thread. A new model or null (out of memory). `callback` may be null
// and must outlive the model.
IDsFormat* CreateDsFormat(IDsFormatCB* callback, uint32_t myUserId, uint32_t defaultColor, uint32_t redrawInterval,
                          bool bViewOnly, bool isSharer, bool bWbFormat);
// Deletes a model made by CreateDsFormat; null or another object: nothing.
void DestroyDsFormat(IDsFormat* format);

// The process-wide resource and custom-type tables are ds_resources.h's.

class CDsFormat : public IDsFormat {
 public:
  CDsFormat(IDsFormatCB* callback, uint32_t myUserId, uint32_t defaultColor, uint32_t redrawInterval,
            bool bViewOnly, bool isSharer, bool bWbFormat);
  ~CDsFormat() override;

  // Slots of this object.
  void InitResources(const DsResourceInput* records, uint32_t count) override;
  uint32_t RegCustomerAnnot(const DsCustomTypeInput* records, uint32_t count) override;
  void SetOption(int32_t, const void*, uint32_t) override {}
  void SetAnnoWndID(uint32_t windowId) override;
  void Reserved6() override {}
  // Documents and pages (ds_format_docs.cc).
  uint32_t NewDoc(uint32_t docOrder, bool bWB, bool bAS) override;
  uint32_t DeleteDoc(uint32_t docId) override;
  void SetDocProperty(uint32_t docId, int32_t key, const uint8_t* data, uint32_t length) override;
  const uint8_t* GetDocProperty(uint32_t docId, int32_t key, uint32_t* type) override;
  uint32_t NewPage(uint32_t docId, int32_t width, int32_t height) override;
  uint32_t DeletePage(uint32_t docId, uint32_t pageId) override;
  uint32_t SetPageSize(uint32_t docId, uint32_t pageId, int32_t width, int32_t height) override;
  uint32_t SetPagePixelSize(uint32_t docId, uint32_t pageId, int32_t width, int32_t height) override;
  uint32_t GetPagePixelSize(uint32_t docId, uint32_t pageId, int32_t* width, int32_t* height) override;
  uint32_t SetPagePPI(uint32_t docId, uint32_t pageId, int32_t ppiX, int32_t ppiY) override;
  uint32_t GetPagePPI(uint32_t docId, uint32_t pageId, int32_t* ppiX, int32_t* ppiY) override;
  uint32_t SetPageProperty(uint32_t docId, uint32_t pageId, int32_t key, const uint8_t* data,
                           uint32_t length) override;
  const uint8_t* GetPageProperty(uint32_t docId, uint32_t pageId, int32_t key, uint32_t* type) override;
  uint32_t DuplicatePage(uint32_t docId, uint32_t pageId, uint32_t* newPageId) override;
  // Current page, zoom and redraw (ds_format_view.cc).
  void UpdateAnnoDynamicBackground(bool status) override;
  void UpdateRecordStatus(bool status) override;
  uint32_t SetCurrentPage(uint32_t docId, uint32_t pageId) override;
  uint32_t SetCurrentPageInMultiPage(uint32_t docId, uint32_t pageId) override;
  void GetCurrentPage(uint32_t* docId, uint32_t* pageId) override;
  void PageKeyReady(uint32_t docId, uint32_t pageId) override;
  uint8_t* GetSurfaceBmpData(int32_t* width, int32_t* height) override;
  uint32_t Reserved53() override { return 0; }
  uint32_t Reserved54() override { return 0; }
  uint8_t* LockSurfaceBuffer(int32_t* width, int32_t* height, uint32_t flags) override;
  void UnlockSurfaceBuffer(uint32_t flags) override;
  void SetOutputFormat(int32_t format) override;
  uint64_t GetPageFrameSize() override;
  void Reserved117() override {}
  // Annotation creation, selection outline and editing (ds_format_edit.cc).
  uint32_t CreateAnnotStart(uint32_t docId, uint32_t pageId, int32_t type, int32_t subType, DsPoint point) override;
  uint32_t CreateAnnotUpdateData(const void* record) override;
  uint32_t CreateAnnotDone(bool bCancel) override;
  uint32_t SelectStart(uint32_t docId, uint32_t pageId, DsPoint point) override;
  uint32_t SelectUpdate(DsPoint point) override;
  uint32_t SelectDone() override;
  uint32_t EditAnnotStart(uint32_t docId, uint32_t pageId, const uint32_t* ids, int32_t count, uint32_t grabbedId,
                          uint32_t editType, DsPoint point) override;
  uint32_t EditAnnotUpdate(DsPoint point) override;
  uint32_t EditAnnotDone(bool bCancel) override;
  // Laser pointer, texts, pens (ds_format_annots.cc).
  uint32_t LaserPointerCreate(DsSize size, bool bLocal, uint16_t localIndex, int32_t picFormat, const uint8_t* pData,
                              int32_t dataLen, int32_t width, int32_t height, DsPoint anchor) override;
  uint32_t LaserPointerMove(DsPoint point) override;
  uint32_t LaserPointerStop() override;
  uint32_t AnnotTextCreate(uint32_t docId, uint32_t pageId, const AnnotTextInfo* info, uint32_t* annotId) override;
  uint32_t AnnotTextUpdate(uint32_t docId, uint32_t pageId, uint32_t annotId, const AnnotTextInfo* info,
                           bool bDelayDraw) override;
  uint32_t AnnotTextGetInfo(uint32_t docId, uint32_t pageId, uint32_t annotId, AnnotTextInfo* info) override;
  uint32_t SetPen(int32_t penType, uint64_t styleColor, uint64_t widthLevel, DsPenInfo* old) override;
  uint32_t SetBrush(uint64_t styleColor, DsBrushInfo* old) override;
  uint32_t GetAnnotInfo(uint32_t docId, uint32_t pageId, uint32_t annotId, DsAnnotInfo* info) override;
  // Hit tests, selection and deletion (ds_format_hit.cc).
  uint32_t HitTest(uint32_t docId, uint32_t pageId, DsPoint point, int32_t hitMode, uint32_t userNo, int32_t* hitCode,
                   uint16_t* annotType) override;
  uint32_t HitTestRect(uint32_t docId, uint32_t pageId, const DsRect* rect, int32_t hitMode, uint32_t userId,
                       const uint32_t** ids, uint32_t* count) override;
  uint32_t HitTestRectByUserNo(uint32_t docId, uint32_t pageId, const DsRect* rect, int32_t hitMode, uint64_t userNo,
                               const uint32_t** ids, uint32_t* count) override;
  uint32_t HitTestLine(uint32_t docId, uint32_t pageId, DsPoint start, DsPoint end, int32_t hitMode, uint64_t userNo,
                       const uint32_t** ids, uint32_t* count) override;
  uint32_t SelectAnnot(uint32_t docId, uint32_t pageId, uint32_t annotId) override;
  uint32_t SelectAnnots(uint32_t docId, uint32_t pageId, const uint32_t* ids, int32_t count, int32_t selectType,
                        uint32_t userNo, bool bDelayDraw) override;
  uint32_t UnSelectAnnot(uint32_t docId, uint32_t pageId, uint32_t annotId) override;
  uint32_t UnSelectAnnots(uint32_t docId, uint32_t pageId, const uint32_t* ids, int32_t count,
                          bool bDelayDraw) override;
  uint32_t DeleteAnnot(uint32_t docId, uint32_t pageId, uint32_t annotId) override;
  uint32_t DeleteAnnots(uint32_t docId, uint32_t pageId, const uint32_t* ids, int32_t count) override;
  uint32_t DeleteAllAnnots(uint32_t docId, uint32_t pageId) override;
  // Owner-name labels and user numbers (ds_format_labels.cc).
  uint32_t SetAnnoNameDisplayCtrl(bool bDisplay) override;
  uint32_t IsExistAnnoDets(bool* isExist) override;
  void UpdateAnnoOwnerWnd(void* ownerWnd) override;
  uint32_t SetMyUserNo(uint64_t userNo) override;
  uint32_t SetRenderAspectRatioType(uint32_t type) override;
  void SetSharerUserNo(uint64_t userNo) override;
  uint32_t AddAnnotNameDisplay(AnnotNameInfo* info) override;
  bool GetAnnoNameDisplayCtrl() override;

  // Pieces written for and taken from the other members (ds_format_exchange.cc).
  uint32_t SerializeDocHeader(uint32_t docId, CMufArchive* archive) override;
  uint32_t SerializePageHeader(uint32_t docId, uint32_t pageId, CMufArchive* archive) override;
  uint32_t SerializePageAnnot(uint32_t docId, uint32_t pageId, uint32_t annotId, CMufArchive* archive,
                              bool bHeader, uint32_t flags) override;
  uint32_t SerializePageDe(uint32_t docId, uint32_t pageId, uint32_t deId, CMufArchive* archive,
                           uint32_t flags) override;
  uint32_t SerializeDocDe(uint32_t docId, uint32_t deId, CMufArchive* archive) override;
  uint32_t OnRecvDocHeaderData(CMufArchive* archive, uint32_t docId) override;
  uint32_t OnRecvPageHeaderData(CMufArchive* archive, uint32_t docId, uint32_t pageId) override;
  uint32_t OnRecvPageAnnotData(CMufArchive* archive, uint32_t docId, uint32_t pageId, uint32_t annotId,
                               uint32_t flags, bool bReloadAnnot) override;
  uint32_t OnRecvPageDeData(CMufArchive* archive, uint32_t docId, uint32_t pageId, uint32_t deId) override;
  uint32_t OnRecvDocDeData(CMufArchive* archive, uint32_t docId, uint32_t deId) override;
  void RefreshDocId(uint32_t newDocId) override;
  // Page bodies, surfaces, zoom and colours (ds_format_surface.cc).
  uint32_t NewPageDe(uint32_t docId, uint32_t pageId, const void* data, uint32_t length, int32_t format,
                     int32_t picW, int32_t picH, const DsRect* position, bool isNotPage) override;
  uint32_t SetPageDe(uint32_t docId, uint32_t pageId, uint32_t deId, const void* data, uint32_t length,
                     int32_t format, int32_t picW, int32_t picH, const DsRect* position, bool bRecord) override;
  uint32_t SetDispSize(DsSize size, bool bRedraw, bool bRecreatSurface) override;
  uint32_t CreateRecordSurface(DsSize size) override;
  uint32_t ReleaseRecordSurface() override;
  uint32_t SetDispOrg(uint32_t docId, uint32_t pageId, DsPoint origin, bool bNotify, bool bForceRedraw) override;
  uint32_t SetZoom(uint32_t docId, uint16_t zoomType, uint32_t factor, bool bNotify, bool bRedraw) override;
  uint32_t SetZoomReal(uint32_t docId, uint16_t zoomType, uint32_t factor, bool bNotify, bool bRedraw) override;
  uint32_t SetZoomPage(uint32_t docId, uint32_t pageId, uint16_t zoomType, float percent, float x,
                       float y) override;
  void RemoveLaserPointerByUser(uint32_t creatorUserId) override;
  void SetBgColor(uint32_t colour) override;
  void SetPageBgColor(uint32_t docId, uint32_t pageId, uint32_t colour, bool bSync, bool remote) override;
  void SetDisplayOption(int32_t value) override;
  void SetNewDocPageSize(uint32_t docId, int32_t width, int32_t height, bool bSync) override;
  uint32_t OnSaveAsPic(const char* path) override;
  uint32_t SaveAsPic(uint32_t docId, uint32_t pageId, const char* path) override;
  uint32_t IsAlwaysFullDisp(uint32_t docId) override;
  void FlushCurrentPage() override;
  void RefreshSurface() override;
  // Queries and caller parameters (ds_format_query.cc).
  uint32_t IsDocExist(uint32_t docId) override;
  uint32_t IsPageExist(uint32_t docId, uint32_t pageId) override;
  uint32_t GetDocCount() override;
  uint32_t GetDocIdByIndex(int32_t index) override;
  uint32_t GetDocIndex(uint32_t docId) override;
  uint32_t GetPageCount(uint32_t docId) override;
  uint32_t GetPageNo(uint32_t docId, uint32_t pageId) override;
  uint32_t GetPageIdByNo(uint32_t docId, int32_t pageNo) override;
  uint32_t GetPageInfo(uint32_t docId, uint32_t pageId, WujDsPageInfo* info) override;
  uint32_t GetDocInfo(uint32_t docId, WujDsDocInfo* info) override;
  uint32_t GetCurrentPageInfo(WujDsWbPageInfo* info) override;
  uint32_t SetDocParam(uint32_t docId, int32_t key, void* value) override;
  uint32_t GetDocParam(uint32_t docId, int32_t key, void** value) override;
  uint32_t SetPageParam(uint32_t docId, uint32_t pageId, int32_t key, void* value) override;
  uint32_t GetPageParam(uint32_t docId, uint32_t pageId, int32_t key, void** value) override;
  uint32_t SetDeAttribute(uint32_t docId, uint32_t pageId, uint32_t deId, int32_t key, void* value) override;
  uint32_t GetDocOwner(uint32_t docId, uint32_t* owner) override;


  // Internal operations (m_csFormat held by the caller where noted).
  void AddDoc(CDsDoc* doc);
  CDsDoc* FindDoc(uint32_t docId);                                   // held
  CDsPage* GetPageById(uint32_t docId, uint32_t pageId, uint32_t* code);  // held
  CDsDe* GetDeById(uint32_t docId, uint32_t pageId, uint32_t deId, uint32_t* code);  // held
  void DiscardWorkingSet();                                          // held
  void DropSelectLineOf(CDsDoc* doc, CDsPage* page);                 // held
  uint32_t ManageAnnotsOnCurrentPage(uint32_t docId, uint32_t pageId, int32_t mode);  // held
  float GetPageZoomPercent(CDsDoc* doc, CDsPage* page, int32_t width, int32_t height);
  void SetZoomForCurPage();
  void SetRecordSurfaceZoomForCurPage();
  void SetRecordSurfaceZoomForWhiteBoard() { SetRecordSurfaceZoomForCurPage(); }
  void UpdateSurface(CDsDoc* doc, CDsPage* page, CDsDe* element, bool full, bool notify);
  void RedrawCurrentPage();
  // The next redraw draws the current page in full rather than from its
  // kept picture (ds_page_picture.h). Every change to what a page shows
  // that keeps its elements and their order (an annotation edited in place,
  // selected, hidden; a page's zoom type) calls it; any thread.
  void InvalidatePagePicture() { m_pagePicture.Invalidate(); }
  void AnnoNameInvisibleCheck();
  uint32_t DefaultColor() const { return m_defaultColor; }
  float GetPenPixelByLevel(int32_t width, int32_t height, int32_t level);
  int32_t GetPenWidth(uint32_t docId, uint32_t pageId, int32_t level);
  // Editing helpers (held).
  CDsAnnotation* GetAnnotById(CDsPage* page, uint32_t annotId);
  bool OnDisplayedPage() const { return m_pCurDoc == m_workingSet.pDoc && m_pCurPage == m_workingSet.pPage; }
  void RedrawLaserPointers();
  void RestoreUnderLaserPointers();
  void SurfaceNotice(CDsDoc* doc, CDsPage* page);
  // One annotation report, copied under m_csFormat and made after it is
  // released.
  struct AnnotReport {
    IDsFormatCB* callback = nullptr;
    uint64_t sharer = 0;
    uint32_t id = 0;
  };
  AnnotReport TakeAnnotReport(uint32_t id) const;
  // Takes an annotation that is about to leave its page out of the working
  // set, so no gesture keeps a pointer to it.
  void ForgetWorkingAnnot(CDsAnnotation* annot);
  // Removes an annotation's owner-name label from its page.
  void RemoveAnnotLabel(CDsPage* page, CDsAnnotation* annot, const char* caller);
  CDsAnnotation* OwnLaserPointer();
  // Labels.
  void invisblePreAnnoNameByUserNo(uint64_t userNo);
  // Hit tests (held): the cache is reset by the caller and appended to here.
  bool AppendHit(uint32_t id);
  bool AnnoHittestRect(CDsAnnotation* annot, const DsRect* rect, int32_t hitMode, uint32_t userId);
  bool AnnoHittestRectByUserNo(CDsAnnotation* annot, const DsRect* rect, int32_t hitMode, uint64_t userNo);
  bool AnnoHittestLine(CDsAnnotation* annot, DsPoint start, DsPoint end, int32_t hitMode, uint64_t userNo);
  void RotateSelected(CDsPage* page, CDsAnnotation* annot, uint32_t docId, uint32_t pageId);

  struct WorkingSet {
    CDsDoc* pDoc;
    CDsPage* pPage;
    uint32_t editType;
    CDsAnnotations* workingAnnots;
    CDsAnnotation* pWorkingAnnot;
    DsPoint startPt;
    DsPoint curPt;
    uint32_t editParam;
    bool bOwnCopies;
    bool bDoubleBuffer;
  };

  MC_Array<CDsDoc*>* m_pDocs = nullptr;
  IDsFormatCB* m_pFormatCB;
  uint32_t m_myUserId;
  uint64_t m_myUserNo = 0;
  uint64_t m_sharerUserNo = 0;
  CDsDoc* m_pCurDoc = nullptr;
  CDsPage* m_pCurPage = nullptr;
  int32_t m_surfaceId = 0;
  int32_t m_recordSurfaceId = 0;
  int32_t m_recordSurfaceWidth = 0;
  int32_t m_recordSurfaceHeight = 0;
  int32_t m_surfaceWidth = 0;
  int32_t m_surfaceHeight = 0;
  int32_t m_outputFormat = 0;
  int32_t m_displayOption = 0;
  uint32_t m_bgColor = 0;
  uint32_t* m_cacheHitDes = nullptr;
  int32_t m_cacheHitCapacity = 0;
  int32_t m_cacheHitCount = 0;
  CDsDrawingPen* m_defaultPen = nullptr;
  CDsDrawingPen* m_defaultHighlightPen = nullptr;
  CDsDrawingBrush* m_defaultBrush = nullptr;
  CDsDrawingPen* m_pSelectPen = nullptr;
  CDsAnnotation* m_pSelectLine = nullptr;
  std::vector<CDsAnnotation*> m_pLaserPointers;
  MC_Critical_Section m_csFormat;
  MC_Critical_Section m_csRecordSurface;
  CDrawTimer* m_hDrawTimer = nullptr;
  // Set by operations on any thread, read and cleared by the tick.
  std::atomic<bool> m_bDelayDraw{false};
  bool m_bIsSharer;
  bool m_bWbFormat;
  std::atomic<bool> m_bRedrawPending{false};
  WorkingSet m_workingSet;
  // The current page's picture on the display surface, kept between redraws.
  DsPagePicture m_pagePicture;
  bool m_bDisplayAnnoName = false;
  int32_t m_curPageInfo[4] = {};
  uint32_t m_curDocId = 0;
  uint32_t m_curPageId = 0;

 private:
  // What the redraw timer asks of the model (a separate object: the timer's
  // "redraw" draws at once, the model's RedrawCurrentPage only asks for it).
  class TimerTarget : public IDsDrawTimerTarget {
   public:
    explicit TimerTarget(CDsFormat* format) : m_format(format) {}
    void AnnoNameInvisibleCheck() override { m_format->AnnoNameInvisibleCheck(); }
    bool TakeDelayDraw() override { return m_format->m_bDelayDraw.exchange(false); }
    void RedrawCurrentPage() override;

   private:
    CDsFormat* m_format;
  };

  void DrawWorkingSet(bool zero_offset);
  // Received pieces and surfaces (m_csFormat held).
  void WriteAnnotPiece(CDsAnnotation* annotation, CMufArchive* archive, bool bHeader, uint32_t flags);
  uint32_t RecvLaserPointer(CMufArchive* archive, uint32_t p0, bool bHeader, uint32_t docId, uint32_t pageId,
                            uint32_t laserId);
  uint32_t AdoptReceivedDe(CMufArchive* archive, CDsDoc* doc, CDsPage* page, CDsDets* tables, uint32_t deId);
  void RestoreLaserBackgrounds();
  // Laser pointers shown on a page (or, page null, in a document) about to
  // go keep no pointer to it.
  void UnbindLaserPointers(CDsDoc* doc, CDsPage* page);
  void DrawLasersOfCurrentPage();
  // 1 when the display surface exists or was made, 0 when it was not made.
  int32_t SetNewSurface(DsSize size);
  void NotifySurface(uint32_t docId, uint32_t pageId);
  void MoveOwnLaserPointer();

  uint32_t m_defaultColor;
  TimerTarget m_timerTarget{this};
};

#endif  // DATACONF_DOCFORMAT_DS_FORMAT_H
