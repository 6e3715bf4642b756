// The video object's side of received packets: RTP and RTCP that the
// application hands to the session (MEDIA_RecvPacket) on their way to the
// receive tracks, the up streams and the receive connection.
//
// RTP is copied into the object's receive buffer, SRTP is removed there
// (trying nearby roll-over counters when libsrtp's guess is off), and the
// packet goes to the track of its SSRC; a packet of an SSRC no track owns
// is counted and given to the receive connection for its loss estimate.
// RTCP is unprotected into a buffer of the object, split into one compound
// per SSRC and routed; sender reports go to every track, TMMBR and TMMBN to
// the bandwidth exchange. Reports are routed in the order they arrived: a
// report the delivery thread cannot route at once (the video thread holds
// the tables while a track opens, or another thread routes a report) waits
// in the object's queue, later ones wait behind it, and the queue empties
// oldest first when the tables are free again; a report handed back by the
// application's send function while one is routed waits behind those too
// (a stale bandwidth bound must never be applied last). Whoever holds the
// RTCP lock looks at the queue again once it lets the lock go, so a report
// left to it is routed before its call returns.
//
// Received bytes are untrusted: every read is bounded by the length handed
// in and by the receive buffer. RTP allocates nothing; RTCP allocates its
// buffers and its waiting slots on its first packet and reuses them.
#include <atomic>
#include <cstring>
#include <new>

#include "media/common/media_log.h"
#include "media/session/rtc_media_callback.h"
#include "media/video/rtc_trox_connection.h"
#include "media/video/rtc_video.h"
#include "media/video/rtc_video_srtp.h"
#include "support/securec/securec.h"

namespace rtc_video_recv {

constexpr uint32_t kMinRtpLength = 13;
constexpr uint32_t kIgnoredRtpLength = 11;
constexpr uint32_t kRtpSsrcAt = 8;
constexpr uint8_t kRtpVersionBit = 0x80;
constexpr uint8_t kArqFirstByte = 0x01;
constexpr uint32_t kLogEvery = 200;
constexpr uint32_t kEventRejoin = 1027;
constexpr int32_t kSrtpAuthFail = 7;
constexpr int32_t kSrtpReplayFail = 9;
constexpr int32_t kSrtpReplayOld = 10;
constexpr uint32_t kRocSearchSpan = 20;
constexpr uint32_t kMaxRtcpLength = 1500;
// Room for a received SRTCP packet: the largest plain compound plus the
// SRTCP index, tag and key identifier.
constexpr uint32_t kRtcpRecvBufferSize = 2000;
constexpr uint32_t kRtcpCompoundMax = RTCV_MAX_DOWN_STREAM_NUM;
constexpr uint8_t kRtcpCountMask = 0x1F;

uint32_t Be32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

}  // namespace rtc_video_recv

namespace vrecv = rtc_video_recv;

// What the receive path knows of one RTP packet.
struct CRTCVideo::RecvInfo {
  uint32_t roc = 0;
  uint32_t ssrc = 0;
  uint32_t index = 0;
  uint32_t srtpSlot = kVideoSrtpNoRecvSlot;
  uint32_t inputLength = 0;
  uint32_t currentLength = 0;
  uint32_t sequence = 0;
  uint32_t timestampHigh = 0;
};

// ---- RTP ----

void CRTCVideo::VideoSvcDecoderRecvRtpPacket(const uint8_t* packet, uint32_t length) {
  if (packet == nullptr || length <= vrecv::kIgnoredRtpLength) {
    return;
  }
  // Reports left waiting by busy tables go as soon as they are free.
  if (!m_rtcpWaiting.Empty()) {
    RouteWaitingRtcp(false);
  }
  RecvInfo info;
  info.inputLength = length;
  info.currentLength = length;
  info.ssrc = vrecv::Be32(packet + vrecv::kRtpSsrcAt);
  CRTCAutoLock lock(&m_rtpRecvLock);
  int32_t status = 0;
  if (VideoSvcCheckRecvRtpPacket(packet, &info, &status) != 1) {
    return;
  }
  if (m_bRecvSrtpEnabled.load() != 0 &&
      VideoSvcDecoderRecvRtpPacketInner(packet, &info, status) != kRtcVideoOk) {
    return;
  }
  CRTCVideoDownStream* track = m_pVideoDownStreams[info.index];
  if (track != nullptr) {
    track->InputRtpPacket(acBuffer, info.currentLength);
  }
}

