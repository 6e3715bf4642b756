// The component's annotation operations: the calls every role carries out,
// the calls aimed at the role of one sharing user (some with the own user
// number put in), the drawing calls with their step trace, the owner's
// annotation messages by id (the component writes the annotated share's
// document and page ids into them in place) and the owner-id and
// screen-size reports of the meeting-room device. All on "MAIN".
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "dataconf/docformat/ds_format.h"
#include "dataconf/mcs/mc_log.h"
#include "dataconf/screenshare/ss_anno_step.h"
#include "dataconf/screenshare/ss_ctrl.h"
#include "dataconf/screenshare/ss_role.h"
#include "dataconf/screenshare/ss_state.h"

// Expands to the head of a stream expression, so each use appends its own text and closes the
// statement. SsAnnoStep calls MC_LOG directly instead, which is why the step trace lines do not
// carry this tag.
#define SS_CTRL_LOG(level) MC_LOG(level) << "[TCSS]"

namespace {

// What the owner's annotation messages answer when the component only
// wrote its ids and the message goes on to the owner's other paths.
constexpr uint32_t kAnnotMsgPass = 440000002;
// Message ids of SH_ProcessAnnotMsgById.
constexpr uint32_t kMsgCreate = 6;
constexpr uint32_t kMsgHeader = 7;
constexpr uint32_t kMsgDelete = 15;
constexpr uint32_t kMsgAddA = 17;
constexpr uint32_t kMsgAddB = 18;
constexpr uint32_t kMsgUpdate = 19;
// Data types of the annotation header.
constexpr uint32_t kDataTypeData = 6;    // DATA_TYPE_PAGEANNOT_DATA
// Both data types have the same number as the message id that does the same job, 6 for kMsgCreate
// and 7 for kMsgHeader. AddNewAnnot relies on the type alone to pick between the two handlers.
constexpr uint32_t kDataTypeHeader = 7;  // DATA_TYPE_PAGEANNOT_HEADER
// The header: data type, document id, page id, annotation id (or count).
constexpr uint32_t kHeaderBytes = 16;
// These offsets have to agree with the field order of AnnotHeader, because the ids are written by
// offset and then read back through the struct.
constexpr uint32_t kDocIdOffset = 4;
constexpr uint32_t kPageIdOffset = 8;
// Messages 17 to 19 carry 4 bytes before the header.
constexpr uint32_t kLeadBytes = 4;
// Keeps the length UpdateAnnotInfo sends within 16 bits: 65535 less the 4 lead bytes is 65531, so
// its cast to uint16_t loses nothing.
constexpr uint32_t kUpdateMaxBytes = 65535;
// The page every annotation of a shared screen lives on.
constexpr uint32_t kSharePageId = 1;
// The owner-id and screen-size reports of the meeting-room device.
constexpr uint32_t kMsgOwnerId = 16;
constexpr uint32_t kMsgScreenSize = 20;

// Mirrors the first kHeaderBytes of a message: four 32-bit fields without padding make 16 bytes,
// so ReadHeader can copy it in one piece. A new or reordered field would break both that copy and
// the write offsets.
struct AnnotHeader {
  uint32_t dataType;
  uint32_t docId;
  uint32_t pageId;
  // In a delete message this field is the number of ids that follow the header, not an id.
  uint32_t annotId;
};

// The header read in host byte order; the caller checked the length.
AnnotHeader ReadHeader(const uint8_t* data) {
  // The copy avoids any alignment demand on the message. For messages 17 to 19 the header starts 4
  // bytes into the buffer, and the buffer itself comes in as an untyped pointer.
  AnnotHeader header;
  std::memcpy(&header, data, sizeof(header));
  return header;
}

// Writes in host byte order, matching ReadHeader, and does no bounds check: the caller must have
// made sure that offset + 4 bytes fit.
void WriteU32(uint8_t* data, uint32_t offset, uint32_t value) { std::memcpy(data + offset, &value, sizeof(value)); }

// Carries a pointer as a plain number in an SsAnnoCall. Nothing is copied or owned, so the object
// behind it has to stay alive at least until the call returns.
uint64_t Addr(const void* p) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)); }

// Packs an operation into the one form AnnoCall takes. The receiver sees positions only, no names
// or types, so the order of values at each call site is part of the contract with the code that
// unpacks them.
SsAnnoCall Call(SsAnnoOp op, std::initializer_list<uint64_t> args) {
  SsAnnoCall call = {};
  call.op = op;
  for (uint64_t value : args) {
    // Values past SS_ANNO_MAX_ARGS are dropped without a report, which protects the array. The
    // longest list here is the laser pointer's with nine values, so the limit must be at least
    // nine for that call to arrive whole.
    if (call.count == SS_ANNO_MAX_ARGS) break;
    call.arg[call.count++] = value;
  }
  return call;
}

// ---------------------------------------------------------------------------
// The step trace.

