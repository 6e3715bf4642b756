// The conference logic over a recording conference and fake components:
// its state table, the join record, component loading and the user manager.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "dataconf/conflogic/class_conf_mgr.h"
#include "dataconf/conflogic/conf_logic_codes.h"
#include "dataconf/mcs/mc_misc.h"
#include "dataconf/mcs/testing/mc_log_capture.h"
#include "dataconf/testing/fake_components.h"
#include "dataconf/testing/fake_conf_core.h"

namespace {

using dc_testing::FakeComponentScript;
using dc_testing::FakeConfCore;
using dc_testing::FakeConfCoreFactory;
using dc_testing::RecordingSink;

// Cleared as a whole first, so the fields a test does not set are zero and not leftover stack
// contents.
ConfLogicInitRecord InitRecord() {
  ConfLogicInitRecord record;
  memset(&record, 0, sizeof(record));
  record.os_type = 7;
  record.dev_type = 3;
  snprintf(record.trace_path, sizeof(record.trace_path), "/tmp/trace");
  return record;
}

// The smallest record that joins: the conference id, site id and server address must all be
// present, as the test with unusable information shows. Tests start from this and change one thing
// at a time. The fixed join time makes the login id's date part predictable.
WujConfInfo JoinInfo() {
  WujConfInfo info;
  memset(&info, 0, sizeof(info));
  info.conf_id = 77;
  info.userid = 4242;
  snprintf(info.site_id, sizeof(info.site_id), "ABCD");
  snprintf(info.ms_server_ip, sizeof(info.ms_server_ip), "10.0.0.1");
  snprintf(info.user_name, sizeof(info.user_name), "Alice");
  info.M = 2;
  info.T = 5;
  info.join_time = 1700000000;  // 2023-11-14 22:13:20 UTC, a Tuesday
  return info;
}

// A deterministic random source for login ids.
uint32_t g_next_random = 0;
// Hands out 0, 1, 2 and so on from wherever a test sets the counter, one value per call, in host
// byte order. A request shorter than 4 bytes gets the first bytes only, and bytes beyond the
// fourth are left unwritten.
int CountingRandom(uint8_t* buffer, int length) {
  uint32_t value = g_next_random++;
  memcpy(buffer, &value, static_cast<size_t>(length < 4 ? length : 4));
  return 0;
}

class ConfLogicTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Only an initialised logic is shut down, so tests that already called UnInitialize are not
    // closed twice. The random source is set by a free function and would outlast the fixture, so
    // it is taken back after each test.
    if (logic_.status() & CONF_STATUS_INIT) logic_.UnInitialize();
    set_conf_random_source(nullptr);
  }
  void Init(uint32_t options = 0) {
    ConfLogicInitRecord record = InitRecord();
    // A failed ASSERT leaves this helper only, and the calling test would run on.
    ASSERT_EQ(logic_.Initialize(options, &record), TC_OK);
    logic_.reg_conference_event(&sink_);
  }
  // The fake's record can still be read after UnInitialize, which is how a test sees that the
  // conference was destroyed.
  FakeConfCore* core() { return factory_.last(); }

  // Declaration order matters: members are destroyed in reverse, so the logic goes first while the
  // fakes and the sink it reports to still exist.
  FakeComponentScript components_;
  FakeConfCoreFactory factory_;
  RecordingSink sink_;
  CClassConfMgr logic_;
};

