/*
 * Drives the media log through its exported calls and checks the outcome in real files, in fake
 * targets and in the stored engine parameters. A test builds a record, applies it, writes marker
 * lines and then looks for them in the module's text file after a flush. The second half covers
 * the rings that keep engine-interface errors until an event function collects them as one text.
 * Log modules, targets and rings outlive a single test, so the fixtures reset them on both sides.
 */
#include "media/common/media_log.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/testing/temp_dir.h"

namespace {

using rtc_testing::ReadFile;
using rtc_testing::TempDir;

constexpr const char* kModules[] = {"qel_media",           "qel_connection",
                                    "qel_connection_dataconf", "qel_connection_error",
                                    "qel_io",              "qel_background_process"};

// Flushes before reading, so that lines logged just before are in the file; a flush that fails
// within its limit fails the test but still reads what is there.
std::string Contents(const std::string& path) {
  EXPECT_TRUE(LogFlushForTest(5000));
  return ReadFile(path);
}

bool Has(const std::string& text, const std::string& what) {
  return text.find(what) != std::string::npos;
}

// Starts from all zero bytes, which leaves pathKind 0, pathPointer null and logPath terminated,
// because strncpy copies at most one byte less than the array. The audio and video values differ
// from logLevel so that a mix-up shows in the results.
MEDIA_LOG_PARAMS Record(const std::string& dir, uint8_t level = 2) {
  MEDIA_LOG_PARAMS params;
  memset(&params, 0, sizeof(params));
  strncpy(params.logPath, dir.c_str(), sizeof(params.logPath) - 1);
  params.logEnable = 1;
  params.logLevel = level;
  params.logSizeMB = 1;
  params.audioLogLevel = 3;
  params.audioLogSizeKB = 512;
  params.audioLogMode = -2;
  params.videoLogLevel = 1;
  params.videoLogSizeMB = 4;
  return params;
}

// Keeps what the log layer hands to its neighbours, one entry a call, so tests can check both
// values and number of calls. The entries in aux are bare pointers to the caller's record: count
// them, but do not read through them once that record is gone.
class FakeTargets : public IMediaLogTargets {
 public:
  void SetConnectionLogLevel(int32_t level) override { connectionLevels.push_back(level); }
  void SetVideoLogPath(uint32_t sizeMB, const char* directory, int32_t level) override {
    // One string holds all three arguments, such as "4|<directory>|2" for 4 MB at level 2.
    video.push_back(std::to_string(sizeMB) + "|" + directory + "|" + std::to_string(level));
  }
  void SetAudioLogPath(uint32_t sizeKB, const char* directory, int32_t level) override {
    audio.push_back(std::to_string(sizeKB) + "|" + directory + "|" + std::to_string(level));
  }
  void AuxSetLogParams(const MEDIA_LOG_PARAMS* params) override { aux.push_back(params); }

  std::vector<int32_t> connectionLevels;
  std::vector<std::string> video;
  std::vector<std::string> audio;
  std::vector<const MEDIA_LOG_PARAMS*> aux;
};

// Every test leaves the six media modules closed. The runtime's "support"
// module stays open for the process: it is only ever moved.
class MediaLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Closes whatever an earlier test in the process left open, so that the next record counts as
    // the first one.
    MediaLog_UnInit();
    MediaLog_SetTargets(&targets_);
  }
  void TearDown() override {
    // Detaches the targets before the fixture is destroyed, since targets_ is a member and the log
    // layer would otherwise keep a pointer to a dead object.
    MediaLog_SetTargets(nullptr);
    MediaLog_UnInit();
  }
  FakeTargets targets_;
};

