// A received list of element tables, read as a page's element tables and as
// its annotation tables; written back, and one slot reached through its
// offset alone.
#include <cstddef>
#include <cstdint>

#include "dataconf/docformat/ds_det.h"
#include "dataconf/docformat/ds_doc.h"
#include "dataconf/docformat/testing/ds_test_kinds.h"
#include "fuzz/docformat_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kDocformatFuzzMaxInput) return 0;
  ds_testing::ScopedTestKinds kinds;
  DocformatFuzzInput input(data, size);
  CMufArchive* ar = input.archive();
  CDsDoc doc(nullptr);
  CDsDets dets(&doc, nullptr, DS_DETS_KIND_PAGE);
  dets.Read(ar);
  CMufArchive out(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  dets.Write(&out);
  ar->m_nPosition = 0;
  CDsAnnotationDets annotations(&doc, nullptr, DS_DETS_KIND_PAGE);
  annotations.Read(ar);
  annotations.Write(&out);
  ar->m_nPosition = size > 6 ? 6 : 0;
  CDsDe* slot = CDsDet::ReadSlot(ar, size > 8 ? data[8] : 0, &doc, nullptr);
  if (slot != nullptr) slot->Release();
  return 0;
}
