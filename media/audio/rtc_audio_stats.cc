// The audio statistics' inspection run and report steps.
#include "media/audio/rtc_audio_stats.h"

#include "platform/os/step_clock.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "audio_engine/engine/oxe_audio.h"
#include "audio_engine/engine/oxe_voice_engine.h"
#include "audio_engine/vqm/oxe_vqm.h"
#include "media/audio/rtc_audio.h"
#include "media/audio/rtc_audio_control.h"
#include "media/audio/rtc_audio_defs.h"
#include "media/audio/rtc_audio_stream_port.h"
#include "media/common/media_log.h"

namespace rtc_audio_stats {

// Inspects a session's audio at intervals: each run gathers one snapshot of cumulative counters
// and levels, then raises up to three reports from it, each at its own period. The timer callback
// only posts a message; AudioInspectProcess does the work, through an installed gatherer or the
// default one, which walks the stream manager's list. One copy of the snapshot serves the media
// and QoS reports, another the UI report. Each copy has its own maps of counters saved per
// channel, because the periods end at different times. Rates and means come from subtracting those
// saved counters, so map entries must exist before the rates are computed.
constexpr uint32_t kUiPeriodTicks = 2;
constexpr uint32_t kMsPerTick = 1000;
constexpr uint32_t kBitsPerByte = 8;
// Keeps the divisor in PrintAudioDotData's loss correction, 100 minus the loss, at 1 or more.
constexpr uint32_t kMaxCountedLossPercent = 99;
constexpr uint32_t kPercent = 100;

constexpr uint32_t kDefaultSampleRate = 16000;
constexpr uint32_t kDefaultChannels = 1;
constexpr uint32_t kCodecTypeAudio = 1;

// The id comes back from the engine as the channel's user value. A failed lookup is reported and
// gives 0, so a record with streamUuid 0 can still carry valid figures.
uint64_t StreamUuid(int32_t channel) {
  uint64_t user = 0;
  const int32_t ret = OXE_GetChannelParams(channel, &user);
  if (ret != 0) {
    CRTCAudio::ReportOxeError("OXE_GetChannelParams", ret);
    MEDIA_LOG(kLogError, "err>OXE_GetChannelParams error");
    return 0;
  }
  return user;
}

// The fields the send stream's record and a receive stream's entry share:
// the stream, and the session coder's format (16 kHz mono without a coder).
// True when the session has a coder.
template <class StreamRecord>
bool FillStreamIdentity(IRTCAudioStreamMgr* mgr, const RTCAudioStreamInfoEntry& info,
                        StreamRecord* r) {
  r->Ssrc = info.uiSsrc;
  r->ChannelId = info.iChannel;
  // More than a display value for receive streams: EnsureMapEntries restarts the saved loss and
  // byte counters of a known channel when this is nonzero.
  r->Activity = static_cast<uint32_t>(info.iActive);
  r->streamUuid = StreamUuid(info.iChannel);
  uint32_t rate = 0;
  uint32_t channels = 0;
  const bool coder = mgr->GetCoderFormat(&rate, &channels);
  r->SampleRate = coder ? rate : kDefaultSampleRate;
  r->Channels = coder ? channels : kDefaultChannels;
  r->CodecType = kCodecTypeAudio;
  return coder;
}

// The engine's call statistics of one channel: zeros when the engine has
// none for it (the failure is recorded and the run goes on).
void ChannelStatistics(int32_t channel, OXE_ChannelStatistics* stats) {
  // Callers pass an uninitialised struct and get no return code, so clearing it first is what
  // makes their reads defined when the engine call fails.
  memset(stats, 0, sizeof(*stats));
  const int32_t ret = OXE_GetChannelStatistics(channel, stats);
  if (ret != 0) {
    CRTCAudio::ReportOxeError("OXE_GetChannelStatistics", ret);
  }
}

// The four measuring points of the engine's level blocks, and the words of
// one block.
enum LevelPoint { kLevelMicrophone = 0, kLevelChannelIn = 1, kLevelChannelOut = 2, kLevelSpeaker = 3 };
// Word offsets inside one level block. The two rings sit back to back: speech takes words 6 to 10
// and noise 11 to 15, so a change of kLevelRing also moves where the noise ring must start.
constexpr int32_t kLevelSpeechNow = 2;
constexpr int32_t kLevelNoiseNow = 5;
constexpr int32_t kLevelSpeechRing = 6;
constexpr int32_t kLevelNoiseRing = 11;
constexpr int32_t kLevelRing = 5;

void CopyLevels(const OXE_ChannelStatistics& stats, LevelPoint point, uint32_t* vel, int32_t* nel,
                int32_t* speech, int32_t* noise) {
  // The blocks lie one after another in LevelPoint order, so the enum's values are part of the
  // layout: kLevelSpeaker, 3, skips three whole blocks. The words are unsigned, and the casts
  // below bring back the sign of a negative level; 0xFFFFFFD8 becomes -40.
  const uint32_t* b = stats.auiWords + OXE_VQM_STAT_LEVELS + point * OXE_VQM_STAT_LEVEL_WORDS;
  *vel = b[kLevelSpeechNow];
  *nel = static_cast<int32_t>(b[kLevelNoiseNow]);
  for (int32_t i = 0; i < kLevelRing; ++i) {
    speech[i] = static_cast<int32_t>(b[kLevelSpeechRing + i]);
    noise[i] = static_cast<int32_t>(b[kLevelNoiseRing + i]);
  }
}

// The send channel's engine figures: microphone and channel-in levels, the
// capture errors and the send path's timing.
void GatherUpEngine(int32_t channel, AUDIO_DOTDATA_STATISTICS* r) {
  OXE_ChannelStatistics stats;
  ChannelStatistics(channel, &stats);
  CopyLevels(stats, kLevelMicrophone, &r->SrcCapVEL, &r->SrcCapNEL, r->MicSpeech, r->MicNoise);
  CopyLevels(stats, kLevelChannelIn, &r->SrcSndVEL, &r->SrcSndNEL, r->SendSpeech, r->SendNoise);
  const uint32_t* w = stats.auiWords;
  r->MicRecoderErrNum = w[OXE_VQM_STAT_CAPTURE_ERR];
  // The send path's nine timing words are read by position, so this order must match the engine's
  // block. Counts and delay sums are running totals here; UpdateUpRates later turns them into one
  // period's count and mean.
  const uint32_t* t = w + OXE_VQM_STAT_ENCODE;
  r->UpCaptureCnt = t[0];
  r->UpVqeMaxDelay = t[1];
  r->UpVqeDelaySum = t[2];
  r->UpCaptureMaxInterval = t[3];
  r->PreSendMaxDelay = t[4];
  r->PreSendDelaySum = t[5];
  r->UpEncSendPktCnt = t[6];
  r->UpEncSendMaxDelay = t[7];
  r->UpEncSendDelaySum = t[8];
  // Each getter below fails on its own: an error is reported and its field keeps the zero the run
  // started with, while the other figures are still gathered.
  float scale = 0.0f;
  int32_t ret = OXE_GetMicVolumeScale(&scale);
  if (ret == 0) {
    r->SrcMicVolumeScale = scale;
  } else {
    CRTCAudio::ReportOxeError("OXE_GetMicVolumeScale", ret);
  }
  int32_t level = 0;
  ret = OXE_GetInputLevel(&level);
  if (ret == 0) {
    // Only the low byte is kept, so levels up to 255 pass unchanged and 256 would read as 0.
    r->MicVolume = static_cast<uint8_t>(level & 0xFF);
  } else {
    CRTCAudio::ReportOxeError("OXE_GetInputLevel", ret);
    MEDIA_LOG(kLogError, "err>OXE_GetInputLevel error");
  }
  // Cleared again because the variable still holds the microphone's scale from the call above.
  scale = 0.0f;
  ret = OXE_GetChannelInputVolumeScale(channel, &scale);
  if (ret == 0) {
    r->SrcChanInputVolumeSacle = scale;
  } else {
    CRTCAudio::ReportOxeError("OXE_GetChannelInputVolumeScale", ret);
  }
}

// A receive channel's engine figures, and the record-wide playout figures,
// which the last receive stream gathered decides.
void GatherDownEngine(int32_t channel, AUDIO_DOTDATA_STATISTICS* r, AUDIO_DOWN_STREAM_STATISTICS* e) {
  OXE_ChannelStatistics stats;
  ChannelStatistics(channel, &stats);
  CopyLevels(stats, kLevelChannelOut, &e->DstRcvVEL, &e->DstRcvNEL, e->RcvSpeech, e->RcvNoise);
  CopyLevels(stats, kLevelSpeaker, &r->DstDownVEL, &r->DstDownNEL, r->DownSpeech, r->DownNoise);
  const uint32_t* w = stats.auiWords;
  r->SpeakerPlayErrNum = w[OXE_VQM_STAT_PLAY_ERR];
  r->SpeakerVolume = 1;
  float scale = 0.0f;
  const int32_t ret = OXE_GetSpeakerVolumeScale(&scale);
  if (ret == 0) {
    r->SpeakerVolumeScale = scale;
  } else {
    CRTCAudio::ReportOxeError("OXE_GetSpeakerVolumeScale", ret);
  }
  // Most of these words are copied as the engine gives them. UpdateDownRates derives the period's
  // loss from CumulativeLost, and the mean buffer length from BufferLengthSum and
  // BufferSampleCount, so those three must stay cumulative at this stage.
  e->CumulativeLost = w[OXE_STAT_JB_PKT_LOST];
  e->RenderErrCnt = w[OXE_VQM_STAT_PLAY_ERR];
  e->BufferLength = w[OXE_STAT_BUF_LEN];
  e->BufferMaxLength = w[OXE_STAT_BUF_MAX];
  e->BufferLengthSum = w[OXE_STAT_BUF_SUM];
  e->BufferSampleCount = w[OXE_STAT_BUF_COUNT];
  e->JbPktMaxNumDelay = w[OXE_STAT_PKT_MAX];
  e->JbPktCurNumDelay = w[OXE_STAT_PKT_CUR];
  // The same engine word as BufferLength. EstimateMos reads it from this field as the time the
  // jitter buffer holds the voice, so it has to be filled before the estimate.
  e->JbCurrentDelay = w[OXE_STAT_BUF_LEN];
  e->JbTargetDelay = w[OXE_STAT_JB_TARGET];
  e->ConcealedFrames = w[OXE_STAT_PLC_COUNT];
  e->StretchedFrames = w[OXE_STAT_JB_STRETCHED];
  e->ShrunkFrames = w[OXE_STAT_TSM_COUNT];
  e->LatePackets = w[OXE_STAT_JB_TOO_LATE];
  e->JbDroppedPackets = w[OXE_STAT_PKTS_DISCARDED];
  e->FreezeTime = w[OXE_VQM_STAT_SEQ_FREEZE];
  e->FreezeLossTime = w[OXE_VQM_STAT_LOSS_GAP];
  e->PlayTotalTime = w[OXE_VQM_STAT_TOTAL_GAP];
  e->FreezeLongLossTime = w[OXE_VQM_STAT_LOSS_FREEZE];
}

void GatherUp(IRTCAudioStreamMgr* mgr, const RTCAudioStreamInfoEntry& info,
              AUDIO_DOTDATA_STATISTICS* r) {
  // Marks the send half of the record as present; the later steps test ECount before they touch
  // it. It is set before any call that can fail, so a send stream without network statistics is
  // still reported, and a second send stream in the list is passed over.
  r->ECount = 1;
  // Reports without the send codec's own rate say 16 kHz when there is no coder.
  r->CodecSampleRate = FillStreamIdentity(mgr, info, r) ? 0 : kDefaultSampleRate;
  GatherUpEngine(info.iChannel, r);
  uint32_t jitter = 0;
  if (mgr->GetSendRemoteJitter(info.uiSsrc, &jitter) == 0) r->Jitter = jitter;
  // Not cleared here, so its fields may be read only after the call below returns 0. The early
  // return leaves RTT at zero, which EstimateMos then takes as no round trip known.
  NetATEStatistics net;
  int32_t active = 0;
  if (mgr->GetStreamNetStatistics(info.uiSsrc, &net, &active) != 0) {
    MEDIA_LOG(kLogError, "GetUpStreamQosStatistics upNetATE is null");
    return;
  }
  r->RTT = net.Rtt;
  r->SrcAudioBytesCount = net.ByteSnt;
  r->SrcLossFormRtcp = net.SntLosFormRtcp;
  r->PktSnd = net.PktSnt;
  r->RednRate = net.RedDph;
}

void GatherDown(IRTCAudioStreamMgr* mgr, const RTCAudioStreamInfoEntry& info,
                AUDIO_DOTDATA_STATISTICS* r, AUDIO_DOWN_STREAM_STATISTICS* e) {
  FillStreamIdentity(mgr, info, e);
  // Gathered before the network figures and independent of them: a receive stream whose network
  // statistics are missing keeps its levels, buffer lengths and loss count.
  GatherDownEngine(info.iChannel, r, e);
  NetATEStatistics net;
  int32_t active = 0;
  const bool haveNet = mgr->GetStreamNetStatistics(info.uiSsrc, &net, &active) == 0;
  if (!haveNet) {
    MEDIA_LOG(kLogError, "GetDownStreamsQosStatistics downNetATE is null");
  } else {
    e->RTT = net.Rtt;
    e->Jitter = net.Jitr;
    e->DstBytesReceived = net.ByteRecv;
    e->PktRecd = net.PktRecv;
    e->MaxContLostPkts = net.MaxCtnuLos5s;
    e->NetAteMaxDelay = net.uiNetAteMaxDelay;
    e->NetAteCurDelay = net.uiNetAteCurDelay;
    e->PktRecvMaxInterval = net.uiRecPktMaxInterval;
    e->RecPktCnt = net.uiRecPktCnt;
    e->RecvRednRate = net.RecvRedDph;
    // Narrowed to 16 bits, so the reported count starts over after 65535; 65537 errors read as 1.
    e->ParseErrors = static_cast<uint16_t>(net.PktParErrCnt);
    e->BurstLostPkts = net.BstPktLos;
    e->Bursts = net.BstLosCnt;
    e->BurstDensity = net.BstLosRate;
    e->NetLoss = net.NetLos;
    e->DstAudioRealLostRate = net.RtpLos;
    e->MeanRtpLoss = net.RtpLosMea;
  }
}

// The engine's MOS estimate of a receive stream. The estimator takes a
// round-trip delay and halves it into the one-way delay of its model: the
// network's round trip and, both ways, the time the jitter buffer holds the
// voice, so a buffer grown deep after a stall counts as the delay the
// listener hears. (The stream's active time would grow with the call and pin
// every estimate at the model's largest delay.) A receive front measures no
// round trip of its own in a call with one sender per direction: the far
// sender's reports carry no block about what we send, since its sending
// front receives nothing. The round trip to the far side is measured by our
// send stream from the far receiver's reports, so that one stands in for
// it; before the first such report the estimate leaves the network out.
void EstimateMos(int32_t channel, uint32_t sendRoundTripMs, AUDIO_DOWN_STREAM_STATISTICS* e) {
  float mos = 0.0f;
  // Zero stands for not measured. It also covers a stream whose network statistics failed, since
  // GatherDown then leaves RTT untouched.
  const uint32_t network = e->RTT != 0 ? e->RTT : sendRoundTripMs;
  // Worked in 64 bits because doubling a 32-bit delay and adding the round trip can pass the
  // 32-bit range; the sum is then capped at INT32_MAX for the engine's signed parameter. With no
  // RTT of its own, a send round trip of 80 ms and 120 ms held in the buffer, the engine is given
  // 80 + 240 = 320.
  const int64_t heldBothWays = 2 * static_cast<int64_t>(e->JbCurrentDelay);
  const int64_t heard = static_cast<int64_t>(network) + heldBothWays;
  const int32_t roundTrip = static_cast<int32_t>(std::min<int64_t>(heard, INT32_MAX));
  const int32_t ret = OXE_GetVQMResult(channel, roundTrip, &mos);
  if (ret == 0) {
    e->Mos = mos;
  } else {
    CRTCAudio::ReportOxeError("OXE_GetVQMResult", ret);
  }
}

// The default gatherer: the streams' own figures (stream information, their
// network adaptations), the engine's call statistics of their channels
// (levels, buffer lengths, lost counts, send-path timing) and the engine's
// per-channel MOS estimate.
void GatherFromStreams(CRTCAudio* owner, AUDIO_DOTDATA_STATISTICS* r) {
  // A null owner becomes a null manager, which the call below answers by leaving the record as it
  // is, so such a run reports zeros.
  RtcAudioGatherStreamStatistics(owner != nullptr ? owner->GetStreamMgr() : nullptr, r);
}

}  // namespace rtc_audio_stats

