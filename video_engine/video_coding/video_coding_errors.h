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
// The frame may not be decoded (reference chain broken, waiting for a key
// frame): the receive side asks the sender for a key frame.
constexpr int32_t VCM_REQUEST_SLI = -6;
// No encoder could be created for the send codec.
constexpr int32_t VCM_CODEC_ERROR = -6;
// No decoder exists for the frame's payload type.
constexpr int32_t VCM_NO_CODEC_REGISTERED = -8;
// The decoder failed and asks to be ignored (no key-frame request).
constexpr int32_t VCM_DECODE_IGNORED = -12;
// No frame arrived for longer than the receive side's no-data limit.
constexpr int32_t VCM_NO_FRAME_TIMEOUT = -13;
// A good decode while the last second decoded more than two frames.
constexpr int32_t VCM_DECODE_FRAME_RATE_OK = -14;
// The decoder failed and must be reset.
constexpr int32_t VCM_DECODER_RESET = -15;
// The decoder lost its output (the receive path reports it to the channel).
constexpr int32_t VCM_DECODER_LOST_OUTPUT = -404;
// Decode result of a frame consumed without a picture.
constexpr int32_t VCM_FRAME_CONSUMED = 2;

// The time-stamp ring's answer when an add had to forget its oldest entry
// (or the ring has no room at all).
constexpr int32_t VCM_RING_OVERWRITTEN = -1;

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_CODING_VIDEO_CODING_ERRORS_H
