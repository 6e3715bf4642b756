/*
 * Runs the sending side of a session's audio. An engine channel encodes and calls
 * SendAudioEncodedFrameProc, which feeds each frame to the network-adaptation front; the front
 * gives finished packets back through OnSendData, which passes them to SendData. Received RTCP
 * goes into the same front, while received RTP is only counted. UpdateStream builds channel, codec
 * and front in that order, and CloseStream deletes the channel before the front because the
 * engine's thread uses the front without a use count. Codec and redundancy settings live in the
 * coder record, from which the setters derive what they write to the engine and the front.
 */
#include "media/audio/rtc_audio_upstream.h"

#include <cstring>
#include <string>

#include "media/api/rtc_media_api.h"
#include "media/audio/rtc_audio_engine.h"
#include "media/audio/rtc_netate_front_use.h"
#include "media/common/media_log.h"
#include "media/session/rtc_media_callback.h"
#include "platform/config_store/wuj_global_cfg.h"
#include "support/commonlib/loghelper/log_privacy.h"
#include "support/securec/securec.h"

namespace {

// The upper half of OnSendData's packed argument tells the kind: 0x100000050 shifted by 32 gives
// 1, an RTCP packet, while 0x50 gives 0, an RTP packet.
constexpr uint64_t kUpKindShift = 32;
constexpr uint32_t kRecvLogCycle = 500;
constexpr uint16_t kRtcpLogEvery = 16;
constexpr int32_t kRtpTimestampFormat = 0;
constexpr uint32_t kManualRedDepth = 3;
// The dynamic payload-type range of RTP. For codecs other than Opus, a redundancy payload type
// outside it means no redundancy.
constexpr uint32_t kManualRedMin = 96;
constexpr uint32_t kManualRedMax = 127;
// A frame the front refuses is recorded and logged on every hundredth time.
constexpr uint32_t kInputErrorLogEvery = 100;

// Run lengths of the voice-activity report, read by every new send stream.
std::atomic<int32_t> g_vadVoiceRun{0};
std::atomic<int32_t> g_vadSilenceRun{0};
// Log counters of received packets, shared by all send streams.
std::atomic<uint32_t> g_recvCycle{0};
std::atomic<uint32_t> g_recvLogs{0};
// The 16-bit wrap does not disturb the log spacing, since 65536 is a multiple of 16.
std::atomic<uint16_t> g_rtcpCount{0};

// The front parameters by sampling rate (a value of -1 keeps what was read).
struct RateParams {
  uint32_t sampleRate;
  int32_t start, min, max;
  int32_t maxPacket, minPacket;
  int32_t maxRedDepth;
  int32_t coverage, lossThreshold;
};
constexpr int32_t kKeep = -1;
constexpr RateParams kAutoParams[] = {
    {16000, 30000, 10000, 120000, 640, 320, 10, kKeep, kKeep},
    {24000, 31000, 22000, 160000, 1440, 480, 10, 950, 40},
    {48000, 64000, 32000, 280000, 960, 960, 10, 950, 40},
};
// Differs from the automatic table only in the 16000 row, where both packet sizes stay as the
// front reported them.
constexpr RateParams kManualParams[] = {
    {16000, 30000, 10000, 120000, kKeep, kKeep, 10, kKeep, kKeep},
    {24000, 31000, 22000, 160000, 1440, 480, 10, 950, 40},
    {48000, 64000, 32000, 280000, 960, 960, 10, 950, 40},
};

void Apply(int32_t value, int32_t* field) {
  if (value != kKeep) *field = value;
}

// Overwrites the fields of the row whose rate matches exactly. A rate without a row, such as 8000,
// leaves all of `p` as it was read from the front.
void ApplyRate(const RateParams* table, size_t n, uint32_t rate, OXE_NETATE_PARAMS_STRU* p) {
  for (size_t i = 0; i < n; ++i) {
    const RateParams& r = table[i];
    if (r.sampleRate != rate) continue;
    Apply(r.start, &p->iStartBitRate);
    Apply(r.min, &p->iMinBitRate);
    Apply(r.max, &p->iMaxBitRate);
    Apply(r.maxPacket, &p->iMaxPacketSize);
    Apply(r.minPacket, &p->iMinPacketSize);
    Apply(r.maxRedDepth, &p->iMaxRedDepth);
    Apply(r.coverage, &p->iCoverage);
    Apply(r.lossThreshold, &p->iLossThreshold);
    return;
  }
}

}  // namespace

