// The picture of a page, the display and record surfaces, the view of a
// document or page (origin and zoom), background colours, the display
// option, saving a page as a picture file and asking for a redraw.
//
// Most operations only mark the current page for redrawing; the redraw
// timer draws it. Surface ids of 0 or less mean "no surface": the drawing
// layer answers -1 for a surface it could not make, and a failed creation
// must be retried by the next size that is set.
#include <cmath>
#include <cstdio>
#include <new>

#include "dataconf/docformat/ds_annot_customer.h"
#include "dataconf/docformat/ds_format.h"
#include "dataconf/drawsurface/draw_surface.h"
#include "dataconf/mcs/mc_log.h"

namespace {

// Changes what a page looks like and how large it appears, then leaves the drawing to the redraw
// timer by setting m_bRedrawPending and m_bDelayDraw. The display surface and the current page are
// handled under m_csFormat and the record surface under m_csRecordSurface; where both are needed,
// m_csFormat is taken first. Both locks must be re-entrant, since functions that hold them call
// others that take them again. Several setters copy what they need under the lock, release it, and
// only then call m_pFormatCB, so that the receiver can call back into the model. Zoom depends on
// surface size, so it is worked out again when a surface is created.
constexpr uint16_t kSurfZoomFitPage = 2;
constexpr uint16_t kSurfZoomAlwaysFull = 5;
// Pictures of a page are saved at the density of the screen they are
// shown on.
constexpr float kSavePicDpi = 163.0f;

const char* SurfBoolText(bool value) { return value ? "true" : "false"; }

}  // namespace

// --- Page bodies -------------------------------------------------------------

uint32_t CDsFormat::NewPageDe(uint32_t docId, uint32_t pageId, const void* data, uint32_t length, int32_t format,
                              int32_t picW, int32_t picH, const DsRect* position, bool isNotPage) {
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::NewPageDe()... docid = " << docId << ", pageid = " << pageId
                      << ", pData = " << reinterpret_cast<uintptr_t>(data) << ", dataLen = " << length
                      << ", format = " << format << ", picW = " << picW << ", picH = " << picH
                      << ", isNotPage = " << SurfBoolText(isNotPage);
  // Content that isn't a page body creates nothing here; 0 is also the failure answer, so a caller
  // can't tell the two apart.
  if (isNotPage) return 0;
  MC_Lock_Guard hold(m_csFormat);
  uint32_t code = DS_OK;
  CDsPage* page = GetPageById(docId, pageId, &code);
  if (page == nullptr) return 0;
  // The non-throwing form makes lack of memory show up as null, which is turned into the 0 answer
  // below.
  CDsPageBodyDe* body = new (std::nothrow) CDsPageBodyDe(page->m_pDoc, page);
  if (body == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "CDsFormat::NewPageDe()... new CDsPageBodyDe error";
    return 0;
  }
  body->Create(data, length, static_cast<int8_t>(format), picW, picH, position);
  page->AddDe(body);
  // AddDe's result isn't used, so success is proved by looking the element up under its own id.
  // From then on the page holds it and only the id is handed out.
  if (page->m_Dets.GetDe(body->GetDeID()) != body) {
    // The tables took no element (out of memory): none is left behind.
    body->Release();
    return 0;
  }
  return body->GetDeID();
}

// Replaces the contents of an existing body in place, so its id stays valid for callers that kept
// the one NewPageDe gave them.
uint32_t CDsFormat::SetPageDe(uint32_t docId, uint32_t pageId, uint32_t deId, const void* data, uint32_t length,
                              int32_t format, int32_t picW, int32_t picH, const DsRect* position, bool bRecord) {
  MC_Lock_Guard hold(m_csFormat);
  uint32_t code = DS_OK;
  CDsPage* page = GetPageById(docId, pageId, &code);
  if (page == nullptr) return code;
  CDsDe* element = page->m_Dets.GetDe(deId);
  // The id may belong to an annotation or another kind of element. The kind is checked first and
  // the cast confirms it, so Create runs on page bodies only.
  CDsPageBodyDe* body = element != nullptr && element->GetDeKind() == DS_DE_KIND_PAGE_BODY
                            ? dynamic_cast<CDsPageBodyDe*>(element)
                            : nullptr;
  if (body == nullptr) return DS_ERR_NO_DE;
  body->Create(data, length, static_cast<int8_t>(format), picW, picH, position);
  // The kept picture of the page shows the old body, so it is given up before a redraw is asked
  // for.
  InvalidatePagePicture();
  // A body on another page needs no redraw now, and with bRecord set the caller gets none even for
  // the current page.
  if (page == m_pCurPage && !bRecord) {
    MC_LOG_OPER(MC_LOG_INFO) << "[TCSS]" << "CDsFormat::SetPageDe()... set m_bDelayDraw true...";
    m_bDelayDraw = true;
  }
  return DS_OK;
}