struct TraceTable {
  // Opens the bracket that SsAnnoStepLine closes after the step number, so the tag has to end in
  // "[".
  const char* tag;
  const char* const* texts;
  // Must equal the number of entries in texts: it is both the upper bound for the step index and
  // the figure printed after the slash.
  uint8_t total;
  // Selects the log: true sends the line to the operation log at debug level, false to the normal
  // log at info level.
  bool oper;
};
// The position in the array is the step number minus one. Callers pass bare numbers such as 4, 8
// and 12, so inserting a text in the middle would shift their meaning; the drawing calls below
// rely on 1, 4, 5, 8, 9 and 12.
constexpr const char* kCreateDetailed[] = {
    "user call create annotation start", "check share state(start)", "create annotation start in model DSformat",
    "create annotation start end",       "user call create annotation update", "check share state(update)",
    "create annotation update in model DSformat", "create annotation update end",
    "user call create annotation done",  "check share state(done)", "create annotation done in model DSformat",
    "create annotation done end",        "register annotation",      "receive register annotation Cfm",
    "serialize annotation data",         "update annotation data to MS"};
constexpr const char* kCreateShort[] = {"user call create annotation start", "user call create annotation done",
                                        "register annotation", "receive register annotation Cfm",
                                        "update annotation data to MS"};
constexpr const char* kReceiveDetailed[] = {"receive annotation ID", "add to annotation list",
                                            "receive annotation data", "notify to Handle",
                                            "notify to Role", "notify to Annotation",
                                            "notify to Format", "handle annotation data end"};
constexpr const char* kReceiveShort[] = {"receive annotation ID", "receive annotation data", "notify to Format"};

// The totals are written out by hand next to each table and have to change with it. An unknown
// trace value falls back to the short receive table, so the result always has valid texts.
TraceTable TableOf(SsAnnoTrace trace) {
  switch (trace) {
    case SsAnnoTrace::kCreateDetailed:
      return {"[AnnoCreate][Step][", kCreateDetailed, 16, true};
    case SsAnnoTrace::kCreateShort:
      return {"[AnnoCreate][Step][", kCreateShort, 5, false};
    case SsAnnoTrace::kReceiveDetailed:
      return {"[AnnoRecive][Step][", kReceiveDetailed, 8, true};
    case SsAnnoTrace::kReceiveShort:
    default:
      return {"[AnnoRecive][Step][", kReceiveShort, 3, false};
  }
}

const char* Bool(bool value) { return value ? "true" : "false"; }

}  // namespace

// Builds the line without logging it. For example kCreateShort with step 1 and details "[x]" gives
// "[O][AnnoCreate][Step][1/5][user call create annotation start][x]". A step of 0 or one above the
// total gives an empty string.
std::string SsAnnoStepLine(SsAnnoTrace trace, uint8_t step, const std::string& details) {
  const TraceTable table = TableOf(trace);
  if (step < 1 || step > table.total) return std::string();
  // Two 8-bit numbers, a slash and the terminator need at most 8 bytes ("255/255"), so 16 is
  // ample.
  char numbers[16];
  std::snprintf(numbers, sizeof(numbers), "%hhu/%hhu", step, table.total);
  return std::string("[O]") + table.tag + numbers + "][" + table.texts[step - 1] + "]" + details;
}

void SsAnnoStep(SsAnnoTrace trace, uint8_t step, const std::string& details) {
  const std::string line = SsAnnoStepLine(trace, step, details);
  // An empty line means the step is outside the table, and nothing is logged for it.
  if (line.empty()) return;
  if (TableOf(trace).oper) {
    MC_LOG_OPER(MC_LOG_DEBUG) << line.c_str();
  } else {
    MC_LOG(MC_LOG_INFO) << line.c_str();
  }
}

// ---------------------------------------------------------------------------
// Role selection.

uint32_t CSsCtrl::RouteAnno(uint64_t user_no, const SsAnnoCall& call) {
  // Looks up the role of user_no and hands it the call. When there is no such role the answer is
  // still SS_OK, so success does not prove that anything was carried out, and output pointers
  // inside the call may be unwritten.
  CSsRole* role = FindRole(user_no);
  return role != nullptr ? m_ops->AnnoCall(role, call) : SS_OK;
}

// Every role gets the call even if an earlier one failed. The result is that of the last role
// visited, and SS_OK when there are no roles.
uint32_t CSsCtrl::AnnoAllRoles(const SsAnnoCall& call) {
  uint32_t result = SS_OK;
  for (const auto& entry : m_roles) result = m_ops->AnnoCall(entry.second, call);
  return result;
}

// Finds the user whose share is being annotated. A single role is taken as it is, without looking
// at its sub-state; with several, the first one in SS_SUB_STATE_ANNO wins. If none matches, or
// there are no roles, the answer is 0 and the callers go on with that number.
uint64_t CSsCtrl::GetAnnoSharerUserNo() {
  if (m_roles.size() == 1) return m_roles.begin()->first;
  for (const auto& entry : m_roles) {
    if (m_ops->GetSubState(entry.second) == SS_SUB_STATE_ANNO) return entry.first;
  }
  SS_CTRL_LOG(MC_LOG_ERROR) << "=== CSsCtrl::GetAnnoSharerUserNo. no element anno";
  return 0;
}

// ---------------------------------------------------------------------------
// Operations every role carries out.

uint32_t CSsCtrl::SH_InitResources(const void* items, int32_t count) {
  // The cast is needed because a signed count may not be narrowed implicitly inside the braces. A
  // negative count is sign-extended, so -1 arrives as all 64 bits set and the receiver has to
  // convert it back to 32 bits.
  return AnnoAllRoles(Call(SsAnnoOp::kInitResources, {Addr(items), static_cast<uint64_t>(count)}));
}

uint32_t CSsCtrl::SH_RegCustomerAnnot(const void* types, int32_t count) {
  return AnnoAllRoles(Call(SsAnnoOp::kRegCustomerAnnot, {Addr(types), static_cast<uint64_t>(count)}));
}

