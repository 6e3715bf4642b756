// The receive jitter buffer of one video transport stream.
//
// The stream hands it every received, header-parsed RTP packet of the
// stream (InputPacket, on the connection's receive path). The buffer keeps
// the packets in sequence order (wrap-aware) and one frame entry per RTP
// timestamp, classifies packets and decides completeness and builds frames
// with its depacketiser (transport/recovery/depacketizer/frame_build.h),
// estimates jitter and build lateness (jitter_estimate.h), and on the
// connection's process thread (Process, at most every 2 ms) builds the next
// complete frame, skips stalled frames when a later key frame or an overdue
// complete frame is waiting, prunes what was consumed, lists losses for
// NACK (GetLostPacketSn) and re-initialises itself when it falls behind.
//
// Packets are never copied: the packet list holds one reference on every
// packet holder of the connection's pool and gives it back when the packet
// leaves. The lists are vectors reserved at construction, so the per-packet
// path allocates nothing after warm-up.
//
// Locks: the frame-list lock is always taken before the packet-list lock.
// InputPacket, Process and the output run on different threads but never
// overlap (the stream serialises them with its stream lock); the progress
// markers rely on that.
//
// Not here yet (transport/transport_pending.cc): the FEC bookkeeping
// (protection groups, decoder runs, RERS judging) and the paced output with
// catch-up. Until they land, RegisterFec refuses a decoder, the FEC step
// restores nothing and OutputBuiltFrames hands out built frames in order.
#ifndef TRANSPORT_RECOVERY_JITTER_BUFFER_JITTER_BUFFER_H
#define TRANSPORT_RECOVERY_JITTER_BUFFER_JITTER_BUFFER_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "transport/recovery/depacketizer/frame_build.h"
#include "transport/recovery/fec/fec_dec_base.h"
#include "transport/recovery/jitter_buffer/jitter_estimate.h"
#include "transport/trox/buffer_pool.h"
#include "transport/trox/critical_section.h"
#include "transport/trox/rtp_header_parser.h"
#include "transport/trox/trox_clock.h"
#include "transport/trox/trox_stream.h"
#include "transport/trox/trox_types.h"

namespace trox {

// One frame entry: one per RTP timestamp.
struct Video_Frame {
  TroxFrameInfo frame;  // data/bufferSize/length filled by the build
  uint16_t firstSeq = 0;
  uint16_t lastSeq = 0;
  uint32_t packetCount = 0;
  bool ok = false;     // built as a complete frame
  bool built = false;  // went through building
  bool onlyParamSet = false;
  bool output = false;
  uint64_t readyTimeMs = 0;
  uint8_t frameMark = 0;
};

// What the buffer reports to its stream's receive statistics: the stream
// copies these into its receive record and its jitter-buffer record.
struct JbStatistics {
  // Receive record.
  uint32_t redRate = 0;      // supplemental packets, % of media packets
  uint32_t recoverRate = 0;  // packets restored by FEC, % of all
  uint32_t JBListpacketNum = 0;
  uint32_t notRecvPktCnt = 0;       // receive gaps over 200 ms
  uint64_t notRecvPktTotalTime = 0;  // ms
  uint32_t jitter = 0;               // ms the pacing works with
  uint32_t okFramesWaiting = 0;
  // Jitter-buffer record.
  uint32_t frameRate = 0;
  uint32_t recvFrames = 0;
  uint32_t recvFramesMark23 = 0;
  uint32_t recvFramesMark1 = 0;
  uint32_t recvFramesMark0 = 0;
  uint32_t outFrames = 0;
  uint32_t outFramesMark23 = 0;
  uint32_t outFramesMark1 = 0;
  uint32_t outFramesMark0 = 0;
  uint32_t framesInList = 0;
  uint32_t failedBuilds = 0;
  uint64_t outputGapTotalMs = 0;
  uint32_t outputGapCount = 0;
  RefAnalysisStatistics ref;
  uint32_t forcedKeyOutputs = 0;
  uint32_t structureForces = 0;
  uint64_t sinceLastOkOutputMs = 0;
  int32_t lastCompleteResult = 1;
  uint64_t averageOutputDelayMs = 0;
  uint32_t tooManyFramesReinits = 0;
  // Beyond the records: what was dropped on arrival.
  uint32_t duplicatePackets = 0;
  uint32_t tooOldPackets = 0;
};

// Re-initialisation reasons.
enum JbReinitReason : int32_t {
  kReinitTooManyFrames = 1,
  kReinitNoOutput = 2,
  kReinitTooOld = 4,
  kReinitSsrcChanged = 5,
};

// Key-frame request reasons of the buffer.
constexpr uint32_t kKeyRequestTooOld = 2;
constexpr uint32_t kKeyRequestReinit = 6;

class JitterBuffer {
 public:
  static constexpr uint32_t kPacketReserve = 4096;
  static constexpr uint32_t kFrameReserve = 128;
  static constexpr uint32_t kTooManyFrames = 100;
  static constexpr uint32_t kTooOldLimit = 512;

