// The coding module's one way into the engine trace: every call site passes
// its trace type, level word and trace id; the file, line and function are
// filled in here.
#ifndef VIDEO_ENGINE_VIDEO_CODING_VCM_TRACE_H
#define VIDEO_ENGINE_VIDEO_CODING_VCM_TRACE_H

#include <cstdint>

namespace oxev {

// Level words (low four bits: the level index).
constexpr int32_t kVcmTraceError = 0;
constexpr int32_t kVcmTraceWarning = 1;
constexpr int32_t kVcmTraceInfo = 2;
constexpr int32_t kVcmTraceDebug = 3;

// Trace types used by the coding module: its own lines, and the decoder
// status lines (freezes, frame rates, operations notes).
constexpr int32_t kVcmTraceTypeCoding = 4;
constexpr int32_t kVcmTraceTypeStatus = 6;

// Trace id of a coding-module object: its id in the upper half.
inline int32_t VcmTraceId(int32_t id) {
  return static_cast<int32_t>(static_cast<uint32_t>(id) << 16);
}

}  // namespace oxev

#define VCM_TRACE(type, level, id, ...) static_cast<void>(0)

#endif  // VIDEO_ENGINE_VIDEO_CODING_VCM_TRACE_H
