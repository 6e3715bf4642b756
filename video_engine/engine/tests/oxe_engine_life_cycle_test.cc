// The engine's life cycle through its flat interface: start-up record
// checks and clamping, the reference count, teardown, the handle check of
// the frame, interface reference counts and the last error.
#include <dirent.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/testing/alloc_counter.h"
#include "video_engine/engine/oxe_video_channels.h"
#include "video_engine/engine/oxe_video_engine_frame.h"
#include "video_engine/engine/oxe_video_engine_internal.h"
#include "video_engine/engine/oxe_video_utility.h"
#include "video_engine/engine/tests/oxe_engine_fixture.h"
#include "video_engine/video_engine/device_monitor_impl.h"
#include "video_engine/video_engine/video_engine_impl.h"
#include "video_engine/video_engine/vie_input_manager.h"
#include "video_engine/video_processing/video_processing_seams.h"

namespace oxe_engine_life_cycle_test {

using namespace oxe_engine;
using oxe_engine_testing::EngineFixture;

using LifeCycle = EngineFixture;

// Threads of this process whose kernel name is `name`.
int ThreadsNamed(const std::string& name) {
  int count = 0;
  DIR* dir = opendir("/proc/self/task");
  if (dir == nullptr) return -1;
  while (struct dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
    std::string text;
    std::getline(comm, text);
    if (text == name) ++count;
  }
  closedir(dir);
  return count;
}

// Whether the threads named `name` come to be gone: a stopped thread's loop
// has ended when Stop returns, but the kernel lists the (detached) thread
// until it has finished exiting, so the test waits for that, bounded far
// above any real delay. A thread that was never stopped stays listed.
bool ThreadsGone(const std::string& name) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (ThreadsNamed(name) != 0) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST_F(LifeCycle, ExitLeavesNoEngineThreadBehind) {
  Start();
  EXPECT_EQ(ThreadsNamed("OXEV_Trace"), 1);
  EXPECT_EQ(ThreadsNamed("OXEV_MainProc"), 1);
  ASSERT_EQ(OXE_V_Engine_Exit(), 0);
  EXPECT_TRUE(ThreadsGone("OXEV_Trace"));
  EXPECT_TRUE(ThreadsGone("OXEV_MainProc"));
  // Lines of the stopped engine are all in its files.
  EXPECT_NE(ApiLog().find("Fxn IN: OXE_V_Engine_Exit"), std::string::npos);
}

TEST_F(LifeCycle, NullRecordAndExitBeforeInit) {
  EXPECT_EQ(OXE_V_Engine_Init(nullptr), OXE_V_ERR_BAD_PARAM);
  EXPECT_FALSE(OxeEngineInitialized());
  EXPECT_EQ(OXE_V_Engine_Exit(), OXE_V_ERR_NOT_INITED);
  EXPECT_EQ(OXE_V_Engine_Exit_Light(), OXE_V_ERR_NOT_INITED);
}

TEST_F(LifeCycle, TwoInitsAndOneExitKeepTheEngineRunning) {
  Start();
  const int32_t instances = VideoEngine::InstanceCount();
  ASSERT_EQ(OXE_V_Engine_Init(&params_), 0);
  EXPECT_EQ(VideoEngine::InstanceCount(), instances);  // nothing built twice
  EXPECT_EQ(OXE_V_Engine_Exit(), 0);
  EXPECT_TRUE(OxeEngineInitialized());
  EXPECT_NE(OxeBase(), nullptr);
  EXPECT_TRUE(ApiLogHas("iReferenceCount                      1"));
  EXPECT_EQ(OXE_V_Engine_Exit(), 0);
  EXPECT_FALSE(OxeEngineInitialized());
  EXPECT_EQ(OxeBase(), nullptr);
  EXPECT_EQ(VideoEngine::InstanceCount(), instances - 1);
  EXPECT_EQ(OXE_V_Engine_Exit(), OXE_V_ERR_NOT_INITED);
  // A new start builds everything again.
  Start();
  EXPECT_NE(OxeBase(), nullptr);
}

TEST_F(LifeCycle, StartUpRecordIsClamped) {
  struct Case {
    uint32_t level, size, cpu;
    uint32_t want_level, want_size, want_cpu;
  };
  const Case cases[] = {
      {7, 1u << 20, 3, 3, 0x800000, 0},        // unknown level, small size, bad cpu value
      {4, 0xFFFFFFFFu, 16, 4, 0x20000000, 16},  // size capped
      {0, 64u << 20, 8, 0, 0, 8},               // level 0 keeps no logs
  };
  for (const Case& c : cases) {
    params_.eLogLevel = c.level;
    params_.uiLogSize = c.size;
    params_.uiCpuLoadOptimization = c.cpu;
    params_.bEnableOnlineDebug = 1;
    OXE_V_INIT_PARAMS record = params_;
    OxeSetInitParam(&record, false);
    EXPECT_EQ(record.eLogLevel, c.want_level) << c.level;
    EXPECT_EQ(record.uiLogSize, c.want_size) << c.size;
    EXPECT_EQ(record.uiCpuLoadOptimization, c.want_cpu) << c.cpu;
    EXPECT_EQ(record.bEnableOnlineDebug, 0u);
  }
  params_.eLogLevel = 7;
  params_.uiLogSize = 1u << 20;
  Start();
  EXPECT_EQ(OxeSettings().log_level, 3u);
  EXPECT_TRUE(ApiLogHas("Conf:"));
  EXPECT_TRUE(ApiLogHas("uiLogSize                            8388608"));
  EXPECT_TRUE(ApiLogHas("eLogLevel                            3"));
}

TEST_F(LifeCycle, UncanonicalLogDirectoryStillStarts) {
  snprintf(params_.szLogDirectory, sizeof(params_.szLogDirectory), "%s/missing/..", dir_.c_str());
  Start();
  EXPECT_TRUE(OxeEngineInitialized());
}

TEST_F(LifeCycle, ForeignOrDeletedHandleIsRefusedUnderTheFrame) {
  Start();
  int32_t count = 0;
  OXE_V_HANDLE* decoders = OxeHandleTable(OxeTable::kDecoder, &count);
  ASSERT_EQ(count, kOxeDecoderSlots);
  int record = 0;
  int other = 0;
  {
    OxeApiScope scope(OxeLock::kDecoder, OxeHold::kExclusive);
    ASSERT_EQ(scope.result(), 0);
    decoders[28] = &record;
  }
  {
    OxeApiScope scope(OxeLock::kDecoder, OxeHold::kShared);
    EXPECT_EQ(OxeFindHandle(OxeTable::kDecoder, &record), 28);
    EXPECT_EQ(OxeFindHandle(OxeTable::kEncoder, &record), -1);  // another family
    EXPECT_EQ(OxeFindHandle(OxeTable::kDecoder, &other), -1);
    EXPECT_EQ(OxeFindHandle(OxeTable::kDecoder, nullptr), -1);
  }
  // A message registration for a handle that is not in its table touches
  // nothing and answers "bad handle".
  EXPECT_EQ(OXE_V_Engine_SetMsgCallback(1, OXE_V_MSG_IDR_REQUEST, &other, nullptr),
            OXE_V_ERR_BAD_HANDLE);
  {
    OxeApiScope scope(OxeLock::kDecoder, OxeHold::kExclusive);
    decoders[28] = nullptr;  // deleted
  }
  EXPECT_EQ(OXE_V_Engine_SetMsgCallback(1, OXE_V_MSG_IDR_REQUEST, &record, nullptr),
            OXE_V_ERR_BAD_HANDLE);
}

TEST_F(LifeCycle, ScopesAnswerNotInitialisedWhileStopped) {
  Start();
  ASSERT_EQ(OXE_V_Engine_Exit(), 0);
  OxeApiScope scope(OxeLock::kEncoder, OxeHold::kShared);
  EXPECT_EQ(scope.result(), OXE_V_ERR_NOT_INITED);
}

TEST_F(LifeCycle, ExtraReleaseAndLastErrorReadOnce) {
  Start();
  VideoEngineImpl* engine = OxeEngineObject();
  ASSERT_NE(engine, nullptr);
  ViEImageProcess* image = ViEImageProcess::GetInterface(engine);
  EXPECT_EQ(image->Release(), 1);  // the engine's own use remains
  EXPECT_EQ(image->Release(), 0);
  EXPECT_EQ(image->Release(), -1);
  EXPECT_EQ(OxeLastError(), kViEAPIDoesNotExist);
  EXPECT_EQ(OxeLastError(), 0);
  ViEImageProcess::GetInterface(engine);
  ViEImageProcess::GetInterface(engine);  // back to one use for the teardown
  EXPECT_EQ(image->EnableDenoising(3, true), -1);
  EXPECT_EQ(OxeLastError(), kViEImageProcessInvalidChannelId);
  EXPECT_EQ(image->EnableDeflickering(3, true), -1);
  EXPECT_EQ(OxeLastError(), kViEImageProcessInvalidCaptureId);
}

TEST_F(LifeCycle, ImageProcessSwitchesReachTheCapturer) {
  Start();
  VideoEngineImpl* engine = OxeEngineObject();
  ASSERT_NE(engine, nullptr);
  ASSERT_NE(engine->input_manager(), nullptr);
  ASSERT_NE(engine->device_monitor(), nullptr);
  const int32_t capture_id = kViECaptureIdBase;
  ViEExternalCapture** no_push = nullptr;
  ASSERT_EQ(engine->input_manager()->CreateExternalCaptureDevice(no_push, &capture_id, 0), 0);
  ViEImageProcess* image = ViEImageProcess::GetInterface(engine);
  // Each switch answers 0 once and then refuses the same request again,
  // with the last error saying which way it was refused.
  const struct {
    const char* name;
    int32_t (ViEImageProcess::*fn)(int32_t, bool);
  } switches[] = {{"denoising", &ViEImageProcess::EnableDenoising},
                  {"deflickering", &ViEImageProcess::EnableDeflickering}};
  for (const auto& s : switches) {
    EXPECT_EQ((image->*s.fn)(capture_id, true), 0) << s.name;
    EXPECT_EQ(OxeLastError(), 0) << s.name;
    EXPECT_EQ((image->*s.fn)(capture_id, false), 0) << s.name;
  }
  EXPECT_EQ(image->EnableDenoising(capture_id, true), 0);
  EXPECT_EQ(image->EnableDenoising(capture_id, true), -1);
  EXPECT_EQ(OxeLastError(), kViEImageProcessAlreadyEnabled);
  EXPECT_EQ(image->EnableDenoising(capture_id, false), 0);
  EXPECT_EQ(image->EnableDenoising(capture_id, false), -1);
  EXPECT_EQ(OxeLastError(), kViEImageProcessAlreadyDisabled);
  EXPECT_EQ(image->Release(), 1);
  // The capturer is left for the teardown, which must delete it.
}

TEST_F(LifeCycle, EngineHeldByACallerIsNotDeleted) {
  Start();
  ViEBase* extra = ViEBase::GetInterface(OxeEngineObject());
  const int32_t instances = VideoEngine::InstanceCount();
  EXPECT_EQ(OXE_V_Engine_Exit(), -1);
  EXPECT_EQ(VideoEngine::InstanceCount(), instances);
  EXPECT_TRUE(ErrorLogHas("ViEBase ref count: 1"));
  // The caller's hold is the only way left to the object.
  EXPECT_EQ(extra->Release(), 0);
  VideoEngineImpl* engine = static_cast<VideoEngineImpl*>(extra);
  EXPECT_TRUE(VideoEngine::Delete(engine));
}

TEST_F(LifeCycle, TeardownEndsEveryChannelOfTheFamilies) {
  static std::atomic<int> deleted{0};
  deleted = 0;
  OxeFamilyTeardown steps;
  steps.delete_decoder = [](OXE_V_HANDLE) -> int32_t { return ++deleted, 0; };
  steps.delete_render = [](OXE_V_HANDLE) -> int32_t { return ++deleted, -1; };
  OxeSetFamilyTeardown(steps);
  Start();
  int a = 0, b = 0, c = 0;
  int32_t count = 0;
  OxeHandleTable(OxeTable::kDecoder, &count)[0] = &a;
  OxeHandleTable(OxeTable::kDecoder, &count)[5] = &b;
  OxeHandleTable(OxeTable::kRender, &count)[17] = &c;
  EXPECT_EQ(OXE_V_Engine_Exit(), -1);  // the render's failure is reported
  EXPECT_EQ(deleted.load(), 3);
  EXPECT_FALSE(OxeEngineInitialized());
  EXPECT_TRUE(ErrorLogHas("Delete Render channel failed, ChannelID=17"));
  OxeSetFamilyTeardown(OxeFamilyTeardown());
}

// Counts the algorithm module's state resets while installed.
std::atomic<int> g_algo_resets{0};
struct CountAlgoResets {
  CountAlgoResets() {
    g_algo_resets = 0;
    seams.destroyBackgroundProcessLock = [] { ++g_algo_resets; };
    SetVideoProcessingSeams(&seams);
  }
  ~CountAlgoResets() { SetVideoProcessingSeams(nullptr); }
  VideoProcessingSeams seams;
};

// The last full exit and a failed start let the algorithm module's state
// go; the light exit, and an exit that leaves the engine running, keep it.
TEST_F(LifeCycle, FullExitAndFailedStartResetTheAlgorithmState) {
  CountAlgoResets resets;
  Start();
  ASSERT_EQ(OXE_V_Engine_Exit_Light(), 0);
  EXPECT_FALSE(OxeEngineInitialized());
  EXPECT_EQ(g_algo_resets.load(), 0);
  Start();
  Start();
  ASSERT_EQ(OXE_V_Engine_Exit(), 0);
  EXPECT_TRUE(OxeEngineInitialized());
  EXPECT_EQ(g_algo_resets.load(), 0);
  ASSERT_EQ(OXE_V_Engine_Exit(), 0);
  EXPECT_FALSE(OxeEngineInitialized());
  EXPECT_EQ(g_algo_resets.load(), 1);
  if (!rtc_testing::NothrowFailScope::Supported()) return;
  {
    rtc_testing::NothrowFailScope no_memory;
    EXPECT_EQ(OXE_V_Engine_Init(&params_), OXE_V_ERR_FAILED);
  }
  EXPECT_FALSE(OxeEngineInitialized());
  EXPECT_EQ(g_algo_resets.load(), 2);
  // The failed start kept its raise of the count: one exit more is needed
  // before the next start tears down.
  Start();
  EXPECT_EQ(OXE_V_Engine_Exit(), 0);
  EXPECT_TRUE(OxeEngineInitialized());
  EXPECT_EQ(OXE_V_Engine_Exit(), 0);
  EXPECT_FALSE(OxeEngineInitialized());
  EXPECT_EQ(g_algo_resets.load(), 3);
}

TEST_F(LifeCycle, FrameCallsFromManyThreadsAtOnce) {
  Start();
  int others[2] = {};
  // The decoder's registration reads its record, so that one is real (it
  // has no engine channel: removing a callback it never had needs none).
  OxeDecoderChannel decoder;
  void* records[3] = {&others[0], &decoder, &others[1]};
  {
    OxeApiScope e(OxeLock::kEncoder, OxeHold::kExclusive);
    int32_t count = 0;
    OxeHandleTable(OxeTable::kEncoder, &count)[2] = records[0];
  }
  {
    OxeApiScope d(OxeLock::kDecoder, OxeHold::kExclusive);
    int32_t count = 0;
    OxeHandleTable(OxeTable::kDecoder, &count)[20] = records[1];
  }
  {
    OxeApiScope c(OxeLock::kCapture, OxeHold::kExclusive);
    int32_t count = 0;
    OxeHandleTable(OxeTable::kCapture, &count)[3] = records[2];
  }
  std::atomic<int> found{0};
  std::vector<std::thread> threads;
  const OxeLock locks[] = {OxeLock::kEncoder, OxeLock::kDecoder, OxeLock::kCapture};
  const OxeTable tables[] = {OxeTable::kEncoder, OxeTable::kDecoder, OxeTable::kCapture};
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        const int k = (t + i) % 3;
        {
          OxeApiScope scope(locks[k], (i % 7 == 0) ? OxeHold::kExclusive : OxeHold::kShared);
          if (scope.result() == 0 && OxeFindHandle(tables[k], records[k]) >= 0) ++found;
        }
        if (i % 50 == 0) {
          // A registration on a decoder takes the decoder lock exclusive.
          OXE_V_Engine_SetMsgCallback(0, OXE_V_MSG_IDR_REQUEST, records[1], nullptr);
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(found.load(), 6 * 500);
  int32_t count = 0;
  for (OxeTable table : tables) {
    OXE_V_HANDLE* slots = OxeHandleTable(table, &count);
    for (int32_t i = 0; i < count; ++i) slots[i] = nullptr;
  }
}

TEST_F(LifeCycle, FrameAllocatesNothingOnTheDataPath) {
  Start();
  int record = 0;
  {
    OxeApiScope d(OxeLock::kDecoder, OxeHold::kExclusive);
    int32_t count = 0;
    OxeHandleTable(OxeTable::kDecoder, &count)[28] = &record;
  }
  rtc_testing::AllocScope allocations;
  for (int i = 0; i < 100; ++i) {
    OxeApiScope scope(OxeLock::kDecoder, OxeHold::kShared);
    ASSERT_EQ(OxeFindHandle(OxeTable::kDecoder, &record), 28);
  }
  EXPECT_EQ(allocations.Count(), 0u);
  int32_t count = 0;
  OxeHandleTable(OxeTable::kDecoder, &count)[28] = nullptr;
}

}  // namespace oxe_engine_life_cycle_test
