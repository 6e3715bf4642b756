// Loading and unloading the video engine, its reload through "rtc_m_v", the
// start-up record the engine gets, the configuration text kept while the
// engine is away, the storage path, the external codec engine and the
// capability queries.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/common/media_utils.h"
#include "media/session/media_msg.h"
#include "media/session/oxe_video_table.h"
#include "media/testing/media_queue_blocker.h"
#include "media/testing/media_test_support.h"
#include "media/video/rtc_video.h"

namespace rtc_video_engine_test {
namespace {

using media_testing::LogCapture;

// What the fake engine saw and what it answers.
struct EngineLog {
  // Taken by the fakes that append to inits and to the type lists. The concurrent reload test
  // reads inits from its caller threads while the queue thread may be appending.
  std::mutex lock;
  // Copies of the start-up records, so a test can look at them after the load has returned.
  std::vector<OXE_V_INIT_PARAMS> inits;
  std::vector<OXE_V_INIT_PARAMS> setParams;
  std::vector<uint32_t> registeredTypes;
  std::vector<uint32_t> removedTypes;
  std::vector<std::string> configs;
  int exits = 0, lightExits = 0, forcedEncode = 0, forcedDecode = 0, storage = 0;
  int registers = 0, unregisters = 0;
  // What the fakes answer. Zero is success, so a test makes one step fail by setting just that
  // step's value.
  int32_t initResult = 0, exitResult = 0, removeCameraResult = 0, registerCallbackResult = 0;
  int32_t registerCodecResult = 0;
  // Wider than one byte on purpose: the capability record must show only 0xF3 of it.
  uint32_t superResolution = 0x1F3;
  uint32_t backgroundAbility = 0x90;
  bool unterminatedInfo = false;
};
// The fakes are plain function pointers without a context argument, so they find the running
// test's log here. It is valid only between SetUp and TearDown.
EngineLog* g_engine = nullptr;

int32_t FakeInit(OXE_V_INIT_PARAMS* init) {
  std::lock_guard<std::mutex> hold(g_engine->lock);
  g_engine->inits.push_back(*init);
  return g_engine->initResult;
}
int32_t FakeExit() {
  ++g_engine->exits;
  return g_engine->exitResult;
}
// Shares exitResult with the full exit, so one setting makes either kind of unload fail, while the
// separate counters tell which one ran.
int32_t FakeExitLight() {
  ++g_engine->lightExits;
  return g_engine->exitResult;
}
int32_t FakeSetParams(OXE_V_INIT_PARAMS* init) {
  g_engine->setParams.push_back(*init);
  return 0;
}
// A null callback means removal. Only the removal of the camera callback can be made to fail, and
// the type is recorded even then. Registration gives the same answer for every type.
int32_t FakeSetMsgCallback(uint64_t, uint32_t type, OXE_V_HANDLE, OXE_V_MSG_CALLBACK callback) {
  std::lock_guard<std::mutex> hold(g_engine->lock);
  if (callback == nullptr) {
    g_engine->removedTypes.push_back(type);
    return type == OXE_V_MSG_CAMERA_CHANGED ? g_engine->removeCameraResult : 0;
  }
  g_engine->registeredTypes.push_back(type);
  return g_engine->registerCallbackResult;
}
int32_t FakeSetStorage(void*, OXE_V_STORAGE_CALLBACK) {
  ++g_engine->storage;
  return 0;
}
int32_t FakeExternalConfig(const char* text, uint32_t) {
  g_engine->configs.emplace_back(text);
  return 0;
}
int32_t FakeGetAlgoAbility(OXE_V_ALGO_ABILITY* ability) {
  ability->uiSuperResolutionAbilityMask = g_engine->superResolution;
  ability->uiBackgroundProcessAbilityMask = g_engine->backgroundAbility;
  return 0;
}
// The unterminated variant fills both arrays to the last byte, so a reader that looks for a zero
// would run from one field into the next.
int32_t FakeGetAlgoInfo(OXE_V_ALGO_INFO* info) {
  if (g_engine->unterminatedInfo) {
    memset(info->szVersion, 'v', sizeof(info->szVersion));
    memset(info->szName, 'n', sizeof(info->szName));
  } else {
    strcpy(info->szVersion, "2.1.0");
    strcpy(info->szName, "segment");
  }
  return 0;
}
// Counts attempts, including refused ones, so a test can tell a refusal by the engine from one
// made before the engine was asked.
int32_t FakeRegisterCodec(void*) {
  ++g_engine->registers;
  return g_engine->registerCodecResult;
}
int32_t FakeUnRegisterCodec() {
  ++g_engine->unregisters;
  return 0;
}
int32_t FakeOptimalMode() { return 21; }
int32_t FakeForceEncode(uint32_t) {
  ++g_engine->forcedEncode;
  return 0;
}
int32_t FakeForceDecode(uint32_t) {
  ++g_engine->forcedDecode;
  return 0;
}

// Begins with the default table, so entries without a fake still hold a callable function. The
// copy returned has to be kept alive by the caller while it is installed.
OxeVideoEngineApi MakeFakeEngine() {
  OxeVideoEngineApi api = *OxeVideoDefaultEngine();
  api.Engine_Init = FakeInit;
  api.Engine_Exit = FakeExit;
  api.Engine_Exit_Light = FakeExitLight;
  api.Engine_SetParams = FakeSetParams;
  api.Engine_SetMsgCallback = FakeSetMsgCallback;
  api.Engine_SetStorageCallback = FakeSetStorage;
  api.Engine_ExternalConfig = FakeExternalConfig;
  api.Engine_GetAlgoAbility = FakeGetAlgoAbility;
  api.Engine_GetAlgoInfo = FakeGetAlgoInfo;
  api.Engine_RegisterCodecEngine = FakeRegisterCodec;
  api.Engine_UnRegisterCodecEngine = FakeUnRegisterCodec;
  api.Render_GetOptimalMode = FakeOptimalMode;
  // A machine without cameras.
  api.Engine_GetCameraCount = [](uint32_t* count) {
    *count = 0;
    return 0;
  };
  api.Encoder_SetForceHardEncode = FakeForceEncode;
  api.Decoder_SetForceHardDecode = FakeForceDecode;
  return api;
}

std::atomic<int> g_sleeps{0};
// Returns at once instead of waiting, so code that sleeps costs the tests no time.
int CountSleep(int32_t) {
  ++g_sleeps;
  return 0;
}

RtcVideoLoadParams LoadParams(const char* dir, uint32_t sizeMB, const char* version) {
  RtcVideoLoadParams params = {};
  // The record is zeroed and at most size - 1 characters are copied, so the directory stays
  // terminated even when it is cut.
  strncpy(params.acLogDir, dir, sizeof(params.acLogDir) - 1);
  // Differs from the level 3 that the start-up test expects, which shows that the engine gets the
  // kept level and not this one.
  params.uiLogLevel = 2;
  params.uiLogSizeMB = sizeMB;
  // Only the pointer is stored, so the version text must outlive the use of the record.
  params.pcAppVersion = version;
  return params;
}

class VideoEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before the fake table is installed, because the fakes dereference g_engine without a
    // check.
    g_engine = &engine;
    api = MakeFakeEngine();
    OxeVideoSetEngineForTesting(&api);
    CRTCVideo::ResetProcessStateForTesting();
    CRTCVideo::SetSleepForTesting(CountSleep);
    g_sleeps = 0;
  }
  void TearDown() override {
    // Runs first, while the fakes and their log are still in place, so engine calls made by the
    // reset still land in them.
    CRTCVideo::ResetProcessStateForTesting();
    OxeVideoSetEngineForTesting(nullptr);
    // One test turns forced hardware coding on. Turning it off here covers the case where that
    // test ends early.
    Media_SetHardCodecForced(0);
    g_engine = nullptr;
  }
  // Uses 20 MB, which the start-up record expresses as (20 << 20) | 1 = 20971521. The record is a
  // local and lives only for the duration of the call.
  bool Load(const char* dir = "/tmp/videolog", const char* version = "9.8.7") {
    const RtcVideoLoadParams params = LoadParams(dir, 20, version);
    return CRTCVideo::LoadVideo(&params) == 0;
  }

