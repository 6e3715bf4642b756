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

#include "media/api/rtc_media_api.h"
#include "media/dataconf/rtc_aux_share_records.h"
#include "media/dataconf/rtc_dataconf_downstream.h"
#include "media/dataconf/rtc_dataconf_upstream.h"
#include "media/dataconf/rtc_media_dataconf.h"
#include "media/session/oxe_video_table.h"

namespace {

OXE_V_HANDLE const kEncoder = reinterpret_cast<OXE_V_HANDLE>(0x5A5A7722);

int32_t ReadFrame(OXE_V_HANDLE, OXE_V_DEC_INPUT_FRAME* frame) {
  if (frame != nullptr && frame->pcData != nullptr && frame->uiLength > 0) {
    volatile uint8_t last = frame->pcData[frame->uiLength - 1];
    (void)last;
  }
  return 0;
}

OxeVideoEngineApi g_engine;

// Takes every event block, with the track copy of a common-track event, as
// the application does.
void FreeEventBlock(uintptr_t, const MEDIA_EVENT* event) {
  if (event == nullptr || event->eventId != MEDIA_EVENT_AUX_NOTIFY || event->data == nullptr) return;
  const MEDIA_AUX_EVENT_INFO* info = static_cast<const MEDIA_AUX_EVENT_INFO*>(event->data);
  if (info->auxEventType == static_cast<uint32_t>(kAuxSubCommonTrack) && info->payload != nullptr &&
      info->payloadLength >= sizeof(AuxCommonTrack)) {
    free(static_cast<AuxCommonTrack*>(info->payload)->data);
  }
  free(info->payload);
}

int32_t DropPacket(uint64_t, uint32_t, const uint8_t*, uint32_t, uint32_t) { return 0; }

CMediaDataConf* g_session = nullptr;

void Teardown() {
  delete g_session;
  g_session = nullptr;
  OxeVideoSetEngineForTesting(nullptr);
}

void Setup() {
  MEDIA_SetCallback(&FreeEventBlock, 0);
  g_engine = *OxeVideoDefaultEngine();
  g_engine.Decoder_InputData = ReadFrame;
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
  DataConfDownStreamParams down{};
  down.codecs[0].codecType = 1;
  down.codecs[0].payloadType = 106;
  down.codecNum = 1;
  down.currBandwidth = 2000;
  down.maxBandwidth = 4000;
  down.antiLossType = 1;
  down.maxWidth = 1280;
  down.maxHeight = 720;
  down.decoder = 0x7000;
  down.sendPktCb = &DropPacket;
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
