// The TMMBR and TMMBN exchange of the video object: requests for the remote
// senders' rates with their resend timer, answers to the far end's
// requests, the strategy's per-up-stream rates and the receive-side
// estimate reported to the application.
#include "media/video/rtc_video_tmmbr.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "media/common/media_call_out.h"
#include "media/common/media_log.h"
#include "media/session/rtc_media_interface.h"
#include "media/video/rtc_video.h"
#include "support/securec/securec.h"

namespace {

constexpr const char* kTmmbrTimerName = "WaitForTMMBN";
// The packet buffer also has to hold what SRTP adds: OXE_SrtpProtectRtcp works in place and gets
// this full size as its limit.
constexpr uint32_t kTmmbrPacketCapacity = 1500;
// The deduction applies only while the estimate is below 80 % of the
// estimator's maximum.
constexpr uint32_t kTmmbrDeductPercent = 80;
constexpr uint32_t kPercent = 100;

// Gives the start slot of the operations table a function of exactly its signature; the other
// three slots take the timer facility's functions directly.
int32_t DefaultTimerStart(QARN_RelTimer* timer, uint32_t delayMs, void* user) {
  return QARN_StartRelTimer(timer, delayMs, user);
}

const RtcVideoTimerOps kDefaultTmmbrTimer = {
    .create = QARN_CreateRelTimer,
    .start = DefaultTimerStart,
    .stop = QARN_StopRelTimer,
    .release = QARN_FreeRelTimer,
};
// Neither pointer ever becomes null, because the setters turn null into the default, so callers
// use the loaded value without a check. They are atomic because a replacement may be stored while
// another thread reads them.
std::atomic<const RtcVideoTimerOps*> g_tmmbrTimer{&kDefaultTmmbrTimer};
std::atomic<uint32_t (*)()> g_audioBitrate{GetTotalBitrateAudioDirect};

// Keeps loops over a table's rows inside the array when the count came from outside. A count at or
// below kSvcMaxWatchWindows passes unchanged.
uint32_t BoundedTableCount(uint32_t count) {
  return count < kSvcMaxWatchWindows ? count : kSvcMaxWatchWindows;
}

}  // namespace

const RtcVideoTimerOps* RtcVideoTmmbrTimer() { return g_tmmbrTimer.load(); }

void RtcVideoSetTmmbrTimerForTesting(const RtcVideoTimerOps* ops) {
  g_tmmbrTimer = ops != nullptr ? ops : &kDefaultTmmbrTimer;
}

void RtcVideoSetAudioBitrateForTesting(uint32_t (*audioBitrate)()) {
  g_audioBitrate = audioBitrate != nullptr ? audioBitrate : GetTotalBitrateAudioDirect;
}

// ---- requests from the receive strategy ----

int32_t CRTCVideo::UpdateDownStreamTmmbr(const SvcDownTmmbrTable* table) {
  if (table == nullptr) {
    MEDIA_LOG(kLogError, "err>Update downstream tmmbr error, pstTmmbrTable is null");
    return kRtcVideoErr;
  }
  // Off the message thread the table is only posted and handled later, so kRtcVideoOk from this
  // branch does not mean that a request was sent.
  if (IsRtcVideoMsgThread() == 0) {
    MEDIA_LOG(kLogInfo, "Send Msg MEDIA_MSG_ASYN_VIDEO_UPDATE_DOWNSTREAM_TMMBR");
    VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_UPDATE_DOWNSTREAM_TMMBR, 0, 0, table, sizeof(*table));
    return kRtcVideoOk;
  }
  MEDIA_LOG(kLogInfo, "Handle Msg MEDIA_MSG_ASYN_VIDEO_UPDATE_DOWNSTREAM_TMMBR");
  const uint32_t count = BoundedTableCount(table->count);
  uint32_t total = 0;
  // The statistics get the sum over the rows: rates of 500 and 300 are recorded as 800.
  for (uint32_t i = 0; i < count; ++i) {
    total += table->entries[i].tmmbr;
  }
  if (m_pVideoStatistcs != nullptr) {
    m_pVideoStatistcs->SetDownStreamTmmbr(total);
  }
  SetVideoDistributeTmmbr(table);
  // A new table starts with a full allowance of resends. ResendTMMBRPacket leaves the counter
  // alone, which is what lets a round of resends come to an end.
  m_uiTmmbrSendCount = 0;
  SendTMMBRPacket(table, 1);
  return kRtcVideoOk;
}

