/*
 * Carries one received audio stream from packet delivery to the engine: packets enter a NetATE
 * front, come back through the data callbacks and go on to an engine channel, while RTCP produced
 * by the front leaves through SendData. UpdateStream has to run first, since it creates the
 * channel and the front; CloseStream takes both down again. A channel number of -1 and a null
 * front pointer mark what does not exist. Packet, statistics and log path calls reach the front
 * through a counted use, which is what lets a close on one thread wait for readers on another.
 */
#include "media/audio/rtc_audio_downstream.h"

#include <cstring>
#include <string>

#include "media/audio/rtc_audio_engine.h"
#include "media/audio/rtc_netate_front_use.h"
#include "media/common/media_log.h"
#include "support/commonlib/loghelper/log_privacy.h"

namespace {

// OnSendData receives the packet kind in the upper 32 bits of one 64-bit value and the length in
// the lower 32.
constexpr uint64_t kKindShift = 32;
constexpr uint32_t kRecvLogCycle = 500;
constexpr uint32_t kProcessedLogEvery = 500;
constexpr uint32_t kMinAnnouncedRtcp = 8;   // longer RTCP is announced to the engine
constexpr uint32_t kMinAnnouncedRtp = 12;   // longer RTP likewise
constexpr int32_t kRtpTimestampFormat = 0;
// Handed to the front by address; as a namespace-scope constant it stays valid however long that
// address is used.
constexpr int32_t kAutomaticMode = 1;

// Log counters of received packets, per delivering thread.
thread_local uint32_t t_recvCycle = 0;
// Both counters are shared by all streams whose packets arrive on the same thread, so the logged
// packet number belongs to the thread and not to the stream named beside it.
thread_local uint32_t t_recvLogs = 0;

using FrontUse = NetATEFrontUse<VarnNetATEDown>;

}  // namespace

CRTCAudioDownStream::CRTCAudioDownStream(void* owner, uint32_t ssrc, uint32_t localSsrc,
                                         RTCAudioSendFunc send, RTCAudioPacketHookFunc hook,
                                         CRTCAudioCoder* decoder, const char* logPath)
    : CRTCAudioStream(RTC_AUDIO_DIR_RECV, owner, ssrc, send, hook, logPath),
      m_pDecoder(decoder),
      m_uiUpStreamSsrc(localSsrc) {}

CRTCAudioDownStream::~CRTCAudioDownStream() {
  MEDIA_LOG(kLogInfo, "~CRTCAudioDownStream");
  // Covers a stream destroyed without CloseStream; after a close there is no front left and the
  // call returns at once. The decoder is only forgotten, because it belongs to the manager.
  ReleaseNetATE();
  m_pDecoder = nullptr;
}

bool CRTCAudioDownStream::CreateChannel() {
  // An existing channel is kept, so calling this again does not create a second one. When the
  // engine fails, the number stays -1 and a later UpdateStream tries again.
  if (m_iChannel.load() == -1) {
    int32_t channel = -1;
    const int32_t ret = RTCAudio_Engine()->pfnCreateChannel(&channel);
    if (ret != 0) {
      MEDIA_REPORT_OXE_ERR(0, OXE_CreateChannel, ret);
      MEDIA_LOG(kLogError, "OXE_CreateChannel err");
    } else {
      m_iChannel.store(channel);
      MEDIA_LOG(kLogInfo, "OXE_CreateChannel ok. channel(%d), m_uiUpStreamSsrc(%d)", channel,
                static_cast<int32_t>(m_uiUpStreamSsrc));
    }
  }
  return m_iChannel.load() != -1;
}

