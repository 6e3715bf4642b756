// What the document-share component needs of the document model beyond
// what its session needs (ds_session_model.h): documents and pages, their
// properties and queries, the shown page, the surfaces, the view, the
// received pieces and the annotation operations the component passes on.
//
// CDsComponentLink forwards to an IDsFormat, converting the component's
// records to the model's; without a model it answers an error (or nothing,
// null, 0 documents). Tests hand the component a recording implementation
// instead.
//
// Results are the model's codes; "exists" queries answer 0 when the
// document or page exists. Records whose layout the model owns (texts,
// annotation information, hit lists, resource and custom-type lists) pass
// as untyped pointers. Called on "MAIN".
#ifndef DATACONF_DOCSHARE_DS_COMPONENT_MODEL_H
#define DATACONF_DOCSHARE_DS_COMPONENT_MODEL_H

#include <cstdint>

#include "dataconf/component_records.h"
#include "dataconf/docshare/ds_session_model.h"

// Describes the calls the component makes on the document model, and the link that carries them to
// an IDsFormat. The component can work against the abstract class alone; CDsComponentLink serves
// it by two routes, sending the part inherited from the session through m_session and the rest
// straight to m_format. Both routes start from one pointer, so they must stay on the same model.
// Creating, outlining and editing each run as a start, updates and a done, and the link does not
// track which step was reached. The forward declaration suffices because this header just stores
// and passes the pointer.
class IDsFormat;

// Extends the session's interface, so one object can serve the component as well as code that asks
// for an IDsSessionModel. Every method added here is pure virtual: a new one needs a body in
// CDsComponentLink too, or the link becomes abstract and can no longer be created.
class IDsComponentModel : public IDsSessionModel {
 public:
  // ---- set-up ----
  virtual void InitResources(const void* items, int32_t count) = 0;
  // `types` is read as an array of `count` DsCustomTypeInput records. The void pointer keeps that
  // from the compiler, so an array of another record type would be accepted without a warning.
  virtual uint32_t RegCustomerAnnot(const void* types, int32_t count) = 0;
  // The link looks at neither `value` nor `length`, so the two have to agree before the call.
  virtual void SetOption(int32_t option, const void* value, uint32_t length) = 0;
  virtual void UpdateRecordStatus(bool status) = 0;
  // Takes the full 64-bit number, as the user filters of HitTestRect and HitTestLine do.
  virtual uint32_t SetMyUserNo(uint64_t user_no) = 0;

  // ---- documents and pages ----
  virtual uint32_t NewDoc(uint32_t order, bool whiteboard, bool screen_share) = 0;
  virtual uint32_t DeleteDoc(uint32_t doc_id) = 0;
  virtual void SetDocProperty(uint32_t doc_id, int32_t key, const uint8_t* data, uint32_t length) = 0;
  virtual uint32_t NewPage(uint32_t doc_id, int32_t width, int32_t height) = 0;
  virtual uint32_t DeletePage(uint32_t doc_id, uint32_t page_id) = 0;
  // `data` is passed by pointer and not copied by the link, so the bytes must stay readable until
  // the call returns.
  virtual uint32_t SetPageProperty(uint32_t doc_id, uint32_t page_id, int32_t key, const uint8_t* data,
                                   uint32_t length) = 0;
  // The property's bytes (the model's) and their number, or null.
  virtual const uint8_t* GetPageProperty(uint32_t doc_id, uint32_t page_id, int32_t key, uint32_t* size) = 0;
  // Reads the other way round from its name: `if (IsDocExist(id))` runs its body when the document
  // is missing. Compare with 0 explicitly, here and for IsPageExist.
  virtual uint32_t IsDocExist(uint32_t doc_id) = 0;
  virtual uint32_t IsPageExist(uint32_t doc_id, uint32_t page_id) = 0;
  // Signed, because the link answers -1 without a model. Test for a negative result before using
  // it as an index; GetPageNo needs the same test.
  virtual int32_t GetDocIndex(uint32_t doc_id) = 0;
  virtual int32_t GetPageNo(uint32_t doc_id, uint32_t page_id) = 0;
  // Without a model the link does not touch `info`, so read the record only after checking the
  // result. The same holds for GetDocInfo and GetCurrentPageInfo.
  virtual uint32_t GetPageInfo(uint32_t doc_id, uint32_t page_id, WujDsPageInfo* info) = 0;
  virtual uint32_t GetDocInfo(uint32_t doc_id, WujDsDocInfo* info) = 0;
  virtual uint32_t GetCurrentPageInfo(WujDsWbPageInfo* info) = 0;
  // 0 and the creator's user id, or an error (owner 0).
  virtual uint32_t GetDocOwner(uint32_t doc_id, uint32_t* owner) = 0;
  virtual uint32_t IsAlwaysFullDisp(uint32_t doc_id) = 0;
  virtual uint32_t SaveAsPic(uint32_t doc_id, uint32_t page_id, const char* path) = 0;

