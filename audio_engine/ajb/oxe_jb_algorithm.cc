/*
 * Turns packet arrival times into a target delay and a decision to compress audio. Init must
 * attach the shared timing record before Update does any work; Update then expects the caller to
 * have set usSeq and iPacketNum for the packet. It adds each arrival error to a running network
 * delay, feeds that to the embedded estimator, moves the target using the smoothed values and the
 * peaks found, and compares it with the actual total delay. The compress limit goes out through
 * the timing record, the decision through a pointer.
 */
#include "audio_engine/ajb/oxe_jb_algorithm.h"

#include <stdint.h>
#include <string.h>
#include <new>

#include "audio_engine/utility/oxe_log.h"
#include "audio_engine/utility/oxe_os.h"

namespace {

// Cannot collide with a real smoothed delay, which is an average of values bounded to 2^29 in
// size.
constexpr double kFirstPacketMarker = 4294967295.0;
constexpr int32_t kNoValue = 2147483647;
constexpr int32_t kStartUpMs = 300;
// Delays are bounded far beyond any real network so that timestamps and
// arrival times from a broken or hostile sender cannot overflow the sums.
constexpr int64_t kDelayBound = 1LL << 29;

// Clamps to plus or minus 536870912, so two bounded values still add up within int32_t; Update
// relies on that for c = b + d.
int32_t Bounded(int64_t value) {
  if (value > kDelayBound) {
    return static_cast<int32_t>(kDelayBound);
  }
  return value < -kDelayBound ? static_cast<int32_t>(-kDelayBound) : static_cast<int32_t>(value);
}

constexpr uint32_t kJitterRangeTops[OXE_JB_ALGM_JITTER_RANGES - 1] = {40,  100, 200, 400,
                                                                      600, 800, 1000, 1500};

// `u` must not be negative, because the unsigned comparison would put it in the last range. A
// sample of 150 passes the tops 40 and 100 and is counted in range 2; anything above 1500 lands in
// range 8.
void RecordJitterSample(OXE_JB_Algm* algm, int32_t u) {
  int32_t range = OXE_JB_ALGM_JITTER_RANGES - 1;
  for (int32_t i = 0; i < OXE_JB_ALGM_JITTER_RANGES - 1; ++i) {
    if (static_cast<uint32_t>(u) <= kJitterRangeTops[i]) {
      range = i;
      break;
    }
  }
  algm->auiJitterHist[range]++;
  if (u > algm->iJitterMax) {
    algm->iJitterMax = u;
  }
  // Keep the 100 largest samples in ascending order: the new one replaces the
  // smallest and sinks into place.
  int32_t* kept = algm->aiLargeJitter;
  if (u > kept[0]) {
    int32_t at = 0;
    while (at + 1 < OXE_JB_ALGM_LARGE_JITTER && kept[at + 1] < u) {
      kept[at] = kept[at + 1];
      ++at;
    }
    kept[at] = u;
  }
  algm->iJitter100 = kept[99];
  algm->iJitter95 = kept[94];
  algm->iJitter90 = kept[89];
}

// Closes or advances the 40-packet window of network delays.
void UpdateWindow(OXE_JB_Algm* algm, int32_t d) {
  if (algm->iWinCnt == 0) {
    algm->iWinMax = d;
    algm->iWinMin = d;
    algm->iWinCnt = 1;
    return;
  }
  if (algm->iWinCnt < OXE_JB_ALGM_WINDOW) {
    if (d > algm->iWinMax) {
      algm->iWinMax = d;
    }
    if (d < algm->iWinMin) {
      algm->iWinMin = d;
    }
    algm->iWinCnt++;
    return;
  }
  // Reached on the call after the fortieth sample: it closes the window, and its own `d` is not
  // counted. With dJitter 40, a range of 60 and weight 200 the new jitter is (60 * 200 + 40 * 800)
  // / 1000 = 44.
  const int32_t range = algm->iWinMax - algm->iWinMin;
  algm->iLastWinRange = range;
  algm->dJitter = (static_cast<double>(range) * algm->iJitterWeight +
                   algm->dJitter * (1000 - algm->iJitterWeight)) /
                  1000.0;
  algm->uiWindowsDone++;
  algm->iWindowsForLog++;
  algm->iWinCnt = 0;
}

}  // namespace

OXE_JB_Algm* OXE_JB_Algm_Create(void) {
  OXE_JB_Algm* algm = new (std::nothrow) OXE_JB_Algm;
  if (algm != nullptr) {
    memset(algm, 0, sizeof(*algm));
  }
  return algm;
}

void OXE_JB_Algm_Free(OXE_JB_Algm* algm) { delete algm; }