uint32_t CSsCtrl::SH_SetPen(uint32_t pen_type, const WujAnnotPen* pen, WujAnnotPen* previous) {
  // All roles receive the same previous pointer, so whatever a later role writes there replaces
  // what an earlier one wrote. The brush call works the same way.
  return AnnoAllRoles(Call(SsAnnoOp::kSetPen, {pen_type, Addr(pen), Addr(previous)}));
}

uint32_t CSsCtrl::SH_SetBrush(const WujAnnotBrush* brush, WujAnnotBrush* previous) {
  return AnnoAllRoles(Call(SsAnnoOp::kSetBrush, {Addr(brush), Addr(previous)}));
}

uint32_t CSsCtrl::SH_UpdateAnnoOwnerWnd(void* window) {
  // The roles' results are dropped on purpose of the return value: this call reports SS_OK
  // whatever they answer.
  AnnoAllRoles(Call(SsAnnoOp::kUpdateAnnoOwnerWnd, {Addr(window)}));
  return SS_OK;
}

// Goes beyond AnnoAllRoles: each role also has the display flag tracked, and the sharer and viewer
// members get the same call afterwards. The result is that of the last call made, so the viewer's
// takes precedence over the sharer's, and the sharer's over the roles'.
uint32_t CSsCtrl::SH_SetAnnoNameDisplayCtrl(bool display) {
  const SsAnnoCall call = Call(SsAnnoOp::kSetAnnoNameDisplayCtrl, {display ? 1u : 0u});
  uint32_t result = SS_OK;
  for (const auto& entry : m_roles) {
    result = m_ops->AnnoCall(entry.second, call);
    m_ops->TrackBdisplayAnnoName(entry.second, display ? 1 : 0);
  }
  if (m_pSharer != nullptr) result = m_ops->AnnoCall(m_pSharer, call);
  if (m_pViewer != nullptr) result = m_ops->AnnoCall(m_pViewer, call);
  return result;
}

// ---------------------------------------------------------------------------
// Operations aimed at one sharing user.