// --- Display and record surfaces ------------------------------------------------

int32_t CDsFormat::SetNewSurface(DsSize size) {
  // Returns 1 both when a surface already exists and when the size is empty, since neither is a
  // failed creation. Only a newSurface that gives no usable id returns 0. To change the size, the
  // old surface must therefore be released first, as SetDispSize does.
  if (m_surfaceId > 0 || size.cx <= 0 || size.cy <= 0) return 1;
  const int32_t id = newSurface(nullptr, size.cx, size.cy);
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::SetNewSurface()... newSurface = " << id << " width = " << size.cx
                      << " height = " << size.cy << " bgcolor = " << m_bgColor;
  if (id <= 0) {
    // Storing 0 and not the -1 keeps every later test for a surface false, so the next size tries
    // again.
    m_surfaceId = 0;
    return 0;
  }
  m_surfaceId = id;
  m_surfaceWidth = size.cx;
  m_surfaceHeight = size.cy;
  // The output format belongs to the surface, so the one remembered in m_outputFormat has to be
  // applied to each new one.
  SetOutputFormat(m_outputFormat);
  clearSurface(m_surfaceId, m_bgColor);
  // The zoom may follow the surface size, so it is set after the new width and height are stored;
  // before that it would be worked out from the old ones.
  if (m_pCurDoc != nullptr && m_pCurPage != nullptr) SetZoomForCurPage();
  return 1;
}

uint32_t CDsFormat::SetDispSize(DsSize size, bool bRedraw, bool bRecreatSurface) {
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "==> CDsFormat::SetDispSize cx = " << size.cx << ", cy = " << size.cy
                      << ", bRedraw = " << SurfBoolText(bRedraw)
                      << " bRecreatSurface = " << SurfBoolText(bRecreatSurface);
  MC_Lock_Guard hold(m_csFormat);
  // An unchanged size keeps the surface unless bRecreatSurface forces a new one. Going from 800 x
  // 600 to 800 x 600 does nothing; going to 0 x 0 releases the surface and, since SetNewSurface
  // accepts an empty size, leaves none and returns DS_OK.
  if (m_surfaceId > 0 && (size.cx != m_surfaceWidth || size.cy != m_surfaceHeight || bRecreatSurface)) {
    releaseSurface(m_surfaceId);
    m_surfaceId = 0;
  }
  if (SetNewSurface(size) == 0) {
    MC_LOG(MC_LOG_WARNING) << "[TCDS]" << "CDsFormat::SetDispSize,failed";
    return DS_ERR_INVALID;
  }
  if (m_surfaceId > 0 && m_pCurDoc != nullptr && m_pCurPage != nullptr && bRedraw) {
    RedrawCurrentPage();
  } else {
    // Remembers that a drawing is owed. SetCurrentPage looks at this flag when the same page is
    // chosen again and then asks for the redraw.
    m_bRedrawPending = true;
  }
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "<== CDsFormat::SetDispSize cx = " << size.cx;
  return DS_OK;
}

uint32_t CDsFormat::CreateRecordSurface(DsSize size) {
  MC_Lock_Guard hold(m_csRecordSurface);
  if (m_recordSurfaceId > 0) releaseSurface(m_recordSurfaceId);
  // Cleared before the new attempt, so an empty size or a failed creation leaves no id of a
  // released surface behind.
  m_recordSurfaceId = 0;
  if (size.cx > 0 && size.cy > 0) {
    const int32_t id = newSurface(nullptr, size.cx, size.cy);
    m_recordSurfaceId = id > 0 ? id : 0;
    if (m_recordSurfaceId > 0) {
      m_recordSurfaceWidth = size.cx;
      m_recordSurfaceHeight = size.cy;
    }
  }
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::CreateRecordSurface()...newSurface  m_recordSurfaceId = "
                      << m_recordSurfaceId << " width = " << size.cx << " height = " << size.cy
                      << " bgcolor = " << m_bgColor;
  if (m_recordSurfaceId > 0) {
    clearSurface(m_recordSurfaceId, m_bgColor);
    // The page zoom is skipped for a sharer. In whiteboard mode the whiteboard zoom is set last,
    // so it replaces the page zoom where both apply.
    if (!m_bIsSharer) SetRecordSurfaceZoomForCurPage();
    if (m_bWbFormat) SetRecordSurfaceZoomForWhiteBoard();
  } else {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]" << "CDsFormat::CreateRecordSurface  m_recordSurfaceId == 0 ";
  }
  // DS_OK is returned even when no surface was made, so callers have to look at m_recordSurfaceId,
  // as OnSaveAsPic does.
  return DS_OK;
}