void OXE_JB_Algm_SetPlcMode(OXE_JB_Algm* algm, uint32_t plcMode) {
  if (algm == nullptr) {
    return;
  }
  algm->iWeightLow = plcMode == 0 ? 2 : 5;
  algm->iWeightHigh = plcMode == 0 ? 20 : 10;
}

int32_t OXE_JB_Algm_Init(OXE_JB_Algm* algm, OXE_JB_Timing* timing, uint32_t plcMode) {
  if (algm == nullptr || timing == nullptr) {
    return OXE_JB_ERR_NULL;
  }
  memset(algm, 0, sizeof(*algm));
  algm->pstTiming = timing;
  algm->dSmoothDelay = kFirstPacketMarker;
  algm->dJitter = 40.0;
  // Lower than any bounded delay, so the first measured delay compared with it satisfies d >= T
  // and becomes the target.
  algm->iTarget = -kNoValue;
  algm->iBlockDelay = kNoValue;
  algm->iSavedTarget = kNoValue;
  algm->iJitterWeight = 200;
  algm->iStartUp = 1;
  algm->iMinBufDelayWin = kNoValue;
  algm->iLastWinRange = 40;
  OXE_JB_Algm_SetPlcMode(algm, plcMode);
  OXE_JB_DelayEstimate_Reset(&algm->stEstimator);
  return OXE_JB_OK;
}

void OXE_JB_Algm_Restart(OXE_JB_Algm* algm) {
  if (algm == nullptr || algm->pstTiming == nullptr) {
    return;
  }
  // Init clears the whole record, the embedded estimator included, so the values to keep are
  // copied out first and written back after it. The mode 0 passed to Init has no lasting effect,
  // as both weights are restored.
  const int32_t weightLow = algm->iWeightLow;
  const int32_t weightHigh = algm->iWeightHigh;
  const int32_t minDelay = algm->iMinDelay;
  const int32_t paramMode = algm->iParamMode;
  const int32_t peakStoreLimit = algm->stEstimator.iPeakStoreLimit;
  const int32_t packetDuration = algm->stEstimator.iPacketDuration;
  const int32_t sinceLastPacket = algm->stEstimator.iTimeSinceLastPacket;
  OXE_JB_Algm_Init(algm, algm->pstTiming, 0);
  algm->iWeightLow = weightLow;
  algm->iWeightHigh = weightHigh;
  algm->iMinDelay = minDelay;
  algm->iParamMode = paramMode;
  algm->stEstimator.iPeakStoreLimit = peakStoreLimit;
  algm->stEstimator.iPacketDuration = packetDuration;
  algm->stEstimator.iTimeSinceLastPacket = sinceLastPacket;
}

void OXE_JB_Algm_ForgetSpike(OXE_JB_Algm* algm) {
  if (algm == nullptr || algm->dSmoothDelay == kFirstPacketMarker) {
    return;
  }
  algm->iTarget = algm->iNetDelay;
  algm->iBlockFlag = 0;
  algm->iBlockDelay = kNoValue;
  algm->iSavedTarget = kNoValue;
}

void OXE_JB_Algm_LowerTarget(OXE_JB_Algm* algm, int32_t level) {
  if (algm == nullptr || algm->dSmoothDelay == kFirstPacketMarker || algm->iTarget <= level) {
    return;
  }
  algm->iTarget = level;
  algm->iBlockFlag = 0;
  algm->iBlockDelay = kNoValue;
  algm->iSavedTarget = kNoValue;
}

void OXE_JB_Algm_SetParams(OXE_JB_Algm* algm, uint32_t mode, const OXE_JB_SetParamsRecord* record) {
  if (algm == nullptr) {
    return;
  }
  // The mode is stored even when nothing else changes, as with mode 1 and a null record; mode 0
  // leaves the peak-store limit as it is.
  algm->iParamMode = static_cast<int32_t>(mode);
  if (mode == 1 && record != nullptr) {
    algm->iMinDelay = record->minDelay;
    algm->stEstimator.iPeakStoreLimit = record->peakStoreLimit;
  } else if (mode == 0) {
    algm->iMinDelay = 0;
  }
}

void OXE_JB_Algm_GetParams(const OXE_JB_Algm* algm, uint32_t* mode,
                           OXE_JB_SetParamsRecord* record) {
  if (algm == nullptr) {
    return;
  }
  if (mode != nullptr) {
    *mode = static_cast<uint32_t>(algm->iParamMode);
  }
  if (record != nullptr) {
    record->minDelay = algm->iMinDelay;
    record->peakStoreLimit = algm->stEstimator.iPeakStoreLimit;
  }
}

