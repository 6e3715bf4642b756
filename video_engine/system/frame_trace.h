// One narrow door from the frame records, codec utilities and operations
// reports to the engine's trace facility, so those files name the trace call
// in one place. Arguments are those of the trace call: trace type, level
// word, id, printf format and its arguments.
#ifndef VIDEO_ENGINE_SYSTEM_FRAME_TRACE_H
#define VIDEO_ENGINE_SYSTEM_FRAME_TRACE_H

#include <cstdint>

namespace oxev {

// Trace ids of engine-wide objects (no engine instance, no channel).
constexpr int32_t kFrameTraceId = 0xFFFF;

void FrameTrace(const char* file, int line, const char* function, int32_t type,
                int32_t level, const char* format, ...)
    __attribute__((format(printf, 6, 7)));

}  // namespace oxev

#define OXEV_FRAME_TRACE(type, level, ...) \
  ::oxev::FrameTrace(__FILE__, __LINE__, __func__, (type), (level), __VA_ARGS__)

#endif  // VIDEO_ENGINE_SYSTEM_FRAME_TRACE_H
