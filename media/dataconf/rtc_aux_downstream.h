// CRTCAuxDownStream: the viewer side of one incoming screen share. The aux
// media session (CMediaAux) holds two, one per sharer slot, and drives them
// from its queue thread. A down stream has two halves that open and close
// separately:
// - the aux half: the share as the conference announced it (SSRC, user
//   number, type, size, render target), handed to the aux manager so the
//   screen-share component draws it;
// - the network half: a network down stream on the session's receive
//   connection (CRTCDataTroxDownStream) that reassembles the share's frames
//   and feeds the decoder channel the conference named (CRTCDataConfDecoder).
// Around the network half it asks the sharer for bit rate (TMMBR, resent
// every 200 ms until a matching TMMBN, at most 10 resends before the first
// one), for an expected frame rate (resent every 500 ms, the 11th send
// reports a time-out), and for a key frame when nothing was decoded within
// a second of opening; it counts the key-frame requests the receiver makes
// for the application's tracking.
//
// Threads: opening, closing and steering run on the session's queue thread;
// RecvPacket and the RTCP feedback on the receiving thread under the
// session's receive lock; SendAssignedTmmbr on the receive connection's
// process thread; the resend and watch timers on the timer thread; the
// glue's callbacks on the network layer's threads. The glue and the decoder
// wrapper are made and freed only under the stream lock, and the receiving
// thread holds that lock while it hands a packet over, so a closing slot is
// never freed under a packet. The message callback is called with no lock
// held (a callback slot), so the session may close the stream from inside
// it; clearing it waits for a message in flight on another thread.
#ifndef MEDIA_DATACONF_RTC_AUX_DOWNSTREAM_H
#define MEDIA_DATACONF_RTC_AUX_DOWNSTREAM_H

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "media/common/media_lock.h"
#include "media/dataconf/rtc_aux_manager.h"
#include "media/dataconf/rtc_aux_downstream_statistics.h"
#include "media/dataconf/rtc_aux_share_records.h"
#include "media/dataconf/rtc_data_trox_recvconnection.h"
#include "media/video/rtc_video_rtcp.h"
#include "support/thread/callback_slot.h"
#include "support/msg/rel_timer.h"

class CMediaAux;
class CRTCDataConfAuxSrtp;

// Messages of a down stream to its message callback.
enum AuxDownStreamMsgId : uint32_t {
  MEDIA_DOWNSTREAM_MSG_STREAM_CHANGED = 201,
  MEDIA_DOWNSTREAM_MSG_BITRATE_REPORT = 202,
  MEDIA_DOWNSTREAM_MSG_JB_FULL = 203,
  MEDIA_DOWNSTREAM_MSG_TMMBR_SENT = 204,
  MEDIA_DOWNSTREAM_MSG_JB_USED_LEVEL = 205,
  MEDIA_DOWNSTREAM_MSG_EXPECT_FRAME_RATE_TIMEOUT = 206,
};

// Timings of the down stream's requests.
constexpr uint32_t kAuxTmmbrResendMs = 200;
constexpr uint32_t kAuxExpectFrameRateResendMs = 500;
constexpr uint32_t kAuxFirstFrameWaitMs = 1000;
// Resends before a confirmation stops them.
constexpr uint32_t kAuxMaxResends = 10;
// Key-frame request counts tracked one by one up to this, then every 20th.
constexpr uint32_t kAuxIdrTrackEvery = 20;
// The minimum the estimator is given (kbit/s).
constexpr uint32_t kAuxDownMinBandwidth = 256;
// Tracking kinds of NotifyCommonTrack and the record's aux-stream mark.
constexpr uint32_t kAuxTrackKindIdr = 0;
constexpr uint32_t kAuxTrackKindJb = 1;
constexpr uint32_t kAuxTrackStreamMark = 2;

