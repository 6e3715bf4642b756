/*
 * Drives the engine through its public calls, from counted initialisation to the last terminate,
 * and checks state, last error, locks, worker threads and log lines along the way. The fixture
 * prepares only the log and leaves starting the engine to the tests, since some need it down first
 * or started with other parameters. Engine state is shared by the whole process, so the fixture
 * terminates until nothing is left running before the next test. Where a neighbouring module has
 * to behave differently, a test replaces single entries in a fake links table.
 */
#include "audio_engine/engine/oxe_voice_engine.h"

#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "audio_engine/codec/oxe_codec_mgr.h"
#include "audio_engine/engine/oxe_engine_links.h"
#include "audio_engine/engine/oxe_engine_run.h"
#include "audio_engine/engine/oxe_voice_engine_internal.h"
#include "audio_engine/testing/oxe_engine_fakes.h"
#include "audio_engine/testing/oxe_test_support.h"
#include "audio_engine/utility/oxe_log.h"

namespace {

using oxe_test::CountOf;
using oxe_test::ReadFile;

// The count goes in unchecked, so tests can also pass values that init refuses, such as -1. Zero
// filling and the size minus one limit keep the path terminated.
OXE_InitParams Params(int32_t count, const std::string& logDir) {
  OXE_InitParams params;
  memset(&params, 0, sizeof(params));
  params.iParaNum = count;
  strncpy(params.acLogPath, logDir.c_str(), sizeof(params.acLogPath) - 1);
  return params;
}

class OxeEngineTest : public ::testing::Test {
 protected:
  // Lines written before the log directory is set go to the fallback base
  // directory: keep them inside this test's directory.
  void SetUp() override {
    tmpdir_.Point(dir_.path());
    OXE_Log_Enable(1);
  }
  // A test that stops at a failed assertion, or leaves a repeated init open, must not hand a
  // running engine to the next one, so terminate is called until the counter runs out. The limit
  // of 8 ends the loop if the state never changes, and the check after it then reports that.
  void TearDown() override {
    tmpdir_.Restore();
    for (int i = 0; i < 8 && OXE_Engine_GetState() != OXE_STATE_UNINIT; ++i) {
      OXE_Terminate();
    }
    EXPECT_EQ(OXE_Engine_GetState(), OXE_STATE_UNINIT);
    OXE_Log_Enable(0);
  }
  // Two parameters stay below the six that register the built-in codec.
  int32_t Init() {
    OXE_InitParams params = Params(2, dir_.path());
    return OXE_Init(&params);
  }
  std::string Log() const { return ReadFile(dir_.File("OXE_MediaEngine.txt")); }

