// CRTCVideoTroxUpStream: the glue between one video up stream and its send
// stream in the video network library.
//
// The up stream (rtc_video_up_stream.h) creates it when it opens, passes RTP
// parameters, bandwidth and every encoded frame through it, and destroys it
// when it closes; the destructor deletes the library stream from the send
// connection. The library holds the glue as the stream's event callback and
// payload encryption hook: peer key-frame requests become paced key frames
// (at most one per second, through a one-shot timer and the owner's message
// queue), LTR acknowledgements, bit-rate decisions and drop-frame notices go
// to the connected encoder, SR/RR figures to the send connection, and each
// frame's payload may be rewritten by the session's encryption function.
//
// Threads: set-up and ConnectEncoder run on "rtc_m_v"; InputFrame on the
// engine's encoding thread; the notices on the library's threads. The
// library stream is held weakly (the send connection holds it strongly), so
// a frame racing with the close finds it gone and is refused. The mutex
// guards the key-frame time and the drop count only, and the timer facility
// (which calls its callbacks under its own lock) is never entered with it:
// the library calls the notices while holding its own locks, so the encoder
// is reached through a callback slot with no lock of the glue held (the
// encoder takes its own locks there), and ConnectEncoder waits for a call
// in progress before the old encoder may go.
#ifndef MEDIA_VIDEO_RTC_VIDEO_TROX_UP_STREAM_H
#define MEDIA_VIDEO_RTC_VIDEO_TROX_UP_STREAM_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "media/common/media_callback_slot.h"
#include "support/msg/rel_timer.h"
#include "transport/lumora/lmr_interfaces.h"

class CRTCConnectionEncoder;
class CRTCTroxSendConnection;
class CRTCVideoBase;

// What the glue and the up stream need of the send connection and of time.
// The defaults use the session's send connection, the steady clock and the
// process timer wheel; tests install a library connection of their own and
// a wheel on virtual time.
struct RtcVideoUpStreamEnv {
  std::shared_ptr<Lumora::LmrTroxUpStream> (*createStream)(CRTCTroxSendConnection* connection,
                                                           uint32_t& streamId);
  int32_t (*deleteStream)(CRTCTroxSendConnection* connection, uint32_t streamId);
  void (*inputPacket)(CRTCTroxSendConnection* connection, uint32_t streamId, uint8_t* packet,
                      uint32_t length, uint32_t kind, uint32_t flag);
  int32_t (*updateSrRr)(CRTCTroxSendConnection* connection, int32_t lossRate, int32_t rtt,
                        int32_t redRate, int32_t headRate);
  uint32_t (*connectionId)(CRTCTroxSendConnection* connection);
  // The clock of the key-frame spacing; null: the process clock.
  platform::os::Clock* clock;
  // The wheel that runs the key-frame re-issue timers.
  RelTimerWheel* (*timerWheel)();
};
const RtcVideoUpStreamEnv* RtcVideoUpStreamEnvironment();
// Null restores the default.
void RtcVideoSetUpStreamEnvForTesting(const RtcVideoUpStreamEnv* env);

// Key frames are at least this far apart; a request outside the spacing is
// answered after the short delay.
constexpr uint32_t kRtcKeyFrameSpacingMs = 1000;
constexpr uint32_t kRtcKeyFrameShortDelayMs = 10;
// Every second drop-frame notice drops a frame.
constexpr uint32_t kRtcDropFrameDivisor = 2;
// Bit-rate notices are logged once in this many.
constexpr uint32_t kRtcBitrateLogEvery = 20;
// Frames the library refuses are logged once in this many.
constexpr uint32_t kRtcFrameFailLogEvery = 100;

