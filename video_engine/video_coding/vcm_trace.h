// The coding module's use of the engine trace: the trace types of its call
// sites and the form of its trace ids. Lines go through OXEV_TRACE.
#ifndef VIDEO_ENGINE_VIDEO_CODING_VCM_TRACE_H
#define VIDEO_ENGINE_VIDEO_CODING_VCM_TRACE_H

#include <cstdint>

#include "video_engine/system/trace.h"

namespace oxe_engine {

// The coding module's own lines, and the decoder status lines (freezes,
// frame rates, operations notes).
constexpr int kVcmTraceTypeCoding = kTraceTypeModule;
constexpr int kVcmTraceTypeStatus = 6;

// Trace id of a coding-module object: its id in the upper half.
inline int32_t VcmTraceId(int32_t id) {
  return static_cast<int32_t>(static_cast<uint32_t>(id) << 16);
}

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_CODING_VCM_TRACE_H
