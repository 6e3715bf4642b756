// The channel transport: the small per-channel record that connects a channel
// to the network side without any socket. Outgoing packets are handed by
// "VARN_UDPSend" to the send callback the media layer's audio up stream
// registered (OXE_SetSendTransport); incoming packet records from the media
// layer are copied into the channel's receive pool.
//
// The run state creates the record with the channel and frees it with the
// channel (oxe_engine_run). The send thread calls OXE_Transport_DataSend for
// every outgoing packet, under the run state's send mutex, and the callback
// runs with that mutex held; the media layer's receive thread calls
// OXE_Transport_DataRecvEX under the receive mutex. The callback is replaced
// only while the channel is not sending.
#ifndef AUDIO_ENGINE_ENGINE_OXE_TRANSPORT_H
#define AUDIO_ENGINE_ENGINE_OXE_TRANSPORT_H

#include <stdint.h>

#include <atomic>

#include "audio_engine/engine/oxe_encoded_frame.h"
#include "audio_engine/utility/oxe_packet_pool.h"
#include "platform/rtc_export.h"

#define OXE_TRANSPORT_ERR_INVALID 0x4301    // 17153: null record, no callback, bad record
#define OXE_TRANSPORT_ERR_NOMEM 0x4303      // 17155
#define OXE_TRANSPORT_ERR_NO_PACKET 0x430F  // 17167: receive pool has no free packet
// The copied part of a received record: every field from the data area
// through the delay words and the first 4 bytes of the reserved area after them.
#define OXE_TRANSPORT_RECORD_COPY 2224

extern "C" {
// The media layer's send callback: called on "VARN_UDPSend" with the user
// value given at registration and the packet's descriptor, both valid only
// during the call. The result is not used.
typedef int32_t (*OXE_SendEXProc)(void* user, OXE_EncodedFrame* frame);
}

struct OXE_Transport {
  uint32_t uiChannel;
  // Set when sending starts; the first packet sent afterwards clears it.
  std::atomic<uint8_t> ucFirstSend;
  std::atomic<OXE_SendEXProc> pSendEXProc;
  std::atomic<void*> pUser;
  OXE_PacketPool* pstRecvPool;  // the channel's, not owned
  std::atomic<uint32_t> uiRecvFailCount;
};

namespace oxe_engine {

// A cleared record for `channel` in *out. 0; 17153 for a null out-pointer or
// pool; 17155 without memory.
int32_t OXE_Transport_Create(OXE_Transport** out, uint32_t channel, OXE_PacketPool* recvPool);
// Frees the record (null accepted).
void OXE_Transport_Free(OXE_Transport* transport);
// Stores the callback and its user value. 0, or 17153 for a null record.
int32_t OXE_Transport_SetSendTransport(OXE_Transport* transport, OXE_SendEXProc proc, void* user);
// Called when the channel starts sending: 0 (also without a callback, which a
// receive-only channel never registers), 17153 for a null record.
int32_t OXE_Transport_StartSend(OXE_Transport* transport);
// Sets the first-send flag so the next packet sent is logged.
void OXE_Transport_SetRTPSending(OXE_Transport* transport);
// Hands one outgoing packet's descriptor to the callback (send thread).
// 0, or 17153 for a null record or when no callback is registered.
int32_t OXE_Transport_DataSend(OXE_Transport* transport, OXE_EncodedFrame* frame);
// Copies a received packet record (the media layer's OXE_Packet layout, at
// least OXE_PACKET_RECORD_SIZE bytes) into a free packet of the receive pool
// and queues it; `isRtcp` non-zero marks it RTCP. The record is untrusted: its
// data length, payload and extension ranges and CSRC count must lie inside the
// record. 0; 17167 when the pool has no free packet; 17153 for a short or
// malformed record (the packet goes back to the free queue).
int32_t OXE_Transport_DataRecvEX(OXE_Transport* transport, const void* record, uint32_t size,
                                 int32_t isRtcp);

}  // namespace oxe_engine

extern "C" {
// Registers the send callback of channel `iChannel`. 0, or -1 with the last
// error: 5 engine not initialised, 2 null callback, 3 invalid channel, 4103
// empty channel slot, 6 channel already sending, or the transport's code.
// Any API thread.
RTC_EXPORT int32_t OXE_SetSendTransport(int32_t iChannel, OXE_SendEXProc pSendEXProc,
                                        void* pUser);
}

#endif  // AUDIO_ENGINE_ENGINE_OXE_TRANSPORT_H
