// The howling control's objects: the howling object AudioVoiceVqeHdState
// (histories of the outgoing spectra, the microphone's smoothed spectra, the
// delay-search candidates, and one band sub-instance AudioVoiceVqeHdBand per
// band), and the two network instances AudioVoiceVqeHdNet placed after it,
// which bind their weights in place to the two parameter blocks the
// application loads. Sizes are fixed per rate; everything is carved out of
// the one memory block the core reserves, with guard words after the large
// arrays. Result codes are here too.
//
// The objects belong to the up core and its thread. Set-up is in
// audio_vqe_voice_hc_setup.cc, the network in audio_vqe_voice_hc_net.cc, the
// frame processing in audio_vqe_voice_hc_api.cc.
#ifndef VOICE_ENHANCE_HC_AUDIO_VQE_VOICE_HC_TYPES_H
#define VOICE_ENHANCE_HC_AUDIO_VQE_VOICE_HC_TYPES_H

#include <cstdint>

#include "voice_enhance/api/audio_vqe_voice_state.h"
#include "voice_enhance/kernels/audio_vqe_voice_fft.h"
#include "voice_enhance/pmwf/audio_vqe_voice_harmonic.h"

// ---- Sizes -------------------------------------------------------------------
constexpr uint32_t kHdStateBytes16k = 1484800;
constexpr uint32_t kHdStateBytes48k = 2355392;
constexpr uint32_t kHdNetBytes16k = 272696;
constexpr uint32_t kHdNetBytes48k = 817960;
constexpr uint32_t kHdNetHeaderBytes = 64;
constexpr uint32_t kHdNetSubBytes = 272632;
constexpr uint32_t kHdBandBytes512 = 405480;
constexpr uint32_t kHdBandBytes1024 = 759312;
constexpr uint32_t kHdScratchBytes = 204800;
constexpr uint32_t kHdObjectSlack = 24;
constexpr uint32_t kHdBlockBytes = 255828;  // one network parameter block

// ---- Geometry ------------------------------------------------------------------
constexpr uint32_t kHdFft = 512;           // N
constexpr uint32_t kHdBins = 256;          // K (= b)
constexpr uint32_t kHdWindow = 480;        // W
constexpr uint32_t kHdHop = 160;           // H
constexpr uint32_t kHdSpec = kHdFft + 2;   // floats of one spectrum
constexpr uint32_t kHdPow = kHdBins + 2;   // floats of one power spectrum
constexpr uint32_t kHdHistory = 150;       // 1.5 s of 10 ms frames
constexpr uint32_t kHdMaxBands = 2;
constexpr uint32_t kHdMaxCandidates = 148;
constexpr uint32_t kHdSearchFirstBin = 8;
constexpr uint32_t kHdSearchBins = 216;
constexpr uint32_t kHdMaskBins = 257;
constexpr uint32_t kHdBandHistory = 59;
constexpr uint32_t kHdMaxPartitions = 30;
constexpr uint32_t kHdGuards = 12;

constexpr uint32_t kHdMagic = 0x4A4A4A4Au;
constexpr uint32_t kHdNetTagInit = 0x42474349u;    // "ICGB"
constexpr uint32_t kHdNetTagLoaded = 0x42474351u;  // "QCGB"

// ---- Result codes ----------------------------------------------------------------
// Set-up and parameter load (the core passes them on as they are, already
// offset per part: state - 1200, network 1 - 1350 or - 1300, network 2
// - 1300 or - 1350, as each entry point says).
constexpr int32_t kHdStateBase = 1200;
constexpr int32_t kHdNet1Base = 1350;
constexpr int32_t kHdNet2Base = 1300;
constexpr int32_t kHdNetRunBase = 1300;