// Walks one logic through its life. The status goes from INIT to INIT with JOINED, then INIT with
// LEFT, and UnInitialize removes INIT but keeps LEFT. Every call made out of turn must be refused
// with its own code and leave the state as it was.
TEST_F(ConfLogicTest, StateTable) {
  ConfLogicInitRecord record = InitRecord();
  WujConfInfo info = JoinInfo();
  EXPECT_EQ(logic_.join_conference(&info), TC_ERROR_NULL_POINTER) << "no conference before Initialize";
  EXPECT_EQ(logic_.Initialize(0, nullptr), TC_ERROR_INVALID_PARAM);
  EXPECT_EQ(logic_.Initialize(0, &record), TC_OK);
  EXPECT_EQ(logic_.Initialize(0, &record), TC_CONF_ERROR_REPEAT_INIT);
  EXPECT_EQ(factory_.made.size(), 1u) << "a second Initialize creates nothing";
  EXPECT_EQ(logic_.join_conference(&info), TC_OK);
  EXPECT_EQ(logic_.status(), CONF_STATUS_INIT | CONF_STATUS_JOINED);
  EXPECT_EQ(logic_.join_conference(&info), TC_CONF_ERROR_REPEAT_JOIN);
  EXPECT_EQ(logic_.leave_conference(), TC_OK);
  EXPECT_EQ(logic_.status(), CONF_STATUS_INIT | CONF_STATUS_LEFT);
  EXPECT_EQ(logic_.leave_conference(), TC_CONF_ERROR_NO_JOIN);
  EXPECT_EQ(logic_.UnInitialize(), TC_OK);
  EXPECT_TRUE(core()->destroyed);
  EXPECT_EQ(logic_.status(), CONF_STATUS_LEFT);
}

TEST_F(ConfLogicTest, JoinAfterUnInitializeFindsNoCompanions) {
  // UnInitialize deletes the companions, so the missing-object answer comes
  // before the not-initialised one.
  Init();
  WujConfInfo info = JoinInfo();
  logic_.UnInitialize();
  EXPECT_EQ(logic_.join_conference(&info), TC_ERROR_NULL_POINTER);
}

// Each case spoils one required field of a good record. A refusal must come before any effect: no
// join is sent, the status stays at INIT and no join event reaches the sink. The lambdas capture
// nothing, which lets them convert to the plain function pointer in the table.
TEST_F(ConfLogicTest, UnusableJoinInformationSendsNothing) {
  Init();
  struct Case {
    const char* name;
    void (*spoil)(WujConfInfo*);
  } cases[] = {
      {"empty ms_server_ip", [](WujConfInfo* i) { i->ms_server_ip[0] = '\0'; }},
      {"empty site_id", [](WujConfInfo* i) { i->site_id[0] = '\0'; }},
      {"conf_id 0", [](WujConfInfo* i) { i->conf_id = 0; }},
  };
  for (const Case& c : cases) {
    WujConfInfo info = JoinInfo();
    c.spoil(&info);
    EXPECT_EQ(logic_.join_conference(&info), TC_CONF_ERROR_BAD_JOIN_INFO) << c.name;
    EXPECT_TRUE(core()->joins.empty()) << c.name;
    EXPECT_EQ(logic_.status(), CONF_STATUS_INIT) << c.name;
  }
  EXPECT_TRUE(sink_.tracks.empty());
}

TEST_F(ConfLogicTest, LeaveWhenNotJoinedStillReportsLeave) {
  Init();
  // The error code does not mean that nothing happened: the leave event goes out and then the
  // collected errors, in that order.
  EXPECT_EQ(logic_.leave_conference(), TC_CONF_ERROR_NO_JOIN);
  ASSERT_EQ(sink_.tracks.size(), 1u);
  EXPECT_EQ(sink_.tracks[0].id, 23003u);
  std::vector<std::string> expected = {"report_leave", "report_errors"};
  EXPECT_EQ(core()->calls, expected);
}

TEST_F(ConfLogicTest, GetComponentTable) {
  Init();
  // Starts as a non-null value that is never dereferenced, so an answer of null has to be written
  // by the call.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(logic_.GetComponent(0, &out), TC_CONF_ERROR_NO_LOAD);
  EXPECT_EQ(logic_.load_conf_compoent(0x202), TC_OK);
  EXPECT_EQ(logic_.GetComponent(0, &out), TC_OK);
  // A void pointer is compared by its raw address, so the cast names the base whose address is
  // handed out. With several bases the object's own address could differ.
  EXPECT_EQ(out, static_cast<IConfLogic*>(&logic_));
  EXPECT_EQ(logic_.GetComponent(1024, &out), TC_ERROR_NULL_POINTER);
  // An unknown id is no error but answers TC_OK with a null pointer, so callers must test the
  // pointer as well as the code. Id 1024 differs and reports the null as an error.
  EXPECT_EQ(logic_.GetComponent(77, &out), TC_OK);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(logic_.GetComponent(512, &out), TC_OK);
  EXPECT_EQ(out, components_.Find(512)->base());
}

