// The component's model operations that the model has.
#include "dataconf/docformat/ds_format.h"
#include "dataconf/docshare/ds_component_model.h"

// Hands the component's document, page, surface, view and receive calls to the format object
// behind m_format, the pointer the link was constructed with. Every method here tests that
// pointer: without it the void calls do nothing, and the others answer a fixed value that suits
// their result, such as an error code, 0, -1 or null. On the way in, sizes and points are rebuilt
// as the model's types, and arguments the component does not offer are filled with constants. On
// the way back, one packed size is split into its two sides.
void CDsComponentLink::InitResources(const void* items, int32_t count) {
  // A negative count is dropped because the model takes an unsigned one: -1 would reach it as
  // 4294967295. Nothing is returned, so the caller cannot tell a dropped call from a forwarded
  // one. A count of 0 still goes through.
  if (m_format != nullptr && count >= 0) {
    m_format->InitResources(static_cast<const DsResourceInput*>(items), static_cast<uint32_t>(count));
  }
}

uint32_t CDsComponentLink::RegCustomerAnnot(const void* types, int32_t count) {
  // A missing model and a negative count give the same code, so the caller learns that nothing was
  // registered but not which of the two was the cause.
  if (m_format == nullptr || count < 0) return DS_ERR_INVALID;
  return m_format->RegCustomerAnnot(static_cast<const DsCustomTypeInput*>(types), static_cast<uint32_t>(count));
}

void CDsComponentLink::SetOption(int32_t option, const void* value, uint32_t length) {
  if (m_format != nullptr) m_format->SetOption(option, value, length);
}

void CDsComponentLink::UpdateRecordStatus(bool status) {
  if (m_format != nullptr) m_format->UpdateRecordStatus(status);
}

uint32_t CDsComponentLink::NewDoc(uint32_t order, bool whiteboard, bool screen_share) {
  // Without a model the answer is 0 and not DS_ERR_INVALID, so a caller that tests for the error
  // code alone would miss the failure. NewPage follows the same rule.
  return m_format != nullptr ? m_format->NewDoc(order, whiteboard, screen_share) : 0;
}

uint32_t CDsComponentLink::DeleteDoc(uint32_t doc_id) {
  return m_format != nullptr ? m_format->DeleteDoc(doc_id) : DS_ERR_INVALID;
}

void CDsComponentLink::SetDocProperty(uint32_t doc_id, int32_t key, const uint8_t* data, uint32_t length) {
  if (m_format != nullptr) m_format->SetDocProperty(doc_id, key, data, length);
}

uint32_t CDsComponentLink::NewPage(uint32_t doc_id, int32_t width, int32_t height) {
  return m_format != nullptr ? m_format->NewPage(doc_id, width, height) : 0;
}

uint32_t CDsComponentLink::DeletePage(uint32_t doc_id, uint32_t page_id) {
  return m_format != nullptr ? m_format->DeletePage(doc_id, page_id) : DS_ERR_INVALID;
}

uint32_t CDsComponentLink::SetPageProperty(uint32_t doc_id, uint32_t page_id, int32_t key, const uint8_t* data,
                                           uint32_t length) {
  return m_format != nullptr ? m_format->SetPageProperty(doc_id, page_id, key, data, length) : DS_ERR_INVALID;
}

const uint8_t* CDsComponentLink::GetPageProperty(uint32_t doc_id, uint32_t page_id, int32_t key, uint32_t* size) {
  // Cleared before the model is asked, so that the null answered without a model comes with a
  // length of 0.
  if (size != nullptr) *size = 0;
  return m_format != nullptr ? m_format->GetPageProperty(doc_id, page_id, key, size) : nullptr;
}

uint32_t CDsComponentLink::SetCurrentPage(uint32_t doc_id, uint32_t page_id) {
  return m_format != nullptr ? m_format->SetCurrentPage(doc_id, page_id) : DS_ERR_INVALID;
}

void CDsComponentLink::GetCurrentPage(uint32_t* doc_id, uint32_t* page_id) {
  // Each id is cleared behind its own null test, before the model is tested, so the caller's
  // variables are defined even when there is no model to fill them.
  if (doc_id != nullptr) *doc_id = 0;
  if (page_id != nullptr) *page_id = 0;
  if (m_format != nullptr) m_format->GetCurrentPage(doc_id, page_id);
}

