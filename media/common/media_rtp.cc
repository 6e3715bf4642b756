/*
 * Pulls single fields out of raw RTP and RTCP packets without keeping any state. The readers test
 * the pointer and the length themselves and then go through one shared helper that has no checks
 * of its own, so a new reader must bring its own length test.
 */
#include "media/common/media_rtp.h"

#include <cstring>

#include "media/common/media_log.h"
#include "media/common/media_utils.h"

namespace {

constexpr int32_t kRtpFixedHeaderLen = 12;
constexpr int32_t kMutedHeaderLen = 12;

// The 32-bit network-order word at `packet + offset`; the caller has checked
// that four bytes are there.
uint32_t ReadNetWord(const uint8_t* packet, int32_t offset) {
  uint32_t word = 0;
  // memcpy, because the offset need not be aligned for a 32-bit load.
  memcpy(&word, packet + offset, sizeof(word));
  return Media_Ntohl(word);
}

}  // namespace

uint32_t Media_GetRtpSsrc(const uint8_t* packet, int32_t length) {
  if (packet == nullptr || length < kRtpFixedHeaderLen) {
    return 0;
  }
  return ReadNetWord(packet, 8);
}

int32_t GetRtcpPacketPtType(const uint8_t* packet, int32_t length) {
  if (packet == nullptr) {
    return 0;
  }
  if (length < RTCP_DEFAULT_HEAD_LEN) {
    MEDIA_LOG(kLogError, "RTCP packet %d < RTCP_DEFAULT_HEAD_LEN", length);
    return 0;
  }
  return packet[1];
}

uint32_t GetRtcpPacketSsrc(const uint8_t* packet, int32_t length) {
  if (packet == nullptr) {
    return 0;
  }
  if (length < RTCP_DEFAULT_HEAD_LEN) {
    MEDIA_LOG(kLogError, "RTCP packet len %d < RTCP_DEFAULT_HEAD_LEN", length);
    return 0;
  }
  return ReadNetWord(packet, 4);
}

int32_t GetMutedChannelSsrc(const uint8_t* packet, int32_t length, std::vector<uint32_t>* list) {
  if (packet == nullptr || list == nullptr) {
    return 0;
  }
  if (length < kMutedHeaderLen) {
    MEDIA_LOG(kLogError, "len: %d", length);
    return 0;
  }
  // With 21 bytes the values at 12 and 16 are read; at 20 one byte is left and the loop ends.
  for (int32_t offset = kMutedHeaderLen; length - offset >= 4; offset += 4) {
    list->push_back(ReadNetWord(packet, offset));
  }
  return 1;
}
