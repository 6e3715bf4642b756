// The echo canceller's state block, AudioVqeVoiceAecState, and its parts:
// geometry, the delay estimator, the echo-path units with their NLMS and
// Kalman filters. The fixed part comes first; the large working arrays
// (reference history, filter weights, uncertainties) are carved out of the
// rest of the block at initialisation, each followed by an 8-byte guard
// word. Nine 32-bit guard words separate the fixed regions. Shared by the
// set-up (audio_vqe_voice_aec.cc), the delay estimation and the filters.
#ifndef VOICE_ENHANCE_AEC_AUDIO_VQE_VOICE_AEC_STATE_H
#define VOICE_ENHANCE_AEC_AUDIO_VQE_VOICE_AEC_STATE_H

#include <cstdint>

#include "voice_enhance/api/audio_vqe_voice_frame.h"
#include "voice_enhance/api/audio_vqe_voice_param.h"
#include "voice_enhance/kernels/audio_vqe_voice_fft.h"

constexpr uint32_t kAecMagic = 0x4A4A4A4Au;
constexpr uint32_t kAecGuard32 = 0x5A5A5A5Au;
constexpr uint64_t kAecGuard64 = 0x5A5A5A5A5A5A5A5Aull;
constexpr int kAecMaxPartitions = 60;
constexpr int kAecUnitPartitionLimit = 30;
constexpr int kAecUnitsPerMic = 2;
constexpr int kAecMaxBins = 514;  // K + 2 for FFT 1024
constexpr int kAecMaxCandidates = 102;
constexpr int kAecCrossFirstBin = 8;
constexpr int kAecCrossBins = 116;  // bins 8 .. 123
constexpr int kAecRefLevels = 100;
constexpr int kAecMaxArrayGuards = 256;
constexpr int kAecMicLevels = 20;  // frames of microphone level kept (200 ms at 10 ms)
constexpr float kAecEps = 2.220446049250313e-16f;  // 2^-52

// Frame geometry for FFT 512 or 1,024 (all at 16 kHz).
struct AecGeometry {
  uint32_t n;        // FFT length
  uint32_t k;        // bins processed, N / 2
  uint32_t w;        // analysis window length
  uint32_t h;        // hop
  uint32_t l;        // far-end history length in blocks
  uint32_t blockMs;  // block duration
};

struct AecNlmsFilter {
  int32_t partitions;
  int16_t ref[kAecMaxPartitions];
  int16_t offset[kAecMaxPartitions];
  float* weights;                       // partitions x (N + 2)
  const float* x[kAecMaxPartitions];    // re-pointed into the history every frame
  const float* pxx;                     // reference power at the bulk delay
  float* fastPower;                     // K + 2
  float* slowPower;                     // K + 2
};

struct AecKalmanFilter {
  int32_t partitions;
  int16_t ref[kAecMaxPartitions];
  int16_t offset[kAecMaxPartitions];
  float* weights;                       // partitions x (N + 2)
  float* p;                             // state uncertainty, partitions x (K + 2)
  float* psi;                           // process noise, partitions x (K + 2)
  const float* x[kAecMaxPartitions];
  float* phi;                           // smoothed error power, K + 2
  float* f;                             // convergence factor, K + 2
  int32_t frames;
  uint32_t crossoverBin;
  float pMin[2];                        // below / above the crossover
  float fMin[2];
};

struct AecUnit {
  uint8_t mode;                         // 1: a-posteriori error
  float scale;                          // microphone scale s
  AecNlmsFilter nlms;
  AecKalmanFilter kalman;
};

// Bulk-delay estimator: coherence between microphone 0 and the delayed
// reference 0 per candidate delay, with counters that confirm a delay.
struct AecDelayEstimator {
  float micPower[kAecMaxBins];
  float cross[kAecMaxCandidates][2 * kAecCrossBins];
  int16_t counter[kAecMaxCandidates];
  float refLevel[kAecRefLevels];        // index = age in frames
  float micLevelSmoothed;
  float lowBandLevel;
  float micLevel;
  int16_t lastProposal;
  int16_t repeat;
  int16_t accepted;
  int16_t estimate;
  int16_t acceptedFlag;
  int16_t lowBandLoud;
  int16_t proposals;
  int16_t start;
  int16_t step;
  int16_t bound;
  int16_t candidates;
  int16_t tolerance;
  int16_t minBins;
  float smoothing;
  float threshold;
};

// Level tracker of the residual echo suppressor: floor and peak of a level
// with the thresholds that make it active.
struct AecLevelTracker {
  float floor;
  float peak;
  float th1;
  float th2;
  int32_t run;
  int32_t idle;
};

// Per-bin arrays of the residual echo suppressor, carved with the others
// (K + 2 floats unless said).
struct AecPostArrays {
  float* sxx;
  float* sdd;
  float* see;
  float* see2;
  float* syy;
  float* sxd;      // N + 2
  float* sey;      // N + 2
  float* sed;      // N + 2
  float* cxd;
  float* cey;
  float* ced;
  float* wres;
  float* nS;       // noise estimate: smoothed power, its previous value,
  float* nSPrev;   // minimum, presence and noise power
  float* nMin;
  float* nP;
  float* nLambda;
  float* gSxx;     // coherence gain
  float* gSdd;
  float* gSee;
  float* gXd;      // N + 2
  float* gXe;      // N + 2
  float* lambdaE;
  float* release;
  float* pathGain;   // G
  float* ratio;      // G2
  float* lambdaSm;
  float* xi;
  float* cs1;        // K / 2 + 2
  float* cs2;        // N / 2 + 2
  float* gain;
  float* overlap;    // W
  float* echo;       // N + 2: Y
};

