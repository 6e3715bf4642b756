#include "netate/varn_netate_up.h"

#include <stddef.h>
#include <string.h>

#include <new>

#include "netate/log/netate_log_file.h"
#include "netate/rtp/oxe_rtcp.h"
#include "netate/rtp/oxe_rtp_info.h"
#include "netate/rtp/oxe_rtp_pack.h"

using varn_netate::Locked;
using varn_netate::OpScope;

namespace {

constexpr uint64_t kUpKindShift = 32;

// The copy handed to OnPacketHook: pointers into the packet's data area are
// moved into the copy, and the copy belongs to no pool or queue.
void CopyForHook(const OXE_Packet* from, OXE_Packet* to) {
  memcpy(to, from, sizeof(OXE_Packet));
  auto rebase = [from, to](uint8_t* p) -> uint8_t* {
    if (p == nullptr || p < from->aucData || p > from->aucData + OXE_PACKET_DATA_SIZE) {
      return nullptr;
    }
    return to->aucData + (p - from->aucData);
  };
  to->pucPayload = rebase(from->pucPayload);
  to->pucExtData = rebase(from->pucExtData);
  to->enPackType = OXE_PACK_RTP;
  to->pstOwner = nullptr;
  to->pstNext = nullptr;
  to->pstPrev = nullptr;
}

}  // namespace

VarnNetATEUp* VarnNetATEUp::Create() {
  VarnNetATEUpImpl* front = new (std::nothrow) VarnNetATEUpImpl();
  if (front != nullptr && !front->Ready()) {
    delete front;
    front = nullptr;
  }
  return front;
}

VarnNetATEUpImpl::VarnNetATEUpImpl() {
  memset(&m_netStat, 0, sizeof(m_netStat));
  memset(&m_codec, 0, sizeof(m_codec));
  m_opsLock = NetATE_MutexCreate();
  m_pathLock = NetATE_MutexCreate();
}

VarnNetATEUpImpl::~VarnNetATEUpImpl() {
  // The owner calls UnInit first; whatever is left is released here.
  ReleaseAll();
  NetATE_MutexDestroy(m_pathLock);
  NetATE_MutexDestroy(m_opsLock);
}

void VarnNetATEUpImpl::ReleaseAll() {
  OXE_PacketPool_Destroy(m_pool);
  m_pool = nullptr;
  OXE_AdaptNetATE_Delete(m_core);
  m_core = nullptr;
  OXE_RtpSession_Release(m_session);
  m_session = nullptr;
  m_codecValid = false;
  m_codecPending = false;
}

uint32_t VarnNetATEUpImpl::PoolFreeCount() const {
  return static_cast<uint32_t>(OXE_PacketPool_GetFreeCount(m_pool));
}

bool VarnNetATEUpImpl::StoredParams(OXE_NETATE_PARAMS_STRU* out) const {
  Locked path(m_pathLock);
  if (m_core == nullptr || m_core->pstInst == nullptr || out == nullptr) return false;
  *out = m_core->pstInst->stCtrl.stParams;
  return true;
}

int32_t VarnNetATEUpImpl::Init(uint32_t ssrc, NetATECodecEventCallback* codec,
                               const char* logPath) {
  OpScope op(m_opsLock, "Init");
  if (m_state.load() != VARN_NETATE_CREATED) return VARN_NETATE_ERR_STATE;
  NetATE_Log_Init(logPath);
  if (ssrc == VARN_NETATE_RANDOM_SSRC) {
    ssrc = (NetATE_Random() << 16) | (NetATE_Random() & 0xFFFFu);
  }
  Locked path(m_pathLock);
  m_ssrc = ssrc;
  m_codecCallback = codec;
  if (GenerateCNAME(&m_session, ssrc, ssrc) != OXE_RTP_OK ||
      OXE_AdaptNetATE_Create(&m_core) != 0 ||
      OXE_AdaptNetATE_RegCodecCallback(m_core, &CoreSetCodec, &CoreGetCodec, this) != 0 ||
      OXE_PacketPool_Create(&m_pool, VARN_NETATE_UP_POOL) != 0) {
    NETATE_LOG(NETATE_MOD_MEDIAENGINE, 0, "VarnNetATEUpImpl Init failed");
    ReleaseAll();
    return VARN_NETATE_FAIL;
  }
  memset(&m_netStat, 0, sizeof(m_netStat));
  m_link = OXE_NETATE_RTP_LINK{m_core, m_session};
  OXE_RtpSession_Attach(m_session, &m_netStat, &m_link, OXE_AdaptNetATE_RtpHooks());
  m_rttSeen = false;
  m_state.store(VARN_NETATE_INITIALISED);
  return op.Ok();
}

