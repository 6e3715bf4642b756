// The media layer's split of received video, aux and data-conference RTCP
// into per-SSRC compounds. The first input byte chooses the caller's maximum
// of compounds and whether an expected-frame-rate record is passed; the rest
// is the compound as it arrived. Whatever the bytes, the outputs must stay
// within their records. The single-packet parsers are also run on the
// input's first packet with small capacities (0 to 3 blocks), which the
// split's fixed capacities never reach.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "media/video/rtc_video_rtcp.h"

namespace {

RtcpBlockData* Work() {
  static RtcpBlockData* work = new RtcpBlockData;
  return work;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  static RtcpSingleStreamPkt out[kRtcpCompoundCapacity];
  const uint8_t maxCount = static_cast<uint8_t>((data[0] & 0x7F) % (kRtcpCompoundCapacity + 1));
  const bool withRate = (data[0] & 0x80) != 0;
  // An exact-size copy, so a read past the end is seen by the sanitizers.
  const size_t len = size - 1;
  uint8_t* packet = new uint8_t[len == 0 ? 1 : len];
  if (len > 0) memcpy(packet, data + 1, len);
  RtcpTmmbrFeedback tmmbr;
  RtcpExpectFrameRateFeedback rate;
  memset(&rate, 0, sizeof(rate));
  uint8_t count = 0;
  int32_t ret = OXE_ParseRtcpToSingleStreamForEC61(packet, static_cast<uint32_t>(len), out, &count,
                                                   maxCount, &tmmbr, Work(),
                                                   withRate ? &rate : nullptr);
  if (len >= 4) {
    static RtcpBlock blocks[4];
    static RtcpBlock nack[4];
    const uint32_t capacity = data[0] & 3;
    uint16_t pktLen = 0;
    uint32_t count = 0, nackCount = 0, fbCount = 0;
    const uint32_t remaining = static_cast<uint32_t>(len);
    OXE_ParseSRPacket(packet, &pktLen, blocks, &count, capacity, remaining);
    count = 0;
    OXE_ParseRRPacket(packet, &pktLen, blocks, &count, capacity, remaining);
    count = 0;
    OXE_ParseFBPacket(packet, &pktLen, blocks, &count, capacity, remaining);
    count = 0;
    OXE_ParseRTPFBPacket(packet, &pktLen, blocks, &count, nack, &nackCount, &fbCount, remaining,
                         capacity, capacity);
    count = 0;
    OXE_ParsePSFBPacket(packet, &pktLen, blocks, &count, capacity, remaining);
    count = 0;
    OXE_ParseARQPacket(packet, &pktLen, blocks, &count, capacity, remaining);
    if (count > capacity || nackCount > capacity) __builtin_trap();
    uint32_t sdesCount = 0;
    OXE_ParseSDESPacket(packet, &pktLen, blocks, capacity, &sdesCount, remaining);
  }
  delete[] packet;
  if (ret != kRtcpOk) return 0;
  if (count > maxCount) __builtin_trap();
  for (uint8_t i = 0; i < count; ++i) {
    if (out[i].usLen > kRtcpMaxDataLen) __builtin_trap();
  }
  if (tmmbr.rtcpTMMBRNum > kRtcpTmmbrListMax || tmmbr.rtcpTMMBNNum > kRtcpTmmbrListMax) {
    __builtin_trap();
  }
  if (rate.ucNum > kRtcpExpectFrameRateMax) __builtin_trap();
  return 0;
}
