// The whiteboard operations that do more than pass one call to the model:
// new and closed documents, new and removed pages, the recording surface,
// document, page and synchronisation queries, properties, the laser
// pointer's start and the hit tests that need the local user number.
#include <cstring>

#include "dataconf/docshare/ds_component.h"
#include "dataconf/docshare/ds_log.h"
#include "dataconf/mcs/mc_system.h"
#include "support/securec/securec.h"

namespace {

// The upper limit that GetServerSyncInfo checks at compile time. A field that made WujDsSyncInfo
// larger would stop the build instead of writing past the caller's record.
constexpr uint32_t kSyncRecordBytes = 36;
constexpr float kTwipsPerInch = 1440.0f;

// The device's dots per inch, rounded; 96 when it reports none.
int32_t DeviceDpi() {
  // Adding 0.5 before the cut rounds to the nearest whole number: 143.6 becomes 144. A reported 0
  // stays 0 and is replaced by the default on the next line, so the result is at least 1 and can
  // be used as a divisor.
  const int32_t dpi = static_cast<int32_t>(GetDeviceDpi() + 0.5f);
  return dpi < 1 ? static_cast<int32_t>(DS_DEFAULT_PPI) : dpi;
}

// Pixels to twips: an odd size loses its last pixel first.
int32_t PixelsToTwips(int32_t pixels, int32_t dpi) {
  float value = static_cast<float>(pixels);
  // For example, 1081 pixels at 96 dpi count as 1080, which gives 1080 * 1440 / 96 = 16200 twips.
  // Zero and negative sizes are not adjusted.
  if (pixels > 0 && (pixels & 1) != 0) value -= 1.0f;
  return static_cast<int32_t>(value * kTwipsPerInch / static_cast<float>(dpi) + 0.5f);
}

}  // namespace

// Fills the caller's array and returns it if the local user owns the document, otherwise null. The
// owner comes from the model, so this must run before DeleteDoc, and the result lives no longer
// than the caller's array.
const uint32_t* CDsComponent::OwnDocTrack(uint32_t doc_id, uint32_t record[2]) {
  uint32_t owner = 0;
  if (m_pDocFormat == nullptr || m_pDocFormat->GetDocOwner(doc_id, &owner) != 0) owner = 0;
  if (owner != m_nMyUserID) return nullptr;
  record[0] = m_nConfID;
  record[1] = 0;
  return record;
}

// Goes from the outside in: registry objects first, then the report to the sink, then the model.
// The report comes before DeleteDoc because OwnDocTrack still needs the document's owner.
uint32_t CDsComponent::CloseDocument(uint32_t doc_id, bool switch_page) {
  if (m_bJoined.load() == 0) return DS_TC_NOT_JOINED;
  if (m_pSession != nullptr) m_pSession->DeleteDocRegObjects(doc_id);
  IComponentDSSink* sink = m_pSink.load();
  if (sink != nullptr) {
    uint32_t record[2];
    const uint32_t* track = OwnDocTrack(doc_id, record);
    DS_LOG(MC_LOG_INFO) << "CDsComponent::CloseDocument()... EventTrack m_nMyUserID:" << m_nMyUserID
                        << ", dwUserID:" << (track != nullptr ? m_nMyUserID : 0) << ", m_nConfID:" << m_nConfID
                        << ", pData:" << reinterpret_cast<uintptr_t>(track);
    sink->onDsDocChange(0, doc_id, 0, 0, track);
  }
  if (m_pDocFormat != nullptr) {
    (void)m_pDocFormat->DeleteDoc(doc_id);
    // Looks at what is left after the deletion. With documents 3 and 5, closing 3 puts 5 at index
    // 0 and makes it current; closing the last one selects nothing.
    if (switch_page && m_pDocFormat->GetDocCount() >= 1) {
      const uint32_t err = SetCurrentPage(m_pDocFormat->GetDocIdByIndex(0), 0, true);
      if (err != 0) DS_LOG(MC_LOG_WARNING) << "CDsComponent::CloseDocument()... SetCurrentPage failed, error = " << err;
    }
  }
  DS_LOG(MC_LOG_INFO) << "CDsComponent::CloseDocument()... nDocID = " << doc_id;
  return DS_TC_OK;
}

