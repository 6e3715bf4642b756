// Fuzz target for the SEC3 decoder: received bytes become RTP packets that
// are classified (UpdateFecInfo parses every parity packet) and, when a
// parity packet names a group, handed to Process, which reads the group's
// parity packets again and rebuilds. Input: byte 0 selects the codec (bit 0:
// H.265) and how the group is described (bit 1: from fuzz bytes); then
// packets, each a 2-byte big-endian length and that many bytes.
#include <cstddef>
#include <cstdint>

#include "transport/recovery/fec/fec_sec3.h"
#include "transport/testing/fec_decoder_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace fuzz = trox::fec_fuzz;
  if (size < 1) return 0;
  trox::FecDecSec3 decoder(0);
  decoder.SetBufferPool(fuzz::FuzzPool());
  decoder.SetCodecType((data[0] & 1) ? TROX_CODEC_H265 : TROX_CODEC_H264);
  const bool fuzzedGroup = (data[0] & 2) != 0;
  trox::RtpPacketList packets;
  trox::FecInfo group;
  fuzz::ReadFuzzPackets(decoder, data, size, fuzzedGroup ? 1 + fuzz::kFuzzGroupBytes : 1,
                        &packets, &group, [](trox::RtpPacket*) {});
  if (fuzzedGroup && size >= 1 + fuzz::kFuzzGroupBytes) fuzz::ReadFuzzGroup(data, &group);
  fuzz::ProcessAndRelease(decoder, packets, group);
  return 0;
}
