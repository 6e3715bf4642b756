/*
 * Drives one audio stream's engine channel through the engine's function table and turns failures
 * into log lines and application events. The start and stop calls pass on whatever m_iChannel
 * holds, which is -1 until a derived stream sets it. Outgoing packets go through SendData, which
 * counts them, copies them into the stream's own buffer and calls the session's send function on
 * the caller's thread. BuildEngineCodec merges an entry of the engine's codec table with the
 * session coder's values. The packet counters are relaxed atomics: another thread may read them,
 * but they order no other data.
 */
#include "media/audio/rtc_audio_stream.h"

#include <cstring>

#include "media/api/rtc_media_api.h"
#include "media/audio/rtc_audio_coder.h"
#include "media/audio/rtc_audio_engine.h"
#include "media/common/media_log.h"
#include "media/session/rtc_media_callback.h"
#include "support/securec/securec.h"

namespace {

constexpr uint32_t kSendLogEvery = 500;
constexpr uint32_t kOversizeLogEvery = 100;

}  // namespace

// Only the pointer to the log path is kept, so the string has to outlive the stream.
CRTCAudioStream::CRTCAudioStream(int32_t direction, void* owner, uint32_t ssrc,
                                 RTCAudioSendFunc send, RTCAudioPacketHookFunc hook,
                                 const char* logPath)
    : m_iDirection(direction),
      m_pOwner(owner),
      m_uiSsrc(ssrc),
      m_pfnSend(send),
      m_pfnHook(hook),
      m_pcLogPath(logPath) {
  memset(m_aucSendBuffer, 0, sizeof(m_aucSendBuffer));
  m_refCount.Set(1);
}

CRTCAudioStream::~CRTCAudioStream() = default;

// The defaults here do nothing and answer success, so a stream kind overrides just the switches
// that apply to it.
int32_t CRTCAudioStream::IsSendingRtpData() { return 0; }

int32_t CRTCAudioStream::SetSendingRtpData(int32_t, int32_t, uint64_t) { return 0; }

void CRTCAudioStream::SetDisableRed(uint32_t) {}

void CRTCAudioStream::EnableAutoExtractAudioEmb(int32_t) {}

int32_t CRTCAudioStream::SetLogPath(const char*) { return RTC_AUDIO_OK; }

void CRTCAudioStream::Release() {
  // A holder must not touch the stream after its Release: going from 2 to 1 leaves it alive, going
  // from 1 to 0 deletes it on the calling thread. The stream must therefore have been created with
  // new.
  if (m_refCount.DecRef() < 1) delete this;
}

void CRTCAudioStream::ReportAlarm(uint32_t alarmKind, int32_t code, const char* key,
                                  const char* callName) {
  MEDIA_ALARM_INFO alarm;
  // Zeroing keeps stack bytes out of the fields not set below, since the record is handed over
  // whole.
  memset(&alarm, 0, sizeof(alarm));
  alarm.alarmType = alarmKind;
  // The alarm carries the stream's SSRC in the field named reserved.
  alarm.reserved = m_uiSsrc;
  alarm.errorCode = code;
  if (strcpy_s(alarm.key, sizeof(alarm.key), key) != EOK) {
    MEDIA_LOG(kLogError, "strcpy_s alarm key failed");
  }
  // The text reads like "OXE_StartSend err:-1". A negative result, which truncation also gives, is
  // only logged and the alarm is still raised.
  if (snprintf_s(alarm.info, sizeof(alarm.info), sizeof(alarm.info) - 1, "%s err:%d", callName,
                 code) < 0) {
    MEDIA_LOG(kLogError, "snprintf_s alarm info failed");
  }
  MediaAudioEventCallback(MEDIA_EVENT_AUDIO_ALARM, 0, &alarm, sizeof(alarm));
}

// The format is used as it stands, so it must hold exactly one %d and no other conversion.
void CRTCAudioStream::ReportNetateError(const char* format, int32_t code) {
  MEDIA_REPORT_INFO report;
  memset(&report, 0, sizeof(report));
  int32_t ret = strcpy_s(report.key, sizeof(report.key), "netate_error");
  if (ret != EOK) MEDIA_LOG(kLogError, "secure error,ret %d", ret);
  // The format is one of the streams' own texts with a single %d.
  ret = snprintf_s(report.info, sizeof(report.info), sizeof(report.info) - 1, format, code);
  if (ret < 0) MEDIA_LOG(kLogError, "secure error,ret %d", ret);
  MediaAudioEventCallback(MEDIA_EVENT_AUDIO_NETATE_ERROR, 0, &report, sizeof(report));
}

