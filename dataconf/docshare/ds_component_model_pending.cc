// The component's model operations whose model slots do not take their
// arguments yet (annotation editing, selection, hit tests, pens, texts,
// laser pointers, owner names).
// Until they do, the link answers "not available": unknown documents and
// pages, nothing created, nothing changed. Forward each to the model here
// once its slot is built.
#include "dataconf/docformat/ds_format.h"
#include "dataconf/docshare/ds_component_model.h"

// Each body drops its arguments and returns a constant at once, so calls may come in any order and
// no pointer passed in is kept. The result is DS_FORMAT_NOT_AVAILABLE except in CreateAnnotDone
// and HitTest, which return 0. IsExistAnnoDets is the one method that writes an output.
uint32_t CDsComponentLink::SetMyUserNo(uint64_t) { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsComponentLink::CreateAnnotStart(uint32_t, uint32_t, int32_t, int32_t, AnnotPoint) {
  return DS_FORMAT_NOT_AVAILABLE;
}
uint32_t CDsComponentLink::CreateAnnotUpdateData(const void*) { return DS_FORMAT_NOT_AVAILABLE; }
// Returns 0 although CreateAnnotStart and CreateAnnotUpdateData return the error code. A caller
// has to check the start of the sequence, since this last step does not report that nothing was
// created.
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
// The uint32_t output is left as it was, so a caller must preset it or check the result before
// reading an id from it.
uint32_t CDsComponentLink::AnnotTextCreate(uint32_t, uint32_t, const void*, uint32_t*) {
  return DS_FORMAT_NOT_AVAILABLE;
}
uint32_t CDsComponentLink::AnnotTextUpdate(uint32_t, uint32_t, uint32_t, const void*, bool) {
  return DS_FORMAT_NOT_AVAILABLE;
}
uint32_t CDsComponentLink::AnnotTextGetInfo(uint32_t, uint32_t, uint32_t, void*) { return DS_FORMAT_NOT_AVAILABLE; }
// Returns 0 and leaves both outputs unwritten, while HitTestRect and HitTestLine return the error
// code. Callers that look at the outputs must preset them.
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
// The pen arrives by value and the pointer argument is not written, so after the call it still
// shows what the caller had put there. SetBrush behaves the same way.
uint32_t CDsComponentLink::SetPen(uint32_t, WujAnnotPen, WujAnnotPen*) { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsComponentLink::SetBrush(WujAnnotBrush, WujAnnotBrush*) { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsComponentLink::GetAnnotInfo(uint32_t, uint32_t, uint32_t, void*) { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsComponentLink::SetAnnoNameDisplayCtrl(bool) { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsComponentLink::IsExistAnnoDets(bool* exists) {
  // The output is set even though the call reports an error, so a caller that looks only at the
  // flag reads a definite false and not an uninitialised value. A null pointer is accepted.
  if (exists != nullptr) *exists = false;
  return DS_FORMAT_NOT_AVAILABLE;
}
uint32_t CDsComponentLink::AddAnnotNameDisplay(const void*) { return DS_FORMAT_NOT_AVAILABLE; }
