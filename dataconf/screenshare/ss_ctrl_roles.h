// The viewer's part of the library's role operations (ss_ctrl_roles.cc
// drives the sharer itself; ss_ctrl_viewer_ops.cc the viewer). Each
// SsViewer function takes a role that NewViewer made.
#ifndef DATACONF_SCREENSHARE_SS_CTRL_ROLES_H
#define DATACONF_SCREENSHARE_SS_CTRL_ROLES_H

#include <cstdint>

#include "dataconf/screenshare/ss_ctrl.h"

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
// The owner's annotation record (WujConfAsAnnotInfo): the sharer's pixel
// densities at offsets 8 and 12.
uint32_t SsViewerBeginAnno(CSsRole* viewer, const void* anno_record);
uint32_t SsViewerSetBgColor(CSsRole* viewer, uint32_t colour);

// One component annotation call on any role's annotation operations
// (ss_ctrl_role_anno.cc); the background colour is the sharer's and the
// viewer's own and answers SS_ERR_NOT_IMPLEMENTED here.
uint32_t SsRoleAnnoCall(CSsRole* role, const SsAnnoCall& call);

#endif  // DATACONF_SCREENSHARE_SS_CTRL_ROLES_H
