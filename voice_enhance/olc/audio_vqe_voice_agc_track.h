// State and frame procedure of the level-tracking variant of the output
// level control: a spectral speech decision against a minimum-statistics
// noise floor, a 30-frame peak level, speech and noise level histories and
// level classes that move the gain in small dB steps, only during speech.
// Part of the output level control's channel state (audio_vqe_voice_agc.h).
#ifndef VOICE_ENHANCE_OLC_AUDIO_VQE_VOICE_AGC_TRACK_H
#define VOICE_ENHANCE_OLC_AUDIO_VQE_VOICE_AGC_TRACK_H

#include <cstdint>

constexpr int kAudioVqeVoiceAgcBands = 108;
constexpr int kAudioVqeVoiceAgcSubWindows = 12;
constexpr int kAudioVqeVoiceAgcPeakFrames = 30;
constexpr int kAudioVqeVoiceAgcLevelHistory = 200;

struct AudioVqeVoiceAgcTrack {
  float gainDb;             // Gd
  float prevGainDb;
  float gainLin;            // g
  float prevGainLin;
  float headroomX;          // X, 0..10
  float reduction;          // R, 0..10
  int32_t frames;           // F, up to 10,000
  int32_t fastCount;        // A
  // Spectral analysis.
  float smoothed[kAudioVqeVoiceAgcBands];     // S
  float prevInput[kAudioVqeVoiceAgcBands];    // r of the previous frame
  float runMin[kAudioVqeVoiceAgcBands];       // M
  float subMin[kAudioVqeVoiceAgcSubWindows][kAudioVqeVoiceAgcBands];
  float noise[kAudioVqeVoiceAgcBands];        // N
  float limit[kAudioVqeVoiceAgcBands];        // B
  float rho;
  float stationarity;       // w
  int32_t subPos;           // 0..9
  int32_t subIndex;         // 0..11
  int32_t speechLevelFlags[3];
  float trackLevel;         // Lc
  // Level tracking.
  float frameLevel;         // Lf
  float peaks[kAudioVqeVoiceAgcPeakFrames];
  float peakLevel;          // Lp
  float maxLevel;           // Lmax
  float speechLevel;        // Ls
  float noiseLevel;         // Ln
  float speechHist[kAudioVqeVoiceAgcLevelHistory];
  float noiseHist[kAudioVqeVoiceAgcLevelHistory];
  float speechMean;
  float noiseMean;
  float variance;           // V
  int32_t histPos;
  int32_t lowFlag;
  int32_t lowHold;          // 0..50
  int32_t steady;
  int32_t speechCount;      // speech frames toward the maximum's decay
  int32_t prevSpeech;
  // Level classes.
  int32_t counts[6];        // C1..C6
  float q[4];               // Q1..Q4
  int32_t nearTarget;
  int32_t holdValue;
  int32_t nearMax;
  int32_t fastMode;
  float outputLevel;        // Lo
};

#endif  // VOICE_ENHANCE_OLC_AUDIO_VQE_VOICE_AGC_TRACK_H
