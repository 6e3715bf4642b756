#include "netate/varn_netate_down.h"

#include <string.h>

#include <new>

#include "netate/log/netate_log_file.h"
#include "netate/rtp/oxe_rtcp.h"
#include "netate/rtp/oxe_rtp_info.h"
#include "netate/rtp/oxe_rtp_pack.h"

using varn_netate::Locked;
using varn_netate::OpScope;

namespace {

constexpr uint64_t kKindShift = 32;
constexpr int32_t kRateStep = 8000;
constexpr int32_t kSeqSpan = 65536;
constexpr int32_t kSeqHalf = 32768;

}  // namespace

VarnNetATEDown* VarnNetATEDown::Create() {
  VarnNetATEDownImpl* front = new (std::nothrow) VarnNetATEDownImpl();
  if (front != nullptr && !front->Ready()) {
    delete front;
    front = nullptr;
  }
  return front;
}

VarnNetATEDownImpl::VarnNetATEDownImpl() {
  memset(&m_netStat, 0, sizeof(m_netStat));
  m_opsLock = NetATE_MutexCreate();
  m_procLock = NetATE_MutexCreate();
}

VarnNetATEDownImpl::~VarnNetATEDownImpl() {
  ReleaseAll();
  NetATE_MutexDestroy(m_procLock);
  NetATE_MutexDestroy(m_opsLock);
}

void VarnNetATEDownImpl::ReleaseAll() {
  OXE_PacketPool_Destroy(m_pool);
  m_pool = nullptr;
  OXE_AdaptNetATE_Delete(m_core);
  m_core = nullptr;
  OXE_RtpSession_Release(m_session);
  m_session = nullptr;
  delete m_out;
  m_out = nullptr;
}

uint32_t VarnNetATEDownImpl::AppliedPacketMs() const {
  Locked proc(m_procLock);
  return m_appliedMs;
}

uint32_t VarnNetATEDownImpl::QueuedCount() const {
  return static_cast<uint32_t>(OXE_PacketPool_GetDataCount(m_pool));
}

uint32_t VarnNetATEDownImpl::ParseErrorCount() const {
  Locked proc(m_procLock);
  return m_parseErrors;
}

int32_t VarnNetATEDownImpl::Init(uint32_t remoteSsrc, uint32_t localSsrc, const char* logPath) {
  OpScope op(m_opsLock, "Init");
  if (m_state.load() != VARN_NETATE_CREATED) return VARN_NETATE_ERR_STATE;
  NetATE_Log_Init(logPath);
  Locked proc(m_procLock);
  m_remoteSsrc = remoteSsrc;
  if (GenerateCNAME(&m_session, remoteSsrc, localSsrc) != OXE_RTP_OK) {
    NETATE_LOG(NETATE_MOD_MEDIAENGINE, 0, "VarnNetATEDownImpl Init, session failed");
    return VARN_NETATE_FAIL;
  }
  m_out = new (std::nothrow) OXE_Packet;
  if (OXE_AdaptNetATE_Create(&m_core) != 0 || m_out == nullptr ||
      OXE_PacketPool_Create(&m_pool, VARN_NETATE_DOWN_POOL) != 0) {
    NETATE_LOG(NETATE_MOD_MEDIAENGINE, 0, "VarnNetATEDownImpl Init failed");
    ReleaseAll();
    return VARN_NETATE_FAIL;
  }
  memset(m_out, 0, sizeof(OXE_Packet));
  memset(&m_netStat, 0, sizeof(m_netStat));
  m_link = OXE_NETATE_RTP_LINK{m_core, m_session};
  OXE_RtpSession_Attach(m_session, &m_netStat, &m_link, OXE_AdaptNetATE_RtpHooks());
  m_state.store(VARN_NETATE_INITIALISED);
  return op.Ok();
}

