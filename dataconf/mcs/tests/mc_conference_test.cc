// The conference on a running node controller: join and initialisation
// records and items, states and what leave and destroy do in each, the
// session timer, and the node controller's start, shut-down and routing of
// the provider's host callback.
#include <gtest/gtest.h>

#include <dirent.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "dataconf/mcs/mc_conference.h"
#include "dataconf/mcs/mc_domain.h"
#include "dataconf/mcs/mc_node_controller.h"
#include "dataconf/mcs/testing/mc_log_capture.h"
#include "dataconf/mcs/testing/mc_nc_fixture.h"
#include "support/testing/wait_until.h"

namespace mc_conference_test {

using mc_testing::JoinArgs;
using mc_testing::RecordingConference;

// Takes conferences through join, initialisation, leave and destruction, and reads the outcome
// from their items, their state, the manager's list and the recorded track texts. A join leaves
// the state idle, while an initialisation makes it joined, and that decides what a later leave
// does. Lifetime rests on references: the creator holds one, the manager's list another, and a
// running callback keeps the conference alive as well. The tests on the fixture need the node
// controller up before they join, and the fixture shuts it down last.
std::string Item(const MC_Conference* conf, const char* name) {
  for (uint32_t i = 0; i < conf->get_item_count(); ++i) {
    const MC_Conf_Item& item = conf->get_item(i);
    if (strcmp(item.name, name) == 0) return std::string(reinterpret_cast<const char*>(item.bytes), item.length);
  }
  return "<none>";
}

class Conference : public mc_testing::NodeControllerTest {
 protected:
  void TearDown() override {
    // The creator's reference goes first, while the node controller still runs. A conference still
    // listed then lives on through the list's reference until the shutdown.
    if (conf_ != nullptr) conf_->release_reference();
    NodeControllerTest::TearDown();
  }
  MC_Conference_Mgr* Mgr() { return MC_Conference_Mgr::instance(); }

