// Named results of the video processing module and its parts (frame
// preprocessor, spatial resampler, deflicker, frame statistics). The
// module answers a missing object with kVpmNoObject and a bad argument
// with kVpmParameterError; the frame paths answer kVpmFrameDropped when the
// decimator drops a frame.
#ifndef VIDEO_ENGINE_VIDEO_PROCESSING_VIDEO_PROCESSING_ERRORS_H
#define VIDEO_ENGINE_VIDEO_PROCESSING_VIDEO_PROCESSING_ERRORS_H

#include <cstdint>

namespace oxe_engine {

constexpr int32_t kVpmOk = 0;
constexpr int32_t kVpmFrameDropped = 1;
constexpr int32_t kVpmGeneralError = -1;
constexpr int32_t kVpmNoObject = -2;
constexpr int32_t kVpmParameterError = -3;
// Brightening whose GPU filter could not be initialised.
constexpr int32_t kVpmBrighteningInitFailed = -6;
// The frame-rate queries of a module without a preprocessor.
constexpr int32_t kVpmDefaultFrameRate = 30;
// Deflicker decisions (internal to the deflicker, exposed for its tests).
constexpr int32_t kDeflickerNoFlicker = 0;
constexpr int32_t kDeflickerFlicker = 1;
constexpr int32_t kDeflickerUndecided = 2;

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_PROCESSING_VIDEO_PROCESSING_ERRORS_H