// Fills the record from the manager's stream list. The record must arrive zeroed: ECount decides
// whether a send stream was already taken, DownCount is used as the next free index in Down, and
// getters that fail leave their fields untouched.
void RtcAudioGatherStreamStatistics(IRTCAudioStreamMgr* mgr, AUDIO_DOTDATA_STATISTICS* r) {
  using namespace rtc_audio_stats;  // NOLINT: this file's own helpers
  if (mgr == nullptr || r == nullptr) {
    return;
  }
  AllStreamsInfo info;
  memset(&info, 0, sizeof(info));
  mgr->RTCAudioGetAllStreamInfo(&info);
  // The count is capped at the array's size before it bounds the loop, so a larger ucCount cannot
  // lead the reads past astStream.
  const uint32_t count = info.ucCount < RTC_AUDIO_MAX_STREAM_INFO ? info.ucCount
                                                                  : RTC_AUDIO_MAX_STREAM_INFO;
  // Runs parallel to r->Down: index k is the same stream in both, which lets the MOS pass after
  // the loop pair each entry with its engine channel.
  int32_t downChannels[kAudioStatsMaxDownStreams] = {};
  for (uint32_t i = 0; i < count; ++i) {
    const RTCAudioStreamInfoEntry& entry = info.astStream[i];
    // Entries without an engine channel or without an Ssrc have nothing to look up by, so they are
    // left out of the record altogether.
    if (entry.iChannel < 0 || entry.uiSsrc == 0) {
      continue;
    }
    if (entry.iDirection == RTC_AUDIO_DIR_SEND) {
      // The first send stream wins. The test is nested rather than joined to the direction check
      // so that a further send stream ends here and does not fall into the receive branch.
      if (r->ECount == 0) GatherUp(mgr, entry, r);
    } else if (r->DownCount < kAudioStatsMaxDownStreams) {
      downChannels[r->DownCount] = entry.iChannel;
      GatherDown(mgr, entry, r, &r->Down[r->DownCount]);
      ++r->DownCount;
    }
  }
  // After every stream: the send stream's round trip may come after the
  // receive streams in the list.
  for (uint32_t k = 0; k < r->DownCount; ++k) EstimateMos(downChannels[k], r->RTT, &r->Down[k]);
}

