// Fixed-point arithmetic of the dynamic range control: saturating 32-bit
// operations, Q15 products, a reciprocal-based division, a table log2 and a
// polynomial 10^x. The compressor is written in integers so that its gains
// are the same on every processor; these helpers keep each step free of
// signed overflow and out-of-range shifts (the sanitizer builds check that).
//
// All functions are pure and may be called from any thread.
#ifndef VOICE_ENHANCE_DRC_AUDIO_VQE_VOICE_FIXED_H
#define VOICE_ENHANCE_DRC_AUDIO_VQE_VOICE_FIXED_H

#include <cstdint>

// Clamps a 64-bit value to the 32-bit range.
inline int32_t AudioVqeVoiceSat32(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v));
}
inline int32_t AudioVqeVoiceAddSat(int32_t a, int32_t b) {
  return AudioVqeVoiceSat32(static_cast<int64_t>(a) + b);
}
inline int32_t AudioVqeVoiceSubSat(int32_t a, int32_t b) {
  return AudioVqeVoiceSat32(static_cast<int64_t>(a) - b);
}
// |a|, with -2^31 answered as 2^31 - 1.
inline int32_t AudioVqeVoiceAbsSat(int32_t a) {
  return a == INT32_MIN ? INT32_MAX : (a < 0 ? -a : a);
}
// a * 2^s for s >= 0 (saturating), a / 2^-s (arithmetic) for s < 0.
int32_t AudioVqeVoiceShiftSat(int32_t a, int32_t s);
// Q15 product with rounding: (a b) >> 15 plus the next lower bit, saturated.
inline int32_t AudioVqeVoiceMulQ15(int32_t a, int32_t b) {
  const int64_t p = static_cast<int64_t>(a) * b;
  return AudioVqeVoiceSat32((p >> 15) + ((p >> 14) & 1));
}
// Q15 product truncated toward minus infinity, saturated.
inline int32_t AudioVqeVoiceMulQ15Trunc(int32_t a, int32_t b) {
  return AudioVqeVoiceSat32((static_cast<int64_t>(a) * b) >> 15);
}
// a / b in Q`q` (0..31), saturated; b = 0 answers the largest magnitude with
// the sign of a (0 for a = 0). Seeded from a 128-entry reciprocal table and
// refined by two Newton steps: within a few units of the last place.
int32_t AudioVqeVoiceDivQ(int32_t a, int32_t b, int32_t q);
// log2(x) in Q15 for x >= 1 (x < 1 answers 0), from a 32-entry table over
// [1, 2) with linear interpolation.
int32_t AudioVqeVoiceLog2Q15(uint32_t x);
// 10^x in Q15 for x in Q15, x >= 0; above 4.8165 the result saturates.
int32_t AudioVqeVoicePow10Q15(int32_t x);
// Level of a magnitude in 1/16 dB relative to 32768, rounded:
// 96.33 log2(v) - 1445 for v >= 1.
int32_t AudioVqeVoiceLevelQ4(int32_t v);

#endif  // VOICE_ENHANCE_DRC_AUDIO_VQE_VOICE_FIXED_H