uint32_t CRTCVideo::VideoSvcCheckRecvRtpPacket(const uint8_t* packet, RecvInfo* info,
                                               int32_t* status) {
  if (info->inputLength < vrecv::kMinRtpLength || info->inputLength > kRtcVideoRecvBufferSize) {
    return 0;
  }
  if (memcpy_s(acBuffer, sizeof(acBuffer), packet, info->inputLength) != 0) {
    MEDIA_LOG(kLogError, "DataSvcDecoderRecvRtpPacket memcpy acBuffer failed.");
    return 0;
  }
  if ((acBuffer[0] & vrecv::kRtpVersionBit) == 0 && acBuffer[0] != vrecv::kArqFirstByte) {
    return 0;
  }
  CRTCVideoSrtp* srtp = m_pVideoSrtp.load();
  if (m_bRecvSrtpEnabled.load() != 0 && srtp != nullptr) {
    info->srtpSlot = srtp->srtpGetRecv(info->ssrc);
    uint32_t rejoin = 0;
    int32_t len = static_cast<int32_t>(info->currentLength);
    *status = srtp->OXE_SrtpUnprotectById(info->srtpSlot, acBuffer, &len, &rejoin);
    if (*status == kVideoSrtpOk && len > 0 && static_cast<uint32_t>(len) <= info->currentLength) {
      info->currentLength = static_cast<uint32_t>(len);
    }
    if (rejoin != 0) {
      // The SRTP layer gave up recovering: the application should rejoin.
      MediaVideoEventCallback(vrecv::kEventRejoin, static_cast<uint32_t>(*status), nullptr, 0);
    }
  }
  for (uint32_t i = 0; i < RTCV_MAX_DOWN_STREAM_NUM; ++i) {
    CRTCVideoDownStream* track = m_pVideoDownStreams[i];
    if (track == nullptr || track->GetSSRC() == info->ssrc) {
      info->index = i;
      return 1;
    }
  }
  const uint32_t before = m_uiRtpDropCount.fetch_add(1);
  if (before % vrecv::kLogEvery == 0) {
    MEDIA_LOG(kLogError, "SRTPINFO ssrc(%u) Drop, count(%u), is unprotocted failed:%d", info->ssrc,
              before + 1, *status);
  }
  CRTCTroxRecvConnection* recv = m_recvConnection.load();
  if (recv != nullptr) {
    recv->RecvRtpSnWithInvalidSsrc(acBuffer, info->currentLength);
  }
  return 0;
}

int32_t CRTCVideo::VideoSvcDecoderRecvRtpPacketInner(const uint8_t* packet, RecvInfo* info,
                                                     int32_t status) {
  CRTCVideoSrtp* srtp = m_pVideoSrtp.load();
  if (srtp == nullptr) {
    MEDIA_LOG(kLogError, "m_pVideoSrtp NULL!");
    return kRtcVideoErr;
  }
  const int32_t rocRet = srtp->OXE_GetSrtpStreamRoc(0, info->ssrc, &info->roc);
  if (rocRet != 0) {
    const uint32_t before = m_uiGetRocFailCount.fetch_add(1);
    if (before % vrecv::kLogEvery == 0) {
      MEDIA_LOG(kLogError, "SRTPINFO get down stream roc fail, index:%u, ssrc:%u, result: %d!",
                info->index, info->ssrc, rocRet);
    }
  }
  info->sequence = vrecv::Be16(acBuffer + 2);
  info->timestampHigh = vrecv::Be16(acBuffer + 4);
  if (status != kVideoSrtpOk) {
    VideoSvcOnErrPacketPrint(info, status);
    if (VideoSvcOnErrPacketHandle(packet, info, status) != kRtcVideoOk) {
      return kRtcVideoErr;
    }
  }
  VideoSvcDecoderUpdateSrtpStatistics(info);
  return kRtcVideoOk;
}

