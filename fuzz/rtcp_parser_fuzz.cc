// Fuzz target for the RTCP reader of the video path: the parser walked
// directly (both reduced-size modes) and the receiver that acts on every item,
// with its state carried from one input to the next as it would be across
// packets of one stream. Data that is not RTCP must leave the record
// untouched.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "transport/trox/rtcp_packet.h"
#include "transport/trox/rtcp_parser.h"
#include "transport/trox/rtcp_receiver.h"
#include "transport/trox/rtcp_sender.h"
#include "platform/os/step_clock.h"

namespace {

struct Peer {
  Peer() : clock(100000 * 1000), sender(1, &clock), receiver(&clock) {
    sender.SetLocalSsrc(0x0000AAAA);
    sender.SetRemoteSsrc(0x0000BBBB);
    receiver.SetSSRC(0x0000AAAA);
    receiver.SetRemoteSSRC(0x0000BBBB);
    receiver.SetRtcpSender(&sender);
  }
  platform::os::ManualClock clock;
  trox::RtcpSender sender;
  trox::RtcpReceiver receiver;
};

void WalkParser(const uint8_t* data, uint32_t size, uint32_t reducedSize) {
  trox::RTCPParserV2 parser(data, size, reducedSize);
  uint32_t items = 0;
  for (trox::RtcpItemKind kind = parser.FirstItem(); kind != trox::RtcpItemKind::kNone;
       kind = parser.NextItem()) {
    const trox::RtcpItem& item = parser.Item();
    // Touch the bytes the item points at, so an overread shows.
    volatile uint8_t sink = 0;
    if (kind == trox::RtcpItemKind::kSdesChunk) {
      for (uint32_t i = 0; i < item.sdes.cnameLength; ++i) sink ^= item.sdes.cname[i];
    } else if (kind == trox::RtcpItemKind::kAppItem) {
      for (uint32_t i = 0; i < item.appItem.length; ++i) sink ^= item.appItem.data[i];
    } else if (kind == trox::RtcpItemKind::kXrLossRleItem) {
      for (uint32_t i = 0; i < item.xrLossRle.chunkLength; ++i) sink ^= item.xrLossRle.chunks[i];
    }
    (void)sink;
    if (++items > size + 8) abort();  // every item consumes bytes
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static_assert(std::is_trivially_copyable<trox::RtcpPacketInfo>::value, "compared bytewise");
  static Peer* peer = new Peer();
  const uint32_t length = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(size);
  WalkParser(data, length, 0);
  WalkParser(data, length, 1);

  static trox::RtcpPacketInfo info;
  static trox::RtcpPacketInfo before;
  std::fill_n(reinterpret_cast<uint8_t*>(&info), sizeof(info), uint8_t(0xA5));
  memcpy(&before, &info, sizeof(info));
  peer->clock.AdvanceMs(7);
  if (peer->receiver.IncomingRtcpPacket(data, length, &info) != 0 &&
      memcmp(&info, &before, sizeof(info)) != 0) {
    abort();  // refused data must not change the record
  }
  return 0;
}