class CRTCAuxDownStream : public CRTCDataAuxDownStreamCallback {
 public:
  explicit CRTCAuxDownStream(CMediaAux* owner);
  // Frees the timers; the session closes both halves first.
  ~CRTCAuxDownStream() override;
  CRTCAuxDownStream(const CRTCAuxDownStream&) = delete;
  CRTCAuxDownStream& operator=(const CRTCAuxDownStream&) = delete;

  void SetRecvConnection(CRTCDataTroxRecvConnection* connection);
  void SetAuxSrtp(CRTCDataConfAuxSrtp* srtp) { m_auxSrtp = srtp; }

  // ---- queue thread ----
  // Takes the share of `desc` (stores SSRC, user number, the share) and
  // hands it to the aux manager. 0.
  virtual int32_t OpenDownStreamAux(const AuxDownStreamDesc& desc);
  // Tells the aux manager the share is no longer received (`reset` 1 for a
  // changed announcement); clears the aux half.
  virtual void CloseDownStreamAux(uint32_t reset);
  // Opens the network half: 0, or -1 with the slot closed again.
  virtual int32_t OpenDownStreamTrox(const AuxDownStreamParams& params);
  // Closes the network half and frees the slot (SSRC 0).
  virtual void CloseDownStreamTrox();
  // A changed announcement of the share held: render-only changes keep the
  // streams, a type or size change closes both halves and reopens the aux.
  virtual void UpdateDownStream(const AuxDownStreamDesc& desc);
  // The one-second QoS loop (rtc_aux_downstream_statistics.cc): started by
  // the session after every open attempt, stopped by the close.
  virtual void StartQosTimer();
  void StopQosTimer();
  virtual void SendIdrRequest();
  virtual void ResetExpectFrameRateCount() { m_frameRateSendCount.store(0); }
  virtual void SendExpectFrameRate(uint32_t frameRate);
  // The application's thread: the hard-terminal jitter-buffer policy now,
  // or at the next open of the network half.
  virtual void ChangeFramePolicy();
  // Seconds between tracking lines, for every aux down stream.
  virtual void SetDotFeq(uint32_t frequency);
  // current, 256 and maximum to the receive connection's estimator; -1
  // without a connection.
  virtual int32_t UpdateMaxRecvBandwidth(uint32_t current, uint32_t maximum);
  // True when the slot has no decoder or another one than described.
  virtual bool IsDecoderChanged(uint64_t decoder, uint32_t width, uint32_t height);
  // One entry of the session's QoS answer (an AuxCodecQosInfo).
  virtual void GetDecoderQosInfo(void* info);
  // Fills the application's record from the decoder's and the network
  // stream's statistics; leaves it when either is missing.
  void GetStreamChrStatistics(DownStreamChrStatistics* record);
  // One QoS second (the timer's callback runs it; tests call it directly).
  void OnQosTick();
  static void GetDecoderQosInfoLoop(void* data);

  // ---- receiving thread (under the session's receive lock) ----
  // One packet of this stream into the receive connection (isRtcp 1 RTCP).
  // RTP records the sender's SSRC. 0, or -1 while the network half is
  // closed (the packet is dropped).
  virtual int32_t RecvPacket(uint32_t isRtcp, const uint8_t* data, uint32_t length);
  virtual void HandleTMMBNPacket(const RtcpTmmbrFeedback& info);
  virtual void HandleExpectFrameRatePacket(const RtcpExpectFrameRateFeedback& info);

  // ---- receive connection's process thread and the resend timer ----
  virtual void SendAssignedTmmbr(uint32_t tmmbr, uint32_t resend);

  // ---- CRTCDataAuxDownStreamCallback (network layer threads) ----
  void StopFirstFrameTimer() override;
  void NotifyJBFull(uint32_t count) override;
  void NotifyUserDefinedStreamId(uint64_t userStreamId) override;
  void NotifyUserCodecType(uint32_t codecParams) override;
  void UpdateJBBufferUsedLevel(uint32_t level) override;
  void NotifyUpdateDecodeTimeTaken(uint32_t ms) override;
  void NotifySendIdrRequest(uint32_t reason) override;
  void JbReinitDotdata(uint32_t value) override;

