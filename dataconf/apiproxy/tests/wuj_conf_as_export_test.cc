// The screen-share exports over the process's controller and its real
// "MAIN", with the recording conference logic and a recording screen-share
// component: the frame they share and each export reaching its operation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "dataconf/apiproxy/conf_controller.h"
#include "dataconf/apiproxy/testing/as_export_fixture.h"
#include "dataconf/apiproxy/testing/controller_test_util.h"
#include "dataconf/apiproxy/testing/fake_conf_logic.h"
#include "dataconf/apiproxy/wuj_conf_api.h"
#include "dataconf/testing/fake_components.h"
#include "support/testing/wait_until.h"
#include "support/thread/callback_slot.h"

namespace wuj_conf_as_export_test {

using dc_testing::ComponentCall;

// No conference is created under this handle. The same calls with it answer WUJ_CONF_ERR_NOT_INIT
// before initialisation and WUJ_CONF_ERR_NULL after it.
constexpr uint64_t kNoConference = 999999;

// The handle is a parameter so that one table can be run in three states: before initialisation,
// with an unknown handle and in a running session.
struct AsExport {
  const char* name;
  std::function<uint32_t(uint64_t)> call;
};

// The returned lambdas outlive this function and capture nothing, so what they point to has to be
// static. The order of the entries matters as well, because the test compares the recorded
// operations in the same order.
std::vector<AsExport> AsExports() {
  static int window;
  static uint32_t value = 1;
  // The length 4 matches the uint32_t it points to. The same parameter with length 3 is refused in
  // the tests below.
  static WujConfAsParam param = {50, 4, &value};
  static char screen[64];
  return {
      {"start_share", [](uint64_t h) { return wuj_conf_as_start_share(h); }},
      {"stop", [](uint64_t h) { return wuj_conf_as_stop(h); }},
      {"attach", [](uint64_t h) { return wuj_conf_as_attach(h, 5, 5, &window, 0); }},
      {"set_transparentwindow", [](uint64_t h) { return wuj_conf_as_set_transparentwindow(h, &window, 1); }},
      {"setparam", [](uint64_t h) { return wuj_conf_as_setparam(h, &param); }},
      {"getparam", [](uint64_t h) { return wuj_conf_as_getparam(h, &param); }},
      {"get_screendata", [](uint64_t h) { return wuj_conf_as_get_screendata(h, screen); }},
      {"set_capture_trace", [](uint64_t h) { return wuj_conf_as_set_capture_trace(h, 1); }},
  };
}

class WujConfAsExportTest : public dc_testing::AsExportFixture {};

TEST_F(WujConfAsExportTest, TheFrameAndEachExportsOperation) {
  // This loop needs the library to be uninitialised when the test starts.
  for (const AsExport& e : AsExports()) {
    EXPECT_EQ(e.call(kNoConference), WUJ_CONF_ERR_NOT_INIT) << e.name << " before wuj_conf_init";
  }
  ASSERT_EQ(wuj_conf_init(nullptr), WUJ_CONF_OK);
  for (const AsExport& e : AsExports()) {
    EXPECT_EQ(e.call(kNoConference), WUJ_CONF_ERR_NULL) << e.name << " for an unknown handle";
  }
  const WujConfInfo info = dc_testing::ConfInfo(61);
  uint64_t handle = 0;
  ASSERT_EQ(wuj_conf_new(dc_testing::IgnoreConfMsg, &info, 5189, &handle), WUJ_CONF_OK);
  EXPECT_EQ(wuj_conf_as_start_share(handle), 440000403u) << "before the join";
  // Unlike start_share, this setting is accepted before the join. It is held back and handed over
  // later, which the search through the operations after wuj_conf_init_session confirms.
  EXPECT_EQ(wuj_conf_as_set_capture_trace(handle, 1), WUJ_CONF_OK) << "kept for the component";
  ASSERT_EQ(wuj_conf_join(handle), WUJ_CONF_OK);
  WujConfSessionInfo session;
  std::memset(&session, 0, sizeof(session));
  session.channelId = 4;
  ASSERT_EQ(wuj_conf_init_session(handle, &session), WUJ_CONF_OK);
  // Reading the operations also empties the record, which the check for no operations further down
  // relies on. The test searches for one name because starting the session may cause other
  // operations too.
  std::vector<std::string> ops = Ops();
  EXPECT_NE(std::find(ops.begin(), ops.end(), "SH_SetCaptureTrace"), ops.end());

  static int window;
  // The third argument decides here: 2 is refused, while the table's attach passes 5 and succeeds.
  EXPECT_EQ(wuj_conf_as_attach(handle, 5, 2, &window, 0), 440001202u);
  // The switch accepts 1, as in the table, but 2 is refused with a code of its own.
  EXPECT_EQ(wuj_conf_as_set_transparentwindow(handle, &window, 2), 440001213u);
  uint8_t three[3] = {};
  WujConfAsParam short_bg = {50, 3, three};
  EXPECT_EQ(wuj_conf_as_setparam(handle, &short_bg), 440000006u);
  EXPECT_TRUE(Ops().empty()) << "refused before the component";

  for (const AsExport& e : AsExports()) EXPECT_EQ(e.call(handle), WUJ_CONF_OK) << e.name;
  // Eight exports give eight operations in table order, so an extra, missing or reordered call
  // fails the comparison.
  EXPECT_EQ(Ops(), (std::vector<std::string>{"SH_Start_Share", "SH_Stop", "SH_Attach", "SH_SetTransparentWindow",
                                             "SH_SetProp", "SH_GetProp", "SH_GetScreenData", "SH_SetCaptureTrace"}));
}

// Inside a callback on a thread other than "MAIN" (a test thread inside a
// call out, as the decoder's thread is inside its notice) no export waits
// for "MAIN", which may be waiting for that callback: a change is posted
// and answers 0, and the changes reach the component in the order they
// were called; what "MAIN" would refuse before the component is refused
// where the caller is; a query answers 440000011 and touches nothing.
TEST_F(WujConfAsExportTest, InsideACallbackOffMainChangesArePostedAndQueriesRefused) {
  ASSERT_EQ(wuj_conf_init(nullptr), WUJ_CONF_OK);
  const WujConfInfo info = dc_testing::ConfInfo(62);
  uint64_t h = 0;
  ASSERT_EQ(wuj_conf_new(dc_testing::IgnoreConfMsg, &info, 5189, &h), WUJ_CONF_OK);
  ASSERT_EQ(wuj_conf_join(h), WUJ_CONF_OK);
  WujConfSessionInfo session;
  std::memset(&session, 0, sizeof(session));
  session.channelId = 4;
  ASSERT_EQ(wuj_conf_init_session(h, &session), WUJ_CONF_OK);
  // Drops what the join and the session start have recorded, so that the exact comparison at the
  // end sees only the calls made below.
  Ops();

  static int window;
  static uint32_t on = 1;
  static uint8_t three[3] = {};
  static WujConfAsParam switch_on = {50, 4, &on};
  static WujConfAsParam short_switch = {50, 3, three};
  alignas(8) static uint8_t share[512];
  static char screen[64];
  static char camera[1280];
  static WujConfAsDisplayInfo displays[2];
  static uint32_t count = 2;
  static uint8_t prepared[64];
  // The buffers are filled with a known pattern so that any write by a refused query can be seen.
  // 0x5A is 90, which fits a signed char, so the later comparison holds whether char is signed or
  // not.
  std::memset(camera, 0x5A, sizeof(camera));
  std::memset(displays, 0x5A, sizeof(displays));
  // The answer and the operation are separate because a posted change returns before the component
  // has run it.
  struct Row {
    const char* name;
    std::function<uint32_t(uint64_t)> call;
    uint32_t answer;
    const char* op;  // what reaches the component, null: nothing
  };
  // Changes, refused changes and queries are mixed on purpose of order: the rows with an
  // operation, read from top to bottom, form the sequence expected of the component.
  const Row rows[] = {
      {"start_share", [](uint64_t h) { return wuj_conf_as_start_share(h); }, WUJ_CONF_OK, "SH_Start_Share"},
      {"attach", [](uint64_t h) { return wuj_conf_as_attach(h, 5, 5, &window, 0); }, WUJ_CONF_OK, "SH_Attach"},
      {"attach on channel 2", [](uint64_t h) { return wuj_conf_as_attach(h, 5, 2, &window, 0); }, 440001202u,
       nullptr},
      {"setparam", [](uint64_t h) { return wuj_conf_as_setparam(h, &switch_on); }, WUJ_CONF_OK, "SH_SetProp"},
      {"setparam of a short switch", [](uint64_t h) { return wuj_conf_as_setparam(h, &short_switch); }, 440000006u,
       nullptr},
      {"stop_recv", [](uint64_t h) { return wuj_conf_as_stop_recv(h, 7, 0); }, WUJ_CONF_OK, "SH_Stop_Recv"},
      {"stop", [](uint64_t h) { return wuj_conf_as_stop(h); }, WUJ_CONF_OK, "SH_Stop"},
      {"get_share_data", [](uint64_t h) { return wuj_conf_get_share_data(h, share); }, WUJ_CONF_ERR_IN_CALLBACK,
       nullptr},
      {"get_screendata", [](uint64_t h) { return wuj_conf_as_get_screendata(h, screen); }, WUJ_CONF_ERR_IN_CALLBACK,
       nullptr},
      {"get_displayinfo", [](uint64_t h) { return wuj_conf_as_get_displayinfo(h, displays, 2, &count); },
       WUJ_CONF_ERR_IN_CALLBACK, nullptr},
      {"get_sharing_camera", [](uint64_t h) { return wuj_conf_as_get_sharing_camera(h, camera); },
       WUJ_CONF_ERR_IN_CALLBACK, nullptr},
      {"prepare_share", [](uint64_t h) { return wuj_conf_as_prepare_share(h, prepared); }, WUJ_CONF_ERR_IN_CALLBACK,
       nullptr},
  };
  std::vector<uint32_t> answers;
  // Only this thread fills answers, and the test reads it after the join, so no lock is needed.
  std::thread callback([&] {
    // Marks the thread as being inside a callback for as long as the object lives, so it has to
    // stay in scope for the whole loop.
    rtc_thread::CallOutMark inside;
    for (const Row& row : rows) answers.push_back(row.call(h));
  });
  callback.join();
  // A waited call from this thread comes after what was posted before it.
  ASSERT_EQ(wuj_conf_as_set_sharetype(h, 1), WUJ_CONF_OK);
  std::vector<std::string> expected;
  // Five rows name an operation, so with the closing SH_SetSharingType the component must have
  // seen exactly six.
  for (size_t i = 0; i < answers.size(); ++i) {
    EXPECT_EQ(answers[i], rows[i].answer) << rows[i].name << " inside the callback";
    if (rows[i].op != nullptr) expected.push_back(rows[i].op);
  }
  expected.push_back("SH_SetSharingType");
  EXPECT_EQ(Ops(), expected) << "the posted changes, in order, and no query";
  for (char byte : camera) ASSERT_EQ(byte, 0x5A) << "the refused camera query wrote";
  // The records are compared byte by byte, so that a write to any field or to padding between
  // fields is noticed.
  const uint8_t* display_bytes = reinterpret_cast<const uint8_t*>(displays);
  for (size_t i = 0; i < sizeof(displays); ++i) ASSERT_EQ(display_bytes[i], 0x5A) << "the refused display query wrote";
}

}  // namespace wuj_conf_as_export_test