// Only records its arguments and refreshes the voice-activity settings; channel and front come
// with UpdateStream. The encoder is not owned through this pointer, so something else has to keep
// it alive for as long as the stream uses it.
CRTCAudioUpStream::CRTCAudioUpStream(void* owner, uint32_t ssrc, RTCAudioSendFunc send,
                                     RTCAudioPacketHookFunc hook, int32_t sendRtp,
                                     int32_t vadReport, CRTCAudioCoder* encoder,
                                     const char* logPath)
    : CRTCAudioStream(RTC_AUDIO_DIR_SEND, owner, ssrc, send, hook, logPath),
      m_pEncoder(encoder),
      m_bSendRTPData(sendRtp),
      m_vadReport(vadReport) {
  // These are process-wide, so creating a stream also changes the run lengths that running streams
  // use from their next frame on. The default of 0 turns the report off in effect: the counters
  // are incremented before the comparison and go 1, 2, 3, past it.
  g_vadSilenceRun.store(WujGetGlobalInt32CfgWithDefVal(kCfgAudioVadSilenceRun, 0));
  g_vadVoiceRun.store(WujGetGlobalInt32CfgWithDefVal(kCfgAudioVadVoiceRun, 0));
}

// The engine channel is not deleted here. CloseStream has to come first, because the engine holds
// this object's address as its transport argument until the channel is gone.
CRTCAudioUpStream::~CRTCAudioUpStream() {
  MEDIA_LOG(kLogInfo, "~CRTCAudioUpStream");
  // CloseStream released the front; a stream that never closed does it here.
  ReleaseNetATE();
  m_pEncoder = nullptr;
}

// ---- opening and closing ----

bool CRTCAudioUpStream::CreateChannel() {
  if (m_iChannel.load() == -1) {
    int32_t channel = -1;
    const int32_t ret = RTCAudio_Engine()->pfnCreateChannel(&channel);
    if (ret != 0) {
      MEDIA_REPORT_OXE_ERR(0, OXE_CreateChannel, ret);
      MEDIA_LOG(kLogError, "OXE_CreateChannel err");
    } else {
      m_iChannel.store(channel);
      MEDIA_LOG(kLogInfo, "OXE_CreateChannel ok. channel(%d), ssrc(0x%x)", channel, m_uiSsrc);
    }
  }
  return m_iChannel.load() != -1;
}

// The order matters. The front must exist before the RTP extension and redundancy steps, which
// write to it, and before sending starts, since frames that arrive without a front are dropped. A
// missing channel or front ends the update, whereas a refused transport or codec is only reported.
// Whatever was created before a failure stays for CloseStream to release.
int32_t CRTCAudioUpStream::UpdateStream(uint64_t userNo, uint32_t ssrc) {
  if (!CreateChannel()) {
    MEDIA_LOG(kLogError, "RETURN");
    return RTC_AUDIO_FAIL;
  }
  const int32_t channel = m_iChannel.load();
  const int32_t transport =
      RTCAudio_Engine()->pfnSetSendTransport(channel, &SendAudioEncodedFrameProc, this);
  if (transport == 0) {
    MEDIA_LOG(kLogInfo, "OXE_SetSendTransport ok. channel(%d)", channel);
  } else {
    MEDIA_REPORT_OXE_ERR(0, OXE_SetSendTransport, transport);
    MEDIA_LOG(kLogError, "OXE_SetSendTransport err");
  }
  SetEncoderCodec();
  const int32_t opened = OpenNetATEUp(ssrc);
  if (opened != 0) {
    ReportNetateError("up error,code:%d", opened);
    MEDIA_LOG(kLogError, "RETURN");
    return RTC_AUDIO_FAIL;
  }
  SetChannelDataType();
  EnableRtpExtension();
  SetRedundantInfo();
  SetChannelUserID(userNo);
  StartSend();
  StartRecv();
  return RTC_AUDIO_OK;
}

// Each failing step has its own code; UpdateStream reports the code and treats any non-zero value
// as failure.
int32_t CRTCAudioUpStream::OpenNetATEUp(uint32_t ssrc) {
  VarnNetATEUp* front = VarnNetATEUp::Create();
  if (front == nullptr) {
    MEDIA_LOG(kLogError, "varnNetATEUp create failed!");
    return VARN_NETATE_FAIL;
  }
  // The stream keeps the front even when a step below fails; CloseStream
  // releases it.
  m_pVarnNetATEUp.store(front);
  int32_t ret = front->Init(ssrc, this, m_pcLogPath);
  if (ret != VARN_NETATE_OK) {
    MEDIA_LOG(kLogError, "varnNetATEUp init failed! %d", ret);
    return VARN_NETATE_FAIL;
  }
  if (m_pcLogPath != nullptr) {
    const std::string masked = LogPrivacyMaskString(m_pcLogPath, kMaskRuleName);
    MEDIA_LOG(kLogInfo, "OpenNetATEDown, logPath: %s", masked.c_str());
  }
  front->SetLogPath(m_pcLogPath, 1);
  // Registered before Start, so the front already has a receiver for its output when it begins to
  // run.
  ret = front->RegisterDataOutputCallback(this);
  if (ret != VARN_NETATE_OK) {
    MEDIA_LOG(kLogError, "varnNetATEUp RegisterDataOutputCallback failed! %d", ret);
    return VARN_NETATE_ERR_COPY;
  }
  ret = front->Start();
  if (ret != VARN_NETATE_OK) {
    MEDIA_LOG(kLogError, "varnNetATEUp Start failed! %d", ret);
    return VARN_NETATE_ERR_STATE;
  }
  return VARN_NETATE_OK;
}