TEST_F(ConfLogicTest, LoadOfLoadedComponentsCreatesNothingAndSetsLoaded) {
  Init();
  EXPECT_EQ(logic_.load_conf_compoent(0x202), TC_OK);
  // Taken after the first load, so the comparison shows that repeating the request makes no new
  // objects.
  int created = components_.created;
  EXPECT_EQ(logic_.load_conf_compoent(0x202), TC_OK);
  EXPECT_EQ(components_.created, created);
  EXPECT_TRUE(logic_.status() & CONF_STATUS_LOADED);
}

TEST_F(ConfLogicTest, UnloadOneReleasesAll) {
  Init();
  logic_.load_conf_compoent(0x202);
  // Naming component 2 takes down 512 as well. The second call finds nothing loaded and says so.
  EXPECT_EQ(logic_.unload_the_compoent(2), TC_OK);
  EXPECT_EQ(components_.Count(512, "Release"), 1);
  EXPECT_EQ(components_.Count(2, "Release"), 1);
  EXPECT_EQ(components_.destroyed, 2);
  EXPECT_EQ(logic_.unload_the_compoent(2), TC_CONF_ERROR_COM_NOT_LOADED);
}

TEST_F(ConfLogicTest, PendingFactoriesFailLoadTheComponentOnly) {
  set_component_factories(nullptr);  // the library's own: screen share not built yet
  Init();
  WujConfInfo info = JoinInfo();
  // The join is needed for the last check, because load_the_compoent refuses with the no-join code
  // before it tries to create anything.
  ASSERT_EQ(logic_.join_conference(&info), TC_OK);
  // Loading by mask answers TC_OK although one of the two components could not be made. Only the
  // mask shows the gap, whereas load_the_compoent reports it in its result.
  EXPECT_EQ(logic_.load_conf_compoent(0x202), TC_OK);
  EXPECT_EQ(logic_.com_mgr()->loaded_mask(), COM_FLAG_WB) << "the document-share component is built";
  EXPECT_EQ(logic_.load_the_compoent(2), TC_ERROR_NOT_AVAILABLE);
}

// The same call gives three answers in turn: not joined, loaded, already loaded. The session
// indication must still be the conference's last call at the end, so the refused repeat sends
// nothing after it.
TEST_F(ConfLogicTest, LoadTheComponentStates) {
  Init();
  EXPECT_EQ(logic_.load_the_compoent(512), TC_CONF_ERROR_NO_JOIN);
  WujConfInfo info = JoinInfo();
  ASSERT_EQ(logic_.join_conference(&info), TC_OK);
  EXPECT_EQ(logic_.load_the_compoent(512), TC_OK);
  EXPECT_EQ(logic_.load_the_compoent(512), TC_CONF_ERROR_COM_LOADED);
  EXPECT_EQ(core()->calls.back(), "component_session_ind:15");
}

TEST_F(ConfLogicTest, UpdateParameterNeedsAJoin) {
  mc_testing::LogCapture capture;
  Init();
  logic_.update_conf_parameter("p", nullptr, 0);
  // The method's result is not looked at, so the refusal is seen through the log and the success
  // through the call that reaches the conference.
  EXPECT_EQ(capture.Count("CONF_STATUS_NO_JOIN"), 1u);
  WujConfInfo info = JoinInfo();
  logic_.join_conference(&info);
  logic_.update_conf_parameter("p", nullptr, 0);
  EXPECT_EQ(core()->calls.back(), "update_conf_parameter:p");
}

TEST_F(ConfLogicTest, StartConferenceWithTextStoresAndDoesNotJoin) {
  Init();
  // The second argument decides: any text makes the call store the information only, and null
  // makes it join. The stored conference id is checked to show that the first call was not simply
  // ignored.
  WujConfInfo info = JoinInfo();
  EXPECT_EQ(logic_.StartConference(&info, ""), TC_OK);
  EXPECT_TRUE(core()->joins.empty());
  EXPECT_EQ(logic_.conf_info().conf_id, 77u);
  EXPECT_EQ(logic_.StartConference(&info, nullptr), TC_OK);
  EXPECT_EQ(core()->joins.size(), 1u);
}

