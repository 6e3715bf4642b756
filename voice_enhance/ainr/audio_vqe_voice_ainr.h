// AI noise reduction: a model-based single-channel noise suppressor for the
// lowest band (0-8 kHz) of the first output channel. A gated recurrent
// network of 100 units turns the 257 spectral magnitudes of the frame into a
// gain per bin (a mask) and one frame factor; their product multiplies the
// frame's primary and alternate band-0 spectra of channel 0. While it runs
// the PMWF stage stands aside.
//
// The model's weights arrive from the application as a block (the body after
// its version word, little-endian 32-bit floats) that the interface owns and
// keeps for the instance's life; the stage binds to it in place. The object
// (1,720 bytes in the core) holds the bindings, the recurrent state and the
// input magnitudes; per frame the stage works in the caller's scratch.
// Nothing here allocates; one thread per core.
#ifndef VOICE_ENHANCE_AINR_AUDIO_VQE_VOICE_AINR_H
#define VOICE_ENHANCE_AINR_AUDIO_VQE_VOICE_AINR_H

#include <cstdint>

#include "voice_enhance/api/audio_vqe_voice_frame.h"
#include "voice_enhance/api/audio_vqe_voice_param.h"

constexpr uint32_t kAudioVqeVoiceAinrBytes = 1720;
constexpr uint32_t kAudioVqeVoiceAinrBins = 257;
constexpr uint32_t kAudioVqeVoiceAinrUnits = 100;
constexpr uint32_t kAudioVqeVoiceAinrGates = 3 * kAudioVqeVoiceAinrUnits;
// Byte offsets of the model's tensors in the block, and the bytes the
// network reads.
constexpr uint32_t kAudioVqeVoiceAinrInputScaleAt = 0;
constexpr uint32_t kAudioVqeVoiceAinrInputWeightsAt = 4;
constexpr uint32_t kAudioVqeVoiceAinrRecurrentWeightsAt = 308404;
constexpr uint32_t kAudioVqeVoiceAinrMaskWeightsAt = 428404;
constexpr uint32_t kAudioVqeVoiceAinrFrameWeightsAt = 531204;
constexpr uint32_t kAudioVqeVoiceAinrModelBytes = 531604;
constexpr uint32_t kAudioVqeVoiceAinrIdentity = 0x41474349u;  // "ICGA"
// Scratch floats a frame needs: the gate products, the mask and the gains.
constexpr uint32_t kAudioVqeVoiceAinrScratchFloats =
    2 * kAudioVqeVoiceAinrGates + 2 * kAudioVqeVoiceAinrBins + 4;

enum AudioVqeVoiceAinrCode : int32_t {
  kAudioVqeVoiceAinrOk = 0,
  kAudioVqeVoiceAinrNoBlock = -1,
  kAudioVqeVoiceAinrNoObject = -2,
  kAudioVqeVoiceAinrNotInitialised = -3,
  kAudioVqeVoiceAinrNotFinite = -4,
  kAudioVqeVoiceAinrNoScratch = -5,
};

// One tensor of the model: its sizes (rows, columns and two of 1) and where
// its values lie in the block.
struct AudioVqeVoiceAinrTensor {
  uint32_t dims[4];
  const float* data;
};

struct AudioVqeVoiceAinr {
  AudioVqeVoiceAinrTensor inputScale;        // 1 x 1
  AudioVqeVoiceAinrTensor inputWeights;      // 300 x 257: reset, update, candidate rows
  AudioVqeVoiceAinrTensor recurrentWeights;  // 300 x 100
  AudioVqeVoiceAinrTensor maskWeights;       // 257 x 100
  AudioVqeVoiceAinrTensor frameWeights;      // 1 x 100
  float hidden[kAudioVqeVoiceAinrUnits];
  float magnitude[kAudioVqeVoiceAinrBins];
  uint32_t identity;  // "ICGA" once initialised
  int32_t unset;      // -1
  int32_t defaultSwitch;
};
static_assert(sizeof(AudioVqeVoiceAinr) <= kAudioVqeVoiceAinrBytes, "fits its reserved block");

// Writes the identity word, the -1 word and the record's default switch; no
// model is bound yet.
int32_t AudioVqeVoiceAinrInit(AudioVqeVoiceAinr* ainr, const AudioVqeVoiceParam* record);
// 0 when the first kAudioVqeVoiceAinrModelBytes of a model body are finite
// floats (bytes past `bodyBytes` count as zeros), else -4. The body may be
// unaligned.
int32_t AudioVqeVoiceAinrModelCheck(const void* body, uint32_t bodyBytes);
// Binds the tensors to `block` (at least kAudioVqeVoiceAinrModelBytes bytes,
// 4-byte aligned, kept by the caller) and clears the recurrent state. -2 no
// object, -3 not initialised, -1 no block, -4 a weight that is not finite.
int32_t AudioVqeVoiceAinrModelSetup(AudioVqeVoiceAinr* ainr, const void* block);
// One frame on channel 0's band-0 spectra of `work` (N + 2 floats each for
// FFT size `fftSize`; at 1,024 each network bin covers two spectrum bins).
// The switch record's spectrum-set selector picks the network's input (1:
// alternate, 0: primary); both sets receive the gains. `scratch` holds
// kAudioVqeVoiceAinrScratchFloats floats. 0, or -5 without scratch; a frame
// without a bound model or a spectrum passes unchanged.
int32_t AudioVqeVoiceAinrApply(AudioVqeVoiceAinr* ainr, const AudioVqeVoiceSwitchRecord* switches,
                               AudioVqeVoiceFrame* work, uint32_t fftSize, float* scratch);

#endif  // VOICE_ENHANCE_AINR_AUDIO_VQE_VOICE_AINR_H
