// The transport stream object behind TroxStream: one media stream of a
// transport connection. A send stream packetises frames (FrameDivide),
// writes their RTP headers (RtpSender), hands media and parity packets to
// the connection's pacer and keeps sent packets for retransmission
// (NackResponse). A receive stream parses RTP (RtpReceiver), keeps receive
// statistics (NetAnalysis) and rebuilds frames in its jitter buffer with
// FEC. Both read and write RTCP (RtcpReceiver, RtcpSender) and run their
// timed work inside the connection's processing turn.
//
// The connection (trox_connection_impl.h) owns every stream, creates it in
// a table slot (m_id) and calls the Input*/Process* operations below; the
// video network layer uses the TroxStream interface. Locks: the stream lock
// is a read-write lock taken after the connection's table lock. It is held
// exclusively around the jitter buffer's packet input, process cycle and
// frame pull, which the buffer relies on never to overlap; what it reports
// for the layer above (key-frame requests, re-initialisations, its fill
// level) is kept while the lock is held and told once it is released, so
// the layer above may call back into the stream from its handlers; so are
// the frames and packets the push output policies let leave (the jitter
// buffer keeps them in order until Process let go of the lock).
#ifndef TRANSPORT_TROX_TROX_STREAM_IMPL_H
#define TRANSPORT_TROX_TROX_STREAM_IMPL_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "transport/recovery/fec/fec_dec_base.h"
#include "transport/recovery/fec/fec_enc_base.h"
#include "transport/recovery/jitter_buffer/jitter_buffer.h"
#include "transport/recovery/packetizer/frame_divide.h"
#include "transport/recovery/stats/net_analysis.h"
#include "transport/trox/critical_section.h"
#include "transport/trox/nack_response.h"
#include "transport/trox/rtcp_receiver.h"
#include "transport/trox/rtcp_sender.h"
#include "transport/trox/rtp_header_parser.h"
#include "transport/trox/rtp_header_writer.h"
#include "platform/os/step_clock.h"
#include "transport/trox/trox_connection.h"
#include "transport/trox/trox_stream.h"
#include "transport/trox/trox_stream_statistics.h"
#include "support/thread/callback_slot.h"
#include "support/thread/notice_hold.h"