uint32_t CDsFormat::ReleaseRecordSurface() {
  MC_Lock_Guard hold(m_csRecordSurface);
  // Nothing to release is no error, so the call can be repeated.
  if (m_recordSurfaceId > 0) releaseSurface(m_recordSurfaceId);
  m_recordSurfaceId = 0;
  return DS_OK;
}

// --- View: origin and zoom ---------------------------------------------------------

uint32_t CDsFormat::SetDispOrg(uint32_t docId, uint32_t pageId, DsPoint origin, bool bNotify, bool bForceRedraw) {
  DsPoint old{};
  {
    MC_Lock_Guard hold(m_csFormat);
    uint32_t code = DS_OK;
    CDsPage* page = GetPageById(docId, pageId, &code);
    if (page == nullptr) return code;
    // SetDispOrg on the page stores the new origin and hands back the previous one, which is what
    // the comparison after the lock needs.
    old = page->SetDispOrg(origin);
  }
  // Called after the lock is released. The receiver is told even when the origin didn't move.
  if (bNotify && m_pFormatCB != nullptr) m_pFormatCB->OnPageOrgChange(docId, pageId, origin);
  // Moving from (0, 0) to (0, 100) asks for a redraw; setting (0, 100) again doesn't, unless
  // bForceRedraw is set.
  if (old.x != origin.x || old.y != origin.y || bForceRedraw) RedrawCurrentPage();
  return DS_OK;
}

// Turns type 5 into a mark on the document plus an ordinary fit to the page (type 2), so
// SetZoomReal never receives type 5 from here. A later call with another type doesn't take the
// mark away again, and while it is set SetZoomPage leaves the page alone.
uint32_t CDsFormat::SetZoom(uint32_t docId, uint16_t zoomType, uint32_t factor, bool bNotify, bool bRedraw) {
  if (zoomType == kSurfZoomAlwaysFull) {
    {
      // The lock covers only the mark; SetZoomReal takes it again and looks the document up
      // afresh, so the document may have gone in between.
      MC_Lock_Guard hold(m_csFormat);
      CDsDoc* doc = FindDoc(docId);
      if (doc == nullptr) return DS_ERR_NO_DOC;
      doc->m_bAlwaysFullDisp = true;
    }
    MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::SetZoom()... docId = " << docId << " is always full mode";
    zoomType = kSurfZoomFitPage;
  }
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::SetZoom()...docid = " << docId << " zoomType = " << zoomType
                      << " factor = " << factor;
  return SetZoomReal(docId, zoomType, factor, bNotify, bRedraw);
}

uint32_t CDsFormat::SetZoomReal(uint32_t docId, uint16_t zoomType, uint32_t factor, bool bNotify, bool bRedraw) {
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::SetZoomReal.....nDocID=" << docId << "factor=" << factor
                      << "zoomType=" << zoomType;
  bool redraw = false;
  {
    MC_Lock_Guard hold(m_csFormat);
    CDsDoc* doc = FindDoc(docId);
    if (doc == nullptr) return DS_ERR_NO_DOC;
    // The document takes the factor as 16 bits, so it must not exceed 65535. A refused type ends
    // the call before the surface zoom, the callback and the redraw.
    if (!doc->SetZoomInfo(zoomType, static_cast<uint16_t>(factor))) {
      MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "CDsFormat::SetZoom()... WRONG zoomType : " << zoomType;
      return DS_ERR_ZOOM_TYPE;
    }
    if (m_pCurPage != nullptr && !m_pCurPage->SetPageZoomInfo(zoomType, static_cast<float>(factor))) {
      MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "CDsFormat::SetZoomReal()... set page zoominfo fail";
    }
    if (doc == m_pCurDoc) SetZoomForCurPage();
    // Decided while the current page can't change, then acted on after the callback, when the lock
    // is no longer held.
    redraw = bRedraw && m_pCurDoc != nullptr && m_pCurDoc->GetDocID() == docId && m_pCurPage != nullptr;
  }
  if (bNotify && m_pFormatCB != nullptr) m_pFormatCB->OnViewChange(docId, zoomType, static_cast<float>(factor));
  if (redraw) RedrawCurrentPage();
  return DS_OK;
}

