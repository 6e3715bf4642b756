// Identity and codec records shared by every object of the transport library.
//
// Each transport object (connection, pacer, stream and the stream's parts)
// keeps its own copy of a TroxPacketId and hands it to the log so that every
// line names the connection and stream it came from; the data-conference flag
// picks the log sink. The codec and FEC enumerations are the values the video
// network layer passes in the stream records.
#ifndef TRANSPORT_TROX_TROX_TYPES_H
#define TRANSPORT_TROX_TROX_TYPES_H

#include <cstdint>

// Who a transport object belongs to. A connection and its pacer use
// streamId -1; a stream carries the id its creator gave it.
struct TroxPacketId {
  uint32_t connectionId = 0;
  int32_t streamId = -1;
  bool isDataConf = false;
};

enum TroxCodecType : uint32_t {
  TROX_CODEC_NONE = 0,
  TROX_CODEC_H264 = 1,
  TROX_CODEC_H265 = 2,
};

// Any value other than SEC3 and RERS means no forward error correction.
enum TroxFecType : uint32_t {
  TROX_FEC_NONE = 0,
  TROX_FEC_SEC3 = 1,
  TROX_FEC_RERS = 2,
};

namespace trox {

// Stream slots of a connection: 0..62 hold streams, 63 is the connection's
// multi-stream RTCP.
constexpr uint32_t kMaxStreamSlots = 64;
constexpr uint32_t kMultiStreamRtcpIndex = 63;

}  // namespace trox

#endif  // TRANSPORT_TROX_TROX_TYPES_H
