// CDsViewer: the small viewer object the document-share component owns. It
// remembers the shown document and page (set when a page becomes current)
// and a list of collected annotation ids that ClearAnnots hands back to
// the component for deletion. Nothing adds ids to the list yet, so a clear
// passes an empty list. "MAIN" only.
#ifndef DATACONF_DOCSHARE_DS_VIEWER_H
#define DATACONF_DOCSHARE_DS_VIEWER_H

#include <cstdint>
#include <vector>

// What the viewer asks of its component.
class CDsViewerOwner {
 public:
  virtual ~CDsViewerOwner() = default;
  virtual uint32_t DeleteAnnots(uint32_t doc_id, uint32_t page_id, const uint32_t* annot_ids, uint32_t count) = 0;
};

class CDsViewer {
 public:
  explicit CDsViewer(CDsViewerOwner* owner) : m_pOwner(owner) {}
  ~CDsViewer();
  CDsViewer(const CDsViewer&) = delete;
  CDsViewer& operator=(const CDsViewer&) = delete;

  // Logs the view handle; nothing is stored.
  void Attach(const void* hwnd);
  void SetDocPage(uint32_t doc_id, uint32_t page_id);
  // With flag 1 asks the owner to delete the collected annotations.
  void ClearAnnots(uint32_t flag);

  void SetSwitch(uint8_t value) { m_switch = value; }
  uint8_t Switch() const { return m_switch; }
  uint32_t DocId() const { return m_docId; }
  uint32_t PageId() const { return m_pageId; }

 private:
  CDsViewerOwner* m_pOwner;
  uint8_t m_switch = 0;
  std::vector<int32_t> m_annots;
  uint32_t m_docId = 0;
  uint32_t m_pageId = 0;
};

#endif  // DATACONF_DOCSHARE_DS_VIEWER_H
