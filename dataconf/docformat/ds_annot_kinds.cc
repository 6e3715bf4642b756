#include "dataconf/docformat/ds_annot_kinds.h"

#include <new>

#include "dataconf/docformat/ds_annot_customer.h"
#include "dataconf/docformat/ds_annot_drawing.h"
#include "dataconf/docformat/ds_annot_text.h"
#include "dataconf/docformat/ds_page.h"
#include "dataconf/drawsurface/draw_geometry.h"

namespace {

constexpr uint32_t kMultiFrameColour = 0x79AAEAFF;
constexpr int kMultiFrameBlend = 13;

}  // namespace

CDsAnnotation* DsMakeAnnotationKind(uint32_t type_word, CDsDoc* doc, CDsPage* page) {
  switch (type_word & 0xFFFF) {
    case DS_ANNOT_DRAWING: return new (std::nothrow) CDsAnnotDrawing(doc, page);
    case DS_ANNOT_TEXT: return new (std::nothrow) CDsAnnotationText(doc, page);
    case DS_ANNOT_CUSTOMER:
      return new (std::nothrow) CDsAnnotCustomer(doc, page, static_cast<uint16_t>(type_word >> 16));
    case DS_ANNOT_LASERPOINTER: return new (std::nothrow) CDsAnnotLaserPointer(doc, page, 0);
    default: return nullptr;
  }
}

void DsUseAnnotationKinds() { DsSetAnnotationKindMaker(&DsMakeAnnotationKind); }

void DsRenderSelection(CDsAnnotation* annotation, int32_t surface_id, int32_t flags) {
  if (annotation == nullptr || !annotation->IsSelected() || (flags & DS_RENDER_NO_ADORNMENT) != 0) return;
  CDsPage* page = annotation->m_pPage;
  if (page == nullptr || page->IsMulSelected() || page->m_bSelecting) return;
  // Received bounds may lie anywhere: the frame's arithmetic gets them
  // clamped to the range the geometry works in.
  const DsRect r = DsClampRect(annotation->m_rcBounds);
  if ((annotation->m_dwAnnotType & 0xFFFF) == DS_ANNOT_CUSTOMER) {
    DrawCornerHandles(surface_id, r);
  } else {
    const uint32_t handles = (annotation->m_wFlag & DS_ANNOT_FLAG_FIXEDSIZE) == 0 ? 1u : 0u;
    DrawSelectFrame(surface_id, {r.left, r.top}, {r.right, r.bottom}, handles);
  }
  CDsAnnotation::DrawSelectionAdornment(annotation, surface_id);
}

void DsDrawMultiSelectFrame(int32_t surface_id, float x, float y, float width, float height) {
  DsSurfaceDrawCalls().rect(surface_id, 2 * TwipsPerPixelX, 0, kMultiFrameColour, 0, kMultiFrameBlend, 0, x, y,
                            width, height);
}
