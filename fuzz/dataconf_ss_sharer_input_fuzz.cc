// Remote-control PDUs from a controlling peer into the sharer. The first
// byte sets the scene: bit 0 attaches an input simulator, bits 1 and 2 the
// cursor and key players (they hand every record straight back, as the
// real players do when a record is due), bit 3 a capture whose monitor and
// capture sizes come from the next bytes (the mouse scaling), bits 4-5 how
// often the same PDU arrives again (a redundant send repeats it), bits 6-7
// which decoder gets it: key, mouse, key-frame request, or all three. The
// rest is the PDU. The decoding must stay within the bytes given, and no
// PDU may make the sharer inject more than six events.
#include <cstddef>
#include <cstdint>

#include "dataconf/screenshare/testing/ss_sharer_fakes.h"

namespace {

uint16_t Side(const uint8_t* data, size_t size, size_t at) {
  const uint16_t v = at + 1 < size ? static_cast<uint16_t>(data[at] | (data[at + 1] << 8)) : 0;
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  ss_testing::TestSharer sharer;
  ss_testing::RecordingSimulator simulator;
  ss_testing::EchoPlayer cursor(&sharer);
  ss_testing::EchoPlayer keys(&sharer);
  if ((mode & 1) != 0) {
    sharer.AttachRemoteControl(&simulator, (mode & 2) != 0 ? &cursor : nullptr, (mode & 4) != 0 ? &keys : nullptr);
  }
  if ((mode & 8) != 0) {
    ss_testing::FakeCapture* capture =
        new ss_testing::FakeCapture(Side(data, size, 1) & 0x1FFF, Side(data, size, 3) & 0x1FFF);
    capture->monitorWidth = Side(data, size, 5);
    capture->monitorHeight = Side(data, size, 7);
    SsFrameSlot tmpl{};
    capture->Init(0, 0, &tmpl, 0, 0, 0);
    sharer.Install(capture, nullptr);
    sharer.SetDisplayOrigin(static_cast<int32_t>(Side(data, size, 9)) << 16, -1);
  }
  const uint8_t* pdu = data + 1;
  const uint32_t length = static_cast<uint32_t>(size - 1);
  const uint32_t repeats = 1 + ((mode >> 4) & 3);
  const uint32_t which = (mode >> 6) & 3;
  for (uint32_t r = 0; r < repeats; ++r) {
    const size_t before = simulator.mouse.size() + simulator.keys.size();
    if (which == 0 || which == 3) sharer.OnReceiveKeyInputPDU(pdu, length);
    if (which == 1 || which == 3) sharer.OnReceiveMouseInputPDU(pdu, length);
    if (which == 2 || which == 3) sharer.OnReceiveKeyFramePDU(pdu, length, data[size - 1]);
    const size_t injected = simulator.mouse.size() + simulator.keys.size() - before;
    if (injected > 2 * SS_INPUT_EVENTS_APPLIED) __builtin_trap();
  }
  if (sharer.GetKeyRecvCount() + sharer.GetMouseRecvCount() > 2 * repeats) __builtin_trap();
  sharer.AttachRemoteControl(nullptr, nullptr, nullptr);
  return 0;
}
