/*
 * Estimates jitter from the delays it is given and finds delay peaks that keep coming back. Each
 * Update after the first can feed three models: a forgetting histogram of arrival intervals that
 * yields the base target, a rise detector that stores finished peaks in a large and a small list,
 * and a ring of recent delays whose spread gives the current jitter. Reset must come first. Tick
 * moves the peak clocks between packets, and Update refreshes the active flags that GetPeak reads.
 */
#include "audio_engine/ajb/oxe_jb_estimate_jitter.h"

#include <string.h>

#include "audio_engine/ajb/oxe_jb_configure.h"
#include "audio_engine/utility/oxe_log.h"

namespace {

constexpr int32_t kForgetTop = 32748;          // Q15 limit of the forgetting factor
constexpr int32_t kTargetTail = 53687091;      // 5 % in Q30
constexpr int32_t kStartJitter = 40;

// A clock of -1 means no peak has been stored; Tick leaves a negative clock alone.
void ResetList(OXE_JB_PeakList* list) {
  memset(list, 0, sizeof(*list));
  list->iClock = -1;
}

void AppendPeak(OXE_JB_PeakList* list, const OXE_JB_Peak& peak) {
  if (list->iCount == OXE_JB_EST_PEAKS) {
    memmove(&list->astPeaks[0], &list->astPeaks[1],
            sizeof(OXE_JB_Peak) * (OXE_JB_EST_PEAKS - 1));
    list->iCount--;
  }
  list->astPeaks[list->iCount++] = peak;
}

// Peaks count as recurring once two are stored and while the clock is within twice the longest
// period: with a longest period of 1000 ms, the list is inactive at a clock above 2000.
void UpdateActive(OXE_JB_PeakList* list) {
  int32_t maxPeriod = -1;
  for (int32_t i = 0; i < list->iCount; ++i) {
    if (list->astPeaks[i].iPeriod > maxPeriod) {
      maxPeriod = list->astPeaks[i].iPeriod;
    }
  }
  list->iActive = (list->iCount >= 2 && list->iClock >= 0 &&
                   2 * static_cast<int64_t>(maxPeriod) >= list->iClock)
                      ? 1
                      : 0;
}

void AddHistory(OXE_JB_DelayEstimator* est, int32_t range, int32_t delay) {
  est->aiHistRange[est->iHistNext] = range;
  est->aiHistDelay[est->iHistNext] = delay;
  est->iHistNext = (est->iHistNext + 1) % OXE_JB_EST_HISTORY;
  if (est->iHistCount < OXE_JB_EST_HISTORY) {
    est->iHistCount++;
  }
  int32_t largest = 0;
  for (int32_t i = 0; i < est->iHistCount; ++i) {
    if (est->aiHistRange[i] > largest) {
      largest = est->aiHistRange[i];
    }
  }
  // The widest range remembered, so one wide spread holds the jitter up until it leaves the ring.
  est->iCurJitter = largest;
}

void UpdateInterArrival(OXE_JB_DelayEstimator* est, int32_t k) {
  int32_t* bins = est->aiInterArrival;
  const int64_t factor = est->iForgetFactor;
  int64_t sum = 0;
  for (int32_t i = 0; i < OXE_JB_EST_HIST_BINS; ++i) {
    bins[i] = static_cast<int32_t>((static_cast<int64_t>(bins[i]) * factor) >> 15);
  }
  const int32_t bin = k < 0 ? 0 : (k > OXE_JB_EST_HIST_BINS - 1 ? OXE_JB_EST_HIST_BINS - 1 : k);
  // The new sample gets the weight the old bins gave up. After Reset the factor is 0, so the first
  // sample takes the whole weight; the factor then becomes 8187 and the next sample gets about 75
  // %.
  bins[bin] += static_cast<int32_t>(static_cast<int64_t>(OXE_JB_EST_Q30) - (factor << 15));
  for (int32_t i = 0; i < OXE_JB_EST_HIST_BINS; ++i) {
    sum += bins[i];
  }
  // Rounding can leave the total slightly above one; take the excess back
  // from the lowest bins, never more than a sixteenth of any one.
  int64_t excess = sum - OXE_JB_EST_Q30;
  for (int32_t i = 0; i < OXE_JB_EST_HIST_BINS && excess > 0; ++i) {
    int64_t give = bins[i] >> 4;
    if (give > excess) {
      give = excess;
    }
    bins[i] -= static_cast<int32_t>(give);
    excess -= give;
  }
  est->iForgetFactor += (kForgetTop - est->iForgetFactor) >> 2;

  int64_t total = 0;
  for (int32_t i = 0; i < OXE_JB_EST_HIST_BINS; ++i) {
    total += bins[i];
  }
  int64_t upTo = bins[0];
  int32_t target = OXE_JB_EST_HIST_BINS - 1;
  for (int32_t m = 1; m < OXE_JB_EST_HIST_BINS; ++m) {
    upTo += bins[m];
    // Picks the lowest bin from 1 up that leaves at most 5 % above it: shares of 10, 80, 7 and 3 %
    // leave 10 % above bin 1 and 3 % above bin 2, so the target is 2.
    if (total - upTo <= kTargetTail) {
      target = m;
      break;
    }
  }
  est->iBaseTarget = target;
}

}  // namespace