int32_t VarnNetATEUpImpl::UnInit() {
  OpScope op(m_opsLock, "UnInit");
  if (m_state.load() == VARN_NETATE_STARTED) Stop();
  if (m_state.load() != VARN_NETATE_INITIALISED) return VARN_NETATE_ERR_STATE;
  {
    Locked path(m_pathLock);
    m_state.store(VARN_NETATE_CREATED);
    ReleaseAll();
  }
  NetATE_Log_Close();
  return op.Ok();
}

int32_t VarnNetATEUpImpl::Start() {
  OpScope op(m_opsLock, "Start");
  if (m_state.load() != VARN_NETATE_INITIALISED) return VARN_NETATE_ERR_STATE;
  OXE_SendCodecInfo codec;
  if (NetATEGetSendCodec(&codec) != 0) {
    NETATE_LOG(NETATE_MOD_MEDIAENGINE, 0, "VarnNetATEUpImpl Start, get send codec failed");
    return VARN_NETATE_FAIL;
  }
  Locked path(m_pathLock);
  OXE_RtpSession_RestartLocal(m_session, static_cast<uint32_t>(codec.iPacketSize));
  if (m_session->uiRemoteSsrc != 0) DeleteSource(m_session, m_session->uiRemoteSsrc);
  OXE_NetStat_RestartSend(&m_netStat);
  m_state.store(VARN_NETATE_STARTED);
  return op.Ok();
}

int32_t VarnNetATEUpImpl::Stop() {
  OpScope op(m_opsLock, "Stop");
  if (m_state.load() != VARN_NETATE_STARTED) return VARN_NETATE_ERR_STATE;
  Locked path(m_pathLock);
  m_state.store(VARN_NETATE_INITIALISED);
  return op.Ok();
}

int32_t VarnNetATEUpImpl::SetLogPath(const char* path, int32_t enable) {
  OpScope op(m_opsLock, "SetLogPath");
  if (m_state.load() == VARN_NETATE_CREATED) return VARN_NETATE_ERR_STATE;
  if (enable == 0) return op.Ok();
  NetATE_Log_SetDocumentDir(enable);
  if (path == nullptr) return VARN_NETATE_ERR_PARAM;
  if (NetATE_Log_SetPath(path) != NETATE_LOG_OK) return VARN_NETATE_FAIL;
  return op.Ok();
}

// ---- send path (engine send thread) ----

