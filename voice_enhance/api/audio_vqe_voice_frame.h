// The per-frame records of the up core's pipeline: AudioVqeVoiceFrame (the
// spectra, outputs, flags and gain arrays that the stages share; a raw and a
// working copy are rebuilt in the scratch area every frame), the reference
// band record, the four-value switch record handed to the noise reduction
// stages, and AudioVqeVoiceFrameInfo, the per-instance record the pipeline
// fills for the caller after each frame.
#ifndef VOICE_ENHANCE_API_AUDIO_VQE_VOICE_FRAME_H
#define VOICE_ENHANCE_API_AUDIO_VQE_VOICE_FRAME_H

#include <cstddef>
#include <cstdint>

constexpr int kAudioVqeVoiceMaxMics = 14;
constexpr int kAudioVqeVoiceMaxRefs = 12;
constexpr int kAudioVqeVoiceMaxOutputs = 6;
constexpr int kAudioVqeVoiceMaxBands = 3;

// Slot groups of AudioVqeVoiceFrame::slot, 14 x 3 each; slot base + 3i + b
// belongs to channel i, band b.
constexpr int kAudioVqeVoiceMicSlot = 0;    // microphone spectra
constexpr int kAudioVqeVoiceAecSlot = 42;   // echo-cancelled spectra
constexpr int kAudioVqeVoiceAltSlot = 84;   // spectra before echo cancellation
constexpr int kAudioVqeVoiceOutSlot = 126;  // time-domain outputs (one frame each)
constexpr int kAudioVqeVoiceSlotCount = 168;

// Gain arrays: one per band and two more, N + 2 floats each, 1.0 at the
// start of every frame.
constexpr int kAudioVqeVoiceGainArrays = kAudioVqeVoiceMaxBands + 2;

struct AudioVqeVoiceFrame {
  float* slot[kAudioVqeVoiceSlotCount];
  int32_t bandSplit;      // 1 at 48 kHz, 0 at 16 kHz
  int16_t frameValue;     // 0 at the start of each frame; reported in the frame info
  int16_t vadFlag;
  float vadGain;          // 0 in every frame
  int16_t musicMode;      // musicFlag of the channel record
  int16_t howlingFlag;    // set by the howling post stage: notification 5
  int16_t modeReserved;   // the unset 16-bit field of the channel record
  int16_t route;          // deviceType of the channel record
  int16_t pmwfOff;        // 1 when the PMWF switch is off
  int16_t olcTrigger;     // output level trigger of the parameter record
  float* gain[kAudioVqeVoiceGainArrays];
  float* hop;             // 256 floats: current hop of microphone 0, band 0
  float* buf512;          // 512 floats
  float musicProb;
  float musicSpectrum[1024];
};

// Reference channel i, band b: time signal (one frame length of floats) and
// spectrum (N + 2 floats) at index 3i + b.
struct AudioVqeVoiceRefBand {
  float* time[kAudioVqeVoiceMaxRefs * 3];
  float* spec[kAudioVqeVoiceMaxRefs * 3];
};

// The four values handed to the AI noise reduction, VAD and PMWF stages.
struct AudioVqeVoiceSwitchRecord {
  int16_t spectrumSet;  // 1 selects the alternate spectra
  int16_t pmwf;
  int16_t procMics;
  int16_t ainr;
};

// Stage markers written into AudioVqeVoiceFrameInfo::stageMarker.
enum AudioVqeVoiceStageMarker : int32_t {
  kAudioVqeVoiceMarkChecked = 1,
  kAudioVqeVoiceMarkAnalysed = 2,
  kAudioVqeVoiceMarkDetected = 3,
  kAudioVqeVoiceMarkHowling = 4,
  kAudioVqeVoiceMarkSynthesised = 5,
  kAudioVqeVoiceMarkComplete = 6,
};

// Filled by the pipeline after each frame (152 bytes, 8-byte aligned).
struct AudioVqeVoiceFrameInfo {
  uint32_t first;           // 64 after initialisation
  uint32_t frameCounter;
  uint32_t fftSize;
  uint32_t sampleRate;
  uint8_t micHealth;        // 1 until the weak-microphone check clears it
  uint8_t reserved17[3];
  int32_t stageMarker;
  int32_t musicMode;
  int32_t vadFlag;
  int32_t frameValue;
  // Echo canceller status: initial delay (ms), echo-path change, echo flag,
  // long holds A and B, tail level, headset state; then its path gain level.
  int16_t aecStatus[8];
  int32_t aecGainLevel;
  int16_t flags16[2];       // set to 1 by the down core's initialisation
  uint8_t reserved60[28];
  // Stage results: two per band from the PMWF (0..5), four from the output
  // level control (6..9, the record's floats 28..31).
  float results[10];
  uint8_t reserved128[24];
};
static_assert(sizeof(AudioVqeVoiceFrameInfo) == 152, "frame information is 152 bytes");
static_assert(offsetof(AudioVqeVoiceFrameInfo, results) == 88, "layout");

#endif  // VOICE_ENHANCE_API_AUDIO_VQE_VOICE_FRAME_H
