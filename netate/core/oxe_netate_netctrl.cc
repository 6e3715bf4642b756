/*
 * Steers an Opus encoder's rate and packet size and a needed redundancy depth from loss reports,
 * measured send rates, delay and block times. OXE_NetATE_NetCtrl_PutSendRate and
 * OXE_NetATE_NetCtrl_PutNetModelInfo store the measurements. OXE_NetATE_NetCtrl_Step then decides,
 * by loss level for peers of version 30 and up, otherwise by comparing rate and loss with their
 * running averages. Decisions reach the codec callback through OXE_NETATE_CODEC_Control or
 * OXE_NetATE_NetATE_NetCtrl_SetCodecAndRed, and the depth is left in the atomic uiNeededRed. The
 * codec callbacks must be registered before OXE_NetATE_NetCtrl_SetParams can enable the control,
 * and a report must be stored before the step that judges it.
 */
#include "netate/core/oxe_netate_netctrl.h"

#include <stdint.h>
#include <string.h>

#include "netate/log/netate_log_file.h"
#include "netate/osbase/oxe_string.h"

namespace {

// Each ladder must stay in ascending order and have OXE_NETCTRL_LADDER_STEPS entries: the searches
// stop at the first larger step, and other code addresses steps by fixed index, such as ladder[3].
constexpr int32_t kLadder16k[OXE_NETCTRL_LADDER_STEPS] = {7000,  10000, 12000, 15000, 18000,
                                                          20000, 23000, 25000, 28000, 30000};
constexpr int32_t kLadder24k[OXE_NETCTRL_LADDER_STEPS] = {22000, 23000, 24000, 25000, 26000,
                                                          27000, 28000, 29000, 30000, 31000};
constexpr int32_t kLadder48k[OXE_NETCTRL_LADDER_STEPS] = {32000, 35000, 38000, 41000, 44000,
                                                          48000, 52000, 56000, 60000, 64000};
constexpr int32_t kTopIndex = OXE_NETCTRL_LADDER_STEPS - 1;
constexpr int32_t kMaxDelayMs = 100000;
constexpr uint32_t kBlockSpacingMs = 500;
// A zero fuzzy step keeps adding to the running averages while their count is below 60000; at
// 60000 they start again from the newest report.
constexpr uint32_t kAccLimit = 60001;
// Length in sequence numbers of the window that one report and one send-rate measurement cover.
constexpr int32_t kWindow = 50;
// What SetCodec answers when no codec setter is registered; any non-zero
// answer of the setter counts as a failed set.
constexpr int32_t kNoCodecSetter = -1;

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }
int32_t Abs(int32_t v) { return v < 0 ? -v : v; }

// The comparison is exact and case-sensitive, so a codec named "Opus" is refused by the callers.
bool IsOpus(const OXE_SendCodecInfo& codec) {
  char name[OXE_CODEC_NAME_SIZE + 1];
  memcpy(name, codec.cCodecName, OXE_CODEC_NAME_SIZE);
  name[OXE_CODEC_NAME_SIZE] = '\0';  // the callback's text is not trusted to end
  return strcmp(name, "opus") == 0;
}

// Largest step not above `rate`; 0 below the first step.
int32_t LadderIndex(const int32_t* ladder, int64_t rate) {
  // On the 48 kHz ladder 40000 gives index 2 (38000), 41000 gives 3, and anything from 64000 up
  // gives 9.
  int32_t i = 0;
  while (i < kTopIndex && ladder[i + 1] <= rate) ++i;
  return i;
}

// Unlike LadderIndex this does not round: an encoder rate between two steps gives -1, which
// OXE_NetATE_NetATE_NetCtrl_SetCodecAndRed answers with an error.
int32_t ExactIndex(const int32_t* ladder, int32_t rate) {
  for (int32_t i = 0; i < OXE_NETCTRL_LADDER_STEPS; ++i) {
    if (ladder[i] == rate) return i;
  }
  return -1;
}

// Header cost of the packet size in bit/s; packet sizes are checked positive
// before any caller gets here.
int32_t HeaderRate(int32_t freq, int32_t packet) {
  // Counts 320 header bits per packet: 48000 Hz with 960 samples is 50 packets a second, so 16000
  // bit/s.
  return static_cast<int32_t>(320LL * freq / packet);
}

// Expected send rate in bytes per second, 12 header bytes per packet plus the primary and `depth`
// copies. With 48000 Hz, 960 samples, 32000 bit/s and depth 1 this is 600 + 8000 = 8600. It is
// later held against the measured send rate, so both must keep the same unit.
int32_t HopeRate(int32_t freq, int32_t packet, int32_t rate, uint32_t depth) {
  return static_cast<int32_t>(12LL * freq / packet + static_cast<int64_t>(rate) * (depth + 1) / 8);
}

int32_t SetCodec(OXE_NETATE_NETCTRL_STRU* c, const OXE_SendCodecInfo& codec) {
  if (c->pfnSetCodec == nullptr) return kNoCodecSetter;
  return c->pfnSetCodec(c->pvCodecUser, &codec);
}

// Starts the averages anew from the newest report alone. A rate sum of 0 means "no average yet" to
// OXE_NetAT_NetCtrl_BandWidthCtrl, so restarting with a rate of 0 makes the next report restart
// them once more.
void RestartAcc(OXE_NETATE_NETCTRL_STRU* c, uint32_t rate) {
  c->ullRateAcc = rate;
  c->llLossAcc = c->iCurLoss;
  c->uiAccCount = 1;
}

void AddAcc(OXE_NETATE_NETCTRL_STRU* c, uint32_t rate) {
  c->ullRateAcc += rate;
  c->llLossAcc += c->iCurLoss;
  c->uiAccCount++;
}

int32_t ClampWide(int64_t v, int32_t limit) {
  return static_cast<int32_t>(v < -limit ? -limit : (v > limit ? limit : v));
}

// The accumulated step is kept in an int8_t; saturating stops a long run of steps in one direction
// from wrapping to the other sign.
int8_t ClampOut(int32_t v) { return static_cast<int8_t>(Clamp(v, -128, 127)); }