uint32_t CSsCtrl::SH_EditAnnotStart(uint64_t user_no, const uint32_t* annot_ids, int32_t count, uint32_t value,
                                    uint32_t edit_type, const AnnotPoint* point) {
  // The pattern for the calls down to SH_SetBgColor: flags become 1 or 0, pointers become
  // addresses, and RouteAnno picks the role. None of them checks its pointers, so a null one
  // reaches the role as 0.
  return RouteAnno(user_no, Call(SsAnnoOp::kEditAnnotStart,
                                 {Addr(annot_ids), static_cast<uint64_t>(count), value, edit_type, Addr(point)}));
}
uint32_t CSsCtrl::SH_EditAnnotUpdate(uint64_t user_no, const AnnotPoint* point) {
  return RouteAnno(user_no, Call(SsAnnoOp::kEditAnnotUpdate, {Addr(point)}));
}
uint32_t CSsCtrl::SH_EditAnnotDone(uint64_t user_no, bool flag) {
  return RouteAnno(user_no, Call(SsAnnoOp::kEditAnnotDone, {flag ? 1u : 0u}));
}
uint32_t CSsCtrl::SH_LaserPointerStart(uint64_t user_no, const AnnotSize* display, bool local, uint32_t local_index,
                                       uint32_t picture_format, const void* picture, uint32_t length,
                                       uint32_t picture_width, uint32_t picture_height, const AnnotPoint* offset) {
  // The picture travels as an address plus its length, not as a copy, so the caller's buffer must
  // remain valid during the call.
  return RouteAnno(user_no, Call(SsAnnoOp::kLaserPointerCreate,
                                 {Addr(display), local ? 1u : 0u, local_index, picture_format, Addr(picture), length,
                                  picture_width, picture_height, Addr(offset)}));
}
uint32_t CSsCtrl::SH_LaserPointerMove(uint64_t user_no, const AnnotPoint* point) {
  return RouteAnno(user_no, Call(SsAnnoOp::kLaserPointerMove, {Addr(point)}));
}
uint32_t CSsCtrl::SH_LaserPointerStop(uint64_t user_no) {
  // An empty list gives a call with a count of 0; the operation alone says what to do.
  return RouteAnno(user_no, Call(SsAnnoOp::kLaserPointerStop, {}));
}
uint32_t CSsCtrl::SH_AnnotTextCreate(uint64_t user_no, const void* text, uint32_t* annot_id) {
  return RouteAnno(user_no, Call(SsAnnoOp::kAnnotTextCreate, {Addr(text), Addr(annot_id)}));
}
uint32_t CSsCtrl::SH_AnnotTextUpdate(uint64_t user_no, uint32_t annot_id, const void* text, bool flag) {
  return RouteAnno(user_no, Call(SsAnnoOp::kAnnotTextUpdate, {annot_id, Addr(text), flag ? 1u : 0u}));
}
// text_out is filled by the role, if at all. Without a role for user_no it keeps the caller's
// content although the result is SS_OK; the same holds for the output pointers of SH_GetAnnotInfo,
// SH_NewPage and SH_GetCurrentPageId.
uint32_t CSsCtrl::SH_AnnotTextGetInfo(uint64_t user_no, uint32_t annot_id, void* text_out) {
  return RouteAnno(user_no, Call(SsAnnoOp::kAnnotTextGetInfo, {annot_id, Addr(text_out)}));
}
uint32_t CSsCtrl::SH_SelectStart(uint64_t user_no, const AnnotPoint* point) {
  return RouteAnno(user_no, Call(SsAnnoOp::kSelectStart, {Addr(point)}));
}
uint32_t CSsCtrl::SH_SelectUpdate(uint64_t user_no, const AnnotPoint* point) {
  return RouteAnno(user_no, Call(SsAnnoOp::kSelectUpdate, {Addr(point)}));
}
uint32_t CSsCtrl::SH_UnSelectAnnots(uint64_t user_no, const uint32_t* annot_ids, uint32_t count, bool flag) {
  return RouteAnno(user_no, Call(SsAnnoOp::kUnSelectAnnots, {Addr(annot_ids), count, flag ? 1u : 0u}));
}
uint32_t CSsCtrl::SH_DeleteAnnots(uint64_t user_no, const uint32_t* annot_ids, uint32_t count) {
  return RouteAnno(user_no, Call(SsAnnoOp::kDeleteAnnots, {Addr(annot_ids), count}));
}
uint32_t CSsCtrl::SH_DeleteAllAnnots(uint64_t user_no) {
  return RouteAnno(user_no, Call(SsAnnoOp::kDeleteAllAnnots, {}));
}
uint32_t CSsCtrl::SH_GetAnnotInfo(uint64_t user_no, uint32_t annot_id, void* info_out) {
  return RouteAnno(user_no, Call(SsAnnoOp::kGetAnnotInfo, {annot_id, Addr(info_out)}));
}
uint32_t CSsCtrl::SH_NewPage(uint64_t user_no, uint32_t doc_id, uint32_t* page_id, int32_t width, int32_t height) {
  // Width and height are signed and are sign-extended to 64 bits like the counts above.
  return RouteAnno(user_no, Call(SsAnnoOp::kNewPage, {doc_id, Addr(page_id), static_cast<uint64_t>(width),
                                                      static_cast<uint64_t>(height)}));
}
uint32_t CSsCtrl::SH_DeletePage(uint64_t user_no, uint32_t doc_id, uint32_t page_id) {
  return RouteAnno(user_no, Call(SsAnnoOp::kDeletePage, {doc_id, page_id}));
}
uint32_t CSsCtrl::SH_SetCurrentPage(uint64_t user_no, uint32_t doc_id, uint32_t page_id, bool sync) {
  return RouteAnno(user_no, Call(SsAnnoOp::kSetCurrentPage, {doc_id, page_id, sync ? 1u : 0u}));
}
uint32_t CSsCtrl::SH_GetCurrentPageId(uint64_t user_no, uint32_t doc_id, uint32_t* page_id) {
  return RouteAnno(user_no, Call(SsAnnoOp::kGetCurrentPageId, {doc_id, Addr(page_id)}));
}
// Set *exists before calling: with no role for user_no nothing is written to it, and SS_OK alone
// does not tell the two cases apart.
uint32_t CSsCtrl::SH_IsExistAnnoDets(uint64_t user_no, bool* exists) {
  return RouteAnno(user_no, Call(SsAnnoOp::kIsExistAnnoDets, {Addr(exists)}));
}
uint32_t CSsCtrl::SH_SetAnnotWindowAttribute(uint64_t user_no, uint32_t attribute) {
  return RouteAnno(user_no, Call(SsAnnoOp::kSetAnnotWindowAttribute, {attribute}));
}
uint32_t CSsCtrl::SH_SetBgColor(uint64_t user_no, uint32_t color) {
  return RouteAnno(user_no, Call(SsAnnoOp::kSetBgColor, {color}));
}

// ---------------------------------------------------------------------------
// Operations that put the own user number in place of the caller's.

uint32_t CSsCtrl::SH_HitTest(uint64_t user_no, const AnnotPoint* point, uint32_t hit_mode, uint32_t,
                             uint32_t* second_out, uint32_t* third_out, uint32_t* first_out) {
  // The network member is required before the own number is asked for. This call and the other
  // own-number calls answer SS_OK without it, except SH_HitTestLine, which answers
  // SS_ERR_INVALIDSTATE.
  if (m_pNetwork == nullptr) return SS_OK;
  // The unnamed parameter is the number the caller supplied; it is ignored and this one takes its
  // position. Only the low 32 bits of the own user number are kept.
  const uint32_t own = static_cast<uint32_t>(GetMyUserNo());
  SS_CTRL_LOG(MC_LOG_INFO) << "=== CSsCtrl::SH_HitTest. myUserNo:" << own;
  // The outputs are passed in the order second, third, first, as in the parameter list, and the
  // receiver has to unpack them in that order.
  return RouteAnno(user_no, Call(SsAnnoOp::kHitTest,
                                 {Addr(point), hit_mode, own, Addr(second_out), Addr(third_out), Addr(first_out)}));
}

uint32_t CSsCtrl::SH_HitTestRect(uint64_t user_no, const void* rect, uint32_t hit_mode, uint32_t, void* result,
                                 void* second_result) {
  if (m_pNetwork == nullptr) return SS_OK;
  const uint32_t own = static_cast<uint32_t>(GetMyUserNo());
  SS_CTRL_LOG(MC_LOG_INFO) << "=== CSsCtrl::SH_HitTestRect. myUserNo:" << own;
  return RouteAnno(user_no, Call(SsAnnoOp::kHitTestRectByUserNo,
                                 {Addr(rect), hit_mode, own, Addr(result), Addr(second_result)}));
}