// Opens the stream in a fixed order: channel, front, codec and data type, and only then sending
// and receiving, so the channel is configured before it runs. Only a missing channel fails the
// call. A front that cannot be opened is reported and its pointer stays null, which is why later
// users test it.
int32_t CRTCAudioDownStream::UpdateStream(uint64_t, uint32_t ssrc) {
  if (!CreateChannel()) {
    MEDIA_LOG(kLogError, "RETURN");
    return RTC_AUDIO_FAIL;
  }
  const int32_t opened = OpenNetATEDown(ssrc);
  if (opened != 0) ReportNetateError("down error,code:%d", opened);
  if (m_pDecoder != nullptr && m_pDecoder->m_uiCodecKind == RTC_AUDIO_CODEC_KIND_OPUS) {
    RTCAudio_Engine()->pfnSetRTPTimeStampFormat(m_iChannel.load(), kRtpTimestampFormat);
  }
  SetDecoderCodec();
  SetChannelDataType();
  StartSend();
  StartRecv();
  VarnNetATEDown* front = m_pNetATEDown.load();
  // The pointer is tested again because OpenNetATEDown may have failed above, and the decoder is
  // optional.
  if (front != nullptr && m_pDecoder != nullptr) {
    front->SetDecFrequency(static_cast<int32_t>(m_pDecoder->m_uiSampleRate));
  }
  return RTC_AUDIO_OK;
}

int32_t CRTCAudioDownStream::OpenNetATEDown(uint32_t ssrc) {
  VarnNetATEDown* front = VarnNetATEDown::Create();
  if (front == nullptr) {
    MEDIA_LOG(kLogError, "varnNetATEDown create failed!");
    return VARN_NETATE_FAIL;
  }
  const int32_t ret = front->Init(ssrc, m_uiUpStreamSsrc, m_pcLogPath);
  if (ret != VARN_NETATE_OK) {
    MEDIA_LOG(kLogError, "varnNetATEDown init failed! %d", ret);
    // Nobody else has seen this front yet, so it can be deleted directly, without the Stop and
    // UnInit that ReleaseNetATE performs.
    delete front;
    return VARN_NETATE_FAIL;
  }
  // The front calls back into this object, so the stream has to outlive it; ReleaseNetATE in the
  // destructor ensures that.
  front->RegisterDataOutputCallback(this);
  front->SetNetATEParams(&kAutomaticMode);
  if (m_pcLogPath != nullptr) {
    // Masking applies to the log line only; the front is given the full path.
    const std::string masked = LogPrivacyMaskString(m_pcLogPath, kMaskRuleName);
    MEDIA_LOG(kLogInfo, "OpenNetATEDown, logPath: %s", masked.c_str());
  }
  front->SetLogPath(m_pcLogPath, 1);
  front->Start();
  // Published last, so a packet thread sees either no front or one that is initialised, has its
  // callback and is started.
  m_pNetATEDown.store(front);
  return VARN_NETATE_OK;
}

void CRTCAudioDownStream::ReleaseNetATE() {
  // A packet being received or processed on another thread may still hold
  // the front it read before it was taken away.
  VarnNetATEDown* front = TakeNetATEFrontForRelease(m_pNetATEDown, m_uiFrontUsers);
  // Must not be reached from inside a counted use, for example from a callback running under
  // PacketProcess: the release waits for all users to leave and would then wait for itself.
  if (front == nullptr) return;
  front->Stop();
  front->UnInit();
  delete front;
}

void CRTCAudioDownStream::SetDecoderCodec() {
  if (m_pDecoder == nullptr) {
    MEDIA_LOG(kLogError, "m_pDecoder is null.");
    return;
  }
  OXE_CodecInst codec;
  OXE_EncoderMode mode;
  BuildEngineCodec(m_pDecoder, false, &codec, &mode);
  MEDIA_LOG(kLogInfo,
            "DeCoder CodecName:%s,PayloadType:%d,SampleFreq:%d,Channels:%d,Rate:%d,PacketSize:%d,"
            "Complexity:%d",
            m_pDecoder->m_acCodecName, codec.iPayloadType, codec.iSampleFreq, codec.iChannels,
            codec.iRate, codec.iPacketSize, codec.iComplexity);
  MEDIA_LOG(kLogInfo, "stDecodeMode.iVadFlag : %d stDecodeMode.iHpfFlag : %d", mode.iDtx,
            mode.iMode2);
  // Writes the channel count chosen for the engine back into the shared decoder record, so its
  // later readers see the value actually in use.
  m_pDecoder->m_uiChannels = static_cast<uint32_t>(codec.iChannels);
  const int32_t channel = m_iChannel.load();
  const int32_t ret = RTCAudio_Engine()->pfnSetRecvPayloadType(channel, &codec);
  if (ret != 0) {
    MEDIA_REPORT_OXE_ERR(0, OXE_SetRecvPayloadType, ret);
    MEDIA_LOG(kLogError, "err OXE_SetRecvPayloadType:%d", ret);
  } else {
    MEDIA_LOG(kLogInfo, "OXE_SetRecvPayloadType channel(%d) ret(%d)", channel, ret);
  }
}