uint32_t CDsComponent::CreateWhiteboard(uint32_t* doc_id) {
  if (m_bJoined.load() == 0) return DS_TC_NOT_JOINED;
  if (m_pDocFormat == nullptr || m_pSession == nullptr) return DS_TC_MISSING;
  DS_LOG(MC_LOG_INFO) << "CDsComponent::CreateWhiteboard() ==>";
  const uint32_t id = m_pDocFormat->NewDoc(0, true, false);
  // Written before the check, so on failure the caller reads 0 and not an old id.
  if (doc_id != nullptr) *doc_id = id;
  if (id == 0) {
    DS_LOG(MC_LOG_ERROR) << "CDsComponent::CreateWhiteboard()...NewDoc failed";
    return DS_TC_FAILED;
  }
  const uint32_t one = 1;
  m_pDocFormat->SetDocProperty(id, DS_DOC_PROPERTY_WHITEBOARD, reinterpret_cast<const uint8_t*>(&one), sizeof(one));
  IComponentDSSink* sink = m_pSink.load();
  // Page id 0 registers the document itself; CreateWhiteboardPage passes a real page id to the
  // same call. The marks are set here by hand because a document made locally does not go through
  // OnDocHeaderUpdate, and without the applied mark OnReceivePDU would drop its view changes.
  if (m_pSession->CreateWhiteboardPageNetObject(id, 0) == 1 && sink != nullptr) {
    (void)m_pDocFormat->SetDocParam(id, DS_DOC_SLOT_REGISTERED, DsSlotMark());
    (void)m_pDocFormat->SetDocParam(id, DS_DOC_SLOT_HEADER_APPLIED, DsSlotMark());
    (void)m_pDocFormat->SetDocParam(id, DS_DOC_SLOT_MARK6, DsSlotMark());
    uint32_t record[2];
    const uint32_t* track = OwnDocTrack(id, record);
    DS_LOG(MC_LOG_INFO) << "CDsComponent::CreateWhiteboard()... EventTrack  m_nMyUserID:" << m_nMyUserID
                        << ", dwUserID:" << (track != nullptr ? m_nMyUserID : 0) << ", m_nConfID:" << m_nConfID
                        << ", pData:" << reinterpret_cast<uintptr_t>(track);
    sink->onDsDocChange(1, id, m_nMyUserID, 0, track);
  }
  DS_LOG(MC_LOG_INFO) << "CDsComponent::CreateWhiteboard() <== WB_ID = " << id;
  return DS_TC_OK;
}

uint32_t CDsComponent::CreateWhiteboardPage(uint32_t doc_id, uint32_t* page_id, int32_t width, int32_t height) {
  if (m_bJoined.load() == 0) return DS_TC_NOT_JOINED;
  if (m_pDocFormat == nullptr || m_pSession == nullptr) return DS_TC_MISSING;
  DS_LOG(MC_LOG_INFO) << "CDsComponent::CreateWhiteboardPage() ==> WB_ID = " << doc_id << " width = " << width
                      << " height = " << height;
  const uint32_t id = m_pDocFormat->NewPage(doc_id, width, height);
  if (page_id != nullptr) *page_id = id;
  if (id == 0) {
    DS_LOG(MC_LOG_ERROR) << "CDsComponent::CreateWhiteboardPage()... NewPage failed, WB_ID = " << doc_id;
    return DS_TC_FAILED;
  }
  const int32_t dpi = DeviceDpi();
  // The same density is used for both directions. A failure does not stop the creation; the result
  // only appears in the closing log line.
  const uint32_t ppi_result = m_pDocFormat->SetPagePPI(doc_id, id, dpi, dpi);
  const uint32_t one = 1;
  (void)m_pDocFormat->SetPageProperty(doc_id, id, DS_PAGE_PROPERTY_WHITEBOARD, reinterpret_cast<const uint8_t*>(&one),
                                      sizeof(one));
  IComponentDSSink* sink = m_pSink.load();
  // As in CreateWhiteboard, the marks that OnPageHeaderInfoUpdate sets for a received page are set
  // directly, and the sink hears of the new page through the same call as for a received one.
  if (m_pSession->CreateWhiteboardPageNetObject(doc_id, id) == 1 && sink != nullptr) {
    (void)m_pDocFormat->SetPageParam(doc_id, id, DS_PAGE_SLOT_HEADER_APPLIED, DsSlotMark());
    (void)m_pDocFormat->SetPageParam(doc_id, id, DS_PAGE_SLOT_CONTENT, DsSlotMark());
    sink->onDsReciveDocPage(doc_id, id);
  }
  DS_LOG(MC_LOG_INFO) << "CDsComponent::CreateWhiteboardPage() <== WB_ID = " << doc_id << " PageID = " << id
                      << " width = " << width << " height = " << height << ", nRet = " << ppi_result;
  return DS_TC_OK;
}

