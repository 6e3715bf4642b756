// Stream control of the session audio object: open, update, close,
// interrupt and resume, SRTP and RED switches, and the stream send function
// through which every outgoing audio packet reaches the application.
//
// Every state-changing operation posts itself to "rtc_m_a" when called on
// another thread and does its work on that queue's thread.
#include <cstring>

#include "media/audio/rtc_audio.h"
#include "media/audio/rtc_audio_control.h"
#include "media/audio/rtc_audio_property.h"
#include "media/audio/rtc_audio_stats.h"
#include "media/common/media_call_out.h"
#include "media/common/media_log.h"
#include "media/session/rtc_media_manager.h"

namespace {

constexpr uint32_t kAudioRecvId = kRtcAudioMsgRecvId;
// Refused outgoing packets are logged once in this many.
constexpr uint32_t kSendDropLogMask = 0xFF;

std::atomic<uint32_t> g_sendDropped{0};

void NoteSendDrop(const char* why, uint32_t sessionId) {
  const uint32_t count = g_sendDropped.fetch_add(1);
  if ((count & kSendDropLogMask) == 0) {
    MEDIA_LOG(kLogError, "%s: outgoing packet dropped, session %u, dropped %u", why, sessionId,
              count + 1);
  }
}

bool OnAudioQueue() { return IsRtcAudioMsgThread() != 0; }

}  // namespace

void CRTCAudio::RTCAudioSetSendPktCallback(MEDIA_SEND_PACKET_FUNC callback) {
  MEDIA_LOG(kLogInfo, "send packet callback=%u",
            static_cast<uint32_t>(reinterpret_cast<uintptr_t>(callback) & 0xFFFF));
  m_pSendPktCallback.store(callback);
}

int32_t CRTCAudio::RTCAudioOpenStream(uint32_t value, const MEDIA_STREAM_PARAMS* params) {
  if (params == nullptr) {
    MEDIA_LOG(kLogError, "err>Open stream error, pstChanParam is null");
    return kRtcAudioErr;
  }
  MEDIA_LOG(kLogInfo, "enProtocolType(%d)",
            static_cast<int32_t>(params->unCodec.stAudio.stCodec.enProtocolType));
  if (!OnAudioQueue()) {
    MEDIA_LOG(kLogInfo, "Send Msg MEDIA_MSG_ASYN_AUDIO_OPENSTREAM");
    AudioSendAsynMsg(MEDIA_MSG_ASYN_AUDIO_OPENSTREAM, value, 0, params, sizeof(*params),
                     kAudioRecvId);
    return kRtcAudioOk;
  }
  return HandleOpenStream(params);
}

int32_t CRTCAudio::HandleOpenStream(const MEDIA_STREAM_PARAMS* params) {
  MEDIA_LOG(kLogInfo, "Handle Msg MEDIA_MSG_ASYN_AUDIO_OPENSTREAM m_bEnableSpokesManReport(%d)",
            static_cast<int32_t>(m_bEnableSpokesManReport.load()));
  m_uiLocalSsrc.store(params->unCodec.stAudio.uiLocalSsrc);
  m_bEnableSpokesManReport.store(params->bEnableSpokesManReport);
  m_bStreamClosed.store(0);
  m_bStreamsOpen = true;
  if (m_pAudioStreamMgr == nullptr) {
    MEDIA_LOG(kLogError, "m_pAudioStreamMgr is null");
    return kRtcAudioErr;
  }
  m_pAudioStreamMgr->SetJitterBufferParams(&params->stJitterBufferParams);
  m_pAudioStreamMgr->RTCAudioOpenStream(params);
  StartEmptyPktSend(0);
  CreateRecvPktProcThread();
  if (m_pAudioStatistcs == nullptr) {
    MEDIA_LOG(kLogError, "m_pAudioStatistcs is null");
    return kRtcAudioErr;
  }
  m_pAudioStatistcs->Start();
  if (m_bEnableSpokesManReport.load() != 0) {
    CreateMaxSpokesmanThread();
  }
  return kRtcAudioOk;
}

