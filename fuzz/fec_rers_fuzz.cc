// Fuzz target for the RERS decoder: received bytes become RTP packets that
// are classified (UpdateFecInfo parses every parity packet) and, when a
// parity packet names a group, handed to Process, which reads the group's
// parity packets again and rebuilds. Input: byte 0 selects the codec (bit 0:
// H.265), how the group is described (bit 1: from fuzz bytes), the packets'
// key-frame flag (bit 2), frame mark (bits 3-4) and announced window (bits
// 4-7); then packets, each a 2-byte big-endian length and that many bytes.
#include <cstddef>
#include <cstdint>

#include "transport/recovery/fec/fec_rers.h"
#include "transport/testing/fec_decoder_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace fuzz = trox::fec_fuzz;
  if (size < 1) return 0;
  // The decoder keeps its window from input to input, as it keeps it from
  // group to group in a stream (its set-up is also too costly per input).
  static trox::FecDecRers* decoders[2] = {nullptr, nullptr};
  const int codec = data[0] & 1;
  if (decoders[codec] == nullptr) {
    decoders[codec] = new trox::FecDecRers(0);
    decoders[codec]->SetBufferPool(fuzz::FuzzPool());
    decoders[codec]->SetCodecType(codec ? TROX_CODEC_H265 : TROX_CODEC_H264);
  }
  trox::FecDecRers& decoder = *decoders[codec];
  const bool fuzzedGroup = (data[0] & 2) != 0;
  trox::RtpPacketList packets;
  trox::FecInfo group;
  fuzz::ReadFuzzPackets(decoder, data, size, fuzzedGroup ? 1 + fuzz::kFuzzGroupBytes : 1,
                        &packets, &group, [data](trox::RtpPacket* p) {
                          p->isKeyFrame = (data[0] >> 2) & 1;
                          p->frameMark = (data[0] >> 3) & 3;
                        });
  if (fuzzedGroup && size >= 1 + fuzz::kFuzzGroupBytes) {
    fuzz::ReadFuzzGroup(data, &group);
    group.reinit = data[0] >> 4;
  }
  fuzz::ProcessAndRelease(decoder, packets, group);
  return 0;
}