// Picks the page to show when page_id goes away: the following one, or the previous one if it was
// last. Of three pages, removing index 0 leads to index 1 and removing index 2 leads to index 1.
// It must run before DeletePage, as it needs the page's number, and the caller must have checked
// the model.
uint32_t CDsComponent::NextPageAfterRemoval(uint32_t doc_id, uint32_t page_id) {
  const uint32_t count = m_pDocFormat->GetPageCount(doc_id);
  // 0xFFFFFFFF is the model's answer for a failed count and must not be taken for a huge number of
  // pages. With fewer than two pages there is no neighbour, and 0 is returned.
  if (count == 0xFFFFFFFFu || count < 2) return 0;
  const int32_t no = m_pDocFormat->GetPageNo(doc_id, page_id);
  if (no < 0) return 0;
  const uint32_t index = static_cast<uint32_t>(no);
  return m_pDocFormat->GetPageIdByNo(doc_id, index + 1 >= count ? index - 1 : index + 1);
}

// Removes the page from the registry, moves the view away if the page is shown, deletes it from
// the model and then tells the sink. The page info is read early because the sink needs it after
// the page is gone.
uint32_t CDsComponent::RemoveWhiteboardPage(uint32_t doc_id, uint32_t page_id) {
  if (m_bJoined.load() == 0) return DS_TC_NOT_JOINED;
  if (m_pDocFormat == nullptr || m_pSession == nullptr) return DS_TC_MISSING;
  DS_LOG(MC_LOG_INFO) << "CDsComponent::RemoveWhiteboardPage() ==> WB_ID = " << doc_id << " PageID = " << page_id;
  const uint32_t had_key = m_pSession->RemoveWhiteboardPageNetObject(doc_id, page_id);
  WujDsPageInfo info;
  memset(&info, 0, sizeof(info));
  const uint32_t read = m_pDocFormat->GetPageInfo(doc_id, page_id, &info);
  // The model's page is deleted only if the registry had a key for it and its info could be read.
  // Otherwise the caller gets the result of GetPageInfo.
  if (had_key == 0 || read != 0) return read;
  uint32_t shown_doc = 0;
  uint32_t shown_page = 0;
  m_pDocFormat->GetCurrentPage(&shown_doc, &shown_page);
  // The current page is switched only if it is the one being removed; removing a page in the
  // background leaves the view alone.
  if (shown_doc == doc_id && shown_page == page_id) {
    const uint32_t err = SetCurrentPage(doc_id, NextPageAfterRemoval(doc_id, page_id), true);
    if (err != 0) {
      DS_LOG(MC_LOG_WARNING) << "CDsComponent::RemoveWhiteboardPage()... SetCurrentPage failed, error = " << err;
    }
  }
  (void)m_pDocFormat->DeletePage(doc_id, page_id);
  IComponentDSSink* sink = m_pSink.load();
  if (sink != nullptr) sink->onDsMsg2804(doc_id, page_id, &info);
  DS_LOG(MC_LOG_INFO) << "CDsComponent::RemoveWhiteboardPage() <== WB_ID = " << doc_id << " PageID = " << page_id;
  return DS_TC_OK;
}