  // ---- the shown page and the view ----
  virtual uint32_t SetCurrentPage(uint32_t doc_id, uint32_t page_id) = 0;
  // Returns no code, so the two ids are the whole answer. As far as the link is concerned, a
  // caller interested in one of them may pass null for the other.
  virtual void GetCurrentPage(uint32_t* doc_id, uint32_t* page_id) = 0;
  virtual uint32_t SetDispSize(AnnotSize size, bool redraw) = 0;
  // `notify` and `redraw` are neighbours of one type, so a swapped pair compiles silently. SetZoom
  // ends in the same pair and in the same order.
  virtual uint32_t SetDispOrg(uint32_t doc_id, uint32_t page_id, AnnotPoint origin, bool notify, bool redraw) = 0;
  // `zoom_type` is 16 bits wide, and a larger value is cut at the call: 0x10001 would arrive as 1.
  virtual uint32_t SetZoom(uint32_t doc_id, uint16_t zoom_type, uint32_t factor, bool notify, bool redraw) = 0;
  virtual void SetBgColor(uint32_t colour) = 0;
  virtual void SetDisplayOption(int32_t mode) = 0;
  virtual void FlushCurrentPage() = 0;
  // The shown page's frame in pixels (0 x 0 without a shown page).
  virtual AnnotSize GetPageFrameSize() = 0;
  // `twips`: the recording surface's size in twips.
  virtual uint32_t CreateRecordSurface(AnnotSize twips) = 0;
  virtual uint32_t ReleaseRecordSurface() = 0;
  virtual uint8_t* GetSurfaceBmpData(int32_t* width, int32_t* height) = 0;
  // Follow a successful lock with UnlockSurfaceBuffer. Neither call carries a handle and the link
  // does not count locks, so keeping them balanced is up to the caller.
  virtual uint8_t* LockSurfaceBuffer(int32_t* width, int32_t* height) = 0;
  virtual void UnlockSurfaceBuffer() = 0;
  virtual void SetOutputFormat(int32_t format) = 0;

  // ---- received pieces ----
  virtual uint32_t OnRecvDocHeaderData(CMufArchive* archive, uint32_t doc_id) = 0;
  // The link hands the archive over without reading from it, so the model starts at the position
  // the caller left. This holds for the four receiving calls.
  virtual uint32_t OnRecvPageHeaderData(CMufArchive* archive, uint32_t doc_id, uint32_t page_id) = 0;
  virtual uint32_t OnRecvPageAnnotData(CMufArchive* archive, uint32_t doc_id, uint32_t page_id,
                                       uint32_t annot_id) = 0;
  virtual uint32_t OnRecvPageDeData(CMufArchive* archive, uint32_t doc_id, uint32_t page_id, uint32_t de_id) = 0;
  // Stores `value` in numbered slot `key` of an element (annotation).
  virtual uint32_t SetDeParam(uint32_t doc_id, uint32_t page_id, uint32_t de_id, int32_t key, void* value) = 0;