namespace rtc_audio_stats {

std::atomic<RtcAudioStatsGatherFunc> g_gatherer{nullptr};
// Shared by every session's runs (all on "rtc_m_a"): every second call logs.
std::atomic<int32_t> g_dotLogCalls{0};

// new - saved, taken modulo 2^32 minus one when the counter went backwards.
uint32_t Delta(uint32_t now, uint32_t saved) {
  // With saved 4294967290 and now 5, the 32-bit subtraction gives 11 and the result is 10. A
  // counter that restarts instead of wrapping gives a huge value, which is why EnsureMapEntries
  // zeroes the saved loss and byte counts when a channel is reused.
  return now >= saved ? now - saved : now - saved - 1;
}

void RaiseMax(uint32_t* saved, uint32_t value) {
  if (value > *saved) {
    *saved = value;
  }
}

// Rewrites the send half of the record from running totals to figures for one period, and moves
// the saved counters forward. Both arguments change, so a record may go through it once. The
// caller guarantees a period above zero, as it is a divisor here.
void UpdateUpRates(AUDIO_DOTDATA_STATISTICS* r, CRTCAudioStatistcs::UpSaved* u, uint32_t period,
                   uint32_t periodMs) {
  // When a counter went backwards the rate keeps its gathered value for this period. The saved
  // value is still replaced below, so the next period measures from the new start.
  if (r->PktSnd >= u->pktSent) {
    r->PktRate = (r->PktSnd - u->pktSent) / period;
  }
  if (r->SrcAudioBytesCount >= u->bytesSent) {
    const uint32_t bytes = r->SrcAudioBytesCount - u->bytesSent;
    // Bits per millisecond, which is kbit/s: 8000 bytes over 2000 ms give 64000 / 2000 = 32. The
    // product is widened because bytes * 8 no longer fits 32 bits from 536870912 bytes on.
    r->SrcAudioBitRate = static_cast<uint32_t>(static_cast<uint64_t>(bytes) * kBitsPerByte / periodMs);
    r->SrcIncBytes = bytes;
  }
  u->pktSent = r->PktSnd;
  u->bytesSent = r->SrcAudioBytesCount;
  // The two tests together mean strictly greater, so captures is at least 1 wherever it divides
  // below.
  if (r->UpCaptureCnt >= u->captureCount && r->UpCaptureCnt != u->captureCount) {
    const uint32_t captures = r->UpCaptureCnt - u->captureCount;
    // The running total has to be saved before the record's field is overwritten with the period's
    // count; in the other order the next period would subtract from the wrong base.
    u->captureCount = r->UpCaptureCnt;
    r->UpCaptureCnt = captures;
    // The record holds the last run's maximum, while the saved one spans the runs since the
    // previous report, as collected by TrackPeriodMaxima.
    r->UpVqeMaxDelay = u->maxVqeDelay;
    // The growth of the delay sum over the growth of the count: a sum going from 1000 to 1600
    // across 30 captures gives a mean of 20. The saved sums move on only after both means are
    // taken.
    r->UpVqeMeanDelay = Delta(r->UpVqeDelaySum, u->vqeDelaySum) / captures;
    r->UpCaptureMaxInterval = u->maxCaptureInterval;
    r->UpCaptureMeanInterval = periodMs / captures;
    r->PreSendMaxDelay = u->maxPreSendDelay;
    r->PreSendMeanDelay = Delta(r->PreSendDelaySum, u->preSendDelaySum) / captures;
    u->vqeDelaySum = r->UpVqeDelaySum;
    u->preSendDelaySum = r->PreSendDelaySum;
  }
  if (r->UpEncSendPktCnt >= u->encSendCount && r->UpEncSendPktCnt != u->encSendCount) {
    const uint32_t sent = r->UpEncSendPktCnt - u->encSendCount;
    u->encSendCount = r->UpEncSendPktCnt;
    r->UpEncSendPktCnt = sent;
    r->UpEncSendMaxDelay = u->maxEncSendDelay;
    r->UpEncSendMeanDelay = Delta(r->UpEncSendDelaySum, u->encSendDelaySum) / sent;
    u->encSendDelaySum = r->UpEncSendDelaySum;
  }
  // Cleared whether or not packets flowed, so that each period's maxima start afresh.
  u->maxVqeDelay = u->maxCaptureInterval = u->maxPreSendDelay = u->maxEncSendDelay = 0;
}

// The receive counterpart of UpdateUpRates, with the same in-place rewrite. Its differences go
// through Delta, so a counter that wrapped still yields a figure instead of being skipped.
void UpdateDownRates(AUDIO_DOWN_STREAM_STATISTICS* e, CRTCAudioStatistcs::DownSaved* v,
                     uint32_t periodMs) {
  e->PktLoss = Delta(e->CumulativeLost, v->cumulativeLost);
  const uint32_t bytes = Delta(e->DstBytesReceived, v->bytesReceived);
  e->DstAudioBitRate = static_cast<uint32_t>(static_cast<uint64_t>(bytes) * kBitsPerByte / periodMs);
  e->DstIncBytes = bytes;
  e->BufferMaxLength = v->maxBufferLength;
  e->NetAteMaxDelay = v->maxNetAteDelay;
  e->JbPktMaxNumDelay = v->maxJbPktDelay;
  e->PktRecvMaxInterval = v->maxRecvInterval;
  e->BufferMeanLength = 0;
  const uint32_t samples = Delta(e->BufferSampleCount, v->bufferSampleCount);
  // No new buffer samples means nothing to divide by; the mean stays at the 0 set above. The saved
  // count and the saved sum advance together, since a mean needs both taken from the same moment.
  if (samples != 0) {
    v->bufferSampleCount = e->BufferSampleCount;
    e->BufferSampleCount = samples;
    e->BufferMeanLength = Delta(e->BufferLengthSum, v->bufferLengthSum) / samples;
    v->bufferLengthSum = e->BufferLengthSum;
  }
  e->PktRecvMeanInterval = 0;
  const uint32_t arrivals = Delta(e->RecPktCnt, v->recvPktCount);
  if (arrivals != 0) {
    v->recvPktCount = e->RecPktCnt;
    // Arrivals spread evenly over the period: 100 packets in 2000 ms give 20 ms. The longest
    // single gap is reported separately in PktRecvMaxInterval.
    e->PktRecvMeanInterval = periodMs / arrivals;
    e->RecPktCnt = arrivals;
  }
  v->cumulativeLost = e->CumulativeLost;
  v->bytesReceived = e->DstBytesReceived;
  v->maxBufferLength = v->maxNetAteDelay = v->maxJbPktDelay = v->maxRecvInterval = 0;
}

}  // namespace rtc_audio_stats