// Trackers, counters and states of the residual echo suppressor.
struct AecPostState {
  // Levels of the frame and their slow versions.
  float lx, ld, le, lel, lxs, les, erle1, erle2, erle3, lds, lxs2, lr, ln;
  int32_t quietFrames;
  float quietFraction;
  AecLevelTracker trX, trD;
  int16_t farActive, micActive, farTalk;
  float farFloor, farTalkLevel, farTracker;
  float micActiveLevel;
  int32_t micActiveCount;
  float micIdleLevel, idleLowErr;
  int16_t micIdleSet;
  float cohPeak;
  int32_t cohPeakCount;
  float lowErrEcho;
  int32_t lowErrEchoCount;
  float erle1Tr, erle2Tr, echoAvg1, echoAvg2, dtAvg1, dtAvg2;
  int32_t echoCount, dtCount;
  int16_t echoAvgUpdated, dtAvgUpdated;
  // Coherence statistics and their previous values.
  float cMax, cMin, cLow, mxd, mxdS, ceyMax;
  float prevCMax, prevCMin, prevErle1, prevErle2, prevLel, prevLd;
  int32_t residualHold, restartHoldA, restartHoldB, quietCounter;
  int16_t farEverActive, echoDominant, residualAboveNoise;
  int32_t cohRun;
  float cohDev;
  int16_t coherentEcho, dtState, echoOnly, nearDecision, echoPresent;
  // Echo tail.
  float tailM;
  int16_t tailMSet, tailState, tailLevel, runOpen;
  int32_t tailFrames, runLen, longestRun, runExt, equalPitch, longestEqual, shortTail, veryShort;
  float runStartM, runStartLd, runEndM, runEndLd, longestDropM, longestDropLd;
  // Stationary coherence.
  int16_t cohNow, cohRiseCount, cohClass;
  float cmaxHist[100];
  int32_t histPos, cohRunCount, prevCohRunCount, varyingRuns, neitherSeen;
  float runMax, runMin, runRange;
  float prevRunRange;
  // Holds and mode value.
  int32_t echoPathHold, longHoldA, longHoldB;
  int16_t echoPathState, echoFlagF, echoFlagA, echoFlagB, echoPathChange;
  float modeValue;
  int32_t headsetCount1, headsetCount2;
  // Noise estimate settings.
  int32_t noiseInit;
  float aS, gMin, betaMin, aP, aD;
  // Residual echo suppression gain.
  uint32_t dither;
  int32_t frames, updates, residualRun;
  float bandFactor[4], bandTracker[4];
  int16_t pitch, prevPitch, echoA8;
  float pitchWeight;
  float meanGain, outPowS, oi, os;
  int32_t silentRun;
  int16_t outSilence;
  float level;  // f, the echo-path gain level
  // The start of the suppression (audio_vqe_voice_aec_post.cc,
  // AwaitEchoPathEvidence).
  int16_t suppressorActs;          // the suppression steps act (kept until initialisation)
  int32_t farFramesWaiting;        // frames with a far end before they did
  float micFloor;                  // microphone 0's level: its floor (dB) ...
  float micLevels[kAecMicLevels];  // ... and the last frames' (newest at frames % count)
};

struct AudioVqeVoiceAecState {
  uint32_t frameCounter;
  uint32_t magic;
  uint32_t guard0;
  AecDelayEstimator delay;
  uint32_t guard1;
  AudioVqeVoiceAecParam param;
  AecGeometry geo;
  int32_t micCap;                       // channel capacity of the layout
  int32_t refCap;
  int32_t micNum;                       // M, R, O in use
  int32_t refNum;
  int32_t outNum;
  int32_t unitsPerMic;
  int32_t initScenario;
  int32_t scenarioType;
  int32_t musicMode;
  float zeroCrossingRate;
  int32_t bulkDelay;
  int32_t ringIndex;
  int32_t headsetState;
  int32_t farPresent;
  int32_t farHold;
  int32_t nearLoud;
  int32_t nearHold;
  int32_t divergence;
  int32_t divergeCount;
  int32_t recoverCount;
  int32_t nlmsOnly;                     // set by the residual echo suppressor
  float farLevelDb;                     // far-end level at the echo delay
  float echoEstLevel;
  uint32_t guard2;
  AecUnit units[kAudioVqeVoiceMaxMics][kAecUnitsPerMic];
  uint32_t guard3;
  AecUnit aux;
  uint32_t guard4;
  float echoEstPower[kAecMaxBins];
  AecPostState post;
  AecPostArrays pa;
  uint32_t guard5;
  AudioVqeVoiceFftObject fft;
  AudioVqeVoiceFftObject fftK;            // size K, for the low-half cepstra
  uint32_t guard6;
  float* anaBuf[kAudioVqeVoiceMaxRefs];   // W floats
  float* specHist[kAudioVqeVoiceMaxRefs]; // L x (N + 2)
  float* powHist[kAudioVqeVoiceMaxRefs];  // L x (K + 2)
  // Per-microphone pools shared by its units, 60 partitions each.
  float* nlmsPool[kAudioVqeVoiceMaxMics];
  float* kalmanPool[kAudioVqeVoiceMaxMics];
  float* pPool[kAudioVqeVoiceMaxMics];
  float* psiPool[kAudioVqeVoiceMaxMics];
  uint32_t guard7;
  uint64_t* arrayGuard[kAecMaxArrayGuards];
  int32_t arrayGuards;
  int32_t layoutErrors;
  uint32_t guard8;
};

#endif  // VOICE_ENHANCE_AEC_AUDIO_VQE_VOICE_AEC_STATE_H