  // ---- annotations, passed on unchanged ----
  virtual uint32_t CreateAnnotStart(uint32_t doc_id, uint32_t page_id, int32_t type, int32_t subtype,
                                    AnnotPoint point) = 0;
  // Middle step of a creation: CreateAnnotStart names the page, the type and the first point, this
  // call brings further data, and CreateAnnotDone ends it. No document or page id is given here,
  // so the call makes sense only after a start.
  virtual uint32_t CreateAnnotUpdateData(const void* update) = 0;
  virtual uint32_t CreateAnnotDone(bool cancel) = 0;
  virtual uint32_t SelectStart(uint32_t doc_id, uint32_t page_id, AnnotPoint point) = 0;
  // Only the point is given; the document and page are those named in SelectStart.
  virtual uint32_t SelectUpdate(AnnotPoint point) = 0;
  virtual uint32_t SelectDone() = 0;
  // `ids` holds `count` annotation ids. The count is signed and the link does not check it, so it
  // has to match the array when it gets here.
  virtual uint32_t EditAnnotStart(uint32_t doc_id, uint32_t page_id, const uint32_t* ids, int32_t count,
                                  uint32_t grabbed, uint32_t edit_type, AnnotPoint point) = 0;
  // The annotations and the edit type are named once, in EditAnnotStart; the updates bring nothing
  // but a new point.
  virtual uint32_t EditAnnotUpdate(AnnotPoint point) = 0;
  virtual uint32_t EditAnnotDone(bool cancel) = 0;
  // `length`, `width` and `height` are neighbours of one type, so arguments in the wrong order
  // compile silently.
  virtual uint32_t LaserPointerCreate(AnnotSize display, bool local, uint16_t local_index, int32_t picture_format,
                                      const uint8_t* picture, int32_t length, int32_t width, int32_t height,
                                      AnnotPoint offset) = 0;
  virtual uint32_t LaserPointerMove(AnnotPoint point) = 0;
  virtual uint32_t LaserPointerStop() = 0;
  virtual void RemoveLaserPointerByUser(uint32_t user_id) = 0;
  // `text` must point to an AnnotTextInfo. Without a model `annot_id` is not written, so check the
  // result before using the id.
  virtual uint32_t AnnotTextCreate(uint32_t doc_id, uint32_t page_id, const void* text, uint32_t* annot_id) = 0;
  virtual uint32_t AnnotTextUpdate(uint32_t doc_id, uint32_t page_id, uint32_t annot_id, const void* text,
                                   bool delay_draw) = 0;
  // The same record type as in AnnotTextCreate, but not const, since here it is the output.
  virtual uint32_t AnnotTextGetInfo(uint32_t doc_id, uint32_t page_id, uint32_t annot_id, void* text) = 0;
  // `second` and `third` work in both directions: the link reads them before it asks the model, so
  // a caller that passes them must set them first. Either may be null.
  virtual uint32_t HitTest(uint32_t doc_id, uint32_t page_id, AnnotPoint point, int32_t mode, uint32_t value,
                           uint32_t* second, uint32_t* third) = 0;
  // `ids` must be the address of a `const uint32_t*`, not an array of ids. Both convert to a void
  // pointer, so the compiler accepts the array too, and the model would then take its first bytes
  // for a pointer variable.
  virtual uint32_t HitTestRect(uint32_t doc_id, uint32_t page_id, const void* rect, int32_t mode, uint64_t user_no,
                               void* ids, void* count) = 0;
  virtual uint32_t HitTestLine(uint32_t doc_id, uint32_t page_id, AnnotPoint start, AnnotPoint end, int32_t mode,
                               uint64_t user_no, void* ids, void* count) = 0;
  // `user_no` has 32 bits here against 64 in the hit tests, so a wider number loses its upper half
  // at the call: 0x100000005 would arrive as 5.
  virtual uint32_t SelectAnnots(uint32_t doc_id, uint32_t page_id, const uint32_t* ids, int32_t count,
                                int32_t select_type, uint32_t user_no, bool delay_draw) = 0;
  virtual uint32_t UnSelectAnnots(uint32_t doc_id, uint32_t page_id, const uint32_t* ids, int32_t count,
                                  bool delay_draw) = 0;
  virtual uint32_t DeleteAnnots(uint32_t doc_id, uint32_t page_id, const uint32_t* ids, int32_t count) = 0;
  virtual uint32_t DeleteAllAnnots(uint32_t doc_id, uint32_t page_id) = 0;
  // The pen goes in by value, so the caller's own record stays as it is. `previous` may be null
  // when the old pen is of no interest; SetBrush works alike.
  virtual uint32_t SetPen(uint32_t pen_type, WujAnnotPen pen, WujAnnotPen* previous) = 0;
  virtual uint32_t SetBrush(WujAnnotBrush brush, WujAnnotBrush* previous) = 0;
  // `info` must point to a DsAnnotInfo. Leaving the type out keeps the model's layout away from
  // this header, at the price of the compiler's check.
  virtual uint32_t GetAnnotInfo(uint32_t doc_id, uint32_t page_id, uint32_t annot_id, void* info) = 0;
  virtual uint32_t SetAnnoNameDisplayCtrl(bool display) = 0;
  // Gives two answers: the result says whether the query could be made, `exists` what it found. A
  // false `exists` alone does not tell a missing model from a negative finding.
  virtual uint32_t IsExistAnnoDets(bool* exists) = 0;
  virtual uint32_t AddAnnotNameDisplay(const void* name_record) = 0;
};

