// One sending video stream of a send connection.
//
// The media layer configures it (SetRtpParam), starts it and hands it
// encoded frames (InputFrame); the up stream encrypts a frame through the
// media layer's hook when end-to-end encryption is on, runs the sender-side
// frame analysis when the receiver needs reference information, and passes
// the frame to its transport stream, which packetises, protects and queues
// it. On the way out the send connection lets the up stream rewrite each of
// its RTP packets (service-stream-id extension, padding block) and watch
// the sending rhythm. The transport stream's notifications reach the media
// layer's LmrUpStreamEventCallback through this object, filtered by the
// switches the media layer registered.
//
// Threads: configuration from the media layer's threads under the stream
// lock; InputFrame on the encoder's thread; the packet rewrites and
// NotifyDropFrame on the connection's process thread. Calls out (the event
// callback, the encrypt hook) run with no lock of this layer held, so the
// media layer may take its own locks or call back into this stream from
// them; notices the transport raises on a thread that holds this stream's
// lock (SetBandwidth) or its connection's table lock (received RTCP) are
// held in a NoticeHold and delivered once the lock is released.
#ifndef TRANSPORT_LUMORA_LMR_TROX_UP_STREAM_IMPL_H
#define TRANSPORT_LUMORA_LMR_TROX_UP_STREAM_IMPL_H

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/os/step_clock.h"
#include "support/thread/callback_slot.h"
#include "transport/lumora/lmr_interfaces.h"
#include "transport/lumora/lmr_notice_hold.h"
#include "transport/lumora/lmr_trox_common.h"
#include "transport/lumora/lmr_video_frame_rate.h"
#include "transport/lumora/rtp_padding_data.h"
#include "transport/trox/trox_frame_analysis.h"
#include "transport/trox/trox_stream.h"

namespace Lumora {

// Bytes of the packet rebuilt with the service-stream-id element.
constexpr uint32_t kUpRewriteBufferSize = 1500;
// A packet sent this long or longer after the previous one counts as slow.
constexpr int64_t kSlowSendGapUs = 101000;

class LmrTroxUpStreamImpl : public LmrTroxUpStream,
                            public StreamNotifyCallback,
                            public LmrTroxCommonStream {
 public:
  // `troxStream` is owned by the transport connection. `clock` (null: the
  // system clock) times the sending rhythm and the frame rate.
  LmrTroxUpStreamImpl(uint32_t connectionId, uint32_t streamId, TroxStream* troxStream,
                      platform::os::Clock* clock = nullptr);
  ~LmrTroxUpStreamImpl() override;

  // LmrUpStream / LmrTroxUpStream.
  int32_t SetBandwidth(uint32_t encodeBitrate, uint32_t streamBitrate) override;
  int32_t Start() override;
  int32_t Stop() override;
  void RegisterEventCallback(const LmrUpStreamEventEnabled& enabled,
                             LmrUpStreamEventCallback* callback) override;
  void RegisterPayloadEncrypt(LmrPayloadEncrypt* encrypt) override;
  int32_t CarryInfoInSendingPackets(uint32_t carry, uint32_t packetCarryInfoType,
                                    uint64_t value) override;
  int32_t SetBweBandwidthParams(uint32_t maxBandwidth, uint32_t minBandwidth) override;
  void SetTotalTmmbr(uint32_t totalTmmbr) override;
  int32_t InputFrame(const LmrFrameInfo& frame) override;
  int32_t UpdateFecEncParams(const LmrUpRtpParam& param) override;
  int32_t SetRtpParam(LmrUpRtpParam& param) override;
  LmrUpStreamStatistics GetStatistics() override;

  // StreamNotifyCallback.
  void NotifyIdrRequest(const TroxPacketId& id, uint32_t reason) override;
  void NotifyLtrEvent(const TroxPacketId& id, const LtrEvent* event) override;
  void NotifyBitrate(const TroxPacketId& id, uint32_t streamBitrate, uint32_t fecBitrate,
                     uint32_t arqBitrate, uint32_t mediaBitrate, uint32_t isSubStream) override;
  void NotifySrRrStatistics(uint32_t lostRate, uint32_t rttMs, uint32_t redRate) override;

  // For the send connection, on its process thread. Each rewrite may point
  // packet.data into a buffer of this stream (valid until the next packet)
  // and change its length; on failure the packet is left as it was.
  int32_t AddStreamIdToExtHead(LmrPacket& packet);
  int32_t AddPaddingData(LmrPacket& packet, bool isKeyFrame);
  void RecodePreSendRtpPacket(const LmrPacket& packet);
  void NotifyDropFrame();
  uint32_t GetFrameRate();
  uint32_t RtpSsrc();
  enum NoticeKind : uint32_t {
    kNoticeIdrRequest,
    kNoticeLtr,
    kNoticeBitrate,
    kNoticeSrRr,
    kNoticeDropFrame,
  };
  struct Notice {
    NoticeKind kind;
    uint32_t a, b, c, d;
  };
  // Opened around a call that holds this stream's lock or its
  // connection's table lock (lmr_notice_hold.h).
  using NoticeHold = LmrNoticeHold<LmrTroxUpStreamImpl, Notice>;

  // The transport stream, which the connection deletes with this stream.
  TroxStream* GetTroxStream() const { return m_troxStream; }
  // Run by DeleteStream before the transport stream is deleted: stops the
  // stream and lets go of its transport stream, so the media layer may
  // drop its reference afterwards without this object touching it.
  void DetachTroxStream();

 private:
  // Header bytes per packet times the stream's packet rate, in kbit/s.
  uint32_t PacketHeaderRate();
  int32_t CheckRtpParam(const LmrUpRtpParam& param);
  static uint32_t NormaliseFecType(uint32_t fecType);
  // 0, or 8 / 4 with the result to return.
  int32_t PreProcessTroxFrame(TroxFrameInfo& frame);
  void GetLmrPayloadData(const LmrFrameInfo& frame, LmrPayloadData& payload);
  friend NoticeHold;
  // Hands a notice to the event callback, or keeps it in this thread's
  // hold for this stream.
  void Raise(const Notice& notice);
  void Tell(const Notice& notice);

  platform::os::Clock* clock_;
  LmrUpRtpParam rtpParam_{};
  std::atomic<uint32_t> bandwidth_{0};
  uint8_t lastIsLtrf_ = 0;

  rtc_thread::CallbackSlot<LmrUpStreamEventCallback, LmrUpStreamEventEnabled> events_;

  VideoFrameRate frameRate_;
  RtpPaddingData padding_;
  TroxFrameAnalysis* frameAnalysis_ = nullptr;

  int64_t lastSendUs_ = 0;
  std::atomic<uint64_t> slowSendCount_{0};
  bool firstPacket_ = true;
  std::atomic<uint16_t> firstSeq_{0};

  rtc_thread::CallbackSlot<LmrPayloadEncrypt> encrypt_;
  uint8_t* encryptData_ = nullptr;
  uint32_t encryptSize_ = 0;

  int32_t headerRateSwitch_ = 0;
  uint8_t rewrite_[kUpRewriteBufferSize];
};

}  // namespace Lumora

#endif  // TRANSPORT_LUMORA_LMR_TROX_UP_STREAM_IMPL_H
