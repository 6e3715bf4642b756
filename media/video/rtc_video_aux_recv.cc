// The aux object's received packets and its TMMBR exchange.
//
// RTP (kind 4) is copied into the object's receive buffer, SRTP is removed
// there and the packet goes to the one receive track; when libsrtp refuses
// it for authentication (7) or as older than the replay window (10), the
// roll-over counters around libsrtp's guess are tried, since the sender's
// counter may have moved on while packets were lost. RTCP (kind 5) is
// unprotected into a buffer of the object, split per SSRC and routed to the
// up stream or the track; TMMBR is answered with TMMBN and applied to the
// up stream, TMMBN stops the resend of the TMMBR this side sent. While SRTP
// is on, TMMBR and TMMBN travel protected both ways like any RTCP.
//
// Received bytes are untrusted: every read is bounded by the length handed
// in and by the buffers. Neither path allocates.
#include <cstring>
#include <new>

#include "media/common/media_call_out.h"
#include "media/common/media_log.h"
#include "media/session/rtc_media_callback.h"
#include "media/video/rtc_video_aux.h"
#include "media/video/rtc_video_srtp.h"
#include "support/securec/securec.h"

namespace rtc_video_aux_recv {

// The fixed RTP header takes 12 bytes, so this demands at least one byte after it. It also
// guarantees that the sequence number, timestamp and SSRC can be read without further length
// checks.
constexpr uint32_t kMinRtpLength = 13;
constexpr uint32_t kRtpSsrcAt = 8;
constexpr uint8_t kRtpVersionBit = 0x80;
constexpr uint8_t kArqFirstByte = 0x01;
// Counters are tested with their value before the increment, so the 1st, 201st, 401st event and so
// on is logged and a lossy stream cannot flood the log.
constexpr uint32_t kLogEvery = 200;
constexpr uint32_t kEventRejoin = 1027;
constexpr int32_t kSrtpAuthFail = 7;
constexpr int32_t kSrtpReplayOld = 10;
// Counters tried on each side of the guess. A guess of 100 gives 80 to 120, at most 41 unprotect
// attempts for one packet, all made under m_recvLock, so a larger span holds up the queue thread
// longer.
constexpr uint32_t kRocSearchSpan = 20;
constexpr uint32_t kMaxRtcpLength = 1500;
constexpr uint32_t kTmmbrSenderSsrc = 0;

// Network byte order to host value: bytes 00 00 01 02 give 258. The caller must have checked that
// four bytes are there.
uint32_t Be32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// ---- timers ----
std::atomic<RelTimerWheel*> g_testWheel{nullptr};

// The four helpers each read the wheel pointer anew, and nothing records which facility made a
// timer. Changing the wheel while a timer exists would pass that timer to a facility that did not
// create it.
QARN_RelTimer* CreateTimer(QARN_RelTimerCallback callback, int32_t kind, const char* name) {
  RelTimerWheel* wheel = g_testWheel.load();
  return wheel != nullptr ? wheel->Create(callback, kind, name)
                          : QARN_CreateRelTimer(callback, kind, name);
}
int32_t StartTimer(QARN_RelTimer* timer, uint32_t delayMs, void* user) {
  RelTimerWheel* wheel = g_testWheel.load();
  return wheel != nullptr ? wheel->Start(timer, delayMs, user)
                          : QARN_StartRelTimer(timer, delayMs, user);
}
int32_t StopTimer(QARN_RelTimer* timer) {
  RelTimerWheel* wheel = g_testWheel.load();
  return wheel != nullptr ? wheel->Stop(timer) : QARN_StopRelTimer(timer);
}
int32_t FreeTimer(QARN_RelTimer* timer) {
  RelTimerWheel* wheel = g_testWheel.load();
  return wheel != nullptr ? wheel->Free(timer) : QARN_FreeRelTimer(timer);
}

}  // namespace rtc_video_aux_recv

namespace vauxr = rtc_video_aux_recv;

void RtcAuxSetTimerWheelForTesting(RelTimerWheel* wheel) { vauxr::g_testWheel = wheel; }

// ---- received packets ----

void CRTCAux::RecvPacket(uint32_t pktType, const uint8_t* data, uint32_t length) {
  if (pktType == kRtcPktAuxRtp) {
    DataSvcDecoderRecvRtpPacket(data, length);
  } else if (pktType == kRtcPktAuxRtcp) {
    DataSvcDecoderRecvRtcpPacket(data, length);
  } else {
    MEDIA_LOG(kLogError, "unkonw media package type (%d)", static_cast<int32_t>(pktType));
  }
}