class CRTCVideoTroxUpStream : public Lumora::LmrUpStreamEventCallback,
                              public Lumora::LmrPayloadEncrypt {
 public:
  CRTCVideoTroxUpStream(CRTCTroxSendConnection* connection, CRTCVideoBase* owner);
  // Frees the re-issue timer, detaches itself from the library stream and
  // deletes the stream from the send connection.
  ~CRTCVideoTroxUpStream() override;
  CRTCVideoTroxUpStream(const CRTCVideoTroxUpStream&) = delete;
  CRTCVideoTroxUpStream& operator=(const CRTCVideoTroxUpStream&) = delete;

  // ---- set-up and parameters ("rtc_m_v"); -1 when the stream is gone ----
  // Creates the library stream and registers for its four notices. 0 or -1.
  int32_t Initialize(uint32_t* streamId);
  void RegisterPayloadEncrypt();
  void UnregisterPayloadEncrypt();
  int32_t SetRtpParam(Lumora::LmrUpRtpParam& param);
  int32_t SetUserDefinedStreamID(uint64_t userStreamId);
  // A stream bandwidth of 0 makes the library drop frames.
  int32_t SetBandwidth(uint32_t encodeBitrate, uint32_t streamBandwidth);
  int32_t Start();
  int32_t Stop();
  // Null detaches the encoder: the notices then answer -1. Returns once no
  // notice is calling the old encoder on another thread.
  void ConnectEncoder(CRTCConnectionEncoder* encoder);
  int32_t UpdateFecEncParams(const Lumora::LmrUpRtpParam& param);
  void SetTotalTmmbr(uint32_t totalTmmbr);
  // Carries the stream type in RTP padding. 0 or -1.
  int32_t UpdateStreamRtpType(uint32_t streamType);
  // All zero when the stream is gone.
  Lumora::LmrUpStreamStatistics GetStatistics();
  bool hasUpStream();

  // ---- frames (encoding thread) ----
  int32_t InputFrame(const Lumora::LmrFrameInfo& frame);

  // ---- key frames ----
  // Sends a key frame now: the key-frame time becomes now and a pending
  // re-issue is dropped. The encoder's result, -1 without one.
  int32_t SendKeyFrame();
  // Arms the one-shot re-issue timer unless it is already armed.
  void ReissueIDR(uint32_t delayMs);
  static void OnReissueIdrTimer(void* user);
  // The bit-rate decision applied on "rtc_m_v". The encoder's result or -1.
  int32_t NotifyBitrateSync(uint32_t encoderBitrate, uint32_t totalBitrate);

  // ---- library notices ----
  void NotifyReceivedIdrRequest(uint32_t requestCode) override;
  void NotifyLtrEvent(const Lumora::LmrLtrEvent& event) override;
  void NotifyBitrate(uint32_t encoderBitrate, uint32_t mediaBitrate) override;
  void NotifyDropFrame() override;
  void NotifySrRrStatistics(uint32_t lostRate, uint32_t rttMs, uint32_t redRate,
                            uint32_t headerRateKbps) override;
  // Lets the owner's encryption hook rewrite the payload in place. 0.
  int32_t EncryptPayload(Lumora::LmrPayloadData& payload) override;

  uint32_t GetStreamId() const { return m_uiStreamId; }

 private:
  // The answers of the notices, for the ones the library calls as void.
  int32_t HandleIdrRequest();
  int32_t HandleLtrEvent(const Lumora::LmrLtrEvent& event);
  int32_t HandleBitrate(uint32_t encoderBitrate, uint32_t mediaBitrate);
  int32_t HandleDropFrame();
  // The re-issue timer, made on first use; null when it cannot be made.
  QARN_RelTimer* ReissueTimer();

  CRTCTroxSendConnection* m_pSendConnection = nullptr;
  uint32_t m_uiStreamId = 0;
  std::weak_ptr<Lumora::LmrTroxUpStream> m_troxUpStream;
  MediaCallbackSlot<CRTCConnectionEncoder> m_encoder;
  std::mutex m_mutex;
  uint64_t m_ulLastKeyFrameMs = 0;
  const uint32_t m_uiKeyFrameSpacingMs = kRtcKeyFrameSpacingMs;
  // Made on the first request; its wheel is the environment's then.
  std::atomic<QARN_RelTimer*> m_hReissurIDRTimer{nullptr};
  std::atomic<RelTimerWheel*> m_pTimerWheel{nullptr};
  const uint32_t m_uiDropFrameDivisor = kRtcDropFrameDivisor;
  uint32_t m_uiDropFrameCount = 0;
  CRTCVideoBase* m_videoBase = nullptr;
  std::atomic<uint32_t> m_uiBitrateCount{0};
  std::atomic<uint32_t> m_uiFrameFailCount{0};
};

#endif  // MEDIA_VIDEO_RTC_VIDEO_TROX_UP_STREAM_H
