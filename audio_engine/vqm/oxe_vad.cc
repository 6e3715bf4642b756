/*
 * Rates PCM frames for speech by comparing the energy in four frequency bands with a running noise
 * estimate. Three chained half-band splits produce the bands, their energies first update the
 * noise levels, and the ratios of energy to noise then give the SNR, the activity, the tilt and
 * the smoothed band qualities. Filter memories, last subframe energies and noise levels carry
 * over, so the frames of a signal must arrive in order. OXE_Vad_Init has to run first: without its
 * bias values, silence would lead to a division by zero.
 */
#include "audio_engine/vqm/oxe_vad.h"

#include <string.h>

namespace {

constexpr int16_t kAllpass20 = 10788;
// The effective factor is 41246 / 65536, about 0.629. It does not fit a signed 16-bit operand, so
// 65536 is subtracted here and SplitBands adds y back.
constexpr int16_t kAllpass21 = -24290;
constexpr int32_t kNoiseSmoothQ16 = 1024;
constexpr int32_t kTiltWeights[OXE_VAD_BANDS] = {30000, 6000, -12000, -12000};
constexpr int32_t kSigmSlopeQ10[6] = {237, 153, 73, 30, 12, 7};
constexpr int32_t kSigmPosQ15[6] = {16384, 23955, 28861, 31213, 32178, 32548};
constexpr int32_t kSigmNegQ15[6] = {16384, 8812, 3906, 1554, 589, 219};

// (a * low 16 bits of b) >> 16, with a 64-bit product.
inline int32_t MulWB(int32_t a, int32_t b) {
  return static_cast<int32_t>((static_cast<int64_t>(a) * static_cast<int16_t>(b)) >> 16);
}
inline int32_t MulWW(int32_t a, int32_t b) {
  return static_cast<int32_t>((static_cast<int64_t>(a) * b) >> 16);
}
inline int32_t AddPosSat(int32_t a, int32_t b) {
  const int64_t s = static_cast<int64_t>(a) + b;
  return s > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(s);
}
inline int16_t Sat16(int32_t v) {
  return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}
// The builtin is undefined for 0, hence the separate case.
inline int32_t Clz32(int32_t v) { return v == 0 ? 32 : __builtin_clz(static_cast<uint32_t>(v)); }
inline uint32_t Ror32(uint32_t v, int32_t rot) {
  // Masking turns a negative count into a left rotation, which ClzFrac needs for inputs with more
  // than 24 leading zeros. A count of 0 returns early because a shift by 32 is undefined.
  const uint32_t r = static_cast<uint32_t>(rot) & 31u;
  return r == 0 ? v : ((v >> r) | (v << (32 - r)));
}
// Rotates the leading one to bit 7, so the seven bits below it are the fraction. For 384 there are
// 23 leading zeros and the fraction is 64, meaning 1.5 times 256.
inline void ClzFrac(int32_t in, int32_t* lz, int32_t* fracQ7) {
  *lz = Clz32(in);
  *fracQ7 = static_cast<int32_t>(Ror32(static_cast<uint32_t>(in), 24 - *lz) & 0x7F);
}

// log2 of a positive value in Q7 (piecewise linear with a parabolic fix).
int32_t Lin2Log(int32_t in) {
  int32_t lz, frac;
  ClzFrac(in, &lz, &frac);
  // Example: 384 gives 64 + 11 + 8 * 128 = 1099, against an exact 1098.9.
  return frac + MulWB(frac * (128 - frac), 179) + ((31 - lz) << 7);
}

int32_t SqrtApprox(int32_t x) {
  if (x <= 0) return 0;
  int32_t lz, frac;
  ClzFrac(x, &lz, &frac);
  // Starts from 32768 or 32768 times the square root of 2 and halves once per two leading zeros,
  // then corrects by the fraction. For 256 this is 32768 >> 11 = 16; for 384 it is 16 + 3 = 19.
  int32_t y = (lz & 1) ? 32768 : 46214;
  y >>= lz >> 1;
  return y + MulWB(y, 213 * frac);
}

// Sigmoid by table and linear interpolation, with 32 standing for 1.0 in the input. An input of 0
// gives 16384, 48 gives 23955 + 153 * 16 = 26403, and from 192 on either side the result
// saturates.
int32_t SigmQ15(int32_t in) {
  if (in < 0) {
    in = -in;
    if (in >= 6 * 32) return 0;
    const int32_t ind = in >> 5;
    return kSigmNegQ15[ind] - kSigmSlopeQ10[ind] * (in & 0x1F);
  }
  if (in >= 6 * 32) return 32767;
  const int32_t ind = in >> 5;
  return kSigmPosQ15[ind] + kSigmSlopeQ10[ind] * (in & 0x1F);
}

// Splits `n` samples into a low and a high half-band of n/2 samples each.
void SplitBands(const int16_t* in, int32_t* s, int16_t* low, int16_t* high, int32_t n) {
  for (int32_t k = 0; k < n / 2; ++k) {
    int32_t in32 = static_cast<int32_t>(in[2 * k]) * 1024;
    int32_t y = in32 - s[0];
    int32_t x = y + MulWB(y, kAllpass21);
    const int32_t out1 = s[0] + x;
    s[0] = in32 + x;
    in32 = static_cast<int32_t>(in[2 * k + 1]) * 1024;
    y = in32 - s[1];
    x = MulWB(y, kAllpass20);
    const int32_t out2 = s[1] + x;
    s[1] = in32 + x;
    const int64_t sum = static_cast<int64_t>(out2) + out1;
    const int64_t diff = static_cast<int64_t>(out2) - out1;
    // Removes the factor 1024 and halves with rounding. Index k is written after samples 2k and 2k
    // + 1 are read, so the low band may overwrite its own input.
    low[k] = Sat16(static_cast<int32_t>(((sum >> 10) + 1) >> 1));
    high[k] = Sat16(static_cast<int32_t>(((diff >> 10) + 1) >> 1));
  }
}

void UpdateNoise(OXE_Vad_State* st, const int32_t* energy) {
  // Forces fast adaptation at the start: counter 15 gives 32767, about one half, 16 to 31 give
  // 16383, and from 1000 on the floor is gone. The value must stay below 32768 because MulWB reads
  // it as a signed 16-bit number.
  const int32_t minCoef = st->counter < 1000 ? 0x7FFF / ((st->counter >> 4) + 1) : 0;
  for (int32_t b = 0; b < OXE_VAD_BANDS; ++b) {
    int32_t nl = st->noiseLevel[b];
    const int32_t e = AddPosSat(energy[b], st->noiseLevelBias[b]);
    const int32_t ie = 0x7FFFFFFF / e;
    int32_t coef;
    if (e > (nl << 3)) {
      coef = kNoiseSmoothQ16 >> 3;
    } else if (e < nl) {
      coef = kNoiseSmoothQ16;
    } else {
      // Works out to about 1024 * nl / e, so it runs from 1024 at the noise level down to 128 at
      // eight times it and joins the two branches above. Louder frames thus move the estimate
      // less.
      coef = MulWB(MulWW(ie, nl), kNoiseSmoothQ16 << 1);
    }
    if (coef < minCoef) coef = minCoef;
    st->invNoiseLevel[b] += MulWB(ie - st->invNoiseLevel[b], coef);
    if (st->invNoiseLevel[b] <= 0) st->invNoiseLevel[b] = 1;
    nl = 0x7FFFFFFF / st->invNoiseLevel[b];
    // The cap also keeps nl << 3 within 32 bits on the next frame.
    st->noiseLevel[b] = nl > 0x00FFFFFF ? 0x00FFFFFF : nl;
  }
  st->counter++;
}

}  // namespace

