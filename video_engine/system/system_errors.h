// Named results of the engine's runtime layer (threads, events, locks, trace,
// lists, maps and the module process thread). Every function of
// video_engine/system that answers an integer answers one of these; the
// event wait has its own three results in event_wrapper.h.
#ifndef VIDEO_ENGINE_SYSTEM_SYSTEM_ERRORS_H
#define VIDEO_ENGINE_SYSTEM_SYSTEM_ERRORS_H

#include <cstdint>

namespace oxe_engine {

constexpr int32_t kSysOk = 0;
// Generic failure: no trace instance, an unknown item, a refused operation.
constexpr int32_t kSysError = -1;
// The trace instance does not exist (its allocation failed).
constexpr int32_t kSysErrorNoInstance = -1;
// No callback is registered to take a report.
constexpr int32_t kSysErrorNoCallback = -1;
// The item, id or module is not where the call expects it (absent, already
// present, or its links are inconsistent).
constexpr int32_t kSysErrorBadItem = -1;

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_SYSTEM_SYSTEM_ERRORS_H