TEST_F(ConfLogicTest, JoinRecordArchiveCapabilityAndAddresses) {
  Init();
  WujConfInfo info = JoinInfo();
  const uint8_t user_info[3] = {0xA1, 0xB2, 0xC3};
  info.user_info = user_info;
  info.user_info_len = 3;
  info.user_capability = 0x5;
  // With an internal address present, that one becomes the server address and ms_server_ip moves
  // to the separate sbc address. Without it, ms_server_ip is the server address itself, as the
  // test with unterminated texts shows.
  snprintf(info.ms_server_interip, sizeof(info.ms_server_interip), "192.168.0.9");
  ASSERT_EQ(logic_.join_conference(&info), TC_OK);
  ASSERT_EQ(core()->joins.size(), 1u);
  const dc_testing::RecordedJoin& join = core()->joins[0];
  std::vector<uint8_t> expected;
  // Appends the four bytes in host order, as the archive holds them. Five such values and the 3
  // bytes of user information make 23 bytes, the fifth value being the length of what follows.
  auto put = [&expected](uint32_t v) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&v);
    expected.insert(expected.end(), b, b + 4);
  };
  put(7);    // OS type
  put(3);    // device type
  put(0);
  put(660);
  put(3);
  expected.insert(expected.end(), user_info, user_info + 3);
  EXPECT_EQ(join.user_info, expected);
  // The caller's 0x5 is kept and the top bit is added to it.
  EXPECT_EQ(join.capability, 0x80000005u);
  EXPECT_EQ(join.svr_addr, "192.168.0.9");
  ASSERT_TRUE(join.has_sbc);
  EXPECT_EQ(join.sbc_addr, "10.0.0.1");
  EXPECT_EQ(join.be_public, 1);
  EXPECT_FALSE(join.has_local_ip);
  EXPECT_EQ(join.user_m, 2);
  EXPECT_EQ(join.user_t, 5);
  uint32_t site = 0;
  pack_site_id("ABCD", &site);
  EXPECT_EQ(join.site_id, site);
  EXPECT_EQ(core()->calls[1], "report_join:10.0.0.1") << "the tracker records ms_server_ip";
  ASSERT_EQ(sink_.login_ids.size(), 1u);
  // The id told to the application must be the one sent in the join, so that the two can be
  // matched.
  EXPECT_EQ(sink_.login_ids[0], join.login_id);
  ASSERT_FALSE(sink_.tracks.empty());
  EXPECT_EQ(sink_.tracks[0].id, 23001u);
}

TEST_F(ConfLogicTest, LoginIdFieldsAndUserIdZero) {
  set_conf_random_source(&CountingRandom);
  g_next_random = 11;
  Init();
  WujConfInfo info = JoinInfo();
  info.userid = 0;
  // A user id of 0 is replaced in user_log_id by the current time. The clock is read before and
  // after the join, because the exact second cannot be known.
  time_t before = time(nullptr);
  ASSERT_EQ(logic_.join_conference(&info), TC_OK);
  time_t after = time(nullptr);
  const dc_testing::RecordedJoin& join = core()->joins[0];
  EXPECT_GE(join.user_log_id, static_cast<uint32_t>(before));
  EXPECT_LE(join.user_log_id, static_cast<uint32_t>(after));
  // Rebuild the login id from the parts and the random values in order.
  const char* r[5] = {"11", "12", "13", "14", "15"};
  // The date parts come from the join time in UTC. 317 is the day of the year counted from 0,
  // since 14 November 2023 is the 318th day, and the 2 after it is the weekday, Tuesday.
  // Conference id 77 and the user id follow between random values, and the user id stays 0 here
  // although user_log_id was replaced.
  std::string expected = std::string("+") + r[0] + "2023" + "11" + "14" + "22" + "13" + "20" + "317" + "2" + "0" +
                         r[1] + "77" + r[2] + "0" + r[3] + "2" + "5" + r[4];
  EXPECT_EQ(join.login_id, expected);
  // The year is counted from 1900, so 123 is 2023.
  EXPECT_EQ(join.local_time.tm_year, 123);
}

