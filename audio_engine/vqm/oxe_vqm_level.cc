/*
 * Turns PCM frames into speech and noise levels over one-second and five-second windows, keeping
 * all state in the caller's record. Init must run first, since it sets the levels to the floor and
 * prepares the detector. Process then has the detector rate each frame, and Classify decides
 * whether its level joins the speech sums, the noise sums or neither. The same frame feeds both
 * windows, which CloseSecond and ClosePeriod average and empty independently.
 */
#include "audio_engine/vqm/oxe_vqm_level.h"

#include <math.h>
#include <string.h>

namespace {

constexpr uint32_t kLevelWarmupMs = 1000;
constexpr uint32_t kSecondMs = 1000;
constexpr uint32_t kPeriodMs = 5000;
constexpr uint32_t kLevelHangoverMs = 160;
constexpr int32_t kLevelSpeechSnrQ7 = 800;  // 6.25 dB
constexpr int32_t kNoiseSnrQ7 = 400;   // at most 3.125 dB
constexpr double kLevelFullScaleDb = 90.31;

double Average(double sum, uint32_t count) {
  // An empty window yields the floor, which avoids a division by zero and reads as no value.
  if (count == 0) return OXE_VQM_LEVEL_FLOOR;
  const double avg = sum / count;
  if (avg > 0.0) return 0.0;
  return avg < OXE_VQM_LEVEL_FLOOR ? OXE_VQM_LEVEL_FLOOR : avg;
}

double FrameLevel(const int16_t* samples, int32_t count) {
  double energy = 0.0;
  for (int32_t i = 0; i < count; ++i) energy += static_cast<double>(samples[i]) * samples[i];
  if (count == 0 || energy <= 0.0) return OXE_VQM_LEVEL_FLOOR;
  // The mean square is put on the full-scale reference: an RMS of 1000 gives 60 - 90.31 = -30.31
  // dB, an RMS of 1 lands on the floor. Digital silence has returned above, as log10 of zero is
  // not finite.
  const double level = 10.0 * log10(energy / count) - kLevelFullScaleDb;
  return level < OXE_VQM_LEVEL_FLOOR ? OXE_VQM_LEVEL_FLOOR : level;
}

// The onset/offset state machine; true when the frame is speech, *hangover
// when it only counts (an onset or offset is running).
bool Classify(OXE_VQMPCMLevel* l, int32_t snr, uint32_t ms, bool* hangover) {
  *hangover = false;
  if (snr >= kLevelSpeechSnrQ7) {
    // With an offset running, one loud frame does not resume speech. After three quiet 10 ms
    // frames, 15 loud ones only count as hangover and the 16th clears both timers.
    if (l->bInSpeech != 0 && l->uiOffsetMs == 0) return true;
    l->uiOnsetMs += ms;
    if (l->uiOnsetMs >= kLevelHangoverMs) {
      l->bInSpeech = 1;
      l->uiOnsetMs = 0;
      l->uiOffsetMs = 0;
      return true;
    }
    *hangover = true;
    return false;
  }
  if (l->bInSpeech != 0) {
    l->uiOffsetMs += ms;
    // The limit is inclusive: 16 quiet frames of 10 ms are held back from the noise sums, and the
    // 17th ends speech and may already count as noise.
    if (l->uiOffsetMs <= kLevelHangoverMs) {
      *hangover = true;
      return false;
    }
    l->bInSpeech = 0;
    l->uiOnsetMs = 0;
    l->uiOffsetMs = 0;
    return false;
  }
  // Outside speech an onset must be unbroken, so a single frame below the speech threshold
  // restarts the 160 ms.
  l->uiOnsetMs = 0;
  return false;
}

void CloseSecond(OXE_VQMPCMLevel* l) {
  l->dSpeechAvg1s = Average(l->dSpeechSum1s, l->uiSpeechCnt1s);
  l->dNoiseAvg1s = Average(l->dNoiseSum1s, l->uiNoiseCnt1s);
  l->adSpeechRing[l->iRingIndex] = l->dSpeechAvg1s;
  l->adNoiseRing[l->iRingIndex] = l->dNoiseAvg1s;
  l->iRingIndex = (l->iRingIndex + 1) % OXE_VQM_LEVEL_RING;
  l->dSpeechSum1s = l->dNoiseSum1s = 0.0;
  l->uiSpeechCnt1s = l->uiNoiseCnt1s = 0;
  l->uiMs1s = 0;
}

void ClosePeriod(OXE_VQMPCMLevel* l) {
  l->dSpeechAvg5s = Average(l->dSpeechSum5s, l->uiSpeechCnt5s);
  l->dNoiseAvg5s = Average(l->dNoiseSum5s, l->uiNoiseCnt5s);
  // Life totals grow only here, so they exclude the period still running.
  l->dSpeechSumLife += l->dSpeechSum5s;
  l->dNoiseSumLife += l->dNoiseSum5s;
  l->uiSpeechCntLife += l->uiSpeechCnt5s;
  l->uiNoiseCntLife += l->uiNoiseCnt5s;
  l->report.dSpeechLevel = l->dSpeechAvg5s;
  l->report.dNoiseLevel = l->dNoiseAvg5s;
  l->report.ullLowFrames += l->uiLowFrames;
  // Without any nonzero SNR in the period, the previously published average stays.
  if (l->uiSnrCount != 0) {
    l->report.iAvgSnr = static_cast<int32_t>(l->llSnrSum / static_cast<int64_t>(l->uiSnrCount));
  }
  l->dSpeechSum5s = l->dNoiseSum5s = 0.0;
  l->uiSpeechCnt5s = l->uiNoiseCnt5s = 0;
  l->uiMs5s = 0;
  l->uiLowFrames = 0;
  l->llSnrSum = 0;
  l->uiSnrCount = 0;
}

}  // namespace