  // Timer callbacks; `data` is the stream.
  static void WaitForDataTMMBNTimeoutProcess(void* data);
  static void WaitForDataExpectFrameRateTimeoutProcess(void* data);
  static void WaitForFirstFrameProcess(void* data);

  uint32_t Ssrc() const { return m_ssrc.load(); }
  uint64_t UserNo() const { return m_userNo.load(); }
  bool AuxOpened() const { return m_auxOpened.load() != 0; }
  bool IsStarted() const { return m_isStarted.load() != 0; }
  uint32_t RemoteSsrc() const { return m_remoteSsrc.load(); }
  uint32_t CodecType() const { return m_codecType.load(); }
  uint32_t StreamId() const { return m_streamId.load(); }
  uint32_t TmmbrSendCount() const { return m_tmmbrSendCount.load(); }
  uint32_t FrameRateSendCount() const { return m_frameRateSendCount.load(); }
  uint64_t UserStreamId() const { return m_userStreamId.load(); }
  bool HardTerminalPending() const { return m_hardTerminalPending.load() != 0; }
  AuxDownStreamShare Share() const;

  // How the session makes its slots; null restores the default.
  using Factory = CRTCAuxDownStream* (*)(CMediaAux* owner);
  static void SetFactoryForTesting(Factory factory);
  static CRTCAuxDownStream* Make(CMediaAux* owner);
  // Test control: the timer facility to use (null: the process's).
  void SetTimerWheelForTesting(RelTimerWheel* wheel) { m_wheel = wheel; }
  // Test control: the glue of the network half (null while closed).
  CRTCDataTroxDownStream* GlueForTesting() { return Glue().get(); }

 protected:
  // Sends one message to the stored callback under the callback lock.
  virtual void SendMsg(uint32_t msgId, void* value);
  // Where a built TMMBR request goes (the session's RTCP send path).
  virtual void SendTmmbrPacket(const uint8_t* packet, uint32_t length);
  // The 11th unconfirmed expected frame rate (tells the conference).
  virtual void OnExpectFrameRateTimeout(uint32_t frameRate);
  // What the network half is opened with.
  struct AuxGlueConfig {
    const AuxDownStreamCodec* codecs = nullptr;
    uint32_t codecNum = 0;
    uint32_t currBandwidth = 0;
    uint32_t maxBandwidth = 0;
    uint32_t antiLossType = 0;
    uint32_t rtpSsrc = 0;
    uint32_t rtcpSsrc = 0;
    uint32_t maxWidth = 0;
    uint32_t maxHeight = 0;
  };
  // The fields an open record of either kind shares with the glue config.
  template <typename Params>
  static AuxGlueConfig GlueConfigOf(const Params& params) {
    AuxGlueConfig config;
    config.codecs = params.codecs;
    config.codecNum = params.codecNum;
    config.currBandwidth = params.currBandwidth;
    config.maxBandwidth = params.maxBandwidth;
    config.antiLossType = params.antiLossType;
    return config;
  }
  // Makes the glue on the receive connection (replacing an earlier one)
  // and gives it its RTP parameters: 0, or -1 without a connection or when
  // the glue could not be made.
  int32_t CreateGlue(const AuxGlueConfig& config);
  RelTimerWheel& Wheel() { return m_wheel != nullptr ? *m_wheel : RelTimerWheel::Process(); }

  CMediaAux* const m_owner;
  std::atomic<CRTCDataTroxRecvConnection*> m_recvConnection{nullptr};
  CRTCDataConfAuxSrtp* m_auxSrtp = nullptr;
  std::atomic<uint32_t> m_ssrc{0};
  std::atomic<uint64_t> m_userNo{0};
  std::atomic<uint32_t> m_auxOpened{0};
  std::atomic<uint32_t> m_isStarted{0};
  // First word of the key-frame tracks, last of the jitter-buffer tracks.
  uint32_t m_trackMark = kAuxTrackStreamMark;

