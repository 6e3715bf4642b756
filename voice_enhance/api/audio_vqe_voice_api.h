// The processing core of the voice enhancement, below the QZ_VQE_/OXE_Vqe_
// interface: size queries, initialisation and parameter application of the
// up (capture) and down (render) cores, and the up core's frame pipeline.
//
// A core lives in one block of memory the caller provides (aligned here to
// 8 bytes); `core` is that block as given. Every function returns 0 or a
// negative code; nothing allocates. A core is used by one thread at a time:
// its setters must not run during its frame.
#ifndef VOICE_ENHANCE_API_AUDIO_VQE_VOICE_API_H
#define VOICE_ENHANCE_API_AUDIO_VQE_VOICE_API_H

#include <cstdint>

#include "voice_enhance/api/audio_vqe_voice_frame.h"
#include "voice_enhance/api/audio_vqe_voice_param.h"
#include "voice_enhance/api/audio_vqe_voice_state.h"
#include "voice_enhance/schedule/oxe_vqe_types.h"

// Smallest scratch area a core asks for, before the 8,192 bytes of margin.
constexpr uint32_t kAudioVqeVoiceMinScratch = 1024000;
constexpr uint32_t kAudioVqeVoiceScratchMargin = 8192;

// Record checks: 0 or the first failing field's code.
int32_t AudioVqeVoiceParamCheck(const AudioVqeVoiceParam* param);
int32_t AudioVqeVoiceDownParamCheck(const AudioVqeVoiceParam* param);

// Size queries: the state bytes (alignment slack included) and the scratch
// bytes a frame needs. -1/-2 null or misaligned result, -3/-4 null or
// misaligned record, the record check's code, or a module's size code.
int32_t AudioVqeVoiceGetSize(AudioVqeVoiceSize* size, const AudioVqeVoiceParam* param);
int32_t AudioVqeVoiceDownGetSize(AudioVqeVoiceSize* size, const AudioVqeVoiceParam* param);

// Initialises a core in `core` (memSize bytes) from `param` and resets
// `info`. On failure the core carries no identity word and refuses frames.
int32_t AudioVqeVoiceInit(void* core, AudioVqeVoiceFrameInfo* info, uint32_t memSize,
                          const AudioVqeVoiceParam* param);
int32_t AudioVqeVoiceDownInit(void* core, AudioVqeVoiceFrameInfo* info, uint32_t memSize,
                              const AudioVqeVoiceParam* param);

// Copies the record's switches into the up core's state (-10 null core,
// -11 null record, -12 record not 8-byte aligned). Channel counts are held
// to the core's layout.
int32_t AudioVqeVoiceSetSwitch(void* core, const AudioVqeVoiceParam* param);
// The down core's switches (same codes).
int32_t AudioVqeVoiceDownSetSwitch(void* core, const AudioVqeVoiceParam* param);
// Re-configures every module of a core from the record and keeps a copy.
// Up: -20 null core, -21 null record, -22 misaligned, -23 not initialised;
// down: -140..-143. Then the record check, -14 for a record whose rate, FFT
// size or channel counts do not fit the core's layout, -24 (down: -144) for
// a damaged guard, or a module's code minus its base.
int32_t AudioVqeVoiceSetParam(void* core, const AudioVqeVoiceParam* param);
int32_t AudioVqeVoiceDownSetParam(void* core, const AudioVqeVoiceParam* param);

// Runs one frame of the up core on the channels of `transit`; see
// audio_vqe_voice_api.cc for the steps and codes.
int32_t AudioVqeVoiceApply(void* core, AudioVqeVoiceFrameInfo* info,
                           OXE_VqeDataTransit* transit, void* scratch, uint32_t scratchSize);

// How the pipeline treats a stage's code: 0 continues, a code equal to the
// stage's base skips to synthesis, anything else ends the frame with
// code - base (stored in *result).
enum class AudioVqeVoiceStageFlow { kContinue, kSkipToSynthesis, kEndFrame };
AudioVqeVoiceStageFlow AudioVqeVoiceStageResult(int32_t code, int32_t base, int32_t* result);

// Mode selection of a frame (the channel record's modes into the records).
void AudioVqeVoiceModeSelect(AudioVqeVoiceState* state, const OXE_VqeDataTransit* transit,
                             AudioVqeVoiceFrame* raw, AudioVqeVoiceFrame* work);

// Installs the AI noise reduction model of `param` (-20 null core, -23 not
// initialised, -1 no block, else the model set-up and the record check).
// Sets param->ainrLoaded on success.
int32_t AudioVqeVoiceAinrParamInit(void* core, AudioVqeVoiceParam* param);
// Installs the two AI howling blocks (-20 null core, -21 null record, -22
// misaligned, -23 not initialised, the record check, the model set-up). Sets
// param->howlingLoaded and the core's howling-ready switch on success.
int32_t AudioVqeVoiceHowlingParamInit(void* core, AudioVqeVoiceParam* param,
                                      const void* block1, const void* block2);
// Hooks after a VAD block is installed; nothing to do, 0.
int32_t AudioVqeVoiceVadParamInit(void* core);
int32_t AudioVqeVoiceDownVadParamInit(void* core);

// The 8-byte aligned state inside a core block.
AudioVqeVoiceState* AudioVqeVoiceStateOf(void* core);
AudioVqeVoiceDownState* AudioVqeVoiceDownStateOf(void* core);

#endif  // VOICE_ENHANCE_API_AUDIO_VQE_VOICE_API_H
