/*
 * Redraws a page from a kept copy of its pixels and falls back to a full draw when that copy no
 * longer fits. Draw first tries DrawAppended, which checks elements and key, puts the pixels back
 * and renders the annotations added since. If that answers false, the page is drawn in full and
 * Keep records pixels, key and element lists for the next time. The key carries two change
 * counters, one per picture and one for the process, and a bump of either makes the next
 * comparison fail.
 */
#include "dataconf/docformat/ds_page_picture.h"

#include <cstring>
#include <new>

#include "dataconf/docformat/ds_doc.h"
#include "dataconf/docformat/ds_page.h"

namespace {

std::atomic<uint64_t> g_processGeneration{1};

// Calls `visit` for every element of the tables in drawing order.
template <typename Visit>
void ForEachDrawn(CDsDets& dets, Visit visit) {
  for (int32_t t = 0; t < dets.TableCount(); ++t) {
    CDsDet* table = dets.Table(t);
    if (table == nullptr) continue;
    for (int32_t i = 0; i < table->Count(); ++i) {
      CDsDe* element = table->At(i);
      if (element != nullptr) visit(element);
    }
  }
}

}  // namespace

void DsPagePicture::InvalidateAll() { g_processGeneration.fetch_add(1, std::memory_order_relaxed); }

void DsPagePicture::Draw(CDsPage* page, int32_t surface_id) {
  int bmp_size = 0;
  uint8_t* bmp = lockSurfaceBuffer(surface_id, &bmp_size, nullptr);
  if (bmp == nullptr) {
    // No pixels to keep; the page still places its origin as it would.
    m_valid = false;
    page->RenderPicture(surface_id, false, false, true, true);
    page->RenderSelectionAdornment(surface_id);
    return;
  }
  // A change announced while the page is drawn must still count as one.
  const uint64_t generation = m_generation.load(std::memory_order_relaxed);
  if (DrawAppended(page, surface_id, bmp, bmp_size)) {
    ++m_appendDraws;
  } else {
    page->RenderPicture(surface_id, false, false, true, true);
    Keep(page, surface_id, bmp, bmp_size, generation);
    ++m_fullDraws;
  }
  // Drawn after Keep has copied the buffer; otherwise the selection frame would be part of the
  // copy and come back once the selection is gone.
  page->RenderSelectionAdornment(surface_id);
  (void)unlockSurfaceBuffer(surface_id);
}

DsPagePicture::Key DsPagePicture::KeyOf(CDsPage* page, int32_t surface_id, int32_t bmp_size) const {
  Key key;
  key.page = page;
  key.surface = surface_id;
  // A failed view query sets the size to 0, which both Serves and Keep refuse.
  key.bmp_size = GetSurfaceView(surface_id, &key.view) ? bmp_size : 0;
  key.colour = page->BackgroundColour();
  key.frame_cx = page->m_PageHeader.m_sizePageFrame.cx;
  key.frame_cy = page->m_PageHeader.m_sizePageFrame.cy;
  key.multi_selected = page->IsMulSelected();
  key.generation = m_generation.load(std::memory_order_relaxed);
  key.process_generation = g_processGeneration.load(std::memory_order_relaxed);
  return key;
}

bool DsPagePicture::Serves(const Key& key) const {
  return m_valid && key.bmp_size > kBmpHeaderBytes && key.page == m_key.page && key.surface == m_key.surface &&
         key.bmp_size == m_key.bmp_size && key.view == m_key.view && key.colour == m_key.colour &&
         key.frame_cx == m_key.frame_cx && key.frame_cy == m_key.frame_cy &&
         key.multi_selected == m_key.multi_selected && key.generation == m_key.generation &&
         key.process_generation == m_key.process_generation;
}