uint32_t CSsCtrl::SH_HitTestLine(uint64_t user_no, AnnotPoint start, AnnotPoint end, uint32_t hit_mode, uint32_t,
                                 void* result, void* second_result) {
  if (m_pNetwork == nullptr) return SS_ERR_INVALIDSTATE;
  const uint32_t own = static_cast<uint32_t>(GetMyUserNo());
  SS_CTRL_LOG(MC_LOG_INFO) << "=== CSsCtrl::SH_HitTestLine. myUserNo:" << own;
  // start and end are this function's own copies, so their addresses are valid only until it
  // returns. The role must read the points during the call and not keep the pointers.
  return RouteAnno(user_no, Call(SsAnnoOp::kHitTestLine,
                                 {Addr(&start), Addr(&end), hit_mode, own, Addr(result), Addr(second_result)}));
}

uint32_t CSsCtrl::SH_SelectDone(uint64_t user_no, const AnnotPoint* point, uint32_t value1, uint32_t, void* out_list,
                                void* out_count) {
  if (m_pNetwork == nullptr) return SS_OK;
  const uint32_t own = static_cast<uint32_t>(GetMyUserNo());
  SS_CTRL_LOG(MC_LOG_INFO) << "=== CSsCtrl::SH_SelectDone. myUserNo:" << own;
  return RouteAnno(user_no,
                   Call(SsAnnoOp::kSelectDone, {Addr(point), value1, own, Addr(out_list), Addr(out_count)}));
}

uint32_t CSsCtrl::SH_SelectAnnots(uint64_t user_no, const uint32_t* annot_ids, uint32_t count, uint32_t mode,
                                  uint32_t, bool flag) {
  if (m_pNetwork == nullptr) return SS_OK;
  const uint32_t own = static_cast<uint32_t>(GetMyUserNo());
  SS_CTRL_LOG(MC_LOG_INFO) << "=== CSsCtrl::SH_SelectAnnots. myUserNo:" << own;
  // The own number goes in fourth place, between the mode and the flag, not third as in the hit
  // tests and SH_SelectDone.
  return RouteAnno(user_no, Call(SsAnnoOp::kSelectAnnots, {Addr(annot_ids), count, mode, own, flag ? 1u : 0u}));
}

// ---------------------------------------------------------------------------
// Drawing with the step trace.

uint32_t CSsCtrl::SH_CreateAnnotStart(uint64_t user_no, uint32_t type, uint32_t subtype, const AnnotPoint* point) {
  std::ostringstream details;
  // A missing point is logged as 0, 0, which looks the same as a real point at the origin; the
  // role itself still receives the null address.
  details << "[Type:" << type << ", SubType:" << subtype << ", x:" << (point != nullptr ? point->x : 0)
          << ", y:" << (point != nullptr ? point->y : 0) << ", userNo:" << user_no << "]";
  // The first step goes to both traces. The remaining steps logged by the three drawing calls
  // exist in the detailed trace only.
  SsAnnoStep(SsAnnoTrace::kCreateShort, 1, details.str());
  SsAnnoStep(SsAnnoTrace::kCreateDetailed, 1, details.str());
  const uint32_t result = RouteAnno(user_no, Call(SsAnnoOp::kCreateAnnotStart, {type, subtype, Addr(point)}));
  // This jumps from step 1 to step 4 of 16; steps 2 and 3 are not logged by this function. The
  // update call likewise logs 5 and 8, and the done call 9 and 12.
  SsAnnoStep(SsAnnoTrace::kCreateDetailed, 4, "[Ret:" + std::to_string(result) + "]");
  return result;
}

uint32_t CSsCtrl::SH_CreateAnnotUpdateData(uint64_t user_no, const void* update) {
  // Logs the address of the update data as a decimal number, not its content.
  SsAnnoStep(SsAnnoTrace::kCreateDetailed, 5,
             "[userNo:" + std::to_string(user_no) + ", pData:" + std::to_string(Addr(update)) + "]");
  const uint32_t result = RouteAnno(user_no, Call(SsAnnoOp::kNewAnnotData, {Addr(update)}));
  SsAnnoStep(SsAnnoTrace::kCreateDetailed, 8, "[Ret:" + std::to_string(result) + "]");
  return result;
}

uint32_t CSsCtrl::SH_CreateAnnotDone(uint64_t user_no, bool cancel, uint32_t* annot_id) {
  SsAnnoStep(SsAnnoTrace::kCreateDetailed, 9,
             "[userNo:" + std::to_string(user_no) + ", Cancel:" + Bool(cancel) +
                 ", pID:" + std::to_string(Addr(annot_id)) + "]");
  const uint32_t result = RouteAnno(user_no, Call(SsAnnoOp::kCreateAnnotDone, {cancel ? 1u : 0u, Addr(annot_id)}));
  // Read only after the role has run, so that the trace shows the id it wrote. If nothing was
  // written this is the caller's initial value, so a non-null annot_id must point to an
  // initialized number.
  const uint32_t id = annot_id != nullptr ? *annot_id : 0;
  SsAnnoStep(SsAnnoTrace::kCreateDetailed, 12,
             "[Ret:" + std::to_string(result) + ", Cancel:" + Bool(cancel) + ", AnnoID:" + std::to_string(id) + "]");
  return result;
}

// ---------------------------------------------------------------------------
// Owner names and the dynamic background.

