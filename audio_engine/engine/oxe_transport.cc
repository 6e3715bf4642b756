/*
 * Links a channel to the application: outgoing frames go to a registered callback, and incoming
 * records are copied into pool packets and queued. OXE_SetSendTransport checks the engine state,
 * callback and channel, then stores the callback with its user value in the channel's transport;
 * the send path reads both back through atomics. On receipt, a packet is taken from the receive
 * pool, filled, has its inner pointers moved to the copy, and is either queued or released.
 */
#include "audio_engine/engine/oxe_transport.h"

#include <stddef.h>
#include <string.h>

#include <new>

#include "audio_engine/engine/oxe_engine_run.h"
#include "audio_engine/engine/oxe_voice_engine_internal.h"
#include "audio_engine/utility/oxe_log.h"
#include "support/securec/securec.h"

namespace oxe_engine {
namespace {

constexpr uint32_t kRecvFailLogEvery = 250;

// Offset of `inner` from `base` when `inner` lies in [base, base + limit];
// false otherwise. Compared as integers: the record's pointers are untrusted.
bool OffsetInside(const uint8_t* base, const uint8_t* inner, uint32_t limit, uint32_t* offset) {
  uintptr_t start = reinterpret_cast<uintptr_t>(base);
  uintptr_t at = reinterpret_cast<uintptr_t>(inner);
  // The lower bound is tested first because the unsigned subtraction would wrap for an address
  // below the base. An offset equal to the limit passes, so an empty range at the very end is
  // accepted.
  if (at < start || at - start > limit) {
    return false;
  }
  *offset = static_cast<uint32_t>(at - start);
  return true;
}

// Rebases the copied payload and extension pointers from the caller's record
// onto `packet`, refusing ranges outside the received data.
bool RebaseRecord(OXE_Packet* packet, const uint8_t* recordData) {
  const uint32_t dataLen = packet->uiDataLen;
  // This comes first because the length becomes the limit for both pointer checks; once it fits
  // the data area, so does every offset accepted below.
  if (dataLen > OXE_PACKET_DATA_SIZE || packet->ucCsrcCount > OXE_PACKET_CSRC_NUM) {
    return false;
  }
  uint32_t offset = 0;
  if (packet->pucPayload == nullptr) {
    if (packet->uiPayloadLen != 0) {
      return false;
    }
  } else {
    // The offset is at most dataLen, so the subtraction cannot wrap, whereas adding offset and
    // length could. With dataLen 172 and the payload at offset 12, a length of 160 passes and 161
    // is refused.
    if (!OffsetInside(recordData, packet->pucPayload, dataLen, &offset) ||
        packet->uiPayloadLen > dataLen - offset) {
      return false;
    }
    packet->pucPayload = packet->aucData + offset;
  }
  if (packet->pucExtData == nullptr) {
    if (packet->usExtLen != 0) {
      return false;
    }
  } else {
    // The extension length counts 32-bit words: a value of 2 needs 8 bytes. It is widened before
    // multiplying, so even 65535 words cannot overflow.
    if (!OffsetInside(recordData, packet->pucExtData, dataLen, &offset) ||
        static_cast<uint32_t>(packet->usExtLen) * 4u > dataLen - offset) {
      return false;
    }
    packet->pucExtData = packet->aucData + offset;
  }
  return true;
}

}  // namespace

int32_t OXE_Transport_Create(OXE_Transport** out, uint32_t channel, OXE_PacketPool* recvPool) {
  // On either error return *out is left as it was.
  if (out == nullptr || recvPool == nullptr) {
    return OXE_TRANSPORT_ERR_INVALID;
  }
  OXE_Transport* transport = new (std::nothrow) OXE_Transport();
  if (transport == nullptr) {
    return OXE_TRANSPORT_ERR_NOMEM;
  }
  transport->uiChannel = channel;
  transport->ucFirstSend.store(0);
  transport->pSendEXProc.store(nullptr);
  transport->pUser.store(nullptr);
  transport->pstRecvPool = recvPool;
  transport->uiRecvFailCount.store(0);
  *out = transport;
  return 0;
}

void OXE_Transport_Free(OXE_Transport* transport) { delete transport; }

int32_t OXE_Transport_SetSendTransport(OXE_Transport* transport, OXE_SendEXProc proc, void* user) {
  if (transport == nullptr) {
    OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_ERR, "pstTransport is NULL!");
    return OXE_TRANSPORT_ERR_INVALID;
  }
  // The user value goes first: a sender that sees the new callback sees its value.
  transport->pUser.store(user);
  transport->pSendEXProc.store(proc);
  return 0;
}

int32_t OXE_Transport_StartSend(OXE_Transport* transport) {
  if (transport == nullptr) {
    OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_ERR, "pstTransport is NULL!");
    return OXE_TRANSPORT_ERR_INVALID;
  }
  // A missing callback does not stop the start; OXE_Transport_DataSend then returns an error for
  // each frame until one is set.
  if (transport->pSendEXProc.load() == nullptr) {
    OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_INFO, "no pSendEXProc, maybe downStream!");
  }
  return 0;
}

void OXE_Transport_SetRTPSending(OXE_Transport* transport) {
  if (transport == nullptr) {
    return;
  }
  transport->ucFirstSend.store(1);
  OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_INFO_KEY, "rtp packet send up 0.");
}