int32_t CRTCAudio::RTCAudioUpdateStream(const MEDIA_STREAM_UPDATE* update) {
  if (update == nullptr || update->pParams == nullptr) {
    MEDIA_LOG(kLogError, "update record is null");
    return kRtcAudioErr;
  }
  if (update->enDirection == MEDIA_STREAM_DIR_RECV) {
    return RTCAudioUpdateStreamEx(RTC_AUDIO_UPDATE_RECV, update->pParams,
                                  sizeof(RTCAudioDownStreamUpdate));
  }
  if (update->enDirection == MEDIA_STREAM_DIR_SEND) {
    return RTCAudioUpdateStreamEx(RTC_AUDIO_UPDATE_SEND, update->pParams,
                                  sizeof(RTCAudioUpStreamUpdate));
  }
  return kRtcAudioOk;
}

int32_t CRTCAudio::RTCAudioUpdateStreamEx(uint32_t kind, const void* record, uint32_t length) {
  if (!OnAudioQueue()) {
    MEDIA_LOG(kLogInfo, "send Msg MEDIA_MSG_ASYN_AUDIO_UPDATESTREAM");
    AudioSendAsynMsg(MEDIA_MSG_ASYN_AUDIO_UPDATESTREAM, kind, 0, record, length, kAudioRecvId);
    return kRtcAudioOk;
  }
  return HandleUpdateStream(kind, record, length);
}

int32_t CRTCAudio::HandleUpdateStream(uint32_t kind, const void* record, uint32_t length) {
  MEDIA_LOG(kLogInfo, "Handle Msg MEDIA_MSG_ASYN_AUDIO_UPDATESTREAM, SessionId: %u", m_uiSessionId);
  if (m_pAudioStreamMgr == nullptr) {
    MEDIA_LOG(kLogError, "m_pAudioStreamMgr is null");
    return kRtcAudioErr;
  }
  const bool send = kind == static_cast<uint32_t>(RTC_AUDIO_UPDATE_SEND);
  const size_t needed = send ? sizeof(RTCAudioUpStreamUpdate) : sizeof(RTCAudioDownStreamUpdate);
  if (record == nullptr || length < needed) {
    MEDIA_LOG(kLogError, "update record of kind %u too short: %u", kind, length);
    return kRtcAudioErr;
  }
  // A record that arrived in a message need not be aligned for its 64-bit
  // field: the streams get an aligned copy.
  union {
    RTCAudioUpStreamUpdate up;
    RTCAudioDownStreamUpdate down;
  } copy;
  memcpy(&copy, record, needed);
  RtcAudioHandDataCallbacks(m_pAudioStreamMgr);
  RTCAudioStreamCallbacks callbacks;
  callbacks.pfnSend = SendPacketCallback;
  callbacks.pfnHook = RecvPacketHook;
  const int32_t result = m_pAudioStreamMgr->RTCAudioUpdateStream(
      m_uiSessionId, this, static_cast<int32_t>(kind), &copy, static_cast<uint32_t>(needed),
      &callbacks);
  if (!send) {
    return kRtcAudioOk;
  }
  const RTCAudioUpStreamUpdate& update = copy.up;
  if (update.bSendRTPData != 0) {
    StopEmptyPktSend();
  } else {
    StartEmptyPktSend(static_cast<uint32_t>(update.bEmptyPktExtFlag));
  }
  if (update.bUpdateReport == 1) {
    RtcAudioUpdateResult report;
    memset(&report, 0, sizeof(report));
    if (result == kRtcAudioOk) {
      report.iState = update.bSendRTPData != 0 ? 1 : 0;
    } else {
      report.iState = kRtcUpdateStateFailed;
      report.iReason =
          update.bSendRTPData != 0 ? kRtcUpdateReasonSendFailed : kRtcUpdateReasonStopFailed;
    }
    report.iSessionId = static_cast<int32_t>(m_uiSessionId);
    RtcAudioRaiseEvent(MEDIA_EVENT_AUDIO_STREAM_STATE, 0, &report, sizeof(report));
  }
  return kRtcAudioOk;
}

