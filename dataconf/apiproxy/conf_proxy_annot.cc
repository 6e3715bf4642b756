// The proxy's annotation operations: each takes the target component id
// first (2 screen share, 512 document share). Every one tests the joined
// state (except the three selection steps and the line hit test, which a
// viewer uses before its join) and its arguments on the calling thread, so a
// refused call posts nothing and writes nothing. On "MAIN" it calls the
// chosen component's operation; an unknown id or a component that is not
// loaded answers 440000002 with the error line. Elsewhere it copies its
// points, sizes, pens and brushes into an annotation call message, posts it
// and waits, and the dispatch (call_dispatch.cc) runs the same operation on
// "MAIN" with the message's copies. Lists, records, texts and pictures
// travel as copies too, and out-records as storage of the message's
// (call_records.h), so a caller whose wait ran out (the stroke's point
// waits only 300 ms) may free them while "MAIN" still runs the call.
#include <cstdint>
#include <cstring>
#include <new>

#include "dataconf/apiproxy/call_ids.h"
#include "dataconf/apiproxy/call_records.h"
#include "dataconf/apiproxy/conf_proxy.h"
#include "dataconf/mcs/mc_log.h"

namespace {

// A stroke's points come one call each: a late one is dropped rather than
// holding up the drawing thread.
constexpr uint32_t kAnnotUpdateWaitMs = 300;

// Gives a point by value for the component operations that take one so. A null point becomes (0,
// 0), so those operations cannot tell a missing point from the origin.
AnnotPoint AnnotValue(const TcPoint* point) {
  return point != nullptr ? AnnotPoint{point->x, point->y} : AnnotPoint{0, 0};
}
// Views the caller's point as an AnnotPoint without copying it. Null stays null, and the result is
// valid only as long as the caller's point, so it is for direct calls on "MAIN" and must not be
// stored in a message.
const AnnotPoint* AnnotAddress(const TcPoint* point) { return reinterpret_cast<const AnnotPoint*>(point); }
// The message holds points by value and so has no way to carry a null. A null point arrives as (0,
// 0) once a call is posted, whereas the same call made on "MAIN" hands the null on wherever
// AnnotAddress is used.
TcPoint PointCopy(const TcPoint* point) { return point != nullptr ? *point : TcPoint{0, 0}; }

// The message's target: component, sharing user (carried in the
// pointer-sized target member), document and page.
void AnnotHead(CAnnotCallMsg& msg, int32_t com_id, uint64_t user_no = 0, uint32_t doc_id = 0,
               uint32_t page_id = 0) {
  // Every posted annotation call fills this part through AnnotHead. Whatever a call leaves out of
  // the argument list is written as 0, so the document and page are 0 for operations that do not
  // name them.
  msg.m_comId = static_cast<uint32_t>(com_id);
  // A number and not an address: it must be cast back through uintptr_t and must not be
  // dereferenced.
  msg.m_pTarget = reinterpret_cast<void*>(static_cast<uintptr_t>(user_no));
  msg.m_docId = doc_id;
  msg.m_pageId = page_id;
}

// The calls that set a display option or ask a yes/no question have their
// own no-memory code.
uint32_t AnnotNoMemory(uint16_t msg_type) {
  // The second test is a range over the numeric message types, so it depends on their order. A new
  // type numbered between kAnnotExistDets and kAnnotWindowAttribute gets TC_ERROR_ANNOT_NO_MEMORY
  // without any change here, and moving either end changes which calls report it.
  return (msg_type == kAnnotNameDisplay || (msg_type >= kAnnotExistDets && msg_type <= kAnnotWindowAttribute))
             ? TC_ERROR_ANNOT_NO_MEMORY
             : TC_ERROR_INIT_FAILED;
}

// The done step for calls that have no plain value to bring back, or whose results go through
// storage lent with the message.
void AnnotNoOut(CAnnotCallMsg&) {}

// Off "MAIN": logs "<op> in thread," (unless the operation logs its own
// line: null `op`), posts a new message of `msg_type` filled by `fill`,
// waits, and lets `done` copy the out-values of a completed call.
template <typename Fill, typename Done>
uint32_t PostAnnot(CConfProxy& proxy, uint16_t msg_type, const char* op, Fill fill, Done done) {
  // Logged before the message is built, so the line appears even when the post fails or the wait
  // runs out.
  if (op != nullptr) MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::" << op << " in thread,";
  // Chosen by message type and not by the caller: kAnnotCreateUpdate gets 300 ms, and the other
  // types get the proxy's usual wait.
  const uint32_t wait_ms = msg_type == kAnnotCreateUpdate ? kAnnotUpdateWaitMs : CONF_PROXY_CALL_WAIT_MS;
  // `fill` and `done` capture the caller's arguments by reference, so both may run only while this
  // call is still on the caller's stack. Anything "MAIN" may touch later has to be put into the
  // message by `fill`, not reached through a capture.
  return proxy.RouteCall<CAnnotCallMsg>(msg_type, wait_ms, "[TCAP]pmsg is null.", AnnotNoMemory(msg_type), fill,
                                        done);
}

// Out-values of a completed call: the message's copy goes to the caller.
void CopyOut(uint32_t* out, uint32_t value) {
  // The caller may pass null for an out-value it does not want, and nothing is written then.
  if (out != nullptr) *out = value;
}
// Seeds the message's out-value with what the caller already holds, so an operation that writes
// nothing gives the same value back. With 7 in the caller's variable and a cancelled stroke,
// m_outValue starts at 7, "MAIN" leaves it alone, and copying it out writes 7 again. Starting from
// 0 would wipe the caller's value.
uint32_t Preload(const uint32_t* out) { return out != nullptr ? *out : 0; }

// Tests the id only. A true answer does not mean that the component is loaded; AnnotTarget tests
// that as well.
bool IsAsOrWb(int32_t com_id) {
  return com_id == static_cast<int32_t>(IID_COMPONENT_AS) || com_id == static_cast<int32_t>(IID_COMPONENT_WB);
}

}  // namespace

// AnnotAddress reinterprets one type as the other, so their layouts have to agree. The assertion
// compares sizes only: a change in the order or type of the members of either struct would still
// compile and must be made in both.
static_assert(sizeof(TcPoint) == sizeof(AnnotPoint), "a carried point is an annotation point");
// annotation_set_pen copies sizeof(WujAnnotPen) bytes into m_block16. A larger pen would run over
// the end of the block, so a new pen field needs a larger block too.
static_assert(sizeof(WujAnnotPen) == sizeof(CAnnotCallMsg::m_block16), "a pen fills the 16-byte block");
// The same bound for annotation_set_brush, which copies a whole brush into m_block8.
static_assert(sizeof(WujAnnotBrush) == sizeof(CAnnotCallMsg::m_block8), "a brush fills the 8-byte block");

