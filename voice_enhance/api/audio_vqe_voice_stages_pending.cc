// Placeholders for the stages that are not built yet. Each behaves like its
// stage switched off: no object in the core, settings accepted, the frame
// left as it is.
// A stage's module removes its section here when it provides the real hooks.
#include "voice_enhance/api/audio_vqe_voice_stages.h"

// Expands to the size, set-up and settings hooks of one stage; its frame hook is written out
// beside each use. The name is pasted into the function names, so Howling gives
// AudioVqeVoiceHowlingStageSize. The size hook writes through both pointers without testing them,
// so they must be valid. The other two ignore their arguments, so a null object, the natural
// partner of a size of 0, is accepted.
#define AUDIO_VQE_VOICE_PENDING_MODULE(Name)                                               \
  int32_t AudioVqeVoice##Name##StageSize(const AudioVqeVoiceParam*, uint32_t,              \
                                         uint32_t* objectBytes, uint32_t* scratchBytes) {  \
    *objectBytes = 0;                                                                      \
    *scratchBytes = 0;                                                                     \
    return 0;                                                                              \
  }                                                                                        \
  int32_t AudioVqeVoice##Name##StageInit(void*, uint32_t, const AudioVqeVoiceParam*,       \
                                         uint32_t) {                                       \
    return 0;                                                                              \
  }                                                                                        \
  int32_t AudioVqeVoice##Name##StageSetParam(void*, const AudioVqeVoiceParam*, uint32_t) { \
    return 0;                                                                              \
  }

// ---- Howling control --------------------------------------------------------
AUDIO_VQE_VOICE_PENDING_MODULE(Howling)

int32_t AudioVqeVoiceHowlingStageApply(AudioVqeVoiceFrameContext*) { return 0; }

// The only hook here that answers with a bool instead of a code.
bool AudioVqeVoiceHowlingStageLevelInfo(AudioVqeVoiceFrameContext*, uint32_t*, uint32_t*,
                                        float*, float**) {
  // None of the output pointers has been written at this point, so a caller must not read them
  // after false.
  return false;
}

// Returns 0 without reading the context, so a null context would pass too.
int32_t AudioVqeVoiceHowlingStageOutput(AudioVqeVoiceFrameContext*) { return 0; }

// Takes two data pointers besides the record and reads neither.
int32_t AudioVqeVoiceHowlingStageModelInit(AudioVqeVoiceState*, const AudioVqeVoiceParam*,
                                           const void*, const void*) {
  // The state is untouched, so howlingReady keeps its earlier value although the result is 0.
  return 0;
}

// ---- AI noise reduction -------------------------------------------------------
AUDIO_VQE_VOICE_PENDING_MODULE(Ainr)

int32_t AudioVqeVoiceAinrStageApply(AudioVqeVoiceFrameContext*) { return 0; }

// Unlike the howling hook, this one takes no data pointers.
int32_t AudioVqeVoiceAinrStageModelInit(AudioVqeVoiceState*, const AudioVqeVoiceParam*) {
  // ainrReady in the state is likewise left as it was.
  return 0;
}

// ---- Music detector -----------------------------------------------------------
AUDIO_VQE_VOICE_PENDING_MODULE(Music)

int32_t AudioVqeVoiceMusicStageApply(AudioVqeVoiceFrameContext*) { return 0; }

// ---- Weak-microphone check -------------------------------------------------------
void AudioVqeVoiceMicCheckStageApply(AudioVqeVoiceFrameContext*) {}

// ---- Equaliser ----------------------------------------------------------------
AUDIO_VQE_VOICE_PENDING_MODULE(Eq)

int32_t AudioVqeVoiceEqStageApply(AudioVqeVoiceFrameContext*) { return 0; }

#undef AUDIO_VQE_VOICE_PENDING_MODULE
