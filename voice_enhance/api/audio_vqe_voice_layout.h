// Helpers shared by the core's initialisation and its frame pipeline: the
// scratch bytes a frame's own records and buffers take, the integrity check
// of a state's guard words, and the order and error bases in which the two
// cores set up their modules and apply a record's settings to them.
#ifndef VOICE_ENHANCE_API_AUDIO_VQE_VOICE_LAYOUT_H
#define VOICE_ENHANCE_API_AUDIO_VQE_VOICE_LAYOUT_H

#include <cstdint>

#include "voice_enhance/api/audio_vqe_voice_state.h"

// Upper bound of the scratch bytes the pipeline lays out for its records
// and buffers before the stages' own scratch.
uint32_t AudioVqeVoiceFrameScratchBytes(uint32_t procMics, uint32_t aecChannels,
                                        uint32_t procRefs, uint32_t outputs, uint32_t bands,
                                        uint32_t frameLen, uint32_t fftSize);

// True when every guard word of the state is intact.
bool AudioVqeVoiceGuardsIntact(const AudioVqeVoiceState* state);
bool AudioVqeVoiceDownGuardsIntact(const AudioVqeVoiceDownState* state);

// One step of a core's module set-up or settings: the module, the base its
// failure code is offset by (audio_vqe_voice_codes.h), and what the record
// must hold for the step to run.
enum class AudioVqeVoiceStepNeeds { kAlways, kAinrBlock, kHowlingBlocks };
struct AudioVqeVoiceModuleStep {
  AudioVqeVoiceModule module;
  int32_t base;
  AudioVqeVoiceStepNeeds needs;
};

// The sequences, in running order. A step whose module has no object in the
// core (switched off when it was sized) is skipped.
constexpr int kAudioVqeVoiceUpInitSteps = 10;
constexpr int kAudioVqeVoiceUpSettingsSteps = 9;
constexpr int kAudioVqeVoiceDownInitSteps = 6;
constexpr int kAudioVqeVoiceDownSettingsSteps = 6;
extern const AudioVqeVoiceModuleStep kAudioVqeVoiceUpInit[kAudioVqeVoiceUpInitSteps];
extern const AudioVqeVoiceModuleStep kAudioVqeVoiceUpSettings[kAudioVqeVoiceUpSettingsSteps];
extern const AudioVqeVoiceModuleStep kAudioVqeVoiceDownInit[kAudioVqeVoiceDownInitSteps];
extern const AudioVqeVoiceModuleStep kAudioVqeVoiceDownSettings[kAudioVqeVoiceDownSettingsSteps];

#endif  // VOICE_ENHANCE_API_AUDIO_VQE_VOICE_LAYOUT_H