int32_t OXE_VQMPCMLevel_Init(OXE_VQMPCMLevel* level) {
  if (level == nullptr) return OXE_VQM_LEVEL_ERR_NULL;
  memset(level, 0, sizeof(*level));
  level->report.dSpeechLevel = level->report.dNoiseLevel = OXE_VQM_LEVEL_FLOOR;
  level->dFrameLevel = OXE_VQM_LEVEL_FLOOR;
  level->dSpeechAvg1s = level->dNoiseAvg1s = OXE_VQM_LEVEL_FLOOR;
  level->dSpeechAvg5s = level->dNoiseAvg5s = OXE_VQM_LEVEL_FLOOR;
  for (int32_t i = 0; i < OXE_VQM_LEVEL_RING; ++i) {
    level->adSpeechRing[i] = level->adNoiseRing[i] = OXE_VQM_LEVEL_FLOOR;
  }
  return OXE_Vad_Init(&level->vad) == 0 ? OXE_VQM_LEVEL_OK : OXE_VQM_LEVEL_ERR_VAD;
}

int32_t OXE_VQMPCMLevel_Process(OXE_VQMPCMLevel* level, const int16_t* samples, int32_t count,
                                int32_t rate) {
  if (level == nullptr || samples == nullptr) return OXE_VQM_LEVEL_ERR_NULL;
  if (rate != 8000 && rate != 16000 && rate != 48000) return OXE_VQM_LEVEL_ERR_RATE;
  if (count <= 0 || count > OXE_VAD_MAX_SAMPLES || count % 8 != 0) return OXE_VQM_LEVEL_ERR_LENGTH;
  const uint32_t ms = static_cast<uint32_t>(count) * 1000u / static_cast<uint32_t>(rate);
  level->uiMs1s += ms;
  level->uiMs5s += ms;
  if (level->bWarmedUp == 0) {
    level->uiWarmupMs += ms;
    // Set before the check below, so the frame that completes the warm-up is measured: with 10 ms
    // frames, 99 are discarded and the 100th counts.
    if (level->uiWarmupMs >= kLevelWarmupMs) level->bWarmedUp = 1;
  }
  // Runs during the warm-up too, because the detector carries state from frame to frame.
  OXE_Vad_GetSA(&level->vad, &level->vadOut, samples, count);
  const int32_t snr = level->vadOut.snrQ7;
  if (level->bWarmedUp == 0) {
    ++level->uiFrameCount;
    // The periods start with the measurement, not with the warm-up.
    level->uiMs1s = level->uiMs5s = 0;
    return OXE_VQM_LEVEL_OK;
  }
  // A frame between clear noise and clear speech keeps the previous level, so
  // an uncertain frame does not pull either average.
  if (snr <= kNoiseSnrQ7 || snr >= kLevelSpeechSnrQ7) level->dFrameLevel = FrameLevel(samples, count);
  // Tests the held level as well, so an uncertain frame following a low one is also counted as
  // low.
  if (level->dFrameLevel < OXE_VQM_LEVEL_LOW) ++level->uiLowFrames;
  bool hangover = false;
  const bool speech = Classify(level, snr, ms, &hangover);
  if (speech) {
    level->dSpeechSum1s += level->dFrameLevel;
    level->dSpeechSum5s += level->dFrameLevel;
    ++level->uiSpeechCnt1s;
    ++level->uiSpeechCnt5s;
  } else if (!hangover && snr <= kNoiseSnrQ7) {
    level->dNoiseSum1s += level->dFrameLevel;
    level->dNoiseSum5s += level->dFrameLevel;
    ++level->uiNoiseCnt1s;
    ++level->uiNoiseCnt5s;
  }
  if (snr != 0) {
    level->llSnrSum += snr;
    ++level->uiSnrCount;
  }
  ++level->uiFrameCount;
  if (level->uiMs1s >= kSecondMs) CloseSecond(level);
  if (level->uiMs5s >= kPeriodMs) ClosePeriod(level);
  return OXE_VQM_LEVEL_OK;
}
