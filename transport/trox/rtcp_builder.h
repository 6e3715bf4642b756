// RTCP building blocks shared by the two writers of the video path.
//
// RtcpBuilder holds the stateless operations the connection uses to send the
// NACK lists of several streams in one combined packet (an empty receiver
// report, a source description and one NACK packet per stream). The same file
// holds the blocks RtcpSender (rtcp_sender.h) shares with it: the SDES chunk
// with its private "RTT" item, the report block and the folding of a sorted
// list of missing sequence numbers into NACK items.
//
// Every build step writes at `position` into `buffer` and advances it. Results:
// 0 written; -2 no room (nothing of this packet written); -1 a failure that
// abandons the whole compound packet. No step writes past `size` or past the
// limit the step names. All functions are reentrant; none allocates.
#ifndef TRANSPORT_TROX_RTCP_BUILDER_H
#define TRANSPORT_TROX_RTCP_BUILDER_H

#include <cstdint>

#include "transport/trox/rtcp_packet.h"

namespace trox {

constexpr int32_t kRtcpBuildOk = 0;
constexpr int32_t kRtcpBuildFailed = -1;
constexpr int32_t kRtcpBuildNoRoom = -2;

// Walks a list of missing sequence numbers (sorted, oldest first) and yields
// generic NACK items: a PID and a bitmask of the following 15 numbers
// (PID + 1 in bit 0). A number 16 or more after the PID starts the next item;
// repeated numbers are folded away and a number older than the PID (an
// unsorted list) starts an item of its own, so no bit is ever computed from a
// negative distance.
class NackFolder {
 public:
  NackFolder(const uint16_t* numbers, uint32_t count) : numbers_(numbers), count_(count) {}
  // Next item; false when the list is used up.
  bool Next(uint16_t* pid, uint16_t* bitmask);

 private:
  const uint16_t* numbers_;
  uint32_t count_;
  uint32_t index_ = 0;
};

// NACK items of one stream for the combined packet: the BLP in the high half
// of each item, the PID in the low half.
struct NackItemList {
  uint32_t count = 0;
  uint32_t items[kMaxNackItems] = {};
};

class RtcpBuilder {
 public:
  // An RR with `ssrc` and one 24-byte block per entry of `blocks` (each with
  // its own source SSRC in `blockSsrcs`). Needs position + 40 < 1,200 and room
  // for all blocks, else -2.
  static int32_t BuildRR(uint8_t* buffer, uint32_t size, uint32_t& position, uint32_t ssrc,
                         const RTCPReportBlock* blocks, const uint32_t* blockSsrcs,
                         uint32_t blockCount);

  // One SDES chunk for `param.ssrc`: CNAME, then the PRIV "RTT" item.
  static int32_t BuildSDES(uint8_t* buffer, uint32_t size, uint32_t& position,
                           const RTCPSDESBuildParam& param);

  // One NACK packet for `record` (its local and remote SSRC) with the given
  // items. Needs room for the 12-byte head and every item below 1,200 bytes.
  static int32_t BuildNACK(uint8_t* buffer, uint32_t size, uint32_t& position,
                           const StreamNackRecord& record, const NackItemList& items);

  // Folds the record's numbers (at most the first 450) into at most 253
  // items, as the stream writer does.
  static void NackListToItems(const StreamNackRecord& record, NackItemList* items);
};

// --- Blocks shared with RtcpSender. ---

// Writes the 4-byte common header: version 2, `count` in the low five bits,
// `type`, and `lengthWords` (words minus one).
void WriteRtcpHeader(uint8_t* dest, uint8_t count, uint8_t type, uint16_t lengthWords);

// Writes the 24-byte report block about `sourceSsrc` at `position` when
// position + 24 <= `limit`; else -1 and nothing written.
int32_t WriteReportBlock(uint8_t* buffer, uint32_t limit, uint32_t& position, uint32_t sourceSsrc,
                         const RTCPReportBlock& block);

// Writes one SDES packet: SSRC, CNAME item (at most 255 bytes of `cname`),
// PRIV item "RTT" with `rtt` as decimal text, and zero padding (at least one
// byte) to a word boundary. -2 when the whole packet would pass `limit`.
int32_t WriteSdes(uint8_t* buffer, uint32_t limit, uint32_t& position, uint32_t ssrc,
                  const char* cname, uint32_t rtt);

}  // namespace trox

#endif  // TRANSPORT_TROX_RTCP_BUILDER_H