int32_t VarnNetATEUpImpl::InputFrame(const OXE_SendFrameInfo* frame) {
  if (m_state.load() != VARN_NETATE_STARTED) return VARN_NETATE_ERR_STATE;
  if (frame == nullptr || (frame->uiPayloadLen > 0 && frame->pstPacket == nullptr) ||
      frame->uiPayloadLen > OXE_PACKET_DATA_SIZE) {
    return VARN_NETATE_ERR_PARAM;
  }
  OXE_Packet* rtcp = nullptr;
  OXE_Packet* rtp = nullptr;
  {
    Locked path(m_pathLock);
    // UnInit may have run between the first look and the lock.
    if (m_state.load() != VARN_NETATE_STARTED) return VARN_NETATE_ERR_STATE;
    OXE_Packet* p = nullptr;
    if (OXE_PacketPool_GetFreePack(m_pool, &p) != 0) {
      if (m_poolFullLog.Due()) NETATE_LOG(NETATE_MOD_MEDIAENGINE, 0, "NetSend Packetpool is full!");
      return VARN_NETATE_FAIL;
    }
    p->ucMarker = frame->ucMarker;
    p->ucPayloadType = static_cast<uint8_t>(frame->uiPayloadType);
    p->uiNewSeq = frame->uiNewSeq;
    p->uiMediaTimeStamp = frame->uiMediaTimeStamp;
    p->pucPayload = frame->pstPacket != nullptr ? frame->pstPacket->aucData : nullptr;
    p->uiPayloadLen = frame->uiPayloadLen;
    p->enPackType = OXE_PACK_RTP;
    p->ucMuteMark = frame->ucMuteMark;
    p->ucAudioLevel = frame->ucAudioLevel;
    p->ullUserId = frame->ullUserId;
    p->ucLevelOff = m_forcedForwarding.load(std::memory_order_relaxed);
    OXE_RtpInfo_SetEmbBytes(p, frame->ucFirstFrameFlag, frame->ucLaterFrameFlag);
    OXE_RtpInfo_SetEmbFlag(p, m_embFlag.load(std::memory_order_relaxed));
    const int32_t packed = PrepareInfoBeforePackRtp(m_session, p);
    if (packed != OXE_RTP_OK) {
      if (m_packErrorLog.Due()) {
        NETATE_LOG(NETATE_MOD_MEDIAENGINE, 0, "PrepareInfoBeforePackRtp failed %d", packed);
      }
      OXE_PacketPool_ReleasePack(p);
      return VARN_NETATE_FAIL;
    }
    p->uiSendTime = NetATE_GetTimeMs();
    p->llCaptureTime = frame->llCaptureTime;
    OXE_PacketPool_PutPack(m_pool, p);
    rtcp = RtcpScheduleLocked();
    rtp = TakeRtpLocked();
  }
  HandOut(rtcp, rtp);
  return VARN_NETATE_OK;
}

OXE_Packet* VarnNetATEUpImpl::RtcpScheduleLocked() {
  OXE_Packet* p = nullptr;
  if (OXE_PacketPool_GetFreePack(m_pool, &p) != 0) {
    if (m_poolFullLog.Due()) NETATE_LOG(NETATE_MOD_MEDIAENGINE, 0, "m_rtpSendPktPool is full!");
    return nullptr;
  }
  const int32_t ret = OXE_RtpRtcp_RTCPCtrl(m_session, p);
  if (ret == OXE_RTP_OK || ret == OXE_RTP_FEEDBACK_READY) return p;
  OXE_PacketPool_ReleasePack(p);
  return nullptr;
}

OXE_Packet* VarnNetATEUpImpl::TakeRtpLocked() {
  OXE_Packet* p = nullptr;
  if (OXE_PacketPool_GetPack(m_pool, &p) != 0) {
    NETATE_LOG(NETATE_MOD_MEDIAENGINE, 0, "SendRtpSchedule SendPktPool is empty!");
    return nullptr;
  }
  const int32_t ret = OXE_AdaptNetATE_Pack(m_core, p);
  if (ret != 0 && m_packErrorLog.Due()) {
    NETATE_LOG(NETATE_MOD_MEDIAENGINE, 0, "OXE_AdaptNetATE_Pack Error 0x%x", ret);
  }
  OXE_NetStat_UpdateSendStatistics(&m_netStat, p);
  return p;
}