int32_t CRTCAudio::RTCAudioCloseStream() {
  if (!OnAudioQueue()) {
    MEDIA_LOG(kLogInfo, "Send Msg MEDIA_MSG_ASYN_AUDIO_CLOSESTREAM begin,remain:%d",
              static_cast<int32_t>(GetRtcAudioMsgRemain()));
    m_bStreamClosed.store(0);
    AudioSendAsynMsg(MEDIA_MSG_ASYN_AUDIO_CLOSESTREAM, 0, 0, nullptr, 0, kAudioRecvId);
    MEDIA_LOG(kLogInfo, "Send Msg MEDIA_MSG_ASYN_AUDIO_CLOSESTREAM end");
    return kRtcAudioOk;
  }
  return HandleCloseStream();
}

int32_t CRTCAudio::HandleCloseStream() {
  MEDIA_LOG(kLogInfo, "Handle Msg MEDIA_MSG_ASYN_AUDIO_CLOSESTREAM m_bEnableSpokesManReport(%d)",
            static_cast<int32_t>(m_bEnableSpokesManReport.load()));
  // The threads stop whatever else is missing: a failed statistics
  // allocation must not leave them running.
  if (m_pAudioStatistcs == nullptr) {
    MEDIA_LOG(kLogError, "m_pAudioStatistcs is null");
  } else {
    m_pAudioStatistcs->Stop();
  }
  StopEmptyPktSend();
  KillRecvPktProcThread();
  KillMaxSpokesmanThread();
  m_bStreamsOpen = false;
  if (m_pAudioStreamMgr == nullptr) {
    MEDIA_LOG(kLogError, "m_pAudioStreamMgr is null");
    return kRtcAudioErr;
  }
  m_pAudioStreamMgr->RTCAudioCloseStream();
  AudioEnableEncoding(1);
  // The packets let through before the application closed the streams
  // have been handed over before they read as closed.
  if (!m_streamDeliveries.Delivers()) {
    MediaWaitForDeliveriesElsewhere(m_streamDeliveries);
  }
  m_bStreamClosed.store(1);
  RTCAudioClearFirstDecodedKeys();
  MEDIA_LOG(kLogInfo, "Handle Msg MEDIA_MSG_ASYN_AUDIO_CLOSESTREAM end");
  return kRtcAudioOk;
}

void CRTCAudio::CloseStreamsOfEndingSession() {
  if (OnAudioQueue()) {
    // Behind everything the application posted: an open still queued has
    // run, a close already run leaves nothing to do (and the process-wide
    // steps of a close are not taken for audio never opened).
    if (m_bStreamsOpen) {
      HandleCloseStream();
    }
    return;
  }
  // The message holds a reference of its own: the object outlives the
  // session until the close has run, and goes with the message.
  if (AudioSendAsynMsg(MEDIA_MSG_ASYN_AUDIO_CLOSESTREAM, kRtcAudioCloseOfEndingSession, 0,
                       nullptr, 0, kAudioRecvId) == kRtcAudioOk) {
    return;
  }
  // The queue is being removed and runs nothing more of this object: the
  // threads are ended here, unless this is one of them (the destructor then
  // leaves it to end on its own).
  if (!m_bStreamsOpen) {
    return;
  }
  if (pthread_equal(pthread_self(), m_hRecvPktProcThread) != 0 ||
      pthread_equal(pthread_self(), m_hSpokesManThread) != 0) {
    MEDIA_LOG(kLogError, "the audio queue refused the close of session %u", m_uiSessionId);
    return;
  }
  MEDIA_LOG(kLogInfo, "the audio queue refused the close of session %u: closed here",
            m_uiSessionId);
  HandleCloseStream();
}

int32_t CRTCAudio::RTCAudioInterruptStream(uint32_t direction) {
  if (!OnAudioQueue()) {
    MEDIA_LOG(kLogInfo, "Send Msg MEDIA_MSG_ASYN_AUDIO_INTERRUPTSTREAM begin");
    AudioSendAsynMsg(MEDIA_MSG_ASYN_AUDIO_INTERRUPTSTREAM, direction, 0, nullptr, 0, kAudioRecvId);
    MEDIA_LOG(kLogInfo, "Send Msg MEDIA_MSG_ASYN_AUDIO_INTERRUPTSTREAM end");
    return kRtcAudioOk;
  }
  MEDIA_LOG(kLogInfo, "Handle Msg MEDIA_MSG_ASYN_AUDIO_INTERRUPTSTREAM %d",
            static_cast<int32_t>(direction));
  if (direction == static_cast<uint32_t>(RTC_AUDIO_DIR_SEND)) {
    StartEmptyPktSend(1);
  }
  if (m_pAudioStreamMgr == nullptr) {
    MEDIA_LOG(kLogError, "m_pAudioStreamMgr is null");
    return kRtcAudioErr;
  }
  m_pAudioStreamMgr->InterruptStreams(static_cast<int32_t>(direction));
  return kRtcAudioOk;
}