TEST_F(MediaLogTest, RecordChecksRefuseBadRecords) {
  EXPECT_EQ(MEDIA_SetMediaLog(nullptr), 3);

  // One character over the limit: 227 is accepted in PathOf227CharactersProceeds.
  MEDIA_LOG_PARAMS tooLong = Record(std::string(228, 'a'));
  EXPECT_EQ(MEDIA_SetMediaLog(&tooLong), 3) << "a 228-character path";

  MEDIA_LOG_PARAMS nullPointer = Record("/tmp/");
  nullPointer.pathKind = 1;
  EXPECT_EQ(MEDIA_SetMediaLog(&nullPointer), 3) << "pathKind 1 without a pointer";

  EXPECT_FALSE(MediaLog_IsOpen());
  EXPECT_TRUE(targets_.aux.empty()) << "refused records go nowhere";
}

TEST_F(MediaLogTest, LoggingOffOpensNothing) {
  // 255 characters would be refused with logging on, so the 0 below shows that logEnable is looked
  // at before the path.
  MEDIA_LOG_PARAMS off = Record(std::string(255, 'a'));
  off.logEnable = 0;
  EXPECT_EQ(MEDIA_SetMediaLog(&off), 0) << "paths are not checked when logging is off";
  EXPECT_FALSE(MediaLog_IsOpen());
  EXPECT_EQ(targets_.aux.size(), 1u) << "the record still reaches the auxiliary side";
  EXPECT_TRUE(targets_.video.empty());
}

TEST_F(MediaLogTest, PathOf227CharactersProceeds) {
  // The directory does not exist, so no file opens; the record is applied.
  MEDIA_LOG_PARAMS longest = Record("/" + std::string(226, 'd'));
  // The path is 1 + 226 = 227 characters, and the appended '/' makes the 228 checked below.
  EXPECT_EQ(MEDIA_SetMediaLog(&longest), 0);
  EXPECT_TRUE(MediaLog_IsOpen());
  char stored[kMediaLogPathSize];
  MediaLog_GetLogPath(stored, sizeof(stored));
  EXPECT_EQ(strlen(stored), 228u) << "a '/' is appended";
}

TEST_F(MediaLogTest, FirstRecordOpensMediaAndBackgroundLogs) {
  TempDir dir("media_log");
  MEDIA_LOG_PARAMS params = Record(dir.path());  // no trailing '/'
  params.pathKind = 1;
  const std::string pointed = dir.path();
  params.pathPointer = pointed.c_str();
  // With logPath emptied, the directory can come only from pathPointer. The string it points into
  // stays alive through the whole test.
  params.logPath[0] = '\0';
  ASSERT_EQ(MEDIA_SetMediaLog(&params), 0);
  EXPECT_TRUE(MediaLog_IsOpen());

  MEDIA_LOG(kLogInfo, "marker-media");
  DoLog("qel_background_process", kLogInfo, kLogModeRaw, "f", "x.cc", 1, "marker-bg");
  EXPECT_TRUE(Has(Contents(dir.File("qel_media.txt")), "RTC Media, built at"));
  EXPECT_TRUE(Has(Contents(dir.File("qel_media.txt")), "marker-media"));
  EXPECT_TRUE(Has(Contents(dir.File("qel_background_process.txt")), "marker-bg"));

  EXPECT_EQ(targets_.connectionLevels, std::vector<int32_t>{2});
  // The size is the record's own video size, but the level is the general logLevel 2, not
  // videoLogLevel 1. Audio does the same: 512 KB with level 2, not 3. The separate levels are
  // found only in the engine parameters checked below.
  EXPECT_EQ(targets_.video, std::vector<std::string>{"4|" + dir.dir() + "|2"});
  EXPECT_EQ(targets_.audio, std::vector<std::string>{"512|" + dir.dir() + "|2"});
  ASSERT_EQ(targets_.aux.size(), 1u);
  MediaEngineLogParams kept;
  MediaLog_GetEngineLogParams(&kept);
  EXPECT_EQ(std::string(kept.logDir), dir.dir());
  EXPECT_EQ(kept.audioLogLevel, 3u);
  EXPECT_EQ(kept.audioLogSizeKB, 512u);
  EXPECT_EQ(kept.audioLogMode, -2) << "widened with its sign";
  EXPECT_EQ(kept.videoLogLevel, 1u);
  EXPECT_EQ(kept.videoLogSizeMB, 4u);
}