void VarnNetATEUpImpl::HandOut(OXE_Packet* rtcp, OXE_Packet* rtp) {
  DataCallback* callback = m_dataCallback.load();
  if (rtcp != nullptr) {
    if (callback != nullptr) {
      callback->OnSendData(rtcp->aucData,
                           rtcp->uiDataLen | (static_cast<uint64_t>(VARN_NETATE_RTCP) << kUpKindShift));
    }
    OXE_PacketPool_ReleasePack(rtcp);
  }
  if (rtp != nullptr) {
    if (callback != nullptr) {
      callback->OnSendData(rtp->aucData, rtp->uiDataLen);
      OXE_Packet hook;
      CopyForHook(rtp, &hook);
      callback->OnPacketHook(&hook);
    }
    OXE_PacketPool_ReleasePack(rtp);
  }
}

// ---- received RTCP (caller's receive thread) ----

int32_t VarnNetATEUpImpl::InputFrame(const NetATEInputPacket* packet) {
  OpScope op(m_opsLock, "InputFrame");
  if (m_state.load() != VARN_NETATE_STARTED) {
    NETATE_LOG(NETATE_MOD_MEDIAENGINE, 0, "VarnNetATEUpImpl InputFrame status error!");
    return VARN_NETATE_ERR_STATE;
  }
  if (packet == nullptr || (packet->pucData == nullptr && packet->uiLength > 0)) {
    return VARN_NETATE_ERR_PARAM;
  }
  if (packet->iKind == VARN_NETATE_RTP) {
    NETATE_LOG(NETATE_MOD_MEDIAENGINE, 0, "VarnNetATEUpImpl receive RTP,something wrong!");
    return VARN_NETATE_FAIL;
  }
  if (packet->iKind != VARN_NETATE_RTCP) return op.Ok();
  {
    Locked path(m_pathLock);
    OXE_Packet* p = nullptr;
    if (OXE_PacketPool_GetFreePack(m_pool, &p) != 0) {
      NETATE_LOG(NETATE_MOD_MEDIAENGINE, 2, "NetSend Packetpool is full!");
      return VARN_NETATE_FAIL;
    }
    if (packet->uiLength > VARN_NETATE_MAX_INPUT) {
      OXE_PacketPool_ReleasePack(p);
      return VARN_NETATE_ERR_COPY;
    }
    if (packet->uiLength > 0) memcpy(p->aucData, packet->pucData, packet->uiLength);
    p->uiDataLen = packet->uiLength;
    p->uiRecvTime = NetATE_GetTimeMs();
    p->uiArrivalTime = p->uiRecvTime;
    p->enPackType = OXE_PACK_RTCP;
    // Reception reports give the round-trip time here, and the receiver's
    // loss feedback reaches the bandwidth and redundancy control.
    const int32_t parsed = OXE_RtpRtcp_ParseRtcpPacket(m_session, p);
    if (parsed != OXE_RTP_OK) {
      NETATE_LOG(NETATE_MOD_MEDIAENGINE, 0, ". InputFrame, RTCP parse Packet failed, err = 0x%x",
                 parsed);
    }
    OXE_PacketPool_ReleasePack(p);
    NetATEStatistics stats;
    memset(&stats, 0, sizeof(stats));
    OXE_RtpRtcpGetStats(m_session, &stats, 1);
    if (stats.Rtt > 1) m_rttSeen = true;
    if (m_rttSeen) {
      const int32_t ret = OXE_AdaptNetATE_SetNetDelay(m_core, static_cast<int32_t>(stats.Rtt / 2));
      if (ret != 0) {
        NETATE_LOG(NETATE_MOD_MEDIAENGINE, 0,
                   ". OXE_RecvPktDistribute, Call OXE_AdaptNetATE_SetNetDelay error, err = 0x%x",
                   ret);
      }
    }
  }
  ApplyPendingCodec();
  return op.Ok();
}

// ---- callbacks and settings ----

int32_t VarnNetATEUpImpl::RegisterDataOutputCallback(DataCallback* callback) {
  OpScope op(m_opsLock, "RegisterDataOutputCallback");
  if (callback == nullptr) return VARN_NETATE_ERR_PARAM;
  if (m_state.load() != VARN_NETATE_INITIALISED) return VARN_NETATE_ERR_STATE;
  m_dataCallback.store(callback);
  return op.Ok();
}

