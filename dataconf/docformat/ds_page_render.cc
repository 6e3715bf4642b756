// A page on a drawing surface: drawing, display origin, hit tests of its
// annotations and of a multiple selection, and export as a picture file.
#include <cerrno>
#include <cstdio>

#include "dataconf/docformat/ds_format.h"
#include "dataconf/docformat/ds_page.h"
#include "dataconf/drawsurface/draw_geometry.h"
#include "dataconf/drawsurface/draw_surface.h"
#include "dataconf/mcs/mc_log.h"
#include "support/securec/securec.h"

namespace {

constexpr uint32_t kOpaqueWhite = 0xFFFFFFFF;
constexpr int32_t kDeleteButtonSide = 20 * TwipsPerPixelX;
constexpr int32_t kDeleteButtonGap = 2 * TwipsPerPixelX;
constexpr int32_t kHandleReachX = TwipsPerPixelX * SelectHandleRadius;
constexpr int32_t kHandleReachY = TwipsPerPixelY * SelectHandleRadius;
constexpr uint32_t kSaveAsPicFailed = 440000002;

const char* PageBoolText(bool value) { return value ? "true" : "false"; }

CDsFormat* ModelOf(CDsPage* page) { return page->m_pDoc != nullptr ? page->m_pDoc->m_pFormat : nullptr; }

// Half-open: edge 100 with reach 10 takes 90 to 109.
bool Near(int32_t value, int32_t edge, int32_t reach) { return edge - reach <= value && value < edge + reach; }

bool Inside(const DsPoint& p, const DsRect& r) { return r.left <= p.x && p.x < r.right && r.top <= p.y && p.y < r.bottom; }

}  // namespace

// DsPagePicture calls the same two parts itself and copies the pixels between them, so a drawing
// step added here alone would be missing there.
void CDsPage::Render(int32_t surface_id, bool fit_view, bool keep_origin, bool render_page_de, bool set_org) {
  (void)lockSurfaceBuffer(surface_id, nullptr, nullptr);
  RenderPicture(surface_id, fit_view, keep_origin, render_page_de, set_org);
  RenderSelectionAdornment(surface_id);
  (void)unlockSurfaceBuffer(surface_id);
}

// The page's own colour wins when its flag is set, then the model's; opaque white serves a page
// with neither. DsPagePicture puts the result in its key, so a new colour leads to a full draw.
uint32_t CDsPage::BackgroundColour() {
  CDsFormat* model = ModelOf(this);
  const CDsPageHeader& header = m_PageHeader;
  if (model != nullptr && !header.m_bPageBgColor) return model->m_bgColor;
  return header.m_bPageBgColor ? header.m_dwPageBgColor : kOpaqueWhite;
}

// Paints back to front: cleared surface, page rectangle, page bodies, annotations. DsPagePicture
// relies on the annotations coming last, since it paints new ones over a kept result.
void CDsPage::RenderPicture(int32_t surface_id, bool fit_view, bool keep_origin, bool render_page_de,
                            bool set_org) {
  const CDsPageHeader& header = m_PageHeader;
  const uint32_t colour = BackgroundColour();
  clearSurface(surface_id, colour);
  MC_LOG_OPER(MC_LOG_INFO) << "[TCSS]" << "CDsPage::Render, bgColor=" << colour
                           << ", IsUsePageBgColor=" << PageBoolText(header.m_bPageBgColor)
                           << ", bRenderPageDe=" << PageBoolText(render_page_de) << ", surfaceId=" << surface_id;
  if (set_org) SetOrigin(surface_id, fit_view, keep_origin, nullptr);
  drawRect(surface_id, 1, 0, colour, colour, 0, 1, 0.0f, 0.0f, static_cast<float>(header.m_sizePageFrame.cx),
           static_cast<float>(header.m_sizePageFrame.cy));
  if (render_page_de) m_Dets.RenderAll(surface_id, 0);
  m_AnnotDets.RenderAll(surface_id, fit_view ? 1 : 0);
}