// Fuzzy decision of the rate step from the relative rate change (per mille)
// and the loss change (per mille). Answers OXE_NETATE_ERR_PARAM when no
// rule fires.
int32_t FuzzyStep(int32_t difRate, int32_t difLoss, int32_t curLoss, int32_t* out) {
  enum { kBig = 0, kMedium = 1, kSmall = 2 };
  // Splits a difference into overlapping classes by its size alone; the sign is handled by the
  // rule weights below. A difference of 60 is 40 big and 90 medium, 20 is wholly small (150), and
  // 150 or more is wholly big.
  auto member = [](int32_t d, int32_t m[3]) {
    const int32_t a = Abs(d);
    m[kBig] = a >= 150 ? 150 : (a > 20 ? a - 20 : 0);
    m[kMedium] = (a >= 21 && a <= 149) ? 150 - a : 0;
    m[kSmall] = a <= 20 ? 150 : 0;
  };
  int32_t r[3];
  int32_t l[3];
  member(difRate, r);
  member(difLoss, l);
  int32_t s[3][3];
  int64_t total = 0;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      // A rule fires as strongly as the weaker of its two conditions; `total` later turns the
      // weighted sum into a mean.
      s[i][j] = r[i] < l[j] ? r[i] : l[j];
      total += s[i][j];
    }
  }
  int32_t bm;  // weight of the four big/medium combinations
  int32_t sm;  // weight of small-medium
  // Rate and loss moving in opposite directions weigh 2, moving together -1. Zero counts as a rise
  // here. `sm` depends on the loss alone: 2 when it fell, otherwise 1.
  if (difRate >= 0 && difLoss >= 0) {
    bm = -1;
    sm = 1;
  } else if (difRate < 0 && difLoss >= 0) {
    bm = 2;
    sm = 1;
  } else if (difRate >= 0) {
    bm = 2;
    sm = 2;
  } else {
    bm = -1;
    sm = 2;
  }
  // The result is a weighted mean between -1 and 2, cut toward zero. With difRate 100 and difLoss
  // -100 the four strengths are 80, 50, 50 and 50, so 2 * 230 / 230 gives 2; with difLoss +100 it
  // gives -1.
  int64_t sum = static_cast<int64_t>(bm) *
                (s[kBig][kBig] + s[kBig][kMedium] + s[kMedium][kBig] + s[kMedium][kMedium]);
  sum += 2LL * s[kSmall][kBig] + static_cast<int64_t>(sm) * s[kSmall][kMedium];
  const int64_t p = static_cast<int64_t>(difLoss) * difRate;
  if (p < 1) sum += 2LL * s[kBig][kSmall] + s[kMedium][kSmall];
  // Two small changes step up by 1 while the loss is at most 600 per mille and the changes do not
  // share a sign, otherwise down by 1. An unchanged rate adds nothing here.
  if (difRate != 0) sum += (p < 1 && curLoss <= 600) ? s[kSmall][kSmall] : -s[kSmall][kSmall];
  if (total == 0) {
    NETATE_LOG(NETATE_MOD_RTP, 0, "iTotalTmp is 0!");
    return OXE_NETATE_ERR_PARAM;
  }
  *out = static_cast<int32_t>(sum / total);
  return OXE_NETATE_OK;
}



// The clamp must come before the cast, since a negative depth would become a huge unsigned one.
// Relaxed order is enough because no other data is published through this value.
void SetNeed(OXE_NETATE_NETCTRL_STRU* c, int32_t need) {
  c->uiNeededRed.store(static_cast<uint32_t>(Clamp(need, 0, c->stParams.iMaxRedDepth)),
                       std::memory_order_relaxed);
}

// Being at the floor already counts as a successful reduction and is reported as OK. The outcome
// kept in ucLastReduceOk makes LossLevelPolicy react more strongly to the next loss after a
// failure.
int32_t Lower(OXE_NETATE_NETCTRL_STRU* c, int32_t level, int32_t steps) {
  OXE_NETATE_CODEC_REQ req = {};
  req.iLevel = level;
  req.iLowerSteps = steps;
  const int32_t ret = OXE_NETATE_CODEC_Control(c, &req, 1);
  c->ucLastReduceOk = (ret == OXE_NETATE_OK || ret == OXE_NETCTRL_AT_FLOOR) ? 1 : 0;
  return ret == OXE_NETCTRL_AT_FLOOR ? OXE_NETATE_OK : ret;
}

// With ucCheckSent set, a raise is passed over while the previous one has not yet shown in the
// measured send rate.
int32_t Raise(OXE_NETATE_NETCTRL_STRU* c, int32_t level, int32_t steps) {
  OXE_NETATE_CODEC_REQ req = {};
  req.iLevel = level;
  req.ucRaise = 1;
  req.iRaiseSteps = steps;
  req.ucCheckSent = 1;
  return OXE_NETATE_CODEC_Control(c, &req, 1);
}

// Peers of versions 30 and 31: decisions per level of the five-report
// average, taken once per new average.
int32_t LossLevelPolicy(OXE_NETATE_NETCTRL_STRU* c, int32_t version) {
  // The flag is set once per completed group of five reports; reports in between change nothing
  // here.
  if (c->ucNewAvg == 0) return OXE_NETATE_OK;
  c->ucNewAvg = 0;
  const int32_t level = OXE_NetATE_NetCtrl_LossLevel(c->iLast5Avg);
  const int32_t previous = c->iPolicyLevel;
  c->iPolicyLevel = level;
  const int32_t maxRate = c->stParams.iMaxBitRate;
  if (maxRate >= 140000) {
    // Redundancy is set before Lower or Raise in each branch, because OXE_NETATE_CODEC_Control
    // divides the rate budget by the needed depth it finds stored.
    OXE_NetATE_NetCtrl_LongTermRed(c);
    SetNeed(c, c->iLongRed);
    // The newest report alone can trigger this: a loss of 700 per mille drops redundancy and goes
    // to the lowest setting even if the five-report average is still small.
    if (c->iCurLoss > 699 || level == 5) {
      SetNeed(c, 0);
      return Lower(c, level, OXE_NETCTRL_LOWEST);
    }
    if (level >= 1) {
      // After a failed reduction, two steps are taken instead of one and redundancy is given up.
      const int32_t steps = c->ucLastReduceOk != 0 ? 1 : 2;
      if (steps == 2) SetNeed(c, 0);
      return Lower(c, level, steps);
    }
    return Raise(c, level, 1);
  }
  if (maxRate < 56000) {
    // Too little room for RED: the encoder's own FEC is told the loss.
    SetNeed(c, 0);
    OXE_SendCodecInfo codec;
    // The current settings are read first so that only the loss and FEC fields differ in what is
    // set.
    if (OXE_NetATE_NetCtrl_GetCodecInfo(c, &codec) != OXE_NETATE_OK)
      return OXE_NETATE_ERR_GET_CODEC;
    // Per mille to whole percent: an average of 125 becomes 12.
    codec.cLossPercent = static_cast<int8_t>(Clamp(c->iLast5Avg / 10, 0, 100));
    codec.cFecFlag = 1;
    return SetCodec(c, codec) == 0 ? OXE_NETATE_OK : OXE_NETATE_ERR_SET_CODEC;
  }
  // Redundant copies by loss level; an average of 250 per mille is level 3 and asks for two.
  static const int32_t kRedPerLevel[6] = {0, 1, 1, 2, 3, 3};
  int32_t red = kRedPerLevel[level];
  // Level 0 has no copies in the table anyway, so the effect is at level 5, where a failed last
  // reduction takes the depth from 3 to 0.
  if (version == 31 && (level < 1 || level > 4) && c->ucLastReduceOk == 0) red = 0;
  SetNeed(c, red);
  if (level == 0) return Raise(c, level, 1);
  // The rate falls by as many steps as the level rose, two when going from 1 to 3. A level that
  // stays or eases without reaching 0 leaves the rate alone.
  if (level > previous) return Lower(c, level, level - previous);
  return OXE_NETATE_OK;
}

}  // namespace