// Resolves the id to one of the two components. On true exactly one of `as` and `wb` is set, which
// is why the operations test `as` alone and use `wb` without a test in the other branch. On false
// both are null. The component pointers are read here on "MAIN", at the moment the operation runs,
// and not when the call was posted.
bool CConfProxy::AnnotTarget(const char* op, int32_t com_id, IComponentAS** as, IComponentDS** wb) {
  *as = nullptr;
  *wb = nullptr;
  // The id and the loaded component are tested together, so the screen share's id without a screen
  // share falls through to the error line at the end.
  if (com_id == static_cast<int32_t>(IID_COMPONENT_AS) && m_pAS != nullptr) {
    *as = m_pAS;
    // Returning here leaves `wb` null, which annotation_set_current_page and
    // annotation_get_current_page_id rely on when they test `wb` first.
    return true;
  }
  if (com_id == static_cast<int32_t>(IID_COMPONENT_WB) && m_pWB != nullptr) {
    *wb = m_pWB;
    return true;
  }
  // Reached both for an id that is neither component and for a known id whose component is not
  // loaded. The line is the same for both, so the logged id is what tells them apart.
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::" << op << " error... ciid = " << com_id;
  return false;
}

// Declares `as` and `wb` for the target on "MAIN" or returns 440000002.
#define ANNOT_TARGET(op)                   \
  IComponentAS* as = nullptr;              \
  IComponentDS* wb = nullptr;              \
  if (!AnnotTarget(op, com_id, &as, &wb)) return TC_ERROR_NOT_AVAILABLE

// A macro because it has to return from the operation that uses it. It stands before the thread
// test, so a posted call is tested twice: once on the calling thread and again when the operation
// runs on "MAIN". A conference left in between is therefore still refused with
// TC_CONF_ERROR_NO_JOIN.
#define ANNOT_JOINED() \
  if (!m_bJoined) return TC_CONF_ERROR_NO_JOIN

// ---- resources and creation -------------------------------------------------------------

uint32_t CConfProxy::annotation_init_resource(int32_t com_id, const void* items, int32_t count) {
  // The joined test comes first here and in the other operations that have one, so a caller
  // outside a conference gets the join error even if its component id or arguments are wrong too.
  ANNOT_JOINED();
  // True on "MAIN", where the operation goes on to the component directly. Posting from "MAIN" and
  // waiting there would wait for a message that only "MAIN" itself can run.
  if (!IsInCallerThread()) {
    return PostAnnot(*this, kAnnotInitResource, "annotation_init_resource",
                     [&](CAnnotCallMsg& m) {
                       AnnotHead(m, com_id);
                       // Takes the count as well, since `items` is an untyped array and the number
                       // of records to copy cannot be seen from the pointer.
                       m.m_pointer[0] = LendAnnotResources(m, items, count);
                       m.m_value32[0] = static_cast<uint32_t>(count);
                     },
                     AnnotNoOut);
  }
  ANNOT_TARGET("annotation_init_resource");
  if (as != nullptr) {
    MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::annotation_init_resource count: " << count;
    // Only the screen share's result reaches the caller. The document share's branch answers TC_OK
    // once the call has been made.
    return as->SH_InitResources(items, count);
  }
  wb->InitResources(items, count);
  return TC_OK;
}

// Unlike annotation_init_resource, both components' results are handed back, so the caller can see
// a failed registration on either one.
uint32_t CConfProxy::annotation_reg_customer_type(int32_t com_id, const void* types, int32_t count) {
  ANNOT_JOINED();
  if (!IsInCallerThread()) {
    return PostAnnot(*this, kAnnotRegCustomerType, "annotation_reg_customer_type",
                     [&](CAnnotCallMsg& m) {
                       AnnotHead(m, com_id);
                       m.m_pointer[0] = LendAnnotCustomTypes(m, types, count);
                       m.m_value32[0] = static_cast<uint32_t>(count);
                     },
                     AnnotNoOut);
  }
  ANNOT_TARGET("annotation_reg_customer_type");
  return as != nullptr ? as->SH_RegCustomerAnnot(types, count) : wb->RegCustomerAnnot(types, count);
}

// Begins a stroke. The screen share finds its drawing surface by the sharing user and ignores the
// document and page; the document share is given the document and page but no user. The same split
// runs through most operations below, so an argument the chosen component does not take has no
// effect.
uint32_t CConfProxy::annotation_create_start(int32_t com_id, uint64_t user_no, uint32_t doc_id, uint32_t page_id,
                                             uint32_t type, uint32_t subtype, const TcPoint* point) {
  // The test has to stay ahead of the type's store below, or a refused start would change the kind
  // remembered for the component. The store in turn comes before the post, so an update sent after
  // this call returns finds the new type even if the wait for the start ran out. It is not undone
  // when the component then refuses the start.
  ANNOT_JOINED();
  // The stroke's update records are of the kind its start names.
  if (IsAsOrWb(com_id)) AnnotStrokeType(com_id).store(type, std::memory_order_relaxed);
  if (!IsInCallerThread()) {
    return PostAnnot(*this, kAnnotCreateStart, "annotation_create_start",
                     [&](CAnnotCallMsg& m) {
                       AnnotHead(m, com_id, user_no, doc_id, page_id);
                       m.m_value32[0] = type;
                       m.m_value32[1] = subtype;
                       m.m_point1 = PointCopy(point);
                     },
                     AnnotNoOut);
  }
  ANNOT_TARGET("annotation_create_start");
  // The screen share receives the point's address, so a null passed on "MAIN" reaches it as null.
  // The document share takes the point by value and gets (0, 0) for a null.
  return as != nullptr ? as->SH_CreateAnnotStart(user_no, type, subtype, AnnotAddress(point))
                       : wb->CreateAnnotStart(doc_id, page_id, type, subtype, AnnotValue(point));
}

// Adds to the stroke begun by annotation_create_start. The update record is untyped, and its
// layout depends on the type stored at the start, so a start for the same component has to come
// first.
uint32_t CConfProxy::annotation_create_update(int32_t com_id, uint64_t user_no, const void* update) {
  ANNOT_JOINED();
  if (!IsInCallerThread()) {
    // The type is needed only on this path, where the record must be copied; on "MAIN" the
    // caller's record goes straight to the component. The id test keeps other ids away from
    // AnnotStrokeType, and such a call is copied as a plain update and refused later by
    // AnnotTarget. Relaxed order is enough because the type is a lone value that guards no other
    // data.
    const bool custom_picture =
        IsAsOrWb(com_id) && AnnotStrokeType(com_id).load(std::memory_order_relaxed) == kAnnotTypeCustomPicture;
    // A return after the short wait does not withdraw the message. "MAIN" may still apply the
    // update later, which is why the record has to be a copy.
    return PostAnnot(*this, kAnnotCreateUpdate, "annotation_create_update",
                     [&](CAnnotCallMsg& m) {
                       AnnotHead(m, com_id, user_no);
                       m.m_pointer[0] = LendAnnotUpdate(m, update, custom_picture);
                     },
                     AnnotNoOut);
  }
  ANNOT_TARGET("annotation_create_update");
  // The document share is not told whose stroke it is, so the update goes to the stroke it has
  // under way.
  return as != nullptr ? as->SH_CreateAnnotUpdateData(user_no, update) : wb->CreateAnnotUpdateData(update);
}

