// The parameter record of one voice-enhancement core, AudioVqeVoiceParam:
// channel counts, rates, FFT sizes, the module switches and each module's own
// settings block, in one 664-byte record whose byte positions are fixed (the
// offsets are checked below). The interface keeps one record per core, copied
// from the constant defaults at instance creation; the core checks a record
// before using it and keeps a copy in its state.
//
// The settings blocks of the stages are byte arrays here, read by the stages
// themselves; the few fields the interface writes (scenario sets) have named
// offsets. The echo canceller's block is the typed AudioVqeVoiceAecParam.
#ifndef VOICE_ENHANCE_API_AUDIO_VQE_VOICE_PARAM_H
#define VOICE_ENHANCE_API_AUDIO_VQE_VOICE_PARAM_H

#include <cstddef>
#include <cstdint>

// The echo canceller's settings (64 bytes), validated and applied by the
// echo canceller when its switch is on.
struct AudioVqeVoiceAecParam {
  uint8_t postFilterMode;
  uint8_t unitCount;
  uint8_t jointMode;
  uint8_t refMixMode;
  int16_t refMixGain;
  uint16_t initDelayMs;
  uint16_t kalmanMuMinLow[2];
  uint16_t kalmanMuMinHigh[2];
  uint16_t kalmanPMinLow[2];
  uint16_t kalmanPMinHigh[2];
  uint16_t crossoverHz;
  uint16_t micScale[2];
  uint8_t aPosterioriSwitch[2];
  uint8_t nlmsPartitions[2];
  uint8_t kalmanPartitions[2];
  uint8_t nlmsRefIndex[2];
  uint8_t kalmanRefIndex[2];
  uint16_t holdLevelDb;
  uint16_t tailFrameCount;
  uint16_t echoBandLowHz;
  uint16_t echoBandHighHz;
  uint8_t echoMarginDb;
  uint8_t highCut;
  uint16_t suppressLow;
  uint16_t suppressHigh;
  uint16_t overSuppress;
  uint8_t jointPartitions;
  uint8_t pitchPeakWeight;
  uint16_t residualLow;
  uint16_t residualHigh;
  uint16_t auxUnitSwitch;
};
static_assert(sizeof(AudioVqeVoiceAecParam) == 64, "echo canceller block is 64 bytes");

// Number of equaliser gains in a curve.
constexpr int kAudioVqeVoiceEqGains = 50;

// The equaliser's settings: 50 gains in dB (-50..20) and an offset added to
// each.
struct AudioVqeVoiceEqParam {
  int8_t gains[kAudioVqeVoiceEqGains];
  int8_t offset;
  uint8_t reserved[5];
};
static_assert(sizeof(AudioVqeVoiceEqParam) == 56, "equaliser block is 56 bytes");

// Byte positions inside the output level control block.
constexpr int kAudioVqeVoiceOlcTargetLevel = 0;  // signed, 0.25 dB units
constexpr int kAudioVqeVoiceOlcMaxGain = 2;      // unsigned, 0.25 dB units
// Word position of the protection level inside the PMWF block.
constexpr int kAudioVqeVoicePmwfProtectionWord = 13;