TEST_F(MediaLogTest, LevelAboveThreeMeansErrorsOnly) {
  TempDir dir("media_log");
  MEDIA_LOG_PARAMS params = Record(dir.dir(), 7);
  ASSERT_EQ(MEDIA_SetMediaLog(&params), 0);
  MEDIA_LOG(kLogInfo, "marker-info");
  MEDIA_LOG(kLogError, "marker-error");
  const std::string text = Contents(dir.File("qel_media.txt"));
  // The error line proves that the file was open and written, so the missing info line can only be
  // due to the level.
  EXPECT_TRUE(Has(text, "marker-error"));
  EXPECT_FALSE(Has(text, "marker-info")) << "level 7 must be applied as 0";
}

TEST_F(MediaLogTest, SecondRecordMovesAllSixModules) {
  TempDir first("media_log_a");
  TempDir second("media_log_b");
  MEDIA_LOG_PARAMS params = Record(first.dir());
  ASSERT_EQ(MEDIA_SetMediaLog(&params), 0);
  // A first record opens only the media and background logs; the other four have to be opened
  // here, or the move below would have nothing of theirs to carry over.
  ASSERT_EQ(MediaLog_InitConnectionLog(2, "qel_connection.txt"), 0);
  ASSERT_EQ(MediaLog_InitConnectionDataConfLog(2, "qel_connection_dataconf.txt"), 0);
  ASSERT_EQ(MediaLog_InitConnectionErrorLog("qel_connection_error.txt"), 0);
  ASSERT_EQ(OpenIoLog(), 0);

  params = Record(second.dir(), 3);
  EXPECT_EQ(MEDIA_SetMediaLog(&params), 0);
  for (const char* module : kModules) {
    // Logged at error level, so the lines pass whatever level each module ended up with.
    DoLog(module, kLogError, kLogModeRaw, "f", "x.cc", 1, "moved-%s", module);
  }
  for (const char* module : kModules) {
    const std::string name = std::string(module) + ".txt";
    EXPECT_TRUE(Has(Contents(second.File(name)), std::string("moved-") + module)) << module;
    EXPECT_FALSE(Has(Contents(first.File(name)), "moved-")) << module;
  }
  EXPECT_EQ(targets_.connectionLevels.size(), 1u) << "set only when the logs are first opened";
  EXPECT_EQ(targets_.video.back(), "4|" + second.dir() + "|3");
  MEDIA_LOG(kLogDebug, "marker-debug");
  EXPECT_TRUE(Has(Contents(second.File("qel_media.txt")), "marker-debug"))
      << "the level of qel_media follows the record";
}

TEST_F(MediaLogTest, MoveReportsEachModuleThatDoesNotFit) {
  TempDir dir("media_log");
  ASSERT_EQ(MediaLog_Init(2, 1024, dir.dir().c_str()), 0);
  // 258 bytes hold qel_media.txt and qel_io.txt after this 243-character
  // directory but not the longer file names of the other four modules.
  const std::string deep = "/" + std::string(241, 'd') + "/";
  // The result counts the modules that failed, as a negative number. 243 + 13 characters for
  // qel_media.txt fit, while 243 + 18 for qel_connection.txt make 261 and do not, nor do the three
  // other long names: -4.
  EXPECT_EQ(MediaLog_SetLogPath(2, deep.c_str()), -4);
  EXPECT_EQ(MediaLog_SetLogPath(2, nullptr), -1);
  EXPECT_EQ(MediaLog_Init(2, 1024, nullptr), -1);
  EXPECT_EQ(MediaLog_InitIoLog(2, nullptr), -1);
  const std::string tooDeep = "/" + std::string(250, 'd') + "/";
  // Here the directory alone takes 252 characters, and 13 more for the file name pass the 258
  // bytes.
  EXPECT_EQ(MediaLog_Init(2, 1024, tooDeep.c_str()), -1) << "qel_media.txt does not fit";
}

