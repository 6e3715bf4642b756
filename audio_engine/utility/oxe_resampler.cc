/*
 * Converts frames of 16-bit samples from one rate to another in integer arithmetic, using floating
 * point only to design the low-pass. Setup picks a method from the rate pair: copy, all-pass
 * doubling, doubling or low-pass followed by fractional interpolation, or a recursive filter and
 * FIR that may follow a halving step. pcm_resample_apply runs a frame through that method in
 * batches. Filter memories and the read position stay in PcmResampler between calls, so a stream
 * needs its own object and its frames applied in order, until pcm_resample_reinit clears them.
 */
#include "audio_engine/utility/oxe_resampler.h"

#include <math.h>
#include <stdint.h>
#include <string.h>
#include <new>

namespace {

// Setup stores this as its last step. pcm_resample_apply returns without touching the output when
// the record does not hold it.
constexpr int32_t kReadyMark = 123456789;
// Sizes the work buffers in PcmResampler, so no batch may be longer. Setup uses in / 100 for many
// rates, which fits only while the input rate is at most 48000.
constexpr int32_t kMaxBatch = 480;
constexpr int32_t kFracPhases = 144;
constexpr int32_t kFracHistory = 5;  // the 6-tap window reaches 5 samples back
constexpr int32_t kFirHistory = 11;  // the 12-tap window reaches 11 samples back

// Down-sampling tables: two AR2 coefficients (Q14), then the FIR half-taps of
// each phase (the other half of phase k is phase P-1-k reversed).
const int16_t kDown3to4[20] = {-18249, -12532, -97, 284,  -495, 309,  10268, 20317, -94,  156,
                               -48,    -720,   5984, 18278, -45, -4,  237,   -847,  2540, 14662};
const int16_t kDown2to3[14] = {-11891, -12486, 20, 211, -657, 688, 8423,
                               15911,  -44,    197, -152, -653, 3855, 13015};
const int16_t kDown1to2[8] = {2415, -13101, 158, -295, -400, 1265, 4832, 7968};
const int16_t kDown3to8[20] = {13270, -13738, -294, -123, 747,  2043, 3339, 3995, -151, -311,
                               414,   1583,   2947, 3877, -33,  -389, 143,  1141, 2503, 3653};
const int16_t kDown1to3[8] = {16643, -14000, -331, 19, 581, 1421, 2290, 2845};

// Up-by-2 all-pass sections (Q16; a negative value c stands for 1 + c/65536).
constexpr int32_t kUp2LowQuality[2] = {8102, -28753};
// Row 0 is the chain of two sections for even outputs, row 1 the one for odd outputs. As an
// example of the sign rule, -31809 stands for 33727/65536, about 0.515.
constexpr int32_t kUp2HighQuality[2][2] = {{4280, -31809}, {16295, -11521}};
constexpr int32_t kDown2[2] = {9872, -25727};

// Fractional interpolation: 144 phases of 3 half-taps (Q15) of a 6-tap
// Kaiser-windowed sinc (beta 4, half-width 3). Phase p holds the taps of the
// three samples at and before the interpolation point for the fraction
// (p + 0.5) / 144; the taps after it are phase 143 - p reversed. Each pair of
// phases sums to exactly 32768 so DC passes unchanged.
const int16_t kFrac[kFracPhases][3] = {
    {24, -93, 32764}, {71, -276, 32752}, {118, -456, 32733}, {163, -632, 32710},
    {208, -804, 32681}, {251, -973, 32647}, {293, -1137, 32606}, {335, -1299, 32561},
    {375, -1456, 32510}, {414, -1609, 32452}, {452, -1759, 32390}, {489, -1905, 32322},
    {525, -2047, 32248}, {560, -2186, 32170}, {594, -2321, 32086}, {627, -2451, 31994},
    {658, -2579, 31901}, {689, -2702, 31799}, {719, -2822, 31695}, {747, -2938, 31584},
    {775, -3050, 31467}, {801, -3158, 31346}, {826, -3263, 31218}, {851, -3364, 31086},
    {874, -3461, 30949}, {896, -3555, 30808}, {917, -3645, 30661}, {937, -3731, 30508},
    {956, -3814, 30352}, {974, -3893, 30190}, {991, -3969, 30024}, {1008, -4041, 29851},
    {1023, -4109, 29676}, {1037, -4174, 29494}, {1050, -4236, 29310}, {1062, -4294, 29121},
    {1073, -4349, 28926}, {1084, -4400, 28727}, {1093, -4448, 28524}, {1102, -4493, 28317},
    {1109, -4534, 28105}, {1116, -4572, 27890}, {1122, -4607, 27669}, {1127, -4639, 27446},
    {1131, -4668, 27218}, {1134, -4693, 26987}, {1137, -4716, 26752}, {1139, -4736, 26512},
    {1140, -4752, 26269}, {1140, -4766, 26024}, {1139, -4777, 25775}, {1138, -4785, 25522},
    {1136, -4790, 25265}, {1133, -4792, 25006}, {1130, -4792, 24743}, {1126, -4789, 24478},
    {1121, -4784, 24210}, {1116, -4776, 23938}, {1110, -4765, 23664}, {1103, -4753, 23389},
    {1096, -4737, 23109}, {1088, -4719, 22827}, {1080, -4699, 22543}, {1071, -4677, 22258},
    {1062, -4653, 21969}, {1052, -4626, 21678}, {1042, -4597, 21384}, {1032, -4567, 21089},
    {1020, -4534, 20794}, {1009, -4499, 20494}, {997, -4463, 20195}, {985, -4424, 19893},
    {972, -4384, 19726}, {959, -4342, 19422}, {946, -4299, 19117}, {932, -4254, 18810},
    {918, -4207, 18503}, {904, -4159, 18194}, {889, -4109, 17884}, {874, -4058, 17574},
    {859, -4006, 17263}, {844, -3952, 16952}, {829, -3897, 16640}, {813, -3841, 16328},
    {797, -3783, 16015}, {782, -3725, 15702}, {766, -3665, 15389}, {749, -3605, 15077},
    {733, -3544, 14764}, {717, -3481, 14451}, {700, -3418, 14139}, {684, -3354, 13827},
    {667, -3290, 13516}, {651, -3225, 13205}, {634, -3159, 12895}, {618, -3092, 12585},
    {601, -3025, 12277}, {584, -2958, 11969}, {568, -2890, 11662}, {551, -2821, 11357},
    {535, -2753, 11052}, {519, -2684, 10749}, {502, -2615, 10447}, {486, -2545, 10147},
    {470, -2476, 9848}, {454, -2406, 9551}, {438, -2336, 9255}, {423, -2266, 8961},
    {407, -2197, 8669}, {392, -2127, 8379}, {377, -2057, 8091}, {361, -1988, 7805},
    {347, -1918, 7521}, {332, -1849, 7239}, {317, -1780, 6960}, {303, -1711, 6682},
    {289, -1643, 6408}, {275, -1575, 6135}, {261, -1507, 5865}, {248, -1440, 5598},
    {235, -1374, 5334}, {222, -1307, 5072}, {209, -1242, 4812}, {196, -1176, 4556},
    {184, -1112, 4303}, {172, -1048, 4052}, {161, -984, 3805}, {149, -921, 3560},
    {138, -859, 3319}, {127, -798, 3080}, {116, -737, 2845}, {106, -677, 2613},
    {96, -618, 2384}, {86, -560, 2159}, {76, -502, 1937}, {67, -446, 1718},
    {58, -390, 1503}, {50, -335, 1291}, {41, -281, 1083}, {33, -228, 878},
    {25, -175, 677}, {18, -124, 479}, {10, -74, 285}, {3, -24, 94},
};

// Takes 64 bits so that filter sums are clamped before they are narrowed; narrowing first would
// wrap a loud peak to the opposite sign.
int16_t Saturate16(int64_t value) {
  if (value > 32767) {
    return 32767;
  }
  return value < -32768 ? -32768 : static_cast<int16_t>(value);
}

// One all-pass section on a sample scaled by 2^10.
int32_t AllPass(int32_t x, int32_t* state, int32_t c) {
  // Computes out = state + c * (x - state) and keeps x + c * (x - state) for the next call. From a
  // zero state, sample 1000 gives x = 1024000; with c = 8102 the step is 126593, so out is 126593
  // and the new state 1150593. A constant input settles to itself, so the level is kept.
  const int32_t y = x - *state;
  const int32_t mul = static_cast<int32_t>((static_cast<int64_t>(y) * c) >> 16);
  const int32_t step = c > 0 ? mul : y + mul;
  const int32_t out = *state + step;
  *state = x + step;
  return out;
}

int32_t Gcd(int32_t a, int32_t b) {
  while (b != 0) {
    const int32_t t = a % b;
    a = b;
    b = t;
  }
  return a;
}

}  // namespace