void CRTCVideo::VideoSvcOnErrPacketPrint(const RecvInfo* info, int32_t status) {
  if (status != vrecv::kSrtpAuthFail && status != vrecv::kSrtpReplayOld) {
    return;
  }
  CRTCVideoDownStream* track = m_pVideoDownStreams[info->index];
  if (track == nullptr) {
    return;
  }
  const uint32_t before = track->GetSrtpFailCount();
  track->SetSrtpFailCount(before + 1);
  if (before % vrecv::kLogEvery == 0) {
    MEDIA_LOG(kLogError, "SRTPINFO ssrc(%u) unprotected failed(%u), roc:%u, count:%u pktSn:%u, pktTs:%u",
              info->ssrc, static_cast<uint32_t>(status), info->roc, before + 1, info->sequence,
              info->timestampHigh);
  }
}

int32_t CRTCVideo::VideoSvcOnErrPacketHandle(const uint8_t* packet, RecvInfo* info,
                                             int32_t status) {
  if (status != vrecv::kSrtpAuthFail && status != vrecv::kSrtpReplayFail && status != vrecv::kSrtpReplayOld) {
    return kRtcVideoErr;
  }
  CRTCVideoSrtp* srtp = m_pVideoSrtp.load();
  if (srtp == nullptr) {
    return kRtcVideoErr;
  }
  const uint64_t guess = info->roc;
  const uint64_t first = guess <= vrecv::kRocSearchSpan ? 0 : guess - vrecv::kRocSearchSpan;
  const uint64_t last = guess + vrecv::kRocSearchSpan;
  for (uint64_t value = first; value <= last && value <= 0xFFFFFFFFull; ++value) {
    const uint32_t roc = static_cast<uint32_t>(value);
    const int32_t set = srtp->OXE_SetSrtpStreamRoc(0, info->ssrc, roc);
    if (set != 0) {
      PrintErrorLogIfNeed(roc, set, info);
      return kRtcVideoErr;
    }
    info->currentLength = info->inputLength;
    if (memcpy_s(acBuffer, sizeof(acBuffer), packet, info->inputLength) != 0) {
      MEDIA_LOG(kLogError, "DataSvcDecoderRecvRtpPacket memcpy acBuffer failed.");
      return kRtcVideoErr;
    }
    uint32_t unusedRejoin = 0;
    int32_t len = static_cast<int32_t>(info->currentLength);
    if (srtp->OXE_SrtpUnprotectById(info->srtpSlot, acBuffer, &len, &unusedRejoin) ==
        kVideoSrtpOk) {
      if (len > 0 && static_cast<uint32_t>(len) <= info->inputLength) {
        info->currentLength = static_cast<uint32_t>(len);
      }
      info->roc = roc;
      MEDIA_LOG(kLogInfo, "SRTPINFO success to detect valid roc(%u)", roc);
      return kRtcVideoOk;
    }
  }
  MEDIA_LOG(kLogInfo, "SRTPINFO failed to detect roc, current roc (%u).",
            static_cast<uint32_t>(guess));
  return kRtcVideoErr;
}

void CRTCVideo::PrintErrorLogIfNeed(uint32_t roc, int32_t status, const RecvInfo* info) {
  const uint32_t before = m_uiSetRocFailCount.fetch_add(1);
  if (before % vrecv::kLogEvery == 0) {
    MEDIA_LOG(kLogError, "SRTPINFO set down stream roc(%u) fail(%d), index:%u, ssrc:%u, pktSn:%u, pktTs:%u",
              roc, status, info->index, info->ssrc, info->sequence, info->timestampHigh);
  }
}

void CRTCVideo::VideoSvcDecoderUpdateSrtpStatistics(const RecvInfo* info) {
  CRTCVideoDownStream* track = m_pVideoDownStreams[info->index];
  if (track == nullptr) {
    MEDIA_LOG(kLogError, "m_pVideoDownSreams[%u] is null", info->index);
    return;
  }
  if (track->GetSrtpFailCount() != 0) {
    MEDIA_LOG(kLogError, "SRTPINFO ssrc(%u) unprotected recover, roc:%u, count:%u pktSn:%u, pktTs:%u",
              info->ssrc, info->roc, track->GetSrtpFailCount(), info->sequence,
              info->timestampHigh);
    track->SetSrtpFailCount(0);
  }
  if (info->roc != track->GetLastRecvRoc()) {
    track->SetLastRecvRoc(info->roc);
    MEDIA_LOG(kLogInfo, "SRTPINFO recv ssrc:%u, roc:%u", info->ssrc, info->roc);
  }
}