// Flattens the rows into SSRC and rate pairs: (7, 500) and (9, 300) become 7, 500, 9, 300. The
// count passed on is the number of pairs, here 2, not the number of words.
void CRTCVideo::SetVideoDistributeTmmbr(const SvcDownTmmbrTable* table) {
  if (table == nullptr || m_pVideoStatistcs == nullptr) {
    return;
  }
  uint32_t pairs[2 * kSvcMaxWatchWindows] = {};
  const uint32_t count = BoundedTableCount(table->count);
  for (uint32_t i = 0; i < count; ++i) {
    pairs[2 * i] = table->entries[i].ssrc;
    pairs[2 * i + 1] = table->entries[i].tmmbr;
  }
  m_pVideoStatistcs->SetVideoDistributeTmmbr(pairs, count);
}

// Sends first requests and resends alike. The table is stored before the packet leaves, so a TMMBN
// that comes back at once already finds the request it must match.
void CRTCVideo::SendTMMBRPacket(const SvcDownTmmbrTable* table, uint32_t wait) {
  if (table == nullptr) {
    return;
  }
  for (uint32_t i = 0; i < BoundedTableCount(table->count); ++i) {
    MEDIA_LOG(kLogInfo, "send tmmbr:ssrc(%u), tmmbr(%u)", table->entries[i].ssrc,
              table->entries[i].tmmbr);
  }
  // The logging loop above clamps the count, but a table with a bad count is refused as a whole,
  // neither stored nor sent. This also stops a resend whose copy of the request was taken after a
  // TMMBN had emptied the stored table.
  if (table->count == 0 || table->count > kSvcMaxWatchWindows) {
    MEDIA_LOG(kLogError, "uiTableNum is error:%d", static_cast<int32_t>(table->count));
    return;
  }
  {
    CRTCAutoLock hold(&m_tmmbrLock);
    // Must run before the assignment below: it compares the new rows with the stored ones, and
    // after the copy no row would differ. Both steps share one hold of the lock so that a TMMBN
    // cannot clear the stored table between them.
    UpdateRtcpCapability(table);
    m_stSendTmmbrTable = *table;
  }
  if (!SendTmmbrCompound(table, false)) {
    return;
  }
  MEDIA_LOG(kLogInfo, "send tmmbr success!");
  // SendTmmbrCompound has already counted this send. The first send makes the count 1 and arms the
  // timer, as does each one up to count 10; the tenth resend makes it 11 and arms nothing. An
  // unanswered request is thus sent 11 times at most.
  if (wait != 0 && m_uiTmmbrSendCount.load() <= kTmmbrMaxWaitedSends) {
    WaitForTMMBN();
  }
}

// Picks the SSRC that the feedback packets name as their sender. The result is 0 when no up stream
// has an SSRC.
uint32_t CRTCVideo::LargestUpStreamSsrc() const {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t ssrc = 0;
  for (const CRTCVideoUpStream* up : m_pVideoUpStreams) {
    // A stream replaces the best so far only if neither side is smaller, so equal sizes go to the
    // later slot. After 1280x720, a 720x1280 stream is passed over because its width is less.
    if (up != nullptr && up->GetSSRC() != 0 && up->GetResSet().usWidth >= width &&
        up->GetResSet().usHeight >= height) {
      width = up->GetResSet().usWidth;
      height = up->GetResSet().usHeight;
      ssrc = up->GetSSRC();
    }
  }
  return ssrc;
}

