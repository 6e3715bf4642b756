// A received document: header, page headers, each page's element tables and
// annotation tables at the offsets its header states; whatever was read is
// written back.
#include <cstddef>
#include <cstdint>

#include "dataconf/docformat/ds_doc.h"
#include "dataconf/docformat/testing/ds_sample_doc.h"
#include "fuzz/docformat_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kDocformatFuzzMaxInput) return 0;
  ds_testing::ScopedTestKinds kinds;
  DocformatFuzzInput input(data, size);
  CDsDoc doc(nullptr);
  ds_testing::LoadDocument(&doc, input.archive());
  CMufArchive out(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  ds_testing::SaveDocument(&doc, &out);
  return 0;
}
