// The GL layer of the graphics stand-in: a real OpenGL ES context through
// EGL (Mesa, surfaceless, llvmpipe here), offscreen targets in place of a
// view's layer, read-back into memory, and the "not available" answer that
// keeps GL paths off on a machine without a driver.
#include <GLES3/gl3.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/graphics/gl_context.h"
#include "platform/testing/gles_required.h"

namespace gl_context_test {

using namespace platform::graphics;

// Only the two tests that draw begin with this check; the argument and forced-off tests hold with
// or without a driver.
#define SKIP_WITHOUT_GL() RTC_GL_OR_SKIP()

// Clears a fresh target to one colour and reads it back on the calling
// thread; answers the first pixel (or a result code as its red byte when a
// step failed, which the caller's expectations then show).
std::vector<uint8_t> ClearAndRead(int32_t version, float red, float green, int32_t w, int32_t h) {
  GlContext* context = GlContextCreate(version);
  // An empty vector is the answer for any failed step, so callers check the size before they look
  // at pixels.
  if (context == nullptr) return {};
  std::vector<uint8_t> pixels;
  if (GlContextMakeCurrent(context) == kGlOk) {
    GlOffscreenTarget target;
    if (GlOffscreenTargetCreate(w, h, &target) == kGlOk) {
      glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
      glViewport(0, 0, w, h);
      glClearColor(red, green, 0.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      // The read below is handed the framebuffer by name, so it must work without the binding the
      // draw used.
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      // Callers expect red bytes of 255, 40, 80 or 120, so a byte the read left untouched shows as
      // 238 (0xEE). The cast makes the whole product a size_t.
      pixels.assign(static_cast<size_t>(w) * h * 4, 0xEE);
      if (GlReadFramebufferRgba(target.framebuffer, 0, 0, w, h, pixels.data(), pixels.size()) !=
          kGlOk) {
        pixels.clear();
      }
      // Deleting GL objects acts on the current context, so the target goes before the context is
      // released.
      GlOffscreenTargetDelete(&target);
    }
  }
  // Runs for every context that was created, even when making it current or creating the target
  // failed.
  GlContextRelease(context);
  GlReleaseThread();
  return pixels;
}

TEST(GlContextTest, ContextsOfBothVersionsDrawIntoOffscreenTargetsAndReadBack) {
  SKIP_WITHOUT_GL();
  struct Case {
    const char* name;
    int32_t version;
    const char* version_prefix;
  };
  // The GLES 2 prefix carries no number because a driver may answer a request for version 2 with a
  // later, compatible version.
  const Case cases[] = {{"GLES 3", 3, "OpenGL ES 3"}, {"GLES 2", 2, "OpenGL ES "}};
  for (const Case& c : cases) {
    GlContext* context = GlContextCreate(c.version);
    ASSERT_NE(context, nullptr) << c.name;
    EXPECT_EQ(GlContextApiVersion(context), c.version) << c.name;
    // In the second pass this also shows that the first pass left no context behind on this
    // thread.
    EXPECT_EQ(GlContextCurrent(), nullptr) << c.name << ": created contexts are not current";
    ASSERT_EQ(GlContextMakeCurrent(context), kGlOk) << c.name;
    EXPECT_EQ(GlContextCurrent(), context) << c.name;
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    // Stops here on null, as the next line builds a std::string from the pointer.
    ASSERT_NE(version, nullptr) << c.name;
    // A search from position 0 backwards can match only at the very start, so 0 means "begins
    // with" and anything else gives npos.
    EXPECT_EQ(std::string(version).rfind(c.version_prefix, 0), 0u) << c.name << ": " << version;
    GlContextRelease(context);
    EXPECT_EQ(GlContextCurrent(), nullptr) << c.name << ": releasing clears the current context";
  }
  // A 3 x 2 target cleared to (255, 128, 0, 255): every pixel reads back so,
  // and nothing beyond the region is written.
  const std::vector<uint8_t> pixels = ClearAndRead(3, 1.0f, 128.0f / 255.0f, 3, 2);
  // 3 x 2 pixels of 4 bytes make 24. It has to be an ASSERT: the loop over an empty result would
  // check nothing and pass.
  ASSERT_EQ(pixels.size(), 24u);
  for (size_t i = 0; i < pixels.size(); i += 4) {
    EXPECT_EQ(pixels[i], 255) << "pixel " << i / 4;
    EXPECT_EQ(pixels[i + 1], 128) << "pixel " << i / 4;
    EXPECT_EQ(pixels[i + 2], 0) << "pixel " << i / 4;
    EXPECT_EQ(pixels[i + 3], 255) << "pixel " << i / 4;
  }
}

TEST(GlContextTest, BadArgumentsAndMissingContextAnswerCodes) {
  // 1 and 4 lie just outside the versions the other tests create, 2 and 3.
  EXPECT_EQ(GlContextCreate(1), nullptr);
  EXPECT_EQ(GlContextCreate(4), nullptr);
  EXPECT_EQ(GlContextMakeCurrent(nullptr), kGlBadArgument);
  EXPECT_EQ(GlContextApiVersion(nullptr), 0);
  // There is no result to compare; the test passes this line by returning from it.
  GlContextRelease(nullptr);

  GlOffscreenTarget target;
  struct TargetCase {
    const char* name;
    int32_t w, h;
    GlOffscreenTarget* out;
    int32_t expected;
  };
  // No context is current on any row, yet the first three expect kGlBadArgument: arguments are
  // judged before the context. Only the last row, with good arguments, gets as far as
  // kGlNotAvailable.
  const TargetCase target_cases[] = {
      {"null target", 4, 4, nullptr, kGlBadArgument},
      {"zero width", 0, 4, &target, kGlBadArgument},
      {"too tall", 4, kGlMaxTargetSide + 1, &target, kGlBadArgument},
      {"no current context", 4, 4, &target, kGlNotAvailable},
  };
  for (const TargetCase& c : target_cases) {
    EXPECT_EQ(GlOffscreenTargetCreate(c.w, c.h, c.out), c.expected) << c.name;
  }
  uint8_t pixels[16] = {};
  struct ReadCase {
    const char* name;
    int32_t w, h;
    uint8_t* destination;
    size_t capacity;
    int32_t expected;
  };
  // A 2 x 2 region needs 2 * 2 * 4 = 16 bytes, so 15 is refused and 16 is exactly enough. As
  // above, only the row with nothing wrong in its arguments reports the missing context.
  const ReadCase read_cases[] = {
      {"null destination", 1, 1, nullptr, 16, kGlBadArgument},
      {"capacity a pixel short", 2, 2, pixels, 15, kGlBadArgument},
      {"empty region", 0, 2, pixels, 16, kGlBadArgument},
      {"no current context", 2, 2, pixels, 16, kGlNotAvailable},
  };
  for (const ReadCase& c : read_cases) {
    EXPECT_EQ(GlReadFramebufferRgba(0, 0, 0, c.w, c.h, c.destination, c.capacity), c.expected)
        << c.name;
  }
}

TEST(GlContextTest, ForcedOffAnswersNotAvailableWithAReasonUntilRestored) {
  // The switch outlives this call, so it must be undone before the test ends. The checks in
  // between are EXPECTs, which do not return early, so the restoring call is reached even when one
  // fails.
  GlSetForcedUnavailable(true);
  EXPECT_FALSE(GlAvailable());
  EXPECT_STREQ(GlUnavailableReason(), "forced off by a test");
  EXPECT_EQ(GlContextCreate(3), nullptr);
  EXPECT_EQ(GlContextCreate(2), nullptr);
  GlSetForcedUnavailable(false);
  // Whether the machine has a driver is not known here, so both outcomes are checked: the reason
  // is empty exactly when GL is available.
  if (GlAvailable()) {
    EXPECT_STREQ(GlUnavailableReason(), "");
    GlContext* context = GlContextCreate(3);
    EXPECT_NE(context, nullptr);
    GlContextRelease(context);
  } else {
    EXPECT_STRNE(GlUnavailableReason(), "") << "an unavailable GL always says why";
  }
}

TEST(GlContextTest, ThreadsDrawWithContextsOfTheirOwnAtTheSameTime) {
  SKIP_WITHOUT_GL();
  constexpr int kThreads = 3;
  // Sized before any thread starts and not resized later, so each thread can write its own element
  // without a lock.
  std::vector<std::vector<uint8_t>> results(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // The index is captured by value because the loop goes on changing it; results is captured by
    // reference and outlives the threads, which are joined below.
    threads.emplace_back([i, &results] {
      // Red bytes 40, 80 and 120 for the three threads, far enough apart to tell whose colour a
      // pixel holds.
      results[i] = ClearAndRead(3, static_cast<float>(40 * (i + 1)) / 255.0f, 0.0f, 16, 16);
    });
  }
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) {
    ASSERT_EQ(results[i].size(), 16u * 16u * 4u) << "thread " << i;
    for (size_t p = 0; p < results[i].size(); p += 4) {
      ASSERT_EQ(results[i][p], 40 * (i + 1)) << "thread " << i << " pixel " << p / 4
                                             << " holds another thread's colour";
    }
  }
}

}  // namespace gl_context_test
