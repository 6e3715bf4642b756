// Arbitrary PDUs of every handled type straight into an attached user's
// receive gate, then its callback handling on the heartbeat: segment
// chains (first, middle and last segments in any order, repeated keys),
// bodies of every registry class, parameter leads, edit annotations.
// Input: records of a type selector byte, a 16-bit length and the PDU.
#include <cstddef>
#include <cstdint>
#include <new>

#include "dataconf/mcs/mc_pdu_header.h"
#include "fuzz/dataconf_core_fuzz_host.h"

namespace {

const uint8_t kHandled[] = {1, 11, 15, 100, 162, 163, 167, 169, 170, 174, 200, 203, 223, 137};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 17)) return 0;
  dataconf_core_fuzz::Host& h = dataconf_core_fuzz::SetUp();
  size_t at = 0;
  while (at + 3 <= size) {
    const uint8_t selector = data[at];
    size_t length = static_cast<size_t>(data[at + 1] << 8 | data[at + 2]);
    at += 3;
    if (length > size - at) length = size - at;
    MC_Packet* packet = new (std::nothrow) MC_Packet();
    if (packet == nullptr) return 0;
    if (packet->assign(data + at, static_cast<uint32_t>(length)) && length >= MC_PDU_BASE_HEADER) {
      packet->m_data[2] = kHandled[selector % sizeof(kHandled)];
      packet->m_data[3] = 65;
      if (selector & 0x80) packet->m_data[0] = static_cast<uint8_t>((packet->m_data[0] & ~MC_SEG_MASK) | MC_SEG_WHOLE);
      h.user->send_data(packet);
    }
    packet->release_reference();
    at += length;
  }
  imcc_nc_heartbeat();
  return 0;
}
