// The screen-share session, its annotation registry and the dispatcher.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "dataconf/mcs/mc_conference.h"
#include "dataconf/mcs/testing/mc_log_capture.h"
#include "dataconf/screenshare/ss_dispatcher.h"
#include "dataconf/screenshare/ss_result_codes.h"
#include "dataconf/screenshare/ss_session.h"
#include "dataconf/screenshare/testing/ss_recording_network.h"

namespace ss_session_test {

// Exercises CSsSession and CSsDispatcher by recording both sides of them: RecordingComponent logs
// what the session reports upwards, and WatchedSession logs the core requests it would send and
// answers them with core_result. The fixture gives each test a fresh conference, session and
// component, and its helpers build indications and push them through handle_msg. Tests then
// compare the two logs with the session's own queries. Counts accumulate within a test unless it
// clears the log. Registry tests need the sharer's root key in place before an edit can be
// registered; the dispatcher tests use no fixture.
struct ComponentCall {
  std::string op;
  uint64_t user = 0;
  uint32_t value = 0;
  std::string name;
  std::vector<uint8_t> data;
  uint32_t flag1 = 0;
  uint32_t flag2 = 0;
};

// Fills the three fields the callbacks share. Name, data and both flags keep their empty or zero
// defaults until the caller sets them.
ComponentCall Call(const char* op, uint64_t user, uint32_t value) {
  ComponentCall c;
  c.op = op;
  c.user = user;
  c.value = value;
  return c;
}

// Copies payloads and names into its log, so a test can inspect them after the buffers given to
// the callback are gone. The log has no lock, so callbacks must not arrive on two threads at once.
class RecordingComponent : public CSsSessionComponent {
 public:
  uint32_t SH_UpdateDocId(uint64_t sharer, uint32_t doc_id) override {
    calls.push_back(Call("SH_UpdateDocId", sharer, doc_id));
    return 0;
  }
  uint32_t OnHandleSessionData(uint64_t sender, uint32_t source_id, const uint8_t* data, uint32_t length,
                               uint32_t key, uint8_t packet_type) override {
    // The source id goes into value, the key flag into flag1 and the packet type into flag2;
    // assertions on data packets rely on this mapping.
    ComponentCall c = Call("OnHandleSessionData", sender, source_id);
    c.data.assign(data, data + length);
    c.flag1 = key;
    c.flag2 = packet_type;
    calls.push_back(c);
    return 0;
  }
  uint32_t HandleAnnoAdd(uint64_t sharer, MC_Reg_Edit* edit, uint32_t annot_id, const void*, uint32_t laser) override {
    ComponentCall c = Call("HandleAnnoAdd", sharer, annot_id);
    // A null edit is logged with an empty name, so the call still shows up in the log instead of
    // crashing here.
    c.name = edit != nullptr ? edit->get_obj_name() : "";
    c.flag1 = laser;
    calls.push_back(c);
    return 0;
  }
  uint32_t HandleAnnoUpdate(uint64_t sharer, const char* edit_name, const uint8_t* data, uint32_t length,
                            uint32_t flag1, uint32_t flag2) override {
    // For updates value holds the payload length, not an annotation id, because this callback
    // identifies the edit by name.
    ComponentCall c = Call("HandleAnnoUpdate", sharer, length);
    c.name = edit_name;
    c.data.assign(data, data + length);
    c.flag1 = flag1;
    c.flag2 = flag2;
    calls.push_back(c);
    return 0;
  }
  uint32_t HandleAnnoDelete(uint64_t sharer, uint32_t annot_id, uint32_t laser) override {
    ComponentCall c = Call("HandleAnnoDelete", sharer, annot_id);
    c.flag1 = laser;
    calls.push_back(c);
    return 0;
  }
  size_t Count(const std::string& op) const {
    size_t n = 0;
    // The comparison is a bool and adds 0 or 1, so this counts exact matches of the op string.
    for (const ComponentCall& c : calls) n += c.op == op;
    return n;
  }
  // Kept in order of arrival, so back() is the newest callback.
  std::vector<ComponentCall> calls;
};

// The meaning of a and b depends on op. For "send" and "msp" a is the session id and b the
// destination or message type; for "register_obj" a is the key id, for "delete_obj" the object id,
// and for "edit_update" a is the edit id and b the length.
struct CoreCall {
  std::string op;
  std::string name;
  uint32_t a = 0;
  uint32_t b = 0;
};

// The session with its core requests recorded instead of sent.
class WatchedSession : public CSsSession {
 public:
  using CSsSession::CSsSession;
  std::vector<CoreCall> core;
  // Returned by each overridden core request. The request is logged first, so a non-zero value
  // simulates a core that fails after being asked.
  int core_result = 0;

