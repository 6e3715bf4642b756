// Voice activity and harmonic analysis of the voice enhancement: a cepstral
// voicing test, a pitch estimate from the low-band cepstrum with a tracked
// pitch memory, and a mask of the spectrum bins that lie on the pitch
// harmonics. The VAD (audio_vqe_voice_vad.cc) combines them with the energy
// of the low bins; the PMWF noise reduction uses the same routines on its
// own spectra. Nothing here allocates; an analyser belongs to one stage and
// runs on the frame's thread.
#ifndef VOICE_ENHANCE_PMWF_AUDIO_VQE_VOICE_HARMONIC_H
#define VOICE_ENHANCE_PMWF_AUDIO_VQE_VOICE_HARMONIC_H

#include <cstdint>

#include "voice_enhance/kernels/audio_vqe_voice_fft.h"

constexpr int kAudioVqeVoicePitchOffsets = 101;   // quefrencies 19..119
constexpr int kAudioVqeVoicePitchMemory = 134;
constexpr int kAudioVqeVoiceHarmonicMaxBins = 512;  // N/2 for N = 1,024

struct AudioVqeVoiceHarmonicAnalyser {
  int16_t n;            // spectrum size N
  int16_t l;            // analysed bins, N/4
  int16_t e;            // extension point, N/4
  int16_t qLow;         // 20
  int16_t qHigh;        // 120
  int16_t pitch;        // pitch quefrency T of the last frame
  float score;          // its score
  float memory[kAudioVqeVoicePitchMemory];
  uint8_t mask[kAudioVqeVoiceHarmonicMaxBins];
  AudioVqeVoiceFftObject fft;  // N/2 points, memory lent at set-up
};

// Bytes of FFT memory an analyser of size n needs.
uint32_t AudioVqeVoiceHarmonicFftBytes(uint32_t n);
// Scratch floats AudioVqeVoiceHarmonicAnalysis and the voicing test need for
// size n (FFT scratch included).
uint32_t AudioVqeVoiceHarmonicScratchFloats(uint32_t n);

// Set-up for N = 512 or 1,024 with `fftMem` (AudioVqeVoiceHarmonicFftBytes
// bytes) that must outlive the analyser. 0, or -1 for another size or a
// failed FFT set-up.
int32_t AudioVqeVoiceHarmonicInit(AudioVqeVoiceHarmonicAnalyser* a, uint32_t n, void* fftMem,
                                  uint32_t fftBytes);

// Scores of quefrencies 19..119 from a cepstrum c (indexed by quefrency):
// scores[j] for j = q - 19; *best is the first offset with the largest score.
void AudioVqeVoicePitchScore(const AudioVqeVoiceHarmonicAnalyser* a, const float* cepstrum,
                             int32_t* best, float* scores);

// Harmonic mask for pitch quefrency `pitch` over `bins` analysed bins of the
// powers p (kept runs need peaks `factor` times their valleys). Writes mask
// bytes 0..bins-1; `work` holds bins + 1 floats.
void AudioVqeVoiceHarmonicMask(const AudioVqeVoiceHarmonicAnalyser* a, int32_t pitch,
                               int32_t bins, float factor, const float* p, uint8_t* mask,
                               float* work);

// Pitch estimate and mask of the powers p (N/2 bins) into a->mask; the pitch
// memory carries over to the next frame. `scratch` holds
// AudioVqeVoiceHarmonicScratchFloats(N) floats (16-byte aligned).
void AudioVqeVoiceHarmonicAnalysis(AudioVqeVoiceHarmonicAnalyser* a, const float* p,
                                   float* scratch, float factor);

// Cepstral voicing of the powers p (N/2 bins) with an N-point FFT object:
// +1 when the real cepstrum exceeds 0.2 at some quefrency 31..227, else -1.
int16_t AudioVqeVoiceCepstralVoicingOf(AudioVqeVoiceFftObject* fftN, uint32_t n, const float* p,
                                       float* scratch);

// Number of mask bytes set among bins [first, last).
int32_t AudioVqeVoiceHarmonicCount(const AudioVqeVoiceHarmonicAnalyser* a, int32_t first,
                                   int32_t last);

#endif  // VOICE_ENHANCE_PMWF_AUDIO_VQE_VOICE_HARMONIC_H