// Sets origin and zoom for a single page, without telling the callback. For type 2 the percent has
// no effect on a page with a frame size, because GetPageZoomPercent works the value out from the
// surface.
uint32_t CDsFormat::SetZoomPage(uint32_t docId, uint32_t pageId, uint16_t zoomType, float percent, float x, float y) {
  MC_Lock_Guard hold(m_csFormat);
  uint32_t code = DS_OK;
  CDsPage* page = GetPageById(docId, pageId, &code);
  if (page == nullptr) return code;
  if (page->m_pDoc->m_bAlwaysFullDisp) {
    MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::SetZoomPage()... IsAlwaysFullDisp";
    // DS_OK although nothing changed: a document marked as always full ignores zoom requests for
    // its pages instead of reporting an error.
    return DS_OK;
  }
  (void)page->SetDispOrg(DsPoint{static_cast<int32_t>(x), static_cast<int32_t>(y)});
  (void)page->SetPageZoomInfo(zoomType == kSurfZoomAlwaysFull ? kSurfZoomFitPage : zoomType, percent);
  // Another page only stores its values; they take effect when it becomes current and
  // SetZoomForCurPage runs.
  if (page == m_pCurPage && page->m_pDoc == m_pCurDoc) {
    SetZoomForCurPage();
    RedrawCurrentPage();
  }
  return DS_OK;
}

uint32_t CDsFormat::IsAlwaysFullDisp(uint32_t docId) {
  MC_Lock_Guard hold(m_csFormat);
  CDsDoc* doc = FindDoc(docId);
  // A missing document counts as not always full, so 0 doesn't prove that it exists.
  return doc != nullptr && doc->m_bAlwaysFullDisp ? 1 : 0;
}

// --- Colours and display option --------------------------------------------------

void CDsFormat::SetBgColor(uint32_t colour) {
  MC_LOG(MC_LOG_INFO) << "[TCSS]" << "CDsFormat::SetBgColor  bgColor: " << colour << ", m_bgColor: " << m_bgColor;
  // The same colour again costs no redraw.
  if (colour == m_bgColor) return;
  m_bgColor = colour;
  RedrawCurrentPage();
}

void CDsFormat::SetPageBgColor(uint32_t docId, uint32_t pageId, uint32_t colour, bool bSync, bool remote) {
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::SetPageBgColor()... bgColor = " << colour << ",docId = " << docId
                      << ", pageId = " << pageId << ", m_bgColor = " << m_bgColor
                      << ", bSync = " << SurfBoolText(bSync) << ", remote = " << SurfBoolText(remote);
  bool notify = false;
  {
    MC_Lock_Guard hold(m_csFormat);
    CDsDoc* doc = FindDoc(docId);
    if (doc == nullptr) {
      MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "CDsFormat::SetPageBgColor()...pdoc is null ";
      return;
    }
    CDsPage* page = doc->GetPageById(pageId);
    if (page == nullptr) {
      MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "CDsFormat::SetPageBgColor()...ret != TC_OK || pPage == NULL";
      return;
    }
    page->m_PageHeader.m_dwPageBgColor = colour;
    // The colour alone can't show that it was set, since any value can be a real colour, so a
    // separate flag marks the page as having its own.
    page->m_PageHeader.m_bPageBgColor = true;
    // Only the wish to notify is worked out under the lock; the call itself follows after it.
    // Without bSync the receiver hears nothing.
    notify = bSync && m_pFormatCB != nullptr;
    if (doc == m_pCurDoc && page == m_pCurPage) {
      // The surface takes the new colour at once, and the page contents follow with the delayed
      // redraw.
      if (m_surfaceId > 0) clearSurface(m_surfaceId, colour);
      m_bRedrawPending = true;
      MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::SetPageBgColor()... set m_bDelayDraw true...";
      m_bDelayDraw = true;
    } else {
      MC_LOG(MC_LOG_INFO) << "[TCDS]"
                          << "CDsFormat::SetPageBgColor()...pdoc != m_pCurDoc || pPage != m_pCurPage m_pCurDoc: "
                          << reinterpret_cast<uintptr_t>(m_pCurDoc) << ", pdoc: " << reinterpret_cast<uintptr_t>(doc)
                          << ", m_pCurPage: " << reinterpret_cast<uintptr_t>(m_pCurPage)
                          << ", pPage: " << reinterpret_cast<uintptr_t>(page);
    }
  }
  if (notify) m_pFormatCB->OnPageBgColor(docId, pageId, colour);
}