 protected:
  int CoreSendData(uint32_t dest, uint8_t sess_id, uint32_t, uint8_t, uint8_t, uint8_t packet_type, const uint8_t*,
                   uint64_t) override {
    // The session id is stored before the destination, the reverse of the parameter order, so that
    // a can be compared directly with the "msp" records.
    core.push_back({"send", "", sess_id, dest});
    (void)packet_type;
    return core_result;
  }
  int CoreSendToMsp(uint8_t sess_id, uint8_t msg_type, uint32_t, const uint8_t*) override {
    core.push_back({"msp", "", sess_id, msg_type});
    return core_result;
  }
  int CoreRegisterKey(const char* key_name, uint32_t, uint32_t, uint32_t) override {
    // Leaves a and b at 0; the key id of a new key comes later, in a confirm or an indication.
    core.push_back({"register_key", key_name});
    return core_result;
  }
  int CoreRegisterObject(const char* key_name, uint16_t key_id, MC_Reg_Obj_Record* record) override {
    core.push_back({"register_obj", record->name, key_id});
    (void)key_name;
    return core_result;
  }
  int CoreDeleteObject(const char*, uint16_t, const char* obj_name, uint32_t obj_id) override {
    core.push_back({"delete_obj", obj_name, obj_id});
    return core_result;
  }
  int CoreEditUpdate(uint32_t, uint32_t edit_id, uint32_t, uint32_t, const uint8_t*, uint32_t length,
                     uint64_t) override {
    core.push_back({"edit_update", "", edit_id, length});
    return core_result;
  }
};

// An op string that matches no record gives 0 rather than an error, so the text passed here has to
// equal the literals in WatchedSession.
size_t CountOf(const std::vector<CoreCall>& calls, const std::string& op) {
  size_t n = 0;
  for (const CoreCall& c : calls) n += c.op == op;
  return n;
}

class SsSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    conf_ = new MC_Conference(0, 0);
    // 26 is 0x1a, which is why edits created locally get names ending in "_1a".
    conf_->set_my_user_No(26);
    session_ = new WatchedSession(conf_, &component_);
  }
  void TearDown() override {
    // The session is released before the conference it was built on. Both go before component_,
    // which is destroyed with the fixture and whose address the session was given.
    session_->release_reference();
    conf_->release_reference();
  }

  // A remote sharer's page key as the registry announces it.
  void AnnounceKey(uint64_t sharer, uint32_t doc, uint16_t key_id) {
    IMCC_Key_Indication ind = {};
    // No other field set here names the sharer, so the session has to recover it from this text.
    // Sharer 27 with document 4 gives "/SESS5/ShAnnotation_27_4/Page1", both numbers in decimal.
    snprintf(ind.key_name, sizeof(ind.key_name), "/SESS5/ShAnnotation_%llu_%u/Page1",
             static_cast<unsigned long long>(sharer), doc);
    ind.key_id = key_id;
    session_->handle_msg(IMCC_CB_REGISTER_KEY_INDICATION, &ind);
  }
  // One edit object announced under `key_id`.
  void AnnounceObject(const char* key_name, uint16_t key_id, const char* name, uint32_t obj_id) {
    MC_Reg_Obj_Record record;
    record.type = MC_REG_TYPE_EDIT;
    snprintf(record.name, sizeof(record.name), "%s", name);
    record.obj_id = obj_id;
    // The record, this one-element array and the indication are locals, so the pointers in them
    // are valid just for the handle_msg call below.
    MC_Reg_Obj_Record* records[1] = {&record};
    IMCC_Obj_Indication ind = {};
    snprintf(ind.key_name, sizeof(ind.key_name), "%s", key_name);
    ind.key_id = key_id;
    ind.number_of_objects = 1;
    ind.objects = records;
    session_->handle_msg(IMCC_CB_REGISTER_OBJ_INDICATION, &ind);
  }
  void EditUpdate(uint32_t edit_id, uint64_t sharer, const std::vector<uint8_t>& data) {
    IMCC_Edit_Update update = {};
    update.edit_id = edit_id;
    // Points into the caller's vector, which has to stay alive until handle_msg returns.
    update.edit_data = data.data();
    update.edit_data_length = static_cast<uint32_t>(data.size());
    // The sharer travels in annotation_value; the edit itself is named by edit_id alone.
    update.annotation_value = sharer;
    session_->handle_msg(IMCC_CB_EDIT_UPDATE_INDICATION, &update);
  }

  // The fixture owns the creating reference of both the conference and the session and drops it in
  // TearDown.
  MC_Conference* conf_ = nullptr;
  WatchedSession* session_ = nullptr;
  RecordingComponent component_;
};

