// A received page header piece under the model's document and the input's
// page key, taken twice (new, then updated) and written back.
#include "fuzz/docformat_model_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kDocformatFuzzMaxInput) return 0;
  ModelFuzz fuzz(data, size);
  if (!fuzz.ready()) return 0;
  CDsFormat* model = fuzz.model();
  for (int round = 0; round < 2; ++round) {
    (void)model->OnRecvPageHeaderData(fuzz.piece(), kModelFuzzDocId, fuzz.key());
  }
  CMufArchive out(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  (void)model->SerializePageHeader(kModelFuzzDocId, fuzz.key(), &out);
  (void)model->GetPageNo(kModelFuzzDocId, fuzz.key());
  (void)model->GetPageIdByNo(kModelFuzzDocId, 1);
  return 0;
}
