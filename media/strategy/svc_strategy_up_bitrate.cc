// Bit-rate assignment of the send strategy: deduction of the remote TMMBR and
// sharing of the result among the chosen layers.
#include <algorithm>
#include <atomic>
#include <cstdint>

#include "media/common/media_log.h"
#include "media/strategy/svc_strategy_up.h"

namespace {

// Shared by every session's send strategy: the last averaged SR/RR figures.
std::atomic<uint32_t> s_averageLostRate{0};
std::atomic<uint32_t> s_rtt{0};
std::atomic<uint32_t> s_redRate{0};
std::atomic<uint32_t> s_packetHeadRate{0};
// Running mean that Deduct updates on each call; 0 means no sample yet, so the next RTT is taken
// whole.
std::atomic<uint32_t> s_smoothedRtt{0};

// Above this a periodic re-evaluation leaves the bit rates alone: the
// receivers allow more than any layer set can use.
constexpr uint32_t kReEvaluateCeiling = 7782;
// With no remote TMMBR, an encode bandwidth this high needs no re-plan.
constexpr uint32_t kNoResetEncodeBandwidth = 4032;
// Compared strictly with the smoothed RTT, so 140 itself still takes the simpler loss rule.
constexpr uint32_t kHighRttMs = 140;
constexpr uint32_t kMinDeducted = 16;

// Takes 64 bits so that products of rates are clamped before they are narrowed: 70000 becomes
// 65535 instead of wrapping to 4464.
uint16_t ClampBitrateU16(uint64_t value) {
  return static_cast<uint16_t>(std::min<uint64_t>(value, 0xFFFF));
}

}  // namespace

void CRTCSvcStrategyUp::ResetProcessWideStatisticsForTesting() {
  s_averageLostRate = 0;
  s_rtt = 0;
  s_redRate = 0;
  s_packetHeadRate = 0;
  s_smoothedRtt = 0;
}

// Leaves s_smoothedRtt as it is, so without a reset the next Deduct averages the given RTT with
// the earlier one: 200 after a smoothed 100 gives 150.
void CRTCSvcStrategyUp::SetProcessWideStatisticsForTesting(uint32_t lossRate, uint32_t rtt,
                                                           uint32_t redRate,
                                                           uint32_t packetHeadRate) {
  s_averageLostRate = lossRate;
  s_rtt = rtt;
  s_redRate = redRate;
  s_packetHeadRate = packetHeadRate;
}

// Takes loss, redundancy and packet headers off in that order, each step working on what the one
// before left. With 1000, loss 10, a smoothed RTT of 50, redundancy 25 and a header rate of 40, it
// goes to 900, 720 and 680. Each call also moves the shared smoothed RTT, so two calls with the
// same argument can differ.
uint32_t CRTCSvcStrategyUp::Deduct(uint32_t bandwidth) {
  const uint32_t rtt = s_rtt.load(std::memory_order_relaxed);
  const uint32_t smoothedBefore = s_smoothedRtt.load(std::memory_order_relaxed);
  const uint32_t smoothed = smoothedBefore == 0 ? rtt : (smoothedBefore + rtt) / 2;
  s_smoothedRtt.store(smoothed, std::memory_order_relaxed);

  const uint64_t loss = s_averageLostRate.load(std::memory_order_relaxed);
  uint64_t percent;
  if (smoothed > kHighRttMs) {
    if (loss > 50) {
      percent = 30;
    } else if (loss <= 20) {
      percent = 0;
    } else {
      // Loss is 21 to 50 here, so 5 * loss - 100 can't drop below zero in unsigned arithmetic. 171
      // / 1024 is close to one sixth: loss 21 gives 5, loss 35 gives 12 + 5 = 17, and loss 50
      // gives 25 + 5 = 30, which meets the cap above without a jump.
      percent = (5 * loss - 100) * 171 / 1024 + 5;
    }
  } else {
    percent = std::min<uint64_t>(loss, 25);
  }
  uint64_t b = bandwidth - static_cast<uint64_t>(bandwidth) * percent / 100;
  const uint64_t red = s_redRate.load(std::memory_order_relaxed);
  // At a rate of 25, 25 of every 125 parts are redundant, so 900 loses 900 * 25 / 125 = 180. The
  // added 100 also keeps the divisor above zero.
  b -= b * red / (red + 100);
  // Headers take at most a fifth of what is left, so a large header rate can't use up a small
  // bandwidth.
  const uint64_t c =
      std::min<uint64_t>(s_packetHeadRate.load(std::memory_order_relaxed), b * 20 / 100);
  // Compared as a sum because b - c could wrap or fall under the floor; even a bandwidth of 0
  // comes out as kMinDeducted.
  if (b < c + kMinDeducted) {
    return kMinDeducted;
  }
  return static_cast<uint32_t>(b - c);
}

