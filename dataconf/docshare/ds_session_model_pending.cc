// The model operations the session needs whose model slots do not take
// their arguments yet (queries, numbered parameters, page background and
// size, annotation deletion). Until they do, the link answers "not
// available": no documents, empty slots, nothing changed. Forward each to
// the model here once its slot is built.
#include "dataconf/docformat/ds_format.h"
#include "dataconf/docshare/ds_session_model.h"

uint32_t CDsFormatLink::GetDocCount() { return 0; }
uint32_t CDsFormatLink::GetDocIdByIndex(uint32_t) { return 0; }
uint32_t CDsFormatLink::GetPageCount(uint32_t) { return 0xFFFFFFFFu; }
uint32_t CDsFormatLink::GetPageIdByNo(uint32_t, uint32_t) { return 0; }
uint32_t CDsFormatLink::SetDocParam(uint32_t, int32_t, void*) { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormatLink::GetDocParam(uint32_t, int32_t, void** value) {
  if (value != nullptr) *value = nullptr;
  return DS_FORMAT_NOT_AVAILABLE;
}
uint32_t CDsFormatLink::SetPageParam(uint32_t, uint32_t, int32_t, void*) { return DS_FORMAT_NOT_AVAILABLE; }
uint32_t CDsFormatLink::GetPageParam(uint32_t, uint32_t, int32_t, void** value) {
  if (value != nullptr) *value = nullptr;
  return DS_FORMAT_NOT_AVAILABLE;
}
uint32_t CDsFormatLink::DeleteAnnot(uint32_t, uint32_t, uint32_t) { return DS_FORMAT_NOT_AVAILABLE; }
void CDsFormatLink::SetPageBgColor(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void CDsFormatLink::SetNewDocPageSize(uint32_t, int32_t, int32_t, uint32_t) {}
