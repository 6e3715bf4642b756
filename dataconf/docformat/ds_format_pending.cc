// Slots of the document model whose behaviour is not built yet: page data
// elements, display size and zoom, queries and parameters, serialising and
// receiving. Each answers DS_FORMAT_NOT_AVAILABLE and changes nothing, so a
// caller sees a refusal rather than a silent success.
#include "dataconf/docformat/ds_format.h"


uint32_t CDsFormat::NewPageDe() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::SetPageDe() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::SetDispSize() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::CreateRecordSurface() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::ReleaseRecordSurface() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::SetDispOrg() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::SetZoom() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::SetZoomReal() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::SetZoomPage() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::IsDocExist() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::IsPageExist() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::GetDocCount() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::GetDocIdByIndex() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::GetDocIndex() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::GetPageCount() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::GetPageNo() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::GetPageIdByNo() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::GetPageInfo() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::GetDocInfo() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::GetCurrentPageInfo() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::SetDocParam() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::GetDocParam() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::SetPageParam() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::GetPageParam() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::SetDeAttribute() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::RemoveLaserPointerByUser() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::SetBgColor() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::SetPageBgColor() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::SetDisplayOption() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::SetNewDocPageSize() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::OnSaveAsPic() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::GetDocOwner() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::SaveAsPic() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::IsAlwaysFullDisp() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::FlushCurrentPage() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::RefreshSurface() { return DS_FORMAT_NOT_AVAILABLE; }

uint32_t CDsFormat::SerializeDocHeader(uint32_t, CMufArchive*) { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::SerializePageHeader(uint32_t, uint32_t, CMufArchive*) { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::SerializePageAnnot(uint32_t, uint32_t, uint32_t, CMufArchive*, bool, uint32_t) {
  return DS_FORMAT_NOT_AVAILABLE;
}
uint32_t CDsFormat::SerializePageDe(uint32_t, uint32_t, uint32_t, CMufArchive*, uint32_t) {
  return DS_FORMAT_NOT_AVAILABLE;
}
uint32_t CDsFormat::SerializeDocDe(uint32_t, uint32_t, CMufArchive*) { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::OnRecvDocHeaderData(CMufArchive*, uint32_t) { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::OnRecvPageHeaderData(CMufArchive*, uint32_t, uint32_t) { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::OnRecvPageAnnotData(CMufArchive*, uint32_t, uint32_t, uint32_t, uint32_t, bool) {
  return DS_FORMAT_NOT_AVAILABLE;
}
uint32_t CDsFormat::OnRecvPageDeData(CMufArchive*, uint32_t, uint32_t, uint32_t) { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::OnRecvDocDeData(CMufArchive*, uint32_t, uint32_t) { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::RefreshDocId(uint32_t) { return DS_FORMAT_NOT_AVAILABLE; }