// Runs under m_recvLock, since it fills the shared acBuffer. A failed unprotect does not make it
// answer 0: the code stays in *status and the packet is still accepted when its SSRC is the
// track's, so that ReceiveRtp can search for the right roll-over counter.
uint32_t CRTCAux::DataSvcCheckRecvRtpPacket(const uint8_t* packet, uint32_t* length,
                                            uint32_t* slot, int32_t* status, uint32_t ssrc,
                                            uint32_t* rejoin) {
  if (*length < vauxr::kMinRtpLength || *length > kRtcVideoRecvBufferSize) {
    return 0;
  }
  if (memcpy_s(acBuffer, sizeof(acBuffer), packet, *length) != EOK) {
    MEDIA_LOG(kLogError, "DataSvcDecoderRecvRtpPacket memcpy acBuffer failed.");
    return 0;
  }
  // Lets through packets with the top bit set, as RTP version 2 has it (0x80, 0x90), and those
  // whose first byte is exactly 0x01. A first byte of 0x41 is dropped before any SRTP work is
  // spent on it.
  if ((acBuffer[0] & vauxr::kRtpVersionBit) == 0 && acBuffer[0] != vauxr::kArqFirstByte) {
    return 0;
  }
  CRTCVideoSrtp* srtp = m_pVideoSrtp.load();
  if (m_bRecvSrtpEnabled.load() != 0 && srtp != nullptr) {
    *slot = srtp->srtpGetRecv(ssrc);
    int32_t len = static_cast<int32_t>(*length);
    *status = srtp->OXE_SrtpUnprotectById(*slot, acBuffer, &len, rejoin);
    // The plain length is taken over only when it lies between 1 and the received length;
    // otherwise *length keeps the received value and so stays within acBuffer.
    if (*status == kVideoSrtpOk && len > 0 && static_cast<uint32_t>(len) <= *length) {
      *length = static_cast<uint32_t>(len);
    }
  }
  // While the queue thread is changing the track, LiveTrackSsrc answers 0, so a packet with a
  // nonzero SSRC finds no match and is counted as a drop like one for a foreign stream.
  if (m_pVideoDownSream != nullptr && LiveTrackSsrc() == ssrc) {
    return 1;
  }
  const uint32_t before = m_uiRtpDropCount.fetch_add(1);
  if (before % vauxr::kLogEvery == 0) {
    MEDIA_LOG(kLogError, "SRTPINFO ssrc(%u) Drop, count(%u), is unprotocted failed:%d", ssrc,
              before + 1, *status);
  }
  return 0;
}

// The length is tested here as well as in the check below, because ReceiveRtp reads the SSRC from
// bytes 8 to 11 before it calls that check. status and rejoin are locals that carry the outcome
// out of the locked scope, so the event callback runs without m_recvLock.
void CRTCAux::DataSvcDecoderRecvRtpPacket(const uint8_t* packet, uint32_t length) {
  if (packet == nullptr || length < vauxr::kMinRtpLength) {
    return;
  }
  int32_t status = kVideoSrtpOk;
  uint32_t rejoin = 0;
  {
    CRTCAutoLock hold(&m_recvLock);
    ReceiveRtp(packet, length, &status, &rejoin);
  }
  if (rejoin != 0) {
    // The SRTP layer gave up recovering: the application should rejoin.
    MediaVideoEventCallback(vauxr::kEventRejoin, static_cast<uint32_t>(status), nullptr, 0);
  }
}

