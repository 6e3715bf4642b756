// CSsAnnotation: the annotation layer of one screen-share role. It owns one
// document model (IDsFormat) holding one document with one page; the page's
// background is a still picture of the shared screen and the annotations
// of every participant lie over it. The layer
// - keeps the geometry between the picture the user sees (view pixels) and
//   the shared screen, and converts the points of the editing operations;
// - keeps the background, the annotated picture (the model's drawn surface
//   copied top-down) and a spare picture of the same size, under its frame
//   lock, for the role's RENDER task;
// - turns the model's reports of new, edited and deleted annotations into
//   registry edit objects through the role's CSsAnnoCB, and applies the
//   edit objects other participants send.
//
// Threads: the role calls Init, BeginAnno, EndAnno, the editing operations
// and the exchange handlers on the component thread; the RENDER task calls
// LockAnnoFrame / UnlockAnnoFrame and UpdateDispSize; the model calls the
// IDsFormatCB operations on the thread that made it draw (the component
// thread or the engine thread of its redraw timer). Only the picture buffers
// are shared between threads; the frame lock guards them. Ids, factors and
// pens belong to the component thread.
#ifndef DATACONF_SCREENSHARE_SS_ANNOTATION_H
#define DATACONF_SCREENSHARE_SS_ANNOTATION_H

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "dataconf/docformat/ds_format.h"
#include "dataconf/drawsurface/draw_geometry.h"
#include "dataconf/mcs/mc_thread.h"
#include "dataconf/mcs/muf_archive.h"
#include "dataconf/screenshare/ss_frame_data.h"

class MC_Reg_Edit;
struct AnnotTextInfo;
struct DsAnnotInfo;
struct DsBrushInfo;
struct DsPenInfo;

// A pen as the application gives it. Type 1 is the drawing pen (the model
// derives its stroke width from the width level, the page and the display),
// type 2 a second pen kept beside it. Set when width or width level is not 0.
struct SsAnnoPen {
  uint32_t style;
  uint32_t color;
  int32_t width;
  int32_t widthLevel;
};

// A brush: style 0 to 4 and colour.
struct SsAnnoBrush {
  uint32_t style;
  uint32_t color;
};

// The owner-name record the model fills for a received annotation's label
// (288 bytes); this layer marks it as coming from the screen share.
using SsAnnoNameRecord = AnnotNameInfo;
constexpr uint32_t SS_ANNO_NAME_RECORD_SIZE = 288;
constexpr uint32_t SS_ANNO_COMPONENT_SCREEN_SHARE = 2;

// Pen types the layer remembers and re-applies on geometry changes.
constexpr int32_t SS_ANNO_PEN_DRAW = 1;
constexpr int32_t SS_ANNO_PEN_SECOND = 2;
// The annotation type whose creation points are converted (free drawing).
constexpr uint32_t SS_ANNO_TYPE_CONVERTED_UPDATE = 12;

// Layout and default geometry.
constexpr int32_t SS_ANNO_DEFAULT_PAGE_WIDTH = 1680;
constexpr int32_t SS_ANNO_DEFAULT_PAGE_HEIGHT = 1050;
constexpr uint32_t SS_ANNO_DEFAULT_PPI = 96;
// The largest side of an announced screen taken as one.
constexpr int32_t SS_ANNO_MAX_SHARE_SIDE = 32768;
constexpr uint32_t SS_ANNO_MODEL_COLOR = 0xF34B4BFF;
constexpr uint32_t SS_ANNO_REDRAW_MS = 100;
// Page element data format (a bitmap-information record and its pixels) and
// the page parameter that names the background element.
constexpr int32_t SS_ANNO_DE_FORMAT_BITMAP = 7;
constexpr int32_t SS_ANNO_PAGE_PARAM_BG_DE = 9;
constexpr uint32_t SS_ANNO_BMP_INFO_SIZE = 44;
constexpr uint32_t SS_ANNO_BMP_FILE_HEADER = 54;
// Picture formats of an incoming slot.
constexpr uint32_t SS_ANNO_FORMAT_RGB = 0;
constexpr uint32_t SS_ANNO_FORMAT_RGB32 = 1;
constexpr uint32_t SS_ANNO_FORMAT_I420 = 4;
// The edit-update range end that means "to the end".
constexpr uint32_t SS_ANNO_EDIT_END_ALL = 0xFFFFFFFFu;

