// Releases cairo's and fontconfig's process caches once every test of the
// program has run, so the leak check at exit reports only our own blocks.
#include <gtest/gtest.h>

#include "platform/draw/bitmap_context.h"

namespace draw_caches_environment {

class DrawCachesEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { platform::draw::ReleaseDrawCaches(); }
};

const ::testing::Environment* const kRegistered =
    ::testing::AddGlobalTestEnvironment(new DrawCachesEnvironment());

}  // namespace draw_caches_environment
