// The viewer's part of the library's role operations: the component's
// requests carried to CSsRoleViewer.
#include <cstring>
#include <new>

#include "dataconf/screenshare/ss_ctrl_roles.h"
#include "dataconf/screenshare/ss_viewer.h"

namespace {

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

uint32_t SsViewerUpdatePageDe(CSsRole* role) {
  CSsRoleViewer* viewer = AsViewer(role);
  return viewer != nullptr ? viewer->UpdatePageDe() : SS_ERR_NULL_ARG;
}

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

uint32_t SsViewerCursorBitmap(CSsRole* role, CSsSharerCursorBitmapPDUSignal* signal) {
  CSsRoleViewer* viewer = AsViewer(role);
  return viewer != nullptr ? viewer->OnReceiveCursorBitmapPDU(signal) : SS_ERR_NULL_ARG;
}

uint32_t SsViewerCursorMove(CSsRole* role, CSsSharerCursorMovePDUSignal* signal) {
  CSsRoleViewer* viewer = AsViewer(role);
  return viewer != nullptr ? viewer->OnReceiveMouseMovePDU(signal) : SS_ERR_NULL_ARG;
}

uint32_t SsViewerBeginAnno(CSsRole* role, const void* anno_record) {
  CSsRoleViewer* viewer = AsViewer(role);
  if (viewer == nullptr || anno_record == nullptr) return SS_ERR_NULL_ARG;
  constexpr size_t kPpiXOffset = 8;
  constexpr size_t kPpiYOffset = 12;
  uint32_t ppi_x = 0;
  uint32_t ppi_y = 0;
  std::memcpy(&ppi_x, static_cast<const uint8_t*>(anno_record) + kPpiXOffset, sizeof(ppi_x));
  std::memcpy(&ppi_y, static_cast<const uint8_t*>(anno_record) + kPpiYOffset, sizeof(ppi_y));
  SsViewerAnnoStart start{};
  start.ppiX = static_cast<uint16_t>(ppi_x);
  start.ppiY = ppi_y;
  return viewer->BeginAnno(start);
}

uint32_t SsViewerSetBgColor(CSsRole* role, uint32_t colour) {
  CSsRoleViewer* viewer = AsViewer(role);
  if (viewer == nullptr) return SS_ERR_NULL_ARG;
  viewer->SetBgColor(colour);
  return SS_OK;
}