  // The table is installed by address and the fakes point at this log, so both must live until
  // TearDown has undone that.
  EngineLog engine;
  OxeVideoEngineApi api;
};

TEST_F(VideoEngineTest, LoadsOnceUntilUnloaded) {
  LogCapture log;
  // Refused without marking the engine as loaded, since the load on the next line still succeeds.
  EXPECT_EQ(CRTCVideo::LoadVideo(nullptr), -1) << "a null record";
  ASSERT_TRUE(Load());
  EXPECT_TRUE(CRTCVideo::IsVideoLoaded());
  EXPECT_FALSE(Load()) << "a second load is refused";
  EXPECT_TRUE(log.Contains("Video has been loaded"));
  EXPECT_EQ(engine.inits.size(), 1u) << "the engine was started once";
  EXPECT_EQ(CRTCVideo::UnloadVideo(), 0);
  EXPECT_FALSE(CRTCVideo::IsVideoLoaded());
  EXPECT_EQ(engine.exits, 1);
  EXPECT_EQ(CRTCVideo::UnloadVideo(), 0) << "unloading twice is harmless";
  EXPECT_EQ(engine.exits, 1) << "and does not reach the engine";
  EXPECT_TRUE(Load()) << "after the unload it loads again";
}

TEST_F(VideoEngineTest, StartUpRecordCarriesSizeDirectoryVersionAndFixedWords) {
  struct Case {
    const char* name;
    const char* dir;
    const char* expectedDir;
  };
  // The second case guards against a doubled slash. The third keeps an empty directory empty,
  // because a lone slash would name the root directory.
  const Case cases[] = {{"a slash is added", "/data/logs", "/data/logs/"},
                        {"a trailing slash is kept", "/data/logs/", "/data/logs/"},
                        {"no directory", "", ""}};
  for (const Case& c : cases) {
    // Leaves exactly one record per case, so inits[0] is the one from this load.
    engine.inits.clear();
    ASSERT_TRUE(Load(c.dir)) << c.name;
    ASSERT_EQ(engine.inits.size(), 1u);
    const OXE_V_INIT_PARAMS& init = engine.inits[0];
    EXPECT_STREQ(init.szLogDirectory, c.expectedDir) << c.name;
    EXPECT_EQ(init.uiLogSize, (20u << 20) | 1u) << c.name;
    EXPECT_EQ(init.eLogLevel, 3u) << c.name << ": the kept level, not the record's";
    EXPECT_EQ(init.bEnableOnlineDebug, 0u);
    EXPECT_EQ(init.uiCpuLoadOptimization, 0u);
    EXPECT_EQ(init.uiCpuLoadThreshold, 95u);
    EXPECT_EQ(init.bEnableAutoTestLog, 1u);
    EXPECT_STREQ(init.appVersion, "9.8.7");
    EXPECT_EQ(init.szExtProcessDirectory[0], '\0');
    // Needed inside the loop: a second load without an unload in between is refused.
    ASSERT_EQ(CRTCVideo::UnloadVideo(), 0);
  }
  engine.inits.clear();
  const std::string longVersion(40, '7');
  ASSERT_TRUE(Load("/d", longVersion.c_str()));
  // 31 characters plus the terminator fill the field, so 9 of the 40 are dropped.
  EXPECT_EQ(std::string(engine.inits[0].appVersion), std::string(31, '7'))
      << "the version is cut to 31 characters";
}

