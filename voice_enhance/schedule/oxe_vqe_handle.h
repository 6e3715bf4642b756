// The instance behind QZ_VQE_Handle and the inner layer's helpers that work
// on it (scenario sets, AI parameter blocks, channel selection). Only the
// schedule layer, its tests and the quality program (bench/vqe_quality.cc,
// which cuts the capture record short to measure stage by stage) include
// this.
#ifndef VOICE_ENHANCE_SCHEDULE_OXE_VQE_HANDLE_H
#define VOICE_ENHANCE_SCHEDULE_OXE_VQE_HANDLE_H

#include <cstdint>

#include "voice_enhance/api/audio_vqe_voice_frame.h"
#include "voice_enhance/api/audio_vqe_voice_param.h"
#include "voice_enhance/api/audio_vqe_voice_state.h"
#include "voice_enhance/schedule/oxe_vqe_api.h"

constexpr uint32_t kOxeVqeBufferSamples = 1920;  // 40 ms at 48 kHz
constexpr uint32_t kOxeVqeRefBuffers = 2;
constexpr uint32_t kOxeVqeMicBuffers = 8;
constexpr uint32_t kOxeVqeOutBuffers = 2;
constexpr uint32_t kOxeVqeAinrBlockBytes = 2043486;
constexpr uint32_t kOxeVqeHowlingBlockBytes = 255828;

// The loaded AI parameter blocks of one core, owned here.
struct OXE_VqeAIParamHolder {
  uint8_t ainrInstalled;
  uint8_t vadInstalled;
  uint8_t howlingInstalled;
  uint8_t* howlingBlock[2];
  uint8_t* ainrBlock;
  uint8_t* vadBlock;
};

// The frame buffers the channel record points at. Each instance has its own
// set, so frames of different instances never share memory.
struct OXE_VqeFrameBuffers {
  alignas(16) int16_t ref[kOxeVqeRefBuffers][kOxeVqeBufferSamples];
  alignas(16) int16_t mic[kOxeVqeMicBuffers][kOxeVqeBufferSamples];
  alignas(16) int16_t out[kOxeVqeOutBuffers][kOxeVqeBufferSamples];
};

struct QZ_VQE_Handle {
  uint8_t* upCore;
  uint8_t* downCore;
  uint8_t* scratch;
  uint8_t initialised;
  uint8_t micNum;
  uint8_t refNum;
  uint8_t micNum2;
  int16_t* monoMic;  // kOxeVqeBufferSamples each, the downmix targets
  int16_t* monoRef;
  uint32_t sampleRate;
  int32_t micChoice;       // 0 none yet, 1 first, 2 second microphone
  int32_t micChoiceCount;  // confidence of the choice
  OXE_VqeDataTransit* dataTransit;
  AudioVqeVoiceParam* upParam;
  AudioVqeVoiceParam* downParam;
  AudioVqeVoiceSize* upSize;
  AudioVqeVoiceSize* downSize;
  OXE_VqeAIParamHolder* upHolder;
  OXE_VqeAIParamHolder* downHolder;
  AudioVqeVoiceFrameInfo* upInfo;
  AudioVqeVoiceFrameInfo* downInfo;
  OXE_VqeFrameBuffers* frames;
};

// The up and down scenario sets of a scenario type (1, 2, 3; any other type
// takes the default set).
struct OXE_VqeScenarioUpSet {
  uint8_t guardSwitch;
  uint8_t aPosterioriSwitch;
  uint16_t auxUnitSwitch;
  int8_t targetLevel;  // 0.25 dB units
  uint8_t maxGain;     // 0.25 dB units
  int8_t curve[kAudioVqeVoiceEqGains];
};
struct OXE_VqeScenarioDownSet {
  uint8_t eqSwitch;
  uint8_t bandCut;
  int8_t targetLevel;
  int8_t curve[kAudioVqeVoiceEqGains];
};
const OXE_VqeScenarioUpSet& OXE_VqeScenarioUp(uint32_t type);
const OXE_VqeScenarioDownSet& OXE_VqeScenarioDown(uint32_t type);
// Copy a set into the instance's record and re-configure the core; the
// core's result is only logged.
void OXE_Vqe_SetParamByScenarioType(QZ_VQE_Handle* handle, const OXE_VqeScenarioUpSet& set);
void OXE_Vqe_SetDownParamByScenarioType(QZ_VQE_Handle* handle,
                                        const OXE_VqeScenarioDownSet& set);

// AI parameter block loaders (types 1, 2, 3).
int32_t OXE_Set_Ainr_Param(QZ_VQE_Handle* handle, const uint8_t* buffer, int32_t length);
int32_t OXE_Set_Vad_Param(QZ_VQE_Handle* handle, const uint8_t* buffer, int32_t length);
int32_t OXE_Set_Howling_Param(QZ_VQE_Handle* handle, const uint8_t* buffer, int32_t length);

// Picks one of two microphones while the far end is active and, once the
// choice is firm, copies it into both channels of `output` (may be `mic`).
// `refSamples` is the number of samples the reference buffer holds.
void SelectMicOrderData(QZ_VQE_Handle* handle, const int16_t* mic, const int16_t* ref,
                        uint32_t refSamples, int16_t* output, uint32_t channels);

#endif  // VOICE_ENHANCE_SCHEDULE_OXE_VQE_HANDLE_H