// Each text is filled to its last byte with no terminator, so an unbounded read would run into the
// next field and give a longer string. The results must stop at 127, 63 and 31 characters.
TEST_F(ConfLogicTest, UnterminatedTextsAreReadWithinTheirFields) {
  Init();
  WujConfInfo info = JoinInfo();
  memset(info.ms_server_ip, '7', sizeof(info.ms_server_ip));
  memset(info.user_name, 'n', sizeof(info.user_name));
  memset(info.site_id, 'Z', sizeof(info.site_id));
  memset(info.flag_text, 'f', sizeof(info.flag_text));
  info.user_type = 1;
  ASSERT_EQ(logic_.join_conference(&info), TC_OK);
  const dc_testing::RecordedJoin& join = core()->joins[0];
  EXPECT_EQ(join.svr_addr.size(), 127u);
  EXPECT_EQ(join.user_name.size(), 63u);
  ASSERT_TRUE(join.has_htfg);
  EXPECT_EQ(join.htfg.size(), 31u);
}

TEST_F(ConfLogicTest, InitSessionAttachesComponentsUnderTheChannelId) {
  Init();
  logic_.load_conf_compoent(0x202);
  WujConfInfo info = JoinInfo();
  info.channel_id = 21;
  info.sessionId = 4;
  snprintf(info.server_ip, sizeof(info.server_ip), "127.0.0.1");
  snprintf(info.udp_port, sizeof(info.udp_port), "5000");
  // Drops the calls made while loading, so that the exact comparison sees only those of
  // InitSession.
  components_.calls.clear();
  EXPECT_EQ(logic_.InitSession(&info), TC_OK);
  EXPECT_EQ(core()->joins.at(0).init_session, true);
  EXPECT_EQ(core()->node_ids, std::vector<uint32_t>{21});
  // The session id reaches component 2 before any node is attached, and the node attachments then
  // follow in creation order, with 512 first.
  std::vector<std::string> expected = {"2:SetSessionId", "512:AttachNodeInfo", "2:AttachNodeInfo"};
  EXPECT_EQ(components_.Ops(), expected);
  EXPECT_EQ(core()->calls.back(), "init_aux_session_link:4:127.0.0.1:5000");
  EXPECT_TRUE(sink_.login_ids.empty()) << "a session reports no login id";
  EXPECT_EQ(logic_.leave_conference(), TC_OK);
  EXPECT_EQ(components_.Count(512, "UnInitialize"), 1);
  EXPECT_EQ(components_.destroyed, 0) << "leave only uninitialises";
  // The components outlive the leave and are destroyed only here, so a test or caller may still
  // look at them between the two steps.
  logic_.UnInitialize();
  EXPECT_EQ(components_.destroyed, 2);
}

TEST_F(ConfLogicTest, PacketCallsWithoutConference) {
  mc_testing::LogCapture capture;
  uint32_t length = 4;
  uint8_t buffer[8] = {};
  // These calls normally return a length, so the code arrives in the same return value and a
  // caller must compare against it.
  EXPECT_EQ(logic_.DataRecvPackage(buffer, 4), TC_CONF_NOT_JOINED);
  EXPECT_EQ(logic_.DataAddT120Header(0, buffer, &length, 8), TC_CONF_NOT_JOINED);
  EXPECT_EQ(capture.Count("m_pConference is NULL"), 2u);
  Init();
  // After Init the same packet is taken in full, 4 of 4 bytes, without a join. The answer depends
  // on the conference object existing, not on the joined state.
  EXPECT_EQ(logic_.DataRecvPackage(buffer, 4), 4u);
}

