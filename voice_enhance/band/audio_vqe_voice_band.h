// Band split, analysis and synthesis of the up core. Every channel is
// processed as one (16 kHz) or three (48 kHz) bands of 16 kHz: a three-band
// polyphase filter bank of twelve four-tap sparse filters splits each 48 kHz
// frame into critically sampled bands and merges them again. Each
// microphone band keeps an analysis line of the last W samples, transformed
// with a window into a spectrum every frame; each output band keeps a
// synthesis line into which the inverse transforms are overlap-added.
//
// The functions work on the core state (audio_vqe_voice_state.h) and the
// frame records built in the scratch area; they allocate nothing and run on
// the frame's thread.
#ifndef VOICE_ENHANCE_BAND_AUDIO_VQE_VOICE_BAND_H
#define VOICE_ENHANCE_BAND_AUDIO_VQE_VOICE_BAND_H

#include <cstdint>

#include "voice_enhance/api/audio_vqe_voice_frame.h"
#include "voice_enhance/api/audio_vqe_voice_state.h"
#include "voice_enhance/schedule/oxe_vqe_types.h"

// A bump allocator over the frame's scratch area; every block starts on a
// 64-byte boundary. Take() answers null once the area is used up.
struct AudioVqeVoiceScratch {
  uint8_t* cursor;
  uint8_t* end;
  void* Take(uint32_t bytes);
  float* TakeFloats(uint32_t count) { return static_cast<float*>(Take(count * 4u)); }
};

// Analysis and synthesis windows of FFT size 512 (480 points) or 1,024
// (1,024 points); null for other sizes. Built once, constant afterwards.
const float* AudioVqeVoiceAnalysisWindow(uint32_t fftSize);
const float* AudioVqeVoiceSynthesisWindow(uint32_t fftSize);

// Gathers the processed microphones and references (through the remaps)
// into the channel input buffers and shifts the analysis lines by one hop.
void AudioVqeVoiceMicInput(AudioVqeVoiceState* state, const OXE_VqeDataTransit* transit);
// Microphone input, band split and analysis-line update. `scratch` holds at
// least one frame of floats (64-byte aligned).
void AudioVqeVoiceBandSplit(AudioVqeVoiceState* state, const OXE_VqeDataTransit* transit,
                            AudioVqeVoiceFrame* raw, AudioVqeVoiceFrame* work,
                            float* scratch);
// Splits every processed reference into the time slots of `ref` (which must
// hold one frame length of floats per processed reference and band).
void AudioVqeVoiceRefBandSplit(AudioVqeVoiceState* state, AudioVqeVoiceRefBand* ref,
                               float* scratch);
// Gives every spectrum slot in use a zeroed buffer of N + 2 floats; false
// when the scratch area runs out.
bool AudioVqeVoiceSpectrumAlloc(const AudioVqeVoiceState* state, AudioVqeVoiceFrame* raw,
                                AudioVqeVoiceFrame* work, AudioVqeVoiceRefBand* ref,
                                AudioVqeVoiceScratch* scratch);
// Windowed FFT of band `band` of every processed microphone into
// spectra[3i + band]. `scratch` holds AudioVqeVoiceFftScratchSize(N) bytes.
void AudioVqeVoiceAnalysis(AudioVqeVoiceState* state, float* const* spectra, uint32_t band,
                           void* scratch);
// Inverse FFT and overlap-add of every output channel's spectra (working
// record slots 3c + b) into the output slots, band merge at 48 kHz; sets the
// stage marker to 5. `scratch` holds N + 2 + F floats plus the FFT scratch.
void AudioVqeVoiceSynthesis(AudioVqeVoiceState* state, AudioVqeVoiceFrame* work,
                            AudioVqeVoiceFrameInfo* info, float* scratch);

// Three-band analysis of F = 3L samples into three bands of L samples
// (L <= 256), and the merge of three bands into F samples.
void AudioVqeVoiceThreeBandAnalysis(AudioVqeVoiceThreeBandState* state, const float* in,
                                    float* const* bands, uint32_t frameLen);
void AudioVqeVoiceThreeBandSynthesis(AudioVqeVoiceThreeBandState* state,
                                     const float* const* bands, float* out,
                                     uint32_t frameLen);
// One sparse filter (taps h[0..3] at lags j, j + 4, j + 8, j + 12) of L
// values with its 16-value history, which it updates.
void AudioVqeVoiceSparseFir(const float* in, float* out, const float* taps,
                            float* history, uint32_t offset, uint32_t length);
// Clears the analysis and synthesis histories of one channel.
void AudioVqeVoiceFilterBankClear(AudioVqeVoiceThreeBandState* state);

#endif  // VOICE_ENHANCE_BAND_AUDIO_VQE_VOICE_BAND_H
