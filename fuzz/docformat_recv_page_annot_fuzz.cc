// A received annotation or laser pointer piece under the model's page and
// the input's annotation key, with the option bits choosing placement by
// the receiver, a reload and whether the page is shown; taken twice (new,
// then updated or replaced) and written back whole and as its header.
#include "fuzz/docformat_model_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kDocformatFuzzMaxInput) return 0;
  ModelFuzz fuzz(data, size);
  if (!fuzz.ready()) return 0;
  CDsFormat* model = fuzz.model();
  const uint32_t flags = (fuzz.options() & kModelFuzzOwnPlace) != 0 ? 1 : 0;
  const bool reload = (fuzz.options() & kModelFuzzReload) != 0;
  for (int round = 0; round < 2; ++round) {
    (void)model->OnRecvPageAnnotData(fuzz.piece(), kModelFuzzDocId, kModelFuzzPageId, fuzz.key(), flags, reload);
  }
  CMufArchive out(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  (void)model->SerializePageAnnot(kModelFuzzDocId, kModelFuzzPageId, fuzz.key(), &out, false, 0);
  (void)model->SerializePageAnnot(kModelFuzzDocId, kModelFuzzPageId, fuzz.key(), &out, true, 0);
  (void)model->SerializePageAnnot(0, 0, fuzz.key(), &out, false, 0);
  model->RefreshSurface();
  return 0;
}