// Walks the elements in the order in which Keep recorded them. The final count catches removals:
// with 3 kept and 2 found, 2 == 3 fails.
bool DsPagePicture::SameElements(CDsPage* page) const {
  size_t at = 0;
  bool same = true;
  const auto check = [&](CDsDe* element) {
    // The stored pointer is compared, not followed, as its element may be gone. The id is compared
    // too, since a new element can get the address of a deleted one.
    same = same && at < m_des.size() && m_des[at].element == element && m_des[at].id == element->GetDeID();
    ++at;
  };
  ForEachDrawn(page->m_Dets, check);
  if (page->m_pDoc != nullptr) ForEachDrawn(page->m_pDoc->m_Dets, check);
  return same && at == m_des.size();
}

bool DsPagePicture::AnnotsStartWithKept(CDsPage* page) const {
  size_t at = 0;
  bool same = true;
  ForEachDrawn(page->m_AnnotDets, [&](CDsDe* element) {
    if (at < m_annots.size()) {
      same = same && m_annots[at].element == element && m_annots[at].id == element->GetDeID();
    }
    ++at;
  });
  // Kept A, B against A, B, C gives 3 >= 2; against A alone, 1 >= 2 fails and the page is drawn in
  // full.
  return same && at >= m_annots.size();
}

bool DsPagePicture::DrawAppended(CDsPage* page, int32_t surface_id, uint8_t* bmp, int32_t bmp_size) {
  if (!m_valid || page != m_key.page || !SameElements(page) || !AnnotsStartWithKept(page)) return false;
  // The origin as the full draw places it; the key then sees a moved view.
  page->SetOrigin(surface_id, false, false, nullptr);
  if (!Serves(KeyOf(page, surface_id, bmp_size))) return false;
  uint8_t* pixels = bmp + kBmpHeaderBytes;
  // Serves has matched bmp_size, so exactly m_pixelBytes follow the header. This also wipes the
  // selection frame of the previous draw.
  std::memcpy(pixels, m_pixels.get(), m_pixelBytes);
  size_t at = 0;
  const size_t kept = m_annots.size();
  ForEachDrawn(page->m_AnnotDets, [&](CDsDe* element) {
    // With 2 kept and 3 on the page, indexes 0 and 1 return here and index 2 is rendered.
    if (at++ < kept) return;
    element->Render(surface_id, 0);
    m_annots.push_back(Drawn{element, element->GetDeID()});
  });
  // Brings the copy in step with the longer m_annots.
  if (m_annots.size() != kept) std::memcpy(m_pixels.get(), pixels, m_pixelBytes);
  return true;
}

void DsPagePicture::Keep(CDsPage* page, int32_t surface_id, const uint8_t* bmp, int32_t bmp_size,
                         uint64_t generation) {
  // Stays false until pixels and lists are in place, so an early return leaves nothing half-filled
  // to serve.
  m_valid = false;
  m_key = KeyOf(page, surface_id, bmp_size);
  m_key.generation = generation;
  if (m_key.bmp_size <= kBmpHeaderBytes) return;
  const size_t bytes = static_cast<size_t>(m_key.bmp_size - kBmpHeaderBytes);
  if (bytes != m_pixelBytes) {
    m_pixels.reset();
    m_pixelBytes = 0;
    m_pixels.reset(new (std::nothrow) uint8_t[bytes]);
    if (m_pixels == nullptr) return;
    m_pixelBytes = bytes;
  }
  std::memcpy(m_pixels.get(), bmp + kBmpHeaderBytes, bytes);
  m_des.clear();
  m_annots.clear();
  const auto record = [](std::vector<Drawn>* list) {
    return [list](CDsDe* element) { list->push_back(Drawn{element, element->GetDeID()}); };
  };
  ForEachDrawn(page->m_Dets, record(&m_des));
  if (page->m_pDoc != nullptr) ForEachDrawn(page->m_pDoc->m_Dets, record(&m_des));
  ForEachDrawn(page->m_AnnotDets, record(&m_annots));
  m_valid = true;
}
