/*
 * Runs the local whiteboard share from four atomic words: the conference handle, the document id,
 * the page id and the sharing flag. Starting with a size announces the component, creates a
 * document with its page and then raises the flag; a page notice from the conference replaces both
 * ids, resizes the canvas and selects the page. The handle must be set before any of this, because
 * the conference calls use whatever handle is loaded at that moment. Stopping clears the ids and
 * the flag but keeps the handle, so the next share needs no new join.
 */
#include "media/dataconf/rtc_aux_wb_manager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "media/common/media_log.h"
#include "media/dataconf/rtc_aux_calls.h"
#include "media/dataconf/rtc_aux_manager.h"
#include "media/dataconf/rtc_aux_sdk_wrapper.h"
#include "media/dataconf/rtc_aux_share_records.h"
#include "media/dataconf/wuj_conf_entry_points.h"

#define WB_LOG(func, level, ...) MEDIA_LOG_FUNC(func, (level), __VA_ARGS__)

namespace {

// The loaded-component announcement: the 49 characters without a
// terminating zero.
constexpr char kLoadedComName[] = "Param_UpdateLoadedCom";
constexpr char kLoadedComText[] = "<LoadedCom><LoadedCom>512</LoadedCom></LoadedCom>";
constexpr uint16_t kLoadedComLength = sizeof(kLoadedComText) - 1;
static_assert(kLoadedComLength == 49, "the announcement is 49 characters");
constexpr char kComponentStatusName[] = "uc_component_status_update";
constexpr uint32_t kWbIndex = 0;
constexpr uint32_t kWbSender = 0;

// Orientation codes of a page turned a quarter: width and height swap.
bool IsQuarterTurn(uint32_t orientation) {
  // Odd codes above 7 count as unturned, so a plain test for odd numbers would not be the same.
  return orientation == 1 || orientation == 3 || orientation == 5 || orientation == 7;
}

}  // namespace

// Gives the whiteboard manager the conference of a join (rtc_aux_calls.h).
void SetWbConfHandle(uint64_t confHandle) { CRTCAuxWbManager::GetInstance()->SetConfHandle(confHandle); }

CRTCAuxWbManager* CRTCAuxWbManager::GetInstance() {
  // Never destroyed: the session queue may still deliver a page while the
  // process exits.
  static CRTCAuxWbManager* instance = new CRTCAuxWbManager();
  return instance;
}

CRTCAuxWbManager::~CRTCAuxWbManager() = default;

void CRTCAuxWbManager::StartWbShare(const void* size) {
  if (size == nullptr) {
    return;
  }
  AuxWbSize wb;
  // Copying the bytes out means the caller's pointer needs no particular alignment, but it must
  // cover all eight bytes of the record.
  memcpy(&wb, size, sizeof(wb));
  WB_LOG("StartWbShare", kLogInfo, "start whiteboard success");
  CreateNewPageAndDoc(wb.width, wb.height);
  // The flag is raised without looking at the outcome of the creation, so IsSharing() does not
  // prove that DocId() is non-zero.
  m_sharing.store(1);
}

// The ids stay as they are, so a page the conference has already reported remains the current one.
void CRTCAuxWbManager::StartWbShareBoard() {
  WB_LOG("StartWbShareBoard", kLogInfo, "start whiteboard success");
  m_sharing.store(1);
}

void CRTCAuxWbManager::CreateNewPageAndDoc(uint32_t width, uint32_t height) {
  WB_LOG("CreateNewPageAndDoc", kLogInfo, "CreateNewPageAndDoc. width: %u, height: %u", width, height);
  PrepareWBSharing();
  // One load serves the four calls below, so a join that stores a new handle midway cannot split
  // the document and its page between two conferences.
  const uint64_t handle = m_confHandle.load();
  const uint32_t docId = aux_sdk::createWBNewDoc(handle);
  m_docID.store(docId);
  if (docId != 0) {
    // Page 0 selects the document while it has no page yet; the call after the page creation
    // selects the real one. Both pass 1 last, whereas HandleCurrentPageInd passes 0 for a page the
    // conference reported.
    aux_sdk::setWBCurrentPage(handle, docId, 0, 1);
    const uint32_t pageId = aux_sdk::createWBNewPage(handle, docId, width, height);
    m_pageID.store(pageId);
    aux_sdk::setWBCurrentPage(handle, docId, pageId, 1);
  }
  WB_LOG("CreateNewPageAndDoc", kLogInfo, "CreateNewPageAndDoc. m_docID: %u, m_pageID: %u", m_docID.load(),
         m_pageID.load());
}