// A second call finds null and returns, which is why both CloseStream and the destructor can call
// it. The front is owned by this stream and is stopped and uninitialised before it is deleted.
void CRTCAudioUpStream::ReleaseNetATE() {
  // RTCP received on the application's thread may still hold the front it
  // read before it was taken away; the engine's send thread no longer
  // reaches it once the channel is deleted.
  VarnNetATEUp* front = TakeNetATEFrontForRelease(m_pVarnNetATEUp, m_uiFrontUsers);
  if (front == nullptr) return;
  front->Stop();
  front->UnInit();
  delete front;
}

// Stops both directions, deletes the channel and only then releases the front. With the front
// released first, the engine's send thread could still be inside SendAudioEncodedFrameProc with a
// pointer to freed memory. Without a channel, only a front that may be left over is released.
int32_t CRTCAudioUpStream::CloseStream() {
  const int32_t channel = m_iChannel.load();
  if (channel == -1) {
    MEDIA_LOG(kLogInfo, "RETURN");
    ReleaseNetATE();
    return RTC_AUDIO_OK;
  }
  StopSend();
  StopRecv();
  const int32_t ret = RTCAudio_Engine()->pfnDeleteChannel(channel);
  if (ret != 0) MEDIA_REPORT_OXE_ERR(0, OXE_DeleteChannel, ret);
  // The channel counts as gone even when the engine reported an error, so a repeated close does
  // not try to delete it again.
  m_iChannel.store(-1);
  ReleaseNetATE();
  MEDIA_LOG(kLogInfo, "OXE_DeleteChannel channel(%d) ret(%d)", channel, ret);
  return RTC_AUDIO_OK;
}

// ---- codec ----

void CRTCAudioUpStream::SetEncoderCodec() {
  if (m_pEncoder == nullptr) {
    MEDIA_LOG(kLogError, "m_pEncoder is null");
    return;
  }
  const RTCAudioEngineOps* engine = RTCAudio_Engine();
  const int32_t channel = m_iChannel.load();
  const bool opus = m_pEncoder->m_uiCodecKind == RTC_AUDIO_CODEC_KIND_OPUS;
  if (opus) engine->pfnSetRTPTimeStampFormat(channel, kRtpTimestampFormat);
  OXE_CodecInst codec;
  OXE_EncoderMode mode;
  BuildEngineCodec(m_pEncoder, true, &codec, &mode);
  if (opus) engine->pfnSetRTPTimeStampFormat(channel, kRtpTimestampFormat);
  MEDIA_LOG(kLogInfo,
            "EnCoder CodecName:%s,PayloadType:%d,SampleFreq:%d,Channels:%d,Rate:%d,PacketSize:%d,"
            "Complexity:%d",
            m_pEncoder->m_acCodecName, codec.iPayloadType, codec.iSampleFreq, codec.iChannels,
            codec.iRate, codec.iPacketSize, codec.iComplexity);
  MEDIA_LOG(kLogInfo, "stEncodeMode.iVadFlag : %d stEncodeMode.iHpfFlag : %d", mode.iDtx,
            mode.iMode2);
  const int32_t ret = engine->pfnSetSendCodec(channel, &codec, &mode);
  if (ret != 0) MEDIA_REPORT_OXE_ERR(0, OXE_SetSendCodec, ret);
  MEDIA_LOG(kLogInfo, "OXE_SetSendCodec channel(%d) ret(%d)", channel, ret);
  // BuildEngineCodec settles the channel count, and the coder record takes it over here.
  m_pEncoder->m_uiChannels = static_cast<uint32_t>(codec.iChannels);
  MEDIA_LOG(kLogInfo, "RETURN");
}

// Sets the coder's codec at another sampling rate, with one channel and no encoder mode. It reads
// m_pEncoder without a check, so the caller must have tested it, as BGMProc does.
void CRTCAudioUpStream::SetBGMEncoderCodec(uint32_t sampleRate) {
  OXE_CodecInst codec;
  memset(&codec, 0, sizeof(codec));
  if (strcpy_s(codec.cCodecName, sizeof(codec.cCodecName), m_pEncoder->m_acCodecName) != EOK) {
    MEDIA_LOG(kLogError, "strcpy_s failed");
  }
  codec.iPayloadType = static_cast<int32_t>(m_pEncoder->m_uiPayloadType);
  codec.iSampleFreq = static_cast<int32_t>(sampleRate);
  codec.iChannels = 1;
  codec.iRate = static_cast<int32_t>(m_pEncoder->m_uiBitRate);
  // Packet parameters depend on the sampling rate, so they are derived again from the rate passed
  // in and not from the coder's own.
  CRTCAudioCoder::SetCodecPacketParams(m_pEncoder->m_uiCodecKind, m_pEncoder->m_uiPacketTime,
                                       sampleRate, &codec);
  MEDIA_LOG(kLogInfo,
            "EnCoder CodecName:%s,PayloadType:%d,SampleFreq:%d,Channels:%d,Rate:%d,PacketSize:%d,"
            "Complexity:%d",
            m_pEncoder->m_acCodecName, codec.iPayloadType, codec.iSampleFreq, codec.iChannels,
            codec.iRate, codec.iPacketSize, codec.iComplexity);
  const int32_t ret = RTCAudio_Engine()->pfnSetSendCodec(m_iChannel.load(), &codec, nullptr);
  if (ret != 0) MEDIA_REPORT_OXE_ERR(0, OXE_SetSendCodec, ret);
}

