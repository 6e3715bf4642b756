// The annotation layer's object, its session and its geometry. The picture
// buffers are in ss_annotation_frame.cc, the editing operations in
// ss_annotation_edit.cc, the exchange in ss_annotation_exchange.cc.
#include "dataconf/screenshare/ss_annotation.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/mc_system.h"
#include "dataconf/screenshare/ss_result_codes.h"
#include "dataconf/screenshare/ss_util.h"
#include "support/securec/securec.h"

// Ends in an open stream expression, so the caller goes on with << and supplies the semicolon.
#define SSA_LOG(level) MC_LOG(level) << "[TCSS]"

namespace {

// Factors that differ by less than this keep the pens as they are (the
// threshold is a single-precision constant compared in double precision).
const double kSsAnnoFactorEpsilon = static_cast<double>(0.001f);

// Rounds to the nearest whole value: 95.6 gives 96. Anything below 0.5 would become 0, which
// cannot serve as a divisor in GetAnnoSize, so the default takes its place.
uint32_t SsAnnoRoundPpi(float dpi) {
  const int32_t rounded = static_cast<int32_t>(dpi + 0.5f);
  return rounded < 1 ? SS_ANNO_DEFAULT_PPI : static_cast<uint32_t>(rounded);
}

// Sizes in twips made from a received screen size: kept inside int32 (and
// 0 for what is not a number), never converted out of range.
int32_t SsAnnoRound(float value) {
  // NaN fails both range comparisons below, so it has to be caught before the cast.
  if (std::isnan(value)) return 0;
  if (value >= 2147483520.0f) return INT32_MAX;  // the largest float below 2^31
  if (value <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(value + 0.5f);
}

// Divides by the factor and drops the fraction. A zero factor gives an infinity, which the limits
// clamp, or NaN for 0/0, which becomes 0, so the cast at the end only sees values that fit int32.
int32_t SsAnnoToShared(int32_t value, double factor) {
  const double shared = static_cast<double>(value) / factor;
  if (std::isnan(shared)) return 0;
  if (shared >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
    return std::numeric_limits<int32_t>::max();
  }
  if (shared <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
    return std::numeric_limits<int32_t>::min();
  }
  return static_cast<int32_t>(shared);
}

}  // namespace

CSsAnnotation::CSsAnnotation(CSsAnnoCB* callback) : m_pAnnoCB(callback) {
  // Zero-filled, so the width and height that UpdateFactorDisplay reads are 0 until picture data
  // is written, and it keeps its last ratio meanwhile. A failed allocation leaves null, which
  // UpdateFactorDisplay tests for.
  m_stDsBmpInfo.pInfo = new (std::nothrow) uint8_t[SS_ANNO_BMP_INFO_SIZE]();
  if (m_stDsBmpInfo.pInfo == nullptr) {
    SSA_LOG(MC_LOG_ERROR) << "E== CSsAnnotation::CSsAnnotation, m_stDsBmpInfo.pInfo new failed";
  }
}

CSsAnnotation::~CSsAnnotation() {
  delete[] m_stDsBmpInfo.pInfo;
  m_stDsBmpInfo.pInfo = nullptr;
  // Only cleared, not deleted here, unlike pInfo, which the constructor allocated.
  m_stDsBmpInfo.pBits = nullptr;
  FreeFrameBuffers();
  // The format was created with a pointer to this object, so it is destroyed while the object is
  // still whole and m_pAnnoCB still set. The callback object itself is not deleted here.
  if (m_pFormat != nullptr) {
    DestroyDsFormat(m_pFormat);
    m_pFormat = nullptr;
  }
  m_pAnnoCB = nullptr;
  m_needRefreshDocId = 0;
}

IDsFormat* CSsAnnotation::CreateFormat(uint32_t userId) {
  return CreateDsFormat(this, userId, SS_ANNO_MODEL_COLOR, SS_ANNO_REDRAW_MS, false, true, false);
}

// Can be called repeatedly: a format, document or page that already exists is kept. The document
// comes first because NewPage takes its id. The page starts at the default size, and BeginAnno
// later sets the size worked out from the sharer's screen.
uint32_t CSsAnnotation::Init(uint32_t userId) {
  SSA_LOG(MC_LOG_INFO) << "==> CSsAnnotation::Init() dwUserID:" << userId;
  if (m_pFormat == nullptr) {
    SSA_LOG(MC_LOG_INFO) << "CSsAnnotation::Init. CreateDsFormat dwUserID:" << userId;
    m_pFormat = CreateFormat(userId);
    if (m_pFormat == nullptr) return SS_ERR_NULL_ARG;
  }
  if (m_dwDocID == 0) m_dwDocID = m_pFormat->NewDoc(0, false, true);
  if (m_dwPageID == 0)
    m_dwPageID =
        m_pFormat->NewPage(m_dwDocID, SS_ANNO_DEFAULT_PAGE_WIDTH, SS_ANNO_DEFAULT_PAGE_HEIGHT);
  SSA_LOG(MC_LOG_INFO) << "<== CSsAnnotation::Init() ret:" << 0;
  return SS_OK;
}

void CSsAnnotation::SetUserNo(uint64_t number) {
  sharerUserNo = number;
  // Without a format the number is only stored and the model is not told.
  if (m_pFormat != nullptr) ModelSetSharerUserNo(number);
}

uint32_t CSsAnnotation::GetLocalPPI(uint32_t* x, uint32_t* y) {
  const uint32_t ppi = SsAnnoRoundPpi(GetDeviceDpi());
  if (x != nullptr) *x = ppi;
  if (y != nullptr) *y = ppi;
  // Packs x into the low and y into the high 16 bits, the layout GetRemotePPI unpacks: 96 on both
  // axes gives 0x00600060.
  return (ppi & 0xFFFFu) | (ppi << 16);
}

void CSsAnnotation::GetRemotePPI(uint32_t ppi, uint32_t* x, uint32_t* y) {
  uint32_t px = ppi & 0xFFFFu;
  uint32_t py = ppi >> 16;
  // One missing half discards both, so a received value on one axis is never paired with the
  // default on the other.
  if (px < 1 || py == 0) {
    px = SS_ANNO_DEFAULT_PPI;
    py = SS_ANNO_DEFAULT_PPI;
  }
  if (x != nullptr) *x = px;
  if (y != nullptr) *y = py;
  SSA_LOG(MC_LOG_INFO) << "CSsAnnotation::GetRemotePPI  iPpiX:" << px << ", iPpiY: " << py;
}

// Works out three sizes: the view in pixels, the page in twips from the shared screen at the
// sharer's PPI, and the display in twips from the picture at the local PPI. A share 1920 pixels
// wide at 96 PPI makes a page of 1920 * 1440 / 96 = 28800 twips. Each output pointer may be null,
// and renderSize is only logged. A null background is the one failure, and no output is written
// then.
uint32_t CSsAnnotation::GetAnnoSize(const SsFrameSlot* background, DsSize shareSize, uint32_t ppi,
                                    const DsSize* renderSize, DsSize* pageSize, DsSize* dispSize,
                                    DsSize* viewSize) {
  SSA_LOG(MC_LOG_INFO) << "==> CSsAnnotation::GetAnnoSize()... pBuffer:"
                       << reinterpret_cast<uintptr_t>(background);
  if (background == nullptr) {
    SSA_LOG(MC_LOG_ERROR) << "<== CSsAnnotation::GetAnnoSize()...  ret:" << SS_ERR_NULL_ARG;
    return SS_ERR_NULL_ARG;
  }
  DsSize view;
  view.cx = static_cast<int32_t>(background->dwWidth);
  view.cy = static_cast<int32_t>(background->dwHeight);
  const uint32_t localPpi = SsAnnoRoundPpi(GetDeviceDpi());
  uint32_t remoteX = 0;
  uint32_t remoteY = 0;
  GetRemotePPI(ppi, &remoteX, &remoteY);
  // The sharer announces its screen's size; a side beyond any screen is
  // not one, and the picture's own size is used as for none.
  const bool shareValid = shareSize.cx >= 1 && shareSize.cy >= 1 && shareSize.cx <= SS_ANNO_MAX_SHARE_SIDE &&
                          shareSize.cy <= SS_ANNO_MAX_SHARE_SIDE;
  const DsSize source = shareValid ? shareSize : view;
  if (shareValid && (shareSize.cx != view.cx || shareSize.cy != view.cy)) {
    SSA_LOG(MC_LOG_INFO) << "<== CSsAnnotation::GetAnnoSize()... sizeorg != sizeshare";
  }
  DsSize page;
  page.cx =
      SsAnnoRound(static_cast<float>(source.cx) * DS_TWIPS_PER_INCH / static_cast<float>(remoteX));
  page.cy =
      SsAnnoRound(static_cast<float>(source.cy) * DS_TWIPS_PER_INCH / static_cast<float>(remoteY));
  DsSize disp;
  disp.cx =
      SsAnnoRound(static_cast<float>(view.cx) * DS_TWIPS_PER_INCH / static_cast<float>(localPpi));
  disp.cy =
      SsAnnoRound(static_cast<float>(view.cy) * DS_TWIPS_PER_INCH / static_cast<float>(localPpi));
  if (pageSize != nullptr) *pageSize = page;
  if (dispSize != nullptr) *dispSize = disp;
  if (viewSize != nullptr) *viewSize = view;
  const DsSize render = renderSize != nullptr ? *renderSize : DsSize{};
  SSA_LOG(MC_LOG_INFO) << "<== CSsAnnotation::GetAnnoSize()...  ret:" << 0
                       << ", iRemotPpiX:" << remoteX << ", iRemotPpiY:" << remoteY
                       << ", iLocalPpiX:" << localPpi << ", iLocalPpiY:" << localPpi
                       << " sizeOrg  = " << render.cx << "x" << render.cy
                       << " sizeShare = " << shareSize.cx << "x" << shareSize.cy
                       << " sizeAnd  = " << source.cx << "x" << source.cy
                       << " sizeRmt  = " << page.cx << "x" << page.cy << " sizeDisp = " << disp.cx
                       << "x" << disp.cy << " sizeView = " << view.cx << "x" << view.cy;
  return SS_OK;
}

void CSsAnnotation::SetScaleFactor(double fx, double fy) {
  // Differences are measured against the stored pair, so small steps add up until they pass the
  // threshold: from 1.0, a factor of 1.0005 is ignored and 1.002 is taken. When either axis passes
  // it, both are stored.
  if (std::fabs(fx - m_dFactorX) > kSsAnnoFactorEpsilon ||
      std::fabs(fy - m_dFactorY) > kSsAnnoFactorEpsilon) {
    m_dFactorX = fx;
    m_dFactorY = fy;
    SSA_LOG(MC_LOG_INFO) << "m_dFactorX:" << fx << ", m_dFactorY: " << fy;
    ReapplyPens();
  }
}

void CSsAnnotation::ReapplyPens() {
  // Copies, so the argument handed to SetPen never aliases m_pen1 or m_pen2.
  SsAnnoPen pens[2] = {m_pen1, m_pen2};
  const int32_t types[2] = {SS_ANNO_PEN_DRAW, SS_ANNO_PEN_SECOND};
  for (int i = 0; i < 2; ++i) {
    // A pen with neither a width nor a level has nothing to reapply.
    if (pens[i].width == 0 && pens[i].widthLevel == 0) continue;
    (void)SetPen(types[i], &pens[i], nullptr);
  }
}

// Compares the given size with the background's and keeps the smaller ratio, so the scaled picture
// fits on both axes: 1600x600 over an 800x600 background gives 2.0 and 1.0, and 1.0 is stored.
void CSsAnnotation::UpdateFactorDisplay(DsSize size) {
  if (m_stDsBmpInfo.pInfo == nullptr) return;
  int32_t w = 0;
  int32_t h = 0;
  // The two sizes are 32-bit fields at byte offsets 4 and 8 of a plain byte array; memcpy reads
  // them without relying on alignment.
  std::memcpy(&w, m_stDsBmpInfo.pInfo + 4, 4);
  std::memcpy(&h, m_stDsBmpInfo.pInfo + 8, 4);
  // A bitmap height can be negative to mark top-down rows, so only the magnitudes count. Widening
  // first keeps the absolute value of INT32_MIN representable.
  const int64_t absW = std::llabs(static_cast<long long>(w));
  const int64_t absH = std::llabs(static_cast<long long>(h));
  if (size.cx == absW && size.cy == absH) {
    m_fFactorDisplay = 1.0f;
    return;
  }
  // An empty background gives no ratio; keep the last one.
  if (absW == 0 || absH == 0) return;
  const float rx = static_cast<float>(size.cx) / static_cast<float>(absW);
  const float ry = static_cast<float>(size.cy) / static_cast<float>(absH);
  m_fFactorDisplay = rx < ry ? rx : ry;
}

// Maps a point in the local picture to the sharer's pixels. BeginAnno sets the factors to view
// size over share size, hence the division: a 960-wide view of a 1920-wide share has factor 0.5,
// and x = 100 becomes 200.
DsPoint CSsAnnotation::ToShared(DsPoint point) const {
  DsPoint shared;
  shared.x = SsAnnoToShared(point.x, m_dFactorX);
  shared.y = SsAnnoToShared(point.y, m_dFactorY);
  return shared;
}

// Starts a session: stores the picture, derives sizes and factors, then prepares document and page
// through the format. Both null checks come before any member is changed. After them a failing
// step is logged and the sequence goes on; the returned code is that of the last checked call,
// SetPagePPI.
uint32_t CSsAnnotation::BeginAnno(const SsFrameSlot* background, uint32_t ppi, DsSize shareSize,
                                  const DsSize* renderSize, uint32_t sharer, void* wnd,
                                  uint32_t wndId, bool isNotPage, uint32_t captureId, uint32_t idx,
                                  void*, void*, void* reserved3) {
  if (background == nullptr) {
    SSA_LOG(MC_LOG_WARNING) << "=== CSsAnnotation::BeginAnno. pBackground is Null. ret: "
                            << SS_ERR_INVALIDSTATE;
    return SS_ERR_INVALIDSTATE;
  }
  if (m_pFormat == nullptr) {
    SSA_LOG(MC_LOG_ERROR) << "=== CSsAnnotation::BeginAnno. Format is Null. ret: "
                          << SS_ERR_INVALIDSTATE;
    return SS_ERR_INVALIDSTATE;
  }
  hAnnoWnd.store(wnd);
  index = idx;
  m_pReserved = reserved3;
  m_pFormat->SetAnnoWndID(wndId);
  const DsSize render = renderSize != nullptr ? *renderSize : DsSize{};
  SSA_LOG(MC_LOG_INFO) << "==> CSsAnnotation::BeginAnno() "
                       << " bSharer:" << sharer << " hAnnoWnd:" << reinterpret_cast<uintptr_t>(wnd)
                       << " PPI:" << ppi << " sizeShare cx = " << shareSize.cx
                       << "cy: " << shareSize.cy << " , sizeAndroid cx = " << render.cx
                       << ", cy: " << render.cy << " size = " << background->dwSize
                       << " state = " << background->dwState << " time = " << background->dwTime
                       << " w = " << background->dwWidth << "h = " << background->dwHeight
                       << ", isNotPage = " << (isNotPage ? "true" : "false") << " WndID = " << wndId
                       << ", dwCaptrueID=" << captureId << ", index=" << idx
                       << " m_bAnnotFollowPPTScreening = " << m_bAnnotFollowPPTScreening;
  bSharer = sharer;
  InitFrameBuffer(background);
  BackgroundTrans(&m_stBgBuffer);

  DsSize pageSize{};
  DsSize dispSize{};
  DsSize viewSize{};
  uint32_t ret =
      GetAnnoSize(background, shareSize, ppi, renderSize, &pageSize, &dispSize, &viewSize);
  if (ret != SS_OK)
    SSA_LOG(MC_LOG_ERROR) << "=== CSsAnnotation::BeginAnno(), Call GetAnnoSize failed! ret:" << ret;

  // No announced size, or one equal to the picture's, means points map one to one. The test also
  // keeps a zero share size out of the divisions below.
  if (shareSize.cx < 1 || shareSize.cy < 1 ||
      (viewSize.cx == shareSize.cx && viewSize.cy == shareSize.cy)) {
    SetScaleFactor(1.0, 1.0);
    SSA_LOG(MC_LOG_INFO) << "=== CSsAnnotation::BeginAnno() m_dFactorX:" << m_dFactorX
                         << ", m_dFactorY:" << m_dFactorY;
  } else {
    SetScaleFactor(static_cast<double>(viewSize.cx) / shareSize.cx,
                   static_cast<double>(viewSize.cy) / shareSize.cy);
    SSA_LOG(MC_LOG_INFO) << "=== CSsAnnotation::BeginAnno() sizeSharePixel.cx:" << viewSize.cx
                         << ", sizeSharePixel.cy:" << viewSize.cy
                         << ", sizeShare.cx:" << shareSize.cx << ", sizeShare.cy:" << shareSize.cy
                         << ", m_dFactorX:" << m_dFactorX << ", m_dFactorY:" << m_dFactorY;
  }

  ret = m_pFormat->SetDispSize(dispSize, false, false);
  if (ret != SS_OK)
    SSA_LOG(MC_LOG_ERROR) << "=== CSsAnnotation::BeginAnno SetDispSize failed! iRet:" << ret;
  m_pFormat->SetOutputFormat(0);
  ModelSetMyUserNo(myUserNo);
  UpdateFactorDisplay(dispSize);

  // EndAnno zeroes both ids, so a following session creates them here. When the page from Init
  // still exists, SetPageSize below replaces its default size.
  if (m_dwDocID == 0) m_dwDocID = m_pFormat->NewDoc(0, false, true);
  if (m_dwPageID == 0) m_dwPageID = m_pFormat->NewPage(m_dwDocID, pageSize.cx, pageSize.cy);
  ret = m_pFormat->SetPageSize(m_dwDocID, m_dwPageID, pageSize.cx, pageSize.cy);
  if (ret != SS_OK)
    SSA_LOG(MC_LOG_ERROR) << "=== CSsAnnotation::BeginAnno SetPageSize failed! iRet:" << ret;
  if (bSharer == 1) {
    // The sharer starts every session on a clean page.
    ret = DeleteAllAnnots();
    if (ret != SS_OK)
      SSA_LOG(MC_LOG_ERROR) << "=== CSsAnnotation::BeginAnno DeleteAllAnnots failed! iRet:" << ret;
  }
  ret = m_pFormat->SetZoomReal(m_dwDocID, 2, 0, false, false);
  if (ret != SS_OK)
    SSA_LOG(MC_LOG_ERROR) << "=== CSsAnnotation::BeginAnno SetZoomReal failed! iRet:" << ret;
  // Without a window the picture itself is refreshed. With one, a viewer's window is hidden and
  // the sharer's is left as it is.
  if (hAnnoWnd.load() == nullptr) {
    UpdateOrNewPage(viewSize, isNotPage);
  } else if (bSharer != 1) {
    HideAnnoWnd();
  }
  ret = m_pFormat->SetPagePixelSize(m_dwDocID, m_dwPageID, shareSize.cx, shareSize.cy);
  if (ret != SS_OK)
    SSA_LOG(MC_LOG_ERROR) << "=== CSsAnnotation::BeginAnno SetPagePixelSize failed! iRet:" << ret;
  uint32_t ppiX = 0;
  uint32_t ppiY = 0;
  GetRemotePPI(ppi, &ppiX, &ppiY);
  ret = m_pFormat->SetPagePPI(m_dwDocID, m_dwPageID, static_cast<int32_t>(ppiX),
                              static_cast<int32_t>(ppiY));
  if (ret != SS_OK)
    SSA_LOG(MC_LOG_ERROR) << "=== CSsAnnotation::BeginAnno SetPagePPI failed! iRet:" << ret;
  // Takes over an id that UpdateDocId could not apply earlier; 0 means none is waiting. This comes
  // after the page calls above, which still use the previous document id. The pending id stays set
  // until EndAnno clears it.
  if (m_needRefreshDocId != 0) {
    SSA_LOG(MC_LOG_INFO) << "== CSsAnnotation::BeginAnno() m_needRefreshDocId: "
                         << m_needRefreshDocId << ", DocID:" << m_dwDocID;
    m_dwDocID.store(m_needRefreshDocId.load());
    m_pFormat->RefreshDocId(m_needRefreshDocId);
  }
  // SetScaleFactor reapplies the pens only when a factor changed, so this call covers a session
  // whose factors stayed the same.
  ReapplyPens();
  SSA_LOG(MC_LOG_INFO) << "<== CSsAnnotation::BeginAnno() ret:" << ret << ", DocID:" << m_dwDocID
                       << ", PageID:" << m_dwPageID << ", PageDeID:" << m_dwPageDeID;
  return ret;
}

// Annotations are withdrawn while the page and document ids are still set, then the page goes,
// then the document, because DeletePage takes the document's id. The zeroed ids make the next Init
// or BeginAnno create new ones. Results of the format calls are ignored, so with a format present
// the return is SS_OK.
uint32_t CSsAnnotation::EndAnno(uint32_t bShare) {
  SSA_LOG(MC_LOG_INFO) << "==> CSsAnnotation::EndAnno() bShare = " << bShare
                       << " m_DocID = " << m_dwDocID << " m_PageID = " << m_dwPageID
                       << " m_PageDeID = " << m_dwPageDeID;
  // Done before the format check, so the window handle is dropped even when the call then fails
  // for want of a format.
  if (hAnnoWnd.load() != nullptr) {
    HideAnnoWnd();
    hAnnoWnd.store(nullptr);
  }
  if (m_pFormat == nullptr) {
    SSA_LOG(MC_LOG_ERROR) << "<== CSsAnnotation::EndAnnotation. Format is Null. ret: "
                          << SS_ERR_INVALIDSTATE;
    return SS_ERR_INVALIDSTATE;
  }
  if (m_dwPageID != 0) {
    if (bShare == 1) {
      SSA_LOG(MC_LOG_INFO) << "=== CSsAnnotation::EndAnno()  DeleteAllAnnots ";
      (void)DeleteAllAnnots();
    } else {
      // A viewer leaves the others' annotations and withdraws its pointer.
      (void)LaserPointerStop();
    }
    (void)m_pFormat->DeletePage(m_dwDocID, m_dwPageID);
    m_dwPageID = 0;
    m_dwPageDeID = 0;
  }
  if (m_dwDocID != 0) {
    (void)m_pFormat->DeleteDoc(m_dwDocID);
    m_dwDocID = 0;
  }
  // A pending id left set would replace the document id in the next BeginAnno.
  m_needRefreshDocId = 0;
  SSA_LOG(MC_LOG_INFO) << "<== CSsAnnotation::EndAnno()  ret:" << 0;
  return SS_OK;
}

// Moves the session to another document id. If the format has no current page, this session's own
// page is selected first, still under the old id.
void CSsAnnotation::UpdateDocId(uint32_t docId) {
  if (m_pFormat == nullptr) return;
  uint32_t currentDoc = 0;
  uint32_t currentPage = 0;
  m_pFormat->GetCurrentPage(&currentDoc, &currentPage);
  if (currentDoc == 0) {
    SSA_LOG(MC_LOG_INFO) << "= CSsAnnotation::UpdateDocId set current doc, m_dwDocID: " << m_dwDocID
                         << " m_dwPageID: " << m_dwPageID;
    if (m_pFormat->SetCurrentPage(m_dwDocID, m_dwPageID) != SS_OK) {
      SSA_LOG(MC_LOG_ERROR) << "= CSsAnnotation::UpdateDocId SetCurrentPage failed!";
      // The new id is parked for BeginAnno, and m_dwDocID stays as it was.
      m_needRefreshDocId = docId;
      return;
    }
  }
  // The member and the format are changed together, since later calls pass m_dwDocID to the
  // format.
  m_dwDocID = docId;
  m_pFormat->RefreshDocId(docId);
}

// The page is selected again only after the format accepted the new size. The display ratio and
// the pens are updated even when a format call failed or no format exists; in the latter case the
// result is SS_OK.
uint32_t CSsAnnotation::UpdateDispSize(const DsSize* size) {
  if (size == nullptr) return SS_ERR_NULL_ARG;
  SSA_LOG(MC_LOG_INFO) << "<== CSsAnnotation::UpdateDispSize() displaySz = (" << size->cx << ","
                       << size->cy << ")";
  uint32_t ret = SS_OK;
  if (m_pFormat != nullptr) {
    ret = m_pFormat->SetDispSize(*size, true, false);
    if (ret == SS_OK) ret = m_pFormat->SetCurrentPage(m_dwDocID, m_dwPageID);
  }
  UpdateFactorDisplay(*size);
  ReapplyPens();
  return ret;
}

// Hiding is expressed as a zero size at offset 0,0. UpdateAnnoWndPos only logs it, so hAnnoWnd
// keeps its value until EndAnno clears it.
void CSsAnnotation::HideAnnoWnd() {
  SSA_LOG(MC_LOG_INFO) << "=== CSsAnnotation::HideAnnoWnd.";
  UpdateAnnoWndPos(DsSize{}, 0, 0);
}

void CSsAnnotation::UpdateAnnoWndPos(DsSize sizeWnd, int32_t offsetX, int32_t offsetY) {
  // No native annotation window on this platform: the annotations are
  // composed into the annotated picture.
  SSA_LOG(MC_LOG_INFO) << "==> CSsAnnotation::UpdateAnnoWndPos...  input iOffsetX:" << offsetX
                       << ", iOffsetY:" << offsetY << ", sizeWnd.cx:" << sizeWnd.cx
                       << ", sizeWnd.cy:" << sizeWnd.cy
                       << ",m_bAnnotWndInvisible: " << m_bAnnotWndInvisible;
}

// Both pointers are forwarded without being read here. With no callback object nothing is written
// through them, and the caller's data stays as it was.
void CSsAnnotation::OnAnnoGetUserName(void* first, void* second) {
  SSA_LOG(MC_LOG_INFO) << "CSsAnnotation::OnAnnoGetUserName ";
  if (m_pAnnoCB == nullptr) {
    SSA_LOG(MC_LOG_ERROR) << "CSsAnnotation::OnAnnoGetUserName  m_pAnnoCB == NULL";
    return;
  }
  (void)m_pAnnoCB->OnAnnoGetUserName(first, second);
}

void CSsAnnotation::OnAnnoAddAnnotNameDisPlay(AnnotNameInfo* info) {
  if (m_pAnnoCB == nullptr) {
    SSA_LOG(MC_LOG_ERROR) << "CSsAnnotation::OnAnnoAddAnnotNameDisPlay  m_pAnnoCB == NULL";
    return;
  }
  // Written into the caller's own struct before forwarding, so the callback sees the screen-share
  // component id. A null info skips this and is still passed on.
  if (info != nullptr) info->componentId = SS_ANNO_COMPONENT_SCREEN_SHARE;
  (void)m_pAnnoCB->OnAnnoAddAnnotNameDisPlay(info);
}