// Takes effect from the next inspection run; a run that already loaded the earlier function
// finishes with it. Passing null brings back GatherFromStreams.
void RtcAudioSetStatsGatherer(RtcAudioStatsGatherFunc gatherer) {
  rtc_audio_stats::g_gatherer.store(gatherer);
}

// Puts the shared call counter back to an even value, so the next PrintAudioDotData call logs.
void RtcAudioStatsResetForTesting() { rtc_audio_stats::g_dotLogCalls.store(0); }

CRTCAudioStatistcs::CRTCAudioStatistcs(CRTCAudio* owner)
    : CRTCStatistcs(owner, 0, AudioInspectTimerFunc, nullptr) {
  // Both records are cleared and copied as raw bytes here and in every run, so their type has to
  // stay plain data, without members that own anything.
  memset(&m_qosRecord, 0, sizeof(m_qosRecord));
  memset(&m_uiRecord, 0, sizeof(m_uiRecord));
  MEDIA_LOG(kLogInfo, "CRTCAudioStatistcs");
}

CRTCAudioStatistcs::~CRTCAudioStatistcs() { MEDIA_LOG(kLogInfo, "~CRTCAudioStatistcs"); }

void AudioInspectTimerFunc(CRTCStatistcs* statistics) {
  if (statistics == nullptr) {
    MEDIA_LOG(kLogError, "pAudioStatistcs is null!");
    return;
  }
  // On a virtual clock the session's receive rounds post the inspections,
  // each virtual second (CRTCAudio::InspectOnVirtualClock).
  if (platform::os::ClockIsVirtual()) return;
  // The inspection is handed to the message receiver instead of being run in the timer's callback,
  // because the saved maps and records are used without a lock. Without an owner there is no one
  // to post to and the tick is dropped.
  CRTCAudio* owner = static_cast<CRTCAudio*>(statistics->GetOwner());
  if (owner != nullptr) {
    owner->AudioSendAsynMsg(MEDIA_MSG_ASYN_AUDIO_INSPECT, 0, 0, nullptr, 0, kRtcAudioMsgRecvId);
  }
}