// Ends or cancels the stroke and reports the new annotation's id, but only for a stroke that was
// finished and accepted.
uint32_t CConfProxy::annotation_create_done(int32_t com_id, uint64_t user_no, bool cancel, uint32_t* annot_id) {
  ANNOT_JOINED();
  if (!IsInCallerThread()) {
    return PostAnnot(*this, kAnnotCreateDone, "annotation_create_done",
                     [&](CAnnotCallMsg& m) {
                       AnnotHead(m, com_id, user_no);
                       m.m_flag = cancel ? 1 : 0;
                       // Needed because a cancelled or failed stroke leaves the out-value
                       // unwritten on "MAIN", while the done step below copies it back without
                       // looking at the result.
                       m.m_outValue = Preload(annot_id);
                     },
                     [&](CAnnotCallMsg& m) { CopyOut(annot_id, m.m_outValue); });
  }
  ANNOT_TARGET("annotation_create_done");
  // The component writes into a local, so an id it sets on a cancelled or failed call does not
  // reach the caller, and a null `annot_id` does not reach the component.
  uint32_t id = 0;
  const uint32_t result =
      as != nullptr ? as->SH_CreateAnnotDone(user_no, cancel, &id) : wb->CreateAnnotDone(cancel, &id);
  // With cancel true, or a result other than TC_OK, the caller's variable keeps its value. If it
  // held 7 and the component set 12 before failing, it still holds 7.
  if (!cancel && result == TC_OK && annot_id != nullptr) *annot_id = id;
  return result;
}

// ---- selection (no joined test) ---------------------------------------------------------

uint32_t CConfProxy::annotation_select_start(int32_t com_id, uint64_t user_no, uint32_t doc_id, uint32_t page_id,
                                             const TcPoint* point) {
  // Without a joined test, the first thing that can refuse a selection step is AnnotTarget on
  // "MAIN", so a step made off "MAIN" is posted even when its id is wrong.
  if (!IsInCallerThread()) {
    return PostAnnot(*this, kAnnotSelectStart, "annotation_select_start",
                     [&](CAnnotCallMsg& m) {
                       AnnotHead(m, com_id, user_no, doc_id, page_id);
                       m.m_point1 = PointCopy(point);
                     },
                     AnnotNoOut);
  }
  ANNOT_TARGET("annotation_select_start");
  // Both components take the address here, unlike annotation_create_start, so on "MAIN" a null
  // point reaches either of them as null.
  return as != nullptr ? as->SH_SelectStart(user_no, AnnotAddress(point))
                       : wb->SelectStart(doc_id, page_id, AnnotAddress(point));
}

// Moves the selection begun by annotation_select_start. Only the start names a document and page;
// the later steps rely on what the component kept from it.
uint32_t CConfProxy::annotation_select_update(int32_t com_id, uint64_t user_no, const TcPoint* point) {
  if (!IsInCallerThread()) {
    return PostAnnot(*this, kAnnotSelectUpdate, "annotation_select_update",
                     [&](CAnnotCallMsg& m) {
                       AnnotHead(m, com_id, user_no);
                       m.m_point1 = PointCopy(point);
                     },
                     AnnotNoOut);
  }
  ANNOT_TARGET("annotation_select_update");
  return as != nullptr ? as->SH_SelectUpdate(user_no, AnnotAddress(point)) : wb->SelectUpdate(AnnotAddress(point));
}

// Ends the selection and fetches what was selected. The list and its count are out-records that
// the component fills, and they are not tested for null here.
uint32_t CConfProxy::annotation_select_done(int32_t com_id, uint64_t user_no, const TcPoint* point,
                                            uint32_t value1, uint32_t value2, void* out_list, void* out_count) {
  if (!IsInCallerThread()) {
    return PostAnnot(*this, kAnnotSelectDone, "annotation_select_done",
                     [&](CAnnotCallMsg& m) {
                       AnnotHead(m, com_id, user_no);
                       m.m_point1 = PointCopy(point);
                       m.m_value32[0] = value1;
                       m.m_value32[1] = value2;
                       // The results travel through lent out-storage and not through m_outValue,
                       // so the done step is empty. Passing the caller's own pointers instead
                       // would let "MAIN" write into memory the caller may have freed after its
                       // wait ran out.
                       m.m_pointer[0] = LendAnnotListOut(m, out_list);
                       m.m_pointer[1] = LendAnnotCountOut(m, out_count);
                     },
                     AnnotNoOut);
  }
  ANNOT_TARGET("annotation_select_done");
  return as != nullptr ? as->SH_SelectDone(user_no, AnnotAddress(point), value1, value2, out_list, out_count)
                       : wb->SelectDone(AnnotAddress(point), value1, value2, out_list, out_count);
}

// ---- laser pointer ----------------------------------------------------------------------

uint32_t CConfProxy::annotation_laserpointer_start(int32_t com_id, uint64_t user_no, const TcPoint* display,
                                                   bool local, uint32_t local_index, uint32_t picture_format,
                                                   const void* picture, uint32_t length, uint32_t picture_width,
                                                   uint32_t picture_height, const TcPoint* offset) {
  // Starts the laser pointer with either a local picture index or picture bytes. The arguments are
  // not checked against each other here: flag, index and picture are all handed on together.
  ANNOT_JOINED();
  if (!IsInCallerThread()) {
    return PostAnnot(*this, kAnnotLaserStart, "annotation_laserpointer_start",
                     [&](CAnnotCallMsg& m) {
                       AnnotHead(m, com_id, user_no);
                       // `display` is a size carried in a point, with x and y standing for the
                       // first and second members of AnnotSize.
                       m.m_point1 = PointCopy(display);
                       m.m_flag = local ? 1 : 0;
                       m.m_value32[0] = local_index;
                       m.m_value32[1] = picture_format;
                       // Takes `length` bytes from `picture`, so `length` must be the true byte
                       // size of the picture and not its pixel count. The const_cast is there only
                       // because the message's pointer members are not const.
                       m.m_pointer[0] = const_cast<void*>(m.Lend(picture, length));
                       m.m_value32[2] = length;
                       // Two 32-bit sizes share one 64-bit member, height in the upper half and
                       // width in the lower. A 640 by 480 picture gives 0x000001E000000280: 0x1E0
                       // is 480 and 0x280 is 640. The height must be widened before the shift,
                       // since shifting a 32-bit value by 32 is undefined. Whoever unpacks it must
                       // use the same halves.
                       m.m_value64 = (static_cast<uint64_t>(picture_height) << 32) | picture_width;
                       m.m_point2 = PointCopy(offset);
                     },
                     AnnotNoOut);
  }
  ANNOT_TARGET("annotation_laserpointer_start");
  if (as != nullptr) {
    // The screen share reads the caller's point directly as an AnnotSize, so the two must keep the
    // same layout. The assertion near the top compares TcPoint with AnnotPoint and does not cover
    // this cast.
    return as->SH_LaserPointerStart(user_no, reinterpret_cast<const AnnotSize*>(display), local, local_index,
                                    picture_format, picture, length, picture_width, picture_height,
                                    AnnotAddress(offset));
  }
  // Taking the size through AnnotValue first gives the document share a 0 by 0 display for a null
  // pointer, where the screen share is handed the null itself.
  const AnnotPoint size = AnnotValue(display);
  return wb->LaserPointerStart(AnnotSize{size.x, size.y}, local, local_index, picture_format, picture, length,
                               picture_width, picture_height, AnnotValue(offset));
}