TEST_F(SsSessionTest, SendsCarryTheSessionIdOfTheJoinOrFive) {
  struct Case {
    const char* name;
    bool attach;
    uint8_t id;
    uint8_t expected;
  };
  // The 9 tells the two paths apart: an attached session sends 5 for 9 as well as for 5, while a
  // joined one sends the id of its join, 7.
  for (const Case c : {Case{"attached 9", true, 9, 5}, Case{"attached 5", true, 5, 5}, Case{"joined 7", false, 7, 7}}) {
    // Makes indexes 0 and 1 refer to this round's requests. The session itself is reused, so the
    // join runs on one that was attached before.
    session_->core.clear();
    if (c.attach) {
      session_->AttachSession(c.id);
    } else {
      session_->JoinSession(c.id, 0, 0, nullptr);
    }
    EXPECT_EQ(session_->SendSessionData(3, 1, 2, reinterpret_cast<const uint8_t*>("ab"), 2, 0, 0, 11), SS_OK);
    EXPECT_EQ(session_->SendMspMsg(3, reinterpret_cast<const uint8_t*>("ab"), 2), SS_OK);
    ASSERT_EQ(session_->core.size(), 2u) << c.name;
    // Field a is the session id in both records: core[0] is the data send and core[1] the server
    // message, in the order they were issued above.
    EXPECT_EQ(session_->core[0].a, c.expected) << c.name;
    EXPECT_EQ(session_->core[1].a, c.expected) << c.name;
  }
}

TEST_F(SsSessionTest, SendResultsAreAlwaysZero) {
  // Session id 0 (neither joined nor attached): no server message.
  EXPECT_EQ(session_->SendMspMsg(3, reinterpret_cast<const uint8_t*>("x"), 1), SS_OK);
  // The result is SS_OK either way, so the empty log is what shows that the message was held back.
  EXPECT_EQ(CountOf(session_->core, "msp"), 0u);
  EXPECT_EQ(session_->SendData(5, reinterpret_cast<const uint8_t*>("x"), 1), SS_OK);
  // Each core request fails from here on, yet the send below still answers SS_OK. A caller cannot
  // learn of a failed send from the result.
  session_->core_result = -7;
  EXPECT_EQ(session_->SendSessionData(0, 1, 2, reinterpret_cast<const uint8_t*>("x"), 1, 0, 0, 30), SS_OK);
  // The real core refuses a session without a user: still 0.
  RecordingComponent component;
  // Built as the base class rather than WatchedSession, so the real core request runs.
  CSsSession* plain = new CSsSession(conf_, &component);
  EXPECT_EQ(plain->SendSessionData(0, 1, 2, reinterpret_cast<const uint8_t*>("x"), 1, 0, 0, 30), SS_OK);
  // Released while the local component it points to is still in scope.
  plain->release_reference();
}

TEST_F(SsSessionTest, UsersAndConferenceQueries) {
  // The two zeros have different causes, while GetMyUserNo gives 26 even though the conference is
  // not joined.
  EXPECT_EQ(session_->GetUserID(27), 0u) << "not the local user";
  EXPECT_EQ(session_->GetUserID(26), 0u) << "the conference is not joined";
  EXPECT_EQ(session_->GetMyUserNo(), 26u);
  // A conference opened with its session's user number (no join) knows
  // the local user by that number; a joined one by the join's.
  MC_Conference* opened = new MC_Conference(0, 0);
  opened->update_session_data(0x0102, 4, 1001, "127.0.0.1", "9");
  CSsSession* on_opened = new CSsSession(opened, &component_);
  EXPECT_EQ(on_opened->GetMyUserNo(), 1001u);
  opened->set_my_user_No(26);
  // The session was built while the number was 1001 and now reads 26, so the number is looked up
  // at each query rather than captured at construction.
  EXPECT_EQ(on_opened->GetMyUserNo(), 26u);
  EXPECT_EQ(SsOwnUserNo(nullptr), 0u);
  on_opened->release_reference();
  opened->release_reference();
  // With neither conference nor component the queries and the timer answer 0, whereas creating a
  // root key reports SS_ERR_MISSING.
  CSsSession* lone = new CSsSession(nullptr, nullptr);
  EXPECT_EQ(lone->GetUserID(26), 0u);
  EXPECT_EQ(lone->GetMyUserNo(), 0u);
  EXPECT_EQ(lone->GetConfID(), 0u);
  EXPECT_EQ(lone->StartSessionTimer(1), 0);
  EXPECT_EQ(lone->CreateRootKey(26, 0, 0), SS_ERR_MISSING);
  lone->release_reference();
  // A create confirm with a non-zero result must not mark the session as created; the same call
  // with 0 does.
  session_->on_session_create_cfm(3);
  EXPECT_FALSE(session_->IsSessionCreated());
  session_->on_session_create_cfm(0);
  EXPECT_TRUE(session_->IsSessionCreated());
}

