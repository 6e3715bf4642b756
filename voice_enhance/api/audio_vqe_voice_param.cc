#include "voice_enhance/api/audio_vqe_voice_param.h"

#include <cstring>

const int8_t kAudioVqeVoiceUpCurveDefault[kAudioVqeVoiceEqGains] = {
    -30, -6, -4, -4, -4, -2, -1, -1, 0,  0,  0,  1,  1,  3,  3,  2,  0,
    0,   0,  0,  2,  2,  2,  2,  2,  0,  0,  0,  0,  0,  0,  0,  0,  0,
    0,   0,  0,  0,  0,  0,  -2, -2, -2, -2, -2, -2, -2, -2, -8, -8};
const int8_t kAudioVqeVoiceUpCurveType3[kAudioVqeVoiceEqGains] = {
    -30, -2, 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  -1,
    -1,  -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -3, -3, -3, -3, -3,
    -3,  -3, -3, -3, -3, 0,  -2, -2, -2, -2, -2, -2, -2, -2, -8, -8};
const int8_t kAudioVqeVoiceDownCurveDefault[kAudioVqeVoiceEqGains] = {
    -30, -8,  -8,  -3,  -6,  -10, 3,  3,  -1, 3,  1,  0,  -2, 0,  -5, -6, -6,
    -6,  -7,  -9,  -10, -10, -11, -15, -20, -15, -15, -10, -8, -6, -6, -8, -8,
    -8,  -8,  -8,  -8,  -8,  -8,  -8,  -8,  -8,  -8,  -8,  -8,  -8,  -8, -8, -8, -8};
const int8_t kAudioVqeVoiceDownCurveType3[kAudioVqeVoiceEqGains] = {
    -30, -3, 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  -1, -1,
    -1,  -2, -2, -2, -2, -2, -2, -2, -3, -3, -3, -3, -3, -6, -8, -8, -8,
    -8,  -8, -8, -8, -8, -8, -8, -8, -8, -8, -8, -8, -8, -8, -8, -8};