// Common path for requests and answers: pack the rows, protect the compound if SRTP is on, and
// hand it to the send callback. True means that the callback took it without a negative result;
// the request path arms its resend timer only then.
bool CRTCVideo::SendTmmbrCompound(const SvcDownTmmbrTable* table, bool notification) {
  RtcpTmmbrItem items[kRtcpTmmbrListMax];
  uint32_t itemCount = 0;
  for (uint32_t i = 0; i < BoundedTableCount(table->count); ++i) {
    // Rows without an SSRC are left out and the rest move up, so itemCount can be smaller than the
    // table's count.
    if (table->entries[i].ssrc != 0) {
      items[itemCount].uiSsrc = table->entries[i].ssrc;
      items[itemCount].uiBitrate = table->entries[i].tmmbr;
      ++itemCount;
    }
  }
  if (itemCount == 0) {
    MEDIA_LOG(kLogInfo, notification ? "uiTmmbnCount is 0" : "uiTmmbrCount is 0");
    return false;
  }
  uint8_t packet[kTmmbrPacketCapacity];
  uint32_t length = 0;
  const uint32_t sender = LargestUpStreamSsrc();
  const int32_t built = notification ? OXE_BuildTMMBNPacket(sender, items, itemCount, packet, &length)
                                     : OXE_BuildTMMBRPacket(sender, items, itemCount, packet, &length);
  if (built != kRtcpOk) {
    MEDIA_LOG(kLogError, "build tmmbr/tmmbn packet failed: %d", built);
    return false;
  }
  // Passed by address to the SRTP call, which updates it; the callback must get this length and
  // not the built one, or the bytes added by the protection would be cut off.
  int32_t sendLength = static_cast<int32_t>(length);
  if (m_bSendSrtpEnabled.load() != 0) {
    // With SRTP negotiated a compound in the clear would be rejected by the
    // far end and would leak what it carries: it is dropped instead.
    CRTCVideoSrtp* srtp = m_pVideoSrtp.load();
    // A missing SRTP object takes the same path as a failed protection, so the packet is dropped
    // and counted in m_uiTmmbrProtectDropCount.
    const int32_t result = srtp != nullptr
                               ? srtp->OXE_SrtpProtectRtcp(packet, &sendLength,
                                                           static_cast<int32_t>(sizeof(packet)))
                               : kRtcVideoErr;
    if (result != 0) {
      MEDIA_LOG(kLogError, "OXE_SrtpProtectRtcp fail, iResult:%d !", result);
      ++m_uiTmmbrProtectDropCount;
      return false;
    }
  }
  // Loaded once, so the pointer that is checked is the one that is called even if the callback is
  // changed meanwhile.
  const MEDIA_SEND_PACKET_FUNC send = m_pfnSendPktCb.load();
  if (send == nullptr) {
    MEDIA_LOG(kLogError, "err>SendRtcp -- m_pfnSendPktCb is null");
    return false;
  }
  const long ret = MediaDeliverOr(0L, m_streamDeliveries, send, m_uiCallbackSessionId.load(),
                                  kRtcPktVideoRtcp, packet, static_cast<uint32_t>(sendLength));
  // Only requests count towards the resend limit; counting answers would use up the allowance of a
  // pending request. The step comes before the result check, so a send refused by the callback
  // counts too.
  if (!notification) {
    ++m_uiTmmbrSendCount;
  }
  if (ret < 0) {
    MEDIA_LOG(kLogError, "err>SendRtcp  -- iRet:%d, sendto", static_cast<int32_t>(ret));
    return false;
  }
  if (notification) {
    MEDIA_LOG(kLogDebug, "Send tmmbn success!");
  }
  return true;
}

// ---- remote-stream reception follows the requested rates ----

void CRTCVideo::UpdateRtcpCapability(const SvcDownTmmbrTable* table) {
  // Both counts are checked here because CompareWithLastTmmbr and the loop below index the two
  // tables without clamping. The caller holds m_tmmbrLock, which guards the stored table.
  if (table->count > kSvcMaxWatchWindows || m_stSendTmmbrTable.count > kSvcMaxWatchWindows) {
    MEDIA_LOG(kLogError, "UpdateRtcpCapability uiTableNum > RTCV_MAX_SVC_DOWN_STREAM_NUM %d",
              static_cast<int32_t>(kSvcMaxWatchWindows));
    return;
  }
  for (uint32_t i = 0; i < table->count; ++i) {
    // Reset for each row, since CompareWithLastTmmbr writes enable only when it also sets changed.
    uint32_t changed = 0;
    uint32_t enable = 0;
    CompareWithLastTmmbr(table, i, &changed, &enable);
    SetRtcpCapability(table, changed, enable, i);
  }
}