TEST_F(SsSessionTest, UserDataGoesToTheComponent) {
  const uint8_t bytes[3] = {1, 2, 3};
  IMCC_Data_Indication ind = {};
  ind.sender_node_id = 44;
  ind.user_No = 0x1a;
  // A value other than 0 and 1 shows that the flag is normalised: 7 goes in and 1 reaches the
  // component.
  ind.is_key_packet = 7;
  ind.packet_type = 15;
  ind.user_data = bytes;
  ind.user_data_length = 3;
  session_->handle_msg(IMCC_CB_DATA_INDICATION, &ind);
  ASSERT_EQ(component_.calls.size(), 1u);
  const ComponentCall& c = component_.calls[0];
  // The user number and the sender's node id are separate values here, 26 and 44, so swapping them
  // on the way to the component would show.
  EXPECT_EQ(c.user, 0x1au);
  EXPECT_EQ(c.value, 44u);
  EXPECT_EQ(c.data.size(), 3u);
  EXPECT_EQ(c.flag1, 1u) << "the key flag is 0 or 1";
  EXPECT_EQ(c.flag2, 15u);
  mc_testing::LogCapture log;
  session_->handle_msg(IMCC_CB_DATA_INDICATION, nullptr);
  EXPECT_EQ(log.Count("handle_msg_user_data_ind... msg is Null."), 1u);
  CSsSession* lone = new CSsSession(conf_, nullptr);
  lone->handle_msg(IMCC_CB_DATA_INDICATION, &ind);
  lone->release_reference();
  // Still the one call from the first packet: neither the null message nor the session without a
  // component added another.
  EXPECT_EQ(component_.calls.size(), 1u);
}

// ---------------------------------------------------------------------------
// Annotation registry.

TEST_F(SsSessionTest, RootKeyIsRegisteredOncePerSharer) {
  ASSERT_EQ(session_->CreateRootKey(26, 0, 3), SS_OK);
  ASSERT_EQ(CountOf(session_->core, "register_key"), 1u);
  // The third argument is the document id, which ends up in the key name after the sharer: 26 and
  // 3 give "_26_3".
  EXPECT_EQ(session_->core[0].name, "/SESS5/ShAnnotation_26_3/Page1");
  EXPECT_EQ(session_->GetDocId(26), 3u);
  // An unknown sharer gives 0, the same as a sharer whose document id is 0; HasRootKey tells the
  // two apart.
  EXPECT_EQ(session_->GetDocId(27), 0u);
  ASSERT_EQ(session_->CreateRootKey(26, 0, 3), SS_OK);
  EXPECT_EQ(CountOf(session_->core, "register_key"), 1u) << "a known sharer sends nothing";
  EXPECT_EQ(session_->DestoryRootKey(26), SS_OK);
  EXPECT_FALSE(session_->HasRootKey(26));
  EXPECT_EQ(session_->DestoryRootKey(26), SS_ERR_NO_ROOT_KEY);
}

TEST_F(SsSessionTest, EditNamesCarryTheLocalAuthor) {
  ASSERT_EQ(session_->CreateRootKey(26, 0, 0), SS_OK);
  MC_Reg_Edit* annot = session_->CreateAnnotEdit(26, 1, 7);
  ASSERT_NE(annot, nullptr);
  // The annotation id is written in decimal and the local user in hexadecimal, so 7 and 26 become
  // "Annot7_1a". A laser edit, made with 0 as second argument, has no author part.
  EXPECT_STREQ(annot->get_obj_name(), "Annot7_1a");
  MC_Reg_Edit* laser = session_->CreateAnnotEdit(26, 0, 7);
  ASSERT_NE(laser, nullptr);
  EXPECT_STREQ(laser->get_obj_name(), "Laser7");
  EXPECT_EQ(session_->CreateAnnotEdit(26, 1, 7), annot) << "an existing edit is handed back";
  // Three creations but two registrations, one for the annotation and one for the laser; handing
  // back the existing edit sends nothing.
  EXPECT_EQ(CountOf(session_->core, "register_obj"), 2u);
  EXPECT_EQ(session_->GetAnnoList(26).size(), 2u);
  EXPECT_EQ(session_->CreateAnnotEdit(99, 1, 7), nullptr) << "no root key for the sharer";
  session_->SendEditData(26, 1, 7, reinterpret_cast<const uint8_t*>("abc"), 3, 0, 3);
  EXPECT_EQ(CountOf(session_->core, "edit_update"), 1u);
  // Deleting needs the author in the owner table.
  EXPECT_EQ(session_->DeleteAnnotEdit(26, 1, 7), SS_ERR_NULL_ARG);
}

