// Pieces of SRTP bookkeeping the audio and video holders share: the room
// libsrtp needs behind a packet it protects, and the receive side's
// roll-over estimate per SSRC.
#ifndef MEDIA_COMMON_MEDIA_SRTP_UTIL_H
#define MEDIA_COMMON_MEDIA_SRTP_UTIL_H

#include <srtp2/srtp.h>

#include <cstdint>

// Bytes libsrtp writes behind a packet it protects (the tag and, for RTCP,
// the index word; the largest possible when the session cannot say) plus
// the MKI the holder inserts (mkiLen 0 without one).
int32_t MediaSrtpTrailerRoom(srtp_t session, bool rtcp, int32_t mkiLen);

// Updates the receive roll-over estimate with sequence number sn: myRoc is
// the counter, recvMaxSn the highest sequence number of the highest index
// seen, rocResult that index (counter * 65536 + sequence number). A
// packet from before the counter's first wrap that arrives late leaves all
// three alone. Answers true when the counter wrapped.
bool MediaSrtpUpdateRecvRoc(uint32_t* myRoc, uint32_t* recvMaxSn, uint64_t* rocResult, uint32_t sn);

#endif  // MEDIA_COMMON_MEDIA_SRTP_UTIL_H
