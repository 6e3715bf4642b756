// The engine's external configuration (device lists from untrusted JSON)
// and the message and hook registrations: bounded lists, wrong types
// skipped, bad text refused without change, whitelist validation, message
// types with and without handles, report callbacks.
#include <atomic>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "video_engine/engine/blacklist_impl.h"
#include "video_engine/engine/tests/oxe_engine_fixture.h"
#include "video_engine/system/ops_report.h"
#include "video_engine/system/tests/engine_test_waits.h"

namespace oxe_engine_config_msg_test {

using namespace oxe_engine;

// The device lists and the report switch belong to the process, not to one engine, so a test would
// otherwise inherit what the one before it stored.
class ConfigFixture : public oxe_engine_testing::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    // Done before the engine starts, so every test in this fixture begins with empty lists.
    ResetDeviceListsForTesting();
    Start();
  }
  void TearDown() override {
    ResetDeviceListsForTesting();
    // One test leaves the switch off; turning it on again here keeps that from reaching later
    // tests.
    SetOpsReportEnabled(true);
    EngineFixture::TearDown();
  }
  // The length goes along without the terminator, so an empty string arrives as a valid pointer
  // with length 0, a different case from the null pointer tried separately below.
  int32_t Config(const std::string& text) {
    return OXE_V_Engine_ExternalConfig(text.c_str(), static_cast<uint32_t>(text.size()));
  }
};

TEST_F(ConfigFixture, StringListsKeepStringsOnlyAndAtMostAHundred) {
  EXPECT_EQ(Config(R"({"h264AssemblerBlackList": ["a", 5, "b"]})"), 0);
  EXPECT_EQ(H264AssemblerBlacklist(), (std::vector<std::string>{"a", "b"}));
  // One key fills two lists: the SCC assembler list was not named in the text, yet holds the same
  // strings.
  EXPECT_EQ(SccAssemblerBlacklist(), (std::vector<std::string>{"a", "b"}));
  std::string many = R"({"h265SccBlackList": [)";
  // Builds "d0","d1" up to "d149", with a comma before each but the first. The first hundred are
  // kept, so the last one stored is d99.
  for (int i = 0; i < 150; ++i) many += (i ? ",\"d" : "\"d") + std::to_string(i) + "\"";
  many += "]}";
  EXPECT_EQ(Config(many), 0);
  const std::vector<std::string> scc = H265SccBlacklist();
  // An assertion, because front() and back() on an empty vector are undefined.
  ASSERT_EQ(scc.size(), 100u);
  EXPECT_EQ(scc.front(), "d0");
  EXPECT_EQ(scc.back(), "d99");
}

TEST_F(ConfigFixture, BadTextChangesNothing) {
  // The stored "x" is the marker: a refused text that cleared or replaced the list would show.
  ASSERT_EQ(Config(R"({"h265SccBlackList": ["x"]})"), 0);
  // The second text holds a complete "y" inside an unclosed object, so applying keys before the
  // whole text is read would be caught. "null" is well-formed JSON but no object, and is refused
  // too.
  const char* bad[] = {"not json", "{\"h265SccBlackList\": [\"y\"", "", "null", "[1,2"};
  for (const char* text : bad) {
    EXPECT_EQ(Config(text), -1) << text;
    EXPECT_EQ(H265SccBlacklist(), (std::vector<std::string>{"x"})) << text;
  }
  EXPECT_EQ(OXE_V_Engine_ExternalConfig(nullptr, 0), -1);
  // Keys of the wrong type are skipped, the rest applies.
  EXPECT_EQ(Config(R"({"h265SccBlackList": "z", "h264AssemblerBlackList": {"a": 1}})"), 0);
  EXPECT_EQ(H265SccBlacklist(), (std::vector<std::string>{"x"}));
  EXPECT_TRUE(H264AssemblerBlacklist().empty());
  // Comments are kept by the reader rather than refused.
  EXPECT_EQ(Config("{ /* c */ \"h265SccBlackList\": [] }"), 0);
  EXPECT_TRUE(H265SccBlacklist().empty());
}