void OXE_JB_DelayEstimate_Reset(OXE_JB_DelayEstimator* est) {
  if (est == nullptr) {
    return;
  }
  memset(est, 0, sizeof(*est));
  est->iFirst = 1;
  est->iPacketDuration = 20;
  est->iCurJitter = kStartJitter;
  est->iTimeSinceLastPacket = -1;
  est->iBaseTarget = 2;
  est->iPeakStoreLimit = OXE_JB_EST_PEAK_STORE_LIMIT_MS;
  ResetList(&est->stLarge);
  ResetList(&est->stSmall);
}

// Returns 0 when the peak is stored, else -1. Once a first peak is in and with a limit of 1000, a
// peak at clock 800 is stored with period 800; at 1500 it is dropped but restarts the clock; at
// 2500 the whole list is emptied and the next peak starts it afresh.
int32_t OXE_JB_DelayEstimate_LayerPeakStore(OXE_JB_PeakList* list, int32_t limit,
                                            const OXE_JB_Peak* peak) {
  if (list == nullptr || peak == nullptr) {
    return -1;
  }
  if (list->iCount == 0 || list->iClock < 0) {
    list->iCount = 0;
    OXE_JB_Peak first = *peak;
    // There is no earlier peak to measure from, and -1 never wins the search for the longest
    // period.
    first.iPeriod = -1;
    AppendPeak(list, first);
    list->iClock = 0;
    return 0;
  }
  if (list->iClock <= limit) {
    OXE_JB_Peak next = *peak;
    next.iPeriod = list->iClock;
    AppendPeak(list, next);
    list->iClock = 0;
    return 0;
  }
  if (static_cast<int64_t>(list->iClock) > 2 * static_cast<int64_t>(limit)) {
    ResetList(list);
    return -1;
  }
  list->iClock = 0;
  return -1;
}