// Named (not file-local) because the resampler record, declared in a
// header, holds its filters.
namespace oxe_resampler_filters {

struct Biquad {
  int64_t b[3];  // Q28
  int64_t a[2];  // Q28, signs as in y = b.x - a.y
  int32_t x1, x2, y1, y2;  // Q8
};

}  // namespace oxe_resampler_filters

using oxe_resampler_filters::Biquad;

// Plain data on purpose of use: pcm_resample_create clears it with memset, so a member with a
// constructor or a virtual method would break creation.
struct PcmResampler {
  int32_t ready;
  int32_t method;
  int32_t inRate;
  int32_t outRate;
  int32_t inLen;
  int32_t outLen;
  int32_t batch;
  // Read position in the pre-filtered signal, kept exactly as a whole part
  // (relative to the current batch) and a remainder in units of 1/outRate, so
  // no rounding drifts across batches or calls.
  int32_t stepWhole;
  int32_t stepRem;
  int32_t posWhole;
  int32_t posRem;
  // This and halved are 0 or 1 and double as shift counts when Setup works out the pre-filtered
  // rate.
  int32_t doubled;
  int32_t halved;
  int32_t highQuality;
  int32_t phases;
  const int16_t* coefs;
  int32_t up2State[4];
  int32_t down2State[2];
  int16_t down2Pending;  // an odd input sample waiting for its partner
  int32_t down2HasPending;
  int32_t ar2State[2];  // previous two AR2 outputs, Q8
  Biquad lowpass[2];
  // The first 5 entries are the tail of the previous batch, followed by up to 960 new samples,
  // which is a full batch after doubling. firBuf has the same layout with 11 entries of history,
  // in Q8.
  int16_t fracBuf[kFracHistory + 2 * kMaxBatch];
  int32_t firBuf[kFirHistory + kMaxBatch];
  int16_t halfBuf[kMaxBatch / 2 + 1];
};

