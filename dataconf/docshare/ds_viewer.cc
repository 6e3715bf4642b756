#include "dataconf/docshare/ds_viewer.h"

#include "dataconf/docshare/ds_log.h"

CDsViewer::~CDsViewer() {
  m_pOwner = nullptr;
  m_annots.clear();
}

void CDsViewer::Attach(const void* hwnd) {
  DS_LOG(MC_LOG_INFO) << "CDsViewer::Attach hwnd = " << reinterpret_cast<uintptr_t>(hwnd);
  DS_LOG(MC_LOG_INFO) << "CDsViewer::Attach End";
}

void CDsViewer::SetDocPage(uint32_t doc_id, uint32_t page_id) {
  m_docId = doc_id;
  m_pageId = page_id;
}

void CDsViewer::ClearAnnots(uint32_t flag) {
  if (flag != 1 || m_pOwner == nullptr) return;
  std::vector<uint32_t> ids(m_annots.begin(), m_annots.end());
  (void)m_pOwner->DeleteAnnots(m_docId, m_pageId, ids.data(), static_cast<uint32_t>(ids.size()));
}