int32_t CRTCAudio::RTCAudioResumeStream(uint32_t direction) {
  if (!OnAudioQueue()) {
    MEDIA_LOG(kLogInfo, "Send Msg MEDIA_MSG_ASYN_AUDIO_RESUMESTREAM begin");
    AudioSendAsynMsg(MEDIA_MSG_ASYN_AUDIO_RESUMESTREAM, direction, 0, nullptr, 0, kAudioRecvId);
    MEDIA_LOG(kLogInfo, "Send Msg MEDIA_MSG_ASYN_AUDIO_RESUMESTREAM end");
    return kRtcAudioOk;
  }
  MEDIA_LOG(kLogInfo, "Handle Msg MEDIA_MSG_ASYN_AUDIO_RESUMESTREAM %d",
            static_cast<int32_t>(direction));
  if (direction == static_cast<uint32_t>(RTC_AUDIO_DIR_SEND)) {
    StopEmptyPktSend();
  }
  if (m_pAudioStreamMgr == nullptr) {
    MEDIA_LOG(kLogError, "m_pAudioStreamMgr is null");
    return kRtcAudioErr;
  }
  m_pAudioStreamMgr->ResumeStreams(static_cast<int32_t>(direction));
  return kRtcAudioOk;
}

int32_t CRTCAudio::EnableAudioSRTP(const MEDIA_SRTP_PARAMS* params) {
  if (params == nullptr) {
    MEDIA_LOG(kLogError, "pstSrtpParams is null!");
    return kRtcAudioErr;
  }
  if (!OnAudioQueue()) {
    MEDIA_LOG(kLogInfo, "Send Msg MEDIA_MSG_ASYN_AUDIO_ENABLE_SRTP");
    AudioSendAsynMsg(MEDIA_MSG_ASYN_AUDIO_ENABLE_SRTP, 0, 0, params, sizeof(*params), kAudioRecvId);
    return kRtcAudioOk;
  }
  MEDIA_LOG(kLogInfo, "Handle Msg MEDIA_MSG_ASYN_AUDIO_ENABLE_SRTP");
  // A failed enable is reported: the direction stays off and its packets
  // are refused rather than sent or accepted in the clear.
  return EnableSRTP(params);
}

int32_t CRTCAudio::DisableAudioSRTP() {
  if (!OnAudioQueue()) {
    MEDIA_LOG(kLogInfo, "Send Msg MEDIA_MSG_ASYN_AUDIO_DISABLE_SRTP");
    AudioSendAsynMsg(MEDIA_MSG_ASYN_AUDIO_DISABLE_SRTP, 0, 0, nullptr, 0, kAudioRecvId);
    return kRtcAudioOk;
  }
  MEDIA_LOG(kLogInfo, "Handle Msg MEDIA_MSG_ASYN_AUDIO_DISABLE_SRTP");
  DisableSRTP();
  return kRtcAudioOk;
}

int32_t CRTCAudio::RTCAudioForcedForwarding(uint32_t enable) {
  if (!OnAudioQueue()) {
    AudioSendAsynMsg(MEDIA_MSG_ASYN_AUDIO_FORCED_FORWARDING, enable, 0, nullptr, 0, kAudioRecvId);
    return kRtcAudioOk;
  }
  MEDIA_LOG(kLogInfo, "Handle Msg MEDIA_MSG_ASYN_AUDIO_FORCED_FORWARDING bEnable:%d",
            static_cast<int32_t>(enable));
  if (m_pAudioStreamMgr != nullptr) {
    m_pAudioStreamMgr->EnableForcedForwarding(static_cast<int32_t>(enable));
  }
  return kRtcAudioOk;
}