void CRTCVideo::CompareWithLastTmmbr(const SvcDownTmmbrTable* table, uint32_t index,
                                     uint32_t* changed, uint32_t* enable) {
  *changed = 0;
  // Only a step between zero and non-zero matters: 500 to 0 turns reception off, 0 to 500 turns it
  // on, and 500 to 300 changes nothing.
  const SvcDownTmmbrEntry& entry = table->entries[index];
  for (uint32_t i = 0; i < m_stSendTmmbrTable.count; ++i) {
    const SvcDownTmmbrEntry& last = m_stSendTmmbrTable.entries[i];
    if (last.ssrc != entry.ssrc) {
      continue;
    }
    if (last.tmmbr == 0 && entry.tmmbr != 0) {
      *changed = 1;
      *enable = 1;
    } else if (last.tmmbr != 0 && entry.tmmbr == 0) {
      *changed = 1;
      *enable = 0;
    }
    // The first stored row with this SSRC decides; later rows with the same SSRC are not looked
    // at.
    return;
  }
  // An SSRC that the last table lacked counts as changed and follows its own rate. If the last
  // table is empty, changed stays 0 and the stream is left as it is.
  if (m_stSendTmmbrTable.count != 0) {
    *changed = 1;
    *enable = entry.tmmbr != 0 ? 1 : 0;
  }
}

void CRTCVideo::SetRtcpCapability(const SvcDownTmmbrTable* table, uint32_t changed,
                                  uint32_t enable, uint32_t index) {
  const uint32_t ssrc = table->entries[index].ssrc;
  // SSRC 0 names no remote stream; it would only match an idle track.
  if (changed == 0 || ssrc == 0) {
    return;
  }
  for (CRTCVideoDownStream* track : m_pVideoDownStreams) {
    if (track != nullptr && track->GetSSRC() == ssrc) {
      // A failure is only logged; the remaining rows are still handled and the request still goes
      // out.
      const int32_t ret = track->SetEnableRecvRemoteStream(enable != 0);
      if (ret != 0) {
        MEDIA_LOG(kLogError,
                  "err>OXE_V_Encoder_SetHighExtAttribute(OXE_V_ENCODER_STOP_SEND_RTCP):ret(%d)", ret);
      }
      return;
    }
  }
}

// ---- resending until answered ----

void CRTCVideo::WaitForTMMBN() {
  // Arms the resend timer, reusing the existing one if there is one. The timer is one-shot, so
  // every further resend depends on SendTMMBRPacket calling this again.
  const RtcVideoTimerOps* timer = RtcVideoTmmbrTimer();
  // HandleTMMBNPacket stops the timer under the same lock, so the handle cannot be released or
  // replaced while it is being used there.
  CRTCAutoLock hold(&m_tmmbrTimerLock);
  if (hTmmbrResendTimer != nullptr) {
    timer->stop(hTmmbrResendTimer);
    MEDIA_LOG(kLogInfo, "stop reltimer for resending tmmbr!");
  } else {
    hTmmbrResendTimer =
        timer->create(CRTCVideo::WaitForTMMBNTimeoutProcess, QARN_RELTIMER_ONESHOT, kTmmbrTimerName);
    if (hTmmbrResendTimer == nullptr) {
      MEDIA_LOG(kLogError, "Fail to create reltimer!");
      return;
    }
    MEDIA_LOG(kLogInfo, "create reltimer for resending tmmbr!");
  }
  // The object itself is the timer's user value and comes back as the argument of
  // WaitForTMMBNTimeoutProcess, so it has to outlive a running timer.
  if (timer->start(hTmmbrResendTimer, kTmmbrResendDelayMs, this) == 0) {
    MEDIA_LOG(kLogInfo, "start timer for resend tmmbr!");
    return;
  }
  MEDIA_LOG(kLogError, "start timer error!");
  // Releasing and clearing go together: the next call then creates a fresh timer, and
  // HandleTMMBNPacket does not stop a handle that is gone.
  timer->release(hTmmbrResendTimer);
  hTmmbrResendTimer = nullptr;
}

