// The exported wuj_conf_ functions over the process's controller and its
// real "MAIN", with the recording conference logic: the frame every export
// shares (not initialised, unknown handle), the library-wide functions and
// their global configuration, and the conference lifetime.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "dataconf/apiproxy/conf_controller.h"
#include "dataconf/apiproxy/conf_export_frame.h"
#include "dataconf/apiproxy/conf_proxy.h"
#include "dataconf/apiproxy/testing/controller_test_util.h"
#include "dataconf/apiproxy/testing/kept_log_capture.h"
#include "dataconf/apiproxy/testing/fake_conf_logic.h"
#include "dataconf/apiproxy/wuj_conf_api.h"
#include "dataconf/mcs/mc_log.h"
#include "media/dataconf/conf_negotiate_record.h"
#include "dataconf/mcs/testing/mc_log_capture.h"
#include "platform/draw/bitmap_context.h"
#include "support/commonlib/loghelper/log_assister.h"
#include "support/testing/wait_until.h"

namespace {

using dc_testing::ConfInfo;
using dc_testing::FakeLogicScript;
using dc_testing::IgnoreConfMsg;
using dc_testing::ThreadsNamed;
using rtc_testing::WaitUntil;

// A handle no wuj_conf_new returns in these tests.
constexpr uint64_t kUnknownHandle = 999999;

// mkdtemp replaces the six X in place, so the pattern has to be a writable array, and the name is
// copied into the returned string before that array goes. A failure gives an empty string, which
// the caller has to test before building paths from it.
std::string MakeTempDir() {
  char pattern[] = "/tmp/wuj_conf_export_XXXXXX";
  const char* dir = mkdtemp(pattern);
  return dir != nullptr ? dir : "";
}

// Any failure of stat counts as absent, and a directory of that name counts as present.
bool FileExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// The controller, its configuration and MAIN belong to the process and not to a test, so every
// test has to start and end uninitialised. The fixture guarantees the end, and tests call
// wuj_conf_init themselves because some check what happens before it.
class WujConfExportTest : public ::testing::Test {
 protected:
  // The result of the uninit is ignored because a test may never have initialised or may already
  // have uninitialised. Waiting for the thread to vanish matters for later tests, which count
  // threads of that name, and the log capture stops last so that MAIN's final lines are still
  // caught.
  void TearDown() override {
    // Stops "MAIN", which deletes every conference left.
    wuj_conf_uninit();
    EXPECT_TRUE(WaitUntil([] { return ThreadsNamed("MEETING_MAIN") == 0; })) << "MAIN is left";
    dc_testing::StopKeptLogCapture(log_);
  }
  // Uses the given record when there is one, and then the id serves the failure message only. A
  // failed creation is reported but does not stop the test, so the handle returned may be 0.
  uint64_t New(uint32_t conf_id, const WujConfInfo* given = nullptr) {
    const WujConfInfo info = given != nullptr ? *given : ConfInfo(conf_id);
    uint64_t handle = 0;
    EXPECT_EQ(wuj_conf_new(IgnoreConfMsg, &info, 5189, &handle), WUJ_CONF_OK) << "conf " << conf_id;
    return handle;
  }
  // Looks the handle up anew each time and gives null once the conference is gone. Do not keep the
  // pointer across a call that can release or replace the conference.
  CConfProxy* Proxy(uint64_t handle) { return CConfController::Instance().FindConfProxy(handle); }