int32_t VarnNetATEUpImpl::UnRegisterDataOutputCallback() {
  m_dataCallback.store(nullptr);
  return VARN_NETATE_OK;
}

int32_t VarnNetATEUpImpl::SetNetATEParams(const OXE_NETATE_PARAMS_STRU* params) {
  OpScope op(m_opsLock, "SetNetATEParams");
  if (m_state.load() == VARN_NETATE_CREATED) return VARN_NETATE_ERR_STATE;
  if (params == nullptr) return VARN_NETATE_ERR_PARAM;
  OXE_NETATE_PARAMS_STRU p;
  if (NetATE_mmcpy(&p, sizeof(p), params, sizeof(p)) != 0) {
    NETATE_LOG(NETATE_MOD_MEDIAENGINE, 0, "memcpy_s failed!");
  }
  if (p.iMode == 1 && p.iRedDepth < 2) p.iRedDepth = 1;
  NETATE_LOG(NETATE_MOD_MEDIAENGINE, 2,
             ". SetNetATEParams, OXE_NETATE_PARAMS_STRU(%d,%d,%d,%d,%d,%d,%d,%d,%d,%d)", p.iMode,
             p.iStartBitRate, p.iMinBitRate, p.iMaxBitRate, p.iMaxPacketSize, p.iMinPacketSize,
             p.iRedDepth, p.iMaxRedDepth, p.iCoverage, p.iLossThreshold);
  // The core reads the codec from the cached copy: bring it up to date first.
  OXE_SendCodecInfo codec;
  if (NetATEGetSendCodec(&codec) != 0) return VARN_NETATE_FAIL;
  int32_t ret;
  {
    Locked path(m_pathLock);
    ret = OXE_AdaptNetATE_SetParams(m_core, &p);
  }
  ApplyPendingCodec();
  if (ret != 0) {
    NETATE_LOG(NETATE_MOD_MEDIAENGINE, 0, "OXE_AdaptNetATE_SetParams failed 0x%x", ret);
    return VARN_NETATE_FAIL;
  }
  Locked path(m_pathLock);
  if (!m_codecValid) return VARN_NETATE_FAIL;
  OXE_RtpSession_SetSendRate(m_session, m_codec.iSampleFreq);
  if (p.iMode == 0 && p.iRedDepth != 0 && m_codec.iSampleFreq > 0 && m_codec.iPacketSize > 0) {
    const int64_t ms = static_cast<int64_t>(m_codec.iPacketSize) * 1000 / m_codec.iSampleFreq;
    OXE_AdaptNetATE_SetPacketDuration(m_core, static_cast<uint32_t>(ms));
  }
  return op.Ok();
}

int32_t VarnNetATEUpImpl::GetNetATEParams(OXE_NETATE_PARAMS_STRU* params) {
  OpScope op(m_opsLock, "GetNetATEParams");
  if (m_state.load() == VARN_NETATE_CREATED) return VARN_NETATE_ERR_STATE;
  if (params == nullptr) return VARN_NETATE_ERR_PARAM;
  Locked path(m_pathLock);
  if (OXE_AdaptNetATE_GetParams(m_core, params) != 0) return VARN_NETATE_FAIL;
  return op.Ok();
}

