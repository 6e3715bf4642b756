// CRTCAudioStream: the base of a session's audio streams, the send stream
// CRTCAudioUpStream and the receive stream CRTCAudioDownStream. One stream
// stands for one SSRC and one engine channel. The base holds the stream's
// identity, its engine channel, the two callbacks into the session audio
// object, the packet counters, the reference count and the 1,500-byte send
// buffer, and starts and stops the engine channel and hands outgoing packets
// to the session's send function.
//
// Ownership: the stream manager creates each stream (reference count 1, the
// map's reference) and drops that reference when it closes the stream; a
// holder that took a reference (GetStreamBySsrc) drops it with Release; the
// stream deletes itself when the count falls below 1.
//
// Threads: the send function runs on the thread that produced the packet:
// the engine's send thread for the send stream, the session's receive thread
// for the receive stream's reports; each stream's send buffer serves one of
// them only. Counters and flags are atomics read by the statistics poll.
// Engine calls go through the table of media/audio/rtc_audio_engine.h.
#ifndef MEDIA_AUDIO_RTC_AUDIO_STREAM_H
#define MEDIA_AUDIO_RTC_AUDIO_STREAM_H

#include <atomic>
#include <cstdint>
#include <memory>

#include "audio_engine/codec/oxe_codec_defs.h"
#include "audio_engine/utility/oxe_packet_pool.h"
#include "media/audio/rtc_audio_defs.h"
#include "media/common/media_lock.h"

class CRTCAudioCoder;

// The session's send function: (owner, RTCP flag 1 or 0, packet in the
// stream's send buffer, length, buffer capacity). It may grow the packet in
// place (SRTP) up to the capacity. Its result is not used.
typedef int64_t (*RTCAudioSendFunc)(void* owner, int32_t isRtcp, uint8_t* data, uint32_t length,
                                    uint32_t capacity);
// The session's packet hook: (owner, RTCP flag, engine packet record) for
// every packet a stream passes to or takes from the engine.
typedef int32_t (*RTCAudioPacketHookFunc)(void* owner, int32_t isRtcp, OXE_Packet* record);

class CRTCAudioStream {
 public:
  CRTCAudioStream(int32_t direction, void* owner, uint32_t ssrc, RTCAudioSendFunc send,
                  RTCAudioPacketHookFunc hook, const char* logPath);
  virtual ~CRTCAudioStream();
  CRTCAudioStream(const CRTCAudioStream&) = delete;
  CRTCAudioStream& operator=(const CRTCAudioStream&) = delete;

  // Creates the engine channel and the network adaptation and starts the
  // stream (media message thread).
  virtual int32_t UpdateStream(uint64_t userNo, uint32_t ssrc) = 0;
  // Stops the stream and deletes its engine channel (media message thread).
  virtual int32_t CloseStream() = 0;
  // One received packet of `kind` (packet-delivery thread, under the audio
  // object's receive lock).
  virtual int32_t RecvPacket(int32_t kind, const uint8_t* data, uint32_t length) = 0;
  virtual int32_t IsSendingRtpData();
  virtual int32_t SetSendingRtpData(int32_t sendRtp, int32_t needCapture, uint64_t userNo);
  // Lets the network adaptation process queued packets (receive thread).
  virtual void PacketProcess() = 0;
  virtual void BGMProc(int32_t flag) = 0;
  virtual void EnableForcedForwarding(int32_t on) = 0;
  virtual void SetDisableRed(uint32_t flag);
  virtual int32_t InterruptStream() = 0;
  virtual int32_t ResumeStream() = 0;
  virtual void EnableAutoExtractAudioEmb(int32_t on);
  virtual int32_t SetLogPath(const char* path);

  // Engine channel control; each answers the engine's result.
  int32_t StartSend();
  int32_t StopSend();
  void StartRecv();
  void StopRecv();

  // Hands one outgoing packet to the send function through the send buffer.
  // The low 32 bits of `length` are the byte count; `kind` 1 is RTCP.
  void SendData(const uint8_t* data, uint64_t length, int32_t kind, uint8_t redPayloadType);
  // Counts a packet given to RecvPacket (RTP and RTCP only).
  void CountRecvPacket(int32_t kind);

  int32_t AddRef() { return m_refCount.IncRef(); }
  int32_t RefCount() { return m_refCount.Get(); }
  // Drops one reference; deletes the stream when none is left.
  void Release();

  int32_t Direction() const { return m_iDirection; }
  uint32_t Ssrc() const { return m_uiSsrc; }
  int32_t Channel() const { return m_iChannel.load(); }
  void* Owner() const { return m_pOwner; }
  // The flags of the stream-information poll: read and cleared.
  int32_t TakeRtpSeen() { return m_iRtpSeen.exchange(0); }
  int32_t RtpSeen() const { return m_iRtpSeen.load(); }
  int32_t TakeActive() { return m_iActive.exchange(0); }
  uint32_t RtpReceived() const { return m_uiRtpRecv.load(std::memory_order_relaxed); }
  uint32_t RtcpReceived() const { return m_uiRtcpRecv.load(std::memory_order_relaxed); }
  uint32_t PacketsSent() const { return m_uiPacketsSent.load(std::memory_order_relaxed); }
  // Outgoing packets too long for the send buffer, dropped.
  uint32_t OversizeDrops() const { return m_oversizeDrops.load(std::memory_order_relaxed); }
  // Keeps the session coder the stream was built with (its encoder or
  // decoder description) as long as the stream lives: the engine's threads
  // read it through the stream until the stream is gone, and the session may
  // make a new coder meanwhile (an open while the streams run). Set before
  // the stream is published.
  void ShareCoder(std::shared_ptr<const CRTCAudioCoder> coder) { m_coderShare = std::move(coder); }

 protected:
  // Builds the engine codec record of `coder` (the first engine codec whose
  // name contains the coder's, then the coder's own values). `encoder`
  // selects the send side's log wording.
  void BuildEngineCodec(const CRTCAudioCoder* coder, bool encoder, OXE_CodecInst* codec,
                        OXE_EncoderMode* mode);
  // Event 7 with the audio alarm record.
  void ReportAlarm(uint32_t alarmKind, int32_t code, const char* key, const char* callName);
  // Event 34 ("netate_error") with `format` filled with `code`.
  void ReportNetateError(const char* format, int32_t code);

  const int32_t m_iDirection;
  void* const m_pOwner;
  const uint32_t m_uiSsrc;
  const RTCAudioSendFunc m_pfnSend;
  const RTCAudioPacketHookFunc m_pfnHook;
  std::atomic<int32_t> m_iChannel{-1};
  std::atomic<int32_t> m_iRtpSeen{0};
  std::atomic<int32_t> m_iActive{1};
  CRTCRefCount m_refCount;
  std::atomic<uint32_t> m_uiRtpRecv{0};
  std::atomic<uint32_t> m_uiRtcpRecv{0};
  std::atomic<uint32_t> m_uiPacketsSent{0};
  std::atomic<uint32_t> m_oversizeDrops{0};
  uint8_t m_aucSendBuffer[RTC_AUDIO_PACKET_BUFFER];
  const char* m_pcLogPath;
  std::shared_ptr<const CRTCAudioCoder> m_coderShare;
};

#endif  // MEDIA_AUDIO_RTC_AUDIO_STREAM_H
