// The annotation layer's editing operations: each passes the caller's
// values to the model with the layer's document and page in front, points
// in view pixels converted to shared-screen coordinates, and the pens
// remembered so they can be applied again when the geometry changes.
#include <cstring>

#include "dataconf/mcs/mc_log.h"
#include "dataconf/screenshare/ss_anno_trail.h"
#include "dataconf/screenshare/ss_annotation.h"
#include "dataconf/screenshare/ss_result_codes.h"
#include "support/securec/securec.h"

#define SSAE_LOG(level) MC_LOG(level) << "[TCSS]"

// The model's editing slots take their arguments once its editing lands;
// until then they answer "not available" and the arguments stay here.
#define withArguments asItStands

namespace {

// Puts two 32-bit values into the one 64-bit word the model's pen and brush calls take: `low` in
// bits 0 to 31, `high` in bits 32 to 63. Style 1 with colour 0xFF gives 0x000000FF00000001. Each
// half is widened before the shift, because shifting a 32-bit value by 32 is undefined.
uint64_t SsAnnoPack(uint32_t low, uint32_t high) {
  return static_cast<uint64_t>(low) | (static_cast<uint64_t>(high) << 32);
}

}  // namespace

// Calls the model without a null check, so the caller must know that m_pFormat is set. The model's
// result is dropped on purpose, as the cast shows.
void CSsAnnotation::ModelSetMyUserNo(uint64_t userNo) { (void)m_pFormat->SetMyUserNo(userNo); }

void CSsAnnotation::ModelSetSharerUserNo(uint64_t userNo) { m_pFormat->SetSharerUserNo(userNo); }

// Hands a pen to the model and keeps a copy of types 1 and 2. Another type still reaches the model
// but is not remembered. Without a model the pen is not remembered either, so a pen set before
// Init has to be set again.
uint32_t CSsAnnotation::SetPen(int32_t type, const SsAnnoPen* pen, DsPenInfo* previous) {
  if (m_pFormat == nullptr) {
    SSAE_LOG(MC_LOG_ERROR) << "=E== CSsAnnotation::SetPen. m_pFormat is Null.";
    return SS_ERR_INVALIDSTATE;
  }
  if (pen == nullptr) return SS_ERR_NULL_ARG;
  const SsAnnoPen given = *pen;
  // Stored before the model is asked, so the remembered pen is the last one requested even when
  // the model answers with an error.
  if (type == SS_ANNO_PEN_DRAW) m_pen1 = given;
  if (type == SS_ANNO_PEN_SECOND) m_pen2 = given;
  SSAE_LOG(MC_LOG_INFO) << "== CSsAnnotation::SetPen. stPen.width: " << given.width
                        << ", stPen.width_level" << given.widthLevel
                        << ", m_dFactorX:" << m_dFactorX
                        << ", m_fFactorDisplay:" << m_fFactorDisplay;
  // The first word carries style and colour, the second width and width level: width 3 at level 2
  // travels as 0x0000000200000003. The signed values are cast to 32 bits first, so a width of -1
  // fills only the low half as 0xFFFFFFFF and cannot spill its sign into the level.
  return m_pFormat->SetPen(
      type, SsAnnoPack(given.style, given.color),
      SsAnnoPack(static_cast<uint32_t>(given.width), static_cast<uint32_t>(given.widthLevel)),
      previous);
}

// Packs style and colour as SetPen does, but the layer keeps no copy of the brush; the model alone
// holds it.
uint32_t CSsAnnotation::SetBrush(const SsAnnoBrush* brush, DsBrushInfo* previous) {
  if (m_pFormat == nullptr) {
    SSAE_LOG(MC_LOG_ERROR) << "=E== CSsAnnotation::SetBrush. Format is Null.";
    return SS_ERR_INVALIDSTATE;
  }
  if (brush == nullptr) return SS_ERR_NULL_ARG;
  return m_pFormat->SetBrush(SsAnnoPack(brush->style, brush->color), previous);
}

uint32_t CSsAnnotation::RegCustomerAnnot(const DsCustomTypeInput* records, uint32_t count) {
  if (m_pFormat == nullptr) {
    SSAE_LOG(MC_LOG_ERROR) << "=== CSsAnnotation::RegCustomerAnnot. Format is Null.";
    return SS_ERR_INVALIDSTATE;
  }
  SSAE_LOG(MC_LOG_INFO) << "CSsAnnotation::RegCustomerAnnot, nCount = " << count;
  return m_pFormat->RegCustomerAnnot(records, count);
}

