// Test helper: a network-layer packet record over bytes the test owns.
#ifndef TRANSPORT_LUMORA_TESTS_LMR_TEST_PACKET_H
#define TRANSPORT_LUMORA_TESTS_LMR_TEST_PACKET_H

#include <cstdint>
#include <vector>

#include "transport/lumora/lmr_interfaces.h"

namespace lmr_test {

// `bytes` must outlive the record; `type` is LMR_PACKET_RTP or _RTCP.
inline Lumora::LmrPacket Packet(std::vector<uint8_t>& bytes, uint32_t type) {
  Lumora::LmrPacket p;
  p.data = bytes.data();
  p.length = static_cast<uint32_t>(bytes.size());
  p.packetType = type;
  return p;
}

}  // namespace lmr_test

#endif  // TRANSPORT_LUMORA_TESTS_LMR_TEST_PACKET_H
