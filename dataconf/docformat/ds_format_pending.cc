// The document model object is not part of the build yet: documents and
// pages made without it (and, until it lands, with it) take user id and
// number 0 and report page deletions to no one.
#include "dataconf/docformat/ds_doc.h"

uint32_t DsFormatMyUserId(CDsFormat*) { return 0; }
uint64_t DsFormatMyUserNo(CDsFormat*) { return 0; }
void DsFormatOnPageDelete(CDsFormat*, uint32_t, uint32_t) {}
