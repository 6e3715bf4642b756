// The session base: how its user's callbacks become the derived session's
// calls, its own key from the server's indication or confirm, the wait for
// the "roster" object, records about keys the mirror does not have, and
// records whose names fill their fields.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dataconf/mcs/mc_session.h"
#include "dataconf/mcs/testing/mc_nc_fixture.h"

namespace mc_session_test {

// Splits what reaches the derived session in two: join results, and the types of the messages
// passed on. The record pointer is not looked at, which is why tests may deliver null for types
// the base passes through.
class RecordingSession : public MC_Session {
 public:
  explicit RecordingSession(MC_Conference* conference) : MC_Session(conference) {}
  void on_session_join_cfm(uint32_t result) override { joins.push_back(result); }
  void handle_msg(uint32_t type, const void*) override { msgs.push_back(type); }
  std::vector<uint32_t> joins;
  std::vector<uint32_t> msgs;
};

class Session : public mc_testing::NodeControllerTest {
 protected:
  void SetUp() override {
    NodeControllerTest::SetUp();
    conf_ = new mc_testing::RecordingConference(0, 0);
    char svr[] = "127.0.0.1";
    ASSERT_EQ(conf_->init_conference(mc_testing::JoinArgs(svr)), 0);
    session_ = new RecordingSession(conf_);
  }
  void TearDown() override {
    // The session goes first, in the reverse order of SetUp, because it was built on the
    // conference.
    session_->release_reference();
    conf_->release_reference();
    NodeControllerTest::TearDown();
  }
  // Calls the static callback directly with the session as its user data, so a record takes effect
  // before Deliver returns and no server answer has to be awaited.
  void Deliver(uint32_t type, const void* record) { MC_Session::imcc_user_callback(session_, type, record); }
  static IMCC_Key_Indication KeyInd(const char* name, uint16_t id) {
    // The record starts zeroed and snprintf cuts a long name to the field, so names made here end
    // in a terminator. Tests that want a full field overwrite it afterwards.
    IMCC_Key_Indication r = {};
    snprintf(r.key_name, sizeof(r.key_name), "%s", name);
    r.key_id = id;
    r.permission = 2;
    r.monitor_channel = 0x104;  // only the low byte counts
    r.owner_node_id = 99;
    return r;
  }
  static IMCC_Key_Confirm KeyCfm(const char* name, uint16_t id, uint32_t result = 0) {
    IMCC_Key_Confirm r = {};
    snprintf(r.key_name, sizeof(r.key_name), "%s", name);
    r.key_id = id;
    r.result = result;
    return r;
  }