  // `clock` is not owned (null: the steady clock).
  explicit JitterBuffer(const TroxPacketId& id, Clock* clock = nullptr);
  // Gives back every packet and releases frame data (unless policy 3).
  ~JitterBuffer();
  JitterBuffer(const JitterBuffer&) = delete;
  JitterBuffer& operator=(const JitterBuffer&) = delete;

  // Registered, not owned; each must outlive the buffer or be replaced.
  // Lost packets cannot be rebuilt yet: RegisterFec answers
  // kTroxNotAvailable for a decoder (and keeps none), 0 for null.
  int32_t RegisterFec(FecDecBase* fec);
  void RegisterRtpReceiver(RtpReceiver* receiver);
  void RegisterDataOutputCallback(StreamOutputCallback* callback);
  void RegisterJbEventCallback(JbEventProcessCallback* callback);

  // Configuration; each answers 0. SetCodecParams makes a new depacketiser
  // when the codec or the E2EE flag changes.
  int32_t SetCodecParams(const TroxCodecParams& params);
  int32_t SetErrorCorrectionParams(const TroxErrorCorrectionParams& params);
  int32_t SetParams(const TroxJitterBufferParams& params);
  void EnableReferenceExt(int32_t enable);
  void LtrEnableRefExt(int32_t enable);
  void SetIsZero(bool isZero);
  void SetLossRate(uint32_t lossRate);
  void SetDataChannel(bool dataChannel);
  // Process-wide: frames without a marker close once the next frame's
  // first packet follows directly.
  static void EnableNoMarkDecode(bool enable);

  // One received packet; the buffer takes its own reference when it keeps
  // it. 0, or the failure of classification (the holder stays with the
  // caller's reference only).
  int32_t InputPacket(RtpBufferWrapper* packet);

  // Periodic work (process thread).
  void Process();

  // Hands out, in timestamp order, the frames at the front that went
  // through building (policy 0: complete ones through the output
  // callback). The paced output will replace this.
  void OutputBuiltFrames();

  // Sequence numbers to request again (NACK). 0, or -1 when so much is
  // missing that a key frame should be requested instead.
  int32_t GetLostPacketSn(std::vector<uint16_t>& lost);

  // Empties both lists and all progress; keeps configuration, depacketiser
  // (reset) and callbacks.
  void ReInitJB(int32_t reason);

  void GetStatistics(JbStatistics& stats);

  // --- Inspection (tests, statistics). Call from the buffer's threads. ---
  uint32_t PacketCount();
  uint32_t FrameCount();
  // Copy of frame entry `index` (oldest first); false when out of range.
  bool PeekFrame(uint32_t index, Video_Frame& out);
  uint32_t DuplicateCount() const { return duplicatePackets_; }
  uint32_t TooOldCount() const { return tooOldPackets_; }
  uint32_t FailedBuildCount() const { return failedBuilds_; }
  uint32_t ForcedKeyCount() const { return forcedKeyOutputs_; }
  uint32_t StructureForceCount() const { return structureForces_; }
  uint32_t ReinitCount() const { return reinitCount_; }
  uint32_t FrameRate() const { return frameRate_; }
  int32_t JitterValue() const { return delay_.MaxValue(); }
  int32_t LastCompleteResult() const { return lastCompleteResult_; }

 private:
  // Packet list (packets_) is guarded by packetLock_, the frame list by
  // frameLock_; every helper below names the lock it expects held.
  int32_t UpdateJBList(RtpBufferWrapper* packet, bool restored);
  int32_t UpdatePacketList(RtpBufferWrapper* packet, bool restored);
  void UpdateFrameList(RtpBufferWrapper* packet);
  void CountNewFrame(uint8_t frameMark, uint64_t now);

  // The FEC step for one received packet; its result is InputPacket's.
  int32_t FecDecProcess(RtpBufferWrapper* packet);

  // Packet-list lock held.
  uint32_t GetBuildFrameStart();
  uint32_t RunEnd(uint32_t start) const;
  uint32_t RunStart(uint32_t index) const;
  bool IsFrameComplete(uint32_t start, uint32_t end, bool checkReference, int32_t& refOutput);
  bool GetBuildFramePackets(bool& force, uint32_t targetTs, int32_t& refOutput);

  bool BuildFrame(bool force, uint32_t targetTs, int32_t& refOutput);
  // Frame-list lock held.
  Video_Frame* FindFrame(uint32_t timestamp);
  void UpdateFrameInfoAfterBuild(bool ok, Video_Frame& entry);