enum AudioVoiceVqeHdCode : int32_t {
  kHdOk = 0,
  kHdSizeNullSize = -4,
  kHdSizeNullScratch = -5,
  kHdSizeRate = -6,
  kHdInitNullNet = -9,
  kHdInitMisalignedNet = -10,
  kHdNullObject = -13,
  kHdMisalignedObject = -14,
  kHdNullBlock = -17,
  kHdMisalignedBlock = -18,
  kHdBlockNotFinite = -19,
  kHdLoadNullState = -21,
  kHdLoadMisalignedState = -22,
  kHdLoadNullRecord = -25,
  kHdLoadMisalignedRecord = -26,
  kHdParamMode = -27,
  kHdParamPartitions = -28,
  kHdParamFactor = -29,
  kHdParamMinDelay = -30,
  kHdParamMaxDelay = -31,
  kHdParamTolerance = -32,
  kHdParamChecked9 = -33,
  kHdParamStored10 = -34,
  kHdParamStored12 = -35,
  kHdParamChecked14 = -36,
  kHdParamBandEdge = -37,
  kHdParamStored18 = -38,
  kHdParamStored19 = -39,
  kHdMagicMissing = -42,
  kHdCheckNullObject = -45,
  kHdCheckMisalignedObject = -46,
  kHdCheckNullOutput = -47,
  kHdCheckMisalignedOutput = -48,
  kHdGuardDamaged = -49,
  kHdBandBufferMissing = -51,
  kHdLayoutTooSmall = -52,
  // Network run.
  kHdNetNull = -20,
  kHdNetMisaligned = -21,
  kHdNetNullBuffers = -22,
  kHdNetMisalignedBuffers = -23,
  kHdNetNullScratch = -24,
  kHdNetMisalignedScratch = -25,
  kHdNetFftSize = -26,
  kHdNetRate = -27,
  kHdNetGuard = -28,
  kHdNetTag = -29,
  kHdNetChannelCount = -30,
  kHdNetNullChannel = -31,
  kHdNetMisalignedChannel = -32,
};

// ---- The parameter record (20 bytes at the start of the record's howling
// settings) ----------------------------------------------------------------------
struct AudioVoiceVqeHdParam {
  uint8_t mode;            // 0..3, stored
  uint8_t partitions;      // 5..30, every band sub-instance's filter
  uint16_t factor;         // 1..10000, hundredths, every band sub-instance
  uint16_t minDelay;       // 10..150 frames
  uint16_t maxDelay;       // minDelay..150 frames
  uint8_t tolerance;       // 0..15 frames
  uint8_t checked9;        // 1..5
  uint16_t stored10;       // 20..100
  uint16_t stored12;       // 1..1000
  uint16_t checked14;      // 1..1000
  uint16_t bandEdgeHz;     // 50..1000: upper edge of the band level
  uint8_t stored18;        // 0..100, hundredths
  uint8_t stored19;        // 0..100, hundredths
};
static_assert(sizeof(AudioVoiceVqeHdParam) == 20, "the howling parameters are 20 bytes");

// ---- Network instance ------------------------------------------------------------
constexpr uint32_t kHdNetChannels = 6;
constexpr uint32_t kHdNetLines = 3;
constexpr uint32_t kHdNetDelay = 2;  // T: vectors a delay line keeps
constexpr uint32_t kHdConv1Out = 258;
constexpr uint32_t kHdConv2Out = 130;
constexpr uint32_t kHdGroup = 65;
constexpr uint32_t kHdGruState = 69;
constexpr uint32_t kHdDense1In = 260;
constexpr uint32_t kHdDense1Out = 258;
constexpr uint32_t kHdDense2In = 516;
constexpr uint32_t kHdDense2Out = 257;
constexpr uint32_t kHdResetFrames = 3000;

struct AudioVoiceVqeHdConv {
  uint32_t inChannels, outChannels;
  uint32_t kernelTime, kernelFreq;
  uint32_t strideTime, strideFreq;
  uint32_t padTime, padFreq;
  uint32_t dilation, groups;
  uint32_t inLength;    // per channel
  uint32_t outLength;   // per channel
  const float* weights;  // [out][in][time][freq]
  const float* bias;     // [out]
};