AnnotSize CDsComponentLink::GetPageFrameSize() {
  if (m_format == nullptr) return AnnotSize{0, 0};
  // Both sides come back in one 64-bit number, the low half being the first member of AnnotSize
  // and the high half the second. From 0x000002D000000500 the low half 0x500 gives 1280 and the
  // high half 0x2D0 gives 720.
  const uint64_t packed = m_format->GetPageFrameSize();
  // The cast to uint32_t cuts the number to its low 32 bits before the sign is applied, so a half
  // of 0xFFFFFFFF comes out as -1.
  return AnnotSize{static_cast<int32_t>(static_cast<uint32_t>(packed)),
                   static_cast<int32_t>(static_cast<uint32_t>(packed >> 32))};
}

uint8_t* CDsComponentLink::GetSurfaceBmpData(int32_t* width, int32_t* height) {
  // Without a model neither width nor height is written, so test the pointer before reading them.
  // LockSurfaceBuffer behaves alike.
  return m_format != nullptr ? m_format->GetSurfaceBmpData(width, height) : nullptr;
}

uint8_t* CDsComponentLink::LockSurfaceBuffer(int32_t* width, int32_t* height) {
  // The model's last argument is not offered to the component. It is 0 here and in
  // UnlockSurfaceBuffer, and the two must stay equal if either is changed.
  return m_format != nullptr ? m_format->LockSurfaceBuffer(width, height, 0) : nullptr;
}

void CDsComponentLink::UnlockSurfaceBuffer() {
  if (m_format != nullptr) m_format->UnlockSurfaceBuffer(0);
}

void CDsComponentLink::SetOutputFormat(int32_t format) {
  if (m_format != nullptr) m_format->SetOutputFormat(format);
}

uint32_t CDsComponentLink::OnRecvDocHeaderData(CMufArchive* archive, uint32_t doc_id) {
  return m_format != nullptr ? m_format->OnRecvDocHeaderData(archive, doc_id) : DS_ERR_INVALID;
}

uint32_t CDsComponentLink::OnRecvPageHeaderData(CMufArchive* archive, uint32_t doc_id, uint32_t page_id) {
  return m_format != nullptr ? m_format->OnRecvPageHeaderData(archive, doc_id, page_id) : DS_ERR_INVALID;
}

uint32_t CDsComponentLink::OnRecvPageAnnotData(CMufArchive* archive, uint32_t doc_id, uint32_t page_id,
                                               uint32_t annot_id) {
  // The model's call has two more arguments than the component's; they are fixed at 0 and false
  // for pieces that arrive this way.
  return m_format != nullptr ? m_format->OnRecvPageAnnotData(archive, doc_id, page_id, annot_id, 0, false)
                             : DS_ERR_INVALID;
}

uint32_t CDsComponentLink::OnRecvPageDeData(CMufArchive* archive, uint32_t doc_id, uint32_t page_id,
                                            uint32_t de_id) {
  return m_format != nullptr ? m_format->OnRecvPageDeData(archive, doc_id, page_id, de_id) : DS_ERR_INVALID;
}

uint32_t CDsComponentLink::IsDocExist(uint32_t doc_id) {
  // The answer without a model must not be 0, since 0 would say that the document exists.
  return m_format != nullptr ? m_format->IsDocExist(doc_id) : DS_ERR_NO_DOC;
}

uint32_t CDsComponentLink::IsPageExist(uint32_t doc_id, uint32_t page_id) {
  return m_format != nullptr ? m_format->IsPageExist(doc_id, page_id) : DS_ERR_NO_PAGE;
}

int32_t CDsComponentLink::GetDocIndex(uint32_t doc_id) {
  // The cast keeps the two failures alike: a model result of 0xFFFFFFFF also becomes -1.
  return m_format != nullptr ? static_cast<int32_t>(m_format->GetDocIndex(doc_id)) : -1;
}

int32_t CDsComponentLink::GetPageNo(uint32_t doc_id, uint32_t page_id) {
  return m_format != nullptr ? static_cast<int32_t>(m_format->GetPageNo(doc_id, page_id)) : -1;
}

