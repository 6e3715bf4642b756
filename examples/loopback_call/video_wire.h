// What the example learns from the video packets one side sends, as a
// network probe holding the call's keys would: it decrypts each SRTP and
// SRTCP packet with libsrtp, reads the RTP header and tells the stream's
// packets apart:
//   - media packets (H.264 payload) and their frames (one RTP timestamp
//     each): frames sent, and frames of which at least one packet reached
//     the far side;
//   - parity packets of the forward error correction: an SEI NAL unit of
//     payload type 172 whose trailer names the group (its source count n,
//     parity count d, this packet's index k, a 4-bit group counter and a
//     flag on the group's last parity packet); a group's sources are the n
//     media packets sent just before its first parity packet;
//   - retransmissions: a packet of a sequence number already sent.
// A media packet lost on the wire counts as repaired by the error
// correction when its group's first transmissions that arrived (sources and
// parity) are at least n, the code's limit; otherwise as repaired by
// retransmission when a resent copy arrived; otherwise as still lost.
// RTCP is read packet by packet: NACK, PLI and FIR (key-frame requests),
// TMMBR (with the rate it asks for) and TMMBN.
//
// The layer's own keep-alive packets are counted apart (IsKeepAlivePacket).
// Received bytes are untrusted: any other packet that does not decrypt or
// parse is counted as malformed and otherwise ignored. Not thread-safe: fed by the
// loop that moves the packets, or by one endpoint's own thread.
#ifndef EXAMPLES_LOOPBACK_CALL_VIDEO_WIRE_H
#define EXAMPLES_LOOPBACK_CALL_VIDEO_WIRE_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <utility>
#include <vector>

#include "examples/loopback_call/wire_analysis.h"

namespace loopback {

// The SEI payload type of a parity packet (H.264).
constexpr uint8_t kParitySeiPayloadType = 172;

// The trailer of a parity packet, read from its RTP payload (an SEI NAL
// unit of payload type 172, ending in 0x80). False for anything else.
struct ParityTrailer {
  uint32_t n = 0;        // source packets of the group, 1..40
  uint32_t d = 0;        // parity packets of the group, 1..12
  uint32_t k = 0;        // this packet's index, below d
  uint32_t counter = 0;  // 4 bits
  bool last = false;
};
bool ParseParityPayload(const uint8_t* payload, size_t len, ParityTrailer* out);

// The feedback one RTCP compound carries.
struct RtcpFeedback {
  uint32_t nacks = 0;          // NACK packets
  uint32_t nackedPackets = 0;  // sequence numbers they ask for
  uint32_t plis = 0;
  uint32_t firs = 0;
  uint32_t tmmbrs = 0;
  uint32_t tmmbns = 0;
  uint32_t senderReports = 0;
  uint32_t receiverReports = 0;
  int64_t tmmbrKbps = -1;      // the last TMMBR's rate (-1: none)
};
// Reads a clear RTCP compound. False when a packet's length runs past the
// data or the compound holds no packet; what was read before stays in *out.
bool ParseRtcpFeedback(const uint8_t* data, size_t len, RtcpFeedback* out);

struct VideoWireTotals {
  uint64_t rtpSent = 0;        // every RTP packet, resent ones included
  uint64_t mediaSent = 0;      // first transmissions of media packets
  uint64_t paritySent = 0;     // first transmissions of parity packets
  uint64_t resent = 0;         // retransmissions
  uint64_t mediaLost = 0;      // first transmissions of media lost on the wire
  uint64_t repairedByFec = 0;
  uint64_t repairedByRetransmission = 0;
  uint64_t stillLost = 0;      // settled, and neither
  uint64_t framesSent = 0;
  uint64_t framesReached = 0;  // at least one media packet arrived
  uint64_t rtpBytesSent = 0;
  uint64_t rtpBytesDelivered = 0;
  uint64_t rtcpSent = 0;
  uint64_t rtcpLost = 0;
  uint64_t malformed = 0;
  uint64_t keepAlive = 0;  // the layer's empty packets and STUN requests, not counted above
  RtcpFeedback feedback;       // summed over the RTCP sent
};

class VideoWire {
 public:
  VideoWire() = default;
  ~VideoWire();
  VideoWire(const VideoWire&) = delete;
  VideoWire& operator=(const VideoWire&) = delete;

  // `srtpKey` (30 bytes: master key then salt) or null for clear RTP.
  // `mediaPayloadType`: the negotiated H.264 type. False when libsrtp
  // refuses the key.
  bool Init(const uint8_t* srtpKey, uint8_t mediaPayloadType);

