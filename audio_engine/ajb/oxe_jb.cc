#include "audio_engine/ajb/oxe_jb.h"

#include <stdint.h>
#include <string.h>
#include <algorithm>
#include <atomic>
#include <new>
#include <thread>

#include "audio_engine/engine/oxe_engine_links.h"
#include "audio_engine/utility/oxe_delay_monitor.h"
#include "audio_engine/utility/oxe_log.h"

namespace {

// The delay monitor's probe of a packet taken for decoding.
constexpr int32_t kDelayPointJbOut = 9;

uint32_t Percent(double value) {
  const double scaled = value * 100.0 + 0.3;
  if (scaled <= 0.0) {
    return 0;
  }
  return scaled >= 100.0 ? 100u : static_cast<uint32_t>(scaled);
}

}  // namespace

struct OXE_JB {
  uint32_t enJBMode;
  uint32_t plcMode;
  int32_t iAdjustDecision;
  int32_t iInitBuffering;
  int32_t initDepth;
  int32_t maxDelay;
  uint32_t uiPullsSinceFirst;
  uint32_t uiPullsSinceDecode;
  uint32_t uiSsrc;
  int32_t iDecodeUnit;  // samples; 0 conceal next, -1 flush
  int32_t iTsmUnit;     // samples; 0 flush all
  int16_t asZero[OXE_JB_ZERO_BLOCK];
  int32_t iInitialised;
  uint32_t uiReinitThreshold;
  uint32_t uiPacketRecv;
  int32_t iTooLateRun;
  int32_t iChannel;
  int32_t iCodecIsOpus;
  uint32_t uiEnableControlPlc;
  uint32_t uiPlcContinueCount;

  // Statistics.
  double dJBOutLossRate;
  double dBlockRate;
  double dTooLateRate;
  double dTotalLossRate;
  double dMaxTooLateRate;
  uint32_t uiSumTooLate;
  double dCumLossRatio;
  int32_t iLastBufDelay;
  int32_t iMaxBufDelay;
  double dMeanBufDelay;
  int64_t llSumBufDelay;
  uint32_t uiBufDelayCount;
  int32_t iCurPacketNum;
  int32_t iMaxPacketNum;
  int64_t llSumNetDelay;
  int64_t llSumTotalDelay;
  int32_t iLastReportedLost;
  int32_t iTargetBufDelay;  // ms: the depth algorithm's target less the network delay
  // The start: 1 for a while after the first packet is taken (FollowStart).
  int32_t iStarting;
  int32_t iHaveStartFrom;
  uint32_t uiStartFromArrival;  // ms, of the newest packet stored before playout
  // The newest packet when the store last held the initial depth: the
  // newest stored before playout, or the newest at the start's last cut.
  uint32_t uiAtDepthArrival;  // ms
  uint32_t uiAtDepthTs;
  int32_t iHeldLongerMs;        // the most a packet was held beyond the one before it
  int32_t iBacklogFound;        // the start has cut a backlog since playout began
  int32_t iPaused;              // the hand-over paused since playout began
  // A packet came more than a packet's length later than its pace since the
  // start last cut (a stall of the network or of the hand-over), and the
  // AheadOfDepthMs of the newest packet before it.
  int32_t iStalled;
  int64_t llAheadBeforeStallMs;
  // What the store held beyond the initial depth when playout began, as the
  // stream's own jitter; backlog too once the start finds one.
  int64_t llHeldBeyondDepthMs;
  int64_t llAheadBeforePauseMs;  // AheadOfDepthMs of the newest packet before the last pause
  int32_t iHaveLastStored;
  uint32_t uiLastStoredArrival;  // ms, of the newest packet stored
  uint32_t uiLastStoredTs;
  uint16_t usLastStoredSeq;
  // The audio of the packets missing (sequence numbers skipped) among those
  // stored since the store last held the initial depth, ms: it never came.
  int64_t llLostSinceDepthMs;
  // Added to the timestamp of every received packet from the sequence
  // number where the sender's timestamps last ran back on
  // (ContinueTimeline).
  uint32_t uiTsOffset;
  uint16_t usTsOffsetFromSeq;
  // A take was asked for since the status check last found the pulls
  // without decoding beyond the threshold.
  int32_t iTookSinceCheck;

  OXE_OS_CriticalSection* lock;
  // The thread running the PCM processing's fill (none outside it), which
  // holds the lock exactly once there (the status check's hold), so a call
  // out of the engine made from inside the decode callback can leave the
  // lock and take it again (OXE_JB_CallWithLockLeft). Set and cleared only by that
  // thread under the lock; atomic for the test of a thread that is not it.
  std::atomic<std::thread::id> fillThread;
  // Counts the starts (OXE_JB_Init): a caller that left the lock sees by it
  // whether the buffer started again meanwhile.
  std::atomic<uint32_t> uiGeneration;
  OXE_JB_Timing timing;
  OXE_JB_PacketStore store;
  OXE_JB_Algm* algm;
  OXE_JB_PcmOps ops;
  int32_t iHasOps;
  void* owner;
  OXE_JB_DecodeFunc decode;

  // The start's and the render's pace (kept after the members every packet
  // and pull touches, which stay where they were). A packet came late in the call's first second;
  // the depth algorithm forgets the spike once the stream comes at its pace again
  // (AtPaceAfterAStartSpike).
  int32_t iStartSpike;
  // The first packet stored and the newest one (any time in the call):
  // arrival ms and timestamp.
  int32_t iHavePace;
  uint32_t uiFirstArrival;
  uint32_t uiPaceArrival;
  uint32_t uiPaceTs;
  // The render's pulls: when the last one came, and the longest wait
  // between two of them (FollowPulls).
  int32_t iHavePull;
  uint32_t uiLastPullMs;
  int32_t iPullGapMs;
  // Pulls timed since the start (up to kPacePulls), and whether the packet
  // last taken showed the buffer beyond its aim (OXE_JB_SamplesBeyondAim).
  uint32_t uiPullsTimed;
  int32_t iBeyondAim;
  // The highest network delay, as the depth algorithm measures it, of the
  // packets stored from half a second after the first one, once the start
  // is over, until its spikes are no longer followed (BelowTheStartsLevel).
  int32_t iHaveStreamLevel;
  int32_t iStreamLevelMs;
};