void CDsFormat::SetDisplayOption(int32_t value) {
  if (value == m_displayOption) return;
  m_displayOption = value;
  RedrawCurrentPage();
}

void CDsFormat::SetNewDocPageSize(uint32_t docId, int32_t width, int32_t height, bool bSync) {
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::SetNewDocPageSize().. , docId = " << docId << ", width = " << width
                      << ", height = " << height << ", bSync = " << SurfBoolText(bSync);
  {
    MC_Lock_Guard hold(m_csFormat);
    CDsDoc* doc = FindDoc(docId);
    if (doc == nullptr) {
      MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "CDsFormat::SetNewDocPageSize()... doc is not exist, docId = " << docId;
      return;
    }
    doc->m_wbSize[0] = static_cast<uint32_t>(width);
    doc->m_wbSize[1] = static_cast<uint32_t>(height);
  }
  // Unlike the page colour, the size is reported in every case, and bSync only travels along as 1
  // or 0. GetDocInfo gives this size out only for documents whose flag asks for it.
  if (m_pFormatCB != nullptr) m_pFormatCB->OnDocPageSize(docId, width, height, bSync ? 1 : 0);
}

// --- Laser pointers of a user -----------------------------------------------------

void CDsFormat::RemoveLaserPointerByUser(uint32_t creatorUserId) {
  // Covers the whole function, callbacks included, so the list can't change between the search and
  // the erase. The receiver runs with the model locked.
  MC_Lock_Guard hold(m_csFormat);
  if (m_pFormatCB == nullptr) return;
  auto found = m_pLaserPointers.begin();
  for (; found != m_pLaserPointers.end(); ++found) {
    // Stops at the first pointer of that user; if there are more, each call removes one.
    if (*found != nullptr && (*found)->m_CreatorID == creatorUserId) break;
  }
  if (found == m_pLaserPointers.end()) return;
  // Runs while the pointer is still in the list, so that it can take part in the restoring. With a
  // delayed redraw waiting this is left out, because the whole page will be drawn anew anyway.
  if (!m_bDelayDraw) RestoreLaserBackgrounds();
  CDsAnnotation* laser = *found;
  // Copied before the pointer is released, and reported while the object still exists. The zeros
  // stand in place of a document and page id.
  const uint32_t id = laser->GetDeID();
  m_pFormatCB->OnAnnotsDelete(m_sharerUserNo, 0, 0, &id, 1);
  m_pLaserPointers.erase(found);
  laser->Release();
  // The waiting redraw will draw the remaining pointers and notify, so doing either here would be
  // double work.
  if (m_bDelayDraw) return;
  DrawLasersOfCurrentPage();
  // Tested once more because the flag can be set in the meantime, for instance by
  // FlushCurrentPage, which takes no lock.
  if (!m_bDelayDraw && m_surfaceId > 0) {
    m_pFormatCB->OnSurfaceDataNotify(m_pCurDoc != nullptr ? m_pCurDoc->GetDocID() : 0,
                                     m_pCurPage != nullptr ? m_pCurPage->m_PageHeader.m_dwPageID : 0, nullptr,
                                     m_surfaceWidth, m_surfaceHeight, 0);
  }
}

// --- Pictures of pages ---------------------------------------------------------------