// The link to the real model. The session's part forwards through the
// session's own link.
class CDsComponentLink : public IDsComponentModel {
 public:
  // Null is accepted for `format`; the methods that use m_format directly test for it. `explicit`
  // keeps a bare IDsFormat* from turning into a link unasked.
  explicit CDsComponentLink(IDsFormat* format) : m_format(format), m_session(format) {}
  // Can answer null, and hands over no ownership.
  IDsFormat* format() const { return m_format; }

  // ---- the session's part ----
  uint32_t GetDocCount() override { return m_session.GetDocCount(); }
  // The forwards in this group do not look at m_format. What they answer without a model is
  // decided by CDsFormatLink, so a change to the null answers elsewhere in this class does not
  // reach them.
  uint32_t GetDocIdByIndex(uint32_t index) override { return m_session.GetDocIdByIndex(index); }
  uint32_t GetPageCount(uint32_t doc_id) override { return m_session.GetPageCount(doc_id); }
  uint32_t GetPageIdByNo(uint32_t doc_id, uint32_t no) override { return m_session.GetPageIdByNo(doc_id, no); }
  // `value` is opaque: the link neither reads, copies nor frees what it points to.
  uint32_t SetDocParam(uint32_t doc_id, int32_t key, void* value) override {
    return m_session.SetDocParam(doc_id, key, value);
  }
  // One pointer level more than the setter, because the caller's own pointer variable is the
  // output.
  uint32_t GetDocParam(uint32_t doc_id, int32_t key, void** value) override {
    return m_session.GetDocParam(doc_id, key, value);
  }
  uint32_t SetPageParam(uint32_t doc_id, uint32_t page_id, int32_t key, void* value) override {
    return m_session.SetPageParam(doc_id, page_id, key, value);
  }
  uint32_t GetPageParam(uint32_t doc_id, uint32_t page_id, int32_t key, void** value) override {
    return m_session.GetPageParam(doc_id, page_id, key, value);
  }
  uint32_t SerializeDocHeader(uint32_t doc_id, CMufArchive* ar) override {
    return m_session.SerializeDocHeader(doc_id, ar);
  }
  uint32_t SerializePageHeader(uint32_t doc_id, uint32_t page_id, CMufArchive* ar) override {
    return m_session.SerializePageHeader(doc_id, page_id, ar);
  }
  // The last two arguments are the caller's to choose, unlike in OnRecvPageAnnotData, where the
  // link fixes the model's last two.
  uint32_t SerializePageAnnot(uint32_t doc_id, uint32_t page_id, uint32_t annot_id, CMufArchive* ar, bool whole,
                              uint32_t flags) override {
    return m_session.SerializePageAnnot(doc_id, page_id, annot_id, ar, whole, flags);
  }
  void PageKeyReady(uint32_t doc_id, uint32_t page_id) override { m_session.PageKeyReady(doc_id, page_id); }
  // Removes a single annotation by the session's route, while DeleteAnnots and DeleteAllAnnots go
  // to m_format directly.
  uint32_t DeleteAnnot(uint32_t doc_id, uint32_t page_id, uint32_t annot_id) override {
    return m_session.DeleteAnnot(doc_id, page_id, annot_id);
  }
  // `colour`, `flag` and `redraw` share one type, so their order has to be kept by hand when this
  // forward is changed.
  void SetPageBgColor(uint32_t doc_id, uint32_t page_id, uint32_t colour, uint32_t flag, uint32_t redraw) override {
    m_session.SetPageBgColor(doc_id, page_id, colour, flag, redraw);
  }
  void SetNewDocPageSize(uint32_t doc_id, int32_t width, int32_t height, uint32_t flag) override {
    m_session.SetNewDocPageSize(doc_id, width, height, flag);
  }
  uint32_t SetPagePPI(uint32_t doc_id, uint32_t page_id, int32_t x, int32_t y) override {
    return m_session.SetPagePPI(doc_id, page_id, x, y);
  }