namespace {

class Locked {
 public:
  explicit Locked(OXE_JB* jb) : jb_(jb) { OXE_OS_CriticalSection_Enter(jb_->lock); }
  ~Locked() { OXE_OS_CriticalSection_Leave(jb_->lock); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  OXE_JB* jb_;
};

int32_t SamplesHeld(OXE_JB* jb) {
  return (jb->iHasOps != 0 && jb->ops.pfnSamplesHeld != nullptr) ? jb->ops.pfnSamplesHeld(jb->ops.pcm)
                                                                  : 0;
}

int32_t OutputSamples(OXE_JB* jb) {
  return (jb->iHasOps != 0 && jb->ops.pfnOutputSamples != nullptr)
             ? jb->ops.pfnOutputSamples(jb->ops.pcm)
             : 0;
}

// Runs the depth algorithm on one stored packet and writes the packet's
// network, target and total delay into its record.
void LearnFrom(OXE_JB* jb, OXE_Packet* packet) {
  int32_t netDelay = 0;
  int32_t target = 0;
  int32_t total = 0;
  OXE_JB_Algm_Update(jb->algm, packet->uiArrivalTime, packet->uiTimeStamp, SamplesHeld(jb),
                     jb->enJBMode, &jb->iAdjustDecision, &netDelay, &target, &total);
  packet->iNetDelay = netDelay;
  packet->uiTargetDelay = static_cast<uint32_t>(target);
  packet->iTotalDelay = total;
  jb->iTargetBufDelay = target > netDelay ? target - netDelay : 0;
}

// The depth algorithm learns from every stored packet as it arrives. Packets
// dropped before playout were never heard, and what they taught it is wrong:
// a burst of first packets (a receive path held up while the call started)
// reads as hundreds of ms of network jitter, and the burst's first packet,
// the most delayed of them, anchors the smoothed delay for many seconds. The
// target then stays up after the next late packet, and the buffer keeps the
// delay that packet added instead of compressing it away. The algorithm
// starts again from the oldest packet kept, learning the kept ones in order
// as if they had been the stream's first.
void LearnFromKept(OXE_JB* jb) {
  OXE_JB_Algm* algm = jb->algm;
  OXE_JB_Algm_Restart(algm);
  jb->iHaveStreamLevel = 0;
  jb->iAdjustDecision = OXE_JB_ADJUST_NONE;
  int32_t count = 0;
  for (OXE_Packet* packet = jb->store.pstTail; packet != nullptr; packet = packet->pstPrev) {
    algm->usSeq = packet->usSeqNum;
    algm->iPacketNum = ++count;
    LearnFrom(jb, packet);
  }
}

// The depth algorithm measures every packet's network delay against the
// first one it learnt from. Packets that came together before playout (a
// receive path held up while the call started hands over what waited, too
// little of it to be cut) make the oldest of them, the one held longest,
// that reference: the stream at its pace then reads as early by what the
// burst held, the target stays at the held packet's delay above the
// stream's (as high as the current jitter's caps let it, for as long as
// the slowly smoothed delay takes to follow) and the buffer keeps the
// surplus for tens of seconds. What the burst showed is how the start
// delivered it, not how the network delays the stream: the algorithm
// starts again from the newest packet held, the one that waited least,
// and learns the stream from there. A stream the network delivers in
// groups shows its holds (iHeldLongerMs) and is learnt as it came.
void LearnFromNewest(OXE_JB* jb) {
  OXE_JB_Algm* algm = jb->algm;
  OXE_JB_Algm_Restart(algm);
  jb->iHaveStreamLevel = 0;
  jb->iAdjustDecision = OXE_JB_ADJUST_NONE;
  OXE_Packet* newest = jb->store.pstHead;
  if (newest != nullptr) {
    algm->usSeq = newest->usSeqNum;
    algm->iPacketNum = 1;
    LearnFrom(jb, newest);
  }
}

// The start ends with a packet that arrives this long after the store last
// held the initial depth (the first take, or the start's last cut) and is
// no backlog: half a second of hand-over that brought none. A backlog's
// hand-over, however it is sliced, brings its surplus faster than that
// while it lasts (a receive thread that hands over one 20 ms packet every
// 14 ms brings 6 ms in 14); a sender whose clock runs fast by a fraction of
// a percent does not. The packet is judged before it ends the start: the
// first after a pause of the sender (discontinuous transmission) comes as
// late as the pause, and brings what of the backlog still waited when the
// pause began. Arrival times measure it, as they measure the hand-over's
// pace: the engine clock of the pulls need not be theirs.
constexpr int32_t kStartBoundMs = 500;
// And at the latest with a packet that arrives this long after the newest
// one stored before playout, whatever comes: a stream is not trimmed for the
// whole call. A backlog of 1.14 s handed over at one packet every 14 ms,
// with the stream queued behind it, has caught up in 2.7 s.
constexpr int32_t kStartLimitMs = 5000;
// The network's jitter: what packets may bring beyond the holds the stream
// has shown and still be the stream's own (the packets the network held
// behind a late one come together with it, before the stream has shown how
// late its packets can be); and, after a pause in the hand-over, what
// packets that come together may carry beyond the time since the packet
// before the pause and the initial depth (the excess is how much longer the
// network held that packet than these). It comes on top of a packet's own
// length (JitterSlackMs): the store gains and loses audio a packet at a
// time, and with packets longer than the depth the first take holds one,
// so a first packet held by the network makes the next ones come together
// a whole packet early each. Beyond it, they are backlog.
constexpr int64_t kBacklogSlackMs = 60;
// Once the start has found a backlog, packets that bring more than the holds
// shown by more than this are more of it: the clocks' millisecond steps. It
// is about what a backlog handed over in slices can leave in the delay when
// its hand-over ends.
constexpr int64_t kBacklogGoesOnSlackMs = 20;

// The packets the initial depth keeps of `packetMs` each, at least one.
int64_t KeptPackets(const OXE_JB* jb, int64_t packetMs) {
  const int64_t packets = packetMs > 0 ? jb->initDepth / packetMs : 1;
  return packets > 1 ? packets : 1;
}

// The stream's packet length, ms, as the timestamps of the packets held
// show it (nothing has been decoded before the first take), else the
// length last decoded.
int32_t HeldPacketMs(const OXE_JB* jb) {
  const OXE_Packet* newest = jb->store.pstHead;
  const OXE_Packet* oldest = jb->store.pstTail;
  if (newest != nullptr && oldest != nullptr) {
    const int32_t packets = OXE_JB_SeqDif(newest->usSeqNum, oldest->usSeqNum);
    const int32_t ms = OXE_JB_SamplesToMs(
        OXE_JB_TimestampDif(newest->uiTimeStamp, oldest->uiTimeStamp), jb->timing.uiSampleRate);
    if (packets > 0 && ms > 0) {
      return ms / packets;
    }
  }
  return jb->algm->stEstimator.iPacketDuration;
}

// Playout starts with what the rules ask for: the initial depth. Audio that
// waits beyond it when the first packet is taken would otherwise all be
// played: the buffer would start deeper than asked, and with speech going
// on it compresses only in pauses, so the surplus would stay as delay for
// many seconds. The oldest of it goes. Two things leave audio waiting
// beyond the depth, and neither is the stream's own timing:
// - Packets that came faster than they play (a receive path held up while
//   the call started hands over its backlog in a burst): the store is a
//   burst when its audio came faster than it plays by more than the holds
//   the stream showed and the network's jitter on top of a packet
//   (JitterSlackMs), and it goes back to the depth. The packets the network
//   held behind a late first packet come together with it and are the
//   stream's own.
// - A first pull that came late (the audio device started after the
//   packets): the packets came at their own pace and waited for it. They
//   are talk that came in time, and a pull on time would have played all
//   of it: none of it is dropped. The delay the late pull left is given
//   back in the talk's pauses within the first seconds (the PCM
//   processing shortens decoded silence by what the buffer holds beyond
//   its aim, OXE_JB_SamplesBeyondAim; a pause of the sender is skipped of
//   it, OXE_JB_PM_SkipGap).
// This runs when the first packet is taken, not when the initial buffering
// ends: a burst handed over while a pull ends the buffering (the render
// thread's pull falls among the packets) is still before playout; and again
// for each packet of the burst that comes after the first take
// (FollowStart). What stays beyond the depth is the stream's jitter, which
// the start's later judgements allow for. The depth algorithm's target is
// not taken here: before playout it has seen nothing but the start; past
// the start it grows the buffer by its own rules when the network's jitter
// asks for it.
void NoDeeperThanAsked(OXE_JB* jb) {
  const OXE_Packet* newest = jb->store.pstHead;
  const OXE_Packet* oldest = jb->store.pstTail;
  if (newest == nullptr) {
    return;
  }
  const int32_t packetMs = HeldPacketMs(jb);
  const int64_t kept = KeptPackets(jb, packetMs);
  // The audio that came, by the packets held: missing ones never came.
  const int64_t audioMs = static_cast<int64_t>(jb->store.iPacketNum - 1) * packetMs;
  const int64_t cameInMs = static_cast<int32_t>(newest->uiArrivalTime - oldest->uiArrivalTime);
  const int64_t shownMs = jb->iHeldLongerMs > 0 ? jb->iHeldLongerMs : 0;
  const int32_t held = jb->store.iPacketNum;
  int32_t dropped = 0;
  if (audioMs - cameInMs > shownMs + kBacklogSlackMs + packetMs) {
    dropped = OXE_JB_PM_TrimToDepth(&jb->store, jb->initDepth, packetMs);
  }
  const int64_t beyond = jb->store.iPacketNum - kept;
  jb->llHeldBeyondDepthMs = beyond > 0 ? beyond * packetMs : 0;
  if (dropped == 0 && audioMs - cameInMs > shownMs + packetMs) {
    LearnFromNewest(jb);
  }
  if (dropped > 0) {
    LearnFromKept(jb);
    OXE_LOG(OXE_LOG_STREAM, OXE_LOG_INFO,
            "JB start channel %d: %d of %d packets held beyond the %d ms asked dropped", jb->iChannel,
            dropped, held, jb->initDepth);
  }
}

// How a stored packet follows the newest one stored before it.
struct NewestStep {
  int32_t newer;   // 0: the first packet, or older than the newest (reordered)
  int64_t stepMs;  // timestamp step
  int64_t gapMs;   // arrival gap
  int64_t lostMs;  // of the step, the audio of the packets missing in it
};

// Records a stored packet as the newest when it is. A reordered packet
// tells nothing of the hand-over's pace and is left out. A step over
// missing sequence numbers holds their audio, which never came: each of
// them as long as the step's share.
NewestStep NoteNewest(OXE_JB* jb, uint32_t arrivalMs, uint32_t ts, uint16_t seq) {
  NewestStep step = {0, 0, 0, 0};
  if (jb->iHaveLastStored != 0) {
    step.stepMs =
        OXE_JB_SamplesToMs(OXE_JB_TimestampDif(ts, jb->uiLastStoredTs), jb->timing.uiSampleRate);
    if (step.stepMs <= 0) {
      return step;
    }
    step.newer = 1;
    step.gapMs = static_cast<int32_t>(arrivalMs - jb->uiLastStoredArrival);
    const int64_t packets = OXE_JB_SeqDif(seq, jb->usLastStoredSeq);
    if (packets > 1) {
      step.lostMs = step.stepMs * (packets - 1) / packets;
    }
  }
  jb->uiLastStoredArrival = arrivalMs;
  jb->uiLastStoredTs = ts;
  jb->usLastStoredSeq = seq;
  jb->iHaveLastStored = 1;
  return step;
}

// The audio a packet brings beyond the time since the store last held the
// initial depth, ms: with playout going on meanwhile, what the store holds
// beyond the depth once it is stored. A packet that the network held longer
// than the one the store held the depth with brings less; a backlog brings
// its surplus, however it is sliced.
int64_t AheadOfDepthMs(const OXE_JB* jb, uint32_t arrivalMs, uint32_t ts) {
  const int64_t audioMs =
      OXE_JB_SamplesToMs(OXE_JB_TimestampDif(ts, jb->uiAtDepthTs), jb->timing.uiSampleRate) -
      jb->llLostSinceDepthMs;
  return audioMs - static_cast<int32_t>(arrivalMs - jb->uiAtDepthArrival);
}

// The store holds the initial depth with its newest packet: at the first
// take, and after a cut. The packet before the last pause stays what it
// was, measured from the new reference.
void HoldsDepthWithNewest(OXE_JB* jb, int64_t aboveMs) {
  const int64_t newestAheadMs = AheadOfDepthMs(jb, jb->uiLastStoredArrival, jb->uiLastStoredTs);
  jb->llAheadBeforePauseMs -= newestAheadMs - aboveMs;
  jb->llAheadBeforeStallMs -= newestAheadMs - aboveMs;
  jb->uiAtDepthArrival = jb->uiLastStoredArrival;
  jb->uiAtDepthTs =
      jb->uiLastStoredTs - static_cast<uint32_t>(OXE_JB_MsToSamples(static_cast<int32_t>(aboveMs),
                                                                    jb->timing.uiSampleRate));
  jb->llLostSinceDepthMs = 0;
}

// The stream's packet length, ms: the decoded length once a packet has
// been decoded (the start judges only while playing).
int64_t PacketMs(const OXE_JB* jb) {
  const int32_t ms = jb->algm->stEstimator.iPacketDuration;
  return ms > 0 ? ms : 1;
}

int64_t JitterSlackMs(const OXE_JB* jb) { return kBacklogSlackMs + PacketMs(jb); }

bool StartLimitReached(const OXE_JB* jb, uint32_t arrivalMs) {
  return static_cast<int32_t>(arrivalMs - jb->uiStartFromArrival) >= kStartLimitMs;
}

bool StartBoundReached(const OXE_JB* jb, uint32_t arrivalMs) {
  return static_cast<int32_t>(arrivalMs - jb->uiAtDepthArrival) >= kStartBoundMs;
}

// Whether a packet that brings `aheadMs` (AheadOfDepthMs), `together` with
// the one before it (less than half a step later), is backlog: more than the
// holds the stream has shown and its jitter explain, or, after a pause in
// the hand-over, more than the pause held. After a stall neither: the
// packets the stall held come late, then at the pace the receive path hands
// them over, and bring back what the stall took and no more; only packets
// that come together beyond the packet before the stall, by more than the
// depth and the jitter, are backlog (the rest of a backlog whose hand-over
// stalled).
bool IsBacklog(const OXE_JB* jb, int64_t aheadMs, bool together) {
  const int64_t beyondPauseMs = jb->initDepth + JitterSlackMs(jb);
  if (jb->iStalled != 0) {
    return together && aheadMs - jb->llAheadBeforeStallMs > beyondPauseMs;
  }
  const int64_t shownMs = jb->iHeldLongerMs > 0 ? jb->iHeldLongerMs : 0;
  const int64_t slackMs = jb->iBacklogFound != 0 ? kBacklogGoesOnSlackMs : JitterSlackMs(jb);
  return aheadMs > shownMs + slackMs ||
         (jb->iPaused != 0 && aheadMs - jb->llAheadBeforePauseMs > beyondPauseMs);
}

// Cuts a backlog of `aheadMs` (AheadOfDepthMs): where the store holds a
// pause of the sender, what waits before it goes and the playout moves over
// the silence until the store holds the initial depth
// (OXE_JB_PM_ShedPause), so that the talk spurt after the pause plays from
// the depth and none of it is lost to the backlog. Otherwise as many of the
// oldest packets go as the backlog brought whole packets of audio, keeping
// at least the depth: what the playout waited for while the store ran dry
// (a stall's packets came late) is no backlog and stays. Whether anything
// was cut; *aboveMs the part of the backlog less than a packet, still held
// beyond the depth. The depth algorithm starts again from what is kept
// (LearnFromKept).
bool CutBacklog(OXE_JB* jb, int64_t backlogMs, int64_t* aboveMs) {
  const int32_t held = jb->store.iPacketNum;
  const int64_t aheadMs = backlogMs + jb->llHeldBeyondDepthMs;
  *aboveMs = 0;
  const int32_t shed = OXE_JB_PM_ShedPause(&jb->store, jb->initDepth);
  int32_t released = 0;
  if (shed < 0) {
    // By the held packets' own lengths: the stream's packet length may have
    // changed since the last one decoded.
    const int64_t packetMs = HeldPacketMs(jb) > 0 ? HeldPacketMs(jb) : PacketMs(jb);
    const int64_t kept = KeptPackets(jb, packetMs);
    const uint32_t rate = jb->timing.uiSampleRate;
    const int32_t backlog =
        OXE_JB_MsToSamples(static_cast<int32_t>(aheadMs > INT32_MAX ? INT32_MAX : aheadMs), rate);
    int64_t releasedSamples = 0;
    if (held > kept) {
      released =
          OXE_JB_PM_ReleaseAudio(&jb->store, backlog, static_cast<int32_t>(kept), &releasedSamples);
    }
    if (released <= 0) {
      return false;
    }
    // Less than a packet: when the store held fewer packets beyond the depth
    // than the backlog brought (timestamps far from their pace), what is
    // left over is no audio the store still holds.
    const int64_t leftMs = aheadMs - OXE_JB_SamplesToMs(releasedSamples, rate);
    *aboveMs = leftMs < 0 ? 0 : (leftMs < packetMs ? leftMs : packetMs - 1);
  }
  jb->llHeldBeyondDepthMs = 0;
  LearnFromKept(jb);
  OXE_LOG(OXE_LOG_STREAM, OXE_LOG_INFO,
          "JB start channel %d: %d of %d packets held beyond the %d ms asked dropped%s",
          jb->iChannel, shed >= 0 ? shed : released, held, jb->initDepth,
          shed >= 0 ? ", a pause of the sender shortened" : "");
  return true;
}

// The burst that waited while the receive path was held up need not all be
// handed over before the first packet is taken: the network thread hands it
// over while the render thread starts playout, packet by packet or in slices
// with pauses between them (in a UDP call on two busy cores, 26 of a
// 57-packet burst came in the 13 ms after the first take; a receive thread
// that gets its core a millisecond at a time, or reads a few packets per
// wake-up, hands a backlog over in slices for a second or more). So the
// start is a bounded phase that follows what comes after the first take and
// judges it as a whole, however it is sliced: the audio that came since the
// store last held the initial depth against the time since
// (AheadOfDepthMs). Beyond the longest hold the stream has shown and the
// jitter slack, it is backlog, and the start cuts as much of the oldest
// audio as the backlog brought (CutBacklog); once a backlog has been found,
// what goes beyond the holds shown by more than the clocks' steps is more
// of it. And what comes together after a pause in the hand-over is backlog
// when it carries more audio than the time since the packet before the
// pause, beyond the depth and the jitter slack: a group carries what its
// pause held; the rest of a backlog whose hand-over stalled (its thread lost
// its core) carries more.
//
// What the start cuts is only audio that waits beyond the depth because it
// came faster than it plays:
// - The longest hold shown covers how the stream is delivered: a stream
//   handed over in groups (a phone on Wi-Fi in power save gets its packets
//   about every 100 ms in one go; a receive path that reads its socket every
//   40 ms hands them over in pairs) brings up to a group's wait ahead of the
//   packet the store held the depth with, and shows that wait with each
//   group's first packet.
// - A stall (a packet more than a packet's length later than its pace: the
//   network held it, or the receive path) shows no pace of the stream's.
//   The packets it held come late, the store having run dry meanwhile, and
//   then at the pace the receive path hands them over; they bring back what
//   the stall took and no more, and the delay they refill the store with is
//   the depth algorithm's to follow, as in mid-call. After a stall only what
//   comes together beyond the packet before it, by more than the depth and
//   the jitter, is backlog; and what the playout waited for meanwhile stays
//   when the start cuts, since the cut is as long as the audio that came
//   faster than it plays.
// - A pause of the sender (its timestamps run on, no sequence number
//   missing) is where a backlog goes: the first packet after it comes as
//   late as the pause and brings what of the backlog still waited when it
//   began; the playout moves over the silence and what waits before it is
//   dropped, so the talk spurt after the pause plays from the depth, none of
//   it lost to the backlog, and the store does not fill up behind a
//   concealed pause until the status check asks for a re-initialisation.
// - Reordered packets are left out of the measure.
// Past the start, a burst is the network's, and the depth algorithm's too.
void FollowStart(OXE_JB* jb, uint32_t arrivalMs, uint32_t ts, uint16_t seq) {
  const int32_t playing = jb->store.iPlayingFlag;
  if (playing != 0 && jb->iHaveStartFrom == 0 && jb->iHaveLastStored != 0) {
    jb->iHaveStartFrom = 1;
    jb->uiStartFromArrival = jb->uiLastStoredArrival;
    jb->uiAtDepthArrival = jb->uiLastStoredArrival;
    jb->uiAtDepthTs = jb->uiLastStoredTs;
    jb->llLostSinceDepthMs = 0;
  }
  const int64_t newestAheadMs =
      playing != 0 ? AheadOfDepthMs(jb, jb->uiLastStoredArrival, jb->uiLastStoredTs) : 0;
  const NewestStep step = NoteNewest(jb, arrivalMs, ts, seq);
  if (step.newer == 0) {
    return;
  }
  jb->llLostSinceDepthMs += step.lostMs;
  const int64_t heldLongerMs = step.gapMs - step.stepMs;
  if (playing != 0) {
    if (StartLimitReached(jb, arrivalMs)) {
      jb->iStarting = 0;
      return;
    }
    const bool together = 2 * step.gapMs < step.stepMs;
    if (!together) {
      jb->iPaused = 1;
      jb->llAheadBeforePauseMs = newestAheadMs;
    }
    if (heldLongerMs > PacketMs(jb) && jb->iStalled == 0) {
      jb->iStalled = 1;
      jb->llAheadBeforeStallMs = newestAheadMs;
    }
    const int64_t aheadMs = AheadOfDepthMs(jb, arrivalMs, ts);
    int64_t aboveMs = 0;
    if (IsBacklog(jb, aheadMs, together) && CutBacklog(jb, aheadMs, &aboveMs)) {
      HoldsDepthWithNewest(jb, aboveMs);
      jb->iBacklogFound = 1;
      jb->iStalled = 0;
      return;  // what a backlog shows is no hold of the stream's
    }
    if (StartBoundReached(jb, arrivalMs)) {
      jb->iStarting = 0;
      return;
    }
  }
  // A stall's hold is no pace of the stream's: what follows it is judged
  // against the level before it (IsBacklog).
  if (heldLongerMs > jb->iHeldLongerMs && (playing == 0 || jb->iStalled == 0)) {
    jb->iHeldLongerMs = static_cast<int32_t>(heldLongerMs);
  }
}

// A device that pulls in bursts or at an uneven pace (two pulls at once,
// then none for 12 ms, as a device running at its own rate hands its
// buffers over) empties the buffer between its pulls by more than a pull:
// the delay the buffer must keep for it is the longest wait between two
// pulls beyond one pull's length, the longest seen since the start. It
// matters only while silence is shortened, which the aim it raises bounds:
// the pulls are timed only while the packet last taken showed the buffer
// beyond its aim (otherwise a pull reads no clock), and silence is
// shortened only once kPacePulls of them have been timed since the start,
// enough to see a device's bursts.
constexpr uint32_t kPacePulls = 200 / OXE_JB_PULL_MS;
void FollowPulls(OXE_JB* jb) {
  if (jb->iBeyondAim == 0) {
    jb->iHavePull = 0;  // a wait across the pulls not timed is not one
    return;
  }
  jb->uiPullsTimed += jb->uiPullsTimed < kPacePulls ? 1 : 0;
  const uint32_t now = OXE_OS_GetTickMs();
  if (jb->iHavePull != 0) {
    const int32_t gap = static_cast<int32_t>(now - jb->uiLastPullMs);
    if (gap > jb->iPullGapMs && gap <= jb->store.iMaxDelay) {
      jb->iPullGapMs = gap;
    }
  }
  jb->iHavePull = 1;
  jb->uiLastPullMs = now;
}

int32_t PullUnevenMs(const OXE_JB* jb) {
  return jb->iPullGapMs > OXE_JB_PULL_MS ? jb->iPullGapMs - OXE_JB_PULL_MS : 0;
}

// A packet held up in the call's first second (a receive thread or a
// device that loses its core while the video starts) reads to the depth
// algorithm as a network delay spike: it raises its target at once and
// holds it for seconds (its jitter is the largest delay range of its last
// packets), and the delay the stall left stays that long. The first second
// is the call's start, not the network's: once the stream comes at its
// pace again after such a packet (the first one not handed over with the
// one before it, and not late), the algorithm's target goes back to that
// packet's network delay (OXE_JB_Algm_ForgetSpike), and the delay the
// stall left, beyond the target, goes in the talk's pauses. A packet late
// by two pulls or less is the clocks' steps and a clean network's jitter,
// and a spike after the first second is the depth algorithm's to hold, as
// its rules say.
constexpr int32_t kStartSpikesMs = 1000;
constexpr int64_t kStartSpikeLateMs = 2 * OXE_JB_PULL_MS;
constexpr int32_t kStartSpikeFollowedMs = 3000;

// Follows the pace of the packets stored (any time in the call) and
// answers whether this one, at the pace, ends a spike of the call's first
// second that the depth algorithm is to forget.
bool AtPaceAfterAStartSpike(OXE_JB* jb, uint32_t arrivalMs, uint32_t ts) {
  if (jb->iHavePace == 0) {
    jb->iHavePace = 1;
    jb->uiFirstArrival = arrivalMs;
    jb->uiPaceArrival = arrivalMs;
    jb->uiPaceTs = ts;
    return false;
  }
  const int32_t sinceFirst = static_cast<int32_t>(arrivalMs - jb->uiFirstArrival);
  const bool firstSecond = sinceFirst < kStartSpikesMs;
  if (!firstSecond && (jb->iStartSpike == 0 || sinceFirst >= kStartSpikeFollowedMs)) {
    // Nothing more to follow: a stream that has not come at its pace again
    // by then is the network's to judge, and its spike the depth rules'.
    jb->iStartSpike = 0;
    return false;
  }
  const int64_t stepMs =
      OXE_JB_SamplesToMs(OXE_JB_TimestampDif(ts, jb->uiPaceTs), jb->timing.uiSampleRate);
  if (stepMs <= 0) {
    return false;  // reordered: no pace
  }
  const int64_t gapMs = static_cast<int32_t>(arrivalMs - jb->uiPaceArrival);
  jb->uiPaceArrival = arrivalMs;
  jb->uiPaceTs = ts;
  const int64_t lateMs = gapMs - stepMs;
  if (lateMs > kStartSpikeLateMs && firstSecond) {
    jb->iStartSpike = 1;
    return false;
  }
  return jb->iStartSpike != 0 && 2 * gapMs >= stepMs && lateMs <= 0;
}

void ForgetTheStartSpike(OXE_JB* jb) {
  OXE_JB_Algm_ForgetSpike(jb->algm);
  jb->iTargetBufDelay = 0;
  jb->iStartSpike = 0;
}

// The depth algorithm measures every packet's network delay against the
// first one it learnt from, and its target does not sink below the highest
// delay it has seen while its smoothed delay, which starts at that first
// packet's, stays above it. The call's first packets are the start's: a
// receive path that lost its core while the video starts hands them over
// late, the first of them the latest (it is late against no packet before
// it, so no spike is seen to end) and each next one a little less, until
// it has caught up. The stream then comes earlier than its first packets
// did, its target stays at their level above the stream's delay, and the
// buffer, whose give-back aims at the target, keeps that much more for
// tens of seconds. From the start's end until its spikes are no longer
// followed, the target is no higher than the highest delay of the stream's
// own packets: those stored from half a second after the first one (and
// since the algorithm last started again). A spike the network brings from
// then on is among them and kept; later ones are the depth rules' alone.
// While the start runs it judges what came by its own rules: a target
// lowered then sets the compression on a backlog the start would cut.
constexpr int32_t kStreamLevelFromMs = kStartSpikesMs / 2;

void BelowTheStartsLevel(OXE_JB* jb, uint32_t arrivalMs) {
  if (jb->iHavePace == 0 || jb->iStarting != 0) {
    return;
  }
  const int32_t sinceFirst = static_cast<int32_t>(arrivalMs - jb->uiFirstArrival);
  if (sinceFirst < kStreamLevelFromMs || sinceFirst >= kStartSpikeFollowedMs) {
    return;
  }
  OXE_JB_Algm* algm = jb->algm;
  if (jb->iHaveStreamLevel == 0 || algm->iNetDelay > jb->iStreamLevelMs) {
    jb->iStreamLevelMs = algm->iNetDelay;
    jb->iHaveStreamLevel = 1;
  }
  if (sinceFirst < kStartSpikesMs || algm->iTarget <= jb->iStreamLevelMs) {
    return;
  }
  OXE_JB_Algm_LowerTarget(algm, jb->iStreamLevelMs);
  jb->iTargetBufDelay = algm->iTarget > algm->iNetDelay ? algm->iTarget - algm->iNetDelay : 0;
}

// A packet newer than the newest held by its sequence number but older by
// its timestamp: the sender's timestamps ran back (a restart of its clock
// under the same SSRC). Everything it sends from then on would come too
// late for the playout and be dropped, until the status check gave up and
// started the buffer again, a second and more of talk later. Its timeline
// goes on from where the store's ends instead: from this packet on, its
// timestamps are moved to follow the newest held packet, as the packet
// after it; what the store holds of the old timeline plays first, and a
// late packet of it keeps its timestamp. A packet of one timeline never
// runs back this way: a late or repeated one is older by its sequence
// number too.
void ContinueTimeline(OXE_JB* jb, OXE_Packet* packet) {
  if (jb->uiTsOffset != 0 && OXE_JB_SeqDif(packet->usSeqNum, jb->usTsOffsetFromSeq) >= 0) {
    packet->uiTimeStamp += jb->uiTsOffset;
  }
  const OXE_Packet* newest = jb->store.pstHead;
  if (newest == nullptr || OXE_JB_SeqDif(packet->usSeqNum, newest->usSeqNum) <= 0 ||
      OXE_JB_TimestampDif(packet->uiTimeStamp, newest->uiTimeStamp) >= 0) {
    return;
  }
  const uint32_t next = newest->uiTimeStamp + static_cast<uint32_t>(jb->timing.iSamplesPerPacket);
  jb->uiTsOffset += next - packet->uiTimeStamp;
  jb->usTsOffsetFromSeq = packet->usSeqNum;
  OXE_LOG(
      OXE_LOG_STREAM, OXE_LOG_INFO,
      "JB channel %d: timestamps ran back at seq %u (%u before %u); they go on from the store's",
      jb->iChannel, packet->usSeqNum, packet->uiTimeStamp, newest->uiTimeStamp);
  packet->uiTimeStamp = next;
}

// The oldest packet is taken at the next take (OXE_JB_PM_GetPacket).
bool OldestDue(const OXE_JB* jb) {
  const OXE_Packet* oldest = jb->store.pstTail;
  return oldest != nullptr && (jb->store.iForceFlag != 0 ||
                               OXE_JB_TimestampDif(oldest->uiTimeStamp, jb->timing.uiPlayoutTs) <=
                                   jb->timing.iSamplesPerPacket);
}

// What the buffer keeps beyond the packet playing when a gap ends
// (OXE_JB_PM_SkipGap): the depth algorithm's target buffering and the
// margin its compression leaves above it; and less than the span the store
// may hold by a packet, since beyond it the store drops its oldest packets,
// which would be the talk after the gap.
constexpr int32_t kAboveTargetMs = 20;
// What the delay kept beyond the target is given back to in the talk's
// pauses (OXE_JB_SamplesBeyondAim), above the target. A start that plays
// from the initial depth leaves a clean call's buffer about 14 to 25 ms
// above its target (where the first pull falls in a packet), and the depth
// algorithm's compression, which waits for more than its 20 ms margin,
// seldom moves it. Given back to the full margin, with the render's
// unevenness on top (PullUnevenMs) and in whole blocks of 5 ms, a start
// that kept a late first pull's delay ended 20 to 30 ms above the target
// instead: about 10 ms later than the same call started on time. 5 ms less
// brings that over what a clean start holds; 10 ms less leaves the start
// more to give back than its pauses and talk take in time, and a stall of
// the network then conceals more. The keep at a gap's end stays at the
// full margin: it acts only where the store holds a gap (packets lost, a
// sender's pause), never on the delay a start kept.
constexpr int32_t kGivenBackAboveTargetMs = 15;
int32_t KeepSamples(const OXE_JB* jb) {
  const int64_t packet = jb->timing.iSamplesPerPacket;
  const int64_t spanTop =
      static_cast<int64_t>(OXE_JB_MsToSamples(jb->store.iMaxDelay, jb->timing.uiSampleRate)) -
      packet;
  int64_t keep =
      static_cast<int64_t>(OXE_JB_MsToSamples(jb->iTargetBufDelay, jb->timing.uiSampleRate)) +
      OXE_JB_MsToSamples(kAboveTargetMs, jb->timing.uiSampleRate);
  keep = keep < spanTop ? keep : spanTop;
  return static_cast<int32_t>(keep > 0 ? keep : 0);
}

}  // namespace

int32_t OXE_JB_Create(OXE_JB** out) {
  if (out == nullptr) {
    return OXE_JB_ERR_NULL;
  }
  *out = nullptr;
  OXE_JB* jb = new (std::nothrow) OXE_JB;
  if (jb == nullptr) {
    return OXE_JB_ERR_FAIL;
  }
  memset(static_cast<void*>(jb), 0, sizeof(*jb));
  jb->fillThread.store(std::thread::id());
  jb->uiGeneration.store(0);
  jb->lock = OXE_OS_CriticalSection_Create();
  jb->algm = OXE_JB_Algm_Create();
  if (jb->lock == nullptr || jb->algm == nullptr) {
    OXE_JB_Algm_Free(jb->algm);
    OXE_OS_CriticalSection_Destroy(jb->lock);
    delete jb;
    return OXE_JB_ERR_FAIL;
  }
  jb->uiReinitThreshold = OXE_JB_REINIT_PULLS;
  OXE_JB_DelayEstimate_Reset(&jb->algm->stEstimator);
  OXE_JB_PM_Init(&jb->store, &jb->timing, 1000);
  *out = jb;
  return OXE_JB_OK;
}

void OXE_JB_Destroy(OXE_JB* jb) {
  if (jb == nullptr) {
    return;
  }
  OXE_OS_CriticalSection_Enter(jb->lock);
  OXE_JB_PM_Clear(&jb->store);
  OXE_OS_CriticalSection_Leave(jb->lock);
  OXE_JB_Algm_Free(jb->algm);
  OXE_OS_CriticalSection_Destroy(jb->lock);
  delete jb;
}

int32_t OXE_JB_SetDecodeCallback(OXE_JB* jb, void* owner, OXE_JB_DecodeFunc decode) {
  if (jb == nullptr) {
    return OXE_JB_ERR_NULL;
  }
  Locked locked(jb);
  jb->owner = owner;
  jb->decode = decode;
  return OXE_JB_OK;
}

void* OXE_JB_GetOwner(OXE_JB* jb) { return jb == nullptr ? nullptr : jb->owner; }

OXE_JB_DecodeFunc OXE_JB_GetDecodeFunc(OXE_JB* jb) { return jb == nullptr ? nullptr : jb->decode; }

int32_t OXE_JB_SetPcmProcess(OXE_JB* jb, const OXE_JB_PcmOps* ops) {
  if (jb == nullptr) {
    return OXE_JB_ERR_NULL;
  }
  Locked locked(jb);
  if (ops == nullptr) {
    memset(&jb->ops, 0, sizeof(jb->ops));
    jb->iHasOps = 0;
  } else {
    jb->ops = *ops;
    jb->iHasOps = 1;
  }
  return OXE_JB_OK;
}

void OXE_JB_SetChannel(OXE_JB* jb, int32_t channel, int32_t codecIsOpus) {
  if (jb == nullptr) {
    return;
  }
  Locked locked(jb);
  jb->iChannel = channel;
  jb->iCodecIsOpus = codecIsOpus;
}

int32_t OXE_JB_Init(OXE_JB* jb, const OXE_JB_Params* params, uint32_t rate, int32_t keepCount) {
  if (jb == nullptr || params == nullptr) {
    return OXE_JB_ERR_NULL;
  }
  if (params->enJBMode > OXE_JB_MODE_ADAPTIVE) {
    return OXE_JB_ERR_MODE;
  }
  if (params->initDepth < 0 || params->initDepth > OXE_JB_MAX_INIT_DEPTH_MS ||
      params->maxDelay < params->initDepth || params->maxDelay > OXE_JB_MAX_DELAY_MS) {
    return OXE_JB_ERR_DEPTH;
  }
  if (params->plcMode > 1) {
    return OXE_JB_ERR_PLC_MODE;
  }
  // 5 ms of output must fit the zero block and whole milliseconds of samples.
  if (rate < 8000 || rate > 48000 || rate % 1000 != 0) {
    return OXE_JB_ERR_FAIL;
  }
  Locked locked(jb);
  jb->uiGeneration.fetch_add(1, std::memory_order_acq_rel);
  jb->iInitialised = 0;
  jb->iAdjustDecision = OXE_JB_ADJUST_NONE;
  jb->iInitBuffering = 1;
  jb->iDecodeUnit = OXE_JB_MsToSamples(20, rate);
  jb->iTsmUnit = jb->iDecodeUnit;
  jb->enJBMode = params->enJBMode;
  jb->plcMode = params->plcMode;
  jb->uiPullsSinceFirst = 0;
  jb->uiPullsSinceDecode = 0;
  jb->uiSsrc = 0;
  jb->iTooLateRun = 0;
  jb->uiTsOffset = 0;
  jb->usTsOffsetFromSeq = 0;
  jb->iTookSinceCheck = 0;
  jb->iStarting = 1;
  jb->iHaveStartFrom = 0;
  jb->iHeldLongerMs = 0;
  jb->iBacklogFound = 0;
  jb->iPaused = 0;
  jb->iStalled = 0;
  jb->iStartSpike = 0;
  jb->iHavePace = 0;
  jb->iHaveStreamLevel = 0;
  jb->iStreamLevelMs = 0;
  jb->iHavePull = 0;
  jb->uiLastPullMs = 0;
  jb->iPullGapMs = 0;
  jb->uiPullsTimed = 0;
  jb->iBeyondAim = 0;
  jb->llHeldBeyondDepthMs = 0;
  jb->llLostSinceDepthMs = 0;
  jb->iHaveLastStored = 0;
  if (keepCount == 0) {
    jb->uiPacketRecv = 0;
  }
  jb->initDepth = params->initDepth;
  jb->maxDelay = params->maxDelay;
  memset(jb->asZero, 0, sizeof(jb->asZero));
  OXE_JB_Timing_Init(&jb->timing, rate);
  OXE_JB_Algm_Init(jb->algm, &jb->timing, params->plcMode);
  OXE_JB_PM_Init(&jb->store, &jb->timing, params->maxDelay);
  if (jb->iHasOps != 0 && jb->ops.pfnInit != nullptr &&
      jb->ops.pfnInit(jb->ops.pcm, jb, params->enJBMode) != 0) {
    return OXE_JB_ERR_FAIL;
  }
  jb->iInitialised = 1;
  OXE_LOG(OXE_LOG_STREAM, OXE_LOG_INFO, ". frequency %u initDepth:%d, enJBMode:%d maxDelay %u plcMode %u",
          rate, params->initDepth, params->enJBMode, params->maxDelay, params->plcMode);
  return OXE_JB_OK;
}

int32_t OXE_JB_SetParams(OXE_JB* jb, uint32_t mode, const OXE_JB_SetParamsRecord* record) {
  if (jb == nullptr || record == nullptr) {
    return OXE_JB_ERR_NULL;
  }
  Locked locked(jb);
  if (mode <= 1) {
    jb->uiReinitThreshold = OXE_JB_REINIT_PULLS;
  }
  OXE_JB_Algm_SetParams(jb->algm, mode, record);
  jb->uiEnableControlPlc = record->enableControlPlc;
  jb->uiPlcContinueCount = record->plcContinueCount;
  OXE_LOG(OXE_LOG_STREAM, OXE_LOG_INFO,
          ". pstJBParams->enableControlPlc %u pstJb->pstPcmProStru->plcContinueCount %u",
          record->enableControlPlc, record->plcContinueCount);
  return OXE_JB_OK;
}

int32_t OXE_JB_GetParams(OXE_JB* jb, OXE_JB_Params* params) {
  if (jb == nullptr || params == nullptr) {
    return OXE_JB_ERR_NULL;
  }
  Locked locked(jb);
  params->enJBMode = jb->enJBMode;
  params->initDepth = jb->initDepth;
  params->maxDelay = jb->maxDelay;
  params->plcMode = jb->plcMode;
  return OXE_JB_OK;
}

void OXE_JB_GetPlcControl(OXE_JB* jb, uint32_t* enableControlPlc, uint32_t* plcContinueCount) {
  if (jb == nullptr) {
    return;
  }
  Locked locked(jb);
  if (enableControlPlc != nullptr) *enableControlPlc = jb->uiEnableControlPlc;
  if (plcContinueCount != nullptr) *plcContinueCount = jb->uiPlcContinueCount;
}

int32_t OXE_JB_AddPacket(OXE_JB* jb, OXE_Packet* packet) {
  if (packet == nullptr) {
    return OXE_JB_ERR_NULL;
  }
  if (jb == nullptr) {
    OXE_PacketPool_ReleasePack(packet);
    return OXE_JB_ERR_NULL;
  }
  Locked locked(jb);
  if (jb->iInitialised == 0) {
    OXE_LOG(OXE_LOG_STREAM, OXE_LOG_INFO, "OXE_JB_AddPacket  channel %d not init", jb->iChannel);
    OXE_PacketPool_ReleasePack(packet);
    return OXE_JB_ERR_NOT_INIT;
  }
  if (jb->store.iFirstPacketFlag != 0) {
    jb->uiSsrc = packet->uiSsrc;
    OXE_LOG(OXE_LOG_STREAM, OXE_LOG_INFO,
            ". OXE_JB_AddPacket, The Fist Packet, (channel %d SSRC = %d timeStamp %u Seq %d "
            "sPacketNum %d packetRecv %u)",
            jb->iChannel, static_cast<int32_t>(packet->uiSsrc), packet->uiTimeStamp,
            packet->usSeqNum, jb->store.iPacketNum, jb->uiPacketRecv);
  } else if (packet->uiSsrc != jb->uiSsrc) {
    OXE_LOG(OXE_LOG_STREAM, OXE_LOG_INFO,
            ". OXE_JB_AddPacket, SSRC Change, (channel = %d Current SSRC = 0x%x, New SSRC = 0x%x)",
            jb->iChannel, jb->uiSsrc, packet->uiSsrc);
    jb->uiSsrc = packet->uiSsrc;
    OXE_PacketPool_ReleasePack(packet);
    return OXE_JB_ERR_REINIT;
  }

  ContinueTimeline(jb, packet);
  const uint16_t seq = packet->usSeqNum;
  const int32_t stored = OXE_JB_PM_StorePacket(&jb->store, jb->enJBMode == OXE_JB_MODE_STATIC ? 1 : 0,
                                               packet);
  if (stored == OXE_JB_ERR_TOO_LATE) {
    jb->iTooLateRun++;
  } else if (stored == OXE_JB_OK) {
    OXE_JB_Algm* algm = jb->algm;
    algm->stEstimator.iTimeSinceLastPacket = 0;
    algm->usSeq = seq;
    algm->iPacketNum = jb->store.iPacketNum;
    const uint32_t arrival = packet->uiArrivalTime;
    const uint32_t ts = packet->uiTimeStamp;
    LearnFrom(jb, packet);
    if (AtPaceAfterAStartSpike(jb, arrival, ts)) {
      ForgetTheStartSpike(jb);
    }
    BelowTheStartsLevel(jb, arrival);
    if (jb->iStarting != 0) {
      FollowStart(jb, arrival, ts, seq);  // may release the packet
    }
    jb->uiPacketRecv++;
    jb->iTooLateRun = 0;
    const int32_t lost = jb->store.iTotalLostNum;
    OXE_EngineLinks_Get()->pfnVqmUpdateRecvDelay(
        static_cast<uint32_t>(jb->iChannel), static_cast<uint32_t>(algm->iLastBufDelay),
        jb->store.uiTotalRecvNum, static_cast<uint32_t>(lost < 0 ? 0 : lost));
  }
  return OXE_JB_OK;
}

int32_t OXE_JB_CheckBufStatus(OXE_JB* jb) {
  if (jb == nullptr) {
    return OXE_JB_ERR_NULL;
  }
  Locked locked(jb);
  if (jb->iInitialised == 0) {
    OXE_LOG(OXE_LOG_STREAM, OXE_LOG_INFO, "OXE_JB_CheckBufStatus not init channel %d initDepth %d",
            jb->iChannel, jb->initDepth);
    return OXE_JB_ERR_NOT_INIT;
  }
  if (jb->iInitBuffering != 0) {
    return OXE_JB_OK;
  }
  if (jb->uiPullsSinceDecode > jb->uiReinitThreshold) {
    OXE_LOG(OXE_LOG_STREAM, OXE_LOG_INFO,
            ". OXE_JB_CheckBufStatus, JB ReInit Counter Beyond Threshold: %d packetRecv %u",
            static_cast<int32_t>(jb->uiPullsSinceDecode), jb->uiPacketRecv);
    jb->uiPullsSinceDecode = 0;
    // Packets that pile up while the playout conceals a gap before them
    // (the depth algorithm's target may be more than the limit's packets)
    // are played, not thrown away: the gap goes at once, and an oldest
    // packet that is due is taken at the next take. Only a store that takes
    // nothing of what it holds starts again.
    const bool takes = jb->iTookSinceCheck != 0;
    jb->iTookSinceCheck = 0;
    if (jb->iTooLateRun > OXE_JB_MAX_TOO_LATE_RUN ||
        (jb->store.iPacketNum > OXE_JB_MAX_STORED &&
         !(takes && (OldestDue(jb) || OXE_JB_PM_SkipGap(&jb->store, 0, SamplesHeld(jb)) > 0)))) {
      return OXE_JB_ERR_REINIT;
    }
  }
  const int32_t pull = OXE_JB_MsToSamples(OXE_JB_PULL_MS, jb->timing.uiSampleRate);
  if (jb->iHasOps != 0 && jb->ops.pfnFillOutput != nullptr && OutputSamples(jb) < pull) {
    jb->fillThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
    const int32_t filled = jb->ops.pfnFillOutput(jb->ops.pcm, jb);
    jb->fillThread.store(std::thread::id(), std::memory_order_relaxed);
    if (filled != 0) {
      jb->store.iForceFlag = 1;
      return OXE_JB_ERR_FAIL;
    }
  }
  return OXE_JB_OK;
}

int32_t OXE_JB_GetPcmData(OXE_JB* jb, int16_t* data, int32_t* samples) {
  if (jb == nullptr || data == nullptr || samples == nullptr) {
    return OXE_JB_ERR_NULL;
  }
  Locked locked(jb);
  if (jb->iInitialised == 0) {
    OXE_LOG(OXE_LOG_STREAM, OXE_LOG_INFO, "channel %d JB not init", jb->iChannel);
    return OXE_JB_ERR_NOT_INIT;
  }
  const int32_t pull = OXE_JB_MsToSamples(OXE_JB_PULL_MS, jb->timing.uiSampleRate);
  FollowPulls(jb);
  if (jb->iHasOps != 0 && jb->ops.pfnReadOutput != nullptr && OutputSamples(jb) >= pull) {
    jb->ops.pfnReadOutput(jb->ops.pcm, data, pull);
  } else {
    memcpy(data, jb->asZero, sizeof(int16_t) * static_cast<size_t>(pull));
  }
  *samples = pull;

  if (jb->store.iFirstPacketFlag == 0) {
    jb->uiPullsSinceFirst++;
  }
  OXE_JB_DelayEstimator* est = &jb->algm->stEstimator;
  if (jb->iInitBuffering != 0) {
    const int64_t byPulls = static_cast<int64_t>(jb->uiPullsSinceFirst) * OXE_JB_PULL_MS;
    const int64_t byPackets = static_cast<int64_t>(est->iPacketDuration) * jb->store.iPacketNum;
    if (byPulls >= jb->initDepth || byPackets >= jb->initDepth) {
      jb->iInitBuffering = 0;
      OXE_LOG(OXE_LOG_STREAM, OXE_LOG_INFO,
              "JB Init Buf OK channel %d gettingCountFromFirstPkt %u initDepth %u  sPacketNumber "
              "%u usPacketLen %u lFirstPacketFlag %d",
              jb->iChannel, jb->uiPullsSinceFirst, static_cast<uint32_t>(jb->initDepth),
              static_cast<uint32_t>(jb->store.iPacketNum),
              static_cast<uint32_t>(est->iPacketDuration), jb->store.iFirstPacketFlag);
      jb->uiPullsSinceDecode = 0;
    }
  }
  jb->uiPullsSinceDecode++;
  OXE_JB_DelayEstimate_Tick(est, OXE_JB_PULL_MS);
  return OXE_JB_OK;
}

int32_t OXE_JB_TakePacket(OXE_JB* jb, OXE_Packet** packet) {
  if (jb == nullptr || packet == nullptr) {
    return OXE_JB_ERR_NULL;
  }
  Locked locked(jb);
  jb->iTookSinceCheck = 1;
  const uint32_t now = OXE_OS_GetTickMs();
  if (jb->store.iPlayingFlag == 0) {
    NoDeeperThanAsked(jb);
  }
  int32_t got = OXE_JB_PM_GetPacket(&jb->store, packet, jb->initDepth, jb->enJBMode, now);
  if (got == 1 && OXE_JB_PM_SkipGap(&jb->store, KeepSamples(jb), SamplesHeld(jb)) > 0) {
    got = OXE_JB_PM_GetPacket(&jb->store, packet, jb->initDepth, jb->enJBMode, now);
  }
  if (got == 0) {
    jb->uiPullsSinceDecode = 0;
  }
  return got;
}

int32_t OXE_JB_SamplesBeyondAim(OXE_JB* jb) {
  if (jb == nullptr) {
    return 0;
  }
  Locked locked(jb);
  // The aim: the depth algorithm's target with a margin above it
  // (kGivenBackAboveTargetMs), and what a render pulling at an uneven pace
  // empties between its pulls (PullUnevenMs): below that a shortened frame
  // leaves the next late pull nothing to play but concealment.
  const int64_t aimMs =
      static_cast<int64_t>(jb->iTargetBufDelay) + kGivenBackAboveTargetMs + PullUnevenMs(jb);
  const int64_t beyondMs = static_cast<int64_t>(jb->iLastBufDelay) - aimMs;
  jb->iBeyondAim = beyondMs > 0 ? 1 : 0;
  if (beyondMs <= 0 || jb->uiPullsTimed < kPacePulls) {
    return 0;
  }
  return OXE_JB_MsToSamples(static_cast<int32_t>(beyondMs > INT32_MAX ? INT32_MAX : beyondMs),
                            jb->timing.uiSampleRate);
}

void JBAdjustStatistcs(OXE_JB* jb, const OXE_Packet* packet) {
  if (jb == nullptr || packet == nullptr) {
    return;
  }
  Locked locked(jb);
  const uint32_t rate = jb->timing.uiSampleRate;
  const int32_t heldMs = OXE_JB_SamplesToMs(SamplesHeld(jb), rate);
  int32_t waited = static_cast<int32_t>(OXE_OS_GetTickMs() - packet->uiArrivalTime);
  // The engine's clock is the wall clock, and it can step under a stored
  // record: the date set by hand or by time synchronisation, a resume from
  // sleep, or a process leaving virtual time for the date. The record's
  // wait then reads as the step's size. A packet that plays out waits no
  // longer than the store's largest delay (older ones are trimmed), so a
  // longer wait is a step, not buffering: the record's wait is not known.
  if (waited > jb->store.iMaxDelay) {
    waited = 0;
  }
  const int64_t measured = static_cast<int64_t>(heldMs) + waited;
  const int32_t real = measured > INT32_MAX ? INT32_MAX : static_cast<int32_t>(measured);
  if (real < 0) {
    jb->iLastBufDelay = 0;
    OXE_LOG(OXE_LOG_STREAM, OXE_LOG_DETAIL, ". JBAdjustStatistcs, (lRealBufferingDelay = %d)", real);
  } else {
    jb->iLastBufDelay = real;
    if (real > jb->iMaxBufDelay) {
      jb->iMaxBufDelay = real;
    }
    jb->dMeanBufDelay = (real + jb->uiBufDelayCount * jb->dMeanBufDelay) / (jb->uiBufDelayCount + 1.0);
    jb->llSumBufDelay += real;
    jb->uiBufDelayCount++;
  }
  jb->llSumNetDelay += packet->iNetDelay;
  // The buffered delay may be as large as INT32_MAX for a packet that waited
  // that long; the sum with the network delay is taken wide.
  const int64_t realTotal = static_cast<int64_t>(jb->iLastBufDelay) + packet->iNetDelay;
  jb->llSumTotalDelay += realTotal;
  jb->iCurPacketNum = jb->store.iPacketNum;
  if (jb->iCurPacketNum > jb->iMaxPacketNum) {
    jb->iMaxPacketNum = jb->iCurPacketNum;
  }
  OXE_LOG(OXE_LOG_STREAM, OXE_LOG_DETAIL,
          ". JBAdjustStatistcs 1, (pstJBmodule, NetDelay = %4d, EstTotalDelay = %4d, "
          "CurrentTotalDelay = %4d)",
          packet->iNetDelay, static_cast<int32_t>(packet->uiTargetDelay), packet->iTotalDelay);
  OXE_LOG(OXE_LOG_STREAM, OXE_LOG_DETAIL,
          ". JBAdjustStatistcs 2, (pstJBmodule, RealTotalDelay = %4d, TS = %10u, SN = %5d, "
          "RealBufferingDelay = %4d)",
          static_cast<int32_t>(realTotal > INT32_MAX ? INT32_MAX : realTotal),
          packet->uiTimeStamp, packet->usSeqNum, jb->iLastBufDelay);
  OXE_DelayMonitor_Process(kDelayPointJbOut, packet->uiTimeStamp);
  OXE_DelayMonitor_SetRenderExtra(heldMs);
}

int32_t OXE_JB_ComputeStatInfo(OXE_JB* jb, uint32_t channel) {
  if (jb == nullptr) {
    return OXE_JB_ERR_NULL;
  }
  Locked locked(jb);
  if (jb->iInitialised == 0) {
    return OXE_JB_ERR_NOT_INIT;
  }
  OXE_JB_PacketStore* store = &jb->store;
  OXE_JB_PcmCounts counts = {1, 0, 0, 0, 0};
  if (jb->iHasOps != 0 && jb->ops.pfnGetCounts != nullptr) {
    jb->ops.pfnGetCounts(jb->ops.pcm, &counts);
  }
  const double output = counts.uiOutputSamples == 0 ? 1.0 : counts.uiOutputSamples;
  jb->dJBOutLossRate = counts.uiConcealedSamples / output;
  jb->dBlockRate = store->iDataLenBlocked / output;
  if (jb->iHasOps != 0 && jb->ops.pfnEndPeriod != nullptr) {
    jb->ops.pfnEndPeriod(jb->ops.pcm, jb->dJBOutLossRate);
  }
  store->iDataLenBlocked = 0;

  if (store->iLostNum < 0) {
    store->iLostNum = 0;
  }
  if (store->iTooLateNum > store->iLostNum) {
    store->iTooLateNum = store->iLostNum;
  }
  const int64_t expected = static_cast<int64_t>(store->iRecvNum) + store->iLostNum;
  if (store->iRecvNum > 0 && expected > 0) {
    jb->dTooLateRate = static_cast<double>(store->iTooLateNum) / expected;
    jb->dTotalLossRate = static_cast<double>(store->iLostNum) / expected;
  } else {
    jb->dJBOutLossRate = 1.0;
    jb->dTooLateRate = 0.0;
    jb->dTotalLossRate = 1.0;
  }
  if (jb->dTooLateRate > jb->dMaxTooLateRate) {
    jb->dMaxTooLateRate = jb->dTooLateRate;
  }
  jb->uiSumTooLate += static_cast<uint32_t>(store->iTooLateNum);
  const int64_t cumExpected = static_cast<int64_t>(store->uiTotalRecvNum) + store->iTotalLostNum;
  if (cumExpected != 0) {
    jb->dCumLossRatio = static_cast<double>(store->iTotalLostNum) / cumExpected;
  }
  store->iTooLateNum = 0;
  store->iRecvNum = 0;
  store->iLostNum = 0;

  if (jb->dJBOutLossRate > 0.05 || jb->dBlockRate > 0.02) {
    OXE_LOG(OXE_LOG_STREAM, OXE_LOG_DETAIL,
            "(ulChannelID=%d, pstJBmodule, JBOutLossRate = %5.2f, BlockRate = %5.2f)",
            static_cast<int32_t>(channel), jb->dJBOutLossRate, jb->dBlockRate);
    OXE_LOG(OXE_LOG_STREAM, OXE_LOG_DETAIL,
            "(ulChannelID=%d, pstJBmodule, TooLateToLossRate = %5.2f, TotalLossRate = %5.2f, "
            "PhysicsLossRate = %5.2f)",
            static_cast<int32_t>(channel), jb->dTooLateRate, jb->dTotalLossRate,
            jb->dTotalLossRate - jb->dTooLateRate);
  }
  if (jb->dJBOutLossRate > jb->dTotalLossRate && jb->iCodecIsOpus == 0) {
    jb->dTotalLossRate = jb->dJBOutLossRate;
  }
  if (store->iTotalLostNum != jb->iLastReportedLost) {
    jb->iLastReportedLost = store->iTotalLostNum;
    OXE_LOG(OXE_LOG_STREAM, OXE_LOG_ERR,
            "(ulChannelID=%d, pstJBmodule, JBOutLossRate = %5.2f, BlockRate = %5.2f, "
            "TooLateToLossRate = %5.2f)",
            static_cast<int32_t>(channel), jb->dJBOutLossRate, jb->dBlockRate, jb->dTotalLossRate);
  }
  return OXE_JB_OK;
}

int32_t OXE_JB_GetStat(OXE_JB* jb, OXE_JB_Stat* stat) {
  if (jb == nullptr || stat == nullptr) {
    return OXE_JB_ERR_NULL;
  }
  Locked locked(jb);
  if (jb->iInitialised == 0) {
    return OXE_JB_ERR_NOT_INIT;
  }
  memset(stat, 0, sizeof(*stat));
  stat->iLastBufDelay = jb->iLastBufDelay;
  stat->iMaxBufDelay = jb->iMaxBufDelay;
  stat->iMeanBufDelay = static_cast<int32_t>(jb->dMeanBufDelay);
  stat->llSumBufDelay = jb->llSumBufDelay;
  stat->uiBufDelayCount = jb->uiBufDelayCount;
  stat->iCurPacketNum = jb->iCurPacketNum;
  stat->iMaxPacketNum = jb->iMaxPacketNum;
  stat->uiMaxTooLateRate = Percent(jb->dMaxTooLateRate);
  stat->uiTotalLossRate = Percent(jb->dTotalLossRate);
  stat->uiOutLossRate = Percent(jb->dJBOutLossRate);
  stat->uiCumLossRatio = Percent(jb->dCumLossRatio);
  stat->iCumLostNum = jb->store.iTotalLostNum;
  stat->uiJBDroppedNum = jb->store.uiJBLostNum;
  if (jb->iHasOps != 0 && jb->ops.pfnGetCounts != nullptr) {
    OXE_JB_PcmCounts counts = {1, 0, 0, 0, 0};
    jb->ops.pfnGetCounts(jb->ops.pcm, &counts);
    stat->uiPlcCount = counts.uiPlcCount;
    stat->uiTsmCount = counts.uiTsmCount;
    stat->uiStretchCount = counts.uiStretchCount;
  }
  stat->uiTooLateCount = jb->store.uiTooLateTotal;
  stat->iTargetBufDelay = jb->iTargetBufDelay;
  stat->iSamplesPerPacket = jb->timing.iSamplesPerPacket;
  memcpy(stat->auiJitterHist, jb->algm->auiJitterHist, sizeof(stat->auiJitterHist));
  stat->iJitter90 = jb->algm->iJitter90;
  stat->iJitter95 = jb->algm->iJitter95;
  stat->iJitter100 = jb->algm->iJitter100;
  jb->iMaxBufDelay = 0;
  jb->iMaxPacketNum = 0;
  return OXE_JB_OK;
}

int32_t OXE_JB_ResetStat(OXE_JB* jb) {
  if (jb == nullptr) {
    return OXE_JB_ERR_NULL;
  }
  Locked locked(jb);
  jb->dJBOutLossRate = 0.0;
  jb->dBlockRate = 0.0;
  jb->dTooLateRate = 0.0;
  jb->dTotalLossRate = 0.0;
  jb->dMaxTooLateRate = 0.0;
  jb->dCumLossRatio = 0.0;
  jb->iLastBufDelay = 0;
  jb->iMaxBufDelay = 0;
  jb->dMeanBufDelay = 0.0;
  jb->llSumBufDelay = 0;
  jb->uiBufDelayCount = 0;
  return OXE_JB_OK;
}

int32_t OXE_JB_GetPacketNum(OXE_JB* jb) {
  if (jb == nullptr) {
    return 0;
  }
  Locked locked(jb);
  return jb->store.iPacketNum;
}

uint32_t OXE_JB_GetSampleRate(OXE_JB* jb) {
  if (jb == nullptr) {
    return 0;
  }
  Locked locked(jb);
  return jb->timing.uiSampleRate;
}

int32_t OXE_JB_GetPlayoutTs(OXE_JB* jb, uint32_t* ts) {
  if (jb == nullptr || ts == nullptr) {
    return OXE_JB_ERR_NULL;
  }
  Locked locked(jb);
  if (jb->iInitialised == 0) {
    return OXE_JB_ERR_NOT_INIT;
  }
  *ts = jb->timing.uiPlayoutTs;
  return OXE_JB_OK;
}

int32_t OXE_JB_SetPlcMode(OXE_JB* jb, uint32_t plcMode) {
  if (jb == nullptr) {
    return OXE_JB_ERR_NULL;
  }
  if (plcMode > 1) {
    return OXE_JB_ERR_PLC_MODE;
  }
  Locked locked(jb);
  jb->plcMode = plcMode;
  OXE_JB_Algm_SetPlcMode(jb->algm, plcMode);
  return OXE_JB_OK;
}

int32_t OXE_JB_GetPlcMode(OXE_JB* jb, uint32_t* plcMode) {
  if (jb == nullptr || plcMode == nullptr) {
    return OXE_JB_ERR_NULL;
  }
  Locked locked(jb);
  *plcMode = jb->plcMode;
  return OXE_JB_OK;
}

OXE_JB_Timing* OXE_JB_GetTiming(OXE_JB* jb) { return jb == nullptr ? nullptr : &jb->timing; }
OXE_JB_PacketStore* OXE_JB_GetStore(OXE_JB* jb) { return jb == nullptr ? nullptr : &jb->store; }
OXE_JB_Algm* OXE_JB_GetAlgm(OXE_JB* jb) { return jb == nullptr ? nullptr : jb->algm; }

int32_t OXE_JB_GetAdjustDecision(OXE_JB* jb) {
  if (jb == nullptr) {
    return OXE_JB_ADJUST_NONE;
  }
  Locked locked(jb);
  return jb->iAdjustDecision;
}

void OXE_JB_Lock(OXE_JB* jb) {
  if (jb != nullptr) {
    OXE_OS_CriticalSection_Enter(jb->lock);
  }
}

void OXE_JB_Unlock(OXE_JB* jb) {
  if (jb != nullptr) {
    OXE_OS_CriticalSection_Leave(jb->lock);
  }
}

int32_t OXE_JB_CallWithLockLeft(OXE_JB* jb, void (*call)(void*), void* user) {
  if (jb == nullptr) {
    call(user);
    return 1;
  }
  const uint32_t generation = jb->uiGeneration.load(std::memory_order_acquire);
  const bool inFill = jb->fillThread.load(std::memory_order_relaxed) == std::this_thread::get_id();
  if (inFill) {
    jb->fillThread.store(std::thread::id(), std::memory_order_relaxed);
    OXE_OS_CriticalSection_Leave(jb->lock);
  }
  call(user);
  if (inFill) {
    OXE_OS_CriticalSection_Enter(jb->lock);
    jb->fillThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
  }
  return jb->uiGeneration.load(std::memory_order_acquire) == generation ? 1 : 0;
}
