// The trace call of the frame records, codec utilities and operations
// reports: engine-wide objects, so every line carries the engine-wide id.
#ifndef VIDEO_ENGINE_SYSTEM_FRAME_TRACE_H
#define VIDEO_ENGINE_SYSTEM_FRAME_TRACE_H

#include <cstdint>

#include "video_engine/system/trace.h"

namespace oxe_engine {

// Trace id of engine-wide objects (no engine instance, no channel).
constexpr int32_t kFrameTraceId = 0xFFFF;

}  // namespace oxe_engine

#define OXEV_FRAME_TRACE(type, level, ...) \
  OXEV_TRACE((type), (level), ::oxe_engine::kFrameTraceId, __VA_ARGS__)

#endif  // VIDEO_ENGINE_SYSTEM_FRAME_TRACE_H
