// One receiving video stream of a receive connection.
//
// The media layer configures it (SetRtpParam: SSRCs, payload-type map, FEC
// type, largest frame size), registers its data-output callback and starts
// it. A frame thread of its own ("LmrTroxDownStreamThread") asks the
// transport stream's jitter buffer every 5 ms for a complete frame,
// decrypts it through the media layer's hook when end-to-end encryption is
// on, and hands it to OnProcessedData from one frame buffer kept for the
// stream's life. Before each received RTP packet goes into the transport,
// the receive connection lets the down stream inspect it (ParseRTPPacket):
// malformed packets are counted, a payload-type change switches the codec,
// a stream that shows no key frame asks for one, and the padding block is
// read for the sender's user stream id and stream type. Key-frame and
// frame-rate requests of the media layer are rate-limited here.
//
// Threads: configuration from the media layer's threads under the stream
// lock; ParseRTPPacket on the thread that feeds the receive connection (its
// only writer of the payload-type state); GetFrameProcess on the frame
// thread. Calls out (events, the decrypt hook, the decoder's data callback)
// run with no lock of this layer held; notices raised while the receive
// connection holds its stream table on this thread (a NoticeHold) are
// delivered once it let go. Deregistering a callback waits for a call of
// it in flight.
#ifndef TRANSPORT_LUMORA_LMR_TROX_DOWN_STREAM_IMPL_H
#define TRANSPORT_LUMORA_LMR_TROX_DOWN_STREAM_IMPL_H

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/os/step_clock.h"
#include "support/thread/callback_slot.h"
#include "transport/lumora/lmr_interfaces.h"
#include "transport/lumora/lmr_notice_hold.h"
#include "transport/lumora/lmr_thread.h"
#include "transport/lumora/lmr_trox_common.h"
#include "transport/lumora/rtp_padding_data.h"
#include "transport/trox/trox_stream.h"

