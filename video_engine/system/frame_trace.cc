#include "video_engine/system/frame_trace.h"

#include <cstdarg>

namespace oxev {

void FrameTrace(const char* file, int line, const char* function, int32_t type,
                int32_t level, const char* format, ...) {
  // Routed to the engine's trace call once it is merged in.
  (void)file;
  (void)line;
  (void)function;
  (void)type;
  (void)level;
  (void)format;
}

}  // namespace oxev