void OXE_JB_Algm_Update(OXE_JB_Algm* algm, uint32_t arrivalMs, uint32_t ts, int32_t pcmSamples,
                        uint32_t enJBMode, int32_t* decision, int32_t* netDelay, int32_t* target,
                        int32_t* totalDelay) {
  if (algm == nullptr || algm->pstTiming == nullptr) {
    return;
  }
  const OXE_JB_Timing* timing = algm->pstTiming;
  const uint32_t rate = timing->uiSampleRate;
  OXE_JB_DelayEstimator* est = &algm->stEstimator;

  // The first packet is only the reference for later ones: its delay is reported as 0 and
  // `decision` is left untouched.
  if (algm->dSmoothDelay == kFirstPacketMarker) {
    algm->dSmoothDelay = 0.0;
    algm->uiLastTs = ts;
    algm->uiFirstTs = ts;
    algm->uiLastArrival = arrivalMs;
    if (netDelay != nullptr) *netDelay = 0;
    if (target != nullptr) *target = 0;
    if (totalDelay != nullptr) *totalDelay = 0;
    OXE_JB_DelayEstimate_Update(est, 0, algm->usSeq, ts, rate);
    return;
  }

  const int32_t t = OXE_JB_SamplesToMs(OXE_JB_TimestampDif(ts, algm->uiLastTs), rate);
  const int32_t o = static_cast<int32_t>(arrivalMs - algm->uiLastArrival);
  algm->uiLastTs = ts;
  algm->uiLastArrival = arrivalMs;

  const int64_t spread = static_cast<int64_t>(o) - t;
  RecordJitterSample(algm, Bounded(spread < 0 ? -spread : spread));
  // Must be set before the estimator update below, which divides this interval by the packet
  // duration.
  est->iLastArrivalInterval = o;

  // The delay is a running sum relative to the first packet and can go negative. A packet stamped
  // 20 ms after the last but arriving 50 ms after it adds 30.
  const int32_t d = Bounded(static_cast<int64_t>(algm->iNetDelay) + spread);
  algm->iNetDelay = d;
  OXE_JB_DelayEstimate_Update(est, d, algm->usSeq, ts, rate);

  // A timestamp up to 2^31 away from the playout point is a legal difference;
  // the subtraction and the buffered delay are kept wide and then bounded.
  int64_t ahead = static_cast<int64_t>(OXE_JB_TimestampDif(ts, timing->uiPlayoutTs)) -
                  timing->iSamplesPerPacket;
  if (ahead < 0) {
    ahead = 0;
  }
  const int32_t b = Bounded(OXE_JB_SamplesToMs(static_cast<int64_t>(pcmSamples) + ahead, rate));
  algm->iLastBufDelay = b;

  // Compares with dJitter as it was before this packet's window update. When buffering exceeds it
  // by more than 40 ms, the high weight makes the smoothed delay follow new packets faster.
  const int32_t w = (algm->dJitter + 40.0 < b) ? algm->iWeightHigh : algm->iWeightLow;
  algm->dSmoothDelay = (static_cast<double>(d) * w + algm->dSmoothDelay * (1000 - w)) / 1000.0;

  UpdateWindow(algm, d);

  int32_t peakDelay = 0;
  const int32_t peakFound = OXE_JB_DelayEstimate_GetPeak(est, &peakDelay);
  const int32_t jitterNow = est->iCurJitter;
  const int32_t ideal = Bounded(static_cast<int64_t>(algm->dSmoothDelay + algm->dJitter));
  int32_t c = b + d;
  int32_t T = algm->iTarget;

  if (d >= T) {
    algm->iBlockDelay = d;
    // Keeps the target from before this raise; the burst branch below measures the size of the
    // rise against it.
    algm->iSavedTarget = T;
    T = d;
    algm->iBlockFlag = 1;
    if (b >= 21 && algm->iPacketNum <= 1 && OXE_JB_SamplesToMs(pcmSamples, rate) < 20) {
      OXE_LOG(OXE_LOG_STREAM, OXE_LOG_INFO,
              "Tip: OXE_JB_Algorithm block start lTempEstTotalDelay %u lCurrentNetDelay %u",
              static_cast<uint32_t>(c), static_cast<uint32_t>(d));
      c = d;
    }
  } else if (algm->iBlockFlag != 0 && o <= 0 && T > ideal &&
             static_cast<int64_t>(T) - algm->iSavedTarget > est->iPacketDuration + 10 &&
             algm->iSavedTarget != kNoValue && algm->iSavedTarget != -kNoValue &&
             peakFound == OXE_JB_PEAK_NONE) {
    // With o = 0 and a timestamp step of 20 ms the spread is -20, so a target of 200 becomes 180.
    // The flag stays set, so the next packet of the burst can lower it again.
    T = Bounded(static_cast<int64_t>(T) + spread);  // a burst arriving together drains the target
  } else {
    algm->iBlockFlag = 0;
    if (d < ideal && T > ideal && peakFound == OXE_JB_PEAK_NONE) {
      T = (T - 1 > ideal) ? T - 1 : ideal;
    }
  }
  if (peakFound == OXE_JB_PEAK_NONE) {
    if (T > c + 40) {
      T = c + 40;
    }
    // Three times the jitter is the tighter cap below a jitter of 30, the 60 ms margin above it: d
    // 50 and jitter 20 give 130 and 110, so the target is held to 110. The sums are 64-bit because
    // 3 * jitterNow can exceed int32_t.
    const int64_t cap1 = static_cast<int64_t>(d) + jitterNow + 60;
    const int64_t cap2 = static_cast<int64_t>(d) + 3LL * jitterNow;
    if (T > cap1 || T > cap2) {
      T = static_cast<int32_t>(cap1 < cap2 ? cap1 : cap2);
    }
  } else if (algm->iBlockFlag == 0 && static_cast<int64_t>(d) + jitterNow < peakDelay &&
             peakDelay < T) {
    T = peakDelay;
  }
  algm->iTarget = T;

  if (algm->iWindowsForLog >= 5) {
    OXE_LOG(OXE_LOG_STREAM, OXE_LOG_INFO,
            "Tip0:curNetDly=%3d,curTtlDly=%3d,EstTtlDly=%3d,seq=%3d,PekFnd=%2d,MaxPekDly=%3d,"
            "bseTgt=%2d",
            d, c, T, algm->usSeq, peakFound, peakDelay, est->iBaseTarget);
    OXE_LOG(OXE_LOG_STREAM, OXE_LOG_DETAIL,
            "Tip0: baseTarget = %2d,curJitter = %5d,blockFlag = %d, iPeakFound = %d,"
            "MaxPeakDelay = %5d",
            est->iBaseTarget, jitterNow, algm->iBlockFlag, peakFound, peakDelay);
    algm->iWindowsForLog = 0;
  }

  if (netDelay != nullptr) *netDelay = d;
  if (target != nullptr) *target = T;
  if (totalDelay != nullptr) *totalDelay = c;

  if (algm->iStartUp != 0) {
    OXE_LOG(OXE_LOG_STREAM, OXE_LOG_DETAIL, "Tip1: ajbdecision = %d,bufdelay = %d", 0, b);
    // Until the timestamps span more than 300 ms no decision is made, although the delays are
    // already reported. After that a closed window weighs 150 per mille in the jitter instead of
    // 200.
    if (OXE_JB_SamplesToMs(OXE_JB_TimestampDif(algm->uiLastTs, algm->uiFirstTs), rate) >
        kStartUpMs) {
      algm->iJitterWeight = 150;
      algm->iStartUp = 0;
    }
    return;
  }
  if (enJBMode != OXE_JB_MODE_ADAPTIVE || decision == nullptr) {
    return;
  }
  if (c < T) {
    *decision = OXE_JB_ADJUST_NONE;
    algm->iDecisionCnt = 0;
    if (++algm->iSecondCnt >= 51) {
      algm->iSecondCnt = 0;
    }
  } else if (c - T > 20 && b > algm->iMinDelay) {
    // An excess must last before compression starts: with dJitter steady at 40 the limit is 54, so
    // 55 packets are counted and the 56th decides. A compress decision already in force is kept
    // meanwhile.
    if (algm->iDecisionCnt <= static_cast<int32_t>(algm->dJitter) / 10 + 50) {
      algm->iDecisionCnt++;
      if (b < algm->iMinBufDelayWin) {
        algm->iMinBufDelayWin = b;
      }
      *decision = *decision == OXE_JB_ADJUST_COMPRESS ? OXE_JB_ADJUST_COMPRESS : OXE_JB_ADJUST_NONE;
    } else {
      // The least buffering seen while counting sets the limit, so a brief pile-up does not raise
      // it: a minimum of 100 ms gives 12.
      algm->pstTiming->iTsmRateLimit =
          algm->iMinBufDelayWin > 150 ? 15 : (algm->iMinBufDelayWin > 80 ? 12 : 10);
      algm->iMinBufDelayWin = kNoValue;
      *decision = OXE_JB_ADJUST_COMPRESS;
      algm->iDecisionCnt = 0;
    }
  } else {
    *decision = OXE_JB_ADJUST_NONE;
    algm->iDecisionCnt = 0;
  }
  OXE_LOG(OXE_LOG_STREAM, OXE_LOG_DETAIL, "Tip1: ajbdecision = %d,bufdelay = %d", *decision, b);
}