  mc_testing::RecordingConference* conf_ = nullptr;
  RecordingSession* session_ = nullptr;
};

TEST_F(Session, TheKeyIndicationMakesTheSessionKeyAndReportsTheJoinOnce) {
  ASSERT_EQ(session_->join_request(4, 1, 0, 0, nullptr, 0), 0);
  EXPECT_NE(session_->get_user_handle(), nullptr);
  EXPECT_STREQ(session_->get_obj_key(), "Sess_77_4");
  // The name is in lower case on purpose: it has to match the session's "/SESS4" without regard to
  // case.
  const IMCC_Key_Indication ind = KeyInd("/sess4", 1025);
  Deliver(IMCC_CB_REGISTER_KEY_INDICATION, &ind);
  MC_Reg_Key* key = conf_->get_key("/SESS4");
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(session_->get_startup_key(), key);
  EXPECT_EQ(key->get_key_id(), 1025);
  EXPECT_EQ(key->get_permission(), 2u);
  // The indication said 0x104, and its low byte is 4.
  EXPECT_EQ(key->get_monitor_channel(), 4);
  EXPECT_EQ(key->get_owner(), 99u);
  EXPECT_EQ(conf_->get_key_by_id(1025), key);
  EXPECT_EQ(session_->joins, std::vector<uint32_t>{0});
  // The indication that completes the join is used up by the base class and does not reach
  // handle_msg. Delivered again below, it no longer completes anything and is passed on.
  EXPECT_TRUE(session_->msgs.empty());

  Deliver(IMCC_CB_REGISTER_KEY_INDICATION, &ind);
  EXPECT_EQ(session_->joins.size(), 1u) << "the join is reported once";
  EXPECT_EQ(session_->msgs, std::vector<uint32_t>{IMCC_CB_REGISTER_KEY_INDICATION});

  // Keys the mirror lacks: a confirm calls nobody, an indication goes on.
  const IMCC_Key_Confirm absent_cfm = KeyCfm("/SESS4/none", 1030);
  const IMCC_Key_Indication absent_ind = KeyInd("/SESS4/none", 1030);
  session_->msgs.clear();
  Deliver(IMCC_CB_REGISTER_KEY_CONFIRM, &absent_cfm);
  EXPECT_TRUE(session_->msgs.empty());
  Deliver(IMCC_CB_REGISTER_KEY_INDICATION, &absent_ind);
  EXPECT_EQ(session_->msgs, std::vector<uint32_t>{IMCC_CB_REGISTER_KEY_INDICATION});
  EXPECT_EQ(conf_->get_key("/SESS4/none"), nullptr) << "nothing is made for it";

  // A key the session made itself gets its id from a successful confirm.
  MC_Reg_Key* own = conf_->create_key("/SESS4/doc", 0);
  own->release_reference();
  session_->msgs.clear();
  const IMCC_Key_Confirm failed = KeyCfm("/sess4/DOC", 1031, 5);
  Deliver(IMCC_CB_REGISTER_KEY_CONFIRM, &failed);
  EXPECT_EQ(own->get_key_id(), 0) << "a refused registration gives no id";
  const IMCC_Key_Confirm ok = KeyCfm("/sess4/DOC", 1031);
  Deliver(IMCC_CB_REGISTER_KEY_CONFIRM, &ok);
  EXPECT_EQ(own->get_key_id(), 1031);
  // Both confirms are passed on, the refused one too, so the derived session can see the failure;
  // the difference is that a result other than 0 sets no id.
  EXPECT_EQ(session_->msgs, (std::vector<uint32_t>{IMCC_CB_REGISTER_KEY_CONFIRM, IMCC_CB_REGISTER_KEY_CONFIRM}));

  // Everything else reaches handle_msg as it came.
  session_->msgs.clear();
  // The records are null, which works because the base hands these types on without reading them.
  for (uint32_t type : {IMCC_CB_DATA_INDICATION, IMCC_CB_DELETE_KEY_INDICATION, IMCC_CB_DELETE_OBJ_INDICATION,
                        IMCC_CB_PARAMETER_UPDATE_INDICATION, IMCC_CB_EDIT_UPDATE_INDICATION}) {
    Deliver(type, nullptr);
  }
  EXPECT_EQ(session_->msgs,
            (std::vector<uint32_t>{IMCC_CB_DATA_INDICATION, IMCC_CB_DELETE_KEY_INDICATION, IMCC_CB_DELETE_OBJ_INDICATION,
                                   IMCC_CB_PARAMETER_UPDATE_INDICATION, IMCC_CB_EDIT_UPDATE_INDICATION}));
  MC_Session::imcc_user_callback(nullptr, IMCC_CB_DATA_INDICATION, nullptr);  // ignored
  EXPECT_EQ(session_->msgs.size(), 5u);
  // Takes the session's key out of the mirror with what lies below it, so the key pointers from
  // above must not be used from here on. The checks go through the conference instead.
  session_->leave_request();
  EXPECT_EQ(conf_->get_key("/SESS4"), nullptr) << "the session key leaves with the session";
  EXPECT_EQ(conf_->get_key_by_id(1025), nullptr);
  EXPECT_EQ(session_->get_user_handle(), nullptr);
}

// A component is left at the conference's leave and again when the logic
// ends, after the conference left: the session detaches once per attach, so
// the second leave asks the left conference nothing.
TEST_F(Session, LeavesItsConferenceOncePerAttach) {
  const char* const kInvalid = "session_detach_request failed. INVALIDE CONF STATE";
  ASSERT_EQ(session_->attach_session(4, 4, 1, 0, nullptr, 0), 0);
  // This leave uses up the attach. The conference can then leave, and the last call finds nothing
  // to detach, so it answers 0 and logs nothing.
  EXPECT_EQ(session_->leave_request(), 0);
  EXPECT_EQ(conf_->leave_request(), 0);
  EXPECT_EQ(session_->leave_request(), 0);
  EXPECT_EQ(log_.Count(kInvalid), 0u) << "the second leave asked the left conference to detach it";

}

// A session first left after its conference did still says so, once: that
// order is the caller's fault.
TEST_F(Session, AFirstLeaveAfterTheConferenceLeftIsReportedOnce) {
  const char* const kInvalid = "session_detach_request failed. INVALIDE CONF STATE";
  ASSERT_EQ(session_->attach_session(4, 4, 1, 0, nullptr, 0), 0);
  // Here the conference leaves while the session is still attached. The session's first leave is
  // logged but still answers 0 and uses up the attach, which is why the repeat stays silent.
  EXPECT_EQ(conf_->leave_request(), 0);
  EXPECT_EQ(session_->leave_request(), 0);
  EXPECT_EQ(session_->leave_request(), 0);
  EXPECT_EQ(log_.Count(kInvalid), 1u);
}

TEST_F(Session, WithTheRosterFlagOnlyTheRosterConfirmReportsTheJoin) {
  ASSERT_EQ(session_->join_request(4, 1, MC_SESS_FLAG_WAIT_ROSTER, 0, nullptr, 0), 0);
  // Makes the session key in the mirror at once, before the server has answered; the confirm
  // delivered below then fills in its id.
  session_->register_key_request(4);
  MC_Reg_Key* key = session_->get_startup_key();
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->get_permission(), MC_SESS_KEY_PERMISSION);
  EXPECT_EQ(key->get_monitor_channel(), 4);
  const IMCC_Key_Confirm cfm = KeyCfm("/SESS4", 1025);
  Deliver(IMCC_CB_REGISTER_KEY_CONFIRM, &cfm);
  EXPECT_EQ(key->get_key_id(), 1025);
  EXPECT_TRUE(session_->joins.empty()) << "the key alone does not report the join";

