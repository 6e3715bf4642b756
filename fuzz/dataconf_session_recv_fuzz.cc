// The data-conference session's receive path (CMediaDataConf::RecvPacket)
// over arbitrary received packets: kind 0 (media) and kind 1 (RTCP), with
// the up-stream flag clear and set, into a session whose up and down
// streams are open, so media reaches the receive connection and RTCP the
// split, the TMMBR answer and the down stream's feedback handling. The
// packet sits in a block of exactly its length. The decoder channel is a
// stand-in that reads every frame it is handed.
//
// Input: flags (1 byte: bit 0 RTCP, bit 1 the up-stream flag), then the
// packet.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/aux_fuzz_support.h"
#include "media/api/rtc_media_api.h"
#include "media/dataconf/rtc_aux_share_records.h"
#include "media/dataconf/rtc_dataconf_downstream.h"
#include "media/dataconf/rtc_dataconf_upstream.h"
#include "media/dataconf/rtc_media_dataconf.h"
#include "media/dataconf/testing/dataconf_stream_params.h"
#include "media/session/oxe_video_table.h"

namespace {

OXE_V_HANDLE const kEncoder = reinterpret_cast<OXE_V_HANDLE>(0x5A5A7722);

OxeVideoEngineApi g_engine;

int32_t DropPacket(uint64_t, uint32_t, const uint8_t*, uint32_t, uint32_t) { return 0; }

CMediaDataConf* g_session = nullptr;

void Teardown() {
  delete g_session;
  g_session = nullptr;
  OxeVideoSetEngineForTesting(nullptr);
}

void Setup() {
  MEDIA_SetCallback(&aux_fuzz::FreeEventBlock, 0);
  g_engine = *OxeVideoDefaultEngine();
  g_engine.Decoder_InputData = aux_fuzz::ReadFrame;
  g_engine.Encoder_SetDataCallBack = [](OXE_V_HANDLE h, uint64_t, OXE_V_ENC_DATA_CALLBACK) -> int32_t {
    return h == kEncoder ? 0 : 0xF00001;
  };
  OxeVideoSetEngineForTesting(&g_engine);
  // Outside the registry and without its queue: the streams are opened
  // directly, and what the receive path posts (the TMMBR it applies) is
  // refused by the absent queue.
  g_session = new CMediaDataConf(9101);
  DataConfUpStreamParams up{};
  up.startBandwidth = 1000;
  up.maxBandwidth = 2000;
  up.sendPktCb = &DropPacket;
  up.encoderHandle = reinterpret_cast<uintptr_t>(kEncoder);
  up.payloadType = 106;
  up.lossType = 1;
  g_session->UpStream()->SetSendPktCallback(0, &DropPacket);
  g_session->UpStream()->OpenTROXUpStream(up);
  const DataConfDownStreamParams down = aux_testing::DataConfDownParams(0x7000, &DropPacket, 0);
  g_session->DownStream()->OpenTROXDownStream(down);
  atexit(Teardown);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (Setup(), true);
  (void)ready;
  if (size < 1) return 0;
  const uint8_t flags = data[0];
  const size_t length = size - 1;
  // An exactly sized block, so a read past the packet is caught.
  uint8_t* block = length == 0 ? nullptr : static_cast<uint8_t*>(malloc(length));
  if (block != nullptr) memcpy(block, data + 1, length);
  g_session->RecvPacket(flags & 1, block, static_cast<uint32_t>(length), (flags >> 1) & 1);
  free(block);
  return 0;
}