// ---- RTCP ----

void CRTCVideo::VideoSvcDecoderRecvRtcpPacket(const uint8_t* packet, uint32_t length) {
  if (packet == nullptr) {
    return;
  }
  // Made with the first report (with the routing buffers), so that waiting
  // never allocates.
  if (!m_rtcpWaiting.Prepare()) {
    MEDIA_LOG(kLogError, "no memory for the waiting RTCP slots");
  }
  // The video thread may wait for the locks. Any other caller is the
  // application's delivery thread, which carries its audio too: it never
  // waits here. The tables' lock is held on "rtc_m_v" while a receive track
  // opens (a decoder starts: a hundred milliseconds and more) and this
  // object's RTCP lock by whichever thread routes a report; a report that
  // finds either taken, or reports waiting before it, waits in the queue.
  const bool videoThread = IsRtcVideoMsgThread() != 0;
  if (videoThread) {
    m_rtcpRecvLock.Lock();
  } else if (!m_rtcpRecvLock.TryLock()) {
    // Left to the holder, which looks at the queue once it lets the lock
    // go; or routed below, should the holder have looked before the push.
    DeferRecvRtcp(packet, length);
    RouteWaitingRtcp(false);
    return;
  }
  RecvRtcpHeld(packet, length, videoThread);
  m_rtcpRecvLock.Unlock();
  // What other threads left to this one while it held the lock.
  RouteWaitingRtcp(videoThread);
}

void CRTCVideo::RecvRtcpHeld(const uint8_t* packet, uint32_t length, bool mayWait) {
  // Routing answers a TMMBR through the application's send function, which
  // may hand a packet back on this thread (the RTCP lock is recursive): it
  // came after the report being routed and after those waiting, so it waits
  // behind them, and the routing further up this thread's stack routes it
  // in its turn.
  if (m_bRoutingRtcp) {
    DeferRecvRtcp(packet, length);
    return;
  }
  m_bRoutingRtcp = true;
  if (m_rtcpWaiting.Empty() && TakeStreamTables(mayWait)) {
    RecvRtcpLocked(packet, length);
  } else if (!QueueRecvRtcp(packet, length)) {
    if (mayWait) {
      // No waiting slot is free: the video thread routes it right after
      // those waiting rather than lose it.
      RouteQueuedRtcpLocked(true);
      m_streamLock.Lock();
      RecvRtcpLocked(packet, length);
    } else {
      CountRtcpDeferDrop(length);
    }
  }
  // Those waiting before it (it among them when it waits), and those handed
  // back while it was routed.
  RouteQueuedRtcpLocked(mayWait);
  m_bRoutingRtcp = false;
}

bool CRTCVideo::QueueRecvRtcp(const uint8_t* packet, uint32_t length) {
  if (!m_rtcpWaiting.Push(packet, length)) {
    return false;
  }
  m_uiRtcpDeferCount.fetch_add(1);
  // A thread that defers and then finds a lock taken leaves the report to
  // the lock's holder, which looks at the queue once it has let the lock go
  // (RouteWaitingRtcp). Two orders meet there: this push before this
  // thread's try of the lock, and the holder's release before its look at
  // the queue. Sequentially consistent fences on both sides (here, and
  // before each look and each try) make the two agree: either the holder's
  // look sees the report, or this thread's try sees the lock released (or
  // taken again by a later holder, which will look in its turn).
  std::atomic_thread_fence(std::memory_order_seq_cst);
  return true;
}

void CRTCVideo::DeferRecvRtcp(const uint8_t* packet, uint32_t length) {
  if (!QueueRecvRtcp(packet, length)) {
    CountRtcpDeferDrop(length);
  }
}

void CRTCVideo::CountRtcpDeferDrop(uint32_t length) {
  const uint32_t before = m_uiRtcpDeferDropCount.fetch_add(1);
  if (before % vrecv::kLogEvery == 0) {
    MEDIA_LOG(kLogError, "received rtcp dropped: no waiting slot, len(%u), count(%u)", length,
              before + 1);
  }
}

bool CRTCVideo::TakeStreamTables(bool mayWait) {
  if (mayWait) {
    m_streamLock.Lock();
    return true;
  }
  // Tables found busy leave the waiting reports to their holder, the video
  // thread, which looks at the queue when its message is done: the same
  // hand-over as the RTCP lock's (see QueueRecvRtcp).
  std::atomic_thread_fence(std::memory_order_seq_cst);
  return m_streamLock.TryLock();
}