  // Built together with the fixture object, so before SetUp starts the node controller. With both
  // ids zero it is in no list until a join or an initialisation gives it real ones.
  RecordingConference* conf_ = new RecordingConference(0, 0);
};

TEST_F(Conference, JoinCutsTheServerListAndRecordsItsItems) {
  mc_testing::LogCapture& log = log_;
  // This must be a writable array, because the join ends the text in place at the ';'.
  char svr[] = "10.0.0.1;10.0.0.2";
  MC_Join_Args args = JoinArgs(svr);
  ASSERT_EQ(conf_->join_request(args), IMCC_ERROR_SUCCESS);
  EXPECT_STREQ(svr, "10.0.0.1") << "the caller's text is cut at the first delimiter";
  EXPECT_STREQ(conf_->get_server_addr(), "10.0.0.1");
  // Nine bytes are the eight characters of the address and the terminator. The expected string is
  // given its length because a plain literal would stop before the zero.
  EXPECT_EQ(Item(conf_, "svr_addr"), std::string("10.0.0.1", 9)) << "with its terminator";
  EXPECT_EQ(Item(conf_, "userLoginId"), "login") << "without a terminator";
  EXPECT_EQ(Item(conf_, "user_name"), std::string("Zoë Example", strlen("Zoë Example") + 1));
  EXPECT_EQ(Item(conf_, "userM"), "\x02");
  EXPECT_EQ(Item(conf_, "userT"), "\x05");
  // The argument was the text "x", but the item holds a single byte 1, not the text.
  EXPECT_EQ(Item(conf_, "htfg"), "\x01");
  EXPECT_EQ(conf_->get_item_count(), 8);
  // The key joins the four characters packed into the site id with the conference id in decimal.
  EXPECT_STREQ(conf_->get_obj_key(), "Conf_ABCD_77");
  EXPECT_NE(conf_->get_domain_handle(), nullptr);
  EXPECT_EQ(conf_->get_state(), _STATE_IDLE) << "a join leaves the state idle";
  EXPECT_EQ(Mgr()->conference_count(), 1);
  ASSERT_EQ(conf_->tracks.size(), 1u);
  EXPECT_EQ(conf_->tracks[0], "20002 [\"-\",\"join_conf_request\",\"77\",\"-\",\"10.0.0.1\",\"1002005\",\"0\"]");

  // The record shows personal data only masked.
  const auto record = log.Matching("join_conf_request, svr_addr=");
  ASSERT_EQ(record.size(), 1u);
  const std::string& text = record[0].text;
  EXPECT_NE(text.find("user_log_uri=som*************org"), std::string::npos) << text;
  EXPECT_NE(text.find("user_name=Z"), std::string::npos) << text;
  EXPECT_EQ(text.find("Example"), std::string::npos) << text;
  EXPECT_EQ(text.find("192.168.17.42"), std::string::npos) << text;
  EXPECT_NE(text.find("local_ip=192.168.17."), std::string::npos) << text;
  EXPECT_EQ(text.find("someone"), std::string::npos) << text;

  // Idle after a join: no server time, and a leave only unlists.
  EXPECT_EQ(conf_->server_time_request(), MC_CONF_NOT_JOINED);
  EXPECT_EQ(conf_->user_message_send_request(1, 2, 1, reinterpret_cast<const uint8_t*>("x")), MC_CONF_NOT_JOINED);
  // Leaving while idle takes the conference off the list, from 1 to 0, but keeps its domain and
  // all eight items. A joined conference does the reverse on its first leave.
  EXPECT_EQ(conf_->leave_request(), 0);
  EXPECT_EQ(Mgr()->conference_count(), 0);
  EXPECT_NE(conf_->get_domain_handle(), nullptr) << "no clean-up for an idle conference";
  EXPECT_EQ(conf_->get_item_count(), 8);
  ASSERT_EQ(conf_->tracks.size(), 2u);
  EXPECT_EQ(conf_->tracks[1], "20002 [\"-\",\"leave_request\",\"77\",\"-\",\"10.0.0.1\",\"0\",\"0\"]");
}

TEST_F(Conference, JoinRefusals) {
  struct Case {
    // The first two rows fail on the server list, one empty and one null. The third has a usable
    // address but a site id whose bytes include a zero and a '-', where 0x41424344 spells ABCD.
    const char* svr;
    uint32_t site_id;
  } cases[] = {{"", 0x41424344u}, {nullptr, 0x41424344u}, {"10.0.0.1", 0x41002D44u}};
  for (const Case& c : cases) {
    char svr[32] = {};
    // The arguments hold the pointer to the array, not its text, so filling the array afterwards
    // still reaches the join.
    MC_Join_Args args = JoinArgs(c.svr != nullptr ? svr : nullptr);
    if (c.svr != nullptr) snprintf(svr, sizeof(svr), "%s", c.svr);
    args.site_id = c.site_id;
    EXPECT_EQ(conf_->join_request(args), IMCC_ERROR_INVALID_PARAM) << c.site_id;
    // A refusal must leave no trace: no domain, no list entry and an unchanged state. That also
    // lets the loop use the same conference for every row.
    EXPECT_EQ(conf_->get_domain_handle(), nullptr);
    EXPECT_EQ(Mgr()->conference_count(), 0);
    EXPECT_EQ(conf_->get_state(), _STATE_IDLE);
  }
  char svr[] = "10.0.0.1";
  MC_Join_Args args = JoinArgs(svr);
  // Initialisation applies the same check to the site id, although it is more lenient than a join
  // about a missing server list.
  args.site_id = 0x41002D44u;
  EXPECT_EQ(conf_->init_conference(args), IMCC_ERROR_INVALID_PARAM);
  EXPECT_EQ(conf_->get_state(), _STATE_IDLE) << "an invalid site id does not join";
}

TEST_F(Conference, InitialisedConferenceCleansUpOnItsFirstLeaveOnly) {
  // The '|' is a delimiter just as ';' is, so the server address becomes "relay".
  char svr[] = "relay|backup";
  MC_Join_Args args = JoinArgs(svr);
  args.sbc_addr = "sbc";
  // Empty texts are not recorded as items, which brings the count from the eight of a full join
  // down to six.
  args.user_login_id = "";
  args.user_name = "";
  ASSERT_EQ(conf_->init_conference(args), IMCC_ERROR_SUCCESS);
  EXPECT_EQ(conf_->get_state(), MC_CONF_STATE_JOINED);
  EXPECT_TRUE(conf_->tracks.empty()) << "initialisation builds no track text";
  EXPECT_EQ(Item(conf_, "userLoginId"), "<none>");
  EXPECT_EQ(Item(conf_, "user_name"), "<none>");
  EXPECT_EQ(conf_->get_item_count(), 6);
  conf_->set_my_user_No(41);
  // The lookup answers for the conference's own number and gives null for another one.
  EXPECT_NE(conf_->get_my_user_info(41), nullptr);
  EXPECT_EQ(conf_->get_my_user_info(42), nullptr);
  // The state check passes here, so the error is a different one from the MC_CONF_NOT_JOINED that
  // an idle or left conference returns.
  EXPECT_EQ(conf_->server_time_request(), IMCC_ERROR_INVALID_PARAM) << "joined, but no user of its own";

  // From the joined state a leave drops the domain and the items and moves to MC_CONF_STATE_LEFT,
  // but the list entry stays. It takes the second leave to remove that, bringing the count from 1
  // to 0.
  EXPECT_EQ(conf_->leave_request(), 0);
  EXPECT_EQ(conf_->get_state(), MC_CONF_STATE_LEFT);
  EXPECT_EQ(conf_->get_domain_handle(), nullptr);
  EXPECT_EQ(conf_->get_item_count(), 0);
  EXPECT_EQ(Mgr()->conference_count(), 1) << "the first leave cleans up without unlisting";
  // The fourth and sixth fields now carry the sbc address and the user number 41, where the leave
  // of an idle conference shows "-" and "0".
  EXPECT_EQ(conf_->tracks.back(), "20002 [\"-\",\"leave_request\",\"77\",\"sbc\",\"relay\",\"41\",\"0\"]");
  EXPECT_EQ(conf_->leave_request(), 0);
  EXPECT_EQ(Mgr()->conference_count(), 0);
  EXPECT_EQ(conf_->server_time_request(), MC_CONF_NOT_JOINED);
}

TEST_F(Conference, InitialisationTakesAMissingServerListAsEmpty) {
  MC_Join_Args args = JoinArgs(nullptr);
  // A join refuses a null list, while an initialisation succeeds with an empty address and records
  // no svr_addr item.
  ASSERT_EQ(conf_->init_conference(args), IMCC_ERROR_SUCCESS);
  EXPECT_STREQ(conf_->get_server_addr(), "");
  EXPECT_EQ(Item(conf_, "svr_addr"), "<none>");
  // The text is cut at its first character, so nothing is left of it and the address is empty.
  char only_delimiters[] = " ;,|";
  RecordingConference* other = new RecordingConference(0, 0);
  // The conference id differs from the default 77 because the list refuses a second conference
  // with the same site and conference ids.
  MC_Join_Args second = JoinArgs(only_delimiters, 78);
  EXPECT_EQ(other->init_conference(second), IMCC_ERROR_SUCCESS);
  EXPECT_STREQ(other->get_server_addr(), "");
  // TearDown knows only conf_, so this one has to be taken off the list and released here.
  other->destroy_conference();
}

TEST_F(Conference, OnlyTheLastSessionTimerRestartsTheShare) {
  // Starting again replaces the stored timer id. The older timer is not relied on to be silent:
  // when it fires its tag 11 must not reach the share.
  const uint32_t first = conf_->start_session_timer(11);
  const uint32_t second = conf_->start_session_timer(22);
  ASSERT_NE(first, 0u);
  ASSERT_NE(second, 0u);
  EXPECT_EQ(conf_->get_session_timer_id(), second);
  ASSERT_TRUE(Beat([&] { return !conf_->restarts.empty(); }));
  // Both were due at the same time and the first was scheduled first: it
  // has fired by now too, through the plain timer rules.
  EXPECT_EQ(conf_->restarts, std::vector<uint64_t>{22});
  // Firing clears the stored id, so zero means that no session timer is pending.
  EXPECT_EQ(conf_->get_session_timer_id(), 0u);
}

TEST_F(Conference, SessionDataSetsTheDomainOptions) {
  // Without a domain the call still returns success, so a caller cannot tell from the result that
  // no option was set.
  EXPECT_EQ(conf_->update_session_data(5, 4, 0x1122334455667788ull, "1.2.3.4", "5000"), 0) << "no domain";
  char svr[] = "10.0.0.1";
  ASSERT_EQ(conf_->init_conference(JoinArgs(svr)), 0);
  EXPECT_EQ(conf_->update_session_data(0x01020304u, 4, 0x1122334455667788ull, "1.2.3.4", "5000"), 0);
  // The handle carries the address of the MC_Object part, so it is turned back into that type
  // before the step down to MC_Domain.
  MC_Domain* domain = static_cast<MC_Domain*>(static_cast<MC_Object*>(conf_->get_domain_handle()));
  EXPECT_EQ(domain->port_channel_id(), 0x01020304u);
  EXPECT_EQ(domain->sess_user_No(), 0x1122334455667788ull);
  EXPECT_EQ(conf_->get_session_user_No(), 0x1122334455667788ull);
}

// ---- the node controller ----

// Threads of this process whose name mentions `part` (/proc/self/task).
size_t ThreadsNamed(const char* part) {
  size_t n = 0;
  DIR* dir = opendir("/proc/self/task");
  // Without a readable /proc the count is zero, so a wait for a thread to appear fails while a
  // wait for its end passes at once.
  if (dir == nullptr) return 0;
  while (struct dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const std::string path = std::string("/proc/self/task/") + entry->d_name + "/comm";
    FILE* f = fopen(path.c_str(), "r");
    // A thread may end between the directory read and this open, and then it is simply not
    // counted.
    if (f == nullptr) continue;
    char name[64] = {};
    // The line read from comm ends in a newline, so the name is searched for its part rather than
    // compared as a whole.
    if (fgets(name, sizeof(name), f) != nullptr && strstr(name, part) != nullptr) ++n;
    fclose(f);
  }
  closedir(dir);
  return n;
}

TEST(NodeController, StartsOnceAndLeavesNothingBehind) {
  mc_testing::LogCapture log;
  // Shutting down with nothing running returns 0. The search text matches both the begin and the
  // end line, so a count of 1 proves that the end line was not written.
  EXPECT_EQ(MC_Node_Controller::shutdown(MC_INFINITE), 0);
  EXPECT_EQ(log.Count("MC_Node_Controller::shutdown"), 1u) << "only the begin line without a node controller";
  EXPECT_EQ(log.Count("MC_Node_Controller::shutdown,begin"), 1u);

  ASSERT_EQ(MC_Node_Controller::initialize(nullptr, 1, 6, 1, 2, nullptr), 0);
  EXPECT_NE(MC_Svr_Find_Engine("NC"), nullptr);
  EXPECT_NE(MC_Svr_Find_Engine("RQMX"), nullptr);
  EXPECT_EQ(mc_registry_engine(), MC_Node_Controller::instance());
  // The second start is refused and the first controller keeps running, which the checks below
  // depend on.
  EXPECT_EQ(MC_Node_Controller::initialize(nullptr, 1, 6, 1, 2, nullptr), IMCC_ERROR_ALREADY_REGISTERED);
  EXPECT_EQ(log.Count("MC_Node_Controller::initialize IMCC_ERROR_ALREADY_REGISTERED"), 1u);
  // The thread names itself once it runs.
  EXPECT_TRUE(rtc_testing::WaitUntil([] { return ThreadsNamed("RQMX") == 1u; })) << "RQMX runs";

  // A listed conference is destroyed with the core.
  std::atomic<int> ended{0};
  // With real ids the constructor enters the conference in the manager's list, which takes its own
  // reference. Once the creator's is released, the list alone keeps it alive, and the destructor
  // adds to the counter when the shutdown drops it.
  RecordingConference* listed = new RecordingConference(0x41424344u, 9, &ended);
  listed->release_reference();  // the list holds it now
  EXPECT_EQ(ended.load(), 0);
  EXPECT_EQ(MC_Node_Controller::shutdown(MC_INFINITE), 0);
  EXPECT_EQ(ended.load(), 1);
  EXPECT_EQ(log.Count("MC_Node_Controller::shutdown,end"), 1u);
  EXPECT_EQ(MC_Node_Controller::instance(), nullptr);
  EXPECT_EQ(MC_Conference_Mgr::instance(), nullptr);
  EXPECT_EQ(mc_registry_engine(), nullptr);
  EXPECT_FALSE(MC_Svr_Engine_Mgr_Exists()) << "no engine is left";
  // Its last instructions may still be on the way out of the kernel.
  EXPECT_TRUE(rtc_testing::WaitUntil([] { return ThreadsNamed("RQMX") == 0u; })) << "no thread of the core is left";
}

class NodeRouting : public mc_testing::NodeControllerTest {};

TEST_F(NodeRouting, TheFirstListedConferenceGetsEveryPacketAndDecryptRequest) {
  mc_testing::LogCapture& log = log_;
  RecordingConference* first = new RecordingConference(0x41424344u, 1);
  RecordingConference* second = new RecordingConference(0x41424344u, 2);
  // The ids equal those of the first conference, so the list refuses this one and logs it. The
  // object itself still exists and must be destroyed by its creator.
  RecordingConference* same_ids = new RecordingConference(0x41424344u, 1);
  EXPECT_EQ(log.Count("failed tmp_conf == conf"), 1u);
  MC_Conference_Mgr* mgr = MC_Conference_Mgr::instance();
  EXPECT_EQ(mgr->conference_count(), 2);
  mgr->add_conference(first);
  EXPECT_EQ(mgr->conference_count(), 2) << "the same conference twice stays one entry";

  IMCC_Send_Record send = {};
  uint32_t length = 0;
  IMCC_Decrypt_Record decrypt = {nullptr, &length, 20, MC_DECRYPT_NOT_DONE, 0};
  struct Case {
    uint32_t type;
    void* data;
    int result;
    int sends;
    int decrypts;
  } cases[] = {{IMCC_MSG_AUX_DATA_SEND_IND, &send, 0, 1, 0},
               {IMCC_MSG_DATA_RECV_DECRYPT_IND, &decrypt, 0, 1, 1},
               {73, &send, 0, 1, 1},
               {IMCC_MSG_AUX_DATA_SEND_IND, nullptr, IMCC_ERROR_INVALID_PARAM, 1, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(MC_Conference_Mgr::imcc_callback(nullptr, c.type, c.data), c.result) << c.type;
    EXPECT_EQ(first->sends.load(), c.sends) << c.type;
    EXPECT_EQ(first->decrypts.load(), c.decrypts) << c.type;
  }
  EXPECT_EQ(second->sends.load() + second->decrypts.load(), 0);
  EXPECT_EQ(log.Count("MC_Conference_Mgr::imcc_callback IMCC_Msg_Type type = 73"), 1u);

  for (RecordingConference* c : {first, second, same_ids}) c->destroy_conference();
  EXPECT_EQ(mgr->conference_count(), 0);
  // With an empty list the request still returns 0, so the caller sees no error when nobody takes
  // the packet.
  EXPECT_EQ(MC_Conference_Mgr::imcc_callback(nullptr, IMCC_MSG_AUX_DATA_SEND_IND, &send), 0) << "dropped";
}

TEST_F(NodeRouting, AConferenceLeavingDuringAHandOverLivesUntilItEnds) {
  std::atomic<int> ended{0};
  RecordingConference* conf = new RecordingConference(0x41424344u, 3, &ended);
  // The first latch tells the test that the callback is running, and the second holds it there
  // until the conference has been destroyed. The order is thus fixed instead of depending on
  // timing.
  rtc_testing::Latch inside(1);
  rtc_testing::Latch go_on(1);
  // This must be set before the thread starts, because that thread reads the function without a
  // lock.
  conf->on_send = [&](void*) {
    inside.CountDown();
    go_on.Wait(rtc_testing::kPatienceMs);
  };
  IMCC_Send_Record send = {};
  std::thread rqmx([&] { MC_Conference_Mgr::imcc_callback(nullptr, IMCC_MSG_AUX_DATA_SEND_IND, &send); });
  ASSERT_TRUE(inside.Wait(rtc_testing::kPatienceMs));
  conf->destroy_conference();  // unlisted and the creator's reference gone
  EXPECT_EQ(MC_Conference_Mgr::instance()->conference_count(), 0);
  EXPECT_EQ(ended.load(), 0) << "the hand-over still holds it";
  go_on.CountDown();
  // The callback gives up the last reference on its own thread, so the counter can be expected to
  // show 1 only after the join.
  rqmx.join();
  EXPECT_EQ(ended.load(), 1);
}

}  // namespace mc_conference_test