uint32_t CSsCtrl::SH_AddAnnotNameDisplay(const void* name_record) {
  // Answers SS_OK for a null record because there is nothing to show; a non-null one must reach at
  // least to the end of its sharerUserNo field.
  if (name_record == nullptr) return SS_OK;
  // The owner-name record is the one the annotation layer reported
  // (AnnotNameInfo): the owner's user number first, the sharing user's in
  // its last field.
  uint64_t owner = 0;
  uint64_t sharer = 0;
  // Only the two user numbers are copied out here, for the log and the routing. The role receives
  // the address of the whole record.
  std::memcpy(&owner, name_record, sizeof(owner));
  std::memcpy(&sharer,
              static_cast<const uint8_t*>(name_record) + offsetof(AnnotNameInfo, sharerUserNo),
              sizeof(sharer));
  SS_CTRL_LOG(MC_LOG_INFO) << "===> CSsCtrl::SH_AddAnnotNameDisplay. sharer_user_no=" << sharer
                           << " user_No=" << owner;
  if (m_roles.empty()) return SS_OK;
  return RouteAnno(sharer, Call(SsAnnoOp::kAddAnnotNameDisplay, {Addr(name_record)}));
}

uint32_t CSsCtrl::SH_SetAnnoDynamicBG(bool supported) {
  SS_CTRL_LOG(MC_LOG_INFO) << "=== CSsCtrl::SH_SetAnnoDynamicBG. bSupportDynBG:" << Bool(supported);
  // The setting is stored whether or not a sharer exists, and is passed on at once only to an
  // existing one.
  m_bSupportAnnoDynBG.store(supported ? 1 : 0);
  if (m_pSharer != nullptr) m_ops->SetUSGDynamicBg(m_pSharer, supported ? 1 : 0);
  return SS_OK;
}

// ---------------------------------------------------------------------------
// The owner's annotation messages by id.

uint32_t CSsCtrl::SH_ProcessAnnotMsgById(uint32_t msg_id, const void* data, uint32_t length) {
  SS_CTRL_LOG(MC_LOG_INFO) << "CSsCtrl::SH_ProcessAnnotMsgById()... Begin, msgId=" << msg_id
                           << ", msgDataLen=" << length;
  // The owner hands its own message for the component to complete in
  // place: the buffer is the owner's and writable.
  uint8_t* bytes = static_cast<uint8_t*>(const_cast<void*>(data));
  // A null buffer is treated as length 0. Each handler rejects that in its length check before
  // touching the data, so none of them needs its own null test.
  if (bytes == nullptr) length = 0;
  switch (msg_id) {
    case kMsgCreate:
      // The handler's answer is not needed: CreatAnnot, SetAnnotHeader and AddNewAnnot return
      // kAnnotMsgPass on every path. Deletes and updates can also answer SS_OK, so their results
      // are returned.
      CreatAnnot(bytes, length);
      return kAnnotMsgPass;
    case kMsgHeader:
      SetAnnotHeader(bytes, length);
      return kAnnotMsgPass;
    case kMsgDelete:
      return DeleteAnnot(bytes, length);
    case kMsgAddA:
    case kMsgAddB:
      AddNewAnnot(bytes, length);
      return kAnnotMsgPass;
    case kMsgUpdate:
      return UpdateAnnotInfo(bytes, length);
    default:
      return kAnnotMsgPass;
  }
}

// Fills in the document id of the annotated share and otherwise leaves the message alone; the page
// id stays as the owner set it. Data must point at the header itself, so AddNewAnnot skips the
// lead bytes first.
uint32_t CSsCtrl::CreatAnnot(uint8_t* data, uint32_t length) {
  if (length < kHeaderBytes) {
    SS_CTRL_LOG(MC_LOG_ERROR) << "CSsCtrl::CreatAnnot()...  msgDataLen error, msgDataLen = " << length;
    return kAnnotMsgPass;
  }
  const uint64_t sharer = GetAnnoSharerUserNo();
  SS_CTRL_LOG(MC_LOG_INFO) << "CSsCtrl::CreatAnnot()... sharerUserNo = " << sharer;
  CSsRole* role = FindRole(sharer);
  // Without a role the document id becomes 0, and that 0 still replaces the owner's value in the
  // message when the network member is set.
  const uint32_t doc_id = role != nullptr ? m_ops->GetAnnoDocId(role) : 0;
  if (m_pNetwork != nullptr) {
    SS_CTRL_LOG(MC_LOG_INFO) << "CSsCtrl::CreatAnnot()... nDocID = " << doc_id;
    WriteU32(data, kDocIdOffset, doc_id);
  }
  // Read after the write, so the log shows the ids as the message now carries them.
  const AnnotHeader header = ReadHeader(data);
  SS_CTRL_LOG(MC_LOG_INFO) << "CSsCtrl::CreatAnnot()... nDocID = " << header.docId << " nPageID: " << header.pageId
                           << " nAnnotID: " << header.annotId << ", dataType: " << header.dataType;
  return kAnnotMsgPass;
}

// Checks and logs the header only; the message is not changed.
uint32_t CSsCtrl::SetAnnotHeader(const uint8_t* data, uint32_t length) {
  if (length < kHeaderBytes) {
    SS_CTRL_LOG(MC_LOG_ERROR) << "CSsCtrl::SetAnnotHeader()...  msgDataLen error, msgDataLen = " << length;
    return kAnnotMsgPass;
  }
  const AnnotHeader header = ReadHeader(data);
  SS_CTRL_LOG(MC_LOG_INFO) << "CSsCtrl::SetAnnotHeader()... nDocID = " << header.docId
                           << " nPageID: " << header.pageId << " nAnnotID: " << header.annotId;
  return kAnnotMsgPass;
}

