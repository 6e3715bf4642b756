// A received annotation record through the factory (with stand-in kinds
// that carry a shape body), then the operations the model runs on it.
#include <cstddef>
#include <cstdint>

#include "dataconf/docformat/ds_annotation.h"
#include "dataconf/docformat/testing/ds_test_kinds.h"
#include "fuzz/docformat_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kDocformatFuzzMaxInput) return 0;
  ds_testing::ScopedTestKinds kinds;
  DocformatFuzzInput input(data, size);
  CMufArchive* ar = input.archive();
  (void)ReadAnnotationSendedFlag(ar);
  CDsAnnotation* annotation = ReadAnnotation(ar, nullptr, nullptr);
  if (annotation == nullptr) {
    CDsAnnotation plain(nullptr, nullptr);
    plain.Read(ar);
    return 0;
  }
  annotation->Read(ar);
  annotation->Select();
  CDsAnnotation::DrawSelectionAdornment(annotation, 1);
  (void)annotation->HitTest({1000, 1000});
  annotation->Resize(DS_HIT_BOTTOM_RIGHT, 0.5, -2.0);
  annotation->MoveTo({-5, 7});
  CMufArchive out(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  annotation->Write(&out, 0);
  annotation->WriteForSend(&out);
  CDsDe* copy = annotation->Clone();
  if (copy != nullptr) copy->Release();
  annotation->Release();
  return 0;
}