TEST_F(SsSessionTest, AnnotationsDrawnBeforeTheSharersKeyTravelWhenItArrives) {
  // A viewer draws 7, 8 and 9 on sharer 27's screen before that sharer's
  // key reached this session: nothing can be registered yet.
  EXPECT_EQ(session_->CreateAnnotEdit(27, 1, 7), nullptr);
  EXPECT_EQ(session_->CreateAnnotEdit(27, 1, 8), nullptr);
  EXPECT_EQ(session_->CreateAnnotEdit(27, 1, 9), nullptr);
  // A null edit does not mean the drawing was lost: each call left a waiting entry behind, and
  // this count shows that nothing has been sent for them.
  EXPECT_EQ(CountOf(session_->core, "register_obj"), 0u);
  // 8 is deleted while it waits: nothing of it was sent, nothing to refuse.
  EXPECT_EQ(session_->DeleteAnnotEdit(27, 1, 8), SS_OK);
  // The first delete removed the waiting entry, so the second finds neither a waiting nor a
  // registered edit and reports an error.
  EXPECT_EQ(session_->DeleteAnnotEdit(27, 1, 8), SS_ERR_NULL_ARG) << "no longer waiting, never registered";

  AnnounceKey(27, 4, 40);
  ASSERT_EQ(CountOf(session_->core, "register_obj"), 2u) << "the waiting ones, not the deleted one";
  MC_Reg_Key* key = session_->GetRootKey(27);
  ASSERT_NE(key, nullptr);
  // The suffix is the local author 26, although the key belongs to sharer 27: the edit is named
  // after the one who draws.
  MC_Reg_Object* seven = key->get_object("Annot7_1a");
  ASSERT_NE(seven, nullptr);
  EXPECT_NE(key->get_object("Annot9_1a"), nullptr);
  EXPECT_EQ(key->get_object("Annot8_1a"), nullptr);
  // The registration's echo asks the layer for the data, as for any
  // annotation drawn after the key.
  AnnounceObject(key->get_key_name(), key->get_key_id(), "Annot7_1a", seven->get_obj_id());
  ASSERT_EQ(component_.Count("HandleAnnoAdd"), 1u);
  EXPECT_EQ(component_.calls.back().value, 7u);
  // A second key announcement registers nothing again.
  AnnounceKey(27, 4, 40);
  EXPECT_EQ(CountOf(session_->core, "register_obj"), 2u);

  // The local sharer's own key releases what waited for it too.
  EXPECT_EQ(session_->CreateAnnotEdit(28, 1, 3), nullptr);
  ASSERT_EQ(session_->CreateRootKey(28, 0, 0), SS_OK);
  // Two registrations for sharer 27 plus this one for sharer 28.
  EXPECT_EQ(CountOf(session_->core, "register_obj"), 3u);
}

TEST_F(SsSessionTest, NamesFromPeersParseOrAreRejected) {
  uint32_t id = 0;
  uint64_t author = 0;
  // The prefix is matched without regard to case. The id is read as decimal and the author as
  // hexadecimal, so "annot12_ff" gives 12 and 255.
  EXPECT_TRUE(CSsSession::ParseAnnotName("annot12_ff", &id, &author));
  EXPECT_EQ(id, 12u);
  EXPECT_EQ(author, 0xffu);
  // Neither a bare prefix without an id nor a laser name counts as an annotation name.
  EXPECT_FALSE(CSsSession::ParseAnnotName("Annot", &id, &author));
  EXPECT_FALSE(CSsSession::ParseAnnotName("Laser3", &id, &author));
  // The kind is 2 for a laser name, again in any case, and 0 for a name that is neither kind, such
  // as a cut-off prefix.
  EXPECT_EQ(CSsSession::EditNameKind("LASER9"), 2);
  EXPECT_EQ(CSsSession::EditNameKind("Ann"), 0);
  EXPECT_EQ(CSsSession::EditNameId("Laser9"), 9u);
  // The sharer in a key name is decimal, unlike the author in an edit name.
  EXPECT_EQ(CSsSession::GetSharerUserNoByKey("/SESS5/ShAnnotation_26_3/Page1"), 26u);
  // The page part is required: without it the sharer is not read even though 26 is there. Zero
  // stands for failure here, while ParseSharer reports it through its bool.
  EXPECT_EQ(CSsSession::GetSharerUserNoByKey("/SESS5/ShAnnotation_26_3"), 0u);
  EXPECT_EQ(CSsSession::GetSharerUserNoByKey("/SESS5/ShAnnotation_x_3/Page1"), 0u);
  uint64_t sharer = 0;
  EXPECT_FALSE(CSsSession::ParseSharer("/SESS5/nothing", &sharer));
}

