// Music detection of the up core: once per 10 ms frame at 48 kHz, the raw
// first microphone (720 samples of memory, two overlapping 480-sample frames
// packed as the real and imaginary parts of one 512-point complex FFT) gives
// 25 features (band tonality from phase prediction, energy statistics and
// cepstral dynamics), a small network (25 inputs, 15 tanh units, 2 tanh
// outputs: music, activity) turns them into a frame probability, and a
// two-state tracker smooths it into the music probability of the frame,
// which the PMWF uses to spare music from noise reduction.
//
// The detector's memory is one block in the core (6,576 bytes), laid out and
// cleared at initialisation; it carries over between frames. It runs on the
// frame's thread and allocates nothing.
#ifndef VOICE_ENHANCE_MD_AUDIO_VQE_VOICE_MLP_MD_API_H
#define VOICE_ENHANCE_MD_AUDIO_VQE_VOICE_MLP_MD_API_H

#include <cstdint>

#include "voice_enhance/api/audio_vqe_voice_frame.h"
#include "voice_enhance/api/audio_vqe_voice_param.h"
#include "voice_enhance/api/audio_vqe_voice_state.h"

constexpr uint32_t kAudioVqeVoiceMusicDetectorBytes = 6576;
constexpr int kAudioVqeVoiceMdFeatures = 25;
constexpr int kAudioVqeVoiceMdHidden = 15;
constexpr int kAudioVqeVoiceMdOutputs = 2;
constexpr int kAudioVqeVoiceMdWeights = 422;
constexpr int kAudioVqeVoiceMdBands = 18;
constexpr int kAudioVqeVoiceMdRing = 8;
constexpr int kAudioVqeVoiceMdStates = 200;
// The music probability of a frame whose band energies are unusable.
constexpr float kAudioVqeVoiceMdInvalidProb = 0.6f;

// Result codes of the detector (the core offsets them by its base, 900).
enum AudioVqeVoiceMdCode : int32_t {
  kAudioVqeVoiceMdOk = 0,
  kAudioVqeVoiceMdMisalignedDetector = -7,
  kAudioVqeVoiceMdNullSize = -8,
  kAudioVqeVoiceMdMisalignedSize = -9,
  kAudioVqeVoiceMdNullConfig = -10,
  kAudioVqeVoiceMdMisalignedConfig = -11,
  kAudioVqeVoiceMdCheckNullDetector = -20,
  kAudioVqeVoiceMdCheckMisalignedDetector = -21,
  kAudioVqeVoiceMdCheckNullRecord = -22,
  kAudioVqeVoiceMdCheckMisalignedRecord = -23,
};

struct AudioVqeVoiceMusicDetector {
  int32_t frameCounter;       // valid frames, stops at 2^30
  int32_t ringIndex;          // 0..7
  int32_t featuresValid;
  int32_t statesStarted;      // the state probabilities were seeded
  float phase[256];           // A
  float phaseInc[256];        // dA
  float phaseMod[256];        // D2
  float features[kAudioVqeVoiceMdFeatures];
  float lowEnergy[kAudioVqeVoiceMdBands];
  float highEnergy[kAudioVqeVoiceMdBands];
  float prevBandTonality[kAudioVqeVoiceMdBands];
  float energyRing[kAudioVqeVoiceMdRing][kAudioVqeVoiceMdBands];
  uint64_t guard;             // 0x5A5A5A5A5A5A5A5A
  float cepstralMemory[32];
  float cepstralMean[4];
  float variance[9];
  float prevTonality;
  float energyTracker;        // dB
  float lowEnergyCount;
  float musicProb;            // starts at 0.5
  float speechState[kAudioVqeVoiceMdStates];
  float musicState[kAudioVqeVoiceMdStates];
  float musicConfidence;
  float speechConfidence;
  int32_t musicCount;         // at most 500
  int32_t speechCount;
};
static_assert(sizeof(AudioVqeVoiceMusicDetector) <= kAudioVqeVoiceMusicDetectorBytes,
              "the detector fits its reserved block");

// The detector's size (6,576 bytes) for a configuration record.
int32_t AudioVqeVoiceMlpGetSize(const AudioVqeVoiceParam* config, uint32_t* size);
// Lays out and clears the detector; -7 when it is not 8-byte aligned.
int32_t AudioVqeVoiceMlpInit(AudioVqeVoiceMusicDetector* detector);
// Checks of one frame: -20/-21 null or misaligned detector, -22/-23 null or
// misaligned record; logs "fft for mlp music detection is nan." at level 2
// when the first float of the frame's spectrum is a NaN. 0 otherwise.
int32_t AudioVqeVoiceMlpApplyCheck(const AudioVqeVoiceMusicDetector* detector,
                                   const AudioVqeVoiceFrame* work);
// One frame: spectrum of the state's music memory into work->musicSpectrum,
// the detector, and the frame's music probability in work->musicProb.
// `scratch` holds AudioVqeVoiceMlpScratchBytes() bytes. Returns 0.
int32_t AudioVqeVoiceMlpApply(AudioVqeVoiceState* state, AudioVqeVoiceFrame* work,
                              void* scratch);
uint32_t AudioVqeVoiceMlpScratchBytes();

// The network's weights, neuron by neuron (bias, then input weights): 15
// hidden neurons of 26 values, then 2 output neurons of 16.
extern const float kAudioVqeVoiceMdNetwork[kAudioVqeVoiceMdWeights];

#endif  // VOICE_ENHANCE_MD_AUDIO_VQE_VOICE_MLP_MD_API_H
