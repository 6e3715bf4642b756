// The component's annotation operations and its engine and media messages
// are not built yet (they belong in ss_ctrl_anno.cc and ss_ctrl_msg.cc):
// until then each answers SS_ERR_NOT_IMPLEMENTED, or does nothing where it
// has no result. SH_SetAnnoDynamicBG only keeps the flag the dynamic
// background report reads.
#include "dataconf/screenshare/ss_ctrl.h"

namespace {
constexpr uint32_t kCtrlPending = SS_ERR_NOT_IMPLEMENTED;
}  // namespace

int32_t CSsCtrl::QELShareMessageCallbackFun(uint64_t user, uint32_t msg_type, void* payload) {
  (void)user;
  (void)msg_type;
  (void)payload;
  return 0;
}

uint32_t CSsCtrl::SH_SetAnnoDynamicBG(bool supported) {
  m_bSupportAnnoDynBG.store(supported ? 1 : 0);
  return SS_OK;
}

uint32_t CSsCtrl::SH_InitResources(const void*, int32_t) { return kCtrlPending; }
uint32_t CSsCtrl::SH_RegCustomerAnnot(const void*, int32_t) { return kCtrlPending; }
uint32_t CSsCtrl::SH_CreateAnnotStart(uint64_t, uint32_t, uint32_t, const AnnotPoint*) { return kCtrlPending; }
uint32_t CSsCtrl::SH_CreateAnnotUpdateData(uint64_t, const void*) { return kCtrlPending; }
uint32_t CSsCtrl::SH_CreateAnnotDone(uint64_t, bool, uint32_t*) { return kCtrlPending; }
uint32_t CSsCtrl::SH_EditAnnotStart(uint64_t, const uint32_t*, int32_t, uint32_t, uint32_t, const AnnotPoint*) {
  return kCtrlPending;
}
uint32_t CSsCtrl::SH_EditAnnotUpdate(uint64_t, const AnnotPoint*) { return kCtrlPending; }
uint32_t CSsCtrl::SH_EditAnnotDone(uint64_t, bool) { return kCtrlPending; }
uint32_t CSsCtrl::SH_LaserPointerStart(uint64_t, const AnnotSize*, bool, uint32_t, uint32_t, const void*, uint32_t,
                                       uint32_t, uint32_t, const AnnotPoint*) {
  return kCtrlPending;
}
uint32_t CSsCtrl::SH_LaserPointerMove(uint64_t, const AnnotPoint*) { return kCtrlPending; }
uint32_t CSsCtrl::SH_LaserPointerStop(uint64_t) { return kCtrlPending; }
uint32_t CSsCtrl::SH_AnnotTextCreate(uint64_t, const void*, uint32_t*) { return kCtrlPending; }
uint32_t CSsCtrl::SH_AnnotTextUpdate(uint64_t, uint32_t, const void*, bool) { return kCtrlPending; }
uint32_t CSsCtrl::SH_AnnotTextGetInfo(uint64_t, uint32_t, void*) { return kCtrlPending; }
uint32_t CSsCtrl::SH_HitTest(uint64_t, const AnnotPoint*, uint32_t, uint32_t, uint32_t*, uint32_t*, uint32_t*) {
  return kCtrlPending;
}
uint32_t CSsCtrl::SH_HitTestRect(uint64_t, const void*, uint32_t, uint32_t, void*, void*) { return kCtrlPending; }
uint32_t CSsCtrl::SH_HitTestLine(uint64_t, AnnotPoint, AnnotPoint, uint32_t, uint32_t, void*, void*) {
  return kCtrlPending;
}
uint32_t CSsCtrl::SH_SelectStart(uint64_t, const AnnotPoint*) { return kCtrlPending; }
uint32_t CSsCtrl::SH_SelectUpdate(uint64_t, const AnnotPoint*) { return kCtrlPending; }
uint32_t CSsCtrl::SH_SelectDone(uint64_t, const AnnotPoint*, uint32_t, uint32_t, void*, void*) { return kCtrlPending; }
uint32_t CSsCtrl::SH_SelectAnnots(uint64_t, const uint32_t*, uint32_t, uint32_t, uint32_t, bool) { return kCtrlPending; }
uint32_t CSsCtrl::SH_UnSelectAnnots(uint64_t, const uint32_t*, uint32_t, bool) { return kCtrlPending; }
uint32_t CSsCtrl::SH_DeleteAnnots(uint64_t, const uint32_t*, uint32_t) { return kCtrlPending; }
uint32_t CSsCtrl::SH_DeleteAllAnnots(uint64_t) { return kCtrlPending; }
uint32_t CSsCtrl::SH_SetPen(uint32_t, const WujAnnotPen*, WujAnnotPen*) { return kCtrlPending; }
uint32_t CSsCtrl::SH_SetBrush(const WujAnnotBrush*, WujAnnotBrush*) { return kCtrlPending; }
uint32_t CSsCtrl::SH_GetAnnotInfo(uint64_t, uint32_t, void*) { return kCtrlPending; }
uint32_t CSsCtrl::SH_SetAnnoNameDisplayCtrl(bool) { return kCtrlPending; }
uint32_t CSsCtrl::SH_NewPage(uint64_t, uint32_t, uint32_t*, int32_t, int32_t) { return kCtrlPending; }
uint32_t CSsCtrl::SH_DeletePage(uint64_t, uint32_t, uint32_t) { return kCtrlPending; }
uint32_t CSsCtrl::SH_SetCurrentPage(uint64_t, uint32_t, uint32_t, bool) { return kCtrlPending; }
uint32_t CSsCtrl::SH_GetCurrentPageId(uint64_t, uint32_t, uint32_t*) { return kCtrlPending; }
uint32_t CSsCtrl::SH_IsExistAnnoDets(uint64_t, bool*) { return kCtrlPending; }
uint32_t CSsCtrl::SH_UpdateAnnoOwnerWnd(void*) { return kCtrlPending; }
uint32_t CSsCtrl::SH_AddAnnotNameDisplay(const void*) { return kCtrlPending; }
uint32_t CSsCtrl::SH_SetAnnotWindowAttribute(uint64_t, uint32_t) { return kCtrlPending; }
uint32_t CSsCtrl::SH_SetBgColor(uint64_t, uint32_t) { return kCtrlPending; }
uint32_t CSsCtrl::SH_ProcessAnnotMsgById(uint32_t, const void*, uint32_t) { return kCtrlPending; }
void CSsCtrl::SH_ShareStartNotify() {}