uint32_t CSsCtrl::DeleteAnnot(const uint8_t* data, uint32_t length) {
  if (length < kHeaderBytes) {
    SS_CTRL_LOG(MC_LOG_ERROR) << "CSsCtrl::DeleteAnnot()...  msgDataLen error, msgDataLen = " << length;
    return kAnnotMsgPass;
  }
  const AnnotHeader header = ReadHeader(data);
  // Without the network member nothing can be deleted, and the message is passed on.
  if (m_pNetwork == nullptr) return kAnnotMsgPass;
  // The count comes from the owner's message: a count beyond the ids the
  // message holds would read past its end, so such a message is refused
  // before anything is deleted.
  const uint64_t room = (length - kHeaderBytes) / sizeof(uint32_t);
  if (header.annotId > room) {
    SS_CTRL_LOG(MC_LOG_ERROR) << "CSsCtrl::DeleteAnnot()... count error, count = " << header.annotId
                              << ", ids = " << room;
    return kAnnotMsgPass;
  }
  // Determined once, so all ids of one message are deleted for the same sharing user.
  const uint64_t sharer = GetAnnoSharerUserNo();
  for (uint32_t i = 0; i < header.annotId; ++i) {
    uint32_t annot_id = 0;
    // The ids lie directly behind the header: id 0 at byte 16, id 1 at byte 20 and so on.
    std::memcpy(&annot_id, data + kHeaderBytes + i * sizeof(uint32_t), sizeof(annot_id));
    m_pNetwork->DeleteAnnotEdit(sharer, header.pageId, annot_id);
  }
  // Also reached with a count of 0, where the loop does nothing.
  return SS_OK;
}

// Unpacks messages 17 and 18: the type behind the 4 lead bytes decides whether the rest is handled
// like message 7 or message 6. At least 20 bytes are required, so the inner handler always gets
// its 16.
uint32_t CSsCtrl::AddNewAnnot(uint8_t* data, uint32_t length) {
  if (length < kLeadBytes + kHeaderBytes) {
    SS_CTRL_LOG(MC_LOG_ERROR) << "CSsCtrl::AddNewAnnot()...  msgDataLen error, msgDataLen = " << length;
    return kAnnotMsgPass;
  }
  uint32_t data_type = 0;
  std::memcpy(&data_type, data + kLeadBytes, sizeof(data_type));
  if (data_type == kDataTypeHeader) {
    SetAnnotHeader(data + kLeadBytes, length - kLeadBytes);
  } else if (data_type == kDataTypeData) {
    CreatAnnot(data + kLeadBytes, length - kLeadBytes);
  } else {
    SS_CTRL_LOG(MC_LOG_ERROR) << "CSsCtrl::AddNewAnnot()... dataType error, dataType = " << data_type;
  }
  return kAnnotMsgPass;
}

// Completes the ids, filters a repeated header and sends the rest on. SS_OK means the session sent
// the update; every other outcome is kAnnotMsgPass. Accepted lengths run from 20 to 65535.
uint32_t CSsCtrl::UpdateAnnotInfo(uint8_t* data, uint32_t length) {
  if (length < kLeadBytes + kHeaderBytes || length > kUpdateMaxBytes) {
    SS_CTRL_LOG(MC_LOG_ERROR) << "CSsCtrl::UpdateAnnotInfo()... msgDataLen error, msgDataLen = " << length;
    return kAnnotMsgPass;
  }
  uint8_t* body = data + kLeadBytes;
  const uint32_t body_length = length - kLeadBytes;
  const uint64_t sharer = GetAnnoSharerUserNo();
  SS_CTRL_LOG(MC_LOG_INFO) << "CSsCtrl::UpdateAnnotInfo()... sharerUserNo = " << sharer;
  CSsRole* role = FindRole(sharer);
  const uint32_t doc_id = role != nullptr ? m_ops->GetAnnoDocId(role) : 0;
  if (m_pNetwork != nullptr) {
    SS_CTRL_LOG(MC_LOG_INFO) << "CSsCtrl::UpdateAnnotInfo()... nDocID = " << doc_id;
    // Written into the caller's buffer before the type check and before sending, so the body that
    // is sent carries these ids. A message turned away further down has been changed as well. The
    // offsets count from body, so the document id lands at byte 8 of the message.
    WriteU32(body, kDocIdOffset, doc_id);
    WriteU32(body, kPageIdOffset, kSharePageId);
  }
  const AnnotHeader header = ReadHeader(body);
  SS_CTRL_LOG(MC_LOG_INFO) << "CSsCtrl::UpdateAnnotInfo()... nDocID = " << header.docId
                           << " nPageID: " << header.pageId << " nAnnotID: " << header.annotId
                           << ", dataType: " << header.dataType;
  if (header.dataType != kDataTypeData && header.dataType != kDataTypeHeader) {
    SS_CTRL_LOG(MC_LOG_ERROR) << "CSsCtrl::UpdateAnnotInfo()... dataType error, dataType = " << header.dataType;
    return kAnnotMsgPass;
  }
  // A header right after data of the same annotation repeats what the
  // registry already has: it is held back once.
  const auto found = m_annoIdMap.find(header.annotId);
  // The map holds 0 after data and 1 after a header. Data, header, header for one id runs like
  // this: data stores 0 and goes on, the first header finds 0, turns it into 1 and stops, the
  // second finds 1 and goes on. A header for an id not in the map also goes on.
  if (header.dataType == kDataTypeHeader && found != m_annoIdMap.end() && found->second == 0) {
    found->second = 1;
    SS_CTRL_LOG(MC_LOG_INFO) << "CSsCtrl::UpdateAnnotInfo(). last DATA_TYPE_PAGEANNOT_HEADER. return.";
    return kAnnotMsgPass;
  }
  // Recorded before the network check and before sending, so the filter state advances even when
  // the update is not sent.
  m_annoIdMap[header.annotId] = header.dataType == kDataTypeHeader ? 1 : 0;
  if (m_pNetwork == nullptr) return kAnnotMsgPass;
  // The class name is needed to reach the session's function, since the member defined here has
  // the same name. It sends the body without the 4 lead bytes.
  const uint32_t sent = CSsSession::UpdateAnnotInfo(sharer, header.annotId, body, static_cast<uint16_t>(body_length));
  return sent != 0 ? SS_OK : kAnnotMsgPass;
}