  // One packet the sender handed out, in send order, and whether (and
  // when) it arrived. Packets before Init are not looked at.
  void OnPacket(const uint8_t* data, size_t len, bool isRtcp, int64_t sendUs, bool delivered,
                int64_t arriveUs);
  // The clear packet of the last OnPacket (empty when it did not decrypt).
  const std::vector<uint8_t>& last_clear() const { return clear_; }

  // The totals; groups and lost packets are settled with everything seen
  // so far (the end of the call settles all).
  VideoWireTotals Totals();
  // Frames whose first packet was sent before `sendUs`, for a `sendUs` no
  // earlier than a minute before the last packet (older frames are only
  // counted).
  uint64_t FramesSentBefore(int64_t sendUs) const;
  // The last TMMBR rate seen in this side's RTCP (-1: none yet).
  int64_t lastTmmbrKbps() const { return totals_.feedback.tmmbrKbps; }
  // The feedback of the RTCP seen so far.
  const RtcpFeedback& feedback() const { return totals_.feedback; }
  // The packets, groups and frames the probe keeps (a call's recent ones).
  size_t KeptRecords() const;

 private:
  // A long call keeps only its recent packets and frames: a packet leaves
  // the window once its fate can change no more (no resent copy can be
  // matched with it, no group can take it) and is counted; a frame once a
  // minute old.
  struct Sent {
    uint16_t seq = 0;
    bool parity = false;
    bool delivered = false;   // the first transmission
    bool resentArrived = false;
    int64_t group = -1;       // the stream's group number (-1: none)
  };
  struct Group {
    uint32_t n = 0;
    uint32_t counter = 0;
    uint32_t arrived = 0;     // first transmissions: sources and parity
    uint32_t sources = 0;     // sources found
    bool closed = false;      // its last parity packet was seen
    uint64_t newest = 0;      // the stream's index of its newest packet
    // Lost sources of it that left the window while it was still open:
    // counted once it can change no more.
    uint64_t lostLeft = 0, lostLeftResent = 0;
  };
  struct Repairs {
    uint64_t fec = 0, retransmission = 0, still = 0;
  };
  struct Stream {
    std::map<uint16_t, uint64_t> bySeq;  // the window's packets, to the stream's index
    std::deque<uint64_t> mediaOrder;     // recent media packets, newest last
    std::deque<Sent> sent;               // the window
    uint64_t sentBase = 0;               // the stream's index of sent.front()
    std::deque<Group> groups;            // those the window or the open group needs
    int64_t groupBase = 0;               // the number of groups.front()
    int64_t openGroup = -1;
    Sent& at(uint64_t index) { return sent[index - sentBase]; }
    Group& group(int64_t number) { return groups[static_cast<size_t>(number - groupBase)]; }
  };
  struct Frame {
    int64_t firstSendUs = 0;
    bool reached = false;  // a media packet of it arrived
  };
  void OnRtp(const uint8_t* p, size_t len, int64_t sendUs, bool delivered);
  void OnParity(Stream* s, uint64_t index, const ParityTrailer& t, bool delivered);
  // Adds the repairs of `lost` media packets of group `g` (null: none),
  // `resent` of which had a resent copy arrive.
  static void Classify(const Group* g, uint64_t lost, uint64_t resent, Repairs* out);
  void CloseGroup(Stream* s, int64_t number);
  void Slide(Stream* s);
  void ForgetFrames(int64_t sendUs);

  void* srtp_ = nullptr;  // srtp_t
  bool initialized_ = false;
  bool srtpOn_ = false;
  uint8_t mediaPt_ = 0;
  VideoWireTotals totals_;
  std::vector<uint8_t> clear_;
  std::map<uint32_t, Stream> streams_;
  Repairs settled_;  // of the packets that left the windows
  std::map<uint32_t, Frame> frames_;  // by RTP timestamp
  std::deque<std::pair<uint32_t, int64_t>> frameOrder_;  // timestamps and first sends, oldest first
  uint64_t framesForgotten_ = 0, framesForgottenReached_ = 0;
  // Clear copies of recent packets, by SSRC and sequence number: a resent
  // packet is a replay to the decryption and is read from the first copy.
  std::map<uint64_t, std::vector<uint8_t>> clearBySeq_;
  std::deque<uint64_t> clearOrder_;
};

}  // namespace loopback

#endif  // EXAMPLES_LOOPBACK_CALL_VIDEO_WIRE_H
