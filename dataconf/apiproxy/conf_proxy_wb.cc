// The "MAIN" side of the proxy's whiteboard and document operations: the
// joined test, the out-pointer tests, the answer for a missing document-share
// component (440000003 for the operations that change, 440000004 for the
// queries) and the call of the component.
#include "dataconf/apiproxy/conf_proxy.h"
#include "dataconf/mcs/mc_log.h"

namespace {

AnnotPoint WbPoint(const TcPoint* point) {
  return point != nullptr ? AnnotPoint{point->x, point->y} : AnnotPoint{0, 0};
}

}  // namespace

// The whiteboard when joined and loaded; otherwise returns `absent` (or
// 440000403 before the join) from the operation.
#define WB_OR_RETURN(absent)                          \
  if (!m_bJoined) return TC_CONF_ERROR_NO_JOIN;        \
  if (m_pWB == nullptr) return (absent);               \
  IComponentDS* wb = m_pWB

uint32_t CConfProxy::wb_new_doc(uint32_t* doc_id) {
  WB_OR_RETURN(TC_ERROR_INIT_FAILED);
  uint32_t id = 0;
  const uint32_t result = wb->CreateWhiteboard(&id);
  if (doc_id != nullptr) *doc_id = id;
  return result;
}

uint32_t CConfProxy::wb_new_page(uint32_t doc_id, uint32_t width, uint32_t height, uint32_t* page_id) {
  WB_OR_RETURN(TC_ERROR_INIT_FAILED);
  uint32_t id = 0;
  const uint32_t result =
      wb->CreateWhiteboardPage(doc_id, &id, static_cast<int32_t>(width), static_cast<int32_t>(height));
  if (page_id != nullptr) *page_id = id;
  return result;
}

uint32_t CConfProxy::wb_delete_doc(uint32_t doc_id) {
  WB_OR_RETURN(TC_ERROR_INIT_FAILED);
  return wb->CloseDocument(doc_id, true);
}

uint32_t CConfProxy::wb_delete_page(uint32_t doc_id, uint32_t page_id) {
  WB_OR_RETURN(TC_ERROR_INIT_FAILED);
  return wb->RemoveWhiteboardPage(doc_id, page_id);
}

uint32_t CConfProxy::wb_set_current_page(uint32_t doc_id, uint32_t page_id, bool sync) {
  WB_OR_RETURN(TC_ERROR_INIT_FAILED);
  return wb->SetCurrentPage(doc_id, page_id, sync);
}

uint32_t CConfProxy::wb_set_dispsize(const TcPoint* size, bool flag) {
  WB_OR_RETURN(TC_ERROR_INIT_FAILED);
  const AnnotPoint point = WbPoint(size);
  return wb->SetDispSize(AnnotSize{point.x, point.y}, flag);
}

uint32_t CConfProxy::wb_set_pageorg(uint32_t doc_id, uint32_t page_id, const TcPoint* origin, bool sync,
                                    bool redraw) {
  WB_OR_RETURN(TC_ERROR_INIT_FAILED);
  return wb->SetPageOrg(doc_id, page_id, WbPoint(origin), sync, redraw);
}

uint32_t CConfProxy::wb_set_zoom(uint32_t doc_id, uint32_t zoom_type, uint32_t factor, bool sync, bool flag2) {
  WB_OR_RETURN(TC_ERROR_INIT_FAILED);
  return wb->SetZoom(doc_id, static_cast<uint16_t>(zoom_type), static_cast<uint16_t>(factor), sync, flag2);
}

void* CConfProxy::wb_get_surfacebmp(int32_t* width, int32_t* height) {
  if (!m_bJoined || m_pWB == nullptr) {
    if (width != nullptr) *width = 0;
    if (height != nullptr) *height = 0;
    return nullptr;
  }
  return m_pWB->GetSurfaceBmp(width, height);
}

// A query: the component's answer goes through the out-pointer.
#define WB_QUERY(out, expr)                     \
  if ((out) == nullptr) return TC_ERROR_NULL_POINTER; \
  WB_OR_RETURN(TC_ERROR_NULL_POINTER);          \
  *(out) = static_cast<uint32_t>(expr);         \
  return TC_OK

uint32_t CConfProxy::wb_get_doc_count(uint32_t* count) { WB_QUERY(count, wb->GetDocCount()); }

uint32_t CConfProxy::wb_get_docid_byindex(uint32_t index, uint32_t* doc_id) {
  WB_QUERY(doc_id, wb->GetDocIdByIndex(index));
}

uint32_t CConfProxy::wb_get_docindex_byid(uint32_t doc_id, uint32_t* index) {
  WB_QUERY(index, wb->GetDocIndexById(doc_id));
}

uint32_t CConfProxy::wb_get_page_count(uint32_t doc_id, uint32_t* count) {
  WB_QUERY(count, wb->GetPageCount(doc_id));
}

uint32_t CConfProxy::wb_get_pageid_byno(uint32_t doc_id, uint32_t page_no, uint32_t* page_id) {
  WB_QUERY(page_id, wb->GetPageIdByNo(doc_id, page_no));
}

