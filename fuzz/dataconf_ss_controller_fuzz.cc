// Pointer and key input into the remote-control controller. Each step of
// 12 bytes: an action byte (input, grant, release, view scale, origin, key
// event, redundancy), then its values. Every signal the controller fills
// must hold at most six entries, whatever the order of grants, releases
// and scales.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "dataconf/screenshare/ss_controller.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CSsControllerIOS controller;
  controller.InitController();
  constexpr size_t kStep = 12;
  for (size_t pos = 0; pos + kStep <= size; pos += kStep) {
    const uint8_t* step = data + pos;
    uint32_t a = 0;
    uint64_t b = 0;
    std::memcpy(&a, step + 1, sizeof(a));
    std::memcpy(&b, step + 4, sizeof(b));
    switch (step[0] % 7) {
      case 0: {
        CSsSessionSignal* signal = nullptr;
        SsKeyReleaseList keys = {};
        controller.HandleRcUserInputMsg(a % 5, b >> 32, b, 0, 0, &signal, &keys);
        if (signal != nullptr && static_cast<CSsCoreMouseEventPDUSignal*>(signal)->GetCount() > 6) std::abort();
        break;
      }
      case 1:
        controller.Grant(b);
        break;
      case 2:
        controller.Release();
        break;
      case 3: {
        double scale = 0;
        std::memcpy(&scale, &b, sizeof(scale));
        controller.SetViewScale(scale);
        break;
      }
      case 4:
        controller.SetOrigin(static_cast<int16_t>(a), static_cast<int16_t>(a >> 16));
        break;
      case 5:
        controller.CreateKeyEventPDU(controller.GetKeySignal(), a, static_cast<uint8_t>(b));
        if (controller.GetKeySignal()->GetCount() > 6) std::abort();
        break;
      default:
        controller.SetRedundancy(a, static_cast<uint32_t>(b));
        break;
    }
  }
  return 0;
}