// Switches the channel between the coder's two rates. With rates of 48000 and 24000, a non-zero
// flag selects 48000 and zero selects 24000; the coder record itself keeps both values. A coder
// whose main rate is 16000 is left alone.
void CRTCAudioUpStream::BGMProc(int32_t flag) {
  if (m_pEncoder == nullptr) {
    MEDIA_LOG(kLogError, "m_pEncoder is null");
    return;
  }
  if (m_pEncoder->m_uiSampleRate == 16000) return;
  SetBGMEncoderCodec(flag != 0 ? m_pEncoder->m_uiSampleRate : m_pEncoder->m_uiSecondSampleRate);
  SetRedundantInfo();
}

// Puts the given codec on the channel directly. The coder record is not updated, so a later
// SetEncoderCodec or BGMProc builds from the coder's values again and replaces what was set here.
int32_t CRTCAudioUpStream::SetSendCodec(const OXE_SendCodecInfo* info) {
  MEDIA_LOG(kLogInfo, "==> SetSendCodec");
  if (info == nullptr) return RTC_AUDIO_FAIL;
  OXE_CodecInst codec;
  memset(&codec, 0, sizeof(codec));
  // The name may fill its field with no terminator. The extra zero byte ends the string, which
  // strcpy_s needs.
  char name[OXE_CODEC_NAME_SIZE + 1] = {0};
  memcpy(name, info->cCodecName, OXE_CODEC_NAME_SIZE);
  if (strcpy_s(codec.cCodecName, sizeof(codec.cCodecName), name) != EOK) {
    MEDIA_LOG(kLogError, "NetATESetSendCodec strcpy_s failed");
  }
  codec.iPayloadType = info->iPayloadType;
  codec.iSampleFreq = info->iSampleFreq;
  codec.iChannels = info->iChannels;
  codec.iRate = info->iRate;
  codec.iPacketSize = info->iPacketSize;
  codec.iComplexity = 0;
  codec.ucFecFlag = static_cast<uint8_t>(info->cFecFlag);
  codec.ucLossPerc = static_cast<uint8_t>(info->cLossPercent);
  const int32_t ret = RTCAudio_Engine()->pfnSetSendCodec(m_iChannel.load(), &codec, nullptr);
  if (ret != 0) {
    MEDIA_REPORT_OXE_ERR(0, OXE_SetSendCodec, ret);
    return RTC_AUDIO_FAIL;
  }
  return RTC_AUDIO_OK;
}

// The reverse of SetSendCodec, read from the engine and not from the coder. The caller's record is
// first written after the engine has answered, so a failure leaves it untouched.
int32_t CRTCAudioUpStream::GetCurrentCodec(OXE_SendCodecInfo* info) {
  MEDIA_LOG(kLogDebug, "==> GetCurrentCodec");
  if (info == nullptr) return RTC_AUDIO_FAIL;
  OXE_CodecInst codec;
  memset(&codec, 0, sizeof(codec));
  const int32_t ret = RTCAudio_Engine()->pfnGetCurrentSendCodec(m_iChannel.load(), &codec, nullptr);
  if (ret != 0) {
    // An unread codec is not passed off as the encoder's.
    MEDIA_REPORT_OXE_ERR(0, OXE_GetCurrentSendCodec, ret);
    return RTC_AUDIO_FAIL;
  }
  memset(info, 0, sizeof(*info));
  char name[OXE_CODEC_NAME_LEN + 1] = {0};
  memcpy(name, codec.cCodecName, OXE_CODEC_NAME_LEN);
  if (strcpy_s(info->cCodecName, sizeof(info->cCodecName), name) != EOK) {
    MEDIA_LOG(kLogError, "NetATEGetSendCodec strcpy_s failed");
  }
  info->iPayloadType = codec.iPayloadType;
  info->iSampleFreq = codec.iSampleFreq;
  info->iChannels = codec.iChannels;
  info->iRate = codec.iRate;
  info->iPacketSize = codec.iPacketSize;
  info->cFecFlag = static_cast<int8_t>(codec.ucFecFlag);
  info->cLossPercent = static_cast<int8_t>(codec.ucLossPerc);
  return RTC_AUDIO_OK;
}

// ---- data types and user number ----