extern "C" {

// Answers null for any other sample rate; callers must check before indexing.
const int32_t* OXE_NetATE_NetCtrl_Ladder(int32_t freq) {
  switch (freq) {
    case 16000:
      return kLadder16k;
    case 24000:
      return kLadder24k;
    case 48000:
      return kLadder48k;
    default:
      return nullptr;
  }
}

// Sets only the parameters, the level and the needed redundancy. Counters, rings, callbacks and
// ucEnabled keep what the memory held, so they start at zero only if the caller passes zeroed
// memory.
void OXE_NetATE_NetCtrl_Init(OXE_NETATE_NETCTRL_STRU* c) {
  if (c == nullptr) return;
  c->stParams = OXE_NETATE_PARAMS_STRU{0, 30000, 7000, 150000, 640, 320, 0, 6, 950, 50};
  c->iLevel = OXE_NETCTRL_INITIAL_LEVEL;
  c->uiNeededRed.store(0, std::memory_order_relaxed);
}

// Frees nothing; with ucEnabled cleared, steps and block reports return at once and delay reports
// are only recorded.
void OXE_NetATE_NetCtrl_Delete(OXE_NETATE_NETCTRL_STRU* c) {
  if (c == nullptr) return;
  NETATE_LOG(NETATE_MOD_RTP, 2, ". OXE_NetATE_NetCtrl_Delete");
  c->ucEnabled = 0;
}

// Must come before automatic mode is set, which reads the current codec. `user` is kept as a bare
// pointer and passed to both callbacks, so it must stay valid as long as they are registered.
void OXE_NetATE_NetCtrl_RegCodec(OXE_NETATE_NETCTRL_STRU* c, OXE_NETATE_SET_CODEC_FN set,
                                 OXE_NETATE_GET_CODEC_FN get, void* user) {
  if (c == nullptr) return;
  c->pfnSetCodec = set;
  c->pfnGetCodec = get;
  c->pvCodecUser = user;
}

int32_t OXE_NetATE_NetCtrl_GetCodecInfo(OXE_NETATE_NETCTRL_STRU* c, OXE_SendCodecInfo* codec) {
  if (c == nullptr || codec == nullptr) return OXE_NETATE_ERR_GET_CODEC;
  if (c->pfnGetCodec == nullptr) {
    NETATE_LOG(NETATE_MOD_RTP, 0, ". OXE_NetATE_NetCtrl_GetCodecInfo,GetCurrentSendCodec is NULL");
    return OXE_NETATE_ERR_GET_CODEC;
  }
  // Fields the getter leaves alone read as 0. Each failure of the getter is mapped to one code;
  // its own answer goes only to the log.
  memset(codec, 0, sizeof(*codec));
  const int32_t ret = c->pfnGetCodec(c->pvCodecUser, codec);
  if (ret != 0) {
    NETATE_LOG(NETATE_MOD_RTP, 0, ". OXE_NetATE_NetCtrl_GetCodecInfo,Get Codec err %d", ret);
    return OXE_NETATE_ERR_GET_CODEC;
  }
  return OXE_NETATE_OK;
}

// Any mode but 1 just switches the control off and keeps the stored parameters. In mode 1,
// stParams and ucEnabled are written only on success, so a refused call leaves both as they were.
int32_t OXE_NetATE_NetCtrl_SetParams(OXE_NETATE_NETCTRL_STRU* c, const OXE_NETATE_PARAMS_STRU* in) {
  if (c == nullptr || in == nullptr) return OXE_NETATE_ERR_PARAM;
  if (in->iMode != 1) {
    c->ucEnabled = 0;
    return OXE_NETATE_OK;
  }
  OXE_NETATE_PARAMS_STRU p = *in;
  // Demands min <= start <= max for the rates and min <= max for the packet sizes, all positive.
  if (p.iStartBitRate < p.iMinBitRate || p.iMaxPacketSize < p.iMinPacketSize ||
      p.iMaxBitRate < p.iStartBitRate || p.iMinBitRate <= 0 || p.iStartBitRate <= 0 ||
      p.iMinPacketSize <= 0 || p.iMaxPacketSize <= 0 || p.iMaxBitRate <= 0) {
    return OXE_NETATE_ERR_PARAM;
  }
  // Tuning values out of range are replaced by defaults rather than refused. The maximum depth has
  // to be settled first, as iRedDepth is then clamped to it.
  if (p.iMaxRedDepth < 3 || p.iMaxRedDepth > 10) p.iMaxRedDepth = 6;
  if (p.iCoverage < 800 || p.iCoverage > 1000) p.iCoverage = 950;
  if (p.iLossThreshold < 10 || p.iLossThreshold > 500) p.iLossThreshold = 50;
  p.iRedDepth = Clamp(p.iRedDepth, 0, p.iMaxRedDepth);

  OXE_SendCodecInfo codec;
  if (OXE_NetATE_NetCtrl_GetCodecInfo(c, &codec) != OXE_NETATE_OK) {
    NETATE_LOG(NETATE_MOD_RTP, 0, ". OXE_NetATE_NetCtrl_SetParams,Get Codec err %d",
               OXE_NETATE_ERR_GET_CODEC);
    return OXE_NETATE_ERR_GET_CODEC;
  }
  const int32_t* ladder = OXE_NetATE_NetCtrl_Ladder(codec.iSampleFreq);
  if (!IsOpus(codec) || ladder == nullptr) return OXE_NETATE_ERR_CODEC;
  const int32_t f = codec.iSampleFreq;
  c->iSampleFreq = f;
  // Packet sizes are in samples and must last 20, 40 or 60 ms, which is 960, 1920 or 2880 at 48
  // kHz. The later 20 ms steps rely on this.
  auto sizeOk = [f](int32_t s) { return s == f / 50 || s == f / 25 || s == f * 60 / 1000; };
  if (!sizeOk(p.iMinPacketSize) || !sizeOk(p.iMaxPacketSize)) return OXE_NETATE_ERR_PARAM;

  // A minimum at or above the top step pins both ends of the range there, so the rate can no
  // longer move; the encoder itself is not touched.
  if (p.iMinBitRate >= ladder[kTopIndex]) {
    c->iLowIndex = kTopIndex;
    c->iHighIndex = kTopIndex;
    c->stParams = p;
    c->ucEnabled = 1;
    return OXE_NETATE_OK;
  }
  // The floor is the last step not above the minimum rate: at 16 kHz a minimum of 16000 gives
  // index 3 (15000). The ceiling comes from the start rate, not the maximum rate, because it
  // bounds a single stream while iMaxBitRate bounds all copies and headers together.
  int32_t low = 0;
  while (low < OXE_NETCTRL_LADDER_STEPS && ladder[low] <= p.iMinBitRate) ++low;
  low = low > 0 ? low - 1 : 0;
  int32_t high = low;
  while (high < kTopIndex && ladder[high + 1] <= p.iStartBitRate) ++high;
  c->iLowIndex = low;
  c->iHighIndex = high;

  // An encoder already inside the range keeps its setting; otherwise it starts at the ceiling with
  // the smallest packets.
  if (codec.iRate > ladder[high] || codec.iRate < ladder[low] ||
      codec.iPacketSize < p.iMinPacketSize || codec.iPacketSize > p.iMaxPacketSize) {
    codec.iRate = ladder[high];
    codec.iPacketSize = p.iMinPacketSize;
    const int32_t ret = SetCodec(c, codec);
    if (ret != 0) {
      NETATE_LOG(NETATE_MOD_RTP, 0, ". OXE_NetATE_NetCtrl_SetParams,Set Codec err %d", ret);
      return OXE_NETATE_ERR_SET_CODEC;
    }
  }
  // A 60 ms limit is cut to 40 ms unless 60 ms is also the minimum. This follows the range check
  // above, so an encoder already running 60 ms packets is not reset for it.
  if (p.iMaxPacketSize == f * 60 / 1000 && p.iMinPacketSize != p.iMaxPacketSize) {
    p.iMaxPacketSize = f / 25;
  }
  c->stParams = p;
  c->ucEnabled = 1;
  return OXE_NETATE_OK;
}

// Call before OXE_NetATE_NetCtrl_Step for the same report, as the step reads iCurLoss, the burst
// table and the new average from here.
void OXE_NetATE_NetCtrl_PutNetModelInfo(OXE_NETATE_NETCTRL_STRU* c, const OXE_NMI_PAIR* table,
                                        int32_t totalLoss) {
  if (c == nullptr || table == nullptr) return;
  memcpy(c->astTable, table, sizeof(c->astTable));
  c->iCurLoss = totalLoss;
  c->ullLossSum += static_cast<uint32_t>(totalLoss < 0 ? 0 : totalLoss);
  c->uiReports++;
  // auiBurstTotal grows over all reports and serves the coverage search in RedForLossHistory,
  // while astTable holds the newest report only and serves OXE_NetATE_NetCtrl_LongTermRed.
  for (int k = 0; k < OXE_NETCTRL_CATEGORIES; ++k) {
    c->auiBurstTotal[k] += table[k].uiCount;
    c->uiBurstSum += table[k].uiCount;
  }
  if (c->uiBurstSum != c->uiBurstSumLogged) {
    const uint32_t* t = c->auiBurstTotal;
    NETATE_LOG(NETATE_MOD_RTP, 2, "recv PacketLoss  %d,%d,%d,%d,%d,%d,%d,%d,%d,%d", t[0], t[1],
               t[2], t[3], t[4], t[5], t[6], t[7], t[8], t[9]);
    c->uiBurstSumLogged = c->uiBurstSum;
  }
  c->aiLossRing[c->uiLossRingIndex] = totalLoss;
  c->uiLossRingIndex = (c->uiLossRingIndex + 1) % OXE_NETCTRL_LOSS_RING;
  // The reports are averaged in separate groups, not as a sliding window: 0, 0, 50, 100, 100 gives
  // 50 and the next average needs five fresh reports. Resetting the count at the group's end keeps
  // this index in bounds.
  c->aiLast5[c->uiLast5Count++] = totalLoss;
  if (c->uiLast5Count >= OXE_NETCTRL_LAST_REPORTS) {
    int64_t sum = 0;
    for (int32_t v : c->aiLast5) sum += v;
    c->iLast5Avg = static_cast<int32_t>(sum / OXE_NETCTRL_LAST_REPORTS);
    c->uiLast5Count = 0;
    if (c->ucHasLast5Avg == 0 || c->iLast5Avg < c->iMinLast5Avg) c->iMinLast5Avg = c->iLast5Avg;
    c->ucHasLast5Avg = 1;
    c->ucNewAvg = 1;
  }
}

void OXE_NetATE_NetCtrl_PutSendRate(OXE_NETATE_NETCTRL_STRU* c, uint32_t rate, uint16_t end) {
  if (c == nullptr) return;
  // Valid flag (bit 48), window end (bits 32 to 47) and rate (low 32 bits) share one atomic word,
  // so a reader cannot pair one window's rate with another's end. The flag tells an unused slot
  // from a window ending at 0. The ring index is not atomic and needs a single writer.
  c->aullSend[c->uiSendIndex].store(1ull << 48 | static_cast<uint64_t>(end) << 32 | rate,
                                    std::memory_order_relaxed);
  c->uiLastSentRate.store(rate, std::memory_order_relaxed);
  c->uiSendIndex = (c->uiSendIndex + 1) % OXE_NETCTRL_SEND_RING;
}

uint32_t OXE_NetATE_NetCtrl_GetNeededRed(const OXE_NETATE_NETCTRL_STRU* c) {
  return c == nullptr ? 0 : c->uiNeededRed.load(std::memory_order_relaxed);
}

void OXE_NetATE_NetCtrl_SetVersion(OXE_NETATE_NETCTRL_STRU* c, int32_t version) {
  if (c == nullptr) return;
  c->iVersion = version;
  // For versions above 26 the stored maximum is lowered to 3. It is not raised again here, so the
  // cap lasts until new parameters are stored.
  if (version > 26 && c->stParams.iMaxRedDepth > 3) c->stParams.iMaxRedDepth = 3;
}

int32_t OXE_NetATE_NetCtrl_Step(OXE_NETATE_NETCTRL_STRU* c, int32_t version, uint16_t b,
                                uint16_t lastSent) {
  if (c == nullptr || c->ucEnabled == 0) return OXE_NETATE_OK;
  if (version >= 30) return LossLevelPolicy(c, version);
  // The first report sets the expectation to its own end, so it passes the test below.
  if (c->ucExpectedSet == 0) {
    c->usPrevEnd = b;
    c->usExpectedEnd = b;
    c->llLossAcc = c->iCurLoss;
    c->ucExpectedSet = 1;
  }
  // The signed 16-bit difference survives sequence wrap: with 65530 expected, 10 is 16 ahead and
  // accepted; with 10 expected, 65530 is 16 behind and skipped. Skipped reports cover windows
  // ending before the one that last decision waits for.
  if (static_cast<int16_t>(static_cast<uint16_t>(b - c->usExpectedEnd)) < 0) return OXE_NETATE_OK;
  c->usExpectedEnd = b;
  c->usPrevEnd = static_cast<uint16_t>(b - kWindow);
  int32_t out = 0;
  const int32_t ret = OXE_NetAT_NetCtrl_BandWidthCtrl(c, b, lastSent, &out);
  if (ret != OXE_NETATE_OK) return ret;
  // The penalty shrinks by one per completed decision and turns steps up into 0 while any is left.
  // A penalty of 10 holds back nine decisions, and the tenth may rise; steps down pass throughout.
  if (c->iBlockPenalty > 0) c->iBlockPenalty--;
  return OXE_NetATE_NetATE_NetCtrl_SetCodecAndRed(c, (out > 0 && c->iBlockPenalty > 0) ? 0 : out);
}

// Compares the rate sent in the window ending at `b` and its loss with the averages since the last
// change, and answers the step to take. A window with no send record gives an error and leaves the
// averages alone.
int32_t OXE_NetAT_NetCtrl_BandWidthCtrl(OXE_NETATE_NETCTRL_STRU* c, uint16_t b, uint16_t last,
                                        int32_t* output) {
  if (c == nullptr || output == nullptr) return OXE_NETATE_ERR_NULL;
  *output = 0;
  // 64 bits wide so that -1 cannot be mistaken for a measured rate, which may use all 32 bits.
  int64_t found = -1;
  for (int32_t i = 0; i < OXE_NETCTRL_SEND_RING; ++i) {
    const uint64_t entry = c->aullSend[i].load(std::memory_order_relaxed);
    if ((entry >> 48) != 0 && static_cast<uint16_t>(entry >> 32) == b) {
      found = static_cast<int64_t>(entry & 0xFFFFFFFFu);
    }
  }
  // Sets which window the next decision waits for. If `last` is fewer than 16 packets into its
  // window (110 % 50 = 10) that window will do; further in (130 % 50 = 30) the following one is
  // taken, since more of the earlier one was sent under the old setting. This happens even when no
  // send record was found.
  const uint16_t ownEnd = OXE_NetATE_NMI_WindowEnd(last);
  c->usExpectedEnd = last % kWindow < 16 ? ownEnd
                                         : OXE_NetATE_NMI_WindowEnd(static_cast<uint16_t>(ownEnd + 1));
  if (found < 0) {
    NETATE_LOG(NETATE_MOD_RTP, 1, ". netATE ctrl,No Send Info,LastAPPSN %d,CurrentAPPSN %d",
               c->usPrevEnd, b);
    return OXE_NETATE_ERR_CODEC;
  }
  const uint32_t e = static_cast<uint32_t>(found);
  // With no average yet there is nothing to compare, so this report only starts one.
  if (c->ullRateAcc == 0) {
    RestartAcc(c, e);
    c->cLastOut = 0;
    return OXE_NETATE_OK;
  }
  const uint32_t n = c->uiAccCount > 0 ? c->uiAccCount : 1;
  // Averages since the last restart. The rate difference is relative, in per mille: 4400 against
  // an average of 4000 gives 100. The loss difference is a plain subtraction of per mille values.
  const int64_t rateAvg = static_cast<int64_t>(c->ullRateAcc / n);
  const int64_t lossAvg = c->llLossAcc / n;
  if (rateAvg == 0) {
    NETATE_LOG(NETATE_MOD_RTP, 0, "iLastSendRate is 0!");
    return OXE_NETATE_ERR_PARAM;
  }
  // Both differences are bounded so that the fuzzy products stay in range
  // whatever a window measured.
  const int32_t difRate = ClampWide((static_cast<int64_t>(e) - rateAvg) * 1000 / rateAvg, 1000000);
  const int32_t difLoss = ClampWide(c->iCurLoss - lossAvg, 1000000);
  if (c->uiBwLogCount++ % 5 == 0) {
    NETATE_LOG(NETATE_MOD_RTP, 2,
               ". netATE ctrl,iCtrlCnt %2d,difRate %5d,difLoss %5d, sendBW %7d,lastBW %7d,hopeBW "
               "%7d,lossR %5d,lastout %2d",
               c->uiBwLogCount, difRate, difLoss, e, static_cast<int32_t>(rateAvg), c->iHopeRate,
               c->iCurLoss, c->cLastOut);
  }
  // After a step up, a send rate below 85 % of the expected one means the raise has not shown, so
  // its loss says little. With 8600 expected, 7000 is under 7310 and waits. Clearing cLastOut
  // limits this to one report per raise.
  if (c->cLastOut > 0 && static_cast<int64_t>(e) * 100 < static_cast<int64_t>(c->iHopeRate) * 85) {
    c->cLastOut = 0;
    AddAcc(c, e);
    return OXE_NETATE_OK;
  }
  // Two shortcuts past the fuzzy rules: no loss unless the last step was down, or a rate that fell
  // at least 201 per mille further than the loss did, as with difRate -300 and difLoss -50.
  if ((c->iCurLoss == 0 && c->cLastOut >= 0) ||
      (difRate < 0 && difLoss < 0 && difLoss - difRate >= 201)) {
    *output = 1;
    c->iLevel = c->iLevel < OXE_NETCTRL_MAX_LEVEL ? c->iLevel + 1 : OXE_NETCTRL_MAX_LEVEL;
    c->cLastOut = 1;
    RestartAcc(c, e);
    return OXE_NETATE_OK;
  }
  int32_t out = 0;
  const int32_t ret = FuzzyStep(difRate, difLoss, c->iCurLoss, &out);
  if (ret != OXE_NETATE_OK) return ret;
  // iLevel acts as a reserve that absorbs steps down. From level 2, a step of -1 stores level 1
  // but answers 0; the next one reaches level 0 and is passed on.
  const int32_t level = c->iLevel + out;
  if ((level < 0 && out > 0) || (level > 0 && out < 0)) out = 0;
  c->iLevel = Clamp(level, 0, OXE_NETCTRL_MAX_LEVEL);
  c->cLastOut = ClampOut(out);
  // A zero step keeps averaging over the same setting; any real step starts new averages for the
  // new setting.
  if (out == 0 && c->uiAccCount + 1 < kAccLimit) {
    AddAcc(c, e);
  } else {
    RestartAcc(c, e);
  }
  *output = out;
  return OXE_NETATE_OK;
}

void OXE_NetATE_NetCtrl_LongTermRed(OXE_NETATE_NETCTRL_STRU* c) {
  if (c == nullptr) return;
  // Each burst of n or more packets is recovered by n added blocks; a depth
  // is worth keeping when at least two such bursts were seen in the window.
  int32_t j = 0;
  // Counts from the longest bursts down: one burst of 4 and one of 2 reach two at n = 2, so j is
  // 200. Levels are in hundredths of a redundant copy.
  uint32_t atLeast = 0;
  for (int32_t n = OXE_NETCTRL_CATEGORIES; n >= 1; --n) {
    atLeast += c->astTable[n - 1].uiCount;
    if (atLeast >= 2) {
      j = 100 * n;
      break;
    }
  }
  // From zero, the depth starts at no more than 1, however long the bursts are.
  if (c->iLongRed == 0) {
    c->iLongRed = j >= 100 ? 1 : 0;
    c->iLongLevel = j;
    return;
  }
  // Falls slowly by a fixed 20 when the target is more than 100 below, otherwise moves a fifth of
  // the way toward it.
  if (j + 100 < c->iLongLevel) {
    c->iLongLevel -= 20;
  } else {
    c->iLongLevel += (j - c->iLongLevel) / 5;
  }
  // The thresholds leave a gap so the depth does not flap: it goes from 1 to 2 at level 170 and
  // back only at 110. It moves by at most one per call. With depth 1, level 100 and a target of
  // 300, the level goes 140, then 172, and the depth becomes 2.
  if (c->iLongLevel >= 100 * c->iLongRed + 70) {
    c->iLongRed++;
  } else if (c->iLongLevel <= 100 * c->iLongRed - 90) {
    c->iLongRed--;
  }
}

namespace {

// The redundancy the loss history calls for: 0 for none, else the depth that
// covers the configured share of the loss bursts seen.
int32_t RedForLossHistory(OXE_NETATE_NETCTRL_STRU* c) {
  const OXE_NETATE_PARAMS_STRU& p = c->stParams;
  const int32_t thr = p.iLossThreshold;
  bool needed = false;
  // With a full ring, either at least five high reports with a large sum or a high overall average
  // will do. For a threshold of 50, five reports of 210 sum to 1050, above the 1000 needed. From
  // ten reports on, only the average counts; below ten, nothing is asked for.
  if (c->uiReports >= OXE_NETCTRL_LOSS_RING) {
    uint32_t high = 0;
    int64_t highSum = 0;
    for (int32_t v : c->aiLossRing) {
      if (v >= thr) {
        high++;
        highSum += v;
      }
    }
    const int64_t avg = static_cast<int64_t>(c->ullLossSum / c->uiReports);
    needed = (high >= 5 && highSum > 20LL * thr) || (avg >= thr && high >= 1);
  } else if (c->uiReports >= 10) {
    needed = static_cast<int64_t>(c->ullLossSum / c->uiReports) >= thr;
  }
  int32_t r = 0;
  if (needed) {
    // Finds the smallest depth whose bursts reach the coverage share: with counts 90, 6 and 4 and
    // a coverage of 950, depth 1 covers 900 per mille and depth 2 covers 960, so 2 is chosen.
    uint64_t covered = 0;
    r = OXE_NETCTRL_CATEGORIES;
    for (int32_t n = 1; n <= OXE_NETCTRL_CATEGORIES; ++n) {
      covered += c->auiBurstTotal[n - 1];
      if (covered * 1000 >= static_cast<uint64_t>(p.iCoverage) * c->uiBurstSum) {
        r = n;
        break;
      }
    }
    c->ucRedNeeded = 1;
  }
  return r;
}

// The packet size's step with the rate's step `a` (and, at the bottom of the
// ladder with the largest packets, one redundant copy fewer). *atTop: a step
// up that finds the top rate with the smallest packets already. False when
// the packet size would reach nothing.
bool StepPacketSize(OXE_NETATE_NETCTRL_STRU* c, int32_t a, int32_t u, int32_t ms20,
                    int32_t* size, int32_t* needInOut, bool* atTop) {
  const OXE_NETATE_PARAMS_STRU& p = c->stParams;
  const int32_t low = c->iLowIndex;
  const int32_t high = c->iHighIndex;
  int32_t& s = *size;
  int32_t& need = *needInOut;
  *atTop = false;
  if (a > 0) {
    *atTop = u == high && s == p.iMinPacketSize;
    // Shorter packets cost more header rate, so they are taken only from step 6 up or at the
    // ceiling. Longer ones come below step 5 or at the floor. Step 5 lies between, so the size
    // does not swing there unless it is an end of the range.
    if ((u >= 6 || u == high) && s > p.iMinPacketSize) {
      s -= ms20;
      if (s <= 0) {
        NETATE_LOG(NETATE_MOD_RTP, 0,
                   ". OXE_NetATE_NetATE_NetCtrl_SetCodecAndRed Sampling rate switching");
        return false;
      }
    }
  } else if (a < 0) {
    // Tested before the size grows, so a copy is dropped only when the lowest rate with the
    // largest packets was already in use. ucBottom then rules out the 16 kHz special case in
    // PerStreamRate.
    if (u == low && s == p.iMaxPacketSize) {
      c->ucBottom = 1;
      if (need - 1 >= p.iRedDepth) need--;
    }
    if ((u < 5 || u <= low) && s < p.iMaxPacketSize) s += ms20;
  }
  return true;
}

// The rate each stream (the primary and each redundant copy) may take within
// `budget`; a step up first chooses the redundancy depth *needInOut.
int64_t PerStreamRate(const OXE_NETATE_NETCTRL_STRU* c, int32_t a, int32_t f, int32_t u,
                      const int32_t* ladder, int64_t budget, int32_t o, int32_t* needInOut) {
  const OXE_NETATE_PARAMS_STRU& p = c->stParams;
  const int32_t low = c->iLowIndex;
  const int32_t high = c->iHighIndex;
  int32_t& need = *needInOut;
  int64_t perStream;
  if (a < 0) {
    perStream = budget / (need + 1);
  } else {
    const int32_t longR = c->iLongRed;
    // At 16 kHz with a high maximum, depth is traded for at least 15000 bit/s per stream: a budget
    // of 50000 with a long-term depth of 3 leaves 12500, so the depth becomes 50000 / 15000 - 1 =
    // 2.
    if (f == 16000 && high == kTopIndex && p.iMaxBitRate > 142000 && longR <= 3 &&
        c->ucBottom == 0 && budget / (longR + 1) < ladder[3]) {
      const int32_t n = static_cast<int32_t>(budget / ladder[3] - 1);
      need = n > p.iRedDepth ? n : p.iRedDepth;
    } else if (budget / (longR + 1) >= ladder[low]) {
      // The long-term depth is used when each stream still gets the lowest allowed step; failing
      // that, the affordable depth `o`, except at 24 kHz, which adds one copy at a time and only
      // at the ceiling.
      need = longR;
    } else if (f != 24000) {
      need = o;
    } else if (u == high && need < longR) {
      need++;
    }
    perStream = budget / (need + 1);
  }
  return perStream;
}

}  // namespace

// Applies step `a` (negative down, positive up) by turning it into a total bit budget and dividing
// that among headers, primary stream and redundant copies.
int32_t OXE_NetATE_NetATE_NetCtrl_SetCodecAndRed(OXE_NETATE_NETCTRL_STRU* c, int32_t a) {
  if (c == nullptr) return OXE_NETATE_ERR_NULL;
  OXE_SendCodecInfo codec;
  if (OXE_NetATE_NetCtrl_GetCodecInfo(c, &codec) != OXE_NETATE_OK) {
    NETATE_LOG(NETATE_MOD_RTP, 0, ". OXE_NetATE_NetATE_NetCtrl_SetCodecAndRed,Get Codec err %d",
               OXE_NETATE_ERR_GET_CODEC);
    return OXE_NETATE_ERR_GET_CODEC;
  }
  const OXE_NETATE_PARAMS_STRU& p = c->stParams;
  if (!IsOpus(codec)) {
    c->uiNeededRed.store(0, std::memory_order_relaxed);
    return OXE_NETATE_ERR_CODEC;
  }
  int32_t need = static_cast<int32_t>(c->uiNeededRed.load(std::memory_order_relaxed));
  if (need < p.iRedDepth) need = p.iRedDepth;

  OXE_NetATE_NetCtrl_LongTermRed(c);

  // Whether the loss history calls for redundancy at all.
  const int32_t r = RedForLossHistory(c);
  // The depth wanted is the larger of the smoothed and the history-based one, held between
  // iRedDepth and iMaxRedDepth. It is written back, so the next smoothing starts from it.
  int32_t longRed = c->iLongRed > r ? c->iLongRed : r;
  if (longRed > p.iMaxRedDepth) longRed = p.iMaxRedDepth;
  if (longRed < p.iRedDepth) longRed = p.iRedDepth;
  c->iLongRed = longRed;

  if (c->uiRedLogCount++ % 5 == 0) {
    NETATE_LOG(NETATE_MOD_RTP, 2,
               ". netATE SetCodecAndRed,ctrl %4d,get rate %6d pks %5d,lossR %4d ired %3d,needRed "
               "%3d,tmpRed %5d,longRed %3d,maxRedDepth %3d,lastOut %3d",
               a, codec.iRate, codec.iPacketSize, c->iCurLoss, need, c->ucRedNeeded, r, longRed,
               p.iMaxRedDepth, c->cLastOut);
  }

  const int32_t f = codec.iSampleFreq;
  const int32_t* ladder = OXE_NetATE_NetCtrl_Ladder(f);
  const int32_t u = ladder != nullptr ? ExactIndex(ladder, codec.iRate) : -1;
  // A packet size outside the configured range (or none) cannot be stepped.
  if (u < 0 || codec.iPacketSize <= 0 || p.iMinPacketSize <= 0) return OXE_NETATE_ERR_CODEC;
  int32_t s = codec.iPacketSize;
  const int32_t low = c->iLowIndex;
  const int32_t high = c->iHighIndex;
  // Cost of the present setting: 32000 bit/s with one copy at 48 kHz and 960 samples is 64000 +
  // 16000 = 80000. A step of +1 adds 4000 per stream, giving a target of 88000.
  const int64_t total = static_cast<int64_t>(codec.iRate) * (need + 1) + HeaderRate(f, s);
  const int32_t step = f == 24000 ? 1000 : (f == 48000 ? 4000 : (a > 0 ? 3000 : 2000));
  const int64_t target = total + static_cast<int64_t>(a) * step * (need + 1);
  const int32_t ms20 = f / 50;

  bool atTop = false;
  if (!StepPacketSize(c, a, u, ms20, &s, &need, &atTop)) return OXE_NETATE_ERR_FAIL;
  if (need > 6) s = p.iMinPacketSize;

  // Where a raise would gain little or cross the maximum rate, steps up are saved in cAccOut. With
  // single steps, four are held back and the fifth goes through. A block seen since the last
  // change lifts the hold. Clearing cLastOut keeps the caller from waiting for a raise that was
  // not made.
  if ((u == high && need == c->iLongRed) || c->iCurLoss == 0 ||
      (total < p.iMaxBitRate && p.iMaxBitRate < target)) {
    c->cAccOut = ClampOut(c->cAccOut + a);
    if (a > 0 && c->cAccOut < 5 && total < p.iMaxBitRate && c->ucBlockSeen == 0) {
      c->uiNeededRed.store(static_cast<uint32_t>(need), std::memory_order_relaxed);
      c->cLastOut = 0;
      return OXE_NETATE_OK;
    }
  }
  c->cAccOut = 0;
  c->ucBlockSeen = 0;

  // Computed again because the packet size may have changed since `total`.
  const int64_t headers = HeaderRate(f, s);
  int64_t budget = (p.iMaxBitRate < target ? p.iMaxBitRate : target) - headers;
  if (budget < 0) budget = 0;
  const int32_t lowRate = ladder[low];
  // Copies payable beside the primary at the lowest step: a budget of 100000 with 32000 per stream
  // gives 3 - 1 = 2. At 24 kHz this rests on the maximum rate instead of the current budget.
  int64_t afford;
  if (f == 24000) {
    afford = p.iMaxBitRate / lowRate - 1;
    if (afford > 10) afford = 10;
  } else {
    afford = budget / lowRate - 1;
  }
  if (afford < 0) afford = 0;
  const int32_t o = Clamp(static_cast<int32_t>(afford), p.iRedDepth, p.iMaxRedDepth);

  const int64_t perStream = PerStreamRate(c, a, f, u, ladder, budget, o, &need);
  if (o < need) need = o;

  int32_t idx = LadderIndex(ladder, perStream);
  // With rate and packet size already at their best, the step is added to the index directly,
  // still bounded by the ceiling.
  if (atTop) idx = idx + a < high ? idx + a : high;
  idx = Clamp(idx, low, high);
  c->uiNeededRed.store(static_cast<uint32_t>(need), std::memory_order_relaxed);
  c->iHopeRate = HopeRate(f, s, ladder[idx], static_cast<uint32_t>(need));
  codec.iRate = ladder[idx];
  codec.iPacketSize = s;
  const int32_t ret = SetCodec(c, codec);
  if (ret != 0) {
    NETATE_LOG(NETATE_MOD_RTP, 0,
               ". OXE_NetATE_NetATE_NetCtrl_SetCodecAndRed,Set Codec err %d,rate %d ps %d", ret,
               codec.iRate, s);
    return OXE_NETATE_ERR_SET_CODEC;
  }
  return OXE_NETATE_OK;
}

int32_t OXE_NetATE_NetCtrl_SetNetDelay(OXE_NETATE_NETCTRL_STRU* c, int32_t delay, int32_t version) {
  if (c == nullptr) return OXE_NETATE_ERR_NULL;
  if (delay < 0) return OXE_NETATE_ERR_PARAM;
  if (delay > kMaxDelayMs) return OXE_NETATE_OK;
  c->iCurDelay = delay;
  // The average moves halfway to each new delay before the rise is taken, so only half a jump
  // counts: from 100 to 600 the average becomes 350 and the rise 250, which asks for one step
  // down. Delays above kMaxDelayMs were dropped earlier and do not disturb it.
  c->iAvgDelay = (delay + c->iAvgDelay) / 2;
  if ((version != 30 && version != 31) || c->ucEnabled == 0) return OXE_NETATE_OK;
  const int32_t rise = c->iCurDelay - c->iAvgDelay;
  if (rise < 201) return OXE_NETATE_OK;
  OXE_NETATE_CODEC_REQ req = {};
  req.iLowerSteps = rise < 400 ? 1 : (rise < 700 ? 2 : (rise < 1500 ? 3 : 5));
  const int32_t ret = OXE_NETATE_CODEC_Control(c, &req, 1);
  if (ret == OXE_NETATE_OK || ret == OXE_NETCTRL_AT_FLOOR) {
    // After 16 accepted reductions the present delay is taken as the new normal, so a lasting
    // higher delay stops pushing the rate down.
    if (++c->uiDelayReductions >= 16) {
      c->iAvgDelay = c->iCurDelay;
      c->uiDelayReductions = 0;
    }
    return OXE_NETATE_OK;
  }
  c->uiDelayReductions = 0;
  return ret;
}

// Limits are in per mille and inclusive: 20 is still level 0, 21 is level 1, and above 600 is
// level 5.
int32_t OXE_NetATE_NetCtrl_LossLevel(int32_t avg) {
  if (avg <= 20) return 0;
  if (avg <= 100) return 1;
  if (avg <= 200) return 2;
  if (avg <= 350) return 3;
  if (avg <= 600) return 4;
  return 5;
}

// Moves the encoder by ladder steps or packet size within the budget left by the needed
// redundancy, which it reads but does not change. Answers OXE_NETCTRL_AT_FLOOR when a reduction
// finds nothing left to lower.
int32_t OXE_NETATE_CODEC_Control(OXE_NETATE_NETCTRL_STRU* c, const OXE_NETATE_CODEC_REQ* req,
                                 int32_t apply) {
  if (c == nullptr || req == nullptr) return OXE_NETATE_ERR_NULL;
  OXE_SendCodecInfo codec;
  if (OXE_NetATE_NetCtrl_GetCodecInfo(c, &codec) != OXE_NETATE_OK) {
    NETATE_LOG(NETATE_MOD_RTP, 0, ". OXE_NETATE_CODEC_Control,Get Codec err %d",
               OXE_NETATE_ERR_GET_CODEC);
    return OXE_NETATE_ERR_GET_CODEC;
  }
  if (!IsOpus(codec)) return OXE_NETATE_ERR_FAIL;
  const int32_t f = codec.iSampleFreq;
  const int32_t* ladder = OXE_NetATE_NetCtrl_Ladder(f);
  if (ladder == nullptr || codec.iPacketSize <= 0) return OXE_NETATE_ERR_CODEC;
  const uint32_t need = c->uiNeededRed.load(std::memory_order_relaxed);
  int64_t budget = static_cast<int64_t>(c->stParams.iMaxBitRate) - HeaderRate(f, codec.iPacketSize);
  if (budget < 0) budget = 0;
  // Highest step each stream can afford. At 48 kHz, 960 samples and a maximum of 150000, 134000
  // remain: one copy allows index 9, two copies leave 44666 and allow index 4.
  const int32_t afford = LadderIndex(ladder, budget / (need + 1));
  const int32_t u = LadderIndex(ladder, codec.iRate);
  const int32_t ms20 = f / 50;
  const int32_t ms60 = f * 60 / 1000;
  int32_t idx = u;
  int32_t s = codec.iPacketSize;
  int32_t ret = 0;
  if (req->iLowerSteps == OXE_NETCTRL_LOWEST) {
    idx = c->iLowIndex;
    s = ms60;
  } else if (req->iLowerSteps > 0) {
    // Rate goes down first, stopping at the floor; only there do packets grow, up to 60 ms.
    if (u > c->iLowIndex) {
      idx = u - req->iLowerSteps > c->iLowIndex ? u - req->iLowerSteps : c->iLowIndex;
    } else if (s < ms60) {
      s = s + ms20 < ms60 ? s + ms20 : ms60;
    } else {
      ret = OXE_NETCTRL_AT_FLOOR;
    }
  } else if (req->ucRaise != 0) {
    // Requires the last measured send rate to reach 80 % of the expected one: with 8600 expected,
    // below 6880 the raise is passed over and OK is answered.
    if (req->ucCheckSent != 0 &&
        static_cast<int64_t>(c->iHopeRate) * 8 >
            static_cast<int64_t>(c->uiLastSentRate.load(std::memory_order_relaxed)) * 10) {
      return OXE_NETATE_OK;  // the last raise has not shown in what was sent
    }
    // Leaving 60 ms packets is a whole raise of its own, to 40 ms at the same rate. Zero raise
    // steps mean going straight to the affordable step.
    if (s == ms60) {
      s = 2 * ms20;
    } else {
      idx = req->iRaiseSteps > 0 ? u + req->iRaiseSteps : afford;
    }
  }
  // Applied after reductions too. The budget wins over the floor here, so the index may end up
  // below iLowIndex.
  if (idx > afford) idx = afford;
  if (idx > c->iHighIndex) idx = c->iHighIndex;
  if (idx < 0) idx = 0;
  // With 20 ms packets at higher rates the encoder is told at least a minimum loss: 25 % at index
  // 4, 15 % at 5 and 5 % above. A higher reported loss is kept.
  if (s == ms20 && idx > 3) {
    const int8_t loss = idx == 4 ? 25 : (idx == 5 ? 15 : 5);
    if (codec.cLossPercent < loss) codec.cLossPercent = loss;
    codec.cFecFlag = 1;
  }
  codec.iRate = ladder[idx];
  codec.iPacketSize = s;
  c->iHopeRate = HopeRate(f, s, codec.iRate, need);
  if (apply != 0) {
    const int32_t set = SetCodec(c, codec);
    if (set != 0) {
      NETATE_LOG(
          NETATE_MOD_RTP, 0,
          ". OXE_NETATE_CODEC_Control,Set Codec err %d Set iRate %d stEncInst.iSampleFreq %d", set,
          codec.iRate, f);
      return OXE_NETATE_ERR_SET_CODEC;
    }
  }
  return ret;
}

// Reacts to a reported block time by stepping down at once through
// OXE_NetATE_NetATE_NetCtrl_SetCodecAndRed, without waiting for a loss report.
int32_t OXE_NetATE_NetCtrl_BlockProc(OXE_NETATE_NETCTRL_STRU* c, int32_t blockTime, uint32_t now) {
  if (c == nullptr) return OXE_NETATE_ERR_NULL;
  if (c->ucEnabled == 0) return OXE_NETATE_OK;
  OXE_SendCodecInfo codec;
  if (OXE_NetATE_NetCtrl_GetCodecInfo(c, &codec) != OXE_NETATE_OK) {
    NETATE_LOG(NETATE_MOD_RTP, 0, ". OXE_NetATE_NetCtrl_BlockProc,Get Codec err %d",
               OXE_NETATE_ERR_GET_CODEC);
    return OXE_NETATE_ERR_GET_CODEC;
  }
  if (codec.iSampleFreq <= 0) return OXE_NETATE_ERR_CODEC;
  const int32_t pms =
      static_cast<int32_t>(static_cast<int64_t>(codec.iPacketSize) * 1000 / codec.iSampleFreq);
  int32_t out;
  // Limits scale with the packet duration. For 20 ms packets, version 29 answers -2 from 140 to
  // 151 ms and -3 above; other versions answer -1 from 24, -2 from 40 to 60 and -3 above 60.
  if (c->iVersion == 29) {
    const int64_t d = static_cast<int64_t>(blockTime) - 7LL * pms;
    out = d > 11 ? -3 : (d >= 0 ? -2 : 0);
  } else if (blockTime > 3 * pms) {
    out = -3;
  } else if (blockTime >= 2 * pms) {
    out = -2;
  } else if (blockTime < 24) {
    out = 0;
  } else {
    out = -1;
  }
  NETATE_LOG(NETATE_MOD_RTP, 2, ". netATE BlockProc,packetLen %5d,blocktime %5d,cout %2d", pms,
             blockTime, out);
  const int32_t ret = OXE_NetATE_NetATE_NetCtrl_SetCodecAndRed(c, out);
  // Must follow the call above, which clears the flag when it applies a change; set earlier, it
  // would not last to the next step up.
  if (out != 0) c->ucBlockSeen = 1;
  // The unsigned difference stays right when the clock wraps. The fifth block that came within 500
  // ms of its predecessor adds 10 to the penalty that holds back steps up in
  // OXE_NetATE_NetCtrl_Step.
  if (c->ucBlockTimeSet != 0 && now - c->uiLastBlockTime < kBlockSpacingMs) {
    if (++c->uiBlockCount > 4) {
      c->iBlockPenalty += 10;
      c->uiBlockCount = 0;
    }
  }
  c->uiLastBlockTime = now;
  c->ucBlockTimeSet = 1;
  return ret;
}

// Stores loss, depth and burst counts of the newest report in a small ring; ucIndex then names the
// next slot to write, the oldest once the ring is full. Values too large for their field saturate,
// so 300 bursts are kept as 255 rather than wrapping to 44.
void OXE_NetATE_NetCtrl_RecordHistory(OXE_NETATE_NETCTRL_STRU* c) {
  if (c == nullptr) return;
  OXE_NETATE_LOSS_HISTORY& h = c->stHistory;
  const uint32_t i = h.ucIndex % OXE_NETCTRL_LAST_REPORTS;
  h.ausLoss[i] = static_cast<uint16_t>(Clamp(c->iCurLoss, 0, 0xFFFF));
  h.aucRed[i] = static_cast<uint8_t>(c->uiNeededRed.load(std::memory_order_relaxed));
  for (int k = 0; k < OXE_NETCTRL_CATEGORIES; ++k) {
    const uint32_t n = c->astTable[k].uiCount;
    h.aaucBursts[i][k] = static_cast<uint8_t>(n > 255 ? 255 : n);
  }
  h.ucIndex = static_cast<uint8_t>((i + 1) % OXE_NETCTRL_LAST_REPORTS);
}

}  // extern "C"