// What the layer asks of its role. The role answers through its dispatcher
// (edit objects) or the component callback (owner names).
class CSsAnnoCB {
 public:
  virtual ~CSsAnnoCB() = default;
  // The annotated picture changed: flag it and wake the drawing loop.
  virtual void OnAnnoSurfaceUpdate() = 0;
  // The edit object of (page, annotation), created and registered when
  // missing; null without a session.
  virtual MC_Reg_Edit* CreateAnnotEdit(uint64_t sharerUserNo, uint32_t pageId,
                                       uint32_t annotId) = 0;
  virtual uint32_t DeleteAnnotEdit(uint64_t sharerUserNo, uint32_t pageId, uint32_t annotId) = 0;
  virtual void SendEditData(uint64_t sharerUserNo, uint32_t pageId, uint32_t annotId,
                            const uint8_t* data, uint32_t size, uint32_t begin, uint32_t end) = 0;
  virtual uint32_t OnAnnoGetUserName(void* first, void* second) = 0;
  virtual uint32_t OnAnnoAddAnnotNameDisPlay(SsAnnoNameRecord* info) = 0;
};

// The page background as the model receives it: a 44-byte bitmap
// information record (owned) and the background's pixels (borrowed).
struct SsAnnoBmpInfo {
  uint8_t* pInfo;
  uint8_t* pBits;
};

class CSsAnnotation : public IDsFormatCB {
 public:
  // `callback` is the owning role's face; not owned, may be null.
  explicit CSsAnnotation(CSsAnnoCB* callback);
  ~CSsAnnotation() override;
  CSsAnnotation(const CSsAnnotation&) = delete;
  CSsAnnotation& operator=(const CSsAnnotation&) = delete;

  // ---- set-up and the annotation session ----
  // Creates the model, its document and a 1680 x 1050 page. 0, or 1202 when
  // the model cannot be created.
  uint32_t Init(uint32_t userId);
  void SetUserNo(uint64_t sharerUserNo);
  void SetMyUserNo(uint64_t userNo) { myUserNo = userNo; }
  void SetAnnotFollowPPTScreening(uint32_t value) { m_bAnnotFollowPPTScreening = value; }
  // Starts a session over `background` (copied). `ppi` is packed (x low,
  // y high 16 bits); `shareSize` the shared screen's size in pixels.
  // The result of setting the page's PPI, or 1206 without background or
  // model.
  uint32_t BeginAnno(const SsFrameSlot* background, uint32_t ppi, DsSize shareSize,
                     const DsSize* renderSize, uint32_t bSharer, void* hAnnoWnd, uint32_t wndId,
                     bool isNotPage, uint32_t captureId, uint32_t index, void* reserved1,
                     void* reserved2, void* reserved3);
  // Ends the session: the sharer (`bShare` 1) deletes all annotations, a
  // viewer withdraws its laser pointer; page and document go. 0 or 1206.
  uint32_t EndAnno(uint32_t bShare);
  void SetScaleFactor(double fx, double fy);
  uint32_t UpdateDispSize(const DsSize* size);
  void UpdateDocId(uint32_t docId);
  uint32_t GetAnnoSize(const SsFrameSlot* background, DsSize shareSize, uint32_t ppi,
                       const DsSize* renderSize, DsSize* pageSize, DsSize* dispSize,
                       DsSize* viewSize);
  static uint32_t GetLocalPPI(uint32_t* x, uint32_t* y);
  static void GetRemotePPI(uint32_t ppi, uint32_t* x, uint32_t* y);
  void HideAnnoWnd();
  void UpdateAnnoWndPos(DsSize sizeWnd, int32_t offsetX, int32_t offsetY);

