// The screen-share exports over the process's controller and its real
// "MAIN", with the recording conference logic and a recording screen-share
// component: the frame they share and each export reaching its operation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dataconf/apiproxy/conf_controller.h"
#include "dataconf/apiproxy/testing/as_export_fixture.h"
#include "dataconf/apiproxy/testing/controller_test_util.h"
#include "dataconf/apiproxy/testing/fake_conf_logic.h"
#include "dataconf/apiproxy/wuj_conf_api.h"
#include "dataconf/testing/fake_components.h"
#include "support/testing/wait_until.h"

namespace wuj_conf_as_export_test {

using dc_testing::ComponentCall;

constexpr uint64_t kNoConference = 999999;

struct AsExport {
  const char* name;
  std::function<uint32_t(uint64_t)> call;
};

std::vector<AsExport> AsExports() {
  static int window;
  static uint32_t value = 1;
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
  EXPECT_EQ(wuj_conf_as_set_capture_trace(handle, 1), WUJ_CONF_OK) << "kept for the component";
  ASSERT_EQ(wuj_conf_join(handle), WUJ_CONF_OK);
  WujConfSessionInfo session;
  std::memset(&session, 0, sizeof(session));
  session.channelId = 4;
  ASSERT_EQ(wuj_conf_init_session(handle, &session), WUJ_CONF_OK);
  std::vector<std::string> ops = Ops();
  EXPECT_NE(std::find(ops.begin(), ops.end(), "SH_SetCaptureTrace"), ops.end());

  static int window;
  EXPECT_EQ(wuj_conf_as_attach(handle, 5, 2, &window, 0), 440001202u);
  EXPECT_EQ(wuj_conf_as_set_transparentwindow(handle, &window, 2), 440001213u);
  uint8_t three[3] = {};
  WujConfAsParam short_bg = {50, 3, three};
  EXPECT_EQ(wuj_conf_as_setparam(handle, &short_bg), 440000006u);
  EXPECT_TRUE(Ops().empty()) << "refused before the component";

  for (const AsExport& e : AsExports()) EXPECT_EQ(e.call(handle), WUJ_CONF_OK) << e.name;
  EXPECT_EQ(Ops(), (std::vector<std::string>{"SH_Start_Share", "SH_Stop", "SH_Attach", "SH_SetTransparentWindow",
                                             "SH_SetProp", "SH_GetProp", "SH_GetScreenData", "SH_SetCaptureTrace"}));
}

}  // namespace wuj_conf_as_export_test