TEST_F(SsSessionTest, UpdatesOfSharersNotAnnotatingAreCachedThenReloaded) {
  AnnounceKey(27, 4, 40);
  ASSERT_TRUE(session_->HasRootKey(27));
  EXPECT_EQ(component_.Count("SH_UpdateDocId"), 1u);
  // The upper 16 bits carry the key id and the lower 16 the object's own number, so key 40 and
  // object 1 give 2621441.
  const uint32_t obj_id = (40u << 16) | 1u;
  AnnounceObject("/SESS5/ShAnnotation_27_4/Page1", 40, "Annot5_1b", obj_id);
  // The announcement adds the edit's author, 0x1b or 27, to the owner table.
  EXPECT_EQ(session_->AnnoOwnerCount(), 1u);
  const std::vector<uint8_t> data = {9, 8, 7, 6};
  EditUpdate(obj_id, 27, data);
  EXPECT_EQ(component_.Count("HandleAnnoUpdate"), 0u) << "not forwarded before annotation begins";
  EXPECT_EQ(session_->GetAnnoList(27).count(obj_id), 1u);
  // The sharer is marked as annotating before the reload; the reload then hands over the update
  // that was held back.
  session_->AddAnnoUser(27);
  session_->ReloadAnnoFromCache(27);
  ASSERT_EQ(component_.Count("HandleAnnoUpdate"), 1u);
  const ComponentCall& c = component_.calls.back();
  EXPECT_EQ(c.name, "Annot5_1b");
  EXPECT_EQ(c.data, data);
  // Both flags are 1 for data replayed from the cache; the live update further down arrives with
  // flag1 at 0.
  EXPECT_EQ(c.flag1, 1u);
  EXPECT_EQ(c.flag2, 1u);
  // Now annotating: the next update is forwarded at once with flags 0.
  EditUpdate(obj_id, 27, data);
  ASSERT_EQ(component_.Count("HandleAnnoUpdate"), 2u);
  EXPECT_EQ(component_.calls.back().flag1, 0u);

  // Clearing deletes the sharer's objects and the whole owner table.
  ASSERT_EQ(session_->OnAnnoBegin(27, 1), SS_OK);
  // Three places have to agree after clearing: the sharer's list, the owner table and the objects
  // under the key. The root key itself stays, as the last check reaches through it.
  EXPECT_TRUE(session_->GetAnnoList(27).empty());
  EXPECT_EQ(session_->AnnoOwnerCount(), 0u);
  EXPECT_EQ(session_->GetRootKey(27)->get_object("Annot5_1b"), nullptr);
}

TEST_F(SsSessionTest, RegistrationOfAKnownEditReportsTheAnnotation) {
  ASSERT_EQ(session_->CreateRootKey(26, 0, 0), SS_OK);
  MC_Reg_Edit* laser = session_->CreateAnnotEdit(26, 0, 4);
  ASSERT_NE(laser, nullptr);
  MC_Reg_Key* key = session_->GetRootKey(26);
  IMCC_Key_Confirm cfm = {};
  snprintf(cfm.key_name, sizeof(cfm.key_name), "%s", key->get_key_name());
  cfm.key_id = 45;
  session_->handle_msg(IMCC_CB_REGISTER_KEY_CONFIRM, &cfm);
  // The confirm replaces the key's id, and the announcement below depends on it, hence the ASSERT.
  ASSERT_EQ(key->get_key_id(), 45);
  // Repeats the name and object id of the edit created above, as the registry's echo of a local
  // registration would.
  AnnounceObject(key->get_key_name(), key->get_key_id(), "Laser4", laser->get_obj_id());
  ASSERT_EQ(component_.Count("HandleAnnoAdd"), 1u);
  EXPECT_EQ(component_.calls.back().value, 4u);
  EXPECT_EQ(component_.calls.back().flag1, 1u) << "laser flag";
  // A key name that does not parse stops the handling.
  AnnounceObject("/SESS5/broken", key->get_key_id(), "Laser4", laser->get_obj_id());
  // The key id and the object are the same valid ones as before, so the count staying at 1 shows
  // that the name has to parse as well.
  EXPECT_EQ(component_.Count("HandleAnnoAdd"), 1u);
}

TEST_F(SsSessionTest, ConfirmsOf18And20CountAsSuccess) {
  AnnounceKey(28, 1, 0);  // a key still without id
  MC_Reg_Key* key = session_->GetRootKey(28);
  ASSERT_NE(key, nullptr);
  IMCC_Key_Confirm cfm = {};
  snprintf(cfm.key_name, sizeof(cfm.key_name), "%s", key->get_key_name());
  cfm.key_id = 51;
  cfm.result = 18;
  session_->handle_msg(IMCC_CB_REGISTER_KEY_CONFIRM, &cfm);
  EXPECT_EQ(key->get_key_id(), 51);

  MC_Reg_Obj_Record record;
  record.type = MC_REG_TYPE_EDIT;
  snprintf(record.name, sizeof(record.name), "Laser1");
  // Constructing the edit with the key as its parent attaches it to that key, which is how
  // get_object finds it later.
  MC_Reg_Edit* pending = new MC_Reg_Edit(key, &record);
  // Drops the creating reference at once. The object can still be looked up below, so the key
  // holds a reference of its own.
  pending->release_reference();
  IMCC_Obj_Confirm_Entry entry = {};
  entry.obj_type = MC_REG_TYPE_EDIT;
  snprintf(entry.obj_name, sizeof(entry.obj_name), "Laser1");
  entry.obj_id = (51u << 16) | 2u;
  entry.result = 20;
  IMCC_Obj_Confirm ocfm = {};
  ocfm.key_id = 51;
  ocfm.number_of_objects = 1;
  // Points at entry instead of copying it, so the later changes to entry are seen when the same
  // ocfm is delivered again.
  ocfm.objects = &entry;
  session_->handle_msg(IMCC_CB_REGISTER_OBJ_CONFIRM, &ocfm);
  ASSERT_NE(key->get_object("Laser1"), nullptr);
  // The confirm is matched by name and gives the object its id, here key 51 in the upper half and
  // 2 in the lower.
  EXPECT_EQ(key->get_object("Laser1")->get_obj_id(), entry.obj_id);
  // Any other result removes the object.
  snprintf(record.name, sizeof(record.name), "Laser2");
  MC_Reg_Edit* refused = new MC_Reg_Edit(key, &record);
  refused->release_reference();
  snprintf(entry.obj_name, sizeof(entry.obj_name), "Laser2");
  // Unlike 20, this result counts as a refusal, even though the entry still carries an object id
  // from the first confirm.
  entry.result = 5;
  session_->handle_msg(IMCC_CB_REGISTER_OBJ_CONFIRM, &ocfm);
  EXPECT_EQ(key->get_object("Laser2"), nullptr);
}