void CRTCAudioDownStream::SetChannelDataType() {
  const int32_t channel = m_iChannel.load();
  const int32_t ret = RTCAudio_Engine()->pfnSetChannelDataType(channel, RTC_AUDIO_DATA_PLAY);
  if (ret == 0) {
    MEDIA_LOG(kLogInfo, "OXE_SetChannelDataType ok. channel(%d)", channel);
  } else {
    MEDIA_REPORT_OXE_ERR(0, OXE_SetChannelDataType, ret);
    MEDIA_LOG(kLogError, "OXE_SetChannelDataType err");
  }
}

int32_t CRTCAudioDownStream::CloseStream() {
  // Starting again from zero makes the first packet after a reopen produce a log line in
  // OnProcessedData.
  m_uiProcessed.store(0);
  const int32_t channel = m_iChannel.load();
  if (channel == -1) {
    MEDIA_LOG(kLogInfo, "RETURN");
    // A front may exist even when the channel is gone, so it is released on this path too.
    ReleaseNetATE();
    return RTC_AUDIO_OK;
  }
  StopRecv();
  const int32_t ret = RTCAudio_Engine()->pfnDeleteChannel(channel);
  if (ret != 0) MEDIA_REPORT_OXE_ERR(0, OXE_DeleteChannel, ret);
  MEDIA_LOG(kLogInfo, "OXE_DeleteChannel channel(%d) ret(%d)", channel, ret);
  // The number is dropped even if the engine reported an error, so a later UpdateStream asks for a
  // new channel.
  m_iChannel.store(-1);
  ReleaseNetATE();
  return RTC_AUDIO_OK;
}

int32_t CRTCAudioDownStream::InterruptStream() {
  // Interruption only switches the channel's data type to idle; channel and front stay, and
  // ResumeStream sets the type used at opening again.
  return RTCAudio_Engine()->pfnSetChannelDataTypeOnly(m_iChannel.load(), RTC_AUDIO_DATA_IDLE);
}

int32_t CRTCAudioDownStream::ResumeStream() {
  return RTCAudio_Engine()->pfnSetChannelDataTypeOnly(m_iChannel.load(), RTC_AUDIO_DATA_PLAY);
}

int32_t CRTCAudioDownStream::SetLogPath(const char* path) {
  if (path == nullptr || path[0] == '\0') {
    MEDIA_LOG(kLogError, "NetATESetLogPath invalid param");
    return RTC_AUDIO_FAIL;
  }
  // Only the pointer is kept, so the caller's string must stay alive. It is stored before the
  // front is looked up: a call without a front returns failure, yet the next OpenNetATEDown uses
  // the new path.
  m_pcLogPath = path;
  const FrontUse use(m_pNetATEDown, m_uiFrontUsers);
  VarnNetATEDown* front = use.get();
  if (front == nullptr) {
    MEDIA_LOG(kLogError, "err m_pNetATEDown invalid");
    return RTC_AUDIO_FAIL;
  }
  return front->SetLogPath(path, 1) == VARN_NETATE_OK ? RTC_AUDIO_OK : RTC_AUDIO_FAIL;
}