TEST_F(VideoEngineTest, LoadRegistersCallbacksAndAFailingEngineLeavesItUnloaded) {
  Media_SetHardCodecForced(1);
  ASSERT_TRUE(Load());
  // Compared as an ordered list, so a change in the order of registration fails here just like a
  // missing callback.
  EXPECT_EQ(engine.registeredTypes,
            (std::vector<uint32_t>{100, 105, 700, 702, 304, 631}))
      << "the message callbacks of the video object, then the background ability";
  EXPECT_EQ(engine.storage, 1) << "the storage callback";
  ASSERT_EQ(CRTCVideo::UnloadVideo(), 0);
  // Only three of the six registrations are taken back at unload. 700, 702 and 631 are not
  // removed.
  EXPECT_EQ(engine.removedTypes, (std::vector<uint32_t>{100, 105, 304}));

  LogCapture log;
  engine.initResult = 0xF00001;
  // The successful load above has already counted here. Without the reset the later check would
  // pass on that old count.
  engine.forcedEncode = 0;
  EXPECT_FALSE(Load());
  EXPECT_FALSE(CRTCVideo::IsVideoLoaded());
  // The log shows the engine's code in decimal: 0xF00001 is 15728641. The line after it reports
  // the -1 that the code was turned into.
  EXPECT_TRUE(log.Contains("err>OXE_V_Engine_Init:15728641"));
  EXPECT_TRUE(log.Contains("err>RTCInitOXEV:ret(-1)"));
  EXPECT_GE(engine.forcedEncode, 1) << "forced hardware coding is applied whatever the result";

  engine.initResult = 0;
  // Makes every registration fail while the start itself succeeds, the opposite of the case above.
  engine.registerCallbackResult = 0xF00003;
  EXPECT_TRUE(Load()) << "failed callback registrations do not stop the load";
  EXPECT_TRUE(log.Contains("OXE_V_Engine_SetMsgCallback OXE_V_MSG_LOG_REPORT failed"));
}

