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
// InputPacket, Process and the output (GetFrame for the pull policy) run on
// different threads but never overlap: the stream holds its stream lock
// exclusively around each, and the progress markers rely on that. The
// event callback is therefore called under the stream's lock; the stream
// keeps those events and passes them up once it released the lock.
//
// With an FEC decoder registered (jitter_buffer_fec.cc) every packet is
// classified; parity packets enter their protection group into the tables
// of the frames the group touches, and once a group holds enough packets
// the decoder rebuilds what is missing and the rebuilt packets come back in
// as restored ones. RERS decodes groups strictly in group-number order, so
// a separate judgement picks the next group and waits for a complete key
// frame after a start or re-initialisation.
//
// Output (jitter_buffer_output.cc) is paced: the next frame leaves after an
// interval that follows the estimated jitter, the frame rate and the
// backlog (jitter_pacing.h), faster while complete frames pile up. Policy 0
// pushes built frames to the output callback, 1 pushes the packets of
// complete frames, 2 pushes packets in sequence and 3 lets the down stream
// pull frames with GetFrame. What the push policies let leave is kept, in
// order, and handed to the callback by DeliverOutput with no lock held:
// the callee (the layer above) may call back into the stream, whose lock is
// held around the process cycle that decided it.
#ifndef TRANSPORT_RECOVERY_JITTER_BUFFER_JITTER_BUFFER_H
#define TRANSPORT_RECOVERY_JITTER_BUFFER_JITTER_BUFFER_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "support/thread/callback_slot.h"
#include "transport/recovery/depacketizer/frame_build.h"
#include "transport/recovery/fec/fec_dec_base.h"
#include "transport/recovery/jitter_buffer/jitter_estimate.h"
#include "transport/trox/buffer_pool.h"
#include "transport/trox/critical_section.h"
#include "transport/trox/rtp_header_parser.h"
#include "platform/os/step_clock.h"
#include "transport/trox/trox_stream.h"
#include "transport/trox/trox_types.h"

namespace trox {

// Room for protection groups in one frame entry; a frame accepts at most
// kMaxFrameFecGroups of them.
constexpr uint32_t kFrameFecGroupRoom = 50;
constexpr uint32_t kMaxFrameFecGroups = 49;

// One protection group as a frame entry records it: the group fields of the
// parity packet that named it, and how many of its packets (source and
// parity) the packet list holds.
struct FrameFecGroup {
  uint16_t firstSeq = 0;
  uint16_t lastSeq = 0;
  uint16_t dataNum = 0;
  uint16_t fecNum = 0;
  uint16_t groupTag = 0;  // SEC3 group counter; RERS group number
  uint16_t received = 0;
  uint8_t valid = 0;
  uint8_t symbolNum = 0;  // SEC3 parity symbols of the code
  uint8_t reinit = 0;
  uint8_t prevFecNum = 0;
  uint8_t prevDataNum = 0;
  uint8_t groupIndex = 0;
  // The group starts at or before the frame's first packet.
  bool earlyStart = false;
  // Already handed to the decoder (SEC3): later packets of the group do not
  // hand it again.
  bool handed = false;
};

// A group's packets in the packet list.
struct RERS_INNERINFO {
  uint16_t mediaNum = 0;
  uint16_t fecNum = 0;
  uint8_t lastMark = 0;  // marker bit of the packet at the group's last sequence
};

// What the RERS judgement decided: the group to decode, or wait.
struct RERS_GROUPINFO {
  uint16_t firstSeq = 0;
  uint16_t lastSeq = 0;
  uint16_t dataNum = 0;
  uint16_t fecNum = 0;
  uint16_t frameNum = 0;
  uint8_t reinit = 0;
  uint32_t wait = 0;
  uint8_t groupIndex = 0;
};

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
  // Protection groups whose range touches the frame, by first sequence.
  uint16_t fecGroupNum = 0;
  FrameFecGroup fecGroups[kFrameFecGroupRoom];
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
constexpr uint32_t kKeyRequestRersStart = 3;
constexpr uint32_t kKeyRequestFecError = 5;
constexpr uint32_t kKeyRequestReinit = 6;

// The last built frame: its timestamp and its last sequence number (-1
// before any build), published as one atomic word. Builds move it on the
// thread that builds (the process thread, or the down stream's frame thread
// when frames are pulled) while the retransmission scan reads it on the
// process thread: two words written one after the other could be read as
// one frame's number with another's timestamp. Writers never overlap (the
// stream's lock is held exclusively around each).
class LastBuiltFrame {
 public:
  struct Mark {
    int32_t seq;
    uint32_t ts;
  };
  Mark Load() const { return Unpack(word_.load(std::memory_order_acquire)); }
  void Store(int32_t seq, uint32_t ts) { word_.store(Pack(seq, ts), std::memory_order_release); }
  void Clear() { Store(-1, 0); }

