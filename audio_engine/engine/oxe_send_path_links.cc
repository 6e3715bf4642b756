/*
 * Adapts the codec table and the channel transport to two kinds of caller: a function table filled
 * by OXE_SendPath_FillLinks, and C entries with fixed names. Both kinds reach the transport
 * through the same wrappers, which carry its typed handle as a void pointer and cast it back
 * without a check. A handle passed in must therefore be one that TransportCreate gave out.
 */
#include "audio_engine/engine/oxe_send_path_links.h"

#include "audio_engine/codec/oxe_codec_mgr.h"
#include "audio_engine/engine/oxe_transport.h"

namespace oxe_engine {

int32_t TransportCreate(void** transport, uint32_t channel, OXE_PacketPool* recvPool) {
  if (transport == nullptr) {
    return OXE_TRANSPORT_ERR_INVALID;
  }
  // A typed local is needed because a void** cannot stand in for an OXE_Transport**. It starts as
  // null and is copied out whatever the result, so the caller's pointer is overwritten on failure
  // too.
  OXE_Transport* made = nullptr;
  int32_t result = OXE_Transport_Create(&made, channel, recvPool);
  *transport = made;
  return result;
}

void TransportFree(void* transport) { OXE_Transport_Free(static_cast<OXE_Transport*>(transport)); }

int32_t TransportStartSend(void* transport) {
  return OXE_Transport_StartSend(static_cast<OXE_Transport*>(transport));
}

int32_t TransportDataSend(void* transport, OXE_EncodedFrame* frame) {
  return OXE_Transport_DataSend(static_cast<OXE_Transport*>(transport), frame);
}

void OXE_SendPath_FillLinks(OXE_EngineLinks* links) {
  if (links == nullptr) {
    return;
  }
  links->pfnCodecMgrClear = OXE_Codec_Mgr_Clear;
  links->pfnCodecMgrCallBackRegCodec = OXE_Codec_Mgr_CallBackRegCodec;
  // Delete and clear are the same function here, as they are for the C entry OXE_Codec_Mgr_Delete.
  links->pfnCodecMgrDelete = OXE_Codec_Mgr_Clear;
  links->pfnTransportCreate = TransportCreate;
  links->pfnTransportFree = TransportFree;
  links->pfnTransportStartSend = TransportStartSend;
  links->pfnTransportDataSend = TransportDataSend;
}

}  // namespace oxe_engine

// The engine's default neighbour table names these C entries; they reach the
// codec table and the channel transport.
extern "C" {
int32_t OXE_Transport_Create(void** transport, uint32_t channel, OXE_PacketPool* recvPool) {
  return oxe_engine::TransportCreate(transport, channel, recvPool);
}
void OXE_Transport_Free(void* transport) { oxe_engine::TransportFree(transport); }
int32_t OXE_Transport_StartSend(void* transport) {
  return oxe_engine::TransportStartSend(transport);
}
int32_t OXE_Transport_DataSend(void* transport, OXE_EncodedFrame* frame) {
  return oxe_engine::TransportDataSend(transport, frame);
}
// The oxe_engine qualifier matters: without it the name would find this C function itself and
// recurse without end.
void OXE_Codec_Mgr_Clear(void) { oxe_engine::OXE_Codec_Mgr_Clear(); }
int32_t OXE_Codec_Mgr_CallBackRegCodec(void) {
  return oxe_engine::OXE_Codec_Mgr_CallBackRegCodec();
}
void OXE_Codec_Mgr_Delete(void) { oxe_engine::OXE_Codec_Mgr_Clear(); }
}  // extern "C"