extern "C" {

int32_t OXE_Vad_Init(OXE_Vad_State* state) {
  if (state == nullptr) return 1;
  memset(state, 0, sizeof(*state));
  for (int32_t b = 0; b < OXE_VAD_BANDS; ++b) {
    int32_t bias = 50 / (b + 1);
    state->noiseLevelBias[b] = bias < 1 ? 1 : bias;
    state->noiseLevel[b] = 100 * state->noiseLevelBias[b];
    state->invNoiseLevel[b] = 0x7FFFFFFF / state->noiseLevel[b];
    // A ratio of 100 in Q8, a starting assumption of 20 dB.
    state->nrgRatioSmthQ8[b] = 100 * 256;
  }
  state->counter = 15;
  return 0;
}

int32_t OXE_Vad_GetSA(OXE_Vad_State* st, OXE_Vad_Output* out, const int16_t* samples,
                      int32_t n) {
  if (st == nullptr || out == nullptr || samples == nullptr || n <= 0 || n % 8 != 0 ||
      n > OXE_VAD_MAX_SAMPLES) {
    return 1;
  }
  // Band layout in x: [b0 n/8][b1 n/8][b2 n/4][b3 n/2].
  const int32_t n1 = n >> 1, n2 = n >> 2, n3 = n >> 3;
  // For 160 samples the offsets are 0, 20, 40 and 80.
  const int32_t offset[OXE_VAD_BANDS] = {0, n3, n3 + n3, n3 + n3 + n2};
  int16_t x[OXE_VAD_MAX_SAMPLES];
  int16_t tmp[OXE_VAD_MAX_SAMPLES / 2];
  SplitBands(samples, st->anaState, tmp, &x[offset[3]], n);
  SplitBands(tmp, st->anaState1, tmp, &x[offset[2]], n1);
  SplitBands(tmp, st->anaState2, &x[0], &x[offset[1]], n2);

  // High-pass the lowest band: first difference of the halved samples.
  x[n3 - 1] = static_cast<int16_t>(x[n3 - 1] >> 1);
  const int16_t hpTmp = x[n3 - 1];
  // Runs backwards so that each sample is subtracted from its successor before being differenced
  // itself. Halving first keeps the difference of two samples within 16 bits.
  for (int32_t i = n3 - 1; i > 0; --i) {
    x[i - 1] = static_cast<int16_t>(x[i - 1] >> 1);
    x[i] = static_cast<int16_t>(x[i] - x[i - 1]);
  }
  x[0] = static_cast<int16_t>(x[0] - st->hpState);
  st->hpState = hpTmp;

  int32_t energy[OXE_VAD_BANDS];
  for (int32_t b = 0; b < OXE_VAD_BANDS; ++b) {
    const int32_t bandLen = n >> (OXE_VAD_BANDS - b < 3 ? OXE_VAD_BANDS - b : 3);
    const int32_t subLen = bandLen >> 2;
    int32_t pos = 0;
    energy[b] = st->lastSubfrEnergy[b];
    int32_t sum = 0;
    for (int32_t s = 0; s < 4; ++s) {
      sum = 0;
      for (int32_t i = 0; i < subLen; ++i) {
        // The shift bounds a square by 2^24, so even 60 samples, the longest subframe, sum to less
        // than 2^31.
        const int32_t v = x[offset[b] + pos + i] >> 3;
        sum += v * v;
      }
      // The last subframe counts half here, and its full sum is stored to open the next frame's
      // energy.
      energy[b] = AddPosSat(energy[b], s < 3 ? sum : sum >> 1);
      pos += subLen;
    }
    st->lastSubfrEnergy[b] = sum;
  }

  UpdateNoise(st, energy);

  int32_t ratioQ8[OXE_VAD_BANDS];
  int32_t sumSquared = 0;
  int32_t tilt = 0;
  for (int32_t b = 0; b < OXE_VAD_BANDS; ++b) {
    const int32_t speechNrg = energy[b] - st->noiseLevel[b];
    if (speechNrg > 0) {
      // Below 2^23 the energy can be shifted left by 8 without overflow; above that the divisor is
      // scaled down instead.
      if ((energy[b] & 0xFF800000) == 0) {
        ratioQ8[b] = (energy[b] << 8) / (st->noiseLevel[b] + 1);
      } else {
        ratioQ8[b] = energy[b] / ((st->noiseLevel[b] >> 8) + 1);
      }
      int32_t snrQ7 = Lin2Log(ratioQ8[b]) - 8 * 128;
      sumSquared += static_cast<int16_t>(snrQ7) * static_cast<int16_t>(snrQ7);
      if (speechNrg < (1 << 20)) {
        // Weak bands count less in the tilt: the weight is the root of the speech energy over
        // 1024, reaching 1 at 2^20. The SNR sum above is not affected.
        snrQ7 = MulWB(SqrtApprox(speechNrg) << 6, snrQ7);
      }
      tilt += MulWB(kTiltWeights[b], snrQ7);
    } else {
      ratioQ8[b] = 256;
    }
  }
  sumSquared /= OXE_VAD_BANDS;
  // Root mean square of the band values, times 3 because a doubling of energy is about 3 dB.
  const int32_t snrValue = static_cast<int16_t>(3 * SqrtApprox(sumSquared));
  // An SNR value of 187, about 1.5 dB, gives 16384, the middle of the curve; 0 gives 589.
  int32_t saQ15 = SigmQ15(MulWB(45000, snrValue) - 128);
  out->tiltQ15 = (SigmQ15(tilt) - 16384) * 2;

  int32_t s = 0;
  for (int32_t b = 0; b < OXE_VAD_BANDS; ++b) {
    s += (b + 1) * ((energy[b] - st->noiseLevel[b]) >> 4);
  }
  if (s <= 0) {
    saQ15 >>= 1;
  } else if (s < 16384) {
    // Scales the activity by a factor from one half towards 1: s = 4096 gives a root of 16384 and
    // a factor of 0.75. The shift is safe from overflow because s is below 16384.
    const int32_t root = SqrtApprox(s << 16);
    saQ15 = MulWB(32768 + root, saQ15);
  }
  out->activityQ8 = (saQ15 >> 7) > 255 ? 255 : (saQ15 >> 7);
  out->snrQ7 = snrValue;

  // The step grows with the square of the activity, up to about 1/64, so the ratios hold nearly
  // still during noise.
  const int32_t smoothQ16 = MulWB(4096, MulWB(saQ15, saQ15));
  for (int32_t b = 0; b < OXE_VAD_BANDS; ++b) {
    st->nrgRatioSmthQ8[b] += MulWB(ratioQ8[b] - st->nrgRatioSmthQ8[b], smoothQ16);
    const int32_t snrQ7 = 3 * (Lin2Log(st->nrgRatioSmthQ8[b]) - 8 * 128);
    // Quality is one half at 16 dB, and 4 dB equal one unit of the sigmoid. The initial ratio of
    // 20 dB gives 23731.
    out->qualityQ15[b] = SigmQ15((snrQ7 - 16 * 128) >> 4);
  }
  return 0;
}

}  // extern "C"
