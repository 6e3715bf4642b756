// CRTCAudioUpStream: a session's audio send stream. One engine channel that
// captures and encodes, one send front VarnNetATEUp that packs RTP,
// schedules RTCP and adapts bit rate and redundancy, and the road of every
// packet to the session's send function:
//   engine send thread -> SendAudioEncodedFrameProc (voice activity) ->
//   VarnNetATEUp::InputFrame -> OnSendData (RTP kind 0, RTCP kind 1) ->
//   SendData -> the session's send function (SRTP, then the application).
// The stream manager creates it for the session's local SSRC.
//
// Threads: SendAudioEncodedFrameProc, OnSendData, OnPacketHook and the
// voice-activity and first-packet notices run on the engine's send thread;
// RecvPacket (RTCP for this stream) on the packet-delivery thread;
// SetSendCodec and GetCurrentCodec on the thread of the front operation that
// needs them (media message or packet-delivery thread); everything else on
// the media message thread.
#ifndef MEDIA_AUDIO_RTC_AUDIO_UPSTREAM_H
#define MEDIA_AUDIO_RTC_AUDIO_UPSTREAM_H

#include <atomic>
#include <cstdint>

#include "audio_engine/engine/oxe_encoded_frame.h"
#include "media/audio/rtc_audio_coder.h"
#include "media/audio/rtc_audio_stream.h"
#include "netate/varn_netate.h"

// Redundancy of a send stream.
enum RTCAudioRedundantType {
  AUDIO_NO_REDUNDANT = 0,
  AUDIO_AUTO_REDUNDANT = 1,
  AUDIO_MANUAL_REDUNDANT = 2,
};

class CRTCAudioUpStream final : public CRTCAudioStream,
                                public DataCallback,
                                public NetATECodecEventCallback {
 public:
  // `encoder` (the manager's coder, may be null) and `logPath` are not owned.
  // Reads the voice-activity run lengths (configuration items 45 and 46).
  CRTCAudioUpStream(void* owner, uint32_t ssrc, RTCAudioSendFunc send, RTCAudioPacketHookFunc hook,
                    int32_t sendRtp, int32_t vadReport, CRTCAudioCoder* encoder,
                    const char* logPath);
  ~CRTCAudioUpStream() override;

  int32_t UpdateStream(uint64_t userNo, uint32_t ssrc) override;
  int32_t CloseStream() override;
  int32_t RecvPacket(int32_t kind, const uint8_t* data, uint32_t length) override;
  int32_t IsSendingRtpData() override { return m_bSendRTPData.load(); }
  int32_t SetSendingRtpData(int32_t sendRtp, int32_t needCapture, uint64_t userNo) override;
  void PacketProcess() override {}
  void BGMProc(int32_t flag) override;
  void EnableForcedForwarding(int32_t on) override;
  void SetDisableRed(uint32_t flag) override;
  int32_t InterruptStream() override;
  int32_t ResumeStream() override;
  void EnableAutoExtractAudioEmb(int32_t on) override;
  int32_t SetLogPath(const char* path) override;

  // DataCallback.
  int32_t OnProcessedData(OXE_Packet* packet) override;
  int32_t OnSendData(const uint8_t* data, uint64_t lengthAndKind) override;
  int32_t OnPacketHook(OXE_Packet* packet) override;
  // NetATECodecEventCallback: the engine's send codec; 0, or -1 when the
  // engine refused.
  int32_t SetSendCodec(const OXE_SendCodecInfo* codec) override;
  int32_t GetSendCodec(OXE_SendCodecInfo* codec) override { return GetCurrentCodec(codec); }
  int32_t GetCurrentCodec(OXE_SendCodecInfo* codec);

  // The transport registered with the engine (engine send thread). Always 0.
  static int32_t SendAudioEncodedFrameProc(void* stream, OXE_EncodedFrame* frame);

  // The send front; null before UpdateStream and after CloseStream. The
  // statistics read the front's figures through it (media message thread).
  VarnNetATEUp* GetNetATEUp() const { return m_pVarnNetATEUp.load(); }
  RTCAudioRedundantType GetRedundantType() const;

 private:
  bool CreateChannel();
  int32_t OpenNetATEUp(uint32_t ssrc);
  void SetEncoderCodec();
  void SetBGMEncoderCodec(uint32_t sampleRate);
  int32_t SetChannelDataType();
  void SetChannelUserID(uint64_t userNo);
  void EnableRtpExtension();
  void SetRedundantInfo();
  void DisableRed();
  void SetAutoRedundantInfo();
  void SetManualRedundantInfo();
  // Reads the front's parameters, lets `change` edit them and writes them.
  template <typename Change>
  bool EditNetATEParams(Change change);
  void FirstPacketNotice();
  void CheckIsVad(const OXE_EncodedFrame* frame);
  void ReleaseNetATE();

  std::atomic<VarnNetATEUp*> m_pVarnNetATEUp{nullptr};
  // Uses of the front in flight on the application's thread (RecvPacket).
  std::atomic<uint32_t> m_uiFrontUsers{0};
  CRTCAudioCoder* m_pEncoder;
  std::atomic<int32_t> m_bSendRTPData;
  int32_t m_bNeedCapture = 0;
  std::atomic<int32_t> m_firstPacketArmed{0};
  const int32_t m_vadReport;
  // Voice activity: engine send thread only.
  int32_t m_vadState = 0;
  int32_t m_voiceRun = 0;
  int32_t m_silenceRun = 0;
  std::atomic<uint32_t> m_inputErrors{0};
};

#endif  // MEDIA_AUDIO_RTC_AUDIO_UPSTREAM_H
