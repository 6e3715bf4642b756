// Error bases of the voice enhancement core's processing stages.
//
// A stage answers 0, a negative code of its own, or (frame hooks only) a
// code equal to its base, which tells the pipeline to skip to synthesis. The
// core hands a stage's failure upwards as code - base: the base tells the
// caller which stage failed, so no two stages of one set-up, settings or
// frame sequence share a base. The sequences themselves are in
// audio_vqe_voice_layout.h.
#ifndef VOICE_ENHANCE_API_AUDIO_VQE_VOICE_CODES_H
#define VOICE_ENHANCE_API_AUDIO_VQE_VOICE_CODES_H

#include <cstdint>

constexpr int32_t kAudioVqeVoiceAecBase = 200;
constexpr int32_t kAudioVqeVoiceGuardBase = 300;
constexpr int32_t kAudioVqeVoiceOlcBase = 350;
constexpr int32_t kAudioVqeVoicePmwfBase = 450;
// The down core's PMWF set-up reports apart from the PMWF's other steps.
constexpr int32_t kAudioVqeVoicePmwfDownInitBase = 550;
constexpr int32_t kAudioVqeVoiceEqBase = 620;
constexpr int32_t kAudioVqeVoiceDrcBase = 650;
constexpr int32_t kAudioVqeVoiceLimiterBase = 800;
constexpr int32_t kAudioVqeVoiceMusicBase = 900;
constexpr int32_t kAudioVqeVoiceAinrBase = 1000;
// The howling module's set-up and settings pass its own codes unchanged; its
// frame stage has a base like the others.
constexpr int32_t kAudioVqeVoiceHowlingSetupBase = 0;
constexpr int32_t kAudioVqeVoiceHowlingFrameBase = 1350;

#endif  // VOICE_ENHANCE_API_AUDIO_VQE_VOICE_CODES_H