namespace {

// Moves the read position on by one output sample.
void Advance(PcmResampler* r) {
  // Both remainders are below outRate, so their sum needs at most one carry. From 16000 to 24000
  // the doubled signal runs at 32000, so the step is 1 and 8000/24000. The positions are 0, 1 +
  // 8000/24000, 2 + 16000/24000 and then exactly 4.
  r->posWhole += r->stepWhole;
  r->posRem += r->stepRem;
  if (r->posRem >= r->outRate) {
    r->posRem -= r->outRate;
    r->posWhole++;
  }
}

void Up2(PcmResampler* r, const int16_t* in, int32_t n, int16_t* out) {
  for (int32_t i = 0; i < n; ++i) {
    const int32_t x = static_cast<int32_t>(in[i]) * 1024;
    int32_t even;
    int32_t odd;
    // Both outputs come from the same input sample, through two branches with separate states. The
    // better quality chains two sections per branch and uses all four states; the other uses only
    // the first two.
    if (r->highQuality != 0) {
      even = AllPass(AllPass(x, &r->up2State[0], kUp2HighQuality[0][0]), &r->up2State[1],
                     kUp2HighQuality[0][1]);
      odd = AllPass(AllPass(x, &r->up2State[2], kUp2HighQuality[1][0]), &r->up2State[3],
                    kUp2HighQuality[1][1]);
    } else {
      even = AllPass(x, &r->up2State[0], kUp2LowQuality[0]);
      odd = AllPass(x, &r->up2State[1], kUp2LowQuality[1]);
    }
    out[2 * i] = Saturate16((static_cast<int64_t>(even) + 512) >> 10);
    out[2 * i + 1] = Saturate16((static_cast<int64_t>(odd) + 512) >> 10);
  }
}

// Halves a batch with the all-pass half-band pair; a batch of odd length
// leaves its last sample for the next one. Returns the samples written.
int32_t Down2(PcmResampler* r, const int16_t* in, int32_t n, int16_t* out) {
  int32_t written = 0;
  for (int32_t i = 0; i < n; ++i) {
    // The pending sample survives the end of a batch. Two batches of 3 samples give 1 output and
    // then 2, because the third sample of the first is paired with the first sample of the second.
    if (r->down2HasPending == 0) {
      r->down2Pending = in[i];
      r->down2HasPending = 1;
      continue;
    }
    r->down2HasPending = 0;
    const int32_t a =
        AllPass(static_cast<int32_t>(r->down2Pending) * 1024, &r->down2State[0], kDown2[0]);
    const int32_t b = AllPass(static_cast<int32_t>(in[i]) * 1024, &r->down2State[1], kDown2[1]);
    // The shift of 11 removes the 10-bit scale and halves the sum of the two branches; 1024 rounds
    // to nearest.
    out[written++] = Saturate16((static_cast<int64_t>(a) + b + 1024) >> 11);
  }
  return written;
}

// Reads fracBuf (history + n new samples) at the output positions;
// writes at most `room` samples and returns how many.
int32_t FracInterpolate(PcmResampler* r, int32_t n, int16_t* out, int32_t room) {
  const int16_t* buf = r->fracBuf;
  int32_t written = 0;
  for (; r->posWhole < n && written < room; Advance(r)) {
    const int32_t at = r->posWhole;
    // posRem is below outRate, so p stays within 0 to 143. At an output rate of 24000, a remainder
    // of 8000 picks phase 48 and its mirror, phase 95.
    const int32_t p = static_cast<int32_t>(static_cast<int64_t>(r->posRem) * kFracPhases / r->outRate);
    const int16_t* lead = kFrac[p];
    const int16_t* trail = kFrac[kFracPhases - 1 - p];
    // Because the buffer starts with 5 old samples, x[5] is new sample number `at`. The
    // interpolation point lies between x[2] and x[3], so the output trails the newest sample read
    // by up to three samples.
    const int16_t* x = buf + at;
    const int64_t acc = static_cast<int64_t>(x[0]) * lead[0] + static_cast<int64_t>(x[1]) * lead[1] +
                        static_cast<int64_t>(x[2]) * lead[2] + static_cast<int64_t>(x[3]) * trail[2] +
                        static_cast<int64_t>(x[4]) * trail[1] + static_cast<int64_t>(x[5]) * trail[0];
    out[written++] = Saturate16((acc + (1 << 14)) >> 15);
  }
  // The last 5 samples become the history of the next batch. The regions overlap when n is below
  // 5, hence memmove.
  memmove(r->fracBuf, r->fracBuf + n, sizeof(int16_t) * kFracHistory);
  // Rebases the position on the next batch: one that ran to n + 1 becomes 1, so the sample skipped
  // there is not lost from the count.
  r->posWhole -= n;
  return written;
}

int32_t DownFir(PcmResampler* r, const int16_t* in, int32_t n, int16_t* out, int32_t room) {
  const int16_t* taps = r->coefs + 2;
  const int64_t a0 = r->coefs[0];
  const int64_t a1 = r->coefs[1];
  int32_t* buf = r->firBuf + kFirHistory;
  for (int32_t i = 0; i < n; ++i) {
    // The recursive filter runs over the whole batch, at the input rate, before any output is
    // taken. Its coefficients are added, unlike those of Biquad, which are subtracted. The clamp
    // below keeps the stored outputs within 32 bits.
    const int64_t feedback = (a0 * r->ar2State[0] + a1 * r->ar2State[1]) >> 14;
    int64_t y = static_cast<int64_t>(in[i]) * 256 + feedback;
    if (y > INT32_MAX / 2) {
      y = INT32_MAX / 2;
    } else if (y < INT32_MIN / 2) {
      y = INT32_MIN / 2;
    }
    r->ar2State[1] = r->ar2State[0];
    r->ar2State[0] = static_cast<int32_t>(y);
    buf[i] = static_cast<int32_t>(y);
  }
  const int32_t phases = r->phases;
  int32_t written = 0;
  for (; r->posWhole < n && written < room; Advance(r)) {
    const int32_t at = r->posWhole;
    // From 32000 to 24000 the remainder takes the values 0, 8000 and 16000, which select phases 0,
    // 1 and 2. With a single phase the remainder stays 0 and k is 0.
    const int32_t k = static_cast<int32_t>(static_cast<int64_t>(r->posRem) * phases / r->outRate);
    const int16_t* lead = taps + 6 * k;
    const int16_t* trail = taps + 6 * (phases - 1 - k);
    const int32_t* x = r->firBuf + at;
    int64_t acc = 0;
    for (int32_t j = 0; j < 6; ++j) {
      // Each half-tap set covers 6 of the 12 samples: lead runs forward from the oldest, trail
      // backward from the newest.
      acc += static_cast<int64_t>(x[j]) * lead[j] + static_cast<int64_t>(x[11 - j]) * trail[j];
    }
    // The filtered samples are Q8 and the taps Q14, so 22 bits come off, with half a unit added
    // for rounding.
    out[written++] = Saturate16((acc + (1 << 21)) >> 22);
  }
  memmove(r->firBuf, r->firBuf + n, sizeof(int32_t) * kFirHistory);
  r->posWhole -= n;
  return written;
}

void LowPass(PcmResampler* r, const int16_t* in, int32_t n, int16_t* out) {
  for (int32_t i = 0; i < n; ++i) {
    int32_t v = static_cast<int32_t>(in[i]) * 256;
    // The sections run in series, the output of the first being the input of the second. Samples
    // stay in Q8 between them, so only the last result is rounded to 16 bits.
    for (Biquad& q : r->lowpass) {
      const int64_t acc = q.b[0] * v + q.b[1] * q.x1 + q.b[2] * q.x2 - q.a[0] * q.y1 - q.a[1] * q.y2;
      int64_t y = acc >> 28;
      if (y > INT32_MAX / 4) {
        y = INT32_MAX / 4;
      } else if (y < INT32_MIN / 4) {
        y = INT32_MIN / 4;
      }
      // The older value has to be moved before the newer one is overwritten; the other order would
      // leave both history entries equal.
      q.x2 = q.x1;
      q.x1 = v;
      q.y2 = q.y1;
      q.y1 = static_cast<int32_t>(y);
      v = q.y1;
    }
    out[i] = Saturate16((static_cast<int64_t>(v) + 128) >> 8);
  }
}

// A fourth-order Butterworth low-pass (two biquads) at `cutoff` Hz.
void DesignLowPass(PcmResampler* r, double cutoff, double rate) {
  const double k = tan(M_PI * cutoff / rate);
  // The two section Q values that together give the flat Butterworth response; the tangent above
  // corrects the cutoff for the bilinear transform.
  const double qs[2] = {0.54119610, 1.30656296};
  for (int32_t s = 0; s < 2; ++s) {
    const double norm = 1.0 / (1.0 + k / qs[s] + k * k);
    const double b0 = k * k * norm;
    const double scale = static_cast<double>(1 << 28);
    Biquad& q = r->lowpass[s];
    // The numerator is b0, 2 * b0, b0. Its sum, 4 * k * k * norm, equals 1 + a[0] + a[1] apart
    // from rounding, so each section passes a constant level unchanged.
    q.b[0] = llround(b0 * scale);
    q.b[1] = llround(2.0 * b0 * scale);
    q.b[2] = q.b[0];
    q.a[0] = llround(2.0 * (k * k - 1.0) * norm * scale);
    q.a[1] = llround((1.0 - k / qs[s] + k * k) * norm * scale);
  }
}

// Clears signal memory only; rates, method, tables and low-pass coefficients stay. down2Pending
// needs no reset because it is not read while down2HasPending is 0.
void ClearState(PcmResampler* r) {
  memset(r->up2State, 0, sizeof(r->up2State));
  memset(r->down2State, 0, sizeof(r->down2State));
  r->down2HasPending = 0;
  memset(r->ar2State, 0, sizeof(r->ar2State));
  for (Biquad& q : r->lowpass) {
    q.x1 = q.x2 = q.y1 = q.y2 = 0;
  }
  memset(r->fracBuf, 0, sizeof(r->fracBuf));
  memset(r->firBuf, 0, sizeof(r->firBuf));
  r->posWhole = 0;
  r->posRem = 0;
}

int32_t Setup(PcmResampler* r, int32_t in, int32_t out) {
  if (in < PCM_RESAMPLE_MIN_RATE || in > PCM_RESAMPLE_MAX_RATE || out < PCM_RESAMPLE_MIN_RATE ||
      out > PCM_RESAMPLE_MAX_RATE) {
    return -1;
  }
  r->inRate = in;
  r->outRate = out;
  if (in % 100 == 0) {
    r->batch = in / 100;
  } else {
    // A cycle is the shortest input run that gives a whole number of outputs, and the batch is as
    // many whole cycles as fit. From 11025 to 16000 the divisor is 25 and the cycle 441 samples
    // for 640 outputs, so the batch is 441. A cycle above the limit is cut to 480, and the carried
    // position keeps the timing exact.
    const int32_t cycle = in / Gcd(in, out);
    r->batch = cycle > kMaxBatch ? kMaxBatch : cycle * (kMaxBatch / cycle);
  }
  r->doubled = 0;
  r->halved = 0;
  if (out == in) {
    r->method = PCM_RESAMPLE_COPY;
  } else if (out == 2 * in) {
    r->method = PCM_RESAMPLE_UP2;
    r->highQuality = 1;
  } else if (out > in) {
    r->method = PCM_RESAMPLE_UP2_FRAC;
    r->highQuality = in <= 24000 ? 1 : 0;
    r->doubled = 1;
  } else {
    const int64_t in4 = static_cast<int64_t>(in);
    struct Ratio {
      int32_t num;  // out * den == in * num
      int32_t den;
      const int16_t* coefs;
      int32_t phases;
      int32_t halve;
    };
    // The last two rows reuse the 1:2 and 1:3 tables after a halving step. From 48000 to 8000,
    // Down2 turns 480 samples into 240 at 24000, and the 1:3 filter makes 80 of them.
    const Ratio ratios[] = {{3, 4, kDown3to4, 3, 0}, {2, 3, kDown2to3, 2, 0},
                            {1, 2, kDown1to2, 1, 0}, {3, 8, kDown3to8, 3, 0},
                            {1, 3, kDown1to3, 1, 0}, {1, 4, kDown1to2, 1, 1},
                            {1, 6, kDown1to3, 1, 1}};
    r->method = -1;
    for (const Ratio& q : ratios) {
      if (static_cast<int64_t>(out) * q.den == in4 * q.num) {
        r->method = PCM_RESAMPLE_DOWN_FIR;
        r->coefs = q.coefs;
        r->phases = q.phases;
        r->halved = q.halve;
        break;
      }
    }
    if (r->method < 0) {
      // Outputs per 441 inputs, with the product below confirming that the division was exact.
      // 44100 to 16000 gives 160, and so does 22050 to 8000, since only the ratio counts. 48000 to
      // 44100 gives 405 with a remainder and takes the doubling path.
      const int32_t per441 = static_cast<int32_t>(static_cast<int64_t>(out) * 441 / in);
      const bool aligned = static_cast<int64_t>(per441) * in == static_cast<int64_t>(out) * 441 &&
                           (per441 == 80 || per441 == 120 || per441 == 160 || per441 == 240 ||
                            per441 == 320);
      if (aligned) {
        r->method = PCM_RESAMPLE_LOWPASS_FRAC;
        // For 16000 Hz output this is 6720 Hz, below the 8000 Hz limit of the new rate, so content
        // that would fold back is attenuated before interpolation.
        DesignLowPass(r, 0.42 * out, in);
      } else {
        r->method = PCM_RESAMPLE_UP2_FRAC;
        r->highQuality = in <= 24000 ? 1 : 0;
        r->doubled = 1;
      }
    }
  }
  // The step between output samples, in samples of the pre-filtered signal,
  // as an exact fraction: the pre-filtered rate over the output rate.
  const int32_t filteredRate = (in << r->doubled) >> r->halved;
  r->stepWhole = filteredRate / out;
  r->stepRem = filteredRate % out;
  ClearState(r);
  r->ready = kReadyMark;
  return 0;
}

}  // namespace

