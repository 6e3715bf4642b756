// Named result codes of the video coding module. Operations of the coding
// module and its helpers answer 0 on success and one of these negative codes
// otherwise; the codecs' own codes are traced where they occur and never
// passed upward.
#ifndef VIDEO_ENGINE_VIDEO_CODING_VIDEO_CODING_ERRORS_H
#define VIDEO_ENGINE_VIDEO_CODING_VIDEO_CODING_ERRORS_H

#include <cstdint>

namespace oxe_engine {

constexpr int32_t VCM_OK = 0;
constexpr int32_t VCM_GENERAL_ERROR = -1;
constexpr int32_t VCM_MEMORY = -3;
constexpr int32_t VCM_PARAMETER_ERROR = -4;
constexpr int32_t VCM_UNINITIALIZED = -7;

// The time-stamp ring's answer when an add had to forget its oldest entry
// (or the ring has no room at all).
constexpr int32_t VCM_RING_OVERWRITTEN = -1;

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_CODING_VIDEO_CODING_ERRORS_H
