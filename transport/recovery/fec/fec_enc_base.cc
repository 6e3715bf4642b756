/*
 * Turns receiver reports into a redundancy percentage, sizes the packet groups and parity of a
 * frame from it, and collects sent packets until a group can go to the scheme's InputFrame.
 * UpdateNetworkStatus writes m_redRate; CalcFecInfo reads it and leaves groupSize_, groupParity_
 * and remaining_ behind, which InputPacket counts against. A planned frame therefore needs its
 * CalcFecInfo call before its first packet arrives. Without a plan, the marker bit or a size cap
 * ends the group, and its parity count is worked out at that point.
 */
#include "transport/recovery/fec/fec_enc_base.h"

#include <algorithm>
#include <cmath>

#include "support/securec/securec.h"
#include "transport/recovery/fec/fec_plan.h"
#include "transport/recovery/fec/fec_rers.h"
#include "transport/recovery/fec/fec_sec3.h"
#include "transport/trox/trox_log.h"

namespace trox {
namespace {

// A zero divisor yields 0, so a plan with no groups gets no packets instead of a division fault.
uint32_t CeilDiv(uint32_t a, uint32_t b) { return b == 0 ? 0 : (a + b - 1) / b; }
uint32_t RoundUpEven(uint32_t v) { return v + (v & 1u); }

// Retransmissions the round trip leaves time for: trunc(200 / (rtt + 60)).
int32_t RetransmissionCount(float denominator) {
  // The RERS caller converts the round trip to a signed number, so a huge report can arrive here
  // as a negative denominator. The negated test also catches NaN, which could not be converted to
  // an integer.
  if (!(denominator > 0.0f)) return 0;
  // A round trip of 40 ms gives 200 / 100 = 2 retransmissions; from 141 ms on the result is 0.
  return static_cast<int32_t>(200.0f / denominator);
}

// Parity packets by RERS group size (rows) and loss class (columns); -1 marks
// a combination that is not allowed.
constexpr uint32_t kRersGroupSizes[7] = {2, 5, 8, 12, 16, 20, 24};
// The last two rows hold no -1, so at least two group sizes are open to each loss class.
// CalcRersRedRate divides by the size it picks and depends on this.
constexpr int8_t kRersParity[7][12] = {
    {1, 1, 1, 2, 2, 2, 3, -1, -1, -1, -1, -1},
    {2, 2, 2, 3, 3, 4, 4, 4, 5, 5, -1, -1},
    {2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 8, -1},
    {2, 3, 4, 5, 5, 6, 7, 7, 8, 9, 11, -1},
    {2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 14, -1},
    {3, 4, 5, 7, 7, 8, 9, 11, 11, 13, 16, 20},
    {3, 4, 5, 7, 8, 9, 10, 12, 13, 15, 19, 22},
};
// Exclusive upper bounds of the parity columns, in ascending order because the search stops at the
// first bound above the loss: 0.06 falls in column 2. A loss of 0.35 or more has no column.
constexpr double kRersLossClasses[12] = {0.02,  0.05,  0.075, 0.1, 0.125, 0.15,
                                         0.175, 0.2,   0.225, 0.25, 0.3,  0.35};

// One peak-hold step: a new peak is taken at once; a lower rate waits 6 s
// behind the peak, then meets it half-way (or at once on short round trips),
// and replaces it after 12 s.
void HoldPeak(uint32_t rate, uint32_t rtt, uint64_t nowMs, uint32_t* peak, uint64_t* peakTimeMs,
              uint32_t* out) {
  // With a peak of 50, a new rate of 20 and a 150 ms round trip, the output stays 50 for 6 s, is
  // 35 until 12 s have passed, and is 20 from then on. An equal rate also restarts the wait.
  if (*peak <= rate) {
    *peak = rate;
    *peakTimeMs = nowMs;
    *out = rate;
    return;
  }
  // The difference is unsigned: a time before the peak's wraps to a huge value and replaces the
  // peak at once. SetFecInfo stamps the peak from clock_ while reports bring their own timeMs, so
  // both must share one time base.
  const uint64_t since = nowMs - *peakTimeMs;
  if (since < 6000) {
    *out = *peak;
  } else if (since >= 12000) {
    *peak = rate;
    *peakTimeMs = nowMs;
    *out = rate;
  } else {
    *out = rtt < 100 ? rate : (*peak + rate) / 2;
  }
}

}  // namespace

std::unique_ptr<FecEncBase> FecEncBase::Create(TroxFecType type, uint32_t streamIndex,
                                               const TroxPacketId& id) {
  TROX_LOG_ID(kLogInfo, id, "enter type %d, stream %d", static_cast<int>(type), id.streamId);
  switch (type) {
    case TROX_FEC_RERS:
      // The non-throwing new means a null result can also stand for a failed allocation, not only
      // for an unsupported type.
      return std::unique_ptr<FecEncBase>(new (std::nothrow) FecEncRers(streamIndex, id));
    case TROX_FEC_SEC3:
      return std::unique_ptr<FecEncBase>(new (std::nothrow) FecEncSec3(streamIndex, id));
    default:
      return nullptr;
  }
}

FecEncBase::FecEncBase(uint32_t streamIndex, const TroxPacketId& id)
    : streamIndex_(streamIndex), id_(id) {}

FecEncBase::~FecEncBase() {
  TROX_LOG_ID(kLogInfo, id_, "enter");
  // Packets of an unfinished group still carry the reference taken in InputPacket. They are given
  // back here without any parity being built for them.
  ReleaseGroup();
}

void FecEncBase::RegisterPacketDeliverCallback(PacketDeliverCallback* callback) {
  deliver_ = callback;
}

void FecEncBase::SetBufferPool(RtpBufferPool* pool) { pool_ = pool; }

void FecEncBase::SetCodecType(TroxCodecType codecType) {
  TROX_LOG_ID(kLogInfo, id_, "codecType %d", static_cast<int>(codecType));
  codecType_ = codecType;
}

void FecEncBase::SetPacketSource(PacketSource source) {
  TROX_LOG_ID(kLogInfo, id_, "packetSource %d", static_cast<int>(source));
  packetSource_ = source;
}

void FecEncBase::SetMaxDivideLength(uint32_t maxDivideLen) {
  TROX_LOG_ID(kLogInfo, id_, "maxDivideLen: %u", maxDivideLen);
  // A length of 0 is stored as it is, but CalcPktLen then refuses each plan and CalcFecInfo
  // returns -1.
  maxDivideLen_ = maxDivideLen;
}

void FecEncBase::SetFecType(TroxFecType fecType, int32_t enableArq) {
  TROX_LOG_ID(kLogInfo, id_, "fecType %d, enableArq %d", static_cast<int>(fecType), enableArq);
  fecType_ = fecType;
  enableArq_ = enableArq;
}

void FecEncBase::SetFecInfo(uint32_t redRate, bool isInit, int32_t enableMutil,
                            int32_t protectRef) {
  TROX_LOG_ID(kLogInfo, id_, "redRate %u, isInit %d, enableMutil %d, protectRef %d", redRate,
              isInit ? 1 : 0, enableMutil, protectRef);
  redRate = std::min<uint32_t>(redRate, 100);
  const uint64_t now = clock_->NowMs();
  m_redRate = redRate;
  heldPeak_ = redRate;
  heldPeakTimeMs_ = now;
  if (isInit) {
    calRedRate_ = redRate;
    secondPeak_ = redRate;
    secondPeakTimeMs_ = now;
  }
  // RERS never spans frames, so the multi-frame mode is forced off for it. The test reads
  // fecType_, which is why SetFecType has to come first.
  enableMutil_ = fecType_ == TROX_FEC_RERS ? 0 : enableMutil;
  protectRef_ = protectRef;
}

void FecEncBase::UpdateRedRate(uint32_t redRate) {
  TROX_LOG_ID(kLogInfo, id_, "update redRate: %u, m_redRate: %u", redRate, m_redRate);
  // The held peaks stay as they were, so the next receiver report can bring the rate back up to an
  // older peak.
  m_redRate = redRate;
}

// ------------------------------------------------------------ rate control

void FecEncBase::UpdateNetworkStatus(const NetworkStatus& status, uint32_t& redRate) {
  float* h = lossHistory_;
  const uint16_t count = static_cast<uint16_t>(std::min<uint32_t>(lossCount_ + 1u, 10u));
  lossCount_ = count;
  // Has to be read before the loop: once ten reports are counted, h[count] is this same slot, and
  // the loop would change the mean that the deviations are measured against.
  const float oldMean = h[10];
  float variance = 0.0f;
  for (uint32_t i = 0; i + 2 <= count; ++i) {
    const float dev = h[i] - oldMean;
    variance += dev * dev;
    h[i] = h[i + 1];
    h[count] += h[i];
  }
  const float loss = static_cast<float>(status.lostRate);
  h[count - 1] = loss;
  const float mean = (h[count] + loss) / static_cast<float>(count);
  h[count] = mean;
  h[10] = mean;

  if (memcpy_s(&lastStatus_, sizeof(lastStatus_), &status, sizeof(status)) != EOK) {
    TROX_LOG_ID(kLogInfo, id_, "memcpy is not ok");
    return;
  }
  // Plans for the mean loss plus one standard deviation, so a link with unsteady loss gets more
  // parity than a steady one with the same mean.
  const float expected = std::sqrt(variance / static_cast<float>(count)) + mean;
  if (fecType_ == TROX_FEC_RERS) {
    CalcRersRedRate(expected, status.rtt, static_cast<uint16_t>(status.bandwidth & 0xFFFFu));
  } else if (fecType_ == TROX_FEC_SEC3) {
    // Losses of 100 % and more all give the full rate; the clamp keeps the
    // conversion defined for absurd reports.
    CalcRsRedRate(status.rtt, static_cast<uint32_t>(std::min(expected, 100.0f)));
  }
  // Runs after the scheme's calculation because it takes m_redRate as the raw rate and overwrites
  // it with the held one.
  SmoothRedRate(status.rtt, status.timeMs);
  lastRtt_ = status.rtt;
  redRate = m_redRate;
}

void FecEncBase::CalcRsRedRate(uint32_t rtt, uint32_t loss) {
  // Without ARQ the rate is not derived from loss; the value already in m_redRate goes on to the
  // smoothing step.
  if (enableArq_ != 1) return;
  const int32_t k = RetransmissionCount(static_cast<float>(rtt + 60u));
  const float p = static_cast<float>(loss) / 100.0f;
  // Chance that a packet and its k retransmissions are all lost, taking losses as independent.
  // With 20 % loss and a 100 ms round trip, k is 1 and the result 0.04, which selects a rate of
  // 30.
  const float adj = static_cast<float>(std::pow(static_cast<double>(p), k + 1));
  uint32_t rate;
  if (adj < 0.01) {
    if (rtt >= 301 && loss >= 10) {
      rate = 20;
    } else if (rtt <= 200 || loss < 5) {
      // With 8 % loss and a 120 ms round trip, one retransmission leaves 0.0064, and the rate is
      // 10. At 100 ms or less, retransmission alone is relied on and the rate is 0.
      rate = (rtt >= 101 && loss != 0) ? 10 : 0;
    } else {
      rate = 15;
    }
  } else if (adj <= 0.015) {
    rate = 10;
  } else if (adj <= 0.02) {
    rate = 20;
  } else if (adj <= 0.05) {
    rate = 30;
  } else if (adj <= 0.08) {
    rate = 40;
  } else if (adj <= 0.1) {
    rate = 50;
  } else if (adj <= 0.15) {
    rate = 66;
  } else {
    rate = 100;
  }
  m_redRate = rate;
  TROX_LOG_ID(kLogInfo, id_, "CalcRsRedRate::final m_redRate:%u, rtt:%u, adjLost:%.2f",
              m_redRate, rtt, static_cast<double>(adj));
}

void FecEncBase::CalcRersRedRate(float loss, uint32_t rtt, uint16_t bandwidth) {
  float p = loss / 100.0f;
  if (p > 0.7) {
    p = 0.7f;
  } else if (p == 0.0f) {
    // No loss means no parity. groupSize_ keeps its value, and the peak hold that follows may
    // still raise the rate again.
    m_redRate = 0;
    return;
  }
  const int32_t k = RetransmissionCount(static_cast<float>(static_cast<int32_t>(rtt) + 60));
  float adj;
  if (p < 0.25) {
    adj = static_cast<float>(std::pow(static_cast<double>(p), k + 1));
  } else {
    float sum = 0.0f;
    const float base = (1.0f - p) * 0.25f;
    for (int32_t i = 1; i <= k; ++i) {
      sum += static_cast<float>(std::pow(static_cast<double>(base), i));
    }
    // For 40 % loss and a 40 ms round trip, k is 2 and base 0.15, so the sum is 0.1725 and 0.2275
    // remains, which falls in column 9.
    adj = p - sum;
  }
  uint32_t cls = 12;
  for (uint32_t c = 0; c < 12; ++c) {
    if (adj < kRersLossClasses[c]) {
      cls = c;
      break;
    }
  }
  const uint32_t frameLength = averageFrameLength_ != 0 ? averageFrameLength_ : 12000;
  uint32_t nominalLength;
  if (cls == 12) {
    // Loss beyond the table: as many parity packets as source packets, in the largest group.
    m_redRate = 100;
    groupSize_ = 24;
    nominalLength = (75u * (bandwidth / 2u) / 100u) / 480u;
  } else {
    float best = -1.0f;
    uint32_t bestN = 0;
    uint32_t bestM = 0;
    for (uint32_t row = 0; row < 7; ++row) {
      const int32_t m = kRersParity[row][cls];
      if (m < 0) continue;
      const uint32_t n = kRersGroupSizes[row];
      const uint32_t q = frameLength / n;
      // Estimated bytes sent for the frame: n source packets of q bytes plus 70 each, and m parity
      // packets of q + 90. For 12000 bytes in column 9, size 20 with 13 parities costs 22370, the
      // lowest of the allowed rows, giving a rate of 65.
      const uint32_t cost = q * n + 70 * n + static_cast<uint32_t>(m) * (q + 90);
      const float efficiency =
          cost == 0 ? 1000.0f : static_cast<float>(frameLength) / static_cast<float>(cost);
      // The strict comparison keeps the smaller group when two sizes are equally efficient.
      if (efficiency > best) {
        best = efficiency;
        bestN = n;
        bestM = static_cast<uint32_t>(m);
      }
    }
    m_redRate = bestM * 100 / bestN;
    // Serves as the minimum packet count of the next RERS plan, until CalcFecInfo replaces it with
    // that plan's group size.
    groupSize_ = bestN;
    nominalLength = frameLength / bestN;
  }
  TROX_LOG_ID(kLogInfo, id_, "uiPktNum %u, uiPktLen %u, redRate:%d, adjLos:%f", groupSize_,
              nominalLength, static_cast<int>(m_redRate), static_cast<double>(adj));
}

void FecEncBase::SmoothRedRate(uint32_t rtt, uint64_t nowMs) {
  // The copy is needed because the first HoldPeak call writes m_redRate, while the second must see
  // the same raw rate. The second peak differs in that SetFecInfo restarts it only when isInit is
  // set.
  const uint32_t rate = m_redRate;
  HoldPeak(rate, rtt, nowMs, &heldPeak_, &heldPeakTimeMs_, &m_redRate);
  HoldPeak(rate, rtt, nowMs, &secondPeak_, &secondPeakTimeMs_, &calRedRate_);
  TROX_LOG_ID(kLogInfo, id_, "Smooth: rtt %u, final redRate %u, calRedRate %u", rtt, m_redRate,
              calRedRate_);
}

// -------------------------------------------------------------- frame plan

int32_t FecEncBase::CalcFecInfo(TroxFrameInfo& frame, const std::vector<NalInfo>& nals,
                                FrameFecInfo& plan, bool useLtrf) {
  if (nals.empty()) {
    TROX_LOG_ID(kLogError, id_, "No nal");
    return -1;
  }
  // The planners keep one packet count per unit in stack arrays of kMaxPlanNals entries.
  if (nals.size() > kMaxPlanNals) {
    TROX_LOG_ID(kLogError, id_, "no expect nalInfoVec.size:%d ", static_cast<int>(nals.size()));
    return -1;
  }
  uint32_t total = 0;
  if (fecType_ == TROX_FEC_RERS) {
    if (CalcRersInfo(frame, nals, plan, total) != 0) return -1;
  } else if (fecType_ == TROX_FEC_SEC3) {
    if (CalcSec3Info(frame, nals, plan, useLtrf, total) != 0) return -1;
  }
  // Read after the planner has run, since CalcRersInfo may raise the rate for this very frame.
  plan.redRate = static_cast<uint16_t>(m_redRate);
  remaining_ = static_cast<int32_t>(total);
  // groupParity_ can be one more than the plan's number: a fecNum of 5 becomes 6 here.
  groupParity_ = RoundUpEven(plan.fecNum);
  groupSize_ = plan.packetNum;
  return 0;
}

int32_t FecEncBase::CalcSec3Info(TroxFrameInfo& frame, const std::vector<NalInfo>& nals,
                                 FrameFecInfo& plan, bool useLtrf, uint32_t& total) {
  uint32_t rate = m_redRate;
  // The raised rate is local: it shapes the minimum and the single-frame parity, while m_redRate
  // and the multi-frame rule keep the lower value.
  if (lastRtt_ >= 351 && rate < 26 && (frame.frameMark == 2 || frame.frameMark == 3)) rate = 25;
  uint32_t minimum;
  if (rate == 0 || frame.length < 64) {
    minimum = 1;
  } else {
    if (rate >= 100 && frame.encodeInfo2 >= 270 && frame.length > 3000) {
      minimum = 12;
    } else if (frame.length > 1500 && rate > 29) {
      minimum = 8;
    } else {
      minimum = 6;
    }
    if (useLtrf) minimum >>= 1;
  }
  uint32_t counts[kMaxPlanNals] = {};
  uint32_t target = 0;
  if (CalcPktLen(nals, plan.packetLength, counts, 0, target, total, minimum, maxDivideLen_,
                 &id_) != 0) {
    return -1;
  }
  RoundPktNumToTwelve(nals, plan.packetLength, counts, target, total);
  if (enableMutil_ != 0) {
    ApplyMultiFrameRule(frame, plan, total);
    return 0;
  }
  // A total of 30 is first rounded to 36, giving 2 groups of 18 packets; at a rate of 20 each gets
  // 4 parities. The minimum of at least 1 keeps total, and so groups, above 0.
  const uint32_t groups = (total + 23) / 24;
  groupsPerFrame_ = static_cast<uint8_t>(groups);
  plan.packetNum = static_cast<uint16_t>(CeilDiv(total, groups));
  plan.fecNum = static_cast<uint16_t>(std::min<uint32_t>(CeilDiv(plan.packetNum * rate, 100), 12));
  return 0;
}

void FecEncBase::ApplyMultiFrameRule(const TroxFrameInfo& frame, FrameFecInfo& plan,
                                     uint32_t total) {
  auto parityFor = [this](uint32_t packets) {
    return static_cast<uint16_t>(std::min<uint32_t>(CeilDiv(packets * m_redRate, 100), 12));
  };
  // Closes a pair of frames with one group. Frames of 5 and 7 packets at a rate of 30 make a group
  // of 12 with 4 parities.
  auto combine = [&]() {
    const uint32_t g = std::min<uint32_t>(prevFramePackets_ + total, 24);
    plan.packetNum = static_cast<uint16_t>(g);
    plan.fecNum = parityFor(g);
    multiPhase_ = 0;
  };
  // Frame type 1 starts a new pair, so it is never combined with the frame before it.
  if (frame.frameType == 1) multiPhase_ = 0;
  if (m_redRate < 67 || frame.encodeInfo2 < 270) {
    multiPhase_ += 1;
    if (multiPhase_ == 2) {
      combine();
    } else if (total < 25) {
      plan.packetNum = static_cast<uint16_t>(total);
      // The first frame of a pair gets no parity of its own. The resulting groupParity_ of 0 tells
      // InputPacket to keep its packets until the second frame joins them.
      plan.fecNum = 0;
      prevFramePackets_ = total;
    } else {
      plan.packetNum = 24;
      plan.fecNum = parityFor(24);
      multiPhase_ = 0;
    }
  } else if (multiPhase_ == 1) {
    combine();
  } else {
    plan.packetNum = 24;
    plan.fecNum = parityFor(24);
  }
}

int32_t FecEncBase::CalcRersInfo(TroxFrameInfo& frame, const std::vector<NalInfo>& nals,
                                 FrameFecInfo& plan, uint32_t& total) {
  const uint32_t minimum = m_redRate != 0 ? groupSize_ : 1;
  // The newest frame weighs one half: an average of 12000 followed by a frame of 6000 gives 9000.
  // The 64-bit sum cannot overflow, and 0 means no frame has been averaged yet.
  averageFrameLength_ =
      averageFrameLength_ == 0
          ? frame.length
          : static_cast<uint32_t>((static_cast<uint64_t>(averageFrameLength_) + frame.length) / 2);
  uint32_t counts[kMaxPlanNals] = {};
  uint32_t target = 0;
  if (CalcPktLen(nals, plan.packetLength, counts, 0, target, total, minimum, maxDivideLen_,
                 &id_) != 0) {
    return -1;
  }
  // Gives a frame of type 1 some parity even when no loss is reported. This comes after the cut,
  // so the frame was still planned with a minimum of 1, and the 25 stays in m_redRate for later
  // frames until something sets it anew.
  if (frame.frameType == 1 && m_redRate == 0) m_redRate = 25;
  const uint32_t groups = (total + 23) / 24;
  groupsPerFrame_ = static_cast<uint8_t>(groups);
  // The total can be 0 when only skipped units are present and groupSize_ is still 0; the plan's
  // counts then stay as the caller passed them.
  if (groups != 0) {
    plan.packetNum = static_cast<uint16_t>(CeilDiv(total, groups));
    plan.fecNum = static_cast<uint16_t>(CeilDiv(plan.packetNum * m_redRate, 100));
    groupIndex_ = 0;
  }
  TROX_LOG_ID(kLogInfo, id_, "CalcRersInfo::final m_redRate:%u, packetNum:%u, fecNum:%u",
              m_redRate, static_cast<uint32_t>(plan.packetNum), static_cast<uint32_t>(plan.fecNum));
  return 0;
}

// ------------------------------------------------------ packet collection

void FecEncBase::ReleaseGroup() {
  for (uint32_t i = 0; i < group_.size(); ++i) ReleasePacket(group_[i]);
  group_.Clear();
}

void FecEncBase::InputPacket(RtpBufferWrapper* wrapper) {
  if (wrapper == nullptr) {
    TROX_LOG_ID(kLogError, id_, "bufferWrapper is null");
    return;
  }
  const RtpPacket* packet = wrapper->buffer;
  const bool planned = packetSource_ == kPacketSourcePlanned;
  if (planned) {
    // The first packet of a key frame discards what an unfinished pair left behind, matching the
    // phase reset in ApplyMultiFrameRule. The packet itself then opens the new group.
    const bool keyStart = enableMutil_ == 1 && packet != nullptr && packet->firstPkt == 1 &&
                          packet->isKeyFrame == 1;
    if (m_redRate == 0 || keyStart) {
      ReleaseGroup();
      collected_ = 0;
      if (m_redRate == 0 && groupParity_ == 0) return;
    }
  }
  if (group_.size() >= kMaxGroupPackets) {
    // A group that never completes would hold its packets for ever.
    TROX_LOG_ID(kLogError, id_, "group of %u packets never completed, dropped", group_.size());
    ReleaseGroup();
    collected_ = 0;
  }
  // The group holds its own reference until ReleaseGroup, so the caller may drop its reference as
  // soon as this returns.
  wrapper->AddRef();
  group_.Push(wrapper);
  collected_ += 1;

  if (!planned) {
    const bool complete =
        (packet != nullptr && packet->mark != 0) || collected_ >= kMaxUnplannedGroup;
    if (complete) CompleteGroup(packet, true);
    return;
  }
  remaining_ -= 1;
  bool complete = false;
  if (enableMutil_ == 1) {
    // The marker bit does not end a group in this mode, because the group may continue into the
    // next frame.
    complete = (collected_ == groupSize_ || remaining_ == 0) && groupParity_ != 0;
  } else if (enableMutil_ == 0) {
    complete = collected_ == groupSize_ || remaining_ == 0 || (packet != nullptr && packet->mark);
  }
  if (complete) CompleteGroup(packet, false);
}

void FecEncBase::CompleteGroup(const RtpPacket* last, bool unplanned) {
  GroupInfo info;
  if (unplanned) {
    // The packet count is known only now: 10 packets at a rate of 25 need 2.5, rounded up to 3 and
    // then to 4.
    groupParity_ = RoundUpEven(CeilDiv(m_redRate * collected_, 100));
    groupSize_ = collected_;
    TROX_LOG_ID(kLogDebug, id_, "BuildRtp frame pktNum %u, fecNum %d", groupSize_,
                static_cast<int>(groupParity_));
  } else {
    TROX_LOG_ID(kLogDebug, id_, "BuildRtp pktNum %u, orgi:%u, fecNum %d", groupSize_,
                group_.size(), static_cast<int>(groupParity_));
    info.kind = last == nullptr ? 0 : (last->frameType == 6 ? 1 : 3);
    info.index = groupsPerFrame_ >= 2 ? groupIndex_ : 0;
  }
  // The scheme must see the group before the index moves on and the references go. A group ended
  // by the marker or by remaining_ can hold fewer packets than groupSize_, so group_.size() is the
  // real count.
  InputFrame(group_, info);
  if (!unplanned) groupIndex_ = groupsPerFrame_ >= 2 ? static_cast<uint8_t>(groupIndex_ + 1) : 0;
  ReleaseGroup();
  collected_ = 0;
}

// ------------------------------------------------------- scheme helpers

RtpBufferWrapper* FecEncBase::AcquireParityPacket() {
  if (pool_ == nullptr) return nullptr;
  RtpBufferWrapper* wrapper = pool_->AcquireBuffer(streamIndex_);
  if (wrapper == nullptr) return nullptr;
  // Taken at once, so that the failure path below can hand the wrapper back with a plain Release.
  wrapper->AddRef();
  if (wrapper->buffer == nullptr) {
    TROX_LOG_ID(kLogError, id_, "rtpPacket is null");
    wrapper->Release();
    return nullptr;
  }
  wrapper->buffer->Reset();
  return wrapper;
}

void FecEncBase::ReleasePacket(RtpBufferWrapper* wrapper) {
  if (wrapper != nullptr) wrapper->Release();
}

void FecEncBase::Deliver(RtpBufferWrapper* wrapper) {
  if (deliver_ != nullptr) deliver_->DeliverFecPacket(wrapper);
}

void FecEncBase::DeliverParity(RtpBufferWrapper* const* parity, uint32_t count,
                               uint32_t headerLen) {
  for (uint32_t k = 0; k < count; ++k) {
    RtpPacket* p = parity[k]->buffer;
    // A packet with nothing behind its header is not sent, but its reference is still dropped. A
    // receiver of Deliver that needs the packet after the call must hold a reference of its own.
    // Entries of parity must not be null.
    if (p->length > headerLen) {
      p->payloadLength = p->length - headerLen;
      Deliver(parity[k]);
    }
    ReleasePacket(parity[k]);
  }
}

}  // namespace trox