// Matches by pixel count, so 1080x1920 finds a 1920x1080 row, and the first match decides the
// maximum. Without a match both outputs stay 0, and AssignSmallestFirst then gives the layer
// nothing.
void CRTCSvcStrategyUp::LookupMinMax(const DatarateTable& dr, uint16_t width, uint16_t height,
                                     uint16_t* minRate, uint16_t* maxRate) const {
  *minRate = 0;
  *maxRate = 0;
  const uint32_t pixels = static_cast<uint32_t>(width) * height;
  for (uint32_t i = 0; i < dr.count; ++i) {
    const SvcDatarateRow& row = dr.rows[i];
    if (static_cast<uint32_t>(row.width) * row.height != pixels) {
      continue;
    }
    *maxRate = SvcStrategyGetMaxOrMinDataRateByFrameType(dr.pFrameType, &row, true);
    // The minimum of the class is the minimum of its smallest (last) row.
    for (uint32_t j = dr.count; j > 0; --j) {
      if (dr.rows[j - 1].resolutionClass == row.resolutionClass) {
        *minRate = SvcStrategyGetMaxOrMinDataRateByFrameType(dr.pFrameType, &dr.rows[j - 1], false);
        break;
      }
    }
    return;
  }
}

// Layers are ordered from the largest down; the smallest is served first.
void CRTCSvcStrategyUp::AssignSmallestFirst(BwSetEntry* set, uint32_t count,
                                            uint32_t bandwidth) const {
  // With maxima 2000, 800 and 300 and a bandwidth of 1000, the smallest gets 300, the next the
  // remaining 700, and the largest closes. A layer can end under its minimum here;
  // RaiseLargestToMiddle works on that afterwards.
  uint32_t left = bandwidth;
  for (uint32_t i = count; i > 0; --i) {
    BwSetEntry& e = set[i - 1];
    if (left >= e.maxRate && left > 0) {
      e.assigned = e.maxRate;
      left -= e.maxRate;
    } else if (left > 0) {
      e.assigned = static_cast<uint16_t>(left);
      left = 0;
    } else {
      // A closed layer loses its range as well, so these entries can't be assigned a second time
      // unless the ranges are restored first.
      e.assigned = 0;
      e.minRate = 0;
      e.maxRate = 0;
    }
  }
}

