// The component's model operations whose model slots do not take their
// arguments yet (queries, document parameters, the view, surfaces,
// annotation editing, hit tests, pens, texts, laser pointers, colours).
// Until they do, the link answers "not available": unknown documents and
// pages, nothing created, nothing changed. Forward each to the model here
// once its slot is built.
#include "dataconf/docformat/ds_format.h"
#include "dataconf/docshare/ds_component_model.h"

uint32_t CDsComponentLink::SetMyUserNo(uint64_t) { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsComponentLink::IsDocExist(uint32_t) { return DS_ERR_NO_DOC; }
uint32_t CDsComponentLink::IsPageExist(uint32_t, uint32_t) { return DS_ERR_NO_PAGE; }
int32_t CDsComponentLink::GetDocIndex(uint32_t) { return -1; }
int32_t CDsComponentLink::GetPageNo(uint32_t, uint32_t) { return -1; }
uint32_t CDsComponentLink::GetPageInfo(uint32_t, uint32_t, WujDsPageInfo*) { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsComponentLink::GetDocInfo(uint32_t, WujDsDocInfo*) { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsComponentLink::GetCurrentPageInfo(WujDsWbPageInfo*) { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsComponentLink::GetDocOwner(uint32_t, uint32_t* owner) {
  if (owner != nullptr) *owner = 0;
  return DS_FORMAT_NOT_AVAILABLE;
}
uint32_t CDsComponentLink::IsAlwaysFullDisp(uint32_t) { return 0; }
uint32_t CDsComponentLink::SaveAsPic(uint32_t, uint32_t, const char*) { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsComponentLink::SetDispSize(AnnotSize, bool) { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsComponentLink::SetDispOrg(uint32_t, uint32_t, AnnotPoint, bool, bool) { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsComponentLink::SetZoom(uint32_t, uint16_t, uint32_t, bool, bool) { return DS_FORMAT_NOT_AVAILABLE; }
void CDsComponentLink::SetBgColor(uint32_t) {}
void CDsComponentLink::SetDisplayOption(int32_t) {}
void CDsComponentLink::FlushCurrentPage() {}
uint32_t CDsComponentLink::CreateRecordSurface(AnnotSize) { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsComponentLink::ReleaseRecordSurface() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsComponentLink::SetDeParam(uint32_t, uint32_t, uint32_t, int32_t, void*) { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsComponentLink::CreateAnnotStart(uint32_t, uint32_t, int32_t, int32_t, AnnotPoint) {
  return DS_FORMAT_NOT_AVAILABLE;
}
uint32_t CDsComponentLink::CreateAnnotUpdateData(const void*) { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsComponentLink::CreateAnnotDone(bool) { return 0; }
uint32_t CDsComponentLink::SelectStart(uint32_t, uint32_t, AnnotPoint) { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsComponentLink::SelectUpdate(AnnotPoint) { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsComponentLink::SelectDone() { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsComponentLink::EditAnnotStart(uint32_t, uint32_t, const uint32_t*, int32_t, uint32_t, uint32_t,
                                          AnnotPoint) {
  return DS_FORMAT_NOT_AVAILABLE;
}
uint32_t CDsComponentLink::EditAnnotUpdate(AnnotPoint) { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsComponentLink::EditAnnotDone(bool) { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsComponentLink::LaserPointerCreate(AnnotSize, bool, uint16_t, int32_t, const uint8_t*, int32_t, int32_t,
                                              int32_t, AnnotPoint) {
  return DS_FORMAT_NOT_AVAILABLE;
}
uint32_t CDsComponentLink::LaserPointerMove(AnnotPoint) { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsComponentLink::LaserPointerStop() { return DS_FORMAT_NOT_AVAILABLE; }
void CDsComponentLink::RemoveLaserPointerByUser(uint32_t) {}
uint32_t CDsComponentLink::AnnotTextCreate(uint32_t, uint32_t, const void*, uint32_t*) {
  return DS_FORMAT_NOT_AVAILABLE;
}
uint32_t CDsComponentLink::AnnotTextUpdate(uint32_t, uint32_t, uint32_t, const void*, bool) {
  return DS_FORMAT_NOT_AVAILABLE;
}
uint32_t CDsComponentLink::AnnotTextGetInfo(uint32_t, uint32_t, uint32_t, void*) { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsComponentLink::HitTest(uint32_t, uint32_t, AnnotPoint, int32_t, uint32_t, uint32_t*, uint32_t*) {
  return 0;
}
uint32_t CDsComponentLink::HitTestRect(uint32_t, uint32_t, const void*, int32_t, uint64_t, void*, void*) {
  return DS_FORMAT_NOT_AVAILABLE;
}
uint32_t CDsComponentLink::HitTestLine(uint32_t, uint32_t, AnnotPoint, AnnotPoint, int32_t, uint64_t, void*,
                                       void*) {
  return DS_FORMAT_NOT_AVAILABLE;
}
uint32_t CDsComponentLink::SelectAnnots(uint32_t, uint32_t, const uint32_t*, int32_t, int32_t, uint32_t, bool) {
  return DS_FORMAT_NOT_AVAILABLE;
}
uint32_t CDsComponentLink::UnSelectAnnots(uint32_t, uint32_t, const uint32_t*, int32_t, bool) {
  return DS_FORMAT_NOT_AVAILABLE;
}
uint32_t CDsComponentLink::DeleteAnnots(uint32_t, uint32_t, const uint32_t*, int32_t) {
  return DS_FORMAT_NOT_AVAILABLE;
}
uint32_t CDsComponentLink::DeleteAllAnnots(uint32_t, uint32_t) { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsComponentLink::SetPen(uint32_t, WujAnnotPen, WujAnnotPen*) { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsComponentLink::SetBrush(WujAnnotBrush, WujAnnotBrush*) { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsComponentLink::GetAnnotInfo(uint32_t, uint32_t, uint32_t, void*) { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsComponentLink::SetAnnoNameDisplayCtrl(bool) { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsComponentLink::IsExistAnnoDets(bool* exists) {
  if (exists != nullptr) *exists = false;
  return DS_FORMAT_NOT_AVAILABLE;
}
uint32_t CDsComponentLink::AddAnnotNameDisplay(const void*) { return DS_FORMAT_NOT_AVAILABLE; }