int32_t CRTCAudioStream::StartSend() {
  // Read once, so that the engine call and the log lines name the same channel even if the member
  // changes meanwhile.
  const int32_t channel = m_iChannel.load();
  const int32_t ret = RTCAudio_Engine()->pfnStartSend(channel);
  if (ret == 0) {
    MEDIA_LOG(kLogInfo, "OXE_StartSend ok. channel(%d)", channel);
    return ret;
  }
  MEDIA_REPORT_OXE_ERR(0, OXE_StartSend, ret);
  MEDIA_LOG(kLogError, "err>OXE_StartSend error! channel(%d)", channel);
  ReportAlarm(RTC_AUDIO_DIR_SEND, ret, "audio_start_send", "OXE_StartSend");
  return ret;
}

int32_t CRTCAudioStream::StopSend() {
  const int32_t channel = m_iChannel.load();
  const int32_t ret = RTCAudio_Engine()->pfnStopSend(channel);
  if (ret != 0) MEDIA_REPORT_OXE_ERR(0, OXE_StopSend, ret);
  MEDIA_LOG(kLogInfo, "OXE_StopSend channel(%d) ret(%d)", channel, ret);
  return ret;
}

// The caller gets no result: a listen failure is reported and logged, while a playout failure also
// raises the alarm.
void CRTCAudioStream::StartRecv() {
  const int32_t channel = m_iChannel.load();
  int32_t ret = RTCAudio_Engine()->pfnStartListen(channel);
  if (ret == 0) {
    MEDIA_LOG(kLogInfo, "OXE_StartListen ok. channel(%d)", channel);
  } else {
    MEDIA_REPORT_OXE_ERR(0, OXE_StartListen, ret);
    MEDIA_LOG(kLogError, "err>OXE_StartListen error! channel(%d)", channel);
  }
  // Playout starts whatever listening answered.
  ret = RTCAudio_Engine()->pfnStartPlayout(channel);
  if (ret == 0) {
    MEDIA_LOG(kLogInfo, "OXE_StartPlayout ok. channel(%d)", channel);
    return;
  }
  MEDIA_REPORT_OXE_ERR(0, OXE_StartPlayout, ret);
  MEDIA_LOG(kLogError, "err>OXE_StartPlayout error! channel(%d)", channel);
  ReportAlarm(RTC_AUDIO_DIR_RECV, ret, "audio_start_playout", "OXE_StartPlayout");
}

void CRTCAudioStream::StopRecv() {
  const int32_t channel = m_iChannel.load();
  int32_t ret = RTCAudio_Engine()->pfnStopListen(channel);
  if (ret != 0) MEDIA_REPORT_OXE_ERR(0, OXE_StopListen, ret);
  MEDIA_LOG(kLogInfo, "OXE_StopListen channel(%d) ret(%d)", channel, ret);
  // Playout is stopped even when stopping the listening failed, so one error does not leave the
  // other half running untried.
  ret = RTCAudio_Engine()->pfnStopPlayout(channel);
  if (ret != 0) MEDIA_REPORT_OXE_ERR(0, OXE_StopPlayout, ret);
  MEDIA_LOG(kLogInfo, "OXE_StopPlayout channel(%d) ret(%d)", channel, ret);
}

void CRTCAudioStream::SendData(const uint8_t* data, uint64_t length, int32_t kind,
                               uint8_t redPayloadType) {
  const uint32_t bytes = static_cast<uint32_t>(length);
  // fetch_add answers the value before the addition, so the first packet sees 0 and is logged,
  // then those seeing 500, 1000 and so on. Counting comes before the checks below, so PacketsSent
  // includes packets that are then not sent.
  const uint32_t count = m_uiPacketsSent.fetch_add(1, std::memory_order_relaxed);
  if (count % kSendLogEvery == 0) {
    MEDIA_LOG(kLogDebug,
              "send down: channel(%d) Ssrc(0x%x) RedPT(%u) pktNum(%u) pktType(%d) uiLen(%d)",
              m_iChannel.load(), m_uiSsrc, redPayloadType, count, kind, static_cast<int32_t>(bytes));
  }
  if (m_pfnSend == nullptr) {
    if (count == 0) MEDIA_LOG(kLogError, "pCallback is NULL.");
    return;
  }
  // The packet leaves from the send buffer: a longer one cannot be sent
  // whole and is dropped rather than sent cut or from beyond the buffer.
  if (data == nullptr || bytes > sizeof(m_aucSendBuffer)) {
    // A null packet is counted here too. The log shows the 1st drop, the 101st, the 201st and so
    // on.
    if (m_oversizeDrops.fetch_add(1, std::memory_order_relaxed) % kOversizeLogEvery == 0) {
      MEDIA_LOG(kLogError, "memcpy_s failed: packet of %u bytes above the send buffer dropped",
                bytes);
    }
    return;
  }
  // The copy leaves the caller's const data untouched and gives the send function room to grow the
  // packet: 1,200 bytes in the 1,500-byte buffer leave 300. No lock guards the buffer, so two
  // SendData calls on one stream must not overlap.
  memcpy(m_aucSendBuffer, data, bytes);
  m_pfnSend(m_pOwner, kind == RTC_AUDIO_PKT_RTCP ? 1 : 0, m_aucSendBuffer, bytes,
            sizeof(m_aucSendBuffer));
}