TEST_F(MediaLogTest, ChrParamClosesAndReopensIoLog) {
  TempDir dir("media_log");
  MEDIA_LOG_PARAMS params = Record(dir.dir());
  ASSERT_EQ(MEDIA_SetMediaLog(&params), 0);
  ASSERT_EQ(OpenIoLog(), 0);
  DoLog("qel_io", kLogInfo, kLogModeRaw, "f", "x.cc", 1, "io-before");
  // 1 closes the io log and 0 opens it again. The file must keep its earlier content across that,
  // as io-before is looked for only at the end.
  EXPECT_EQ(Media_SetEnableCHRParam(1), 0);
  DoLog("qel_io", kLogInfo, kLogModeRaw, "f", "x.cc", 1, "io-while-closed");
  EXPECT_EQ(Media_SetEnableCHRParam(0), 0);
  DoLog("qel_io", kLogInfo, kLogModeRaw, "f", "x.cc", 1, "io-after");
  const std::string text = Contents(dir.File("qel_io.txt"));
  EXPECT_TRUE(Has(text, "io-before"));
  EXPECT_FALSE(Has(text, "io-while-closed"));
  EXPECT_TRUE(Has(text, "io-after"));
}

TEST_F(MediaLogTest, UnInitClosesTheSixModules) {
  TempDir dir("media_log");
  MEDIA_LOG_PARAMS params = Record(dir.dir());
  ASSERT_EQ(MEDIA_SetMediaLog(&params), 0);
  ASSERT_EQ(MediaLog_InitConnectionLog(2, "qel_connection.txt"), 0);
  EXPECT_EQ(MediaLog_UnInit(), 0);
  EXPECT_FALSE(MediaLog_IsOpen());
  // Logging to a closed module is allowed and simply dropped; the earlier files stay on disk and
  // can still be read.
  MEDIA_LOG(kLogError, "after-close");
  DoLog("qel_connection", kLogError, kLogModeRaw, "f", "x.cc", 1, "after-close");
  EXPECT_FALSE(Has(Contents(dir.File("qel_media.txt")), "after-close"));
  EXPECT_FALSE(Has(Contents(dir.File("qel_connection.txt")), "after-close"));
  CheckSafeFuncRet("caller", "memcpy_s", 34, 0);  // logs nowhere now, must not fail
}

// ---- engine-interface error rings ----

struct Delivered {
  uint32_t eventId = 0;
  // Starts at a value no test delivers, so the 0 checked later must have come from a delivery.
  uint32_t param = 99;
  std::string text;
  int calls = 0;
};
Delivered g_delivered;

// The data comes without a terminator, so the text is built from the given length. Each delivery
// replaces the previous text, and the call count tells an absent delivery from a repeated one.
int32_t CaptureEvent(uint32_t eventId, uint32_t param, void* data, uint32_t length) {
  g_delivered.eventId = eventId;
  g_delivered.param = param;
  g_delivered.text.assign(static_cast<const char*>(data), length);
  ++g_delivered.calls;
  return 0;
}

class OxeErrorRingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The rings are shared by the whole process; lines left from another test would shift every
    // size and slot checked here.
    RTCResetOxeInterfaceErrorsForTesting();
    g_delivered = Delivered();
  }
  void TearDown() override { RTCResetOxeInterfaceErrorsForTesting(); }
};

