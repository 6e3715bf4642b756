// Received audio RTP of the network adaptation: the whole input is one packet.
// It goes through the RTP parse with source bookkeeping, the network
// statistics and the redundancy decoder (as RED and as a plain packet), and
// every frame the reorder buffer releases is checked to lie inside its packet.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "netate/core/oxe_net_stat.h"
#include "netate/core/oxe_redundancy.h"
#include "netate/rtp/oxe_rtp_pack.h"
#include "netate/rtp/oxe_rtp_session.h"

namespace {

struct State {
  OXE_RTP_SESSION_STRU* session = nullptr;
  OXE_RED_STRU* red = nullptr;
  OXE_NETSTAT_STRU stat;
  OXE_Packet* packet = nullptr;
  OXE_Packet* out = nullptr;
};

void Check(const OXE_Packet* p) {
  const uint8_t* begin = p->aucData;
  const uint8_t* end = p->aucData + p->uiDataLen;
  if (p->uiDataLen > OXE_PACKET_DATA_SIZE) __builtin_trap();
  if (p->pucPayload < begin || p->pucPayload + p->uiPayloadLen > end) __builtin_trap();
  if (p->ucExtension != 0 && (p->pucExtData < begin || p->pucExtData + 4u * p->usExtLen > end)) {
    __builtin_trap();
  }
}

State& Get() {
  static State s;
  if (s.packet == nullptr) {
    std::memset(&s.stat, 0, sizeof(s.stat));
    s.packet = new OXE_Packet;
    s.out = new OXE_Packet;
    std::memset(s.out, 0, sizeof(OXE_Packet));
    OXE_Red_Create(&s.red);
    OXE_Red_SetPacketDuration(s.red, 20);
  }
  if (s.session == nullptr || s.session->uiSourceCount > 64) {
    OXE_RtpSession_Release(s.session);
    GenerateCNAME(&s.session, 1, 2);
    OXE_RtpSession_Attach(s.session, &s.stat, nullptr, nullptr);
  }
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  State& s = Get();
  OXE_Packet* p = s.packet;
  std::memset(p, 0, sizeof(OXE_Packet));
  std::memcpy(p->aucData, data, size < OXE_PACKET_DATA_SIZE ? size : OXE_PACKET_DATA_SIZE);
  p->uiDataLen = static_cast<uint32_t>(size);
  p->uiRecvTime = static_cast<uint32_t>(size) * 20u;
  const int32_t ret = ParseRtpUpdateSource(s.session, p);
  if (ret == 0) {
    Check(p);
    OXE_NetStat_Update_Statistics(&s.stat, p, size & 1);
    OXE_NetStat_UpdateRecoveredGap(&s.stat, p->usSeqNum);
    // Decode once as RED (the packet's own type) and once as a plain packet.
    OXE_Red_SetPayloadType(s.red, p->ucPayloadType);
    OXE_Red_Decode(s.red, p, p->uiDataLen, p->uiRecvTime);
    OXE_Red_SetPayloadType(s.red, static_cast<uint8_t>(p->ucPayloadType + 1));
    OXE_Red_Decode(s.red, p, p->uiDataLen, p->uiRecvTime);
    uint32_t length = 0;
    uint32_t ready = 1;
    for (int i = 0; i < OXE_RED_REORDER_SIZE + 1 && ready != 0; ++i) {
      OXE_Red_Release(s.red, s.out, &length, &ready);
      if (ready != 0 && (length > OXE_RED_ENTRY_BYTES || length != s.out->uiDataLen)) {
        __builtin_trap();
      }
    }
    OXE_Red_Reset(s.red);
  } else if (ret != 4) {
    __builtin_trap();
  }
  OXE_NETSTAT_RESULT_STRU result;
  OXE_NetStat_GetStatistics(&s.stat, &result, size & 2);
  return 0;
}
