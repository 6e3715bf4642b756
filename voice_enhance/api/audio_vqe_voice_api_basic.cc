// Small per-frame steps of the pipeline that belong to no stage.
#include "voice_enhance/api/audio_vqe_voice_api.h"
#include "voice_enhance/schedule/oxe_vqe_log.h"

// Carries the channel record's modes into the frame: the working record takes them all, the raw
// one only modeReserved.
void AudioVqeVoiceModeSelect(AudioVqeVoiceState* state, const OXE_VqeDataTransit* transit,
                             AudioVqeVoiceFrame* raw, AudioVqeVoiceFrame* work) {
  raw->modeReserved = transit->modeReserved;
  work->modeReserved = transit->modeReserved;
  work->route = static_cast<int16_t>(transit->deviceType);
  work->musicMode = static_cast<int16_t>(transit->musicFlag);
  // aecMusicMode keeps the last value, so a change is logged once, not on every frame.
  if (static_cast<int32_t>(transit->musicFlag) != state->aecMusicMode) {
    state->aecMusicMode = transit->musicFlag;
    VQE_LOG(kAudioVqeVoiceLogInfo, "music mode change :%d", state->aecMusicMode);
  }
  state->flagByte = 0;
  // With the PMWF on, pmwfOff stays as the caller prepared it.
  if (state->sw.pmwf == 0) work->pmwfOff = 1;
}