int32_t VarnNetATEDownImpl::UnInit() {
  OpScope op(m_opsLock, "UnInit");
  if (m_state.load() == VARN_NETATE_STARTED) Stop();
  if (m_state.load() != VARN_NETATE_INITIALISED) return VARN_NETATE_ERR_STATE;
  {
    Locked proc(m_procLock);
    m_state.store(VARN_NETATE_CREATED);
    ReleaseAll();
  }
  NetATE_Log_Close();
  return op.Ok();
}

int32_t VarnNetATEDownImpl::Start() {
  OpScope op(m_opsLock, "Start");
  if (m_state.load() != VARN_NETATE_INITIALISED) return VARN_NETATE_ERR_STATE;
  Locked proc(m_procLock);
  OXE_AdaptNetATE_Reset(m_core);
  DeleteSource(m_session, m_remoteSsrc);
  OXE_NetStat_RestartRecv(&m_netStat);
  const uint32_t now = NetATE_GetTimeMs();
  m_lastArrival = now;
  m_rttSeen = false;
  m_parseErrors = 0;
  m_lastStatLog = now;
  m_state.store(VARN_NETATE_STARTED);
  return op.Ok();
}

int32_t VarnNetATEDownImpl::Stop() {
  OpScope op(m_opsLock, "Stop");
  if (m_state.load() != VARN_NETATE_STARTED) return VARN_NETATE_ERR_STATE;
  Locked proc(m_procLock);
  m_state.store(VARN_NETATE_INITIALISED);
  return op.Ok();
}

int32_t VarnNetATEDownImpl::SetLogPath(const char* path, int32_t enable) {
  OpScope op(m_opsLock, "SetLogPath");
  if (m_state.load() == VARN_NETATE_CREATED) return VARN_NETATE_ERR_STATE;
  if (enable == 0) return op.Ok();
  NetATE_Log_SetDocumentDir(enable);
  if (path == nullptr) return VARN_NETATE_ERR_PARAM;
  if (NetATE_Log_SetPath(path) != NETATE_LOG_OK) return VARN_NETATE_FAIL;
  return op.Ok();
}

int32_t VarnNetATEDownImpl::RegisterDataOutputCallback(DataCallback* callback) {
  OpScope op(m_opsLock, "RegisterDataOutputCallback");
  if (callback == nullptr) return VARN_NETATE_ERR_PARAM;
  if (m_state.load() != VARN_NETATE_INITIALISED) return VARN_NETATE_ERR_STATE;
  m_dataCallback.store(callback);
  return op.Ok();
}