uint32_t CDsComponent::CreateWbRecordSurface(uint32_t, uint32_t) {
  if (m_pDocFormat == nullptr) return DS_TC_FAILED;
  const AnnotSize frame = m_pDocFormat->GetPageFrameSize();
  DS_LOG(MC_LOG_INFO) << "GetPageFrameSize: cx = " << frame.cx << " cy = " << frame.cy;
  const int32_t dpi = DeviceDpi();
  // At 96 dpi one pixel is 15 twips, so a frame of 1920 by 1080 pixels becomes a surface of 28800
  // by 16200. The caller's own two arguments are not used.
  const AnnotSize twips{PixelsToTwips(frame.cx, dpi), PixelsToTwips(frame.cy, dpi)};
  DS_LOG(MC_LOG_INFO) << "Twips size:cx = " << twips.cx << " cy = " << twips.cy;
  (void)m_pDocFormat->CreateRecordSurface(twips);
  return DS_TC_OK;
}

uint32_t CDsComponent::GetDocInfo(uint32_t doc_id, WujDsDocInfo* info) {
  if (m_pSession == nullptr || m_pDocFormat == nullptr) return DS_TC_MISSING;
  if (m_bJoined.load() == 0) {
    DS_LOG(MC_LOG_WARNING) << "CDsComponent::GetDocInfo()...not join session";
    return DS_TC_NOT_JOINED;
  }
  if (info == nullptr) return DS_TC_NULL_OUTPUT;
  uint32_t page_id = 0;
  // The registry's current page comes first; if it names none, the document's first page, number
  // 0, is taken.
  if (!m_pSession->GetCurrentDocPage(doc_id, &page_id)) page_id = m_pDocFormat->GetPageIdByNo(doc_id, 0);
  const uint32_t result = m_pDocFormat->GetDocInfo(doc_id, info);
  // Set after the model has filled the record, so that the page chosen above is the one the caller
  // sees.
  info->current_page_id = page_id;
  return result;
}

uint32_t CDsComponent::GetCurrentPageInfo(WujDsWbPageInfo* info) {
  if (m_pDocFormat == nullptr) return DS_TC_MISSING;
  if (m_bJoined.load() == 0) {
    DS_LOG(MC_LOG_WARNING) << "not join session";
    return DS_TC_NOT_JOINED;
  }
  return m_pDocFormat->GetCurrentPageInfo(info);
}

uint32_t CDsComponent::GetServerSyncInfo(WujDsSyncInfo* info) {
  if (info == nullptr || m_pSession == nullptr) return DS_TC_FAILED;
  if (m_bJoined.load() == 0) {
    DS_LOG(MC_LOG_WARNING) << "CDsComponent::GetServerSyncInfo()... not join session";
    return DS_TC_NOT_JOINED;
  }
  DS_LOG(MC_LOG_INFO) << "CDsComponent::GetServerSyncInfo()";
  static_assert(sizeof(WujDsSyncInfo) <= kSyncRecordBytes, "the caller's record holds 36 bytes");
  // The frame size, zoom and flags below are filled only if the model knows the page, so they must
  // start at 0.
  const errno_t err = memset_s(info, sizeof(*info), 0, sizeof(*info));
  if (err != 0) DS_LOG(MC_LOG_WARNING) << "secure function return=" << err;
  DsServerSyncInfo from_registry;
  const uint32_t found = m_pSession->GetServerSyncInfo(&from_registry);
  info->doc_id = from_registry.docId;
  info->page_id = from_registry.pageId;
  info->origin_x = from_registry.orgX;
  info->origin_y = from_registry.orgY;
  info->rotation = from_registry.rotation;
  WujDsPageInfo page;
  memset(&page, 0, sizeof(page));
  // The registry can name a page that the model does not hold. Position and rotation are then
  // still returned, with the model's fields left at 0.
  if (GetPageInfo(info->doc_id, info->page_id, &page) == 0) {
    info->frame_width = page.frame_width;
    info->frame_height = page.frame_height;
    info->zoom_percent = page.zoom_percent;
    info->flag_a = page.flag_a;
    info->flag_b = page.flag_b;
  }
  // Success depends on the registry lookup alone; a page missing from the model does not make the
  // call fail.
  return found == 1 ? DS_TC_OK : DS_TC_FAILED;
}

// Document properties cannot be read back through this call: with a model the answer is always
// DS_TC_NO_PROPERTY, and neither output is written.
uint32_t CDsComponent::GetDocProperty(uint32_t, uint32_t, int32_t, void*, uint32_t*) {
  return m_pDocFormat == nullptr ? DS_TC_FAILED : DS_TC_NO_PROPERTY;
}