// Gives every channel in the record its saved counters before they are looked up. QoS and UI
// entries are inserted as pairs, so testing the QoS map alone is enough. A new entry starts at
// zero, which makes the first period's difference the whole counter.
void CRTCAudioStatistcs::EnsureMapEntries(const AUDIO_DOTDATA_STATISTICS& record) {
  if (record.ECount != 0 && m_qosUp.find(record.ChannelId) == m_qosUp.end()) {
    m_qosUp[record.ChannelId] = UpSaved{};
    m_uiUp[record.ChannelId] = UpSaved{};
  }
  const uint32_t count =
      record.DownCount < kAudioStatsMaxDownStreams ? record.DownCount : kAudioStatsMaxDownStreams;
  for (uint32_t k = 0; k < count; ++k) {
    const AUDIO_DOWN_STREAM_STATISTICS& entry = record.Down[k];
    auto found = m_qosDown.find(entry.ChannelId);
    if (found == m_qosDown.end()) {
      m_qosDown[entry.ChannelId] = DownSaved{};
      m_uiDown[entry.ChannelId] = DownSaved{};
    } else if (entry.Activity != 0) {
      // A new stream on a reused channel: its counters start from zero.
      found->second.cumulativeLost = found->second.bytesReceived = 0;
      // The UI report keeps its own saved values and needs the same restart. Left at 1000 while
      // the new stream has counted 10, Delta would give 4294966305 lost packets.
      DownSaved& ui = m_uiDown[entry.ChannelId];
      ui.cumulativeLost = ui.bytesReceived = 0;
    }
  }
}

// Folds one run's maxima into the saved entries, where they wait for the report that ends the
// period: runs with a BufferMaxLength of 60, 140 and 80 report 140. Channels without an entry are
// skipped, so EnsureMapEntries has to come first.
void CRTCAudioStatistcs::TrackPeriodMaxima(const AUDIO_DOTDATA_STATISTICS& record, DownMap* down,
                                           UpMap* up) {
  using rtc_audio_stats::RaiseMax;
  const uint32_t count =
      record.DownCount < kAudioStatsMaxDownStreams ? record.DownCount : kAudioStatsMaxDownStreams;
  for (uint32_t k = 0; k < count; ++k) {
    const AUDIO_DOWN_STREAM_STATISTICS& e = record.Down[k];
    auto found = down->find(e.ChannelId);
    if (found == down->end()) continue;
    RaiseMax(&found->second.maxBufferLength, e.BufferMaxLength);
    RaiseMax(&found->second.maxNetAteDelay, e.NetAteMaxDelay);
    RaiseMax(&found->second.maxJbPktDelay, e.JbPktMaxNumDelay);
    RaiseMax(&found->second.maxRecvInterval, e.PktRecvMaxInterval);
  }
  if (record.ECount == 0) return;
  auto found = up->find(record.ChannelId);
  if (found == up->end()) return;
  RaiseMax(&found->second.maxVqeDelay, record.UpVqeMaxDelay);
  RaiseMax(&found->second.maxCaptureInterval, record.UpCaptureMaxInterval);
  RaiseMax(&found->second.maxPreSendDelay, record.PreSendMaxDelay);
  RaiseMax(&found->second.maxEncSendDelay, record.UpEncSendMaxDelay);
}

