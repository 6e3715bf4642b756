// The role's annotation operations: the application's editing calls pass
// to the role's annotation layer, most of them only while the role user's
// share runs; the layer's callbacks reach the session through the
// dispatcher and the application through the component callback.
#include <cstring>

#include "dataconf/mcs/mc_log.h"
#include "dataconf/screenshare/ss_anno_trail.h"
#include "dataconf/screenshare/ss_dispatcher.h"
#include "dataconf/screenshare/ss_role.h"

#define SSRA_LOG(level) MC_LOG(level) << "[TCSS]"

namespace {

// The layer's own failures (1101 to 1200) reach the application raised
// into the role's range, so they never read as the component's codes.
constexpr uint32_t kSsAnnoLayerFirst = 1101;
constexpr uint32_t kSsAnnoLayerLast = 1200;
constexpr uint32_t kSsAnnoLayerRaise = 150;
constexpr uint32_t kSsAnnoNoAnnotation = 1250;
constexpr uint32_t kSsCbAnnotation = 30;
constexpr uint64_t kSsCbAnnoUserName = 3;
constexpr uint64_t kSsCbAnnoNameDisplay = 5;

uint32_t SsAnnoRaise(uint32_t ret) {
  return (ret >= kSsAnnoLayerFirst && ret <= kSsAnnoLayerLast) ? ret + kSsAnnoLayerRaise : ret;
}

}  // namespace

bool CSsRole::AnnoShareRunning() {
  if (m_pState == nullptr) return false;
  uint32_t type = 0;
  uint32_t major = 0;
  uint32_t sub = 0;
  if (m_pState->GetShareState(GetUserNo(), type, major, sub) != SS_OK) return false;
  return major != 0;
}

// Gated operations: share running, then a layer, then the raised result.
#define SSRA_GATED(call)                                 \
  do {                                                   \
    if (!AnnoShareRunning()) return SS_ERR_INVALIDSTATE; \
    if (m_pAnno == nullptr) return SS_ERR_INVALIDSTATE;  \
    return SsAnnoRaise(m_pAnno->call);                   \
  } while (0)
#define SSRA_UNGATED(call)                              \
  do {                                                  \
    if (m_pAnno == nullptr) return SS_ERR_INVALIDSTATE; \
    return SsAnnoRaise(m_pAnno->call);                  \
  } while (0)

uint32_t CSsRole::InitResources(const DsResourceInput* records, uint32_t count) {
  SSRA_UNGATED(InitResources(records, count));
}

uint32_t CSsRole::RegCustomerAnnot(const DsCustomTypeInput* records, uint32_t count) {
  SSRA_UNGATED(RegCustomerAnnot(records, count));
}

uint32_t CSsRole::SetPen(int32_t type, const SsAnnoPen* pen, DsPenInfo* previous) {
  if (pen != nullptr) {
    SSRA_LOG(MC_LOG_INFO) << "==> CSsRole::SetPen color:" << pen->color
                          << ", width_level:" << pen->widthLevel << ", width:" << pen->width;
  }
  SSRA_UNGATED(SetPen(type, pen, previous));
}

uint32_t CSsRole::SetBrush(const SsAnnoBrush* brush, DsBrushInfo* previous) {
  SSRA_UNGATED(SetBrush(brush, previous));
}

namespace {

// The role's step of the creation trail with the share state it saw.
void SsRoleCreateStep(uint8_t step, const SsShareState& state, const CSsAnnotation* anno) {
  MC_Log_Line line(MC_LOG_MODULE_OPER, MC_LOG_INFO, __FUNCTION__, __FILE__, __LINE__);
  SsAnnoTrailBegin(line, SS_TRAIL_CREATE, step);
  line << "[MajorState:" << state.dwMajorState << ", SubState:" << state.dwSubState
       << ", pAnno:" << reinterpret_cast<uintptr_t>(anno) << "]";
}

}  // namespace

uint32_t CSsRole::CreateAnnotStart(uint32_t type, uint32_t subType, const DsPoint& point) {
  if (m_pState == nullptr) return SS_ERR_INVALIDSTATE;
  SsShareState state;
  GetShareState(state);
  SsRoleCreateStep(2, state, m_pAnno);
  if (state.dwMajorState == 0 || m_pAnno == nullptr) return SS_ERR_INVALIDSTATE;
  return SsAnnoRaise(m_pAnno->CreateAnnotStart(type, subType, point));
}