uint32_t CDsFormat::OnSaveAsPic(const char* path) {
  if (path == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "CDsFormat::OnSaveAsPic()... filename is NULL";
    return DS_ERR_INVALID;
  }
  MC_Lock_Guard hold(m_csFormat);
  // Without a current page the frame is empty: no record surface is made
  // and nothing is drawn.
  const uint64_t frame = GetPageFrameSize();
  // Undoes the packing of GetPageFrameSize: width in the low 32 bits, height in the high 32.
  DsSize size{static_cast<int32_t>(frame & 0xFFFFFFFFu), static_cast<int32_t>(frame >> 32)};
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "GetPageFrameSize: cx = " << size.cx << " cy = " << size.cy;
  // Odd sizes lose one pixel so that both sides are even: 641 x 361 becomes 640 x 360.
  if ((size.cx & 1) != 0) size.cx -= 1;
  if ((size.cy & 1) != 0) size.cy -= 1;
  // Rounded up: the surface turns the twips back into pixels by
  // truncation, so truncated (or merely rounded) twips lost the picture's
  // last column or row (640 x 360 saved as 639 x 359).
  size.cx = static_cast<int32_t>(std::ceil(static_cast<float>(size.cx) * DS_TWIPS_PER_INCH / kSavePicDpi));
  // For 360 rows, 360 * 1440 / 163 = 3180.37 becomes 3181. Going back, 3181 * 163 / 1440 = 360.07
  // is cut to 360, while 3180 would give 359.96 and so 359.
  size.cy = static_cast<int32_t>(std::ceil(static_cast<float>(size.cy) * DS_TWIPS_PER_INCH / kSavePicDpi));
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "Twips size:cx = " << size.cx << " cy = " << size.cy;
  (void)CreateRecordSurface(size);
  // Set again because CreateRecordSurface skips the page zoom for a sharer and lets the whiteboard
  // zoom win; a saved picture needs the page's own.
  SetRecordSurfaceZoomForCurPage();
  // Held from the check of the id to the release, so no other thread can replace the surface while
  // it is drawn and read.
  MC_Lock_Guard hold_record(m_csRecordSurface);
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::OnSaveAsPic()... m_recordSurfaceId = " << m_recordSurfaceId;
  // Starts as a failure, and only a complete write changes it, so each way past the nested checks
  // reports an error and still reaches the release below.
  uint32_t result = DS_ERR_INVALID;
  if (m_recordSurfaceId > 0 && m_pCurPage != nullptr) {
    m_pCurPage->Render(m_recordSurfaceId, false, false, true, true);
    MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::OnSaveAsPic()... rendered on the record surface";
    int size_bytes = 0;
    const uint8_t* image = getImageAsBMP(m_recordSurfaceId, &size_bytes);
    MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsPage::OnSaveAsPic()... bufferSize: " << size_bytes
                        << ", pImg: " << reinterpret_cast<uintptr_t>(image);
    if (image == nullptr || size_bytes <= 0) {
      MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "CDsPage::OnSaveAsPic()... pImg == NULL";
    } else {
      FILE* file = std::fopen(path, "wb+");
      if (file == nullptr) {
        MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "CDsPage::OnSaveAsPic()... open file failed";
      } else {
        // Written as one block of size_bytes, so the result is 1 for all of it and 0 for anything
        // less.
        const size_t blocks = std::fwrite(image, static_cast<size_t>(size_bytes), 1, file);
        // A block that did not reach the disk whole is a failed save.
        const bool closed = std::fclose(file) == 0;
        result = blocks == 1 && closed ? DS_OK : DS_ERR_INVALID;
      }
    }
  }
  (void)ReleaseRecordSurface();
  return result;
}

uint32_t CDsFormat::SaveAsPic(uint32_t docId, uint32_t pageId, const char* path) {
  // Held during the whole save, since the page pointer is only good while the document can't be
  // removed.
  MC_Lock_Guard hold(m_csFormat);
  CDsDoc* doc = FindDoc(docId);
  if (doc == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << " CDsFormat::SaveAsPic  pDoc == NULL nDocID: " << docId
                         << ", nPageID:" << pageId;
    return DS_ERR_INVALID;
  }
  CDsPage* page = doc->GetPageById(pageId);
  if (page == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << " CDsFormat::SaveAsPic  pPage == NULL nDocID: " << docId
                         << ", nPageID:" << pageId;
    return DS_ERR_INVALID;
  }
  if (path == nullptr) return DS_ERR_INVALID;
  return page->SaveAsPic(path);
}

// --- Redraw requests -----------------------------------------------------------------

void CDsFormat::FlushCurrentPage() {
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::FlushCurrentPage()... set m_bDelayDraw true...";
  // Sets only the flag for the delayed redraw. RedrawCurrentPage also sets m_bRedrawPending, which
  // records that the surface is out of date.
  m_bDelayDraw = true;
}

void CDsFormat::RefreshSurface() {
  // Draws now, on the calling thread, instead of waiting for the timer. UpdateSurface clears
  // m_bRedrawPending but not m_bDelayDraw, so a redraw already asked for still stands.
  MC_Lock_Guard hold(m_csFormat);
  UpdateSurface(m_pCurDoc, m_pCurPage, nullptr, true, true);
}