// Unloading removes the callbacks first and then asks the engine to exit. A failure in either step
// ends it there, returns that step's code and leaves the loaded state as it was, so the unload can
// be tried again.
TEST_F(VideoEngineTest, FailedUnloadStepsKeepTheEngineLoaded) {
  ASSERT_TRUE(Load());
  engine.removeCameraResult = 0xF00003;
  EXPECT_EQ(CRTCVideo::UnloadVideo(), 0xF00003) << "removing the camera callback failed";
  EXPECT_TRUE(CRTCVideo::IsVideoLoaded());
  EXPECT_EQ(engine.exits, 0) << "the engine was not asked to exit";
  // Lets the unload get past the callbacks, so that the exit is now the step that fails.
  engine.removeCameraResult = 0;
  engine.exitResult = -1;
  EXPECT_EQ(CRTCVideo::UnloadVideo(), -1);
  EXPECT_TRUE(CRTCVideo::IsVideoLoaded()) << "a failed exit leaves the engine loaded";
  EXPECT_FALSE(Load()) << "so a later load is refused";
  engine.exitResult = 0;
  EXPECT_EQ(CRTCVideo::UnloadVideo(), 0);
  EXPECT_FALSE(CRTCVideo::IsVideoLoaded());
}

// The codec-configuration load runs on its own thread and reads the engine's
// table; the engine may only exit once that reader is done. The fake reader
// holds on a while so that an unload which does not wait for it exits first.
std::atomic<bool> g_codecReaderDone{false};
// Stands in for a slow reader: nothing signals the condition, so the wait runs for about 300 ms.
// The count is 0, which leaves no codecs to ask about, and the flag is set as the last act.
int32_t SlowCodecCount(uint32_t* count) {
  std::mutex m;
  std::condition_variable never;
  std::unique_lock<std::mutex> hold(m);
  never.wait_for(hold, std::chrono::milliseconds(300));
  *count = 0;
  g_codecReaderDone = true;
  return 0;
}
bool g_readerDoneAtExit = false;
// Samples the flag at the moment the engine is told to exit, then counts the exit as the ordinary
// fake does. Checking the flag after UnloadVideo returned would not show the order.
int32_t ExitNotingTheReader() {
  g_readerDoneAtExit = g_codecReaderDone.load();
  return FakeExit();
}

TEST_F(VideoEngineTest, UnloadWaitsForTheCodecConfigurationReader) {
  // SetUp installed the table by address, so entries replaced here take effect without installing
  // it again.
  api.Engine_GetCodecCount = SlowCodecCount;
  api.Engine_Exit = ExitNotingTheReader;
  // The second round shows that a load after an unload starts a reader again and that this one is
  // waited for too.
  for (int round = 0; round < 2; ++round) {
    // A true left over from the first round would make the second pass without any waiting.
    g_codecReaderDone = false;
    g_readerDoneAtExit = false;
    ASSERT_TRUE(Load());
    ASSERT_EQ(CRTCVideo::UnloadVideo(), 0);
    EXPECT_TRUE(g_readerDoneAtExit) << "round " << round << ": the engine exited under its reader";
  }
}