 private:
  static constexpr uint64_t Pack(int32_t seq, uint32_t ts) {
    return uint64_t{ts} << 32 | static_cast<uint32_t>(seq);
  }
  static constexpr Mark Unpack(uint64_t word) {
    return Mark{static_cast<int32_t>(static_cast<uint32_t>(word)), static_cast<uint32_t>(word >> 32)};
  }
  std::atomic<uint64_t> word_{Pack(-1, 0)};
};

class JitterBuffer {
 public:
  static constexpr uint32_t kPacketReserve = 4096;
  static constexpr uint32_t kFrameReserve = 128;
  static constexpr uint32_t kTooManyFrames = 100;
  static constexpr uint32_t kTooOldLimit = 512;

  // `clock` is not owned (null: the steady clock).
  explicit JitterBuffer(const TroxPacketId& id, platform::os::Clock* clock = nullptr);
  // Gives back every packet and releases frame data (unless policy 3).
  ~JitterBuffer();
  JitterBuffer(const JitterBuffer&) = delete;
  JitterBuffer& operator=(const JitterBuffer&) = delete;

  // Registered, not owned; each must outlive the buffer or be replaced.
  // With a decoder every received packet is classified by it and lost
  // packets of a protection group are rebuilt once enough of the group is
  // in; null switches recovery off. Answers 0.
  int32_t RegisterFec(FecDecBase* fec);
  void RegisterRtpReceiver(RtpReceiver* receiver);
  // Replacing or clearing the output callback waits for a delivery of it
  // in flight on another thread (call it with no lock a callee may wait
  // for).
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

  // Periodic work (process thread), then DeliverOutput: for an owner that
  // holds no lock of its own around the buffer.
  void Process();
  // The periodic work alone: what the push policies let leave is kept for
  // DeliverOutput. For an owner that holds its lock around the cycle.
  void ProcessKeepingOutput();
  // Hands what the push policies let leave to the output callback, frames
  // (and packets) in the order they left; frame data is freed once the
  // callback returned, packet copies belong to the callback (or are freed
  // when none is registered). Call with no lock held that the callee may
  // take. Any thread; a delivery running on another thread takes over what
  // this call would have handed, so order holds.
  void DeliverOutput();

  // Pull output (policy 3; the down stream's frame thread): builds as
  // Process does for policies 0 and 1, then hands out the next frame that
  // the pacing lets leave. `frame` brings the caller's buffer (data and
  // bufferSize; with none, a buffer is allocated for the caller). 1 a
  // frame was delivered, 0 none is ready, -1 another policy, -2 the build
  // failed.
  int32_t GetFrame(TroxFrameInfo& frame);

  // The LTR id of the last output frame that marked one.
  uint32_t GetLastLtrfId() const { return lastLtrId_; }
  // Carried in every packet handed to the packet output.
  void SetMainStream(bool isMain) { mainStream_ = isMain; }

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
  // Test hook: the reason of the latest re-initialisation (0 before any).
  int32_t LastReinitReason() const { return lastReinitReason_; }
  int32_t FecGroupSpan() const { return fecGroupSpan_; }
  uint32_t DecoderRuns() const { return decoderRuns_; }
  uint32_t RestoredTotal() const { return restoredTotal_; }
  uint16_t RersExpectedFrameNum() const { return rersExpected_; }
  uint32_t FrameRate() const { return frameRate_; }
  int32_t JitterValue() const { return delay_.MaxValue(); }
  int32_t JitterUsed() const { return jitterUsed_; }
  bool QuickOutput() const { return quickOutput_; }
  uint32_t PulledFrames() const { return pulledFrames_; }
  // Test hook: the estimates the pacing reads.
  JbDelayEstimates& DelayEstimates() { return delay_; }
  // Test hook: the depacketiser (made by SetCodecParams), e.g. to give it a
  // reference check that finds every reference present when the test's
  // payloads are not real slices.
  FrameBuild* frameBuild() { return frameBuild_.get(); }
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
  // Hands the group `info` names to the decoder and feeds back what it
  // rebuilt.
  int32_t RunFecDecoder(FecInfo& info);
  // Re-parses a rebuilt packet's header in place; false when it is not RTP.
  bool ParseRebuiltHeader(RtpPacket& packet);