TEST_F(OxeErrorRingTest, KeepsTimeStampedLinesPerKind) {
  MEDIA_REPORT_OXE_ERR(0, OXE_StartSend, 0);  // code 0: not an error
  RTCNotifyOxeInterfaceErrors(0, CaptureEvent, 33);
  EXPECT_EQ(g_delivered.calls, 0) << "nothing kept, nothing delivered";

  RTCReportOxeInterfaceError(0, "err>OXE_StartSend err! errorCode: (%d)", -7, "rtc_audio.cc", 42);
  RTCNotifyOxeInterfaceErrors(0, CaptureEvent, 33);
  ASSERT_EQ(g_delivered.calls, 1);
  EXPECT_EQ(g_delivered.eventId, 33u);
  EXPECT_EQ(g_delivered.param, 0u);
  // "<YYYYMMDD hh:mm:ss.mmm> [file:line]text\r\n", no terminator.
  const std::string& text = g_delivered.text;
  ASSERT_EQ(text.front(), '<');
  // The stamp "YYYYMMDD hh:mm:ss.mmm" is 21 characters, with '<' before it and "> " after it, 24
  // in all. The time itself varies, so only its length is checked and the comparison below starts
  // at index 22, the '>'.
  ASSERT_EQ(text.size(), 1 + 21 + 2 + strlen("[rtc_audio.cc:42]err>OXE_StartSend err! errorCode: (-7)\r\n"));
  EXPECT_EQ(text.substr(22), "> [rtc_audio.cc:42]err>OXE_StartSend err! errorCode: (-7)\r\n");

  RTCNotifyOxeInterfaceErrors(1, CaptureEvent, 1030);
  EXPECT_EQ(g_delivered.calls, 1) << "the video ring is still empty";
  RTCReportOxeInterfaceError(2, "data err %d", 5, "d.cc", 1);
  RTCNotifyOxeInterfaceErrors(1, CaptureEvent, 1030);
  EXPECT_EQ(g_delivered.calls, 2) << "data reports are kept in the video ring";
  EXPECT_TRUE(Has(g_delivered.text, "data err 5"));
  RTCNotifyOxeInterfaceErrors(0, nullptr, 33);  // no event function: nothing happens
}

TEST_F(OxeErrorRingTest, WrapsAfterFiveSlotsAndCutsAt10240) {
  // Each ring line is exactly 100 characters: 20 fit a slot (20 * 100 + 1 <
  // 2048) and the 21st starts the next one, so 100 lines fill the ring.
  const std::string pad(100 - 24 - strlen("[f.cc:1]") - 6 - 2, 'p');
  // The padding is 100 - 24 - 8 - 6 - 2 = 60 characters: what remains after the time stamp, the
  // place, the number such as "#00001" and the line end. Changing the file name or the line number
  // passed to report changes the line length and breaks the slot arithmetic.
  const std::string format = pad + "#%05d";
  auto report = [&](int i) { RTCReportOxeInterfaceError(1, format.c_str(), i, "f.cc", 1); };
  for (int i = 1; i <= 100; ++i) {
    report(i);
  }
  RTCNotifyOxeInterfaceErrors(1, CaptureEvent, 1030);
  ASSERT_EQ(g_delivered.text.size(), 100u * 100u) << "five full slots";
  EXPECT_TRUE(Has(g_delivered.text, "#00001")) << "nothing dropped before the ring is full";

  report(101);  // slot 0 is emptied and reused
  RTCNotifyOxeInterfaceErrors(1, CaptureEvent, 1030);
  EXPECT_EQ(g_delivered.text.size(), 81u * 100u);
  EXPECT_FALSE(Has(g_delivered.text, "#00001")) << "the oldest slot was emptied";
  EXPECT_FALSE(Has(g_delivered.text, "#00020"));
  EXPECT_TRUE(Has(g_delivered.text, "#00021"));
  // The line ends in "#00101" and a two-character line end, so the number starts 8 from the end,
  // at index 92.
  EXPECT_EQ(g_delivered.text.substr(0, 100).find("#00101"), 100u - 8)
      << "slot 0 comes first in the joined text";

  // One huge report fills more than a slot; delivery stays within 10,240.
  for (int i = 0; i < 5; ++i) {
    // Each line would be 24 + 8 + 2030 + 1 + 2 = 2065 characters, so five of them uncut would come
    // to 10,325, above the delivery limit.
    RTCReportOxeInterfaceError(1, (std::string(2030, 'h') + "%d").c_str(), 1, "f.cc", 1);
  }
  RTCNotifyOxeInterfaceErrors(1, CaptureEvent, 1030);
  EXPECT_LE(g_delivered.text.size(), kOxeErrorNotifyChars);
}

}  // namespace