void CRTCAux::ReceiveRtp(const uint8_t* packet, uint32_t length, int32_t* status,
                         uint32_t* rejoin) {
  // The SSRC is read from the caller's bytes before anything is unprotected: SRTP leaves the RTP
  // header in clear, and the receive slot is looked up by this value.
  const uint32_t ssrc = vauxr::Be32(packet + vauxr::kRtpSsrcAt);
  uint32_t plainLength = length;
  uint32_t slot = kVideoSrtpNoRecvSlot;
  if (DataSvcCheckRecvRtpPacket(packet, &plainLength, &slot, status, ssrc, rejoin) != 1) {
    return;
  }
  // Not null here: the check answers 1 only with a track present, and m_recvLock has been held
  // since.
  CRTCVideoDownStream* track = m_pVideoDownSream;
  if (m_bRecvSrtpEnabled.load() == 0) {
    track->InputRtpPacket(acBuffer, plainLength);
    return;
  }
  CRTCVideoSrtp* srtp = m_pVideoSrtp.load();
  // Without a context the check above skipped the unprotect and left the status at OK. This return
  // keeps such still protected bytes from reaching the track.
  if (srtp == nullptr) {
    MEDIA_LOG(kLogError, "m_pVideoSrtp NULL!");
    return;
  }
  uint32_t roc = 0;
  // A failed lookup is logged but not fatal: processing goes on with the value in roc, which
  // starts at 0 and is also the centre of a later search.
  const int32_t rocRet = srtp->OXE_GetSrtpStreamRoc(0, ssrc, &roc);
  if (rocRet != 0) {
    const uint32_t before = m_uiGetRocFailCount.fetch_add(1);
    if (before % vauxr::kLogEvery == 0) {
      MEDIA_LOG(kLogError, "SRTPINFO get down stream roc fail, ssrc:%u, result: %d!", ssrc,
                rocRet);
    }
  }
  // Taken from the clear header, for the log lines only. Bytes 4 and 5 are the upper half of the
  // 32-bit RTP timestamp.
  const uint32_t pktSn = vauxr::Be16(packet + 2);
  const uint32_t pktTs = vauxr::Be16(packet + 4);
  if (*status != kVideoSrtpOk) {
    const uint32_t failures = track->GetSrtpFailCount();
    track->SetSrtpFailCount(failures + 1);
    if (failures % vauxr::kLogEvery == 0) {
      MEDIA_LOG(kLogError,
                "SRTPINFO ssrc(%u) unprotected failed(%u), roc:%u, count:%u pktSn:%u, pktTs:%u",
                ssrc, static_cast<uint32_t>(*status), roc, failures + 1, pktSn, pktTs);
    }
    // Only these two can mean that the counter is wrong; a replayed packet
    // (9) is a duplicate and is dropped as it is.
    if (*status != vauxr::kSrtpAuthFail && *status != vauxr::kSrtpReplayOld) {
      return;
    }
    // On success acBuffer holds the unprotected packet, and roc and plainLength describe it, so
    // the code below treats it like a packet that passed at the first try.
    if (SearchRoc(packet, length, slot, ssrc, &roc, &plainLength) != kRtcVideoOk) {
      return;
    }
  }
  // Reached only with an unprotected packet. A packet rescued by the search has just raised the
  // count itself: a first failure sets it to 1, the search succeeds, the recovery is logged with
  // count 1 and the count returns to 0.
  if (track->GetSrtpFailCount() != 0) {
    MEDIA_LOG(kLogError,
              "SRTPINFO ssrc(%u) unprotected recover, roc:%u, count:%u pktSn:%u, pktTs:%u", ssrc,
              roc, track->GetSrtpFailCount(), pktSn, pktTs);
    track->SetSrtpFailCount(0);
  }
  if (roc != track->GetLastRecvRoc()) {
    track->SetLastRecvRoc(roc);
    MEDIA_LOG(kLogInfo, "SRTPINFO recv ssrc:%u, roc:%u", ssrc, roc);
  }
  track->InputRtpPacket(acBuffer, plainLength);
}

// Tries the counters in rising order and stops at the first one that unprotects the packet. It
// needs the original bytes in `packet`, a length already checked against acBuffer, and m_recvLock
// held, since it writes both acBuffer and the stream's counter.
int32_t CRTCAux::SearchRoc(const uint8_t* packet, uint32_t length, uint32_t slot, uint32_t ssrc,
                           uint32_t* roc, uint32_t* plainLength) {
  CRTCVideoSrtp* srtp = m_pVideoSrtp.load();
  if (srtp == nullptr) {
    return kRtcVideoErr;
  }
  m_uiRocSearchCount.fetch_add(1);
  // 64-bit arithmetic keeps the range from wrapping. A guess of 5 gives 0 to 25; a guess of
  // 0xFFFFFFFF ends the loop at 0xFFFFFFFF, where a 32-bit loop variable would step back to 0 and
  // never finish.
  const uint64_t guess = *roc;
  const uint64_t first = guess <= vauxr::kRocSearchSpan ? 0 : guess - vauxr::kRocSearchSpan;
  const uint64_t last = guess + vauxr::kRocSearchSpan;
  for (uint64_t value = first; value <= last && value <= 0xFFFFFFFFull; ++value) {
    const uint32_t candidate = static_cast<uint32_t>(value);
    if (srtp->OXE_SetSrtpStreamRoc(0, ssrc, candidate) != 0) {
      m_uiSetRocFailCount.fetch_add(1);
      return kRtcVideoErr;
    }
    // Unprotecting works in place, so every attempt has to start from a fresh copy of the received
    // packet; the bytes left by the previous attempt cannot be used again.
    if (memcpy_s(acBuffer, sizeof(acBuffer), packet, length) != EOK) {
      MEDIA_LOG(kLogError, "DataSvcDecoderRecvRtpPacket memcpy acBuffer failed.");
      return kRtcVideoErr;
    }
    // Failures are expected while guessing, so what these attempts report about rejoining is kept
    // away from the caller and raises no event.
    uint32_t unusedRejoin = 0;
    int32_t len = static_cast<int32_t>(length);
    if (srtp->OXE_SrtpUnprotectById(slot, acBuffer, &len, &unusedRejoin) == kVideoSrtpOk) {
      *plainLength = (len > 0 && static_cast<uint32_t>(len) <= length) ? static_cast<uint32_t>(len)
                                                                       : length;
      *roc = candidate;
      MEDIA_LOG(kLogInfo, "SRTPINFO success to detect valid roc(%u)", candidate);
      return kRtcVideoOk;
    }
  }
  MEDIA_LOG(kLogInfo, "SRTPINFO failed to detect roc, current roc (%u).",
            static_cast<uint32_t>(guess));
  return kRtcVideoErr;
}

