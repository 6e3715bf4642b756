// The fixture of the screen-share export tests: the process's controller
// and its real "MAIN" with the recording conference logic and a recording
// screen-share component, uninitialised after each test (which waits for
// "MAIN" to be gone).
#ifndef DATACONF_APIPROXY_TESTING_AS_EXPORT_FIXTURE_H
#define DATACONF_APIPROXY_TESTING_AS_EXPORT_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataconf/apiproxy/testing/controller_test_util.h"
#include "dataconf/apiproxy/testing/fake_conf_logic.h"
#include "dataconf/apiproxy/wuj_conf_api.h"
#include "dataconf/testing/fake_components.h"
#include "support/testing/wait_until.h"

namespace dc_testing {

class AsExportFixture : public ::testing::Test {
 protected:
  AsExportFixture() : as_(&components_) { script_.components[IID_COMPONENT_AS] = as_.base(); }
  void TearDown() override {
    wuj_conf_uninit();
    EXPECT_TRUE(rtc_testing::WaitUntil([] { return ThreadsNamed("MEETING_MAIN") == 0; }));
  }
  // The component's calls since the last look; read while "MAIN" is idle
  // (every export waited for it or ran here).
  std::vector<std::string> Ops() {
    std::vector<std::string> ops;
    for (const ComponentCall& call : components_.calls) ops.push_back(call.op);
    components_.calls.clear();
    return ops;
  }

  FakeLogicScript script_;
  FakeComponentScript components_;
  FakeAsComponent as_;
};

}  // namespace dc_testing

#endif  // DATACONF_APIPROXY_TESTING_AS_EXPORT_FIXTURE_H
