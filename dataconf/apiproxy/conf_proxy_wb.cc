// The proxy's whiteboard and document operations (component 512): the
// joined test, the out-pointer tests (on the calling thread, so a refused
// call posts nothing), then on "MAIN" the answer for a missing
// document-share component (440000003 for the operations that change,
// 440000004 for the queries) or the call of the component. Called elsewhere
// an operation posts a whiteboard call message and waits; scalar answers
// come back in the message. The surface lock and unlock run on the calling
// thread.
#include <cstdint>
#include <new>

#include "dataconf/apiproxy/call_ids.h"
#include "dataconf/apiproxy/conf_proxy.h"
#include "dataconf/mcs/mc_log.h"

namespace {

// Engine pace while an annotation message is being drawn.
constexpr uint32_t kWbAnnotPace = 2;

// A null point reads as 0,0, so the view operations accept a missing size or origin instead of
// refusing it.
AnnotPoint WbPoint(const TcPoint* point) {
  return point != nullptr ? AnnotPoint{point->x, point->y} : AnnotPoint{0, 0};
}

// Which log the "in thread" line of a posting operation goes to.
enum class WbLine { kNormal, kOper, kNone };

// Stands in for either lambda: as `fill` when an operation has no arguments to pass, as `done`
// when its result code is the whole answer.
void WbNoOut(CWbCallMsg&) {}

// Off "MAIN": logs "<op> in thread,", posts a new message of `msg_type`
// filled by `fill`, waits, and lets `done` read the answers of a completed
// call. 440000003 without memory.
template <typename Fill, typename Done>
uint32_t PostWb(CConfProxy& proxy, uint16_t msg_type, const char* op, WbLine line, Fill fill, Done done) {
  // `op` is streamed only for kNormal and kOper. With kNone neither test matches, which is why
  // callers passing kNone may give nullptr as the name; changing such a call to another log line
  // needs a real name first.
  if (line == WbLine::kNormal) MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::" << op << " in thread,";
  if (line == WbLine::kOper) MC_LOG_OPER(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::" << op << " in thread,";
  // The lambdas passed in capture the caller's parameters and locals by reference, so both must
  // have finished with them by the time RouteCall returns. The result code handed back here is
  // what the operation returns to its caller.
  return proxy.RouteCall<CWbCallMsg>(msg_type, CONF_PROXY_CALL_WAIT_MS, "[TCAP]pmsg is null", TC_ERROR_INIT_FAILED,
                                     fill, done);
}

// The short form for operations that answer with nothing but their result code: normal log line,
// and no values read back from the message.
template <typename Fill>
uint32_t PostWb(CConfProxy& proxy, uint16_t msg_type, const char* op, Fill fill) {
  return PostWb(proxy, msg_type, op, WbLine::kNormal, fill, WbNoOut);
}

// A query off "MAIN": the answer comes back in the message's first value.
template <typename Fill>
uint32_t PostWbQuery(CConfProxy& proxy, uint16_t msg_type, const char* op, uint32_t* out, Fill fill) {
  // `out` is written only from a completed call, so after a failed post the caller's variable
  // still holds its old value and the result code must be looked at first. It is dereferenced
  // without a test, so each query refuses a null pointer before coming here.
  return PostWb(proxy, msg_type, op, WbLine::kNormal, fill, [out](CWbCallMsg& m) { *out = m.m_outValue1; });
}

}  // namespace

// The whiteboard on "MAIN" when joined and loaded; otherwise returns
// `absent` (or 440000403 before the join) from the operation.
#define WB_JOINED() \
  if (!m_bJoined) return TC_CONF_ERROR_NO_JOIN
// Declares the local `wb` in the enclosing function, so it can be used once per scope and the
// lines after it rely on that name. It belongs after the thread test: the pointer is then read
// only on the path that makes the call itself, and a posting thread never decides on it.
#define WB_OR_RETURN(absent)       \
  IComponentDS* wb = m_pWB;        \
  if (wb == nullptr) return (absent)

// ---- documents and pages ----------------------------------------------------------------

uint32_t CConfProxy::wb_new_doc(uint32_t* doc_id) {
  // The joined test runs before the thread test, so a call made before the join is refused at
  // once, without a message or a wait.
  WB_JOINED();
  if (!IsInCallerThread()) {
    return PostWb(*this, kWbNewDoc, "wb_new_doc", WbLine::kNormal, WbNoOut, [doc_id](CWbCallMsg& m) {
      // The id is optional for the caller on both paths, hence the null test here and again below.
      if (doc_id != nullptr) *doc_id = m.m_outValue1;
    });
  }
  WB_OR_RETURN(TC_ERROR_INIT_FAILED);
  // The component always gets a valid address, whatever the caller passed. Starting from 0 means a
  // failed creation that writes nothing is reported as id 0 rather than as a leftover value.
  uint32_t id = 0;
  const uint32_t result = wb->CreateWhiteboard(&id);
  // Copied out whatever the result is, so callers have to judge success by the result code and not
  // by the id having been written.
  if (doc_id != nullptr) *doc_id = id;
  return result;
}

// Works like wb_new_doc, with the document and size carried in the message. The new page's id
// comes back in m_outValue1 off "MAIN" and through the local `id` on it.
uint32_t CConfProxy::wb_new_page(uint32_t doc_id, uint32_t width, uint32_t height, uint32_t* page_id) {
  WB_JOINED();
  if (!IsInCallerThread()) {
    return PostWb(
        *this, kWbNewPage, "wb_new_page", WbLine::kNormal,
        [&](CWbCallMsg& m) {
          m.m_docId = doc_id;
          m.m_width = width;
          m.m_height = height;
        },
        [page_id](CWbCallMsg& m) {
          if (page_id != nullptr) *page_id = m.m_outValue1;
        });
  }
  WB_OR_RETURN(TC_ERROR_INIT_FAILED);
  uint32_t id = 0;
  // The size is unsigned in this interface and in the message but signed in the component, so the
  // conversion happens only at this last step. A width of 1280 passes unchanged; values above
  // 2147483647 would turn negative.
  const uint32_t result =
      wb->CreateWhiteboardPage(doc_id, &id, static_cast<int32_t>(width), static_cast<int32_t>(height));
  if (page_id != nullptr) *page_id = id;
  return result;
}

uint32_t CConfProxy::wb_delete_doc(uint32_t doc_id) {
  WB_JOINED();
  // RunHere is asked about the same message type that is then posted. Keep the two ids equal when
  // copying this pattern to a new operation.
  if (!RunHere(kWbDeleteDoc)) {
    return PostWb(*this, kWbDeleteDoc, "wb_delete_doc", [&](CWbCallMsg& m) { m.m_docId = doc_id; });
  }
  WB_OR_RETURN(TC_ERROR_INIT_FAILED);
  return wb->CloseDocument(doc_id, true);
}

uint32_t CConfProxy::wb_delete_page(uint32_t doc_id, uint32_t page_id) {
  WB_JOINED();
  if (!RunHere(kWbDeletePage)) {
    return PostWb(*this, kWbDeletePage, "wb_delete_page", [&](CWbCallMsg& m) {
      m.m_docId = doc_id;
      m.m_pageId = page_id;
    });
  }
  WB_OR_RETURN(TC_ERROR_INIT_FAILED);
  return wb->RemoveWhiteboardPage(doc_id, page_id);
}

// `sync` travels through SetSync rather than a plain member, and the component receives the same
// flag on either path.
uint32_t CConfProxy::wb_set_current_page(uint32_t doc_id, uint32_t page_id, bool sync) {
  WB_JOINED();
  if (!RunHere(kWbSetCurrentPage)) {
    return PostWb(*this, kWbSetCurrentPage, "wb_set_current_page", [&](CWbCallMsg& m) {
      m.m_docId = doc_id;
      m.m_pageId = page_id;
      m.SetSync(sync);
    });
  }
  WB_OR_RETURN(TC_ERROR_INIT_FAILED);
  return wb->SetCurrentPage(doc_id, page_id, sync);
}

// Sets a size for the document and creates no page, so there is no id to hand back and the short
// PostWb form is enough.
uint32_t CConfProxy::wb_new_doc_page_size(uint32_t doc_id, uint32_t width, uint32_t height) {
  WB_JOINED();
  if (!RunHere(kWbNewDocPageSize)) {
    return PostWb(*this, kWbNewDocPageSize, "wb_new_doc_page_size", [&](CWbCallMsg& m) {
      m.m_docId = doc_id;
      m.m_width = width;
      m.m_height = height;
    });
  }
  WB_OR_RETURN(TC_ERROR_INIT_FAILED);
  return wb->SetNewDocPageSize(doc_id, static_cast<int32_t>(width), static_cast<int32_t>(height));
}

// ---- the view ---------------------------------------------------------------------------

uint32_t CConfProxy::wb_set_dispsize(const TcPoint* size, bool flag) {
  WB_JOINED();
  if (!RunHere(kWbSetDispSize)) {
    return PostWb(*this, kWbSetDispSize, "wb_set_dispsize", [&](CWbCallMsg& m) {
      // The coordinates are copied into the message by value, with null already turned into 0,0,
      // so the message carries no pointer to the caller's structure.
      const AnnotPoint copy = WbPoint(size);
      m.m_size = TcPoint{copy.x, copy.y};
      m.SetDispSizeFlag(flag);
    });
  }
  WB_OR_RETURN(TC_ERROR_INIT_FAILED);
  const AnnotPoint point = WbPoint(size);
  return wb->SetDispSize(AnnotSize{point.x, point.y}, flag);
}

// `sync` and `redraw` are separate flags with separate setters in the message; both must be
// filled, or the posted call would differ from the direct one.
uint32_t CConfProxy::wb_set_pageorg(uint32_t doc_id, uint32_t page_id, const TcPoint* origin, bool sync,
                                    bool redraw) {
  WB_JOINED();
  if (!RunHere(kWbSetPageOrg)) {
    return PostWb(*this, kWbSetPageOrg, "wb_set_pageorg", [&](CWbCallMsg& m) {
      const AnnotPoint copy = WbPoint(origin);
      m.m_docId = doc_id;
      m.m_pageId = page_id;
      m.m_origin = TcPoint{copy.x, copy.y};
      m.SetSync(sync);
      m.SetRedraw(redraw);
    });
  }
  WB_OR_RETURN(TC_ERROR_INIT_FAILED);
  return wb->SetPageOrg(doc_id, page_id, WbPoint(origin), sync, redraw);
}

// The message carries type and factor at full 32-bit width, and the narrowing happens only in the
// direct call. A factor of 100 passes unchanged, while 65636 (65536 + 100) would also reach the
// component as 100.
uint32_t CConfProxy::wb_set_zoom(uint32_t doc_id, uint32_t zoom_type, uint32_t factor, bool sync, bool flag2) {
  WB_JOINED();
  if (!RunHere(kWbSetZoom)) {
    return PostWb(*this, kWbSetZoom, "wb_set_zoom", [&](CWbCallMsg& m) {
      m.m_docId = doc_id;
      m.m_zoomType = zoom_type;
      m.m_zoomFactor = factor;
      m.SetSync(sync);
      m.SetZoomFlag(flag2);
    });
  }
  WB_OR_RETURN(TC_ERROR_INIT_FAILED);
  // The document model keeps both as 16-bit values.
  return wb->SetZoom(doc_id, static_cast<uint16_t>(zoom_type), static_cast<uint16_t>(factor), sync, flag2);
}

// There is no return value, so a call before the join, a failed post and a missing component all
// end silently. The same holds for the two other void setters below.
void CConfProxy::wb_set_bgcolor(uint32_t color) {
  if (!m_bJoined) return;
  if (!RunHere(kWbSetBgColor)) {
    // The result of the post is dropped because this method has no way to report it, and kNone
    // keeps the operation out of the log.
    PostWb(*this, kWbSetBgColor, nullptr, WbLine::kNone, [&](CWbCallMsg& m) { m.m_color = color; }, WbNoOut);
    return;
  }
  IComponentDS* wb = m_pWB;
  if (wb != nullptr) wb->SetBgColor(color);
}

void CConfProxy::wb_set_dispmode(uint32_t mode) {
  if (!m_bJoined) return;
  if (!RunHere(kWbSetDispMode)) {
    PostWb(*this, kWbSetDispMode, nullptr, WbLine::kNone, [&](CWbCallMsg& m) { m.m_dispMode = mode; }, WbNoOut);
    return;
  }
  IComponentDS* wb = m_pWB;
  if (wb != nullptr) wb->SetDisplayOption(mode);
}

// Colours one page, named by document and page id, where wb_set_bgcolor passes a colour alone.
void CConfProxy::wb_set_page_bgcolor_by_page_id(uint32_t doc_id, uint32_t page_id, uint32_t color, bool flag) {
  if (!m_bJoined) return;
  if (!RunHere(kWbSetPageBgColor)) {
    PostWb(
        *this, kWbSetPageBgColor, nullptr, WbLine::kNone,
        [&](CWbCallMsg& m) {
          m.m_docId = doc_id;
          m.m_pageId = page_id;
          m.m_color = color;
          m.SetPageBgFlag(flag);
        },
        WbNoOut);
    return;
  }
  IComponentDS* wb = m_pWB;
  if (wb != nullptr) wb->SetPageBgColor(doc_id, page_id, color, flag);
}

// One message type serves both directions: m_createFlag is 1 to create and 0 to release. The two
// values matter only when creating; the release call takes no arguments and ignores them. The log
// line carries the create name in both cases.
uint32_t CConfProxy::wb_set_record_surface(bool create, uint32_t value1, uint32_t value2) {
  WB_JOINED();
  if (!RunHere(kWbSetRecordSurface)) {
    return PostWb(*this, kWbSetRecordSurface, "wb_create_record_surface", [&](CWbCallMsg& m) {
      m.m_createFlag = create ? 1 : 0;
      m.m_value1 = value1;
      m.m_value2 = value2;
    });
  }
  WB_OR_RETURN(TC_ERROR_INIT_FAILED);
  return create ? wb->CreateWbRecordSurface(value1, value2) : wb->ReleaseWbRecordSurface();
}

uint32_t CConfProxy::wb_flush_current_page() {
  WB_JOINED();
  if (!RunHere(kWbFlushCurrentPage)) return PostWb(*this, kWbFlushCurrentPage, "wb_flush_current_page", WbNoOut);
  // A missing component is answered here with the null-pointer code that the queries use, not the
  // init-failed code of the operations above.
  WB_OR_RETURN(TC_ERROR_NULL_POINTER);
  // Once the component is there the answer is always TC_OK, so success means the flush was
  // requested, not that anything was drawn.
  wb->FlushCurrentPage();
  return TC_OK;
}

// ---- the surface ------------------------------------------------------------------------

void* CConfProxy::wb_get_surfacebmp(int32_t* width, int32_t* height) {
  // The sizes are cleared before any test, so each path that yields no surface, including a post
  // that never completes, leaves 0 by 0 instead of stale numbers. Either pointer may be null.
  if (width != nullptr) *width = 0;
  if (height != nullptr) *height = 0;
  if (!m_bJoined) return nullptr;
  if (!IsInCallerThread()) {
    // Stays null unless the completion lambda runs. The result code of the post is not kept, so a
    // null surface is the caller's only sign of failure.
    void* surface = nullptr;
    PostWb(*this, kWbGetSurfaceBmp, "wb_get_surfacebmp", WbLine::kNormal, WbNoOut, [&](CWbCallMsg& m) {
      surface = m.m_pSurface;
      // The message's two answer values are unsigned and are turned back into the signed sizes of
      // this interface.
      if (width != nullptr) *width = static_cast<int32_t>(m.m_outValue1);
      if (height != nullptr) *height = static_cast<int32_t>(m.m_outValue2);
    });
    return surface;
  }
  IComponentDS* wb = m_pWB;
  return wb != nullptr ? wb->GetSurfaceBmp(width, height) : nullptr;
}

// No thread test and no message: the component is called directly on whichever thread asks. When
// null comes back because of the test here, width and height have not been touched, unlike in
// wb_get_surfacebmp.
void* CConfProxy::wb_lock_surfacebmp(int32_t* width, int32_t* height) {
  IComponentDS* wb = m_pWB;
  if (!m_bJoined || wb == nullptr) return nullptr;
  return wb->LockSurfaceBmp(width, height);
}

// Takes the same direct path as the lock, so both calls of a pair run on the thread that makes
// them. Without a join or a component it does nothing.
void CConfProxy::wb_unlock_surfacebmp() {
  IComponentDS* wb = m_pWB;
  if (m_bJoined && wb != nullptr) wb->UnlockSurfaceBmp();
}

// ---- queries ----------------------------------------------------------------------------

// A query on "MAIN": the component's answer goes through the out-pointer.
#define WB_QUERY(out, expr)                 \
  IComponentDS* wb = m_pWB;                 \
  if (wb == nullptr) return TC_ERROR_NULL_POINTER; \
  *(out) = static_cast<uint32_t>(expr);     \
  return TC_OK

uint32_t CConfProxy::wb_get_doc_count(uint32_t* count) {
  WB_JOINED();
  // This test has to stay ahead of both paths, since PostWbQuery and WB_QUERY each write through
  // the pointer unchecked.
  if (count == nullptr) return TC_ERROR_NULL_POINTER;
  if (!IsInCallerThread()) return PostWbQuery(*this, kWbGetDocCount, "wb_get_doc_count", count, WbNoOut);
  // WB_QUERY returns from the function, so nothing may follow it. Its expression can use `wb`
  // because the macro declares that name first.
  WB_QUERY(count, wb->GetDocCount());
}

// The index is handed on without a range check here. The result code stays TC_OK whatever the
// component answers, so an index that matches nothing can show only in the returned id.
uint32_t CConfProxy::wb_get_docid_byindex(uint32_t index, uint32_t* doc_id) {
  WB_JOINED();
  if (doc_id == nullptr) return TC_ERROR_NULL_POINTER;
  if (!IsInCallerThread()) {
    return PostWbQuery(*this, kWbGetDocIdByIndex, "wb_get_docid_byindex", doc_id,
                       [&](CWbCallMsg& m) { m.m_index = index; });
  }
  WB_QUERY(doc_id, wb->GetDocIdByIndex(index));
}

uint32_t CConfProxy::wb_get_docindex_byid(uint32_t doc_id, uint32_t* index) {
  WB_JOINED();
  if (index == nullptr) return TC_ERROR_NULL_POINTER;
  if (!IsInCallerThread()) {
    return PostWbQuery(*this, kWbGetDocIndexById, "wb_get_docindex_byid", index,
                       [&](CWbCallMsg& m) { m.m_docId = doc_id; });
  }
  WB_QUERY(index, wb->GetDocIndexById(doc_id));
}

uint32_t CConfProxy::wb_get_page_count(uint32_t doc_id, uint32_t* count) {
  WB_JOINED();
  if (count == nullptr) return TC_ERROR_NULL_POINTER;
  if (!IsInCallerThread()) {
    return PostWbQuery(*this, kWbGetPageCount, "wb_get_page_count", count,
                       [&](CWbCallMsg& m) { m.m_docId = doc_id; });
  }
  WB_QUERY(count, wb->GetPageCount(doc_id));
}

// Looks a page up by its number within the document; wb_get_pageno_byid goes the other way. Both
// need the document id as well as the page.
uint32_t CConfProxy::wb_get_pageid_byno(uint32_t doc_id, uint32_t page_no, uint32_t* page_id) {
  WB_JOINED();
  if (page_id == nullptr) return TC_ERROR_NULL_POINTER;
  if (!IsInCallerThread()) {
    return PostWbQuery(*this, kWbGetPageIdByNo, "wb_get_pageid_byno", page_id, [&](CWbCallMsg& m) {
      m.m_docId = doc_id;
      m.m_pageNo = page_no;
    });
  }
  WB_QUERY(page_id, wb->GetPageIdByNo(doc_id, page_no));
}

uint32_t CConfProxy::wb_get_pageno_byid(uint32_t doc_id, uint32_t page_id, uint32_t* page_no) {
  WB_JOINED();
  if (page_no == nullptr) return TC_ERROR_NULL_POINTER;
  if (!IsInCallerThread()) {
    return PostWbQuery(*this, kWbGetPageNoById, "wb_get_pageno_byid", page_no, [&](CWbCallMsg& m) {
      m.m_docId = doc_id;
      m.m_pageId = page_id;
    });
  }
  WB_QUERY(page_no, wb->GetPageNoById(doc_id, page_id));
}

// The answer is a whole record, too large for the message's scalar values, so the message lends
// out the caller's record with its size. On "MAIN" the component fills it directly and its own
// result code is returned.
uint32_t CConfProxy::wb_get_pageinfo(uint32_t doc_id, uint32_t page_id, WujDsPageInfo* info) {
  WB_JOINED();
  if (info == nullptr) return TC_ERROR_NULL_POINTER;
  if (!IsInCallerThread()) {
    return PostWb(
        *this, kWbGetPageInfo, "wb_get_pageinfo", WbLine::kOper,
        [&](CWbCallMsg& m) {
          m.m_docId = doc_id;
          m.m_pageId = page_id;
          // The size is that of the record, not of the pointer: sizeof(*info) must stay
          // dereferenced.
          m.m_pRecordOut = m.LendOut(info, sizeof(*info));
        },
        WbNoOut);
  }
  WB_OR_RETURN(TC_ERROR_NULL_POINTER);
  return wb->GetPageInfo(doc_id, page_id, info);
}

uint32_t CConfProxy::wb_get_docinfo(uint32_t doc_id, WujDsDocInfo* info) {
  WB_JOINED();
  if (info == nullptr) return TC_ERROR_NULL_POINTER;
  if (!IsInCallerThread()) {
    return PostWb(*this, kWbGetDocInfo, "wb_get_docinfo", [&](CWbCallMsg& m) {
      m.m_docId = doc_id;
      m.m_pRecordOut = m.LendOut(info, sizeof(*info));
    });
  }
  WB_OR_RETURN(TC_ERROR_NULL_POINTER);
  return wb->GetDocInfo(doc_id, info);
}

uint32_t CConfProxy::wb_get_syncinfo(WujDsSyncInfo* info) {
  WB_JOINED();
  if (info == nullptr) return TC_ERROR_NULL_POINTER;
  if (!IsInCallerThread()) {
    return PostWb(
        *this, kWbGetSyncInfo, nullptr, WbLine::kNone,
        [&](CWbCallMsg& m) { m.m_pRecordOut = m.LendOut(info, sizeof(*info)); }, WbNoOut);
  }
  // Answers a missing component with the init-failed code, unlike the neighbouring record queries,
  // which use the null-pointer code.
  WB_OR_RETURN(TC_ERROR_INIT_FAILED);
  return wb->GetServerSyncInfo(info);
}

uint32_t CConfProxy::wb_get_current_wb_page_info(WujDsWbPageInfo* info) {
  WB_JOINED();
  if (!IsInCallerThread()) {
    return PostWb(*this, kWbGetCurrentWbPageInfo, "wb_get_current_wb_page_info",
                  [&](CWbCallMsg& m) { m.m_pRecordOut = m.LendOut(info, sizeof(*info)); });
  }
  WB_OR_RETURN(TC_ERROR_NULL_POINTER);
  // What the component answers (not joined, no page) leaves the record as
  // it was; the call itself succeeded.
  wb->GetCurrentPageInfo(info);
  return TC_OK;
}

uint32_t CConfProxy::wb_saveas_pic(uint32_t doc_id, uint32_t page_id, const char* path, uint64_t option1,
                                   uint32_t option2, uint32_t option3, uint32_t option4, uint32_t option5,
                                   uint32_t option6) {
  WB_JOINED();
  if (!IsInCallerThread()) {
    return PostWb(
        *this, kWbSaveAsPic, nullptr, WbLine::kNone,
        [&](CWbCallMsg& m) {
          m.m_docId = doc_id;
          m.m_pageId = page_id;
          m.m_pPath = m.LendText(path);
          // The option numbers shift by one in the message: the 64-bit option1 has a member of its
          // own, so option2 goes to m_options[0] and option6 to m_options[4]. Whatever reads the
          // message has to use the same mapping.
          m.m_option64 = option1;
          m.m_options[0] = option2;
          m.m_options[1] = option3;
          m.m_options[2] = option4;
          m.m_options[3] = option5;
          m.m_options[4] = option6;
        },
        WbNoOut);
  }
  WB_OR_RETURN(TC_ERROR_INIT_FAILED);
  // The options get their final types only here: option2 becomes signed, while option4 and option5
  // keep just their low 16 bits, so 65537 would arrive as 1.
  return wb->SaveAsPic(doc_id, page_id, path, option1, static_cast<int32_t>(option2), option3,
                       static_cast<uint16_t>(option4), static_cast<uint16_t>(option5), option6);
}

// ---- receiving, watching, annotation messages -------------------------------------------

uint32_t CConfProxy::wb_start_recv(void* callback) {
  if (!IsInCallerThread()) {
    return PostWb(*this, kWbStartRecv, "wb_start_recv", [&](CWbCallMsg& m) { m.m_pCallback = callback; });
  }
  return TC_OK;
}

uint32_t CConfProxy::wb_stop_recv(void* callback) {
  if (!IsInCallerThread()) {
    return PostWb(*this, kWbStopRecv, "wb_stop_recv", [&](CWbCallMsg& m) { m.m_pCallback = callback; });
  }
  return TC_OK;
}

uint32_t CConfProxy::wb_start_watch() {
  WB_JOINED();
  if (!IsInCallerThread()) return PostWb(*this, kWbStartWatch, "wb_start_watch", WbNoOut);
  // The watch belongs to the annotation component, not to the document-share one, so it is
  // m_pKorvixWB whose absence is tested here.
  IComponentAnnot* annot = m_pKorvixWB;
  if (annot == nullptr) return TC_ERROR_NULL_POINTER;
  annot->StartWatch();
  return TC_OK;
}

// Routes an annotation message by its sender. If the application-sharing component reports that
// user as active, the message goes there and that result is final, even when it is an error;
// otherwise it goes to the whiteboard's annotation component. With neither able to take it the
// answer is TC_ERROR_NOT_AVAILABLE.
uint32_t CConfProxy::annot_msg_process(uint64_t user_no, uint32_t msg_id, const void* data, uint32_t length) {
  WB_JOINED();
  if (!RunHere(kWbAnnotMsg)) {
    MC_LOG(MC_LOG_DEBUG) << "[TCAP]" << "CConfProxy::annot_msg_process...  msgId:" << msg_id;
    return PostWb(
        *this, kWbAnnotMsg, nullptr, WbLine::kNone,
        [&](CWbCallMsg& m) {
          m.m_msgId = msg_id;
          // The bytes are lent together with their length, and m_dataLen repeats that length for
          // the call made from the message.
          m.m_pData = m.Lend(data, length);
          m.m_dataLen = length;
          m.m_option64 = user_no;  // the dispatch reads the sender from here
        },
        WbNoOut);
  }
  IComponentAS* as = m_pAS;
  // The null test comes first because the component is asked about the user in the same condition.
  // An absent component and an inactive user both fall through to the whiteboard path.
  if (as != nullptr && as->SH_IsUserActive(user_no) != 0) {
    const uint32_t result = as->SH_ProcessAnnotMsgById(msg_id, data, length);
    MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::annot_msg_process... as sharing. ret:" << result
                        << ". userNo:" << static_cast<unsigned long long>(user_no) << ", msgId: " << msg_id;
    return result;
  }
  IComponentAnnot* annot = m_pKorvixWB;
  if (annot == nullptr) return TC_ERROR_NOT_AVAILABLE;
  // Set before the message is processed and only on this path; messages taken by application
  // sharing leave the pace alone.
  SetEnginePace(kWbAnnotPace);
  const uint32_t result = annot->ProcessAnnotMsg(msg_id, data, length);
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::annot_msg_process... wb sharing. ret:" << result
                      << ". userNo:" << static_cast<unsigned long long>(user_no) << ", msgId: " << msg_id;
  return result;
}

#undef WB_QUERY
#undef WB_OR_RETURN
#undef WB_JOINED
