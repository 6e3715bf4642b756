// Received audio RTCP of the network adaptation: the whole input is one
// compound packet, walked by the session (with the remote source known, so
// SR, RR, SDES, BYE and APP are all acted on) and offered to the feedback APP
// reader, which must claim only what fits in the bytes given.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "netate/rtp/oxe_rtcp.h"
#include "netate/rtp/oxe_rtcp_app.h"
#include "netate/rtp/oxe_rtp_session.h"

namespace {

int32_t Claim(void* /*core*/, const uint8_t* app, uint32_t length, int32_t* claimed) {
  OXE_RTCP_FEEDBACK fb;
  *claimed = OXE_RtcpApp_ParseFeedback(app, length, &fb);
  if (*claimed != 0 && 12u + (uint32_t(app[2] << 8 | app[3]) - 2u) * 4u > length) {
    __builtin_trap();
  }
  return 0;
}

OXE_RTP_SESSION_STRU* Session() {
  static OXE_RTP_SESSION_STRU* session = nullptr;
  if (session == nullptr || session->uiSourceCount > 64) {
    OXE_RtpSession_Release(session);
    GenerateCNAME(&session, 0x1111, 0x2222);
    const OXE_RTP_CORE_HOOKS hooks = {&Claim, nullptr};
    OXE_RtpSession_Attach(session, nullptr, nullptr, &hooks);
  }
  session->uiRemoteSsrc = 0x5555;
  return session;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  static OXE_Packet* packet = new OXE_Packet;
  std::memset(packet, 0, sizeof(OXE_Packet));
  std::memcpy(packet->aucData, data, size < OXE_PACKET_DATA_SIZE ? size : OXE_PACKET_DATA_SIZE);
  packet->uiDataLen = static_cast<uint32_t>(size);
  const int32_t ret = OXE_RtpRtcp_ParseRtcpPacket(Session(), packet);
  if (ret != 0 && ret != 1) __builtin_trap();
  OXE_RTCP_FEEDBACK fb;
  OXE_RtcpApp_ParseFeedback(data, static_cast<uint32_t>(size), &fb);
  return 0;
}