TEST_F(VideoEngineTest, ConfigurationTextWaitsForTheNextLoadOrAppliesAtOnce) {
  EXPECT_EQ(CRTCVideo::RTCSetOxeMediaConfig(nullptr), -1);
  // -1 means only that the text did not reach the engine. It is still kept for the next load, as
  // the checks below show.
  EXPECT_EQ(CRTCVideo::RTCSetOxeMediaConfig("{\"a\":1}"), -1) << "kept, not applied";
  EXPECT_EQ(CRTCVideo::RTCSetOxeMediaConfig("{\"b\":2}"), -1) << "replaces the kept one";
  EXPECT_TRUE(engine.configs.empty());
  ASSERT_TRUE(Load());
  // Holds one entry only: a single text is kept, so the first one was overwritten and is not
  // applied.
  EXPECT_EQ(engine.configs, (std::vector<std::string>{"{\"b\":2}"}))
      << "the kept text is applied right after the load";
  EXPECT_EQ(CRTCVideo::GetKeptConfig(), "") << "and then forgotten";
  EXPECT_EQ(CRTCVideo::RTCSetOxeMediaConfig("{\"c\":3}"), 0) << "applied at once while loaded";
  EXPECT_EQ(CRTCVideo::GetKeptConfig(), "");
  ASSERT_EQ(CRTCVideo::UnloadVideo(), 0);
  ASSERT_TRUE(Load());
  // One text from the first load and one applied while loaded. The second load adds none.
  EXPECT_EQ(engine.configs.size(), 2u) << "nothing kept, nothing applied again";
}

TEST_F(VideoEngineTest, StorageFileSitsInTheDataFolderWithOneSlash) {
  CRTCVideo::SetDataFolder("/var/app/data");
  EXPECT_EQ(CRTCVideo::GetStorageFilePath(), "/var/app/data/oxeStorageData.data");
  CRTCVideo::SetDataFolder("/var/app/other/");
  EXPECT_EQ(CRTCVideo::GetStorageFilePath(), "/var/app/other/oxeStorageData.data");
  // Both null and the empty string leave the folder set before in place.
  CRTCVideo::SetDataFolder(nullptr);
  CRTCVideo::SetDataFolder("");
  EXPECT_EQ(CRTCVideo::GetStorageFilePath(), "/var/app/other/oxeStorageData.data")
      << "an empty folder changes nothing";
}

TEST_F(VideoEngineTest, ExternalCodecEngineRegistersOnceAndUnregistersOnlyWhenRegistered) {
  int codec = 0;
  EXPECT_EQ(CRTCVideo::UnRegisterExtCodecEngine(), 0) << "nothing to unregister";
  EXPECT_EQ(engine.unregisters, 0);
  engine.registerCodecResult = 0xF00003;
  // The engine's code is turned into -1, and the refusal leaves nothing registered, so the next
  // attempt is let through.
  EXPECT_EQ(CRTCVideo::RegisterExtCodecEngine(&codec), -1) << "the engine refused";
  engine.registerCodecResult = 0;
  EXPECT_EQ(CRTCVideo::RegisterExtCodecEngine(&codec), 0);
  EXPECT_EQ(CRTCVideo::RegisterExtCodecEngine(&codec), -1) << "already registered";
  // One refused and one accepted attempt. The third call was turned down before it reached the
  // engine.
  EXPECT_EQ(engine.registers, 2);
  EXPECT_EQ(CRTCVideo::UnRegisterExtCodecEngine(), 0);
  EXPECT_EQ(engine.unregisters, 1);
  EXPECT_EQ(CRTCVideo::RegisterExtCodecEngine(&codec), 0) << "registers again after";
  // No load took place in this test, yet the shut-down still drops the registered codec engine, so
  // the next registration is accepted.
  CRTCVideo::UnloadVideo();
  EXPECT_EQ(CRTCVideo::RegisterExtCodecEngine(&codec), 0) << "shut-down forgets the engine";
}

