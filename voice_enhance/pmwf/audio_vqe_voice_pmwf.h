// PMWF noise reduction: the capture-side noise reduction of the voice
// enhancement. Per 16 kHz band it tracks the noise with a speech-presence
// controlled recursive average and minimum tracking, estimates the a priori
// SNR (decision-directed, with cepstral smoothing in the lowest band), and,
// with two microphones, runs a multichannel Wiener filter referred to the
// first one (audio_vqe_voice_pmwf_spatial.cc). One real gain per bin then
// multiplies the spectra of every processed microphone, unless the music
// protection holds it back. The VAD (audio_vqe_voice_vad.cc) works on the
// same band-0 state just before.
//
// The stage object lives in the core's memory: a 64-byte header with one
// band-state pointer per band and the rate, then the band states (178,960
// bytes for FFT 512, 289,632 for FFT 1,024), each a fixed part followed by
// its carved per-bin arrays. Nothing here allocates; one thread at a time.
#ifndef VOICE_ENHANCE_PMWF_AUDIO_VQE_VOICE_PMWF_H
#define VOICE_ENHANCE_PMWF_AUDIO_VQE_VOICE_PMWF_H

#include <cstdint>

#include "voice_enhance/api/audio_vqe_voice_frame.h"
#include "voice_enhance/api/audio_vqe_voice_param.h"
#include "voice_enhance/kernels/audio_vqe_voice_fft.h"
#include "voice_enhance/pmwf/audio_vqe_voice_harmonic.h"

constexpr uint32_t kAudioVqeVoicePmwfBand512 = 178960;
constexpr uint32_t kAudioVqeVoicePmwfBand1024 = 289632;
constexpr uint32_t kAudioVqeVoicePmwfHeader = 64;
constexpr uint32_t kAudioVqeVoicePmwfMagicReset = 0x264D5043u;   // "CPM&"
constexpr uint32_t kAudioVqeVoicePmwfMagicInit = 0x264D5047u;    // "GPM&"
constexpr uint32_t kAudioVqeVoicePmwfMagicParam = 0x264D5051u;   // "QPM&"
constexpr int kAudioVqeVoicePmwfRing = 8;
constexpr int kAudioVqeVoicePmwfHistory = 20;
constexpr int kAudioVqeVoicePmwfPastSpectra = 19;
constexpr int32_t kAudioVqeVoicePmwfMarkGains = 403;
constexpr int32_t kAudioVqeVoicePmwfMarkEnd = 404;

// The sixteen parameter words as the band state keeps them.
struct AudioVqeVoicePmwfParams {
  int16_t w0, w1;
  float gMin;          // word 0 / 32768
  float xiMin;         // word 1 / 32768
  int16_t w2, w3;
  float pct2, pct3;    // words 2, 3 / 100
  int32_t selector;    // word 4
  float psi0;          // word 5
  float xi0;           // word 6
  int32_t xiH1Db;      // word 7
  int16_t w8, w9, w10, w11;
  float snrSmoothing;  // word 8 / 10000
  float presenceSmoothing;  // word 9 / 10000
  float beta;          // word 10 / 10000
  float betaEcho;      // word 11 / 10000
  int32_t mode;        // word 12: 1 single channel, 2 two microphones
  int32_t level;       // word 13: protection level
  float highThreshold; // word 14 / 100
  float lowThreshold;  // word 15 / 100
};

