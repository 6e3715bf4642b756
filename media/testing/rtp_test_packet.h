// A plain RTP packet for tests: version 2, payload type 96, the given
// sequence number and SSRC, time stamp 0, and `payload` bytes that run
// 0, step, 2 * step, ... so a corrupted or shifted payload shows.
#ifndef MEDIA_TESTING_RTP_TEST_PACKET_H
#define MEDIA_TESTING_RTP_TEST_PACKET_H

#include <cstdint>
#include <vector>

namespace media_testing {

inline std::vector<uint8_t> RtpTestPacket(uint32_t ssrc, uint16_t seq, uint32_t payload,
                                          uint32_t step) {
  std::vector<uint8_t> p(12, 0);
  p[0] = 0x80;
  p[1] = 96;
  p[2] = static_cast<uint8_t>(seq >> 8);
  p[3] = static_cast<uint8_t>(seq);
  p[8] = static_cast<uint8_t>(ssrc >> 24);
  p[9] = static_cast<uint8_t>(ssrc >> 16);
  p[10] = static_cast<uint8_t>(ssrc >> 8);
  p[11] = static_cast<uint8_t>(ssrc);
  for (uint32_t i = 0; i < payload; ++i) p.push_back(static_cast<uint8_t>(i * step));
  return p;
}

}  // namespace media_testing

#endif  // MEDIA_TESTING_RTP_TEST_PACKET_H