void CRTCVideo::WaitForTMMBNTimeoutProcess(void* user) {
  CRTCVideo* video = static_cast<CRTCVideo*>(user);
  if (video == nullptr) {
    MEDIA_LOG(kLogError, "resend tmmbr failed, pVideo is null!");
    return;
  }
  // The expiry is expected on a thread other than the message thread. It sends nothing itself but
  // posts the stored request, so the resend runs in order with other table updates.
  if (IsRtcVideoMsgThread() != 0) {
    MEDIA_LOG(kLogError, "WaitForTMMBNTimeoutProcess fail");
    return;
  }
  SvcDownTmmbrTable table = video->GetSentTmmbrTable();
  MEDIA_LOG(kLogInfo, "WaitForTMMBNTimeoutProcess, CRTCVideo:%llu",
            static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(video)));
  MEDIA_LOG(kLogInfo, "Send Msg MEDIA_MSG_ASYN_VIDEO_RESEND_DOWNSTREAM_TMMBR");
  video->VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_RESEND_DOWNSTREAM_TMMBR, 0, 0, &table, sizeof(table));
}

void CRTCVideo::ResendTMMBRPacket(const SvcDownTmmbrTable* table) {
  // An expiry posts a copy of the request; a TMMBN (or a new table) that
  // arrives while the copy waits in the queue has settled it, and sending it
  // anyway would start a new round of resends for an answered request.
  bool current = false;
  {
    // The lock covers only the comparison, because SendTMMBRPacket takes it again itself. Equal
    // counts and equal bytes in the counted rows make a request current; rows beyond the count are
    // ignored.
    CRTCAutoLock hold(&m_tmmbrLock);
    current = m_stSendTmmbrTable.count == table->count &&
              memcmp(m_stSendTmmbrTable.entries, table->entries,
                     BoundedTableCount(table->count) * sizeof(SvcDownTmmbrEntry)) == 0;
  }
  if (!current) {
    MEDIA_LOG(kLogInfo, "tmmbr answered or replaced, resend dropped");
    return;
  }
  SendTMMBRPacket(table, 1);
}

// Returns a copy made under the lock, so the caller can use it while the stored table is replaced
// or cleared.
SvcDownTmmbrTable CRTCVideo::GetSentTmmbrTable() {
  CRTCAutoLock hold(&m_tmmbrLock);
  return m_stSendTmmbrTable;
}

// ---- the far end's requests and answers ----

void CRTCVideo::HandleTMMBRPacket(const RtcpTmmbrFeedback* info) {
  if (info == nullptr) {
    return;
  }
  if (info->rtcpTMMBRNum == 0) {
    MEDIA_LOG(kLogError, "err>>HandleTMMBRPacket, pstFbTmmbrInfo->rtcpTMMBRNum <= 0");
    return;
  }
  // Starts zeroed, so rows beyond the received ones are empty. The same table serves as the answer
  // and as the source of the rate to apply.
  SvcDownTmmbrTable answer = {};
  answer.count = info->rtcpTMMBRNum < kRtcpTmmbrListMax ? info->rtcpTMMBRNum : kRtcpTmmbrListMax;
  for (uint32_t i = 0; i < answer.count; ++i) {
    answer.entries[i].ssrc = info->stTmmbr[i].uiSsrc;
    answer.entries[i].tmmbr = info->stTmmbr[i].uiBitrate;
  }
  // The echo goes out before anything is applied and carries the rates as received, without the
  // floor used below. The far end compares it with its request, so a changed value would not count
  // as an answer.
  SendTMMBNPacket(&answer);
  for (uint32_t i = 0; i < answer.count; ++i) {
    MEDIA_LOG(kLogInfo, "ssrc[%u]:TMMBR(%u)", answer.entries[i].ssrc, answer.entries[i].tmmbr);
  }
  uint32_t index = 0;
  // Finds the first row with both an SSRC and a rate. With (0, 900), (5, 0) and (7, 40) it stops
  // at index 2; later rows are echoed but not applied.
  while (index < answer.count &&
         (answer.entries[index].ssrc == 0 || answer.entries[index].tmmbr == 0)) {
    ++index;
  }
  // No usable row: the request has been answered, but the rates in force stay as they are.
  if (index == answer.count) {
    return;
  }
  const uint32_t received = answer.entries[index].tmmbr;
  // A received 40 is applied as 63, while 64 and above are taken unchanged.
  uint32_t tmmbr = received < kTmmbrRecvMinimum ? kTmmbrRecvFloor : received;
  MEDIA_LOG(kLogInfo, "recv tmmbr index(%u), tmmbr(%u), applied(%u)", index, received, tmmbr);
  // The effect is judged before SetBaseTmmbr receives the new rate. The event is raised only on
  // kTmmbrChanged, whereas the base and the up streams get the rate on every usable request.
  if (HasOwnEventCallback() != 0 && m_pMediaBWCtrl != nullptr &&
      m_pMediaBWCtrl->JudgeRemoteTmmbrEffect(tmmbr) == kTmmbrChanged) {
    SendOwnEvent(kRtcEventApplyTmmbr, &tmmbr, sizeof(tmmbr));
  }
  if (m_pMediaBWCtrl != nullptr) {
    m_pMediaBWCtrl->SetBaseTmmbr(tmmbr);
  }
  // The up-stream table changes on "rtc_m_v"; this runs on the receive side.
  CRTCAutoLock hold(&m_streamLock);
  for (CRTCVideoUpStream* up : m_pVideoUpStreams) {
    if (up != nullptr && up->GetSSRC() != 0) {
      // Each active up stream gets the same total, not a share of it.
      up->SetTotalTmmbr(tmmbr);
    }
  }
}