// Lifts the largest open layer to the middle of its range at the cost of the smaller ones, keeping
// the sum. Say it has 300 with a range of 600 to 1400, and the next two have 800 and 300 with
// minima 300 and 100: it needs 700, they give 500 and 200, and the result is 1000, 300 and 100.
void CRTCSvcStrategyUp::RaiseLargestToMiddle(BwSetEntry* set, uint32_t count) const {
  uint32_t k = 0;
  while (k < count && set[k].assigned == 0) {
    ++k;
  }
  if (k == count) {
    MEDIA_LOG(kLogWarning, "i:%u == ulResolutionBwSetSize", k);
    return;
  }
  BwSetEntry& raised = set[k];
  const uint32_t middle = (static_cast<uint32_t>(raised.minRate) + raised.maxRate) / 2;
  if (raised.assigned >= middle) {
    return;
  }
  uint32_t need = middle - raised.assigned;
  raised.assigned = static_cast<uint16_t>(middle);
  for (uint32_t j = k + 1; j < count && need > 0; ++j) {
    if (set[j].assigned > set[j].minRate) {
      const uint32_t give = std::min<uint32_t>(need, set[j].assigned - set[j].minRate);
      set[j].assigned = static_cast<uint16_t>(set[j].assigned - give);
      need -= give;
    }
  }
  if (need == 0) {
    return;
  }
  // The smaller layers are at their minima: the raised layer and then the
  // smaller ones give up the rest.
  const bool deductionDisabled = m_isDisableDeducedBeforeOccupyAndProtectAudio != 0;
  // A layer holding less than the rest gives everything, closes, and the loop goes on; the other
  // branches settle the rest and end it.
  for (uint32_t j = k; j < count && need > 0; ++j) {
    BwSetEntry& e = set[j];
    // Signed values let the margin go negative, which can happen when deduction is disabled and a
    // smaller layer is measured against the raised layer's minimum.
    const int64_t floor = deductionDisabled ? raised.minRate : e.minRate;
    const int64_t margin = static_cast<int64_t>(e.assigned) - floor;
    if (margin >= static_cast<int64_t>(need)) {
      e.assigned = static_cast<uint16_t>(e.assigned - need);
      need = 0;
    } else if (e.assigned < need) {
      need -= e.assigned;
      e.assigned = 0;
    } else {
      const bool last = j + 1 == count;
      // The layer can cover the rest but would fall under its floor. The last layer has no smaller
      // one to pass bandwidth to, so it stays open. So do the others while deduction is on and the
      // remote TMMBR isn't falling.
      if (last || (!deductionDisabled && m_svcRemoteTmmbr >= m_prevRemoteTmmbr)) {
        e.assigned = static_cast<uint16_t>(e.assigned - need);
      } else {
        // This layer closes; what it had beyond the shortfall fills the
        // smaller layers up to their maxima, in order.
        uint32_t leftover = e.assigned - need;
        // For a middle of 1200, a minimum of 800 and 700 still missing, the margin of 400 is too
        // small: the layer closes and its other 500 moves down. What finds no room under the
        // maxima is left for ShareSurplus.
        e.assigned = 0;
        for (uint32_t m = j + 1; m < count && leftover > 0; ++m) {
          if (set[m].maxRate > set[m].assigned) {
            const uint32_t add = std::min<uint32_t>(leftover, set[m].maxRate - set[m].assigned);
            set[m].assigned = static_cast<uint16_t>(set[m].assigned + add);
            leftover -= add;
          }
        }
      }
      need = 0;
    }
  }
}

// Splits what is still unassigned in proportion to the open layers' maxima: a surplus of 600 over
// maxima of 2000 and 1000 adds 400 and 200. Rates may pass their maxima here, closed layers stay
// closed, and the rounding remainder is dropped.
void CRTCSvcStrategyUp::ShareSurplus(BwSetEntry* set, uint32_t count, uint32_t bandwidth) const {
  uint64_t total = 0;
  uint64_t sumMax = 0;
  for (uint32_t i = 0; i < count; ++i) {
    total += set[i].assigned;
    // A closed layer can still have a maximum after the hybrid split; counting it would shrink the
    // shares of the open ones.
    if (set[i].assigned != 0) {
      sumMax += set[i].maxRate;
    }
  }
  if (bandwidth > total && sumMax != 0) {
    const uint64_t surplus = bandwidth - total;
    for (uint32_t i = 0; i < count; ++i) {
      if (set[i].assigned != 0) {
        set[i].assigned = ClampBitrateU16(set[i].assigned + surplus * set[i].maxRate / sumMax);
      }
    }
  }
}