// Answers SS_OK in every case: without a model the records are simply not passed on, and the
// model's own outcome is not reported. A caller cannot learn from the result whether the resources
// were taken.
uint32_t CSsAnnotation::InitResources(const DsResourceInput* records, uint32_t count) {
  if (m_pFormat != nullptr) m_pFormat->InitResources(records, count);
  return SS_OK;
}

void CSsAnnotation::SetBgColor(uint32_t colour) {
  if (m_pFormat == nullptr) {
    SSAE_LOG(MC_LOG_ERROR) << "CAsAnnotation::SetBgColor..NULL == m_pFormat";
    return;
  }
  SSAE_LOG(MC_LOG_INFO) << "CSsAnnotation::SetBgColor...bgColor=" << colour;
  m_pFormat->SetBgColor(colour);
}

// Opens the creation of one annotation; CreateAnnotUpdateData and CreateAnnotDone carry on with it
// and name neither document nor page themselves. The trail line is written without a model too,
// with the invalid-state result and a zero model pointer.
uint32_t CSsAnnotation::CreateAnnotStart(uint32_t type, uint32_t subType, DsPoint point) {
  const DsPoint shared = ToShared(point);
  uint32_t ret = SS_ERR_INVALIDSTATE;
  if (m_pFormat != nullptr) {
    // Remembered for CreateAnnotUpdateData, which decides by it whether to convert points. It is
    // set before the model answers and stays set when the model refuses, until CreateAnnotDone
    // clears it or another start replaces it.
    annoType = type;
    // Type and subtype are cut to their low 16 bits for the model, while annoType and the trail
    // keep the full value.
    ret = m_pFormat->CreateAnnotStart(m_dwDocID, m_dwPageID, static_cast<int32_t>(type & 0xFFFFu),
                                      static_cast<int32_t>(subType & 0xFFFFu), shared);
  }
  MC_Log_Line line(MC_LOG_MODULE_OPER, MC_LOG_DEBUG, __FUNCTION__, __FILE__, __LINE__);
  SsAnnoTrailBegin(line, SS_TRAIL_CREATE, 3);
  line << "[Ret:" << ret << ", DID:" << m_dwDocID << ", PID:" << m_dwPageID << ", AType:" << type
       << ", FX:" << m_dFactorX << ", FY:" << m_dFactorY << ", x:" << shared.x << ", y:" << shared.y
       << ", pF:" << reinterpret_cast<uintptr_t>(m_pFormat) << "]";
  return ret;
}

// Feeds the next piece of data to the creation in progress. While type 12 is being drawn the
// leading point of the caller's record is overwritten with its converted value, so the same record
// must not be passed twice without a fresh point, or it would be converted twice. For other types
// the record passes through as given. A null record is handed on to the model.
uint32_t CSsAnnotation::CreateAnnotUpdateData(void* record) {
  uint32_t ret = SS_ERR_INVALIDSTATE;
  DsPoint shown{};
  if (m_pFormat != nullptr) {
    if (record != nullptr && annoType == SS_ANNO_TYPE_CONVERTED_UPDATE) {
      DsPoint point;
      // Copied out and back with memcpy because an untyped record promises no alignment for a
      // DsPoint. Only the leading point is rewritten; whatever follows it in the record stays as
      // it was.
      std::memcpy(&point, record, sizeof(point));
      point = ToShared(point);
      std::memcpy(record, &point, sizeof(point));
    }
    // Taken after the conversion and before the model call, so the trail shows the coordinates the
    // model was given. It stays 0, 0 for a null record or without a model.
    if (record != nullptr) std::memcpy(&shown, record, sizeof(shown));
    ret = m_pFormat->CreateAnnotUpdateData(record);
  }
  MC_Log_Line line(MC_LOG_MODULE_OPER, MC_LOG_DEBUG, __FUNCTION__, __FILE__, __LINE__);
  SsAnnoTrailBegin(line, SS_TRAIL_CREATE, 7);
  line << "[Ret:" << ret << ", DID:" << m_dwDocID << ", PID:" << m_dwPageID
       << ", AType:" << annoType << ", FX:" << m_dFactorX << ", FY:" << m_dFactorY
       << ", x:" << shown.x << ", y:" << shown.y
       << ", pFormat:" << reinterpret_cast<uintptr_t>(m_pFormat) << "]";
  return ret;
}