void CRTCVideo::SendTMMBNPacket(const SvcDownTmmbrTable* table) {
  if (table == nullptr || table->count == 0) {
    MEDIA_LOG(kLogInfo, "uiTableNum is 0");
    return;
  }
  for (uint32_t i = 0; i < BoundedTableCount(table->count); ++i) {
    MEDIA_LOG(kLogDebug, "send tmmbn:ssrc(%u), tmmbn(%u)", table->entries[i].ssrc,
              table->entries[i].tmmbr);
  }
  // An answer is sent once: it is not stored, arms no timer, and its result is ignored. If it gets
  // lost, a repeated request brings a new one.
  SendTmmbrCompound(table, true);
}

void CRTCVideo::HandleTMMBNPacket(const RtcpTmmbrFeedback* info) {
  if (info == nullptr) {
    return;
  }
  if (info->rtcpTMMBNNum == 0) {
    MEDIA_LOG(kLogError, "err>>HandleTMMBRPacket, pstFbTmmbrInfo->rtcpTMMBNNum <= 0");
    return;
  }
  // Locked by hand so that it can be released before m_tmmbrTimerLock is taken. The request path
  // also lets go of it before arming the timer, so neither path holds both locks and they cannot
  // block each other. Both exits below must unlock.
  m_tmmbrLock.Lock();
  if (JudgeResponseTmmbnToTmmbr(info) == 0) {
    MEDIA_LOG(kLogWarning, "warn>current tmmbn is not a response to the tmmbr");
    m_tmmbrLock.Unlock();
    return;
  }
  // Emptying the stored table marks the request as answered. A resend already waiting in the queue
  // then differs from it and is dropped by ResendTMMBRPacket.
  memset_s(&m_stSendTmmbrTable, sizeof(m_stSendTmmbrTable), 0, sizeof(m_stSendTmmbrTable));
  m_tmmbrLock.Unlock();
  CRTCAutoLock hold(&m_tmmbrTimerLock);
  if (hTmmbrResendTimer != nullptr) {
    // The timer is stopped but kept, so the next request can restart it instead of creating
    // another.
    RtcVideoTmmbrTimer()->stop(hTmmbrResendTimer);
    m_uiTmmbrSendCount = 0;
    MEDIA_LOG(kLogDebug, "recv tmmbn, stop hTmmbrResendTimer!");
  }
}

