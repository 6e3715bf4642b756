#include "voice_enhance/drc/audio_vqe_voice_fixed.h"

#include <array>

namespace {

// Seeds 2^31 / (1 + (k + 0.5) / 128) of 1/m for a mantissa m in [1, 2).
constexpr std::array<uint32_t, 128> MakeSeeds() {
  std::array<uint32_t, 128> t{};
  for (int k = 0; k < 128; ++k) {
    t[k] = static_cast<uint32_t>(2147483648.0 / (1.0 + (k + 0.5) / 128.0));
  }
  return t;
}
constexpr std::array<uint32_t, 128> kSeeds = MakeSeeds();

// log2(1 + k/32) in Q15 and the negated step to the next entry.
constexpr int16_t kLog2Base[32] = {
    0,     1455,  2866,  4236,  5568,  6863,  8124,  9352,  10549, 11716, 12855,
    13968, 15055, 16117, 17156, 18173, 19168, 20143, 21098, 22034, 22952, 23852,
    24736, 25604, 26455, 27292, 28114, 28922, 29717, 30498, 31267, 32024};
constexpr int16_t kLog2Step[32] = {
    -1455, -1411, -1370, -1332, -1295, -1261, -1228, -1197, -1167, -1139, -1113,
    -1087, -1062, -1039, -1017, -995,  -975,  -955,  -936,  -918,  -900,  -884,
    -868,  -851,  -837,  -822,  -808,  -795,  -781,  -769,  -757,  -744};

int LeadingZeros(uint32_t v) {
  int n = 0;
  while ((v & 0x80000000u) == 0) {
    v <<= 1;
    ++n;
  }
  return n;
}

}  // namespace

int32_t AudioVqeVoiceShiftSat(int32_t a, int32_t s) {
  if (s >= 0) {
    if (a == 0) return 0;
    if (s > 31) return a > 0 ? INT32_MAX : INT32_MIN;
    return AudioVqeVoiceSat32(static_cast<int64_t>(a) * (int64_t{1} << s));
  }
  if (s < -31) return a < 0 ? -1 : 0;
  return a >> -s;
}

int32_t AudioVqeVoiceDivQ(int32_t a, int32_t b, int32_t q) {
  if (a == 0) return 0;
  const bool negative = (a < 0) != (b < 0);
  if (b == 0) return a < 0 ? INT32_MIN : INT32_MAX;
  const uint64_t ua = a < 0 ? uint64_t{0} - static_cast<uint64_t>(static_cast<int64_t>(a))
                            : static_cast<uint64_t>(a);
  const uint32_t ub = b < 0 ? 0u - static_cast<uint32_t>(b) : static_cast<uint32_t>(b);
  // ub = m * 2^(31 - s) with the mantissa m = norm / 2^31 in [1, 2).
  const int s = LeadingZeros(ub);
  const uint32_t norm = ub << s;
  uint64_t r = kSeeds[(norm >> 24) & 127u];  // 1/m in Q31
  for (int i = 0; i < 2; ++i) {
    const uint64_t mr = (uint64_t{norm} * r) >> 31;  // m r in Q31, near 2^31
    const uint64_t e = (uint64_t{1} << 32) - mr;     // 2 - m r in Q31
    r = (r * e) >> 31;
  }
  // |a| / ub in Q q = |a| r 2^(q - 62 + s).
  const uint64_t p = ua * r;
  const int shift = q - 62 + s;
  uint64_t mag;
  if (shift >= 0) {
    mag = (shift >= 63 || (p >> (63 - shift)) != 0) ? uint64_t{INT32_MAX} + 1 : p << shift;
  } else {
    mag = -shift >= 64 ? 0 : p >> -shift;
  }
  if (negative) return mag > uint64_t{INT32_MAX} ? INT32_MIN : -static_cast<int32_t>(mag);
  return mag > uint64_t{INT32_MAX} ? INT32_MAX : static_cast<int32_t>(mag);
}

int32_t AudioVqeVoiceLog2Q15(uint32_t x) {
  if (x <= 1) return 0;
  const int e = 31 - LeadingZeros(x);
  const uint32_t norm = x << (31 - e);  // [2^31, 2^32)
  const uint32_t k = (norm >> 26) & 31u;
  const int32_t rem = static_cast<int32_t>((norm >> 11) & 0x7FFFu);  // Q15 inside the cell
  return e * 32768 + kLog2Base[k] + ((-kLog2Step[k] * rem) >> 15);
}

int32_t AudioVqeVoicePow10Q15(int32_t x) {
  if (x <= 0) return 32768;
  if (x > 157828) return INT32_MAX;  // 4.8165 in Q15
  const int32_t ip = x >> 15;
  const int32_t fr = x & 0x7FFF;
  // 10^fr = 2^(fr log2 10); log2 10 in Q13.
  const int32_t y = (fr * 27213) >> 13;
  const int32_t yi = y >> 15;
  const int32_t f = y & 0x7FFF;
  // 2^f ~ 1.0037 + 0.6496 f + 0.3427 f^2 on [0, 1), Q15 coefficients.
  const int32_t f2 = (f * f) >> 15;
  int64_t v = 32890 + ((int64_t{21286} * f) >> 15) + ((int64_t{11230} * f2) >> 15);
  v <<= yi;
  static const int32_t kTens[5] = {1, 10, 100, 1000, 10000};
  v *= kTens[ip];
  return AudioVqeVoiceSat32(v);
}

int32_t AudioVqeVoiceLevelQ4(int32_t v) {
  if (v < 1) v = 1;
  // 96.3296 in Q15 of a Q15 log2: 96.3296 * 2^30 / 2^15.
  const int64_t t = int64_t{AudioVqeVoiceLog2Q15(static_cast<uint32_t>(v))} * 3156528;
  return static_cast<int32_t>((t + (int64_t{1} << 29)) >> 30) - 1445;
}
