// The aux session's receive path over arbitrary received packets: kind 4
// (RTP) and kind 5 (RTCP), with SRTP off and on, into a session whose two
// slots hold open shares, so RTP reaches the network layer's receive
// connection and RTCP the split, the TMMBR exchange and the slots'
// feedback handling. The packet sits in a block of exactly its length. The
// decoder channel is a stand-in that reads every frame it is handed.
//
// Input: flags (1 byte: bit 0 RTCP, bit 1 SRTP on, bit 2 put one open
// share's SSRC into an RTP packet's SSRC field), then the packet.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/aux_fuzz_support.h"
#include "media/api/rtc_media_api.h"
#include "media/dataconf/rtc_aux_share_records.h"
#include "media/dataconf/rtc_media_aux.h"
#include "media/dataconf/testing/aux_open_share.h"
#include "media/session/oxe_video_table.h"

namespace {

constexpr uint32_t kShareSsrcs[2] = {0x0A0B0C0D, 0x01020304};

OxeVideoEngineApi g_engine;

long DropPacket(uint32_t, uint32_t, const uint8_t*, uint32_t) { return 0; }

CMediaAux* MakeSession(uint32_t id, bool srtp) {
  CMediaAux* session = new CMediaAux(id);
  session->UpdateSendCb(&DropPacket);
  if (srtp) {
    MEDIA_SRTP_PARAMS keys{};
    for (MEDIA_SRTP_DIR_PARAMS* dir : {&keys.stSend, &keys.stRecv}) {
      dir->iCryptoSuiteType = 1;
      dir->ulSrtpKeyLen = 30;
      for (uint32_t i = 0; i < 30; ++i) dir->acSrtpKey[i] = static_cast<uint8_t>(i * 3 + 1);
    }
    session->ConfigSrtpInfo(1, &keys);
  }
  for (uint32_t i = 0; i < kMediaAuxSlots; ++i) {
    aux_testing::OpenShareOnSlot(session, i, kShareSsrcs[i], 100 + i, 0x7000 + i, 2000);
  }
  return session;
}

CMediaAux* g_sessions[2] = {nullptr, nullptr};

void Teardown() {
  for (CMediaAux*& session : g_sessions) {
    delete session;
    session = nullptr;
  }
  OxeVideoSetEngineForTesting(nullptr);
}

void Setup() {
  MEDIA_SetCallback(&aux_fuzz::FreeEventBlock, 0);
  g_engine = *OxeVideoDefaultEngine();
  g_engine.Decoder_InputData = aux_fuzz::ReadFrame;
  OxeVideoSetEngineForTesting(&g_engine);
  g_sessions[0] = MakeSession(9001, false);
  g_sessions[1] = MakeSession(9002, true);
  atexit(Teardown);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (Setup(), true);
  (void)ready;
  if (size < 1) return 0;
  const uint8_t flags = data[0];
  std::vector<uint8_t> packet(data + 1, data + size);
  if ((flags & 4) != 0 && packet.size() >= 12) {
    const uint32_t ssrc = kShareSsrcs[(flags >> 3) & 1];
    for (int i = 0; i < 4; ++i) packet[8 + i] = static_cast<uint8_t>(ssrc >> (24 - 8 * i));
  }
  CMediaAux* session = g_sessions[(flags >> 1) & 1];
  const uint32_t kind = (flags & 1) != 0 ? kMediaAuxPacketRtcp : kMediaAuxPacketRtp;
  // An exactly sized block, so a read past the packet is caught.
  uint8_t* block = packet.empty() ? nullptr : static_cast<uint8_t*>(malloc(packet.size()));
  if (block != nullptr) memcpy(block, packet.data(), packet.size());
  session->AuxRecvPacket(kind, block, static_cast<uint32_t>(packet.size()), 0);
  free(block);
  return 0;
}