TEST_F(VideoEngineTest, LogPathReachesTheEngineWithTheNextLevel) {
  // A null path and a size of 0 are both refused before the engine is called, which is why only
  // one setParams record exists after the valid call.
  EXPECT_EQ(CRTCVideo::RTCSetLogPath(10, nullptr, 1), -1);
  EXPECT_EQ(CRTCVideo::RTCSetLogPath(0, "/x", 1), -1);
  ASSERT_EQ(CRTCVideo::RTCSetLogPath(10, "/logs/video", 1), 0);
  ASSERT_EQ(engine.setParams.size(), 1u);
  // The engine gets the given level plus one, 1 becoming 2, and that raised value is also the one
  // kept for the next load.
  EXPECT_EQ(engine.setParams[0].eLogLevel, 2u);
  EXPECT_EQ(engine.setParams[0].uiLogSize, (10u << 20) | 1u);
  EXPECT_STREQ(engine.setParams[0].szLogDirectory, "/logs/video/");
  EXPECT_EQ(CRTCVideo::GetKeptLogLevel(), 2u);

  LogCapture log;
  // One slash and 259 letters make 260 characters, one more than is accepted. The call still
  // succeeds, with an empty directory.
  const std::string tooLong = "/" + std::string(259, 'd');
  ASSERT_EQ(CRTCVideo::RTCSetLogPath(10, tooLong.c_str(), 0), 0);
  EXPECT_TRUE(log.Contains("err>OXE log path err"));
  EXPECT_STREQ(engine.setParams[1].szLogDirectory, "") << "260 characters: no directory";
  // One character shorter and the outcome is different: the path passes the length check, but with
  // the added slash it no longer fits, and the whole call fails.
  const std::string longest(259, 'e');
  ASSERT_EQ(CRTCVideo::RTCSetLogPath(10, longest.c_str(), 0), -1)
      << "259 characters fit, but the slash does not";

  ASSERT_TRUE(Load());
  // The last calls passed level 0, so the kept level is 1. The 2 in the load record is again not
  // used.
  EXPECT_EQ(engine.inits[0].eLogLevel, 1u) << "the next load starts at the kept level";
}

TEST_F(VideoEngineTest, AlgorithmQueriesAndCapabilityRecord) {
  ASSERT_TRUE(Load());
  EXPECT_EQ(GetBackgroundProcessAbilityMask(), 0x90u) << "the ability read at load";
  // GetAlgoInfo writes through an untyped pointer, so the order and sizes of these fields have to
  // match what it writes: a 4-byte mask, then two texts of 32 bytes each.
  struct Info {
    uint32_t mask;
    char version[32];
    char name[32];
  } info = {};
  // Null is accepted and has no effect. The call only has to return.
  CRTCVideo::GetAlgoInfo(nullptr);
  CRTCVideo::GetAlgoInfo(&info);
  EXPECT_STREQ(info.version, "2.1.0");
  EXPECT_STREQ(info.name, "segment");
  engine.unterminatedInfo = true;
  CRTCVideo::GetAlgoInfo(&info);
  EXPECT_EQ(strlen(info.version), 31u) << "an unterminated engine text is cut, never overread";

  CRTCVideo* video = CRTCVideo::Create(77);
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->GetVideoCaps(nullptr), -1);
  // Filled with a recognisable byte, so a field that was written can be told from one that was
  // left alone.
  std::vector<uint8_t> caps(1048, 0xEE);
  // Selects which parts of the record are filled. The mask itself sits at byte 4 of the same
  // buffer, so it is input and output in one.
  const uint32_t mask = 0x1 | 0x8 | 0x20;
  memcpy(caps.data() + 4, &mask, 4);
  EXPECT_EQ(video->GetVideoCaps(caps.data()), 0);
  EXPECT_EQ(caps[12], 0) << "no camera";
  // Starts as non-null, so the check proves that a null pointer was copied out of the record.
  void* cameras = reinterpret_cast<void*>(1);
  memcpy(&cameras, caps.data() + 16, sizeof(cameras));
  EXPECT_EQ(cameras, nullptr) << "no camera array";
  uint32_t word = 0;
  memcpy(&word, caps.data() + 776, 4);
  // The ability is 0x1F3, and 0x1F3 & 0xFF = 0xF3.
  EXPECT_EQ(word, 0xF3u) << "the low byte of the super-resolution ability";
  memcpy(&word, caps.data() + 784, 4);
  EXPECT_EQ(word, 21u) << "the optimal render mode";
  // This word lies between the two that were filled, at 776 and 784, so a write that is too wide
  // or misplaced would show here.
  memcpy(&word, caps.data() + 780, 4);
  EXPECT_EQ(word, 0xEEEEEEEEu) << "unrequested parts stay untouched";

  const uint32_t nameMask = 0x4;
  const uint32_t deviceId = 0x1234;
  memcpy(caps.data() + 4, &nameMask, 4);
  // The device id is an input too, held in the last four bytes of the 1048-byte record.
  memcpy(caps.data() + 1044, &deviceId, 4);
  EXPECT_EQ(video->GetVideoCaps(caps.data()), -1) << "an unknown device id";
  video->Release();
}

