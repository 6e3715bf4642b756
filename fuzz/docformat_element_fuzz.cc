// Received data elements one after the other, as a document or page takes
// them (page bodies, bitmap caches, annotations through the factory,
// general elements); each is copied and written back.
#include <cstddef>
#include <cstdint>

#include "dataconf/docformat/ds_de.h"
#include "dataconf/docformat/ds_doc.h"
#include "dataconf/docformat/testing/ds_test_kinds.h"
#include "fuzz/docformat_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kDocformatFuzzMaxInput) return 0;
  ds_testing::ScopedTestKinds kinds;
  DocformatFuzzInput input(data, size);
  CMufArchive* ar = input.archive();
  CDsDoc doc(nullptr);
  CDsPage* page = new CDsPage(&doc);
  page->m_PageHeader.m_dwPageID = 1;
  if (!doc.AddPage(page)) delete page;
  CMufArchive out(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  for (int i = 0; i < 64 && ar->m_nPosition < ar->m_nLength; ++i) {
    const uint32_t before = ar->m_nPosition;
    CDsDe* element = ReadDe(ar, &doc, doc.GetPageById(1));
    if (element != nullptr) {
      element->Write(&out, 0);
      element->WriteWithID(&out, 0);
      CDsDe* copy = element->Clone();
      if (copy != nullptr) copy->Release();
      doc.GetPageById(1)->AddDe(element);
    }
    if (ar->m_nPosition == before) break;
  }
  doc.CreateDe(ar);
  return 0;
}
