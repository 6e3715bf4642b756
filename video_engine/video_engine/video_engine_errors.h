// Named results of the engine objects in video_engine/video_engine. Engine
// object operations answer 0 for success and -1 for failure.
#ifndef VIDEO_ENGINE_VIDEO_ENGINE_VIDEO_ENGINE_ERRORS_H
#define VIDEO_ENGINE_VIDEO_ENGINE_VIDEO_ENGINE_ERRORS_H

#include <cstdint>

namespace oxe_engine {

constexpr int32_t kViEOk = 0;
constexpr int32_t kViEError = -1;

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_ENGINE_VIDEO_ENGINE_ERRORS_H