  oxe_test::TempDir dir_;
  oxe_test::TmpDirVariable tmpdir_;
};

// The counter goes 1, 2, 1, 0. Only the first init and the last terminate do real work, which
// shows in the lock pointer staying the same and in the welcome and bye lines appearing once each.
TEST_F(OxeEngineTest, InitCountsAndTerminateBalances) {
  ASSERT_EQ(Init(), 0);
  EXPECT_EQ(OXE_Engine_GetState(), OXE_STATE_INITED);
  EXPECT_EQ(OXE_Engine_GetInitCounter(), 1);
  EXPECT_EQ(OXE_Engine_GetLastError(), 0);
  EXPECT_NE(OXE_Engine_GetInitLock(), nullptr);
  EXPECT_NE(OXE_Engine_GetApiLock(), nullptr);
  EXPECT_NE(OXE_Engine_GetChannelDeleteLock(), nullptr);
  OXE_OS_CriticalSection* apiLock = OXE_Engine_GetApiLock();

  ASSERT_EQ(Init(), 0);
  EXPECT_EQ(OXE_Engine_GetInitCounter(), 2);
  EXPECT_EQ(OXE_Engine_GetApiLock(), apiLock) << "a repeated init only counts";
  EXPECT_EQ(CountOf(Log(), "InitCounter (2)"), 1u);

  EXPECT_EQ(OXE_Terminate(), 0);
  EXPECT_EQ(OXE_Engine_GetState(), OXE_STATE_INITED);
  EXPECT_EQ(OXE_Engine_GetInitCounter(), 1);
  EXPECT_EQ(CountOf(Log(), "<-- OXE_Terminate---InitCounter (1)"), 1u);

  EXPECT_EQ(OXE_Terminate(), 0);
  EXPECT_EQ(OXE_Engine_GetState(), OXE_STATE_UNINIT);
  EXPECT_EQ(OXE_Engine_GetInitCounter(), 0);
  EXPECT_EQ(OXE_Engine_GetInitLock(), nullptr);
  EXPECT_EQ(OXE_Engine_GetApiLock(), nullptr);
  EXPECT_EQ(OXE_Engine_GetChannelDeleteLock(), nullptr);
  // This is read after the last terminate, so the closing lines are in it.
  std::string log = Log();
  EXPECT_EQ(CountOf(log, "!!OXE Voice Engine Terminate , Bye!!"), 1u);
  EXPECT_EQ(CountOf(log, "OXE_Terminate Delete EngineRun_Delete OK!"), 1u);
  EXPECT_EQ(CountOf(log, "!! OXE Voice Engine Initialization Succeed , welcome!"), 1u);
  EXPECT_EQ(CountOf(log, "Version: LOG-Zorvia Audio OXE-Mobile 7.1.2.B010"), 1u);
  EXPECT_EQ(OXE_Log_LevelFiltered(OXE_LOG_ERR), 3) << "the engine log is closed";

  EXPECT_EQ(OXE_Terminate(), 0) << "terminate after the last one is harmless";
  // The last terminate closed the log, so it is enabled again before the new start. The engine
  // started here is left for TearDown to stop.
  OXE_Log_Enable(1);
  EXPECT_EQ(Init(), 0) << "the engine starts again";
}

// With no init to set up logging, the writer thread and the path are brought up by hand, so that
// the message lands in this test's file. Terminate still returns 0, although there is nothing to
// stop.
TEST_F(OxeEngineTest, TerminateBeforeInitOnlyLogs) {
  ASSERT_EQ(OXE_Log_CreateLogWriteThread(), 0);
  ASSERT_EQ(OXE_Log_SetPath(dir_.path().c_str()), 0);
  EXPECT_EQ(OXE_Terminate(), 0);
  OXE_Log_Uninit();
  EXPECT_EQ(CountOf(Log(), "OXE_Terminate Lock is NULL!"), 1u);
  EXPECT_EQ(OXE_Engine_GetState(), OXE_STATE_UNINIT);
}

// A refused init leaves the engine down, so no terminate follows the negative count. Both accepted
// starts do count: the first is balanced at once, the one with the null record by TearDown.
TEST_F(OxeEngineTest, ParameterCount) {
  OXE_InitParams negative = Params(-1, dir_.path());
  EXPECT_EQ(OXE_Init(&negative), -1);
  EXPECT_EQ(OXE_Engine_GetLastError(), OXE_ERR_INVALPARAM);
  EXPECT_EQ(OXE_Engine_GetState(), OXE_STATE_UNINIT);

  OXE_InitParams one = Params(1, dir_.path());
  EXPECT_EQ(OXE_Init(&one), 0) << "no codec registration below six";
  EXPECT_EQ(OXE_Terminate(), 0);

  EXPECT_EQ(OXE_Init(nullptr), 0) << "no record counts as zero parameters";
  const OXE_ErrorExplain* explain = OXE_Engine_GetErrorExplain();
  EXPECT_EQ(explain[1].iErrorCode, OXE_ERR_INVALPARAM);
  // Comparing escaped bytes keeps the result independent of this source file's encoding.
  EXPECT_STREQ(explain[2].acExplain, "\xCE\xDE\xD0\xA7\xCD\xA8\xB5\xC0\xBA\xC5");
}

// One step of init is made to fail with 0x3002. The caller sees -1, the code reaches the last
// error unchanged, and the log prints it in hex without a prefix. State and lock must be back to
// their values before init, or the retry at the end could not start from scratch.
TEST_F(OxeEngineTest, FailedInitUndoesItselfAndReportsTheCode) {
  oxe_test::FakeNeighbours fakes;
  fakes.links.pfnConfCreate = []() -> int32_t { return 0x3002; };
  EXPECT_EQ(Init(), -1);
  EXPECT_EQ(OXE_Engine_GetLastError(), 0x3002);
  EXPECT_EQ(OXE_Engine_GetState(), OXE_STATE_UNINIT);
  EXPECT_EQ(OXE_Engine_GetApiLock(), nullptr);
  EXPECT_EQ(CountOf(Log(), "!!<--Error occur (3002): OXE_Conf_Create Error"), 1u);
  // Only this entry returns to the default; the other fakes stay in place for the second start.
  fakes.links.pfnConfCreate = OXE_EngineLinks_Default()->pfnConfCreate;
  OXE_Log_Enable(1);
  EXPECT_EQ(Init(), 0);
}

// The links table takes a plain function pointer, so the lambda that counts cannot capture a local
// and needs this variable. The test resets it first, so a repeated run in the same process also
// counts from zero.
std::atomic<int32_t> g_codecClears{0};

// The replacement entry counts the call and still runs the real clear, so the table is truly
// emptied. The count is 1 after init and 2 after teardown.
TEST_F(OxeEngineTest, CodecTableIsFilledAtInitAndEmptiedAtTeardown) {
  oxe_test::FakeNeighbours fakes;
  fakes.links.pfnCodecMgrClear = [] {
    ++g_codecClears;
    OXE_Codec_Mgr_Clear();
  };
  g_codecClears = 0;
  OXE_InitParams params = Params(6, dir_.path());
  ASSERT_EQ(OXE_Init(&params), 0);
  // Starting at -1 keeps an unwritten result from passing as a real count.
  int32_t count = -1;
  ASSERT_EQ(oxe_engine::OXE_Codec_GetCount(&count), 0);
  EXPECT_EQ(count, 1) << "six parameters register the built-in codec";
  EXPECT_EQ(g_codecClears.load(), 1) << "init clears the table before registering";

  EXPECT_EQ(OXE_Terminate(), 0);
  ASSERT_EQ(oxe_engine::OXE_Codec_GetCount(&count), 0);
  EXPECT_EQ(count, 0) << "teardown leaves no codec registered";
  EXPECT_EQ(g_codecClears.load(), 2) << "teardown empties the table through its clear entry";
  EXPECT_EQ(CountOf(Log(), "OXE_Terminate Delete OXE_Codec_Mgr_Delete OK!"), 1u);
}

TEST_F(OxeEngineTest, EighteenChannelsWithIdReuse) {
  ASSERT_EQ(Init(), 0);
  for (uint32_t expected = 0; expected < OXE_MAX_CHANNEL_NUM; ++expected) {
    // 99 is outside the id range, so an id that was never written would be noticed.
    uint32_t id = 99;
    ASSERT_EQ(OXE_CreateChannel(&id), 0);
    EXPECT_EQ(id, expected);
  }
  uint32_t id = 99;
  EXPECT_EQ(OXE_CreateChannel(&id), -1);
  EXPECT_EQ(OXE_Engine_GetLastError(), OXE_ENGINERUN_ERR_NO_FREE_CHANNEL);
  EXPECT_EQ(CountOf(Log(),
                    "!!<--Error occur (1006): OXE_CreateChannel---OXE_EngineRun_ChannelCreate Error"),
            1u);
  // Deleting from the middle of a full table leaves exactly one free id, so the next create can
  // only return 5.
  EXPECT_EQ(OXE_DeleteChannel(5), 0);
  EXPECT_EQ(OXE_Engine_GetLastError(), 0);
  ASSERT_EQ(OXE_CreateChannel(&id), 0);
  EXPECT_EQ(id, 5u);
  // Terminate deletes what is left.
  EXPECT_EQ(OXE_Terminate(), 0);
  EXPECT_EQ(OXE_EngineRun_ChannelCount(), 0);
}

// Id 0 is used on both sides of init: before it the call is refused for the engine's state,
// afterwards the same id names a real channel and can be deleted once.
TEST_F(OxeEngineTest, RefusedChannelCalls) {
  uint32_t id = 0;
  struct Case {
    const char* name;
    int32_t (*call)();
    int32_t code;
  };
  EXPECT_EQ(OXE_CreateChannel(&id), -1);
  EXPECT_EQ(OXE_Engine_GetLastError(), OXE_ERR_UNINITIALIZE);
  EXPECT_EQ(OXE_DeleteChannel(0), -1);
  EXPECT_EQ(OXE_Engine_GetLastError(), OXE_ERR_UNINITIALIZE);

  ASSERT_EQ(Init(), 0);
  ASSERT_EQ(OXE_CreateChannel(&id), 0);
  const Case cases[] = {
      {"null out-pointer", [] { return OXE_CreateChannel(nullptr); }, OXE_ERR_INVALPARAM},
      {"id 18", [] { return OXE_DeleteChannel(18); }, OXE_ERR_INVALCHANNELID},
      {"negative id", [] { return OXE_DeleteChannel(-1); }, OXE_ERR_INVALCHANNELID},
      {"empty slot", [] { return OXE_DeleteChannel(7); }, OXE_ERR_INVALCHANNELID},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(), -1) << c.name;
    EXPECT_EQ(OXE_Engine_GetLastError(), c.code) << c.name;
  }
  // Three of the four cases fail in the id check, hence the count of 3 below. The log is read
  // before the double delete, whose refusal therefore cannot add to it.
  std::string log = Log();
  EXPECT_EQ(CountOf(log, "!!<--Error occur (2): OXE_CreateChannel---Parameter is NULL"), 1u);
  EXPECT_EQ(CountOf(log, "!!<--Error occur (3): OXE_DeleteChannel---OXE_CheckChID Error"), 3u);
  EXPECT_EQ(OXE_DeleteChannel(static_cast<int32_t>(id)), 0);
  EXPECT_EQ(OXE_DeleteChannel(static_cast<int32_t>(id)), -1) << "deleted twice";
}