struct AudioVqeVoicePmwfBand {
  uint32_t guardA;
  uint32_t magic;
  int32_t band;
  int32_t mics;             // 1 or 2
  int32_t n;                // FFT size N
  int32_t k;                // N / 2
  int32_t rate;             // 16,000 inside the band
  // Reset values.
  int16_t pitchLow, pitchHigh;
  float harmonicThreshold;  // 0.16
  float harmonicGain;       // 1.1
  int16_t ddStart, ddStart2;  // N / 4
  int16_t winLong, winShort;  // 33 and 5, or 17 and 3
  int16_t winOffset, winStep;
  int16_t two;
  AudioVqeVoicePmwfParams prm;
  float gMinActive;         // Gmin, lowered for very quiet input until re-parameterised
  uint32_t guardB;
  AudioVqeVoiceHarmonicAnalyser harm[2];  // 0: VAD, 1: the noise reduction
  AudioVqeVoiceFftObject fftK;
  AudioVqeVoiceFftObject fftN;
  // VAD state.
  int32_t vadHistory[kAudioVqeVoicePmwfHistory];
  int16_t harmonicDecision;  // +1 / -1
  int16_t voicing;           // +1 / -1
  int16_t voiced;            // 1 / 0
  int16_t energyDecision;
  int16_t hangover;          // 0..50
  int16_t vadFlag;
  // Noise reduction state.
  uint32_t frameCounter;
  int32_t routeMode;
  int32_t scenarioType;
  int32_t recordFreq;
  int32_t history[kAudioVqeVoicePmwfHistory];
  int16_t voiceFlag;
  int16_t voiceHang;
  int16_t mCnt, noMCnt, noMcnt;
  int16_t lowFlag;
  int16_t branchState;
  int16_t lastApply;
  int16_t hold3;
  int16_t noiseOnlySeen;
  float lowAverage;
  uint32_t guardC;
  // Carved arrays (K + 2 floats unless said).
  float* ringP1;     // bin-major, 8 per bin
  float* ringP2;
  float* ringY11;
  float* ringY12r;
  float* ringY12i;
  float* ringY22;
  float* lambda;     // noise estimate
  float* lambda2;    // lambda' of the last frame
  float* pout;       // output power of the last frame
  float* gamma;
  float* sa;
  float* sb;
  float* p1bar;
  float* p1;         // this frame's single-channel presence
  float* snapshot;   // lambda of the last noise-only frame
  float* runMin;
  float* minAge;
  float* past;       // 19 spectra of |Y1|^2
  float* gain;
  float* cs;         // smoothed cepstrum, N / 2 + 2
  float* phiV;       // 4 x (K + 2): 11, Re 12, Im 12, 22
  float* phiN;
  float* filt;       // 4 x (K + 2): w1 re, w1 im, w2 re, w2 im
  uint64_t* guard8[5];
  int32_t layoutErrors;
  uint32_t guardD;
};

struct AudioVqeVoicePmwf {
  AudioVqeVoicePmwfBand* band[3];
  uint32_t sampleRate;
};
static_assert(sizeof(AudioVqeVoicePmwf) <= kAudioVqeVoicePmwfHeader, "header fits");

// Per-frame inputs of the stage, taken from the frame record by the hook.
struct AudioVqeVoicePmwfFrame {
  AudioVqeVoiceFrame* work;
  int16_t spectrumSet;    // 0 microphone slots, 1 alternate slots
  int16_t procMics;       // 1..14
  int16_t ainrSwitch;     // 1: the AI noise reduction's limits apply
  int32_t echoFlag;
};

// Size query (-8/-9 state size, -10/-11 configuration, -15 side).
int32_t AudioVqeVoicePmwfGetSize(const AudioVqeVoiceParam* config, uint32_t* stateBytes,
                                 uint32_t* scratchBytes, uint32_t side);
// Initialisation (-12/-13 configuration, -1/-2 object, -14 side, -3 rate,
// -4 microphones, -5 FFT size).
int32_t AudioVqeVoicePmwfInit(void* object, const AudioVqeVoiceParam* config, uint32_t side);
// Parameter set (-60/-63 object, -61/-64 block, -67/-66 configuration, -68
// side, -41..-53 words, -65 rate, -62 not initialised).
int32_t AudioVqeVoicePmwfSetParam(void* object, const AudioVqeVoiceParam* config,
                                  const int16_t* block, uint32_t side);
// Scenario type, route and record rate from the mode selection.
void AudioVqeVoicePmwfSetInputs(void* object, int32_t scenarioType, int32_t recordFreq);

// One frame (codes of the apply checks, -18/-19/-21 band state, -28..-40
// spectra). `info` receives the stage markers and two floats per band.
int32_t AudioVqeVoicePmwfApply(void* object, const AudioVqeVoicePmwfFrame* frame,
                               AudioVqeVoiceFrameInfo* info, void* scratch, uint32_t scratchBytes);

// The frame's VAD on band 0 (primary or alternate spectra); answers the
// low-band level in dB. Writes the working record's VAD and PMWF-off flags.
float AudioVqeVoiceVad(void* object, AudioVqeVoiceFrame* work, int16_t spectrumSet,
                       void* scratch);

// Scratch bytes one frame of the stage (VAD included) needs for FFT size n.
uint32_t AudioVqeVoicePmwfScratchNeed(uint32_t n);

// The two-microphone spatial filter of one band: from Y1, Y2 and the P1 ring
// to Z (K complex bins); `scratch` holds 11 (K + 2) floats.
void AudioVqeVoicePmwfSpatial(AudioVqeVoicePmwfBand* b, const float* y1, const float* y2,
                              float* z, float* p2, float* scratch);

#endif  // VOICE_ENHANCE_PMWF_AUDIO_VQE_VOICE_PMWF_H