namespace Lumora {

// Requests of the media layer closer together than these are refused.
constexpr int64_t kIdrRequestSpacingMs = 1000;
constexpr int64_t kExpectFrameRateSpacingMs = 500;
// Requests the stream makes itself while no key frame arrives.
constexpr int64_t kStreamKeyRequestSpacingMs = 500;
constexpr uint64_t kPacketsBeforeKeyRequest = 3;
// Received RTP outside these sizes is counted abnormal and not inspected.
constexpr uint32_t kMinRtpPacketBytes = 12;
constexpr uint32_t kMaxRtpPacketBytes = 1500;
constexpr uint32_t kFrameTurnSleepUs = 5000;
constexpr uint32_t kDownStreamThreadPriority = 3;

class LmrTroxDownStreamImpl : public LmrTroxDownStream,
                              public StreamNotifyCallback,
                              public PaddingDataChangeNotifyCallback,
                              public LmrTroxCommonStream {
 public:
  // `troxStream` is owned by the transport connection. `clock` (null: the
  // system clock) times the request limits and the frame thread's turn.
  LmrTroxDownStreamImpl(uint32_t connectionId, uint32_t streamId, TroxStream* troxStream,
                        platform::os::Clock* clock = nullptr);
  ~LmrTroxDownStreamImpl() override;

  // LmrDownStream / LmrTroxDownStream.
  int32_t SendIdrRequest() override;
  int32_t SendExpectFrameRate(uint32_t frameRate) override;
  int32_t Start() override;
  int32_t Stop() override;
  void RegisterEventCallback(const LmrDownStreamEventEnabled& enabled,
                             LmrDownStreamEventCallback* callback) override;
  void RegisterDataOutputCallback(LmrDownStreamDataCallback* callback) override;
  void RegisterPayloadDecrypt(LmrPayloadDecrypt* decrypt) override;
  int32_t SetRtpParam(const LmrDownRtpParam& param) override;
  int32_t SetRtpDynamicParam(const LmrRtpDynamicParam& param) override;
  LmrDownStreamStatistics GetStatistics() override;
  void SetDynamicParam(const LmrDynamicParam& param) override;

  // StreamNotifyCallback.
  void NotifyServiceStreamIdChanged(uint32_t timestamp, uint64_t serviceStreamId) override;
  void NotifyJbReinitCount(uint32_t count) override;
  void NotifyJbUsedLevel(uint32_t level) override;
  void NotifySendIdrRequest(uint32_t reason) override;
  void JbReinitDotdata(int32_t reason) override;

  // PaddingDataChangeNotifyCallback.
  void PaddingDataChangeNotify(int32_t id, uint32_t rtpTimestamp, const uint8_t* data,
                               uint32_t length) override;

  // For the receive connection: inspects one received RTP packet before it
  // goes into the transport. Reads only [data, data + length).
  void ParseRTPPacket(const LmrPacket& packet);

  enum NoticeKind : uint32_t {
    kNoticeUserStreamType,
    kNoticeUserDefinedStreamId,
    kNoticeCodecTypeChanged,
    kNoticeJbReinitCount,
    kNoticeJbUsedLevel,
    kNoticeSendIdrRequest,
    kNoticeJbReinitDotdata,
  };
  struct Notice {
    NoticeKind kind;
    uint32_t value;
    uint64_t wide;
  };
  // Opened by the receive connection around one packet under its table
  // lock (lmr_notice_hold.h).
  using NoticeHold = LmrNoticeHold<LmrTroxDownStreamImpl, Notice>;

  // One turn of the frame thread: at most one frame out, then a 5 ms sleep.
  // 0 ends the thread (no data callback, no frame buffer).
  bool GetFrameProcess();
  // The transport stream, which the connection deletes with this stream.
  TroxStream* GetTroxStream() const { return m_troxStream; }
  // Run by DeleteStream before the transport stream is deleted: stops the
  // stream and lets go of its transport stream, so the media layer may
  // drop its reference afterwards without this object touching it.
  void DetachTroxStream();

 private:
  static bool GetFrameThreadFunc(void* object);
  int32_t CheckRtpParam(const LmrDownRtpParam& param);
  void SetCodecParams(const LmrDownRtpParam& param);
  void UpdatePayloadType(uint8_t payloadType);
  // Whether a request limited to one per `spacingMs` may go now; stores
  // the time when it may.
  static bool RequestAllowed(bool* made, int64_t* last, int64_t spacingMs, int64_t nowMs);
  friend NoticeHold;
  // Hands a notice to the event callback, or keeps it in this thread's
  // hold for this stream.
  void Raise(NoticeKind kind, uint32_t value, uint64_t wide = 0);
  void Tell(const Notice& notice);

  platform::os::Clock* clock_;
  TroxJitterBufferParams jbParams_;

  rtc_thread::CallbackSlot<LmrDownStreamDataCallback> data_;
  rtc_thread::CallbackSlot<LmrDownStreamEventCallback, LmrDownStreamEventEnabled> events_;
  rtc_thread::CallbackSlot<LmrPayloadDecrypt> decrypt_;

  LmrDownRtpParam rtpParam_{};
  uint32_t rtcpSsrc_ = 0;
  ThreadWrapper* frameThread_ = nullptr;
  uint8_t* frameBuffer_ = nullptr;
  uint32_t frameBufferSize_ = 0;

  // Payload-type map, by payload type (1..127).
  bool ptKnown_[128] = {};
  uint32_t ptCodec_[128] = {};
  uint8_t currentPayloadType_ = 0;
  std::atomic<uint32_t> unknownPayloadCount_{0};
  bool keyFrameSeen_ = false;
  uint64_t packetsWithoutKey_ = 0;
  bool streamKeyRequested_ = false;
  int64_t lastStreamKeyRequestMs_ = 0;

  RtpPaddingData padding_;
  std::atomic<uint32_t> abnormalPacketCount_{0};
  bool firstPacket_ = true;
  std::atomic<uint16_t> firstSeq_{0};
  bool idrRequested_ = false;
  int64_t lastIdrRequestMs_ = 0;
  bool frameRateRequested_ = false;
  int64_t lastFrameRateRequestMs_ = 0;
};

}  // namespace Lumora

#endif  // TRANSPORT_LUMORA_LMR_TROX_DOWN_STREAM_IMPL_H
