// Stand-in annotation kinds for the format tests: a drawing annotation that
// carries a shape record as its body the way drawing annotations do (common
// record, shape, body size patched into the element header), and a maker
// the factory can be given while a test runs.
#ifndef DATACONF_DOCFORMAT_TESTING_DS_TEST_KINDS_H
#define DATACONF_DOCFORMAT_TESTING_DS_TEST_KINDS_H

#include <cstdint>
#include <new>

#include "dataconf/docformat/ds_annotation.h"
#include "dataconf/docformat/ds_archive_util.h"
#include "dataconf/docformat/ds_drawing_shape.h"

namespace ds_testing {

class TestDrawingAnnotation : public CDsAnnotation {
 public:
  TestDrawingAnnotation(CDsDoc* doc, CDsPage* page, uint32_t type_word)
      : CDsAnnotation(doc, page), shape(doc, page) {
    m_dwAnnotType = type_word;
    m_wFlag = 0x30;
  }
  void Read(CMufArchive* ar) override {
    ReadCommon(ar);
    const uint32_t body_at = ar->GetPosition();
    shape.annotationBounds = m_rcBounds;
    shape.Read(ar);
    DsSkipToRecordEnd(ar, body_at, m_DeHeader.m_dwBodySize);
  }
  void Write(CMufArchive* ar, int32_t) override {
    const uint32_t start = ar->GetPosition();
    WriteCommon(ar);
    const uint32_t body_at = ar->GetPosition();
    shape.Write(ar);
    const uint32_t end = ar->GetPosition();
    m_DeHeader.m_dwBodySize = end - body_at;
    ar->Seek(static_cast<int32_t>(start), MUF_SEEK_BEGIN);
    WriteCommon(ar);
    ar->Seek(static_cast<int32_t>(end), MUF_SEEK_BEGIN);
    m_sendLength = end;
  }
  void Render(int32_t surface_id, int32_t) override { shape.Render(surface_id, IsSelected()); }
  CDsDrawingShape shape;
};

// Every type becomes a TestDrawingAnnotation (the body is read only for
// records that carry one).
inline CDsAnnotation* MakeTestKind(uint32_t type_word, CDsDoc* doc, CDsPage* page) {
  return new (std::nothrow) TestDrawingAnnotation(doc, page, type_word);
}

// Installs the stand-in maker for the life of the object.
class ScopedTestKinds {
 public:
  ScopedTestKinds() { DsSetAnnotationKindMaker(&MakeTestKind); }
  ~ScopedTestKinds() { DsSetAnnotationKindMaker(nullptr); }
  ScopedTestKinds(const ScopedTestKinds&) = delete;
  ScopedTestKinds& operator=(const ScopedTestKinds&) = delete;
};

}  // namespace ds_testing

#endif  // DATACONF_DOCFORMAT_TESTING_DS_TEST_KINDS_H