int32_t VarnNetATEUpImpl::SetRedundancyPT(uint32_t payloadType) {
  OpScope op(m_opsLock, "SetRedundancyPT");
  if (m_state.load() == VARN_NETATE_CREATED) return VARN_NETATE_ERR_STATE;
  OXE_SendCodecInfo codec;
  if (NetATEGetSendCodec(&codec) != 0) {
    NETATE_LOG(NETATE_MOD_MEDIAENGINE, 0, "---> SetRedundancyPT getCodec failed!");
    return VARN_NETATE_FAIL;
  }
  if (payloadType == static_cast<uint32_t>(codec.iPayloadType)) {
    NETATE_LOG(NETATE_MOD_MEDIAENGINE, 0, "---> SetRedundancyPT redundancyPt cannot set %u",
               payloadType);
    return VARN_NETATE_ERR_PARAM;
  }
  // Values that do not fit a payload type reach the core as refused ones.
  const int32_t pt = payloadType > 0xFFu ? 0x100 : static_cast<int32_t>(payloadType);
  Locked path(m_pathLock);
  const int32_t ret = OXE_AdaptNetATE_SetREDPt(m_core, pt);
  if (ret != 0) {
    NETATE_LOG(NETATE_MOD_MEDIAENGINE, 0, "---> OXE_AdaptNetATE_SetREDPt failed %d", ret);
    return VARN_NETATE_FAIL;
  }
  return op.Ok();
}

int32_t VarnNetATEUpImpl::SetRedundancyPTMode(uint32_t mode) {
  OpScope op(m_opsLock, "SetRedundancyPTMode");
  if (m_state.load() == VARN_NETATE_CREATED) return VARN_NETATE_ERR_STATE;
  if (mode > 1) return VARN_NETATE_ERR_PARAM;
  Locked path(m_pathLock);
  if (OXE_AdaptNetATE_SetREDMode(m_core, static_cast<int32_t>(mode)) != 0) {
    return VARN_NETATE_FAIL;
  }
  return op.Ok();
}

int32_t VarnNetATEUpImpl::GetRemoteReport(NetATERemoteReport* report) {
  OpScope op(m_opsLock, "GetRemoteReport");
  if (m_state.load() != VARN_NETATE_STARTED) return VARN_NETATE_ERR_STATE;
  if (report == nullptr) return VARN_NETATE_ERR_PARAM;
  Locked path(m_pathLock);
  if (m_session->uiRemoteSsrc == 0) return op.Ok();
  const uint32_t now = NetATE_GetTimeMs();
  OXE_RTP_SOURCE_STRU* remote = LookupSource(m_session, m_session->uiRemoteSsrc, now);
  if (remote == nullptr || remote->ucSrReceived == 0) return op.Ok();
  report->uiSinceLastSrMs = now - remote->uiSrRecvTime;
  report->ucFractionLost = remote->ucRbFraction > remote->ucRbFractionMax
                               ? remote->ucRbFraction
                               : remote->ucRbFractionMax;
  report->iCumLost = remote->iRbCumLost;
  report->uiExtHighestSeq = remote->uiRbExtHighest;
  report->uiJitterMs = remote->uiRbJitterMs;
  report->uiLsr = remote->uiRbLsr;
  report->uiDlsr = remote->uiRbDlsr;
  report->uiRttMs = remote->uiRttLast;
  return op.Ok();
}

int32_t VarnNetATEUpImpl::EnableRtpExtension(int32_t enable) {
  OpScope op(m_opsLock, "EnableRtpExtension");
  if (m_state.load() == VARN_NETATE_CREATED) return VARN_NETATE_ERR_STATE;
  Locked path(m_pathLock);
  OXE_RtpSession_EnableRtpExtension(m_session, enable != 0 ? 1 : 0);
  return op.Ok();
}

int32_t VarnNetATEUpImpl::GetNetStatistics(NetATEStatistics* stats) {
  OpScope op(m_opsLock, "GetNetStatistics");
  if (m_state.load() == VARN_NETATE_CREATED) {
    NETATE_LOG(NETATE_MOD_MEDIAENGINE, 0, "VarnNetATEUpImpl GetNetStatistics status error!");
    return VARN_NETATE_ERR_STATE;
  }
  if (stats == nullptr) return VARN_NETATE_ERR_PARAM;
  Locked path(m_pathLock);
  uint32_t largest = 0;
  uint32_t current = 0;
  if (OXE_AdaptNetATE_GetRedDepth(m_core, &largest, &current) == 0) {
    stats->RedDph = static_cast<uint16_t>(current);
  }
  OXE_RtpRtcpGetStats(m_session, stats, 0);
  return op.Ok();
}