// Initialize answers TC_OK even when the factory makes no conference, so the lack shows only in
// the log and in the later calls. UnInitialize must cope with the missing object. No fixture is
// used, because the factory has to refuse from the start.
TEST(ConfLogicNoConference, WhenTheConferenceCannotBeMadeTheLogicAnswersNullPointer) {
  mc_testing::LogCapture capture;
  FakeConfCoreFactory factory;
  factory.refuse = true;
  CClassConfMgr logic;
  ConfLogicInitRecord record = InitRecord();
  EXPECT_EQ(logic.Initialize(0, &record), TC_OK);
  EXPECT_EQ(capture.Count("m_pConference is null."), 1u);
  WujConfInfo info = JoinInfo();
  EXPECT_EQ(logic.join_conference(&info), TC_ERROR_NULL_POINTER);
  EXPECT_EQ(logic.leave_conference(), TC_ERROR_NULL_POINTER);
  EXPECT_EQ(logic.UnInitialize(), TC_OK);
}

TEST(ConfUserMgr, LimitsAndLookups) {
  FakeConfCore core(nullptr);
  CConfUserMgr users(&core);
  mc_testing::LogCapture capture;
  users.set_user_id(99);
  EXPECT_EQ(users.get_my_user_id(), 99u);
  EXPECT_EQ(capture.Count("m_my_user_di no find !"), 1u);
  EXPECT_EQ(users.get_conf_user_node(5), 0u);
  // One missed lookup logs two lines with this text, the warning about the miss and the debug line
  // with the result.
  EXPECT_EQ(capture.Count("get_conf_user_node()"), 2u);

  // One byte longer than the larger limit, so the refused lengths still describe real memory.
  static uint8_t data[16385] = {};
  struct Case {
    uint32_t node;
    uint32_t length;
    uint32_t result;
  } cases[] = {
      {5, 16384, 10}, {5, 16385, TC_CONF_ERROR_DATA_TOO_LONG}, {0, 8192, 10}, {0, 8193, TC_CONF_ERROR_DATA_TOO_LONG},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(users.send_data_to_user(c.node, 1, data, c.length), c.result) << c.node << "/" << c.length;
  }
  EXPECT_EQ(users.update_user_info(3, data, 257), TC_ERROR_INVALID_PARAM);
  EXPECT_EQ(users.update_user_info(3, nullptr, 5), TC_ERROR_INVALID_PARAM);
  EXPECT_EQ(users.update_user_info(3, data, 256), 10u);
  EXPECT_EQ(core.last_message_kind, 4u);
  // No record exists for user 99, so nothing is changed and the answer is still TC_OK.
  EXPECT_EQ(users.update_user_info(0, data, 8), TC_OK) << "own user number 0: the local record";
  CConfUserMgr orphan(nullptr);
  EXPECT_EQ(orphan.send_data_to_user(5, 1, data, 10), TC_ERROR_NULL_POINTER);
  EXPECT_EQ(orphan.send_message_to_user(5, 1), TC_ERROR_NULL_POINTER);
}

TEST(ConfUserMgr, OwnUserInformationIsRebuilt) {
  FakeConfCore core(nullptr);
  CConfUserMgr users(&core);
  users.set_user_id(7);
  ConfUserRecord record;
  // 24 bytes are the 20-byte header and 4 bytes of data, matching the length set below. The
  // manager owns the buffer after add_user, so the test must not delete it.
  record.user_info = new uint8_t[24];
  memset(record.user_info, 0x5A, 24);
  record.user_info_len = 4;
  users.add_user(7, record);
  const uint8_t fresh[3] = {1, 2, 3};
  // The fake's own user number is 0, so node 0 leads to the local record. The record has no
  // conf_user_info, so only the first of the two buffers is rebuilt.
  EXPECT_EQ(users.update_user_info(0, fresh, 3), TC_OK);
  const ConfUserRecord* kept = users.user(7);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->user_info_len, 3);
  // Byte 15 is the last one carried over from the old buffer. The length starts right behind it at
  // 16, and the fresh bytes at 20.
  EXPECT_EQ(kept->user_info[15], 0x5A) << "header kept";
  uint32_t length = 0;
  memcpy(&length, kept->user_info + 16, 4);
  EXPECT_EQ(length, 3u);
  EXPECT_EQ(memcmp(kept->user_info + 20, fresh, 3), 0);
}

}  // namespace