// Returns the number of open layers, by which HybridAssign compares its trials.
uint32_t CRTCSvcStrategyUp::AssignH264(BwSetEntry* set, uint32_t count, uint32_t bandwidth) const {
  AssignSmallestFirst(set, count, bandwidth);
  RaiseLargestToMiddle(set, count);
  uint32_t sharing = 0;
  for (uint32_t i = 0; i < count; ++i) {
    sharing += set[i].assigned != 0 ? 1 : 0;
  }
  return sharing;
}

// The H.265 1080p layer takes the middle of its range, or its minimum, or
// nothing, whichever keeps as many H.264 layers open as the whole bandwidth
// would. Reorders `chosen` and `set`: H.264 layers first, the 1080p layer
// last. False when the split does not apply.
bool CRTCSvcStrategyUp::HybridAssign(SvcResolutionTable* chosen, BwSetEntry* set, uint32_t count,
                                     uint32_t bandwidth) {
  MEDIA_LOG(kLogInfo, "Hybridencode:bandwidth-decision");
  if (chosen == nullptr || set == nullptr) {
    MEDIA_LOG(kLogError, "pstChoicedSvcResolutionTable or pstResolutionBwSet is null");
    return false;
  }
  if (count == 0) {
    MEDIA_LOG(kLogError, "pstChoicedSvcResolutionTable uiTableNum is null");
    return false;
  }
  // The split keeps the order within each protocol. The arguments aren't written before the final
  // copy back, so after a false return the caller can still assign them the plain way.
  SvcResolutionTable rows264{};
  BwSetEntry set264[kSvcMaxResolutionRows]{};
  SvcResolutionTable rows265{};
  BwSetEntry set265[kSvcMaxResolutionRows]{};
  for (uint32_t i = 0; i < count; ++i) {
    if (chosen->rows[i].protocol == kSvcProtocolH265) {
      set265[rows265.rowCount] = set[i];
      rows265.rows[rows265.rowCount++] = chosen->rows[i];
    } else {
      set264[rows264.rowCount] = set[i];
      rows264.rows[rows264.rowCount++] = chosen->rows[i];
    }
  }
  if (rows265.rowCount == 0) {
    return false;
  }
  MEDIA_LOG(kLogInfo, "Hybridencode:bandwidth-decision-stResolutionTbaleH2651080PTmp");
  MEDIA_LOG(kLogInfo, "Hybridencode:bandwidth-decision-stResolutionTaleH264Tmp");
  // The H.265 layers take their ranges from the H.265 table.
  const uint32_t savedType = m_resolutionTableType;
  // Switched for this one read and put back at once. No lock is taken here; the caller's lock
  // covers the change.
  m_resolutionTableType = 1;
  DatarateTable dr265{};
  ReadTable(&dr265);
  m_resolutionTableType = savedType;
  for (uint32_t i = 0; i < rows265.rowCount; ++i) {
    LookupMinMax(dr265, set265[i].width, set265[i].height, &set265[i].minRate, &set265[i].maxRate);
  }
  const uint32_t n264 = rows264.rowCount;
  BwSetEntry base264[kSvcMaxResolutionRows];
  // Each trial starts from this copy, because AssignSmallestFirst wipes the ranges of layers it
  // closes and a later trial with more bandwidth could not reopen them.
  std::copy(set264, set264 + n264, base264);
  auto recompute = [&](uint32_t share) {
    std::copy(base264, base264 + n264, set264);
    return AssignH264(set264, n264, share);
  };
  // Sets the number of layers to preserve. The result also stands as the final H.264 assignment
  // when the bandwidth is under hd.minRate.
  const uint32_t noted = recompute(bandwidth);

  // Of the H.265 layers, just the first can get bandwidth in this split.
  BwSetEntry& hd = set265[0];
  const uint32_t middle = (static_cast<uint32_t>(hd.minRate) + hd.maxRate) / 2;
  for (uint32_t i = 0; i < rows265.rowCount; ++i) {
    set265[i].assigned = 0;
  }
  // Take a range of 1000 to 3000, a bandwidth of 2500, and H.264 layers of 400 to 800 and 100 to
  // 300, both open with the full bandwidth. After the middle of 2000, 500 remains: first 200 and
  // 300, then the larger is raised to 600 and gives 200 back, ending at 400 and 100. Both are
  // still open, so the middle stands.
  if (bandwidth >= hd.minRate) {
    bool settled = false;
    if (bandwidth > middle) {
      hd.assigned = static_cast<uint16_t>(middle);
      settled = recompute(bandwidth - middle) >= noted;
    }
    if (!settled) {
      hd.assigned = hd.minRate;
      if (recompute(bandwidth - hd.minRate) < noted) {
        // The trials have overwritten set264, so the full-bandwidth assignment must run again.
        hd.assigned = 0;
        recompute(bandwidth);
      }
    }
  }
  // Rows and entries go back in the same order because the caller pairs chosen->rows[i] with
  // set[i].
  uint32_t out = 0;
  for (uint32_t i = 0; i < n264; ++i, ++out) {
    chosen->rows[out] = rows264.rows[i];
    set[out] = set264[i];
  }
  for (uint32_t i = 0; i < rows265.rowCount; ++i, ++out) {
    chosen->rows[out] = rows265.rows[i];
    set[out] = set265[i];
  }
  MEDIA_LOG(kLogInfo, "Hybrid Protocol Update Resolution Bandwidth successful !");
  return true;
}