bool CRTCVideo::RouteQueuedRtcpLocked(bool mayWait) {
  uint32_t length = 0;
  for (const uint8_t* report = m_rtcpWaiting.Front(&length); report != nullptr;
       report = m_rtcpWaiting.Front(&length)) {
    if (!TakeStreamTables(mayWait)) {
      return false;
    }
    RecvRtcpLocked(report, length);
    // Popped once routed: a thread that finds the queue empty under the
    // RTCP lock knows every earlier report went before its own.
    m_rtcpWaiting.Pop();
  }
  return true;
}

void CRTCVideo::RouteWaitingRtcp(bool mayWait) {
  // Called with the RTCP lock let go (or never taken). Looks at the queue
  // again after every release, so that a report another thread left to
  // this one while it held the lock never waits for the next packet. Ends
  // when the queue is empty, when another thread holds the lock (it looks
  // after its release), when the tables are busy (their holder, the video
  // thread, routes what waits when its message is done), or when a routing
  // further up this thread's stack is under way (it routes what waits).
  for (;;) {
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (m_rtcpWaiting.Empty()) {
      return;
    }
    if (mayWait) {
      m_rtcpRecvLock.Lock();
    } else if (!m_rtcpRecvLock.TryLock()) {
      return;
    }
    bool routed = false;
    if (!m_bRoutingRtcp) {
      m_bRoutingRtcp = true;
      routed = RouteQueuedRtcpLocked(mayWait);
      m_bRoutingRtcp = false;
    }
    m_rtcpRecvLock.Unlock();
    if (!routed) {
      return;
    }
  }
}

void CRTCVideo::RouteWaitingRtcpOnVideoThread() { RouteWaitingRtcp(true); }

// Holds m_rtcpRecvLock and m_streamLock on entry; gives up m_streamLock
// once the tracks and up streams have their compounds, before the bandwidth
// exchange, which takes locks of its own.
void CRTCVideo::RecvRtcpLocked(const uint8_t* packet, uint32_t length) {
  bool tablesHeld = true;
  RecvRtcpRoute(packet, length, &tablesHeld);
  if (tablesHeld) m_streamLock.Unlock();
}

