// The core's hooks of the music detector: the detector's block is reserved
// in the up core whatever the switches say (its size is fixed), cleared at
// initialisation, and run at step 8 of the frame while music detection is on
// at 48 kHz.
#include "voice_enhance/api/audio_vqe_voice_stages.h"
#include "voice_enhance/md/audio_vqe_voice_mlp_md_api.h"

int32_t AudioVqeVoiceMusicStageSize(const AudioVqeVoiceParam* param, uint32_t side,
                                    uint32_t* objectBytes, uint32_t* scratchBytes) {
  *objectBytes = 0;
  *scratchBytes = 0;
  if (side != kAudioVqeVoiceSideUp) return 0;
  return AudioVqeVoiceMlpGetSize(param, objectBytes);
}

int32_t AudioVqeVoiceMusicStageInit(void* object, uint32_t objectBytes,
                                    const AudioVqeVoiceParam*, uint32_t) {
  if (objectBytes < sizeof(AudioVqeVoiceMusicDetector)) return kAudioVqeVoiceMdMisalignedDetector;
  return AudioVqeVoiceMlpInit(static_cast<AudioVqeVoiceMusicDetector*>(object));
}

int32_t AudioVqeVoiceMusicStageSetParam(void*, const AudioVqeVoiceParam*, uint32_t) { return 0; }

int32_t AudioVqeVoiceMusicStageApply(AudioVqeVoiceFrameContext* ctx) {
  return AudioVqeVoiceMlpApply(ctx->state, ctx->work,
                               AudioVqeVoiceStageScratch(ctx, AudioVqeVoiceMlpScratchBytes()));
}
