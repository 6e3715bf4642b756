// What the example learns from the wire of one direction, as a network
// probe holding the call's keys would: it decrypts each SRTP packet with
// libsrtp (the keys are the ones the example handed to the layer), reads the
// RTP header and the RFC 2198 redundancy blocks, and counts per second and
// in total:
//   - packets sent, and lost on the wire;
//   - lost packets whose audio still arrived as a redundant block of a later
//     packet in time to be played (recovered by RED);
//   - what stayed lost after that.
// The layer's own packets that keep the path open (its 12- and 8-byte empty
// packets and STUN binding requests, sent in the clear on the media ports)
// are counted apart. Received bytes are untrusted: any other packet that
// does not decrypt or parse is counted as malformed and otherwise ignored.
//
// Not thread-safe: fed by the call loop that moves the packets.
#ifndef EXAMPLES_LOOPBACK_CALL_WIRE_ANALYSIS_H
#define EXAMPLES_LOOPBACK_CALL_WIRE_ANALYSIS_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace loopback {

constexpr size_t kSrtpMasterKeyAndSaltBytes = 30;

// Big-endian fields of packets.
inline uint16_t ReadBe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline uint32_t ReadBe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// The probe's own SRTP session for one direction's key (30 bytes: master
// key then salt; AES-CM-128 HMAC-SHA1-80, any SSRC); null when libsrtp
// refuses it. Freed with FreeProbeSrtpSession.
void* NewProbeSrtpSession(const uint8_t* srtpKey);
void FreeProbeSrtpSession(void* session);
// Decrypts an SRTP (or SRTCP) packet in place; false when it does not
// authenticate or decrypt.
bool ProbeUnprotect(void* session, bool isRtcp, std::vector<uint8_t>* packet);

// The RTP payload of a clear packet: after the fixed header, the CSRCs and
// an extension, before the padding. False when the lengths do not add up.
bool RtpPayload(const uint8_t* packet, size_t len, size_t* at, size_t* size);

// The RFC 2198 structure of one RED payload.
struct RedBlock {
  uint8_t payloadType = 0;
  uint32_t timestamp = 0;  // of the audio the block carries
  size_t offset = 0;       // of its bytes in the payload
  size_t length = 0;
};
// Parses a RED payload whose RTP timestamp is `timestamp`: the redundant
// blocks in order, then the primary. False when the headers or the block
// lengths run past the payload.
bool ParseRedPayload(const uint8_t* payload, size_t len, uint32_t timestamp,
                     std::vector<RedBlock>* blocks);

// Whether a datagram on a media port is one of the layer's own keep-alive
// packets: an empty packet (first bytes 0x78 0x80; 12 bytes on the RTP
// port, 8 on the RTCP port) or a STUN message (RFC 5389: two zero bits,
// then the magic cookie at byte 4).
bool IsKeepAlivePacket(const uint8_t* data, size_t len, bool isRtcp);

struct WireTotals {
  uint64_t rtpSent = 0;
  uint64_t rtpLost = 0;
  uint64_t recovered = 0;  // lost, but carried in time by redundancy
  uint64_t rtcpSent = 0;
  uint64_t rtcpLost = 0;
  uint64_t malformed = 0;  // did not decrypt or parse
  uint64_t keepAlive = 0;  // the layer's empty packets and STUN requests
  uint64_t bytesSent = 0;
  uint64_t bytesDelivered = 0;
  uint64_t StillLost() const { return rtpLost - recovered; }
};

class WireAnalysis {
 public:
  WireAnalysis() = default;
  ~WireAnalysis();
  WireAnalysis(const WireAnalysis&) = delete;
  WireAnalysis& operator=(const WireAnalysis&) = delete;

  // `srtpKey` (30 bytes: master key then salt, AES-CM-128 HMAC-SHA1-80) or
  // null for a clear call. `redPayloadType`: the negotiated RED type.
  // `playoutAllowanceUs`: how long after a lost packet's own would-be
  // arrival a redundant copy still counts as in time. False when libsrtp
  // refuses the key.
  bool Init(const uint8_t* srtpKey, uint8_t redPayloadType, int64_t playoutAllowanceUs);

  // One packet the sender handed out, in send order, and whether (and when)
  // the network delivered it. `isRtcp` tells RTCP from RTP.
  void OnPacket(const uint8_t* data, size_t len, bool isRtcp, int64_t sendUs, bool delivered,
                int64_t arriveUs);

  // The clear packet of the last OnPacket (its decrypted copy, RTP or
  // RTCP), empty when it did not decrypt.
  const std::vector<uint8_t>& last_clear() const { return clear_; }

  const WireTotals& totals() const { return totals_; }
  // Totals up to the packets sent before `sendUs`, for the per-second
  // figures: a lost packet counts as recovered only once a later packet
  // carried it, so the recent past is settled after the allowance.
  // `sendUs` must not be below the bound of an earlier Forget.
  WireTotals TotalsSentBefore(int64_t sendUs) const;

  // Folds the packets sent before `sentBeforeUs` whose fate is settled
  // (delivered, recovered, or lost beyond the reach of any later copy) into
  // running totals and forgets them, so that a long call keeps only its last
  // seconds of packets. TotalsSentBefore stays exact from that bound on.
  void Forget(int64_t sentBeforeUs);

 private:
  struct Frame {
    int64_t sendUs = 0;
    uint32_t bytes = 0;
    bool lost = false;
    bool recovered = false;
    int64_t dueUs = 0;  // when the primary would have arrived
  };
  void Settle(const std::vector<RedBlock>& blocks, int64_t arriveUs);

  void* srtp_ = nullptr;  // srtp_t
  bool srtpOn_ = false;
  uint8_t redPt_ = 0;
  int64_t allowanceUs_ = 0;
  int64_t lastArriveUs_ = 0;
  int64_t lastSendUs_ = 0;
  WireTotals totals_;
  WireTotals forgotten_;  // of the packets folded by Forget
  std::vector<uint8_t> clear_;
  // RTP frames by timestamp, until Forget folds them.
  std::map<uint32_t, Frame> frames_;
  struct Counted {
    int64_t sendUs;
    bool rtcp;
    bool lost;
    uint32_t bytes;
  };
  std::vector<Counted> rtcp_;
};

}  // namespace loopback

#endif  // EXAMPLES_LOOPBACK_CALL_WIRE_ANALYSIS_H
