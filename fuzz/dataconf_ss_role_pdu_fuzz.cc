// Received screen PDUs into a role: the first byte picks the ring's size
// (the role's 2000 slots, or 16 so discards and laps come quickly); then
// each step's first byte picks the operation: a PDU of any type, length
// and key flag through HandleMspData or InsertPdu, or a consumer step
// that takes PDUs, reads every byte it was handed and releases them.
#include <cstddef>
#include <cstdint>

#include "dataconf/screenshare/testing/ss_fake_role.h"

namespace {

// Reads every byte of what the consumer holds, so the sanitizers see an
// overread or a buffer freed under it.
uint32_t Drain(ss_testing::FakeRole& role, uint32_t limit) {
  uint32_t sum = 0;
  for (uint32_t n = 0; n < limit; ++n) {
    SsPduSlot* pdu = role.GetPdu();
    if (pdu == nullptr) break;
    for (uint32_t i = 0; i < pdu->dwSizePDU; ++i) sum += pdu->pBuffer[i];
    if (role.GetPdu() != pdu) __builtin_trap();  // the same PDU until released
    role.ReleasePdu(pdu);
  }
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  ss_testing::FakeRole role;
  const uint32_t slots = (data[0] & 1) != 0 ? 16 : SS_PDU_RING_SLOTS;
  size_t pos = 1;
  volatile uint32_t sink = 0;
  while (pos + 3 <= size) {
    const uint8_t op = data[pos];
    const uint32_t type = data[pos + 1] % 9;
    const uint32_t length = data[pos + 2] * 13u;
    pos += 3;
    const uint32_t available = static_cast<uint32_t>(size - pos);
    const uint32_t taken = length < available ? length : available;
    switch (op % 4) {
      case 0:
        role.HandleMspData(type, data + pos, taken);
        break;
      case 1:
      case 2: {
        const SsPduInput pdu = {0, op & 0x10u ? 1u : 0u, type, data + pos, taken, 0};
        int discarded = 0;
        role.InsertPdu(pdu, slots, discarded);
        break;
      }
      default:
        sink = sink + Drain(role, op >> 2);
        break;
    }
    pos += taken % 7;  // PDUs overlap the following steps
  }
  sink = sink + Drain(role, SS_PDU_RING_SLOTS);
  return 0;
}
