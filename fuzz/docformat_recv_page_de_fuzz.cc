// A received page element piece under the model's page and the input's
// element key, taken twice (new, then refused as known) and written back.
#include "fuzz/docformat_model_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kDocformatFuzzMaxInput) return 0;
  ModelFuzz fuzz(data, size);
  if (!fuzz.ready()) return 0;
  CDsFormat* model = fuzz.model();
  for (int round = 0; round < 2; ++round) {
    (void)model->OnRecvPageDeData(fuzz.piece(), kModelFuzzDocId, kModelFuzzPageId, fuzz.key());
  }
  CMufArchive out(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  (void)model->SerializePageDe(kModelFuzzDocId, kModelFuzzPageId, fuzz.key(), &out, 0);
  return 0;
}
