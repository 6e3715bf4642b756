// A sample shared document for the end-to-end test, the benchmarks and the
// fuzz seeds: three pages with page bodies, a bitmap cache entry, a general
// element and drawing annotations of every shape type spread over several
// tables; and the whole-document save and load used with it (header, page
// headers, bodies appended, page headers written again with their offsets).
#ifndef DATACONF_DOCFORMAT_TESTING_DS_SAMPLE_DOC_H
#define DATACONF_DOCFORMAT_TESTING_DS_SAMPLE_DOC_H

#include <cstdint>
#include <vector>

#include "dataconf/docformat/ds_doc.h"
#include "dataconf/docformat/testing/ds_test_kinds.h"

namespace ds_testing {

inline const uint16_t kSampleShapeTypes[] = {DS_SHAPE_LINE,    DS_SHAPE_ARROW,   DS_SHAPE_DOUBLE_ARROW,
                                             DS_SHAPE_FREEHAND, DS_SHAPE_RECT,    DS_SHAPE_ROUND_RECT,
                                             DS_SHAPE_ELLIPSE,  DS_SHAPE_ELLIPSE2, DS_SHAPE_HIGHLIGHT,
                                             DS_SHAPE_PEN_PRINT};

// A drawing annotation with `points` points of the given shape type.
inline TestDrawingAnnotation* SampleStroke(CDsDoc* doc, CDsPage* page, uint16_t type, int32_t points,
                                           uint32_t seed) {
  auto* a = new TestDrawingAnnotation(doc, page, (static_cast<uint32_t>(type % 16) << 16) | DS_ANNOT_DRAWING);
  const int32_t left = static_cast<int32_t>(seed % 9000);
  const int32_t top = static_cast<int32_t>((seed * 7) % 9000);
  a->m_rcBounds = {left, top, left + 900, top + 600};
  a->shape.shapeType = type;
  a->shape.flag = a->m_wFlag;
  a->shape.shapeBounds = a->m_rcBounds;
  a->shape.m_pen.SetDrawingPreset();
  a->shape.m_brush.m_Style = static_cast<uint8_t>(seed % 2);
  std::vector<DsNormPoint> p(static_cast<size_t>(points));
  for (int32_t i = 0; i < points; ++i) {
    p[static_cast<size_t>(i)] = {static_cast<double>(i) / points, static_cast<double>((i * 37 + seed) % 100) / 100};
  }
  a->shape.SetPoints(p.data(), static_cast<uint16_t>(points));
  return a;
}

// Payload bytes of a picture: smooth rows, so they compress.
inline std::vector<uint8_t> SamplePicture(size_t bytes, uint32_t seed) {
  std::vector<uint8_t> v(bytes);
  for (size_t i = 0; i < bytes; ++i) v[i] = static_cast<uint8_t>((i / 3 + seed * (i / 4096)) & 0xFF);
  return v;
}

inline void SaveDocument(CDsDoc* doc, CMufArchive* ar) {
  doc->WriteHeader(ar);
  const uint32_t pages_at = ar->GetPosition();
  doc->m_Pages.WritePages(ar);
  doc->m_Pages.WriteBodies(ar);
  const uint32_t end = ar->GetPosition();
  ar->Seek(static_cast<int32_t>(pages_at), MUF_SEEK_BEGIN);
  doc->m_Pages.WritePages(ar);
  ar->Seek(static_cast<int32_t>(end), MUF_SEEK_BEGIN);
}

inline void LoadDocument(CDsDoc* doc, CMufArchive* ar) {
  doc->m_DocHeader.Read(ar);
  doc->m_Pages.ReadPages(ar);
  for (int32_t i = 0; i < doc->m_Pages.GetCount(); ++i) {
    CDsPage* page = doc->m_Pages.PageAt(i);
    if (page->m_PageHeader.m_dwDeTableOffset == DS_NO_TABLE_OFFSET) continue;
    ar->Seek(static_cast<int32_t>(page->m_PageHeader.m_dwDeTableOffset), MUF_SEEK_BEGIN);
    page->m_Dets.Read(ar);
  }
  doc->m_Pages.ReadBodies(ar);
}

// Fills `doc` with three pages; `strokes` annotations of `points` points
// each are spread over the pages, `batch` at a time with the page's body
// written between batches so that the annotation tables fill up.
inline void BuildSampleDocument(CDsDoc* doc, int32_t strokes, int32_t points, int32_t batch,
                                size_t picture_bytes) {
  doc->m_DocHeader.m_dwDocID = 0x00C0FFEE;
  const uint8_t order[4] = {1, 2, 3, 4};
  doc->SetDocProperty(2, order, 4);
  for (uint32_t id = 1; id <= 3; ++id) {
    CDsPage* page = new CDsPage(doc);
    page->m_PageHeader.m_dwPageID = id;
    page->m_PageHeader.m_sizePageFramePixel = {1920, 1080};
    doc->AddPage(page);
    CDsPageBodyDe* body = new CDsPageBodyDe(doc, page);
    const std::vector<uint8_t> picture = SamplePicture(picture_bytes, id);
    body->Create(picture.data(), static_cast<uint32_t>(picture.size()), DS_PIC_ENCODED_1, 1920, 1080, nullptr);
    page->AddDe(body);
  }
  CDsPage* first = doc->m_Pages.PageAt(0);
  CDsBitmapCacheDe* cache = new CDsBitmapCacheDe(doc, first);
  cache->m_DeHeader.m_nKey1 = 11;
  const std::vector<uint8_t> cached = SamplePicture(3000, 9);
  cache->m_payload.Write(cached.data(), static_cast<uint32_t>(cached.size()));
  first->AddDe(cache);
  CDsGeneralDe* general = new CDsGeneralDe(doc, first);
  general->m_DeHeader.m_byDeKind = 9;
  general->m_raw.Write("opaque", 6);
  general->m_DeHeader.m_dwBodySize = 20 + 6;
  first->AddDe(general);
  CMufArchive scratch(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  const size_t types = sizeof(kSampleShapeTypes) / sizeof(kSampleShapeTypes[0]);
  for (int32_t i = 0; i < strokes; ++i) {
    CDsPage* page = doc->m_Pages.PageAt(i % 3);
    page->AddAnnot(SampleStroke(doc, page, kSampleShapeTypes[static_cast<size_t>(i) % types], points,
                                static_cast<uint32_t>(i)),
                   false);
    if (batch > 0 && (i + 1) % batch == 0) {
      for (int32_t k = 0; k < 3; ++k) {
        scratch.Reset();
        doc->m_Pages.PageAt(k)->m_AnnotDets.Write(&scratch);
      }
    }
  }
}

}  // namespace ds_testing

#endif  // DATACONF_DOCFORMAT_TESTING_DS_SAMPLE_DOC_H
