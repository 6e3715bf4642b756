// A received page header, alone (the page-header message) and as a page
// added to a document; written back.
#include <cstddef>
#include <cstdint>

#include "dataconf/docformat/ds_doc.h"
#include "dataconf/docformat/ds_page.h"
#include "fuzz/docformat_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kDocformatFuzzMaxInput) return 0;
  DocformatFuzzInput input(data, size);
  CDsPageHeader header;
  header.Read(input.archive());
  CMufArchive out(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  header.Write(&out);
  input.archive()->m_nPosition = 0;
  CDsDoc doc(nullptr);
  CDsPage* page = doc.NewBlankPageWithPageHeader(input.archive());
  bool added = false;
  for (int32_t i = 0; i < doc.m_Pages.GetCount(); ++i) added = added || doc.m_Pages.PageAt(i) == page;
  if (!added) delete page;
  doc.m_Pages.WritePages(&out);
  return 0;
}
