/*
 * Changes a block's length by finding where the signal best matches a piece of itself and splicing
 * there. OXE_JB_Tsm_Process searches a near and a far range of start points, picks one by score,
 * copies from it to the block's end and cross-fades the beginning. Scores are comparable only for
 * the same template, because only the region's energy is divided out; both searches therefore use
 * the same one.
 */
#include "audio_engine/ajb/oxe_jb_tsm.h"

#include <stdint.h>

namespace {

constexpr int32_t kQ15One = 32767;
constexpr int32_t kShortFadeStep = 3277;
constexpr int32_t kShortFade = 10;
constexpr int32_t kMaxTsmRate = 48000;
constexpr int32_t kMinTsmRate = 8000;
// 0.85 in Q15 for comparing the two search results.
constexpr int64_t kPreferQ15 = 27853;

int16_t TsmSat16(int32_t value) {
  if (value > INT16_MAX) return INT16_MAX;
  if (value < INT16_MIN) return INT16_MIN;
  return static_cast<int16_t>(value);
}

// Samples in `tenths` of a millisecond at `rate`.
int32_t TenthsMs(int32_t tenths, int32_t rate) { return rate / 1000 * tenths / 10; }

uint64_t ISqrt(uint64_t value) {
  if (value == 0) return 0;
  // Newton's iteration from above stops once the estimate no longer falls, leaving the root
  // rounded down: 10 goes 10, 5, 3.
  uint64_t x = value;
  uint64_t y = (x + 1) / 2;
  while (y < x) {
    x = y;
    y = (x + value / x) / 2;
  }
  return x;
}

// Correlation normalised by the window's energy, in a fixed 2^12 scale.
int64_t Score(int64_t corr, int64_t energy) {
  const uint64_t root = ISqrt(static_cast<uint64_t>(energy));
  return root == 0 ? 0 : corr * 4096 / static_cast<int64_t>(root);
}

// Cross-correlation of x[0..n) with y[lag..lag+n), sampled every `step`
// samples and shifted right by `shift` bits.
int64_t Corr(const int16_t* x, const int16_t* y, int32_t n, int32_t step, int32_t shift) {
  int64_t sum = 0;
  for (int32_t i = 0; i < n; i += step) {
    sum += static_cast<int64_t>(x[i] >> shift) * (y[i] >> shift);
  }
  return sum;
}

int64_t Energy(const int16_t* y, int32_t n, int32_t step, int32_t shift) {
  return Corr(y, y, n, step, shift);
}

}  // namespace

void OXE_JB_CrossFade(const int16_t* fadeIn, const int16_t* fadeOut, int16_t* out, int32_t length) {
  if (fadeIn == nullptr || fadeOut == nullptr || out == nullptr || length <= 0) {
    return;
  }
  // The step is rounded down, so a ramp ends just short: 120 samples give step 273 and last
  // weights 280 and 32487. The two weights add up to 32767 throughout, which keeps the 32-bit sum
  // below from overflowing.
  const int32_t step = length <= kShortFade ? kShortFadeStep : kQ15One / length;
  int32_t weightOut = kQ15One;
  int32_t weightIn = 0;
  for (int32_t i = 0; i < length; ++i) {
    const int32_t mixed = (fadeOut[i] * weightOut + fadeIn[i] * weightIn) >> 15;
    out[i] = TsmSat16(mixed);
    weightOut = TsmSat16(weightOut - step);
    weightIn = TsmSat16(weightIn + step);
  }
}

