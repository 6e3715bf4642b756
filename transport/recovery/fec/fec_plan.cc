/*
 * Decides how many packets each NAL unit of a frame is cut into and how long they are. CalcPktLen
 * makes the first cut and adds packets up to a minimum; RoundPktNumToTwelve then recuts one unit
 * so that larger totals divide well into groups of at most 24. The two share lengths, counts,
 * target and total, so they must run in that order on the same arrays.
 */
#include "transport/recovery/fec/fec_plan.h"

#include <algorithm>

#include "transport/trox/trox_log.h"

namespace trox {
namespace {

// Such a unit travels as one packet whatever its length, and is never chosen for a finer cut.
bool IsSingleNal(const NalInfo& nal) { return nal.kind >= 1 && nal.kind <= 3; }
bool IsSkippedNal(const NalInfo& nal) { return nal.nalType == 6 || nal.nalType == 9; }

}  // namespace

// Adds to total and target instead of setting them, so the caller must pass both as 0, with counts
// zeroed.
int32_t CalcPktLen(const std::vector<NalInfo>& nals, uint32_t* lengths, uint32_t* counts,
                   int32_t unused, uint32_t& target, uint32_t& total, uint32_t minimum,
                   uint32_t maxDivideLen, const TroxPacketId* id) {
  (void)unused;
  const uint32_t size = static_cast<uint32_t>(std::min<size_t>(nals.size(), kMaxPlanNals));
  if (maxDivideLen == 0) {
    if (id != nullptr) TROX_LOG_ID(kLogError, *id, "maxDivideLen is 0");
    return -1;
  }
  for (uint32_t i = 0; i < size; ++i) {
    const NalInfo& nal = nals[i];
    if (IsSingleNal(nal)) {
      lengths[i] = nal.length;
      counts[i] = 1;
      total += 1;
      // Moves target past leading single units: after two of them it is 2, the first unit that may
      // be cut.
      target += 1;
      continue;
    }
    if (IsSkippedNal(nal)) continue;
    if (nal.length > nals[0].length) target = i;
    const uint32_t k = std::max<uint32_t>(1, (nal.length + maxDivideLen - 1) / maxDivideLen);
    counts[i] = k;
    // The extra byte lets k packets cover the division's remainder: 3000 bytes at a limit of 1350
    // make 3 packets of up to 1001.
    lengths[i] = nal.length / k + 1;
    total += k;
  }
  while (total < minimum) {
    for (uint32_t i = 0; i < size; ++i) {
      if (IsSingleNal(nals[i]) || IsSkippedNal(nals[i])) continue;
      if (lengths[i] > lengths[0]) target = i;
    }
    // Reached when a frame holds single units only: three of them leave target at 3, and there is
    // nothing to cut to reach the minimum.
    if (target > kMaxPlanNals - 1 || target >= size) {
      if (id != nullptr) {
        TROX_LOG_ID(kLogError, *id, "Error maxNal %d, nalInfoVec.size %d",
                    static_cast<int>(target), static_cast<int>(nals.size()));
      } else {
        TROX_LOG(kLogError, "Error maxNal %d, nalInfoVec.size %d", static_cast<int>(target),
                 static_cast<int>(nals.size()));
      }
      return -1;
    }
    // One more packet per round, so the loop ends: a 3000-byte unit in 3 packets with a minimum of
    // 6 ends as 6 packets of up to 501.
    counts[target] += 1;
    total += 1;
    lengths[target] = nals[target].length / counts[target] + 1;
  }
  return 0;
}

void RoundPktNumToTwelve(const std::vector<NalInfo>& nals, uint32_t* lengths,
                         const uint32_t* counts, uint32_t target, uint32_t& total) {
  if (total < 25 || total % 24 == 0) return;
  // A target past the planned units (a frame of single NAL units only) has
  // nothing to recut.
  if (target >= nals.size() || target >= kMaxPlanNals) return;
  const uint32_t length = nals[target].length;
  // A total of 30 needs 6 more packets and becomes 36, while 36 itself gains 12 and becomes 48.
  // counts is not updated, so afterwards only lengths and total describe the cut.
  const uint32_t pieces = counts[target] + 12 - total % 12;
  lengths[target] = (length + pieces - 1) / pieces;
  total = (total / 12) * 12 + 12;
}

int32_t CalcPktLenWithoutFec(const std::vector<NalInfo>& nals, FrameFecInfo& plan) {
  if (nals.empty()) {
    plan.fecNum = 0;
    return 0;
  }
  uint32_t counts[kMaxPlanNals] = {};
  uint32_t target = 0;
  uint32_t total = 0;
  // With a minimum of 0 the growing loop is never entered, so a frame of single units cannot fail
  // here.
  CalcPktLen(nals, plan.packetLength, counts, 0, target, total, 0, kPlanWithoutFecDivideLen,
             nullptr);
  RoundPktNumToTwelve(nals, plan.packetLength, counts, target, total);
  const uint8_t groups = static_cast<uint8_t>((total + 23) / 24);
  if (groups != 0) plan.packetNum = static_cast<uint16_t>((total + groups - 1) / groups);
  plan.fecNum = 0;
  return 0;
}

}  // namespace trox