// ---- the receive lock's view of the streams ----

uint32_t CRTCAux::LiveTrackSsrc() const {
  // The caller must hold m_recvLock, which guards the busy flag. The flag is tested before the
  // pointer, so a track being closed or opened is not touched.
  return !m_bTrackBusy && m_pVideoDownSream != nullptr ? m_pVideoDownSream->GetSSRC() : 0;
}

uint32_t CRTCAux::LiveUpSsrc() const {
  return !m_bUpBusy && m_pVideoUpStream != nullptr ? m_pVideoUpStream->GetSSRC() : 0;
}

// Taking the lock also waits for a receive path that is already inside. Once this returns with
// busy set, no receive path is still using the track. The flag is no counter: if two TrackChange
// scopes were nested, the end of the inner one would already hand the track back.
void CRTCAux::SetTrackBusy(bool busy) {
  CRTCAutoLock hold(&m_recvLock);
  m_bTrackBusy = busy;
}

void CRTCAux::SetUpBusy(bool busy) {
  CRTCAutoLock hold(&m_recvLock);
  m_bUpBusy = busy;
}

// ---- RTCP ----

bool CRTCAux::EnsureRtcpRecvRoom() {
  // Both buffers exist or neither does. If one allocation fails the other is given back, this
  // packet is dropped and the next one tries again.
  if (m_pRecvRtcpPkts != nullptr && m_pRtcpRecvBuf != nullptr) {
    return true;
  }
  delete[] m_pRecvRtcpPkts;
  delete[] m_pRtcpRecvBuf;
  m_pRecvRtcpPkts = new (std::nothrow) RtcpSingleStreamPkt[kRtcAuxRtcpStreams];
  m_pRtcpRecvBuf = new (std::nothrow) uint8_t[kRtcAuxRtcpRecvBufferSize];
  if (m_pRecvRtcpPkts == nullptr || m_pRtcpRecvBuf == nullptr) {
    MEDIA_LOG(kLogError, "CRTCData rtcpPkt is null");
    delete[] m_pRecvRtcpPkts;
    delete[] m_pRtcpRecvBuf;
    m_pRecvRtcpPkts = nullptr;
    m_pRtcpRecvBuf = nullptr;
    return false;
  }
  return true;
}

// Receives under m_recvLock, then answers without it. The feedback lives on this thread's stack,
// so it stays valid after the lock is released even if another thread brings in the next compound.
void CRTCAux::DataSvcDecoderRecvRtcpPacket(const uint8_t* packet, uint32_t length) {
  if (packet == nullptr || length == 0 || m_pRtcpBlockData == nullptr) {
    return;
  }
  RtcpTmmbrFeedback feedback;
  // The counts must start at 0: HandleRtcpFeedback decides by them alone whether there is a TMMBR
  // or TMMBN to act on.
  memset(&feedback, 0, sizeof(feedback));
  {
    CRTCAutoLock hold(&m_recvLock);
    if (!ReceiveRtcp(packet, length, &feedback)) {
      return;
    }
  }
  // Answering and applying send packets and post messages: outside the
  // receive lock.
  HandleRtcpFeedback(feedback);
}