int32_t CRTCAudioDownStream::RecvPacket(int32_t kind, const uint8_t* data, uint32_t length) {
  if (t_recvCycle == 0) {
    MEDIA_LOG(kLogInfo, "recv down: channel(%d) Ssrc(0x%x) pktNum(%d) pktType(%d) uiLen(%d)",
              m_iChannel.load(), m_uiSsrc, static_cast<int32_t>(t_recvLogs * kRecvLogCycle), kind,
              static_cast<int32_t>(length));
    ++t_recvLogs;
  }
  // The comparison is strict: an RTCP packet of 8 bytes or an RTP packet of 12 is not announced,
  // one of 9 or 13 is. Shorter packets still go to the front below.
  if ((kind == RTC_AUDIO_PKT_RTCP && length > kMinAnnouncedRtcp) ||
      (kind == RTC_AUDIO_PKT_RTP && length > kMinAnnouncedRtp)) {
    RTCAudio_Engine()->pfnNetworkPacketRecv(m_iChannel.load(), kind == RTC_AUDIO_PKT_RTCP ? 1 : 0);
  }
  CountRecvPacket(kind);
  // The use lasts until the method returns, so a close on another thread cannot free the front
  // during InputFrame.
  const FrontUse use(m_pNetATEDown, m_uiFrontUsers);
  VarnNetATEDown* front = use.get();
  int32_t result = RTC_AUDIO_OK;
  if (front != nullptr) {
    if (kind == RTC_AUDIO_PKT_RTP) {
      m_iRtpSeen.store(1);
      const NetATEInputPacket in{data, length, VARN_NETATE_RTP};
      result = front->InputFrame(&in);
    } else if (kind == RTC_AUDIO_PKT_RTCP) {
      const NetATEInputPacket in{data, length, VARN_NETATE_RTCP};
      result = front->InputFrame(&in);
    } else if (kind == RTC_AUDIO_PKT_MUTED_LIST) {
      // The content of a muted list is not read here; its arrival alone resets the front's jitter
      // state.
      front->ResetJitter(0);
    }
  }
  t_recvCycle = t_recvCycle >= kRecvLogCycle ? 0 : t_recvCycle + 1;
  return result;
}

void CRTCAudioDownStream::PacketProcess() {
  // Held for the whole processing run, including the callbacks the front makes from it.
  const FrontUse use(m_pNetATEDown, m_uiFrontUsers);
  if (use.get() != nullptr) use.get()->PacketProcess();
}

int32_t CRTCAudioDownStream::GetFrontStatistics(NetATEStatistics* stats, int32_t* activeTime) {
  const FrontUse use(m_pNetATEDown, m_uiFrontUsers);
  VarnNetATEDown* front = use.get();
  // Without a front neither output is written. Otherwise activeTime is filled even if reading the
  // statistics failed, and it must not be null.
  if (front == nullptr) return RTC_AUDIO_FAIL;
  const int32_t result = front->GetNetStatistics(stats) == 0 ? 0 : RTC_AUDIO_FAIL;
  // A negative active time is reported as 0.
  const int32_t active = front->GetActiveTime();
  *activeTime = active > 0 ? active : 0;
  return result;
}

int32_t CRTCAudioDownStream::OnProcessedData(OXE_Packet* record) {
  if (record == nullptr) return 0;
  const int32_t isRtcp = record->enPackType != OXE_PACK_RTP ? 1 : 0;
  // fetch_add returns the count before this packet, so the values 0, 500 and 1000 are logged, that
  // is, the 1st, 501st and 1001st packet. Relaxed order is enough because no other data depends on
  // the counter.
  const uint32_t before = m_uiProcessed.fetch_add(1, std::memory_order_relaxed);
  const int32_t channel = m_iChannel.load();
  if (before % kProcessedLogEvery == 0) {
    MEDIA_LOG(kLogInfo, "DownStream send pkt to OXE channel(%d) sn (%d)", channel,
              static_cast<int32_t>(record->usSeqNum));
  }
  RTCAudio_Engine()->pfnPacketRecvEX(channel, record, OXE_PACKET_RECORD_SIZE, isRtcp);
  // The optional hook runs after the engine call and gets the same record.
  if (m_pfnHook != nullptr) m_pfnHook(m_pOwner, isRtcp, record);
  return 0;
}

int32_t CRTCAudioDownStream::OnSendData(const uint8_t* data, uint64_t lengthAndKind) {
  // Anything but RTCP is dropped with a result of 0. For a 64-byte report the value is
  // (RTC_AUDIO_PKT_RTCP << 32) | 64, and it goes on to SendData still packed.
  if ((lengthAndKind >> kKindShift) != static_cast<uint64_t>(RTC_AUDIO_PKT_RTCP)) return 0;
  const uint8_t redPt = m_pDecoder != nullptr ? m_pDecoder->m_ucRedPayloadType.load() : 0;
  SendData(data, lengthAndKind, RTC_AUDIO_PKT_RTCP, redPt);
  return 0;
}