// Per packet: no entry and exit lines here.
int32_t VarnNetATEDownImpl::InputFrame(const NetATEInputPacket* packet) {
  Locked ops(m_opsLock);
  if (m_state.load() != VARN_NETATE_STARTED) {
    if (m_stateLog.Due()) NETATE_LOG(NETATE_MOD_MEDIAENGINE, 0, "InputFrame status error!");
    return VARN_NETATE_ERR_STATE;
  }
  if (packet == nullptr || (packet->pucData == nullptr && packet->uiLength > 0)) {
    return VARN_NETATE_ERR_PARAM;
  }
  if (m_dataCallback.load() == nullptr) {
    if (m_stateLog.Due()) NETATE_LOG(NETATE_MOD_MEDIAENGINE, 0, "dataCallback is null!");
    return VARN_NETATE_FAIL;
  }
  // The stream passes RTP and RTCP only; anything else is not queued.
  if (packet->iKind != VARN_NETATE_RTP && packet->iKind != VARN_NETATE_RTCP) {
    return VARN_NETATE_OK;
  }
  OXE_Packet* p = nullptr;
  if (OXE_PacketPool_GetFreePack(m_pool, &p) != 0) {
    if (m_poolFullLog.Due()) NETATE_LOG(NETATE_MOD_MEDIAENGINE, 0, "NetSend Packetpool is full!");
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
  p->enPackType = packet->iKind == VARN_NETATE_RTCP ? OXE_PACK_RTCP : OXE_PACK_RTP;
  OXE_PacketPool_PutPack(m_pool, p);
  return VARN_NETATE_OK;
}

int32_t VarnNetATEDownImpl::SetDecFrequency(int32_t sampleRate) {
  OpScope op(m_opsLock, "SetDecFrequency");
  NETATE_LOG(NETATE_MOD_MEDIAENGINE, 2, "---> SetDecFrequency,frequency:%d", sampleRate);
  if (m_state.load() == VARN_NETATE_CREATED) return VARN_NETATE_ERR_STATE;
  Locked proc(m_procLock);
  OXE_RtpSession_SetRecvRate(m_session, sampleRate);
  OXE_AdaptNetATE_SetFrequency(m_core, sampleRate);
  m_recvRate = sampleRate;
  return op.Ok();
}

int32_t VarnNetATEDownImpl::SetNetATEParams(const int32_t* mode) {
  OpScope op(m_opsLock, "SetNetATEParams");
  if (m_state.load() != VARN_NETATE_INITIALISED) return VARN_NETATE_ERR_STATE;
  if (mode == nullptr) return VARN_NETATE_ERR_PARAM;
  Locked proc(m_procLock);
  if (OXE_AdaptNetATE_SetMode(m_core, *mode) != 0) return VARN_NETATE_FAIL;
  return op.Ok();
}

int32_t VarnNetATEDownImpl::GetActiveTime() {
  OpScope op(m_opsLock, "GetActiveTime");
  if (m_state.load() != VARN_NETATE_STARTED) return VARN_NETATE_ERR_STATE;
  Locked proc(m_procLock);
  NetATEStatistics stats;
  memset(&stats, 0, sizeof(stats));
  OXE_RtpRtcpGetStats(m_session, &stats, 1);
  op.Ok();
  return static_cast<int32_t>(stats.ActTime);
}

void VarnNetATEDownImpl::ResetJitter(int32_t) { m_jitterRestart.store(1); }

// ---- processing (session's receive thread) ----

void VarnNetATEDownImpl::PacketProcess() {
  // The receiver report leaves after the processing mutex is released: it
  // goes to the application's send function, which may hand a packet back
  // into the layer at once (this front's or another's InputFrame takes an
  // operations mutex, which comes before a processing mutex) or read a
  // front's statistics (operations, then processing). Sent under the
  // processing mutex, such a call would order the mutexes backwards against
  // the media thread's operations and the statistics callers.
  uint8_t report[OXE_PACKET_DATA_SIZE];
  uint32_t reportLength = 0;
  DataCallback* callback = nullptr;
  {
    Locked proc(m_procLock);
    if (m_state.load() != VARN_NETATE_STARTED) {
      if (m_stateLog.Due()) NETATE_LOG(NETATE_MOD_MEDIAENGINE, 0, "InputFrame status error!");
      return;
    }
    callback = m_dataCallback.load();
    if (callback == nullptr) {
      if (m_stateLog.Due()) NETATE_LOG(NETATE_MOD_MEDIAENGINE, 0, "dataCallback is null!");
      return;
    }
    OXE_Packet* p = nullptr;
    while (OXE_PacketPool_GetPack(m_pool, &p) == 0) {
      if (p->enPackType == OXE_PACK_RTCP) {
        ProcessRtcp(p);
      } else {
        ProcessRtp(p);
      }
      OXE_PacketPool_ReleasePack(p);
    }
    if (!ReleaseOrdered(callback)) return;
    reportLength = RtcpScheduleLocked(report);
  }
  if (reportLength > 0) {
    callback->OnSendData(report,
                         reportLength | (static_cast<uint64_t>(VARN_NETATE_RTCP) << kKindShift));
  }
}

void VarnNetATEDownImpl::ProcessRtcp(OXE_Packet* p) {
  const int32_t parsed = OXE_RtpRtcp_ParseRtcpPacket(m_session, p);
  if (parsed != OXE_RTP_OK && m_coreErrorLog.Due()) {
    NETATE_LOG(NETATE_MOD_MEDIAENGINE, 0, ". InputFrame, RTCP parse Packet failed, err = 0x%x",
               parsed);
  }
  NoteRoundTrip(m_jitterRestart.load());
}

void VarnNetATEDownImpl::NoteRoundTrip(uint32_t jitterOff) {
  NetATEStatistics stats;
  memset(&stats, 0, sizeof(stats));
  OXE_RtpRtcpGetStats(m_session, &stats, jitterOff);
  if (stats.Rtt > 1) m_rttSeen = true;
  if (!m_rttSeen) return;
  const int32_t ret = OXE_AdaptNetATE_SetNetDelay(m_core, static_cast<int32_t>(stats.Rtt / 2));
  if (ret != 0) {
    NETATE_LOG(NETATE_MOD_MEDIAENGINE, 0,
               ". OXE_RecvPktDistribute, Call OXE_AdaptNetATE_SetNetDelay error, err = 0x%x", ret);
  }
}

void VarnNetATEDownImpl::ProcessRtp(OXE_Packet* p) {
  const uint32_t interval = p->uiRecvTime - m_lastArrival;
  m_lastArrival = p->uiRecvTime;
  if (interval > m_maxInterval) m_maxInterval = interval;
  OXE_NetStat_Update_Statistics(&m_netStat, p, m_jitterRestart.exchange(0));
  DetectPacketDuration(p);
  const int32_t ret = OXE_AdaptNetATE_Parse(m_core, p);
  if (ret != 0 && m_coreErrorLog.Due()) {
    NETATE_LOG(NETATE_MOD_MEDIAENGINE, 0,
               "Error In OXE_RecvPktDistribute, OXE_AdaptNetATE_Parse error 0x%x", ret);
  }
}

// The samples per packet from consecutive packets of one source give the
// packet duration that the reorder buffer waits for. A longer one is taken at
// once; a shorter one only when it persists.
void VarnNetATEDownImpl::DetectPacketDuration(const OXE_Packet* p) {
  if (p->uiDataLen < OXE_RTP_HEADER_SIZE || p->uiDataLen > OXE_PACKET_DATA_SIZE) return;
  const uint16_t seq = NetATE_Read16(p->aucData + 2);
  const uint32_t ts = NetATE_Read32(p->aucData + 4);
  const uint32_t ssrc = NetATE_Read32(p->aucData + 8);
  if (!m_detecting || ssrc != m_lastSsrc) {
    m_detecting = true;
    m_lastSsrc = ssrc;
    m_lastTs = ts;
    m_lastSeq = seq;
    m_shorterCount = 0;
    m_appliedMs = 0;
    return;
  }
  if (seq == m_lastSeq) return;
  const int64_t tsDiff = static_cast<int32_t>(ts - m_lastTs);
  int64_t seqDiff = static_cast<int64_t>(seq) - m_lastSeq;
  if (seqDiff < -kSeqHalf) {
    seqDiff += kSeqSpan;
  } else if (seqDiff > kSeqHalf) {
    seqDiff = kSeqSpan - seqDiff;
  }
  // Both differences negative (a late packet) still give a positive count.
  const int64_t samples = tsDiff / seqDiff;
  if (samples > 0 && m_recvRate > 0 && m_recvRate % kRateStep == 0) {
    const int64_t ms = samples * 1000 / m_recvRate;
    const uint32_t duration = ms > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(ms);
    m_packetMs = duration;
    if (duration > m_appliedMs) {
      ApplyPacketDuration(duration);
    } else if (duration < m_appliedMs && ++m_shorterCount >= VARN_NETATE_SHORTER_DURATION_COUNT) {
      ApplyPacketDuration(duration);
    }
  }
  m_lastTs = ts;
  m_lastSeq = seq;
}

void VarnNetATEDownImpl::ApplyPacketDuration(uint32_t ms) {
  OXE_AdaptNetATE_SetPacketDuration(m_core, ms);
  m_shorterCount = 0;
  m_appliedMs = ms;
}

bool VarnNetATEDownImpl::ReleaseOrdered(DataCallback* callback) {
  while (true) {
    const int32_t ret = OXE_AdaptNetATE_GetPacket(m_core, m_out);
    if (ret == OXE_NETATE_ADAPT_CODE(OXE_NETATE_ERR_NOTHING)) return true;
    if (ret != 0) {
      if (m_coreErrorLog.Due()) {
        NETATE_LOG(NETATE_MOD_MEDIAENGINE, 0,
                   "Error In OXE_ChannelUpProcess, OXE_AdaptNetATE_GetPacket error 0x%x", ret);
      }
      return true;
    }
    const int32_t parsed = ParseRtpUpdateSource(m_session, m_out);
    if (parsed != OXE_RTP_OK) {
      ++m_parseErrors;
      if (m_coreErrorLog.Due()) {
        NETATE_LOG(NETATE_MOD_MEDIAENGINE, 0, "packet parse err: %d !", parsed);
      }
      return false;
    }
    OXE_NetStat_UpdateRecoveredGap(&m_netStat, m_out->usSeqNum);
    callback->OnProcessedData(m_out);
  }
}

uint32_t VarnNetATEDownImpl::RtcpScheduleLocked(uint8_t* report) {
  OXE_Packet* p = nullptr;
  if (OXE_PacketPool_GetFreePack(m_pool, &p) != 0) {
    if (m_poolFullLog.Due()) NETATE_LOG(NETATE_MOD_MEDIAENGINE, 0, "m_rtpSendPktPool is full!");
    return 0;
  }
  uint32_t length = 0;
  const int32_t ret = OXE_RtpRtcp_RTCPCtrl(m_session, p);
  if ((ret == OXE_RTP_OK || ret == OXE_RTP_FEEDBACK_READY) && p->uiDataLen <= OXE_PACKET_DATA_SIZE) {
    length = p->uiDataLen;
    memcpy(report, p->aucData, length);
  }
  OXE_PacketPool_ReleasePack(p);
  return length;
}

// ---- statistics ----

int32_t VarnNetATEDownImpl::GetNetStatistics(NetATEStatistics* stats) {
  Locked proc(m_procLock);
  if (m_state.load() == VARN_NETATE_CREATED) {
    NETATE_LOG(NETATE_MOD_MEDIAENGINE, 0, "VarnNetATEDownImpl GetNetStatistics status error!");
    return VARN_NETATE_ERR_STATE;
  }
  if (stats == nullptr) return VARN_NETATE_ERR_PARAM;
  OXE_RtpRtcpGetStats(m_session, stats, 0);
  if (stats->PktRecv == 0) {
    stats->NetLosMea = stats->NetLos;
    stats->RtpLosMea = stats->NetLos;
  }
  stats->MaxCtnuLos5s = m_netStat.uiMaxRunSinceRead;
  m_netStat.uiMaxRunSinceRead = 0;
  stats->MaxCtnuLos = m_netStat.uiMaxRunTotal;
  stats->uiRecPktCnt = m_netStat.uiRecvPackets;
  stats->uiRecPktMaxInterval = m_maxInterval;
  m_maxInterval = 0;
  uint32_t largest = 0;
  uint32_t current = 0;
  if (OXE_AdaptNetATE_GetReorderDelay(m_core, &largest, &current) == 0) {
    stats->uiNetAteMaxDelay = largest * m_packetMs;
    stats->uiNetAteCurDelay = current * m_packetMs;
  }
  stats->PktParErrCnt = m_parseErrors;
  OXE_Netstat_GetBurstResult(&m_netStat, stats);
  uint32_t recvDepth = 0;
  if (OXE_AdaptNetATE_GetRecvRedDepth(m_core, &recvDepth) == 0) stats->RecvRedDph = recvDepth;
  OXE_NETATE_LOSS_HISTORY history;
  memset(&history, 0, sizeof(history));
  if (OXE_AdaptNetATE_GetLossHistory(m_core, &history) == 0) {
    for (uint32_t i = 0; i < NETATE_LOSS_REPORTS; ++i) {
      const uint32_t at = (history.ucIndex + i) % OXE_NETCTRL_LAST_REPORTS;
      stats->RedSntLos[i] = static_cast<uint8_t>(history.ausLoss[at] / 10u);
      stats->RedDphHistory[i] = history.aucRed[at];
      for (uint32_t k = 0; k < NETATE_BURST_LENGTHS; ++k) {
        stats->BurstCountHistory[i][k] = history.aaucBursts[at][k];
      }
    }
  }
  const uint32_t now = NetATE_GetTimeMs();
  if (now - m_lastStatLog >= VARN_NETATE_STAT_LOG_MS) {
    m_lastStatLog = now;
    LogStatistics(*stats);
  }
  return VARN_NETATE_OK;
}

void VarnNetATEDownImpl::LogStatistics(const NetATEStatistics& s) {
  NETATE_LOG(NETATE_MOD_NET, 2,
             "OXE_GetChannelStat ActTime(%2d),NetLos(%2d),RtpLos(%2d),RxMaxPktInrMs(%3d),"
             "NetPktLos(%3d),RtpPktLos(%3d),PktSnt(%3d),ByteSnt(%3d),SntLosFormRtcp(%3d),Rtt(%3d),"
             "Jitr(%3d)",
             s.ActTime, s.NetLos, s.RtpLos, s.RxMaxPktInrMs, s.NetPktLos, s.RtpPktLos, s.PktSnt,
             s.ByteSnt, s.SntLosFormRtcp, s.Rtt, s.Jitr);
  const uint32_t* h = s.PktLosHistogram;
  NETATE_LOG(NETATE_MOD_NET, 2,
             "PktLos %3d %3d %3d %3d %3d %3d %3d %3d %3d %3d %3d |BstPktLos(%3d),BstLosCnt(%3d),"
             "BstLosRate(%3d),NetBstPktLos(%3d), NetBstLosCnt(%3d),NetBstLosRate(%3d)",
             h[0], h[1], h[2], h[3], h[4], h[5], h[6], h[7], h[8], h[9], h[10], s.BstPktLos,
             s.BstLosCnt, s.BstLosRate, s.NetBstPktLos, s.NetBstLosCnt, s.NetBstLosRate);
  const uint32_t* r = s.RtpLosHistogram;
  NETATE_LOG(NETATE_MOD_NET, 2,
             "RtpLos %3d %3d %3d %3d %3d %3d %3d %3d %3d %3d %3d,RedSntLos %2d %2d %2d %2d %2d,"
             "RedDph %2d %2d %2d %2d %2d|PktRecv(%3d),ByteRecv(%3d)",
             r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8], r[9], r[10], s.RedSntLos[0],
             s.RedSntLos[1], s.RedSntLos[2], s.RedSntLos[3], s.RedSntLos[4], s.RedDphHistory[0],
             s.RedDphHistory[1], s.RedDphHistory[2], s.RedDphHistory[3], s.RedDphHistory[4],
             s.PktRecv, s.ByteRecv);
  NETATE_LOG(NETATE_MOD_NET, 2,
             "NetLosMea(%3d),RtpLosMea(%3d),rttMea(%3d),JitrMax(%3d),5sMaxCtnuLos(%3d),"
             "MaxCtnuLos(%3d)",
             s.NetLosMea, s.RtpLosMea, s.rttMea, s.JitrMax, s.MaxCtnuLos5s, s.MaxCtnuLos);
  NETATE_LOG(NETATE_MOD_NET, 2, "RxTtlMaxPktInrMs(%2d),RttMax(%2d),RttMin(%2d),PktParErrCnt(%2d)",
             s.RxTtlMaxPktInrMs, s.RttMax, s.RttMin, s.PktParErrCnt);
  NETATE_LOG(NETATE_MOD_NET, 2,
             "uiNetAteMaxDelay(%u),uiNetAteCurDelay(%u),RedDph(%2d),uiRecPktCnt(%u), "
             "uiRecPktMaxInterval(%u)",
             s.uiNetAteMaxDelay, s.uiNetAteCurDelay, s.RedDph, s.uiRecPktCnt,
             s.uiRecPktMaxInterval);
}