namespace {

// Echo canceller settings of the capture-side and render-side records.
AudioVqeVoiceAecParam AecDefaults(bool render) {
  AudioVqeVoiceAecParam a{};
  a.postFilterMode = 1;
  a.unitCount = 1;
  a.jointMode = 0;
  a.refMixMode = 0;
  a.refMixGain = 100;
  a.initDelayMs = 0;
  for (int u = 0; u < 2; ++u) {
    a.kalmanMuMinLow[u] = 50;
    a.kalmanMuMinHigh[u] = 50;
    a.kalmanPMinLow[u] = 100;
    a.kalmanPMinHigh[u] = 100;
    a.aPosterioriSwitch[u] = 1;
    a.nlmsRefIndex[u] = 0;
    a.kalmanRefIndex[u] = 0;
  }
  a.crossoverHz = 900;
  a.micScale[0] = render ? 1000 : 100;
  a.micScale[1] = 500;
  a.nlmsPartitions[0] = 30;
  a.nlmsPartitions[1] = 0;
  a.kalmanPartitions[0] = 12;
  a.kalmanPartitions[1] = 0;
  a.holdLevelDb = 72;
  a.tailFrameCount = 7;
  a.echoBandLowHz = 300;
  a.echoBandHighHz = 800;
  a.echoMarginDb = render ? 18 : 20;
  a.highCut = 0;
  a.suppressLow = render ? 100 : 1000;
  a.suppressHigh = render ? 100 : 1000;
  a.overSuppress = render ? 500 : 3000;
  a.jointPartitions = 12;
  a.pitchPeakWeight = 50;
  a.residualLow = render ? 1000 : 5000;
  a.residualHigh = render ? 1000 : 5000;
  a.auxUnitSwitch = 1;
  return a;
}

// Settings of the stages whose own defaults are not fixed elsewhere; each
// value lies inside the range its stage accepts.
void StageBlockDefaults(AudioVqeVoiceParam* p, int8_t target) {
  // Output level control: target, gate, maximum gain, minimum gain, step,
  // then the level-class thresholds D1..D5 in dB.
  std::memset(p->olcBlock, 0, sizeof(p->olcBlock));
  p->olcBlock[kAudioVqeVoiceOlcTargetLevel] = static_cast<uint8_t>(target);
  p->olcBlock[1] = static_cast<uint8_t>(-40);
  p->olcBlock[kAudioVqeVoiceOlcMaxGain] = 60;
  p->olcBlock[3] = static_cast<uint8_t>(-60);
  p->olcBlock[4] = 5;
  p->olcBlock[6] = static_cast<uint8_t>(-40);
  const float thresholds[5] = {6.0f, 3.0f, 9.0f, 6.0f, 3.0f};
  std::memcpy(p->olcBlock + 24, thresholds, sizeof(thresholds));

  // Echo residual guard: no comfort noise, noise gain 1, no bypass.
  p->guardBlock[0] = 0;
  p->guardBlock[1] = 1;
  p->guardBlock[2] = 0;

  // PMWF: gain floor -20 dB, xiMin -25 dB (Q15), thresholds, smoothing
  // factors, single channel, protection level 1, music thresholds.
  const int16_t pmwf[16] = {3277, 1843, 50, 400, 0, 10, 20, 15,
                            9000, 9000, 9500, 9500, 1, 1, 70, 30};
  std::memcpy(p->pmwfBlock, pmwf, sizeof(pmwf));

  // Dynamic range control: no make-up gain, moderate time constants and a
  // curve that passes levels above -90 dBFS unchanged.
  std::memset(p->drcBlock, 0, sizeof(p->drcBlock));
  p->drcBlock[1] = 40;
  p->drcBlock[2] = 20;
  p->drcBlock[3] = 40;
  p->drcBlock[4] = 20;
  const int16_t curveX[6] = {0, -96, -240, -480, -960, -1440};
  const int16_t curveY[6] = {-16, -96, -240, -480, -960, -1440};
  const int16_t seventh[2] = {-1440, -1440};
  std::memcpy(p->drcBlock + 8, curveX, sizeof(curveX));
  std::memcpy(p->drcBlock + 20, curveY, sizeof(curveY));
  std::memcpy(p->drcBlock + 32, seventh, sizeof(seventh));

  // Limiter: ceiling -0.5 dB, no follower, no quiet attenuation.
  p->limiterBlock[0] = static_cast<uint8_t>(-1);

  // Howling control: mode 0, 10 partitions and a factor of 0.2 for the band
  // sub-instances, loop delays of 10..150 frames searched with a tolerance of
  // 3 frames, the band level up to 500 Hz (voiced speech's fundamentals);
  // the stored and checked-only values at their defaults.
  const uint16_t howling[10] = {
      0x0A00,  // mode 0, 10 partitions
      20,      // factor, hundredths
      10,      // smallest delay
      150,     // largest delay
      0x0103,  // tolerance 3, checked value 1
      75, 50, 1,
      500,     // band level edge, Hz
      0,       // two stored hundredths
  };
  std::memcpy(p->howlingSettings, howling, sizeof(howling));
}

AudioVqeVoiceParam BuildDefault(bool down) {
  AudioVqeVoiceParam p;
  std::memset(&p, 0, sizeof(p));
  p.gainSwitch = 0;
  p.gain = 316;
  p.micNum = 1;
  p.procMicNum = 1;
  p.refNum = 1;
  p.procRefNum = 1;
  p.aecChNum = 1;
  p.outChNum = 1;
  p.procMode = 2;
  p.upSampleRate = 48000;
  p.downSampleRate = 48000;
  p.downFftSize = 512;
  p.upFftSize = 512;
  const uint8_t downSwitches[2][5] = {{1, 1, 1, 1, 1}, {0, 1, 0, 0, 1}};
  std::memcpy(p.downSwitch, downSwitches[down ? 1 : 0], 5);
  p.micRemapSwitch = 1;
  p.refRemapSwitch = 0;
  p.mdSwitch = 0;
  // Full volume: the output stage scales every sample by this percentage.
  p.outputVolume = 100;
  p.micRemap = 0x76543120u;  // 0, 2, 1, 3, 4, 5, 6, 7
  p.refRemap = 0;
  p.aecSwitch = 0;
  p.pmwfSwitch = 0;
  p.ainrSwitch = down ? 0 : 1;
  p.aec = AecDefaults(down);
  std::memcpy(p.eq.gains, down ? kAudioVqeVoiceDownCurveDefault : kAudioVqeVoiceUpCurveDefault, kAudioVqeVoiceEqGains);
  p.eq.offset = 0;
  StageBlockDefaults(&p, down ? -32 : -20);
  return p;
}

}  // namespace

const AudioVqeVoiceParam& AudioVqeVoiceDefaultUpParam() {
  static const AudioVqeVoiceParam p = BuildDefault(false);
  return p;
}

const AudioVqeVoiceParam& AudioVqeVoiceDefaultDownParam() {
  static const AudioVqeVoiceParam p = BuildDefault(true);
  return p;
}
