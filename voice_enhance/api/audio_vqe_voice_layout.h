// Helpers shared by the core's initialisation and its frame pipeline: the
// scratch bytes a frame's own records and buffers take, and the integrity
// check of a state's guard words.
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

#endif  // VOICE_ENHANCE_API_AUDIO_VQE_VOICE_LAYOUT_H
