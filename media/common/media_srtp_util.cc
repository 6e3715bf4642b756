/*
 * Sizes the space behind a protected packet, and works out which round of 65536 a received
 * sequence number belongs to by comparing it with the highest one seen.
 */
#include "media/common/media_srtp_util.h"

namespace {

constexpr uint32_t kSrtpSeqHalf = 32768;
// SRTCP's index word behind the packet, before the tag.
constexpr uint32_t kSrtcpIndexLen = 4;

}  // namespace

int32_t MediaSrtpTrailerRoom(srtp_t session, bool rtcp, int32_t mkiLen) {
  uint32_t trailer = 0;
  const srtp_err_status_t ret = rtcp ? srtp_get_protect_rtcp_trailer_length(session, 0, 0, &trailer)
                                     : srtp_get_protect_trailer_length(session, 0, 0, &trailer);
  if (ret != srtp_err_status_ok) {
    trailer = rtcp ? SRTP_MAX_TRAILER_LEN + kSrtcpIndexLen : SRTP_MAX_TRAILER_LEN;
  }
  return static_cast<int32_t>(trailer) + mkiLen;
}

bool MediaSrtpUpdateRecvRoc(uint32_t* myRoc, uint32_t* recvMaxSn, uint64_t* rocResult, uint32_t sn) {
  uint32_t estimate = *myRoc;
  bool wrapped = false;
  if (*recvMaxSn < kSrtpSeqHalf) {
    // A jump up of more than half the range means an old packet: with counter 1 and highest 5,
    // number 65535 is counted in round 0.
    if (sn > *recvMaxSn + kSrtpSeqHalf) {
      if (*myRoc == 0) {
        return false;  // a late packet from before the first one seen
      }
      estimate = *myRoc - 1;
    }
  } else if (*recvMaxSn > sn + kSrtpSeqHalf) {
    // From 65530 to 5 the counter goes from 0 to 1, giving index 65541.
    ++*myRoc;
    estimate = *myRoc;
    wrapped = true;
  }
  const uint64_t packetIndex = static_cast<uint64_t>(estimate) * 65536u + sn;
  if (packetIndex > *rocResult) {
    *rocResult = packetIndex;
    *recvMaxSn = sn;
  }
  return wrapped;
}
