// A received shape record with its pen and brush (pen-print paths included),
// a lone pen and a lone brush; each written back.
#include <cstddef>
#include <cstdint>

#include "dataconf/docformat/ds_drawing_shape.h"
#include "fuzz/docformat_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kDocformatFuzzMaxInput) return 0;
  DocformatFuzzInput input(data, size);
  CMufArchive* ar = input.archive();
  CMufArchive out(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  CDsDrawingShape shape(nullptr, nullptr);
  shape.annotationBounds = {0, 0, 1000, 1000};
  shape.Read(ar);
  (void)shape.S_HitTestByPoint({500, 500});
  shape.Write(&out);
  ar->m_nPosition = 0;
  CDsDrawingPen pen;
  pen.Read(ar);
  pen.Write(&out);
  ar->m_nPosition = 0;
  CDsDrawingBrush brush;
  brush.Read(ar);
  brush.Write(&out);
  return 0;
}