struct AudioVqeVoiceParam {
  uint16_t gainSwitch;        // 0: 1 scales all microphone bands by `gain`
  uint16_t gain;              // 2: percent, 50..3,200 when on
  uint8_t reserved4[12];      // 4
  uint8_t micNum;             // 16: 1..14
  uint8_t procMicNum;         // 17: processed microphones
  uint8_t refNum;             // 18: 0..12
  uint8_t procRefNum;         // 19: processed references
  uint8_t aecChNum;           // 20: echo-cancelled channels
  uint8_t outChNum;           // 21: output channels, 1..6
  uint8_t reserved22;         // 22
  uint8_t procMode;           // 23: 1..4
  uint32_t upSampleRate;      // 24: 16,000 or 48,000
  uint32_t downSampleRate;    // 28
  uint16_t downFftSize;       // 32: 512 or 1,024
  uint16_t upFftSize;         // 34: 512 or 1,024
  uint8_t downSwitch[5];      // 36: first, level control, DRC, equaliser, limiter
  uint8_t micRemapSwitch;     // 41
  uint8_t refRemapSwitch;     // 42
  uint8_t mdSwitch;           // 43: music detection at 48 kHz
  uint8_t reserved44;         // 44
  uint8_t outputVolume;       // 45: percent applied to every output sample
  uint8_t downSetting;        // 46
  uint8_t reserved47;         // 47
  uint32_t micRemap;          // 48: eight 4-bit input indexes, lowest first
  uint32_t refRemap;          // 52
  uint8_t aecSwitch;          // 56: echo cancellation
  uint8_t pmwfSwitch;         // 57: PMWF noise reduction
  uint8_t ainrSwitch;         // 58: AI noise reduction
  uint8_t guardSwitch;        // 59: echo residual guard
  uint8_t olcSwitch;          // 60: output level control
  uint8_t eqSwitch;           // 61: equaliser
  uint8_t drcSwitch;          // 62: dynamic range control
  uint8_t limiterSwitch;      // 63
  uint8_t switch64;           // 64
  uint8_t aiHowlingSwitch;    // 65
  uint8_t howlingLoaded;      // 66: AI howling blocks in place
  uint8_t ainrLoaded;         // 67: AI noise reduction block in place
  uint8_t reserved68[2];      // 68
  int8_t olcTrigger;          // 70: 1 selects the level-tracking level control
  uint8_t reserved71;         // 71
  AudioVqeVoiceAecParam aec;  // 72
  uint8_t guardBlock[8];      // 136: echo residual guard
  uint8_t olcBlock[56];       // 144: output level control
  AudioVqeVoiceEqParam eq;    // 200
  int16_t pmwfBlock[48];      // 256: PMWF (16 words used)
  uint8_t drcBlock[56];       // 352: dynamic range control
  uint8_t limiterBlock[32];   // 408
  uint8_t howlingSettings[168];  // 440
  void* ainrBlock;            // 608: AI noise reduction model
  void* vadBlock;             // 616
  void* howlingBlock[2];      // 624, 632
  uint8_t reserved640[24];    // 640
};

static_assert(sizeof(AudioVqeVoiceParam) == 664, "the record is 664 bytes");
static_assert(offsetof(AudioVqeVoiceParam, micNum) == 16, "layout");
static_assert(offsetof(AudioVqeVoiceParam, upSampleRate) == 24, "layout");
static_assert(offsetof(AudioVqeVoiceParam, downSwitch) == 36, "layout");
static_assert(offsetof(AudioVqeVoiceParam, outputVolume) == 45, "layout");
static_assert(offsetof(AudioVqeVoiceParam, micRemap) == 48, "layout");
static_assert(offsetof(AudioVqeVoiceParam, aecSwitch) == 56, "layout");
static_assert(offsetof(AudioVqeVoiceParam, aiHowlingSwitch) == 65, "layout");
static_assert(offsetof(AudioVqeVoiceParam, olcTrigger) == 70, "layout");
static_assert(offsetof(AudioVqeVoiceParam, aec) == 72, "layout");
static_assert(offsetof(AudioVqeVoiceParam, guardBlock) == 136, "layout");
static_assert(offsetof(AudioVqeVoiceParam, olcBlock) == 144, "layout");
static_assert(offsetof(AudioVqeVoiceParam, eq) == 200, "layout");
static_assert(offsetof(AudioVqeVoiceParam, pmwfBlock) == 256, "layout");
static_assert(offsetof(AudioVqeVoiceParam, drcBlock) == 352, "layout");
static_assert(offsetof(AudioVqeVoiceParam, limiterBlock) == 408, "layout");
static_assert(offsetof(AudioVqeVoiceParam, howlingSettings) == 440, "layout");
static_assert(offsetof(AudioVqeVoiceParam, ainrBlock) == 608, "layout");
static_assert(offsetof(AudioVqeVoiceParam, howlingBlock) == 624, "layout");

// Equaliser curves of the scenario sets: the default set (also types 1 and
// 2) and type 3, for the up and the down core.
extern const int8_t kAudioVqeVoiceUpCurveDefault[kAudioVqeVoiceEqGains];
extern const int8_t kAudioVqeVoiceUpCurveType3[kAudioVqeVoiceEqGains];
extern const int8_t kAudioVqeVoiceDownCurveDefault[kAudioVqeVoiceEqGains];
extern const int8_t kAudioVqeVoiceDownCurveType3[kAudioVqeVoiceEqGains];

// The constant default records of the up (capture) and down (render) cores.
const AudioVqeVoiceParam& AudioVqeVoiceDefaultUpParam();
const AudioVqeVoiceParam& AudioVqeVoiceDefaultDownParam();

#endif  // VOICE_ENHANCE_API_AUDIO_VQE_VOICE_PARAM_H