// The caller must hold m_tmmbrLock, because the stored table is read here. Only an exact echo
// counts, with the same number of rows, order, SSRCs and rates: for (7, 500), (9, 300), an answer
// of (9, 300), (7, 500) yields 0.
uint32_t CRTCVideo::JudgeResponseTmmbnToTmmbr(const RtcpTmmbrFeedback* info) {
  const uint32_t received =
      info->rtcpTMMBNNum < kRtcpTmmbrListMax ? info->rtcpTMMBNNum : kRtcpTmmbrListMax;
  const uint32_t sent = BoundedTableCount(m_stSendTmmbrTable.count);
  for (uint32_t i = 0; i < received; ++i) {
    MEDIA_LOG(kLogDebug, "recv tmmbn: i:%u ssrc:%d tmmbn:%d", i,
              static_cast<int32_t>(info->stTmmbn[i].uiSsrc),
              static_cast<int32_t>(info->stTmmbn[i].uiBitrate));
  }
  for (uint32_t i = 0; i < sent; ++i) {
    MEDIA_LOG(kLogDebug, "send tmmbr: i:%u ssrc:%d tmmbr:%d", i,
              static_cast<int32_t>(m_stSendTmmbrTable.entries[i].ssrc),
              static_cast<int32_t>(m_stSendTmmbrTable.entries[i].tmmbr));
  }
  // Once a request has been answered the stored count is 0, so a second copy of the same TMMBN
  // ends here as no response.
  if (received != sent) {
    return 0;
  }
  for (uint32_t i = 0; i < sent; ++i) {
    if (info->stTmmbn[i].uiSsrc != m_stSendTmmbrTable.entries[i].ssrc ||
        info->stTmmbn[i].uiBitrate != m_stSendTmmbrTable.entries[i].tmmbr) {
      return 0;
    }
  }
  return 1;
}

// ---- the strategy's per-up-stream rates ----

int32_t CRTCVideo::UpdateUpStreamTmmbr(const SvcUpTmmbrTable* table) {
  if (table == nullptr) {
    MEDIA_LOG(kLogError, "err>Update upstream tmmbr error, pstTmmbrTable is null");
    return kRtcVideoErr;
  }
  // As with the down-stream table, a call from another thread only posts the table and reports
  // success before any stream is changed.
  if (IsRtcVideoMsgThread() == 0) {
    MEDIA_LOG(kLogInfo, "Send Msg MEDIA_MSG_ASYN_VIDEO_UPDATE_UPSTREAM_TMMBR");
    VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_UPDATE_UPSTREAM_TMMBR, 0, 0, table, sizeof(*table));
    return kRtcVideoOk;
  }
  MEDIA_LOG(kLogInfo, "Handle Msg MEDIA_MSG_ASYN_VIDEO_UPDATE_UPSTREAM_TMMBR");
  // Each row: SSRC, the TMMBR, the encode bit rate, a value only logged.
  const uint32_t count =
      table->layerCount < kSvcMaxResolutionRows ? table->layerCount : kSvcMaxResolutionRows;
  char text[kSvcMaxResolutionRows * 64] = {};
  size_t used = 0;
  // snprintf returns the length it wanted to write, so used can pass the end of the buffer after a
  // cut-off row. Testing it before each row keeps the size subtraction below from wrapping to a
  // huge value.
  for (uint32_t i = 0; i < count && used < sizeof(text); ++i) {
    const SvcUpTmmbrEntry& row = table->layers[i];
    const int written = snprintf(text + used, sizeof(text) - used, "[%u, %u, %u, %u, %uBR ]", i,
                                 row.ssrc, row.flowCtrlRate, row.undeductedShare, row.bitrate);
    if (written < 0) {
      break;
    }
    used += static_cast<size_t>(written);
  }
  MEDIA_LOG(kLogInfo, "UPPER SVC TMMBR TABLE(%d), %s", static_cast<int32_t>(table->layerCount),
            text);
  for (uint32_t i = 0; i < count; ++i) {
    const SvcUpTmmbrEntry& row = table->layers[i];
    for (uint32_t slot = 0; slot < RTCV_MAX_SVC_UP_STREAM_NUM; ++slot) {
      CRTCVideoUpStream* up = m_pVideoUpStreams[slot];
      // A row with SSRC 0 is skipped, since it would match idle slots. The search goes on after a
      // match, so every slot with the row's SSRC gets the rates.
      if (up == nullptr || row.ssrc == 0 || up->GetSSRC() != row.ssrc) {
        continue;
      }
      const int32_t ret = up->SetUpStreamTmmbr(row.flowCtrlRate, row.undeductedShare);
      // A failed stream is logged and the others are still set; the method returns kRtcVideoOk
      // either way.
      if (ret != 0) {
        MEDIA_LOG(kLogError, "err>OXE_V_Decoder_SetAssignedTMMBR ret(%d)", ret);
      } else {
        MEDIA_LOG(kLogInfo, "OXE_V_Decoder_SetAssignedTMMBR ok index(%d) ssrc(%d)",
                  static_cast<int32_t>(slot), static_cast<int32_t>(row.ssrc));
      }
    }
  }
  return kRtcVideoOk;
}

