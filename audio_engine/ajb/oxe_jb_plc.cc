/*
 * Serves each call from one line of samples, played history first and pending samples after it.
 * Good frames are appended at the write position, while a conceal request first generates pitch
 * cycles there if little is pending. HandOut then copies from the front of the pending part and
 * slides the line, so what was handed out becomes the history that later searches read.
 * OXE_JB_Plc_Init must run first, as it stores the rate and history length used throughout.
 */
#include "audio_engine/ajb/oxe_jb_plc.h"

#include <string.h>

#include "audio_engine/ajb/oxe_jb_tsm.h"

namespace {

constexpr int32_t kStretchSamples = 60;

int32_t Tenths(int32_t tenthsMs, int32_t rate) { return rate / 1000 * tenthsMs / 10; }

int16_t Sat16(int32_t value) {
  if (value > INT16_MAX) return INT16_MAX;
  if (value < INT16_MIN) return INT16_MIN;
  return static_cast<int16_t>(value);
}

int32_t WritePos(const OXE_JB_Plc* plc) { return plc->iHistLen + plc->iPending; }

bool Room(const OXE_JB_Plc* plc, int32_t more) { return WritePos(plc) + more <= OXE_JB_PLC_HISTORY; }

void Append(OXE_JB_Plc* plc, const int16_t* data, int32_t count) {
  memmove(plc->asHist + WritePos(plc), data, sizeof(int16_t) * static_cast<size_t>(count));
  plc->iPending += count;
}

// Hands out `count` pending samples (zeros beyond what is pending) and keeps
// 32.5 ms of history before the rest.
void HandOut(OXE_JB_Plc* plc, int16_t* out, int32_t count) {
  const int32_t real = count < plc->iPending ? count : plc->iPending;
  memcpy(out, plc->asHist + plc->iHistLen, sizeof(int16_t) * static_cast<size_t>(real));
  if (real < count) {
    memset(out + real, 0, sizeof(int16_t) * static_cast<size_t>(count - real));
  }
  // The slide covers only what was really pending, so the zeros never enter the history. At 16 kHz
  // with 560 pending, handing out 80 keeps 520 + 480 samples.
  const int32_t keep = WritePos(plc) - real;
  memmove(plc->asHist, plc->asHist + real, sizeof(int16_t) * static_cast<size_t>(keep));
  plc->iPending -= real;
}

int16_t Gained(OXE_JB_Plc* plc, int16_t sample) {
  // The gain falls per sample, not per millisecond: from 32767 it is used up after about 1093
  // samples, 68 ms at 16 kHz but 23 ms at 48 kHz.
  const int16_t result = Sat16((sample * plc->iGain + 16384) >> 15);
  if (plc->iGain > 0) {
    plc->iGain -= OXE_JB_PLC_GAIN_STEP;
  } else {
    plc->iGain = 0;
  }
  return result;
}

// Generates one pitch cycle at the write position.
void GenerateCycle(OXE_JB_Plc* plc) {
  const int32_t rate = plc->iRate;
  int32_t wp = WritePos(plc);
  if (plc->iRunFrames == 0) {
    const int32_t tmplLen = Tenths(75, rate);
    // The period is the distance from the last 7.5 ms back to their best match, 20 ms minus the
    // offset. At 16 kHz an offset of 160 gives 320 - 160 = 160 samples; a silent region returns
    // offset 0, hence 20 ms.
    const int32_t offset = OXE_JB_CorrSearch(plc->asHist + wp - tmplLen, plc->asHist + wp - Tenths(275, rate),
                                             tmplLen, Tenths(175, rate), nullptr);
    plc->iPeriod = Tenths(200, rate) - offset;
    if (plc->iPeriod < Tenths(25, rate)) plc->iPeriod = Tenths(25, rate);
    plc->iGain = 32767;
    // Smooth both seams with a fade from the signal's end to one period earlier.
    int32_t w = Tenths(50, rate) > plc->iPeriod / 4 ? Tenths(50, rate) : plc->iPeriod / 4;
    if (w > OXE_JB_PLC_FADE) w = OXE_JB_PLC_FADE;
    // The fade is kept in asFade because it is used twice: it leads the signal's end into the
    // copied cycle, then closes that cycle so the next copy joins as well.
    OXE_JB_CrossFade(plc->asHist + wp - plc->iPeriod - w, plc->asHist + wp - w, plc->asFade, w);
    memcpy(plc->asHist + wp - w, plc->asFade, sizeof(int16_t) * static_cast<size_t>(w));
    for (int32_t i = 0; i < plc->iPeriod; ++i) {
      plc->asHist[wp + i] = plc->asHist[wp - plc->iPeriod + i];
    }
    memcpy(plc->asHist + wp + plc->iPeriod - w, plc->asFade, sizeof(int16_t) * static_cast<size_t>(w));
  } else {
    // These samples are already attenuated and the gain keeps falling, so the decay compounds:
    // with a period of 160, the third cycle starts at about 0.85 x 0.71 = 0.60 of the first.
    for (int32_t i = 0; i < plc->iPeriod; ++i) {
      plc->asHist[wp + i] = plc->asHist[wp - plc->iPeriod + i];
    }
    if (plc->iRunFrames >= 5 && plc->iGain > 0 && plc->iPeriod < Tenths(175, rate)) {
      // Lengthen the cycle by one sample at a random place (mean of its neighbours).
      plc->uiRandom = plc->uiRandom * 1664525u + 1013904223u;
      // Lies in 1..iPeriod - 1, so both neighbours exist. The move writes one sample past the
      // cycle, which the extra 1 in the caller's room check covers.
      const int32_t at = 1 + static_cast<int32_t>((plc->uiRandom >> 8) % static_cast<uint32_t>(plc->iPeriod - 1));
      int16_t* cycle = plc->asHist + wp;
      memmove(cycle + at + 1, cycle + at, sizeof(int16_t) * static_cast<size_t>(plc->iPeriod - at));
      cycle[at] = static_cast<int16_t>((cycle[at - 1] + cycle[at + 1]) / 2);
      plc->iPeriod++;
    }
  }
  for (int32_t i = 0; i < plc->iPeriod; ++i) {
    plc->asHist[wp + i] = Gained(plc, plc->asHist[wp + i]);
  }
  plc->iPending += plc->iPeriod;
  plc->iRunFrames++;
}

}  // namespace