int32_t OXE_Transport_DataSend(OXE_Transport* transport, OXE_EncodedFrame* frame) {
  if (transport == nullptr) {
    return OXE_TRANSPORT_ERR_INVALID;
  }
  // Reading and clearing in one step gives one log line per OXE_Transport_SetRTPSending call, even
  // with several senders.
  if (transport->ucFirstSend.exchange(0) != 0) {
    OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_INFO_KEY, "[channel %u]rtp packet send up 1.",
            static_cast<unsigned>(transport->uiChannel));
  }
  // Loaded once, so the pointer tested is the pointer called. The user value is loaded after it,
  // mirroring the store order in OXE_Transport_SetSendTransport.
  OXE_SendEXProc proc = transport->pSendEXProc.load();
  if (proc == nullptr) {
    OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_INFO, "pSendEXProc is NULL");
    return OXE_TRANSPORT_ERR_INVALID;
  }
  proc(transport->pUser.load(), frame);
  return 0;
}

int32_t OXE_Transport_DataRecvEX(OXE_Transport* transport, const void* record, uint32_t size,
                                 int32_t isRtcp) {
  if (transport == nullptr) {
    return OXE_TRANSPORT_ERR_INVALID;
  }
  OXE_Packet* packet = nullptr;
  if (OXE_Packet_GetEmptyPack(transport->pstRecvPool, &packet) != 0) {
    // fetch_add returns the old count, so failures 1, 251, 501 and so on are logged.
    if (transport->uiRecvFailCount.fetch_add(1) % kRecvFailLogEvery == 0) {
      OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_ERR, "OXE_Packet_GetEmptyPack err in OXE_EngineRun_DataRecvEX");
    }
    return OXE_TRANSPORT_ERR_NO_PACKET;
  }
  const uint8_t* bytes = static_cast<const uint8_t*>(record);
  // The order matters: the size is checked before the copy, and the pointers are rebased only
  // after it. The copied pointers still refer to the caller's record, hence its data area is
  // passed as the base.
  bool valid = bytes != nullptr && size >= OXE_PACKET_RECORD_SIZE &&
               memcpy_s(packet, sizeof(*packet), bytes, OXE_TRANSPORT_RECORD_COPY) == 0 &&
               RebaseRecord(packet, bytes + offsetof(OXE_Packet, aucData));
  if (!valid) {
    // The packet was already taken from the pool, so a refused record must give it back here.
    OXE_PacketPool_ReleasePack(packet);
    OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_ERR, "INVALID PARAM in OXE_EngineRun_DataRecvEX");
    return OXE_TRANSPORT_ERR_INVALID;
  }
  memcpy_s(&packet->uiArrivalTime, sizeof(packet->uiArrivalTime),
           bytes + offsetof(OXE_Packet, uiArrivalTime), sizeof(packet->uiArrivalTime));
  packet->enPackType = isRtcp != 0 ? OXE_PACK_RTCP : OXE_PACK_RTP;
  // Queued last, once type and arrival time are set, and not touched afterwards.
  OXE_PacketPool_PutPack(transport->pstRecvPool, packet);
  return 0;
}

}  // namespace oxe_engine

int32_t OXE_SetSendTransport(int32_t iChannel, OXE_SendEXProc pSendEXProc, void* pUser) {
  static const char kName[] = "OXE_SetSendTransport";
  OXE_LOG_FN(OXE_LOG_MEDIAENGINE, OXE_LOG_API, kName, "--> OXE_SetSendTransport(%d)", iChannel);
  if (OXE_Engine_GetState() != OXE_STATE_INITED) {
    return OXE_Engine_ReportError(OXE_ERR_UNINITIALIZE, kName,
                                  "OXE_SetSendTransport---OXE UnInitialize");
  }
  // A null callback is refused, so this call can replace a callback but not remove one.
  if (pSendEXProc == nullptr) {
    return OXE_Engine_ReportError(OXE_ERR_INVALPARAM, kName, "OXE_SetSendTransport---INVALID PARAM");
  }
  uint32_t id = static_cast<uint32_t>(iChannel);
  // The sign test comes first: -1 would reach the channel check as 4294967295.
  if (iChannel < 0 || OXE_CheckChID(id) != 0) {
    return OXE_Engine_ReportError(OXE_ERR_INVALCHANNELID, kName,
                                  "OXE_SetSendTransport---INVALID CHANNEL");
  }
  // Held so the channel cannot be deleted between the lookup and the store.
  OXE_OS_CriticalSection* deleteLock = OXE_Engine_GetChannelDeleteLock();
  // Each path from here leaves the lock before it reports an error.
  OXE_OS_CriticalSection_Enter(deleteLock);
  OXE_Channel* channel = nullptr;
  int32_t result = OXE_EngineRun_GetChannel(&channel, id);
  if (result != 0) {
    OXE_OS_CriticalSection_Leave(deleteLock);
    return OXE_Engine_ReportError(result, kName, "OXE_SetSendTransport---INVALID CHANNEL 2");
  }
  // Callback and user value are two separate stores, so the pair is not replaced while the send
  // state is 1.
  if (channel->uiSendState.load() == 1) {
    OXE_OS_CriticalSection_Leave(deleteLock);
    return OXE_Engine_ReportError(OXE_ERR_STATE, kName,
                                  "OXE_SetSendTransport---Channelsend start  already!");
  }
  result = oxe_engine::OXE_Transport_SetSendTransport(
      static_cast<OXE_Transport*>(channel->pTransport), pSendEXProc, pUser);
  OXE_OS_CriticalSection_Leave(deleteLock);
  if (result != 0) {
    return OXE_Engine_ReportError(result, kName,
                                  "OXE_SetSendTransport---OXE_Transport_SetSendTransport Error");
  }
  OXE_LOG_FN(OXE_LOG_MEDIAENGINE, OXE_LOG_API, kName, "<-- OXE_SetSendTransport");
  OXE_Engine_SetLastError(0);
  return 0;
}