void CRTCAudioStatistcs::UpdatePeriodRates(AUDIO_DOTDATA_STATISTICS* record, DownMap* down,
                                           UpMap* up, uint32_t periodTicks) {
  if (periodTicks == 0) return;
  // A period is counted in inspection runs and no clock is read, so every rate rests on the runs
  // being one second apart.
  const uint32_t periodMs = periodTicks * rtc_audio_stats::kMsPerTick;
  if (record->ECount != 0) {
    auto found = up->find(record->ChannelId);
    if (found != up->end()) {
      rtc_audio_stats::UpdateUpRates(record, &found->second, periodTicks, periodMs);
    }
  }
  const uint32_t count =
      record->DownCount < kAudioStatsMaxDownStreams ? record->DownCount : kAudioStatsMaxDownStreams;
  for (uint32_t k = 0; k < count; ++k) {
    auto found = down->find(record->Down[k].ChannelId);
    if (found != down->end()) {
      rtc_audio_stats::UpdateDownRates(&record->Down[k], &found->second, periodMs);
    }
  }
}

// Adds onto the totals instead of setting them. It relies on the record being zeroed at the start
// of the run, on being called once per record, and on UpdatePeriodRates having filled in the bit
// rates before.
void CRTCAudioStatistcs::SumBitRates(AUDIO_DOTDATA_STATISTICS* record) {
  if (record->ECount != 0) {
    record->UpBitRateTotal += record->SrcAudioBitRate;
  }
  const uint32_t count =
      record->DownCount < kAudioStatsMaxDownStreams ? record->DownCount : kAudioStatsMaxDownStreams;
  for (uint32_t k = 0; k < count; ++k) {
    record->DownBitRateTotal += record->Down[k].DstAudioBitRate;
  }
}