uint32_t CDsComponentLink::GetPageInfo(uint32_t doc_id, uint32_t page_id, WujDsPageInfo* info) {
  return m_format != nullptr ? m_format->GetPageInfo(doc_id, page_id, info) : DS_ERR_INVALID;
}

uint32_t CDsComponentLink::GetDocInfo(uint32_t doc_id, WujDsDocInfo* info) {
  return m_format != nullptr ? m_format->GetDocInfo(doc_id, info) : DS_ERR_INVALID;
}

uint32_t CDsComponentLink::GetCurrentPageInfo(WujDsWbPageInfo* info) {
  return m_format != nullptr ? m_format->GetCurrentPageInfo(info) : DS_ERR_INVALID;
}

uint32_t CDsComponentLink::GetDocOwner(uint32_t doc_id, uint32_t* owner) {
  if (owner != nullptr) *owner = 0;
  return m_format != nullptr ? m_format->GetDocOwner(doc_id, owner) : DS_ERR_NO_DOC;
}

uint32_t CDsComponentLink::IsAlwaysFullDisp(uint32_t doc_id) {
  return m_format != nullptr ? m_format->IsAlwaysFullDisp(doc_id) : 0;
}

uint32_t CDsComponentLink::SaveAsPic(uint32_t doc_id, uint32_t page_id, const char* path) {
  return m_format != nullptr ? m_format->SaveAsPic(doc_id, page_id, path) : DS_ERR_INVALID;
}

uint32_t CDsComponentLink::SetDispSize(AnnotSize size, bool redraw) {
  DsSize model_size;
  model_size.cx = size.cx;
  model_size.cy = size.cy;
  // The model's third argument is not the caller's to choose: it is false for each size set
  // through the link.
  return m_format != nullptr ? m_format->SetDispSize(model_size, redraw, false) : DS_ERR_INVALID;
}

uint32_t CDsComponentLink::SetDispOrg(uint32_t doc_id, uint32_t page_id, AnnotPoint origin, bool notify,
                                      bool redraw) {
  DsPoint point;
  point.x = origin.x;
  point.y = origin.y;
  return m_format != nullptr ? m_format->SetDispOrg(doc_id, page_id, point, notify, redraw) : DS_ERR_INVALID;
}

uint32_t CDsComponentLink::SetZoom(uint32_t doc_id, uint16_t zoom_type, uint32_t factor, bool notify, bool redraw) {
  return m_format != nullptr ? m_format->SetZoom(doc_id, zoom_type, factor, notify, redraw) : DS_ERR_INVALID;
}

void CDsComponentLink::SetBgColor(uint32_t colour) {
  if (m_format != nullptr) m_format->SetBgColor(colour);
}

void CDsComponentLink::SetDisplayOption(int32_t mode) {
  if (m_format != nullptr) m_format->SetDisplayOption(mode);
}

void CDsComponentLink::FlushCurrentPage() {
  if (m_format != nullptr) m_format->FlushCurrentPage();
}

uint32_t CDsComponentLink::CreateRecordSurface(AnnotSize twips) {
  DsSize size;
  size.cx = twips.cx;
  size.cy = twips.cy;
  // The numbers are not converted, so they must already be twips, 1440 to the inch: a width of 10
  // inches is 14400.
  return m_format != nullptr ? m_format->CreateRecordSurface(size) : DS_ERR_INVALID;
}

uint32_t CDsComponentLink::ReleaseRecordSurface() {
  return m_format != nullptr ? m_format->ReleaseRecordSurface() : DS_ERR_INVALID;
}

uint32_t CDsComponentLink::SetDeParam(uint32_t doc_id, uint32_t page_id, uint32_t de_id, int32_t key, void* value) {
  // The model calls this SetDeAttribute; search for that name when following the value further.
  return m_format != nullptr ? m_format->SetDeAttribute(doc_id, page_id, de_id, key, value) : DS_ERR_INVALID;
}

void CDsComponentLink::RemoveLaserPointerByUser(uint32_t user_id) {
  if (m_format != nullptr) m_format->RemoveLaserPointerByUser(user_id);
}