// Finishes or cancels the creation and returns the id the model gives, or 0 without a model.
uint32_t CSsAnnotation::CreateAnnotDone(uint32_t cancel) {
  uint32_t id = 0;
  // Kept aside for the trail line, since annoType is cleared before that line is written.
  const uint32_t type = annoType;
  if (m_pFormat != nullptr) {
    // Only the lowest bit of `cancel` counts: 1 and 3 cancel, 0 and 2 do not.
    id = m_pFormat->CreateAnnotDone((cancel & 1u) != 0);
  }
  // Cleared after the model call, whatever its outcome and even without a model, so later updates
  // are not converted until a new CreateAnnotStart sets a type.
  annoType = 0;
  MC_Log_Line line(MC_LOG_MODULE_OPER, MC_LOG_DEBUG, __FUNCTION__, __FILE__, __LINE__);
  SsAnnoTrailBegin(line, SS_TRAIL_CREATE, 11);
  line << "[AID:" << id << ", DID:" << m_dwDocID << ", PID:" << m_dwPageID << ", AType:" << type
       << ", pF:" << reinterpret_cast<uintptr_t>(m_pFormat) << "]";
  return id;
}

// Logs and leaves the calling method with SS_ERR_INVALIDSTATE when there is no model. The do/while
// shell makes it one statement that takes its semicolon like a call. It suits only methods whose
// result is such a code; those that answer differently without a model, such as HitTest or
// SetAnnoNameDisplayCtrl, write their own test.
#define SSAE_REQUIRE_FORMAT(text)       \
  do {                                  \
    if (m_pFormat == nullptr) {         \
      SSAE_LOG(MC_LOG_ERROR) << (text); \
      return SS_ERR_INVALIDSTATE;       \
    }                                   \
  } while (0)

// The text record goes to the model as given: no coordinates in it are converted here.
uint32_t CSsAnnotation::AnnotTextCreate(const AnnotTextInfo* info, uint32_t* annotId) {
  SSAE_REQUIRE_FORMAT("=== CAsAnnotation::AnnotTextCreate. Format is Null.");
  return m_pFormat->AnnotTextCreate(m_dwDocID, m_dwPageID, info, annotId);
}

uint32_t CSsAnnotation::AnnotTextUpdate(uint32_t annotId, const AnnotTextInfo* info,
                                        bool delayDraw) {
  SSAE_REQUIRE_FORMAT("=== CAsAnnotation::AnnotTextUpdate. Format is Null.");
  return m_pFormat->AnnotTextUpdate(m_dwDocID, m_dwPageID, annotId, info, delayDraw);
}

uint32_t CSsAnnotation::AnnotTextGetInfo(uint32_t annotId, AnnotTextInfo* info) {
  SSAE_REQUIRE_FORMAT("=== CAsAnnotation::AnnotTextGetInfo. Format is Null.");
  return m_pFormat->AnnotTextGetInfo(m_dwDocID, m_dwPageID, annotId, info);
}

// Opens an edit of the listed annotations, with the grab point converted. This is the only one of
// the three edit calls that names document, page and ids, so EditAnnotUpdate and EditAnnotDone
// make sense only after it.
uint32_t CSsAnnotation::EditAnnotStart(const uint32_t* ids, int32_t count, uint32_t grabbedId,
                                       uint32_t editType, DsPoint point) {
  SSAE_REQUIRE_FORMAT("=== CAsAnnotation::EditAnnotStart. Format is Null.");
  const DsPoint shared = ToShared(point);
  return m_pFormat->EditAnnotStart(m_dwDocID, m_dwPageID, ids, count, grabbedId, editType, shared);
}

uint32_t CSsAnnotation::EditAnnotUpdate(DsPoint point) {
  SSAE_REQUIRE_FORMAT("=== CAsAnnotation::EditAnnotUpdate. Format is Null.");
  const DsPoint shared = ToShared(point);
  return m_pFormat->EditAnnotUpdate(shared);
}

