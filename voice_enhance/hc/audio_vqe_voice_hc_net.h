// The howling network: a small recurrent network run on every microphone
// frame inside the howling control. From the log-magnitude spectrum of the
// frame (257 bins) two convolutions over the last three frames, two layers of
// two grouped GRU cells and two dense layers produce a 257-value mask: values
// near 1 leave a bin alone, low values mark bins taken for howling. The main
// network also keeps the network gate that must be open before the howling
// flag can be raised.
//
// Weights are bound in place to a parameter block (audio_vqe_voice_hc_setup);
// dense layers and GRU matrices are 8-bit with one scale per matrix, the
// input vectors quantised per call. The network's recurrent state restarts
// every 3,000 frames. Runs on the frame's thread in the caller's scratch.
#ifndef VOICE_ENHANCE_HC_AUDIO_VQE_VOICE_HC_NET_H
#define VOICE_ENHANCE_HC_AUDIO_VQE_VOICE_HC_NET_H

#include <cstdint>

#include "voice_enhance/hc/audio_vqe_voice_hc_types.h"

// Floats of scratch a pass needs.
constexpr uint32_t kHdNetScratchFloats = 8192;

// The network's own checks for a rate: -27 rate, -28 guard word, -29 not
// loaded ("QCGB"), -30 channel count outside 1..6, -31 a null channel input,
// -32 a misaligned one.
int32_t AudioVoiceVqeHdNetCheck(const AudioVoiceVqeHdNet* net, uint32_t rate);

// One pass on 257 complex bins (514 floats, already scaled by 1/32768):
// fills mask[0..256] and advances the network's delay lines and recurrent
// state. `scratch` holds kHdNetScratchFloats floats (16-byte aligned).
void AudioVoiceVqeHdNetForward(AudioVoiceVqeHdNet* net, const float* input, float* mask,
                               float* scratch);

// The main network on the frame's microphone spectrum (N/2 + 1 complex bins
// for FFT size 512 or 1,024; at 1,024 every second bin is taken): the
// forward pass into `mask`, the periodic restart of the recurrent state and
// the gate. -20/-21 null or misaligned network, -22/-23 null or misaligned
// spectrum or mask, -24/-25 null or misaligned scratch, -26 another FFT size,
// then the network check (rate 16,000).
int32_t AudioVoiceVqeHdNetRun(AudioVoiceVqeHdNet* net, const float* spectrum, uint32_t fftSize,
                              float* mask, float* scratch);
// The auxiliary network on the same input, without gate or restart.
int32_t AudioVoiceVqeHdNetRunAux(AudioVoiceVqeHdNet* net, const float* spectrum,
                                 uint32_t fftSize, float* mask, float* scratch);

// The gate update from a mask and the input level in dB; answers whether
// the gate is open (smallest 6-bin mean below 0.8 and the counter at least
// 20).
bool AudioVoiceVqeHdNetGate(AudioVoiceVqeHdNetSub* sub, const float* mask, float levelDb);

#endif  // VOICE_ENHANCE_HC_AUDIO_VQE_VOICE_HC_NET_H
