// Received packet headers read for routing: the whole input is one packet
// handed to the RTP SSRC reader, the RTCP type and sender readers and the
// muted-SSRC list reader, at its own length and at every shorter length near
// the thresholds. Each answer is checked against the bytes it came from.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "media/common/media_rtp.h"

namespace {

uint32_t Word(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

void Check(const uint8_t* data, int32_t length) {
  uint32_t ssrc = Media_GetRtpSsrc(data, length);
  if (length >= 12 ? ssrc != Word(data + 8) : ssrc != 0) __builtin_trap();
  int32_t type = GetRtcpPacketPtType(data, length);
  uint32_t sender = GetRtcpPacketSsrc(data, length);
  if (length >= 8) {
    if (type != data[1] || sender != Word(data + 4)) __builtin_trap();
  } else if (type != 0 || sender != 0) {
    __builtin_trap();
  }
  std::vector<uint32_t> list;
  int32_t ok = GetMutedChannelSsrc(data, length, &list);
  if (length < 12) {
    if (ok != 0 || !list.empty()) __builtin_trap();
    return;
  }
  if (ok != 1 || list.size() != static_cast<size_t>(length - 12) / 4) __builtin_trap();
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i] != Word(data + 12 + 4 * i)) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  // An exact-size copy so any read past the length is caught.
  std::vector<uint8_t> packet(data, data + size);
  int32_t length = static_cast<int32_t>(size);
  Check(packet.empty() ? nullptr : packet.data(), length);
  for (int32_t shorter = length - 1; shorter >= 0 && shorter >= length - 5; --shorter) {
    Check(packet.data(), shorter);
  }
  return 0;
}