void CRTCAudioStatistcs::PrintAudioDotData(const AUDIO_DOTDATA_STATISTICS& r) {
  using namespace rtc_audio_stats;  // NOLINT: this file's own constants
  // fetch_add returns the value before the addition, so the first call sees 0 and logs, the second
  // sees 1 and returns.
  if ((g_dotLogCalls.fetch_add(1) & 1) != 0) {
    return;
  }
  static const AUDIO_DOWN_STREAM_STATISTICS kNoStream = {};
  const AUDIO_DOWN_STREAM_STATISTICS& d0 = r.DownCount != 0 ? r.Down[0] : kNoStream;
  MEDIA_LOG(kLogInfo,
            "MicSpeech(%d, %d, %d, %d, %d), MicNoise(%d, %d, %d, %d, %d), DownSpeech(%d, %d, %d, "
            "%d, %d), DownNoise(%d, %d, %d, %d, %d), SendSpeech(%d, %d, %d, %d, %d), "
            "SendNoise(%d, %d, %d, %d, %d), RcvSpeech(%d, %d, %d, %d, %d), RcvNoise(%d, %d, %d, "
            "%d, %d)",
            r.MicSpeech[0], r.MicSpeech[1], r.MicSpeech[2], r.MicSpeech[3], r.MicSpeech[4],
            r.MicNoise[0], r.MicNoise[1], r.MicNoise[2], r.MicNoise[3], r.MicNoise[4],
            r.DownSpeech[0], r.DownSpeech[1], r.DownSpeech[2], r.DownSpeech[3], r.DownSpeech[4],
            r.DownNoise[0], r.DownNoise[1], r.DownNoise[2], r.DownNoise[3], r.DownNoise[4],
            r.SendSpeech[0], r.SendSpeech[1], r.SendSpeech[2], r.SendSpeech[3], r.SendSpeech[4],
            r.SendNoise[0], r.SendNoise[1], r.SendNoise[2], r.SendNoise[3], r.SendNoise[4],
            d0.RcvSpeech[0], d0.RcvSpeech[1], d0.RcvSpeech[2], d0.RcvSpeech[3], d0.RcvSpeech[4],
            d0.RcvNoise[0], d0.RcvNoise[1], d0.RcvNoise[2], d0.RcvNoise[3], d0.RcvNoise[4]);
  // Fields cast to int32_t to match %d print as signed: an Ssrc of 3000000000 appears as
  // -1294967296. The uuid is cast because uint64_t is not unsigned long long on every platform,
  // and %llu expects exactly that.
  MEDIA_LOG(kLogInfo,
            "E Count: %d, Ssrc:%d, streamUuid:%llu, SrcChanInputVolumeSacle=%f, SrcSndVEL=%d, "
            "SrcSndNEL=%d, ChannelId=%d, SrcAudioBitRate=%d, RTT=%d, Jitter=%d, "
            "SrcAudioBytesCount=%u, SrcLossFormRtcp=%d, CodecType=%d, SampleRate=%d, "
            "CodecSampleRate=%d, Channels=%d ,PktSnd=%d, PktRate=%d, RednRate=%d, SrcIncBytes=%u, "
            "UpCaptureCnt=%u, UpVqeMaxDelay=%u, UpVqeMeanDelay=%u, UpCaptureMaxInterval=%u, "
            "UpCaptureMeanInterval=%u, PreSendMaxDelay=%u, PreSendMeanDelay=%u, "
            "UpEncSendPktCnt=%u, UpEncSendMaxDelay=%u, UpEncSendMeanDelay=%u, "
            "UpMosAfterVqe=%.2f, UpMosBeforeVqe=%.2f, UpCaptureMaxJitter=%u, "
            "UpCaptureMeanJitter=%u",
            static_cast<int32_t>(r.ECount), static_cast<int32_t>(r.Ssrc),
            static_cast<unsigned long long>(r.streamUuid),
            static_cast<double>(r.SrcChanInputVolumeSacle), static_cast<int32_t>(r.SrcSndVEL),
            r.SrcSndNEL, r.ChannelId, static_cast<int32_t>(r.SrcAudioBitRate),
            static_cast<int32_t>(r.RTT), static_cast<int32_t>(r.Jitter), r.SrcAudioBytesCount,
            static_cast<int32_t>(r.SrcLossFormRtcp), static_cast<int32_t>(r.CodecType),
            static_cast<int32_t>(r.SampleRate), static_cast<int32_t>(r.CodecSampleRate),
            static_cast<int32_t>(r.Channels), static_cast<int32_t>(r.PktSnd),
            static_cast<int32_t>(r.PktRate), static_cast<int32_t>(r.RednRate), r.SrcIncBytes,
            r.UpCaptureCnt, r.UpVqeMaxDelay, r.UpVqeMeanDelay, r.UpCaptureMaxInterval,
            r.UpCaptureMeanInterval, r.PreSendMaxDelay, r.PreSendMeanDelay, r.UpEncSendPktCnt,
            r.UpEncSendMaxDelay, r.UpEncSendMeanDelay, static_cast<double>(r.UpMosAfterVqe),
            static_cast<double>(r.UpMosBeforeVqe), r.UpCaptureMaxJitter, r.UpCaptureMeanJitter);
  uint32_t total = 0;
  const uint32_t count =
      r.DownCount < kAudioStatsMaxDownStreams ? r.DownCount : kAudioStatsMaxDownStreams;
  for (uint32_t k = 0; k < count; ++k) {
    const AUDIO_DOWN_STREAM_STATISTICS& e = r.Down[k];
    MEDIA_LOG(kLogInfo,
              "D[%d]: Ssrc:%d, streamUuid:%llu, DstRcvVEL=%d, DstRcvNEL=%d, ChannelId=%d, "
              "DstAudioBitRate=%d, DstAudioRealLostRate=%d, RTT=%d, Jitter=%d, "
              "DstBytesReceived=%u, CodecType=%d, SampleRate=%d, Channels=%d, PktRecd=%d, "
              "PktLoss=%d, MaxContLostPkts=%d, Mos=%.2f, SrtpUnpackErrCnt=%d, RenderErrCnt=%d, "
              "BufferLength=%d, DstIncBytes=%u, RecvRednRate=%d, BufferMaxLength=%u, "
              "BufferMeanLength=%u, NetAteMaxDelay=%u, NetAteCurDelay=%u, JbPktMaxNumDelay=%u, "
              "JbPktCurNumDelay=%u, RecPktCnt=%u, PktRecvMaxInterval=%u, "
              "PktRecvMeanInterval=%u, FreezeTime=%u, FreezeLossTime=%u, "
              "FreezeLongLossTime=%u, PlayTotalTime=%u, DownAfterDecod=%.2f",
              static_cast<int32_t>(k), static_cast<int32_t>(e.Ssrc),
              static_cast<unsigned long long>(e.streamUuid), static_cast<int32_t>(e.DstRcvVEL),
              e.DstRcvNEL, e.ChannelId, static_cast<int32_t>(e.DstAudioBitRate),
              static_cast<int32_t>(e.DstAudioRealLostRate), static_cast<int32_t>(e.RTT),
              static_cast<int32_t>(e.Jitter), e.DstBytesReceived,
              static_cast<int32_t>(e.CodecType), static_cast<int32_t>(e.SampleRate),
              static_cast<int32_t>(e.Channels), static_cast<int32_t>(e.PktRecd),
              static_cast<int32_t>(e.PktLoss), static_cast<int32_t>(e.MaxContLostPkts),
              static_cast<double>(e.Mos), static_cast<int32_t>(e.SrtpUnpackErrCnt),
              static_cast<int32_t>(e.RenderErrCnt), static_cast<int32_t>(e.BufferLength),
              e.DstIncBytes, static_cast<int32_t>(e.RecvRednRate), e.BufferMaxLength,
              e.BufferMeanLength, e.NetAteMaxDelay, e.NetAteCurDelay, e.JbPktMaxNumDelay,
              e.JbPktCurNumDelay, e.RecPktCnt, e.PktRecvMaxInterval, e.PktRecvMeanInterval,
              e.FreezeTime, e.FreezeLossTime, e.FreezeLongLossTime, e.PlayTotalTime,
              static_cast<double>(e.DownAfterDecod));
    // Scales the received rate up to what was sent before the loss: 40 kbit/s at 20 percent loss
    // counts as 4000 / 80 = 50. At 100 percent the divisor would be zero, and above that the
    // unsigned subtraction would wrap, so such streams add nothing.
    if (e.DstAudioRealLostRate <= kMaxCountedLossPercent) {
      total += e.DstAudioBitRate * kPercent / (kPercent - e.DstAudioRealLostRate);
    }
  }
  // Stored after the early return at the top, so the total is refreshed on the calls that log and
  // keeps its last value on the others.
  m_uiTotalBitrate.store(total);
  MEDIA_LOG(kLogInfo,
            "SrcCapVEL:%u, SrcCapNEL=%d, SrcMicVolumeScale=%.2f, MicVolume=%d, "
            "MicRecoderErrNum=%d DstDownVEL:%u, DstDownNEL=%d, SpeakerVolume=%d, "
            "SpeakerPlayErrNum=%d",
            r.SrcCapVEL, r.SrcCapNEL, static_cast<double>(r.SrcMicVolumeScale),
            static_cast<int32_t>(r.MicVolume), static_cast<int32_t>(r.MicRecoderErrNum),
            r.DstDownVEL, r.DstDownNEL, static_cast<int32_t>(r.SpeakerVolume),
            static_cast<int32_t>(r.SpeakerPlayErrNum));
}

void CRTCAudioStatistcs::RaiseReport(uint32_t eventId, AUDIO_DOTDATA_STATISTICS* record) {
  CRTCAudio* owner = static_cast<CRTCAudio*>(GetOwner());
  if (owner == nullptr) {
    // Without an owner there is no session to name and no delivery gate to pass, so the event goes
    // out directly with session id 0.
    RtcAudioRaiseEvent(eventId, 0, record, sizeof(*record));
    return;
  }
  // A report about the session's audio: nothing once the application
  // closed its streams or deleted the session (the statistics run on the
  // audio thread until the close's work stops them).
  MediaDeliver(owner->StreamDeliveries(), RtcAudioRaiseEvent, eventId, owner->GetSessionId(), record,
               static_cast<uint32_t>(sizeof(*record)));
}

