// CRTCAudioDownStream: one received audio stream of a session. One remote
// SSRC, one engine channel that decodes and plays, and one receive front
// VarnNetATEDown that queues the received packets, measures loss and jitter,
// restores order and produces the receiver reports. The road of a packet:
//   packet-delivery thread: SRTP, demultiplexing -> RecvPacket -> front queue;
//   receive thread ("RTCA-RecvPktProc", after each render pull):
//   PacketProcess -> OnProcessedData -> the engine's jitter buffer, and
//   OnSendData -> SendData -> the session's send function (reports).
//
// Threads: RecvPacket on the packet-delivery thread (under the audio object's
// receive lock); PacketProcess, OnProcessedData and OnSendData on the receive
// thread; opening, closing, interruption and the log path on the media
// message thread.
#ifndef MEDIA_AUDIO_RTC_AUDIO_DOWNSTREAM_H
#define MEDIA_AUDIO_RTC_AUDIO_DOWNSTREAM_H

#include <atomic>
#include <cstdint>

#include "media/audio/rtc_audio_coder.h"
#include "media/audio/rtc_audio_stream.h"
#include "netate/varn_netate.h"

class CRTCAudioDownStream final : public CRTCAudioStream, public DataCallback {
 public:
  // `localSsrc` is the session's send SSRC, which the reports carry.
  // `decoder` (the manager's coder, may be null) and `logPath` are not owned.
  CRTCAudioDownStream(void* owner, uint32_t ssrc, uint32_t localSsrc, RTCAudioSendFunc send,
                      RTCAudioPacketHookFunc hook, CRTCAudioCoder* decoder, const char* logPath);
  ~CRTCAudioDownStream() override;

  // The user number is not used (the manager passes 0).
  int32_t UpdateStream(uint64_t userNo, uint32_t ssrc) override;
  int32_t CloseStream() override;
  int32_t RecvPacket(int32_t kind, const uint8_t* data, uint32_t length) override;
  void PacketProcess() override;
  void BGMProc(int32_t) override {}
  void EnableForcedForwarding(int32_t) override {}
  int32_t InterruptStream() override;
  int32_t ResumeStream() override;
  int32_t SetLogPath(const char* path) override;

  // DataCallback.
  int32_t OnProcessedData(OXE_Packet* packet) override;
  int32_t OnSendData(const uint8_t* data, uint64_t lengthAndKind) override;
  int32_t OnPacketHook(OXE_Packet*) override { return 0; }

  // The receive front; null before UpdateStream and after CloseStream. For
  // tests on a stream no other thread closes; the layer's own readers go
  // through a counted use (see ReleaseNetATE).
  VarnNetATEDown* GetNetATEDown() const { return m_pNetATEDown.load(); }
  // The front's network statistics and active time, read under a use of
  // it; RTC_AUDIO_FAIL when the stream has no front.
  int32_t GetFrontStatistics(NetATEStatistics* stats, int32_t* activeTime);
  uint32_t ProcessedCount() const { return m_uiProcessed.load(std::memory_order_relaxed); }

 private:
  bool CreateChannel();
  int32_t OpenNetATEDown(uint32_t ssrc);
  void SetDecoderCodec();
  void SetChannelDataType();
  void ReleaseNetATE();

  std::atomic<VarnNetATEDown*> m_pNetATEDown{nullptr};
  // Readers of the front in flight (the packet-delivery thread, the receive
  // thread, statistics): a close that took the front away frees it only
  // once they have left.
  std::atomic<uint32_t> m_uiFrontUsers{0};
  CRTCAudioCoder* m_pDecoder;
  const uint32_t m_uiUpStreamSsrc;
  std::atomic<uint32_t> m_uiProcessed{0};
};

#endif  // MEDIA_AUDIO_RTC_AUDIO_DOWNSTREAM_H
