#include "media/common/media_call_out.h"

#include <cstdint>

namespace {

// Calls of the application's functions in progress on this thread (they
// nest: the application may be delivered to again from inside).
thread_local uint32_t t_applicationCalls = 0;

}  // namespace

bool MediaInsideApplicationCall() { return t_applicationCalls != 0; }

MediaApplicationCallScope::MediaApplicationCallScope() { ++t_applicationCalls; }

MediaApplicationCallScope::~MediaApplicationCallScope() { --t_applicationCalls; }