  // ---- the component's part (ds_component_model.cc) ----
  void InitResources(const void* items, int32_t count) override;
  // `override` ties these declarations to the interface: a parameter changed in one class only
  // stops the build instead of leaving an unrelated overload behind.
  uint32_t RegCustomerAnnot(const void* types, int32_t count) override;
  void SetOption(int32_t option, const void* value, uint32_t length) override;
  void UpdateRecordStatus(bool status) override;
  // Defined beside the annotation operations, so without a model it answers
  // DS_FORMAT_NOT_AVAILABLE, where the other set-up call with a result, RegCustomerAnnot, answers
  // DS_ERR_INVALID.
  uint32_t SetMyUserNo(uint64_t user_no) override;
  uint32_t NewDoc(uint32_t order, bool whiteboard, bool screen_share) override;
  uint32_t DeleteDoc(uint32_t doc_id) override;
  void SetDocProperty(uint32_t doc_id, int32_t key, const uint8_t* data, uint32_t length) override;
  uint32_t NewPage(uint32_t doc_id, int32_t width, int32_t height) override;
  uint32_t DeletePage(uint32_t doc_id, uint32_t page_id) override;
  uint32_t SetPageProperty(uint32_t doc_id, uint32_t page_id, int32_t key, const uint8_t* data,
                           uint32_t length) override;
  const uint8_t* GetPageProperty(uint32_t doc_id, uint32_t page_id, int32_t key, uint32_t* size) override;
  uint32_t IsDocExist(uint32_t doc_id) override;
  uint32_t IsPageExist(uint32_t doc_id, uint32_t page_id) override;
  int32_t GetDocIndex(uint32_t doc_id) override;
  int32_t GetPageNo(uint32_t doc_id, uint32_t page_id) override;
  uint32_t GetPageInfo(uint32_t doc_id, uint32_t page_id, WujDsPageInfo* info) override;
  uint32_t GetDocInfo(uint32_t doc_id, WujDsDocInfo* info) override;
  uint32_t GetCurrentPageInfo(WujDsWbPageInfo* info) override;
  uint32_t GetDocOwner(uint32_t doc_id, uint32_t* owner) override;
  uint32_t IsAlwaysFullDisp(uint32_t doc_id) override;
  uint32_t SaveAsPic(uint32_t doc_id, uint32_t page_id, const char* path) override;
  uint32_t SetCurrentPage(uint32_t doc_id, uint32_t page_id) override;
  void GetCurrentPage(uint32_t* doc_id, uint32_t* page_id) override;
  uint32_t SetDispSize(AnnotSize size, bool redraw) override;
  uint32_t SetDispOrg(uint32_t doc_id, uint32_t page_id, AnnotPoint origin, bool notify, bool redraw) override;
  uint32_t SetZoom(uint32_t doc_id, uint16_t zoom_type, uint32_t factor, bool notify, bool redraw) override;
  void SetBgColor(uint32_t colour) override;
  void SetDisplayOption(int32_t mode) override;
  void FlushCurrentPage() override;
  AnnotSize GetPageFrameSize() override;
  uint32_t CreateRecordSurface(AnnotSize twips) override;
  uint32_t ReleaseRecordSurface() override;
  uint8_t* GetSurfaceBmpData(int32_t* width, int32_t* height) override;
  uint8_t* LockSurfaceBuffer(int32_t* width, int32_t* height) override;
  void UnlockSurfaceBuffer() override;
  void SetOutputFormat(int32_t format) override;
  uint32_t OnRecvDocHeaderData(CMufArchive* archive, uint32_t doc_id) override;
  uint32_t OnRecvPageHeaderData(CMufArchive* archive, uint32_t doc_id, uint32_t page_id) override;
  uint32_t OnRecvPageAnnotData(CMufArchive* archive, uint32_t doc_id, uint32_t page_id, uint32_t annot_id) override;
  uint32_t OnRecvPageDeData(CMufArchive* archive, uint32_t doc_id, uint32_t page_id, uint32_t de_id) override;
  uint32_t SetDeParam(uint32_t doc_id, uint32_t page_id, uint32_t de_id, int32_t key, void* value) override;
  // The bodies from here on are in ds_component_model_annots.cc, except that of
  // RemoveLaserPointerByUser, which is in ds_component_model.cc.
  uint32_t CreateAnnotStart(uint32_t doc_id, uint32_t page_id, int32_t type, int32_t subtype,
                            AnnotPoint point) override;
  uint32_t CreateAnnotUpdateData(const void* update) override;
  uint32_t CreateAnnotDone(bool cancel) override;
  uint32_t SelectStart(uint32_t doc_id, uint32_t page_id, AnnotPoint point) override;
  uint32_t SelectUpdate(AnnotPoint point) override;
  uint32_t SelectDone() override;
  uint32_t EditAnnotStart(uint32_t doc_id, uint32_t page_id, const uint32_t* ids, int32_t count, uint32_t grabbed,
                          uint32_t edit_type, AnnotPoint point) override;
  uint32_t EditAnnotUpdate(AnnotPoint point) override;
  uint32_t EditAnnotDone(bool cancel) override;
  uint32_t LaserPointerCreate(AnnotSize display, bool local, uint16_t local_index, int32_t picture_format,
                              const uint8_t* picture, int32_t length, int32_t width, int32_t height,
                              AnnotPoint offset) override;
  uint32_t LaserPointerMove(AnnotPoint point) override;
  uint32_t LaserPointerStop() override;
  void RemoveLaserPointerByUser(uint32_t user_id) override;
  uint32_t AnnotTextCreate(uint32_t doc_id, uint32_t page_id, const void* text, uint32_t* annot_id) override;
  uint32_t AnnotTextUpdate(uint32_t doc_id, uint32_t page_id, uint32_t annot_id, const void* text,
                           bool delay_draw) override;
  uint32_t AnnotTextGetInfo(uint32_t doc_id, uint32_t page_id, uint32_t annot_id, void* text) override;
  uint32_t HitTest(uint32_t doc_id, uint32_t page_id, AnnotPoint point, int32_t mode, uint32_t value,
                   uint32_t* second, uint32_t* third) override;
  uint32_t HitTestRect(uint32_t doc_id, uint32_t page_id, const void* rect, int32_t mode, uint64_t user_no,
                       void* ids, void* count) override;
  uint32_t HitTestLine(uint32_t doc_id, uint32_t page_id, AnnotPoint start, AnnotPoint end, int32_t mode,
                       uint64_t user_no, void* ids, void* count) override;
  uint32_t SelectAnnots(uint32_t doc_id, uint32_t page_id, const uint32_t* ids, int32_t count, int32_t select_type,
                        uint32_t user_no, bool delay_draw) override;
  uint32_t UnSelectAnnots(uint32_t doc_id, uint32_t page_id, const uint32_t* ids, int32_t count,
                          bool delay_draw) override;
  uint32_t DeleteAnnots(uint32_t doc_id, uint32_t page_id, const uint32_t* ids, int32_t count) override;
  uint32_t DeleteAllAnnots(uint32_t doc_id, uint32_t page_id) override;
  uint32_t SetPen(uint32_t pen_type, WujAnnotPen pen, WujAnnotPen* previous) override;
  uint32_t SetBrush(WujAnnotBrush brush, WujAnnotBrush* previous) override;
  uint32_t GetAnnotInfo(uint32_t doc_id, uint32_t page_id, uint32_t annot_id, void* info) override;
  uint32_t SetAnnoNameDisplayCtrl(bool display) override;
  uint32_t IsExistAnnoDets(bool* exists) override;
  uint32_t AddAnnotNameDisplay(const void* name_record) override;

 private:
  // Borrowed: set by the constructor and released nowhere in this class, so the format object must
  // outlive the link. Null is a legal state, and a new method must test for it before calling
  // through.
  IDsFormat* m_format;
  // Holds the same pointer as m_format. Code that replaced one and not the other would split the
  // link between two models.
  CDsFormatLink m_session;
};

#endif  // DATACONF_DOCSHARE_DS_COMPONENT_MODEL_H
