// Real FFT of 256, 512 and 1,024 points for the voice enhancement, and the
// complex FFT of 512 points used by the music detector.
//
// A real transform of N samples runs as a complex transform of N/2 points
// (the samples taken as pairs) followed by a split step. The complex
// transform is a Stockham autosort FFT of radix-4 passes (and a final radix-2
// pass for 128 and 512 points) over split real and imaginary arrays, so every
// pass reads and writes whole vectors; the passes come from the FFT kernel
// family (plain or NEON). The twiddles of the complex sizes are constant
// tables built once on first use.
//
// Spectrum layout: N/2 + 1 complex bins, real and imaginary parts
// interleaved, N + 2 floats; the imaginary parts of bin 0 and bin N/2 are 0.
// The forward transform is unscaled; the inverse returns N times the inverse
// DFT. Each object belongs to one stage and is used by one thread at a time.
#ifndef VOICE_ENHANCE_KERNELS_AUDIO_VQE_VOICE_FFT_H
#define VOICE_ENHANCE_KERNELS_AUDIO_VQE_VOICE_FFT_H

#include <cstdint>

#include "voice_enhance/kernels/audio_vqe_voice_kernel_table.h"

// The passes of one complex FFT size (128, 256 or 512 points).
struct AudioVqeVoiceCfftPlan {
  uint32_t points;
  uint32_t radix4Passes;
  bool radix2Last;
  AudioVqeVoiceTwiddles twiddles[5];
};

// The plan of a complex size, or null for a size other than 128, 256, 512.
const AudioVqeVoiceCfftPlan* AudioVqeVoiceCfftPlanGet(uint32_t points);

struct AudioVqeVoiceFftObject {
  uint32_t size;                     // N: 256, 512 or 1,024
  const float* input;                // of the current call
  float* output;                     // of the current call
  float* work;                       // N/2 complex values, split, 64-aligned
  float* table;                      // N/4 interleaved e^(-j 2 pi i / N), i = 1..N/4
  float* scratch;                    // caller's scratch of the current call
  const AudioVqeVoiceCfftPlan* plan;  // the N/2-point complex transform
};

// Bytes of memory AudioVqeVoiceFftInit needs for size n (alignment included).
uint32_t AudioVqeVoiceFftMemSize(uint32_t n);
// Bytes of scratch a transform of size n needs (alignment included).
uint32_t AudioVqeVoiceFftScratchSize(uint32_t n);
// Scratch bytes of AudioVqeVoiceCfft512.
uint32_t AudioVqeVoiceCfft512ScratchSize();

// Sets up `object` for size n in `memory` (memSize bytes, at least
// AudioVqeVoiceFftMemSize(n)): places the zeroed work area and the split
// table at 64-byte boundaries. 0, or -1 for a null argument or another size,
// -2 for memory that is too small. The memory must outlive the object.
int32_t AudioVqeVoiceFftInit(uint32_t n, AudioVqeVoiceFftObject* object,
                             void* memory, uint32_t memSize);

// Forward real FFT of N samples into N + 2 floats. `output` may be `input`.
// `scratch` holds at least AudioVqeVoiceFftScratchSize(N) bytes.
void AudioVqeVoiceFft(float* output, const float* input,
                      AudioVqeVoiceFftObject* object, void* scratch);
// Inverse real FFT of N + 2 floats into N samples scaled by N. `output` may
// be `input`.
void AudioVqeVoiceIfft(float* output, const float* input,
                       AudioVqeVoiceFftObject* object, void* scratch);
// Complex FFT of 512 interleaved points (unscaled, e^-j). `output` may be
// `input`; `plan` is AudioVqeVoiceCfftPlanGet(512) (null takes that one).
void AudioVqeVoiceCfft512(float* output, const float* input,
                          const AudioVqeVoiceCfftPlan* plan, void* scratch);

// The same transforms through an explicit kernel table (checkers, benches).
void AudioVqeVoiceFftWith(const AudioVqeVoiceFftKernelTable& k, float* output,
                          const float* input, AudioVqeVoiceFftObject* object,
                          void* scratch);
void AudioVqeVoiceIfftWith(const AudioVqeVoiceFftKernelTable& k, float* output,
                           const float* input, AudioVqeVoiceFftObject* object,
                           void* scratch);

#endif  // VOICE_ENHANCE_KERNELS_AUDIO_VQE_VOICE_FFT_H