  // The record carries no object id, so the cursor waits on the key's pending list until a confirm
  // names it.
  MC_Reg_Obj_Record record;
  snprintf(record.name, sizeof(record.name), "cursor");
  MC_Reg_Parameter* cursor = new MC_Reg_Parameter(key, &record);
  cursor->release_reference();

  IMCC_Obj_Confirm_Entry entries[2] = {};
  entries[0].obj_type = MC_SESS_ROSTER_TYPE;
  snprintf(entries[0].obj_name, sizeof(entries[0].obj_name), "ROSTER");
  entries[0].obj_id = (1025u << 16) | 1u;
  entries[1].obj_type = 0;
  snprintf(entries[1].obj_name, sizeof(entries[1].obj_name), "cursor");
  entries[1].obj_id = (1025u << 16) | 2u;
  IMCC_Obj_Confirm obj = {};
  snprintf(obj.key_name, sizeof(obj.key_name), "/SESS4");
  obj.key_id = 1025;
  // The array has two entries but the count says one, so the cursor's entry is not read in the
  // first round.
  obj.number_of_objects = 1;
  obj.objects = entries;
  Deliver(IMCC_CB_REGISTER_OBJ_CONFIRM, &obj);
  EXPECT_EQ(session_->joins, std::vector<uint32_t>{0});
  // The entry said "ROSTER" in capitals and was still recognised.
  EXPECT_EQ(session_->get_roster_obj_id(), (1025u << 16) | 1u);
  EXPECT_TRUE(session_->msgs.empty()) << "a confirm of the roster alone goes no further";

  // A later roster entry is one more object; the confirm gives ids.
  obj.number_of_objects = 2;
  // The join has been reported already, so the roster entry no longer makes this confirm special
  // and it is passed on. The cursor's entry matches the pending object by name and moves it to
  // slot 2 of key 1025.
  Deliver(IMCC_CB_REGISTER_OBJ_CONFIRM, &obj);
  EXPECT_EQ(session_->joins.size(), 1u);
  EXPECT_EQ(session_->msgs, std::vector<uint32_t>{IMCC_CB_REGISTER_OBJ_CONFIRM});
  EXPECT_EQ(conf_->get_object_by_id((1025u << 16) | 2u), cursor);

  // An indication of the roster reports nothing more.
  MC_Reg_Obj_Record roster;
  roster.type = MC_SESS_ROSTER_TYPE;
  snprintf(roster.name, sizeof(roster.name), "roster");
  // An indication carries a table of pointers to records, unlike the confirm above, which points
  // at an array of entries.
  MC_Reg_Obj_Record* table[1] = {&roster};
  IMCC_Obj_Indication ind = {};
  ind.key_id = 1025;
  ind.number_of_objects = 1;
  ind.objects = table;
  session_->msgs.clear();
  Deliver(IMCC_CB_REGISTER_OBJ_INDICATION, &ind);
  EXPECT_EQ(session_->joins.size(), 1u);
  EXPECT_EQ(session_->msgs, std::vector<uint32_t>{IMCC_CB_REGISTER_OBJ_INDICATION});
  ind.key_id = 1040;  // another key: straight on
  Deliver(IMCC_CB_REGISTER_OBJ_INDICATION, &ind);
  EXPECT_EQ(session_->msgs.size(), 2u);
}