  mc_testing::LogCapture& log_ = dc_testing::KeptLogCapture();
  FakeLogicScript script_;
};

// One export with a conference handle, as the frame sees it.
struct HandleExport {
  const char* name;
  std::function<uint32_t(uint64_t)> call;
  uint32_t unknown_handle;  // what a handle no conference has gives
};

// Two answers occur for an unknown handle: the join, session, packet and heartbeat exports give
// WUJ_CONF_ERR_NOT_INIT, the others WUJ_CONF_ERR_NULL. Callers can depend on either, so each row
// carries its own. The other arguments are static because the functions are called after this one
// has returned.
std::vector<HandleExport> HandleExports() {
  static WujConfSessionInfo session = {};
  static uint8_t packet[64] = {};
  static uint8_t buffer[128] = {};
  static uint32_t length = 16;
  static ConfNegotiateRecord* negotiate = nullptr;
  static char share[64] = {};
  static const char value[] = "v";
  return {
      {"join", [](uint64_t h) { return wuj_conf_join(h); }, WUJ_CONF_ERR_NOT_INIT},
      {"init_session", [](uint64_t h) { return wuj_conf_init_session(h, &session); }, WUJ_CONF_ERR_NOT_INIT},
      {"uninit_session", [](uint64_t h) { return wuj_conf_uninit_session(h); }, WUJ_CONF_ERR_NOT_INIT},
      {"data_recv_package", [](uint64_t h) { return wuj_conf_data_recv_package(h, packet, sizeof(packet)); },
       WUJ_CONF_ERR_NOT_INIT},
      {"data_add_t120_header",
       [](uint64_t h) { return wuj_conf_data_add_t120_header(h, 0, buffer, &length, sizeof(buffer)); },
       WUJ_CONF_ERR_NOT_INIT},
      {"get_negotiate_data", [](uint64_t h) { return wuj_conf_get_negotiate_data(h, negotiate, 2, IgnoreConfMsg); },
       WUJ_CONF_ERR_NULL},
      {"set_negotiate_data", [](uint64_t h) { return wuj_conf_set_negotiate_data(h, negotiate); }, WUJ_CONF_ERR_NULL},
      {"get_share_data", [](uint64_t h) { return wuj_conf_get_share_data(h, share); }, WUJ_CONF_ERR_NULL},
      {"update_share", [](uint64_t h) { return wuj_conf_update_share(h); }, WUJ_CONF_ERR_NULL},
      {"update_param", [](uint64_t h) { return wuj_conf_update_param(h, "name", value, 1); }, WUJ_CONF_ERR_NULL},
      {"send_data", [](uint64_t h) { return wuj_conf_send_data(h, 0, 1, value, 1); }, WUJ_CONF_ERR_NULL},
      {"setiplist", [](uint64_t h) { return wuj_conf_setiplist(h, "10.0.0.2"); }, WUJ_CONF_ERR_NULL},
      {"set_encoder_method", [](uint64_t h) { return wuj_conf_set_encoder_method(h, 1); }, WUJ_CONF_ERR_NULL},
      {"set_surfaceview_handle", [](uint64_t h) { return wuj_conf_set_surfaceview_handle(h, 1); },
       WUJ_CONF_ERR_NULL},
      {"reg_send_package_callback",
       [](uint64_t h) { return wuj_conf_data_reg_send_package_callback(h, 1, nullptr); }, WUJ_CONF_ERR_NULL},
      {"reg_recv_package_decrypt_callback",
       [](uint64_t h) { return wuj_conf_data_reg_recv_package_decrypt_callback(h, 1, nullptr); },
       WUJ_CONF_ERR_NULL},
      {"reg_record_callback", [](uint64_t h) { return wuj_conf_reg_record_callback(h, 2, nullptr); },
       WUJ_CONF_ERR_NULL},
      {"as_getapplist", [](uint64_t h) { return wuj_conf_as_getapplist(h); }, WUJ_CONF_ERR_NULL},
      {"release", [](uint64_t h) { return wuj_conf_release(h); }, WUJ_CONF_ERR_NULL},
      {"heartbeat", [](uint64_t h) { return wuj_conf_heartbeat(h); }, WUJ_CONF_ERR_NOT_INIT},
      {"as_set_cpu_detect_result", [](uint64_t h) { return wuj_conf_as_set_cpu_detect_result(h, 1); },
       WUJ_CONF_ERR_NULL},
      {"update_decode_frame_time_taken",
       [](uint64_t h) { return wuj_conf_data_update_decode_frame_time_taken(h, 1, 2); }, WUJ_CONF_ERR_NULL},
      {"expect_frame_rate_timeout", [](uint64_t h) { return wuj_conf_data_expect_frame_rate_timeout(h, 1, 2); },
       WUJ_CONF_ERR_NULL},
      {"update_JB_buffer_used_level", [](uint64_t h) { return wuj_conf_data_update_JB_buffer_used_level(h, 1, 2); },
       WUJ_CONF_ERR_NULL},
  };
}

// Every export runs twice with the same unknown handle, without and with a controller. In the
// first round they all agree; only the second shows the per-export difference. The negotiation
// rows pass a null record and still get WUJ_CONF_ERR_NOT_INIT at first, so the frame is asked
// before the record.
TEST_F(WujConfExportTest, FrameAnswersBeforeInitAndForUnknownHandles) {
  for (const HandleExport& e : HandleExports()) {
    EXPECT_EQ(e.call(kUnknownHandle), WUJ_CONF_ERR_NOT_INIT) << e.name << " before wuj_conf_init";
  }
  // Any value but 0 will do; it has to be overwritten even though the creation is refused.
  uint64_t handle = 77;
  const WujConfInfo info = ConfInfo(1);
  EXPECT_EQ(wuj_conf_new(IgnoreConfMsg, &info, 5189, &handle), WUJ_CONF_ERR_NOT_INIT);
  EXPECT_EQ(handle, 0u) << "the handle is cleared before the check";
  EXPECT_EQ(wuj_conf_set_local_ip("10.1.1.1"), WUJ_CONF_ERR_NOT_INIT);
  // This export stands apart from the table: WUJ_CONF_ERR_NO_RESOURCE without a controller, and
  // WUJ_CONF_ERR_NOT_INIT for an unknown handle once there is one.
  EXPECT_EQ(wuj_conf_set_data_callback(IgnoreConfMsg, kUnknownHandle), WUJ_CONF_ERR_NO_RESOURCE);

  ASSERT_EQ(wuj_conf_init(nullptr), WUJ_CONF_OK);
  for (const HandleExport& e : HandleExports()) {
    EXPECT_EQ(e.call(kUnknownHandle), e.unknown_handle) << e.name << " with an unknown handle";
  }
  EXPECT_EQ(wuj_conf_set_data_callback(IgnoreConfMsg, kUnknownHandle), WUJ_CONF_ERR_NOT_INIT);
  // The script counts the conference logics made, so 0 proves that no call with an unknown handle
  // created one on the way.
  EXPECT_EQ(script_.created(), 0) << "no export reached a conference";
}

TEST_F(WujConfExportTest, NullPointersAreRefusedFirst) {
  // Before initialisation, so nothing but the pointer test can answer 440000004.
  uint32_t length = 4;
  uint8_t buffer[8] = {};
  EXPECT_EQ(wuj_conf_data_recv_package(kUnknownHandle, nullptr, 10), WUJ_CONF_ERR_NULL);
  EXPECT_EQ(wuj_conf_init_session(kUnknownHandle, nullptr), WUJ_CONF_ERR_NULL);
  // Drops whatever the two calls above logged, since the silence is claimed for the framing export
  // only.
  log_.Clear();
  EXPECT_EQ(wuj_conf_data_add_t120_header(kUnknownHandle, 0, buffer, nullptr, sizeof(buffer)), WUJ_CONF_ERR_NULL);
  EXPECT_EQ(wuj_conf_data_add_t120_header(kUnknownHandle, 0, nullptr, &length, sizeof(buffer)), WUJ_CONF_ERR_NULL);
  EXPECT_TRUE(log_.Lines().empty()) << "framing logs nothing for a null pointer";

  ASSERT_EQ(wuj_conf_init(nullptr), WUJ_CONF_OK);
  const WujConfInfo info = ConfInfo(1);
  // A leftover value again, to show that the refusal for a missing callback clears the caller's
  // handle too.
  uint64_t handle = 5;
  EXPECT_EQ(wuj_conf_new(nullptr, &info, 0, &handle), WUJ_CONF_ERR_NULL);
  EXPECT_EQ(handle, 0u);
  EXPECT_EQ(wuj_conf_new(IgnoreConfMsg, nullptr, 0, &handle), WUJ_CONF_ERR_NULL);
  EXPECT_EQ(wuj_conf_new(IgnoreConfMsg, &info, 0, nullptr), WUJ_CONF_ERR_NULL);
}

TEST_F(WujConfExportTest, InitWithoutParametersUsesDefaultsAndOpensNoLog) {
  ASSERT_EQ(wuj_conf_init(nullptr), WUJ_CONF_OK);
  // Waited for, since the thread may not be visible under its name the moment the init returns.
  EXPECT_TRUE(WaitUntil([] { return ThreadsNamed("MEETING_MAIN") == 1; })) << "MAIN runs";
  // A reference to the live configuration and not a copy, so it shows whatever later calls change.
  const WujConfInitParam& config = ConfGlobalConfig();
  EXPECT_EQ(config.os_type, 4u);
  EXPECT_EQ(config.dev_type, 1u);
  EXPECT_EQ(config.media_log_level, 9u) << "no media log";
  EXPECT_EQ(config.sdk_log_level, 2u);
  EXPECT_EQ(config.agent_log_level, 2u);
  EXPECT_EQ(config.log_path[0], '\0');
  const auto version = log_.Matching("CONFAPI, version=");
  // Must stop the test when the line is missing, because the next check reads the first match.
  ASSERT_EQ(version.size(), 1u);
  EXPECT_NE(version[0].text.find(", os_type=4, dev_type=1, sdk_log_level=2, media_log_level=9, agent_log_level=2"),
            std::string::npos)
      << version[0].text;

  // The code is the same one used for a missing initialisation, so a caller cannot tell the two
  // apart by it; the log line can.
  EXPECT_EQ(wuj_conf_init(nullptr), WUJ_CONF_ERR_NOT_INIT) << "a second init";
  EXPECT_EQ(log_.Count("CConfController::InitController, already init"), 1u);
  EXPECT_EQ(wuj_conf_uninit(), WUJ_CONF_OK);
  EXPECT_EQ(wuj_conf_uninit(), WUJ_CONF_ERR_NOT_INIT) << "a second uninit";
  EXPECT_EQ(log_.Count("Controller not init"), 1u);
  // The pair may be repeated.
  EXPECT_EQ(wuj_conf_init(nullptr), WUJ_CONF_OK);
}

// The uninit frees the process's drawing caches (a text loads them) unless
// a drawing is still alive, which keeps them for a later uninit.
TEST_F(WujConfExportTest, UninitReleasesTheDrawingCachesWhenNothingDraws) {
  // Four bytes for each of the 64 by 16 pixels, 4096 in all, owned by the vector, which has to
  // outlive the drawing context.
  std::vector<uint8_t> pixels(64 * 16 * 4, 0);
  // Counts over the whole test, so the second uninit is proved silent by the number staying at 1
  // and not by it being 0.
  auto kept = [&] { return log_.Count("drawing caches kept: a drawing is still alive"); };
  {
    // The inner block decides how long the context lives: still alive at the first uninit,
    // destroyed before the second.
    platform::draw::BitmapContext drawing(pixels.data(), 64, 16);
    drawing.ShowText("Helvetica", 12, 1, 12, "Page");
    ASSERT_EQ(wuj_conf_init(nullptr), WUJ_CONF_OK);
    ASSERT_EQ(wuj_conf_uninit(), WUJ_CONF_OK);
    EXPECT_EQ(kept(), 1u) << "a context alive";
  }
  ASSERT_EQ(wuj_conf_init(nullptr), WUJ_CONF_OK);
  ASSERT_EQ(wuj_conf_uninit(), WUJ_CONF_OK);
  EXPECT_EQ(kept(), 1u) << "released this time";
  // Returns true only when no drawing is alive, which confirms that the context above was the sole
  // reason for keeping the caches.
  EXPECT_TRUE(platform::draw::ReleaseDrawCaches()) << "nothing draws";
}

TEST_F(WujConfExportTest, InitOpensTheModuleLogsUnlessTheSdkLevelIsOff) {
  // One level goes into all three settings of a round, so the expected state of the files and of
  // the level follows from this single value.
  struct Case {
    uint8_t sdk_level;
    bool logs_opened;
  };
  for (const Case c : {Case{9, false}, Case{2, true}}) {
    const std::string dir = MakeTempDir();
    ASSERT_FALSE(dir.empty());
    // Zeroed, so os_type is 0 going in. The configuration still reports 4 below, because the init
    // sets that field itself.
    WujConfInitParam param = {};
    param.dev_type = 3;
    param.media_log_level = param.sdk_log_level = param.agent_log_level = c.sdk_level;
    snprintf(param.log_path, sizeof(param.log_path), "%s", dir.c_str());
    ASSERT_EQ(wuj_conf_init(&param), WUJ_CONF_OK) << "sdk level " << int{c.sdk_level};
    EXPECT_EQ(ConfGlobalConfig().os_type, 4u);
    EXPECT_EQ(ConfGlobalConfig().media_log_level, c.logs_opened ? c.sdk_level : 9u);
    // With the level off the log library is not set to 9 but reads 0xFFFFFFFF; with level 2 it
    // takes the 2.
    EXPECT_EQ(get_log_config(), c.logs_opened ? uint32_t{c.sdk_level} : 0xFFFFFFFFu);
    // Lines are written in the background, so looking for the files without a flush would depend
    // on timing.
    LogFlushForTest(rtc_testing::kPatienceMs);
    for (const char* module : {"aux_normal", "aux_oper"}) {
      EXPECT_EQ(FileExists(dir + "/" + module + ".txt"), c.logs_opened) << module << ", sdk level " << int{c.sdk_level};
    }
    // The log files follow a new directory.
    const std::string moved = MakeTempDir();
    // Accepted in both rounds: the path is stored even when logging is off, and only the files
    // depend on the level.
    EXPECT_EQ(wuj_conf_set_log_path(moved.c_str()), WUJ_CONF_OK);
    EXPECT_STREQ(ConfGlobalConfig().log_path, moved.c_str());
    DoLog("aux_normal", kLogError, kLogModeRaw, __FUNCTION__, __FILE__, __LINE__, "after the move");
    LogFlushForTest(rtc_testing::kPatienceMs);
    EXPECT_EQ(FileExists(moved + "/aux_normal.txt"), c.logs_opened);
    // Both module logs are closed before their directories are removed, and each round opens them
    // afresh in its own directory.
    UnInitLog("aux_normal");
    UnInitLog("aux_oper");
    ASSERT_EQ(wuj_conf_uninit(), WUJ_CONF_OK);
    ASSERT_EQ(std::system(("rm -rf " + dir + " " + moved).c_str()), 0);
  }
  // The level is shared by the process, so it is put back for the tests that follow.
  set_log_config(0);
}

// Two rules for oversized text. Paths are cut to 255 characters and a terminator, while a local
// address that does not fit is dropped whole, since a shortened address would simply be a
// different one.
TEST_F(WujConfExportTest, TextsAreCutToTheirFields) {
  WujConfInitParam param = {};
  param.sdk_log_level = 9;
  std::memset(param.log_path, 'p', sizeof(param.log_path));        // no terminator at all
  std::memset(param.second_path, 's', sizeof(param.second_path));
  std::memset(param.local_ip, '1', sizeof(param.local_ip));         // 128 bytes
  ASSERT_EQ(wuj_conf_init(&param), WUJ_CONF_OK);
  // Bound once and read after every later call in this test, as it always shows the current
  // configuration.
  const WujConfInitParam& config = ConfGlobalConfig();
  EXPECT_EQ(strnlen(config.log_path, sizeof(config.log_path)), 255u);
  EXPECT_EQ(strnlen(config.second_path, sizeof(config.second_path)), 255u);
  EXPECT_EQ(config.local_ip[0], '\0') << "a local address of 128 bytes is not taken";
  EXPECT_GE(log_.Count("secure function return="), 1u);

  const std::string long_path(300, 'q');
  // A cut path is still reported as success: 300 characters go in, the first 255 are kept, and the
  // result is WUJ_CONF_OK.
  EXPECT_EQ(wuj_conf_set_log_path(long_path.c_str()), WUJ_CONF_OK);
  EXPECT_EQ(std::string(config.log_path), long_path.substr(0, 255));
  EXPECT_EQ(wuj_conf_set_log_path(""), WUJ_CONF_ERR_INVALID);
  EXPECT_EQ(wuj_conf_set_log_path(nullptr), WUJ_CONF_ERR_INVALID);
  EXPECT_EQ(std::string(config.log_path), long_path.substr(0, 255)) << "a refused path changes nothing";

  // The longest address that fits, 127 characters plus the terminator in 128 bytes. One more, as
  // below, clears the field and still answers WUJ_CONF_OK, so the earlier address is lost.
  const std::string ip127(127, '2');
  EXPECT_EQ(wuj_conf_set_local_ip(ip127.c_str()), WUJ_CONF_OK);
  EXPECT_EQ(std::string(config.local_ip), ip127);
  EXPECT_EQ(wuj_conf_set_local_ip(std::string(128, '3').c_str()), WUJ_CONF_OK);
  EXPECT_EQ(config.local_ip[0], '\0');

  // The first argument is the media level and the second the SDK level. Only the second reaches
  // the log library, which is why it reads 3 afterwards.
  wuj_conf_log_config(4, 3);
  EXPECT_EQ(config.media_log_level, 4u);
  EXPECT_EQ(config.sdk_log_level, 3u);
  EXPECT_EQ(get_log_config(), 3u);
  EXPECT_EQ(log_.Count("conf_log_config, Begin, nOxeLevel=4, nSdkLevel=3"), 1u);
  // Undoes the process-wide level set just above.
  set_log_config(0);
}

TEST_F(WujConfExportTest, StubsAndTheApplicationList) {
  ASSERT_EQ(wuj_conf_init(nullptr), WUJ_CONF_OK);
  const uint64_t handle = New(1);
  EXPECT_EQ(wuj_conf_as_getapplist(handle), WUJ_CONF_ERR_NOT_OFFERED);
  // Not a success code: this one answers 1 even for a known handle, unlike the stubs below.
  EXPECT_EQ(wuj_conf_create_watermark_object(handle, nullptr), 1u);
  // The loop works because these functions share one signature; a stub with other parameters needs
  // a line of its own.
  for (auto stub : {wuj_conf_as_set_audio_mix_info, wuj_conf_prepare_data_share_info,
                    wuj_conf_release_prepared_data_share_info, wuj_conf_update_display_info,
                    wuj_conf_set_skip_privacy_window, wuj_conf_add_watermark, wuj_conf_delete_watermark}) {
    EXPECT_EQ(stub(handle, nullptr), WUJ_CONF_OK);
    EXPECT_EQ(stub(kUnknownHandle, nullptr), WUJ_CONF_OK) << "stubs have no frame";
  }
  EXPECT_EQ(wuj_conf_set_frame_rate(handle, 15), WUJ_CONF_OK);
  // The log line is the only effect checked for the frame rate.
  EXPECT_EQ(log_.Count(", frameRate=15"), 1u);
}

// Handles come from a process-wide counter, so these run in a fresh process.
TEST(WujConfHandleTest, HandlesStartAt1001AndAFailedCreationUsesANumber) {
  // The threadsafe style starts the test program again for each death test, so the counter is at
  // its beginning there. A plain fork would inherit it as the earlier tests had left it, and the
  // expected numbers would depend on their order.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    bool first_fails;
    uint64_t expected;
  };
  // A refused creation has already drawn its number: the first attempt uses up 1001 and gives the
  // caller 0, so the next success is 1002.
  for (const Case c : {Case{"first succeeds", false, 1001}, Case{"first fails", true, 1002}}) {
    // All of this runs in the child process, where a failed expectation would not reach the
    // parent. The exit code carries the result: 2 when the refusal was not as expected, 1 for a
    // wrong handle or a failed creation, 0 when all is well.
    EXPECT_EXIT(
        {
          FakeLogicScript script;
          wuj_conf_init(nullptr);
          const WujConfInfo info = ConfInfo(1);
          uint64_t handle = 0;
          if (c.first_fails) {
            script.refuse_create = true;
            if (wuj_conf_new(IgnoreConfMsg, &info, 5189, &handle) != WUJ_CONF_ERR_NOT_INIT || handle != 0) {
              std::_Exit(2);
            }
            script.refuse_create = false;
          }
          const uint32_t result = wuj_conf_new(IgnoreConfMsg, &info, 5189, &handle);
          const bool last = ConfLastHandle() == handle;
          wuj_conf_uninit();
          std::_Exit(result == WUJ_CONF_OK && handle == c.expected && last ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << c.name;
  }
}

// The new conference takes the place of the old one with id 7, so two remain and not three, while
// id 8 is untouched. Handles are never shared between the two: the old one becomes unknown at once
// and does not lead to the successor.
TEST_F(WujConfExportTest, ASecondConferenceWithTheSameIdReplacesTheFirst) {
  ASSERT_EQ(wuj_conf_init(nullptr), WUJ_CONF_OK);
  const uint64_t first = New(7);
  const uint64_t other = New(8);
  const uint64_t second = New(7);
  EXPECT_EQ(Proxy(first), nullptr);
  ASSERT_NE(Proxy(second), nullptr);
  EXPECT_NE(Proxy(other), nullptr);
  EXPECT_EQ(CConfController::Instance().proxy_count(), 2u);
  EXPECT_EQ(wuj_conf_join(first), WUJ_CONF_ERR_NOT_INIT) << "the replaced handle is unknown";
  EXPECT_EQ(ConfLastHandle(), second);
}

TEST_F(WujConfExportTest, NewTakesTheRecordAndLogsItMasked) {
  ASSERT_EQ(wuj_conf_init(nullptr), WUJ_CONF_OK);
  WujConfInfo info = ConfInfo(3);
  // 62 ASCII bytes and a two-byte character fill all 64 bytes: the proxy
  // keeps 63, which ends in half a character, and drops that half.
  std::memset(info.user_name, 'a', 62);
  // Together with the next byte this forms one UTF-8 character lying exactly across the cut after
  // 63 bytes.
  info.user_name[62] = static_cast<char>(0xC3);
  info.user_name[63] = static_cast<char>(0xA9);
  // Twelve characters, of which the log may show the first three and the last three; the six in
  // the middle must come out as stars.
  snprintf(info.user_log_uri, sizeof(info.user_log_uri), "abcSECRETxyz");
  info.limit_thread_num = 3;
  info.custom_thread_type = 6;
  const uint64_t handle = New(3, &info);
  ASSERT_NE(Proxy(handle), nullptr);
  // Exactly 62 characters: a length of 63 would mean that the lone first byte stayed in the name
  // and left it invalid UTF-8.
  EXPECT_EQ(std::string(Proxy(handle)->conf_info().user_name), std::string(62, 'a'));
  const auto line = log_.Matching("CONFAPI, conf_id=3");
  ASSERT_EQ(line.size(), 1u);
  EXPECT_NE(line[0].text.find("user_name=a*****"), std::string::npos) << line[0].text;
  // Searches the entire log line, so the name must not leak through any other field either.
  EXPECT_EQ(line[0].text.find("aa"), std::string::npos) << "only the first character shows: " << line[0].text;
  EXPECT_NE(line[0].text.find("user_log_uri=abc******xyz"), std::string::npos) << line[0].text;
  EXPECT_NE(line[0].text.find(", option=5189"), std::string::npos);
  EXPECT_EQ(script_.Count("Initialize"), 1);
}

// A list with one entry can serve as the server address, but one with several leaves no single
// choice and the address stays empty. Both the comma and the semicolon count as separators.
TEST_F(WujConfExportTest, SetIpListFillsAnEmptyServerAddressWithASingleOne) {
  ASSERT_EQ(wuj_conf_init(nullptr), WUJ_CONF_OK);
  struct Case {
    const char* list;
    const char* server_after;
  };
  // Each round needs a new id, because a repeated one would replace the conference of the round
  // before.
  uint32_t conf_id = 20;
  for (const Case c : {Case{"10.9.8.7", "10.9.8.7"}, Case{"10.9.8.7,10.9.8.6", ""}, Case{"10.9.8.7;10.0.0.1", ""}}) {
    WujConfInfo info = ConfInfo(conf_id);
    // The helper's record comes with a server address, and a filled one is not overwritten, so it
    // has to be emptied for the rule to apply.
    std::memset(info.ms_server_ip, 0, sizeof(info.ms_server_ip));
    const uint64_t handle = New(conf_id++, &info);
    EXPECT_EQ(wuj_conf_setiplist(handle, c.list), WUJ_CONF_OK);
    ASSERT_NE(Proxy(handle), nullptr);
    EXPECT_STREQ(Proxy(handle)->conf_info().ms_server_ip, c.server_after) << c.list;
    // The list itself is kept word for word in every case, whatever happened to the server
    // address.
    EXPECT_EQ(Proxy(handle)->server_ip_list(), c.list);
  }
}

TEST_F(WujConfExportTest, ConferenceOperationsReachTheProxy) {
  ASSERT_EQ(wuj_conf_init(nullptr), WUJ_CONF_OK);
  const uint64_t handle = New(9);
  EXPECT_EQ(wuj_conf_join(handle), WUJ_CONF_OK);
  EXPECT_EQ(script_.Count("StartConference"), 1);
  EXPECT_EQ(Proxy(handle)->coms(), CONF_JOIN_COMPONENTS) << "the components load after the join";

  WujConfSessionInfo session = {};
  session.channelId = 11;
  session.sessionId = 12;
  // Needs more than 32 bits, so both user fields can be checked: user_no keeps 0x100000013, while
  // userid takes the low half, 0x13.
  session.userNo = 0x100000013ull;
  snprintf(session.serverIp, sizeof(session.serverIp), "127.0.0.1");
  snprintf(session.udpPort, sizeof(session.udpPort), "4000");
  EXPECT_EQ(wuj_conf_init_session(handle, &session), WUJ_CONF_OK);
  // Refers to the proxy's own record, so it must not be used once the conference is released.
  const WujConfInfo& kept = Proxy(handle)->conf_info();
  EXPECT_EQ(kept.channel_id, 11u);
  EXPECT_EQ(kept.sessionId, 12u);
  EXPECT_EQ(kept.user_no, 0x100000013ull);
  EXPECT_EQ(kept.userid, 0x13u);
  EXPECT_STREQ(kept.udp_port, "4000");
  EXPECT_EQ(wuj_conf_uninit_session(handle), WUJ_CONF_OK);
  EXPECT_EQ(script_.Count("UnInitSession"), 1);

  // Name and value are both given, so the length alone causes the refusal.
  EXPECT_EQ(wuj_conf_update_param(handle, "name", "v", 0), WUJ_CONF_ERR_NULL) << "length 0";
  EXPECT_EQ(wuj_conf_update_param(handle, "name", "v", 1), WUJ_CONF_OK);
  // Without screen share the encoder and surface operations fail, and the
  // exports say so rather than answering success.
  EXPECT_EQ(wuj_conf_set_encoder_method(handle, 3), TC_ERROR_NULL_POINTER);
  // Stored as its low 32 bits, so 0x100000005 becomes the 5 checked below.
  EXPECT_EQ(wuj_conf_set_surfaceview_handle(handle, 0x100000005ull), TC_ERROR_NULL_POINTER);
  // Both settings are remembered although the operations reported an error; a failed return does
  // not mean that nothing was changed.
  EXPECT_EQ(Proxy(handle)->conf_info().encoder_method, 3u);
  EXPECT_EQ(Proxy(handle)->conf_info().surface_view_handle, 5u);
  EXPECT_EQ(wuj_conf_reg_record_callback(handle, 1024, reinterpret_cast<void*>(&IgnoreConfMsg)), WUJ_CONF_OK);
  EXPECT_EQ(log_.Count("Reg_Record_Callback... m_p"), 0u) << "compt 1024 reaches no component";
}

// The negotiation record an application hands back with
// wuj_conf_set_negotiate_data may still be held by the message of the
// wuj_conf_get_negotiate_data that filled it: "MAIN" drops that use (an
// atomic write of the use count) after the caller was woken. The export
// copies the record without its count, so the two never touch one byte
// unordered (ThreadSanitizer's run of this test saw them do it before).
TEST_F(WujConfExportTest, SettingTheNegotiationRecordReadsNoUseCountAnotherThreadChanges) {
  ASSERT_EQ(wuj_conf_init(nullptr), WUJ_CONF_OK);
  const uint64_t handle = New(10);
  ConfNegotiateRecord* record = conf_negotiate_record_new();
  // The record starts with one use, which belongs to this test and is given back in the last line.
  ASSERT_NE(record, nullptr);
  record->max_encode_bit_rate = 1500;
  std::atomic<bool> stop{false};
  // The holder elsewhere takes and drops its uses meanwhile.
  std::thread holder([&] {
    // Each round takes a use before dropping one, so the count moves between 1 and 2 and the
    // record cannot be freed while the export copies it.
    while (!stop.load()) {
      conf_negotiate_record_add_use(record);
      conf_negotiate_record_drop_use(record);
    }
  });
  // Repeated so that some of the copies overlap with a change of the count on the other thread. A
  // single call could easily miss it.
  for (int i = 0; i < 50; ++i) {
    const uint32_t answer = wuj_conf_set_negotiate_data(handle, record);
    // Either answer is accepted because this test is about the memory access and not about whether
    // the data is taken.
    EXPECT_TRUE(answer == WUJ_CONF_OK || answer == TC_ERROR_INIT_FAILED) << answer;
  }
  stop.store(true);
  // Joined before the count is read, which makes the final 1 certain: all the holder's uses are
  // gone and only the test's own is left.
  holder.join();
  EXPECT_EQ(record->use_count, 1u);
  conf_negotiate_record_drop_use(record);
}

}  // namespace

namespace {

// A sink callback on "MAIN" that calls an export while another thread is
// inside an export waiting for "MAIN" (holding the controller lock): the
// waiting thread lets "MAIN" in, so the callback's export answers at once
// and the other thread's call completes as soon as the callback returned,
// with its own result rather than a time-out.
struct Stall {
  // Opened by the callback, telling the test that MAIN is now occupied.
  rtc_testing::Latch in_callback{1};
  // Opened by the test just before its join, so the callback stays on MAIN until the other thread
  // is about to post.
  rtc_testing::Latch posting{1};
  // Lets the callback stall once only. Later messages of the same kind pass straight through and
  // cannot wait on a test that has moved on.
  std::atomic<bool> armed{true};
  // Filled after the creation returned and before the heartbeat that sets off the callback, so the
  // callback never sees the initial 0.
  std::atomic<uint64_t> handle{0};
  std::atomic<uint32_t> callback_result{0};
  std::atomic<bool> callback_done{false};
};
// The way the callback finds its state, since it takes nothing for this from its arguments. Null
// means no test is using it.
Stall* g_stall = nullptr;

// Occupies MAIN, waits until the join is about to be posted, then calls an export from there and
// keeps its result. The wait has a limit, so a broken test ends with a failure instead of hanging.
void StallingCallback(uint64_t, uint32_t msg_id, uint32_t, int64_t, const void*, uint32_t) {
  // The order of the tests matters: the flag is only taken for the right message and with a state
  // present, so other messages do not use up the single stall.
  if (msg_id != 5000 || g_stall == nullptr || !g_stall->armed.exchange(false)) return;
  g_stall->in_callback.CountDown();
  g_stall->posting.Wait(rtc_testing::kPatienceMs);
  g_stall->callback_result.store(wuj_conf_setiplist(g_stall->handle.load(), "10.2.2.2"));
  // Set last, so whoever sees it true can rely on the result stored above.
  g_stall->callback_done.store(true);
}

TEST_F(WujConfExportTest, AnExportFromMainRunsWhileAnotherThreadWaitsForMain) {
  ASSERT_EQ(wuj_conf_init(nullptr), WUJ_CONF_OK);
  Stall stall;
  g_stall = &stall;
  const WujConfInfo info = ConfInfo(5);
  uint64_t handle = 0;
  ASSERT_EQ(wuj_conf_new(StallingCallback, &info, 5189, &handle), WUJ_CONF_OK);
  stall.handle.store(handle);
  // Brings the message the callback waits for. It has to return without waiting for that callback,
  // which is released only two steps further down.
  ASSERT_EQ(wuj_conf_heartbeat(handle), WUJ_CONF_OK);
  ASSERT_TRUE(stall.in_callback.Wait(rtc_testing::kPatienceMs));
  stall.posting.CountDown();
  // Posted to "MAIN", which sits in the callback until its export returned.
  EXPECT_EQ(wuj_conf_join(handle), WUJ_CONF_OK);
  // The join's work is queued on MAIN behind the callback, so by the time the join has returned
  // the callback must have finished, its own export included.
  EXPECT_TRUE(stall.callback_done.load()) << "the join ran before the callback returned";
  // The state lives on this test's stack, and the teardown can still bring callbacks after it is
  // gone.
  g_stall = nullptr;
  EXPECT_EQ(stall.callback_result.load(), WUJ_CONF_OK);
  // The helper's address was already there, so the single entry of the new list does not replace
  // it; the list below shows that the callback's call really took effect.
  EXPECT_STREQ(Proxy(handle)->conf_info().ms_server_ip, "10.0.0.1");
  EXPECT_EQ(Proxy(handle)->server_ip_list(), "10.2.2.2");
}

}  // namespace
