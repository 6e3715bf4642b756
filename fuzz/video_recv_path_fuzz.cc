// Received video RTP and RTCP through the video object's receive path, with
// SRTP off: length and version gates, SSRC demultiplexing over the receive
// tracks, the RTCP split and the routing of each per-SSRC compound to an up
// stream, a track or the discard count. The first input byte picks RTP (even)
// or RTCP (odd); the rest is the packet, copied to an exact-size buffer so a
// read past its end is seen by the sanitizers. One object keeps its state
// across inputs; one up stream and two tracks own SSRCs so every route is
// reachable.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "media/video/rtc_video.h"

namespace {

CRTCVideo* Video() {
  static CRTCVideo* video = [] {
    CRTCVideo* v = CRTCVideo::Create(61);
    if (v != nullptr) {
      v->GetUpStream(0)->SetIdentityForTesting(0x11111111, 1);
      v->GetDownStream(0)->SetSsrcForTesting(0x22222222);
      v->GetDownStream(1)->SetSsrcForTesting(0x33333333);
    }
    return v;
  }();
  return video;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  CRTCVideo* video = Video();
  if (video == nullptr) return 0;
  const size_t len = size - 1;
  uint8_t* packet = new uint8_t[len == 0 ? 1 : len];
  if (len > 0) memcpy(packet, data + 1, len);
  const uint32_t kind = (data[0] & 1) != 0 ? kRtcPktVideoRtcp : kRtcPktVideoRtp;
  video->RecvPacket(kind, packet, static_cast<uint32_t>(len));
  delete[] packet;
  return 0;
}