bool CRTCAux::ReceiveRtcp(const uint8_t* packet, uint32_t length, RtcpTmmbrFeedback* feedback) {
  if (!EnsureRtcpRecvRoom()) {
    return false;
  }
  // Unprotect into the object's buffer: the caller's bytes stay untouched.
  uint8_t* buf = m_pRtcpRecvBuf;
  if (length > kRtcAuxRtcpRecvBufferSize ||
      memcpy_s(buf, kRtcAuxRtcpRecvBufferSize, packet, length) != EOK) {
    MEDIA_LOG(kLogError, "rtcpBufLen not right, rtcpBufLen:%d", static_cast<int32_t>(length));
    return false;
  }
  uint32_t rtcpLength = length;
  CRTCVideoSrtp* srtp = m_pVideoSrtp.load();
  // TMMBR and TMMBN are unprotected like any other compound: the peer
  // protects them, and a rate request that cannot be authenticated while
  // SRTP is on must not steer this side's sending.
  if (m_bRecvSrtpEnabled.load() != 0 && srtp != nullptr) {
    // In and out: the received length goes in, the plain length comes back and replaces rtcpLength
    // for all that follows.
    int32_t len = static_cast<int32_t>(rtcpLength);
    const int32_t ret = srtp->OXE_SrtpUnprotectRtcp(buf, &len);
    if (ret != kVideoSrtpOk) {
      MEDIA_LOG(kLogError, "SRTPINFO OXE_SrtpUnprotectRtcp fail, buflen:%u, ret:%u", length,
                static_cast<uint32_t>(ret));
      return false;
    }
    if (len < 0 || static_cast<uint32_t>(len) > vauxr::kMaxRtcpLength) {
      MEDIA_LOG(kLogError, "rtcpBufLen not right, rtcpBufLen:%d", len);
      return false;
    }
    rtcpLength = static_cast<uint32_t>(len);
  }
  RtcpSingleStreamPkt* compounds = m_pRecvRtcpPkts;
  uint8_t count = 0;
  const int32_t ret = OXE_ParseRtcpToSingleStreamForEC61(
      buf, rtcpLength, compounds, &count, static_cast<uint8_t>(kRtcAuxRtcpStreams), feedback,
      reinterpret_cast<RtcpBlockData*>(m_pRtcpBlockData), nullptr);
  if (ret != kRtcpOk) {
    MEDIA_LOG(kLogError, "err>OXE_ParseRtcpToSingleStream error(ret:%d)", ret);
    return false;
  }
  // Keeps the routing loop inside the array, which has room for kRtcAuxRtcpStreams (20) entries.
  if (count > kRtcAuxRtcpStreams) {
    count = static_cast<uint8_t>(kRtcAuxRtcpStreams);
  }
  // A compound that begins with a sender report (the packet type is byte 1) goes to the track
  // whole, before the pieces are routed by SSRC. The length test comes first because buf[1] needs
  // two bytes.
  if (rtcpLength >= 2 && buf[1] == kRtcpTypeSR && m_pVideoDownSream != nullptr &&
      LiveTrackSsrc() != 0) {
    m_pVideoDownSream->InputRtcpPacket(buf, rtcpLength);
  }
  // The result is not passed on: a block without a matching stream must not keep the TMMBR or
  // TMMBN of the same compound from being handled.
  DistributeRtcpPacketToCorrespondingStream(compounds, count);
  return true;
}

void CRTCAux::HandleRtcpFeedback(const RtcpTmmbrFeedback& feedback) {
  if (feedback.rtcpTMMBRNum > 0) {
    // Only the first entry concerns this side's one up stream.
    const RtcpTmmbrItem first = feedback.stTmmbr[0];
    // Answered first and in every case, even when the rate changes nothing or there is no
    // bandwidth controller, because the TMMBN is what ends the sender's wait.
    SendTMMBNPacket(first);
    MEDIA_LOG(kLogInfo, "Data recv rtcp feedback remote tmmbr(%u)", first.uiBitrate);
    if (m_pMediaBWCtrl != nullptr) {
      // Judged before SetBaseTmmbr stores the new rate, so the controller still has its earlier
      // base at that point. The base is then updated whether or not the judgement led to a change
      // of the up stream.
      if (m_pMediaBWCtrl->JudgeRemoteTmmbrEffect(first.uiBitrate) == kTmmbrChanged) {
        HandleTMMBRPacket(first.uiBitrate);
      }
      m_pMediaBWCtrl->SetBaseTmmbr(first.uiBitrate);
    }
  }
  if (feedback.rtcpTMMBNNum > 0) {
    HandleTMMBNPacket(&feedback);
  }
}

