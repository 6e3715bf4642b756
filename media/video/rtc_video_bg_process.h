// Background-processing resources of the video engine: which background
// ability the device supports best, which model directory goes with it, and
// loading or unloading the engine's algorithm resources on the
// application's request (CRTCVideo::SetGlobalProcessResourceInfo).
//
// The ability mask is learnt when the engine loads and may be changed by
// the engine's ability message; a load records the chosen ability (what
// CRTCVideo::GetAbilityMask answers), the segmentation directory and the
// load time for the engine-callback and statistics code, and registers the
// background-result message; an unload removes it. Nothing here frees
// engine resources: the engine owns them.
//
// Process-wide; the ability mask may be written from the engine's message
// thread while a load reads it (read once per load).
#ifndef MEDIA_VIDEO_RTC_VIDEO_BG_PROCESS_H
#define MEDIA_VIDEO_RTC_VIDEO_BG_PROCESS_H

#include <cstdint>

#include "media/session/oxe_video_table.h"

// The application's resource record (byte positions; 3,572 bytes).
namespace rtc_bp_pos {
constexpr uint32_t kInfoMask = 0;
constexpr uint32_t kSRAbility = 8;
constexpr uint32_t kSRMaxStreams = 10;
constexpr uint32_t kSRModelDir = 11;
constexpr uint32_t kLoadSwitch = 524;
constexpr uint32_t kBPAbility = 528;
constexpr uint32_t kBPModelDirFirst = 1043;
constexpr uint32_t kBPModelDirSecond = 1556;
constexpr uint32_t kSegProcDir = 2069;
constexpr uint32_t kSegDumpDir = 2582;
constexpr uint32_t kVqaModelDir = 3100;
}  // namespace rtc_bp_pos
constexpr uint32_t kRtcProcessResourceInfoSize = 3572;
constexpr uint32_t kRtcSRModelDirSize = 472;
constexpr uint32_t kRtcBPDirSize = 512;
constexpr uint32_t kRtcVqaModelDirSize = 472;
constexpr uint32_t kRtcKeptModelPathSize = 513;

// Information-mask bit of background-processing information in the record.
constexpr uint32_t kRtcResourceInfoBackground = 4;
// Algorithm mask bits.
constexpr uint32_t kRtcAlgoSuperResolution = 1;
constexpr uint32_t kRtcAlgoBackground = 2;
constexpr uint32_t kRtcAlgoVqa = 8;
// Ability groups: the first model directory serves 0xE0, the second 0x818.
constexpr uint32_t kRtcBPGroupFirst = 0xE0;
constexpr uint32_t kRtcBPGroupSecond = 0x818;
constexpr uint32_t kRtcBPFirstDefault = 0x20;
constexpr uint32_t kRtcBPSecondDefault = 0x8;

// The first ability of the preference order (0x800, 0x80, 0x10, 0x40, 0x8,
// 0x20) present in the engine's mask; 0 when none.
uint32_t FindBestBackGroundProcessAbility();
// Picks the model directory for the record's ability and may change the
// ability in `init` to one its directory's group serves.
void SelectModelPathByBackGroundProcessAbility(OXE_V_ALGO_INIT_PARAMS* init, const uint8_t* record);
// Engine message registrations (the engine's result).
int32_t RegisterBPResultCallback();
int32_t DeRegisterBPResultCallback();
int32_t RegisterBPAbilityCallback();
void SetBackgroundProcessAbilityMask(uint32_t mask);

// Getters for the engine callbacks and statistics.
uint32_t GetBackgroundProcessAbilityMask();
// Copies the kept segmentation directory (NUL-terminated) into `out` and
// answers its length; 0 when nothing fits.
uint32_t GetBPKeptModelPath(char* out, uint32_t outSize);
uint64_t GetBPLoadTimeMs();
// Test control: chosen ability, kept path and load time back to none.
void ResetBackgroundProcessForTesting();

#endif  // MEDIA_VIDEO_RTC_VIDEO_BG_PROCESS_H