 private:
  int32_t CreateTroxDownStream(const AuxDownStreamParams& params);
  void WaitForTMMBN();
  void StartExpectFrameRateTimer();

 protected:
  void StartFirstFrameTimer();
  // The timer of `slot`, made on first use. Timers are made once and freed
  // only with the stream: the timer thread holds the facility's lock while
  // a callback re-arms its own timer, so a close that freed them under a
  // lock of ours would invert that order. A close stops them.
  QARN_RelTimer* TimerOf(std::atomic<QARN_RelTimer*>* slot, QARN_RelTimerCallback callback, const char* name,
                         const char* createText);
  void StopTimer(std::atomic<QARN_RelTimer*>* slot, const char* text);
  // The timer's name and the log lines of making, re-arming and starting it.
  struct ResendTimerTexts {
    const char* name;
    const char* create;
    const char* stop;
    const char* start;
  };
  // (Re)starts the one-shot resend timer of `slot` for `delayMs`.
  void ArmResendTimer(std::atomic<QARN_RelTimer*>* slot, QARN_RelTimerCallback callback,
                      const ResendTimerTexts& texts, uint32_t delayMs);
  void FreeTimer(std::atomic<QARN_RelTimer*>* slot);
  void FlushIdrRequestCounts();
  void ReportIdrTrack(uint32_t reason, uint32_t count);

  // The network half's glue and decoder wrapper. Shared: whoever uses them
  // takes a copy under m_streamLock and calls with no lock of ours held
  // (the network layer's threads call back up into this stream and take
  // its locks), and the last holder frees them.
  using GluePtr = std::shared_ptr<CRTCDataTroxDownStream>;
  using DecoderPtr = std::shared_ptr<CRTCDataConfDecoder>;
  GluePtr Glue();
  DecoderPtr Decoder();
  // The open's last step: keeps `decoder`, connects the glue to it and
  // starts the glue.
  void StartGlue(const DecoderPtr& decoder);
  // Takes the glue and decoder out, then stops the glue and disconnects
  // the decoder (the frame thread has ended) outside the lock.
  void RetireGlue();
  static void StopGlue(GluePtr glue);

  RelTimerWheel* m_wheel = nullptr;
  GluePtr m_troxDownStream;  // under m_streamLock
  DecoderPtr m_decoder;      // under m_streamLock
  std::atomic<uint32_t> m_streamId{0};
  rtc_thread::CallbackSlot<void(uint64_t, uint32_t, void*)> m_msgSlot;
  std::atomic<QARN_RelTimer*> m_tmmbrTimer{nullptr};
  std::atomic<QARN_RelTimer*> m_frameRateTimer{nullptr};
  std::atomic<QARN_RelTimer*> m_firstFrameTimer{nullptr};
  std::atomic<uint32_t> m_tmmbr{0};
  std::atomic<uint32_t> m_tmmbrSendCount{0};
  std::atomic<uint32_t> m_frameRate{0};
  std::atomic<uint32_t> m_frameRateSendCount{0};
  std::atomic<uint32_t> m_remoteSsrc{0};
  CRTCMutex m_streamLock;
  std::atomic<uint64_t> m_userStreamId{0};
  std::atomic<uint32_t> m_codecType{0};
  mutable CRTCMutex m_shareLock;
  AuxDownStreamShare m_share{};  // under m_shareLock
  std::atomic<uint32_t> m_hardTerminalPending{0};
  std::atomic<QARN_RelTimer*> m_qosTimer{nullptr};
  std::mutex m_qosLock;
  AuxDownStreamQosState m_qos;  // written by the tick under m_qosLock
  std::mutex m_idrLock;
  std::map<uint32_t, uint32_t> m_idrRequestCounts;  // under m_idrLock
};

#endif  // MEDIA_DATACONF_RTC_AUX_DOWNSTREAM_H