int32_t OXE_JB_Plc_Init(OXE_JB_Plc* plc, int32_t rate) {
  if (rate < 8000 || rate > 48000) {
    return OXE_JB_PLC_ERR_RATE;
  }
  if (plc == nullptr) {
    return OXE_JB_PLC_ERR_NULL;
  }
  memset(plc, 0, sizeof(*plc));
  plc->iRate = rate;
  plc->iHistLen = Tenths(325, rate);
  plc->iPending = Tenths(350, rate);
  plc->iThreshold = Tenths(350, rate);
  plc->uiRandom = 0x2545F491u;
  return 0;
}

int32_t OXE_JB_Plc_SetThreshold(OXE_JB_Plc* plc, int32_t samples) {
  if (plc == nullptr) return OXE_JB_PLC_ERR_NULL;
  if (samples > Tenths(350, plc->iRate) || samples < 0) return OXE_JB_PLC_ERR_THRESHOLD;
  plc->iThreshold = samples;
  return 0;
}

int32_t OXE_JB_Plc_GetPending(const OXE_JB_Plc* plc) { return plc == nullptr ? 0 : plc->iPending; }

int32_t OXE_JB_Plc_GetThreshold(const OXE_JB_Plc* plc) { return plc == nullptr ? 0 : plc->iThreshold; }

int32_t OXE_JB_Plc_Process(OXE_JB_Plc* plc, const int16_t* in, int16_t* out, int32_t inLen,
                           int32_t* outLen, int32_t type, int32_t gap, int32_t outRoom) {
  if (type != OXE_JB_PLC_GOOD && type != OXE_JB_PLC_CONCEAL) {
    return OXE_JB_PLC_ERR_TYPE;
  }
  if (plc == nullptr || out == nullptr || outLen == nullptr ||
      (type == OXE_JB_PLC_GOOD && in == nullptr)) {
    return OXE_JB_PLC_ERR_NULL;
  }
  *outLen = 0;
  const int32_t rate = plc->iRate;
  const int32_t ms20 = Tenths(200, rate);
  if (type == OXE_JB_PLC_CONCEAL) {
    plc->uiRequests++;
    // Topping up to 12.5 ms leaves at least 7.5 ms after the hand-out, a tail for the next good
    // frame to fade in over.
    while (plc->iPending < Tenths(125, rate)) {
      if (!Room(plc, Tenths(200, rate) + 1)) {
        return OXE_JB_PLC_ERR_LENGTH;
      }
      GenerateCycle(plc);
    }
    const int32_t n = Tenths(50, rate);
    if (n > outRoom) return OXE_JB_PLC_ERR_LENGTH;
    HandOut(plc, out, n);
    *outLen = n;
    return 0;
  }
  if (inLen != ms20 && inLen != ms20 / 2) {
    return OXE_JB_PLC_ERR_LENGTH;
  }
  if (gap != 0 && gap != 1) {
    return OXE_JB_PLC_ERR_GAP;
  }
  if (inLen > outRoom || !Room(plc, inLen + kStretchSamples + ms20)) {
    return OXE_JB_PLC_ERR_LENGTH;
  }
  // The frame is entered at lag m, where it best continues the pending tail, so pending shrinks by
  // m + e over the call. At 16 kHz with m = 30, 320 - 30 - 40 = 250 samples go in and 320 go out.
  if ((plc->iRunFrames > 0 || gap == 1) && plc->iPending > 0) {
    int32_t e = Tenths(25, rate);
    if (e > plc->iPending) e = plc->iPending;
    int16_t* tail = plc->asHist + WritePos(plc) - e;
    const int32_t m = OXE_JB_CorrSearch(tail, in, e, Tenths(50, rate), nullptr);
    OXE_JB_CrossFade(in + m, tail, tail, e);
    Append(plc, in + m + e, inLen - m - e);
  } else if (inLen == ms20 && plc->iPending < plc->iThreshold) {
    int16_t* block = plc->asScratch;
    // The kernel needs 40 ms, so the 20 ms before the write position serve as look-behind. If it
    // refuses, the frame is appended unchanged.
    memcpy(block, plc->asHist + WritePos(plc) - ms20, sizeof(int16_t) * static_cast<size_t>(ms20));
    memcpy(block + ms20, in, sizeof(int16_t) * static_cast<size_t>(ms20));
    int16_t stretched[960 + 960];
    int32_t produced = 0;
    if (OXE_JB_Tsm_Process(block, stretched, 2 * ms20, &produced, kStretchSamples, rate,
                           static_cast<int32_t>(sizeof(stretched) / sizeof(stretched[0]))) == 0 &&
        Room(plc, produced)) {
      Append(plc, stretched, produced);
    } else {
      Append(plc, in, inLen);
    }
  } else {
    Append(plc, in, inLen);
  }
  // Ends the run: the next generated cycle searches for a new period and restarts at full gain.
  plc->iRunFrames = 0;
  const int32_t n = plc->iPending < inLen ? (plc->iPending > 0 ? plc->iPending : inLen) : inLen;
  HandOut(plc, out, n);
  *outLen = n;
  return 0;
}
