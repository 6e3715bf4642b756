// Slots of the document model whose behaviour is not built yet: page data
// elements, display size and zoom, queries and parameters, annotation
// editing, hit tests and selection, pens, serialising and receiving, owner
// names. Each answers DS_FORMAT_NOT_AVAILABLE and changes nothing, so a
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
uint32_t CDsFormat::CreateAnnotStart() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::CreateAnnotUpdateData() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::CreateAnnotDone() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::SelectStart() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::SelectUpdate() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::SelectDone() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::EditAnnotStart() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::EditAnnotUpdate() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::EditAnnotDone() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::LaserPointerCreate() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::LaserPointerMove() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::LaserPointerStop() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::AnnotTextCreate() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::AnnotTextUpdate() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::AnnotTextGetInfo() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::HitTest() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::HitTestRect() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::HitTestRectByUserNo() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::HitTestLine() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::SelectAnnot() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::SelectAnnots() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::UnSelectAnnot() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::UnSelectAnnots() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::DeleteAnnot() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::DeleteAnnots() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::DeleteAllAnnots() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::SetPen() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::SetBrush() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::GetAnnotInfo() { return DS_FORMAT_NOT_AVAILABLE; }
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
uint32_t CDsFormat::SetAnnoNameDisplayCtrl() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::IsExistAnnoDets() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::UpdateAnnoOwnerWnd() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::SetMyUserNo() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::SetRenderAspectRatioType() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::SetSharerUserNo() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::AddAnnotNameDisplay() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormat::GetAnnoNameDisplayCtrl() { return DS_FORMAT_NOT_AVAILABLE; }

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
