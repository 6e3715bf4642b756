// Named values of the H.265 codec wrappers: the codecs' own result codes
// the wrappers act on, the operation-report events and error codes they
// send, and the fixed settings they hand to the codecs. Results passed up
// to callers are the shared codec codes of video_codec_interface.h.
#ifndef VIDEO_ENGINE_VIDEO_CODING_CODECS_H265_H265_CODEC_CODES_H
#define VIDEO_ENGINE_VIDEO_CODING_CODECS_H265_H265_CODEC_CODES_H

#include <cstdint>

namespace oxe_engine {

// Decoder results with a meaning of their own to the wrapper.
constexpr uint32_t kH265DecOk = 0;
constexpr uint32_t kH265DecWarnMissingReference = 0xE0404007u;  // success
constexpr uint32_t kH265DecErrMalloc = 0xF0402000u;  // -> decoder error
// The decoder's picture state word: a picture is described.
constexpr uint32_t kH265DecPictureOutput = 0;

// Screen encoder results.
constexpr int32_t kSccEncOk = 0;
constexpr int32_t kSccEncFailed = 1;
constexpr int32_t kSccEncNoMemory = 2;
// The wrapper's own answer when the encoder was created but its encode-done
// callback could not be registered (distinct from the create answers).
constexpr int32_t kSccEncRegisterFailed = 3;
// Screen encoder output frame types.
constexpr uint32_t kSccFrameIdr = 3;
constexpr uint32_t kSccFrameSkipped = 5;
// Screen encoder rate-control mode of the wrapper (constant rate factor).
constexpr uint32_t kSccRcModeCrf = 2;

// Operation-report error codes (events: ops_report.h).
constexpr uint32_t kOpsErrorH265DecoderCreate = 2501;
constexpr uint32_t kOpsErrorH265SkipRender = 2503;

// Decoder creation settings.
constexpr int32_t kH265DecMaxParamSets = 2;
constexpr int32_t kH265DecBitDepth = 8;
constexpr uint32_t kH265DecDisplayOrder = 1;
// Highest decoder log level the bridge passes on.
constexpr uint32_t kH265DecMaxLogLevel = 3;

// Screen encoder settings.
constexpr uint32_t kSccStagingWidth = 1920;
constexpr uint32_t kSccStagingHeight = 1080;
constexpr uint32_t kSccStagingSlack = 16;
constexpr uint32_t kSccIntraPeriod = 160000;
constexpr uint8_t kSccInitQp = 32;
constexpr uint8_t kSccCrf = 28;
constexpr uint32_t kSccHierarchicalLayers = 3;
constexpr uint32_t kSccMinFrameRate = 1;
constexpr uint32_t kSccMaxFrameRate = 60;
constexpr uint32_t kSccSmoothFrameRate = 30;  // eEffectPriority 2
constexpr int32_t kSccSmoothEffectPriority = 2;
constexpr uint32_t kSccMinSize = 80;
constexpr uint32_t kSccMaxSize = 4096;
constexpr uint32_t kSccMinBitrateKbps = 40;
constexpr uint32_t kSccMaxBitrateKbps = 30000;
constexpr int64_t kSccSlowEncodeLogMs = 35;
constexpr int kSccThreadPriority = 3;
// Player-window index of an input picture that has no player window (the
// encoder takes 0..10 as the index of a video player on the screen).
constexpr int32_t kSccNoPlayerWindow = 11;

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_CODING_CODECS_H265_H265_CODEC_CODES_H