int32_t CRTCAudioUpStream::SetChannelDataType() {
  const RTCAudioEngineOps* engine = RTCAudio_Engine();
  const int32_t channel = m_iChannel.load();
  int32_t ret;
  if (m_bSendRTPData.load() != 0) {
    ret = engine->pfnSetChannelDataType(channel, RTC_AUDIO_DATA_SEND);
    // Armed on every pass while sending, so a resume also leads to a new notice with the next RTP
    // packet.
    m_firstPacketArmed.store(1);
  } else if (m_bNeedCapture != 0) {
    engine->pfnSetChannelDataType(channel, RTC_AUDIO_DATA_SEND);
    ret = engine->pfnSetChannelDataTypeOnly(channel, RTC_AUDIO_DATA_IDLE);
  } else {
    ret = engine->pfnSetChannelDataType(channel, RTC_AUDIO_DATA_IDLE);
  }
  if (ret != 0) {
    MEDIA_REPORT_OXE_ERR(0, OXE_SetChannelDataType, ret);
    MEDIA_LOG(kLogError, "OXE_SetChannelDataType err");
    return ret;
  }
  MEDIA_LOG(kLogInfo, "OXE_SetChannelDataType ok. channel(%d), m_bSendRTPData(%u), m_bNeedCapture(%u)",
            channel, static_cast<uint32_t>(m_bSendRTPData.load()),
            static_cast<uint32_t>(m_bNeedCapture));
  return ret;
}

void CRTCAudioUpStream::SetChannelUserID(uint64_t userNo) {
  const int32_t channel = m_iChannel.load();
  if (channel == -1) return;
  const RTCAudioChannelParams params{userNo};
  const int32_t ret = RTCAudio_Engine()->pfnSetChannelParams(channel, &params);
  if (ret == 0) {
    MEDIA_LOG(kLogInfo, "OXE_SetChannelParams ok. channel(%d), uiUserNo(%llu)", channel,
              static_cast<unsigned long long>(userNo));
  } else {
    MEDIA_REPORT_OXE_ERR(0, OXE_SetChannelParams, ret);
    MEDIA_LOG(kLogError, "OXE_SetChannelParams err");
  }
}

// The flags are stored first because SetChannelDataType reads them. With sending off but capture
// still wanted, the channel is not stopped; StopSend runs only when both are zero. If the data
// type is refused, the call ends early with the new flags kept and the user number not applied.
int32_t CRTCAudioUpStream::SetSendingRtpData(int32_t sendRtp, int32_t needCapture,
                                             uint64_t userNo) {
  m_bSendRTPData.store(sendRtp);
  m_bNeedCapture = needCapture;
  if (SetChannelDataType() != 0) return RTC_AUDIO_FAIL;
  int32_t result = 0;
  if (sendRtp != 0) {
    m_iActive.store(1);
    result = StartSend();
  } else if (needCapture == 0) {
    result = StopSend();
  }
  SetChannelUserID(userNo);
  return result;
}

// Changes only the channel's type and leaves the stored flags alone, which lets ResumeStream work
// the state out again from them.
int32_t CRTCAudioUpStream::InterruptStream() {
  return RTCAudio_Engine()->pfnSetChannelDataTypeOnly(m_iChannel.load(), RTC_AUDIO_DATA_IDLE);
}

int32_t CRTCAudioUpStream::ResumeStream() { return SetChannelDataType(); }

void CRTCAudioUpStream::EnableRtpExtension() {
  VarnNetATEUp* front = m_pVarnNetATEUp.load();
  // A missing front takes the same error path as a refusal.
  const int32_t ret = front != nullptr ? front->EnableRtpExtension(1) : VARN_NETATE_FAIL;
  if (ret == VARN_NETATE_OK) {
    MEDIA_LOG(kLogInfo, "varnNetATEUp EnableRtpExtension ok. channel(%d)", m_iChannel.load());
  } else {
    MEDIA_REPORT_OXE_ERR(0, EnableRtpExtension, ret);
    MEDIA_LOG(kLogError, "varnNetATEUp EnableRtpExtension err");
  }
}

// Any non-zero value becomes 1. The setting is not remembered: without a front the call has no
// effect, and a front opened later is not told about it.
void CRTCAudioUpStream::EnableForcedForwarding(int32_t on) {
  VarnNetATEUp* front = m_pVarnNetATEUp.load();
  if (front != nullptr) front->AudioForcedForwarding(on != 0 ? 1 : 0);
}

void CRTCAudioUpStream::EnableAutoExtractAudioEmb(int32_t on) {
  VarnNetATEUp* front = m_pVarnNetATEUp.load();
  if (front != nullptr) front->AutoEtractAudioEMB(on != 0 ? 1 : 0);
}

int32_t CRTCAudioUpStream::SetLogPath(const char* path) {
  if (path == nullptr || path[0] == '\0') {
    MEDIA_LOG(kLogError, "NetATESetLogPath invalid param");
    return RTC_AUDIO_FAIL;
  }
  // The pointer is kept, not copied, so the string must outlive the stream. It is stored before
  // the front is looked up, so a front opened later uses it although this call answers failure.
  m_pcLogPath = path;
  VarnNetATEUp* front = m_pVarnNetATEUp.load();
  if (front == nullptr) {
    MEDIA_LOG(kLogError, "err m_pVarnNetATEUp invalid");
    return RTC_AUDIO_FAIL;
  }
  return front->SetLogPath(path, 1) == VARN_NETATE_OK ? RTC_AUDIO_OK : RTC_AUDIO_FAIL;
}