// The length is an in-out value: the buffer's capacity on entry, the property's size on return.
uint32_t CDsComponent::GetPageProperty(uint32_t doc_id, uint32_t page_id, int32_t key, void* dest,
                                       uint32_t* length) {
  if (m_pDocFormat == nullptr) return DS_TC_FAILED;
  uint32_t size = 0;
  const uint8_t* data = m_pDocFormat->GetPageProperty(doc_id, page_id, key, &size);
  if (data == nullptr) return DS_TC_NO_PROPERTY;
  if (length == nullptr) return DS_TC_NULL_OUTPUT;
  // With a 4-byte property and a capacity of 2, the length becomes 4 and nothing is copied, so the
  // caller can try again with enough room.
  if (size > *length) {
    *length = size;
    return DS_TC_BUFFER_SMALL;
  }
  // A null destination with a sufficient capacity is allowed and yields the size without a copy.
  if (dest != nullptr) {
    const errno_t err = memcpy_s(dest, *length, data, size);
    if (err != 0) DS_LOG(MC_LOG_WARNING) << "secure function return=" << err;
  }
  *length = size;
  return DS_TC_OK;
}

uint32_t CDsComponent::LaserPointerStart(AnnotSize display, bool local, uint32_t local_index,
                                         uint32_t picture_format, const void* picture, uint32_t length,
                                         uint32_t picture_width, uint32_t picture_height, AnnotPoint offset) {
  if (m_bJoined.load() == 0) return DS_TC_NOT_JOINED;
  if (m_pDocFormat == nullptr) return DS_TC_FAILED;
  DS_LOG(MC_LOG_INFO) << "CDsComponent::LaserPointerStart()...dispSize.cx = " << display.cx
                      << ",dispSize.cy = " << display.cy << ",picW = " << picture_width
                      << ",picH  = " << picture_height << ",ptOffset.x = " << offset.x
                      << ",ptOffset.y = " << offset.y;
  // Only changes the argument types to those of the model and returns its result unchanged. The
  // picture is passed as a pointer with its length, which the caller must keep in agreement.
  return m_pDocFormat->LaserPointerCreate(display, local, static_cast<uint16_t>(local_index),
                                          static_cast<int32_t>(picture_format), static_cast<const uint8_t*>(picture),
                                          static_cast<int32_t>(length), static_cast<int32_t>(picture_width),
                                          static_cast<int32_t>(picture_height), offset);
}

uint32_t CDsComponent::AnnotHitTestRect(uint32_t doc_id, uint32_t page_id, const void* rect, uint32_t hit_mode,
                                        uint32_t, void* result, void* second_result) {
  if (m_pDocFormat == nullptr) return DS_TC_MISSING;
  // Without a session there is no user number to test with. The call still returns DS_TC_OK and
  // leaves both results unwritten, so callers must preset them.
  if (m_pSession == nullptr) return DS_TC_OK;
  const uint64_t user_no = m_pSession->MyUserNo();
  MC_LOG(MC_LOG_INFO) << "[TCSS]" << "=== CDsComponent::AnnotHitTestRect. myUserNo:" << user_no;
  return m_pDocFormat->HitTestRect(doc_id, page_id, rect, static_cast<int32_t>(hit_mode), user_no, result,
                                   second_result);
}

uint32_t CDsComponent::AnnotHitTestLine(uint32_t doc_id, uint32_t page_id, AnnotPoint start, AnnotPoint end,
                                        uint32_t hit_mode, uint32_t, void* result, void* second_result) {
  // Unlike AnnotHitTestRect, a missing session is a failure here. In both methods the unnamed
  // argument is ignored and the session's own user number goes to the model.
  if (m_pDocFormat == nullptr || m_pSession == nullptr) return DS_TC_FAILED;
  const uint64_t user_no = m_pSession->MyUserNo();
  MC_LOG(MC_LOG_INFO) << "[TCSS]" << "=== AnnotHitTestLine. myUserNo:" << user_no;
  return m_pDocFormat->HitTestLine(doc_id, page_id, start, end, static_cast<int32_t>(hit_mode), user_no, result,
                                   second_result);
}
