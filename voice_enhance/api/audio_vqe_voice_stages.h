// The seams between the core (initialisation and frame pipeline) and its
// processing stages: echo canceller, howling control, AI noise reduction,
// music detector, weak-microphone check, VAD, PMWF noise reduction, echo
// residual guard, output level control, dynamic range control, equaliser
// and limiter.
//
// Lifecycle hooks, one set per module that owns an object in a core:
//   <Module>StageSize      bytes of the module's object and of its scratch
//                          for the record and side (0 up, 1 down); an object
//                          size of 0 means the module has no object.
//   <Module>StageInit      sets up the object (objectBytes as reported).
//   <Module>StageSetParam  applies the record's settings to the object.
// Each returns 0 or the module's own negative code; the core subtracts the
// module's base (audio_vqe_voice_codes.h, sequences in
// audio_vqe_voice_layout.h).
//
// Frame hooks run inside AudioVqeVoiceApply with the frame context. They
// return 0, the stage's own "skip" code (equal to its base) or a negative
// code; the pipeline applies the bases and the skip-to-synthesis rule.
//
// Every hook is a direct call, defined in the stage's own module.
#ifndef VOICE_ENHANCE_API_AUDIO_VQE_VOICE_STAGES_H
#define VOICE_ENHANCE_API_AUDIO_VQE_VOICE_STAGES_H

#include <cstdint>

#include "voice_enhance/api/audio_vqe_voice_codes.h"
#include "voice_enhance/api/audio_vqe_voice_frame.h"
#include "voice_enhance/api/audio_vqe_voice_param.h"
#include "voice_enhance/api/audio_vqe_voice_state.h"
#include "voice_enhance/schedule/oxe_vqe_types.h"

constexpr uint32_t kAudioVqeVoiceSideUp = 0;
constexpr uint32_t kAudioVqeVoiceSideDown = 1;

// Everything a frame hook may touch. The stage scratch follows the frame
// records and buffers in the instance's scratch area.
struct AudioVqeVoiceFrameContext {
  AudioVqeVoiceState* state;
  AudioVqeVoiceFrameInfo* info;
  OXE_VqeDataTransit* transit;
  AudioVqeVoiceFrame* raw;
  AudioVqeVoiceFrame* work;
  AudioVqeVoiceRefBand* ref;
  AudioVqeVoiceSwitchRecord* switches;
  uint8_t* stageScratch;
  uint32_t stageScratchBytes;
};

// Output channels of a side for the output stages: the record's outputs up,
// one channel down.
inline uint32_t AudioVqeVoiceStageOutputs(const AudioVqeVoiceParam* p, uint32_t side) {
  return side == kAudioVqeVoiceSideUp ? p->outChNum : 1u;
}

// The stage scratch when it holds `need` bytes, else null (which the
// stage's own checks refuse).
inline void* AudioVqeVoiceStageScratch(const AudioVqeVoiceFrameContext* ctx, uint32_t need) {
  return ctx->stageScratchBytes >= need ? ctx->stageScratch : nullptr;
}

#define AUDIO_VQE_VOICE_DECLARE_MODULE_HOOKS(Name)                                          \
  int32_t AudioVqeVoice##Name##StageSize(const AudioVqeVoiceParam* param, uint32_t side,   \
                                         uint32_t* objectBytes, uint32_t* scratchBytes);   \
  int32_t AudioVqeVoice##Name##StageInit(void* object, uint32_t objectBytes,               \
                                         const AudioVqeVoiceParam* param, uint32_t side);  \
  int32_t AudioVqeVoice##Name##StageSetParam(void* object, const AudioVqeVoiceParam* param, \
                                             uint32_t side);

AUDIO_VQE_VOICE_DECLARE_MODULE_HOOKS(Aec)
AUDIO_VQE_VOICE_DECLARE_MODULE_HOOKS(Howling)
AUDIO_VQE_VOICE_DECLARE_MODULE_HOOKS(Ainr)
AUDIO_VQE_VOICE_DECLARE_MODULE_HOOKS(Music)
AUDIO_VQE_VOICE_DECLARE_MODULE_HOOKS(Pmwf)
AUDIO_VQE_VOICE_DECLARE_MODULE_HOOKS(Guard)
AUDIO_VQE_VOICE_DECLARE_MODULE_HOOKS(Olc)
AUDIO_VQE_VOICE_DECLARE_MODULE_HOOKS(Drc)
AUDIO_VQE_VOICE_DECLARE_MODULE_HOOKS(Eq)
AUDIO_VQE_VOICE_DECLARE_MODULE_HOOKS(Limiter)