void CRTCVideo::RecvRtcpRoute(const uint8_t* packet, uint32_t length, bool* tablesHeld) {
  if (m_pRecvRtcpPkts == nullptr) {
    m_pRecvRtcpPkts.reset(new (std::nothrow) RtcpSingleStreamPkt[vrecv::kRtcpCompoundMax]);
    m_pRtcpRecvBuf.reset(new (std::nothrow) uint8_t[vrecv::kRtcpRecvBufferSize]);
    if (m_pRecvRtcpPkts == nullptr || m_pRtcpRecvBuf == nullptr) {
      MEDIA_LOG(kLogError, "new pRtcpPkt failed");
      m_pRecvRtcpPkts.reset();
      m_pRtcpRecvBuf.reset();
      return;
    }
  }
  RtcpSingleStreamPkt* compounds = m_pRecvRtcpPkts.get();
  memset(compounds, 0, sizeof(RtcpSingleStreamPkt) * vrecv::kRtcpCompoundMax);
  // Unprotect into the object's buffer: the caller's bytes stay untouched.
  uint8_t* buf = m_pRtcpRecvBuf.get();
  if (memcpy_s(buf, vrecv::kRtcpRecvBufferSize, packet, length) != 0) {
    MEDIA_LOG(kLogError, "rtcpBufLen not right, rtcpBufLen:%d", static_cast<int32_t>(length));
    return;
  }
  uint32_t rtcpLength = length;
  CRTCVideoSrtp* srtp = m_pVideoSrtp.load();
  if (IsArqPacket(buf, rtcpLength) == 0 && m_bRecvSrtpEnabled.load() != 0 && srtp != nullptr) {
    int32_t len = static_cast<int32_t>(rtcpLength);
    const int32_t ret = srtp->OXE_SrtpUnprotectRtcp(buf, &len);
    if (ret != kVideoSrtpOk) {
      MEDIA_LOG(kLogError, "SRTPINFO OXE_SrtpUnprotectRtcp fail, buflen:%u, ret:%u", length,
                static_cast<uint32_t>(ret));
      return;
    }
    if (len < 0 || static_cast<uint32_t>(len) > vrecv::kMaxRtcpLength) {
      MEDIA_LOG(kLogError, "rtcpBufLen not right, rtcpBufLen:%d", len);
      return;
    }
    rtcpLength = static_cast<uint32_t>(len);
  }
  RtcpTmmbrFeedback tmmbr;
  memset(&tmmbr, 0, sizeof(tmmbr));
  uint8_t count = 0;
  const int32_t ret = OXE_ParseRtcpToSingleStreamForEC61(
      buf, rtcpLength, compounds, &count, static_cast<uint8_t>(vrecv::kRtcpCompoundMax), &tmmbr,
      reinterpret_cast<RtcpBlockData*>(m_pRtcpBlockData), nullptr);
  if (ret != kRtcpOk) {
    MEDIA_LOG(kLogError, "err>OXE_ParseRtcpToSingleStream error(ret:%d)", ret);
    return;
  }
  if (rtcpLength < 2) {
    MEDIA_LOG(kLogError, "bufLen is less then 2");
    return;
  }
  if (count > vrecv::kRtcpCompoundMax) {
    count = static_cast<uint8_t>(vrecv::kRtcpCompoundMax);
  }
  if (buf[1] == kRtcpTypeSR) {
    // A report with several blocks reaches the tracks as the compound of its
    // first block; otherwise as it came. The tracks change under the
    // tables' lock on "rtc_m_v".
    const bool several = (buf[0] & vrecv::kRtcpCountMask) >= 2;
    for (uint32_t i = 0; i < RTCV_MAX_DOWN_STREAM_NUM; ++i) {
      CRTCVideoDownStream* track = m_pVideoDownStreams[i];
      if (track == nullptr) {
        continue;
      }
      if (several) {
        track->InputRtcpPacket(compounds[0].aucData, compounds[0].usLen);
      } else {
        track->InputRtcpPacket(buf, rtcpLength);
      }
    }
  }
  RecvRtcpPacketToStream(compounds, count);
  m_streamLock.Unlock();
  *tablesHeld = false;
  if (tmmbr.rtcpTMMBRNum > 0) {
    HandleTMMBRPacket(&tmmbr);
  }
  if (tmmbr.rtcpTMMBNNum > 0) {
    HandleTMMBNPacket(&tmmbr);
  }
}

void CRTCVideo::RecvRtcpPacketToStream(RtcpSingleStreamPkt* packets, uint32_t count) {
  // "rtc_m_v" clears and reopens the streams under the tables' lock; held
  // here from the SSRC match until the stream has taken its compound, a
  // stream is seen whole and stays open while it handles it.
  CRTCAutoLock hold(&m_streamLock);
  for (uint32_t n = 0; n < count; ++n) {
    RtcpSingleStreamPkt& compound = packets[n];
    bool decided = false;
    for (uint32_t i = 0; i < RTCV_MAX_SVC_UP_STREAM_NUM && !decided; ++i) {
      CRTCVideoUpStream* stream = m_pVideoUpStreams[i];
      if (stream == nullptr) {
        decided = true;
      } else if (stream->GetSSRC() == compound.uiSsrc) {
        if (compound.uiSsrc != 0) {
          stream->RecvRtcpPacket(&compound);
        }
        decided = true;
      }
    }
    if (decided) {
      continue;
    }
    for (uint32_t i = 0; i < RTCV_MAX_DOWN_STREAM_NUM && !decided; ++i) {
      CRTCVideoDownStream* track = m_pVideoDownStreams[i];
      if (track == nullptr) {
        decided = true;
      } else if (track->GetSSRC() == compound.uiSsrc) {
        track->InputRtcpPacket(compound.aucData, compound.usLen);
        decided = true;
      }
    }
    if (decided) {
      continue;
    }
    const uint32_t before = m_uiRtcpDiscardCount.fetch_add(1);
    if (before % vrecv::kLogEvery == 0) {
      MEDIA_LOG(kLogError, "DownStream ssrc(%u) not right, len(%u),count:(%u), discard ",
                compound.uiSsrc, static_cast<uint32_t>(compound.usLen), before + 1);
    }
  }
}