// ---- redundancy ----

RTCAudioRedundantType CRTCAudioUpStream::GetRedundantType() const {
  if (m_pEncoder == nullptr) return AUDIO_NO_REDUNDANT;
  if (m_pEncoder->m_uiCodecKind == RTC_AUDIO_CODEC_KIND_OPUS) return AUDIO_AUTO_REDUNDANT;
  const uint32_t pt = m_pEncoder->m_ucRedPayloadType;
  if (pt >= kManualRedMin && pt <= kManualRedMax) {
    MEDIA_LOG(kLogInfo, "redundantType AUDIO_MANUAL_REDUNDANT");
    return AUDIO_MANUAL_REDUNDANT;
  }
  return AUDIO_NO_REDUNDANT;
}

// The flag goes into the coder record, so it also governs later calls of SetRedundantInfo, such as
// the one at the end of BGMProc. Passing 0 runs the normal choice by codec again.
void CRTCAudioUpStream::SetDisableRed(uint32_t flag) {
  MEDIA_LOG(kLogInfo, "disable redundancy %d", static_cast<int32_t>(flag));
  if (m_pEncoder == nullptr) {
    MEDIA_LOG(kLogError, "m_pEncoder is null");
    return;
  }
  m_pEncoder->m_bDisableRed = flag;
  SetRedundantInfo();
}

void CRTCAudioUpStream::SetRedundantInfo() {
  if (m_pEncoder == nullptr) {
    MEDIA_LOG(kLogError, "pAudioCoder is null.");
    return;
  }
  // Tested before the codec's redundancy type, so the flag also overrides the automatic redundancy
  // of Opus.
  if (m_pEncoder->m_bDisableRed != 0) {
    MEDIA_LOG(kLogInfo, "disable redundancy");
    m_pEncoder->m_uiRedLevel = 0;
    DisableRed();
    return;
  }
  switch (GetRedundantType()) {
    case AUDIO_AUTO_REDUNDANT:
      SetAutoRedundantInfo();
      break;
    case AUDIO_MANUAL_REDUNDANT:
      SetManualRedundantInfo();
      break;
    // Nothing is written in this case; the front keeps the parameters it has.
    case AUDIO_NO_REDUNDANT:
      break;
  }
}

// Reads the front's parameters, lets `change` edit them and writes the whole block back, so fields
// that `change` leaves alone keep their values. If the read fails, `change` does not run and
// nothing is written. The front must not be null; each caller checks that first.
template <typename Change>
bool CRTCAudioUpStream::EditNetATEParams(Change change) {
  VarnNetATEUp* front = m_pVarnNetATEUp.load();
  OXE_NETATE_PARAMS_STRU params;
  memset(&params, 0, sizeof(params));
  int32_t ret = front->GetNetATEParams(&params);
  if (ret != VARN_NETATE_OK) {
    MEDIA_REPORT_OXE_ERR(0, GetNetATEParams, ret);
    MEDIA_LOG(kLogError, "m_pVarnNetATEUp GetNetATEParams err res(%d)", ret);
    return false;
  }
  change(&params);
  ret = front->SetNetATEParams(&params);
  if (ret != VARN_NETATE_OK) {
    MEDIA_REPORT_OXE_ERR(0, SetNetATEParams, ret);
    MEDIA_LOG(kLogError, "m_pVarnNetATEUp SetNetATEParams err res(%d)", ret);
    return false;
  }
  return true;
}

void CRTCAudioUpStream::DisableRed() {
  VarnNetATEUp* front = m_pVarnNetATEUp.load();
  if (front == nullptr) {
    MEDIA_LOG(kLogError, "varnNetATEUp create failed!");
    return;
  }
  const bool written = EditNetATEParams([](OXE_NETATE_PARAMS_STRU* p) {
    // Manual redundancy uses mode 0 as well; what sets the two apart is the depth, 0 here and 3
    // there.
    p->iMode = 0;
    p->iRedDepth = 0;
  });
  if (written) front->SetRedundancyPTMode(0);
}

