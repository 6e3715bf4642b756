// Received RTP headers: the whole input is one packet. It is parsed with
// several extension settings, in the read-only form and in the form that
// clears the padding bit (on a private copy), and copied into a pool-sized
// packet as a receive stream does. Every pointer the parse hands out must
// lie inside the packet.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "transport/trox/rtp_header_parser.h"

namespace {

void CheckInside(const trox::RTPHeader& h, const uint8_t* data, size_t size) {
  const uint8_t* end = data + size;
  if (h.payload != nullptr &&
      (h.payload < data || h.payload + h.payloadLength + h.paddingLength > end)) {
    __builtin_trap();
  }
  if (h.padding != nullptr && (h.padding < data || h.padding + h.paddingLength != end)) {
    __builtin_trap();
  }
  if (h.refExtOffset > size || h.extLength > size) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const uint32_t length = static_cast<uint32_t>(size);

  trox::RtpHeaderParseInfo settings[3];
  settings[1].enableCvo = true;
  settings[1].cvoId = 5;
  settings[1].enableServiceStreamId = true;
  settings[2].bweId = 0;
  settings[2].refId = 0;
  settings[2].enableServiceStreamId = true;
  settings[2].serviceStreamId = 0;
  for (const trox::RtpHeaderParseInfo& info : settings) {
    trox::RTPHeader header;
    const int32_t result = trox::RtpReceiver::ParseRtpHeader(data, length, header, info);
    if (result != 0 && result != -1 && result != -2 && result != -3) __builtin_trap();
    if (result == 0) CheckInside(header, data, size);
  }

  uint8_t* copy = static_cast<uint8_t*>(std::malloc(size == 0 ? 1 : size));
  if (copy == nullptr) return 0;
  if (size != 0) std::memcpy(copy, data, size);
  TroxPacketId id;
  trox::RtpReceiver receiver(id);
  TroxRtpParams params;
  params.enableServiceStreamId = 1;
  params.serviceStreamId = 5;
  params.refId = 4;
  params.bweId = 1;
  receiver.SetRtpParams(params);
  static trox::RtpPacket packet;
  packet.Reset();
  if (receiver.InputPacket(copy, length, packet) == 0) {
    if (packet.length > trox::kRtpPacketCapacity) __builtin_trap();
    static trox::RtpPacket duplicate;
    trox::CopyRtpPacket(packet, duplicate);
  }
  std::free(copy);
  return 0;
}