  bool FrameForceOut4KeyOrUseLtrf(int32_t& refOutput);
  bool FrameForceOut4Structure(int32_t& refOutput);
  bool ForceBuildTowards(uint32_t targetTs, int32_t& refOutput, bool countKey);

  bool NeedReInitJB();
  void CleanInvalidPacket();
  void RecordStatistics();
  void ReportFillLevel(uint32_t frameCount);
  void DeleteHistoryFrame();
  void ReleaseFrameData(Video_Frame& entry);

  TroxPacketId id_;
  Clock* clock_;
  RtpReceiver* rtpReceiver_ = nullptr;
  StreamOutputCallback* output_ = nullptr;
  JbEventProcessCallback* events_ = nullptr;
  std::unique_ptr<FrameBuild> frameBuild_;
  JbDelayEstimates delay_;

  CriticalSection frameLock_;
  CriticalSection packetLock_;
  std::vector<RtpBufferWrapper*> packets_;  // sequence order; one reference each
  std::vector<Video_Frame> frames_;         // timestamp order
  std::vector<RtpBufferWrapper*> taken_;    // the frame being built, referenced

  // Configuration.
  int32_t policy_ = 1;
  bool dataChannel_ = false;
  bool enableRefExt_ = false;
  bool enableE2EE_ = false;
  bool enableLtrRefExt_ = false;
  TroxCodecType codec_ = TROX_CODEC_NONE;
  bool haveCodec_ = false;
  uint32_t fecType_ = TROX_FEC_NONE;
  bool noCheck_ = false;

  // Progress markers (cleared by ReInitJB). Sequences are -1 until set.
  int32_t lastBuiltSeq_ = -1;
  uint32_t lastBuiltTs_ = 0;
  int32_t lastOutSeq_ = -1;
  uint32_t lastOutTs_ = 0;
  uint32_t lastOkTs_ = 0;
  bool haveLastOkTs_ = false;
  bool lastBuildOk_ = false;
  uint32_t examinedTs_ = 0;
  int32_t lastCompleteResult_ = kFrameEmpty;
  bool firstPacketSeen_ = false;
  uint32_t rersStartTs_ = 0;
  uint64_t rersStartMs_ = 0;
  uint64_t lastProcessMs_ = 0;
  uint64_t lastRecvMs_ = 0;
  uint64_t firstRecvMs_ = 0;
  uint64_t lastOutputMs_ = 0;
  uint64_t lastOkBuildMs_ = 0;
  uint64_t lastOkOutputMs_ = 0;
  uint64_t lastReinitMs_ = 0;
  uint64_t lastEscalationMs_ = 0;
  bool haveEscalation_ = false;

  // Counters.
  uint32_t framesNotOutput_ = 0;
  uint32_t okWaiting_ = 0;
  uint32_t builtWaiting_ = 0;
  uint32_t buildCount_ = 0;
  uint32_t consecutiveTooOld_ = 0;
  uint32_t tooOldPackets_ = 0;
  uint32_t duplicatePackets_ = 0;
  uint32_t failedBuilds_ = 0;
  uint32_t forcedKeyOutputs_ = 0;
  uint32_t structureForces_ = 0;
  uint32_t reinitCount_ = 0;
  uint32_t reinitTooManyCount_ = 0;
  uint32_t recvFrames_[4] = {};
  uint32_t recvFramesTotal_ = 0;
  uint32_t outFrames_[4] = {};
  uint32_t outFramesTotal_ = 0;
  uint32_t receivedPackets_ = 0;
  uint32_t restoredPackets_ = 0;
  uint32_t mediaPackets_ = 0;
  uint32_t supplementalPackets_ = 0;
  uint32_t usedLevel_ = 1;
  uint64_t lastStatisticsMs_ = 0;
  uint32_t supplementalPercent_ = 0;
  uint32_t restoredPercent_ = 0;
  uint32_t notRecvCount_ = 0;
  uint64_t notRecvTotalMs_ = 0;

  // Frame-rate estimate over a window of up to 10 steps of > 100 ms.
  uint64_t rateWindowStartMs_ = 0;
  uint32_t rateWindowFrames_ = 0;
  uint32_t rateFrames_[10] = {};
  uint32_t rateDurations_[10] = {};
  uint32_t rateEntries_ = 0;
  uint32_t frameRate_ = 0;
  uint64_t rateSum_ = 0;
  uint32_t rateSteps_ = 0;
  uint64_t lastAverageMs_ = 0;
  uint32_t averageFrameRate_ = 0;

  static std::atomic<bool> s_noMark;
};

}  // namespace trox

#endif  // TRANSPORT_RECOVERY_JITTER_BUFFER_JITTER_BUFFER_H