  // ---- picture buffers ----
  void InitFrameBuffer(const SsFrameSlot* picture);
  uint32_t ReallocFrameBuffer(uint32_t size);
  void BackgroundTrans(const SsFrameSlot* picture);
  void UpdateOrNewPage(DsSize viewSize, bool isNotPage);
  uint32_t UpdatePageDe(const uint8_t* info, const uint8_t* pixels, uint8_t recordOnly,
                        uint8_t noRefresh);
  // A new picture under the annotations (a new resolution of a 4:2:0 frame
  // resizes the buffers first). 0, 1202, 1215 or the model's result.
  uint32_t UpdateBackground(const SsFrameSlot* picture, uint8_t recordOnly, uint8_t noRefresh);
  // Copies the model's surface image (a BMP file image, rows bottom-up from
  // byte 54, as its header describes) into the annotated picture, top-down;
  // rows beyond the picture's height are dropped from the top.
  void TransDataToFrameBuffer(const uint8_t* image, uint32_t width, uint32_t height);
  // The annotated picture with the frame lock held until UnlockAnnoFrame.
  // The model copies its surface in while holding its own locks and then
  // the frame lock, so nothing may call the model in between.
  SsFrameSlot* LockAnnoFrame();
  void UnlockAnnoFrame();
  SsFrameSlot* GetAnnoBmpBuffer();
  CSsAnnotation* OnSaveAnnoHook() { return this; }
  uint32_t OnSaveAsPic(const char* path);

  // ---- editing (points in view pixels unless stated) ----
  uint32_t SetPen(int32_t type, const SsAnnoPen* pen, DsPenInfo* previous);
  uint32_t SetBrush(const SsAnnoBrush* brush, DsBrushInfo* previous);
  uint32_t RegCustomerAnnot(const DsCustomTypeInput* records, uint32_t count);
  uint32_t InitResources(const DsResourceInput* records, uint32_t count);
  void SetBgColor(uint32_t colour);
  uint32_t CreateAnnotStart(uint32_t type, uint32_t subType, DsPoint point);
  // `record` begins with a point, converted in place while free drawing.
  uint32_t CreateAnnotUpdateData(void* record);
  // The new annotation's id (0: none).
  uint32_t CreateAnnotDone(uint32_t cancel);
  uint32_t AnnotTextCreate(const AnnotTextInfo* info, uint32_t* annotId);
  uint32_t AnnotTextUpdate(uint32_t annotId, const AnnotTextInfo* info, bool delayDraw);
  uint32_t AnnotTextGetInfo(uint32_t annotId, AnnotTextInfo* info);
  uint32_t EditAnnotStart(const uint32_t* ids, int32_t count, uint32_t grabbedId, uint32_t editType,
                          DsPoint point);
  uint32_t EditAnnotUpdate(DsPoint point);
  uint32_t EditAnnotDone(uint32_t cancel);
  // Laser points are in shared-screen coordinates already.
  uint32_t LaserPointerCreate(DsSize size, bool bLocal, uint16_t localIndex, int32_t picFormat,
                              const uint8_t* pData, int32_t dataLen, int32_t width, int32_t height,
                              DsPoint anchor);
  uint32_t LaserPointerMove(DsPoint point);
  uint32_t LaserPointerStop();
  uint32_t HitTest(DsPoint point, int32_t hitMode, uint32_t userNo, int32_t* hitCode,
                   uint16_t* annotType);
  // The rectangle tests convert `rect` in place.
  uint32_t HitTestRect(DsRect* rect, int32_t hitMode, uint32_t userId, const uint32_t** ids,
                       uint32_t* count);
  uint32_t HitTestRectByUserNo(DsRect* rect, int32_t hitMode, uint64_t userNo, const uint32_t** ids,
                               uint32_t* count);
  uint32_t HitTestLine(DsPoint start, DsPoint end, int32_t hitMode, uint64_t userNo,
                       const uint32_t** ids, uint32_t* count);
  uint32_t SelectStart(DsPoint point);
  uint32_t SelectUpdate(DsPoint point);
  uint32_t SelectDone();
  uint32_t SelectAnnot(uint32_t annotId);
  uint32_t SelectAnnots(const uint32_t* ids, int32_t count, int32_t selectType, uint32_t userNo,
                        bool delayDraw);
  uint32_t UnSelectAnnot(uint32_t annotId);
  uint32_t UnSelectAnnots(const uint32_t* ids, int32_t count, bool delayDraw);
  uint32_t DeleteAnnot(uint32_t annotId);
  uint32_t DeleteAnnots(const uint32_t* ids, int32_t count);
  uint32_t DeleteAllAnnots();
  uint32_t GetAnnotInfo(uint32_t annotId, DsAnnotInfo* info);
  uint32_t SetAnnoNameDisplayCtrl(bool display);
  uint32_t IsExistAnnoDets(bool* exists);
  uint32_t AddAnnotNameDisplay(SsAnnoNameRecord* info);
  void UpdateAnnoOwnerWnd(void* ownerWnd);