void CDsPage::RenderSelectionAdornment(int32_t surface_id) {
  if (m_nMulSelected < 2 || m_bSelecting) return;
  const DsRect& all = m_rcCombineAnno;
  DrawSelectFrame(surface_id, DsPoint{all.left, all.top}, DsPoint{all.right, all.bottom}, 1);
  // Centres the button under the frame. With left 100, right 1100 and, say, a side of 300: 100 +
  // (1100 - 400) / 2 = 450, so it spans 450 to 750 around the middle at 600.
  const int32_t left = all.left + (all.right - (all.left + kDeleteButtonSide)) / 2;
  const int32_t top = all.bottom + kDeleteButtonGap;
  // Stored for HitTestMulSelect, so the button reacts where it was last drawn.
  m_rcDeleteBtn = DsRect{left, top, left + kDeleteButtonSide, top + kDeleteButtonSide};
  DsDrawCrossButton(surface_id, left, top, kDeleteButtonSide, kDeleteButtonSide);
}

// Applies either a computed origin that centres the page or the one stored in the page header.
// keep_origin leaves surface and header as they are. centre may be null and is filled in the
// centred case alone.
void CDsPage::SetOrigin(int32_t surface_id, bool fit_view, bool keep_origin, float* centre) {
  if (keep_origin) return;
  CDsFormat* model = ModelOf(this);
  const float zoom = m_zoomPercent / 100.0f;
  float cx = 0.0f;
  float cy = 0.0f;
  if (model != nullptr && zoom != 0.0f) {
    // Half the free space, divided by zoom to get back to page units. Surface 8000, page 4000,
    // zoom 0.5: (8000 - 2000) * 0.5 / 0.5 = 6000, shown as a margin of 3000 on each side.
    cx = (static_cast<float>(model->m_surfaceWidth) - static_cast<float>(m_PageHeader.m_sizePageFrame.cx) * zoom) *
         0.5f / zoom;
    cy = (static_cast<float>(model->m_surfaceHeight) - static_cast<float>(m_PageHeader.m_sizePageFrame.cy) * zoom) *
         0.5f / zoom;
  }
  const bool centred = model != nullptr && (fit_view || model->m_displayOption == 1);
  if (centred) {
    if (centre != nullptr) {
      centre[0] = cx;
      centre[1] = cy;
    }
    const DsPoint origin{-static_cast<int32_t>(cx), -static_cast<int32_t>(cy)};
    setDispOrgPos(surface_id, origin.x, origin.y);
    // A fitted view sets the origin on the surface alone, so the page's stored origin survives it.
    if (!fit_view) (void)SetDispOrg(origin);
    return;
  }
  if (fit_view) return;
  setDispOrgPos(surface_id, m_PageHeader.m_dispOrg.x, m_PageHeader.m_dispOrg.y);
}