TEST_F(ConfigFixture, OperationsSwitchTakesBooleansOnly) {
  SetOpsReportEnabled(true);
  EXPECT_EQ(Config(R"({"enableOpsUpload": 1})"), 0);
  EXPECT_TRUE(OpsReportEnabled());
  EXPECT_EQ(Config(R"({"enableOpsUpload": "false"})"), 0);
  EXPECT_TRUE(OpsReportEnabled());
  // Only a real boolean moves the switch; the number and the quoted word before it were accepted
  // with 0 but left it on.
  EXPECT_EQ(Config(R"({"enableOpsUpload": false})"), 0);
  EXPECT_FALSE(OpsReportEnabled());
}

TEST_F(ConfigFixture, WhitelistElementsAreValidatedAndMerged) {
  // Of the seven elements two survive: the "range" one with empty versions and the "contain" one,
  // whose "1..3.4" may leave a part empty. The others fail on an unknown relation, a two-part
  // version, an empty driver, a platform given as text, and not being an object.
  const std::string text = R"({"h265HardDecWhiteList": [
      {"relation": "contains", "platform": 1, "driver": "d", "version": ["1.2.3.4"]},
      {"relation": "equal", "platform": 1, "driver": "d", "version": ["1.2"]},
      {"relation": "equal", "platform": 1, "driver": "", "version": ["1.2.3.4"]},
      {"relation": "range", "platform": "1", "driver": "d", "version": ["1.2.3.4"]},
      {"relation": "range", "platform": 2, "driver": "d", "version": ["", ""]},
      {"relation": "contain", "platform": 3, "driver": "gpu", "version": ["1..3.4", "2.0.0.0"]},
      "not an object"]})";
  EXPECT_EQ(Config(text), 0);
  std::vector<WhitelistEntry> list = H265HardDecodeWhitelist();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].relation, WhitelistRelation::kRange);
  EXPECT_EQ(list[1].maxVersion, "2.0.0.0");
  // The same entry with a new platform changes only its platform.
  EXPECT_EQ(Config(R"({"h265HardDecWhiteList": [
      {"relation": "range", "platform": 9, "driver": "d", "version": [""]}]})"), 0);
  list = H265HardDecodeWhitelist();
  // Still two: the single empty version matches the stored pair of empty ones, so platform 2
  // becomes 9 in place.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].platform, 9);
}

// Runs without an engine or the fixture, so it resets the lists itself at both ends.
TEST(DeviceLists, ReplacementIgnoresOrderAndMergeReportsChange) {
  ResetDeviceListsForTesting();
  SetH265SccBlacklist({"b", "a"});
  SetH265SccBlacklist({"a", "b"});
  EXPECT_EQ(H265SccBlacklist(), (std::vector<std::string>{"b", "a"}));  // no change
  SetH265SccBlacklist({});
  EXPECT_TRUE(H265SccBlacklist().empty());
  std::vector<WhitelistEntry> stored;
  WhitelistEntry e;
  e.relation = WhitelistRelation::kEqual;
  e.driver = "x";
  // The duplicate inside one call is merged as well: one entry is stored, and the result is true
  // because the list grew.
  EXPECT_TRUE(AddWhiteList(&stored, {e, e}));
  EXPECT_EQ(stored.size(), 1u);
  EXPECT_FALSE(AddWhiteList(&stored, {e}));
  struct VersionCase {
    const char* text;
    bool ok;
  };
  // A version is either empty or has exactly three dots, with digits or nothing between them.
  const VersionCase versions[] = {{"", true}, {"1.2.3.4", true}, {"...", true},
                                  {"1.2", false}, {"1.2.3.4.5", false}, {"1.a.3.4", false}};
  for (const VersionCase& v : versions) EXPECT_EQ(IsVersionText(v.text), v.ok) << v.text;
  ResetDeviceListsForTesting();
}

using Messages = ConfigFixture;