struct AudioVoiceVqeHdGru {
  uint32_t inputSize, hiddenSize;
  const int8_t* inputWeights;      // 3 x hidden rows of inputSize: reset, update, candidate
  const int8_t* recurrentWeights;  // 3 x hidden rows of hiddenSize
  float inputScale, recurrentScale;
  const float* inputBias;          // 3 x hidden
  const float* recurrentBias;      // 3 x hidden
  float* state;                    // kHdGruState floats, hiddenSize used
};

struct AudioVoiceVqeHdDense {
  uint32_t inputs, outputs;
  const int8_t* weights;  // outputs rows of inputs
  float scale;
  const float* bias;
  int32_t activation;     // AudioVqeVoiceActivationType
  float slope;
};

// The network's own state and layer descriptors.
struct AudioVoiceVqeHdNetSub {
  uint32_t guard;
  uint32_t rateCheck;                  // 16000
  uint32_t channels;                   // 1..6
  const float* channelInput[kHdNetChannels];
  float input[2 * kHdMaskBins];        // the frame's 257 complex bins
  float line0[kHdNetDelay][kHdMaskBins];
  float line1[kHdNetDelay][kHdConv1Out];
  float line2[kHdNetDelay][kHdConv2Out];
  uint32_t lineWrite[kHdNetLines];
  uint32_t lineRead[kHdNetLines];
  AudioVoiceVqeHdConv conv[2];
  AudioVoiceVqeHdGru gru[4];           // layer 1 groups 0, 1; layer 2 groups 0, 1
  AudioVoiceVqeHdDense dense[2];
  float gruState[4][kHdGruState];
  uint32_t frameCounter;
  int32_t gateCounter;                 // 0..200 (a little above after a step)
  int32_t gateLast;
  int32_t gateOpen;
  float gateMin;                       // the last frame's smallest 6-bin mean
  float gateLevel;                     // the last frame's input level (dB)
  uint32_t guardEnd;
};

struct AudioVoiceVqeHdNet {
  AudioVoiceVqeHdNetSub* sub;
  uint32_t count;   // 1
  uint32_t countGuard;
  uint32_t tag;     // "ICGB" after initialisation, "QCGB" once loaded
  uint32_t cleared[2];
  uint8_t reserved[kHdNetHeaderBytes - 28];
};
static_assert(sizeof(AudioVoiceVqeHdNet) == kHdNetHeaderBytes, "network header");
static_assert(sizeof(AudioVoiceVqeHdNet) + sizeof(AudioVoiceVqeHdNetSub) <= kHdNetBytes16k,
              "a network instance fits its size");

// ---- Band sub-instance ---------------------------------------------------------------
struct AudioVoiceVqeHdKalman {
  uint32_t partitions;
  uint32_t partitionRef[kHdMaxPartitions];     // all on reference 0
  uint32_t partitionOffset[kHdMaxPartitions];  // 0..P-1
  float* partitionWeights[kHdMaxPartitions];   // bound into the weight area
  float phiSmoothing;
  uint32_t crossoverBin;
  float muMinLow, muMinHigh;
  float stateMinLow, stateMinHigh;
  float* weights;   // kHdMaxPartitions x kHdSpec
  float* p;         // K + 1: state uncertainty
  float* psi;       // K + 1: process noise
};

struct AudioVoiceVqeHdBand {
  uint32_t magic;
  uint16_t n, w, k;
  uint16_t historyLength;  // 59
  float factor;            // of the parameter record, as a fraction
  AudioVoiceVqeHdKalman kalman;
  float* specHistory;      // 59 x (N + 2)
  float* powHistory;       // 59 x (K + 2)
  float gainFloor;
  int32_t pitchSearch;
  float pitchThreshold;
  float postFilter[4];
  int32_t postFilterRange[2];
  int32_t postFilterBins;
  uint32_t bandLastBin;    // first band only: the band level's last bin
  int32_t strongestSlot;   // probability step 2
  int32_t trackedSlot;
  int32_t candidateSlot;
  AudioVqeVoiceFftObject fftN;
  AudioVqeVoiceFftObject fftK;
  uint64_t* guard;
};

