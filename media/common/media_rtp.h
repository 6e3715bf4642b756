// Header readers that let the media layer route received packets without a
// full parse: the SSRC of an RTP packet, the type and sender SSRC of the first
// packet of an RTCP compound, and the SSRC list of a muted-SSRC packet (packet
// kind 11). The audio stream manager's demultiplexer and the audio SRTP use
// them on every packet; the video path reads the RTCP sender SSRC with the
// same function.
//
// The bytes are untrusted: each reader checks the length first and answers 0
// for a null or short packet. Lengths are signed; a negative one is short.
// All readers are stateless and may be called from any thread.
#ifndef MEDIA_COMMON_MEDIA_RTP_H
#define MEDIA_COMMON_MEDIA_RTP_H

#include <cstdint>
#include <vector>

// Fixed RTCP header: version/count, type, length, sender SSRC.
constexpr int32_t RTCP_DEFAULT_HEAD_LEN = 8;

// The SSRC (bytes 8 to 11) in host order; 0 for a null packet or a length of
// 11 bytes or less. Allocates and logs nothing.
uint32_t Media_GetRtpSsrc(const uint8_t* packet, int32_t length);

// Byte 1 of the first RTCP packet (200 sender report, 201 receiver report);
// 0 for a null packet, and 0 with a log line for fewer than 8 bytes.
int32_t GetRtcpPacketPtType(const uint8_t* packet, int32_t length);

// The sender SSRC (bytes 4 to 7) in host order; 0 for a null packet, and 0
// with a log line for fewer than 8 bytes.
uint32_t GetRtcpPacketSsrc(const uint8_t* packet, int32_t length);

// Appends to `list`, in packet order, every whole 32-bit value from byte 12
// on (host order); a trailing part shorter than 4 bytes is ignored. 1 when the
// packet was read (possibly appending nothing); 0 for a null packet or list,
// and 0 with a log line for 11 bytes or less.
int32_t GetMutedChannelSsrc(const uint8_t* packet, int32_t length, std::vector<uint32_t>* list);

#endif  // MEDIA_COMMON_MEDIA_RTP_H
