// The processor time by stage: thread names to stages, and a thread's time
// found under its stage.
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "examples/loopback_call/stage_cpu.h"

namespace loopback {
namespace stage_cpu_test {
namespace {

TEST(StageCpuTest, ThreadNamesGoToTheirStages) {
  struct Case {
    const char* name;
    CallStage stage;
  };
  const Case cases[] = {
      {"H264EncodingThr", kStageEncode},  {"ViECaptureThrea", kStageCapture},
      {"camera.delivery", kStageCapture}, {"camera.realtime", kStageExample},
      {"TroxSendConnect", kStageSend},    {"LmrTroxDownStre", kStageReceive},
      {"RenderMainQueue", kStageRender},  {"llvmpipe-3", kStageSoftwareGl},
      {"audio io", kStageAudio},          {"lc.measure", kStageExample},
      {"Timer_DoThreadF", kStageOther},   {"", kStageOther},
  };
  for (const Case& c : cases) EXPECT_EQ(StageOfThread(c.name), c.stage) << c.name;
}

TEST(StageCpuTest, AThreadsTimeCountsUnderItsStage) {
  const StageCpu before = SampleStageCpu();
  std::atomic<bool> stop{false};
  std::thread encoder([&] {
    pthread_setname_np(pthread_self(), "H264EncodingThr");
    volatile uint64_t x = 0;
    while (!stop.load()) x = x + 1;
  });
  // The kernel counts in ticks: wait until one is counted, at most 30 s.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  double encode = 0;
  while (std::chrono::steady_clock::now() < deadline &&
         (encode = SampleStageCpu().seconds[kStageEncode] - before.seconds[kStageEncode]) <= 0) {
  }
  stop = true;
  encoder.join();
  EXPECT_GT(encode, 0.0);
  const std::string text = FormatStageCpu(SampleStageCpu(), 10);
  EXPECT_NE(text.find("encode "), std::string::npos) << text;
  EXPECT_NE(text.find("ms a picture"), std::string::npos) << text;
}

}  // namespace
}  // namespace stage_cpu_test
}  // namespace loopback