uint32_t CConfProxy::wb_get_pageno_byid(uint32_t doc_id, uint32_t page_id, uint32_t* page_no) {
  WB_QUERY(page_no, wb->GetPageNoById(doc_id, page_id));
}

uint32_t CConfProxy::wb_get_pageinfo(uint32_t doc_id, uint32_t page_id, WujDsPageInfo* info) {
  if (info == nullptr) return TC_ERROR_NULL_POINTER;
  WB_OR_RETURN(TC_ERROR_NULL_POINTER);
  return wb->GetPageInfo(doc_id, page_id, info);
}

uint32_t CConfProxy::wb_get_docinfo(uint32_t doc_id, WujDsDocInfo* info) {
  if (info == nullptr) return TC_ERROR_NULL_POINTER;
  WB_OR_RETURN(TC_ERROR_NULL_POINTER);
  return wb->GetDocInfo(doc_id, info);
}

void CConfProxy::wb_set_bgcolor(uint32_t color) {
  if (m_bJoined && m_pWB != nullptr) m_pWB->SetBgColor(color);
}

void CConfProxy::wb_set_dispmode(uint32_t mode) {
  if (m_bJoined && m_pWB != nullptr) m_pWB->SetDisplayOption(mode);
}

uint32_t CConfProxy::wb_get_syncinfo(WujDsSyncInfo* info) {
  if (info == nullptr) return TC_ERROR_NULL_POINTER;
  WB_OR_RETURN(TC_ERROR_INIT_FAILED);
  return wb->GetServerSyncInfo(info);
}

uint32_t CConfProxy::wb_saveas_pic(uint32_t doc_id, uint32_t page_id, const char* path, uint64_t option1,
                                   uint32_t option2, uint32_t option3, uint32_t option4, uint32_t option5,
                                   uint32_t option6) {
  WB_OR_RETURN(TC_ERROR_INIT_FAILED);
  return wb->SaveAsPic(doc_id, page_id, path, option1, static_cast<int32_t>(option2), option3,
                       static_cast<uint16_t>(option4), static_cast<uint16_t>(option5), option6);
}

void CConfProxy::wb_set_page_bgcolor_by_page_id(uint32_t doc_id, uint32_t page_id, uint32_t color, bool flag) {
  if (m_bJoined && m_pWB != nullptr) m_pWB->SetPageBgColor(doc_id, page_id, color, flag);
}

uint32_t CConfProxy::wb_new_doc_page_size(uint32_t doc_id, uint32_t width, uint32_t height) {
  WB_OR_RETURN(TC_ERROR_INIT_FAILED);
  return wb->SetNewDocPageSize(doc_id, static_cast<int32_t>(width), static_cast<int32_t>(height));
}

uint32_t CConfProxy::annot_msg_process(uint64_t user_no, uint32_t msg_id, const void* data, uint32_t length) {
  if (!m_bJoined) return TC_CONF_ERROR_NO_JOIN;
  if (m_pAS != nullptr && m_pAS->SH_IsUserActive(user_no) != 0) {
    const uint32_t result = m_pAS->SH_ProcessAnnotMsgById(msg_id, data, length);
    MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::annot_msg_process... as sharing. ret:" << result
                        << ". userNo:" << static_cast<unsigned long long>(user_no) << ", msgId: " << msg_id;
    return result;
  }
  if (m_pKorvixWB == nullptr) return TC_ERROR_NOT_AVAILABLE;
  const uint32_t result = m_pKorvixWB->ProcessAnnotMsg(msg_id, data, length);
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::annot_msg_process... wb sharing. ret:" << result
                      << ". userNo:" << static_cast<unsigned long long>(user_no) << ", msgId: " << msg_id;
  return result;
}

uint32_t CConfProxy::wb_flush_current_page() {
  WB_OR_RETURN(TC_ERROR_NULL_POINTER);
  wb->FlushCurrentPage();
  return TC_OK;
}

uint32_t CConfProxy::wb_start_recv(void*) { return TC_OK; }

uint32_t CConfProxy::wb_stop_recv(void*) { return TC_OK; }

uint32_t CConfProxy::wb_get_current_wb_page_info(WujDsWbPageInfo* info) {
  WB_OR_RETURN(TC_ERROR_NULL_POINTER);
  wb->GetCurrentPageInfo(info);
  return TC_OK;
}

uint32_t CConfProxy::wb_start_watch() {
  if (!m_bJoined) return TC_CONF_ERROR_NO_JOIN;
  if (m_pKorvixWB == nullptr) return TC_ERROR_NULL_POINTER;
  m_pKorvixWB->StartWatch();
  return TC_OK;
}

uint32_t CConfProxy::wb_set_record_surface(bool create, uint32_t value1, uint32_t value2) {
  WB_OR_RETURN(TC_ERROR_INIT_FAILED);
  return create ? wb->CreateWbRecordSurface(value1, value2) : wb->ReleaseWbRecordSurface();
}

#undef WB_QUERY
#undef WB_OR_RETURN
