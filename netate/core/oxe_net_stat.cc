/*
 * Keeps receive and send figures in a record owned by the caller. A received packet passes the
 * SSRC check, the gap histogram, the jitter average, the sequence and loss counters and last the
 * burst tracker, and an early return on the way leaves the later stages untouched. Reading with a
 * non-zero advance closes a report period by comparing the totals with those stored at the
 * previous close. A restart only disturbs the stored SSRC; the clearing itself happens when the
 * next packet is counted.
 */
#include "netate/core/oxe_net_stat.h"

#include "netate/log/netate_log_file.h"
#include "netate/osbase/oxe_string.h"

namespace {

constexpr uint32_t kRtpHeaderSize = 12;
// Floor for the receive clock rate; it also keeps the divisor that turns timestamp units into
// milliseconds above zero.
constexpr int32_t kMinClockRate = 8000;
constexpr uint32_t kJitterIgnoreMs = 10000;
constexpr uint32_t kJitterWarnMs = 2000;
// Forward steps below this move the last and highest sequence numbers. A late packet has a modulo
// distance close to 65536 and so moves neither.
constexpr uint32_t kMaxFollowedJump = 3000;
constexpr int32_t kMaxForwardStep = 30000;
constexpr uint32_t kFrameMs = 20;
constexpr uint32_t kRunClosingBurst = 16;
constexpr uint32_t kBurstSlotsExamined = 15;

struct BurstWindow {
  uint32_t lost;
  uint32_t bursts;
  uint8_t density;
};

// Opening a burst leaves uiEnd at its old value, which lies before the new uiStart. That is how a
// single loss is told from a burst: only a second loss puts uiEnd past uiStart.
void MarkLostFrame(OXE_NETSTAT_BURST_STRU* b, uint32_t pos) {
  OXE_NETSTAT_BURST_SLOT& slot = b->astSlot[b->usSlot];
  if (b->ucBurstOpen != 0) {
    slot.uiLost++;
    slot.uiEnd = pos;
    return;
  }
  b->uiSavedStart = slot.uiStart;
  b->uiSavedCount = 1;
  slot.uiLost = 1;
  slot.uiStart = pos;
  b->ucBurstOpen = 1;
}

// Turns one packet step into frames, with t the timestamp step in ms and k the sequence step. For
// t = 120 and k = 2 a packet holds 120 / (20 * 2) = 3 frames, so 3 frames are marked lost and 3
// received. A step outside 20 to 240 ms, such as the negative one of a late packet, changes
// nothing.
void TrackBurst(OXE_NETSTAT_BURST_STRU* b, int32_t t, uint32_t k) {
  if (t < 20 || t > 240 || k == 0) return;
  const uint32_t frames = static_cast<uint32_t>(t) / (kFrameMs * k);
  const uint32_t lost = frames * (k - 1);
  // The lost frames come before the received ones, so they take the numbers right after uiPos,
  // which moves once all are marked.
  for (uint32_t i = 1; i <= lost; ++i) MarkLostFrame(b, b->uiPos + i);
  if (lost > 0) {
    b->uiPos += lost;
    b->uiRecvRun = 0;
  }
  for (uint32_t i = 0; i < frames; ++i) {
    b->uiPos++;
    b->uiRecvRun++;
    // Shorter runs of received frames leave the slot open, so losses with fewer than 16 good
    // frames between them join into one burst.
    if (b->uiRecvRun < kRunClosingBurst) continue;
    OXE_NETSTAT_BURST_SLOT& slot = b->astSlot[b->usSlot];
    if (b->ucBurstOpen != 0 && slot.uiStart < slot.uiEnd) {
      b->ucBurstOpen = 0;
      b->usSlot = static_cast<uint16_t>((b->usSlot + 1) % OXE_NETSTAT_BURST_SLOTS);
    } else {
      // A lone lost frame makes no burst: the slot forgets it.
      slot.uiStart = b->uiSavedStart;
      slot.uiLost = b->uiSavedCount;
      b->ucBurstOpen = 0;
    }
  }
}

BurstWindow WindowResult(const OXE_NETSTAT_BURST_STRU* b) {
  // First frame of the window: uiPos 1000 gives 751. It is at least 1, so a zeroed slot, whose
  // uiEnd is 0, cannot match below.
  const uint32_t w =
      b->uiPos > OXE_NETSTAT_BURST_WINDOW ? b->uiPos - (OXE_NETSTAT_BURST_WINDOW - 1) : 1;
  uint32_t lost = 0;
  uint32_t bursts = 0;
  uint32_t span = 0;
  for (uint32_t i = 0; i < kBurstSlotsExamined; ++i) {
    const OXE_NETSTAT_BURST_SLOT& s = b->astSlot[i];
    // A burst that began before the window but reaches into it counts with all its losses and its
    // full length. A slot holding a single loss so far has uiEnd below uiStart and matches neither
    // case.
    if ((s.uiStart >= w && s.uiEnd > s.uiStart) || (s.uiStart < w && s.uiEnd >= w)) {
      lost += s.uiLost;
      bursts++;
      span += s.uiEnd - s.uiStart + 1;
    }
  }
  BurstWindow r = {lost, bursts, 0};
  if (span == 0) {
    r.density = 0;
  } else if (lost == span) {
    // Total loss would give 256, which does not fit the 8-bit field, so 255 stands for it. 3 lost
    // in a span of 4 gives 192.
    r.density = 255;
  } else {
    r.density = static_cast<uint8_t>(static_cast<uint64_t>(lost) * 256u / span);
  }
  return r;
}

void LogJitter(uint32_t m, uint32_t a, const OXE_NETSTAT_STRU* s, uint32_t ts, uint16_t seq) {
  NETATE_LOG(NETATE_MOD_NET, 0,
             "TIP: big jitter %u ,CurTime %u,LastTime %u,LastTS %u,CurTs %u,curSeq %u,lastseq %u",
             m, a, s->uiLastArrival, s->uiLastTs, ts, static_cast<uint32_t>(seq),
             static_cast<uint32_t>(s->usLastSeq));
}

}  // namespace

