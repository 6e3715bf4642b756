// The viewer's part of the library's role operations: the component's
// requests carried to CSsRoleViewer. What the viewer does not offer yet
// (redrawing its annotation page, the sharer's cursor signals) answers
// SS_ERR_NOT_IMPLEMENTED.
#include <new>

#include "dataconf/screenshare/ss_ctrl_roles.h"
#include "dataconf/screenshare/ss_viewer.h"

namespace {

constexpr uint32_t kViewerNotOffered = SS_ERR_NOT_IMPLEMENTED;

CSsRoleViewer* AsViewer(CSsRole* role) { return dynamic_cast<CSsRoleViewer*>(role); }

}  // namespace

CSsRole* SsViewerNew() { return new (std::nothrow) CSsRoleViewer(); }

uint32_t SsViewerInit(CSsRole* role, SsComponentCallback callback, uint32_t node_id, CSsNetwork* network,
                      CSsState* state, uint64_t user_id) {
  CSsRoleViewer* viewer = AsViewer(role);
  return viewer != nullptr ? viewer->Init(callback, node_id, network, state, user_id) : SS_ERR_NULL_ARG;
}

// The receive record is the viewer's SsRecvStartInfo: the sharing user's
// number in its second 8-byte field.
uint32_t SsViewerRecvStart(CSsRole* role, const void* recv_record) {
  CSsRoleViewer* viewer = AsViewer(role);
  return viewer != nullptr ? viewer->RecvStart(static_cast<const SsRecvStartInfo*>(recv_record)) : SS_ERR_NULL_ARG;
}

uint32_t SsViewerStop(CSsRole* role, bool value) {
  CSsRoleViewer* viewer = AsViewer(role);
  return viewer != nullptr ? viewer->Stop(0, value ? 1 : 0) : SS_ERR_NULL_ARG;
}

uint32_t SsViewerUpdatePageDe(CSsRole*) { return kViewerNotOffered; }

uint32_t SsViewerHandleDisplayEvent(CSsRole* role, uint32_t event_id) {
  CSsRoleViewer* viewer = AsViewer(role);
  return viewer != nullptr ? viewer->HandleDisplayEvent(event_id) : SS_ERR_NULL_ARG;
}

uint32_t SsViewerAttachWnd(CSsRole* role, void* window, int32_t render_mode) {
  CSsRoleViewer* viewer = AsViewer(role);
  return viewer != nullptr ? viewer->AttachWnd(window, static_cast<uint32_t>(render_mode)) : SS_ERR_NULL_ARG;
}

uint32_t SsViewerDetachWnd(CSsRole* role, bool reset) {
  CSsRoleViewer* viewer = AsViewer(role);
  return viewer != nullptr ? viewer->DetachWnd(reset ? 1 : 0) : SS_ERR_NULL_ARG;
}

uint32_t SsViewerFlushScreenData(CSsRole* role) {
  CSsRoleViewer* viewer = AsViewer(role);
  return viewer != nullptr ? viewer->FlushScreenData() : SS_ERR_NULL_ARG;
}

uint32_t SsViewerGetScreenData(CSsRole* role, void*) {
  CSsRoleViewer* viewer = AsViewer(role);
  return viewer != nullptr ? viewer->GetScreenData() : SS_ERR_NULL_ARG;
}

uint32_t SsViewerSaveAsPic(CSsRole* role, const char* file_name) {
  CSsRoleViewer* viewer = AsViewer(role);
  return viewer != nullptr ? viewer->OnSaveAsPic(file_name) : SS_ERR_NULL_ARG;
}

uint32_t SsViewerCursorBitmap(CSsRole*, CSsSharerCursorBitmapPDUSignal*) { return kViewerNotOffered; }
uint32_t SsViewerCursorMove(CSsRole*, CSsSharerCursorMovePDUSignal*) { return kViewerNotOffered; }