TEST_F(SsSessionTest, DeletionsReachTheComponentAndKeepTheKeySafe) {
  AnnounceKey(29, 2, 60);
  const uint32_t obj_id = (60u << 16) | 1u;
  AnnounceObject("/SESS5/ShAnnotation_29_2/Page1", 60, "Annot3_1d", obj_id);
  IMCC_Deleted_Object del = {};
  snprintf(del.key_name, sizeof(del.key_name), "/SESS5/ShAnnotation_29_2/Page1");
  del.key_id = 60;
  del.obj_id = obj_id;
  session_->handle_msg(IMCC_CB_DELETE_OBJ_INDICATION, &del);
  ASSERT_EQ(component_.Count("HandleAnnoDelete"), 1u);
  EXPECT_EQ(component_.calls.back().user, 29u);
  // The 3 comes from the name "Annot3_1d"; the user checked above it is the sharer, who is also
  // the author, 0x1d being 29.
  EXPECT_EQ(component_.calls.back().value, 3u);
  EXPECT_TRUE(session_->GetAnnoList(29).empty());
  // The key goes from the registry; the sharer's entry stays and can still
  // be dropped safely.
  IMCC_Key_Record key_del = {};
  snprintf(key_del.key_name, sizeof(key_del.key_name), "/SESS5/ShAnnotation_29_2/Page1");
  key_del.key_id = 60;
  session_->handle_msg(IMCC_CB_DELETE_KEY_INDICATION, &key_del);
  EXPECT_TRUE(session_->HasRootKey(29));
  EXPECT_EQ(session_->DestoryRootKey(29), SS_OK);
  // Sharer 29 no longer has a root key at this point, and CleanAnnoUsers has to drop such a user
  // as well.
  session_->AddAnnoUser(29);
  session_->CleanAnnoUsers();
  EXPECT_FALSE(session_->IsAnnoUser(29));

  // A deletion that names the key by id only.
  AnnounceKey(31, 1, 61);
  AnnounceObject("/SESS5/ShAnnotation_31_1/Page1", 61, "Laser2", (61u << 16) | 1u);
  ASSERT_EQ(session_->GetAnnoList(31).size(), 1u);
  IMCC_Key_Record by_id = {};
  by_id.key_id = 61;
  session_->handle_msg(IMCC_CB_DELETE_KEY_INDICATION, &by_id);
  // Deleting the key empties the sharer's list even though the laser object got no delete
  // indication of its own.
  EXPECT_TRUE(session_->GetAnnoList(31).empty());
}

// The component thread adds and removes annotation users and reads the
// lists while the callback thread delivers updates.
TEST_F(SsSessionTest, MapsTolerateTheTwoThreads) {
  AnnounceKey(30, 1, 70);
  const uint32_t obj_id = (70u << 16) | 1u;
  AnnounceObject("/SESS5/ShAnnotation_30_1/Page1", 70, "Annot1_1e", obj_id);
  std::atomic<bool> stop{false};
  std::atomic<uint32_t> rounds{0};
  // The lambda uses locals by reference, so the thread has to be joined before they go. No ASSERT
  // stands between start and join, because its early return would destroy a joinable std::thread
  // and end the process.
  std::thread component_thread([&] {
    while (!stop.load()) {
      // Adds and removes 31 while the updates concern 30. Sharer 30 is queried but not added, so
      // it does not switch to annotating halfway through.
      session_->AddAnnoUser(31);
      session_->GetAnnoList(30);
      session_->IsAnnoUser(30);
      session_->RemoveAnnoUser(31);
      rounds.fetch_add(1);
    }
  });
  const std::vector<uint8_t> data = {1};
  for (int i = 0; i < 200; ++i) EditUpdate(obj_id, 30, data);
  // The 200 updates may be done before the thread has run at all. Waiting for 10 rounds gives it a
  // chance to take part, and the 20 second limit turns a stuck thread into a failed check instead
  // of endless waiting.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (rounds.load() < 10 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  stop = true;
  component_thread.join();
  EXPECT_GE(rounds.load(), 10u);
}