  // ---- exchange ----
  uint32_t HandleLocalAnnoAdd(uint64_t sharerUserNo, uint32_t docId, uint32_t pageId,
                              const uint32_t* ids, uint32_t count);
  uint32_t HandleLocalAnnoUpdate(uint64_t sharerUserNo, uint32_t docId, uint32_t pageId,
                                 const uint32_t* ids, uint32_t count, uint32_t header);
  uint32_t HandleLocalAnnoDelete(uint64_t sharerUserNo, uint32_t docId, uint32_t pageId,
                                 const uint32_t* ids, uint32_t count);
  // Our edit object was registered: send its data. `archive` is unused
  // (the layer serialises into its own). An annotation made while its edit
  // object could not be had yet (the sharer's key still on its way) goes
  // out as it stood when last changed, even when the layer has ended since.
  uint32_t HandleRemoteAnnoAdd(uint64_t sharerUserNo, MC_Reg_Edit* edit, uint32_t annotId,
                               const void* archive, uint32_t bLaser);
  // Received edit data (untrusted name and bytes): drawn on the local page.
  uint32_t HandleRemoteAnnoUpdate(const char* editName, const uint8_t* data, uint32_t length,
                                  uint32_t bReloadAnnot);
  uint32_t HandleRemoteAnnoDelete(uint32_t annotId, uint32_t bLaser);

  // ---- IDsFormatCB ----
  void OnDocDelete(uint32_t) override {}
  void OnPageDelete(uint32_t, uint32_t) override {}
  void OnSurfaceDataNotify(uint32_t docId, uint32_t pageId, const uint8_t* data, int32_t width,
                           int32_t height, uint32_t flags) override;
  void Reserved5() override {}
  void OnCurrentPageChange(uint32_t, uint32_t) override {}
  void OnNewAnnot(uint64_t sharerUserNo, uint32_t docId, uint32_t pageId, const uint32_t* annotIds,
                  uint32_t count) override;
  void OnAnnotsEdit(uint64_t sharerUserNo, uint32_t docId, uint32_t pageId,
                    const uint32_t* annotIds, uint32_t count, uint32_t flag) override;
  void OnAnnotsDelete(uint64_t sharerUserNo, uint32_t docId, uint32_t pageId,
                      const uint32_t* annotIds, uint32_t count) override;
  void OnViewChange(uint32_t, uint16_t, float) override {}
  void OnPageOrgChange(uint32_t, uint32_t, DsPoint) override {}
  void OnPageRotate(uint32_t, uint32_t, uint8_t) override {}
  void OnPageBgColor(uint32_t, uint32_t, uint32_t) override {}
  void OnDocPageSize(uint32_t, int32_t, int32_t, uint32_t) override {}
  // A laser pointer of any participant is kept.
  bool IsAnnoUserValid(uint64_t) override { return true; }
  void OnPageHeaderUpdate(uint32_t, uint32_t, uint32_t) override {}
  void OnAnnoGetUserName(void* first, void* second) override;
  void OnAnnoAddAnnotNameDisPlay(AnnotNameInfo* info) override;