void CRTCSvcStrategyUp::SvcStrategyUpdateResolutionBandwidth(uint32_t bandwidth,
                                                             uint32_t flowCtrlBandwidth,
                                                             uint32_t changeFlag,
                                                             SvcResolutionTable* chosen,
                                                             uint32_t undeducted) {
  // Methods of this class call one another with such a scope already open, so it is entered again
  // on the same thread.
  StrategyLockScope lock(&m_outbox);
  if (chosen == nullptr || chosen->rowCount == 0) {
    MEDIA_LOG(kLogError, "pstChoicedSvcResolutionTable uiTableNum is 0");
    return;
  }
  DatarateTable dr{};
  ReadTable(&dr);
  const uint32_t count = std::min(chosen->rowCount, kSvcMaxResolutionRows);
  BwSetEntry set[kSvcMaxResolutionRows]{};
  for (uint32_t i = 0; i < count; ++i) {
    const SvcResolutionRow& row = chosen->rows[i];
    set[i].ssrc = row.ssrc;
    set[i].height = row.height;
    set[i].width = row.width;
    LookupMinMax(dr, row.width, row.height, &set[i].minRate, &set[i].maxRate);
  }

  // This mode splits by maxima alone and closes no layer in favour of another: 1500 over maxima of
  // 2000 and 1000 gives 1000 and 500. Shares may pass the maxima or fall under the minima.
  if (m_adjustResolution == 1) {
    uint64_t sumMax = 0;
    for (uint32_t i = 0; i < count; ++i) {
      sumMax += set[i].maxRate;
    }
    // With no known maximum there is nothing to divide by; the layers keep 0 and the plan is still
    // posted.
    if (sumMax == 0) {
      MEDIA_LOG(kLogError, "err: sumMaxDataRate is 0 !");
    } else {
      MEDIA_LOG(kLogInfo, "up-tmmbr assgin, usSumMaxDataRate[%u] fDataRateBase[%f]",
                static_cast<uint32_t>(sumMax), static_cast<double>(bandwidth) / sumMax);
      for (uint32_t i = 0; i < count; ++i) {
        set[i].assigned = ClampBitrateU16(static_cast<uint64_t>(bandwidth) * set[i].maxRate / sumMax);
      }
    }
  } else {
    const bool hybrid =
        m_recvWatchProtocolType == kSvcWatchHybrid && HybridAssign(chosen, set, count, bandwidth);
    if (!hybrid) {
      AssignSmallestFirst(set, count, bandwidth);
      RaiseLargestToMiddle(set, count);
    }
    // Runs after the hybrid split too, so an open H.265 layer can rise above the middle it was
    // given.
    ShareSurplus(set, count, bandwidth);
  }

  SvcUpTmmbrTable tmmbr{};
  tmmbr.layerCount = count;
  uint32_t sharing = 0;
  for (uint32_t i = 0; i < count; ++i) {
    sharing += set[i].assigned != 0 ? 1 : 0;
  }
  for (uint32_t i = 0; i < count; ++i) {
    SvcUpTmmbrEntry& e = tmmbr.layers[i];
    e.ssrc = set[i].ssrc;
    e.bitrate = set[i].assigned;
    // Scales the rate back to the bandwidth before deduction: 400 of a deducted 800 becomes 500
    // when the undeducted value is 1000.
    e.undeductedShare =
        bandwidth == 0
            ? 0
            : static_cast<uint32_t>(static_cast<uint64_t>(undeducted) * e.bitrate / bandwidth);
    if (flowCtrlBandwidth != 0 && set[i].assigned != 0) {
      // At or above the plan, the difference is added in equal parts: 1200 against 1000 with two
      // open layers adds 100 to each. `sharing` is at least 1 because this layer is open. Below
      // the plan, 500 against 1000 turns a rate of 600 into 300.
      if (flowCtrlBandwidth >= bandwidth) {
        e.flowCtrlRate = e.bitrate + (flowCtrlBandwidth - bandwidth) / sharing;
      } else {
        // A flow-control bandwidth below the plan scales every layer down.
        e.flowCtrlRate =
            static_cast<uint32_t>(static_cast<uint64_t>(e.bitrate) * flowCtrlBandwidth / bandwidth);
      }
    }
  }
  m_outbox.Post(kStrategyCbUpBitrates, 0, changeFlag, &tmmbr, sizeof(tmmbr));

  for (uint32_t i = 0; i < count; ++i) {
    SvcResolutionRow& row = chosen->rows[i];
    row.bandwidth = set[i].assigned;
    MEDIA_LOG(kLogInfo,
              "distribute ssrc : %d, bandwidth: %d, enResolutionType: %u, usWidth: %u, "
              "usHeight: %u",
              static_cast<int32_t>(row.ssrc), static_cast<int32_t>(row.bandwidth),
              row.resolutionClass, row.width, row.height);
    // Matched by ssrc, not by index, because the hybrid split may have reordered `chosen`.
    for (uint32_t r = 0; r < m_rawChosen.rowCount && r < kSvcMaxResolutionRows; ++r) {
      if (m_rawChosen.rows[r].ssrc == row.ssrc) {
        m_rawChosen.rows[r].bandwidth = row.bandwidth;
      }
    }
  }
}