// Moves the pointer begun by annotation_laserpointer_start. It waits the usual time and not the
// short one, since PostAnnot shortens the wait for stroke updates alone.
uint32_t CConfProxy::annotation_laserpointer_moveto(int32_t com_id, uint64_t user_no, const TcPoint* point) {
  ANNOT_JOINED();
  if (!IsInCallerThread()) {
    return PostAnnot(*this, kAnnotLaserMove, "annotation_laserpointer_moveto",
                     [&](CAnnotCallMsg& m) {
                       AnnotHead(m, com_id, user_no);
                       m.m_point1 = PointCopy(point);
                     },
                     AnnotNoOut);
  }
  ANNOT_TARGET("annotation_laserpointer_moveto");
  return as != nullptr ? as->SH_LaserPointerMove(user_no, AnnotAddress(point))
                       : wb->LaserPointerMove(AnnotValue(point));
}

// The document share is told neither user nor page, so the stop applies to the one laser pointer
// it runs.
uint32_t CConfProxy::annotation_laserpointer_stop(int32_t com_id, uint64_t user_no) {
  ANNOT_JOINED();
  if (!IsInCallerThread()) {
    return PostAnnot(*this, kAnnotLaserStop, "annotation_laserpointer_stop",
                     [&](CAnnotCallMsg& m) { AnnotHead(m, com_id, user_no); }, AnnotNoOut);
  }
  ANNOT_TARGET("annotation_laserpointer_stop");
  return as != nullptr ? as->SH_LaserPointerStop(user_no) : wb->LaserPointerStop();
}

// ---- text -------------------------------------------------------------------------------

uint32_t CConfProxy::annotation_text_create(int32_t com_id, uint64_t user_no, uint32_t doc_id, uint32_t page_id,
                                            const void* text, uint32_t* annot_id) {
  // Creates a text annotation. The text record is untyped, and LendAnnotText takes no length, so
  // the record itself has to tell how much there is to copy.
  ANNOT_JOINED();
  if (!IsInCallerThread()) {
    return PostAnnot(*this, kAnnotTextCreate, "annotation_text_create",
                     [&](CAnnotCallMsg& m) {
                       AnnotHead(m, com_id, user_no, doc_id, page_id);
                       m.m_pointer[0] = LendAnnotText(m, text);
                       // The component may leave the id unwritten on failure, and the done step
                       // copies m_outValue out whatever the result was.
                       m.m_outValue = Preload(annot_id);
                     },
                     [&](CAnnotCallMsg& m) { CopyOut(annot_id, m.m_outValue); });
  }
  ANNOT_TARGET("annotation_text_create");
  // Here `annot_id` goes straight to the component without the local used in
  // annotation_create_done. On "MAIN" it is therefore the component that decides what a failed
  // call leaves in it, and it may be handed a null.
  return as != nullptr ? as->SH_AnnotTextCreate(user_no, text, annot_id)
                       : wb->AnnotTextCreate(doc_id, page_id, text, annot_id);
}

// Changes an existing text. Here `annot_id` is an input naming the text, so it travels in
// m_value32 and nothing is copied back.
uint32_t CConfProxy::annotation_text_update(int32_t com_id, uint64_t user_no, uint32_t doc_id, uint32_t page_id,
                                            uint32_t annot_id, const void* text, bool flag) {
  ANNOT_JOINED();
  if (!IsInCallerThread()) {
    return PostAnnot(*this, kAnnotTextUpdate, "annotation_text_update",
                     [&](CAnnotCallMsg& m) {
                       AnnotHead(m, com_id, user_no, doc_id, page_id);
                       m.m_value32[0] = annot_id;
                       m.m_pointer[0] = LendAnnotText(m, text);
                       m.m_flag = flag ? 1 : 0;
                     },
                     AnnotNoOut);
  }
  ANNOT_TARGET("annotation_text_update");
  return as != nullptr ? as->SH_AnnotTextUpdate(user_no, annot_id, text, flag)
                       : wb->AnnotTextUpdate(doc_id, page_id, annot_id, text, flag);
}

// Reads a text into the caller's record. Off "MAIN" the component fills storage lent with the
// message, so the caller's record must not be relied on unless the call reports success.
uint32_t CConfProxy::annotation_text_getinfo(int32_t com_id, uint64_t user_no, uint32_t doc_id, uint32_t page_id,
                                             uint32_t annot_id, void* text_out) {
  ANNOT_JOINED();
  if (!IsInCallerThread()) {
    return PostAnnot(*this, kAnnotTextGetInfo, "annotation_text_getinfo",
                     [&](CAnnotCallMsg& m) {
                       AnnotHead(m, com_id, user_no, doc_id, page_id);
                       m.m_value32[0] = annot_id;
                       m.m_pointer[0] = LendAnnotTextOut(m, text_out);
                     },
                     AnnotNoOut);
  }
  ANNOT_TARGET("annotation_text_getinfo");
  return as != nullptr ? as->SH_AnnotTextGetInfo(user_no, annot_id, text_out)
                       : wb->AnnotTextGetInfo(doc_id, page_id, annot_id, text_out);
}

// ---- editing ----------------------------------------------------------------------------

uint32_t CConfProxy::annotation_edit_start(int32_t com_id, uint64_t user_no, uint32_t doc_id, uint32_t page_id,
                                           const uint32_t* annot_ids, int32_t count, uint32_t value,
                                           uint32_t edit_type, const TcPoint* point) {
  ANNOT_JOINED();
  // Tested before the thread test, so an empty list is refused without a post. `count` is signed,
  // and refusing values below 1 also keeps a negative one from turning into a huge number in the
  // unsigned cast below: -1 would become 4294967295. The code is the same as for a missing
  // component, but no error line is logged.
  if (annot_ids == nullptr || count < 1) return TC_ERROR_NOT_AVAILABLE;
  if (!IsInCallerThread()) {
    return PostAnnot(*this, kAnnotEditStart, "annotation_edit_start",
                     [&](CAnnotCallMsg& m) {
                       AnnotHead(m, com_id, user_no, doc_id, page_id);
                       // The ids are copied with the message, so the caller may reuse or free its
                       // array as soon as this returns, even while the edit is still waiting to
                       // run.
                       m.m_pointer[0] = LendAnnotIds(m, annot_ids, count);
                       m.m_value32[0] = static_cast<uint32_t>(count);
                       m.m_value32[1] = value;
                       m.m_value32[2] = edit_type;
                       m.m_point1 = PointCopy(point);
                     },
                     AnnotNoOut);
  }
  ANNOT_TARGET("annotation_edit_start");
  // The user or the document and page are given only here. The update and done steps rely on the
  // edit the component has open.
  return as != nullptr ? as->SH_EditAnnotStart(user_no, annot_ids, count, value, edit_type, AnnotAddress(point))
                       : wb->EditAnnotStart(doc_id, page_id, annot_ids, count, value, edit_type, AnnotValue(point));
}