// Packets of other kinds change neither counter.
void CRTCAudioStream::CountRecvPacket(int32_t kind) {
  if (kind == RTC_AUDIO_PKT_RTP) m_uiRtpRecv.fetch_add(1, std::memory_order_relaxed);
  if (kind == RTC_AUDIO_PKT_RTCP) m_uiRtcpRecv.fetch_add(1, std::memory_order_relaxed);
}

void CRTCAudioStream::BuildEngineCodec(const CRTCAudioCoder* coder, bool encoder,
                                       OXE_CodecInst* codec, OXE_EncoderMode* mode) {
  // Both records are cleared first, so when the query fails or no name matches, mode stays all
  // zero and codec holds just the coder's values set at the end.
  memset(codec, 0, sizeof(*codec));
  memset(mode, 0, sizeof(*mode));
  const RTCAudioEngineOps* engine = RTCAudio_Engine();
  int32_t count = 0;
  const int32_t ret = engine->pfnGetNofCodecs(&count);
  if (ret != 0) {
    // A failed query leaves the records empty; it does not shut the engine
    // down, which every other stream of the process still uses.
    MEDIA_REPORT_OXE_ERR(0, OXE_GetNofCodecs, ret);
    MEDIA_LOG(kLogError, "OXE_GetNofCodecs error! ret(%d)", ret);
  } else {
    if (!encoder) MEDIA_LOG(kLogInfo, "OXE_GetNofCodecs success, codec num(%d)", count);
    MEDIA_LOG(kLogInfo, encoder ? "GetDefaultDeCodecInfo: name:%s codec number(%d)"
                                : "GetDefaultEnCodecInfo: name:%s codec number(%d)",
              coder->m_acCodecName, count);
    bool found = false;
    for (int32_t index = 0; index < count && !found; ++index) {
      OXE_CodecInst candidate;
      OXE_EncoderMode candidateMode;
      memset(&candidate, 0, sizeof(candidate));
      memset(&candidateMode, 0, sizeof(candidateMode));
      const int32_t got = engine->pfnGetCodecInfor(index, &candidate, &candidateMode);
      if (got != 0) {
        MEDIA_REPORT_OXE_ERR(0, OXE_GetCodecInfor, got);
        // One unreadable entry does not end the search; a later index may still match.
        continue;
      }
      // The extra byte guarantees a terminator for strstr even if the engine's name fills its
      // whole field.
      char name[OXE_CODEC_NAME_LEN + 1] = {0};
      memcpy(name, candidate.cCodecName, OXE_CODEC_NAME_LEN);
      // A case-sensitive substring match: a coder name "abc" accepts an engine name "xabc1". The
      // lowest matching index wins, so the engine's table order matters.
      if (strstr(name, coder->m_acCodecName) != nullptr) {
        *codec = candidate;
        *mode = candidateMode;
        found = true;
        MEDIA_LOG(kLogInfo, "OXE_GetCodecInfor for (%s) at index[%d]!", coder->m_acCodecName,
                  index);
      }
    }
    if (!found) MEDIA_LOG(kLogError, "no engine codec named like (%s)", coder->m_acCodecName);
  }
  // The coder's own name replaces the engine's longer one; clearing the field first leaves no tail
  // of the old name behind.
  memset(codec->cCodecName, 0, sizeof(codec->cCodecName));
  if (strcpy_s(codec->cCodecName, sizeof(codec->cCodecName), coder->m_acCodecName) != EOK) {
    MEDIA_LOG(kLogError, "strcpy_s failed");
  }
  // From here the coder's values override those of the engine's entry, while mode stays as the
  // engine gave it.
  codec->iPayloadType = static_cast<int32_t>(coder->m_uiPayloadType);
  codec->iSampleFreq = static_cast<int32_t>(coder->m_uiSampleRate);
  codec->iChannels = 1;
  codec->iRate = static_cast<int32_t>(coder->m_uiBitRate);
  codec->iComplexity = 0;
  codec->ucFecFlag = 0;
  codec->ucLossPerc = 0;
  // Called last, so none of the assignments above can overwrite what it puts into the record.
  CRTCAudioCoder::SetCodecPacketParams(coder->m_uiCodecKind, coder->m_uiPacketTime,
                                       coder->m_uiSampleRate, codec);
}