uint32_t CSsRole::NewAnnotData(void* record) {
  if (m_pState == nullptr) return SS_ERR_INVALIDSTATE;
  SsShareState state;
  GetShareState(state);
  SsRoleCreateStep(6, state, m_pAnno);
  if (state.dwMajorState == 0 || m_pAnno == nullptr) return SS_ERR_INVALIDSTATE;
  return SsAnnoRaise(m_pAnno->CreateAnnotUpdateData(record));
}

uint32_t CSsRole::CreateAnnotDone(uint32_t cancel, uint32_t* id) {
  if (m_pState == nullptr) return SS_ERR_INVALIDSTATE;
  SsShareState state;
  GetShareState(state);
  SsRoleCreateStep(10, state, m_pAnno);
  SSRA_LOG(MC_LOG_INFO) << "==> CSsRole::CreateAnnotDone bCancel:" << cancel
                        << ", pAnnotId:" << reinterpret_cast<uintptr_t>(id)
                        << ", MajorState:" << state.dwMajorState
                        << ", SubState:" << state.dwSubState;
  if (state.dwMajorState == 0 || m_pAnno == nullptr || id == nullptr) return SS_ERR_INVALIDSTATE;
  *id = 0;
  *id = m_pAnno->CreateAnnotDone(cancel);
  return ((cancel & 1u) == 0 && *id == 0) ? kSsAnnoNoAnnotation : SS_OK;
}

uint32_t CSsRole::AnnotTextCreate(const AnnotTextInfo* info, uint32_t* annotId) {
  SSRA_LOG(MC_LOG_INFO) << "==> CSsRole::AnnotTextCreate";
  SSRA_GATED(AnnotTextCreate(info, annotId));
}

uint32_t CSsRole::AnnotTextUpdate(uint32_t annotId, const AnnotTextInfo* info, bool delayDraw) {
  SSRA_GATED(AnnotTextUpdate(annotId, info, delayDraw));
}

uint32_t CSsRole::AnnotTextGetInfo(uint32_t annotId, AnnotTextInfo* info) {
  SSRA_GATED(AnnotTextGetInfo(annotId, info));
}

uint32_t CSsRole::LaserPointerCreate(DsSize size, bool bLocal, uint16_t localIndex,
                                     int32_t picFormat, const uint8_t* pData, int32_t dataLen,
                                     int32_t width, int32_t height, DsPoint anchor) {
  SSRA_LOG(MC_LOG_INFO) << "==> CSsRole::LaserPointerCreate";
  SSRA_GATED(LaserPointerCreate(size, bLocal, localIndex, picFormat, pData, dataLen, width, height,
                                anchor));
}

uint32_t CSsRole::LaserPointerMove(DsPoint point) { SSRA_GATED(LaserPointerMove(point)); }

uint32_t CSsRole::LaserPointerStop() {
  SSRA_LOG(MC_LOG_INFO) << "==> CSsRole::LaserPointerStop";
  SSRA_GATED(LaserPointerStop());
}

uint32_t CSsRole::HitTest(DsPoint point, int32_t hitMode, uint32_t userNo, int32_t& hitCode,
                          uint16_t& annotType, uint32_t& hit) {
  hit = 0;
  if (!AnnoShareRunning()) return SS_ERR_INVALIDSTATE;
  if (m_pAnno == nullptr) return SS_OK;
  int32_t code = hitCode;
  uint16_t type = annotType;
  hit = m_pAnno->HitTest(point, hitMode, userNo, &code, &type);
  hitCode = code;
  annotType = type;
  return SS_OK;
}

uint32_t CSsRole::HitTestRect(DsRect* rect, int32_t hitMode, uint32_t userId, const uint32_t** ids,
                              uint32_t* count) {
  if (rect == nullptr) return SS_ERR_NULL_ARG;
  SSRA_LOG(MC_LOG_INFO) << "==> CSsRole::HitTestRect rect(" << rect->left << "," << rect->right
                        << "," << rect->top << "," << rect->bottom << "), hitMode:" << hitMode
                        << ", user:" << userId;
  SSRA_GATED(HitTestRect(rect, hitMode, userId, ids, count));
}