int32_t pcm_resample_create(int32_t inRate, int32_t outRate, int32_t inSamples,
                            int32_t outSamples, void** obj) {
  if (obj == nullptr) {
    return PCM_RESAMPLE_ERR_CREATE;
  }
  *obj = nullptr;
  if (inRate <= 0 || outRate <= 0) {
    return PCM_RESAMPLE_ERR_RATE;
  }
  // The output frame must be exactly the input frame at the new rate, so an
  // apply can never write past the caller's buffer.
  if (inSamples <= 0 || inSamples > PCM_RESAMPLE_MAX_SAMPLES || outSamples <= 0 ||
      outSamples > PCM_RESAMPLE_MAX_SAMPLES ||
      static_cast<int64_t>(inSamples) * outRate != static_cast<int64_t>(outSamples) * inRate) {
    return PCM_RESAMPLE_ERR_CREATE;
  }
  // Lengths that pass the check above match the rates exactly: 320 samples at 16000 pair with 480
  // at 24000, as both products are 7680000.
  PcmResampler* r = new (std::nothrow) PcmResampler;
  if (r == nullptr) {
    return PCM_RESAMPLE_ERR_CREATE;
  }
  memset(r, 0, sizeof(*r));
  // Positive rates outside the supported range fail here and are reported as
  // PCM_RESAMPLE_ERR_CREATE; PCM_RESAMPLE_ERR_RATE is kept for zero and negative ones.
  if (Setup(r, inRate, outRate) != 0) {
    delete r;
    return PCM_RESAMPLE_ERR_CREATE;
  }
  r->inLen = inSamples;
  r->outLen = outSamples;
  *obj = r;
  return PCM_RESAMPLE_OK;
}