void CRTCAudioStatistcs::GetCaptureAndPlayStat(AUDIO_DOTDATA_STATISTICS* record) {
  memset(record->AUDIO_CAP_PLAY_STATISTICS, 0, sizeof(record->AUDIO_CAP_PLAY_STATISTICS));
  OXE_ClkBufStatistics stats;
  // Cleared because the copy below happens even after a failed call; the report then carries zeros
  // wherever the engine wrote nothing.
  memset(&stats, 0, sizeof(stats));
  const int32_t ret = OXE_GetRecAndPlayStats(&stats);
  if (ret != 0) {
    CRTCAudio::ReportOxeError("OXE_GetRecAndPlayStats", ret);
  }
  static_assert(sizeof(stats) >= sizeof(record->AUDIO_CAP_PLAY_STATISTICS),
                "the engine's capture and playout record covers the copied part");
  // Copies the leading bytes of the engine's struct as they are, so the record's array follows the
  // engine's field order. The size check above keeps the read inside stats.
  memcpy(record->AUDIO_CAP_PLAY_STATISTICS, &stats, sizeof(record->AUDIO_CAP_PLAY_STATISTICS));
}

// Runs for the QoS report alone, after the gathering. If the engine cannot name the send codec,
// CodecSampleRate stays as GatherUp left it: 0 with a coder, 16000 without one.
void CRTCAudioStatistcs::GetUpEncodeSampleStatistics(AUDIO_DOTDATA_STATISTICS* record) {
  if (record->ECount == 0 || record->Ssrc == 0) return;
  OXE_CodecInst codec;
  memset(&codec, 0, sizeof(codec));
  const int32_t ret = OXE_GetCurrentSendCodec(record->ChannelId, &codec, nullptr);
  if (ret != 0) {
    CRTCAudio::ReportOxeError("OXE_GetCurrentSendCodec", ret);
    return;
  }
  record->CodecSampleRate = static_cast<uint32_t>(codec.iSampleFreq);
}

void CRTCAudioStatistcs::AudioInspectProcess() {
  using namespace rtc_audio_stats;  // NOLINT: this file's own constants
  // Set for the length of the run and cleared on the last line. The function has no return in
  // between; one added later would have to clear it too.
  SetInspecting(1);
  memset(&m_qosRecord, 0, sizeof(m_qosRecord));
  memset(&m_uiRecord, 0, sizeof(m_uiRecord));
  // Loaded once into a local, so the null test and the call see the same function even if another
  // gatherer is installed meanwhile.
  RtcAudioStatsGatherFunc gather = g_gatherer.load();
  (gather != nullptr ? gather : GatherFromStreams)(static_cast<CRTCAudio*>(GetOwner()), &m_qosRecord);
  // The default gatherer stops at the limit by itself; an installed one might not, and DownCount
  // bounds the loops over Down.
  if (m_qosRecord.DownCount > kAudioStatsMaxDownStreams) {
    m_qosRecord.DownCount = kAudioStatsMaxDownStreams;
  }
  if (m_qosRecord.ECount != 0) {
    // Read on every run but reset only after a QoS report, so all three reports show the jitter
    // since the last QoS period ended.
    m_qosRecord.UpCaptureMaxJitter = GetSendIntervalJitterMax();
    m_qosRecord.UpCaptureMeanJitter = GetSendIntervalJitterAvg();
  }
  // The copy must be taken while the counters are still cumulative. The QoS step rewrites its
  // record in place, and a later copy would give the UI step period figures to subtract from.
  memcpy(&m_uiRecord, &m_qosRecord, sizeof(m_uiRecord));
  EnsureMapEntries(m_qosRecord);
  TrackPeriodMaxima(m_qosRecord, &m_qosDown, &m_qosUp);
  m_qosRecord.Capability = m_qosRecord.Capability2 = GetCapability();

  const uint32_t mediaPeriod = GetMediaDotFrequency();
  // The tick runs from 1 up to the period and the report falls due when it gets there: with a
  // period of 3, runs at 1 and 2 only count, the run at 3 reports and sets it back to 1. A period
  // of 0 turns the report off.
  if (m_uiCapPlayTick < mediaPeriod) {
    ++m_uiCapPlayTick;
  } else if (mediaPeriod != 0) {
    m_uiCapPlayTick = 1;
    GetCaptureAndPlayStat(&m_qosRecord);
    // Raised before the QoS step, so it carries the running totals. Moved below that step, it
    // would show period figures whenever both reports fall due in the same run.
    RaiseReport(MEDIA_EVENT_AUDIO_DOTDATA, &m_qosRecord);
  }
  const uint32_t qosPeriod = GetQosDotFrequency();
  if (m_uiQosTick < qosPeriod) {
    ++m_uiQosTick;
  } else if (qosPeriod != 0) {
    m_uiQosTick = 1;
    GetUpEncodeSampleStatistics(&m_qosRecord);
    // The order of these steps matters: the rates come first, since the sums add them up and the
    // log prints both, and the event is raised last, with the finished record.
    UpdatePeriodRates(&m_qosRecord, &m_qosDown, &m_qosUp, qosPeriod);
    SumBitRates(&m_qosRecord);
    PrintAudioDotData(m_qosRecord);
    ResetSendIntervalJitter();
    RaiseReport(MEDIA_EVENT_AUDIO_QOS_DOTDATA, &m_qosRecord);
  }
  // Set again here because the UI copy was taken before the QoS record received its capability.
  m_uiRecord.Capability = m_uiRecord.Capability2 = GetCapability();
  if (m_uiUiTick < kUiPeriodTicks) {
    ++m_uiUiTick;
  } else {
    m_uiUiTick = 1;
    GetCaptureAndPlayStat(&m_uiRecord);
    // Works on the UI maps, so the two-tick period is measured from the previous UI report,
    // whatever the QoS period is.
    UpdatePeriodRates(&m_uiRecord, &m_uiDown, &m_uiUp, kUiPeriodTicks);
    SumBitRates(&m_uiRecord);
    RaiseReport(MEDIA_EVENT_AUDIO_UI_REPORT, &m_uiRecord);
  }
  SetInspecting(0);
}