DsPoint CDsPage::SetDispOrg(DsPoint origin) {
  const DsPoint old = m_PageHeader.m_dispOrg;
  m_PageHeader.m_dispOrg = origin;
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsPage::SetDispOrg, m_dispOrg = [" << origin.x << "," << origin.y
                      << "] oldOrg = [" << old.x << "," << old.y << "]";
  return old;
}

// Searches from last to first, the reverse of the drawing order, so that of overlapping
// annotations the topmost is found.
CDsAnnotation* CDsPage::HitTestAnnot(const DsPoint& point, int32_t* code) {
  for (int32_t t = m_AnnotDets.TableCount() - 1; t >= 0; --t) {
    CDsDet* table = m_AnnotDets.Table(t);
    if (table == nullptr) continue;
    for (int32_t i = table->Count() - 1; i >= 0; --i) {
      CDsDe* element = table->At(i);
      if (element == nullptr || element->GetDeKind() != DS_DE_KIND_ANNOTATION) continue;
      CDsAnnotation* annot = static_cast<CDsAnnotation*>(element);
      const int32_t hit = annot->HitTest(point);
      if (hit != DS_HIT_NONE) {
        if (code != nullptr) *code = hit;
        return annot;
      }
    }
  }
  if (code != nullptr) *code = DS_HIT_NONE;
  return nullptr;
}

// Uses the rectangle from CompMulSelected and the button from RenderSelectionAdornment. Corners
// are tested first because their reach extends into the rectangle, where the inside test would
// otherwise claim them.
int32_t CDsPage::HitTestMulSelect(const DsPoint& point) {
  DsRect r{};
  const errno_t ret = memcpy_s(&r, sizeof(r), &m_rcCombineAnno, sizeof(m_rcCombineAnno));
  if (ret != EOK) MC_LOG(MC_LOG_WARNING) << "secure function return=" << ret;
  const bool left = Near(point.x, r.left, kHandleReachX);
  const bool right = Near(point.x, r.right, kHandleReachX);
  const bool top = Near(point.y, r.top, kHandleReachY);
  const bool bottom = Near(point.y, r.bottom, kHandleReachY);
  if (left && top) return DS_HIT_TOP_LEFT;
  if (right && top) return DS_HIT_TOP_RIGHT;
  if (right && bottom) return DS_HIT_BOTTOM_RIGHT;
  if (left && bottom) return DS_HIT_BOTTOM_LEFT;
  if (Inside(point, m_rcDeleteBtn)) return DS_HIT_DELETE_BUTTON;
  if (Inside(point, r)) return DS_HIT_MULTI_INSIDE;
  return DS_HIT_NONE;
}

// Rebuilds the count and the joint bounds from scratch. The frame and the hit test read these
// stored results, so it has to run again after the selection or a selected annotation's bounds
// change.
void CDsPage::CompMulSelected() {
  const errno_t ret = memset_s(&m_rcCombineAnno, sizeof(m_rcCombineAnno), 0, sizeof(m_rcCombineAnno));
  if (ret != EOK) MC_LOG(MC_LOG_WARNING) << "secure function return=" << ret;
  m_nMulSelected = 0;
  DsRect all{};
  for (int32_t t = 0; t < m_AnnotDets.TableCount(); ++t) {
    CDsDet* table = m_AnnotDets.Table(t);
    if (table == nullptr) continue;
    for (int32_t i = 0; i < table->Count(); ++i) {
      CDsDe* element = table->At(i);
      if (element == nullptr || element->GetDeKind() != DS_DE_KIND_ANNOTATION) continue;
      CDsAnnotation* annot = static_cast<CDsAnnotation*>(element);
      if (!annot->IsSelected()) continue;
      DsRect bounds{};
      annot->GetSelectBoundRect(&bounds);
      // The first selected annotation replaces the initial zero rectangle, which must not take
      // part in the union.
      all = m_nMulSelected == 0 ? bounds : UnionRect(all, bounds);
      ++m_nMulSelected;
    }
  }
  m_rcCombineAnno = all;
  MC_LOG(MC_LOG_DEBUG) << "[TCDS]" << "CDsPage::CompMulSelected(), m_rcCombineAnno = [" << all.left << ","
                       << all.top << "," << all.right << "," << all.bottom;
}

// Draws the page at its frame size on a temporary surface and writes that as a BMP. Returns 0 only
// if the whole picture was written and the file closed without error.
uint32_t CDsPage::SaveAsPic(const char* path) {
  const DsSize frame = m_PageHeader.m_sizePageFrame;
  const int32_t surface = newSurface(nullptr, frame.cx, frame.cy);
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsPage::SaveAsPic()... m_PageHeader.m_sizePageFrame.cx: " << frame.cx
                      << " m_PageHeader.m_sizePageFrame.cy: " << frame.cy;
  if (surface <= 0) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "CDsPage::SaveAsPic()... newSurface() error.";
    return kSaveAsPicFailed;
  }
  // keep_origin is true, so the stored display origin neither shifts the exported picture nor is
  // changed by the export.
  Render(surface, false, true, true, true);
  int size = 0;
  const uint8_t* bmp = getImageAsBMP(surface, &size);
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsPage::SaveAsPic()... bufferSize: " << size;
  FILE* file = path != nullptr ? std::fopen(path, "wb+") : nullptr;
  if (file == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "CDsPage::SaveAsPic()... fopen errno=" << errno
                         << ", pszSaveName=" << (path != nullptr ? path : "(null)");
    releaseSurface(surface);
    return kSaveAsPicFailed;
  }
  // As one item of size bytes, a short write makes fwrite answer 0 instead of 1. The tests before
  // it keep a null or empty buffer away.
  const bool written = bmp != nullptr && size > 0 && std::fwrite(bmp, static_cast<size_t>(size), 1, file) == 1;
  // A file the system could not finish writing is a failed save too.
  const bool closed = std::fclose(file) == 0;
  // Released after the write, since bmp came from this surface.
  releaseSurface(surface);
  return written && closed ? 0 : kSaveAsPicFailed;
}
