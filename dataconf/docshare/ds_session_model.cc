/*
 * Each call goes to the IDsFormat behind m_format, or gets a fixed fallback when that pointer is
 * null. The link adds no state or locking, only narrows unsigned arguments to the model's signed
 * and bool ones, and never deletes the model, which must outlive its use here.
 */
#include "dataconf/docshare/ds_session_model.h"

#include "dataconf/docformat/ds_format.h"

// The operations the model already has with their arguments.

uint32_t CDsFormatLink::SerializeDocHeader(uint32_t doc_id, CMufArchive* archive) {
  // Without a model the archive is left untouched, so the result must be checked before its
  // content is used.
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
  // Without a model the notice is dropped, not kept for a model attached later.
  if (m_format != nullptr) m_format->PageKeyReady(doc_id, page_id);
}

uint32_t CDsFormatLink::SetPagePPI(uint32_t doc_id, uint32_t page_id, int32_t ppi_x, int32_t ppi_y) {
  return m_format != nullptr ? m_format->SetPagePPI(doc_id, page_id, ppi_x, ppi_y) : DS_FORMAT_NOT_AVAILABLE;
}

uint32_t CDsFormatLink::GetDocCount() { return m_format != nullptr ? m_format->GetDocCount() : 0; }

uint32_t CDsFormatLink::GetDocIdByIndex(uint32_t index) {
  // The model takes a signed index: 0x80000000 would turn negative in the cast, so it is answered
  // as out of range.
  if (m_format == nullptr || index > static_cast<uint32_t>(INT32_MAX)) return 0;
  return m_format->GetDocIdByIndex(static_cast<int32_t>(index));
}

uint32_t CDsFormatLink::GetPageCount(uint32_t doc_id) {
  // Differs from 0, which would mean a document without pages; a loop bounded by this count must
  // test for it first.
  return m_format != nullptr ? m_format->GetPageCount(doc_id) : 0xFFFFFFFFu;
}

uint32_t CDsFormatLink::GetPageIdByNo(uint32_t doc_id, uint32_t page_no) {
  if (m_format == nullptr || page_no > static_cast<uint32_t>(INT32_MAX)) return 0;
  return m_format->GetPageIdByNo(doc_id, static_cast<int32_t>(page_no));
}

uint32_t CDsFormatLink::SetDocParam(uint32_t doc_id, int32_t key, void* value) {
  // No reference is counted here. Without a model nothing is stored, so a reference meant for the
  // slot stays with the caller.
  return m_format != nullptr ? m_format->SetDocParam(doc_id, key, value) : DS_FORMAT_NOT_AVAILABLE;
}

uint32_t CDsFormatLink::GetDocParam(uint32_t doc_id, int32_t key, void** value) {
  // Cleared before the call so that a reused variable can't keep an old pointer when there is no
  // model.
  if (value != nullptr) *value = nullptr;
  return m_format != nullptr ? m_format->GetDocParam(doc_id, key, value) : DS_FORMAT_NOT_AVAILABLE;
}

uint32_t CDsFormatLink::SetPageParam(uint32_t doc_id, uint32_t page_id, int32_t key, void* value) {
  return m_format != nullptr ? m_format->SetPageParam(doc_id, page_id, key, value) : DS_FORMAT_NOT_AVAILABLE;
}

uint32_t CDsFormatLink::GetPageParam(uint32_t doc_id, uint32_t page_id, int32_t key, void** value) {
  if (value != nullptr) *value = nullptr;
  return m_format != nullptr ? m_format->GetPageParam(doc_id, page_id, key, value) : DS_FORMAT_NOT_AVAILABLE;
}

void CDsFormatLink::SetPageBgColor(uint32_t doc_id, uint32_t page_id, uint32_t colour, uint32_t flag,
                                   uint32_t redraw) {
  // Any nonzero flag counts as true, so 2 acts like 1.
  if (m_format != nullptr) m_format->SetPageBgColor(doc_id, page_id, colour, flag != 0, redraw != 0);
}

void CDsFormatLink::SetNewDocPageSize(uint32_t doc_id, int32_t width, int32_t height, uint32_t flag) {
  if (m_format != nullptr) m_format->SetNewDocPageSize(doc_id, width, height, flag != 0);
}

uint32_t CDsFormatLink::DeleteAnnot(uint32_t doc_id, uint32_t page_id, uint32_t annot_id) {
  return m_format != nullptr ? m_format->DeleteAnnot(doc_id, page_id, annot_id) : DS_FORMAT_NOT_AVAILABLE;
}