// As in CreateAnnotDone, only the lowest bit of `cancel` decides.
uint32_t CSsAnnotation::EditAnnotDone(uint32_t cancel) {
  SSAE_REQUIRE_FORMAT("=== CAsAnnotation::EditAnnotDone. Format is Null.");
  return m_pFormat->EditAnnotDone((cancel & 1u) != 0);
}

uint32_t CSsAnnotation::LaserPointerCreate(DsSize size, bool bLocal, uint16_t localIndex,
                                           int32_t picFormat, const uint8_t* pData, int32_t dataLen,
                                           int32_t width, int32_t height, DsPoint anchor) {
  SSAE_REQUIRE_FORMAT("=== CAsAnnotation::LaserPointerCreate. Format is Null.");
  return m_pFormat->LaserPointerCreate(size, bLocal, localIndex, picFormat, pData, dataLen, width,
                                       height, anchor);
}

// The point goes on without ToShared; converting it here would scale it a second time.
uint32_t CSsAnnotation::LaserPointerMove(DsPoint point) {
  SSAE_REQUIRE_FORMAT("=== CAsAnnotation::LaserPointerMove. Format is Null.");
  return m_pFormat->LaserPointerMove(point);
}

uint32_t CSsAnnotation::LaserPointerStop() {
  SSAE_REQUIRE_FORMAT("=== CAsAnnotation::LaserPointerStop. Format is Null.");
  return m_pFormat->LaserPointerStop();
}

// Without a model this answers 0, not an error code, and leaves `hitCode` and `annotType`
// untouched, so the caller should set them beforehand.
uint32_t CSsAnnotation::HitTest(DsPoint point, int32_t hitMode, uint32_t userNo, int32_t* hitCode,
                                uint16_t* annotType) {
  if (m_pFormat == nullptr) {
    SSAE_LOG(MC_LOG_ERROR) << "=== CAsAnnotation::HitTest. Format is Null. ret: " << 0;
    return 0;
  }
  SSAE_LOG(MC_LOG_INFO) << "=== CAsAnnotation::HitTest. hitMode: " << hitMode;
  const DsPoint shared = ToShared(point);
  return m_pFormat->HitTest(m_dwDocID, m_dwPageID, shared, hitMode, userNo, hitCode, annotType);
}

// Converts the two corners as separate points, so an edge lands where a single point at the same
// place would. The corners are not sorted: this step does not put a rectangle dragged from bottom
// right to top left in order. `rect` must not be null; both rectangle tests check it first.
void CSsAnnotation::ToSharedInPlace(DsRect* rect) const {
  const DsPoint a = ToShared(DsPoint{rect->left, rect->top});
  const DsPoint b = ToShared(DsPoint{rect->right, rect->bottom});
  *rect = DsRect{a.x, a.y, b.x, b.y};
}

// Finds the annotations in a rectangle, filtered by a 32-bit user id. The caller's rectangle holds
// shared-screen coordinates afterwards, so a repeated test needs the view rectangle again.
uint32_t CSsAnnotation::HitTestRect(DsRect* rect, int32_t hitMode, uint32_t userId,
                                    const uint32_t** ids, uint32_t* count) {
  if (m_pFormat == nullptr) {
    SSAE_LOG(MC_LOG_ERROR) << "=== CAsAnnotation::HitTest. Format is Null. ret: "
                           << SS_ERR_INVALIDSTATE;
    return SS_ERR_INVALIDSTATE;
  }
  if (rect == nullptr) return SS_ERR_NULL_ARG;
  ToSharedInPlace(rect);
  const uint32_t ret =
      m_pFormat->HitTestRect(m_dwDocID, m_dwPageID, rect, hitMode, userId, ids, count);
  // `count` is read after the model call and so shows what the model reported; a null `count` is
  // logged as 0.
  SSAE_LOG(MC_LOG_INFO) << "=== CAsAnnotation::HitTestRect. hitMode: " << hitMode
                        << ", userId:" << userId << ", nCount:" << (count != nullptr ? *count : 0)
                        << ", ret:" << ret;
  return ret;
}

