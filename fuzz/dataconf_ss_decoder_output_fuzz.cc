// The screen decoder's picture descriptions from the engine: a viewer frame
// ring of a size taken from the input, a buffer request of any size, then
// a description with any colour format, width, height and data length. A
// slot may be committed only when the described picture fits it; the
// black check reads only inside the slot.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dataconf/screenshare/ss_decoder.h"
#include "dataconf/screenshare/ss_frame_data.h"
#include "dataconf/screenshare/testing/ss_i420_slot.h"

namespace {

uint32_t Word(const uint8_t* data, size_t size, size_t* at) {
  uint32_t value = 0;
  for (int i = 0; i < 4 && *at < size; ++i) value |= static_cast<uint32_t>(data[(*at)++]) << (8 * i);
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t at = 0;
  const uint32_t slotWidth = Word(data, size, &at) % 257;
  const uint32_t slotHeight = Word(data, size, &at) % 257;
  const uint32_t slotBytes = Word(data, size, &at) % 300000;
  static const uint32_t kFormats[] = {SS_DEC_COLOR_I420, SS_DEC_COLOR_BGRA, SS_DEC_COLOR_ARGB, 0, 201};
  const SsFrameSlot tmpl = ss_testing::I420Slot(slotWidth, slotHeight, slotBytes);
  CSsFrameData ring;
  if (ring.InitBuffer(nullptr, nullptr, tmpl, false) != 0) return 0;
  CSsDecoderQel decoder;
  QELPARAM* param = decoder.GetQelParam();
  param->pFrameData = &ring;
  param->pDecoder = &decoder;
  param->decMaxWidth = Word(data, size, &at);
  param->decMaxHeight = Word(data, size, &at);
  const uint64_t user = reinterpret_cast<uintptr_t>(param);
  while (at < size) {
    uint32_t request = Word(data, size, &at);
    uint8_t* buffer = static_cast<uint8_t*>(GetPtrCallbackQel(user, &request));
    if (buffer != nullptr) memset(buffer, static_cast<int>(request & 0xFF), request);
    SsQelPicture picture{};
    picture.eVideoFormat = kFormats[Word(data, size, &at) % 5];
    picture.uiWidth = Word(data, size, &at);
    picture.uiHeight = Word(data, size, &at);
    picture.uiDataLen = Word(data, size, &at);
    picture.pData = buffer;
    CSsDecoderQel::DecoderOutputDataCallbackQel(user, 1, &picture);
    // A committed picture is taken by the consumer, as the RENDER task does.
    SsFrameSlot* shown = ring.GetFrameToHandle();
    if (shown != nullptr) ring.SetFrameHandled(shown);
  }
  return 0;
}