// Moves the edit opened by annotation_edit_start. The point is the only new data, and the document
// share gets it without a user.
uint32_t CConfProxy::annotation_edit_update(int32_t com_id, uint64_t user_no, const TcPoint* point) {
  ANNOT_JOINED();
  if (!IsInCallerThread()) {
    return PostAnnot(*this, kAnnotEditUpdate, "annotation_edit_update",
                     [&](CAnnotCallMsg& m) {
                       AnnotHead(m, com_id, user_no);
                       m.m_point1 = PointCopy(point);
                     },
                     AnnotNoOut);
  }
  ANNOT_TARGET("annotation_edit_update");
  return as != nullptr ? as->SH_EditAnnotUpdate(user_no, AnnotAddress(point)) : wb->EditAnnotUpdate(AnnotValue(point));
}

// Closes the edit. The flag's meaning belongs to the component; the document share takes it as 1
// or 0 and the screen share as a bool.
uint32_t CConfProxy::annotation_edit_done(int32_t com_id, uint64_t user_no, bool flag) {
  ANNOT_JOINED();
  if (!IsInCallerThread()) {
    return PostAnnot(*this, kAnnotEditDone, "annotation_edit_done",
                     [&](CAnnotCallMsg& m) {
                       AnnotHead(m, com_id, user_no);
                       m.m_flag = flag ? 1 : 0;
                     },
                     AnnotNoOut);
  }
  ANNOT_TARGET("annotation_edit_done");
  return as != nullptr ? as->SH_EditAnnotDone(user_no, flag) : wb->EditAnnotDone(flag ? 1 : 0);
}

// ---- hit tests --------------------------------------------------------------------------

uint32_t CConfProxy::annotation_hittest(int32_t com_id, uint64_t user_no, uint32_t doc_id, uint32_t page_id,
                                        const TcPoint* point, uint32_t hit_mode, uint32_t value, uint32_t* first,
                                        uint32_t* second, uint32_t* third) {
  // Finds the annotation at a point. The three results are treated as one set: either a hit is
  // reported and all wanted values are written, or none is touched.
  ANNOT_JOINED();
  if (!IsInCallerThread()) {
    // The three results land in the message and reach the caller only when
    // something was hit.
    return PostAnnot(*this, kAnnotHitTest, "annotation_hittest",
                     [&](CAnnotCallMsg& m) {
                       AnnotHead(m, com_id, user_no, doc_id, page_id);
                       m.m_point1 = PointCopy(point);
                       m.m_value32[0] = hit_mode;
                       m.m_value32[1] = value;
                       // Pointers to the message's own members, so they stay valid as long as the
                       // message does, even if the caller has gone. They fill m_block16 in the
                       // order first, second, and the reading side must take them in the same
                       // order. With 8-byte pointers the two use exactly its 16 bytes.
                       uint32_t* results[2] = {&m.m_outValue, &m.m_outValue2};
                       std::memcpy(m.m_block16, results, sizeof(results));
                       // A null here lets the operation on "MAIN" know that the caller does not
                       // want the third value. The first two are always given storage, and CopyOut
                       // drops them later if unwanted.
                       m.m_pointer[0] = third != nullptr ? &m.m_outValue3 : nullptr;
                     },
                     [&](CAnnotCallMsg& m) {
                       // Without this test a miss would copy the message's untouched out-values
                       // over the caller's. These values are not preloaded from the caller as in
                       // annotation_create_done, so the result must decide.
                       if (m.GetResult() != TC_OK) return;
                       CopyOut(first, m.m_outValue);
                       CopyOut(second, m.m_outValue2);
                       CopyOut(third, m.m_outValue3);
                     });
  }
  ANNOT_TARGET("annotation_hittest");
  uint32_t hit_first = 0;
  uint32_t hit_second = 0;
  uint32_t hit_third = 0;
  // Stays true for the document share, whose HitTest returns the first value itself and no
  // separate status. Only the screen share can clear it.
  bool called = true;
  if (as != nullptr) {
    // The out-arguments are in the order second, third, first, unlike this operation's own list.
    // All are the same pointer type, so a swap would compile and silently mix the results.
    called = as->SH_HitTest(user_no, AnnotAddress(point), hit_mode, value, &hit_second, &hit_third, &hit_first) ==
             TC_OK;
  } else {
    hit_first = wb->HitTest(doc_id, page_id, AnnotValue(point), hit_mode, value, &hit_second, &hit_third);
  }
  // Nothing hit: the caller's values stay as they were.
  if (!called || hit_first == 0 || hit_second == 0) return TC_ERROR_NOT_AVAILABLE;
  // Reached only with both first and second non-zero. With first 3 and second 0 the call has
  // already been answered as a miss; with first 3, second 9 and third 0 it is a hit, and the 0 is
  // written out as the third value.
  CopyOut(first, hit_first);
  CopyOut(second, hit_second);
  CopyOut(third, hit_third);
  return TC_OK;
}

// Finds the annotations in a rectangle. Several may match, so the results are a list and a second
// out-record, not single values.
uint32_t CConfProxy::annotation_hittest_rect(int32_t com_id, uint64_t user_no, uint32_t doc_id, uint32_t page_id,
                                             const void* rect, uint32_t hit_mode, uint32_t user_id, void* result,
                                             void* second_result) {
  ANNOT_JOINED();
  // Only the list is required. A null `second_result` is not refused here and goes on to the
  // lending call or the component.
  if (result == nullptr) return TC_ERROR_NOT_AVAILABLE;
  if (!IsInCallerThread()) {
    return PostAnnot(*this, kAnnotHitTestRect, "annotation_hittest_rect",
                     [&](CAnnotCallMsg& m) {
                       AnnotHead(m, com_id, user_no, doc_id, page_id);
                       m.m_pointer[0] = LendAnnotRect(m, rect);
                       m.m_value32[0] = hit_mode;
                       m.m_value32[1] = user_id;
                       // m_pointer[0] already holds the rectangle, so the two out-records travel
                       // as a pair of pointers in m_block16, list first and count second.
                       // annotation_hittest_line has no rectangle and puts the same pair in
                       // m_pointer.
                       void* results[2] = {LendAnnotListOut(m, result), LendAnnotCountOut(m, second_result)};
                       std::memcpy(m.m_block16, results, sizeof(results));
                     },
                     AnnotNoOut);
  }
  ANNOT_TARGET("annotation_hittest_rect");
  return as != nullptr ? as->SH_HitTestRect(user_no, rect, hit_mode, user_id, result, second_result)
                       : wb->AnnotHitTestRect(doc_id, page_id, rect, hit_mode, user_id, result, second_result);
}

