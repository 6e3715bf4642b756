// The viewer's part of the library's role operations (ss_ctrl_roles.cc
// drives the sharer itself). Each function takes a role that NewViewer
// made. Until the viewer role is built, ss_ctrl_viewer_pending.cc answers:
// no viewer, not available, SS_ERR_NOT_IMPLEMENTED.
#ifndef DATACONF_SCREENSHARE_SS_CTRL_ROLES_H
#define DATACONF_SCREENSHARE_SS_CTRL_ROLES_H

#include <cstdint>

#include "dataconf/screenshare/ss_ctrl.h"

bool SsViewerAvailable();
CSsRole* SsViewerNew();
uint32_t SsViewerInit(CSsRole* viewer, SsComponentCallback callback, uint32_t node_id, CSsNetwork* network,
                      CSsState* state, uint64_t user_id);
uint32_t SsViewerRecvStart(CSsRole* viewer, const void* recv_record);
uint32_t SsViewerStop(CSsRole* viewer, bool value);
uint32_t SsViewerUpdatePageDe(CSsRole* viewer);
uint32_t SsViewerHandleDisplayEvent(CSsRole* viewer, uint32_t event_id);
uint32_t SsViewerAttachWnd(CSsRole* viewer, void* window, int32_t render_mode);
uint32_t SsViewerDetachWnd(CSsRole* viewer, bool reset);
uint32_t SsViewerFlushScreenData(CSsRole* viewer);
uint32_t SsViewerGetScreenData(CSsRole* viewer, void* record);
uint32_t SsViewerSaveAsPic(CSsRole* viewer, const char* file_name);
uint32_t SsViewerCursorBitmap(CSsRole* viewer, CSsSharerCursorBitmapPDUSignal* signal);
uint32_t SsViewerCursorMove(CSsRole* viewer, CSsSharerCursorMovePDUSignal* signal);

#endif  // DATACONF_SCREENSHARE_SS_CTRL_ROLES_H
