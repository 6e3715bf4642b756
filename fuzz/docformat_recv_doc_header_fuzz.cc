// A received document header piece under the input's document key, taken
// twice (new, then updated) and written back.
#include "fuzz/docformat_model_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kDocformatFuzzMaxInput) return 0;
  ModelFuzz fuzz(data, size);
  if (!fuzz.ready()) return 0;
  CDsFormat* model = fuzz.model();
  for (int round = 0; round < 2; ++round) (void)model->OnRecvDocHeaderData(fuzz.piece(), fuzz.key());
  CMufArchive out(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  (void)model->SerializeDocHeader(fuzz.key(), &out);
  (void)model->GetDocIndex(fuzz.key());
  return 0;
}
