// What the document-share session and its registry objects need of the
// document model: the numbered slots in which the session keeps keys and
// objects per document and page, the document and page lists, the
// serialisers of what this node shares and the few setters that received
// values drive.
//
// CDsFormatLink forwards to an IDsFormat (the model the component makes
// when it joins); without a model it answers DS_FORMAT_NOT_AVAILABLE (null
// slots, no documents).
//
// Slot values are opaque pointers; a key or object stored in a slot holds
// one reference that belongs to the slot. The marks are stored as
// DS_SLOT_MARK. Called on "MAIN" (the session's thread).
#ifndef DATACONF_DOCSHARE_DS_SESSION_MODEL_H
#define DATACONF_DOCSHARE_DS_SESSION_MODEL_H

#include <cstdint>

class CMufArchive;
class IDsFormat;

// Document slots.
constexpr int32_t DS_DOC_SLOT_KEY = 0;
constexpr int32_t DS_DOC_SLOT_HEADER = 3;
constexpr int32_t DS_DOC_SLOT_CURRENT_PAGE = 4;
constexpr int32_t DS_DOC_SLOT_MARK6 = 6;
constexpr int32_t DS_DOC_SLOT_HEADER_APPLIED = 7;
constexpr int32_t DS_DOC_SLOT_REGISTERED = 8;
constexpr int32_t DS_DOC_SLOT_PAGE_SIZE = 9;
constexpr int32_t DS_DOC_SLOT_PPI = 10;
// Page slots.
constexpr int32_t DS_PAGE_SLOT_KEY = 0;
constexpr int32_t DS_PAGE_SLOT_HEADER = 2;
constexpr int32_t DS_PAGE_SLOT_ROTATE = 3;
constexpr int32_t DS_PAGE_SLOT_HEADER_APPLIED = 6;
constexpr int32_t DS_PAGE_SLOT_CONTENT = 7;
constexpr int32_t DS_PAGE_SLOT_BACK_COLOR = 8;

// The value of a set mark.
inline void* DsSlotMark() { return reinterpret_cast<void*>(static_cast<uintptr_t>(1)); }

class IDsSessionModel {
 public:
  virtual ~IDsSessionModel() = default;
  virtual uint32_t GetDocCount() = 0;
  // 0 for an index out of range.
  virtual uint32_t GetDocIdByIndex(uint32_t index) = 0;
  // 0xFFFFFFFF without the document.
  virtual uint32_t GetPageCount(uint32_t doc_id) = 0;
  // 0 without the page.
  virtual uint32_t GetPageIdByNo(uint32_t doc_id, uint32_t page_no) = 0;
  virtual uint32_t SetDocParam(uint32_t doc_id, int32_t key, void* value) = 0;
  // `*value` null when the slot is empty or the document unknown.
  virtual uint32_t GetDocParam(uint32_t doc_id, int32_t key, void** value) = 0;
  virtual uint32_t SetPageParam(uint32_t doc_id, uint32_t page_id, int32_t key, void* value) = 0;
  virtual uint32_t GetPageParam(uint32_t doc_id, uint32_t page_id, int32_t key, void** value) = 0;
  virtual uint32_t SerializeDocHeader(uint32_t doc_id, CMufArchive* archive) = 0;
  virtual uint32_t SerializePageHeader(uint32_t doc_id, uint32_t page_id, CMufArchive* archive) = 0;
  virtual uint32_t SerializePageAnnot(uint32_t doc_id, uint32_t page_id, uint32_t annot_id, CMufArchive* archive,
                                      bool whole, uint32_t flags) = 0;
  virtual void PageKeyReady(uint32_t doc_id, uint32_t page_id) = 0;
  virtual uint32_t DeleteAnnot(uint32_t doc_id, uint32_t page_id, uint32_t annot_id) = 0;
  virtual void SetPageBgColor(uint32_t doc_id, uint32_t page_id, uint32_t colour, uint32_t flag,
                              uint32_t redraw) = 0;
  virtual void SetNewDocPageSize(uint32_t doc_id, int32_t width, int32_t height, uint32_t flag) = 0;
  virtual uint32_t SetPagePPI(uint32_t doc_id, uint32_t page_id, int32_t ppi_x, int32_t ppi_y) = 0;

  // Slot reads as the session uses them: null when empty.
  void* DocSlot(uint32_t doc_id, int32_t key) {
    void* value = nullptr;
    (void)GetDocParam(doc_id, key, &value);
    return value;
  }
  void* PageSlot(uint32_t doc_id, uint32_t page_id, int32_t key) {
    void* value = nullptr;
    (void)GetPageParam(doc_id, page_id, key, &value);
    return value;
  }
};

class CDsFormatLink : public IDsSessionModel {
 public:
  explicit CDsFormatLink(IDsFormat* format) : m_format(format) {}
  IDsFormat* format() const { return m_format; }

  uint32_t GetDocCount() override;
  uint32_t GetDocIdByIndex(uint32_t index) override;
  uint32_t GetPageCount(uint32_t doc_id) override;
  uint32_t GetPageIdByNo(uint32_t doc_id, uint32_t page_no) override;
  uint32_t SetDocParam(uint32_t doc_id, int32_t key, void* value) override;
  uint32_t GetDocParam(uint32_t doc_id, int32_t key, void** value) override;
  uint32_t SetPageParam(uint32_t doc_id, uint32_t page_id, int32_t key, void* value) override;
  uint32_t GetPageParam(uint32_t doc_id, uint32_t page_id, int32_t key, void** value) override;
  uint32_t SerializeDocHeader(uint32_t doc_id, CMufArchive* archive) override;
  uint32_t SerializePageHeader(uint32_t doc_id, uint32_t page_id, CMufArchive* archive) override;
  uint32_t SerializePageAnnot(uint32_t doc_id, uint32_t page_id, uint32_t annot_id, CMufArchive* archive,
                              bool whole, uint32_t flags) override;
  void PageKeyReady(uint32_t doc_id, uint32_t page_id) override;
  uint32_t DeleteAnnot(uint32_t doc_id, uint32_t page_id, uint32_t annot_id) override;
  void SetPageBgColor(uint32_t doc_id, uint32_t page_id, uint32_t colour, uint32_t flag, uint32_t redraw) override;
  void SetNewDocPageSize(uint32_t doc_id, int32_t width, int32_t height, uint32_t flag) override;
  uint32_t SetPagePPI(uint32_t doc_id, uint32_t page_id, int32_t ppi_x, int32_t ppi_y) override;

 private:
  IDsFormat* m_format;
};

#endif  // DATACONF_DOCSHARE_DS_SESSION_MODEL_H