// ---- reload through the video queue ----

class VideoReloadTest : public VideoEngineTest {
 protected:
  // The handlers are set before the queues are initialised, so no message can be taken up without
  // one. The video object comes last, once its queue exists.
  void SetUp() override {
    VideoEngineTest::SetUp();
    MediaMsgProcs procs = {};
    procs.video = CRTCVideo::ProcessVideoMsg;
    CMediaMsg::SetMsgProcs(procs);
    ASSERT_EQ(g_MediaMsg.Init(), 0);
    video = CRTCVideo::Create(88);
    ASSERT_NE(video, nullptr);
  }
  void TearDown() override {
    media_testing::QueueBlocker::Open();  // a failed test may leave it held
    // Queued reloads have to finish before the object is released. Only after that are the queues
    // stopped and the handlers cleared, the reverse of SetUp.
    media_testing::DrainQueue(kRtcVideoMsgQueue);
    video->Release();
    g_MediaMsg.Finish();
    CMediaMsg::SetMsgProcs(MediaMsgProcs{});
    VideoEngineTest::TearDown();
  }
  CRTCVideo* video = nullptr;
};

TEST_F(VideoReloadTest, ReloadRunsOnTheQueueThreadAndClosesTheCapture) {
  ASSERT_TRUE(Load());
  EXPECT_EQ(video->IsCaptureClosed(), 0u);
  // Zero is returned only after the queue thread has done the work, so the counters below can be
  // read without waiting further.
  EXPECT_EQ(video->ReInitVideoProcess(2), 0) << "the caller waited for the reload";
  EXPECT_EQ(engine.lightExits, 1) << "a light exit keeps the engine's algorithm resources";
  EXPECT_EQ(engine.inits.size(), 2u) << "and the engine started again";
  EXPECT_TRUE(CRTCVideo::IsVideoLoaded());
  EXPECT_EQ(video->IsCaptureClosed(), 1u) << "the capture was closed and stays closed";
}

// Holds the video queue's worker until released: CloseGate returns once
// the worker is held, so nothing queued behind it runs before OpenGate.
constexpr uint32_t kGateId = 79;
// A fatal failure in here leaves only this helper. Tests therefore wrap the call in
// ASSERT_NO_FATAL_FAILURE again, or they would go on with the queue not held.
void CloseGate() {
  ASSERT_NO_FATAL_FAILURE(media_testing::QueueBlocker::Register(kRtcVideoMsgQueue, kGateId));
  ASSERT_NO_FATAL_FAILURE(media_testing::QueueBlocker::Block(kRtcVideoMsgQueue, kGateId));
}
void OpenGate() { media_testing::QueueBlocker::Open(); }