// ---------------------------------------------------------------------------
// Dispatcher.

TEST(SsDispatcherTest, WithoutANetworkFaceEveryOperationAnswersMissing) {
  CSsDispatcher dispatcher(nullptr);
  mc_testing::LogCapture log;
  const uint8_t byte = 1;
  struct Case {
    const char* name;
    // One signature for methods with different results: the edit pointer is turned into 0 for
    // null, and the void SendEditData answers a fixed 0.
    std::function<uint32_t()> call;
    uint32_t expected;
  };
  // The name has to be the text of the log line, not the method's name: the entry that calls
  // OnAnnoEnd is listed as "OnAnnotationEnd".
  const Case cases[] = {
      {"SendData", [&] { return dispatcher.SendData(5, &byte, 1); }, SS_ERR_NULL_ARG},
      {"SendMsg", [&] { return dispatcher.SendMsg(3, &byte, 1); }, SS_ERR_NULL_ARG},
      {"SendSessionData", [&] { return dispatcher.SendSessionData(0, 1, 2, &byte, 1, 0, 0, 11); }, SS_ERR_NULL_ARG},
      {"OnAnnoBegin", [&] { return dispatcher.OnAnnoBegin(1, 1); }, SS_ERR_NULL_ARG},
      {"CreateRootKey", [&] { return dispatcher.CreateRootKey(1, 0); }, SS_ERR_NULL_ARG},
      {"DestoryRootKey", [&] { return dispatcher.DestoryRootKey(1); }, SS_ERR_NULL_ARG},
      {"OnAnnotationEnd", [&] { return dispatcher.OnAnnoEnd(1, 1); }, SS_ERR_NULL_ARG},
      {"CreateAnnotEdit", [&] { return dispatcher.CreateAnnotEdit(1, 1, 1) == nullptr ? 0u : 1u; }, 0},
      {"DeleteAnnotEdit", [&] { return dispatcher.DeleteAnnotEdit(1, 1, 1); }, SS_ERR_NULL_ARG},
      {"SendEditData", [&] { dispatcher.SendEditData(1, 1, 1, &byte, 1, 0, 1); return 0u; }, 0},
  };
  for (const Case& c : cases) {
    // Clears the lines of the previous entry, so that exactly one error can be expected from each.
    log.Clear();
    EXPECT_EQ(c.call(), c.expected) << c.name;
    size_t errors = 0;
    for (const mc_testing::CapturedLine& line : log.Lines()) errors += line.level == MC_LOG_ERROR;
    EXPECT_EQ(errors, 1u) << c.name;
    EXPECT_EQ(log.Count(std::string("CSsDispatcher::") + c.name + "(). m_pNetwork is NULL"), 1u) << c.name;
  }
}

TEST(SsDispatcherTest, ForwardsUnchangedExceptRootKeys) {
  ss_testing::RecordingNetwork network;
  // Differs from SS_OK, so a result passed on from the network can be told from one the dispatcher
  // makes up itself.
  network.result = 77;
  CSsDispatcher dispatcher(&network);
  EXPECT_EQ(dispatcher.CreateRootKey(26, 9), SS_OK) << "root-key errors are not reported";
  ASSERT_EQ(network.root_keys.size(), 1u);
  // The dispatcher takes no key id. It passes 0 for it, and the caller's second argument becomes
  // the document id.
  EXPECT_EQ(network.root_keys[0].key_id, 0u);
  EXPECT_EQ(network.root_keys[0].doc_id, 9u);
  EXPECT_EQ(dispatcher.DestoryRootKey(26), SS_OK);
  const uint8_t byte = 1;
  // The packet type is wider than 8 bits on purpose: 0x1FF is cut to 0xFF on its way to the
  // network.
  EXPECT_EQ(dispatcher.SendSessionData(4, 1, 2, &byte, 1, 8, 1, 0x1FF), 77u);
  ASSERT_EQ(network.session_data.size(), 1u);
  EXPECT_EQ(network.session_data[0].packet_type, 0xFF) << "the packet type's low 8 bits";
  EXPECT_EQ(network.session_data[0].data_id, 8u);
  EXPECT_EQ(dispatcher.OnAnnoBegin(1, 1), 77u);
  EXPECT_EQ(dispatcher.DeleteAnnotEdit(1, 1, 1), 77u);
  dispatcher.SendEditData(1, 1, 1, &byte, 1, 0, 1);
  // SendEditData returns nothing, so the network's counter is the evidence that the call got
  // through.
  EXPECT_EQ(network.edit_data_calls, 1);
}

}  // namespace ss_session_test