int32_t CRTCAudio::EnableAutoExtractAudioEmb(uint32_t enable) {
  if (m_pAudioStreamMgr != nullptr) {
    m_pAudioStreamMgr->EnableAutoExtractAudioEmb(static_cast<int32_t>(enable));
  }
  return kRtcAudioOk;
}

int32_t CRTCAudio::CaptureInput(const void* frame) {
  if (m_pAudioStreamMgr == nullptr || frame == nullptr) {
    return kRtcAudioErr;
  }
  // The application's record need not be aligned for its pointer field.
  AUDIO_HOOK_FRAME copy;
  memcpy(&copy, frame, sizeof(copy));
  return m_pAudioStreamMgr->RTCAudioCaptureInput(&copy);
}

int32_t CRTCAudio::GetStat(uint32_t kind, void* request) {
  if (kind != kRtcAudioStatRxTx || m_pAudioStreamMgr == nullptr || request == nullptr) {
    MEDIA_LOG(kLogError, "stat type %d invalid", static_cast<int32_t>(kind));
    return kRtcAudioErr;
  }
  return m_pAudioStreamMgr->GetRecvStreamRxTxStat(static_cast<RTCAudioRxTxRequest*>(request));
}

int32_t CRTCAudio::SetDisableRed(uint32_t disable) {
  if (!OnAudioQueue()) {
    AudioSendAsynMsg(MEDIA_MSG_ASYN_AUDIO_DISABLE_RED, disable, 0, nullptr, 0, kAudioRecvId);
    return kRtcAudioOk;
  }
  if (m_pAudioStreamMgr != nullptr) {
    m_pAudioStreamMgr->SetDisableRed(disable);
  }
  return kRtcAudioOk;
}

int32_t CRTCAudio::SetJitterBufferParams(const MEDIA_JB_PARAMS* params) {
  if (params == nullptr) {
    return kRtcAudioErr;
  }
  if (!OnAudioQueue()) {
    AudioSendAsynMsg(MEDIA_MSG_ASYN_AUDIO_SET_JB, 0, 0, params, sizeof(*params), kAudioRecvId);
    return kRtcAudioOk;
  }
  if (m_pAudioStreamMgr != nullptr) {
    m_pAudioStreamMgr->SetJitterBufferParams(params);
  }
  return kRtcAudioOk;
}

void CRTCAudio::SetAudioDotConfig(const MEDIA_DOT_CFG* config) {
  if (config == nullptr) {
    return;
  }
  if (!OnAudioQueue()) {
    MEDIA_LOG(kLogInfo, "Send Msg MEDIA_MSG_ASYN_AUDIO_SET_DOT_PARAM Begin");
    AudioSendAsynMsg(MEDIA_MSG_ASYN_AUDIO_SET_DOT_PARAM, 0, 0, config, sizeof(*config),
                     kAudioRecvId);
    return;
  }
  MEDIA_LOG(kLogInfo, "Handle Msg MEDIA_MSG_ASYN_AUDIO_SET_DOT_PARAM Begin");
  if (m_pAudioStatistcs == nullptr) {
    MEDIA_LOG(kLogError, "m_pAudioStatistcs is null");
    return;
  }
  m_pAudioStatistcs->SetMediaDotParam(config);
}

void CRTCAudio::SetRecvingRTPDataFlag(uint32_t flag) {
  if (m_pAudioStreamMgr != nullptr) {
    m_pAudioStreamMgr->RTCAudioSetRecvingRTPDataFlag(static_cast<int32_t>(flag));
  }
}

void CRTCAudio::StartEmptyPktSend(uint32_t extension) {
  m_bEmptyPktExtFlag.store(extension);
  bEmptyPktSend.store(1);
  MEDIA_LOG(kLogInfo, "bEmptyPktSend(%d), m_bEmptyPktExtFlag(%d)", 1,
            static_cast<int32_t>(extension));
  CMediaHold media(m_uiSessionId);
  if (media) {
    media->SetNeedSend(kEmptySlotAudio, 1);
  }
}

void CRTCAudio::StopEmptyPktSend() {
  RequestSendIntervalFullReset();
  bEmptyPktSend.store(0);
  CMediaHold media(m_uiSessionId);
  if (media) {
    media->SetNeedSend(kEmptySlotAudio, 0);
  }
}

