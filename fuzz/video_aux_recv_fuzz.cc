// Received aux RTP and RTCP through the aux object's receive path, with
// SRTP off: length and version gates, the SSRC check against the one
// receive track, the RTCP split and the routing of each per-SSRC compound
// to the up stream, the track or the discard count, and the TMMBR / TMMBN
// exchange (answers go to a send function that drops them). The first input
// byte picks RTP (even) or RTCP (odd); the rest is the packet, copied to an
// exact-size buffer so a read past its end is seen by the sanitizers. One
// object keeps its state across inputs.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "media/video/rtc_video_aux.h"

namespace {

long Drop(uint32_t, uint32_t, const uint8_t*, uint32_t) { return 0; }

CRTCAux* Aux() {
  static CRTCAux* aux = [] {
    CRTCAux* a = CRTCAux::Create(62);
    if (a != nullptr) {
      a->SetStreamCallbacks(62, nullptr, Drop);
      a->GetUpStream()->SetIdentityForTesting(0x11111111, 1);
      a->GetDownStream()->SetSsrcForTesting(0x22222222);
    }
    return a;
  }();
  return aux;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  CRTCAux* aux = Aux();
  if (aux == nullptr) return 0;
  const size_t len = size - 1;
  uint8_t* packet = new uint8_t[len == 0 ? 1 : len];
  if (len > 0) memcpy(packet, data + 1, len);
  const uint32_t kind = (data[0] & 1) != 0 ? kRtcPktAuxRtcp : kRtcPktAuxRtp;
  aux->RecvPacket(kind, packet, static_cast<uint32_t>(len));
  delete[] packet;
  return 0;
}