// Plans from the stored remote TMMBR without running Deduct, or from the encode bandwidth when
// none is known. Both bandwidths passed on are the same, so each undeducted share equals the
// assigned rate.
void CRTCSvcStrategyUp::SvcStrategySetResolutionBandwidth(SvcResolutionTable* chosen) {
  StrategyLockScope lock(&m_outbox);
  StrategyParamsView view{};
  view.tableType = kSvcTableTypeCount;
  const uint32_t channel =
      (m_svcStrategyParams != nullptr && m_svcStrategyParams->StrategyParamsGetParams(&view) == 0)
          ? view.encodeBandwidth
          : kSvcDefaultBandwidth;
  uint32_t current = m_svcRemoteTmmbr;
  if (current == 0) {
    current = channel;
    if (channel >= kNoResetEncodeBandwidth) {
      MEDIA_LOG(kLogInfo, "no need reset encoder bandwidth: ChannelBandwidth(%u)", channel);
      return;
    }
  }
  MEDIA_LOG(kLogInfo,
            "ChannelBandwidth(%u), RemoteTMMBR(%u)->CurrentBandwidth(%u) svcFlowCtrlBandwidth : %d",
            channel, m_svcRemoteTmmbr, current, static_cast<int32_t>(m_flowCtrlBandwidth));
  SvcStrategyUpdateResolutionBandwidth(current, m_flowCtrlBandwidth, 0, chosen, current);
}