int32_t pcm_resample_apply(const int16_t* in, int16_t* out, void* obj) {
  if (in == nullptr || out == nullptr || obj == nullptr) {
    return PCM_RESAMPLE_ERR_NULL;
  }
  PcmResampler* r = static_cast<PcmResampler*>(obj);
  if (r->ready != kReadyMark) {
    return PCM_RESAMPLE_OK;
  }
  if (r->method == PCM_RESAMPLE_COPY) {
    // Equal rates passed the length check only with equal lengths, so inLen samples fill the
    // output. The two buffers must not overlap.
    memcpy(out, in, sizeof(int16_t) * static_cast<size_t>(r->inLen));
    return PCM_RESAMPLE_OK;
  }
  int32_t written = 0;
  // The last batch may be short. Since the lengths match the rates, outLen steps end exactly at
  // the end of the input: 480 steps of 4/3 cover the 640 doubled samples made from 320. The next
  // call therefore starts at position 0 again, with the filter history kept.
  for (int32_t done = 0; done < r->inLen; done += r->batch) {
    const int32_t n = r->inLen - done < r->batch ? r->inLen - done : r->batch;
    const int16_t* src = in + done;
    int16_t* dst = out + written;
    const int32_t room = r->outLen - written;
    switch (r->method) {
      case PCM_RESAMPLE_UP2: {
        const int32_t pairs = n < room / 2 ? n : room / 2;
        Up2(r, src, pairs, dst);
        written += 2 * pairs;
        break;
      }
      case PCM_RESAMPLE_UP2_FRAC:
        Up2(r, src, n, r->fracBuf + kFracHistory);
        written += FracInterpolate(r, 2 * n, dst, room);
        break;
      case PCM_RESAMPLE_LOWPASS_FRAC:
        LowPass(r, src, n, r->fracBuf + kFracHistory);
        written += FracInterpolate(r, n, dst, room);
        break;
      case PCM_RESAMPLE_DOWN_FIR:
        if (r->halved != 0) {
          // DownFir is given the halved count, not n, because its read position counts samples of
          // the halved signal.
          const int32_t halves = Down2(r, src, n, r->halfBuf);
          written += DownFir(r, r->halfBuf, halves, dst, room);
        } else {
          written += DownFir(r, src, n, dst, room);
        }
        break;
      default:
        break;
    }
  }
  // Lengths are checked at creation; should rounding ever leave the frame a
  // sample short, repeat the last one rather than leave stale data.
  for (; written < r->outLen; ++written) {
    out[written] = written > 0 ? out[written - 1] : 0;
  }
  return PCM_RESAMPLE_OK;
}

// Use this when a stream restarts, so old history does not leak into the new audio. The object
// keeps its rates and lengths.
void pcm_resample_reinit(void* obj) {
  if (obj != nullptr) {
    ClearState(static_cast<PcmResampler*>(obj));
  }
}

// Accepts null, since deleting a null pointer does nothing. The cast matters: delete needs the
// real type, not void.
void pcm_resample_close(void* obj) { delete static_cast<PcmResampler*>(obj); }

int32_t pcm_resample_method(const void* obj) {
  return obj == nullptr ? -1 : static_cast<const PcmResampler*>(obj)->method;
}

int32_t pcm_resample_batch(const void* obj) {
  return obj == nullptr ? 0 : static_cast<const PcmResampler*>(obj)->batch;
}
