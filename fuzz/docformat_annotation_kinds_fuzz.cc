// A received annotation record through the factory with the real kinds
// (drawing, text, custom picture, laser pointer), read and then drawn on a
// small surface, so rendering meets fuzzed geometry and pictures; then the
// editing operations and a write back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "dataconf/docformat/ds_annot_customer.h"
#include "dataconf/docformat/ds_annot_drawing.h"
#include "dataconf/docformat/ds_annot_kinds.h"
#include "dataconf/docformat/ds_annotation.h"
#include "dataconf/docformat/ds_doc.h"
#include "dataconf/docformat/ds_page.h"
#include "dataconf/drawsurface/draw_surface.h"
#include "platform/draw/bitmap_context.h"
#include "fuzz/docformat_fuzz_input.h"

namespace {

// One small surface for the whole run (twips: a few dozen pixels).
int Surface() {
  static const int id = [] {
    RenderInit();
    // Text drawing fills the font library's process caches: released at
    // exit so the leak check sees only this program's blocks.
    std::atexit([] { platform::draw::ReleaseDrawCaches(); });
    return newSurface(nullptr, 900, 600);
  }();
  return id;
}

void Exercise(CDsAnnotation* annotation, int surface) {
  annotation->Render(surface, 0);
  annotation->Select();
  annotation->Render(surface, 0);
  (void)annotation->HitTest({300, 300});
  (void)annotation->HitTestByRect({-50, -50, 400, 300});
  (void)annotation->HitTestByLine({-100, 150}, {1000, 160});
  annotation->DrawMoveFeedback(surface, {30, -20});
  annotation->DrawResizeFeedback(surface, DS_HIT_BOTTOM_RIGHT);
  annotation->Resize(DS_HIT_TOP_LEFT, -0.5, 2.0);
  annotation->Offset({0, 0}, {45, 45});
  annotation->MoveTo({90, 60});
  const uint16_t type = static_cast<uint16_t>(annotation->GetAnnotType() & 0xFFFF);
  if (type == DS_ANNOT_LASERPOINTER) {
    auto* laser = static_cast<CDsAnnotLaserPointer*>(annotation);
    laser->LaserMoveTo({200, 100});
    laser->Render(surface, 0);
    laser->LaserMoveTo({-40, 500});
    laser->Render(surface, 0);
  } else if (type == DS_ANNOT_CUSTOMER) {
    annotation->Rotate();
  }
  annotation->Render(surface, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kDocformatFuzzMaxInput) return 0;
  const int surface = Surface();
  DsUseAnnotationKinds();
  DocformatFuzzInput input(data, size);
  CMufArchive* ar = input.archive();
  CDsDoc doc(nullptr);
  CDsPage page(&doc);
  page.m_zoomPercent = (size & 1) != 0 ? 50.0f : 100.0f;
  CDsAnnotation* annotation = ReadAnnotation(ar, &doc, &page);
  if (annotation == nullptr) return 0;
  annotation->Read(ar);
  Exercise(annotation, surface);
  CMufArchive out(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  annotation->Write(&out, 0);
  CDsDe* copy = annotation->Clone();
  if (copy != nullptr) copy->Release();
  annotation->Release();
  return 0;
}