// Returns 1 without writing *sum when there is no layer or no output pointer, and 0 on success. A
// layer without a table row adds 0.
uint32_t CRTCSvcStrategyUp::GetSumOfMinDataRateOfAllUpStreams(uint32_t* sum) {
  StrategyLockScope lock(&m_outbox);
  if (m_rawChosen.rowCount == 0 || sum == nullptr) {
    MEDIA_LOG(kLogError, "RawChosingResolutionTable tableNum is 0");
    return 1;
  }
  DatarateTable dr{};
  ReadTable(&dr);
  uint32_t total = 0;
  for (uint32_t i = 0; i < m_rawChosen.rowCount && i < kSvcMaxResolutionRows; ++i) {
    uint16_t minRate = 0;
    uint16_t maxRate = 0;
    LookupMinMax(dr, m_rawChosen.rows[i].width, m_rawChosen.rows[i].height, &minRate, &maxRate);
    total += minRate;
  }
  MEDIA_LOG(kLogInfo, "GetSumOfMinDataRateOfAllUpStreams:%u", total);
  *sum = total;
  return 0;
}

// Serves new remote TMMBRs and, with `remote` false, periodic re-evaluations of the stored one.
// The bandwidth is lifted to the minimum if needed, deducted, stored and then planned.
void CRTCSvcStrategyUp::SvcStrategyRecvRemoteTmmbrProcess(uint32_t bandwidth,
                                                          uint32_t flowCtrlBandwidth, bool remote) {
  StrategyLockScope lock(&m_outbox);
  if (remote) {
    MEDIA_LOG(kLogInfo, "[svcwatch-tmmbr-change]recv remote svc tmmbr(%u)", bandwidth);
  }
  // The lift precedes the deduction, so the planned value can still end under the sum of minima.
  // With no chosen layer the sum fails and the call ends before any value is stored.
  if (m_adjustResolution == 1) {
    uint32_t sumMin = 0;
    if (GetSumOfMinDataRateOfAllUpStreams(&sumMin) != 0) {
      MEDIA_LOG(kLogError, "[svcwatch-tmmbr-change] GetSumOfMinDataRateOfAllUpStreams failed");
      return;
    }
    if (bandwidth < sumMin) {
      bandwidth = sumMin;
      MEDIA_LOG(kLogInfo, "[svcwatch-tmmbr-change] change to min bandwidth:%u", bandwidth);
    }
  }
  const bool deductionDisabled = m_isDisableDeducedBeforeOccupyAndProtectAudio != 0;
  const uint32_t deducted = deductionDisabled ? bandwidth : Deduct(bandwidth);
  // Stored ahead of the early return below, so it is current even when no new plan is made.
  m_deductedBandwidth = deducted;
  if (remote) {
    // Saved before the overwrite, because RaiseLargestToMiddle compares the two to tell a falling
    // TMMBR from a steady or rising one. A re-evaluation changes neither, so the last direction
    // stays in force.
    m_prevRemoteTmmbr = m_svcRemoteTmmbr;
    m_svcRemoteTmmbr = bandwidth;
    m_flowCtrlBandwidth = flowCtrlBandwidth;
  } else if (!deductionDisabled && deducted > kReEvaluateCeiling) {
    return;
  }
  MEDIA_LOG(kLogInfo,
            "s_averageLostRate: %u, s_rtt: %u, s_redRate: %u, s_packetHeadRate: %u, original "
            "uiBandWidth: %u, deduected ulBandWidth: %u, ulFlowCtrlBandwidth: %u",
            s_averageLostRate.load(), s_rtt.load(), s_redRate.load(), s_packetHeadRate.load(),
            bandwidth, deducted, flowCtrlBandwidth);
  SvcStrategyUpdateSendBandwidth(deducted, flowCtrlBandwidth, bandwidth);
}