int32_t OXE_JB_CorrSearch(const int16_t* tmpl, const int16_t* region, int32_t length,
                          int32_t range, int32_t* score) {
  if (score != nullptr) {
    *score = 0;
  }
  if (tmpl == nullptr || region == nullptr || length <= 1 || range < 0) {
    return 0;
  }
  // Coarse search: every second sample, 3 bits down, lags 0..range/2 of the
  // decimated signals (0..range in full-rate samples).
  int64_t energy = Energy(region, length, 2, 3);
  // A nearly silent window at lag 0 ends the search here, before rounding noise could choose a
  // lag.
  if (energy <= 3) {
    return 0;
  }
  // Offset of the decimated window's last sample from its first.
  const int32_t lastOffset = ((length - 1) / 2) * 2;
  int32_t bestLag = 0;
  int64_t bestScore = INT64_MIN;
  for (int32_t lag = 0; lag <= range / 2; ++lag) {
    if (lag > 0) {
      // Slide the window by one decimated sample.
      const int32_t drop = region[2 * (lag - 1)] >> 3;
      // For length 120, lag 1 drops sample 0 and adds sample 120, moving the window from 0..118 to
      // 2..120 without summing it again.
      const int32_t add = region[2 * lag + lastOffset] >> 3;
      energy += static_cast<int64_t>(add) * add - static_cast<int64_t>(drop) * drop;
    }
    const int64_t windowEnergy = energy < 5 ? 4 : energy;
    const int64_t s = Score(Corr(tmpl, region + 2 * lag, length, 2, 3), windowEnergy);
    if (s > bestScore) {
      bestScore = s;
      bestLag = 2 * lag;
    }
  }
  // Fine search at full rate around the coarse winner.
  const int32_t from = bestLag - 1 < 0 ? 0 : bestLag - 1;
  const int32_t to = bestLag + 1 > range ? range : bestLag + 1;
  int32_t fineLag = bestLag;
  int64_t fineScore = INT64_MIN;
  // The coarse search sees even lags only, so the odd neighbours are tried here, clamped to
  // 0..range.
  for (int32_t lag = from; lag <= to; ++lag) {
    int64_t e = Energy(region + lag, length, 1, 4);
    if (e < 2) e = 1;
    const int64_t s = Score(Corr(tmpl, region + lag, length, 1, 4), e);
    if (s > fineScore) {
      fineScore = s;
      fineLag = lag;
    }
  }
  if (score != nullptr) {
    *score = fineScore > INT32_MAX ? INT32_MAX : (fineScore < INT32_MIN ? INT32_MIN
                                                                         : static_cast<int32_t>(fineScore));
  }
  return fineLag;
}

int32_t OXE_JB_Tsm_Process(const int16_t* in, int16_t* out, int32_t inLen, int32_t* outLen,
                           int32_t shift, int32_t rate, int32_t outRoom) {
  if (rate < kMinTsmRate || rate > kMaxTsmRate) {
    return OXE_JB_TSM_ERR_RATE;
  }
  if (in == nullptr || out == nullptr || outLen == nullptr) {
    return OXE_JB_TSM_ERR_NULL;
  }
  *outLen = 0;
  const int32_t ms20 = TenthsMs(200, rate);
  if (inLen != 2 * ms20) {
    return OXE_JB_TSM_ERR_LENGTH;
  }
  const int32_t ms2_5 = TenthsMs(25, rate);
  if (shift == 0 || (shift > 0 && (shift < ms2_5 || shift > TenthsMs(75, rate))) ||
      (shift < 0 && shift != -ms2_5)) {
    return OXE_JB_TSM_ERR_SHIFT;
  }
  const bool compress = shift < 0;
  const int32_t g = compress ? -shift : shift;
  const int32_t span = compress ? TenthsMs(100, rate) : TenthsMs(125, rate);
  // The template must still fit behind the last start point: for compression 2.5 + 10 + 7.5 ms
  // uses up the new 20 ms exactly.
  const int32_t room = ms20 - g - span;
  if ((compress && room < TenthsMs(75, rate)) || (!compress && room < 0)) {
    return OXE_JB_TSM_ERR_ROOM;
  }
  const int16_t* r = in + ms20;
  // Compression starts after r and skips audio; stretching starts before r and repeats some. At 16
  // kHz with shift 60, start is r - 260, so pos 180 turns 320 samples into 400.
  const int16_t* start = compress ? r + g : r - TenthsMs(125, rate) - g;
  const int32_t tmplLen = TenthsMs(75, rate);
  const int32_t ms5 = TenthsMs(50, rate);
  int32_t s1 = 0;
  int32_t s2 = 0;
  const int32_t o = OXE_JB_CorrSearch(r, start, tmplLen, ms5, &s1);
  const int32_t t = OXE_JB_CorrSearch(r, start + ms5, tmplLen, span - ms5, &s2);
  int32_t pos;
  // Favours the range that changes the length less: the first when compressing, the second when
  // stretching. Compressing with s1 = 900, an s2 of 1000 scales to 850 and o wins; 1100 scales to
  // 935 and the far start is taken.
  if (compress) {
    pos = static_cast<int64_t>(s2) * kPreferQ15 / 32768 <= s1 ? o : ms5 + t;
  } else {
    pos = s2 >= static_cast<int64_t>(s1) * kPreferQ15 / 32768 ? ms5 + t : o;
  }
  const int16_t* s = start + pos;
  const int32_t length = static_cast<int32_t>((in + inLen) - s);
  if (length > outRoom || length < tmplLen) {
    return OXE_JB_TSM_ERR_ROOM;
  }
  for (int32_t i = 0; i < length; ++i) {
    out[i] = s[i];
  }
  // r directly follows the played audio, so fading out from it lets the output begin without a
  // jump.
  OXE_JB_CrossFade(s, r, out, tmplLen);
  *outLen = length;
  return OXE_JB_TSM_OK;
}