// ---- sending ----

int64_t CRTCAudio::SendPacketCallback(void* object, int32_t isRtcp, uint8_t* data, uint32_t length,
                                      uint32_t capacity) {
  CRTCAudio* audio = static_cast<CRTCAudio*>(object);
  if (audio == nullptr || data == nullptr) {
    return 0;
  }
  const MEDIA_SEND_PACKET_FUNC send = audio->m_pSendPktCallback.load();
  if (send == nullptr) {
    return 0;
  }
  if (length > capacity || length > kRtcAudioPacketBufferSize) {
    NoteSendDrop("packet longer than its buffer", audio->m_uiSessionId);
    return 0;
  }
  const int32_t kind = isRtcp != 0 ? RTC_AUDIO_PKT_RTCP : RTC_AUDIO_PKT_RTP;
  int32_t sent = static_cast<int32_t>(length);
  // The SRTP step fails closed: a packet it refuses (and counts) is not sent.
  if (audio->GuardedProtect(kind, data, &sent, static_cast<int32_t>(capacity)) ==
      RTC_AUDIO_SRTP_DROP) {
    return 0;
  }
  if (kind == RTC_AUDIO_PKT_RTP) {
    MeasureSendInterval(QARN_GetTickMs());
  }
  return RtcAudioDeliverHeldOr(int64_t{0}, audio->m_streamDeliveries,
                               audio->m_deliveryHolder.load(), send, audio->m_uiSessionId,
                               static_cast<uint32_t>(kind), data, static_cast<uint32_t>(sent));
}

// ---- the session's part of the audio caps record ----

namespace {

// The audio caps record of MEDIA_SetAudioCaps (7,080 bytes). The session's
// streams read only these of its words; the rest is the process-wide part.
constexpr size_t kAudioCapsBytes = 7080;
constexpr size_t kCapsParamsMaskAt = 1164;   // audio-parameters mask (sub-flags)
constexpr size_t kCapsMaskAt = 1900;         // caps mask (flag word)
constexpr size_t kCapsMicPermissionAt = 1908;
constexpr int32_t kUnityInputGain = 10;  // tenths

uint32_t CapsWord(const void* caps, size_t at) {
  uint32_t v = 0;
  memcpy(&v, static_cast<const uint8_t*>(caps) + at, sizeof(v));
  return v;
}

}  // namespace

int32_t CRTCAudio::RTCAudioSetAudioCaps(const void* caps) {
  if (caps == nullptr) {
    MEDIA_LOG(kLogError, "pstAudioCaps is null");
    return kRtcAudioErr;
  }
  if (!OnAudioQueue()) {
    MEDIA_LOG(kLogInfo, "Send Msg MEDIA_MSG_ASYN_AUDIO_CAPS");
    AudioSendAsynMsg(MEDIA_MSG_ASYN_AUDIO_CAPS, 0, 0, caps, kAudioCapsBytes, kAudioRecvId);
    return kRtcAudioOk;
  }
  if (m_pAudioStreamMgr == nullptr) {
    MEDIA_LOG(kLogError, "m_pAudioStreamMgr is null");
    return kRtcAudioErr;
  }
  RTCAudioStreamCaps streamCaps = {};
  streamCaps.uiFlags = CapsWord(caps, kCapsMaskAt);
  // The record holds no input-gain value for the session, so the input-gain
  // sub-flag is not passed on: with it the manager would set a gain of 0 on
  // the send channel and silence the microphone.
  streamCaps.uiSubFlags = CapsWord(caps, kCapsParamsMaskAt) & ~RTC_AUDIO_CAPS_SUB_INPUT_GAIN;
  streamCaps.iInputGain = kUnityInputGain;
  streamCaps.uiMicPermission = CapsWord(caps, kCapsMicPermissionAt);
  streamCaps.ullMask = streamCaps.uiFlags;
  const int32_t ret = m_pAudioStreamMgr->RTCAudioSetAudioCaps(&streamCaps);
  if (ret != 0) {
    MEDIA_LOG(kLogError, "RTCAudioSetAudioCaps failed");
  }
  return ret;
}
