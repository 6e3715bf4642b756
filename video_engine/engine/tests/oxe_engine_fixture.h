// A running engine for tests of the flat interface: a fresh log directory,
// the start-up record, and the engine's log files read back as text (the
// trace's queued lines are delivered first). The engine is torn down at
// the end whatever the test left.
#ifndef VIDEO_ENGINE_ENGINE_TESTS_OXE_ENGINE_FIXTURE_H
#define VIDEO_ENGINE_ENGINE_TESTS_OXE_ENGINE_FIXTURE_H

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "video_engine/engine/oxe_video_engine.h"
#include "video_engine/engine/oxe_video_engine_frame.h"
#include "video_engine/engine/oxe_video_records.h"
#include "video_engine/system/trace_impl.h"

namespace oxe_engine_testing {

// The flat interface's record of the I420 picture held in `picture`.
inline OXE_V_EXTERNAL_FRAME I420Frame(std::vector<uint8_t>& picture, uint32_t width,
                                      uint32_t height) {
  OXE_V_EXTERNAL_FRAME frame;
  memset(&frame, 0, sizeof(frame));
  frame.eVideoFormat = 100;
  frame.uiWidth = width;
  frame.uiHeight = height;
  frame.pData = picture.data();
  frame.uiDataLen = static_cast<uint32_t>(picture.size());
  return frame;
}

class EngineFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/oxe_engine_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    memset(&params_, 0, sizeof(params_));
    params_.eLogLevel = 3;
    params_.uiLogSize = 64u << 20;
    snprintf(params_.szLogDirectory, sizeof(params_.szLogDirectory), "%s", dir_.c_str());
    snprintf(params_.appVersion, sizeof(params_.appVersion), "%s", "test 1.0");
  }
  void TearDown() override {
    while (oxe_engine::OxeEngineInitialized()) {
      if (OXE_V_Engine_Exit() != 0 && oxe_engine::OxeEngineInitialized()) break;
    }
    std::string command = "rm -rf '" + dir_ + "'";
    EXPECT_EQ(system(command.c_str()), 0);
  }
  // Starts the engine with params_.
  void Start() { ASSERT_EQ(OXE_V_Engine_Init(&params_), 0); }
  // The text of one of the engine's log files.
  std::string Log(const char* name) {
    oxe_engine::TraceImpl::Instance()->DeliverPending();
    std::ifstream in(dir_ + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::string ApiLog() { return Log("oxe_v_log_api.txt"); }
  std::string ErrorLog() { return Log("oxe_v_log_error.txt"); }
  // Whether the log file comes to hold `needle`: the trace's writer thread
  // may be writing the line while the test looks, so the test waits for it
  // (bounded far above any real delay).
  bool LogHas(const char* name, const std::string& needle) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Log(name).find(needle) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::yield();
    }
    return true;
  }
  bool ApiLogHas(const std::string& needle) { return LogHas("oxe_v_log_api.txt", needle); }
  bool ErrorLogHas(const std::string& needle) { return LogHas("oxe_v_log_error.txt", needle); }
  static int Count(const std::string& text, const std::string& needle) {
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
      ++n;
    }
    return n;
  }

  std::string dir_;
  OXE_V_INIT_PARAMS params_;
};

}  // namespace oxe_engine_testing

#endif  // VIDEO_ENGINE_ENGINE_TESTS_OXE_ENGINE_FIXTURE_H