// The same test by 64-bit user number, with different answers: a missing model gives
// SS_ERR_NULL_ARG here, where HitTestRect gives SS_ERR_INVALIDSTATE.
uint32_t CSsAnnotation::HitTestRectByUserNo(DsRect* rect, int32_t hitMode, uint64_t userNo,
                                            const uint32_t** ids, uint32_t* count) {
  if (m_pFormat == nullptr || rect == nullptr) {
    SSAE_LOG(MC_LOG_ERROR) << "=== CAsAnnotation::HitTestRectByUserNo. param is Null. m_pFormat: "
                           << reinterpret_cast<uintptr_t>(m_pFormat)
                           << " rect: " << reinterpret_cast<uintptr_t>(rect);
    return SS_ERR_NULL_ARG;
  }
  // Without a usable factor on both axes no conversion is tried. The test stands before
  // ToSharedInPlace, so a refused call leaves the caller's rectangle as it was.
  if (m_dFactorX == 0.0 || m_dFactorY == 0.0) {
    SSAE_LOG(MC_LOG_ERROR)
        << "=== CAsAnnotation::HitTestRectByUserNo. m_dFactor is zero, m_dFactorX: " << m_dFactorX
        << " m_dFactorY: " << m_dFactorY;
    return SS_ERR_NULL_ARG;
  }
  ToSharedInPlace(rect);
  const uint32_t ret =
      m_pFormat->HitTestRectByUserNo(m_dwDocID, m_dwPageID, rect, hitMode, userNo, ids, count);
  SSAE_LOG(MC_LOG_INFO) << "=== CAsAnnotation::HitTestRectByUserNo. hitMode: " << hitMode
                        << ", userNo:" << userNo << ", nCount:" << (count != nullptr ? *count : 0)
                        << ", ret:" << ret;
  return ret;
}

// Both ends arrive by value, so unlike in the rectangle tests the caller's points keep their view
// coordinates.
uint32_t CSsAnnotation::HitTestLine(DsPoint start, DsPoint end, int32_t hitMode, uint64_t userNo,
                                    const uint32_t** ids, uint32_t* count) {
  if (m_pFormat == nullptr) {
    SSAE_LOG(MC_LOG_ERROR) << "=== CAsAnnotation::HitTest. Format is Null. ret: "
                           << SS_ERR_INVALIDSTATE;
    return SS_ERR_INVALIDSTATE;
  }
  const DsPoint a = ToShared(start);
  const DsPoint b = ToShared(end);
  const uint32_t ret =
      m_pFormat->HitTestLine(m_dwDocID, m_dwPageID, a, b, hitMode, userNo, ids, count);
  SSAE_LOG(MC_LOG_INFO) << "=== CAsAnnotation::HitTestLine. hitMode: " << hitMode
                        << ", userNo:" << userNo << ", nCount:" << (count != nullptr ? *count : 0)
                        << ", ret:" << ret;
  return ret;
}

// Opens the selection on the layer's document and page. SelectUpdate and SelectDone name neither
// and therefore depend on this call coming first.
uint32_t CSsAnnotation::SelectStart(DsPoint point) {
  SSAE_REQUIRE_FORMAT("=== CAsAnnotation::SelectStart. Format is Null. ret: 1206");
  const uint32_t ret = m_pFormat->SelectStart(m_dwDocID, m_dwPageID, point);
  SSAE_LOG(MC_LOG_INFO) << "=== CAsAnnotation::SelectStart.";
  return ret;
}

uint32_t CSsAnnotation::SelectUpdate(DsPoint point) {
  SSAE_REQUIRE_FORMAT("=== CAsAnnotation::SelectUpdate. Format is Null. ret: 1206");
  return m_pFormat->SelectUpdate(point);
}

uint32_t CSsAnnotation::SelectDone() {
  SSAE_REQUIRE_FORMAT("=== CAsAnnotation::SelectDone. Format is Null. ret: 1206");
  return m_pFormat->SelectDone();
}

uint32_t CSsAnnotation::SelectAnnot(uint32_t annotId) {
  SSAE_REQUIRE_FORMAT("=== CAsAnnotation::SelectAnnot. Format is Null.");
  return m_pFormat->SelectAnnot(m_dwDocID, m_dwPageID, annotId);
}

uint32_t CSsAnnotation::SelectAnnots(const uint32_t* ids, int32_t count, int32_t selectType,
                                     uint32_t userNo, bool delayDraw) {
  SSAE_REQUIRE_FORMAT("=== CAsAnnotation::SelectAnnots. Format is Null.");
  SSAE_LOG(MC_LOG_INFO) << "=== CAsAnnotation::SelectAnnots. SelectMode: " << selectType
                        << " count = " << count;
  return m_pFormat->SelectAnnots(m_dwDocID, m_dwPageID, ids, count, selectType, userNo, delayDraw);
}