uint32_t CSsRole::HitTestRectByUserNo(DsRect* rect, int32_t hitMode, uint64_t userNo,
                                      const uint32_t** ids, uint32_t* count) {
  if (rect == nullptr) return SS_ERR_NULL_ARG;
  SSRA_LOG(MC_LOG_INFO) << "==> CSsRole::HitTestRectByUserNo rect(" << rect->left << ","
                        << rect->right << "," << rect->top << "," << rect->bottom
                        << "), hitMode:" << hitMode << ", user:" << userNo;
  SSRA_GATED(HitTestRectByUserNo(rect, hitMode, userNo, ids, count));
}

uint32_t CSsRole::HitTestLine(DsPoint start, DsPoint end, int32_t hitMode, uint64_t userNo,
                              const uint32_t** ids, uint32_t* count) {
  SSRA_GATED(HitTestLine(start, end, hitMode, userNo, ids, count));
}

uint32_t CSsRole::SelectStart(DsPoint point) { SSRA_GATED(SelectStart(point)); }
uint32_t CSsRole::SelectUpdate(DsPoint point) { SSRA_GATED(SelectUpdate(point)); }
uint32_t CSsRole::SelectDone() { SSRA_GATED(SelectDone()); }
uint32_t CSsRole::SelectAnnot(uint32_t annotId) { SSRA_GATED(SelectAnnot(annotId)); }

uint32_t CSsRole::SelectAnnots(const uint32_t* ids, int32_t count, int32_t selectType,
                               uint32_t userNo, bool delayDraw) {
  SSRA_GATED(SelectAnnots(ids, count, selectType, userNo, delayDraw));
}

uint32_t CSsRole::UnSelectAnnot(uint32_t annotId) { SSRA_GATED(UnSelectAnnot(annotId)); }

uint32_t CSsRole::UnSelectAnnots(const uint32_t* ids, int32_t count, bool delayDraw) {
  SSRA_GATED(UnSelectAnnots(ids, count, delayDraw));
}

uint32_t CSsRole::DeleteAnnot(uint32_t annotId) {
  SSRA_LOG(MC_LOG_INFO) << "==> CSsRole::DeleteAnnot id:" << annotId;
  SSRA_GATED(DeleteAnnot(annotId));
}

uint32_t CSsRole::DeleteAnnots(const uint32_t* ids, int32_t count) {
  SSRA_GATED(DeleteAnnots(ids, count));
}
uint32_t CSsRole::DeleteAllAnoots() { SSRA_UNGATED(DeleteAllAnnots()); }
uint32_t CSsRole::GetAnnotInfo(uint32_t annotId, DsAnnotInfo* info) {
  SSRA_UNGATED(GetAnnotInfo(annotId, info));
}

uint32_t CSsRole::EditAnnotStart(const uint32_t* ids, int32_t count, uint32_t grabbedId,
                                 uint32_t editType, DsPoint point) {
  SSRA_GATED(EditAnnotStart(ids, count, grabbedId, editType, point));
}

uint32_t CSsRole::EditAnnotUpdate(DsPoint point) { SSRA_GATED(EditAnnotUpdate(point)); }
uint32_t CSsRole::EditAnnotDone(uint32_t cancel) { SSRA_GATED(EditAnnotDone(cancel)); }

#undef SSRA_GATED
#undef SSRA_UNGATED

uint32_t CSsRole::SetAnnoNameDisplayCtrl(bool display) {
  if (m_pAnno == nullptr) return SS_ERR_INVALIDSTATE;
  return m_pAnno->SetAnnoNameDisplayCtrl(display);
}

uint32_t CSsRole::IsExistAnnoDets(bool* exists) {
  if (m_pAnno == nullptr) return SS_ERR_INVALIDSTATE;
  return m_pAnno->IsExistAnnoDets(exists);
}

uint32_t CSsRole::AddAnnotNameDisplay(SsAnnoNameRecord* info) {
  if (m_pAnno == nullptr) return SS_ERR_INVALIDSTATE;
  return m_pAnno->AddAnnotNameDisplay(info);
}

void CSsRole::UpdateAnnoOwnerWnd(void* ownerWnd) {
  if (m_pAnno != nullptr) m_pAnno->UpdateAnnoOwnerWnd(ownerWnd);
}