// ---- the receive-side estimate ----

void CRTCVideo::ReportLocalTmmbr(const BweChangeInfo* state, uint32_t tmmbr) {
  MEDIA_LOG(kLogInfo, "Localtmmbr: %u sessionID: %u", tmmbr, m_uiCallbackSessionId.load());
  // Zeroed first, so the fields that are never filled go out as 0, and without an estimator state
  // so do the state bytes and the maximum.
  RtcLocalTmmbrReport report = {};
  if (state != nullptr) {
    const uint32_t previous = m_uiLastLocalTmmbr;
    // Saves the estimate before any audio is taken off, so the next call compares two undeducted
    // values when it tests for a fall.
    m_uiLastLocalTmmbr = tmmbr;
    const uint32_t maxTmmbr = state->maxBw;
    // All conditions must hold, among them a falling estimate. With a maximum of 2000, an estimate
    // of 1500 passes (160000 > 150000) but 1600 does not, as the products are equal. The 64-bit
    // products cannot overflow.
    if (state->netState >= kTmmbrDeductNetState && maxTmmbr != 0 && m_uiTmmbrDeductOff == 0 &&
        static_cast<uint64_t>(maxTmmbr) * kTmmbrDeductPercent >
            static_cast<uint64_t>(tmmbr) * kPercent &&
        m_bHasDownStream.load() != 0 && tmmbr < previous) {
      const uint32_t audio = g_audioBitrate.load()();
      MEDIA_LOG(kLogInfo, "maxTmmbr: %u, original tmmbr: %u, audioBitrate: %u", maxTmmbr, tmmbr,
                audio);
      // With audio at 100, an estimate of 400 passes (356 < 400) and becomes 300, while 356 stays
      // as it is. The sum is widened so that a large audio rate cannot wrap and pass the test.
      const bool deduct = static_cast<uint64_t>(audio) + kTmmbrAudioDeductMargin < tmmbr;
      if (deduct) {
        tmmbr -= audio;
      }
      // The flag is set to 0 as well when the margin is not met, but it is left untouched when the
      // outer conditions fail.
      SetVideoTmmbrAudioDeducted(deduct ? 1 : 0);
      MEDIA_LOG(kLogInfo, "deducted tmmbr: %u", tmmbr);
    }
    // The copies below pick fields by byte offset, so a change in the size of BweChangeInfo must
    // stop the build. Bytes 14 and 15 are not passed on.
    static_assert(sizeof(BweChangeInfo) == 20, "the estimator's state is 20 bytes");
    uint8_t raw[sizeof(BweChangeInfo)];
    memcpy(raw, state, sizeof(raw));
    memcpy(report.aucState0, raw, sizeof(report.aucState0));
    memcpy(report.aucState8, raw + 8, sizeof(report.aucState8));
    memcpy(report.aucState10, raw + 10, sizeof(report.aucState10));
    report.uiMaxTmmbr = maxTmmbr;
  } else {
    // Without a state there is no maximum to judge by, so the estimate is reported without a
    // deduction and still becomes the value the next call compares with.
    MEDIA_LOG(kLogError, "recvNetState == nullptr!");
    m_uiLastLocalTmmbr = tmmbr;
  }
  report.uiTmmbr = tmmbr;
  if (SendOwnEvent(kRtcEventLocalTmmbr, &report, sizeof(report)) == 0) {
    MEDIA_LOG(kLogError, "m_pfnEventCb is nullptr");
  }
}
