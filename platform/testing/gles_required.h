// Whether a GL test must run rather than skip when EGL cannot be opened.
// In CI (the CI variable is set) and wherever Mesa's EGL vendor library is
// installed, a missing display is a fault of the set-up, so the tests of
// every layer that draw through OpenGL ES fail there instead of skipping.
#ifndef PLATFORM_TESTING_GLES_REQUIRED_H
#define PLATFORM_TESTING_GLES_REQUIRED_H

#include <unistd.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/graphics/gl_context.h"

namespace platform_testing {

inline bool GlesRequired() {
  const char* ci = std::getenv("CI");
  if (ci != nullptr && ci[0] != '\0') return true;
  // The vendor file Mesa's EGL package installs for the dispatch library,
  // or the library itself where the dispatch looks for it.
  static const char* const kMesaEgl[] = {
      "/usr/share/glvnd/egl_vendor.d/50_mesa.json",
      "/usr/lib/x86_64-linux-gnu/libEGL_mesa.so.0",
      "/usr/lib/aarch64-linux-gnu/libEGL_mesa.so.0",
  };
  for (const char* path : kMesaEgl) {
    if (access(path, F_OK) == 0) return true;
  }
  return false;
}

}  // namespace platform_testing

// Leaves the current test when OpenGL ES cannot be had: a skip, with the
// reason, where GL may be missing; a failure where it must be there.
#define RTC_GL_OR_SKIP()                                                                \
  do {                                                                                  \
    if (!platform::graphics::GlAvailable()) {                                           \
      if (platform_testing::GlesRequired()) {                                           \
        FAIL() << "OpenGL ES is not available although it should be: "                  \
               << platform::graphics::GlUnavailableReason();                            \
      }                                                                                 \
      GTEST_SKIP() << "OpenGL ES not available: " << platform::graphics::GlUnavailableReason(); \
    }                                                                                   \
  } while (0)

#endif  // PLATFORM_TESTING_GLES_REQUIRED_H