void CRTCAudioUpStream::SetAutoRedundantInfo() {
  VarnNetATEUp* front = m_pVarnNetATEUp.load();
  if (front == nullptr) {
    MEDIA_LOG(kLogError, "err m_pVarnNetATEUp invalid");
    return;
  }
  const int32_t channel = m_iChannel.load();
  // The payload type goes in before the parameters, and a refusal ends the call so that the front
  // is not moved to mode 1. With m_bRedEnable at 0 this step is skipped, but the mode and the
  // rate's values are still written.
  if (m_pEncoder->m_bRedEnable != 0) {
    MEDIA_LOG(kLogInfo, "---SetRedundancyPT, iChannel(%d), ucRedundancyPT(%d)", channel,
              m_pEncoder->m_ucRedPayloadType.load());
    const int32_t ret = front->SetRedundancyPT(m_pEncoder->m_ucRedPayloadType.load());
    if (ret != VARN_NETATE_OK) {
      MEDIA_REPORT_OXE_ERR(0, SetRedundancyPT, ret);
      MEDIA_LOG(kLogError, "m_pVarnNetATEUp SetRedundancyPT err res(%d)", ret);
      return;
    }
  }
  MEDIA_LOG(kLogInfo, "codec: payloadType(%d), RedPT(%d) channel(%d)",
            static_cast<int32_t>(m_pEncoder->m_uiPayloadType), m_pEncoder->m_ucRedPayloadType.load(),
            channel);
  const uint32_t rate = m_pEncoder->m_uiSampleRate;
  const bool written = EditNetATEParams([rate](OXE_NETATE_PARAMS_STRU* p) {
    p->iMode = 1;
    MEDIA_LOG(kLogInfo, "GetNetATEParams to use default netATE params");
    // At 24000 the front starts at 31000 within 22000 to 160000, with coverage 950 and loss
    // threshold 40. At 16000 those last two keep the values just read.
    ApplyRate(kAutoParams, sizeof(kAutoParams) / sizeof(kAutoParams[0]), rate, p);
  });
  if (written) MEDIA_LOG(kLogInfo, "---SetNetATEParams Success!");
}

void CRTCAudioUpStream::SetManualRedundantInfo() {
  const int32_t channel = m_iChannel.load();
  MEDIA_LOG(kLogInfo, "---SetRedundancyPT, iChannel(%d), RedPT(%d)", channel,
            m_pEncoder->m_ucRedPayloadType.load());
  VarnNetATEUp* front = m_pVarnNetATEUp.load();
  if (front == nullptr) {
    MEDIA_LOG(kLogError, "varnNetATEUp create failed!");
    return;
  }
  // The coder must carry the same payload type as the front, because OnSendData reads it from the
  // coder for each packet it passes to SendData.
  m_pEncoder->m_ucRedPayloadType = RTC_AUDIO_MANUAL_RED_PT;
  const int32_t ret = front->SetRedundancyPT(RTC_AUDIO_MANUAL_RED_PT);
  if (ret != VARN_NETATE_OK) {
    MEDIA_REPORT_OXE_ERR(0, SetRedundancyPT, ret);
    MEDIA_LOG(kLogError, "m_pVarnNetATEUp SetRedundancyPT err res(%d)", ret);
    return;
  }
  const uint32_t rate = m_pEncoder->m_uiSampleRate;
  const uint32_t level = m_pEncoder->m_uiRedLevel;
  const bool written = EditNetATEParams([rate, level, channel](OXE_NETATE_PARAMS_STRU* p) {
    p->iMode = 0;
    p->iRedDepth = static_cast<int32_t>(kManualRedDepth);
    MEDIA_LOG(kLogInfo, "---SetNetATEParams, channel(%d), RedLevel(%d)", channel,
              static_cast<int32_t>(level));
    MEDIA_LOG(kLogInfo, "OXE_GetNetATEParams to use default netATE params");
    ApplyRate(kManualParams, sizeof(kManualParams) / sizeof(kManualParams[0]), rate, p);
  });
  if (written) MEDIA_LOG(kLogInfo, "---SetNetATEParams Success!");
}

// ---- packets ----

int32_t CRTCAudioUpStream::RecvPacket(int32_t kind, const uint8_t* data, uint32_t length) {
  const uint32_t cycle = g_recvCycle.fetch_add(1, std::memory_order_relaxed) % (kRecvLogCycle + 1);
  if (cycle == 0) {
    const uint32_t logs = g_recvLogs.fetch_add(1, std::memory_order_relaxed);
    MEDIA_LOG(kLogInfo, "recv up: channel(%d) Ssrc(0x%x) pktNum(%d) pktType(%d) uiLen(%d)",
              m_iChannel.load(), m_uiSsrc, static_cast<int32_t>(logs * kRecvLogCycle), kind,
              static_cast<int32_t>(length));
  }
  CountRecvPacket(kind);
  if (kind != RTC_AUDIO_PKT_RTCP) return RTC_AUDIO_OK;
  if (g_rtcpCount.fetch_add(1, std::memory_order_relaxed) % kRtcpLogEvery == 0) {
    MEDIA_LOG(kLogDebug, "==> RecvPacket rtcp, uiLen: %u", length);
  }
  // Keeps the front in use until the function returns. RTCP arrives on a thread that CloseStream
  // does not stop, so a bare load of the pointer could outlive the front.
  const NetATEFrontUse<VarnNetATEUp> use(m_pVarnNetATEUp, m_uiFrontUsers);
  VarnNetATEUp* front = use.get();
  if (front == nullptr) return RTC_AUDIO_OK;
  const NetATEInputPacket in{data, length, VARN_NETATE_RTCP};
  return front->InputFrame(&in);
}

int32_t CRTCAudioUpStream::OnProcessedData(OXE_Packet*) { return 0; }