uint32_t CSsAnnotation::UnSelectAnnot(uint32_t annotId) {
  SSAE_REQUIRE_FORMAT("=== CAsAnnotation::UnSelectAnnot. Format is Null.");
  return m_pFormat->UnSelectAnnot(m_dwDocID, m_dwPageID, annotId);
}

uint32_t CSsAnnotation::UnSelectAnnots(const uint32_t* ids, int32_t count, bool delayDraw) {
  SSAE_REQUIRE_FORMAT("=== CAsAnnotation::UnSelectAnnots. Format is Null.");
  return m_pFormat->UnSelectAnnots(m_dwDocID, m_dwPageID, ids, count, delayDraw);
}

uint32_t CSsAnnotation::DeleteAnnot(uint32_t annotId) {
  SSAE_REQUIRE_FORMAT("=== CAsAnnotation::DeleteAnnot. Format is Null.");
  return m_pFormat->DeleteAnnot(m_dwDocID, m_dwPageID, annotId);
}

// Deletes on a document and page the caller names, rather than on the layer's present ones as
// DeleteAnnot does. There is no null check, so a model must exist.
uint32_t CSsAnnotation::DeleteAnnotOf(uint32_t docId, uint32_t pageId, uint32_t annotId) {
  return m_pFormat->DeleteAnnot(docId, pageId, annotId);
}

uint32_t CSsAnnotation::DeleteAnnots(const uint32_t* ids, int32_t count) {
  SSAE_REQUIRE_FORMAT("=== CAsAnnotation::DeleteAnnots. Format is Null.");
  return m_pFormat->DeleteAnnots(m_dwDocID, m_dwPageID, ids, count);
}

uint32_t CSsAnnotation::DeleteAllAnnots() {
  SSAE_REQUIRE_FORMAT("=== CAsAnnotation::DeleteAllAnnots. Format is Null.");
  return m_pFormat->DeleteAllAnnots(m_dwDocID, m_dwPageID);
}

uint32_t CSsAnnotation::GetAnnotInfo(uint32_t annotId, DsAnnotInfo* info) {
  SSAE_REQUIRE_FORMAT("=== CAsAnnotation::GetAnnotInfo. Format is Null.");
  return m_pFormat->GetAnnotInfo(m_dwDocID, m_dwPageID, annotId, info);
}

// Without a model this reports success, yet the choice is not stored anywhere in the layer, so it
// must be given again once Init has created one.
uint32_t CSsAnnotation::SetAnnoNameDisplayCtrl(bool display) {
  if (m_pFormat == nullptr) return SS_OK;
  SSAE_LOG(MC_LOG_INFO) << "== CSsAnnotation::SetAnnoNameDisplayCtrl() bDisplay = "
                        << (display ? "true" : "false");
  return m_pFormat->SetAnnoNameDisplayCtrl(display);
}

// Without a model the result is 0 and `exists` is not written; a caller should preset it to false.
uint32_t CSsAnnotation::IsExistAnnoDets(bool* exists) {
  if (m_pFormat == nullptr) return 0;
  SSAE_LOG(MC_LOG_INFO) << "== CSsAnnotation::IsExistAnnoDets()";
  return m_pFormat->IsExistAnnoDets(exists);
}

// Without a model the record is dropped and the answer is still SS_OK.
uint32_t CSsAnnotation::AddAnnotNameDisplay(SsAnnoNameRecord* info) {
  if (m_pFormat == nullptr) return SS_OK;
  SSAE_LOG(MC_LOG_INFO) << "== CSsAnnotation::AddAnnotNameDisplay()";
  return m_pFormat->AddAnnotNameDisplay(info);
}

// The window is only passed through and not kept by the layer, so a call made before the model
// exists has no later effect.
void CSsAnnotation::UpdateAnnoOwnerWnd(void* ownerWnd) {
  if (m_pFormat == nullptr) return;
  SSAE_LOG(MC_LOG_INFO) << "== CSsAnnotation::UpdateAnnoOwnerWnd() pOwnerWnd = "
                        << reinterpret_cast<uintptr_t>(ownerWnd);
  m_pFormat->UpdateAnnoOwnerWnd(ownerWnd);
}

#undef SSAE_REQUIRE_FORMAT