namespace trox {

// Payload lengths a stream accepts as its largest.
constexpr uint32_t kMinDivideLength = 255;
constexpr uint32_t kMaxDivideLength = 1350;

// Key-frame request reasons the stream raises itself.
constexpr uint32_t kFirNoPoolBuffer = 7;
constexpr uint32_t kFirNackCannotRepair = 8;

// Notices one locked call keeps for the layer above; more are dropped (and
// logged). One received packet raises a handful at most.
constexpr uint32_t kHeldStreamNoticesMax = 16;

class TroxStreamImpl : public TroxStream,
                       public PacketDeliverCallback,
                       public JbEventProcessCallback {
 public:
  // A send (1) or receive (2) stream. `clock` (not owned; null: steady).
  TroxStreamImpl(uint32_t index, const TroxPacketId& id, TroxConnectionDirection direction,
                 RtpBufferPool* pool, platform::os::Clock* clock = nullptr);
  // A stream with the parts `enabled` names.
  TroxStreamImpl(uint32_t index, const TroxPacketId& id, const TroxStreamEnabled& enabled,
                 RtpBufferPool* pool, platform::os::Clock* clock = nullptr);
  ~TroxStreamImpl() override;
  TroxStreamImpl(const TroxStreamImpl&) = delete;
  TroxStreamImpl& operator=(const TroxStreamImpl&) = delete;

  void RegisterConnectionProcessCallback(ConnectionProcessCallback* callback) {
    connection_ = callback;
  }

  // --- TroxStream ---
  int32_t SetAttr(const TroxStreamAttr& attr) override;
  int32_t SetRtpParams(const TroxRtpParams& params) override;
  int32_t SetSendSsrc(const TroxSsrc& ssrc) override;
  int32_t SetReceiveSsrc(const TroxSsrc& ssrc) override;
  int32_t SetCodecParams(const TroxCodecParams& params) override;
  int32_t SetJitterBufferParams(const TroxJitterBufferParams& params) override;
  int32_t UpdateFecEncParams(const TroxErrorCorrectionParams& params) override;
  int32_t SetErrorCorrectionParams(const TroxErrorCorrectionParams& params) override;
  void SetSendBandwidth(uint32_t encodeBitrate, uint32_t streamBitrate) override;
  int32_t SetPacingClear(uint32_t clearCache, uint32_t clearStream) override;
  void SetRemoteRecvInfo(const TroxRemoteReceiveInfo& info) override;
  int32_t InputFrame(TroxFrameInfo& frame) override;
  void SendFir(uint32_t reason) override;
  void SendExpectFrameRate(uint32_t frameRate) override;
  int32_t RegisterDataOutputCallback(StreamOutputCallback* callback) override;
  int32_t RegisterEventCallback(const StreamEventEnabled& enabled,
                                StreamNotifyCallback* callback) override;
  int32_t GetSendStatistics(TroxSendStatistic& statistics) override;
  int32_t GetReceiveStatistics(TroxReceiveStatistic& statistics) override;
  int32_t GetFrame(TroxFrameInfo& frame) override;
  void GetRtpPacketHeader(const uint8_t* data, uint32_t length,
                          TroxRTPHeaderInfo& header) override;
  int32_t SetIsZero(uint32_t isZero) override;
  int32_t SetBweBandwidthParams(uint32_t minBw, uint32_t maxBw) override;
  void SetTotalTmmbr(uint32_t tmmbr) override;

  // --- PacketDeliverCallback ---
  int32_t DeliverRawPacket(VideoRawPacket& packet) override;
  int32_t DeliverFecPacket(RtpBufferWrapper* wrapper) override;
  int32_t DeliverArqPacket(RtpBufferWrapper* wrapper) override;

  // --- JbEventProcessCallback ---
  void RequestKeyFrame(uint32_t reason) override;
  void NotifyJbReinitCount(uint32_t count) override;
  void NotifyJbUsedLevel(uint32_t level) override;
  void JbReinitDotdata(int32_t reason) override;

  // --- The connection's side ---
  // One received RTP packet (`data` may be rewritten in place: padding bit,
  // service-stream-id element). 0 when the jitter buffer took it, else -1.
  int32_t InputRtpPacket(uint8_t* data, uint32_t length, uint64_t arrivalMs);
  // One received compound RTCP packet. 0.
  int32_t InputRtcpPacket(const uint8_t* data, uint32_t length);
  // The periodic steps of the processing turn, in this order.
  void Process();
  void ProcessReports();
  void TrySendRtcpPacket(uint32_t multiStreamType);
  // A packet the pacer sent for the first time.
  void InputNackPacket(RtpBufferWrapper* wrapper);
  // Appends this stream's pending NACK record, if any.
  void GetMultiStreamNack(std::vector<StreamNackRecord>& records);
  TroxSsrc GetReceiveSsrc() const;
  bool IsSubStream() const { return isMain_ == 0; }
  uint8_t GetBweExtId() const;
  uint32_t index() const { return m_id; }
  // The connection's calls into the stream made without its table lock
  // (they may reach the layer above); the stream is destroyed only once
  // none runs on another thread.
  rtc_thread::CallbackGate& CallGate() { return callGate_; }

  // Inspection (tests).
  uint32_t SsrcChangeCount() const { return ssrcCnt_.load(); }
  uint32_t MaxDivideLength() const { return maxDivideLength_; }
  uint32_t EncoderBitrate() const { return encodeBitrate_; }
  JitterBuffer* jitterBuffer() { return jitterBuffer_.get(); }
  FecEncBase* fecEncoder() { return fecEnc_.get(); }
  FecDecBase* fecDecoder() { return fecDec_.get(); }
  FrameDivide* frameDivide() { return frameDivide_.get(); }
  NackResponse* nackResponse() { return nackResponse_.get(); }

  // The bandwidth split: the encoder's share E of total T, with the shares
  // for retransmission (A) and parity (F). Exposed for tests.
  struct Split {
    uint32_t encoder = 0;
    uint32_t arq = 0;
    uint32_t fec = 0;
  };
  Split EncBitRateRemoveOvershootForDataConf(uint32_t total, uint32_t other);

 private:
  void CommonInit();
  bool WantsDivide() const;
  bool WantsFecEnc() const;
  bool WantsFecDec() const;
  bool WantsNackResponse(uint32_t enableArq) const;
  void UpdateFecEnc(const TroxErrorCorrectionParams& params);
  void UpdateFecDec(uint32_t fecType);
  NetworkStatus MakeNetworkStatus(uint32_t& cappedBitrate);
  // The path figures under pathLock_: the smoothed RTT with the lost rate
  // it came with; the split's own RTT moved one step towards the smoothed
  // one, with the same lost rate; the split's RTT as it stands.
  struct PathFigures {
    uint32_t rtt = 0;
    uint32_t lostRate = 0;
  };
  PathFigures ReadPathFigures();
  PathFigures StepSplitRtt();
  uint32_t SplitRtt();
  void ApplyNetworkStatus();
  bool NeedUpdateRedRate(uint32_t& rate, uint32_t total);
  void CountSentPacket(const RtpPacket& packet);
  void StampStream(RtpPacket& packet) const;
  void NotifyIdrRequest(uint32_t reason);
  void NotifySendIdrRequest(uint32_t reason);
  // The service-stream-id step of the receive path; may shorten *length.
  void FindAndDealStreamIdExtHeader(uint8_t* data, uint32_t* length);
  void ProcessRtcpReportBlock(const RtcpPacketInfo& info, uint64_t now);

  // Notices for the layer above that the receive path, the process cycle
  // and the frame pull raise under the stream lock.
  enum NoticeKind : uint8_t {
    kNoticeSendIdrRequest,
    kNoticeJbReinitCount,
    kNoticeJbUsedLevel,
    kNoticeJbReinitDotdata,
  };
  struct Notice {
    NoticeKind kind;
    uint32_t value;
  };
  // Opened before the stream lock is taken and begun once it is held: its
  // notices go out when it ends, after the guard released the lock.
  using NoticeHold = rtc_thread::NoticeHold<TroxStreamImpl, Notice, kHeldStreamNoticesMax>;
  friend NoticeHold;
  // Keeps a notice in this thread's hold for this stream, or tells it now.
  void Raise(NoticeKind kind, uint32_t value);
  void Tell(const Notice& notice);

  uint32_t m_id;
  TroxPacketId id_;
  TroxConnectionDirection direction_;
  TroxStreamEnabled enabled_;
  RtpBufferPool* pool_;
  platform::os::Clock* clock_;
  // SetAttr writes these under the media layer's locks while the send path
  // stamps packets under the connection's: neither lock covers both sides.
  std::atomic<uint32_t> priority_{2};
  std::atomic<uint32_t> isMain_{1};

  std::unique_ptr<FrameDivide> frameDivide_;
  std::unique_ptr<RtpSender> rtpSender_;
  std::unique_ptr<RtcpSender> rtcpSender_;
  std::unique_ptr<RtpReceiver> rtpReceiver_;
  std::unique_ptr<RtcpReceiver> rtcpReceiver_;
  std::unique_ptr<JitterBuffer> jitterBuffer_;
  std::unique_ptr<NackResponse> nackResponse_;
  std::unique_ptr<FecEncBase> fecEnc_;
  std::unique_ptr<FecDecBase> fecDec_;
  std::unique_ptr<NetAnalysis> netAnalysis_;
  std::unique_ptr<FrameBuild> frameBuild_;
  mutable RwLock lock_;
  rtc_thread::CallbackGate callGate_;

  ConnectionProcessCallback* connection_ = nullptr;
  StreamNotifyCallback* notify_ = nullptr;
  StreamOutputCallback* output_ = nullptr;
  StreamEventEnabled events_;

  // Configuration.
  uint32_t codecType_ = TROX_CODEC_H264;
  bool enableE2EE_ = false;
  bool enableLtrf_ = false;
  // Written under the stream lock; the process cycle and the RTCP path read
  // it without the lock to decide whether NACK is in use.
  std::atomic<uint32_t> fecType_{TROX_FEC_NONE};
  std::atomic<uint32_t> configuredRedRate_{0};
  TroxSsrc receiveSsrc_;
  uint32_t maxDivideLength_ = kMaxDivideLength;
  std::atomic<uint32_t> streamBitrate_{0};
  // Set from the media layer's message thread and its receive path, read
  // by the bit-rate split on either: no lock in common.
  std::atomic<uint32_t> maxBandWidth_{0};
  std::atomic<uint32_t> minBandWidth_{0};
  std::atomic<uint32_t> totalTmmbr_{0};
  int32_t config136_ = 0;
  bool useLtrf_ = false;
  uint64_t ltrfStartMs_ = 0;

  // Send counters. GetSendStatistics reads them, and the configuration and
  // remote figures marked atomic here, from any thread while the frame
  // thread, received reports and settings write them without a common lock.
  std::atomic<uint64_t> sentPackets_{0};
  std::atomic<uint64_t> sentBits_{0};
  std::atomic<uint64_t> sentPayloadOctets_{0};
  // The send-rate window: media and parity packets count on the frame's
  // thread, retransmissions on the thread that handles received RTCP.
  CriticalSection rateLock_;
  uint64_t windowStartMs_ = 0;
  uint32_t windowPackets_ = 0;
  uint64_t windowBits_ = 0;
  std::atomic<uint32_t> sendBitrate_{0};
  std::atomic<uint32_t> packetRate_{0};
  std::atomic<uint32_t> redRate_{0};
  std::atomic<uint32_t> encodeBitrate_{0};
  std::atomic<uint32_t> framesInput_{0};  // read by GetSendStatistics on any thread
  std::atomic<uint32_t> firCount_{0};
  std::atomic<uint32_t> pacerFrameRate_{0};

  // Receive side.
  uint64_t lastRecvMs_ = 0;
  bool firstPacket_ = true;
  // Whether the last packet carried the reference extension: set by the
  // input thread, read by the connection's process thread for the reports.
  std::atomic<uint32_t> lastRefExtFlag_{0};
  uint32_t lastRpsi_ = 0;
  uint32_t lastLtrfIdReported_ = 0;
  // The path's round-trip figures and lost rate, as the network status and
  // the bandwidth split read them. Received report blocks move them on the
  // thread that handles RTCP, the media layer's remote-receive record sets
  // them on its message thread, and the split (run from both) smooths its
  // own RTT from them; neither side's other locks cover the other. The
  // lock keeps each update and each read whole. It is taken with any other
  // lock held or none, and held only to copy words: nothing is called or
  // logged under it.
  CriticalSection pathLock_;
  uint32_t maxRtt_ = 0;             // under pathLock_
  uint32_t minRtt_ = 0;             // under pathLock_
  uint32_t smoothedRtt_ = 0;        // under pathLock_
  uint32_t splitRtt_ = 0;           // under pathLock_
  uint64_t lastReportBlockMs_ = 0;  // under pathLock_
  // Stored under pathLock_ with the figures they came with; the statistics
  // read each alone.
  std::atomic<uint32_t> lastRtt_{0};
  std::atomic<uint8_t> remoteLostRate_{0};
  std::atomic<uint32_t> recvRtt_{0};  // from received RTCP, read by the statistics
  std::atomic<uint32_t> remoteJitterMs_{0};
  std::atomic<uint32_t> remoteCumulativeLost_{0};
  std::atomic<uint32_t> remoteHighestSeq_{0};
  std::atomic<uint16_t> remoteExtValue_{0};
  // Counted on the process cycle, the RTCP path and the caller's requests,
  // read by the statistics on the caller's thread with no lock in common.
  std::atomic<uint32_t> nackRequestCnt_{0};
  std::atomic<uint32_t> nackRecvCnt_{0};
  std::atomic<uint32_t> sendKeyRequestCnt_{0};
  std::atomic<uint32_t> recvKeyRequestCnt_{0};
  std::atomic<uint32_t> firRecvCnt_{0};
  uint32_t keyFrameCount_ = 0;
  std::atomic<uint32_t> ssrcCnt_{0};
  uint32_t jbReinitCount_ = 0;
  uint64_t lastNackMs_ = 0;
  uint64_t lastReportMs_ = 0;
  bool reportsStarted_ = false;
  bool nackStarted_ = false;
  uint32_t processCalls_ = 0;
  uint32_t lastNotifiedServiceTs_ = 0;
  bool haveNotifiedServiceTs_ = false;
  bool firstGetFrame_ = true;
  std::vector<NalInfo> nals_;
  RtcpPacketInfo rtcpInfo_;
  std::vector<uint16_t> lostList_;
  std::vector<uint16_t> nackList_;
  uint8_t scratch_[kRtpPacketCapacity] = {};
};

}  // namespace trox

#endif  // TRANSPORT_TROX_TROX_STREAM_IMPL_H
