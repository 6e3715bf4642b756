// Result codes and log texts shared by the camera's GL filter framework,
// its filters and its GL camera process.
#ifndef VIDEO_ENGINE_GL_FILTER_GL_FILTER_ERRORS_H
#define VIDEO_ENGINE_GL_FILTER_GL_FILTER_ERRORS_H

#include <cstdint>

namespace oxe_engine {

constexpr int32_t kGLOk = 0;
// startThread on a process whose thread was already started.
constexpr int32_t kGLThreadAlreadyStarted = -1;
// The system thread could not be created.
constexpr int32_t kGLThreadStartFailed = -2;

// Trace id of the GL lines (no engine channel).
constexpr int32_t kGLTraceId = 0;

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_GL_FILTER_GL_FILTER_ERRORS_H