// Finds the annotations along a line. Both ends go by value to either component, so a null end
// becomes (0, 0) on every path and no null point reaches a component.
uint32_t CConfProxy::annotation_hittest_line(int32_t com_id, uint64_t user_no, uint32_t doc_id, uint32_t page_id,
                                             const TcPoint* start, const TcPoint* end, uint32_t hit_mode,
                                             uint32_t user_id, void* result, void* second_result) {
  // With no joined test here, this is the only check made on the calling thread.
  if (result == nullptr) return TC_ERROR_NOT_AVAILABLE;
  if (!IsInCallerThread()) {
    return PostAnnot(*this, kAnnotHitTestLine, "annotation_hittest_line",
                     [&](CAnnotCallMsg& m) {
                       AnnotHead(m, com_id, user_no, doc_id, page_id);
                       m.m_point1 = PointCopy(start);
                       m.m_point2 = PointCopy(end);
                       m.m_value32[0] = hit_mode;
                       m.m_value32[1] = user_id;
                       m.m_pointer[0] = LendAnnotListOut(m, result);
                       m.m_pointer[1] = LendAnnotCountOut(m, second_result);
                     },
                     AnnotNoOut);
  }
  ANNOT_TARGET("annotation_hittest_line");
  return as != nullptr
             ? as->SH_HitTestLine(user_no, AnnotValue(start), AnnotValue(end), hit_mode, user_id, result, second_result)
             : wb->AnnotHitTestLine(doc_id, page_id, AnnotValue(start), AnnotValue(end), hit_mode, user_id, result,
                                    second_result);
}

// ---- selection lists, deletion, pens ----------------------------------------------------

uint32_t CConfProxy::annotation_setselect(int32_t com_id, uint64_t user_no, uint32_t doc_id, uint32_t page_id,
                                          const uint32_t* annot_ids, uint32_t count, uint32_t mode, uint32_t value,
                                          bool flag) {
  // Selects or unselects a list of annotations. The list is not tested here: a null or empty one
  // goes on as it is, unlike in annotation_edit_start.
  ANNOT_JOINED();
  if (!IsInCallerThread()) {
    return PostAnnot(*this, kAnnotSetSelect, "annotation_setselect",
                     [&](CAnnotCallMsg& m) {
                       AnnotHead(m, com_id, user_no, doc_id, page_id);
                       m.m_pointer[0] = LendAnnotIds(m, annot_ids, count);
                       m.m_value32[0] = count;
                       // Carried even when it is 0, because the choice between selecting and
                       // unselecting is made only when the operation runs on "MAIN".
                       m.m_value32[1] = mode;
                       m.m_value32[2] = value;
                       m.m_flag = flag ? 1 : 0;
                     },
                     AnnotNoOut);
  }
  ANNOT_TARGET("annotation_setselect");
  if (as != nullptr) {
    // A mode of 0 means unselect. In that case `mode` and `value` are dropped and only the ids and
    // the flag are used; any other mode is passed on to the selecting call.
    return mode != 0 ? as->SH_SelectAnnots(user_no, annot_ids, count, mode, value, flag)
                     : as->SH_UnSelectAnnots(user_no, annot_ids, count, flag);
  }
  return mode != 0 ? wb->SelectAnnots(doc_id, page_id, annot_ids, count, mode, value, flag)
                   : wb->UnSelectAnnots(doc_id, page_id, annot_ids, count, flag);
}

// Deletes the listed annotations. The list is passed on unchecked, so what an empty one does is up
// to the component.
uint32_t CConfProxy::annotation_delete(int32_t com_id, uint64_t user_no, uint32_t doc_id, uint32_t page_id,
                                       const uint32_t* annot_ids, uint32_t count) {
  ANNOT_JOINED();
  if (!IsInCallerThread()) {
    return PostAnnot(*this, kAnnotDelete, "annotation_delete",
                     [&](CAnnotCallMsg& m) {
                       AnnotHead(m, com_id, user_no, doc_id, page_id);
                       m.m_pointer[0] = LendAnnotIds(m, annot_ids, count);
                       m.m_value32[0] = count;
                     },
                     AnnotNoOut);
  }
  ANNOT_TARGET("annotation_delete");
  return as != nullptr ? as->SH_DeleteAnnots(user_no, annot_ids, count)
                       : wb->DeleteAnnots(doc_id, page_id, annot_ids, count);
}

// Removes all annotations of one target. The screen share is given only the user, so naming a page
// does not narrow what it clears; the document share clears the given page of the given document.
uint32_t CConfProxy::annotation_clear(int32_t com_id, uint64_t user_no, uint32_t doc_id, uint32_t page_id) {
  ANNOT_JOINED();
  if (!IsInCallerThread()) {
    return PostAnnot(*this, kAnnotClear, "annotation_clear",
                     [&](CAnnotCallMsg& m) { AnnotHead(m, com_id, user_no, doc_id, page_id); }, AnnotNoOut);
  }
  ANNOT_TARGET("annotation_clear");
  return as != nullptr ? as->SH_DeleteAllAnnots(user_no) : wb->DeleteAllAnnots(doc_id, page_id);
}

// Sets the pen for one pen type and hands back the one in use before through `previous`. The log
// line is written on both paths, so a posted call leaves two: one marked "in thread" from the
// caller and one from "MAIN".
uint32_t CConfProxy::annotation_set_pen(int32_t com_id, uint32_t pen_type, const WujAnnotPen* pen,
                                        WujAnnotPen* previous) {
  ANNOT_JOINED();
  // A null pen is replaced by a value-initialised one, so the log line and the copy below can read
  // it without a test. The call is not refused: the component is asked to set that pen.
  const WujAnnotPen given = pen != nullptr ? *pen : WujAnnotPen{};
  const bool here = IsInCallerThread();
  MC_LOG(MC_LOG_INFO) << "[TCAP]"
                      << (here ? "CConfProxy::annotation_set_pen  ciid: "
                               : "CConfProxy::annotation_set_pen in thread, ciid: ")
                      << com_id << ", penType: " << pen_type << "color: " << static_cast<int32_t>(given.color)
                      << ", width_level : " << given.width_level << ", width : " << given.width;
  if (!here) {
    // The operation name is null because the line above has already logged the call with its
    // details.
    return PostAnnot(*this, kAnnotSetPen, nullptr,
                     [&](CAnnotCallMsg& m) {
                       AnnotHead(m, com_id);
                       m.m_value32[0] = pen_type;
                       std::memcpy(m.m_block16, &given, sizeof(given));
                       // sizeof does not evaluate its operand, so a null `previous` is not read
                       // here.
                       m.m_pointer[0] = m.LendOut(previous, sizeof(*previous));
                     },
                     AnnotNoOut);
  }
  ANNOT_TARGET("annotation_set_pen");
  // The screen share gets the address of a local copy, which is gone once this returns, so it has
  // to take what it needs during the call.
  return as != nullptr ? as->SH_SetPen(pen_type, &given, previous) : wb->SetPen(pen_type, given, previous);
}