// Runs under m_recvLock. For each block the up stream is compared first, then the track; a block
// that matches neither is counted and discarded, and the loop goes on with the next.
int32_t CRTCAux::DistributeRtcpPacketToCorrespondingStream(RtcpSingleStreamPkt* packets,
                                                           uint32_t count) {
  if (packets == nullptr) {
    return kRtcVideoErr;
  }
  int32_t result = kRtcVideoOk;
  for (uint32_t n = 0; n < count; ++n) {
    RtcpSingleStreamPkt& compound = packets[n];
    if (m_pVideoUpStream == nullptr) {
      continue;
    }
    if (LiveUpSsrc() == compound.uiSsrc) {
      // LiveUpSsrc is 0 while the queue thread has the up stream, so a block with SSRC 0 would
      // match it. This test keeps the block from a stream that is being changed.
      if (compound.uiSsrc != 0) {
        m_pVideoUpStream->RecvRtcpPacket(&compound);
      }
      continue;
    }
    if (m_pVideoDownSream == nullptr) {
      result = kRtcVideoErr;
      continue;
    }
    if (LiveTrackSsrc() == compound.uiSsrc) {
      const uint32_t len = compound.usLen <= kRtcpMaxDataLen ? compound.usLen : kRtcpMaxDataLen;
      result = m_pVideoDownSream->InputRtcpPacket(compound.aucData, len);
      continue;
    }
    const uint32_t before = m_uiRtcpDiscardCount.fetch_add(1);
    if (before % vauxr::kLogEvery == 0) {
      MEDIA_LOG(kLogError, "DownStream ssrc(%u) not right, len(%u),count:(%u), discard ",
                compound.uiSsrc, static_cast<uint32_t>(compound.usLen), before + 1);
    }
  }
  return result;
}

// ---- TMMBR and TMMBN ----

int32_t CRTCAux::SendRtcp(const uint8_t* packet, uint32_t length) {
  // Loaded once, so the null test and the call use the same function even if another thread
  // replaces the callback in between.
  const MEDIA_SEND_PACKET_FUNC send = m_pfnSendPktCb.load();
  if (send == nullptr) {
    MEDIA_LOG(kLogError, "err>SendRtcp -- m_pfnSendPktCb is null");
    return kRtcVideoErr;
  }
  const long ret =
      MediaCallApplication(send, m_uiCallbackSessionId.load(), kRtcPktAuxRtcp, packet, length);
  if (ret < 0) {
    MEDIA_LOG(kLogError, "err>SendRtcp  -- iRet:%d, sendto", static_cast<int32_t>(ret));
    return kRtcVideoErr;
  }
  m_ulRtcpSendCount.fetch_add(1);
  return kRtcVideoOk;
}

namespace rtc_video_aux_recv {

// Builds the one-entry packet into `buf` (kRtcVideoRecvBufferSize bytes),
// protects it when sending is protected, and answers its length (0 when it
// could not be built or protected).
uint32_t BuildFeedback(bool tmmbr, const RtcpTmmbrItem& entry, uint8_t* buf, CRTCVideoSrtp* srtp,
                       bool protect) {
  uint32_t length = 0;
  const int32_t built = tmmbr ? OXE_BuildTMMBRPacket(kTmmbrSenderSsrc, &entry, 1, buf, &length)
                              : OXE_BuildTMMBNPacket(kTmmbrSenderSsrc, &entry, 1, buf, &length);
  if (built != kRtcpOk) {
    return 0;
  }
  if (!protect) {
    return length;
  }
  // While SRTP is on a packet that cannot be protected is not sent: never
  // in the clear.
  if (srtp == nullptr) {
    MEDIA_LOG(kLogError, "OXE_SrtpProtectRtcp fail, no SRTP context, not sent");
    return 0;
  }
  // Protecting lengthens the packet in place: len goes in as the plain length and comes back as
  // the length to send, while the buffer's full size is passed as the limit for that growth.
  int32_t len = static_cast<int32_t>(length);
  const int32_t ret =
      srtp->OXE_SrtpProtectRtcp(buf, &len, static_cast<int32_t>(kRtcVideoRecvBufferSize));
  if (ret != kVideoSrtpOk || len <= 0) {
    MEDIA_LOG(kLogError, "OXE_SrtpProtectRtcp fail, iResult:%d !", ret);
    return 0;
  }
  return static_cast<uint32_t>(len);
}

}  // namespace rtc_video_aux_recv

void CRTCAux::SendTMMBRPacket(const RtcpTmmbrItem& entry, uint32_t resend) {
  // Must come before the two stores below, because it compares the new entry with the last one
  // sent. With 512 stored for an SSRC, a new rate of 0 switches receiving off; had the 0 been
  // stored first, both sides would read as off and nothing would be switched.
  UpdateRtcpCapability(&entry);
  m_uiLastTmmbrSsrc = entry.uiSsrc;
  m_uiLastTmmbrBitrate = entry.uiBitrate;
  // Built on this thread's stack: the timer and the receive path may send
  // at once, and no lock is held while the application's function runs.
  uint8_t packet[kRtcVideoRecvBufferSize];
  const uint32_t length = vauxr::BuildFeedback(true, entry, packet, m_pVideoSrtp.load(),
                                               m_bSendSrtpEnabled.load() != 0);
  MEDIA_LOG(kLogInfo, "send tmmbr:ssrc(%u), tmmbr(%u)", entry.uiSsrc, entry.uiBitrate);
  if (length == 0 || SendRtcp(packet, length) != kRtcVideoOk) {
    return;
  }
  MEDIA_LOG(kLogInfo, "send tmmbr success!");
  // The timer is armed only after a successful send. The timer callback passes 0 here, so one
  // request is repeated at most once.
  if (resend != 0) {
    WaitForTMMBN();
  }
}