uint32_t CSsCtrl::SH_UpdateDecodeFrameTimeTaken(uint64_t, uint32_t) { return kCtrlPending; }
uint32_t CSsCtrl::SH_UpdateJBBufferUsedLevel(uint64_t, uint32_t) { return kCtrlPending; }
uint32_t CSsCtrl::SH_ExpectFrameRateTimeout(uint64_t, uint32_t) { return kCtrlPending; }
void CSsCtrl::SH_OnMouseInfoUpdate(int32_t, int32_t, int32_t, int32_t, int32_t) {}
void CSsCtrl::SH_ViewUpdateYuvData(int32_t, int32_t, const void*, uint32_t) {}
uint32_t CSsCtrl::SH_ViewUpdateTextureId(uint32_t, uint32_t, uint32_t, uint32_t) { return kCtrlPending; }
uint32_t CSsCtrl::SH_IsDevType14() { return GetDeviceType() == SS_DEVICE_TYPE_KORVIX ? 1 : 0; }
void CSsCtrl::UpdateCastResolution(uint32_t, uint32_t) {}
uint32_t CSsCtrl::SH_UpdateMaxRecvBandwidth(uint32_t) { return kCtrlPending; }
uint32_t CSsCtrl::SH_ResetToH265() { return kCtrlPending; }
uint32_t CSsCtrl::SH_ConfigMonitorInfo(uint32_t, uint32_t) { return kCtrlPending; }
void CSsCtrl::QELMediaMessageFun(uint32_t, uint64_t, uint16_t, const void*) {}
uint32_t CSsCtrl::SH_SetAuxDotFrequence(uint64_t, uint32_t) { return kCtrlPending; }
uint32_t CSsCtrl::SH_EnableSuperResolution(uint64_t, uint32_t) { return kCtrlPending; }
