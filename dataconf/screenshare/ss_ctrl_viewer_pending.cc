// The viewer role is not built yet: the library's role operations have no
// viewer to make, so CreateComponentSS answers null until it lands.
#include "dataconf/screenshare/ss_ctrl_roles.h"

namespace {
constexpr uint32_t kViewerPending = SS_ERR_NOT_IMPLEMENTED;
}  // namespace

bool SsViewerAvailable() { return false; }
CSsRole* SsViewerNew() { return nullptr; }
uint32_t SsViewerInit(CSsRole*, SsComponentCallback, uint32_t, CSsNetwork*, CSsState*, uint64_t) {
  return kViewerPending;
}
uint32_t SsViewerRecvStart(CSsRole*, const void*) { return kViewerPending; }
uint32_t SsViewerStop(CSsRole*, bool) { return kViewerPending; }
uint32_t SsViewerUpdatePageDe(CSsRole*) { return kViewerPending; }
uint32_t SsViewerHandleDisplayEvent(CSsRole*, uint32_t) { return kViewerPending; }
uint32_t SsViewerAttachWnd(CSsRole*, void*, int32_t) { return kViewerPending; }
uint32_t SsViewerDetachWnd(CSsRole*, bool) { return kViewerPending; }
uint32_t SsViewerFlushScreenData(CSsRole*) { return kViewerPending; }
uint32_t SsViewerGetScreenData(CSsRole*, void*) { return kViewerPending; }
uint32_t SsViewerSaveAsPic(CSsRole*, const char*) { return kViewerPending; }
uint32_t SsViewerCursorBitmap(CSsRole*, CSsSharerCursorBitmapPDUSignal*) { return kViewerPending; }
uint32_t SsViewerCursorMove(CSsRole*, CSsSharerCursorMovePDUSignal*) { return kViewerPending; }