  // Frame-list lock held (the packet-list lock is taken inside).
  void UpdateFrameFecInfo(FecInfo& info, uint16_t seq, uint32_t timestamp);
  int32_t AddNewFrameFecInfo(const FecInfo& info, Video_Frame& frame, int32_t& spanCount,
                             uint32_t& index);
  void RefreshGroup(const FrameFecGroup& group, FecInfo& info);
  RERS_INNERINFO CountGroupPackets(uint16_t first, uint16_t last);

  // RERS judgement; frame-list lock held except RersCheckRecover.
  void RersCheckRecover(FecInfo& info);
  bool RersFindStartKeyFrame();
  void RersQueryCompleteFrame(RERS_GROUPINFO& g, bool fromKey);
  uint32_t RersFindStartFrame(bool fromKey);
  int32_t RersJudgeGroup(uint32_t frameIndex, RERS_GROUPINFO& g);
  void RersJudgeKeyFrame(const Video_Frame& frame);
  bool RersCurrentFrame(const Video_Frame& frame, RERS_GROUPINFO& g);
  int32_t RersJudgeFrame(uint32_t frameIndex, uint32_t j, RERS_GROUPINFO& g, uint16_t frameNum);
  void RersQueryNextCompleteFrame(uint32_t frameIndex, uint32_t j, int32_t& result,
                                  const RERS_INNERINFO& counted);
  bool FirstGroupComplete(const Video_Frame& frame) const;
  bool GroupClosed(uint16_t last);
  void ResetRersState();
  // Frames and packets of consumed frames that stay for FEC.
  uint32_t HistoryKeep() const;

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

  // Output kept for DeliverOutput: a frame of policy 0 (its data now owned
  // here) or a packet copy of policies 1 and 2.
  struct PendingOutput {
    bool isFrame = false;
    TroxFrameInfo frame;
    TroxOutputPacket packet;
  };
  static constexpr uint32_t kOutputReserve = 512;
  void KeepOutput(const PendingOutput& output);
  void HandOutput(PendingOutput& output);
  static void FreeOutput(PendingOutput& output);

  // Output. What left: the copy of its entry (frame record, flags).
  struct OutputFrameRecord {
    TroxFrameInfo frame;
    uint16_t lastSeq = 0;
    bool ok = false;
  };
  uint32_t GetOutputFrame();
  bool FrameContinuousOutput(OutputFrameRecord* out);
  bool CanFrameOut(uint32_t& candidate);
  int32_t PacingInterval(uint32_t protect, const Video_Frame& candidate, bool& quick);
  int32_t AverageInterval(uint64_t now, int32_t interval);
  void CountOutputGap(uint64_t now);
  // Packet-list lock held.
  void OutputPackets(uint32_t start, uint32_t end);
  void CheckCompleteKeyFrame();
  void PacketContinuousOutput();
  void BuildStep();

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
  platform::os::Clock* clock_;
  FecDecBase* fec_ = nullptr;
  RtpReceiver* rtpReceiver_ = nullptr;
  rtc_thread::CallbackSlot<StreamOutputCallback> output_;
  // Output waiting for DeliverOutput (under outputLock_, a leaf lock), and
  // the batch being handed over by the one delivering thread.
  CriticalSection outputLock_;
  std::vector<PendingOutput> pendingOutput_;
  std::vector<PendingOutput> handing_;
  std::atomic<bool> delivering_{false};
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
  // The last built frame's are also read by the retransmission scan, which
  // holds only the packet lock while a build moves them.
  LastBuiltFrame lastBuilt_;
  int32_t lastOutSeq_ = -1;
  uint32_t lastOutTs_ = 0;
  uint32_t lastOkTs_ = 0;
  bool haveLastOkTs_ = false;
  bool lastBuildOk_ = false;
  uint32_t examinedTs_ = 0;
  std::atomic<int32_t> lastCompleteResult_{kFrameEmpty};
  bool firstPacketSeen_ = false;
  uint32_t rersStartTs_ = 0;
  uint64_t rersStartMs_ = 0;
  // RERS judgement (reset by ReInitJB); frame numbers run modulo 4095.
  uint32_t rersTs_ = 0;
  uint16_t rersExpected_ = 1;
  uint16_t rersLastJudged_ = 0xFFFF;
  bool rersWaitKey_ = true;
  bool rersKeyFound_ = false;
  // Most frames one parity packet's group was entered into; only grows.
  int32_t fecGroupSpan_ = 0;
  uint32_t fecGroupOverflows_ = 0;
  uint32_t decoderRuns_ = 0;
  uint32_t restoredTotal_ = 0;  // packets rebuilt by FEC since construction
  uint64_t lastProcessMs_ = 0;
  uint64_t lastRecvMs_ = 0;
  uint64_t firstRecvMs_ = 0;
  uint64_t lastOutputMs_ = 0;
  uint64_t lastOkBuildMs_ = 0;
  std::atomic<uint64_t> lastOkOutputMs_{0};
  uint64_t lastReinitMs_ = 0;
  int32_t lastReinitReason_ = 0;
  uint64_t lastEscalationMs_ = 0;
  bool haveEscalation_ = false;