int32_t CRTCAudioUpStream::OnSendData(const uint8_t* data, uint64_t lengthAndKind) {
  const int32_t kind = (lengthAndKind >> kUpKindShift) != 0 ? RTC_AUDIO_PKT_RTCP : RTC_AUDIO_PKT_RTP;
  const uint8_t redPt = m_pEncoder != nullptr ? m_pEncoder->m_ucRedPayloadType.load() : 0;
  SendData(data, lengthAndKind, kind, redPt);
  // Comes after SendData, so the notice follows the hand-over of the packet it announces. RTCP
  // does not use up the notice.
  if (kind == RTC_AUDIO_PKT_RTP) FirstPacketNotice();
  return 0;
}

int32_t CRTCAudioUpStream::OnPacketHook(OXE_Packet* packet) {
  if (packet != nullptr && packet->enPackType == OXE_PACK_RTP && m_pfnHook != nullptr) {
    m_pfnHook(m_pOwner, 0, packet);
  }
  return 0;
}

void CRTCAudioUpStream::FirstPacketNotice() {
  // The exchange claims the notice in one atomic step: if two packets arrive at once, only one
  // caller sees the armed value and reports.
  if (m_firstPacketArmed.exchange(0) == 0) return;
  int32_t notice[4] = {0, 0, 0, 0};
  notice[2] = m_pEncoder != nullptr ? static_cast<int32_t>(m_pEncoder->m_uiSampleRate) : 0;
  // The SSRC travels as a signed word, so 0xFFFFFFFF shows up as -1 and has to be cast back to
  // unsigned by the receiver.
  notice[3] = static_cast<int32_t>(m_uiSsrc);
  MediaAudioEventCallback(MEDIA_EVENT_AUDIO_STREAM_NOTIFY, 0, notice, sizeof(notice));
}

// Reports a change of state only after an unbroken run of frames. With a voice run of 3 and state
// 0, two voice frames, one silent frame and three more voice frames give a single voice event, on
// the last frame, since the silent one reset the count.
void CRTCAudioUpStream::CheckIsVad(const OXE_EncodedFrame* frame) {
  if (m_vadReport == 0) return;
  const int32_t voiceRun = g_vadVoiceRun.load(std::memory_order_relaxed);
  const int32_t silenceRun = g_vadSilenceRun.load(std::memory_order_relaxed);
  // The engine's record carries the frame's voice-activity flag (1: voice).
  if (frame->iSilence == 1) {
    m_silenceRun = 0;
    if (++m_voiceRun == voiceRun) {
      // The count starts over during continued speech and reaches the limit again and again; the
      // state check below keeps that from repeating the event.
      m_voiceRun = 0;
      if (m_vadState == 0) {
        m_vadState = 1;
        MEDIA_LOG(kLogInfo, "vad: %u", 1u);
        MediaAudioEventCallback(MEDIA_EVENT_AUDIO_VAD, 1, nullptr, 0);
      }
    }
  } else {
    m_voiceRun = 0;
    if (++m_silenceRun == silenceRun) {
      m_silenceRun = 0;
      if (m_vadState == 1) {
        m_vadState = 0;
        MEDIA_LOG(kLogInfo, "vad: %u", 0u);
        MediaAudioEventCallback(MEDIA_EVENT_AUDIO_VAD, 0, nullptr, 0);
      }
    }
  }
}

// The engine's transport callback; `stream` is the object that UpdateStream registered. It answers
// 0 in every case, so the engine does not learn of dropped or refused frames. The front is read
// without a use count, which holds only as long as CloseStream deletes the channel before
// releasing the front.
int32_t CRTCAudioUpStream::SendAudioEncodedFrameProc(void* stream, OXE_EncodedFrame* frame) {
  if (frame == nullptr) {
    MEDIA_LOG(kLogError, "SendAudioEncodedFrameProc, frame is NULL");
    return 0;
  }
  CRTCAudioUpStream* up = static_cast<CRTCAudioUpStream*>(stream);
  if (up == nullptr) {
    MEDIA_LOG(kLogError, "SendAudioEncodedFrameProc, upStream is NULL");
    return 0;
  }
  VarnNetATEUp* front = up->m_pVarnNetATEUp.load();
  if (front == nullptr) {
    MEDIA_LOG(kLogError, "SendAudioEncodedFrameProc, netateup is NULL");
    return 0;
  }
  // Runs before the front sees the frame, so voice activity is followed even when the front
  // refuses it.
  up->CheckIsVad(frame);
  const int32_t ret = front->InputFrame(frame);
  // The counter moves only on a refusal, because && skips it on success. Refusals 1, 101, 201 and
  // so on are logged, when the count before the increment is 0, 100 or 200.
  if (ret != VARN_NETATE_OK &&
      up->m_inputErrors.fetch_add(1, std::memory_order_relaxed) % kInputErrorLogEvery == 0) {
    MEDIA_REPORT_OXE_ERR(0, InputFrame, ret);
    MEDIA_LOG(kLogError, "varnNetATEUp InputFrame err (%u so far)", up->m_inputErrors.load());
  }
  return 0;
}