// ---------------------------------------------------------------------------
// Owner id and screen size of the meeting-room device.

void CSsCtrl::SH_ShareStartNotify() {
  if (m_pNetwork == nullptr) {
    SS_CTRL_LOG(MC_LOG_ERROR) << "CSsCtrl::SH_ShareStartNotify()... m_pNetwork is NULL.";
    return;
  }
  if (!IsHubAnnotation()) return;
  // Each share start gets the next number: with an own number of 100 and an index of 0 the first
  // id is 100, the next 101. The log below prints the index after the increment, one above the one
  // used.
  const uint32_t owner_id = static_cast<uint32_t>(GetMyUserNo()) + m_ownerIdIndex;
  ++m_ownerIdIndex;
  SS_CTRL_LOG(MC_LOG_INFO) << "CSsCtrl::SH_ShareStartNotify...nNodeID = " << m_nodeId << ", UserID = " << owner_id
                           << ", index: " << m_ownerIdIndex;
  uint8_t message[8];
  // The message repeats its id in its first 4 bytes, followed by the owner id; the same id is also
  // passed separately.
  WriteU32(message, 0, kMsgOwnerId);
  WriteU32(message, 4, owner_id);
  OnAnnotDataUpdate(message, sizeof(message), kMsgOwnerId);
  // Sent after the owner id, and again subject to its own checks, so it may report nothing if the
  // share has no size yet.
  OnAnnotScreenSizeUpdate();
}

void CSsCtrl::OnAnnotScreenSizeUpdate() {
  if (!IsHubAnnotation()) return;
  const uint64_t sharer = GetAnnoSharerUserNo();
  CSsRole* role = FindRole(sharer);
  // Zeroed first, so that a missing role or an unfilled state shows up as width 0 and ends in the
  // size check below instead of sending stray values.
  SsShareState state = {};
  if (role == nullptr) {
    SS_CTRL_LOG(MC_LOG_ERROR) << "shareUserNo is null";
  } else {
    m_ops->GetShareState(role, &state);
  }
  const uint32_t width = state.wWidth;
  const uint32_t height = state.wHeight;
  const uint32_t ppi = state.dwPPI;
  // Only width and height decide; a ppi of 0 is still reported.
  if (width == 0 || height == 0) {
    SS_CTRL_LOG(MC_LOG_ERROR) << "CSsCtrl::OnAnnotScreenSizeUpdate...nWidth = " << width << ", nHeight = " << height
                              << ", dwPPI = " << ppi;
    return;
  }
  SS_CTRL_LOG(MC_LOG_INFO) << "CSsCtrl::OnAnnotScreenSizeUpdate...nWidth = " << width << ", nHeight = " << height
                           << ", dwPPI = " << ppi;
  // Four 32-bit fields: the message id, width, height and ppi, at bytes 0, 4, 8 and 12.
  uint8_t message[16];
  WriteU32(message, 0, kMsgScreenSize);
  WriteU32(message, 4, width);
  WriteU32(message, 8, height);
  WriteU32(message, 12, ppi);
  OnAnnotDataUpdate(message, sizeof(message), kMsgScreenSize);
}

// ---------------------------------------------------------------------------
// The role operations' annotation defaults.

uint32_t CSsCtrlRoleOps::AnnoCall(CSsRole*, const SsAnnoCall&) { return SS_ERR_NOT_IMPLEMENTED; }
// Gives 0, the same document id the message handlers use when there is no role.
uint32_t CSsCtrlRoleOps::GetAnnoDocId(CSsRole*) { return 0; }
uint32_t CSsCtrlRoleOps::GetSubState(CSsRole* role) { return role != nullptr ? role->GetSubState() : 0; }
void CSsCtrlRoleOps::GetShareState(CSsRole* role, SsShareState* record) {
  // With a null role the record stays untouched, so the caller has to initialize it, as
  // OnAnnotScreenSizeUpdate does.
  if (role != nullptr && record != nullptr) role->GetShareState(*record);
}
void CSsCtrlRoleOps::TrackBdisplayAnnoName(CSsRole* role, uint32_t show) {
  if (role != nullptr) role->TrackBdisplayAnnoName(show);
}