void CRTCAux::SendTMMBNPacket(const RtcpTmmbrItem& entry) {
  uint8_t packet[kRtcVideoRecvBufferSize];
  const uint32_t length = vauxr::BuildFeedback(false, entry, packet, m_pVideoSrtp.load(),
                                               m_bSendSrtpEnabled.load() != 0);
  if (length != 0 && SendRtcp(packet, length) == kRtcVideoOk) {
    MEDIA_LOG(kLogInfo, "Send tmmbn success!");
  }
}

// One timer serves all requests. A newer TMMBR restarts the wait: sent at 0 ms and again at 300
// ms, it fires at 800 ms and repeats only the later rate, since the callback reads the last one
// stored.
void CRTCAux::WaitForTMMBN() {
  CRTCAutoLock hold(&m_timerLock);
  if (hTmmbrResendTimer != nullptr) {
    vauxr::StopTimer(hTmmbrResendTimer);
    MEDIA_LOG(kLogInfo, "stop reltimer for resending tmmbr!");
  } else {
    hTmmbrResendTimer =
        vauxr::CreateTimer(WaitForDataTMMBNTimeoutProcess, QARN_RELTIMER_ONESHOT, "WaitForTMMBN");
    if (hTmmbrResendTimer == nullptr) {
      MEDIA_LOG(kLogError, "Fail to create reltimer!");
      return;
    }
    MEDIA_LOG(kLogInfo, "create reltimer for resending tmmbr!");
  }
  // The timer gets a bare pointer and no reference is taken here, so it has to be stopped before
  // the object goes away. If the start fails the timer is freed and cleared, and the next request
  // creates a new one.
  if (vauxr::StartTimer(hTmmbrResendTimer, kRtcAuxTmmbnWaitMs, this) != 0) {
    MEDIA_LOG(kLogError, "start timer error!");
    vauxr::FreeTimer(hTmmbrResendTimer);
    hTmmbrResendTimer = nullptr;
    return;
  }
  MEDIA_LOG(kLogInfo, "start timer for resend tmmbr!");
}

// Goes through SendTMMBRPacket with the stored entry, so the capability check sees equal values
// and switches nothing. With resend 0 it does not enter WaitForTMMBN and so does not take
// m_timerLock.
void CRTCAux::WaitForDataTMMBNTimeoutProcess(void* user) {
  CRTCAux* aux = static_cast<CRTCAux*>(user);
  if (aux == nullptr) {
    MEDIA_LOG(kLogError, "resend tmmbr failed, pData is null!");
    return;
  }
  aux->SendTMMBRPacket(aux->GetLastSentTmmbr(), 0);
  MEDIA_LOG(kLogInfo, "resend tmmbr ok!");
}

// Clearing the pointer under the lock makes a second call harmless, and a later WaitForTMMBN would
// create a fresh timer.
void CRTCAux::FreeResendTimer() {
  CRTCAutoLock hold(&m_timerLock);
  if (hTmmbrResendTimer != nullptr) {
    vauxr::StopTimer(hTmmbrResendTimer);
    vauxr::FreeTimer(hTmmbrResendTimer);
    hTmmbrResendTimer = nullptr;
  }
}

void CRTCAux::HandleTMMBNPacket(const RtcpTmmbrFeedback* feedback) {
  if (feedback == nullptr || feedback->rtcpTMMBNNum == 0) {
    MEDIA_LOG(kLogError, "err>>HandleTMMBRPacket, pstFbTmmbrInfo->rtcpTMMBNNum <= 0");
    return;
  }
  CRTCAutoLock hold(&m_timerLock);
  if (hTmmbrResendTimer != nullptr) {
    // Only stopped, not freed: WaitForTMMBN starts the same timer again for the next request.
    vauxr::StopTimer(hTmmbrResendTimer);
    MEDIA_LOG(kLogDebug, "recv tmmbn, stop hTmmbrResendTimer!");
  }
}

// ---- applying rates ----