// Works like annotation_set_pen, with one brush and no type to choose. A null brush likewise
// stands for a value-initialised one and is set, not refused.
uint32_t CConfProxy::annotation_set_brush(int32_t com_id, const WujAnnotBrush* brush, WujAnnotBrush* previous) {
  ANNOT_JOINED();
  const WujAnnotBrush given = brush != nullptr ? *brush : WujAnnotBrush{};
  if (!IsInCallerThread()) {
    return PostAnnot(*this, kAnnotSetBrush, "annotation_set_brush",
                     [&](CAnnotCallMsg& m) {
                       AnnotHead(m, com_id);
                       std::memcpy(m.m_block8, &given, sizeof(given));
                       m.m_pointer[0] = m.LendOut(previous, sizeof(*previous));
                     },
                     AnnotNoOut);
  }
  ANNOT_TARGET("annotation_set_brush");
  return as != nullptr ? as->SH_SetBrush(&given, previous) : wb->SetBrush(given, previous);
}

// Fetches the record of one annotation into `info_out`. As with the text record, off "MAIN" the
// component fills storage lent with the message and not the caller's memory.
uint32_t CConfProxy::annotation_get_annotinfo(int32_t com_id, uint64_t user_no, uint32_t doc_id, uint32_t page_id,
                                              uint32_t annot_id, void* info_out) {
  ANNOT_JOINED();
  if (!IsInCallerThread()) {
    return PostAnnot(*this, kAnnotGetInfo, "annotation_get_annotinfo",
                     [&](CAnnotCallMsg& m) {
                       AnnotHead(m, com_id, user_no, doc_id, page_id);
                       m.m_value32[0] = annot_id;
                       m.m_pointer[0] = LendAnnotInfoOut(m, info_out);
                     },
                     AnnotNoOut);
  }
  ANNOT_TARGET("annotation_get_annotinfo");
  return as != nullptr ? as->SH_GetAnnotInfo(user_no, annot_id, info_out)
                       : wb->GetAnnotInfo(doc_id, page_id, annot_id, info_out);
}

// ---- owner names and windows ------------------------------------------------------------

uint32_t CConfProxy::annotation_set_annoname_display_ctrl(int32_t com_id, bool display) {
  // Switches the display of annotation owners' names. It does without ANNOT_TARGET, since that
  // would return before the switch for an unknown id or a component that is not loaded.
  ANNOT_JOINED();
  if (!IsInCallerThread()) {
    MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::annotation_set_annoname_display_ctrl in thread, ciid: " << com_id
                        << ", bDisplay: " << (display ? "true" : "false");
    // Null operation name, because the line logged just above already carries the id and the
    // setting.
    return PostAnnot(*this, kAnnotNameDisplay, nullptr,
                     [&](CAnnotCallMsg& m) {
                       AnnotHead(m, com_id);
                       m.m_flag = display ? 1 : 0;
                     },
                     AnnotNoOut);
  }
  // Both loaded components follow the switch, whatever the id says.
  IComponentDS* wb = m_pWB;
  // Each component is tested on its own, so with only one loaded the switch still reaches that
  // one.
  IComponentAS* as = m_pAS;
  if (wb != nullptr) wb->SetAnnoNameDisplayCtrl(display ? 1 : 0);
  if (as != nullptr) as->SH_SetAnnoNameDisplayCtrl(display);
  // The id decides only the answer, after the switch has been applied. An id of 5 changes both
  // loaded components and still answers 440000002, while 512 answers TC_OK even when no component
  // is loaded.
  if (IsAsOrWb(com_id)) return TC_OK;
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::annotation_set_annoname_display_ctrl error... ciid = " << com_id;
  return TC_ERROR_NOT_AVAILABLE;
}

// Gives the screen share the window that owns its annotation windows. The document share has no
// counterpart here, so its id is accepted and still updates the screen share.
uint32_t CConfProxy::annotation_update_anno_owner_window(int32_t com_id, void* window) {
  ANNOT_JOINED();
  if (!IsInCallerThread()) {
    MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::annotation_update_anno_owner_window in thread, ciid: " << com_id
                        << ", pOwnerWnd: " << tc_object_id(window);
    return PostAnnot(*this, kAnnotOwnerWindow, nullptr,
                     [&](CAnnotCallMsg& m) {
                       AnnotHead(m, com_id);
                       // The window goes as a bare pointer and is not copied, unlike the records
                       // above. It must stay valid until "MAIN" has run the call, even if the wait
                       // ran out.
                       m.m_pointer[0] = window;
                     },
                     AnnotNoOut);
  }
  IComponentAS* as = m_pAS;
  if (as != nullptr) as->SH_UpdateAnnoOwnerWnd(window);
  // As with the name display, a known id answers TC_OK whether or not the screen share was loaded
  // to receive the window.
  if (IsAsOrWb(com_id)) return TC_OK;
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::annotation_update_anno_owner_window error... ciid = " << com_id;
  return TC_ERROR_NOT_AVAILABLE;
}

// Asks whether annotations exist. The yes or no comes back through `exists`, while the return
// value tells only whether the question could be put to a component.
uint32_t CConfProxy::annotation_is_exist_anno_dets(int32_t com_id, uint64_t user_no, bool* exists) {
  ANNOT_JOINED();
  if (!IsInCallerThread()) {
    return PostAnnot(*this, kAnnotExistDets, "annotation_is_exist_anno_dets",
                     [&](CAnnotCallMsg& m) { AnnotHead(m, com_id, user_no); },
                     [&](CAnnotCallMsg& m) {
                       if (exists != nullptr) *exists = m.m_outValue != 0;
                     });
  }
  ANNOT_TARGET("annotation_is_exist_anno_dets");
  // The components' own return values, if any, are not looked at, so TC_OK means that the call was
  // made. On "MAIN" `exists` goes to the component untested, whereas the posted path skips a null.
  if (as != nullptr) {
    as->SH_IsExistAnnoDets(user_no, exists);
  } else {
    wb->IsExistAnnoDets(exists);
  }
  return TC_OK;
}

// Passes a name record to the component for display. LendAnnotName copies it off "MAIN"; on "MAIN"
// the component gets the caller's record itself.
uint32_t CConfProxy::annotation_add_annot_name(int32_t com_id, const void* name_record) {
  ANNOT_JOINED();
  if (!IsInCallerThread()) {
    return PostAnnot(*this, kAnnotAddName, "annotation_add_annot_name",
                     [&](CAnnotCallMsg& m) {
                       AnnotHead(m, com_id);
                       m.m_pointer[0] = LendAnnotName(m, name_record);
                     },
                     AnnotNoOut);
  }
  ANNOT_TARGET("annotation_add_annot_name");
  if (as != nullptr) {
    as->SH_AddAnnotNameDisplay(name_record);
  } else {
    wb->AddAnnotNameDisplay(name_record);
  }
  return TC_OK;
}