// Two channels share one pair of threads: the second create starts no more, and the first delete
// stops none.
TEST_F(OxeEngineTest, ThreadsStartWithTheFirstChannelAndStopWithTheLast) {
  ASSERT_EQ(Init(), 0);
  EXPECT_EQ(oxe_test::ThreadsNamed("VARN_Process"), 0u);
  EXPECT_EQ(oxe_test::ThreadsNamed("VARN_UDPSend"), 0u);
  uint32_t first = 0;
  uint32_t second = 0;
  ASSERT_EQ(OXE_CreateChannel(&first), 0);
  ASSERT_EQ(OXE_CreateChannel(&second), 0);
  // Polled, since a new thread may not have set its name yet when the create call returns.
  EXPECT_TRUE(oxe_test::WaitUntil([] {
    return oxe_test::ThreadsNamed("VARN_Process") == 1 &&
           oxe_test::ThreadsNamed("VARN_UDPSend") == 1;
  })) << "both engine threads named once";
  // Deleting the channel that started the threads, while the other lives on, shows that they
  // depend on whether a channel is left and not on which one came first.
  EXPECT_EQ(OXE_DeleteChannel(static_cast<int32_t>(first)), 0);
  EXPECT_EQ(OXE_EngineRun_IsProcessThreadRunning(), 1);
  EXPECT_EQ(OXE_EngineRun_IsSendThreadRunning(), 1);
  EXPECT_EQ(OXE_DeleteChannel(static_cast<int32_t>(second)), 0);
  EXPECT_EQ(OXE_EngineRun_IsProcessThreadRunning(), 0);
  EXPECT_EQ(OXE_EngineRun_IsSendThreadRunning(), 0);
  // Joined threads are gone at once.
  EXPECT_EQ(oxe_test::ThreadsNamed("VARN_Process"), 0u);
  EXPECT_EQ(oxe_test::ThreadsNamed("VARN_UDPSend"), 0u);
  std::string log = Log();
  EXPECT_EQ(CountOf(log, "Enter Main Process Thread"), 1u);
  EXPECT_EQ(CountOf(log, "Leave Main Process Thread"), 1u);
  EXPECT_EQ(CountOf(log, "Enter Net Send Thread"), 1u);
  EXPECT_EQ(CountOf(log, "Leave Net Send Thread"), 1u);
}

void RecordNetate(void* user) { ++*static_cast<int*>(user); }

// No init is needed for this. A null procedure removes the stored one even though a user pointer
// comes with it, and the removal also matters because calls is a local that ends with the test.
TEST_F(OxeEngineTest, NetateProcedureIsStoredAndRemoved) {
  int calls = 0;
  EXPECT_EQ(OXE_RegisterNetateProc(&calls, RecordNetate), 0);
  OXE_EngineRun_CallNetateProc();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(OXE_RegisterNetateProc(&calls, nullptr), 0);
  OXE_EngineRun_CallNetateProc();
  EXPECT_EQ(calls, 1);
}

}  // namespace