void CRTCAux::HandleTMMBRPacket(uint32_t bitrate) {
  // Off the queue thread the rate is only posted, and the handler enters here again on "rtc_m_v".
  // The up stream is therefore looked up when the rate is applied, not when it was received.
  if (IsRtcVideoMsgThread() == 0) {
    MEDIA_LOG(kLogInfo, "Send Msg MEDIA_MSG_ASYN_DATA_UPDATE_UPSTREAM_TMMBR");
    DataSendAsynMsg(MEDIA_MSG_ASYN_DATA_UPDATE_UPSTREAM_TMMBR, 0, 0, &bitrate, sizeof(bitrate),
                    kRtcAuxMsgModePost);
    return;
  }
  if (m_pVideoUpStream == nullptr) {
    MEDIA_LOG(kLogError, "m_pVideoUpStream is NULL");
    return;
  }
  m_pVideoUpStream->SetUpStreamTmmbr(bitrate, bitrate);
}

int32_t CRTCAux::UpdateDownStreamTmmbr(uint32_t bitrate) {
  if (m_pVideoDownSream == nullptr) {
    MEDIA_LOG(kLogError, "UpdateDownStreamTmmbr failed, m_pVideoDownSream is null.");
    return kRtcVideoErr;
  }
  // A receive bandwidth of 0 means none was given: nothing to cut to.
  const uint32_t recvBandwidth = m_uiRecvBandwidth.load();
  // With a receive bandwidth of 1500 a wish for 2000 becomes 1500, while 1000 stays as it is. A
  // posted request passes this line again on the queue thread and is cut to the bandwidth valid
  // then.
  if (recvBandwidth != 0 && bitrate > recvBandwidth) {
    bitrate = recvBandwidth;
  }
  if (IsRtcVideoMsgThread() == 0) {
    MEDIA_LOG(kLogInfo, "Send Msg MEDIA_MSG_ASYN_DATA_UPDATE_DOWNSTREAM_TMMBR");
    return DataSendAsynMsg(MEDIA_MSG_ASYN_DATA_UPDATE_DOWNSTREAM_TMMBR, 0, 0, &bitrate,
                           sizeof(bitrate), kRtcAuxMsgModePost) == 0
               ? kRtcVideoOk
               : kRtcVideoErr;
  }
  MEDIA_LOG(kLogInfo, "Handle Msg MEDIA_MSG_ASYN_DATA_UPDATE_DOWNSTREAM_TMMBR TROX MODE");
  // The 1 asks for the repeat when no TMMBN arrives. A rate of 0 is sent too and, through
  // UpdateRtcpCapability, switches the track's receiving off if the last rate for the same SSRC
  // was not 0.
  SendTMMBRPacket(RtcpTmmbrItem{m_pVideoDownSream->GetSSRC(), bitrate}, 1);
  return kRtcVideoOk;
}

// Acts only when the rate for the SSRC last used goes from 0 to nonzero or back: 512 to 0 switches
// off, 0 to 300 switches on, 512 to 300 does nothing. The first request for a new SSRC changes
// nothing either, as there is no earlier rate to compare it with.
void CRTCAux::UpdateRtcpCapability(const RtcpTmmbrItem* entry) {
  if (entry == nullptr) {
    return;
  }
  if (m_pVideoDownSream == nullptr) {
    MEDIA_LOG(kLogError, "m_pVideoDownSream is null");
    return;
  }
  if (entry->uiSsrc != m_uiLastTmmbrSsrc.load()) {
    return;
  }
  const bool wasOn = m_uiLastTmmbrBitrate.load() != 0;
  const bool isOn = entry->uiBitrate != 0;
  if (wasOn == isOn) {
    return;
  }
  const int32_t ret = m_pVideoDownSream->SetEnableRecvRemoteStream(isOn);
  if (ret != 0) {
    MEDIA_LOG(kLogError, "err>OXE_V_Encoder_SetHighExtAttribute(OXE_V_ENCODER_STOP_SEND_RTCP):ret(%d)",
              ret);
  }
}

// The new rate takes the same way as one from the peer, so this may be called on any thread and
// the up stream is still changed on "rtc_m_v". The answer is 0 whether or not the rate changed;
// `status` may be null and is left untouched when -1 is returned.
int32_t CRTCAux::AdjustTmmbr(void* request, uint32_t* status) {
  if (m_pMediaBWCtrl == nullptr) {
    MEDIA_LOG(kLogError, "m_pMediaBWCtrl is null.");
    return kRtcVideoErr;
  }
  uint32_t newTmmbr = 0;
  uint32_t adjustStatus = 0;
  if (m_pMediaBWCtrl->AdjustTmmbr(static_cast<const MediaTmmbrAdjustRequest*>(request), &newTmmbr,
                                  &adjustStatus) == kTmmbrChanged) {
    HandleTMMBRPacket(newTmmbr);
  }
  if (status != nullptr) {
    *status = adjustStatus;
  }
  return kRtcVideoOk;
}