TEST_F(Session, RecordsWithFullNameFieldsAreReadWithinThem) {
  ASSERT_EQ(session_->join_request(4, 1, 0, 0, nullptr, 0), 0);
  IMCC_Key_Indication ind = KeyInd("", 1025);
  // The field is filled to its last byte, so code that looked for a terminator would run on into
  // the next members.
  memset(ind.key_name, 'A', sizeof(ind.key_name));  // no terminator
  Deliver(IMCC_CB_REGISTER_KEY_INDICATION, &ind);
  IMCC_Key_Confirm cfm = KeyCfm("", 1025);
  memset(cfm.key_name, 'B', sizeof(cfm.key_name));
  Deliver(IMCC_CB_REGISTER_KEY_CONFIRM, &cfm);
  // Neither name is in the mirror. The indication is passed on and the confirm is dropped, the
  // same as for short unknown names.
  EXPECT_EQ(session_->msgs, std::vector<uint32_t>{IMCC_CB_REGISTER_KEY_INDICATION});
  EXPECT_TRUE(session_->joins.empty());

  // The real key has to arrive first, so that the object confirm below finds a joined session.
  const IMCC_Key_Indication own = KeyInd("/SESS4", 1025);
  Deliver(IMCC_CB_REGISTER_KEY_INDICATION, &own);
  IMCC_Obj_Confirm_Entry entry = {};
  memset(entry.obj_name, 'n', sizeof(entry.obj_name));
  // 0xFFFF is the highest index an id can hold. No object bears the entry's name, so the id goes
  // to nobody, and the confirm is still passed on.
  entry.obj_id = (1025u << 16) | 0xFFFFu;
  IMCC_Obj_Confirm obj = {};
  memset(obj.key_name, 'k', sizeof(obj.key_name));
  obj.key_id = 1025;
  obj.number_of_objects = 1;
  obj.objects = &entry;
  Deliver(IMCC_CB_REGISTER_OBJ_CONFIRM, &obj);
  EXPECT_EQ(session_->msgs.back(), IMCC_CB_REGISTER_OBJ_CONFIRM);
}

TEST(SessionWithoutConference, RefusesAndKeepsItsNumbers) {
  RecordingSession* session = new RecordingSession(nullptr);
  EXPECT_EQ(session->attach_session(4, 1, 0, 0, nullptr, 0), MC_SESS_NO_CONFERENCE);
  EXPECT_EQ(session->join_request(4, 1, 0, 0, nullptr, 0), MC_SESS_NO_CONFERENCE);
  // Returns without making a key, as there is no mirror to make it in.
  session->register_key_request(4);
  EXPECT_EQ(session->get_startup_key(), nullptr);
  // The user number is 40 bits wide, more than an object id has. The key part of the base must
  // still read 3 afterwards, so the number may not spill into the upper 16 bits.
  session->update_session_user_No(0xFFFFFFFFFFull);
  session->update_obj_base_id(3);
  EXPECT_EQ(session->get_obj_id_base() >> 16, 3u);
  session->release_reference();
}

TEST(SplitKeyName, DropsEmptyPieces) {
  // A separator of several characters counts as a whole, so "b::::c" holds two of them with an
  // empty piece between, which is dropped. An empty separator splits nothing and gives the text
  // back as one piece; null text gives no pieces.
  struct Case {
    const char* text;
    const char* sep;
    std::vector<std::string> want;
  } cases[] = {
      {"/SESS4/Documents/Document_1_2", "/", {"SESS4", "Documents", "Document_1_2"}},
      {"a::b::::c::", "::", {"a", "b", "c"}},
      {"abc", "/", {"abc"}},
      {"///", "/", {}},
      {"", "/", {}},
      {nullptr, "/", {}},
      {"abc", "", {"abc"}},
  };
  for (const Case& c : cases) EXPECT_EQ(split_key_name(c.text, c.sep), c.want) << (c.text ? c.text : "(null)");
}

}  // namespace mc_session_test