TEST_F(Messages, TypeAndHandleChecks) {
  int record = 0;
  auto fn = [](uint64_t, uint32_t, void*) -> int32_t { return 0; };
  EXPECT_EQ(OXE_V_Engine_SetMsgCallback(1, 750, &record, fn), OXE_V_ERR_BAD_PARAM);
  EXPECT_TRUE(ErrorLogHas("type:750) failed!"));
  // The same type with a null handle gets a different error, so the answer depends on the handle
  // as well as the type.
  EXPECT_EQ(OXE_V_Engine_SetMsgCallback(1, 750, nullptr, fn), OXE_V_ERR_BAD_HANDLE);
  EXPECT_EQ(OXE_V_Engine_SetMsgCallback(1, 400, nullptr, fn), OXE_V_ERR_BAD_HANDLE);
  // 415 takes a null handle onto the decoder path, where no channel matches.
  EXPECT_EQ(OXE_V_Engine_SetMsgCallback(1, 415, nullptr, fn), OXE_V_ERR_BAD_HANDLE);
  EXPECT_EQ(OXE_V_Engine_SetMsgCallback(1, 600, &record, fn), OXE_V_ERR_UNSUPPORTED);
  EXPECT_EQ(OXE_V_Engine_SetMsgCallback(1, 102, nullptr, fn), 0);
  // The engine-wide camera-change and capture-failure types: removing a
  // callback nobody registered finds an empty slot, which the media layer's
  // unload relies on.
  for (uint32_t type : {100u, 105u}) {
    EXPECT_EQ(OXE_V_Engine_SetMsgCallback(0, type, nullptr, nullptr), 0) << "type " << type;
  }
  // The record is no channel either, so the error shows that a hook id of 0 or 17 is reported
  // ahead of the handle. With id 5 the handle decides.
  EXPECT_EQ(OXE_V_DFX_SetHookCallback(&record, 1, 0, nullptr), OXE_V_ERR_BAD_PARAM);
  EXPECT_TRUE(ErrorLogHas("Notify ePID(0) is not support!"));
  EXPECT_EQ(OXE_V_DFX_SetHookCallback(&record, 1, 17, nullptr), OXE_V_ERR_BAD_PARAM);
  EXPECT_EQ(OXE_V_DFX_SetHookCallback(nullptr, 1, 5, nullptr), OXE_V_ERR_BAD_HANDLE);
  EXPECT_EQ(OXE_V_DFX_SetHookCallback(&record, 1, 5, nullptr), OXE_V_ERR_BAD_HANDLE);
  EXPECT_EQ(OXE_V_Hook_Enable(), 0);
}

TEST_F(Messages, NothingRegistersWhileStopped) {
  // The fixture started the engine; its teardown copes with one already stopped.
  ASSERT_EQ(OXE_V_Engine_Exit(), 0);
  auto fn = [](uint64_t, uint32_t, void*) -> int32_t { return 0; };
  EXPECT_EQ(OXE_V_Engine_SetMsgCallback(1, 700, nullptr, fn), OXE_V_ERR_NOT_INITED);
  EXPECT_EQ(OXE_V_Engine_ExternalConfig("{}", 2), OXE_V_ERR_NOT_INITED);
}

// The callbacks must convert to plain function pointers and so capture nothing, which is why they
// count in globals. Atomic, since the trace's writer may call them while the test's thread reads.
std::atomic<int> g_reports{0};
std::atomic<int> g_first_reports{0};

TEST_F(Messages, ReportRegistrationReplacesAndReportsTheBuildOnce) {
  g_reports = 0;
  g_first_reports = 0;
  SetOpsReportEnabled(true);
  auto first = [](uint64_t, uint32_t type, void* payload) -> int32_t {
    if (type == OXE_V_MSG_LOG_REPORT && payload != nullptr) ++g_first_reports;
    return 0;
  };
  auto second = [](uint64_t user, uint32_t type, void* payload) -> int32_t {
    const char* const* words = static_cast<const char* const*>(payload);
    // Registered with user value 5, yet the build's report arrives with 0. The payload is an array
    // of C strings whose first word is the tag.
    if (type == OXE_V_MSG_LOG_REPORT && user == 0 &&
        std::string(words[0]) == "BUILD_TIME_TAG") {
      ++g_reports;
    }
    return 0;
  };
  // The build's report is queued at the registration and handed on by the
  // trace's writer.
  EXPECT_EQ(OXE_V_Engine_SetMsgCallback(5, 700, nullptr, first), 0);
  ASSERT_TRUE(engine_test_waits::DeliverQueuedReports());
  EXPECT_EQ(g_first_reports.load(), 1);
  EXPECT_EQ(OXE_V_Engine_SetMsgCallback(5, 700, nullptr, second), 0);
  // Each registration queues the build's report again, but only for the callback now in place: the
  // first stays at 1 and the second reaches 1.
  ASSERT_TRUE(engine_test_waits::DeliverQueuedReports());
  EXPECT_EQ(g_first_reports.load(), 1);
  EXPECT_EQ(g_reports.load(), 1);
  EXPECT_EQ(OXE_V_Engine_SetMsgCallback(5, 700, nullptr, nullptr), 0);
}

}  // namespace oxe_engine_config_msg_test