// Sets an attribute of a sharing user's annotation windows. The value has its own message member,
// m_windowAttribute, and not one of the m_value32 slots, so the reading side must take it from
// there.
uint32_t CConfProxy::annotation_set_annot_window_attribute(int32_t com_id, uint64_t user_no, uint32_t attribute) {
  ANNOT_JOINED();
  if (!IsInCallerThread()) {
    return PostAnnot(*this, kAnnotWindowAttribute, "annotation_set_annot_window_attribute",
                     [&](CAnnotCallMsg& m) {
                       AnnotHead(m, com_id, user_no);
                       m.m_windowAttribute = attribute;
                     },
                     AnnotNoOut);
  }
  // Only the screen share has annotation windows.
  IComponentAS* as = m_pAS;
  // ANNOT_TARGET would accept the document share's id, so the test is written out. An id of 512 is
  // refused with the error line even when the document share is loaded.
  if (com_id != static_cast<int32_t>(IID_COMPONENT_AS) || as == nullptr) {
    MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::annotation_set_annot_window_attribute error... ciid = "
                        << com_id;
    return TC_ERROR_NOT_AVAILABLE;
  }
  as->SH_SetAnnotWindowAttribute(user_no, attribute);
  return TC_OK;
}

// ---- pages ------------------------------------------------------------------------------

uint32_t CConfProxy::annotation_new_page(int32_t com_id, uint64_t user_no, uint32_t doc_id, int32_t width,
                                         int32_t height, uint32_t* page_id) {
  ANNOT_JOINED();
  // Checked before the post. Later lines rely on it: they write through `page_id` without a test,
  // and the casts to unsigned below cannot change a width or height that is at least 1.
  if (page_id == nullptr || width < 1 || height < 1) return TC_ERROR_INVALID_PARAM;
  if (!IsInCallerThread()) {
    return PostAnnot(*this, kAnnotNewPage, "annotation_new_page",
                     [&](CAnnotCallMsg& m) {
                       AnnotHead(m, com_id, user_no, doc_id);
                       m.m_value32[0] = static_cast<uint32_t>(width);
                       m.m_value32[1] = static_cast<uint32_t>(height);
                       // The done step writes m_outValue back whatever the result was, so it
                       // starts from the caller's value. If that is 4 and no page is made, the
                       // caller still reads 4.
                       m.m_outValue = *page_id;
                     },
                     [&](CAnnotCallMsg& m) { *page_id = m.m_outValue; });
  }
  ANNOT_TARGET("annotation_new_page");
  // Zero marks that no page was made, which works because 0 is not a page id;
  // annotation_delete_page refuses it for the same reason.
  uint32_t id = 0;
  const uint32_t result = as != nullptr ? as->SH_NewPage(user_no, doc_id, &id, width, height)
                                        : wb->CreateWhiteboardPage(doc_id, &id, width, height);
  // A component may fail after making the page: its id still goes out.
  if (id != 0) {
    *page_id = id;
    MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::annotation_new_page ... new pageId = " << id;
  }
  // The result and the id are independent: a caller can get an error together with a new id in
  // `page_id`, and then has a page that it may need to delete.
  return result;
}

// Removes one page. Both components take the document and page here, unlike the drawing calls, and
// the screen share takes the user as well.
uint32_t CConfProxy::annotation_delete_page(int32_t com_id, uint64_t user_no, uint32_t doc_id, uint32_t page_id) {
  ANNOT_JOINED();
  // Page 0 names no page, so it is refused on the calling thread with TC_ERROR_INVALID_PARAM and
  // never reaches a component.
  if (page_id == 0) return TC_ERROR_INVALID_PARAM;
  if (!IsInCallerThread()) {
    return PostAnnot(*this, kAnnotDeletePage, "annotation_delete_page",
                     [&](CAnnotCallMsg& m) { AnnotHead(m, com_id, user_no, doc_id, page_id); }, AnnotNoOut);
  }
  ANNOT_TARGET("annotation_delete_page");
  return as != nullptr ? as->SH_DeletePage(user_no, doc_id, page_id) : wb->RemoveWhiteboardPage(doc_id, page_id);
}

// Makes a page the current one. No page test is made here, so page 0 goes on to the component,
// unlike in annotation_delete_page.
uint32_t CConfProxy::annotation_set_current_page(int32_t com_id, uint64_t user_no, uint32_t doc_id,
                                                 uint32_t page_id, bool sync) {
  ANNOT_JOINED();
  if (!IsInCallerThread()) {
    return PostAnnot(*this, kAnnotSetCurrentPage, "annotation_set_current_page",
                     [&](CAnnotCallMsg& m) {
                       AnnotHead(m, com_id, user_no, doc_id, page_id);
                       m.m_flag = sync ? 1 : 0;
                     },
                     AnnotNoOut);
  }
  ANNOT_TARGET("annotation_set_current_page");
  // Testing `wb` first is enough: AnnotTarget has set exactly one of the two, so `as` is not null
  // on the lines below.
  if (wb != nullptr) return wb->SetCurrentPage(doc_id, page_id, sync);
  const uint32_t result = as->SH_SetCurrentPage(user_no, doc_id, page_id, sync);
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::annotation_set_current_page end";
  return result;
}

// Reads the current page of a screen share. The document share's id is known but not served, and
// it gets its own error code.
uint32_t CConfProxy::annotation_get_current_page_id(int32_t com_id, uint64_t user_no, uint32_t doc_id,
                                                    uint32_t* page_id) {
  ANNOT_JOINED();
  // Makes the unguarded writes through `page_id` below valid on both paths.
  if (page_id == nullptr) return TC_ERROR_INVALID_PARAM;
  if (!IsInCallerThread()) {
    return PostAnnot(*this, kAnnotGetCurrentPage, "annotation_get_current_page_id",
                     [&](CAnnotCallMsg& m) {
                       AnnotHead(m, com_id, user_no, doc_id);
                       // Starts from the caller's value because the done step copies back even
                       // after an error, such as the one the document share's id always gets.
                       m.m_outValue = *page_id;
                     },
                     [&](CAnnotCallMsg& m) { *page_id = m.m_outValue; });
  }
  // Comes before the document share's refusal, so that id answers 440000002 when the component is
  // not loaded and TC_ERROR_NOT_OFFERED_HERE when it is.
  ANNOT_TARGET("annotation_get_current_page_id");
  // The whiteboard keeps its current page itself.
  if (wb != nullptr) return TC_ERROR_NOT_OFFERED_HERE;
  // As in annotation_new_page, 0 means that no id was given. The caller's value then stays, and a
  // non-zero id goes out even if the result is an error.
  uint32_t id = 0;
  const uint32_t result = as->SH_GetCurrentPageId(user_no, doc_id, &id);
  if (id != 0) {
    *page_id = id;
    MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::annotation_get_current_page_id ... new pageId = " << id;
  }
  return result;
}

#undef ANNOT_JOINED
#undef ANNOT_TARGET