extern "C" {

// Sequence 2 after 65535 is -65533 before the correction and 3 after it.
int32_t OXE_NetStat_SeqDiff(uint16_t newSeq, uint16_t last) {
  int32_t d = static_cast<int32_t>(newSeq) - static_cast<int32_t>(last);
  if (d < -32768) return d + 65536;
  // A packet more than half the number space ahead is one that lies behind
  // across the wrap: its distance is negative like that of any late packet.
  if (d > 32768) return d - 65536;
  return d;
}

int32_t OXE_NetStat_TsDiff(uint32_t newTs, uint32_t last) {
  // The unsigned subtraction wraps, so 5 after 0xFFFFFFFB gives 10.
  return static_cast<int32_t>(newTs - last);
}

void OXE_NetStat_Update_Statistics(OXE_NETSTAT_STRU* stat, const OXE_Packet* packet,
                                   uint32_t jitterRestart) {
  if (stat == nullptr || packet == nullptr || packet->uiDataLen < kRtpHeaderSize ||
      packet->uiDataLen > OXE_PACKET_DATA_SIZE) {
    return;
  }
  const uint8_t* bytes = packet->aucData;
  const uint16_t s = NetATE_Read16(bytes + 2);
  const uint32_t ts = NetATE_Read32(bytes + 4);
  const uint32_t ssrc = NetATE_Read32(bytes + 8);
  const uint32_t length = packet->uiDataLen & 0xFFFFu;
  const uint32_t a = packet->uiRecvTime;
  if (s == 0 || ts == 0) return;

  // Seeding the last values with this packet makes its sequence, timestamp and arrival steps zero,
  // so a stream's first packet shows no gap. The histograms, longest runs, jitter average and
  // burst tracker carry on across the change.
  if (ssrc != stat->uiRecvSsrc) {
    stat->uiRecvPackets = 0;
    stat->uiRecvBytes = 0;
    stat->iCumLost = 0;
    stat->uiFraction = 0;
    stat->uiMeanLoss = 0;
    stat->uiRecvPrior = 0;
    stat->uiExpectedPrior = 0;
    stat->uiWrapCount = 0;
    stat->usBaseSeq = s;
    stat->usLastSeq = s;
    stat->usHighestSeq = s;
    stat->uiRecvSsrc = ssrc;
    stat->uiLastTs = ts;
    stat->uiLastArrival = a;
    stat->uiRecoveredFirst = 1;
  }

  const int32_t h = OXE_NetStat_SeqDiff(s, stat->usLastSeq);
  if (h < 0) {
    stat->auiNetHistogram[10]++;
  } else if (h >= 2) {
    const uint32_t run = static_cast<uint32_t>(h - 1);
    if (run > stat->uiMaxRunSinceRead) stat->uiMaxRunSinceRead = run;
    if (run > stat->uiMaxRunTotal) stat->uiMaxRunTotal = run;
    // From 100 to 103 h is 3: two packets are missing and bucket 1 counts them. Buckets 0 to 9
    // hold runs of 1 to 10; bucket 10 holds longer runs as well as late packets.
    stat->auiNetHistogram[h <= 11 ? h - 2 : 10]++;
  }

  // The raw difference is used on purpose without the wrap correction: 65535 arriving after 2
  // gives 65533, so a packet from before the wrap stops here and cannot disturb the counters
  // below.
  if (static_cast<int32_t>(s) - static_cast<int32_t>(stat->usLastSeq) > kMaxForwardStep) return;

  const int32_t rate = stat->iRecvRate < kMinClockRate ? kMinClockRate : stat->iRecvRate;
  const uint32_t tsStep = (ts - stat->uiLastTs) * 1000u;  // wraps as the 32-bit clock does
  // Timestamp step in ms: 960 units at 48000 Hz give 20.
  const int32_t t = static_cast<int32_t>(tsStep) / rate;
  // Packets that arrive 35 ms apart with timestamps 20 ms apart give 15.
  int32_t d = static_cast<int32_t>((a - stat->uiLastArrival) - static_cast<uint32_t>(t));
  if (jitterRestart != 0) d = 0;
  const uint32_t m = d < 0 ? 0u - static_cast<uint32_t>(d) : static_cast<uint32_t>(d);
  // An outlier is logged and kept out of the average and the maximum, yet it still becomes the
  // reference for the next packet.
  if (m >= kJitterIgnoreMs) {
    LogJitter(m, a, stat, ts, s);
  } else {
    if (jitterRestart != 0) {
      stat->fJitter = 0.0f;
      stat->fJitterMaxCurrent = 0.0f;
    } else {
      // Each packet weighs one sixteenth: an average of 16 and a new value of 32 give 17.
      stat->fJitter = (15.0f * stat->fJitter + static_cast<float>(m)) / 16.0f;
      if (static_cast<float>(m) > stat->fJitterMaxCurrent) {
        stat->fJitterMaxCurrent = static_cast<float>(m);
      }
    }
    if (m > kJitterWarnMs) LogJitter(m, a, stat, ts, s);
  }
  stat->uiLastArrival = a;
  stat->uiLastTs = ts;

  const uint32_t k = static_cast<uint16_t>(s - stat->usLastSeq);
  // A repeat of the last packet is not counted. The first packet after a reset also has k = 0, but
  // passes because the count is still 0.
  if (k == 0 && stat->uiRecvPackets > 0) return;
  if (k < kMaxFollowedJump) {
    // A small forward step to a much lower number means the counter wrapped: 65530 to 5 has k =
    // 11.
    if (static_cast<uint32_t>(s) + 10u < stat->usLastSeq) {
      stat->uiWrapCount++;
      stat->usHighestSeq = s;
    }
    stat->usLastSeq = s;
  }

  stat->uiRecvPackets++;
  stat->uiRecvBytes += length;
  // A reordered packet can lie below the first one seen; lowering the base keeps it among the
  // expected packets.
  if (stat->uiWrapCount == 0 && s < stat->usBaseSeq) stat->usBaseSeq = s;
  const uint32_t ahead = static_cast<uint16_t>(s - stat->usHighestSeq);
  if (ahead >= 1 && ahead < kMaxFollowedJump) stat->usHighestSeq = s;
  const uint32_t extended = stat->uiWrapCount * 65536u + stat->usHighestSeq;
  // Expected minus received: numbers 100 to 109 with 8 packets received give 2. A late arrival
  // raises the received count and so takes its loss back.
  stat->iCumLost = static_cast<int32_t>(extended - stat->usBaseSeq + 1u - stat->uiRecvPackets);

  TrackBurst(&stat->stNetBurst, t, k);
}

void OXE_NetStat_UpdateRecoveredGap(OXE_NETSTAT_STRU* stat, uint16_t seq) {
  if (stat == nullptr) return;
  uint16_t previous = stat->usRecoveredLastSeq;
  // With no predecessor the packet is compared with itself, which records no gap.
  if (stat->uiRecoveredFirst != 0) {
    previous = seq;
    stat->uiRecoveredFirst = 0;
  }
  stat->usRecoveredLastSeq = seq;
  const int16_t d = static_cast<int16_t>(seq - previous);
  if (d < 0) {
    stat->auiRecoveredHistogram[10]++;
    return;
  }
  const int32_t distance = OXE_NetStat_SeqDiff(seq, previous);
  if (distance < 2) return;
  // The split differs from the network histogram: bucket 9 takes 10 or more missing packets, and
  // bucket 10 is left to late ones.
  stat->auiRecoveredHistogram[distance <= 10 ? distance - 2 : 9]++;
}

void OXE_NetStat_UpdateSendStatistics(OXE_NETSTAT_STRU* stat, const OXE_Packet* packet) {
  if (stat == nullptr || packet == nullptr || packet->uiDataLen < kRtpHeaderSize ||
      packet->uiDataLen > OXE_PACKET_DATA_SIZE) {
    return;
  }
  const uint32_t ssrc = NetATE_Read32(packet->aucData + 8);
  if (stat->uiSendSsrc != 0 && stat->uiSendSsrc != ssrc) {
    stat->uiSentPackets = 0;
    stat->uiSentOctets = 0;
    stat->uiSendSsrc = ssrc;
    NETATE_LOG(NETATE_MOD_NET, 2, "send SSRC change , clear send statistics");
  }
  stat->uiSentPackets++;
  // Only the fixed 12 bytes are taken off, so header extensions and CSRC entries count as payload.
  stat->uiSentOctets += packet->uiDataLen - kRtpHeaderSize;
}

void OXE_NetStat_GetStatistics(OXE_NETSTAT_STRU* stat, OXE_NETSTAT_RESULT_STRU* result,
                               uint32_t advance) {
  if (stat == nullptr) return;
  if (advance != 0) {
    const uint32_t received = stat->uiRecvPackets;
    const uint32_t receivedInPeriod =
        received > stat->uiRecvPrior ? received - stat->uiRecvPrior : 0;
    const uint32_t extended = stat->uiWrapCount * 65536u + stat->usHighestSeq;
    const uint32_t expected = extended > stat->usBaseSeq ? extended - stat->usBaseSeq + 1u : 0;
    const uint32_t expectedInPeriod =
        expected > stat->uiExpectedPrior ? expected - stat->uiExpectedPrior : 0;
    const uint32_t lostInPeriod =
        expectedInPeriod > receivedInPeriod ? expectedInPeriod - receivedInPeriod : 0;
    uint32_t fraction = 0;
    // A period without arrivals reports 0, not full loss. With at least one arrival the loss stays
    // below the expected count, so the fraction stays below 256: 5 lost of 50 gives 25.
    if (received > stat->uiRecvPrior && expected > stat->uiExpectedPrior && lostInPeriod > 0) {
      fraction = lostInPeriod * 256u / expectedInPeriod;
      if (fraction > 256) fraction = 0;
    }
    stat->uiFraction = fraction;
    const uint32_t cumLost = static_cast<uint32_t>(stat->iCumLost);
    const uint32_t sum = cumLost + received;
    stat->uiMeanLoss = sum == 0 ? 0 : static_cast<uint32_t>(cumLost * 256ull / sum);
    // Must be taken before uiRecvPrior is overwritten; an idle period clears the jitter figures
    // instead of repeating stale ones.
    const bool idle = received == stat->uiRecvPrior;
    stat->uiRecvPrior = received;
    stat->uiExpectedPrior = expected;
    stat->fJitterMaxReported = stat->fJitterMaxCurrent;
    stat->fJitterMaxCurrent = 0.0f;
    if (idle) {
      stat->fJitter = 0.0f;
      stat->fJitterMaxReported = 0.0f;
    }
  }
  // A caller may pass null to close the period without reading it.
  if (result == nullptr) return;
  result->uiRecvPackets = stat->uiRecvPackets;
  result->uiRecvBytes = stat->uiRecvBytes;
  result->iCumLost = stat->iCumLost;
  result->uiFraction = stat->uiFraction;
  result->uiMeanLoss = stat->uiMeanLoss;
  result->uiSentPackets = stat->uiSentPackets;
  result->uiSentOctets = stat->uiSentOctets;
  result->fJitter = stat->fJitter;
  result->fJitterMax = stat->fJitterMaxReported;
  for (int i = 0; i < NETATE_HISTOGRAM_SIZE; ++i) {
    result->auiNetHistogram[i] = stat->auiNetHistogram[i];
    result->auiRecoveredHistogram[i] = stat->auiRecoveredHistogram[i];
  }
  const uint32_t* h = stat->auiRecoveredHistogram;
  NETATE_LOG(NETATE_MOD_NET, 3, "szNetATEPacketLoss %6d %6d %6d %6d %6d %6d %6d %6d %6d %6d %6d",
             h[0], h[1], h[2], h[3], h[4], h[5], h[6], h[7], h[8], h[9], h[10]);
}

// The trackers are only read, so a burst still open stays open and counts once it has two losses.
void OXE_Netstat_GetBurstResult(const OXE_NETSTAT_STRU* stat, NetATEStatistics* out) {
  if (stat == nullptr || out == nullptr) return;
  BurstWindow second = WindowResult(&stat->stBurst);
  out->BstPktLos = second.lost;
  out->BstLosCnt = second.bursts;
  out->BstLosRate = second.density;
  NETATE_LOG(NETATE_MOD_NET, 0, "stBurst:  LostCount %6d BurstCount %6d BurstDensity %6d",
             second.lost, second.bursts, second.density);
  BurstWindow net = WindowResult(&stat->stNetBurst);
  out->NetBstPktLos = net.lost;
  out->NetBstLosCnt = net.bursts;
  out->NetBstLosRate = net.density;
  NETATE_LOG(NETATE_MOD_NET, 0, "stNetBurst LostCount %6d BurstCount %6d BurstDensity %6d",
             net.lost, net.bursts, net.density);
}

void OXE_NetStat_RestartRecv(OXE_NETSTAT_STRU* stat) {
  // The next packet no longer matches the stored SSRC and takes the reset path; until then the old
  // figures stay readable.
  if (stat != nullptr) stat->uiRecvSsrc++;
}

void OXE_NetStat_RestartSend(OXE_NETSTAT_STRU* stat) {
  if (stat != nullptr) stat->uiSendSsrc++;
}

void OXE_NetStat_SetRecvRate(OXE_NETSTAT_STRU* stat, int32_t rate) {
  // Stored as given; the 8000 floor is applied where the rate is used, from the next packet on.
  if (stat != nullptr) stat->iRecvRate = rate;
}

}  // extern "C"