void CRTCSvcStrategyUp::SvcStrategyUpdateSendBandwidth(uint32_t deducted,
                                                       uint32_t flowCtrlBandwidth,
                                                       uint32_t undeducted) {
  StrategyLockScope lock(&m_outbox);
  if (m_rawChosen.rowCount == 0) {
    MEDIA_LOG(kLogWarning, "pstChoicedResolutionTable tableNum is 0");
    return;
  }
  // Needed for the comparison below, since planning writes the new rates into m_rawChosen.
  const SvcResolutionTable before = m_rawChosen;
  // The planner gets a copy because a hybrid split reorders its table. m_rawChosen keeps its
  // order, so equal indexes below mean the same layer.
  SvcResolutionTable work = m_rawChosen;
  SvcStrategyUpdateResolutionBandwidth(deducted, flowCtrlBandwidth, 1, &work, undeducted);
  bool opened_or_closed = false;
  for (uint32_t i = 0; i < before.rowCount && i < kSvcMaxResolutionRows; ++i) {
    // A change from 500 to 300 doesn't count, one from 300 to 0 does: the upstream response is for
    // layers that open or close.
    if ((before.rows[i].bandwidth == 0) != (m_rawChosen.rows[i].bandwidth == 0)) {
      opened_or_closed = true;
    }
  }
  if (opened_or_closed) {
    SvcStrategyRspUpStream("", &m_rawChosen);
  }
}

// Puts back the remote TMMBR alone; the previous TMMBR and the flow-control value stay.
void CRTCSvcStrategyUp::SvcStrategyResetParams() {
  StrategyLockScope lock(&m_outbox);
  m_svcRemoteTmmbr = kSvcInitialRemoteTmmbr;
  MEDIA_LOG(kLogInfo, "reset m_svcRemoteTmmbr.");
}

// Collects one set of figures per call and, once there are as many as layers, publishes them for
// all sessions and plans again. The check precedes the store: with 3 layers, the fourth call
// averages the first three and its own figures open the next round.
void CRTCSvcStrategyUp::StrategyUpdateSrRrStatistics(uint32_t lossRate, uint32_t rtt,
                                                     uint32_t redRate, uint32_t packetHeadRate) {
  StrategyLockScope lock(&m_outbox);
  if (m_isDisableDeducedBeforeOccupyAndProtectAudio != 0) {
    return;
  }
  const uint32_t layers = m_rawChosen.rowCount;
  if (layers != 0 && m_srRrCount >= layers) {
    uint64_t loss = 0;
    uint64_t rttSum = 0;
    uint64_t red = 0;
    uint64_t head = 0;
    for (uint32_t i = 0; i < layers; ++i) {
      loss += m_srRr[i].lossRate;
      rttSum += m_srRr[i].rtt;
      red += m_srRr[i].redRate;
      head += m_srRr[i].packetHeadRate;
    }
    s_averageLostRate = static_cast<uint32_t>(loss / layers);
    s_rtt = static_cast<uint32_t>(rttSum / layers);
    s_redRate = static_cast<uint32_t>(red / layers);
    // Header rates are added up, not averaged, because Deduct takes them off the bandwidth of all
    // layers together.
    s_packetHeadRate = static_cast<uint32_t>(std::min<uint64_t>(head, UINT32_MAX));
    m_srRrCount = 0;
    SvcStrategyRecvRemoteTmmbrProcess(m_svcRemoteTmmbr, m_flowCtrlBandwidth, false);
  }
  // The array is full, and the store below needs a free place.
  if (m_srRrCount == kSvcMaxSrRrFigures) {
    // No layer is sent for a while: keep the most recent figures only.
    for (uint32_t i = 1; i < kSvcMaxSrRrFigures; ++i) {
      m_srRr[i - 1] = m_srRr[i];
    }
    --m_srRrCount;
  }
  m_srRr[m_srRrCount++] = {lossRate, rtt, redRate, packetHeadRate};
}