// ---- Howling object ----------------------------------------------------------------
struct AudioVoiceVqeHdHistory {
  float* analysis;   // W samples of the outgoing band signal
  float* spectra;    // kHdHistory x kHdSpec
  float* powers;     // kHdHistory x kHdPow (smoothed)
  uint32_t specEntry, specCount;
  uint32_t powEntry, powCount;
  int32_t write;     // newest slot; moves backwards
  float* work;       // kHdSpec: this frame's outgoing spectrum
  float* workPow;    // kHdPow
  float levels[4];   // -52, -52, 40, 40
};

// The delay search's memory of one frame to the next.
struct AudioVoiceVqeHdSearch {
  float* cross;            // kHdMaxCandidates x 2 kHdSearchBins
  int16_t hits[kHdMaxCandidates];
  int32_t bestCandidate;   // this frame's candidate (0: none)
  int32_t tracked;         // the tracked loop delay (0: none)
  int32_t adopted;         // the last adopted delay minus the tolerance
  int32_t changed;
  int32_t lastSeen;
  int32_t repeats;
  int32_t loudFrames;
  int32_t adoptions;
};

struct AudioVoiceVqeHdState {
  uint64_t guardHead;
  uint32_t magic;          // kHdMagic once initialised
  uint32_t stateBytes;
  AudioVoiceVqeHdNet* net[2];       // main, auxiliary
  AudioVoiceVqeHdBand* band[kHdMaxBands];
  uint16_t n, k, w;
  uint16_t pad0;
  uint32_t hop;
  uint32_t rate;
  uint32_t bands;
  // Defaults and the detection constants.
  uint32_t storedDefault;  // 75
  float coherenceThreshold;
  float minCoherentBins;
  float searchSmoothing;
  float probabilitySmoothing;
  uint32_t storedDefault2;  // 50
  AudioVoiceVqeHdParam param;
  uint32_t rangeLength;     // largest - smallest + 2
  uint32_t bandLastBin;
  // Outgoing history per band.
  AudioVoiceVqeHdHistory hist[kHdMaxBands];
  // Microphone side (K + 1 floats of powers, N + 2 of spectra).
  float* micPow;            // smoothed, 0.9
  float* maskedPow;         // harmonic-masked, smoothed, 0.9
  float* rawPow;            // this frame's, for the harmonic analysis
  float* maskedSpec;
  float* searchSpec;        // dithered for the search
  float* searchPow;         // smoothed, search factor
  float* probSpec;          // dithered for the probability
  float* probPow;           // smoothed, probability factor
  float* cmpSpec;           // a dithered history spectrum
  float* cmpPow[2];         // tracked and candidate slot
  float* cmpCross[2];
  float* msc[2];
  AudioVoiceVqeHdSearch search;
  // Levels in dB.
  float micLevel;
  float micBandLevel;
  float maskedBandLevel;
  float outLevel;           // smoothed outgoing level
  float outDitherLevel;
  float procLevel;          // smoothed processed level (frame pipeline)
  float outMean, outPeak;   // the last frame's outgoing mean and peak levels
  // Decision.
  float probability;
  int32_t decision;         // 0..200
  int32_t gate;
  int32_t flag;
  uint16_t dither;
  uint16_t pad1;
  uint32_t frameCounter;    // saturates at 0x7FFFFFF8
  uint64_t applyFrames;     // logged with a raised flag
  float mask[kHdMaskBins];
  float auxMask[kHdMaskBins];
  AudioVqeVoiceFftObject fft;
  AudioVqeVoiceHarmonicAnalyser harm[2];
  uint8_t outputState[160];
  AudioVqeVoiceThreeBandState filterBank;
  uint64_t* guards[kHdGuards];
  uint32_t guardCount;
  uint32_t guardTail;       // 0x5A5A5A5A
};

#endif  // VOICE_ENHANCE_HC_AUDIO_VQE_VOICE_HC_TYPES_H
