// Numeric helpers of the voice enhancement: fast approximations of the
// logarithm, exponential, power, square root and sine, the activation
// functions of the neural stages, saturating shifts of 32-bit fixed-point
// values, and the small fill, copy and conversion routines on sample arrays.
//
// Every stage uses these instead of the maths library in its per-bin loops.
// The "Vec4" forms compute four values the way the vector unit does; the
// array forms (logarithm, activation) dispatch through the kernel tables in
// audio_vqe_voice_kernel_table.h so they use the NEON versions where the
// processor has them. All functions are pure, keep no state, allocate nothing
// and may be called from any thread.
#ifndef VOICE_ENHANCE_KERNELS_AUDIO_VQE_VOICE_MATH_H
#define VOICE_ENHANCE_KERNELS_AUDIO_VQE_VOICE_MATH_H

#include <cstdint>

// Four floats processed together, in lane order.
struct AudioVqeVoiceVec4 {
  float v[4];
};

// Whether `p` sits on a multiple of `alignment` bytes (the stages check the
// work areas the caller hands them).
inline bool VqeAligned(const void* p, uintptr_t alignment) {
  return reinterpret_cast<uintptr_t>(p) % alignment == 0;
}

// Smallest power added before taking the logarithm of a power (double eps).
constexpr float kAudioVqeVoiceEps = 2.220446e-16f;

// Activation types of AudioVqeVoiceActivation.
enum AudioVqeVoiceActivationType : int32_t {
  kAudioVqeVoiceActSigmoid = 0,
  kAudioVqeVoiceActRelu = 1,
  kAudioVqeVoiceActTanh = 2,
  kAudioVqeVoiceActLeakyRelu = 3,
  kAudioVqeVoiceActTanhSigmoid = 4,
};

// Natural logarithm by polynomial L1 over the mantissa. Defined for x > 0;
// callers add kAudioVqeVoiceEps to powers first.
float AudioVqeVoiceLn(float x);
AudioVqeVoiceVec4 AudioVqeVoiceLnVec4(AudioVqeVoiceVec4 x);
// Natural logarithm of count values by polynomial L2, in groups of four; the
// values after the last group use the library logarithm. x <= 0 (and NaN)
// gives NaN. `in` and `out` may be the same array.
void AudioVqeVoiceLnArray(const float* in, float* out, uint32_t count);
// Base-10 logarithm, same form as AudioVqeVoiceLn with its own coefficients.
float AudioVqeVoiceLog10(float x);

// Exponential by polynomial E1. The input is held inside the range whose
// result is a finite normal float (about -87.3..88.7).
float AudioVqeVoiceExp(float x);
AudioVqeVoiceVec4 AudioVqeVoiceExpE1Vec4(AudioVqeVoiceVec4 x);
// Exponential by polynomial E2 with the input clamped to -18..18.
AudioVqeVoiceVec4 AudioVqeVoiceExpVec4(AudioVqeVoiceVec4 x);
// a to the power b as exp(b ln a) with L1 and E1; a > 0.
float AudioVqeVoicePow(float a, float b);

// 1/x and a/x from a bit-pattern estimate refined by three Newton steps
// (relative error below 1e-7). The estimate is computed the same way on every
// processor so results do not depend on the vector unit's own estimate.
AudioVqeVoiceVec4 AudioVqeVoiceRecipVec4(AudioVqeVoiceVec4 x);
AudioVqeVoiceVec4 AudioVqeVoiceDivVec4(AudioVqeVoiceVec4 a, AudioVqeVoiceVec4 x);

// Square root of x >= 0 through two refinements of the inverse square root
// and a Newton reciprocal.
float AudioVqeVoiceSqrt(float x);
// Sine by range reduction to -pi/2..pi/2 and an odd polynomial.
float AudioVqeVoiceSin(float x);
float AudioVqeVoiceAbs(float x);

// Applies activation `type` to count values (see AudioVqeVoiceActivationType;
// any other type copies). `slope` is the negative-side slope of type 3.
// `in` and `out` may be the same array.
void AudioVqeVoiceActivation(const float* in, int32_t type, uint32_t count,
                             float* out, float slope);

// Saturating arithmetic shifts of signed 32-bit values: a negative shift
// shifts the other way; results that do not fit saturate to the 32-bit range.
int32_t AudioVqeVoiceShr32(int32_t v, int32_t s);
int32_t AudioVqeVoiceShl32(int32_t v, int32_t s);

// Fills and copies over count elements. AudioVqeVoiceMemset does nothing
// for a count of 0 or below.
void AudioVqeVoiceFill8(uint8_t* dst, uint32_t count, uint8_t value);
void AudioVqeVoiceFill16(int16_t* dst, uint32_t count, int16_t value);
void AudioVqeVoiceFillFloat(float* dst, uint32_t count, float value);
void AudioVqeVoiceMemset(void* dst, int32_t count, uint8_t value);
void AudioVqeVoiceCopyFloat(float* dst, const float* src, uint32_t count);
void AudioVqeVoiceCopy16(int16_t* dst, const int16_t* src, uint32_t count);
void AudioVqeVoiceCopyBytes(void* dst, const void* src, uint32_t count);
// Converts count 16-bit samples to floats of the same value.
void AudioVqeVoiceInt16ToFloat(const int16_t* in, uint32_t count, float* out);

#endif  // VOICE_ENHANCE_KERNELS_AUDIO_VQE_VOICE_MATH_H
