#include "dataconf/docshare/ds_session_model.h"

#include "dataconf/docformat/ds_format.h"

// The operations the model already has with their arguments.

uint32_t CDsFormatLink::SerializeDocHeader(uint32_t doc_id, CMufArchive* archive) {
  return m_format != nullptr ? m_format->SerializeDocHeader(doc_id, archive) : DS_FORMAT_NOT_AVAILABLE;
}

uint32_t CDsFormatLink::SerializePageHeader(uint32_t doc_id, uint32_t page_id, CMufArchive* archive) {
  return m_format != nullptr ? m_format->SerializePageHeader(doc_id, page_id, archive) : DS_FORMAT_NOT_AVAILABLE;
}

uint32_t CDsFormatLink::SerializePageAnnot(uint32_t doc_id, uint32_t page_id, uint32_t annot_id,
                                           CMufArchive* archive, bool whole, uint32_t flags) {
  return m_format != nullptr ? m_format->SerializePageAnnot(doc_id, page_id, annot_id, archive, whole, flags)
                             : DS_FORMAT_NOT_AVAILABLE;
}

void CDsFormatLink::PageKeyReady(uint32_t doc_id, uint32_t page_id) {
  if (m_format != nullptr) m_format->PageKeyReady(doc_id, page_id);
}

uint32_t CDsFormatLink::SetPagePPI(uint32_t doc_id, uint32_t page_id, int32_t ppi_x, int32_t ppi_y) {
  return m_format != nullptr ? m_format->SetPagePPI(doc_id, page_id, ppi_x, ppi_y) : DS_FORMAT_NOT_AVAILABLE;
}