  // ---- views ----
  IDsFormat* GetFormat() const { return m_pFormat; }
  uint32_t GetDocId() const { return m_dwDocID.load(); }
  uint32_t GetPageId() const { return m_dwPageID.load(); }
  uint32_t GetPageDeId() const { return m_dwPageDeID; }
  uint32_t GetNeedRefreshDocId() const { return m_needRefreshDocId.load(); }
  double GetFactorX() const { return m_dFactorX; }
  double GetFactorY() const { return m_dFactorY; }
  float GetFactorDisplay() const { return m_fFactorDisplay; }
  uint32_t GetAnnoType() const { return annoType; }
  const SsAnnoPen& GetPen(int32_t type) const {
    return type == SS_ANNO_PEN_SECOND ? m_pen2 : m_pen1;
  }
  const SsFrameSlot& GetBgBuffer() const { return m_stBgBuffer; }
  const SsFrameSlot& GetRecordBuffer() const { return m_stAnnoRecordBuffer; }
  const SsAnnoBmpInfo& GetDsBmpInfo() const { return m_stDsBmpInfo; }
  // View pixels to shared-screen coordinates (truncated, saturated, NaN 0).
  DsPoint ToShared(DsPoint point) const;
  void ToSharedInPlace(DsRect* rect) const;

 protected:
  // The model the layer creates at Init; tests put a watching model here.
  virtual IDsFormat* CreateFormat(uint32_t userId);

 private:
  void ReapplyPens();
  void UpdateFactorDisplay(DsSize size);
  void ModelSetMyUserNo(uint64_t userNo);
  void ModelSetSharerUserNo(uint64_t userNo);
  void FreeFrameBuffers();
  uint32_t DeleteAnnotOf(uint32_t docId, uint32_t pageId, uint32_t annotId);
  // The send archive, emptied (or a fresh one in `spare` while it is busy),
  // and its release.
  CMufArchive* TakeSendArchive(CMufArchive* spare);
  void GiveSendArchive(CMufArchive* archive);
  // Own annotations whose edit object is not confirmed yet: their page and
  // serialised piece, refreshed by every change and taken when the object
  // is confirmed (or dropped when they are deleted).
  struct SsUnsentAnnot {
    uint32_t pageId = 0;
    std::vector<uint8_t> piece;
  };
  void KeepUnsent(uint32_t pageId, uint32_t annotId, bool onlyIfKept);
  bool TakeUnsent(uint32_t annotId, SsUnsentAnnot* out);
  void DropUnsent(uint32_t annotId);

  IDsFormat* m_pFormat = nullptr;
  // Written on the component's thread (start, end) and the session's
  // (UpdateDocId); read on both, the session's received annotations
  // included.
  std::atomic<uint32_t> m_dwDocID{0};
  std::atomic<uint32_t> m_dwPageID{0};
  uint32_t m_dwPageDeID = 0;
  uint64_t myUserNo = 0;
  SsFrameSlot m_stBgBuffer{};
  SsFrameSlot m_stAnnoBmpBuffer{};
  SsFrameSlot m_stAnnoRecordBuffer{};
  CSsAnnoCB* m_pAnnoCB = nullptr;
  SsAnnoBmpInfo m_stDsBmpInfo{};
  uint32_t m_bAnnotFollowPPTScreening = 0;
  MC_Critical_Section m_csFrame;
  MC_Critical_Section m_csSpare1;
  MC_Critical_Section m_csSpare2;
  double m_dFactorX = 1.0;
  double m_dFactorY = 1.0;
  uint32_t annoType = 0;
  uint32_t bSharer = 0;
  uint64_t sharerUserNo = 0;
  SsAnnoPen m_pen1{};
  SsAnnoPen m_pen2{};
  float m_fFactorDisplay = 1.0f;
  // Read by the model's timer thread when it copies the surface.
  std::atomic<void*> hAnnoWnd{nullptr};
  uint32_t index = 0;
  uint32_t m_bAnnotWndInvisible = 0;
  void* m_pReserved = nullptr;
  std::atomic<uint32_t> m_needRefreshDocId{0};
  // The edit data being sent, kept between sends so a stroke's every
  // change costs no allocation once its size was reached (component
  // thread only; a nested send takes an archive of its own).
  CMufArchive m_sendArchive{nullptr, 0, MUF_ARCHIVE_GROW_STEP};
  bool m_sendArchiveBusy = false;
  // The component's thread keeps them, the session's takes them.
  std::mutex m_unsentLock;
  std::map<uint32_t, SsUnsentAnnot> m_unsent;
};

#endif  // DATACONF_SCREENSHARE_SS_ANNOTATION_H