void OXE_JB_DelayEstimate_Update(OXE_JB_DelayEstimator* est, int32_t delay, uint16_t seq,
                                 uint32_t ts, uint32_t rate) {
  if (est == nullptr) {
    return;
  }
  if (est->iFirst != 0) {
    est->iLastArrivalInterval = 0;
    est->usLastSeq = seq;
    est->uiLastTs = ts;
    est->iLastDelay = delay;
    AddHistory(est, kStartJitter, delay);
    est->iFirst = 0;
    return;
  }

  if (rate > 0) {
    const int32_t dn = OXE_JB_SeqDif(seq, est->usLastSeq);
    const int32_t dts = OXE_JB_TimestampDif(ts, est->uiLastTs);
    int64_t h = est->iPacketDuration;
    if (dn > 0 && dts > 0) {
      // Duration of one packet even across a gap: 960 samples over 3 sequence numbers at 16000 Hz
      // give 320 * 1000 / 16000 = 20 ms.
      h = static_cast<int64_t>(dts) / dn * 1000 / rate;
    }
    if (h > 0) {
      int64_t k = est->iLastArrivalInterval / h;
      if (dn > 1) {
        // Missing packets explain part of the interval: 60 ms at 20 ms per packet with dn 3 counts
        // as 3 - 2 = 1.
        k -= dn - 1;
        if (k < 0) {
          k = 0;
        }
      } else if (dn <= 0) {
        k += -static_cast<int64_t>(dn) + 1;
      }
      if (k > OXE_JB_EST_HIST_BINS) {
        k = OXE_JB_EST_HIST_BINS;
      }
      UpdateInterArrival(est, static_cast<int32_t>(k));
    }
    est->usLastSeq = seq;
    est->uiLastTs = ts;
  }

  if (delay < est->iLastDelay) {
    if (est->iRising != 0) {
      const int32_t base = est->iBaseTarget * est->iPacketDuration;
      const OXE_JB_Peak peak = {0, est->iRise, est->iPeakDelay};
      // With base target 2 and duration 20 the base is 40: a rise of 100 passes both this test and
      // the next and goes to both lists, one of 300 only to the large one.
      if (est->iRise >= base + 78 || est->iRise >= 2 * base) {
        if (OXE_JB_DelayEstimate_LayerPeakStore(&est->stLarge, est->iPeakStoreLimit, &peak) != 0) {
          OXE_LOG(OXE_LOG_STREAM, OXE_LOG_INFO, "Tip: OXE_JB_DelayEstimate OXE_JB_List_Add err");
        }
      }
      if (est->iRise >= base + 40 && est->iRise < base + 200) {
        if (OXE_JB_DelayEstimate_LayerPeakStore(&est->stSmall, OXE_JB_EST_SMALL_PEAK_LIMIT_MS,
                                                &peak) != 0) {
          OXE_LOG(OXE_LOG_STREAM, OXE_LOG_INFO, "Tip: OXE_JB_DelayEstimate OXE_JB_List_Add err");
        }
      }
    }
    est->iRising = 0;
    est->iRise = 0;
  } else {
    // An unchanged delay keeps the rise open; the peak is judged only when the delay first falls.
    est->iRising = 1;
    est->iRise += delay - est->iLastDelay;
    est->iPeakDelay = delay;
  }
  est->iLastDelay = delay;
  UpdateActive(&est->stLarge);
  UpdateActive(&est->stSmall);

  int32_t maxDelay = delay;
  int32_t minDelay = delay;
  for (int32_t i = 0; i < est->iHistCount; ++i) {
    if (est->aiHistDelay[i] > maxDelay) {
      maxDelay = est->aiHistDelay[i];
    }
    if (est->aiHistDelay[i] < minDelay) {
      minDelay = est->aiHistDelay[i];
    }
  }
  OXE_LOG(OXE_LOG_STREAM, OXE_LOG_DETAIL, "Jitter %d %d", delay - minDelay, maxDelay - minDelay);
  AddHistory(est, maxDelay - minDelay, delay);
}

// The large list wins when both are active. Update marks a list active only with two or more
// peaks, so index 0 is then filled; with no active list the peak delay is 0.
int32_t OXE_JB_DelayEstimate_GetPeak(const OXE_JB_DelayEstimator* est, int32_t* peakDelay) {
  if (est == nullptr) {
    return OXE_JB_PEAK_NONE;
  }
  const OXE_JB_PeakList* list = nullptr;
  int32_t found = OXE_JB_PEAK_NONE;
  if (est->stLarge.iActive != 0) {
    list = &est->stLarge;
    found = OXE_JB_PEAK_LARGE;
  } else if (est->stSmall.iActive != 0) {
    list = &est->stSmall;
    found = OXE_JB_PEAK_SMALL;
  }
  if (peakDelay != nullptr) {
    int32_t top = 0;
    if (list != nullptr) {
      top = list->astPeaks[0].iDelay;
      for (int32_t i = 1; i < list->iCount; ++i) {
        if (list->astPeaks[i].iDelay > top) {
          top = list->astPeaks[i].iDelay;
        }
      }
    }
    *peakDelay = top;
  }
  return found;
}

void OXE_JB_DelayEstimate_Tick(OXE_JB_DelayEstimator* est, int32_t ms) {
  if (est == nullptr) {
    return;
  }
  // Comparing with INT32_MAX - ms keeps the addition from overflowing, so after a very long
  // silence the clock stops near the top instead of wrapping. `ms` must not be negative.
  if (est->stLarge.iClock >= 0 && est->stLarge.iClock < INT32_MAX - ms) {
    est->stLarge.iClock += ms;
  }
  if (est->stSmall.iClock >= 0 && est->stSmall.iClock < INT32_MAX - ms) {
    est->stSmall.iClock += ms;
  }
  if (est->iTimeSinceLastPacket >= 0 && est->iTimeSinceLastPacket < INT32_MAX - ms) {
    est->iTimeSinceLastPacket += ms;
  }
}