int32_t VarnNetATEUpImpl::AudioForcedForwarding(int32_t enable) {
  m_forcedForwarding.store(enable != 0 ? 1 : 0);
  NETATE_LOG(NETATE_MOD_MEDIAENGINE, 2, "---> EnableForcedForwarding %d", enable);
  return VARN_NETATE_OK;
}

int32_t VarnNetATEUpImpl::AutoEtractAudioEMB(int32_t enable) {
  m_embFlag.store(enable != 0 ? 1 : 0);
  NETATE_LOG(NETATE_MOD_MEDIAENGINE, 2, "---> AutoEtractAudioEMB %d", enable);
  return VARN_NETATE_OK;
}

// ---- codec access ----

int32_t VarnNetATEUpImpl::CoreSetCodec(void* user, const OXE_SendCodecInfo* codec) {
  VarnNetATEUpImpl* self = static_cast<VarnNetATEUpImpl*>(user);
  if (self == nullptr || codec == nullptr || self->m_codecCallback == nullptr) {
    return VARN_NETATE_FAIL;
  }
  self->m_codec = *codec;
  self->m_codecValid = true;
  self->m_codecPending = true;
  return VARN_NETATE_OK;
}

int32_t VarnNetATEUpImpl::CoreGetCodec(void* user, OXE_SendCodecInfo* codec) {
  VarnNetATEUpImpl* self = static_cast<VarnNetATEUpImpl*>(user);
  if (self == nullptr || codec == nullptr || !self->m_codecValid) return VARN_NETATE_FAIL;
  *codec = self->m_codec;
  return VARN_NETATE_OK;
}

int32_t VarnNetATEUpImpl::NetATEGetSendCodec(OXE_SendCodecInfo* codec) {
  memset(codec, 0, sizeof(*codec));
  if (m_codecCallback == nullptr) return VARN_NETATE_FAIL;
  const int32_t ret = m_codecCallback->GetSendCodec(codec);
  if (ret != 0) {
    NETATE_LOG(NETATE_MOD_MEDIAENGINE, 0, "NetATEGetSendCodec GetCurrentCodec failed %d", ret);
    return VARN_NETATE_FAIL;
  }
  Locked path(m_pathLock);
  m_codec = *codec;
  m_codecValid = true;
  m_codecPending = false;
  return VARN_NETATE_OK;
}

int32_t VarnNetATEUpImpl::NetATESetSendCodec(const OXE_SendCodecInfo* codec) {
  if (m_codecCallback == nullptr) return VARN_NETATE_FAIL;
  const int32_t ret = m_codecCallback->SetSendCodec(codec);
  if (ret != 0) {
    NETATE_LOG(NETATE_MOD_MEDIAENGINE, 0, "NetATESetSendCodec failed %d", ret);
    return VARN_NETATE_FAIL;
  }
  NETATE_LOG(NETATE_MOD_MEDIAENGINE, 2, " NetATESetSendCodec %s %d %d %d %d %d %d %d",
             codec->cCodecName, codec->iSampleFreq, codec->iRate, codec->iPacketSize,
             codec->iPayloadType, codec->cLossPercent, codec->iChannels, codec->cFecFlag);
  return VARN_NETATE_OK;
}

void VarnNetATEUpImpl::ApplyPendingCodec() {
  OXE_SendCodecInfo codec;
  {
    Locked path(m_pathLock);
    if (!m_codecPending) return;
    m_codecPending = false;
    codec = m_codec;
  }
  if (NetATESetSendCodec(&codec) != 0) {
    // The encoder kept its codec: let the core see what it really is.
    OXE_SendCodecInfo actual;
    NetATEGetSendCodec(&actual);
  }
}
