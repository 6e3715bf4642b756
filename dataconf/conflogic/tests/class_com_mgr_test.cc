// The component manager with recording fake components: which components a
// request creates, the two unload modes, attachment order, failures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dataconf/conflogic/class_com_mgr.h"
#include "dataconf/mcs/testing/mc_log_capture.h"
#include "dataconf/testing/fake_components.h"

namespace {

using dc_testing::FakeComponentScript;

// The created column includes what the preload made: with 0x200 already there, a request for 0x202
// adds one component and the total is 2. Bits above 0xFFFF are dropped first, so 0x10202 acts as
// 0x202 and 0x30000 as 0.
TEST(ClassComMgr, LoadRequestsCreateOnlyWhatIsMissing) {
  struct Case {
    const char* name;
    uint32_t preload;
    uint32_t request;
    uint32_t mask_after;
    int created;
  } cases[] = {
      {"annotation only", 0, 0x400, 0, 0},
      {"both", 0, 0x202, 0x202, 2},
      {"whiteboard already loaded", 0x200, 0x202, 0x202, 2},
      {"bits above 0xFFFF ignored", 0, 0x10202, 0x202, 2},
      {"high bits alone", 0, 0x30000, 0, 0},
  };
  for (const Case& c : cases) {
    FakeComponentScript script;
    CClassComMgr mgr;
    if (c.preload != 0) mgr.LoadConfComponent(c.preload, 0);
    int before = script.created;
    // The call answers 1 in each case, even when nothing was created. The mask is what tells the
    // outcome.
    EXPECT_EQ(mgr.LoadConfComponent(c.request, 0), 1u) << c.name;
    EXPECT_EQ(mgr.loaded_mask(), c.mask_after) << c.name;
    EXPECT_EQ(script.created, c.created) << c.name;
    if (c.preload == 0x200) {
      EXPECT_EQ(script.created - before, 1) << "only screen share is new";
    }
    mgr.UnLoadConfComponent(COM_UNLOAD_RELEASE, 1);
    // Each created component must also be destroyed by the release, so none is lost or left over
    // for the next case.
    EXPECT_EQ(script.destroyed, script.created) << c.name;
  }
}

// Bit 0x400 is accepted but yields no object: the load step logs a null address, a failure line
// follows, and no record is kept.
TEST(ClassComMgr, AnnotationRequestLogsANullAddress) {
  FakeComponentScript script;
  mc_testing::LogCapture capture;
  CClassComMgr mgr;
  mgr.LoadConfComponent(0x400, 0);
  EXPECT_EQ(capture.Count("[Conf][Load][Step][5/7][create object IID_COMPONENT_KORVIX_WB][Obj:0x0]"), 1u);
  EXPECT_EQ(capture.Count("Failed COM name = RavuVavived"), 1u);
  EXPECT_EQ(mgr.count(), 0u);
}

// A component whose initialisation returns an error stays in the mask, can still be found and
// still receives the user data interface. Callers therefore cannot read a set bit as proof of a
// successful start.
TEST(ClassComMgr, InitializeFailureKeepsTheComponentLoaded) {
  FakeComponentScript script;
  script.initialize_result = 7;
  CClassComMgr mgr;
  mgr.LoadConfComponent(0x2, 0);
  EXPECT_EQ(mgr.loaded_mask(), 0x2u);
  ASSERT_NE(mgr.find(IID_COMPONENT_AS), nullptr);
  EXPECT_EQ(script.Count(IID_COMPONENT_AS, "SetConfUserData"), 1);
  mgr.UnLoadConfComponent(COM_UNLOAD_RELEASE, 1);
}

// Here the object itself cannot be made, so its bit goes away: 0x202 ends as 0x2. The failure does
// not stop the other component from loading.
TEST(ClassComMgr, FactoryFailureClearsTheBitAndKeepsNoRecord) {
  FakeComponentScript script;
  script.create_ds = false;
  CClassComMgr mgr;
  mgr.LoadConfComponent(0x202, 0);
  EXPECT_EQ(mgr.loaded_mask(), 0x2u);
  EXPECT_EQ(mgr.find(IID_COMPONENT_WB), nullptr);
  EXPECT_EQ(mgr.count(), 1u);
  mgr.UnLoadConfComponent(COM_UNLOAD_RELEASE, 1);
}

// Shows the two stages in order. Uninitialising keeps objects and mask so a later release can
// still reach them, and only the release destroys them and empties the table.
TEST(ClassComMgr, UnloadModes) {
  FakeComponentScript script;
  CClassComMgr mgr;
  {
    mc_testing::LogCapture capture;
    EXPECT_EQ(mgr.UnLoadConfComponent(COM_UNLOAD_RELEASE, 1), 1u);
    EXPECT_TRUE(capture.Lines().empty()) << "a release unload of nothing logs nothing";
  }
  mgr.LoadConfComponent(0x202, 0);
  mgr.UnLoadConfComponent(COM_UNLOAD_UNINIT_ONLY, 1);
  EXPECT_EQ(script.Count(IID_COMPONENT_WB, "UnInitialize"), 1);
  EXPECT_EQ(script.Count(IID_COMPONENT_AS, "UnInitialize"), 1);
  EXPECT_EQ(mgr.loaded_mask(), 0x202u) << "uninitialised components stay loaded";
  EXPECT_EQ(script.destroyed, 0);
  mgr.UnLoadConfComponent(COM_UNLOAD_RELEASE, 1);
  EXPECT_EQ(script.Count(IID_COMPONENT_WB, "Release"), 1);
  EXPECT_EQ(script.Count(IID_COMPONENT_AS, "Release"), 1);
  EXPECT_EQ(script.destroyed, 2);
  EXPECT_EQ(mgr.loaded_mask(), 0u);
  EXPECT_EQ(mgr.count(), 0u);
}

TEST(ClassComMgr, NodeAndSessionAttachment) {
  FakeComponentScript script;
  CClassComMgr mgr;
  mgr.LoadConfComponent(0x202, 0);
  // Loading makes calls of its own, so the list is emptied to leave only the attachments for the
  // exact comparison.
  script.calls.clear();
  mgr.SetDataNodeID(nullptr, 33);
  std::vector<std::string> expected = {"512:AttachNodeInfo", "2:AttachNodeInfo"};
  EXPECT_EQ(script.Ops(), expected) << "creation order: whiteboard first";
  EXPECT_EQ(script.calls[0].value, 33u);

  script.calls.clear();
  // Session type 5 belongs to the component with id 2, which alone gets session 9. Type 99 below
  // matches no component, so it is logged and changes nothing.
  mgr.SessionInviteInd(nullptr, 9, 5, 0, 0, nullptr);
  EXPECT_EQ(script.Ops(), std::vector<std::string>{"2:AttachSessionInfo"});
  EXPECT_EQ(mgr.find(IID_COMPONENT_AS)->session_id, 9);

  script.calls.clear();
  mc_testing::LogCapture capture;
  mgr.SessionInviteInd(nullptr, 4, 99, 0, 0, nullptr);
  EXPECT_TRUE(script.calls.empty());
  EXPECT_EQ(mgr.find(IID_COMPONENT_WB)->session_id, 0);
  EXPECT_EQ(capture.Count("SessionInviteInd()... sess_id = 4, sess_type = 99"), 1u);
  mgr.UnLoadConfComponent(COM_UNLOAD_RELEASE, 1);
}

// The version is set first and must survive the later record: the kept value is 3, not the 77 that
// the record brings.
TEST(ClassComMgr, InitRecordCopiesItsPartsAndKeepsTheServerVersion) {
  CClassComMgr mgr;
  ComInitParam version;
  memset(&version, 0, sizeof(version));
  version.ms_version[0] = 3;
  version.ms_version[3] = 9;
  mgr.SetMsVersion(&version);
  ComInitParam param;
  // Filling with 0xAB first leaves the path without a terminator and marks every byte not set
  // afterwards, so anything copied by mistake shows up.
  memset(&param, 0xAB, sizeof(param));  // an unterminated trace path
  param.ms_version[0] = 77;
  param.data_bit_rate = 1234;
  param.session_id = 8;
  mgr.SetComInitParam(&param);
  const ComInitParam& kept = mgr.com_init_param();
  EXPECT_EQ(kept.ms_version[0], 3u);
  EXPECT_EQ(kept.ms_version[3], 9u);
  EXPECT_EQ(kept.data_bit_rate, 1234u);
  EXPECT_EQ(kept.session_id, 8u);
  EXPECT_EQ(strnlen(kept.trace_path, sizeof(kept.trace_path)), 255u);
  const uint8_t* raw = reinterpret_cast<const uint8_t*>(&kept);
  // The source held 0xAB here, so zeros prove that the record is copied part by part and not as
  // one block.
  for (size_t i = 404; i < sizeof(kept); ++i) ASSERT_EQ(raw[i], 0) << "byte " << i;
}

TEST(ClassComMgr, ComponentNames) {
  CClassComMgr mgr;
  wchar_t name[8];
  // The size counts wide characters including the terminator, so a room of 8 keeps 7 letters. An
  // unknown id gets a fixed text instead of an empty name.
  mgr.GetComponentName(IID_COMPONENT_WB, name, 8);
  EXPECT_EQ(std::wstring(name), L"Whitebo");
  wchar_t full[64];
  mgr.GetComponentName(77, full, 64);
  EXPECT_EQ(std::wstring(full), L"invalid component");
}

}  // namespace