#undef AUDIO_VQE_VOICE_DECLARE_MODULE_HOOKS

// Step 8: music detector (48 kHz, switch on). Base kAudioVqeVoiceMusicBase.
int32_t AudioVqeVoiceMusicStageApply(AudioVqeVoiceFrameContext* ctx);
// Step 9: weak-microphone check; may clear info->micHealth.
void AudioVqeVoiceMicCheckStageApply(AudioVqeVoiceFrameContext* ctx);
// Step 10: hands the scenario type, record rate and route to the echo
// canceller, PMWF and output level control objects.
void AudioVqeVoiceModeStageInputs(AudioVqeVoiceFrameContext* ctx);
// Step 11: echo canceller with the zero-crossing rate of microphone 0's
// band-0 hop. Fills the working record's microphone slots (and the 256-float
// hop buffer). Base kAudioVqeVoiceAecBase.
int32_t AudioVqeVoiceAecStageApply(AudioVqeVoiceFrameContext* ctx, float zeroCrossingRate);
// Step 12: howling detection on the working spectra. Base
// kAudioVqeVoiceHowlingFrameBase.
int32_t AudioVqeVoiceHowlingStageApply(AudioVqeVoiceFrameContext* ctx);
// The howling object's values the level tracker needs; false without an
// object. `smoothedLevel` is the tracker's running value inside the object.
bool AudioVqeVoiceHowlingStageLevelInfo(AudioVqeVoiceFrameContext* ctx, uint32_t* sampleRate,
                                        uint32_t* binsPerBand, float* windowLength,
                                        float** smoothedLevel);
// Step 13: AI noise reduction with the switch record. Base
// kAudioVqeVoiceAinrBase.
int32_t AudioVqeVoiceAinrStageApply(AudioVqeVoiceFrameContext* ctx);
// Step 14: voice activity detection on the PMWF object; always runs.
void AudioVqeVoiceVadStageApply(AudioVqeVoiceFrameContext* ctx);
// Step 15: PMWF noise reduction. Base kAudioVqeVoicePmwfBase.
int32_t AudioVqeVoicePmwfStageApply(AudioVqeVoiceFrameContext* ctx);
// Step 16: echo residual guard. Base kAudioVqeVoiceGuardBase.
int32_t AudioVqeVoiceGuardStageApply(AudioVqeVoiceFrameContext* ctx);
// Step 17: equaliser. Base kAudioVqeVoiceEqBase (which also continues).
int32_t AudioVqeVoiceEqStageApply(AudioVqeVoiceFrameContext* ctx);
// Output stage: level control on the float output frames (base
// kAudioVqeVoiceOlcBase), dynamic range control on the 32-bit frames
// (kAudioVqeVoiceDrcBase), and the limiter writing the 16-bit outputs
// (kAudioVqeVoiceLimiterBase). `frames` has one frame per output channel.
int32_t AudioVqeVoiceOlcStageApply(AudioVqeVoiceFrameContext* ctx);
int32_t AudioVqeVoiceDrcStageApply(AudioVqeVoiceFrameContext* ctx, int32_t* const* frames);
int32_t AudioVqeVoiceLimiterStageApply(AudioVqeVoiceFrameContext* ctx, int32_t* const* frames,
                                       int16_t* const* outputs);
// Step 20: howling post stage on the outgoing signal; returns its code
// already offset.
int32_t AudioVqeVoiceHowlingStageOutput(AudioVqeVoiceFrameContext* ctx);

// Model set-up when the AI parameter blocks arrive: the AI noise reduction
// model from record->ainrBlock, and the howling networks from the two blocks.
int32_t AudioVqeVoiceAinrStageModelInit(AudioVqeVoiceState* state, const AudioVqeVoiceParam* param);
int32_t AudioVqeVoiceHowlingStageModelInit(AudioVqeVoiceState* state,
                                           const AudioVqeVoiceParam* param,
                                           const void* block1, const void* block2);

#endif  // VOICE_ENHANCE_API_AUDIO_VQE_VOICE_STAGES_H