  // Counters. The ones GetStatistics reports are atomic: the statistics
  // are read on any thread while the receive, process and output threads
  // count, each under its own lock or none.
  uint32_t framesNotOutput_ = 0;
  std::atomic<uint32_t> okWaiting_{0};
  uint32_t builtWaiting_ = 0;
  uint32_t buildCount_ = 0;
  uint32_t consecutiveTooOld_ = 0;
  std::atomic<uint32_t> tooOldPackets_{0};
  std::atomic<uint32_t> duplicatePackets_{0};
  std::atomic<uint32_t> failedBuilds_{0};
  std::atomic<uint32_t> forcedKeyOutputs_{0};
  std::atomic<uint32_t> structureForces_{0};
  uint32_t reinitCount_ = 0;
  std::atomic<uint32_t> reinitTooManyCount_{0};
  std::atomic<uint32_t> recvFrames_[4] = {};
  std::atomic<uint32_t> recvFramesTotal_{0};
  std::atomic<uint32_t> outFrames_[4] = {};
  std::atomic<uint32_t> outFramesTotal_{0};
  uint32_t receivedPackets_ = 0;
  uint32_t restoredPackets_ = 0;
  uint32_t mediaPackets_ = 0;
  uint32_t supplementalPackets_ = 0;
  uint32_t usedLevel_ = 1;
  uint64_t lastStatisticsMs_ = 0;
  std::atomic<uint32_t> supplementalPercent_{0};
  std::atomic<uint32_t> restoredPercent_{0};
  std::atomic<uint32_t> notRecvCount_{0};
  std::atomic<uint64_t> notRecvTotalMs_{0};

  // Paced output (reset by ReInitJB).
  struct IntervalEntry {
    uint64_t timeMs = 0;
    int32_t interval = 0;
  };
  static constexpr uint32_t kIntervalHistory = 512;
  uint64_t pacingOutMs_ = 0;
  int32_t jitterUsed_ = 0;
  IntervalEntry intervals_[kIntervalHistory];
  uint32_t intervalHead_ = 0;  // oldest entry
  uint32_t intervalCount_ = 0;
  int64_t intervalSum_ = 0;
  bool quickOutput_ = false;
  uint64_t lastQuickMs_ = 0;
  bool outputStarted_ = false;
  uint32_t lastLtrId_ = 0;
  uint16_t outputSeq_ = 0;
  uint64_t continuityMs_ = 0;
  uint32_t pulledFrames_ = 0;
  bool mainStream_ = true;
  uint64_t gapBuckets_[4] = {};
  std::atomic<uint64_t> outputGapTotalMs_{0};
  std::atomic<uint32_t> outputGapCount_{0};
  uint64_t delaySumMs_ = 0;
  uint32_t delayCount_ = 0;
  std::atomic<uint64_t> averageOutputDelayMs_{0};

  // Frame-rate estimate over a window of up to 10 steps of > 100 ms.
  uint64_t rateWindowStartMs_ = 0;
  uint32_t rateWindowFrames_ = 0;
  uint32_t rateFrames_[10] = {};
  uint32_t rateDurations_[10] = {};
  uint32_t rateEntries_ = 0;
  std::atomic<uint32_t> frameRate_{0};
  uint64_t rateSum_ = 0;
  uint32_t rateSteps_ = 0;
  uint64_t lastAverageMs_ = 0;
  uint32_t averageFrameRate_ = 0;

  static std::atomic<bool> s_noMark;
};

}  // namespace trox

#endif  // TRANSPORT_RECOVERY_JITTER_BUFFER_JITTER_BUFFER_H