uint32_t CSsRole::HandleAnnoAdd(uint64_t sharer, MC_Reg_Edit* edit, uint32_t annotId,
                                const void* archive, uint32_t isLaser) {
  SSRA_LOG(MC_LOG_INFO) << "==> CSsRole::HandleAnnoAdd annotId:" << annotId
                        << ", isLaser:" << isLaser;
  if (m_pAnno == nullptr) return SS_OK;
  return m_pAnno->HandleRemoteAnnoAdd(sharer, edit, annotId, archive, isLaser);
}

uint32_t CSsRole::HandleAnnoUpdate(const char* editName, const uint8_t* data, uint32_t length,
                                   uint32_t reload) {
  SSRA_LOG(MC_LOG_DEBUG) << "==> CSsRole::HandleAnnoUpdate length:" << length
                         << ", reload:" << reload;
  if (m_pAnno == nullptr) return SS_OK;
  {
    MC_Log_Line line(MC_LOG_MODULE_NORMAL, MC_LOG_INFO, __FUNCTION__, __FILE__, __LINE__);
    SsAnnoTrailBegin(line, SS_TRAIL_RECEIVE, 6);
    line << "[pAnno:" << reinterpret_cast<uintptr_t>(m_pAnno) << "]";
  }
  return m_pAnno->HandleRemoteAnnoUpdate(editName, data, length, reload);
}

uint32_t CSsRole::HandleAnnoDelete(uint32_t annotId, uint32_t isLaser) {
  SSRA_LOG(MC_LOG_INFO) << "==> CSsRole::HandleAnnoDelete annotId:" << annotId
                        << ", isLaser:" << isLaser;
  if (m_pAnno == nullptr) return SS_OK;
  return m_pAnno->HandleRemoteAnnoDelete(annotId, isLaser);
}

uint32_t CSsRole::GetAnnoDocId() const { return m_pAnno != nullptr ? m_pAnno->GetDocId() : 0; }

uint32_t CSsRole::CreatAnnoRootKey(uint64_t sharerUserNo) {
  if (m_pDispatcher == nullptr || m_pAnno == nullptr) return SS_ERR_NULL_ARG;
  const uint32_t docId = m_pAnno->GetDocId();
  SSRA_LOG(MC_LOG_INFO) << "=== CSsRole::CreatAnnoRootKey m_dwDocID=" << docId;
  // The key appears when the server confirms it; nothing to wait for here.
  (void)m_pDispatcher->CreateRootKey(sharerUserNo, docId);
  return SS_OK;
}

MC_Reg_Edit* CSsRole::CreateAnnotEdit(uint64_t sharerUserNo, uint32_t pageId, uint32_t annotId) {
  if (m_pDispatcher == nullptr) return nullptr;
  return m_pDispatcher->CreateAnnotEdit(sharerUserNo, pageId, annotId);
}

uint32_t CSsRole::DeleteAnnotEdit(uint64_t sharerUserNo, uint32_t pageId, uint32_t annotId) {
  if (m_pDispatcher == nullptr) return SS_OK;
  return m_pDispatcher->DeleteAnnotEdit(sharerUserNo, pageId, annotId);
}

void CSsRole::SendEditData(uint64_t sharerUserNo, uint32_t pageId, uint32_t annotId,
                           const uint8_t* data, uint32_t size, uint32_t begin, uint32_t end) {
  if (m_pDispatcher == nullptr) {
    SSRA_LOG(MC_LOG_ERROR) << "<== CSsRole::SendEditData() m_pDispatcher is NULL!";
    return;
  }
  m_pDispatcher->SendEditData(sharerUserNo, pageId, annotId, data, size, begin, end);
}

uint32_t CSsRole::OnAnnoGetUserName(void* first, void* second) {
  return Notify(kSsCbAnnotation, kSsCbAnnoUserName, 0, reinterpret_cast<uintptr_t>(first), second,
                0);
}

uint32_t CSsRole::OnAnnoAddAnnotNameDisPlay(SsAnnoNameRecord* info) {
  return Notify(kSsCbAnnotation, kSsCbAnnoNameDisplay, 0, 0, info, SS_ANNO_NAME_RECORD_SIZE);
}