void CRTCAuxWbManager::PrepareWBSharing() {
  WB_LOG("PrepareWBSharing", kLogInfo, "start");
  const uint64_t handle = m_confHandle.load();
  WUJ_CONF(wuj_conf_update_param, handle, kLoadedComName, static_cast<const void*>(kLoadedComText),
           kLoadedComLength);
  char status[160];
  const int written = snprintf(status, sizeof(status),
                               "<root><component>%d</component><index>%u</index><sender>%u</sender>"
                               "<status>1</status><src>2</src></root>",
                               kAuxComponentDocShare, kWbIndex, kWbSender);
  // snprintf returns the length the whole text needs, so 160 or more means it was cut. A cut
  // status is not sent, though the loaded-component text has already gone out by then.
  if (written <= 0 || static_cast<size_t>(written) >= sizeof(status)) {
    return;
  }
  WUJ_CONF(wuj_conf_update_param, handle, kComponentStatusName, static_cast<const void*>(status),
           static_cast<uint16_t>(written));
}

void CRTCAuxWbManager::HandleCurrentPageInd(uint32_t docId, uint32_t pageId) {
  WB_LOG("HandleCurrentPageInd", kLogInfo, "HandleCurrentPageInd. docId: %u, pageId: %u", docId, pageId);
  if (docId == 0 || pageId == 0) {
    return;
  }
  // The ids are stored first because HandleCanvasSizeForIOS reads them back from the fields; in
  // the other order it would size the canvas for the previous page.
  m_docID.store(docId);
  m_pageID.store(pageId);
  HandleCanvasSizeForIOS();
  aux_sdk::setWBCurrentPage(m_confHandle.load(), docId, pageId, 0);
  WB_LOG("HandleCurrentPageInd", kLogInfo, "docId: %u, pageId: %u", docId, pageId);
}

void CRTCAuxWbManager::HandleCanvasSizeForIOS() {
  const uint64_t handle = m_confHandle.load();
  WujDsPageInfo info;
  memset(&info, 0, sizeof(info));
  const int32_t res = aux_sdk::getWBPageInfo(handle, m_docID.load(), m_pageID.load(), &info);
  if (res != 0) {
    WB_LOG("HandleCanvasSizeForIOS", kLogInfo, "get wb page error. res: %d", res);
    return;
  }
  // Width and height are the first two words, the orientation the fifth.
  WujConfSize canvas = {info.frame_width, info.frame_height};
  // A page of 1280 by 720 with code 1 gives a canvas of 720 by 1280; with code 2 it stays 1280 by
  // 720.
  if (IsQuarterTurn(info.reserved)) {
    canvas = {info.frame_height, info.frame_width};
  }
  const int32_t set = aux_sdk::SetCanvasSize(handle, &canvas, 1);
  WB_LOG("HandleCanvasSizeForIOS", kLogInfo, "set wb canvas size. res: %d", set);
}

void CRTCAuxWbManager::HandleCurrentPageLocal() {
  WB_LOG("HandleCurrentPageLocal", kLogInfo, "HandleCurrentPageLocal.");
  // The record passes to the application with the event.
  AuxWbLocalPage* page = static_cast<AuxWbLocalPage*>(calloc(1, sizeof(AuxWbLocalPage)));
  if (page == nullptr) {
    return;
  }
  // The record has 32 bits for the handle, so only the low half of the 64-bit value is reported.
  page->confHandle = static_cast<uint32_t>(m_confHandle.load());
  page->docId = m_docID.load();
  page->pageId = m_pageID.load();
  page->sharing = m_sharing.load() != 0 ? 1 : 0;
  CRTCAuxManager::GetInstance()->NotifyAuxEvent(kAuxSubWbLocalPage, 0, 0, page,
                                                static_cast<int32_t>(sizeof(AuxWbLocalPage)));
}

// Only local state changes here: the conference is not called, so its document and page are not
// deleted by this.
void CRTCAuxWbManager::StopWbShare() {
  WB_LOG("StopWbShare", kLogInfo, "stop wb share");
  m_sharing.store(0);
  m_docID.store(0);
  m_pageID.store(0);
}

// The single instance outlives each test, so this is how a test gets back to the state of a fresh
// process, handle included.
void CRTCAuxWbManager::ResetForTesting() {
  m_confHandle.store(0);
  m_docID.store(0);
  m_pageID.store(0);
  m_sharing.store(0);
}

#undef WB_LOG