TEST_F(VideoReloadTest, CallerGivesUpAfterItsBound) {
  LogCapture log;
  ASSERT_NO_FATAL_FAILURE(CloseGate());
  // The queue is held, so the wait ends on its bound (shortened here from
  // the 10 s a caller waits).
  CRTCVideo::SetReloadWaitForTesting(50);
  // Giving up does not take the message out of the queue: the reload is still pending when this
  // returns.
  EXPECT_EQ(video->ReInitVideoProcess(1), -1);
  EXPECT_TRUE(log.Contains("waiting for ReInitVideoDirect over: 1"));
  EXPECT_TRUE(log.Contains("waiting for ReInitVideoDirect timeout"));
  OpenGate();
  ASSERT_TRUE(media_testing::DrainQueue(kRtcVideoMsgQueue));
  // Nothing was loaded when this test began, so the engine can be loaded now only because the late
  // reload ran.
  EXPECT_TRUE(CRTCVideo::IsVideoLoaded()) << "the reload still completes afterwards";
}

// Each caller is released by its own reload, not by another caller's.
TEST_F(VideoReloadTest, ConcurrentCallersEachWaitForTheirOwnReload) {
  ASSERT_TRUE(Load());
  ASSERT_NO_FATAL_FAILURE(CloseGate());
  CRTCVideo* other = CRTCVideo::Create(89);
  ASSERT_NE(other, nullptr);
  // Reads the number of engine starts under the lock, because the queue thread may be adding a
  // record at that moment.
  auto starts = [this] {
    std::lock_guard<std::mutex> hold(engine.lock);
    return engine.inits.size();
  };
  // The result starts at 1, which is neither the 0 of a finished reload nor the -1 of a timeout,
  // so a call that stored nothing would be noticed.
  struct Caller {
    std::thread thread;
    int32_t result = 1;
    size_t startsSeen = 0;  // engine starts when the caller was released
  };
  Caller callers[2];
  CRTCVideo* objects[2] = {video, other};
  for (uint32_t i = 0; i < 2; ++i) {
    // Taken before the thread starts. Waiting for the count to rise above it puts the first
    // caller's message in the queue ahead of the second's, and the start counts checked below
    // depend on that order.
    const uint32_t queued = GetRtcVideoMsgRemain();
    Caller* caller = &callers[i];
    CRTCVideo* object = objects[i];
    // Captures pointers and copies only. The loop variables change or end while the thread runs,
    // but callers lives until the joins.
    caller->thread = std::thread([caller, object, starts, i] {
      caller->result = object->ReInitVideoProcess(i + 1);
      // Read right after the release, so it shows how many starts had happened by the time this
      // caller was let go.
      caller->startsSeen = starts();
    });
    // In order behind the held queue (not fatal: the threads are joined below).
    EXPECT_TRUE(media_testing::WaitFor([queued] { return GetRtcVideoMsgRemain() > queued; }));
  }
  OpenGate();
  for (Caller& caller : callers) {
    caller.thread.join();
    EXPECT_EQ(caller.result, 0);
  }
  // One start from Load and one from its own reload make 2. The second reload may have run before
  // the count was read, so 3 is allowed as well.
  EXPECT_GE(callers[0].startsSeen, 2u) << "the first caller returned before its reload";
  // Exact, because the load and both reloads must be done by then: 1 + 2 = 3.
  EXPECT_EQ(callers[1].startsSeen, 3u) << "the second caller returned before its own reload ran";
  ASSERT_TRUE(media_testing::DrainQueue(kRtcVideoMsgQueue));
  other->Release();
}

TEST_F(VideoReloadTest, DirectReloadReportsAFailedUnload) {
  ASSERT_TRUE(Load());
  engine.exitResult = 0xF00003;
  // Called on the test's own thread without the queue. The engine's code comes back unchanged,
  // where the queued variant's timeout gives -1.
  EXPECT_EQ(CRTCVideo::ReInitVideoDirect(0), 0xF00003);
  EXPECT_EQ(engine.inits.size(), 1u) << "no second start after a failed unload";
  // Lets the clean-up in TearDown meet an engine that can exit again.
  engine.exitResult = 0;
}

}  // namespace
}  // namespace rtc_video_engine_test
